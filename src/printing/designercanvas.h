// The designer's drawing of the report: bands stacked down the page with
// their items, selection, moving and resizing with the mouse, and fields
// dropped from the dataset list. Every change goes through the document.
#pragma once

#include "printing/designerdocument.h"

#include <QWidget>

// The drag format of a field from the dataset list: "dataSet\nfield".
inline const QString designerFieldMime = QStringLiteral("application/x-nuvrarent-report-field");

class DesignerCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignerCanvas(DesignerDocument *document, QWidget *parent = nullptr);

    // Screen pixels per millimetre (the zoom).
    double scale() const { return m_scale; }
    void setScale(double pixelsPerMm);

    // The selected band (-1: none) and items.
    int currentBand() const { return m_band; }
    QVector<ItemRef> selection() const { return m_selection; }
    void selectBand(int band);
    void selectItems(const QVector<ItemRef> &items);
    void clearSelection();

    // Clicking a band adds an item of this kind there (then the mode ends).
    void setInsertKind(std::optional<ItemKind> kind) { m_insert = kind; }

    // Geometry, for drawing and for tests: the band's drawing area (below
    // its caption strip) and where an item of the report is drawn.
    QRect bandRect(int band) const;
    QRect itemRect(ItemRef ref) const;
    // The band under a point, and the point in mm inside that band.
    int bandAt(QPoint pos, QPointF *mm = nullptr) const;
    ItemRef itemAt(QPoint pos) const;

    QSize sizeHint() const override;

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    enum class Drag { None, Move, Resize, BandHeight };
    void documentChanged();
    void paintItem(QPainter &p, const ReportItem &item, const QRect &r) const;
    QString itemCaption(const ReportItem &item) const;
    int pageWidthPx() const;

    DesignerDocument *m_doc;
    double m_scale = 3.6;
    int m_band = -1;
    QVector<ItemRef> m_selection;
    std::optional<ItemKind> m_insert;
    Drag m_drag = Drag::None;
    QPoint m_pressPos;
    QPoint m_dragOffset;                 // screen offset while dragging
    int m_dragBand = -1;                 // BandHeight: the band being resized
};
