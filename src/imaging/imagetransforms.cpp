// The image operations: geometric remapping, colour and filter transforms,
// conversion with dithering and median-cut palettes, filtered resizing.
#include "imagetransforms.h"

#include "imageerror.h"

#include <QHash>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace imageops {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr QRgb black = 0xff000000;

bool paletteFormat(ImageFormat f)
{
    return f != ImageFormat::TrueColor;
}

int paletteLimit(ImageFormat f)
{
    switch (f) {
    case ImageFormat::BlackWhite: return 2;
    case ImageFormat::Gray16:
    case ImageFormat::Color16: return 16;
    default: return 256;
    }
}

// The result in format, with the source's resolution. The caller's copy of
// the pixels is let go before the resolution is set: set on pixels that are
// still shared, it would copy them all.
Graphic finished(QImage img, ImageFormat format, const Graphic &like)
{
    Graphic g(img, format);
    img = QImage();
    g.setResolution(like.xDpi(), like.yDpi());
    return g;
}

// The pixels as one index a byte (black and white included) or as 32-bit colour.
QImage workingCopy(const Graphic &source)
{
    const QImage &img = source.image();
    if (paletteFormat(source.format()))
        return img.format() == QImage::Format_Indexed8 ? img : img.convertToFormat(QImage::Format_Indexed8);
    return img.hasAlphaChannel() ? img.convertToFormat(QImage::Format_ARGB32) : img.convertToFormat(QImage::Format_RGB32);
}

long colourDistance(QRgb a, QRgb b)
{
    const long dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

// The index of black in the table of img: an entry already black, one added
// when there is room, or else the least used entry, whose pixels move to
// their nearest other colour first.
int blackIndex(QImage &img, int limit)
{
    QList<QRgb> table = img.colorTable();
    for (int i = 0; i < table.size(); ++i)
        if ((table[i] | 0xff000000) == black)
            return i;
    if (table.size() < limit) {
        table.append(black);
        img.setColorTable(table);
        return int(table.size()) - 1;
    }
    std::vector<qint64> uses(size_t(table.size()), 0);
    for (int y = 0; y < img.height(); ++y) {
        const uchar *line = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x)
            ++uses[line[x]];
    }
    const int freed = int(std::min_element(uses.begin(), uses.end()) - uses.begin());
    if (uses[size_t(freed)] > 0) {
        int nearest = freed == 0 ? 1 : 0;
        for (int i = 0; i < table.size(); ++i)
            if (i != freed && colourDistance(table[i], table[freed]) < colourDistance(table[nearest], table[freed]))
                nearest = i;
        for (int y = 0; y < img.height(); ++y) {
            uchar *line = img.scanLine(y);
            for (int x = 0; x < img.width(); ++x)
                if (line[x] == freed)
                    line[x] = uchar(nearest);
        }
    }
    table[freed] = black;
    img.setColorTable(table);
    return freed;
}

void report(const ProgressFn &progress, int row, int rows)
{
    if (progress && (row & 63) == 0)
        progress(rows > 0 ? row * 100 / rows : 100);
}

// Where the centre of every destination pixel falls in the source, for the
// affine mappings used here: the x and the y of that point are each a sum
// of a term of the destination column and a term of its row, so the terms
// are worked out once per column and once per row. The sums are the very
// sums of the whole formula, so the pixels come out the same to the bit.
struct Mapping {
    std::vector<double> columnX, columnY; // by destination column
    std::vector<double> rowX, rowY;       // by destination row

    template <typename Column, typename Row>
    Mapping(const QSize &size, Column column, Row row)
        : columnX(size_t(size.width())), columnY(size_t(size.width())), rowX(size_t(size.height())),
          rowY(size_t(size.height()))
    {
        for (int x = 0; x < size.width(); ++x) {
            const QPointF p = column(x + 0.5);
            columnX[size_t(x)] = p.x();
            columnY[size_t(x)] = p.y();
        }
        for (int y = 0; y < size.height(); ++y) {
            const QPointF p = row(y + 0.5);
            rowX[size_t(y)] = p.x();
            rowY[size_t(y)] = p.y();
        }
    }

    QPointF at(int x, int y) const
    {
        return QPointF(columnX[size_t(x)] + rowX[size_t(y)], columnY[size_t(x)] + rowY[size_t(y)]);
    }
};

// floor() of a coordinate well inside the int range.
inline int floorOf(double v)
{
    const int i = int(v);
    return v < i ? i - 1 : i;
}

