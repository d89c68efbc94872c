// Table cursors: opening a folder's SQLite table or dBASE file, index order,
// key finds, ranges and the master/detail link.
#include "table.h"

#include "database.h"
#include "dataset_p.h"
#include "dbffile.h"
#include "session.h"
#include "storage_p.h"

#include <QDir>
#include <QFileInfo>

namespace engine {

namespace {

QStringList splitNames(const QString &names)
{
    // Splits a semicolon list, trimming each name and dropping empty entries, so "a; b;;" gives a
    // and b.
    QStringList out;
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out << n.trimmed();
    return out;
}

QVariantList toList(const QVariant &values)
{
    // A list is used as the key as it is. Any other value, null included, becomes a one-element
    // key.
    if (values.typeId() == QMetaType::QVariantList)
        return values.toList();
    return {values};
}

// The dBASE file of a folder named fileName, found case-insensitively; the
// name as given when none exists yet.
QString dbfPath(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    for (const QString &entry : dir.entryList(QDir::Files))
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return dir.filePath(fileName);
}

} // namespace

Table::Table(QObject *parent) : Dataset(parent) {}

Table::~Table()
{
    // Drops the signal connections to the master, removes this table from a master Table's detail
    // list and clears each detail's master pointer that still points here, so neither side keeps a
    // stale pointer.
    for (const auto &c : std::as_const(m_masterConnections))
        disconnect(c);
    if (auto *master = qobject_cast<Table *>(m_master.data()))
        master->m_details.removeAll(this);
    for (Table *detail : std::as_const(m_details))
        if (detail && detail->m_master == this)
            detail->m_master = nullptr;
}

QString Table::sqlName() const { return tableSqlName(m_tableName); }

// A name ending in .dbf, in any letter case, opens a dBASE file; every other name is an SQLite
// table.
bool Table::isDbf() const { return m_tableName.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive); }

Database &Table::database() const
{
    checkActive();
    // dBASE files have no Database, so asking for one is an InvalidRequest.
    if (isDbf())
        throw EngineError(InvalidRequest, QStringLiteral("%1 es un fichero dBASE.").arg(m_tableName));
    // The open source keeps this folder's Database alive.
    return *Database::open(Session::instance().resolveFolder(m_databaseName));
}

std::unique_ptr<CursorSource> Table::createSource()
{
    if (m_tableName.isEmpty())
        throw EngineError(TableNotFound, QStringLiteral("%1 no tiene nombre de tabla.").arg(name()));
    const QString folder = Session::instance().resolveFolder(m_databaseName);
    if (isDbf()) {
        // A dBASE file must already exist to open; createTable is what makes one.
        const QString path = dbfPath(folder, m_tableName);
        if (!QFileInfo::exists(path))
            throw EngineError(TableNotFound, path, m_tableName);
        return makeDbfSource(path, m_readOnly);
    }
    // The SQLite source gets the table's stored schema from the folder's shared Database.
    std::shared_ptr<Database> db = Database::open(folder);
    TableSchema schema = db->schema(sqlName());
    return makeSqliteSource(db, schema, m_readOnly);
}

QStringList Table::indexFields() const
{
    // Precedence: explicit field names first, then nothing while closed. Next, for dBASE, an index
    // name that is also a field. An empty index name means the primary key, and a named index
    // counts only if it orders cursors, not only queries.
    if (!m_indexFieldNames.isEmpty())
        return splitNames(m_indexFieldNames);
    if (!isActive())
        return {};
    const TableSchema *schema = source()->schema();
    if (!schema) {
        // A dBASE file's index is named after its key field.
        if (!m_indexName.isEmpty() && findField(m_indexName))
            return {m_indexName};
        return {};
    }
    if (m_indexName.isEmpty())
        return schema->primaryKeyFields();
    const IndexDef *index = schema->findIndex(m_indexName);
    // An unknown or query-only index yields no fields here; applyOrder is where it raises
    // IndexNotFound.
    return index && !schema->ordersQueriesOnly(*index) ? index->fields : QStringList();
}

