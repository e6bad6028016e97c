#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The per-user settings store: application, section, key -> text.
// One INI-like file per application under $XDG_CONFIG_HOME/<application>/,
// kept in the order written (the grid layout reads a section back in that
// order), written atomically and readable by its owner only. Any text is a
// safe value: quotes, '=', ';', backslashes, line breaks, leading blanks and
// non-ASCII all read back exactly.
namespace vb {

QString GetSetting(const QString &app, const QString &section, const QString &key, const QString &def = QString());
void SaveSetting(const QString &app, const QString &section, const QString &key, const QString &value);
// Deletes one key, or the whole section when key is empty. Absent is no error.
void DeleteSetting(const QString &app, const QString &section, const QString &key = QString());
// Every key of a section, in written order.
QList<QPair<QString, QString>> GetAllSettings(const QString &app, const QString &section);

// The file that holds an application's settings.
QString settingsFilePath(const QString &app);

// Escaping used in the file, exposed for tests.
QString escapeSettingText(const QString &s);
QString unescapeSettingText(const QString &s);

} // namespace vb
