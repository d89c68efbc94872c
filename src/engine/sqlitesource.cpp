// The cursor source of a SQLite table: keyset reads around a key on the
// current order (never OFFSET scans to move), writes and record locks.
#include "cursorsource_p.h"
#include "database.h"
#include "recordlock.h"
#include "storage_p.h"

namespace engine {

namespace {

// A WHERE clause being built with its bound values.
struct Where {
    QStringList conds;                          // ANDed conditions
    QList<QPair<FieldType, QVariant>> params;   // bound values in order
    void add(const QString &cond) { conds << cond; }
    // Each bound value goes in together with its condition, because params are bound to the "?"
    // marks in the order those marks appear across the joined conditions. tupleBound appends to
    // conds and params directly and keeps the same order.
    void add(const QString &cond, FieldType type, const QVariant &value)
    {
        conds << cond;
        params.append({type, value});
    }
    // With no conditions the text is empty, so countWhere issues a bare "SELECT COUNT(*) FROM
    // <table>".
    QString text() const { return conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QLatin1String(" AND ")); }
};

// Every read goes through baseWhere (the current filter) and the current order. That order always
// ends on rowid, so no two rows compare equal and a keyset move from a row never skips or repeats
// one.
class SqliteSource : public CursorSource {
public:
    SqliteSource(std::shared_ptr<Database> db, const TableSchema &schema, bool readOnly)
        : m_db(std::move(db)), m_schema(schema), m_readOnly(readOnly)
    {
        // Column 0 of every SELECT is rowid and stored field i is column i+1; select() reads rows
        // back by that layout.
        QStringList cols{QStringLiteral("rowid")};
        for (const FieldDef &f : schema.fields())
            if (f.isStored()) {
                m_stored << f;
                cols << quoteId(f.name);
            }
        m_columns = cols.join(QLatin1String(", "));
        m_table = quoteId(schema.name());
        m_selectHead = QStringLiteral("SELECT %1 FROM %2").arg(m_columns, m_table);
        // Builds the order terms and ORDER BY clauses for an empty order (rowid only), so reads
        // work before any setOrder call.
        setOrder({}, false);
    }

    QList<FieldDef> fieldDefs() const override
    {
        // Stored fields come first, so index i here matches Row::values[i]; the unstored fields
        // follow them.
        QList<FieldDef> all = m_stored;
        for (const FieldDef &f : m_schema.fields())
            if (!f.isStored())
                all << f;
        return all;
    }
    QString tableName() const override { return m_schema.name(); }
    bool canWrite() const override { return !m_readOnly; }
    quint64 version() const override { return m_db->localVersion(); }
    const TableSchema *schema() const override { return &m_schema; }

    void setOrder(const QList<int> &fields, bool caseInsensitive) override
    {
        m_order = fields;
        m_ci = caseInsensitive;
        // The terms every statement of this order repeats, made once: finds
        // and moves run by the thousand.
        m_orderCols.clear();
        m_terms.clear();
        QStringList asc;
        QStringList desc;
        for (int j = 0; j < m_order.size(); ++j) {
            const FieldDef &f = orderField(j);
            QString c = quoteId(f.name);
            // Only text and memo columns get the case- and accent-blind collation; other types
            // compare as stored.
            if (m_ci && (f.type == FieldType::Text || f.type == FieldType::Memo))
                c += QLatin1String(" COLLATE NUVRAES");
            m_orderCols << c;
            m_terms.push_back({c + QStringLiteral(" = ?"), c + QStringLiteral(" IS NULL"), c + QStringLiteral(" >= ?"),
                               c + QStringLiteral(" > ?"), c + QStringLiteral(" IS NOT NULL")});
            asc << c;
            desc << c + QStringLiteral(" DESC");
        }
        // rowid closes both orders as the last tie-breaker, which makes the order total. after(),
        // before() and countBefore() rely on it at their deepest level.
        asc << QStringLiteral("rowid");
        desc << QStringLiteral("rowid DESC");
        m_orderAsc = QStringLiteral(" ORDER BY ") + asc.join(QLatin1String(", "));
        m_orderDesc = QStringLiteral(" ORDER BY ") + desc.join(QLatin1String(", "));
    }
    void setFilter(const KeyFilter &filter) override { m_filter = filter; }
    QList<int> order() const override { return m_order; }

