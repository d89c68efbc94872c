/*
 * Configures the shared record browse for the supplier table dm1->pro and fills the two hooks it
 * leaves open: proposing the code of a new supplier and opening its record dialog. Picking a row
 * writes that row's code, as a number, into selproveedor, which elegirproveedor reads.
 */
#include "provbrw.h"

#include "provdlg.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"

namespace {

TBrwRegistro::Config configuracion()
{
    TBrwRegistro::Config c;
    c.tabla = dm1->pro;
    c.titulo = QStringLiteral("Proveedores");
    c.entradas = {QStringLiteral("Código"), QStringLiteral("Nombre")};
    c.indicenombre = QStringLiteral("NOMPRO");
    c.campocodigo = QStringLiteral("CODIGO");
    c.camponombre = QStringLiteral("NOMBRE");
    GridColumn codigo(QStringLiteral("CODIGO"), QStringLiteral("Código"), 70);
    codigo.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    c.columnas = {codigo,
                  GridColumn(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"), 240),
                  GridColumn(QStringLiteral("TELEFONO"), QStringLiteral("Tel #1"), 100),
                  GridColumn(QStringLiteral("FAX"), QStringLiteral("Fax"), 100),
                  GridColumn(QStringLiteral("DOMICILIO"), QStringLiteral("Dirección"), 220),
                  GridColumn(QStringLiteral("POBLACION"), QStringLiteral("Población"), 160),
                  GridColumn(QStringLiteral("CPOSTAL"), QStringLiteral("D.Postal"), 70),
                  GridColumn(QStringLiteral("CIF"), QStringLiteral("CIF"), 100)};
    c.busqueda = BusquedaCodigo::Digitos;
    // The window selects its order itself and leaves a range alone.
    c.cancelarango = false;
    c.navegador = true;
    c.esccierra = true;
    // Runs with the picked row's field; elegirproveedor zeroes selproveedor first and reads any
    // nonzero value as a pick.
    c.seleccion = [](const engine::Field &f) { selproveedor = f.asFloat(); };
    return c;
}

} // namespace

Tbrwprov::Tbrwprov(QWidget *parent)
    : TBrwRegistro(configuracion(), parent)
{
}

Tbrwprov::~Tbrwprov() = default;

void Tbrwprov::proponer()
{
    // The code order must come first: only then is the last row the one with the highest code.
    // Example: codes 3, 12 and 37 give 38; an empty table gives 1.
    ordencodigo();
    engine::Table *pro = tablaregistro();
    pro->last();
    const double codigo = pro->isEmpty() ? 1 : pro->fieldByName(QStringLiteral("CODIGO")).asFloat() + 1;
    pro->append();
    pro->fieldByName(QStringLiteral("CODIGO")).setAsFloat(codigo);
}

void Tbrwprov::abrirficha()
{
    abrirdialogo<Tdlgpro>();
}
