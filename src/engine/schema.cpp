// Declared table layouts: field helpers, lookups by name and the JSON form
// kept inside each data folder.
#include "schema.h"

#include "engineerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace engine {

namespace {

// Builds a field of the given name, type and size. The other properties keep FieldDef's defaults:
// Data kind, decimals -1, visible and no default value. AutoInc is the one type marked read-only
// here, so autoInc() always returns a read-only field.
FieldDef make(const QString &name, FieldType type, int size = 0)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    if (type == FieldType::AutoInc)
        f.readOnly = true;
    return f;
}

// Indexed by int(FieldType), so the order must match the enum exactly: toJson writes the name at
// the enum's position and fromJson turns the position back into the enum. For example, "integer"
// sits at index 3, as Integer is the fourth enumerator. A name inserted in the middle would change
// how saved folders read back.
const char *const typeNames[] = {"text", "number", "smallint", "integer", "autoinc", "logical", "date",
                                 "time", "datetime", "memo", "fmtmemo", "blob", "graphic"};
// Indexed by int(FieldKind) in the same way, and kept in the enum's order for the same reason.
const char *const kindNames[] = {"data", "calculated", "lookup"};

// An invalid or null default becomes JSON null. fromJson skips null, so an empty default reads
// back as an invalid QVariant rather than a null of some type.
QJsonValue variantToJson(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue();
    return QJsonValue::fromVariant(v);
}

} // namespace

FieldDef FieldDef::text(const QString &name, int size) { return make(name, FieldType::Text, size); }
FieldDef FieldDef::number(const QString &name) { return make(name, FieldType::Number); }
FieldDef FieldDef::smallInt(const QString &name) { return make(name, FieldType::SmallInt); }
FieldDef FieldDef::integer(const QString &name) { return make(name, FieldType::Integer); }
FieldDef FieldDef::autoInc(const QString &name) { return make(name, FieldType::AutoInc); }
FieldDef FieldDef::logical(const QString &name) { return make(name, FieldType::Logical); }
FieldDef FieldDef::date(const QString &name) { return make(name, FieldType::Date); }
FieldDef FieldDef::time(const QString &name) { return make(name, FieldType::Time); }
FieldDef FieldDef::dateTime(const QString &name) { return make(name, FieldType::DateTime); }
FieldDef FieldDef::memo(const QString &name) { return make(name, FieldType::Memo); }
FieldDef FieldDef::fmtMemo(const QString &name) { return make(name, FieldType::FmtMemo); }
FieldDef FieldDef::blob(const QString &name) { return make(name, FieldType::Blob); }
FieldDef FieldDef::graphic(const QString &name) { return make(name, FieldType::Graphic); }

// Clears the read-only flag that make() sets for AutoInc, so a calculated field of any type starts
// writable.
FieldDef FieldDef::calculated(const QString &name, FieldType type, int size)
{
    FieldDef f = make(name, type, size);
    f.kind = FieldKind::Calculated;
    f.readOnly = false;
    return f;
}

// Copies the four lookup strings as given. The ";"-separated lists are neither split nor checked
// against any dataset here. Like calculated fields, the result starts writable even for AutoInc.
FieldDef FieldDef::lookup(const QString &name, FieldType type, int size, const QString &dataset,
                          const QString &lookupKeys, const QString &keys, const QString &resultField)
{
    FieldDef f = make(name, type, size);
    f.kind = FieldKind::Lookup;
    f.readOnly = false;
    f.lookupDataset = dataset;
    f.lookupKeyFields = lookupKeys;
    f.keyFields = keys;
    f.lookupResultField = resultField;
    return f;
}

