/*
 * Browses the pending payments owed to suppliers in dm1->penp, with a supplier filter bar, a red
 * balance label and a "Cobrar" toolbar button. A supplier filter is set through codcliExit, from
 * the box, the picker or Enter. It sets or cancels a range on penp, keeps the code in m_proveedor
 * and has calculasaldo sum the balance again. New, edit and pay first check a rights letter and
 * put penp or cobp into insert or edit before Tdlgpenp opens. When the dialog closes they cancel
 * whatever it left unposted and recompute the balance. Closing restores penp's index and range
 * only when the window is deleted on close.
 */
#include "penpbrw.h"

#include "filaelegida.h"
#include "filtroproveedor.h"
#include "pagbrw.h"
#include "penpdlg.h"

#include "records/selectores.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/tienederecho.h"
#include "shell/ventanas.h"

#include "common/formatofloat.h"
#include "common/redondeo.h"
#include "engine/database.h"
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
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

namespace {


// Draws the pay button's icon at run time: a 24x24 gold coin with a euro sign on a transparent
// background.
QIcon dibujocobrar()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 90, 20), 1.5));
    p.setBrush(QColor(240, 200, 60));
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.setPen(QPen(QColor(120, 90, 20), 2));
    p.drawText(QRectF(3, 3, 18, 18), Qt::AlignCenter, QStringLiteral("€"));
    return QIcon(pixmap);
}

} // namespace

// The filter widgets are made in the initializer list, and createFiltro lays them out and wires
// them at the end of the body.
Tbrwpenp::Tbrwpenp(QWidget *parent)
    : Twndbrowers(parent)
    , pfiltro(new QWidget)
    , codcli(new QLineEdit)
    , nomcli(new QLineEdit)
    , bproveedor(new QPushButton(QStringLiteral("Consultar proveedor")))
    , btodos(new QPushButton(QStringLiteral("Todos los proveedores")))
    , bhistorico(new QPushButton(QStringLiteral("Histórico de pagos")))
    , saldo(new QLabel)
{
    setObjectName(QStringLiteral("Tbrwpenp"));
    setTitulo(QStringLiteral("Pagos pendientes"));
    setWindowTitle(QStringLiteral("Pagos pendientes"));
    // The browse works on the shared dm1->penp table, so its index and range settings are seen by
    // any other user of dm1.
    setTabla(dm1->penp);
    setTecladonumerico(true);
    DBGrid1->setColumns({GridColumn(QStringLiteral("nompro"), QStringLiteral("Nombre"), 240),
                         GridColumn(QStringLiteral("Factura"), QStringLiteral("Factura"), 110),
                         GridColumn(QStringLiteral("Fechafac"), QStringLiteral("Fechafac"), 85),
                         GridColumn(QStringLiteral("Vto"), QStringLiteral("Vto"), 85),
                         GridColumn(QStringLiteral("Importe"), QStringLiteral("Importe"), 95),
                         GridColumn(QStringLiteral("Pendiente"), QStringLiteral("Pendiente"), 95)});

    // No search box nor index selector here.
    for (QAction *a : tbopciones->actions()) {
        // A widget added to a toolbar is hidden through its action, so the action is looked up for
        // each widget and hidden there.
        QWidget *w = tbopciones->widgetForAction(a);
        if (w == indice || w == clave)
            a->setVisible(false);
    }
    // Only the move buttons are left on the navigator, so inserts and deletes can only go through
    // the rights-checked commands.
    navegador->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next
                                 | DBNavigator::Last);
    cobrar = anadirboton(QStringLiteral("cobrar"), QStringLiteral("Cobrar"), dibujocobrar());
    connect(cobrar, &QToolButton::clicked, this, &Tbrwpenp::cobrarClick);

    createFiltro();
    // The width is at least 820, or the filter bar's minimum width plus 40 when that is wider, so
    // the bar is never squeezed.
    resize(qMax(820, pfiltro->minimumSizeHint().width() + 40), 480);
}

Tbrwpenp::~Tbrwpenp() = default;

