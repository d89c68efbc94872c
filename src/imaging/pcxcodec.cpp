// PCX encoding and decoding.
#include "pcxcodec.h"

#include "imageerror.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>

namespace {

constexpr int headerSize = 128;
// This byte precedes the 256-colour palette at the end of an 8-bit, one-plane file.
constexpr uchar paletteMarker = 12;
// The header keeps sides, and the bytes of each plane's line, as 16-bit numbers.
constexpr int largestWord = 65535;

// Bits per point in each plane of a file holding an image of format.
int bitsPerPlane(ImageFormat format)
{
    // The four-bit formats and black-and-white are stored as 1-bit planes; every other format uses
    // 8 bits per plane.
    switch (format) {
    case ImageFormat::BlackWhite:
    case ImageFormat::Gray16:
    case ImageFormat::Color16: return 1;
    case ImageFormat::Gray256:
    case ImageFormat::Color256:
    case ImageFormat::TrueColor: break;
    }
    return 8;
}

quint16 word(const QByteArray &data, int offset)
{
    // The caller keeps offset + 2 within data; decode reads the header only after checking
    // headerSize.
    return qFromLittleEndian<quint16>(data.constData() + offset);
}

void putWord(QByteArray &data, int offset, int value)
{
    qToLittleEndian<quint16>(quint16(value), data.data() + offset);
}

[[noreturn]] void damaged(const QString &fileName)
{
    throw ImageError(damagedFile(fileName, QStringLiteral("PCX")));
}

// Run-length encodes one scan line (all planes) onto out: runs of up to 63
// equal bytes, and a single byte with the two top bits set as a run of one.
void encodeLine(const uchar *line, int length, QByteArray &out)
{
    int i = 0;
    while (i < length) {
        const uchar value = line[i];
        int run = 1;
        // 63 is the largest count that fits in the six low bits of a count byte.
        while (i + run < length && run < 63 && line[i + run] == value)
            ++run;
        // A lone byte with both top bits set would read as a count, so it is written as a run of
        // one. For example, 5, 5, 5, 0xC1 becomes 0xC3, 5, 0xC1, 0xC1.
        if (run > 1 || (value & 0xc0) == 0xc0)
            out.append(char(0xc0 | run));
        out.append(char(value));
        i += run;
    }
}

} // namespace

QByteArray readWholeFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageError(QStringLiteral("No se puede abrir el archivo %1").arg(fileName));
    return file.readAll();
}

void writeWholeFile(const QString &fileName, const QByteArray &data)
{
    QFile file(fileName);
    // errno is cleared so cannotWrite reports the error of this open, write or flush rather than
    // an earlier one.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()
        || !file.flush())
        throw ImageError(cannotWrite(fileName, errno));
}

SizeLimit PcxCodec::largestImage(const Graphic &image) const
{
    // A line of each plane holds an even number of bytes: at 8 bits a
    // point, an odd width needs one byte more.
    const int width = bitsPerPlane(image.format()) == 8 ? largestWord - 1 : largestWord;
    return {width, largestWord, {}};
}

