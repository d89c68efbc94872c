// The image class: format codes, storage normalisation and conversions.
#include "graphic.h"

#include <QHash>
#include <cmath>
#include <cstring>

namespace {

constexpr QRgb black = 0xff000000;
constexpr QRgb white = 0xffffffff;
constexpr double metresPerInch = 0.0254;

// A palette entry is grey only when it is opaque and its red, green and blue are equal, so a
// translucent grey is not grey.
bool isGrey(QRgb c)
{
    return qAlpha(c) == 255 && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
}

bool allGrey(const QList<QRgb> &table)
{
    // An empty table counts as all grey here, while onlyBlackAndWhite below needs at least one
    // entry.
    return std::all_of(table.begin(), table.end(), isGrey);
}

bool onlyBlackAndWhite(const QList<QRgb> &table)
{
    return !table.isEmpty()
        && std::all_of(table.begin(), table.end(), [](QRgb c) { return c == black || c == white; });
}

QList<QRgb> greyTable(int levels)
{
    QList<QRgb> table;
    table.reserve(levels);
    for (int i = 0; i < levels; ++i) {
        // Evenly spaced greys from 0 to 255: with 16 levels entry i is i * 17 (0, 17, ... 255). A
        // single level is black only, which keeps the division off zero.
        const int v = levels == 1 ? 0 : i * 255 / (levels - 1);
        table.append(qRgb(v, v, v));
    }
    return table;
}

// The 16 colours of the classic VGA palette, the fallback palette of the
// 16-colour format when an image has more colours than that.
QList<QRgb> vgaTable()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// Black-and-white storage: Format_Mono, index 0 black and 1 white.
QImage toMono(const QImage &source)
{
    // A new image that does not carry the source's resolution; the Graphic constructor copies the
    // resolution back.
    QImage out(source.size(), QImage::Format_Mono);
    out.setColorTable({black, white});
    const QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *in = grey.constScanLine(y);
        uchar *line = out.scanLine(y);
        // A new QImage's bytes are not cleared, so each line, padding included, is zeroed before
        // white bits are set. Bits run most significant first: x = 10 sets mask 0x20 in byte 1,
        // and a grey of 128 or more is white (index 1).
        std::fill(line, line + out.bytesPerLine(), 0);
        for (int x = 0; x < grey.width(); ++x)
            if (in[x] >= 128)
                line[x >> 3] |= 0x80 >> (x & 7);
    }
    return out;
}

// Grey storage with levels shades: Format_Indexed8 over a linear grey table.
QImage toGreyIndexed(const QImage &source, int levels)
{
    QImage out(source.size(), QImage::Format_Indexed8);
    out.setColorTable(greyTable(levels));
    const QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *in = grey.constScanLine(y);
        uchar *line = out.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            line[x] = uchar((in[x] * (levels - 1) + 127) / 255);
    }
    return out;
}

// Palette storage with at most limit colours: exact when the image has no
// more distinct colours than that, otherwise the nearest of a fixed (16) or
// generated (256) palette.
QImage toPalette(const QImage &source, int limit)
{
    // An indexed image already within the limit keeps its own table. A mono image has two entries,
    // within both limits, and is only widened to 8 bits.
    if (source.format() == QImage::Format_Indexed8 && source.colorCount() <= limit)
        return source;
    if (source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB)
        return source.convertToFormat(QImage::Format_Indexed8);
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> index;
    // Counting stops once one colour more than limit is seen, so a large photo is not hashed
    // whole. Each new colour takes the next index, in order of first appearance.
    for (int y = 0; y < rgb.height() && index.size() <= limit; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (!index.contains(line[x]))
                index.insert(line[x], int(index.size()));
            if (index.size() > limit)
                break;
        }
    }
    if (index.size() <= limit) {
        // The table is filled from the hash by index, so pixel bytes and table entries agree.
        QList<QRgb> table(index.size());
        for (auto it = index.cbegin(); it != index.cend(); ++it)
            table[it.value()] = it.key();
        QImage out(rgb.size(), QImage::Format_Indexed8);
        out.setColorTable(table);
        for (int y = 0; y < rgb.height(); ++y) {
            const QRgb *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            uchar *line = out.scanLine(y);
            for (int x = 0; x < rgb.width(); ++x)
                line[x] = uchar(index.value(in[x]));
        }
        return out;
    }
    // With too many colours, 16 maps to the fixed VGA table and 256 lets Qt build a palette. Both
    // use threshold dithering.
    if (limit <= 16)
        return rgb.convertToFormat(QImage::Format_Indexed8, vgaTable(), Qt::ThresholdDither);
    return rgb.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
}

