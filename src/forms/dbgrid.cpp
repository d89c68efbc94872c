/*
 * Puts a DatasetModel behind a QTableView and keeps the view's current cell and the dataset's
 * current record in step both ways. When the model reports a new current row, followDataset moves
 * the view's current index there with m_following set, so currentChanged does not send the move
 * back to the dataset. When the user moves the cell, currentChanged moves the dataset with
 * setRecNo. A model reset applies the column widths again and follows the dataset once more.
 * GridHeader paints each title on the colour the model gives for its BackgroundRole, and keys that
 * do not move the cursor are passed on to the window.
 */
#include "dbgrid.h"

#include "application.h"

#include "engine/dataset.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

namespace {

// Column titles painted on their own background colour, which the usual
// styles ignore.
class GridHeader : public QHeaderView {
public:
    // Titles react to no clicks and are not highlighted with the current column, so they act as
    // fixed labels.
    explicit GridHeader(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    // When the model gives no colour for a section, the style paints it as usual. Otherwise the
    // section is filled with the colour and given a dark edge on the right and bottom and a white
    // edge on the left and top, for a raised look. The title is then drawn in black and cut with
    // an ellipsis when it does not fit.
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        const QVariant background = model() ? model()->headerData(logical, orientation(),
                                                                   Qt::BackgroundRole)
                                            : QVariant();
        if (!background.canConvert<QColor>()) {
            QHeaderView::paintSection(painter, rect, logical);
            return;
        }
        const QColor colour = background.value<QColor>();
        painter->save();
        painter->fillRect(rect, colour);
        painter->setPen(colour.darker(150));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->setPen(Qt::white);
        painter->drawLine(rect.topLeft(), rect.bottomLeft());
        painter->drawLine(rect.topLeft(), rect.topRight());
        painter->setPen(Qt::black);
        const QString text = model()->headerData(logical, orientation(), Qt::DisplayRole).toString();
        // Leaves four pixels of padding on each side of the title text.
        const QRect textRect = rect.adjusted(4, 0, -4, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }
};

} // namespace

QColor DBGrid::infoColor() { return QColor(255, 255, 225); }
QColor DBGrid::fixedColorDefault() { return QColor(240, 202, 166); }

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new DatasetModel(this))
{
    setHorizontalHeader(new GridHeader(this));
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells are never opened for typing in place.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control instead of stepping between cells.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's line height plus 6 pixels. The row header is wide enough for a "►"
    // marker plus 10 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("►")) + 10);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    setBackgroundColor(infoColor());
    // The selected row stays marked when the grid loses the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);

    connect(m_model, &DatasetModel::currentRowChanged, this, &DBGrid::followDataset);
    // A reset may bring a new set of columns, so their widths are applied again and the view is
    // moved to the dataset's current row.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        followDataset(m_model->currentRow());
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // A double click outside any row gives an invalid index and is ignored.
        if (index.isValid())
            emit rowActivated();
    });
}

void DBGrid::setDataset(engine::Dataset *dataset)
{
    m_model->setDataset(dataset);
}

engine::Dataset *DBGrid::dataset() const
{
    return m_model->dataset();
}

void DBGrid::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
}

void DBGrid::setTitleColor(const QString &fieldName, const QColor &color)
{
    // The header viewport is repainted because GridHeader reads the colour only when it paints.
    m_model->setTitleColor(m_model->columnOfField(fieldName), color);
    horizontalHeader()->viewport()->update();
}

QColor DBGrid::titleColor(const QString &fieldName) const
{
    const int column = m_model->columnOfField(fieldName);
    // Returns an invalid QColor when no column shows the field.
    return column < 0 ? QColor()
                      : m_model->headerData(column, Qt::Horizontal, Qt::BackgroundRole)
                            .value<QColor>();
}

void DBGrid::setFixedColor(const QColor &color)
{
    m_model->setFixedColor(color);
    horizontalHeader()->viewport()->update();
}

void DBGrid::setBackgroundColor(const QColor &color)
{
    QPalette pal = palette();
    // The cells are painted on the palette's Base colour, so changing it recolours the grid's
    // background.
    pal.setColor(QPalette::Base, color);
    setPalette(pal);
}

