/*
 * Builds the main window: an MDI area with a centred wallpaper, a menu bar and two toolbars whose
 * items open registered windows by class name, a status bar of keyboard indicators, and a
 * three-minute timer that saves active tables on visible windows. Each menu and toolbar item
 * becomes a QAction through makeAction, which either runs a shell function or calls abre with a
 * class name and option title; abre checks the right to view before opening, and actualizaacciones
 * greys out class names that have no registered opener. The constructor publishes the window
 * through the wndprincipal global and the MDI area through setareamdi; FormShow must run
 * afterwards to prepare folders, check access and open a working company. Closing the window,
 * changing company and rebuilding files each close every child first and stop if one refuses.
 */
#include "wndprincipal.h"

#include "about.h"
#include "arranque.h"
#include "datos.h"
#include "datos1.h"
#include "empbrw.h"
#include "empresas.h"
#include "accesodlg.h"
#include "globales.h"
#include "indicadoresteclado.h"
#include "tienederecho.h"
#include "usuariosbrw.h"
#include "ventanas.h"
#include "registroventanas.h"

#include "common/ajustes.h"
#include "engine/database.h"
#include "engine/engineerror.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/icons.h"
#include "forms/keyboardrules.h"
#include "forms/uiservices.h"
#include "printing/designer.h"
#include "common/errores.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QSessionManager>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

// Global access to the main window: set in the constructor, and cleared in the destructor only
// while it still points to that window.
Twndprincipal *wndprincipal = nullptr;

namespace {

const char *const kNombreAplicacion = "Nuvra Dorozura";

// Holds a replacement for the rights check, set through setRightsCheck; while it is empty,
// derechover falls back to tienederecho. The function-local static is built on first use.
std::function<bool(const QString &)> &rightsCheck()
{
    static std::function<bool(const QString &)> check;
    return check;
}

// The child-window area, with a picture centred on its background.
class FondoMdi : public QMdiArea {
public:
    using QMdiArea::QMdiArea;
    void setPicture(const QPixmap &picture)
    {
        fondo = picture;
        viewport()->update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QMdiArea::paintEvent(event);
        // Without a loaded picture only the plain grey background is painted.
        if (fondo.isNull())
            return;
        QPainter painter(viewport());
        const QRect area = viewport()->rect();
        // Centring: a 400 by 300 picture in an 800 by 600 viewport is drawn at (200, 150); a
        // picture larger than the viewport gets negative offsets and is cropped on each side.
        const QPoint topLeft((area.width() - fondo.width()) / 2, (area.height() - fondo.height()) / 2);
        painter.drawPixmap(topLeft, fondo);
    }

private:
    QPixmap fondo;  // wallpaper; none when missing
};

// The freedesktop name of each toolbar item's icon, by caption.
QIcon iconode(const QString &caption)
{
    // Pairs of toolbar caption and theme icon name, searched in order; a caption not listed gets
    // an empty icon.
    static const std::pair<const char *, const char *> nombres[] = {
        {"Clientes", "system-users"}, {"Inmuebles", "go-home"},
        {"Proveedores", "package-x-generic"}, {"Contactos", "x-office-address-book"},
        {"Conceptos", "x-office-spreadsheet"}, {"Facturas", "x-office-document"},
        {"Gastos", "document-open"}, {"Cobros pendientes", "x-office-calendar"},
        {"Pagos pendientes", "appointment-new"}, {"Caja", "accessories-calculator"},
        {"Informes", "document-print-preview"}, {"Generador informes", "accessories-text-editor"},
        {"Empresa", "document-properties"},
    };
    for (const auto &[texto, nombre] : nombres) {
        if (caption == QString::fromUtf8(texto))
            return themeIcon(QString::fromLatin1(nombre));
    }
    return {};
}

} // namespace

