/*
 * Builds the shared browse window: a fixed top toolbar with four record buttons, a search box, an
 * index selector and a navigator, over a grid and a hidden panel with a second navigator. setTabla
 * points the grid and both navigators at one dataset, setIndices fills the selector, and
 * aplicarorden, buscar and guardarseleccion are left for descendants to fill in. Button clicks,
 * '+'/'-' in the grid and row activation pass through virtual handlers whose base versions only
 * check the user's rights on m_titulo. FormCreate must run after construction: it creates the
 * placement store that showEvent and FormClose use, fixes m_titulo and turns a window opened with
 * modoseleccion into a modal picker. A picker stores its chosen row, closes and reports the choice
 * through cerrada, which ejecutarmodal waits for.
 */
#include "wndbrowers.h"

#include "globales.h"
#include "tienederecho.h"
#include "ventanas.h"

#include "forms/application.h"
#include "forms/dbgrid.h"
#include "forms/dbnavigator.h"
#include "forms/windowplacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// Selects which of the four toolbar pictures icono draws.
enum class Dibujo { Salir, Nuevo, Borrar, Editar };

// Toolbar pictures, drawn so that they look the same on every desktop.
QIcon icono(Dibujo dibujo)
{
    // Each picture is painted on a 24 by 24 transparent pixmap, the toolbar's icon size, so the
    // unpainted parts show the toolbar behind.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (dibujo) {
    case Dibujo::Salir:
        p.setPen(QPen(QColor(90, 60, 30), 1.5));
        p.setBrush(QColor(190, 140, 80));
        p.drawRect(QRectF(4, 3, 10, 18));
        p.setPen(QPen(QColor(200, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11, 12), QPointF(21, 12));
        p.drawLine(QPointF(17, 8), QPointF(21, 12));
        p.drawLine(QPointF(17, 16), QPointF(21, 12));
        break;
    case Dibujo::Nuevo:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 150, 50));
        // Two crossing rounded bars, 4 px thick, make a plus centred on (12, 12).
        p.drawRoundedRect(QRectF(10, 3, 4, 18), 1, 1);
        p.drawRoundedRect(QRectF(3, 10, 18, 4), 1, 1);
        break;
    case Dibujo::Borrar:
        p.setPen(QPen(QColor(200, 30, 30), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(19, 19));
        p.drawLine(QPointF(19, 5), QPointF(5, 19));
        break;
    case Dibujo::Editar: {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 3, 13, 17));
        p.setPen(QPen(QColor(120, 120, 120), 1));
        // Text lines of the page sit at y = 7, 10, 13 and 16; the next step, 19, fails y < 18.
        for (int y = 7; y < 18; y += 3)
            p.drawLine(QPointF(5, y), QPointF(13, y));
        // Pencil outline, closed back to (20, 6) and filled yellow over the page.
        QPainterPath lapiz;
        lapiz.moveTo(20, 6);
        lapiz.lineTo(22, 8);
        lapiz.lineTo(12, 18);
        lapiz.lineTo(9, 19);
        lapiz.lineTo(10, 16);
        lapiz.closeSubpath();
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(QColor(240, 190, 40));
        p.drawPath(lapiz);
        break;
    }
    }
    return QIcon(pixmap);
}

} // namespace

