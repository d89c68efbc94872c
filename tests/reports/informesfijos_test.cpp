// The fixed reports of the reports menu on prepared pages and in PDF: pending
// collections and payments, issued invoices and supplier invoices.
#include "informesfixture.h"

#include "reports/frascli.h"
#include "reports/frasprov.h"
#include "reports/pen1dlg.h"

#include "shell/arranque.h"
#include "shell/datos.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"
#include "printing/previewwindow.h"
#include "printing/reportengine.h"
#include "printing/reportoutput.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>

#include <cmath>


using informestest::InformesTest;
using informestest::arrancaotropuesto;
using informestest::otroescribe;

namespace {

QString espacios(QString s)
{
    return s.replace(QRegularExpression("\\s+"), " ");
}

class InformesFijosTest : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        parametros();
        hoy = QDate::currentDate();
        fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
        fila(dm1->cli, {{"Codigo", 2}, {"Nombre", "MARTINEZ RUIZ, JOSE"}});
        fila(dm1->cli, {{"Codigo", 10}, {"Nombre", "ZAPATA SOL, ANA"}});
        fila(dm1->vivien, {{"Codigo", 7}, {"Descipcion", "PISO MAYOR 12"}});
        fila(dm1->vivien, {{"Codigo", 9}, {"Descipcion", "LOCAL SOL 3"}});
        fila(dm1->pro, {{"CODIGO", 3}, {"NOMBRE", "REFORMAS LEVANTE"}});
        fila(dm1->pro, {{"CODIGO", 4}, {"NOMBRE", "AGUAS DEL TURIA"}});
    }

    // 300 pending receipts (over four pages of the report, 474.075,00 in
    // all), and a folder of temporary files of its own.
    void trescientospendientes()
    {
        carpetatemporal = path("tmp");
        ASSERT_TRUE(QDir().mkpath(carpetatemporal));
        engine::Transaction tr(dm1->pen->database());
        for (int k = 1; k <= 300; ++k)
            fila(dm1->pen, {{"Autonum", k}, {"Serie", "A"}, {"Factura", k}, {"Cliente", 1 + k % 2},
                            {"Inmueble", 7}, {"Pendiente", 10.5 * k}, {"Total", 10.5 * k},
                            {"Vto", hoy.addDays(-1 - k % 50)}, {"Descripcion", "ALQUILER"}});
        tr.commit();
    }

    // Shows the dialog (its defaults run on show) and prepares its report.
    template <class D> PreparedReport prepara(D &d, bool *hay = nullptr)
    {
        d.show();
        QApplication::processEvents();
        const bool ok = d.consultar();
        if (hay)
            *hay = ok && d.datos()->rowCount() > 0;
        Report r = d.informe();
        return prepareReport(r);
    }

    QString pdf(Report r)
    {
        exportarpdf(r, path("informe.pdf"));
        return espacios(textopdf(path("informe.pdf")));
    }

    QDate hoy;
};

TEST_F(InformesFijosTest, CobrosPendientesPorInmuebleHastaHoy)
{
    const auto pen = [&](int autonum, int inmueble, int cliente, double pendiente, int dias) {
        fila(dm1->pen, {{"Autonum", autonum}, {"Serie", "A"}, {"Factura", 100 + autonum}, {"Cliente", cliente},
                        {"Inmueble", inmueble}, {"Pendiente", pendiente}, {"Total", pendiente},
                        {"Vto", hoy.addDays(dias)}, {"Fechafra", hoy.addDays(-30)}, {"Descripcion", "ALQUILER"}});
    };
    pen(1, 7, 1, 650, -20);
    pen(2, 7, 2, 1234.5, -3);
    pen(3, 9, 10, 300.25, 0);
    pen(4, 9, 10, 999, 5);      // due after today: not listed
    Tdlgpen1 d;
    const PreparedReport p = prepara(d);
    EXPECT_EQ(d.mviv1->text(), "7");
    EXPECT_EQ(d.mviv2->text(), "9");
    EXPECT_EQ(d.mcli2->text(), "10");
    EXPECT_EQ(p.textsOf("pendiente"), (QStringList{"650,00", "1.234,50", "300,25"}));
    EXPECT_EQ(p.textsOf("ndes"), (QStringList{"PISO MAYOR 12", "LOCAL SOL 3"}));
    EXPECT_EQ(p.textsOf("sumainmueble"), (QStringList{"1.884,50", "300,25"}));
    EXPECT_EQ(p.textsOf("total"), QStringList{"2.184,75"});

    // Codes compare as numbers: the tenants 2 to 10.
    d.mcli1->setText("2");
    d.mcli2->setText("10");
    d.consultar();
    EXPECT_EQ(d.datos()->rowCount(), 2);
    // A property range that leaves property 7 out drops its rows.
    d.mviv1->setText("8");
    d.consultar();
    EXPECT_EQ(d.datos()->rowCount(), 1);

    // From greater than to: nothing.
    d.mviv1->setText("9");
    d.mviv2->setText("7");
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(d.imprimirClick());
    EXPECT_EQ(ui->messages().value(0).section(": ", 1), "No hay información");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    const QString texto = pdf(treppen(d.datos()));
    Q_UNUSED(texto);
}

