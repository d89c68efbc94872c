/*
 * Exercises the report designer end to end: zoom, mouse editing on the canvas, the properties
 * panel, band and item actions, saving and loading .qr2 files, preview and help. SetUp provides
 * two data sources, both reached through the ReportFileRunner the designer is built on. One is an
 * in-memory pisos source with three rows, the other a SQLite file with one pendient row. Prompts,
 * messages and save dialogs go through ScriptedUiServices, so each answer is queued before the
 * action that asks for it. Errors arrive through onError into errors. The helpers turn millimetres
 * inside a band into canvas pixels and feed edits and drops as the widgets would.
 */
#include "printing/designer.h"

#include "printing/designercanvas.h"
#include "printing/designerdatasets.h"
#include "printing/designerproperties.h"
#include "printing/previewwindow.h"
#include "printing/reportengine.h"
#include "printing/reportfile.h"
#include "printing/reportfilerunner.h"
#include "printing/reportqueries.h"
#include "forms/scripteduiservices.h"
#include "testsupport.h"
#include "capturas.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QScrollArea>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <sqlite3.h>

namespace {

class DesignerTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Prompts, messages, save dialogs and shell opens are answered from this object's queue
        // and recorded in shown().
        ui = &ScriptedUiServices::install();
        pisos.setFields({QStringLiteral("zona"), QStringLiteral("piso"), QStringLiteral("renta")});
        pisos.appendRow({QStringLiteral("CENTRO"), QStringLiteral("1A"), 500.0});
        pisos.appendRow({QStringLiteral("CENTRO"), QStringLiteral("2B"), 650.5});
        pisos.appendRow({QStringLiteral("PLAYA"), QStringLiteral("3C"), 1200.0});
        dbFile = path(QStringLiteral("datos.db"));
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbFile).constData(), &db), SQLITE_OK);
        // A real database file, so the queries object and the separate check in a later test see
        // the same row.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE pendient (cliente INTEGER, pendiente REAL);"
                               "INSERT INTO pendient VALUES (10, 500.0);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        queries = std::make_unique<SqliteReportQueries>(dbFile);
        data = std::make_unique<ReportFileRunner>(tempDir.path());
        data->setDataSource(QStringLiteral("pisos"), &pisos);
        data->setQueryRunner(queries.get());
        // designer is declared after data and queries, so it is also destroyed before them.
        designer = std::make_unique<ReportDesigner>(data.get());
        // Errors are collected instead of shown, so the tests can assert their count and text.
        designer->onError = [this](const QString &m) { errors << m; };
        designer->setSaveFolder(tempDir.path());
    }

    void TearDown() override
    {
        // The designer goes first, while the scripted services are still installed; only then are
        // they removed.
        designer.reset();
        setUiServices(nullptr);
    }

    int bandIndex(const QString &name) const
    {
        const auto &bands = designer->document()->report().bands;
        for (int i = 0; i < bands.size(); ++i)
            if (bands[i].name == name)
                return i;
        // Gives -1 when no band has that name; tests that need the band assert on the result.
        return -1;
    }

    // A point of the canvas at mm inside a band.
    QPoint at(int band, QPointF mm) const
    {
        const QRect r = designer->canvas()->bandRect(band);
        const double s = designer->canvas()->scale();
        // Millimetres times pixels per millimetre, rounded by adding 0.5 before truncating. At 96
        // dpi the scale is about 3.78, so 20 mm gives 75.6 + 0.5 = 76.1, which is 76 px.
        return r.topLeft() + QPoint(int(mm.x() * s + 0.5), int(mm.y() * s + 0.5));
    }

    void clickCanvas(QPoint p) { QTest::mouseClick(designer->canvas(), Qt::LeftButton, {}, p); }

    void typeInto(const QString &editorName, const QString &text)
    {
        auto *edit = designer->properties()->findChild<QLineEdit *>(editorName);
        ASSERT_NE(edit, nullptr) << editorName.toStdString();
        edit->setText(text);
        // setText alone does not commit the edit; the signal stands in for the user leaving the
        // box.
        emit edit->editingFinished();
    }

    void dropField(int band, QPointF mm, const QString &dataSet, const QString &field)
    {
        QMimeData mime;
        // The payload is the dataset and field name joined by a newline, under the designer's own
        // MIME type.
        mime.setData(designerFieldMime, (dataSet + u'\n' + field).toUtf8());
        const QPoint p = at(band, mm);
        // The drag enter goes before the drop, so the canvas has accepted the drag when the drop
        // arrives.
        QDragEnterEvent enter(p, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(designer->canvas(), &enter);
        QDropEvent drop(QPointF(p), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(designer->canvas(), &drop);
    }

    ScriptedUiServices *ui = nullptr;
    MemoryDataSource pisos;
    QString dbFile;
    std::unique_ptr<SqliteReportQueries> queries;
    std::unique_ptr<ReportFileRunner> data;
    std::unique_ptr<ReportDesigner> designer;
    QStringList errors;
};

// Compares page by page and item by item in order, by kind, text, rect, item name and band name;
// sizes are asserted first so the indexes stay in range.
void expectSamePages(const PreparedReport &a, const PreparedReport &b)
{
    ASSERT_EQ(a.pageCount(), b.pageCount());
    for (int p = 0; p < a.pageCount(); ++p) {
        const auto &x = a.pages[p].items;
        const auto &y = b.pages[p].items;
        ASSERT_EQ(x.size(), y.size()) << "page " << p;
        for (int i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x[i].kind, y[i].kind) << i;
            EXPECT_EQ(x[i].text, y[i].text) << i;
            EXPECT_EQ(x[i].rect, y[i].rect) << i;
            EXPECT_EQ(x[i].itemName, y[i].itemName) << i;
            EXPECT_EQ(x[i].bandName, y[i].bandName) << i;
        }
    }
}

