/*
 * Builds small layout pieces for the record dialogs and returns them for the caller to place.
 * These are a label with its buddy control in a grid, a pixel width for a count of average
 * characters, and a framed text box bound to a dataset field. They also include a tool button with
 * a globe icon painted at run time, and the bank-details group. The bank group's boxes come from
 * the caller's caja factory, so they bind to whatever table that factory uses.
 */
#include "disposicion.h"

#include "forms/dbedit.h"
#include "forms/dbtext.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

void fila(QGridLayout *grid, int row, int col, const QString &texto, QWidget *campo, int span)
{
    // The label gets the control as its buddy, so the label's mnemonic moves the focus there; the
    // control starts one column to the right of the label.
    auto *l = new QLabel(texto);
    l->setBuddy(campo);
    grid->addWidget(l, row, col);
    grid->addWidget(campo, row, col + 1, 1, span);
}

int ancho(QWidget *w, int caracteres)
{
    // Average character width times the count, plus a fixed 12 pixels: 7-pixel characters and 10
    // characters give 7 * 10 + 12 = 82.
    return w->fontMetrics().averageCharWidth() * caracteres + 12;
}

DBText *nombrebusqueda(engine::Dataset *tabla, const QString &campo)
{
    auto *t = new DBText(tabla, campo);
    t->setObjectName(campo);
    t->setFrameShape(QFrame::StyledPanel);
    t->setFrameShadow(QFrame::Sunken);
    // At least 20 average characters wide, so short names still show in full.
    t->setMinimumWidth(t->fontMetrics().averageCharWidth() * 20);
    // One line high, as the box beside it: spare height of the form goes elsewhere.
    t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Filled with the palette's Button colour rather than showing the window behind it.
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
    // An 18x18 globe on a transparent pixmap: an outline circle, a narrower ellipse inside it and
    // three horizontal lines, so no image file is needed.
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
    // The painter is ended before the pixmap becomes an icon, so painting on it is finished.
    p.end();
    b->setIcon(QIcon(pixmap));
    return b;
}

DatosBancarios datosbancarios(const std::function<DBEdit *(const QString &)> &caja, int anchocuenta)
{
    DatosBancarios d;
    d.grupo = new QGroupBox(QStringLiteral(" Datos bancarios "));
    d.rejilla = new QGridLayout(d.grupo);
    d.entidad = caja(QStringLiteral("ENTIDAD"));
    d.oficina = caja(QStringLiteral("OFICINA"));
    d.dc = caja(QStringLiteral("DC"));
    d.ccc = caja(QStringLiteral("CCC"));
    auto *cuenta = new QHBoxLayout;
    // Each account box gets its label and a fixed width for n zeros: 4 for the entity and the
    // branch, 2 for the check digits, and anchocuenta for the account.
    for (auto [texto, e, n] : {std::tuple{"Entidad", d.entidad, 4}, std::tuple{"Oficina", d.oficina, 4},
                               std::tuple{"D.C.", d.dc, 2}, std::tuple{"Cuenta", d.ccc, anchocuenta}}) {
        // Wide enough for every digit the field holds, whatever the font.
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(n, QLatin1Char('0'))) + 16);
        auto *l = new QLabel(QString::fromUtf8(texto));
        l->setBuddy(e);
        cuenta->addWidget(l);
        cuenta->addWidget(e);
    }
    // The stretch keeps the fixed-width boxes packed to the left; the whole line spans both grid
    // columns of row 0.
    cuenta->addStretch();
    d.rejilla->addLayout(cuenta, 0, 0, 1, 2);
    d.nb = caja(QStringLiteral("NB"));
    d.db = caja(QStringLiteral("DB"));
    d.pb = caja(QStringLiteral("PB"));
    d.prb = caja(QStringLiteral("PRB"));
    // The bank's name, address, town and province take rows 1 to 4, with labels in column 0 and
    // boxes in column 1.
    fila(d.rejilla, 1, 0, QStringLiteral("Nombre"), d.nb);
    fila(d.rejilla, 2, 0, QStringLiteral("Dirección"), d.db);
    fila(d.rejilla, 3, 0, QStringLiteral("Población"), d.pb);
    fila(d.rejilla, 4, 0, QStringLiteral("Provincia"), d.prb);
    return d;
}
