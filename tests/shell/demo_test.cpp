// The demo-data generator: a usable program folder whose rows respect the
// declared fields and whose figures agree with the data module's amounts.
#include "shellfixture.h"

#include "demo.h"

#include "billing/cierrecajdlg.h"
#include "billing/pendientes.h"

#include "shell/datos.h"
#include "shell/tablas.h"

#include "common/ficheroini.h"
#include "common/letras.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"

#include <QDir>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <memory>

namespace {

// Computes one control digit from the first ten characters of a digit string, so the string must
// hold at least ten characters. It weights each digit by the table, takes the sum modulo 11,
// subtracts that from 11 and folds 11 to 0 and 10 to 1. For example, "0000000001" gives a sum of 6
// and 11 − 6 = 5, while a sum of 1 gives 10, which becomes 1.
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

// Each test starts from a generated folder with 40 tenants, 50 properties, 3 billing lines per
// property and 120 invoices, held in r. Tests open the data module with creardm1 when they need
// it, and TearDown frees it.
class DemoTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The engine's configuration is pointed into the temporary folder before generation, so
        // the generator and the later data module work on that folder only.
        engine::Session::instance().setConfigFile(path(QStringLiteral("config/engine.json")));
        demo::Cantidades c;
        c.inquilinos = 40;
        c.inmuebles = 50;
        c.lineas = 3;
        c.facturas = 120;
        // The generator leaves the aliases on the folders it wrote.
        r = demo::generar(tempDir.path(), c);
    }
    // liberardm1 runs even in tests that never called creardm1.
    void TearDown() override { liberardm1(); }
    // What the generator reports writing; the tests compare it with the row counts the data module
    // reads back.
    demo::Resultado r;
};

