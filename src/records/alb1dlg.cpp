/*
 * Edits one line of dm1->cvivien in a data window titled "Conceptos a facturar", with every box
 * bound to one of its fields. The reference box works with the "..." button through
 * TCampoConcepto: a lookup opens the Tbrwfam browse and copies the chosen row's Nombre into the
 * line. After a lookup, aplicarconcepto enables the concept box according to aplicaconcepto,
 * judged against the reference recorded when the window is first shown. Closing with acceptance
 * saves the line through guardarlinea with dm1->vivien; any other close cancels the pending edit.
 */
#include "alb1dlg.h"

#include "conceptolinea.h"
#include "fambrw.h"
#include "inmueble.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbedit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

DBEdit *caja(const QString &campo, const QString &nombre, bool soloLectura)
{
    // Every box is bound to the same table, dm1->cvivien, through the named field.
    auto *e = new DBEdit(dm1->cvivien, campo);
    e->setObjectName(nombre);
    if (soloLectura) {
        e->setDataReadOnly(true);
        // Read-only boxes also lose focus, so tabbing skips them.
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

} // namespace

Tdlgalb1::Tdlgalb1(QWidget *parent)
    : TWndDatos(parent)
{
    setTablaficha(dm1->cvivien);
    setWindowTitle(QStringLiteral("Conceptos a facturar"));

    ref = caja(QStringLiteral("Ref"), QStringLiteral("ref"), false);
    ref->setUpperCase(true);
    bref = new QToolButton;
    bref->setObjectName(QStringLiteral("bref"));
    bref->setToolTip(QStringLiteral("Buscar concepto"));
    bref->setText(QStringLiteral("..."));
    mconcepto = caja(QStringLiteral("Nombre"), QStringLiteral("mconcepto"), false);
    mconcepto->setUpperCase(true);
    // The concept box starts disabled and is enabled only when aplicarconcepto allows it.
    mconcepto->setEnabled(false);
    cantidad = caja(QStringLiteral("Cantidad"), QStringLiteral("cantidad"), false);
    DBEdit *precio = caja(QStringLiteral("Pvp"), QStringLiteral("precio"), false);
    precio->setMaxChars(8);
    DBEdit *importe = caja(QStringLiteral("importe"), QStringLiteral("importe"), true);
    DBEdit *iva = caja(QStringLiteral("Iva"), QStringLiteral("iva"), true);
    DBEdit *irpf = caja(QStringLiteral("Irpf"), QStringLiteral("DBEdit1"), true);
    DBEdit *biva = caja(QStringLiteral("biva"), QStringLiteral("DBEdit2"), true);
    DBEdit *birpf = caja(QStringLiteral("birpf"), QStringLiteral("DBEdit3"), true);

    auto *g = new QGridLayout;
    // Places a label in column c and the widget from column c + 1 across span columns. The label's
    // buddy passes focus to the widget.
    auto fila = [g](int r, int c, const QString &texto, QWidget *w, int span = 1) {
        auto *l = new QLabel(texto);
        l->setBuddy(w);
        g->addWidget(l, r, c);
        g->addWidget(w, r, c + 1, 1, span);
    };
    auto *h = new QHBoxLayout;
    h->setSpacing(3);
    h->addWidget(ref);
    h->addWidget(bref);
    h->addStretch();
    g->addWidget(new QLabel(QStringLiteral("Referencia")), 0, 0);
    g->addLayout(h, 0, 1, 1, 3);
    fila(1, 0, QStringLiteral("Concepto"), mconcepto, 3);
    fila(2, 0, QStringLiteral("Cantidad"), cantidad);
    fila(2, 2, QStringLiteral("P.v.p."), precio);
    fila(3, 0, QStringLiteral("I.V.A %"), iva);
    fila(3, 2, QStringLiteral("Importe IVA"), biva);
    fila(4, 0, QStringLiteral("I.R.P.F %"), irpf);
    fila(4, 2, QStringLiteral("Importe IFPF"), birpf);
    fila(5, 2, QStringLiteral("Importe"), importe);
    // Only column 3 grows, so the boxes spanning three columns widen with the window.
    g->setColumnStretch(3, 1);

    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(10, 10, 10, 4);
    layout->addLayout(g);
    layout->addStretch();

    new TCampoConcepto(ref,
                       [] {
                           // selconcepto is reset first, so a browse closed without a choice
                           // leaves 0 and the lookup reports failure.
                           selconcepto = 0;
                           abrirbrowse<Tbrwfam>(true);
                           if (selconcepto == 0)
                               return false;
                           engine::Table *cvivien = dm1->cvivien;
                           // The table is put into edit mode before Nombre is written.
                           if (!cvivien->isEditing())
                               cvivien->edit();
                           cvivien->fieldByName(QStringLiteral("Nombre"))
                               .setAsString(dm1->fam->fieldByName(QStringLiteral("Nombre")).asString());
                           return true;
                       },
                       bref, [this] { aplicarconcepto(); });
    resize(560, 260);
}

Tdlgalb1::~Tdlgalb1() = default;

void Tdlgalb1::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    // The reference is recorded on the first show only, so later shows keep comparing against the
    // original value.
    if (m_mostrado)
        return;
    m_mostrado = true;
    m_referencia = dm1->cvivien->fieldByName(QStringLiteral("Ref")).value();
    ref->setFocus(Qt::OtherFocusReason);
}

bool Tdlgalb1::FormCloseQuery()
{
    engine::Table *cvivien = dm1->cvivien;
    // Any result other than acceptance discards the pending edit and allows the close.
    if (resultadomodal() != QDialog::Accepted) {
        if (cvivien->isEditing())
            cvivien->cancel();
        return true;
    }
    try {
        // Writes the reference box's text into its field, so the value being saved includes what
        // was just typed.
        ref->updateRecord();
        guardarlinea(*dm1->vivien, *cvivien);
        return true;
    } catch (...) {
        // The dialog stays open on the reference; nothing is told.
        ref->setFocus(Qt::OtherFocusReason);
        return false;
    }
}

void Tdlgalb1::aplicarconcepto()
{
    // The concept box is enabled only when aplicaconcepto returns true for the Nombre and Pvp
    // fields.
    mconcepto->setEnabled(aplicaconcepto(*dm1->cvivien, m_referencia,
                                         {QStringLiteral("Nombre"), QStringLiteral("Pvp")}));
}
