// The report model: page setup, bands and items, the data sources a report
// reads and the hooks through which a fixed report steers its run.
#pragma once

#include "common/errores.h"
#include "printing/datasource.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPair>
#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QVector>

#include <functional>

// Raised for a report that cannot be prepared, printed or exported, or a
// report file that cannot be read or written; the message is meant for the
// user.
class ReportError : public NuvraError {
public:
    using NuvraError::NuvraError;
};

enum class PaperSize { A4, Letter, Custom };

// Paper, orientation and margins, all in millimetres.
struct PageSetup {
    PaperSize paper = PaperSize::A4;
    double customWidth = 210;          // used with PaperSize::Custom (portrait width)
    double customHeight = 297;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double leftMargin = 10;
    double topMargin = 10;
    double rightMargin = 10;
    double bottomMargin = 10;

    // Paper size with the orientation applied.
    QSizeF pageSize() const;
    // The printable frame inside the margins.
    QRectF contentRect() const;
    bool operator==(const PageSetup &) const = default;
};

struct ItemFont {
    QString family = QStringLiteral("Arial");
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    QFont toQFont() const;
    bool operator==(const ItemFont &) const = default;
};

enum class ItemKind { Label, Field, Expression, SystemData, Image, Shape, Line };
enum class SystemDataKind { Date, Time, DateTime, PageNumber, PageCount };

// Which sides of a band or an item get a frame line.
struct BandFrame {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double width = 0.2;                // mm
    bool any() const { return left || top || right || bottom; }
    bool operator==(const BandFrame &) const = default;
};

// One thing printed on a band. The rectangle is in millimetres from the
// band's top-left corner (left of the page's content frame).
struct ReportItem {
    ItemKind kind = ItemKind::Label;
    QString name;                      // unique in the report when set
    QRectF rect;
    ItemFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = false;             // break lines at the item's width (a longer word at the width);
                                       // the item grows down to its lines, pushing down what is under it
    bool autoSize = false;             // a one-line text: grow sideways to the text
    bool visible = true;
    QString printCondition;            // printed only when this expression is true
    QColor color = Qt::black;          // text, line and frame colour
    BandFrame frame;                   // frame lines around the item

    QString text;                      // Label: caption
    QString dataSet;                   // Field, Image from a field: source (empty: the master)
    QString field;                     // Field, Image from a field: field name
    QString mask;                      // Field, Expression, SystemData: mask (empty: own format)
    QString expression;                // Expression
    SystemDataKind systemData = SystemDataKind::Date;
    QImage image;                      // Image embedded in the report
    double penWidth = 0.2;             // Shape, Line: pen width in mm
    Qt::Orientation lineOrientation = Qt::Horizontal; // Line: along the top or the left side

    static ReportItem label(const QString &name, const QRectF &rect, const QString &text);
    static ReportItem dataField(const QString &name, const QRectF &rect, const QString &dataSet,
                                const QString &field, const QString &mask = {});
    static ReportItem expr(const QString &name, const QRectF &rect, const QString &expression,
                           const QString &mask = {});
    static ReportItem system(const QString &name, const QRectF &rect, SystemDataKind kind,
                             const QString &mask = {});
    static ReportItem picture(const QString &name, const QRectF &rect, const QImage &image);
    static ReportItem fieldPicture(const QString &name, const QRectF &rect, const QString &dataSet,
                                   const QString &field);
    static ReportItem rectangle(const QString &name, const QRectF &rect, double penWidth = 0.2);
    static ReportItem line(const QString &name, const QRectF &rect, Qt::Orientation orientation,
                           double penWidth = 0.2);

    ReportItem &withFont(const ItemFont &f) { font = f; return *this; }
    ReportItem &bold(bool on = true) { font.bold = on; return *this; }
    ReportItem &align(Qt::Alignment a) { alignment = a; return *this; }
    ReportItem &wrap(bool on = true) { wordWrap = on; return *this; }
    ReportItem &autoSized(bool on = true) { autoSize = on; return *this; }
    ReportItem &when(const QString &condition) { printCondition = condition; return *this; }

    bool operator==(const ReportItem &) const = default;
};

enum class BandType {
    Title, PageHeader, ColumnHeader, GroupHeader, Detail, SubDetail, Child, GroupFooter,
    Summary, PageFooter
};


// What a band does before it prints, in the report's expression language:
// Hide leaves the band out when the expression is true; SetText puts the
// expression's value as text into a label of the report.
struct BandAction {
    enum Kind { Hide, SetText };
    Kind kind = Hide;
    QString expression;
    QString item;                      // SetText: the label's name
    bool operator==(const BandAction &) const = default;
};