QByteArray PcxCodec::encode(const Graphic &image)
{
    const QImage &img = image.image();
    const int width = img.width();
    const int height = img.height();
    const QList<QRgb> table = img.colorTable();
    const int bits = bitsPerPlane(image.format());
    int planes = 1;
    switch (image.format()) {
    case ImageFormat::BlackWhite:
    case ImageFormat::Gray256:
    case ImageFormat::Color256: break;
    case ImageFormat::Gray16:
    case ImageFormat::Color16: planes = 4; break;
    case ImageFormat::TrueColor: planes = 3; break;
    }
    // Bytes per plane line are rounded up to even. For example, width 13 at 8 bits gives 13 and
    // then 14; at 1 bit it gives 2, which stays 2.
    int stride = (width * bits + 7) / 8;
    stride += stride % 2;

    // The header starts zeroed, so the minimum x and y words at offsets 4 and 6 are 0, which
    // decode subtracts from the maxima.
    QByteArray out(headerSize, '\0');
    out[0] = 10;  // manufacturer
    out[1] = 5;   // version
    out[2] = 1;   // run-length encoding
    out[3] = char(bits);
    putWord(out, 8, width - 1);
    putWord(out, 10, height - 1);
    putWord(out, 12, int(image.xDpi()));
    putWord(out, 14, int(image.yDpi()));
    if (planes == 4) {
        for (int i = 0; i < 16; ++i) {
            const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
            out[16 + i * 3] = char(qRed(c));
            out[17 + i * 3] = char(qGreen(c));
            out[18 + i * 3] = char(qBlue(c));
        }
    } else if (bits == 1) {
        // Entry 0 stays black from the zeroed header.
        out[16 + 3] = out[16 + 4] = out[16 + 5] = char(0xff); // entry 1 white
    }
    out[65] = char(planes);
    putWord(out, 66, stride);
    const bool grey = image.format() == ImageFormat::Gray16 || image.format() == ImageFormat::Gray256
        || image.format() == ImageFormat::BlackWhite;
    // The palette-type word is 2 for the grey formats and 1 otherwise.
    putWord(out, 68, grey ? 2 : 1);
    putWord(out, 70, width);
    putWord(out, 72, height);

    // One buffer holds all planes, with plane p starting at p * stride.
    QByteArray line(stride * planes, '\0');
    uchar *raw = reinterpret_cast<uchar *>(line.data());
    for (int y = 0; y < height; ++y) {
        const uchar *in = img.constScanLine(y);
        // The buffer is cleared on every line, because the plane bits are ORed in and the padding
        // must stay zero.
        line.fill('\0');
        switch (image.format()) {
        case ImageFormat::BlackWhite:
            std::copy(in, in + (width + 7) / 8, raw);
            break;
        case ImageFormat::Gray16:
        case ImageFormat::Color16:
            // The image's own indexes: the header palette written above is
            // its colour table, grey or not.
            for (int x = 0; x < width; ++x) {
                // Bit p of each index goes to plane p. For example, index 5 at x = 10 sets bit
                // 0x20 of byte 1 in planes 0 and 2.
                const int v = in[x];
                for (int p = 0; p < 4; ++p)
                    if (v & (1 << p))
                        raw[p * stride + x / 8] |= uchar(0x80 >> (x & 7));
            }
            break;
        case ImageFormat::Gray256:
            for (int x = 0; x < width; ++x)
                raw[x] = uchar(qGray(table[in[x]]));
            break;
        case ImageFormat::Color256:
            std::copy(in, in + width, raw);
            break;
        case ImageFormat::TrueColor: {
            const QRgb *px = reinterpret_cast<const QRgb *>(in);
            for (int x = 0; x < width; ++x) {
                raw[x] = uchar(qRed(px[x]));
                raw[stride + x] = uchar(qGreen(px[x]));
                raw[2 * stride + x] = uchar(qBlue(px[x]));
            }
            break;
        }
        }
        // All planes of a line are encoded as one piece, so a run can cross from one plane into
        // the next.
        encodeLine(raw, int(line.size()), out);
    }
    // The trailing palette is a grey ramp for Gray256 and the image's table, padded with black,
    // for Color256.
    if (bits == 8 && planes == 1) {
        out.append(char(paletteMarker));
        for (int i = 0; i < 256; ++i) {
            QRgb c = qRgb(i, i, i);
            if (image.format() == ImageFormat::Color256)
                c = i < table.size() ? table[i] : qRgb(0, 0, 0);
            out.append(char(qRed(c)));
            out.append(char(qGreen(c)));
            out.append(char(qBlue(c)));
        }
    }
    return out;
}