Twndprincipal::Twndprincipal(QWidget *parent)
    : QMainWindow(parent)
{
    wndprincipal = this;
    setObjectName(QStringLiteral("wndprincipal"));
    setWindowTitle(titulobase());
    setWindowIcon(TAboutForm::iconoaplicacion());

    auto *area = new FondoMdi(this);
    mdiArea = area;
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setBackground(QColor(0x80, 0x80, 0x80));
    setCentralWidget(mdiArea);
    setareamdi(mdiArea);
    // Each activation lines the minimised children up along the bottom again.
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &Twndprincipal::subWindowActivated);

    createMenus();
    createToolBars();
    createStatusBar();

    // The keyboard rules update pulsadoenter and pulsadoescape; F1 opens the Tfeuro window.
    reglas = new KeyboardRules(&pulsadoenter, &pulsadoescape, this);
    reglas->setF1Handler([this] { conversoreuro(); });
    reglas->install();

    Timer1 = new QTimer(this);
    // 180000 ms, so Timer1Timer runs every three minutes.
    Timer1->setInterval(180000);
    connect(Timer1, &QTimer::timeout, this, &Twndprincipal::Timer1Timer);
    Timer1->start();

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager &manager) {
                    // The question must come before the session goes on.
                    if (manager.allowsInteraction()) {
                        uiServices().message(QString::fromUtf8(kNombreAplicacion),
                                             QStringLiteral(" Debe salir de ")
                                                 + QString::fromUtf8(kNombreAplicacion)
                                                 + QStringLiteral(" antes de apagar el sistema "),
                                             MessageIcon::Warning, MessageButton::Ok,
                                             MessageButton::Ok);
                        manager.release();
                    }
                    manager.cancel();
                });
    }

    // Alias, wallpaper and action states are prepared before the window is shown; a failed alias
    // check ends the program.
    compruebaalias();
    cargafondo();
    actualizaacciones();
}

Twndprincipal::~Twndprincipal()
{
    if (wndprincipal == this)
        wndprincipal = nullptr;
    if (areamdi() == mdiArea)
        setareamdi(nullptr);
}

void Twndprincipal::FormShow()
{
    // The temporary folder must exist or be creatable; otherwise FormShow throws and none of the
    // later steps run.
    if (!QFileInfo(carpetatemporal).isDir() && !QDir().mkpath(carpetatemporal))
        throw NuvraError(QStringLiteral("Error creando directorio temporal de la aplicación"));
    copiatablastemporales();
    ajustesimpresion() = leeajustesimpresion(ficheroiniwindows());
    const QString empresa = leeempresatrabajo(carpetaprograma);

    // A refused access check ends the program with code 0 before any company is opened.
    if (!controlacceso()) {
        terminaprograma(0);
        return;
    }

    // A working company that cannot be opened (a damaged database) sends the
    // user to company selection, as having none does.
    const bool abierta = !empresa.isEmpty() && dm2->empresas->findKey(empresa) && seleccionaempresa();
    // The company browser runs only while the program is still going; it may end the program,
    // hence the second test.
    if (!abierta && !terminado()) {
        Tbrwemp ventana(this);
        ventana.exec();
    }
    if (terminado())
        return;
    renuevacaption();
}

void Twndprincipal::compruebaalias()
{
    try {
        engine::Session &session = engine::Session::instance();
        const QString path = carpetacompartida();
        if (session.aliasExists(aliascompartida)) {
            // The first parameter is set to PATH= plus the shared folder, or added when there is
            // none; the other parameters are kept.
            QStringList params = session.aliasParams(aliascompartida);
            if (params.isEmpty())
                params << QStringLiteral("PATH=") + path;
            else
                params[0] = QStringLiteral("PATH=") + path;
            session.modifyAlias(aliascompartida, params);
        } else {
            // A missing alias is created over the shared folder with the standard driver type.
            session.addStandardAlias(aliascompartida, path, QStringLiteral("PARADOX"));
        }
        // The configuration is saved in both cases.
        session.saveConfig();
    } catch (...) {
        uiServices().message(QString::fromUtf8(kNombreAplicacion),
                             QStringLiteral("Error en comprobación de Alias"),
                             MessageIcon::Information, MessageButton::Ok, MessageButton::Ok);
        // Any failure here shows the message and ends the program with code 1.
        terminaprograma(1);
    }
}