// std::lround() of a value that is not negative.
inline int roundOf(double v)
{
    const int i = int(v);
    return v - i >= 0.5 ? i + 1 : i;
}

// True when some destination pixel falls outside the source (its corners
// are enough to tell for the affine mappings used here).
bool coversLess(const QSize &size, const QSize &sourceSize, const Mapping &map)
{
    const int right = size.width() - 1, bottom = size.height() - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
        const QPointF p = map.at(corner.x(), corner.y());
        if (p.x() < 0 || p.y() < 0 || p.x() >= sourceSize.width() || p.y() >= sourceSize.height())
            return true;
    }
    return false;
}

// The first of 0..count where holds (false up to some point, true from
// there on) is true, count when it never is.
template <typename Holds>
int firstWhere(int count, Holds holds)
{
    int low = 0, high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (holds(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// The columns [first, last) of a row whose point c[x] + r lies in [0, end)
// along one axis. Along a row the point moves one way only (the mappings
// are affine and each rounded sum keeps the order of its terms), so the
// columns inside make a single run.
std::pair<int, int> runInside(const double *c, int count, double r, double end)
{
    if (count == 0)
        return {0, 0};
    if (c[0] + r <= c[count - 1] + r)
        return {firstWhere(count, [&](int x) { return c[x] + r >= 0; }),
                firstWhere(count, [&](int x) { return c[x] + r >= end; })};
    return {firstWhere(count, [&](int x) { return c[x] + r < end; }),
            firstWhere(count, [&](int x) { return c[x] + r < 0; })};
}

// Runs work over the rows 0 to count in bands, on several threads when
// the image is large: every row depends on the source alone, so the pixels
// are the same however the rows are shared out. Progress is reported from
// the calling thread only.
void inBands(int count, qint64 pixels, const ProgressFn &progress, const std::function<void(int, int)> &work)
{
    constexpr int band = 16;
    const int bands = (count + band - 1) / band;
    const int threads = pixels < (qint64(1) << 20) ? 1 : std::clamp(QThread::idealThreadCount(), 1, std::min(bands, 16));
    std::atomic<int> next{0}, finished{0};
    int shown = -1;
    auto take = [&](bool reporting) {
        for (int b; (b = next.fetch_add(1)) < bands;) {
            work(b * band, std::min(count, (b + 1) * band));
            const int percent = int(qint64(finished.fetch_add(1) + 1) * 100 / bands);
            if (reporting && progress && percent != shown)
                progress(shown = percent);
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(take, false);
        } catch (const std::system_error &) {
            break; // no thread to be had: the others take its share
        }
    }
    take(true);
    for (std::thread &t : helpers)
        t.join();
}

// Every destination pixel of size takes the source pixel whose centre
// the mapping gives: palette images copy the index (black outside the
// source), true colour copies it too or, with interpolate, mixes the four
// nearest.
Graphic remapped(const Graphic &source, const QSize &size, const Mapping &map, bool interpolate,
                 const ProgressFn &progress)
{
    QImage in = workingCopy(source);
    const int w = in.width(), h = in.height();
    const bool indexed = in.format() == QImage::Format_Indexed8;
    QImage out(size, in.format());
    if (out.isNull())
        throw std::bad_alloc();
    // Whether the black of the uncovered parts shows is only known after
    // the mapping; the table makes room for it beforehand.
    const int fill = indexed && coversLess(size, in.size(), map) ? blackIndex(in, paletteLimit(source.format())) : 0;
    if (indexed)
        out.setColorTable(in.colorTable());
    std::vector<const uchar *> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[size_t(y)] = in.constScanLine(y);
    std::vector<uchar *> lines(size_t(size.height()));
    for (int y = 0; y < size.height(); ++y)
        lines[size_t(y)] = out.scanLine(y);
    const bool alpha = in.hasAlphaChannel();
    const int width = size.width();
    const double right = double(w - 1), bottom = double(h - 1);
    const double *cx = map.columnX.data(), *cy = map.columnY.data();

    // One pixel inside the source, at (fxp, fyp).
    auto mixed = [&](double fxp, double fyp) -> QRgb {
        // Bilinear between the neighbours, clamped to the picture's edge.
        const double fx = std::clamp(fxp - 0.5, 0.0, right);
        const double fy = std::clamp(fyp - 0.5, 0.0, bottom);
        const int x0 = int(fx), y0 = int(fy);
        const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        const QRgb *r0 = reinterpret_cast<const QRgb *>(rows[size_t(y0)]);
        const QRgb *r1 = reinterpret_cast<const QRgb *>(rows[size_t(y1)]);
        const QRgb a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
        // Four equal neighbours mix to themselves: the weights add up to
        // one within far less than half a step.
        if (a == b && a == c && a == d)
            return alpha ? a : a | black;
        const double ax = fx - x0, ay = fy - y0;
        const double bx = 1 - ax, by = 1 - ay;
        auto mix = [&](int shift) {
            const double top = int((a >> shift) & 0xff) * bx + int((b >> shift) & 0xff) * ax;
            const double low = int((c >> shift) & 0xff) * bx + int((d >> shift) & 0xff) * ax;
            return roundOf(top * by + low * ay);
        };
        return qRgba(mix(16), mix(8), mix(0), alpha ? mix(24) : 255);
    };

    // A band of rows goes across in strips of columns, so that the source
    // pixels one strip reads for a row are still at hand for the next row.
    constexpr int strip = 256;
    inBands(size.height(), qint64(size.width()) * size.height(), progress, [&](int first, int last) {
        std::vector<std::pair<int, int>> runs;
        for (int y = first; y < last; ++y) {
            const double rx = map.rowX[size_t(y)], ry = map.rowY[size_t(y)];
            const auto across = runInside(cx, width, rx, w), down = runInside(cy, width, ry, h);
            std::pair<int, int> run(std::max(across.first, down.first), std::min(across.second, down.second));
            if (run.second < run.first)
                run = {0, 0};
            runs.push_back(run);
            // The uncovered parts of the row.
            if (indexed) {
                std::fill(lines[size_t(y)], lines[size_t(y)] + run.first, uchar(fill));
                std::fill(lines[size_t(y)] + run.second, lines[size_t(y)] + width, uchar(fill));
            } else {
                QRgb *px = reinterpret_cast<QRgb *>(lines[size_t(y)]);
                std::fill(px, px + run.first, black);
                std::fill(px + run.second, px + width, black);
            }
        }
        for (int from = 0; from < width; from += strip) {
            const int to = std::min(width, from + strip);
            for (int y = first; y < last; ++y) {
                const std::pair<int, int> run = runs[size_t(y - first)];
                const int begin = std::max(from, run.first), end = std::min(to, run.second);
                const double rx = map.rowX[size_t(y)], ry = map.rowY[size_t(y)];
                if (indexed) {
                    uchar *line = lines[size_t(y)];
                    for (int x = begin; x < end; ++x)
                        line[x] = rows[size_t(floorOf(cy[x] + ry))][floorOf(cx[x] + rx)];
                    continue;
                }
                QRgb *px = reinterpret_cast<QRgb *>(lines[size_t(y)]);
                if (!interpolate) {
                    for (int x = begin; x < end; ++x)
                        px[x] = reinterpret_cast<const QRgb *>(rows[size_t(floorOf(cy[x] + ry))])[floorOf(cx[x] + rx)];
                    continue;
                }
                for (int x = begin; x < end; ++x)
                    px[x] = mixed(cx[x] + rx, cy[x] + ry);
            }
        }
    });
    reportProgress(progress, 100);
    return finished(std::move(out), source.format(), source);
}

// A quarter turn (q times 90 degrees counter-clockwise) moves whole pixels:
// QImage's own rotation gives the very pixels of the mapping above.
Graphic quarterTurned(const Graphic &source, int q)
{
    const QImage in = workingCopy(source);
    QImage out = q == 0 ? in : in.transformed(QTransform().rotate(-90.0 * q));
    if (out.isNull())
        throw std::bad_alloc();
    return finished(std::move(out), source.format(), source);
}

// Each colour through f: on the table of a palette image, on every pixel otherwise.
Graphic colourMapped(const Graphic &source, const std::function<QRgb(QRgb)> &f)
{
    QImage img = workingCopy(source);
    if (img.format() == QImage::Format_Indexed8) {
        QList<QRgb> table = img.colorTable();
        for (QRgb &c : table)
            c = f(c);
        img.setColorTable(table);
    } else {
        img.detach();
        for (int y = 0; y < img.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                line[x] = f(line[x]);
        }
    }
    return finished(std::move(img), source.format(), source);
}

// Each channel through a table of 256 values.
Graphic channelMapped(const Graphic &source, const std::function<double(int)> &f)
{
    std::array<int, 256> lut{};
    for (int v = 0; v < 256; ++v)
        lut[size_t(v)] = std::clamp(int(std::lround(f(v))), 0, 255);
    return colourMapped(source, [&lut](QRgb c) {
        return qRgba(lut[size_t(qRed(c))], lut[size_t(qGreen(c))], lut[size_t(qBlue(c))], qAlpha(c));
    });
}

// A 3 x 3 kernel over the colours (edges repeat), plus offset, then back to the format.
Graphic convolved(const Graphic &source, const std::array<double, 9> &kernel, double divisor, double offset,
                  const ProgressFn &progress)
{
    const QImage in = source.image().convertToFormat(source.image().hasAlphaChannel() ? QImage::Format_ARGB32
                                                                                      : QImage::Format_RGB32);
    QImage out(in.size(), in.format());
    if (out.isNull())
        throw std::bad_alloc();
    const int w = in.width(), h = in.height();
    for (int y = 0; y < h; ++y) {
        report(progress, y, h);
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double r = 0, g = 0, b = 0;
            for (int ky = -1; ky <= 1; ++ky) {
                const QRgb *row = reinterpret_cast<const QRgb *>(in.constScanLine(std::clamp(y + ky, 0, h - 1)));
                for (int kx = -1; kx <= 1; ++kx) {
                    const double k = kernel[size_t((ky + 1) * 3 + kx + 1)];
                    const QRgb c = row[std::clamp(x + kx, 0, w - 1)];
                    r += k * qRed(c);
                    g += k * qGreen(c);
                    b += k * qBlue(c);
                }
            }
            auto channel = [&](double v) { return std::clamp(int(std::lround(v / divisor + offset)), 0, 255); };
            line[x] = qRgba(channel(r), channel(g), channel(b),
                            qAlpha(reinterpret_cast<const QRgb *>(in.constScanLine(y))[x]));
        }
    }
    reportProgress(progress, 100);
    return finished(std::move(out), source.format(), source);
}

// --- palettes

QList<QRgb> vgaPalette()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// A 6 x 6 x 6 colour cube and 40 greys.
QList<QRgb> fixed256Palette()
{
    QList<QRgb> table;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                table.append(qRgb(r * 51, g * 51, b * 51));
    for (int i = 0; i < 40; ++i) {
        const int v = (i + 1) * 255 / 41;
        table.append(qRgb(v, v, v));
    }
    return table;
}

// Median cut over a histogram of 5-bit channels: the box with most pixels
// is split at the median of its longest side until there are count boxes.
QList<QRgb> medianCutPalette(const QImage &rgb, int count)
{
    std::vector<quint32> histogram(32 * 32 * 32, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            ++histogram[size_t((qRed(line[x]) >> 3) << 10 | (qGreen(line[x]) >> 3) << 5 | (qBlue(line[x]) >> 3))];
    }
    struct Cell {
        int rgb[3];
        quint32 n;
    };
    std::vector<Cell> cells;
    for (int i = 0; i < int(histogram.size()); ++i)
        if (histogram[size_t(i)])
            cells.push_back({{i >> 10, (i >> 5) & 31, i & 31}, histogram[size_t(i)]});
    struct Box {
        size_t begin, end; // range of cells
        quint64 pixels;
    };
    std::vector<Box> boxes;
    quint64 all = 0;
    for (const Cell &c : cells)
        all += c.n;
    boxes.push_back({0, cells.size(), all});
    while (int(boxes.size()) < count) {
        // The most populated box that still holds more than one cell.
        int pick = -1;
        for (int i = 0; i < int(boxes.size()); ++i)
            if (boxes[size_t(i)].end - boxes[size_t(i)].begin > 1
                && (pick < 0 || boxes[size_t(i)].pixels > boxes[size_t(pick)].pixels))
                pick = i;
        if (pick < 0)
            break;
        Box box = boxes[size_t(pick)];
        int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
        for (size_t i = box.begin; i < box.end; ++i)
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], cells[i].rgb[c]);
                hi[c] = std::max(hi[c], cells[i].rgb[c]);
            }
        int axis = 0;
        for (int c = 1; c < 3; ++c)
            if (hi[c] - lo[c] > hi[axis] - lo[axis])
                axis = c;
        std::sort(cells.begin() + qsizetype(box.begin), cells.begin() + qsizetype(box.end),
                  [axis](const Cell &a, const Cell &b) { return a.rgb[axis] < b.rgb[axis]; });
        quint64 half = 0;
        size_t split = box.begin;
        while (split < box.end - 1 && half + cells[split].n <= box.pixels / 2)
            half += cells[split++].n;
        if (split == box.begin) {
            half = cells[split].n;
            ++split;
        }
        boxes[size_t(pick)] = {box.begin, split, half};
        boxes.push_back({split, box.end, box.pixels - half});
    }
    QList<QRgb> table;
    for (const Box &box : boxes) {
        double r = 0, g = 0, b = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            r += (cells[i].rgb[0] * 8 + 4) * double(cells[i].n);
            g += (cells[i].rgb[1] * 8 + 4) * double(cells[i].n);
            b += (cells[i].rgb[2] * 8 + 4) * double(cells[i].n);
        }
        const double n = std::max<double>(1, double(box.pixels));
        table.append(qRgb(int(r / n), int(g / n), int(b / n)));
    }
    if (table.isEmpty())
        table.append(black);
    return table;
}

