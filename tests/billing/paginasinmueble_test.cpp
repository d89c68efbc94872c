// The expenses and issued-invoices pages of the property record, opened from
// the property browse as users open it.
#include "facturasfixture.h"

#include "records/extracto.h"
#include "records/paginasinmueble.h"
#include "records/vivienbrw.h"
#include "records/viviendlg.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/plantillasdefecto.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "common/ajustes.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbgrid.h"
#include "printing/reportfile.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using facturastest::FacturasTest;
using facturastest::cuandoaparezca;

namespace {

// Fixture data: tenant 1 and property type 1, then property 3 let to tenant 1 and property 4 with
// no tenant. Property 3 has invoices A7 and A8. Property 4 has invoice A9, which carries no client
// and no amounts. The only expense invoice, F-12, belongs to property 3.
class PaginasInmuebleTest : public FacturasTest {
protected:
    void SetUp() override
    {
        FacturasTest::SetUp();
        // The program folder takes a trailing slash and the temporary folder does not. The sesion1
        // folder is also the first session that CadaSesionTieneSuExtracto opens.
        carpetaprograma = path("programa") + "/";
        carpetatemporal = path("sesion1");
        // The default templates are written to the report folder and registered in the company
        // database. Then params is refreshed so its open dataset reads the rows just registered.
        escribeplantillasdefecto(carpetareport());
        registraplantillasdefecto(dm1->params->database());
        dm1->params->refresh();
        fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
        fila(dm1->tipov, {{"Codigo", 1}, {"Nombre", "PISO"}});
        fila(dm1->vivien, {{"Codigo", 3}, {"Tipo", 1}, {"Descipcion", "PISO CENTRO"}, {"Inquilino", 1}});
        fila(dm1->vivien, {{"Codigo", 4}, {"Tipo", 1}, {"Descipcion", "LOCAL"}});
        // n serves as invoice number, day of the month and Base1 factor. For A7 and A8 that gives
        // Base1 700 and 800, the totals ExtractoConIngresosYGastos overwrites.
        for (double n : {7.0, 8.0})
            fila(dm1->alb, {{"Serie", "A"}, {"Albaran", n}, {"Fecha", QDate(2025, 1, int(n))}, {"Cliente", 1},
                            {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Inmueble", 3}, {"Base0", 0}, {"Base1", 100 * n},
                            {"Base2", 0}, {"Base3", 0}, {"Birpf", 0}, {"Iva1", 21}, {"Re1", 0}});
        // Property 4's record therefore shows one issued invoice and no expenses.
        fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 9}, {"Fecha", QDate(2025, 1, 9)}, {"Inmueble", 4}});
        // The expense total is 120 + 30 exempt = 150, the figure the statement lists as expense.
        // Dasociado is the path that the Gastos page's button opens.
        fila(dm1->fpro, {{"Orden", 1}, {"Inmueble", 3}, {"FACTURA", "F-12"}, {"Nompro", "FONTANERIA"},
                         {"Fechafra", QDate(2025, 2, 1)}, {"Base1", 120}, {"Baseexe", 30},
                         {"Dasociado", path("factura-f12.pdf")}});
    }

    void TearDown() override
    {
        // previas() counts every top-level preview in the application. A preview left over from
        // one test would make the next test's count of 1 fail, so they are deleted here.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("PreviewWindow"))
                delete w;
        FacturasTest::TearDown();
    }

    // The property record of property codigo, opened with "Editar" in the browse.
    void abrir(double codigo, std::function<void(Tdlgvivien *)> acciones)
    {
        // Opens the property browse through the window registry. It moves the shared vivien table
        // to codigo so that "Editar" opens that record, then hands the modal dialog to acciones.
        // visto stays false if no Tdlgvivien appeared during editarClick.
        ASSERT_TRUE(WindowOpeners::open("Tbrwvivien"));
        Tbrwvivien *w = ventanasabiertas<Tbrwvivien>().value(0);
        ASSERT_TRUE(w);
        ASSERT_TRUE(dm1->vivien->locate("Codigo", codigo));
        bool visto = false;
        // Each failure text the UI services report becomes a non-fatal gtest failure.
        ui->setFailureHandler([](const QString &f) { ADD_FAILURE() << f.toStdString(); });
        cuandoaparezca([&](QWidget *d) {
            visto = true;
            acciones(qobject_cast<Tdlgvivien *>(d));
            // An ASSERT inside acciones returns only from that lambda, so the dialog is still
            // cancelled here.
            QTest::mouseClick(d->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
        }, "Tdlgvivien");
        w->editarClick();
        EXPECT_TRUE(visto);
    }

    // Matches by class name, so every open preview counts, whichever page opened it.
    static int previas()
    {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("PreviewWindow"))
                ++n;
        return n;
    }
};

