/*
 * Edits a pending receipt of dm1->pen or records a collection of it in dm1->cob, the mode being
 * chosen by whether cob is in insert when the dialog is built. In collection mode the receipt is
 * captured in m_recibo at construction; on Aceptar, FormCloseQuery passes that snapshot to
 * registrarcobro. Within one transaction, registrarcobro checks that the stored receipt still
 * matches the snapshot, posts the collection, may write a cash entry, and reduces or deletes the
 * receipt. If that fails, the tables are rebuilt so the dialog can retry, and m_recibo is
 * refreshed to the receipt as it now stands. In receipt mode the dialog closes through the base
 * class after Vto and Enletra are filled for a new record.
 */
#include "penddlg.h"

#include "cierrecajdlg.h"
#include "cuentascontables.h"
#include "cuentbrw.h"
#include "filaelegida.h"

#include "records/campovalidado.h"
#include "records/clibrw.h"
#include "records/selectores.h"
#include "records/vivienbrw.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "common/errores.h"
#include "common/formatofloat.h"
#include "common/letras.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/engineerror.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbdateedit.h"
#include "forms/dbedit.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// The tenant code of a receipt: a changed tenant brings its name.
class TCampoCliente : public TCampoBusqueda {
public:
    using TCampoBusqueda::TCampoBusqueda;

protected:
    void entrada() override
    {
        // Remembers the code on entering the box, so aceptado copies the tenant name only when the
        // code actually changed and a name typed by hand survives re-accepting the same code.
        TCampoBusqueda::entrada();
        engine::Field *f = edit() ? edit()->field() : nullptr;
        m_antes = f ? f->value() : QVariant();
    }
    void aceptado() override
    {
        TCampoBusqueda::aceptado();
        engine::Field *f = edit() ? edit()->field() : nullptr;
        // Only while the record is being edited and the code differs from the one on entry.
        if (!f || !f->dataset()->isEditing() || f->value() == m_antes)
            return;
        // The name comes from the lookup table's Nombre field, cut to 35 characters as in the list
        // window's new receipts.
        f->dataset()->fieldByName(QStringLiteral("Nomcli"))
            .setAsString(tabla()->fieldByName(QStringLiteral("Nombre")).asString().left(35));
        // Updating the remembered code makes a second accept of the same code change nothing.
        m_antes = f->value();
    }

private:
    QVariant m_antes;   // the code on entering the box
};

// A "..." button that opens a lookup; it takes no focus, so tabbing passes over it.
QToolButton *boton(const QString &nombre, const QString &pista)
{
    auto *b = new QToolButton;
    b->setObjectName(nombre);
    b->setToolTip(pista);
    b->setText(QStringLiteral("..."));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Input is forced to upper case. The minimum width fits the given number of characters plus the
// frame; boxes of up to 14 characters are also capped at that width, while longer ones may
// stretch.
DBEdit *caja(engine::Dataset *d, const QString &campo, const QString &nombre, int caracteres,
             bool activo = true)
{
    auto *e = new DBEdit(d, campo);
    e->setObjectName(nombre);
    e->setUpperCase(true);
    e->setMinimumWidth(e->fontMetrics().averageCharWidth() * caracteres + 12);
    if (caracteres <= 14)
        e->setMaximumWidth(e->minimumWidth());
    e->setEnabled(activo);
    return e;
}

// Stored values of the edit buffer, to put a rolled-back insert back.
QList<QPair<QString, QVariant>> valores(const engine::Dataset &d)
{
    QList<QPair<QString, QVariant>> lista;
    // Only plain data fields that are writable, since those are the only values that can be set
    // back on a fresh insert.
    for (const auto &f : d.fields())
        if (f->kind() == engine::FieldKind::Data && !f->isReadOnly())
            lista.append({f->name(), f->value()});
    return lista;
}

// The error events of a dataset held back during a transaction: a key
// violation is still retried, every other error is raised, so that no
// message shows while the transaction runs; restored on destruction.
struct EventosDiferidos {
    // The dataset whose handlers are replaced, with its three previous handlers kept for
    // restoring.
    engine::Dataset *d;
    std::function<engine::ErrorAction(engine::Dataset &, const engine::EngineError &)> post, edit, borrar;
    explicit EventosDiferidos(engine::Dataset *dataset)
        : d(dataset), post(dataset->onPostError), edit(dataset->onEditError), borrar(dataset->onDeleteError)
    {
        // Holds a copy of the original post handler, so a key violation still goes through it;
        // with no original handler, even a key violation fails.
        auto soloclave = [p = post](engine::Dataset &ds, const engine::EngineError &e) {
            if (e.code() == engine::KeyViolation && p)
                return p(ds, e);
            return engine::ErrorAction::Fail;
        };
        d->onPostError = soloclave;
        d->onEditError = {};
        d->onDeleteError = {};
    }
    // Runs when the enclosing block of registrarcobro ends, after the transaction's scope, and
    // restores the handlers even when an exception left that block.
    ~EventosDiferidos()
    {
        d->onPostError = post;
        d->onEditError = edit;
        d->onDeleteError = borrar;
    }
};

} // namespace