// Nearest table entry of a colour, remembered by 5-bit colour for speed.
class NearestColour {
public:
    explicit NearestColour(const QList<QRgb> &table) : table(table), cache(32 * 32 * 32, -1) {}

    int operator()(int r, int g, int b)
    {
        const size_t key = size_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        if (cache[key] >= 0)
            return cache[key];
        int best = 0;
        long bestDistance = -1;
        for (int i = 0; i < table.size(); ++i) {
            const long dr = r - qRed(table[i]), dg = g - qGreen(table[i]), db = b - qBlue(table[i]);
            const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            if (bestDistance < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        cache[key] = best;
        return best;
    }

private:
    QList<QRgb> table;
    std::vector<int> cache;
};

// Maps every pixel to table (Floyd-Steinberg error diffusion with dither).
QImage mappedToPalette(const QImage &rgb, const QList<QRgb> &table, bool dither, const ProgressFn &progress)
{
    const int w = rgb.width(), h = rgb.height();
    QImage out(rgb.size(), QImage::Format_Indexed8);
    if (out.isNull())
        throw std::bad_alloc();
    out.setColorTable(table);
    NearestColour nearest(table);
    std::vector<float> errThis(size_t(w + 2) * 3, 0), errNext(size_t(w + 2) * 3, 0);
    for (int y = 0; y < h; ++y) {
        report(progress, y, h);
        const QRgb *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *line = out.scanLine(y);
        std::fill(errNext.begin(), errNext.end(), 0.f);
        for (int x = 0; x < w; ++x) {
            float want[3] = {float(qRed(in[x])), float(qGreen(in[x])), float(qBlue(in[x]))};
            if (dither)
                for (int c = 0; c < 3; ++c)
                    want[c] = std::clamp(want[c] + errThis[size_t(x + 1) * 3 + size_t(c)], 0.f, 255.f);
            const int index = nearest(int(want[0]), int(want[1]), int(want[2]));
            line[x] = uchar(index);
            if (!dither)
                continue;
            const QRgb got = table[index];
            const float err[3] = {want[0] - qRed(got), want[1] - qGreen(got), want[2] - qBlue(got)};
            for (int c = 0; c < 3; ++c) {
                errThis[size_t(x + 2) * 3 + size_t(c)] += err[c] * 7 / 16;
                errNext[size_t(x) * 3 + size_t(c)] += err[c] * 3 / 16;
                errNext[size_t(x + 1) * 3 + size_t(c)] += err[c] * 5 / 16;
                errNext[size_t(x + 2) * 3 + size_t(c)] += err[c] * 1 / 16;
            }
        }
        std::swap(errThis, errNext);
    }
    reportProgress(progress, 100);
    return out;
}

int distinctColours(const QImage &rgb, int limit)
{
    QHash<QRgb, bool> seen;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            seen.insert(line[x] | 0xff000000, true);
            if (seen.size() > limit)
                return int(seen.size());
        }
    }
    return int(seen.size());
}