void Twndprincipal::copiatablastemporales()
{
    try {
        auto compartida = engine::Database::open(carpetacompartida());
        // Only tables whose names start with tmp are handled; if none is found the temporary
        // database is never opened.
        const QStringList nombres = engine::Session::instance().tableNames(carpetacompartida(),
                                                                           QStringLiteral("tmp*.*"));
        if (nombres.isEmpty())
            return;
        auto temporal = engine::Database::open(carpetatemporal);
        for (const QString &nombre : nombres) {
            // Names ending in .DBF, in any letter case, are skipped.
            if (nombre.endsWith(QStringLiteral(".DBF"), Qt::CaseInsensitive))
                continue;
            try {
                const engine::TableSchema schema = compartida->schema(nombre);
                // Dropping first replaces any older table of that name; the new one is created
                // from the shared table's schema.
                temporal->dropTable(nombre);
                temporal->createTable(schema);
            } catch (const engine::EngineError &) {
                // One table that cannot be copied leaves the others.
            }
        }
    } catch (const engine::EngineError &) {
        // Without a copy the reports that need one say so themselves.
    }
}

void Twndprincipal::renuevacaption()
{
    // Without both data modules and a current company row, the title is just the base title.
    if (!dm2 || !dm2->empresas->isActive() || dm2->empresas->isEmpty() || !dm1) {
        setWindowTitle(titulobase());
        return;
    }
    // Example: CODIGO 01 and NOMBRE CENTRO give the base title followed by ' [01 CENTRO]'.
    ponercaption(dm2->empresas->fieldByName(QStringLiteral("CODIGO")).asString(),
                 dm2->empresas->fieldByName(QStringLiteral("NOMBRE")).asString());
}

QString Twndprincipal::titulobase()
{
    return QStringLiteral("Nuvra Varezuvazo");
}

QMdiSubWindow *Twndprincipal::anadehija(QWidget *window)
{
    // Both the widget and its frame are freed on close, so closing either one leaves nothing
    // behind.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = mdiArea->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(windowIcon());
    window->show();
    sub->show();
    return sub;
}

void Twndprincipal::ponercaption(const QString &codigo, const QString &nombre)
{
    setWindowTitle(titulobase() + QStringLiteral(" [") + codigo + QLatin1Char(' ') + nombre
                   + QLatin1Char(']'));
}

void Twndprincipal::abre(const QString &className, const QString &titulo)
{
    // An empty title skips the rights check; otherwise a refused right opens nothing.
    if (!titulo.isEmpty() && !derechover(titulo))
        return;
    WindowOpeners::open(className);
}

void Twndprincipal::actualizaacciones()
{
    // Actions whose class has no registered opener are disabled; this runs at start and each time
    // a menu opens, so openers registered later enable their actions.
    for (const auto &entry : std::as_const(registryActions))
        entry.first->setEnabled(WindowOpeners::contains(entry.second));
}

void Twndprincipal::setRightsCheck(std::function<bool(const QString &)> check)
{
    rightsCheck() = std::move(check);
}

bool Twndprincipal::derechover(const QString &titulo)
{
    // tituloopcion is set even when the right is refused; browse windows read it in FormCreate.
    tituloopcion = titulo;
    if (rightsCheck())
        return rightsCheck()(titulo);
    // Default check: the current user's V right on that title.
    return tienederecho(usuarioactual, titulo, QStringLiteral("V"));
}

// Data modules are not widgets, so only the tables placed on open windows
// are reached, as intended.
void Twndprincipal::Timer1Timer()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // Hidden windows are skipped; on visible ones each active engine::Table child saves its
        // changes.
        if (!window->isVisible())
            continue;
        const auto tables = window->findChildren<engine::Table *>();
        for (engine::Table *table : tables) {
            if (table->isActive())
                table->saveChanges();
        }
    }
}

// ---------------------------------------------------------------------------
// Events

void Twndprincipal::closeEvent(QCloseEvent *event)
{
    // Once terminado() holds, no question is asked.
    if (!terminado() && !confirm(QStringLiteral("¿Terminar ahora la ejecución de la aplicación?"))) {
        event->ignore();
        return;
    }
    // A child window that refuses to close (unsaved work) keeps the program
    // running.
    mdiArea->closeAllSubWindows();
    // closeAllSubWindows returns with the refusing children still listed; any that are left cancel
    // the close.
    if (!mdiArea->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
}

void Twndprincipal::subWindowActivated(QMdiSubWindow *)
{
    organizar();
}

// ---------------------------------------------------------------------------
// Window menu

QList<QMdiSubWindow *> Twndprincipal::visibleChildren() const
{
    // Creation order keeps the tiling stable; hidden or minimised children are left out.
    QList<QMdiSubWindow *> children;
    const auto list = mdiArea->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *sub : list) {
        if (sub->isVisible() && !sub->isMinimized())
            children << sub;
    }
    return children;
}

