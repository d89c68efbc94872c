/*
 * Tests the search helpers the browse windows use. numeroinicial reads the leading digits of a
 * text. buscarclave moves a table's cursor by one of three kinds of search. siguientecodigo
 * proposes the next code over a whole table. registroqueusa names the first table whose field
 * holds a given code. The last test asks SQLite's query planner whether each of those "in use"
 * lookups is an index search. Rows are stored on the shared dm1 tables with the fixture's fila and
 * filas helpers.
 */
#include "recordsfixture.h"

#include "records/busqueda.h"

#include "common/errores.h"
#include "engine/database.h"
#include "engine/field.h"
#include "records/referencias.h"
#include "shell/datos.h"

#include <sqlite3.h>

using recordstest::RecordsTest;

namespace {

// Adds nothing to RecordsTest. It exists so these tests get the fixture's tables under their own
// suite name.
class BusquedaTest : public RecordsTest {};

// Reads the code as a float, so it compares directly with integer literals such as 15.
double codigo(engine::Table *t)
{
    return t->fieldByName("Codigo").asFloat();
}

// Reading stops at the first non-digit, so "12AB3" gives 12 and "007" gives 7. A text with no
// leading digit, including the empty one, gives 0.
TEST(NumeroInicial, LeadingDigits)
{
    EXPECT_EQ(numeroinicial("12"), 12);
    EXPECT_EQ(numeroinicial("12AB3"), 12);
    EXPECT_EQ(numeroinicial("AB"), 0);
    EXPECT_EQ(numeroinicial(""), 0);
    EXPECT_EQ(numeroinicial("007"), 7);
}

TEST_F(BusquedaTest, ThreeKindsOfSearch)
{
    filas(dm1->nacio, {{1, "ESPAÑOLA"}, {2, "ZAMBIANA"}, {9, "FRANCESA"}, {15, "ALEMANA"}});
    engine::Table *t = dm1->nacio;

    // Code order, leading digits.
    buscarclave(*t, "12", false, BusquedaCodigo::Digitos);
    EXPECT_EQ(codigo(t), 15);
    buscarclave(*t, "9X", false, BusquedaCodigo::Digitos);
    EXPECT_EQ(codigo(t), 9);
    buscarclave(*t, "XY", false, BusquedaCodigo::Digitos);
    EXPECT_EQ(codigo(t), 1);

    // Code order, the text as typed: a text that is not a number is refused
    // and the position stays.
    buscarclave(*t, "2", false, BusquedaCodigo::Texto);
    EXPECT_EQ(codigo(t), 2);
    EXPECT_THROW(buscarclave(*t, "AB", false, BusquedaCodigo::Texto), NuvraError);
    EXPECT_EQ(codigo(t), 2);

    // Name order.
    t->setIndexName("nom");
    buscarclave(*t, "FR", true, BusquedaCodigo::Texto);
    EXPECT_EQ(codigo(t), 9);
    buscarclave(*t, "G", true, BusquedaCodigo::Texto);
    EXPECT_EQ(codigo(t), 2);
}

TEST_F(BusquedaTest, TextCodesSearchAsTyped)
{
    filas(dm1->tiposd, {{"01", "CONTRATO"}, {"CO", "COPIA"}, {"DN", "DNI"}});
    // Text codes are compared as text, so "D" lands on "DN", the first code at or after "D".
    buscarclave(*dm1->tiposd, "D", false, BusquedaCodigo::Texto);
    EXPECT_EQ(dm1->tiposd->fieldByName("Codigo").asString(), "DN");
}

TEST_F(BusquedaTest, NextCodeOverTheWholeTable)
{
    // An empty table proposes 1.
    EXPECT_EQ(siguientecodigo(*dm1->nacio), 1);
    filas(dm1->nacio, {{1, "B"}, {2, "Z"}, {9, "A"}});
    dm1->nacio->setIndexName("nom");
    // The range on the name index covers only codes 1 and 9. The proposal is still 10, one past
    // the highest code 9, so the range does not limit it.
    dm1->nacio->setRange("A", "B");
    EXPECT_EQ(siguientecodigo(*dm1->nacio), 10);
    dm1->nacio->cancelRange();
}

// Code 2 is stored in a tenant's Nacionalidad field, so the use's description comes back. Code 1
// is referred to by no row, so the result is empty.
TEST_F(BusquedaTest, RowInUse)
{
    filas(dm1->nacio, {{1, "ESPAÑOLA"}, {2, "FRANCESA"}});
    fila(dm1->cli, {{"Codigo", 7}, {"Nombre", "PEREZ"}, {"Nacionalidad", 2}});
    const QList<UsoRegistro> usos = {{"Clientes.DB", "Nacionalidad", "inquilinos"}};
    engine::Database &db = dm1->cli->database();
    EXPECT_EQ(registroqueusa(db, usos, 2), "inquilinos");
    EXPECT_EQ(registroqueusa(db, usos, 1), "");
}

} // namespace

// Whether a row is used is asked of an index: the answer costs the same in a
// company of ten offices as in a new one.
TEST_F(BusquedaTest, RowInUseIsAskedOfAnIndex)
{
    // Collects the fixed uses plus each member's referencia(m).usos. For every table and field
    // pair, the plan of a one-row lookup must be a single step starting with "SEARCH", which is
    // SQLite's word for an index lookup, rather than "SCAN". Column 3 of EXPLAIN QUERY PLAN is the
    // step's text.
    QList<UsoRegistro> usos = {
        // Concepts and payment forms.
        {"cinmuebles.db", "Ref", ""}, {"LINALB.DB", "Ref", ""},
        {"Clientes.DB", "Fpago", ""}, {"proveedo.DB", "Fpago", ""}, {"FRAPROV.DB", "Fpago", ""},
        {"cobros.DB", "Fpago", ""}, {"caixa", "Fpago", ""}};
    for (Miembro m : {Miembro::Nacionalidades, Miembro::Profesiones, Miembro::TiposIncidencia,
                      Miembro::TiposDocumento, Miembro::TiposVivienda, Miembro::TiposProveedor,
                      Miembro::TiposContacto, Miembro::GruposGastos})
        usos << referencia(m).usos;
    sqlite3 *db = dm1->cli->database().handle();
    for (const UsoRegistro &uso : usos) {
        const QString sql = QStringLiteral("EXPLAIN QUERY PLAN SELECT 1 FROM \"%1\" WHERE \"%2\" = ? LIMIT 1")
                                .arg(engine::tableSqlName(uso.tabla), uso.campo);
        sqlite3_stmt *stmt = nullptr;
        // On failure the streamed text shows the SQL that did not prepare.
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr), SQLITE_OK) << qPrintable(sql);
        QStringList plan;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            plan << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
        sqlite3_finalize(stmt);
        // On failure the message names the table and field and joins every step of the plan.
        EXPECT_TRUE(plan.size() == 1 && plan.first().startsWith(QLatin1String("SEARCH")))
            << qPrintable(uso.tabla + QLatin1Char('.') + uso.campo + QStringLiteral(": ") + plan.join(QLatin1String("; ")));
    }
}
