// Reading the rows of a table whose file may be damaged, by the table's own
// order, by ranges of row ids past each unreadable page, and row by row.
#include "tablesalvage_p.h"

#include "storage_p.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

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

quint32 bigEndian32(const unsigned char *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

int bigEndian16(const unsigned char *p)
{
    return (p[0] << 8) | p[1];
}

// The pages of a database file read straight from the file, for the rows of
// a page SQLite refuses as a whole and for the leaves no tree reaches any
// more. Only cells whose pointer, sizes and record header agree with each
// other, and that overlap no other cell of their page, are taken. In a cut
// file a page may be there in part: its cells that end before the cut are
// taken, and the row ids of those the cut reaches (in their page or their
// overflow pages) are kept apart, since SQLite reads the missing bytes as
// zeros and would give those rows with made-up values.
class PageReader {
public:
    explicit PageReader(QFile &file) : m_file(file)
    {
        const QByteArray header = read(0, 100);
        if (header.size() < 100 || !header.startsWith("SQLite format 3"))
            return;
        const auto *h = reinterpret_cast<const unsigned char *>(header.constData());
        const int size = bigEndian16(h + 16);
        m_pageSize = size == 1 ? 65536 : size;
        m_usable = m_pageSize - h[20];
        // Text other than UTF-8 is left to SQLite.
        const quint32 encoding = bigEndian32(h + 56);
        m_ok = m_pageSize >= 512 && (m_pageSize & (m_pageSize - 1)) == 0 && m_usable >= 480
               && (encoding == 0 || encoding == 1);
        m_freeTrunk = bigEndian32(h + 32);
        m_headerPages = bigEndian32(h + 28);
    }
    bool ok() const { return m_ok; }
    // Whether the file is shorter than the pages its header counts: SQLite
    // then reads the missing bytes as zeros, which look like values.
    bool cut() const { return m_ok && (m_file.size() % m_pageSize != 0 || pageCount() < m_headerPages); }
    qint64 pageCount() const { return m_ok ? m_file.size() / m_pageSize : 0; }
    // The row ids of the cells read so far that the file's end cut.
    const QSet<qint64> &cutRows() const { return m_cutRows; }
    // The row ids SQLite reads for the cells read so far that the file's end
    // cut before their own row id: it reads the missing bytes as zeros, so
    // such a cell gives a row of nothing under a row id made up of them (0
    // for a cell wholly past the end), never the row that was there.
    const QSet<qint64> &madeUpRows() const { return m_madeUpRows; }
    // Runs of cells of a leaf the file's end cut, between the row ids of the
    // whole cells around them (-1 where no whole cell of the page is there).
    struct CutRun {
        qint64 after = -1;
        qint64 before = -1;
    };
    const QList<CutRun> &cutRuns() const { return m_cutRuns; }

    // Every row a leaf of the tree under root gives; the pages of the tree
    // go to visited. Afterwards whole() and named() tell what the walk met.
    QList<StoredRow> rows(qint64 root, QSet<qint64> &visited)
    {
        QList<StoredRow> out;
        m_whole = m_ok;
        m_named.clear();
        if (!m_ok)
            return out;
        QList<qint64> pending{root};
        while (!pending.isEmpty()) {
            const qint64 number = pending.takeLast();
            if (number < 1 || number > pagesThere() || visited.contains(number)) {
                m_whole = false;
                continue;
            }
            visited.insert(number);
            int present = 0;
            const QByteArray page = readPage(number, present);
            const auto *d = reinterpret_cast<const unsigned char *>(page.constData());
            const int start = number == 1 ? 100 : 0;
            if (present < m_pageSize)
                m_whole = false;
            if (present < start + 12) {
                m_whole = false;
                continue;
            }
            if (d[start] == 0x05) {
                bool exact = false;
                pending << children(d, start, present, &exact);
                m_whole = m_whole && exact;
            } else if (d[start] == 0x0d) {
                out << leafRows(d, start, present);
            } else {
                m_whole = false;
            }
        }
        return out;
    }
    // Whether the last walk met every page of the tree whole, each holding
    // just the cells its header counts, each naming its row.
    bool whole() const { return m_whole; }
    // The row ids the cells of the last walk name, their records read or not.
    const QSet<qint64> &named() const { return m_named; }

    // The pages of the trees (tables and indexes) under roots, and the pages
    // of the free list unless told otherwise.
    QSet<qint64> owned(const QList<qint64> &roots, bool withFreeList = true)
    {
        QSet<qint64> out;
        if (!m_ok)
            return out;
        QList<qint64> pending = roots;
        while (!pending.isEmpty()) {
            const qint64 number = pending.takeLast();
            if (number < 1 || number > pageCount() || out.contains(number))
                continue;
            out.insert(number);
            const QByteArray page = read((number - 1) * m_pageSize, m_pageSize);
            if (page.size() != m_pageSize)
                continue;
            const auto *d = reinterpret_cast<const unsigned char *>(page.constData());
            const int start = number == 1 ? 100 : 0;
            if (d[start] == 0x05 || d[start] == 0x02)
                pending << children(d, start, m_pageSize);
        }
        if (!withFreeList)
            return out;
        // Free pages keep what was deleted from them: that is not to come back.
        QSet<qint64> trunks;
        for (qint64 trunk = m_freeTrunk; trunk >= 1 && trunk <= pageCount() && !trunks.contains(trunk);) {
            trunks.insert(trunk);
            out.insert(trunk);
            const QByteArray page = read((trunk - 1) * m_pageSize, m_pageSize);
            if (page.size() != m_pageSize)
                break;
            const auto *d = reinterpret_cast<const unsigned char *>(page.constData());
            const qint64 leaves = qMin<qint64>(bigEndian32(d + 4), (m_usable - 8) / 4);
            for (qint64 k = 0; k < leaves; ++k)
                out.insert(bigEndian32(d + 8 + 4 * k));
            trunk = bigEndian32(d);
        }
        return out;
    }

    // The roots of the file's table trees (or index trees): the pages of
    // that kind no interior page leads to, outside the free list and the
    // schema page.
    QList<qint64> roots(bool indexes = false)
    {
        const QSet<qint64> free = owned({});   // the free list
        QSet<qint64> childPages;
        QList<qint64> kind;
        for (qint64 number = 2; number <= pageCount(); ++number) {
            const QByteArray page = read((number - 1) * m_pageSize, m_pageSize);
            if (page.size() != m_pageSize)
                continue;
            const auto *d = reinterpret_cast<const unsigned char *>(page.constData());
            if (d[0] == 0x05 || d[0] == 0x02)
                for (qint64 child : children(d, 0, m_pageSize))
                    childPages.insert(child);
            if (indexes ? d[0] == 0x02 || d[0] == 0x0a : d[0] == 0x05 || d[0] == 0x0d)
                kind << number;
        }
        QList<qint64> out;
        for (qint64 number : std::as_const(kind))
            if (!childPages.contains(number) && !free.contains(number))
                out << number;
        return out;
    }

    // The entries of the index tree under root, each its key values and the
    // row id last; entries that go on in overflow pages are left out, and
    // whole() says whether any was.
    QList<QList<StoredValue>> indexEntries(qint64 root)
    {
        QList<QList<StoredValue>> out;
        m_whole = m_ok;
        QSet<qint64> visited;
        QList<qint64> pending{root};
        // The most an index cell holds in its page.
        const int most = (m_usable - 12) * 64 / 255 - 23;
        while (m_ok && !pending.isEmpty()) {
            const qint64 number = pending.takeLast();
            if (number < 2 || number > pageCount() || visited.contains(number)) {
                m_whole = false;
                continue;
            }
            visited.insert(number);
            const QByteArray page = read((number - 1) * m_pageSize, m_pageSize);
            const auto *d = reinterpret_cast<const unsigned char *>(page.constData());
            if (page.size() != m_pageSize || (d[0] != 0x02 && d[0] != 0x0a)) {
                m_whole = false;
                continue;
            }
            const bool interior = d[0] == 0x02;
            const Pointers pointers = cellOffsets(d, 0, m_pageSize);
            if (!pointers.exact)
                m_whole = false;
            for (int at : pointers.counted) {
                if (interior) {
                    if (at + 4 > m_usable)
                        continue;
                    pending << bigEndian32(d + at);
                    at += 4;
                }
                qint64 payload = 0;
                const int n = varint(d + at, d + m_usable, payload);
                QList<StoredValue> values;
                if (!n || payload < 1 || payload > most || at + n + payload > m_usable
                    || !decode(QByteArray(reinterpret_cast<const char *>(d + at + n), int(payload)), values)
                    || values.isEmpty() || values.last().kind != StoredValue::Integer) {
                    m_whole = false;
                    continue;
                }
                out << values;
            }
            if (interior)
                pending << bigEndian32(d + 8);
        }
        return out;
    }

    // The rows of every table leaf of the file outside owned, leaf by leaf.
    QList<QList<StoredRow>> orphanLeaves(const QSet<qint64> &owned)
    {
        QList<QList<StoredRow>> out;
        for (qint64 number = 2; number <= pagesThere(); ++number) {
            if (owned.contains(number))
                continue;
            int present = 0;
            const QByteArray page = readPage(number, present);
            const auto *d = reinterpret_cast<const unsigned char *>(page.constData());
            if (present < 8 || d[0] != 0x0d)
                continue;
            QList<StoredRow> rows = leafRows(d, 0, present);
            if (!rows.isEmpty())
                out << rows;
        }
        return out;
    }

    // A cell whose record goes on in overflow pages along a chain that does
    // not hold together, with what reads whole of its record.
    struct BrokenChain {
        qint64 rowId = 0;
        QList<StoredValue> values;   // the values whose bytes lie before the break
        int declared = -1;           // values the record's header counts; -1: the header itself is lost
    };
    // The cells of the table tree under root whose overflow chain, before
    // the record is whole, meets a page twice, a page of the tree, a page
    // another cell's chain meets too, or no page at all (a number past the
    // file's end or below 1). SQLite reads such a chain without an error
    // and makes the rest of the record up of those pages' bytes. A page the
    // tree leads to is the tree's only when it is a page of a table's tree:
    // a damaged pointer of the tree that leads into a chain takes nothing
    // from the chain.
    QList<BrokenChain> brokenChains(qint64 root)
    {
        QList<BrokenChain> out;
        if (!m_ok)
            return out;
        struct Chain {
            qint64 rowId = 0;
            QByteArray local;        // the record's bytes in its own page
            qint64 payload = 0;
            QList<qint64> pages;     // the chain as far as it goes
            bool broken = false;     // it went nowhere or came back on itself
        };
        QList<Chain> chains;
        QSet<qint64> visited;
        QSet<qint64> tree;           // the pages of the tree that are table pages
        QHash<qint64, int> uses;     // overflow page -> chains that meet it
        QList<qint64> pending{root};
        while (!pending.isEmpty()) {
            const qint64 number = pending.takeLast();
            if (number < 1 || number > pagesThere() || visited.contains(number))
                continue;
            visited.insert(number);
            int present = 0;
            const QByteArray page = readPage(number, present);
            const auto *d = reinterpret_cast<const unsigned char *>(page.constData());
            const int start = number == 1 ? 100 : 0;
            if (present < start + 8 || !tablePage(d, start))
                continue;
            tree.insert(number);
            if (d[start] == 0x05) {
                pending << children(d, start, present);
                continue;
            }
            const unsigned char *end = d + qMin(m_usable, present);
            for (int at : cellOffsets(d, start, present).counted) {
                qint64 payload = 0;
                qint64 rowId = 0;
                int n = varint(d + at, end, payload);
                if (!n || payload < 1 || payload > 1000000000)
                    continue;
                const unsigned char *p = d + at + n;
                n = varint(p, end, rowId);
                if (!n)
                    continue;
                p += n;
                const qint64 local = localSize(payload);
                if (local >= payload || p + local + 4 > end)
                    continue;
                Chain chain;
                chain.rowId = rowId;
                chain.local = QByteArray(reinterpret_cast<const char *>(p), int(local));
                chain.payload = payload;
                qint64 next = bigEndian32(p + local);
                QSet<qint64> seen;
                for (qint64 have = local; have < payload; have += m_usable - 4) {
                    if (next < 1 || next > pagesThere() || seen.contains(next)) {
                        chain.broken = true;
                        break;
                    }
                    seen.insert(next);
                    chain.pages << next;
                    ++uses[next];
                    const QByteArray link = read((next - 1) * m_pageSize, 4);
                    if (link.size() < 4) {
                        chain.broken = true;
                        break;
                    }
                    next = bigEndian32(reinterpret_cast<const unsigned char *>(link.constData()));
                }
                chains << chain;
            }
        }
        for (const Chain &chain : std::as_const(chains)) {
            // The chain holds up to its first page that is also another's.
            int whole = 0;
            while (whole < chain.pages.size() && !tree.contains(chain.pages.at(whole))
                   && uses.value(chain.pages.at(whole)) == 1)
                ++whole;
            if (whole == chain.pages.size() && !chain.broken)
                continue;
            QByteArray record = chain.local;
            for (int k = 0; k < whole; ++k) {
                const int wanted = int(qMin<qint64>(m_usable - 4, chain.payload - record.size()));
                const QByteArray bytes = read((chain.pages.at(k) - 1) * m_pageSize + 4, wanted);
                record.append(bytes);
                if (bytes.size() < wanted)
                    break;
            }
            BrokenChain broken;
            broken.rowId = chain.rowId;
            broken.declared = decodeFront(record, broken.values);
            out << broken;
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
    // Whether a page is one of a table's tree by its kind: an interior page
    // or a leaf. An overflow page starts with the number of the next one,
    // whose first byte is 0 in any file of fewer than 2^24 pages.
    static bool tablePage(const unsigned char *d, int start) { return d[start] == 0x05 || d[start] == 0x0d; }
    // The pages the file holds, the last perhaps in part.
    qint64 pagesThere() const { return m_ok ? (m_file.size() + m_pageSize - 1) / m_pageSize : 0; }
    // A page, padded with zeros to its size; present: the bytes the file holds.
    QByteArray readPage(qint64 number, int &present)
    {
        QByteArray page = number >= 1 ? read((number - 1) * m_pageSize, m_pageSize) : QByteArray();
        present = int(page.size());
        page.append(QByteArray(m_pageSize - present, '\0'));
        return page;
    }

    // The cells of a page as its pointers give them. counted: those of the
    // cell count of the header, as far as the pointer area can hold them:
    // up to the start of the cell content area (header bytes 5-6) and to the
    // most cells a page of this size holds. beyond: the rest of the pointer
    // area up to the content area, where a count damaged downwards leaves
    // whole cells unnamed (and where pointers of cells since deleted stay).
    // A pointer is taken when it points into the content area. When the
    // header's start of the content area cannot be right, a count the
    // pointer area cannot hold is not believed: the pointers are then read
    // up to the first cell.
    struct Pointers {
        QList<int> counted;
        QList<int> beyond;
        int content = 0;     // start of the cell content area believed
        bool exact = false;  // every cell the header counts has a pointer into the content area
    };
    Pointers cellOffsets(const unsigned char *d, int start, int present, bool *pointersCut = nullptr) const
    {
        Pointers out;
        const int type = d[start];
        const int pointers = start + (type == 0x05 || type == 0x02 ? 12 : 8);
        const int cells = bigEndian16(d + start + 3);
        const int declared = bigEndian16(d + start + 5) == 0 ? 65536 : bigEndian16(d + start + 5);
        // The smallest cell is 4 bytes, and its pointer 2 more.
        const int most = qMax(0, (m_usable - pointers) / 6);
        if (declared >= pointers && declared <= m_usable) {
            out.content = declared;
            const int room = (declared - pointers) / 2;
            const int counted = std::min({cells, most, room});
            const int all = qMin(most, room);
            for (int k = 0; k < all; ++k) {
                const int p = pointers + 2 * k;
                if (p + 2 > present) {
                    if (pointersCut && k < counted)
                        *pointersCut = true;
                    break;
                }
                const int at = bigEndian16(d + p);
                if (at < declared || at >= m_usable)
                    continue;
                (k < counted ? out.counted : out.beyond) << at;
            }
            out.exact = out.counted.size() == cells;
            return out;
        }
        const bool plausible = pointers + 2 * cells <= m_usable && cells <= most;
        const int limit = plausible ? cells : (m_usable - pointers) / 2;
        out.content = pointers + 2 * (plausible ? cells : 0);
        int lowest = m_usable;
        for (int k = 0; k < limit; ++k) {
            const int p = pointers + 2 * k;
            if (!plausible && p + 2 > lowest)
                break;
            if (p + 2 > present) {
                if (pointersCut)
                    *pointersCut = true;
                break;
            }
            const int at = bigEndian16(d + p);
            if (at < p + 2 || at < out.content || at >= m_usable)
                continue;
            out.counted << at;
            lowest = qMin(lowest, at);
        }
        return out;
    }

    // The free blocks of a page's content area, as [start, end) each, as far
    // as their chain holds together.
    QList<std::pair<int, int>> freeBlocks(const unsigned char *d, int start, int content, int present) const
    {
        QList<std::pair<int, int>> out;
        int at = bigEndian16(d + start + 1);
        while (at != 0 && out.size() < m_usable / 4) {
            if (at < content || at + 4 > qMin(m_usable, present))
                break;
            const int size = bigEndian16(d + at + 2);
            if (size < 4 || at + size > m_usable)
                break;
            out.append({at, at + size});
            const int next = bigEndian16(d + at);
            if (next != 0 && next < at + size)
                break;
            at = next;
        }
        return out;
    }

    // The child pages of an interior page, its right-most one last.
    QList<qint64> children(const unsigned char *d, int start, int present, bool *exact = nullptr) const
    {
        QList<qint64> out;
        const Pointers pointers = cellOffsets(d, start, present);
        if (exact)
            *exact = pointers.exact;
        for (int at : pointers.counted)
            if (at + 4 <= qMin(m_usable, present))
                out << bigEndian32(d + at);
            else if (exact)
                *exact = false;
        out << bigEndian32(d + start + 8);
        return out;
    }

    // The rows of a table leaf's cells that hold together and overlap no
    // other cell taken: first the cells the header counts, then those of the
    // rest of the pointer area that lie where no counted cell nor free block
    // is (a pointer left behind by a deleted cell points into a free block,
    // below the content area or into a cell taken already).
    QList<StoredRow> leafRows(const unsigned char *d, int start, int present)
    {
        QList<StoredRow> out;
        QList<std::pair<int, int>> taken;
        bool pointersCut = false;
        // The row id of the last whole cell, and whether cells the cut
        // reached came after it.
        qint64 last = -1;
        bool cutSince = false;
        auto overlaps = [&](int from, int to) {
            return std::any_of(taken.cbegin(), taken.cend(), [&](const std::pair<int, int> &t) {
                return from < t.second && t.first < to;
            });
        };
        const Pointers pointers = cellOffsets(d, start, present, &pointersCut);
        if (!pointers.exact)
            m_whole = false;
        for (int at : pointers.counted) {
            StoredRow row;
            int end = 0;
            bool framed = false;
            m_wasCut = at >= present;
            if (!cell(d, at, present, row, end, &framed)) {
                cutSince = cutSince || m_wasCut;
                // A cell whose record does not read still names its row.
                if (framed && !overlaps(at, end)) {
                    taken.append({at, end});
                    m_named.insert(row.rowId);
                } else {
                    m_whole = false;
                }
                continue;
            }
            if (overlaps(at, end)) {
                m_whole = false;
                continue;
            }
            m_named.insert(row.rowId);
            taken.append({at, end});
            if (cutSince)
                m_cutRuns.append({last, row.rowId});
            cutSince = false;
            last = row.rowId;
            out << row;
        }
        if (cutSince || pointersCut)
            m_cutRuns.append({last, -1});
        if (pointers.beyond.isEmpty())
            return out;
        for (const auto &[from, to] : freeBlocks(d, start, pointers.content, present))
            if (!overlaps(from, to))
                taken.append({from, to});
        // What these pointers meet cut off names no row: they may be stale.
        m_noteCuts = false;
        for (int at : pointers.beyond) {
            StoredRow row;
            int end = 0;
            m_wasCut = false;
            if (at >= present || !cell(d, at, present, row, end) || m_wasCut || overlaps(at, end))
                continue;
            taken.append({at, end});
            // The count was damaged: what else it hides is not known.
            m_whole = false;
            m_named.insert(row.rowId);
            out << row;
        }
        m_noteCuts = true;
        return out;
    }

    // Of a table leaf cell's record of payload bytes, the bytes its own page
    // holds; the rest goes on in overflow pages.
    qint64 localSize(qint64 payload) const
    {
        const qint64 most = m_usable - 35;
        if (payload <= most)
            return payload;
        const qint64 least = (qint64(m_usable) - 12) * 32 / 255 - 23;
        const qint64 k = least + (payload - least) % (m_usable - 4);
        return k <= most ? k : least;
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

    // Of a cell the file's end cuts before its row id ends: the row id SQLite
    // reads for it from the page as it fills it out, with zeros.
    void noteMadeUp(const unsigned char *d, int at)
    {
        if (!m_noteCuts)
            return;
        const unsigned char *end = d + m_usable;
        qint64 payload = 0;
        qint64 rowId = 0;
        const int n = varint(d + at, end, payload);
        if (n && varint(d + at + n, end, rowId))
            m_madeUpRows.insert(rowId);
    }

    // The leaf cell at offset at: its row id and record, with its overflow
    // pages, and where the cell ends in its page; false when any part of it
    // does not hold together. framed: its row id and its extent in the page
    // hold together (its record may still not).
    bool cell(const unsigned char *d, int at, int present, StoredRow &row, int &cellEnd, bool *framed = nullptr)
    {
        const unsigned char *end = d + m_usable;
        qint64 payload = 0;
        int n = varint(d + at, end, payload);
        if (at + qMax(n, 1) > present) {
            m_wasCut = true;
            noteMadeUp(d, at);
            return false;
        }
        if (!n || payload < 1 || payload > 1000000000)
            return false;
        const unsigned char *p = d + at + n;
        n = varint(p, end, row.rowId);
        if (p + qMax(n, 1) - d > present) {
            m_wasCut = true;
            noteMadeUp(d, at);
            return false;
        }
        if (!n)
            return false;
        p += n;
        // Where the file's end cuts the cell, the row is not there to read.
        auto cutOff = [&] {
            if (p - d <= present && m_noteCuts)
                m_cutRows.insert(row.rowId);
            m_wasCut = true;
            return false;
        };
        // What the page itself holds of the record, then the overflow chain.
        const qint64 local = localSize(payload);
        if (p + local + (local < payload ? 4 : 0) > end)
            return false;
        cellEnd = int(p + local + (local < payload ? 4 : 0) - d);
        if (cellEnd > present)
            return cutOff();
        if (framed)
            *framed = true;
        QByteArray record(reinterpret_cast<const char *>(p), int(local));
        if (local < payload) {
            qint64 next = bigEndian32(p + local);
            QSet<qint64> seen;
            while (record.size() < payload) {
                if (next < 1 || next > qMax(pagesThere(), m_headerPages) || seen.contains(next))
                    return false;
                seen.insert(next);
                const QByteArray page = read((next - 1) * m_pageSize, m_pageSize);
                const int wanted = int(qMin<qint64>(m_usable - 4, payload - record.size()));
                if (page.size() < 4 + wanted)
                    return cutOff();
                const auto *o = reinterpret_cast<const unsigned char *>(page.constData());
                next = bigEndian32(o);
                record.append(page.constData() + 4, wanted);
            }
        }
        return decode(record, row.values);
    }

    // A record: its header of serial types, then the values, which must fill
    // it exactly.
    static bool decode(const QByteArray &record, QList<StoredValue> &values)
    {
        bool exact = false;
        const int declared = decodeFront(record, values, &exact);
        return declared >= 0 && int(values.size()) == declared && exact;
    }

    // The front of a record: its header of serial types, then the values
    // whose bytes the record holds whole, in order, up to the first it does
    // not. Returns the number of values the header counts, or -1 when the
    // header itself is not whole or does not hold together. exact: every
    // value was there and they fill the record exactly.
    static int decodeFront(const QByteArray &record, QList<StoredValue> &values, bool *exact = nullptr)
    {
        if (exact)
            *exact = false;
        const auto *r = reinterpret_cast<const unsigned char *>(record.constData());
        const unsigned char *end = r + record.size();
        qint64 headerSize = 0;
        int n = varint(r, end, headerSize);
        if (!n || headerSize < n || headerSize > record.size())
            return -1;
        QList<qint64> types;
        for (const unsigned char *type = r + n; type < r + headerSize;) {
            qint64 t = 0;
            n = varint(type, r + headerSize, t);
            if (!n || t == 10 || t == 11 || t < 0)
                return -1;
            type += n;
            types << t;
        }
        const unsigned char *body = r + headerSize;
        for (qint64 t : std::as_const(types)) {
            static const int intSize[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
            const qint64 size = t >= 12 ? (t - 12) / 2 : intSize[t];
            if (size > end - body)
                return int(types.size());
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
        if (exact)
            *exact = body == end;
        return int(types.size());
    }

    QFile &m_file;
    int m_pageSize = 0;
    int m_usable = 0;
    qint64 m_freeTrunk = 0;
    qint64 m_headerPages = 0;
    bool m_ok = false;
    QSet<qint64> m_cutRows;
    QSet<qint64> m_madeUpRows;  // see madeUpRows()
    QList<CutRun> m_cutRuns;
    bool m_wasCut = false;   // the last cell read was cut by the file's end
    bool m_noteCuts = true;  // cells cut by the file's end go to m_cutRows
    bool m_whole = false;    // see whole()
    QSet<qint64> m_named;    // see named()
};

// Whether a stored value can be one of a column of the declared type, by the
// type's affinity.
bool fitsType(const StoredValue &v, const QString &declared)
{
    if (v.kind == StoredValue::Null)
        return true;
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return v.kind == StoredValue::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return v.kind == StoredValue::Text;
    if (t.contains(QLatin1String("BLOB")) || t.isEmpty())
        return true;
    return v.kind == StoredValue::Integer || v.kind == StoredValue::Real;
}

// Whether every record of rows fits a table of the declared types: as many
// values as columns, nine in ten of them of their column's type.
bool fitsTable(const QList<StoredRow> &rows, const QStringList &types, int rowIdColumn = -1)
{
    int values = 0;
    int misfits = 0;
    for (const StoredRow &row : rows) {
        if (row.values.size() != types.size())
            return false;
        if (rowIdColumn >= 0 && row.values.at(rowIdColumn).kind != StoredValue::Null)
            return false;
        for (int k = 0; k < row.values.size(); ++k) {
            if (row.values.at(k).kind == StoredValue::Null || k == rowIdColumn)
                continue;
            ++values;
            if (!fitsType(row.values.at(k), types.at(k)))
                ++misfits;
        }
    }
    return values > 0 && misfits * 10 <= values;
}

// Whether two stored values are the same value (an index keeps a number as
// its table does, but either may hold a whole real as an integer).
bool sameValue(const StoredValue &a, const StoredValue &b)
{
    const bool numbers = (a.kind == StoredValue::Integer || a.kind == StoredValue::Real)
                         && (b.kind == StoredValue::Integer || b.kind == StoredValue::Real);
    if (numbers)
        return (a.kind == StoredValue::Real ? a.real : double(a.integer))
               == (b.kind == StoredValue::Real ? b.real : double(b.integer));
    return a.kind == b.kind && a.bytes == b.bytes;
}

// Whether no text of rows is longer than its column takes.
bool fitsWidths(const QList<StoredRow> &rows, const QList<int> &widths)
{
    for (const StoredRow &row : rows)
        for (int k = 0; k < row.values.size() && k < widths.size(); ++k)
            if (widths.at(k) > 0 && row.values.at(k).kind == StoredValue::Text
                && QString::fromUtf8(row.values.at(k).bytes).size() > widths.at(k))
                return false;
    return true;
}

// For an index tree holding every row of rows, by key place, the columns
// of the rows each key value can be; empty when the index is not theirs.
QList<QSet<int>> indexColumnsOf(const QList<QList<StoredValue>> &entries, const QHash<qint64, int> &byId,
                                const QList<StoredRow> &rows)
{
    if (entries.isEmpty() || entries.size() != rows.size())
        return {};
    const int keys = int(entries.first().size()) - 1;
    const int columns = int(rows.first().values.size());
    QList<QSet<int>> out(keys);
    for (int j = 0; j < keys; ++j)
        for (int c = 0; c < columns; ++c)
            out[j].insert(c);
    for (const QList<StoredValue> &entry : entries) {
        if (entry.size() != keys + 1)
            return {};
        const auto at = byId.constFind(entry.last().integer);
        if (at == byId.cend())
            return {};
        const StoredRow &row = rows.at(*at);
        for (int j = 0; j < keys; ++j)
            for (auto c = out[j].begin(); c != out[j].end();) {
                const StoredValue &value = row.values.at(*c);
                // A column kept as the row id is stored empty.
                const bool rowId = value.kind == StoredValue::Null && entry.at(j).kind == StoredValue::Integer
                                   && entry.at(j).integer == row.rowId;
                c = rowId || sameValue(value, entry.at(j)) ? std::next(c) : out[j].erase(c);
            }
    }
    for (const QSet<int> &j : std::as_const(out))
        if (j.isEmpty())
            return {};
    return out;
}

// Whether the index trees that hold a tree's rows (each as the columns its
// keys can be) agree with a table's declared indexes: each declared index
// is one of them, each a different one, and each index tree that holds no
// other tree's rows is one of the declared indexes.
bool indexesMatch(const QList<QList<QSet<int>>> &held, const QList<bool> &own, const QList<QList<int>> &declared)
{
    auto fits = [](const QList<QSet<int>> &tree, const QList<int> &index) {
        if (tree.size() != index.size())
            return false;
        for (int j = 0; j < index.size(); ++j)
            if (!tree.at(j).contains(index.at(j)))
                return false;
        return true;
    };
    for (int h = 0; h < held.size(); ++h)
        if (own.at(h) && std::none_of(declared.cbegin(), declared.cend(), [&](const QList<int> &i) { return fits(held.at(h), i); }))
            return false;
    QList<bool> used(held.size(), false);
    std::function<bool(int)> place = [&](int i) {
        if (i == declared.size())
            return true;
        for (int h = 0; h < held.size(); ++h) {
            if (used.at(h) || !fits(held.at(h), declared.at(i)))
                continue;
            used[h] = true;
            if (place(i + 1))
                return true;
            used[h] = false;
        }
        return false;
    };
    return place(0);
}

// The rows of a leaf of the file's old schema, as the schema page kept
// them: (type, name, table, root page, statement).
bool schemaRows(const QList<StoredRow> &rows)
{
    static const QSet<QByteArray> kinds{"table", "index", "view", "trigger"};
    for (const StoredRow &row : rows) {
        const QList<StoredValue> &v = row.values;
        if (v.size() != 5 || v.at(0).kind != StoredValue::Text || !kinds.contains(v.at(0).bytes)
            || v.at(1).kind != StoredValue::Text || v.at(2).kind != StoredValue::Text || v.at(3).kind != StoredValue::Integer
            || (v.at(4).kind != StoredValue::Text && v.at(4).kind != StoredValue::Null))
            return false;
    }
    return !rows.isEmpty();
}

// A column of a statement's row as the file holds it.
StoredValue storedValue(sqlite3_stmt *stmt, int c)
{
    StoredValue v;
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER:
        v.kind = StoredValue::Integer;
        v.integer = sqlite3_column_int64(stmt, c);
        break;
    case SQLITE_FLOAT:
        v.kind = StoredValue::Real;
        v.real = sqlite3_column_double(stmt, c);
        break;
    case SQLITE_TEXT:
        v.kind = StoredValue::Text;
        v.bytes = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)), sqlite3_column_bytes(stmt, c));
        break;
    case SQLITE_BLOB:
        v.kind = StoredValue::Blob;
        v.bytes = QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c));
        break;
    }
    return v;
}

