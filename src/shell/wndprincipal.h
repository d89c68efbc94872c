// The letting program's main window: menus, the two toolbars, the child-window
// area with its wallpaper, the window menu, the close question and the
// periodic flush of open tables.
#pragma once

#include <QMainWindow>

#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class IndicadoresTeclado;
class KeyboardRules;

class Twndprincipal : public QMainWindow {
    Q_OBJECT
public:
    explicit Twndprincipal(QWidget *parent = nullptr);
    ~Twndprincipal() override;
    Q_DISABLE_COPY(Twndprincipal)

    // First show: the private copies of the work tables, the print settings,
    // the log-in and the working company, then the caption. Any step may end
    // the program (see terminado()).
    void FormShow();

    // Points the alias of the shared folder at <program folder>db (adding it
    // when missing) and saves the engine's configuration. On failure shows
    // "Error en comprobación de Alias" and ends the program.
    static void compruebaalias();
    // Copies the "tmp*" work tables of the shared folder into the private
    // temporary folder, replacing older copies; failures are ignored.
    static void copiatablastemporales();

    // The design caption, shown until a company is chosen.
    static QString titulobase();

    // The area that holds the browse windows.
    QMdiArea *areahijas() const { return mdiArea; }
    // Adds a browse window as a child window (it deletes itself on close)
    // and shows it.
    QMdiSubWindow *anadehija(QWidget *window);

    // "Nuvra Varezuvazo [" + code + " " + name + "]".
    void ponercaption(const QString &codigo, const QString &nombre);
    // The caption of the current row of the companies table.
    void renuevacaption();

    // Opens the window of a class through its registered opener; with an
    // option title, only after the user's right "V" on it.
    void abre(const QString &className, const QString &titulo = QString());

    // The Caps Lock and Num Lock panels of the status bar.
    IndicadoresTeclado *indicadoresteclado() const { return indicadores; }

    // Enables each menu item and button whose window has an opener.
    void actualizaacciones();

    // One run of the 3-minute timer: every open table placed on an open
    // window writes its buffered changes (the data modules' tables are not
    // on windows and are left out).
    void Timer1Timer();

    // Window menu.
    void mosaicovertical();
    void mosaicohorizontal();
    void cascada();
    void organizar();
    void minimizartodas();
    void maximizartodas();
    void cerrartodas();

    // The shell's own menu items.
    void acercadeClick();
    void ayudageneradorClick();
    void copiasClick();
    void conversoreuro();

    // The check made before a menu item or button opens its window: the
    // option title goes into tituloopcion and the current user's right "V"
    // on it is asked (tienederecho, which tells a refusal itself). Tests may
    // put another check in its place; an empty one restores it.
    static void setRightsCheck(std::function<bool(const QString &titulo)> check);
    static bool derechover(const QString &titulo);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // One entry of a menu or toolbar: what it opens and under which right.
    struct Item {
        QString caption;
        QString className;   // window opened through the registry, or empty
        QString titulo;      // option title whose right "V" is asked first, or empty
        std::function<void()> action;  // the shell's own items instead of className
    };

    void subWindowActivated(QMdiSubWindow *window);
    void cargafondo();

    void createMenus();
    void createToolBars();
    void createStatusBar();
    QAction *addItem(QMenu *menu, const Item &item);
    QAction *makeAction(const Item &item, QObject *parent);
    QList<QAction *> windowActions(QObject *parent);
    void fillWindowMenu();
    void empresaClick();
    void usuariosClick();
    void reorganizarClick();
    QList<QMdiSubWindow *> visibleChildren() const;

    QMdiArea *mdiArea = nullptr;          // child windows and wallpaper
    QMenu *ventanaMenu = nullptr;         // "Ventana": window items + open windows
    QToolBar *principalBar = nullptr;     // "Principal": drop-down groups
    QToolBar *accesosBar = nullptr;       // "Accesos directos": large buttons
    QTimer *Timer1 = nullptr;             // 3-minute flush
    KeyboardRules *reglas = nullptr;      // the program-wide keyboard rules
    IndicadoresTeclado *indicadores = nullptr;  // Caps Lock and Num Lock
    QList<QPair<QAction *, QString>> registryActions;  // action -> class it opens
};

// The program's main window while it exists.
extern Twndprincipal *wndprincipal;