    QList<Row> first(int n) override { return select(baseWhere(), false, n); }
    QList<Row> last(int n) override
    {
        // The rows come from the end in descending order and are reversed here, so callers always
        // get them in ascending order.
        QList<Row> rows = select(baseWhere(), true, n);
        std::reverse(rows.begin(), rows.end());
        return rows;
    }

    QList<Row> after(const Row &row, int n) override
    {
        QList<Row> out;
        const int k = m_order.size();
        // Keyset read from the deepest level up: each pass keeps the first "level" order fields
        // equal to the row's and asks for the next field strictly beyond. With order (city, name)
        // and row ("Lima", "Ana", rowid 7) the passes are city = 'Lima' AND name = 'Ana' AND rowid
        // > 7, then city = 'Lima' AND name > 'Ana', then city > 'Lima'. Each pass's rows sort
        // after the previous pass's, so appending keeps the order.
        for (int level = k; level >= 0 && out.size() < n; --level) {
            Where w = baseWhere();
            for (int j = 0; j < level; ++j)
                eq(w, j, keyOf(row, j));
            if (level == k) {
                w.add(QStringLiteral("rowid > ?"), FieldType::Integer, row.id);
            } else {
                const QVariant v = keyOf(row, level);
                // Nulls sort first in SQLite, so every non-null value lies beyond a null key.
                if (v.isNull())
                    w.add(col(level) + QStringLiteral(" IS NOT NULL"));
                else
                    w.add(col(level) + QStringLiteral(" > ?"), type(level), v);
            }
            // Only the rows still missing are asked for; the loop ends once n rows are collected.
            out += select(w, false, n - out.size());
        }
        return out;
    }

    QList<Row> before(const Row &row, int n) override
    {
        QList<Row> out;
        const int k = m_order.size();
        // Mirror of after(), read descending and reversed at the end. At a shallower level the
        // rows before the given row are both the smaller values and the nulls, since nulls sort
        // below any value.
        for (int level = k; level >= 0 && out.size() < n; --level) {
            QList<Where> parts;
            Where w = baseWhere();
            for (int j = 0; j < level; ++j)
                eq(w, j, keyOf(row, j));
            if (level == k) {
                w.add(QStringLiteral("rowid < ?"), FieldType::Integer, row.id);
                parts << w;
            } else {
                const QVariant v = keyOf(row, level);
                // Nothing sorts before a null at this level, so this pass is skipped.
                if (v.isNull())
                    continue;
                Where less = w;
                less.add(col(level) + QStringLiteral(" < ?"), type(level), v);
                Where nulls = w;
                nulls.add(col(level) + QStringLiteral(" IS NULL"));
                // In descending order the smaller non-null values come before the nulls, so "less"
                // must be selected before "nulls".
                parts << less << nulls;
            }
            for (const Where &p : parts)
                if (out.size() < n)
                    out += select(p, true, n - out.size());
        }
        std::reverse(out.begin(), out.end());
        return out;
    }