TEST_F(PaginasInmuebleTest, FacturasEmitidasYSuVistaPrevia)
{
    // Property 3 has two issued invoices. last() puts calb on A8, so the preview must leave alb on
    // invoice 8 and cli on its tenant, 1.
    abrir(3, [&](Tdlgvivien *d) {
        ASSERT_TRUE(d);
        auto *pagina = d->findChild<TPaginaFacturas *>();
        ASSERT_TRUE(pagina);
        EXPECT_EQ(dm1->calb->recordCount(), 2);
        dm1->calb->last();
        QTest::mouseClick(pagina->vprevia, Qt::LeftButton);
        EXPECT_EQ(previas(), 1);
        // The template's invoice stands in the headers and its tenant in the tenants.
        EXPECT_EQ(dm1->alb->fieldByName("Albaran").asFloat(), 8);
        EXPECT_EQ(dm1->cli->fieldByName("Codigo").asFloat(), 1);
        // The templates are left as the other windows expect them.
        EXPECT_FALSE(dm1->plantillas->hasRange());
    });
}

TEST_F(PaginasInmuebleTest, VistaPreviaConLaVentanaDeFacturasEnOtraSerie)
{
    // The invoices window holds the shared headers on series B: the page
    // still previews its series A invoice and gives the headers back.
    fila(dm1->alb, {{"Serie", "B"}, {"Albaran", 1}, {"Fecha", QDate(2025, 1, 3)}, {"Inmueble", 4}});
    fila(dm1->alb, {{"Serie", "B"}, {"Albaran", 2}, {"Fecha", QDate(2025, 1, 4)}, {"Inmueble", 4}});
    // Start and end B limit the shared alb to the two series B rows. last() leaves it on B2, the
    // state the page must restore after previewing A8.
    dm1->alb->setRange(QVariantList{"B"}, QVariantList{"B"});
    dm1->alb->last();
    abrir(3, [&](Tdlgvivien *d) {
        ASSERT_TRUE(d);
        auto *pagina = d->findChild<TPaginaFacturas *>();
        ASSERT_TRUE(pagina);
        dm1->calb->last();
        QTest::mouseClick(pagina->vprevia, Qt::LeftButton);
        EXPECT_EQ(previas(), 1);
        EXPECT_TRUE(dm1->alb->hasRange());
        EXPECT_EQ(dm1->alb->rangeStart(), QVariantList{"B"});
        EXPECT_EQ(dm1->alb->recordCount(), 2);
        EXPECT_EQ(dm1->alb->fieldByName("Serie").asString(), "B");
        EXPECT_EQ(dm1->alb->fieldByName("Albaran").asFloat(), 2);
    });
    // The range is removed so it does not stay on the shared alb after the test.
    dm1->alb->cancelRange();
}

TEST_F(PaginasInmuebleTest, GastosAbreElDocumentoAsociado)
{
    abrir(3, [&](Tdlgvivien *d) {
        auto *pagina = d->findChild<TPaginaGastos *>();
        ASSERT_TRUE(pagina);
        EXPECT_EQ(dm1->frvivien->recordCount(), 1);
        // The button hands the stored path to the UI services as a ShellOpen, which ui->shown()
        // records.
        QTest::mouseClick(pagina->bdag, Qt::LeftButton);
    });
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().at(0).kind, ScriptedUiServices::Kind::ShellOpen);
    EXPECT_EQ(ui->shown().at(0).text, path("factura-f12.pdf"));

    // Cleared so the second record's check sees only what that record did. Property 4 has no
    // expense, so its button records nothing.
    ui->clearShown();
    abrir(4, [&](Tdlgvivien *d) {
        EXPECT_EQ(dm1->frvivien->recordCount(), 0);
        EXPECT_EQ(dm1->calb->recordCount(), 1);
        QTest::mouseClick(d->findChild<TPaginaGastos *>()->bdag, Qt::LeftButton);
    });
    EXPECT_TRUE(ui->shown().isEmpty());
}

