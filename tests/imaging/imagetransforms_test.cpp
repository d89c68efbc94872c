/*
 * Checks the imageops operations three ways: against small pictures whose pixels are known,
 * against colour-count and error bounds for conversions and resizing, and against pixel
 * fingerprints recorded for every geometric operation on every format. Helpers build the inputs: a
 * 3 x 2 six-colour fixture, a smooth gradient photo and seeded noise. Other helpers reduce results
 * to values that can be compared: rows of opaque colours, a count of distinct colours, or a
 * shortened MD5 over format, size and pixels. The last test rebuilds the free rotation from its
 * per-pixel formula and requires the operation to match it bit for bit on a picture large enough
 * to be shared over threads.
 */
#include "imagesamples.h"
#include "imaging/imageerror.h"
#include "imaging/imagetransforms.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace imageops;
using imagesamples::sample;

namespace {

// The six formats that the per-format loops walk through; each loop checks that an operation gives
// back the format it was handed.
const ImageFormat allFormats[] = {ImageFormat::BlackWhite, ImageFormat::Gray16,   ImageFormat::Gray256,
                                  ImageFormat::Color16,    ImageFormat::Color256, ImageFormat::TrueColor};

const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
// grey sits below the middle of the range, so negative turns it into 155, brightness 3 turns it
// into 108, and the contrast checks expect it to move down when contrast rises and up when it
// falls.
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
    // The picture is built as RGB32 and handed to Graphic with the requested format; the 150 dpi
    // resolution lets the tests check that operations carry it over.
    Graphic g(img, format);
    g.setResolution(150, 150);
    return g;
}

// The pixels row by row.
QList<QList<QRgb>> pixelsOf(const Graphic &g)
{
    QList<QList<QRgb>> rows;
    // Converting to RGB32 gives grey and indexed formats one pixel layout, and ORing in full alpha
    // makes colours compare equal whatever their alpha byte holds.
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
    // Only colours that actually appear in pixels are counted, so palette entries that no pixel
    // uses do not add to the total.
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
    // Positive angles turn the picture anticlockwise: in the 90 row, blue moves from top right to
    // top left, and -90 equals 270. Crop margins read left, top, right, bottom, so 1, 0, 1, 1 on
    // the 3 x 2 picture leaves only the middle of the top row, green. Brightness 3 adds 8 per
    // channel with 255 as the ceiling, and negative takes 255 minus each channel.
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
    // For the identity cases (crop 0, gamma 1, shear 0) the expected rows come from f itself, so
    // they prove that every pixel is left as it was.
    for (const auto &c : cases) {
        EXPECT_EQ(pixelsOf(c.result), c.expected) << c.name;
        EXPECT_EQ(c.result.xDpi(), 150) << c.name;
    }
    // Greying picks the grey format by palette size: true colour becomes Gray256, while the
    // 16-colour fixture becomes Gray16.
    EXPECT_EQ(greyed(f).format(), ImageFormat::Gray256);
    const QList<QList<QRgb>> greys = pixelsOf(greyed(f));
    // The bottom row is already grey and must come through unchanged; the pure colours of the top
    // row must turn into greys strictly between black and white.
    EXPECT_EQ(greys[1], (QList<QRgb>{white, grey, black}));
    for (const QRgb c : greys[0])
        EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) > 0 && qRed(c) < 255);
    EXPECT_EQ(greyed(fixture(ImageFormat::Color16)).format(), ImageFormat::Gray16);

    // Filters: a flat picture stays flat (edges become black, emboss mid grey).
    QImage flat(5, 4, QImage::Format_RGB32);
    // A single colour leaves sharpening and smoothing nothing to change. Pixel (2, 2) lies away
    // from the border, and there edge detection must give black and emboss the middle grey 128.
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
        // The sizes imply a 37 x 23 sample: a 45 degree turn needs (37 + 23) × 0.7071 ≈ 42.4,
        // rounded up to 43 on each side.
        EXPECT_EQ(turned.image().size(), QSize(43, 43));
        for (const QPoint corner : {QPoint(0, 0), QPoint(42, 0), QPoint(0, 42), QPoint(42, 42)})
            EXPECT_EQ(turned.image().pixel(corner) | 0xff000000, black) << corner.x() << "," << corner.y();
        Graphic back = original;
        for (int i = 0; i < 4; ++i)
            back = rotated(back, 90);
        // Four quarter turns, or 90 followed by -90, must give back a Graphic equal to the
        // original, with no resampling loss.
        EXPECT_TRUE(back == original);
        EXPECT_TRUE(rotated(rotated(original, 90), -90) == original);
        EXPECT_EQ(sheared(original, Qt::Horizontal, 10).format(), format);
        // A vertical shear of 10 degrees either way adds 37 × tan 10° ≈ 6.5 rows, rounded up to 7,
        // and leaves the width alone.
        EXPECT_EQ(sheared(original, Qt::Vertical, -10).image().size(), QSize(37, 23 + 7));
    }
}