// A stored value as text, for a row kept apart.
QString valueText(const StoredValue &v)
{
    switch (v.kind) {
    case StoredValue::Null: return QString();
    case StoredValue::Integer: return QString::number(v.integer);
    case StoredValue::Real: return QString::number(v.real, 'g', 17);
    case StoredValue::Text: return QString::fromUtf8(v.bytes);
    case StoredValue::Blob: return QStringLiteral("X'%1'").arg(QString::fromLatin1(v.bytes.toHex()));
    }
    return QString();
}

} // namespace

// SQLite marks a page read from the file as checked before it checks it:
// one whose cells fail the check (PRAGMA cell_size_check) stays in the
// connection's page cache marked so, and the next statement that reaches it
// takes its cell pointers as they are, reading cells past the page's end
// out of the cache's own memory (made-up rows whose row ids change from run
// to run). After every such failure the cached pages no statement holds are
// let go, so that the page is read from the file and checked again.
void forgetCheckedPages(sqlite3 *db)
{
    sqlite3_db_release_memory(db);
}

// Opens the file of the connection's main database for reading; false when
// it has none (a database in memory) or it cannot be opened.
static bool openMainFile(sqlite3 *db, QFile &file)
{
    const char *fileName = sqlite3_db_filename(db, "main");
    if (!fileName || !*fileName)
        return false;
    file.setFileName(QString::fromUtf8(fileName));
    return file.open(QIODevice::ReadOnly);
}

