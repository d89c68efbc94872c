// The scrolling image view of the image utility: shows one of the loaded
// images (several when a multi-page file was loaded whole, for animation) at a
// zoom percent or in a fit mode, smoothed or not, centred or at the top left,
// and lets the mouse drag the picture, make a quick selection or keep a
// rubber-band selection. Coordinates of selections are image pixels.
#pragma once

#include "graphic.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QTimer>

class ImageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { Percent, ActualSize, FullPage, FitWidth, FitHeight, FitToPage };
    enum class MouseMode { Drag, QuickSelect, Select };

    explicit ImageView(QWidget *parent = nullptr);

    // The shown image (empty when there is none).
    const Graphic &image() const;
    // Replaces the shown image; the loaded images become this one alone.
    void setImage(const Graphic &image);
    // Loads several images (pages of one file) and shows the first.
    void setImages(const QList<Graphic> &images);
    int imageCount() const { return int(images.size()); }
    // Shows loaded image index (0-based); out of range does nothing.
    void showImage(int index);
    int currentIndex() const { return current; }

    // Zoom percent in force (horizontal percent in the stretching mode).
    double zoom() const { return zoomX; }
    // Sets the percent; the mode becomes Percent. Emits nothing.
    void setZoom(double percent);
    ZoomMode zoomMode() const { return mode; }
    void setZoomMode(ZoomMode mode);
    bool antiAliased() const { return smooth; }
    void setAntiAliased(bool on);
    bool centered() const { return centre; }
    void setCentered(bool on);
    // Cycles the loaded images while on.
    bool animated() const { return animation.isActive(); }
    void setAnimated(bool on);

    MouseMode mouseMode() const { return mouse; }
    void setMouseMode(MouseMode mode);

    // The rubber band in image pixels (empty when there is none).
    QRect selection() const { return band; }
    void setSelection(const QRect &rect);
    bool hasSelection() const { return !band.isEmpty(); }
    // The selected part of the image, in its format.
    Graphic selectedImage() const;
    // Cuts the shown image down to the selection.
    void cropToSelection();
    // Draws picture stretched into the selection, keeping the image's format.
    void pasteIntoSelection(const QImage &picture);
    // Zooms so that the selection fills the view and scrolls to it.
    void zoomToSelection();

    // Where image pixel point lands in the viewport, and back.
    QPointF toViewport(const QPointF &imagePoint) const;
    QPointF toImage(const QPointF &viewportPoint) const;

signals:
    // The zoom changed by the view's own doing (fit modes, zoom to selection).
    void zoomChanged(double percent);
    // The shown image was replaced or changed.
    void imageChanged();
    void rubberbandChanged(const QRect &rect);
    // A quick selection was finished (quick-select mode).
    void quickSelected(const QRect &rect);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void imageReplaced();
    void relayout(bool emitZoom);
    QRect clampToImage(const QRectF &rect) const;
    QPoint origin() const;
    void updateCursor();

    QList<Graphic> images;
    int current = -1;
    QImage display;             // the shown image ready to paint
    ZoomMode mode = ZoomMode::FullPage;
    double zoomX = 100;         // percent
    double zoomY = 100;
    bool smooth = true;
    bool centre = true;
    MouseMode mouse = MouseMode::Select;
    QRect band;                 // selection in image pixels
    QPoint pressAt;             // viewport point where the left button went down
    QPoint scrollAtPress;       // scroll bar values at that moment
    bool pressed = false;
    QTimer animation;
};
