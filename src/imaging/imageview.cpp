// The scrolling image view.
#include "imageview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {
// image() returns a reference to this while current is -1, so it has to live as long as the view.
const Graphic emptyGraphic;
// Zoom limits in percent; setZoom, zoomToSelection and relayout clamp both zoom factors to them.
constexpr double minZoom = 1;
constexpr double maxZoom = 3200;
}

ImageView::ImageView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setBackgroundRole(QPalette::Dark);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    animation.setInterval(500);
    // Each tick steps to the next loaded image and wraps from the last to index 0; with one image
    // or none the timer keeps running but changes nothing.
    connect(&animation, &QTimer::timeout, this, [this] {
        if (images.size() > 1)
            showImage((current + 1) % int(images.size()));
    });
    updateCursor();
}

const Graphic &ImageView::image() const
{
    // current is -1 only while no image is loaded.
    return current >= 0 ? images[current] : emptyGraphic;
}

void ImageView::setImage(const Graphic &image)
{
    animation.stop();
    images = {image};
    current = 0;
    imageReplaced();
}

void ImageView::setImages(const QList<Graphic> &list)
{
    animation.stop();
    images = list;
    // -1 marks an empty list, so image() falls back to emptyGraphic.
    current = images.isEmpty() ? -1 : 0;
    imageReplaced();
}

void ImageView::showImage(int index)
{
    // Asking for the image already shown is skipped, so the selection survives and imageChanged is
    // not emitted.
    if (index < 0 || index >= images.size() || index == current)
        return;
    current = index;
    imageReplaced();
}

void ImageView::imageReplaced()
{
    const Graphic &g = image();
    // The shown image is converted once here, so paintEvent draws from display without converting
    // on each paint. An empty Graphic leaves display null, and paintEvent, relayout and the mouse
    // handlers test for that.
    display = g.isEmpty() ? QImage() : g.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A selection made on the old image may not fit the new one, so it is dropped and listeners
    // are told.
    if (!band.isEmpty()) {
        band = QRect();
        emit rubberbandChanged(band);
    }
    // relayout(true) recomputes the fit modes for the new size and reports a zoom that moved.
    relayout(true);
    emit imageChanged();
}

void ImageView::setZoom(double percent)
{
    mode = ZoomMode::Percent;
    zoomX = zoomY = std::clamp(percent, minZoom, maxZoom);
    relayout(false);
}

void ImageView::setZoomMode(ZoomMode newMode)
{
    mode = newMode;
    relayout(true);
}

void ImageView::setAntiAliased(bool on)
{
    smooth = on;
    viewport()->update();
}

void ImageView::setCentered(bool on)
{
    centre = on;
    viewport()->update();
}

void ImageView::setAnimated(bool on)
{
    if (on)
        animation.start();
    else
        animation.stop();
}

void ImageView::setMouseMode(MouseMode newMode)
{
    mouse = newMode;
    // Any mode but Select, QuickSelect included, drops a standing selection.
    if (mouse != MouseMode::Select && !band.isEmpty())
        setSelection(QRect());
    updateCursor();
}

void ImageView::setSelection(const QRect &rect)
{
    // The rectangle is normalised and cut to the image. For example, (-10, -10, 50 x 50) on a 30 x
    // 30 image becomes (0, 0, 30 x 30). With no image, display has no size, so every rectangle
    // ends up empty.
    const QRect clipped = rect.isEmpty() ? QRect() : clampToImage(rect);
    // An unchanged selection neither repaints nor emits.
    if (clipped == band)
        return;
    band = clipped;
    viewport()->update();
    emit rubberbandChanged(band);
}

Graphic ImageView::selectedImage() const
{
    if (band.isEmpty() || image().isEmpty())
        return {};
    // band was clipped to display, which has the image's size, so the copy lies inside the image;
    // the format code is passed on unchanged.
    Graphic part(image().image().copy(band), image().format());
    part.setResolution(image().xDpi(), image().yDpi());
    return part;
}

void ImageView::cropToSelection()
{
    if (band.isEmpty() || current < 0)
        return;
    // selectedImage reads band before imageReplaced clears it.
    images[current] = selectedImage();
    imageReplaced();
}

