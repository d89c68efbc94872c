// Reading the rows of a table whose file may be damaged: every route that
// still reads is tried, and what none can read is given back as stretches.
#pragma once

#include "tableutility.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// A value of a stored row as the file holds it.
struct StoredValue {
    enum Kind { Null, Integer, Real, Text, Blob } kind = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
};

// A row read straight from the file's pages: its row id and its values.
struct StoredRow {
    qint64 rowId = 0;
    QList<StoredValue> values;
};

// A text of a row whose stored bytes do not form characters: its column,
// the bytes as stored, and the index (as its fields, "Conta, Fecha") its
// value was taken from, or empty when it is handed over empty.
struct DamagedText {
    QString column;
    QByteArray bytes;
    QString index;
};

// Reads one table of a connection by every route that still works:
// 1. the table itself in row-id order, no index trusted;
// 2. when that meets a page it cannot read, ranges of row ids starting past
//    it (the first start that reads is searched for by doubling, then
//    halving, the step), again and again to the table's end;
// 3. one by one, the row ids inside each stretch the ranges jumped over, and
//    every row id an index of the table names that no route has read;
// 4. when any damage was met (an error, a row an index names that the
//    table does not give, rows out of order), the table's pages straight
//    from the file: the whole cells of a page SQLite refuses, and the table
//    leaves of the file that no tree owns any more whose records fit the
//    table; for a table without indexes, where nothing names a row SQLite
//    does not give, the pages of its own tree always (such tables are
//    small);
// 5. column by column, each row whose own read fails: what reads is handed
//    over, the rest left empty (lostColumns() names it).
// A text whose stored bytes do not form characters is not what the row held:
// it is handed over as an index of the table holds it, or empty (named in
// lostColumns()), never as the bytes read; damagedText() tells which.
// A row whose record goes on in overflow pages is never taken from SQLite
// when its chain of pages does not hold together (a page met twice, a page
// of the table's tree or of another row's chain, a page past the file's
// end): SQLite reads such a chain without an error and gives values made
// of other pages' bytes. A page is the tree's only when it is a page of a
// table's tree (a damaged pointer of the tree may lead to a page of a chain,
// which then is no less the chain's). The values whose bytes lie before the break are
// handed over, the rest left empty (lostColumns() names it); a row of
// which nothing reads whole is one nothing could read.
// Each row found is handed to the sink once, with column 0 the row id and the
// columns asked for after it (and perhaps more columns after those, which
// the sink leaves alone); a row id met twice is handed over twice (the sink
// decides). A row that cannot be one of the table (no values, a row id below
// 1, fewer values than its key needs) is handed over with rejection() saying
// why, once, and is not looked for again (a whole row the pages give with
// its row id is still handed over). Errors that are not damage (busy, out of
// memory) throw. The reading connection should check cell sizes
// (PRAGMA cell_size_check), so that a damaged cell pointer is an error; the
// reader lets go of the connection's cached pages when it starts and after
// every such error, since SQLite keeps a page that failed the check cached
// as checked.
class TableSalvage {
public:
    // columns: the select list after the row id ("a, b, NULL" or "*").
    TableSalvage(sqlite3 *db, const QString &table, const QString &columns);
    ~TableSalvage();
    TableSalvage(const TableSalvage &) = delete;
    TableSalvage &operator=(const TableSalvage &) = delete;

    using Sink = std::function<void(sqlite3_stmt *row)>;
    // Reads the table; returns the stretches of row ids nothing could read,
    // in row-id order. Among them are the row ids an index of the table
    // names that no read of the table gives back.
    QList<UnreadableStretch> read(const Sink &sink);
    // After read(): of each row id an index names that no read gave back,
    // what the indexes hold of it ("Clave=500 | Cliente=21"), by row id.
    const QMap<qint64, QString> &heldByIndexes() const { return m_held; }
    // The highest row id the table's right edge gives, or 0.
    qint64 highestRowId() const;

