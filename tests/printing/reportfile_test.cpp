/*
 * Tests that report definitions survive saving to and loading from disk, that damaged or foreign
 * files are rejected with an error naming the file, that a failed save leaves existing files
 * alone, and that report files can be found by name and have their title read. Most tests build
 * one statement report covering every band and item kind, save it with saveReportFile and read it
 * back with loadReportFile. They then compare the two models with sameDefinition and compare the
 * bytes of a second save. Files live under the fixture's temporary directory, reached through
 * path().
 */
#include "printing/reportfile.h"

#include "printing/reportengine.h"
#include "qtprinters.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

namespace {

// Adds nothing to TempDirTest, so every file these tests write is under tempDir via path().
class ReportFile : public testsupport::TempDirTest {};

// A statement report with every kind of band and item.
Report statementReport()
{
    Report r;
    // The guillemets and comma check that non-ASCII text keeps its characters through the file.
    r.title = QStringLiteral("Extracto vivienda «Mayor, 3»");
    r.page.paper = PaperSize::Custom;
    r.page.customWidth = 216;
    r.page.customHeight = 279;
    r.page.orientation = QPageLayout::Landscape;
    r.page.leftMargin = 12.5;
    r.printIfEmpty = true;
    r.masterDataSet = QStringLiteral("extracto");
    r.queries.append({QStringLiteral("extracto"), QStringLiteral("SELECT fecha, concepto, debe, haber, saldo\nFROM extracto ORDER BY auto")});
    Band header(BandType::PageHeader, QStringLiteral("cabecera"), 14.2);
    header.printOnFirstPage = false;
    header.frame.bottom = true;
    // The angle brackets, ampersand and double quotes must be escaped in the file and come back
    // unchanged.
    header.add(ReportItem::label(QStringLiteral("titulo"), {0, 0, 120, 7}, QStringLiteral("Extracto <&> \"vivienda\"")).bold());
    header.add(ReportItem::system(QStringLiteral("fecha"), {200, 0, 30, 5}, SystemDataKind::Date, QStringLiteral("dd/mm/yyyy")));
    header.add(ReportItem::system(QStringLiteral("pagina"), {240, 0, 10, 5}, SystemDataKind::PageNumber));
    // A small solid-colour image checks that picture data round-trips.
    QImage logo(8, 4, QImage::Format_RGB32);
    logo.fill(QColor(10, 120, 200));
    header.add(ReportItem::picture(QStringLiteral("logo"), {255, 0, 16, 8}, logo));
    r.addBand(header);
    Band group(BandType::GroupHeader, QStringLiteral("grupoMes"), 6);
    // With the rows below this takes the first letter of concepto, giving groups "N", "N", "*",
    // "S", so the month footer closes three times.
    group.groupExpression = QStringLiteral("copy(concepto, 1, 1)");
    group.footerBand = QStringLiteral("pieMes");
    r.addBand(group);
    Band detail(BandType::Detail, QStringLiteral("detalle"), 5);
    detail.add(ReportItem::dataField(QStringLiteral("fecha"), {0, 0, 22, 5}, QStringLiteral("extracto"), QStringLiteral("fecha")));
    detail.add(ReportItem::dataField(QStringLiteral("concepto"), {25, 0, 80, 5}, {}, QStringLiteral("concepto")).wrap().autoSized());
    detail.add(ReportItem::dataField(QStringLiteral("debe"), {110, 0, 25, 5}, {}, QStringLiteral("debe"), QStringLiteral("#,0.00"))
                   .align(Qt::AlignRight | Qt::AlignVCenter));
    detail.add(ReportItem::line(QStringLiteral("raya"), {0, 5, 250, 0}, Qt::Horizontal, 0.1));
    r.addBand(detail);
    Band child(BandType::Child, QStringLiteral("hija"), 4);
    child.parentBand = QStringLiteral("detalle");
    child.printCondition = QStringLiteral("saldo <> 0");
    child.add(ReportItem::expr(QStringLiteral("saldo"), {110, 0, 25, 4}, QStringLiteral("saldo"), QStringLiteral("#,0.00")));
    r.addBand(child);
    Band footer(BandType::GroupFooter, QStringLiteral("pieMes"), 6);
    footer.frame = {true, true, true, true, 0.3};
    footer.add(ReportItem::expr(QStringLiteral("sumaDebe"), {110, 0, 25, 5}, QStringLiteral("SUM(debe)"), QStringLiteral("#,0.00")));
    footer.add(ReportItem::rectangle(QStringLiteral("marco"), {0, 0, 100, 6}, 0.25));
    r.addBand(footer);
    Band summary(BandType::Summary, QStringLiteral("resumen"), 8);
    summary.add(ReportItem::expr(QStringLiteral("total"), {110, 0, 25, 5}, QStringLiteral("SUM(debe) - SUM(haber)"), QStringLiteral("#,0.00")));
    r.addBand(summary);
    Band pageFooter(BandType::PageFooter, QStringLiteral("pie"), 6);
    pageFooter.printOnLastPage = false;
    // A disabled band with no items must still be written and read back.
    pageFooter.enabled = false;
    r.addBand(pageFooter);
    return r;
}

MemoryDataSource statementRows()
{
    MemoryDataSource rows({QStringLiteral("fecha"), QStringLiteral("concepto"), QStringLiteral("debe"),
                           QStringLiteral("haber"), QStringLiteral("saldo")});
    // With these rows the summary total is SUM(debe) - SUM(haber) = 800 - 150 = 650, and the first
    // group's debe sum is 500 + 300 = 800. The third row's saldo of 800 also passes the child
    // band's condition.
    rows.appendRow({QDate(2024, 1, 5), QStringLiteral("N/Factura Nº:A 125"), 500.0, 0.0, 0.0});
    rows.appendRow({QDate(2024, 2, 5), QStringLiteral("N/Factura Nº:A 140"), 300.0, 0.0, 0.0});
    rows.appendRow({QDate(2024, 3, 5), QStringLiteral("*** Saldo ingresos a hoy ***"), 0.0, 0.0, 800.0});
    rows.appendRow({QDate(2024, 3, 6), QStringLiteral("S/Factura Nº:B 7"), 0.0, 150.0, 0.0});
    return rows;
}

// Saves, loads and saves again, then checks the two files are byte-identical and that both models
// print the same pages.
TEST_F(ReportFile, SaveLoadSaveGivesIdenticalFilesAndPages)
{
    const Report original = statementReport();
    const QString first = path(QStringLiteral("extracto vivienda.qr2"));
    const QString second = path(QStringLiteral("copia.qr2"));
    saveReportFile(original, first);
    Report loaded = loadReportFile(first);
    EXPECT_TRUE(loaded.sameDefinition(original));
    saveReportFile(loaded, second);
    // Byte equality means saving is deterministic for equal models, not just that loading is
    // lossless.
    EXPECT_EQ(testsupport::readFile(first), testsupport::readFile(second));

    // A fixed print time makes the Date system item give the same text for both reports.
    const PrepareOptions at{QDateTime(QDate(2024, 3, 7), QTime(9, 0))};
    MemoryDataSource rowsA = statementRows();
    // Two separate copies keep the two preparations from sharing one source object.
    MemoryDataSource rowsB = statementRows();
    Report a = original;
    a.setDataSource(QStringLiteral("extracto"), &rowsA);
    loaded.setDataSource(QStringLiteral("extracto"), &rowsB);
    const PreparedReport pa = prepareReport(a, at);
    const PreparedReport pb = prepareReport(loaded, at);
    // ASSERT stops the test before the loop indexes pages that one result lacks.
    ASSERT_EQ(pa.pageCount(), pb.pageCount());
    EXPECT_EQ(pa.texts(), pb.texts());
    // The expected texts use a comma as decimal separator, as the "#,0.00" mask yields here.
    EXPECT_TRUE(pa.texts().contains(QStringLiteral("800,00")));
    EXPECT_TRUE(pa.texts().contains(QStringLiteral("650,00")));
    for (int p = 0; p < pa.pageCount(); ++p) {
        ASSERT_EQ(pa.pages[p].items.size(), pb.pages[p].items.size());
        for (int i = 0; i < pa.pages[p].items.size(); ++i) {
            EXPECT_EQ(pa.pages[p].items[i].rect, pb.pages[p].items[i].rect);
            EXPECT_EQ(pa.pages[p].items[i].kind, pb.pages[p].items[i].kind);
        }
    }
}

// Carriage returns, tabs and control characters in any text of the model
// come back from the file as they were, and a second save is identical.
TEST_F(ReportFile, EveryTextSurvivesTheFileUnchanged)
{
    // Includes a lone high surrogate and control characters that XML 1.0 text cannot hold
    // directly, so the writer has to carry them some other way.
    const QString awkward[] = {
        QStringLiteral("Recibos\r\npendientes\tde cobro"),
        QStringLiteral("solo\rretorno"),
        QStringLiteral("control \x01\x02\x1b\x1f fin"),
        QString(QChar(0xd800)) + QStringLiteral(" suelto"),
        QStringLiteral("  espacios  \n\n"),
    };
    for (const QString &text : awkward) {
        Report r = statementReport();
        r.title = text;
        // Touches one text field of each model part that gets saved: queries, bands, items, fonts,
        // masks and link names.
        r.queries[0].sql = QStringLiteral("SELECT *\r\n\tFROM extracto -- ") + text;
        r.queries[0].name = QStringLiteral("extracto") + text;
        r.masterDataSet = text;
        r.bands[0].name = text;
        r.bands[0].printCondition = text;
        r.bands[1].groupExpression = text;
        r.bands[0].items[0].text = text;
        r.bands[0].items[0].font.family = text;
        r.bands[2].items[0].mask = text;
        r.bands[2].items[0].field = text;
        // The child's parent link no longer names any band, yet it must still be kept exactly as
        // set.
        r.bands[3].parentBand = text;
        r.bands[4].items[0].expression = text;
        // The same two names are reused on every pass, so each save overwrites the previous pass's
        // files.
        const QString first = path(QStringLiteral("uno.qr2"));
        const QString second = path(QStringLiteral("dos.qr2"));
        saveReportFile(r, first);
        const Report loaded = loadReportFile(first);
        EXPECT_EQ(loaded.title, text);
        EXPECT_EQ(loaded.queries[0].sql, r.queries[0].sql);
        EXPECT_EQ(loaded.bands[0].items[0].text, text);
        EXPECT_EQ(loaded.bands[4].items[0].expression, text);
        EXPECT_TRUE(loaded.sameDefinition(r)) << text.toStdString();
        saveReportFile(loaded, second);
        EXPECT_EQ(testsupport::readFile(first), testsupport::readFile(second)) << text.toStdString();
    }
    // Plain texts stay plain in the file.
    EXPECT_FALSE(reportToXml(statementReport()).contains("Base64"));
}

TEST_F(ReportFile, DamagedOrForeignFilesGiveAnErrorNamingTheFile)
{
    // Case 1 cuts this valid file in half.
    const QByteArray good = reportToXml(statementReport());
    const struct {
        int row;
        QByteArray contents;
    } cases[] = {
        {1, good.left(good.size() / 2)},
        {2, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x01\x02\xff\xfe", 20)},
        {3, QByteArray()},
        {4, QByteArray("<?xml version=\"1.0\"?><html><body>no</body></html>")},
        {5, QByteArray("<nuvraReport version=\"99\"><title>x</title></nuvraReport>")},
        {6, QByteArray("<nuvraReport><title>x</title></nuvraReport>")},
        {7, QByteArray("<nuvraReport version=\"1\"><band type=\"tapa\" name=\"b\"/></nuvraReport>")},
        {8, QByteArray("<nuvraReport version=\"1\"><band type=\"detail\" name=\"b\" height=\"alto\"/></nuvraReport>")},
        {9, QByteArray("<nuvraReport version=\"1\"><page paper=\"A4\" left=\"200\" right=\"20\"/></nuvraReport>")},
        {10, QByteArray("<nuvraReport version=\"1\"></nuvraReport><otro/>")},
        {11, QByteArray("<nuvraReport version=\"1\"><band type=\"detail\" name=\"b\"><item kind=\"image\"><png>AAAA</png></item></band></nuvraReport>")},
    };
    // Each case goes in its own file named after its row, so the message check proves the error
    // names the file actually loaded. The cases cover binary data (length given because it holds
    // NULs), an empty file, another XML root, an unknown version, a missing version, an unknown
    // band type, a non-numeric height, margins wider than an A4 page, content after the root
    // element, and image data that is not a PNG.
    for (const auto &c : cases) {
        const QString file = path(QStringLiteral("caso%1.qr2").arg(c.row));
        ASSERT_TRUE(testsupport::writeFile(file, c.contents));
        try {
            loadReportFile(file);
            ADD_FAILURE() << "fila " << c.row << " aceptada";
        } catch (const ReportError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("caso%1.qr2").arg(c.row))) << "fila " << c.row << ": "
                                                                                       << e.message().toStdString();
        }
    }
    // A missing file also raises ReportError rather than giving an empty report.
    EXPECT_THROW(loadReportFile(path(QStringLiteral("no existe.qr2"))), ReportError);
}

