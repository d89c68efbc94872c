// The data modules: every dataset opens on a fresh company, calculated
// amounts, the error events' messages and retries, and a clean re-creation.
#include "shellfixture.h"

#include "shell/datos.h"
#include "shell/datos1.h"
#include "shell/datos2.h"
#include "shell/refreshr.h"

#include "engine/database.h"
#include "engine/engineerror.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"

#include <QDir>

// Each test runs with the company data module dm1 created.
class DatosTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        creardm1();
    }
    // Writes the company's total decimals and applies them.
    void decimalestotal(int n)
    {
        // A company without a PARAMS row gets one, with price decimals 2. Otherwise the row is
        // edited.
        if (dm1->params->isEmpty())
            addRow(*dm1->params, {"Decimalesp", 2, "Decimalest", n});
        else {
            dm1->params->edit();
            dm1->params->fieldByName(QStringLiteral("Decimalest")).setAsInteger(n);
            dm1->params->post();
        }
        // Applies the stored decimals to the field formats.
        dm1->decimales();
    }
};

TEST_F(DatosTest, EveryDatasetOpensOnAFreshCompany)
{
    int abiertas = 0;
    for (engine::Dataset *d : dm1->datasets()) {
        if (qobject_cast<TSelfRefreshTable *>(d)) {
            EXPECT_TRUE(d->isActive()) << qPrintable(d->name());
            ++abiertas;
        }
    }
    // The count of self-refreshing tables in dm1.
    EXPECT_EQ(abiertas, 42);
    // The plain tables stay closed until a window opens them, and then open.
    for (engine::Table *t : {dm1->xdiario, dm1->xsubcta, dm1->table347, dm1->extracto}) {
        EXPECT_FALSE(t->isActive()) << qPrintable(t->name());
        EXPECT_NO_THROW(t->open()) << qPrintable(t->name());
    }
    // The subaccounts file is searched by code.
    EXPECT_EQ(dm1->xsubcta->indexName(), QStringLiteral("COD"));
    // Added out of order, so findKey must search through the COD index.
    addRow(*dm1->xsubcta, {"COD", "4300000002", "TITULO", "B"});
    addRow(*dm1->xsubcta, {"COD", "4300000001", "TITULO", "A"});
    EXPECT_TRUE(dm1->xsubcta->findKey(QStringLiteral("4300000001")));
    EXPECT_EQ(dm1->xsubcta->fieldByName(QStringLiteral("TITULO")).asString(), QStringLiteral("A"));
    EXPECT_FALSE(dm1->querysql->isActive());
    EXPECT_EQ(dm1->dsquersysql->dataset(), dm1->querysql);
    EXPECT_EQ(dm1->ds347->dataset(), dm1->table347);

    Tdm2 m2;
    EXPECT_TRUE(m2.empresas->isActive());
    Tdm3 m3;
    for (engine::Dataset *d : {m3.usuarios, m3.opciones, m3.derechos})
        EXPECT_TRUE(d->isActive()) << qPrintable(d->name());
    // A rights row shows its option's title.
    addRow(*m3.derechos, {"Usuario", 1, "Opcion", 2, "V", "S"});
    // Option 2's title, shown through the rights row.
    EXPECT_EQ(m3.derechos->fieldByName(QStringLiteral("TITULO")).asString(), QStringLiteral("Inmuebles"));
}

