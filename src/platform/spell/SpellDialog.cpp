/*
 * Steps through a text, stops at words the speller neither knows nor ignores, and writes the
 * user's corrections back into an edit control. checkControl() copies the control's text into a
 * CheckSession and opens a SpellDialog only when next() finds a word to ask about. The answer
 * buttons go through answered(), which applies the choice to the session, advances it and hands
 * the changed text to the control. Offsets refer to the session's own copy, and an answer is valid
 * only after next() has returned true.
 */
#include "platform/spell/SpellDialog.h"

#include "platform/runtime/Dialogs.h"
#include "platform/runtime/VbError.h"
#include "platform/spell/Words.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace spell {

CheckSession::CheckSession(Speller &speller, QString text) : m_speller(speller), m_text(std::move(text)) {}

// Scans afresh from m_pos in each round, because a replacement shifts the offsets after it. The
// Change All table is looked up before the ignore list and the lexicons, by exact spelling: an
// entry for "teh" does not match "Teh".
bool CheckSession::next()
{
    for (;;) {
        const QList<Word> words = wordsOf(m_text, m_pos);
        if (words.isEmpty())
            return false;
        const Word &w = words.first();
        const QString text = m_text.mid(w.start, w.length);
        m_start = w.start;
        m_length = w.length;
        if (m_changeAll.contains(text)) {
            replaceCurrent(m_changeAll.value(text));
            continue;
        }
        if (m_speller.isIgnored(text) || m_speller.isKnown(text)) {
            m_pos = w.start + w.length;
            continue;
        }
        return true;
    }
}

// Scanning resumes behind the replacement, so a Change All whose replacement contains the original
// word cannot loop. With "teh" at 4 replaced by "the one", m_pos becomes 4 + 7 = 11. m_length
// keeps the old length, so word() is not valid again until next() finds a word.
void CheckSession::replaceCurrent(const QString &replacement)
{
    m_text.replace(m_start, m_length, replacement);
    m_pos = m_start + int(replacement.size());
}

void CheckSession::change(const QString &replacement) { replaceCurrent(replacement); }

void CheckSession::changeAll(const QString &replacement)
{
    // The word must be read before the text is altered. Later occurrences are replaced as next()
    // reaches them; earlier ones, already passed, stay as they are.
    m_changeAll.insert(word(), replacement);
    replaceCurrent(replacement);
}

void CheckSession::ignore() { m_pos = m_start + m_length; }

void CheckSession::ignoreAll()
{
    m_speller.ignoreAll(word());
    ignore();
}

void CheckSession::add()
{
    const QString w = word();
    // Step past the word before addWord(), which may throw; otherwise a failed add would make
    // next() stop at the same word again.
    ignore();
    m_speller.addWord(w);
}

namespace {
QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(QString(caption).remove(u'&'));
    // A focused auto-default button would take the Enter key away from Change, the dialog's
    // default.
    b->setAutoDefault(false);
    return b;
}
} // namespace

SpellDialog::SpellDialog(CheckSession &session, std::function<void(const QString &)> written, QWidget *parent)
    : QDialog(parent), m_session(session), m_written(std::move(written))
{
    setObjectName(QStringLiteral("SpellDialog"));
    setWindowTitle(QStringLiteral("Check Spelling"));

    lblNotFound = new QLabel(QStringLiteral("Not in dictionary:"), this);
    txtNotFound = new QLineEdit(this);
    txtNotFound->setObjectName(QStringLiteral("txtNotFound"));
    txtNotFound->setReadOnly(true);
    txtNotFound->setAccessibleName(QStringLiteral("Not in dictionary"));
    txtContext = new QTextEdit(this);
    txtContext->setObjectName(QStringLiteral("txtContext"));
    txtContext->setReadOnly(true);
    txtContext->setAccessibleName(QStringLiteral("Context"));
    txtContext->setFixedHeight(txtContext->fontMetrics().lineSpacing() * 4);
    auto *lblChange = new QLabel(QStringLiteral("Change &to:"), this);
    txtChangeTo = new QLineEdit(this);
    txtChangeTo->setObjectName(QStringLiteral("txtChangeTo"));
    txtChangeTo->setAccessibleName(QStringLiteral("Change to"));
    lblChange->setBuddy(txtChangeTo);
    auto *lblSuggest = new QLabel(QStringLiteral("&Suggestions:"), this);
    lstSuggestions = new QListWidget(this);
    lstSuggestions->setObjectName(QStringLiteral("lstSuggestions"));
    lstSuggestions->setAccessibleName(QStringLiteral("Suggestions"));
    lblSuggest->setBuddy(lstSuggestions);

    cmdIgnore = button(QStringLiteral("&Ignore"), "cmdIgnore", this);
    cmdIgnoreAll = button(QStringLiteral("I&gnore All"), "cmdIgnoreAll", this);
    cmdAdd = button(QStringLiteral("&Add"), "cmdAdd", this);
    cmdChange = button(QStringLiteral("&Change"), "cmdChange", this);
    cmdChangeAll = button(QStringLiteral("Change A&ll"), "cmdChangeAll", this);
    cmdCancel = button(QStringLiteral("Cancel"), "cmdCancel", this);
    cmdChange->setDefault(true);

    auto *grid = new QGridLayout;
    grid->addWidget(lblNotFound, 0, 0);
    grid->addWidget(txtNotFound, 0, 1);
    grid->addWidget(txtContext, 1, 0, 1, 2);
    grid->addWidget(lblChange, 2, 0);
    grid->addWidget(txtChangeTo, 2, 1);
    grid->addWidget(lblSuggest, 3, 0, Qt::AlignTop);
    grid->addWidget(lstSuggestions, 3, 1);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {cmdIgnore, cmdIgnoreAll, cmdAdd, cmdChange, cmdChangeAll})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    auto *top = new QHBoxLayout(this);
    top->addLayout(grid, 1);
    top->addLayout(buttons);
    resize(520, 300);

    // Both Change answers read only this field, so a double click, which has already made its item
    // current, just needs to press Change.
    connect(lstSuggestions, &QListWidget::currentTextChanged, txtChangeTo, &QLineEdit::setText);
    connect(lstSuggestions, &QListWidget::itemDoubleClicked, this, [this] { cmdChange->click(); });
    connect(cmdIgnore, &QPushButton::clicked, this, [this] { answered([this] { m_session.ignore(); }, false); });
    connect(cmdIgnoreAll, &QPushButton::clicked, this, [this] { answered([this] { m_session.ignoreAll(); }, false); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { answered([this] { m_session.add(); }, false); });
    connect(cmdChange, &QPushButton::clicked, this,
            [this] { answered([this] { m_session.change(txtChangeTo->text()); }, true); });
    connect(cmdChangeAll, &QPushButton::clicked, this,
            [this] { answered([this] { m_session.changeAll(txtChangeTo->text()); }, true); });
    // Cancel undoes nothing: corrections from earlier answers have already been written out.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    showWord();
}

