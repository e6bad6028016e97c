#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace sys {

// One topic of the help file, found by its context number.
struct HelpTopic {
    int context = 0;
    QString title;
    QStringList keywords;
    QString html; // a fragment: the topic's body
};

// The program's help file: UTF-8 text, one header line, then topics:
//
//   Pairweave help 1
//   @@topic <context number> <title>
//   @@keywords <keyword>; <keyword>; ...      (optional)
//   <HTML body lines, up to the next @@topic line>
//
// Links between topics are written <a href="topic:NNN">. Topic 1 is the
// contents and topic 0 explains the help window itself.
class HelpFile {
public:
    static constexpr int ContentsTopic = 1;
    static constexpr int UsingHelpTopic = 0;

    static std::optional<HelpFile> parse(const QByteArray &bytes, QString *error = nullptr);
    static std::optional<HelpFile> load(const QString &path, QString *error = nullptr);

    const QList<HelpTopic> &topics() const { return m_topics; }
    const HelpTopic *topic(int context) const;
    // Topics whose title or a keyword contains the text (ignoring case), in
    // file order; every topic for an empty text.
    QList<const HelpTopic *> search(const QString &partialKey) const;

private:
    QList<HelpTopic> m_topics;
};

} // namespace sys
