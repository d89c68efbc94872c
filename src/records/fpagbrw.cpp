/*
 * Builds the payment-form browse window by filling a Config from dm1->fpago. It overrides two
 * steps: proponer appends a new row with Caja set to "S", and abrirficha opens Tdlgfpago. The code
 * column is left-aligned and code search takes digits. The picker stores the chosen field's value
 * as a number in selfpago. Five tables are listed as uses through their Fpago field.
 */
#include "fpagbrw.h"

#include "fpagodlg.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"

namespace {

TBrwRegistro::Config configuracion()
{
    TBrwRegistro::Config c;
    c.tabla = dm1->fpago;
    c.titulo = QStringLiteral("Formas de pago");
    c.entradas = {QStringLiteral("Código "), QStringLiteral("Nombre")};
    c.indicenombre = QStringLiteral("nom");
    GridColumn codigo(QStringLiteral("Codigo"), QString(), 80);
    codigo.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    c.columnas = {codigo, GridColumn(QStringLiteral("Nombre"), QString(), 320)};
    c.busqueda = BusquedaCodigo::Digitos;
    c.navegador = true;
    c.usos = {{QStringLiteral("Clientes.DB"), QStringLiteral("Fpago"), QStringLiteral("inquilinos")},
              {QStringLiteral("proveedo.DB"), QStringLiteral("Fpago"), QStringLiteral("proveedores")},
              {QStringLiteral("FRAPROV.DB"), QStringLiteral("Fpago"), QStringLiteral("facturas de proveedores")},
              {QStringLiteral("cobros.DB"), QStringLiteral("Fpago"), QStringLiteral("cobros")},
              {QStringLiteral("caixa"), QStringLiteral("Fpago"), QStringLiteral("movimientos de caja")}};
    c.seleccion = [](const engine::Field &f) { selfpago = f.asFloat(); };
    return c;
}

} // namespace

Tbrwfpag::Tbrwfpag(QWidget *parent)
    : TBrwRegistro(configuracion(), parent)
{
}

Tbrwfpag::~Tbrwfpag() = default;

void Tbrwfpag::proponer()
{
    // The append comes first so that the "S" in Caja lands on the new row; every proposed payment
    // form therefore starts with the cash flag ticked.
    tablaregistro()->append();
    tablaregistro()->fieldByName(QStringLiteral("Caja")).setAsString(QStringLiteral("S"));
}

void Tbrwfpag::abrirficha()
{
    abrirdialogo<Tdlgfpago>();
}
