// A local SQL query on a data folder: text with ":name" parameters bound by
// value, its result rows browsed with the dataset cursor (read-only).
#pragma once

#include "dataset.h"

#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QTemporaryFile;
struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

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
    // noteTables: the tables the statement reads are noted as well.
    Prepared prepare(bool noteTables = false) const;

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
//
// A cursor told how to read on after a row (readOnInParts()) lets go of its
// statement at the first drain() instead, and reads the rest of the rows in
// parts, each a read of its own that holds the folder only while it lasts:
// the rows are in the order of a key unique over them, and each part reads
// the rows whose key comes after the last row's. The rows are those of one
// state of the folder all the same: each part first checks the change
// counters of the tables the query reads against those the statement saw.
// While none has moved, the parts go on, the folder free between them. A
// part that finds one moved (another program or this one changed a table
// meanwhile, so a row may have moved in the order, come or gone) begins
// again from the first row instead, and the cursor stands on it (rereads()
// counts these): it reads the rows again in parts, as at first, of the
// state it found. No read holds the folder longer than a part, however
// often the tables change. Tables that change while the rows are read
// again, twice, are not waited for any longer: the parts then go on after
// the last row read, each of the state it finds, so that tables written to
// all the time cannot keep the reader from its end. Those rows are no
// longer those of one state (a row that moved meanwhile may be missing or
// come twice): the cursor says so (unsettled()) and stands on the first
// row once more, so that the reader shows them again from there, saying
// it.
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
    // Moves to the next row; false once past the last. When it has to read
    // a part and that part begins again from the first row (see
    // rereads()), it stands on the first row instead.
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
    // once without keepRows(). Throws as next(). With readOnInParts(), the
    // first call lets go of the statement before it reads (0 rows: only
    // that), and each call is a part of its own (every row left: one part
    // after another).
    bool drain(int rows = -1);
    // With the rows kept and read on in parts, while the statement is on
    // its rows: the rows it gives next, up to rows of them (the rows of a
    // part from then on), within a part's time counted from its first row,
    // into the file ahead of the cursor, and the statement let go of at
    // once, as after a part. The reader then works through those rows (a
    // preview's first page) holding nothing. Nothing otherwise.
    void readAhead(int rows);
    // The rows are read from the file now, not from the statement.
    bool drained() const { return m_drained; }
    // How many times a part began again from the first row: it found that
    // a table the query reads had changed since the rows were read, and
    // read them again (in parts), or found that they would not stand still
    // (see unsettled()); the cursor stood on the first row after each. A
    // reader that sees it go up begins again from there.
    int rereads() const { return m_rereads; }
    // True once the tables the query reads changed again while its rows
    // were read again, twice: the rows read on after that are each of the
    // state a part found, so that a row that moved meanwhile may be
    // missing or come twice, and the figures are those of the last rows
    // read again. Until close().
    bool unsettled() const { return m_unsettled; }
    // A figure that goes with the rows (how many rows a range leaves out,
    // say): a query of one value over the cursor's folder, with the
    // cursor's parameters, read in the same state as the rows. It is read
    // at once, inside the statement's read (call it on the first row,
    // before the first drain() or readAhead()), and again in each read of
    // every row again. It reads only tables the cursor's query reads.
    void addFigure(const QString &name, const QString &sql);
    // Its value as the rows' state gives it; null for a name not added.
    QVariant figure(const QString &name) const;
    // From the first drain() on, the rest of the rows are read in parts of
    // their own rather than from the statement, which is let go of there.
    // keyColumns: the result columns that hold the terms of the rows' order
    // (k1..kn), which together are unique over the rows (the driving
    // table's rowid last). after[i] is the query of the rows whose first i
    // terms are those of the last row read (k1 IS :last1 ... ki IS :lasti)
    // and whose term i+1 is greater (k(i+1) > :last(i+1)); afterNull[i]
    // the same for a last row whose term i+1 is null (k(i+1) IS NOT NULL).
    // Each is the cursor's query with that condition added, in the same
    // order, and at most :rows rows (LIMIT :rows); the other parameters are
    // the cursor's own. The last row's values are bound as it gave them. A
    // part reads after[n-1] down to after[0] until it has its rows, or
    // fewer once it has held the company for a few tens of milliseconds,
    // counted from its start (drain() then says rows are left). Called
    // before the first drain().
    void readOnInParts(const QList<int> &keyColumns, const QStringList &after, const QStringList &afterNull);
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
    // The connection the statement runs on.
    sqlite3 *connection() const;
    // The key of stmt's current row noted as the last one read.
    void noteKey(sqlite3_stmt *stmt);
    void forgetKey();
    // One part of the rows after the last key (see readOnInParts()): up to
    // rows of them (at least one) into the file; true while rows may be
    // left. The rows again from the first instead when a table has changed
    // (see readAgain()), or, once they would not stand still, the part and
    // the cursor on the first row kept.
    bool readPart(int rows);
    // The part itself, in its transaction; readPart() writes its rows out
    // after it.
    bool readPartHeld(int rows);
    // The encoded rows to the file once there is a chunk of them.
    void writeFull();
    // The change counters of the tables the statement reads, as the
    // connection sees them now, in m_tables' order (-1 for a table without
    // one); when a table has none, the folder's data version follows (it
    // moves with every other connection's write).
    std::vector<qint64> tableVersions() const;
    // Inside a part's read that found the counters at versions: the rows
    // again from the first into a new file, the cursor on the first, as a
    // part of up to rows rows (true while rows are left), with the figures.
    bool readAgain(int rows, std::vector<qint64> versions, std::chrono::steady_clock::time_point started);
    // A part begun at started that has got got of the rows asked for is
    // full: all of them, or its time is up.
    static bool partFull(int got, int rows, std::chrono::steady_clock::time_point started);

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
    // Reading on in parts: the key's columns, the queries of each term, the
    // parameters they share with the statement; whether the statement has
    // been let go of for them, and the key of the last row read (values as
    // SQLite gave them); the rows a part reads when the cursor catches up
    // with the parts read ahead of it.
    QList<int> m_keyColumns;
    QStringList m_after;
    QStringList m_afterNull;
    QVariantMap m_params;
    bool m_released = false;
    std::chrono::steady_clock::time_point m_readFrom;   // the statement's first row read
    std::vector<sqlite3_value *> m_lastKey;
    int m_partRows = 5000;
    // The tables the statement reads (lower case), their counters when the
    // statement was let go of (see tableVersions()), the times a part began
    // again from the first row, the reads of every row again since the
    // statement ran, and whether the tables would not stand still.
    QStringList m_tables;
    std::vector<qint64> m_versions;
    int m_rereads = 0;
    int m_readAgain = 0;
    bool m_unsettled = false;
    // The figures read with the rows (see addFigure()): names, queries and
    // their values as the last read of the rows gave them.
    QStringList m_figureNames;
    QStringList m_figureSql;
    QVariantList m_figures;
    QVariant readFigure(const QString &sql) const;
};

} // namespace engine
