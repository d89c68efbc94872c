// Supplier invoices and their payments: the payment plan of each kind of
// payment form, the save of an invoice with its plan in one transaction,
// registration numbers taken by two programs at once, the browse's filters,
// copy, posted-state toggle and delete cascade, and paying pending payments.
#include "pagosfixture.h"

#include "billing/frasprovbrw.h"
#include "billing/pagbrw.h"
#include "billing/penpbrw.h"
#include "billing/penpdlg.h"

#include "shell/globales.h"

#include "common/errores.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "engine/query.h"
#include "forms/dbedit.h"
#include "forms/dbgrid.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using pagostest::PagosTest;

namespace {

// The plan ------------------------------------------------------------------------

struct CasoPlan {
    int n;
    std::optional<FormaPagoPlan> forma;
    double total;
    QList<QPair<int, double>> esperado;   // (days after the entry date, amount)
};

FormaPagoPlan fijo(double importe, double dias)
{
    FormaPagoPlan f;
    f.tipo = "F";
    f.importefijo = importe;
    f.dias = dias;
    return f;
}

FormaPagoPlan plazos(double n, double dias)
{
    FormaPagoPlan f;
    f.tipo = "Z";
    f.plazos = n;
    f.dias = dias;
    return f;
}

FormaPagoPlan porcentajes(QList<QPair<double, double>> filas)
{
    FormaPagoPlan f;
    f.tipo = "P";
    for (int k = 0; k < filas.size(); ++k) {
        f.porcentaje[k] = filas[k].first;
        f.diasporcentaje[k] = filas[k].second;
    }
    return f;
}

TEST(PlanPagos, CadaFormaDePago)
{
    const QDate fecha(2026, 3, 1);
    const QList<CasoPlan> casos = {
        {1, fijo(300, 30), 1000, {{30, 300}, {60, 300}, {90, 400}}},
        {2, fijo(280, 30), 1000, {{30, 280}, {60, 280}, {90, 280}, {120, 160}}},
        {3, fijo(300, 30), 750, {{30, 300}, {60, 450}}},
        {4, plazos(3, 30), 100, {{30, 33.33}, {60, 33.33}, {90, 33.34}}},
        {5, porcentajes({{60, 0}, {40, 30}}), 250, {{0, 150}, {30, 100}}},
        // A second percentage without days is left out.
        {6, porcentajes({{60, 0}, {40, 0}}), 250, {{0, 150}}},
        // Percentages short of 100 leave the plan short.
        {7, porcentajes({{50, 0}, {40, 30}}), 250, {{0, 125}, {30, 100}}},
        // Below half the fixed amount: still one payment of the whole total.
        {8, fijo(300, 30), 100, {{30, 100}}},
        {9, fijo(300, 30), 0, {}},
        {10, fijo(300, 30), -500, {}},
        {11, fijo(0, 30), 1000, {}},
        {13, plazos(4, 15), 1000.01, {{15, 250}, {30, 250}, {45, 250}, {60, 250.01}}},
        {14, FormaPagoPlan{"C"}, 1000, {}},
        // The cents of a fixed amount that does not divide the total.
        {15, fijo(33.33, 10), 100, {{10, 33.33}, {20, 33.33}, {30, 33.34}}},
    };
    for (const CasoPlan &c : casos) {
        const QList<PagoPlan> plan = planpagos(c.forma, c.total, fecha, QDate(2026, 4, 15), "F-1");
        ASSERT_EQ(plan.size(), c.esperado.size()) << "case " << c.n;
        for (int i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].vto, fecha.addDays(c.esperado[i].first)) << "case " << c.n << " row " << i;
            EXPECT_DOUBLE_EQ(plan[i].importe, c.esperado[i].second) << "case " << c.n << " row " << i;
        }
    }
}

// A supplier's stored form with instalments outside 1..360 is refused as
// the tenants' is.
TEST(PlanPagos, PlazosFueraDeUnoA360SeRechazan)
{
    const QDate fecha(2026, 3, 1);
    struct Caso {
        int n;
        FormaPagoPlan forma;
        int pagos;   // -1: refused
    };
    const Caso casos[] = {
        {1, plazos(-3, 30), -1}, {2, plazos(0, 30), -1}, {3, plazos(99999999, 30), -1},
        {4, fijo(0.01, 30), -1}, {5, plazos(360, 1), 360}, {6, fijo(2.78, 30), 360},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        try {
            EXPECT_EQ(planpagos(c.forma, 1000, fecha, {}, "F-1").size(), c.pagos);
        } catch (const NuvraError &e) {
            EXPECT_EQ(c.pagos, -1);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("el número de plazos va de 1 a 360")) << e.what();
        }
    }
}

TEST(PlanPagos, ConceptosYVencimientoSinForma)
{
    const QDate fecha(2026, 3, 1);
    const QList<PagoPlan> sinforma = planpagos(std::nullopt, 480.5, fecha, QDate(2026, 5, 2), "A-77");
    ASSERT_EQ(sinforma.size(), 1);
    EXPECT_EQ(sinforma[0], (PagoPlan{QDate(2026, 5, 2), 480.5, "FRA Nº: A-77"}));

    const QList<PagoPlan> p = planpagos(porcentajes({{20, 0}, {30, 30}, {50, 60}}), 1000, fecha, {}, "A-78");
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(p[0].concepto, "FRA Nº :A-78");
    EXPECT_EQ(p[1].concepto, "FRA Nº :A-78");
    EXPECT_EQ(p[2].concepto, "FRA Nº: A-78");
    EXPECT_EQ(planpagos(fijo(300, 30), 1000, fecha, {}, "X")[0].concepto, "FRA Nº :X");
}

// Saving ------------------------------------------------------------------------