QSet<qint64> treePages(sqlite3 *db, const QList<qint64> &roots)
{
    QFile file;
    if (!openMainFile(db, file))
        return {};
    PageReader pages(file);
    return pages.owned(roots, false);
}

RestoredSchema restoreSchema(const QString &copy, const QList<DeclaredTable> &tables)
{
    RestoredSchema out;
    QList<std::pair<qint64, int>> given;   // root page, table
    {
        QFile file(copy);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        PageReader pages(file);
        if (!pages.ok())
            return {};
        struct Tree {
            qint64 root = 0;
            QList<StoredRow> rows;
            QList<int> fit;    // tables whose layout its records fit
            QList<int> told;   // of those, the ones its rows can still be
        };
        QList<Tree> trees;
        // Leaves of the old schema the loss left whole name the tables by
        // their root pages, which never move.
        QHash<qint64, QString> oldSchema;
        for (qint64 root : pages.roots()) {
            QSet<qint64> visited;
            Tree tree;
            tree.root = root;
            tree.rows = pages.rows(root, visited);
            if (tree.rows.isEmpty()) {
                ++out.emptyTrees;
                continue;
            }
            if (schemaRows(tree.rows)) {
                for (const StoredRow &row : std::as_const(tree.rows))
                    if (row.values.at(0).bytes == "table")
                        oldSchema.insert(row.values.at(3).integer, QString::fromUtf8(row.values.at(1).bytes));
                continue;
            }
            for (int t = 0; t < tables.size(); ++t)
                if (fitsTable(tree.rows, tables.at(t).types, tables.at(t).rowIdColumn)) {
                    tree.fit << t;
                    if (fitsWidths(tree.rows, tables.at(t).widths))
                        tree.told << t;
                }
            trees << tree;
        }
        // Where several tables fit, the index trees that hold the tree's rows
        // tell which: each must be one of the table's indexes.
        QList<QList<QList<StoredValue>>> indexTrees;
        const bool ambiguous = std::any_of(trees.cbegin(), trees.cend(), [](const Tree &t) { return t.told.size() > 1; });
        for (qint64 root : ambiguous ? pages.roots(true) : QList<qint64>()) {
            QList<QList<StoredValue>> entries = pages.indexEntries(root);
            if (!entries.isEmpty())
                indexTrees << entries;
        }
        // For each tree, the index trees holding its rows; an index tree
        // holding the rows of several trees says nothing of any of them.
        QList<QList<std::pair<int, QList<QSet<int>>>>> held(trees.size());
        QList<int> holders(indexTrees.size(), 0);
        for (int k = 0; k < trees.size(); ++k) {
            const Tree &tree = trees.at(k);
            QHash<qint64, int> byId;
            for (int r = 0; r < tree.rows.size(); ++r)
                byId.insert(tree.rows.at(r).rowId, r);
            for (int i = 0; i < indexTrees.size(); ++i) {
                QList<QSet<int>> columns = indexColumnsOf(indexTrees.at(i), byId, tree.rows);
                if (columns.isEmpty())
                    continue;
                held[k].append({i, columns});
                ++holders[i];
            }
        }
        for (int k = 0; k < trees.size(); ++k) {
            Tree &tree = trees[k];
            // The old schema names the tree's table.
            const QString named = oldSchema.value(tree.root);
            const auto declaredAs = std::find_if(tables.cbegin(), tables.cend(), [&](const DeclaredTable &t) {
                return !named.isEmpty() && t.name.compare(named, Qt::CaseInsensitive) == 0;
            });
            if (declaredAs != tables.cend()) {
                tree.told = {int(declaredAs - tables.cbegin())};
                continue;
            }
            if (tree.told.size() < 2)
                continue;
            QList<QList<QSet<int>>> columns;
            QList<bool> own;
            for (const auto &[i, c] : std::as_const(held.at(k))) {
                columns << c;
                own << (holders.at(i) == 1);
            }
            QList<int> matched;
            for (int t : std::as_const(tree.told))
                if (indexesMatch(columns, own, tables.at(t).indexes))
                    matched << t;
            if (!matched.isEmpty())
                tree.told = matched;
            // Records empty where a table keeps its row id are that table's.
            if (tree.told.size() > 1) {
                QList<int> keyed;
                for (int t : std::as_const(tree.told))
                    if (tables.at(t).rowIdColumn >= 0)
                        keyed << t;
                if (!keyed.isEmpty())
                    tree.told = keyed;
            }
        }
        // A table told for one tree alone is no other tree's.
        for (bool changed = true; changed;) {
            changed = false;
            QHash<int, int> certain;   // table -> trees told only it
            for (const Tree &tree : std::as_const(trees))
                if (tree.told.size() == 1)
                    ++certain[tree.told.first()];
            for (Tree &tree : trees) {
                if (tree.told.size() < 2)
                    continue;
                const qsizetype before = tree.told.size();
                tree.told.removeIf([&](int t) { return certain.value(t) == 1; });
                changed = changed || tree.told.size() != before;
            }
        }
        QHash<int, int> count;
        for (const Tree &tree : std::as_const(trees))
            if (tree.told.size() == 1)
                ++count[tree.told.first()];
        for (const Tree &tree : std::as_const(trees)) {
            if (tree.told.size() == 1 && count.value(tree.told.first()) == 1) {
                given.append({tree.root, tree.told.first()});
                continue;
            }
            UnplacedTree unplaced;
            unplaced.root = tree.root;
            for (int t : tree.told.isEmpty() ? tree.fit : tree.told)
                unplaced.tables << tables.at(t).name;
            for (const StoredRow &row : tree.rows) {
                QStringList values;
                for (const StoredValue &v : row.values)
                    values << valueText(v);
                unplaced.rows.append({row.rowId, values});
            }
            out.unplaced << unplaced;
        }
    }
    // A new schema page: the file's header, then an empty table leaf; no
    // free list, so that what is written next goes past the file's pages.
    QFile file(copy);
    if (!file.open(QIODevice::ReadWrite))
        return {};
    QByteArray first = file.read(100);
    if (first.size() < 100)
        return {};
    auto *h = reinterpret_cast<unsigned char *>(first.data());
    const int declared = (h[16] << 8) | h[17];
    const int pageSize = declared == 1 ? 65536 : declared;
    const int usable = pageSize - h[20];
    QByteArray page(pageSize, '\0');
    std::memcpy(page.data(), first.constData(), 100);
    auto *d = reinterpret_cast<unsigned char *>(page.data());
    for (int i = 32; i < 40; ++i)
        d[i] = 0;
    d[100] = 0x0d;
    d[105] = usable == 65536 ? 0 : (usable >> 8) & 0xff;
    d[106] = usable == 65536 ? 0 : usable & 0xff;
    if (!file.seek(0) || file.write(page) != pageSize || !file.flush())
        return {};
    file.close();

    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO sqlite_master(type, name, tbl_name, rootpage, sql) VALUES('table', ?1, ?1, ?2, ?3)",
                           -1, &insert, nullptr);
        for (const auto &[root, t] : std::as_const(given)) {
            const QByteArray name = tables.at(t).name.toUtf8();
            const QByteArray sql = tables.at(t).sql.toUtf8();
            sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, root);
            sqlite3_bind_text(insert, 3, sql.constData(), int(sql.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) == SQLITE_DONE)
                out.named << tables.at(t).name;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    sqlite3_close(db);
    return out;
}