void SpellDialog::showWord()
{
    const QString word = m_session.word();
    txtNotFound->setText(word);
    // The line the word stands in, the word marked.
    const QString &text = m_session.text();
    const int start = m_session.wordStart();
    int lineStart = int(text.lastIndexOf(u'\n', start - 1)) + 1;
    int lineEnd = int(text.indexOf(u'\n', start));
    if (lineEnd < 0)
        lineEnd = int(text.size());
    const QString before = text.mid(lineStart, start - lineStart);
    const QString after = text.mid(start + word.size(), lineEnd - start - word.size());
    // The field takes HTML, so a "<" or "&" in the text must be escaped to show as itself.
    txtContext->setHtml(before.toHtmlEscaped() + QStringLiteral("<b><font color=\"#c00000\">") + word.toHtmlEscaped()
                        + QStringLiteral("</font></b>") + after.toHtmlEscaped());
    lstSuggestions->clear();
    const QStringList s = m_session.speller().suggestions(word);
    lstSuggestions->addItems(s);
    // Set after the list is cleared, since clearing can empty this field through
    // currentTextChanged. Without suggestions the word itself is offered for editing.
    txtChangeTo->setText(s.isEmpty() ? word : s.first());
    if (!s.isEmpty())
        lstSuggestions->setCurrentRow(0);
    txtChangeTo->setFocus();
    txtChangeTo->selectAll();
}

void SpellDialog::answered(const std::function<void()> &apply, bool wrote)
{
    try {
        apply();
    } catch (const vb::VbError &e) {
        vb::MsgBox(QStringLiteral("The word could not be added to the user dictionary:\r\n") + e.description(),
                   vb::vbExclamation);
    }
    // Advancing before the write lets one write carry both the answer and the replacements next()
    // makes. If "teh" is under Change All and the user ignores another word, next() may replace a
    // further "teh"; wrote is false, but the comparison with shownText still gets it written.
    const bool more = m_session.next();
    // Change All may also have replaced later words on the way.
    if (wrote || m_session.text() != property("shownText").toString()) {
        m_written(m_session.text());
        setProperty("shownText", m_session.text());
    }
    if (more)
        showWord();
    else
        accept();
}

namespace {
QString textOf(QWidget *ctl)
{
    if (auto *le = qobject_cast<QLineEdit *>(ctl))
        return le->text();
    if (auto *pe = qobject_cast<QPlainTextEdit *>(ctl))
        return pe->toPlainText();
    return QString();
}
// Replaces the whole content, which also clears the widget's undo history.
void setTextOf(QWidget *ctl, const QString &text)
{
    if (auto *le = qobject_cast<QLineEdit *>(ctl))
        le->setText(text);
    else if (auto *pe = qobject_cast<QPlainTextEdit *>(ctl))
        pe->setPlainText(text);
}
} // namespace

bool checkControl(QWidget *ctl, Speller &speller)
{
    if (!ctl)
        return false;
    const QString original = textOf(ctl);
    CheckSession session(speller, original);
    if (!session.next())
        return false;
    SpellDialog dlg(session, [ctl](const QString &t) { setTextOf(ctl, t); }, ctl->window());
    // The baseline for answered(); without it the first Ignore would write the unchanged text
    // back.
    dlg.setProperty("shownText", original);
    vb::dialogs().runModal(dlg);
    // Judged by the control's content, not the dialog's result: Cancel after a correction still
    // gives true.
    return textOf(ctl) != original;
}

} // namespace spell
