// Cursor sources over rows held in memory: query results, and dBASE files
// whose every change is written through to the file.
#include "cursorsource_p.h"
#include "dbffile.h"
#include "engineerror.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <set>

namespace engine {

namespace {

// NFD splits an accented letter into its base letter and the combining mark. Taking the first
// character drops the accent, so "á" folds to "A". Ñ and ñ are kept apart as Ñ, because Spanish
// treats it as its own letter.
QChar fold(QChar c)
{
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
    const QChar base = decomposed.isEmpty() ? c : decomposed.at(0);
    if (c.unicode() == 0xF1 || c.unicode() == 0xD1)
        return QChar(0xD1);
    return base.toUpper();
}

// Without ci, texts compare by UTF-16 code unit and case counts. With ci, each character is
// folded, and Ñ weighs 'N' + 0.5 so it sorts between N and O: "NADA" < "ÑAME" < "OSO". When one
// text is a prefix of the other, the shorter sorts first: "CASA" < "CASAS".
int compareText(const QString &a, const QString &b, bool ci)
{
    if (!ci)
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    const int n = qMin(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const QChar fa = fold(a[i]), fb = fold(b[i]);
        if (fa == fb)
            continue;
        const double wa = fa.unicode() == 0xD1 ? 'N' + 0.5 : fa.unicode();
        const double wb = fb.unicode() == 0xD1 ? 'N' + 0.5 : fb.unicode();
        return wa < wb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

// Null sorts before every value, and two nulls are equal. Number, the integer types,
// auto-increment and logical all fall to the default branch and compare as doubles.
int compareValues(const QVariant &a, const QVariant &b, FieldType type, bool caseInsensitive)
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
    case FieldType::Text: case FieldType::Memo: case FieldType::FmtMemo:
        return compareText(a.toString(), b.toString(), caseInsensitive);
    case FieldType::Date: {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : (x == y ? 0 : 1);
    }
    case FieldType::Time: {
        const QTime x = a.toTime(), y = b.toTime();
        return x < y ? -1 : (x == y ? 0 : 1);
    }
    case FieldType::DateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x == y ? 0 : 1);
    }
    case FieldType::Blob: case FieldType::Graphic: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (x == y ? 0 : 1);
    }
    default: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x == y ? 0 : 1);
    }
    }
}

namespace {

// All rows stay in m_rows in physical order. m_view holds the positions of the rows that are not
// deleted and pass the filter, sorted by the order fields. Cursor calls read m_view through binary
// searches and slices. This base class refuses every write.
class MemorySource : public CursorSource {
public:
    // The next id is one past the highest given id: rows with ids 3 and 7 give 8.
    MemorySource(const QString &name, const QList<FieldDef> &fields, std::vector<Row> rows)
        : m_name(name), m_fields(fields), m_rows(std::move(rows))
    {
        for (const Row &r : m_rows)
            m_nextId = qMax(m_nextId, r.id + 1);
        rebuild();
    }

    QList<FieldDef> fieldDefs() const override { return m_fields; }
    QString tableName() const override { return m_name; }
    bool canWrite() const override { return false; }
    quint64 version() const override { return m_version; }

    void setOrder(const QList<int> &fields, bool caseInsensitive) override
    {
        m_order = fields;
        m_ci = caseInsensitive;
        rebuild();
    }
    void setFilter(const KeyFilter &filter) override
    {
        m_filter = filter;
        rebuild();
    }
    QList<int> order() const override { return m_order; }

