#include "basesfixture.h"

#include "shell/datos2.h"
#include "shell/globales.h"
#include "shell/tienederecho.h"
#include "shell/ventanas.h"
#include "shell/wndbrowers.h"
#include "shell/wnddatos.h"

#include "common/ficheroini.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbedit.h"
#include "forms/dbgrid.h"

#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <sqlite3.h>

using basestest::BasesTest;
using basestest::cuandoaparezca;

// A browse window over the options table, picking into selconcepto.
class Tbrwprueba : public Twndbrowers {
    Q_OBJECT
public:
    Tbrwprueba()
    {
        setWindowTitle("Prueba");
        setTabla(dm3->opciones);
        DBGrid1->setColumns({GridColumn("Opcion"), GridColumn("Titulo")});
        setIndices({"Codigo", "Titulo"});
    }
    int ordenes = 0;

protected:
    void aplicarorden(int entrada) override
    {
        ++ordenes;
        dm3->opciones->setIndexName(entrada == 1 ? "titol" : "");
        Twndbrowers::aplicarorden(entrada);
    }
    void guardarseleccion() override { selconcepto = (*dm3->opciones)["Opcion"].asFloat(); }
};

// An edit dialog on the options table.
class Tdlgprueba : public TWndDatos {
    Q_OBJECT
public:
    Tdlgprueba()
    {
        setTablaficha(dm3->opciones);
        auto *layout = new QVBoxLayout(cuerpo());
        titulo = new DBEdit(dm3->opciones, "Titulo");
        layout->addWidget(titulo);
        grid = new DBGrid;
        grid->setDataset(dm3->opciones);
        grid->setColumns({GridColumn("Opcion"), GridColumn("Titulo")});
        grid->setRowSelect(false);
        layout->addWidget(grid);
    }
    DBEdit *titulo;
    DBGrid *grid;
};

class VentanasTest : public BasesTest {
protected:
    void SetUp() override
    {
        BasesTest::SetUp();
        admin = nuevousuario("ADMIN", "A", "SSSSSS");
        usuarioactual = admin;
        tituloopcion = "Clientes";
    }
    int admin = 0;
};

TEST_F(VentanasTest, RightsTable)
{
    const int pepe = nuevousuario("PEPE", "P", "NSs   ");
    const int sinfilas = nuevousuario("LUIS", "L", "");
    struct Case { int usuario; QString titulo; QString letra; bool granted; };
    const Case cases[] = {
        {pepe, "Inexistente", "M", false},         // 1 title missing from the options
        {sinfilas, "Clientes", "V", false},        // 2 user without a rights row
        {pepe, "Clientes", "B", false},            // 3 lower-case "s"
        {pepe, "Clientes", "F", false},            // 4 empty field
        {pepe, "Clientes", "M", true},             // 5 "S"
        {sinfilas, "Usuarios", "V", true},         // 6 always allowed
        {pepe, "Clientes", "V", false},            // 7 "N"
        {pepe, "clientes", "M", false},            // 8 the title is compared exactly
        {admin, "---- INFORMES ----", "I", true},  // 9
    };
    int n = 1;
    for (const Case &c : cases) {
        ui->clearShown();
        if (!c.granted)
            ui->answerMessage(MessageButton::Ok);
        EXPECT_EQ(tienederecho(c.usuario, c.titulo, c.letra), c.granted) << "case " << n;
        if (c.granted)
            EXPECT_TRUE(ui->shown().isEmpty()) << "case " << n;
        else
            EXPECT_EQ(ui->messages(), QStringList{QApplication::applicationDisplayName() + ":  Acceso denegado "})
                << "case " << n;
        ++n;
    }
}

TEST_F(VentanasTest, TitlesOfTheBrowseClasses)
{
    EXPECT_EQ(tituloclase("Tbrwcli"), "Clientes");
    EXPECT_EQ(tituloclase("Tbrwcongi"), "Conceptos de gastos");
    EXPECT_EQ(tituloclase("Tbrwcuent"), "Cuentas contables");
    EXPECT_EQ(tituloclase("Tbrwplantillas"), "Plantillas");
}

