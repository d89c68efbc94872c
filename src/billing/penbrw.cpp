/*
 * Lists the pending receipts of dm1->pen in a read-only grid, limited to one property typed or
 * picked in the filter bar or left unfiltered, with the summed outstanding balance beside it. A
 * property code travels from codcli through codcliExit into a range on pen and into m_inmueble,
 * and calculasaldo reads m_inmueble to choose its query. New, edit and collect open Tdlgpend on
 * the shared dm1 tables, which are left in insert or edit for it; afterwards any record still
 * being edited is cancelled and the balance is recomputed. Closing the window clears the ranges
 * and indexes set on pen and cob.
 */
#include "penbrw.h"

#include "cobbrw.h"
#include "filaelegida.h"
#include "penddlg.h"
#include "pendientes.h"
#include "cuentascontables.h"
#include "recibo.h"

#include "records/vivienbrw.h"

#include "shell/datos.h"
#include "shell/globales.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString todos = QStringLiteral("TODOS LOS INMUEBLES");

} // namespace

Tbrwpen::Tbrwpen(QWidget *parent)
    : Twndbrowers(parent)
    , codcli(new QLineEdit)
    , nomcli(new QLineEdit)
    , bcliente(new QPushButton(QStringLiteral("Consultar cliente")))
    , btodos(new QPushButton(QStringLiteral("Todos los clientes")))
    , saldo(new QLabel)
{
    setObjectName(QStringLiteral("Tbrwpen"));
    setWindowTitle(QStringLiteral("Cobros pendientes inmuebles-clientes"));
    // The grid works on the shared dm1->pen; its range and index are set in showEvent and cleared
    // in closeEvent.
    setTabla(dm1->pen);
    setTecladonumerico(true);

    // The search box and the index selector are not part of this window.
    ocultarbusqueda();
    salir->setObjectName(QStringLiteral("bsalir"));
    cobrar = botontexto(QStringLiteral("cobrar"), QStringLiteral("Cobrar"));
    irecibo = botontexto(QStringLiteral("irecibo"), QStringLiteral("Imprimir Recibo"));
    cobros = botontexto(QStringLiteral("cobros"), QStringLiteral("Histórico de cobros"));
    connect(cobrar, &QToolButton::clicked, this, &Tbrwpen::cobrarClick);
    connect(irecibo, &QToolButton::clicked, this, &Tbrwpen::ireciboClick);
    connect(cobros, &QToolButton::clicked, this, &Tbrwpen::cobrosClick);
    navegador->setObjectName(QStringLiteral("dbnav"));
    navegador->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next
                                 | DBNavigator::Last);

    DBGrid1->setColumns({GridColumn(QStringLiteral("Inmueble"), QStringLiteral("Inmueble"), 60),
                         GridColumn(QStringLiteral("nvivienda"), QStringLiteral("Descripción"), 180),
                         GridColumn(QStringLiteral("Cliente"), QStringLiteral("Cliente"), 60),
                         GridColumn(QStringLiteral("Nomcli"), QStringLiteral("Nombre"), 200),
                         GridColumn(QStringLiteral("Fechafra"), QStringLiteral("Fecha"), 80),
                         GridColumn(QStringLiteral("Vto"), QStringLiteral("Vencimiento"), 85),
                         GridColumn(QStringLiteral("Serie"), QStringLiteral("Serie"), 40),
                         GridColumn(QStringLiteral("Factura"), QStringLiteral("Factura"), 60),
                         GridColumn(QStringLiteral("Total"), QStringLiteral("Importe"), 85),
                         GridColumn(QStringLiteral("Pendiente"), QStringLiteral("Pendiente"), 85)});
    DBGrid1->setRowSelect(true);
    // Rows are chosen whole and never edited in place: every change goes through the dialog or the
    // toolbar actions.
    DBGrid1->setDataReadOnly(true);
    DBGrid1->setBackgroundColor(DBGrid::infoColor());

    codcli->setObjectName(QStringLiteral("codcli"));
    // Seven characters for the property code; the box starts at 0, which means all properties,
    // matching m_inmueble's initial value.
    codcli->setMaxLength(7);
    codcli->setText(QStringLiteral("0"));
    codcli->setToolTip(QStringLiteral("Pulse F2 para consultar cliente"));
    // Room for about nine average characters plus the frame, so seven digits fit without
    // scrolling.
    codcli->setMaximumWidth(codcli->fontMetrics().averageCharWidth() * 9 + 12);
    // Through eventFilter, F2 in codcli or nomcli opens the property browser, and leaving codcli
    // applies the filter.
    codcli->installEventFilter(this);
    nomcli->setObjectName(QStringLiteral("nomcli"));
    nomcli->setReadOnly(true);
    nomcli->setText(todos);
    nomcli->setMinimumWidth(nomcli->fontMetrics().averageCharWidth() * 36);
    nomcli->installEventFilter(this);
    bcliente->setObjectName(QStringLiteral("bcliente"));
    // Neither button takes focus, so a click on them causes no FocusOut on codcli and codcliExit
    // is not queued alongside the click's own handling.
    bcliente->setFocusPolicy(Qt::NoFocus);
    btodos->setObjectName(QStringLiteral("btodos"));
    btodos->setFocusPolicy(Qt::NoFocus);
    connect(bcliente, &QPushButton::clicked, this, &Tbrwpen::bclienteClick);
    connect(btodos, &QPushButton::clicked, this, &Tbrwpen::btodosClick);
    saldo->setObjectName(QStringLiteral("saldo"));
    saldo->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    saldo->setMinimumWidth(saldo->fontMetrics().averageCharWidth() * 14);
    saldo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *filtro = new QWidget;
    filtro->setObjectName(QStringLiteral("filtro"));
    auto *h = new QHBoxLayout(filtro);
    h->setContentsMargins(6, 4, 6, 4);
    auto *linmueble = new QLabel(QStringLiteral("Inmueble"));
    linmueble->setBuddy(codcli);
    h->addWidget(linmueble);
    h->addWidget(codcli);
    h->addWidget(nomcli);
    h->addWidget(bcliente);
    h->addWidget(btodos);
    h->addStretch();
    h->addWidget(new QLabel(QStringLiteral("Saldo")));
    h->addWidget(saldo);
    // The filter bar is placed above the grid only when the central widget's layout is a box
    // layout.
    if (auto *v = qobject_cast<QBoxLayout *>(centralWidget()->layout()))
        v->insertWidget(0, filtro);
    resize(1040, 460);
}

