// Metafile reading: the WMF renderer of libwmf, and our EMF player.
#include "metafile.h"

#include "errores.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>
#include <uemf.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iconv.h>
#include <map>
#include <optional>
#include <vector>

namespace metafile {

namespace {

// The number whose presence at byte 0 marks a placeable WMF, which puts a 22-byte header in front
// of the standard 18-byte one.
constexpr quint32 placeableKey = 0x9AC6CDD7;
constexpr int placeableSize = 22;
constexpr int wmfHeaderSize = 18;
constexpr quint32 emfSignature = 0x464D4520; // " EMF"
// The largest bitmap a record may carry: 1 GiB of true-colour pixels.
constexpr double maxPixels = double(qint64(1) << 28);
// The longest side a picture is drawn with: what the painter still places
// exactly.
constexpr double maxSide = 32767;

// Little-endian reads with no bounds check; the caller must make sure the bytes exist.
quint16 u16(const QByteArray &d, qsizetype at)
{
    return qFromLittleEndian<quint16>(d.constData() + at);
}

quint32 u32(const QByteArray &d, qsizetype at)
{
    return qFromLittleEndian<quint32>(d.constData() + at);
}

// Never returns. renderWmf and EmfPlayer::play call it for data they cannot read as a metafile.
[[noreturn]] void notMetafile(const QString &fileName)
{
    throw NuvraError(QStringLiteral("El archivo %1 no es un metarchivo de Windows (WMF o EMF) válido").arg(fileName));
}

[[noreturn]] void tooLarge(const QString &fileName)
{
    throw NuvraError(QStringLiteral("La imagen de %1 es demasiado grande para abrirla").arg(fileName));
}

// The factor (at most 1) that brings a picture of width x height pixels
// within the pixel budget and the longest side.
double fittingScale(double width, double height, const QString &fileName)
{
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0))
        tooLarge(fileName);
    double scale = 1;
    if (width * height > double(pixelBudget))
        scale = std::sqrt(double(pixelBudget) / width / height);
    return std::min(scale, maxSide / std::max(width, height));
}

// A white picture of width x height pixels (each at least 1), already
// brought within the budget by fittingScale.
QImage whitePicture(double width, double height, const QString &fileName)
{
    // Sides are first rounded to nearest, and a side below one pixel becomes 1.
    qint64 w = std::max<qint64>(1, std::llround(width));
    qint64 h = std::max<qint64>(1, std::llround(height));
    // Rounding down is what keeps a picture brought to the budget within it.
    if (double(w) * double(h) > double(pixelBudget)) {
        w = std::max<qint64>(1, qint64(width));
        h = std::max<qint64>(1, qint64(height));
    }
    // Anything still over the budget or longer than maxSide throws, as does an image Qt could not
    // allocate.
    if (double(w) * double(h) > double(pixelBudget) || w > qint64(maxSide) || h > qint64(maxSide))
        tooLarge(fileName);
    QImage img(int(w), int(h), QImage::Format_RGB32);
    if (img.isNull())
        tooLarge(fileName);
    img.fill(Qt::white);
    return img;
}

void setResolution(QImage &img, double dpi)
{
    // Qt keeps resolution in dots per metre: 96 dpi becomes lround(3779.5) = 3780.
    const int perMetre = int(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(perMetre);
    img.setDotsPerMeterY(perMetre);
}

// ------------------------------------------------------------------ text

// 8-bit text in the code page of a Windows character set, as Unicode.
QString fromCharset(const char *bytes, qsizetype length, int charset)
{
    const char *codePage = "CP1252";
    switch (charset) {
    case 2: // symbol fonts: the bytes are the glyphs
        return QString::fromLatin1(bytes, length);
    case 77: codePage = "MACINTOSH"; break;
    case 128: codePage = "CP932"; break;
    case 129: codePage = "CP949"; break;
    case 130: codePage = "JOHAB"; break;
    case 134: codePage = "CP936"; break;
    case 136: codePage = "CP950"; break;
    case 161: codePage = "CP1253"; break;
    case 162: codePage = "CP1254"; break;
    case 163: codePage = "CP1258"; break;
    case 177: codePage = "CP1255"; break;
    case 178: codePage = "CP1256"; break;
    case 186: codePage = "CP1257"; break;
    case 204: codePage = "CP1251"; break;
    case 222: codePage = "CP874"; break;
    case 238: codePage = "CP1250"; break;
    case 255: codePage = "CP850"; break;
    default: break;
    }
    iconv_t converter = iconv_open("UTF-16LE", codePage);
    if (converter == iconv_t(-1))
        return QString::fromLatin1(bytes, length);
    // The buffer is sized in UTF-16 units, two per input byte plus slack; toLeft counts bytes,
    // hence the doubling.
    QString out(length * 2 + 2, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes);
    size_t inLeft = size_t(length);
    char *to = reinterpret_cast<char *>(out.data());
    size_t toLeft = size_t(out.size()) * 2;
    // iconv returns something other than -1 once all input is converted. On an invalid or
    // incomplete byte, U+FFFD is written and that byte skipped, so one bad byte does not end the
    // text. Any other error, such as a full buffer, stops with what was converted so far.
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &to, &toLeft) != size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A byte the code page does not have: a replacement character.
        if (toLeft < 2)
            break;
        *to++ = char(0xfd);
        *to++ = char(0xff);
        toLeft -= 2;
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    // The pointer difference in bytes, halved, is the number of UTF-16 units written.
    out.truncate((to - reinterpret_cast<char *>(out.data())) / 2);
    return out;
}