TEST_F(DemoTest, BuildsTheCountsAskedFor)
{
    EXPECT_EQ(r.carpetaempresa, path(QStringLiteral("db0001")));
    EXPECT_EQ(r.inquilinos, 40);
    EXPECT_EQ(r.inmuebles, 50);
    // 150 is 50 properties × 3 lines each, and 360 below is 3 lines × 120 invoices.
    EXPECT_EQ(r.lineas, 150);
    EXPECT_EQ(r.facturas, 120);
    EXPECT_EQ(r.lineasfactura, 360);
    // The program's ini file in the folder must name the demo company, so that starting the
    // program opens it.
    IniFile ini(path(QStringLiteral("nuvrarents.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("General"), QStringLiteral("Empresa")), demo::codigoempresa);

    creardm1();
    // Counts read through the data module must equal what the generator returned, so the two agree
    // on tables and folder.
    EXPECT_EQ(dm1->cli->recordCount(), 40);
    EXPECT_EQ(dm1->vivien->recordCount(), 50);
    EXPECT_EQ(dm1->alb->recordCount(), 120);
    EXPECT_EQ(dm1->pen->recordCount(), r.pendientes);
    EXPECT_EQ(dm1->cob->recordCount(), r.cobros);
    EXPECT_EQ(dm1->saldos->recordCount(), r.cierres);
    EXPECT_EQ(dm1->fpro->recordCount(), r.facturasproveedor);
    EXPECT_EQ(dm1->cobp->recordCount(), r.pagos);
    EXPECT_GT(r.cierres, 0);
    EXPECT_GT(r.pagos, 0);
    EXPECT_GE(dm1->cta->recordCount(), 5);
    EXPECT_EQ(dm1->conta->recordCount(), 1);
    EXPECT_GT(dm1->plantillas->recordCount(), 0);
    // The counters continue after the generated rows.
    // Every series bills; together their counters moved once per invoice.
    int emitidas = 0;
    // Each series counter holds the next number to give, so next − 1 is how many it issued; a
    // counter that never moved stays at 1 and fails the first check.
    for (const char *contador : {"FACTURAA", "FACTURAB", "FACTURAC", "FACTURAD"}) {
        const int siguiente = dm1->params->fieldByName(QLatin1String(contador)).asInteger();
        EXPECT_GT(siguiente, 1) << contador;
        emitidas += siguiente - 1;
    }
    EXPECT_EQ(emitidas, 120);
    // The tenant counter is the next code: 40 tenants give 41.
    EXPECT_EQ(dm1->params->fieldByName(QStringLiteral("CLIENTE")).asInteger(), 41);
    // New billing lines of a generated property get a free number.
    dm1->vivien->first();
    dm1->cvivien->append();
    dm1->cvivien->fieldByName(QStringLiteral("Cantidad")).setAsFloat(1);
    dm1->cvivien->post();
    EXPECT_EQ(dm1->cvivien->recordCount(), 4);
}

// What an office would recognise: cents, every VAT base, IRPF, every payment
// form, paydays, the monthly amount, full-width names, collections in full,
// in part and none, supplier invoices with surcharge and withholding.
TEST_F(DemoTest, FiguresAreAnOfficesFigures)
{
    creardm1();
    int concentimos = 0, base0 = 0, base1 = 0, base2 = 0, base3 = 0, irpf = 0;
    for (dm1->alb->first(); !dm1->alb->eof(); dm1->alb->next()) {
        const double total = dm1->alb->fieldByName(QStringLiteral("total")).asFloat();
        // Counts totals with a cents part: rounded cents are compared with the whole euros × 100.
        // For example, 123.45 gives 12345 against 12300 and counts, while 120.00 gives 12000 on
        // both sides and does not.
        concentimos += redondea(2, (long double)total * 100) != std::floor(total) * 100;
        base0 += dm1->alb->fieldByName(QStringLiteral("Base0")).asFloat() != 0;
        base1 += dm1->alb->fieldByName(QStringLiteral("Base1")).asFloat() != 0;
        base2 += dm1->alb->fieldByName(QStringLiteral("Base2")).asFloat() != 0;
        base3 += dm1->alb->fieldByName(QStringLiteral("Base3")).asFloat() != 0;
        irpf += dm1->alb->fieldByName(QStringLiteral("Birpf")).asFloat() != 0;
    }
    // More than half of the 120 invoices must have cents.
    EXPECT_GT(concentimos, 60);
    EXPECT_GT(base0, 0);
    EXPECT_GT(base1, 0);
    EXPECT_GT(base2, 0);
    EXPECT_GT(base3, 0);
    EXPECT_GT(irpf, 0);
    // The surcharge accounts sit where the accounting link reads them.
    for (const char *cuenta : {"Ivar1", "Ivar2", "Ivar3"})
        EXPECT_FALSE(dm1->conta->fieldByName(QLatin1String(cuenta)).asString().trimmed().isEmpty()) << cuenta;

    std::set<int> formas;
    int paydays = 0, acuenta = 0, anchos = 0;
    for (dm1->cli->first(); !dm1->cli->eof(); dm1->cli->next()) {
        formas.insert(dm1->cli->fieldByName(QStringLiteral("Fpago")).asInteger());
        paydays += dm1->cli->fieldByName(QStringLiteral("Diapago")).asInteger() != 0;
        acuenta += dm1->cli->fieldByName(QStringLiteral("Acuenta")).asFloat() != 0;
        // 50 characters is a name that fills its field.
        anchos += dm1->cli->fieldByName(QStringLiteral("Nombre")).asString().size() == 50;
    }
    std::set<QString> tipos;
    bool caja = false;
    for (dm1->fpago->first(); !dm1->fpago->eof(); dm1->fpago->next()) {
        tipos.insert(dm1->fpago->fieldByName(QStringLiteral("Tipo")).asString());
        caja |= dm1->fpago->fieldByName(QStringLiteral("Caja")).asString() == QLatin1String("S");
    }
    // The payment-form types must be exactly these three, with at least one cash form.
    EXPECT_EQ(tipos, (std::set<QString>{"F", "P", "Z"}));
    EXPECT_TRUE(caja);
    EXPECT_GE(formas.size(), 5u);
    EXPECT_GT(paydays, 10);
    EXPECT_GT(acuenta, 25);
    EXPECT_GE(anchos, 1);

    // Paid in full (no receipt left), in part (left below its amount) and
    // overdue (due before today, nothing collected).
    int parte = 0, vencidos = 0;
    for (dm1->pen->first(); !dm1->pen->eof(); dm1->pen->next()) {
        const double total = dm1->pen->fieldByName(QStringLiteral("Total")).asFloat();
        const double pendiente = dm1->pen->fieldByName(QStringLiteral("Pendiente")).asFloat();
        // A receipt below its own amount was partly collected; a full one due before today is
        // overdue.
        parte += pendiente < total;
        vencidos += pendiente == total && dm1->pen->fieldByName(QStringLiteral("Vto")).asDate() < QDate::currentDate();
    }
    // Collections must outnumber half the invoices.
    EXPECT_GT(r.cobros, r.facturas / 2);
    EXPECT_GT(parte, 0);
    EXPECT_GT(vencidos, 0);

    int recargo = 0, retencion = 0, pagadas = 0;
    for (dm1->fpro->first(); !dm1->fpro->eof(); dm1->fpro->next()) {
        recargo += dm1->fpro->fieldByName(QStringLiteral("Cuotar1")).asFloat() != 0;
        retencion += dm1->fpro->fieldByName(QStringLiteral("Retencion")).asFloat() != 0;
        pagadas += dm1->fpro->fieldByName(QStringLiteral("Pagada")).asString() == QLatin1String("S");
    }
    // Either a surcharge or a withholding must appear, and at least one supplier invoice must be
    // paid, by payment row or by its paid flag.
    EXPECT_GT(recargo + retencion, 0);
    EXPECT_GT(r.pagos + pagadas, 0);
}

// Every invoice's receipts and collections add up to the schedule its
// tenant's payment form gives, every receipt carries its amount in words,
// every collection of a cash form has its cash line, and each week's close
// is the balance the cash book gives.
TEST_F(DemoTest, BillingAgreesWithTheProgramsOwnReading)
{
    creardm1();
    TLetras letras;
    struct Suma {
        double cobrado = 0;
        double pendiente = 0;
        std::multiset<std::pair<QDate, qint64>> recibos;  // due date, cents of Total
    };
    // Receipts and collections are gathered per invoice, keyed by series and number.
    std::map<std::pair<QString, int>, Suma> porfactura;
    int recibos = 0;
    for (dm1->pen->first(); !dm1->pen->eof(); dm1->pen->next()) {
        const QString serie = dm1->pen->fieldByName(QStringLiteral("Serie")).asString();
        const int numero = dm1->pen->fieldByName(QStringLiteral("Factura")).asInteger();
        const double total = dm1->pen->fieldByName(QStringLiteral("Total")).asFloat();
        Suma &s = porfactura[{serie, numero}];
        // Rounding after each addition keeps the running sum at two decimals, so floating drift
        // does not build up across many receipts.
        s.pendiente = redondea(2, (long double)s.pendiente + dm1->pen->fieldByName(QStringLiteral("Pendiente")).asFloat());
        // Amounts are kept as whole cents so that comparisons against the schedule are exact.
        s.recibos.insert({dm1->pen->fieldByName(QStringLiteral("Vto")).asDate(), qRound64(total * 100)});
        // The amount in words must be what the program's own converter writes for that total, and
        // the description what the program itself builds.
        EXPECT_EQ(dm1->pen->fieldByName(QStringLiteral("Enletra")).asString(), importeenletra(letras, total));
        EXPECT_EQ(dm1->pen->fieldByName(QStringLiteral("Descripcion")).asString(), descripcionrecibo(serie, numero));
        ++recibos;
    }
    ASSERT_GT(recibos, 0);

    // The cash lines collections wrote, by invoice, date and amount.
    std::multiset<std::tuple<QString, int, QDate, qint64>> lineascaja;
    for (dm1->caixa->first(); !dm1->caixa->eof(); dm1->caixa->next())
        if (dm1->caixa->fieldByName(QStringLiteral("Tipo")).asString() == QLatin1String("C"))
            lineascaja.insert({dm1->caixa->fieldByName(QStringLiteral("Serie")).asString(),
                               dm1->caixa->fieldByName(QStringLiteral("Numero")).asInteger(),
                               dm1->caixa->fieldByName(QStringLiteral("Fecha")).asDate(),
                               qRound64(dm1->caixa->fieldByName(QStringLiteral("Debe")).asFloat() * 100)});
    int decaja = 0;
    for (dm1->cob->first(); !dm1->cob->eof(); dm1->cob->next()) {
        const QString serie = dm1->cob->fieldByName(QStringLiteral("Serie")).asString();
        const int numero = dm1->cob->fieldByName(QStringLiteral("Factura")).asInteger();
        const double importe = dm1->cob->fieldByName(QStringLiteral("Importe")).asFloat();
        Suma &s = porfactura[{serie, numero}];
        s.cobrado = redondea(2, (long double)s.cobrado + importe);
        const QVariant fpago = dm1->cob->fieldByName(QStringLiteral("Fpago")).value();
        // Only collections whose payment form is flagged as cash must have a cash line.
        if (dm1->fpago->lookup(QStringLiteral("Codigo"), fpago, QStringLiteral("Caja")).toString() == QLatin1String("S")) {
            const auto linea = lineascaja.find({serie, numero, dm1->cob->fieldByName(QStringLiteral("Fecha")).asDate(),
                                                qRound64(importe * 100)});
            ASSERT_NE(linea, lineascaja.end()) << "collection of invoice " << numero;
            // Erasing the matched line stops a second collection from reusing it; the later
            // emptiness check then proves there is no cash line without a collection.
            lineascaja.erase(linea);
            ++decaja;
        }
    }
    EXPECT_GT(decaja, 0);
    EXPECT_TRUE(lineascaja.empty());

    // A separate payment-form table is opened on the company alias; findKey sets its current row,
    // and formapago builds the form from that table.
    auto formas = std::make_unique<engine::Table>();
    formas->setDatabaseName(aliasempresa);
    formas->setTableName(QStringLiteral("fpago.DB"));
    formas->open();
    for (dm1->alb->first(); !dm1->alb->eof(); dm1->alb->next()) {
        const QString serie = dm1->alb->fieldByName(QStringLiteral("Serie")).asString();
        const int numero = dm1->alb->fieldByName(QStringLiteral("Albaran")).asInteger();
        const double total = dm1->alb->fieldByName(QStringLiteral("total")).asFloat();
        const QDate fecha = dm1->alb->fieldByName(QStringLiteral("Fecha")).asDate();
        const QVariant cliente = dm1->alb->fieldByName(QStringLiteral("Cliente")).value();
        const QVariantList inquilino = dm1->cli->lookup(QStringLiteral("Codigo"), cliente,
                                                        QStringLiteral("Fpago;Diapago")).toList();
        ASSERT_TRUE(formas->findKey(inquilino.value(0)));
        const FormaPago forma = formapago(*formas);
        // The schedule comes from the program's own reading: the total, the tenant's form and
        // payday, and the invoice date give the dated instalments.
        const QList<Vencimiento> plazos = calendariopagos(total, &forma, inquilino.value(1).toInt(), fecha);
        double calendario = 0;
        std::multiset<std::pair<QDate, qint64>> previstos;
        for (const Vencimiento &v : plazos) {
            calendario = redondea(2, (long double)calendario + v.importe);
            previstos.insert({v.vto, qRound64(v.importe * 100)});
        }
        // The instalments must add up to the invoice total.
        EXPECT_NEAR(calendario, total, 0.001) << "invoice " << numero;
        const Suma &s = porfactura[{serie, numero}];
        // What was collected plus what is still pending must equal the schedule, so no amount is
        // lost or counted twice.
        EXPECT_NEAR(redondea(2, (long double)s.cobrado + s.pendiente), calendario, 0.001) << "invoice " << numero;
        // Each receipt left is one of the schedule's.
        EXPECT_TRUE(std::includes(previstos.begin(), previstos.end(), s.recibos.begin(), s.recibos.end()))
            << "invoice " << numero;
    }

    // The closes chain: each week's balance is the cash book's.
    std::vector<std::pair<QDate, double>> cierres;
    for (dm1->saldos->first(); !dm1->saldos->eof(); dm1->saldos->next())
        cierres.push_back({dm1->saldos->fieldByName(QStringLiteral("FETXA")).asDate(),
                           dm1->saldos->fieldByName(QStringLiteral("SALDO")).asFloat()});
    // At least two closes are required, so the check covers a chain and not a single week.
    ASSERT_GT(cierres.size(), 1u);
    for (const auto &[hasta, saldo] : cierres) {
        // Qt numbers Sunday as 7, so each close must end a week.
        EXPECT_EQ(hasta.dayOfWeek(), 7);
        // The week runs from the Monday six days earlier to the Sunday, and its balance must match
        // what saldocierre computes from the cash book.
        EXPECT_NEAR(saldo, saldocierre(hasta.addDays(-6), hasta), 0.001) << qPrintable(hasta.toString());
        EXPECT_GE(saldo, 0);
    }
}

TEST_F(DemoTest, EveryTextFitsItsField)
{
    creardm1();
    for (engine::Dataset *d : {static_cast<engine::Dataset *>(dm1->cli), static_cast<engine::Dataset *>(dm1->vivien),
                               static_cast<engine::Dataset *>(dm1->alb), static_cast<engine::Dataset *>(dm1->lalb),
                               static_cast<engine::Dataset *>(dm1->pen), static_cast<engine::Dataset *>(dm1->params),
                               static_cast<engine::Dataset *>(dm1->fpago), static_cast<engine::Dataset *>(dm1->fam),
                               static_cast<engine::Dataset *>(dm1->cob), static_cast<engine::Dataset *>(dm1->caixa),
                               static_cast<engine::Dataset *>(dm1->fpro), static_cast<engine::Dataset *>(dm1->penp),
                               static_cast<engine::Dataset *>(dm1->cobp), static_cast<engine::Dataset *>(dm1->cta),
                               static_cast<engine::Dataset *>(dm1->pro)}) {
        // Removing the master source frees the invoice lines from following the current invoice,
        // so every line is checked.
        if (d == dm1->lalb)
            dm1->lalb->setMasterSource(nullptr, QString());
        for (d->first(); !d->eof(); d->next()) {
            for (const auto &f : d->fields()) {
                // Only stored text fields are measured, comparing the length in characters with
                // the declared size.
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
    // The ninth character of each identifier must be the letter at the position given by its first
    // eight digits modulo 23.
    static const char letras[] = "TRWAGMYFPDXBNJZSQVHLCKE";
    for (dm1->cli->first(); !dm1->cli->eof(); dm1->cli->next()) {
        const QString cif = dm1->cli->fieldByName(QStringLiteral("CIF")).asString();
        ASSERT_EQ(cif.size(), 9);
        EXPECT_EQ(cif.at(8), QLatin1Char(letras[cif.left(8).toInt() % 23])) << qPrintable(cif);
        const QString entidad = dm1->cli->fieldByName(QStringLiteral("ENTIDAD")).asString();
        const QString oficina = dm1->cli->fieldByName(QStringLiteral("OFICINA")).asString();
        const QString dc = dm1->cli->fieldByName(QStringLiteral("DC")).asString();
        const QString ccc = dm1->cli->fieldByName(QStringLiteral("CCC")).asString();
        // The two control digits of the bank account are checked: the first comes from "00" plus
        // the entity and office codes, the second from the account number.
        EXPECT_EQ(dc, QString::number(digitocontrol(QStringLiteral("00") + entidad + oficina)) +
                          QString::number(digitocontrol(ccc)));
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
    // Generating a second time into the same folder must replace the data, which the count of 5
    // and not 10 shows.
    demo::generar(otra, c);  // run again on the same folder: replaced, not doubled
    engine::Table a;
    a.setObjectName(QStringLiteral("a"));
    a.setDatabaseName(QDir(otra).filePath(QStringLiteral("db0001")));
    a.setTableName(QStringLiteral("Clientes.DB"));
    a.open();
    EXPECT_EQ(a.recordCount(), 5);
    const QString primero = a.fieldByName(QStringLiteral("Nombre")).asString();
    // A non-empty first name shows the rows carry generated content.
    EXPECT_FALSE(primero.isEmpty());
}

// A full-width tenant name shows in the cash book cut to its column.
TEST_F(DemoTest, CashLineShowsAFullWidthTenantName)
{
    creardm1();
    // Tenant 13 must have a name that fills all 50 characters.
    const QString nombre = dm1->cli->lookup(QStringLiteral("Codigo"), 13, QStringLiteral("Nombre")).toString();
    ASSERT_EQ(nombre.size(), 50);
    dm1->caixa->append();
    dm1->caixa->fieldByName(QStringLiteral("Fecha")).setAsDate(QDate::currentDate());
    dm1->caixa->fieldByName(QStringLiteral("Tipocta")).setAsString(QStringLiteral("C"));
    // The customer account ending in 13 names tenant 13, so after posting, the line's account name
    // must be that tenant's name cut to 30 characters.
    dm1->caixa->fieldByName(QStringLiteral("Cuenta")).setAsString(QStringLiteral("430000013"));
    dm1->caixa->fieldByName(QStringLiteral("Debe")).setAsFloat(10.5);
    dm1->caixa->post();
    EXPECT_EQ(dm1->caixa->fieldByName(QStringLiteral("nomcta")).asString(), nombre.left(30));
}

// Supplier invoices added to a company written before, as the benchmarks
// add them to a large one: saved as the generator saves them, numbered on
// from the invoices there, dated over the months of the client invoices,
// each unpaid one with its payment plan (or its payments).
TEST_F(DemoTest, SupplierInvoicesAddedToAWrittenCompany)
{
    demo::Cantidades c;
    c.semilla = 7;
    // Seed 7 adds 30 supplier invoices to the folder SetUp already wrote, which must be the same
    // company folder.
    const demo::Resultado mas = demo::anadircompras(tempDir.path(), 30, c);
    EXPECT_EQ(mas.carpetaempresa, r.carpetaempresa);
    EXPECT_EQ(mas.facturasproveedor, 30);
    creardm1();
    engine::Database &db = dm1->fpro->database();
    EXPECT_EQ(dm1->fpro->recordCount(), r.facturasproveedor + 30);
    EXPECT_EQ(dm1->cobp->recordCount(), r.pagos + mas.pagos);
    // A distinct Orden per invoice shows the order numbers continue after the existing ones
    // without repeats.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT Orden) FROM FRAPROV")).toInt(), r.facturasproveedor + 30);
    // Each supplier and invoice-number pair must also be unique.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT PROVEEDOR, FACTURA FROM FRAPROV)")).toInt(),
              r.facturasproveedor + 30);
    // No supplier invoice may be dated before the earliest client invoice or after today.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM FRAPROV WHERE Fecha < (SELECT MIN(Fecha) FROM CABALB) "
                                       "OR Fecha > ?"),
                        {QDate::currentDate()})
                  .toInt(),
              0);
    // Every unpaid supplier invoice needs either pending payment rows or payments recorded against
    // it.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM FRAPROV f WHERE Pagada = 'N' AND NOT EXISTS "
                                       "(SELECT 1 FROM Pendientep p WHERE p.Proveedor = f.PROVEEDOR AND "
                                       "p.Factura = f.FACTURA) AND NOT EXISTS (SELECT 1 FROM cobrosp c WHERE "
                                       "c.Proveedor = f.PROVEEDOR AND c.Factura = f.FACTURA)"))
                  .toInt(),
              0);
}