Tbrwpen::~Tbrwpen() = default;

// A toolbar button with no icon that shows only its text.
QToolButton *Tbrwpen::botontexto(const QString &nombre, const QString &texto)
{
    QToolButton *b = anadirboton(nombre, texto, QIcon());
    b->setText(texto);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

void Tbrwpen::FormCreate()
{
    Twndbrowers::FormCreate();
}

void Tbrwpen::showEvent(QShowEvent *event)
{
    Twndbrowers::showEvent(event);
    // Setup runs on the first show only; a later show keeps the filter and the cursor the user
    // left.
    if (m_mostrado)
        return;
    m_mostrado = true;
    Application::attempt([this] {
        dm1->pen->cancelRange();
        m_inmueble = 0;
        // setRange in codcliExit and cobrosClick passes a single property code, which is applied
        // to this vivfec index.
        dm1->pen->setIndexName(QStringLiteral("vivfec"));
        dm1->pen->first();
        return true;
    });
    // Computed even when the reset failed, so the label always reflects the current m_inmueble.
    calculasaldo();
    codcli->setFocus();
}

// Undoes what showEvent and cobrosClick set: both tables end with no range and an empty index
// name.
void Tbrwpen::closeEvent(QCloseEvent *event)
{
    Application::attempt([] {
        // The casts give the braced list one element type, so both tables go through the same
        // loop.
        for (engine::Table *t : {static_cast<engine::Table *>(dm1->pen), static_cast<engine::Table *>(dm1->cob)}) {
            t->cancelRange();
            t->setIndexName(QString());
        }
        return true;
    });
    Twndbrowers::closeEvent(event);
}

bool Tbrwpen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == codcli || watched == nomcli) {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F2) {
            // F2 is consumed here, so it never reaches the line edit itself.
            bclienteClick();
            return true;
        }
        if (watched == codcli && event->type() == QEvent::FocusOut) {
            const auto razon = static_cast<QFocusEvent *>(event)->reason();
            // Queued so the filter is applied once the focus change is complete; focus lost by
            // switching windows or opening a popup does not apply it.
            if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason)
                QMetaObject::invokeMethod(this, [this] { codcliExit(); }, Qt::QueuedConnection);
        }
    }
    return Twndbrowers::eventFilter(watched, event);
}

// Empty or non-numeric text counts as 0, meaning all properties: " 12 " gives 12, "abc" gives 0.
double Tbrwpen::inmueblefiltro() const
{
    bool ok = false;
    const double codigo = codcli->text().trimmed().toDouble(&ok);
    return ok ? codigo : 0;
}