TEST_F(InformesFijosTest, UnCodigoQueNoEsNumeroSeAvisaAntesDeConsultar)
{
    Tdlgpen1 d;
    d.show();
    QApplication::processEvents();
    d.mviv1->setText("7a");
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(d.imprimirClick());
    EXPECT_EQ(ui->messages().value(0).section(": ", 1), "Vivienda inexistente");
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->inherits("Tmsgaviso"));
}

TEST_F(InformesFijosTest, CobrosPendientesEnPdf)
{
    fila(dm1->pen, {{"Autonum", 1}, {"Serie", "A"}, {"Factura", 5}, {"Cliente", 1}, {"Inmueble", 7},
                    {"Pendiente", 1234.5}, {"Total", 1234.5}, {"Vto", hoy}, {"Descripcion", "ALQUILER"}});
    Tdlgpen1 d;
    prepara(d);
    const QString t = pdf(d.informe());
    for (const char *e : {"Cobros pendientes", "PISO MAYOR 12", "GARCIA LOPEZ, MARIA", "Totales...", "1.234,50"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(e))) << e << "\n" << t.toStdString();
}

TEST_F(InformesFijosTest, PagosPendientesPorProveedor)
{
    fila(dm1->penp, {{"Proveedor", 3}, {"Factura", "F-1"}, {"Concepto", "OBRA"}, {"Importe", 1000},
                     {"Pendiente", 400}, {"Vto", hoy.addDays(-1)}});
    fila(dm1->penp, {{"Proveedor", 3}, {"Factura", "F-2"}, {"Concepto", "OBRA"}, {"Importe", 100},
                     {"Pendiente", 100}, {"Vto", hoy}});
    fila(dm1->penp, {{"Proveedor", 4}, {"Factura", "A-9"}, {"Concepto", "AGUA"}, {"Importe", 55.5},
                     {"Pendiente", 55.5}, {"Vto", hoy}});
    fila(dm1->penp, {{"Proveedor", 4}, {"Factura", "A-10"}, {"Concepto", "AGUA"}, {"Importe", 55.5},
                     {"Pendiente", 55.5}, {"Vto", hoy.addDays(40)}});
    Tdlgpenp1 d;
    const PreparedReport p = prepara(d);
    EXPECT_EQ(p.textsOf("nompro"), (QStringList{"REFORMAS LEVANTE", "AGUAS DEL TURIA"}));
    EXPECT_EQ(p.textsOf("sumaproveedor"), (QStringList{"500,00", "55,50"}));
    EXPECT_EQ(p.textsOf("total"), QStringList{"555,50"});
    const QString t = pdf(d.informe());
    EXPECT_TRUE(t.contains("Pagos pendientes")) << t.toStdString();
    EXPECT_TRUE(t.contains("Total general 555,50")) << t.toStdString();
}

