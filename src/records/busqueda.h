// What every browse window of the letting records shares beyond its base:
// the three kinds of search of the search box, the coloured titles of the
// order in use, the next free code, and the refusal to delete a row that
// other records still use.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class DBGrid;
namespace engine { class Table; class Dataset; class Database; }

// How the search box positions the table in the code order.
enum class BusquedaCodigo {
    Digitos,   // the number formed by the text's leading digits (0 when none)
    Texto,     // the text as typed, converted to the code's type
};

// Positions table on the nearest key of its current order. In the name
// order (nombre true) the text itself; in the code order as kind says. A
// text that is not a number, searched as typed in a numeric code order,
// raises NuvraError("'<text>' no es un valor numérico válido") and the
// position stays.
void buscarclave(engine::Table &table, const QString &texto, bool nombre, BusquedaCodigo kind);

// The number formed by the leading digits of text ("12AB" gives 12, "AB" 0).
double numeroinicial(const QString &texto);

// Title colours of the order in use: the ordered column yellow, the other
// listed column the grid's fixed colour.
QColor colorordenado();
QColor colorfijo();
void colorearorden(DBGrid *grid, const QString &ordenado, const QString &otro);

// The highest code of the table plus one (1 for an empty table), over the
// whole table whatever its order, range or filter.
double siguientecodigo(engine::Table &table, const QString &campo = QStringLiteral("Codigo"));

// One kind of record that refers to a row by one of its fields.
struct UsoRegistro {
    QString tabla;        // table file name ("Clientes.DB")
    QString campo;        // field holding the code
    QString descripcion;  // what the user is told ("inquilinos")
};

// The description of the first kind of record in usos that holds value, or
// an empty text when none does.
QString registroqueusa(engine::Database &database, const QList<UsoRegistro> &usos,
                       const QVariant &value);

// The message that refuses the delete of a row still in use.
QString mensajeenuso(const QString &descripcion);