void ImageView::pasteIntoSelection(const QImage &picture)
{
    if (band.isEmpty() || current < 0 || picture.isNull())
        return;
    const Graphic &g = images[current];
    // The canvas is converted to ARGB32 because QPainter cannot paint onto indexed or mono images.
    QImage canvas = g.image().convertToFormat(QImage::Format_ARGB32);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.drawImage(band, picture);
    }
    // The pixels return as ARGB32 only when the source had alpha, and as RGB32 otherwise; the
    // source's format code is kept.
    Graphic pasted(canvas.convertToFormat(g.image().hasAlphaChannel() ? QImage::Format_ARGB32
                                                                      : QImage::Format_RGB32),
                   g.format());
    pasted.setResolution(g.xDpi(), g.yDpi());
    // imageReplaced clears band, so the selection is saved here and set again afterwards.
    const QRect keep = band;
    images[current] = pasted;
    imageReplaced();
    setSelection(keep);
}

void ImageView::zoomToSelection()
{
    if (band.isEmpty())
        return;
    const QRect area = band;
    const QSize room = viewport()->size();
    // The smaller ratio makes the whole band fit. For example, a 200 x 100 band in an 800 x 600
    // viewport gives min(400, 600) = 400 percent.
    const double percent = std::min(room.width() * 100.0 / area.width(), room.height() * 100.0 / area.height());
    mode = ZoomMode::Percent;
    zoomX = zoomY = std::clamp(percent, minZoom, maxZoom);
    // The scroll ranges must be widened for the new zoom before the values are set, or setValue
    // would be clamped to the old ranges.
    relayout(false);
    // The view scrolls to the band's top-left corner in zoomed pixels. zoomChanged is emitted by
    // hand below, since relayout(false) does not emit it.
    horizontalScrollBar()->setValue(int(area.left() * zoomX / 100));
    verticalScrollBar()->setValue(int(area.top() * zoomY / 100));
    emit zoomChanged(zoomX);
}

QPoint ImageView::origin() const
{
    // Centring applies only along an axis where the zoomed image is smaller than the viewport;
    // elsewhere the scroll value places the image.
    const QSize shown(int(std::lround(display.width() * zoomX / 100)),
                      int(std::lround(display.height() * zoomY / 100)));
    int x = -horizontalScrollBar()->value();
    int y = -verticalScrollBar()->value();
    if (centre) {
        if (shown.width() < viewport()->width())
            x = (viewport()->width() - shown.width()) / 2;
        if (shown.height() < viewport()->height())
            y = (viewport()->height() - shown.height()) / 2;
    }
    return {x, y};
}

QPointF ImageView::toViewport(const QPointF &p) const
{
    const QPoint o = origin();
    return {o.x() + p.x() * zoomX / 100, o.y() + p.y() * zoomY / 100};
}

QPointF ImageView::toImage(const QPointF &p) const
{
    const QPoint o = origin();
    // This is the inverse of toViewport: the origin is subtracted, then the zoom divided out.
    return {(p.x() - o.x()) * 100 / zoomX, (p.y() - o.y()) * 100 / zoomY};
}