Twndbrowers::Twndbrowers(QWidget *parent)
    : QMainWindow(parent)
    , tbopciones(new QToolBar(QStringLiteral("Herramientas"), this))
    , DBGrid1(new DBGrid)
    , panel0(new QWidget)
    , navegador0(new DBNavigator(panel0))
{
    // The window is deleted after it closes, so closeEvent is the last point where its state, such
    // as m_elegido, is read.
    setAttribute(Qt::WA_DeleteOnClose);
    createToolbar();

    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The grid's key presses reach eventFilter first, where '+' and '-' become new and delete.
    DBGrid1->installEventFilter(this);
    // Double click or Enter on a row goes to filaelegida, which either picks the row or edits it.
    connect(DBGrid1, &DBGrid::rowActivated, this, &Twndbrowers::filaelegida);

    panel0->setObjectName(QStringLiteral("panel0"));
    // The bottom panel and its navigator stay hidden unless a descendant shows panel0.
    panel0->hide();
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(DBGrid1);
    layout->addWidget(panel0);
    setCentralWidget(central);

    // F5 anywhere in the window, while the index selector is shown: its next entry.
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // With this context F5 also fires while the focus is in the grid or the search box, not only
    // on the window itself.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] {
        // With no entries, or with the selector hidden by ocultarbusqueda, F5 does nothing.
        if (indice->count() == 0 || !indice->isVisibleTo(this))
            return;
        clave->clear();
        // Cycles and wraps: with 3 entries and entry 2 current, (2 + 1) % 3 gives entry 0. The
        // search text is cleared first because it was typed for the previous order.
        setIndiceactual((indice->currentIndex() + 1) % indice->count());
    });
    resize(640, 400);
}

Twndbrowers::~Twndbrowers() = default;

void Twndbrowers::createToolbar()
{
    tbopciones->setObjectName(QStringLiteral("tbopciones"));
    tbopciones->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    tbopciones->setFloatable(false);
    tbopciones->setContextMenuPolicy(Qt::PreventContextMenu);
    // Neither a context menu nor the view action can hide the toolbar, so the user cannot remove
    // its buttons.
    tbopciones->toggleViewAction()->setEnabled(false);
    tbopciones->setIconSize(QSize(24, 24));
    setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(Qt::TopToolBarArea, tbopciones);

    auto boton = [this](const QString &nombre, const QString &pista, Dibujo dibujo) {
        auto *b = new QToolButton(tbopciones);
        b->setObjectName(nombre);
        b->setToolTip(pista);
        b->setIcon(icono(dibujo));
        b->setAutoRaise(true);
        // Buttons never take the focus, so clicking one leaves it in the grid or the search box.
        b->setFocusPolicy(Qt::NoFocus);
        tbopciones->addWidget(b);
        return b;
    };
    salir = boton(QStringLiteral("salir"), QStringLiteral("Salir"), Dibujo::Salir);
    nuevo = boton(QStringLiteral("nuevo"), QStringLiteral("Nuevo"), Dibujo::Nuevo);
    borrar = boton(QStringLiteral("borrar"), QStringLiteral("Suprimir"), Dibujo::Borrar);
    editar = boton(QStringLiteral("editar"), QStringLiteral("Editar"), Dibujo::Editar);
    // The three record buttons call their virtual handlers, so a descendant's override runs; the
    // bool they return is dropped.
    connect(salir, &QToolButton::clicked, this, &Twndbrowers::salirClick);
    connect(nuevo, &QToolButton::clicked, this, [this] { nuevoClick(); });
    connect(borrar, &QToolButton::clicked, this, [this] { borrarClick(); });
    connect(editar, &QToolButton::clicked, this, [this] { editarClick(); });

    // This separator's action is the insertion point anadirboton uses, which puts added buttons
    // after Editar and before the search box.
    m_antesBusqueda = tbopciones->addSeparator();
    clave = new QLineEdit(tbopciones);
    clave->setObjectName(QStringLiteral("clave"));
    clave->setMaxLength(30);
    clave->setToolTip(QStringLiteral("Buscar..."));
    clave->setFixedWidth(160);
    clave->installEventFilter(this);
    // textEdited fires only for user typing, not for the setText below, so upper-casing does not
    // re-enter this handler; the cursor is restored because setText moves it to the end.
    connect(clave, &QLineEdit::textEdited, this, [this](const QString &texto) {
        const QString mayusculas = texto.toUpper();
        if (mayusculas != texto) {
            const int pos = clave->cursorPosition();
            clave->setText(mayusculas);
            clave->setCursorPosition(pos);
        }
        // Exceptions from a descendant's search are shown here so none escapes into the Qt event
        // loop.
        try {
            buscar(mayusculas);
        } catch (...) {
            Application::showException(std::current_exception());
        }
    });
    tbopciones->addWidget(clave);

    indice = new QComboBox(tbopciones);
    indice->setObjectName(QStringLiteral("indice"));
    indice->setToolTip(QStringLiteral("Selector de indices de busqueda"));
    indice->setFocusPolicy(Qt::ClickFocus);
    indice->setMinimumContentsLength(10);
    indice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated reports only user choices; changes made in code go through setIndiceactual, which
    // calls aplicarorden itself.
    connect(indice, &QComboBox::activated, this, [this](int entrada) {
        try {
            aplicarorden(entrada);
        } catch (...) {
            Application::showException(std::current_exception());
        }
    });
    tbopciones->addWidget(indice);
    tbopciones->addSeparator();

    navegador = new DBNavigator(tbopciones);
    navegador->setObjectName(QStringLiteral("navegador"));
    tbopciones->addWidget(navegador);
}

