/*
 * A browse of the cash movements in dm1->caixa, limited to the day chosen in a date box above the
 * grid. FormCreate and every date change set a one-day range on the Fecha;Autonum order. New and
 * edit put the record into insert or edit, open Tdlgcaixa, and cancel whatever it leaves pending.
 * Delete checks that the day is still open, once before the confirmation and again inside a
 * transaction. A toolbar button switches the posted mark Contabil between S and N.
 */
#include "caixabrw.h"

#include "caixadlg.h"
#include "cierrecajdlg.h"
#include "filaelegida.h"

#include "shell/datos.h"
#include "shell/ventanas.h"

#include "engine/database.h"
#include "engine/engineerror.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbgrid.h"
#include "forms/dbnavigator.h"

#include <QBoxLayout>
#include <QDateEdit>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

namespace {

// The book's order: by day, then in the order the lines were written. The
// table's key is the line number alone, so the day's range needs this order.
const QString ordendia = QStringLiteral("Fecha;Autonum");

} // namespace

Tbrwcaixa::Tbrwcaixa(QWidget *parent)
    : Twndbrowers(parent)
    , mfecha(new QDateEdit)
{
    setObjectName(QStringLiteral("Tbrwcaixa"));
    setWindowTitle(QStringLiteral("Movimientos de caja"));
    setTabla(dm1->caixa);
    setTecladonumerico(true);
    ocultarbusqueda();
    bestado = anadirboton(QStringLiteral("bestado"), QStringLiteral("Cambiar estado contable"), QIcon());
    bestado->setText(QStringLiteral("Cambiar estado contable"));
    bestado->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(bestado, &QToolButton::clicked, this, &Tbrwcaixa::bestadoClick);

    DBGrid1->setColumns({GridColumn(QStringLiteral("Cuenta"), QStringLiteral("Cuenta"), 95),
                         GridColumn(QStringLiteral("Concept"), QStringLiteral("Concepto"), 260),
                         GridColumn(QStringLiteral("Inmueble"), QStringLiteral("Inmueble"), 60),
                         GridColumn(QStringLiteral("nvivienda"), QStringLiteral("Descripción"), 160),
                         GridColumn(QStringLiteral("Debe"), QStringLiteral("Debe"), 85),
                         GridColumn(QStringLiteral("Haber"), QStringLiteral("Haber"), 85),
                         GridColumn(QStringLiteral("Fpago"), QStringLiteral("Fpago"), 45),
                         GridColumn(QStringLiteral("Contabil"), QStringLiteral("Conta"), 45),
                         GridColumn(QStringLiteral("nomcta"), QStringLiteral("Cuenta"), 180)});
    // Rows are read-only in the grid; movements change only through the dialog.
    DBGrid1->setRowSelect(true);
    DBGrid1->setDataReadOnly(true);

    mfecha->setObjectName(QStringLiteral("mfecha"));
    mfecha->setCalendarPopup(true);
    mfecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    mfecha->setDate(QDate::currentDate());
    connect(mfecha, &QDateEdit::dateChanged, this, &Tbrwcaixa::mfechaChange);
    // Once a date has been typed, focus returns to the grid.
    connect(mfecha, &QDateEdit::editingFinished, this, [this] { DBGrid1->setFocus(); });
    auto *panel = new QWidget;
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(6, 4, 6, 4);
    auto *l = new QLabel(QStringLiteral("Fecha"));
    l->setBuddy(mfecha);
    h->addWidget(l);
    h->addWidget(mfecha);
    h->addStretch();
    // The date panel is put at the top of the central layout only when that layout is a
    // QBoxLayout.
    if (auto *v = qobject_cast<QBoxLayout *>(centralWidget()->layout()))
        v->insertWidget(0, panel);
    resize(1100, 440);
}

Tbrwcaixa::~Tbrwcaixa() = default;

void Tbrwcaixa::FormCreate()
{
    Twndbrowers::FormCreate();
    Application::attempt([this] {
        engine::Table *caixa = dm1->caixa;
        // The old range is cancelled before the index changes, because a range applies to the
        // current index fields. setRange(dia, dia) then bounds the first field, Fecha, so every
        // line of that day is included whatever its Autonum.
        caixa->cancelRange();
        caixa->setIndexFieldNames(ordendia);
        const QDate dia = mfecha->date();
        caixa->setRange(dia, dia);
        caixa->first();
        return true;
    });
}

