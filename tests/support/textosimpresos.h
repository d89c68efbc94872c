// Where the texts of a report land on its pages: the boxes of the texts of
// prepared pages and of the words of a PDF file, and the pairs of them that
// print one over the other.
#pragma once

#include "printing/preparedreport.h"

#include <QVariantMap>

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

namespace engine { class Table; }

namespace textosimpresos {

struct Caja {
    QString texto;
    QRectF rect;                       // mm on prepared pages, points in a PDF
};

// The texts of a prepared page, each in the box its lines fill.
QVector<Caja> cajas(const PreparedPage &page);
// The words of each page of a PDF file as pdftotext -bbox reads them; no
// pages when it cannot read the file.
QVector<QVector<Caja>> palabraspdf(const QString &fichero);
// The pairs of boxes that overlap by more than margen in both directions,
// each described with its two texts and boxes.
QStringList solapes(const QVector<Caja> &cajas, double margen);

// A text of largo letters of the widest capital: in words of seven
// letters, or as one word.
QString lleno(int largo, bool espacios);
// Appends and posts a row of the table with the values given and every
// other stored text field of more than one letter full (see lleno).
void filallena(engine::Table *tabla, QVariantMap valores, bool espacios);

// The pages of a report and the PDF written from them into fichero: no two
// texts of a page lie one over the other, and the full texts of filallena
// are printed, in words and as one word (whole or cut with an ellipsis).
void compruebasinsolapes(const PreparedReport &p, const QString &fichero);

} // namespace textosimpresos
