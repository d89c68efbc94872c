// The lines of an item's text in millimetres.
#include "printing/textlayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The metrics of the fonts a run uses: a report has a handful, asked for
// at every text it prints.
const QFontMetricsF &metricsFor(const ItemFont &font)
{
    // The cache is shared by every call. Each entry owns its metrics through a unique_ptr, so a
    // returned reference survives later insertions; it stays valid until the cache is cleared,
    // which happens all at once when it reaches 64 fonts.
    static std::vector<std::pair<ItemFont, std::unique_ptr<QFontMetricsF>>> cache;
    for (const auto &[f, m] : cache)
        if (f == font)
            return *m;
    if (cache.size() >= 64)
        cache.clear();
    cache.emplace_back(font, std::make_unique<QFontMetricsF>(font.toQFont(), &textMeasureDevice()));
    return *cache.back().second;
}

QString withoutTrailingSpaces(QString s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    s.truncate(n);
    return s;
}

} // namespace

const QPaintDevice &textMeasureDevice()
{
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        // 720 / 25.4 dots per mm times 1000 is about 28346.46 dots per metre, and the + 0.5 rounds
        // it to 28346. The 1x1 image serves only to carry this resolution.
        img.setDotsPerMeterX(int(textMeasureDotsPerMm * 1000 + 0.5));
        img.setDotsPerMeterY(int(textMeasureDotsPerMm * 1000 + 0.5));
        return img;
    }();
    return device;
}

double TextLayout::width() const
{
    double w = 0;
    for (double x : widths)
        w = std::max(w, x);
    return w;
}

double TextLayout::lineLeft(int i, const QRectF &rect, Qt::Alignment alignment) const
{
    // value() gives 0 for an index past the end, so such a line is placed as if it were empty.
    const double w = widths.value(i);
    if (alignment & Qt::AlignRight)
        return rect.right() - w;
    if (alignment & Qt::AlignHCenter)
        return rect.center().x() - w / 2;
    return rect.left();
}

double TextLayout::top(const QRectF &rect, Qt::Alignment alignment) const
{
    if (alignment & Qt::AlignBottom)
        return rect.bottom() - height();
    if (alignment & Qt::AlignVCenter)
        return rect.center().y() - height() / 2;
    return rect.top();
}

QRectF TextLayout::bounds(const QRectF &rect, Qt::Alignment alignment) const
{
    // With no lines, the result is a null rectangle.
    if (lines.isEmpty())
        return {};
    // Each line's left edge depends on its own width under right or centre alignment. The box
    // therefore runs from the leftmost start to the rightmost end across all lines.
    double left = lineLeft(0, rect, alignment), right = left + widths.value(0);
    for (int i = 1; i < lines.size(); ++i) {
        const double l = lineLeft(i, rect, alignment);
        left = std::min(left, l);
        right = std::max(right, l + widths[i]);
    }
    return QRectF(left, top(rect, alignment), right - left, height());
}

TextLayout layoutText(const ItemFont &font, const QString &text, double widthMm, bool wrap)
{
    const QFontMetricsF &fm = metricsFor(font);
    TextLayout out;
    out.lineHeight = fm.lineSpacing() / textMeasureDotsPerMm;
    out.ascent = fm.ascent() / textMeasureDotsPerMm;
    const auto add = [&](const QString &line) {
        out.lines << line;
        out.widths << fm.horizontalAdvance(line) / textMeasureDotsPerMm;
    };
    // An empty text still gives one empty line, so its height is one lineHeight. A "\r" left from
    // CRLF line ends is dropped from each paragraph.
    const QStringList paragraphs = text.split(u'\n');
    for (const QString &p : paragraphs) {
        const QString paragraph = p.endsWith(u'\r') ? p.chopped(1) : p;
        // An unwrapped, empty or fitting paragraph becomes a single line without running
        // QTextLayout.
        if (!wrap || paragraph.isEmpty() || fm.horizontalAdvance(paragraph) / textMeasureDotsPerMm <= widthMm) {
            add(paragraph);
            continue;
        }
        QTextLayout layout(paragraph, font.toQFont(), &textMeasureDevice());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // A negative width is clamped to 0. That width then leaves each line only the single
        // letter forced below.
        const double width = std::max(widthMm, 0.0) * textMeasureDotsPerMm;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Every line takes at least one letter, however narrow the width.
            if (line.textLength() == 0)
                line.setNumColumns(1);
        }
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const QString part = withoutTrailingSpaces(paragraph.mid(line.textStart(), line.textLength()));
            // Skipping happens only after the first line, so a paragraph of spaces alone still
            // keeps one empty line.
            if (part.isEmpty() && i > 0)
                continue; // the spaces a break left alone on a line of their own
            add(part);
        }
    }
    return out;
}
