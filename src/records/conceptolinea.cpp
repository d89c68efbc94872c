/*
 * Implements the concept lookup field and aplicaconcepto, which copies a found dm1->fam concept
 * into a billing line.
 */
#include "conceptolinea.h"

#include "shell/datos.h"
#include "shell/globales.h"

#include "engine/field.h"
#include "engine/table.h"

TCampoConcepto::TCampoConcepto(DBEdit *edit, std::function<bool()> selector, QAbstractButton *boton,
                               std::function<void()> encontrado)
    : TCampoBusqueda(edit, dm1->fam, QStringLiteral("Referencia no existe"), std::move(selector), boton,
                     &pulsadoenter)
    , m_encontrado(std::move(encontrado))
{
}

void TCampoConcepto::aceptado()
{
    // The base acceptance runs before m_encontrado, so the callback follows it.
    TCampoBusqueda::aceptado();
    m_encontrado();
}

bool aplicaconcepto(engine::Table &linea, const QVariant &anterior, const CamposConcepto &campos)
{
    engine::Table *fam = dm1->fam;
    engine::Table *params = dm1->params;
    // Read before the early return, so an unchanged reference still reports whether it is
    // editable.
    const bool editable = fam->fieldByName(QStringLiteral("Editar")).asString() == QLatin1String("S");
    engine::Field &referencia = linea.fieldByName(QStringLiteral("Ref"));
    // An unchanged reference leaves the line alone. The numeric comparison matches a Ref of 5.0
    // against an anterior of "5".
    if (referencia.value() == anterior || (!anterior.isNull() && referencia.asFloat() == anterior.toDouble()))
        return editable;
    if (!linea.isEditing())
        linea.edit();
    QString texto = fam->fieldByName(QStringLiteral("Nombre")).asString();
    if (campos.largo >= 0)
        texto.truncate(campos.largo);
    linea.fieldByName(campos.concepto).setAsString(texto);
    // A price that cannot be set is ignored; the text and rates are still written.
    try {
        linea.fieldByName(campos.precio).setValue(fam->fieldByName(QStringLiteral("Pvp")).value());
    } catch (...) {
    }
    const bool iva = fam->fieldByName(QStringLiteral("Iva")).asString() == QLatin1String("S");
    const bool irpf = fam->fieldByName(QStringLiteral("Irpf")).asString() == QLatin1String("S");
    // A concept flagged S takes the parameters' Ivav rate; any other flag gives 0.
    linea.fieldByName(QStringLiteral("Iva")).setAsFloat(iva ? params->fieldByName(QStringLiteral("Ivav")).asFloat() : 0);
    linea.fieldByName(QStringLiteral("Irpf")).setAsFloat(irpf ? params->fieldByName(QStringLiteral("Irpf")).asFloat() : 0);
    return editable;
}
