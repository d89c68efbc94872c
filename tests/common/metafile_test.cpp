#include "common/errores.h"
#include "common/metafile.h"
#include "metafilesamples.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <QProcess>

#include <functional>
#include <random>

#include <uemf.h>
#include <uwmf.h>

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

// ------------------------------------------------------------------ hostile

// A record of the given type: its fields after the type and size.
QByteArray emfRecord(quint32 type, const QList<quint32> &fields)
{
    QByteArray r(8 + 4 * fields.size(), '\0');
    qToLittleEndian<quint32>(type, r.data());
    qToLittleEndian<quint32>(quint32(r.size()), r.data() + 4);
    for (qsizetype i = 0; i < fields.size(); ++i)
        qToLittleEndian<quint32>(fields[i], r.data() + 8 + 4 * i);
    return r;
}

// A red rectangle over the whole picture but its edges: drawn after a
// hostile record, it shows that the player went on past it.
QList<QByteArray> redRectangle()
{
    return {metafilesamples::take(U_EMRSELECTOBJECT_set(U_NULL_PEN)),
            metafilesamples::take(U_EMRCREATEBRUSHINDIRECT_set(1, logbrush_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0))),
            metafilesamples::take(U_EMRSELECTOBJECT_set(1)),
            metafilesamples::take(U_EMRRECTANGLE_set(rectl_set(point32_set(100, 100), point32_set(900, 400))))};
}

// Poly records whose counts run beyond the record (a count with its top bit
// set wraps a 32-bit bounds check around) are left out, the picture marked
// damaged, and the records after them drawn.
TEST_F(MetafileTest, EmfCountsBeyondTheRecordAreLeftOut)
{
    const quint32 bounds[] = {0, 0, 999, 499};
    const struct {
        const char *name;
        quint32 type;
    } polys[] = {
        {"POLYBEZIER", U_EMR_POLYBEZIER},     {"POLYGON", U_EMR_POLYGON},
        {"POLYLINE", U_EMR_POLYLINE},         {"POLYBEZIERTO", U_EMR_POLYBEZIERTO},
        {"POLYLINETO", U_EMR_POLYLINETO},     {"POLYBEZIER16", U_EMR_POLYBEZIER16},
        {"POLYGON16", U_EMR_POLYGON16},       {"POLYLINE16", U_EMR_POLYLINE16},
        {"POLYBEZIERTO16", U_EMR_POLYBEZIERTO16}, {"POLYLINETO16", U_EMR_POLYLINETO16},
    };
    const quint32 counts[] = {0x80000003, 0xFFFFFFFF, 0x40000001, 0x20000001, 7};
    const struct {
        const char *name;
        quint32 type;
    } polypolys[] = {
        {"POLYPOLYLINE", U_EMR_POLYPOLYLINE},
        {"POLYPOLYGON", U_EMR_POLYPOLYGON},
        {"POLYPOLYLINE16", U_EMR_POLYPOLYLINE16},
        {"POLYPOLYGON16", U_EMR_POLYPOLYGON16},
    };
    // Polygon counts, and the point total, each beyond the record or each other.
    const struct {
        quint32 polys, points, first, second;
    } polyCounts[] = {
        {0x80000002, 6, 3, 3}, {2, 0x80000006, 3, 3}, {2, 6, 0x80000003, 3},
        {2, 6, 3, 0xFFFFFFFE}, {0x40000001, 6, 3, 3}, {2, 6, 4, 4},
    };

    QList<std::pair<std::string, QByteArray>> hostile;
    for (const auto &p : polys)
        for (quint32 count : counts) {
            QList<quint32> fields(std::begin(bounds), std::end(bounds));
            fields << count << 0x00100010 << 0x00200020 << 0x00100030; // three points (or six 16-bit ones)
            hostile.append({std::string(p.name) + " " + std::to_string(count), emfRecord(p.type, fields)});
        }
    for (const auto &p : polypolys)
        for (const auto &c : polyCounts) {
            QList<quint32> fields(std::begin(bounds), std::end(bounds));
            fields << c.polys << c.points << c.first << c.second << 0x00100010 << 0x00200020 << 0x00100030;
            hostile.append({std::string(p.name) + " " + std::to_string(c.polys) + "/" + std::to_string(c.points) + "/"
                                + std::to_string(c.first) + "/" + std::to_string(c.second),
                            emfRecord(p.type, fields)});
        }
    ASSERT_EQ(hostile.size(), 10 * 5 + 4 * 6);
    for (const auto &[name, record] : hostile) {
        SCOPED_TRACE(name);
        QList<QByteArray> records{record};
        records << redRectangle();
        const metafile::Picture picture = metafile::render(metafilesamples::emfOf(records), QStringLiteral("x"), 96);
        EXPECT_TRUE(picture.complete);
        EXPECT_TRUE(picture.damaged);
        EXPECT_TRUE(near(picture.image.pixelColor(metafilesamples::at96(500, 250)), QColor(255, 0, 0)));
    }
    // The same records with counts that fit are drawn, and the picture is whole.
    QList<quint32> fields(std::begin(bounds), std::end(bounds));
    fields << 3 << 100 << 100 << 900 << 100 << 500 << 400;
    const metafile::Picture fit = metafile::render(
        metafilesamples::emfOf({emfRecord(U_EMR_POLYGON, fields)}), QStringLiteral("x"), 96);
    EXPECT_FALSE(fit.damaged);
    EXPECT_TRUE(near(fit.image.pixelColor(metafilesamples::at96(500, 200)), QColor(255, 255, 255)));
    EXPECT_FALSE(near(fit.image.pixelColor(metafilesamples::at96(100, 100)), QColor(255, 255, 255)));
}