TEST_F(DesignerTest, PageZoomAsInThePreview)
{
    ReportDesigner &d = *designer;
    d.resize(1180, 780);
    d.show();
    QApplication::processEvents();
    QComboBox *zoom = d.zoomBox();
    ASSERT_NE(zoom, nullptr);
    QStringList opciones;
    for (int i = 0; i < zoom->count(); ++i)
        opciones << zoom->itemText(i);
    EXPECT_EQ(opciones, (QStringList{"Página completa", "Ancho de página", "50 %", "75 %", "100 %", "150 %", "200 %"}));
    EXPECT_EQ(zoom->currentText(), "100 %");
    // 100 % is real size: logical pixels per inch divided by 25.4 mm per inch.
    const double real = d.canvas()->logicalDpiX() / 25.4;
    EXPECT_NEAR(d.canvas()->scale(), real, 1e-9);
    const int detail = bandIndex(QStringLiteral("Detalle"));
    const int ancho = d.canvas()->bandRect(detail).width();
    // Chosen in the box as the user does.
    zoom->setCurrentIndex(zoom->findText("200 %"));
    // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's choice
    // would emit it.
    emit zoom->activated(zoom->currentIndex());
    EXPECT_NEAR(d.canvas()->scale(), 2 * real, 1e-9);
    // The band width doubles, within 2 px of rounding.
    EXPECT_NEAR(d.canvas()->bandRect(detail).width(), 2 * ancho, 2);
    // Items are still placed where the user clicks.
    d.action(QStringLiteral("elementotexto"))->trigger();
    clickCanvas(at(detail, {30, 1}));
    ASSERT_EQ(d.canvas()->selection().size(), 1);
    // A click at 30 mm still puts the left edge at 30 mm at 200 %, so clicks are mapped back
    // through the scale.
    EXPECT_NEAR(d.document()->item(d.canvas()->selection().first())->rect.left(), 30, 1);
    // The page's width fills the view.
    d.setZoom(-1);
    auto *vista = d.findChild<QScrollArea *>(QStringLiteral("desplazamiento"));
    EXPECT_LE(d.canvas()->width(), vista->viewport()->width());
    EXPECT_GT(d.canvas()->width(), vista->viewport()->width() - 40);
    // A numeric zoom is a factor of real size, so 0.5 halves the scale.
    d.setZoom(0.5);
    EXPECT_NEAR(d.canvas()->scale(), real / 2, 1e-9);
}

