// Reading the rows of a table whose file may be damaged, by the table's own
// order, by ranges of row ids past each unreadable page, and row by row.
#include "tablesalvage_p.h"

#include "storage_p.h"

#include <algorithm>
#include <limits>

namespace engine {

namespace {

constexpr qint64 noEnd = std::numeric_limits<qint64>::max();
// Row ids read one by one at each side of a stretch the ranges jumped over,
// and past the last row a range could read (the rest of a cut file).
constexpr qint64 probeSpan = 100000;
constexpr qint64 probeSpanToEnd = 5000;

// A statement of the reader, finalised at scope end.
class Prepared {
public:
    Prepared(sqlite3 *db, const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throwSqlite(db, rc);
        }
    }
    ~Prepared() { sqlite3_finalize(m_stmt); }
    Prepared(const Prepared &) = delete;
    Prepared &operator=(const Prepared &) = delete;
    sqlite3_stmt *operator*() const { return m_stmt; }
    void restart(qint64 rowId)
    {
        sqlite3_reset(m_stmt);
        sqlite3_bind_int64(m_stmt, 1, rowId);
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

TableSalvage::TableSalvage(sqlite3 *db, const QString &table, const QString &columns)
    : m_db(db), m_table(quoteId(table)), m_rawName(table), m_columns(columns)
{
}

TableSalvage::Step TableSalvage::step(sqlite3_stmt *stmt) const
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::End;
    switch (rc & 0xff) {
    case SQLITE_BUSY: case SQLITE_LOCKED: case SQLITE_NOMEM: case SQLITE_INTERRUPT:
        sqlite3_reset(stmt);
        throwSqlite(m_db, rc, m_rawName);
    }
    sqlite3_reset(stmt);
    return Step::Damage;
}

TableSalvage::Step TableSalvage::scan(sqlite3_stmt *stmt, const Sink &sink, qint64 &position)
{
    Step s;
    while ((s = step(stmt)) == Step::Row) {
        const qint64 id = sqlite3_column_int64(stmt, 0);
        position = qMax(position, id);
        m_found.push_back(id);
        sink(stmt);
    }
    sqlite3_reset(stmt);
    return s;
}

qint64 TableSalvage::nextReadable(qint64 after)
{
    // The same columns as the range that follows: a start only counts when
    // its first row reads whole.
    Prepared first(m_db, QStringLiteral("SELECT rowid, %1 FROM %2 NOT INDEXED WHERE rowid >= ? ORDER BY rowid")
                             .arg(m_columns, m_table));
    auto reads = [&](qint64 from) {
        first.restart(from);
        const bool ok = step(*first) != Step::Damage;
        sqlite3_reset(*first);
        return ok;
    };
    qint64 bad = after;
    qint64 good = 0;
    for (qint64 stride = 1;; stride = stride > noEnd / 2 ? noEnd : stride * 2) {
        const qint64 from = stride >= noEnd - after ? noEnd : after + stride;
        if (reads(from)) {
            good = from;
            break;
        }
        bad = from;
        if (from == noEnd)
            return 0;
    }
    while (good - bad > 1) {
        const qint64 mid = bad + (good - bad) / 2;
        (reads(mid) ? good : bad) = mid;
    }
    return good;
}

QList<qint64> TableSalvage::indexedRowIds() const
{
    QStringList indexes;
    {
        Prepared s(m_db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?"));
        const QByteArray name = m_rawName.toUtf8();
        sqlite3_bind_text(*s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (step(*s) == Step::Row)
            indexes << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*s, 0)));
    }
    QList<qint64> out;
    for (const QString &index : std::as_const(indexes)) {
        try {
            // An index the planner cannot scan on its own (a partial one) is passed over.
            Prepared s(m_db, QStringLiteral("SELECT rowid FROM %1 INDEXED BY %2").arg(m_table, quoteId(index)));
            while (step(*s) == Step::Row)
                out << sqlite3_column_int64(*s, 0);
        } catch (const EngineError &e) {
            if (e.code() == DatabaseBusy)
                throw;
        }
    }
    return out;
}

qint64 TableSalvage::highestRowId() const
{
    try {
        Prepared s(m_db, QStringLiteral("SELECT max(rowid) FROM %1 NOT INDEXED").arg(m_table));
        return step(*s) == Step::Row ? sqlite3_column_int64(*s, 0) : 0;
    } catch (const EngineError &e) {
        if (e.code() == DatabaseBusy)
            throw;
        return 0;
    }
}

QList<UnreadableStretch> TableSalvage::read(const Sink &sink, bool viaIndexes)
{
    m_found.clear();
    m_failed.clear();
    // Routes 1 and 2: the table's own order, then ranges past each damage.
    // Each gap is (after, before): the row ids strictly between them were
    // jumped over; before is noEnd when nothing past after could be read.
    QList<std::pair<qint64, qint64>> gaps;
    {
        Prepared all(m_db, QStringLiteral("SELECT rowid, %1 FROM %2 NOT INDEXED").arg(m_columns, m_table));
        Prepared range(m_db, QStringLiteral("SELECT rowid, %1 FROM %2 NOT INDEXED WHERE rowid >= ? ORDER BY rowid")
                                 .arg(m_columns, m_table));
        qint64 position = 0;
        Step s = scan(*all, sink, position);
        while (s == Step::Damage) {
            const qint64 after = position;
            const qint64 next = nextReadable(after);
            gaps.append({after, next ? next : noEnd});
            if (!next)
                break;
            range.restart(next);
            // The range starts at next at the least: whatever it meets, the
            // next gap begins past it.
            position = qMax(position, next);
            s = scan(*range, sink, position);
        }
    }

    // Route 3: row by row.
    std::vector<qint64> candidates;
    for (const auto &[after, before] : std::as_const(gaps)) {
        const qint64 last = before == noEnd ? noEnd - 1 : before - 1;
        const qint64 span = before == noEnd ? probeSpanToEnd : probeSpan;
        for (qint64 id = after + 1; id <= last && id - after <= span; ++id)
            candidates.push_back(id);
        if (before != noEnd)
            for (qint64 id = qMax(after + probeSpan + 1, before - probeSpan); id <= last; ++id)
                candidates.push_back(id);
    }
    std::vector<qint64> known(m_found);
    std::sort(known.begin(), known.end());
    if (viaIndexes || !gaps.isEmpty())
        for (qint64 id : indexedRowIds())
            if (!std::binary_search(known.begin(), known.end(), id))
                candidates.push_back(id);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    {
        Prepared one(m_db, QStringLiteral("SELECT rowid, %1 FROM %2 NOT INDEXED WHERE rowid = ?").arg(m_columns, m_table));
        qint64 position = 0;
        for (qint64 id : candidates) {
            if (std::binary_search(known.begin(), known.end(), id))
                continue;
            one.restart(id);
            if (scan(*one, sink, position) == Step::Damage)
                m_failed.push_back(id);
        }
    }

    // What nothing read: inside each gap, the row ids between the rows read
    // there; outside the gaps, the row ids an index names whose read failed.
    std::vector<qint64> read(m_found);
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    QList<UnreadableStretch> out;
    for (const auto &[after, before] : std::as_const(gaps)) {
        qint64 from = after;
        for (auto it = std::upper_bound(read.begin(), read.end(), after); it != read.end() && *it < before; ++it) {
            if (*it - from > 1)
                out << UnreadableStretch{from + 1, *it - 1};
            from = *it;
        }
        if (before == noEnd)
            out << UnreadableStretch{from + 1, 0};
        else if (before - from > 1)
            out << UnreadableStretch{from + 1, before - 1};
    }
    for (qint64 id : m_failed) {
        const bool inGap = std::any_of(gaps.cbegin(), gaps.cend(),
                                       [id](const auto &g) { return id > g.first && id < g.second; });
        if (!inGap)
            out << UnreadableStretch{id, id};
    }
    std::sort(out.begin(), out.end(), [](const UnreadableStretch &a, const UnreadableStretch &b) { return a.first < b.first; });
    // Row ids side by side make one stretch.
    QList<UnreadableStretch> merged;
    for (const UnreadableStretch &s : std::as_const(out)) {
        if (!merged.isEmpty() && merged.last().last != 0 && merged.last().last + 1 == s.first)
            merged.last().last = s.last;
        else
            merged << s;
    }
    return merged;
}

} // namespace engine