void ImageView::relayout(bool emitZoom)
{
    // The old zoom is kept so that zoomChanged is emitted only on a real change.
    const double oldZoom = zoomX;
    if (!display.isNull()) {
        const QSize room = maximumViewportSize();
        // For example, a 1000 x 500 image in 800 x 600 gives fitX 80 and fitY 120, so FullPage
        // takes 80.
        const double fitX = room.width() * 100.0 / display.width();
        const double fitY = room.height() * 100.0 / display.height();
        switch (mode) {
        case ZoomMode::Percent: break;
        case ZoomMode::ActualSize: zoomX = zoomY = 100; break;
        case ZoomMode::FullPage: zoomX = zoomY = std::min(fitX, fitY); break;
        case ZoomMode::FitWidth: {
            // Leave room for the vertical scroll bar the height will need.
            double z = fitX;
            // If the height overflows at fitX, a vertical scroll bar will appear, so its width is
            // taken off the room before fitting.
            if (display.height() * z / 100 > room.height())
                z = (room.width() - verticalScrollBar()->sizeHint().width()) * 100.0 / display.width();
            zoomX = zoomY = z;
            break;
        }
        case ZoomMode::FitHeight: {
            double z = fitY;
            if (display.width() * z / 100 > room.width())
                z = (room.height() - horizontalScrollBar()->sizeHint().height()) * 100.0 / display.height();
            zoomX = zoomY = z;
            break;
        }
        // FitToPage stretches each axis on its own, so zoomX and zoomY may differ.
        case ZoomMode::FitToPage: zoomX = fitX; zoomY = fitY; break;
        }
        zoomX = std::clamp(zoomX, minZoom, maxZoom);
        zoomY = std::clamp(zoomY, minZoom, maxZoom);
    }
    const int w = display.isNull() ? 0 : int(std::lround(display.width() * zoomX / 100));
    const int h = display.isNull() ? 0 : int(std::lround(display.height() * zoomY / 100));
    // Each range covers only the part of the zoomed image beyond the viewport, and is 0 when the
    // image fits.
    horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, std::max(0, h - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    viewport()->update();
    // A small tolerance keeps floating-point noise from emitting; only the horizontal factor is
    // compared.
    if (emitZoom && !display.isNull() && std::abs(oldZoom - zoomX) > 1e-9)
        emit zoomChanged(zoomX);
}

QRect ImageView::clampToImage(const QRectF &rect) const
{
    // toAlignedRect rounds outward to whole pixels, so a fractional rectangle never loses an edge
    // pixel.
    const QRect r = rect.normalized().toAlignedRect();
    return r.intersected(QRect(QPoint(0, 0), display.size()));
}

void ImageView::updateCursor()
{
    viewport()->setCursor(mouse == MouseMode::Drag ? Qt::OpenHandCursor : Qt::CrossCursor);
}

void ImageView::paintEvent(QPaintEvent *)
{
    if (display.isNull())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    const QPoint o = origin();
    const QRectF target(o, QSizeF(display.width() * zoomX / 100, display.height() * zoomY / 100));
    // Paint only the part of the image that is visible.
    const QRectF visible = target.intersected(QRectF(viewport()->rect()));
    if (!visible.isEmpty()) {
        // The source rectangle is the visible area mapped back to image pixels, so only that part
        // is scaled and drawn.
        const QRectF source(toImage(visible.topLeft()), toImage(visible.bottomRight()));
        painter.drawImage(visible, display, source);
    }
    if (!band.isEmpty()) {
        // QRect::right() and bottom() are inclusive, so 1 is added to reach the outer edge of the
        // last pixel. A white line under a black dashed one stays visible on any colour.
        const QRectF shown(toViewport(band.topLeft()), toViewport(QPointF(band.right() + 1, band.bottom() + 1)));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(shown);
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(shown);
    }
}

void ImageView::resizeEvent(QResizeEvent *event)
{
    // The base class handles the resize first, so viewport() has its new size before relayout
    // reads it.
    QAbstractScrollArea::resizeEvent(event);
    relayout(true);
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || display.isNull())
        return;
    pressed = true;
    pressAt = event->position().toPoint();
    // Dragging moves relative to the scroll values at the press, not to the last move.
    scrollAtPress = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
    if (mouse == MouseMode::Drag)
        viewport()->setCursor(Qt::ClosedHandCursor);
    else
        setSelection(QRect());
}

void ImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressed)
        return;
    const QPoint at = event->position().toPoint();
    if (mouse == MouseMode::Drag) {
        // Moving the mouse 10 px right lowers the scroll value by 10, so the picture follows the
        // hand; QScrollBar clamps to its range.
        horizontalScrollBar()->setValue(scrollAtPress.x() - (at.x() - pressAt.x()));
        verticalScrollBar()->setValue(scrollAtPress.y() - (at.y() - pressAt.y()));
        return;
    }
    // Both ends are mapped from viewport points on each move, so the band stays in image pixels at
    // any zoom.
    const QPointF a = toImage(pressAt), b = toImage(at);
    setSelection(QRectF(a, b).normalized().toRect());
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!pressed || event->button() != Qt::LeftButton)
        return;
    pressed = false;
    if (mouse == MouseMode::Drag) {
        updateCursor();
        return;
    }
    const QPointF a = toImage(pressAt), b = toImage(event->position().toPoint());
    setSelection(QRectF(a, b).normalized().toRect());
    // An empty quick selection, such as a plain click, emits nothing.
    if (mouse == MouseMode::QuickSelect && !band.isEmpty()) {
        const QRect done = band;
        emit quickSelected(done);
    }
}