// The designer as it opens, with a field selected and its mask box focused:
// whole on a 768-pixel screen, the captions of the panel uncut.
TEST_F(DesignerTest, Captura)
{
    // Captures are written only when this variable names a folder; otherwise the test is skipped.
    const QString carpeta = qEnvironmentVariable("NUVRA_CAPTURAS");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "NUVRA_CAPTURAS not set";
    ReportDesigner &d = *designer;
    d.show();
    const int detail = bandIndex(QStringLiteral("Detalle"));
    dropField(detail, {20, 1}, QStringLiteral("pisos"), QStringLiteral("renta"));
    auto *mascara = d.properties()->findChild<QLineEdit *>(QStringLiteral("mascara"));
    ASSERT_NE(mascara, nullptr);
    mascara->setFocus();
    QTest::qWait(200);
    // The whole frame must fit a screen 768 pixels high.
    EXPECT_LE(d.frameGeometry().height(), 768);
    captura(&d, QStringLiteral("disenador"));
}

TEST_F(DesignerTest, AReportMadeWithTheDesignersActionsPrintsAsTheSameReportBuiltInCode)
{
    ReportDesigner &d = *designer;
    DesignerDocument *doc = d.document();
    // The report: its title and master through the report page of the panel.
    typeInto(QStringLiteral("titulo"), QStringLiteral("Rentas por zona"));
    auto *master = d.properties()->findChild<QComboBox *>(QStringLiteral("maestro"));
    master->setCurrentText(QStringLiteral("pisos"));
    // The combo's text is committed the same way as the title box, through its line edit's
    // editingFinished.
    emit master->lineEdit()->editingFinished();

    // A group band on the zone.
    d.action(QStringLiteral("bandagroupHeader"))->trigger();
    const int group = bandIndex(QStringLiteral("Grupo1"));
    ASSERT_GE(group, 0);
    // A click on empty space makes this the current band, so the grupo box edits it.
    clickCanvas(at(group, {100, 2}));
    EXPECT_EQ(d.canvas()->currentBand(), group);
    typeInto(QStringLiteral("grupo"), QStringLiteral("zona"));
    dropField(group, {0, 1}, QStringLiteral("pisos"), QStringLiteral("zona"));

    // A field dragged onto the detail, with its mask.
    const int detail = bandIndex(QStringLiteral("Detalle"));
    dropField(detail, {20, 1}, QStringLiteral("pisos"), QStringLiteral("renta"));
    ASSERT_EQ(d.canvas()->selection().size(), 1);
    // The dropped field stays selected, so the mask goes to it.
    typeInto(QStringLiteral("mascara"), QStringLiteral("#,0.00"));

    // A SUM in the group footer.
    const int footer = bandIndex(QStringLiteral("PieGrupo1"));
    d.action(QStringLiteral("elementoexpresion"))->trigger();
    // The click places a new expression item and selects it; the next two edits go to that item.
    clickCanvas(at(footer, {20, 1}));
    ASSERT_EQ(d.canvas()->selection().size(), 1);
    typeInto(QStringLiteral("expresion"), QStringLiteral("SUM(renta)"));
    typeInto(QStringLiteral("mascara"), QStringLiteral("#,0.00"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    const QString file = path(QStringLiteral("rentas.qr2"));
    // The queued answer for the save dialog, which save opens because the report has no file yet.
    ui->answerSaveFile(file);
    ASSERT_TRUE(d.save());
    EXPECT_TRUE(d.result().saved);
    EXPECT_EQ(d.result().fileName, file);
    EXPECT_FALSE(doc->isModified());

    Report code;
    code.title = QStringLiteral("Rentas por zona");
    code.masterDataSet = QStringLiteral("pisos");
    code.addBand(Band(BandType::PageHeader, QStringLiteral("Cabecera"), 12));
    // The same report written out in code, with the names and sizes the designer gives: the bands
    // it starts with, the group pair, and items 30 x 5 mm at the drop points.
    Band g(BandType::GroupHeader, QStringLiteral("Grupo1"), 10);
    g.groupExpression = QStringLiteral("zona");
    g.footerBand = QStringLiteral("PieGrupo1");
    g.add(ReportItem::dataField(QStringLiteral("Campo1"), {0, 1, 30, 5}, QStringLiteral("pisos"), QStringLiteral("zona")));
    code.addBand(g);
    code.addBand(Band(BandType::Detail, QStringLiteral("Detalle"), 6))
        .add(ReportItem::dataField(QStringLiteral("Campo2"), {20, 1, 30, 5}, QStringLiteral("pisos"), QStringLiteral("renta"), QStringLiteral("#,0.00")));
    code.addBand(Band(BandType::GroupFooter, QStringLiteral("PieGrupo1"), 8))
        .add(ReportItem::expr(QStringLiteral("Expresion1"), {20, 1, 30, 5}, QStringLiteral("SUM(renta)"), QStringLiteral("#,0.00")));
    code.addBand(Band(BandType::PageFooter, QStringLiteral("Pie"), 10));
    code.setDataSource(QStringLiteral("pisos"), &pisos);

    Report loaded = loadReportFile(file);
    loaded.setDataSource(QStringLiteral("pisos"), &pisos);
    // A fixed print time, so no date or time output can differ between the two runs.
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 0));
    const PreparedReport fromFile = prepareReport(loaded, {when});
    expectSamePages(fromFile, prepareReport(code, {when}));
    // One total per zone: CENTRO 500 + 650.5 = 1150.5 and PLAYA 1200.
    EXPECT_EQ(fromFile.textsOf("Expresion1"), (QStringList{"1.150,50", "1.200,00"}));

    // save -> load -> save gives the same file.
    const QByteArray first = testsupport::readFile(file);
    // A second designer on the same data reopens the file and writes it again; equal bytes show
    // that loading and saving lose nothing.
    ReportDesigner again(data.get());
    ASSERT_TRUE(again.openFile(file));
    ASSERT_TRUE(again.saveAs(path(QStringLiteral("otra.qr2"))));
    EXPECT_EQ(testsupport::readFile(path(QStringLiteral("otra.qr2"))), first);
}