QImage toTrueColor(const QImage &source)
{
    return source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                           : QImage::Format_RGB32);
}

// Qt lets an index point past the colour table; the codecs look every index
// up, so the table is lengthened (with black) to cover the pixels.
QImage coverIndexes(const QImage &source)
{
    // With 256 entries every byte value already has an entry, and other pixel formats have no
    // indexes to cover.
    if (source.isNull() || source.format() != QImage::Format_Indexed8 || source.colorCount() >= 256)
        return source;
    // No index is past the table when all of them OR'ed together are not
    // (eight at a time); the highest one is looked for only otherwise.
    const int width = source.width();
    // The OR of all indexes is at least the highest index, so when it is below the table size no
    // index is past the table. For example, indexes 1 and 2 give 3, which fits 4 colours.
    // Otherwise the true maximum is looked for: indexes 3 and 4 OR to 7, yet 4 fits a 5-entry
    // table.
    quint64 any = 0;
    uchar highest = 0;
    for (int y = 0; y < source.height(); ++y) {
        const uchar *line = source.constScanLine(y);
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            quint64 eight;
            // memcpy reads eight bytes with no alignment demand. The eight byte lanes are folded
            // into highest after the loop.
            std::memcpy(&eight, line + x, sizeof eight);
            any |= eight;
        }
        for (; x < width; ++x)
            highest |= line[x];
    }
    for (int i = 0; i < 8; ++i)
        highest |= uchar(any >> (8 * i));
    if (highest < source.colorCount())
        return source;
    highest = 0;
    for (int y = 0; y < source.height(); ++y) {
        const uchar *line = source.constScanLine(y);
        highest = std::max(highest, *std::max_element(line, line + width));
    }
    if (highest < source.colorCount())
        return source;
    QImage out = source;
    QList<QRgb> table = out.colorTable();
    // The table grows to highest + 1 entries: index 9 in a 4-colour table adds six blacks.
    while (table.size() <= highest)
        table.append(black);
    out.setColorTable(table);
    return out;
}

QImage normalised(const QImage &input, ImageFormat format)
{
    // Indexes are covered first, so no conversion below looks up a missing entry.
    const QImage source = coverIndexes(input);
    switch (format) {
    case ImageFormat::BlackWhite:
        // Only MSB-first mono with exactly black then white is kept. MonoLSB images and other
        // two-colour tables are thresholded again.
        if (source.format() == QImage::Format_Mono && source.colorTable() == QList<QRgb>{black, white})
            return source;
        return toMono(source);
    case ImageFormat::Gray16:
    case ImageFormat::Gray256: {
        const int levels = format == ImageFormat::Gray16 ? 16 : 256;
        // Any grey table of up to levels entries is kept as it is, even when its greys are not
        // evenly spaced.
        if (source.format() == QImage::Format_Indexed8 && source.colorCount() <= levels
            && allGrey(source.colorTable()))
            return source;
        // A mono image with a grey table is widened to 8 bits and keeps its two-entry table.
        if ((source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB)
            && allGrey(source.colorTable()))
            return source.convertToFormat(QImage::Format_Indexed8);
        return toGreyIndexed(source, levels);
    }
    case ImageFormat::Color16:
        return toPalette(source, 16);
    case ImageFormat::Color256:
        return toPalette(source, 256);
    case ImageFormat::TrueColor:
        return toTrueColor(source);
    }
    // Reached only for a value outside the six codes; the covered image is returned unconverted.
    return source;
}