QList<QRgb> greyRamp(int levels)
{
    QList<QRgb> table;
    for (int i = 0; i < levels; ++i) {
        const int v = i * 255 / (levels - 1);
        table.append(qRgb(v, v, v));
    }
    return table;
}

// --- resampling filters

struct Filter {
    double support;
    double (*weight)(double);
};

double sinc(double x)
{
    if (x == 0)
        return 1;
    x *= pi;
    return std::sin(x) / x;
}

const Filter &filterOf(ResizeFilter f)
{
    static const Filter filters[] = {
        {1.0, [](double t) { t = std::abs(t); return t < 1 ? 1 - t : 0.0; }},
        {1.0, [](double t) { t = std::abs(t); return t < 1 ? (2 * t - 3) * t * t + 1 : 0.0; }},
        {1.5, [](double t) {
             t = std::abs(t);
             if (t < 0.5)
                 return 0.75 - t * t;
             if (t < 1.5)
                 return 0.5 * (t - 1.5) * (t - 1.5);
             return 0.0;
         }},
        {2.0, [](double t) {
             t = std::abs(t);
             if (t < 1)
                 return 0.5 * t * t * t - t * t + 2.0 / 3.0;
             if (t < 2)
                 return (2 - t) * (2 - t) * (2 - t) / 6.0;
             return 0.0;
         }},
        {3.0, [](double t) { return std::abs(t) < 3 ? sinc(t) * sinc(t / 3) : 0.0; }},
        {2.0, [](double t) {
             constexpr double b = 1.0 / 3, c = 1.0 / 3;
             t = std::abs(t);
             if (t < 1)
                 return ((12 - 9 * b - 6 * c) * t * t * t + (-18 + 12 * b + 6 * c) * t * t + (6 - 2 * b)) / 6;
             if (t < 2)
                 return ((-b - 6 * c) * t * t * t + (6 * b + 30 * c) * t * t + (-12 * b - 48 * c) * t + (8 * b + 24 * c))
                     / 6;
             return 0.0;
         }},
    };
    return filters[int(f)];
}

