// Drawing and mouse handling of the designer's page.
#include "printing/designercanvas.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Pixel sizes of the drawing; none of them grows with the zoom.
constexpr int pad = 10;          // around the page
constexpr int captionHeight = 16; // the band's name strip
constexpr int gap = 2;           // between bands
constexpr int handle = 6;        // the resize handle of a selected item

} // namespace

DesignerCanvas::DesignerCanvas(DesignerDocument *document, QWidget *parent)
    : QWidget(parent), m_doc(document)
{
    setObjectName(QStringLiteral("lienzo"));
    // Strong focus lets the arrow and Delete keys reach keyPressEvent() after a click.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Tracking delivers moves without a pressed button, so the cursor can change over band edges.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xd0, 0xd4, 0xda));
    setPalette(pal);
    // Every edit of the document resizes and repaints the canvas and drops any selection left
    // stale.
    connect(m_doc, &DesignerDocument::changed, this, &DesignerCanvas::documentChanged);
}

void DesignerCanvas::setScale(double pixelsPerMm)
{
    // The scale is in pixels per millimetre and is kept between 1 and 12, e.g. a requested 0.5
    // becomes 1.
    m_scale = std::clamp(pixelsPerMm, 1.0, 12.0);
    updateGeometry();
    // adjustSize() resizes the canvas to its new size hint, which the enclosing scroll area
    // follows.
    adjustSize();
    update();
}

void DesignerCanvas::selectBand(int band)
{
    // Selecting a band always empties the item selection.
    m_band = band;
    m_selection.clear();
    update();
    emit selectionChanged();
}

void DesignerCanvas::selectItems(const QVector<ItemRef> &items)
{
    m_selection.clear();
    // References to missing items are dropped; the current band becomes the first kept item's
    // band, and it stays as it was when none is kept.
    for (const ItemRef &r : items)
        if (m_doc->item(r))
            m_selection << r;
    if (!m_selection.isEmpty())
        m_band = m_selection.first().band;
    update();
    emit selectionChanged();
}

void DesignerCanvas::clearSelection()
{
    m_band = -1;
    m_selection.clear();
    update();
    emit selectionChanged();
}

int DesignerCanvas::pageWidthPx() const
{
    return int(m_doc->report().page.contentRect().width() * m_scale);
}

// Bands are stacked from the top padding, each as a caption strip, its body and a gap; the
// returned rectangle is the body only. With a scale of 4 and heights of 20 and 30 mm, band 0's
// body starts at 26 and is 80 high, and band 1's starts at 124 and is 120 high.
QRect DesignerCanvas::bandRect(int band) const
{
    const auto &bands = m_doc->report().bands;
    int y = pad;
    for (int i = 0; i < bands.size(); ++i) {
        // The height is rounded to whole pixels and kept at 4 or more, so a zero-height band can
        // still be seen and grabbed.
        const int h = std::max(4, int(bands[i].height * m_scale + 0.5));
        if (i == band)
            return QRect(pad, y + captionHeight, pageWidthPx(), h);
        y += captionHeight + h + gap;
    }
    // An index out of range gives an empty rectangle.
    return {};
}

QRect DesignerCanvas::itemRect(ItemRef ref) const
{
    const ReportItem *i = m_doc->item(ref);
    if (!i)
        return {};
    const QRect b = bandRect(ref.band);
    // Item positions are millimetres from the band body's top-left corner.
    QRectF r(b.left() + i->rect.left() * m_scale, b.top() + i->rect.top() * m_scale,
             i->rect.width() * m_scale, i->rect.height() * m_scale);
    QRect out = r.toRect();
    // At least 3 pixels each way, so thin lines and tiny items can still be seen and clicked.
    if (out.height() < 3)
        out.setHeight(3);
    if (out.width() < 3)
        out.setWidth(3);
    return out;
}

int DesignerCanvas::bandAt(QPoint pos, QPointF *mm) const
{
    const auto &bands = m_doc->report().bands;
    for (int i = 0; i < bands.size(); ++i) {
        const QRect r = bandRect(i).adjusted(0, -captionHeight, 0, 0);
        // A band's hit area spans its caption, body and the gap below, so every vertical position
        // between the first caption and the last gap belongs to a band.
        if (pos.y() >= r.top() && pos.y() <= r.bottom() + gap) {
            if (mm)
                *mm = QPointF((pos.x() - r.left()) / m_scale, std::max(0, pos.y() - bandRect(i).top()) / m_scale);
            return i;
        }
    }
    return -1;
}

