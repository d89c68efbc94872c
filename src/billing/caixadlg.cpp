/*
 * The edit dialog of one cash movement in dm1->caixa. Its fields are the day (fixed), the
 * property, the account, the concept, the money in or out, the Ne flag and the payment method. The
 * check box sets Tipocta to O for an accounting account or C for a client's subaccount, and it
 * chooses the picker that F2 or the button opens on the account. Validators run when the user
 * leaves a field: the account through cuentavalida, the two amounts clearing each other, and the
 * payment method and property through lookup fields with pickers. An accepted close saves inside a
 * transaction, after checking that the day is still open.
 */
#include "caixadlg.h"

#include "cierrecajdlg.h"
#include "cuentascontables.h"
#include "cuentbrw.h"

#include "records/campovalidado.h"
#include "records/clibrw.h"
#include "records/selectores.h"
#include "records/vivienbrw.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbcheckbox.h"
#include "forms/dbdateedit.h"
#include "forms/dbedit.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace {

// The property of a movement: 0 passes, any other code must name one.
class TCampoVivienda : public TCampoBusqueda {
public:
    using TCampoBusqueda::TCampoBusqueda;

protected:
    bool esvalido() override
    {
        // A null or zero property is accepted without a lookup.
        engine::Field *campo = edit() ? edit()->field() : nullptr;
        if (campo && (campo->isNull() || campo->asFloat() == 0))
            return true;
        return TCampoBusqueda::esvalido();
    }
    void aceptado() override
    {
        engine::Field *campo = edit() ? edit()->field() : nullptr;
        // For a null or zero property, the base handling of an accepted value is skipped as well.
        if (campo && (campo->isNull() || campo->asFloat() == 0))
            return;
        TCampoBusqueda::aceptado();
    }
};

QToolButton *boton(const QString &nombre, const QString &pista)
{
    auto *b = new QToolButton;
    b->setObjectName(nombre);
    b->setToolTip(pista);
    b->setText(QStringLiteral("..."));
    // NoFocus keeps the picker buttons out of the tab chain, so Tab moves from one field to the
    // next.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

DBEdit *caja(const QString &campo, const QString &nombre, int caracteres, bool activo = true)
{
    auto *e = new DBEdit(dm1->caixa, campo);
    e->setObjectName(nombre);
    e->setUpperCase(true);
    // The width is the average character width times the given count plus 12 pixels. Boxes of up
    // to 14 characters are fixed at that width, and wider ones may grow. activo false makes a
    // display-only box.
    e->setMinimumWidth(e->fontMetrics().averageCharWidth() * caracteres + 12);
    if (caracteres <= 14)
        e->setMaximumWidth(e->minimumWidth());
    e->setEnabled(activo);
    return e;
}

// Why the account of the movement may not stay; empty when it may.
QString cuentavalida()
{
    engine::Table *caixa = dm1->caixa;
    const QString cuenta = (*caixa)["Cuenta"].asString();
    // For a client account, up to ten characters from position 2 are read as the client code. For
    // example, "4300000123" gives "00000123", which is 123, and that number is looked up in
    // cli.Codigo. Text that does not parse looks up 0.
    if ((*caixa)["Tipocta"].asString() == QLatin1String("C")) {
        bool ok = false;
        const double numero = cuenta.mid(2, 10).trimmed().toDouble(&ok);
        if (!dm1->cli->lookup(QStringLiteral("Codigo"), ok ? numero : 0, QStringLiteral("Codigo")).isValid())
            return QStringLiteral("Cliente no válido");
        return {};
    }
    // An empty own account passes; any other must exist in cta.
    if (!cuenta.trimmed().isEmpty()
        && !dm1->cta->lookup(QStringLiteral("CODIGO"), cuenta, QStringLiteral("CODIGO")).isValid())
        return QStringLiteral("Cuenta no válida");
    return {};
}

} // namespace