TEST_F(InformesFijosTest, FacturasEmitidasPorSerieConTodas)
{
    const auto alb = [&](const char *serie, int numero, int cliente, QVariantMap extra) {
        QVariantMap v{{"Serie", serie}, {"Albaran", numero}, {"Cliente", cliente}, {"Inmueble", 7},
                      {"Fecha", hoy.addDays(-2)}, {"Nombre", "GARCIA LOPEZ, MARIA"}};
        v.insert(extra);
        fila(dm1->alb, v);
    };
    alb("A", 1, 1, {{"Base1", 100}, {"Iva1", 21}, {"Birpf", 100}, {"Re1", 19}, {"Base0", 5}});
    // A reduced-rate base beside the general one.
    alb("A", 2, 2, {{"Base1", 200}, {"Iva1", 21}, {"Base2", 90.5}, {"Iva2", 10}});
    alb("B", 1, 10, {{"Base1", 1000}, {"Iva1", 21}});
    alb("C", 1, 1, {{"Base0", 50}});
    Tclifras d;
    d.show();
    QApplication::processEvents();
    d.setSerie(4);
    const PreparedReport p = prepara(d);
    EXPECT_EQ(p.textsOf("serie"), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(p.textsOf("albaran"), (QStringList{"1", "2", "1", "1"}));
    // Invoice A1: 100 + 21 - 19 + 5; invoice A2: 200 + 42 + 90,50 + 9,05.
    EXPECT_EQ(p.textsOf("totalfactura"), (QStringList{"107,00", "341,55", "1.210,00", "50,00"}));
    // C1's empty Base1 is stored as 0.
    EXPECT_EQ(p.textsOf("base"), (QStringList{"100,00", "200,00", "90,50", "1.000,00", "0,00"}));
    EXPECT_EQ(p.textsOf("seriebase"), (QStringList{"390,50", "1.000,00", "0,00"}));
    EXPECT_EQ(p.textsOf("serieiva"), (QStringList{"72,05", "210,00", "0,00"}));
    EXPECT_EQ(p.textsOf("serieretencion"), (QStringList{"19,00", "0,00", "0,00"}));
    EXPECT_EQ(p.textsOf("serietotal"), (QStringList{"448,55", "1.210,00", "50,00"}));
    EXPECT_EQ(p.textsOf("totalestotal"), QStringList{"1.708,55"});

    d.setSerie(1);
    d.consultar();
    EXPECT_EQ(d.datos()->rowCount(), 1);
    const QString t = pdf(d.informe());
    for (const char *e : {"Facturas emitidas a clientes", "Serie Factura B", "TOTAL SERIE", "TOTALES", "1.210,00"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(e))) << e << "\n" << t.toStdString();
}

TEST_F(InformesFijosTest, FacturasDeProveedoresEnAmbosOrdenes)
{
    const auto fra = [&](const char *factura, int proveedor, QDate entrada, QDate documento, const char *ne,
                         double base1) {
        fila(dm1->fpro, {{"FACTURA", factura}, {"PROVEEDOR", proveedor}, {"Fecha", entrada},
                         {"Fechafra", documento}, {"Ne", ne}, {"Inmueble", 7}, {"Base1", base1}, {"Iva1", 21},
                         {"Cuotai1", base1 * 0.21}, {"Retencion", 15}, {"Des", "REPARACION"}});
    };
    fra("X1", 3, hoy.addDays(-10), hoy.addDays(-5), "S", 100);
    fra("X2", 3, hoy.addDays(-9), hoy.addDays(-8), "S", 200);
    fra("Y1", 4, hoy.addDays(-3), hoy.addDays(-3), "S", 50);
    fra("Z1", 4, hoy.addDays(-3), hoy.addDays(-3), "N", 70);
    fra("W1", 4, hoy.addDays(-3), hoy.addDays(-3), "", 80);
    Tprovfras d;
    const PreparedReport p = prepara(d);
    EXPECT_EQ(p.textsOf("nompro"), (QStringList{"REFORMAS LEVANTE", "AGUAS DEL TURIA"}));
    // By entry date X1 comes first; by invoice date X2.
    EXPECT_EQ(p.textsOf("totalfra"), (QStringList{"106,00", "212,00", "53,00"}));
    EXPECT_EQ(p.textsOf("provtotal"), (QStringList{"318,00", "53,00"}));
    EXPECT_EQ(p.textsOf("totalestotal"), QStringList{"371,00"});
    EXPECT_EQ(p.textsOf("tasaiva1").value(0), "21");
    d.setOrdenfecha(1);
    EXPECT_EQ(prepara(d).textsOf("totalfra"), (QStringList{"212,00", "106,00", "53,00"}));
    // Not ticked: Ne "N", and an empty Ne reads as "N".
    d.vne->setChecked(false);
    EXPECT_EQ(prepara(d).textsOf("provtotal"), QStringList{"159,00"});

    const QString t = pdf(d.informe());
    for (const char *e : {"Facturas de proveedores", "Total Proveedor", "Totales...", "74,20"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(e))) << e << "\n" << t.toStdString();
}

} // namespace