// The font of a metafile's logical font, at a fixed size of base pixels.
QFont fontOf(const QString &face, int weight, bool italic, bool underline, bool strikeOut, int base)
{
    // An empty face falls back to "Sans Serif", and weights from 600 up become bold, all others
    // normal. The pixel size is a fixed base; callers scale the painter to the wanted height.
    QFont font(face.isEmpty() ? QStringLiteral("Sans Serif") : face);
    font.setPixelSize(base);
    font.setWeight(weight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
    return font;
}

// ------------------------------------------------------------------ WMF

// What the records set for a text before it: libwmf's own device context
// loses them across SAVEDC and RESTOREDC, so they are followed here.
struct WmfTextState {
    QByteArray bytes;    // the text the record draws
    bool spaced = false; // it carries a spacing array: libwmf draws it a character at a time
    unsigned align = 0;  // TA_ flags
    // A background mode of 2 means opaque (see SETBKMODE below); opaque black on white is the
    // starting state.
    bool opaque = true;
    QColor colour = Qt::black, back = Qt::white;
};

// The COLORREF bytes are red, green and blue in that order; the fourth byte is not read.
QColor wmfColour(const QByteArray &record, qsizetype at)
{
    return QColor(uchar(record[at]), uchar(record[at + 1]), uchar(record[at + 2]));
}

// The state of every TEXTOUT and EXTTEXTOUT record of whole (its records
// from recordsAt on), in their order.
std::vector<WmfTextState> wmfTextStates(const QByteArray &whole, qsizetype recordsAt)
{
    std::vector<WmfTextState> out;
    WmfTextState state;
    std::vector<WmfTextState> saved;
    qsizetype at = recordsAt;
    while (at + 6 <= whole.size()) {
        // The record size is counted in 16-bit words and includes the 6-byte head holding the size
        // and the function.
        const qint64 words = u32(whole, at);
        const quint16 function = u16(whole, at + 4);
        if (words < 3 || at + 2 * words > whole.size() || function == 0)
            break;
        const QByteArray record = whole.mid(at, 2 * words);
        const qsizetype size = record.size();
        switch (function) {
        case 0x012E: // SETTEXTALIGN
            if (size >= 8)
                state.align = u16(record, 6);
            break;
        case 0x0102: // SETBKMODE
            if (size >= 8)
                state.opaque = u16(record, 6) == 2;
            break;
        case 0x0201: // SETBKCOLOR
            if (size >= 9)
                state.back = wmfColour(record, 6);
            break;
        case 0x0209: // SETTEXTCOLOR
            if (size >= 9)
                state.colour = wmfColour(record, 6);
            break;
        case 0x001E: // SAVEDC
            saved.push_back(state);
            break;
        case 0x0127: { // RESTOREDC: back by the count it gives
            // Negative arguments restore relative to the last save: -1 goes back one state, -2
            // two. A zero or positive argument restores nothing here, and a record without an
            // argument counts as -1.
            int back = size >= 8 ? qint16(u16(record, 6)) : -1;
            while (back++ < 0 && !saved.empty()) {
                state = saved.back();
                saved.pop_back();
            }
            break;
        }
        case 0x0521: { // TEXTOUT: count, text, y, x
            const qsizetype count = size >= 8 ? u16(record, 6) : 0;
            WmfTextState text = state;
            // The count may claim more bytes than the record holds; the text is cut at the
            // record's end.
            text.bytes = record.mid(8, std::min<qsizetype>(count, size - 8));
            out.push_back(text);
            break;
        }
        case 0x0A32: { // EXTTEXTOUT: y, x, count, options, [rectangle], text, [spacing]
            if (size < 14)
                break;
            const qsizetype count = u16(record, 10);
            // libwmf reads a rectangle whenever any option is set.
            const qsizetype textAt = 14 + (u16(record, 12) != 0 ? 8 : 0);
            WmfTextState text = state;
            text.bytes = record.mid(textAt, std::min<qsizetype>(count, std::max<qsizetype>(0, size - textAt)));
            // The text is padded to an even byte count, so the spacing array starts after count
            // rounded up to even: for 5 characters, at textAt + 6.
            const qsizetype spacingAt = textAt + 2 * ((count + 1) / 2);
            // A record counts as spaced only when its whole spacing array, one 16-bit value per
            // character, fits inside it.
            text.spaced = count > 0 && (size - spacingAt) / 2 >= count;
            out.push_back(text);
            break;
        }
        default:
            break;
        }
        at += 2 * words;
    }
    return out;
}

// A text libwmf was asked to draw, kept to be drawn by us once libwmf's
// picture is done: libwmf's own text path knows no code pages.
struct WmfText {
    struct Glyph {
        QPointF reference; // where the record puts it, libwmf's units
        QByteArray bytes;
    };
    // The record's text at its reference point; for a record with a
    // spacing array, each character at its own place along the baseline.
    std::vector<Glyph> glyphs;
    double advance = 0;  // a spaced text's whole width, libwmf's units
    double height = 0;   // character height, libwmf's units
    double angle = 0;    // degrees, counter-clockwise
    // The font's lfCharSet, handed to fromCharset when the text is drawn.
    int charset = 0;
    QString face;
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    WmfTextState state;
};

// Shared between renderWmf and keepWmfText during one wmf_play. states come from wmfTextStates,
// next moves forward as records are matched, and texts collects what drawWmfTexts paints
// afterwards.
struct WmfTexts {
    std::vector<WmfTextState> states; // of the text records, in order
    size_t next = 0;                  // the first not yet drawn
    std::vector<WmfText> texts;
    // The spaced record whose characters are arriving: how many have come,
    // and how far libwmf moved each of them for its own alignment.
    bool spelling = false;
    qsizetype spelled = 0;
    QPointF spellShift;
};

// keepWmfText reaches the collection through this per-thread pointer. renderWmf sets it only while
// wmf_play runs; while it is null, the callback does nothing.
thread_local WmfTexts *wmfTexts = nullptr;

// The i-th character of a record's text as libwmf hands it over on its
// own: a NUL comes as an empty string.
QByteArray characterOf(const QByteArray &bytes, qsizetype i)
{
    // Example: for bytes "ab", index 0 gives "a", index 1 gives "b", and index 2 or beyond gives
    // an empty array.
    return i < bytes.size() && bytes[i] != '\0' ? bytes.mid(i, 1) : QByteArray();
}

// A record's text up to its first NUL, which is as far as the C string libwmf hands over reaches.
QByteArray untilNul(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

// Installed as libwmf's draw_text. Instead of drawing, it records each text with its font and
// undoes libwmf's alignment shift on the reference point. It attaches the state of the matching
// text record. Single characters that continue a spaced record are appended as glyphs to the text
// kept for its first character.
void keepWmfText(wmfAPI *, wmfDrawText_t *draw)
{
    if (!wmfTexts || !draw || !draw->str || !draw->dc || !draw->dc->font)
        return;
    WmfTexts &kept = *wmfTexts;
    const QByteArray bytes(draw->str);
    const QPointF at(draw->pt.x, draw->pt.y);
    // The next character of a record libwmf draws one at a time: it belongs
    // to the text already kept, moved as its first character was.
    if (kept.spelling && !kept.texts.empty()) {
        WmfText &t = kept.texts.back();
        // A character joins the record being spelled only if it is the next expected byte;
        // anything else ends the spelling and starts a new text.
        if (bytes == characterOf(t.state.bytes, kept.spelled)) {
            t.glyphs.push_back({at + kept.spellShift, bytes});
            // spelling stays on until every byte of the record has arrived.
            kept.spelling = ++kept.spelled < t.state.bytes.size();
            return;
        }
    }
    kept.spelling = false;

    const wmfFont &f = *draw->dc->font;
    WmfText t;
    t.height = draw->font_height;
    // lfEscapement is in tenths of a degree.
    t.angle = f.lfEscapement / 10.0;
    t.charset = f.lfCharSet;
    t.face = f.lfFaceName ? QString::fromLatin1(f.lfFaceName) : QString();
    t.weight = f.lfWeight;
    t.italic = f.lfItalic;
    t.underline = f.lfUnderline;
    t.strikeOut = f.lfStrikeOut;
    // libwmf moved the reference point for its own alignment: by half its
    // measure of the text along the baseline for centred (and right-aligned)
    // text, and by the height for text hung from its top. Undone here. Its
    // measure is the box it gives, taken along the baseline (the box of
    // centred text leans).
    const unsigned libwmfAlign = draw->dc->textalign;
    const double radians = t.angle * M_PI / 180;
    const double width = (draw->bbox.BR.x - draw->bbox.BL.x) * std::cos(radians)
        - (draw->bbox.BR.y - draw->bbox.BL.y) * std::sin(radians);
    const double along = (libwmfAlign & 2) ? width / 2 : 0;
    const double down = (libwmfAlign & 0x18) ? 0 : -draw->font_height;
    // The shift is (along, down) rotated by the text's angle with y running down; at 0° it is
    // simply (along, down).
    const QPointF shift(along * std::cos(radians) + down * std::sin(radians),
                        -along * std::sin(radians) + down * std::cos(radians));
    // The record's own state, found by its text (by its first character
    // for a record drawn a character at a time); libwmf's when none matches.
    t.state.bytes = bytes;
    t.state.align = libwmfAlign;
    t.state.opaque = draw->dc->bgmode == 2; // OPAQUE
    t.state.colour = QColor(draw->dc->textcolor.r, draw->dc->textcolor.g, draw->dc->textcolor.b);
    t.state.back = QColor(draw->dc->bgcolor.r, draw->dc->bgcolor.g, draw->dc->bgcolor.b);
    // The search looks at most 16 states ahead of the last match, so records libwmf drew nothing
    // for are stepped over. A match moves next past it, which keeps later matches in file order.
    for (size_t i = kept.next; i < kept.states.size() && i < kept.next + 16; ++i) {
        const WmfTextState &state = kept.states[i];
        // A spaced record arrives one character at a time, so only its first character is
        // compared; other records are compared up to their first NUL.
        if ((state.spaced ? characterOf(state.bytes, 0) : untilNul(state.bytes)) == bytes) {
            t.state = state;
            kept.next = i + 1;
            if (state.spaced) {
                t.advance = width;
                // Spelling is needed only when the record has more than one byte. spelled counts
                // the first character as arrived, and spellShift moves the following characters
                // the same way.
                kept.spelling = state.bytes.size() > 1;
                kept.spelled = 1;
                kept.spellShift = shift;
            }
            break;
        }
    }
    // The first glyph is pushed with the shift whether or not a state matched; an unmatched text
    // keeps the state taken from libwmf's device context.
    t.glyphs.push_back({at + shift, bytes});
    kept.texts.push_back(t);
}

// libwmf handle for one picture, destroyed on every path.
class WmfApi {
public:
    // Sets up libwmf with the gd backend, non-fatal errors ignored and error and debug output off.
    // On failure api stays null; open then fails, and renderWmf reports it.
    WmfApi()
    {
        wmfAPI_Options options{};
        options.function = wmf_gd_function;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api, flags, &options) != wmf_E_None)
            api = nullptr;
    }
    // The memory source is closed only if open succeeded, and then the handle is destroyed.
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

    // The buffer is passed by pointer, so data must stay alive and unchanged while this object is
    // in use.
    bool open(QByteArray &data)
    {
        if (!api || wmf_mem_open(api, reinterpret_cast<unsigned char *>(data.data()), long(data.size())) != wmf_E_None)
            return false;
        opened = true;
        return true;
    }

    wmfAPI *api = nullptr;
    bool opened = false;
};

// Records that set how logical units map to libwmf's: window and viewport
// origins and extents, the mapping mode, saving and restoring them.
bool setsMapping(quint16 function)
{
    switch (function) {
    case 0x0103: // SETMAPMODE
    case 0x020B: case 0x020C: case 0x020D: case 0x020E: // window and viewport origin and extent
    case 0x020F: case 0x0211: case 0x0410: case 0x0412: // their offsets and scales
    case 0x001E: case 0x0127: // SAVEDC, RESTOREDC
        return true;
    default:
        return false;
    }
}

// Records that draw nothing and change no mapping: objects and colours.
bool setsState(quint16 function)
{
    switch (function) {
    case 0x012D: case 0x01F0: case 0x02FA: case 0x02FB: case 0x02FC: case 0x0142: case 0x00F7: case 0x0234:
    case 0x0035: case 0x0102: case 0x0104: case 0x0106: case 0x0107: case 0x012E: case 0x0201: case 0x0209:
    case 0x0108: case 0x0231: case 0x0037: case 0x0139: case 0x0214:
        return true;
    default:
        return false;
    }
}

