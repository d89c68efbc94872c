/*
 * Exercises the report engine's calculated fields, band actions and page-count items, the loading
 * of SQLite tables and parameterised queries into data sets, and the DesignerDocument editing
 * commands. Engine tests build a Report over in-memory rows, run prepareReport and compare the
 * texts laid out per item name. Query tests open a SQLite file that the fixture writes fresh
 * before each test, and read the resulting data sets through first/eof/next. Document tests drive
 * commands in sequence and check band order, snapping, clipboard names, undo steps and that
 * refused edits leave the definition as it was.
 */
#include "printing/designerdocument.h"

#include "printing/maskformat.h"
#include "printing/reportengine.h"
#include "printing/reportfile.h"
#include "printing/reportqueries.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <sqlite3.h>

namespace {

// Three rows: two in CENTRO and one in PLAYA whose renta is above 1000. The tests depend on that
// split, since a Hide action on renta > 1000 leaves exactly the two CENTRO rows.
MemoryDataSource rentLines()
{
    MemoryDataSource m({QStringLiteral("zona"), QStringLiteral("piso"), QStringLiteral("renta")});
    m.appendRow({QStringLiteral("CENTRO"), QStringLiteral("1A"), 500.0});
    m.appendRow({QStringLiteral("CENTRO"), QStringLiteral("2B"), 650.5});
    m.appendRow({QStringLiteral("PLAYA"), QStringLiteral("3C"), 1200.0});
    return m;
}

// --- the engine's additions the designer offers --------------------------

TEST(ReportModel, CalculatedFieldsBandActionsAndPageCount)
{
    MemoryDataSource rows = rentLines();
    Report r;
    r.masterDataSet = QStringLiteral("pisos");
    r.setDataSource(QStringLiteral("pisos"), &rows);
    // conIva is derived per row of pisos: 500 * 1.21 = 605 and 650.5 * 1.21 = 787.105, which the
    // mask #,0.00 prints as 605,00 and 787,11.
    r.calcFields.append({QStringLiteral("pisos"), QStringLiteral("conIva"), QStringLiteral("renta * 1.21")});
    Band head(BandType::PageHeader, QStringLiteral("cab"), 8);
    head.add(ReportItem::system(QStringLiteral("pags"), {0, 0, 20, 5}, SystemDataKind::PageCount));
    head.add(ReportItem::label(QStringLiteral("aviso"), {30, 0, 40, 5}, QStringLiteral("x")));
    // The SetText action evaluates its expression when the header prints and writes the result
    // into the item named aviso, replacing its design text "x"; the expected "Pisos: CENTRO" shows
    // it read zona from the first row.
    head.actions.append({BandAction::SetText, QStringLiteral("'Pisos: ' + zona"), QStringLiteral("aviso")});
    r.addBand(head);
    Band det(BandType::Detail, QStringLiteral("det"), 5);
    det.add(ReportItem::dataField(QStringLiteral("iva"), {0, 0, 30, 5}, {}, QStringLiteral("conIva"), QStringLiteral("#,0.00")));
    ReportItem framed = ReportItem::dataField(QStringLiteral("piso"), {40, 0, 20, 5}, {}, QStringLiteral("piso"));
    // Colour and a bottom frame are checked on the page: the text keeps red, and the frame becomes
    // a separate Line item carrying the same item name.
    framed.color = Qt::red;
    framed.frame.bottom = true;
    det.add(framed);
    // Hides the detail for the PLAYA row, so only two rows print, giving two iva texts and two
    // frame lines.
    det.actions.append({BandAction::Hide, QStringLiteral("renta > 1000"), {}});
    r.addBand(det);

    const PreparedReport out = prepareReport(r);
    EXPECT_EQ(out.textsOf("iva"), (QStringList{"605,00", "787,11"}));
    // All printed rows fit one page, so the page count reads 1.
    EXPECT_EQ(out.textsOf("pags"), QStringList{"1"});
    EXPECT_EQ(out.textsOf("aviso"), QStringList{"Pisos: CENTRO"});
    int frames = 0;
    for (const PageItem &i : out.pages.first().items) {
        if (i.itemName == u"piso" && i.kind == PageItem::Text) {
            EXPECT_EQ(i.color, QColor(Qt::red));
        }
        if (i.itemName == u"piso" && i.kind == PageItem::Line)
            ++frames;
    }
    // One bottom frame line per printed piso row: two rows, two lines.
    EXPECT_EQ(frames, 2);
}

// 120 detail rows of height 5 span several pages, and the footer on each one, the first included,
// must show the final total rather than the count reached so far.
TEST(ReportModel, PageCountIsTheTotalOnEveryPage)
{
    MemoryDataSource rows({QStringLiteral("n")});
    for (int i = 0; i < 120; ++i)
        rows.appendRow({i});
    Report r;
    r.masterDataSet = QStringLiteral("rows");
    r.setDataSource(QStringLiteral("rows"), &rows);
    r.addBand(Band(BandType::PageFooter, QStringLiteral("pie"), 6))
        .add(ReportItem::system(QStringLiteral("total"), {0, 0, 20, 5}, SystemDataKind::PageCount, QStringLiteral("0 'pág.'")));
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 5))
        .add(ReportItem::dataField(QStringLiteral("n"), {0, 0, 20, 5}, {}, QStringLiteral("n")));
    const PreparedReport out = prepareReport(r);
    ASSERT_GT(out.pageCount(), 1);
    // The expected text comes from the same mask formatter and the real page count, so the test
    // does not depend on how many rows fit a page.
    const QString expected = formatWithMask(QStringLiteral("0 'pág.'"), double(out.pageCount()));
    // One identical total per page, repeated pageCount() times.
    EXPECT_EQ(out.textsOf("total"), QStringList(out.pageCount(), expected));
}