    QList<Row> first(int n) override { return slice(0, n); }
    // The start may go negative; slice clamps it to 0. With 3 visible rows and n = 5 it starts at
    // -2 and returns all three.
    QList<Row> last(int n) override { return slice(int(m_view.size()) - n, n); }
    // upper() finds the first row ordered after the given one. Ties are broken by id, so the given
    // row itself is never repeated.
    QList<Row> after(const Row &row, int n) override
    {
        const int p = upper(row);
        return slice(p, n);
    }
    // The limit p stops the slice at the given row. With p = 2 and n = 5 the start is -3, clamped
    // to 0, and the rows at 0 and 1 come back.
    QList<Row> before(const Row &row, int n) override
    {
        const int p = lowerBound(row);
        return slice(p - n, n, p);
    }
    // Only the first min(key size, order size) order fields are compared. Without exact, this
    // yields the first row at or after the key; with exact, that row's prefix must equal the key.
    // A key past the last row gives nothing either way.
    std::optional<Row> seek(const QVariantList &key, bool exact) override
    {
        const int m = qMin(int(key.size()), int(m_order.size()));
        auto it = std::lower_bound(m_view.begin(), m_view.end(), key, [&](int idx, const QVariantList &k) {
            return comparePrefix(m_rows[idx], k, m) < 0;
        });
        if (it == m_view.end())
            return std::nullopt;
        if (exact && comparePrefix(m_rows[*it], key, m) != 0)
            return std::nullopt;
        return m_rows[*it];
    }
    // This is a linear scan of the visible rows only, so a row that is deleted or outside the
    // filter is not found.
    std::optional<Row> fetch(qint64 id) override
    {
        for (int idx : m_view)
            if (m_rows[idx].id == id)
                return m_rows[idx];
        return std::nullopt;
    }
    int count() override { return int(m_view.size()); }
    int countBefore(const Row &row) override { return lowerBound(row); }
    // The third argument is not used here.
    QList<Row> at(int offset, int n, int) override { return slice(offset, n); }
    // Rows are scanned in view order and the first match wins. Options bit 2 cuts the stored Text
    // or Memo value to the searched text's length, so "GARC" finds "GARCIA LOPEZ". Bit 1 compares
    // Text and Memo without case or accents. An empty field list matches the first visible row.
    std::optional<Row> locate(const QList<int> &fields, const QVariantList &values, int options) override
    {
        for (int idx : m_view) {
            const Row &r = m_rows[idx];
            bool match = true;
            for (int i = 0; i < fields.size() && match; ++i) {
                const FieldDef &f = m_fields.at(fields.at(i));
                QVariant v = r.values.value(fields.at(i));
                const QVariant want = values.value(i);
                const bool text = f.type == FieldType::Text || f.type == FieldType::Memo;
                if (text && (options & 2) && !v.isNull() && !want.isNull())
                    v = v.toString().left(want.toString().size());
                match = compareValues(v, want, f.type, text && (options & 1)) == 0 && v.isNull() == want.isNull();
            }
            if (match)
                return r;
        }
        return std::nullopt;
    }
    // Exact and case-sensitive: options 0.
    std::optional<Row> lookup(const QList<int> &fields, const QVariantList &values) override
    {
        return locate(fields, values, 0);
    }

