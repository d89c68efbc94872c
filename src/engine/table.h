// A table cursor: a stored table of a data folder (SQLite) or a dBASE file,
// ordered by an index, limited by a range or by a master dataset.
#pragma once

#include "dataset.h"

#include <QPointer>

namespace engine {

// Opening: setDatabaseName(alias or folder), setTableName("Clientes.DB" or
// "XDIARIO.DBF"), optionally an index, then open(). A ".DBF" table name opens
// the folder's dBASE file of that name (found case-insensitively).
//
// Order: the primary index by default; setIndexName() picks a named index,
// setIndexFieldNames() orders by fields directly ("Serie;Albaran").
// Ranges and finds work on the leading fields of that order.
class Table : public Dataset {
    Q_OBJECT
public:
    explicit Table(QObject *parent = nullptr);
    ~Table() override;

    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &aliasOrFolder) { m_databaseName = aliasOrFolder; }
    QString tableName() const { return m_tableName; }     // as given
    void setTableName(const QString &fileName) { m_tableName = fileName; }
    QString sqlName() const;                              // file name without extension
    bool isDbf() const;                                   // a dBASE file
    // The open folder (after open()). Throws EngineError(NotOpen) when
    // closed, InvalidRequest for a dBASE file.
    Database &database() const;
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Index ---------------------------------------------------------------------
    // Named index (case-insensitive); "" is the primary index. On an open
    // table the cursor re-orders and stays on its record. Throws IndexNotFound.
    void setIndexName(const QString &name);
    QString indexName() const { return m_indexName; }
    // Order by fields ";"-separated; clears indexName.
    void setIndexFieldNames(const QString &fieldNames);
    QString indexFieldNames() const { return m_indexFieldNames; }
    // Fields of the current order.
    QStringList indexFields() const;
    // Names of the secondary indexes.
    QStringList indexNames() const;

    // Key search on the current order's leading fields. values: one value,
    // or a QVariantList for several fields.
    // Exact: moves to the first match and returns true; otherwise no move.
    bool findKey(const QVariant &values);
    // Nearest: the first record whose key is not less than values; past the
    // end it stands on the last record with Eof set.
    void findNearest(const QVariant &values);

    // Ranges -----------------------------------------------------------------------
    // Limits the cursor to the keys between start and end (inclusive) on the
    // leading fields of the current order; the cursor goes to the first record.
    void setRange(const QVariant &startValues, const QVariant &endValues);
    void cancelRange();
    bool hasRange() const { return m_rangeActive; }
    // The limits of the active range (empty without one).
    QVariantList rangeStart() const { return m_rangeStart; }
    QVariantList rangeEnd() const { return m_rangeEnd; }

    // Master / detail ----------------------------------------------------------------
    // Shows only the records whose leading order fields equal master's
    // masterFields (";"-separated); follows every move of master and fills
    // those fields on append/insert. nullptr unlinks (masterFields kept).
    void setMasterSource(Dataset *master, const QString &masterFields);
    void setMasterFields(const QString &masterFields) { m_masterFields = masterFields; }
    Dataset *masterSource() const { return m_master; }
    QString masterFields() const { return m_masterFields; }
    // While the master row is new (insert state) and its link values are
    // those of a row already stored in the master's table, the detail shows
    // no record: the rows under those values are that stored row's, never
    // the new one's. Off by default.
    void setHideStoredMasterRows(bool hide);
    bool hideStoredMasterRows() const { return m_hideStoredMasterRows; }
    // True when a stored row of this table, whatever the cursor's range or
    // master, has values in fieldNames (";"-separated). Throws NotOpen.
    bool storedRowExists(const QString &fieldNames, const QVariant &values) const;
    // True when a dataset linked to this one as detail (directly or through
    // other details) is in edit or insert state.
    bool hasDetailEditing() const;

    // Empties the table (all rows, whatever the range). dBASE: keeps the
    // file's field descriptors. Throws ReadOnlyDataset on a read-only table.
    void emptyTable();

    // Creates the table from schema in the folder of databaseName (SQLite) or,
    // for a ".DBF" name, writes an empty dBASE file with these fields.
    void createTable(const TableSchema &schema);

protected:
    std::unique_ptr<CursorSource> createSource() override;
    void sourceOpened() override;
    void sourceClosing() override;
    void initNewRecord() override;

private:
    void masterChanged();
    // The master's link values, converted to this table's order fields, and
    // whether they belong to another, stored master row (see
    // setHideStoredMasterRows).
    QVariantList masterValues() const;
    bool masterValuesTaken(const QVariantList &values) const;
    void applyOrder(bool keepPosition, bool reposition = true);
    QList<Table *> m_details;              // tables that use this one as master
    QString m_databaseName;                // alias or folder
    QString m_tableName;                   // file name as given
    QString m_indexName;                   // named index; "" primary
    QString m_indexFieldNames;             // order by fields instead of a named index
    QPointer<Dataset> m_master;            // master dataset, or none
    QString m_masterFields;                // master's fields, ";"-separated
    QVariantList m_rangeStart;             // range start values (leading fields)
    QVariantList m_rangeEnd;               // range end values
    bool m_rangeActive = false;            // a range is set
    bool m_readOnly = false;               // refuse writes
    QList<QMetaObject::Connection> m_masterConnections;  // links to the master's signals
    QVariantList m_lastMasterValues;       // master values the filter was last built from
    bool m_masterApplied = false;          // m_lastMasterValues is set
    bool m_lastMasterTaken = false;        // the filter was last built showing no record
    bool m_hideStoredMasterRows = false;   // see setHideStoredMasterRows
};

} // namespace engine
