#pragma once

// Sessions of a record class written as short tables: what the user does
// in the sheet, which boxes it answers, and what the owner saw.

#include "UserScript.h"

#include "platform/runtime/Dialogs.h"
#include "records/PropertySheet.h"

#include <QStringList>
#include <QWidget>

namespace session {

// Adds the user's steps to a script. Each token is one of
//   "type:<box>=<text>"   set a text box as the user would
//   "set:<control>=<v>"   any control: text, ListIndex, check Value, tab
//   "click:<button>"      OK, Next, Prev, Cancel, Apply or Help
//   "close"               the window's close box
//   "check:changed", "check:unchanged", "check:key=<text>",
//   "check:<box>=<text>", "check:ownerDisabled"
inline void addSteps(UserScript &u, const QStringList &tokens, QWidget *owner)
{
    static const QStringList buttons{QStringLiteral("OK"), QStringLiteral("Next"), QStringLiteral("Prev"),
        QStringLiteral("Cancel"), QStringLiteral("Apply"), QStringLiteral("Help")};
    for (const QString &t : tokens) {
        const QString verb = t.section(QLatin1Char(':'), 0, 0);
        const QString arg = t.section(QLatin1Char(':'), 1);
        if (verb == QLatin1String("type")) {
            u.type(arg.section(QLatin1Char('='), 0, 0), arg.section(QLatin1Char('='), 1));
        } else if (verb == QLatin1String("set")) {
            u.set(arg.section(QLatin1Char('='), 0, 0), arg.section(QLatin1Char('='), 1));
        } else if (verb == QLatin1String("click")) {
            const int index = int(buttons.indexOf(arg));
            QVERIFY2(index >= 0, qPrintable(t));
            u.click(index);
        } else if (verb == QLatin1String("close")) {
            u.closeBox();
        } else if (verb == QLatin1String("check")) {
            u.then([&u, arg, owner] {
                PropertySheet *s = u.sheet();
                QVERIFY2(s, "the sheet is not loaded");
                if (arg == QLatin1String("changed")) {
                    QVERIFY(s->isChanged());
                } else if (arg == QLatin1String("unchanged")) {
                    QVERIFY(!s->isChanged());
                } else if (arg == QLatin1String("ownerDisabled")) {
                    QVERIFY(owner && !owner->isEnabled());
                } else {
                    const QString name = arg.section(QLatin1Char('='), 0, 0);
                    const QString want = arg.section(QLatin1Char('='), 1);
                    if (name == QLatin1String("key")) {
                        QCOMPARE(s->keyText(), want);
                    } else {
                        auto *w = s->findChild<QWidget *>(name);
                        QVERIFY2(w, qPrintable(name));
                        QCOMPARE(widgetValue(w), want);
                    }
                }
            });
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + t));
        }
    }
}

// Every box shown, in order: message boxes as "<icon>:<text>" (Q question,
// E exclamation, I information, C critical, - none) with "+YNC" for
// Yes/No/Cancel buttons; input boxes as "Input[<default>]".
inline QStringList shown(const vb::ScriptedDialogs &d)
{
    QStringList out;
    for (const vb::ShownDialog &s : d.shown()) {
        if (s.kind == vb::DialogKind::InputBox) {
            out << QStringLiteral("Input[%1]").arg(s.value);
            continue;
        }
        if (s.kind != vb::DialogKind::MessageBox) {
            out << QStringLiteral("Other:%1").arg(s.title);
            continue;
        }
        QString icon = QStringLiteral("-");
        switch (vb::iconOf(s.style)) {
        case vb::vbQuestion: icon = QStringLiteral("Q"); break;
        case vb::vbExclamation: icon = QStringLiteral("E"); break;
        case vb::vbInformation: icon = QStringLiteral("I"); break;
        case vb::vbCritical: icon = QStringLiteral("C"); break;
        default: break;
        }
        if (vb::buttonsOf(s.style) == vb::vbYesNoCancel)
            icon += QStringLiteral("+YNC");
        out << icon + QLatin1Char(':') + s.text;
    }
    return out;
}

// Queues one answer for each box a session is expected to show, in order:
// a Yes/No/Cancel question takes the next of answers, an input box the next
// of names ("<cancel>" cancels it), any other box is acknowledged. A box
// beyond these finds no answer and counts as unexpected.
inline void queueAnswers(vb::ScriptedDialogs &d, const QStringList &boxes, const QList<int> &answers,
    const QStringList &names = {})
{
    qsizetype a = 0;
    qsizetype n = 0;
    for (const QString &b : boxes) {
        if (b.startsWith(QLatin1String("Input["))) {
            const QString name = names.value(n++);
            d.answerText(name == QLatin1String("<cancel>") ? std::nullopt : std::optional<QString>(name));
        } else if (b.section(QLatin1Char(':'), 0, 0).endsWith(QLatin1String("+YNC"))) {
            d.answer(answers.value(a++, vb::vbCancel));
        } else {
            d.answer(vb::vbOK);
        }
    }
    QCOMPARE(a, answers.size());
    QCOMPARE(n, names.size());
}

// The texts as the user must see them, written out here on purpose.
inline QString saveQ()
{
    return QStringLiteral("Q+YNC:You have made changes without saving.  Do you wish to save them now?");
}
inline QString lastI() { return QStringLiteral("I:This is the last record."); }
inline QString firstI() { return QStringLiteral("I:This is the first record."); }
inline QString requiredE(const QStringList &fields)
{
    QString text = QStringLiteral("E:Required information, which is shown in red on the properties screen, is "
                                  "missing.\r\nPlease ensure that this information is provided before saving:\r\n");
    for (const QString &f : fields)
        text += QStringLiteral("\r\n\u00B0 ") + f;
    return text;
}

} // namespace session
