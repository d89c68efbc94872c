/*
 * Tests of the report engine. Each test builds a Report from bands and items over in-memory data
 * sources. It runs the report through prepareReport, or step by step through ReportPreparer, and
 * checks the prepared pages: band order, item texts and item rectangles. pendingReceipts and
 * groupedReport give a two-level grouped report that several tests share. DrainedSource and the
 * ChangedWhileDrained source record when and how a run tells its sources to drain. The report
 * keeps only pointers to its sources, so each test keeps its sources alive while the report is
 * prepared. Expected figures use a comma for decimals and dots for thousands, as the engine prints
 * them here.
 */
#include "printing/reportengine.h"

#include "filasreleidas.h"
#include "qtprinters.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>
#include <QHash>

namespace {

// A fixed print time makes Date system items print a known value, such as "05/03/2024" in the
// receipt test.
const QDateTime printedAt(QDate(2024, 3, 5), QTime(12, 0));

// Pending receipts ordered by property and tenant.
MemoryDataSource *pendingReceipts()
{
    // The caller owns the returned source, and the tests wrap it in a unique_ptr. Rows are ordered
    // by inmueble and then cliente, because group breaks fire when the group expression's value
    // changes. Worked sums: cliente 10 is 100 + 50.5 = 150.50, cliente 11 is 200, inmueble 1 is
    // 350.50, inmueble 2 is 1000 + 234.5 = 1234.50, and the grand total is 1585.
    auto *pen = new MemoryDataSource({QStringLiteral("inmueble"), QStringLiteral("ndes"),
                                      QStringLiteral("cliente"), QStringLiteral("pendiente")});
    pen->appendRow({1, QStringLiteral("Piso Mayor"), 10, 100.0});
    pen->appendRow({1, QStringLiteral("Piso Mayor"), 10, 50.5});
    pen->appendRow({1, QStringLiteral("Piso Mayor"), 11, 200.0});
    pen->appendRow({2, QStringLiteral("Local Sol"), 12, 1000.0});
    pen->appendRow({2, QStringLiteral("Local Sol"), 12, 234.5});
    return pen;
}

// Two nested groups, each tied to its footer by the footer band's name in footerBand. The outer
// group breaks on inmueble and the inner on cliente. Detail rows print pendiente, each footer sums
// it over its own group, and the summary sums it over all rows. The source is taken as a
// ReportDataSource pointer, so the drain tests can pass their own subclasses.
Report groupedReport(ReportDataSource *pen)
{
    Report r;
    r.title = QStringLiteral("Cobros pendientes");
    r.masterDataSet = QStringLiteral("pen");
    r.setDataSource(QStringLiteral("pen"), pen);
    Band outer(BandType::GroupHeader, QStringLiteral("cabInmueble"), 6);
    outer.groupExpression = QStringLiteral("inmueble");
    outer.footerBand = QStringLiteral("pieInmueble");
    outer.add(ReportItem::dataField(QStringLiteral("ndes"), {0, 0, 60, 5}, {}, QStringLiteral("ndes")));
    r.addBand(outer);
    Band inner(BandType::GroupHeader, QStringLiteral("cabCliente"), 5);
    inner.groupExpression = QStringLiteral("cliente");
    inner.footerBand = QStringLiteral("pieCliente");
    // The expression joins text and a number, so cliente 10 prints "Cliente 10", as checked in the
    // nested-groups test.
    inner.add(ReportItem::expr(QStringLiteral("cliente"), {5, 0, 40, 5}, QStringLiteral("'Cliente ' + cliente")));
    r.addBand(inner);
    r.addBand(Band(BandType::Detail, QStringLiteral("detalle"), 5))
        .add(ReportItem::dataField(QStringLiteral("importe"), {100, 0, 30, 5}, QStringLiteral("pen"),
                                   QStringLiteral("pendiente"), QStringLiteral("#,0.00")));
    r.addBand(Band(BandType::GroupFooter, QStringLiteral("pieCliente"), 5))
        .add(ReportItem::expr(QStringLiteral("sumaCliente"), {100, 0, 30, 5}, QStringLiteral("SUM(pendiente)"),
                              QStringLiteral("#,0.00")));
    Band outerFooter(BandType::GroupFooter, QStringLiteral("pieInmueble"), 5);
    outerFooter.add(ReportItem::expr(QStringLiteral("sumaInmueble"), {100, 0, 30, 5},
                                     QStringLiteral("SUM(pendiente)"), QStringLiteral("#,0.00")));
    // The footer reads the group's last record, not the next group's first.
    outerFooter.add(ReportItem::dataField(QStringLiteral("pieNombre"), {0, 0, 60, 5}, {}, QStringLiteral("ndes")));
    r.addBand(outerFooter);
    // The lowercase function name with a dataset-qualified field gives the same 1.585,00 as the
    // unqualified SUM(pendiente) used by the footers.
    r.addBand(Band(BandType::Summary, QStringLiteral("resumen"), 5))
        .add(ReportItem::expr(QStringLiteral("total"), {100, 0, 30, 5}, QStringLiteral("sum(pen.pendiente)"),
                              QStringLiteral("#,0.00")));
    return r;
}

TEST(ReportEngine, NestedGroupsPrintFooterSumsThatResetAfterTheirFooter)
{
    std::unique_ptr<MemoryDataSource> pen(pendingReceipts());
    Report r = groupedReport(pen.get());
    // Five rows at 5 to 6 mm a band fit on one page, so the band order below is the whole run.
    const PreparedReport out = prepareReport(r, {printedAt});
    ASSERT_EQ(out.pageCount(), 1);
    // Trace: cliente 10 has two details and its footer, cliente 11 has one detail and its footer,
    // then the inmueble 1 footer. Inmueble 2 has a single client, 12, with two details, then both
    // footers and finally the summary.
    EXPECT_EQ(out.bandsPrinted(),
              (QStringList{"cabInmueble", "cabCliente", "detalle", "detalle", "pieCliente", "cabCliente", "detalle",
                           "pieCliente", "pieInmueble", "cabInmueble", "cabCliente", "detalle", "detalle",
                           "pieCliente", "pieInmueble", "resumen"}));
    // The sums reset after each footer: cliente 11 shows 200,00, not 350,50 carried over from
    // cliente 10.
    EXPECT_EQ(out.textsOf("sumaCliente"), (QStringList{"150,50", "200,00", "1.234,50"}));
    EXPECT_EQ(out.textsOf("sumaInmueble"), (QStringList{"350,50", "1.234,50"}));
    EXPECT_EQ(out.textsOf("pieNombre"), (QStringList{"Piso Mayor", "Local Sol"}));
    EXPECT_EQ(out.textsOf("total"), QStringList{"1.585,00"});
    EXPECT_EQ(out.textsOf("cliente"), (QStringList{"Cliente 10", "Cliente 11", "Cliente 12"}));
}

// With the detail band disabled no amounts print, yet every group footer and the summary still add
// all five rows.
TEST(ReportEngine, DisabledDetailStillCountsInEverySum)
{
    std::unique_ptr<MemoryDataSource> pen(pendingReceipts());
    Report r = groupedReport(pen.get());
    r.setBandEnabled(QStringLiteral("detalle"), false);
    const PreparedReport out = prepareReport(r, {printedAt});
    EXPECT_FALSE(out.bandsPrinted().contains("detalle"));
    EXPECT_TRUE(out.textsOf("importe").isEmpty());
    EXPECT_EQ(out.textsOf("sumaInmueble"), (QStringList{"350,50", "1.234,50"}));
    EXPECT_EQ(out.textsOf("total"), QStringList{"1.585,00"});
}

TEST(ReportEngine, DetailRefusedByItsHookStillCounts)
{
    std::unique_ptr<MemoryDataSource> pen(pendingReceipts());
    Report r = groupedReport(pen.get());
    // The hook refuses detail rows of 100 or less, hiding the 100 and 50.5 rows. The three rows
    // above 100 print, and the total stays 1.585,00 because refused rows still count.
    r.beforePrint = [](Report &rep, Band &b) {
        return b.name != u"detalle" || rep.currentValue({}, QStringLiteral("pendiente")).toDouble() > 100;
    };
    const PreparedReport out = prepareReport(r, {printedAt});
    EXPECT_EQ(out.textsOf("importe"), (QStringList{"200,00", "1.000,00", "234,50"}));
    EXPECT_EQ(out.textsOf("total"), QStringList{"1.585,00"});
}

TEST(ReportEngine, SwitchedOffGroupNeitherBreaksNorPrintsItsFooter)
{
    std::unique_ptr<MemoryDataSource> pen(pendingReceipts());
    Report r = groupedReport(pen.get());
    // Disabling the inner group header removes its breaks and its footer. The outer group keeps
    // breaking on inmueble, with unchanged sums.
    r.setBandEnabled(QStringLiteral("cabCliente"), false);
    const PreparedReport out = prepareReport(r, {printedAt});
    EXPECT_TRUE(out.textsOf("sumaCliente").isEmpty());
    EXPECT_EQ(out.textsOf("sumaInmueble"), (QStringList{"350,50", "1.234,50"}));
}

TEST(ReportEngine, ChildBandFollowsItsParentOnlyWhileItsHookAllows)
{
    // Eighty rows of 5 mm details overflow the first page, so the page header and its child band
    // get a second chance to print.
    auto caja = std::make_unique<MemoryDataSource>(QStringList{"fpago", "debe"});
    for (int i = 0; i < 80; ++i)
        caja->appendRow({2, 10.0});
    Report r;
    r.masterDataSet = QStringLiteral("caja");
    r.setDataSource(QStringLiteral("caja"), caja.get());
    r.addBand(Band(BandType::PageHeader, QStringLiteral("cabecera"), 10))
        .add(ReportItem::label(QStringLiteral("titulo"), {0, 0, 80, 6}, QStringLiteral("Movimientos de caja")));
    Band child(BandType::Child, QStringLiteral("sinEfectivo"), 6);
    child.parentBand = QStringLiteral("cabecera");
    // Every row has fpago 2, so the print condition alone would let the child print after every
    // page header. The beforePrint hook is what limits it.
    child.printCondition = QStringLiteral("fpago <> 1");
    child.add(ReportItem::label(QStringLiteral("aviso"), {0, 0, 100, 6}, QStringLiteral("NO HAY MOVIMIENTOS DE EFECTIVO")));
    r.addBand(child);
    r.addBand(Band(BandType::Detail, QStringLiteral("detalle"), 5))
        .add(ReportItem::dataField(QStringLiteral("debe"), {0, 0, 30, 5}, {}, QStringLiteral("debe"), QStringLiteral("#,0.00")));
    bool shown = false;
    // onStart resets the flag at the start of every preparation. Without the reset a second
    // prepareReport would print the notice zero times.
    r.onStart = [&](Report &) { shown = false; };
    // The hook passes every other band and lets sinEfectivo through only the first time it is
    // asked.
    r.beforePrint = [&](Report &, Band &b) {
        if (b.name != u"sinEfectivo")
            return true;
        const bool first = !shown;
        shown = true;
        return first;
    };
    const PreparedReport out = prepareReport(r, {printedAt});
    ASSERT_GE(out.pageCount(), 2);
    EXPECT_EQ(out.textsOf("titulo").size(), out.pageCount());
    EXPECT_EQ(out.textsOf("aviso"), QStringList{"NO HAY MOVIMIENTOS DE EFECTIVO"});
    EXPECT_EQ(out.pages[0].textsOf("aviso").size(), 1);
    // Prepared twice, the report starts over.
    EXPECT_EQ(prepareReport(r, {printedAt}).textsOf("aviso").size(), 1);
}

// A long list over several A4 pages with page header, column header and page
// footer: every detail fits inside the margins above the footer.
TEST(ReportEngine, PageBreaksRepeatHeadersAndReadTheFirstRowOfEachPage)
{
    // A hundred and twenty rows with 6 mm details run over at least three A4 pages.
    auto rows = std::make_unique<MemoryDataSource>(QStringList{"codigo", "nombre"});
    for (int i = 1; i <= 120; ++i)
        rows->appendRow({i, QStringLiteral("Inquilino %1").arg(i)});
    Report r;
    r.masterDataSet = QStringLiteral("cli");
    r.setDataSource(QStringLiteral("cli"), rows.get());
    r.addBand(Band(BandType::PageHeader, QStringLiteral("cabecera"), 12))
        .add(ReportItem::dataField(QStringLiteral("primero"), {0, 0, 60, 5}, QStringLiteral("cli"), QStringLiteral("nombre")))
        .add(ReportItem::system(QStringLiteral("pagina"), {150, 0, 30, 5}, SystemDataKind::PageNumber));
    r.addBand(Band(BandType::ColumnHeader, QStringLiteral("columnas"), 6))
        .add(ReportItem::label(QStringLiteral("colNombre"), {0, 0, 60, 5}, QStringLiteral("Nombre")));
    // The title band is added after the page and column headers, yet it prints only once while
    // those headers repeat on every page.
    r.addBand(Band(BandType::Title, QStringLiteral("titulo"), 15))
        .add(ReportItem::label(QStringLiteral("tit"), {0, 0, 100, 8}, QStringLiteral("Informe clientes numericos")));
    r.addBand(Band(BandType::Detail, QStringLiteral("detalle"), 6))
        .add(ReportItem::dataField(QStringLiteral("nombre"), {0, 0, 60, 5}, {}, QStringLiteral("nombre")));
    r.addBand(Band(BandType::PageFooter, QStringLiteral("pie"), 8))
        .add(ReportItem::expr(QStringLiteral("piePagina"), {0, 0, 60, 5}, QStringLiteral("'Página ' + page")));
    const PreparedReport out = prepareReport(r, {printedAt});

    ASSERT_GE(out.pageCount(), 3);
    EXPECT_EQ(out.textsOf("tit").size(), 1);
    EXPECT_EQ(out.textsOf("colNombre").size(), out.pageCount());
    EXPECT_EQ(out.textsOf("nombre").size(), 120);
    // The footer's top edge as the test takes it: A4 height 297 mm, minus a 10 mm bottom margin,
    // minus the 8 mm footer height, which gives 279.
    const double footerTop = 297 - 10 - 8;
    int row = 1;
    for (int p = 0; p < out.pageCount(); ++p) {
        const PreparedPage &page = out.pages[p];
        // The page header shows the row that is current when it prints: the page's first.
        EXPECT_EQ(page.textsOf("primero"), QStringList{QStringLiteral("Inquilino %1").arg(row)}) << "página " << p + 1;
        EXPECT_EQ(page.textsOf("pagina"), QStringList{QString::number(p + 1)});
        EXPECT_EQ(page.textsOf("piePagina"), QStringList{QStringLiteral("Página %1").arg(p + 1)});
        for (const PageItem &i : page.items) {
            if (i.bandName == u"detalle") {
                // Details end above the footer, and 1e-6 absorbs floating-point error.
                EXPECT_LE(i.rect.bottom(), footerTop + 1e-6);
                // 10 + 12 + 6 = 28 mm is the top margin plus page header plus column header. On
                // the first page the title pushes details lower still, so this is only a lower
                // bound.
                EXPECT_GE(i.rect.top(), 10 + 12 + 6 - 1e-6);
            }
            if (i.bandName == u"pie") {
                // The page footer sits at exactly the same place on every page, including the
                // last, shorter one.
                EXPECT_DOUBLE_EQ(i.rect.top(), footerTop);
            }
        }
        // Advances to the number of the first row on the next page, which that page's header must
        // show.
        row += int(page.textsOf("nombre").size());
    }
}

// A group footer that no longer fits opens the next page: that page's header
// reads the record about to print, the footer still its own group's last.
TEST(ReportEngine, FooterMovedToANewPageKeepsItsGroupButTheHeaderReadsTheNextRow)
{
    // Fifty 5 mm rows of group A fit on the first page, but A's 30 mm footer does not. The footer
    // therefore opens page two, followed by the single B row.
    MemoryDataSource rows({QStringLiteral("grupo"), QStringLiteral("nombre"), QStringLiteral("importe")});
    for (int i = 1; i <= 50; ++i)
        rows.appendRow({QStringLiteral("A"), QStringLiteral("A%1").arg(i), 1.0});
    rows.appendRow({QStringLiteral("B"), QStringLiteral("B1"), 2.0});
    Report r;
    r.masterDataSet = QStringLiteral("d");
    r.setDataSource(QStringLiteral("d"), &rows);
    r.addBand(Band(BandType::PageHeader, QStringLiteral("cab"), 10))
        .add(ReportItem::dataField(QStringLiteral("cabNombre"), {0, 0, 40, 5}, {}, QStringLiteral("nombre")));
    // A zero-height group header prints nothing but still drives the breaks and footers.
    Band group(BandType::GroupHeader, QStringLiteral("g"), 0);
    group.groupExpression = QStringLiteral("grupo");
    group.footerBand = QStringLiteral("pie");
    r.addBand(group);
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 5))
        .add(ReportItem::dataField(QStringLiteral("nombre"), {0, 0, 40, 5}, {}, QStringLiteral("nombre")));
    r.addBand(Band(BandType::GroupFooter, QStringLiteral("pie"), 30))
        .add(ReportItem::dataField(QStringLiteral("pieGrupo"), {0, 0, 20, 5}, {}, QStringLiteral("grupo")))
        .add(ReportItem::expr(QStringLiteral("pieSuma"), {30, 0, 20, 5}, QStringLiteral("SUM(importe)"), QStringLiteral("0.00")));
    const PreparedReport out = prepareReport(r, {printedAt});
    ASSERT_EQ(out.pageCount(), 2);
    EXPECT_EQ(out.pages[0].textsOf("nombre").size(), 50);
    // The new page's header reads B1, the record about to print, while the A footer that opens
    // that page still shows A and its sum 50,00.
    EXPECT_EQ(out.pages[1].textsOf("cabNombre"), QStringList{"B1"});
    EXPECT_EQ(out.pages[1].textsOf("pieGrupo"), (QStringList{"A", "B"}));
    EXPECT_EQ(out.pages[1].textsOf("pieSuma"), (QStringList{"50,00", "2,00"}));
}

