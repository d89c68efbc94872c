// A data folder: one SQLite database file holding the folder's tables, its
// transactions, its change watch and its record-lock file.
#pragma once

#include "schema.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

struct sqlite3;

namespace engine {

class RecordLockFile;

// One open data folder. Every dataset of one folder in one process shares one
// Database (and so one connection and one transaction). Obtain it through
// Session::database() or Database::open(); it closes when the last user lets
// go of it.
//
// Journal mode DELETE, a busy limit (Session::busyLimit()), BEGIN IMMEDIATE
// for every write after the folder's writer turn, and no statement is left
// open after a call returns. Opening and reading never wait for another
// program's write transaction; a writer waits for it at most the busy limit.
class Database {
public:
    // File name of the database inside a data folder.
    static QString databaseFileName();
    // Opens (creating the file when missing) the data folder's database;
    // one object per folder per process. Throws EngineError(DatabaseError)
    // when the folder or file cannot be opened, DatabaseDamaged when the file
    // is not a sound database, ReadOnlyFolder when a read-only folder holds
    // no database yet.
    static std::shared_ptr<Database> open(const QString &folder);

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QString folder() const;        // absolute folder path, no trailing "/"
    // True when the folder or its database file may only be read: reads work,
    // every write throws EngineError(ReadOnlyFolder).
    bool isReadOnly() const;
    // Throws EngineError(ReadOnlyFolder) on a read-only folder.
    void checkWritable() const;
    // True while any data folder of the process has an explicit transaction
    // open: nothing may wait for the user then (no message box).
    static bool writeTransactionOpen();
    // True while this process has the folder's database open.
    static bool isOpenInProcess(const QString &folder);
    QString filePath() const;      // the SQLite file

    // Tables -------------------------------------------------------------
    // Creates the table (and its indexes, triggers and counters) from schema;
    // replaces nothing: an existing table of that name is left as it is.
    void createTable(const TableSchema &schema);
    // Drops a table and its bookkeeping (nothing when it does not exist).
    void dropTable(const QString &name);
    // True when the SQL name (file name without extension) names a table.
    bool tableExists(const QString &name) const;
    // The stored schema of a table. Throws EngineError(TableNotFound).
    TableSchema schema(const QString &name) const;
    // Names of the tables (as given at creation, with extension), sorted
    // case-insensitively, followed by the dBASE files (*.DBF) of the folder.
    QStringList tableNames() const;
    // Deletes every row of a table (auto-increment counters keep counting).
    void emptyTable(const QString &name);

    // Transactions ----------------------------------------------------------
    // Starts a transaction (BEGIN IMMEDIATE): posts of every dataset on this
    // folder join it until commit or rollback. Throws TransactionError when
    // one is already active, DatabaseBusy when another writer holds the folder.
    void startTransaction();
    void commit();     // throws TransactionError without a transaction
    void rollback();   // throws TransactionError without a transaction
    bool inTransaction() const;

    // Local SQL ---------------------------------------------------------------
    // Runs one statement with bound parameters (positional QVariantList or by
    // ":name" through the map); returns the number of changed rows.
    int execute(const QString &sql, const QVariantList &params = {});
    int execute(const QString &sql, const QVariantMap &params);
    // First column of the first row, or an invalid QVariant when no row.
    QVariant scalar(const QString &sql, const QVariantList &params = {});

    // Copies ------------------------------------------------------------------
    // Writes a consistent copy of the live database into fileName (VACUUM INTO);
    // fails when the target exists.
    void copyTo(const QString &fileName);

    // Change watch --------------------------------------------------------------
    using ChangeCallback = std::function<void(const QString &tableName)>;
    // Registers a callback fired by checkForChanges() when another connection
    // (another process or machine) has changed the table. Returns an id for
    // unwatch().
    int watchTable(const QString &tableName, ChangeCallback callback);
    void unwatch(int id);
    // One cheap call when nothing changed (PRAGMA data_version); otherwise
    // reads the per-table version counters and fires the callbacks of the
    // tables that changed since the last check.
    void checkForChanges();
    // Version counter of a table (raised by every insert, update and delete).
    qint64 tableVersion(const QString &tableName) const;

    // Process-local counter raised by every change this process makes through
    // the engine (and by rollbacks): cached cursor rows older than it are re-read.
    quint64 localVersion() const;
    void bumpLocalVersion();

    // Fault injection for tests: the n-th next SQLite step from now fails
    // with a database error (0 switches it off).
    void failAfterSteps(int steps);

    // Internals used by the datasets.
    sqlite3 *handle() const;
    RecordLockFile &lockFile();

    struct Private;
    Private &priv() const { return *d; }

private:
    explicit Database(const QString &folder);
    std::unique_ptr<Private> d;
};

// Transaction guard: starts a transaction, commits on commit(), rolls back in
// the destructor when not committed.
class Transaction {
public:
    explicit Transaction(Database &database);
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Database &m_database;  // folder the transaction runs on
    bool m_done = false;   // committed or rolled back
};

} // namespace engine
