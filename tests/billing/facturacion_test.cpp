// Invoicing the current property from the property browse, and the rule that
// puts each line's amount into exactly one VAT base.
#include "facturasfixture.h"

#include "billing/facturacion.h"
#include "billing/ventanasfacturacion.h"

#include "records/vivienbrw.h"

#include "shell/datos.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "common/errores.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>

#include <gtest/gtest.h>

using facturastest::FacturasTest;

namespace {

// Fixture that lets the property browse invoice property 3: every test starts from invoice counter
// 57 for series A, a cash payment form, tenant 1 and three concept lines for the property.
class FacturarTest : public FacturasTest {
protected:
    void SetUp() override
    {
        FacturasTest::SetUp();
        // IVAN, IVAR and IVAS set the three VAT rates a line may carry (21, 10 and 4), besides 0.
        // A line at any other rate is refused, as UnaLineaAUnTipoDesconocidoNoGuardaNada shows.
        parametros({{"FACTURAA", 57}, {"FACTURAB", 12}, {"Ivasa", "S"}, {"Irpfa", "N"}, {"Ivasb", "N"},
                    {"Irpfb", "S"}, {"IVAN", 21}, {"IVAR", 10}, {"IVAS", 4}, {"Ivav", 21}, {"Irpf", 15}});
        fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "CONTADO"}, {"Tipo", "F"}, {"Caja", "S"}});
        fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Fpago", 1}});
        fila(dm1->vivien, {{"Codigo", 3}, {"Descipcion", "PISO CENTRO"}, {"Inquilino", 1}, {"Serief", "A"},
                           {"Apagar", 1}});
        // Ref 0 means no concept: the tests expect this 100 line never to reach the invoice, so
        // the stored lines are ALQUILER and the 2 × 40.25 GARAJE line.
        linea(3, 1, "ALQUILER", 1, 650, 21, 0);
        linea(3, 0, "NOTA SIN CONCEPTO", 1, 100, 21, 0);
        linea(3, 2, "GARAJE", 2, 40.25, 0, 0);
    }

    // Adds one concept line to property inmueble; ref selects the concept, and iva and irpf are
    // the rates in percent.
    static void linea(double inmueble, double ref, const char *nombre, double cantidad, double pvp,
                      double iva, double irpf)
    {
        fila(dm1->cvivien, {{"Codigo", inmueble}, {"Ref", ref}, {"Nombre", nombre}, {"Cantidad", cantidad},
                            {"Pvp", pvp}, {"Iva", iva}, {"Irpf", irpf}});
    }

    // The property browse as the main window opens it, on property codigo.
    Tbrwvivien *abrir(double codigo = 3)
    {
        // Opens the browse through the registered opener, the same path the main window takes, and
        // then reads the window back from the open windows.
        EXPECT_TRUE(WindowOpeners::open("Tbrwvivien"));
        auto abiertas = ventanasabiertas<Tbrwvivien>();
        // A null return lets each caller stop at ASSERT_TRUE(w) rather than crash on the first
        // click.
        if (abiertas.isEmpty())
            return nullptr;
        Tbrwvivien *w = abiertas.first();
        // Invoicing works on the property the table cursor stands on, so the cursor is moved after
        // the browse has opened.
        EXPECT_TRUE(dm1->vivien->locate("Codigo", codigo));
        return w;
    }

    // The button is looked up by its object name, so a test fails here if the browse creates it
    // under another name.
    static QToolButton *boton(Tbrwvivien *w) { return w->findChild<QToolButton *>("facturar"); }
    // A tool button in a QToolBar is shown or hidden through its action, so the action whose
    // widget is this button is found and its visibility returned. False when no action holds the
    // button.
    static bool visible(Tbrwvivien *w)
    {
        auto *barra = boton(w)->parentWidget();
        for (QAction *a : static_cast<QToolBar *>(barra)->actions())
            if (static_cast<QToolBar *>(barra)->widgetForAction(a) == boton(w))
                return a->isVisible();
        return false;
    }

    // Reads a counter from the first row of PARAMS.DB. With no rows, value(0) yields an empty map
    // and the result is 0.
    static double contador(const char *campo)
    {
        return filas("PARAMS.DB").value(0).value(campo).toDouble();
    }
};