QStringList Table::indexNames() const
{
    QStringList out;
    if (!isActive())
        return out;
    // Without a schema, as with a dBASE source, no index names are listed.
    if (const TableSchema *schema = source()->schema())
        for (const IndexDef &i : schema->indexes())
            if (!schema->ordersQueriesOnly(i))
                out << i.name;
    return out;
}

void Table::applyOrder(bool keepPosition, bool reposition)
{
    if (!isActive())
        return;
    CursorSource *src = source();
    bool ci = false;
    const TableSchema *schema = src->schema();
    // An index name is checked only when no field names are set, since field names override it.
    if (m_indexFieldNames.isEmpty() && !m_indexName.isEmpty()) {
        const IndexDef *index = schema ? schema->findIndex(m_indexName) : nullptr;
        if (index && schema->ordersQueriesOnly(*index))
            index = nullptr;   // an order of queries, not of cursors
        if (!index && isDbf() && findField(m_indexName)) {
            // A dBASE index is named after its field ("COD").
        } else if (!index) {
            throw EngineError(IndexNotFound,
                              QStringLiteral("La tabla %1 no tiene el índice %2.")
                                  .arg(tableLabel(sqlName()), m_indexName),
                              sqlName());
        } else {
            // Case-insensitive order comes only from a named index; an order given by field names
            // leaves ci false.
            ci = index->caseInsensitive;
        }
    }
    const QStringList names = indexFields();
    QList<int> order;
    // Each order field is mapped from its dataset index to the source's column through
    // sourceIndex.
    for (const QString &n : names) {
        const Field &f = fieldByName(n);
        order << priv()->sourceIndex.at(f.index());
    }
    src->setOrder(order, ci);
    // Master values and range sit on the leading fields of the new order.
    KeyFilter filter;
    if (m_master) {
        // The master values and whether they are already stored are recorded, so masterChanged can
        // later tell when nothing relevant moved.
        filter.equal = masterValues();
        filter.none = masterValuesTaken(filter.equal);
        m_lastMasterValues = filter.equal;
        m_lastMasterTaken = filter.none;
        m_masterApplied = true;
    }
    if (m_rangeActive) {
        filter.range = true;
        // Range bounds are converted against the current order's field names, so they apply to its
        // leading fields.
        filter.start = convertKey(names, m_rangeStart);
        filter.end = convertKey(names, m_rangeEnd);
    }
    src->setFilter(filter);
    // setIndexName, setIndexFieldNames and cancelRange ask resync to keep the position; setRange,
    // setMasterSource and masterChanged pass false.
    if (reposition)
        resync(keepPosition);
}

void Table::sourceOpened()
{
    applyOrder(false, false);  // open() reads the first record itself
}

void Table::sourceClosing() {}

void Table::setIndexName(const QString &name)
{
    // Only an active table must be in browse mode; a closed one just stores the name.
    if (isActive())
        checkBrowseMode();
    const QString previous = m_indexName;
    const QString previousFields = m_indexFieldNames;
    m_indexName = name;
    m_indexFieldNames.clear();
    // If the new index cannot be applied, the previous name and fields are restored and applied
    // before the error is rethrown, so the table keeps a working order.
    try {
        applyOrder(true);
    } catch (...) {
        m_indexName = previous;
        m_indexFieldNames = previousFields;
        applyOrder(true);
        throw;
    }
}

void Table::setIndexFieldNames(const QString &fieldNames)
{
    if (isActive())
        checkBrowseMode();
    m_indexFieldNames = fieldNames;
    // Field names and an index name exclude each other, so setting one clears the other.
    m_indexName.clear();
    applyOrder(true);
}

bool Table::findKey(const QVariant &values)
{
    checkActive();
    checkBrowseMode();
    const QStringList names = indexFields();
    const QVariantList key = convertKey(names, toList(values));
    // Asks for an exact match on the key converted to the index fields' types; without one it
    // returns false without calling positionOn.
    std::optional<Row> row = source()->seek(key, true);
    if (!row)
        return false;
    positionOn(*row);
    return true;
}

