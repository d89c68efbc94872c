/*
 * Tests the report generator window, a table-backed list of the report folder. It checks what the
 * window lists and what it leaves out, and the rows the designer adds or updates through
 * nuevoClick and editarClick. It also covers closing the designer from its frame during a mouse
 * drag, deletion, preview of an empty list and the picker's selfichero and seltitulo. The last
 * tests cover the picker's place beside an MDI area and handing a report over to the reports menu
 * tables. Each designer or dialog run is scripted by a cuandoaparezca callback queued before the
 * click that opens it.
 */
#include "generadorfixture.h"

#include "reports/brwreport.h"
#include "reports/designerinformes.h"
#include "reports/dinfdlg.h"
#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"
#include "engine/dataset.h"
#include "shell/ventanas.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/session.h"
#include "forms/anchotitulo.h"
#include "engine/table.h"
#include "forms/dbgrid.h"
#include "printing/designer.h"
#include "printing/designercanvas.h"
#include "printing/designerdatasets.h"
#include "printing/previewwindow.h"
#include "printing/reportfile.h"

#include "../support/capturas.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

namespace generadortest {
namespace {

class BrwreportTest : public GeneradorTest {
protected:
    // Opens the window through the registry and returns the single open window, or null when none
    // opened, so callers can ASSERT on it.
    Tbrwreport *abrir()
    {
        EXPECT_TRUE(WindowOpeners::open(QStringLiteral("Tbrwreport")));
        auto abiertas = ventanasabiertas<Tbrwreport>();
        return abiertas.isEmpty() ? nullptr : abiertas.first();
    }

    // Walks the table from its first row, building Titulo|Fichero strings, and leaves the cursor
    // at eof.
    static QStringList filas(Tbrwreport *w)
    {
        QStringList out;
        engine::Table *t = w->Tabla();
        for (t->first(); !t->eof(); t->next())
            out << t->fieldByName("Titulo").asString() + u'|' + t->fieldByName("Fichero").asString();
        return out;
    }

    // Moves the current row to the file, where editarClick, borrarClick or pasarClick will act
    // next; if the file is missing, the cursor ends at eof.
    static void ir(Tbrwreport *w, const QString &fichero)
    {
        engine::Table *t = w->Tabla();
        for (t->first(); !t->eof(); t->next())
            if (t->fieldByName("Fichero").asString() == fichero)
                return;
    }