// Offsets and sizes of text and bitmaps that point outside their record.
TEST_F(MetafileTest, EmfOffsetsOutsideTheRecordAreLeftOut)
{
    const QByteArray shapes = metafilesamples::shapesEmf();
    const QByteArray text = metafilesamples::textEmf();
    // Fields of the first record of a type, by their offset in it.
    const struct {
        const char *name;
        const QByteArray *file;
        quint32 type;
        int at;
        quint32 value;
    } cases[] = {
        {"cadena fuera", &text, U_EMR_EXTTEXTOUTA, 48, 0xFFFFFFF0},
        {"cadena larga", &text, U_EMR_EXTTEXTOUTW, 44, 0x80000001},
        {"espaciado fuera", &text, U_EMR_EXTTEXTOUTW, 72, 0x7FFFFFF0},
        {"texto corto largo", &text, U_EMR_SMALLTEXTOUT, 16, 0xFFFFFFFF},
        {"mapa de bits fuera", &shapes, U_EMR_ALPHABLEND, 84, 0xFFFFFFFC},
        {"tamaño del mapa", &shapes, U_EMR_ALPHABLEND, 88, 0x80000000},
        {"bits fuera", &shapes, U_EMR_SETDIBITSTODEVICE, 56, 0xFFFFFF00},
        {"tamaño de los bits", &shapes, U_EMR_SETDIBITSTODEVICE, 60, 0xFFFFFFFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data = *c.file;
        qsizetype at = qFromLittleEndian<quint32>(data.constData() + 4);
        while (at < data.size() && qFromLittleEndian<quint32>(data.constData() + at) != c.type)
            at += qFromLittleEndian<quint32>(data.constData() + at + 4);
        ASSERT_LT(at, data.size());
        qToLittleEndian<quint32>(c.value, data.data() + at + c.at);
        const metafile::Picture picture = metafile::render(data, QStringLiteral("x"), 96);
        EXPECT_TRUE(picture.damaged);
        EXPECT_TRUE(picture.complete);
    }
}

// Hundreds of mutants of real files: random bytes and words of the records
// changed to values that break counts and offsets. None may crash the
// player; each gives a picture or a Spanish refusal.
TEST_F(MetafileTest, MutantEmfFilesNeverCrash)
{
    ASSERT_TRUE(metafilesamples::writeEmf(path("dibujo.emf")));
    const QList<QByteArray> originals = {testsupport::readFile(path("dibujo.emf")), metafilesamples::shapesEmf(),
                                         metafilesamples::textEmf()};
    const quint32 words[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0x80000003, 0xFFFFFFFF, 0xFFFFFFFC, 0x40000000, 0x10000};
    std::mt19937 random(20261214);
    int drawn = 0, damaged = 0;
    for (int mutant = 0; mutant < 600; ++mutant) {
        QByteArray data = originals[mutant % originals.size()];
        // The header stays: a mutant header only asks for a picture too large.
        const quint32 headerSize = qFromLittleEndian<quint32>(data.constData() + 4);
        const int changes = 1 + int(random() % 6);
        for (int i = 0; i < changes; ++i) {
            const qsizetype at = headerSize + (random() % (quint32(data.size()) - headerSize - 4)) / 4 * 4;
            if (random() % 2)
                qToLittleEndian<quint32>(words[random() % std::size(words)], data.data() + at);
            else
                data[at + random() % 4] = char(random());
        }
        SCOPED_TRACE(mutant);
        try {
            const metafile::Picture picture = metafile::render(data, QStringLiteral("mutante.emf"), 24);
            EXPECT_FALSE(picture.image.isNull());
            ++drawn;
            damaged += picture.damaged ? 1 : 0;
        } catch (const NuvraError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("mutante.emf"))) << e.message().toStdString();
        }
    }
    EXPECT_GT(drawn, 0);
    EXPECT_GT(damaged, 0);
}

