// Declared table layouts: fields, primary key, named secondary indexes and the
// display properties of persistent fields. Folders are created from these.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace engine {

// Storage types of fields, as the data model names them.
enum class FieldType {
    Text,      // text(n): at most n characters; an empty text is stored as empty (null)
    Number,    // floating-point number (amounts, rates, codes, counters)
    SmallInt,  // 16-bit integer
    Integer,   // 32-bit integer
    AutoInc,   // counter assigned by the engine on insert, read-only, never reused
    Logical,   // true / false
    Date,      // QDate
    Time,      // QTime
    DateTime,  // QDateTime (local time)
    Memo,      // free text
    FmtMemo,   // formatted free text (rich text kept as the caller writes it)
    Blob,      // opaque bytes
    Graphic,   // image bytes
};

// Where a field's value comes from.
enum class FieldKind {
    Data,        // stored in the table
    Calculated,  // set by the dataset's onCalcFields event, not stored
    Lookup,      // read from another dataset by key, not stored
};

// One field of a table or dataset. Built with the helpers below, e.g.
//   FieldDef::text("Nombre", 35).label("Nombre").hidden()
struct FieldDef {
    QString name;                      // field name; matched case-insensitively
    FieldType type = FieldType::Text;  // storage type
    int size = 0;                      // text(n): n; dBASE numbers: width; 0 otherwise
    int decimals = -1;                 // dBASE numbers: decimals (-1: 2)
    FieldKind kind = FieldKind::Data;  // stored, calculated or lookup
    QString displayLabel;              // grid title; empty: the field name
    QString displayFormat;             // display mask (numbers: "#,0.00"; dates: "dd/MM/yyyy")
    QString editFormat;                // edit mask (numbers: "0.00")
    bool visible = true;               // shown in grids
    bool readOnly = false;             // refused by setters (auto-increment fields always are)
    QVariant defaultValue;             // value a new record starts with (invalid: empty)
    // Lookup fields: value = lookupDataset.lookupResultField where lookupKeyFields = keyFields.
    QString lookupDataset;             // name of the dataset looked into (resolved by Dataset::setLookupSource)
    QString lookupKeyFields;           // fields of the looked-into dataset, ";"-separated
    QString keyFields;                 // fields of this dataset giving the key, ";"-separated
    QString lookupResultField;         // field of the looked-into dataset whose value is shown

    static FieldDef text(const QString &name, int size);
    static FieldDef number(const QString &name);
    static FieldDef smallInt(const QString &name);
    static FieldDef integer(const QString &name);
    static FieldDef autoInc(const QString &name);
    static FieldDef logical(const QString &name);
    static FieldDef date(const QString &name);
    static FieldDef time(const QString &name);
    static FieldDef dateTime(const QString &name);
    static FieldDef memo(const QString &name);
    static FieldDef fmtMemo(const QString &name);
    static FieldDef blob(const QString &name);
    static FieldDef graphic(const QString &name);
    // A calculated field of the given type (text needs its size).
    static FieldDef calculated(const QString &name, FieldType type, int size = 0);
    // A lookup field: value of dataset.resultField where dataset.lookupKeys = this.keys.
    static FieldDef lookup(const QString &name, FieldType type, int size, const QString &dataset,
                           const QString &lookupKeys, const QString &keys, const QString &resultField);

    // Chainable setters for the display properties.
    FieldDef &label(const QString &text) { displayLabel = text; return *this; }
    FieldDef &display(const QString &mask) { displayFormat = mask; return *this; }
    FieldDef &edit(const QString &mask) { editFormat = mask; return *this; }
    FieldDef &formats(const QString &displayMask, const QString &editMask)
    { displayFormat = displayMask; editFormat = editMask; return *this; }
    FieldDef &hidden() { visible = false; return *this; }
    FieldDef &readonly() { readOnly = true; return *this; }
    FieldDef &defaultsTo(const QVariant &value) { defaultValue = value; return *this; }

    bool isStored() const { return kind == FieldKind::Data; }
};

// A named index: the order of a cursor, and the fields ranges and finds use.
struct IndexDef {
    QString name;                 // index name, matched case-insensitively ("" for the primary index)
    QStringList fields;           // key fields in order
    bool unique = false;          // a second row with the same key is a key violation
    bool caseInsensitive = false; // text keys compare without case and accents (Spanish order)
};

// A column SQLite works out from each row's fields (a virtual generated
// column): no field of the table's cursors and never written, but read by
// queries, and held by the indexes that name it, so that a query sorting or
// seeking by a value derived from the fields ("the property, 0 for none")
// reads it in an index's order.
struct DerivedColumn {
    QString name;         // matched case-insensitively
    QString expression;   // SQL over the table's stored fields
};

// The layout of one table. A table keeps its given file name without
// extension as its SQL name ("PENDIENT.DB" -> "PENDIENT"), case-insensitively.
class TableSchema {
public:
    TableSchema() = default;
    // fileName: the table's given file name, with or without extension.
    explicit TableSchema(const QString &fileName);

    QString name() const { return m_name; }          // SQL name (file name without extension)
    QString fileName() const { return m_fileName; }  // name as given

    // Appends a field; returns it for chained display settings.
    FieldDef &add(const FieldDef &field);
    // Primary key fields in order (unique). Empty: the table has no key and
    // keeps rows in insertion order.
    TableSchema &primaryKey(const QStringList &fields);
    // A named secondary index. Its fields may name derived columns: such an
    // index orders queries only, never a cursor.
    TableSchema &index(const QString &name, const QStringList &fields, bool unique = false,
                       bool caseInsensitive = false);
    // A derived column (see DerivedColumn).
    TableSchema &derivedColumn(const QString &name, const QString &expression);

    const QList<FieldDef> &fields() const { return m_fields; }
    QList<FieldDef> &fields() { return m_fields; }
    const QStringList &primaryKeyFields() const { return m_primaryKey; }
    const QList<IndexDef> &indexes() const { return m_indexes; }

    // Field by name (case-insensitive), or nullptr.
    const FieldDef *field(const QString &name) const;
    FieldDef *field(const QString &name);
    // Secondary index by name (case-insensitive), or nullptr.
    const IndexDef *findIndex(const QString &name) const;
    const QList<DerivedColumn> &derivedColumns() const { return m_derived; }
    // Derived column by name (case-insensitive), or nullptr.
    const DerivedColumn *findDerivedColumn(const QString &name) const;
    // True when the index holds a derived column: an order of queries that
    // no cursor takes.
    bool ordersQueriesOnly(const IndexDef &index) const;

    // Serialised form kept inside the data folder with the table.
    QByteArray toJson() const;
    // Throws EngineError(InvalidFile) on malformed text.
    static TableSchema fromJson(const QByteArray &json);

private:
    QString m_name;              // SQL name
    QString m_fileName;          // as given
    QList<FieldDef> m_fields;    // stored, calculated and lookup fields in declared order
    QStringList m_primaryKey;    // primary key fields
    QList<IndexDef> m_indexes;   // secondary indexes
    QList<DerivedColumn> m_derived;
};

// SQL name of a table file name: the name cut at its first ".".
QString tableSqlName(const QString &fileName);

} // namespace engine
