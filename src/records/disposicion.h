// Small layout pieces of the record dialogs: a label with its control in a
// grid, widths in characters, the read-only name beside a lookup field, the
// web image button and the bank-details group.
#pragma once

#include <QString>

#include <functional>

class DBEdit;
class DBText;
class QGridLayout;
class QGroupBox;
class QToolButton;
class QWidget;
namespace engine { class Dataset; }

// A label and its control in a grid, the control spanning span columns.
void fila(QGridLayout *grid, int row, int col, const QString &texto, QWidget *campo, int span = 1);
// Pixels for a box of n characters in w's font.
int ancho(QWidget *w, int caracteres);
// A read-only box showing the name a lookup field finds.
DBText *nombrebusqueda(engine::Dataset *tabla, const QString &campo);
// The small globe beside a web address box ("Visitar página web").
QToolButton *botonweb(const QString &nombre);

// The " Datos bancarios " group of the tenant and supplier dialogs: entity,
// branch, check digits and an account of anchocuenta characters on one line,
// then the bank's name, address, town and province. caja makes each box of
// the dialog's table; rows from 5 on are free for the caller's own.
struct DatosBancarios {
    QGroupBox *grupo;
    QGridLayout *rejilla;
    DBEdit *entidad, *oficina, *dc, *ccc, *nb, *db, *pb, *prb;
};
DatosBancarios datosbancarios(const std::function<DBEdit *(const QString &)> &caja, int anchocuenta);
