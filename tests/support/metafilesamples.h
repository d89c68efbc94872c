// Metafiles written by the tests themselves through libuemf's writers: one
// EMF and one WMF drawing shapes of known colours at known places.
#pragma once

#include <QColor>
#include <QList>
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

} // namespace metafilesamples