TEST(ImageOperations, FormatConversionColourCounts)
{
    // photo() holds far more colours than 16 or 256, so every target format has to reduce them;
    // all four combinations of dithering and quantisation are run.
    const Graphic picture = photo();
    for (const bool dither : {false, true}) {
        for (const bool quantise : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "dither " << dither << " quantise " << quantise);
            const Graphic bw = formatConverted(picture, ImageFormat::BlackWhite, dither, quantise);
            EXPECT_EQ(bw.format(), ImageFormat::BlackWhite);
            // Black and white output must use both of its colours.
            EXPECT_EQ(colourCount(bw), 2);
            const Graphic g16 = formatConverted(picture, ImageFormat::Gray16, dither, quantise);
            EXPECT_EQ(g16.format(), ImageFormat::Gray16);
            EXPECT_LE(colourCount(g16), 16);
            // A 16-level grey result may leave a few levels unused, hence the range 12 to 16.
            EXPECT_GE(colourCount(g16), 12);
            const Graphic g256 = formatConverted(picture, ImageFormat::Gray256, dither, quantise);
            EXPECT_EQ(g256.format(), ImageFormat::Gray256);
            EXPECT_GT(colourCount(g256), 16);
            const Graphic c16 = formatConverted(picture, ImageFormat::Color16, dither, quantise);
            EXPECT_EQ(c16.format(), ImageFormat::Color16);
            EXPECT_LE(colourCount(c16), 16);
            // With quantisation at least 12 of the 16 colours must appear, without it only 4.
            EXPECT_GE(colourCount(c16), quantise ? 12 : 4);
            const Graphic c256 = formatConverted(picture, ImageFormat::Color256, dither, quantise);
            EXPECT_EQ(c256.format(), ImageFormat::Color256);
            EXPECT_LE(colourCount(c256), 256);
            EXPECT_GT(colourCount(c256), 16);
            // The 256-colour result may stray from the source by up to 60 per channel with
            // quantisation and 90 without.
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
    // The fixture's six colours fit a 16-colour palette, so with quantisation they come through
    // unchanged; converting to the format the Graphic already has must return an equal Graphic.
    EXPECT_EQ(pixelsOf(formatConverted(few, ImageFormat::Color16, true, true)), pixelsOf(few));
    EXPECT_TRUE(formatConverted(few, ImageFormat::TrueColor, false, false) == few);
}

TEST(ImageOperations, ResizeWithEachFilter)
{
    // A flat source must stay flat under every filter at every target size, 1 x 1 included; any
    // filter whose weights did not add up to one would shift the colour away from (30, 140, 220).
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
        // Halving to Color256 and doubling back to true colour loses detail and palette precision,
        // so only a bound of 110 per channel is required against the original.
        const Graphic photoHalf = resized(photo(), 32, 24, true, filter, ImageFormat::Color256);
        EXPECT_EQ(photoHalf.format(), ImageFormat::Color256);
        EXPECT_LE(imagesamples::maxChannelDifference(resized(photoHalf, 64, 48, true, filter, ImageFormat::TrueColor),
                                                     photo()),
                  110);
    }
    // Without interpolation: nearest pixels, the same format, the filter ignored.
    const Graphic doubled = resized(fixture(ImageFormat::Color16), 6, 4, false, ResizeFilter::Lanczos3,
                                    ImageFormat::BlackWhite);
    // With interpolation off, the requested BlackWhite format and the Lanczos3 filter have no
    // effect: the result stays Color16, each source pixel becomes a 2 x 2 block, and row 3 repeats
    // source row 1.
    EXPECT_EQ(doubled.format(), ImageFormat::Color16);
    EXPECT_EQ(pixelsOf(doubled)[0], (QList<QRgb>{red, red, green, green, blue, blue}));
    EXPECT_EQ(pixelsOf(doubled)[3], (QList<QRgb>{white, white, grey, grey, black, black}));
}

