/*
 * Browses the payments of dm1->cobp in a grid of date, invoice, comment and amount, above which a
 * bold read-only line shows the supplier name given through setNombre. Its toolbar keeps delete
 * but hides index, key, new and edit, and the navigator only moves between rows. A delete checks
 * the user's "B" right under the window's title, snapshots the chosen row and deletes it inside a
 * transaction after re-checking it. Closing clears the range and index left on the shared cobp
 * table.
 */
#include "pagbrw.h"

#include "filaelegida.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/tienederecho.h"
#include "shell/ventanas.h"

#include "engine/database.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbgrid.h"
#include "forms/dbnavigator.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>

Tbrwpag::Tbrwpag(QWidget *parent)
    : Twndbrowers(parent)
    , Edit1(new QLineEdit)
{
    setObjectName(QStringLiteral("Tbrwpag"));
    // Its delete belongs to the pending payments' rights.
    setTitulo(QStringLiteral("Pagos pendientes"));
    setWindowTitle(QStringLiteral("Histórico de pagos"));
    setTabla(dm1->cobp);
    DBGrid1->setColumns({GridColumn(QStringLiteral("Fecha"), QStringLiteral("Fecha"), 85),
                         GridColumn(QStringLiteral("Factura"), QStringLiteral("Factura"), 110),
                         GridColumn(QStringLiteral("Comentario"), QStringLiteral("Comentario"), 220),
                         GridColumn(QStringLiteral("Importe"), QStringLiteral("Importe"), 95)});
    // A widget placed on a QToolBar is hidden through its action, so the loop hides the actions
    // whose widgets are the index, key, new and edit controls.
    for (QAction *a : tbopciones->actions()) {
        QWidget *w = tbopciones->widgetForAction(a);
        if (w == indice || w == clave || w == nuevo || w == editar)
            a->setVisible(false);
    }
    navegador->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next
                                 | DBNavigator::Last);

    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setFrame(false);
    Edit1->setFocusPolicy(Qt::NoFocus);
    QFont negrita = Edit1->font();
    negrita.setBold(true);
    Edit1->setFont(negrita);
    // The name line is put above the grid only when the central widget's layout is a box layout.
    if (auto *v = qobject_cast<QBoxLayout *>(centralWidget()->layout()))
        v->insertWidget(0, Edit1);
    resize(560, 360);
}

Tbrwpag::~Tbrwpag() = default;

void Tbrwpag::setNombre(const QString &nombre)
{
    Edit1->setText(nombre);
}

void Tbrwpag::showEvent(QShowEvent *event)
{
    Twndbrowers::showEvent(event);
    // The grid takes the focus on the first show only; later shows leave the focus where the user
    // left it.
    if (!m_mostrada) {
        m_mostrada = true;
        DBGrid1->setFocus();
    }
}

bool Tbrwpag::borrarClick()
{
    // The pending payment it reduced stays as it is.
    engine::Table *cobp = dm1->cobp;
    try {
        // Each refusal returns false: first the right, then a chosen row, then the confirmation.
        // The row is snapshotted before the user is asked, so the later check compares against the
        // row the user saw.
        if (!tienederecho(usuarioactual, titulo(), QStringLiteral("B")))
            return false;
        if (!registroelegido(cobp))
            return false;
        const FilaElegida elegida(cobp);
        if (!confirmaborrar())
            return false;
        {
            // elegida.comprobar runs inside the transaction, before the delete. Any exception here
            // leaves commit uncalled; the catch below shows it and reports false.
            engine::Transaction transaccion(cobp->database());
            elegida.comprobar();
            cobp->deleteRecord();
            transaccion.commit();
        }
        // The grid's position is adjusted only after the delete has been committed.
        ajustaposicion(cobp);
        return true;
    } catch (...) {
        Application::showException(std::current_exception());
        return false;
    }
}

void Tbrwpag::closeEvent(QCloseEvent *event)
{
    if (dm1) {
        try {
            // Clearing errors are swallowed so that the window still closes. The range and index
            // are dropped so the next user of dm1->cobp finds the table without them.
            dm1->cobp->cancelRange();
            dm1->cobp->setIndexName(QString());
        } catch (...) {
        }
    }
    Twndbrowers::closeEvent(event);
}
