#include "recordsfixture.h"

#include "records/inquilino.h"

#include "common/errores.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"
#include "shell/datos.h"

using recordstest::RecordsTest;

namespace {

class InquilinoTest : public RecordsTest {
protected:
    void nuevo(double numero)
    {
        dm1->cli->append();
        dm1->cli->fieldByName("Codigo").setAsFloat(numero);
        dm1->cli->fieldByName("Nombre").setAsString("GARCIA PEREZ");
    }
    bool guardar()
    {
        // As the dialog does it (cierraficha): a silent refusal keeps the
        // record, anything else goes to the transaction's owner.
        return guardarinquilinonuevo(*dm1->cli, *dm1->params, [] {
            try {
                dm1->cli->post();
                return true;
            } catch (const AbortException &) {
                return false;
            }
        });
    }
    double contador() { return dm1->params->fieldByName("CLIENTE").asFloat(); }
    bool existe(double numero)
    {
        return dm1->cli->database()
            .scalar("SELECT 1 FROM Clientes WHERE Codigo = ?", {numero})
            .isValid();
    }
};

TEST_F(InquilinoTest, CounterAdvancesOnlyForItsOwnNumber)
{
    struct Caso {
        int n;
        double contadorantes;
        double numero;
        double contadordespues;
    } casos[] = {
        {1, 5, 5, 6},    // the proposed number: the counter advances
        {2, 6, 40, 6},   // another number: the counter stays
        {3, 6, 3, 6},    // a lower one: stays
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        dm1->params->edit();
        dm1->params->fieldByName("CLIENTE").setAsFloat(c.contadorantes);
        dm1->params->post();
        nuevo(c.numero);
        EXPECT_TRUE(guardar());
        EXPECT_EQ(contador(), c.contadordespues);
        EXPECT_TRUE(existe(c.numero));
        EXPECT_EQ(dm1->cli->state(), engine::DatasetState::Browse);
    }
}

TEST_F(InquilinoTest, FailedCounterPostLeavesNoTenant)
{
    dm1->params->edit();
    dm1->params->fieldByName("CLIENTE").setAsFloat(8);
    dm1->params->post();
    nuevo(8);
    dm1->cli->fieldByName("POBLACION").setAsString("GANDIA");
    // The tenant's post goes through; the parameters' post fails.
    struct Fallo {
        bool operator()() const
        {
            dm1->cli->post();
            dm1->cli->database().failAfterSteps(1);
            return true;
        }
    };
    ui->setFailureHandler([](const QString &) {});
    const bool ok = guardarinquilinonuevo(*dm1->cli, *dm1->params, Fallo());
    dm1->cli->database().failAfterSteps(0);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(existe(8));
    EXPECT_EQ(contador(), 8);
    // The tenant is a new record again with what was typed, and saves.
    ASSERT_EQ(dm1->cli->state(), engine::DatasetState::Insert);
    EXPECT_EQ(dm1->cli->fieldByName("Codigo").asFloat(), 8);
    EXPECT_EQ(dm1->cli->fieldByName("POBLACION").asString(), "GANDIA");
    EXPECT_TRUE(guardar());
    EXPECT_TRUE(existe(8));
    EXPECT_EQ(contador(), 9);
}

// The message comes after the rollback: while it is on screen no other
// program waits (the scripted services fail on a box shown inside a write
// transaction).
TEST_F(InquilinoTest, DuplicateNumberKeepsTheDialogsRecord)
{
    fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "PRIMERO"}});
    nuevo(1);
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(guardar());
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
    EXPECT_FALSE(engine::Database::writeTransactionOpen());
    EXPECT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().value(0).contains("Error en la tabla CLIENTES\nCódigo ya existe"))
        << ui->messages().value(0).toStdString();
    EXPECT_EQ(dm1->cli->state(), engine::DatasetState::Insert);
    EXPECT_EQ(contador(), 1);
}

// Another user holds the company record: the counter cannot be advanced,
// nothing is stored and the refusal reads as every locked table's does.
TEST_F(InquilinoTest, ACounterAnotherUserHoldsIsToldAsALockedTable)
{
    dm1->params->edit();
    dm1->params->fieldByName("CLIENTE").setAsFloat(4);
    dm1->params->post();
    engine::Table otro;
    otro.setDatabaseName(dm1->params->databaseName());
    otro.setTableName("PARAMS.DB");
    otro.open();
    otro.edit();
    engine::Session::instance().setBusyLimit(300);
    nuevo(4);
    ui->answerMessage(MessageButton::Ok);
    const bool guardado = guardar();
    engine::Session::instance().setBusyLimit(engine::Session::DefaultBusyLimit);
    otro.cancel();
    EXPECT_FALSE(guardado);
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
    ASSERT_EQ(ui->shown().size(), 1) << ui->messages().join(" | ").toStdString();
    EXPECT_EQ(ui->shown().at(0).text, "Error en la tabla PARAMS\nRegistro está bloqueado por otro usuario");
    EXPECT_FALSE(existe(4));
    EXPECT_EQ(contador(), 4);
    EXPECT_EQ(dm1->cli->state(), engine::DatasetState::Insert);
    // Once let go, the same tenant saves and the counter moves on.
    EXPECT_TRUE(guardar());
    EXPECT_TRUE(existe(4));
    EXPECT_EQ(contador(), 5);
}

TEST_F(InquilinoTest, CopyText)
{
    fila(dm1->cli, {{"Codigo", 3}, {"Nombre", "GARCIA"}, {"Razonsocial", "GARCIA SL"},
                    {"CIF", "12345678Z"}, {"DOMICILIO", "C/ MAYOR 1"}, {"CPOSTAL", "46001"},
                    {"POBLACION", "VALENCIA"}, {"TELEFONO", "961234567"}});
    EXPECT_EQ(textocopiar(*dm1->cli),
              "GARCIA\r\nGARCIA SL\r\n12345678Z\r\nC/ MAYOR 1\r\n46001\r\nVALENCIA\r\n961234567\r\n\r\n");
}

} // namespace
