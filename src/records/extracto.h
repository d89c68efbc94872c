// The statement of a property: what it has earned (the base of its client
// invoices), what it has cost (the bases of its supplier invoices) and the
// difference, built into a statement table of the user's own session and
// printed through the report file "extracto vivienda.qr2".
#pragma once

#include "printing/report.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace engine { class Table; }

// One row of a statement; a null amount is an empty cell.
struct FilaExtracto {
    QDate fecha;
    QString concepto;
    QVariant debe;    // income
    QVariant haber;   // expense
    QVariant saldo;   // the three summary rows
    bool operator==(const FilaExtracto &) const = default;
};

// The rows of the statement of property inmueble as of hoy, read from the
// company's tables with queries of their own (the shared cursors stay as
// they are): one row per client invoice (its total base), the income
// summary, one row per supplier invoice (its bases and exempt base), the
// expense summary and the difference.
QList<FilaExtracto> calcularextracto(double inmueble, const QDate &hoy = QDate::currentDate());

// The statement table of this session: extracto.db in the folder carpeta
// (the user's temporary folder), created when missing, opened.
std::unique_ptr<engine::Table> abrirtablaextracto(const QString &carpeta);
// Empties the statement table and writes the rows into it, in one transaction.
void escribirextracto(engine::Table &tabla, const QList<FilaExtracto> &filas);

// The report file of the statement and its shipped layout over the source
// "extracto"; the file is written into the report folder when missing.
inline const QString ficheroinformeextracto = QStringLiteral("extracto vivienda.qr2");
Report informeextracto();
void escribeinformeextracto(const QString &carpetareport);
