#include "platform/system/Sound.h"

#include "platform/runtime/Events.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace sys {

bool PlaySound(const QString &path, int maxWaitMs)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return false;
    QSoundEffect effect;
    effect.setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    // Loading is asynchronous; an unreadable file or a missing device ends
    // in the error state.
    vb::WaitFor([&] { return effect.status() == QSoundEffect::Ready || effect.status() == QSoundEffect::Error; },
                qMin(maxWaitMs, 5000));
    if (effect.status() != QSoundEffect::Ready)
        return true;
    effect.play();
    vb::WaitFor([&] { return effect.isPlaying(); }, 1000);
    vb::WaitFor([&] { return !effect.isPlaying(); }, maxWaitMs);
    effect.stop();
    return true;
}

} // namespace sys
