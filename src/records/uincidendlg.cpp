/*
 * Builds the edit window for a tenant's incident on the dm1->inciden dataset, with a date, an
 * incident-type code with a "..." button beside a read-only field, and a free-text note. The code
 * box is tied to the dm1->tinciden table through a TCampoBusqueda, which uses the button and
 * elegirtipoincidencia as its picker. When the window is shown, focus goes to the date. Closing is
 * decided by cierraficha, and a refused accept sends focus back to the date.
 */
#include "uincidendlg.h"

#include "campovalidado.h"
#include "selectores.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "forms/dbdateedit.h"
#include "forms/dbedit.h"
#include "forms/dbmemo.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

Tdlginciden::Tdlginciden(QWidget *parent)
    : TWndDatos(parent)
{
    engine::Dataset *inciden = dm1->inciden;
    setTablaficha(inciden);
    setWindowTitle(QStringLiteral("Incidencias inquilinos"));

    fecha = new DBDateEdit(inciden, QStringLiteral("Fecha"));
    fecha->setObjectName(QStringLiteral("fecha"));
    fecha->setMaximumWidth(120);
    ref = new DBEdit(inciden, QStringLiteral("Incidencia"));
    ref->setObjectName(QStringLiteral("ref"));
    ref->setUpperCase(true);
    ref->setMaximumWidth(70);
    bref = new QToolButton;
    bref->setObjectName(QStringLiteral("bref"));
    bref->setText(QStringLiteral("..."));
    bref->setToolTip(QStringLiteral("Buscar tipo de incidencia"));
    nincidencia = new DBEdit(inciden, QStringLiteral("nincidencia"));
    nincidencia->setObjectName(QStringLiteral("nincidencia"));
    nincidencia->setUpperCase(true);
    // The field is read-only and takes focus only by click, so Tab goes from the code box straight
    // to the note, as the tab order below also sets.
    nincidencia->setDataReadOnly(true);
    nincidencia->setFocusPolicy(Qt::ClickFocus);
    nota = new DBMemo(inciden, QStringLiteral("Nota"));
    nota->setObjectName(QStringLiteral("nota"));
    // Tab leaves the memo instead of inserting a tab character, which the nota-to-aceptar step of
    // the tab order needs.
    nota->setTabChangesFocus(true);

    auto *grid = new QGridLayout;
    auto *lfecha = new QLabel(QStringLiteral("Fecha"));
    lfecha->setBuddy(fecha);
    grid->addWidget(lfecha, 0, 0);
    grid->addWidget(fecha, 0, 1);
    auto *lref = new QLabel(QStringLiteral("Incidencia"));
    lref->setBuddy(ref);
    grid->addWidget(lref, 1, 0);
    auto *fila = new QHBoxLayout;
    fila->addWidget(ref);
    fila->addWidget(bref);
    fila->addWidget(nincidencia, 1);
    grid->addLayout(fila, 1, 1, 1, 2);
    grid->setColumnStretch(2, 1);

    auto *lnota = new QLabel(QStringLiteral("Descripción ampliada"));
    lnota->setBuddy(nota);
    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(10, 10, 10, 6);
    layout->addLayout(grid);
    layout->addWidget(lnota);
    layout->addWidget(nota, 1);

    // The chain runs fecha, ref, nota, aceptar, cancelar, and the chained calls must keep this
    // order to build it.
    setTabOrder(fecha, ref);
    setTabOrder(ref, nota);
    setTabOrder(nota, aceptar);
    setTabOrder(aceptar, cancelar);

    // Binds the ref box to the dm1->tinciden table, with the message "Incidencia no existe", the
    // picker lambda, the bref button and the pulsadoenter flag.
    m_tipo = new TCampoBusqueda(ref, dm1->tinciden, QStringLiteral("Incidencia no existe"),
                                [] { return elegirtipoincidencia(); }, bref, &pulsadoenter);
    resize(520, 320);
}

Tdlginciden::~Tdlginciden() = default;

void Tdlginciden::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    // Focus is set after the base showEvent has run, so the date box is focused once the window is
    // on screen.
    fecha->setFocus(Qt::OtherFocusReason);
}

bool Tdlginciden::FormCloseQuery()
{
    // cierraficha decides whether the record lets the window close. When it refuses during an
    // accept, the user is sent back to the first field to correct the data, and the result tells
    // the base whether to close.
    const bool cerrado = cierraficha(this, dm1->inciden);
    if (!cerrado && resultadomodal() == QDialog::Accepted)
        fecha->setFocus(Qt::OtherFocusReason);
    return cerrado;
}
