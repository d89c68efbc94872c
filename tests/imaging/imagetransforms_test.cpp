#include "imagesamples.h"
#include "imaging/imageerror.h"
#include "imaging/imagetransforms.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace imageops;
using imagesamples::sample;

namespace {

const ImageFormat allFormats[] = {ImageFormat::BlackWhite, ImageFormat::Gray16,   ImageFormat::Gray256,
                                  ImageFormat::Color16,    ImageFormat::Color256, ImageFormat::TrueColor};

const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
const QRgb white = qRgb(255, 255, 255), grey = qRgb(100, 100, 100), black = qRgb(0, 0, 0);

// A 3 x 2 picture with six known colours:
//   red   green blue
//   white grey  black
Graphic fixture(ImageFormat format)
{
    QImage img(3, 2, QImage::Format_RGB32);
    const QRgb pixels[2][3] = {{red, green, blue}, {white, grey, black}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.setPixel(x, y, pixels[y][x]);
    Graphic g(img, format);
    g.setResolution(150, 150);
    return g;
}

// The pixels row by row.
QList<QList<QRgb>> pixelsOf(const Graphic &g)
{
    QList<QList<QRgb>> rows;
    const QImage img = g.image().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        QList<QRgb> row;
        for (int x = 0; x < img.width(); ++x)
            row << (img.pixel(x, y) | 0xff000000);
        rows << row;
    }
    return rows;
}

int colourCount(const Graphic &g)
{
    QSet<QRgb> seen;
    const QImage img = g.image().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            seen.insert(img.pixel(x, y));
    return int(seen.size());
}

// A smooth colour picture with many more colours than a palette holds.
Graphic photo(int width = 64, int height = 48)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, qRgb(x * 255 / (width - 1), y * 255 / (height - 1), (x + y) * 2 % 256));
    return Graphic(img, ImageFormat::TrueColor);
}

TEST(ImageOperations, TransformsOfAKnownPicture)
{
    const Graphic f = fixture(ImageFormat::TrueColor);
    const struct {
        const char *name;
        Graphic result;
        QList<QList<QRgb>> expected;
    } cases[] = {
        {"90", rotated(f, 90), {{blue, black}, {green, grey}, {red, white}}},
        {"180", rotated(f, 180), {{black, grey, white}, {blue, green, red}}},
        {"270", rotated(f, 270), {{white, red}, {grey, green}, {black, blue}}},
        {"-90", rotated(f, -90), {{white, red}, {grey, green}, {black, blue}}},
        {"flip h", flipped(f, Qt::Horizontal), {{blue, green, red}, {black, grey, white}}},
        {"flip v", flipped(f, Qt::Vertical), {{white, grey, black}, {red, green, blue}}},
        {"negative", negative(f),
         {{qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(255, 255, 0)}, {black, qRgb(155, 155, 155), white}}},
        {"crop", croppedByMargins(f, 1, 0, 1, 1), {{green}}},
        {"crop 0", croppedByMargins(f, 0, 0, 0, 0), pixelsOf(f)},
        {"bright", brightnessChanged(f, 3),
         {{qRgb(255, 8, 8), qRgb(8, 255, 8), qRgb(8, 8, 255)}, {white, qRgb(108, 108, 108), qRgb(8, 8, 8)}}},
        {"gamma 1", gammaCorrected(f, 1.0), pixelsOf(f)},
        {"shear 0", sheared(f, Qt::Horizontal, 0), pixelsOf(f)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pixelsOf(c.result), c.expected) << c.name;
        EXPECT_EQ(c.result.xDpi(), 150) << c.name;
    }
    EXPECT_EQ(greyed(f).format(), ImageFormat::Gray256);
    const QList<QList<QRgb>> greys = pixelsOf(greyed(f));
    EXPECT_EQ(greys[1], (QList<QRgb>{white, grey, black}));
    for (const QRgb c : greys[0])
        EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) > 0 && qRed(c) < 255);
    EXPECT_EQ(greyed(fixture(ImageFormat::Color16)).format(), ImageFormat::Gray16);

    // Filters: a flat picture stays flat (edges become black, emboss mid grey).
    QImage flat(5, 4, QImage::Format_RGB32);
    flat.fill(qRgb(90, 120, 150));
    const Graphic plain(flat, ImageFormat::TrueColor);
    EXPECT_EQ(pixelsOf(sharpened(plain)), pixelsOf(plain));
    EXPECT_EQ(pixelsOf(smoothed(plain)), pixelsOf(plain));
    EXPECT_EQ(colourCount(edgesDetected(plain)), 1);
    EXPECT_EQ(edgesDetected(plain).image().pixel(2, 2) | 0xff000000, black);
    EXPECT_EQ(embossed(plain).image().pixel(2, 2) | 0xff000000, qRgb(128, 128, 128));
    // Contrast moves away from (or towards) the middle.
    EXPECT_GT(qRed(contrastChanged(f, true).image().pixel(1, 1)), qRed(grey) - 10);
    EXPECT_LT(qRed(contrastChanged(f, true).image().pixel(1, 1)), qRed(grey));
    EXPECT_GT(qRed(contrastChanged(f, false).image().pixel(1, 1)), qRed(grey));
}