void Tbrwpenp::FormCreate()
{
    Twndbrowers::FormCreate();
    try {
        engine::Table *penp = dm1->penp;
        // The "pencli" index is set before any range, because the setRange calls in codcliExit
        // range over this index's key.
        penp->setIndexName(QStringLiteral("pencli"));
        // A range left on the shared table is cleared, which matches m_proveedor starting at 0 for
        // all suppliers.
        penp->cancelRange();
        penp->first();
        calculasaldo();
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

void Tbrwpenp::showEvent(QShowEvent *event)
{
    Twndbrowers::showEvent(event);
    if (!m_mostrada) {
        m_mostrada = true;
        // The focus call is queued so that it runs after the base class has finished showing the
        // window. m_mostrada keeps it to the first show only.
        QMetaObject::invokeMethod(codcli, [this] { codcli->setFocus(); }, Qt::QueuedConnection);
    }
}

void Tbrwpenp::closeEvent(QCloseEvent *event)
{
    // A window lent as a picker is only hidden: its filter stays.
    if (testAttribute(Qt::WA_DeleteOnClose) && dm1) {
        // penp is given back with no range and no index set; errors are swallowed here so the
        // close itself always goes on.
        try {
            dm1->penp->cancelRange();
            dm1->penp->setIndexName(QString());
        } catch (...) {
        }
    }
    Twndbrowers::closeEvent(event);
}

bool Tbrwpenp::derecho(const QString &letra) const
{
    // Rights are checked for the current user against the window title, using the letters M (new,
    // pay), F (edit) and B (delete).
    return tienederecho(usuarioactual, titulo(), letra);
}

void Tbrwpenp::calculasaldo()
{
    // Summed by the database over the filter's rows; the grid's cursor stays.
    double suma = 0;
    try {
        engine::Database &database = dm1->penp->database();
        // The query matches the range: one supplier when m_proveedor is set, every pending row
        // otherwise. TOTAL gives 0.0 rather than null when no row matches.
        const QVariant total = m_proveedor != 0
            ? database.scalar(QStringLiteral("SELECT TOTAL(Pendiente) FROM Pendientep WHERE Proveedor = ?"),
                              {m_proveedor})
            : database.scalar(QStringLiteral("SELECT TOTAL(Pendiente) FROM Pendientep"));
        suma = redondea(2, total.toDouble());
    } catch (...) {
        Application::showException(std::current_exception());
    }
    // After a failed query the label shows 0.00, because suma keeps its starting value.
    saldo->setText(formatFloat(QStringLiteral("#,0.00"), suma));
}

QString Tbrwpenp::saldotexto() const
{
    return saldo->text();
}

// Record commands -------------------------------------------------------------

bool Tbrwpenp::nuevoClick()
{
    if (!derecho(QStringLiteral("M")))
        return false;
    engine::Table *penp = dm1->penp;
    try {
        bool ok = false;
        // The new row takes the supplier typed in the filter box only when that text parses as a
        // number.
        const int proveedor = numerocaja(codcli, &ok);
        penp->append();
        penp->fieldByName(QStringLiteral("Fechafac")).setValue(QDate::currentDate());
        penp->fieldByName(QStringLiteral("Vto")).setValue(QDate::currentDate());
        if (ok)
            penp->fieldByName(QStringLiteral("Proveedor")).setAsFloat(proveedor);
    } catch (...) {
        // penp is taken out of insert so a failed append does not leave a half-built row behind.
        if (penp->isEditing())
            penp->cancel();
        Application::showException(std::current_exception());
        return false;
    }
    abrirdialogo<Tdlgpenp>();
    // Still editing after the dialog means it closed without posting, so the new row is dropped.
    if (penp->isEditing())
        penp->cancel();
    calculasaldo();
    return true;
}

bool Tbrwpenp::editarClick()
{
    if (!derecho(QStringLiteral("F")))
        return false;
    engine::Table *penp = dm1->penp;
    try {
        // The cursor is resynced first; an empty table gives nothing to edit, and the command
        // reports false.
        ajustaposicion(penp);
        if (penp->isEmpty())
            return false;
        penp->edit();
    } catch (...) {
        Application::showException(std::current_exception());
        return false;
    }
    abrirdialogo<Tdlgpenp>();
    if (penp->isEditing())
        penp->cancel();
    calculasaldo();
    return true;
}

bool Tbrwpenp::borrarClick()
{
    if (!derecho(QStringLiteral("B")))
        return false;
    engine::Table *penp = dm1->penp;
    bool borrado = false;
    try {
        if (registroelegido(penp)) {
            // The chosen row is captured before the confirmation and checked again inside the
            // transaction. The delete then applies only to that row, even after the time the user
            // spent answering.
            const FilaElegida elegida(penp);
            if (confirmaborrar()) {
                engine::Transaction transaccion(penp->database());
                elegida.comprobar();
                penp->deleteRecord();
                transaccion.commit();
                ajustaposicion(penp);
                borrado = true;
            }
        }
    } catch (...) {
        Application::showException(std::current_exception());
    }
    // The balance is recomputed even when nothing was deleted or the delete failed.
    calculasaldo();
    return borrado;
}

void Tbrwpenp::cobrarClick()
{
    // A payment is a new record.
    if (!derecho(QStringLiteral("M")))
        return;
    engine::Table *penp = dm1->penp;
    engine::Table *cobp = dm1->cobp;
    try {
        // The instalment the user chose, never the next one when another
        // user paid it off meanwhile.
        if (!registroelegido(penp))
            return;
        // This puts cobp into insert mode, which is the state Tdlgpenp reads in its constructor to
        // open on the payment page.
        nuevopago(QDate::currentDate());
    } catch (...) {
        // A failure while filling the payment cancels cobp's insert, so the next pay starts clean.
        if (cobp->isEditing())
            cobp->cancel();
        Application::showException(std::current_exception());
        return;
    }
    abrirdialogo<Tdlgpenp>();
    if (cobp->isEditing())
        cobp->cancel();
    calculasaldo();
}

void nuevopago(const QDate &fecha)
{
    engine::Table *penp = dm1->penp;
    engine::Table *cobp = dm1->cobp;
    // The payment copies the supplier, invoice and concept, and it offers the whole pending
    // amount. For example, a row with Pendiente 150.00 gives a payment of 150.00 dated fecha.
    cobp->append();
    for (const char *c : {"Proveedor", "Factura", "Concepto"})
        cobp->fieldByName(QLatin1String(c)).setValue(penp->fieldByName(QLatin1String(c)).value());
    cobp->fieldByName(QStringLiteral("Importe")).setValue(penp->fieldByName(QStringLiteral("Pendiente")).value());
    cobp->fieldByName(QStringLiteral("Fecha")).setValue(fecha);
}

void Tbrwpenp::historicoClick()
{
    engine::Table *penp = dm1->penp;
    double proveedor = 0;
    QString nombre;
    try {
        // The supplier of the instalment the user stands on, never of the
        // one a re-read put in the place of one another user deleted.
        if (registroelegido(penp)) {
            proveedor = penp->fieldByName(QStringLiteral("Proveedor")).asFloat();
            nombre = penp->fieldByName(QStringLiteral("nompro")).asString();
        } else {
            // With no row chosen, the supplier comes from the filter box. A 0 there, meaning all
            // suppliers or an unparsed box, opens nothing.
            proveedor = numerocaja(codcli);
            nombre = nomcli->text();
        }
        if (proveedor == 0)
            return;
        engine::Table *cobp = dm1->cobp;
        // The history browse reads cobp ranged to this one supplier through the "cobcli" index.
        cobp->setIndexName(QStringLiteral("cobcli"));
        cobp->setRange(proveedor, proveedor);
        cobp->first();
    } catch (...) {
        Application::showException(std::current_exception());
        return;
    }
    // Each click opens a new history window, with the supplier's name passed in for display.
    auto *historico = new Tbrwpag;
    historico->setNombre(nombre);
    historico->FormCreate();
    historico->show();
    historico->raise();
    historico->activateWindow();
}

// Supplier filter -------------------------------------------------------------

bool Tbrwpenp::codcliExit()
{
    // An empty optional means the box's text was refused. Zero means all suppliers.
    const std::optional<int> codigo = proveedorfiltro(codcli, nomcli);
    if (!codigo)
        return false;
    engine::Table *penp = dm1->penp;
    // The range changes only when the supplier changes. For example, going from 0 to 12 calls
    // setRange(12, 12), going back to 0 calls cancelRange, and retyping 12 over 12 leaves the
    // range as it is.
    if (*codigo != 0 && m_proveedor != *codigo)
        penp->setRange(*codigo, *codigo);
    else if (*codigo == 0 && m_proveedor != 0)
        penp->cancelRange();
    m_proveedor = *codigo;
    calculasaldo();
    return true;
}

void Tbrwpenp::bproveedorClick()
{
    if (!elegirproveedor()) {
        codcli->setFocus();
        return;
    }
    // The picked supplier's code is written into the box and then run through codcliExit, exactly
    // as if the user had typed it and left.
    codcli->setText(dm1->pro->fieldByName(QStringLiteral("CODIGO")).asString());
    bool valido = false;
    try {
        valido = codcliExit();
    } catch (...) {
        Application::showException(std::current_exception());
    }
    if (valido)
        DBGrid1->setFocus();
    else
        codcli->setFocus();
}

void Tbrwpenp::todosClick()
{
    try {
        // The range is cancelled and the filter reset even when the cancel raised an error, so the
        // box and m_proveedor always show "all".
        dm1->penp->cancelRange();
    } catch (...) {
        Application::showException(std::current_exception());
    }
    m_proveedor = 0;
    codcli->setText(QStringLiteral("0"));
    nomcli->setText(todosproveedores);
    calculasaldo();
}

bool Tbrwpenp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == codcli || watched == nomcli) {
        if (event->type() == QEvent::KeyPress) {
            auto *tecla = static_cast<QKeyEvent *>(event);
            if (tecla->key() == Qt::Key_F2) {
                bproveedorClick();
                return true;
            }
            // Enter in the code box moves focus to the grid. The FocusOut that this causes is what
            // applies the filter.
            if (watched == codcli && (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter)) {
                DBGrid1->setFocus();
                return true;
            }
        } else if (watched == codcli && event->type() == QEvent::FocusOut) {
            const auto razon = static_cast<QFocusEvent *>(event)->reason();
            // Focus lost to another window or a popup, such as a message box, does not validate
            // the box, and neither does a hidden window.
            if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason && isVisible()) {
                // valido starts true, so an error already shown to the user does not also pull the
                // focus back.
                bool valido = true;
                try {
                    valido = codcliExit();
                } catch (...) {
                    Application::showException(std::current_exception());
                }
                if (!valido)
                    QMetaObject::invokeMethod(codcli, [this] { codcli->setFocus(); }, Qt::QueuedConnection);
            }
        }
    }
    return Twndbrowers::eventFilter(watched, event);
}