// Example: 15 for an existing property rewrites codcli as "15", shows its description, limits pen
// to property 15 and sets m_inmueble to 15. An unknown code shows a message, returns focus to the
// box and leaves the previous range and m_inmueble untouched. The balance is recomputed in every
// case, and the result is what attempt reports for the lambda.
bool Tbrwpen::codcliExit()
{
    const double codigo = inmueblefiltro();
    const bool valido = Application::attempt([&] {
        engine::Table *pen = dm1->pen;
        if (codigo != 0) {
            const QVariant descripcion = dm1->vivien->lookup(QStringLiteral("Codigo"), codigo,
                                                             QStringLiteral("Descipcion"));
            if (!descripcion.isValid()) {
                showMessage(QStringLiteral("Inmueble no existe"));
                codcli->setFocus();
                return false;
            }
            // Writes the code back in plain digits, so "15.0" shows as "15".
            codcli->setText(QString::number(codigo, 'f', 0));
            nomcli->setText(descripcion.toString());
            pen->setRange(codigo, codigo);
            m_inmueble = codigo;
        } else {
            nomcli->setText(todos);
            pen->cancelRange();
            m_inmueble = 0;
        }
        return true;
    });
    calculasaldo();
    return valido;
}

// selinmueble is set by the property browser when a row is picked; clearing it first makes 0
// afterwards mean nothing was picked. A pick is applied through codcliExit, and focus moves to the
// grid only when it was accepted.
void Tbrwpen::bclienteClick()
{
    selinmueble = 0;
    Application::attempt([] {
        abrirbrowse<Tbrwvivien>(true);
        return true;
    });
    if (selinmueble != 0) {
        codcli->setText(QString::number(selinmueble, 'f', 0));
        codcli->setFocus();
        if (codcliExit())
            DBGrid1->setFocus();
        return;
    }
    codcli->setFocus();
}

// The same reset as codcliExit's branch for code 0, without the lookup.
void Tbrwpen::btodosClick()
{
    Application::attempt([this] {
        dm1->pen->cancelRange();
        m_inmueble = 0;
        return true;
    });
    codcli->setText(QStringLiteral("0"));
    nomcli->setText(todos);
    calculasaldo();
}

void Tbrwpen::calculasaldo()
{
    // Summed by the database over the window's rows (those of the property
    // chosen, or all); the grid's cursor stays where it is.
    double suma = 0;
    // TOTAL yields 0.0 rather than NULL when no rows match, so an empty selection shows 0,00; if
    // the query throws, suma stays 0.
    Application::attempt([&] {
        engine::Database &database = dm1->pen->database();
        const QVariant total = m_inmueble != 0
            ? database.scalar(QStringLiteral("SELECT TOTAL(Pendiente) FROM pendient WHERE Inmueble = ?"),
                              {m_inmueble})
            : database.scalar(QStringLiteral("SELECT TOTAL(Pendiente) FROM pendient"));
        // Rounded to cents before formatting, so floating sums such as 0.1 + 0.2 show as 0,30.
        suma = redondea(2, total.toDouble());
        return true;
    });
    saldo->setText(formatFloat(QStringLiteral("##,##0.00"), suma));
}

bool Tbrwpen::filaactual()
{
    // The receipt the user chose: refused when another user collected it
    // in full (or deleted it) meanwhile, never the one that followed.
    return registroelegido(dm1->pen);
}

// The new receipt is put into insert with its defaults and the dialog edits that buffer; a record
// still in insert or edit when the dialog returns is cancelled. With a code in the filter box, the
// receipt takes that property and the name of its tenant, cut to 35 characters.
bool Tbrwpen::nuevoClick()
{
    Application::attempt([this] {
        engine::Table *pen = dm1->pen;
        pen->append();
        // The first free number at once: on a company with many receipts,
        // counting up from 1 post by post would take a failed save for each.
        (*pen)["Autonum"].setAsFloat(primerautonumlibre());
        (*pen)["Fechafra"].setValue(QDate::currentDate());
        // Read from the box text rather than m_inmueble.
        const double codigo = inmueblefiltro();
        if (codigo != 0) {
            (*pen)["Inmueble"].setAsFloat(codigo);
            const QVariant inquilino = dm1->vivien->lookup(QStringLiteral("Codigo"), codigo,
                                                           QStringLiteral("Inquilino"));
            // No name is set when the property is not found (invalid) or has no tenant (null).
            if (inquilino.isValid() && !inquilino.isNull()) {
                const QString nombre = dm1->cli->lookup(QStringLiteral("Codigo"), inquilino,
                                                        QStringLiteral("Nombre")).toString();
                (*pen)["Nomcli"].setAsString(nombre.left(35));
            }
        }
        abrirdialogo<Tdlgpend>();
        return true;
    });
    if (dm1->pen->isEditing())
        dm1->pen->cancel();
    calculasaldo();
    DBGrid1->setFocus();
    return true;
}

