// Reading the rows of a table whose file may be damaged, by the table's own
// order, by ranges of row ids past each unreadable page, and row by row.
#include "tablesalvage_p.h"

#include "storage_p.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstring>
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

// A value of a stored row as the file holds it.
struct StoredValue {
    enum Kind { Null, Integer, Real, Text, Blob } kind = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
};

struct StoredRow {
    qint64 rowId = 0;
    QList<StoredValue> values;
};

// The pages of one table's tree read straight from the file, for the rows of
// a page SQLite refuses as a whole when one cell of it is damaged. Only cells
// whose pointer, sizes and record header agree with each other are taken.
class PageReader {
public:
    explicit PageReader(QFile &file) : m_file(file)
    {
        const QByteArray header = read(0, 100);
        if (header.size() < 100 || !header.startsWith("SQLite format 3"))
            return;
        const auto *h = reinterpret_cast<const unsigned char *>(header.constData());
        const int size = (h[16] << 8) | h[17];
        m_pageSize = size == 1 ? 65536 : size;
        m_usable = m_pageSize - h[20];
        // Text other than UTF-8 is left to SQLite.
        const quint32 encoding = (quint32(h[56]) << 24) | (quint32(h[57]) << 16) | (quint32(h[58]) << 8) | h[59];
        m_ok = m_pageSize >= 512 && m_usable >= 480 && (encoding == 0 || encoding == 1);
    }

    // Every row a leaf of the tree under root gives.
    QList<StoredRow> rows(qint64 root)
    {
        QList<StoredRow> out;
        if (!m_ok)
            return out;
        QList<qint64> pending{root};
        QSet<qint64> visited;
        while (!pending.isEmpty()) {
            const qint64 number = pending.takeLast();
            if (number < 1 || visited.contains(number) || visited.size() > 10000000)
                continue;
            visited.insert(number);
            const QByteArray page = read((number - 1) * m_pageSize, m_pageSize);
            if (page.size() != m_pageSize)
                continue;
            const auto *d = reinterpret_cast<const unsigned char *>(page.constData());
            const int start = number == 1 ? 100 : 0;
            const int type = d[start];
            const int cells = (d[start + 3] << 8) | d[start + 4];
            const int pointers = start + (type == 0x05 ? 12 : 8);
            if ((type != 0x05 && type != 0x0d) || pointers + 2 * cells > m_usable)
                continue;
            for (int k = 0; k < cells; ++k) {
                const int at = (d[pointers + 2 * k] << 8) | d[pointers + 2 * k + 1];
                if (at < pointers + 2 * cells || at >= m_usable)
                    continue;
                if (type == 0x05) {
                    if (at + 4 <= m_usable)
                        pending << ((qint64(d[at]) << 24) | (d[at + 1] << 16) | (d[at + 2] << 8) | d[at + 3]);
                } else {
                    StoredRow row;
                    if (cell(d, at, row))
                        out << row;
                }
            }
            if (type == 0x05)
                pending << ((qint64(d[start + 8]) << 24) | (d[start + 9] << 16) | (d[start + 10] << 8) | d[start + 11]);
        }
        return out;
    }

private:
    QByteArray read(qint64 offset, int length)
    {
        if (!m_file.seek(offset))
            return {};
        return m_file.read(length);
    }

    // A varint at p, not past end; its length, or 0.
    static int varint(const unsigned char *p, const unsigned char *end, qint64 &value)
    {
        quint64 v = 0;
        for (int i = 0; i < 9; ++i) {
            if (p + i >= end)
                return 0;
            if (i == 8) {
                v = (v << 8) | p[i];
                value = qint64(v);
                return 9;
            }
            v = (v << 7) | (p[i] & 0x7f);
            if (!(p[i] & 0x80)) {
                value = qint64(v);
                return i + 1;
            }
        }
        return 0;
    }