Tdlgcaixa::Tdlgcaixa(QWidget *parent)
    : TWndDatos(parent)
    , tipocta(new QCheckBox(QStringLiteral("Cuenta contable")))
{
    setWindowTitle(QStringLiteral("Movimientos de caja"));
    setTablaficha(dm1->caixa);

    auto *fecha = new DBDateEdit(dm1->caixa, QStringLiteral("Fecha"));
    fecha->setObjectName(QStringLiteral("fecha"));
    // The day comes from the browse and is not edited here.
    fecha->setEnabled(false);
    fecha->setFixedWidth(fecha->fontMetrics().averageCharWidth() * 12 + 40);
    tipocta->setObjectName(QStringLiteral("tipocta"));
    DBEdit *vvivienda = caja(QStringLiteral("Inmueble"), QStringLiteral("vvivienda"), 8);
    DBEdit *nvivienda = caja(QStringLiteral("nvivienda"), QStringLiteral("nvivienda"), 30, false);
    cuenta = caja(QStringLiteral("Cuenta"), QStringLiteral("cuenta"), 14);
    DBEdit *nomcta = caja(QStringLiteral("nomcta"), QStringLiteral("nomcta"), 30, false);
    DBEdit *concepto = caja(QStringLiteral("Concept"), QStringLiteral("concepto"), 40);
    debe = caja(QStringLiteral("Debe"), QStringLiteral("debe"), 12);
    Haber = caja(QStringLiteral("Haber"), QStringLiteral("Haber"), 12);
    auto *vnegro = new DBCheckBox(QString(), dm1->caixa, QStringLiteral("Ne"));
    vnegro->setObjectName(QStringLiteral("vnegro"));
    DBEdit *fpago = caja(QStringLiteral("Fpago"), QStringLiteral("fpago"), 6);
    fpago->setToolTip(QStringLiteral("Buscar forma de pago - F2"));
    DBEdit *nomfpago = caja(QStringLiteral("nomfpago"), QStringLiteral("nomfpago"), 25, false);
    QToolButton *bvivienda = boton(QStringLiteral("bvivienda"), QStringLiteral("Buscar inmueble"));
    QToolButton *bccli = boton(QStringLiteral("bccli"), QStringLiteral("Buscar cliente - F2"));
    QToolButton *bfpago = boton(QStringLiteral("bfpago"), QStringLiteral("Buscar forma de pago - F2"));

    auto *g = new QGridLayout(cuerpo());
    g->setContentsMargins(10, 10, 10, 10);
    int fila = 0;
    // Each row puts a label with its buddy in column 0 and the widgets in column 1. With estira,
    // the last widget takes the spare width; without it, a trailing stretch packs the widgets to
    // the left. ws.end()[-1] is the last widget of the list.
    auto linea = [&](const QString &texto, QWidget *buddy, std::initializer_list<QWidget *> ws, bool estira) {
        auto *l = new QLabel(texto);
        l->setBuddy(buddy);
        g->addWidget(l, fila, 0);
        auto *h = new QHBoxLayout;
        for (QWidget *w : ws)
            h->addWidget(w, w == ws.end()[-1] && estira ? 1 : 0);
        if (!estira)
            h->addStretch();
        g->addLayout(h, fila++, 1);
    };
    linea(QStringLiteral("Fecha"), fecha, {fecha, tipocta}, false);
    linea(QStringLiteral("Inmueble"), vvivienda, {vvivienda, bvivienda, nvivienda}, true);
    linea(QStringLiteral("Cuenta"), cuenta, {cuenta, bccli, nomcta}, true);
    linea(QStringLiteral("Concepto"), concepto, {concepto}, true);
    linea(QStringLiteral("Entrada"), debe, {debe}, false);
    linea(QStringLiteral("Salida"), Haber, {Haber, vnegro}, false);
    linea(QStringLiteral("Forma de pago"), fpago, {fpago, bfpago, nomfpago}, true);
    g->setColumnStretch(1, 1);
    // The stretch below the last row keeps the rows at the top when the dialog grows.
    g->setRowStretch(fila, 1);
    // The tab order follows this array from the check box down to the payment method.
    QWidget *orden[] = {tipocta, vvivienda, cuenta, concepto, debe, Haber, vnegro, fpago};
    for (std::size_t i = 1; i < std::size(orden); ++i)
        setTabOrder(orden[i - 1], orden[i]);

    connect(tipocta, &QCheckBox::clicked, this, &Tdlgcaixa::tipoctaClick);
    connect(bccli, &QToolButton::clicked, this, &Tdlgcaixa::bccliClick);
    // The filter catches F2 in the account field (see eventFilter).
    cuenta->installEventFilter(this);
    // The message depends on the kind of account: the check tells it.
    new TCampoValidado(cuenta, [] {
        const QString error = cuentavalida();
        if (error.isEmpty())
            return true;
        uiServices().message(QStringLiteral("Aviso"), error, MessageIcon::Error, MessageButton::Ok,
                             MessageButton::Ok);
        return false;
    }, QString(), AvisoCampo::Ninguno);
    // A nonzero amount clears the other one and disables it. For example, entering Debe 50 while
    // Haber is 20 sets Haber to 0. Both validators always accept.
    new TCampoValidado(debe, [this] { importe(debe, Haber, QStringLiteral("Haber")); return true; },
                       QString(), AvisoCampo::Ninguno);
    new TCampoValidado(Haber, [this] { importe(Haber, debe, QStringLiteral("Debe")); return true; },
                       QString(), AvisoCampo::Ninguno);
    new TCampoBusqueda(fpago, dm1->fpago, QStringLiteral("Forma de pago no válida"),
                       elegirformapago, bfpago, &pulsadoenter);
    new TCampoVivienda(vvivienda, dm1->vivien, QStringLiteral("Inmueble no válido"),
                       [] {
                           // selinmueble is reset first, so a browse closed without a choice
                           // leaves 0 and the picker reports that nothing was chosen.
                           selinmueble = 0;
                           abrirbrowse<Tbrwvivien>(true);
                           return selinmueble != 0;
                       },
                       bvivienda, &pulsadoenter);
    resize(620, 340);
}

