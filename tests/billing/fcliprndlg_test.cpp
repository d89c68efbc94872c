// The invoice print window and the mail dialog: the template chosen, the
// e-mailed PDF and the message handed to the mail program through a
// recording xdg-email stand-in.
#include "impresionfixture.h"
#include "xdgemail.h"
#include "servidorcups.h"

#include "billing/fcliprndlg.h"
#include "billing/maildlg.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/plantillasdefecto.h"

#include "common/ajustes.h"
#include "common/ficheroini.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "printing/reportoutput.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

using impresiontest::ImpresionTest;
using impresiontest::cuandoaparezca;

namespace {

class FcliprnTest : public ImpresionTest {
protected:
    void SetUp() override
    {
        ImpresionTest::SetUp();
        facturaejemplo();
        escribeplantillasdefecto(carpetareport());
        auto db = engine::Database::open(carpetaprograma + "db01");
        registraplantillasdefecto(*db);
        dm1->plantillas->refresh();
        dm1->params->refresh();
        ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", 125}));
        dm1->cli->findKey(2);   // the window finds the invoice's tenant itself
        ui->setMailHandler(handMailToDesktop);
    }

    // What the mail dialog showed, with the answer given to it.
    struct Correo {
        QString para, de, asunto, texto, fichero;
    };