TEST_F(VentanasTest, OpeningAnOpenClassFrontsIt)
{
    QMdiArea area;
    setareamdi(&area);
    area.show();
    Tbrwprueba *first = abrirbrowse<Tbrwprueba>(false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(area.subWindowList().size(), 1);
    first->parentWidget()->showMinimized();
    Tbrwprueba *again = abrirbrowse<Tbrwprueba>(false);
    EXPECT_EQ(again, first);
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_FALSE(first->parentWidget()->isMinimized());
    EXPECT_EQ(area.activeSubWindow(), first->parentWidget());
    setareamdi(nullptr);
}

TEST_F(VentanasTest, APickerClosesTheOpenWindowAndHandsBackTheChosenKey)
{
    QMdiArea area;
    setareamdi(&area);
    area.show();
    QPointer<Tbrwprueba> normal = abrirbrowse<Tbrwprueba>(false);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->ordenes, 1);

    selconcepto = 0;
    double chosen = -1;
    bool wasPicker = false;
    int startEntry = -1;
    cuandoaparezca([&](QWidget *modal) {
        auto *picker = qobject_cast<Tbrwprueba *>(modal);
        ASSERT_NE(picker, nullptr);
        wasPicker = picker->espicker() && picker->isWindow();
        startEntry = picker->indiceactual();
        dm3->opciones->first();
        dm3->opciones->next();
        dm3->opciones->next();
        chosen = (*dm3->opciones)["Opcion"].asFloat();
        auto *grid = picker->findChild<DBGrid *>("DBGrid1");
        QTest::keyClick(grid, Qt::Key_Return);
    });
    EXPECT_EQ(abrirbrowse<Tbrwprueba>(true), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wasPicker);
    EXPECT_EQ(startEntry, 1);   // name order
    EXPECT_FALSE(normal);       // the open window was closed first
    EXPECT_EQ(selconcepto, chosen);
    EXPECT_EQ((*dm3->opciones)["Opcion"].asFloat(), chosen);
    EXPECT_FALSE(modoseleccion);
    setareamdi(nullptr);
}

// A picker with no stored place opens over the window that asked for it,
// not in the corner over the menu bar.
TEST_F(VentanasTest, APickerOpensOverTheWindowThatAsks)
{
    QDialog llamante;
    llamante.setGeometry(380, 150, 400, 300);
    llamante.show();
    QApplication::setActiveWindow(&llamante);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&llamante));
    QRect sitio;
    cuandoaparezca([&](QWidget *modal) {
        sitio = modal->frameGeometry();
        modal->close();
    });
    abrirbrowse<Tbrwprueba>(true);
    // Centred on the caller (the small offscreen screen lets it be so
    // up and down; across, its middle stays over the caller).
    const QPoint centro = llamante.frameGeometry().center();
    EXPECT_NEAR(sitio.center().y(), centro.y(), 2) << sitio.height();
    EXPECT_GE(sitio.center().x(), llamante.frameGeometry().left());
    EXPECT_LE(sitio.center().x(), llamante.frameGeometry().right());
    EXPECT_GT(sitio.top(), 0);
}

