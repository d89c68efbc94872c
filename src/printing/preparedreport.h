// Prepared pages: the display list a report run produces, in millimetres,
// painted as it stands by the preview, the printer and the PDF export.
#pragma once

#include "printing/report.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVector>

#include <memory>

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

// The text an item prints where the report's page count goes (with the
// item's mask inside): the count is known only once every page is laid out,
// and a page read back from PreparedPages has it in place.
QString pageCountMark(const QString &mask);

class PageStore;

// The pages of a run, kept compact so that a report of any length fits in
// little memory: each page is encoded into one byte stream as it is added
// (the stream moves on to a temporary file once it grows), and the names,
// fonts, colours and pictures the items repeat are kept once each. A page
// is decoded again when it is asked for, with the page count in place.
// Copies share the pages.
class PreparedPages {
public:
    PreparedPages();

    int size() const;
    int count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    PreparedPage operator[](int index) const { return at(index); }
    PreparedPage at(int index) const;
    PreparedPage first() const { return at(0); }
    PreparedPage last() const { return at(size() - 1); }
    // The size of a page in mm without decoding it.
    QSizeF pageSize(int index) const;

    // Adds a page at the end. Raises ReportError when the temporary file
    // cannot be written.
    void append(const PreparedPage &page);

    class const_iterator {
    public:
        const_iterator(const PreparedPages *pages, int index) : m_pages(pages), m_index(index) {}
        PreparedPage operator*() const { return m_pages->at(m_index); }
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_index == other.m_index; }
        bool operator!=(const const_iterator &other) const { return m_index != other.m_index; }

    private:
        const PreparedPages *m_pages;
        int m_index;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    std::shared_ptr<PageStore> d;
};

struct PreparedReport {
    QString title;
    PageSetup page;
    PreparedPages pages;

    bool isEmpty() const { return pages.isEmpty(); }
    int pageCount() const { return pages.size(); }
    QStringList texts() const;
    QStringList textsOf(const QString &itemName) const;
    QStringList bandsPrinted() const;
};
