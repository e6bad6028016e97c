#pragma once

#include "platform/spell/Speller.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;

namespace spell {

// One check of one text: walks the words the lexicons do not know and
// applies the user's answers to the text.
class CheckSession {
public:
    CheckSession(Speller &speller, QString text);

    // Moves to the next word that is not known, applying the replacements
    // chosen by Change All on the way. False at the end of the text.
    bool next();
    int wordStart() const { return m_start; }
    QString word() const { return m_text.mid(m_start, m_length); }
    const QString &text() const { return m_text; }
    Speller &speller() const { return m_speller; }

    void change(const QString &replacement);
    void changeAll(const QString &replacement);
    void ignore();
    void ignoreAll();
    // Raises what Speller::addWord raises; the word is passed over anyway.
    void add();

private:
    void replaceCurrent(const QString &replacement);

    Speller &m_speller;
    QString m_text;
    int m_pos = 0;
    int m_start = 0;
    int m_length = 0;
    QHash<QString, QString> m_changeAll;
};

// The checking dialog over a session: the word in its line, suggestions,
// and the six answers. Each answer writes the text through written and goes
// on to the next word; the dialog ends (accepted) at the end of the text,
// or (rejected) by Cancel.
class SpellDialog : public QDialog {
    Q_OBJECT
public:
    SpellDialog(CheckSession &session, std::function<void(const QString &)> written, QWidget *parent = nullptr);

    QLabel *lblNotFound;
    QLineEdit *txtNotFound;
    QTextEdit *txtContext;
    QLineEdit *txtChangeTo;
    QListWidget *lstSuggestions;
    QPushButton *cmdChange, *cmdChangeAll, *cmdIgnore, *cmdIgnoreAll, *cmdAdd, *cmdCancel;

    // Shows the session's current word (the session stands on one).
    void showWord();

private:
    void answered(const std::function<void()> &apply, bool wrote);

    CheckSession &m_session;
    std::function<void(const QString &)> m_written;
};

// Checks the text of a QLineEdit or QPlainTextEdit interactively, writing
// the corrections into it; true when its text changed. No dialog is shown
// when every word is known.
bool checkControl(QWidget *ctl, Speller &speller = spell::speller());

} // namespace spell