// ------------------------------------------------------------------ records

TEST_F(MetafileTest, EmfPiesChordsArcsAndBlendsAreDrawn)
{
    const metafile::Picture picture = metafile::render(metafilesamples::shapesEmf(), QStringLiteral("x"), 96);
    EXPECT_TRUE(picture.complete);
    EXPECT_FALSE(picture.damaged);
    expectProbes(picture.image, metafilesamples::shapesEmfProbes());
}

// The box of the dark pixels of an area of a picture; null when it has none.
QRect inkIn(const QImage &image, const QRect &cell)
{
    const QRect area = cell & image.rect();
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// Each glyph of a row told apart by its shape: Ñ and ú reach above N and u
// (their marks), € is as tall as N, º stands off the baseline N stands on.
void expectGlyphs(const QImage &image, const std::function<QRect(int)> &cell)
{
    const QRect n = inkIn(image, cell(0)), enye = inkIn(image, cell(1)), u = inkIn(image, cell(2)),
                uAcute = inkIn(image, cell(3)), euro = inkIn(image, cell(4)), ordinal = inkIn(image, cell(5));
    ASSERT_FALSE(n.isNull());
    ASSERT_FALSE(u.isNull());
    ASSERT_FALSE(enye.isNull()) << "Ñ";
    ASSERT_FALSE(uAcute.isNull()) << "ú";
    ASSERT_FALSE(euro.isNull()) << "€";
    ASSERT_FALSE(ordinal.isNull()) << "º";
    const int height = n.height();
    EXPECT_LT(enye.top(), n.top() - height / 8) << "Ñ sin tilde";
    EXPECT_NEAR(enye.bottom(), n.bottom(), 2);
    EXPECT_LT(uAcute.top(), u.top() - height / 8) << "ú sin acento";
    EXPECT_GT(euro.height(), height * 3 / 4) << "€";
    EXPECT_GT(euro.width(), n.width() / 2) << "€";
    EXPECT_LT(ordinal.bottom(), n.bottom() - height / 4) << "º en la línea";
    EXPECT_LT(ordinal.height(), height) << "º";
}

// Text of every EMF text record reaches the picture in the characters it
// means: 8-bit text in its font's code page, UTF-16, the small record.
TEST_F(MetafileTest, EmfTextKeepsItsCharacters)
{
    const metafile::Picture picture = metafile::render(metafilesamples::textEmf(), QStringLiteral("x"), 96);
    EXPECT_FALSE(picture.damaged);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        expectGlyphs(picture.image, [row](int column) { return metafilesamples::textEmfCell(row, column); });
    }
}