// Case 1 traced: iiva1 = 200 × 21% = 42, ire1 = 200 × 15% = 30, total1 = 200 + 42 − 30 = 212,
// total = Base0 100 + 212 = 312, and tbase = 100 + 200 = 300.
TEST_F(DatosTest, InvoiceTotals)
{
    struct Caso {
        int decimales;
        QVariantList campos;  // fields of the header, in pairs
        QVariantList esperado;  // calculated field and value (null: empty), in pairs
    };
    const QVariant vacio;
    const Caso casos[] = {
        // 1: the worked example
        {2, {"Base0", 100, "Base1", 200, "Base2", 0, "Base3", 0, "Iva1", 21, "Birpf", 200, "Re1", 15},
         {"iiva1", 42, "ire1", 30, "total1", 212, "total", 312, "tbase", 300}},
        // 2: a line at the reduced rate counts in the total
        {2, {"Base0", 100, "Base1", 200, "Base2", 50, "Base3", 0, "Iva1", 21, "Iva2", 10, "Iva3", 4,
             "Birpf", 200, "Re1", 15},
         {"iiva2", 5, "total2", 55, "iiva3", 0, "total3", 0, "total", 367, "tbase", 350}},
        // 3: super-reduced rate, rounded per part
        {2, {"Base0", 0, "Base1", 0, "Base2", 0, "Base3", 33.33, "Iva1", 21, "Iva2", 10, "Iva3", 4},
         {"iiva3", 1.33, "total3", 34.66, "total", 34.66}},
        // 4: whole amounts with Decimalest 0
        {0, {"Base0", 0, "Base1", 100.4, "Iva1", 21, "Birpf", 0, "Re1", 15},
         {"iiva1", 21, "ire1", 0, "total1", 121, "total", 121}},
        // 5: halves away from zero
        {2, {"Base0", 0, "Base1", 10.05, "Iva1", 10, "Birpf", 0, "Re1", 0},
         {"iiva1", 1.01, "total1", 11.06}},
        // 6: no IRPF data: ire1 is 0, the rest still computed
        {2, {"Base0", 10, "Base1", 100, "Iva1", 21},
         {"ire1", 0, "iiva1", 21, "total1", 121, "total", 131}},
        // 7: no Base0: an empty amount counts as 0
        {2, {"Base1", 100, "Iva1", 21, "Birpf", 0, "Re1", 15},
         {"tbase", 100, "total", 121, "total1", 121}},
        // 8: a reduced base without its rate leaves the total empty
        {2, {"Base0", 0, "Base1", 100, "Base2", 50, "Iva1", 21, "Birpf", 0, "Re1", 0},
         {"iiva2", vacio, "total2", vacio, "total", vacio, "total1", 121}},
        // 9: a zero reduced base counts nothing, whatever its rate holds
        {2, {"Base0", 100, "Base1", 200, "Base2", 0, "Base3", 0, "Iva1", 21, "Birpf", 200, "Re1", 15},
         {"iiva2", vacio, "total2", vacio, "total", 312}},
    };
    int n = 0;
    for (const Caso &c : casos) {
        ++n;
        decimalestotal(c.decimales);
        // Albaran n gives every case its own key in series A.
        QVariantList campos = {"Serie", "A", "Albaran", n};
        campos << c.campos;
        addRow(*dm1->alb, campos);
        ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", n}));
        // Reads the expected list in pairs. A null value means the field must be null.
        for (int i = 0; i + 1 < c.esperado.size(); i += 2) {
            const engine::Field &f = dm1->alb->fieldByName(c.esperado.at(i).toString());
            if (c.esperado.at(i + 1).isNull())
                EXPECT_TRUE(f.isNull()) << "case " << n << " " << qPrintable(f.name()) << " = " << f.asFloat();
            else
                EXPECT_DOUBLE_EQ(f.asFloat(), c.esperado.at(i + 1).toDouble())
                    << "case " << n << " " << qPrintable(f.name());
        }
    }
}

TEST_F(DatosTest, DetailViewsOfInvoicesTotalLikeTheHeaders)
{
    // Expected total: 100 + (200 + 42 − 30) + (50 + 5) = 367, the same as the header.
    decimalestotal(2);
    addRow(*dm1->vivien, {"Codigo", 5});
    addRow(*dm1->cli, {"Codigo", 9});
    addRow(*dm1->alb, {"Serie", "B", "Albaran", 1, "Inmueble", 5, "Cliente", 9, "Base0", 100, "Base1", 200,
                       "Base2", 50, "Base3", 0, "Iva1", 21, "Iva2", 10, "Iva3", 4, "Birpf", 200, "Re1", 15});
    dm1->calb->refresh();
    dm1->calb1->refresh();
    for (engine::Dataset *d : {static_cast<engine::Dataset *>(dm1->calb), static_cast<engine::Dataset *>(dm1->calb1)}) {
        ASSERT_EQ(d->recordCount(), 1) << qPrintable(d->name());
        EXPECT_DOUBLE_EQ(d->fieldByName(QStringLiteral("iiva1")).asFloat(), 42) << qPrintable(d->name());
        EXPECT_DOUBLE_EQ(d->fieldByName(QStringLiteral("ire1")).asFloat(), 30);
        EXPECT_DOUBLE_EQ(d->fieldByName(QStringLiteral("total")).asFloat(), 367) << qPrintable(d->name());
    }
}

