/*
 * Lists the .qr2 files of the report folder in a tree, showing the title read from each file, its
 * modification date, its file name and a kind taken from the name's first letter. Toolbar buttons,
 * the keys +, -, Enter and Escape, and a double click run new, change, delete and preview through
 * the designer functions, and new and change then rebuild the list. abrirventanarepor chooses the
 * mode: an MDI window, or, when modoseleccion is set before FormCreate, a modal picker in which
 * choosing a row stores its file name in selinforme and closes the window. ejecutarmodal runs a
 * local event loop that closeEvent or destruction ends.
 */
#include "brwrepor.h"

#include "designerinformes.h"

#include "engine/dataset.h"
#include "shell/about.h"
#include "shell/arranque.h"
#include "shell/globales.h"
#include "shell/ventanas.h"
#include "shell/wndbrowers.h"

#include "forms/icons.h"
#include "forms/uiservices.h"
#include "printing/reportfile.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Rows sort by their caption, the report title, as the list always did.
enum Columna { Informes, Creado, Archivo, Tipo };

} // namespace

Tbrwrepor::Tbrwrepor(QWidget *parent)
    : QMainWindow(parent)
    , ListView1(new QTreeWidget)
    , m_carpeta(carpetareport())
{
    setObjectName(QStringLiteral("brwrepor"));
    setWindowTitle(QStringLiteral("Generador de informes"));
    // Closing frees the window. In picker mode the destruction also emits destroyed, which ends
    // ejecutarmodal's loop.
    setAttribute(Qt::WA_DeleteOnClose);

    QToolBar *barra = addToolBar(QStringLiteral("Herramientas"));
    barra->setObjectName(QStringLiteral("ToolBar1"));
    barra->setMovable(false);
    barra->setIconSize(QSize(24, 24));
    connect(boton(barra, QStringLiteral("nuevo"), QStringLiteral("Crear un nuevo informe"), QStringLiteral("document-new")),
            &QToolButton::clicked, this, &Tbrwrepor::nuevoClick);
    connect(boton(barra, QStringLiteral("modificar"), QStringLiteral("Modificar informe"), QStringLiteral("accessories-text-editor")),
            &QToolButton::clicked, this, &Tbrwrepor::modificarClick);
    connect(boton(barra, QStringLiteral("eliminar"), QStringLiteral("Eliminar informe"), QStringLiteral("edit-delete")),
            &QToolButton::clicked, this, &Tbrwrepor::eliminarClick);
    connect(boton(barra, QStringLiteral("vista"), QStringLiteral("Vista previa informe"), QStringLiteral("document-print-preview")),
            &QToolButton::clicked, this, &Tbrwrepor::vistaClick);
    barra->addSeparator();
    connect(boton(barra, QStringLiteral("salir"), QStringLiteral("Salir"), QStringLiteral("system-log-out")),
            &QToolButton::clicked, this, &QWidget::close);

    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(4);
    ListView1->setHeaderLabels({QStringLiteral("Informes"), QStringLiteral("Creado"), QStringLiteral("Archivo"),
                                QStringLiteral("Tipo")});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSortingEnabled(true);
    // The list is always ordered by title ascending. Header clicks are turned off below, so the
    // user cannot change this order, and new rows take their sorted place.
    ListView1->sortByColumn(Informes, Qt::AscendingOrder);
    ListView1->header()->setSortIndicatorShown(false);
    ListView1->header()->setSectionsClickable(false);
    ListView1->setColumnWidth(Informes, 340);
    ListView1->setColumnWidth(Creado, 90);
    ListView1->setColumnWidth(Archivo, 180);
    ListView1->installEventFilter(this);
    // A double click takes the same path as Enter, so in picker mode it chooses the file.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { modificarClick(); });
    setCentralWidget(ListView1);
    resize(760, 460);
}

Tbrwrepor::~Tbrwrepor() = default;

void Tbrwrepor::FormCreate()
{
    // This only has an effect when abrirventanarepor has set modoseleccion just before the call.
    // Clearing it keeps windows created later ordinary, and setParent(nullptr) makes the picker a
    // top-level window.
    if (modoseleccion) {
        m_picker = true;
        setParent(nullptr);
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
        modoseleccion = false;
    }
}

bool Tbrwrepor::ejecutarmodal()
{
    // Over the window that asked for it, as the other pickers open.
    centrarsobre(this, ventanaactiva());
    // bucle and elegido live in this stack frame. The members point to them only while exec runs,
    // and closeEvent clears the members before the frame ends.
    QEventLoop bucle;
    bool elegido = false;
    m_elegido = &elegido;
    m_bucle = &bucle;
    // Ends the loop even if the window is destroyed without passing through closeEvent.
    connect(this, &QObject::destroyed, &bucle, &QEventLoop::quit);
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    bucle.exec(QEventLoop::DialogExec);
    // This is true only when modificarClick set it before closing. Escape or the close button
    // leave it false.
    return elegido;
}

// --- events ------------------------------------------------------------------------

void Tbrwrepor::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window, which in picker mode ends the loop with no choice made.
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Plus:
        nuevoClick();
        return;
    case Qt::Key_Minus:
        eliminarClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        modificarClick();
        return;
    default:
        QMainWindow::keyPressEvent(event);
    }
}

void Tbrwrepor::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // m_bucle is set only while ejecutarmodal runs, so an MDI window skips this. Clearing both
    // pointers stops later code from writing into the finished frame's variables.
    if (m_bucle) {
        m_bucle->quit();
        m_bucle = nullptr;
        m_elegido = nullptr;
    }
}

void Tbrwrepor::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The list is reread every time the window is shown, so files changed outside the window
    // appear on the next show.
    CreaListaFiles();
}