// The fields that identify a receipt as issued. Pendiente is left out, since a partial collection
// changes it without making it another receipt.
QString camposrecibo()
{
    return QStringLiteral("Serie;Factura;Fechafra;Vto;Total;Cliente;Inmueble");
}

// Compares the number and then each issued field pairwise with mismovalor. pendiente is not
// compared, so a receipt partly collected elsewhere still counts as the same one; registrarcobro
// checks the amount separately.
bool ReciboACobrar::mismo(const ReciboACobrar &otro) const
{
    if (!mismovalor(autonum, otro.autonum) || emitido.size() != otro.emitido.size())
        return false;
    for (qsizetype i = 0; i < emitido.size(); ++i)
        if (!mismovalor(emitido.at(i), otro.emitido.at(i)))
            return false;
    return true;
}

ReciboACobrar reciboactual()
{
    engine::Table *pen = dm1->pen;
    ReciboACobrar r;
    // Read from pen's current record buffer, so the values are those of the row the cursor is on.
    r.autonum = (*pen)["Autonum"].value();
    r.emitido = pen->fieldValues(camposrecibo()).toList();
    r.pendiente = (*pen)["Pendiente"].asFloat();
    return r;
}

namespace {

// The receipt of that number as the table now holds it; none when there is
// no receipt of that number. Read from the table, the shared cursor stays
// where it is.
std::optional<ReciboACobrar> reciboguardado(const QVariant &autonum)
{
    // Pendiente is asked for last, so takeLast removes it and the remaining list lines up with
    // camposrecibo for mismo.
    const QVariant leido = dm1->pen->lookup(QStringLiteral("Autonum"), autonum,
                                            camposrecibo() + QStringLiteral(";Pendiente"));
    if (!leido.isValid())
        return std::nullopt;
    QVariantList valores = leido.toList();
    ReciboACobrar r;
    r.autonum = autonum;
    r.pendiente = valores.takeLast().toDouble();
    r.emitido = valores;
    return r;
}

} // namespace

