// Metafile reading: the WMF renderer of libwmf, and our EMF player.
#include "metafile.h"

#include "errores.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <uemf.h>
#include <uemf_safe.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace metafile {

namespace {

constexpr quint32 placeableKey = 0x9AC6CDD7;
constexpr int placeableSize = 22;
constexpr int wmfHeaderSize = 18;
constexpr quint32 emfSignature = 0x464D4520; // " EMF"
// The largest picture drawn: 1 GiB of true-colour pixels.
constexpr double maxPixels = double(qint64(1) << 28);

quint16 u16(const QByteArray &d, qsizetype at)
{
    return qFromLittleEndian<quint16>(d.constData() + at);
}

quint32 u32(const QByteArray &d, qsizetype at)
{
    return qFromLittleEndian<quint32>(d.constData() + at);
}

[[noreturn]] void notMetafile(const QString &fileName)
{
    throw NuvraError(QStringLiteral("El archivo %1 no es un metarchivo de Windows (WMF o EMF) válido").arg(fileName));
}

QImage whitePicture(double width, double height, const QString &fileName)
{
    const qint64 w = std::max<qint64>(1, std::llround(width));
    const qint64 h = std::max<qint64>(1, std::llround(height));
    if (!std::isfinite(width) || !std::isfinite(height) || double(w) * double(h) > maxPixels)
        throw NuvraError(QStringLiteral("La imagen de %1 es demasiado grande para abrirla").arg(fileName));
    QImage img(int(w), int(h), QImage::Format_RGB32);
    if (img.isNull())
        throw NuvraError(QStringLiteral("No hay memoria suficiente para abrir %1").arg(fileName));
    img.fill(Qt::white);
    return img;
}

void setResolution(QImage &img, double dpi)
{
    const int perMetre = int(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(perMetre);
    img.setDotsPerMeterY(perMetre);
}

// ------------------------------------------------------------------ WMF

// libwmf handle for one picture, destroyed on every path.
class WmfApi {
public:
    WmfApi()
    {
        wmfAPI_Options options{};
        options.function = wmf_gd_function;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api, flags, &options) != wmf_E_None)
            api = nullptr;
    }
    ~WmfApi()
    {
        if (api) {
            if (opened)
                wmf_mem_close(api);
            wmf_api_destroy(api);
        }
    }
    WmfApi(const WmfApi &) = delete;
    WmfApi &operator=(const WmfApi &) = delete;

    wmfAPI *api = nullptr;
    bool opened = false;
};

Picture renderWmf(const QByteArray &data, const QString &fileName, double dpi)
{
    const qsizetype start = u32(data, 0) == placeableKey ? placeableSize : 0;
    if (data.size() < start + wmfHeaderSize)
        notMetafile(fileName);
    // The records as far as they are whole; a file that breaks off gets its
    // end record after the last whole one, so libwmf plays what is there.
    Picture picture;
    qsizetype at = start + 2 * qsizetype(u16(data, start + 2));
    bool ended = false;
    while (at + 6 <= data.size()) {
        const qint64 words = u32(data, at);
        if (words < 3 || at + 2 * words > data.size())
            break;
        if (u16(data, at + 4) == 0) {
            ended = true;
            break;
        }
        at += 2 * words;
    }
    QByteArray whole = data.left(at);
    whole.append("\x03\x00\x00\x00\x00\x00", 6);
    qToLittleEndian<quint32>(quint32((whole.size() - start) / 2), whole.data() + start + 6);
    picture.complete = ended;

    WmfApi wmf;
    if (!wmf.api)
        throw NuvraError(QStringLiteral("No se puede iniciar la lectura de metarchivos WMF"));
    if (wmf_mem_open(wmf.api, reinterpret_cast<unsigned char *>(whole.data()), long(whole.size())) != wmf_E_None)
        notMetafile(fileName);
    wmf.opened = true;
    wmfD_Rect box{};
    if (wmf_scan(wmf.api, 0, &box) != wmf_E_None)
        notMetafile(fileName);
    // The picture is the frame its placeable header gives, not only the
    // part its records happen to draw on; libwmf's device units are points.
    const double unitsPerInch = start == placeableSize ? u16(data, 14) : 0;
    if (unitsPerInch > 0) {
        const auto coordinate = [&](int at) { return float(qint16(u16(data, at)) * 72 / unitsPerInch); };
        const wmfD_Rect frame{{coordinate(6), coordinate(8)}, {coordinate(10), coordinate(12)}};
        if (frame.BR.x > frame.TL.x && frame.BR.y > frame.TL.y)
            box = frame;
    }
    unsigned int width = 0, height = 0;
    if (wmf_display_size(wmf.api, &width, &height, dpi, dpi) != wmf_E_None || width == 0 || height == 0)
        notMetafile(fileName);
    picture.image = whitePicture(width, height, fileName);
    wmf_gd_t *device = WMF_GD_GetData(wmf.api);
    device->type = wmf_gd_image;
    device->bbox = box;
    device->width = width;
    device->height = height;
    if (wmf_play(wmf.api, 0, &box) != wmf_E_None || !device->gd_image)
        notMetafile(fileName);
    const int *pixels = wmf_gd_image_pixels(device->gd_image);
    if (!pixels)
        notMetafile(fileName);
    // gd keeps 7 bits of transparency (0 opaque, 127 clear): laid on white.
    for (unsigned int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(picture.image.scanLine(int(y)));
        for (unsigned int x = 0; x < width; ++x) {
            const unsigned int p = unsigned(pixels[size_t(y) * width + x]);
            const int clear = int((p >> 24) & 0x7f);
            auto over = [clear](int c) { return (c * (127 - clear) + 255 * clear) / 127; };
            line[x] = qRgb(over(int((p >> 16) & 0xff)), over(int((p >> 8) & 0xff)), over(int(p & 0xff)));
        }
    }
    setResolution(picture.image, dpi);
    return picture;
}

