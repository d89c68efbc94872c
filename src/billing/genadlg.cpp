/*
 * Runs the monthly rent billing. The dialog takes a tenant code range, a receipt date and a
 * concept, and copies out the tenants of that range. Each tenant with a monthly amount goes to one
 * CorridaAlquileres, which writes the receipt, the invoice header and its line in a single
 * transaction, and its receipt is then printed. A tenant that fails is listed in the final message
 * and the run moves on to the next. Printing stops after the first print error. While the run goes
 * on, m_enmarcha keeps the window from closing and cancel is disabled.
 */
#include "genadlg.h"

#include "facturacion.h"
#include "pendientes.h"

#include "records/selectores.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/impresion.h"

#include "common/errores.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/lockwait.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Shows a code as an integer with no decimals or exponent, so 1234.0 becomes "1234". A fractional
// value is rounded in the text.
QString codigotexto(double codigo)
{
    return QString::number(codigo, 'f', 0);
}

} // namespace

QString conceptomes(int mes)
{
    static const char *const meses[] = {"ENERO", "FEBRERO", "MARZO", "ABRIL", "MAYO", "JUNIO", "JULIO",
                                        "AGOSTO", "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
    // A month outside 1..12 returns an empty string instead of indexing past the table. Month 3
    // gives "ALQUILER MES DE MARZO".
    if (mes < 1 || mes > 12)
        return QString();
    return QStringLiteral("ALQUILER MES DE ") + QLatin1String(meses[mes - 1]);
}

CorridaAlquileres::CorridaAlquileres() = default;
CorridaAlquileres::~CorridaAlquileres() = default;

// Invoices here are always series A. The tenant must exist in the shared client table and have a
// nonzero Acuenta. Both are checked before anything is written, so these two errors leave no rows
// behind.
double CorridaAlquileres::facturar(double cliente, const QDate &fecharecibo, const QString &concepto,
                                   TLetras &letras)
{
    const QString serie = QStringLiteral("A");
    engine::Table *params = dm1->params;
    engine::Table *alb = dm1->alb;
    engine::Table *lalb = dm1->lalb;
    const QVariant datos = dm1->cli->lookup(QStringLiteral("Codigo"), cliente, QStringLiteral("Nombre;Acuenta"));
    if (!datos.isValid() || datos.isNull())
        throw NuvraError(QStringLiteral("Inquilino - cliente no existe"));
    const QString nombre = datos.toList().value(0).toString();
    const double acuenta = datos.toList().value(1).toDouble();
    if (acuenta == 0)
        throw NuvraError(QStringLiteral("El inquilino no tiene importe mensual"));

    // The receipts cursor is opened on the first tenant and reused for the ones after it. Its post
    // errors go to the data module's handler.
    if (!m_pen) {
        m_pen = tablapropia(QStringLiteral("pendient.DB"));
        m_pen->onPostError = [](engine::Dataset &d, const engine::EngineError &e) {
            return dm1->caixaPostError(d, e);
        };
    }
    engine::Table *pen = m_pen.get();
    double numero = 0;
    try {
        // The counter's row is locked (and re-read) before the transaction.
        engine::editWaiting(*params);
        engine::Transaction transaccion(alb->database());
        // The number is based on the series A counter field FACTURAA. It is read inside the
        // transaction, after the counter row was put into edit.
        numero = numerolibre(serie, params->fieldByName(QStringLiteral("FACTURAA")).asFloat());

        pen->append();
        pen->fieldByName(QStringLiteral("Serie")).setAsString(serie);
        pen->fieldByName(QStringLiteral("Cliente")).setAsFloat(cliente);
        pen->fieldByName(QStringLiteral("Fechafra")).setAsDate(fecharecibo);
        pen->fieldByName(QStringLiteral("Vto")).setAsDate(fecharecibo);
        // Autonum takes the first free receipt number at this point, inside the same transaction
        // as the rest.
        pen->fieldByName(QStringLiteral("Autonum")).setAsFloat(primerautonumlibre());
        // Texts are cut to what each field holds: the concept to 25 here and 60 on the line, the
        // name to 35 on the receipt and 50 on the header.
        pen->fieldByName(QStringLiteral("Descripcion")).setAsString(concepto.left(25));
        pen->fieldByName(QStringLiteral("Total")).setAsFloat(acuenta);
        pen->fieldByName(QStringLiteral("Pendiente")).setAsFloat(acuenta);
        pen->fieldByName(QStringLiteral("Enletra")).setAsString(importeenletra(letras, acuenta));
        pen->fieldByName(QStringLiteral("Nomcli")).setAsString(nombre.left(35));
        pen->fieldByName(QStringLiteral("Factura")).setAsFloat(numero);
        pen->post();

        alb->append();
        alb->fieldByName(QStringLiteral("Serie")).setAsString(serie);
        alb->fieldByName(QStringLiteral("Albaran")).setAsFloat(numero);
        // The header is dated today, while the receipt carries the run's receipt date.
        alb->fieldByName(QStringLiteral("Fecha")).setAsDate(QDate::currentDate());
        // Iva1 and Re1 take the company's current VAT and IRPF rates from params.
        alb->fieldByName(QStringLiteral("Iva1")).setAsFloat(params->fieldByName(QStringLiteral("Ivav")).asFloat());
        alb->fieldByName(QStringLiteral("Re1")).setAsFloat(params->fieldByName(QStringLiteral("Irpf")).asFloat());
        alb->fieldByName(QStringLiteral("Cliente")).setAsFloat(cliente);
        alb->fieldByName(QStringLiteral("Nombre")).setAsString(nombre.left(50));
        // The line carries the rate of the base its amount counts in (IVAN
        // names Base1) and no IRPF, so that a correction of the invoice finds
        // its amount where the run put it.
        const TiposBases tipos = tiposbases(*params);
        ImporteLinea linea;
        // Only importe and iva are set on linea. The amount is rounded to the totals' decimals
        // before it is added to the header's bases.
        linea.importe = redondea(dm1->decimalestotal, acuenta);
        linea.iva = tipos.ivan;
        sumarbases(*alb, tipos, linea, 1);
        ponertiposbases(*alb, *params);
        alb->post();

        lalb->append();
        lalb->fieldByName(QStringLiteral("Serie")).setAsString(serie);
        lalb->fieldByName(QStringLiteral("Albaran")).setAsFloat(numero);
        lalb->fieldByName(QStringLiteral("Numlin")).setAsFloat(1);
        lalb->fieldByName(QStringLiteral("Concepto")).setAsString(concepto.left(60));
        lalb->fieldByName(QStringLiteral("Cantidad")).setAsFloat(1);
        lalb->fieldByName(QStringLiteral("Precio")).setAsFloat(acuenta);
        lalb->fieldByName(QStringLiteral("Iva")).setAsFloat(linea.iva);
        lalb->fieldByName(QStringLiteral("Irpf")).setAsFloat(linea.irpf);
        lalb->post();

        // The counter is updated last, still inside the transaction. A failure before the commit
        // therefore also rolls the counter back.
        avanzarcontador(*params, serie, numero);
        transaccion.commit();
    } catch (...) {
        // On any failure, rows still in edit are cancelled in the order line, header, counter.
        // Each table is then refreshed so its cursor stops showing rows the rollback removed.
        for (engine::Table *t : {lalb, alb, params})
            if (t->isEditing())
                t->cancel();
        for (engine::Table *t : {params, alb, lalb})
            t->refresh();
        // The next tenant opens the receipts again, past what was undone.
        m_pen.reset();
        throw;
    }
    // After the commit, the shared invoice table is left on the new invoice.
    alb->locate(QStringLiteral("Serie;Albaran"), QVariantList{serie, numero});
    return numero;
}

Tdlggens::Tdlggens(QWidget *parent)
    : TWndDatos(parent)
{
    setWindowTitle(QStringLiteral("Imprimir recibos de alquiler"));
    // Amounts in words on the receipts use a comma as Letras1's separator.
    Letras1.Separador = QLatin1Char(',');

    // Code boxes are about ten characters wide. This dialog's event filter watches them for F2 and
    // for focus leaving.
    auto codigo = [this](const char *nombre) {
        auto *e = new QLineEdit;
        e->setObjectName(QLatin1String(nombre));
        e->setMaximumWidth(e->fontMetrics().averageCharWidth() * 10 + 14);
        e->installEventFilter(this);
        return e;
    };
    auto nombre = [](const char *n) {
        auto *l = new QLabel;
        l->setObjectName(QLatin1String(n));
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(l->fontMetrics().averageCharWidth() * 36);
        return l;
    };
    // The picker buttons take no focus. Clicking one therefore does not pull focus out of a code
    // box and trigger that box's check.
    auto boton = [](const char *n) {
        auto *b = new QToolButton;
        b->setObjectName(QLatin1String(n));
        b->setText(QStringLiteral("..."));
        b->setToolTip(QStringLiteral("Buscar inquilino / cliente"));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    mcsoc1 = codigo("mcsoc1");
    mnsoc1 = nombre("mnsoc1");
    bsoc1 = boton("bsoc1");
    mcsoc2 = codigo("mcsoc2");
    mnsoc2 = nombre("mnsoc2");
    bsoc2 = boton("bsoc2");
    mfecha = new QDateEdit;
    mfecha->setObjectName(QStringLiteral("mfecha"));
    mfecha->setCalendarPopup(true);
    mfecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The concept starts as the current month's rent text and can be edited up to 60 characters.
    mcomen = new QLineEdit(conceptomes(QDate::currentDate().month()));
    mcomen->setObjectName(QStringLiteral("mcomen"));
    mcomen->setMaxLength(60);
    barra = new QProgressBar;
    barra->setObjectName(QStringLiteral("barra"));
    barra->setValue(0);
    mgenerar = new QPushButton(QStringLiteral("Imprimir"));
    mgenerar->setObjectName(QStringLiteral("mgenerar"));
    mgenerar->setAutoDefault(false);

    auto *g = new QGridLayout;
    // Each row puts a label in column 0, with the first widget as its buddy, and the widgets in
    // column 1. A third widget takes the spare width; without one, a stretch does.
    auto fila = [g](int r, const QString &texto, QWidget *a, QWidget *b = nullptr, QWidget *c = nullptr) {
        auto *l = new QLabel(texto);
        l->setBuddy(a);
        g->addWidget(l, r, 0);
        auto *h = new QHBoxLayout;
        h->setSpacing(3);
        h->addWidget(a);
        if (b)
            h->addWidget(b);
        if (c)
            h->addWidget(c, 1);
        else
            h->addStretch();
        g->addLayout(h, r, 1);
    };
    fila(0, QStringLiteral("Desde\nInquilino"), mcsoc1, bsoc1, mnsoc1);
    fila(1, QStringLiteral("Hasta\nInquilino"), mcsoc2, bsoc2, mnsoc2);
    fila(2, QStringLiteral("Fecha\nRecibo"), mfecha);
    fila(3, QStringLiteral("Concepto"), mcomen);
    mcomen->setMinimumWidth(mcomen->fontMetrics().averageCharWidth() * 40);
    auto *proceso = new QGroupBox(QStringLiteral(" Proceso  "));
    auto *vp = new QVBoxLayout(proceso);
    vp->addWidget(barra);

    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(10, 10, 10, 4);
    layout->addLayout(g);
    layout->addWidget(proceso);
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(mgenerar);
    layout->addLayout(h);
    layout->addStretch();
    // The inherited accept button stays hidden until a run ends; Imprimir starts the run instead.
    aceptar->hide();

    connect(bsoc1, &QToolButton::clicked, this, &Tdlggens::bsoc1Click);
    connect(bsoc2, &QToolButton::clicked, this, &Tdlggens::bsoc2Click);
    connect(mgenerar, &QPushButton::clicked, this, &Tdlggens::mgenerarClick);
    setTabOrder(mcsoc1, mcsoc2);
    setTabOrder(mcsoc2, mfecha);
    setTabOrder(mfecha, mcomen);
    setTabOrder(mcomen, mgenerar);
    setMinimumWidth(620);
}

Tdlggens::~Tdlggens() = default;

// Only the first show fills in the range and the date. The range runs from the first to the last
// client of Clientes.DB in that cursor's order. An empty table leaves both codes blank, and a read
// failure is shown but the dialog still opens.
void Tdlggens::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    if (m_mostrado)
        return;
    m_mostrado = true;
    try {
        auto cli = tablapropia(QStringLiteral("Clientes.DB"));
        if (!cli->isEmpty()) {
            cli->first();
            mcsoc1->setText(codigotexto(cli->fieldByName(QStringLiteral("Codigo")).asFloat()));
            mnsoc1->setText(cli->fieldByName(QStringLiteral("Nombre")).asString());
            cli->last();
            mcsoc2->setText(codigotexto(cli->fieldByName(QStringLiteral("Codigo")).asFloat()));
            mnsoc2->setText(cli->fieldByName(QStringLiteral("Nombre")).asString());
        }
    } catch (...) {
        Application::showException(std::current_exception());
    }
    mfecha->setDate(QDate::currentDate());
    mcsoc1->setFocus(Qt::OtherFocusReason);
}

// When no run is going on, closing drops the index and range the print step left on copiapen.
// Errors there do not stop the close.
bool Tdlggens::FormCloseQuery()
{
    // The run ends before the window does.
    if (m_enmarcha)
        return false;
    try {
        dm1->copiapen->cancelRange();
        dm1->copiapen->setIndexName(QString());
    } catch (...) {
    }
    return true;
}

// On the two code boxes, entering clears pulsadoenter, F2 opens the picker and is consumed, and
// leaving checks the code. The check is skipped when focus goes to another window, a popup, the
// cancel button or nowhere. A refused code gets the focus back through a queued call, which runs
// after the current focus change.
bool Tdlggens::eventFilter(QObject *watched, QEvent *event)
{
    auto *codigo = qobject_cast<QLineEdit *>(watched);
    if (codigo && (codigo == mcsoc1 || codigo == mcsoc2)) {
        QLabel *nombre = codigo == mcsoc1 ? mnsoc1 : mnsoc2;
        if (event->type() == QEvent::FocusIn) {
            pulsadoenter = false;
        } else if (event->type() == QEvent::KeyPress
                   && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F2) {
            elegir(codigo, nombre);
            return true;
        } else if (event->type() == QEvent::FocusOut) {
            const auto razon = static_cast<QFocusEvent *>(event)->reason();
            QWidget *destino = QApplication::focusWidget();
            if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason && destino
                && destino != cancelar && destino->window() == this && !codigoExit(codigo, nombre)) {
                QMetaObject::invokeMethod(codigo, [codigo] { codigo->setFocus(); }, Qt::QueuedConnection);
            }
        }
    }
    return TWndDatos::eventFilter(watched, event);
}