Graphic PcxCodec::decode(const QByteArray &data, const QString &fileName)
{
    // The first byte must be 10, and the encoding byte must be 1 whenever the data holds it.
    if (data.isEmpty() || data[0] != 10 || (data.size() >= 3 && data[2] != 1))
        throw ImageError(notAFileOf(fileName, QStringLiteral("PCX")));
    if (data.size() < headerSize)
        throw ImageError(cutBeforeThePicture(fileName));
    const int bits = uchar(data[3]);
    const int planes = uchar(data[65]);
    // Width and height are maximum minus minimum plus one.
    const int width = word(data, 8) - word(data, 4) + 1;
    const int height = word(data, 10) - word(data, 6) + 1;
    const int stride = word(data, 66);
    // The stored stride must hold at least one plane line of the width.
    if (width <= 0 || height <= 0 || stride < (width * bits + 7) / 8)
        damaged(fileName);
    // The factor matches the bytes per pixel of the QImage chosen below: Mono 1/8, RGB32 4,
    // Indexed8 1.
    checkDecodedSize(width, height, bits == 1 && planes == 1 ? 0.125 : bits == 8 && planes == 3 ? 4.0 : 1.0,
                     fileName);

    QImage img;
    if (bits == 1 && planes == 1) {
        img = QImage(width, height, QImage::Format_Mono);
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    } else if ((bits == 1 && planes >= 2 && planes <= 4) || (bits == 4 && planes == 1)
               || (bits == 8 && planes == 1)) {
        img = QImage(width, height, QImage::Format_Indexed8);
        QList<QRgb> table;
        if (bits == 8) {
            // The palette is looked for in the last 769 bytes: the marker plus 256 entries of 3
            // bytes.
            const int at = int(data.size()) - 769;
            // A file without the marker gets a grey ramp.
            const bool hasPalette = at >= headerSize && uchar(data[at]) == paletteMarker;
            for (int i = 0; i < 256; ++i)
                table.append(hasPalette ? qRgb(uchar(data[at + 1 + i * 3]), uchar(data[at + 2 + i * 3]),
                                               uchar(data[at + 3 + i * 3]))
                                        : qRgb(i, i, i));
        } else {
            // Entries taken from the header's palette number 2 to the power bits times planes; for
            // example, 1 bit in 4 planes gives 16, and never more than the header's 16 slots.
            const int entries = 1 << (bits * planes);
            for (int i = 0; i < entries; ++i)
                table.append(qRgb(uchar(data[16 + i * 3]), uchar(data[17 + i * 3]), uchar(data[18 + i * 3])));
        }
        img.setColorTable(table);
    } else if (bits == 8 && planes == 3) {
        img = QImage(width, height, QImage::Format_RGB32);
    } else {
        throw ImageError(unsupportedDepth(fileName, QStringLiteral("%1 bits por punto en %2 planos").arg(bits).arg(planes)));
    }
    if (img.isNull())
        throw ImageError(notEnoughMemoryFor(fileName));
    // Lines a cut file does not hold stay white (or the table's first entry).
    img.fill(img.format() == QImage::Format_Indexed8 ? 0u : img.format() == QImage::Format_Mono ? 1u : 0xffffffffu);

    const int lineBytes = stride * planes;
    QByteArray line(lineBytes, '\0');
    const uchar *raw = reinterpret_cast<const uchar *>(line.constData());
    const uchar *src = reinterpret_cast<const uchar *>(data.constData()) + headerSize;
    const uchar *end = reinterpret_cast<const uchar *>(data.constData()) + data.size();
    // Runs may cross line ends in files from other writers: keep the rest.
    int carryCount = 0;
    uchar carryValue = 0;
    bool cut = false;
    for (int y = 0; y < height; ++y) {
        uchar *dst = reinterpret_cast<uchar *>(line.data());
        int filled = 0;
        while (filled < lineBytes) {
            if (carryCount > 0) {
                const int n = std::min(carryCount, lineBytes - filled);
                std::fill(dst + filled, dst + filled + n, carryValue);
                filled += n;
                carryCount -= n;
                continue;
            }
            // Reading stops when the data ends or a count byte has no value byte after it.
            if (src >= end || ((*src & 0xc0) == 0xc0 && src + 1 >= end)) {
                cut = true;
                break;
            }
            const uchar c = *src++;
            if ((c & 0xc0) == 0xc0) {
                // The count is the low six bits; a count of 0 adds nothing.
                carryCount = c & 0x3f;
                carryValue = *src++;
            } else {
                dst[filled++] = c;
            }
        }
        if (cut)
            break; // a line read in part is left out
        uchar *out = img.scanLine(y);
        if (bits == 1 && planes == 1) {
            std::copy(raw, raw + (width + 7) / 8, out);
        } else if (bits == 1) {
            // Each pixel's index is rebuilt from one bit in each plane, the reverse of encode.
            for (int x = 0; x < width; ++x) {
                int v = 0;
                for (int p = 0; p < planes; ++p)
                    if (raw[p * stride + x / 8] & (0x80 >> (x & 7)))
                        v |= 1 << p;
                out[x] = uchar(v);
            }
        } else if (bits == 4) {
            for (int x = 0; x < width; ++x)
                out[x] = (x & 1) ? raw[x / 2] & 0x0f : raw[x / 2] >> 4;
        } else if (planes == 1) {
            std::copy(raw, raw + width, out);
        } else {
            QRgb *px = reinterpret_cast<QRgb *>(out);
            for (int x = 0; x < width; ++x)
                px[x] = qRgb(raw[x], raw[stride + x], raw[2 * stride + x]);
        }
    }
    // The file's depth names the format code: a 16-colour file that happens
    // to hold only black and white is still 16 greys (or colours).
    ImageFormat format = ImageFormat::TrueColor;
    if (bits == 1 && planes == 1) {
        format = ImageFormat::BlackWhite;
    } else if (img.format() == QImage::Format_Indexed8) {
        const QList<QRgb> table = img.colorTable();
        // The table counts as grey only if every entry has equal red, green and blue.
        const bool grey = std::all_of(table.begin(), table.end(),
                                      [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); });
        if (bits * planes <= 4)
            format = grey ? ImageFormat::Gray16 : ImageFormat::Color16;
        else
            format = grey ? ImageFormat::Gray256 : ImageFormat::Color256;
    }
    Graphic graphic(img, format);
    graphic.setResolution(word(data, 12), word(data, 14));
    // A cut file still yields the lines read so far, passed inside the error.
    if (cut)
        throw IncompleteImageError(fileName, {graphic});
    return graphic;
}

Graphic PcxCodec::read(const QString &fileName, int page, const ProgressFn &progress) const
{
    if (page != 0)
        throw ImageError(QStringLiteral("El archivo %1 no tiene la página %2").arg(fileName).arg(page + 1));
    reportProgress(progress, 0);
    Graphic graphic = decode(readWholeFile(fileName), fileName);
    reportProgress(progress, 100);
    return graphic;
}

void PcxCodec::write(const QString &fileName, const Graphic &image, const ProgressFn &progress) const
{
    reportProgress(progress, 0);
    writeWholeFile(fileName, encode(image));
    reportProgress(progress, 100);
}
