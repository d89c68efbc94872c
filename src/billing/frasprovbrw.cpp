/*
 * Browses the supplier invoices of dm1->fpro in a grid, narrowed by a panel that filters by
 * property, by supplier or by both. The two filter codes live in m_inmueble and m_proveedor;
 * aplicarfiltro turns them into an index and a range on fpro, and buscar reuses them to decide
 * which key to search with. New, edit, delete and copy each check the user's rights before acting
 * on the current row, and new and edit then open Tdlgfraprov through abrirficha. Closing a window
 * that is deleted on close drops the range and index, so the next user of fpro sees the whole
 * table.
 */
#include "frasprovbrw.h"

#include "filaelegida.h"
#include "filtroproveedor.h"
#include "fraprovdlg.h"
#include "pagos.h"

#include "records/provbrw.h"
#include "records/selectores.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/tienederecho.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbgrid.h"
#include "forms/dbnavigator.h"
#include "forms/uiservices.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDate>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>

namespace {

// Shown in nomv whenever the property filter is 0, that is, while no property narrows the list.
const QString todasviviendas = QStringLiteral("TODAS LAS VIVIENDAS");

// Amount columns are written in blue.
class TextoAzul : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base style is set first and only the text colour is overridden, so fonts, alignment and
    // the other palette roles stay as they are.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Text, Qt::blue);
    }
};

// The order by supplier and invoice number (a folder made before its index
// existed orders by the fields themselves).
void ordenproveedor(engine::Table *fpro)
{
    // The index name is matched case-insensitively; the fallback orders by the same two fields, so
    // a range on PROVEEDOR works either way.
    if (fpro->indexNames().contains(QStringLiteral("provfac"), Qt::CaseInsensitive))
        fpro->setIndexName(QStringLiteral("provfac"));
    else
        fpro->setIndexFieldNames(QStringLiteral("PROVEEDOR;FACTURA"));
}

// Draws the 24x24 icons of the two added toolbar buttons: with copia true, two overlapping sheets
// for copying; otherwise, a green check mark for the accounting state.
QIcon dibujo(bool copia)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (copia) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(QColor(220, 230, 250));
        p.drawRect(QRectF(3, 3, 12, 15));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 7, 12, 15));
    } else {
        p.setPen(QPen(QColor(30, 120, 40), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 13), QPointF(9, 18));
        p.drawLine(QPointF(9, 18), QPointF(20, 5));
    }
    return QIcon(pixmap);
}

} // namespace

