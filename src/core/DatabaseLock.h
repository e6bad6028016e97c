#pragma once

#include <QString>

// One program per database: an advisory lock on a file beside the
// database, taken before the database is opened and held until the program
// has closed it for good. The lock, not the file, is what counts: the
// kernel drops it with the process that held it, so a program that died
// never keeps the next one out, and the file itself is never removed.
//
// The lock lies beside the database rather than on it, since compaction,
// repair and restore put a new file in the database's place while the
// program holds it.
class DatabaseLock {
public:
    DatabaseLock() = default;
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    static QString lockFileOf(const QString &database);

    // Takes the database's lock, or keeps it when this program holds it
    // already (a restart); false when another program holds it. A lock held
    // on another database is given up. A lock file that cannot be made (a
    // folder the user may not write) keeps nobody out: the database's own
    // open then says what is wrong.
    bool take(const QString &database);
    void release();
    bool holds(const QString &database) const;

private:
    int m_fd = -1;
};

// The program's one lock.
DatabaseLock &databaseLock();