    // The source's name is passed as the detail of each refused write.
    qint64 insert(QVariantList &) override { throw EngineError(ReadOnlyDataset, m_name); }
    void update(qint64, const QVariantList &) override { throw EngineError(ReadOnlyDataset, m_name); }
    void remove(qint64) override { throw EngineError(ReadOnlyDataset, m_name); }
    void empty() override { throw EngineError(ReadOnlyDataset, m_name); }

protected:
    // The id is the last tiebreak, so no two distinct rows compare equal. lowerBound, upper and
    // the view insertions depend on this.
    int compareRows(const Row &a, const Row &b) const
    {
        for (int f : m_order) {
            const int c = compareValues(a.values.value(f), b.values.value(f), m_fields.at(f).type, m_ci);
            if (c)
                return c;
        }
        return a.id < b.id ? -1 : (a.id == b.id ? 0 : 1);
    }
    int comparePrefix(const Row &r, const QVariantList &key, int m) const
    {
        for (int j = 0; j < m; ++j) {
            const int f = m_order.at(j);
            const int c = compareValues(r.values.value(f), key.at(j), m_fields.at(f).type, m_ci);
            if (c)
                return c;
        }
        return 0;
    }
    // none rejects every row. The equal values are checked against the leading order fields, and
    // the start and end limits are inclusive. Each list is cut to the number of order fields, so
    // extra values are ignored.
    bool passes(const Row &r) const
    {
        if (m_filter.none)
            return false;
        const int eqCount = qMin(int(m_filter.equal.size()), int(m_order.size()));
        if (comparePrefix(r, m_filter.equal, eqCount) != 0)
            return false;
        if (m_filter.range) {
            if (comparePrefix(r, m_filter.start, qMin(int(m_filter.start.size()), int(m_order.size()))) < 0)
                return false;
            if (comparePrefix(r, m_filter.end, qMin(int(m_filter.end.size()), int(m_order.size()))) > 0)
                return false;
        }
        return true;
    }
    // After every change the view is rebuilt and re-sorted from all rows. The version is raised so
    // holders of the source can tell their rows are out of date.
    void rebuild()
    {
        m_view.clear();
        for (int i = 0; i < int(m_rows.size()); ++i)
            if (!m_deleted.count(i) && passes(m_rows[i]))
                m_view.push_back(i);
        std::stable_sort(m_view.begin(), m_view.end(),
                         [&](int a, int b) { return compareRows(m_rows[a], m_rows[b]) < 0; });
        ++m_version;
    }
    int lowerBound(const Row &row) const
    {
        return int(std::lower_bound(m_view.begin(), m_view.end(), row,
                                    [&](int idx, const Row &r) { return compareRows(m_rows[idx], r) < 0; })
                   - m_view.begin());
    }
    int upper(const Row &row) const
    {
        return int(std::upper_bound(m_view.begin(), m_view.end(), row,
                                    [&](const Row &r, int idx) { return compareRows(r, m_rows[idx]) < 0; })
                   - m_view.begin());
    }
    // The end is the smaller of the limit (or the view size) and from + n. The start is clamped to
    // 0, so out-of-range requests yield fewer rows or none.
    QList<Row> slice(int from, int n, int limit = -1) const
    {
        QList<Row> out;
        const int end = qMin(limit < 0 ? int(m_view.size()) : limit, from + n);
        for (int i = qMax(0, from); i < end; ++i)
            out << m_rows[m_view[i]];
        return out;
    }

    QString m_name;                 // table or query name
    QList<FieldDef> m_fields;       // stored fields
    // Deleted rows stay here too, so a row's position always matches its place in the file for
    // DbfSource.
    std::vector<Row> m_rows;        // all rows, physical order
    std::set<int> m_deleted;        // positions of deleted rows
    std::vector<int> m_view;        // positions of visible rows, in order
    QList<int> m_order;             // order fields
    bool m_ci = false;              // text order without case and accents
    KeyFilter m_filter;             // master values and range
    quint64 m_version = 1;          // raised by every change
    qint64 m_nextId = 1;            // id of the next inserted row
};

// A dBASE file: rows in memory in file order (id = record number + 1),
// every change written through at once.
class DbfSource : public MemorySource {
public:
    // The base class starts empty, and the fields and rows are filled in afterwards. Types N and F
    // become Number with their length and decimals, D becomes Date, L becomes Logical, and every
    // other type becomes Text of its length. Deleted records are loaded and marked so that
    // position i stays record i.
    DbfSource(const QString &fileName, bool readOnly)
        : MemorySource(QFileInfo(fileName).fileName(), {}, {}), m_readOnly(readOnly)
    {
        m_file.open(fileName);
        for (const DbfField &f : m_file.fields()) {
            FieldDef d;
            d.name = f.name;
            switch (f.type) {
            case 'N': case 'F': d.type = FieldType::Number; d.size = f.length; d.decimals = f.decimals; break;
            case 'D': d.type = FieldType::Date; break;
            case 'L': d.type = FieldType::Logical; break;
            default: d.type = FieldType::Text; d.size = f.length; break;
            }
            m_fields << d;
        }
        for (int i = 0; i < m_file.recordCount(); ++i) {
            bool deleted = false;
            Row r;
            r.id = i + 1;
            r.values = m_file.readRecord(i, &deleted);
            m_rows.push_back(r);
            if (deleted)
                m_deleted.insert(i);
        }
        m_nextId = m_file.recordCount() + 1;
        rebuild();
    }

    bool canWrite() const override { return !m_readOnly; }