void Table::findNearest(const QVariant &values)
{
    checkActive();
    checkBrowseMode();
    const QStringList names = indexFields();
    const QVariantList key = convertKey(names, toList(values));
    // A non-exact seek; when it finds no row, the cursor goes to the last record.
    std::optional<Row> row = source()->seek(key, false);
    if (row) {
        positionOn(*row);
        return;
    }
    last();
}

void Table::setRange(const QVariant &startValues, const QVariant &endValues)
{
    if (isActive())
        checkBrowseMode();
    // Bounds are kept unconverted and converted again on each applyOrder, so a later index change
    // reapplies them to the new leading fields.
    m_rangeStart = toList(startValues);
    m_rangeEnd = toList(endValues);
    m_rangeActive = true;
    applyOrder(false);
}

void Table::cancelRange()
{
    if (isActive())
        checkBrowseMode();
    m_rangeActive = false;
    m_rangeStart.clear();
    m_rangeEnd.clear();
    applyOrder(true);
}

void Table::setMasterSource(Dataset *master, const QString &masterFields)
{
    // The old connections and detail-list entry are removed before the new master is linked, so a
    // table is never driven by two masters.
    for (const auto &c : std::as_const(m_masterConnections))
        disconnect(c);
    m_masterConnections.clear();
    if (auto *old = qobject_cast<Table *>(m_master.data()))
        old->m_details.removeAll(this);
    m_master = master;
    m_masterFields = masterFields;
    if (master) {
        if (auto *t = qobject_cast<Table *>(master))
            t->m_details.append(this);
        m_masterConnections << connect(master, &Dataset::scrolled, this, &Table::masterChanged)
                            << connect(master, &Dataset::dataChanged, this, &Table::masterChanged)
                            << connect(master, &Dataset::recordChanged, this, &Table::masterChanged)
                            << connect(master, &Dataset::stateChanged, this, &Table::masterChanged)
                            << connect(master, &Dataset::fieldChanged, this, [this](Field *f) {
                                   // A field change matters only for one of the master fields,
                                   // compared case-insensitively.
                                   for (const QString &n : splitNames(m_masterFields))
                                       if (f->name().compare(n, Qt::CaseInsensitive) == 0) {
                                           masterChanged();
                                           return;
                                       }
                               });
        // Clearing m_master when the master is destroyed makes later calls see no master.
        m_masterConnections << connect(master, &QObject::destroyed, this, [this] { m_master = nullptr; });
    }
    if (isActive())
        applyOrder(false);
}

void Table::masterChanged()
{
    if (!isActive() || !m_master)
        return;
    // Same master values: nothing to do (a scroll within equal keys). When
    // only the master's state changed (a new master row stored or dropped),
    // a detail row being edited is left alone rather than posted for it.
    const QVariantList values = masterValues();
    if (m_masterApplied && values == m_lastMasterValues
        && (isEditing() || masterValuesTaken(values) == m_lastMasterTaken))
        return;
    checkBrowseMode();
    applyOrder(false);
}

QVariantList Table::masterValues() const
{
    QVariantList values;
    for (const QString &n : splitNames(m_masterFields)) {
        Field *mf = m_master ? m_master->findField(n) : nullptr;
        // A missing master field or an inactive master gives a null key part.
        values << (mf && m_master->isActive() ? mf->value() : QVariant());
    }
    // Master values are converted against the detail's leading index fields, one per master field,
    // so two master fields use the first two index fields.
    return convertKey(indexFields().mid(0, values.size()), values);
}

bool Table::masterValuesTaken(const QVariantList &values) const
{
    // Stored rows are checked only when hiding is on and the master is a Table inserting a record.
    if (!m_hideStoredMasterRows)
        return false;
    auto *master = qobject_cast<Table *>(m_master.data());
    if (!master || !master->isActive() || master->state() != DatasetState::Insert)
        return false;
    return master->storedRowExists(m_masterFields, values);
}

void Table::setHideStoredMasterRows(bool hide)
{
    if (m_hideStoredMasterRows == hide)
        return;
    m_hideStoredMasterRows = hide;
    if (isActive() && m_master) {
        checkBrowseMode();
        applyOrder(false);
    }
}