// Rotations of every format keep the format; the free angle fills the
// corners with black; four quarter turns give the picture back.
TEST(ImageOperations, RotationKeepsTheFormatAndFillsCornersWithBlack)
{
    for (const ImageFormat format : allFormats) {
        SCOPED_TRACE(imageFormatName(format).toStdString());
        const Graphic original = sample(format);
        const Graphic turned = rotated(original, 45);
        EXPECT_EQ(turned.format(), format);
        EXPECT_EQ(turned.image().size(), QSize(43, 43));
        for (const QPoint corner : {QPoint(0, 0), QPoint(42, 0), QPoint(0, 42), QPoint(42, 42)})
            EXPECT_EQ(turned.image().pixel(corner) | 0xff000000, black) << corner.x() << "," << corner.y();
        Graphic back = original;
        for (int i = 0; i < 4; ++i)
            back = rotated(back, 90);
        EXPECT_TRUE(back == original);
        EXPECT_TRUE(rotated(rotated(original, 90), -90) == original);
        EXPECT_EQ(sheared(original, Qt::Horizontal, 10).format(), format);
        EXPECT_EQ(sheared(original, Qt::Vertical, -10).image().size(), QSize(37, 23 + 7));
    }
}

TEST(ImageOperations, FormatConversionColourCounts)
{
    const Graphic picture = photo();
    for (const bool dither : {false, true}) {
        for (const bool quantise : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "dither " << dither << " quantise " << quantise);
            const Graphic bw = formatConverted(picture, ImageFormat::BlackWhite, dither, quantise);
            EXPECT_EQ(bw.format(), ImageFormat::BlackWhite);
            EXPECT_EQ(colourCount(bw), 2);
            const Graphic g16 = formatConverted(picture, ImageFormat::Gray16, dither, quantise);
            EXPECT_EQ(g16.format(), ImageFormat::Gray16);
            EXPECT_LE(colourCount(g16), 16);
            EXPECT_GE(colourCount(g16), 12);
            const Graphic g256 = formatConverted(picture, ImageFormat::Gray256, dither, quantise);
            EXPECT_EQ(g256.format(), ImageFormat::Gray256);
            EXPECT_GT(colourCount(g256), 16);
            const Graphic c16 = formatConverted(picture, ImageFormat::Color16, dither, quantise);
            EXPECT_EQ(c16.format(), ImageFormat::Color16);
            EXPECT_LE(colourCount(c16), 16);
            EXPECT_GE(colourCount(c16), quantise ? 12 : 4);
            const Graphic c256 = formatConverted(picture, ImageFormat::Color256, dither, quantise);
            EXPECT_EQ(c256.format(), ImageFormat::Color256);
            EXPECT_LE(colourCount(c256), 256);
            EXPECT_GT(colourCount(c256), 16);
            EXPECT_LE(imagesamples::maxChannelDifference(c256, picture), quantise ? 60 : 90);
        }
    }
    // Dithering spreads the error: the average grey of a mid-grey ramp stays.
    const Graphic ramp = photo(128, 8).converted(ImageFormat::Gray256);
    auto mean = [](const Graphic &g) {
        double sum = 0;
        const QImage img = g.image().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                sum += qGray(img.pixel(x, y));
        return sum / (img.width() * img.height());
    };
    EXPECT_NEAR(mean(formatConverted(ramp, ImageFormat::BlackWhite, true, false)), mean(ramp), 6);
    // Colours that fit go over exactly.
    const Graphic few = fixture(ImageFormat::TrueColor);
    EXPECT_EQ(pixelsOf(formatConverted(few, ImageFormat::Color16, true, true)), pixelsOf(few));
    EXPECT_TRUE(formatConverted(few, ImageFormat::TrueColor, false, false) == few);
}

