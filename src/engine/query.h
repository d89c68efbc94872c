// A local SQL query on a data folder: text with ":name" parameters bound by
// value, its result rows browsed with the dataset cursor (read-only).
#pragma once

#include "dataset.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <string>
#include <vector>

class QTemporaryFile;
struct sqlite3_stmt;

namespace engine {

// Parameters are always bound, never spliced into the text. Table names in
// the text are the tables' SQL names (file names without extension); a name
// with an extension ("CABALB.DB") is accepted in double quotes and mapped.
// A user query (setUserQuery(true)) runs on a read-only connection, so the
// text can read but never change the folder.
class QueryCursor;

class Query : public Dataset {
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);
    ~Query() override;

    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &aliasOrFolder) { m_databaseName = aliasOrFolder; }

    // SQL text; lines are joined with a space (as set line by line).
    QString sql() const { return m_sql.join(QLatin1Char('\n')); }
    void setSql(const QString &text);
    void setSql(const QStringList &lines) { m_sql = lines; }
    void addSqlLine(const QString &line) { m_sql << line; }
    void clearSql() { m_sql.clear(); }

    // Binds a parameter by name (without the ':'). Dates bind as the engine
    // stores them, so comparisons with date fields hold.
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const { return m_params.value(name.toLower()); }
    void clearParams() { m_params.clear(); }

    bool isUserQuery() const { return m_userQuery; }
    void setUserQuery(bool user) { m_userQuery = user; }

    // Runs a statement that returns no rows (INSERT, UPDATE, DELETE) on the
    // read-write connection; returns the changed rows. Refused for user queries.
    int execSql();

    // Runs the text as a forward cursor instead of opening the dataset: its
    // rows are read one at a time as the cursor moves, never held, so a
    // result of any length takes the memory of one row. The cursor stands
    // on the first row. Throws as open().
    std::unique_ptr<QueryCursor> openCursor() const;

protected:
    std::unique_ptr<CursorSource> createSource() override;

private:
    struct Prepared;
    Prepared prepare() const;

    QString m_databaseName;   // alias or folder
    QStringList m_sql;        // text lines
    QVariantMap m_params;     // lower-case name -> value
    bool m_userQuery = false; // run on a read-only connection
};

// The rows of a query read forward, one at a time, straight from SQLite.
// The statement stays open (and its folder's file shared-locked) only while
// rows remain to be read: reaching the end, drain(), close() or the
// cursor's end lets go of it. Values have the column's declared type; a
// column with none (an expression) gives each value its stored type.
class QueryCursor {
public:
    ~QueryCursor();
    QueryCursor(const QueryCursor &) = delete;
    QueryCursor &operator=(const QueryCursor &) = delete;

    QStringList fieldNames() const { return m_names; }
    // The column of a name, case-insensitive; -1 when there is none.
    int fieldIndex(const QString &name) const;
    // True past the last row (and for an empty result).
    bool eof() const { return m_eof; }
    // Moves to the next row; false once past the last.
    bool next();
    // The current row's value of a column; null past the last row.
    QVariant value(int column) const;
    // Back on the first row: the statement runs again (once drained, the
    // kept rows are read again instead).
    void rewind();
    // Lets go of the statement, and of the rows kept, until rewind(); eof()
    // turns true.
    void close();

    // From the current row on, the rows read are kept in a temporary file
    // in folder, so that drain() can let go of the statement early; after
    // close() a rewind() keeps them again in a new file. Called on the first
    // row. The file goes with close() and with the cursor.
    void keepRows(const QString &folder);
    // Reads up to rows more rows of the statement (every one left when
    // negative) into that file, ahead of the cursor, which stays on its row
    // and reads on from the file; once the last is there the statement, and
    // the folder's lock, are let go of, and rewind() reads the same rows
    // again from the file. True while rows are left to drain; false at
    // once without keepRows(). Throws as next().
    bool drain(int rows = -1);
    // The rows are read from the file now, not from the statement.
    bool drained() const { return m_drained; }
    // The file the rows are kept in; empty when none.
    QString keptFile() const;

private:
    friend class Query;
    QueryCursor() = default;
    void step();
    // The current row's value read from the statement.
    QVariant statementValue(int column) const;
    // The statement's current row, encoded, at the end of the file.
    void keepRow();
    // The row at m_next read from the file into m_row; eof() past the last.
    void readRow();
    // A new, empty file in m_folder.
    void newFile();
    // The encoded rows not yet written go to the file.
    void writeOut();
    // The file's bytes from at on, at least wanted of them (fewer at its
    // end): a pointer into m_in, and how many there are.
    const char *fileBytes(qint64 at, qint64 wanted, qint64 *count);
    [[noreturn]] void fileFailed(bool writing, int error) const;

    struct Connection;
    std::shared_ptr<Database> m_database;      // keeps the folder open
    std::unique_ptr<Connection> m_readOnly;    // a user query's own connection
    sqlite3_stmt *m_stmt = nullptr;
    QStringList m_names;                       // column names
    QList<FieldType> m_types;                  // declared types
    QList<bool> m_typed;                       // a type was declared
    bool m_eof = true;
    // Kept rows, each encoded as the statement gave it (converted to its
    // field's type only when read back): the file, written and read at
    // positions of its own; the rows encoded and not yet written, which
    // follow its m_written bytes; a part of the file read ahead (m_in, from
    // m_inAt); where the row after the current one starts; the current
    // row's values; and whether the file holds every row (the statement
    // is let go of).
    QString m_folder;
    std::unique_ptr<QTemporaryFile> m_file;
    std::string m_out;
    qint64 m_written = 0;
    QByteArray m_in;
    qint64 m_inAt = 0;
    qint64 m_next = 0;
    std::vector<QVariant> m_row;
    bool m_drained = false;
};

} // namespace engine
