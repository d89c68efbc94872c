/*
 * Builds the editor for a concept line of an invoice: a reference edit with a search button
 * checked against dm1->fam through TCampoConcepto, a concept text that starts disabled, quantity,
 * price, and the rate and amount edits. Once a reference is accepted, whether typed or picked,
 * aplicarconcepto copies the concept's name, price and rates into the current dm1->lalb record,
 * taking the company rates from dm1->params. The picker lambda and aplicarconcepto both write to
 * dm1->lalb and put it into edit state when needed.
 */
#include "alb3dlg.h"

#include "records/campovalidado.h"
#include "records/selectores.h"

#include "shell/datos.h"
#include "shell/globales.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbedit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The reference of the line: a billing concept that exists (0 never does).
class TCampoConcepto : public TCampoBusqueda {
public:
    // The base checks the edit against dm1->fam and reports "Referencia no existe" on a miss. The
    // encontrado callback runs after each accepted value.
    TCampoConcepto(DBEdit *edit, std::function<bool()> selector, QAbstractButton *boton,
                   std::function<void()> encontrado)
        : TCampoBusqueda(edit, dm1->fam, QStringLiteral("Referencia no existe"), std::move(selector),
                         boton, &pulsadoenter)
        , m_encontrado(std::move(encontrado))
    {
    }

protected:
    // The base acceptance runs first; the callback then reads dm1->fam as the base left it.
    void aceptado() override
    {
        TCampoBusqueda::aceptado();
        m_encontrado();
    }

private:
    std::function<void()> m_encontrado;
};

} // namespace

Tdlgalb3::Tdlgalb3(QWidget *parent)
    : TDlgLineaFactura(parent)
{
    ref = caja(QStringLiteral("Ref"), QStringLiteral("ref"), false);
    ref->setUpperCase(true);
    ref->setMaximumWidth(ref->fontMetrics().averageCharWidth() * 10 + 12);
    bref = new QToolButton;
    bref->setObjectName(QStringLiteral("bref"));
    bref->setToolTip(QStringLiteral("Buscar concepto"));
    bref->setText(QStringLiteral("..."));
    mconcepto = caja(QStringLiteral("Concepto"), QStringLiteral("mconcepto"), false);
    mconcepto->setUpperCase(true);
    // The concept text stays disabled until aplicarconcepto finds a concept whose Editar field is
    // "S".
    mconcepto->setEnabled(false);
    mconcepto->setMinimumWidth(mconcepto->fontMetrics().averageCharWidth() * 45);
    cantidad = caja(QStringLiteral("Cantidad"), QStringLiteral("cantidad"), false);
    precio = caja(QStringLiteral("Precio"), QStringLiteral("precio"), false);
    precio->setMaxChars(8);
    DBEdit *importe = caja(QStringLiteral("importe"), QStringLiteral("importe"), true);
    DBEdit *iva = caja(QStringLiteral("Iva"), QStringLiteral("iva"), true);
    DBEdit *irpf = caja(QStringLiteral("Irpf"), QStringLiteral("DBEdit1"), true);
    for (DBEdit *e : {cantidad, precio, importe, iva, irpf})
        e->setMaximumWidth(e->fontMetrics().averageCharWidth() * 14 + 12);

    auto *g = new QGridLayout;
    // The span lets the concept edit cover columns 1 to 3.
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
    // The reference row keeps the edit and its search button together in one horizontal layout
    // across columns 1 to 3. The stretch keeps both at the left.
    g->addWidget(new QLabel(QStringLiteral("Referencia")), 0, 0);
    g->addLayout(h, 0, 1, 1, 3);
    fila(1, 0, QStringLiteral("Concepto"), mconcepto, 3);
    fila(2, 0, QStringLiteral("Cantidad"), cantidad);
    fila(2, 2, QStringLiteral("P.v.p."), precio);
    fila(3, 0, QStringLiteral("I.V.A %"), iva);
    fila(3, 2, QStringLiteral("Importe"), importe);
    fila(4, 0, QStringLiteral("I.R.P.F %"), irpf);
    // Column 3 takes the spare width.
    g->setColumnStretch(3, 1);

    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(10, 10, 10, 4);
    layout->addLayout(g);
    // The stretch keeps the grid at the top when the dialog is taller than it needs.
    layout->addStretch();

    new TCampoConcepto(ref,
                       [] {
                           if (!elegirconcepto())
                               return false;
                           engine::Table *lalb = dm1->lalb;
                           // The line may already be being edited; edit is called only when it is
                           // not.
                           if (!lalb->isEditing())
                               lalb->edit();
                           lalb->fieldByName(QStringLiteral("Concepto"))
                               .setAsString(dm1->fam->fieldByName(QStringLiteral("Nombre")).asString());
                           return true;
                       },
                       bref, [this] { aplicarconcepto(); });
    // Tab moves through ref, mconcepto, cantidad and precio; the rate and amount edits are not in
    // this chain.
    setTabOrder(ref, mconcepto);
    setTabOrder(mconcepto, cantidad);
    setTabOrder(cantidad, precio);
    setMinimumWidth(580);
}

Tdlgalb3::~Tdlgalb3() = default;

QWidget *Tdlgalb3::primercontrol() const
{
    return ref;
}

void Tdlgalb3::aplicarconcepto()
{
    engine::Table *fam = dm1->fam;
    engine::Table *lalb = dm1->lalb;
    engine::Table *params = dm1->params;
    // This is decided before the early return, so the text edit follows the current concept even
    // when nothing is copied.
    mconcepto->setEnabled(fam->fieldByName(QStringLiteral("Editar")).asString() == QLatin1String("S"));
    engine::Field &referencia = lalb->fieldByName(QStringLiteral("Ref"));
    // m_referencia is compared as a number with the line's Ref. A null m_referencia always copies.
    // Example: a line opened on reference 12 and left at 12 keeps its typed text, price and rates;
    // changed to 15, it takes those of concept 15.
    if (!m_referencia.isNull() && referencia.asFloat() == m_referencia.toDouble())
        return;
    if (!lalb->isEditing())
        lalb->edit();
    lalb->fieldByName(QStringLiteral("Concepto"))
        .setAsString(fam->fieldByName(QStringLiteral("Nombre")).asString().left(60));
    // A failed price copy is ignored: the line keeps its previous price, and the rates below are
    // still set.
    try {
        lalb->fieldByName(QStringLiteral("Precio")).setValue(fam->fieldByName(QStringLiteral("Pvp")).value());
    } catch (...) {
    }
    // A concept marked "S" takes the company rate from params (Ivav, Irpf); otherwise the rate is
    // 0. Example: Iva "S" with Ivav 21 gives 21, and Iva "N" gives 0.
    const bool iva = fam->fieldByName(QStringLiteral("Iva")).asString() == QLatin1String("S");
    const bool irpf = fam->fieldByName(QStringLiteral("Irpf")).asString() == QLatin1String("S");
    lalb->fieldByName(QStringLiteral("Iva")).setAsFloat(iva ? params->fieldByName(QStringLiteral("Ivav")).asFloat() : 0);
    lalb->fieldByName(QStringLiteral("Irpf")).setAsFloat(irpf ? params->fieldByName(QStringLiteral("Irpf")).asFloat() : 0);
}