// WMF text is drawn from its code page (1252 here), through both its text
// records.
TEST_F(MetafileTest, WmfTextKeepsItsCharacters)
{
    const metafile::Picture picture = metafile::render(metafilesamples::textWmf(), QStringLiteral("x"), 96);
    EXPECT_TRUE(picture.complete);
    ASSERT_EQ(picture.image.size(), QSize(192, 96));
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        expectGlyphs(picture.image, [row](int column) { return metafilesamples::textWmfCell(row, column); });
    }
}

// What the records set for text holds across SAVEDC and RESTOREDC (as
// office programs write around each shape): transparent text on its
// baseline over a blue rectangle, centred, right-aligned and left-aligned on
// the same point.
TEST_F(MetafileTest, WmfTextKeepsItsStateAcrossSavedContexts)
{
    using metafilesamples::wmfRecord;
    QByteArray body;
    body += wmfRecord(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    body += wmfRecord(U_WMRSETWINDOWEXT_set(point16_set(2000, 1000)));
    body += wmfRecord(U_WMRSETBKMODE_set(U_TRANSPARENT));
    body += wmfRecord(U_WMRSETBKCOLOR_set(colorref3_set(255, 255, 255)));
    body += wmfRecord(U_WMRSETTEXTCOLOR_set(colorref3_set(0, 0, 0)));
    body += wmfRecord(U_WMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_CENTER));
    WMFHANDLES *wht = nullptr;
    wmf_htable_create(8, 8, &wht);
    uint32_t handle = 0;
    body += wmfRecord(U_WMRSAVEDC_set());
    body += wmfRecord(wcreatepenindirect_set(&handle, wht, U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    body += wmfRecord(wselectobject_set(handle, wht));
    body += wmfRecord(wcreatebrushindirect_set(&handle, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 0, 255), 0)));
    body += wmfRecord(wselectobject_set(handle, wht));
    body += wmfRecord(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(0, 0), point16_set(2000, 1000))));
    body += wmfRecord(U_WMRRESTOREDC_set(-1));
    char face[] = "DejaVu Sans";
    U_FONT *font = U_FONT_set(-250, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                              U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face);
    body += wmfRecord(wcreatefontindirect_set(&handle, wht, font));
    std::free(font);
    body += wmfRecord(wselectobject_set(handle, wht));
    wmf_htable_free(&wht);
    char text[] = "HH";
    body += wmfRecord(U_WMRSAVEDC_set());
    body += wmfRecord(U_WMRTEXTOUT_set(point16_set(1000, 400), text));
    body += wmfRecord(U_WMRRESTOREDC_set(-1));
    body += wmfRecord(U_WMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_RIGHT));
    body += wmfRecord(U_WMRTEXTOUT_set(point16_set(1000, 800), text));
    body += wmfRecord(U_WMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
    body += wmfRecord(U_WMRTEXTOUT_set(point16_set(1000, 800), text));
    const QImage image = metafile::render(metafilesamples::placeableWmf(body, 2000, 1000, 1000), "x", 96).image;
    ASSERT_EQ(image.size(), QSize(192, 96));
    // No box of the background colour: every pixel blue or (near) text.
    int white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200)
                ++white;
    EXPECT_EQ(white, 0);
    auto dark = [&](const QRect &area) {
        QRect ink;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < 60 && qBlue(image.pixel(x, y)) < 100)
                    ink |= QRect(x, y, 1, 1);
        return ink;
    };
    // Centred on x 96 with its baseline at y 38 (0.4 inch).
    const QRect centred = dark(QRect(0, 0, 192, 48));
    ASSERT_FALSE(centred.isNull());
    EXPECT_NEAR(centred.bottom(), 38, 2);
    EXPECT_NEAR((centred.left() + centred.right()) / 2.0, 96, 2);
    // Right-aligned ending at x 96, left-aligned starting there; baseline 77.
    const QRect right = dark(QRect(0, 48, 96, 48)), left = dark(QRect(96, 48, 96, 48));
    ASSERT_FALSE(right.isNull());
    ASSERT_FALSE(left.isNull());
    EXPECT_NEAR(right.right(), 96, 4);
    EXPECT_NEAR(left.left(), 96, 4);
    // "HH" has the same bearing on both sides: the right-aligned ink ends as
    // far short of x 96 as the left-aligned starts beyond it.
    EXPECT_NEAR(96 - right.right(), left.left() - 96, 2);
    EXPECT_NEAR(right.bottom(), 77, 2);
    EXPECT_NEAR(left.bottom(), 77, 2);
}