TEST_F(PagosTest, NuevaFacturaDesdeLaVentanaTomaNumeroYPlan)
{
    ASSERT_TRUE(WindowOpeners::open("Tbrwfrasprov"));
    Tbrwfrasprov *w = ventanasabiertas<Tbrwfrasprov>().value(0);
    ASSERT_NE(w, nullptr);
    factura(2, "OTRA", 50, 0);   // Orden 1 is taken

    QString orden;
    pagostest::alaparecer([&](QWidget *d) {
        orden = d->findChild<QLineEdit *>("vorden")->text();
        escribir(d->findChild<DBEdit *>("vproveedor"), "1");
        escribir(d->findChild<DBEdit *>("vfactura"), "f-100");
        EXPECT_EQ(dm1->fpro->fieldByName("Nompro").asString(), "FONTANERIA LOPEZ SL");
        escribir(d->findChild<DBEdit *>("vbase1"), "1000");
        d->findChild<DBEdit *>("vporre1")->setFocus();
        EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName("Cuotai1").asFloat(), 210);
        EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName("Cuotar1").asFloat(), 52);
        escribir(d->findChild<DBEdit *>("vvfp"), "2");
        d->findChild<QWidget *>("vto")->setFocus();
        EXPECT_FALSE(d->findChild<QCheckBox *>("mpend")->isChecked());
        d->findChild<QCheckBox *>("mpend")->click();
        d->findChild<QPushButton *>("aceptar")->click();
        if (d->isVisible()) {
            ADD_FAILURE() << "the invoice dialog stayed open";
            static_cast<QDialog *>(d)->QDialog::done(QDialog::Rejected);
        }
    });
    EXPECT_TRUE(w->nuevoClick());
    EXPECT_EQ(orden, "(nuevo)");
    EXPECT_FALSE(dm1->fpro->isEditing());
    EXPECT_EQ(cuenta("SELECT Orden FROM FRAPROV WHERE FACTURA = 'F-100'"), 2);
    // 1262 at 300 every 30 days: q = 4.21, four payments.
    EXPECT_EQ(pendientes(1, "F-100"), "300.00;300.00;300.00;362.00");
    EXPECT_EQ(ultproveedor, 1);
    EXPECT_EQ(ultfpago, 2);
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
}