void registrarcobro(const ReciboACobrar &acobrar)
{
    engine::Table *cob = dm1->cob;
    engine::Table *pen = dm1->pen;
    // The collection as the user entered it, kept so a failed attempt can rebuild the insert on
    // cob.
    const auto cobro = valores(*cob);
    const QVariant recibo = acobrar.autonum;
    // A separate table on caixa for the company, so the cash entry does not move dm1->caixa, which
    // is only refreshed after success.
    engine::Table caja;
    caja.setDatabaseName(aliasempresa);
    caja.setTableName(QStringLiteral("caixa"));
    caja.open();
    // The failure is kept and rethrown at the end, after the handlers are restored and the tables
    // rebuilt, so no message appears while the transaction is open.
    std::exception_ptr fallo;
    {
        EventosDiferidos ecob(cob), epen(pen), ecaja(&caja);
        try {
            engine::Transaction transaccion(cob->database());
            // The receipt again, under the writer turn: another user may have
            // collected all or part of it since the dialog opened, or
            // collected it in full and given its number to a new receipt.
            // A number worn by other values is another receipt or this one
            // changed: either way not the receipt the user is collecting.
            const QString yano = QStringLiteral("El recibo ya no está pendiente: otro usuario lo ha cobrado o borrado");
            const QString otro = QStringLiteral("El recibo ya no es el que se mostraba: otro usuario lo ha cobrado, "
                                                "cambiado o borrado");
            // Checked by lookup first, which leaves the cursor alone, and again after locate and
            // edit, on the buffer that will actually be written.
            const std::optional<ReciboACobrar> guardado = reciboguardado(recibo);
            if (!guardado)
                throw NuvraError(yano);
            if (!guardado->mismo(acobrar))
                throw NuvraError(otro);
            if (!pen->locate(QStringLiteral("Autonum"), recibo))
                throw NuvraError(yano);
            pen->edit();
            if (!reciboactual().mismo(acobrar))
                throw NuvraError(otro);
            const double pendiente = (*pen)["Pendiente"].asFloat();
            // Compared at cents: 100.00 against 99.999999 counts as equal, whereas 60.00 against
            // 100.00 aborts and reports the 60,00 now owed.
            if (redondea(2, pendiente) != redondea(2, acobrar.pendiente))
                throw NuvraError(QStringLiteral("El recibo ha cambiado: otro usuario ha cobrado parte de él "
                                                "y ahora quedan %1 pendientes")
                                     .arg(formatFloat(QStringLiteral("#,0.00"), pendiente)));
            // The collection is posted first, so its amount and payment method are read from the
            // stored record.
            cob->post();
            const double importe = (*cob)["Importe"].asFloat();
            const QVariant fpago = (*cob)["Fpago"].value();
            const QString escaja = dm1->fpago->lookup(QStringLiteral("Codigo"), fpago,
                                                      QStringLiteral("Caja")).toString();
            // A cash entry is written only for a payment method whose Caja is "S"; with a null
            // Fpago, none is written. The collection date is passed to compruebadiaabierto before
            // anything goes to caixa.
            if (!fpago.isNull() && escaja == QLatin1String("S")) {
                compruebadiaabierto(cob->database(), (*cob)["Fecha"].value().toDate(),
                                    QStringLiteral("No se puede anotar en caja el cobro"));
                const QString serie = (*cob)["Serie"].asString();
                // The series is trimmed inside the concept but stored unchanged in Serie; the
                // whole concept is cut to 40 characters.
                QString concepto = QStringLiteral("COBRO FRA PEND ") + serie.trimmed()
                    + textonumero((*cob)["Factura"].asFloat()) + QLatin1Char(' ')
                    + (*pen)["Nomcli"].asString();
                caja.append();
                caja["Tipo"].setAsString(QStringLiteral("C"));
                caja["Concept"].setAsString(concepto.left(40));
                caja["Fecha"].setValue((*cob)["Fecha"].value());
                caja["Debe"].setAsFloat(importe);
                caja["Cuenta"].setAsString(cuentacliente((*cob)["Cliente"].asFloat()));
                caja["Tipocta"].setAsString(QStringLiteral("C"));
                caja["Serie"].setAsString(serie);
                caja["Fpago"].setValue(fpago);
                caja["Numero"].setValue((*cob)["Factura"].value());
                caja["Inmueble"].setValue((*cob)["Inmueble"].value());
                caja.post();
            }
            // Computed in long double and rounded to cents: 100.00 owed less 30.00 collected
            // stores 70.00, while less 100.00 rounds to 0 and the receipt is deleted.
            if (redondea(2, (long double)pendiente - importe) != 0) {
                (*pen)["Pendiente"].setAsFloat(redondea(2, (long double)pendiente - importe));
                pen->post();
            } else {
                pen->deleteRecord();
            }
            transaccion.commit();
        } catch (...) {
            fallo = std::current_exception();
        }
    }
    if (!fallo) {
        // Only after the commit do the list cursor and the shared cash table follow the stored
        // changes.
        ajustaposicion(pen);
        dm1->caixa->refresh();
        return;
    }
    // Nothing was stored: the receipts as they now stand, on the one chosen
    // while it is there, else on the one that followed it.
    try {
        // A cash entry left in insert by a failure after caja.append is dropped.
        if (caja.isEditing())
            caja.cancel();
        trasrechazo(pen);
        // Back on the receipt only when it is still the one shown: a number
        // now worn by another receipt leaves the cursor where it is.
        if (const std::optional<ReciboACobrar> guardado = reciboguardado(recibo);
            guardado && guardado->mismo(acobrar))
            pen->locate(QStringLiteral("Autonum"), recibo);
        // When the post on cob had succeeded before the failure, cob is no longer in insert: it is
        // reread, a fresh insert is started and the saved values are put back. Only differing
        // fields are set, so fields the user never touched keep the defaults of append.
        if (cob->state() != engine::DatasetState::Insert) {
            cob->refresh();
            cob->append();
            for (const auto &[nombre, valor] : cobro) {
                engine::Field &f = cob->fieldByName(nombre);
                if (f.value() != valor)
                    f.setValue(valor);
            }
        }
    } catch (...) {
    }
    std::rethrow_exception(fallo);
}

