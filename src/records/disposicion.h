// Small layout pieces of the supplier and contact dialogs: a label with its
// control in a grid, widths in characters, the read-only name beside a
// lookup field and the web image button.
#pragma once

#include <QString>

class DBText;
class QGridLayout;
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
