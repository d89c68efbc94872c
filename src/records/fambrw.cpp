/*
 * Builds the billing-concept browse window by filling one TBrwRegistro::Config from the data
 * module's fam table and handing it to the base class. Opening a record shows Tdlgfam. The config
 * sets the title, the search entries and name index, five grid columns, text code search and the
 * navigator. It also lists the tables whose Ref field refers to a concept, and a selection
 * callback.
 */
#include "fambrw.h"

#include "famdlg.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"

namespace {

TBrwRegistro::Config configuracion()
{
    TBrwRegistro::Config c;
    c.tabla = dm1->fam;
    c.titulo = QStringLiteral("Conceptos");
    c.entradas = {QStringLiteral("Código"), QStringLiteral("Nombre")};
    c.indicenombre = QStringLiteral("INOMBRE");
    c.columnas = {GridColumn(QStringLiteral("Codigo"), QString(), 70),
                  GridColumn(QStringLiteral("Nombre"), QString(), 280),
                  GridColumn(QStringLiteral("Pvp"), QString(), 90),
                  GridColumn(QStringLiteral("Iva"), QString(), 40),
                  GridColumn(QStringLiteral("Irpf"), QString(), 40)};
    c.busqueda = BusquedaCodigo::Texto;
    c.navegador = true;
    // Each entry gives a table, its field that holds a concept reference, and the phrase naming
    // those rows.
    c.usos = {{QStringLiteral("cinmuebles.db"), QStringLiteral("Ref"),
               QStringLiteral("líneas de facturación de inmuebles")},
              {QStringLiteral("LINALB.DB"), QStringLiteral("Ref"), QStringLiteral("líneas de facturas")}};
    // A pick stores the field's value as a number in the global selconcepto.
    c.seleccion = [](const engine::Field &f) { selconcepto = f.asFloat(); };
    return c;
}

} // namespace

Tbrwfam::Tbrwfam(QWidget *parent)
    : TBrwRegistro(configuracion(), parent)
{
}

Tbrwfam::~Tbrwfam() = default;

void Tbrwfam::abrirficha()
{
    abrirdialogo<Tdlgfam>();
}