void Twndprincipal::mosaicovertical()
{
    const auto children = visibleChildren();
    if (children.isEmpty())
        return;
    const QRect area = mdiArea->viewport()->rect();
    // Integer division: 1000 px over 3 windows gives 333 px each at x = 0, 333 and 666, leaving 1
    // px unused.
    const int width = area.width() / int(children.size());
    int x = 0;
    for (QMdiSubWindow *sub : children) {
        sub->showNormal();
        sub->setGeometry(x, 0, width, area.height());
        x += width;
    }
}

void Twndprincipal::mosaicohorizontal()
{
    const auto children = visibleChildren();
    if (children.isEmpty())
        return;
    const QRect area = mdiArea->viewport()->rect();
    // The same split by height: 600 px over 4 windows gives 150 px rows at y = 0, 150, 300 and
    // 450.
    const int height = area.height() / int(children.size());
    int y = 0;
    for (QMdiSubWindow *sub : children) {
        sub->showNormal();
        sub->setGeometry(0, y, area.width(), height);
        y += height;
    }
}

void Twndprincipal::cascada()
{
    mdiArea->cascadeSubWindows();
}

// Lines the minimised child windows up along the bottom edge.
void Twndprincipal::organizar()
{
    const QRect area = mdiArea->viewport()->rect();
    int x = 0;
    // Rows are filled from the bottom edge upward, left to right.
    int y = area.bottom();
    const auto list = mdiArea->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *sub : list) {
        if (!sub->isMinimized())
            continue;
        const QSize size = sub->size();
        // A row wraps only when it already holds a window: in a 600 px area, 250 px icons go to x
        // = 0 and 250, and the third (500 + 250 > 600) starts a new row one icon height higher.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        // The + 1 is needed because bottom() is the last pixel row, so each icon's lower edge
        // lands exactly on it.
        sub->move(x, y - size.height() + 1);
        x += size.width();
    }
}

void Twndprincipal::minimizartodas()
{
    // The active child is noted, then minimised once more after all the others.
    QMdiSubWindow *active = mdiArea->activeSubWindow();
    const auto list = mdiArea->subWindowList();
    for (QMdiSubWindow *sub : list)
        sub->showMinimized();
    if (active)
        active->showMinimized();
    // The minimised icons are then lined up along the bottom.
    organizar();
}

void Twndprincipal::maximizartodas()
{
    // A maximised child makes the others maximised as they are restored:
    // bring it back first.
    const auto list = mdiArea->subWindowList();
    // Maximised children are restored first, then every child is shown at normal size.
    for (QMdiSubWindow *sub : list) {
        if (sub->isMaximized())
            sub->showNormal();
    }
    for (QMdiSubWindow *sub : list)
        sub->showNormal();
}

void Twndprincipal::cerrartodas()
{
    mdiArea->closeAllSubWindows();
}

// ---------------------------------------------------------------------------
// The shell's own items

void Twndprincipal::acercadeClick()
{
    // Modal: runs until the about box is closed.
    TAboutForm about(this);
    about.exec();
}

void Twndprincipal::ayudageneradorClick()
{
    // The designer's own help page, the one its F1 opens.
    const QString error = openDesignerHelp(designerHelpFile());
    // openDesignerHelp reports a failure as text; an empty string means the help opened.
    if (!error.isEmpty())
        showMessage(error);
}

void Twndprincipal::copiasClick()
{
    // The backup utility is installed beside this program; else on the path.
    QString programa = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("copias"));
    // The copy beside the program is tried first, then the one on the PATH; the message names the
    // last path tried.
    if (!QFileInfo(programa).isExecutable()) {
        const QString enruta = QStandardPaths::findExecutable(QStringLiteral("copias"));
        if (!enruta.isEmpty())
            programa = enruta;
    }
    // Started detached, so the backup program is not waited for and outlives this one.
    if (!QFileInfo(programa).isExecutable() || !QProcess::startDetached(programa, {}))
        showMessage(QStringLiteral("No se puede ejecutar el programa de copias de seguridad: ")
                    + programa);
}