// A placeable WMF in an anisotropic mapping (as drawing programs write them)
// is drawn whole, over the frame its header gives.
TEST_F(MetafileTest, PlaceableAnisotropicWmfIsDrawnWhole)
{
    const metafile::Picture picture =
        metafile::render(metafilesamples::placeableAnisotropicWmf(), QStringLiteral("x"), 96);
    ASSERT_EQ(picture.image.size(), metafilesamples::placeableAnisotropicSize());
    expectProbes(picture.image, metafilesamples::placeableAnisotropicProbes());
    qint64 painted = 0;
    for (int y = 0; y < picture.image.height(); ++y)
        for (int x = 0; x < picture.image.width(); ++x)
            if (picture.image.pixel(x, y) != qRgb(255, 255, 255))
                ++painted;
    EXPECT_GE(double(painted) / (picture.image.width() * picture.image.height()), 0.8);
}

// ------------------------------------------------------------------ text placement

// Text as LibreOffice writes it: its alignment, colour and background mode
// set once, then each text inside its own SAVEDC and RESTOREDC, through
// TEXTOUT, EXTTEXTOUT, or EXTTEXTOUT with a spacing array (which libwmf hands
// over a character at a time). Each stands on the baseline the record gives,
// starts (or is centred) where it says, in red with no background box, over
// a blue picture of 2 x 1 inches (1000 units an inch, 192 x 96 at 96 dpi).
TEST_F(MetafileTest, WmfTextStandsOnTheBaselineItsRecordGives)
{
    using metafilesamples::wmfRecord;
    enum class Record { TextOut, ExtTextOut, Spaced };
    enum class Horizontal { StartsAt, CentredOn };
    const struct {
        int row;
        Record record;
        bool savedContext;
        unsigned align;
        Horizontal horizontal;
    } cases[] = {
        {1, Record::TextOut, false, U_TA_BASELINE | U_TA_LEFT, Horizontal::StartsAt},
        {2, Record::TextOut, true, U_TA_BASELINE | U_TA_LEFT, Horizontal::StartsAt},
        {3, Record::ExtTextOut, false, U_TA_BASELINE | U_TA_LEFT, Horizontal::StartsAt},
        {4, Record::ExtTextOut, true, U_TA_BASELINE | U_TA_LEFT, Horizontal::StartsAt},
        {5, Record::Spaced, false, U_TA_BASELINE | U_TA_LEFT, Horizontal::StartsAt},
        {6, Record::Spaced, true, U_TA_BASELINE | U_TA_LEFT, Horizontal::StartsAt},
        {7, Record::TextOut, true, U_TA_BASELINE | U_TA_CENTER, Horizontal::CentredOn},
        {8, Record::ExtTextOut, true, U_TA_BASELINE | U_TA_CENTER, Horizontal::CentredOn},
        {9, Record::Spaced, true, U_TA_BASELINE | U_TA_CENTER, Horizontal::CentredOn},
    };
    // "HEH" a quarter inch high with its reference at (1, 0.6) inch; the
    // spacing array sets the characters 0.35 inch apart, far wider than the
    // font's own advance.
    constexpr int refX = 1000, refY = 600, spacing = 350;
    const double refX96 = refX * 0.096, baseline96 = refY * 0.096;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        QByteArray body;
        body += wmfRecord(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
        body += wmfRecord(U_WMRSETWINDOWEXT_set(point16_set(2000, 1000)));
        body += wmfRecord(U_WMRSETBKMODE_set(U_TRANSPARENT));
        body += wmfRecord(U_WMRSETBKCOLOR_set(colorref3_set(255, 255, 255)));
        body += wmfRecord(U_WMRSETTEXTCOLOR_set(colorref3_set(255, 0, 0)));
        body += wmfRecord(U_WMRSETTEXTALIGN_set(uint16_t(c.align)));
        WMFHANDLES *wht = nullptr;
        wmf_htable_create(8, 8, &wht);
        uint32_t handle = 0;
        body += wmfRecord(wcreatepenindirect_set(&handle, wht, U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
        body += wmfRecord(wselectobject_set(handle, wht));
        body += wmfRecord(
            wcreatebrushindirect_set(&handle, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 0, 255), 0)));
        body += wmfRecord(wselectobject_set(handle, wht));
        body += wmfRecord(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(0, 0), point16_set(2000, 1000))));
        char face[] = "DejaVu Sans";
        U_FONT *font = U_FONT_set(-250, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                                  U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face);
        body += wmfRecord(wcreatefontindirect_set(&handle, wht, font));
        std::free(font);
        body += wmfRecord(wselectobject_set(handle, wht));
        wmf_htable_free(&wht);
        if (c.savedContext)
            body += wmfRecord(U_WMRSAVEDC_set());
        char text[] = "HEH";
        int16_t dx[] = {spacing, spacing, spacing};
        const U_RECT16 noRect = U_RECT16_set(point16_set(0, 0), point16_set(0, 0));
        switch (c.record) {
        case Record::TextOut:
            body += wmfRecord(U_WMRTEXTOUT_set(point16_set(refX, refY), text));
            break;
        case Record::ExtTextOut:
            body += wmfRecord(U_WMREXTTEXTOUT_set(point16_set(refX, refY), 3, 0, text, nullptr, noRect));
            break;
        case Record::Spaced:
            body += wmfRecord(U_WMREXTTEXTOUT_set(point16_set(refX, refY), 3, 0, text, dx, noRect));
            break;
        }
        if (c.savedContext)
            body += wmfRecord(U_WMRRESTOREDC_set(-1));
        const QImage image = metafile::render(metafilesamples::placeableWmf(body, 2000, 1000, 1000), "x", 96).image;
        ASSERT_EQ(image.size(), QSize(192, 96));
        // The ink is red, and no box of the background colour is drawn.
        QRect ink;
        int white = 0, dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) > 200 && qGreen(p) > 200)
                    ++white;
                if (qRed(p) > 150 && qBlue(p) < 100)
                    ink |= QRect(x, y, 1, 1);
                if (qRed(p) < 60 && qBlue(p) < 60)
                    ++dark;
            }
        EXPECT_EQ(white, 0);
        EXPECT_EQ(dark, 0) << "texto en negro";
        ASSERT_FALSE(ink.isNull());
        // H and E stand on the baseline, a quarter inch (24 px) high at most.
        EXPECT_NEAR(ink.bottom() + 1, baseline96, 2);
        EXPECT_GT(ink.top(), baseline96 - 26);
        const double spread = 3 * spacing * 0.096; // the spacing array's width
        if (c.horizontal == Horizontal::StartsAt) {
            EXPECT_NEAR(ink.left(), refX96, 3);
        } else if (c.record == Record::Spaced) {
            EXPECT_NEAR(ink.left(), refX96 - spread / 2, 3);
        } else {
            EXPECT_NEAR((ink.left() + ink.right() + 1) / 2.0, refX96, 3);
        }
        // The spacing array sets the last H a whole spacing on from the E.
        if (c.record == Record::Spaced)
            EXPECT_GT(ink.width(), spread * 2 / 3 + 10);
        else
            EXPECT_LT(ink.width(), spread * 2 / 3);
    }
}

