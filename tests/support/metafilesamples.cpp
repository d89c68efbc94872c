/*
 * Builds sample EMF and WMF metafiles with libUEMF for rendering tests. writeEmf and writeWmf
 * write files through the library's tracking writer; the other samples are assembled in memory
 * from single records with take, emfOf, wmfRecord and placeableWmf. Each sample comes with its
 * expected pixel size and probes: points and the colour expected there at 96 dpi. The text samples
 * come with a cell per glyph instead. Every EMF header describes a device of 0.1 mm a pixel, which
 * at96 turns into 96 dpi pixels.
 */
#include "metafilesamples.h"

#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <uemf.h>
#include <uwmf.h>

namespace metafilesamples {

// 96 dpi over a reference device of 0.1 mm a pixel.
QPoint at96(double deviceX, double deviceY)
{
    // Truncates toward zero. For example, at96(200, 150) gives 75.59 and 56.69, which become (75,
    // 56).
    const double scale = 96 / 254.0;
    return QPoint(int(deviceX * scale), int(deviceY * scale));
}

namespace {

U_RECTL rect(int left, int top, int right, int bottom)
{
    return rectl_set(point32_set(left, top), point32_set(right, bottom));
}

} // namespace

bool writeEmf(const QString &fileName)
{
    EMFTRACK *et = nullptr;
    EMFHANDLES *eht = nullptr;
    const QByteArray name = QFile::encodeName(fileName);
    // The 100000 and 25000 are the writer's buffer sizes; either call failing gives false.
    if (emf_start(name.constData(), 100000, 25000, &et) || emf_htable_create(128, 128, &eht))
        return false;
    // U_REC_FREE makes emf_append free each record once it is copied, so every record passed here
    // must come from the library's allocators.
    auto add = [&](char *rec) { emf_append(reinterpret_cast<PU_ENHMETARECORD>(rec), et, U_REC_FREE); };
    uint32_t handle = 0;
    // Bounds of 0..999 x 0..499 pixels and a frame of 10000 x 5000 hundredths of a millimetre, on
    // a device of 1000 x 500 pixels and 100 x 50 mm, give 0.1 mm a pixel.
    add(U_EMRHEADER_set(rect(0, 0, 999, 499), rect(0, 0, 10000, 5000), nullptr, 0, nullptr, sizel_set(1000, 500),
                        sizel_set(100, 50), 0));
    add(U_EMRSETMAPMODE_set(U_MM_TEXT));
    add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    // A null pen lets the shapes that follow be filled with no outline.
    add(selectobject_set(U_NULL_PEN, eht));
    // The brush is created into handle, which the library numbers, and is selected at once.
    auto brush = [&](uint8_t r, uint8_t g, uint8_t b) {
        add(createbrushindirect_set(&handle, eht, logbrush_set(U_BS_SOLID, colorref3_set(r, g, b), 0)));
        add(selectobject_set(handle, eht));
    };
    brush(255, 0, 0);
    add(U_EMRRECTANGLE_set(rect(50, 50, 350, 250)));
    brush(0, 0, 255);
    add(U_EMRELLIPSE_set(rect(400, 50, 700, 250)));
    brush(0, 160, 0);
    const U_POINT16 triangle[] = {point16_set(750, 250), point16_set(950, 250), point16_set(850, 50)};
    add(U_EMRPOLYGON16_set(rect(750, 50, 950, 250), 3, triangle));

    // A black pen 20 units wide. The line at y 350 is where the "línea" probe at (500, 350) looks.
    add(createpen_set(&handle, eht, logpen_set(U_PS_SOLID, point32_set(20, 20), colorref3_set(0, 0, 0))));
    add(selectobject_set(handle, eht));
    add(U_EMRMOVETOEX_set(point32_set(50, 350)));
    add(U_EMRLINETO_set(point32_set(950, 350)));
    // The pen is dropped again, so the rest of the drawing has no outline.
    add(selectobject_set(U_NULL_PEN, eht));

    // The text, 6 mm high, on its baseline.
    uint16_t *face = U_Utf8ToUtf16le("DejaVu Sans", 0, nullptr);
    // In the 0.1 mm units, a height of -60 is the 6 mm of the comment above, the negative sign
    // asking for character height.
    const U_LOGFONT font = logfont_set(-60, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                                       U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face);
    std::free(face);
    add(extcreatefontindirectw_set(&handle, eht, reinterpret_cast<const char *>(&font), nullptr));
    add(selectobject_set(handle, eht));
    add(U_EMRSETTEXTCOLOR_set(colorref3_set(0, 0, 0)));
    add(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
    size_t length = 0;
    uint16_t *text = U_Utf8ToUtf16le("NUVRA", 0, &length);
    // Each of the five letters advances 40 units. From x 50, the text ends by 250, well inside
    // emfTextArea's 40..400.
    uint32_t dx[5] = {40, 40, 40, 40, 40};
    // The 2 gives bytes per character for UTF-16, and the rectangle (0, 0, -1, -1) is an empty
    // clipping rectangle.
    char *emrtext = emrtext_set(point32_set(50, 470), U_NUM_STR(length), 2, text, U_ETO_NONE, rect(0, 0, -1, -1), dx);
    add(U_EMREXTTEXTOUTW_set(rect(0, 0, -1, -1), U_GM_COMPATIBLE, 1.0, 1.0, reinterpret_cast<PU_EMRTEXT>(emrtext)));
    std::free(emrtext);
    std::free(text);

    // A 2 x 2 bitmap, rows from the bottom: cyan, black / yellow, magenta.
    const U_BITMAPINFOHEADER bih = bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 0, 3780, 3780, 0, 0);
    PU_BITMAPINFO bmi = bitmapinfo_set(bih, nullptr);
    // Each 6-byte row is padded to 8, giving 16 bytes. The first row in memory is the bottom one,
    // so yellow and magenta end up on top.
    char pixels[16] = {char(255), char(255), 0, 0, 0, 0, 0, 0,               // cyan, black (BGR)
                       0, char(255), char(255), char(255), 0, char(255), 0, 0}; // yellow, magenta
    // The 2 x 2 source is stretched over 200 x 100 units at (750, 380), 100 x 50 units a pixel.
    // The map probes sample the middle of each quarter, such as yellow at (800, 405).
    add(U_EMRSTRETCHDIBITS_set(rect(750, 380, 950, 480), point32_set(750, 380), point32_set(200, 100),
                               point32_set(0, 0), point32_set(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY, bmi, 16, pixels));
    std::free(bmi);

    // A rectangle drawn at the origin and moved by the world transform.
    add(U_EMRSAVEDC_set());
    // A translation by (400, 280) moves the rectangle to 400..500 x 280..320, where the
    // "transformado" probe at (450, 300) looks.
    add(U_EMRSETWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 400, 280)));
    brush(0, 200, 200);
    add(U_EMRRECTANGLE_set(rect(0, 0, 100, 40)));
    add(U_EMRRESTOREDC_set(-1));