// A concept whose quantity times price goes past the largest amount: the
// invoice is refused as a typed amount would be, and nothing is stored.
TEST_F(FacturarTest, UnImportePasadoDelMayorNoSeFactura)
{
    // 99999999.99 × 99999999 is far above 99.999.999,99, so the line amount alone trips the limit.
    linea(3, 3, "OBRA", 99999999.99, 99999999, 21, 0);
    Tbrwvivien *w = abrir();
    ASSERT_TRUE(w);
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(boton(w), Qt::LeftButton);
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().at(0).contains("el mayor importe admitido es 99.999.999,99."))
        << ui->messages().at(0).toStdString();
    EXPECT_TRUE(filas("CABALB.DB").isEmpty());
    EXPECT_TRUE(filas("LINALB.DB").isEmpty());
    EXPECT_TRUE(filas("pendient.DB").isEmpty());
    // The counter staying at 57 shows the number was not used up by the refused invoice.
    EXPECT_EQ(contador("FACTURAA"), 57);
}

TEST_F(FacturarTest, FacturaElInmuebleEnCurso)
{
    Tbrwvivien *w = abrir();
    ASSERT_TRUE(w);
    ASSERT_TRUE(visible(w));
    // The pre-set Ok answers the one message the invoice shows on success.
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(boton(w), Qt::LeftButton);

    ASSERT_EQ(ui->messages().size(), 1);
    // The invoice takes the counter's value, 57, as its number, and the counter moves on to 58.
    EXPECT_EQ(ui->shown().at(0).text, QStringLiteral(" Se ha generado la factura A 57"));
    const auto cabeceras = filas("CABALB.DB");
    ASSERT_EQ(cabeceras.size(), 1);
    const QVariantMap &c = cabeceras.at(0);
    EXPECT_EQ(c["Serie"].toString(), "A");
    EXPECT_EQ(c["Albaran"].toDouble(), 57);
    EXPECT_EQ(c["Fecha"].toDate(), QDate::currentDate());
    EXPECT_EQ(c["Cliente"].toDouble(), 1);
    EXPECT_EQ(c["Nombre"].toString(), "GARCIA LOPEZ, MARIA");
    EXPECT_EQ(c["Inmueble"].toDouble(), 3);
    EXPECT_EQ(c["Iva1"].toDouble(), 21);
    EXPECT_EQ(c["Re1"].toDouble(), 0);
    // Only the lines with a concept: 650 at 21 %, 80.50 exempt.
    EXPECT_EQ(c["Base1"].toDouble(), 650);
    EXPECT_EQ(c["Base0"].toDouble(), 80.5);
    EXPECT_EQ(c["Base2"].toDouble(), 0);
    EXPECT_EQ(c["Base3"].toDouble(), 0);
    EXPECT_EQ(c["Birpf"].toDouble(), 0);   // no line at the company's IRPF rate
    const auto lineas = filas("LINALB.DB", "Serie;Albaran;Numlin");
    ASSERT_EQ(lineas.size(), 2);
    EXPECT_EQ(lineas.at(0)["Numlin"].toDouble(), 1);
    EXPECT_EQ(lineas.at(0)["Concepto"].toString(), "ALQUILER");
    EXPECT_EQ(lineas.at(1)["Numlin"].toDouble(), 2);
    EXPECT_EQ(lineas.at(1)["Ref"].toDouble(), 2);
    EXPECT_EQ(lineas.at(1)["Cantidad"].toDouble(), 2);
    EXPECT_EQ(lineas.at(1)["Precio"].toDouble(), 40.25);
    EXPECT_EQ(contador("FACTURAA"), 58);
    // The cash form: one receipt for the whole total, 650 + 136.50 + 80.50.
    const auto recibos = filas("pendient.DB");
    ASSERT_EQ(recibos.size(), 1);
    EXPECT_EQ(recibos.at(0)["Total"].toDouble(), 867);
    EXPECT_EQ(recibos.at(0)["Descripcion"].toString(), QStringLiteral("N/RECIBO Nº:A57"));
    // The invoice header stands on the new invoice.
    EXPECT_EQ(dm1->alb->fieldByName("Albaran").asFloat(), 57);
    EXPECT_EQ(dm1->alb->fieldByName("total").asFloat(), 867);

    // At once again: the next number, the same lines.
    ui->answerMessage(MessageButton::Ok);
    // The second invoice of the same property takes 58, and its two lines bring LINALB.DB to four
    // rows.
    QTest::mouseClick(boton(w), Qt::LeftButton);
    EXPECT_TRUE(ui->messages().last().endsWith("A 58"));
    EXPECT_EQ(filas("LINALB.DB").size(), 4);
    EXPECT_EQ(contador("FACTURAA"), 59);
}

