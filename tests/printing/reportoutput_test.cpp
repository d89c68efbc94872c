/*
 * Tests the ways a report leaves the program. exportarpdf writes a PDF that pdftotext reads back
 * to find real text. configurePrinter carries copies, tray, paper and orientation onto a QPrinter
 * and swaps an unknown printer name for the default. printReport is checked through the print
 * dialog with no printer installed and through a CUPS queue. fitItemsToPageWidth narrows a
 * listing's columns to a smaller custom paper. invoiceList builds the landscape listing most tests
 * print, from a MemoryDataSource that the caller keeps alive.
 */
#include "printing/reportoutput.h"

#include "printing/reportengine.h"
#include "qtprinters.h"
#include "servidorcups.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QPrinterInfo>
#include <QFile>
#include <QProcess>

namespace {

class ReportOutput : public testsupport::TempDirTest {};

// pdftotext's reading of a PDF, or an empty text when it cannot read it.
QString pdfText(const QString &file)
{
    // pdftotext writes to standard output ("-"), and -layout keeps columns on their lines; if it
    // is missing, fails or takes over 20 seconds the text is empty, which callers check before
    // looking for words.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

Report invoiceList(MemoryDataSource *rows)
{
    Report r;
    r.title = QStringLiteral("Facturas emitidas a clientes");
    // Landscape, so that the page number at 226 to 236 mm fits across the page.
    r.page.orientation = QPageLayout::Landscape;
    r.masterDataSet = QStringLiteral("fcli");
    r.setDataSource(QStringLiteral("fcli"), rows);
    r.addBand(Band(BandType::PageHeader, QStringLiteral("cab"), 12))
        .add(ReportItem::label(QStringLiteral("titulo"), {0, 0, 120, 7}, QStringLiteral("Facturas emitidas a clientes")).bold())
        .add(ReportItem::label(QStringLiteral("lpag"), {200, 0, 25, 5}, QStringLiteral("Página Nº:")))
        .add(ReportItem::system(QStringLiteral("pag"), {226, 0, 10, 5}, SystemDataKind::PageNumber));
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 6))
        .add(ReportItem::dataField(QStringLiteral("nombre"), {0, 0, 80, 5}, {}, QStringLiteral("nombre")))
        .add(ReportItem::dataField(QStringLiteral("total"), {150, 0, 40, 5}, {}, QStringLiteral("total"), QStringLiteral("#,0.00"))
                 .align(Qt::AlignRight | Qt::AlignTop));
    r.addBand(Band(BandType::Summary, QStringLiteral("res"), 8))
        .add(ReportItem::label(QStringLiteral("ltot"), {100, 1, 40, 5}, QStringLiteral("TOTALES")))
        .add(ReportItem::expr(QStringLiteral("suma"), {150, 1, 40, 5}, QStringLiteral("SUM(total)"), QStringLiteral("#,0.00"))
                 .align(Qt::AlignRight | Qt::AlignTop));
    return r;
}