    add(U_EMREOF_set(0, nullptr, et));
    // emf_finish writes the file; zero means success.
    const bool written = emf_finish(et, eht) == 0;
    emf_free(&et);
    emf_htable_free(&eht);
    return written;
}

QSize emfSize()
{
    // The 100 x 50 mm frame at 96 dpi: 377.95 x 188.98 pixels, rounded.
    return QSize(378, 189);
}

QList<Probe> emfProbes()
{
    // Points given in 0.1 mm device units. "fuera de la elipse", at (405, 55), lies inside the
    // ellipse's bounding box but outside the ellipse.
    return {
        {"rectángulo", at96(200, 150), QColor(255, 0, 0)},
        {"elipse", at96(550, 150), QColor(0, 0, 255)},
        {"triángulo", at96(850, 200), QColor(0, 160, 0)},
        {"línea", at96(500, 350), QColor(0, 0, 0)},
        {"mapa amarillo", at96(800, 405), QColor(255, 255, 0)},
        {"mapa magenta", at96(900, 405), QColor(255, 0, 255)},
        {"mapa cian", at96(800, 455), QColor(0, 255, 255)},
        {"mapa negro", at96(900, 455), QColor(0, 0, 0)},
        {"transformado", at96(450, 300), QColor(0, 200, 200)},
        {"fondo", at96(380, 450), QColor(255, 255, 255)},
        {"fuera de la elipse", at96(405, 55), QColor(255, 255, 255)},
    };
}

QRect emfTextArea()
{
    return QRect(at96(40, 400), at96(400, 480));
}