// Cuts at the first dot, not the last: "PENDIENT.DB" gives "PENDIENT" and "a.b.c" gives "a". A
// name without a dot comes back unchanged, and a name that starts with a dot gives an empty
// string.
QString tableSqlName(const QString &fileName)
{
    const int dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

TableSchema::TableSchema(const QString &fileName)
    : m_name(tableSqlName(fileName)), m_fileName(fileName)
{
}

// Returns the copy held in m_fields, so chained display setters change the stored field rather
// than the argument.
FieldDef &TableSchema::add(const FieldDef &field)
{
    m_fields.append(field);
    return m_fields.last();
}

// Replaces any earlier key; an empty list leaves the table without a key.
TableSchema &TableSchema::primaryKey(const QStringList &fields)
{
    m_primaryKey = fields;
    return *this;
}

// Appends without checking for duplicates. If two indexes share a name (ignoring case), findIndex
// only ever returns the first.
TableSchema &TableSchema::index(const QString &name, const QStringList &fields, bool unique,
                                bool caseInsensitive)
{
    IndexDef i;
    i.name = name;
    i.fields = fields;
    i.unique = unique;
    i.caseInsensitive = caseInsensitive;
    m_indexes.append(i);
    return *this;
}

TableSchema &TableSchema::derivedColumn(const QString &name, const QString &expression)
{
    m_derived.append(DerivedColumn{name, expression});
    return *this;
}

// Linear search that ignores case and returns the first match. The pointer points into m_derived
// and is only valid until that list changes.
const DerivedColumn *TableSchema::findDerivedColumn(const QString &name) const
{
    for (const DerivedColumn &c : m_derived)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// For example, fields {"Cliente", "PROP"} with a derived column named "prop" give true, because
// the match ignores case.
bool TableSchema::ordersQueriesOnly(const IndexDef &index) const
{
    for (const QString &f : index.fields)
        if (findDerivedColumn(f))
            return true;
    return false;
}

// The lookup ignores case, and the first field declared under a name wins. The pointer is only
// valid until m_fields changes.
const FieldDef *TableSchema::field(const QString &name) const
{
    for (const FieldDef &f : m_fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// Same search as the const overload, but returns a pointer that lets the caller edit the stored
// field in place.
FieldDef *TableSchema::field(const QString &name)
{
    for (FieldDef &f : m_fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// Searches only the named secondary indexes; the primary key is never found here.
const IndexDef *TableSchema::findIndex(const QString &name) const
{
    for (const IndexDef &i : m_indexes)
        if (i.name.compare(name, Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}

// Writes every property of every field, including empty strings and defaults, so fromJson can
// rebuild the schema without knowing which values were ever set.
QByteArray TableSchema::toJson() const
{
    QJsonObject root;
    root[QStringLiteral("fileName")] = m_fileName;
    QJsonArray fields;
    for (const FieldDef &f : m_fields) {
        QJsonObject o;
        o[QStringLiteral("name")] = f.name;
        // Indexes the name table by the enum value; see typeNames for why the two orders must
        // match.
        o[QStringLiteral("type")] = QLatin1String(typeNames[int(f.type)]);
        o[QStringLiteral("size")] = f.size;
        o[QStringLiteral("decimals")] = f.decimals;
        o[QStringLiteral("kind")] = QLatin1String(kindNames[int(f.kind)]);
        o[QStringLiteral("label")] = f.displayLabel;
        o[QStringLiteral("display")] = f.displayFormat;
        o[QStringLiteral("edit")] = f.editFormat;
        o[QStringLiteral("visible")] = f.visible;
        o[QStringLiteral("readOnly")] = f.readOnly;
        o[QStringLiteral("default")] = variantToJson(f.defaultValue);
        o[QStringLiteral("lookupDataset")] = f.lookupDataset;
        o[QStringLiteral("lookupKeys")] = f.lookupKeyFields;
        o[QStringLiteral("keys")] = f.keyFields;
        o[QStringLiteral("lookupResult")] = f.lookupResultField;
        fields.append(o);
    }
    root[QStringLiteral("fields")] = fields;
    root[QStringLiteral("primaryKey")] = QJsonArray::fromStringList(m_primaryKey);
    QJsonArray indexes;
    for (const IndexDef &i : m_indexes) {
        QJsonObject o;
        o[QStringLiteral("name")] = i.name;
        o[QStringLiteral("fields")] = QJsonArray::fromStringList(i.fields);
        o[QStringLiteral("unique")] = i.unique;
        o[QStringLiteral("caseInsensitive")] = i.caseInsensitive;
        indexes.append(o);
    }
    root[QStringLiteral("indexes")] = indexes;
    // The "derived" key is written only when there are derived columns. fromJson reads a missing
    // key as an empty array.
    if (!m_derived.isEmpty()) {
        QJsonArray derived;
        for (const DerivedColumn &c : m_derived) {
            QJsonObject o;
            o[QStringLiteral("name")] = c.name;
            o[QStringLiteral("expression")] = c.expression;
            derived.append(o);
        }
        root[QStringLiteral("derived")] = derived;
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// A value that is not an array gives an empty list, and an element that is not a string gives an
// empty string.
static QStringList toStringList(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out << e.toString();
    return out;
}

// Throws only when the text does not parse or its root is not an object. Any missing key falls
// back to the default given at its read.
TableSchema TableSchema::fromJson(const QByteArray &json)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw EngineError(InvalidFile, QStringLiteral("La descripción guardada de la tabla está dañada."));
    const QJsonObject root = doc.object();
    // The SQL name is not stored in the JSON; it is worked out again from fileName here.
    TableSchema s(root.value(QStringLiteral("fileName")).toString());
    for (const QJsonValue &v : root.value(QStringLiteral("fields")).toArray()) {
        const QJsonObject o = v.toObject();
        FieldDef f;
        f.name = o.value(QStringLiteral("name")).toString();
        const QString type = o.value(QStringLiteral("type")).toString();
        // A type name matching no entry leaves the field as Text.
        for (int t = 0; t < int(std::size(typeNames)); ++t)
            if (type == QLatin1String(typeNames[t]))
                f.type = FieldType(t);
        const QString kind = o.value(QStringLiteral("kind")).toString();
        for (int k = 0; k < int(std::size(kindNames)); ++k)
            if (kind == QLatin1String(kindNames[k]))
                f.kind = FieldKind(k);
        f.size = o.value(QStringLiteral("size")).toInt();
        // A missing "decimals" reads as -1, the same as FieldDef's own default.
        f.decimals = o.value(QStringLiteral("decimals")).toInt(-1);
        f.displayLabel = o.value(QStringLiteral("label")).toString();
        f.displayFormat = o.value(QStringLiteral("display")).toString();
        f.editFormat = o.value(QStringLiteral("edit")).toString();
        // A missing "visible" reads as shown.
        f.visible = o.value(QStringLiteral("visible")).toBool(true);
        // The read-only flag comes only from the stored value; make() is not used here, so AutoInc
        // fields depend on "readOnly" having been written true.
        f.readOnly = o.value(QStringLiteral("readOnly")).toBool(false);
        const QJsonValue def = o.value(QStringLiteral("default"));
        // The null written for an empty default, or a missing key, leaves defaultValue invalid.
        if (!def.isNull() && !def.isUndefined())
            f.defaultValue = def.toVariant();
        f.lookupDataset = o.value(QStringLiteral("lookupDataset")).toString();
        f.lookupKeyFields = o.value(QStringLiteral("lookupKeys")).toString();
        f.keyFields = o.value(QStringLiteral("keys")).toString();
        f.lookupResultField = o.value(QStringLiteral("lookupResult")).toString();
        s.m_fields.append(f);
    }
    s.m_primaryKey = toStringList(root.value(QStringLiteral("primaryKey")));
    for (const QJsonValue &v : root.value(QStringLiteral("derived")).toArray()) {
        const QJsonObject o = v.toObject();
        s.derivedColumn(o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("expression")).toString());
    }
    for (const QJsonValue &v : root.value(QStringLiteral("indexes")).toArray()) {
        const QJsonObject o = v.toObject();
        // A missing "unique" or "caseInsensitive" reads as false.
        s.index(o.value(QStringLiteral("name")).toString(), toStringList(o.value(QStringLiteral("fields"))),
                o.value(QStringLiteral("unique")).toBool(), o.value(QStringLiteral("caseInsensitive")).toBool());
    }
    return s;
}

} // namespace engine
