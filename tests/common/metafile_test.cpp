#include "common/errores.h"
#include "common/metafile.h"
#include "metafilesamples.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

using metafilesamples::Probe;

class MetafileTest : public testsupport::TempDirTest {};

// Near enough for the edges of antialiased shapes and the rounding of colours.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
        && std::abs(a.blue() - b.blue()) <= 8;
}

void expectProbes(const QImage &image, const QList<Probe> &probes)
{
    for (const Probe &p : probes) {
        const QColor got = image.pixelColor(p.at);
        EXPECT_TRUE(near(got, p.colour)) << p.what << ": " << got.name().toStdString() << " en lugar de "
                                         << p.colour.name().toStdString();
    }
}

TEST_F(MetafileTest, EmfRecordsOfficeProgramsWriteAreDrawn)
{
    ASSERT_TRUE(metafilesamples::writeEmf(path("dibujo.emf")));
    const QByteArray data = testsupport::readFile(path("dibujo.emf"));
    EXPECT_EQ(metafile::kindOf(data), metafile::Kind::Emf);
    const metafile::Picture picture = metafile::render(data, path("dibujo.emf"), 96);
    EXPECT_TRUE(picture.complete);
    ASSERT_EQ(picture.image.size(), metafilesamples::emfSize());
    EXPECT_EQ(picture.image.dotsPerMeterX(), 3780);
    expectProbes(picture.image, metafilesamples::emfProbes());
    // The text leaves dark strokes where it is written, and only there.
    int dark = 0;
    const QRect area = metafilesamples::emfTextArea();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(picture.image.pixel(x, y)) < 100)
                ++dark;
    EXPECT_GT(dark, 60);
    // Twice the resolution, twice the size.
    EXPECT_EQ(metafile::render(data, path("dibujo.emf"), 192).image.size(), metafilesamples::emfSize() * 2);
}

TEST_F(MetafileTest, WmfIsDrawnByLibwmf)
{
    ASSERT_TRUE(metafilesamples::writeWmf(path("dibujo.wmf")));
    const QByteArray data = testsupport::readFile(path("dibujo.wmf"));
    EXPECT_EQ(metafile::kindOf(data), metafile::Kind::Wmf);
    const metafile::Picture picture = metafile::render(data, path("dibujo.wmf"), 96);
    EXPECT_TRUE(picture.complete);
    ASSERT_EQ(picture.image.size(), metafilesamples::wmfSize());
    expectProbes(picture.image, metafilesamples::wmfProbes());
}

// A metafile that breaks off is drawn as far as its records are whole; what
// is no metafile, or breaks off in its header, is refused in Spanish.
TEST_F(MetafileTest, CutAndForeignFiles)
{
    ASSERT_TRUE(metafilesamples::writeEmf(path("dibujo.emf")));
    ASSERT_TRUE(metafilesamples::writeWmf(path("dibujo.wmf")));
    const QByteArray emf = testsupport::readFile(path("dibujo.emf"));
    const QByteArray wmf = testsupport::readFile(path("dibujo.wmf"));
    for (const QByteArray &whole : {emf, wmf}) {
        const metafile::Picture cut = metafile::render(whole.left(whole.size() * 2 / 3), QStringLiteral("x"), 96);
        EXPECT_FALSE(cut.complete);
        EXPECT_FALSE(cut.image.isNull());
    }
    // The red rectangle comes before the cut, the bitmap after it.
    const QImage part = metafile::render(emf.left(emf.size() / 2), QStringLiteral("x"), 96).image;
    EXPECT_TRUE(near(part.pixelColor(metafilesamples::emfProbes()[0].at), QColor(255, 0, 0)));
    EXPECT_TRUE(near(part.pixelColor(metafilesamples::emfProbes()[4].at), QColor(255, 255, 255)));

    for (const QByteArray &foreign : {QByteArray("GIF89a no es un metarchivo"), emf.left(20), QByteArray()}) {
        try {
            metafile::render(foreign, QStringLiteral("/tmp/raro.emf"), 96);
            ADD_FAILURE() << "aceptado";
        } catch (const NuvraError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("El archivo /tmp/raro.emf no es un metarchivo de Windows (WMF o EMF) "
                                                  "válido"));
        }
    }
}

} // namespace
