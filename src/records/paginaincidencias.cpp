/*
 * Shows dm1->inciden in a read-only grid, with the current incident's Nota beside it in a
 * splitter, a navigator and add, delete and edit buttons. Adding and editing open Tdlginciden on
 * the appended or current row. When such a dialog is accepted for a new incident, guardada records
 * its Auto key in m_anadidas and asks the surrounding TDlgRegistro to fix its code. Deleting asks
 * for confirmation and reports a failure.
 */
#include "paginaincidencias.h"

#include "dlgregistro.h"
#include "uincidendlg.h"

#include "shell/datos.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbgrid.h"
#include "forms/dbmemo.h"
#include "forms/dbnavigator.h"

#include <QDate>
#include <QHBoxLayout>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Unlike the documents page's buttons, these keep the default tool-button style.
QToolButton *boton(const QString &nombre, const QString &texto, const QString &pista)
{
    auto *b = new QToolButton;
    b->setObjectName(nombre);
    b->setText(texto);
    b->setToolTip(pista);
    return b;
}

} // namespace

TPaginaIncidencias::TPaginaIncidencias(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("paginaincidencias"));
    // Every widget of the page is bound to dm1->inciden; the page has no table of its own.
    engine::Dataset *inciden = dm1->inciden;

    gridincidencias = new DBGrid;
    gridincidencias->setObjectName(QStringLiteral("gridincidencias"));
    gridincidencias->setDataset(inciden);
    gridincidencias->setDataReadOnly(true);
    gridincidencias->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridincidencias->setColumns({GridColumn(QStringLiteral("Fecha"), QStringLiteral("Fecha"), 85),
                                 GridColumn(QStringLiteral("Incidencia"), QStringLiteral("Incidencia"), 70),
                                 GridColumn(QStringLiteral("nincidencia"), QStringLiteral("Nombre"), 220)});
    nota = new DBMemo(inciden, QStringLiteral("Nota"));
    nota->setObjectName(QStringLiteral("nota"));
    nota->setDataReadOnly(true);

    navegador = new DBNavigator;
    navegador->setDataset(inciden);
    // Only movement buttons are shown; adding and deleting go through the page's buttons.
    navegador->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next
                                 | DBNavigator::Last);
    nueva = boton(QStringLiteral("nueva"), QStringLiteral("Nueva"), QStringLiteral("Nueva incidencia"));
    borrar = boton(QStringLiteral("borrar"), QStringLiteral("Borrar"), QStringLiteral("Borrar incidencia"));
    editar = boton(QStringLiteral("editar"), QStringLiteral("Editar"), QStringLiteral("Editar incidencia"));
    imprimir = boton(QStringLiteral("imprimir"), QStringLiteral("Imprimir"), QStringLiteral("Imprimir"));
    imprimir->setVisible(false);

    auto *partido = new QSplitter(Qt::Horizontal);
    partido->addWidget(gridincidencias);
    partido->addWidget(nota);
    // Grid and note share the width 3 to 2.
    partido->setStretchFactor(0, 3);
    partido->setStretchFactor(1, 2);
    auto *abajo = new QHBoxLayout;
    abajo->addWidget(navegador);
    for (QToolButton *b : {nueva, borrar, editar, imprimir})
        abajo->addWidget(b);
    abajo->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(partido, 1);
    layout->addLayout(abajo);

    connect(nueva, &QToolButton::clicked, this, &TPaginaIncidencias::nuevaClick);
    connect(borrar, &QToolButton::clicked, this, &TPaginaIncidencias::borrarClick);
    connect(editar, &QToolButton::clicked, this, &TPaginaIncidencias::editarClick);
}

TPaginaIncidencias::~TPaginaIncidencias() = default;

void TPaginaIncidencias::guardada()
{
    // Auto is read after the dialog was accepted; a missing field or a null key is skipped.
    engine::Field *clave = dm1->inciden->findField(QStringLiteral("Auto"));
    // The float key is truncated to qint64, and a key already listed is not added twice. If the
    // window is no TDlgRegistro, nothing is fixed.
    if (clave && !clave->isNull() && !m_anadidas.contains(qint64(clave->asFloat())))
        m_anadidas.append(qint64(clave->asFloat()));
    // The incident carries the tenant's code: the code is fixed now.
    if (auto *dialogo = qobject_cast<TDlgRegistro *>(window()))
        dialogo->fijarcodigo();
}

void TPaginaIncidencias::nuevaClick()
{
    // Returns without adding when codigolibre refuses.
    if (!codigolibre(this))
        return;
    engine::Table *inciden = dm1->inciden;
    try {
        // The tenant is not stored first: a new tenant's incidents carry
        // the number it is proposed with.
        const QVariant codigo = dm1->cli->fieldByName(QStringLiteral("Codigo")).value();
        // The row is appended before its fields are filled; any failure cancels it so no half-made
        // incident stays.
        inciden->append();
        inciden->fieldByName(QStringLiteral("Fecha")).setValue(QDate::currentDate());
        inciden->fieldByName(QStringLiteral("Codigo")).setValue(codigo);
    } catch (...) {
        if (inciden->isEditing())
            inciden->cancel();
        Application::showException(std::current_exception());
        return;
    }
    // Only an accepted dialog counts the row as stored.
    if (abrirdialogo<Tdlginciden>() == QDialog::Accepted)
        guardada();
}

void TPaginaIncidencias::borrarClick()
{
    engine::Table *inciden = dm1->inciden;
    // With no rows nothing is deleted; after a failed deletion the position is still adjusted.
    ajustaposicion(inciden);
    if (inciden->isEmpty())
        return;
    if (!confirmaborrar())
        return;
    try {
        inciden->deleteRecord();
    } catch (...) {
        Application::showException(std::current_exception());
    }
    ajustaposicion(inciden);
}

void TPaginaIncidencias::editarClick()
{
    engine::Table *inciden = dm1->inciden;
    // Emptiness is read before edit, which on an empty table starts a new row.
    const bool vacia = inciden->isEmpty();
    // With no incidents the table starts a new one: not under another
    // tenant's code.
    if (vacia && !codigolibre(this))
        return;
    try {
        inciden->edit();   // with no incidents the table starts a new one
    } catch (...) {
        Application::showException(std::current_exception());
        return;
    }
    // Only the row started on an empty table is recorded as added; editing an existing incident
    // adds no key.
    if (abrirdialogo<Tdlginciden>() == QDialog::Accepted && vacia)
        guardada();
}

// Same placement as the documents page: existing layout or a new vertical one, zero margins.
TPaginaIncidencias *colocarpaginaincidencias(QWidget *contenedor)
{
    auto *pagina = new TPaginaIncidencias(contenedor);
    auto *layout = contenedor->layout() ? contenedor->layout() : new QVBoxLayout(contenedor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pagina);
    return pagina;
}
