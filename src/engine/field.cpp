// Field access: reads of the dataset's active record, typed conversions,
// display and edit texts through masks, and checked writes.
#include "field.h"

#include "dataset.h"
#include "dataset_p.h"
#include "storage_p.h"
#include "common/formatofloat.h"
#include "common/redondeo.h"

#include <cmath>

namespace engine {

namespace {

// Turns a number into text with an empty mask. It is used wherever a field has no display or edit
// mask of its own.
QString plainNumber(double v)
{
    return formatFloat(QString(), v);
}

} // namespace

// The definition is copied in, so the display setters below change only this field's copy, not the
// dataset's FieldDef.
Field::Field(Dataset *dataset, const FieldDef &def, int index) : m_dataset(dataset), m_def(def), m_index(index) {}

QString Field::displayLabel() const
{
    return m_def.displayLabel.isEmpty() ? m_def.name : m_def.displayLabel;
}

bool Field::isReadOnly() const
{
    // Auto-increment fields and lookup fields count as read-only whatever their readOnly flag
    // says. setValue refuses all three cases with ReadOnlyField.
    return m_def.readOnly || m_def.type == FieldType::AutoInc || m_def.kind == FieldKind::Lookup;
}

// sourceIndex maps this field's position to a stored column; -1 means no stored column (calculated
// or lookup). Stored columns come from storedValue. Otherwise a visitComputed map wins when the
// dataset has one; if not, the active record's computed values are recalculated first when they
// are stale. A closed dataset always reads as null.
QVariant Field::value() const
{
    const Dataset::Private *d = m_dataset->priv();
    if (!m_dataset->isActive())
        return QVariant();
    const int idx = d->sourceIndex.value(m_index, -1);
    if (idx >= 0)
        return d->storedValue(idx);
    if (d->visitComputed)
        return d->visitComputed->value(m_index);
    if (d->computedStale)
        m_dataset->computeActive();
    return d->computed.value(m_index);
}

bool Field::isNull() const { return value().isNull(); }

// Logical values come out as "True"/"False" here, unlike the Spanish words of displayText. Blobs
// are read byte for byte as Latin-1.
QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return QString();
    switch (m_def.type) {
    case FieldType::Number: return plainNumber(v.toDouble());
    case FieldType::Date: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::Time: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::DateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case FieldType::Logical: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Blob: case FieldType::Graphic: return QString::fromLatin1(v.toByteArray());
    default: return v.toString();
    }
}

// The table a dataset reads, for the texts of its errors; empty for a query.
static QString tableOf(const Dataset *dataset)
{
    const CursorSource *source = dataset->priv()->source.get();
    return source ? source->tableName() : QString();
}

// A text value is converted by normalizeValue under a copy of the definition retyped as Number.
// This lets a text column holding a number read as a double. Other types use QVariant's own
// conversion.
double Field::asFloat() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString) {
        FieldDef number = m_def;
        number.type = FieldType::Number;
        return normalizeValue(number, v, tableOf(m_dataset)).toDouble();
    }
    return v.toDouble();
}

// An empty field raises InvalidValue with a text like "El campo IMPORTE de la tabla X está vacío."
// Only non-empty values go on to asFloat.
double Field::asFloatStrict() const
{
    const QVariant v = value();
    if (v.isNull())
        throw EngineError(InvalidValue,
                          QStringLiteral("%1 está vacío.").arg(fieldPhrase(m_def.name, tableOf(m_dataset))),
                          tableOf(m_dataset));
    return asFloat();
}

// The double is rounded by redondea to 0 decimals, and the int cast then just drops the fraction
// that is left.
int Field::asInteger() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    return int(redondea(0, asFloat()));
}

// Text is trimmed and turned to capitals before the test, so " s " or "true" count as true. "N",
// "NO" or any other text is false.
bool Field::asBoolean() const
{
    const QVariant v = value();
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toUpper();
        return t == QLatin1String("S") || t == QLatin1String("T") || t == QLatin1String("Y") || t == QLatin1String("1")
               || t == QLatin1String("TRUE");
    }
    return v.toBool();
}