// A picker over a caller the user dragged partly off the screen lies whole
// on the screen, its frame (title bar and borders) with it, as close to the
// caller as that allows; so does a dialog opened from there.
TEST_F(VentanasTest, APickerOverACallerPartlyOffTheScreenLiesWholeOnIt)
{
    QDialog llamante;
    llamante.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&llamante));
    const QRect libre = llamante.screen()->availableGeometry();
    struct Caso {
        int n;
        QRect sitio;   // the caller's place
    };
    const Caso casos[] = {
        {1, QRect(libre.left() + 200, libre.bottom() - 150, 400, 300)},  // below
        {2, QRect(libre.right() - 150, libre.top() + 100, 400, 300)},    // to the right
        {3, QRect(libre.left() - 250, libre.top() + 100, 400, 300)},     // to the left
        {4, QRect(libre.right() - 100, libre.bottom() - 100, 400, 300)}, // a corner
        {5, QRect(libre.left() + 200, libre.top() + 150, 400, 300)},     // on the screen
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        // No place kept by the picker before: it opens over its caller.
        QFile::remove(path("config/nuvrarent/nuvrarents.ini"));
        llamante.setGeometry(c.sitio);
        QApplication::setActiveWindow(&llamante);
        QTest::qWait(20);
        ASSERT_EQ(QApplication::activeWindow(), &llamante);
        QRect picker, dialogo;
        QMargins bordes;
        cuandoaparezca([&](QWidget *modal) {
            QTest::qWait(20);
            picker = modal->frameGeometry();
            bordes = QMargins(modal->geometry().left() - picker.left(), modal->geometry().top() - picker.top(), 0, 0);
            modal->close();
        });
        abrirbrowse<Tbrwprueba>(true);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(picker.isValid());
        EXPECT_TRUE(libre.contains(picker)) << picker.x() << "," << picker.y() << " " << picker.width() << "x"
                                            << picker.height() << " frame top " << bordes.top();
        cuandoaparezca([&](QWidget *modal) {
            QTest::qWait(20);
            dialogo = modal->frameGeometry();
            modal->close();
        });
        QApplication::setActiveWindow(&llamante);
        abrirdialogo<Tdlgprueba>();
        EXPECT_TRUE(libre.contains(dialogo)) << dialogo.x() << "," << dialogo.y() << " " << dialogo.width() << "x"
                                             << dialogo.height();
        // Where the screen leaves room, the picker's middle stays over the caller.
        const QRect visible = llamante.frameGeometry().intersected(libre);
        if (c.n == 5) {
            EXPECT_NEAR(picker.center().y(), llamante.frameGeometry().center().y(), 2);
            EXPECT_NEAR(picker.center().x(), llamante.frameGeometry().center().x(), 2);
        } else {
            EXPECT_TRUE(picker.intersects(visible));
        }
    }
}

