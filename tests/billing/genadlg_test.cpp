// The monthly rent run, opened as the main window opens it.
#include "facturasfixture.h"

#include "billing/genadlg.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/impresion.h"
#include "shell/plantillasdefecto.h"
#include "shell/registroventanas.h"

#include "common/ajustes.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "printing/previewwindow.h"

#include <QApplication>
#include <QDateEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using facturastest::FacturasTest;
using facturastest::cuandoaparezca;

namespace {

// Each test starts from the same seeded state. PARAMS holds the next invoice number, 40, and the
// VAT and IRPF rates. There are three tenants: 1 owes 500, 2 owes 0 and 3 owes 650 under a
// 50-character name. Print settings are set to preview. The default templates are written to the
// report folder and registered in the database.
class TdlggensTest : public FacturasTest {
protected:
    void SetUp() override
    {
        FacturasTest::SetUp();
        carpetaprograma = path("programa") + "/";
        escribeplantillasdefecto(carpetareport());
        registraplantillasdefecto(dm1->params->database());
        dm1->params->refresh();
        // The shared print settings are reset to their defaults before previews are turned on.
        // With preview on, each receipt the run prints opens a PreviewWindow, which the tests
        // count, instead of going to a printer.
        ajustesimpresion() = AjustesImpresion();
        ajustesimpresion().previsualizar = true;
        parametros({{"FACTURAA", 40}, {"IVAN", 21}, {"Ivav", 21}, {"Irpf", 15}});
        fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Acuenta", 500}});
        fila(dm1->cli, {{"Codigo", 2}, {"Nombre", "MARTINEZ RUIZ, JOSE"}, {"Acuenta", 0}});
        fila(dm1->cli, {{"Codigo", 3}, {"Nombre", QString(50, QLatin1Char('P'))}, {"Acuenta", 650}});
    }

    // Preview windows are top-level and can outlive the run window, so any left open are deleted
    // here before the base fixture tears down.
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("PreviewWindow"))
                delete w;
        FacturasTest::TearDown();
    }

    // Counts the open top-level widgets whose class is PreviewWindow, that is, the receipts the
    // run has shown.
    static int previas()
    {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("PreviewWindow"))
                ++n;
        return n;
    }

    // Runs the rent run through its opener with the concept given.
    void ejecutar(const QString &concepto, const QDate &fecha, std::function<void(QWidget *)> antes = {})
    {
        // The callback below runs only if the "Tdlggens" window appears, and the flag records that
        // it did.
        bool visto = false;
        cuandoaparezca([&](QWidget *w) {
            visto = true;
            // The range fields start at 1 and 3, the lowest and highest seeded tenant codes.
            EXPECT_EQ(w->findChild<QLineEdit *>("mcsoc1")->text(), "1");
            EXPECT_EQ(w->findChild<QLineEdit *>("mcsoc2")->text(), "3");
            w->findChild<QLineEdit *>("mcomen")->setText(concepto);
            w->findChild<QDateEdit *>("mfecha")->setDate(fecha);
            if (antes)
                antes(w);
            // Pre-answers the next message with Ok so the click on mgenerar does not wait on it.
            // The shown text is still recorded in ui->shown().
            ui->answerMessage(MessageButton::Ok);
            QTest::mouseClick(w->findChild<QPushButton *>("mgenerar"), Qt::LeftButton);
            EXPECT_FALSE(w->findChild<QPushButton *>("mgenerar")->isVisible());
            EXPECT_TRUE(w->findChild<QPushButton *>("aceptar")->isVisible());
            // The bar counts each tenant in the range 1..3, including tenant 2, who is not billed,
            // so it ends at 3 while only two invoices are made.
            EXPECT_EQ(w->findChild<QProgressBar *>("barra")->value(), 3);
            // Closing the run window lets WindowOpeners::open return.
            QTest::mouseClick(w->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
        }, "Tdlggens");
        ASSERT_TRUE(WindowOpeners::open("Tdlggens"));
        EXPECT_TRUE(visto);
    }

    // FACTURAA is the next invoice number for series A. It starts at 40 and goes up by one for
    // each invoice made.
    static double contador() { return filas("PARAMS.DB").value(0).value("FACTURAA").toDouble(); }
};

