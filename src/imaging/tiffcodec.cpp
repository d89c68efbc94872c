// TIFF reading and writing on libtiff.
#include "tiffcodec.h"

#include "imageerror.h"

#include <QFile>
#include <QtEndian>
#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <memory>

namespace {

// libtiff reports through global handlers, which only count here: its
// English texts never reach the user, and nothing is printed on the terminal.
// Errors and warnings reported since the count was last cleared: while the
// pixels are read, any of them means data missing or damaged (libtiff's JPEG
// and fax decoders only warn at a premature end and fill the rest).
thread_local int tiffReports = 0;

void tiffErrorHandler(const char *, const char *, va_list)
{
    ++tiffReports;
}

void tiffWarningHandler(const char *, const char *, va_list)
{
    ++tiffReports;
}

struct TiffCloser {
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Why a file libtiff does not open cannot be read: not a TIFF at all (its
// first bytes say so), or a TIFF that breaks off or is damaged.
QString unopenable(const QString &fileName)
{
    QFile file(fileName);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
    if (!head.startsWith(QByteArray("II*\0", 4)) && !head.startsWith(QByteArray("MM\0*", 4))
        && !head.startsWith(QByteArray("II+\0", 4)) && !head.startsWith(QByteArray("MM\0+", 4)))
        return notAFileOf(fileName, QStringLiteral("TIFF"));
    // A directory beyond the end: the file breaks off before its picture.
    if (head.size() < 8)
        return cutBeforeThePicture(fileName);
    const quint32 directory = head.startsWith('I') ? qFromLittleEndian<quint32>(head.constData() + 4)
                                                   : qFromBigEndian<quint32>(head.constData() + 4);
    return file.size() < 16 || directory >= quint64(file.size()) ? cutBeforeThePicture(fileName)
                                                                   : damagedFile(fileName, QStringLiteral("TIFF"));
}

// Opens fileName in mode: "r" to read, "w" to write a new file, "a" to
// add pages to one that is there.
TiffHandle openTiff(const QString &fileName, const char *mode)
{
    static const bool handlersSet = [] {
        TIFFSetErrorHandler(tiffErrorHandler);
        TIFFSetWarningHandler(tiffWarningHandler);
        return true;
    }();
    (void)handlersSet;
    errno = 0;
    TiffHandle tif(TIFFOpen(QFile::encodeName(fileName).constData(), mode));
    if (!tif)
        throw ImageError(mode[0] == 'r' ? unopenable(fileName) : cannotWrite(fileName, errno));
    return tif;
}

double resolutionInDpi(TIFF *tif, ttag_t tag)
{
    float value = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tif, tag, &value))
        return 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_CENTIMETER)
        return value * 2.54;
    return unit == RESUNIT_NONE ? 0 : value;
}

// Any layout the direct readers do not handle goes through libtiff's RGBA
// reader (tiles, 16-bit samples, CMYK, YCbCr and the like).
// With stopOnError 0 the reader goes past strips it cannot read: what it
// could read stays, the rest is transparent black, and tiffReports tells.
QImage readRgba(TIFF *tif, uint32_t width, uint32_t height, const QString &fileName)
{
    QImage img(int(width), int(height), QImage::Format_ARGB32);
    if (img.isNull())
        throw ImageError(notEnoughMemoryFor(fileName));
    std::vector<uint32_t> raster(size_t(width) * height);
    // A failure here is counted by the handlers: the picture read so far shows.
    TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0);
    for (uint32_t y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(int(y)));
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = raster[size_t(y) * width + x];
            line[x] = qRgba(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p), TIFFGetA(p));
        }
    }
    uint16_t extra = 0;
    uint16_t *types = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &types) || extra == 0)
        img = img.convertToFormat(QImage::Format_RGB32);
    return img;
}

