// Engine internals: the ordered record sources a dataset's cursor reads
// through (SQLite tables, dBASE files, query results in memory).
#pragma once

#include "schema.h"

#include <QList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

class Database;
class DbfFile;

// One stored record: its id (bookmark) and the values of the stored fields.
struct Row {
    qint64 id = 0;          // row id; 0 for none
    QVariantList values;    // stored fields in the source's field order
};

// Which records the cursor sees: equality on the leading order fields
// (master link), and a tuple range on the leading order fields.
struct KeyFilter {
    QVariantList equal;     // master values for the first equal.size() order fields
    bool range = false;     // a range is set
    QVariantList start;     // range start (tuple, leading fields)
    QVariantList end;       // range end (tuple, leading fields)
    bool none = false;      // no record at all passes
};

// An ordered, filtered view over stored records. Every read returns rows in
// the current order (order fields, then row id); keys are never read whole.
class CursorSource {
public:
    virtual ~CursorSource() = default;

    virtual QList<FieldDef> fieldDefs() const = 0;     // stored fields, then declared calculated / lookup
    virtual QString tableName() const = 0;
    virtual bool canWrite() const = 0;
    virtual quint64 version() const = 0;               // changes whenever cached rows may be stale
    virtual const TableSchema *schema() const { return nullptr; }

    // Order by the given stored fields (indexes into fieldDefs()).
    virtual void setOrder(const QList<int> &fields, bool caseInsensitive) = 0;
    virtual void setFilter(const KeyFilter &filter) = 0;
    virtual QList<int> order() const = 0;

    virtual QList<Row> first(int n) = 0;
    virtual QList<Row> last(int n) = 0;                          // ascending order
    virtual QList<Row> after(const Row &row, int n) = 0;
    virtual QList<Row> before(const Row &row, int n) = 0;        // ascending order
    // First row whose leading order fields equal key (exact) or are not less (nearest).
    virtual std::optional<Row> seek(const QVariantList &key, bool exact) = 0;
    virtual std::optional<Row> fetch(qint64 id) = 0;             // only when inside the filter
    virtual int count() = 0;
    virtual int countBefore(const Row &row) = 0;
    // Rows from a 0-based position; total (the count, when known, else -1)
    // lets a source read far positions from the end instead.
    virtual QList<Row> at(int offset, int n, int total = -1) = 0;
    virtual std::optional<Row> locate(const QList<int> &fields, const QVariantList &values, int options) = 0;
    virtual std::optional<Row> lookup(const QList<int> &fields, const QVariantList &values) = 0;
    // Whether any stored record, inside the filter or not, has these values.
    virtual bool storedAnywhere(const QList<int> &fields, const QVariantList &values)
    {
        return lookup(fields, values).has_value();
    }

    virtual qint64 insert(QVariantList &values) = 0;             // fills auto-increment values
    virtual void update(qint64 id, const QVariantList &values) = 0;
    virtual void remove(qint64 id) = 0;
    virtual void empty() = 0;
    virtual bool lock(qint64, const void *) { return true; }
    virtual void unlock(qint64, const void *) {}
};

// Compares two values of a field type: null first; text optionally without
// case and accents (Spanish order).
int compareValues(const QVariant &a, const QVariant &b, FieldType type, bool caseInsensitive);

// SQLite table of a data folder.
std::unique_ptr<CursorSource> makeSqliteSource(std::shared_ptr<Database> db, const TableSchema &schema,
                                               bool readOnly = false);
// Rows held in memory (query results).
std::unique_ptr<CursorSource> makeMemorySource(const QString &name, const QList<FieldDef> &fields,
                                               std::vector<Row> rows);
// A dBASE file (rows in memory, every change written through to the file).
std::unique_ptr<CursorSource> makeDbfSource(const QString &fileName, bool readOnly);

} // namespace engine