namespace {

TEST_F(InformesFijosTest, CodigoQueNoExisteAlSalirDelCampo)
{
    Tdlgpen1 d;
    d.show();
    QApplication::setActiveWindow(&d);
    QApplication::processEvents();
    // Property codes are not checked; tenant codes are.
    d.mviv1->setFocus();
    d.mviv1->setText("55");
    d.mcli1->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(ui->messages().isEmpty());
    d.mcli1->setText("99");
    ui->answerMessage(MessageButton::Ok);
    d.mcli2->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ui->messages().value(0).section(": ", 1), "Cliente inexistente");
    EXPECT_TRUE(d.mcli1->hasFocus());
    d.mcli1->setText("10");
    d.mcli2->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(d.findChild<QLabel *>("nmcli1")->text(), "ZAPATA SOL, ANA");
}

} // namespace

// The dialog's rows come straight from its query as the report reads them:
// the same rows and totals on a second run, and the company's file free for
// other programs while a run goes on and once it ends, whether it reached
// the last row or not.
TEST_F(InformesFijosTest, LasFilasSeLeenAlVueloYLiberanLaEmpresa)
{
    for (int k = 1; k <= 40; ++k)
        fila(dm1->pen, {{"Autonum", k}, {"Serie", "A"}, {"Factura", k}, {"Cliente", 1 + k % 2}, {"Inmueble", 7},
                        {"Pendiente", 10.5 * k}, {"Total", 10.5 * k}, {"Vto", hoy.addDays(-k)},
                        {"Descripcion", "ALQUILER"}});
    Tdlgpen1 d;
    d.show();
    QApplication::processEvents();
    ASSERT_TRUE(d.consultar());
    ASSERT_FALSE(d.datos()->isEmpty());
    Report r = d.informe();
    const PreparedReport primera = prepareReport(r);
    EXPECT_EQ(primera.textsOf("pendiente").size(), 40);
    EXPECT_EQ(primera.textsOf("total"), QStringList{"8.610,00"});
    EXPECT_TRUE(otroescribe());
    // Again over the same rows: the query runs again.
    const PreparedReport segunda = prepareReport(r);
    EXPECT_EQ(segunda.texts(), primera.texts());
    EXPECT_TRUE(otroescribe());

    // A run left after its first page (a preview closed early).
    ASSERT_TRUE(d.consultar());
    Report r2 = d.informe();
    {
        ReportPreparer p(r2);
        p.step();
        p.step();
        EXPECT_TRUE(otroescribe());   // rows still to read, a part at a time
    }
    EXPECT_TRUE(otroescribe());
    EXPECT_EQ(prepareReport(r2).texts(), primera.texts());
}

namespace {

// The files in a folder, and those the program holds open there: a
// temporary file may have no name in the folder until it is asked for one.
QStringList ficherosfilas(const QString &carpeta)
{
    QStringList ficheros = QDir(carpeta).entryList(QDir::Files);
    const QString dentro = QDir(carpeta).canonicalPath() + QLatin1Char('/');
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget().startsWith(dentro))
            ficheros << fd.symLinkTarget();
    ficheros.removeDuplicates();
    return ficheros;
}

// An amount of the pending receipts' report ("1.060,50") as a number.
double importe(QString texto)
{
    return texto.remove(u'.').replace(u',', u'.').toDouble();
}

} // namespace

// Another workstation: "listo" once the company is open, then one
// transaction through the engine that raises every pending amount, then
// "escrito" and the milliseconds the transaction took.
TEST(VistaPreviaOtroPuesto, Escribe)
{
    const QString programa = qEnvironmentVariable("NUVRA_VISTA_PROGRAMA");
    if (programa.isEmpty())
        GTEST_SKIP() << "only run by InformesFijosTest.OtroPuestoEscribeMientrasLaVistaPreviaSigue";
    ScriptedUiServices::install().setFailureHandler([](const QString &) {});
    empresatest::abrirempresahijo(programa);
    std::printf("listo\n");
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    engine::Database &empresa = dm1->pen->database();
    engine::Transaction tr(empresa);
    empresa.execute(QStringLiteral("update pendient set Pendiente = Pendiente + 1000"));
    tr.commit();
    std::printf("escrito %lld\n", qint64(t.elapsed()));
    std::fflush(stdout);
}

