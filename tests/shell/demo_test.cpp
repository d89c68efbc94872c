// The demo-data generator: a usable program folder whose rows respect the
// declared fields and whose figures agree with the data module's amounts.
#include "shellfixture.h"

#include "demo.h"

#include "shell/datos.h"
#include "shell/tablas.h"

#include "common/ficheroini.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"

#include <QDir>

namespace {

int digitocontrol(const QString &diez)
{
    static const int pesos[] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
    int suma = 0;
    for (int k = 0; k < 10; ++k)
        suma += diez.at(k).digitValue() * pesos[k];
    const int dc = 11 - suma % 11;
    return dc == 11 ? 0 : dc == 10 ? 1 : dc;
}

} // namespace

class DemoTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        engine::Session::instance().setConfigFile(path(QStringLiteral("config/engine.json")));
        demo::Cantidades c;
        c.inquilinos = 40;
        c.inmuebles = 50;
        c.lineas = 3;
        c.facturas = 120;
        c.recibos = 2;
        r = demo::generar(tempDir.path(), c);
        auto &s = engine::Session::instance();
        s.addStandardAlias(aliasempresa, r.carpetaempresa);
        s.addStandardAlias(aliascompartida, path(QStringLiteral("db")));
    }
    void TearDown() override { liberardm1(); }
    demo::Resultado r;
};

TEST_F(DemoTest, BuildsTheCountsAskedFor)
{
    EXPECT_EQ(r.carpetaempresa, path(QStringLiteral("db0001")));
    EXPECT_EQ(r.inquilinos, 40);
    EXPECT_EQ(r.inmuebles, 50);
    EXPECT_EQ(r.lineas, 150);
    EXPECT_EQ(r.facturas, 120);
    EXPECT_EQ(r.lineasfactura, 360);
    EXPECT_EQ(r.recibos, 240);
    IniFile ini(path(QStringLiteral("nuvrarents.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("General"), QStringLiteral("Empresa")), demo::codigoempresa);

    creardm1();
    EXPECT_EQ(dm1->cli->recordCount(), 40);
    EXPECT_EQ(dm1->vivien->recordCount(), 50);
    EXPECT_EQ(dm1->alb->recordCount(), 120);
    EXPECT_EQ(dm1->pen->recordCount(), 240);
    // The counters continue after the generated rows.
    EXPECT_EQ(dm1->params->fieldByName(QStringLiteral("FACTURAA")).asInteger(), 121);
    EXPECT_EQ(dm1->params->fieldByName(QStringLiteral("CLIENTE")).asInteger(), 41);
    // New billing lines of a generated property get a free number.
    dm1->vivien->first();
    dm1->cvivien->append();
    dm1->cvivien->fieldByName(QStringLiteral("Cantidad")).setAsFloat(1);
    dm1->cvivien->post();
    EXPECT_EQ(dm1->cvivien->recordCount(), 4);
}

TEST_F(DemoTest, EveryTextFitsItsField)
{
    creardm1();
    for (engine::Dataset *d : {static_cast<engine::Dataset *>(dm1->cli), static_cast<engine::Dataset *>(dm1->vivien),
                               static_cast<engine::Dataset *>(dm1->alb), static_cast<engine::Dataset *>(dm1->lalb),
                               static_cast<engine::Dataset *>(dm1->pen), static_cast<engine::Dataset *>(dm1->params),
                               static_cast<engine::Dataset *>(dm1->fpago), static_cast<engine::Dataset *>(dm1->fam)}) {
        if (d == dm1->lalb)
            dm1->lalb->setMasterSource(nullptr, QString());
        for (d->first(); !d->eof(); d->next()) {
            for (const auto &f : d->fields()) {
                if (f->kind() == engine::FieldKind::Data && f->type() == engine::FieldType::Text) {
                    ASSERT_LE(f->asString().size(), f->size()) << qPrintable(d->name()) << "." << qPrintable(f->name())
                                                                << " = " << qPrintable(f->asString());
                }
            }
        }
    }
}

TEST_F(DemoTest, TenantIdentifiersAndAccountsAreValid)
{
    creardm1();
    static const char letras[] = "TRWAGMYFPDXBNJZSQVHLCKE";
    for (dm1->cli->first(); !dm1->cli->eof(); dm1->cli->next()) {
        const QString cif = dm1->cli->fieldByName(QStringLiteral("CIF")).asString();
        ASSERT_EQ(cif.size(), 9);
        EXPECT_EQ(cif.at(8), QLatin1Char(letras[cif.left(8).toInt() % 23])) << qPrintable(cif);
        const QString entidad = dm1->cli->fieldByName(QStringLiteral("ENTIDAD")).asString();
        const QString oficina = dm1->cli->fieldByName(QStringLiteral("OFICINA")).asString();
        const QString dc = dm1->cli->fieldByName(QStringLiteral("DC")).asString();
        const QString ccc = dm1->cli->fieldByName(QStringLiteral("CCC")).asString();
        EXPECT_EQ(dc, QString::number(digitocontrol(QStringLiteral("00") + entidad + oficina)) +
                          QString::number(digitocontrol(ccc)));
    }
}

// Receipts add up to the invoice total the data module shows.
TEST_F(DemoTest, ReceiptsAddUpToTheInvoiceTotal)
{
    creardm1();
    dm1->pen->setIndexName(QStringLiteral("serfac"));
    for (dm1->alb->first(); !dm1->alb->eof(); dm1->alb->next()) {
        const int numero = dm1->alb->fieldByName(QStringLiteral("Albaran")).asInteger();
        dm1->pen->setRange(QVariantList{"A", numero}, QVariantList{"A", numero});
        double suma = 0;
        for (dm1->pen->first(); !dm1->pen->eof(); dm1->pen->next())
            suma += dm1->pen->fieldByName(QStringLiteral("Total")).asFloat();
        EXPECT_NEAR(suma, dm1->alb->fieldByName(QStringLiteral("total")).asFloat(), 0.001) << "invoice " << numero;
        // The lines add up to the bases.
        double bases = 0;
        for (dm1->lalb->first(); !dm1->lalb->eof(); dm1->lalb->next())
            bases += dm1->lalb->fieldByName(QStringLiteral("importe")).asFloat();
        EXPECT_NEAR(bases, dm1->alb->fieldByName(QStringLiteral("tbase")).asFloat(), 0.001) << "invoice " << numero;
    }
}

TEST_F(DemoTest, SameSeedSameData)
{
    demo::Cantidades c;
    c.inquilinos = 5;
    c.inmuebles = 5;
    c.facturas = 5;
    const QString otra = path(QStringLiteral("otra"));
    demo::generar(otra, c);
    demo::generar(otra, c);  // run again on the same folder: replaced, not doubled
    engine::Table a;
    a.setObjectName(QStringLiteral("a"));
    a.setDatabaseName(QDir(otra).filePath(QStringLiteral("db0001")));
    a.setTableName(QStringLiteral("Clientes.DB"));
    a.open();
    EXPECT_EQ(a.recordCount(), 5);
    const QString primero = a.fieldByName(QStringLiteral("Nombre")).asString();
    EXPECT_FALSE(primero.isEmpty());
}
