/*
 * Hands web and file addresses to the desktop, measures free disk space and starts a
 * system-information program. OpenUrl passes every address through browsableUrl, which returns an
 * invalid QUrl for whatever it does not accept, so the opener sees only http, https and local file
 * addresses.
 */
#include "platform/system/Desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

namespace sys {

namespace {
// Empty means the desktop opens the address.
std::function<bool(const QUrl &)> g_opener;
}

QUrl browsableUrl(const QString &address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    // Paths are handled before URL parsing because they carry no scheme and would be refused
    // below. "/srv/a/../b.html" becomes the file URL of "/srv/b.html".
    if (QDir::isAbsolutePath(text) && !text.contains(QLatin1String("://")))
        return QUrl::fromLocalFile(QDir::cleanPath(text));
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    if (scheme == QLatin1String("file") && url.isLocalFile())
        return url;
    return {};
}

bool OpenUrl(const QString &address)
{
    const QUrl url = browsableUrl(address);
    if (!url.isValid())
        return false;
    return g_opener ? g_opener(url) : QDesktopServices::openUrl(url);
}

void setUrlOpener(std::function<bool(const QUrl &)> opener) { g_opener = std::move(opener); }

qint64 FreeDiskSpace(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return -1;
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

QStringList systemInfoPrograms()
{
    return {QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"), QStringLiteral("kinfocenter"),
            QStringLiteral("lshw-gtk"), QStringLiteral("gnome-system-monitor")};
}

QString FindSystemInfoProgram(const QStringList &candidates)
{
    // An empty list, the default argument, selects the built-in names; the first one found on PATH
    // wins.
    for (const QString &name : candidates.isEmpty() ? systemInfoPrograms() : candidates) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool StartSystemInfo()
{
    const QString program = FindSystemInfoProgram();
    return !program.isEmpty() && QProcess::startDetached(program, {});
}

} // namespace sys