TableSalvage::TableSalvage(sqlite3 *db, const QString &table, const QString &columns)
    : m_db(db), m_table(quoteId(table)), m_rawName(table), m_columns(columns)
{
    // Whatever the connection met before, no page is taken as checked.
    forgetCheckedPages(m_db);
}

TableSalvage::~TableSalvage()
{
    finalizeChecks();
}

void TableSalvage::finalizeChecks()
{
    for (IndexCheck &c : m_checks)
        sqlite3_finalize(c.lookUp);
    m_checks.clear();
}

void TableSalvage::prepareChecks()
{
    finalizeChecks();
    QHash<QString, int> selected;   // column name -> place in the select list
    QStringList indexes;
    try {
        {
            Prepared shape(m_db, QStringLiteral("SELECT rowid, %1 FROM %2 LIMIT 0").arg(m_columns, m_table));
            for (int c = 1; c < sqlite3_column_count(*shape); ++c)
                selected.insert(QString::fromUtf8(sqlite3_column_name(*shape, c)).toLower(), c);
        }
        indexes = indexNames();
        m_indexed = !indexes.isEmpty();
    } catch (const EngineError &e) {
        if (e.code() == DatabaseBusy)
            throw;
        return;
    }
    for (const QString &index : std::as_const(indexes)) {
        IndexCheck check;
        QStringList fields;
        QStringList terms;
        bool usable = true;
        try {
            Prepared info(m_db, QStringLiteral("PRAGMA main.index_xinfo(%1)").arg(quoteId(index)));
            while (step(*info) == Step::Row) {
                if (sqlite3_column_int(*info, 5) == 0)
                    continue;   // the row id and what follows the key
                const auto *column = reinterpret_cast<const char *>(sqlite3_column_text(*info, 2));
                const int at = column ? selected.value(QString::fromUtf8(column).toLower(), -1) : -1;
                if (sqlite3_column_int(*info, 1) < 0 || at < 0) {
                    usable = false;
                    break;
                }
                const QString field = QString::fromUtf8(column);
                const auto *collation = reinterpret_cast<const char *>(sqlite3_column_text(*info, 4));
                check.positions << at;
                fields << field;
                terms << QStringLiteral("%1 IS ?%2 COLLATE %3")
                             .arg(quoteId(field))
                             .arg(check.positions.size())
                             .arg(quoteId(QString::fromUtf8(collation ? collation : "BINARY")));
            }
        } catch (const EngineError &e) {
            if (e.code() == DatabaseBusy)
                throw;
            usable = false;
        }
        if (!usable || fields.isEmpty())
            continue;
        terms << QStringLiteral("rowid = ?%1").arg(check.positions.size() + 1);
        const QByteArray sql = QStringLiteral("SELECT 1 FROM %1 INDEXED BY %2 WHERE %3")
                                   .arg(m_table, quoteId(index), terms.join(QLatin1String(" AND ")))
                                   .toUtf8();
        // An index the planner cannot seek this way (a partial one) is passed over.
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &check.lookUp, nullptr) != SQLITE_OK) {
            sqlite3_finalize(check.lookUp);
            continue;
        }
        check.fields = fields.join(QLatin1String(", "));
        m_checks.push_back(std::move(check));
    }
}

