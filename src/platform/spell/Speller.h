#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class Hunspell;

// The program's spelling lexicons: a Hunspell dictionary as the main
// lexicon and the user's own word files beside it. The first word file is
// the one Add writes to; it is created when missing and only ever appended
// to, so a write that fails never loses the words already in it.
namespace spell {

// The dictionary used when none of the named main lexicons is a Hunspell
// dictionary of its own.
QString systemDictionary(); // "/usr/share/hunspell/en_US" (no extension)

class Speller {
public:
    Speller();
    ~Speller();

    // mainBases: dictionary paths without extension, tried in order (the
    // first with both an .aff and a .dic file is used, later ones with an
    // existing .dic are added to it); the system dictionary when none
    // exists. userFiles: word files, one word a line, UTF-8.
    void setLexicons(const QStringList &mainBases, const QStringList &userFiles);
    QStringList mainDictionaries() const { return m_mainUsed; }
    QString userLexicon() const { return m_userFiles.value(0); }

    bool isKnown(const QString &word) const;
    QStringList suggestions(const QString &word) const;
    // Known from now on and written to the user lexicon. Raises a VbError
    // (75) when the file cannot be written; the word is then known for this
    // session only.
    void addWord(const QString &word);

    // Words the user chose to ignore everywhere for the rest of the session.
    void ignoreAll(const QString &word) { m_ignored.insert(word); }
    bool isIgnored(const QString &word) const { return m_ignored.contains(word); }

private:
    void ensureLoaded() const;

    QStringList m_mainBases;
    QStringList m_userFiles;
    mutable QStringList m_mainUsed;
    mutable std::unique_ptr<Hunspell> m_hunspell;
    mutable QSet<QString> m_userWords;
    QSet<QString> m_ignored;
};

// The one speller of the program.
Speller &speller();

} // namespace spell