// The counter still reads 57, but invoices A 57 and A 58 already exist. The new invoice must skip
// both taken numbers rather than overwrite one.
TEST_F(FacturarTest, UnContadorAtrasadoSaltaAlSiguienteNumeroLibre)
{
    fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 57}, {"Fecha", QDate(2024, 1, 1)}, {"Nombre", "OTRA"},
                    {"Base0", 10}});
    fila(dm1->lalb, {{"Serie", "A"}, {"Albaran", 57}, {"Numlin", 1}, {"Concepto", "ANTIGUA"}});
    fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 58}, {"Fecha", QDate(2024, 1, 2)}, {"Nombre", "OTRA"}});
    // Kept so the test can check that the old A 57 header comes through unchanged, field by field.
    const auto antes57 = filas("CABALB.DB").at(0);
    Tbrwvivien *w = abrir();
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(boton(w), Qt::LeftButton);
    EXPECT_TRUE(ui->messages().last().endsWith("A 59"));
    const auto cabeceras = filas("CABALB.DB", "Serie;Albaran");
    ASSERT_EQ(cabeceras.size(), 3);
    // Sorted by Serie;Albaran, so index 0 is the old 57, index 1 is 58 and index 2 is the new 59.
    EXPECT_EQ(cabeceras.at(0), antes57);
    EXPECT_EQ(cabeceras.at(2)["Albaran"].toDouble(), 59);
    const auto lineas = filas("LINALB.DB", "Serie;Albaran;Numlin");
    ASSERT_EQ(lineas.size(), 3);
    // Lines sort by Serie;Albaran;Numlin: the old 57 line comes first, and then the two lines of
    // 59.
    EXPECT_EQ(lineas.at(0)["Concepto"].toString(), "ANTIGUA");
    EXPECT_EQ(lineas.at(1)["Albaran"].toDouble(), 59);
    // After landing on 59, the counter points one past it, at 60.
    EXPECT_EQ(contador("FACTURAA"), 60);
}

TEST_F(FacturarTest, UnaLineaAUnTipoDesconocidoNoGuardaNada)
{
    // 7 is none of 21, 10, 4 or 0, so the whole invoice is refused before anything is written.
    linea(3, 4, "SERVICIO", 1, 10, 7, 0);
    Tbrwvivien *w = abrir();
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(boton(w), Qt::LeftButton);
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().at(0).contains("El tipo de IVA 7 %")) << ui->messages().at(0).toStdString();
    EXPECT_TRUE(filas("CABALB.DB").isEmpty());
    EXPECT_TRUE(filas("LINALB.DB").isEmpty());
    EXPECT_TRUE(filas("pendient.DB").isEmpty());
    EXPECT_EQ(contador("FACTURAA"), 57);
}

