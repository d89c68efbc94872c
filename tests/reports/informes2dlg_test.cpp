// The reports menu, opened as the main window opens it: the keyword
// dispatch, report files of the report folder, retitling and deleting
// items, and the item order put back on close.
#include "informesfixture.h"

#include "reports/dinfdlg.h"
#include "reports/informes2dlg.h"
#include "reports/ventanasinformes.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/impresion.h"
#include "shell/plantillasdefecto.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "common/ajustes.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbedit.h"
#include "forms/dbgrid.h"
#include "printing/previewwindow.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QPushButton>
#include <QTest>

using informestest::InformesTest;
using informestest::cuandoaparezca;

namespace {

class MenuInformesTest : public InformesTest {
protected:
    void SetUp() override
    {
        // SetUp in the base runs first, then the parameters, then the report-window registry that
        // enelmenu's WindowOpeners::open call looks up by class name.
        InformesTest::SetUp();
        parametros();
        registrarventanasinformes();
        // The shipped menu: chapter 2 "Facturación" holds built-in reports.
        dm1->infor->first();
        // An empty menu table stops the test here, so chapter is always taken from a real first
        // row.
        ASSERT_FALSE(dm1->infor->isEmpty());
        chapter = dm1->infor->fieldByName("CODIGO").asInteger();
    }

    // Runs action inside the open menu, then closes it.
    void enelmenu(const std::function<void(Tdlginformes2 &)> &action)
    {
        // The handler is registered before opening so it is in place when the menu appears; it
        // runs the action and then clicks bsalir, so every test leaves the menu closed.
        cuandoaparezca([&](QWidget *w) {
            auto *menu = qobject_cast<Tdlginformes2 *>(w);
            EXPECT_NE(menu, nullptr);
            if (menu) {
                action(*menu);
                menu->bsalir->click();
            }
        });
        EXPECT_TRUE(WindowOpeners::open("Tdlginformes2"));
    }

    void item(const QString &titulo, const QString &procedimiento, const QString &plantilla)
    {
        // Auto is 50 plus the rows already in infor1, so each call gets a new value: with 12 rows
        // the item gets 62, the next one 63.
        fila(dm1->infor1, {{"PADRE", chapter}, {"Auto", 50 + dm1->infor1->recordCount()}, {"TITULO", titulo},
                           {"PROCEDIMIENTO", procedimiento}, {"Plantilla", plantilla}});
    }

    // Closes the previews on the screen; how many there were.
    static int cierravistas()
    {
        int n = 0;
        // Only visible previews count, and each one is closed so the next count starts from none.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<PreviewWindow *>(w) && w->isVisible()) {
                ++n;
                w->close();
            }
        return n;
    }

    bool vaa(const QString &titulo)
    {
        // locate makes the matching row infor1's current record, which the menu's buttons act on;
        // it returns false when no title matches.
        return dm1->infor1->locate("TITULO", titulo);
    }

    // Replaced in SetUp by the first chapter's CODIGO; the items added by item() go under it.
    int chapter = 1;
};

TEST_F(MenuInformesTest, PalabrasClaveExactas)
{
    EXPECT_EQ(clasedeinforme("Ventasup"), "Tsuprep");
    // The keyword lookup is case-sensitive: the lower-case spelling maps to no class.
    EXPECT_EQ(clasedeinforme("ventasup"), "");
    EXPECT_EQ(clasedeinforme("Cobpen"), "Tdlgpen1");
    EXPECT_EQ(clasedeinforme("Facturas"), "Tclifras");
    EXPECT_EQ(clasedeinforme("factuprov"), "Tprovfras");
    EXPECT_EQ(clasedeinforme("Pagpen"), "Tdlgpenp1");

    QStringList abiertos;
    // The opener for Tsuprep is replaced by one that only records the call, so the list shows
    // which items reached it.
    WindowOpeners::add("Tsuprep", [&] { abiertos << "Tsuprep"; });
    item("EN MINUSCULAS", "ventasup", "");
    item("EN MAYUSCULAS", "Ventasup", "");
    enelmenu([&](Tdlginformes2 &m) {
        ASSERT_TRUE(vaa("EN MINUSCULAS"));
        m.bejecutar->click();
        ASSERT_TRUE(vaa("EN MAYUSCULAS"));
        m.bejecutar->click();
    });
    // Only the exact-case item opened a window; the lower-case one opened nothing and showed no
    // message.
    EXPECT_EQ(abiertos, QStringList{"Tsuprep"});
    EXPECT_TRUE(ui->messages().isEmpty());
    // Once the menu is closed, infor1 is left with no index set.
    EXPECT_TRUE(dm1->infor1->indexName().isEmpty());
}

TEST_F(MenuInformesTest, CobrosPendientesAbreSuDialogo)
{
    QString abierto;
    enelmenu([&](Tdlginformes2 &m) {
        // The item may sit in the first, second or third chapter: each comma expression moves
        // infor to the next chapter and then tries locate again.
        ASSERT_TRUE(vaa("Cobros pendientes") || (dm1->infor->next(), vaa("Cobros pendientes"))
                    || (dm1->infor->next(), vaa("Cobros pendientes")));
        // This nested handler catches the dialog that Ejecutar opens, keeps its title and rejects
        // it.
        cuandoaparezca([&](QWidget *d) {
            abierto = d->windowTitle();
            static_cast<QDialog *>(d)->reject();
        });
        m.bejecutar->click();
    });
    EXPECT_EQ(abierto, "Cobros pendientes");
}