    // Runs the designer that the next action opens: edit is applied, then
    // the report is saved under name (none: closed without saving).
    static void enelDisenador(std::function<void(ReportDesigner *)> edit, const QString &name)
    {
        // After the edit, the report is either saved, which is what the window reads back once the
        // designer closes, or marked unmodified so that the close is not held up by unsaved
        // changes.
        cuandoaparezca([edit, name](QWidget *w) {
            auto *d = qobject_cast<ReportDesigner *>(w);
            ASSERT_NE(d, nullptr);
            edit(d);
            if (!name.isEmpty())
                ASSERT_TRUE(d->saveAs(QDir(carpetareport()).filePath(name)));
            else
                d->document()->setModified(false);
            d->close();
        });
    }
};

TEST_F(BrwreportTest, ListShowsTitleFileAndDateAndUntitledReports)
{
    informe(QStringLiteral("ventas.qr2"), QStringLiteral("Ventas del mes"));
    informe(QStringLiteral("vacio.qr2"), QString());
    Tbrwreport *w = abrir();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(filas(w), (QStringList{"Informe sin Titulo|vacio.qr2", "Ventas del mes|ventas.qr2"}));
    EXPECT_EQ(w->Tabla()->fieldByName("Fecha").value().toDate(), QDate::currentDate());
    EXPECT_EQ(w->indiceactual(), 1);
    captura(w, QStringLiteral("brwreport"));
}

TEST_F(BrwreportTest, NamesLongerThanTheListSaySoAndAreLeftOut)
{
    // The longest name that is listed; largo1, one letter longer, is the first one left out.
    const QString cabe = QString(46, u'c') + ".qr2";      // 50 letters
    const QString largo1 = QString(47, u'a') + ".qr2";    // 51
    const QString largo2 = QString(60, u'b') + ".qr2";
    informe(cabe, QStringLiteral("Cabe justo"));
    informe(largo1, QStringLiteral("Largo"));
    informe(largo2, QStringLiteral("Muy largo"));
    // Ok answers the single message that lists both left-out names, one per line.
    ui->answerMessage(MessageButton::Ok);
    Tbrwreport *w = abrir();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(filas(w), QStringList{"Cabe justo|" + cabe});
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().first().text,
              "No se listan los informes cuyo nombre pasa de 50 letras:\n" + largo1 + "\n" + largo2);
}

TEST_F(BrwreportTest, DesignerResultsAddOrUpdateRows)
{
    informe(QStringLiteral("ventas.qr2"), QStringLiteral("Ventas del mes"));
    Tbrwreport *w = abrir();
    ASSERT_NE(w, nullptr);

    // A new report abandoned without saving adds no row.
    enelDisenador([](ReportDesigner *) {}, QString());
    w->nuevoClick();
    EXPECT_EQ(filas(w).size(), 1);

    // Saved under a new name: a row.
    enelDisenador([](ReportDesigner *d) { d->document()->setTitle(QStringLiteral("Inquilinos")); },
                  QStringLiteral("inquilinos.qr2"));
    w->nuevoClick();
    EXPECT_EQ(filas(w), (QStringList{"Ventas del mes|ventas.qr2", "Inquilinos|inquilinos.qr2"}));
    // ficheroguardado holds the path of the last save.
    EXPECT_TRUE(ficheroguardado.endsWith(QStringLiteral("inquilinos.qr2")));

    // Edited and saved under the same name: the row is updated.
    ir(w, QStringLiteral("ventas.qr2"));
    enelDisenador([](ReportDesigner *d) { d->document()->setTitle(QStringLiteral("Ventas por zona")); },
                  QStringLiteral("ventas.qr2"));
    w->editarClick();
    EXPECT_EQ(filas(w), (QStringList{"Ventas por zona|ventas.qr2", "Inquilinos|inquilinos.qr2"}));

    // Saved under another name: a second row, the old one stays.
    ir(w, QStringLiteral("ventas.qr2"));
    enelDisenador([](ReportDesigner *d) { d->document()->setTitle(QStringLiteral("Copia")); },
                  QStringLiteral("copia.qr2"));
    w->editarClick();
    EXPECT_EQ(filas(w), (QStringList{"Ventas por zona|ventas.qr2", "Inquilinos|inquilinos.qr2", "Copia|copia.qr2"}));
    // No message may have been shown during any of the three designer runs.
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join(u'\n').toStdString();
}

// A field dragged with the mouse from the data list towards the detail
// band, the report saved and the designer closed from its frame: the
// designer ends, also when it is closed while the drag is still under way,
// and the list shows the report it saved.
TEST_F(BrwreportTest, TheDesignerClosesFromItsFrameAfterADrag)
{
    Tbrwreport *w = abrir();
    ASSERT_NE(w, nullptr);
    // Case 1 drops the field on the band, saves and closes; case 2 saves first, then closes the
    // window mid-drag with the button still held.
    struct Caso {
        int fila;
        bool soltar;          // the button is released over the band before the close
        const char *fichero;
    };
    const Caso casos[] = {
        {1, true, "codigos.qr2"},
        {2, false, "arrastre.qr2"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fila);
        const QString ruta = QDir(carpetareport()).filePath(QString::fromLatin1(c.fichero));
        bool colgado = false;
        // Should the designer never end, its drag is cancelled so that the
        // test fails instead of hanging.
        QTimer vigilante;
        vigilante.setSingleShot(true);
        // After 20 seconds this marks the run as hung, cancels any drag and closes every visible
        // designer unmodified, so nuevoClick returns and colgado fails the test.
        QObject::connect(&vigilante, &QTimer::timeout, [&] {
            colgado = true;
            QDrag::cancel();
            for (QWidget *v : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<ReportDesigner *>(v); d && d->isVisible()) {
                    d->document()->setModified(false);
                    d->close();
                }
        });
        vigilante.start(20000);
        cuandoaparezca([&](QWidget *v) {
            auto *d = qobject_cast<ReportDesigner *>(v);
            ASSERT_NE(d, nullptr);
            QWindow *ventana = d->windowHandle();
            ASSERT_NE(ventana, nullptr);
            // Adding Clientes to the data sets puts its Codigo field in the tree, under an item
            // whose text starts with clientes.
            ASSERT_TRUE(d->dataSets()->editTable(QStringLiteral("clientes"), QStringLiteral("Clientes")));
            QTreeWidget *arbol = d->dataSets()->tree();
            QTreeWidgetItem *campo = nullptr;
            for (QTreeWidgetItem *i : arbol->findItems(QStringLiteral("Codigo"), Qt::MatchExactly | Qt::MatchRecursive))
                if (i->parent() && i->parent()->text(0).startsWith(QStringLiteral("clientes")))
                    campo = i;
            ASSERT_NE(campo, nullptr);
            // Expanding and scrolling make visualItemRect a real on-screen place to press;
            // processEvents lets the tree lay out first.
            campo->parent()->setExpanded(true);
            arbol->scrollToItem(campo);
            QApplication::processEvents();
            int detalle = -1;
            const auto &bandas = d->document()->report().bands;
            // The last Detail band found is the drop target.
            for (int i = 0; i < bandas.size(); ++i)
                if (bandas[i].type == BandType::Detail)
                    detalle = i;
            ASSERT_GE(detalle, 0);
            // Points in designer coordinates, which for this top-level widget are its window's
            // coordinates, as the QTest calls on ventana need.
            const QPoint desde = arbol->viewport()->mapTo(d, arbol->visualItemRect(campo).center());
            const QPoint hasta = d->canvas()->mapTo(d, d->canvas()->bandRect(detalle).center());
            // Case 2 has no release and no later save, so it saves before the drag begins.
            if (!c.soltar) {
                ASSERT_TRUE(d->saveAs(ruta));
            }
            // The drag runs a loop of its own from the first move on: what
            // follows is sent from inside it.
            QTimer::singleShot(0, d, [&, d, ventana, desde, hasta] {
                // Four steps of a quarter each take the pointer from the field to the band; step 2
                // is the midpoint.
                for (int paso = 1; paso <= 4; ++paso)
                    QTest::mouseMove(ventana, desde + (hasta - desde) * paso / 4);
                if (c.soltar) {
                    QTest::mouseRelease(ventana, Qt::LeftButton, {}, hasta);
                    d->saveAs(ruta);
                    // Any open preview is closed before the designer's own window.
                    if (PreviewWindow *previa = d->preview())
                        previa->close();
                }
                // As the window manager closes it: through the platform window.
                ventana->close();
            });
            // A press followed by a move of startDragDistance plus 4 pixels starts the drag, and
            // the queued lambda above runs inside its loop.
            QTest::mousePress(ventana, Qt::LeftButton, {}, desde);
            QTest::mouseMove(ventana, desde + QPoint(QApplication::startDragDistance() + 4, 0));
        });
        w->nuevoClick();
        vigilante.stop();
        EXPECT_FALSE(colgado);
        // A modal window left open would mean the designer or the drag never ended.
        EXPECT_FALSE(QApplication::activeModalWidget());
        ASSERT_TRUE(QFileInfo::exists(ruta));
        // A new report saved without a title is listed as Nuevo informe.
        EXPECT_TRUE(filas(w).contains(QStringLiteral("Nuevo informe|") + QString::fromLatin1(c.fichero)))
            << filas(w).join(u' ').toStdString();
    }
}

TEST_F(BrwreportTest, DeleteAsksFirstAndNamesTheTemplateThatUsesIt)
{
    informe(QStringLiteral("facturaa.qr2"), QStringLiteral("Factura A"));
    informe(QStringLiteral("libre.qr2"), QStringLiteral("Libre"));
    fila(dm1->plantillas, {{"Codigo", 1}, {"Nombre", "FACTURA A"}, {"Tipo", "F"}, {"Fichero", "facturaa.qr2"}});
    dm1->params->first();
    // Added only when the table is empty; PfacturaA is in upper case, yet the message still
    // matches it to facturaa.qr2.
    if (dm1->params->isEmpty())
        fila(dm1->params, {{"PfacturaA", "FACTURAA.QR2"}});
    Tbrwreport *w = abrir();
    ir(w, QStringLiteral("facturaa.qr2"));
    ui->answerMessage(MessageButton::No);
    // Once uses are found, the question lists the template and the parameter field separated by a
    // semicolon; No keeps the file.
    w->borrarClick();
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().first().text,
              QStringLiteral("El informe \"facturaa.qr2\" lo usan la plantilla 1 (FACTURA A); los parámetros de la "
                             "empresa (PfacturaA).\n\n¿ Desea eliminarlo ?"));
    EXPECT_TRUE(QFile::exists(QDir(carpetareport()).filePath(QStringLiteral("facturaa.qr2"))));

