/*
 * Runs the dialog opened from the pending payments browse, either to edit a pending payment or to
 * pay one. The mode is fixed in the constructor: when dm1->cobp is already in insert, as nuevopago
 * leaves it, the dialog pays. In that case it records the chosen row's Clave and Pendiente, shows
 * the payment page and posts to cobp; otherwise it edits dm1->penp. The payment page embeds a
 * read-only copy of the pending page bound to the same penp row. Closing goes through
 * FormCloseQuery. An edit or a cancel uses cierraficha. An accepted payment uses pagarpendiente
 * with the recorded key and amount, and on failure either closes rejected or stays open for
 * another try.
 */
#include "penpdlg.h"

#include "cuentbrw.h"
#include "pagos.h"

#include "records/campovalidado.h"
#include "records/disposicion.h"
#include "records/selectores.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "common/redondeo.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbdateedit.h"
#include "forms/dbedit.h"
#include "forms/dbtext.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

Tdlgpenp::Tdlgpenp(QWidget *parent)
    : TWndDatos(parent)
    , paginas(new QStackedWidget)
{
    setObjectName(QStringLiteral("Tdlgpenp"));
    setWindowTitle(QStringLiteral("Pagos pendientes"));
    // The mode and the recorded Clave and Pendiente are read before any page is built. They are
    // the values as they stood when the user chose to pay.
    m_pago = dm1->cobp->state() == engine::DatasetState::Insert;
    if (m_pago) {
        m_clave = dm1->penp->fieldByName(QStringLiteral("Clave")).asFloat();
        m_pendiente = dm1->penp->fieldByName(QStringLiteral("Pendiente")).asFloat();
    }

    // The editable page is built first, so the member pointers proveedor, bproveedor and importe
    // refer to its widgets, not to the read-only copy inside p2.
    p1 = createPendiente(false);
    p2 = createPago();
    paginas->addWidget(p1);
    paginas->addWidget(p2);
    paginas->setCurrentWidget(m_pago ? p2 : p1);
    // The dialog takes the size of the page it shows.
    (m_pago ? p1 : p2)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(8, 8, 8, 4);
    layout->addWidget(paginas);
    // This is the table the dialog posts or cancels: cobp for a payment, penp for an edit.
    setTablaficha(m_pago ? dm1->cobp : dm1->penp);
}

Tdlgpenp::~Tdlgpenp() = default;

void Tdlgpenp::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    // The initial focus is set once only, so later shows keep the focus where the user left it.
    if (m_mostrado)
        return;
    m_mostrado = true;
    enfocar();
}

void Tdlgpenp::enfocar()
{
    // The payment date comes first when paying, the supplier code when editing.
    QWidget *destino = m_pago ? fechapago : static_cast<QWidget *>(proveedor);
    if (destino)
        destino->setFocus(Qt::OtherFocusReason);
}

bool Tdlgpenp::FormCloseQuery()
{
    if (!m_pago || resultadomodal() != QDialog::Accepted) {
        // An edit, or any close that is not an accepted payment, is left to cierraficha. When it
        // refuses an accepted close, focus goes back to the first field.
        const bool puede = cierraficha(this, tablaficha());
        if (!puede && resultadomodal() == QDialog::Accepted)
            enfocar();
        return puede;
    }
    // The write is checked against the recorded Clave and against the Pendiente the user was
    // shown. A true result means the payment was stored and the dialog may close.
    if (pagarpendiente(*dm1->cobp, *dm1->penp, m_clave, m_pendiente))
        return true;
    // The pending payment the user chose, as it now stands. Gone, or moved to
    // another invoice: nothing is left to pay here, and the dialog never goes
    // on with the pending payment that followed it or the one a new plan
    // wrote. Still there: it shows what it now owes, which the message has
    // told, and a new Aceptar pays against that.
    try {
        engine::Table *penp = dm1->penp;
        engine::Table *cobp = dm1->cobp;
        if (penp->isEmpty() || penp->fieldByName(QStringLiteral("Clave")).asFloat() != m_clave
            || !mismafactura(*cobp, m_clave)) {
            // The payment in progress is dropped and the dialog closes rejected. Returning false
            // keeps this close query from running the normal close path.
            cobp->cancel();
            QDialog::done(QDialog::Rejected);
            return false;
        }
        const double ahora = penp->fieldByName(QStringLiteral("Pendiente")).asFloat();
        // The amount was chosen against what was owed before: once less is
        // owed, the payment offers no more than that.
        engine::Field &pago = cobp->fieldByName(QStringLiteral("Importe"));
        // A worked case: the dialog opened owing 100.00 with a payment of 100.00, and someone else
        // then paid 40.00. ahora is 60.00, so the payment is cut to 60.00. A payment of 50.00
        // would be kept as it is.
        if (redondea(2, ahora) != redondea(2, m_pendiente) && redondea(2, pago.asFloat()) > redondea(2, ahora))
            pago.setAsFloat(ahora);
        // The recorded amount follows the new balance, so the next Aceptar is checked against
        // 60.00, not 100.00.
        m_pendiente = ahora;
    } catch (...) {
        Application::showException(std::current_exception());
    }
    enfocar();
    // Returning false keeps the dialog open on the payment page so the user can review and accept
    // again.
    return false;
}