    std::optional<Row> seek(const QVariantList &key, bool exact) override
    {
        // Key values beyond the order's fields are ignored. With no order or an empty key, seek
        // returns the first row of the filtered order.
        const int m = qMin(int(key.size()), int(m_order.size()));
        if (exact || m == 0) {
            Where all = baseWhere();
            for (int j = 0; j < m; ++j)
                eq(all, j, key.at(j));
            const QList<Row> rows = select(all, false, 1);
            return rows.isEmpty() ? std::nullopt : std::optional<Row>(rows.first());
        }
        // The first key not less than key: the last given field ">=" with the
        // others equal, then each shorter prefix with its next field ">".
        for (int level = m - 1; level >= 0; --level) {
            Where w = baseWhere();
            for (int j = 0; j < level; ++j)
                eq(w, j, key.at(j));
            const QVariant v = key.at(level);
            const Terms &t = m_terms[size_t(level)];
            if (level == m - 1) {
                // A null last value bounds nothing, since every value is at least null, so that
                // pass keeps only the leading equalities. Example: key ("Lima", "B") tries city =
                // 'Lima' AND name >= 'B', then city > 'Lima'.
                if (!v.isNull())
                    w.add(t.notLess, type(level), v);
            } else if (v.isNull()) {
                w.add(t.notNull);
            } else {
                w.add(t.greater, type(level), v);
            }
            const QList<Row> rows = select(w, false, 1);
            if (!rows.isEmpty())
                return rows.first();
        }
        return std::nullopt;
    }

    std::optional<Row> fetch(qint64 id) override
    {
        Where w = baseWhere();
        w.add(QStringLiteral("rowid = ?"), FieldType::Integer, id);
        // A single rowid needs no ORDER BY. The filter still applies, so a row outside it is not
        // found.
        const QList<Row> rows = select(w, false, 1, false);
        return rows.isEmpty() ? std::nullopt : std::optional<Row>(rows.first());
    }

    bool storedAnywhere(const QList<int> &fields, const QVariantList &values) override
    {
        // No baseWhere here: the check covers the whole table, whatever the filter.
        Where w;
        addEquals(w, fields, values);
        return !select(w, false, 1, false).isEmpty();
    }

    int count() override { return countWhere(baseWhere()); }

    // The row's 0-based position in the filtered order. It uses the same decomposition as
    // before(), with each part counted instead of read.
    int countBefore(const Row &row) override
    {
        int total = 0;
        const int k = m_order.size();
        for (int level = k; level >= 0; --level) {
            Where w = baseWhere();
            for (int j = 0; j < level; ++j)
                eq(w, j, keyOf(row, j));
            if (level == k) {
                w.add(QStringLiteral("rowid < ?"), FieldType::Integer, row.id);
                total += countWhere(w);
            } else {
                const QVariant v = keyOf(row, level);
                if (v.isNull())
                    continue;
                Where less = w;
                less.add(col(level) + QStringLiteral(" < ?"), type(level), v);
                w.add(col(level) + QStringLiteral(" IS NULL"));
                total += countWhere(less) + countWhere(w);
            }
        }
        return total;
    }

    QList<Row> at(int offset, int n, int total) override
    {
        // Near positions, or an unknown total (negative), are read forward with OFFSET from the
        // start.
        if (total < 0 || offset <= total / 2)
            return select(baseWhere(), false, n, true, offset);
        // Far positions are read backwards from the end of the index.
        const int end = qMin(total, offset + n);
        // Example: total 1000, offset 900, n 50 gives end 950 and count 50. The read goes
        // descending past the last 50 rows and is reversed into rows 900 to 949. Offset 990 clips
        // end to 1000 and count to 10; an offset at or past total returns nothing.
        const int count = end - offset;
        if (count <= 0)
            return {};
        QList<Row> rows = select(baseWhere(), true, count, true, total - end);
        std::reverse(rows.begin(), rows.end());
        return rows;
    }

    // Bit 1 of options compares text without case and accents, and bit 2 matches text values as
    // prefixes. The first match in the current order within the filter is returned.
    std::optional<Row> locate(const QList<int> &fields, const QVariantList &values, int options) override
    {
        Where w = baseWhere();
        for (int i = 0; i < fields.size(); ++i) {
            const FieldDef &f = m_stored.at(fields.at(i));
            // A missing value reads as null, and a null value always asks for a null field,
            // whatever the options.
            const QVariant v = values.value(i);
            const bool text = f.type == FieldType::Text || f.type == FieldType::Memo;
            QString c = quoteId(f.name);
            if (v.isNull()) {
                w.add(c + QStringLiteral(" IS NULL"));
                continue;
            }
            if (text && (options & 1))
                c += QLatin1String(" COLLATE NUVRAES");
            if (text && (options & 2))
                w.add(QStringLiteral("substr(%1, 1, %2) = ?").arg(c).arg(v.toString().size()), f.type, v);
            else
                w.add(c + QStringLiteral(" = ?"), f.type, v);
        }
        const QList<Row> rows = select(w, false, 1);
        return rows.isEmpty() ? std::nullopt : std::optional<Row>(rows.first());
    }