// The record that no longer fits moves to the next page and counts there:
// each page footer adds exactly the rows printed above it, the summary all.
TEST(ReportEngine, PageFooterSumCountsTheRowsOfItsOwnPage)
{
    // Amounts are 1.25 to 137.50. Their total is 1.25 × 6105 = 7631.25 over 110 rows of 6 mm,
    // which take three pages.
    MemoryDataSource rows({QStringLiteral("importe")});
    double total = 0;
    for (int i = 1; i <= 110; ++i) {
        rows.appendRow({i * 1.25});
        total += i * 1.25;
    }
    Report r;
    r.masterDataSet = QStringLiteral("d");
    r.setDataSource(QStringLiteral("d"), &rows);
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 6))
        .add(ReportItem::dataField(QStringLiteral("importe"), {0, 0, 30, 5}, {}, QStringLiteral("importe"),
                                   QStringLiteral("0.00")));
    r.addBand(Band(BandType::PageFooter, QStringLiteral("pie"), 10))
        .add(ReportItem::expr(QStringLiteral("sumaPagina"), {0, 0, 30, 5}, QStringLiteral("SUM(importe)"),
                              QStringLiteral("0.00")));
    r.addBand(Band(BandType::Summary, QStringLiteral("res"), 6))
        .add(ReportItem::expr(QStringLiteral("total"), {0, 0, 30, 5}, QStringLiteral("SUM(importe)"),
                              QStringLiteral("0.00")));
    const PreparedReport out = prepareReport(r, {printedAt});
    ASSERT_EQ(out.pageCount(), 3);
    int printed = 0;
    for (int p = 0; p < out.pageCount(); ++p) {
        double onPage = 0;
        for (const QString &t : out.pages[p].textsOf("importe"))
            onPage += QString(t).replace(u',', u'.').toDouble();
        printed += int(out.pages[p].textsOf("importe").size());
        // Each page footer's sum equals the amounts printed on that page. A row pushed to the next
        // page counts there, not where it failed to fit.
        EXPECT_EQ(out.pages[p].textsOf("sumaPagina"),
                  QStringList{QString::number(onPage, 'f', 2).replace(u'.', u',')}) << "página " << p + 1;
    }
    EXPECT_EQ(printed, 110);
    EXPECT_EQ(out.textsOf("total"), QStringList{QString::number(total, 'f', 2).replace(u'.', u',')});
}