// Rates are percentages, and what a rate gives keeps to the largest amount a
// user may type: the save is refused naming the box, nothing is stored, and
// the dialog stays for the user to mend it.
TEST_F(PagosTest, TiposFueraDeUnPorcentajeSeRechazanAlGuardar)
{
    ASSERT_TRUE(WindowOpeners::open("Tbrwfrasprov"));
    Tbrwfrasprov *w = ventanasabiertas<Tbrwfrasprov>().value(0);
    ASSERT_NE(w, nullptr);
    struct Caso {
        int n;
        const char *caja, *valor;
        QString mensaje;
    };
    const Caso casos[] = {
        {1, "vporre1", "99999999", "El campo % Re no admite 99.999.999: un porcentaje va de 0 a 100."},
        {2, "vpreten", "99999999", "El campo Retención no admite 99.999.999: un porcentaje va de 0 a 100."},
        {3, "vporre1", "-5", "El campo % Re no admite -5: un porcentaje va de 0 a 100."},
        {4, "vbase1", "99999999", "El campo TOTAL FACTURA no admite 126.199.998,74"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        ui->clearShown();
        bool quedo = false;
        pagostest::alaparecer([&](QWidget *d) {
            escribir(d->findChild<DBEdit *>("vproveedor"), "1");
            escribir(d->findChild<DBEdit *>("vfactura"), "R-1");
            escribir(d->findChild<DBEdit *>("vbase1"), "1000");
            d->findChild<DBEdit *>("vbaseexe")->setFocus();
            escribir(d->findChild<DBEdit *>(c.caja), c.valor);
            d->findChild<DBEdit *>("vbaseexe")->setFocus();
            ui->answerMessage(MessageButton::Ok);
            d->findChild<QPushButton *>("aceptar")->click();
            quedo = d->isVisible();
            ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?"
            if (d->isVisible())
                d->findChild<QPushButton *>("cancelar")->click();
            if (d->isVisible())
                static_cast<QDialog *>(d)->QDialog::done(QDialog::Rejected);
        });
        w->nuevoClick();
        EXPECT_TRUE(quedo);
        ASSERT_FALSE(ui->messages().isEmpty());
        EXPECT_TRUE(ui->messages().first().contains(c.mensaje)) << ui->messages().first().toStdString();
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM FRAPROV"), 0);
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM Pendientep"), 0);
        EXPECT_FALSE(dm1->fpro->isEditing());
    }
}

TEST_F(PagosTest, UnaCajaDeImporteVaciadaCuentaComoCero)
{
    ASSERT_TRUE(WindowOpeners::open("Tbrwfrasprov"));
    Tbrwfrasprov *w = ventanasabiertas<Tbrwfrasprov>().value(0);
    ASSERT_NE(w, nullptr);
    double total = -1;
    pagostest::alaparecer([&](QWidget *d) {
        escribir(d->findChild<DBEdit *>("vproveedor"), "1");
        escribir(d->findChild<DBEdit *>("vfactura"), "V-1");
        escribir(d->findChild<DBEdit *>("vbase1"), "1000");
        d->findChild<DBEdit *>("vporre1")->setFocus();
        // The exempt base, 0 at first, is emptied.
        DBEdit *exenta = d->findChild<DBEdit *>("vbaseexe");
        exenta->setFocus();
        exenta->selectAll();
        QTest::keyClick(exenta, Qt::Key_Delete);
        d->findChild<DBEdit *>("vvfp")->setFocus();
        total = dm1->fpro->fieldByName("totalfra").asFloat();
        escribir(d->findChild<DBEdit *>("vvfp"), "2");
        d->findChild<QWidget *>("vto")->setFocus();
        d->findChild<QCheckBox *>("mpend")->click();
        d->findChild<QPushButton *>("aceptar")->click();
        if (d->isVisible()) {
            ADD_FAILURE() << "the invoice dialog stayed open";
            static_cast<QDialog *>(d)->QDialog::done(QDialog::Rejected);
        }
    });
    EXPECT_TRUE(w->nuevoClick());
    EXPECT_DOUBLE_EQ(total, 1262);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM FRAPROV WHERE FACTURA = 'V-1' AND Baseexe = 0"), 1);
    EXPECT_EQ(pendientes(1, "V-1"), "300.00;300.00;300.00;362.00");
}

TEST_F(PagosTest, GuardarUnaFacturaConPagosNoBorraLosPagos)
{
    const double orden = factura(1, "A1", 1000, 2);
    ASSERT_EQ(pendientes(1, "A1"), "300.00;300.00;400.00");

    // The first instalment is paid.
    dm1->penp->setIndexName("pencli");
    ASSERT_TRUE(dm1->penp->locate("Proveedor;Factura", QVariantList{1, "A1"}));
    const double clave = dm1->penp->fieldByName("Clave").asFloat();
    dm1->cobp->append();
    dm1->cobp->fieldByName("Proveedor").setAsFloat(1);
    dm1->cobp->fieldByName("Factura").setAsString("A1");
    dm1->cobp->fieldByName("Importe").setAsFloat(300);
    ASSERT_TRUE(pagarpendiente(*dm1->cobp, *dm1->penp, clave, 300));
    ASSERT_EQ(pendientes(1, "A1"), "300.00;400.00");

    // Edited and saved, with a new total and a new number: the payment and
    // what is still owed stay, under the new number.
    ASSERT_TRUE(dm1->fpro->locate("Orden", orden));
    dm1->fpro->edit();
    dm1->fpro->fieldByName("Base1").setAsFloat(1200);
    dm1->fpro->fieldByName("FACTURA").setAsString("A1-B");
    bool conpagos = false;
    ASSERT_TRUE(guardarfraprov(*dm1->fpro, ClaveFactura{1, "A1"}, &conpagos));
    EXPECT_TRUE(conpagos);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobrosp WHERE Proveedor = 1 AND Factura = 'A1-B'"), 1);
    EXPECT_EQ(pendientes(1, "A1-B"), "300.00;400.00");
    EXPECT_EQ(pendientes(1, "A1"), "");

    // Without payments the plan is made again from the new total, under the
    // new number when the number changed.
    const double orden2 = factura(2, "B7", 600, 2);
    ASSERT_TRUE(dm1->fpro->locate("Orden", orden2));
    dm1->fpro->edit();
    dm1->fpro->fieldByName("Base1").setAsFloat(1200);
    ASSERT_TRUE(guardarfraprov(*dm1->fpro, ClaveFactura{2, "B7"}, &conpagos));
    EXPECT_FALSE(conpagos);
    EXPECT_EQ(pendientes(2, "B7"), "300.00;300.00;300.00;300.00");
    ASSERT_TRUE(dm1->fpro->locate("Orden", orden2));
    dm1->fpro->edit();
    dm1->fpro->fieldByName("FACTURA").setAsString("B8");
    ASSERT_TRUE(guardarfraprov(*dm1->fpro, ClaveFactura{2, "B7"}, &conpagos));
    EXPECT_EQ(pendientes(2, "B7"), "");
    EXPECT_EQ(pendientes(2, "B8"), "300.00;300.00;300.00;300.00");
    // Marked paid: the old plan goes and no new one is written.
    ASSERT_TRUE(dm1->fpro->locate("Orden", orden2));
    dm1->fpro->edit();
    dm1->fpro->fieldByName("Pagada").setAsString("S");
    ASSERT_TRUE(guardarfraprov(*dm1->fpro, ClaveFactura{2, "B8"}, &conpagos));
    EXPECT_EQ(pendientes(2, "B8"), "");
}

TEST_F(PagosTest, UnFalloAlGuardarNoDejaNadaYDevuelveLaFicha)
{
    ui->setFailureHandler([](const QString &) {});
    factura(3, "Z0", 100, 3);
    const int facturas = cuenta("SELECT COUNT(*) FROM FRAPROV");
    const int pendientesantes = cuenta("SELECT COUNT(*) FROM Pendientep");
    bool guardada = false;
    for (int paso = 1; paso < 60 && !guardada; ++paso) {
        engine::Table *fpro = dm1->fpro;
        if (!fpro->isEditing()) {
            fpro->append();
            fpro->fieldByName("PROVEEDOR").setAsFloat(3);
            fpro->fieldByName("FACTURA").setAsString("Z1");
            fpro->fieldByName("Fecha").setValue(QDate(2026, 3, 1));
            for (const char *importe : {"Base1", "Base2", "Base3", "Cuotai1", "Cuotai2", "Cuotai3",
                                        "Cuotar1", "Cuotar2", "Cuotar3", "Baseexe", "Retencion"})
                fpro->fieldByName(importe).setAsFloat(0);
            fpro->fieldByName("Base1").setAsFloat(100);
            fpro->fieldByName("Fpago").setAsFloat(3);
            fpro->fieldByName("Pagada").setAsString("N");
        }
        db().failAfterSteps(paso);
        guardada = guardarfraprov(*fpro, std::nullopt);
        db().failAfterSteps(0);
        if (guardada)
            break;
        // Nothing of the attempt is stored and the record is still there to save.
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM FRAPROV"), facturas) << "step " << paso;
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM Pendientep"), pendientesantes) << "step " << paso;
        ASSERT_EQ(fpro->state(), engine::DatasetState::Insert) << "step " << paso;
        EXPECT_EQ(fpro->fieldByName("FACTURA").asString(), "Z1") << "step " << paso;
        EXPECT_DOUBLE_EQ(fpro->fieldByName("Base1").asFloat(), 100) << "step " << paso;
    }
    ASSERT_TRUE(guardada);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM FRAPROV"), facturas + 1);
    EXPECT_EQ(pendientes(3, "Z1"), "33.33;33.33;33.34");
}

// A second program adding invoices to the same company at the same time: the
// test binary run again on the folder named by NUVRA_PAGOS_CARPETA.
TEST(PagosHijo, AnadeFacturas)
{
    const QString carpeta = qEnvironmentVariable("NUVRA_PAGOS_CARPETA");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "only run by OrdenesDeDosProgramas";
    ScriptedUiServices::install();
    engine::Table fpro;
    fpro.setObjectName("fpro");
    fpro.setDatabaseName(carpeta);
    fpro.setTableName("FRAPROV.DB");
    fpro.open();
    for (int i = 0; i < 25; ++i) {
        fpro.append();
        fpro["PROVEEDOR"].setAsFloat(2);
        fpro["FACTURA"].setAsString(QString("HIJO-%1").arg(i));
        fpro["Fecha"].setValue(QDate(2026, 3, 1));
        for (const char *importe : {"Base2", "Base3", "Cuotai1", "Cuotai2", "Cuotai3", "Cuotar1",
                                    "Cuotar2", "Cuotar3", "Baseexe", "Retencion"})
            fpro[importe].setAsFloat(0);
        fpro["Base1"].setAsFloat(10);
        fpro["Pagada"].setAsString("N");
        ASSERT_TRUE(guardarfraprov(fpro, std::nullopt));
    }
    setUiServices(nullptr);
}

TEST_F(PagosTest, OrdenesDeDosProgramas)
{
    QProcess hijo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NUVRA_PAGOS_CARPETA", path("db01"));
    hijo.setProcessEnvironment(env);
    hijo.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PagosHijo.*"});
    ASSERT_TRUE(hijo.waitForStarted());
    for (int i = 0; i < 25; ++i)
        factura(1, QString("PADRE-%1").arg(i), 10, 0);
    ASSERT_TRUE(hijo.waitForFinished(120000));
    EXPECT_EQ(hijo.exitCode(), 0) << hijo.readAllStandardOutput().toStdString();
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM FRAPROV"), 50);
    EXPECT_EQ(cuenta("SELECT COUNT(DISTINCT Orden) FROM FRAPROV"), 50);
    EXPECT_EQ(cuenta("SELECT MAX(Orden) FROM FRAPROV"), 50);
    // Each kept its own plan.
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM Pendientep"), 50);
}

// The browse ----------------------------------------------------------------------

class FrasprovTest : public PagosTest {
protected:
    Tbrwfrasprov *abrir()
    {
        WindowOpeners::open("Tbrwfrasprov");
        Tbrwfrasprov *w = ventanasabiertas<Tbrwfrasprov>().value(0);
        EXPECT_NE(w, nullptr);
        w->show();
        QApplication::setActiveWindow(w);
        return w;
    }
    // Types a code into a filter box and leaves it towards the grid.
    static void filtro(Tbrwfrasprov *w, const char *caja, const QString &texto)
    {
        escribir(w->findChild<QLineEdit *>(caja), texto);
        w->findChild<DBGrid *>("DBGrid1")->setFocus();
    }
    static QStringList numeros()
    {
        QStringList lista;
        engine::Table *fpro = dm1->fpro;
        for (fpro->first(); !fpro->eof(); fpro->next())
            lista << fpro->fieldByName("FACTURA").asString();
        lista.sort();
        return lista;
    }
};

TEST_F(FrasprovTest, FiltrosDeViviendaYProveedor)
{
    factura(1, "A1", 100, 0, 10);
    factura(1, "A2", 100, 0, 11);
    factura(2, "B1", 100, 0, 10);
    factura(2, "B2", 100, 0, 0);
    Tbrwfrasprov *w = abrir();
    EXPECT_EQ(numeros(), QStringList({"A1", "A2", "B1", "B2"}));

    filtro(w, "codv", "10");
    EXPECT_EQ(w->findChild<QLineEdit *>("nomv")->text(), "PISO C/ MAYOR 12");
    EXPECT_EQ(numeros(), QStringList({"A1", "B1"}));
    // A supplier keeps the property filter.
    filtro(w, "codprov", "2");
    EXPECT_EQ(w->findChild<QLineEdit *>("nomprov")->text(), "ELECTRICIDAD PEREZ");
    EXPECT_EQ(numeros(), QStringList({"B1"}));
    // A property drops the supplier filter, and the boxes say so.
    filtro(w, "codv", "11");
    EXPECT_EQ(numeros(), QStringList({"A2"}));
    EXPECT_EQ(w->findChild<QLineEdit *>("codprov")->text(), "0");
    EXPECT_EQ(w->findChild<QLineEdit *>("nomprov")->text(), "TODOS LOS PROVEEDORES");
    w->findChild<QPushButton *>("btodasviviendas")->click();
    EXPECT_EQ(numeros(), QStringList({"A1", "A2", "B1", "B2"}));
    // A supplier alone: all its invoices, with or without a property.
    filtro(w, "codprov", "2");
    EXPECT_EQ(numeros(), QStringList({"B1", "B2"}));
    // The search finds a number within the supplier.
    QLineEdit *talbaran = w->findChild<QLineEdit *>("talbaran");
    talbaran->setFocus();
    QTest::keyClicks(talbaran, "b2");
    EXPECT_EQ(dm1->fpro->fieldByName("FACTURA").asString(), "B2");

    // Unknown codes are refused with their message and the filter stays.
    ui->answerMessage(MessageButton::Ok);
    filtro(w, "codprov", "99");
    EXPECT_TRUE(ui->messages().last().endsWith("Proveedor inexistente"));
    EXPECT_EQ(numeros(), QStringList({"B1", "B2"}));
    QApplication::processEvents();
    w->findChild<QLineEdit *>("codprov")->setText("0");
    ui->answerMessage(MessageButton::Ok);
    filtro(w, "codv", "77");
    EXPECT_TRUE(ui->messages().last().endsWith("Vivienda inexistente"));
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
}

TEST_F(FrasprovTest, CopiaEstadoContableYBorradoEnCascada)
{
    factura(1, "A1", 1000, 2, 10);
    factura(1, "A2", 600, 2);
    factura(2, "A1", 300, 0);
    // A payment of A1 of supplier 1.
    fila(dm1->cobp, {{"Proveedor", 1}, {"Factura", "A1"}, {"Importe", 300}, {"Fecha", QDate(2026, 3, 5)}});
    Tbrwfrasprov *w = abrir();
    DBGrid *grid = w->findChild<DBGrid *>("DBGrid1");

    // "*" toggles the posted state.
    ASSERT_TRUE(dm1->fpro->locate("Orden", 1));
    grid->setFocus();
    QTest::keyClick(grid, '*');
    EXPECT_EQ(dm1->fpro->fieldByName("Conta").asString(), "S");

    // The copy of a posted invoice starts unposted, without number or plan.
    w->findChild<QToolButton *>("copiar")->click();
    EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName("Orden").asFloat(), 4);
    EXPECT_EQ(dm1->fpro->fieldByName("FACTURA").asString(), "");
    EXPECT_EQ(dm1->fpro->fieldByName("Pagada").asString(), "");
    EXPECT_EQ(dm1->fpro->fieldByName("Conta").asString(), "N");
    EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName("Base1").asFloat(), 1000);
    EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName("PROVEEDOR").asFloat(), 1);
    EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName("Inmueble").asFloat(), 10);
    EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName("Fpago").asFloat(), 2);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM Pendientep"), 3 + 2 + 1);
    QTest::keyClick(grid, '*');
    QTest::keyClick(grid, '*');
    EXPECT_EQ(dm1->fpro->fieldByName("Conta").asString(), "N");

    // Deleting A1 of supplier 1 takes its plan and its payment, nothing else.
    ASSERT_TRUE(dm1->fpro->locate("Orden", 1));
    ui->answerMessage(MessageButton::Yes);
    EXPECT_TRUE(w->borrarClick());
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM FRAPROV WHERE Orden = 1"), 0);
    EXPECT_EQ(pendientes(1, "A1"), "");
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobrosp"), 0);
    EXPECT_EQ(pendientes(1, "A2"), "300.00;300.00");
    EXPECT_EQ(pendientes(2, "A1"), "300.00");

    // A user without the right B on the window's title cannot delete.
    usuarioactual = usuario("SSNSSS");
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(w->borrarClick());
    EXPECT_TRUE(ui->messages().last().endsWith(" Acceso denegado "));
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM FRAPROV"), 3);
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
}

