// The image printer of the image utility: places the shown image on a page
// in one of six sizing modes and prints it on a printer or into a PDF file.
#pragma once

#include "graphic.h"

#include <QRectF>
#include <QString>

class QPagedPaintDevice;

// The sizing modes, numbered as the print option dialog gives them.
enum class PrintMode {
    OriginalSize = 0,   // the image's own size (its resolution, 96 dpi when it has none)
    WholePage = 1,      // as large as the page allows, keeping the proportions
    Width = 2,          // the given width, height in proportion
    Height = 3,         // the given height, width in proportion
    WidthAndHeight = 4, // the given width and height
    Stretch = 5,        // stretched over the whole page
};

class ImagePrinter {
public:
    ImagePrinter(PrintMode mode, double widthInches, double heightInches);

    // Turns the page to landscape for an image wider than tall (on by default).
    bool autoOrientation = true;
    QString title;

    // Where image goes, in inches, on a page whose printable area is page
    // (inches): centred on it in every mode.
    QRectF printRect(const Graphic &image, const QRectF &page) const;
    // Prints image on one page of device. Raises ImageError when the device
    // cannot be painted on.
    void print(QPagedPaintDevice &device, const Graphic &image) const;

private:
    PrintMode mode;
    double width;
    double height;
};