bool writeWmf(const QString &fileName)
{
    WMFTRACK *wt = nullptr;
    WMFHANDLES *wht = nullptr;
    const QByteArray name = QFile::encodeName(fileName);
    // The same buffer sizes as writeEmf. A failure here gives false.
    if (wmf_start(name.constData(), 100000, 25000, &wt) || wmf_htable_create(128, 128, &wht))
        return false;
    // Passed to the header as a size of 2 x 1 together with 1000, and freed once the header record
    // holds it.
    U_PAIRF *size = U_PAIRF_set(2.0f, 1.0f);
    // The last argument, 1, has the header record freed after it is appended, as add does for the
    // records that follow.
    wmf_header_append(reinterpret_cast<U_METARECORD *>(U_WMRHEADER_set(size, 1000)), wt, 1);
    std::free(size);
    auto add = [&](char *rec) { wmf_append(reinterpret_cast<U_METARECORD *>(rec), wt, 1); };
    add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    // The 2000 x 1000 window covers the 2 x 1 header size at 1000 units each. At 96 dpi that is
    // wmfSize's 192 x 96.
    add(U_WMRSETWINDOWEXT_set(point16_set(2000, 1000)));
    uint32_t handle = 0;
    add(wcreatepenindirect_set(&handle, wht, U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    add(wselectobject_set(handle, wht));
    add(wcreatebrushindirect_set(&handle, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    add(wselectobject_set(handle, wht));
    // 200..800 units become pixels 19.2..76.8, so the probe at 48 is the centre (500 units).
    add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(200, 200), point16_set(800, 800))));
    add(wcreatebrushindirect_set(&handle, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 0, 255), 0)));
    add(wselectobject_set(handle, wht));
    const U_POINT16 square[] = {point16_set(1000, 200), point16_set(1600, 200), point16_set(1600, 800),
                                point16_set(1000, 800)};
    // 1000..1600 units become pixels 96..153.6, and the probe at x 125 lies within.
    add(U_WMRPOLYGON_set(4, square));
    add(U_WMREOF_set());
    const bool written = wmf_finish(wt) == 0;
    // Not wmf_free(): libwmf has a function of that name too, and the
    // program links libwmf first.
    std::free(wt->buf);
    std::free(wt);
    wmf_htable_free(&wht);
    return written;
}

QSize wmfSize()
{
    return QSize(192, 96);
}

QList<Probe> wmfProbes()
{
    return {
        {"rectángulo", QPoint(48, 48), QColor(255, 0, 0)},
        {"polígono", QPoint(125, 48), QColor(0, 0, 255)},
        {"fondo", QPoint(96, 10), QColor(255, 255, 255)},
        {"fondo bajo", QPoint(170, 90), QColor(255, 255, 255)},
    };
}

// ------------------------------------------------------------------ in memory

QByteArray take(char *record)
{
    // The length comes from the nSize field at the start of every EMF record. The record must be
    // heap memory, as the library's setters return it.
    const QByteArray bytes(record, qsizetype(reinterpret_cast<const U_EMR *>(record)->nSize));
    std::free(record);
    return bytes;
}

QByteArray emfOf(const QList<QByteArray> &records)
{
    // The default page is 100 x 50 mm.
    return emfOf(records, 100, 50);
}

QByteArray emfOf(const QList<QByteArray> &records, int widthMm, int heightMm)
{
    // Bounds in pixels of 0.1 mm (for 100 mm, 0..999), the frame in hundredths (10000). The device
    // stays 1000 x 500 pixels over 100 x 50 mm, so the scale is 0.1 mm a pixel whatever the size.
    QByteArray out = take(U_EMRHEADER_set(rect(0, 0, widthMm * 10 - 1, heightMm * 10 - 1),
                                          rect(0, 0, widthMm * 100, heightMm * 100), nullptr, 0, nullptr,
                                          sizel_set(1000, 500), sizel_set(100, 50), 0));
    for (const QByteArray &r : records)
        out += r;
    // The end: no palette.
    char end[20];
    // The EOF record has type, size 20, no palette entries, the palette offset 16, and a final
    // size of 20.
    qToLittleEndian<quint32>(U_EMR_EOF, end);
    qToLittleEndian<quint32>(20, end + 4);
    qToLittleEndian<quint32>(0, end + 8);
    qToLittleEndian<quint32>(16, end + 12);
    qToLittleEndian<quint32>(20, end + 16);
    out.append(end, sizeof end);
    // The header's total byte count (offset 48) and record count (offset 52) are known only now.
    // The count adds 2 for the header and this EOF.
    qToLittleEndian<quint32>(quint32(out.size()), out.data() + 48);
    qToLittleEndian<quint32>(quint32(records.size() + 2), out.data() + 52);
    return out;
}

