/*
 * A window of the collections in dm1->cob, which the caller has ranged on one property, shown in a
 * read-only grid with a four-button navigator, and two actions on the current row: delete it and
 * print its receipt. Both actions return at once unless registroelegido confirms that cob stands
 * on the row the user chose. A delete also keeps a FilaElegida of that row before asking for
 * confirmation, and checks it again inside the transaction that deletes. On closing, the window
 * saves its placement and takes the range and the index off cob.
 */
#include "cobbrw.h"

#include "cuentascontables.h"
#include "filaelegida.h"
#include "recibo.h"

#include "shell/datos.h"
#include "shell/ventanas.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbgrid.h"
#include "forms/dbnavigator.h"
#include "forms/windowplacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tbrwcob::Tbrwcob(const QString &descripcion, QWidget *parent)
    : QMainWindow(parent)
    , Edit1(new QLineEdit)
    , borrar(new QPushButton(QStringLiteral("Suprimir")))
    , irecibo(new QPushButton(QStringLiteral("Imprimir Recibo")))
    , salir(new QPushButton(QStringLiteral("Salir")))
    , navegador(new DBNavigator)
    , DBGrid1(new DBGrid)
{
    setObjectName(QStringLiteral("Tbrwcob"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Histórico de cobros"));
    // The placement is stored under the window's objectName, so setObjectName must run before this
    // line.
    RegAuto1 = std::make_unique<WindowPlacement>(QStringLiteral("ovantibill"), objectName());

    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setText(descripcion);
    Edit1->setEnabled(false);
    // Wide enough for about 36 average characters of the property's description.
    Edit1->setMinimumWidth(Edit1->fontMetrics().averageCharWidth() * 36);
    borrar->setObjectName(QStringLiteral("borrar"));
    irecibo->setObjectName(QStringLiteral("irecibo"));
    salir->setObjectName(QStringLiteral("salir"));
    // The buttons take no focus, so a click leaves the focus on the grid and on its current row.
    for (QPushButton *b : {borrar, irecibo, salir})
        b->setFocusPolicy(Qt::NoFocus);
    navegador->setObjectName(QStringLiteral("navegador"));
    navegador->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next
                                 | DBNavigator::Last);
    // The navigator and the grid share dm1->cob, so both move the same current record that borrar
    // and irecibo act on.
    navegador->setDataset(dm1->cob);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataset(dm1->cob);
    // Each column gives a field of cob, its heading and its width in pixels; for example, nomcli
    // is shown under "Nombre" at 200.
    DBGrid1->setColumns({GridColumn(QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80),
                         GridColumn(QStringLiteral("Serie"), QStringLiteral("Serie"), 40),
                         GridColumn(QStringLiteral("Factura"), QStringLiteral("Factura"), 60),
                         GridColumn(QStringLiteral("nomcli"), QStringLiteral("Nombre"), 200),
                         GridColumn(QStringLiteral("Comentario"), QStringLiteral("Comentario"), 180),
                         GridColumn(QStringLiteral("Importe"), QStringLiteral("Importe"), 85),
                         GridColumn(QStringLiteral("Fpago"), QStringLiteral("Fpago"), 50)});
    DBGrid1->setRowSelect(true);
    // Cell edits are refused; a collection leaves this window only through Suprimir.
    DBGrid1->setDataReadOnly(true);
    DBGrid1->setBackgroundColor(DBGrid::infoColor());
    connect(borrar, &QPushButton::clicked, this, &Tbrwcob::borrarClick);
    connect(irecibo, &QPushButton::clicked, this, &Tbrwcob::ireciboClick);
    // Salir goes through close, and so through closeEvent, which saves the placement and clears
    // cob's range.
    connect(salir, &QPushButton::clicked, this, &QWidget::close);

    auto *arriba = new QHBoxLayout;
    arriba->addWidget(new QLabel(QStringLiteral("Inmueble")));
    arriba->addWidget(Edit1);
    arriba->addStretch();
    arriba->addWidget(navegador);
    arriba->addWidget(borrar);
    arriba->addWidget(irecibo);
    arriba->addWidget(salir);
    auto *central = new QWidget;
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(6, 6, 6, 6);
    v->addLayout(arriba);
    // Stretch 1 gives all the extra height to the grid; the button row keeps its height.
    v->addWidget(DBGrid1, 1);
    setCentralWidget(central);
    resize(820, 380);
    // A window of its own: over the window that opens it until it has a
    // place of its own, not in the screen's corner over the menu bar.
    if (!RegAuto1->restoreAll(this))
        centrarsobre(this, ventanaactiva());
}

Tbrwcob::~Tbrwcob() = default;

void Tbrwcob::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Unlike the dialogs, the grid gets the focus on every show, not only the first.
    DBGrid1->setFocus();
}

void Tbrwcob::closeEvent(QCloseEvent *event)
{
    if (RegAuto1)
        RegAuto1->saveAll(this);
    try {
        // dm1 is checked because it may be gone by the time the window closes; an error is shown,
        // and the close is still accepted.
        if (dm1) {
            dm1->cob->cancelRange();
            dm1->cob->setIndexName(QString());
        }
    } catch (...) {
        Application::showException(std::current_exception());
    }
    event->accept();
}

void Tbrwcob::borrarClick()
{
    try {
        engine::Table *cob = dm1->cob;
        if (!registroelegido(cob))
            return;
        // The chosen row is recorded before the confirmation dialog, so that comprobar can compare
        // against it later, after the dialog has been open for a while.
        const FilaElegida elegida(cob);
        if (!confirmaborrar())
            return;
        {
            // comprobar and deleteRecord run in the same transaction; commit is reached only when
            // both succeed, and any throw skips it.
            engine::Transaction transaccion(cob->database());
            elegida.comprobar();
            cob->deleteRecord();
            transaccion.commit();
        }
        // The grid's position is adjusted only after the transaction's scope has closed.
        ajustaposicion(cob);
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

void Tbrwcob::ireciboClick()
{
    try {
        engine::Table *cob = dm1->cob;
        // The receipt of the collection the user stands on, never of the
        // one a re-read put in the place of one another user deleted.
        if (!registroelegido(cob))
            return;
        // The invoice text joins series and number; for example, Serie "A" and Factura 12 give
        // "A12", with the number written by textonumero and never with an exponent.
        imprimirrecibo((*cob)["Cliente"].asFloat(),
                       (*cob)["Serie"].asString() + textonumero((*cob)["Factura"].asFloat()),
                       (*cob)["Importe"].asFloat(), (*cob)["Concepto"].asString(), this);
    } catch (...) {
        Application::showException(std::current_exception());
    }
}
