/*
 * Keeps the data fields of a table's current row as they were when the row was chosen, and
 * compares them later with the row as the table holds it then. comprobar re-reads the row inside
 * the action's transaction and compares each field with mismovalor; a difference means the row
 * changed, or another row took its place, and comprobar throws.
 */
#include "filaelegida.h"

#include "common/errores.h"
#include "engine/dataset.h"
#include "engine/field.h"
#include "engine/schema.h"

#include <QDate>
#include <QDateTime>

namespace {

QVariantList guardados(const engine::Dataset &tabla)
{
    // Only fields of kind Data are kept, so fields of any other kind never count as a change.
    QVariantList valores;
    for (const auto &f : tabla.fields())
        if (f->kind() == engine::FieldKind::Data)
            valores << f->value();
    return valores;
}

bool numerico(const QVariant &v)
{
    // Every integer and floating type counts as a number, so values stored as different numeric
    // types can still compare equal.
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

} // namespace

bool mismovalor(const QVariant &a, const QVariant &b)
{
    // An empty value equals only another empty value: 0 and an empty field differ.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // Numbers compare as doubles, so an int 5 equals a double 5.0.
    if (numerico(a) && numerico(b))
        return a.toDouble() == b.toDouble();
    // When either side is a date, both sides are converted to dates; the same holds below for
    // date-times and byte arrays, and anything else compares as text.
    if (a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate)
        return a.toDate() == b.toDate();
    if (a.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime();
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return a.toString() == b.toString();
}

FilaElegida::FilaElegida(engine::Dataset *tabla)
    : m_tabla(tabla)
    , m_valores(guardados(*tabla))
{
}

void FilaElegida::comprobar() const
{
    // The first check fails when the row was already gone before the refresh, and the second check
    // when the refresh found nothing.
    m_tabla->checkCurrentRecord();
    // The row as the table holds it now, not as the cursor last read it.
    m_tabla->refresh();
    m_tabla->checkCurrentRecord();
    const QVariantList ahora = guardados(*m_tabla);
    // A different number of fields counts as a change, and the loop stops at the first field that
    // differs.
    bool igual = ahora.size() == m_valores.size();
    for (qsizetype i = 0; igual && i < ahora.size(); ++i)
        igual = mismovalor(ahora.at(i), m_valores.at(i));
    if (!igual)
        throw NuvraError(QStringLiteral("Otro usuario ha cambiado el registro mientras se confirmaba: "
                                        "no se ha hecho nada. Compruebe el registro y vuelva a intentarlo."));
}
