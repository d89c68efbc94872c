// Record locks shared by every program working on one data folder: byte-range
// locks held by the operating system on the folder's lock file.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

namespace engine {

// The engine's one bounded wait: calls attempt until it answers true or
// limitMs milliseconds have passed, sleeping short steps in between (most
// waits are for a single quick write), and returns its last answer. attempt
// may throw to stop at once.
bool retryFor(int limitMs, const std::function<bool()> &attempt);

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
    // A table's name as the lock offsets take it, made once for a run over
    // many of its rows.
    struct Table {
        explicit Table(const QString &table);
        QByteArray key;
    };
    bool isLocked(const Table &table, qint64 rowId);
    // True when anyone (this process or another) holds the lock of any row
    // of any table: one look over every byte a row's lock can sit on, for a
    // run over many rows that looks at each one only when this is true.
    bool anyLocked();

    // The folder's writer turn: byte 0 of the lock file, taken before a write
    // transaction begins and given back after it ends, so that writers of
    // several programs take turns. A writer waits for it at most limitMs
    // milliseconds, then gets EngineError(DatabaseBusy); readers never take it.
    void lockWrites(int limitMs);
    void unlockWrites();
    bool holdsWrites() const { return m_writes; }

    // The folder-open mark: byte 2 of the lock file, held shared by every
    // program that has the folder's database open. markOpen() waits at most
    // limitMs while a verification or rebuild holds it exclusively (then
    // EngineError(FolderInUse)); lockFolder() takes it exclusively without
    // waiting and is false while any program has the folder open.
    void markOpen(int limitMs);
    bool lockFolder();
    void unlockFolder();

    // True when the lock file cannot be opened for writing (a folder the user
    // can only read): no lock can be taken, and nothing may be written.
    bool isReadOnly();

private:
    static qint64 offsetOf(const QString &table, qint64 rowId) { return offsetOf(Table(table), rowId); }
    static qint64 offsetOf(const Table &table, qint64 rowId);
    int openFile();
    QString m_path;                       // lock file path
    int m_fd = -1;                        // open descriptor (opened on first lock)
    bool m_tried = false;                 // openFile() ran
    bool m_readOnly = false;              // opened read-only, or not at all
    bool m_writes = false;                // this process holds the writer turn
    QHash<qint64, const void *> m_owners; // offsets held by this process -> owner
};

} // namespace engine