    ui->clearShown();
    ir(w, QStringLiteral("libre.qr2"));
    ui->answerMessage(MessageButton::Yes);
    w->borrarClick();
    // A file that nothing uses gets the window's plain delete question instead.
    EXPECT_EQ(ui->shown().first().text, QStringLiteral("¿Seguro que quiere borrar el registro?"));
    EXPECT_FALSE(QFile::exists(QDir(carpetareport()).filePath(QStringLiteral("libre.qr2"))));
    EXPECT_EQ(filas(w), QStringList{"Factura A|facturaa.qr2"});
}

TEST_F(BrwreportTest, PreviewOfAnEmptyListAndThePickerResult)
{
    Tbrwreport *w = abrir();
    ui->answerMessage(MessageButton::Ok);
    // Preview of an empty list shows one message ending in No existe informe, answered Ok
    // beforehand.
    w->vistapreviaClick();
    EXPECT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().endsWith(QStringLiteral("No existe informe")));
    w->close();

    informe(QStringLiteral("recibo.qr2"), QStringLiteral("Recibo"));
    cuandoaparezca([](QWidget *v) {
        auto *p = qobject_cast<Tbrwreport *>(v);
        ASSERT_NE(p, nullptr);
        // Return on the grid chooses its only row, which sets selfichero and seltitulo.
        QTest::keyClick(p->findChild<DBGrid *>(QStringLiteral("DBGrid1")), Qt::Key_Return);
    });
    abrirventana<Tbrwreport>(true);
    EXPECT_EQ(selfichero, QStringLiteral("recibo.qr2"));
    EXPECT_EQ(seltitulo, QStringLiteral("Recibo"));
}