void Twndprincipal::conversoreuro()
{
    WindowOpeners::open(QStringLiteral("Tfeuro"));
}

void Twndprincipal::empresaClick()
{
    // Changing company needs the V right on 'Cambio de empresa'.
    if (!derechover(QStringLiteral("Cambio de empresa")))
        return;
    // Every window works on the company's tables: none may outlive them.
    mdiArea->closeAllSubWindows();
    // Any child still open stops the change.
    if (!mdiArea->subWindowList().isEmpty())
        return;
    Tbrwemp ventana(this);
    ventana.exec();
    // The browser may end the program; otherwise the title shows the new company.
    if (!terminado())
        renuevacaption();
}

void Twndprincipal::usuariosClick()
{
    gestionusuarios();
}

void Twndprincipal::reorganizarClick()
{
    // The rebuild replaces the company's tables under every window.
    mdiArea->closeAllSubWindows();
    if (!mdiArea->subWindowList().isEmpty())
        return;
    // The window keeps painting while the dialog works (its progress lets
    // the painting through): frozen, it kept the pictures of the menu and
    // the file dialog closed over it.
    WindowOpeners::open(QStringLiteral("Tdlgregen"));
    try {
        // The dialog freed the company's tables and its in-use mark: both
        // come back (creardm1 frees any Tdm1 left before creating it).
        engine::Session &session = engine::Session::instance();
        // The in-use mark is set only when the company alias exists; creardm1 runs in either case.
        if (session.aliasExists(aliasempresa))
            marcaempresaenuso(session.aliasPath(aliasempresa));
        creardm1();
    } catch (const engine::EngineError &e) {
        uiServices().message(QString::fromUtf8(kNombreAplicacion), e.message(), MessageIcon::Error,
                             MessageButton::Ok, MessageButton::Ok);
        terminaprograma(1);
    } catch (const NuvraError &e) {
        uiServices().message(QString::fromUtf8(kNombreAplicacion), e.message(), MessageIcon::Error,
                             MessageButton::Ok, MessageButton::Ok);
        terminaprograma(1);
    }
}

void Twndprincipal::cargafondo()
{
    // carpetaprograma is joined without a separator, so it must already end in one; a missing or
    // unreadable file leaves the area plain.
    const QString fichero = carpetaprograma + QStringLiteral("bmp/fondo800x600.bmp");
    QPixmap picture;
    if (picture.load(fichero))
        static_cast<FondoMdi *>(mdiArea)->setPicture(picture);
}

// ---------------------------------------------------------------------------
// Builders

QAction *Twndprincipal::makeAction(const Item &item, QObject *parent)
{
    auto *action = new QAction(item.caption, parent);
    // Three kinds of item: one with its own function runs it; one with a class name opens that
    // window through abre and is listed in registryActions for enabling; one with neither stays
    // disabled, like the 'Informes Predefinidos' menu entry.
    if (item.action) {
        connect(action, &QAction::triggered, this, item.action);
    } else if (!item.className.isEmpty()) {
        const QString className = item.className;
        const QString titulo = item.titulo;
        // Class name and title are copied into the lambda, so it does not depend on the Item,
        // which is a temporary.
        connect(action, &QAction::triggered, this, [this, className, titulo] { abre(className, titulo); });
        registryActions.append({action, className});
    } else {
        action->setEnabled(false);
    }
    return action;
}

QAction *Twndprincipal::addItem(QMenu *menu, const Item &item)
{
    QAction *action = makeAction(item, menu);
    menu->addAction(action);
    return action;
}

QList<QAction *> Twndprincipal::windowActions(QObject *parent)
{
    // Built afresh on each call with the given parent, so the Ventana menu and the toolbar's
    // Ventana group each own separate actions.
    const Item items[] = {
        {QStringLiteral("Mosaico vertical"), {}, {}, [this] { mosaicovertical(); }},
        {QStringLiteral("Mosaico horizontal"), {}, {}, [this] { mosaicohorizontal(); }},
        {QStringLiteral("Cascada"), {}, {}, [this] { cascada(); }},
        {QStringLiteral("Organizar"), {}, {}, [this] { organizar(); }},
        {QStringLiteral("Minimizar todas"), {}, {}, [this] { minimizartodas(); }},
        {QStringLiteral("Maximizar todas"), {}, {}, [this] { maximizartodas(); }},
        {QStringLiteral("Cerrar todas"), {}, {}, [this] { cerrartodas(); }},
    };
    QList<QAction *> actions;
    for (const Item &item : items)
        actions << makeAction(item, parent);
    return actions;
}