// The frame a placeable header gives, in the units libwmf draws in: a
// metafile of the records that set up the mapping before anything is drawn,
// then a rectangle over the frame, scanned by libwmf.
std::optional<wmfD_Rect> placeableFrame(const QByteArray &whole)
{
    const qint16 left = qint16(u16(whole, 6)), top = qint16(u16(whole, 8));
    const qint16 right = qint16(u16(whole, 10)), bottom = qint16(u16(whole, 12));
    if (right == left || bottom == top)
        return std::nullopt;
    QByteArray probe = whole.left(placeableSize + wmfHeaderSize);
    // Records start after the standard header, whose length in words sits at its offset 2.
    qsizetype at = placeableSize + 2 * qsizetype(u16(whole, placeableSize + 2));
    while (at + 6 <= whole.size()) {
        const qint64 words = u32(whole, at);
        const quint16 function = u16(whole, at + 4);
        if (words < 3 || at + 2 * words > whole.size() || function == 0)
            break;
        // Mapping records are copied and state records passed over; the first record that is
        // neither ends the copy, so nothing drawn enters the probe.
        if (setsMapping(function))
            probe.append(whole.constData() + at, 2 * words);
        else if (!setsState(function))
            break;
        at += 2 * words;
    }
    // A 7-word rectangle record with its parameters written larger coordinates first, so the frame
    // comes out the same whichever way its corners were given.
    char rectangle[14];
    qToLittleEndian<quint32>(7, rectangle);
    qToLittleEndian<quint16>(0x041B, rectangle + 4);
    qToLittleEndian<qint16>(std::max(top, bottom), rectangle + 6);
    qToLittleEndian<qint16>(std::max(left, right), rectangle + 8);
    qToLittleEndian<qint16>(std::min(top, bottom), rectangle + 10);
    qToLittleEndian<qint16>(std::min(left, right), rectangle + 12);
    probe.append(rectangle, sizeof rectangle);
    // The end record: three words with function 0.
    probe.append("\x03\x00\x00\x00\x00\x00", 6);
    // The header's size field, in words counted from the standard header, is set to the probe's
    // length; placeableFrame returns nullopt for an empty frame, a failed scan or a box with no
    // area, and renderWmf then keeps the box libwmf found.
    qToLittleEndian<quint32>(quint32((probe.size() - placeableSize) / 2), probe.data() + placeableSize + 6);
    WmfApi wmf;
    wmfD_Rect box{};
    if (!wmf.open(probe) || wmf_scan(wmf.api, 0, &box) != wmf_E_None)
        return std::nullopt;
    if (!(box.BR.x > box.TL.x && box.BR.y > box.TL.y))
        return std::nullopt;
    return box;
}

// Draws the texts libwmf was asked for over its picture: box (libwmf's
// units) covers the whole picture.
void drawWmfTexts(QImage &image, const std::vector<WmfText> &texts, const wmfD_Rect &box)
{
    if (texts.empty())
        return;
    // sx and sy turn libwmf units into pixels; the box's top-left corner maps to pixel (0, 0).
    const double sx = image.width() / double(box.BR.x - box.TL.x);
    const double sy = image.height() / double(box.BR.y - box.TL.y);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    constexpr int base = 100;
    for (const WmfText &t : texts) {
        // Texts with no glyphs, or with no usable height in pixels, are skipped.
        const double height = std::abs(t.height * sy);
        if (t.glyphs.empty() || !(height > 0) || !std::isfinite(height))
            continue;
        const QFont font = fontOf(t.face, t.weight, t.italic, t.underline, t.strikeOut, base);
        const QFontMetricsF metrics(font);
        // The 100-pixel font is scaled to the text's height: a 25-pixel text draws at 0.25.
        const double scale = height / base;
        const double radians = t.angle * M_PI / 180;
        const bool spaced = t.state.spaced && t.advance > 0;
        // The text's width in font units: the spacing array's for a spaced
        // text, the font's own measure otherwise.
        double width = 0;
        // For a spaced text, the spacing's total is taken from libwmf units to pixels along the
        // text's direction (which matters when sx and sy differ), then to font units.
        if (spaced)
            width = t.advance * std::hypot(sx * std::cos(radians), sy * std::sin(radians)) / scale;
        else
            width = metrics.horizontalAdvance(
                fromCharset(t.glyphs.front().bytes.constData(), t.glyphs.front().bytes.size(), t.charset));
        const unsigned align = t.state.align;
        // TA_CENTER (6) contains TA_RIGHT's bit (2), so the full value is tested first. Centred
        // text starts half its width to the left, right-aligned text a whole width.
        const double x = (align & 6) == 6 ? -width / 2 : (align & 2) ? -width : 0;
        // TA_BASELINE (0x18) puts the baseline at the point and TA_BOTTOM (8) the descent line;
        // the default top alignment moves the baseline down by the ascent.
        const double y = (align & 0x18) == 0x18 ? 0 : (align & 8) ? -metrics.descent() : metrics.ascent();
        // Each glyph is placed on its own: translated to its point in pixels, turned by the
        // counter-clockwise angle (hence the minus, with y down), then scaled from the base font.
        auto placeAt = [&](const QPointF &reference) {
            painter.translate((reference.x() - box.TL.x) * sx, (reference.y() - box.TL.y) * sy);
            painter.rotate(-t.angle);
            painter.scale(scale, scale);
        };
        painter.setFont(font);
        if (t.state.opaque) {
            painter.save();
            placeAt(t.glyphs.front().reference);
            // The background box spans the whole text from the first glyph's point, at the text's
            // full width and the font's line height.
            painter.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.height()), t.state.back);
            painter.restore();
        }
        painter.setPen(t.state.colour);
        for (const WmfText::Glyph &glyph : t.glyphs) {
            const QString string = fromCharset(glyph.bytes.constData(), glyph.bytes.size(), t.charset);
            // An empty string comes from a NUL character and draws nothing.
            if (string.isEmpty())
                continue;
            painter.save();
            placeAt(glyph.reference);
            painter.drawText(QPointF(x, y), string);
            painter.restore();
        }
    }
}

// A POLYPOLYGON record without its polygons of no points, which drawing
// programs write for glyphs and which make libwmf leave out the whole
// record.
QByteArray withoutEmptyPolygons(const QByteArray &record)
{
    if (record.size() < 8)
        return record;
    const quint16 polygons = u16(record, 6);
    // Layout after the 6-byte head: the polygon count at 6, one 16-bit point count per polygon
    // from 8, then the points. Polygons with a zero count own no points, so dropping their counts
    // leaves the point data as it is.
    const qsizetype pointsAt = 8 + 2 * qsizetype(polygons);
    if (pointsAt > record.size())
        return record;
    QByteArray counts;
    quint16 kept = 0;
    for (quint16 i = 0; i < polygons; ++i) {
        if (u16(record, 8 + 2 * i) == 0)
            continue;
        counts.append(record.constData() + 8 + 2 * i, 2);
        ++kept;
    }
    // When there is nothing to drop, or nothing would remain, the record is kept as it was.
    if (kept == polygons || kept == 0)
        return record;
    QByteArray out = record.left(8) + counts + record.mid(pointsAt);
    // The record's word size and polygon count are rewritten for the shorter list: three polygons
    // with one empty shrink the record by one word.
    qToLittleEndian<quint32>(quint32(out.size() / 2), out.data());
    qToLittleEndian<quint16>(kept, out.data() + 6);
    return out;
}