TEST_F(ReportOutput, PdfHoldsRealTextWithSpanishAmounts)
{
    MemoryDataSource rows({QStringLiteral("nombre"), QStringLiteral("total")});
    rows.appendRow({QStringLiteral("MARÍA NÚÑEZ"), 1234.5});
    rows.appendRow({QStringLiteral("JOSÉ PEÑA"), 987654.32});
    Report r = invoiceList(&rows);
    const QString file = path(QStringLiteral("fra125.pdf"));
    exportarpdf(r, file);
    // NUVRA_PDF_KEEP names a file to keep a copy in, to look at the page.
    if (const QString keep = qEnvironmentVariable("NUVRA_PDF_KEEP"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(file, keep);
    }
    const QString text = pdfText(file);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext could not read the file";
    EXPECT_TRUE(text.contains(QStringLiteral("Facturas emitidas a clientes"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("MARÍA NÚÑEZ")));
    EXPECT_TRUE(text.contains(QStringLiteral("1.234,50")));
    EXPECT_TRUE(text.contains(QStringLiteral("987.654,32")));
    // The summary's sum: 1234.5 + 987654.32 = 988888.82, printed with a dot for thousands and a
    // comma for decimals.
    EXPECT_TRUE(text.contains(QStringLiteral("988.888,82")));
    EXPECT_TRUE(text.contains(QStringLiteral("Página Nº:")));
}

TEST_F(ReportOutput, PdfToAFolderThatDoesNotExistIsAnError)
{
    MemoryDataSource rows({QStringLiteral("nombre"), QStringLiteral("total")});
    rows.appendRow({QStringLiteral("A"), 1.0});
    Report r = invoiceList(&rows);
    // The export does not create the missing folders; it throws ReportError.
    EXPECT_THROW(exportarpdf(r, path(QStringLiteral("no/existe/fra1.pdf"))), ReportError);
}

TEST_F(ReportOutput, CopiesPaperAndTrayReachThePrinter)
{
    PageSetup page;
    // A custom 150 x 200 mm paper in landscape, with three copies from tray 2.
    page.paper = PaperSize::Custom;
    page.customWidth = 150;
    page.customHeight = 200;
    page.orientation = QPageLayout::Landscape;
    PrintSettings settings;
    settings.copies = 3;
    settings.useTray = true;
    settings.tray = 2;
    QPrinter printer(QPrinter::HighResolution);
    configurePrinter(printer, page, settings);
    EXPECT_EQ(printer.copyCount(), 3);
    // Tray code 2 becomes QPrinter::Lower, matching the "Lower" slot that
    // TrayCodesNameTheirInputSlot expects for it.
    EXPECT_EQ(printer.paperSource(), QPrinter::Lower);
    // The driver option exists only on a real (CUPS) printer; without one the
    // paper source alone carries the tray.
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        EXPECT_EQ(printerInputSlot(printer), QStringLiteral("Lower"));
    }
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // The page size stays 150 wide by 200 high in millimetres; landscape is held as the layout's
    // orientation, not by swapping the sides.
    const QSizeF size = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    EXPECT_NEAR(size.width(), 150, 0.5);
    EXPECT_NEAR(size.height(), 200, 0.5);

    // With useTray off no input slot is set, even though tray is still 2.
    settings.useTray = false;
    QPrinter plain(QPrinter::HighResolution);
    configurePrinter(plain, page, settings);
    EXPECT_TRUE(printerInputSlot(plain).isEmpty());
}

TEST_F(ReportOutput, TrayCodesNameTheirInputSlot)
{
    const struct {
        int tray;
        const char *slot;
    } cases[] = {{1, "Upper"}, {2, "Lower"}, {4, "Manual"}, {7, "Auto"}, {14, "Cassette"}, {260, "260"}};
    for (const auto &c : cases)
        EXPECT_EQ(inputSlotForTray(c.tray), QString::fromLatin1(c.slot)) << c.tray;
}

TEST_F(ReportOutput, MissingPrinterFallsBackToTheDefault)
{
    // A name chosen so as to match no installed printer.
    const QString missing = QStringLiteral("Impresora que no existe 4711");
    EXPECT_EQ(printerIndex(missing), -1);
    EXPECT_EQ(resolvePrinterName(missing), QPrinterInfo::defaultPrinterName());
    // An empty name resolves to the default printer too.
    EXPECT_EQ(resolvePrinterName(QString()), QPrinterInfo::defaultPrinterName());
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    if (!installed.isEmpty()) {
        // An installed name resolves to itself, and printerIndex returns its position in
        // availablePrinterNames.
        EXPECT_EQ(resolvePrinterName(installed.last()), installed.last());
        EXPECT_EQ(printerIndex(installed.last()), installed.size() - 1);
    }
    QPrinter printer(QPrinter::HighResolution);
    PrintSettings settings;
    settings.printerName = missing;
    configurePrinter(printer, PageSetup(), settings);
    // configurePrinter resolves the name the same way, so the printer gets the default instead.
    EXPECT_NE(printer.printerName(), missing);
    EXPECT_EQ(printer.printerName(), QPrinterInfo::defaultPrinterName());
}

// With no printer installed the print dialog opens all the same and prints
// the pages into the PDF file the user names; cancelling it prints nothing.
TEST_F(ReportOutput, WithoutAnyPrinterTheDialogPrintsToAPdfFile)
{
    // While this object lives no printer is installed, as the assertion checks.
    testsupport::SinImpresoras sinimpresoras;
    ASSERT_TRUE(QPrinterInfo::availablePrinterNames().isEmpty());
    MemoryDataSource rows({QStringLiteral("nombre"), QStringLiteral("total")});
    rows.appendRow({QStringLiteral("MARÍA NÚÑEZ"), 1234.5});
    Report r = invoiceList(&rows);

    // With an empty name the dialog is cancelled, so printReport returns false and prints nothing;
    // with a file name below it prints into that PDF and returns true.
    testsupport::alimprimir(QString());
    EXPECT_FALSE(printReport(r, PrintSettings()));

    const QString file = path(QStringLiteral("impreso.pdf"));
    testsupport::alimprimir(file);
    EXPECT_TRUE(printReport(r, PrintSettings()));
    const QString text = pdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("Facturas emitidas a clientes"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1.234,50")));
}

} // namespace

namespace {

// A custom paper reaches the page that comes out: through a CUPS queue, and
// through the print dialog's file output on a machine with no printer.
TEST_F(ReportOutput, ACustomPaperComesOutAtItsSize)
{
    MemoryDataSource rows({QStringLiteral("nombre"), QStringLiteral("total")});
    rows.appendRow({QStringLiteral("A"), 1.0});
    Report r = invoiceList(&rows);
    r.page.orientation = QPageLayout::Portrait;
    r.page.paper = PaperSize::Custom;
    r.page.customWidth = 200;
    r.page.customHeight = 280;
    // Expected page sizes in PDF points, 72 to the inch of 25.4 mm: 200 mm is about 566.93 pt and
    // 280 mm about 793.70 pt.
    const double ancho = 200 / 25.4 * 72;
    const double alto = 280 / 25.4 * 72;
    {
        testsupport::SinImpresoras ninguna;
        const QString pdf = path(QStringLiteral("dialogo.pdf"));
        testsupport::alimprimir(pdf);
        PrintSettings settings;
        ASSERT_TRUE(printReport(r, settings));
        const QSizeF pagina = testsupport::tamanopagina(pdf);
        EXPECT_NEAR(pagina.width(), ancho, 1.0) << "dialog";
        EXPECT_NEAR(pagina.height(), alto, 1.0) << "dialog";
    }
    testsupport::ServidorCups cups;
    // If cupsd cannot start, the rest is skipped; the dialog half has already been checked.
    if (!cups.enMarcha())
        GTEST_SKIP() << "cupsd cannot start here: " << cups.error().toStdString();
    PrintSettings settings;
    settings.printerName = testsupport::ServidorCups::cola();
    ASSERT_TRUE(printReport(r, settings));
    // Waits for the one PDF the queue writes; on failure the server's log is shown.
    const QStringList pdf = cups.esperarpdf(1);
    ASSERT_EQ(pdf.size(), 1) << cups.registro().toStdString();
    const QSizeF pagina = testsupport::tamanopagina(pdf[0]);
    EXPECT_NEAR(pagina.width(), ancho, 1.0) << "cups";
    EXPECT_NEAR(pagina.height(), alto, 1.0) << "cups";
}

// A listing laid out for A4 landscape on a narrower custom paper: its
// columns are narrowed in proportion, so the last one (the balance) is
// printed whole, inside the page.
TEST_F(ReportOutput, AListingFitsANarrowerCustomPaper)
{
    const struct {
        int n;
        double ancho, alto;   // custom paper, mm (landscape)
        double factor;        // expected narrowing
    } casos[] = {
        {1, 297, 210, 1},                 // A4 itself: nothing changes
        {2, 280, 200, 260.0 / 277.0},     // 200 x 280 turned: 260 mm of content
        {3, 180, 150, 160.0 / 277.0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.n);
        MemoryDataSource rows({QStringLiteral("concepto"), QStringLiteral("saldo")});
        rows.appendRow({QStringLiteral("ALQUILER"), 987654.32});
        Report r;
        r.page.orientation = QPageLayout::Landscape;
        r.masterDataSet = QStringLiteral("caja");
        r.setDataSource(QStringLiteral("caja"), &rows);
        r.addBand(Band(BandType::Detail, QStringLiteral("det"), 6))
            .add(ReportItem::dataField(QStringLiteral("concepto"), {0, 0, 90, 5}, {}, QStringLiteral("concepto")))
            .add(ReportItem::dataField(QStringLiteral("saldo"), {253, 0, 24, 5}, {}, QStringLiteral("saldo"),
                                       QStringLiteral("#,0.00"))
                     .align(Qt::AlignRight));
        // Paper choice 2 is custom; the sides are passed as portrait (alto as width, ancho as
        // height) and the landscape orientation turns them, so row 2 is 280 mm wide.
        applyListingPaper(r.page, 2, int(c.alto), int(c.ancho));
        // The factor is the content width over 277 mm, the right edge of saldo (253 + 24) and the
        // A4 landscape content width; the content widths 277, 260 and 160 mm are each paper's
        // width less 20 mm.
        EXPECT_NEAR(fitItemsToPageWidth(r), c.factor, 1e-9);
        const ReportItem *saldo = r.item(QStringLiteral("saldo"));
        EXPECT_LE(saldo->rect.right(), r.page.contentRect().width() + 1e-9);
        // Widths shrink by the same factor: in row 2, 24 × 260 / 277 ≈ 22.53 mm.
        EXPECT_NEAR(saldo->rect.width(), 24 * c.factor, 1e-9);
        const QString pdf = path(QStringLiteral("caja%1.pdf").arg(c.n));
        exportarpdf(r, pdf);
        // After narrowing, the balance still prints whole in the PDF, thousands separator
        // included.
        EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("987.654,32"))) << pdfText(pdf).toStdString();
    }
}

} // namespace
