#include "recordsfixture.h"

#include "records/busqueda.h"

#include "common/errores.h"
#include "engine/database.h"
#include "engine/field.h"
#include "shell/datos.h"

using recordstest::RecordsTest;

namespace {

class BusquedaTest : public RecordsTest {};

double codigo(engine::Table *t)
{
    return t->fieldByName("Codigo").asFloat();
}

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
    buscarclave(*dm1->tiposd, "D", false, BusquedaCodigo::Texto);
    EXPECT_EQ(dm1->tiposd->fieldByName("Codigo").asString(), "DN");
}

TEST_F(BusquedaTest, NextCodeOverTheWholeTable)
{
    EXPECT_EQ(siguientecodigo(*dm1->nacio), 1);
    filas(dm1->nacio, {{1, "B"}, {2, "Z"}, {9, "A"}});
    dm1->nacio->setIndexName("nom");
    dm1->nacio->setRange("A", "B");
    EXPECT_EQ(siguientecodigo(*dm1->nacio), 10);
    dm1->nacio->cancelRange();
}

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
