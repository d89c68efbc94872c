// Engine internals: how field values are stored in SQLite, and the prepared
// statement guard every SQLite call of the engine goes through.
#pragma once

#include "database.h"
#include "engineerror.h"
#include "schema.h"

#include <QDateTime>
#include <QVariant>
#include <sqlite3.h>

namespace engine {

// Column declaration of a field type (the first word names the type again
// when a query reads the column back).
QString sqlTypeOf(const FieldDef &field);
// Field type of a declared column type; Number for an unknown or missing one.
FieldType fieldTypeOfDecl(const char *declType, int *size = nullptr);
// Converts a value to the field's type (null stays null). Throws
// InvalidValue / ValueTooLong. An empty text becomes null.
QVariant normalizeValue(const FieldDef &field, const QVariant &value, const QString &table = QString());
// Binds a value of a field type; null binds NULL.
void bindValue(sqlite3_stmt *stmt, int index, FieldType type, const QVariant &value);
// Binds a value whose field type is unknown (query parameters).
void bindAny(sqlite3_stmt *stmt, int index, const QVariant &value);
// Reads a column as a field type.
QVariant columnValue(sqlite3_stmt *stmt, int column, FieldType type);
// The field type a column with no declared type gives a value SQLite stored
// in this storage class (SQLITE_INTEGER...).
FieldType typeOfStorage(int storage);

// A value as SQLite stored it, made the value of a field of the given type:
// the one conversion for rows read from a statement and for rows kept
// aside. The source gives storage() (SQLITE_NULL...), integer(), real(),
// text() or blob() (a text's UTF-8 or a blob's bytes) and then size(), their
// length.
template <class Source>
QVariant fieldValue(const Source &s, FieldType type)
{
    const int storage = s.storage();
    if (storage == SQLITE_NULL)
        return QVariant();
    auto text = [&] {
        const char *bytes = s.text();
        return QString::fromUtf8(bytes, s.size());
    };
    switch (type) {
    case FieldType::Text: case FieldType::Memo: case FieldType::FmtMemo: {
        if (storage == SQLITE_FLOAT)
            return QString::number(s.real(), 'g', 15);
        const QString t = text();
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    case FieldType::Number:
        return s.real();
    case FieldType::SmallInt: case FieldType::Integer: case FieldType::AutoInc:
        return int(s.integer());
    case FieldType::Logical:
        return int(s.integer()) != 0;
    case FieldType::Date: {
        const QDate d = QDate::fromString(text(), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::Time: {
        const QTime t = QTime::fromString(text(), QStringLiteral("HH:mm:ss.zzz"));
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case FieldType::DateTime: {
        const QDateTime t = QDateTime::fromString(text(), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case FieldType::Blob: case FieldType::Graphic: {
        const char *bytes = s.blob();
        const int size = s.size();
        return size ? QByteArray(bytes, size) : QByteArray();   // SQLite gives no bytes for an empty one
    }
    }
    return QVariant();
}
// Quotes an identifier for SQL text.
QString quoteId(const QString &name);

// Registers the engine's collations (the Spanish order of case-insensitive
// indexes) on a connection.
void registerCollations(sqlite3 *db);
// The comparison of that collation, over two UTF-8 keys: negative, zero or
// positive as the first sorts before, with or after the second.
int spanishCompare(void *, int len1, const void *p1, int len2, const void *p2);

// Runs the change check of every data folder open in the process.
void checkAllDatabasesForChanges();

// Raises the engine error for a failed SQLite call.
[[noreturn]] void throwSqlite(sqlite3 *db, int rc, const QString &table = QString());

// One use of a prepared statement of a Database: taken from the connection's
// cache, reset and unbound when the guard ends, so no statement stays open.
class Statement {
public:
    Statement(Database &db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *handle() const { return m_stmt; }
    void bind(int index, FieldType type, const QVariant &value) { bindValue(m_stmt, index, type, value); }
    void bindAny(int index, const QVariant &value) { engine::bindAny(m_stmt, index, value); }
    // Steps once: true while a row is there. Throws the engine error.
    bool step();
    // Steps to the end (statements without rows).
    void run();
    QVariant value(int column, FieldType type) const { return columnValue(m_stmt, column, type); }
    qint64 int64(int column) const { return sqlite3_column_int64(m_stmt, column); }
    void setTable(const QString &table) { m_table = table; }

private:
    Database &m_db;        // owner of the cached statement
    sqlite3_stmt *m_stmt;  // cached statement
    QString m_table;       // table named in errors
};

// Private state of a Database (shared with the sources).
struct Database::Private {
    QString folder;                                  // absolute folder
    QString file;                                    // SQLite file
    sqlite3 *db = nullptr;                           // connection
    QHash<QString, sqlite3_stmt *> statements;       // prepared statement cache
    bool inTransaction = false;                      // explicit transaction active
    bool readOnly = false;                           // folder or file may only be read
    int failAfter = 0;                               // fault injection: steps until a failure
    quint64 localVersion = 1;                        // local change counter
    qint64 dataVersion = -1;                         // last PRAGMA data_version seen
    struct Watch { int id; QString table; ChangeCallback callback; };
    QList<Watch> watches;                            // change callbacks
    QHash<QString, qint64> seenVersions;             // lower-case table -> version at the last check
    int nextWatchId = 1;                             // watch ids
    std::unique_ptr<RecordLockFile> locks;           // lock file (opened on first use)
    QHash<QString, TableSchema> schemas;             // lower-case table -> stored schema
    qint64 busySince = 0;                            // ms clock when the current busy wait began

    sqlite3_stmt *prepare(const QString &sql);
    void exec(const char *sql);
};

// Statement-level write: BEGIN IMMEDIATE / COMMIT unless an explicit
// transaction is running (then a savepoint), ROLLBACK on failure.
class WriteScope {
public:
    explicit WriteScope(Database &db);
    ~WriteScope();
    void commit();
    WriteScope(const WriteScope &) = delete;
    WriteScope &operator=(const WriteScope &) = delete;

private:
    Database &m_db;        // folder written
    bool m_nested;         // inside an explicit transaction
    bool m_done = false;   // committed
};

} // namespace engine
