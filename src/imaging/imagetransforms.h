// The image operations of the image utility: geometric transforms, colour
// and filter transforms, format conversion with our own dithering and
// palette quantisation, and resizing with six resampling filters. Each takes
// the source image and returns a new one, reporting progress; the source is
// never touched. Unless said otherwise the result keeps the source's format
// code (a palette image keeps its palette where the result's colours allow).
#pragma once

#include "graphic.h"
#include "imagecodec.h"

#include <QSize>

namespace imageops {

// Raises ImageError when an operation would give an image with no pixels or
// one larger than the utility opens (see maxDecodedBytes).
void checkResultSize(const QSize &size);

// Size of the image rotated by degrees (the bounding box of the turned
// picture), and of the image sheared by degrees along orientation.
QSize rotatedSize(const QSize &size, double degrees);
QSize shearedSize(const QSize &size, Qt::Orientation orientation, double degrees);

// Rotation counter-clockwise by degrees; multiples of 90 are exact, other
// angles fill the corners with black.
Graphic rotated(const Graphic &source, double degrees, const ProgressFn &progress = {});
// Raises ImageError, saying why, for a shear of 90 degrees or more either
// way (its result would be infinitely wide).
void checkShearAngle(double degrees);
// Shear by degrees: horizontal shifts the rows, vertical the columns; the
// uncovered parts are black. Raises ImageError as checkShearAngle.
Graphic sheared(const Graphic &source, Qt::Orientation orientation, double degrees, const ProgressFn &progress = {});
// Mirror image: Qt::Horizontal swaps left and right, Qt::Vertical top and bottom.
Graphic flipped(const Graphic &source, Qt::Orientation orientation);
Graphic negative(const Graphic &source);
// Keeps the area from (left, top) to (width - right, height - bottom).
// Raises ImageError "Invalid crop parameters" for a negative margin or an
// empty area.
Graphic croppedByMargins(const Graphic &source, int left, int top, int right, int bottom);

// 3 x 3 filters.
Graphic sharpened(const Graphic &source, const ProgressFn &progress = {});
Graphic smoothed(const Graphic &source, const ProgressFn &progress = {});
Graphic edgesDetected(const Graphic &source, const ProgressFn &progress = {});
Graphic embossed(const Graphic &source, const ProgressFn &progress = {});

// Brightness by step percent of the full scale (positive: lighter).
Graphic brightnessChanged(const Graphic &source, int step);
// Contrast stretched (increase) or narrowed around the middle grey.
Graphic contrastChanged(const Graphic &source, bool increase);
// The lowest and highest gamma accepted.
constexpr double minGamma = 0.1;
constexpr double maxGamma = 7.0;
// Gamma correction; raises ImageError outside minGamma to maxGamma.
Graphic gammaCorrected(const Graphic &source, double gamma);
// Grey picture: black and white and the grey formats stay, 16 colours become
// 16 greys, 256 colours and true colour 256 greys.
Graphic greyed(const Graphic &source);

// Conversion to target. dither spreads the error of each pixel over its
// neighbours (Floyd-Steinberg) for the black-and-white, 16-grey and palette
// targets; quantise builds the palette of the 16- and 256-colour targets
// from the image's own colours (median cut) instead of the fixed palettes.
// An image whose colours fit the target goes over exactly.
Graphic formatConverted(const Graphic &source, ImageFormat target, bool dither, bool quantise,
                        const ProgressFn &progress = {});

// The resampling filters of the resize, in the order of the dialog's list.
enum class ResizeFilter { Triangle, Hermite, Bell, BSpline, Lanczos3, Mitchell };

// Resize to width x height. Not interpolated: nearest pixel, same format.
// Interpolated: the filter resamples the colours, and the result takes
// destFormat (without quantising a palette).
Graphic resized(const Graphic &source, int width, int height, bool interpolated, ResizeFilter filter,
                ImageFormat destFormat, const ProgressFn &progress = {});

} // namespace imageops