// Amounts stored with more decimals than they print: each group total, page
// total and grand total is the sum of the figures printed above it, with the
// decimals of the total's own mask (a negative section's for negative rows).
TEST(ReportEngine, TotalsAddTheAmountsAsPrinted)
{
    // Group A: three half cents each print 0,01, and the footer prints 0,03. Group B prints
    // 10.000,00, 7.902,00, 0,00 and 0,45, summing to 17.902,45. Group C prints -1 twice, summing
    // to -2. The grand total 0,03 + 17.902,45 − 2 = 17.900,48.
    MemoryDataSource rows({QStringLiteral("grupo"), QStringLiteral("importe")});
    // Three half cents print 0,01 each (0,03) where their sum would print 0,02.
    for (double v : {0.005, 0.005, 0.005})
        rows.appendRow({QStringLiteral("A"), v});
    // Rows that print 17.902,45 where their sum would print 17.902,46.
    for (double v : {10000.004, 7902.004, 0.004, 0.445})
        rows.appendRow({QStringLiteral("B"), v});
    // Negative amounts with a negative section of whole units.
    for (double v : {-1.4, -1.4})
        rows.appendRow({QStringLiteral("C"), v});
    Report r;
    r.masterDataSet = QStringLiteral("d");
    r.setDataSource(QStringLiteral("d"), &rows);
    Band group(BandType::GroupHeader, QStringLiteral("g"), 0);
    group.groupExpression = QStringLiteral("grupo");
    group.footerBand = QStringLiteral("pie");
    r.addBand(group);
    // Two sections split by ';': the first formats positive amounts with two decimals, the second
    // negative amounts as whole units with a minus sign.
    const QString mascara = QStringLiteral("#,0.00;-#,0");
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 5))
        .add(ReportItem::dataField(QStringLiteral("importe"), {0, 0, 30, 5}, {}, QStringLiteral("importe"), mascara));
    r.addBand(Band(BandType::GroupFooter, QStringLiteral("pie"), 5))
        .add(ReportItem::expr(QStringLiteral("suma"), {0, 0, 30, 5}, QStringLiteral("SUM(importe)"), mascara));
    r.addBand(Band(BandType::Summary, QStringLiteral("res"), 5))
        .add(ReportItem::expr(QStringLiteral("total"), {0, 0, 30, 5}, QStringLiteral("SUM(importe)"), mascara))
        .add(ReportItem::expr(QStringLiteral("bruto"), {40, 0, 30, 5}, QStringLiteral("SUM(importe)")));
    const PreparedReport out = prepareReport(r, {printedAt});
    EXPECT_EQ(out.textsOf("importe"),
              (QStringList{"0,01", "0,01", "0,01", "10.000,00", "7.902,00", "0,00", "0,45", "-1", "-1"}));
    EXPECT_EQ(out.textsOf("suma"), (QStringList{"0,03", "17.902,45", "-2"}));
    EXPECT_EQ(out.textsOf("total"), QStringList{"17.900,48"});
    // A sum with no number mask adds the amounts as stored.
    EXPECT_EQ(out.textsOf("bruto"), QStringList{"17899,672"});
}

