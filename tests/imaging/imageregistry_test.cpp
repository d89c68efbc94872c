#include "imagesamples.h"
#include "metafilesamples.h"
#include "imaging/imageerror.h"
#include "imaging/imageregistry.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <gtest/gtest.h>
#include <tiffio.h>

using imagesamples::maxChannelDifference;
using imagesamples::sample;

namespace {

const ImageFormat allFormats[] = {ImageFormat::BlackWhite, ImageFormat::Gray16,   ImageFormat::Gray256,
                                  ImageFormat::Color16,    ImageFormat::Color256, ImageFormat::TrueColor};

// Compression tag of every directory of a TIFF file, read straight from libtiff.
std::vector<int> tiffCompressions(const QString &fileName)
{
    std::vector<int> out;
    TIFF *tif = TIFFOpen(QFile::encodeName(fileName).constData(), "r");
    if (!tif)
        return out;
    do {
        uint16_t compression = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        out.push_back(compression);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return out;
}

class ImageRegistryTest : public testsupport::TempDirTest {
protected:
    const ImageRegistry &registry = ImageRegistry::instance();
};

// Every format code through every writable type: lossless types give the same
// pixels and format code back; JPEG (and TIFF's JPEG for true colour) come
// back close, as grey or colour.
TEST_F(ImageRegistryTest, RoundTripsEveryFormatThroughEveryType)
{
    const QStringList extensions = {"tif", "bmp", "png", "pcx", "dcx", "jpg"};
    for (const QString &extension : extensions) {
        for (const ImageFormat format : allFormats) {
            const QString name = path(QStringLiteral("f%1.%2").arg(int(format)).arg(extension));
            const Graphic original = sample(format);
            SCOPED_TRACE(name.toStdString());
            registry.save(name, original);
            ASSERT_EQ(registry.pageCount(name), 1);
            const Graphic back = registry.read(name);
            ASSERT_EQ(back.width(), original.width());
            ASSERT_EQ(back.height(), original.height());
            EXPECT_EQ(back.xDpi(), 200);
            EXPECT_EQ(back.yDpi(), 200);
            const bool jpegPixels = extension == "jpg" || (extension == "tif" && format == ImageFormat::TrueColor);
            if (!jpegPixels) {
                EXPECT_EQ(back.format(), format);
                EXPECT_TRUE(back == original);
            } else if (extension == "jpg") {
                const bool grey = format <= ImageFormat::Gray256;
                EXPECT_EQ(back.format(), grey ? ImageFormat::Gray256 : ImageFormat::TrueColor);
                // Black-and-white and palette patterns are hard on JPEG: only
                // the smooth true-colour picture is held to a close match.
                if (format == ImageFormat::TrueColor) {
                    EXPECT_LE(maxChannelDifference(back, original), 24);
                }
            } else {
                EXPECT_EQ(back.format(), ImageFormat::TrueColor);
                EXPECT_LE(maxChannelDifference(back, original), 24);
            }
        }
    }
}

// Every lossless type gives back exactly the pixels and the format code of
// every sample, colour tables off the standard ramps included. (TIFF stores
// true colour as JPEG, checked above.)
TEST_F(ImageRegistryTest, LosslessTypesRoundTripEveryTablePixelExactly)
{
    QList<Graphic> samples = imagesamples::oddTableSamples();
    for (const ImageFormat format : allFormats)
        samples.append(sample(format));
    const QStringList lossless = {"tif", "bmp", "png", "pcx", "dcx"};
    for (const QString &extension : lossless) {
        for (qsizetype i = 0; i < samples.size(); ++i) {
            const Graphic &original = samples[i];
            if (extension == "tif" && original.format() == ImageFormat::TrueColor)
                continue;
            const QString name = path(QStringLiteral("m%1.%2").arg(i).arg(extension));
            SCOPED_TRACE(QStringLiteral("%1 (%2, %3 colores)")
                             .arg(name, imageFormatName(original.format()))
                             .arg(original.image().colorCount())
                             .toStdString());
            registry.save(name, original);
            const Graphic back = registry.read(name);
            // A BMP keeps no depth of its own for an image holding only
            // black and white: it comes back as black and white.
            const QList<QRgb> table = original.image().colorTable();
            const bool onlyBlackAndWhite = !table.isEmpty() && std::all_of(table.begin(), table.end(), [](QRgb c) {
                return c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255);
            });
            EXPECT_EQ(back.format(), extension == "bmp" && onlyBlackAndWhite ? ImageFormat::BlackWhite : original.format());
            EXPECT_EQ(maxChannelDifference(back, original), 0);
        }
    }
}

TEST_F(ImageRegistryTest, TiffCompressionFollowsTheFormat)
{
    const struct {
        int row;
        ImageFormat format;
        int compression;
    } cases[] = {
        {1, ImageFormat::BlackWhite, COMPRESSION_CCITTFAX4}, {2, ImageFormat::Gray16, COMPRESSION_PACKBITS},
        {3, ImageFormat::Gray256, COMPRESSION_PACKBITS},     {4, ImageFormat::Color16, COMPRESSION_PACKBITS},
        {5, ImageFormat::Color256, COMPRESSION_PACKBITS},    {6, ImageFormat::TrueColor, COMPRESSION_JPEG},
    };
    for (const auto &c : cases) {
        const QString name = path(QStringLiteral("c%1.tiff").arg(c.row));
        registry.save(name, sample(c.format));
        EXPECT_EQ(tiffCompressions(name), std::vector<int>{c.compression}) << "row " << c.row;
    }
}

TEST_F(ImageRegistryTest, PngIsWrittenInterlaced)
{
    for (const ImageFormat format : allFormats) {
        const QString name = path(QStringLiteral("i%1.png").arg(int(format)));
        registry.save(name, sample(format));
        const QByteArray bytes = testsupport::readFile(name);
        ASSERT_GT(bytes.size(), 29);
        // IHDR: signature (8), length (4), "IHDR" (4), then width, height,
        // depth, colour type, compression, filter, interlace at offset 28.
        EXPECT_EQ(bytes.mid(12, 4), QByteArray("IHDR"));
        EXPECT_EQ(int(bytes[28]), 1) << "format " << int(format);
    }
}

// Three pages of different formats appended one by one read back in order,
// and each TIFF page keeps the compression of its own format.
TEST_F(ImageRegistryTest, AppendsMixedPagesToTiffAndDcx)
{
    const Graphic pages[] = {sample(ImageFormat::BlackWhite, 40, 30), sample(ImageFormat::Color16, 21, 17),
                             sample(ImageFormat::Gray256, 33, 9)};
    for (const QString extension : {"tif", "dcx"}) {
        const QString name = path(QStringLiteral("multi.") + extension);
        registry.save(name, pages[0]);
        registry.append(name, pages[1]);
        registry.append(name, pages[2]);
        ASSERT_EQ(registry.pageCount(name), 3) << extension.toStdString();
        const QList<Graphic> all = registry.readAll(name);
        ASSERT_EQ(all.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(all[i] == pages[i]) << extension.toStdString() << " page " << i + 1;
            EXPECT_TRUE(registry.read(name, i) == pages[i]) << extension.toStdString() << " page " << i + 1;
        }
    }
    EXPECT_EQ(tiffCompressions(path("multi.tif")),
              (std::vector<int>{COMPRESSION_CCITTFAX4, COMPRESSION_PACKBITS, COMPRESSION_PACKBITS}));
}

// PIL, an independent reader, opens a DCX of ours and sees the same pixels.
TEST_F(ImageRegistryTest, DcxOpensInAnIndependentReader)
{
    const Graphic pages[] = {sample(ImageFormat::BlackWhite, 45, 20), sample(ImageFormat::Color16, 30, 12),
                             sample(ImageFormat::TrueColor, 16, 16)};
    const QString name = path("indep.dcx");
    registry.save(name, pages[0]);
    registry.append(name, pages[1]);
    registry.append(name, pages[2]);

    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c", "import sys, hashlib\n"
                        "from PIL import Image\n"
                        "im = Image.open(sys.argv[1])\n"
                        "print(im.format, im.n_frames)\n"
                        // PIL keeps the previous page's pixel store across
                        // seek(), which breaks on pages of another depth: one
                        // fresh open per page.
                        "for i in range(im.n_frames):\n"
                        "    page = Image.open(sys.argv[1])\n"
                        "    page.seek(i)\n"
                        "    print(page.size[0], page.size[1], hashlib.md5(page.convert('RGB').tobytes()).hexdigest())\n",
                  name});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "DCX 3");
    for (int i = 0; i < 3; ++i) {
        const QString md5 = QCryptographicHash::hash(imagesamples::rgbBytes(pages[i]), QCryptographicHash::Md5).toHex();
        EXPECT_EQ(lines[i + 1], QStringLiteral("%1 %2 %3").arg(pages[i].width()).arg(pages[i].height()).arg(md5))
            << "page " << i + 1;
    }
}