// Text goes through normalizeValue as a Date. A date-time keeps only its date.
QDate Field::asDate() const
{
    const QVariant v = value();
    if (v.isNull())
        return QDate();
    if (v.typeId() == QMetaType::QString) {
        FieldDef date = m_def;
        date.type = FieldType::Date;
        return normalizeValue(date, v, tableOf(m_dataset)).toDate();
    }
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

// There is no null test because a null QVariant already converts to an invalid QTime.
QTime Field::asTime() const
{
    const QVariant v = value();
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
}

// A plain date becomes midnight of that day in local time. Anything else goes through QVariant's
// own conversion, and null gives an invalid QDateTime.
QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return v.toDateTime();
}

QByteArray Field::asBytes() const { return value().toByteArray(); }

// Fields without a stored column have no saved copy, so they return their current value. Stored
// fields return the copy kept in oldValues only while the dataset is editing; otherwise old and
// current are the same.
QVariant Field::oldValue() const
{
    const Dataset::Private *d = m_dataset->priv();
    const int idx = d->sourceIndex.value(m_index, -1);
    if (idx < 0)
        return value();
    if (m_dataset->isEditing())
        return d->oldValues.value(idx);
    return value();
}

// Number, small int, integer and auto-increment use the display mask when one is set. Time, text
// and the remaining types fall to asString.
QString Field::displayText() const
{
    const QVariant v = value();
    if (v.isNull())
        return QString();
    switch (m_def.type) {
    case FieldType::Number: case FieldType::SmallInt: case FieldType::Integer: case FieldType::AutoInc:
        if (!m_def.displayFormat.isEmpty())
            return formatFloat(m_def.displayFormat, v.toDouble());
        return plainNumber(v.toDouble());
    case FieldType::Date:
        return v.toDate().toString(m_def.displayFormat.isEmpty() ? QStringLiteral("dd/MM/yyyy") : m_def.displayFormat);
    case FieldType::DateTime:
        return v.toDateTime().toString(m_def.displayFormat.isEmpty() ? QStringLiteral("dd/MM/yyyy HH:mm:ss")
                                                                      : m_def.displayFormat);
    case FieldType::Logical:
        return v.toBool() ? QStringLiteral("Verdadero") : QStringLiteral("Falso");
    case FieldType::Blob: case FieldType::Graphic:
        return QStringLiteral("(BLOB)");
    case FieldType::Memo: case FieldType::FmtMemo:
        return v.toString();
    default:
        return asString();
    }
}

// Only numeric types have an edit mask. Every other type edits as its asString text.
QString Field::editText() const
{
    const QVariant v = value();
    if (v.isNull())
        return QString();
    switch (m_def.type) {
    case FieldType::Number: case FieldType::SmallInt: case FieldType::Integer: case FieldType::AutoInc:
        if (!m_def.editFormat.isEmpty())
            return formatFloat(m_def.editFormat, v.toDouble());
        return plainNumber(v.toDouble());
    default:
        return asString();
    }
}

QVariant Field::convert(const QVariant &value) const { return normalizeValue(m_def, value, tableOf(m_dataset)); }