// Qt copies the pixels of a shared image to set its resolution even to the
// value it has: only a change is set.
void setDotsPerMeter(QImage &img, int x, int y)
{
    if (img.dotsPerMeterX() != x)
        img.setDotsPerMeterX(x);
    if (img.dotsPerMeterY() != y)
        img.setDotsPerMeterY(y);
}

} // namespace

QString imageFormatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::BlackWhite: return QStringLiteral("Blanco y negro");
    case ImageFormat::Gray16: return QStringLiteral("16 tonalidades de gris");
    case ImageFormat::Gray256: return QStringLiteral("256 tonalidades de gris");
    case ImageFormat::Color16: return QStringLiteral("16 colores");
    case ImageFormat::Color256: return QStringLiteral("256 colores");
    case ImageFormat::TrueColor: return QStringLiteral("True Color");
    }
    // A value outside the six codes has an empty name.
    return {};
}

bool fitsGreyLevels(const QList<QRgb> &table, int levels)
{
    // levels must be at least 2. With 16 levels the step is 17, so 34 fits and 40 does not. With
    // 256 levels the step is 1, so any opaque grey fits.
    const int step = 255 / (levels - 1);
    return std::all_of(table.begin(), table.end(), [step](QRgb c) { return isGrey(c) && qRed(c) % step == 0; });
}

Graphic::Graphic(const QImage &image)
    : Graphic(image, classify(coverIndexes(image)))
{
}

Graphic::Graphic(const QImage &image, ImageFormat format)
    : img(image.isNull() ? QImage() : normalised(image, format)), fmt(format)
{
    if (!img.isNull())
        setDotsPerMeter(img, image.dotsPerMeterX(), image.dotsPerMeterY());
}

double Graphic::xDpi() const
{
    // Rounded to whole dots: 11811 dots per metre is 299.99 dpi, reported as 300.
    return img.isNull() ? 0 : std::round(img.dotsPerMeterX() * metresPerInch);
}

double Graphic::yDpi() const
{
    return img.isNull() ? 0 : std::round(img.dotsPerMeterY() * metresPerInch);
}

void Graphic::setResolution(double xDpi, double yDpi)
{
    if (img.isNull())
        return;
    // 300 dpi becomes 11811 dots per metre, and xDpi turns that back into 300.
    setDotsPerMeter(img, int(std::lround(xDpi / metresPerInch)), int(std::lround(yDpi / metresPerInch)));
}

Graphic Graphic::converted(ImageFormat format) const
{
    // Conversion starts from the stored pixels, so detail lost in an earlier conversion stays
    // lost.
    if (format == fmt || img.isNull())
        return *this;
    return Graphic(img, format);
}

ImageFormat Graphic::classify(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        if (onlyBlackAndWhite(image.colorTable()))
            return ImageFormat::BlackWhite;
        // A two-entry mono table that is not black and white is 16 greys when grey, otherwise 16
        // colours, since it fits 4 bits.
        return allGrey(image.colorTable()) ? ImageFormat::Gray16 : ImageFormat::Color16;
    case QImage::Format_Grayscale8:
    // Grey pixel formats classify as 256 greys, and the constructor then stores them as Indexed8
    // over the 256-level table.
    case QImage::Format_Grayscale16:
        return ImageFormat::Gray256;
    case QImage::Format_Indexed8: {
        const QList<QRgb> table = image.colorTable();
        if (onlyBlackAndWhite(table))
            return ImageFormat::BlackWhite;
        if (allGrey(table))
            return table.size() <= 16 ? ImageFormat::Gray16 : ImageFormat::Gray256;
        return table.size() <= 16 ? ImageFormat::Color16 : ImageFormat::Color256;
    }
    default:
        // Every other pixel format, RGB32 and ARGB32 among them, is true colour.
        return ImageFormat::TrueColor;
    }
}

bool Graphic::operator==(const Graphic &other) const
{
    // Resolution is not compared. When either image has alpha, both sides compare in ARGB32, so
    // alpha takes part in the comparison.
    if (fmt != other.fmt || img.size() != other.img.size())
        return false;
    const QImage::Format f = img.hasAlphaChannel() || other.img.hasAlphaChannel()
        ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    return img.convertToFormat(f) == other.img.convertToFormat(f);
}
