/*
 * A record dialog over dm1->cta, with two edits from caja, one for CODIGO and one for NOMBRE. They
 * sit in a two-column grid beside labels whose buddies point at them, and both are passed to
 * setCajas.
 */
#include "cuentdlg.h"

#include "shell/datos.h"

#include "forms/dbedit.h"

#include <QGridLayout>
#include <QLabel>

Tdlgcuent::Tdlgcuent(QWidget *parent)
    : TDlgRegistro(dm1->cta, parent)
{
    setWindowTitle(QStringLiteral("Cuentas"));
    DBEdit *DBEdit1 = caja(QStringLiteral("CODIGO"));
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    // The code edit is capped at about 16 characters, while the name edit is at least 34 wide.
    DBEdit1->setMaximumWidth(DBEdit1->fontMetrics().averageCharWidth() * 16 + 12);
    DBEdit *DBEdit2 = caja(QStringLiteral("NOMBRE"));
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit2->setMinimumWidth(DBEdit2->fontMetrics().averageCharWidth() * 34);

    auto *grid = new QGridLayout(cuerpo());
    grid->setContentsMargins(12, 12, 12, 12);
    auto *lcodigo = new QLabel(QStringLiteral("Código"));
    lcodigo->setBuddy(DBEdit1);
    auto *lnombre = new QLabel(QStringLiteral("Descripción"));
    lnombre->setBuddy(DBEdit2);
    grid->addWidget(lcodigo, 0, 0);
    grid->addWidget(DBEdit1, 0, 1);
    grid->addWidget(lnombre, 1, 0);
    grid->addWidget(DBEdit2, 1, 1);
    grid->setColumnStretch(1, 1);
    // The empty third row takes the extra height, which keeps both fields at the top.
    grid->setRowStretch(2, 1);
    setTabOrder(DBEdit1, DBEdit2);

    setCajas(DBEdit1, DBEdit2);
}

Tdlgcuent::~Tdlgcuent() = default;
