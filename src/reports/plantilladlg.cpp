/*
 * Edits one template record: the constructor builds the form over the templates table and lays it
 * out, buscarClick fills the file and description from a report picked in the report browser, and
 * FormCloseQuery checks the file name before letting the base record dialog save or refuse. The
 * file check runs only when the dialog closes accepted; a cancel goes straight to the base class.
 */
#include "plantilladlg.h"

#include "brwreport.h"

#include "engine/dataset.h"
#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/impresion.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "forms/dbedit.h"
#include "forms/dbradiogroup.h"
#include "forms/uiservices.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

Tdlgplantilla::Tdlgplantilla(QWidget *parent)
    : TDlgRegistro(dm1->plantillas, parent)
{
    setObjectName(QStringLiteral("dlgplantilla"));
    setWindowTitle(QStringLiteral("Plantillas"));
    codigo = caja(QStringLiteral("Codigo"));
    codigo->setObjectName(QStringLiteral("codigo"));
    // Widths follow the font's average character width, so the code box fits about 10 characters,
    // the file about 36 and the description about 40, whatever the font.
    codigo->setMaximumWidth(codigo->fontMetrics().averageCharWidth() * 10);
    fichero = caja(QStringLiteral("Fichero"), true);
    fichero->setObjectName(QStringLiteral("fichero"));
    fichero->setMinimumWidth(fichero->fontMetrics().averageCharWidth() * 36);
    buscar = botonbuscar(QStringLiteral("buscar"), QStringLiteral("Buscar plantilal"));
    connect(buscar, &QToolButton::clicked, this, &Tdlgplantilla::buscarClick);
    tipo = new DBRadioGroup(QStringLiteral(" Tipo "));
    tipo->setObjectName(QStringLiteral("tipo"));
    tipo->setDataset(tabla());
    tipo->setFieldName(QStringLiteral("Tipo"));
    // Each label is stored as the letter in the same position, so "Facturas de venta" writes F to
    // the Tipo field.
    tipo->setItems({QStringLiteral("Presupuestos"), QStringLiteral("Facturas de venta"), QStringLiteral("Etiquetas")},
                   {QStringLiteral("P"), QStringLiteral("F"), QStringLiteral("E")}, 3);
    nombre = caja(QStringLiteral("Nombre"), true);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setMinimumWidth(nombre->fontMetrics().averageCharWidth() * 40);

    auto *grid = new QGridLayout(cuerpo());
    grid->setContentsMargins(12, 12, 12, 12);
    grid->addWidget(new QLabel(QStringLiteral("Código")), 0, 0);
    grid->addWidget(codigo, 0, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Fichero")), 1, 0);
    auto *conboton = new QHBoxLayout;
    conboton->addWidget(fichero, 1);
    conboton->addWidget(buscar);
    grid->addLayout(conboton, 1, 1);
    grid->addWidget(tipo, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Descripción")), 3, 0);
    grid->addWidget(nombre, 3, 1);
    grid->setColumnStretch(1, 1);
    // Tab moves code, file, search button, kind, description, matching the rows of the grid.
    setTabOrder(codigo, fichero);
    setTabOrder(fichero, buscar);
    setTabOrder(buscar, tipo);
    setTabOrder(tipo, nombre);

    // Editing a template starts on its file; a new one on its code.
    setCajas(codigo, fichero);
    // The code field's check shows "Código no válido" as a message when codigonocero rejects the
    // current code.
    validarcodigo([this] { return codigonocero(codigo); }, QStringLiteral("Código no válido"), AvisoCampo::Mensaje);
}

Tdlgplantilla::~Tdlgplantilla() = default;

void Tdlgplantilla::buscarClick()
{
    // Cleared first so that an empty value after the browser closes means nothing was picked, and
    // an earlier pick is not written again.
    selfichero.clear();
    abrirventana<Tbrwreport>(true);
    if (selfichero.isEmpty())
        return;
    engine::Dataset *t = tabla();
    // The table's fields are shorter than some names: cut explicitly.
    (*t)[QStringLiteral("Fichero")].setAsString(selfichero.left(75));
    (*t)[QStringLiteral("Nombre")].setAsString(selfichero.left(selfichero.size() - 4).left(50));
}

bool Tdlgplantilla::FormCloseQuery()
{
    if (resultadomodal() == Accepted) {
        const QString f = (*tabla())[QStringLiteral("Fichero")].asString();
        if (!f.isEmpty() && !esnombreinforme(f)) {
            showMessage(QStringLiteral("La plantilla debe ser un fichero de la carpeta de informes, sin carpeta"));
            fichero->setFocus();
            return false;
        }
    }
    // Read before the base check runs, because once that check has saved or refused, the state may
    // no longer be Edit.
    const bool editando = tabla()->state() == engine::DatasetState::Edit;
    const bool puede = TDlgRegistro::FormCloseQuery();
    // A refused save of a template being changed goes back to its description.
    if (!puede && resultadomodal() == Accepted && editando)
        nombre->setFocus();
    return puede;
}
