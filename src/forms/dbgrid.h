// Grid over a dataset: the view of a DatasetModel that follows the dataset's
// current record both ways, with column titles and widths by field name,
// coloured titles, whole-row selection and check-box columns.
#pragma once

#include "datasetmodel.h"

#include <QMap>
#include <QTableView>

namespace engine { class Dataset; }

class DBGrid : public QTableView {
    Q_OBJECT
public:
    // The grid's default colours: background "info" (pale yellow) and the
    // fixed cells' colour of the titles.
    static QColor infoColor();
    static QColor fixedColorDefault();

    explicit DBGrid(QWidget *parent = nullptr);

    void setDataset(engine::Dataset *dataset);
    engine::Dataset *dataset() const;
    DatasetModel *datasetModel() const { return m_model; }

    // Columns by field name; their widths apply at once.
    void setColumns(const QList<GridColumn> &columns);
    // Title background of the column showing fieldName.
    void setTitleColor(const QString &fieldName, const QColor &color);
    QColor titleColor(const QString &fieldName) const;
    void setFixedColor(const QColor &color);
    void setBackgroundColor(const QColor &color);

    // Whole rows selected (the default) or single cells.
    void setRowSelect(bool rowSelect);
    // Check boxes cannot be changed.
    void setDataReadOnly(bool readOnly);

    // Widths of the columns by field name, for the placement store.
    QMap<QString, int> columnWidths() const;
    void setColumnWidths(const QMap<QString, int> &widths);

    // The column holding the keyboard focus (-1 when none) and the move one
    // to the right that wraps back to the first column.
    int selectedColumn() const;
    // Width in pixels of a column n characters wide in the grid's font.
    int pixelsForChars(int chars) const;
    void setSelectedColumn(int column);
    void selectNextColumn();

signals:
    // Enter or a double click on a row (the row is the current record).
    void rowActivated();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyboardSearch(const QString &) override {}
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void followDataset(int row);
    void applyColumnWidths();

    DatasetModel *m_model;
    bool m_following = false;   // the view is being moved to the dataset's row
};