TEST(ReportEngine, PageHeaderAndFooterFlagsForFirstAndLastPage)
{
    auto rows = std::make_unique<MemoryDataSource>(QStringList{"n"});
    for (int i = 0; i < 100; ++i)
        rows->appendRow({i});
    Report r;
    r.masterDataSet = QStringLiteral("d");
    r.setDataSource(QStringLiteral("d"), rows.get());
    Band header(BandType::PageHeader, QStringLiteral("cab"), 10);
    // The page header is suppressed on page one only, and the page footer on the last page only. A
    // hundred 6 mm rows give at least two pages, so both flags show.
    header.printOnFirstPage = false;
    header.add(ReportItem::label(QStringLiteral("cabTexto"), {0, 0, 40, 5}, QStringLiteral("cabecera")));
    r.addBand(header);
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 6))
        .add(ReportItem::dataField(QStringLiteral("n"), {0, 0, 20, 5}, {}, QStringLiteral("n")));
    Band footer(BandType::PageFooter, QStringLiteral("pie"), 10);
    footer.printOnLastPage = false;
    footer.add(ReportItem::label(QStringLiteral("pieTexto"), {0, 0, 40, 5}, QStringLiteral("sigue")));
    r.addBand(footer);
    const PreparedReport out = prepareReport(r, {printedAt});
    ASSERT_GE(out.pageCount(), 2);
    EXPECT_TRUE(out.pages.first().textsOf("cabTexto").isEmpty());
    EXPECT_EQ(out.pages.last().textsOf("cabTexto").size(), 1);
    EXPECT_EQ(out.pages.first().textsOf("pieTexto").size(), 1);
    EXPECT_TRUE(out.pages.last().textsOf("pieTexto").isEmpty());
}