// The report picker after the report generator kept its place inside the
// main window: it opens over its caller, not at that place on the screen.
// A picture only, under NUVRA_CAPTURAS (run under Xvfb to see the screen).
TEST_F(BrwreportTest, ThePickerDoesNotTakeThePlaceOfTheWindowInTheArea)
{
    const QString carpeta = qEnvironmentVariable("NUVRA_CAPTURAS");
    // Pictures need the folder named by NUVRA_CAPTURAS; without it, the test is skipped.
    if (carpeta.isEmpty())
        GTEST_SKIP() << "NUVRA_CAPTURAS not set";
    informe(QStringLiteral("recibo.qr2"), QStringLiteral("Recibo"));
    QMainWindow principal;
    for (const char *menu : {"&Ficheros", "&Movimientos", "&Informes", "&Utilidades", "&Ventanas", "&Ayuda"})
        principal.menuBar()->addMenu(QString::fromUtf8(menu));
    auto *area = new QMdiArea;
    principal.setCentralWidget(area);
    principal.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    principal.show();
    QApplication::setActiveWindow(&principal);
    // With the area set, the generator opens as a subwindow of it, and its parentWidget is then
    // moved to 48,48.
    setareamdi(area);
    Tbrwreport *w = abrir();
    ASSERT_NE(w, nullptr);
    w->parentWidget()->setGeometry(48, 48, 620, 380);
    QTest::qWait(200);
    QGuiApplication::primaryScreen()->grabWindow(0).save(carpeta + "/generador_en_el_area.png");
    // Closing the subwindow leaves that place behind, so the picker has to choose where to open.
    w->parentWidget()->close();
    QApplication::processEvents();
    QRect sitio;
    cuandoaparezca([&](QWidget *picker) {
        QTest::qWait(300);
        sitio = picker->frameGeometry();
        QGuiApplication::primaryScreen()->grabWindow(0).save(carpeta + "/selector_informes.png");
        picker->close();
    });
    abrirventana<Tbrwreport>(true);
    // Cleared before the checks, because the area is destroyed with principal at the end of this
    // test.
    setareamdi(nullptr);
    // The picker must not take the subwindow's old place at 48,48, and it must centre vertically
    // on the main window within 2 pixels.
    EXPECT_NE(sitio.topLeft(), QPoint(48, 48));
    EXPECT_NEAR(sitio.center().y(), principal.frameGeometry().center().y(), 2);
}

