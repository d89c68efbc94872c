/*
 * Sets up the templates browser. A configuration handed to the generic record browser names the
 * table, its code and name fields, the name index, the grid columns, digit search and a selection
 * callback. Picking a row puts its code in selplantilla and its file in selinforme. A new record
 * gets the next code and the kind "F", and opening a record shows the template dialog.
 */
#include "brwplantillas.h"

#include "plantilladlg.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"

namespace {

TBrwRegistro::Config configuracion()
{
    TBrwRegistro::Config c;
    c.tabla = dm1->plantillas;
    c.titulo = QStringLiteral("Plantillas");
    c.entradas = {QStringLiteral("Código"), QStringLiteral("Descripción")};
    c.indicenombre = QStringLiteral("NOM");
    c.campocodigo = QStringLiteral("Codigo");
    c.camponombre = QStringLiteral("Nombre");
    c.columnas = {GridColumn(QStringLiteral("Codigo"), QStringLiteral("Codigo"), 70),
                  GridColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 280),
                  GridColumn(QStringLiteral("Tipo"), QStringLiteral("Tipo"), 50),
                  GridColumn(QStringLiteral("Fichero"), QStringLiteral("Fichero"), 200)};
    c.busqueda = BusquedaCodigo::Digitos;
    // The file name is read from dm1->plantillas' current record, not from the field passed in, so
    // the table must already sit on the chosen row.
    c.seleccion = [](const engine::Field &codigo) {
        selplantilla = codigo.asFloat();
        selinforme = (*dm1->plantillas)[QStringLiteral("Fichero")].asString();
    };
    return c;
}

} // namespace

Tbrwplantillas::Tbrwplantillas(QWidget *parent)
    : TBrwRegistro(configuracion(), parent)
{
    setObjectName(QStringLiteral("brwplantillas"));
    setTitulo(QStringLiteral("Plantillas"));
    resize(680, 420);
}

Tbrwplantillas::~Tbrwplantillas() = default;

void Tbrwplantillas::proponer()
{
    engine::Table *plantillas = dm1->plantillas;
    // The code is worked out before append(), so siguientecodigo sees only the records already
    // stored and not the new empty one.
    const double codigo = siguientecodigo(*plantillas);
    plantillas->append();
    (*plantillas)[QStringLiteral("Codigo")].setValue(codigo);
    (*plantillas)[QStringLiteral("Tipo")].setAsString(QStringLiteral("F"));
}

void Tbrwplantillas::abrirficha()
{
    abrirdialogo<Tdlgplantilla>();
}
