// Defaults shared by the single-page codecs.
#include "imagecodec.h"

#include "imageerror.h"

#include "common/errorsistema.h"

#include <cstdio>
#include <jpeglib.h>

// Fails the build if the header's jpegLargestSide ever differs from the JPEG library's
// JPEG_MAX_DIMENSION, so any size limit derived from it matches what the library itself accepts.
static_assert(jpegLargestSide == JPEG_MAX_DIMENSION, "the JPEG library's largest side");

// Single-page default: answers 1 without opening the file, so it raises nothing for a missing or
// damaged file; the registry checks that the file exists and is not empty before calling.
int ImageCodec::pageCount(const QString &) const
{
    return 1;
}

// Always throws; the registry calls append only after canAppend() is true, so only codecs that
// override both reach a real append.
void ImageCodec::append(const QString &fileName, const Graphic &, const ProgressFn &) const
{
    throw ImageError(QStringLiteral("El formato de %1 no admite varias páginas").arg(fileName));
}

SizeLimit ImageCodec::largestImage(const Graphic &) const
{
    // Both sides int max and an empty format, which checkFits treats as no limit at all.
    return {};
}

void checkDecodedSize(qint64 width, qint64 height, double bytesPerPixel, const QString &fileName)
{
    // QImage sizes are ints, so a side beyond int max is refused before the product is looked at.
    constexpr qint64 longestSide = std::numeric_limits<int>::max();
    // The product is taken in double, so huge header values cannot overflow: 20000 x 20000 at 4
    // bytes is 1.6e9, above 2^30 (1,073,741,824), and is refused; 16000 x 16000 x 4 = 1.024e9
    // passes.
    if (width <= 0 || height <= 0 || width > longestSide || height > longestSide
        || double(width) * double(height) * bytesPerPixel > double(maxDecodedBytes))
        throw ImageError(QStringLiteral("La imagen de %1 es demasiado grande para abrirla (%2 x %3 puntos)")
                             .arg(fileName)
                             .arg(width)
                             .arg(height));
}

QString notEnoughMemoryFor(const QString &fileName)
{
    return QStringLiteral("No hay memoria suficiente para abrir %1").arg(fileName);
}

QString cannotWrite(const QString &fileName, int systemError)
{
    return QStringLiteral("No se puede escribir el archivo %1: %2").arg(fileName, textoerrorsistema(systemError));
}

QString notAFileOf(const QString &fileName, const QString &format)
{
    return QStringLiteral("El archivo %1 no es un archivo %2 válido").arg(fileName, format);
}

QString cutBeforeThePicture(const QString &fileName)
{
    return QStringLiteral("El archivo %1 está incompleto: se corta antes de la imagen y no hay nada que mostrar")
        .arg(fileName);
}

QString unsupportedDepth(const QString &fileName, const QString &detail)
{
    return QStringLiteral("El archivo %1 tiene una profundidad de color que este programa no puede leer (%2)")
        .arg(fileName, detail);
}

QString damagedFile(const QString &fileName, const QString &format)
{
    return QStringLiteral("El archivo %1 está dañado: no se puede leer como %2").arg(fileName, format);
}
