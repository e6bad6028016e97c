/*
 * Two text boxes with a length limit that binds the user but not code. TextBox keeps LF breaks
 * inside the editor and hands out CR LF, so lengths are counted as if each break took two
 * characters. Its key, paste and input method handlers ask room() what still fits before passing
 * the input to the base class. LineBox leaves the check to a validator, which reads the limit and
 * the last known length straight from the box's fields.
 */
#include "platform/runtime/TextBox.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QValidator>

namespace vb {

QString toLf(const QString &text)
{
    QString s = text;
    // Pairs go first; replacing lone CRs first would turn one CR LF into two breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

QString toCrLf(const QString &text)
{
    // Reduced to LF first, so that text already holding CR LF does not end up with CR CR LF.
    QString s = toLf(text);
    s.replace(QChar::ParagraphSeparator, u'\n');
    s.replace(QChar::LineSeparator, u'\n');
    s.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return s;
}

namespace {
// Length of a text once its line breaks are CR LF.
int crLfLength(const QString &lfText)
{
    return int(lfText.size() + lfText.count(u'\n') + lfText.count(QChar::ParagraphSeparator));
}

// The longest start of text (with LF breaks) that fits in room characters
// counted as CR LF.
QString fitting(const QString &lfText, int room)
{
    int used = 0;
    int i = 0;
    for (; i < lfText.size(); ++i) {
        // With "ab", a break and "cd", a room of 4 keeps the break as well; a room of 3 stops
        // before it, because the break needs two.
        const int w = lfText.at(i) == u'\n' ? 2 : 1;
        if (used + w > room)
            break;
        used += w;
    }
    // Never split a surrogate pair.
    if (i > 0 && i < lfText.size() && lfText.at(i - 1).isHighSurrogate())
        --i;
    return lfText.left(i);
}
} // namespace

TextBox::TextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, &TextBox::Change);
}

QString TextBox::Text() const { return toCrLf(toPlainText()); }

void TextBox::setText(const QString &text) { setPlainText(toLf(text)); }

QString TextBox::SelText() const { return toCrLf(textCursor().selectedText()); }

void TextBox::setSelText(const QString &text)
{
    // textCursor() returns a copy, so the edited cursor must be set back for the caret to follow
    // the inserted text.
    QTextCursor c = textCursor();
    c.insertText(toLf(text));
    setTextCursor(c);
}

int TextBox::length() const { return crLfLength(toPlainText()); }

int TextBox::room() const
{
    if (m_maxLength <= 0)
        return INT_MAX;
    const int selected = crLfLength(textCursor().selectedText());
    // The selection counts as free because the input replaces it: limit 10, length 12 and 3
    // selected leave 1. Text set by code can exceed the limit, hence the floor of 0.
    return qMax(0, m_maxLength - (length() - selected));
}

void TextBox::keyPressEvent(QKeyEvent *e)
{
    if (m_maxLength > 0 && !isReadOnly() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Stays 0 for keys that add nothing, such as Backspace and the arrows. They pass even when
        // the box is full, since room() is never negative.
        int adds = 0;
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            adds = 2;
        else if (!e->text().isEmpty() && e->text().at(0).isPrint())
            adds = int(e->text().size());
        if (adds > room()) {
            // Accepted so that the refused key does not travel on to the parent widget.
            e->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(e);
}

void TextBox::insertFromMimeData(const QMimeData *source)
{
    if (m_maxLength <= 0 || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString cut = fitting(toLf(source->text()), room());
    // An empty cut still goes through when there is a selection, and then simply removes it.
    if (!cut.isEmpty() || textCursor().hasSelection())
        insertPlainText(cut);
}

void TextBox::inputMethodEvent(QInputMethodEvent *e)
{
    if (m_maxLength > 0 && !e->commitString().isEmpty()) {
        const QString cut = fitting(e->commitString(), room());
        if (cut.size() != e->commitString().size()) {
            // The event is rebuilt with the shortened commit text; the preedit text, attributes
            // and replacement range carry over unchanged.
            QInputMethodEvent shortened(e->preeditString(), e->attributes());
            shortened.setCommitString(cut, e->replacementStart(), e->replacementLength());
            QPlainTextEdit::inputMethodEvent(&shortened);
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(e);
}

namespace {
// Accepts an edit that fits the limit or makes the text no longer; the
// current text (which code may have made longer) is never cut.
class LimitValidator : public QValidator {
public:
    // Holds pointers, not values, so a later setMaxLength() takes effect without a new validator.
    // The box is the parent, so it deletes the validator.
    LimitValidator(QLineEdit *box, const int *limit, const qsizetype *current)
        : QValidator(box), m_limit(limit), m_current(current)
    {
    }
    State validate(QString &input, int &) const override
    {
        // With limit 5 and a current length of 8, an edit down to 7 passes and one up to 9 is
        // refused.
        if (*m_limit <= 0 || input.size() <= *m_limit || input.size() <= *m_current)
            return Acceptable;
        return Invalid;
    }

private:
    const int *m_limit;
    // The length before the edit; the box already holds the edited text
    // while it asks.
    const qsizetype *m_current;
};
} // namespace

LineBox::LineBox(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new LimitValidator(this, &m_maxLength, &m_length));
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_length = t.size();
        Q_EMIT Change();
    });
}

void LineBox::setText(const QString &text)
{
    // Must come before the base call: the validator then compares the new text with its own length
    // and accepts it, however long.
    m_length = text.size();
    QLineEdit::setText(text);
}

} // namespace vb
