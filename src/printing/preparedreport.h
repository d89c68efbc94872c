// Prepared pages: the display list a report run produces, in millimetres,
// painted as it stands by the preview, the printer and the PDF export.
#pragma once

#include "printing/report.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVector>

struct PageItem {
    enum Kind { Text, Line, Rect, Image };
    Kind kind = Text;
    QRectF rect;                       // mm from the page's top-left corner
    QString text;                      // Text
    ItemFont font;                     // Text
    QColor color = Qt::black;          // Text, Line, Rect
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = false;
    double penWidth = 0.2;             // Line, Rect (mm)
    QImage image;                      // Image
    QString itemName;                  // the report item it came from (empty for frames)
    QString bandName;                  // the band it was printed on
};

struct PreparedPage {
    QSizeF size;                       // mm, orientation applied
    QVector<PageItem> items;

    // Texts of the page in print order.
    QStringList texts() const;
    // Texts printed by the item of that name.
    QStringList textsOf(const QString &itemName) const;
    // Names of the bands printed on the page, in order, each once per print.
    QStringList bandsPrinted() const { return m_bands; }

    QStringList m_bands;
};

struct PreparedReport {
    QString title;
    PageSetup page;
    QVector<PreparedPage> pages;

    bool isEmpty() const { return pages.isEmpty(); }
    int pageCount() const { return int(pages.size()); }
    QStringList texts() const;
    QStringList textsOf(const QString &itemName) const;
    QStringList bandsPrinted() const;
};
