/*
 * Checks the main window Twndprincipal. The tests cover its menus and two toolbars, its theme
 * icons, and how items follow the WindowOpeners registry and the rights hook. They also cover the
 * close confirmation, the arrangement of child windows, F1, the lock-key panels, and the company
 * selection run by FormShow. The helpers menu, item and captions find actions by their visible
 * text. MainWindowTest redirects every configuration path into the temporary folder and installs
 * scripted UI services that record and answer messages. Its TearDown resets the global hooks so no
 * test leaks into the next. FirstShowTest works on a program folder and drives modal windows
 * through alaparecer handlers that act as soon as a window of the given class appears.
 */
#include "carpetaprograma.h"

#include "shell/accesodlg.h"
#include "shell/arranque.h"
#include "shell/globales.h"
#include "shell/indicadoresteclado.h"
#include "shell/datos.h"
#include "shell/datos1.h"
#include "shell/empbrw.h"
#include "shell/empresas.h"
#include "shell/registroventanas.h"
#include "shell/wndprincipal.h"

#include "common/ajustes.h"
#include "engine/session.h"
#include "engine/table.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The menu of the menu bar whose title is caption.
QMenu *menu(Twndprincipal &w, const QString &caption)
{
    // Menu bar texts carry the & mnemonic, which is stripped so callers pass the plain title; the
    // result is nullptr when no menu matches.
    for (QAction *a : w.menuBar()->actions())
        if (a->text().remove('&') == caption)
            return a->menu();
    return nullptr;
}
// Compares the raw text, mnemonic included, and returns the first match or nullptr.
QAction *item(QMenu *menu, const QString &caption)
{
    for (QAction *a : menu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}
// Separators are skipped, so the lists and the count of 19 hold only real items.
QStringList captions(const QList<QAction *> &actions)
{
    QStringList list;
    for (QAction *a : actions)
        if (!a->isSeparator())
            list << a->text();
    return list;
}


class MainWindowTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The window points the engine's aliases at its program folder: keep
        // them all inside the test's folder.
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        engine::Session::instance().setConfigFile(path("config/engine.json"));
        carpetaprograma = path("programa") + "/";
        // The scripted services answer message boxes with queued buttons and record what was
        // shown; TearDown uninstalls them.
        ui = &ScriptedUiServices::install();
        // Cleared here as well as in TearDown, so items start disabled whatever ran before.
        WindowOpeners::clear();
    }
    void TearDown() override
    {
        // Drops any rights hook a test installed, since it is static on the class.
        Twndprincipal::setRightsCheck({});
        WindowOpeners::clear();
        setUiServices(nullptr);
    }

    ScriptedUiServices *ui = nullptr;
};

TEST_F(MainWindowTest, MenusAndBothToolbarsHoldEveryItem)
{
    Twndprincipal w;
    EXPECT_EQ(w.windowTitle(), "Nuvra Varezuvazo");
    QStringList menus;
    for (QAction *a : w.menuBar()->actions())
        menus << a->text().remove('&');
    EXPECT_EQ(menus, QStringList({"Ficheros", "Recibos", "Caja diaria", "Movimientos", "Informes",
                                  "Utilidades", "Ventana"}));
    EXPECT_EQ(captions(menu(w, "Utilidades")->actions()),
              QStringList({"Enlace contable", "Retroceder enlace", "Reorganizar archivos",
                           "Calcular letra NIF", "Busqueda codigos postales", "Calcular intereses",
                           "Configurar Impresoras", "Conversor Euro", "Ayuda Generador Informes",
                           "Copias de seguridad"}));
    EXPECT_EQ(captions(menu(w, "Ventana")->actions()),
              QStringList({"Mosaico vertical", "Mosaico horizontal", "Cascada", "Organizar",
                           "Minimizar todas", "Maximizar todas", "Cerrar todas"}));
    // Only the number of file items is checked, not their captions.
    EXPECT_EQ(captions(menu(w, "Ficheros")->actions()).size(), 19);

    auto *accesos = w.findChild<QToolBar *>("Accesos directos");
    ASSERT_NE(accesos, nullptr);
    EXPECT_EQ(captions(accesos->actions()),
              QStringList({"Clientes", "Inmuebles", "Proveedores", "Contactos", "Conceptos", "Facturas",
                           "Gastos", "Cobros pendientes", "Pagos pendientes", "Caja", "Informes",
                           "Generador informes", "Empresa"}));
    auto *principal = w.findChild<QToolBar *>("Principal");
    ASSERT_NE(principal, nullptr);
    QStringList groups;
    // Only buttons that carry a menu are the group buttons; their raw text is compared, which is
    // why "&Ficheros" keeps its ampersand.
    for (QToolButton *b : principal->findChildren<QToolButton *>())
        if (b->menu())
            groups << b->text();
    EXPECT_EQ(groups, QStringList({"&Ficheros", "Movimientos", "Caja", "Informes", "Utilidades", "Ventana"}));
}

