// The printing every report shares: the shipped templates printed over the
// data module, the print settings as printer settings, the report names a
// table may give, and the mail hand-off of the desktop.
#include "impresionfixture.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/impresion.h"
#include "shell/plantillasdefecto.h"

#include "common/ajustes.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "printing/reportfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "xdgemail.h"

using impresiontest::ImpresionTest;

namespace {

// The templates print from the current records, so each test starts with the sample invoice A/125
// and its tenant 1 selected and with the default templates written to the report folder.
class ImpresionTestF : public ImpresionTest {
protected:
    void SetUp() override
    {
        ImpresionTest::SetUp();
        facturaejemplo();
        escribeplantillasdefecto(carpetareport());
        dm1->alb->findKey(QVariantList{"A", 125});
        dm1->cli->findKey(1);
    }

    // The invoice as the template prints it, through pdftotext.
    QString factura(const QString &fichero = QStringLiteral("facturaa.qr2"))
    {
        InformeFichero informe(DestinoImpresion::Facturas);
        informe.cargar(fichero);
        const QString pdf = path("fra.pdf");
        informe.sacar(SalidaInforme::Pdf, pdf);
        // For a look by eye: the page is kept where the window pictures go.
        if (const QString carpeta = qEnvironmentVariable("NUVRA_CAPTURAS"); !carpeta.isEmpty()) {
            QDir().mkpath(carpeta);
            // QFile::copy does not overwrite an existing file, so the earlier copy is removed
            // first.
            QFile::remove(carpeta + "/" + QFileInfo(fichero).baseName().toLower() + ".pdf");
            QFile::copy(pdf, carpeta + "/" + QFileInfo(fichero).baseName().toLower() + ".pdf");
        }
        return textopdf(pdf);
    }
};

// Collapses each run of whitespace, newlines included, to one space, so the column spacing
// pdftotext leaves does not affect the searches.
QString espacios(QString s)
{
    return s.replace(QRegularExpression("\\s+"), " ");
}

TEST_F(ImpresionTestF, PlantillaDeFacturaMuestraInquilinoLineasBasesYTotal)
{
    const QString texto = factura();
    const QString plano = espacios(texto);
    for (const char *esperado : {"FACTURA", "INMOBILIARIA PRUEBA", "B46123456", "GARCIA LOPEZ, MARIA",
                                 "C/ MAYOR 12, 3 B", "46001 VALENCIA", "NIF/CIF: 12345678Z",
                                 "PISO C/ MAYOR 12, 3 B", "03/11/2026", "ALQUILER LOCAL NOVIEMBRE",
                                 "PLAZA DE GARAJE", "1.234,50", "45,25", "90,50", "TOTAL FACTURA"})
        EXPECT_TRUE(plano.contains(QString::fromUtf8(esperado))) << esperado << "\n" << texto.toStdString();
    // Each base on one row with its rate and its VAT; the total adds them up.
    EXPECT_TRUE(plano.contains("Base imponible 1.234,50 21 259,25")) << texto.toStdString();
    EXPECT_TRUE(plano.contains("Base imponible 90,50 10 9,05")) << texto.toStdString();
    // 1.234,50 + 259,25 + 90,50 + 9,05 = 1.593,30.
    EXPECT_TRUE(plano.contains("TOTAL FACTURA 1.593,30")) << texto.toStdString();
    // The sample invoice has no exempt base and no withholding, so neither row is printed.
    EXPECT_FALSE(plano.contains("Base exenta"));
    EXPECT_FALSE(plano.contains("Retención"));
    // Invoice number and series.
    EXPECT_TRUE(QRegularExpression("Factura nº:\\s+125").match(texto).hasMatch()) << texto.toStdString();
}

TEST_F(ImpresionTestF, UnaLineaDeComentarioImprimeSuNota)
{
    // A comment line keeps its text in Notas; a concept line's Notas is not printed.
    fila(dm1->lalb, {{"Serie", "A"}, {"Albaran", 125}, {"Numlin", 3}, {"Tipo", "M"},
                     {"Notas", "LECTURA DEL CONTADOR DE AGUA"}, {"Cantidad", 0}, {"Precio", 0}});
    // The first concept line is given a note, which must not be printed.
    dm1->lalb->first();
    dm1->lalb->edit();
    (*dm1->lalb)["Tipo"].setAsString("R");
    (*dm1->lalb)["Notas"].setAsString("NOTA INTERNA");
    dm1->lalb->post();
    const QString plano = espacios(factura());
    EXPECT_TRUE(plano.contains("LECTURA DEL CONTADOR DE AGUA")) << plano.toStdString();
    EXPECT_TRUE(plano.contains("ALQUILER LOCAL NOVIEMBRE")) << plano.toStdString();
    EXPECT_TRUE(plano.contains("PLAZA DE GARAJE")) << plano.toStdString();
    EXPECT_FALSE(plano.contains("NOTA INTERNA")) << plano.toStdString();
}

// A template file still as an earlier version shipped it is brought up to
// date; one the user changed stays as it is.
TEST_F(ImpresionTestF, LasPlantillasAnterioresSinTocarSePonenAlDia)
{
    const QDir carpeta(carpetareport());
    // Each of the two earlier shipped versions of series A's template is tried in turn.
    const QList<Report> anteriores = plantillasfacturaanteriores("A");
    ASSERT_EQ(anteriores.size(), 2);
    for (int version = 0; version < anteriores.size(); ++version) {
        SCOPED_TRACE(version);
        // Series A's file is left exactly as that version shipped it.
        saveReportFile(plantillasfacturaanteriores("A").at(version), carpeta.filePath(ficheroplantillafactura("A")));
        // Series B's file is the same earlier version with its title changed, standing for a file
        // the user edited.
        Report propia = plantillasfacturaanteriores("B").at(version);
        propia.title = QStringLiteral("MI FACTURA");
        saveReportFile(propia, carpeta.filePath(ficheroplantillafactura("B")));
        escribeplantillasdefecto(carpetareport());
        EXPECT_TRUE(
            loadReportFile(carpeta.filePath(ficheroplantillafactura("A"))).sameDefinition(plantillafactura("A")));
        EXPECT_TRUE(loadReportFile(carpeta.filePath(ficheroplantillafactura("B"))).sameDefinition(propia));
        // Each earlier version differs from the current one, otherwise the replacement checked
        // above would prove nothing.
        EXPECT_FALSE(anteriores.at(version).sameDefinition(plantillafactura("A")));
    }
}

// A comment line is a note: it prints its text and, unless it carries an
// amount, no quantity, price, rate or amount; a concept line prints its
// figures whatever they are.
TEST_F(ImpresionTestF, UnaLineaDeComentarioSinImporteNoImprimeCifras)
{
    struct Caso {
        int fila;
        const char *tipo;
        double cantidad, precio, iva;
        const char *cifras;   // what the line prints after its text
    };
    // M lines print no figures when their amount is 0, even with quantity 1 or a 21% rate. At 2 ×
    // 10,00 = 20,00 they do print. An R line prints its figures even when all are zero.
    const Caso casos[] = {
        {1, "M", 1, 0, 0, ""},
        {2, "M", 1, 0, 21, ""},
        {3, "M", 0, 0, 0, ""},
        {4, "M", 2, 10, 21, "2 10,00 21 20,00"},
        {5, "R", 1, 0, 0, "1 0,00 0 0,00"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fila);
        const QString texto = QStringLiteral("LINEA DE PRUEBA %1").arg(c.fila);
        fila(dm1->lalb, {{"Serie", "A"}, {"Albaran", 125}, {"Numlin", 2 + c.fila}, {"Tipo", c.tipo},
                         {QString::fromLatin1(*c.tipo == 'M' ? "Notas" : "Concepto"), texto},
                         {"Cantidad", c.cantidad}, {"Precio", c.precio}, {"Iva", c.iva}});
        const QString impreso = factura();
        const QStringList lineas = impreso.split(u'\n').filter(texto);
        ASSERT_EQ(lineas.size(), 1) << impreso.toStdString();
        // What follows the line's text on the same printed line is taken as its figures.
        EXPECT_EQ(espacios(lineas.first().section(texto, 1)).trimmed(), QString::fromUtf8(c.cifras))
            << impreso.toStdString();
        // The line just added is removed, so each case prints with only the sample lines beside
        // it.
        dm1->lalb->last();
        dm1->lalb->deleteRecord();
    }
}

TEST_F(ImpresionTestF, CadaSerieTieneSuPlantillaYLaRetencionSeResta)
{
    // An exempt base of 100, an IRPF base of 1.234,50 and Re1 at 19 are added to the sample
    // invoice.
    dm1->alb->edit();
    (*dm1->alb)["Base0"].setAsFloat(100);
    (*dm1->alb)["Birpf"].setAsFloat(1234.5);
    (*dm1->alb)["Re1"].setAsFloat(19);
    dm1->alb->post();
    // 1234,50 + 259,25 + 90,50 + 9,05 + 100 - 234,56 (19 % of 1234,50 = 234,555)
    const QString plano = espacios(factura(QStringLiteral("FACTURAB.QR2")));
    // The withholding row shows its base, its rate and the amount subtracted.
    EXPECT_TRUE(plano.contains("Base exenta 100,00")) << plano.toStdString();
    EXPECT_TRUE(plano.contains("Retención IRPF 1.234,50 19 -234,56")) << plano.toStdString();
    EXPECT_TRUE(plano.contains("TOTAL FACTURA 1.458,74")) << plano.toStdString();
}

TEST_F(ImpresionTestF, SinSuInquilinoElBloqueDelClienteQuedaVacio)
{
    // The invoice belongs to tenant 1, and the tenant block stays empty while another tenant is
    // current, while the invoice lines still print.
    dm1->cli->findKey(2);   // another tenant is current
    const QString plano = espacios(factura());
    EXPECT_FALSE(plano.contains("MARTINEZ")) << plano.toStdString();
    EXPECT_FALSE(plano.contains("87654321X"));
    EXPECT_FALSE(plano.contains("SAGUNTO"));
    EXPECT_TRUE(plano.contains("ALQUILER LOCAL NOVIEMBRE"));
}

TEST_F(ImpresionTestF, LasPlantillasExistentesNoSeReescriben)
{
    const QString fichero = carpetareport() + "facturaa.qr2";
    Report propio = plantillafactura("A");
    propio.title = "PROPIA";
    // A template file that already exists, with its own title, stands for the user's file.
    saveReportFile(propio, fichero);
    escribeplantillasdefecto(carpetareport());
    EXPECT_EQ(readReportTitle(fichero), "PROPIA");
    // The file is the program's own: it reads back as it was made.
    EXPECT_TRUE(loadReportFile(carpetareport() + "recibo.qr2").sameDefinition(plantillarecibo()));
}

TEST_F(ImpresionTestF, PlantillaDeReciboSobreElPendiente)
{
    // The receipt template prints from this row of copiapen, the pending receipts table, together
    // with the company and the current tenant.
    fila(dm1->copiapen, {{"Autonum", 1}, {"Serie", "A"}, {"Factura", 125}, {"Cliente", 1},
                         {"Fechafra", QDate(2026, 11, 3)}, {"Vto", QDate(2026, 11, 10)},
                         {"Descripcion", "ALQUILER NOVIEMBRE"}, {"Total", 1234.5}, {"Pendiente", 1234.5},
                         {"Enletra", "MIL DOSCIENTOS TREINTA Y CUATRO CON CINCUENTA euros"}});
    InformeFichero informe(DestinoImpresion::Recibos);
    informe.cargar("recibo.qr2");
    informe.sacar(SalidaInforme::Pdf, path("recibo.pdf"));
    if (const QString carpeta = qEnvironmentVariable("NUVRA_CAPTURAS"); !carpeta.isEmpty()) {
        QDir().mkpath(carpeta);
        QFile::remove(carpeta + "/recibo.pdf");
        QFile::copy(path("recibo.pdf"), carpeta + "/recibo.pdf");
    }
    const QString plano = espacios(textopdf(path("recibo.pdf")));
    for (const char *esperado : {"RECIBO", "125", "1.234,50", "10/11/2026", "ALQUILER NOVIEMBRE",
                                 "MIL DOSCIENTOS", "GARCIA LOPEZ, MARIA", "INMOBILIARIA PRUEBA, S.L."})
        EXPECT_TRUE(plano.contains(QString::fromUtf8(esperado))) << esperado << "\n" << plano.toStdString();
}

TEST_F(ImpresionTestF, SoloNombresSueltosDeLaCarpetaDeInformes)
{
    QFile::copy(carpetareport() + "facturaa.qr2", path("fuera.qr2"));
    InformeFichero informe(DestinoImpresion::Facturas);
    // Rejected: an absolute path, parent-folder steps with either separator, a subfolder, an empty
    // name and "..".
    for (const QString &nombre : {path("fuera.qr2"), QString("../fuera.qr2"), QString("..\\fuera.qr2"),
                                  QString("sub/facturaa.qr2"), QString(""), QString("..")})
        EXPECT_THROW(informe.cargar(nombre), ReportError) << nombre.toStdString();
    // A bare name is completed with the extension, whatever its case.
    EXPECT_NO_THROW(informe.cargar("FacturaA"));   // without extension, any case
    EXPECT_TRUE(esnombreinforme("facturaa.qr2"));
    EXPECT_FALSE(esnombreinforme("/tmp/x.qr2"));
}

TEST_F(ImpresionTest, AjustesDeImpresoraPorDestino)
{
    AjustesImpresion &a = ajustesimpresion();
    a.impresorafacturas = "FACTURAS";
    a.impresoralistados = "LISTADOS";
    a.usarbandejas = true;
    a.bandejafacturas = 2;
    a.bandejarecibos = 4;
    a.papellistados = 2;
    a.anchopapel = 240;
    a.altopapel = 280;

    // Invoices use their own printer and tray and the copies asked for.
    PrintSettings f = ajustesimpresora(DestinoImpresion::Facturas, 3);
    EXPECT_EQ(f.printerName, "FACTURAS");
    EXPECT_EQ(f.copies, 3);
    EXPECT_TRUE(f.useTray);
    EXPECT_EQ(f.tray, 2);
    // Receipts use their own tray, 4.
    EXPECT_EQ(ajustesimpresora(DestinoImpresion::Recibos).tray, 4);
    PrintSettings l = ajustesimpresora(DestinoImpresion::Listados);
    EXPECT_EQ(l.printerName, "LISTADOS");
    // Listings do not use a tray even with trays on, and default to one copy.
    EXPECT_FALSE(l.useTray);
    EXPECT_EQ(l.copies, 1);

    Report r;
    PrintSettings s;
    // Listings take the custom paper size from the settings, 240 by 280.
    ajustaimpresion(r, s, DestinoImpresion::Listados);
    EXPECT_EQ(r.page.paper, PaperSize::Custom);
    EXPECT_EQ(r.page.customWidth, 240);
    EXPECT_EQ(r.page.customHeight, 280);
    Report fra;
    ajustaimpresion(fra, s, DestinoImpresion::Facturas, 2);
    EXPECT_EQ(fra.page.paper, PaperSize::A4);   // invoices keep their own paper
    // The copies asked for are written into the print settings passed in.
    EXPECT_EQ(s.copies, 2);

    a.usarbandejas = false;
    // With trays off, even invoices print without one.
    EXPECT_FALSE(ajustesimpresora(DestinoImpresion::Facturas).useTray);
}

TEST_F(ImpresionTest, CatalogoDaLosConjuntosPorSuNombre)
{
    CatalogoInformes c;
    for (const char *n : {"alb", "lalb", "cli", "vivien", "params", "copiapen", "plantillas", "caixa"})
        EXPECT_NE(c.fuente(QString::fromLatin1(n)), nullptr) << n;
    // Names are matched regardless of case. An unknown name gives null.
    EXPECT_NE(c.fuente("ALB"), nullptr);
    EXPECT_EQ(c.fuente("nada"), nullptr);
}

TEST_F(ImpresionTest, CarpetasDeInformesYExportarSeCreanAlPedirlas)
{
    // The export folder exists only after it is asked for. Both folders are returned with a
    // trailing slash.
    EXPECT_FALSE(QFileInfo::exists(carpetaprograma + "exportar"));
    EXPECT_EQ(carpetaexportar(), carpetaprograma + "exportar/");
    EXPECT_TRUE(QFileInfo(carpetaprograma + "exportar").isDir());
    EXPECT_EQ(carpetareport(), carpetaprograma + "report/");
    EXPECT_TRUE(QFileInfo(carpetaprograma + "report").isDir());
}

TEST_F(ImpresionTest, FilasDePlantillasYParametros)
{
    // A PARAMS row with its own template for series B, to be kept.
    fila(dm1->params, {{"NOMBRE", "X"}, {"PfacturaB", "propia.qr2"}});
    auto db = engine::Database::open(carpetaprograma + "db01");
    registraplantillasdefecto(*db);
    // Registering twice still leaves four invoice templates, one per series.
    registraplantillasdefecto(*db);   // a second run adds nothing
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM plantillas WHERE Tipo = 'F'").toInt(), 4);
    EXPECT_EQ(db->scalar("SELECT Fichero FROM plantillas WHERE Codigo = 1").toString(), "facturaa.qr2");
    // Empty template parameters are filled with the default files, while PfacturaB keeps its own
    // file.
    EXPECT_EQ(db->scalar("SELECT PfacturaA FROM PARAMS").toString(), "facturaa.qr2");
    EXPECT_EQ(db->scalar("SELECT PfacturaB FROM PARAMS").toString(), "propia.qr2");
    EXPECT_EQ(db->scalar("SELECT PfacturaD FROM PARAMS").toString(), "facturad.qr2");
    EXPECT_EQ(db->scalar("SELECT Precibo FROM PARAMS").toString(), "recibo.qr2");
}

// --- mail hand-off -----------------------------------------------------------

TEST(EntregaCorreo, ArgumentosDeXdgEmail)
{
    struct Caso {
        MailMessage m;
        QStringList args;
    };
    const QString adjunto = QDir::temp().absoluteFilePath("fra125.pdf");
    const QList<Caso> casos = {
        {{"maria@example.com", "N/FACTURA Nº:125", "Linea 1\r\nLinea 2", adjunto},
         {"--utf8", "--subject", "N/FACTURA Nº:125", "--body", "Linea 1\nLinea 2", "--attach", adjunto,
          "mailto:maria@example.com"}},
        // Empty subject and body are left out; no attachment.
        {{"a@b.es", "", "", ""}, {"--utf8", "mailto:a@b.es"}},
        // What the user typed cannot add fields or recipients to the address.
        {{"a@b.es?bcc=x@y.es&body=hola", "", "", ""}, {"--utf8", "mailto:a@b.es%3Fbcc%3Dx@y.es%26body%3Dhola"}},
        {{" ", "-x", "", ""}, {"--utf8", "--subject", "-x", "mailto:"}},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(xdgEmailArguments(c.m), c.args) << c.m.to.toStdString();
    // A relative attachment goes by its absolute path.
    EXPECT_EQ(xdgEmailArguments({"", "", "", "rel.pdf"}).at(2), QFileInfo("rel.pdf").absoluteFilePath());
}

} // namespace

namespace {

TEST_F(ImpresionTest, EntregaAlProgramaDeCorreoPorXdgEmail)
{
    {
        // A fake xdg-email answering with status 0 takes the hand-off, and the arguments it
        // received are compared.
        XdgEmailFalso xdg(path(""), 0);
        const MailMessage m{"maria@example.com", "Asunto", "Uno\r\nDos", path("fra1.pdf")};
        EXPECT_TRUE(handMailToDesktop(m));
        EXPECT_EQ(xdg.argumentos(), xdgEmailArguments(m));
    }
    {
        // An exit status of 4 makes the hand-off report failure.
        XdgEmailFalso xdg(path(""), 4);
        EXPECT_FALSE(handMailToDesktop({"a@b.es", "", "", ""}));
    }
    // Without the tool in PATH the hand-off fails.
    const QByteArray antes = qgetenv("PATH");
    // PATH is pointed at a folder without the tool for this one call, and restored right after.
    qputenv("PATH", path("vacia").toUtf8());
    EXPECT_FALSE(handMailToDesktop({"a@b.es", "", "", ""}));
    qputenv("PATH", antes);
}

} // namespace

namespace {

TEST_F(ImpresionTestF, ElGanchoDeCargaPoneImpresoraBandejaYCopias)
{
    ajustesimpresion().impresorafacturas = "NO INSTALADA";
    ajustesimpresion().usarbandejas = true;
    ajustesimpresion().bandejafacturas = 15;
    InformeFichero informe(DestinoImpresion::Facturas, 3);
    informe.cargar("facturaa.qr2");
    EXPECT_EQ(informe.printSettings().copies, 3);
    EXPECT_EQ(informe.printSettings().printerName, "NO INSTALADA");
    // The printer name is kept in the settings even though no installed printer has that name.
    EXPECT_EQ(printerIndex("NO INSTALADA"), -1);
    EXPECT_TRUE(informe.printSettings().useTray);
    EXPECT_EQ(informe.printSettings().tray, 15);
    // Each load sets them again.
    informe.setCopias(1);
    informe.cargar("facturab.qr2");
    EXPECT_EQ(informe.printSettings().copies, 1);
}

} // namespace
