/*
 * Tests that Graphic sorts a QImage into an ImageFormat from its pixel format and colour table,
 * converts between those formats and keeps its dots-per-inch setting through conversion. The
 * helpers build small indexed images whose table decides the expected class. Each test builds its
 * own images, so no state is shared between them.
 */
#include "imaging/graphic.h"

#include <gtest/gtest.h>

namespace {

// Pixel (x, y) gets index (x + y) modulo the table size, so indices run 0 to 5 and a two-entry
// table gives a checkerboard.
QImage indexed(const QList<QRgb> &table)
{
    QImage img(4, 3, QImage::Format_Indexed8);
    img.setColorTable(table);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            img.setPixel(x, y, uint((x + y) % table.size()));
    return img;
}

// Evenly spaced greys from 0 to 255; count must be at least 2 or count - 1 divides by zero. For
// count 16, entry i is i * 17.
QList<QRgb> greys(int count)
{
    QList<QRgb> t;
    for (int i = 0; i < count; ++i)
        t << qRgb(i * 255 / (count - 1), i * 255 / (count - 1), i * 255 / (count - 1));
    return t;
}

TEST(Graphic, ClassifiesByPixelFormatAndTable)
{
    QImage mono(5, 5, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    QImage twoColours(5, 5, QImage::Format_Mono);
    twoColours.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    // The row number goes into the failure message, so a failing case names itself.
    const struct {
        int row;
        QImage image;
        ImageFormat format;
    } cases[] = {
        {1, mono, ImageFormat::BlackWhite},
        {2, twoColours, ImageFormat::Color16},
        {3, indexed({qRgb(0, 0, 0), qRgb(255, 255, 255)}), ImageFormat::BlackWhite},
        {4, indexed(greys(16)), ImageFormat::Gray16},
        {5, indexed(greys(256)), ImageFormat::Gray256},
        {6, indexed({qRgb(1, 2, 3), qRgb(200, 0, 0), qRgb(0, 90, 0)}), ImageFormat::Color16},
        {7, QImage(3, 3, QImage::Format_Grayscale8), ImageFormat::Gray256},
        {8, QImage(3, 3, QImage::Format_RGB888), ImageFormat::TrueColor},
        {9, QImage(3, 3, QImage::Format_ARGB32), ImageFormat::TrueColor},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Graphic::classify(c.image), c.format) << "row " << c.row;
}

TEST(Graphic, ConvertsBetweenFormats)
{
    QImage rgb(16, 1, QImage::Format_RGB32);
    for (int x = 0; x < 16; ++x)
        rgb.setPixel(x, 0, qRgb(x * 17, x * 17, x * 17));
    const Graphic source(rgb);
    ASSERT_EQ(source.format(), ImageFormat::TrueColor);

    const Graphic bw = source.converted(ImageFormat::BlackWhite);
    EXPECT_EQ(bw.image().format(), QImage::Format_Mono);
    EXPECT_EQ(qGray(bw.image().pixel(7, 0)), 0);     // 119: below the middle
    EXPECT_EQ(qGray(bw.image().pixel(8, 0)), 255);   // 136: above it

    // Each column's grey x * 17 lands on one of the 16 evenly spaced palette greys, so each pixel
    // is expected to keep its exact value.
    const Graphic grey16 = source.converted(ImageFormat::Gray16);
    EXPECT_EQ(grey16.image().colorCount(), 16);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(qGray(grey16.image().pixel(x, 0)), x * 17) << x;

    // Sixteen colours fit a 16-colour palette exactly.
    const Graphic colours = source.converted(ImageFormat::Color16);
    EXPECT_LE(colours.image().colorCount(), 16);
    // Converting back to TrueColor must reproduce the source exactly, showing the 16-colour
    // palette lost nothing.
    EXPECT_TRUE(colours.converted(ImageFormat::TrueColor).image().convertToFormat(QImage::Format_RGB32) == rgb);

    // More colours than the palette holds map to the nearest.
    QImage many(40, 1, QImage::Format_RGB32);
    for (int x = 0; x < 40; ++x)
        many.setPixel(x, 0, qRgb(x * 6, 255 - x * 6, x * 3));
    // Forty distinct colours cannot all fit, so only the format and the palette size are checked.
    const Graphic fewer = Graphic(many).converted(ImageFormat::Color16);
    EXPECT_EQ(fewer.format(), ImageFormat::Color16);
    EXPECT_LE(fewer.image().colorCount(), 16);
}

TEST(Graphic, KeepsResolutionInDotsPerInch)
{
    Graphic g(QImage(2, 2, QImage::Format_RGB32));
    g.setResolution(200, 300);
    EXPECT_EQ(g.xDpi(), 200);
    EXPECT_EQ(g.yDpi(), 300);
    EXPECT_EQ(g.converted(ImageFormat::Gray256).xDpi(), 200);
    // A default Graphic reports zero dots per inch.
    EXPECT_EQ(Graphic().xDpi(), 0);
}

} // namespace

namespace {

TEST(Graphic, IndexesPastTheTableReadAsBlack)
{
    QImage img(3, 1, QImage::Format_Indexed8);
    img.setColorTable({qRgb(255, 255, 255), qRgb(128, 128, 128)});
    uchar *line = img.scanLine(0); // setPixel refuses an index past the table
    line[0] = 0;
    line[1] = 1;
    // Index 5 lies past the two-entry table.
    line[2] = 5;
    const Graphic g(img);
    // White plus a mid grey is expected to be Gray16, not BlackWhite.
    EXPECT_EQ(g.format(), ImageFormat::Gray16);
    // The table is expected to grow to six entries so index 5 becomes valid, with the added
    // entries reading as black.
    EXPECT_EQ(g.image().colorCount(), 6);
    EXPECT_EQ(g.image().pixel(2, 0), qRgb(0, 0, 0));
}

} // namespace