Tdlgpend::Tdlgpend(QWidget *parent)
    : TWndDatos(parent)
    , paginasdlg(new QStackedWidget)
{
    setWindowTitle(QStringLiteral("Cobros pendientes"));
    // Read before anything changes cob's state; the snapshot is taken from the receipt current in
    // pen when the dialog opens.
    const bool cobro = cobrando();
    setTablaficha(cobro ? static_cast<engine::Dataset *>(dm1->cob) : dm1->pen);
    if (cobro)
        m_recibo = reciboactual();
    // p1 is the editable receipt page; p2 shows a disabled copy of the receipt above the
    // collection fields.
    p1 = createRecibo(true);
    p2 = createCobro();
    paginasdlg->addWidget(p1);
    paginasdlg->addWidget(p2);
    paginasdlg->setCurrentWidget(cobro ? p2 : p1);
    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(paginasdlg);
    // The hidden page takes no room: the dialog is as tall as its own page.
    (cobro ? p1 : p2)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    adjustSize();
    // At least 560 pixels wide, whatever the page's natural width.
    resize(std::max(width(), 560), height());
}

Tdlgpend::~Tdlgpend() = default;

// nuevocobro puts cob into insert before the dialog opens; that state is the only mode signal.
bool Tdlgpend::cobrando() const
{
    return dm1->cob->state() == engine::DatasetState::Insert;
}