Tdlgcaixa::~Tdlgcaixa() = default;

void Tdlgcaixa::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    if (m_mostrado)
        return;
    m_mostrado = true;
    // The check is ticked only for Tipocta O; any other value shows the client mode.
    tipocta->setChecked((*dm1->caixa)["Tipocta"].asString() == QLatin1String("O"));
    importes();
    cuenta->setFocus(Qt::OtherFocusReason);
}

void Tdlgcaixa::importes()
{
    engine::Table *caixa = dm1->caixa;
    // Haber is enabled only while Debe is zero, and Debe is enabled when Haber is disabled or
    // zero. For example, Debe 0 and Haber 30 leave only Haber enabled, Debe 10 leaves only Debe
    // enabled, and with both at zero both are enabled.
    Haber->setEnabled((*caixa)["Debe"].asFloat() == 0);
    debe->setEnabled(!Haber->isEnabled() || (*caixa)["Haber"].asFloat() == 0);
}

void Tdlgcaixa::importe(DBEdit *caja, DBEdit *otra, const QString &campootro)
{
    engine::Table *caixa = dm1->caixa;
    // A missing field counts as no amount, and the other field is cleared only while the table is
    // editing.
    const bool hay = caja->field() && caja->field()->asFloat() != 0;
    if (hay && caixa->isEditing() && (*caixa)[campootro].asFloat() != 0)
        (*caixa)[campootro].setAsFloat(0);
    otra->setEnabled(!hay);
}

void Tdlgcaixa::tipoctaClick()
{
    try {
        engine::Table *caixa = dm1->caixa;
        // The record is put into edit if it is not already, so the type can be written.
        if (!caixa->isEditing())
            caixa->edit();
        (*caixa)["Tipocta"].setAsString(tipocta->isChecked() ? QStringLiteral("O") : QStringLiteral("C"));
    } catch (...) {
        Application::showException(std::current_exception());
    }
    cuenta->setFocus(Qt::OtherFocusReason);
}

void Tdlgcaixa::bccliClick()
{
    try {
        QString elegida;
        // With the box ticked, the account comes from elegircuenta through selcuenta. Without it,
        // the client browse is opened, and the chosen client is turned into its subaccount with
        // cuentacliente.
        if (tipocta->isChecked()) {
            if (elegircuenta())
                elegida = selcuenta;
        } else {
            selcliente = 0;
            abrirbrowse<Tbrwcli>(true);
            if (selcliente != 0)
                elegida = cuentacliente(selcliente);
        }
        pulsadoenter = false;
        // An empty choice leaves the account unchanged.
        if (!elegida.isEmpty()) {
            engine::Table *caixa = dm1->caixa;
            if (!caixa->isEditing())
                caixa->edit();
            (*caixa)["Cuenta"].setAsString(elegida);
        }
    } catch (...) {
        Application::showException(std::current_exception());
    }
    cuenta->setFocus(Qt::OtherFocusReason);
}

bool Tdlgcaixa::eventFilter(QObject *watched, QEvent *event)
{
    // F2 in the account field opens the same picker as the button, and the key goes no further.
    if (watched == cuenta && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F2) {
        bccliClick();
        return true;
    }
    return TWndDatos::eventFilter(watched, event);
}

bool Tdlgcaixa::FormCloseQuery()
{
    // A close that was not an acceptance goes straight to the base, with no check of the day.
    if (resultadomodal() != QDialog::Accepted)
        return TWndDatos::FormCloseQuery();
    bool puede = false;
    try {
        engine::Table *caixa = dm1->caixa;
        // The bound editors are asked to write what they hold into the record before the date is
        // read and the record saved.
        emit caixa->updateRecordRequested();
        // The day's close must keep following from its movements: the check
        // and the save under one writer turn, so that no close comes between.
        engine::Transaction transaccion(caixa->database());
        compruebadiaabierto(caixa->database(), (*caixa)["Fecha"].value().toDate(),
                            QStringLiteral("No se puede guardar el movimiento de caja"));
        // The commit happens only when the base accepts the close; otherwise the transaction is
        // left without a commit.
        puede = TWndDatos::FormCloseQuery();
        if (puede)
            transaccion.commit();
    } catch (...) {
        Application::showException(std::current_exception());
        puede = false;
    }
    // After any refusal or error, focus returns to the account field.
    if (!puede)
        cuenta->setFocus(Qt::OtherFocusReason);
    return puede;
}
