// Defaults shared by the single-page codecs.
#include "imagecodec.h"

#include "imageerror.h"

int ImageCodec::pageCount(const QString &) const
{
    return 1;
}

void ImageCodec::append(const QString &fileName, const Graphic &, const ProgressFn &) const
{
    throw ImageError(QStringLiteral("El formato de %1 no admite varias páginas").arg(fileName));
}

void checkDecodedSize(qint64 width, qint64 height, double bytesPerPixel, const QString &fileName)
{
    if (width <= 0 || height <= 0 || double(width) * double(height) * bytesPerPixel > double(maxDecodedBytes))
        throw ImageError(QStringLiteral("La imagen de %1 es demasiado grande para abrirla (%2 x %3 puntos)")
                             .arg(fileName)
                             .arg(width)
                             .arg(height));
}

QString notEnoughMemoryFor(const QString &fileName)
{
    return QStringLiteral("No hay memoria suficiente para abrir %1").arg(fileName);
}
