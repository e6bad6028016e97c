/*
 * Reads the help file into a list of topics and looks them up by number or by text. parse walks
 * the lines once, collecting body lines for the current topic until the next topic line or the end
 * closes it. A wrong header, a bad number or a repeated one rejects the whole file, so a HelpFile
 * that parse returns has unique, non-negative context numbers.
 */
#include "platform/system/HelpFile.h"

#include <QFile>

namespace sys {

namespace {
const QByteArray kMagic = "Pairweave help 1";
const QString kTopic = QStringLiteral("@@topic ");
const QString kKeywords = QStringLiteral("@@keywords ");
} // namespace

std::optional<HelpFile> HelpFile::parse(const QByteArray &bytes, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<HelpFile> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String(kMagic))
        return fail(QStringLiteral("not a help file"));

    HelpFile file;
    HelpTopic *current = nullptr;
    QStringList body;
    // Stores the collected body in the open topic, if there is one, and empties it for the next.
    auto finish = [&] {
        if (current)
            current->html = body.join(u'\n').trimmed();
        body.clear();
    };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(kTopic)) {
            // Must run before the append below, which may move the list's elements and leave
            // current dangling; current is then set to the new last element.
            finish();
            const QString rest = line.mid(kTopic.size()).trimmed();
            const qsizetype space = rest.indexOf(u' ');
            bool ok = false;
            // "@@topic 105 Adding names" leaves "105 Adding names" in rest, so space is 3, context
            // 105 and the title "Adding names". "@@topic 7" has no space and gives an empty title.
            const int context = rest.left(space < 0 ? rest.size() : space).toInt(&ok);
            if (!ok || context < 0)
                return fail(QStringLiteral("line %1: bad context number").arg(i + 1));
            if (file.topic(context))
                return fail(QStringLiteral("line %1: topic %2 twice").arg(i + 1).arg(context));
            file.m_topics.append({context, space < 0 ? QString() : rest.mid(space + 1).trimmed(), {}, {}});
            current = &file.m_topics.last();
        } else if (current && body.isEmpty() && line.startsWith(kKeywords)) {
            for (const QString &k : line.mid(kKeywords.size()).split(u';', Qt::SkipEmptyParts))
                if (!k.trimmed().isEmpty())
                    current->keywords.append(k.trimmed());
        } else if (current) {
            body.append(line);
        }
    }
    // No topic line follows the last topic, so its body is stored here.
    finish();
    return file;
}

std::optional<HelpFile> HelpFile::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    return parse(f.readAll(), error);
}

const HelpTopic *HelpFile::topic(int context) const
{
    for (const HelpTopic &t : m_topics)
        if (t.context == context)
            return &t;
    return nullptr;
}

// The pointers lead into m_topics and hold only while this HelpFile exists and is not assigned to.
QList<const HelpTopic *> HelpFile::search(const QString &partialKey) const
{
    const QString key = partialKey.trimmed();
    QList<const HelpTopic *> out;
    for (const HelpTopic &t : m_topics) {
        bool hit = key.isEmpty() || t.title.contains(key, Qt::CaseInsensitive);
        for (const QString &k : t.keywords)
            hit = hit || k.contains(key, Qt::CaseInsensitive);
        if (hit)
            out.append(&t);
    }
    return out;
}

} // namespace sys
