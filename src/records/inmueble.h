// The property rules the property windows share: the totals of the billing
// lines, the save of a billing line together with its property, the photo
// names and numbers, the zoom that fits a photo, the delete of a property
// with what hangs from it, and the supplier picker the code fields use.
#pragma once

#include <QSize>
#include <QString>

#include <functional>

namespace engine { class Dataset; class Table; }

// Sums of the calculated base, biva and birpf over every line of a
// property's billing lines (the detail dataset, first to last).
struct Totales {
    double base = 0;
    double biva = 0;
    double birpf = 0;
};
Totales sumalineas(engine::Dataset &lineas);

// Writes the totals into the property row (edit, assign, post, edit again).
// Apagar is Base + Biva - Birpf, rounded to 2 decimals when redondear.
void ponertotales(engine::Dataset &inmueble, const Totales &t, bool redondear);

// Saves the billing line being edited in lineas with its property, in one
// transaction: the property row first (so that a new property whose code is
// taken stores nothing), then the line, then the property's totals (Apagar
// not rounded); the property is left in edit state. On any failure
// everything is rolled back, the property and the line are left in the
// state and with the values they had, and the error is raised again.
void guardarlinea(engine::Table &inmueble, engine::Table &lineas);

// The totals after a line was deleted (or not): Apagar rounded to 2 decimals.
void recalculartotales(engine::Dataset &inmueble, engine::Dataset &lineas);

// "A_" + code + "_" + number + ".jpg", numbers without decimals.
QString nombrefoto(double codigo, double numero);
// True when foto is the own name of the photo row (ref, numero), the one
// nombrefoto gives it: only such a file goes with its row.
bool fotopropia(const QString &foto, double ref, double numero);
// True when a row of the photos table (any property) names the file foto.
bool fotoenuso(engine::Table &fotos, const QString &foto);
// The number of the next photo: the Auto of the last photo + 1, or 1.
double siguientefoto(engine::Dataset &fotos);
// The zoom percent that fits a picture in a view with a small margin: the
// smaller of round-half-even(view / picture x 100) - 1 over both sides.
int zoomfoto(QSize vista, QSize foto);

// The photos folder (carpetafotos), created when missing; NuvraError naming
// it when it cannot be.
QString carpetafotosexistente();

// Deletes the current property with its billing lines, its photos (rows and
// files) and its documents (rows and the copies in the documents folder) in
// one transaction; its invoices stay. The rows are found by the property's
// code on their own, whatever range or master the tables stand on. Photo
// files and document copies are removed only once the rows are gone: a
// photo file only when it is its row's own name and no row names it any
// more, a copy only when it lies inside the documents folder.
void borrarinmueble(engine::Table &inmueble, engine::Table &lineas, engine::Table &fotos,
                    engine::Table &documentos);

// The supplier picker the supplier code fields open (F2 and their buttons):
// it answers whether a supplier was picked, with the suppliers table left on
// it. The supplier browse as a picker unless a caller (a test) replaces it.
std::function<bool()> &selectorproveedor();