void Twndprincipal::createMenus()
{
    // Item fields in order: caption, class name, option title, own function; browse items have no
    // title, so abre skips the rights check for them.
    const auto browse = [](const char *caption, const char *className) {
        return Item{QString::fromUtf8(caption), QString::fromLatin1(className), {}, {}};
    };
    const auto checked = [](const char *caption, const char *className, const char *titulo) {
        return Item{QString::fromUtf8(caption), QString::fromLatin1(className),
                    QString::fromUtf8(titulo), {}};
    };
    const auto own = [](const char *caption, std::function<void()> action) {
        return Item{QString::fromUtf8(caption), {}, {}, std::move(action)};
    };

    QMenu *ficheros = menuBar()->addMenu(QStringLiteral("&Ficheros"));
    for (const Item &item : {browse("Inquilinos", "Tbrwcli"),
                             browse("Tipos de viviendas", "Tbrwtipov"),
                             browse("Viviendas", "Tbrwvivien"),
                             browse("Tipos de documentos", "Tbrwtipod"),
                             browse("Proveedores - Acreedores", "Tbrwprov"),
                             browse("Conceptos", "Tbrwfam"),
                             browse("Grupos de gastos", "Tbrwcongi"),
                             browse("Formas de pago", "Tbrwfpag"),
                             browse("Profesiones", "Tbrwprofes"),
                             browse("Nacionalidades", "Tbrwnacio"),
                             browse("Tipos de incidencias", "Tbrwtinciden"),
                             browse("Tipos de proveedores", "Tbrwtipop"),
                             browse("Contactos", "Tbrwcontacto"),
                             browse("Cuentas contables", "Tbrwcuent")})
        addItem(ficheros, item);
    ficheros->addSeparator();
    addItem(ficheros, checked("Parametros contables", "Tdlgconta", "Parametros contables"));
    addItem(ficheros, own("Crear - Cambiar de empresa", [this] { empresaClick(); }));
    addItem(ficheros, checked("Parametros", "Tdlgparam", "Datos de empresa"));
    ficheros->addSeparator();
    addItem(ficheros, own("Acerca de ...", [this] { acercadeClick(); }));
    ficheros->addSeparator();
    addItem(ficheros, own("Finalizar", [this] { close(); }));

    QMenu *recibos = menuBar()->addMenu(QStringLiteral("&Recibos"));
    addItem(recibos, checked("Mantenimiento recibos", "Tbrwalb", "Facturas emitidas"));
    addItem(recibos, checked("Cobros pendientes", "Tbrwpen", "Cobros pendientes"));
    addItem(recibos, browse("Impresión de recibos alquiler", "Tdlggens"));

    QMenu *caja = menuBar()->addMenu(QStringLiteral("&Caja diaria"));
    addItem(caja, checked("Movimientos de caja", "Tbrwcaixa", "Movimientos de caja"));
    addItem(caja, checked("Cierre de caja", "Tdlgcierrecaj", "Cierre de caja"));

    QMenu *movimientos = menuBar()->addMenu(QStringLiteral("&Movimientos"));
    addItem(movimientos, checked("Facturas recibidas", "Tbrwfrasprov", "Facturas de gastos"));
    addItem(movimientos, checked("Pagos pendientes", "Tbrwpenp", "Pagos pendientes"));

    QMenu *informes = menuBar()->addMenu(QStringLiteral("&Informes"));
    addItem(informes, Item{QStringLiteral("Informes Predefinidos"), {}, {}, {}});
    addItem(informes, browse("Generador de Informes", "Tbrwreport"));

    QMenu *utilidades = menuBar()->addMenu(QStringLiteral("&Utilidades"));
    addItem(utilidades, browse("Enlace contable", "Tdlgconta1"));
    addItem(utilidades, browse("Retroceder enlace", "Tdlganulconta"));
    QAction *reorganizar = addItem(utilidades, own("Reorganizar archivos", [this] { reorganizarClick(); }));
    // Added to the list by hand, so the rebuild item is greyed out when Tdlgregen has no opener,
    // even though it runs its own function.
    registryActions.append({reorganizar, QStringLiteral("Tdlgregen")});
    utilidades->addSeparator();
    addItem(utilidades, browse("Calcular letra NIF", "Tdlgcalculanif"));
    addItem(utilidades, browse("Busqueda codigos postales", "Testafetadlg"));
    addItem(utilidades, browse("Calcular intereses", "Tcalcinterdlg"));
    addItem(utilidades, browse("Configurar Impresoras", "Tdlgimp"));
    addItem(utilidades, browse("Conversor Euro", "Tfeuro"));
    utilidades->addSeparator();
    addItem(utilidades, own("Ayuda Generador Informes", [this] { ayudageneradorClick(); }));
    addItem(utilidades, own("Copias de seguridad", [this] { copiasClick(); }));

    ventanaMenu = menuBar()->addMenu(QStringLiteral("&Ventana"));
    // Rebuilt each time it opens, so the list of children is current.
    connect(ventanaMenu, &QMenu::aboutToShow, this, &Twndprincipal::fillWindowMenu);
    fillWindowMenu();

    // Opening any of these menus first refreshes the enabled state of its actions.
    for (QMenu *menu : {ficheros, recibos, caja, movimientos, informes, utilidades})
        connect(menu, &QMenu::aboutToShow, this, &Twndprincipal::actualizaacciones);
}