// A place kept by the window inside the main window's area is no place on
// the screen; a picker's own place is used only while its title bar lies
// whole on the screen. Otherwise the picker opens over its caller.
TEST_F(VentanasTest, APickerTakesOnlyAPlaceKeptOnTheScreen)
{
    QDialog llamante;
    llamante.setGeometry(380, 150, 400, 300);
    llamante.show();
    QApplication::setActiveWindow(&llamante);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&llamante));
    const QPoint centro = llamante.frameGeometry().center();
    const QString ini = path("config/nuvrarent/nuvrarents.ini");

    // Where a picker opens, and the place it keeps when closed.
    const auto abrirpicker = [&](const std::function<void(QWidget *)> &mover = {}) {
        QRect sitio;
        cuandoaparezca([&](QWidget *modal) {
            sitio = modal->geometry();
            if (mover)
                mover(modal);
            modal->close();
        });
        // The caller asks, as the user's active window.
        QApplication::setActiveWindow(&llamante);
        abrirbrowse<Tbrwprueba>(true);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sitio;
    };
    const auto sobrellamante = [&](const QRect &sitio, int caso) {
        EXPECT_NEAR(sitio.center().y(), centro.y(), 2) << "case " << caso << " " << sitio.x() << "," << sitio.y() << " " << sitio.width() << "x" << sitio.height();
        EXPECT_GE(sitio.center().x(), llamante.frameGeometry().left()) << "case " << caso;
        EXPECT_LE(sitio.center().x(), llamante.frameGeometry().right()) << "case " << caso;
    };

    // 1: the window in the area, moved as the report generator kept it.
    {
        QMdiArea area;
        area.setGeometry(0, 0, 780, 560);
        area.show();
        setareamdi(&area);
        Tbrwprueba *normal = abrirbrowse<Tbrwprueba>(false);
        ASSERT_TRUE(normal);
        normal->parentWidget()->setGeometry(48, 48, 420, 300);
        normal->parentWidget()->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(IniFile(ini).readInteger("Tbrwprueba", "Mdi"), 1);
        sobrellamante(abrirpicker(), 1);

        // 2: after "Cascada" in the area.
        Tbrwprueba *otra = abrirbrowse<Tbrwprueba>(false);
        ASSERT_TRUE(otra);
        area.cascadeSubWindows();
        otra->parentWidget()->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sobrellamante(abrirpicker(), 2);
        setareamdi(nullptr);
    }

    // 3: a place of the picker's own, on the screen, is kept.
    const QRect propio(60, 80, 500, 320);
    abrirpicker([&](QWidget *modal) { modal->setGeometry(propio); });
    EXPECT_EQ(IniFile(ini).readInteger("Tbrwprueba", "Mdi"), 0);
    EXPECT_EQ(abrirpicker(), propio);

    // Keeps sitio as the picker's own place on the screen.
    const auto guardarsitio = [&](const QRect &sitio) {
        IniFile file(ini);
        file.writeInteger("Tbrwprueba", "Left", sitio.x());
        file.writeInteger("Tbrwprueba", "Top", sitio.y());
        file.writeInteger("Tbrwprueba", "Width", sitio.width());
        file.writeInteger("Tbrwprueba", "Height", sitio.height());
        file.writeInteger("Tbrwprueba", "Mdi", 0);
        file.save();
    };

    // 4: a place whose title bar would be off the screen, above or to a side.
    for (const QRect &fuera : {QRect(1, 1, 500, 320), QRect(-40, 120, 500, 320), QRect(500, 120, 500, 320)}) {
        guardarsitio(fuera);
        sobrellamante(abrirpicker(), 4);
    }

    // 5: a place kept before the file said where: it may be the area's.
    {
        IniFile file(ini);
        file.writeInteger("Tbrwprueba", "Left", propio.x());
        file.writeInteger("Tbrwprueba", "Top", propio.y());
        file.deleteKey("Tbrwprueba", "Mdi");
        file.save();
        sobrellamante(abrirpicker(), 5);
    }

    // 6: a place whose title bar lies on the screen but whose frame runs off
    // its bottom, as pickers were placed before: the frame is brought back
    // onto the screen, its size kept.
    {
        const QRect libre = llamante.screen()->availableGeometry();
        const QRect abajo(libre.right() - 520, libre.bottom() - 280, 500, 320);
        guardarsitio(abajo);
        QRect marco;
        const QRect sitio = abrirpicker([&](QWidget *modal) {
            QTest::qWait(20);
            marco = modal->frameGeometry();
        });
        EXPECT_EQ(sitio.size(), abajo.size());
        EXPECT_TRUE(libre.contains(marco)) << marco.x() << "," << marco.y() << " " << marco.width() << "x"
                                           << marco.height();
        EXPECT_EQ(sitio.left(), abajo.left());
        EXPECT_EQ(marco.bottom(), libre.bottom());
    }

    // 7: and the window in the area does not take the picker's place.
    abrirpicker([&](QWidget *modal) { modal->setGeometry(propio); });
    QMdiArea area;
    area.setGeometry(0, 0, 780, 560);
    area.show();
    setareamdi(&area);
    Tbrwprueba *normal = abrirbrowse<Tbrwprueba>(false);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->parentWidget()->pos(), QPoint(0, 0));
    setareamdi(nullptr);
}

TEST_F(VentanasTest, APickerClosedWithoutChoosingLeavesTheResultCleared)
{
    selconcepto = 0;
    cuandoaparezca([](QWidget *modal) { modal->close(); });
    abrirbrowse<Tbrwprueba>(true);
    EXPECT_EQ(selconcepto, 0);
}

TEST_F(VentanasTest, AUserWithoutTheRightGetsNoWindow)
{
    usuarioactual = nuevousuario("PEPE", "P", "NNNNNN");
    tituloopcion = "Clientes";
    ui->answerMessage(MessageButton::Ok);
    EXPECT_EQ(abrirbrowse<Tbrwprueba>(false), nullptr);
    EXPECT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().value(0).endsWith(" Acceso denegado "));
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<Tbrwprueba *>(w), nullptr);
}

