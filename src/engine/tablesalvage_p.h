// Reading the rows of a table whose file may be damaged: every route that
// still reads is tried, and what none can read is given back as stretches.
#pragma once

#include "tableutility.h"

#include <QList>
#include <QString>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// Reads one table of a connection by every route that still works:
// 1. the table itself in row-id order, no index trusted;
// 2. when that meets a page it cannot read, ranges of row ids starting past
//    it (the first start that reads is searched for by doubling, then
//    halving, the step), again and again to the table's end;
// 3. one by one, the row ids inside each stretch the ranges jumped over, and
//    every row id an index of the table still names that no route has read;
// 4. when any damage was met, the table's pages straight from the file: the
//    whole cells of a page SQLite refuses for one bad cell (its pointer to a
//    row, the row's sizes) still give their rows.
// Each row found is handed to the sink once, with column 0 the row id and the
// columns asked for after it; a row id met twice is handed over twice (the
// sink decides). Errors that are not damage (busy, out of memory) throw.
class TableSalvage {
public:
    // columns: the select list after the row id ("a, b, NULL" or "*").
    TableSalvage(sqlite3 *db, const QString &table, const QString &columns);

    using Sink = std::function<void(sqlite3_stmt *row)>;
    // Reads the table; returns the stretches of row ids nothing could read,
    // in row-id order. viaIndexes adds the row ids the indexes name (step 3)
    // even when the table read to its end without damage.
    QList<UnreadableStretch> read(const Sink &sink, bool viaIndexes);
    // The highest row id the table's right edge gives, or 0.
    qint64 highestRowId() const;

private:
    enum class Step { Row, End, Damage };
    Step step(sqlite3_stmt *stmt) const;
    // Runs a scan to its end or its first damage, handing rows over.
    Step scan(sqlite3_stmt *stmt, const Sink &sink, qint64 &position);
    // The smallest row id past after from which a range reads its first row
    // (or its end); 0 when none does.
    qint64 nextReadable(qint64 after);
    QList<qint64> indexedRowIds() const;
    // Route 4: hands over the rows the pages give whose row ids no other
    // route read.
    void readPages(const Sink &sink);

    sqlite3 *m_db;
    QString m_table;                 // quoted SQL name
    QString m_rawName;               // SQL name as stored
    QString m_columns;               // select list after the row id
    std::vector<qint64> m_found;     // row ids read, in the order found
    std::vector<qint64> m_failed;    // row ids whose own read met damage
};

} // namespace engine
