// Table model over a dataset's current range and order: one row per record,
// one column per chosen field. Rows are read through the dataset's cursor a
// page at a time when the view asks for them; only the pages on screen are
// kept, as display texts, and dropped whenever the data changes.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include "engine/dataset.h"

// One column of a grid, bound by field name.
struct GridColumn {
    QString fieldName;                          // field shown (case-insensitive)
    QString title;                              // empty: the field's display label
    int width = 0;                              // pixels; 0: the grid's default
    Qt::Alignment alignment = {};               // empty: numbers right, the rest left
    bool checkBox = false;                      // a check box storing checked/unchecked
    QString checkedValue = QStringLiteral("S");
    QString uncheckedValue = QStringLiteral("N");
    QColor titleColor;                          // invalid: the grid's fixed colour
    bool readOnly = false;                      // a check box the user cannot change

    GridColumn() = default;
    GridColumn(const QString &field, const QString &caption = QString(), int pixels = 0)
        : fieldName(field), title(caption), width(pixels) {}
};

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(QObject *parent = nullptr);
    ~DatasetModel() override;

    void setDataset(engine::Dataset *dataset);
    engine::Dataset *dataset() const { return m_dataset; }

    // The columns shown; with none set, every visible field of the dataset.
    void setColumns(const QList<GridColumn> &columns);
    QList<GridColumn> columns() const;
    const GridColumn &column(int index) const { return m_columns.at(index); }
    // Index of the column showing fieldName (case-insensitive), or -1.
    int columnOfField(const QString &fieldName) const;
    void setTitleColor(int column, const QColor &color);
    // Colour of titles without one of their own (the grid's fixed colour).
    void setFixedColor(const QColor &color);
    QColor fixedColor() const { return m_fixedColor; }
    // Check boxes may be changed (the grid is not read-only).
    void setEditable(bool editable) { m_editable = editable; }

    // Row of the dataset's current record (-1 when none). While a record is
    // being inserted it is shown as one more row at the end.
    int currentRow() const;
    bool isInsertRow(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Check-box columns: moves to the row, edits, stores the value and posts.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The dataset's current record moved to another row.
    void currentRowChanged(int row);

private:
    struct Page {
        QVector<QStringList> rows;   // texts per row: display text, or stored text for check boxes
    };
    void connectDataset();
    void datasetChanged();     // the set of records changed
    void recordChanged();      // the current record's values changed
    void stateChanged();
    void syncRowCount();
    void dropPages();
    QStringList rowTexts(int row) const;         // through the page cache
    QStringList currentRecordTexts() const;      // straight from the fields
    QList<engine::Field *> columnFields() const;
    QList<GridColumn> effectiveColumns() const;

    QPointer<engine::Dataset> m_dataset;          // dataset shown
    QList<GridColumn> m_givenColumns;             // as set by the window
    QList<GridColumn> m_columns;                  // in use (given, or every visible field)
    QList<QMetaObject::Connection> m_connections; // to the dataset's signals
    mutable QHash<int, Page> m_pages;             // page number -> texts
    mutable QList<int> m_pageOrder;               // pages from oldest to newest use
    mutable bool m_fetching = false;              // a page is being read
    int m_rows = 0;                               // rows the views know of
    QColor m_fixedColor = QColor(240, 202, 166);  // titles' background
    bool m_editable = true;                       // check boxes may change
};