TEST_F(FrasprovTest, NuevoConUnProveedorQueNoEsNumeroTomaElUltimo)
{
    Tbrwfrasprov *w = abrir();
    ultproveedor = 3;
    w->findChild<QLineEdit *>("codprov")->setText("X1");
    double proveedor = -1;
    QString nombre;
    pagostest::alaparecer([&](QWidget *d) {
        proveedor = dm1->fpro->fieldByName("PROVEEDOR").asFloat();
        nombre = dm1->fpro->fieldByName("Nompro").asString();
        EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName("Iva1").asFloat(), 21);
        EXPECT_DOUBLE_EQ(dm1->fpro->fieldByName("Re2").asFloat(), 1.4);
        d->findChild<QPushButton *>("cancelar")->click();
        if (d->isVisible())
            static_cast<QDialog *>(d)->QDialog::done(QDialog::Rejected);
    });
    ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?"
    EXPECT_TRUE(w->nuevoClick());
    EXPECT_DOUBLE_EQ(proveedor, 3);
    EXPECT_EQ(nombre, "SEGUROS DEL MEDITERRANEO");
    // Cancelled: nothing stored, no row left half-made.
    EXPECT_FALSE(dm1->fpro->isEditing());
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM FRAPROV"), 0);
}

TEST_F(FrasprovTest, ElegidaUnaFacturaLaVentanaVuelveAlAreaPrincipal)
{
    QMainWindow principal;
    auto *area = new QMdiArea;
    principal.setCentralWidget(area);
    setareamdi(area);
    principal.show();
    factura(1, "A1", 100, 0);
    factura(1, "A2", 100, 0);
    Tbrwfrasprov *w = abrir();
    ASSERT_EQ(area->subWindowList().size(), 1);

    pagostest::alaparecer([](QWidget *picker) {
        auto *grid = picker->findChild<DBGrid *>("DBGrid1");
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
    });
    EXPECT_EQ(abrirventanafrasprov(true), w);
    QApplication::processEvents();
    ASSERT_EQ(area->subWindowList().size(), 1);
    EXPECT_EQ(area->subWindowList().first()->widget(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isWindow());
    // Still a normal window: Enter edits again instead of picking.
    EXPECT_FALSE(w->espicker());
    setareamdi(nullptr);
}

// Pending payments and payments -------------------------------------------------

class PenpTest : public PagosTest {
protected:
    Tbrwpenp *abrir()
    {
        WindowOpeners::open("Tbrwpenp");
        Tbrwpenp *w = ventanasabiertas<Tbrwpenp>().value(0);
        EXPECT_NE(w, nullptr);
        w->show();
        QApplication::setActiveWindow(w);
        return w;
    }
    // Pays amount of the current pending payment through "Cobrar".
    static void pagar(Tbrwpenp *w, const QString &importe)
    {
        pagostest::alaparecer([importe](QWidget *d) {
            escribir(d->findChild<DBEdit *>("importepago"), importe);
            escribir(d->findChild<DBEdit *>("Contable"), "572000001");
            d->findChild<QWidget *>("fechapago")->setFocus();
            d->findChild<QPushButton *>("aceptar")->click();
            if (d->isVisible()) {
                ADD_FAILURE() << "the payment dialog stayed open";
                static_cast<QDialog *>(d)->QDialog::done(QDialog::Rejected);
            }
        });
        w->cobrarClick();
    }
};

// At the size it opens with, the filter strip shows "TODOS LOS PROVEEDORES"
// whole beside its buttons.
TEST_F(PenpTest, ElFiltroCabeEnLaVentana)
{
    Tbrwpenp *w = abrir();
    QApplication::processEvents();
    auto *nombre = w->findChild<QLineEdit *>("nomcli");
    ASSERT_NE(nombre, nullptr);
    EXPECT_EQ(nombre->text(), "TODOS LOS PROVEEDORES");
    EXPECT_GE(nombre->width(), nombre->fontMetrics().horizontalAdvance(nombre->text()) + 8);
    auto *todos = w->findChild<QPushButton *>("btodos");
    EXPECT_GE(todos->geometry().left(), nombre->geometry().right());
    EXPECT_LE(w->findChild<QWidget *>("pfiltro")->minimumSizeHint().width(), w->width());
}

TEST_F(PenpTest, PagoTotalParcialYSuperior)
{
    factura(1, "A1", 100, 0);
    factura(1, "A2", 100, 0);
    factura(1, "A3", 100, 0);
    factura(2, "B1", 40, 0);
    Tbrwpenp *w = abrir();
    EXPECT_EQ(w->saldotexto(), "340,00");
    escribir(w->findChild<QLineEdit *>("codcli"), "1");
    w->findChild<DBGrid *>("DBGrid1")->setFocus();
    EXPECT_EQ(w->findChild<QLineEdit *>("nomcli")->text(), "FONTANERIA LOPEZ SL");
    EXPECT_EQ(w->saldotexto(), "300,00");

    ASSERT_TRUE(dm1->penp->locate("Factura", "A1"));
    pagar(w, "100");
    EXPECT_EQ(pendientes(1, "A1"), "");
    ASSERT_TRUE(dm1->penp->locate("Factura", "A2"));
    pagar(w, "60,5");
    EXPECT_EQ(pendientes(1, "A2"), "39.50");
    ASSERT_TRUE(dm1->penp->locate("Factura", "A3"));
    pagar(w, "130");
    EXPECT_EQ(pendientes(1, "A3"), "-30.00");
    EXPECT_EQ(w->saldotexto(), "9,50");
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobrosp WHERE Contable = '572000001'"), 3);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobrosp WHERE Fecha IS NOT NULL"), 3);

    // The history of the supplier, and a payment deleted there leaves the
    // pending amount as it is.
    ASSERT_TRUE(dm1->penp->locate("Factura", "A2"));
    w->findChild<QPushButton *>("bhistorico")->click();
    Tbrwpag *historico = ventanasabiertas<Tbrwpag>().value(0);
    ASSERT_NE(historico, nullptr);
    EXPECT_EQ(historico->findChild<QLineEdit *>("Edit1")->text(), "FONTANERIA LOPEZ SL");
    EXPECT_EQ(dm1->cobp->recordCount(), 3);
    ASSERT_TRUE(dm1->cobp->locate("Factura", "A2"));
    ui->answerMessage(MessageButton::Yes);
    EXPECT_TRUE(historico->borrarClick());
    EXPECT_EQ(dm1->cobp->recordCount(), 2);
    EXPECT_EQ(pendientes(1, "A2"), "39.50");
    historico->close();
    EXPECT_FALSE(dm1->cobp->hasRange());
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join('\n').toStdString();
}

