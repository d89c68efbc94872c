// Base of the browse windows: a toolbar with "Salir", "Nuevo", "Suprimir",
// "Editar", the search box, the index selector and a record navigator over a
// grid on a data-module table; rights checks before the record buttons; the
// placement store; and the lookup mode in which the same window runs as a
// modal picker.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class DBGrid;
class QColor;
class QIcon;
class DBNavigator;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;
class QWidget;
class WindowPlacement;
namespace engine { class Dataset; class Table; }

class Twndbrowers : public QMainWindow {
    Q_OBJECT
public:
    explicit Twndbrowers(QWidget *parent = nullptr);
    ~Twndbrowers() override;

    // Runs once after construction (the openers call it): the base part
    // takes modoseleccion (a picker: a top-level window without minimise
    // button, with its saved placement), clears it, then the descendant's
    // override chooses its order. Descendants call the base first.
    virtual void FormCreate();

    // Created in lookup mode: runs as a modal picker.
    bool espicker() const { return m_picker; }
    // Shows the window modally and returns once it has closed (and freed
    // itself); the result is true when a row was chosen (seleccionar()).
    bool ejecutarmodal();
    // Runs an open window as a modal picker once (a row chosen closes it
    // with true), then leaves it a normal, non-modal window again.
    bool ejecutarcomopicker();

    // Option title whose rights the buttons check (set by the opener, or
    // tituloopcion as FormCreate finds it); stored in tituloopcion whenever
    // the window becomes active.
    void setTitulo(const QString &titulo) { m_titulo = titulo; }
    // "+" and "-" in the grid add and delete only from the numeric keypad
    // (the grids where a search may be typed with a hyphen).
    void setTecladonumerico(bool solo) { m_tecladonumerico = solo; }
    QString titulo() const { return m_titulo; }

    // The table browsed: grid and navigators follow it.
    void setTabla(engine::Dataset *tabla);
    engine::Dataset *tabla() const;

    // Entries of the index selector; the descendant applies them in aplicarorden().
    void setIndices(const QStringList &entradas);
    int indiceactual() const;
    void setIndiceactual(int entrada);

    // Ordered-column colouring: the title of ordenado turns yellow, those
    // of the other columns take the grid's fixed colour.
    void colorearorden(const QString &ordenado, const QStringList &otros);

    // Record buttons. The base handlers check the rights "M", "F" and "B"
    // on the window's own option title and answer whether the action may go on;
    // descendants override them, call the base first and act when it agrees.
    virtual bool nuevoClick();
    virtual bool editarClick();
    virtual bool borrarClick();
    void salirClick();

    // The record steps every browse window shares. editarfila: the right
    // "F", the cursor on a row, the row into edit; false when the right is
    // refused or the table is empty. borrarfila: the right "B", the cursor on
    // a row, confirmaborrar and the delete of that row alone, then the cursor
    // back on a row; false when nothing was deleted.
    bool editarfila();
    bool borrarfila();
    // The number formed by the leading digits of a search text (0 when it
    // starts with none), as the code orders search.
    static int digitosiniciales(const QString &texto);

signals:
    // The window is closing; chosen: a picker's row was chosen.
    void cerrada(bool elegido);

protected:
    // Applies entrada of the index selector (order, colours); then the
    // focus goes to the search box. Default: nothing but the focus.
    virtual void aplicarorden(int entrada);
    // The user typed in the search box: position the table. Default: none.
    virtual void buscar(const QString &texto);
    // A picker's choice: store the row's key in the picker's sel global.
    virtual void guardarseleccion() {}
    // Double click or Enter on the grid: a picker stores its choice and
    // closes; a normal window runs "Editar".
    virtual void filaelegida();

    void claveEnter();
    void claveExit();
    void FormClose();

    // The grid's keys and F5 (key preview).
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // Adds a button to the toolbar (before the search box).
    QToolButton *anadirboton(const QString &nombre, const QString &pista, const QIcon &icono);
    // Hides the search box and the index selector, for a window that uses
    // neither.
    void ocultarbusqueda();

    QToolBar *tbopciones;
    QToolButton *salir;
    QToolButton *nuevo;
    QToolButton *borrar;
    QToolButton *editar;
    QLineEdit *clave;
    QComboBox *indice;
    DBNavigator *navegador;
    DBGrid *DBGrid1;
    QWidget *panel0;
    DBNavigator *navegador0;

private:
    void createToolbar();

    std::unique_ptr<WindowPlacement> RegAuto1;   // placement and grid widths
    QPointer<engine::Dataset> m_tabla;           // table browsed
    QAction *m_antesBusqueda = nullptr;          // toolbar position of added buttons
    QString m_titulo;                            // option title of the rights
    bool m_picker = false;                       // runs as a modal picker
    bool m_tecladonumerico = false;              // "+" and "-" only from the keypad
    bool m_elegido = false;                      // a picker's row was chosen
    bool m_colocada = false;                     // placement restored
};