ItemRef DesignerCanvas::itemAt(QPoint pos) const
{
    const auto &bands = m_doc->report().bands;
    // Searched from the last band and item backwards, so the one painted last, on top, wins; a
    // 2-pixel margin makes thin items easier to hit.
    for (int b = int(bands.size()) - 1; b >= 0; --b)
        for (int i = int(bands[b].items.size()) - 1; i >= 0; --i)
            if (itemRect({b, i}).adjusted(-2, -2, 2, 2).contains(pos))
                return {b, i};
    return {};
}

QSize DesignerCanvas::sizeHint() const
{
    const auto &bands = m_doc->report().bands;
    int h = pad * 2;
    for (const Band &b : bands)
        h += captionHeight + std::max(4, int(b.height * m_scale + 0.5)) + gap;
    // The same per-band sum as bandRect() plus the top and bottom padding, with a minimum height
    // of 200.
    return QSize(pageWidthPx() + pad * 2, std::max(h, 200));
}

void DesignerCanvas::documentChanged()
{
    // Drop what the edit removed.
    m_selection.removeIf([this](const ItemRef &r) { return !m_doc->item(r); });
    // An undo or band deletion can leave the current band past the end.
    if (m_band >= m_doc->report().bands.size())
        m_band = -1;
    updateGeometry();
    resize(sizeHint());
    update();
}

QString DesignerCanvas::itemCaption(const ReportItem &i) const
{
    switch (i.kind) {
    case ItemKind::Label:
        return i.text;
    case ItemKind::Field:
        // Fields show as "[dataset.field]", or "[field]" when the item has no dataset.
        return QStringLiteral("[%1]").arg(i.dataSet.isEmpty() ? i.field : i.dataSet + u'.' + i.field);
    case ItemKind::Expression:
        return QStringLiteral("{%1}").arg(i.expression);
    case ItemKind::SystemData:
        switch (i.systemData) {
        case SystemDataKind::Date: return QStringLiteral("<Fecha>");
        case SystemDataKind::Time: return QStringLiteral("<Hora>");
        case SystemDataKind::DateTime: return QStringLiteral("<Fecha y hora>");
        case SystemDataKind::PageNumber: return QStringLiteral("<Página>");
        case SystemDataKind::PageCount: return QStringLiteral("<Páginas>");
        }
        return {};
    case ItemKind::Image:
        // An image with a picture draws the picture itself, so it needs no caption.
        return i.image.isNull() ? QStringLiteral("[Imagen %1]").arg(i.field) : QString();
    default:
        return {};
    }
}