// A calculated field whose expression reads its own name has no value to start from, and
// prepareReport reports it with ReportError.
TEST(ReportModel, ACalculatedFieldThatReadsItselfIsAnError)
{
    MemoryDataSource rows = rentLines();
    Report r;
    r.masterDataSet = QStringLiteral("pisos");
    r.setDataSource(QStringLiteral("pisos"), &rows);
    r.calcFields.append({QStringLiteral("pisos"), QStringLiteral("bucle"), QStringLiteral("bucle + 1")});
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 5))
        .add(ReportItem::dataField(QStringLiteral("b"), {0, 0, 30, 5}, {}, QStringLiteral("bucle")));
    EXPECT_THROW(prepareReport(r), ReportError);
}

// Before each test, writes a SQLite file in the temporary folder holding table pendient with two
// rows, clientes 10 and 11, whose vto values fall on either side of the parameter used below.
class ReportTables : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        dbFile = path(QStringLiteral("nuvrarent.db"));
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbFile).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE pendient (cliente INTEGER, vto DATE, pendiente REAL);"
                               "INSERT INTO pendient VALUES (10, '2024-03-01', 500.0);"
                               "INSERT INTO pendient VALUES (11, '2024-03-05', 650.5);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // The handle is closed here; SqliteReportQueries opens the file again from its path.
        sqlite3_close(db);
    }
    QString dbFile;
};

TEST_F(ReportTables, TablesAreReadWholeAndParametersAreBound)
{
    SqliteReportQueries runner(dbFile);
    Report r;
    r.tables.append({QStringLiteral("todos"), QStringLiteral("pendient")});
    r.queries.append({QStringLiteral("desde"), QStringLiteral("SELECT cliente FROM pendient WHERE vto >= :fecha")});
    r.parameters.append({QStringLiteral("fecha"), QStringLiteral("Desde la fecha"), QStringLiteral("02/03/2024")});
    ReportQueryResults results = runReportQueries(r, runner);
    ReportDataSource *todos = r.dataSource(QStringLiteral("todos"));
    ReportDataSource *desde = r.dataSource(QStringLiteral("desde"));
    ASSERT_TRUE(todos && desde);
    int n = 0;
    for (todos->first(); !todos->eof(); todos->next())
        ++n;
    EXPECT_EQ(n, 2);
    desde->first();
    EXPECT_EQ(desde->value(QStringLiteral("cliente")).toInt(), 11);
    desde->next();
    EXPECT_TRUE(desde->eof());

    Report bad;
    // A table name carrying a statement separator is refused rather than run.
    bad.tables.append({QStringLiteral("x"), QStringLiteral("pendient; DROP TABLE pendient")});
    EXPECT_THROW(runReportQueries(bad, runner), ReportError);
    Report missing;
    // :nadie names no declared parameter, so the query cannot be bound and runReportQueries
    // throws.
    missing.queries.append({QStringLiteral("q"), QStringLiteral("SELECT * FROM pendient WHERE cliente = :nadie")});
    EXPECT_THROW(runReportQueries(missing, runner), ReportError);
}