// With activo false, the same layout is built with every box and button disabled and object names
// suffixed "2", so names stay unique across both pages. Only the active page records vcliente and
// vvivienda, sets the tab order and attaches lookups.
QWidget *Tdlgpend::createRecibo(bool activo)
{
    auto *p = new QWidget;
    p->setObjectName(activo ? QStringLiteral("p1") : QStringLiteral("recibo"));
    engine::Table *pen = dm1->pen;
    auto nombre = [activo](const char *n) {
        return activo ? QString::fromLatin1(n) : QString::fromLatin1(n) + QStringLiteral("2");
    };
    DBEdit *inmueble = caja(pen, QStringLiteral("Inmueble"), nombre("vvivienda"), 8, activo);
    // The property description is always disabled: it is shown, never typed.
    DBEdit *descripcion = caja(pen, QStringLiteral("nvivienda"), nombre("nvivienda"), 30, false);
    DBEdit *cliente = caja(pen, QStringLiteral("Cliente"), nombre("vcliente"), 8, activo);
    DBEdit *nombrecli = caja(pen, QStringLiteral("Nomcli"), nombre("Nomcli"), 30, activo);
    DBEdit *serie = caja(pen, QStringLiteral("Serie"), nombre("Serie"), 2, activo);
    DBEdit *factura = caja(pen, QStringLiteral("Factura"), nombre("Factura"), 8, activo);
    auto *fecha = new DBDateEdit(pen, QStringLiteral("Fechafra"));
    fecha->setObjectName(nombre("vfecha"));
    fecha->setEnabled(activo);
    fecha->setFixedWidth(fecha->fontMetrics().averageCharWidth() * 12 + 40);
    DBEdit *concepto = caja(pen, QStringLiteral("Descripcion"), nombre("Descripcion"), 25, activo);
    DBEdit *total = caja(pen, QStringLiteral("Total"), nombre("vtotal"), 12, activo);
    DBEdit *pendiente = caja(pen, QStringLiteral("Pendiente"), nombre("vpendiente"), 12, activo);
    QToolButton *binmueble = boton(nombre("binmueble"), QStringLiteral("Consultar inmueble"));
    QToolButton *bcliente = boton(nombre("bcliente"), QStringLiteral("Consultar cliente"));
    binmueble->setEnabled(activo);
    bcliente->setEnabled(activo);

    auto *g = new QGridLayout(p);
    g->setContentsMargins(4, 4, 4, 4);
    auto etiqueta = [&](const QString &texto, QWidget *buddy, int fila, int col) {
        auto *l = new QLabel(texto);
        l->setBuddy(buddy);
        g->addWidget(l, fila, col);
    };
    auto fila = [](QWidget *a, QWidget *b, QWidget *c) {
        auto *h = new QHBoxLayout;
        h->addWidget(a);
        if (b)
            h->addWidget(b);
        if (c)
            h->addWidget(c, 1);
        return h;
    };
    etiqueta(QStringLiteral("Inmueble"), inmueble, 0, 0);
    g->addLayout(fila(inmueble, binmueble, descripcion), 0, 1, 1, 3);
    etiqueta(QStringLiteral("Cliente"), cliente, 1, 0);
    g->addLayout(fila(cliente, bcliente, nombrecli), 1, 1, 1, 3);
    etiqueta(QStringLiteral("Serie"), serie, 2, 0);
    g->addLayout(fila(serie, nullptr, nullptr), 2, 1, Qt::AlignLeft);
    etiqueta(QStringLiteral("Factura"), factura, 2, 2);
    g->addWidget(factura, 2, 3, Qt::AlignLeft);
    etiqueta(QStringLiteral("Fecha factura"), fecha, 3, 0);
    g->addWidget(fecha, 3, 1, Qt::AlignLeft);
    etiqueta(QStringLiteral("Concepto"), concepto, 4, 0);
    g->addWidget(concepto, 4, 1, 1, 3);
    etiqueta(QStringLiteral("Importe total"), total, 5, 0);
    g->addWidget(total, 5, 1, Qt::AlignLeft);
    etiqueta(QStringLiteral("Importe\nPendiente"), pendiente, 5, 2);
    g->addWidget(pendiente, 5, 3, Qt::AlignLeft);
    g->setColumnStretch(3, 1);
    g->setRowStretch(6, 1);
    if (!activo)
        return p;

    vcliente = cliente;
    vvivienda = inmueble;
    QWidget *orden[] = {inmueble, cliente, nombrecli, serie, factura, fecha, concepto, total, pendiente};
    // Tabbing follows reading order, skipping the disabled description and the "..." buttons.
    for (std::size_t i = 1; i < std::size(orden); ++i)
        setTabOrder(orden[i - 1], orden[i]);
    // The picker reports success only when the client browser set selcliente to a code.
    auto *ccliente = new TCampoCliente(cliente, dm1->cli, QStringLiteral("Cliente no existe"),
                                       [] {
                                           selcliente = 0;
                                           abrirbrowse<Tbrwcli>(true);
                                           return selcliente != 0;
                                       },
                                       bcliente, &pulsadoenter);
    Q_UNUSED(ccliente);
    new TCampoBusqueda(inmueble, dm1->vivien, QStringLiteral("Inmueble no existe"),
                       [] {
                           selinmueble = 0;
                           abrirbrowse<Tbrwvivien>(true);
                           return selinmueble != 0;
                       },
                       binmueble, &pulsadoenter);
    // Leaving the total: a receipt with nothing pending yet owes all of it.
    new TCampoValidado(total, [] {
        engine::Table *pen = dm1->pen;
        // Only when nothing is pending yet: a new receipt with total 250 gets 250 pending, while
        // an edited one with 100 pending keeps 100.
        if (pen->isEditing() && (*pen)["Pendiente"].asFloat() == 0)
            (*pen)["Pendiente"].setAsFloat((*pen)["Total"].asFloat());
        return true;
    }, QString(), AvisoCampo::Ninguno);
    return p;
}