TEST(ReportEngine, EmptySourcePrintsNothingUnlessPrintIfEmpty)
{
    // With no rows the run yields an empty PreparedReport, with no page header and no summary,
    // unless printIfEmpty is set.
    MemoryDataSource empty({QStringLiteral("importe")});
    Report r;
    r.masterDataSet = QStringLiteral("q");
    r.setDataSource(QStringLiteral("q"), &empty);
    r.addBand(Band(BandType::PageHeader, QStringLiteral("cab"), 10))
        .add(ReportItem::label(QStringLiteral("titulo"), {0, 0, 40, 5}, QStringLiteral("Listado")));
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 5))
        .add(ReportItem::dataField(QStringLiteral("importe"), {0, 0, 20, 5}, {}, QStringLiteral("importe")));
    r.addBand(Band(BandType::Summary, QStringLiteral("res"), 5))
        .add(ReportItem::expr(QStringLiteral("total"), {0, 0, 20, 5}, QStringLiteral("SUM(importe)"), QStringLiteral("#,0.00")));
    EXPECT_TRUE(prepareReport(r, {printedAt}).isEmpty());

    r.printIfEmpty = true;
    const PreparedReport out = prepareReport(r, {printedAt});
    ASSERT_EQ(out.pageCount(), 1);
    // With printIfEmpty the page header and summary print, the detail does not, and SUM over no
    // rows formats as 0,00.
    EXPECT_EQ(out.bandsPrinted(), (QStringList{"cab", "res"}));
    EXPECT_EQ(out.textsOf("total"), QStringList{"0,00"});
}

// A receipt: no dataset, one framed detail band printed once, labels set by
// name from code, fields read from sources the report does not iterate.
TEST(ReportEngine, ReportWithoutMasterPrintsItsDetailOnceWithCurrentRecords)
{
    MemoryDataSource cli({QStringLiteral("nombre"), QStringLiteral("cif")});
    cli.appendRow({QStringLiteral("ANA PÉREZ"), QStringLiteral("11111111H")});
    cli.appendRow({QStringLiteral("LUIS GIL"), QStringLiteral("22222222J")});
    // The cursor on the second record: with no master dataset nothing iterates, so fields read
    // whatever record each source stands on.
    cli.moveTo(1);
    Report r;
    r.setDataSource(QStringLiteral("cli"), &cli);
    Band band(BandType::Detail, QStringLiteral("recibo"), 90);
    // Four frame sides 0.3 mm wide. The engine emits them as four Line items with no item name,
    // which is what the count below relies on.
    band.frame = {true, true, true, true, 0.3};
    band.add(ReportItem::label(QStringLiteral("mrecibo"), {0, 0, 40, 6}, QString()));
    band.add(ReportItem::dataField(QStringLiteral("nomcli"), {0, 10, 80, 6}, QStringLiteral("cli"), QStringLiteral("nombre")));
    band.add(ReportItem::system(QStringLiteral("fecha"), {0, 20, 40, 6}, SystemDataKind::Date));
    band.add(ReportItem::rectangle(QStringLiteral("caja"), {0, 30, 50, 20}));
    r.addBand(band);
    // setItemText finds the item by name before preparation and replaces its text. An unknown name
    // throws ReportError instead of being ignored.
    r.setItemText(QStringLiteral("mrecibo"), QStringLiteral("A125"));
    EXPECT_THROW(r.setItemText(QStringLiteral("noexiste"), QString()), ReportError);

    const PreparedReport out = prepareReport(r, {printedAt});
    ASSERT_EQ(out.pageCount(), 1);
    EXPECT_EQ(out.textsOf("mrecibo"), QStringList{"A125"});
    EXPECT_EQ(out.textsOf("nomcli"), QStringList{"LUIS GIL"});
    EXPECT_EQ(out.textsOf("fecha"), QStringList{"05/03/2024"});
    int frameLines = 0;
    for (const PageItem &i : out.pages[0].items)
        frameLines += i.kind == PageItem::Line && i.itemName.isEmpty();
    EXPECT_EQ(frameLines, 4);
}

TEST(ReportEngine, SubDetailIteratesTheDetailOfEachMasterRecordAndSumsIt)
{
    MemoryDataSource alb({QStringLiteral("albaran")});
    alb.appendRow({1});
    alb.appendRow({2});
    MemoryDataSource lalb({QStringLiteral("albaran"), QStringLiteral("concepto"), QStringLiteral("precio")});
    lalb.appendRow({1, QStringLiteral("ALQUILER"), 500.0});
    lalb.appendRow({2, QStringLiteral("ALQUILER"), 650.0});
    lalb.appendRow({2, QStringLiteral("COMUNIDAD"), 40.0});
    // Links lalb to alb on the albaran field of each, so that lalb offers only the lines of alb's
    // current record.
    lalb.setMasterLink(&alb, QStringLiteral("albaran"), QStringLiteral("albaran"));
    Report r;
    r.masterDataSet = QStringLiteral("alb");
    r.setDataSource(QStringLiteral("alb"), &alb);
    r.setDataSource(QStringLiteral("lalb"), &lalb);
    Band group(BandType::GroupHeader, QStringLiteral("cabFactura"), 6);
    group.groupExpression = QStringLiteral("alb.albaran");
    group.footerBand = QStringLiteral("pieFactura");
    r.addBand(group);
    r.addBand(Band(BandType::Detail, QStringLiteral("cab"), 6))
        .add(ReportItem::dataField(QStringLiteral("num"), {0, 0, 20, 5}, QStringLiteral("alb"), QStringLiteral("albaran")));
    // A SubDetail band iterates its own dataSet once for each master record, after that record's
    // detail band.
    Band lines(BandType::SubDetail, QStringLiteral("lineas"), 5);
    lines.dataSet = QStringLiteral("lalb");
    lines.add(ReportItem::dataField(QStringLiteral("concepto"), {10, 0, 40, 5}, QStringLiteral("lalb"), QStringLiteral("concepto")));
    r.addBand(lines);
    r.addBand(Band(BandType::GroupFooter, QStringLiteral("pieFactura"), 6))
        .add(ReportItem::expr(QStringLiteral("totalFactura"), {0, 0, 30, 5}, QStringLiteral("SUM(lalb.precio)"), QStringLiteral("#,0.00")));
    const PreparedReport out = prepareReport(r, {printedAt});
    EXPECT_EQ(out.textsOf("concepto"), (QStringList{"ALQUILER", "ALQUILER", "COMUNIDAD"}));
    // The invoice footer sums the linked lines of its own invoice: 500 for invoice 1 and 650 + 40
    // = 690 for invoice 2.
    EXPECT_EQ(out.textsOf("totalFactura"), (QStringList{"500,00", "690,00"}));
}