struct Contribution {
    int first = 0;
    std::vector<double> weights;
};

// The source pixels and weights of every output pixel along one axis.
std::vector<Contribution> contributions(int from, int to, const Filter &filter)
{
    const double scale = double(to) / from;
    const double stretch = std::min(scale, 1.0);
    const double support = filter.support / stretch;
    std::vector<Contribution> out(static_cast<size_t>(to));
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) / scale;
        const int first = std::max(0, int(std::floor(centre - support)));
        const int last = std::min(from - 1, int(std::ceil(centre + support)));
        Contribution &c = out[size_t(i)];
        c.first = first;
        double total = 0;
        for (int j = first; j <= last; ++j) {
            const double wgt = filter.weight((j + 0.5 - centre) * stretch);
            c.weights.push_back(wgt);
            total += wgt;
        }
        if (total != 0)
            for (double &wgt : c.weights)
                wgt /= total;
        if (c.weights.empty()) {
            c.first = std::clamp(int(centre), 0, from - 1);
            c.weights.push_back(1);
        }
    }
    return out;
}

} // namespace

void checkResultSize(const QSize &size)
{
    if (size.width() <= 0 || size.height() <= 0
        || double(size.width()) * double(size.height()) * 4 > double(maxDecodedBytes))
        throw ImageError(QStringLiteral("La imagen resultante quedaría vacía o sería demasiado grande (%1 x %2 puntos)")
                             .arg(size.width())
                             .arg(size.height()));
}