// Text that is not a number counts as a missing tenant without any lookup. For example, "12a" is
// refused, while " 12 " looks up 12.
bool Tdlggens::codigoExit(QLineEdit *codigo, QLabel *nombre)
{
    bool numero = false;
    const double valor = codigo->text().trimmed().toDouble(&numero);
    QVariant encontrado;
    if (numero)
        encontrado = dm1->cli->lookup(QStringLiteral("Codigo"), valor, QStringLiteral("Nombre"));
    if (!encontrado.isValid() || encontrado.isNull()) {
        showMessage(QStringLiteral("Inquilino - cliente no existe"));
        return false;
    }
    nombre->setText(encontrado.toString());
    return true;
}

// The chosen code comes from selcliente, and the name from the shared client cursor. Focus returns
// to the box whether or not a tenant was picked.
void Tdlggens::elegir(QLineEdit *codigo, QLabel *nombre)
{
    if (elegirinquilino()) {
        codigo->setText(codigotexto(selcliente));
        nombre->setText(dm1->cli->fieldByName(QStringLiteral("Nombre")).asString());
    }
    codigo->setFocus(Qt::OtherFocusReason);
}

void Tdlggens::bsoc1Click()
{
    elegir(mcsoc1, mnsoc1);
}

void Tdlggens::bsoc2Click()
{
    elegir(mcsoc2, mnsoc2);
}