    // The leaf cell at offset at: its row id and record, with its overflow
    // pages; false when any part of it does not hold together.
    bool cell(const unsigned char *d, int at, StoredRow &row)
    {
        const unsigned char *end = d + m_usable;
        qint64 payload = 0;
        int n = varint(d + at, end, payload);
        if (!n || payload < 1 || payload > 1000000000)
            return false;
        const unsigned char *p = d + at + n;
        n = varint(p, end, row.rowId);
        if (!n)
            return false;
        p += n;
        // What the page itself holds of the record, then the overflow chain.
        const qint64 most = m_usable - 35;
        qint64 local = payload;
        if (payload > most) {
            const qint64 least = (qint64(m_usable) - 12) * 32 / 255 - 23;
            const qint64 k = least + (payload - least) % (m_usable - 4);
            local = k <= most ? k : least;
        }
        if (p + local + (local < payload ? 4 : 0) > end)
            return false;
        QByteArray record(reinterpret_cast<const char *>(p), int(local));
        if (local < payload) {
            qint64 next = (qint64(p[local]) << 24) | (p[local + 1] << 16) | (p[local + 2] << 8) | p[local + 3];
            QSet<qint64> seen;
            while (record.size() < payload) {
                if (next < 1 || seen.contains(next))
                    return false;
                seen.insert(next);
                const QByteArray page = read((next - 1) * m_pageSize, m_pageSize);
                if (page.size() != m_pageSize)
                    return false;
                const auto *o = reinterpret_cast<const unsigned char *>(page.constData());
                next = (qint64(o[0]) << 24) | (o[1] << 16) | (o[2] << 8) | o[3];
                record.append(page.constData() + 4, int(qMin<qint64>(m_usable - 4, payload - record.size())));
            }
        }
        return decode(record, row.values);
    }