TEST_F(FacturarTest, SinInquilinoImporteOSerieNoHaceNada)
{
    // Each pass blanks one of the three fields that invoicing needs and then restores it, so each
    // case is checked on its own against the fixture's other values.
    for (const auto &[campo, valor] : QList<QPair<QString, QVariant>>{
             {"Inquilino", 0}, {"Apagar", 0}, {"Serief", ""}}) {
        dm1->vivien->locate("Codigo", 3);
        dm1->vivien->edit();
        // The old value is saved so the next pass starts again from a fully invoiceable property.
        const QVariant antes = dm1->vivien->fieldByName(campo).value();
        dm1->vivien->fieldByName(campo).setValue(valor);
        dm1->vivien->post();
        TLetras letras;
        // facturarinmueble returns false for each missing field without showing any message, as
        // the empty message list checked after the loop confirms.
        EXPECT_FALSE(facturarinmueble(letras)) << campo.toStdString();
        dm1->vivien->edit();
        dm1->vivien->fieldByName(campo).setValue(antes);
        dm1->vivien->post();
    }
    EXPECT_TRUE(ui->messages().isEmpty());
    EXPECT_TRUE(filas("CABALB.DB").isEmpty());
}

TEST_F(FacturarTest, UnInquilinoSuprimidoNoSeFactura)
{
    // The tenant is deleted alone, as "Suprimir" does: the property still names it.
    ASSERT_TRUE(dm1->cli->locate("Codigo", 1));
    // Only the client row is deleted. The property's Inquilino still holds 1, and the invoice must
    // notice that this tenant is gone.
    dm1->cli->deleteRecord();
    Tbrwvivien *w = abrir();
    ASSERT_TRUE(w);
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(boton(w), Qt::LeftButton);
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_EQ(ui->shown().at(0).text,
              QStringLiteral("El inquilino 1 del inmueble 3 no existe: no se ha generado ninguna factura"));
    EXPECT_TRUE(filas("CABALB.DB").isEmpty());
    EXPECT_TRUE(filas("LINALB.DB").isEmpty());
    EXPECT_TRUE(filas("pendient.DB").isEmpty());
    EXPECT_EQ(contador("FACTURAA"), 57);
}

// Fails the database after 1, 2, 3… steps in turn. Each run that fails must leave no header,
// lines, receipts or counter change, and no table left in edit mode.
TEST_F(FacturarTest, UnFalloNoGuardaNada)
{
    // A failure at every step of the writes in turn, until one run gets through.
    Tbrwvivien *w = abrir();
    ui->setFailureHandler([](const QString &) {});
    int paso = 1;
    for (; paso < 200; ++paso) {
        ui->clearShown();
        // Set before the click so that the failure falls somewhere inside this one invoice.
        // Resetting it to 0 right after lets the checks read the tables normally.
        dm1->alb->database().failAfterSteps(paso);
        QTest::mouseClick(boton(w), Qt::LeftButton);
        dm1->alb->database().failAfterSteps(0);
        // The first run whose header gets stored is the one that went through, and the loop ends
        // there.
        if (!filas("CABALB.DB").isEmpty())
            break;
        EXPECT_TRUE(filas("LINALB.DB").isEmpty()) << "paso " << paso;
        EXPECT_TRUE(filas("pendient.DB").isEmpty()) << "paso " << paso;
        EXPECT_EQ(contador("FACTURAA"), 57) << "paso " << paso;
        EXPECT_FALSE(ui->messages().isEmpty()) << "paso " << paso;
        EXPECT_FALSE(dm1->alb->isEditing());
        EXPECT_FALSE(dm1->lalb->isEditing());
        EXPECT_FALSE(dm1->params->isEditing());
    }
    // Paso above 5 means at least five runs failed before one got through, so the failures did
    // land in the writes.
    EXPECT_GT(paso, 5);
    // The run that got through stored the whole invoice, its receipts too.
    EXPECT_EQ(filas("CABALB.DB").size(), 1);
    EXPECT_EQ(filas("LINALB.DB").size(), 2);
    EXPECT_EQ(contador("FACTURAA"), 58);
    const auto recibos = filas("pendient.DB");
    ASSERT_FALSE(recibos.isEmpty());
    double total = 0;
    for (const auto &r : recibos)
        total += r.value("Pendiente").toDouble();
    // 650 × 1.21 + 80.5 = 867: the receipts' pending amounts add up to the invoice total, whether
    // it is split into one receipt or several.
    EXPECT_NEAR(total, 650 * 1.21 + 80.5, 0.005);
    EXPECT_EQ(recibos.first().value("Factura").toDouble(), 57);
}