void TableSalvage::checkIndexes(sqlite3_stmt *stmt)
{
    m_doubt.clear();
    const qint64 id = sqlite3_column_int64(stmt, 0);
    for (IndexCheck &c : m_checks) {
        sqlite3_reset(c.lookUp);
        sqlite3_clear_bindings(c.lookUp);
        for (int k = 0; k < c.positions.size(); ++k)
            sqlite3_bind_value(c.lookUp, k + 1, sqlite3_column_value(stmt, c.positions.at(k)));
        sqlite3_bind_int64(c.lookUp, int(c.positions.size()) + 1, id);
        // An index that cannot be read says nothing.
        const int rc = sqlite3_step(c.lookUp);
        if (rc == SQLITE_DONE)
            m_doubt << c.fields;
        sqlite3_reset(c.lookUp);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            forgetCheckedPages(m_db);
    }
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
    forgetCheckedPages(m_db);
    return Step::Damage;
}

TableSalvage::Step TableSalvage::scan(sqlite3_stmt *stmt, const Sink &sink, qint64 &position, std::optional<qint64> *first,
                                      const QList<Note> *notes)
{
    // A select list of nothing but empty values cannot tell an empty row.
    static const QRegularExpression onlyNulls(QStringLiteral("^\\s*NULL\\s*(,\\s*NULL\\s*)*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const bool valuesTell = !onlyNulls.match(m_columns).hasMatch();
    Step s;
    std::optional<qint64> previous;
    while ((s = step(stmt)) == Step::Row) {
        const qint64 id = sqlite3_column_int64(stmt, 0);
        if (first && !*first)
            *first = id;
        // A tree gives its rows in row-id order: one out of order (a leaf
        // reached twice, so another one not at all) is damage as much as an
        // error is.
        if (!notes && previous && id <= *previous)
            m_disordered = true;
        previous = id;
        // A cell the file's end cut before its row id is no row: SQLite gives
        // it as one of nothing, under a row id the zeros make up.
        if (!notes && std::binary_search(m_madeUp.cbegin(), m_madeUp.cend(), id)) {
            bool empty = true;
            for (int c = 1; c < m_selected && empty && valuesTell; ++c)
                empty = sqlite3_column_type(stmt, c) == SQLITE_NULL;
            if (empty)
                continue;
        }
        // What SQLite gives of a cell the file's end cut is made up of zeros.
        if (!notes && std::binary_search(m_cut.cbegin(), m_cut.cend(), id)) {
            position = qMax(position, id);
            m_failed.push_back(id);
            continue;
        }
        // Nor is what it gives of a record past a break in its overflow
        // chain: what reads whole of it is handed over apart.
        if (!notes && std::binary_search(m_broken.cbegin(), m_broken.cend(), id)) {
            position = qMax(position, id);
            continue;
        }
        // A text whose bytes do not form characters is handed over apart,
        // mended.
        if (!notes && hasDamagedText(stmt)) {
            position = qMax(position, id);
            if (keepForMending(id))
                m_found.push_back(id);
            else
                m_failed.push_back(id);
            continue;
        }
        m_rejection.clear();
        m_lost.clear();
        m_damagedText.clear();
        m_fromPages = false;
        if (notes) {
            const Note &note = notes->at(sqlite3_column_int(stmt, sqlite3_column_count(stmt) - 1));
            m_rejection = note.rejection;
            m_lost = note.lost;
            m_fromPages = note.fromPages;
            m_damagedText = note.damagedText;
        }
        if (m_rejection.isEmpty() && id < 1 && m_rowIdColumn < 0)
            m_rejection = QStringLiteral("Número de fila %1 imposible: no es una fila de la tabla").arg(id);
        if (m_rejection.isEmpty() && valuesTell) {
            bool empty = true;
            for (int c = 1; c < m_selected && empty; ++c)
                empty = sqlite3_column_type(stmt, c) == SQLITE_NULL;
            if (empty)
                m_rejection = QStringLiteral("Fila sin ningún valor: no es una fila de la tabla");
        }
        // A value the damage changed shows where an index holds the old one.
        m_doubt.clear();
        if (m_rejection.isEmpty() && m_lost.isEmpty())
            checkIndexes(stmt);
        position = qMax(position, id);
        if (m_rejection.isEmpty()) {
            m_found.push_back(id);
        } else {
            // A row that cannot be one is handed over once, however often met.
            if (std::find(m_rejected.cbegin(), m_rejected.cend(), id) != m_rejected.cend())
                continue;
            m_rejected.push_back(id);
        }
        sink(stmt);
    }
    m_rejection.clear();
    m_lost.clear();
    m_damagedText.clear();
    m_doubt.clear();
    m_fromPages = false;
    sqlite3_reset(stmt);
    return s;
}

bool TableSalvage::hasDamagedText(sqlite3_stmt *stmt) const
{
    for (int c = 1; c < m_selected; ++c)
        if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
            const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            if (!QByteArrayView(text, sqlite3_column_bytes(stmt, c)).isValidUtf8())
                return true;
        }
    return false;
}

bool TableSalvage::keepForMending(qint64 rowId)
{
    if (m_names.isEmpty())
        return false;
    QStringList quoted;
    for (const QString &c : std::as_const(m_names))
        quoted << quoteId(c);
    Prepared one(m_db, QStringLiteral("SELECT %1 FROM %2 NOT INDEXED WHERE rowid = ?")
                           .arg(quoted.join(QLatin1String(", ")), m_table));
    one.restart(rowId);
    if (step(*one) != Step::Row)
        return false;
    StoredRow row;
    row.rowId = rowId;
    for (int k = 0; k < sqlite3_column_count(*one); ++k)
        row.values << storedValue(*one, k);
    m_mendedRows << row;
    return true;
}

QList<std::pair<QString, StoredValue>> TableSalvage::indexedValues(qint64 rowId, const QString &column) const
{
    QList<std::pair<QString, StoredValue>> out;
    for (const QString &index : indexNames()) {
        const QStringList fields = indexFields(index);
        if (!fields.contains(column, Qt::CaseInsensitive))
            continue;
        try {
            // The index alone answers: the column and the row id are all it is asked for.
            Prepared value(m_db, QStringLiteral("SELECT %1 FROM %2 INDEXED BY %3 WHERE rowid = ?")
                                     .arg(quoteId(column), m_table, quoteId(index)));
            sqlite3_bind_int64(*value, 1, rowId);
            while (step(*value) == Step::Row)
                out.append({fields.join(QLatin1String(", ")), storedValue(*value, 0)});
        } catch (const EngineError &e) {
            if (e.code() == DatabaseBusy)
                throw;
        }
    }
    return out;
}

void TableSalvage::mendText(StoredRow &row, Note &note) const
{
    for (int k = 0; k < row.values.size() && k < m_names.size(); ++k) {
        StoredValue &v = row.values[k];
        if (v.kind != StoredValue::Text || QByteArrayView(v.bytes).isValidUtf8())
            continue;
        DamagedText damaged{m_names.at(k), v.bytes, QString()};
        v = StoredValue();
        for (const auto &[index, held] : indexedValues(row.rowId, m_names.at(k)))
            if (held.kind == StoredValue::Text && QByteArrayView(held.bytes).isValidUtf8()) {
                v = held;
                damaged.index = index;
                break;
            }
        if (damaged.index.isEmpty())
            note.lost << m_names.at(k);
        note.damagedText << damaged;
    }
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

void TableSalvage::readLayout()
{
    m_names.clear();
    m_types.clear();
    m_rowIdColumn = -1;
    m_keyValues = 0;
    m_root = 0;
    try {
        {
            Prepared shape(m_db, QStringLiteral("SELECT rowid, %1 FROM %2 LIMIT 0").arg(m_columns, m_table));
            m_selected = sqlite3_column_count(*shape);
        }
        Prepared info(m_db, QStringLiteral("PRAGMA main.table_info(%1)").arg(m_table));
        int keys = 0;
        int rowIdCandidate = -1;
        while (step(*info) == Step::Row) {
            const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*info, 2)));
            if (sqlite3_column_int(*info, 5) > 0) {
                ++keys;
                m_keyValues = int(m_names.size()) + 1;
                if (type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    rowIdCandidate = int(m_names.size());
            }
            m_names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*info, 1)));
            m_types << type;
        }
        // Only a single INTEGER PRIMARY KEY column is the row id itself.
        if (keys == 1)
            m_rowIdColumn = rowIdCandidate;
        // The program's tables keep their key in a unique index of their own.
        Prepared key(m_db, QStringLiteral("SELECT cid FROM pragma_index_info(?)"));
        const QByteArray index = (m_rawName + QStringLiteral("$primary")).toUtf8();
        sqlite3_bind_text(*key, 1, index.constData(), int(index.size()), SQLITE_TRANSIENT);
        while (step(*key) == Step::Row)
            m_keyValues = qMax(m_keyValues, sqlite3_column_int(*key, 0) + 1);
        Prepared where(m_db, QStringLiteral("SELECT rootpage FROM main.sqlite_master WHERE type = 'table' AND name = ?"));
        const QByteArray name = m_rawName.toUtf8();
        sqlite3_bind_text(*where, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (step(*where) == Step::Row)
            m_root = sqlite3_column_int64(*where, 0);
    } catch (const EngineError &e) {
        if (e.code() == DatabaseBusy)
            throw;
    }
}