void DesignerCanvas::paintItem(QPainter &p, const ReportItem &i, const QRect &r) const
{
    QPen pen(i.color);
    // Widths are millimetres, scaled and never thinner than one pixel.
    pen.setWidthF(std::max(1.0, i.penWidth * m_scale));
    switch (i.kind) {
    case ItemKind::Shape:
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        break;
    case ItemKind::Line:
        p.setPen(pen);
        // Lines are drawn along the item's top edge or left edge.
        if (i.lineOrientation == Qt::Horizontal)
            p.drawLine(r.topLeft(), r.topRight());
        else
            p.drawLine(r.topLeft(), r.bottomLeft());
        break;
    case ItemKind::Image:
        if (!i.image.isNull()) {
            p.drawImage(r, i.image);
            break;
        }
        p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, itemCaption(i));
        break;
    default: {
        QFont f = i.font.toQFont();
        // Points are 1/72 inch: as many pixels as the drawing's millimetres give.
        f.setPixelSize(std::max(4, int(i.font.pointSize * 25.4 / 72.0 * m_scale + 0.5)));
        p.setFont(f);
        // Items marked invisible are drawn in grey so they stay editable.
        p.setPen(i.visible ? i.color : QColor(Qt::gray));
        int flags = int(i.alignment);
        if (i.wordWrap)
            flags |= Qt::TextWordWrap;
        p.save();
        // The clip keeps text inside the item's box, with one spare pixel on each side.
        p.setClipRect(r.adjusted(-1, -1, 1, 1));
        p.drawText(r, flags, itemCaption(i));
        p.restore();
        // A dotted outline shows the box of a text item even when its text is empty.
        p.setPen(QPen(QColor(0xb0, 0xb8, 0xc4), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    }
    // The frame is drawn over every kind of item, with each side switched on or off separately.
    if (i.frame.any()) {
        QPen fp(i.color);
        fp.setWidthF(std::max(1.0, i.frame.width * m_scale));
        p.setPen(fp);
        if (i.frame.top) p.drawLine(r.topLeft(), r.topRight());
        if (i.frame.bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
        if (i.frame.left) p.drawLine(r.topLeft(), r.bottomLeft());
        if (i.frame.right) p.drawLine(r.topRight(), r.bottomRight());
    }
}

void DesignerCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Report &report = m_doc->report();
    const double grid = m_doc->gridStep() * m_scale;
    for (int b = 0; b < report.bands.size(); ++b) {
        const Band &band = report.bands[b];
        const QRect r = bandRect(b);
        const QRect caption(r.left(), r.top() - captionHeight, r.width(), captionHeight);
        // A caption is highlighted only when its band is selected with no items selected.
        p.fillRect(caption, b == m_band && m_selection.isEmpty() ? QColor(0x3a, 0x6e, 0xa5) : QColor(0x6b, 0x77, 0x85));
        p.setPen(Qt::white);
        QFont cf = font();
        cf.setPixelSize(11);
        p.setFont(cf);
        QString title = DesignerDocument::bandKindName(band.type) + QStringLiteral(": ") + band.name;
        if (band.type == BandType::GroupHeader && !band.groupExpression.isEmpty())
            title += QStringLiteral("  (") + band.groupExpression + u')';
        if (band.type == BandType::SubDetail)
            title += QStringLiteral("  (") + band.dataSet + u')';
        if (!band.enabled)
            title += QStringLiteral("  [desactivada]");
        p.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
        p.fillRect(r, Qt::white);
        // Grid dots are drawn only while snapping is on and are skipped when closer than 6 pixels.
        if (m_doc->snapToGrid() && grid >= 6) {
            p.setPen(QColor(0xdd, 0xe2, 0xe8));
            for (double x = r.left(); x < r.right(); x += grid)
                for (double y = r.top(); y < r.bottom(); y += grid)
                    p.drawPoint(QPointF(x, y));
        }
        for (int i = 0; i < band.items.size(); ++i)
            paintItem(p, band.items[i], itemRect({b, i}));
    }
    p.setBrush(Qt::NoBrush);
    // Where a drag would put things, until the button is released.
    if (m_drag != Drag::None && !m_dragOffset.isNull()) {
        p.setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 1, Qt::DashLine));
        if (m_drag == Drag::Move) {
            for (const ItemRef &ref : m_selection)
                p.drawRect(itemRect(ref).translated(m_dragOffset).adjusted(0, 0, -1, -1));
        } else if (m_drag == Drag::Resize && !m_selection.isEmpty()) {
            QRect r = itemRect(m_selection.first());
            r.setBottomRight(r.bottomRight() + m_dragOffset);
            p.drawRect(r.normalized());
        } else if (m_drag == Drag::BandHeight) {
            const QRect b = bandRect(m_dragBand);
            // The new bottom line of a band never goes above the band's top.
            const int y = std::max(b.top(), b.bottom() + m_dragOffset.y());
            p.drawLine(b.left(), y, b.right(), y);
        }
    }
    // Selection outlines and resize handles are drawn last, over everything else.
    for (const ItemRef &ref : m_selection) {
        const QRect r = itemRect(ref);
        p.setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 1));
        p.drawRect(r.adjusted(-1, -1, 0, 0));
        p.fillRect(QRect(r.right() - handle / 2, r.bottom() - handle / 2, handle, handle), QColor(0x1e, 0x6f, 0xd9));
    }
}

