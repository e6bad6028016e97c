/*
 * Checks words against a Hunspell dictionary and a set of the user's own words, both built on
 * first use. setLexicons only stores paths and drops the loaded engine; isKnown, suggestions and
 * addWord each call ensureLoaded first, which rebuilds the engine and the word set together from
 * those paths. A user word goes into both the set and the engine, so the two must be filled and
 * reset as a pair.
 */
#include "platform/spell/Speller.h"

#include "platform/runtime/VbError.h"

#include <QFile>
#include <QFileInfo>
#include <hunspell.hxx>

namespace spell {

namespace {
bool hasDictionary(const QString &base, bool needAffix)
{
    return QFileInfo(base + QStringLiteral(".dic")).isFile()
           && (!needAffix || QFileInfo(base + QStringLiteral(".aff")).isFile());
}
constexpr qint64 kMaxLexiconBytes = 16 * 1024 * 1024;
std::string bytes(const QString &s) { return s.toUtf8().toStdString(); }
} // namespace

QString systemDictionary() { return QStringLiteral("/usr/share/hunspell/en_US"); }

Speller::Speller() = default;
Speller::~Speller() = default;

void Speller::setLexicons(const QStringList &mainBases, const QStringList &userFiles)
{
    // Unchanged paths keep the loaded engine, and with it the words addWord put there that reached
    // no file.
    if (mainBases == m_mainBases && userFiles == m_userFiles && m_hunspell)
        return;
    m_mainBases = mainBases;
    m_userFiles = userFiles;
    m_hunspell.reset();
}

void Speller::ensureLoaded() const
{
    if (m_hunspell)
        return;
    m_mainUsed.clear();
    for (const QString &base : m_mainBases) {
        // The first dictionary needs its own affix file because the Hunspell constructor takes
        // both; later ones only add words. With A (.dic only), B (.aff and .dic) and C (.dic
        // only), A is skipped, B becomes the main one and C is added to it.
        if (m_mainUsed.isEmpty() && hasDictionary(base, true))
            m_mainUsed << base;
        else if (!m_mainUsed.isEmpty() && hasDictionary(base, false))
            m_mainUsed << base;
    }
    if (m_mainUsed.isEmpty())
        m_mainUsed << systemDictionary();
    const QString first = m_mainUsed.first();
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(first + QStringLiteral(".aff")).constData(),
                                            QFile::encodeName(first + QStringLiteral(".dic")).constData());
    for (qsizetype i = 1; i < m_mainUsed.size(); ++i)
        m_hunspell->add_dic(QFile::encodeName(m_mainUsed[i] + QStringLiteral(".dic")).constData());

    m_userWords.clear();
    for (const QString &path : m_userFiles) {
        // Word lists are plain files of modest size; a device or a huge file
        // is no lexicon.
        if (!QFileInfo(path).isFile() || QFileInfo(path).size() > kMaxLexiconBytes)
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            // Trimming also removes the carriage return of a CRLF file.
            const QString w = QString::fromUtf8(line).trimmed();
            if (!w.isEmpty()) {
                m_userWords.insert(w);
                m_hunspell->add(bytes(w));
            }
        }
    }
}

bool Speller::isKnown(const QString &word) const
{
    ensureLoaded();
    // The user's words are compared exactly as typed, before the apostrophe is replaced, so one
    // stored with U+2019 still matches.
    if (m_userWords.contains(word))
        return true;
    // The typographic apostrophe is the plain one to the dictionary.
    QString w = word;
    w.replace(QChar(0x2019), u'\'');
    return m_hunspell->spell(bytes(w));
}

QStringList Speller::suggestions(const QString &word) const
{
    ensureLoaded();
    QStringList out;
    for (const std::string &s : m_hunspell->suggest(bytes(word)))
        out << QString::fromStdString(s);
    return out;
}

void Speller::addWord(const QString &word)
{
    ensureLoaded();
    // Memory is updated before the file, so the word stays known when the write below throws.
    m_userWords.insert(word);
    m_hunspell->add(bytes(word));
    const QString path = userLexicon();
    if (path.isEmpty())
        return;
    // Appending never truncates: a full disk or a read-only file leaves the
    // words already stored as they were.
    QFile f(path);
    const QByteArray line = word.toUtf8() + '\n';
    // The flush brings out errors that a buffered write does not report yet.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(line) != line.size() || !f.flush())
        throw vb::VbError(75, QStringLiteral("Path/File access error"), QStringLiteral("Speller"));
}

Speller &speller()
{
    static Speller s;
    return s;
}

} // namespace spell