// ------------------------------------------------------------------ EMF

QColor colourOf(const U_COLORREF &c)
{
    return QColor(c.Red, c.Green, c.Blue);
}

Qt::PenStyle penStyle(uint32_t style)
{
    switch (style & U_PS_STYLE_MASK) {
    case U_PS_DASH: return Qt::DashLine;
    case U_PS_DOT: return Qt::DotLine;
    case U_PS_DASHDOT: return Qt::DashDotLine;
    case U_PS_DASHDOTDOT: return Qt::DashDotDotLine;
    case U_PS_NULL: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

QBrush brushOf(uint32_t style, const U_COLORREF &colour, uint32_t hatch)
{
    if (style == U_BS_NULL)
        return Qt::NoBrush;
    if (style == U_BS_HATCHED) {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(colourOf(colour), hatch < 6 ? hatches[hatch] : Qt::SolidPattern);
    }
    return QBrush(colourOf(colour));
}

// A device-independent bitmap of a record as a picture: the BMP file it
// would be, read by Qt's BMP reader.
QImage dibOf(const char *record, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits)
{
    if (cbBmi < sizeof(U_BITMAPINFOHEADER) || cbBits == 0)
        return {};
    QByteArray bmp("BM", 2);
    bmp.append(QByteArray(12, '\0'));
    qToLittleEndian<quint32>(quint32(14 + cbBmi + cbBits), bmp.data() + 2);
    qToLittleEndian<quint32>(quint32(14 + cbBmi), bmp.data() + 10);
    bmp.append(record + offBmi, cbBmi);
    bmp.append(record + offBits, cbBits);
    QImage img;
    img.loadFromData(bmp, "BMP");
    return img;
}

class EmfPlayer {
public:
    EmfPlayer(const QByteArray &data, const QString &fileName, double dpi) : data(data), fileName(fileName), dpi(dpi) {}

    Picture play();

private:
    struct Object {
        enum Type { Pen, Brush, Font } type = Pen;
        QPen pen;
        QBrush brush;
        U_LOGFONT font{};
    };
    // What SaveDC keeps.
    struct State {
        QPen pen = QPen(Qt::black, 0);
        QBrush brush = QBrush(Qt::white);
        U_LOGFONT font{};
        QColor textColour = Qt::black;
        QColor backColour = Qt::white;
        bool opaqueBack = true;
        uint32_t textAlign = 0;
        Qt::FillRule fillRule = Qt::OddEvenFill;
        uint32_t mapMode = U_MM_TEXT;
        QPointF windowOrg, viewportOrg;
        QSizeF windowExt = QSizeF(1, 1), viewportExt = QSizeF(1, 1);
        QTransform world;
        QPointF position;
        bool clipping = false;
        QPainterPath clip; // in picture pixels
    };

    void record(const char *rec, uint32_t type);
    void applyTransform();
    QTransform pageToPicture() const;
    void applyClip();
    void draw(const QPainterPath &shape, bool fill, bool stroke);
    void lineTo(const QPointF &p);
    template <typename Point> QPolygonF points(const Point *first, uint32_t count) const;
    void polyRecord(const char *rec, uint32_t type);
    void text(const char *rec);
    void bitmap(const QRectF &target, const QRectF &source, const QImage &img);
    void select(uint32_t handle);

    const QByteArray &data;
    QString fileName;
    double dpi;
    QImage picture;
    QPainter painter;
    QTransform deviceToPicture;  // reference device pixels to our pixels
    double devicePixelMm = 0;    // size of one reference device pixel
    State state;
    std::vector<State> saved;
    std::map<uint32_t, Object> objects;
    bool inPath = false;
    QPainterPath path;
};

Picture EmfPlayer::play()
{
    if (data.size() < qsizetype(U_SIZE_EMRHEADER_MIN))
        notMetafile(fileName);
    U_EMRHEADER header{};
    std::memcpy(&header, data.constData(), std::min<size_t>(sizeof header, size_t(data.size())));
    if (header.emr.nSize < U_SIZE_EMRHEADER_MIN || header.emr.nSize > quint32(data.size()))
        notMetafile(fileName);
    const double deviceMm = header.szlMillimeters.cx > 0 ? header.szlMillimeters.cx : 1;
    const double devicePx = header.szlDevice.cx > 0 ? header.szlDevice.cx : 1;
    devicePixelMm = deviceMm / devicePx;
    if (header.emr.nSize >= sizeof(U_EMRHEADER) && header.szlMicrometers.cx > 0)
        devicePixelMm = header.szlMicrometers.cx / 1000.0 / devicePx;
    // The frame (0.01 mm) is the picture; without one, the device bounds.
    QRectF frameMm(header.rclFrame.left / 100.0, header.rclFrame.top / 100.0,
                   (header.rclFrame.right - header.rclFrame.left) / 100.0,
                   (header.rclFrame.bottom - header.rclFrame.top) / 100.0);
    if (frameMm.width() <= 0 || frameMm.height() <= 0)
        frameMm = QRectF(header.rclBounds.left * devicePixelMm, header.rclBounds.top * devicePixelMm,
                         (header.rclBounds.right - header.rclBounds.left + 1) * devicePixelMm,
                         (header.rclBounds.bottom - header.rclBounds.top + 1) * devicePixelMm);
    if (!(frameMm.width() > 0 && frameMm.height() > 0))
        notMetafile(fileName);
    const double pxPerMm = dpi / 25.4;
    picture = whitePicture(frameMm.width() * pxPerMm, frameMm.height() * pxPerMm, fileName);
    deviceToPicture = QTransform::fromScale(devicePixelMm, devicePixelMm)
        * QTransform::fromTranslate(-frameMm.left(), -frameMm.top()) * QTransform::fromScale(pxPerMm, pxPerMm);

    Picture out;
    out.complete = false;
    painter.begin(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    applyTransform();
    qsizetype at = header.emr.nSize;
    while (at + qsizetype(sizeof(U_EMR)) <= data.size()) {
        const char *rec = data.constData() + at;
        const quint32 type = u32(data, at);
        const quint32 size = u32(data, at + 4);
        if (size < sizeof(U_EMR) || size % 4 || size > quint64(data.size() - at))
            break; // broken off here
        if (type == U_EMR_EOF) {
            out.complete = true;
            break;
        }
        // libuemf checks that whatever the record points to lies inside it.
        if (U_emf_record_safe(rec))
            record(rec, type);
        at += size;
    }
    painter.end();
    setResolution(picture, dpi);
    out.image = picture;
    return out;
}

QTransform EmfPlayer::pageToPicture() const
{
    // Page space to reference device pixels by the mapping mode.
    double sx = 1, sy = 1;
    switch (state.mapMode) {
    case U_MM_LOMETRIC: sx = 0.1 / devicePixelMm; sy = -sx; break;
    case U_MM_HIMETRIC: sx = 0.01 / devicePixelMm; sy = -sx; break;
    case U_MM_LOENGLISH: sx = 0.254 / devicePixelMm; sy = -sx; break;
    case U_MM_HIENGLISH: sx = 0.0254 / devicePixelMm; sy = -sx; break;
    case U_MM_TWIPS: sx = 25.4 / 1440 / devicePixelMm; sy = -sx; break;
    case U_MM_ISOTROPIC:
    case U_MM_ANISOTROPIC:
        if (state.windowExt.width() != 0 && state.windowExt.height() != 0) {
            sx = state.viewportExt.width() / state.windowExt.width();
            sy = state.viewportExt.height() / state.windowExt.height();
            if (state.mapMode == U_MM_ISOTROPIC) {
                const double s = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(s, sx);
                sy = std::copysign(s, sy);
            }
        }
        break;
    default: break;
    }
    return QTransform::fromTranslate(-state.windowOrg.x(), -state.windowOrg.y()) * QTransform::fromScale(sx, sy)
        * QTransform::fromTranslate(state.viewportOrg.x(), state.viewportOrg.y()) * deviceToPicture;
}

void EmfPlayer::applyTransform()
{
    painter.setTransform(state.world * pageToPicture());
}

void EmfPlayer::applyClip()
{
    const QTransform t = painter.transform();
    painter.resetTransform();
    if (state.clipping)
        painter.setClipPath(state.clip);
    else
        painter.setClipping(false);
    painter.setTransform(t);
}

void EmfPlayer::draw(const QPainterPath &shape, bool fill, bool stroke)
{
    if (inPath) {
        path.addPath(shape);
        return;
    }
    painter.setPen(stroke ? state.pen : QPen(Qt::NoPen));
    painter.setBrush(fill ? state.brush : QBrush(Qt::NoBrush));
    QPainterPath p = shape;
    p.setFillRule(state.fillRule);
    painter.drawPath(p);
}

void EmfPlayer::lineTo(const QPointF &p)
{
    if (inPath) {
        if (path.elementCount() == 0)
            path.moveTo(state.position);
        path.lineTo(p);
    } else {
        painter.setPen(state.pen);
        painter.drawLine(state.position, p);
    }
    state.position = p;
}

template <typename Point>
QPolygonF EmfPlayer::points(const Point *first, uint32_t count) const
{
    QPolygonF polygon;
    polygon.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        polygon << QPointF(first[i].x, first[i].y);
    return polygon;
}

void EmfPlayer::polyRecord(const char *rec, uint32_t type)
{
    const bool small = type >= U_EMR_POLYBEZIER16;
    const uint32_t count = small ? reinterpret_cast<const U_EMRPOLYLINE16 *>(rec)->cpts
                                 : reinterpret_cast<const U_EMRPOLYLINE *>(rec)->cptl;
    const QPolygonF pts = small ? points(reinterpret_cast<const U_EMRPOLYLINE16 *>(rec)->apts, count)
                                : points(reinterpret_cast<const U_EMRPOLYLINE *>(rec)->aptl, count);
    if (pts.isEmpty())
        return;
    const uint32_t kind = small ? type - U_EMR_POLYBEZIER16 + U_EMR_POLYBEZIER : type;
    QPainterPath shape;
    switch (kind) {
    case U_EMR_POLYGON:
        shape.addPolygon(pts);
        shape.closeSubpath();
        draw(shape, true, true);
        break;
    case U_EMR_POLYLINE:
        shape.addPolygon(pts);
        draw(shape, false, true);
        break;
    case U_EMR_POLYLINETO:
        for (const QPointF &p : pts)
            lineTo(p);
        break;
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYBEZIERTO: {
        qsizetype i = 0;
        if (kind == U_EMR_POLYBEZIER)
            shape.moveTo(pts[i++]);
        else
            shape.moveTo(state.position);
        for (; i + 2 < pts.size(); i += 3)
            shape.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
        if (kind == U_EMR_POLYBEZIERTO && inPath) {
            if (path.elementCount() == 0)
                path.moveTo(state.position);
            path.connectPath(shape);
        } else {
            draw(shape, false, true);
        }
        state.position = shape.currentPosition();
        break;
    }
    default: break;
    }
}

void EmfPlayer::select(uint32_t handle)
{
    if (handle & U_STOCK_OBJECT) {
        switch (handle) {
        case U_WHITE_BRUSH: state.brush = QBrush(Qt::white); break;
        case U_LTGRAY_BRUSH: state.brush = QBrush(QColor(192, 192, 192)); break;
        case U_GRAY_BRUSH: state.brush = QBrush(QColor(128, 128, 128)); break;
        case U_DKGRAY_BRUSH: state.brush = QBrush(QColor(64, 64, 64)); break;
        case U_BLACK_BRUSH: state.brush = QBrush(Qt::black); break;
        case U_NULL_BRUSH: state.brush = Qt::NoBrush; break;
        case U_WHITE_PEN: state.pen = QPen(Qt::white, 0); break;
        case U_BLACK_PEN: state.pen = QPen(Qt::black, 0); break;
        case U_NULL_PEN: state.pen = Qt::NoPen; break;
        default: state.font = U_LOGFONT{}; break;
        }
        return;
    }
    const auto found = objects.find(handle);
    if (found == objects.end())
        return;
    switch (found->second.type) {
    case Object::Pen: state.pen = found->second.pen; break;
    case Object::Brush: state.brush = found->second.brush; break;
    case Object::Font: state.font = found->second.font; break;
    }
}

void EmfPlayer::text(const char *rec)
{
    const auto *t = reinterpret_cast<const U_EMREXTTEXTOUTW *>(rec);
    const U_EMRTEXT &et = t->emrtext;
    const uint32_t size = reinterpret_cast<const U_EMR *>(rec)->nSize;
    if (et.nChars == 0 || et.offString >= size || (size - et.offString) / 2 < et.nChars)
        return;
    QString string(qsizetype(et.nChars), Qt::Uninitialized);
    for (uint32_t i = 0; i < et.nChars; ++i)
        string[i] = QChar(qFromLittleEndian<quint16>(rec + et.offString + 2 * i));

    // The font at a fixed size, scaled to the logical height: heights of a
    // few logical units would lose their fractions as whole pixel sizes.
    const U_LOGFONT &lf = state.font;
    QString face;
    for (int i = 0; i < U_LF_FACESIZE && lf.lfFaceName[i]; ++i)
        face += QChar(lf.lfFaceName[i]);
    constexpr int base = 100;
    QFont font(face.isEmpty() ? QStringLiteral("Sans Serif") : face);
    font.setPixelSize(base);
    font.setWeight(lf.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(lf.lfItalic);
    font.setUnderline(lf.lfUnderline);
    font.setStrikeOut(lf.lfStrikeOut);
    const QFontMetricsF metrics(font);
    double height = std::abs(double(lf.lfHeight));
    if (height == 0) {
        // No size given: 12 points on the picture.
        const double perUnit = std::sqrt(std::abs(painter.transform().determinant()));
        height = perUnit > 0 ? 12.0 / 72 * dpi / perUnit : 12;
    }
    // A positive height is the cell (with the leading), a negative one the character.
    const double scale = lf.lfHeight > 0 ? height / metrics.height() : height / base;

    const QPointF at(et.ptlReference.x, et.ptlReference.y);
    const QPointF origin = (state.textAlign & U_TA_UPDATECP) ? state.position : at;
    const QTransform t0 = painter.transform();
    painter.translate(origin);
    // Text stays upright whichever way the page's axes run.
    const QTransform m = painter.transform();
    const double sx = m.m11() < 0 ? -1 : 1, sy = m.m22() < 0 ? -1 : 1;
    painter.scale(sx * scale, sy * scale);
    painter.rotate(-lf.lfEscapement / 10.0);
    const double width = metrics.horizontalAdvance(string);
    double x = 0, y = 0;
    if ((state.textAlign & U_TA_CENTER) == U_TA_CENTER)
        x = -width / 2;
    else if (state.textAlign & U_TA_RIGHT)
        x = -width;
    if ((state.textAlign & U_TA_BASELINE) == U_TA_BASELINE)
        y = 0;
    else if (state.textAlign & U_TA_BOTTOM)
        y = -metrics.descent();
    else
        y = metrics.ascent();
    painter.setFont(font);
    if (state.opaqueBack)
        painter.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.height()), state.backColour);
    painter.setPen(state.textColour);
    painter.drawText(QPointF(x, y), string);
    painter.setTransform(t0);
    if (state.textAlign & U_TA_UPDATECP)
        state.position = origin + QPointF(width * scale * sx, 0);
}

void EmfPlayer::bitmap(const QRectF &target, const QRectF &source, const QImage &img)
{
    if (img.isNull() || target.isEmpty())
        return;
    painter.drawImage(target, img, source.isEmpty() ? QRectF(img.rect()) : source);
}

void EmfPlayer::record(const char *rec, uint32_t type)
{
    switch (type) {
    case U_EMR_POLYBEZIER: case U_EMR_POLYGON: case U_EMR_POLYLINE: case U_EMR_POLYBEZIERTO: case U_EMR_POLYLINETO:
    case U_EMR_POLYBEZIER16: case U_EMR_POLYGON16: case U_EMR_POLYLINE16: case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16:
        polyRecord(rec, type);
        break;
    case U_EMR_POLYPOLYLINE: case U_EMR_POLYPOLYGON: case U_EMR_POLYPOLYLINE16: case U_EMR_POLYPOLYGON16: {
        const auto *pp = reinterpret_cast<const U_EMRPOLYPOLYLINE *>(rec);
        const bool small = type == U_EMR_POLYPOLYLINE16 || type == U_EMR_POLYPOLYGON16;
        const bool polygon = type == U_EMR_POLYPOLYGON || type == U_EMR_POLYPOLYGON16;
        const char *pointsAt = reinterpret_cast<const char *>(pp->aPolyCounts + pp->nPolys);
        QPainterPath shape;
        uint32_t used = 0;
        for (uint32_t i = 0; i < pp->nPolys; ++i) {
            const uint32_t n = pp->aPolyCounts[i];
            if (n > pp->cptl - used)
                break;
            const QPolygonF poly = small ? points(reinterpret_cast<const U_POINT16 *>(pointsAt) + used, n)
                                         : points(reinterpret_cast<const U_POINTL *>(pointsAt) + used, n);
            shape.addPolygon(poly);
            if (polygon)
                shape.closeSubpath();
            used += n;
        }
        draw(shape, polygon, true);
        break;
    }
    case U_EMR_SETWINDOWEXTEX: {
        const auto *r = reinterpret_cast<const U_EMRSETWINDOWEXTEX *>(rec);
        state.windowExt = QSizeF(r->szlExtent.cx, r->szlExtent.cy);
        applyTransform();
        break;
    }
    case U_EMR_SETVIEWPORTEXTEX: {
        const auto *r = reinterpret_cast<const U_EMRSETVIEWPORTEXTEX *>(rec);
        state.viewportExt = QSizeF(r->szlExtent.cx, r->szlExtent.cy);
        applyTransform();
        break;
    }
    case U_EMR_SETWINDOWORGEX: {
        const auto *r = reinterpret_cast<const U_EMRSETWINDOWORGEX *>(rec);
        state.windowOrg = QPointF(r->ptlOrigin.x, r->ptlOrigin.y);
        applyTransform();
        break;
    }
    case U_EMR_SETVIEWPORTORGEX: {
        const auto *r = reinterpret_cast<const U_EMRSETVIEWPORTORGEX *>(rec);
        state.viewportOrg = QPointF(r->ptlOrigin.x, r->ptlOrigin.y);
        applyTransform();
        break;
    }
    case U_EMR_SETMAPMODE:
        state.mapMode = reinterpret_cast<const U_EMRSETMAPMODE *>(rec)->iMode;
        applyTransform();
        break;
    case U_EMR_SETBKMODE:
        state.opaqueBack = reinterpret_cast<const U_EMRSETBKMODE *>(rec)->iMode != U_TRANSPARENT;
        break;
    case U_EMR_SETPOLYFILLMODE:
        state.fillRule = reinterpret_cast<const U_EMRSETPOLYFILLMODE *>(rec)->iMode == U_WINDING ? Qt::WindingFill
                                                                                                 : Qt::OddEvenFill;
        break;
    case U_EMR_SETTEXTALIGN:
        state.textAlign = reinterpret_cast<const U_EMRSETTEXTALIGN *>(rec)->iMode;
        break;
    case U_EMR_SETTEXTCOLOR:
        state.textColour = colourOf(reinterpret_cast<const U_EMRSETTEXTCOLOR *>(rec)->crColor);
        break;
    case U_EMR_SETBKCOLOR:
        state.backColour = colourOf(reinterpret_cast<const U_EMRSETBKCOLOR *>(rec)->crColor);
        break;
    case U_EMR_MOVETOEX: {
        const auto *r = reinterpret_cast<const U_EMRMOVETOEX *>(rec);
        state.position = QPointF(r->ptl.x, r->ptl.y);
        if (inPath)
            path.moveTo(state.position);
        break;
    }
    case U_EMR_LINETO: {
        const auto *r = reinterpret_cast<const U_EMRLINETO *>(rec);
        lineTo(QPointF(r->ptl.x, r->ptl.y));
        break;
    }
    case U_EMR_INTERSECTCLIPRECT:
    case U_EMR_EXCLUDECLIPRECT: {
        const U_RECTL &r = reinterpret_cast<const U_EMRINTERSECTCLIPRECT *>(rec)->rclClip;
        QPainterPath area;
        area.addRect(QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom)));
        area = painter.transform().map(area);
        if (!state.clipping) {
            state.clip = QPainterPath();
            state.clip.addRect(picture.rect());
            state.clipping = true;
        }
        state.clip = type == U_EMR_INTERSECTCLIPRECT ? state.clip.intersected(area) : state.clip.subtracted(area);
        applyClip();
        break;
    }
    case U_EMR_EXTSELECTCLIPRGN:
        // Only the reset of the clip (no region) is followed.
        if (reinterpret_cast<const U_EMREXTSELECTCLIPRGN *>(rec)->cbRgnData == 0) {
            state.clipping = false;
            applyClip();
        }
        break;
    case U_EMR_SAVEDC:
        saved.push_back(state);
        break;
    case U_EMR_RESTOREDC: {
        int32_t back = reinterpret_cast<const U_EMRRESTOREDC *>(rec)->iRelative;
        if (back >= 0 || saved.empty())
            break;
        while (++back < 0 && saved.size() > 1)
            saved.pop_back();
        state = saved.back();
        saved.pop_back();
        applyTransform();
        applyClip();
        break;
    }
    case U_EMR_SETWORLDTRANSFORM:
    case U_EMR_MODIFYWORLDTRANSFORM: {
        const U_XFORM &x = reinterpret_cast<const U_EMRSETWORLDTRANSFORM *>(rec)->xform;
        const QTransform m(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
        if (type == U_EMR_SETWORLDTRANSFORM) {
            state.world = m;
        } else {
            switch (reinterpret_cast<const U_EMRMODIFYWORLDTRANSFORM *>(rec)->iMode) {
            case U_MWT_IDENTITY: state.world = QTransform(); break;
            case U_MWT_LEFTMULTIPLY: state.world = m * state.world; break;
            case U_MWT_RIGHTMULTIPLY: state.world = state.world * m; break;
            default: break;
            }
        }
        applyTransform();
        break;
    }
    case U_EMR_SELECTOBJECT:
        select(reinterpret_cast<const U_EMRSELECTOBJECT *>(rec)->ihObject);
        break;
    case U_EMR_DELETEOBJECT:
        objects.erase(reinterpret_cast<const U_EMRDELETEOBJECT *>(rec)->ihObject);
        break;
    case U_EMR_CREATEPEN: {
        const auto *r = reinterpret_cast<const U_EMRCREATEPEN *>(rec);
        Object o;
        o.type = Object::Pen;
        o.pen = QPen(colourOf(r->lopn.lopnColor), r->lopn.lopnWidth.x, penStyle(r->lopn.lopnStyle));
        objects[r->ihPen] = o;
        break;
    }
    case U_EMR_EXTCREATEPEN: {
        const auto *r = reinterpret_cast<const U_EMREXTCREATEPEN *>(rec);
        Object o;
        o.type = Object::Pen;
        o.pen = QPen(colourOf(r->elp.elpColor), (r->elp.elpPenStyle & U_PS_GEOMETRIC) ? r->elp.elpWidth : 0,
                     r->elp.elpBrushStyle == U_BS_NULL ? Qt::NoPen : penStyle(r->elp.elpPenStyle));
        const uint32_t cap = r->elp.elpPenStyle & U_PS_ENDCAP_MASK;
        o.pen.setCapStyle(cap == U_PS_ENDCAP_SQUARE ? Qt::SquareCap : cap == U_PS_ENDCAP_FLAT ? Qt::FlatCap
                                                                                                : Qt::RoundCap);
        const uint32_t join = r->elp.elpPenStyle & U_PS_JOIN_MASK;
        o.pen.setJoinStyle(join == U_PS_JOIN_BEVEL ? Qt::BevelJoin : join == U_PS_JOIN_MITER ? Qt::MiterJoin
                                                                                            : Qt::RoundJoin);
        objects[r->ihPen] = o;
        break;
    }
    case U_EMR_CREATEBRUSHINDIRECT: {
        const auto *r = reinterpret_cast<const U_EMRCREATEBRUSHINDIRECT *>(rec);
        Object o;
        o.type = Object::Brush;
        o.brush = brushOf(r->lb.lbStyle, r->lb.lbColor, r->lb.lbHatch);
        objects[r->ihBrush] = o;
        break;
    }
    case U_EMR_CREATEDIBPATTERNBRUSHPT: {
        const auto *r = reinterpret_cast<const U_EMRCREATEDIBPATTERNBRUSHPT *>(rec);
        Object o;
        o.type = Object::Brush;
        const QImage pattern = dibOf(rec, r->offBmi, r->cbBmi, r->offBits, r->cbBits);
        o.brush = pattern.isNull() ? QBrush(Qt::gray) : QBrush(pattern);
        objects[r->ihBrush] = o;
        break;
    }
    case U_EMR_EXTCREATEFONTINDIRECTW: {
        const auto *r = reinterpret_cast<const U_EMREXTCREATEFONTINDIRECTW *>(rec);
        Object o;
        o.type = Object::Font;
        o.font = r->elfw.elfLogFont;
        objects[r->ihFont] = o;
        break;
    }
    case U_EMR_RECTANGLE:
    case U_EMR_ELLIPSE: {
        const U_RECTL &r = reinterpret_cast<const U_EMRRECTANGLE *>(rec)->rclBox;
        const QRectF box(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
        QPainterPath shape;
        if (type == U_EMR_RECTANGLE)
            shape.addRect(box.normalized());
        else
            shape.addEllipse(box.normalized());
        draw(shape, true, true);
        break;
    }
    case U_EMR_ROUNDRECT: {
        const auto *r = reinterpret_cast<const U_EMRROUNDRECT *>(rec);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(r->rclBox.left, r->rclBox.top), QPointF(r->rclBox.right, r->rclBox.bottom))
                                 .normalized(),
                             r->szlCorner.cx / 2.0, r->szlCorner.cy / 2.0);
        draw(shape, true, true);
        break;
    }
    case U_EMR_BEGINPATH:
        inPath = true;
        path = QPainterPath();
        break;
    case U_EMR_ENDPATH:
        inPath = false;
        break;
    case U_EMR_ABORTPATH:
        inPath = false;
        path = QPainterPath();
        break;
    case U_EMR_CLOSEFIGURE:
        if (inPath)
            path.closeSubpath();
        break;
    case U_EMR_FILLPATH:
    case U_EMR_STROKEPATH:
    case U_EMR_STROKEANDFILLPATH: {
        inPath = false;
        draw(path, type != U_EMR_STROKEPATH, type != U_EMR_FILLPATH);
        path = QPainterPath();
        break;
    }
    case U_EMR_EXTTEXTOUTW:
        text(rec);
        break;
    case U_EMR_STRETCHDIBITS: {
        const auto *r = reinterpret_cast<const U_EMRSTRETCHDIBITS *>(rec);
        bitmap(QRectF(r->Dest.x, r->Dest.y, r->cDest.x, r->cDest.y).normalized(),
               QRectF(r->Src.x, r->Src.y, r->cSrc.x, r->cSrc.y),
               dibOf(rec, r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc));
        break;
    }
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT: {
        const auto *r = reinterpret_cast<const U_EMRSTRETCHBLT *>(rec);
        const QRectF target = QRectF(r->Dest.x, r->Dest.y, r->cDest.x, r->cDest.y).normalized();
        if (r->cbBmiSrc == 0) {
            // No bitmap: the brush fills the area (a pattern copy).
            if (!inPath && state.brush.style() != Qt::NoBrush)
                painter.fillRect(target, state.brush);
            break;
        }
        const QSizeF sourceSize = type == U_EMR_STRETCHBLT ? QSizeF(r->cSrc.x, r->cSrc.y) : target.size();
        bitmap(target, QRectF(QPointF(r->Src.x, r->Src.y), sourceSize),
               dibOf(rec, r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc));
        break;
    }
    default:
        break; // records that draw nothing an office picture needs
    }
}

} // namespace

Kind kindOf(const QByteArray &data)
{
    if (data.size() >= 44 && u32(data, 0) == U_EMR_HEADER && u32(data, 40) == emfSignature)
        return Kind::Emf;
    if (data.size() >= 4 && u32(data, 0) == placeableKey)
        return Kind::Wmf;
    if (data.size() >= wmfHeaderSize && (u16(data, 0) == 1 || u16(data, 0) == 2) && u16(data, 2) == 9
        && (u16(data, 4) == 0x300 || u16(data, 4) == 0x100))
        return Kind::Wmf;
    return Kind::None;
}

Picture render(const QByteArray &data, const QString &fileName, double dpi)
{
    switch (kindOf(data)) {
    case Kind::Wmf: return renderWmf(data, fileName, dpi);
    case Kind::Emf: return EmfPlayer(data, fileName, dpi).play();
    case Kind::None: break;
    }
    notMetafile(fileName);
}

} // namespace metafile