TEST_F(TdlggensTest, FacturaElAlquilerDeCadaInquilinoConImporte)
{
    const QDate marzo(2025, 3, 1);
    // The concept month (September) is independent of the chosen date (March), which goes only to
    // the receipts.
    ejecutar(conceptomes(9), marzo);
    EXPECT_EQ(ui->shown().value(0).text, QStringLiteral("Proceso terminado"));
    const auto cabeceras = filas("CABALB.DB", "Serie;Albaran");
    ASSERT_EQ(cabeceras.size(), 2);
    EXPECT_EQ(cabeceras.at(0)["Albaran"].toDouble(), 40);
    EXPECT_EQ(cabeceras.at(0)["Cliente"].toDouble(), 1);
    EXPECT_EQ(cabeceras.at(0)["Base1"].toDouble(), 500);
    EXPECT_EQ(cabeceras.at(0)["Iva1"].toDouble(), 21);
    EXPECT_EQ(cabeceras.at(0)["Re1"].toDouble(), 15);
    // The invoice header is dated today, not with the date chosen in the window.
    EXPECT_EQ(cabeceras.at(0)["Fecha"].toDate(), QDate::currentDate());
    // Tenant 2 owes 0 and is skipped, so tenant 3 takes the next number, 41, with no gap.
    EXPECT_EQ(cabeceras.at(1)["Albaran"].toDouble(), 41);
    EXPECT_EQ(cabeceras.at(1)["Cliente"].toDouble(), 3);
    // Two invoices made from 40 leave the counter at 40 + 2 = 42.
    EXPECT_EQ(contador(), 42);
    const auto lineas = filas("LINALB.DB", "Serie;Albaran;Numlin");
    ASSERT_EQ(lineas.size(), 2);
    EXPECT_EQ(lineas.at(0)["Concepto"].toString(), "ALQUILER MES DE SEPTIEMBRE");
    EXPECT_EQ(lineas.at(1)["Precio"].toDouble(), 650);
    // The line carries the rate of the base the run counted it in, and no IRPF.
    for (const auto &l : lineas) {
        EXPECT_EQ(l["Iva"].toDouble(), 21);
        EXPECT_EQ(l["Irpf"].toDouble(), 0);
    }
    // The whole rent goes into Base1. Nothing goes into the exempt base or the IRPF base.
    EXPECT_EQ(cabeceras.at(0)["Base0"].toDouble(), 0);
    EXPECT_EQ(cabeceras.at(0)["Birpf"].toDouble(), 0);
    const auto recibos = filas("pendient.DB", "Serie;Factura;Vto");
    ASSERT_EQ(recibos.size(), 2);
    // The receipt description is cut to 25 characters: "ALQUILER MES DE SEPTIEMBRE" loses its
    // final "E".
    EXPECT_EQ(recibos.at(0)["Descripcion"].toString(), "ALQUILER MES DE SEPTIEMBR");
    EXPECT_EQ(recibos.at(0)["Vto"].toDate(), marzo);
    EXPECT_EQ(recibos.at(0)["Fechafra"].toDate(), marzo);
    EXPECT_EQ(recibos.at(0)["Total"].toDouble(), 500);
    // Enletra holds the receipt total in words.
    EXPECT_EQ(recibos.at(0)["Enletra"].toString(), "quinientos euros");
    // The 50-character name is cut to 35 characters on the receipt.
    EXPECT_EQ(recibos.at(1)["Nomcli"].toString(), QString(35, QLatin1Char('P')));
    EXPECT_EQ(recibos.at(1)["Factura"].toDouble(), 41);
    // One receipt printed (previewed) per tenant billed.
    EXPECT_EQ(previas(), 2);
    // 500 + 105 VAT, no withholding.
    ASSERT_TRUE(dm1->alb->locate("Serie;Albaran", QVariantList{"A", 40}));
    // The header total is 500 + 21% of 500 (105) = 605.
    EXPECT_EQ(dm1->alb->fieldByName("total").asFloat(), 605);
}

// A tenant range that ends before it starts is refused, with nothing
// invoiced and the run still to be made.
TEST_F(TdlggensTest, UnRangoInvertidoSeRechazaSinFacturar)
{
    bool visto = false;
    cuandoaparezca([&](QWidget *w) {
        visto = true;
        w->findChild<QLineEdit *>("mcsoc1")->setText("3");
        w->findChild<QLineEdit *>("mcsoc2")->setText("1");
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(w->findChild<QPushButton *>("mgenerar"), Qt::LeftButton);
        // mgenerar still showing means the run was not made.
        EXPECT_TRUE(w->findChild<QPushButton *>("mgenerar")->isVisible());
        QTest::mouseClick(w->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
    }, "Tdlggens");
    ASSERT_TRUE(WindowOpeners::open("Tdlggens"));
    EXPECT_TRUE(visto);
    // The only message shown is the range error.
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().first().text, "El rango de inquilinos no es válido: el inquilino desde (3) es posterior "
                                        "al inquilino hasta (1).");
    EXPECT_TRUE(filas("CABALB.DB").isEmpty());
    EXPECT_TRUE(filas("pendient.DB").isEmpty());
    // The counter is untouched at its seeded 40.
    EXPECT_EQ(contador(), 40);
    EXPECT_EQ(previas(), 0);
}

