/*
 * Shows the documents of a tenant's or a property's record in a read-only grid, with a type box, a
 * toolbar and a search box. The constructor picks the documents table and the owner's dataset from
 * the Propietario. ordenarClick sets the index and the range from the "Ordenar por" choice and the
 * type box; it runs first when the page is first shown. nuevoClick stores the owner (through
 * m_guardar or guardarpordefecto), appends a row keyed by the owner's Codigo and a new Id, then
 * opens the owner's dialog. Editing, deleting and viewing act on the current row, and only
 * property pages wire the type picker and the focus-out check.
 */
#include "paginadocumentos.h"

#include "dlgregistro.h"

#include "clidlg2.h"
#include "selectores.h"
#include "vivien1dlg.h"

#include "shell/datos.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbgrid.h"
#include "forms/uiservices.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTimer>
#include <QApplication>

namespace {

// The button has no parent here; it is reparented to the page once its layout is installed.
QToolButton *boton(const QString &nombre, const QString &texto, const QString &pista)
{
    auto *b = new QToolButton;
    b->setObjectName(nombre);
    b->setText(texto);
    b->setToolTip(pista);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

// Title colour of the column the list is not ordered by; the ordering column gets yellow.
const QColor otrocolor(240, 202, 166);

} // namespace

// Inquilino selects dclientes and cli; any other Propietario selects dvivien and vivien, so dm1
// must already hold these tables.
TPaginaDocumentos::TPaginaDocumentos(Propietario propietario, QWidget *parent)
    : QWidget(parent)
    , m_propietario(propietario)
    , m_documentos(propietario == Propietario::Inquilino ? dm1->dclientes : dm1->dvivien)
    , m_dueno(propietario == Propietario::Inquilino ? static_cast<engine::Dataset *>(dm1->cli)
                                                     : static_cast<engine::Dataset *>(dm1->vivien))
    , m_carpeta(carpetadocumentos())
{
    setObjectName(QStringLiteral("paginadocumentos"));

    vtipo1 = new QLineEdit;
    vtipo1->setObjectName(QStringLiteral("vtipo1"));
    vtipo1->setMaximumWidth(50);
    btipo1 = boton(QStringLiteral("btipo1"), QStringLiteral("..."), QStringLiteral("Consultar tipos de documentos"));
    // Clicking the button does not take focus from vtipo1, so the box's focus-out check does not
    // run before tipoClick.
    btipo1->setFocusPolicy(Qt::NoFocus);
    btodos = boton(QStringLiteral("btodos"), QStringLiteral("Todos"), QStringLiteral("Todos los tipos de documentos"));
    destipo = new QLineEdit;
    destipo->setObjectName(QStringLiteral("destipo"));
    destipo->setReadOnly(true);
    // Tab skips the read-only name, which is reached only by clicking.
    destipo->setFocusPolicy(Qt::ClickFocus);
    auto *tira = new QHBoxLayout;
    tira->addWidget(new QLabel(QStringLiteral("Tipo")));
    tira->addWidget(vtipo1);
    tira->addWidget(btipo1);
    tira->addWidget(btodos);
    tira->addWidget(destipo, 1);

    nuevo = boton(QStringLiteral("nuevo"), QStringLiteral("Nuevo"), QStringLiteral("Nuevo"));
    editar = boton(QStringLiteral("editar"), QStringLiteral("Editar"), QStringLiteral("Editar"));
    suprimir = boton(QStringLiteral("suprimir"), QStringLiteral("Suprimir"), QStringLiteral("Suprimir"));
    verarchivo = boton(QStringLiteral("verarchivo"), QStringLiteral("Ver archivo"), QStringLiteral("Ver archivo"));
    scan = boton(QStringLiteral("scan"), QStringLiteral("Scan"), QStringLiteral("Scan"));
    scan->setVisible(false);
    buscar = new QLineEdit;
    buscar->setObjectName(QStringLiteral("buscar"));
    buscar->setMaximumWidth(160);
    ordenar = new QComboBox;
    ordenar->setObjectName(QStringLiteral("ordenar"));
    // Index 0 means date order and index 1 means description order; ordenarClick and vtipo1Exit
    // rely on this order.
    ordenar->addItems({QStringLiteral("Fecha"), QStringLiteral("Descripción")});
    auto *barra = new QHBoxLayout;
    for (QToolButton *b : {nuevo, editar, suprimir, verarchivo, scan})
        barra->addWidget(b);
    barra->addSpacing(12);
    barra->addWidget(new QLabel(QStringLiteral("Buscar")));
    barra->addWidget(buscar);
    barra->addSpacing(12);
    barra->addWidget(new QLabel(QStringLiteral("Ordenar por")));
    barra->addWidget(ordenar);
    barra->addStretch(1);

    dbgridoc = new DBGrid;
    dbgridoc->setObjectName(QStringLiteral("dbgridoc"));
    dbgridoc->setDataset(m_documentos);
    // The grid never edits; changes go through the owner's dialog opened by abrirficha.
    dbgridoc->setDataReadOnly(true);
    dbgridoc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The first argument is the field name; setTitleColor later refers to the columns by it
    // ("Descripcion", without accent).
    dbgridoc->setColumns({GridColumn(QStringLiteral("Fecha"), QStringLiteral("Fecha"), 85),
                          GridColumn(QStringLiteral("Descripcion"), QStringLiteral("Descripción"), 300),
                          GridColumn(QStringLiteral("Fichero"), QStringLiteral("Fichero"), 300)});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(tira);
    layout->addLayout(barra);
    layout->addWidget(dbgridoc, 1);

    connect(nuevo, &QToolButton::clicked, this, &TPaginaDocumentos::nuevoClick);
    connect(editar, &QToolButton::clicked, this, &TPaginaDocumentos::editarClick);
    connect(suprimir, &QToolButton::clicked, this, &TPaginaDocumentos::suprimirClick);
    connect(verarchivo, &QToolButton::clicked, this, &TPaginaDocumentos::verarchivoClick);
    // activated fires only on a user's choice, not on setCurrentIndex, which is why vtipo1Exit
    // calls ordenarClick itself.
    connect(ordenar, &QComboBox::activated, this, &TPaginaDocumentos::ordenarClick);
    // On a tenant page the box gets neither picker nor exit check, but its text is still read by
    // ordenarClick and nuevoClick.
    if (m_propietario == Propietario::Vivienda) {
        connect(btipo1, &QToolButton::clicked, this, &TPaginaDocumentos::tipoClick);
        vtipo1->installEventFilter(this);
    }
}

TPaginaDocumentos::~TPaginaDocumentos() = default;

void TPaginaDocumentos::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show applies the order, so later shows keep whatever order and range the user
    // left.
    if (!m_mostrada) {
        m_mostrada = true;
        ordenarClick();
    }
}

