// Painting prepared pages.
#include "printing/pagepainter.h"

#include <QPaintDevice>
#include <QPainter>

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
    for (const PageItem &item : page.items) {
        const QRectF r = toDevice(item.rect);
        switch (item.kind) {
        case PageItem::Text: {
            if (!lastFont || !(*lastFont == item.font)) {
                QFont f = item.font.toQFont();
                f.setPointSizeF(item.font.pointSize * zoom);
                painter.setFont(f);
                lastFont = &item.font;
            }
            if (const QPen pen(item.color); painter.pen() != pen)
                painter.setPen(pen);
            int flags = int(item.alignment) | Qt::TextDontClip;
            if (item.wordWrap)
                flags |= Qt::TextWordWrap;
            painter.drawText(r, flags, item.text);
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
