#include "metafilesamples.h"

#include <QFile>

#include <cstdlib>
#include <cstring>

#include <uemf.h>
#include <uwmf.h>

namespace metafilesamples {

namespace {

// 96 dpi over a reference device of 0.1 mm a pixel.
QPoint at96(double deviceX, double deviceY)
{
    const double scale = 96 / 254.0;
    return QPoint(int(deviceX * scale), int(deviceY * scale));
}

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
    if (emf_start(name.constData(), 100000, 25000, &et) || emf_htable_create(128, 128, &eht))
        return false;
    auto add = [&](char *rec) { emf_append(reinterpret_cast<PU_ENHMETARECORD>(rec), et, U_REC_FREE); };
    uint32_t handle = 0;
    add(U_EMRHEADER_set(rect(0, 0, 999, 499), rect(0, 0, 10000, 5000), nullptr, 0, nullptr, sizel_set(1000, 500),
                        sizel_set(100, 50), 0));
    add(U_EMRSETMAPMODE_set(U_MM_TEXT));
    add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    add(selectobject_set(U_NULL_PEN, eht));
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

    add(createpen_set(&handle, eht, logpen_set(U_PS_SOLID, point32_set(20, 20), colorref3_set(0, 0, 0))));
    add(selectobject_set(handle, eht));
    add(U_EMRMOVETOEX_set(point32_set(50, 350)));
    add(U_EMRLINETO_set(point32_set(950, 350)));
    add(selectobject_set(U_NULL_PEN, eht));

    // The text, 6 mm high, on its baseline.
    uint16_t *face = U_Utf8ToUtf16le("DejaVu Sans", 0, nullptr);
    const U_LOGFONT font = logfont_set(-60, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                                       U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face);
    std::free(face);
    add(extcreatefontindirectw_set(&handle, eht, reinterpret_cast<const char *>(&font), nullptr));
    add(selectobject_set(handle, eht));
    add(U_EMRSETTEXTCOLOR_set(colorref3_set(0, 0, 0)));
    add(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
    size_t length = 0;
    uint16_t *text = U_Utf8ToUtf16le("NUVRA", 0, &length);
    uint32_t dx[5] = {40, 40, 40, 40, 40};
    char *emrtext = emrtext_set(point32_set(50, 470), U_NUM_STR(length), 2, text, U_ETO_NONE, rect(0, 0, -1, -1), dx);
    add(U_EMREXTTEXTOUTW_set(rect(0, 0, -1, -1), U_GM_COMPATIBLE, 1.0, 1.0, reinterpret_cast<PU_EMRTEXT>(emrtext)));
    std::free(emrtext);
    std::free(text);

    // A 2 x 2 bitmap, rows from the bottom: cyan, black / yellow, magenta.
    const U_BITMAPINFOHEADER bih = bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 0, 3780, 3780, 0, 0);
    PU_BITMAPINFO bmi = bitmapinfo_set(bih, nullptr);
    char pixels[16] = {char(255), char(255), 0, 0, 0, 0, 0, 0,               // cyan, black (BGR)
                       0, char(255), char(255), char(255), 0, char(255), 0, 0}; // yellow, magenta
    add(U_EMRSTRETCHDIBITS_set(rect(750, 380, 950, 480), point32_set(750, 380), point32_set(200, 100),
                               point32_set(0, 0), point32_set(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY, bmi, 16, pixels));
    std::free(bmi);

    // A rectangle drawn at the origin and moved by the world transform.
    add(U_EMRSAVEDC_set());
    add(U_EMRSETWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 400, 280)));
    brush(0, 200, 200);
    add(U_EMRRECTANGLE_set(rect(0, 0, 100, 40)));
    add(U_EMRRESTOREDC_set(-1));

    add(U_EMREOF_set(0, nullptr, et));
    const bool written = emf_finish(et, eht) == 0;
    emf_free(&et);
    emf_htable_free(&eht);
    return written;
}

QSize emfSize()
{
    return QSize(378, 189);
}

QList<Probe> emfProbes()
{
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
    if (wmf_start(name.constData(), 100000, 25000, &wt) || wmf_htable_create(128, 128, &wht))
        return false;
    U_PAIRF *size = U_PAIRF_set(2.0f, 1.0f);
    wmf_header_append(reinterpret_cast<U_METARECORD *>(U_WMRHEADER_set(size, 1000)), wt, 1);
    std::free(size);
    auto add = [&](char *rec) { wmf_append(reinterpret_cast<U_METARECORD *>(rec), wt, 1); };
    add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    add(U_WMRSETWINDOWEXT_set(point16_set(2000, 1000)));
    uint32_t handle = 0;
    add(wcreatepenindirect_set(&handle, wht, U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    add(wselectobject_set(handle, wht));
    add(wcreatebrushindirect_set(&handle, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    add(wselectobject_set(handle, wht));
    add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(200, 200), point16_set(800, 800))));
    add(wcreatebrushindirect_set(&handle, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 0, 255), 0)));
    add(wselectobject_set(handle, wht));
    const U_POINT16 square[] = {point16_set(1000, 200), point16_set(1600, 200), point16_set(1600, 800),
                                point16_set(1000, 800)};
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

} // namespace metafilesamples