// Another workstation killed half way through a write: it raises every
// pending amount by 1000 in a transaction, says "a medias" and waits, the
// transaction still open, until it is killed.
TEST(VistaPreviaOtroPuesto, EscribeYMuere)
{
    const QString programa = qEnvironmentVariable("NUVRA_VISTA_PROGRAMA");
    if (programa.isEmpty())
        GTEST_SKIP() << "only run by InformesFijosTest.OtroPuestoEscribeEntreLasPartesDeLaVistaPrevia";
    ScriptedUiServices::install().setFailureHandler([](const QString &) {});
    empresatest::abrirempresahijo(programa);
    engine::Database &empresa = dm1->pen->database();
    engine::Transaction tr(empresa);
    empresa.execute(QStringLiteral("update pendient set Pendiente = Pendiente + 1000"));
    std::printf("a medias\n");
    std::fflush(stdout);
    QThread::sleep(60);
}

// Another workstation that waits for the company no more than 300 ms: one
// transaction that raises every pending amount by 1000 and adds two
// receipts of the first tenant's property, one due before every other
// (7,77) and one due today for the second tenant (8,88); then "escrito"
// and the milliseconds it took.
TEST(VistaPreviaOtroPuesto, EscribeSinEsperar)
{
    const QString programa = qEnvironmentVariable("NUVRA_VISTA_PROGRAMA");
    if (programa.isEmpty())
        GTEST_SKIP() << "only run by InformesFijosTest.OtroPuestoEscribeEntreLasPartesDeLaVistaPrevia and "
                        "Modelo347MuereTest";
    ScriptedUiServices::install().setFailureHandler([](const QString &) {});
    empresatest::abrirempresahijo(programa);
    engine::Session::instance().setBusyLimit(300);
    QElapsedTimer t;
    t.start();
    engine::Database &empresa = dm1->pen->database();
    engine::Transaction tr(empresa);
    empresa.execute(QStringLiteral("update pendient set Pendiente = Pendiente + 1000"));
    const QDate hoy = QDate::currentDate();
    empresa.execute(QStringLiteral("insert into pendient(Autonum, Serie, Factura, Cliente, Inmueble, Pendiente, "
                                   "Total, Vto, Descripcion) values(301, 'A', 301, 1, 7, 7.77, 7.77, ?, 'NUEVO'), "
                                   "(302, 'A', 302, 2, 7, 8.88, 8.88, ?, 'NUEVO')"),
                    {hoy.addDays(-60), hoy});
    tr.commit();
    std::printf("escrito %lld\n", qint64(t.elapsed()));
    std::fflush(stdout);
}

// A range report's preview that is still laying out pages holds no lock on
// the company: once its first page is out the rest of its rows are in a file
// of its own, so another workstation's write goes through at once, and the
// pages and totals that follow are those of the rows the preview began
// with. The file goes when the run ends, however it ends.
TEST_F(InformesFijosTest, OtroPuestoEscribeMientrasLaVistaPreviaSigue)
{
    trescientospendientes();
    Tdlgpen1 d;
    d.show();
    QApplication::processEvents();

    // Alone: every page at once, and no file left.
    ASSERT_TRUE(d.consultar());
    Report sola = d.informe();
    const PreparedReport esperadas = prepareReport(sola);
    ASSERT_GE(esperadas.pageCount(), 4);
    EXPECT_EQ(esperadas.textsOf("total"), QStringList{"474.075,00"});
    EXPECT_TRUE(ficherosfilas(carpetatemporal).isEmpty());

    // The preview shows its first page with the rest still to lay out.
    ASSERT_TRUE(d.consultar());
    Report r = d.informe();
    auto preparer = std::make_unique<ReportPreparer>(r);
    while (preparer->pages().isEmpty() && preparer->step()) {
    }
    EXPECT_TRUE(otroescribe());   // the first rows were read ahead: the page is laid out holding nothing
    ASSERT_TRUE(preparer->step());
    EXPECT_EQ(ficherosfilas(carpetatemporal).size(), 1);
    {
        PreviewWindow w(std::move(preparer));
        QSignalSpy hecho(&w, &PreviewWindow::completed);
        w.show();
        ASSERT_FALSE(w.isComplete());

        // Another workstation writes meanwhile, without waiting.
        QProcess hijo;
        arrancaotropuesto(hijo, programa);
        ASSERT_TRUE(hijo.waitForFinished(60000));
        const QString salida = QString::fromUtf8(hijo.readAllStandardOutput());
        EXPECT_EQ(hijo.exitCode(), 0) << salida.toStdString() << hijo.readAllStandardError().toStdString();
        const QStringList escrito = salida.section(QStringLiteral("escrito "), 1).split(QLatin1Char('\n'));
        ASSERT_FALSE(escrito.isEmpty()) << salida.toStdString();
        EXPECT_LT(escrito.first().toInt(), 2000) << salida.toStdString();
        ASSERT_FALSE(w.isComplete());

        ASSERT_TRUE(hecho.wait(30000));
        EXPECT_EQ(w.pages().texts(), esperadas.texts());
        EXPECT_EQ(w.pages().textsOf("total"), QStringList{"474.075,00"});
        EXPECT_TRUE(ficherosfilas(carpetatemporal).isEmpty());
    }
    // The write is there for the next run.
    ASSERT_TRUE(d.consultar());
    Report despues = d.informe();
    EXPECT_EQ(prepareReport(despues).textsOf("total"), QStringList{"774.075,00"});
    EXPECT_TRUE(ficherosfilas(carpetatemporal).isEmpty());
}

