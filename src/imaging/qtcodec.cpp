// Qt image plugins behind the codec interface.
#include "qtcodec.h"

#include "imageerror.h"

#include <QImageReader>
#include <QImageWriter>

QtCodec::QtCodec(const QByteArray &qtFormat, bool writable)
    : qtFormat(qtFormat), writable(writable)
{
}

int QtCodec::pageCount(const QString &fileName) const
{
    QImageReader reader(fileName, qtFormat);
    if (!reader.canRead())
        throw ImageError(QStringLiteral("No se puede leer el archivo %1 (%2)").arg(fileName, reader.errorString()));
    return std::max(1, reader.imageCount());
}

Graphic QtCodec::read(const QString &fileName, int page, const ProgressFn &progress) const
{
    reportProgress(progress, 0);
    QImageReader reader(fileName, qtFormat);
    QImage img;
    for (int i = 0; i <= page; ++i) {
        if (!reader.read(&img)) {
            if (i > 0)
                throw ImageError(QStringLiteral("El archivo %1 no tiene la página %2").arg(fileName).arg(page + 1));
            throw ImageError(QStringLiteral("No se puede leer el archivo %1 (%2)").arg(fileName, reader.errorString()));
        }
    }
    Graphic graphic(img);
    reportProgress(progress, 100);
    return graphic;
}

void QtCodec::write(const QString &fileName, const Graphic &image, const ProgressFn &progress) const
{
    reportProgress(progress, 0);
    QImage img = image.image();
    if (qtFormat == "jpeg") {
        // JPEG holds grey or colour only: the grey formats go as 8-bit grey.
        const ImageFormat f = image.format();
        img = img.convertToFormat(f == ImageFormat::BlackWhite || f == ImageFormat::Gray16 || f == ImageFormat::Gray256
                                      ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    } else if (image.format() == ImageFormat::TrueColor) {
        img = img.convertToFormat(QImage::Format_RGB32);
    }
    QImageWriter writer(fileName, qtFormat);
    if (qtFormat == "jpeg")
        writer.setQuality(90);
    if (!writer.write(img))
        throw ImageError(QStringLiteral("No se puede escribir el archivo %1 (%2)").arg(fileName, writer.errorString()));
    reportProgress(progress, 100);
}