QSize rotatedSize(const QSize &size, double degrees)
{
    const double turns = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    if (std::fmod(turns, 90.0) == 0)
        return std::lround(turns / 90) % 2 ? size.transposed() : size;
    const double a = degrees * pi / 180;
    const double c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
    const double w = size.width() * c + size.height() * s;
    const double h = size.width() * s + size.height() * c;
    if (!std::isfinite(w) || !std::isfinite(h) || w > 1e9 || h > 1e9)
        return {};
    return QSize(int(std::ceil(w - 1e-6)), int(std::ceil(h - 1e-6)));
}

QSize shearedSize(const QSize &size, Qt::Orientation orientation, double degrees)
{
    const double t = std::abs(std::tan(degrees * pi / 180));
    if (!std::isfinite(t) || std::abs(degrees) >= 90)
        return {};
    const double grow = orientation == Qt::Horizontal ? t * size.height() : t * size.width();
    if (grow > 1e9)
        return {};
    const int extra = int(std::ceil(grow - 1e-6));
    return orientation == Qt::Horizontal ? QSize(size.width() + extra, size.height())
                                         : QSize(size.width(), size.height() + extra);
}

Graphic rotated(const Graphic &source, double degrees, const ProgressFn &progress)
{
    const QSize size = rotatedSize(source.image().size(), degrees);
    checkResultSize(size);
    const double a = degrees * pi / 180;
    const double c = std::cos(a), s = std::sin(a);
    const double turns = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    if (std::fmod(turns, 90.0) == 0) {
        // Exact quarter turns move whole pixels.
        reportProgress(progress, 0);
        Graphic turned = quarterTurned(source, int(std::lround(turns / 90)) % 4);
        reportProgress(progress, 100);
        return turned;
    }
    const double scx = source.width() / 2.0, scy = source.height() / 2.0;
    const double dcx = size.width() / 2.0, dcy = size.height() / 2.0;
    // Counter-clockwise on the screen (y grows downwards): the inverse turn,
    // source = (scx + dx c - dy s, scy + dx s + dy c) for dx, dy from the
    // destination's centre.
    const Mapping map(
        size, [=](double x) { const double dx = x - dcx; return QPointF(scx + dx * c, scy + dx * s); },
        [=](double y) { const double dy = y - dcy; return QPointF(-(dy * s), dy * c); });
    return remapped(source, size, map, true, progress);
}