TEST_F(ImageRegistryTest, FailedSaveKeepsTheOldFile)
{
    const QString name = path("keep.pcx");
    registry.save(name, sample(ImageFormat::Color256));
    const QByteArray before = testsupport::readFile(name);
    EXPECT_THROW(registry.save(name, Graphic()), ImageError);
    EXPECT_THROW(registry.save(path("keep.gif"), sample(ImageFormat::Color256)), ImageError);
    EXPECT_EQ(testsupport::readFile(name), before);
    EXPECT_EQ(QDir(tempDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.pcx"});
}

// Each writable type holds images up to its format's limit, and gives them
// back whole; one point more across or down is refused before anything is
// written, on saving and on adding a page alike, and the file already there
// stays byte for byte.
TEST_F(ImageRegistryTest, EveryTypeHoldsUpToItsLimitAndRefusesBeyond)
{
    const struct {
        const char *extension;
        ImageFormat format;
        QSize largest;
    } cases[] = {
        {"pcx", ImageFormat::BlackWhite, {65535, 65535}},
        {"pcx", ImageFormat::Color16, {65535, 65535}},
        // 8 bits a point: a line of each plane holds an even number of bytes.
        {"pcx", ImageFormat::Gray256, {65534, 65535}},
        {"pcx", ImageFormat::TrueColor, {65534, 65535}},
        {"dcx", ImageFormat::BlackWhite, {65535, 65535}},
        {"dcx", ImageFormat::Color256, {65534, 65535}},
        {"jpg", ImageFormat::Gray256, {65500, 65500}},
        {"jpg", ImageFormat::TrueColor, {65500, 65500}},
        // True colour goes into TIFF with JPEG compression: its lines are
        // JPEG's, its height is cut into strips.
        {"tif", ImageFormat::TrueColor, {65500, 0}},
    };
    for (const auto &c : cases) {
        const QString name = path(QStringLiteral("limite-%1.%2").arg(int(c.format)).arg(QLatin1String(c.extension)));
        SCOPED_TRACE(name.toStdString());
        const bool lossless = QByteArray(c.extension) != "jpg" && QByteArray(c.extension) != "tif";
        // A side of 0: no limit of its own; 70,000 points go whole.
        const int tallest = c.largest.height() ? c.largest.height() : 70000;
        for (const QSize size : {QSize(c.largest.width(), 1), QSize(1, tallest)}) {
            const Graphic image = sample(c.format, size.width(), size.height());
            registry.save(name, image);
            const Graphic back = registry.read(name);
            EXPECT_EQ(back.image().size(), size);
            if (lossless) {
                EXPECT_TRUE(back == image) << size.width() << " x " << size.height();
            }
        }
        const QByteArray before = testsupport::readFile(name);
        QList<QSize> beyond = {QSize(c.largest.width() + 1, 1)};
        if (c.largest.height())
            beyond << QSize(1, c.largest.height() + 1);
        for (const QSize size : beyond) {
            const Graphic image = sample(c.format, size.width(), size.height());
            EXPECT_THROW(registry.save(name, image), ImageError) << size.width() << " x " << size.height();
            if (registry.typeFor(name)->codec->canAppend()) {
                EXPECT_THROW(registry.append(name, image), ImageError) << size.width() << " x " << size.height();
            }
            EXPECT_EQ(testsupport::readFile(name), before);
        }
    }
    EXPECT_EQ(QDir(tempDir.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.")),
              QStringList());
}

// A colour page scanned at 600 dpi holds more than Qt's readers take by
// themselves (128 MB for one image): saved as JPEG, it opens again.
TEST_F(ImageRegistryTest, LargeColourPageSavedAsJpegOpensAgain)
{
    QImage picture(8200, 4100, QImage::Format_RGB32);
    picture.fill(qRgb(40, 90, 200));
    ASSERT_GT(picture.sizeInBytes(), qsizetype(128) << 20);
    registry.save(path("pagina.jpg"), Graphic(picture));
    picture = QImage();
    const Graphic back = registry.read(path("pagina.jpg"));
    EXPECT_EQ(back.image().size(), QSize(8200, 4100));
    EXPECT_NEAR(qBlue(back.image().pixel(4000, 2000)), 200, 4);
}

// A disk that fills up with the last bytes of the file (often written only
// when the file is flushed) fails the save, told with the user's file and
// the reason; the earlier file stays whole, never replaced by a cut one.
TEST_F(ImageRegistryTest, SaveThatFailsAtItsLastBytesKeepsTheOldFile)
{
    const Graphic image = sample(ImageFormat::TrueColor, 300, 200);
    for (const char *extension : {"tif", "jpg", "png", "bmp", "pcx", "dcx"}) {
        SCOPED_TRACE(extension);
        const QString whole = path(QStringLiteral("entero.") + extension);
        registry.save(whole, image);
        const long size = long(QFileInfo(whole).size());
        const QString target = path(QStringLiteral("destino.") + extension);
        registry.save(target, sample(ImageFormat::Gray16, 20, 10));
        const QByteArray before = testsupport::readFile(target);
        try {
            testsupport::FullDisk full(size - 1);
            registry.save(target, image);
            ADD_FAILURE() << "guardado";
        } catch (const ImageError &e) {
            EXPECT_EQ(e.message().toStdString(),
                      QStringLiteral("No se puede escribir el archivo %1: el archivo es demasiado grande para el disco")
                          .arg(target)
                          .toStdString());
        }
        EXPECT_EQ(testsupport::readFile(target), before);
    }
    EXPECT_EQ(QDir(tempDir.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.")),
              QStringList());
}

// The temporary file beside the target does not grow with the target's name.
TEST_F(ImageRegistryTest, SavesAndAppendsUnderANameNearTheFileSystemLimit)
{
    const QString base = QString(248, u'n');
    registry.save(path(base + QStringLiteral(".pcx")), sample(ImageFormat::Color16));
    EXPECT_TRUE(registry.read(path(base + QStringLiteral(".pcx"))) == sample(ImageFormat::Color16));
    registry.save(path(base + QStringLiteral(".tif")), sample(ImageFormat::Gray256));
    registry.append(path(base + QStringLiteral(".tif")), sample(ImageFormat::BlackWhite));
    EXPECT_EQ(registry.pageCount(path(base + QStringLiteral(".tif"))), 2);
    EXPECT_EQ(QDir(tempDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// CRC-32 of the PNG chunks.
quint32 pngCrc(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char b : bytes) {
        crc ^= uchar(b);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

QByteArray bigEndian32(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

// Headers that claim far more pixels than the file holds are refused before
// anything is allocated, with a message naming the file.
TEST_F(ImageRegistryTest, ForgedHugeHeadersAreRefusedBeforeAllocating)
{
    QByteArray pcx(128, '\0');
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    qToLittleEndian<quint16>(65534, pcx.data() + 8);
    qToLittleEndian<quint16>(65534, pcx.data() + 10);
    pcx[65] = 3;
    qToLittleEndian<quint16>(65535, pcx.data() + 66);
    const QByteArray ihdr = QByteArray("IHDR") + bigEndian32(65535) + bigEndian32(65535) + QByteArray("\x08\x06\0\0\0", 5);
    const QByteArray idat("IDAT");
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + bigEndian32(13) + ihdr + bigEndian32(pngCrc(ihdr))
        + bigEndian32(0) + idat + bigEndian32(pngCrc(idat));
    const struct {
        const char *name;
        QByteArray contents;
    } cases[] = {
        {"grande16.tif", imagesamples::handMadeTiff(60000, 60000, 16, QByteArray(48, '\x55'), 48)},
        {"grande8.tif", imagesamples::handMadeTiff(60000, 60000, 8, QByteArray(48, '\x55'), 60000u * 60000u)},
        {"grande.pcx", pcx + QByteArray(64, '\xc1')},
        {"grande.png", png},
    };
    for (const auto &c : cases) {
        const QString name = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(testsupport::writeFile(name, c.contents));
        if (QByteArray(c.name) == "grande16.tif") {
            EXPECT_EQ(c.contents.size(), 170);
        }
        try {
            registry.read(name);
            ADD_FAILURE() << c.name << " aceptado";
        } catch (const ImageError &e) {
            EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("demasiado grande"))) << e.message().toStdString();
        }
    }
}

// A file cut short gives what could be read together with the message that
// it is incomplete; whole files of the same kinds read without one.
TEST_F(ImageRegistryTest, TruncatedFilesGiveTheReadPartWithAMessage)
{
    QImage picture(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x, y, (x * y) % 256));
    const Graphic colour(picture);
    registry.save(path("whole.bmp"), colour);
    registry.save(path("whole.jpg"), colour);
    // Big enough for libtiff to read the one strip in pieces.
    QByteArray grey(200 * 100, '\0');
    for (int i = 0; i < grey.size(); ++i)
        grey[i] = char(i % 200);
    QByteArray grey16(200 * 100 * 2, '\0');
    for (int i = 0; i < grey16.size(); ++i)
        grey16[i] = char(i % 251);
    ASSERT_TRUE(testsupport::writeFile(path("whole8.tif"), imagesamples::handMadeTiff(200, 100, 8, grey, 20000)));
    ASSERT_TRUE(testsupport::writeFile(path("whole16.tif"), imagesamples::handMadeTiff(200, 100, 16, grey16, 40000)));
    const QByteArray bmp = testsupport::readFile(path("whole.bmp"));
    const QByteArray jpg = testsupport::readFile(path("whole.jpg"));
    const struct {
        const char *name;
        QByteArray contents;
        QSize size;
    } cases[] = {
        {"cut.bmp", bmp.left(bmp.size() * 6 / 10), {200, 150}},
        {"cut.jpg", jpg.left(jpg.size() * 8 / 10), {200, 150}},
        {"cut8.tif", imagesamples::handMadeTiff(200, 100, 8, grey.left(10000), 20000), {200, 100}},
        {"cut16.tif", imagesamples::handMadeTiff(200, 100, 16, grey16.left(20000), 40000), {200, 100}},
    };
    for (const auto &c : cases) {
        const QString name = path(QString::fromLatin1(c.name));
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeFile(name, c.contents));
        try {
            registry.read(name);
            ADD_FAILURE() << "leído sin aviso";
        } catch (const IncompleteImageError &e) {
            EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("incompleto"))) << e.message().toStdString();
            ASSERT_EQ(e.pages().size(), 1);
            EXPECT_EQ(e.pages()[0].image().size(), c.size);
        }
    }
    // The part that was there is the file's own.
    try {
        registry.read(path("cut8.tif"));
    } catch (const IncompleteImageError &e) {
        const QImage part = e.pages()[0].image();
        for (int x = 0; x < 200; x += 7)
            EXPECT_EQ(qGray(part.pixel(x, 0)), x) << x;
    }
    for (const char *whole : {"whole.bmp", "whole.jpg", "whole8.tif", "whole16.tif"})
        EXPECT_NO_THROW(registry.read(path(whole))) << whole;
}

// Pixel data whose offset points past the end of the file (near or far): a
// BMP's data offset, a TIFF's strip offset. Nothing of the picture is there,
// and the message says the file is incomplete.
TEST_F(ImageRegistryTest, DataOffsetsPastTheEndAreIncomplete)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    registry.save(path("whole.bmp"), Graphic(picture));
    const QByteArray bmp = testsupport::readFile(path("whole.bmp"));
    QByteArray grey(40 * 30, char(90));
    const QByteArray tif = imagesamples::handMadeTiff(40, 30, 8, grey, 1200);
    ASSERT_NO_THROW(registry.read(path("whole.bmp")));
    ASSERT_TRUE(testsupport::writeFile(path("whole.tif"), tif));
    ASSERT_NO_THROW(registry.read(path("whole.tif")));

    QList<std::pair<QString, QByteArray>> cases;
    for (const quint32 offset : {quint32(bmp.size() + 64), quint32(0x7FFFFFF0), quint32(0xFFFFFFFF)}) {
        QByteArray data = bmp;
        qToLittleEndian<quint32>(offset, data.data() + 10);
        cases.append({path(QStringLiteral("lejos%1.bmp").arg(offset)), data});
    }
    // The strip offset is the sixth entry of the directory.
    for (const quint32 offset : {quint32(tif.size() + 64), quint32(0x7FFFFFF0), quint32(0xFFFFFF00)}) {
        QByteArray data = tif;
        qToLittleEndian<quint32>(offset, data.data() + 8 + 2 + 5 * 12 + 8);
        cases.append({path(QStringLiteral("lejos%1.tif").arg(offset)), data});
    }
    for (const auto &[name, data] : cases) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(testsupport::writeFile(name, data));
        try {
            registry.read(name);
            ADD_FAILURE() << "leído sin aviso";
        } catch (const ImageError &e) {
            EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("incompleto"))) << e.message().toStdString();
        }
    }
}