// Validation runs only when focus moves to another widget of the same window; switching windows,
// opening a popup or going to a widget named "cancelar" (any case) leaves the typed code
// unchecked, so Cancel can close the dialog.
bool TPaginaDocumentos::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == vtipo1 && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        QWidget *destino = QApplication::focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && destino
            && destino->window() == window()
            && destino->objectName().compare(QLatin1String("cancelar"), Qt::CaseInsensitive) != 0)
            vtipo1Exit();
    }
    // The focus-out is never consumed; the box still receives it.
    return QWidget::eventFilter(watched, event);
}

// Places the document types on the code typed in the box, whatever its case,
// and writes the code into the box as stored: the list is limited to it.
bool TPaginaDocumentos::localizatipo(const QString &tipo)
{
    // On a match tiposd is left on that type's row, which nuevoClick and vtipo1Exit then read.
    if (!dm1->tiposd->locate(QStringLiteral("Codigo"), tipo, engine::LocateCaseInsensitive))
        return false;
    const QString codigo = dm1->tiposd->fieldByName(QStringLiteral("Codigo")).asString();
    // E.g. typing "ab" for the stored code "AB" rewrites the box to "AB"; an exact match leaves
    // the text untouched.
    if (codigo != tipo)
        vtipo1->setText(codigo);
    return true;
}

// The type the list is limited to: the box's text, except "0" and an empty
// box, which show every type.
QString TPaginaDocumentos::tipofiltro() const
{
    const QString tipo = vtipo1->text().trimmed();
    // The text is trimmed first, so " 0 " also shows every type.
    return tipo == QLatin1String("0") ? QString() : tipo;
}