TEST(ImageOperations, ValuesThatGiveNoImageAreRefused)
{
    const Graphic f = fixture(ImageFormat::Color256);
    // Margins of 2 and 1 use up all 3 columns, leaving no image.
    EXPECT_THROW(croppedByMargins(f, 2, 0, 1, 0), ImageError);
    EXPECT_THROW(croppedByMargins(f, -1, 0, 0, 0), ImageError);
    try {
        // Margins of 1 and 1 use up both rows; the text of the error message is checked as well.
        croppedByMargins(f, 0, 1, 0, 1);
        ADD_FAILURE();
    } catch (const ImageError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid crop parameters"));
    }
    // Gamma 0.05 and 7.5 are refused while 7.0 is accepted, so the upper limit lies between 7.0
    // and 7.5.
    EXPECT_THROW(gammaCorrected(f, 0.05), ImageError);
    EXPECT_THROW(gammaCorrected(f, 7.5), ImageError);
    EXPECT_NO_THROW(gammaCorrected(f, 7.0));
    EXPECT_THROW(resized(f, 0, 10, true, ResizeFilter::Triangle, ImageFormat::TrueColor), ImageError);
    // A 100000 x 100000 result is refused even without interpolation, so the size check does not
    // depend on the filter path.
    EXPECT_THROW(resized(f, 100000, 100000, false, ResizeFilter::Triangle, ImageFormat::TrueColor), ImageError);
    // shearedSize only computes the size, and checkResultSize refuses it: near or at 90 degrees
    // the tangent of the angle makes the added side far too large.
    EXPECT_THROW(checkResultSize(shearedSize(QSize(3000, 3000), Qt::Horizontal, 89.99)), ImageError);
    EXPECT_THROW(checkResultSize(shearedSize(QSize(30, 30), Qt::Vertical, 90)), ImageError);
}

} // namespace

namespace {

// A true-colour picture of pseudo-random pixels (with alpha when asked):
// every bit of the interpolation's rounding shows in it.
Graphic noise(int width, int height, bool alpha)
{
    QImage img(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A fixed seed and a linear congruential step give the same pixels on every run, which the
    // recorded fingerprints rely on. The channels take the state from bit 8 up; the alpha byte
    // starts at bit 12 of the state and so overlaps red and green.
    quint32 state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            const quint32 v = state >> 8;
            img.setPixel(x, y, qRgba(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff),
                                     alpha ? int((v >> 4) & 0xff) : 255));
        }
    Graphic g(img, ImageFormat::TrueColor);
    g.setResolution(300, 300);
    return g;
}

// The format code, the size and every pixel as 32-bit colour, hashed.
QByteArray fingerprint(const Graphic &g)
{
    // The digest covers a 12-byte header of format code, width and height, then each ARGB32 scan
    // line of width × 4 bytes; the hex digest is cut to 16 characters.
    QCryptographicHash hash(QCryptographicHash::Md5);
    // ARGB32 keeps alpha, so the transparency of the alpha source counts in the print.
    const QImage img = g.image().convertToFormat(QImage::Format_ARGB32);
    const qint32 head[3] = {qint32(g.format()), img.width(), img.height()};
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(head), sizeof head));
    for (int y = 0; y < img.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(img.constScanLine(y)), img.width() * 4));
    return hash.result().toHex().left(16);
}

} // namespace