// An EMF whose record counts run beyond the file opens with the records
// that are whole and the message that it is damaged.
TEST_F(ImageRegistryTest, DamagedMetafileOpensWithAWarning)
{
    const QString name = path("hostil.emf");
    ASSERT_TRUE(testsupport::writeFile(name, metafilesamples::hostileEmf()));
    try {
        registry.read(name);
        ADD_FAILURE() << "leído sin aviso";
    } catch (const IncompleteImageError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("El archivo %1 está dañado: se muestra solo la parte que se ha podido "
                                              "leer").arg(name));
        ASSERT_EQ(e.pages().size(), 1);
        EXPECT_EQ(e.pages()[0].image().pixelColor(metafilesamples::at96(500, 250)), QColor(255, 0, 0));
    }
}

// Words of the libraries' English texts ("Not a PNG file", "Sorry, can not
// handle images with 3-bit samples", "Read error on strip 0; got 130 bytes,
// expected 144"), none of which a message of ours may carry.
bool hasEnglish(const QString &message)
{
    static const QRegularExpression words(
        QStringLiteral("\\b(not|file|error|read|sorry|can|cannot|handle|unable|invalid|unknown|unsupported|"
                       "expected|got|strip|bytes|samples|premature|end|header|corrupt|bad|image|data|"
                       "desconocido)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return words.match(message).hasMatch();
}

// Every format, damaged each way: the message says in Spanish what is wrong
// (empty, no file of that format, cut short, a depth not read) and holds
// nothing of a library's English; a cut file of any format opens with what
// was read and the "incompleto" warning.
TEST_F(ImageRegistryTest, DamagedFilesOfEveryFormatAreToldInSpanish)
{
    QImage picture(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) % 256));
    const Graphic colour(picture);
    for (const char *name : {"whole.bmp", "whole.dcx", "whole.jpg", "whole.pcx", "whole.png"})
        registry.save(path(QString::fromLatin1(name)), colour);
    // A TIFF with its directory first (ours write it last, so that a cut
    // one has no directory left to read).
    QByteArray grey(120 * 80, '\0');
    for (int i = 0; i < grey.size(); ++i)
        grey[i] = char(i % 120);
    ASSERT_TRUE(testsupport::writeFile(path("whole.tif"), imagesamples::handMadeTiff(120, 80, 8, grey, 9600)));
    ASSERT_TRUE(QImageWriter(path("whole.ico"), "ico").write(picture.scaled(64, 64)));
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c", "import sys\nfrom PIL import Image\n"
                        "img = Image.new('P', (120, 80))\n"
                        "img.putdata([(x * 7 + y * 3) % 256 for y in range(80) for x in range(120)])\n"
                        "img.save(sys.argv[1])\n",
                  path("whole.gif")});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    ASSERT_TRUE(metafilesamples::writeEmf(path("whole.emf")));
    ASSERT_TRUE(metafilesamples::writeWmf(path("whole.wmf")));

    const struct {
        const char *extension;
        const char *formatName; // as the "not a file of" message names it
        QSize size;
    } formats[] = {
        {"bmp", "BMP", {120, 80}}, {"dcx", "DCX", {120, 80}},   {"emf", nullptr, metafilesamples::emfSize()},
        {"gif", "GIF", {120, 80}}, {"ico", "ICO", {64, 64}},    {"jpg", "JPEG", {120, 80}},
        {"pcx", "PCX", {120, 80}}, {"png", "PNG", {120, 80}},   {"tif", "TIFF", {120, 80}},
        {"wmf", nullptr, metafilesamples::wmfSize()},
    };
    for (const auto &f : formats) {
        const QString extension = QString::fromLatin1(f.extension);
        const QByteArray whole = testsupport::readFile(path("whole." + extension));
        ASSERT_FALSE(whole.isEmpty()) << f.extension;
        EXPECT_NO_THROW(registry.read(path("whole." + extension))) << f.extension;

        const QString notOfFormat = f.formatName
            ? QStringLiteral("no es un archivo %1 válido").arg(QLatin1String(f.formatName))
            : QStringLiteral("no es un metarchivo de Windows (WMF o EMF) válido");
        const struct {
            const char *kind;
            QByteArray contents;
            QString expected;
        } refused[] = {
            {"vacio", QByteArray(), QStringLiteral("está vacío")},
            {"ajeno", QByteArray("Esto no es una imagen: es una nota de texto del despacho.\n").repeated(4), notOfFormat},
        };
        for (const auto &r : refused) {
            const QString name = path(QStringLiteral("%1.%2").arg(QLatin1String(r.kind), extension));
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(testsupport::writeFile(name, r.contents));
            try {
                registry.read(name);
                ADD_FAILURE() << "aceptado";
            } catch (const IncompleteImageError &e) {
                ADD_FAILURE() << "leído en parte: " << e.message().toStdString();
            } catch (const ImageError &e) {
                EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(r.expected)) << e.message().toStdString();
                EXPECT_FALSE(hasEnglish(QString(e.message()).remove(name))) << e.message().toStdString();
            }
        }

        const QString cut = path("cortado." + extension);
        SCOPED_TRACE(cut.toStdString());
        ASSERT_TRUE(testsupport::writeFile(cut, whole.left(whole.size() * 6 / 10)));
        try {
            registry.read(cut);
            ADD_FAILURE() << "leído sin aviso";
        } catch (const IncompleteImageError &e) {
            EXPECT_TRUE(e.message().contains(cut)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("incompleto"))) << e.message().toStdString();
            EXPECT_FALSE(hasEnglish(QString(e.message()).remove(cut))) << e.message().toStdString();
            ASSERT_EQ(e.pages().size(), 1);
            EXPECT_EQ(e.pages()[0].image().size(), f.size);
        } catch (const ImageError &e) {
            ADD_FAILURE() << "rechazado: " << e.message().toStdString();
        }
    }

    // Depths the utility does not read are named, in Spanish.
    QByteArray pcx = testsupport::readFile(path("whole.pcx"));
    pcx[3] = 2;
    pcx[65] = 1;
    const struct {
        const char *name;
        QByteArray contents;
        QString detail;
    } depths[] = {
        {"tres.tif", imagesamples::handMadeTiff(16, 16, 3, QByteArray(96, '\x5a'), 96), QStringLiteral("3 bits por muestra")},
        {"dos.pcx", pcx, QStringLiteral("2 bits por punto en 1 planos")},
    };
    for (const auto &d : depths) {
        const QString name = path(QString::fromLatin1(d.name));
        ASSERT_TRUE(testsupport::writeFile(name, d.contents));
        try {
            registry.read(name);
            ADD_FAILURE() << d.name << " aceptado";
        } catch (const ImageError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("profundidad de color"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(d.detail)) << e.message().toStdString();
            EXPECT_FALSE(hasEnglish(QString(e.message()).remove(name))) << e.message().toStdString();
        }
    }
}