    // Of the row being handed to the sink: why it cannot go into the table,
    // or empty.
    const QString &rejection() const { return m_rejection; }
    // Of the row being handed to the sink: the stored columns that could not
    // be read and are handed over empty.
    const QStringList &lostColumns() const { return m_lost; }
    // Of the row being handed to the sink: its texts whose stored bytes do
    // not form characters, each handed over as an index holds it or empty
    // (and then among lostColumns()).
    const QList<DamagedText> &damagedText() const { return m_damagedText; }
    // Of the row being handed to the sink: the indexes of the table (as
    // their fields, "Serie, Factura") that do not hold the row with the
    // values it reads with. Damage to the row or to the index: either way
    // the row is in doubt.
    const QStringList &doubtingIndexes() const { return m_doubt; }
    // What each index of the table that holds column keeps of the row
    // rowId: the index (as its fields) and the value, read from the index
    // alone. Indexes that cannot be read say nothing.
    QList<std::pair<QString, StoredValue>> indexedValues(qint64 rowId, const QString &column) const;
    // Of the row being handed to the sink: only the file's pages read
    // straight gave it; SQLite does not reach it through the table's tree.
    bool fromPages() const { return m_fromPages; }

    // What a row handed over by the pages or column by column carries.
    struct Note {
        QString rejection;
        QStringList lost;
        bool fromPages = false;
        QList<DamagedText> damagedText;
    };

private:
    enum class Step { Row, End, Damage };
    Step step(sqlite3_stmt *stmt) const;
    // Runs a scan to its end or its first damage, handing rows over. first:
    // set to the row id of the first row the scan gave. notes: for rows of
    // the holder table, what each carries, by its place in the holder (the
    // last column).
    Step scan(sqlite3_stmt *stmt, const Sink &sink, qint64 &position, std::optional<qint64> *first = nullptr,
              const QList<Note> *notes = nullptr);
    // The smallest row id past after from which a range reads (a first row or
    // its end); 0 when none does.
    qint64 nextReadable(qint64 after);
    void readLayout();
    // The names of the table's indexes, as the file's schema lists them;
    // none when the schema cannot be read.
    QStringList indexNames() const;
    // The fields of an index in order; none when one of them is no column
    // (an expression) or the index cannot be read.
    QStringList indexFields(const QString &index) const;
    QList<qint64> indexedRowIds() const;
    // Prepares, for each index of the table whose fields are all selected,
    // the look-up of a row's entry by its values and row id.
    void prepareChecks();
    void finalizeChecks();
    // Fills m_doubt for the row stmt is on.
    void checkIndexes(sqlite3_stmt *stmt);
    // In a cut file: the row ids of the table's cells the file's end cut,
    // the row ids SQLite makes up for those it cut before their own, and
    // the runs of such cells between whole ones (as the row ids around
    // them, -1 where not known).
    void readCut();
    // The rows of the table's tree whose overflow chain does not hold
    // together: their row ids (m_broken) and what reads whole of each
    // (m_brokenRows, m_brokenNotes).
    void readChains();
    // Fills m_held for the row ids given.
    void readHeld(const std::vector<qint64> &ids);
    // Route 4: hands over the rows the pages give whose row ids no other
    // route read: those of the table's tree, and with orphans those of the
    // leaves no tree owns.
    void readPages(const Sink &sink, bool orphans);
    // Route 5: hands over what reads of each row id given, column by column.
    void readColumns(const Sink &sink, const std::vector<qint64> &ids);
    // Hands rows read outside SQLite over, each with its note, in row-id order.
    void handOver(QList<StoredRow> rows, QList<Note> notes, const Sink &sink);
    // Of a row stmt is on, whether a text of it does not form characters.
    bool hasDamagedText(sqlite3_stmt *stmt) const;
    // Reads the row rowId again in the table's stored order, to be handed
    // over with its texts mended; false when it no longer reads.
    bool keepForMending(qint64 rowId);
    // Each text of row whose bytes do not form characters: taken from an
    // index that holds it as characters, or emptied; note tells which.
    void mendText(StoredRow &row, Note &note) const;

