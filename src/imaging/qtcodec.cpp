// Qt image plugins behind the codec interface.
#include "qtcodec.h"

#include "imageerror.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

namespace {

// Qt's readers give what they could read of a cut file without a word: the
// file's own structure says whether it is whole.

// A BMP holds its pixel rows (or its compressed data) whole.
bool bmpIsWhole(const QByteArray &data)
{
    if (data.size() < 26 || !data.startsWith("BM"))
        return true; // not ours to judge: Qt refuses it or reads it
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(data.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(data.constData() + at); };
    const qint64 offset = u32(10);
    const quint32 headerSize = u32(14);
    qint64 width = 0, height = 0, bits = 0, compression = 0, imageSize = 0;
    if (headerSize == 12) {
        width = u16(18);
        height = u16(20);
        bits = u16(24);
    } else {
        if (data.size() < 38)
            return false;
        width = qint32(u32(18));
        height = std::abs(qint64(qint32(u32(22))));
        bits = u16(28);
        compression = u32(30);
        imageSize = u32(34);
    }
    qint64 needed = 0;
    if (compression == 0 || compression == 3 || compression == 6)
        needed = ((width * bits + 31) / 32) * 4 * height;
    else
        needed = imageSize;
    return data.size() >= offset + needed;
}

// A JPEG ends with its end-of-image marker after the scan data.
bool jpegIsWhole(const QByteArray &data)
{
    if (data.size() < 4 || uchar(data[0]) != 0xff || uchar(data[1]) != 0xd8)
        return true;
    qsizetype at = 2;
    while (at + 1 < data.size()) {
        if (uchar(data[at]) != 0xff)
            return true; // a structure Qt will judge for itself
        const uchar marker = uchar(data[at + 1]);
        if (marker == 0xff) {
            ++at; // fill byte
            continue;
        }
        at += 2;
        if (marker == 0xd9)
            return false; // the image ends before any scan
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue;
        if (at + 2 > data.size())
            return false;
        const int length = qFromBigEndian<quint16>(data.constData() + at);
        if (marker == 0xda)
            // Inside scan data 0xff is followed by 0 or a restart marker,
            // so the first 0xff 0xd9 after the first scan ends the image.
            return data.indexOf(QByteArrayView("\xff\xd9", 2), at + length) >= 0;
        at += length;
    }
    return false;
}

} // namespace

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
    if (qtFormat == "bmp" || qtFormat == "jpeg") {
        QFile file(fileName);
        const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (!(qtFormat == "bmp" ? bmpIsWhole(data) : jpegIsWhole(data)))
            throw IncompleteImageError(fileName, {graphic});
    }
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