TEST_F(DesignerTest, EveryBandAndItemKindRoundTripsThroughTheDesigner)
{
    ReportDesigner &d = *designer;
    struct BandCase {
        int row;
        const char *action;
        BandType type;
    };
    const BandCase bands[] = {
        {1, "bandatitle", BandType::Title},           {2, "bandapageHeader", BandType::PageHeader},
        {3, "bandacolumnHeader", BandType::ColumnHeader}, {4, "bandagroupHeader", BandType::GroupHeader},
        {5, "bandadetail", BandType::Detail},         {6, "bandachild", BandType::Child},
        {7, "bandasummary", BandType::Summary},       {8, "bandapageFooter", BandType::PageFooter},
    };
    for (const BandCase &c : bands) {
        // Detalle is selected before each band action, so every action starts from the same place.
        d.canvas()->selectBand(bandIndex(QStringLiteral("Detalle")));
        const auto before = d.document()->report().bands.size();
        d.action(QString::fromLatin1(c.action))->trigger();
        EXPECT_GT(d.document()->report().bands.size(), before) << c.row;
    }
    // The sub-detail action asks which dataset to walk, so the answer is queued first.
    ui->answerInput(QStringLiteral("pisos"));
    d.action(QStringLiteral("bandasubDetail"))->trigger();
    QSet<BandType> kinds;
    for (const Band &b : d.document()->report().bands)
        kinds.insert(b.type);
    // The eight added kinds, the sub-detail and the footer that came with the group header make
    // 10.
    EXPECT_EQ(kinds.size(), 10);

    struct ItemCase {
        int row;
        const char *action;
        ItemKind kind;
    };
    const ItemCase items[] = {
        {1, "elementotexto", ItemKind::Label},        {2, "elementocampo", ItemKind::Field},
        {3, "elementoexpresion", ItemKind::Expression}, {4, "elementosistema", ItemKind::SystemData},
        {5, "elementoimagen", ItemKind::Image},       {6, "elementorectangulo", ItemKind::Shape},
        {7, "elementolinea", ItemKind::Line},
    };
    const int detail = bandIndex(QStringLiteral("Detalle"));
    double x = 0;
    for (const ItemCase &c : items) {
        d.action(QString::fromLatin1(c.action))->trigger();
        // Items are placed 25 mm apart, so each click lands on free space and makes a new item.
        clickCanvas(at(detail, {x, 0}));
        ASSERT_EQ(d.canvas()->selection().size(), 1) << c.row;
        EXPECT_EQ(d.document()->item(d.canvas()->selection().first())->kind, c.kind) << c.row;
        x += 25;
    }
    // Settings of every kind of item.
    const ItemRef system = {detail, 3};
    ReportItem s = *d.document()->item(system);
    // Values away from the defaults, so the round trip has something to carry for each setting.
    s.systemData = SystemDataKind::PageCount;
    s.color = QColor(0x12, 0x34, 0x56);
    s.frame.top = s.frame.bottom = true;
    d.document()->setItem(system, s);
    ReportItem line = *d.document()->item({detail, 6});
    line.lineOrientation = Qt::Vertical;
    line.penWidth = 0.5;
    d.document()->setItem({detail, 6}, line);
    ReportItem image = *d.document()->item({detail, 4});
    image.image = QImage(4, 4, QImage::Format_RGB32);
    image.image.fill(Qt::red);
    d.document()->setItem({detail, 4}, image);
    Band group = d.document()->report().bands[bandIndex(QStringLiteral("Grupo1"))];
    // Band actions, calculated fields, tables, parameters and queries are set as well, so the file
    // covers every section.
    group.actions.append({BandAction::Hide, QStringLiteral("zona = 'PLAYA'"), {}});
    d.document()->setBandSettings(bandIndex(QStringLiteral("Grupo1")), group);
    d.document()->setCalcField({QStringLiteral("pisos"), QStringLiteral("anual"), QStringLiteral("renta * 12")});
    d.document()->setTable({QStringLiteral("pen"), QStringLiteral("pendient")});
    d.document()->setParameter({QStringLiteral("desde"), QStringLiteral("Desde"), QStringLiteral("1")});
    d.document()->setQuery({QStringLiteral("q"), QStringLiteral("SELECT * FROM pendient WHERE cliente >= :desde")});

    const QString file = path(QStringLiteral("todo.qr2"));
    ASSERT_TRUE(d.saveAs(file));
    ReportDesigner again(data.get());
    ASSERT_TRUE(again.openFile(file));
    // sameDefinition compares the reports as definitions; the byte comparison after it checks the
    // file itself.
    EXPECT_TRUE(again.document()->report().sameDefinition(d.document()->report()));
    ASSERT_TRUE(again.saveAs(path(QStringLiteral("todo2.qr2"))));
    EXPECT_EQ(testsupport::readFile(path(QStringLiteral("todo2.qr2"))), testsupport::readFile(file));
}