namespace {

// Returns the creation record and puts the matching select record in select. The caller appends
// the creation first.
QByteArray selectBrush(uint32_t handle, uint8_t r, uint8_t g, uint8_t b, QByteArray *select)
{
    char *rec = U_EMRCREATEBRUSHINDIRECT_set(handle, logbrush_set(U_BS_SOLID, colorref3_set(r, g, b), 0));
    *select = take(U_EMRSELECTOBJECT_set(handle));
    return take(rec);
}

QByteArray blackPen(uint32_t handle, int width)
{
    // width sets both the x and the y of the pen width.
    return take(U_EMRCREATEPEN_set(handle, logpen_set(U_PS_SOLID, point32_set(width, width), colorref3_set(0, 0, 0))));
}

// A bitmap of 32-bit pixels (B, G, R, A) or 24-bit ones, rows from the top
// given, written bottom-up.
struct Dib {
    // Freed by the destructor; bits holds the pixel rows, padded.
    PU_BITMAPINFO info = nullptr;
    std::vector<char> bits;
    ~Dib() { std::free(info); }
};

void fillDib(Dib &dib, int width, int height, int depth, const std::vector<std::vector<QColor>> &rows)
{
    // Rows are padded to 4 bytes. At 24 bits, 2 pixels make 6 bytes, padded to 8; 1 pixel makes 4;
    // 40 pixels make exactly 120.
    const int lineBytes = ((width * depth / 8) + 3) & ~3;
    dib.bits.assign(size_t(lineBytes) * height, 0);
    for (int y = 0; y < height; ++y) {
        // Row y of rows, given from the top, is stored at height - 1 - y, as bitmaps go bottom-up.
        char *line = dib.bits.data() + size_t(height - 1 - y) * lineBytes;
        for (int x = 0; x < width; ++x) {
            const QColor &c = rows[size_t(y)][size_t(x)];
            char *p = line + x * depth / 8;
            p[0] = char(c.blue());
            p[1] = char(c.green());
            p[2] = char(c.red());
            // Only 32-bit pixels carry the alpha byte. 24-bit pixels keep the padding zeros.
            if (depth == 32)
                p[3] = char(c.alpha());
        }
    }
    dib.info = bitmapinfo_set(bitmapinfoheader_set(width, height, 1, uint16_t(depth), U_BI_RGB, 0, 3780, 3780, 0, 0),
                              nullptr);
}

} // namespace

QByteArray hostileEmf()
{
    // A 28-byte record head (type, size, 16 bytes of bounds, point count) followed by 12 bytes,
    // room for three 16-bit points.
    QByteArray poly(28 + 12, '\0');
    qToLittleEndian<quint32>(U_EMR_POLYGON16, poly.data());
    qToLittleEndian<quint32>(quint32(poly.size()), poly.data() + 4);
    qToLittleEndian<quint32>(999, poly.data() + 16);
    qToLittleEndian<quint32>(499, poly.data() + 20);
    // The count far exceeds the three points the record has room for. A red rectangle, drawn with
    // a null pen, follows it in the same file.
    qToLittleEndian<quint32>(0x80000003, poly.data() + 24);
    QByteArray select;
    const QByteArray brush = selectBrush(1, 255, 0, 0, &select);
    return emfOf({poly, take(U_EMRSELECTOBJECT_set(U_NULL_PEN)), brush, select,
                  take(U_EMRRECTANGLE_set(rect(100, 100, 900, 400)))});
}