// Builders ----------------------------------------------------------------------

void Tbrwpenp::createFiltro()
{
    pfiltro->setObjectName(QStringLiteral("pfiltro"));
    codcli->setObjectName(QStringLiteral("codcli"));
    // Supplier codes fit 7 characters; the box is about 9 average characters wide.
    codcli->setMaxLength(7);
    codcli->setText(QStringLiteral("0"));
    codcli->setToolTip(QStringLiteral("Pulse F2 para consultar cliente"));
    codcli->setMaximumWidth(codcli->fontMetrics().averageCharWidth() * 9 + 12);
    codcli->installEventFilter(this);
    nomcli->setObjectName(QStringLiteral("nomcli"));
    nomcli->setReadOnly(true);
    nomcli->setText(todosproveedores);
    nomcli->setToolTip(QStringLiteral("Pulse F2 para consultar proveedor"));
    // Room for "TODOS LOS PROVEEDORES" whole beside the buttons.
    nomcli->setMinimumWidth(nomcli->fontMetrics().horizontalAdvance(todosproveedores) + 16);
    nomcli->installEventFilter(this);
    bproveedor->setObjectName(QStringLiteral("bproveedor"));
    btodos->setObjectName(QStringLiteral("btodos"));
    bhistorico->setObjectName(QStringLiteral("bhistorico"));
    for (QPushButton *b : {bproveedor, btodos, bhistorico}) {
        // The buttons take no focus, so clicking one does not fire the code box's FocusOut and
        // validate it first. They are also not default buttons, so Enter never presses them.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
    }
    connect(bproveedor, &QPushButton::clicked, this, &Tbrwpenp::bproveedorClick);
    connect(btodos, &QPushButton::clicked, this, &Tbrwpenp::todosClick);
    connect(bhistorico, &QPushButton::clicked, this, &Tbrwpenp::historicoClick);

    saldo->setObjectName(QStringLiteral("saldo"));
    saldo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    saldo->setMinimumWidth(saldo->fontMetrics().averageCharWidth() * 16);
    QFont negrita = saldo->font();
    negrita.setBold(true);
    saldo->setFont(negrita);
    QPalette rojo = saldo->palette();
    rojo.setColor(QPalette::WindowText, Qt::red);
    saldo->setPalette(rojo);

    auto *h = new QHBoxLayout(pfiltro);
    h->setContentsMargins(6, 4, 6, 4);
    h->addWidget(new QLabel(QStringLiteral("Proveedor")));
    h->addWidget(codcli);
    h->addWidget(bproveedor);
    h->addWidget(nomcli, 1);
    h->addWidget(btodos);
    h->addWidget(bhistorico);
    h->addSpacing(12);
    h->addWidget(new QLabel(QStringLiteral("Saldo")));
    h->addWidget(saldo);
    // The filter bar goes above the grid only when the central widget's layout is a box layout;
    // otherwise it is never placed.
    if (auto *v = qobject_cast<QBoxLayout *>(centralWidget()->layout()))
        v->insertWidget(0, pfiltro);
}

Tbrwpenp *abrirventanapenp(bool lookup)
{
    // This delegates to abrirventanamodal, which handles both the normal window and the picker
    // mode.
    return abrirventanamodal<Tbrwpenp>(lookup);
}