bool Tdlgpenp::eventFilter(QObject *watched, QEvent *event)
{
    // "Importe total" left with the pending amount at 0: all of it is pending.
    if (watched == importe && event->type() == QEvent::FocusOut) {
        const auto razon = static_cast<QFocusEvent *>(event)->reason();
        QWidget *destino = QApplication::focusWidget();
        if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason
            && !(destino && destino->objectName() == QLatin1String("cancelar"))) {
            try {
                // The box's text is pushed into the field first, so Importe holds what was typed.
                // For example, Importe 200.00 with Pendiente 0 sets Pendiente to 200.00, while a
                // non-zero Pendiente is kept.
                importe->updateRecord();
                engine::Table *penp = dm1->penp;
                if (penp->isEditing() && penp->fieldByName(QStringLiteral("Pendiente")).asFloat() == 0)
                    penp->fieldByName(QStringLiteral("Pendiente"))
                        .setValue(penp->fieldByName(QStringLiteral("Importe")).value());
            } catch (...) {
                // The box tells the user about a text it cannot take.
            }
        }
    }
    return TWndDatos::eventFilter(watched, event);
}

void Tdlgpenp::bproveedorClick()
{
    if (elegirproveedor()) {
        try {
            engine::Table *penp = dm1->penp;
            // Picking a supplier may start the edit itself when penp was only browsing.
            if (!penp->isEditing())
                penp->edit();
            penp->fieldByName(QStringLiteral("Proveedor"))
                .setValue(dm1->pro->fieldByName(QStringLiteral("CODIGO")).value());
        } catch (...) {
            Application::showException(std::current_exception());
        }
    }
    if (proveedor)
        proveedor->setFocus(Qt::OtherFocusReason);
}

void Tdlgpenp::bcuentaClick()
{
    if (elegircuenta()) {
        try {
            // The chosen account's code goes into the payment being inserted in cobp.
            dm1->cobp->fieldByName(QStringLiteral("Contable"))
                .setValue(dm1->cta->fieldByName(QStringLiteral("CODIGO")).value());
        } catch (...) {
            Application::showException(std::current_exception());
        }
    }
    if (contable)
        contable->setFocus(Qt::OtherFocusReason);
}

// Builders ----------------------------------------------------------------------

QWidget *Tdlgpenp::createPendiente(bool soloLectura)
{
    engine::Table *penp = dm1->penp;
    auto *pagina = new QWidget;
    // One builder serves both pages: soloLectura builds the disabled copy shown inside the payment
    // page, and false builds the editable p1.
    pagina->setObjectName(soloLectura ? QStringLiteral("pendiente") : QStringLiteral("p1"));
    auto caja = [&](const QString &campo, int caracteres, bool mayusculas = false) {
        auto *e = new DBEdit(penp, campo);
        e->setObjectName(campo);
        e->setUpperCase(mayusculas);
        // A width of 0 leaves the box unlimited, which is how Concepto fills its three-column row.
        if (caracteres > 0)
            e->setMaximumWidth(ancho(e, caracteres));
        if (soloLectura)
            e->setEnabled(false);
        return e;
    };
    auto fecha = [&](const QString &campo) {
        auto *e = new DBDateEdit(penp, campo);
        e->setObjectName(campo);
        e->setMaximumWidth(ancho(e, 17));
        e->setMinimumWidth(ancho(e, 15));
        if (soloLectura)
            e->setEnabled(false);
        return e;
    };
    DBEdit *codigo = caja(QStringLiteral("Proveedor"), 8);
    QToolButton *boton = botonlupa(QStringLiteral("bproveedor"), QStringLiteral("Consultar cliente"));
    DBText *nombre = nombrebusqueda(penp, QStringLiteral("nompro"));
    nombre->setEnabled(false);
    DBEdit *factura = caja(QStringLiteral("Factura"), 21, true);
    DBDateEdit *fechafac = fecha(QStringLiteral("Fechafac"));
    DBEdit *concepto = caja(QStringLiteral("Concepto"), 0, true);
    DBEdit *total = caja(QStringLiteral("Importe"), 14);
    DBDateEdit *vto = fecha(QStringLiteral("Vto"));
    DBEdit *pendiente = caja(QStringLiteral("Pendiente"), 14);
    total->setAlignment(Qt::AlignRight);
    pendiente->setAlignment(Qt::AlignRight);

    auto *g = new QGridLayout(pagina);
    auto *h = new QHBoxLayout;
    h->addWidget(codigo);
    h->addWidget(boton);
    h->addWidget(nombre, 1);
    g->addWidget(new QLabel(QStringLiteral("Proveedor")), 0, 0);
    g->addLayout(h, 0, 1, 1, 3);
    fila(g, 1, 0, QStringLiteral("Factura"), factura);
    fila(g, 1, 2, QStringLiteral("Fecha factura"), fechafac);
    fila(g, 2, 0, QStringLiteral("Concepto"), concepto, 3);
    fila(g, 3, 0, QStringLiteral("Importe total"), total);
    fila(g, 3, 2, QStringLiteral("Vencimiento"), vto);
    fila(g, 4, 0, QStringLiteral("Importe pendiente"), pendiente);
    g->setColumnStretch(3, 1);

    // The read-only copy returns here, so only p1 sets the member pointers, the event filter and
    // the supplier check.
    if (soloLectura) {
        boton->setEnabled(false);
        return pagina;
    }
    g->setRowStretch(5, 1);
    proveedor = codigo;
    bproveedor = boton;
    importe = total;
    importe->installEventFilter(this);
    connect(bproveedor, &QToolButton::clicked, this, &Tdlgpenp::bproveedorClick);
    // The supplier code is valid only when dm1->pro has a row whose CODIGO is the code in penp's
    // Proveedor. An unknown code is reported as "Proveedor inexistente", with the picker offered
    // as the way out.
    new TCampoSelector(
        proveedor,
        [penp] {
            const double codigo = penp->fieldByName(QStringLiteral("Proveedor")).asFloat();
            return !dm1->pro->lookup(QStringLiteral("CODIGO"), codigo, QStringLiteral("CODIGO")).isNull();
        },
        QStringLiteral("Proveedor inexistente"), AvisoCampo::Error, [this] { bproveedorClick(); },
        &pulsadoenter);
    // Tab moves through the fields in the order they are laid out, which skips the lookup button
    // and the name.
    QWidget *orden[] = {proveedor, factura, fechafac, concepto, importe, vto, pendiente};
    for (size_t i = 1; i < std::size(orden); ++i)
        setTabOrder(orden[i - 1], orden[i]);
    return pagina;
}