TEST(ImageOperations, ResizeWithEachFilter)
{
    QImage flat(20, 10, QImage::Format_RGB32);
    flat.fill(qRgb(30, 140, 220));
    const Graphic plain(flat, ImageFormat::TrueColor);
    const ResizeFilter filters[] = {ResizeFilter::Triangle, ResizeFilter::Hermite,  ResizeFilter::Bell,
                                    ResizeFilter::BSpline,  ResizeFilter::Lanczos3, ResizeFilter::Mitchell};
    for (const ResizeFilter filter : filters) {
        SCOPED_TRACE(int(filter));
        for (const QSize size : {QSize(47, 31), QSize(7, 3), QSize(1, 1)}) {
            const Graphic out = resized(plain, size.width(), size.height(), true, filter, ImageFormat::TrueColor);
            EXPECT_EQ(out.image().size(), size);
            EXPECT_EQ(colourCount(out), 1);
            EXPECT_EQ(out.image().pixel(0, 0) | 0xff000000, qRgb(30, 140, 220));
        }
        const Graphic photoHalf = resized(photo(), 32, 24, true, filter, ImageFormat::Color256);
        EXPECT_EQ(photoHalf.format(), ImageFormat::Color256);
        EXPECT_LE(imagesamples::maxChannelDifference(resized(photoHalf, 64, 48, true, filter, ImageFormat::TrueColor),
                                                     photo()),
                  110);
    }
    // Without interpolation: nearest pixels, the same format, the filter ignored.
    const Graphic doubled = resized(fixture(ImageFormat::Color16), 6, 4, false, ResizeFilter::Lanczos3,
                                    ImageFormat::BlackWhite);
    EXPECT_EQ(doubled.format(), ImageFormat::Color16);
    EXPECT_EQ(pixelsOf(doubled)[0], (QList<QRgb>{red, red, green, green, blue, blue}));
    EXPECT_EQ(pixelsOf(doubled)[3], (QList<QRgb>{white, white, grey, grey, black, black}));
}

TEST(ImageOperations, ValuesThatGiveNoImageAreRefused)
{
    const Graphic f = fixture(ImageFormat::Color256);
    EXPECT_THROW(croppedByMargins(f, 2, 0, 1, 0), ImageError);
    EXPECT_THROW(croppedByMargins(f, -1, 0, 0, 0), ImageError);
    try {
        croppedByMargins(f, 0, 1, 0, 1);
        ADD_FAILURE();
    } catch (const ImageError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid crop parameters"));
    }
    EXPECT_THROW(gammaCorrected(f, 0.05), ImageError);
    EXPECT_THROW(gammaCorrected(f, 7.5), ImageError);
    EXPECT_NO_THROW(gammaCorrected(f, 7.0));
    EXPECT_THROW(resized(f, 0, 10, true, ResizeFilter::Triangle, ImageFormat::TrueColor), ImageError);
    EXPECT_THROW(resized(f, 100000, 100000, false, ResizeFilter::Triangle, ImageFormat::TrueColor), ImageError);
    EXPECT_THROW(checkResultSize(shearedSize(QSize(3000, 3000), Qt::Horizontal, 89.99)), ImageError);
    EXPECT_THROW(checkResultSize(shearedSize(QSize(30, 30), Qt::Vertical, 90)), ImageError);
}

} // namespace
