/*
 * The window edits the single settings record of dm1->conta: the date up to which documents are
 * posted, four S/N switches, and the destination folder. It also holds two choices that are stored
 * nowhere: which date checks supplier invoices, and the series. The record is kept in edit while
 * the window is open. Aceptar posts the record, builds OpcionesEnlace through opciones(), and runs
 * enlazarcontaplus, which passes each group's progress to avance. It then rereads the linked
 * tables in dm1 and puts the record back in edit. The destructor cancels any edit still pending.
 */
#include "conta1dlg.h"

#include "enlacecontable.h"

#include "records/disposicion.h"

#include "shell/datos.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbcheckbox.h"
#include "forms/dbdateedit.h"
#include "forms/dbedit.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

Tdlgconta1::Tdlgconta1(QWidget *parent)
    : TWndDatos(parent)
    , gfecha(new QButtonGroup(this))
    , serie(new QButtonGroup(this))
    , progreso(new QGroupBox)
{
    setObjectName(QStringLiteral("Tdlgconta1"));
    setWindowTitle(QStringLiteral("Traspaso de datos a Contaplus"));
    engine::Table *conta = dm1->conta;
    setTablaficha(conta);
    // The settings record stays in edit while the window is open.
    if (!conta->isEditing())
        conta->edit();

    vhasta = new DBDateEdit(conta, QStringLiteral("HASTA"));
    vhasta->setObjectName(QStringLiteral("vhasta"));
    // The date field is sized by ancho to about 15 characters.
    vhasta->setMinimumWidth(ancho(vhasta, 15));
    auto *fechas = new QGroupBox(QStringLiteral(" Comprobación fecha enlace  facturas proveedores "));
    auto *gf = new QHBoxLayout(fechas);
    int id = 0;
    for (const char *texto : {"Fecha registro entrada", "Fecha documento"}) {
        auto *r = new QRadioButton(QString::fromUtf8(texto));
        gfecha->addButton(r, id++);
        gf->addWidget(r);
    }
    // Id 0, the registration date, is the default; opciones treats only id 1 as the document date.
    gfecha->button(0)->setChecked(true);

    auto *grupos = new QVBoxLayout;
    // Each pair is an object name and the conta field its checkbox is bound to.
    const char *casillas[][2] = {{"vfcli", "FCLI"}, {"vfpro", "FPRO"}, {"vfcobros", "FCOBROS"}, {"vfpagos", "FPAGOS"}};
    const char *textos[] = {"Facturas de cliente", "Facturas de proveedores", "Cobros", "Pagos"};
    for (int i = 0; i < 4; ++i) {
        auto *c = new DBCheckBox(QString::fromUtf8(textos[i]), conta, QLatin1String(casillas[i][1]));
        c->setObjectName(QLatin1String(casillas[i][0]));
        grupos->addWidget(c);
    }
    vruta = new DBEdit(conta, QStringLiteral("RUTA"));
    vruta->setObjectName(QStringLiteral("vruta"));

    auto *series = new QGroupBox(QStringLiteral(" Serie "));
    auto *gs = new QHBoxLayout(series);
    id = 0;
    for (const char *s : {"A", "B", "C", "D", "Todas"}) {
        auto *r = new QRadioButton(QLatin1String(s));
        serie->addButton(r, id++);
        gs->addWidget(r);
    }
    // Series A is checked by default; id 4 is "Todas".
    serie->button(0)->setChecked(true);

    progreso->setObjectName(QStringLiteral("progreso"));
    auto *gp = new QGridLayout(progreso);
    const char *filas[] = {"Facturas de cliente", "Facturas Contado", "Cobros de clientes(Facturas)",
                           "Pagos de facturas (Proveedores)"};
    for (int i = 0; i < 4; ++i) {
        cuenta[i] = new QLabel(QStringLiteral("0"));
        hechos[i] = new QLabel(QStringLiteral("0"));
        cuenta[i]->setStyleSheet(QStringLiteral("color: navy"));
        hechos[i]->setStyleSheet(QStringLiteral("color: green"));
        for (QLabel *l : {cuenta[i], hechos[i]})
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        gp->addWidget(new QLabel(QString::fromUtf8(filas[i])), i, 0);
        gp->addWidget(cuenta[i], i, 1);
        gp->addWidget(hechos[i], i, 2);
    }
    // The progress grid stays hidden until a run starts.
    progreso->hide();

    auto *g = new QGridLayout;
    fila(g, 0, 0, QStringLiteral("Contabilizar hasta dia"), vhasta);
    g->addWidget(fechas, 1, 0, 1, 3);
    g->addLayout(grupos, 2, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Copiar los ficheros de traspaso en la carpeta")), 3, 0, 1, 3);
    g->addWidget(vruta, 4, 0, 1, 3);
    g->addWidget(series, 5, 0, 1, 3);
    g->addWidget(progreso, 6, 0, 1, 3);
    g->setColumnStretch(2, 1);
    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(8, 8, 8, 4);
    layout->addLayout(g);

    // "Aceptar" runs the link; only "Cancelar" closes.
    disconnect(aceptar, &QPushButton::clicked, nullptr, nullptr);
    connect(aceptar, &QPushButton::clicked, this, &Tdlgconta1::aceptarClick);
    setMinimumWidth(520);
}

Tdlgconta1::~Tdlgconta1()
{
    // dm1 may already be gone; otherwise an edit that was never posted is thrown away.
    if (dm1 && dm1->conta->isEditing())
        dm1->conta->cancel();
}

void Tdlgconta1::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    // m_mostrado makes the focus go to the date only on the first show.
    if (!m_mostrado) {
        m_mostrado = true;
        vhasta->setFocus();
    }
}

