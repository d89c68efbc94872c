// Qt image plugins behind the codec interface.
#include "qtcodec.h"

#include "imageerror.h"
#include "pcxcodec.h"

#include <QBuffer>

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <cerrno>

namespace {

// Qt's readers give what they could read of a cut file without a word, or
// refuse it: the file's own structure says whether it is whole, and a cut
// file is completed (padded, or given its end marker) for the reader to
// show what there is.

// The length a BMP's header promises: its pixel rows (or compressed data)
// after their offset; 0 when it is no BMP to judge.
qsizetype bmpLength(const QByteArray &data)
{
    if (data.size() < 26 || !data.startsWith("BM"))
        return 0;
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
            return 38;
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
    // A forged header is not ours to pad out: the reader judges it.
    if (offset + needed > qint64(maxDecodedBytes))
        return 0;
    return qsizetype(offset + needed);
}

// Whether a BMP's pixel data starts beyond its end (an offset no padding
// can reach): nothing of the picture is in the file.
bool bmpDataPastTheEnd(const QByteArray &data)
{
    return data.size() >= 14 && data.startsWith("BM")
        && qFromLittleEndian<quint32>(data.constData() + 10) >= quint64(data.size());
}

// The length an icon's directory promises: every image it lists.
qsizetype icoLength(const QByteArray &data)
{
    if (data.size() < 6 || qFromLittleEndian<quint16>(data.constData()) != 0
        || qFromLittleEndian<quint16>(data.constData() + 2) != 1)
        return 0;
    const int count = qFromLittleEndian<quint16>(data.constData() + 4);
    qint64 end = 6 + 16 * qint64(count);
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= data.size(); ++i) {
        const char *entry = data.constData() + 6 + 16 * i;
        end = std::max<qint64>(end, qint64(qFromLittleEndian<quint32>(entry + 12))
                                        + qint64(qFromLittleEndian<quint32>(entry + 8)));
    }
    return end > qint64(maxDecodedBytes) ? 0 : qsizetype(end);
}

// A GIF ends with its trailer after the blocks of its images.
bool gifIsWhole(const QByteArray &data)
{
    if (data.size() < 13 || !(data.startsWith("GIF87a") || data.startsWith("GIF89a")))
        return true;
    const auto byte = [&](qsizetype at) { return uchar(data[at]); };
    qsizetype at = 13;
    if (byte(10) & 0x80)
        at += 3 * (qsizetype(1) << ((byte(10) & 7) + 1));
    // Data sub-blocks, each led by its length, up to the empty one.
    const auto skipBlocks = [&](qsizetype from) {
        while (from < data.size() && byte(from) != 0)
            from += byte(from) + 1;
        return from + 1;
    };
    while (at < data.size()) {
        const uchar kind = byte(at);
        if (kind == 0x3b)
            return true;
        if (kind == 0x21) {
            at = skipBlocks(at + 2);
        } else if (kind == 0x2c) {
            if (at + 10 > data.size())
                return false;
            const uchar flags = byte(at + 9);
            at += 10;
            if (flags & 0x80)
                at += 3 * (qsizetype(1) << ((flags & 7) + 1));
            at = skipBlocks(at + 1); // after the LZW code size
        } else {
            return true; // a structure the reader will judge for itself
        }
    }
    return false;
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


// Whether data is a whole file of format, and if not, a copy completed so
// that the reader can show the part there is.
bool isWhole(const QByteArray &format, const QByteArray &data)
{
    if (format == "bmp") {
        const qsizetype length = bmpLength(data);
        return length == 0 || data.size() >= length;
    }
    if (format == "ico") {
        const qsizetype length = icoLength(data);
        return length == 0 || data.size() >= length;
    }
    if (format == "gif")
        return gifIsWhole(data);
    if (format == "jpeg")
        return jpegIsWhole(data);
    return true;
}

QByteArray completed(const QByteArray &format, const QByteArray &data)
{
    if (format == "bmp" || format == "ico") {
        const qsizetype length = format == "bmp" ? bmpLength(data) : icoLength(data);
        return data + QByteArray(std::max<qsizetype>(0, length - data.size()), '\0');
    }
    if (format == "gif")
        return data + QByteArray("\0\0\x3b", 3);
    if (format == "jpeg")
        return data + QByteArray("\xff\xd9", 2);
    return data;
}

} // namespace

QtCodec::QtCodec(const QByteArray &qtFormat, bool writable)
    : qtFormat(qtFormat), writable(writable)
{
    // Qt's own limit (128 MB) is below a colour page scanned at 600 dpi:
    // what this program writes, it reads back.
    QImageReader::setAllocationLimit(int(maxDecodedBytes >> 20));
}

QString QtCodec::formatName() const
{
    return qtFormat == "jpeg" ? QStringLiteral("JPEG") : QString::fromLatin1(qtFormat).toUpper();
}

int QtCodec::pageCount(const QString &fileName) const
{
    QByteArray data = readWholeFile(fileName);
    QBuffer buffer(&data);
    QImageReader reader(&buffer, qtFormat);
    if (!reader.canRead())
        throw ImageError(isWhole(qtFormat, data) ? notAFileOf(fileName, formatName()) : cutBeforeThePicture(fileName));
    return std::max(1, reader.imageCount());
}

Graphic QtCodec::read(const QString &fileName, int page, const ProgressFn &progress) const
{
    reportProgress(progress, 0);
    const QByteArray data = readWholeFile(fileName);
    if (qtFormat == "bmp" && bmpDataPastTheEnd(data))
        throw ImageError(cutBeforeThePicture(fileName));
    const bool whole = isWhole(qtFormat, data);
    // A cut file goes to the reader completed, so that every format shows
    // the part there is the same way.
    QByteArray readable = whole ? data : completed(qtFormat, data);
    QBuffer buffer(&readable);
    QImageReader reader(&buffer, qtFormat);
    if (!reader.canRead())
        throw ImageError(whole ? notAFileOf(fileName, formatName()) : cutBeforeThePicture(fileName));
    QImage img;
    for (int i = 0; i <= page; ++i) {
        if (!reader.read(&img)) {
            if (i > 0)
                throw ImageError(QStringLiteral("El archivo %1 no tiene la página %2").arg(fileName).arg(page + 1));
            throw ImageError(whole ? damagedFile(fileName, formatName()) : cutBeforeThePicture(fileName));
        }
    }
    Graphic graphic(img);
    if (!whole)
        throw IncompleteImageError(fileName, {graphic});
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
    // The file is ours, not the writer's: its last bytes reach the disk at
    // the flush, whose failure the writer would not report.
    QFile file(fileName);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ImageError(cannotWrite(fileName, errno));
    QImageWriter writer(&file, qtFormat);
    if (qtFormat == "jpeg")
        writer.setQuality(90);
    if (!writer.write(img) || !file.flush() || file.error() != QFileDevice::NoError)
        throw ImageError(cannotWrite(fileName, errno));
    reportProgress(progress, 100);
}

SizeLimit QtCodec::largestImage(const Graphic &) const
{
    // A BMP file keeps its sides as signed 32-bit numbers.
    if (qtFormat == "jpeg")
        return {jpegLargestSide, jpegLargestSide, {}};
    return {};
}