// Raises IncompleteImageError with what could be read when the pixel data
// ends early or is damaged part of the way.
Graphic readDirectory(TIFF *tif, const QString &fileName, const ProgressFn &progress)
{
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    if (width == 0 || height == 0)
        throw ImageError(damagedFile(fileName, QStringLiteral("TIFF")));

    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool direct = !TIFFIsTiled(tif) && planar == PLANARCONFIG_CONTIG
        && ((samples == 1 && grey && (bits == 1 || bits == 4 || bits == 8))
            || (samples == 1 && photometric == PHOTOMETRIC_PALETTE && (bits == 1 || bits == 4 || bits == 8))
            || (samples == 3 && bits == 8 && photometric == PHOTOMETRIC_RGB)
            || (samples == 3 && bits == 8 && photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG));

    // Checked before anything is allocated: the RGBA reader holds its raster
    // and the image at once.
    const bool monoDirect = direct && samples == 1 && bits == 1 && grey;
    checkDecodedSize(width, height, !direct ? 8.0 : monoDirect ? 0.125 : samples == 3 ? 4.0 : 1.0, fileName);

    QImage img;
    tiffReports = 0;
    bool cutShort = false;
    if (!direct) {
        char why[1024] = {};
        if (!TIFFRGBAImageOK(tif, why)) {
            if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
                throw ImageError(unsupportedDepth(fileName, QStringLiteral("%1 bits por muestra").arg(bits)));
            throw ImageError(unsupportedDepth(fileName, QStringLiteral("%1 muestras por punto de %2 bits")
                                                            .arg(samples).arg(bits)));
        }
        tiffReports = 0;
        img = readRgba(tif, width, height, fileName);
    } else {
        if (photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        const bool mono = samples == 1 && bits == 1 && grey;
        img = QImage(int(width), int(height),
                     mono ? QImage::Format_Mono
                          : samples == 3 ? QImage::Format_RGB32 : QImage::Format_Indexed8);
        if (img.isNull())
            throw ImageError(notEnoughMemoryFor(fileName));
        if (mono) {
            img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        } else if (samples == 1 && grey) {
            const int levels = 1 << bits;
            QList<QRgb> table;
            for (int i = 0; i < levels; ++i) {
                int v = i * 255 / (levels - 1);
                if (photometric == PHOTOMETRIC_MINISWHITE)
                    v = 255 - v;
                table.append(qRgb(v, v, v));
            }
            img.setColorTable(table);
        } else if (samples == 1) {
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
                throw ImageError(damagedFile(fileName, QStringLiteral("TIFF")));
            const int entries = 1 << bits;
            // Some writers store 8-bit colour maps; the TIFF rule is 16 bits.
            bool eightBit = true;
            for (int i = 0; i < entries; ++i)
                if (red[i] > 255 || green[i] > 255 || blue[i] > 255)
                    eightBit = false;
            QList<QRgb> table;
            for (int i = 0; i < entries; ++i)
                table.append(eightBit ? qRgb(red[i], green[i], blue[i])
                                      : qRgb(red[i] >> 8, green[i] >> 8, blue[i] >> 8));
            img.setColorTable(table);
        }
        // Lines a cut file does not hold stay white (or the table's first entry).
        if (mono)
            img.fill(1);
        else
            img.fill(samples == 3 ? 0xffffffffu : 0u);
        std::vector<uchar> buffer(size_t(TIFFScanlineSize(tif)));
        tiffReports = 0;
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tif, buffer.data(), y, 0) < 0) {
                cutShort = true;
                break;
            }
            uchar *line = img.scanLine(int(y));
            if (mono) {
                const int bytes = int((width + 7) / 8);
                for (int i = 0; i < bytes; ++i)
                    line[i] = photometric == PHOTOMETRIC_MINISWHITE ? uchar(~buffer[size_t(i)]) : buffer[size_t(i)];
            } else if (samples == 3) {
                QRgb *out = reinterpret_cast<QRgb *>(line);
                for (uint32_t x = 0; x < width; ++x)
                    out[x] = qRgb(buffer[x * 3], buffer[x * 3 + 1], buffer[x * 3 + 2]);
            } else {
                for (uint32_t x = 0; x < width; ++x) {
                    if (bits == 8)
                        line[x] = buffer[x];
                    else if (bits == 4)
                        line[x] = (x & 1) ? buffer[x / 2] & 0x0f : buffer[x / 2] >> 4;
                    else
                        line[x] = (buffer[x / 8] >> (7 - (x & 7))) & 1;
                }
            }
            if ((y & 63) == 0)
                reportProgress(progress, int(y * 100 / height));
        }
    }
    Graphic graphic(img);
    graphic.setResolution(resolutionInDpi(tif, TIFFTAG_XRESOLUTION), resolutionInDpi(tif, TIFFTAG_YRESOLUTION));
    if (cutShort || tiffReports > 0)
        throw IncompleteImageError(fileName, {graphic});
    reportProgress(progress, 100);
    return graphic;
}