TEST_F(DatosTest, LineAndSupplierInvoiceAmounts)
{
    decimalestotal(2);
    addRow(*dm1->alb, {"Serie", "A", "Albaran", 1});
    addRow(*dm1->lalb, {"Numlin", 1, "Cantidad", 3, "Precio", 33.335, "Irpf", 19});
    // 3 × 33.335 = 100.005, rounded to two decimals gives 100.01.
    EXPECT_DOUBLE_EQ(dm1->lalb->fieldByName(QStringLiteral("importe")).asFloat(), 100.01);
    EXPECT_DOUBLE_EQ(dm1->lalb->fieldByName(QStringLiteral("birpf")).asFloat(), 19.0);

    addRow(*dm1->vivien, {"Codigo", 1});
    addRow(*dm1->cvivien, {"Cantidad", 1, "Pvp", 650, "Iva", 21});  // no IRPF rate
    EXPECT_DOUBLE_EQ(dm1->cvivien->fieldByName(QStringLiteral("base")).asFloat(), 650);
    // 650 × 21% = 136.5, so importe is 650 + 136.5 = 786.5.
    EXPECT_DOUBLE_EQ(dm1->cvivien->fieldByName(QStringLiteral("biva")).asFloat(), 136.5);
    EXPECT_DOUBLE_EQ(dm1->cvivien->fieldByName(QStringLiteral("birpf")).asFloat(), 0);
    EXPECT_DOUBLE_EQ(dm1->cvivien->fieldByName(QStringLiteral("importe")).asFloat(), 786.5);

    addRow(*dm1->fpro, {"Orden", 1, "Base1", 100, "Base2", 0, "Base3", 0, "Cuotai1", 21, "Cuotai2", 0,
                        "Cuotai3", 0, "Cuotar1", 0, "Cuotar2", 0, "Cuotar3", 0, "Baseexe", 30,
                        "Retencion", 15});
    EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName(QStringLiteral("totb")).asFloat(), 100);
    EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName(QStringLiteral("iretencion")).asFloat(), 15);
    // 100 of base + 21 of quota + 30 exempt − 15 of retention = 136.
    EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName(QStringLiteral("totalfra")).asFloat(), 136);
}

TEST_F(DatosTest, EmptyAmountsCountAndAreStoredAsZero)
{
    decimalestotal(2);
    // Amounts emptied in the edit buffer: the totals count them as 0 at once.
    addRow(*dm1->fpro, {"Orden", 1, "Base1", 1000, "Iva1", 21, "Cuotai1", 210, "Cuotar1", 52, "Retencion", 0});
    dm1->fpro->edit();
    for (const char *campo : {"Baseexe", "Base2", "Cuotai2", "Cuotar3"})
        dm1->fpro->fieldByName(QLatin1String(campo)).clear();
    EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName(QStringLiteral("totb")).asFloat(), 1000);
    // 1000 + 210 + 52 − 0 = 1262.
    EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName(QStringLiteral("totalfra")).asFloat(), 1262);
    dm1->fpro->post();
    engine::Database &db = dm1->fpro->database();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM FRAPROV WHERE Baseexe = 0 AND Base2 = 0 AND Cuotai2 = 0 "
                        "AND Cuotar3 = 0 AND Base3 = 0 AND Cuotai3 = 0 AND Cuotar2 = 0")
                  .toInt(),
              1);

    // A header stored with empty bases before: its total still adds up, in
    // the module's cursor as in its detail views.
    addRow(*dm1->alb, {"Serie", "A", "Albaran", 1, "Base1", 200, "Iva1", 21, "Birpf", 0, "Re1", 0});
    // Written around the dataset, so the NULLs reach the table as they stand.
    db.execute("UPDATE CABALB SET Base0 = NULL, Base2 = NULL, Base3 = NULL, Birpf = NULL");
    dm1->alb->refresh();
    ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", 1}));
    // 200 + 42 with the NULL bases counted as 0.
    EXPECT_DOUBLE_EQ(dm1->alb->fieldByName(QStringLiteral("total")).asFloat(), 242);
    EXPECT_FALSE(dm1->alb->fieldByName(QStringLiteral("total")).isNull());
    EXPECT_DOUBLE_EQ(dm1->alb->fieldByName(QStringLiteral("tbase")).asFloat(), 200);
    // Saving it again stores the zeros.
    dm1->alb->edit();
    dm1->alb->post();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM CABALB WHERE Base0 = 0 AND Birpf = 0").toInt(), 1);
}

