/*
 * A dialog that undoes the accounting link for a date range and for the ticked groups among client
 * invoices, supplier invoices, collections and payments, by handing those options to
 * retrocederconta. Proceeding first checks the range with periodoinvalido and then asks for
 * confirmation. The progress callback drives the bar and the two counters while the undo runs.
 * Afterwards dm1->releer refreshes the open windows whether or not the undo threw, and the bar
 * goes back to zero.
 */
#include "anulcontdlg.h"

#include "enlacecontable.h"
#include "periodo.h"

#include "shell/datos.h"

#include "common/formatofloat.h"
#include "forms/application.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

Tdlganulconta::Tdlganulconta(QWidget *parent)
    : TWndDatos(parent)
    , vdesde(new QDateEdit)
    , vhasta(new QDateEdit)
    , fracli(new QCheckBox(QStringLiteral("Fras Clientes")))
    , frapro(new QCheckBox(QStringLiteral("Fras Proveedores")))
    , cobros(new QCheckBox(QStringLiteral("Cobros")))
    , pagos(new QCheckBox(QStringLiteral("Pagos")))
    , barra(new QProgressBar)
    , Label2(new QLabel)
    , Label3(new QLabel)
{
    setObjectName(QStringLiteral("Tdlganulconta"));
    setWindowTitle(QStringLiteral("Retroceso proceso contabilización"));
    vdesde->setObjectName(QStringLiteral("vdesde"));
    vhasta->setObjectName(QStringLiteral("vhasta"));
    // Both dates start at today, so pressing Proceder without changing them covers today only.
    for (QDateEdit *d : {vdesde, vhasta}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setDate(QDate::currentDate());
    }
    fracli->setObjectName(QStringLiteral("fracli"));
    frapro->setObjectName(QStringLiteral("frapro"));
    cobros->setObjectName(QStringLiteral("cobros"));
    pagos->setObjectName(QStringLiteral("pagos"));
    // All four groups start ticked.
    for (QCheckBox *c : {fracli, frapro, cobros, pagos})
        c->setChecked(true);
    barra->setObjectName(QStringLiteral("barra"));
    barra->setRange(0, 100);
    barra->setValue(0);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));

    auto *opciones = new QGroupBox(QStringLiteral(" Opciones "));
    auto *g = new QGridLayout(opciones);
    g->addWidget(new QLabel(QStringLiteral("Desde dia")), 0, 0);
    g->addWidget(vdesde, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Hasta dia")), 1, 0);
    g->addWidget(vhasta, 1, 1);
    g->addWidget(fracli, 2, 0);
    g->addWidget(frapro, 2, 1);
    g->addWidget(cobros, 3, 0);
    g->addWidget(pagos, 3, 1);
    g->addWidget(barra, 4, 0, 1, 2);
    g->addWidget(Label2, 5, 0);
    g->addWidget(Label3, 5, 1);
    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(8, 8, 8, 4);
    layout->addWidget(opciones);

    aceptar->setText(QStringLiteral("Proceder"));
    cancelar->setText(QStringLiteral("Cerrar"));
    // The accept button's inherited connections are dropped first, so a click on Proceder runs
    // only aceptarClick and none of what TWndDatos connected to it.
    disconnect(aceptar, &QPushButton::clicked, nullptr, nullptr);
    connect(aceptar, &QPushButton::clicked, this, &Tdlganulconta::aceptarClick);
    setMinimumWidth(380);
}

Tdlganulconta::~Tdlganulconta() = default;

void Tdlganulconta::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    // Focus goes to the first date only on the first show, not each time the window is shown
    // again.
    if (!m_mostrado) {
        m_mostrado = true;
        vdesde->setFocus();
    }
}

void Tdlganulconta::aceptarClick()
{
    // A non-empty string from periodoinvalido is the reason the range is refused; it is shown and
    // nothing else happens, not even the confirmation.
    if (const QString error = periodoinvalido(vdesde->date(), vhasta->date()); !error.isEmpty()) {
        showMessage(error);
        vdesde->setFocus(Qt::OtherFocusReason);
        return;
    }
    // No is the default button, so pressing Enter on the question does not start the undo.
    if (uiServices().message(QStringLiteral("Atención"),
                             QStringLiteral("¿Comenzar proceso de retroceder contabilización?"),
                             MessageIcon::Question, MessageButton::Yes | MessageButton::No, MessageButton::No)
        != MessageButton::Yes)
        return;
    OpcionesRetroceso o;
    o.desde = vdesde->date();
    o.hasta = vhasta->date();
    o.clientes = fracli->isChecked();
    o.proveedores = frapro->isChecked();
    o.cobros = cobros->isChecked();
    o.pagos = pagos->isChecked();
    // hecho stays false when retrocederconta throws, so "Proceso terminado" appears only after a
    // run without an exception.
    bool hecho = false;
    try {
        // The bar counts the group in hand; the label counts on.
        std::optional<GrupoEnlace> grupo;
        int inicio = 0;
        retrocederconta(o, [&](GrupoEnlace g, int total, int hechos) {
            // On each new group the bar is rescaled to that group's total and the running count at
            // its start is kept. For example, a group of 30 that begins when hechos is 10 shows 15
            // on the bar at hechos 25. qMax keeps the maximum at least 1, because a 0..0 range
            // turns QProgressBar into a busy indicator.
            if (grupo != g) {
                grupo = g;
                inicio = hechos;
                barra->setMaximum(qMax(1, total));
            }
            Label2->setText(formatFloat(QStringLiteral("#,##"), total));
            Label3->setText(formatFloat(QStringLiteral("#,##"), hechos));
            barra->setValue(hechos - inicio);
            // repaint paints at once, since the work runs on the GUI thread while the bar is being
            // updated.
            barra->repaint();
        });
        hecho = true;
    } catch (...) {
        Application::showException(std::current_exception());
    }
    // The open windows show the documents' marks as they are now.
    dm1->releer(documentosenlace());
    // The refresh above and this reset run after a failure too.
    barra->setValue(0);
    if (hecho)
        showMessage(QStringLiteral("Proceso terminado"));
}