// --- the document's commands ---------------------------------------------

TEST(DesignerDocument, BandsKeepTheirPlaceAndGroupsBringTheirFooter)
{
    // A new document already holds a page header, a detail and a page footer, since those appear
    // in the expected order without being added.
    DesignerDocument doc;
    // The group header goes in at index 1, between the page header and the detail, and its footer
    // is created with it.
    const int group = doc.addBand(BandType::GroupHeader);
    doc.addBand(BandType::Title);
    doc.addBand(BandType::Summary);
    doc.addBand(BandType::ColumnHeader);
    const int detail = doc.report().bands.indexOf(*doc.report().band(QStringLiteral("Detalle")));
    // A Child band added with a parent index is tied to that band, here Detalle, and placed after
    // it.
    doc.addBand(BandType::Child, detail);
    doc.addBand(BandType::SubDetail, -1, QStringLiteral("lalb"));
    QStringList order;
    for (const Band &b : doc.report().bands)
        order << bandTypeName(b.type);
    // The final order follows band type, not the order of the addBand calls.
    EXPECT_EQ(order, (QStringList{"title", "pageHeader", "columnHeader", "groupHeader", "detail", "child",
                                  "subDetail", "groupFooter", "summary", "pageFooter"}));
    const Band *header = doc.report().band(QStringLiteral("Grupo1"));
    ASSERT_TRUE(header);
    EXPECT_EQ(group, 1);
    EXPECT_EQ(header->footerBand, QStringLiteral("PieGrupo1"));
    EXPECT_EQ(doc.report().band(QStringLiteral("Hija1"))->parentBand, QStringLiteral("Detalle"));

    // Deleting a group header takes its footer; deleting a parent its child.
    doc.deleteBand(doc.report().bands.indexOf(*header));
    EXPECT_FALSE(doc.report().band(QStringLiteral("PieGrupo1")));
    doc.deleteBand(doc.report().bands.indexOf(*doc.report().band(QStringLiteral("Detalle"))));
    EXPECT_FALSE(doc.report().band(QStringLiteral("Hija1")));
    // One undo reverses the whole deletion, bringing the child back with its parent.
    doc.undo();
    EXPECT_TRUE(doc.report().band(QStringLiteral("Hija1")));
}

TEST(DesignerDocument, MovesSnapToTheGridAndStayInTheBand)
{
    DesignerDocument doc;
    // With a 2 mm step, positions snap to the nearest multiple: 3.3 becomes 4 and 0.9 becomes 0.
    doc.setGridStep(2);
    const ItemRef ref = doc.addItem(1, ItemKind::Label, {3.3, 0.9});
    EXPECT_EQ(doc.item(ref)->rect.topLeft(), QPointF(4, 0));
    // 4 + 7.1 = 11.1 snaps to 12.
    doc.moveItems({ref}, {7.1, 0});
    EXPECT_EQ(doc.item(ref)->rect.left(), 12);
    // A move past the left edge stops at 0, and one past the right edge stops with the item's
    // right side on the page's content width.
    doc.moveItems({ref}, {-100, 0});
    EXPECT_EQ(doc.item(ref)->rect.left(), 0);
    doc.moveItems({ref}, {1000, 0});
    EXPECT_DOUBLE_EQ(doc.item(ref)->rect.right(), doc.report().page.contentRect().width());
    // A 0.3 by 0.3 size snaps to a single 2 by 2 grid step, while the left edge stays at 10.
    doc.resizeItem(ref, QRectF(10, 0, 0.3, 0.3));
    EXPECT_EQ(doc.item(ref)->rect.size(), QSizeF(2, 2));
    doc.setSnapToGrid(false);
    // With snapping off the move is exact: 10 + 0.25 = 10.25.
    doc.moveItems({ref}, {0.25, 0});
    EXPECT_DOUBLE_EQ(doc.item(ref)->rect.left(), 10.25);
}