// The checks run in a fixed order: closed dataset, then the calculated-field path, then read-only,
// then edit state. Conversion happens before the buffer is touched, so a ValueTooLong or
// InvalidValue leaves the record unchanged.
void Field::setValue(const QVariant &value)
{
    Dataset::Private *d = m_dataset->priv();
    if (!m_dataset->isActive())
        throw EngineError(NotOpen, m_dataset->name());
    const QString table = tableOf(m_dataset);
    // Each refusal text carries %1 for the field phrase, so every message names both the field and
    // the table.
    const auto refuse = [&](int code, const QString &why) {
        throw EngineError(code, why.arg(fieldPhrase(m_def.name, table)), table);
    };
    const int idx = d->sourceIndex.value(m_index, -1);
    // A field without a stored column may be written only while onCalcFields runs and only if it
    // is calculated. The value goes to the same map value() reads from.
    if (idx < 0) {
        // Calculated values are written by onCalcFields only.
        if (!d->inCalc || m_def.kind != FieldKind::Calculated)
            refuse(ReadOnlyField, QStringLiteral("%1 no se puede modificar."));
        const QVariant v = normalizeValue(m_def, value, table);
        if (d->visitComputed)
            (*d->visitComputed)[m_index] = v;
        else
            d->computed[m_index] = v;
        return;
    }
    // While calculated fields are being computed, stored fields must stay as they are, so writing
    // one then is refused like a read-only field.
    if (d->inCalc || isReadOnly())
        refuse(ReadOnlyField, QStringLiteral("%1 no se puede modificar."));
    if (!m_dataset->isEditing())
        refuse(NotEditing, QStringLiteral("%1: la tabla no está en edición ni en alta."));
    const QVariant v = normalizeValue(m_def, value, table);
    // The buffer is written before calcActive so the calculated fields see the new value. Only
    // after both does notifyFieldChanged run, so listeners read consistent values.
    d->buffer[idx] = v;
    m_dataset->m_modified = true;
    m_dataset->calcActive();
    m_dataset->notifyFieldChanged(this);
}

void Field::setAsString(const QString &value) { setValue(value); }
void Field::setAsFloat(double value) { setValue(value); }
void Field::setAsInteger(int value) { setValue(value); }
void Field::setAsBoolean(bool value) { setValue(value); }
// An invalid date, time or date-time empties the field instead of storing an invalid value.
void Field::setAsDate(const QDate &value) { setValue(value.isValid() ? QVariant(value) : QVariant()); }
void Field::setAsTime(const QTime &value) { setValue(value.isValid() ? QVariant(value) : QVariant()); }
void Field::setAsDateTime(const QDateTime &value) { setValue(value.isValid() ? QVariant(value) : QVariant()); }
void Field::setAsBytes(const QByteArray &value) { setValue(value); }
// The largest number a user may type: beyond it the amount in words stops
// spelling it and the accounting package's files (pesetas in twelve digits)
// cannot hold it, and cents are no longer kept exactly.
static constexpr double largestTyped = 99999999.99;

// A null value converts to 0 and passes. The phrase uses the caller's label with no table, and the
// amount is shown with thousands separators: 123456789 is refused because 123456789 > 99999999.99.
void Field::checkAmount(const QString &label) const
{
    const double v = value().toDouble();
    if (std::fabs(v) <= largestTyped)
        return;
    throw EngineError(InvalidValue,
                      QStringLiteral("%1 no admite %2: el mayor importe admitido es 99.999.999,99.")
                          .arg(fieldPhrase(label, QString()), formatFloat(QStringLiteral("#,0.00"), v)),
                      tableOf(m_dataset));
}

// Both ends are allowed, so 0 and 100 pass while -0.5 or 100.01 raise InvalidValue.
void Field::checkPercent(const QString &label) const
{
    const double v = value().toDouble();
    if (v >= 0 && v <= 100)
        return;
    throw EngineError(InvalidValue,
                      QStringLiteral("%1 no admite %2: un porcentaje va de 0 a 100.")
                          .arg(fieldPhrase(label, QString()), formatFloat(QStringLiteral("#,0.##"), v)),
                      tableOf(m_dataset));
}

// Only Number fields are checked against largestTyped here; integer types and text go straight to
// setValue. The message quotes the trimmed text the user typed rather than a formatted number. The
// converted number is converted again inside setValue.
void Field::setText(const QString &text)
{
    if (text.isEmpty()) {
        setValue(QVariant());
        return;
    }
    if (m_def.type == FieldType::Number) {
        const QVariant number = convert(text);
        if (!number.isNull() && std::fabs(number.toDouble()) > largestTyped)
            throw EngineError(InvalidValue,
                              QStringLiteral("%1 no admite %2: el mayor importe admitido es 99.999.999,99.")
                                  .arg(fieldPhrase(m_def.name, tableOf(m_dataset)), text.trimmed()),
                              tableOf(m_dataset));
        setValue(number);
        return;
    }
    setValue(QVariant(text));
}
void Field::clear() { setValue(QVariant()); }

} // namespace engine