// ------------------------------------------------------------------ large frames

// A few bytes whose frame asks for gigapixels: each is drawn smaller, within
// the pixel budget, in its proportions, with its drawing in it, and says the
// resolution it was drawn at.
TEST_F(MetafileTest, FramesBeyondThePixelBudgetAreDrawnSmaller)
{
    using metafilesamples::squareEmf;
    using metafilesamples::squareWmf;
    const struct {
        int row;
        const char *what;
        QByteArray data;
        QSizeF full; // the size the frame asks for at 96 dpi
    } cases[] = {
        {1, "WMF de 16000 x 16000", squareWmf(16000, 16000, 96), {16000, 16000}},
        {2, "WMF apaisado", squareWmf(32000, 4000, 96), {32000, 4000}},
        {3, "WMF de una unidad por pulgada", squareWmf(16000, 12000, 1), {16000 * 96.0, 12000 * 96.0}},
        {4, "EMF de 4233 mm", squareEmf(4233, 4233), {4233 / 25.4 * 96, 4233 / 25.4 * 96}},
        {5, "EMF de 2 km x 40 m", squareEmf(2000000, 40000), {2000000 / 25.4 * 96, 40000 / 25.4 * 96}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.data.size(), 400);
        const metafile::Picture picture = metafile::render(c.data, QStringLiteral("x"), 96);
        const QImage &image = picture.image;
        ASSERT_FALSE(image.isNull());
        EXPECT_LE(qint64(image.width()) * image.height(), metafile::pixelBudget);
        EXPECT_GT(qint64(image.width()) * image.height(), metafile::pixelBudget / 2);
        // In its proportions, at the resolution it says.
        EXPECT_NEAR(double(image.width()) / image.height(), c.full.width() / c.full.height(),
                    c.full.width() / c.full.height() * 0.01);
        EXPECT_NEAR(picture.dpi, 96 * image.width() / c.full.width(), 0.01 * picture.dpi);
        EXPECT_NEAR(image.dotsPerMeterX(), picture.dpi / 0.0254, 1);
        // The square in the middle, white at the corners.
        EXPECT_TRUE(near(image.pixelColor(image.width() / 2, image.height() / 2), QColor(255, 0, 0)));
        EXPECT_TRUE(near(image.pixelColor(image.width() / 8, image.height() / 8), QColor(255, 255, 255)));
        EXPECT_TRUE(near(image.pixelColor(image.width() * 7 / 8, image.height() * 7 / 8), QColor(255, 255, 255)));
    }
}