TEST_F(DesignerTest, AQueryThatWouldChangeDataIsRefusedAndTheReportStillOpens)
{
    ReportDesigner &d = *designer;
    // The accepted query's single column becomes the dataset's field list.
    ASSERT_TRUE(d.dataSets()->editQuery(QStringLiteral("pen"), QStringLiteral("SELECT cliente FROM pendient")));
    // The refused query returns false, reports one error, and leaves the earlier SQL and fields in
    // place.
    EXPECT_FALSE(d.dataSets()->editQuery(QStringLiteral("pen"), QStringLiteral("DELETE FROM pendient")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first(), QStringLiteral("La consulta \"pen\" no se ejecuta: solo se admite una sentencia SELECT"));
    EXPECT_EQ(d.document()->report().queries.first().sql, QStringLiteral("SELECT cliente FROM pendient"));
    EXPECT_EQ(d.dataSets()->fieldNames(QStringLiteral("pen")), QStringList{"cliente"});

    // A file written by hand with such a query opens; running it is refused.
    Report hostile;
    hostile.queries.append({QStringLiteral("x"), QStringLiteral("SELECT 1; DELETE FROM pendient")});
    hostile.addBand(Band(BandType::Detail, QStringLiteral("d"), 5));
    // saveReportFile writes the query without checking it, so a file can hold one the designer
    // would refuse.
    saveReportFile(hostile, path(QStringLiteral("malo.qr2")));
    errors.clear();
    ASSERT_TRUE(d.openFile(path(QStringLiteral("malo.qr2"))));
    EXPECT_EQ(d.document()->report().queries.size(), 1);
    // Preview hits the refused query and gives no window, with exactly one error.
    EXPECT_EQ(d.preview(), nullptr);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("solo se admite una sentencia"))) << errors.first().toStdString();
    SqliteReportQueries check(dbFile);
    // The table still has its row, so nothing in the refused text ran.
    EXPECT_FALSE(check.run({QStringLiteral("n"), QStringLiteral("SELECT * FROM pendient")})->isEmpty());
}

