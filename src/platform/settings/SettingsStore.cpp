/*
 * Keeps text settings in one file per application and holds nothing in memory between calls: each
 * get, save, delete or list parses the whole file into an ordered list of sections. Saving and
 * deleting change that list and write all of it back, so the order survives, while '#' lines and
 * lines that do not parse are dropped. Text is escaped on the way out and unescaped on the way in,
 * which keeps each section name and each entry on one line. Section and key names are compared
 * without regard to case.
 */
#include "platform/settings/SettingsStore.h"

#include "platform/runtime/VbError.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace vb {

namespace {

// Entries are a list and not a map, because the order in which they were written must survive a
// read and a rewrite.
struct Section {
    QString name;
    QList<QPair<QString, QString>> entries;
};

using Store = QList<Section>;

QString configRoot()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty variable counts the same as an unset one.
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".config"));
    return base;
}

Store readStore(const QString &app)
{
    Store store;
    QFile f(settingsFilePath(app));
    // A file that cannot be opened reads as an empty store, so a first run simply finds no
    // settings.
    if (!f.open(QIODevice::ReadOnly))
        return store;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            store.append({unescapeSettingText(line.mid(1, line.size() - 2)), {}});
            continue;
        }
        // The first '=' splits the line, since an escaped key holds none: a\eb=c=d gives the key
        // a=b and the value c=d. An entry ahead of the first section header has no owner and is
        // dropped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || store.isEmpty())
            continue;
        store.last().entries.append({unescapeSettingText(line.left(eq)), unescapeSettingText(line.mid(eq + 1))});
    }
    return store;
}

void writeStore(const QString &app, const Store &store)
{
    const QString path = settingsFilePath(app);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray out;
    for (const Section &s : store) {
        // Skipping empty sections is what makes DeleteSetting remove a section after it has
        // cleared the entries.
        if (s.entries.isEmpty())
            continue;
        out += '[' + escapeSettingText(s.name).toUtf8() + "]\n";
        for (const auto &e : s.entries)
            out += escapeSettingText(e.first).toUtf8() + '=' + escapeSettingText(e.second).toUtf8() + '\n';
        out += '\n';
    }
    // The text goes to a temporary file that replaces the old one at commit(), so the old settings
    // stay whole until then. A failed write also makes commit() return false.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        raise(err::PermissionDenied, QStringLiteral("Could not write the settings file ") + path);
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(out);
    if (!f.commit())
        raise(err::PermissionDenied, QStringLiteral("Could not write the settings file ") + path);
}

// The pointer leads into the store's own list, so appending a section can leave it dangling.
Section *findSection(Store &store, const QString &name)
{
    for (Section &s : store)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

} // namespace

QString settingsFilePath(const QString &app)
{
    return QDir(QDir(configRoot()).filePath(app)).filePath(app + QStringLiteral(".conf"));
}

// Line breaks, control characters, backslashes, '=', brackets and blanks at
// either end would change how a line reads back, so they are escaped.
QString escapeSettingText(const QString &s)
{
    // A blank, then a=b, then a line feed comes out as \sa\eb\n, all on one line.
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const bool edge = (i == 0 || i == s.size() - 1);
        if (c == u'\\') out += QStringLiteral("\\\\");
        else if (c == u'\n') out += QStringLiteral("\\n");
        else if (c == u'\r') out += QStringLiteral("\\r");
        else if (c == u'\t') out += QStringLiteral("\\t");
        else if (c == u'=') out += QStringLiteral("\\e");
        else if (c == u'[' && i == 0) out += QStringLiteral("\\[");
        else if (c == u'#' && i == 0) out += QStringLiteral("\\#");
        else if (c == u' ' && edge) out += QStringLiteral("\\s");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else out += c;
    }
    return out;
}

QString unescapeSettingText(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A backslash that ends the text has nothing to escape and stands for itself.
        if (c != u'\\' || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        const QChar n = s.at(++i);
        switch (n.unicode()) {
        case '\\': out += u'\\'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'e': out += u'='; break;
        case 's': out += u' '; break;
        case '[': out += u'['; break;
        case '#': out += u'#'; break;
        case 'x':
            // Both hex digits must be there; otherwise \x is kept as text and the loop goes on
            // with the character after it.
            if (i + 2 < s.size()) {
                bool ok = false;
                const ushort v = s.mid(i + 1, 2).toUShort(&ok, 16);
                if (ok) {
                    out += QChar(v);
                    i += 2;
                    break;
                }
            }
            out += QStringLiteral("\\x");
            break;
        // An unknown escape keeps its backslash, so no character is lost.
        default: out += u'\\'; out += n; break;
        }
    }
    return out;
}

QString GetSetting(const QString &app, const QString &section, const QString &key, const QString &def)
{
    Store store = readStore(app);
    if (const Section *s = findSection(store, section))
        for (const auto &e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return e.second;
    return def;
}

void SaveSetting(const QString &app, const QString &section, const QString &key, const QString &value)
{
    Store store = readStore(app);
    Section *s = findSection(store, section);
    if (!s) {
        store.append({section, {}});
        // The pointer is taken after the append, which may have moved the list.
        s = &store.last();
    }
    bool found = false;
    for (auto &e : s->entries)
        if (e.first.compare(key, Qt::CaseInsensitive) == 0) {
            // Only the value changes; the key keeps its place and the spelling it was first saved
            // with.
            e.second = value;
            found = true;
            break;
        }
    if (!found)
        s->entries.append({key, value});
    writeStore(app, store);
}

void DeleteSetting(const QString &app, const QString &section, const QString &key)
{
    Store store = readStore(app);
    Section *s = findSection(store, section);
    if (!s)
        return;
    if (key.isEmpty()) {
        s->entries.clear();
    } else {
        const qsizetype before = s->entries.size();
        s->entries.removeIf([&](const auto &e) { return e.first.compare(key, Qt::CaseInsensitive) == 0; });
        // Nothing matched, so the file is not rewritten.
        if (s->entries.size() == before)
            return;
    }
    writeStore(app, store);
}

QList<QPair<QString, QString>> GetAllSettings(const QString &app, const QString &section)
{
    Store store = readStore(app);
    if (const Section *s = findSection(store, section))
        return s->entries;
    return {};
}

} // namespace vb
