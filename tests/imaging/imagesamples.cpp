/*
 * Builds the shared fixtures for the image tests: a patterned image in each format, indexed images
 * with irregular palettes, a minimal little-endian TIFF written byte by byte, and helpers that
 * flatten an image to packed RGB and measure how far two images differ. oddTableSamples builds on
 * sample, and maxChannelDifference compares the output of rgbBytes for both images.
 */
#include "imagesamples.h"

#include <cstdlib>

namespace imagesamples {

Graphic sample(ImageFormat format, int width, int height)
{
    QImage img;
    switch (format) {
    case ImageFormat::BlackWhite:
        img = QImage(width, height, QImage::Format_Mono);
        // Index 0 is black and 1 is white; a pixel is black when (x*y+x)%3 is 0, so column x=0 is
        // entirely black.
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y, (x * y + x) % 3 == 0 ? 0 : 1);
        break;
    case ImageFormat::Gray16:
    case ImageFormat::Gray256:
    case ImageFormat::Color16:
    case ImageFormat::Color256: {
        const bool grey = format == ImageFormat::Gray16 || format == ImageFormat::Gray256;
        const int count = format == ImageFormat::Gray16 || format == ImageFormat::Color16 ? 16 : 256;
        QList<QRgb> table;
        for (int i = 0; i < count; ++i) {
            // Even grey ramp from 0 to 255: with 16 entries, i=1 gives 17 and i=15 gives 255.
            const int v = i * 255 / (count - 1);
            table.append(grey ? qRgb(v, v, v) : qRgb((i * 67) % 256, (i * 151 + 40) % 256, (i * 29 + 90) % 256));
        }
        img = QImage(width, height, QImage::Format_Indexed8);
        img.setColorTable(table);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y, uint((x * 7 + y * 3) % count));
        break;
    }
    case ImageFormat::TrueColor:
        img = QImage(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
        break;
    }
    Graphic g(img, format);
    g.setResolution(200, 200);
    return g;
}

QList<Graphic> oddTableSamples()
{
    const int width = 37, height = 23;
    auto indexed = [&](const QList<QRgb> &table, ImageFormat format) {
        QImage img(width, height, QImage::Format_Indexed8);
        img.setColorTable(table);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y, uint((x * 5 + y * 11 + x * y) % table.size()));
        Graphic g(img, format);
        g.setResolution(200, 200);
        return g;
    };
    QList<QRgb> uneven, reversed, shortGrey, colours;
    // Twelve unevenly spaced greys, deliberately not sorted, so the last entry is dark.
    for (const int v : {0, 3, 40, 41, 100, 128, 129, 200, 230, 254, 255, 7})
        uneven.append(qRgb(v, v, v));
    for (int i = 0; i < 256; ++i)
        reversed.append(qRgb(255 - i, 255 - i, 255 - i));
    for (int i = 0; i < 40; ++i)
        shortGrey.append(qRgb(i * 6 + 3, i * 6 + 3, i * 6 + 3));
    for (int i = 0; i < 100; ++i)
        colours.append(qRgb((i * 37) % 256, (i * 91 + 7) % 256, (i * 13 + 200) % 256));
    return {
        sample(ImageFormat::BlackWhite).converted(ImageFormat::Gray16),
        indexed({qRgb(0, 0, 0), qRgb(85, 85, 85), qRgb(170, 170, 170), qRgb(255, 255, 255)}, ImageFormat::Gray16),
        indexed(uneven, ImageFormat::Gray16),
        indexed(reversed, ImageFormat::Gray256),
        indexed(shortGrey, ImageFormat::Gray256),
        indexed({qRgb(200, 10, 10), qRgb(10, 200, 10), qRgb(10, 10, 200), qRgb(255, 255, 0), qRgb(0, 0, 0)},
                ImageFormat::Color16),
        indexed(colours, ImageFormat::Color256),
    };
}

QByteArray handMadeTiff(quint32 width, quint32 height, int bitsPerSample, const QByteArray &data,
                        quint32 claimedBytes)
{
    struct Entry {
        quint16 tag, type;
        quint32 value;
    };
    const quint32 entries = 9;
    // The header (8) plus the entry count (2), nine 12-byte entries and the next-directory offset
    // (4) total 122 bytes, so the strip starts right after the directory.
    const quint32 dataOffset = 8 + 2 + entries * 12 + 4;
    // Standard TIFF tags: width, length, bits per sample, compression 1 (none), photometric 1
    // (black is zero), strip offset, samples per pixel, rows per strip and strip byte count. Type
    // 3 is SHORT and type 4 is LONG.
    const Entry directory[entries] = {
        {256, 4, width}, {257, 4, height}, {258, 3, quint32(bitsPerSample)}, {259, 3, 1}, {262, 3, 1},
        {273, 4, dataOffset}, {277, 3, 1}, {278, 4, height}, {279, 4, claimedBytes},
    };
    // "II" marks little-endian order, followed by 42 and the first directory at offset 8.
    QByteArray out("II*\0\x08\0\0\0", 8);
    auto put16 = [&](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) { put16(quint16(v & 0xffff)); put16(quint16(v >> 16)); };
    put16(quint16(entries));
    for (const Entry &e : directory) {
        put16(e.tag);
        put16(e.type);
        put32(1);
        // A SHORT value sits in the first half of the 4-byte value field, and the second half is
        // padded with zero.
        if (e.type == 3) {
            put16(quint16(e.value));
            put16(0);
        } else {
            put32(e.value);
        }
    }
    // A next-directory offset of 0 ends the directory chain.
    put32(0);
    return out + data;
}

QByteArray rgbBytes(const Graphic &image)
{
    const QImage rgb = image.image().convertToFormat(QImage::Format_RGB888);
    QByteArray out;
    for (int y = 0; y < rgb.height(); ++y)
        out.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    return out;
}

int maxChannelDifference(const Graphic &a, const Graphic &b)
{
    const QByteArray pa = rgbBytes(a), pb = rgbBytes(b);
    if (pa.size() != pb.size())
        return 256;
    int worst = 0;
    for (qsizetype i = 0; i < pa.size(); ++i)
        worst = std::max(worst, std::abs(int(uchar(pa[i])) - int(uchar(pb[i]))));
    return worst;
}

} // namespace imagesamples
