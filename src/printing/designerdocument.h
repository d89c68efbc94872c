// The report being designed and every edit the designer makes to it: page
// and title, bands, items, datasets, the clipboard and undo. The designer's
// widgets only call these commands, so an edit behaves the same from the
// mouse, the keyboard or a test.
#pragma once

#include "printing/report.h"

#include <QObject>
#include <QPointF>
#include <QVector>

// An item of the report by position: band index and item index in it.
struct ItemRef {
    int band = -1;
    int item = -1;
    bool isValid() const { return band >= 0 && item >= 0; }
    bool operator==(const ItemRef &) const = default;
};

class DesignerDocument : public QObject {
    Q_OBJECT
public:
    explicit DesignerDocument(QObject *parent = nullptr);
    ~DesignerDocument() override;

    // The definition being edited (no data sources are registered on it).
    const Report &report() const { return m_report; }
    // Starts a new report (a title, page header, detail and page footer) or
    // takes a loaded one; both clear undo and the modified flag.
    void newReport();
    void setReport(const Report &report);
    bool isModified() const { return m_modified; }
    void setModified(bool modified);

    // --- grid ---------------------------------------------------------
    // Positions and sizes snap to a grid of this step (mm) while snapping is on.
    double gridStep() const { return m_grid; }
    void setGridStep(double mm);
    bool snapToGrid() const { return m_snap; }
    void setSnapToGrid(bool on) { m_snap = on; }
    double snap(double mm) const;

    // --- report -------------------------------------------------------
    void setTitle(const QString &title);
    // Raises ReportError for margins that leave no room to print.
    void setPage(const PageSetup &page);
    void setMasterDataSet(const QString &name);
    void setPrintIfEmpty(bool on);

    // --- bands --------------------------------------------------------
    // Adds a band of a kind with a free name and returns its index. A group
    // header brings its footer (after the detail); a child follows
    // parentBand (the band at that index); a sub-detail reads dataSet.
    int addBand(BandType type, int parentBand = -1, const QString &dataSet = QString());
    // Removes a band with its items (a group header takes its footer along;
    // children of the band go too). Returns false for an invalid index.
    bool deleteBand(int band);
    // Moves a band one place up (-1) or down (+1); false at either end.
    bool moveBand(int band, int step);
    void setBandHeight(int band, double height);
    // Replaces a band's settings (name, height, frame, conditions, group
    // expression, actions); its items stay. Raises ReportError for a name
    // another band has or a faulty expression.
    void setBandSettings(int band, const Band &settings);

    // --- items --------------------------------------------------------
    // Adds an item of a kind at a point of a band (mm, snapped) with a
    // default size and a free name; returns its reference.
    ItemRef addItem(int band, ItemKind kind, QPointF at);
    // Adds a field of a dataset at a point of a band (what dropping a field
    // from the dataset list does).
    ItemRef addField(int band, QPointF at, const QString &dataSet, const QString &field);
    const ReportItem *item(ItemRef ref) const;
    // Replaces an item's properties. Raises ReportError for a name another
    // item has, or a faulty expression.
    void setItem(ItemRef ref, const ReportItem &item);
    // Moves items by an offset (mm); the result snaps to the grid and stays
    // inside the band's width and height.
    void moveItems(const QVector<ItemRef> &refs, QPointF delta);
    // Moves an item onto another band, at a point of that band.
    ItemRef moveItemToBand(ItemRef ref, int band, QPointF at);
    // Sets an item's rectangle (snapped, at least one grid step wide and high).
    void resizeItem(ItemRef ref, const QRectF &rect);
    void deleteItems(QVector<ItemRef> refs);

    // --- clipboard ----------------------------------------------------
    // Copies items to the clipboard as report text; cut removes them too.
    void copyItems(const QVector<ItemRef> &refs);
    void cutItems(const QVector<ItemRef> &refs);
    bool canPaste() const;
    // Pastes the clipboard's items into a band (names made free again);
    // returns the new items.
    QVector<ItemRef> paste(int band);

    // --- datasets -----------------------------------------------------
    // Adds or replaces (by name) a query. Raises ReportError, and changes
    // nothing, for a text that is not one SELECT.
    void setQuery(const ReportQuery &query);
    void setTable(const ReportTable &table);
    void setCalcField(const ReportCalcField &field);
    void setParameter(const ReportParameter &parameter);
    // Removes the query, table, calculated field or parameter of a name.
    void removeDataSet(const QString &name);
    void removeCalcField(const QString &dataSet, const QString &name);
    void removeParameter(const QString &name);

    // --- undo ---------------------------------------------------------
    bool canUndo() const { return !m_undo.isEmpty(); }
    // Goes back to the report as it stood before the last edit.
    void undo();

    // A name not yet used by a band or item, from a base ("Texto" gives
    // "Texto1", "Texto2", ...).
    QString freeItemName(const QString &base) const;
    QString freeBandName(const QString &base) const;

    // The base of new items' names ("Texto", "Expresion", ...).
    static QString kindName(ItemKind kind);
    // What the designer calls a kind of item or band.
    static QString kindCaption(ItemKind kind);
    static QString bandKindName(BandType type);

signals:
    // The report changed (any edit, undo, new or loaded report).
    void changed();

private:
    void remember();
    void edited();
    QRectF fitInBand(int band, QRectF rect) const;
    void checkBand(int band) const;

    Report m_report;
    QVector<Report> m_undo;         // earlier states, oldest first
    bool m_modified = false;
    double m_grid = 1.0;
    bool m_snap = true;
};
