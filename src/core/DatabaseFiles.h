#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

// The file-level side of backup, restore, compaction and repair. Every
// procedure here writes its result under a temporary name first and puts it
// in place with one rename once it is complete and checked, so that a full
// disk, a failed copy, a damaged source or a killed process leaves the file
// it would have replaced as it was. Nothing here shows a window: failures
// are raised as the runtime's errors (61 disk full, 70 permission denied,
// 3031 wrong password, ...) for the caller to report.
namespace dbfiles {

// Temporary names, each beside the file it stands in for.
inline QString partName(const QString &target) { return target + QStringLiteral(".part"); }
QString compactName(const QString &database);  // _Tandrel.mdb in the data folder
QString repairName(const QString &database);   // the working copy of a repair

// Copies source to destination, which must not exist yet, and flushes it
// to disk. On any failure the partial destination is removed.
void copyDurably(const QString &source, const QString &destination);
// Puts file in target's place in one step (the old target goes with the
// rename itself) and flushes the folder, so the rename survives a crash.
void replaceWith(const QString &file, const QString &target);
// Removes a file and its journal, if they exist.
void removeLeftover(const QString &path);

// For tests: called after every block a copy writes.
void setCopyProgressHook(std::function<void(qint64 copied, qint64 total)> hook);

// What opening a database file with the password and looking through it
// found.
struct Check {
    int error = 0;        // the engine's error number when it did not open
    QString description;  // its text
    QString verdict;      // the integrity check's answer, "ok" for a sound file
    QMap<QString, qint64> rows; // rows per table
    bool opens() const { return error == 0; }
    bool sound() const { return error == 0 && verdict == QLatin1String("ok"); }
};
// How far the check looks: not at all (it opens), every page and tree
// (quick), or that too and every index against its table (full).
enum class Depth { Opens, Quick, Full };
// Opens path read-only with the connect string's password, checks it to
// the depth asked for; rows: count every table's rows.
Check checkDatabase(const QString &path, const QString &connect, Depth depth, bool rows = false);
inline Check checkDatabase(const QString &path, const QString &connect, bool integrity = true, bool rows = false)
{
    return checkDatabase(path, connect, integrity ? Depth::Full : Depth::Opens, rows);
}

// The tables every database of this program holds: its data, and the
// designs and stored queries the engine keeps beside them.
QStringList programTables();
// Those of them that a file checked with rows lacks: any other database
// that opens with the password is not one of ours.
QStringList missingProgramTables(const Check &c);

// Removes what a backup or restore broken off while copying left beside
// each of these files (the copy under its temporary name); the files
// themselves are never touched. Failures are left for the next time.
void removeCopyLeftovers(const QStringList &targets);

// The whole procedures, as the dialogs run them once the database is
// closed (each is one step: a retry repeats it from the start).

// Copies the database into folder as Tandrel.mdb; an older backup there is
// replaced only once the new copy is complete.
void backupCopy(const QString &database, const QString &folder);
// Copies a backup over the database: into a temporary file beside it, which
// must open with the password, then over it.
void restoreCopy(const QString &backup, const QString &database, const QString &connect);
// Compacts the database into _Tandrel.mdb, checks that the copy opens with
// the password, is sound and holds as many rows per table as the original,
// then puts it in the original's place.
void compactInPlace(const QString &database, const QString &locale, const QString &connect);
// What a repair found and did.
struct Repair {
    QString verdict;    // the integrity check's answer on the original, "ok" for a sound file
    QStringList losses; // "Rows lost from tblLinkList: 12", one line per table that lost rows
    QString kept;       // when rows were lost: where the damaged original stays
};
// Repairs a copy of the database, compacts the repaired copy, checks that
// it opens and is sound, then puts it in the original's place; a database
// that passes the integrity check is compacted instead. When rows were lost
// the damaged original stays beside the database under a name that says
// so; it is never removed here.
Repair repairInPlace(const QString &database, const QString &locale, const QString &connect);

} // namespace dbfiles
