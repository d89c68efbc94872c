/*
 * Shows the rows of an error table in a read-only grid with a navigator. The dialog owns its table
 * through m_table and exposes it as Table1. The caller sets up and opens Table1, then calls
 * mostrar, which binds the grid and the navigator to it. The destructor unbinds both before the
 * table is freed.
 */
#include "uerrorbrw.h"

#include "engine/table.h"
#include "forms/dbgrid.h"
#include "forms/dbnavigator.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

Terrorbrw::Terrorbrw(QWidget *parent)
    : QDialog(parent), m_table(std::make_unique<engine::Table>())
{
    setObjectName(QStringLiteral("errorbrw"));
    setWindowTitle(QStringLiteral("Visualizador de errores"));
    Table1 = m_table.get();
    Table1->setObjectName(QStringLiteral("Table1"));
    Table1->setReadOnly(true);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataReadOnly(true);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBNavigator1 = new DBNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    // Only the four movement buttons are shown, matching the read-only table and grid.
    DBNavigator1->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next | DBNavigator::Last);
    cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    cerrar->setObjectName(QStringLiteral("cerrar"));
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(DBNavigator1);
    bottom->addStretch();
    bottom->addWidget(cerrar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1);
    layout->addLayout(bottom);
    resize(900, 360);
}

Terrorbrw::~Terrorbrw()
{
    // Members are destroyed before the QDialog base deletes its child widgets, so m_table would be
    // freed while the grid and navigator still pointed at it; detaching them first avoids that.
    DBGrid1->setDataset(nullptr);
    DBNavigator1->setDataset(nullptr);
}

void Terrorbrw::mostrar()
{
    // The dataset is attached before the columns are set, and the navigator last; each column
    // picks a field of the table by name, shown in this order with these headers.
    DBGrid1->setDataset(Table1);
    DBGrid1->setColumns({GridColumn{QStringLiteral("ErrorMessage"), QStringLiteral("Error Message"), 380},
                         GridColumn{QStringLiteral("ErrorCode"), QStringLiteral("Error Code"), 85},
                         GridColumn{QStringLiteral("ErrorLevel"), QStringLiteral("Error Level"), 85},
                         GridColumn{QStringLiteral("Drive"), QStringLiteral("Drive"), 40},
                         GridColumn{QStringLiteral("Directory"), QStringLiteral("Directory"), 160},
                         GridColumn{QStringLiteral("TableName"), QStringLiteral("Table Name"), 90},
                         GridColumn{QStringLiteral("Extension"), QStringLiteral("Extension"), 75},
                         GridColumn{QStringLiteral("ErrorDate"), QStringLiteral("Date"), 80},
                         GridColumn{QStringLiteral("ErrorTime"), QStringLiteral("Time"), 70}});
    DBNavigator1->setDataset(Table1);
}