void writeDirectory(TIFF *tif, const Graphic &graphic, const QString &fileName, const ProgressFn &progress)
{
    const QImage &img = graphic.image();
    const ImageFormat format = graphic.format();
    const uint32_t width = uint32_t(img.width());
    const uint32_t height = uint32_t(img.height());
    const int compression = TiffCodec::compressionFor(format);
    uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
    switch (format) {
    case ImageFormat::BlackWhite: bits = 1; photometric = PHOTOMETRIC_MINISWHITE; break;
    case ImageFormat::Gray16:
        bits = 4;
        // Greys off the 16 standard levels go as a palette of those greys.
        if (!fitsGreyLevels(img.colorTable(), 16))
            photometric = PHOTOMETRIC_PALETTE;
        break;
    case ImageFormat::Gray256: break;
    case ImageFormat::Color16: bits = 4; photometric = PHOTOMETRIC_PALETTE; break;
    case ImageFormat::Color256: photometric = PHOTOMETRIC_PALETTE; break;
    case ImageFormat::TrueColor: samples = 3; photometric = PHOTOMETRIC_RGB; break;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        // JPEG strips must hold whole 8-line blocks.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, ((TIFFDefaultStripSize(tif, 0) + 15) / 16) * 16);
    } else if (compression == COMPRESSION_CCITTFAX4) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    }
    if (graphic.xDpi() > 0 && graphic.yDpi() > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(graphic.xDpi()));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(graphic.yDpi()));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    const QList<QRgb> table = img.colorTable();
    if (photometric == PHOTOMETRIC_PALETTE) {
        const int entries = 1 << bits;
        std::vector<uint16_t> red(size_t(entries), 0), green(size_t(entries), 0), blue(size_t(entries), 0);
        for (int i = 0; i < entries && i < table.size(); ++i) {
            red[size_t(i)] = uint16_t(qRed(table[i]) * 257);
            green[size_t(i)] = uint16_t(qGreen(table[i]) * 257);
            blue[size_t(i)] = uint16_t(qBlue(table[i]) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }

    std::vector<uchar> buffer(size_t(TIFFScanlineSize(tif)), 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uchar *line = img.constScanLine(int(y));
        std::fill(buffer.begin(), buffer.end(), 0);
        switch (format) {
        case ImageFormat::BlackWhite:
            for (size_t i = 0; i < buffer.size(); ++i)
                buffer[i] = uchar(~line[i]);
            if (width % 8) // keep the padding bits white
                buffer.back() &= uchar(0xff << (8 - width % 8));
            break;
        case ImageFormat::Gray16:
            for (uint32_t x = 0; x < width; ++x) {
                const uchar v = photometric == PHOTOMETRIC_PALETTE ? line[x] : uchar(qGray(table[line[x]]) / 17);
                buffer[x / 2] |= (x & 1) ? v : uchar(v << 4);
            }
            break;
        case ImageFormat::Gray256:
            for (uint32_t x = 0; x < width; ++x)
                buffer[x] = uchar(qGray(table[line[x]]));
            break;
        case ImageFormat::Color16:
            for (uint32_t x = 0; x < width; ++x)
                buffer[x / 2] |= (x & 1) ? uchar(line[x] & 0x0f) : uchar(line[x] << 4);
            break;
        case ImageFormat::Color256:
            std::copy(line, line + width, buffer.begin());
            break;
        case ImageFormat::TrueColor: {
            const QRgb *in = reinterpret_cast<const QRgb *>(line);
            for (uint32_t x = 0; x < width; ++x) {
                buffer[x * 3] = uchar(qRed(in[x]));
                buffer[x * 3 + 1] = uchar(qGreen(in[x]));
                buffer[x * 3 + 2] = uchar(qBlue(in[x]));
            }
            break;
        }
        }
        if (TIFFWriteScanline(tif, buffer.data(), y, 0) < 0)
            throw ImageError(cannotWrite(fileName, errno));
        if ((y & 63) == 0)
            reportProgress(progress, int(y * 100 / height));
    }
    if (!TIFFWriteDirectory(tif))
        throw ImageError(cannotWrite(fileName, errno));
    reportProgress(progress, 100);
}

} // namespace

int TiffCodec::compressionFor(ImageFormat format)
{
    switch (format) {
    case ImageFormat::BlackWhite: return COMPRESSION_CCITTFAX4;
    case ImageFormat::TrueColor: return COMPRESSION_JPEG;
    default: return COMPRESSION_PACKBITS;
    }
}

int TiffCodec::pageCount(const QString &fileName) const
{
    TiffHandle tif = openTiff(fileName, "r");
    return int(TIFFNumberOfDirectories(tif.get()));
}

Graphic TiffCodec::read(const QString &fileName, int page, const ProgressFn &progress) const
{
    TiffHandle tif = openTiff(fileName, "r");
    if (page < 0 || !TIFFSetDirectory(tif.get(), tdir_t(page)))
        throw ImageError(QStringLiteral("El archivo %1 no tiene la página %2").arg(fileName).arg(page + 1));
    return readDirectory(tif.get(), fileName, progress);
}

void TiffCodec::write(const QString &fileName, const Graphic &image, const ProgressFn &progress) const
{
    TiffHandle tif = openTiff(fileName, "w");
    writeDirectory(tif.get(), image, fileName, progress);
}

void TiffCodec::append(const QString &fileName, const Graphic &image, const ProgressFn &progress) const
{
    // The new page is linked after the last one: a file whose chain of
    // pages breaks off on the way is refused, not added to at the break.
    {
        TiffHandle whole = openTiff(fileName, "r");
        tiffReports = 0;
        TIFFNumberOfDirectories(whole.get());
        if (tiffReports > 0)
            throw ImageError(damagedFile(fileName, QStringLiteral("TIFF")));
    }
    TiffHandle tif = openTiff(fileName, "a");
    writeDirectory(tif.get(), image, fileName, progress);
}

SizeLimit TiffCodec::largestImage(const Graphic &image) const
{
    // A TIFF file keeps its sides as 32-bit numbers. True colour goes with
    // JPEG compression, whose lines are no longer than libjpeg's largest
    // side (the height is cut into strips).
    if (compressionFor(image.format()) == COMPRESSION_JPEG)
        return {jpegLargestSide, std::numeric_limits<int>::max(),
                QStringLiteral("TIFF con compresión JPEG (True Color)")};
    return {};
}