TEST_F(MenuInformesTest, FicheroDeInformeOAviso)
{
    // The default templates are written into the report folder, so recibo.qr2 exists there.
    escribeplantillasdefecto(carpetareport());
    item("NO ESTA", "", "noesta.qr2");
    // A name that climbs out of the report folder gets the same warning as a missing file.
    item("FUERA", "", "../recibo.qr2");
    item("RECIBO", "", "recibo.qr2");
    int previas = 0;
    enelmenu([&](Tdlginformes2 &m) {
        // Each answer is queued before the click that raises the warning it closes.
        ui->answerMessage(MessageButton::Ok);
        ASSERT_TRUE(vaa("NO ESTA"));
        m.bejecutar->click();
        ui->answerMessage(MessageButton::Ok);
        ASSERT_TRUE(vaa("FUERA"));
        m.bejecutar->click();
        ASSERT_TRUE(vaa("RECIBO"));
        m.bejecutar->click();
        previas += cierravistas();
    });
    EXPECT_EQ(ui->messages().size(), 2);
    EXPECT_TRUE(ui->messages().value(0).endsWith("No existe informe"));
    EXPECT_TRUE(ui->messages().value(1).endsWith("No existe informe"));
    EXPECT_EQ(previas, 1);
}

TEST_F(MenuInformesTest, FicheroDeInformeSiempreEnVistaPrevia)
{
    // Even with "Previsualizar impresiones" off, the user prints from the preview.
    escribeplantillasdefecto(carpetareport());
    item("RECIBO", "", "recibo.qr2");
    const bool antes = ajustesimpresion().previsualizar;
    // The setting is put back after the menu closes, so later tests see the old value.
    ajustesimpresion().previsualizar = false;
    int previas = 0;
    enelmenu([&](Tdlginformes2 &m) {
        ASSERT_TRUE(vaa("RECIBO"));
        m.bejecutar->click();
        previas += cierravistas();
    });
    ajustesimpresion().previsualizar = antes;
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join('|').toStdString();
    EXPECT_EQ(previas, 1);
}

TEST_F(MenuInformesTest, EliminarYModificar)
{
    item("MI INFORME", "", "mio.qr2");
    // An item that has a keyword is refused like a built-in one, even though it also names a file.
    item("CON PALABRA Y FICHERO", "Cobpen", "mio.qr2");
    const int antes = dm1->infor1->recordCount();
    enelmenu([&](Tdlginformes2 &m) {
        // Built-in reports stay.
        for (const char *t : {"CON PALABRA Y FICHERO", "Cobros pendientes"}) {
            if (!vaa(t))
                continue;
            // Each delete attempt is refused with a warning, closed here with Ok.
            ui->answerMessage(MessageButton::Ok);
            m.beliminar->click();
        }
        // A report-file item is retitled, then deleted.
        ASSERT_TRUE(vaa("MI INFORME"));
        cuandoaparezca([&](QWidget *d) {
            auto *f = qobject_cast<Tdlginformes1 *>(d);
            ASSERT_NE(f, nullptr);
            EXPECT_FALSE(f->mtitulo->isReadOnly());
            f->mtitulo->selectAll();
            QTest::keyClicks(f->mtitulo, "OTRO TITULO");
            // Queued, so done runs from the dialog's own event loop after this handler has
            // returned.
            QMetaObject::invokeMethod(f, [f] { f->done(QDialog::Accepted); }, Qt::QueuedConnection);
        });
        m.bmodificar->click();
        EXPECT_EQ(dm1->infor1->fieldByName("TITULO").asString(), "OTRO TITULO");
        // Yes answers the delete confirmation for the retitled item.
        ui->answerMessage(MessageButton::Yes);
        m.beliminar->click();
    });
    EXPECT_TRUE(ui->messages().value(0).endsWith("Este elemento no se puede borrar"));
    // Only the retitled item is gone; both refused items remain.
    EXPECT_EQ(dm1->infor1->recordCount(), antes - 1);
    EXPECT_FALSE(dm1->infor1->locate("TITULO", "OTRO TITULO"));
    EXPECT_TRUE(dm1->infor1->indexName().isEmpty());
}

TEST_F(MenuInformesTest, InformeDelGeneradorEnSuCapitulo)
{
    // The generator hands a report file over to the menu's chapter 20.
    escribeplantillasdefecto(carpetareport());
    selfichero = "recibo.qr2";
    titulodef = "Recibo del generador";
    cuandoaparezca([](QWidget *v) {
        auto *d = qobject_cast<Tdlgdinf *>(v);
        ASSERT_NE(d, nullptr);
        d->informes->button(1)->click();
        d->accept();
    });
    abrirdialogo<Tdlgdinf>();
    EXPECT_TRUE(ui->messages().isEmpty());

    int previas = 0;
    enelmenu([&](Tdlginformes2 &m) {
        QStringList capitulos;
        QAbstractItemModel *modelo = m.DBGrid1->model();
        // Collects the text in column 0 of every row of the chapters grid.
        for (int r = 0; r < modelo->rowCount(); ++r)
            capitulos << modelo->index(r, 0).data().toString();
        EXPECT_TRUE(capitulos.contains("Facturas, albaranes, presupuestos")) << capitulos.join('|').toStdString();
        // Chapter 20 exists after the generator's hand-over, and locating it makes infor1 show its
        // items.
        ASSERT_TRUE(dm1->infor->locate("CODIGO", 20));
        ASSERT_TRUE(vaa("Recibo del generador"));
        EXPECT_EQ(dm1->infor1->fieldByName("PADRE").asInteger(), 20);
        m.bejecutar->click();
        previas += cierravistas();
    });
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join('|').toStdString();
    EXPECT_EQ(previas, 1);
}

} // namespace
