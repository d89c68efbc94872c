// Consistent copies of the live databases of a folder being backed up: each
// SQLite database is copied through SQLite's online backup API into a private
// temporary folder, and the archive reads that copy in place of the file.
#pragma once

#include "ziparchive.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A database SQLite cannot read through (not a database, corrupt pages).
class DamagedDatabase : public ZipError {
public:
    using ZipError::ZipError;
};

class DatabaseSnapshots {
public:
    DatabaseSnapshots();
    ~DatabaseSnapshots();
    DatabaseSnapshots(const DatabaseSnapshots &) = delete;
    DatabaseSnapshots &operator=(const DatabaseSnapshots &) = delete;

    // The file a backup should read for fileName: a snapshot for a SQLite
    // database, an empty name for files that must stay out of a backup (the
    // engine's lock files, a database's rollback journal or WAL files), and
    // the file itself otherwise. A damaged database is taken as the file it
    // is and listed in damaged(). Throws ZipError when a snapshot fails for
    // another reason (a lock held too long, a full disk).
    QString sourceFor(const QString &fileName);
    // The databases sourceFor() found damaged, in the order met.
    const QStringList &damaged() const { return damagedFiles; }
    // The line that tells the user about a damaged database.
    static QString damagedWarning(const QString &fileName);

    // True when fileName starts with the SQLite database header.
    static bool isDatabase(const QString &fileName);
    // Copies the database source into target (which must not exist) with the
    // online backup API: a copy of the last committed state, taken while other
    // programs go on writing. Waits at most timeoutMs for their locks. Throws
    // DamagedDatabase for a database that cannot be read through, ZipError
    // for other failures.
    static void snapshot(const QString &source, const QString &target, int timeoutMs = 20000);

private:
    std::unique_ptr<QTemporaryDir> folder;
    int count = 0;
    QStringList damagedFiles;
};