TEST_F(ImageRegistryTest, RefusesWhatItCannotDo)
{
    EXPECT_THROW(registry.append(path("missing.tif"), sample(ImageFormat::Gray16)), ImageError);
    registry.save(path("single.png"), sample(ImageFormat::Gray16));
    EXPECT_THROW(registry.append(path("single.png"), sample(ImageFormat::Gray16)), ImageError);
    EXPECT_THROW(registry.read(path("nothing.xyz")), ImageError);
    ASSERT_TRUE(testsupport::writeFile(path("junk.tif"), "not a tiff at all"));
    EXPECT_THROW(registry.pageCount(path("junk.tif")), ImageError);
    ASSERT_TRUE(testsupport::writeFile(path("junk.pcx"), QByteArray(200, '\x0a')));
    EXPECT_THROW(registry.read(path("junk.pcx")), ImageError);
    registry.save(path("two.tif"), sample(ImageFormat::Gray16));
    EXPECT_THROW(registry.read(path("two.tif"), 1), ImageError);
}

TEST_F(ImageRegistryTest, FiltersListTheTypesByExtension)
{
    EXPECT_TRUE(registry.openFilter().startsWith("Todas las imágenes ("));
    EXPECT_TRUE(registry.openFilter().contains("*.gif"));
    EXPECT_FALSE(registry.saveFilter().contains("*.gif"));
    EXPECT_TRUE(registry.saveFilter().contains("*.dcx"));
    EXPECT_EQ(registry.filterFor("tif"), "Tagged image file (*.tif *.tiff)");
    EXPECT_TRUE(registry.canRead("/x/SCAN.TIF"));
    EXPECT_FALSE(registry.canRead("/x/notes.txt"));
    EXPECT_FALSE(registry.canRead("/x/noextension"));
}

} // namespace