void checkShearAngle(double degrees)
{
    if (!(std::abs(degrees) < 90))
        throw ImageError(QStringLiteral("Un esquile de %1 grados no tiene resultado: el ángulo debe estar entre -90 y 90 "
                                        "grados, sin llegar a ninguno de los dos")
                             .arg(degrees));
}

Graphic sheared(const Graphic &source, Qt::Orientation orientation, double degrees, const ProgressFn &progress)
{
    checkShearAngle(degrees);
    const QSize size = shearedSize(source.image().size(), orientation, degrees);
    checkResultSize(size);
    const double t = std::tan(degrees * pi / 180);
    if (orientation == Qt::Horizontal) {
        const double offset = t >= 0 ? 0 : -t * source.height();
        // source = (x - offset - t y, y)
        const Mapping map(
            size, [=](double x) { return QPointF(x - offset, 0); }, [=](double y) { return QPointF(-(t * y), y); });
        return remapped(source, size, map, t != 0, progress);
    }
    const double offset = t >= 0 ? 0 : -t * source.width();
    // source = (x, y - offset - t x)
    const Mapping map(
        size, [=](double x) { return QPointF(x, -(t * x)); }, [=](double y) { return QPointF(0, y - offset); });
    return remapped(source, size, map, t != 0, progress);
}

Graphic flipped(const Graphic &source, Qt::Orientation orientation)
{
    const int w = source.width(), h = source.height();
    const QSize size = source.image().size();
    if (orientation == Qt::Horizontal)
        return remapped(source, size, Mapping(size, [w](double x) { return QPointF(w - x, 0); },
                                              [](double y) { return QPointF(0, y); }),
                        false, {});
    return remapped(source, size, Mapping(size, [](double x) { return QPointF(x, 0); },
                                          [h](double y) { return QPointF(0, h - y); }),
                    false, {});
}

Graphic negative(const Graphic &source)
{
    return colourMapped(source, [](QRgb c) { return qRgba(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c), qAlpha(c)); });
}

Graphic croppedByMargins(const Graphic &source, int left, int top, int right, int bottom)
{
    const QRect area(left, top, source.width() - left - right, source.height() - top - bottom);
    if (left < 0 || top < 0 || right < 0 || bottom < 0 || area.width() <= 0 || area.height() <= 0)
        throw ImageError(QStringLiteral("Invalid crop parameters"));
    return remapped(source, area.size(),
                    Mapping(area.size(), [=](double x) { return QPointF(x + left, 0); },
                            [=](double y) { return QPointF(0, y + top); }),
                    false, {});
}

Graphic sharpened(const Graphic &source, const ProgressFn &progress)
{
    return convolved(source, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0, progress);
}

Graphic smoothed(const Graphic &source, const ProgressFn &progress)
{
    return convolved(source, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0, progress);
}

Graphic edgesDetected(const Graphic &source, const ProgressFn &progress)
{
    return convolved(source, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 0, progress);
}

Graphic embossed(const Graphic &source, const ProgressFn &progress)
{
    return convolved(source, {-2, -1, 0, -1, 0, 1, 0, 1, 2}, 1, 128, progress);
}

Graphic brightnessChanged(const Graphic &source, int step)
{
    const double shift = step * 255.0 / 100;
    return channelMapped(source, [shift](int v) { return v + shift; });
}