    sqlite3 *m_db;
    QString m_table;                 // quoted SQL name
    QString m_rawName;               // SQL name as stored
    QString m_columns;               // select list after the row id
    int m_selected = 0;              // columns of the select list
    // The stored table's layout.
    QStringList m_names;             // columns in stored order
    QStringList m_types;             // their declared types
    int m_rowIdColumn = -1;          // the column that is the row id itself
    int m_keyValues = 0;             // values a record needs to hold its key
    qint64 m_root = 0;               // root page of the table's tree
    std::vector<qint64> m_found;     // row ids read, in the order found
    std::vector<qint64> m_failed;    // row ids whose own read met damage
    std::vector<qint64> m_rejected;  // row ids handed over as no row of the table
    std::vector<qint64> m_cut;       // row ids whose cells the file's end cut, sorted
    std::vector<qint64> m_madeUp;    // row ids SQLite makes up for cells cut before theirs, sorted
    std::vector<qint64> m_broken;    // row ids whose overflow chain does not hold together, sorted
    QList<StoredRow> m_brokenRows;   // what reads whole of each of them
    QList<Note> m_brokenNotes;       // and the columns lost of each
    QList<StoredRow> m_mendedRows;   // rows SQLite gave with texts that do not form characters
    QMap<qint64, QString> m_held;    // see heldByIndexes()
    bool m_disordered = false;       // a scan gave a row id not above the one before
    bool m_indexed = false;          // the table has an index
    // Of the walk of the table's tree page by page: every page of it read
    // whole, and the row ids its cells name (sorted).
    bool m_treeWhole = false;
    std::vector<qint64> m_named;
    bool m_fromPages = false;
    QList<std::pair<qint64, qint64>> m_cutRuns;
    QString m_rejection;
    QStringList m_lost;
    QList<DamagedText> m_damagedText;
    QStringList m_doubt;
    struct IndexCheck {
        QString fields;          // the index's fields, "Serie, Factura"
        QList<int> positions;    // their places in the select list
        sqlite3_stmt *lookUp = nullptr;
    };
    std::vector<IndexCheck> m_checks;
};

// Lets go of the pages a connection keeps cached and no statement holds:
// SQLite marks a page read from the file as checked before it checks it,
// so a page that failed the check would be taken as it stands by the next
// statement that reaches it. Called before each read that must see the
// file as it is.
void forgetCheckedPages(sqlite3 *db);

// The pages of the b-trees (tables and indexes) under roots of a
// connection's file, read straight from the file: interior pages and
// leaves, without overflow pages.
QSet<qint64> treePages(sqlite3 *db, const QList<qint64> &roots);

// A table a lost schema page can be given back: its SQL name, the statement
// that creates it, its columns' declared types, and what else its
// declaration tells of its rows.
struct DeclaredTable {
    QString name;
    QString sql;
    QStringList types;
    int rowIdColumn = -1;       // the column that is the row id itself (stored empty)
    QList<int> widths;          // the most characters of each column's text (0: any)
    QList<QList<int>> indexes;  // the columns of each of its indexes, by place
};

// A table tree of a file whose schema page is lost that no one table could
// be told for: where it starts, the tables it may be, and its rows (row id,
// then each value as text).
struct UnplacedTree {
    qint64 root = 0;
    QStringList tables;
    QList<std::pair<qint64, QStringList>> rows;
};

// What giving a file a new schema page did.
struct RestoredSchema {
    QStringList named;              // tables given their tree
    QList<UnplacedTree> unplaced;   // trees with rows given to no table
    int emptyTrees = 0;             // trees without rows given to no table
};

// Gives a copy of a database file whose schema page is lost a new one: each
// table tree of the file that no other page leads to and the free list does
// not hold is given to the one declared table all its records fit (as many
// values as its columns, of their types, no text longer than its column
// takes); where several fit, to the one whose indexes the file's index
// trees match (each index tree holding every row of the tree by the
// columns of one of the table's indexes), and a table told for one tree is
// no other's. A tree that fits none, or more than one, stays out, and so
// does a table more than one tree fits: their rows are given back apart.
RestoredSchema restoreSchema(const QString &copy, const QList<DeclaredTable> &tables);

} // namespace engine