void DesignerCanvas::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    const QPoint pos = event->position().toPoint();
    m_pressPos = pos;
    m_dragOffset = {};
    // Every press resets the drag state; only the left button starts anything.
    m_drag = Drag::None;
    if (event->button() != Qt::LeftButton)
        return;
    QPointF mm;
    const int band = bandAt(pos, &mm);
    // Insert mode places the armed item at the pressed point and ends; a press outside any band
    // keeps insert mode armed.
    if (m_insert && band >= 0) {
        const ItemRef added = m_doc->addItem(band, *m_insert, mm);
        m_insert.reset();
        unsetCursor();
        selectItems({added});
        return;
    }
    // The bottom edge of a band resizes it.
    for (int b = 0; b < m_doc->report().bands.size(); ++b) {
        const QRect r = bandRect(b);
        // A press within 2 pixels of a band's bottom edge starts a height drag.
        if (std::abs(pos.y() - r.bottom()) <= 2 && pos.x() >= r.left() && pos.x() <= r.right()) {
            m_drag = Drag::BandHeight;
            m_dragBand = b;
            selectBand(b);
            return;
        }
    }
    for (const ItemRef &ref : m_selection) {
        const QRect r = itemRect(ref);
        // The handle's hit area is twice the drawn handle, centred on the item's bottom-right
        // corner.
        if (QRect(r.right() - handle, r.bottom() - handle, handle * 2, handle * 2).contains(pos)) {
            m_drag = Drag::Resize;
            selectItems({ref});
            return;
        }
    }
    const ItemRef hit = itemAt(pos);
    if (hit.isValid()) {
        // Ctrl or Shift toggles the item in the selection without starting a drag.
        if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
            QVector<ItemRef> sel = m_selection;
            if (sel.contains(hit))
                sel.removeAll(hit);
            else
                sel << hit;
            selectItems(sel);
            return;
        }
        // Pressing an item already selected keeps the whole selection, so several items can be
        // dragged together.
        if (!m_selection.contains(hit))
            selectItems({hit});
        m_drag = Drag::Move;
        return;
    }
    if (band >= 0)
        selectBand(band);
    else
        clearSelection();
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_drag == Drag::None) {
        bool onEdge = false;
        for (int b = 0; b < m_doc->report().bands.size() && !onEdge; ++b)
            onEdge = std::abs(pos.y() - bandRect(b).bottom()) <= 2;
        // Without a drag only the cursor changes: a cross in insert mode, a vertical resize cursor
        // near a band edge.
        setCursor(m_insert ? Qt::CrossCursor : onEdge ? Qt::SizeVerCursor : Qt::ArrowCursor);
        return;
    }
    // During a drag only the preview offset changes; the document is edited on release.
    m_dragOffset = pos - m_pressPos;
    update();
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The pixel movement becomes millimetres, e.g. 20 pixels at a scale of 4 is 5 mm.
    const QPointF delta = QPointF(pos - m_pressPos) / m_scale;
    const Drag drag = m_drag;
    m_drag = Drag::None;
    m_dragOffset = {};
    // A movement under 2 pixels counts as a click, so a click never nudges anything.
    if (drag == Drag::None || (pos - m_pressPos).manhattanLength() < 2)
        return;
    switch (drag) {
    case Drag::BandHeight:
        m_doc->setBandHeight(m_dragBand, m_doc->report().bands[m_dragBand].height + delta.y());
        break;
    case Drag::Resize: {
        const ItemRef ref = m_selection.value(0);
        if (const ReportItem *i = m_doc->item(ref)) {
            QRectF r = i->rect;
            // Only the right and bottom edges move; the top-left corner stays put.
            r.setRight(r.right() + delta.x());
            r.setBottom(r.bottom() + delta.y());
            m_doc->resizeItem(ref, r);
        }
        break;
    }
    case Drag::Move: {
        // Dropped on another band, one item changes band; else all move.
        QPointF mm;
        const int target = bandAt(pos, &mm);
        if (m_selection.size() == 1 && target >= 0 && target != m_selection.first().band) {
            const ReportItem *i = m_doc->item(m_selection.first());
            // The point where the item was grabbed, in millimetres from its corner, keeps it under
            // the cursor in the new band.
            const QPointF grab = QPointF(m_pressPos - itemRect(m_selection.first()).topLeft()) / m_scale;
            const ItemRef moved = m_doc->moveItemToBand(m_selection.first(), target, mm - grab);
            (void)i;
            selectItems({moved});
        } else {
            m_doc->moveItems(m_selection, delta);
        }
        break;
    }
    case Drag::None:
        break;
    }
}

void DesignerCanvas::keyPressEvent(QKeyEvent *event)
{
    if (m_selection.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Arrow keys move by one grid step in millimetres.
    const double step = m_doc->gridStep();
    QPointF delta;
    switch (event->key()) {
    case Qt::Key_Left: delta = {-step, 0}; break;
    case Qt::Key_Right: delta = {step, 0}; break;
    case Qt::Key_Up: delta = {0, -step}; break;
    case Qt::Key_Down: delta = {0, step}; break;
    case Qt::Key_Delete:
        m_doc->deleteItems(m_selection);
        clearSelection();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Shift with an arrow resizes only the first selected item instead of moving the selection.
    if (event->modifiers() & Qt::ShiftModifier) {
        const ItemRef ref = m_selection.first();
        QRectF r = m_doc->item(ref)->rect;
        r.setWidth(r.width() + delta.x());
        r.setHeight(r.height() + delta.y());
        m_doc->resizeItem(ref, r);
    } else {
        m_doc->moveItems(m_selection, delta);
    }
}

void DesignerCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags carrying the designer's field format are accepted.
    if (event->mimeData()->hasFormat(designerFieldMime))
        event->acceptProposedAction();
}

void DesignerCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    // The drop is refused while the pointer is outside every band.
    if (event->mimeData()->hasFormat(designerFieldMime) && bandAt(event->position().toPoint()) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignerCanvas::dropEvent(QDropEvent *event)
{
    // The payload must be exactly two lines, which go in order to addField(); any other shape, or
    // a drop outside a band, is ignored.
    const QStringList parts = QString::fromUtf8(event->mimeData()->data(designerFieldMime)).split(u'\n');
    QPointF mm;
    const int band = bandAt(event->position().toPoint(), &mm);
    if (parts.size() != 2 || band < 0)
        return;
    const ItemRef added = m_doc->addField(band, mm, parts[0], parts[1]);
    event->acceptProposedAction();
    // The dropped field becomes the only selection.
    selectItems({added});
}
