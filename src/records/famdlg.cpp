/*
 * Builds the concept record dialog on dm1->fam. It has four edit boxes made by the base's caja and
 * three check boxes bound to Iva, Irpf and Editar, laid out in a two-column grid inside the base's
 * body widget. On a new record it first stores "N" in any of those three flags still null. It then
 * chains the tab order and gives the code and name boxes to the base through setCajas. It also
 * registers a code check that refuses a code failing codigonocero, shown as a message.
 */
#include "famdlg.h"

#include "shell/datos.h"

#include "forms/dbcheckbox.h"
#include "forms/dbedit.h"
#include "engine/field.h"
#include "engine/table.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

Tdlgfam::Tdlgfam(QWidget *parent)
    : TDlgRegistro(dm1->fam, parent)
{
    setWindowTitle(QStringLiteral("Conceptos"));
    // An unticked box stores "N", also one never clicked on a new concept.
    if (tabla()->state() == engine::DatasetState::Insert) {
        // Only a null flag gets "N"; a flag that already holds a value keeps it.
        for (const char *marca : {"Iva", "Irpf", "Editar"}) {
            engine::Field &f = tabla()->fieldByName(QLatin1String(marca));
            if (f.isNull())
                f.setAsString(QStringLiteral("N"));
        }
    }
    DBEdit *codigo = caja(QStringLiteral("Codigo"));
    codigo->setObjectName(QStringLiteral("codigo"));
    // Widths follow the font: ten average characters cap the code box, and forty are the name
    // box's minimum.
    codigo->setMaximumWidth(codigo->fontMetrics().averageCharWidth() * 10);
    DBEdit *nombre = caja(QStringLiteral("Nombre"));
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setMinimumWidth(nombre->fontMetrics().averageCharWidth() * 40);
    DBEdit *pvp = caja(QStringLiteral("Pvp"));
    pvp->setMaximumWidth(pvp->fontMetrics().averageCharWidth() * 14);
    DBEdit *contable = caja(QStringLiteral("Contable"));
    contable->setMaximumWidth(contable->fontMetrics().averageCharWidth() * 16);
    auto *iva = new DBCheckBox(QStringLiteral("Iva"), tabla(), QStringLiteral("Iva"));
    iva->setObjectName(QStringLiteral("Iva"));
    auto *irpf = new DBCheckBox(QStringLiteral("Irpf"), tabla(), QStringLiteral("Irpf"));
    irpf->setObjectName(QStringLiteral("Irpf"));
    auto *editar = new DBCheckBox(QStringLiteral("Editar"), tabla(), QStringLiteral("Editar"));
    editar->setObjectName(QStringLiteral("Editar"));

    auto *grid = new QGridLayout(cuerpo());
    grid->setContentsMargins(12, 12, 12, 12);
    int fila = 0;
    // Each call puts a label, buddied to its field, in column 0 and the field in column 1 of the
    // next row, so rows follow call order.
    auto etiqueta = [&](const QString &texto, QWidget *campo) {
        auto *l = new QLabel(texto);
        l->setBuddy(campo);
        grid->addWidget(l, fila, 0);
        grid->addWidget(campo, fila, 1);
        ++fila;
    };
    etiqueta(QStringLiteral("Codigo"), codigo);
    etiqueta(QStringLiteral("Nombre"), nombre);
    etiqueta(QStringLiteral("Pvp"), pvp);
    etiqueta(QStringLiteral("C.Contable"), contable);
    auto *marcas = new QHBoxLayout;
    marcas->addWidget(iva);
    marcas->addWidget(irpf);
    marcas->addWidget(editar);
    marcas->addStretch();
    // After four labelled rows fila is 4, so the flags take row 4 under column 1, and row 5 then
    // absorbs the extra height.
    grid->addLayout(marcas, fila++, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(fila, 1);
    QWidget *orden[] = {codigo, nombre, pvp, contable, iva, irpf, editar};
    // Links each widget to the next: code, name, price, account, then the three flags.
    for (std::size_t i = 1; i < std::size(orden); ++i)
        setTabOrder(orden[i - 1], orden[i]);

    setCajas(codigo, nombre);
    validarcodigo([codigo] { return codigonocero(codigo); }, QStringLiteral("Código no válido"),
                  AvisoCampo::Mensaje);
}

Tdlgfam::~Tdlgfam() = default;