TEST_F(DatosTest, DecimalsShapeTheAmountFormats)
{
    decimalestotal(0);
    // Decimalest 0 gives formats that show no decimal places.
    EXPECT_EQ(dm1->formatototal, QStringLiteral("#,0."));
    EXPECT_EQ(dm1->formatototaledicion, QStringLiteral("0."));
    EXPECT_EQ(dm1->alb->fieldByName(QStringLiteral("total")).displayFormat(), QStringLiteral("#,0."));
    EXPECT_EQ(dm1->fpro->fieldByName(QStringLiteral("totalfra")).displayFormat(), QStringLiteral("#,0."));
    // Precio follows Decimalesp, which is still 2 here.
    EXPECT_EQ(dm1->lalb->fieldByName(QStringLiteral("Precio")).displayFormat(), QStringLiteral("#,0.00"));
    // Untouched: amounts the decimals do not govern.
    EXPECT_EQ(dm1->pen->fieldByName(QStringLiteral("Total")).displayFormat(), QStringLiteral("#,0.00"));

    dm1->params->edit();
    dm1->params->fieldByName(QStringLiteral("Decimalesp")).setAsInteger(3);
    dm1->params->post();
    dm1->decimales();
    EXPECT_EQ(dm1->lalb->fieldByName(QStringLiteral("Precio")).displayFormat(), QStringLiteral("#,0.000"));
    EXPECT_EQ(dm1->lalb->fieldByName(QStringLiteral("Precio")).editFormat(), QStringLiteral("0.000"));
    // The formats survive closing and opening the table again.
    dm1->alb->close();
    dm1->alb->open();
    EXPECT_EQ(dm1->alb->fieldByName(QStringLiteral("Base1")).displayFormat(), QStringLiteral("#,0."));
}

// After the message, post throws Abort and the row stays in Insert, so the entry can be corrected
// or cancelled.
TEST_F(DatosTest, DuplicateTenantShowsTheTableAndStaysInInsert)
{
    addRow(*dm1->cli, {"Codigo", 1, "Nombre", "Ana"});
    ui->answerMessage(MessageButton::Ok);
    dm1->cli->append();
    dm1->cli->fieldByName(QStringLiteral("Codigo")).setAsInteger(1);
    EXPECT_THROW(dm1->cli->post(), engine::Abort);
    EXPECT_EQ(dm1->cli->state(), engine::DatasetState::Insert);
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().first().text, QStringLiteral("Error en la tabla CLIENTES\nCódigo ya existe"));
    EXPECT_EQ(ui->shown().first().icon, MessageIcon::Error);
    dm1->cli->cancel();
    EXPECT_EQ(dm1->cli->recordCount(), 1);
}

// Each duplicate shows one error message that names the table.
TEST_F(DatosTest, DuplicateCodesOfConceptsPaymentFormsAndAccounts)
{
    const struct {
        engine::Dataset *d;
        QVariantList fila;
        const char *texto;
    } casos[] = {
        {dm1->fam, {"Codigo", 1}, "Error en la tabla FAMILIAS\nCódigo ya existe"},
        {dm1->fpago, {"Codigo", 1}, "Error en la tabla FPAGO\nCódigo ya existe"},
        {dm1->cta, {"CODIGO", "570"}, "Error en la tabla CUENTAS\nCódigo ya existe"},
    };
    for (const auto &c : casos) {
        addRow(*c.d, c.fila);
        ui->clearShown();
        ui->answerMessage(MessageButton::Ok);
        // The second add of the same row is the duplicate.
        EXPECT_THROW(addRow(*c.d, c.fila), engine::Abort);
        ASSERT_EQ(ui->shown().size(), 1);
        EXPECT_EQ(ui->shown().first().text, QString::fromUtf8(c.texto));
        c.d->cancel();
    }
}