void DBGrid::setRowSelect(bool rowSelect)
{
    setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void DBGrid::setDataReadOnly(bool readOnly)
{
    m_model->setEditable(!readOnly);
}

// The widths are keyed by field name, so they do not depend on column order. When two columns show
// the same field, QMap keeps only the later column's width.
QMap<QString, int> DBGrid::columnWidths() const
{
    QMap<QString, int> widths;
    const QList<GridColumn> columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i)
        widths.insert(columns.at(i).fieldName, columnWidth(i));
    return widths;
}

void DBGrid::setColumnWidths(const QMap<QString, int> &widths)
{
    for (auto it = widths.begin(); it != widths.end(); ++it) {
        const int column = m_model->columnOfField(it.key());
        // Skips unknown field names and widths of zero or less.
        if (column >= 0 && it.value() > 0)
            setColumnWidth(column, it.value());
    }
}

int DBGrid::pixelsForChars(int chars) const
{
    // For example, 10 characters at an average width of 7 pixels give 10*7+10 = 80 pixels.
    return chars * fontMetrics().averageCharWidth() + 10;
}

int DBGrid::selectedColumn() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void DBGrid::setSelectedColumn(int column)
{
    // Keeps the dataset's current row (row 0 when there is none) and changes only the column. A
    // column out of range, or an empty grid, does nothing. m_following stops currentChanged from
    // moving the dataset.
    const int row = std::max(0, m_model->currentRow());
    if (column < 0 || column >= m_model->columnCount() || m_model->rowCount() == 0)
        return;
    m_following = true;
    setCurrentIndex(m_model->index(row, column));
    m_following = false;
    scrollTo(currentIndex());
}

void DBGrid::selectNextColumn()
{
    const int count = m_model->columnCount();
    if (count == 0)
        return;
    // With 4 columns and column 3 selected, (3+1)%4 = 0 wraps to the first column. With no column
    // selected, (-1+1)%4 = 0 also gives the first.
    setSelectedColumn((selectedColumn() + 1) % count);
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter emits rowActivated only when there is a current record, but the key is accepted
        // either way, so it never reaches the window.
        if (m_model->currentRow() >= 0)
            emit rowActivated();
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        QTableView::keyPressEvent(event);
        return;
    case Qt::Key_Space:
        QTableView::keyPressEvent(event);   // toggles a check box
        return;
    default:
        // Every other key belongs to the window ("+", "-", letters, Esc).
        event->ignore();
        return;
    }
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Skips moves made by followDataset or setSelectedColumn, and moves to the row the dataset
    // already stands on.
    if (m_following || !current.isValid() || !m_model->dataset())
        return;
    if (current.row() == m_model->currentRow())
        return;
    engine::Dataset *ds = m_model->dataset();
    try {
        // The model's insert row has no record to go to, so the dataset is left where it is.
        if (m_model->isInsertRow(current.row()))
            return;
        // The dataset counts records from 1, so view row 4 becomes setRecNo(5).
        ds->setRecNo(current.row() + 1);
    } catch (...) {
        Application::showException(std::current_exception());
        // When the dataset refuses the move, the error is shown and the view goes back to the
        // dataset's row.
        followDataset(m_model->currentRow());
    }
}

void DBGrid::followDataset(int row)
{
    // Rows outside the model are ignored.
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    const int column = std::max(0, currentIndex().isValid() ? currentIndex().column() : 0);
    // Keeps the current column (0 when there is none). Nothing happens when the view already
    // stands on that cell, which avoids needless scrolling.
    if (currentIndex().row() == row && currentIndex().column() == column)
        return;
    m_following = true;
    // The column is clamped to the last one, because a reset may have left fewer columns.
    setCurrentIndex(m_model->index(row, std::min(column, m_model->columnCount() - 1)));
    m_following = false;
    scrollTo(currentIndex());
}

void DBGrid::applyColumnWidths()
{
    const QList<GridColumn> columns = m_model->columns();
    const QFontMetrics titulos = horizontalHeader()->fontMetrics();
    for (int i = 0; i < columns.size(); ++i) {
        // A column whose width is 0 or less keeps the width the view gives it.
        if (columns.at(i).width <= 0)
            continue;
        // Never narrower than its title: "Se…" or "Importe Fact…" tell nothing.
        const QString title = m_model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        // For example, a width of 40 and a title 60 pixels wide give 60+10 = 70.
        setColumnWidth(i, std::max(columns.at(i).width, titulos.horizontalAdvance(title) + 10));
    }
}