// The user stands on a pending payment another workstation deletes and
// presses "Histórico de pagos": refused with the message of the delete and
// no history opens; pressed again, the history of the supplier of the
// pending payment the grid now shows.
TEST_F(PenpTest, HistoricoDeUnPendienteQueOtroBorra)
{
    factura(1, "A1", 100, 0);
    factura(2, "B1", 40, 0);
    Tbrwpenp *w = abrir();
    ASSERT_TRUE(dm1->penp->locate("Factura", "B1"));
    const QString fallo = cobrostest::otroborra(tempDir.path(), "Pendientep", "Factura", "B1");
    ASSERT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    auto *historico = w->findChild<QPushButton *>("bhistorico");
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(historico, Qt::LeftButton);
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().contains("Otro usuario ha borrado el registro"))
        << ui->messages().first().toStdString();
    EXPECT_TRUE(ventanasabiertas<Tbrwpag>().isEmpty());
    EXPECT_FALSE(dm1->cobp->hasRange());
    ui->clearShown();
    ASSERT_EQ(dm1->penp->fieldByName("Factura").asString(), "A1");
    QTest::mouseClick(historico, Qt::LeftButton);
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join("; ").toStdString();
    Tbrwpag *pagos = ventanasabiertas<Tbrwpag>().value(0);
    ASSERT_NE(pagos, nullptr);
    EXPECT_EQ(pagos->findChild<QLineEdit *>("Edit1")->text(), "FONTANERIA LOPEZ SL");
    pagos->close();
}