// The receipts' previews answer while the modal run window is open (its
// modality would block windows of their own) and stay once it closes.
TEST_F(TdlggensTest, LasVistasPreviasRespondenYQuedanTrasLaVentana)
{
    // QPointer turns null when its preview is deleted, so closed windows can be checked without a
    // dangling pointer.
    QList<QPointer<QWidget>> abiertas;
    bool visto = false;
    cuandoaparezca([&](QWidget *w) {
        visto = true;
        w->findChild<QLineEdit *>("mcomen")->setText(conceptomes(3));
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(w->findChild<QPushButton *>("mgenerar"), Qt::LeftButton);
        for (QWidget *p : QApplication::topLevelWidgets())
            if (p->inherits("PreviewWindow"))
                abiertas << p;
        // Tenants 1 and 3 are billed, so two previews are open while the modal window is still up.
        ASSERT_EQ(abiertas.size(), 2);
        // When NUVRA_CAPTURAS names a folder, the screen is saved there. The short wait lets the
        // windows paint first.
        if (const QString carpeta = qEnvironmentVariable("NUVRA_CAPTURAS"); !carpeta.isEmpty()) {
            QTest::qWait(300);
            QGuiApplication::primaryScreen()->grabWindow(0).save(carpeta + "/alquileres_vistasprevias.png");
        }
        // Each preview must have the run window somewhere up its parent chain, so the window's
        // modality does not block it.
        for (const QPointer<QWidget> &p : abiertas) {
            bool delaventana = false;
            for (QWidget *x = p; x; x = x->parentWidget())
                delaventana = delaventana || x == w;
            EXPECT_TRUE(delaventana);
        }
        // The first one's "Cerrar" answers at once.
        for (QToolButton *b : abiertas.first()->findChildren<QToolButton *>())
            if (b->text() == QStringLiteral("Cerrar"))
                QTest::mouseClick(b, Qt::LeftButton);
        // Deletion of the closed preview is deferred, so posted deletes are flushed before
        // checking that its QPointer is null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(abiertas.first().isNull());
        QTest::mouseClick(w->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
    }, "Tdlggens");
    ASSERT_TRUE(WindowOpeners::open("Tdlggens"));
    ASSERT_TRUE(visto);
    // After the run window closes, pending events and deferred deletes are flushed, so a preview
    // that was going to be deleted with it would be gone by now.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The other one outlives the run window.
    ASSERT_FALSE(abiertas.last().isNull());
    EXPECT_TRUE(abiertas.last()->isVisible());
    EXPECT_EQ(previas(), 1);
}

TEST_F(TdlggensTest, UnInquilinoQueFallaSeNombraYLosDemasSiguen)
{
    // Tenant 2 is given an amount so it is billed between tenants 1 and 3 and can be the one that
    // fails.
    dm1->cli->locate("Codigo", 2);
    dm1->cli->edit();
    dm1->cli->fieldByName("Acuenta").setAsFloat(300);
    dm1->cli->post();
    ui->setFailureHandler([](const QString &) {});
    ejecutar(conceptomes(1), QDate(2025, 1, 1), [](QWidget *w) {
        // A failure armed once the first tenant is done: it hits the second.
        auto *barra = w->findChild<QProgressBar *>("barra");
        // A zero-interval timer checks the bar while the run is going. When tenant 1 is done (bar
        // at 1), it arms a database failure one step ahead, which hits tenant 2. It then stops so
        // the failure is armed only once.
        auto *vigia = new QTimer(w);
        vigia->setInterval(0);
        QObject::connect(vigia, &QTimer::timeout, [barra, vigia] {
            if (barra->value() == 1) {
                dm1->alb->database().failAfterSteps(1);
                vigia->stop();
            }
        });
        vigia->start();
    });
    // The injected failure is reset before the tables are read back.
    dm1->alb->database().failAfterSteps(0);
    const QString mensaje = ui->shown().value(0).text;
    EXPECT_TRUE(mensaje.startsWith("Proceso terminado")) << mensaje.toStdString();
    // The final message names the failed tenant by code and name, and does not name a tenant that
    // was billed.
    EXPECT_TRUE(mensaje.contains("2 MARTINEZ RUIZ, JOSE")) << mensaje.toStdString();
    EXPECT_FALSE(mensaje.contains("GARCIA")) << mensaje.toStdString();
    const auto cabeceras = filas("CABALB.DB", "Serie;Albaran");
    ASSERT_EQ(cabeceras.size(), 2);
    EXPECT_EQ(cabeceras.at(0)["Cliente"].toDouble(), 1);
    // Tenant 2's invoice left no header. Tenant 3 still gets 41, so the failed tenant used up no
    // number.
    EXPECT_EQ(cabeceras.at(1)["Albaran"].toDouble(), 41);
    EXPECT_EQ(cabeceras.at(1)["Cliente"].toDouble(), 3);
    EXPECT_EQ(filas("LINALB.DB").size(), 2);
    EXPECT_EQ(filas("pendient.DB").size(), 2);
    EXPECT_EQ(contador(), 42);
}

TEST_F(TdlggensTest, ElReciboImpresoLlevaElImporteEnLetra)
{
    // The company's rent-receipt template is the receipt template.
    parametros({{"PfacturaA", ficheroplantillarecibo}});
    // Two previews mean both receipts were printed through the receipt template.
    ejecutar(conceptomes(3), QDate(2025, 3, 1));
    EXPECT_EQ(previas(), 2);
    // The first receipt of the run, as its template prints it, into a PDF.
    engine::Table *copiapen = dm1->copiapen;
    copiapen->setIndexName("serfac");
    copiapen->setRange(QVariantList{"A", 40}, QVariantList{"A", 40});
    const QString pdf = path("recibo.pdf");
    {
        InformeFichero informe(DestinoImpresion::Recibos);
        informe.cargar(ficheroplantillarecibo);
        informe.sacar(SalidaInforme::Pdf, pdf);
    }
    // The range and index are put back so the shared table is left as the other tests expect it.
    copiapen->cancelRange();
    copiapen->setIndexName(QString());
    QProcess texto;
    // pdftotext with -layout writes the PDF's text to standard output, read below. The wait is
    // limited to 30 seconds.
    texto.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(texto.waitForFinished(30000));
    const QString contenido = QString::fromUtf8(texto.readAllStandardOutput());
    EXPECT_TRUE(contenido.contains("quinientos euros")) << contenido.toStdString();
    EXPECT_TRUE(contenido.contains("ALQUILER MES DE MARZO")) << contenido.toStdString();
}

TEST_F(TdlggensTest, CadaReciboImpresoLlevaSuInquilinoYSuFactura)
{
    // The templates read the shared tenant and invoice tables: each print
    // of the run stands them on its own tenant and invoice.
    const auto textos = [] {
        QStringList impresos;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<PreviewWindow *>(w))
                impresos << p->pages().texts().join(QLatin1Char('|'));
        return impresos;
    };
    const QString garcia = QStringLiteral("GARCIA LOPEZ, MARIA");
    const QString largo(20, QLatin1Char('P'));   // the name, cut to its box
    // The loop runs once with the receipt template and once with series A's invoice template.
    for (const QString &plantilla : {ficheroplantillarecibo, ficheroplantillafactura(QStringLiteral("A"))}) {
        SCOPED_TRACE(plantilla.toStdString());
        // The second pass starts numbering at 50, so its invoices (50, 51) do not collide with the
        // 40 and 41 made in the first pass.
        parametros({{"PfacturaA", plantilla}, {"FACTURAA", plantilla == ficheroplantillarecibo ? 40 : 50}});
        dm1->cli->last();   // where the run does not leave it by itself
        ejecutar(conceptomes(3), QDate(2025, 3, 1));
        const QStringList impresos = textos();
        ASSERT_EQ(impresos.size(), 2);
        // The previews come in no fixed order, so the one holding tenant 1's name is found first.
        const int primero = impresos.at(0).contains(garcia) ? 0 : 1;
        const QString &uno = impresos.at(primero);
        const QString &tres = impresos.at(1 - primero);
        // Each print holds only its own tenant: tenant 1's name without the long P name, and the
        // other way round.
        EXPECT_TRUE(uno.contains(garcia) && !uno.contains(largo)) << uno.toStdString();
        EXPECT_TRUE(tres.contains(largo) && !tres.contains(garcia)) << tres.toStdString();
        if (plantilla != ficheroplantillarecibo) {
            // The invoice template prints each invoice's own number as a separate text item, here
            // 50 and 51.
            EXPECT_TRUE(uno.contains(QStringLiteral("|50|"))) << uno.toStdString();
            EXPECT_TRUE(tres.contains(QStringLiteral("|51|"))) << tres.toStdString();
        }
        // The previews are deleted so the next pass counts only its own.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("PreviewWindow"))
                delete w;
    }
}

TEST(ConceptoMes, Meses)
{
    EXPECT_EQ(conceptomes(1), "ALQUILER MES DE ENERO");
    EXPECT_EQ(conceptomes(9), "ALQUILER MES DE SEPTIEMBRE");
    EXPECT_EQ(conceptomes(12), "ALQUILER MES DE DICIEMBRE");
    // Any month outside 1 to 12 gives an empty concept.
    EXPECT_TRUE(conceptomes(13).isEmpty());
}

} // namespace