TEST(DesignerDocument, UndoCutCopyAndPaste)
{
    DesignerDocument doc;
    // Counts changed signals; the two adds and the setItem give three, one per command.
    QSignalSpy changes(&doc, &DesignerDocument::changed);
    const ItemRef a = doc.addItem(1, ItemKind::Label, {0, 0});
    const ItemRef b = doc.addItem(1, ItemKind::Expression, {40, 0});
    ReportItem edited = *doc.item(a);
    edited.text = QStringLiteral("Inquilino");
    doc.setItem(a, edited);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(changes.count(), 3);

    // Cut removes both items from band 1 and leaves them on the clipboard for paste.
    doc.cutItems({a, b});
    EXPECT_TRUE(doc.report().bands[1].items.isEmpty());
    ASSERT_TRUE(doc.canPaste());
    // Pasting into band 0 keeps the edited text but gives each copy a fresh name, so the second
    // paste cannot reuse Texto1 and gets Texto2.
    QVector<ItemRef> pasted = doc.paste(0);
    ASSERT_EQ(pasted.size(), 2);
    EXPECT_EQ(doc.item(pasted[0])->text, QStringLiteral("Inquilino"));
    EXPECT_EQ(doc.item(pasted[0])->name, QStringLiteral("Texto1"));
    // Pasting again gives new names.
    pasted = doc.paste(0);
    EXPECT_EQ(doc.item(pasted[0])->name, QStringLiteral("Texto2"));

    // The three undos reverse the second paste, the first paste and the cut, in that order; a
    // fourth undo reverses setItem, bringing back the label's default text.
    doc.undo();
    doc.undo();
    doc.undo();
    ASSERT_EQ(doc.report().bands[1].items.size(), 2);
    EXPECT_EQ(doc.report().bands[1].items[0].text, QStringLiteral("Inquilino"));
    doc.undo();
    EXPECT_EQ(doc.report().bands[1].items[0].text, QStringLiteral("Texto"));
}

TEST(DesignerDocument, RefusedEditsChangeNothing)
{
    DesignerDocument doc;
    const ItemRef a = doc.addItem(1, ItemKind::Expression, {0, 0});
    doc.addItem(1, ItemKind::Label, {40, 0});
    // A copy of the definition taken before any refused edit, compared at the end with
    // sameDefinition.
    const Report before = doc.report();
    ReportItem bad = *doc.item(a);
    // An unbalanced parenthesis makes the expression unparsable, so setItem throws.
    bad.expression = QStringLiteral("SUM(renta");
    EXPECT_THROW(doc.setItem(a, bad), ReportError);
    bad = *doc.item(a);
    // texto1 is refused as the item's name alongside the label added above.
    bad.name = QStringLiteral("texto1");
    EXPECT_THROW(doc.setItem(a, bad), ReportError);
    struct Case {
        int row;
        QString sql;
    };
    // Only single SELECT statements are accepted as queries; deletes, updates, inserts and a
    // second statement after a separator are all refused.
    const Case cases[] = {
        {1, QStringLiteral("DELETE FROM pendient")},
        {2, QStringLiteral("SELECT 1; DROP TABLE pendient")},
        {3, QStringLiteral("UPDATE cli SET nombre = 'x'")},
        {4, QStringLiteral("INSERT INTO cli VALUES (1)")},
    };
    for (const Case &c : cases)
        EXPECT_THROW(doc.setQuery({QStringLiteral("q"), c.sql}), ReportError) << c.row;
    // A table name ending in a comment marker is refused.
    EXPECT_THROW(doc.setTable({QStringLiteral("t"), QStringLiteral("cli--")}), ReportError);
    EXPECT_THROW(doc.setCalcField({{}, QStringLiteral("c"), QStringLiteral("SUM(renta)")}), ReportError);
    // Left and right margins summing to 250 mm are refused by setPage.
    EXPECT_THROW(doc.setPage([] { PageSetup p; p.leftMargin = 150; p.rightMargin = 100; return p; }()), ReportError);
    // None of the refused commands altered the report.
    EXPECT_TRUE(doc.report().sameDefinition(before));
}

} // namespace