void Twndbrowers::ocultarbusqueda()
{
    // Widgets added with addWidget are hidden through their toolbar actions, as QToolBar requires;
    // hiding the widget alone would leave its space.
    for (QAction *accion : tbopciones->actions()) {
        QWidget *w = tbopciones->widgetForAction(accion);
        if (w == clave || w == indice)
            accion->setVisible(false);
    }
}

QToolButton *Twndbrowers::anadirboton(const QString &nombre, const QString &pista,
                                      const QIcon &dibujo)
{
    auto *b = new QToolButton(tbopciones);
    b->setObjectName(nombre);
    b->setToolTip(pista);
    b->setIcon(dibujo);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    // Inserting before the separator keeps added buttons in the order added, each just left of the
    // search area.
    tbopciones->insertWidget(m_antesBusqueda, b);
    return b;
}

void Twndbrowers::FormCreate()
{
    // A descendant that set no object name gets its class name, which then keys the stored
    // placement.
    if (objectName().isEmpty())
        setObjectName(QString::fromLatin1(metaObject()->className()));
    // Created here, not in the constructor, so it uses the object name settled above; showEvent
    // and FormClose do nothing until it exists.
    RegAuto1 = std::make_unique<WindowPlacement>(QStringLiteral("nuvrarents"), objectName());
    // The rights of the record buttons are those of the option the window
    // was opened for, whatever another opener makes of tituloopcion later.
    if (m_titulo.isEmpty())
        m_titulo = tituloopcion;
    // A window opened for lookup becomes an application-modal top-level window; modoseleccion is
    // cleared so the next window opened is a normal one.
    if (modoseleccion) {
        m_picker = true;
        modoseleccion = false;
        setParent(nullptr);
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint
                       | Qt::CustomizeWindowHint);
        setWindowModality(Qt::ApplicationModal);
    }
    // A picker with more than one index starts on entry 1, any other window on entry 0: with 3
    // entries a picker opens on the second, with 1 on the first.
    if (indice->count() > 0)
        setIndiceactual(m_picker && indice->count() > 1 ? 1 : 0);
}

bool Twndbrowers::ejecutarmodal()
{
    // Over the window that asked for it, not in a corner over the menu bar
    // (a stored place, restored on show, wins).
    centrarsobre(this, ventanaactiva());
    QEventLoop bucle;
    bool elegido = false;
    // The loop ends when closeEvent emits cerrada; its argument, the picker's m_elegido, is copied
    // out before the window is freed.
    connect(this, &Twndbrowers::cerrada, &bucle, [&](bool e) {
        elegido = e;
        bucle.quit();
    });
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    // DialogExec blocks here while events of every window keep being handled, until this window
    // closes.
    bucle.exec(QEventLoop::DialogExec);
    return elegido;
}

engine::Dataset *Twndbrowers::tabla() const
{
    return m_tabla;
}