QByteArray shapesEmf()
{
    QList<QByteArray> r;
    QByteArray select;
    r << take(U_EMRSETBKMODE_set(U_TRANSPARENT)) << take(U_EMRSELECTOBJECT_set(U_NULL_PEN));
    // Pie: from 0 to 90 degrees, the upper right quarter.
    r << selectBrush(1, 255, 0, 0, &select) << select;
    // A box of 50..250, with radials toward (250, 150) and (150, 50), gives the quarter that the
    // probe at (200, 100) finds red and the one at (100, 200) finds white.
    r << take(U_EMRPIE_set(rect(50, 50, 250, 250), point32_set(250, 150), point32_set(150, 50)));
    // Chord: from 0 to 180 degrees, the upper half.
    r << selectBrush(2, 0, 160, 0, &select) << select;
    // The radials to the two ends of the horizontal diameter give the upper half. The probe at
    // (400, 100) is green and the one at (400, 200) is white.
    r << take(U_EMRCHORD_set(rect(300, 50, 500, 250), point32_set(500, 150), point32_set(300, 150)));
    // Arc: the upper half, not filled; angle arc: a line, then a quarter up.
    r << blackPen(3, 20) << take(U_EMRSELECTOBJECT_set(3));
    r << take(U_EMRARC_set(rect(550, 50, 750, 250), point32_set(750, 150), point32_set(550, 150)));
    r << take(U_EMRMOVETOEX_set(point32_set(800, 150)));
    // Centre (900, 150), radius 80, from 0 degrees sweeping 90. A line runs from (800, 150) to
    // (980, 150), then the arc climbs to (900, 70), where a probe looks.
    r << take(U_EMRANGLEARC_set(point32_set(900, 150), 80, 0, 90));
    r << take(U_EMRSELECTOBJECT_set(U_NULL_PEN));

    // A bitmap blended by its own alpha: red, clear / blue, blue.
    Dib alpha;
    // 32-bit pixels: the red one opaque, its neighbour with alpha 0, and the blue ones opaque
    // since QColor defaults to alpha 255.
    fillDib(alpha, 2, 2, 32, {{QColor(255, 0, 0, 255), QColor(0, 0, 0, 0)}, {QColor(0, 0, 255), QColor(0, 0, 255)}});
    U_BLEND own{};
    // A global factor of 255 with U_AC_SRC_ALPHA leaves each pixel's own alpha to decide. Over 200
    // x 150 units, the clear top-right quarter probes as white at (200, 337).
    own.Global = 255;
    own.Op = U_AC_SRC_ALPHA;
    r << take(U_EMRALPHABLEND_set(rect(50, 300, 250, 450), point32_set(50, 300), point32_set(200, 150),
                                  point32_set(0, 0), point32_set(2, 2), xform_set(1, 0, 0, 1, 0, 0),
                                  colorref3_set(0, 0, 0), U_DIB_RGB_COLORS, own, alpha.info,
                                  uint32_t(alpha.bits.size()), alpha.bits.data()));
    // Black at half opacity.
    Dib black;
    fillDib(black, 1, 1, 24, {{QColor(0, 0, 0)}});
    U_BLEND half{};
    // With no per-pixel alpha, black at 128/255 over white leaves 255 × (1 − 128/255) = 127, the
    // grey the "negro a medias" probe expects.
    half.Global = 128;
    r << take(U_EMRALPHABLEND_set(rect(300, 300, 500, 450), point32_set(300, 300), point32_set(200, 150),
                                  point32_set(0, 0), point32_set(1, 1), xform_set(1, 0, 0, 1, 0, 0),
                                  colorref3_set(0, 0, 0), U_DIB_RGB_COLORS, half, black.info,
                                  uint32_t(black.bits.size()), black.bits.data()));

    // 40 x 40 pixels set at their own size, made four times larger by the
    // world transform: yellow, magenta / cyan, black quarters.
    std::vector<std::vector<QColor>> quarters(40, std::vector<QColor>(40));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            quarters[size_t(y)][size_t(x)] = y < 20 ? (x < 20 ? QColor(255, 255, 0) : QColor(255, 0, 255))
                                                    : (x < 20 ? QColor(0, 255, 255) : QColor(0, 0, 0));
    Dib set;
    fillDib(set, 40, 40, 24, quarters);
    r << take(U_EMRSAVEDC_set()) << take(U_EMRSETWORLDTRANSFORM_set(xform_set(4, 0, 0, 4, 0, 0)));
    // Placed at (150, 70) at 40 x 40, a four-times scale gives 600..760 x 280..440, the bounds
    // given. The quarter probes sit at 640/720 by 320/400.
    r << take(U_EMRSETDIBITSTODEVICE_set(rect(600, 280, 760, 440), point32_set(150, 70), point32_set(0, 0),
                                         point32_set(40, 40), U_DIB_RGB_COLORS, 0, 40, set.info,
                                         uint32_t(set.bits.size()), set.bits.data()));
    // Restores the state saved before the transform.
    r << take(U_EMRRESTOREDC_set(-1));
    return emfOf(r);
}

QList<Probe> shapesEmfProbes()
{
    return {
        {"porción", at96(200, 100), QColor(255, 0, 0)},
        {"fuera de la porción", at96(100, 200), QColor(255, 255, 255)},
        {"cuerda", at96(400, 100), QColor(0, 160, 0)},
        {"bajo la cuerda", at96(400, 200), QColor(255, 255, 255)},
        {"arco", at96(650, 50), QColor(0, 0, 0)},
        {"dentro del arco", at96(650, 150), QColor(255, 255, 255)},
        {"bajo el arco", at96(650, 250), QColor(255, 255, 255)},
        {"línea del arco", at96(850, 150), QColor(0, 0, 0)},
        {"arco angular", at96(900, 70), QColor(0, 0, 0)},
        {"bajo el arco angular", at96(900, 230), QColor(255, 255, 255)},
        {"mezcla roja", at96(100, 337), QColor(255, 0, 0)},
        {"mezcla transparente", at96(200, 337), QColor(255, 255, 255)},
        {"mezcla azul", at96(150, 412), QColor(0, 0, 255)},
        {"negro a medias", at96(400, 375), QColor(127, 127, 127)},
        {"mapa amarillo", at96(640, 320), QColor(255, 255, 0)},
        {"mapa magenta", at96(720, 320), QColor(255, 0, 255)},
        {"mapa cian", at96(640, 400), QColor(0, 255, 255)},
        {"mapa negro", at96(720, 400), QColor(0, 0, 0)},
    };
}

// ------------------------------------------------------------------ text

QStringList textGlyphs()
{
    // Six glyphs; four of them lie outside ASCII.
    return {QStringLiteral("N"), QStringLiteral("Ñ"), QStringLiteral("u"), QStringLiteral("ú"), QStringLiteral("€"),
            QStringLiteral("º")};
}