    // Runs the e-mail action; the mail dialog is read and sent (or closed).
    Correo email(bool enviar)
    {
        Correo c;
        cuandoaparezca([&](QWidget *w) {
            auto *m = qobject_cast<Tdlgmail *>(w);
            ASSERT_NE(m, nullptr);
            c = {m->mpara->text(), m->mde->text(), m->masunto->text(), m->mtexto->toPlainText(), m->mfichero->text()};
            if (enviar) {
                m->benviar->click();
                if (m->isVisible()) {
                    c.para += " (abierto)";
                    m->reject();
                }
            } else {
                m->bcerrar->click();
            }
        });
        Tdlgfcliprn d;
        d.show();
        QApplication::processEvents();
        d.bemail->click();
        return c;
    }
};

TEST_F(FcliprnTest, PlantillaDePfacturaAOLaPrimera)
{
    {
        Tdlgfcliprn d;
        d.show();
        EXPECT_EQ(dm1->plantillas->fieldByName("Fichero").asString(), "facturaa.qr2");
    }
    EXPECT_FALSE(dm1->plantillas->hasRange());
    EXPECT_TRUE(dm1->plantillas->indexName().isEmpty());
    dm1->params->edit();
    dm1->params->fieldByName("PfacturaA").setAsString("nada.qr2");
    dm1->params->post();
    ImpresionTest::fila(dm1->plantillas, {{"Codigo", 9}, {"Nombre", "ETIQUETAS"}, {"Tipo", "E"}, {"Fichero", "a.qr2"}});
    Tdlgfcliprn d;
    d.show();
    EXPECT_EQ(dm1->plantillas->recordCount(), 4);   // only "F"
    EXPECT_EQ(dm1->plantillas->fieldByName("Codigo").asInteger(), 1);
}

TEST_F(FcliprnTest, EnviarPorEmailEscribeElPdfYPasaElMensaje)
{
    XdgEmailFalso xdg(path(""), 0);
    ui->answerMessage(MessageButton::Ok);   // "Se ha enviado el mensaje"
    const Correo c = email(true);
    const QString pdf = carpetaprograma + "exportar/fraA125.pdf";
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(textopdf(pdf).contains("GARCIA LOPEZ, MARIA"));
    EXPECT_EQ(c.para, "maria@example.com");
    EXPECT_EQ(c.de, "oficina@prueba.es");
    EXPECT_EQ(c.asunto, "N/FACTURA Nº:125");
    EXPECT_EQ(c.texto, "Apreciado Sres:\nEn el fichero adjunto les remitimos nuestra Factura nº 125\n\n"
                       "Reciban un cordial saludo\nINMOBILIARIA PRUEBA");
    EXPECT_EQ(c.fichero, pdf);
    EXPECT_EQ(xdg.argumentos(), QStringList({"--utf8", "--subject", "N/FACTURA Nº:125", "--body", c.texto,
                                             "--attach", pdf, "mailto:maria@example.com"}));
    EXPECT_TRUE(ui->messages().value(0).endsWith("Se ha enviado el mensaje"));
    // The sender is remembered.
    IniFile ini(Tdlgmail::ficheroajustes());
    EXPECT_EQ(ini.readString("Email", "De"), "oficina@prueba.es");
    EXPECT_EQ(ini.readInteger("Email", "Cliente correo", -1), 0);
}

TEST_F(FcliprnTest, UnPdfEntregadoAlCorreoNoSeSobrescribe)
{
    // B 125 has the number of A 125; each mail keeps its own attachment, and
    // a second mail of A 125 gets a new file while the first may be open.
    fila(dm1->lalb, {{"Serie", "B"}, {"Albaran", 125}, {"Numlin", 1}, {"Concepto", "COMUNIDAD"},
                     {"Cantidad", 1}, {"Precio", 80}});
    fila(dm1->alb, {{"Serie", "B"}, {"Albaran", 125}, {"Fecha", QDate(2026, 11, 4)}, {"Cliente", 2},
                    {"Nombre", "MARTINEZ RUIZ, JOSE"}, {"Base0", 80}, {"Conta", "N"}});
    XdgEmailFalso xdg(path(""), 4);   // the mail program stays open
    for (int i = 0; i < 3; ++i)
        ui->answerMessage(MessageButton::Ok);   // nothing handed over: the user is told
    ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", 125}));
    const Correo a = email(true);
    ASSERT_TRUE(dm1->alb->findKey(QVariantList{"B", 125}));
    const Correo b = email(true);
    ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", 125}));
    const Correo otra = email(true);
    EXPECT_EQ(a.fichero, carpetaprograma + "exportar/fraA125.pdf");
    EXPECT_EQ(b.fichero, carpetaprograma + "exportar/fraB125.pdf");
    EXPECT_EQ(otra.fichero, carpetaprograma + "exportar/fraA125-2.pdf");
    EXPECT_TRUE(textopdf(a.fichero).contains("GARCIA LOPEZ, MARIA"));
    EXPECT_FALSE(textopdf(a.fichero).contains("MARTINEZ"));
    EXPECT_TRUE(textopdf(b.fichero).contains("MARTINEZ RUIZ, JOSE"));
    EXPECT_TRUE(textopdf(otra.fichero).contains("GARCIA LOPEZ, MARIA"));
}

TEST_F(FcliprnTest, UnFalloDelProgramaDeCorreoDejaElDialogoAbierto)
{
    XdgEmailFalso xdg(path(""), 4);
    ui->answerMessage(MessageButton::Ok);
    const Correo c = email(true);
    EXPECT_TRUE(c.para.endsWith("(abierto)"));
    // Said, not only written to the error output.
    EXPECT_EQ(ui->messages(), QStringList{"billing_tests: No se ha podido pasar el mensaje a un programa de correo: "
                                          "compruebe que hay uno instalado."});
    EXPECT_FALSE(xdg.argumentos().isEmpty());
}

TEST_F(FcliprnTest, SinSuInquilinoElDestinatarioQuedaVacio)
{
    dm1->alb->edit();
    dm1->alb->fieldByName("Cliente").setAsInteger(55);
    dm1->alb->post();
    const Correo c = email(false);
    EXPECT_EQ(c.para, "");
    EXPECT_FALSE(textopdf(carpetaprograma + "exportar/fraA125.pdf").contains("MARTINEZ"));
}

TEST_F(FcliprnTest, PlantillaQueNoExisteMuestraElError)
{
    dm1->plantillas->edit();
    dm1->plantillas->fieldByName("Fichero").setAsString("../fuera.qr2");
    dm1->plantillas->post();
    Tdlgfcliprn d;
    d.show();
    ASSERT_TRUE(dm1->plantillas->findKey(QVariantList{"F", "../fuera.qr2"}));
    ui->answerMessage(MessageButton::Ok);
    d.bprevia->click();
    EXPECT_TRUE(ui->messages().value(0).contains("No existe el informe")) << ui->messages().value(0).toStdString();
    EXPECT_TRUE(d.isVisible());
}

TEST_F(FcliprnTest, CrearPdfEscribeElFicheroQueElUsuarioNombra)
{
    ui->answerSaveFile(path("mi factura.pdf"));
    Tdlgfcliprn d;
    d.show();
    d.bpdf->click();
    EXPECT_EQ(ui->shown().value(0).value, carpetaprograma + "exportar/fraA125.pdf");
    EXPECT_TRUE(textopdf(path("mi factura.pdf")).contains("TOTAL FACTURA"));
}

TEST_F(ImpresionTest, DialogoDeCorreoRecuerdaElRemitente)
{
    fila(dm1->params, {{"NOMBRE", "X"}, {"EMAIL", "empresa@x.es"}});
    {
        Tdlgmail m;
        m.show();
        EXPECT_EQ(m.mde->text(), "empresa@x.es");   // first use: the company's address
        EXPECT_EQ(m.clientecorreo(), 0);
        m.mde->setText("yo@x.es");
        m.setClientecorreo(1);
        m.mpara->setText("a@b.es");
        ui->setMailResult(false);
        ui->answerMessage(MessageButton::Ok);
        m.benviar->click();
        EXPECT_TRUE(m.isVisible());
        // Without a mail program the user is told so.
        EXPECT_EQ(ui->messages().value(0).section(": ", 1),
                  "No se ha podido pasar el mensaje a un programa de correo: compruebe que hay uno instalado.");
    }
    Tdlgmail m;
    m.mde->setText("empresa@x.es");
    m.show();
    EXPECT_EQ(m.mde->text(), "yo@x.es");
    EXPECT_EQ(m.clientecorreo(), 1);
}

} // namespace

