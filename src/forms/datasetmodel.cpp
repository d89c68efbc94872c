/*
 * Serves a dataset to Qt views as a table. setDataset() and setColumns() reset the model and fix
 * the columns. data() then reads texts from a small cache of pages filled by visiting the
 * dataset's rows, or, for the record being edited, straight from its fields. The dataset's signals
 * drop the cache and tell the views what changed. m_fetching silences those handlers while
 * rowTexts() walks the rows, so reading a page is not taken for a change. m_rows is the row count
 * the views were last told of, and it changes only inside reset, insert or remove notifications.
 */
#include "datasetmodel.h"

#include "application.h"

#include "engine/dataset.h"
#include "engine/field.h"

namespace {

// With 64 rows a page and 8 pages kept, texts of at most 512 rows are held at once; row 130 lies
// on page 2 (130 / 64) at offset 2.
constexpr int PageRows = 64;    // rows read in one visit of the cursor
constexpr int PagesKept = 8;    // pages cached at most (several screens)

// Decides the default alignment in data(): these types go right, every other type goes left.
bool isNumeric(engine::FieldType type)
{
    using engine::FieldType;
    return type == FieldType::Number || type == FieldType::SmallInt
        || type == FieldType::Integer || type == FieldType::AutoInc;
}

} // namespace

DatasetModel::DatasetModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

DatasetModel::~DatasetModel() = default;

void DatasetModel::setDataset(engine::Dataset *dataset)
{
    // The reset wraps the swap of dataset, connections, columns and row count, so views never see
    // the new dataset with the old count; pages of the old dataset go before any new read.
    beginResetModel();
    m_dataset = dataset;
    dropPages();
    connectDataset();
    m_columns = effectiveColumns();
    m_rows = rowCount();
    endResetModel();
    // Sent after the reset so a grid can place its cursor on the record that is current in the new
    // dataset.
    emit currentRowChanged(currentRow());
}

void DatasetModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_givenColumns = columns;
    m_columns = effectiveColumns();
    // Pages hold texts by column position, so they are stale once the columns change.
    dropPages();
    m_rows = rowCount();
    endResetModel();
    emit currentRowChanged(currentRow());
}

QList<GridColumn> DatasetModel::columns() const
{
    return m_columns;
}