Tbrwfrasprov::Tbrwfrasprov(QWidget *parent)
    : Twndbrowers(parent)
    , pfiltros(new QWidget)
    , codv(new QLineEdit)
    , nomv(new QLineEdit)
    , codprov(new QLineEdit)
    , nomprov(new QLineEdit)
    , bvivienda(new QPushButton(QStringLiteral("Consultar vivienda")))
    , btodasviviendas(new QPushButton(QStringLiteral("Todas las viviendas")))
    , bproveedor(new QPushButton(QStringLiteral("Consultar proveedor")))
    , btodosproveedores(new QPushButton(QStringLiteral("Todos los proveedores")))
    , popup(new QMenu(this))
{
    setObjectName(QStringLiteral("Tbrwfrasprov"));
    setTitulo(QStringLiteral("Facturas de gastos"));
    setWindowTitle(QStringLiteral("Compras y gastos"));
    setTabla(dm1->fpro);
    setTecladonumerico(true);

    // Column indexes count from 0 in this order, so Total Fra is 8 and Retención is 13; the blue
    // delegate below relies on these positions.
    GridColumn orden(QStringLiteral("Orden"), QStringLiteral("Orden"), 55);
    QList<GridColumn> columnas = {
        orden,
        GridColumn(QStringLiteral("Inmueble"), QStringLiteral("Inmueble"), 60),
        GridColumn(QStringLiteral("ninmueble"), QStringLiteral("Descripción"), 150),
        GridColumn(QStringLiteral("Fecha"), QStringLiteral("Fecha apunte"), 85),
        GridColumn(QStringLiteral("Fechafra"), QStringLiteral("Fecha Fra"), 85),
        GridColumn(QStringLiteral("Nompro"), QStringLiteral("Proveedor"), 180),
        GridColumn(QStringLiteral("Nomgrupo"), QStringLiteral("Grupo"), 110),
        GridColumn(QStringLiteral("FACTURA"), QStringLiteral("Factura"), 95),
        GridColumn(QStringLiteral("totalfra"), QStringLiteral("Total Fra"), 85),
        GridColumn(QStringLiteral("totb"), QStringLiteral("Bases"), 85),
        GridColumn(QStringLiteral("toti"), QStringLiteral("Iva"), 75),
        GridColumn(QStringLiteral("totr"), QStringLiteral("Re"), 65),
        GridColumn(QStringLiteral("Baseexe"), QStringLiteral("Base Ex"), 75),
        GridColumn(QStringLiteral("iretencion"), QStringLiteral("Retención"), 75),
        GridColumn(QStringLiteral("Conta"), QStringLiteral("Conta"), 45),
        GridColumn(QStringLiteral("Ne"), QStringLiteral("Ne"), 35)};
    DBGrid1->setColumns(columnas);
    auto *azul = new TextoAzul(DBGrid1);
    // Columns 8 to 13 are the amounts from totalfra to iretencion; adding or moving a column in
    // front of them shifts this range.
    for (int c = 8; c <= 13; ++c)
        DBGrid1->setItemDelegateForColumn(c, azul);

    // No index selector here: the filters choose the order.
    for (QAction *a : tbopciones->actions())
        if (tbopciones->widgetForAction(a) == indice)
            a->setVisible(false);
    clave->setObjectName(QStringLiteral("talbaran"));
    clave->setToolTip(QStringLiteral("Introduzca nº de albaran"));
    // Only the moving buttons are shown, so inserts, edits and deletes go through the commands
    // below and their rights checks.
    navegador->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next
                                 | DBNavigator::Last);
    copiar = anadirboton(QStringLiteral("copiar"), QStringLiteral("Copiar factura"), dibujo(true));
    conta = anadirboton(QStringLiteral("conta"), QStringLiteral("Cambiar estado contable"), dibujo(false));
    connect(copiar, &QToolButton::clicked, this, &Tbrwfrasprov::copiarClick);
    connect(conta, &QToolButton::clicked, this, &Tbrwfrasprov::contaClick);

    popup->setObjectName(QStringLiteral("popup"));
    connect(popup->addAction(QStringLiteral("Nuevo")), &QAction::triggered, this, [this] { nuevoClick(); });
    connect(popup->addAction(QStringLiteral("Editar")), &QAction::triggered, this, [this] { editarClick(); });
    connect(popup->addAction(QStringLiteral("Suprimir")), &QAction::triggered, this, [this] { borrarClick(); });
    popup->addSeparator();
    connect(popup->addAction(QStringLiteral("Salir")), &QAction::triggered, this, &Tbrwfrasprov::salirClick);
    // The requested position is in viewport coordinates, so it is mapped from the viewport and not
    // from the grid.
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popup->popup(DBGrid1->viewport()->mapToGlobal(pos)); });

    // The filter panel is inserted into the central widget's layout, so that layout must already
    // exist at this point.
    createFiltros();
    resize(1180, 520);
}

Tbrwfrasprov::~Tbrwfrasprov() = default;