bool Twndbrowers::ejecutarcomopicker()
{
    // m_elegido is reset before and after, so an earlier choice cannot leak into this result or
    // into a later close.
    const bool antes = m_picker;
    m_picker = true;
    m_elegido = false;
    const bool elegido = ejecutarmodal();
    m_picker = antes;
    m_elegido = false;
    // Undoes the application modality that ejecutarmodal set.
    setWindowModality(Qt::NonModal);
    return elegido;
}

void Twndbrowers::setTabla(engine::Dataset *tabla)
{
    m_tabla = tabla;
    // The grid and both navigators follow the same dataset; m_tabla is a guarded pointer that
    // becomes null if the dataset is destroyed, which the record steps check.
    DBGrid1->setDataset(tabla);
    navegador->setDataset(tabla);
    navegador0->setDataset(tabla);
}

void Twndbrowers::setIndices(const QStringList &entradas)
{
    indice->clear();
    indice->addItems(entradas);
    // Every entry whole ("Categoria/Codigo" was cut to "Categoria/Codig").
    qsizetype largo = 10;
    for (const QString &e : entradas)
        largo = std::max(largo, e.size() + 2);
    indice->setMinimumContentsLength(int(largo));
}

int Twndbrowers::indiceactual() const
{
    return indice->currentIndex();
}

void Twndbrowers::setIndiceactual(int entrada)
{
    indice->setCurrentIndex(entrada);
    // The selector is set first so that aplicarorden reads the new current entry.
    aplicarorden(entrada);
}

void Twndbrowers::colorearorden(const QString &ordenado, const QStringList &otros)
{
    // All the others are reset first, so if ordenado is also listed in otros it still ends up
    // yellow.
    for (const QString &otro : otros)
        DBGrid1->setTitleColor(otro, DBGrid::fixedColorDefault());
    DBGrid1->setTitleColor(ordenado, Qt::yellow);
}

bool Twndbrowers::nuevoClick()
{
    // Right letters: M for new, F for edit and B for delete, each checked on the window's own
    // option title.
    return tienederecho(usuarioactual, m_titulo, QStringLiteral("M"));
}

bool Twndbrowers::editarClick()
{
    return tienederecho(usuarioactual, m_titulo, QStringLiteral("F"));
}

bool Twndbrowers::borrarClick()
{
    return tienederecho(usuarioactual, m_titulo, QStringLiteral("B"));
}

bool Twndbrowers::editarfila()
{
    // The qualified call runs only the base rights check, never a descendant's editarClick, which
    // may do more than check. A missing or closed table also refuses.
    if (!Twndbrowers::editarClick() || !m_tabla || !m_tabla->isActive())
        return false;
    // The cursor is put back on a row before the emptiness test and the switch to edit mode.
    ajustaposicion(m_tabla);
    if (m_tabla->isEmpty())
        return false;
    m_tabla->edit();
    return true;
}

bool Twndbrowers::borrarfila()
{
    if (!Twndbrowers::borrarClick() || !m_tabla || !m_tabla->isActive())
        return false;
    // A row must be chosen and the user must confirm before anything is deleted; afterwards the
    // cursor is moved back onto a row.
    if (!registroelegido(m_tabla) || !confirmaborrar())
        return false;
    m_tabla->deleteRecord();
    ajustaposicion(m_tabla);
    return true;
}

