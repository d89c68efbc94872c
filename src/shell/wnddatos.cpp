/*
 * Builds the base edit dialog: a body widget for descendants above a bottom panel holding Aceptar,
 * Cancelar and a status bar. Every way of closing, by button or title bar, ends in done, which
 * asks FormCloseQuery before letting QDialog close. showEvent hooks every grid placed by then, so
 * that Enter moves to the grid's next column.
 */
#include "wnddatos.h"

#include "ventanas.h"

#include "forms/dbgrid.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TWndDatos::TWndDatos(QWidget *parent)
    : QDialog(parent)
    , Panel1(new QWidget(this))
    , StatusBar1(new QStatusBar(Panel1))
    , aceptar(new QPushButton(QStringLiteral("Aceptar"), Panel1))
    , cancelar(new QPushButton(QStringLiteral("Cancelar"), Panel1))
    , m_cuerpo(new QWidget(this))
{
    // The frame has a close button but no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    aceptar->setObjectName(QStringLiteral("aceptar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    // No default button: Enter in a field moves on and never closes the
    // dialog; Enter on a focused button presses it (the keyboard rules).
    aceptar->setAutoDefault(false);
    cancelar->setAutoDefault(false);
    m_cuerpo->setObjectName(QStringLiteral("cuerpo"));

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto *panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(8, 4, 8, 0);
    panel->addLayout(botones);
    panel->addWidget(StatusBar1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_cuerpo, 1);
    layout->addWidget(Panel1);

    // Both buttons go through done, so the close query also vets Aceptar and Cancelar.
    connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TWndDatos::~TWndDatos() = default;

void TWndDatos::done(int r)
{
    // A call made while the close query is running is ignored, so the query is never asked twice
    // at once.
    if (m_closing)
        return;
    m_closing = true;
    // Stored before the query so FormCloseQuery can read it through resultadomodal.
    m_resultado = r;
    bool puede = false;
    try {
        puede = FormCloseQuery();
    } catch (...) {
        // The guard is reset before rethrowing; otherwise every later close would be ignored.
        m_closing = false;
        throw;
    }
    m_closing = false;
    // A refused query leaves the dialog open and unchanged.
    if (puede)
        QDialog::done(r);
}

bool TWndDatos::FormCloseQuery()
{
    return m_tabla ? cierraficha(this, m_tabla) : true;
}

bool TWndDatos::FormKeyPress(QObject *watched, QKeyEvent *event)
{
    auto *grid = qobject_cast<DBGrid *>(watched);
    // Only Return or Enter on a DBGrid is handled; other keys and widgets go on as usual.
    if (!grid || (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter))
        return false;
    grid->selectNextColumn();
    return true;
}

bool TWndDatos::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && FormKeyPress(watched, static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TWndDatos::showEvent(QShowEvent *event)
{
    // Key preview for the grids the descendant has placed by now.
    for (DBGrid *grid : findChildren<DBGrid *>()) {
        // Removing first keeps a single filter per grid when the dialog is shown again.
        grid->removeEventFilter(this);
        grid->installEventFilter(this);
    }
    QDialog::showEvent(event);
}

void TWndDatos::closeEvent(QCloseEvent *event)
{
    // The title bar's close button is "Cancelar".
    event->ignore();
    reject();
}