TEST_F(ReportFile, FailedSaveKeepsTheOldFile)
{
    const QString file = path(QStringLiteral("informe.qr2"));
    saveReportFile(statementReport(), file);
    const QByteArray before = testsupport::readFile(file);
    // The save fails because the folder "falta" was never created, and the earlier file must stay
    // byte-for-byte the same.
    EXPECT_THROW(saveReportFile(statementReport(), path(QStringLiteral("falta/informe.qr2"))), ReportError);
    EXPECT_EQ(testsupport::readFile(file), before);
}

TEST_F(ReportFile, NamesInTheReportFolderMatchWhateverTheirCase)
{
    // The stored name differs in case from every lookup below, and in its extension as well.
    ASSERT_TRUE(testsupport::writeFile(path(QStringLiteral("Extracto Vivienda.QR2")), "x"));
    ASSERT_TRUE(testsupport::writeFile(path(QStringLiteral("sub/otro.qr2")), "x"));
    const QString folder = tempDir.path();
    EXPECT_EQ(findReportFile(folder, QStringLiteral("extracto vivienda.qr2")), path(QStringLiteral("Extracto Vivienda.QR2")));
    // A name without its extension still matches the ".QR2" file.
    EXPECT_EQ(findReportFile(folder, QStringLiteral("EXTRACTO VIVIENDA")), path(QStringLiteral("Extracto Vivienda.QR2")));
    // Only files directly in the folder are searched, so one in a subfolder is not found.
    EXPECT_TRUE(findReportFile(folder, QStringLiteral("otro.qr2")).isEmpty());
    // Names holding separators or ".." give an empty result instead of reaching outside the
    // folder.
    EXPECT_TRUE(findReportFile(folder, QStringLiteral("sub/otro.qr2")).isEmpty());
    EXPECT_TRUE(findReportFile(folder, QStringLiteral("../printing/x.qr2")).isEmpty());
    // An empty name matches nothing.
    EXPECT_TRUE(findReportFile(folder, QString()).isEmpty());
}

TEST_F(ReportFile, TitleIsReadFromTheFile)
{
    const QString file = path(QStringLiteral("t.qr2"));
    // A default Report has an empty title, and reading it back gives an empty string.
    Report r;
    saveReportFile(r, file);
    EXPECT_TRUE(readReportTitle(file).isEmpty());
    r.title = QStringLiteral("Cobros del mes");
    // Saving again to the same path replaces the file, so the new title is what gets read.
    saveReportFile(r, file);
    EXPECT_EQ(readReportTitle(file), QStringLiteral("Cobros del mes"));
}

} // namespace