// A writer that comes while the preview is still reading the rest of its
// rows (a part at a time, between the user's events) does not wait for it:
// the company is held only while a part is read. The next part finds the
// receipts changed and has every row read again, at once: the pages are
// those of the company after the write, every receipt once with its new
// amount, the two added too. A writer killed half way leaves nothing of
// its write, and the parts go on.
TEST_F(InformesFijosTest, OtroPuestoEscribeEntreLasPartesDeLaVistaPrevia)
{
    trescientospendientes();
    Tdlgpen1 d;
    d.show();
    QApplication::processEvents();
    ASSERT_TRUE(d.consultar());
    Report r = d.informe();
    PrepareOptions partes;
    partes.drainRows = 20;
    auto preparer = std::make_unique<ReportPreparer>(r, partes);
    while (preparer->pages().isEmpty() && preparer->step()) {
    }
    ASSERT_TRUE(preparer->step());
    ASSERT_TRUE(preparer->draining());   // a part read, the rest to come
    EXPECT_TRUE(otroescribe());
    EXPECT_EQ(ficherosfilas(carpetatemporal).size(), 1);

    // A workstation killed half way through its write, between two parts:
    // the company is as it was, for the parts that follow too.
    {
        QProcess muere;
        arrancaotropuesto(muere, programa, "EscribeYMuere");
        QByteArray dicho;
        while (!dicho.contains("a medias\n") && muere.waitForReadyRead(60000))
            dicho += muere.readAllStandardOutput();
        ASSERT_TRUE(dicho.contains("a medias\n")) << dicho.toStdString() << muere.readAllStandardError().toStdString();
        muere.kill();
        ASSERT_TRUE(muere.waitForFinished(60000));
    }
    ASSERT_TRUE(preparer->step());
    ASSERT_TRUE(preparer->draining());
    EXPECT_EQ(dm1->pen->database().scalar(QStringLiteral("select sum(Pendiente) from pendient")).toDouble(), 474075.0);
    EXPECT_TRUE(otroescribe());

    PreviewWindow w(std::move(preparer));
    QSignalSpy hecho(&w, &PreviewWindow::completed);
    w.show();

    // The other workstation writes while no event comes in: the preview
    // stands between two parts.
    QProcess hijo;
    arrancaotropuesto(hijo, programa, "EscribeSinEsperar");
    ASSERT_TRUE(hijo.waitForFinished(60000));
    const QString salida = QString::fromUtf8(hijo.readAllStandardOutput());
    EXPECT_EQ(hijo.exitCode(), 0) << salida.toStdString() << hijo.readAllStandardError().toStdString();
    // Written within its busy limit (a lock held by the preview would have
    // failed its commit).
    EXPECT_TRUE(salida.contains(QStringLiteral("escrito "))) << salida.toStdString();
    ASSERT_FALSE(w.isComplete());

    ASSERT_TRUE(w.isComplete() || hecho.wait(30000));
    // Each receipt by its amount: 10,5 times its number, 1000 more when
    // read after the write.
    QMap<int, int> veces;
    int antes = 0, despues = 0, nuevas = 0;
    for (const QString &t : w.pages().textsOf("pendiente")) {
        const double v = importe(t);
        if (v == 7.77 || v == 8.88) {
            ++nuevas;
            continue;
        }
        // 10,5 x (k1 - k2) is never 1000: no amount is both.
        const bool escrita = v / 10.5 != std::round(v / 10.5);
        const double k = (escrita ? v - 1000 : v) / 10.5;
        ASSERT_EQ(k, std::round(k)) << qPrintable(t);
        ++veces[int(k)];
        ++(escrita ? despues : antes);
    }
    EXPECT_EQ(nuevas, 2);
    EXPECT_EQ(veces.size(), 300);
    for (auto it = veces.begin(); it != veces.end(); ++it)
        EXPECT_EQ(it.value(), 1) << "receipt " << it.key();
    EXPECT_EQ(antes, 0);
    EXPECT_EQ(despues, 300);
    EXPECT_EQ(w.pages().textsOf("total"), QStringList{"774.091,65"});
    w.close();
    EXPECT_TRUE(ficherosfilas(carpetatemporal).isEmpty());
    ASSERT_TRUE(d.consultar());
    Report despuesr = d.informe();
    EXPECT_EQ(prepareReport(despuesr).textsOf("total"), QStringList{"774.091,65"});
}