TEST_F(PaginasInmuebleTest, ExtractoConIngresosYGastos)
{
    // Invoices 7 and 8 of property 3 have total bases 700 and 800: make them 500 and 300.
    for (const auto &[numero, base] : {std::pair{7.0, 500.0}, std::pair{8.0, 300.0}}) {
        // Located by the compound key, series and number, then edited and posted.
        dm1->alb->locate("Serie;Albaran", QVariantList{"A", numero});
        dm1->alb->edit();
        dm1->alb->fieldByName("Base1").setAsFloat(base);
        dm1->alb->post();
    }
    const QDate hoy = QDate::currentDate();
    // Worked figures: incomes 500 + 300 give an income balance of 800. The expense F-12 is 120 +
    // 30 = 150, giving a balance of −150. The difference is 800 − 150 = 650. Each balance row is
    // dated today.
    const QList<FilaExtracto> esperadas = {
        {QDate(2025, 1, 7), QStringLiteral("N/Factura Nº:A 7"), 500.0, QVariant(), QVariant()},
        {QDate(2025, 1, 8), QStringLiteral("N/Factura Nº:A 8"), 300.0, QVariant(), QVariant()},
        {hoy, QStringLiteral("*** Saldo ingresos a hoy ***"), QVariant(), QVariant(), 800.0},
        {QDate(2025, 2, 1), QStringLiteral("S/Factura Nº: F-12"), QVariant(), 150.0, QVariant()},
        {hoy, QStringLiteral("*** Saldo gastos a hoy ***"), QVariant(), QVariant(), -150.0},
        {hoy, QStringLiteral("*** Diferencia a hoy ***"), QVariant(), QVariant(), 650.0},
    };
    EXPECT_EQ(calcularextracto(3), esperadas);
    // A property with no invoices still gets the three balance rows, each at 0.
    const auto vacio = calcularextracto(99);
    ASSERT_EQ(vacio.size(), 3);
    for (const FilaExtracto &f : vacio)
        EXPECT_EQ(f.saldo.toDouble(), 0);

    abrir(3, [&](Tdlgvivien *d) {
        auto *pagina = d->findChild<TPaginaResumen *>();
        ASSERT_TRUE(pagina);
        // A freshly opened record shows an empty statement.
        EXPECT_TRUE(pagina->tabla()->isEmpty());
        QTest::mouseClick(pagina->vpextracto, Qt::LeftButton);
        engine::Table *t = pagina->tabla();
        QList<double> saldos;
        // Only the balance rows carry a Saldo, so this collects 800, −150 and 650 in that order.
        for (t->first(); !t->eof(); t->next())
            if (!t->fieldByName("Saldo").isNull())
                saldos << t->fieldByName("Saldo").asFloat();
        EXPECT_EQ(saldos, (QList<double>{800, -150, 650}));
        QTest::mouseClick(pagina->vimprimir, Qt::LeftButton);
        EXPECT_EQ(previas(), 1);
    });
    // The statement's report file is found in the report folder.
    EXPECT_FALSE(findReportFile(carpetareport(), ficheroinformeextracto).isEmpty());
}