// The toolbar's pictures and the window's icon are the desktop theme's, by
// their freedesktop names (the fallback theme's without a desktop): no
// painted badges.
TEST_F(MainWindowTest, IconsComeFromTheIconTheme)
{
    Twndprincipal w;
    EXPECT_EQ(w.windowIcon().name(), "user-home");
    EXPECT_FALSE(w.windowIcon().isNull());
    auto *accesos = w.findChild<QToolBar *>("Accesos directos");
    ASSERT_NE(accesos, nullptr);
    QStringList nombres;
    for (QAction *a : accesos->actions()) {
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        // A name alone can resolve to nothing; non-empty sizes show that the theme or its fallback
        // supplied a real picture.
        EXPECT_FALSE(a->icon().availableSizes().isEmpty()) << a->text().toStdString();
        nombres << a->icon().name();
    }
    EXPECT_EQ(nombres, QStringList({"system-users", "go-home", "package-x-generic", "x-office-address-book",
                                    "x-office-spreadsheet", "x-office-document", "document-open",
                                    "x-office-calendar", "appointment-new", "accessories-calculator",
                                    "document-print-preview", "accessories-text-editor", "document-properties"}));
}

// Items whose window nobody has registered stay disabled; registering the
// opener enables them and the item runs it.
TEST_F(MainWindowTest, ItemsFollowTheRegisteredOpeners)
{
    Twndprincipal w;
    QAction *inquilinos = item(menu(w, "Ficheros"), "Inquilinos");
    ASSERT_NE(inquilinos, nullptr);
    // With no opener registered the item is disabled, while "Acerca de ..." is enabled all the
    // same.
    EXPECT_FALSE(inquilinos->isEnabled());
    EXPECT_FALSE(item(menu(w, "Informes"), "Informes Predefinidos")->isEnabled());
    EXPECT_TRUE(item(menu(w, "Ficheros"), "Acerca de ...")->isEnabled());

    int opened = 0;
    WindowOpeners::add("Tbrwcli", [&] { ++opened; });
    // The test re-reads the registry explicitly after registering; both the menu item and the
    // "Clientes" button then run the same "Tbrwcli" opener, hence 2, while "Informes Predefinidos"
    // still has no opener.
    w.actualizaacciones();
    EXPECT_TRUE(inquilinos->isEnabled());
    inquilinos->trigger();
    auto *accesos = w.findChild<QToolBar *>("Accesos directos");
    accesos->actions().at(0)->trigger();  // "Clientes"
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(item(menu(w, "Informes"), "Informes Predefinidos")->isEnabled());
}