// Every geometric operation gives the very pixels it gave when its results
// were first recorded: the fast paths must not move a single one.
TEST(ImageOperations, GeometricResultsStayPixelForPixel)
{
    struct Source {
        const char *name;
        Graphic image;
    };
    // Every format of sample at 151 x 97, plus opaque and alpha noise. Odd sides put the centre in
    // the middle of a pixel (75.5, 48.5).
    const Source sources[] = {
        {"bw", sample(ImageFormat::BlackWhite, 151, 97)},   {"g16", sample(ImageFormat::Gray16, 151, 97)},
        {"g256", sample(ImageFormat::Gray256, 151, 97)},    {"c16", sample(ImageFormat::Color16, 151, 97)},
        {"c256", sample(ImageFormat::Color256, 151, 97)},   {"tc", sample(ImageFormat::TrueColor, 151, 97)},
        {"noise", noise(120, 90, false)},                   {"alpha", noise(64, 41, true)},
    };
    using Op = std::function<Graphic(const Graphic &)>;
    // Quarter turns, a full turn, free angles down to half a degree, both shears, both flips, a
    // crop and a nearest-pixel resize that keeps the format.
    const struct {
        const char *name;
        Op op;
    } ops[] = {
        {"r90", [](const Graphic &g) { return rotated(g, 90); }},
        {"r180", [](const Graphic &g) { return rotated(g, 180); }},
        {"r270", [](const Graphic &g) { return rotated(g, 270); }},
        {"r-90", [](const Graphic &g) { return rotated(g, -90); }},
        {"r360", [](const Graphic &g) { return rotated(g, 360); }},
        {"r45", [](const Graphic &g) { return rotated(g, 45); }},
        {"r30", [](const Graphic &g) { return rotated(g, 30); }},
        {"r-17.5", [](const Graphic &g) { return rotated(g, -17.5); }},
        {"r135", [](const Graphic &g) { return rotated(g, 135); }},
        {"r200.25", [](const Graphic &g) { return rotated(g, 200.25); }},
        {"r0.5", [](const Graphic &g) { return rotated(g, 0.5); }},
        {"sh10", [](const Graphic &g) { return sheared(g, Qt::Horizontal, 10); }},
        {"sv-20", [](const Graphic &g) { return sheared(g, Qt::Vertical, -20); }},
        {"fh", [](const Graphic &g) { return flipped(g, Qt::Horizontal); }},
        {"fv", [](const Graphic &g) { return flipped(g, Qt::Vertical); }},
        {"crop", [](const Graphic &g) { return croppedByMargins(g, 3, 5, 7, 2); }},
        {"size", [](const Graphic &g) {
             return resized(g, 77, 131, false, ResizeFilter::Triangle, g.format());
         }},
    };
    // Recorded from the straightforward per-pixel mapping.
    const QHash<QString, QByteArray> recorded = {
        {QStringLiteral("bw r90"), "255f995cb2f4ac9e"},
        {QStringLiteral("bw r180"), "4da039c56b52f0ed"},
        {QStringLiteral("bw r270"), "353efd810e481970"},
        {QStringLiteral("bw r-90"), "353efd810e481970"},
        {QStringLiteral("bw r360"), "4ddfb83d95fe6478"},
        {QStringLiteral("bw r45"), "73345290531fee42"},
        {QStringLiteral("bw r30"), "628dac0c8017b3c4"},
        {QStringLiteral("bw r-17.5"), "3228bceb9fd5fd43"},
        {QStringLiteral("bw r135"), "3ec203581bbbe12d"},
        {QStringLiteral("bw r200.25"), "d40fe3682c3b4b13"},
        {QStringLiteral("bw r0.5"), "d10472183b4afb24"},
        {QStringLiteral("bw sh10"), "f0c56cbe736c0955"},
        {QStringLiteral("bw sv-20"), "93d669d051fb2b28"},
        {QStringLiteral("bw fh"), "4ddfb83d95fe6478"},
        {QStringLiteral("bw fv"), "4da039c56b52f0ed"},
        {QStringLiteral("bw crop"), "41cf72810bc77a38"},
        {QStringLiteral("bw size"), "71e81a6a9eda7596"},
        {QStringLiteral("g16 r90"), "97d16f9011c8029f"},
        {QStringLiteral("g16 r180"), "b640d97dca65fb30"},
        {QStringLiteral("g16 r270"), "7764c8f4eaeb3362"},
        {QStringLiteral("g16 r-90"), "7764c8f4eaeb3362"},
        {QStringLiteral("g16 r360"), "5bd39a89965d8d2d"},
        {QStringLiteral("g16 r45"), "b5c5a2609881fba7"},
        {QStringLiteral("g16 r30"), "ec755794c326a757"},
        {QStringLiteral("g16 r-17.5"), "768496cb3e9f4eb0"},
        {QStringLiteral("g16 r135"), "d400fe244ec9209c"},
        {QStringLiteral("g16 r200.25"), "fc923b84ff161de3"},
        {QStringLiteral("g16 r0.5"), "a958b55bca689c70"},
        {QStringLiteral("g16 sh10"), "d29cacf0de1ef8f4"},
        {QStringLiteral("g16 sv-20"), "9ccda51bddce4d1c"},
        {QStringLiteral("g16 fh"), "5a313b40008bf148"},
        {QStringLiteral("g16 fv"), "cdf5da0cf6eeedc4"},
        {QStringLiteral("g16 crop"), "f6051db470fb4127"},
        {QStringLiteral("g16 size"), "5e439e7e94b00ba5"},
        {QStringLiteral("g256 r90"), "665636ddfe52363a"},
        {QStringLiteral("g256 r180"), "e3d2e176b53baa20"},
        {QStringLiteral("g256 r270"), "5002f3172a7fae8c"},
        {QStringLiteral("g256 r-90"), "5002f3172a7fae8c"},
        {QStringLiteral("g256 r360"), "060f001b8a3444d1"},
        {QStringLiteral("g256 r45"), "36c477fc00e9e60a"},
        {QStringLiteral("g256 r30"), "998aa49c37f4f03c"},
        {QStringLiteral("g256 r-17.5"), "cba31a99136d8253"},
        {QStringLiteral("g256 r135"), "9557a1d95469942e"},
        {QStringLiteral("g256 r200.25"), "79c2c70a552817a9"},
        {QStringLiteral("g256 r0.5"), "59e677da38ed4969"},
        {QStringLiteral("g256 sh10"), "cef5d6c7e72aaee1"},
        {QStringLiteral("g256 sv-20"), "98645c9b5bed4bd5"},
        {QStringLiteral("g256 fh"), "e85d5fa394d26e9a"},
        {QStringLiteral("g256 fv"), "332a9de8c197816d"},
        {QStringLiteral("g256 crop"), "0c9d842f82776b9e"},
        {QStringLiteral("g256 size"), "45b2876df69f475d"},
        {QStringLiteral("c16 r90"), "79cd3d16c3b490cf"},
        {QStringLiteral("c16 r180"), "d07baee5581c235e"},
        {QStringLiteral("c16 r270"), "08762808ee698015"},
        {QStringLiteral("c16 r-90"), "08762808ee698015"},
        {QStringLiteral("c16 r360"), "c8df6ba571aeaa36"},
        {QStringLiteral("c16 r45"), "a3d2601bf16e2926"},
        {QStringLiteral("c16 r30"), "7eb1ff02c0727f38"},
        {QStringLiteral("c16 r-17.5"), "cc13f51ea0ec1e97"},
        {QStringLiteral("c16 r135"), "504caa9bdd6886de"},
        {QStringLiteral("c16 r200.25"), "4d19ee428efdcab5"},
        {QStringLiteral("c16 r0.5"), "0b8a053e356478ba"},
        {QStringLiteral("c16 sh10"), "26447ca6eae31c36"},
        {QStringLiteral("c16 sv-20"), "dc9728d43fb6903a"},
        {QStringLiteral("c16 fh"), "96b410a4f10ba6e3"},
        {QStringLiteral("c16 fv"), "6e04fd44e7b76f0d"},
        {QStringLiteral("c16 crop"), "3444426a8cde15d1"},
        {QStringLiteral("c16 size"), "e32d74b603853bc1"},
        {QStringLiteral("c256 r90"), "077d140803973597"},
        {QStringLiteral("c256 r180"), "1197d594ed5f0d50"},
        {QStringLiteral("c256 r270"), "2fe3d583419571b2"},
        {QStringLiteral("c256 r-90"), "2fe3d583419571b2"},
        {QStringLiteral("c256 r360"), "f6729271d469c476"},
        {QStringLiteral("c256 r45"), "4e7539855d9311ef"},
        {QStringLiteral("c256 r30"), "c8ed896bd971421e"},
        {QStringLiteral("c256 r-17.5"), "cb96e5fed3c537b7"},
        {QStringLiteral("c256 r135"), "3c734c0e2de1cb10"},
        {QStringLiteral("c256 r200.25"), "ce3251d3807a95e6"},
        {QStringLiteral("c256 r0.5"), "020323580b4e63b0"},
        {QStringLiteral("c256 sh10"), "55d541eff0aa16a4"},
        {QStringLiteral("c256 sv-20"), "cafd147b4a22230b"},
        {QStringLiteral("c256 fh"), "d79a02331caa8e23"},
        {QStringLiteral("c256 fv"), "1aebd787b9edecd5"},
        {QStringLiteral("c256 crop"), "0413086c86b36f31"},
        {QStringLiteral("c256 size"), "e38c66e7f104360c"},
        {QStringLiteral("tc r90"), "ff18b3616050298b"},
        {QStringLiteral("tc r180"), "067e94dc465d1c50"},
        {QStringLiteral("tc r270"), "c702a92751dcd072"},
        {QStringLiteral("tc r-90"), "c702a92751dcd072"},
        {QStringLiteral("tc r360"), "b076bb094323cc74"},
        {QStringLiteral("tc r45"), "57bc57929f0a47ca"},
        {QStringLiteral("tc r30"), "40e5186dd3a108ad"},
        {QStringLiteral("tc r-17.5"), "3eb3c8fc1047ad80"},
        {QStringLiteral("tc r135"), "5a7b66507041deb2"},
        {QStringLiteral("tc r200.25"), "bafc7cd7763396fa"},
        {QStringLiteral("tc r0.5"), "02d311c593cfda8a"},
        {QStringLiteral("tc sh10"), "183fa6e687cdeb00"},
        {QStringLiteral("tc sv-20"), "9e98d7e88655dfa2"},
        {QStringLiteral("tc fh"), "1e01040d28550c05"},
        {QStringLiteral("tc fv"), "dd5f1d4057ffefad"},
        {QStringLiteral("tc crop"), "3ad93fdbc8f548d0"},
        {QStringLiteral("tc size"), "0ccf0077a364261f"},
        {QStringLiteral("noise r90"), "e8a6cb4136d3f297"},
        {QStringLiteral("noise r180"), "88f96740b1a99799"},
        {QStringLiteral("noise r270"), "b6aad0001fef2b46"},
        {QStringLiteral("noise r-90"), "b6aad0001fef2b46"},
        {QStringLiteral("noise r360"), "ab949bbff5107181"},
        {QStringLiteral("noise r45"), "a33fd6a8328d12dd"},
        {QStringLiteral("noise r30"), "5143a210da47b843"},
        {QStringLiteral("noise r-17.5"), "6b8e95af93986b62"},
        {QStringLiteral("noise r135"), "160efdc36d2f1e66"},
        {QStringLiteral("noise r200.25"), "de5b42ef74bfb542"},
        {QStringLiteral("noise r0.5"), "0d4e786e1138fe81"},
        {QStringLiteral("noise sh10"), "a57f45804604eadd"},
        {QStringLiteral("noise sv-20"), "a10fda7ef41bc785"},
        {QStringLiteral("noise fh"), "d05fee959452adcb"},
        {QStringLiteral("noise fv"), "12dcf3982f6f5f26"},
        {QStringLiteral("noise crop"), "ba226cb51d5996ba"},
        {QStringLiteral("noise size"), "fd5c2e94f3f2a82c"},
        {QStringLiteral("alpha r90"), "b8fc1eb957faa070"},
        {QStringLiteral("alpha r180"), "e4a1af4d246fe0c0"},
        {QStringLiteral("alpha r270"), "436048343d725944"},
        {QStringLiteral("alpha r-90"), "436048343d725944"},
        {QStringLiteral("alpha r360"), "0e7c91ada99386c2"},
        {QStringLiteral("alpha r45"), "5065ad124f198698"},
        {QStringLiteral("alpha r30"), "163a1006149f2707"},
        {QStringLiteral("alpha r-17.5"), "f82e2c436618317c"},
        {QStringLiteral("alpha r135"), "da10fdf99af339d5"},
        {QStringLiteral("alpha r200.25"), "fae0077229d487d7"},
        {QStringLiteral("alpha r0.5"), "69ba81aac00516b3"},
        {QStringLiteral("alpha sh10"), "1cf0f552ea554abe"},
        {QStringLiteral("alpha sv-20"), "9366c2f87b2222de"},
        {QStringLiteral("alpha fh"), "edde0ecd73165321"},
        {QStringLiteral("alpha fv"), "ebd94d84d6843830"},
        {QStringLiteral("alpha crop"), "1e682f43a1bf1ed6"},
        {QStringLiteral("alpha size"), "0b283785b7f2aa47"},
    };
    // Each computed entry is also collected in the table's own source form.
    QStringList got;
    for (const Source &source : sources)
        for (const auto &op : ops) {
            // Keys read "source op" as in the table; a key missing from the table makes value()
            // return an empty QByteArray, so the check fails for it.
            const QString key = QStringLiteral("%1 %2").arg(QLatin1String(source.name), QLatin1String(op.name));
            const QByteArray print = fingerprint(op.op(source.image));
            got << QStringLiteral("        {QStringLiteral(\"%1\"), \"%2\"},").arg(key, QLatin1String(print));
            EXPECT_EQ(print, recorded.value(key)) << key.toStdString();
        }
    // After any failure in this test, the whole computed table is printed, one line per key, in
    // the same form as recorded.
    if (::testing::Test::HasFailure())
        std::printf("%s\n", qPrintable(got.join(QLatin1Char('\n'))));
}