bool Table::storedRowExists(const QString &fieldNames, const QVariant &values) const
{
    checkActive();
    const QStringList names = splitNames(fieldNames);
    QList<int> fields;
    for (const QString &n : names)
        fields << priv()->sourceIndex.at(fieldByName(n).index());
    // Field names map to source columns, and the values are converted to those fields' types
    // before the source looks for a stored row.
    return source()->storedAnywhere(fields, convertKey(names, toList(values)));
}

void Table::initNewRecord()
{
    if (!m_master || !m_master->isActive())
        return;
    const QStringList masterNames = splitNames(m_masterFields);
    const QStringList detailNames = indexFields();
    Dataset::Private *d = priv();
    // Master fields pair by position with the detail's leading index fields, stopping at the
    // shorter list. Pairs with a missing field are skipped, and a detail field without a source
    // column gets no value.
    for (int i = 0; i < masterNames.size() && i < detailNames.size(); ++i) {
        Field *mf = m_master->findField(masterNames.at(i));
        Field *df = findField(detailNames.at(i));
        if (!mf || !df)
            continue;
        const int idx = d->sourceIndex.at(df->index());
        if (idx >= 0)
            d->buffer[idx] = normalizeValue(df->def(), mf->value(), sqlName());
    }
}

bool Table::hasDetailEditing() const
{
    // Recurses through the details, so an edit at any depth below counts.
    for (Table *detail : m_details) {
        if (!detail || !detail->isActive())
            continue;
        if (detail->isEditing() || detail->hasDetailEditing())
            return true;
    }
    return false;
}

void Table::emptyTable()
{
    if (m_readOnly)
        throw EngineError(ReadOnlyDataset, name());
    const bool wasActive = isActive();
    // An open table empties through its source and rereads; a closed one goes directly to the
    // dBASE file or to the folder's Database.
    if (wasActive) {
        checkBrowseMode();
        source()->empty();
        resync(false);
        return;
    }
    if (isDbf()) {
        DbfFile file;
        file.open(dbfPath(Session::instance().resolveFolder(m_databaseName), m_tableName));
        file.empty();
        return;
    }
    Session::instance().database(m_databaseName)->emptyTable(sqlName());
}

void Table::createTable(const TableSchema &schema)
{
    const QString folder = Session::instance().resolveFolder(m_databaseName);
    if (!isDbf()) {
        Database::open(folder)->createTable(schema);
        return;
    }
    QList<DbfField> fields;
    for (const FieldDef &f : schema.fields()) {
        // Only stored fields get a dBASE column.
        if (!f.isStored())
            continue;
        DbfField d;
        // dBASE names are upper case and at most 10 characters, so "CustomerName" becomes
        // "CUSTOMERNA".
        d.name = f.name.toUpper().left(10);
        switch (f.type) {
        case FieldType::Text: d.type = 'C'; d.length = f.size; break;
        case FieldType::Number:
            d.type = 'N';
            // A Number without a size gets 15 digits, and one with negative decimals gets 2.
            d.length = f.size > 0 ? f.size : 15;
            d.decimals = f.decimals < 0 ? 2 : f.decimals;
            break;
        // Widths fit each range with its sign: -32768 takes 6 characters and -2147483648 takes 11.
        case FieldType::SmallInt: d.type = 'N'; d.length = 6; break;
        case FieldType::Integer: case FieldType::AutoInc: d.type = 'N'; d.length = 11; break;
        case FieldType::Date: d.type = 'D'; d.length = 8; break;
        case FieldType::Logical: d.type = 'L'; d.length = 1; break;
        // Time, date-time, memo and blob kinds have no dBASE column here and throw before the file
        // is created.
        default:
            throw EngineError(InvalidRequest, QStringLiteral("El tipo del campo dBASE %1 no se admite.").arg(f.name));
        }
        fields << d;
    }
    DbfFile::create(dbfPath(folder, m_tableName), fields);
}

} // namespace engine