TEST_F(VentanasTest, RecordButtonsAskTheirRights)
{
    usuarioactual = nuevousuario("PEPE", "P", "SSNN  ");
    tituloopcion = "Clientes";
    Tbrwprueba *w = abrirbrowse<Tbrwprueba>(false);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->nuevoClick());
    EXPECT_TRUE(ui->shown().isEmpty());
    ui->answerMessage(MessageButton::Ok);
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(w->borrarClick());
    EXPECT_FALSE(w->editarClick());
    EXPECT_EQ(ui->shown().size(), 2);
}

TEST_F(VentanasTest, OkWithAKeyViolationKeepsTheDialogOpenInEdit)
{
    dm3->opciones->first();
    const QVariant existing = (*dm3->opciones)["Opcion"].value();
    dm3->opciones->append();
    (*dm3->opciones)["Opcion"].setValue(existing);
    (*dm3->opciones)["Titulo"].setAsString("REPETIDA");
    bool stayedOpen = false;
    engine::DatasetState state = engine::DatasetState::Inactive;
    ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?" on the way out
    cuandoaparezca([&](QWidget *modal) {
        auto *aceptar = modal->findChild<QPushButton *>("aceptar");
        QTest::mouseClick(aceptar, Qt::LeftButton);
        stayedOpen = modal->isVisible();
        state = dm3->opciones->state();
        QTest::mouseClick(modal->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
    });
    EXPECT_EQ(abrirdialogo<Tdlgprueba>(), QDialog::Rejected);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(state, engine::DatasetState::Insert);
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().at(0).text, "¿ Cancelar edición ?");
    EXPECT_EQ(ui->shown().at(0).caption, "Atención");
    EXPECT_FALSE(dm3->opciones->isEditing());
}

TEST_F(VentanasTest, CancelWithoutChangesAsksNothing)
{
    dm3->opciones->first();
    dm3->opciones->edit();
    cuandoaparezca([](QWidget *modal) {
        QTest::mouseClick(modal->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
    });
    EXPECT_EQ(abrirdialogo<Tdlgprueba>(), QDialog::Rejected);
    EXPECT_TRUE(ui->shown().isEmpty());
    EXPECT_FALSE(dm3->opciones->isEditing());
}

TEST_F(VentanasTest, CancelAfterTypingAsksAndNoKeepsTheDialog)
{
    dm3->opciones->first();
    const QString before = (*dm3->opciones)["Titulo"].asString();
    dm3->opciones->edit();
    ui->answerMessage(MessageButton::No);
    ui->answerMessage(MessageButton::Yes);
    int asked = 0;
    cuandoaparezca([&](QWidget *modal) {
        auto *dlg = static_cast<Tdlgprueba *>(modal);
        dlg->titulo->setFocus();
        QTest::keyClicks(dlg->titulo, "X");
        dlg->reject();   // Esc: the text is still in the edit
        asked = int(ui->shown().size());
        EXPECT_TRUE(dlg->isVisible());
        dlg->reject();
    });
    abrirdialogo<Tdlgprueba>();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ui->shown().size(), 2);
    EXPECT_EQ((*dm3->opciones)["Titulo"].asString(), before);
}

TEST_F(VentanasTest, OkPostsAndCloses)
{
    dm3->opciones->first();
    dm3->opciones->edit();
    (*dm3->opciones)["Titulo"].setAsString("OTRO TITULO");
    cuandoaparezca([](QWidget *modal) {
        QTest::mouseClick(modal->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
    });
    EXPECT_EQ(abrirdialogo<Tdlgprueba>(), QDialog::Accepted);
    EXPECT_EQ(dm3->opciones->state(), engine::DatasetState::Browse);
    EXPECT_EQ((*dm3->opciones)["Titulo"].asString(), "OTRO TITULO");
}

TEST_F(VentanasTest, EnterInADialogGridMovesToTheNextColumnAndWraps)
{
    QList<int> columns;
    cuandoaparezca([&](QWidget *modal) {
        auto *dlg = static_cast<Tdlgprueba *>(modal);
        dlg->grid->setFocus();
        dlg->grid->setSelectedColumn(0);
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(dlg->grid, Qt::Key_Return);
            columns << dlg->grid->selectedColumn();
        }
        EXPECT_TRUE(dlg->isVisible());
        dlg->reject();
    });
    abrirdialogo<Tdlgprueba>();
    EXPECT_EQ(columns, (QList<int>{1, 0, 1}));
}

