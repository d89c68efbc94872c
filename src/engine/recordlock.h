// Record locks shared by every program working on one data folder: byte-range
// locks held by the operating system on the folder's lock file.
#pragma once

#include <QHash>
#include <QString>

namespace engine {

// The lock file of a data folder ("nuvrarent.locks": not a "*.lck" name, so
// the start-up clean-up never touches it). A record lock is an exclusive
// open-file-description lock on one byte whose offset is derived from the
// table and row id: the system releases it when the holder closes the file
// or dies, so a crashed program never leaves a stale lock. Within one process
// a second holder (another dataset) is refused by the owner table below.
class RecordLockFile {
public:
    explicit RecordLockFile(const QString &folder);
    ~RecordLockFile();
    RecordLockFile(const RecordLockFile &) = delete;
    RecordLockFile &operator=(const RecordLockFile &) = delete;

    static QString fileName();   // name of the lock file inside a folder

    // Takes the lock of (table, row) for owner; false when another owner of
    // this process or another process holds it. Re-taking an own lock is true.
    // Throws EngineError(FileError) when the lock file cannot be used.
    bool tryLock(const QString &table, qint64 rowId, const void *owner);
    // Releases the lock if owner holds it.
    void unlock(const QString &table, qint64 rowId, const void *owner);
    // True when anyone (this process or another) holds the lock.
    bool isLocked(const QString &table, qint64 rowId);

    // The folder's writer turn: byte 0 of the lock file, taken (waiting in
    // line) before a write transaction begins and given back after it ends,
    // so that writers of several programs take turns instead of polling.
    void lockWrites();
    void unlockWrites();
    bool holdsWrites() const { return m_writes; }
    // Waits until no other program holds the writer turn (a reader that found
    // the database busy queues behind the writer instead of polling).
    void waitForWriters();

private:
    qint64 offsetOf(const QString &table, qint64 rowId) const;
    int openFile();
    QString m_path;                       // lock file path
    int m_fd = -1;                        // open descriptor (opened on first lock)
    bool m_writes = false;                // this process holds the writer turn
    QHash<qint64, const void *> m_owners; // offsets held by this process -> owner
};

} // namespace engine