TEST(ReportEngine, ItemConditionsAndWrappedTextGrowTheBand)
{
    MemoryDataSource rows({QStringLiteral("nombre"), QStringLiteral("ne"), QStringLiteral("des")});
    rows.appendRow({QStringLiteral("A"), QStringLiteral("S"),
                    QStringLiteral("Una descripción bastante larga que no cabe en una sola línea del informe")});
    rows.appendRow({QStringLiteral("B"), QStringLiteral("N"), QStringLiteral("Corta")});
    Report r;
    r.masterDataSet = QStringLiteral("f");
    r.setDataSource(QStringLiteral("f"), &rows);
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 5))
        .add(ReportItem::label(QStringLiteral("marca"), {0, 0, 3, 5}, QStringLiteral("*")).when(QStringLiteral("ne = 'S'")))
        .add(ReportItem::dataField(QStringLiteral("des"), {5, 0, 30, 5}, {}, QStringLiteral("des")).wrap().autoSized());
    const PreparedReport out = prepareReport(r, {printedAt});
    EXPECT_EQ(out.textsOf("marca"), QStringList{"*"});
    QVector<QRectF> desRects;
    for (const PageItem &i : out.pages[0].items)
        if (i.itemName == u"des")
            desRects << i.rect;
    ASSERT_EQ(desRects.size(), 2);
    // Two or more wrapped lines make the first row's item taller than 9 mm, and the second row
    // starts below it instead of overlapping.
    EXPECT_GT(desRects[0].height(), 9.0);
    EXPECT_GE(desRects[1].top(), desRects[0].bottom() - 1e-6);
}

TEST(ReportEngine, ImagesComeEmbeddedOrFromABlobField)
{
    QImage photo(20, 10, QImage::Format_RGB32);
    photo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    MemoryDataSource fotos({QStringLiteral("foto")});
    fotos.appendRow({png});
    // Bytes that do not decode as an image leave the second detail with no Image item.
    fotos.appendRow({QByteArray("no es una imagen")});
    Report r;
    r.masterDataSet = QStringLiteral("fotos");
    r.setDataSource(QStringLiteral("fotos"), &fotos);
    QImage logo(4, 4, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    r.addBand(Band(BandType::Title, QStringLiteral("tit"), 10)).add(ReportItem::picture(QStringLiteral("logo"), {0, 0, 8, 8}, logo));
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 30))
        .add(ReportItem::fieldPicture(QStringLiteral("foto"), {0, 0, 40, 20}, QStringLiteral("fotos"), QStringLiteral("foto")));
    const PreparedReport out = prepareReport(r, {printedAt});
    QVector<QImage> images;
    for (const PageItem &i : out.pages[0].items)
        if (i.kind == PageItem::Image)
            images << i.image;
    // The title's embedded logo comes first (blue), then the one photo decoded from the blob at
    // its own 20 × 10 pixel size.
    ASSERT_EQ(images.size(), 2); // the damaged blob prints nothing
    EXPECT_EQ(images[0].pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(images[1].size(), QSize(20, 10));
}

TEST(ReportEngine, AutoSizedLabelsGrowAwayFromTheirAlignment)
{
    const QString text = QStringLiteral("Un texto mucho más largo que su caja");
    Report r;
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 10))
        .add(ReportItem::label(QStringLiteral("izq"), {20, 0, 10, 5}, text).autoSized())
        .add(ReportItem::label(QStringLiteral("der"), {150, 0, 10, 5}, text).autoSized().align(Qt::AlignRight))
        .add(ReportItem::label(QStringLiteral("fijo"), {20, 5, 10, 5}, text));
    const PreparedReport out = prepareReport(r, {printedAt});
    QHash<QString, QRectF> rects;
    for (const PageItem &i : out.pages[0].items)
        rects.insert(i.itemName, i.rect);
    // Item rectangles on the page include the left margin, while band coordinates start at zero.
    const double left = r.page.leftMargin;
    // A left-aligned autoSized label keeps its left edge and grows to the right, past its 10 mm
    // box.
    EXPECT_DOUBLE_EQ(rects["izq"].left(), left + 20);
    EXPECT_GT(rects["izq"].width(), 40);
    // A right-aligned one keeps its right edge at 150 + 10 and grows to the left. The label
    // without autoSized keeps its 10 mm width.
    EXPECT_DOUBLE_EQ(rects["der"].right(), left + 160);
    EXPECT_LT(rects["der"].left(), left + 120);
    EXPECT_DOUBLE_EQ(rects["fijo"].width(), 10);
}