// Rebuilds the metafile from its whole records, cleaning POLYPOLYGONs, and closes it with an end
// record and a corrected size. libwmf then scans it and plays it into a gd image sized from
// libwmf's display size at dpi, scaled down to the budget. The gd pixels are copied onto white,
// and the texts kept from libwmf are drawn over them. complete tells whether the file's own end
// record was reached.
Picture renderWmf(const QByteArray &data, const QString &fileName, double dpi)
{
    // start is where the standard header begins: after the 22-byte placeable header, or at 0.
    // render calls this only after kindOf has seen at least 4 bytes.
    const qsizetype start = u32(data, 0) == placeableKey ? placeableSize : 0;
    if (data.size() < start + wmfHeaderSize)
        notMetafile(fileName);
    // The records as far as they are whole; a file that breaks off gets its
    // end record after the last whole one, so libwmf plays what is there.
    Picture picture;
    qsizetype at = start + 2 * qsizetype(u16(data, start + 2));
    QByteArray whole = data.left(at);
    bool ended = false;
    while (at + 6 <= data.size()) {
        const qint64 words = u32(data, at);
        if (words < 3 || at + 2 * words > data.size())
            break;
        const quint16 function = u16(data, at + 4);
        if (function == 0) {
            ended = true;
            break;
        }
        // 0x0538 is the POLYPOLYGON record cleaned by withoutEmptyPolygons.
        if (function == 0x0538)
            whole += withoutEmptyPolygons(data.mid(at, 2 * words));
        else
            whole.append(data.constData() + at, 2 * words);
        at += 2 * words;
    }
    // The end record is appended whether or not the file had one, because the loop stops before
    // copying it.
    whole.append("\x03\x00\x00\x00\x00\x00", 6);
    qToLittleEndian<quint32>(quint32((whole.size() - start) / 2), whole.data() + start + 6);
    picture.complete = ended;

    // The picture is the frame its placeable header gives, not only the
    // part its records happen to draw on.
    std::optional<wmfD_Rect> frame;
    // Only a placeable header carries a frame.
    if (start == placeableSize)
        frame = placeableFrame(whole);

    WmfApi wmf;
    if (!wmf.api)
        throw NuvraError(QStringLiteral("No se puede iniciar la lectura de metarchivos WMF"));
    if (!wmf.open(whole))
        notMetafile(fileName);
    wmfD_Rect box{};
    if (wmf_scan(wmf.api, 0, &box) != wmf_E_None)
        notMetafile(fileName);
    // The frame replaces the scanned box of what the records draw, so any blank margin inside the
    // frame is kept.
    if (frame)
        box = *frame;

    unsigned int fullWidth = 0, fullHeight = 0;
    // A zero display size leaves nothing to size the picture by.
    if (wmf_display_size(wmf.api, &fullWidth, &fullHeight, dpi, dpi) != wmf_E_None || fullWidth == 0
        || fullHeight == 0)
        notMetafile(fileName);
    // libwmf draws the box over whatever size it is given: a frame beyond
    // the budget is simply given fewer pixels.
    const double scale = fittingScale(fullWidth, fullHeight, fileName);
    picture.image = whitePicture(fullWidth * scale, fullHeight * scale, fileName);
    // The recorded dpi shrinks with the picture, so its physical size stays the same.
    picture.dpi = dpi * scale;
    const unsigned int width = unsigned(picture.image.width()), height = unsigned(picture.image.height());
    wmf_gd_t *device = WMF_GD_GetData(wmf.api);
    device->type = wmf_gd_image;
    device->bbox = box;
    device->width = width;
    device->height = height;
    WmfTexts texts;
    // States are taken from the rebuilt metafile, the same records libwmf plays, starting after
    // its standard header.
    texts.states = wmfTextStates(whole, start + 2 * qsizetype(u16(whole, start + 2)));
    // Replacing draw_text after open and before play sends libwmf's text calls to keepWmfText.
    static_cast<wmfFunctionReference *>(wmf.api->function_reference)->draw_text = keepWmfText;
    wmfTexts = &texts;
    // (wmf_play writes the box of what it drew back into its argument.)
    wmfD_Rect drawn = box;
    const wmf_error_t played = wmf_play(wmf.api, 0, &drawn);
    // Cleared right after playing and before any throw below, so the pointer never outlives texts.
    wmfTexts = nullptr;
    // libwmf's own copy of the picture is what a memory limit refuses.
    if (played == wmf_E_InsMem || played == wmf_E_DeviceError)
        tooLarge(fileName);
    // A failed play, or no gd image afterwards, means the file could not be drawn.
    if (played != wmf_E_None || !device->gd_image)
        notMetafile(fileName);
    const int *pixels = wmf_gd_image_pixels(device->gd_image);
    if (!pixels)
        notMetafile(fileName);
    // gd keeps 7 bits of transparency (0 opaque, 127 clear): laid on white.
    for (unsigned int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(picture.image.scanLine(int(y)));
        for (unsigned int x = 0; x < width; ++x) {
            // A gd pixel holds alpha in bits 24–30 and red, green and blue below it. Each channel
            // is blended toward 255 by clear/127: a black pixel with clear 63 becomes (255·63)/127
            // = 126.
            const unsigned int p = unsigned(pixels[size_t(y) * width + x]);
            const int clear = int((p >> 24) & 0x7f);
            auto over = [clear](int c) { return (c * (127 - clear) + 255 * clear) / 127; };
            line[x] = qRgb(over(int((p >> 16) & 0xff)), over(int((p >> 8) & 0xff)), over(int(p & 0xff)));
        }
    }
    // Texts are drawn after the pixels are copied, so they lie over the picture, mapped through
    // the same box libwmf drew.
    drawWmfTexts(picture.image, texts.texts, box);
    setResolution(picture.image, picture.dpi);
    return picture;
}

// ------------------------------------------------------------------ EMF

QColor colourOf(const U_COLORREF &c)
{
    return QColor(c.Red, c.Green, c.Blue);
}

Qt::PenStyle penStyle(uint32_t style)
{
    // Only the style bits are looked at; any other style draws solid.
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
        // A hatch index from 0 to 5 picks a pattern, and a larger one fills solid. Every other
        // brush style becomes a solid brush of the colour.
        return QBrush(colourOf(colour), hatch < 6 ? hatches[hatch] : Qt::SolidPattern);
    }
    return QBrush(colourOf(colour));
}

// ---------------------------------------------------------- EMF checks
//
// Every count and offset a record gives is checked against the record's own
// size before anything it points to is read: in 64 bits, so that no count
// (a hostile file may give 0x80000003) wraps the sum around.

// Whether count items of itemSize bytes from offset lie inside size bytes.
bool inside(quint64 offset, quint64 count, quint64 itemSize, quint64 size)
{
    // offset <= size is tested first, so size - offset cannot wrap. Example: count 0x80000003 of
    // 8-byte items from offset 24 in a 100-byte record gives about 1.7e10 > 76, so false.
    return offset <= size && count * itemSize <= size - offset;
}

// memcpy reads a value at any byte offset whatever its alignment; the caller must have checked
// that sizeof(T) bytes exist there.
template <typename T> T field(const char *rec, size_t at)
{
    T value;
    std::memcpy(&value, rec + at, sizeof value);
    return value;
}

// A bitmap a record carries: its header and bits inside the record, or none.
bool bitmapInside(uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits, uint32_t size)
{
    // A record with no bitmap header passes, whatever its bitmap offsets say.
    if (cbBmi == 0)
        return true;
    return inside(offBmi, cbBmi, 1, size) && inside(offBits, cbBits, 1, size);
}

bool finite(const U_XFORM &x)
{
    return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) && std::isfinite(x.eM22)
        && std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

// The size of the fixed part of the records the player draws; 0 for the
// records it leaves alone.
quint64 fixedSize(uint32_t type)
{
    switch (type) {
    case U_EMR_POLYBEZIER: case U_EMR_POLYGON: case U_EMR_POLYLINE: case U_EMR_POLYBEZIERTO: case U_EMR_POLYLINETO:
        return U_SIZE_EMRPOLYBEZIER;
    case U_EMR_POLYBEZIER16: case U_EMR_POLYGON16: case U_EMR_POLYLINE16: case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16:
        return U_SIZE_EMRPOLYBEZIER16;
    case U_EMR_POLYPOLYLINE: case U_EMR_POLYPOLYGON: return U_SIZE_EMRPOLYPOLYLINE;
    case U_EMR_POLYPOLYLINE16: case U_EMR_POLYPOLYGON16: return U_SIZE_EMRPOLYPOLYLINE16;
    case U_EMR_SETWINDOWEXTEX: return U_SIZE_EMRSETWINDOWEXTEX;
    case U_EMR_SETVIEWPORTEXTEX: return U_SIZE_EMRSETVIEWPORTEXTEX;
    case U_EMR_SETWINDOWORGEX: return U_SIZE_EMRSETWINDOWORGEX;
    case U_EMR_SETVIEWPORTORGEX: return U_SIZE_EMRSETVIEWPORTORGEX;
    case U_EMR_SETMAPMODE: return U_SIZE_EMRSETMAPMODE;
    case U_EMR_SETBKMODE: return U_SIZE_EMRSETBKMODE;
    case U_EMR_SETPOLYFILLMODE: return U_SIZE_EMRSETPOLYFILLMODE;
    case U_EMR_SETTEXTALIGN: return U_SIZE_EMRSETTEXTALIGN;
    case U_EMR_SETTEXTCOLOR: return U_SIZE_EMRSETTEXTCOLOR;
    case U_EMR_SETBKCOLOR: return U_SIZE_EMRSETBKCOLOR;
    case U_EMR_SETARCDIRECTION: return U_SIZE_EMRSETARCDIRECTION;
    case U_EMR_MOVETOEX: return U_SIZE_EMRMOVETOEX;
    case U_EMR_LINETO: return U_SIZE_EMRLINETO;
    case U_EMR_INTERSECTCLIPRECT: return U_SIZE_EMRINTERSECTCLIPRECT;
    case U_EMR_EXCLUDECLIPRECT: return U_SIZE_EMREXCLUDECLIPRECT;
    case U_EMR_EXTSELECTCLIPRGN: return U_SIZE_EMREXTSELECTCLIPRGN;
    case U_EMR_SAVEDC: return U_SIZE_EMRSAVEDC;
    case U_EMR_RESTOREDC: return U_SIZE_EMRRESTOREDC;
    case U_EMR_SETWORLDTRANSFORM: return U_SIZE_EMRSETWORLDTRANSFORM;
    case U_EMR_MODIFYWORLDTRANSFORM: return U_SIZE_EMRMODIFYWORLDTRANSFORM;
    case U_EMR_SELECTOBJECT: return U_SIZE_EMRSELECTOBJECT;
    case U_EMR_DELETEOBJECT: return U_SIZE_EMRDELETEOBJECT;
    case U_EMR_CREATEPEN: return U_SIZE_EMRCREATEPEN;
    case U_EMR_EXTCREATEPEN: return U_SIZE_EMREXTCREATEPEN;
    case U_EMR_CREATEBRUSHINDIRECT: return U_SIZE_EMRCREATEBRUSHINDIRECT;
    case U_EMR_CREATEDIBPATTERNBRUSHPT: return U_SIZE_EMRCREATEDIBPATTERNBRUSHPT;
    case U_EMR_EXTCREATEFONTINDIRECTW: return U_SIZE_EMREXTCREATEFONTINDIRECTW_LOGFONT;
    case U_EMR_RECTANGLE: return U_SIZE_EMRRECTANGLE;
    case U_EMR_ELLIPSE: return U_SIZE_EMRELLIPSE;
    case U_EMR_ROUNDRECT: return U_SIZE_EMRROUNDRECT;
    case U_EMR_ARC: case U_EMR_CHORD: case U_EMR_PIE: case U_EMR_ARCTO: return U_SIZE_EMRARC;
    case U_EMR_ANGLEARC: return U_SIZE_EMRANGLEARC;
    // Path records are only the head of type and size.
    case U_EMR_BEGINPATH: case U_EMR_ENDPATH: case U_EMR_ABORTPATH: case U_EMR_CLOSEFIGURE: return sizeof(U_EMR);
    case U_EMR_FILLPATH: case U_EMR_STROKEPATH: case U_EMR_STROKEANDFILLPATH: return U_SIZE_EMRFILLPATH;
    // Wide and ANSI text records share the wide record's fixed size.
    case U_EMR_EXTTEXTOUTW: case U_EMR_EXTTEXTOUTA: return U_SIZE_EMREXTTEXTOUTW;
    case U_EMR_SMALLTEXTOUT: return U_SIZE_EMRSMALLTEXTOUT;
    case U_EMR_STRETCHDIBITS: return U_SIZE_EMRSTRETCHDIBITS;
    case U_EMR_BITBLT: return U_SIZE_EMRBITBLT;
    case U_EMR_STRETCHBLT: return U_SIZE_EMRSTRETCHBLT;
    case U_EMR_ALPHABLEND: return U_SIZE_EMRALPHABLEND;
    case U_EMR_SETDIBITSTODEVICE: return U_SIZE_EMRSETDIBITSTODEVICE;
    default: return 0;
    }
}