QStringList TableSalvage::indexNames() const
{
    QStringList names;
    try {
        Prepared s(m_db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?"));
        const QByteArray name = m_rawName.toUtf8();
        sqlite3_bind_text(*s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (step(*s) == Step::Row)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*s, 0)));
    } catch (const EngineError &e) {
        if (e.code() == DatabaseBusy)
            throw;
        return {};
    }
    return names;
}

QStringList TableSalvage::indexFields(const QString &index) const
{
    QStringList fields;
    try {
        Prepared info(m_db, QStringLiteral("PRAGMA main.index_info(%1)").arg(quoteId(index)));
        while (step(*info) == Step::Row) {
            const auto *column = reinterpret_cast<const char *>(sqlite3_column_text(*info, 2));
            if (sqlite3_column_int(*info, 1) < 0 || !column)
                return {};
            fields << QString::fromUtf8(column);
        }
    } catch (const EngineError &e) {
        if (e.code() == DatabaseBusy)
            throw;
        return {};
    }
    return fields;
}

QList<qint64> TableSalvage::indexedRowIds() const
{
    const QStringList indexes = indexNames();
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

void TableSalvage::handOver(QList<StoredRow> rows, QList<Note> notes, const Sink &sink)
{
    if (rows.isEmpty() || m_names.isEmpty())
        return;
    for (int r = 0; r < rows.size(); ++r)
        mendText(rows[r], notes[r]);
    // The rows go through a table of the connection's own, without types, so
    // that the select list reads them as it would read the table's; the row
    // id and the place of each row's note go after the table's columns.
    QStringList quoted;
    QStringList marks;
    for (const QString &c : std::as_const(m_names)) {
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
    exec(QStringLiteral("CREATE TABLE %1(%2, \"_nuvra_id\", \"_nuvra_note\")").arg(holder, quoted.join(QLatin1String(", "))));
    {
        Prepared insert(m_db, QStringLiteral("INSERT INTO %1(%2, \"_nuvra_id\", \"_nuvra_note\") VALUES(%3, ?, ?)")
                                  .arg(holder, quoted.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
        const int columns = int(m_names.size());
        for (int r = 0; r < rows.size(); ++r) {
            const StoredRow &row = rows.at(r);
            sqlite3_reset(*insert);
            sqlite3_clear_bindings(*insert);
            for (int k = 0; k < row.values.size() && k < columns; ++k) {
                const StoredValue &v = row.values.at(k);
                switch (v.kind) {
                case StoredValue::Null:
                    break;
                case StoredValue::Integer:
                    sqlite3_bind_int64(*insert, k + 1, v.integer);
                    break;
                case StoredValue::Real:
                    sqlite3_bind_double(*insert, k + 1, v.real);
                    break;
                case StoredValue::Text:
                    sqlite3_bind_text(*insert, k + 1, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
                    break;
                case StoredValue::Blob:
                    sqlite3_bind_blob(*insert, k + 1, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
                    break;
                }
            }
            // A column kept as the row id is stored empty in the record.
            if (m_rowIdColumn >= 0)
                sqlite3_bind_int64(*insert, m_rowIdColumn + 1, row.rowId);
            sqlite3_bind_int64(*insert, columns + 1, row.rowId);
            sqlite3_bind_int(*insert, columns + 2, r);
            if (step(*insert) == Step::Damage)
                throwSqlite(m_db, SQLITE_ERROR, m_rawName);
        }
    }
    {
        Prepared all(m_db, QStringLiteral("SELECT \"_nuvra_id\", %1, \"_nuvra_note\" FROM %2 ORDER BY \"_nuvra_id\", \"_nuvra_note\"")
                               .arg(m_columns, holder));
        qint64 position = 0;
        scan(*all, sink, position, nullptr, &notes);
    }
    exec(QStringLiteral("DROP TABLE %1").arg(holder));
}

void TableSalvage::readCut()
{
    m_cut.clear();
    m_madeUp.clear();
    m_cutRuns.clear();
    QFile file;
    if (m_root < 1 || !openMainFile(m_db, file))
        return;
    PageReader pages(file);
    if (!pages.cut())
        return;
    QSet<qint64> visited;
    pages.rows(m_root, visited);
    m_cut.assign(pages.cutRows().cbegin(), pages.cutRows().cend());
    std::sort(m_cut.begin(), m_cut.end());
    m_madeUp.assign(pages.madeUpRows().cbegin(), pages.madeUpRows().cend());
    std::sort(m_madeUp.begin(), m_madeUp.end());
    for (const PageReader::CutRun &run : pages.cutRuns())
        m_cutRuns.append({run.after, run.before});
}

void TableSalvage::readChains()
{
    m_broken.clear();
    m_brokenRows.clear();
    m_brokenNotes.clear();
    QFile file;
    if (m_root < 1 || m_names.isEmpty() || !openMainFile(m_db, file))
        return;
    PageReader pages(file);
    // What the end of a cut file takes is dealt with as such.
    if (!pages.ok() || pages.cut())
        return;
    for (const PageReader::BrokenChain &b : pages.brokenChains(m_root)) {
        m_broken.push_back(b.rowId);
        // A row of which nothing reads whole is one nothing could read.
        if (b.declared < 0 || b.values.isEmpty()) {
            m_failed.push_back(b.rowId);
            continue;
        }
        StoredRow row;
        row.rowId = b.rowId;
        row.values = b.values;
        Note note;
        for (int k = int(b.values.size()); k < qMin(b.declared, int(m_names.size())); ++k)
            if (k != m_rowIdColumn)
                note.lost << m_names.at(k);
        m_brokenRows << row;
        m_brokenNotes << note;
    }
    std::sort(m_broken.begin(), m_broken.end());
}

void TableSalvage::readHeld(const std::vector<qint64> &ids)
{
    m_held.clear();
    if (ids.empty())
        return;
    QStringList indexes = indexNames();
    // The key first: the program's tables keep it in an index of their own.
    std::stable_sort(indexes.begin(), indexes.end(), [](const QString &a, const QString &b) {
        return a.endsWith(QLatin1String("$primary"), Qt::CaseInsensitive)
               && !b.endsWith(QLatin1String("$primary"), Qt::CaseInsensitive);
    });
    QHash<qint64, QList<std::pair<QString, QString>>> held;
    for (const QString &index : std::as_const(indexes)) {
        const QStringList fields = indexFields(index);
        if (fields.isEmpty())
            continue;
        QStringList quoted;
        for (const QString &f : fields)
            quoted << quoteId(f);
        try {
            // The index alone answers: its fields and the row id are all it is asked for.
            Prepared entries(m_db, QStringLiteral("SELECT rowid, %1 FROM %2 INDEXED BY %3")
                                       .arg(quoted.join(QLatin1String(", ")), m_table, quoteId(index)));
            while (step(*entries) == Step::Row) {
                const qint64 id = sqlite3_column_int64(*entries, 0);
                if (!std::binary_search(ids.cbegin(), ids.cend(), id))
                    continue;
                auto &values = held[id];
                for (int k = 0; k < fields.size(); ++k) {
                    const bool known = std::any_of(values.cbegin(), values.cend(), [&](const auto &v) {
                        return v.first.compare(fields.at(k), Qt::CaseInsensitive) == 0;
                    });
                    if (known)
                        continue;
                    QString text;
                    if (sqlite3_column_type(*entries, k + 1) == SQLITE_BLOB)
                        text = QStringLiteral("X'%1'").arg(QString::fromLatin1(
                            QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(*entries, k + 1)),
                                       sqlite3_column_bytes(*entries, k + 1))
                                .toHex()));
                    else
                        text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*entries, k + 1)),
                                                 sqlite3_column_bytes(*entries, k + 1));
                    values.append({fields.at(k), text});
                }
            }
        } catch (const EngineError &e) {
            if (e.code() == DatabaseBusy)
                throw;
        }
    }
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        QStringList parts;
        for (const auto &[field, value] : it.value())
            parts << field + QLatin1Char('=') + value;
        m_held.insert(it.key(), parts.join(QLatin1String(" | ")));
    }
}