// The menu items that open the windows of toolbar buttons ask the same
// right "V" on the same option title as the buttons.
TEST_F(MainWindowTest, MenuItemsAskTheButtonsRight)
{
    QStringList asked;
    bool allow = false;
    // The hook records each title it is asked and answers with allow, so one table can be run
    // denied and then granted.
    Twndprincipal::setRightsCheck([&](const QString &titulo) {
        asked << titulo;
        return allow;
    });
    QStringList opened;
    // Every opener is registered before the window exists; cls is captured by value so each lambda
    // logs its own class.
    for (const char *cls : {"Tbrwalb", "Tbrwpen", "Tbrwcaixa", "Tdlgcierrecaj", "Tbrwfrasprov",
                            "Tbrwpenp", "Tdlgconta", "Tdlgparam", "Tbrwcli"})
        WindowOpeners::add(cls, [&opened, cls] { opened << cls; });
    Twndprincipal w;

    struct Case {
        int number;
        const char *menu;
        const char *item;
        const char *titulo;  // nullptr: no check in the main window
        const char *opens;
    };
    // The asked title need not match the item: case 1 asks "Facturas emitidas" and case 8 asks
    // "Datos de empresa".
    const Case cases[] = {
        {1, "Recibos", "Mantenimiento recibos", "Facturas emitidas", "Tbrwalb"},
        {2, "Recibos", "Cobros pendientes", "Cobros pendientes", "Tbrwpen"},
        {3, "Caja diaria", "Movimientos de caja", "Movimientos de caja", "Tbrwcaixa"},
        {4, "Caja diaria", "Cierre de caja", "Cierre de caja", "Tdlgcierrecaj"},
        {5, "Movimientos", "Facturas recibidas", "Facturas de gastos", "Tbrwfrasprov"},
        {6, "Movimientos", "Pagos pendientes", "Pagos pendientes", "Tbrwpenp"},
        {7, "Ficheros", "Parametros contables", "Parametros contables", "Tdlgconta"},
        {8, "Ficheros", "Parametros", "Datos de empresa", "Tdlgparam"},
        {9, "Ficheros", "Inquilinos", nullptr, "Tbrwcli"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        QAction *a = item(menu(w, c.menu), c.item);
        ASSERT_NE(a, nullptr);
        // Denied, the title is still asked exactly once and nothing opens; granted, the opener
        // runs once; case 9 opens both times without asking.
        for (bool granted : {false, true}) {
            allow = granted;
            asked.clear();
            opened.clear();
            a->trigger();
            if (c.titulo) {
                EXPECT_EQ(asked, QStringList{c.titulo});
                EXPECT_EQ(opened, granted ? QStringList{c.opens} : QStringList());
            } else {
                EXPECT_TRUE(asked.isEmpty());
                EXPECT_EQ(opened, QStringList{c.opens});
            }
        }
    }
}

TEST_F(MainWindowTest, ClosingAsksFirst)
{
    Twndprincipal w;
    w.show();
    // The first close is refused through one recorded question; the second, answered Yes, hides
    // the window.
    ui->answerMessage(MessageButton::No);
    w.close();
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->messages().at(0), "Atención: ¿Terminar ahora la ejecución de la aplicación?");
    ui->answerMessage(MessageButton::Yes);
    w.close();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, WindowMenuArrangesTheChildWindows)
{
    Twndprincipal w;
    // A fixed size gives the tiling room to place the three children at distinct positions.
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QList<QMdiSubWindow *> children;
    for (int i = 0; i < 3; ++i) {
        auto *child = new QLabel(QString("Ventana %1").arg(i));
        child->setWindowTitle(QString("Ventana %1").arg(i));
        // anadehija returns the sub-window that wraps the widget, which is what the checks below
        // measure.
        children << w.anadehija(child);
    }
    QMenu *ventana = menu(w, "Ventana");
    // Emitting aboutToShow by hand rebuilds the window list without opening the menu; mid(7) skips
    // the seven fixed items, leaving numbered captions in the order the children were added.
    emit ventana->aboutToShow();
    EXPECT_EQ(captions(ventana->actions()).mid(7),
              QStringList({"&1 Ventana 0", "&2 Ventana 1", "&3 Ventana 2"}));

    // Vertical tiling puts the children side by side at equal height; horizontal tiling stacks
    // them at equal width.
    item(ventana, "Mosaico vertical")->trigger();
    EXPECT_EQ(children[0]->height(), children[2]->height());
    EXPECT_LT(children[0]->x(), children[1]->x());
    EXPECT_LT(children[1]->x(), children[2]->x());
    item(ventana, "Mosaico horizontal")->trigger();
    EXPECT_EQ(children[0]->width(), children[2]->width());
    EXPECT_LT(children[0]->y(), children[1]->y());

    item(ventana, "Minimizar todas")->trigger();
    for (QMdiSubWindow *c : children)
        EXPECT_TRUE(c->isMinimized());
    // One child is maximized first, and after "Maximizar todas" the test expects none minimized
    // and none maximized.
    children[1]->showMaximized();
    item(ventana, "Maximizar todas")->trigger();
    for (QMdiSubWindow *c : children) {
        EXPECT_FALSE(c->isMinimized());
        EXPECT_FALSE(c->isMaximized());
    }

    item(ventana, "Cerrar todas")->trigger();
    // Closing sub-windows may finish in later events, so they are processed before the list is
    // read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.areahijas()->subWindowList().isEmpty());
}