enum class Check { Skip, Draw, Damaged };

// Whether a record of size bytes is one the player draws, and whether
// everything it gives lies inside it.
Check checkRecord(const char *rec, uint32_t type, uint32_t size)
{
    const quint64 fixed = fixedSize(type);
    if (fixed == 0)
        return Check::Skip;
    if (size < fixed)
        return Check::Damaged;
    bool whole = true;
    switch (type) {
    case U_EMR_POLYBEZIER: case U_EMR_POLYGON: case U_EMR_POLYLINE: case U_EMR_POLYBEZIERTO: case U_EMR_POLYLINETO:
        // The point count sits at offset 24, after the head and the 16-byte bounds rectangle.
        whole = inside(fixed, field<uint32_t>(rec, 24), sizeof(U_POINTL), size);
        break;
    case U_EMR_POLYBEZIER16: case U_EMR_POLYGON16: case U_EMR_POLYLINE16: case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16:
        whole = inside(fixed, field<uint32_t>(rec, 24), sizeof(U_POINT16), size);
        break;
    case U_EMR_POLYPOLYLINE: case U_EMR_POLYPOLYGON: case U_EMR_POLYPOLYLINE16: case U_EMR_POLYPOLYGON16: {
        const quint64 polys = field<uint32_t>(rec, 24), points = field<uint32_t>(rec, 28);
        const quint64 pointSize = type == U_EMR_POLYPOLYLINE || type == U_EMR_POLYPOLYGON ? sizeof(U_POINTL)
                                                                                           : sizeof(U_POINT16);
        // The counts come first, then the points. The counts must then add up to no more than the
        // points given, so drawing reads no point past the array. polys is bounded by the record
        // size, so the sum cannot overflow 64 bits.
        whole = inside(fixed, polys, 4, size) && inside(fixed + 4 * polys, points, pointSize, size);
        quint64 used = 0;
        for (quint64 i = 0; whole && i < polys; ++i)
            used += field<uint32_t>(rec, size_t(fixed + 4 * i));
        whole = whole && used <= points;
        break;
    }
    case U_EMR_EXTSELECTCLIPRGN:
        // The region's byte count, at offset 8, must fit after the fixed part.
        whole = inside(fixed, field<uint32_t>(rec, 8), 1, size);
        break;
    case U_EMR_SETWORLDTRANSFORM:
    case U_EMR_MODIFYWORLDTRANSFORM:
        // A transform with any infinite or NaN entry marks the record damaged.
        whole = finite(field<U_XFORM>(rec, 8));
        break;
    case U_EMR_ANGLEARC:
        // The start and sweep angles, the two floats at 20 and 24, must be finite.
        whole = std::isfinite(field<U_FLOAT>(rec, 20)) && std::isfinite(field<U_FLOAT>(rec, 24));
        break;
    case U_EMR_EXTCREATEPEN: {
        const auto *r = reinterpret_cast<const U_EMREXTCREATEPEN *>(rec);
        whole = inside(fixed, r->elp.elpNumEntries, sizeof(U_STYLEENTRY), size)
            && bitmapInside(r->offBmi, r->cbBmi, r->offBits, r->cbBits, size);
        break;
    }
    case U_EMR_CREATEDIBPATTERNBRUSHPT: {
        const auto *r = reinterpret_cast<const U_EMRCREATEDIBPATTERNBRUSHPT *>(rec);
        whole = bitmapInside(r->offBmi, r->cbBmi, r->offBits, r->cbBits, size);
        break;
    }
    case U_EMR_EXTTEXTOUTW:
    case U_EMR_EXTTEXTOUTA: {
        const U_EMRTEXT et = field<U_EMRTEXT>(rec, offsetof(U_EMREXTTEXTOUTW, emrtext));
        const quint64 charSize = type == U_EMR_EXTTEXTOUTW ? 2 : 1;
        // After the fixed part: the optional rectangle, then the offset of the spacing.
        const quint64 dxAt = fixed + ((et.fOptions & U_ETO_NO_RECT) ? 0 : sizeof(U_RECTL));
        whole = inside(et.offString, et.nChars, charSize, size) && inside(dxAt, 1, 4, size);
        if (whole) {
            const uint32_t offDx = field<uint32_t>(rec, size_t(dxAt));
            whole = offDx == 0 || inside(offDx, et.nChars, (et.fOptions & U_ETO_PDY) ? 8 : 4, size);
        }
        break;
    }
    case U_EMR_SMALLTEXTOUT: {
        const auto *r = reinterpret_cast<const U_EMRSMALLTEXTOUT *>(rec);
        const quint64 textAt = fixed + ((r->fuOptions & U_ETO_NO_RECT) ? 0 : sizeof(U_RECTL));
        // Small text holds 1-byte characters with ETO_SMALL_CHARS and 2-byte ones otherwise, right
        // after the optional rectangle.
        whole = inside(textAt, r->cChars, (r->fuOptions & U_ETO_SMALL_CHARS) ? 1 : 2, size);
        break;
    }
    case U_EMR_STRETCHDIBITS: {
        const auto *r = reinterpret_cast<const U_EMRSTRETCHDIBITS *>(rec);
        whole = bitmapInside(r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc, size);
        break;
    }
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT: {
        const auto *r = reinterpret_cast<const U_EMRBITBLT *>(rec);
        whole = bitmapInside(r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc, size)
            && finite(r->xformSrc);
        break;
    }
    case U_EMR_ALPHABLEND: {
        const auto *r = reinterpret_cast<const U_EMRALPHABLEND *>(rec);
        whole = bitmapInside(r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc, size);
        break;
    }
    case U_EMR_SETDIBITSTODEVICE: {
        const auto *r = reinterpret_cast<const U_EMRSETDIBITSTODEVICE *>(rec);
        whole = bitmapInside(r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc, size);
        break;
    }
    default:
        break;
    }
    return whole ? Check::Draw : Check::Damaged;
}

// A device-independent bitmap as a picture: the BMP file it would be, read
// by Qt's BMP reader.
QImage dibOf(const char *bmi, uint32_t cbBmi, const char *bits, uint32_t cbBits)
{
    // Builds the 14-byte BMP file header (type "BM", total size, offset of the bits) in front of
    // the record's header and bits. Returns a null image for a header too short, no bits, or data
    // Qt cannot read.
    if (cbBmi < sizeof(U_BITMAPINFOHEADER) || cbBits == 0)
        return {};
    QByteArray bmp("BM", 2);
    bmp.append(QByteArray(12, '\0'));
    // The sum is formed in 64 bits; both sizes come from a checked record, so they are below its
    // size.
    qToLittleEndian<quint32>(quint32(14 + quint64(cbBmi) + cbBits), bmp.data() + 2);
    qToLittleEndian<quint32>(quint32(14 + cbBmi), bmp.data() + 10);
    bmp.append(bmi, cbBmi);
    bmp.append(bits, cbBits);
    QImage img;
    img.loadFromData(bmp, "BMP");
    return img;
}

