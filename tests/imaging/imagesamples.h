// Small sample images of every format code, shared by the image tests.
#pragma once

#include "imaging/graphic.h"

#include <QByteArray>

namespace imagesamples {

// A width x height image of format with a pattern that uses its whole range
// of colours, at 200 dpi. Odd sizes exercise the row padding of the codecs.
Graphic sample(ImageFormat format, int width = 37, int height = 23);

// Images whose colour tables are not the standard ramps the samples above
// use: a black-and-white image taken to 16 greys (two entries), a 2-bit grey
// picture read as 16 greys (four entries), uneven and reversed greys, short
// palettes. Each carries its format code; they are 37 x 23 at 200 dpi.
QList<Graphic> oddTableSamples();

// A TIFF file made by hand, as a hostile or damaged file would come: one
// uncompressed strip of one-sample pixels right after the directory, whose
// stored bytes are data (however short) and whose byte count claims
// claimedBytes.
QByteArray handMadeTiff(quint32 width, quint32 height, int bitsPerSample, const QByteArray &data,
                        quint32 claimedBytes);

// The pixels as tightly packed 8-bit RGB rows (what Python's PIL gives with
// convert("RGB").tobytes()).
QByteArray rgbBytes(const Graphic &image);

// Largest difference of one colour channel between two images of one size.
int maxChannelDifference(const Graphic &a, const Graphic &b);

} // namespace imagesamples