void TPaginaDocumentos::ordenarClick()
{
    const bool fecha = ordenar->currentIndex() == 0;
    const QString tipo = tipofiltro();
    try {
        // Any pending edit or insert is settled before the index or range is changed.
        m_documentos->checkBrowseMode();
        if (tipo.isEmpty()) {
            // No type: the range is dropped and the whole index "ifec" or "ides" applies.
            m_documentos->cancelRange();
            m_documentos->setIndexName(fecha ? QStringLiteral("ifec") : QStringLiteral("ides"));
        } else {
            // With a type the index is "itipof" or "itipod" and both range ends are (owner code,
            // type), e.g. (12, "03") to (12, "03"), so only that owner's documents of that type
            // remain.
            m_documentos->setIndexName(fecha ? QStringLiteral("itipof") : QStringLiteral("itipod"));
            const QVariant codigo = m_dueno->fieldByName(QStringLiteral("Codigo")).value();
            m_documentos->setRange(QVariantList{codigo, tipo}, QVariantList{codigo, tipo});
        }
    } catch (...) {
        // A failure is shown, but the title colours and the focus below are still updated.
        Application::showException(std::current_exception());
    }
    dbgridoc->setTitleColor(QStringLiteral("Fecha"), fecha ? QColor(Qt::yellow) : otrocolor);
    dbgridoc->setTitleColor(QStringLiteral("Descripcion"), fecha ? otrocolor : QColor(Qt::yellow));
    buscar->setFocus(Qt::OtherFocusReason);
}

bool TPaginaDocumentos::guardarpordefecto()
{
    // The owner's record is posted and reopened for editing, so its dialog keeps editing it; when
    // it is not being edited nothing is stored. A failing post throws to nuevoClick.
    if (m_dueno->isEditing()) {
        m_dueno->post();
        m_dueno->edit();
    }
    return true;
}

// Opens the owner's dialog class on the current document row; callers ignore its result.
int TPaginaDocumentos::abrirficha()
{
    if (m_propietario == Propietario::Inquilino)
        return abrirdialogo<Tdlgcli2>();
    return abrirdialogo<Tdlgvivien1>();
}

void TPaginaDocumentos::nuevoClick()
{
    // The new document takes the type the box names; a code that names no
    // type is refused before anything is stored.
    if (!codigolibre(this))
        return;
    // Checking happens before the owner is stored; localizatipo also places tiposd on the type
    // copied into the new row.
    const QString tipo = vtipo1->text().trimmed();
    if (!tipo.isEmpty() && tipo != QLatin1String("0") && !localizatipo(tipo)) {
        destipo->clear();
        showMessage(QStringLiteral("Tipo de documento no válido"));
        vtipo1->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        // A function set through setGuardarpropietario replaces the default; false stops here
        // without another message.
        const bool guardado = m_guardar ? m_guardar() : guardarpordefecto();
        if (!guardado)
            return;
    } catch (...) {
        Application::showException(std::current_exception());
        return;
    }
    try {
        // The owner's code is read after it has been stored, so the row carries the code as saved.
        const double codigo = m_dueno->fieldByName(QStringLiteral("Codigo")).asFloat();
        // The Id is taken before append, while the table still shows only existing rows.
        const int id = siguienteiddocumento(*m_documentos, codigo);
        m_documentos->append();
        m_documentos->fieldByName(QStringLiteral("Codigo")).setAsFloat(codigo);
        m_documentos->fieldByName(QStringLiteral("Id")).setAsInteger(id);
        m_documentos->fieldByName(QStringLiteral("Fecha")).setValue(QDate::currentDate());
        // Any text but "0", an empty box included, takes the type from tiposd's current row when
        // it has one; "0" gives type "01".
        if (vtipo1->text().trimmed() != QLatin1String("0")) {
            engine::Field &tipo = dm1->tiposd->fieldByName(QStringLiteral("Codigo"));
            if (!tipo.isNull())
                m_documentos->fieldByName(QStringLiteral("Tipo")).setValue(tipo.value());
            destipo->setText(dm1->tiposd->fieldByName(QStringLiteral("Nombre")).asString());
        } else {
            m_documentos->fieldByName(QStringLiteral("Tipo")).setAsString(QStringLiteral("01"));
        }
    } catch (...) {
        // The half-built row is cancelled, so no partial document stays in the table.
        if (m_documentos->isEditing())
            m_documentos->cancel();
        showMessage(QStringLiteral(" Error cargando documento"));
        return;
    }
    abrirficha();
    // The order and range are reapplied before moving to the last row.
    ordenarClick();
    m_documentos->last();
}