TEST_F(BrwreportTest, HandOverToTheReportsMenuWritesItsChapterEntry)
{
    informe(QStringLiteral("morosos.qr2"), QStringLiteral("Inquilinos morosos"));
    Tbrwreport *w = abrir();
    ir(w, QStringLiteral("morosos.qr2"));
    cuandoaparezca([](QWidget *v) {
        auto *d = qobject_cast<Tdlgdinf *>(v);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->titulo->text(), QStringLiteral("Inquilinos morosos"));
        EXPECT_EQ(d->fichero->text(), QStringLiteral("morosos.qr2"));
        // The title bar shows the whole caption.
        EXPECT_GE(d->width(), anchotitulo(*d, d->windowTitle()));
        captura(d, QStringLiteral("dlgdinf"));
        // button(2) picks the chapter that the checks below find as PADRE 30, titled Otros
        // documentos.
        d->informes->button(2)->click();
        d->accept();
    });
    w->pasarClick();
    engine::Database &db = *engine::Session::instance().database(aliascompartida);
    // The entry is written to the shared database as an infor1 row under PADRE 30, holding the
    // title, the file as Plantilla, and Auto 1.
    EXPECT_EQ(db.scalar("SELECT TITULO FROM infor1 WHERE PADRE = 30 AND Auto = 1").toString(),
              QStringLiteral("Inquilinos morosos"));
    EXPECT_EQ(db.scalar("SELECT Plantilla FROM infor1 WHERE PADRE = 30").toString(), QStringLiteral("morosos.qr2"));
    EXPECT_EQ(db.scalar("SELECT TITULO FROM infor WHERE CODIGO = 30").toString(), QStringLiteral("Otros documentos"));

    // The same file again is refused, the dialog stays; an empty title too.
    cuandoaparezca([this](QWidget *v) {
        auto *d = qobject_cast<Tdlgdinf *>(v);
        ASSERT_NE(d, nullptr);
        // The file already has its entry, so accept is refused with a message answered Ok, and the
        // dialog stays open.
        ui->answerMessage(MessageButton::Ok);
        d->accept();
        EXPECT_TRUE(d->isVisible());
        d->titulo->clear();
        // With the title cleared, accept is refused again; reject then ends the dialog without
        // writing.
        ui->answerMessage(MessageButton::Ok);
        d->accept();
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    w->pasarClick();
    ASSERT_EQ(ui->messages().size(), 2);
    EXPECT_TRUE(ui->messages().at(0).endsWith(QStringLiteral("Este informe ya existe")));
    EXPECT_TRUE(ui->messages().at(1).endsWith(QStringLiteral("Título no válido")));
    // Still one infor1 row for the file, so neither refusal wrote anything.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM infor1 WHERE Plantilla = 'morosos.qr2'").toInt(), 1);
}

} // namespace
} // namespace generadortest