void Tbrwcaixa::showEvent(QShowEvent *event)
{
    Twndbrowers::showEvent(event);
    DBGrid1->setFocus();
}

void Tbrwcaixa::mfechaChange()
{
    Application::attempt([this] {
        const QDate dia = mfecha->date();
        // The index is already the day order set in FormCreate, so only the range moves.
        dm1->caixa->setRange(dia, dia);
        dm1->caixa->first();
        return true;
    });
}

bool Tbrwcaixa::nuevoClick()
{
    return Application::attempt([this] {
        engine::Table *caixa = dm1->caixa;
        caixa->last();
        // The new movement takes the shown day and starts as an own account (O) with no account
        // and payment method 1.
        caixa->append();
        (*caixa)["Fecha"].setValue(mfecha->date());
        (*caixa)["Tipocta"].setAsString(QStringLiteral("O"));
        (*caixa)["Cuenta"].setAsString(QString());
        (*caixa)["Fpago"].setAsFloat(1);
        abrirdialogo<Tdlgcaixa>();
        // If the dialog closes without saving, the insert still pending is cancelled so that the
        // table is not left in insert state.
        if (caixa->isEditing())
            caixa->cancel();
        return true;
    });
}

bool Tbrwcaixa::editarClick()
{
    return Application::attempt([] {
        engine::Table *caixa = dm1->caixa;
        ajustaposicion(caixa);
        // An empty day returns false without opening the dialog.
        if (caixa->isEmpty())
            return false;
        caixa->edit();
        abrirdialogo<Tdlgcaixa>();
        if (caixa->isEditing())
            caixa->cancel();
        return true;
    });
}

bool Tbrwcaixa::borrarClick()
{
    return Application::attempt([] {
        engine::Table *caixa = dm1->caixa;
        if (!registroelegido(caixa))
            return false;
        const QString accion = QStringLiteral("No se puede borrar el movimiento de caja");
        const QDate dia = (*caixa)["Fecha"].value().toDate();
        // compruebadiaabierto's refusal ends the lambda inside Application::attempt, so a closed
        // day is refused before the user is even asked to confirm.
        compruebadiaabierto(caixa->database(), dia, accion);
        // The chosen row is recorded so that comprobar can check, inside the transaction, that it
        // is still the same movement.
        const FilaElegida elegida(caixa);
        if (!confirmaborrar())
            return false;
        {
            // Again under the writer turn: a close may have come meanwhile,
            // or another user changed or deleted the movement.
            engine::Transaction transaccion(caixa->database());
            elegida.comprobar();
            compruebadiaabierto(caixa->database(), dia, accion);
            caixa->deleteRecord();
            transaccion.commit();
        }
        ajustaposicion(caixa);
        return true;
    });
}

void Tbrwcaixa::bestadoClick()
{
    engine::Table *caixa = dm1->caixa;
    // The pending edit is cancelled and any error while cancelling is swallowed, so a failed
    // cancel does not replace the error being handled.
    const auto deshacer = [caixa] {
        try {
            if (caixa->isEditing())
                caixa->cancel();
        } catch (...) {
        }
    };
    try {
        if (!registroelegido(caixa))
            return;
        caixa->edit();
        engine::Field &contabil = (*caixa)["Contabil"];
        // Only "S" becomes "N"; any other value, empty included, becomes "S".
        contabil.setAsString(contabil.asString() == QLatin1String("S") ? QStringLiteral("N")
                                                                      : QStringLiteral("S"));
        caixa->post();
    } catch (const engine::EngineError &e) {
        // The mark stays as it was, without a word; a line another user
        // deleted is said, or the user would take the mark of the line now
        // shown for switched.
        deshacer();
        if (e.code() == engine::RecordNotFound)
            Application::showException(std::current_exception());
    } catch (...) {
        deshacer();
    }
}

void abrirventanacaixa()
{
    abrirventana<Tbrwcaixa>(false);
}