QWidget *Tdlgpend::createCobro()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("p2"));
    engine::Table *cob = dm1->cob;
    // The receipt above the collection is the disabled copy, bound to pen; every field below it is
    // bound to cob.
    auto *recibo = createRecibo(false);

    vfechacob = new DBDateEdit(cob, QStringLiteral("Fecha"));
    vfechacob->setObjectName(QStringLiteral("vfechacob"));
    vfechacob->setFixedWidth(vfechacob->fontMetrics().averageCharWidth() * 12 + 40);
    DBEdit *importe = caja(cob, QStringLiteral("Importe"), QStringLiteral("Importe"), 12);
    DBEdit *cfpago = caja(cob, QStringLiteral("Fpago"), QStringLiteral("cfpago"), 6);
    // The payment method name is shown from the code, never typed.
    DBEdit *nomfpago = caja(cob, QStringLiteral("nomfpago"), QStringLiteral("nomfpago"), 25, false);
    DBEdit *comentario = caja(cob, QStringLiteral("Comentario"), QStringLiteral("Comentario"), 30);
    DBEdit *cvcontable = caja(cob, QStringLiteral("Contable"), QStringLiteral("cvcontable"), 14);
    QToolButton *buscarfp = boton(QStringLiteral("buscarfp"), QStringLiteral("Buscar forma de pago"));
    QToolButton *bcontable = boton(QStringLiteral("bcontable"), QStringLiteral("Buscar cuenta contable"));

    auto *marco = new QWidget;
    marco->setObjectName(QStringLiteral("cobro"));
    auto *g = new QGridLayout(marco);
    g->setContentsMargins(4, 8, 4, 4);
    auto etiqueta = [&](const QString &texto, QWidget *buddy, int fila, int col) {
        auto *l = new QLabel(texto);
        l->setBuddy(buddy);
        g->addWidget(l, fila, col);
    };
    etiqueta(QStringLiteral("Fecha cobro"), vfechacob, 0, 0);
    g->addWidget(vfechacob, 0, 1, Qt::AlignLeft);
    etiqueta(QStringLiteral("Cobrado"), importe, 0, 2);
    g->addWidget(importe, 0, 3, Qt::AlignLeft);
    etiqueta(QStringLiteral("Forma de  pago"), cfpago, 1, 0);
    auto *hfp = new QHBoxLayout;
    hfp->addWidget(cfpago);
    hfp->addWidget(buscarfp);
    hfp->addWidget(nomfpago, 1);
    g->addLayout(hfp, 1, 1, 1, 3);
    etiqueta(QStringLiteral("Comentario"), comentario, 2, 0);
    g->addWidget(comentario, 2, 1, 1, 3);
    etiqueta(QStringLiteral("C.Contable"), cvcontable, 3, 0);
    auto *hct = new QHBoxLayout;
    hct->addWidget(cvcontable);
    hct->addWidget(bcontable);
    hct->addStretch();
    g->addLayout(hct, 3, 1, 1, 3);
    g->setColumnStretch(3, 1);

    auto *linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);
    auto *v = new QVBoxLayout(p);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(recibo);
    v->addWidget(linea);
    v->addWidget(marco);
    v->addStretch();

    QWidget *orden[] = {vfechacob, importe, cfpago, comentario, cvcontable};
    for (std::size_t i = 1; i < std::size(orden); ++i)
        setTabOrder(orden[i - 1], orden[i]);
    new TCampoBusqueda(cfpago, dm1->fpago, QStringLiteral("Forma de pago no existe"),
                       elegirformapago, buscarfp, &pulsadoenter);
    new TCampoBusqueda(cvcontable, dm1->cta, QStringLiteral("Cuenta contable no existe"),
                       elegircuenta, bcontable, &pulsadoenter);
    return p;
}

void Tdlgpend::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    if (m_mostrado)
        return;
    // Focus is set on the first show only, once the page's widgets are visible.
    m_mostrado = true;
    enfocar();
}