TEST_F(VentanasTest, AjustaposicionAfterDeletingTheLastRow)
{
    engine::Table *t = dm3->opciones;
    const int count = t->recordCount();
    t->last();
    t->prior();
    const QVariant newLast = (*t)["Opcion"].value();
    t->last();
    t->deleteRecord();
    ajustaposicion(t);
    EXPECT_FALSE(t->eof());
    EXPECT_EQ((*t)["Opcion"].value(), newLast);
    EXPECT_EQ(t->recordCount(), count - 1);
    EXPECT_EQ(t->recNo(), count - 1);

    // A cursor in the middle stays where it is.
    t->first();
    t->next();
    const QVariant middle = (*t)["Opcion"].value();
    ajustaposicion(t);
    EXPECT_EQ((*t)["Opcion"].value(), middle);
}

TEST_F(VentanasTest, AjustaposicionOnAnEmptyTableStaysAtTheEnd)
{
    engine::Table *t = dm3->derechos;
    t->setRange(9999, 9999);
    ajustaposicion(t);
    EXPECT_TRUE(t->eof());
    EXPECT_TRUE(t->isEmpty());
    t->cancelRange();
}

TEST_F(VentanasTest, ConfirmaborrarDefaultsToNo)
{
    ui->answerMessage(MessageButton::Yes);
    EXPECT_TRUE(confirmaborrar());
    const auto &asked = ui->shown().at(0);
    EXPECT_EQ(asked.text, "¿Seguro que quiere borrar el registro?");
    EXPECT_EQ(asked.caption, "Atención");
    EXPECT_EQ(asked.icon, MessageIcon::Question);
    EXPECT_EQ(asked.defaultButton, MessageButton::No);
}

TEST_F(VentanasTest, F5CyclesTheOrderAndEmptiesTheSearchBox)
{
    Tbrwprueba *w = abrirbrowse<Tbrwprueba>(false);
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    QApplication::setActiveWindow(w);
    auto *clave = w->findChild<QLineEdit *>("clave");
    clave->setText("ABC");
    EXPECT_EQ(w->indiceactual(), 0);
    QTest::keyClick(w->findChild<DBGrid *>("DBGrid1"), Qt::Key_F5);
    EXPECT_EQ(w->indiceactual(), 1);
    EXPECT_EQ(clave->text(), "");
    QTest::keyClick(w->findChild<DBGrid *>("DBGrid1"), Qt::Key_F5);
    EXPECT_EQ(w->indiceactual(), 0);
}

TEST_F(VentanasTest, SharedRecordStepsOfTheBrowseWindows)
{
    Tbrwprueba *w = abrirbrowse<Tbrwprueba>(false);
    ASSERT_NE(w, nullptr);
    engine::Table *t = dm3->opciones;
    const int count = t->recordCount();
    t->last();
    t->prior();
    const QVariant newLast = (*t)["Opcion"].value();
    t->last();
    ui->answerMessage(MessageButton::No);
    EXPECT_FALSE(w->borrarfila());
    EXPECT_EQ(t->recordCount(), count);
    ui->answerMessage(MessageButton::Yes);
    EXPECT_TRUE(w->borrarfila());
    EXPECT_EQ(t->recordCount(), count - 1);
    EXPECT_FALSE(t->eof());
    EXPECT_EQ((*t)["Opcion"].value(), newLast);

    EXPECT_TRUE(w->editarfila());
    EXPECT_EQ(t->state(), engine::DatasetState::Edit);
    t->cancel();

    // A user without "F" and "B": nothing happens after the refusal.
    usuarioactual = nuevousuario("PEPE", "P", "SSNN  ");
    ui->answerMessage(MessageButton::Ok);
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(w->editarfila());
    EXPECT_FALSE(w->borrarfila());
    EXPECT_EQ(t->state(), engine::DatasetState::Browse);
    EXPECT_EQ(t->recordCount(), count - 1);
}