TEST_F(PenpTest, UnFalloAlPagarNoGuardaNada)
{
    ui->setFailureHandler([](const QString &) {});
    factura(1, "A1", 100, 0);
    dm1->penp->setIndexName("pencli");
    ASSERT_TRUE(dm1->penp->locate("Factura", "A1"));
    const double clave = dm1->penp->fieldByName("Clave").asFloat();
    bool pagado = false;
    for (int paso = 1; paso < 60 && !pagado; ++paso) {
        if (!dm1->cobp->isEditing()) {
            dm1->cobp->append();
            dm1->cobp->fieldByName("Proveedor").setAsFloat(1);
            dm1->cobp->fieldByName("Factura").setAsString("A1");
            dm1->cobp->fieldByName("Importe").setAsFloat(40);
        }
        db().failAfterSteps(paso);
        pagado = pagarpendiente(*dm1->cobp, *dm1->penp, clave, 100);
        db().failAfterSteps(0);
        if (pagado)
            break;
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobrosp"), 0) << "step " << paso;
        EXPECT_EQ(pendientes(1, "A1"), "100.00") << "step " << paso;
        ASSERT_EQ(dm1->cobp->state(), engine::DatasetState::Insert) << "step " << paso;
        EXPECT_DOUBLE_EQ(dm1->cobp->fieldByName("Importe").asFloat(), 40) << "step " << paso;
    }
    ASSERT_TRUE(pagado);
    // Counted once.
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobrosp"), 1);
    EXPECT_EQ(pendientes(1, "A1"), "60.00");
}

// Another workstation pays NUVRA_PAGO_IMPORTE of the pending payment of
// invoice NUVRA_PAGO_FACTURA of supplier 1, as the payment dialog does; with
// NUVRA_PAGO_REGUARDA set it saves that invoice again instead, as its dialog
// does, and its payment plan is written anew.
TEST(PagoHijo, PagaUnPendiente)
{
    const QString carpeta = qEnvironmentVariable("NUVRA_PAGO_CARPETA");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "only run by PenpTest.DosPuestosPaganElMismoPendiente";
    cobrostest::OtroPuesto puesto(carpeta);
    if (qEnvironmentVariableIsSet("NUVRA_PAGO_REGUARDA")) {
        const QString factura = qEnvironmentVariable("NUVRA_PAGO_FACTURA");
        engine::Table *fpro = dm1->fpro;
        ASSERT_TRUE(fpro->locate("PROVEEDOR;FACTURA", QVariantList{1, factura}));
        fpro->edit();
        EXPECT_TRUE(guardarfraprov(*fpro, ClaveFactura{1, factura}));
        return;
    }
    engine::Table *penp = dm1->penp;
    ASSERT_TRUE(penp->locate("Factura", qEnvironmentVariable("NUVRA_PAGO_FACTURA")));
    const double clave = penp->fieldByName("Clave").asFloat();
    const double pendiente = penp->fieldByName("Pendiente").asFloat();
    dm1->cobp->append();
    dm1->cobp->fieldByName("Proveedor").setAsFloat(1);
    dm1->cobp->fieldByName("Factura").setAsString(qEnvironmentVariable("NUVRA_PAGO_FACTURA"));
    dm1->cobp->fieldByName("Importe").setAsFloat(qEnvironmentVariable("NUVRA_PAGO_IMPORTE").toDouble());
    EXPECT_TRUE(pagarpendiente(*dm1->cobp, *dm1->penp, clave, pendiente));
}