// The codes are parsed again here because the boxes may never have been left. A bad code gets the
// focus; when both are bad, the first one does.
void Tdlggens::mgenerarClick()
{
    bool ok1 = false;
    bool ok2 = false;
    const double desde = mcsoc1->text().trimmed().toDouble(&ok1);
    const double hasta = mcsoc2->text().trimmed().toDouble(&ok2);
    if (!ok1 || !ok2) {
        showMessage(QStringLiteral("Inquilino - cliente no existe"));
        (ok1 ? mcsoc2 : mcsoc1)->setFocus(Qt::OtherFocusReason);
        return;
    }
    // For example, a range from 20 to 5 is refused, with both codes shown in the message.
    if (desde > hasta) {
        showMessage(QStringLiteral("El rango de inquilinos no es válido: el inquilino desde (%1) es posterior "
                                   "al inquilino hasta (%2).")
                        .arg(codigotexto(desde), codigotexto(hasta)));
        mcsoc1->setFocus(Qt::OtherFocusReason);
        return;
    }
    struct Inquilino {
        double codigo;
        QString nombre;
        double acuenta;
    };
    // The tenants are copied out first from a cursor opened here, ranged from desde to hasta.
    // Invoicing then never moves the cursor being walked.
    QList<Inquilino> inquilinos;
    try {
        auto cli = tablapropia(QStringLiteral("Clientes.DB"));
        cli->setRange(desde, hasta);
        for (cli->first(); !cli->eof(); cli->next())
            inquilinos.append({cli->fieldByName(QStringLiteral("Codigo")).asFloat(),
                               cli->fieldByName(QStringLiteral("Nombre")).asString(),
                               cli->fieldByName(QStringLiteral("Acuenta")).asFloat()});
    } catch (...) {
        Application::showException(std::current_exception());
        return;
    }

    // The print button is hidden and not shown again here. Cancel is disabled until the run ends.
    mgenerar->hide();
    cancelar->setEnabled(false);
    m_enmarcha = true;
    // The maximum is at least 1, so an empty range still gives a valid bar.
    barra->setMaximum(qMax(1, int(inquilinos.size())));
    barra->setValue(0);
    const QDate fecharecibo = mfecha->date();
    const QString concepto = mcomen->text();
    // One CorridaAlquileres serves the whole run, so its receipts cursor is opened only once.
    CorridaAlquileres corrida;
    QStringList fallidos;
    QString errorimpresion;
    int paso = 0;
    for (const Inquilino &inquilino : std::as_const(inquilinos)) {
        // Tenants with no monthly amount are skipped without being listed as failed, but they
        // still advance the bar.
        if (inquilino.acuenta != 0) {
            double numero = 0;
            try {
                numero = corrida.facturar(inquilino.codigo, fecharecibo, concepto, Letras1);
            } catch (...) {
                QString motivo;
                try {
                    std::rethrow_exception(std::current_exception());
                } catch (const std::exception &e) {
                    motivo = QString::fromUtf8(e.what());
                } catch (...) {
                }
                fallidos << codigotexto(inquilino.codigo) + QLatin1Char(' ') + inquilino.nombre
                                + (motivo.isEmpty() ? QString() : QStringLiteral(": ") + motivo);
            }
            // A tenant whose invoice failed keeps numero at 0 and is not printed. After the first
            // print failure no more receipts are printed, though invoicing goes on.
            if (numero != 0 && errorimpresion.isEmpty()) {
                try {
                    imprimir(numero, inquilino.codigo);
                } catch (const std::exception &e) {
                    errorimpresion = QString::fromUtf8(e.what());
                } catch (...) {
                    errorimpresion = QStringLiteral("Error de impresión");
                }
            }
        }
        barra->setValue(++paso);
        // processEvents repaints the bar and keeps the windows responsive. m_enmarcha holds back
        // closing meanwhile.
        QApplication::processEvents();
    }
    m_enmarcha = false;
    cancelar->setEnabled(true);
    aceptar->show();
    QString mensaje = QStringLiteral("Proceso terminado");
    if (!fallidos.isEmpty())
        mensaje += QStringLiteral("\n\nNo se ha podido facturar a:\n") + fallidos.join(QLatin1Char('\n'));
    if (!errorimpresion.isEmpty())
        mensaje += QStringLiteral("\n\nNo se han podido imprimir los recibos: ") + errorimpresion;
    showMessage(mensaje);
}

void Tdlggens::imprimir(double numero, double cliente)
{
    // The template reads the tenant, the invoice and its lines from the
    // shared tables: each receipt puts them on its own tenant and invoice.
    FilaParaInforme inquilino(*dm1->cli, {cliente});
    FilaParaInforme factura(*dm1->alb, {QStringLiteral("A"), numero});
    engine::Table *copiapen = dm1->copiapen;
    // The template name comes from the PfacturaA field of params.
    const QString plantilla = dm1->params->fieldByName(QStringLiteral("PfacturaA")).asString().trimmed();
    // copiapen is ranged on index serfac to series A and this invoice number. The template
    // therefore sees only rows of this invoice. FormCloseQuery drops that range later.
    copiapen->setIndexName(QStringLiteral("serfac"));
    copiapen->setRange(QVariantList{QStringLiteral("A"), numero}, QVariantList{QStringLiteral("A"), numero});
    InformeFichero informe(DestinoImpresion::Recibos);
    informe.cargar(plantilla);
    // The previews answer while the run window is open and stay after it.
    informe.sacar(SalidaInforme::SegunAjustes, QString(), this);
}