// Collection mode starts on the collection date and receipt mode on the client code; also used to
// return focus after a refused close.
void Tdlgpend::enfocar()
{
    if (paginasdlg->currentWidget() == p2)
        vfechacob->setFocus(Qt::OtherFocusReason);
    else
        vcliente->setFocus(Qt::OtherFocusReason);
}

// Acts only on a new receipt. updateRecordRequested is emitted first, so values still in the
// editors reach the fields before Vto and Enletra are tested; Enletra is filled only when empty,
// so text typed by hand stays, and it is cut to 100 characters.
void Tdlgpend::completarnuevo()
{
    engine::Table *pen = dm1->pen;
    if (pen->state() != engine::DatasetState::Insert)
        return;
    try {
        emit pen->updateRecordRequested();
        // A receipt typed in by hand falls due on its invoice date and
        // carries its amount in words, as the generated ones do.
        if ((*pen)["Vto"].isNull())
            (*pen)["Vto"].setValue((*pen)["Fechafra"].value());
        if ((*pen)["Enletra"].asString().isEmpty()) {
            TLetras letras;
            letras.Masculino = true;
            letras.Numero = (*pen)["Total"].asFloat();
            (*pen)["Enletra"].setAsString((letras.texto().trimmed() + QStringLiteral(" euros")).left(100));
        }
    } catch (...) {
        // The post that follows reports what is wrong with the record.
    }
}

bool Tdlgpend::FormCloseQuery()
{
    // Receipt mode, and any close other than Aceptar in either mode, goes through the base class;
    // only Aceptar on the collection page records the collection here.
    if (paginasdlg->currentWidget() != p2 || resultadomodal() != QDialog::Accepted) {
        if (resultadomodal() == QDialog::Accepted)
            completarnuevo();
        const bool puede = TWndDatos::FormCloseQuery();
        // An accepted close the base class refuses puts focus back on the first box.
        if (!puede && resultadomodal() == QDialog::Accepted)
            enfocar();
        return puede;
    }
    try {
        // Pushes values still in the editors into cob before the snapshot is checked and the
        // collection is posted.
        emit dm1->cob->updateRecordRequested();
        registrarcobro(m_recibo);
    } catch (...) {
        // Shown once the transaction is over; the dialog stays with the
        // collection still to be recorded.
        const std::exception_ptr e = std::current_exception();
        try {
            std::rethrow_exception(e);
        } catch (const engine::EngineError &error) {
            // A locked record is reported through dm1->cliEditError; any other error through the
            // application's exception display.
            if (error.code() == engine::RecordLocked)
                dm1->cliEditError(*dm1->pen, error);
            else
                Application::showException(e);
        } catch (...) {
            Application::showException(e);
        }
        // The receipt the user chose, as it now stands. Gone (collected in
        // full elsewhere, its number perhaps given to another receipt):
        // nothing is left to collect here, and the dialog never goes on with
        // the receipt that followed it or now wears its number. Still there: it
        // shows what it now owes, which the message has told, and a new
        // Aceptar collects against that.
        try {
            if (dm1->pen->isEmpty() || !reciboactual().mismo(m_recibo)) {
                dm1->cob->cancel();
                QDialog::done(QDialog::Rejected);
                return false;
            }
            const ReciboACobrar ahora = reciboactual();
            // The amount was chosen against what the receipt owed before:
            // once less is owed, "Cobrado" offers no more than that, so a
            // second Aceptar never collects beyond what the user now sees.
            engine::Field &importe = (*dm1->cob)["Importe"];
            // Example: the user chose 100 against 100 owed, and another user collected 40, so 60
            // is now owed and Importe drops to 60. Had the user chosen 50, it would stay 50.
            if (redondea(2, ahora.pendiente) != redondea(2, m_recibo.pendiente)
                && redondea(2, importe.asFloat()) > redondea(2, ahora.pendiente))
                importe.setAsFloat(ahora.pendiente);
            // The next registrarcobro checks against this fresh snapshot, so a retry accepts the
            // receipt as it now stands.
            m_recibo = ahora;
        } catch (...) {
            Application::showException(std::current_exception());
        }
        enfocar();
        // The dialog stays open with the collection still in insert on cob.
        return false;
    }
    // Returning true lets the dialog close once the collection is recorded.
    return true;
}