// The previews the record's pages open answer while the modal record is
// open: they belong to it, and their "Cerrar" closes them at once.
TEST_F(PaginasInmuebleTest, LasVistasPreviasDeLaFichaResponden)
{
    abrir(3, [&](Tdlgvivien *d) {
        auto *facturas = d->findChild<TPaginaFacturas *>();
        auto *resumen = d->findChild<TPaginaResumen *>();
        ASSERT_TRUE(facturas && resumen);
        const QList<std::pair<const char *, std::function<void()>>> abridores = {
            {"Vista previa factura", [&] {
                 dm1->calb->last();
                 QTest::mouseClick(facturas->vprevia, Qt::LeftButton);
             }},
            {"Preparar extracto e Imprimir", [&] {
                 QTest::mouseClick(resumen->vpextracto, Qt::LeftButton);
                 QTest::mouseClick(resumen->vimprimir, Qt::LeftButton);
             }},
        };
        // For each opener the test expects exactly one preview. Its chain of parent widgets must
        // reach the record dialog, and the dialog must stay the active modal widget.
        for (const auto &[nombre, abrir] : abridores) {
            SCOPED_TRACE(nombre);
            abrir();
            ASSERT_EQ(previas(), 1);
            QPointer<QWidget> previa;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->inherits("PreviewWindow"))
                    previa = w;
            bool delaficha = false;
            // Walks up the parents of the preview. It is true if any of them is the record dialog.
            for (QWidget *w = previa; w; w = w->parentWidget())
                delaficha = delaficha || w == d;
            EXPECT_TRUE(delaficha);
            EXPECT_EQ(QApplication::activeModalWidget(), d);
            QToolButton *cerrar = nullptr;
            for (QToolButton *b : previa->findChildren<QToolButton *>())
                if (b->text() == QStringLiteral("Cerrar"))
                    cerrar = b;
            ASSERT_TRUE(cerrar);
            QTest::mouseClick(cerrar, Qt::LeftButton);
            // Deletions that Cerrar posts through deleteLater run now, so the QPointer is null by
            // the check.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(previa.isNull());
        }
    });
}

TEST_F(PaginasInmuebleTest, CadaSesionTieneSuExtracto)
{
    // Two sessions, each with its own temporary folder, prepare statements at once.
    auto uno = abrirtablaextracto(path("sesion1"));
    // Each folder holds its own statement table. Property 3 writes six rows into the first one.
    // Property 4 writes four into the second: the A9 income row and three balance rows.
    auto otro = abrirtablaextracto(path("sesion2"));
    escribirextracto(*uno, calcularextracto(3));
    escribirextracto(*otro, calcularextracto(4));
    // Re-read after writing, so the counts reflect what escribirextracto stored.
    uno->refresh();
    int filas = 0;
    for (uno->first(); !uno->eof(); uno->next()) {
        ++filas;
        // No row of property 4, which owns invoice A9, appears in the first session's table.
        EXPECT_NE(uno->fieldByName("Concepto").asString(), "N/Factura Nº:A 9");
    }
    EXPECT_EQ(filas, 6);
    otro->refresh();
    EXPECT_EQ(otro->recordCount(), 4);
}

} // namespace

namespace {

// Pictures for a look by eye (NUVRA_CAPTURAS names their folder): the
// property record with the preview of one of its invoices over it, as the
// screen shows them.
TEST_F(PaginasInmuebleTest, CapturaVistaPreviaSobreLaFicha)
{
    const QString carpeta = qEnvironmentVariable("NUVRA_CAPTURAS");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "NUVRA_CAPTURAS not set";
    // Creates the folder if it is missing.
    QDir().mkpath(carpeta);
    abrir(3, [&](Tdlgvivien *d) {
        d->paginas()->setCurrentWidget(d->findChild<TPaginaFacturas *>());
        // The waits let the windows paint before grabWindow(0) captures the whole primary screen.
        QTest::qWait(200);
        QGuiApplication::primaryScreen()->grabWindow(0).save(carpeta + "/ficha_facturas.png");
        dm1->calb->last();
        QTest::mouseClick(d->findChild<TPaginaFacturas *>()->vprevia, Qt::LeftButton);
        QTest::qWait(400);
        QGuiApplication::primaryScreen()->grabWindow(0).save(carpeta + "/ficha_vistaprevia.png");
        // The previews are closed so the next capture shows the record alone.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("PreviewWindow"))
                w->close();
        d->paginas()->setCurrentWidget(d->findChild<TPaginaResumen *>());
        QTest::mouseClick(d->findChild<TPaginaResumen *>()->vpextracto, Qt::LeftButton);
        QTest::mouseClick(d->findChild<TPaginaResumen *>()->vimprimir, Qt::LeftButton);
        QTest::qWait(400);
        QGuiApplication::primaryScreen()->grabWindow(0).save(carpeta + "/ficha_extracto.png");
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("PreviewWindow"))
                w->close();
    });
}

} // namespace