OpcionesEnlace Tdlgconta1::opciones() const
{
    engine::Table *conta = dm1->conta;
    OpcionesEnlace o;
    o.hasta = conta->fieldByName(QStringLiteral("HASTA")).asDate();
    // A switch is on only when its field is exactly "S"; anything else, an empty value included,
    // is off.
    o.clientes = conta->fieldByName(QStringLiteral("FCLI")).asString() == QLatin1String("S");
    o.proveedores = conta->fieldByName(QStringLiteral("FPRO")).asString() == QLatin1String("S");
    o.cobros = conta->fieldByName(QStringLiteral("Fcobros")).asString() == QLatin1String("S");
    o.pagos = conta->fieldByName(QStringLiteral("Fpagos")).asString() == QLatin1String("S");
    o.ruta = conta->fieldByName(QStringLiteral("RUTA")).asString();
    o.fechadocumento = gfecha->checkedId() == 1;
    const int s = serie->checkedId();
    // Ids 0 to 3 map to letters from 'A'; for example, id 2 gives 'A'+2 = "C". "Todas" (4) and no
    // choice (-1) give an empty series, which means no series filter.
    o.serie = s >= 0 && s < 4 ? QString(QChar(u'A' + s)) : QString();
    return o;
}

void Tdlgconta1::avance(GrupoEnlace grupo, int total, int hecho)
{
    // The group decides the row: Clientes goes to row 0, Cobros to row 2, Proveedores to row 3.
    // Pagos keeps -1 and shows nothing.
    int fila = -1;
    switch (grupo) {
    case GrupoEnlace::Clientes: fila = 0; break;
    case GrupoEnlace::Proveedores: fila = 3; break;
    case GrupoEnlace::Cobros: fila = 2; break;
    case GrupoEnlace::Pagos: break;
    }
    if (fila < 0)
        return;
    cuenta[fila]->setText(QString::number(total));
    hechos[fila]->setText(QString::number(hecho));
    // avance is called from inside enlazarcontaplus, with no return to the event loop, so repaint
    // draws the counts at once.
    progreso->repaint();
}

void Tdlgconta1::aceptarClick()
{
    if (uiServices().message(QStringLiteral("Atención"), QStringLiteral("¿Empezar proceso de contabilización?"),
                             MessageIcon::Question, MessageButton::Yes | MessageButton::No, MessageButton::Yes)
        != MessageButton::Yes)
        return;
    engine::Table *conta = dm1->conta;
    try {
        // If the settings cannot be stored, the run never starts, and the record stays in edit.
        conta->post();
    } catch (...) {
        Application::showException(std::current_exception());
        return;
    }
    const OpcionesEnlace o = opciones();
    for (int i = 0; i < 4; ++i) {
        cuenta[i]->setText(QStringLiteral("0"));
        hechos[i]->setText(QStringLiteral("0"));
    }
    progreso->show();
    // Lets the progress box shown just above be painted before the run blocks the GUI thread,
    // without taking any clicks or keys.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    bool hecho = false;
    try {
        enlazarcontaplus(o, [this](GrupoEnlace g, int t, int h) { avance(g, t, h); });
        // hecho becomes true only when enlazarcontaplus returns without throwing.
        hecho = true;
    } catch (...) {
        Application::showException(std::current_exception());
    }
    // The open windows show the documents' new marks at once.
    dm1->releer(documentosenlace());
    try {
        // The record goes back into edit so that its fields can be changed for another run.
        conta->edit();
    } catch (...) {
        Application::showException(std::current_exception());
    }
    // After a run that succeeded, only Cerrar is left; after a failure, Aceptar stays so that the
    // run can be tried again.
    if (hecho) {
        aceptar->hide();
        cancelar->setText(QStringLiteral("Cerrar"));
    }
    vhasta->setFocus();
}
