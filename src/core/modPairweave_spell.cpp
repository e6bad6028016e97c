// The spelling check of one text box, over the program's lexicons.
#include "core/modPairweave.h"

#include "core/Trap.h"
#include "core/frmResources.h"
#include "platform/spell/SpellDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

QStringList pathsOf(const QString &joined)
{
    QStringList out;
    for (const QString &p : joined.split(u',', Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    return out;
}

// A main lexicon is named by its file; a Hunspell dictionary of the same
// name (with .aff and .dic beside it) takes its place.
QStringList dictionaryBases(const QString &joined)
{
    QStringList out;
    for (const QString &p : pathsOf(joined)) {
        const QFileInfo fi(p);
        out << fi.dir().filePath(fi.completeBaseName());
    }
    return out;
}

} // namespace

bool CheckSpelling(QWidget *ctl)
{
    core::Trap trap(QStringLiteral("modPairweave"), QStringLiteral("CheckSpelling"));
    bool changed = false;
    trap(1, [&] {
        const frmResources &res = frmResources::instance();
        spell::speller().setLexicons(dictionaryBases(res.MainLexicons), pathsOf(res.UserLexicons));
    });
    trap(2, [&] { changed = spell::checkControl(ctl); });
    trap(3, [&] {
        if (auto *le = qobject_cast<QLineEdit *>(ctl)) {
            le->deselect();
            le->setCursorPosition(0);
        } else if (auto *pe = qobject_cast<QPlainTextEdit *>(ctl)) {
            QTextCursor c = pe->textCursor();
            c.movePosition(QTextCursor::Start);
            pe->setTextCursor(c);
        }
    });
    return changed;
}
