#pragma once

#include <QString>

class QPlainTextEdit;

// The database maintenance commands of the Tools menu. Each offers a
// backup, closes the other windows and the database, rebuilds the database
// through a temporary copy that must open with the password and pass the
// integrity check before it takes the database's place, opens the database
// again and says how it went. Both set gbRestartNeeded as soon as they
// have closed the database. A repair that lost rows says so, also in the
// results log when one is given.
void Compactdatabase();
void Repairdatabase(QPlainTextEdit *resultsLog = nullptr);

// The locale the compacted file is written with.
inline QString CompactLocale() { return QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"); }