namespace {

// EMF: glyphs 10 mm high in columns 16 mm apart, rows on baselines 13, 29
// and 45 mm.
constexpr int emfColumn = 160, emfLeft = 50;
constexpr int emfBaselines[] = {130, 290, 450};

// Maps each of the four glyphs in the table to its single byte. Any other glyph, here N and u,
// goes through toLatin1.
QByteArray cp1252(const QString &glyph)
{
    static const QList<QPair<QString, char>> table = {
        {QStringLiteral("Ñ"), char(0xD1)}, {QStringLiteral("ú"), char(0xFA)},
        {QStringLiteral("€"), char(0x80)}, {QStringLiteral("º"), char(0xBA)}};
    for (const auto &entry : table)
        if (entry.first == glyph)
            return QByteArray(1, entry.second);
    return glyph.toLatin1();
}

} // namespace

// Each glyph is written three times, one per row: as one ANSI byte, as UTF-16, and as a small-text
// record of the same UTF-16 units.
QByteArray textEmf()
{
    QList<QByteArray> r;
    r << take(U_EMRSETBKMODE_set(U_TRANSPARENT)) << take(U_EMRSETTEXTCOLOR_set(colorref3_set(0, 0, 0)))
      << take(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
    uint16_t *face = U_Utf8ToUtf16le("DejaVu Sans", 0, nullptr);
    const U_LOGFONT font = logfont_set(-100, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                                       U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face);
    std::free(face);
    r << take(U_EMREXTCREATEFONTINDIRECTW_set(1, reinterpret_cast<const char *>(&font), nullptr))
      << take(U_EMRSELECTOBJECT_set(1));
    const QStringList glyphs = textGlyphs();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const int x = emfLeft + emfColumn * int(i);
        // ANSI bytes in the font's code page.
        QByteArray ansi = cp1252(glyphs[i]);
        // Each glyph advances 60 units (6 mm).
        uint32_t dx[1] = {60};
        // One character of one byte, with an empty clipping rectangle.
        char *text = emrtext_set(point32_set(x, emfBaselines[0]), 1, 1, ansi.data(), U_ETO_NONE, rect(0, 0, -1, -1), dx);
        r << take(U_EMREXTTEXTOUTA_set(rect(0, 0, -1, -1), U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(text)));
        std::free(text);
        // UTF-16.
        const QByteArray utf8 = glyphs[i].toUtf8();
        size_t length = 0;
        uint16_t *wide = U_Utf8ToUtf16le(utf8.constData(), 0, &length);
        text = emrtext_set(point32_set(x, emfBaselines[1]), uint32_t(length), 2, wide, U_ETO_NONE, rect(0, 0, -1, -1),
                           dx);
        r << take(U_EMREXTTEXTOUTW_set(rect(0, 0, -1, -1), U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(text)));
        std::free(text);
        // U_ETO_NO_RECT leaves the clipping rectangle out of the record. The UTF-16 buffer is
        // freed only after this last use.
        r << take(U_EMRSMALLTEXTOUT_set(point32_set(x, emfBaselines[2]), uint32_t(length), U_ETO_NO_RECT,
                                        U_GM_COMPATIBLE, 1, 1, rect(0, 0, 0, 0), reinterpret_cast<char *>(wide)));
        std::free(wide);
    }
    return emfOf(r);
}

QRect textEmfCell(int row, int column)
{
    // The cell runs from 20 units left of the glyph's origin to 130 right, and from 140 above the
    // baseline to 30 below. Row 0, column 0 gives at96(30, -10) to at96(180, 160), which is (11,
    // -3) to (68, 60).
    const int x = emfLeft + emfColumn * column, base = emfBaselines[row];
    return QRect(at96(x - 20, base - 140), at96(x + 130, base + 30));
}

QByteArray wmfRecord(char *record)
{
    // The first 32-bit field of a WMF record is its size in 16-bit words, so the bytes are twice
    // that.
    const QByteArray bytes(record, qsizetype(2 * qFromLittleEndian<quint32>(record)));
    std::free(record);
    return bytes;
}