// No dialog opens when filaactual refuses the row; a dialog that ends without saving leaves pen in
// edit, which is cancelled here.
bool Tbrwpen::editarClick()
{
    Application::attempt([this] {
        if (!filaactual())
            return false;
        dm1->pen->edit();
        abrirdialogo<Tdlgpend>();
        return true;
    });
    if (dm1->pen->isEditing())
        dm1->pen->cancel();
    calculasaldo();
    return true;
}

bool Tbrwpen::borrarClick()
{
    const bool borrado = Application::attempt([this] {
        engine::Table *pen = dm1->pen;
        if (!filaactual())
            return false;
        // The chosen row is captured before the confirmation question and checked again with
        // comprobar inside the transaction, just before the delete.
        const FilaElegida elegida(pen);
        if (!confirmaborrar())
            return false;
        {
            engine::Transaction transaccion(pen->database());
            elegida.comprobar();
            pen->deleteRecord();
            transaccion.commit();
        }
        ajustaposicion(pen);
        return true;
    });
    // The balance is recomputed only when a row was actually deleted.
    if (borrado)
        calculasaldo();
    return borrado;
}

void Tbrwpen::cobrarClick()
{
    Application::attempt([this] {
        if (!filaactual())
            return false;
        // nuevocobro leaves cob in insert, which is how Tdlgpend's cobrando detects collection
        // mode and opens on its collection page.
        nuevocobro(QDate::currentDate());
        abrirdialogo<Tdlgpend>();
        return true;
    });
    // A collection the dialog did not record is still in insert on cob and is cancelled here.
    if (dm1->cob->isEditing())
        dm1->cob->cancel();
    calculasaldo();
}

void nuevocobro(const QDate &fecha)
{
    engine::Table *pen = dm1->pen;
    engine::Table *cob = dm1->cob;
    // The next key from the table itself: an open history of a property
    // keeps its order and range (a key another user takes meanwhile is
    // raised at the post).
    const QVariant ultima = cob->database().scalar(QStringLiteral("SELECT MAX(Clave) FROM cobros"));
    // Example: MAX(Clave) 41 gives 42; an empty cobros table returns NULL and so starts at 1.
    const double clave = ultima.isValid() && !ultima.isNull() ? ultima.toDouble() + 1 : 1;
    cob->append();
    (*cob)["Clave"].setAsFloat(clave);
    // Property, client, series and invoice number are copied unchanged from the receipt.
    for (const char *campo : {"Inmueble", "Cliente", "Serie", "Factura"})
        (*cob)[QString::fromLatin1(campo)].setValue((*pen)[QString::fromLatin1(campo)].value());
    (*cob)["Concepto"].setAsString((*pen)["Descripcion"].asString().left(30));
    (*cob)["Importe"].setAsFloat((*pen)["Pendiente"].asFloat());
    (*cob)["Fecha"].setValue(fecha);
}

void Tbrwpen::ireciboClick()
{
    Application::attempt([this] {
        if (!filaactual())
            return false;
        engine::Table *pen = dm1->pen;
        // The printed receipt carries the series followed by the invoice number as text, and the
        // pending amount rather than the total.
        imprimirrecibo((*pen)["Cliente"].asFloat(),
                       (*pen)["Serie"].asString() + textonumero((*pen)["Factura"].asFloat()),
                       (*pen)["Pendiente"].asFloat(), (*pen)["Descripcion"].asString(), this);
        return true;
    });
}

// The history is for the property of the chosen receipt; when no receipt can be chosen, for the
// property in the filter box; with neither, nothing opens.
void Tbrwpen::cobrosClick()
{
    Application::attempt([this] {
        double inmueble = 0;
        QString descripcion;
        if (filaactual()) {
            inmueble = (*dm1->pen)["Inmueble"].asFloat();
            descripcion = (*dm1->pen)["nvivienda"].asString();
        } else if (inmueblefiltro() != 0) {
            inmueble = inmueblefiltro();
            descripcion = nomcli->text();
        } else {
            return false;
        }
        engine::Table *cob = dm1->cob;
        // cob is left on vivfec with the property range for the history window; this window's
        // closeEvent clears it.
        cob->setIndexName(QStringLiteral("vivfec"));
        cob->setRange(inmueble, inmueble);
        cob->first();
        auto *historia = new Tbrwcob(descripcion);
        historia->show();
        return true;
    });
}

void abrirventanapen()
{
    abrirventana<Tbrwpen>(false);
}