// --- the list -------------------------------------------------------------------------

void Tbrwrepor::CreaListaFiles()
{
    ListView1->setEnabled(false);
    ListView1->clear();
    // An unreadable folder or file leaves the list as far as it got.
    const QFileInfoList ficheros = QDir(m_carpeta).entryInfoList({QStringLiteral("*.qr2")},
                                                                 QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &f : ficheros) {
        QString titulo;
        try {
            titulo = readReportTitle(f.absoluteFilePath());
        } catch (const ReportError &) {
            // This is break, not continue: the first file whose title cannot be read stops the
            // listing, and the files after it are left out.
            break;
        }
        if (titulo.isEmpty())
            titulo = QStringLiteral("Informe sin Titulo");
        // Because sorting is on, each new row is inserted at its place by title, not in file-name
        // order.
        auto *fila = new QTreeWidgetItem(ListView1);
        fila->setText(Informes, titulo);
        fila->setText(Creado, f.lastModified().toString(QStringLiteral("dd/MM/yyyy")));
        fila->setText(Archivo, f.fileName());
        fila->setText(Tipo, tipoinforme(f.fileName()));
    }
    ListView1->setEnabled(true);
    ListView1->setFocus();
}

// --- actions -----------------------------------------------------------------------------

void Tbrwrepor::nuevoClick()
{
    // The designer opens with the default name "Nuevo.QR2". The list is rebuilt afterwards whether
    // or not anything was saved.
    disenarnuevo(QStringLiteral("Nuevo.QR2"));
    CreaListaFiles();
}

void Tbrwrepor::modificarClick()
{
    QTreeWidgetItem *fila = ListView1->currentItem();
    // currentItem can stay set while no row is selected, so both checks are needed before acting.
    if (!fila || !fila->isSelected())
        return;
    if (m_picker) {
        // Stores the bare file name from the Archivo column, not a path.
        selinforme = fila->text(Archivo);
        if (m_elegido)
            *m_elegido = true;
        // elegido is set before the close, so the loop wakes and returns true.
        close();
        return;
    }
    disenarinforme(fila->text(Archivo));
    CreaListaFiles();
}

void Tbrwrepor::vistaClick()
{
    QTreeWidgetItem *fila = ListView1->currentItem();
    if (fila && fila->isSelected())
        vistapreviainforme(fila->text(Archivo));
    ListView1->setFocus();
}

void Tbrwrepor::eliminarClick()
{
    QTreeWidgetItem *fila = ListView1->currentItem();
    if (!fila || !fila->isSelected())
        return;
    const QString fichero = fila->text(Archivo);
    QString pregunta = QStringLiteral("¿ Desea eliminar el informe ?");
    const QStringList usos = usosinforme(fichero);
    if (!usos.isEmpty())
        pregunta = QStringLiteral("El informe \"%1\" lo usan %2.\n\n%3").arg(fichero, usos.join(QStringLiteral("; ")), pregunta);
    if (uiServices().message(QStringLiteral("Atención"), pregunta, MessageIcon::Question,
                             MessageButton::Yes | MessageButton::No)
        != MessageButton::Yes) {
        ListView1->setFocus();
        return;
    }
    const QString ruta = findReportFile(m_carpeta, fichero);
    // The row stays when the file cannot be found in m_carpeta or cannot be removed. Only a
    // successful removal deletes the row.
    if (ruta.isEmpty() || !QFile::remove(ruta)) {
        showMessage(QStringLiteral(" No fue posible eliminar el informe. "));
    } else {
        // Deleting the item takes it out of the tree without rebuilding the list.
        delete fila;
    }
    ListView1->setFocus();
}

QToolButton *Tbrwrepor::boton(QToolBar *barra, const QString &nombre, const QString &pista,
                              const QString &icono)
{
    auto *b = new QToolButton;
    b->setObjectName(nombre);
    b->setToolTip(pista);
    b->setIcon(themeIcon(icono));
    b->setAutoRaise(true);
    barra->addWidget(b);
    return b;
}

// --- helpers ---------------------------------------------------------------------------------

QString tipoinforme(const QString &fichero)
{
    // The test is case-sensitive, so "l1.qr2" gives "Usuario" and "L1.qr2" gives "Etiquetas".
    if (fichero.startsWith(u'L'))
        return QStringLiteral("Etiquetas");
    if (fichero.startsWith(u'Q'))
        return QStringLiteral("Informe");
    return QStringLiteral("Usuario");
}

bool abrirventanarepor(bool lookup)
{
    // With lookup off, the first open window is brought to the front and false is returned. With
    // lookup on, every open window is closed so the picker starts alone.
    for (Tbrwrepor *abierta : ventanasabiertas<Tbrwrepor>()) {
        if (!lookup) {
            alfrente(abierta);
            return false;
        }
        cerrarventana(abierta);
    }
    // FormCreate reads this global, so it is set only around construction and cleared right after.
    modoseleccion = lookup;
    auto *ventana = new Tbrwrepor;
    ventana->FormCreate();
    modoseleccion = false;
    // A picker is never placed in the MDI area. The call returns only when the picker window has
    // closed.
    if (ventana->espicker())
        return ventana->ejecutarmodal();
    if (QMdiArea *mdi = areamdi()) {
        QMdiSubWindow *marco = mdi->addSubWindow(ventana);
        marco->setAttribute(Qt::WA_DeleteOnClose);
        marco->setWindowIcon(TAboutForm::iconoaplicacion());
        marco->showMaximized();
    } else {
        ventana->showMaximized();
    }
    alfrente(ventana);
    return false;
}
