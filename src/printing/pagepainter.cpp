// Painting prepared pages.
#include "printing/pagepainter.h"

#include "printing/textlayout.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <optional>

namespace {

// A text goes where the page's layout put it, line by line: the lines were
// broken on the measuring device, and a line this device draws wider than
// it was measured is narrowed to that width, so that the preview, the
// printer and the PDF show the same lines in the same places.
void paintText(QPainter &painter, const QFontMetricsF &device, const PageItem &item, double pxPerMmX,
               double pxPerMmY, QPointF origin)
{
    const TextLayout layout = layoutText(item.font, item.text, item.rect.width(), item.wordWrap);
    const double top = layout.top(item.rect, item.alignment);
    for (int i = 0; i < layout.lines.size(); ++i) {
        const QString &line = layout.lines[i];
        if (line.isEmpty())
            continue;
        const double room = layout.widths[i] * pxPerMmX;
        const double drawn = device.horizontalAdvance(line);
        const double width = std::min(drawn, room);
        double x = origin.x() + layout.lineLeft(i, item.rect, item.alignment) * pxPerMmX;
        if (item.alignment & Qt::AlignRight)
            x += room - width;
        else if (item.alignment & Qt::AlignHCenter)
            x += (room - width) / 2;
        const double baseline = origin.y() + (top + i * layout.lineHeight + layout.ascent) * pxPerMmY;
        if (drawn > room && drawn > 0) {
            painter.save();
            painter.translate(x, baseline);
            painter.scale(room / drawn, 1);
            painter.drawText(QPointF(0, 0), line);
            painter.restore();
        } else {
            painter.drawText(QPointF(x, baseline), line);
        }
    }
}

} // namespace

void paintPage(QPainter &painter, const PreparedPage &page, double zoom, QPointF origin)
{
    const QPaintDevice *device = painter.device();
    const double pxPerMmX = device->logicalDpiX() / 25.4 * zoom;
    const double pxPerMmY = device->logicalDpiY() / 25.4 * zoom;
    auto toDevice = [&](const QRectF &mm) {
        return QRectF(origin.x() + mm.left() * pxPerMmX, origin.y() + mm.top() * pxPerMmY,
                      mm.width() * pxPerMmX, mm.height() * pxPerMmY);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Items of a page mostly repeat the font and colour of the one before:
    // the painter's font is set again only when it changes.
    const ItemFont *lastFont = nullptr;
    std::optional<QFontMetricsF> metrics;
    for (const PageItem &item : page.items) {
        const QRectF r = toDevice(item.rect);
        switch (item.kind) {
        case PageItem::Text: {
            if (!lastFont || !(*lastFont == item.font)) {
                QFont f = item.font.toQFont();
                f.setPointSizeF(item.font.pointSize * zoom);
                painter.setFont(f);
                metrics.emplace(f, painter.device());
                lastFont = &item.font;
            }
            if (const QPen pen(item.color); painter.pen() != pen)
                painter.setPen(pen);
            paintText(painter, *metrics, item, pxPerMmX, pxPerMmY, origin);
            break;
        }
        case PageItem::Line:
        case PageItem::Rect: {
            QPen pen(item.color);
            pen.setWidthF(std::max(item.penWidth * pxPerMmX, 1.0));
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            if (item.kind == PageItem::Line)
                painter.drawLine(r.topLeft(), r.bottomRight());
            else
                painter.drawRect(r);
            break;
        }
        case PageItem::Image:
            painter.drawImage(r, item.image);
            break;
        }
    }
    painter.restore();
}
