#include "core/clsStatusLog.h"

#include "core/modCommonFunctions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {
const QString kBullet = QString(QChar(0x2022)) + u' ';

// The box keeps paragraphs; the log speaks in CR LF line breaks.
QString toBoxText(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}
} // namespace

void clsStatusLog::setStatusLog(QPlainTextEdit *box)
{
    m_box = box;
    m_on = true;
}

QPlainTextEdit *clsStatusLog::StatusLog() const { return m_box.data(); }

void clsStatusLog::LogItem(const QString &Item, qint16 iIndentLevel, bool bBulletize)
{
    if (!m_on || !m_box)
        return;
    QString piece;
    if (iIndentLevel == -1) {
        piece = Item;
    } else {
        const QString indent = RepeatString(QStringLiteral("  "), iIndentLevel);
        if (!m_box->document()->isEmpty()) {
            if (Item.isEmpty())
                piece = QStringLiteral("\r\n");
            else
                piece = QStringLiteral("\r\n") + indent + (bBulletize ? kBullet : QString()) + Item;
        } else {
            piece = bBulletize ? u' ' + indent + kBullet + Item : indent + Item;
        }
    }
    QTextCursor c(m_box->document());
    c.movePosition(QTextCursor::End);
    c.insertText(toBoxText(piece));

    // The window is given its turn (to repaint the log, to see Stop) at most
    // every few dozen milliseconds: a run that writes many lines in a burst
    // would otherwise spend most of its time repainting the box line by line.
    static QElapsedTimer sincePumped;
    if (!sincePumped.isValid() || sincePumped.elapsed() >= 30) {
        QCoreApplication::processEvents();
        sincePumped.restart();
        if (!m_box)
            return; // the box went away while events ran
    }

    const int end = m_box->document()->characterCount() - 1;
    QTextCursor caret(m_box->document());
    caret.setPosition(std::max(0, end - int(toBoxText(Item).size())));
    m_box->setTextCursor(caret);
    m_box->ensureCursorVisible();
}

void clsStatusLog::Clear()
{
    if (m_on && m_box)
        m_box->clear();
}