// Another workstation holding the counters' row for a moment: this test
// binary run again on the company folder named by NUVRA_CONTADOR_CARPETA.
TEST(ContadorHijo, TieneElContadorUnMomento)
{
    // The variable is set only by EsperaAlContadorQueOtroPuestoTieneUnMomento, so in a normal run
    // this test skips itself.
    const QString carpeta = qEnvironmentVariable("NUVRA_CONTADOR_CARPETA");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "only run by FacturarTest.EsperaAlContadorQueOtroPuestoTieneUnMomento";
    // A session config of its own in a temporary folder, so the child process does not share the
    // parent's engine.json.
    QTemporaryDir config;
    engine::Session::instance().setConfigFile(config.filePath("engine.json"));
    engine::Session::instance().activate();
    engine::Table params;
    params.setDatabaseName(carpeta);
    params.setTableName("PARAMS.DB");
    params.open();
    // Editing the PARAMS.DB row is what holds the counters' row while the parent tries to invoice.
    params.edit();
    // Flushed at once, because the parent only clicks after it reads this word from the pipe.
    std::printf("bloqueado\n");
    std::fflush(stdout);
    // Held for 800 ms and then released with cancel, so the counters are left unchanged for the
    // parent's invoice.
    QThread::msleep(800);
    params.cancel();
}

TEST_F(FacturarTest, EsperaAlContadorQueOtroPuestoTieneUnMomento)
{
    Tbrwvivien *w = abrir();
    ASSERT_TRUE(w);
    QProcess hijo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NUVRA_CONTADOR_CARPETA", path("db01"));
    hijo.setProcessEnvironment(env);
    // The same test binary, run again and filtered to the child test alone.
    hijo.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ContadorHijo.*"});
    QString salida;
    // Reads output until the word appears. waitForReadyRead gives up after 30 s without data, and
    // the assert then shows what was read.
    while (!salida.contains("bloqueado") && hijo.waitForReadyRead(30000))
        salida += QString::fromUtf8(hijo.readAllStandardOutput());
    ASSERT_TRUE(salida.contains("bloqueado")) << salida.toStdString();
    ui->answerMessage(MessageButton::Ok);
    // The click comes while the child still holds the row, so invoicing has to wait for it and
    // still end as invoice A 57.
    QTest::mouseClick(boton(w), Qt::LeftButton);
    ASSERT_TRUE(hijo.waitForFinished(30000));
    EXPECT_EQ(hijo.exitCode(), 0);
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_EQ(ui->shown().at(0).text, QStringLiteral(" Se ha generado la factura A 57"));
    EXPECT_EQ(filas("CABALB.DB").size(), 1);
    EXPECT_EQ(contador("FACTURAA"), 58);
}