// The window items, then one entry per open child window.
void Twndprincipal::fillWindowMenu()
{
    // clear deletes the actions the menu owns, including window items made with it as parent, so
    // repeated rebuilds do not pile them up.
    ventanaMenu->clear();
    ventanaMenu->addActions(windowActions(ventanaMenu));
    const auto list = mdiArea->subWindowList(QMdiArea::CreationOrder);
    if (list.isEmpty())
        return;
    ventanaMenu->addSeparator();
    int n = 1;
    for (QMdiSubWindow *sub : list) {
        // Children are numbered from 1 with an accelerator: the first one reads '&1' plus its
        // title, so pressing 1 picks it.
        QAction *action = ventanaMenu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(sub->windowTitle()));
        action->setCheckable(true);
        // Only the active child's entry is checked.
        action->setChecked(sub == mdiArea->activeSubWindow());
        // sub is the context object, so the connection goes away with that child.
        connect(action, &QAction::triggered, sub, [this, sub] {
            if (sub->isMinimized())
                sub->showNormal();
            mdiArea->setActiveSubWindow(sub);
        });
    }
}

void Twndprincipal::createToolBars()
{
    const auto browse = [](const char *caption, const char *className) {
        return Item{QString::fromUtf8(caption), QString::fromLatin1(className), {}, {}};
    };
    const auto checked = [](const char *caption, const char *className, const char *titulo) {
        return Item{QString::fromUtf8(caption), QString::fromLatin1(className),
                    QString::fromUtf8(titulo), {}};
    };

    principalBar = addToolBar(QStringLiteral("Principal"));
    principalBar->setObjectName(QStringLiteral("Principal"));
    principalBar->setMovable(false);
    principalBar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    const auto addGroup = [this](const QString &caption, const QList<QAction *> &actions) {
        auto *menu = new QMenu(caption, this);
        menu->addActions(actions);
        // Each group menu also refreshes its actions' enabled state when opened.
        connect(menu, &QMenu::aboutToShow, this, &Twndprincipal::actualizaacciones);
        auto *button = new QToolButton(principalBar);
        button->setText(caption);
        button->setMenu(menu);
        // With InstantPopup, clicking the text button opens its menu at once.
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        principalBar->addWidget(button);
    };
    const auto actionsOf = [this](const QList<Item> &items, QObject *parent) {
        QList<QAction *> actions;
        for (const Item &item : items)
            actions << makeAction(item, parent);
        return actions;
    };

    // A single parent for every group action, freed with the main window.
    auto *owner = new QObject(this);
    addGroup(QStringLiteral("&Ficheros"),
             actionsOf({browse("Clientes", "Tbrwcli"), browse("Inmuebles", "Tbrwvivien"),
                        browse("Proveedores", "Tbrwprov"), browse("Contactos", "Tbrwcontacto"),
                        browse("Conceptos", "Tbrwfam"), browse("Formas de pago", "Tbrwfpag"),
                        browse("Conceptos de gastos", "Tbrwcongi"),
                        browse("Tipos de viviendas", "Tbrwtipov"),
                        browse("Tipos de documentos", "Tbrwtipod"),
                        browse("Profesiones", "Tbrwprofes"), browse("Nacionalidades", "Tbrwnacio"),
                        browse("Tipos de incidencias", "Tbrwtinciden"),
                        browse("Tipos de proveedores", "Tbrwtipop"),
                        browse("Cuentas contables", "Tbrwcuent"),
                        checked("Parametros contables", "Tdlgconta", "Parametros contables"),
                        checked("Datos empresa", "Tdlgparam", "Datos de empresa"),
                        Item{QStringLiteral("Usuarios"), {}, {}, [this] { usuariosClick(); }},
                        Item{QStringLiteral("Cambio de empresa"), {}, {}, [this] { empresaClick(); }}},
                       owner));
    addGroup(QStringLiteral("Movimientos"),
             actionsOf({checked("Facturas emitidas", "Tbrwalb", "Facturas emitidas"),
                        checked("Facturas de gastos", "Tbrwfrasprov", "Facturas de gastos"),
                        checked("Cobros pendientes", "Tbrwpen", "Cobros pendientes"),
                        checked("Pagos pendientes", "Tbrwpenp", "Pagos pendientes")},
                       owner));
    addGroup(QStringLiteral("Caja"),
             actionsOf({checked("Movimientos de caja", "Tbrwcaixa", "Movimientos de caja"),
                        checked("Cierre de caja", "Tdlgcierrecaj", "Cierre de caja")},
                       owner));
    addGroup(QStringLiteral("Informes"),
             actionsOf({checked("Informes predefinidos", "Tdlginformes2", "---- INFORMES ----"),
                        browse("Generador de informes", "Tbrwreport"),
                        browse("Plantillas", "Tbrwplantillas")},
                       owner));
    addGroup(QStringLiteral("Utilidades"),
             actionsOf({browse("Enlace Contaplus", "Tdlgconta1"),
                        browse("Retroceder enlace contable", "Tdlganulconta")},
                       owner));
    addGroup(QStringLiteral("Ventana"), windowActions(owner));

    // The shortcut bar goes on a second row below the text buttons.
    addToolBarBreak();
    accesosBar = addToolBar(QStringLiteral("Accesos directos"));
    accesosBar->setObjectName(QStringLiteral("Accesos directos"));
    accesosBar->setMovable(false);
    accesosBar->setIconSize(QSize(32, 32));
    accesosBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const QList<Item> accesos = {
        browse("Clientes", "Tbrwcli"),
        browse("Inmuebles", "Tbrwvivien"),
        browse("Proveedores", "Tbrwprov"),
        browse("Contactos", "Tbrwcontacto"),
        browse("Conceptos", "Tbrwfam"),
        checked("Facturas", "Tbrwalb", "Facturas emitidas"),
        checked("Gastos", "Tbrwfrasprov", "Facturas de gastos"),
        checked("Cobros pendientes", "Tbrwpen", "Cobros pendientes"),
        checked("Pagos pendientes", "Tbrwpenp", "Pagos pendientes"),
        checked("Caja", "Tbrwcaixa", "Movimientos de caja"),
        checked("Informes", "Tdlginformes2", "---- INFORMES ----"),
        browse("Generador informes", "Tbrwreport"),
        checked("Empresa", "Tdlgparam", "Datos de empresa"),
    };
    for (const Item &item : accesos) {
        QAction *action = makeAction(item, accesosBar);
        // Icons are looked up by caption in iconode; a caption not listed there shows only its
        // text.
        action->setIcon(iconode(item.caption));
        accesosBar->addAction(action);
    }
}

void Twndprincipal::createStatusBar()
{
    statusBar()->setSizeGripEnabled(false);
    // The keyboard indicators live inside the status bar.
    indicadores = new IndicadoresTeclado(statusBar());
}