void TPaginaDocumentos::editarClick()
{
    ajustaposicion(m_documentos);
    // With no rows there is nothing to edit.
    if (m_documentos->isEmpty())
        return;
    try {
        // If edit throws, the error is shown and the dialog is not opened.
        m_documentos->edit();
    } catch (...) {
        Application::showException(std::current_exception());
        return;
    }
    abrirficha();
}

void TPaginaDocumentos::suprimirClick()
{
    ajustaposicion(m_documentos);
    if (m_documentos->isEmpty())
        return;
    if (!confirmaborrar())
        return;
    // The file name is read first because the row is gone after deleteRecord.
    const QString fichero = m_documentos->fieldByName(QStringLiteral("Fichero")).asString();
    try {
        m_documentos->deleteRecord();
    } catch (...) {
        // The row stays, and so does its copy.
        Application::showException(std::current_exception());
        return;
    }
    // When the copy cannot be removed the row is already deleted and the user is told the file
    // name; otherwise a file left outside the documents folder is reported with its full path.
    if (!borrarcopia(fichero, m_carpeta))
        showMessage(QStringLiteral("No se puede borrar el fichero ") + fichero);
    else if (const QString ruta = rutadocumento(fichero);
             !dentrodecarpeta(ruta, m_carpeta) && QFileInfo(ruta).isFile())
        // Only copies in the documents folder go with their rows.
        showMessage(QStringLiteral("Se ha borrado el documento. El fichero ") + ruta
                    + QStringLiteral(" no está en la carpeta de documentos (") + QDir::cleanPath(m_carpeta)
                    + QStringLiteral(") y se deja donde está."));
    // The current row is settled again after the deletion.
    ajustaposicion(m_documentos);
}

void TPaginaDocumentos::verarchivoClick()
{
    ajustaposicion(m_documentos);
    if (m_documentos->isEmpty())
        return;
    const QString fichero = m_documentos->fieldByName(QStringLiteral("Fichero")).asString();
    if (fichero.isEmpty())
        return;
    // abrirdocumento returns an error text, empty on success.
    if (const QString error = abrirdocumento(fichero); !error.isEmpty())
        showMessage(error);
}

void TPaginaDocumentos::tipoClick()
{
    // false means no type was chosen; the box keeps its text.
    if (!elegirtipodocumento())
        return;
    // seltipod holds the code the picker chose.
    vtipo1->setText(seltipod);
    // The empty index name selects the table's primary index, so findKey searches by code, unlike
    // localizatipo's case-insensitive locate.
    dm1->tiposd->setIndexName(QString());
    if (dm1->tiposd->findKey(seltipod))
        destipo->setText(dm1->tiposd->fieldByName(QStringLiteral("Nombre")).asString());
    else
        destipo->clear();
    // The list is refiltered in the current order; unlike vtipo1Exit, the order is not switched.
    ordenarClick();
}

bool TPaginaDocumentos::vtipo1Exit()
{
    const QString tipo = vtipo1->text().trimmed();
    // An empty box or "0" is accepted without a lookup or a refilter.
    if (tipo.isEmpty() || tipo == QLatin1String("0"))
        return true;
    if (!localizatipo(tipo)) {
        // No name is shown for a code that names no type.
        destipo->clear();
        // The focus returns through the event loop, after the current focus change has finished,
        // so the move that caused this exit cannot override it.
        QTimer::singleShot(0, vtipo1, [this] { vtipo1->setFocus(Qt::OtherFocusReason); });
        showMessage(QStringLiteral("Tipo de documento no válido"));
        return false;
    }
    destipo->setText(dm1->tiposd->fieldByName(QStringLiteral("Nombre")).asString());
    // A valid type switches to description order; ordenarClick is called because setCurrentIndex
    // emits no activated.
    ordenar->setCurrentIndex(1);
    ordenarClick();
    m_documentos->first();
    dbgridoc->setFocus(Qt::OtherFocusReason);
    return true;
}

// The page is parented to the container and added to its existing layout, or to a new vertical
// one, with zero margins so it fills the container.
TPaginaDocumentos *colocarpaginadocumentos(QWidget *contenedor, Propietario propietario)
{
    auto *pagina = new TPaginaDocumentos(propietario, contenedor);
    auto *layout = contenedor->layout() ? contenedor->layout() : new QVBoxLayout(contenedor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pagina);
    return pagina;
}