// A record held by another cursor makes both edit and delete show one message each and throw. The
// dataset stays in Browse.
TEST_F(DatosTest, LockedRecordNamesTheTable)
{
    addRow(*dm1->caixa, {"Concept", "Apertura"});
    addRow(*dm1->cli, {"Codigo", 3});
    const struct {
        engine::Dataset *d;
        const char *tabla;
        const char *texto;
    } casos[] = {
        {dm1->caixa, "caixa", "Error en la tabla CAIXA\nRegistro está bloqueado por otro usuario"},
        {dm1->cli, "Clientes.DB", "Error en la tabla CLIENTES\nRegistro está bloqueado por otro usuario"},
    };
    for (const auto &c : casos) {
        // Another cursor holds the record.
        engine::Table otro;
        otro.setObjectName(QStringLiteral("otro"));
        otro.setDatabaseName(empresa());
        otro.setTableName(QString::fromLatin1(c.tabla));
        otro.open();
        // Putting the record in edit mode holds its lock.
        otro.edit();
        ui->clearShown();
        ui->answerMessage(MessageButton::Ok);
        c.d->first();
        EXPECT_THROW(c.d->edit(), engine::Abort) << c.tabla;
        ASSERT_EQ(ui->shown().size(), 1);
        EXPECT_EQ(ui->shown().first().text, QString::fromUtf8(c.texto));
        EXPECT_EQ(c.d->state(), engine::DatasetState::Browse);
        // Deleting it is refused the same way.
        ui->answerMessage(MessageButton::Ok);
        EXPECT_THROW(c.d->deleteRecord(), engine::Abort);
        EXPECT_EQ(ui->shown().size(), 2);
        otro.cancel();
    }
    // The company record: its edit is refused the same way.
    engine::Table otro;
    otro.setDatabaseName(empresa());
    otro.setTableName(QStringLiteral("PARAMS.DB"));
    otro.open();
    if (otro.isEmpty()) {   // this fixture's company has no record of its own yet
        otro.append();
        otro.post();
    }
    // Refreshed so that dm1's cursor sees the row added through the other cursor.
    dm1->params->refresh();
    otro.edit();
    ui->clearShown();
    ui->answerMessage(MessageButton::Ok);
    dm1->params->first();
    EXPECT_THROW(dm1->params->edit(), engine::Abort);
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().first().text, QStringLiteral("Error en la tabla PARAMS\nRegistro está bloqueado por otro usuario"));
    otro.cancel();
}

// A duplicate key is replaced by the next free one with no message: Autonum 1 becomes 3 and Clave
// 7 becomes 8.
TEST_F(DatosTest, ReceiptsAndCollectionsTakeTheNextFreeKeySilently)
{
    addRow(*dm1->pen, {"Autonum", 1, "Total", 10});
    addRow(*dm1->pen, {"Autonum", 2, "Total", 20});
    addRow(*dm1->pen, {"Autonum", 1, "Total", 30});
    EXPECT_TRUE(dm1->pen->locate(QStringLiteral("Total"), 30));
    EXPECT_EQ(dm1->pen->fieldByName(QStringLiteral("Autonum")).asInteger(), 3);

    addRow(*dm1->cob, {"Clave", 7, "Importe", 1});
    addRow(*dm1->cob, {"Clave", 7, "Importe", 2});
    EXPECT_TRUE(dm1->cob->locate(QStringLiteral("Importe"), 2));
    EXPECT_EQ(dm1->cob->fieldByName(QStringLiteral("Clave")).asInteger(), 8);
    // The cash book numbers its lines itself.
    addRow(*dm1->caixa, {"Concept", "a"});
    addRow(*dm1->caixa, {"Concept", "b"});
    EXPECT_EQ(dm1->caixa->recordCount(), 2);
    EXPECT_TRUE(ui->shown().isEmpty());
}