// The bitmap a record carries at the offsets it gives.
QImage dibOf(const char *record, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits)
{
    return dibOf(record + offBmi, cbBmi, record + offBits, cbBits);
}

// Text of UTF-16 characters.
QString utf16Text(const char *at, quint64 count)
{
    // Reads 16-bit units little-endian at any alignment; surrogate pairs pass through unit by
    // unit.
    QString string(qsizetype(count), Qt::Uninitialized);
    for (quint64 i = 0; i < count; ++i)
        string[qsizetype(i)] = QChar(qFromLittleEndian<quint16>(at + 2 * i));
    return string;
}

// The bitmap of an alpha blend: 32-bit pixels carry their own (premultiplied)
// alpha, which Qt's BMP reader leaves out; other depths read as dibOf.
QImage alphaDibOf(const char *record, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits)
{
    if (cbBmi < sizeof(U_BITMAPINFOHEADER))
        return {};
    const auto header = field<U_BITMAPINFOHEADER>(record, offBmi);
    if (header.biBitCount != 32 || header.biCompression != U_BI_RGB)
        return dibOf(record, offBmi, cbBmi, offBits, cbBits);
    // The bits must hold width × height 32-bit pixels within maxPixels; otherwise the result is a
    // null image, which bitmap skips.
    const qint64 width = header.biWidth, height = std::abs(qint64(header.biHeight));
    if (width <= 0 || height == 0 || double(width) * double(height) > maxPixels
        || quint64(width) * quint64(height) * 4 > cbBits)
        return {};
    QImage img(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return {};
    // Rows run from the bottom unless the height is negative.
    for (qint64 y = 0; y < height; ++y) {
        const qint64 row = header.biHeight > 0 ? height - 1 - y : y;
        // At 32 bits rows need no padding, so row r starts r × width × 4 bytes into the bits.
        const char *from = record + offBits + row * width * 4;
        QRgb *to = reinterpret_cast<QRgb *>(img.scanLine(int(y)));
        for (qint64 x = 0; x < width; ++x) {
            const auto *p = reinterpret_cast<const uchar *>(from + 4 * x);
            // Colour above its alpha is no premultiplied pixel: kept opaque-safe.
            const uchar a = p[3];
            // The bytes are blue, green, red, alpha. Each colour is capped at alpha so the
            // premultiplied format holds: red 200 at alpha 100 becomes 100.
            to[x] = qRgba(std::min(p[2], a), std::min(p[1], a), std::min(p[0], a), a);
        }
    }
    return img;
}

// Plays an EMF onto a QImage with one QPainter. play sizes the picture from the header's frame and
// walks the records, checking each with checkRecord before record applies it. The painter's
// transform is kept at world × pageToPicture, so record coordinates are drawn as given; clip paths
// are kept in picture pixels. SaveDC copies the whole State onto saved, and objects maps handles
// to created pens, brushes and fonts.
class EmfPlayer {
public:
    // data is held by reference, so it must outlive the player; render keeps the temporary player
    // within the call.
    EmfPlayer(const QByteArray &data, const QString &fileName, double dpi) : data(data), fileName(fileName), dpi(dpi) {}

    Picture play();

private:
    // Only the member matching type is used.
    struct Object {
        enum Type { Pen, Brush, Font } type = Pen;
        QPen pen;
        QBrush brush;
        U_LOGFONT font{};
    };
    // What SaveDC keeps.
    struct State {
        // Width 0 is Qt's cosmetic one-pixel pen.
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
        // Extents start at 1 × 1, so the isotropic and anisotropic modes begin as identity.
        QSizeF windowExt = QSizeF(1, 1), viewportExt = QSizeF(1, 1);
        QTransform world;
        QPointF position;
        bool clipping = false;
        QPainterPath clip; // in picture pixels
        bool clockwise = false; // arcs run clockwise
    };

    void record(const char *rec, uint32_t type);
    void applyTransform();
    QTransform pageToPicture() const;
    void applyClip();
    void draw(const QPainterPath &shape, bool fill, bool stroke);
    void lineTo(const QPointF &p);
    template <typename Point> QPolygonF points(const Point *first, uint32_t count) const;
    void polyRecord(const char *rec, uint32_t type);
    void text(const QString &string, const QPointF &reference);
    void arc(const char *rec, uint32_t type);
    void bitmap(const QRectF &target, const QRectF &source, const QImage &img);
    void select(uint32_t handle);

    const QByteArray &data;
    QString fileName;
    double dpi;
    double drawnDpi = 0;         // dpi, or lower for a frame beyond the budget
    QImage picture;
    QPainter painter;
    QTransform deviceToPicture;  // reference device pixels to our pixels
    double devicePixelMm = 0;    // size of one reference device pixel
    State state;
    std::vector<State> saved;
    std::map<uint32_t, Object> objects;
    // Between BEGINPATH and its end, shapes are gathered into path instead of drawn.
    bool inPath = false;
    QPainterPath path;
};

Picture EmfPlayer::play()
{
    // Shorter than a minimal header means not an EMF.
    if (data.size() < qsizetype(U_SIZE_EMRHEADER_MIN))
        notMetafile(fileName);
    U_EMRHEADER header{};
    // The copy is capped at the data size, since a minimal header is shorter than U_EMRHEADER;
    // missing fields stay zero.
    std::memcpy(&header, data.constData(), std::min<size_t>(sizeof header, size_t(data.size())));
    // The header's own size must fit the data and be a multiple of 4, like every record's.
    if (header.emr.nSize < U_SIZE_EMRHEADER_MIN || header.emr.nSize > quint32(data.size()) || header.emr.nSize % 4)
        notMetafile(fileName);
    // One reference device pixel in mm: millimetres over pixels of the reference device, or
    // micrometres when the header is long enough to carry them. Zero sizes count as 1. Example:
    // 320 mm over 1280 pixels gives 0.25 mm.
    const double deviceMm = header.szlMillimeters.cx > 0 ? header.szlMillimeters.cx : 1;
    const double devicePx = header.szlDevice.cx > 0 ? header.szlDevice.cx : 1;
    devicePixelMm = deviceMm / devicePx;
    if (header.emr.nSize >= sizeof(U_EMRHEADER) && header.szlMicrometers.cx > 0)
        devicePixelMm = header.szlMicrometers.cx / 1000.0 / devicePx;
    // The frame (0.01 mm) is the picture; without one, the device bounds.
    QRectF frameMm(header.rclFrame.left / 100.0, header.rclFrame.top / 100.0,
                   (header.rclFrame.right - header.rclFrame.left) / 100.0,
                   (header.rclFrame.bottom - header.rclFrame.top) / 100.0);
    // Without a usable frame, the inclusive device-pixel bounds (hence + 1) are converted to mm.
    if (frameMm.width() <= 0 || frameMm.height() <= 0)
        frameMm = QRectF(header.rclBounds.left * devicePixelMm, header.rclBounds.top * devicePixelMm,
                         (header.rclBounds.right - header.rclBounds.left + 1) * devicePixelMm,
                         (header.rclBounds.bottom - header.rclBounds.top + 1) * devicePixelMm);
    if (!(frameMm.width() > 0 && frameMm.height() > 0))
        notMetafile(fileName);
    // A 100 mm frame at 254 dpi is 1000 pixels before fittingScale.
    const double scale = fittingScale(frameMm.width() * dpi / 25.4, frameMm.height() * dpi / 25.4, fileName);
    drawnDpi = dpi * scale;
    const double pxPerMm = drawnDpi / 25.4;
    picture = whitePicture(frameMm.width() * pxPerMm, frameMm.height() * pxPerMm, fileName);
    // Device pixels to mm, the frame's corner moved to the origin, then mm to picture pixels.
    deviceToPicture = QTransform::fromScale(devicePixelMm, devicePixelMm)
        * QTransform::fromTranslate(-frameMm.left(), -frameMm.top()) * QTransform::fromScale(pxPerMm, pxPerMm);

    Picture out;
    out.complete = false;
    painter.begin(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Set before the first record, so a file with no mapping records draws in MM_TEXT through
    // deviceToPicture.
    applyTransform();
    qsizetype at = header.emr.nSize;
    // Stops at the first record that is too short, not a multiple of 4 or running past the data.
    // complete is set only by an EOF record, and damaged by any record failing its checks; such a
    // record is skipped and play goes on.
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
        switch (checkRecord(rec, type, size)) {
        case Check::Draw: record(rec, type); break;
        case Check::Damaged: out.damaged = true; break;
        case Check::Skip: break;
        }
        at += size;
    }
    painter.end();
    // The resolution follows drawnDpi, so a picture scaled down keeps its physical size.
    setResolution(picture, drawnDpi);
    out.image = picture;
    out.dpi = drawnDpi;
    return out;
}

QTransform EmfPlayer::pageToPicture() const
{
    // Page space to reference device pixels by the mapping mode.
    double sx = 1, sy = 1;
    // Metric and English modes map fixed physical units to device pixels with y flipped: in
    // HIMETRIC with 0.25 mm pixels one unit is 0.04 pixel. The isotropic and anisotropic modes use
    // the viewport to window extent ratio; the isotropic one gives both axes the smaller
    // magnitude, each keeping its sign. A zero window extent and MM_TEXT leave the scale at 1.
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
    // The window origin is subtracted before scaling and the viewport origin added after, then
    // deviceToPicture applies.
    return QTransform::fromTranslate(-state.windowOrg.x(), -state.windowOrg.y()) * QTransform::fromScale(sx, sy)
        * QTransform::fromTranslate(state.viewportOrg.x(), state.viewportOrg.y()) * deviceToPicture;
}

void EmfPlayer::applyTransform()
{
    // The world transform acts first on record coordinates, then the page mapping.
    painter.setTransform(state.world * pageToPicture());
}

void EmfPlayer::applyClip()
{
    // The clip is in picture pixels, so it is set with the identity transform and the page
    // transform put back afterwards.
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
    // Inside a path bracket the shape is only added; FILLPATH, STROKEPATH or STROKEANDFILLPATH
    // later decide how it is drawn.
    if (inPath) {
        path.addPath(shape);
        return;
    }
    painter.setPen(stroke ? state.pen : QPen(Qt::NoPen));
    painter.setBrush(fill ? state.brush : QBrush(Qt::NoBrush));
    QPainterPath p = shape;
    // The fill mode is set on a copy, since the shape may be the player's own path.
    p.setFillRule(state.fillRule);
    painter.drawPath(p);
}

void EmfPlayer::lineTo(const QPointF &p)
{
    if (inPath) {
        // A path started by a line takes the current position as its first point.
        if (path.elementCount() == 0)
            path.moveTo(state.position);
        path.lineTo(p);
    } else {
        painter.setPen(state.pen);
        painter.drawLine(state.position, p);
    }
    // The current position is kept in page units, the coordinates records give.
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
    // The 16-bit types follow the 32-bit ones in the same order, so a type at or after
    // POLYBEZIER16 is small and maps back by offset to its 32-bit kind.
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
        // Beziers take three points each; left-over points that cannot make one are ignored.
        // POLYBEZIERTO starts at the current position, POLYBEZIER at its first point.
        for (; i + 2 < pts.size(); i += 3)
            shape.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
        // Inside a path a POLYBEZIERTO joins the figure being built; otherwise it is stroked on
        // its own.
        if (kind == U_EMR_POLYBEZIERTO && inPath) {
            if (path.elementCount() == 0)
                path.moveTo(state.position);
            path.connectPath(shape);
        } else {
            draw(shape, false, true);
        }
        // For both bezier kinds the current position moves to the last end point.
        state.position = shape.currentPosition();
        break;
    }
    default: break;
    }
}

