/*
 * Builds the editor for a free-text line of an invoice: a note memo bound to the "Notas" field of
 * dm1->lalb, above a grid of quantity, price, rate and amount edits, all placed in the body the
 * base line dialog provides. primercontrol gives the base the memo as the first control.
 * FormCloseQuery writes the memo into the record before the base class decides whether the dialog
 * may close.
 */
#include "alb2dlg.h"

#include "shell/datos.h"

#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbedit.h"
#include "forms/dbmemo.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

Tdlgalb2::Tdlgalb2(QWidget *parent)
    : TDlgLineaFactura(parent)
    , DBMemo1(new DBMemo(dm1->lalb, QStringLiteral("Notas")))
{
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    // Without wrapping and with both scroll bars always shown, long note lines scroll sideways
    // instead of re-flowing.
    DBMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    DBMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBEdit *cantidad = caja(QStringLiteral("Cantidad"), QStringLiteral("cantidad"), false);
    DBEdit *precio = caja(QStringLiteral("Precio"), QStringLiteral("precio"), false);
    precio->setMaxChars(8);
    DBEdit *importe = caja(QStringLiteral("importe"), QStringLiteral("importe"), true);
    DBEdit *iva = caja(QStringLiteral("Iva"), QStringLiteral("iva"), false);
    iva->setMaxChars(2);
    DBEdit *irpf = caja(QStringLiteral("Irpf"), QStringLiteral("DBEdit1"), false);
    irpf->setMaxChars(2);
    // The cap is about 14 average characters plus 12 pixels of frame, the same for all five edits
    // whatever their maxChars.
    for (DBEdit *e : {cantidad, precio, importe, iva, irpf})
        e->setMaximumWidth(e->fontMetrics().averageCharWidth() * 14 + 12);

    auto *g = new QGridLayout;
    // Each call puts a label at column c and its buddy edit at c + 1, so every row holds two label
    // and edit pairs.
    auto fila = [g](int r, int c, const QString &texto, QWidget *w) {
        auto *l = new QLabel(texto);
        l->setBuddy(w);
        g->addWidget(l, r, c);
        g->addWidget(w, r, c + 1);
    };
    fila(0, 0, QStringLiteral("Cantidad"), cantidad);
    fila(0, 2, QStringLiteral("P.v.p."), precio);
    fila(1, 0, QStringLiteral("I.V.A %"), iva);
    fila(1, 2, QStringLiteral("Importe"), importe);
    fila(2, 0, QStringLiteral("I.R.P.F %"), irpf);
    // Column 4 is empty and takes the spare width, which keeps the pairs packed to the left.
    g->setColumnStretch(4, 1);

    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(10, 10, 10, 4);
    // With stretch 1 the memo takes all the extra height; the grid keeps its natural size.
    layout->addWidget(DBMemo1, 1);
    layout->addLayout(g);
    // The importe edit is left out of this chain.
    setTabOrder(DBMemo1, cantidad);
    setTabOrder(cantidad, precio);
    setTabOrder(precio, iva);
    setTabOrder(iva, irpf);
    setMinimumSize(580, 340);
}

Tdlgalb2::~Tdlgalb2() = default;

QWidget *Tdlgalb2::primercontrol() const
{
    return DBMemo1;
}

bool Tdlgalb2::FormCloseQuery()
{
    // Only on an accepted close with the memo still focused is its text pushed into the field by
    // updateRecord, before the base class checks the record.
    if (resultadomodal() == QDialog::Accepted && DBMemo1->hasFocus()) {
        try {
            DBMemo1->updateRecord();
        } catch (...) {
            Application::showException(std::current_exception());
            // A failed write is shown and the close refused, so the dialog stays open.
            return false;
        }
    }
    return TDlgLineaFactura::FormCloseQuery();
}