// A horizontal strip of the report. Groups are group-header bands listed
// outer first; each names its footer. A child band follows the band it names
// as parent, printed when its condition holds.
struct Band {
    BandType type = BandType::Detail;
    QString name;                      // unique in the report
    double height = 5;                 // mm; the band grows with its wrapped items
    bool enabled = true;               // a disabled band never prints (its sums still count)
    BandFrame frame;
    QString printCondition;            // printed only when this expression is true
    bool printOnFirstPage = true;      // PageHeader
    bool printOnLastPage = true;       // PageFooter
    QString groupExpression;           // GroupHeader: a change starts a new group
    QString footerBand;                // GroupHeader: name of its footer band
    QString dataSet;                   // SubDetail: the source it iterates per master record
    QString parentBand;                // Child: the band it follows
    QVector<BandAction> actions;       // run in order before the band prints
    QVector<ReportItem> items;

    Band() = default;
    Band(BandType type, const QString &name, double height) : type(type), name(name), height(height) {}
    Band &add(const ReportItem &item) { items.append(item); return *this; }
    bool operator==(const Band &) const = default;
};

// A query a report file runs to get its data: one SELECT, read-only. Its
// text may name parameters of the report as ":name".
struct ReportQuery {
    QString name;                      // the data source name the bands use
    QString sql;
    bool operator==(const ReportQuery &) const = default;
};

// A table of the data folder a report file reads whole, read-only, under
// a data source name.
struct ReportTable {
    QString name;                      // the data source name the bands use
    QString table;                     // the table's name in the data folder
    bool operator==(const ReportTable &) const = default;
};

// A field of a data source worked out by an expression for each record.
struct ReportCalcField {
    QString dataSet;                   // the source it belongs to
    QString name;
    QString expression;
    bool operator==(const ReportCalcField &) const = default;
};

// A value the report's queries ask for (":name" in their text); the caller
// may ask the user for it before the queries run.
struct ReportParameter {
    QString name;
    QString caption;                   // the question put to the user
    QString value;                     // the value used (and proposed)
    bool operator==(const ReportParameter &) const = default;
};

// A report: definition, data and hooks. The definition (title, page, bands,
// queries) is what a report file stores; data sources and hooks belong to
// the run.
class Report {
public:
    QString title;
    PageSetup page;
    bool printIfEmpty = false;         // print the frame bands when the master source is empty
    QString masterDataSet;             // the source the detail band iterates; empty: one pass
    QVector<Band> bands;
    QVector<ReportQuery> queries;
    QVector<ReportTable> tables;
    QVector<ReportCalcField> calcFields;
    QVector<ReportParameter> parameters;

    // --- hooks for fixed reports -------------------------------------
    // Called once when a run starts, before any band prints.
    std::function<void(Report &)> onStart;
    // Called before a band prints (after its condition holds); false: do not print it.
    std::function<bool(Report &, Band &)> beforePrint;

    // --- data --------------------------------------------------------
    // Registers a source under a name (case-insensitive); the report does not own it.
    void setDataSource(const QString &name, ReportDataSource *source);
    ReportDataSource *dataSource(const QString &name) const;
    QStringList dataSourceNames() const;
    // Current value of a field, as the bands read it.
    QVariant currentValue(const QString &dataSet, const QString &field) const;

    // --- changes from code --------------------------------------------
    Band &addBand(const Band &band);
    Band *band(const QString &name);
    const Band *band(const QString &name) const;
    ReportItem *item(const QString &name);
    const ReportItem *item(const QString &name) const;
    // Sets a label's caption (or an expression item's text) by item name;
    // raises ReportError when no item has that name.
    void setItemText(const QString &name, const QString &text);
    void setBandEnabled(const QString &name, bool enabled);

    // True when the definitions (title, page, bands, queries, flags) are equal.
    bool sameDefinition(const Report &other) const;

private:
    QList<QPair<QString, ReportDataSource *>> m_sources; // in registration order
};

// Narrows the items of every band in proportion when they reach past the
// width of the page's content frame (a report laid out for one paper
// printed on a narrower one), so that no column is cut; fonts stay.
// Returns the factor applied (1 when the items fit).
double fitItemsToPageWidth(Report &report);

QString bandTypeName(BandType type);
bool bandTypeFromName(const QString &name, BandType *type);