namespace {

// Without any printer "Imprimir" opens the print dialog, which prints the
// invoice into a PDF file; cancelled, it prints nothing and the window stays.
TEST_F(FcliprnTest, ImprimirSinImpresoraImprimeEnUnPdf)
{
    testsupport::SinImpresoras sinimpresoras;
    Tdlgfcliprn d;
    d.show();
    testsupport::alimprimir(QString());
    d.bimprimir->click();
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join("|").toStdString();
    EXPECT_TRUE(d.isVisible());

    const QString pdf = path("impresa.pdf");
    testsupport::alimprimir(pdf);
    d.bimprimir->click();
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join("|").toStdString();
    const QString texto = textopdf(pdf);
    EXPECT_TRUE(texto.contains("GARCIA LOPEZ, MARIA")) << texto.toStdString();
    EXPECT_TRUE(d.isVisible());
}

// The invoice through a real print system: a private CUPS server whose PDF
// queue is the invoices' printer. What comes out is read back: an A4 page
// with the invoice's text.
TEST_F(FcliprnTest, ImprimeLaFacturaEnUnaColaDeCups)
{
    testsupport::ServidorCups cups;
    if (!cups.enMarcha())
        GTEST_SKIP() << "cupsd cannot start here: " << cups.error().toStdString();
    const AjustesImpresion antes = ajustesimpresion();
    ajustesimpresion().impresorafacturas = testsupport::ServidorCups::cola();
    struct Restaura {
        AjustesImpresion a;
        ~Restaura() { ajustesimpresion() = a; }
    } restaura{antes};
    ASSERT_EQ(printerIndex(testsupport::ServidorCups::cola()), 0);
    Tdlgfcliprn d;
    d.show();
    d.bimprimir->click();
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join("|").toStdString();
    const QStringList pdf = cups.esperarpdf(1);
    ASSERT_EQ(pdf.size(), 1) << cups.registro().toStdString();
    const QSizeF a4 = testsupport::tamanopagina(pdf[0]);
    EXPECT_NEAR(a4.width(), 595.3, 1.0);
    EXPECT_NEAR(a4.height(), 841.9, 1.0);
    const QString texto = textopdf(pdf[0]);
    EXPECT_TRUE(texto.contains("GARCIA LOPEZ, MARIA")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("ALQUILER LOCAL NOVIEMBRE")) << texto.toStdString();
}

// A workstation naming the PDFs of forty mails of A 125 at once with
// another: this test binary run again on the program folder under
// NUVRA_PDF_CARPETA; the names taken go to its output, one a line.
TEST(PdfHijo, NombraCuarentaPdf)
{
    const QString carpeta = qEnvironmentVariable("NUVRA_PDF_CARPETA");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "only run by FcliprnTest.DosPuestosNuncaCompartenUnPdf";
    carpetaprograma = carpeta;
    QTextStream salida(stdout);
    for (int k = 0; k < 40; ++k)
        salida << Tdlgfcliprn::ficheropdfnuevo("A", 125) << '\n';
}

TEST_F(FcliprnTest, DosPuestosNuncaCompartenUnPdf)
{
    QList<QProcess *> hijos;
    for (int k = 0; k < 2; ++k) {
        auto *hijo = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NUVRA_PDF_CARPETA", carpetaprograma);
        hijo->setProcessEnvironment(env);
        hijos << hijo;
    }
    for (QProcess *hijo : hijos)
        hijo->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PdfHijo.*"});
    QStringList nombres;
    for (QProcess *hijo : hijos) {
        ASSERT_TRUE(hijo->waitForFinished(60000));
        EXPECT_EQ(hijo->exitCode(), 0) << hijo->readAllStandardError().toStdString();
        for (const QString &linea : QString::fromUtf8(hijo->readAllStandardOutput()).split('\n'))
            if (linea.endsWith(".pdf"))
                nombres << linea;
        delete hijo;
    }
    ASSERT_EQ(nombres.size(), 80);
    const QSet<QString> distintos(nombres.cbegin(), nombres.cend());
    EXPECT_EQ(distintos.size(), 80);
    EXPECT_TRUE(distintos.contains(carpetaprograma + "exportar/fraA125.pdf"));
    EXPECT_TRUE(distintos.contains(carpetaprograma + "exportar/fraA125-80.pdf"));
    for (const QString &n : nombres)
        EXPECT_TRUE(QFile::exists(n)) << n.toStdString();
    // The next mail on this workstation takes the next name.
    EXPECT_EQ(Tdlgfcliprn::ficheropdfnuevo("A", 125), carpetaprograma + "exportar/fraA125-81.pdf");
}

} // namespace