// Two workstations pay one pending payment of 1.115,93: the second one is
// refused when the first paid it or changed what it owes since its dialog
// read it, and nothing of it is stored; another invoice's payment leaves it
// free.
TEST_F(PenpTest, DosPuestosPaganElMismoPendiente)
{
    struct Caso {
        int n;
        QString otra;          // the invoice the other workstation pays
        double otro, este;     // what each pays
        QString rechazo;       // empty: accepted
        QString quedaA1;       // pending of A1 after
        int pagos;             // rows of cobrosp after
        bool reguarda = false; // the other workstation saves its invoice again instead of paying
    };
    const Caso casos[] = {
        {1, "A1", 1115.93, 500, "El pago pendiente ya no existe", "", 1},
        {2, "A1", 500, 1115.93, "El pago pendiente ha cambiado: otro usuario ha pagado parte de él y ahora "
                                "quedan 615,93 pendientes", "615.93", 1},
        {3, "A2", 500, 500, "", "615.93", 2},
        // A1 saved again: its plan is rewritten, the same amount under a new
        // pending payment, never paid here through the one shown.
        {4, "A1", 0, 500, "El pago pendiente ya no existe", "1115.93", 0, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        db().execute("DELETE FROM Pendientep");
        db().execute("DELETE FROM cobrosp");
        db().execute("DELETE FROM FRAPROV");
        dm1->fpro->refresh();
        factura(1, "A1", 1115.93, 0);
        factura(1, "A2", 800, 0);
        ASSERT_EQ(pendientes(1, "A1"), "1115.93");
        dm1->penp->cancelRange();
        dm1->penp->refresh();
        ASSERT_TRUE(dm1->penp->locate("Factura", "A1"));
        // This workstation's dialog reads the pending payment.
        const double clave = dm1->penp->fieldByName("Clave").asFloat();
        const double visto = dm1->penp->fieldByName("Pendiente").asFloat();
        dm1->cobp->append();
        dm1->cobp->fieldByName("Proveedor").setAsFloat(1);
        dm1->cobp->fieldByName("Factura").setAsString("A1");
        dm1->cobp->fieldByName("Importe").setAsFloat(c.este);

        QProcessEnvironment env;
        env.insert("NUVRA_PAGO_CARPETA", tempDir.path());
        env.insert("NUVRA_PAGO_FACTURA", c.otra);
        env.insert("NUVRA_PAGO_IMPORTE", QString::number(c.otro, 'f', 2));
        if (c.reguarda)
            env.insert("NUVRA_PAGO_REGUARDA", "1");
        const QString fallo = cobrostest::otropuesto("PagoHijo.*", env);
        ASSERT_TRUE(fallo.isEmpty()) << fallo.toStdString();
        ASSERT_EQ(cuenta("SELECT COUNT(*) FROM cobrosp"), c.reguarda ? 0 : 1);   // the other one's payment

        ui->clearShown();
        if (!c.rechazo.isEmpty())
            ui->answerMessage(MessageButton::Ok);
        const bool pagado = pagarpendiente(*dm1->cobp, *dm1->penp, clave, visto);
        EXPECT_EQ(pagado, c.rechazo.isEmpty());
        if (!c.rechazo.isEmpty()) {
            ASSERT_EQ(ui->messages().size(), 1);
            EXPECT_TRUE(ui->messages().first().contains(c.rechazo)) << ui->messages().first().toStdString();
            EXPECT_EQ(dm1->cobp->state(), engine::DatasetState::Insert);
            dm1->cobp->cancel();
        }
        EXPECT_EQ(pendientes(1, "A1"), c.quedaA1);
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobrosp"), c.pagos);
    }
}

// The user pays a pending payment while another workstation pays it, deletes
// it, saves its invoice again (a new plan) or pays part of it. The dialog
// closes once there is nothing left of the payment it showed to pay, as the
// collection dialog does, or offers what is left; the window shows the
// pending payments as they now stand, and "Cobrar" then pays the one it
// shows at the first try.
TEST_F(PenpTest, TrasUnRechazoCobrarPagaElPendienteQueSeVe)
{
    struct Caso {
        int n;
        QString otro;      // "paga <amount>", "reguarda" or statements of the other workstation
        QString motivo;    // the refusal
        bool sigue;        // the dialog stays, offering what is left
        QString visto;     // the invoice of the pending payment the window then stands on
    };
    const QString yano = "El pago pendiente ya no existe: otro usuario lo ha pagado o borrado";
    const Caso casos[] = {
        {1, "paga 200", yano, false, "A3"},
        {2, "DELETE FROM Pendientep WHERE Factura = 'A2'", yano, false, "A3"},
        // Its invoice saved again: the plan written anew, the new instalment
        // right after the one that went.
        {3, "reguarda", yano, false, "A2"},
        {4, "paga 50", "El pago pendiente ha cambiado: otro usuario ha pagado parte de él y ahora quedan 150,00 "
                       "pendientes", true, "A3"},
        // Its invoice saved again under another number: the same pending
        // payment, filed under the new number, is the one shown and paid.
        {5, "UPDATE Pendientep SET Factura = 'A2B' WHERE Factura = 'A2'",
         "El pago pendiente ya no es el que se mostraba: otro usuario lo ha cambiado", false, "A2B"},
    };
    const auto guardados = [] {
        QStringList facturas;
        engine::Query q;
        q.setDatabaseName(aliasempresa);
        q.setSql("select Factura from Pendientep");
        q.open();
        for (q.first(); !q.eof(); q.next())
            facturas << q["Factura"].asString();
        facturas.sort();
        return facturas;
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        for (const char *tabla : {"Pendientep", "cobrosp", "FRAPROV"})
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(tabla)));
        dm1->fpro->refresh();
        factura(1, "A1", 100, 0, 0, QDate(2026, 3, 1));
        factura(1, "A2", 200, 0, 0, QDate(2026, 3, 2));
        factura(1, "A3", 300, 0, 0, QDate(2026, 3, 3));
        Tbrwpenp *w = abrir();
        ASSERT_TRUE(w);
        dm1->penp->refresh();
        ASSERT_TRUE(dm1->penp->locate("Factura", "A2"));
        ASSERT_EQ(cobrostest::rejilla(w, "Factura").filas, QStringList({"A1", "A2", "A3"}));
        auto *cobrar = w->findChild<QToolButton *>("cobrar");
        bool visto = false;
        pagostest::alaparecer([&](QWidget *d) {
            visto = true;
            escribir(d->findChild<DBEdit *>("Contable"), "572000001");
            d->findChild<QWidget *>("fechapago")->setFocus();
            QProcessEnvironment env;
            env.insert("NUVRA_PAGO_CARPETA", tempDir.path());
            env.insert("NUVRA_PAGO_FACTURA", "A2");
            if (c.otro.startsWith("paga "))
                env.insert("NUVRA_PAGO_IMPORTE", c.otro.mid(5));
            if (c.otro == "reguarda")
                env.insert("NUVRA_PAGO_REGUARDA", "1");
            const QString fallo = c.otro.startsWith("DELETE") || c.otro.startsWith("UPDATE")
                ? cobrostest::otroejecuta(tempDir.path(), c.otro)
                : cobrostest::otropuesto("PagoHijo.*", env);
            EXPECT_TRUE(fallo.isEmpty()) << fallo.toStdString();
            ui->clearShown();
            ui->answerMessage(MessageButton::Ok);
            d->findChild<QPushButton *>("aceptar")->click();
            EXPECT_EQ(ui->messages().size(), 1);
            EXPECT_TRUE(ui->messages().value(0).endsWith(c.motivo)) << ui->messages().value(0).toStdString();
            EXPECT_EQ(d->isVisible(), c.sigue);
            if (d->isVisible() && c.sigue) {
                // What is left, and no more than that, paid at the next Aceptar.
                EXPECT_EQ(d->findChild<DBEdit *>("importepago")->text(), "150,00");
                ui->clearShown();
                d->findChild<QPushButton *>("aceptar")->click();
                EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join("; ").toStdString();
            }
            if (d->isVisible()) {
                ADD_FAILURE() << "the payment dialog stayed open";
                static_cast<QDialog *>(d)->QDialog::done(QDialog::Rejected);
            }
        });
        QTest::mouseClick(cobrar, Qt::LeftButton);
        EXPECT_TRUE(visto);
        // The pending payments as they now stand, on the one expected.
        cobrostest::Rejilla vista = cobrostest::rejilla(w, "Factura");
        vista.filas.sort();
        EXPECT_EQ(vista.filas, guardados());
        EXPECT_EQ(vista.actual, c.visto);
        EXPECT_EQ(dm1->penp->fieldByName("Factura").asString(), c.visto);
        // "Cobrar" again pays that one at once.
        ui->clearShown();
        QString pagado;
        pagostest::alaparecer([&](QWidget *d) {
            pagado = d->findChild<DBEdit *>("Factura")->text();
            escribir(d->findChild<DBEdit *>("Contable"), "572000001");
            d->findChild<QWidget *>("fechapago")->setFocus();
            d->findChild<QPushButton *>("aceptar")->click();
            if (d->isVisible()) {
                ADD_FAILURE() << "the payment dialog stayed open";
                static_cast<QDialog *>(d)->QDialog::done(QDialog::Rejected);
            }
        });
        QTest::mouseClick(cobrar, Qt::LeftButton);
        EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join("; ").toStdString();
        EXPECT_EQ(pagado, c.visto);
        EXPECT_EQ(pendientes(1, c.visto), "");
        empresatest::cerrarventanas();
        QApplication::processEvents();
    }
}