    // A record: its header of serial types, then the values, which must fill
    // it exactly.
    static bool decode(const QByteArray &record, QList<StoredValue> &values)
    {
        const auto *r = reinterpret_cast<const unsigned char *>(record.constData());
        const unsigned char *end = r + record.size();
        qint64 headerSize = 0;
        int n = varint(r, end, headerSize);
        if (!n || headerSize < n || headerSize > record.size())
            return false;
        const unsigned char *type = r + n;
        const unsigned char *body = r + headerSize;
        while (type < r + headerSize) {
            qint64 t = 0;
            n = varint(type, r + headerSize, t);
            if (!n || t == 10 || t == 11 || t < 0)
                return false;
            type += n;
            static const int intSize[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
            const qint64 size = t >= 12 ? (t - 12) / 2 : intSize[t];
            if (size > end - body)
                return false;
            StoredValue v;
            if (t == 0) {
                v.kind = StoredValue::Null;
            } else if (t <= 6 || t == 8 || t == 9) {
                v.kind = StoredValue::Integer;
                if (t >= 8) {
                    v.integer = t - 8;
                } else {
                    qint64 x = (body[0] & 0x80) ? -1 : 0;
                    for (qint64 i = 0; i < size; ++i)
                        x = qint64((quint64(x) << 8) | body[i]);
                    v.integer = x;
                }
            } else if (t == 7) {
                quint64 bits = 0;
                for (int i = 0; i < 8; ++i)
                    bits = (bits << 8) | body[i];
                v.kind = StoredValue::Real;
                std::memcpy(&v.real, &bits, sizeof bits);
            } else {
                v.kind = t % 2 ? StoredValue::Text : StoredValue::Blob;
                v.bytes = QByteArray(reinterpret_cast<const char *>(body), int(size));
            }
            body += size;
            values << v;
        }
        return body == end;
    }

    QFile &m_file;
    int m_pageSize = 0;
    int m_usable = 0;
    bool m_ok = false;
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

void TableSalvage::readPages(const Sink &sink)
{
    QStringList columns;
    int rowIdColumn = -1;
    qint64 root = 0;
    try {
        Prepared info(m_db, QStringLiteral("PRAGMA main.table_info(%1)").arg(m_table));
        int keys = 0;
        while (step(*info) == Step::Row) {
            if (sqlite3_column_int(*info, 5) > 0) {
                ++keys;
                const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*info, 2)));
                if (type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    rowIdColumn = int(columns.size());
            }
            columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*info, 1)));
        }
        // Only a single INTEGER PRIMARY KEY column is the row id itself.
        if (keys != 1)
            rowIdColumn = -1;
        Prepared where(m_db, QStringLiteral("SELECT rootpage FROM main.sqlite_master WHERE type = 'table' AND name = ?"));
        const QByteArray name = m_rawName.toUtf8();
        sqlite3_bind_text(*where, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (step(*where) == Step::Row)
            root = sqlite3_column_int64(*where, 0);
    } catch (const EngineError &e) {
        if (e.code() == DatabaseBusy)
            throw;
        return;
    }
    const char *fileName = sqlite3_db_filename(m_db, "main");
    if (columns.isEmpty() || root < 1 || !fileName || !*fileName)
        return;
    QFile file(QString::fromUtf8(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return;
    std::vector<qint64> known(m_found);
    std::sort(known.begin(), known.end());
    QList<StoredRow> rows;
    for (StoredRow &row : PageReader(file).rows(root))
        if (!std::binary_search(known.begin(), known.end(), row.rowId) && row.values.size() <= columns.size())
            rows << std::move(row);
    if (rows.isEmpty())
        return;

    // The rows go through a table of the connection's own, without types, so
    // that the select list reads them as it would read the table's.
    QStringList quoted;
    QStringList marks;
    for (const QString &c : std::as_const(columns)) {
        quoted << quoteId(c);
        marks << QStringLiteral("?");
    }
    const QString holder = QStringLiteral("temp.\"_nuvra_salvage\"");
    auto exec = [this](const QString &sql) {
        Prepared s(m_db, sql);
        if (step(*s) == Step::Damage)
            throwSqlite(m_db, SQLITE_ERROR, m_rawName);
    };
    exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(holder));
    exec(QStringLiteral("CREATE TABLE %1(%2)").arg(holder, quoted.join(QLatin1String(", "))));
    {
        Prepared insert(m_db, QStringLiteral("INSERT INTO %1(rowid, %2) VALUES(?, %3)")
                                  .arg(holder, quoted.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
        for (const StoredRow &row : std::as_const(rows)) {
            sqlite3_reset(*insert);
            sqlite3_clear_bindings(*insert);
            sqlite3_bind_int64(*insert, 1, row.rowId);
            for (int k = 0; k < row.values.size(); ++k) {
                const StoredValue &v = row.values.at(k);
                switch (v.kind) {
                case StoredValue::Null:
                    break;
                case StoredValue::Integer:
                    sqlite3_bind_int64(*insert, k + 2, v.integer);
                    break;
                case StoredValue::Real:
                    sqlite3_bind_double(*insert, k + 2, v.real);
                    break;
                case StoredValue::Text:
                    sqlite3_bind_text(*insert, k + 2, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
                    break;
                case StoredValue::Blob:
                    sqlite3_bind_blob(*insert, k + 2, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
                    break;
                }
            }
            // A column kept as the row id is stored empty in the record.
            if (rowIdColumn >= 0)
                sqlite3_bind_int64(*insert, rowIdColumn + 2, row.rowId);
            if (step(*insert) == Step::Damage)
                throwSqlite(m_db, SQLITE_ERROR, m_rawName);
        }
    }
    {
        Prepared all(m_db, QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid").arg(m_columns, holder));
        qint64 position = 0;
        scan(*all, sink, position);
    }
    exec(QStringLiteral("DROP TABLE %1").arg(holder));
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

    if (!gaps.isEmpty() || !m_failed.empty())
        readPages(sink);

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
        if (std::binary_search(read.begin(), read.end(), id))
            continue;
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