void TableSalvage::readPages(const Sink &sink, bool orphans)
{
    QFile file;
    if (m_names.isEmpty() || !openMainFile(m_db, file))
        return;
    PageReader pages(file);
    if (!pages.ok())
        return;
    QSet<qint64> visited;
    QList<StoredRow> found = m_root >= 1 ? pages.rows(m_root, visited) : QList<StoredRow>();
    m_treeWhole = m_root >= 1 && pages.whole();
    m_named.assign(pages.named().cbegin(), pages.named().cend());
    std::sort(m_named.begin(), m_named.end());

    // The leaves no tree reaches any more (a damaged root or interior page)
    // whose every record has the table's shape.
    QList<qint64> roots{1};
    try {
        Prepared s(m_db, QStringLiteral("SELECT rootpage FROM main.sqlite_master WHERE rootpage > 0"));
        while (step(*s) == Step::Row)
            roots << sqlite3_column_int64(*s, 0);
    } catch (const EngineError &e) {
        if (e.code() == DatabaseBusy)
            throw;
    }
    QSet<qint64> owned = orphans ? pages.owned(roots) : QSet<qint64>();
    owned.unite(visited);
    const int columns = int(m_names.size());
    for (const QList<StoredRow> &leaf : orphans ? pages.orphanLeaves(owned) : QList<QList<StoredRow>>()) {
        int values = 0;
        int misfits = 0;
        bool shaped = true;
        for (const StoredRow &row : leaf) {
            shaped = shaped && row.values.size() >= qMax(1, m_keyValues) && row.values.size() <= columns;
            for (int k = 0; shaped && k < row.values.size(); ++k) {
                if (row.values.at(k).kind == StoredValue::Null)
                    continue;
                ++values;
                if (k != m_rowIdColumn && !fitsType(row.values.at(k), m_types.at(k)))
                    ++misfits;
            }
        }
        if (shaped && values > 0 && misfits * 10 <= values)
            found << leaf;
    }

    // One row per row id no other route read: a whole one before a rejected one.
    std::vector<qint64> known(m_found);
    std::sort(known.begin(), known.end());
    QList<StoredRow> rows;
    QList<Note> notes;
    QHash<qint64, int> placed;
    for (StoredRow &row : found) {
        if (std::binary_search(known.begin(), known.end(), row.rowId) || row.values.size() > columns)
            continue;
        Note note;
        note.fromPages = true;
        if (row.values.isEmpty())
            note.rejection = QStringLiteral("Fila sin ningún valor: no es una fila de la tabla");
        else if (row.values.size() < m_keyValues)
            note.rejection = QStringLiteral("La fila tiene %1 valores y su clave necesita %2: no es una fila de la tabla")
                                 .arg(row.values.size())
                                 .arg(m_keyValues);
        const auto at = placed.constFind(row.rowId);
        if (at != placed.cend()) {
            if (!note.rejection.isEmpty() || notes.at(*at).rejection.isEmpty())
                continue;
            rows[*at] = std::move(row);
            notes[*at] = note;
            continue;
        }
        placed.insert(row.rowId, int(rows.size()));
        rows << std::move(row);
        notes << note;
    }
    handOver(rows, notes, sink);
}