// The payments table is reset to the pencli order with no range. The filters are then cleared,
// which also gives fpro its natural order, and the cursor is left on the last invoice.
void Tbrwfrasprov::FormCreate()
{
    Twndbrowers::FormCreate();
    try {
        engine::Table *penp = dm1->penp;
        penp->setIndexName(QStringLiteral("pencli"));
        penp->cancelRange();
        penp->first();
        todosproveedoresClick();
        dm1->fpro->last();
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

// The grid gets focus only on the first show. The queued call runs after the show finishes, so the
// focus is not taken back by the widget that the base class focuses.
void Tbrwfrasprov::showEvent(QShowEvent *event)
{
    Twndbrowers::showEvent(event);
    if (!m_mostrada) {
        m_mostrada = true;
        QMetaObject::invokeMethod(DBGrid1, [this] { DBGrid1->setFocus(); }, Qt::QueuedConnection);
    }
}

// Errors are swallowed so that a failing table never keeps the window from closing.
void Tbrwfrasprov::closeEvent(QCloseEvent *event)
{
    // A window lent as a picker is only hidden: its filters stay.
    if (testAttribute(Qt::WA_DeleteOnClose) && dm1) {
        try {
            dm1->fpro->cancelRange();
            dm1->fpro->setIndexName(QString());
        } catch (...) {
        }
    }
    Twndbrowers::closeEvent(event);
}

// Rights are looked up by user, window title and letter: M for new and copy, F for edit, B for
// delete.
bool Tbrwfrasprov::derecho(const QString &letra) const
{
    return tienederecho(usuarioactual, titulo(), letra);
}

// Record commands ------------------------------------------------------------

bool Tbrwfrasprov::nuevoClick()
{
    if (!derecho(QStringLiteral("M")))
        return false;
    engine::Table *fpro = dm1->fpro;
    try {
        // An empty or 0 supplier box falls back to ultproveedor; for example, box 0 and
        // ultproveedor 15 propose supplier 15.
        double proveedor = numerocaja(codprov);
        if (proveedor == 0)
            proveedor = ultproveedor;
        const QDate hoy = QDate::currentDate();
        engine::Table *params = dm1->params;
        // The record is appended first; every field below is set on it while the table is still in
        // insert state.
        fpro->append();
        for (const char *campo : {"Fecha", "Fechafra", "Vto"})
            fpro->fieldByName(QLatin1String(campo)).setValue(hoy);
        fpro->fieldByName(QStringLiteral("Grupo")).setAsFloat(1);
        // Amounts start at 0, so that the totals add up whichever are typed.
        for (const char *importe : {"Base1", "Base2", "Base3", "Cuotai1", "Cuotai2", "Cuotai3", "Cuotar1",
                                    "Cuotar2", "Cuotar3", "Baseexe", "Retencion"})
            fpro->fieldByName(QLatin1String(importe)).setAsFloat(0);
        fpro->fieldByName(QStringLiteral("PROVEEDOR")).setAsFloat(proveedor);
        // The supplier proposed comes with its name.
        const QVariant nombre = dm1->pro->lookup(QStringLiteral("CODIGO"), proveedor, QStringLiteral("NOMBRE"));
        // An unknown supplier gives a null lookup and leaves Nompro empty; a found name is cut to
        // 50 characters.
        if (!nombre.isNull())
            fpro->fieldByName(QStringLiteral("Nompro")).setAsString(nombre.toString().left(50));
        // The three VAT rates come from params IVAN, IVAR and IVAS, and the surcharge rates from
        // params fields with the same names Re1 to Re3.
        fpro->fieldByName(QStringLiteral("Iva1")).setValue(params->fieldByName(QStringLiteral("IVAN")).value());
        fpro->fieldByName(QStringLiteral("Iva2")).setValue(params->fieldByName(QStringLiteral("IVAR")).value());
        fpro->fieldByName(QStringLiteral("Iva3")).setValue(params->fieldByName(QStringLiteral("IVAS")).value());
        for (const char *re : {"Re1", "Re2", "Re3"})
            fpro->fieldByName(QLatin1String(re)).setValue(params->fieldByName(QLatin1String(re)).value());
    } catch (...) {
        // The half-filled appended row is discarded, so a failure never leaves fpro in insert
        // state.
        if (fpro->isEditing())
            fpro->cancel();
        Application::showException(std::current_exception());
        return false;
    }
    abrirficha();
    DBGrid1->setFocus();
    return true;
}

bool Tbrwfrasprov::editarClick()
{
    if (!derecho(QStringLiteral("F")))
        return false;
    engine::Table *fpro = dm1->fpro;
    try {
        // The cursor is adjusted before the empty check, so an edit on an empty list returns false
        // without touching the table.
        ajustaposicion(fpro);
        if (fpro->isEmpty())
            return false;
        fpro->edit();
    } catch (...) {
        Application::showException(std::current_exception());
        return false;
    }
    abrirficha();
    return true;
}

bool Tbrwfrasprov::borrarClick()
{
    if (!derecho(QStringLiteral("B")))
        return false;
    engine::Table *fpro = dm1->fpro;
    try {
        if (!registroelegido(fpro))
            return false;
        // The chosen row is captured before the confirmation and handed to the delete, then the
        // cursor is adjusted because the deleted row is gone.
        const FilaElegida elegida(fpro);
        if (!confirmaborrar())
            return false;
        borrarfraprov(*fpro, &elegida);
        ajustaposicion(fpro);
    } catch (...) {
        Application::showException(std::current_exception());
        return false;
    }
    return true;
}

void Tbrwfrasprov::copiarClick()
{
    // A copy is a new invoice.
    if (!derecho(QStringLiteral("M")))
        return;
    engine::Table *fpro = dm1->fpro;
    try {
        if (!registroelegido(fpro))
            return;
        // copiarfraprov returns the Orden of the new copy; the refresh makes the copy visible
        // before it is located.
        const double orden = copiarfraprov(*fpro);
        fpro->refresh();
        fpro->locate(QStringLiteral("Orden"), orden);
    } catch (...) {
        Application::showException(std::current_exception());
    }
    DBGrid1->setFocus();
}

// Reached from the conta button and from the * key in the grid; the cursor is adjusted before the
// state is toggled.
void Tbrwfrasprov::contaClick()
{
    try {
        ajustaposicion(dm1->fpro);
        cambiarconta();
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

void Tbrwfrasprov::cambiarconta()
{
    engine::Table *fpro = dm1->fpro;
    if (fpro->isEmpty())
        return;
    try {
        fpro->edit();
        engine::Field &campo = fpro->fieldByName(QStringLiteral("Conta"));
        // S becomes N, and any other value, empty included, becomes S.
        campo.setAsString(campo.asString() == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S"));
        fpro->post();
    } catch (...) {
        // The edit is undone and the error rethrown, so the caller shows it and the row keeps its
        // old state.
        if (fpro->isEditing())
            fpro->cancel();
        throw;
    }
}

// The dialog is modal. Whatever it leaves unposted, an append or an edit, is cancelled here, so
// fpro is never left in edit state.
void Tbrwfrasprov::abrirficha()
{
    abrirdialogo<Tdlgfraprov>();
    engine::Table *fpro = dm1->fpro;
    if (fpro->isEditing())
        fpro->cancel();
}

// Filters ---------------------------------------------------------------------

bool Tbrwfrasprov::codvExit()
{
    // A code of 0 clears the property filter. An unknown code shows a message and returns false,
    // and eventFilter then puts the focus back in the box. A valid code is written back as the
    // parsed number.
    const int codigo = numerocaja(codv);
    if (codigo != 0) {
        engine::Table *vivien = dm1->vivien;
        if (vivien->lookup(QStringLiteral("Codigo"), codigo, QStringLiteral("Codigo")).isNull()) {
            showMessage(QStringLiteral("Vivienda inexistente"));
            return false;
        }
        codv->setText(QString::number(codigo));
        nomv->setText(vivien->lookup(QStringLiteral("Codigo"), codigo, QStringLiteral("Descipcion")).toString());
    } else {
        nomv->setText(todasviviendas);
    }
    // A property filter takes the place of a supplier filter.
    const bool cambia = m_inmueble != codigo || m_proveedor != 0;
    m_inmueble = codigo;
    m_proveedor = 0;
    codprov->setText(QStringLiteral("0"));
    nomprov->setText(todosproveedores);
    if (cambia)
        aplicarfiltro();
    return true;
}

bool Tbrwfrasprov::codprovExit()
{
    // proveedorfiltro returns nothing for an invalid code and fills nomprov otherwise; the
    // property filter is kept.
    const std::optional<int> codigo = proveedorfiltro(codprov, nomprov);
    if (!codigo)
        return false;
    const bool cambia = m_proveedor != *codigo;
    m_proveedor = *codigo;
    if (cambia)
        aplicarfiltro();
    return true;
}

void Tbrwfrasprov::bviviendaClick()
{
    // On a choice, the picker leaves vivien on the chosen row; its code is copied into the box and
    // checked as if it had been typed.
    if (!elegirinmueble()) {
        codv->setFocus();
        return;
    }
    codv->setText(dm1->vivien->fieldByName(QStringLiteral("Codigo")).asString());
    if (codvExit())
        DBGrid1->setFocus();
}

void Tbrwfrasprov::bproveedorClick()
{
    // Same path as the property picker, through pro and codprovExit.
    if (!elegirproveedor()) {
        codprov->setFocus();
        return;
    }
    codprov->setText(dm1->pro->fieldByName(QStringLiteral("CODIGO")).asString());
    if (codprovExit())
        DBGrid1->setFocus();
}

void Tbrwfrasprov::todasviviendasClick()
{
    // Clears both filters, the same as the supplier button.
    todosproveedoresClick();
}

void Tbrwfrasprov::todosproveedoresClick()
{
    // Both filters go: the boxes say so.
    m_inmueble = 0;
    m_proveedor = 0;
    codv->setText(QStringLiteral("0"));
    nomv->setText(todasviviendas);
    codprov->setText(QStringLiteral("0"));
    nomprov->setText(todosproveedores);
    aplicarfiltro();
}

// Four cases. No filter: natural order, whole table. Property only: vivien index with a range on
// the property. Supplier only: supplier order with a range on the supplier. Both: prov index with
// the compound key {property, supplier}. The range is cancelled first, before any index changes.
void Tbrwfrasprov::aplicarfiltro()
{
    engine::Table *fpro = dm1->fpro;
    fpro->cancelRange();
    if (m_inmueble == 0 && m_proveedor == 0) {
        fpro->setIndexName(QString());
    } else if (m_proveedor == 0) {
        fpro->setIndexName(QStringLiteral("vivien"));
        fpro->setRange(m_inmueble, m_inmueble);
    } else if (m_inmueble == 0) {
        ordenproveedor(fpro);
        fpro->setRange(m_proveedor, m_proveedor);
    } else {
        const QVariantList clave = {m_inmueble, m_proveedor};
        fpro->setIndexName(QStringLiteral("prov"));
        fpro->setRange(QVariant(clave), QVariant(clave));
    }
}

// With a property filter, the prov index is set again only when it is not already in force, so a
// compound range set by aplicarfiltro stays. The key takes the supplier from the box, which may be
// 0.
void Tbrwfrasprov::buscar(const QString &texto)
{
    // Invoice numbers are searched within a supplier, inside the property
    // filter when one is in force.
    engine::Table *fpro = dm1->fpro;
    try {
        if (m_inmueble != 0) {
            if (fpro->indexName().compare(QLatin1String("prov"), Qt::CaseInsensitive) != 0) {
                fpro->cancelRange();
                fpro->setIndexName(QStringLiteral("prov"));
                fpro->setRange(m_inmueble, m_inmueble);
            }
            fpro->findNearest(QVariantList{m_inmueble, numerocaja(codprov), texto});
        } else {
            // Without filters, the supplier order is set only when the first index field is not
            // PROVEEDOR already; with a supplier filter, that order is already in force.
            if (m_proveedor == 0 && fpro->indexFields().value(0).compare(QLatin1String("PROVEEDOR"),
                                                                          Qt::CaseInsensitive) != 0) {
                fpro->cancelRange();
                ordenproveedor(fpro);
            }
            fpro->findNearest(QVariantList{numerocaja(codprov), texto});
        }
    } catch (...) {
        // A search that finds nothing leaves the cursor where it is.
    }
}

// In the two code boxes, F2 opens the picker and Return moves to the grid. Leaving a box validates
// it, except when the window is deactivated or a popup opens, or while the window is hidden.
bool Tbrwfrasprov::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == codv || watched == codprov) {
        const bool vivienda = watched == codv;
        if (event->type() == QEvent::KeyPress) {
            auto *tecla = static_cast<QKeyEvent *>(event);
            if (tecla->key() == Qt::Key_F2) {
                vivienda ? bviviendaClick() : bproveedorClick();
                return true;
            }
            if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
                DBGrid1->setFocus();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            const auto razon = static_cast<QFocusEvent *>(event)->reason();
            if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason && isVisible()) {
                bool valido = true;
                try {
                    valido = vivienda ? codvExit() : codprovExit();
                } catch (...) {
                    Application::showException(std::current_exception());
                }
                if (!valido) {
                    QLineEdit *caja = vivienda ? codv : codprov;
                    // The refocus is queued so that it runs after the current focus change has
                    // finished and is not overridden by it.
                    QMetaObject::invokeMethod(caja, [caja] { caja->setFocus(); }, Qt::QueuedConnection);
                }
            }
        }
    } else if (watched == clave && event->type() == QEvent::KeyPress) {
        auto *tecla = static_cast<QKeyEvent *>(event);
        if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
            DBGrid1->setFocus();
            return true;
        }
    } else if (watched == DBGrid1 && event->type() == QEvent::KeyPress
               && static_cast<QKeyEvent *>(event)->text() == QLatin1String("*")) {
        contaClick();
        return true;
    }
    return Twndbrowers::eventFilter(watched, event);
}

// Builders ----------------------------------------------------------------------

void Tbrwfrasprov::createFiltros()
{
    pfiltros->setObjectName(QStringLiteral("pfiltros"));
    auto caja = [this](QLineEdit *e, const QString &nombre, const QString &pista) {
        e->setObjectName(nombre);
        // Codes up to seven characters. The width fits about nine average characters plus frame
        // room, and every box starts at 0, meaning no filter.
        e->setMaxLength(7);
        e->setText(QStringLiteral("0"));
        e->setToolTip(pista);
        e->setMaximumWidth(e->fontMetrics().averageCharWidth() * 9 + 12);
        e->installEventFilter(this);
    };
    caja(codv, QStringLiteral("codv"), QStringLiteral("Pulse F2 para consultar viviendas"));
    caja(codprov, QStringLiteral("codprov"), QStringLiteral("Pulse F2 para consultar proveedor"));
    // The name boxes only show the result of the codes: they are read-only and never take focus.
    for (auto [e, nombre, texto] : {std::tuple{nomv, "nomv", todasviviendas},
                                     std::tuple{nomprov, "nomprov", todosproveedores}}) {
        e->setObjectName(QLatin1String(nombre));
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setText(texto);
        e->setMinimumWidth(e->fontMetrics().averageCharWidth() * 40);
    }
    bvivienda->setObjectName(QStringLiteral("bvivienda"));
    btodasviviendas->setObjectName(QStringLiteral("btodasviviendas"));
    bproveedor->setObjectName(QStringLiteral("bproveedor"));
    btodosproveedores->setObjectName(QStringLiteral("btodosproveedores"));
    // The buttons never take focus and are never the default button, so focus stays in the boxes
    // and the grid.
    for (QPushButton *b : {bvivienda, btodasviviendas, bproveedor, btodosproveedores}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
    }
    connect(bvivienda, &QPushButton::clicked, this, &Tbrwfrasprov::bviviendaClick);
    connect(btodasviviendas, &QPushButton::clicked, this, &Tbrwfrasprov::todasviviendasClick);
    connect(bproveedor, &QPushButton::clicked, this, &Tbrwfrasprov::bproveedorClick);
    connect(btodosproveedores, &QPushButton::clicked, this, &Tbrwfrasprov::todosproveedoresClick);

    auto *g = new QGridLayout(pfiltros);
    g->setContentsMargins(6, 4, 6, 4);
    g->addWidget(new QLabel(QStringLiteral("Vivienda")), 0, 0);
    g->addWidget(codv, 0, 1);
    g->addWidget(bvivienda, 0, 2);
    g->addWidget(nomv, 0, 3);
    g->addWidget(btodasviviendas, 0, 4);
    g->addWidget(new QLabel(QStringLiteral("Proveedor")), 1, 0);
    g->addWidget(codprov, 1, 1);
    g->addWidget(bproveedor, 1, 2);
    g->addWidget(nomprov, 1, 3);
    g->addWidget(btodosproveedores, 1, 4);
    g->setColumnStretch(5, 1);
    // The panel goes above the grid only when the central layout is a box layout; otherwise it is
    // not placed.
    if (auto *v = qobject_cast<QBoxLayout *>(centralWidget()->layout()))
        v->insertWidget(0, pfiltros);
}

// Opens this window through abrirventanamodal, passing the lookup flag on.
Tbrwfrasprov *abrirventanafrasprov(bool lookup)
{
    return abrirventanamodal<Tbrwfrasprov>(lookup);
}
