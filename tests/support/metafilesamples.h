// Metafiles written by the tests themselves through libuemf's writers: one
// EMF and one WMF drawing shapes of known colours at known places.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRect>
#include <QPoint>
#include <QSize>
#include <QString>

namespace metafilesamples {

// A point of the drawing drawn at 96 dpi and the colour it must have there.
struct Probe {
    const char *what;
    QPoint at;
    QColor colour;
};

// Writes fileName as an EMF of 100 x 50 mm: a red rectangle, a blue ellipse,
// a green triangle, a thick black line, the text "NUVRA", a 2 x 2 bitmap
// stretched (yellow, magenta / cyan, black) and a cyan rectangle placed by a
// world transform. Returns false when the file cannot be written.
bool writeEmf(const QString &fileName);
// Its size at 96 dpi, and points of it with their colours.
QSize emfSize();
QList<Probe> emfProbes();
// The area (at 96 dpi) where the text is written.
QRect emfTextArea();

// Writes fileName as a placeable WMF of 2 x 1 inches: a red rectangle and a
// blue polygon.
bool writeWmf(const QString &fileName);
QSize wmfSize();
QList<Probe> wmfProbes();

// ------------------------------------------------------------------
// Metafiles built in memory. EMF pictures are 100 x 50 mm over a reference
// device of 1000 x 500 pixels (0.1 mm each), drawn at 96 dpi as emfSize().

// The bytes of a libuemf record (which it frees).
QByteArray take(char *record);
// An EMF of the given records between its header and its end.
QByteArray emfOf(const QList<QByteArray> &records);
// The same over a frame of widthMm x heightMm (the reference device's
// pixels still 0.1 mm each).
QByteArray emfOf(const QList<QByteArray> &records, int widthMm, int heightMm);
// A point of the reference device at 96 dpi.
QPoint at96(double deviceX, double deviceY);

// A small EMF whose POLYGON16 record claims 0x80000003 points (a count that
// wraps a 32-bit bounds check), then a red rectangle.
QByteArray hostileEmf();

// An EMF of a red pie, a green chord, a black arc and angle arc, a bitmap
// blended by its own alpha, a black one at half opacity and a bitmap set
// to the device at its own size; points of it with their colours.
QByteArray shapesEmf();
QList<Probe> shapesEmfProbes();

// The bytes of a libuemf WMF record (which it frees), and a placeable WMF of
// records (its end added) over a frame of width x height units.
QByteArray wmfRecord(char *record);
QByteArray placeableWmf(const QByteArray &records, int width, int height, int unitsPerInch);

// A red square over the middle quarter of a frame (of width x height units,
// unitsPerInch of them an inch, or of widthMm x heightMm), on white: a few
// hundred bytes that may ask for any size.
QByteArray squareWmf(int width, int height, int unitsPerInch);
QByteArray squareEmf(int widthMm, int heightMm);

// Texts of glyphs whose shapes tell them apart: "N", "Ñ", "u", "ú", "€", "º",
// each on its own in a column. In the EMF, a row through EXTTEXTOUTA in the
// ANSI code page, one through EXTTEXTOUTW and one through SMALLTEXTOUT; in
// the WMF (2 x 1 inches), a row through EXTTEXTOUT and one through TEXTOUT,
// in the code page 1252.
QByteArray textEmf();
QByteArray textWmf();
// The glyphs in the order they are written, and the area (at 96 dpi) of
// each glyph's column in each row of textEmf() or textWmf().
QStringList textGlyphs();
QRect textEmfCell(int row, int column);
QRect textWmfCell(int row, int column);

// A placeable WMF as drawing programs write it: 1200 units an inch, the
// window set in an anisotropic mapping, 6 x 3 inches; a blue background over
// the whole frame, a red square in its lower right corner and a green one
// near the upper left written as glyphs are (a POLYPOLYGON whose second
// polygon has no points).
QByteArray placeableAnisotropicWmf();
QSize placeableAnisotropicSize();
QList<Probe> placeableAnisotropicProbes();

} // namespace metafilesamples