QByteArray placeableWmf(const QByteArray &records, int width, int height, int unitsPerInch)
{
    // The EOF record ends the body, so every size below counts it.
    const QByteArray body = records + wmfRecord(U_WMREOF_set());
    // The placeable header, then the standard one.
    QByteArray out(22 + 18, '\0');
    char *p = out.data();
    // The key at offset 0. Offsets 4 to 9 (handle, left and top) stay zero, and the right and
    // bottom take width and height.
    qToLittleEndian<quint32>(0x9AC6CDD7, p);
    qToLittleEndian<qint16>(qint16(width), p + 10);
    qToLittleEndian<qint16>(qint16(height), p + 12);
    qToLittleEndian<quint16>(quint16(unitsPerInch), p + 14);
    quint16 sum = 0;
    // The checksum is the XOR of the ten 16-bit words before it.
    for (int i = 0; i < 20; i += 2)
        sum ^= qFromLittleEndian<quint16>(p + i);
    qToLittleEndian<quint16>(sum, p + 20);
    // The standard header: type 1, a length of 9 words and version 0x300.
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint16>(9, p + 24);
    qToLittleEndian<quint16>(0x300, p + 26);
    // The file size in words counts this 18-byte header and the body, but not the 22-byte
    // placeable one.
    qToLittleEndian<quint32>(quint32((18 + body.size()) / 2), p + 28);
    qToLittleEndian<quint16>(16, p + 32); // objects the table holds at most
    // The largest-record field holds the whole body's size in words, which no single record
    // exceeds.
    qToLittleEndian<quint32>(quint32(body.size() / 2), p + 34);
    return out + body;
}