// After an action refused because another user changed or deleted the row
// chosen: an edit left open is dropped, the window shows the rows as they now
// are, on the chosen row while it exists, else on the one that followed it
// (the new last one after the last), and the next edit and delete act on
// that row at once.
TEST_F(VentanasTest, TrasrechazoShowsTheRowsAsTheyNowAre)
{
    Tbrwprueba *w = abrirbrowse<Tbrwprueba>(false);
    ASSERT_NE(w, nullptr);
    auto *grid = w->findChild<DBGrid *>("DBGrid1");
    engine::Table *t = dm3->opciones;
    // Statements of another workstation, on a connection of its own.
    const auto otro = [t](const QString &sql) {
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(t->database().filePath()).constData(), &h), SQLITE_OK);
        sqlite3_busy_timeout(h, 5000);
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(h);
    };
    const auto codigos = [t] {
        QList<int> lista;
        for (t->first(); !t->eof(); t->next())
            lista << (*t)["Opcion"].asInteger();
        return lista;
    };
    struct Caso {
        int n;
        int elegida;     // position of the row chosen, from the end (-1: the last)
        QString sql;     // what the other workstation does to it (%1: its code)
        int vista;       // position of the row the window then stands on, in the rows before
        bool editando;   // the refused action left the row in edit
    };
    // Rows near the end: the first ones hold the option whose rights the
    // window asks.
    const Caso casos[] = {
        {1, -3, "UPDATE opciones SET Titulo = 'CAMBIADA' WHERE Opcion = %1", -3, false},
        {2, -3, "DELETE FROM opciones WHERE Opcion = %1", -2, false},
        {3, -1, "DELETE FROM opciones WHERE Opcion = %1", -2, false},
        {4, -2, "UPDATE opciones SET Titulo = Titulo WHERE Opcion <> %1", -2, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        const QList<int> antes = codigos();
        ASSERT_GE(antes.size(), 3);
        const auto posicion = [&](int p) { return antes.at(antes.size() + p); };
        ASSERT_TRUE(t->locate("Opcion", posicion(c.elegida)));
        if (c.editando)
            t->edit();
        otro(c.sql.arg(posicion(c.elegida)));
        trasrechazo(t);
        EXPECT_EQ(t->state(), engine::DatasetState::Browse);
        const int visto = posicion(c.vista);
        EXPECT_EQ((*t)["Opcion"].asInteger(), visto);
        EXPECT_EQ(grid->model()->rowCount(), t->database().scalar("SELECT COUNT(*) FROM opciones").toInt());
        EXPECT_EQ(grid->model()->index(grid->currentIndex().row(), 0).data().toInt(), visto);
        if (c.n == 1) {
            EXPECT_EQ((*t)["Titulo"].asString(), "CAMBIADA");
        }
        ui->clearShown();
        EXPECT_TRUE(w->editarfila());
        EXPECT_EQ((*t)["Opcion"].asInteger(), visto);
        t->cancel();
        ui->answerMessage(MessageButton::No);
        EXPECT_FALSE(w->borrarfila());
        ASSERT_EQ(ui->messages().size(), 1);
        EXPECT_TRUE(ui->messages().first().endsWith("¿Seguro que quiere borrar el registro?"))
            << ui->messages().first().toStdString();
    }
}

TEST_F(VentanasTest, LeadingDigitsOfASearch)
{
    const struct { const char *text; int number; } cases[] = {
        {"12", 12}, {"12AB", 12}, {"AB", 0}, {"", 0}, {"007", 7}, {"99999999999", 2147483647},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Twndbrowers::digitosiniciales(c.text), c.number) << c.text;
}

#include "ventanas_test.moc"