// Renders data in a fresh process whose address space may grow by room
// bytes at most; answers the message it fails with ("" when it draws).
QString renderUnderMemoryLimit(const QString &fileName, const QByteArray &data, qint64 room)
{
    if (!testsupport::writeFile(fileName, data))
        return QStringLiteral("sin archivo");
    QProcess probe;
    probe.start(QStringLiteral(METAFILE_LIMIT_PROBE), {fileName, QString::number(room)});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("el proceso no acabó bien");
    return QString::fromUtf8(probe.readAllStandardOutput());
}

// Under a memory limit that refuses even the reduced picture (ours, or
// libwmf's copy of it), the refusal says that the picture is too large, not
// that the file is no metafile.
TEST_F(MetafileTest, PictureRefusedUnderAMemoryLimitIsTooLarge)
{
    const struct {
        int row;
        const char *what;
        QByteArray data;
        qint64 room;
    } cases[] = {
        {1, "WMF sin sitio para su imagen", metafilesamples::squareWmf(16000, 16000, 96), qint64(8) << 20},
        {2, "WMF con sitio para una copia y no para la de libwmf", metafilesamples::squareWmf(16000, 16000, 96),
         qint64(24) << 20},
        {3, "EMF sin sitio para su imagen", metafilesamples::squareEmf(4233, 4233), qint64(8) << 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(renderUnderMemoryLimit(path("limitado.wmf"), c.data, c.room),
                  QStringLiteral("La imagen de limitado.wmf es demasiado grande para abrirla"));
    }
    // With room to spare the same files draw.
    EXPECT_EQ(renderUnderMemoryLimit(path("limitado.wmf"), metafilesamples::squareWmf(16000, 16000, 96),
                                     qint64(512) << 20),
              QString());
}

} // namespace
