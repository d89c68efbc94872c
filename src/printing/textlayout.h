// The lines of an item's text in millimetres, measured once on a fixed
// high-resolution device: the run that prepares the pages and every output
// that paints them (preview, printer, PDF) break and place a text alike.
#pragma once

#include "printing/report.h"

#include <QRectF>
#include <QStringList>
#include <QVector>

struct TextLayout {
    QStringList lines;                 // in order, without the spaces a break leaves at a line's end
    QVector<double> widths;            // mm: the advance of each line
    double lineHeight = 0;             // mm from the top of one line to the top of the next
    double ascent = 0;                 // mm from the top of a line to its baseline

    // The widest line, in mm.
    double width() const;
    // The height of all the lines, in mm.
    double height() const { return lines.size() * lineHeight; }
    // The left edge (mm) of line i of a text printed in rect with alignment.
    double lineLeft(int i, const QRectF &rect, Qt::Alignment alignment) const;
    // The top (mm) of the first line of a text printed in rect with alignment.
    double top(const QRectF &rect, Qt::Alignment alignment) const;
    // Where the ink of a text printed in rect with alignment lies: the box
    // of its lines, which may reach past rect when a line is wider than it
    // (a number is never cut) or the lines are taller.
    QRectF bounds(const QRectF &rect, Qt::Alignment alignment) const;
};

// The lines of text in font. Each line break of the text starts a line;
// with wrap, a line is broken after the last space that keeps it within
// widthMm, and a word wider than widthMm by itself is broken at widthMm.
// Without wrap a line is as long as the text makes it.
TextLayout layoutText(const ItemFont &font, const QString &text, double widthMm, bool wrap);

class QPaintDevice;

// The device texts are measured on (720 dots per inch) and its dots per mm.
const QPaintDevice &textMeasureDevice();
constexpr double textMeasureDotsPerMm = 720.0 / 25.4;