TEST_F(MainWindowTest, F1OpensTheConverterWhereverTheFocusIs)
{
    int converter = 0;
    WindowOpeners::add("Tfeuro", [&] { ++converter; });
    Twndprincipal w;
    // The dialog is not a child of w, yet F1 in it still reaches the converter.
    QDialog dialog;
    auto *edit = new QLineEdit(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(converter, 1);
}

// The lock panels follow the lights as the lock keys go, whichever window
// has the focus; where the platform tells nothing of them (the offscreen
// platform here) they are hidden.
TEST_F(MainWindowTest, LockIndicatorsFollowTheLightsOrHide)
{
    {
        // With the default reader on the offscreen platform nothing is known, so both panels are
        // hidden; the block destroys this window before the reader is replaced.
        Twndprincipal w;
        w.show();
        EXPECT_FALSE(w.indicadoresteclado()->mayusculas()->isVisible());
        EXPECT_FALSE(w.indicadoresteclado()->numerico()->isVisible());
    }

    EstadoBloqueo luces;
    luces.numerico = true;
    // The reader captures luces by reference, so each read sees its current fields; the Restaura
    // guard resets the reader even when an assertion leaves the test early.
    IndicadoresTeclado::setLector([&] { return std::optional<EstadoBloqueo>(luces); });
    struct Restaura {
        ~Restaura() { IndicadoresTeclado::setLector({}); }
    } restaura;
    Twndprincipal w;
    w.show();
    QLabel *mayusculas = w.indicadoresteclado()->mayusculas();
    QLabel *numerico = w.indicadoresteclado()->numerico();
    EXPECT_TRUE(mayusculas->isVisible());
    // Caps lock is off, so its panel shows but is empty, while the num lock light gives "Bloq
    // Num".
    EXPECT_EQ(mayusculas->text(), "");
    EXPECT_EQ(numerico->text(), "Bloq Num");

    QDialog dialog(&w);
    auto *edit = new QLineEdit(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    edit->setFocus();
    // The lights change before the key, because the panels read them only on a lock key: the A
    // press below leaves "Bloq Mayús" shown though caps is off.
    luces.mayusculas = true;
    QTest::keyClick(edit, Qt::Key_CapsLock);
    EXPECT_EQ(mayusculas->text(), "Bloq Mayús");
    luces.numerico = false;
    QTest::keyClick(edit, Qt::Key_NumLock);
    EXPECT_EQ(numerico->text(), "");
    // Another key reads nothing.
    luces.mayusculas = false;
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(mayusculas->text(), "Bloq Mayús");
    QTest::keyClick(edit, Qt::Key_CapsLock);
    EXPECT_EQ(mayusculas->text(), "");
}

// First show, on a program folder.
using FirstShowTest = ProgramFolderTest;

TEST_F(FirstShowTest, AStoredCompanyIsSelectedWithoutAWindow)
{
    // The stored working company exists, so after the log-in FormShow selects it; the handler
    // would only flag Tbrwemp if that window appeared.
    creaempresa("0001", "ALQUILERES CENTRO");
    guardaempresatrabajo(carpetaprograma, "0001");
    ASSERT_TRUE(crearadministrador("SECRETO"));
    Twndprincipal w;
    bool companyWindow = false;
    alaparecer("Tbrwemp", [&](QWidget *window) {
        companyWindow = true;
        window->close();
    });
    entracomo("SECRETO");
    w.FormShow();
    EXPECT_FALSE(terminado());
    EXPECT_FALSE(companyWindow);
    // The log-in set a current user and the company's Tdm1 was created.
    EXPECT_NE(usuarioactual, 0);
    EXPECT_NE(dm1, nullptr);
    EXPECT_EQ(w.windowTitle(), "Nuvra Varezuvazo [0001 ALQUILERES CENTRO]");
    EXPECT_TRUE(ui->shown().isEmpty());
}

TEST_F(FirstShowTest, AStoredCodeThatEmpresasLacksShowsTheCompanyWindow)
{
    creaempresa("0001", "ALQUILERES CENTRO");
    // The stored code 0009 is not among the companies, so the company window appears; its handler
    // picks 0001, which is then written back as the working company.
    guardaempresatrabajo(carpetaprograma, "0009");
    ASSERT_TRUE(crearadministrador("SECRETO"));
    Twndprincipal w;
    bool companyWindow = false;
    entracomo("SECRETO");
    alaparecer("Tbrwemp", [&](QWidget *modal) {
        auto *window = qobject_cast<Tbrwemp *>(modal);
        companyWindow = true;
        ASSERT_TRUE(vaaempresa("0001"));
        QTest::mouseClick(window->seleccionar, Qt::LeftButton);
    });
    w.FormShow();
    EXPECT_TRUE(companyWindow);
    EXPECT_FALSE(terminado());
    EXPECT_NE(dm1, nullptr);
    EXPECT_EQ(w.windowTitle(), "Nuvra Varezuvazo [0001 ALQUILERES CENTRO]");
    EXPECT_EQ(leeempresatrabajo(carpetaprograma), "0001");
}

TEST_F(FirstShowTest, SalirInTheCompanyWindowEndsTheProgram)
{
    ASSERT_TRUE(crearadministrador("SECRETO"));
    Twndprincipal w;
    entracomo("SECRETO");
    // Without companies the window offers the first one; the user declines.
    alaparecer("Tdlgemp", [](QWidget *dialogo) {
        QTest::mouseClick(dialogo->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
        alaparecer("Tbrwemp", [](QWidget *modal) {
            QTest::mouseClick(qobject_cast<Tbrwemp *>(modal)->salir, Qt::LeftButton);
        });
    });
    w.FormShow();
    EXPECT_TRUE(terminado());
    // Ending leaves no Tdm1 and a title without a company.
    EXPECT_EQ(dm1, nullptr);
    EXPECT_EQ(w.windowTitle(), "Nuvra Varezuvazo");
}

// The frame's close button, where the window manager draws one: at start-up
// (no company yet) it ends the program as "Salir" does; on a change of
// company it leaves the working company as it was.
TEST_F(FirstShowTest, ClosingTheCompanyWindowFromItsFrameAtStartEndsTheProgram)
{
    creaempresa("0001", "PRIMERA");
    ASSERT_TRUE(crearadministrador("SECRETO"));
    Twndprincipal w;
    entracomo("SECRETO");
    // At start-up there is no company to keep, so closing the frame ends the program like "Salir".
    alaparecer("Tbrwemp", [&](QWidget *modal) { modal->close(); });
    w.FormShow();
    EXPECT_TRUE(terminado());
    EXPECT_EQ(dm1, nullptr);
}

TEST_F(FirstShowTest, ClosingTheCompanyWindowFromItsFrameKeepsTheWorkingCompany)
{
    creaempresa("0001", "PRIMERA");
    creaempresa("0002", "SEGUNDA");
    // 0001 becomes the working company before the window exists; renuevacaption puts it in the
    // title, and the rights hook lets the change-of-company item through.
    ASSERT_TRUE(vaaempresa("0001"));
    seleccionaempresa();
    Twndprincipal w;
    w.renuevacaption();
    Twndprincipal::setRightsCheck([](const QString &) { return true; });
    alaparecer("Tbrwemp", [&](QWidget *modal) {
        ASSERT_TRUE(vaaempresa("0002"));   // the grid moved, nothing chosen
        modal->close();
        EXPECT_FALSE(modal->isVisible());
    });
    // The handler moves the grid to 0002 and closes without choosing, so the title still names
    // 0001.
    item(menu(w, "Ficheros"), "Crear - Cambiar de empresa")->trigger();
    EXPECT_FALSE(terminado());
    EXPECT_EQ(w.windowTitle(), "Nuvra Varezuvazo [0001 PRIMERA]");
    EXPECT_NE(dm1, nullptr);
    Twndprincipal::setRightsCheck({});
}

// After the rebuild, and on a change of company, no window keeps the old
// company's tables: the child windows close and Tdm1 is created again.
TEST_F(FirstShowTest, RebuildAndCompanyChangeRenewTdm1AndCloseTheChildren)
{
    creaempresa("0001", "PRIMERA");
    creaempresa("0002", "SEGUNDA");
    ASSERT_TRUE(vaaempresa("0001"));
    seleccionaempresa();
    Twndprincipal w;
    w.show();
    int rebuilds = 0;
    // When the rebuild's opener runs, the child window added below has already been closed.
    WindowOpeners::add("Tdlgregen", [&] {
        ++rebuilds;
        EXPECT_TRUE(w.areahijas()->subWindowList().isEmpty());
        // The main window keeps painting itself meanwhile: a menu or a file
        // dialog closed over it leaves no picture behind.
        EXPECT_TRUE(w.updatesEnabled());
    });
    w.actualizaacciones();
    w.anadehija(new QLabel("Inquilinos"));
    QAction *reorganizar = item(menu(w, "Utilidades"), "Reorganizar archivos");
    ASSERT_TRUE(reorganizar->isEnabled());
    // The old module's tables, not its address: a new Tdm1 may well be
    // allocated where the freed one was.
    const QPointer<engine::Dataset> before = dm1->params;
    reorganizar->trigger();
    EXPECT_EQ(rebuilds, 1);
    ASSERT_NE(dm1, nullptr);
    EXPECT_TRUE(before.isNull());
    EXPECT_NE(dm1->params, nullptr);

    // Only the title "Cambio de empresa" is allowed; the change-of-company item in this test asks
    // for it.
    Twndprincipal::setRightsCheck([](const QString &titulo) { return titulo == "Cambio de empresa"; });
    w.anadehija(new QLabel("Inquilinos"));
    alaparecer("Tbrwemp", [&](QWidget *modal) {
        // The child windows are already closed when the company window appears.
        EXPECT_TRUE(w.areahijas()->subWindowList().isEmpty());
        ASSERT_TRUE(vaaempresa("0002"));
        QTest::mouseClick(qobject_cast<Tbrwemp *>(modal)->seleccionar, Qt::LeftButton);
    });
    item(menu(w, "Ficheros"), "Crear - Cambiar de empresa")->trigger();
    EXPECT_EQ(w.windowTitle(), "Nuvra Varezuvazo [0002 SEGUNDA]");
    EXPECT_EQ(leeempresatrabajo(carpetaprograma), "0002");
    Twndprincipal::setRightsCheck({});
}

TEST_F(FirstShowTest, CancellingTheLogInEndsTheProgramBeforeTheCompany)
{
    creaempresa("0001", "ALQUILERES CENTRO");
    guardaempresatrabajo(carpetaprograma, "0001");
    ASSERT_TRUE(crearadministrador("SECRETO"));
    Twndprincipal w;
    // Cancelling the log-in ends the program before any company is selected, so no Tdm1 is created
    // although a working company is stored.
    alaparecer("Tdlgacceso", [](QWidget *dialogo) {
        dialogo->findChild<QPushButton *>("cancelar")->click();
    });
    w.FormShow();
    EXPECT_TRUE(terminado());
    EXPECT_EQ(dm1, nullptr);
}

} // namespace
