// A field of a dataset: typed access to the active record's value, display and
// edit texts through the field's masks, and its display properties.
#pragma once

#include "schema.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

namespace engine {

class Dataset;

// Values are QVariant of the field's type: QString (text, memo), double
// (number), int (small int, int, auto-increment), bool (logical), QDate,
// QTime, QDateTime, QByteArray (blob, graphic); an empty field is a null
// (invalid) QVariant. Reads go to the dataset's active record; writes need
// edit or insert state (or a calculated field inside onCalcFields) and raise
// the dataset's field-change notification.
class Field {
public:
    Field(Dataset *dataset, const FieldDef &def, int index);

    Dataset *dataset() const { return m_dataset; }
    const FieldDef &def() const { return m_def; }
    QString name() const { return m_def.name; }
    FieldType type() const { return m_def.type; }
    FieldKind kind() const { return m_def.kind; }
    int size() const { return m_def.size; }          // text(n): n
    int index() const { return m_index; }            // position in Dataset::fields()
    bool isCalculated() const { return m_def.kind == FieldKind::Calculated; }
    bool isLookup() const { return m_def.kind == FieldKind::Lookup; }

    // Display properties (persistent-field settings).
    QString displayLabel() const;                    // label, or the name when none
    void setDisplayLabel(const QString &label) { m_def.displayLabel = label; }
    QString displayFormat() const { return m_def.displayFormat; }
    void setDisplayFormat(const QString &mask) { m_def.displayFormat = mask; }
    QString editFormat() const { return m_def.editFormat; }
    void setEditFormat(const QString &mask) { m_def.editFormat = mask; }
    bool isVisible() const { return m_def.visible; }
    void setVisible(bool visible) { m_def.visible = visible; }
    bool isReadOnly() const;
    void setReadOnly(bool readOnly) { m_def.readOnly = readOnly; }

    // Reading --------------------------------------------------------------
    QVariant value() const;           // null QVariant when empty
    bool isNull() const;
    QString asString() const;         // "" when empty; numbers without masks ("12,5"), dates dd/MM/yyyy
    double asFloat() const;           // 0 when empty; text is parsed (comma or point)
    int asInteger() const;            // 0 when empty; numbers rounded half away from zero
    bool asBoolean() const;           // false when empty; text "S"/"T"/"Y"/"1" is true
    QDate asDate() const;             // invalid when empty
    QTime asTime() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;
    // As asFloat(), but an empty field or a text that is not a number raises
    // EngineError(InvalidValue): the strict operand calculated fields need.
    double asFloatStrict() const;
    QVariant oldValue() const;        // value as stored before the current edit
    // Text for display: numbers through the display mask, dates dd/MM/yyyy,
    // logical "Verdadero"/"Falso"; "" when empty.
    QString displayText() const;
    // Text for editing: numbers through the edit mask (or plain), else as asString().
    QString editText() const;

    // Writing ---------------------------------------------------------------
    // Each setter converts to the field's type; a text longer than its field
    // raises EngineError(ValueTooLong) and the value is left unchanged; an
    // unconvertible value raises InvalidValue; a read-only field ReadOnlyField;
    // outside edit or insert NotEditing.
    void setValue(const QVariant &value);
    void setAsString(const QString &value);
    void setAsFloat(double value);
    void setAsInteger(int value);
    void setAsBoolean(bool value);
    void setAsDate(const QDate &value);
    void setAsTime(const QTime &value);
    void setAsDateTime(const QDateTime &value);
    void setAsBytes(const QByteArray &value);
    // Text typed by the user (numbers with a decimal comma, dates dd/mm/yyyy);
    // an empty text empties the field.
    void setText(const QString &text);
    void clear();
    // For an amount the program computed (a line's quantity times its price,
    // a total): raises InvalidValue with the message a typed amount past the
    // largest one gets, label naming the box the user sees, when the value
    // is beyond 99.999.999,99 either way.
    void checkAmount(const QString &label) const;
    // For a rate: raises InvalidValue, label naming the box, when the value
    // is not a percentage from 0 to 100 (empty is 0).
    void checkPercent(const QString &label) const;

    // Converts any value to this field's storage type (null stays null);
    // raises InvalidValue / ValueTooLong as the setters do.
    QVariant convert(const QVariant &value) const;

private:
    Dataset *m_dataset;  // owner
    FieldDef m_def;      // type, size and display properties
    int m_index;         // position in the owner's field list
};

} // namespace engine
