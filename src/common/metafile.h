// Windows metafiles (WMF and EMF) drawn into a picture: WMF through libwmf's
// own renderer, its text drawn by us from its code page; EMF through a
// QPainter player of ours for the records office programs write (lines,
// polygons, rectangles, ellipses, arcs and pies, text, fills, bitmaps,
// transforms), each record checked against its own size before it is read.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace metafile {

enum class Kind { None, Wmf, Emf };

// The kind of metafile data holds, judged by its header only.
Kind kindOf(const QByteArray &data);

// The most pixels a picture is drawn with (4 megapixels, 16 MiB in true
// colour: an A4 page at 200 dpi, twice a full-HD screen): a frame that would
// take more at the asked resolution is drawn at a lower one, as viewers do,
// so that a header of a few bytes never asks for gigabytes and minutes.
constexpr qint64 pixelBudget = qint64(1) << 22;

struct Picture {
    QImage image;          // the drawing on white, in true colour, at the resolution below
    double dpi = 0;        // the resolution drawn at: the one asked for, or lower for a frame beyond the budget
    bool complete = true;  // false: the file breaks off; image holds the records before the break
    bool damaged = false;  // true: records whose counts or offsets run outside them were left out
};

// Draws the WMF or EMF data at dpi dots per inch, at the size its header
// gives, or at the lower resolution that keeps it within pixelBudget.
// Raises NuvraError, in Spanish and naming fileName, when data is no
// metafile of either kind, when its header is damaged or when even the
// reduced picture cannot be held ("demasiado grande"); a file that breaks
// off after its header is drawn as far as its records are whole (complete
// false); a record whose counts or offsets point outside it is left out
// (damaged true).
Picture render(const QByteArray &data, const QString &fileName, double dpi = 96);

} // namespace metafile