TEST_F(DatosTest, CashBookNamesItsAccount)
{
    addRow(*dm1->cta, {"CODIGO", "572000001", "NOMBRE", "Banco"});
    addRow(*dm1->cli, {"Codigo", 12, "Nombre", "Luis Gil"});
    addRow(*dm1->caixa, {"Concept", "a", "Tipocta", "O", "Cuenta", "572000001"});
    EXPECT_EQ(dm1->caixa->fieldByName(QStringLiteral("nomcta")).asString(), QStringLiteral("Banco"));
    addRow(*dm1->caixa, {"Concept", "b", "Tipocta", "C", "Cuenta", "430000012"});
    // With Tipocta C, the account 430000012 shows client 12's name.
    EXPECT_EQ(dm1->caixa->fieldByName(QStringLiteral("nomcta")).asString(), QStringLiteral("Luis Gil"));
    addRow(*dm1->caixa, {"Concept", "c", "Tipocta", "O", "Cuenta", "999"});
    // An unknown account gives an empty name, not an error.
    EXPECT_EQ(dm1->caixa->fieldByName(QStringLiteral("nomcta")).asString(), QString());
}

TEST_F(DatosTest, LookupsShowNamesOfOtherTables)
{
    addRow(*dm1->fpago, {"Codigo", 2, "Nombre", "RECIBO"});
    addRow(*dm1->cli, {"Codigo", 1, "Nombre", "Eva Ruiz", "Fpago", 2});
    EXPECT_EQ(dm1->cli->fieldByName(QStringLiteral("nomfp")).asString(), QStringLiteral("RECIBO"));
    addRow(*dm1->vivien, {"Codigo", 4, "Inquilino", 1, "Descipcion", "Piso Centro"});
    EXPECT_EQ(dm1->vivien->fieldByName(QStringLiteral("ninq1")).asString(), QStringLiteral("Eva Ruiz"));
    addRow(*dm1->pen, {"Autonum", 1, "Cliente", 1, "Inmueble", 4});
    EXPECT_EQ(dm1->pen->fieldByName(QStringLiteral("nvivienda")).asString(), QStringLiteral("Piso Centro"));
}

TEST_F(DatosTest, CompanyModuleIsFreedAndCreatedAgainCleanly)
{
    addRow(*dm1->cli, {"Codigo", 1});
    const int registradas = refresher().registradas().size();
    // The count of tables dm1 registers with the refresher.
    EXPECT_EQ(registradas, 42);
    creardm1();
    ASSERT_NE(dm1, nullptr);
    // A second creardm1 does not register the tables twice, and it keeps the stored data.
    EXPECT_EQ(refresher().registradas().size(), registradas);
    EXPECT_EQ(dm1->cli->recordCount(), 1);
    liberardm1();
    EXPECT_EQ(dm1, nullptr);
    EXPECT_TRUE(refresher().registradas().isEmpty());
}

TEST_F(DatosTest, MissingCompanyTableFailsTheCreation)
{
    liberardm1();
    // The company alias is pointed at an empty folder.
    engine::Session::instance().modifyAlias(aliasempresa, {QStringLiteral("PATH=") + path(QStringLiteral("nada"))});
    QDir().mkpath(path(QStringLiteral("nada")));
    EXPECT_THROW(creardm1(), engine::EngineError);
    EXPECT_EQ(dm1, nullptr);
    // A failed creation leaves no module and nothing registered.
    EXPECT_TRUE(refresher().registradas().isEmpty());
}

TEST(NombreTablaMensaje, CutsAtTheFirstDotInUpperCase)
{
    const struct {
        const char *fichero;
        const char *nombre;
    } casos[] = {{"Clientes.DB", "CLIENTES"}, {"caixa", "CAIXA"}, {"cobrosp.db", "COBROSP"},
                 {"a.b.c", "A"}, {"", ""}};
    for (const auto &c : casos)
        EXPECT_EQ(nombretablamensaje(QString::fromLatin1(c.fichero)), QString::fromLatin1(c.nombre)) << c.fichero;
}