TEST(ReportEngine, OneLineTextsKeepToTheirColumn)
{
    // In the 8 point font this name is far wider than its 40 mm column, so a one-line field must
    // be cut short.
    const QString largo = QStringLiteral("ÁLVAREZ DE LA FUENTE Y MARTÍNEZ DEL CAMPO, JOSÉ MARÍA");   // 53 letters
    MemoryDataSource rows({QStringLiteral("nombre"), QStringLiteral("importe"), QStringLiteral("fecha")});
    rows.appendRow({largo, 1234567890.25, QDate(2026, 2, 28)});
    rows.appendRow({QStringLiteral("PÉREZ, ANA"), 1.5, QDate(2026, 3, 1)});
    Report r;
    r.masterDataSet = QStringLiteral("f");
    r.setDataSource(QStringLiteral("f"), &rows);
    ItemFont f;
    f.pointSize = 8;
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 5))
        .add(ReportItem::dataField(QStringLiteral("nombre"), {0, 0, 40, 5}, {}, QStringLiteral("nombre")).withFont(f))
        .add(ReportItem::label(QStringLiteral("rotulo"), {42, 0, 12, 5}, QStringLiteral("Piso Paterna")).withFont(f))
        .add(ReportItem::expr(QStringLiteral("mayus"), {56, 0, 20, 5}, QStringLiteral("UPPER(nombre)")).withFont(f))
        // Numbers and dates never lose a digit, whatever their column.
        .add(ReportItem::dataField(QStringLiteral("importe"), {80, 0, 8, 5}, {}, QStringLiteral("importe"),
                                   QStringLiteral("#,0.00")).withFont(f))
        .add(ReportItem::dataField(QStringLiteral("fecha"), {90, 0, 5, 5}, {}, QStringLiteral("fecha")).withFont(f))
        // Wrapped and growing texts keep all their words.
        .add(ReportItem::dataField(QStringLiteral("envuelto"), {100, 0, 30, 5}, {}, QStringLiteral("nombre"))
                 .withFont(f).wrap())
        .add(ReportItem::dataField(QStringLiteral("crece"), {140, 0, 10, 5}, {}, QStringLiteral("nombre"))
                 .withFont(f).autoSized());
    const PreparedReport out = prepareReport(r, {printedAt});
    const QStringList nombres = out.textsOf("nombre");
    ASSERT_EQ(nombres.size(), 2);
    // The cut text ends in U+2026, the horizontal ellipsis, and everything before it is a leading
    // part of the original. A short name prints whole.
    EXPECT_TRUE(nombres[0].endsWith(QChar(0x2026))) << nombres[0].toStdString();
    EXPECT_TRUE(largo.startsWith(nombres[0].chopped(1))) << nombres[0].toStdString();
    EXPECT_EQ(nombres[1], "PÉREZ, ANA");
    for (const PageItem &i : out.pages[0].items) {
        if (i.itemName == u"nombre" || i.itemName == u"rotulo" || i.itemName == u"mayus") {
            // The same measure the engine uses: every one-line text, labels and expressions
            // included, fits inside its rectangle.
            EXPECT_LE(measureText(i.font, i.text, 0, false).width(), i.rect.width() + 1e-6)
                << i.itemName.toStdString() << " " << i.text.toStdString();
        }
    }
    // The 8 mm amount and 5 mm date columns are too narrow for their values, yet they print in
    // full.
    EXPECT_EQ(out.textsOf("importe"), (QStringList{"1.234.567.890,25", "1,50"}));
    EXPECT_EQ(out.textsOf("fecha"), (QStringList{"28/02/2026", "01/03/2026"}));
    // Wrapped and autoSized fields keep the whole name rather than the shortened one.
    EXPECT_EQ(out.textsOf("envuelto").value(0), largo);
    EXPECT_EQ(out.textsOf("crece").value(0), largo);
}

TEST(ReportEngine, FaultsAreReportedClearly)
{
    MemoryDataSource rows({QStringLiteral("x")});
    Report r;
    // A masterDataSet with no registered source is refused before anything is laid out.
    r.masterDataSet = QStringLiteral("nada");
    EXPECT_THROW(prepareReport(r), ReportError);
    r.masterDataSet.clear();
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 5))
        .add(ReportItem::expr(QStringLiteral("mal"), {0, 0, 10, 5}, QStringLiteral("1 +")));
    try {
        prepareReport(r);
        FAIL();
    } catch (const ReportError &e) {
        // A bad expression names its item in the message, so the faulty item can be found.
        EXPECT_TRUE(e.message().contains(QStringLiteral("mal")));
    }

    // A field of a source the report does not have.
    Report typo;
    typo.addBand(Band(BandType::Detail, QStringLiteral("det"), 5))
        .add(ReportItem::expr(QStringLiteral("t"), {0, 0, 10, 5}, QStringLiteral("clli.nombre")));
    EXPECT_THROW(prepareReport(typo), ReportError);

    // Child bands that lead back to themselves.
    Report loop;
    // Two child bands whose parentBand names point at each other, and below them a band that is
    // its own parent. Both are refused instead of looping.
    Band a(BandType::Child, QStringLiteral("a"), 5);
    a.parentBand = QStringLiteral("b");
    Band b(BandType::Child, QStringLiteral("b"), 5);
    b.parentBand = QStringLiteral("a");
    loop.addBand(Band(BandType::Detail, QStringLiteral("det"), 5));
    loop.addBand(a);
    loop.addBand(b);
    EXPECT_THROW(prepareReport(loop), ReportError);
    Band self(BandType::Child, QStringLiteral("yo"), 5);
    self.parentBand = QStringLiteral("yo");
    Report selfLoop;
    selfLoop.addBand(self);
    EXPECT_THROW(prepareReport(selfLoop), ReportError);
}

} // namespace

namespace {

// Notes when the run tells it to drain, on which record and how many rows;
// its drain takes parts calls.
class DrainedSource : public MemoryDataSource {
public:
    using MemoryDataSource::MemoryDataSource;
    // Records the cursor position and row count of each call. It returns true, meaning more to
    // drain, until the parts-th call: with parts 4, calls one to three return true and the fourth
    // returns false.
    bool drain(int rows) override
    {
        drainedAt << position();
        partRows << rows;
        return drainedAt.size() < parts;
    }
    QList<int> drainedAt;
    QList<int> partRows;
    int parts = 1;
};

} // namespace

// A run tells its sources to let go of their data once, as soon as its first
// page is out and before the second is laid out; one that ends on its first
// page has nothing to let go of.
TEST(ReportEngine, SourcesDrainOnceTheFirstPageIsOut)
{
    DrainedSource pen({QStringLiteral("inmueble"), QStringLiteral("ndes"), QStringLiteral("cliente"),
                       QStringLiteral("pendiente")});
    // k / 50 gives eight properties and k / 10 gives forty clients, enough rows for several pages.
    for (int k = 0; k < 400; ++k)
        pen.appendRow({k / 50, QStringLiteral("Inmueble %1").arg(k / 50), k / 10, 1.0 * k});
    Report r = groupedReport(&pen);
    {
        ReportPreparer p(r, {printedAt});
        // Steps until the first page exists. No drain may happen before then.
        while (p.pages().isEmpty() && p.step()) {
        }
        EXPECT_TRUE(pen.drainedAt.isEmpty());
        // The very next step drains, once, with the cursor somewhere inside the rows, not at
        // either end.
        ASSERT_TRUE(p.step());
        ASSERT_EQ(pen.drainedAt.size(), 1);
        EXPECT_GT(pen.drainedAt.first(), 0);
        EXPECT_LT(pen.drainedAt.first(), 400);
        // The remaining steps lay out the rest of the report without draining again.
        while (p.step()) {
        }
        EXPECT_EQ(pen.drainedAt.size(), 1);
        EXPECT_GT(p.pages().pageCount(), 2);
    }
    pen.drainedAt.clear();
    // prepareReport runs the same steps, so it also drains exactly once.
    prepareReport(r, {printedAt});
    EXPECT_EQ(pen.drainedAt.size(), 1);

    // A single row ends on the first page, and a run that never needs a second page never drains.
    DrainedSource corto({QStringLiteral("inmueble"), QStringLiteral("ndes"), QStringLiteral("cliente"),
                         QStringLiteral("pendiente")});
    corto.appendRow({1, QStringLiteral("Piso Mayor"), 10, 100.0});
    Report breve = groupedReport(&corto);
    EXPECT_EQ(prepareReport(breve, {printedAt}).pageCount(), 1);
    EXPECT_TRUE(corto.drainedAt.isEmpty());
}