QWidget *Tdlgpenp::createPago()
{
    engine::Table *cobp = dm1->cobp;
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("p2"));
    auto *pendiente = new QGroupBox;
    auto *gp = new QVBoxLayout(pendiente);
    gp->addWidget(createPendiente(true));

    auto *fecha = new DBDateEdit(cobp, QStringLiteral("Fecha"));
    fecha->setObjectName(QStringLiteral("fechapago"));
    fecha->setMaximumWidth(ancho(fecha, 17));
    fecha->setMinimumWidth(ancho(fecha, 15));
    auto *pago = new DBEdit(cobp, QStringLiteral("Importe"));
    pago->setObjectName(QStringLiteral("importepago"));
    pago->setMaximumWidth(ancho(pago, 14));
    pago->setAlignment(Qt::AlignRight);
    auto *comentario = new DBEdit(cobp, QStringLiteral("Comentario"));
    comentario->setObjectName(QStringLiteral("Comentario"));
    contable = new DBEdit(cobp, QStringLiteral("Contable"));
    contable->setObjectName(QStringLiteral("Contable"));
    contable->setUpperCase(true);
    contable->setMaximumWidth(ancho(contable, 13));
    bcuenta = botonlupa(QStringLiteral("bcuenta"), QStringLiteral("Consultar forma de pago"));
    connect(bcuenta, &QToolButton::clicked, this, &Tdlgpenp::bcuentaClick);
    new TCampoSelector(
        contable,
        [cobp] {
            const QString codigo = cobp->fieldByName(QStringLiteral("Contable")).asString();
            // An empty account code counts as not found, the same as a code that dm1->cta does not
            // hold.
            return !codigo.isEmpty()
                && !dm1->cta->lookup(QStringLiteral("CODIGO"), codigo, QStringLiteral("CODIGO")).isNull();
        },
        QStringLiteral("Cuenta contable no existe"), AvisoCampo::Mensaje, [this] { bcuentaClick(); },
        &pulsadoenter);
    // fechapago is the field enfocar gives the focus to on the payment page.
    fechapago = fecha;

    auto *pagos = new QGroupBox(QStringLiteral(" Pago "));
    auto *g = new QGridLayout(pagos);
    fila(g, 0, 0, QStringLiteral("Fecha pago"), fecha);
    fila(g, 0, 2, QStringLiteral("Importe pago"), pago);
    fila(g, 1, 0, QStringLiteral("Comentario"), comentario, 3);
    auto *h = new QHBoxLayout;
    h->addWidget(contable);
    h->addWidget(bcuenta);
    h->addStretch();
    g->addWidget(new QLabel(QStringLiteral("C.Contable")), 2, 0);
    g->addLayout(h, 2, 1, 1, 3);
    g->setColumnStretch(3, 1);

    auto *v = new QVBoxLayout(pagina);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(pendiente);
    v->addWidget(pagos);
    v->addStretch();
    // Tab runs through the payment fields only; the read-only pending copy above them is disabled
    // and so takes no focus.
    QWidget *orden[] = {fecha, pago, comentario, contable};
    for (size_t i = 1; i < std::size(orden); ++i)
        setTabOrder(orden[i - 1], orden[i]);
    return pagina;
}
