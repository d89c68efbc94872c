// Placing and printing the image.
#include "imageprinter.h"

#include "imageerror.h"

#include <QPagedPaintDevice>
#include <QPainter>

// widthInches and heightInches are used only by the Width, Height and WidthAndHeight modes.
ImagePrinter::ImagePrinter(PrintMode mode, double widthInches, double heightInches)
    : mode(mode), width(widthInches), height(heightInches)
{
}

QRectF ImagePrinter::printRect(const Graphic &image, const QRectF &page) const
{
    // A resolution of 0 or less counts as 96 dpi: a 960 x 480 image without one is 10 x 5 inches
    // in OriginalSize mode.
    const double xDpi = image.xDpi() > 0 ? image.xDpi() : 96;
    const double yDpi = image.yDpi() > 0 ? image.yDpi() : 96;
    const QSizeF natural(image.width() / xDpi, image.height() / yDpi);
    QSizeF size;
    switch (mode) {
    case PrintMode::OriginalSize:
        size = natural;
        break;
    case PrintMode::WholePage:
        // Fits inside the page keeping proportions: 10 x 5 inches on an 8 x 10 inch area becomes 8
        // x 4.
        size = natural.scaled(page.size(), Qt::KeepAspectRatio);
        break;
    case PrintMode::Width:
        // The given width with the height in proportion: natural 10 x 5 and a width of 4 give 4 x
        // 2.
        size = QSizeF(width, natural.height() * width / natural.width());
        break;
    case PrintMode::Height:
        size = QSizeF(natural.width() * height / natural.height(), height);
        break;
    case PrintMode::WidthAndHeight:
        size = QSizeF(width, height);
        break;
    case PrintMode::Stretch:
        size = page.size();
        break;
    }
    // A size larger than the page gives negative offsets, so the image overhangs both edges by the
    // same amount.
    return QRectF(page.center().x() - size.width() / 2, page.center().y() - size.height() / 2, size.width(),
                  size.height());
}

void ImagePrinter::print(QPagedPaintDevice &device, const Graphic &image) const
{
    if (image.isEmpty())
        throw ImageError(QStringLiteral("No hay ninguna imagen que imprimir"));
    // Set before the page rectangle is read below, because the printable area depends on the
    // orientation.
    if (autoOrientation)
        device.setPageOrientation(image.width() > image.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The horizontal logical resolution serves for both axes in the inch-to-pixel conversion.
    const double resolution = device.logicalDpiX();
    const QRectF page = device.pageLayout().paintRectPixels(int(resolution)).toRectF();
    // In inches from the printable area's corner, then in device pixels.
    const QRectF inches = printRect(image, QRectF(0, 0, page.width() / resolution, page.height() / resolution));
    const QRectF target(inches.x() * resolution, inches.y() * resolution, inches.width() * resolution,
                        inches.height() * resolution);
    QPainter painter;
    if (!painter.begin(&device))
        throw ImageError(QStringLiteral("No se puede imprimir la imagen"));
    // Filtered rather than nearest-pixel sampling when the image is scaled to the target.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image.image());
    // A failure that shows only when painting finishes is reported with its own message.
    if (!painter.end())
        throw ImageError(QStringLiteral("No se pudo terminar la impresión de la imagen"));
}
