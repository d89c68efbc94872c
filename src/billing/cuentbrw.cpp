/*
 * Sets up a TBrwRegistro browse of dm1->cta, the own accounts, through a Config filled once by
 * configuracion. The same window opens for browsing through abrirventanacuent, or as a picker
 * through elegircuenta. Picking an account writes the chosen field's text into selcuenta.
 * elegircuenta clears it first, so an empty selcuenta afterwards means nothing was picked.
 */
#include "cuentbrw.h"

#include "cuentdlg.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"

namespace {

TBrwRegistro::Config configuracion()
{
    TBrwRegistro::Config c;
    c.tabla = dm1->cta;
    c.titulo = QStringLiteral("Cuentas");
    c.entradas = {QStringLiteral("Código "), QStringLiteral("Nombre")};
    c.indicenombre = QStringLiteral("INOMBRE");
    c.campocodigo = QStringLiteral("CODIGO");
    c.camponombre = QStringLiteral("NOMBRE");
    GridColumn codigo(QStringLiteral("CODIGO"), QStringLiteral("Código"), 110);
    // Codes are searched as text (BusquedaCodigo::Texto) and aligned left like text rather than
    // numbers.
    codigo.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    c.columnas = {codigo, GridColumn(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"), 300)};
    c.busqueda = BusquedaCodigo::Texto;
    c.navegador = true;
    // Cash lines name own accounts by code: the account stays while one does.
    c.usos = {{QStringLiteral("caixa"), QStringLiteral("Cuenta"), QStringLiteral("movimientos de caja")}};
    // The field handed over on picking is kept only as text.
    c.seleccion = [](const engine::Field &f) { selcuenta = f.asString(); };
    return c;
}

} // namespace

Tbrwcuent::Tbrwcuent(QWidget *parent)
    : TBrwRegistro(configuracion(), parent)
{
    setTitulo(QStringLiteral("Cuentas contables"));
    resize(520, 420);
}

Tbrwcuent::~Tbrwcuent() = default;

void Tbrwcuent::abrirficha()
{
    // New and edited records are shown in the Tdlgcuent dialog.
    abrirdialogo<Tdlgcuent>();
}

bool elegircuenta()
{
    // Cleared first, so a picker closed without a choice returns false.
    selcuenta.clear();
    abrirbrowse<Tbrwcuent>(true);
    return !selcuenta.isEmpty();
}

void abrirventanacuent()
{
    abrirbrowse<Tbrwcuent>(false);
}