TEST_F(DesignerTest, PreviewIsNotModalAndMaximisedAndAsksForParameters)
{
    ReportDesigner &d = *designer;
    d.document()->setParameter({QStringLiteral("minimo"), QStringLiteral("Cliente desde"), QStringLiteral("1")});
    d.document()->setQuery({QStringLiteral("pen"), QStringLiteral("SELECT cliente FROM pendient WHERE cliente >= :minimo")});
    d.document()->setMasterDataSet(QStringLiteral("pen"));
    d.document()->addField(bandIndex(QStringLiteral("Detalle")), {0, 0}, QStringLiteral("pen"), QStringLiteral("cliente"));
    // The run asks for the parameter; 5 lets cliente 10 through, which gives one page.
    ui->answerInput(QStringLiteral("5"));
    PreviewWindow *w = d.preview();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isModal());
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w->pageCount(), 1);
    // With 11 no row passes; preview may return no window or one with no pages, and both are
    // accepted.
    ui->answerInput(QStringLiteral("11"));
    PreviewWindow *none = d.preview();
    // An empty master prints nothing: no page to show.
    if (none) {
        EXPECT_EQ(none->pageCount(), 0);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    // The document keeps the proposed value; the answers only served the run.
    EXPECT_EQ(d.document()->report().parameters.first().value, QStringLiteral("1"));
    // The windows are not modal, and the test deletes them itself once checked.
    delete w;
    delete none;
}