// A source whose rows take several parts to drain has one part a step, with
// nothing laid out meanwhile and its record left where it was; then the run
// goes on, and its pages are those of a run whose source drains at once.
TEST(ReportEngine, ASourceDrainsAPartAStepBeforeMorePagesAreLaidOut)
{
    DrainedSource pen({QStringLiteral("inmueble"), QStringLiteral("ndes"), QStringLiteral("cliente"),
                       QStringLiteral("pendiente")});
    for (int k = 0; k < 400; ++k)
        pen.appendRow({k / 50, QStringLiteral("Inmueble %1").arg(k / 50), k / 10, 1.0 * k});
    Report r = groupedReport(&pen);
    const PreparedReport once = prepareReport(r, {printedAt});
    pen.drainedAt.clear();
    pen.partRows.clear();
    // From here drain reports more to come for three calls and finishes on the fourth.
    pen.parts = 4;

    // The second option is the row count passed to each drain call, 25 here, as partRows shows at
    // the end.
    ReportPreparer p(r, {printedAt, 25});
    while (p.pages().isEmpty() && p.step()) {
    }
    const int first = p.pages().pageCount();
    EXPECT_FALSE(p.draining());
    // Each of three steps drains one part and lays out nothing. The record stays where the first
    // page left it, which is why all positions are equal.
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(p.step());
        EXPECT_TRUE(p.draining());
        EXPECT_EQ(p.pages().pageCount(), first);
        EXPECT_EQ(pen.drainedAt.size(), k);
    }
    EXPECT_EQ(pen.drainedAt, QList<int>(3, pen.drainedAt.first()));
    // The step whose drain returns false goes straight on to lay out the next page.
    ASSERT_TRUE(p.step());   // the last part, and the next page
    EXPECT_FALSE(p.draining());
    EXPECT_EQ(pen.drainedAt.size(), 4);
    EXPECT_EQ(p.pages().pageCount(), first + 1);
    while (p.step()) {
    }
    EXPECT_EQ(pen.partRows, QList<int>(4, 25));
    // Draining in parts changes no page compared with the one-call drain run above.
    EXPECT_EQ(p.pages().texts(), once.texts());
}

namespace {

// 400 rows before (amounts 0 to 399), 300 after, other amounts, other groups.
void fillChanged(ChangedWhileDrained &pen, MemoryDataSource &after)
{
    // The source starts with 400 rows. The 300 rows in pen.after have other groups and amounts
    // 1000 to 1299, and they also go into after, the source of the expected report.
    for (int k = 0; k < 400; ++k)
        pen.appendRow({k / 50, QStringLiteral("Inmueble %1").arg(k / 50), k / 10, 1.0 * k});
    for (int k = 0; k < 300; ++k) {
        const QVariantList row{k / 40, QStringLiteral("Inmueble %1").arg(k / 40), k / 7, 1000.0 + k};
        pen.after << row;
        after.appendRow(row);
    }
}

} // namespace

// A source that read its rows again while the run drained it has the report
// laid out again from its first page: every page and total is that of its
// rows after, nothing of the first page laid out before; the preparer says
// it began again once, and a run at once does the same.
TEST(ReportEngine, ASourceThatStartsOverHasTheReportLaidOutAgain)
{
    const QStringList fields{QStringLiteral("inmueble"), QStringLiteral("ndes"), QStringLiteral("cliente"),
                             QStringLiteral("pendiente")};
    MemoryDataSource after(fields);
    ChangedWhileDrained pen(fields);
    fillChanged(pen, after);
    Report expected = groupedReport(&after);
    const PreparedReport once = prepareReport(expected, {printedAt});
    // The expected total is 300 × 1000 plus 0 + 1 + … + 299 = 44850, so 344.850,00.
    ASSERT_EQ(once.textsOf(QStringLiteral("total")), QStringList{QStringLiteral("344.850,00")});

    Report r = groupedReport(&pen);
    {
        ReportPreparer p(r, {printedAt, 25});
        while (p.pages().isEmpty() && p.step()) {
        }
        const QStringList firstPage = p.pages().texts();
        // The first drain step runs while the source still has its old rows, and the run has not
        // restarted yet.
        ASSERT_TRUE(p.step());
        EXPECT_TRUE(p.draining());
        EXPECT_EQ(p.restarts(), 0);
        while (p.step()) {
        }
        // The changed rows make the preparer start over once, from an empty page list.
        EXPECT_EQ(p.restarts(), 1);
        // Three drain calls in all, the last from the restarted run, which finds nothing left.
        EXPECT_EQ(pen.drains, 3);   // the new run asks once: nothing left
        EXPECT_EQ(p.pages().texts(), once.texts());
        // The new first page differs from the one laid out before the restart, so none of the old
        // pages survive.
        EXPECT_NE(p.pages().texts().mid(0, firstPage.size()), firstPage);
    }

    ChangedWhileDrained otra(fields);
    MemoryDataSource unused(fields);
    fillChanged(otra, unused);
    Report r2 = groupedReport(&otra);
    // prepareReport on a fresh source with the same change restarts the same way, ending with the
    // same texts and three drain calls.
    EXPECT_EQ(prepareReport(r2, {printedAt}).texts(), once.texts());
    EXPECT_EQ(otra.drains, 3);
}