// The kept rows' file goes when the preview is closed before its last page
// and when a run is left half way (even with its rows still being read into
// the file, a part at a time), and the company is free as soon as the first
// page is out.
TEST_F(InformesFijosTest, ElFicheroDeFilasNoQuedaSiLaVistaSeCierraAntes)
{
    carpetatemporal = path("tmp");
    ASSERT_TRUE(QDir().mkpath(carpetatemporal));
    {
        engine::Transaction tr(dm1->pen->database());
        for (int k = 1; k <= 200; ++k)
            fila(dm1->pen, {{"Autonum", k}, {"Serie", "A"}, {"Factura", k}, {"Cliente", 1 + k % 2},
                            {"Inmueble", 7}, {"Pendiente", 2.0 * k}, {"Total", 2.0 * k},
                            {"Vto", hoy.addDays(-k)}, {"Descripcion", "ALQUILER"}});
        tr.commit();
    }
    Tdlgpen1 d;
    d.show();
    QApplication::processEvents();
    ASSERT_TRUE(d.consultar());
    Report r = d.informe();
    const auto primeras = [&] {
        auto p = std::make_unique<ReportPreparer>(r);
        while (p->pages().isEmpty() && p->step()) {
        }
        p->step();
        return p;
    };

    // The preview closed by the user on its first page.
    {
        PreviewWindow w(primeras());
        w.show();
        ASSERT_FALSE(w.isComplete());
        EXPECT_EQ(ficherosfilas(carpetatemporal).size(), 1);
        EXPECT_TRUE(otroescribe());
        QToolButton *cerrar = nullptr;
        for (QToolButton *b : w.findChildren<QToolButton *>())
            if (b->toolTip() == QStringLiteral("Cerrar la vista previa"))
                cerrar = b;
        ASSERT_NE(cerrar, nullptr);
        QTest::mouseClick(cerrar, Qt::LeftButton);
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_TRUE(ficherosfilas(carpetatemporal).isEmpty());

    // A run left half way.
    primeras().reset();
    EXPECT_TRUE(ficherosfilas(carpetatemporal).isEmpty());
    EXPECT_TRUE(otroescribe());

    // A run left while its rows were still being read into the file.
    {
        PrepareOptions partes;
        partes.drainRows = 20;
        ReportPreparer p(r, partes);
        while (p.pages().isEmpty() && p.step()) {
        }
        ASSERT_TRUE(p.step());
        ASSERT_TRUE(p.draining());
        EXPECT_EQ(ficherosfilas(carpetatemporal).size(), 1);
        EXPECT_TRUE(otroescribe());   // free between the parts
    }
    EXPECT_TRUE(ficherosfilas(carpetatemporal).isEmpty());
    EXPECT_TRUE(otroescribe());

    // A dialog gone with its rows unread: nothing either.
    {
        Tdlgpen1 otro;
        otro.show();
        QApplication::processEvents();
        ASSERT_TRUE(otro.consultar());
        EXPECT_EQ(ficherosfilas(carpetatemporal).size(), 1);
    }
    EXPECT_TRUE(ficherosfilas(carpetatemporal).isEmpty());
}
