#include "disposicion.h"

#include "forms/dbtext.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

void fila(QGridLayout *grid, int row, int col, const QString &texto, QWidget *campo, int span)
{
    auto *l = new QLabel(texto);
    l->setBuddy(campo);
    grid->addWidget(l, row, col);
    grid->addWidget(campo, row, col + 1, 1, span);
}

int ancho(QWidget *w, int caracteres)
{
    return w->fontMetrics().averageCharWidth() * caracteres + 12;
}

DBText *nombrebusqueda(engine::Dataset *tabla, const QString &campo)
{
    auto *t = new DBText(tabla, campo);
    t->setObjectName(campo);
    t->setFrameShape(QFrame::StyledPanel);
    t->setFrameShadow(QFrame::Sunken);
    t->setMinimumWidth(t->fontMetrics().averageCharWidth() * 20);
    t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    t->setAutoFillBackground(true);
    t->setBackgroundRole(QPalette::Button);
    return t;
}

QToolButton *botonweb(const QString &nombre)
{
    auto *b = new QToolButton;
    b->setObjectName(nombre);
    b->setToolTip(QStringLiteral("Visitar página web"));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 90, 170), 1.4));
    p.setBrush(QColor(200, 225, 250));
    p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5.5, 1.5, 7, 15));
    p.drawLine(QPointF(1.5, 9), QPointF(16.5, 9));
    p.drawLine(QPointF(3, 5), QPointF(15, 5));
    p.drawLine(QPointF(3, 13), QPointF(15, 13));
    p.end();
    b->setIcon(QIcon(pixmap));
    return b;
}