// The user stands on a pending payment another workstation has just paid off
// (its row is gone) and presses "Cobrar" or Suprimir: refused at once, and
// neither the payment dialog nor the question comes up for the payment that
// followed it.
TEST_F(PenpTest, PagadoPorOtroPuestoNoSePagaNiSeBorraElSiguiente)
{
    for (const bool borrar : {false, true}) {
        SCOPED_TRACE(borrar ? "Suprimir" : "Cobrar");
        db().execute("DELETE FROM Pendientep");
        db().execute("DELETE FROM cobrosp");
        db().execute("DELETE FROM FRAPROV");
        factura(1, "A1", 1115.93, 0);
        factura(1, "A2", 800, 0);
        Tbrwpenp *w = abrir();
        ASSERT_TRUE(w);
        dm1->penp->refresh();
        ASSERT_TRUE(dm1->penp->locate("Factura", "A1"));
        QProcessEnvironment env;
        env.insert("NUVRA_PAGO_CARPETA", tempDir.path());
        env.insert("NUVRA_PAGO_FACTURA", "A1");
        env.insert("NUVRA_PAGO_IMPORTE", "1115.93");
        const QString fallo = cobrostest::otropuesto("PagoHijo.*", env);
        ASSERT_TRUE(fallo.isEmpty()) << fallo.toStdString();
        ASSERT_EQ(pendientes(1, "A1"), "");
        // A write of this workstation since it read the row.
        factura(2, "B1", 10, 0);
        ui->clearShown();
        ui->answerMessage(MessageButton::Ok);
        // Any dialog that comes up is noted and closed.
        bool dialogo = false;
        QTimer vigia;
        vigia.setInterval(5);
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                dialogo = true;
                d->QDialog::done(QDialog::Rejected);
            }
        });
        vigia.start();
        if (borrar)
            EXPECT_FALSE(w->borrarClick());
        else
            w->cobrarClick();
        vigia.stop();
        EXPECT_FALSE(dialogo);
        ASSERT_EQ(ui->messages().size(), 1);
        EXPECT_TRUE(ui->messages().first().contains("Otro usuario ha borrado")) << ui->messages().first().toStdString();
        EXPECT_EQ(pendientes(1, "A2"), "800.00");
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobrosp"), 1);
        EXPECT_FALSE(dm1->cobp->isEditing());
        empresatest::cerrarventanas();
        QApplication::processEvents();
    }
}

} // namespace