int DatasetModel::columnOfField(const QString &fieldName) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Writes the colour into the given columns too, so it survives a later rebuild of m_columns;
// columns built from the visible fields have no given entry and lose the colour on the next
// rebuild.
void DatasetModel::setTitleColor(int column, const QColor &color)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].titleColor = color;
    for (GridColumn &given : m_givenColumns)
        if (given.fieldName.compare(m_columns.at(column).fieldName, Qt::CaseInsensitive) == 0)
            given.titleColor = color;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void DatasetModel::setFixedColor(const QColor &color)
{
    m_fixedColor = color;
    if (!m_columns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

// recNo() counts from 1 and rows from 0, so record 5 is row 4. During an insert the new record is
// placed after the last, so with 10 records it is row 10. The insert test comes before the empty
// test, so inserting into an empty dataset still gives row 0.
int DatasetModel::currentRow() const
{
    if (!m_dataset || !m_dataset->isActive())
        return -1;
    if (m_dataset->state() == engine::DatasetState::Insert)
        return m_dataset->recordCount();
    if (m_dataset->isEmpty())
        return -1;
    return m_dataset->recNo() - 1;
}

bool DatasetModel::isInsertRow(int row) const
{
    return m_dataset && m_dataset->state() == engine::DatasetState::Insert
        && row == m_dataset->recordCount();
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataset || !m_dataset->isActive())
        return 0;
    // The extra row during Insert matches the row currentRow() reports for the new record.
    return m_dataset->recordCount()
        + (m_dataset->state() == engine::DatasetState::Insert ? 1 : 0);
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    // Checked against m_rows, not rowCount(), so a view asking between a dataset change and the
    // model's notification gets nothing instead of a row the dataset may no longer have.
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size()
        || !m_dataset || !m_dataset->isActive())
        return QVariant();
    const GridColumn &col = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::CheckStateRole: {
        // Check-box columns answer only CheckStateRole and other columns only DisplayRole, so a
        // check box carries no text beside it.
        if (col.checkBox != (role == Qt::CheckStateRole))
            return QVariant();
        // Unposted values of the record being edited are in no cached page (fieldChanged only
        // repaints, it drops no pages), so that row is read from the fields themselves.
        const bool current = m_dataset->isEditing() && index.row() == currentRow();
        const QStringList texts = current ? currentRecordTexts() : rowTexts(index.row());
        if (index.column() >= texts.size())
            return QVariant();
        const QString text = texts.at(index.column());
        // Compared with the stored text, which is why rowTexts() keeps asString() rather than the
        // display text for check-box columns.
        if (role == Qt::CheckStateRole)
            return text == col.checkedValue ? Qt::Checked : Qt::Unchecked;
        return text;
    }
    case Qt::TextAlignmentRole: {
        if (col.checkBox)
            return int(Qt::AlignCenter);
        if (col.alignment)
            return int(col.alignment | Qt::AlignVCenter);
        engine::Field *f = m_dataset->findField(col.fieldName);
        return int((f && isNumeric(f->type()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default:
        return QVariant();
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // Only the current row gets a marker: "I" while editing, "*" while inserting, "►"
        // otherwise; every other row gets an empty text.
        if (role == Qt::DisplayRole && section == currentRow()) {
            switch (m_dataset ? m_dataset->state() : engine::DatasetState::Inactive) {
            case engine::DatasetState::Edit: return QStringLiteral("I");
            case engine::DatasetState::Insert: return QStringLiteral("*");
            default: return QStringLiteral("►");
            }
        }
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    }
    if (section < 0 || section >= m_columns.size())
        return QVariant();
    const GridColumn &col = m_columns.at(section);
    switch (role) {
    case Qt::DisplayRole: {
        if (!col.title.isEmpty())
            return col.title;
        // A given title wins; otherwise the field's display label, or the bare field name when the
        // dataset has no such field.
        engine::Field *f = m_dataset ? m_dataset->findField(col.fieldName) : nullptr;
        return f ? f->displayLabel() : col.fieldName;
    }
    case Qt::BackgroundRole:
        return col.titleColor.isValid() ? col.titleColor : m_fixedColor;
    default:
        return QVariant();
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn &col = m_columns.at(index.column());
    // setData() relies on this flag alone to allow a change, so read-only columns and a
    // non-editable model refuse clicks.
    if (col.checkBox && !col.readOnly && m_editable)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || !m_dataset
        || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    const GridColumn &col = m_columns.at(index.column());
    const bool checked = value.toInt() == Qt::Checked;
    engine::Dataset &ds = *m_dataset;
    try {
        // Moves the dataset to the clicked row first; setRecNo() takes the 1-based number, so row
        // 3 is record 4.
        if (index.row() != currentRow())
            ds.setRecNo(index.row() + 1);
        if (!ds.isEditing())
            ds.edit();
        engine::Field &f = ds.fieldByName(col.fieldName);
        // A logical field takes the boolean; any other field takes the column's checked or
        // unchecked text.
        if (f.type() == engine::FieldType::Logical)
            f.setAsBoolean(checked);
        else
            f.setAsString(checked ? col.checkedValue : col.uncheckedValue);
        ds.post();
    } catch (...) {
        // m_dataset is tested again because the QPointer goes null if the dataset is destroyed
        // meanwhile; the inner catch keeps a failing cancel from hiding the first error.
        if (m_dataset && m_dataset->isEditing()) {
            try {
                m_dataset->cancel();
            } catch (...) {
            }
        }
        // Shown and swallowed here, so the exception never reaches the view that called setData().
        Application::showException(std::current_exception());
        return false;
    }
    return true;
}

void DatasetModel::connectDataset()
{
    // Earlier connections go first, so switching datasets never leaves two sets of handlers
    // attached.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (!m_dataset)
        return;
    engine::Dataset *ds = m_dataset;
    m_connections << connect(ds, &engine::Dataset::dataChanged, this, &DatasetModel::datasetChanged)
                  << connect(ds, &engine::Dataset::recordChanged, this, &DatasetModel::recordChanged)
                  << connect(ds, &engine::Dataset::stateChanged, this, &DatasetModel::stateChanged)
                  << connect(ds, &engine::Dataset::fieldChanged, this,
                             [this] {
                                 // A field change repaints only the current row, because only the
                                 // current record's values can have moved.
                                 const int row = currentRow();
                                 if (row >= 0 && row < m_rows && !m_columns.isEmpty())
                                     emit dataChanged(index(row, 0),
                                                      index(row, int(m_columns.size()) - 1));
                             })
                  << connect(ds, &engine::Dataset::scrolled, this,
                             [this] {
                                 // Scrolling moves only the current record, so the vertical
                                 // markers and the current row are refreshed and the cached texts
                                 // kept.
                                 if (m_fetching)
                                     return;
                                 emit headerDataChanged(Qt::Vertical, 0, std::max(0, m_rows - 1));
                                 emit currentRowChanged(currentRow());
                             })
                  << connect(ds, &QObject::destroyed, this, [this] {
                         // When the dataset goes away, the model empties itself and forgets its
                         // connections.
                         beginResetModel();
                         m_connections.clear();
                         dropPages();
                         m_rows = 0;
                         endResetModel();
                     });
}

void DatasetModel::datasetChanged()
{
    if (m_fetching)
        return;
    dropPages();
    // A set of fields appears when the dataset opens: columns follow it.
    const QList<GridColumn> columns = effectiveColumns();
    // Columns are compared by field name in order. With given columns they never differ; with
    // none, opening the dataset yields a new set of visible fields and the model resets. Otherwise
    // the row count is synced and every cell repainted, so the views are not reset.
    bool sameColumns = columns.size() == m_columns.size();
    for (int i = 0; sameColumns && i < columns.size(); ++i)
        sameColumns = columns.at(i).fieldName == m_columns.at(i).fieldName;
    if (!sameColumns) {
        beginResetModel();
        m_columns = columns;
        m_rows = rowCount();
        endResetModel();
    } else {
        syncRowCount();
        if (m_rows > 0 && !m_columns.isEmpty())
            emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
    }
    emit headerDataChanged(Qt::Vertical, 0, std::max(0, m_rows - 1));
    emit currentRowChanged(currentRow());
}

void DatasetModel::recordChanged()
{
    if (m_fetching)
        return;
    // The set of rows stays as it is, so only the texts are dropped and every cell repainted.
    dropPages();
    if (m_rows > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
}

void DatasetModel::stateChanged()
{
    if (m_fetching)
        return;
    // Entering or leaving Insert adds or removes the extra last row, so it is handled like any
    // change of the set of records.
    datasetChanged();
}

// Reports only the difference at the end: 10 known rows and 11 now gives an insert of row 10; 11
// known and 10 now gives a removal of row 10.
void DatasetModel::syncRowCount()
{
    const int rows = rowCount();
    if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
}

void DatasetModel::dropPages()
{
    m_pages.clear();
    m_pageOrder.clear();
}

// m_pageOrder lists pages from oldest to newest use. A hit moves its page to the end. A miss first
// evicts the oldest page once 8 are kept, then visits the page's rows. Row 200 is page 3, read by
// visitRows(192, 64), and is taken from offset 8.
QStringList DatasetModel::rowTexts(int row) const
{
    const int page = row / PageRows;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        if (m_pageOrder.size() >= PagesKept)
            m_pages.remove(m_pageOrder.takeFirst());
        Page texts;
        // Fields are looked up once per page; inside the visit each one yields the value of the
        // row being visited.
        const QList<engine::Field *> fields = columnFields();
        // Set while the rows are visited so the dataset's own signals during the visit do not drop
        // the pages or notify views mid-read; it is cleared before any exception is passed on.
        m_fetching = true;
        try {
            m_dataset->visitRows(page * PageRows, PageRows, [&](int) {
                QStringList line;
                line.reserve(fields.size());
                for (int i = 0; i < fields.size(); ++i) {
                    engine::Field *f = fields.at(i);
                    line << (!f ? QString()
                                : m_columns.at(i).checkBox ? f->asString() : f->displayText());
                }
                texts.rows << line;
            });
        } catch (...) {
            m_fetching = false;
            throw;
        }
        m_fetching = false;
        it = m_pages.insert(page, texts);
    } else {
        m_pageOrder.removeOne(page);
    }
    m_pageOrder << page;
    const int offset = row - page * PageRows;
    // The last page can hold fewer than 64 rows. An offset past its end gives an empty list, which
    // data() answers with an empty value.
    return offset < it->rows.size() ? it->rows.at(offset) : QStringList();
}

QStringList DatasetModel::currentRecordTexts() const
{
    QStringList line;
    const QList<engine::Field *> fields = columnFields();
    for (int i = 0; i < fields.size(); ++i) {
        engine::Field *f = fields.at(i);
        line << (!f ? QString() : m_columns.at(i).checkBox ? f->asString() : f->displayText());
    }
    return line;
}

QList<engine::Field *> DatasetModel::columnFields() const
{
    QList<engine::Field *> fields;
    for (const GridColumn &col : m_columns)
        fields << (m_dataset ? m_dataset->findField(col.fieldName) : nullptr);
    return fields;
}

QList<GridColumn> DatasetModel::effectiveColumns() const
{
    // Given columns are used as set, even if some name no field. With none, each visible field
    // becomes a column in the dataset's order, with default title, width and colour.
    if (!m_givenColumns.isEmpty() || !m_dataset)
        return m_givenColumns;
    QList<GridColumn> all;
    for (const auto &f : m_dataset->fields())
        if (f->isVisible())
            all << GridColumn(f->name());
    return all;
}