void TableSalvage::readColumns(const Sink &sink, const std::vector<qint64> &ids)
{
    if (ids.empty() || m_names.isEmpty())
        return;
    // In a cut file a value can read as the zeros SQLite puts for what is
    // missing: no row of it is trusted by halves.
    {
        QFile file;
        if (!openMainFile(m_db, file))
            return;
        PageReader pages(file);
        if (!pages.ok() || pages.cut())
            return;
    }
    // Only a row the tree still leads to can be read column by column.
    Prepared locate(m_db, QStringLiteral("SELECT rowid FROM %1 NOT INDEXED WHERE rowid = ?").arg(m_table));
    std::vector<std::unique_ptr<Prepared>> columns;
    for (const QString &c : std::as_const(m_names))
        columns.push_back(std::make_unique<Prepared>(
            m_db, QStringLiteral("SELECT %1 FROM %2 NOT INDEXED WHERE rowid = ?").arg(quoteId(c), m_table)));
    QList<StoredRow> rows;
    QList<Note> notes;
    for (qint64 id : ids) {
        locate.restart(id);
        const bool there = step(*locate) == Step::Row;
        sqlite3_reset(*locate);
        if (!there)
            continue;
        StoredRow row;
        row.rowId = id;
        Note note;
        int read = 0;
        for (int k = 0; k < int(columns.size()); ++k) {
            Prepared &one = *columns.at(k);
            one.restart(id);
            StoredValue v;
            if (step(*one) != Step::Row) {
                note.lost << m_names.at(k);
            } else if (k != m_rowIdColumn) {
                ++read;
                v = storedValue(*one, 0);
            }
            sqlite3_reset(*one);
            row.values << v;
        }
        if (read == 0)
            continue;
        rows << row;
        notes << note;
    }
    handOver(rows, notes, sink);
}

QList<UnreadableStretch> TableSalvage::read(const Sink &sink)
{
    m_found.clear();
    m_failed.clear();
    m_rejected.clear();
    m_disordered = false;
    m_indexed = false;
    m_treeWhole = false;
    m_named.clear();
    m_held.clear();
    m_mendedRows.clear();
    forgetCheckedPages(m_db);
    readLayout();
    readCut();
    readChains();
    prepareChecks();
    // Routes 1 and 2: the table's own order, then ranges past each damage.
    // Each gap is (after, before): the row ids strictly between them were
    // jumped over; before is the first row a range gave past the damage, or
    // noEnd when nothing past after could be read.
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
            if (!next) {
                gaps.append({after, noEnd});
                break;
            }
            range.restart(next);
            std::optional<qint64> first;
            s = scan(*range, sink, position, &first);
            if (first)
                gaps.append({after, qMax(*first, after + 1)});
            else
                gaps.append({after, s == Step::End ? noEnd : next + 1});
            // The range starts at next at the least: whatever it meets, the
            // next gap begins past it.
            position = qMax(position, next);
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
    std::vector<qint64> indexed;
    for (qint64 id : indexedRowIds())
        indexed.push_back(id);
    std::sort(indexed.begin(), indexed.end());
    indexed.erase(std::unique(indexed.begin(), indexed.end()), indexed.end());
    {
        // A row set aside as no row of the table is not looked for again.
        std::vector<qint64> known(m_found);
        known.insert(known.end(), m_rejected.cbegin(), m_rejected.cend());
        std::sort(known.begin(), known.end());
        for (qint64 id : indexed)
            if (!std::binary_search(known.begin(), known.end(), id))
                candidates.push_back(id);
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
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

    // What reads whole of the rows whose overflow chain breaks, and the rows
    // with a text to mend.
    handOver(m_brokenRows + m_mendedRows, m_brokenNotes + QList<Note>(m_mendedRows.size()), sink);

    auto readSoFar = [this] {
        std::vector<qint64> read(m_found);
        read.insert(read.end(), m_rejected.cbegin(), m_rejected.cend());
        std::sort(read.begin(), read.end());
        read.erase(std::unique(read.begin(), read.end()), read.end());
        return read;
    };
    // A row an index names that the table does not give is damage as much
    // as an error is, and so are rows out of order.
    std::vector<qint64> read = readSoFar();
    const bool indexedMissing = std::any_of(indexed.cbegin(), indexed.cend(), [&](qint64 id) {
        return !std::binary_search(read.begin(), read.end(), id);
    });
    if (!gaps.isEmpty() || !m_failed.empty() || indexedMissing || m_disordered) {
        // Route 4, then route 5 for the rows still missing.
        readPages(sink, true);
        read = readSoFar();
        // A row whose overflow chain breaks would read column by column
        // as the same made-up values.
        std::vector<qint64> missing;
        for (qint64 id : m_failed)
            if (!std::binary_search(read.begin(), read.end(), id)
                && !std::binary_search(m_broken.cbegin(), m_broken.cend(), id))
                missing.push_back(id);
        readColumns(sink, missing);
        read = readSoFar();
    } else if (!m_indexed) {
        // Nothing names the rows of a table without indexes: a cell its
        // page's header no longer counts is only found on the page.
        readPages(sink, false);
        read = readSoFar();
    }

    // The cells of a leaf the file's end cut lie between the whole cells
    // around them: where those are not on the page, between the rows read
    // nearest.
    for (const auto &[cutAfter, cutBefore] : std::as_const(m_cutRuns)) {
        if (cutAfter < 0 && cutBefore < 0)
            continue;
        qint64 after = cutAfter;
        qint64 before = cutBefore;
        if (after < 0) {
            const auto it = std::lower_bound(read.begin(), read.end(), before);
            after = it == read.begin() ? 0 : *(it - 1);
        }
        if (before < 0) {
            const auto it = std::upper_bound(read.begin(), read.end(), after);
            before = it == read.end() ? noEnd : *it;
        }
        if (before - after > 1)
            gaps.append({after, before});
    }

    // What nothing read: inside each gap, the row ids between the rows read
    // there; outside the gaps, the row ids whose read failed or that an index
    // names.
    QList<UnreadableStretch> out;
    for (const auto &[after, before] : std::as_const(gaps)) {
        // The whole tree read page by page names every row the table holds:
        // a row id no cell names was no row.
        if (m_treeWhole) {
            for (auto it = std::upper_bound(m_named.cbegin(), m_named.cend(), after); it != m_named.cend() && *it < before; ++it)
                if (!std::binary_search(read.begin(), read.end(), *it))
                    out << UnreadableStretch{*it, *it};
            continue;
        }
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
    // A gap read against the whole tree names only the row ids its cells
    // name: one an index names that no cell gives back (a cell whose row id
    // the damage changed) is named on its own.
    std::vector<qint64> lost(m_failed);
    lost.insert(lost.end(), indexed.cbegin(), indexed.cend());
    std::sort(lost.begin(), lost.end());
    lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
    for (qint64 id : lost) {
        if (std::binary_search(read.begin(), read.end(), id))
            continue;
        const bool inGap = std::any_of(gaps.cbegin(), gaps.cend(), [id](const auto &g) {
            return id > g.first && id < g.second;
        });
        if (!inGap || (m_treeWhole && std::binary_search(indexed.cbegin(), indexed.cend(), id)))
            out << UnreadableStretch{id, id};
    }
    // Of those an index names, what the index holds.
    {
        std::vector<qint64> unread;
        for (qint64 id : indexed)
            if (!std::binary_search(read.begin(), read.end(), id))
                unread.push_back(id);
        readHeld(unread);
    }
    std::sort(out.begin(), out.end(), [](const UnreadableStretch &a, const UnreadableStretch &b) { return a.first < b.first; });
    // Row ids side by side make one stretch, and so do stretches that
    // overlap (a gap the ranges jumped over and a run of cells the file's end
    // cut may name the same rows).
    QList<UnreadableStretch> merged;
    for (const UnreadableStretch &s : std::as_const(out)) {
        UnreadableStretch *last = merged.isEmpty() ? nullptr : &merged.last();
        if (last && last->last == 0)
            continue;   // up to the table's end already
        if (last && s.first <= last->last + 1)
            last->last = s.last == 0 ? 0 : qMax(last->last, s.last);
        else
            merged << s;
    }
    return merged;
}

} // namespace engine