TEST_F(DesignerTest, TheMouseMovesAndResizesItemsAndBandsOnTheGrid)
{
    ReportDesigner &d = *designer;
    d.resize(1200, 800);
    d.show();
    const int detail = bandIndex(QStringLiteral("Detalle"));
    d.action(QStringLiteral("elementotexto"))->trigger();
    clickCanvas(at(detail, {10, 0}));
    const ItemRef ref = d.canvas()->selection().value(0);
    ASSERT_TRUE(ref.isValid());
    // A new text item is 30 x 5 mm at the click point.
    EXPECT_EQ(d.document()->item(ref)->rect, QRectF(10, 0, 30, 5));

    // Dragged 20.4 mm right: it lands on the grid, 20 mm further.
    DesignerCanvas *c = d.canvas();
    const QPoint from = c->itemRect(ref).center();
    QTest::mousePress(c, Qt::LeftButton, {}, from);
    // 20.4 mm of movement snaps to whole millimetres, so the left edge goes from 10 to 10 + 20 =
    // 30.
    QTest::mouseMove(c, from + QPoint(int(20.4 * c->scale()), 0));
    QTest::mouseRelease(c, Qt::LeftButton, {}, from + QPoint(int(20.4 * c->scale()), 0));
    EXPECT_EQ(d.document()->item(ref)->rect, QRectF(30, 0, 30, 5));

    // The corner handle resizes it.
    const QPoint corner = c->itemRect(ref).bottomRight();
    QTest::mousePress(c, Qt::LeftButton, {}, corner);
    QTest::mouseMove(c, corner + QPoint(int(10 * c->scale()), 0));
    QTest::mouseRelease(c, Qt::LeftButton, {}, corner + QPoint(int(10 * c->scale()), 0));
    // Dragging the bottom-right handle 10 mm widens the item from 30 to 40 mm while its position
    // stays.
    EXPECT_EQ(d.document()->item(ref)->rect, QRectF(30, 0, 40, 5));

    // The band's lower edge makes it taller; undo takes it back.
    const double height = d.document()->report().bands[detail].height;
    const QPoint edge(c->bandRect(detail).center().x() - 100, c->bandRect(detail).bottom());
    QTest::mousePress(c, Qt::LeftButton, {}, edge);
    QTest::mouseMove(c, edge + QPoint(0, int(6 * c->scale())));
    QTest::mouseRelease(c, Qt::LeftButton, {}, edge + QPoint(0, int(6 * c->scale())));
    // Dragging the lower edge 6 mm down adds 6 to the band's height.
    EXPECT_EQ(d.document()->report().bands[detail].height, height + 6);
    // One undo takes back the height change.
    d.action(QStringLiteral("deshacer"))->trigger();
    EXPECT_EQ(d.document()->report().bands[detail].height, height);

    // Arrow keys nudge the selected item by one grid step; Delete removes it.
    c->selectItems({ref});
    QTest::keyClick(c, Qt::Key_Right);
    // One step right moves the edge from 30 to 31, so the grid step is 1 mm.
    EXPECT_EQ(d.document()->item(ref)->rect.left(), 31);
    QTest::keyClick(c, Qt::Key_Delete);
    EXPECT_TRUE(d.document()->report().bands[detail].items.isEmpty());
}

TEST_F(DesignerTest, HelpPageOpensThroughTheUiServices)
{
    const QString help = path(QStringLiteral("ayuda/ayudadisenador.html"));
    designer->setHelpFile(help);
    // Both F1 and showHelp are tried; the last recorded entry must be a shell open of the help
    // file.
    QTest::keyClick(designer.get(), Qt::Key_F1);
    designer->showHelp();
    ASSERT_FALSE(ui->shown().isEmpty());
    EXPECT_EQ(ui->shown().last().kind, ScriptedUiServices::Kind::ShellOpen);
    EXPECT_EQ(ui->shown().last().text, help);
    // The temp folder held no help page before, so opening help wrote the page at that path.
    EXPECT_TRUE(testsupport::readFile(help).contains("Diseñador de informes"));
}

TEST_F(DesignerTest, ClosingWithChangesAsksToSave)
{
    // Changing the title leaves the document modified, so maySave asks before closing.
    designer->document()->setTitle(QStringLiteral("Cambiado"));
    ui->answerMessage(MessageButton::Cancel);
    // Cancel keeps the designer open and gives false; No closes without saving, gives true and
    // marks nothing as saved.
    EXPECT_FALSE(designer->maySave());
    ui->answerMessage(MessageButton::No);
    EXPECT_TRUE(designer->maySave());
    EXPECT_FALSE(designer->result().saved);
}

} // namespace