    std::optional<Row> lookup(const QList<int> &fields, const QVariantList &values) override
    {
        Where w = baseWhere();
        addEquals(w, fields, values);
        // Exact lookup within the filter, with no ORDER BY, so when several rows match, SQLite may
        // return any one of them.
        const QList<Row> rows = select(w, false, 1, false);
        return rows.isEmpty() ? std::nullopt : std::optional<Row>(rows.first());
    }

    // values must hold one entry per stored field. AutoInc entries are replaced in place by the
    // number given to the row, so the caller sees it.
    qint64 insert(QVariantList &values) override
    {
        // The commit, and so the version bump, are reached only when every statement before them
        // returned normally.
        WriteScope scope(*m_db);
        QStringList cols, marks;
        for (int i = 0; i < m_stored.size(); ++i) {
            const FieldDef &f = m_stored.at(i);
            if (f.type == FieldType::AutoInc)
                values[i] = nextAutoInc(f.name, values.at(i));
            cols << quoteId(f.name);
            marks << QStringLiteral("?");
        }
        {
            Statement s(*m_db, QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                                   .arg(m_table, cols.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
            s.setTable(m_schema.name());
            for (int i = 0; i < m_stored.size(); ++i)
                s.bind(i + 1, m_stored.at(i).type, values.at(i));
            s.run();
        }
        // A row that landed on an id freed before was moved above every id
        // the table used (SQLite still reports where it landed): then it is
        // the table's last row, as no other write comes in between.
        qint64 id = sqlite3_last_insert_rowid(m_db->handle());
        {
            Statement s(*m_db, QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(m_table));
            s.bind(1, FieldType::Integer, id);
            if (!s.step()) {
                Statement last(*m_db, QStringLiteral("SELECT max(rowid) FROM %1").arg(m_table));
                if (last.step())
                    id = last.int64(0);
            }
        }
        scope.commit();
        // Bumped after the commit, so version() changes only for committed writes.
        m_db->bumpLocalVersion();
        return id;
    }

    // values must hold one entry per stored field; every stored column is rewritten, not only the
    // changed ones.
    void update(qint64 id, const QVariantList &values) override
    {
        WriteScope scope(*m_db);
        QStringList sets;
        for (const FieldDef &f : m_stored)
            sets << quoteId(f.name) + QStringLiteral(" = ?");
        {
            Statement s(*m_db, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(m_table, sets.join(QLatin1String(", "))));
            s.setTable(m_schema.name());
            for (int i = 0; i < m_stored.size(); ++i)
                s.bind(i + 1, m_stored.at(i).type, values.at(i));
            // The rowid is the last mark, after one mark per stored field.
            s.bind(m_stored.size() + 1, FieldType::Integer, id);
            s.run();
            // No changed row means the rowid no longer exists; the throw leaves the scope
            // uncommitted and the version unbumped.
            if (sqlite3_changes(m_db->handle()) == 0)
                throw EngineError(RecordNotFound, QStringLiteral("Otro usuario ha borrado el registro de la tabla %1.")
                                                       .arg(tableLabel(m_schema.name())),
                                  m_schema.name());
        }
        scope.commit();
        m_db->bumpLocalVersion();
    }

    void remove(qint64 id) override
    {
        WriteScope scope(*m_db);
        {
            Statement s(*m_db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(m_table));
            s.setTable(m_schema.name());
            s.bind(1, FieldType::Integer, id);
            // A rowid that no longer exists deletes nothing and raises no error here.
            s.run();
        }
        scope.commit();
        m_db->bumpLocalVersion();
    }

    // Emptying is done by the Database by table name; this method adds no version bump of its own.
    void empty() override { m_db->emptyTable(m_schema.name()); }

    bool lock(qint64 id, const void *owner) override
    {
        // Record locks live in the folder's lock file, keyed by table name and rowid. The same
        // owner pointer is passed to tryLock and to unlock.
        return m_db->lockFile().tryLock(m_schema.name(), id, owner);
    }
    void unlock(qint64 id, const void *owner) override { m_db->lockFile().unlock(m_schema.name(), id, owner); }

private:
    // A given value raises the counter to at least given+1 and is kept as it is. With next = 5, a
    // given 9 makes next 10 and a given 3 leaves it at 5.
    QVariant nextAutoInc(const QString &field, const QVariant &given)
    {
        if (!given.isNull()) {
            Statement s(*m_db, QStringLiteral("UPDATE _nuvra_autoinc SET next = max(next, ? + 1) WHERE name = ? AND field = ?"));
            s.bind(1, FieldType::Integer, given);
            s.bindAny(2, m_schema.name());
            s.bindAny(3, field);
            s.run();
            return given;
        }
        // With no given value, the counter is incremented and its previous value comes back
        // through RETURNING.
        Statement s(*m_db, QStringLiteral("UPDATE _nuvra_autoinc SET next = next + 1 WHERE name = ? AND field = ? "
                                          "RETURNING next - 1"));
        s.bindAny(1, m_schema.name());
        s.bindAny(2, field);
        // Without a counter row for this table and field, no row is updated and the value is 1.
        QVariant v = s.step() ? QVariant(int(s.int64(0))) : QVariant(1);
        // Steps the statement to its end so no row of it is left unread.
        while (s.step()) {
        }
        return v;
    }

    const FieldDef &orderField(int j) const { return m_stored.at(m_order.at(j)); }
    FieldType type(int j) const { return orderField(j).type; }
    const QString &col(int j) const { return m_orderCols.at(j); }
    // The column as a term no index serves (same collation).
    QString plainCol(int j) const { return QLatin1Char('+') + col(j); }
    QVariant keyOf(const Row &row, int j) const { return row.values.value(m_order.at(j)); }

    void eq(Where &w, int j, const QVariant &v) const
    {
        // "= NULL" is never true in SQL, so a null key value becomes IS NULL.
        if (v.isNull())
            w.add(m_terms[size_t(j)].isNull);
        else
            w.add(m_terms[size_t(j)].eq, type(j), v);
    }

    // One bound of a range on the order fields from..from+m-1 (values are
    // the tuple's leading values): lower is ">=", else "<=", in the index's
    // order, where null sorts first. The first field gets a plain bound the
    // index serves; a longer tuple is then checked exactly on unindexed
    // terms ("+column"), so that SQLite never plans the check as an OR of
    // index scans.
    void tupleBound(Where &w, const QVariantList &values, bool lower, int from, bool nullsExcluded) const
    {
        // Takes only as many values as order fields remain from "from"; an empty tuple adds no
        // bound.
        const int m = qMin(int(values.size()), int(m_order.size()) - from);
        if (m <= 0)
            return;
        const QVariant v0 = values.at(0);
        // A lower bound with a null first value adds no first-field term, since every value is at
        // least null. An upper bound keeps nulls unless the start already excludes them.
        if (!v0.isNull()) {
            if (lower)
                w.add(col(from) + QStringLiteral(" >= ?"), type(from), v0);
            else if (nullsExcluded)
                w.add(col(from) + QStringLiteral(" <= ?"), type(from), v0);
            else
                w.add(QStringLiteral("(%1 <= ? OR %1 IS NULL)").arg(col(from)), type(from), v0);
        } else if (!lower && m == 1) {
            // A lone null upper bound admits only nulls.
            w.add(col(from) + QStringLiteral(" IS NULL"));
        }
        if (m == 1)
            return;
        // Exact tuple comparison: some level where the leading fields are
        // equal and the next one is strictly beyond, or all are equal.
        QStringList alternatives;
        QList<QPair<FieldType, QVariant>> params;
        // Example: lower ("Lima", "B") from field 0 gives city >= 'Lima' and then (+city > 'Lima')
        // OR (+city = 'Lima' AND +name > 'B') OR (+city = 'Lima' AND +name = 'B'). The last
        // alternative (level m) makes the bound inclusive.
        for (int level = 0; level <= m; ++level) {
            QStringList conds;
            QList<QPair<FieldType, QVariant>> p;
            bool possible = true;
            for (int j = 0; j < level && j < m; ++j) {
                const QVariant v = values.at(j);
                if (v.isNull())
                    conds << plainCol(from + j) + QStringLiteral(" IS NULL");
                else {
                    conds << plainCol(from + j) + QStringLiteral(" = ?");
                    p.append({type(from + j), v});
                }
            }
            if (level < m) {
                const QVariant v = values.at(level);
                const QString c = plainCol(from + level);
                if (lower) {
                    if (v.isNull())
                        conds << c + QStringLiteral(" IS NOT NULL");
                    else {
                        conds << c + QStringLiteral(" > ?");
                        p.append({type(from + level), v});
                    }
                } else {
                    // Nothing lies strictly below null, so this alternative is dropped.
                    if (v.isNull())
                        possible = false;
                    else {
                        conds << QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(c);
                        p.append({type(from + level), v});
                    }
                }
            }
            if (!possible)
                continue;
            alternatives << (conds.isEmpty() ? QStringLiteral("1") : QLatin1Char('(') + conds.join(QLatin1String(" AND ")) + QLatin1Char(')'));
            // Parameters are gathered per alternative in the order of their marks, which keeps
            // Where's binding order.
            params += p;
        }
        w.conds << QLatin1Char('(') + alternatives.join(QLatin1String(" OR ")) + QLatin1Char(')');
        w.params += params;
    }

    // Each field equal to its value; a null value asks for a null field.
    void addEquals(Where &w, const QList<int> &fields, const QVariantList &values) const
    {
        for (int i = 0; i < fields.size(); ++i) {
            const FieldDef &f = m_stored.at(fields.at(i));
            // A missing value reads as null and asks for a null field; the comparison uses no
            // collation.
            if (values.value(i).isNull())
                w.add(quoteId(f.name) + QStringLiteral(" IS NULL"));
            else
                w.add(quoteId(f.name) + QStringLiteral(" = ?"), f.type, values.value(i));
        }
    }

    Where baseWhere() const
    {
        Where w;
        // An empty filter ("0") matches no row, so every read and count through baseWhere returns
        // nothing.
        if (m_filter.none) {
            w.add(QStringLiteral("0"));
            return w;
        }
        // Master values fix the leading order fields; values beyond the order are ignored.
        for (int j = 0; j < m_filter.equal.size() && j < m_order.size(); ++j)
            eq(w, j, m_filter.equal.at(j));
        if (m_filter.range) {
            // Leading fields where start and end agree are equalities (an
            // index seek); the rest of the tuples bound the scan.
            int common = 0;
            // Example: start ("Lima", "A") and end ("Lima", "M") share city, giving city = 'Lima'
            // and bounds on name only. Both sides must also agree on nullness, not just compare
            // equal.
            while (common < m_filter.start.size() && common < m_filter.end.size() && common < m_order.size()
                   && compareValues(m_filter.start.at(common), m_filter.end.at(common), type(common), m_ci) == 0
                   && m_filter.start.at(common).isNull() == m_filter.end.at(common).isNull())
                ++common;
            for (int j = 0; j < common; ++j)
                eq(w, j, m_filter.start.at(j));
            const QVariantList start = m_filter.start.mid(common);
            const QVariantList end = m_filter.end.mid(common);
            // A non-null start on the first free field already keeps nulls out.
            const bool nullsExcluded = !start.isEmpty() && !start.at(0).isNull();
            tupleBound(w, start, true, common, nullsExcluded);
            tupleBound(w, end, false, common, nullsExcluded);
        }
        return w;
    }

    const QString &orderBy(bool desc) const { return desc ? m_orderDesc : m_orderAsc; }

    QList<Row> select(const Where &w, bool desc, int limit, bool ordered = true, int offset = 0)
    {
        QList<Row> rows;
        // A zero or negative limit returns no rows without running a query.
        if (limit <= 0)
            return rows;
        QString sql;
        // Only a capacity estimate; the string grows past it when needed.
        sql.reserve(m_selectHead.size() + m_orderDesc.size() + 40 * (w.conds.size() + 1));
        sql += m_selectHead;
        if (!w.conds.isEmpty()) {
            sql += QLatin1String(" WHERE ");
            for (qsizetype i = 0; i < w.conds.size(); ++i) {
                if (i > 0)
                    sql += QLatin1String(" AND ");
                sql += w.conds.at(i);
            }
        }
        if (ordered)
            sql += orderBy(desc);
        sql += QLatin1String(" LIMIT ?");
        if (offset > 0)
            sql += QLatin1String(" OFFSET ?");
        // (OFFSET only serves grid pages; moves and finds go by key.)
        Statement s(*m_db, sql);
        s.setTable(m_schema.name());
        // Marks are bound in text order: the WHERE values, then the limit, then the offset when
        // present.
        int i = 1;
        for (const auto &p : w.params)
            s.bind(i++, p.first, p.second);
        s.bind(i++, FieldType::Integer, limit);
        if (offset > 0)
            s.bind(i++, FieldType::Integer, offset);
        while (s.step()) {
            Row r;
            r.id = s.int64(0);
            r.values.reserve(m_stored.size());
            for (int c = 0; c < m_stored.size(); ++c)
                r.values << s.value(c + 1, m_stored.at(c).type);
            rows << r;
        }
        return rows;
    }

    int countWhere(const Where &w)
    {
        Statement s(*m_db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(m_table) + w.text());
        s.setTable(m_schema.name());
        int i = 1;
        for (const auto &p : w.params)
            s.bind(i++, p.first, p.second);
        // COUNT(*) yields one row; a step that returns no row reads as 0.
        return s.step() ? int(s.int64(0)) : 0;
    }

    std::shared_ptr<Database> m_db;   // folder
    TableSchema m_schema;             // stored layout
    QList<FieldDef> m_stored;         // stored fields in column order
    QString m_columns;                // "rowid, col, ..."
    QString m_table;                  // quoted SQL name
    QList<int> m_order;               // order fields (indexes into m_stored)
    bool m_ci = false;                // text order without case and accents
    QStringList m_orderCols;          // each order field as a term (collation included)
    struct Terms {
        QString eq, isNull, notLess, greater, notNull;   // "<col> = ?", " IS NULL", " >= ?", " > ?", " IS NOT NULL"
    };
    // One entry per order field, at the same index as m_order; rebuilt by setOrder.
    std::vector<Terms> m_terms;       // the conditions finds put on each order field
    QString m_orderAsc;               // " ORDER BY ..., rowid"
    QString m_orderDesc;              // the same descending
    QString m_selectHead;             // "SELECT <columns> FROM <table>"
    KeyFilter m_filter;               // master values and range
    bool m_readOnly = false;          // refuse writes
};

} // namespace

std::unique_ptr<CursorSource> makeSqliteSource(std::shared_ptr<Database> db, const TableSchema &schema,
                                               bool readOnly)
{
    // readOnly is reported through canWrite().
    return std::make_unique<SqliteSource>(std::move(db), schema, readOnly);
}

} // namespace engine
