#include "platform/runtime/TextBox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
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
// Holds a single-line box to its limit. An edit by the user is cut down to
// what fits, as typing and pasting stop there: what the edit put in just
// before the cursor loses its end. Anything else that makes the text longer
// is code setting it, which is kept whole.
class LimitValidator : public QValidator {
public:
    LimitValidator(QLineEdit *box, const int *limit, const QString *current, const bool *byUser)
        : QValidator(box), m_limit(limit), m_current(current), m_byUser(byUser)
    {
    }
    State validate(QString &input, int &pos) const override
    {
        const qsizetype room = qMax<qsizetype>(*m_limit, m_current->size());
        if (*m_limit <= 0 || input.size() <= room)
            return Acceptable;
        qsizetype excess = input.size() - room;
        qsizetype from = pos - excess;
        if (!*m_byUser || from < 0)
            return Invalid;
        // Never keep half of a surrogate pair.
        if (from > 0 && input.at(from - 1).isHighSurrogate()) {
            --from;
            ++excess;
        }
        input.remove(from, excess);
        pos = int(from);
        // Nothing of the edit is left: refuse it, so that the box stays as
        // it was and reports no change.
        return input == *m_current ? Invalid : Acceptable;
    }

private:
    const int *m_limit;
    // The text before the edit; the box already holds the edited text
    // while it asks.
    const QString *m_current;
    const bool *m_byUser;
};

// Marks the handling of one user event.
struct ByUser {
    explicit ByUser(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~ByUser() { m_flag = m_was; }
    bool &m_flag;
    bool m_was;
};
} // namespace

LineBox::LineBox(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new LimitValidator(this, &m_maxLength, &m_current, &m_byUser));
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_current = t;
        Q_EMIT Change();
    });
}

void LineBox::setText(const QString &text)
{
    m_current = text;
    QLineEdit::setText(text);
}

void LineBox::keyPressEvent(QKeyEvent *e)
{
    ByUser user(m_byUser);
    QLineEdit::keyPressEvent(e);
}

void LineBox::inputMethodEvent(QInputMethodEvent *e)
{
    ByUser user(m_byUser);
    QLineEdit::inputMethodEvent(e);
}

void LineBox::dropEvent(QDropEvent *e)
{
    ByUser user(m_byUser);
    QLineEdit::dropEvent(e);
}

void LineBox::mouseReleaseEvent(QMouseEvent *e)
{
    // The middle button pastes the selection.
    ByUser user(m_byUser);
    QLineEdit::mouseReleaseEvent(e);
}

void LineBox::contextMenuEvent(QContextMenuEvent *e)
{
    // The menu's Paste runs after this handler has returned.
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"))) {
        paste->disconnect(this);
        connect(paste, &QAction::triggered, this, [this] {
            ByUser user(m_byUser);
            QLineEdit::paste();
        });
    }
    menu->popup(e->globalPos());
}

} // namespace vb