    // The file decides the record number. Matching rows enter the sorted view at their upper bound
    // rather than through a full rebuild.
    qint64 insert(QVariantList &values) override
    {
        const int index = m_file.appendRecord(values);
        // Records other programs appended meanwhile come in first, so that
        // a row's id stays its record number + 1.
        for (int i = int(m_rows.size()); i < index; ++i) {
            bool deleted = false;
            Row other;
            other.id = i + 1;
            other.values = m_file.readRecord(i, &deleted);
            m_rows.push_back(other);
            if (deleted)
                m_deleted.insert(i);
            else if (passes(other))
                m_view.insert(m_view.begin() + upper(other), i);
        }
        Row r;
        r.id = index + 1;
        r.values = values;
        m_rows.push_back(r);
        if (passes(r)) {
            const int pos = upper(r);
            m_view.insert(m_view.begin() + pos, int(m_rows.size()) - 1);
        }
        ++m_version;
        return r.id;
    }
    // A record as the file holds it now: another program may have rewritten
    // or deleted it (edits re-read their record here, under its lock).
    std::optional<Row> fetch(qint64 id) override
    {
        const int index = int(id - 1);
        if (index >= 0 && index < int(m_rows.size())) {
            bool deleted = false;
            const QVariantList values = m_file.readRecord(index, &deleted);
            if (deleted && !m_deleted.count(index)) {
                m_deleted.insert(index);
                rebuild();
            } else if (!deleted && values != m_rows[index].values) {
                m_rows[index].values = values;
                rebuild();
            }
        }
        return MemorySource::fetch(id);
    }

    // The same owner may lock a record it already holds, and true comes back without touching the
    // file. Another dataset in this process is refused without asking the file. Dataset A holding
    // id 5 gets true again, while B gets false.
    bool lock(qint64 id, const void *owner) override
    {
        auto it = m_lockOwners.constFind(id);
        if (it != m_lockOwners.constEnd())
            return it.value() == owner;
        if (!m_file.tryLockRecord(int(id - 1)))
            return false;
        m_lockOwners.insert(id, owner);
        return true;
    }
    // A call from a dataset that does not hold the lock is ignored, so one dataset cannot release
    // another's record.
    void unlock(qint64 id, const void *owner) override
    {
        auto it = m_lockOwners.find(id);
        if (it == m_lockOwners.end() || it.value() != owner)
            return;
        m_lockOwners.erase(it);
        m_file.unlockRecord(int(id - 1));
    }

    // The file is written before the in-memory row, then the view is rebuilt because the order
    // fields may have changed.
    void update(qint64 id, const QVariantList &values) override
    {
        const int index = int(id - 1);
        if (index < 0 || index >= int(m_rows.size()) || m_deleted.count(index))
            throw EngineError(RecordNotFound, m_name);
        m_file.writeRecord(index, values);
        m_rows[index].values = values;
        rebuild();
    }
    // Unlike update, a record already deleted is not refused; it is marked again.
    void remove(qint64 id) override
    {
        const int index = int(id - 1);
        if (index < 0 || index >= int(m_rows.size()))
            throw EngineError(RecordNotFound, m_name);
        m_file.markDeleted(index);
        m_deleted.insert(index);
        rebuild();
    }
    // The file and both row lists are emptied together, and the rebuild leaves an empty view.
    void empty() override
    {
        m_file.empty();
        m_rows.clear();
        m_deleted.clear();
        rebuild();
    }

private:
    DbfFile m_file;                          // the open file
    bool m_readOnly;                         // refuse writes
    // This records which dataset took each record lock through this source, so lock and unlock can
    // tell owners apart.
    QHash<qint64, const void *> m_lockOwners; // record ids locked -> owning dataset
};

} // namespace

// The rows are moved in, and the source's name is used in the texts of its refusals.
std::unique_ptr<CursorSource> makeMemorySource(const QString &name, const QList<FieldDef> &fields,
                                               std::vector<Row> rows)
{
    return std::make_unique<MemorySource>(name, fields, std::move(rows));
}

// The file is opened and read as the source is built.
std::unique_ptr<CursorSource> makeDbfSource(const QString &fileName, bool readOnly)
{
    return std::make_unique<DbfSource>(fileName, readOnly);
}

} // namespace engine