namespace {

// The free rotation of the plain per-pixel formula, written out once more:
// the mapping's two sums, black outside, and the bilinear mix of the four
// nearest pixels, each channel rounded.
QImage plainlyRotated(const QImage &in, double degrees)
{
    // Inverse mapping: each output pixel's centre, taken relative to the output's centre, is
    // rotated back into the source. At 0 degrees with the size unchanged, a centre at x + 0.5 maps
    // to x + 0.5, fx becomes x, and the weights pick that one pixel.
    const QSize size = rotatedSize(in.size(), degrees);
    const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    const double scx = in.width() / 2.0, scy = in.height() / 2.0, dcx = size.width() / 2.0, dcy = size.height() / 2.0;
    const int w = in.width(), h = in.height();
    QImage out(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const double dx = x + 0.5 - dcx, dy = y + 0.5 - dcy;
            // The sums are grouped exactly as written. Floating-point addition in another order
            // can change the last bit and tip a pixel across the source border or a rounding step,
            // which would break bit equality with rotated().
            const double fxp = (scx + dx * c) + -(dy * s), fyp = (scy + dx * s) + dy * c;
            // Because the test is negated, NaN coordinates are sent to black as well as centres
            // outside [0, w) × [0, h).
            if (!(fxp >= 0 && fyp >= 0 && fxp < w && fyp < h)) {
                out.setPixel(x, y, qRgb(0, 0, 0));
                continue;
            }
            // Subtracting 0.5 turns centre coordinates into pixel indices. Clamping keeps points
            // in the outer half pixel on the edge pixel, and x1 and y1 stop at the last column and
            // row.
            const double fx = std::clamp(fxp - 0.5, 0.0, w - 1.0), fy = std::clamp(fyp - 0.5, 0.0, h - 1.0);
            const int x0 = int(fx), y0 = int(fy), x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            const double ax = fx - x0, ay = fy - y0, bx = 1 - ax, by = 1 - ay;
            const QRgb p[4] = {in.pixel(x0, y0), in.pixel(x1, y0), in.pixel(x0, y1), in.pixel(x1, y1)};
            auto mix = [&](int shift) {
                auto v = [&](int i) { return int((p[i] >> shift) & 0xff); };
                // Bilinear weights are applied per channel and the result rounded to nearest;
                // shifts 16, 8 and 0 select red, green and blue.
                return int(std::lround((v(0) * bx + v(1) * ax) * by + (v(2) * bx + v(3) * ax) * ay));
            };
            out.setPixel(x, y, qRgb(mix(16), mix(8), mix(0)));
        }
    return out;
}

} // namespace

// A picture large enough to have its rows shared out over threads gives the
// pixels of the plain formula, flat areas and edges of the cover included.
TEST(ImageOperations, LargeFreeRotationKeepsThePlainFormulasPixels)
{
    // The noise tests the rounding of every pixel, and the 1000 x 300 flat patch adds flat areas
    // and sharp edges inside the picture.
    QImage picture = noise(1400, 900, false).image();
    for (int y = 300; y < 600; ++y)
        for (int x = 200; x < 1200; ++x)
            picture.setPixel(x, y, qRgb(250, 250, 250));
    const Graphic source(picture, ImageFormat::TrueColor);
    for (const double degrees : {30.0, -17.5, 135.0}) {
        // Converting to RGB32 makes QImage equality compare the same layout that plainlyRotated
        // produces.
        const QImage turned = rotated(source, degrees).image().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(turned == plainlyRotated(picture, degrees)) << degrees;
    }
}