Graphic contrastChanged(const Graphic &source, bool increase)
{
    const double factor = increase ? 1.25 : 0.8;
    return channelMapped(source, [factor](int v) { return (v - 127.5) * factor + 127.5; });
}

Graphic gammaCorrected(const Graphic &source, double gamma)
{
    if (!(gamma >= minGamma && gamma <= maxGamma))
        throw ImageError(QStringLiteral("El valor gama debe estar entre 0.1 y 7.0"));
    return channelMapped(source, [gamma](int v) { return 255 * std::pow(v / 255.0, 1 / gamma); });
}

Graphic greyed(const Graphic &source)
{
    switch (source.format()) {
    case ImageFormat::BlackWhite:
    case ImageFormat::Gray16:
    case ImageFormat::Gray256:
        return source;
    case ImageFormat::Color16:
        return source.converted(ImageFormat::Gray16);
    default:
        return source.converted(ImageFormat::Gray256);
    }
}

Graphic formatConverted(const Graphic &source, ImageFormat target, bool dither, bool quantise,
                        const ProgressFn &progress)
{
    if (target == source.format())
        return source;
    const QImage rgb = source.image().convertToFormat(QImage::Format_RGB32);
    switch (target) {
    case ImageFormat::TrueColor:
    case ImageFormat::Gray256:
        return source.converted(target);
    case ImageFormat::BlackWhite:
    case ImageFormat::Gray16: {
        if (!dither)
            return source.converted(target);
        const QImage grey = rgb.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
        const QImage out = mappedToPalette(grey, greyRamp(target == ImageFormat::BlackWhite ? 2 : 16), true, progress);
        return finished(std::move(out), target, source);
    }
    case ImageFormat::Color16:
    case ImageFormat::Color256: {
        const int limit = target == ImageFormat::Color16 ? 16 : 256;
        if (distinctColours(rgb, limit) <= limit)
            return source.converted(target);
        const QList<QRgb> table = quantise ? medianCutPalette(rgb, limit)
                                           : limit == 16 ? vgaPalette() : fixed256Palette();
        return finished(mappedToPalette(rgb, table, dither, progress), target, source);
    }
    }
    return source;
}

Graphic resized(const Graphic &source, int width, int height, bool interpolated, ResizeFilter filter,
                ImageFormat destFormat, const ProgressFn &progress)
{
    checkResultSize(QSize(width, height));
    if (!interpolated) {
        const double sx = double(source.width()) / width, sy = double(source.height()) / height;
        const QSize size(width, height);
        return remapped(source, size,
                        Mapping(size, [=](double x) { return QPointF(x * sx, 0); },
                                [=](double y) { return QPointF(0, y * sy); }),
                        false, progress);
    }
    const bool alpha = source.image().hasAlphaChannel();
    const QImage in = source.image().convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const Filter &f = filterOf(filter);
    const int w = in.width(), h = in.height();
    // Horizontal pass into floats, then vertical pass into the result.
    const std::vector<Contribution> across = contributions(w, width, f);
    const std::vector<Contribution> down = contributions(h, height, f);
    std::vector<float> middle(size_t(width) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(in.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const Contribution &c = across[size_t(x)];
            double acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < c.weights.size(); ++k) {
                const QRgb p = line[c.first + int(k)];
                acc[0] += c.weights[k] * qRed(p);
                acc[1] += c.weights[k] * qGreen(p);
                acc[2] += c.weights[k] * qBlue(p);
                acc[3] += c.weights[k] * qAlpha(p);
            }
            for (int ch = 0; ch < 4; ++ch)
                middle[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(ch)] = float(acc[ch]);
        }
        if (progress && (y & 63) == 0)
            progress(y * 50 / h);
    }
    QImage out(width, height, in.format());
    if (out.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < height; ++y) {
        const Contribution &c = down[size_t(y)];
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < c.weights.size(); ++k) {
                const float *p = &middle[(size_t(c.first + int(k)) * size_t(width) + size_t(x)) * 4];
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += c.weights[k] * p[ch];
            }
            auto channel = [&](int ch) { return std::clamp(int(std::lround(acc[ch])), 0, 255); };
            line[x] = qRgba(channel(0), channel(1), channel(2), alpha ? channel(3) : 255);
        }
        if (progress && (y & 63) == 0)
            progress(50 + y * 50 / height);
    }
    reportProgress(progress, 100);
    return finished(std::move(out), destFormat, source);
}

} // namespace imageops