// Another workstation invoicing the property again and again until it is
// killed (kill -9): this test binary run again on the folders under
// NUVRA_FACTURAR_PROGRAMA.
TEST(FacturarHijo, FacturaHastaQueLoMatan)
{
    // Set only by UnPuestoQueMuereNoDejaFacturasAMedias, so the endless loop below never runs in a
    // normal run.
    const QString programa = qEnvironmentVariable("NUVRA_FACTURAR_PROGRAMA");
    if (programa.isEmpty())
        GTEST_SKIP() << "only run by FacturarTest.UnPuestoQueMuereNoDejaFacturasAMedias";
    ScriptedUiServices::install().setFailureHandler([](const QString &) {});
    empresatest::abrirempresahijo(programa);
    ASSERT_TRUE(dm1->vivien->locate("Codigo", 3));
    // Loops without end. The parent kills the process, and that kill can land at any point inside
    // an invoice.
    for (int vez = 0;; ++vez) {
        TLetras letras;
        facturarinmueble(letras);
        // Printed once, after the first invoice finishes, so the parent knows at least one whole
        // invoice has been stored before it kills.
        if (vez == 0) {
            std::printf("facturando\n");
            std::fflush(stdout);
        }
    }
}

// Ten children, each killed at a later moment than the last: 3, 20, 37 … 156 ms after its first
// invoice.
TEST_F(FacturarTest, UnPuestoQueMuereNoDejaFacturasAMedias)
{
    // Killed at moments spread over the writes of an invoice.
    for (int vez = 0; vez < 10; ++vez) {
        QProcess hijo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NUVRA_FACTURAR_PROGRAMA", tempDir.path());
        hijo.setProcessEnvironment(env);
        hijo.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FacturarHijo.*"});
        QString salida;
        while (!salida.contains("facturando") && hijo.waitForReadyRead(30000))
            salida += QString::fromUtf8(hijo.readAllStandardOutput());
        ASSERT_TRUE(salida.contains("facturando")) << salida.toStdString() << hijo.readAllStandardError().toStdString();
        QThread::msleep(3 + 17 * vez);
        hijo.kill();
        ASSERT_TRUE(hijo.waitForFinished(30000));
    }

    // Every invoice stored is whole: its two lines, its receipts for its
    // total; the counter follows the last one.
    const auto cabeceras = filas("CABALB.DB", "Serie;Albaran");
    // Each child prints only after one whole invoice, so ten children leave at least ten headers.
    ASSERT_GE(cabeceras.size(), 10);
    const auto lineas = filas("LINALB.DB");
    const auto recibos = filas("pendient.DB");
    for (const auto &c : cabeceras) {
        const double numero = c.value("Albaran").toDouble();
        int suyas = 0;
        for (const auto &l : lineas)
            suyas += l.value("Albaran").toDouble() == numero;
        double cobrar = 0;
        for (const auto &r : recibos)
            if (r.value("Factura").toDouble() == numero)
                cobrar += r.value("Pendiente").toDouble();
        EXPECT_EQ(suyas, 2) << "factura " << numero;
        EXPECT_NEAR(cobrar, 650 * 1.21 + 80.5, 0.005) << "factura " << numero;
    }
    // No orphan lines: all lines belong to some stored header, and every header has its two lines.
    EXPECT_EQ(lineas.size(), 2 * cabeceras.size());
    // The counter has to point just past the last stored invoice, even when the kill fell between
    // writes.
    EXPECT_EQ(contador("FACTURAA"), cabeceras.last().value("Albaran").toDouble() + 1);

    // And this workstation invoices on as if nothing had happened.
    Tbrwvivien *w = abrir();
    ASSERT_TRUE(w);
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(boton(w), Qt::LeftButton);
    ASSERT_EQ(ui->messages().size(), 1);
    // Numbers ran on from 57 with no gaps, so the next one is 57 plus the number of headers.
    EXPECT_TRUE(ui->messages().at(0).endsWith(QString("A %1").arg(cabeceras.size() + 57))) << ui->messages().at(0).toStdString();
    EXPECT_EQ(filas("CABALB.DB").size(), cabeceras.size() + 1);
}