int Twndbrowers::digitosiniciales(const QString &texto)
{
    // Kept in 64 bits so the check below sees values past the int range. '123AB' gives 123 and
    // 'A1' gives 0.
    qint64 numero = 0;
    for (const QChar c : texto) {
        // Only ASCII 0 to 9 count: digits of other scripts pass isDigit but have codes above '9'
        // and end the scan.
        if (!c.isDigit() || c.unicode() > '9')
            break;
        numero = numero * 10 + (c.unicode() - '0');
        // Saturates: '9999999999' returns INT_MAX once its tenth digit pushes the value past that
        // limit.
        if (numero > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
    }
    return int(numero);
}

void Twndbrowers::salirClick()
{
    // Inside an MDI area the frame is closed, so the sub window goes too and its close event still
    // reaches this window.
    if (auto *marco = qobject_cast<QMdiSubWindow *>(parentWidget()))
        marco->close();
    else
        close();
}

void Twndbrowers::aplicarorden(int)
{
    // Only a visible search box takes the focus; after ocultarbusqueda it is hidden and the focus
    // stays where it was.
    if (clave->isVisible())
        clave->setFocus();
}

void Twndbrowers::buscar(const QString &) {}

void Twndbrowers::filaelegida()
{
    if (m_picker) {
        // A picker ignores activation when there is no row to choose.
        if (!m_tabla || !m_tabla->isActive() || m_tabla->isEmpty())
            return;
        guardarseleccion();
        m_elegido = true;
        // close runs closeEvent, which emits cerrada(true) and ends ejecutarmodal's loop.
        close();
        return;
    }
    // A normal window treats row activation as the Editar button.
    editarClick();
}

void Twndbrowers::claveEnter()
{
    // Entering the search box starts a new search from empty text.
    clave->clear();
}

void Twndbrowers::claveExit()
{
    DBGrid1->setFocus();
}

void Twndbrowers::FormClose()
{
    // Nothing is saved before FormCreate has made the store.
    if (RegAuto1)
        RegAuto1->saveAll(this);
}

bool Twndbrowers::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == clave) {
        if (event->type() == QEvent::FocusIn)
            claveEnter();
        else if (event->type() == QEvent::FocusOut) {
            // If the focus went to another application window or to a popup, such as the index
            // selector's list, it stays with the search box; otherwise the grid gets it back.
            const auto razon = static_cast<QFocusEvent *>(event)->reason();
            if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason)
                QMetaObject::invokeMethod(this, &Twndbrowers::claveExit, Qt::QueuedConnection);
        }
    } else if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        auto *tecla = static_cast<QKeyEvent *>(event);
        // After setTecladonumerico(true), a '+' or '-' from the main keys reaches the grid as
        // ordinary text; only the keypad's keys act.
        if (m_tecladonumerico && !(tecla->modifiers() & Qt::KeypadModifier))
            return QMainWindow::eventFilter(watched, event);
        if (tecla->text() == QLatin1String("+")) {
            nuevoClick();
            // Returning true consumes the key, so the grid never sees it.
            return true;
        }
        if (tecla->text() == QLatin1String("-")) {
            borrarClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Twndbrowers::keyPressEvent(QKeyEvent *event)
{
    QMainWindow::keyPressEvent(event);
}

void Twndbrowers::closeEvent(QCloseEvent *event)
{
    // Placement is saved and cerrada is emitted before the close is accepted.
    FormClose();
    emit cerrada(m_elegido);
    event->accept();
}

void Twndbrowers::changeEvent(QEvent *event)
{
    // A top-level window records its option title on becoming active; an MDI child does it through
    // the frame's aboutToActivate, connected in showEvent.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_titulo.isEmpty()
        && !qobject_cast<QMdiSubWindow *>(parentWidget()))
        tituloopcion = m_titulo;
    QMainWindow::changeEvent(event);
}

void Twndbrowers::showEvent(QShowEvent *event)
{
    // Only the first show after FormCreate restores the stored placement; later shows keep where
    // the user left the window.
    if (!m_colocada && RegAuto1) {
        m_colocada = true;
        const bool restaurada = RegAuto1->restoreAll(this);
        if (auto *marco = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            // Without a stored place that still fits, the frame takes the
            // next place of a cascade inside the area.
            if (!restaurada)
                cascadeInArea(marco);
            // Each activation of the frame sets tituloopcion back to this window's option.
            connect(marco, &QMdiSubWindow::aboutToActivate, this, [this] {
                if (!m_titulo.isEmpty())
                    tituloopcion = m_titulo;
            });
        }
    }
    QMainWindow::showEvent(event);
}