QByteArray squareWmf(int width, int height, int unitsPerInch)
{
    QByteArray body;
    body += wmfRecord(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    body += wmfRecord(U_WMRSETWINDOWEXT_set(point16_set(int16_t(width), int16_t(height))));
    WMFHANDLES *wht = nullptr;
    // The table only numbers the pen and the brush; it is freed once their records are copied.
    wmf_htable_create(8, 8, &wht);
    uint32_t handle = 0;
    body += wmfRecord(wcreatepenindirect_set(&handle, wht, U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    body += wmfRecord(wselectobject_set(handle, wht));
    body += wmfRecord(wcreatebrushindirect_set(&handle, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    body += wmfRecord(wselectobject_set(handle, wht));
    wmf_htable_free(&wht);
    // The red square covers the middle quarter of each side. At 2000 units wide it spans
    // 750..1250.
    body += wmfRecord(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(int16_t(width * 3 / 8), int16_t(height * 3 / 8)),
                                                      point16_set(int16_t(width * 5 / 8), int16_t(height * 5 / 8)))));
    return placeableWmf(body, width, height, unitsPerInch);
}

QByteArray squareEmf(int widthMm, int heightMm)
{
    // The same square in 0.1 mm units. For 100 mm, w is 1000 and the square spans 375..625.
    const int w = widthMm * 10, h = heightMm * 10;
    return emfOf({take(U_EMRSELECTOBJECT_set(U_NULL_PEN)),
                  take(U_EMRCREATEBRUSHINDIRECT_set(1, logbrush_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0))),
                  take(U_EMRSELECTOBJECT_set(1)),
                  take(U_EMRRECTANGLE_set(rectl_set(point32_set(w * 3 / 8, h * 3 / 8),
                                                    point32_set(w * 5 / 8, h * 5 / 8))))},
                 widthMm, heightMm);
}

namespace {

// WMF: 1000 units an inch over a 2 x 1 inch frame; glyphs a quarter inch
// high in columns 0.3 inch apart on baselines 0.4 and 0.85 inch.
constexpr int wmfColumn = 300, wmfLeft = 100;
// The baselines are 0.4 and 0.85 inch at 1000 units an inch.
constexpr int wmfBaselines[] = {400, 850};

} // namespace

QByteArray textWmf()
{
    QByteArray body;
    body += wmfRecord(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    body += wmfRecord(U_WMRSETWINDOWEXT_set(point16_set(2000, 1000)));
    body += wmfRecord(U_WMRSETBKMODE_set(U_TRANSPARENT));
    body += wmfRecord(U_WMRSETTEXTCOLOR_set(colorref3_set(0, 0, 0)));
    body += wmfRecord(U_WMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
    char face[] = "DejaVu Sans";
    // A height of -250 is the quarter inch of the comment above.
    U_FONT *font = U_FONT_set(-250, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                              U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face);
    // The font is object 0 of the table.
    WMFHANDLES *wht = nullptr;
    wmf_htable_create(8, 8, &wht);
    uint32_t handle = 0;
    body += wmfRecord(wcreatefontindirect_set(&handle, wht, font));
    body += wmfRecord(wselectobject_set(handle, wht));
    std::free(font);
    wmf_htable_free(&wht);
    const QStringList glyphs = textGlyphs();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        QByteArray bytes = cp1252(glyphs[i]);
        const int16_t x = int16_t(wmfLeft + wmfColumn * int(i));
        // One byte, no options and no advances, with an empty rectangle.
        body += wmfRecord(U_WMREXTTEXTOUT_set(point16_set(x, int16_t(wmfBaselines[0])), 1, 0, bytes.constData(),
                                              nullptr, U_RECT16_set(point16_set(0, 0), point16_set(0, 0))));
        // This record takes a string, and the QByteArray's data ends in a null byte after its one
        // character.
        body += wmfRecord(U_WMRTEXTOUT_set(point16_set(x, int16_t(wmfBaselines[1])), bytes.data()));
    }
    return placeableWmf(body, 2000, 1000, 1000);
}

QRect textWmfCell(int row, int column)
{
    // 96 dpi over 1000 units an inch.
    auto px = [](int units) { return int(units * 96 / 1000.0); };
    const int x = wmfLeft + wmfColumn * column, base = wmfBaselines[row];
    return QRect(QPoint(px(x - 30), px(base - 330)), QPoint(px(x + 250), px(base + 80)));
}

// ------------------------------------------------------------------ placeable

QByteArray placeableAnisotropicWmf()
{
    // 6 x 3 inches at 1200 units an inch. At 96 dpi that is placeableAnisotropicSize's 576 x 288.
    constexpr int width = 6 * 1200, height = 3 * 1200;
    QByteArray body;
    // The window extent comes before the origin and the map mode.
    body += wmfRecord(U_WMRSETWINDOWEXT_set(point16_set(width, height)));
    body += wmfRecord(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    body += wmfRecord(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    WMFHANDLES *wht = nullptr;
    wmf_htable_create(8, 8, &wht);
    uint32_t handle = 0;
    body += wmfRecord(wcreatepenindirect_set(&handle, wht, U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    body += wmfRecord(wselectobject_set(handle, wht));
    body += wmfRecord(wcreatebrushindirect_set(&handle, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 0, 255), 0)));
    body += wmfRecord(wselectobject_set(handle, wht));
    const U_POINT16 whole[] = {point16_set(0, 0), point16_set(width, 0), point16_set(width, height),
                               point16_set(0, height)};
    // Blue over the whole window, the background the probes expect at the corners.
    body += wmfRecord(U_WMRPOLYGON_set(4, whole));
    body += wmfRecord(wcreatebrushindirect_set(&handle, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    body += wmfRecord(wselectobject_set(handle, wht));
    // A red square of 1000 units, 200 in from the right and bottom edges. 6000..7000 units become
    // pixels 480..560, and 2400..3400 become 192..272; the probe at (520, 240) lies inside.
    const U_POINT16 corner[] = {point16_set(width - 1200, height - 1200), point16_set(width - 200, height - 1200),
                                point16_set(width - 200, height - 200), point16_set(width - 1200, height - 200)};
    body += wmfRecord(U_WMRPOLYGON_set(4, corner));
    // A green square as glyphs are written: a polygon, then one of no points.
    body += wmfRecord(wcreatebrushindirect_set(&handle, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 160, 0), 0)));
    body += wmfRecord(wselectobject_set(handle, wht));
    // 28 bytes: the size in words (14), the function word, a count of two polygons, point counts 4
    // and 0, then four points.
    QByteArray glyph(8 + 4 + 16, '\0');
    qToLittleEndian<quint32>(quint32(glyph.size() / 2), glyph.data());
    qToLittleEndian<quint16>(0x0538, glyph.data() + 4);
    qToLittleEndian<quint16>(2, glyph.data() + 6);
    qToLittleEndian<quint16>(4, glyph.data() + 8);
    qToLittleEndian<quint16>(0, glyph.data() + 10);
    // 200..1200 units become pixels 16..96, with the probe at 56 in the middle.
    const qint16 square[] = {200, 200, 1200, 200, 1200, 1200, 200, 1200};
    for (int i = 0; i < 8; ++i)
        qToLittleEndian<qint16>(square[i], glyph.data() + 12 + 2 * i);
    body += glyph;
    wmf_htable_free(&wht);
    return placeableWmf(body, width, height, 1200);
}

QSize placeableAnisotropicSize()
{
    return QSize(576, 288);
}

QList<Probe> placeableAnisotropicProbes()
{
    // The corner probe at (572, 284) maps to about (7150, 3550) units, inside the 200-unit margin
    // beyond the red square, so it expects blue.
    return {
        {"fondo arriba a la izquierda", QPoint(5, 5), QColor(0, 0, 255)},
        {"fondo abajo a la izquierda", QPoint(5, 282), QColor(0, 0, 255)},
        {"fondo arriba a la derecha", QPoint(570, 5), QColor(0, 0, 255)},
        {"cuadrado abajo a la derecha", QPoint(520, 240), QColor(255, 0, 0)},
        {"fondo en la esquina", QPoint(572, 284), QColor(0, 0, 255)},
        {"cuadrado con un polígono vacío", QPoint(56, 56), QColor(0, 160, 0)},
    };
}

} // namespace metafilesamples