void EmfPlayer::select(uint32_t handle)
{
    // Stock handles have the U_STOCK_OBJECT bit set. The named brushes and pens get fixed colours;
    // any other stock handle resets the font to an all-zero logical font. Unknown created handles
    // are ignored.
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

// Draws one string at its reference point, or at the current position under TA_UPDATECP. The
// 100-pixel font is scaled to the logical height, mirrored back where the page flips an axis, and
// rotated by the escapement. It is aligned by the TA_ flags and drawn over its background when
// that is opaque.
void EmfPlayer::text(const QString &string, const QPointF &reference)
{
    if (string.isEmpty())
        return;
    // The font at a fixed size, scaled to the logical height: heights of a
    // few logical units would lose their fractions as whole pixel sizes.
    const U_LOGFONT &lf = state.font;
    QString face;
    for (int i = 0; i < U_LF_FACESIZE && lf.lfFaceName[i]; ++i)
        face += QChar(lf.lfFaceName[i]);
    constexpr int base = 100;
    const QFont font = fontOf(face, lf.lfWeight, lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, base);
    const QFontMetricsF metrics(font);
    double height = std::abs(double(lf.lfHeight));
    if (height == 0) {
        // No size given: 12 points on the picture.
        const double perUnit = std::sqrt(std::abs(painter.transform().determinant()));
        height = perUnit > 0 ? 12.0 / 72 * drawnDpi / perUnit : 12;
    }
    // A positive height is the cell (with the leading), a negative one the character.
    const double scale = lf.lfHeight > 0 ? height / metrics.height() : height / base;

    const QPointF origin = (state.textAlign & U_TA_UPDATECP) ? state.position : reference;
    const QTransform t0 = painter.transform();
    painter.translate(origin);
    // Text stays upright whichever way the page's axes run.
    const QTransform m = painter.transform();
    // A negative scale on either axis is cancelled by mirroring the font back.
    const double sx = m.m11() < 0 ? -1 : 1, sy = m.m22() < 0 ? -1 : 1;
    painter.scale(sx * scale, sy * scale);
    painter.rotate(-lf.lfEscapement / 10.0);
    const double width = metrics.horizontalAdvance(string);
    double x = 0, y = 0;
    // TA_CENTER contains TA_RIGHT's bit, so it is tested whole first.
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

// ARC, CHORD, PIE and ARCTO: the part of the ellipse in the box from the
// ray through the start point to the ray through the end point.
void EmfPlayer::arc(const char *rec, uint32_t type)
{
    // The box is normalised, so reversed corners still describe the ellipse; an empty box draws
    // nothing.
    const auto *r = reinterpret_cast<const U_EMRARC *>(rec);
    const QRectF box = QRectF(QPointF(r->rclBox.left, r->rclBox.top), QPointF(r->rclBox.right, r->rclBox.bottom))
                           .normalized();
    if (box.isEmpty())
        return;
    const QPointF centre = box.center();
    // Angles as Qt counts them on the ellipse: counter-clockwise on a page
    // whose y runs down.
    auto angleOf = [&](const U_POINTL &p) {
        // Dividing by the half-axes gives the ellipse's parametric angle, which arcTo uses: a
        // point to the right of the centre gives 0°, one straight above it 90°.
        return std::atan2(-(p.y - centre.y()) / (box.height() / 2), (p.x - centre.x()) / (box.width() / 2)) * 180
            / M_PI;
    };
    const double from = angleOf(r->ptlStart);
    double sweep = angleOf(r->ptlEnd) - from;
    // The sweep always runs the arc direction's way and is never zero: equal start and end give a
    // full turn, 360° counter-clockwise or -360° clockwise.
    if (state.clockwise) {
        while (sweep >= 0)
            sweep -= 360;
    } else {
        while (sweep <= 0)
            sweep += 360;
    }
    QPainterPath shape;
    // PIE joins both ends to the centre and CHORD joins the ends to each other, and both are
    // filled. ARC and ARCTO are only stroked; ARCTO starts with a line from the current position
    // and leaves it at the arc's end.
    switch (type) {
    case U_EMR_PIE:
        shape.moveTo(centre);
        shape.arcTo(box, from, sweep);
        shape.closeSubpath();
        draw(shape, true, true);
        break;
    case U_EMR_CHORD:
        shape.arcMoveTo(box, from);
        shape.arcTo(box, from, sweep);
        shape.closeSubpath();
        draw(shape, true, true);
        break;
    case U_EMR_ARCTO:
        shape.moveTo(state.position);
        shape.arcTo(box, from, sweep);
        if (inPath) {
            if (path.elementCount() == 0)
                path.moveTo(state.position);
            path.connectPath(shape);
        } else {
            draw(shape, false, true);
        }
        state.position = shape.currentPosition();
        break;
    default:
        shape.arcMoveTo(box, from);
        shape.arcTo(box, from, sweep);
        draw(shape, false, true);
        break;
    }
}

void EmfPlayer::bitmap(const QRectF &target, const QRectF &source, const QImage &img)
{
    // An empty source rectangle stands for the whole image; null images and empty targets draw
    // nothing.
    if (img.isNull() || target.isEmpty())
        return;
    painter.drawImage(target, img, source.isEmpty() ? QRectF(img.rect()) : source);
}

// Applies one checked record. Mapping records update state and reset the painter transform, object
// records fill objects, and clip records rebuild state.clip in pixels. Drawing records go through
// draw, lineTo, text, arc or bitmap. Any other type changes nothing.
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
        // The points follow the count array directly.
        const char *pointsAt = reinterpret_cast<const char *>(pp->aPolyCounts + pp->nPolys);
        QPainterPath shape;
        // The counts were checked to add up to no more than the points.
        uint32_t used = 0;
        for (uint32_t i = 0; i < pp->nPolys; ++i) {
            const uint32_t n = pp->aPolyCounts[i];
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
        // Any mode other than TRANSPARENT counts as opaque.
        state.opaqueBack = reinterpret_cast<const U_EMRSETBKMODE *>(rec)->iMode != U_TRANSPARENT;
        break;
    case U_EMR_SETPOLYFILLMODE:
        // Any mode other than WINDING fills odd-even.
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
        // MOVETOEX inside a path starts a new figure there.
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
        // The rectangle is mapped by the current page transform into pixels. The first clip record
        // starts from the whole picture, so that an exclusion has something to cut from.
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
            // A region with data is not followed, and the clip stays as it was.
            state.clipping = false;
            applyClip();
        }
        break;
    case U_EMR_SAVEDC:
        saved.push_back(state);
        break;
    case U_EMR_RESTOREDC: {
        int32_t back = reinterpret_cast<const U_EMRRESTOREDC *>(rec)->iRelative;
        // Only relative restores are followed: -1 returns to the last saved state, -2 to the one
        // before, dropping those between. Absolute levels, and restores with nothing saved, are
        // ignored. The oldest entry is left for the final pop, so -5 with two states saved
        // restores the older one.
        if (back >= 0 || saved.empty())
            break;
        while (++back < 0 && saved.size() > 1)
            saved.pop_back();
        state = saved.back();
        saved.pop_back();
        // The painter keeps its own transform and clip, so both are pushed again from the restored
        // state.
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
            // With Qt's row-vector order, left-multiply applies the new matrix before the current
            // world transform and right-multiply after it.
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
        // Deleting an object leaves any pen, brush or font already copied into the state in place.
        objects.erase(reinterpret_cast<const U_EMRDELETEOBJECT *>(rec)->ihObject);
        break;
    case U_EMR_CREATEPEN: {
        const auto *r = reinterpret_cast<const U_EMRCREATEPEN *>(rec);
        Object o;
        o.type = Object::Pen;
        // lopnWidth.x is in logical units and scales with the painter transform; 0 gives the
        // cosmetic one-pixel pen.
        o.pen = QPen(colourOf(r->lopn.lopnColor), r->lopn.lopnWidth.x, penStyle(r->lopn.lopnStyle));
        objects[r->ihPen] = o;
        break;
    }
    case U_EMR_EXTCREATEPEN: {
        const auto *r = reinterpret_cast<const U_EMREXTCREATEPEN *>(rec);
        Object o;
        o.type = Object::Pen;
        // Cosmetic pens get width 0, and a null brush style makes the pen invisible. Caps and
        // joins are round unless the flags name one of the other two.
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
        // A pattern the BMP reader cannot load becomes plain grey.
        o.brush = pattern.isNull() ? QBrush(Qt::gray) : QBrush(pattern);
        objects[r->ihBrush] = o;
        break;
    }
    case U_EMR_EXTCREATEFONTINDIRECTW: {
        const auto *r = reinterpret_cast<const U_EMREXTCREATEFONTINDIRECTW *>(rec);
        Object o;
        o.type = Object::Font;
        // Only the LOGFONT part is kept, the part checkRecord made sure is present.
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
        // BEGINPATH discards any path still held.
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
        // CLOSEFIGURE outside a path does nothing.
        if (inPath)
            path.closeSubpath();
        break;
    case U_EMR_FILLPATH:
    case U_EMR_STROKEPATH:
    case U_EMR_STROKEANDFILLPATH: {
        // Filling or stroking ends the path bracket even without ENDPATH, and empties the path
        // afterwards.
        inPath = false;
        draw(path, type != U_EMR_STROKEPATH, type != U_EMR_FILLPATH);
        path = QPainterPath();
        break;
    }
    case U_EMR_EXTTEXTOUTW:
    case U_EMR_EXTTEXTOUTA: {
        const U_EMRTEXT et = field<U_EMRTEXT>(rec, offsetof(U_EMREXTTEXTOUTW, emrtext));
        const char *at = rec + et.offString;
        // Wide text is UTF-16; ANSI text is converted through the selected font's character set.
        text(type == U_EMR_EXTTEXTOUTW ? utf16Text(at, et.nChars) : fromCharset(at, et.nChars, state.font.lfCharSet),
             QPointF(et.ptlReference.x, et.ptlReference.y));
        break;
    }
    case U_EMR_SMALLTEXTOUT: {
        // 8-bit characters are the low bytes of Unicode ones.
        const auto *r = reinterpret_cast<const U_EMRSMALLTEXTOUT *>(rec);
        // The characters follow the fixed part and the optional rectangle, where checkRecord
        // measured them.
        const char *at = rec + U_SIZE_EMRSMALLTEXTOUT + ((r->fuOptions & U_ETO_NO_RECT) ? 0 : sizeof(U_RECTL));
        text((r->fuOptions & U_ETO_SMALL_CHARS) ? QString::fromLatin1(at, r->cChars) : utf16Text(at, r->cChars),
             QPointF(r->Dest.x, r->Dest.y));
        break;
    }
    case U_EMR_ARC:
    case U_EMR_CHORD:
    case U_EMR_PIE:
    case U_EMR_ARCTO:
        arc(rec, type);
        break;
    case U_EMR_ANGLEARC: {
        // A line from the current position to the arc's start, then the arc.
        const auto *r = reinterpret_cast<const U_EMRANGLEARC *>(rec);
        const double radius = r->nRadius;
        const QRectF box(r->ptlCenter.x - radius, r->ptlCenter.y - radius, 2 * radius, 2 * radius);
        // The sweep is clamped to one turn either way and the start wrapped within ±360°; arcTo's
        // line from the current position is the connecting segment.
        const double sweep = std::clamp(double(r->eSweepAngle), -360.0, 360.0);
        QPainterPath shape;
        shape.moveTo(state.position);
        shape.arcTo(box, std::fmod(double(r->eStartAngle), 360.0), sweep);
        if (inPath) {
            if (path.elementCount() == 0)
                path.moveTo(state.position);
            path.connectPath(shape);
        } else {
            draw(shape, false, true);
        }
        state.position = shape.currentPosition();
        break;
    }
    case U_EMR_SETARCDIRECTION:
        // Any other direction value means counter-clockwise.
        state.clockwise = reinterpret_cast<const U_EMRSETARCDIRECTION *>(rec)->iArcDirection == U_AD_CLOCKWISE;
        break;
    case U_EMR_ALPHABLEND: {
        const auto *r = reinterpret_cast<const U_EMRALPHABLEND *>(rec);
        // The bitmap's own alpha when it says so, times the constant one.
        const QImage img = (r->Blend.Op & U_AC_SRC_ALPHA)
            ? alphaDibOf(rec, r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc)
            : dibOf(rec, r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc);
        // Blend.Global, 0 to 255, becomes the painter's opacity for this bitmap only.
        painter.setOpacity(r->Blend.Global / 255.0);
        bitmap(QRectF(r->Dest.x, r->Dest.y, r->cDest.x, r->cDest.y).normalized(),
               QRectF(r->Src.x, r->Src.y, r->cSrc.x, r->cSrc.y), img);
        painter.setOpacity(1);
        break;
    }
    case U_EMR_SETDIBITSTODEVICE: {
        // The bitmap at its own size; the record may carry only some of its
        // lines (cScans from iStartScan, counted from the bottom).
        const auto *r = reinterpret_cast<const U_EMRSETDIBITSTODEVICE *>(rec);
        if (r->cbBmiSrc < sizeof(U_BITMAPINFOHEADER))
            break;
        QByteArray bmi(rec + r->offBmiSrc, r->cbBmiSrc);
        const auto header = field<U_BITMAPINFOHEADER>(bmi.constData(), 0);
        const qint64 lines = std::abs(qint64(header.biHeight));
        const bool bottomUp = header.biHeight > 0;
        qint64 first = 0, scans = lines;
        // When only cScans lines are carried, the copied header's height is cut to that many,
        // keeping its sign, so the BMP reader reads just the bits given. first is held low enough
        // that the carried block fits inside the bitmap.
        if (r->cScans > 0 && r->cScans < lines) {
            scans = r->cScans;
            first = std::min<qint64>(r->iStartScan, lines - scans);
            qToLittleEndian<qint32>(qint32(bottomUp ? scans : -scans), bmi.data() + offsetof(U_BITMAPINFOHEADER, biHeight));
        }
        const QImage img = dibOf(bmi.constData(), r->cbBmiSrc, rec + r->offBitsSrc, r->cbBitsSrc);
        // Rows of the whole bitmap from its top: where the lines carried start
        // and where the part drawn starts (the source corner is its lower left).
        const double carriedTop = bottomUp ? double(lines - first - scans) : double(first);
        const double sourceTop = bottomUp ? double(lines) - r->Src.y - r->cSrc.y : r->Src.y;
        // The destination takes the source's size, since this record draws without stretching.
        bitmap(QRectF(r->Dest.x, r->Dest.y, r->cSrc.x, r->cSrc.y).normalized(),
               QRectF(r->Src.x, sourceTop - carriedTop, r->cSrc.x, r->cSrc.y), img);
        break;
    }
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
        // With no bitmap, the raster operation is not looked at: the current brush paints the
        // target, unless a path is open.
        if (r->cbBmiSrc == 0) {
            // No bitmap: the brush fills the area (a pattern copy).
            if (!inPath && state.brush.style() != Qt::NoBrush)
                painter.fillRect(target, state.brush);
            break;
        }
        // BITBLT has no source size of its own, so the target's size serves as the source's.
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

// EMF: the first record is a header and the signature sits at byte 40. WMF: either the placeable
// magic number, or a standard header whose first field is 1 or 2, whose header size is 9 words (18
// bytes) and whose third field is 0x300 or 0x100.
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

// Dispatches by content, not by file name; unrecognised data throws through notMetafile, which
// never returns.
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
