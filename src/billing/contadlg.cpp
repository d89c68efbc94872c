/*
 * A modal dialog over the single record of dm1->conta: account fields, each a DBEdit made by
 * campo, in four titled groups, next to a fixed "43" for the tenants' prefix. showEvent puts the
 * record in edit and focuses proveedores. FormCloseQuery lets cierraficha decide whether the
 * window may close.
 */
#include "contadlg.h"

#include "shell/datos.h"
#include "shell/ventanas.h"

#include "engine/dataset.h"
#include "forms/application.h"
#include "forms/dbedit.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Builds a titled box with one form row per pair, label then widget, in the order given.
QGroupBox *grupo(const QString &titulo, const QList<QPair<QString, QWidget *>> &campos)
{
    auto *g = new QGroupBox(titulo);
    auto *form = new QFormLayout(g);
    for (const auto &[etiqueta, widget] : campos)
        form->addRow(etiqueta, widget);
    return g;
}

} // namespace

Tdlgconta::Tdlgconta(QWidget *parent)
    : TWndDatos(parent)
    , clientes(new QLineEdit)
{
    setWindowTitle(QStringLiteral("Parametros contables"));
    setTablaficha(dm1->conta);

    // Tenant subaccounts always begin with "43" (see cuentacliente): the
    // window shows that prefix instead of an edit whose value nothing reads.
    clientes->setObjectName(QStringLiteral("clientes"));
    clientes->setText(QStringLiteral("43"));
    clientes->setReadOnly(true);
    clientes->setFocusPolicy(Qt::NoFocus);
    clientes->setMaximumWidth(clientes->fontMetrics().averageCharWidth() * 6 + 12);
    // proveedores is kept because showEvent and FormCloseQuery both send the focus to it.
    proveedores = campo(QStringLiteral("PROVEEDORES"));

    auto *cuentas = grupo(QStringLiteral("Cuentas"), {{QStringLiteral("Clientes"), clientes},
                                                       {QStringLiteral("Proveedores"), proveedores}});
    auto *subcuentas = grupo(QStringLiteral("Subcuentas"),
                             {{QStringLiteral("Caja"), campo(QStringLiteral("CAJA"))},
                              {QStringLiteral("Compras"), campo(QStringLiteral("PUENTE"))},
                              {QStringLiteral("Ventas"), campo(QStringLiteral("VENTAS"))},
                              {QStringLiteral("Exento"), campo(QStringLiteral("Exento"))}});
    // The labels give the rates, while the fields keep their own names: "Iva 21" edits IVA16, the
    // same account that the link books for a 21 rate.
    auto *ventas = grupo(QStringLiteral(" Iva / Recargo equivalencia. Ventas "),
                         {{QStringLiteral("Iva 21"), campo(QStringLiteral("IVA16"))},
                          {QStringLiteral("Iva 10"), campo(QStringLiteral("IVA7"))},
                          {QStringLiteral("Iva 4"), campo(QStringLiteral("IVA4"))},
                          {QStringLiteral("Irpf"), campo(QStringLiteral("Irpfv"))}});
    ventas->setObjectName(QStringLiteral("ventas"));
    auto *compras = grupo(QStringLiteral(" Iva Compras "),
                          {{QStringLiteral("Iva 21 %"), campo(QStringLiteral("Ivas16"))},
                           {QStringLiteral("Iva 10 %"), campo(QStringLiteral("Ivas07"))},
                           {QStringLiteral("Iva 4 %"), campo(QStringLiteral("Ivas04"))},
                           {QStringLiteral("Re  5,2%"), campo(QStringLiteral("Ivar1"))},
                           {QStringLiteral("Re  1,4%"), campo(QStringLiteral("Ivar2"))},
                           {QStringLiteral("Re  0,5%"), campo(QStringLiteral("Ivar3"))},
                           {QStringLiteral("Iva 21 % + 5,2%"), campo(QStringLiteral("Ivac1r1"))},
                           {QStringLiteral("Iva 10 + 1,4%"), campo(QStringLiteral("Ivac2r2"))},
                           {QStringLiteral("Iva 4 + 0,5%"), campo(QStringLiteral("Ivac3r3"))},
                           {QStringLiteral("Irpf"), campo(QStringLiteral("Irpfc"))}});
    compras->setObjectName(QStringLiteral("compras"));

    auto *izquierda = new QVBoxLayout;
    izquierda->addWidget(cuentas);
    izquierda->addWidget(subcuentas);
    izquierda->addWidget(ventas);
    izquierda->addStretch();
    auto *layout = new QGridLayout(cuerpo());
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(izquierda, 0, 0);
    layout->addWidget(compras, 0, 1, Qt::AlignTop);
}

Tdlgconta::~Tdlgconta() = default;

// Each edit is bound to the dm1->conta field it names, uses that name as its objectName, and is
// about 14 characters wide.
DBEdit *Tdlgconta::campo(const QString &nombre)
{
    auto *edit = new DBEdit(dm1->conta, nombre);
    edit->setObjectName(nombre);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 14 + 12);
    return edit;
}

void Tdlgconta::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    // If the record is already in edit, the method returns before the focus line, so the focus is
    // set only on a show that starts the edit.
    if (dm1->conta->isEditing())
        return;
    try {
        // The table holds one record; an empty table starts it.
        dm1->conta->first();
        dm1->conta->edit();
    } catch (...) {
        Application::showException(std::current_exception());
    }
    // The focus is set even when first or edit threw.
    proveedores->setFocus();
}

bool Tdlgconta::FormCloseQuery()
{
    const bool puede = cierraficha(this, dm1->conta);
    // If the close is refused after an accept, the focus goes back to the first editable field.
    if (!puede && resultadomodal() == QDialog::Accepted)
        proveedores->setFocus();
    return puede;
}

void abrirparametroscontables()
{
    abrirdialogo<Tdlgconta>();
}