TEST_F(FacturarTest, ElBotonSoloConLaAccionYFueraDelSelector)
{
    Tbrwvivien *w = abrir();
    EXPECT_TRUE(visible(w));
    cerrarventana(w);
    QApplication::processEvents();
    // Clearing the invoicing action hides the button. registrarventanasfacturacion later registers
    // it again.
    Tbrwvivien::setaccionfacturar({});
    w = abrir();
    EXPECT_FALSE(visible(w));
    cerrarventana(w);
    QApplication::processEvents();
    registrarventanasfacturacion();
    // Starts true, so the test also fails if the picker never appears and the callback never runs.
    bool visto = true;
    facturastest::cuandoaparezca([&](QWidget *picker) {
        if (auto *p = qobject_cast<Tbrwvivien *>(picker))
            visto = visible(p);
        picker->close();
    });
    selinmueble = 0;
    // Opened as a selector (true), where the button has to be hidden even though the action is
    // registered.
    abrirbrowse<Tbrwvivien>(true);
    EXPECT_FALSE(visto);
}

// The bases -----------------------------------------------------------------------

TEST_F(FacturasTest, CadaLineaEnUnaSolaBase)
{
    // One header case: the VAT rates in force, its lines, the expected Base0 to Base3 and the
    // expected total.
    struct Caso {
        int numero;
        TiposBases tipos;
        QList<QPair<double, double>> lineas;   // amount, VAT rate
        double bases[4];
        double total;
    };
    // Case 1 gives one line to each base: 10 + 100 × 1.21 + 50 × 1.10 + 25 × 1.04 = 212.
    const QList<Caso> casos = {
        {1, {21, 10, 4, 15}, {{100, 21}, {50, 10}, {25, 4}, {10, 0}}, {10, 100, 50, 25}, 10 + 121 + 55 + 26},
        // IVAN equal to IVAR: the amount goes into Base1 only.
        {2, {21, 21, 4, 15}, {{100, 21}, {10, 0}}, {10, 100, 0, 0}, 10 + 121},
        // IVAN of 0: an exempt line is in Base0 only.
        {3, {0, 10, 4, 15}, {{100, 0}, {33.33, 10}}, {100, 0, 33.33, 0}, 100 + 36.66},
    };
    parametros({{"Ivasa", "S"}});
    for (const Caso &c : casos) {
        parametros({{"IVAN", c.tipos.ivan}, {"IVAR", c.tipos.ivar}, {"IVAS", c.tipos.ivas}, {"Irpf", 15}});
        engine::Table *alb = dm1->alb;
        alb->append();
        alb->fieldByName("Serie").setAsString("A");
        alb->fieldByName("Albaran").setAsFloat(c.numero);
        alb->fieldByName("Iva1").setAsFloat(c.tipos.ivan);
        for (const auto &[importe, iva] : c.lineas)
            sumarbases(*alb, tiposbases(*dm1->params), importe, iva, 0, 1);
        // Applied after all lines have been added. The total the test checks is read only after
        // this step and the post that follows.
        ponertiposbases(*alb, *dm1->params);
        alb->post();
        for (int k = 0; k < 4; ++k)
            EXPECT_DOUBLE_EQ(alb->fieldByName(QString("Base%1").arg(k)).asFloat(), c.bases[k])
                << "caso " << c.numero << " Base" << k;
        EXPECT_DOUBLE_EQ(alb->fieldByName("total").asFloat(), c.total) << "caso " << c.numero;
    }
    // Edits the last posted header, case 3, and cancels at the end so the checks below leave no
    // trace.
    engine::Table *alb = dm1->alb;
    alb->edit();
    // Adding at an unknown rate throws NuvraError rather than putting the amount into any base.
    EXPECT_THROW(sumarbases(*alb, tiposbases(*dm1->params), 10, 7, 0, 1), NuvraError);
    // Taking out an amount stored at such a rate leaves the VAT bases alone.
    const double base0 = alb->fieldByName("Base0").asFloat();
    // Taking out at 7 % (with 15 IRPF) does not throw, and Base0 keeps its value.
    sumarbases(*alb, tiposbases(*dm1->params), 10, 7, 15, -1);
    EXPECT_EQ(alb->fieldByName("Base0").asFloat(), base0);
    alb->cancel();
}

} // namespace
