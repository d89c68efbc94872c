// The designer's property panel: the settings of the selected item, the
// selected band or, with nothing selected, the report and its page. Each
// change is handed to the document at once; a refused change is told and
// the panel shows the document again.
#pragma once

#include "printing/designerdocument.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

class DesignerProperties : public QWidget {
    Q_OBJECT
public:
    explicit DesignerProperties(DesignerDocument *document, QWidget *parent = nullptr);

    // What the panel shows: an item, a band (item invalid), or the report
    // (band -1).
    void showTarget(int band, ItemRef item);

    // Names the data set boxes offer and the fields of one of them.
    std::function<QStringList()> dataSetNames;
    std::function<QStringList(const QString &)> fieldNames;
    // Where a refused change is told (a message box unless replaced).
    std::function<void(const QString &)> onError;

private:
    void load();
    void loadItem(const ReportItem &item);
    void loadBand(const Band &band);
    void loadReport(const Report &report);
    void applyItem();
    void applyBand();
    void applyReport();
    void refuse(const QString &message);
    void chooseColor();
    void chooseImage();
    void fillDataSets(QComboBox *box, const QString &current);
    void fillFields(const QString &dataSet, const QString &current);

    QWidget *createItemPage();
    QWidget *createBandPage();
    QWidget *createReportPage();

    DesignerDocument *m_doc;
    int m_band = -1;
    ItemRef m_item;
    bool m_loading = false;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_heading = nullptr;

    // item page
    QFormLayout *m_itemForm = nullptr;
    QLineEdit *m_name = nullptr;
    QDoubleSpinBox *m_x = nullptr, *m_y = nullptr, *m_width = nullptr, *m_height = nullptr;
    QLineEdit *m_text = nullptr;
    QComboBox *m_dataSet = nullptr;
    QComboBox *m_field = nullptr;
    QLineEdit *m_expression = nullptr;
    QComboBox *m_system = nullptr;
    QLineEdit *m_mask = nullptr;
    QPushButton *m_image = nullptr;
    QComboBox *m_font = nullptr;
    QDoubleSpinBox *m_size = nullptr;
    QCheckBox *m_bold = nullptr, *m_italic = nullptr, *m_underline = nullptr;
    QPushButton *m_color = nullptr;
    QComboBox *m_hAlign = nullptr, *m_vAlign = nullptr;
    QCheckBox *m_wrap = nullptr, *m_autoSize = nullptr, *m_visible = nullptr;
    QLineEdit *m_condition = nullptr;
    QCheckBox *m_frameLeft = nullptr, *m_frameTop = nullptr, *m_frameRight = nullptr, *m_frameBottom = nullptr;
    QDoubleSpinBox *m_pen = nullptr;
    QComboBox *m_orientation = nullptr;
    QColor m_currentColor;

    // band page
    QFormLayout *m_bandForm = nullptr;
    QLineEdit *m_bandName = nullptr;
    QDoubleSpinBox *m_bandHeight = nullptr;
    QCheckBox *m_bandEnabled = nullptr;
    QLineEdit *m_bandCondition = nullptr;
    QCheckBox *m_bandFrameLeft = nullptr, *m_bandFrameTop = nullptr, *m_bandFrameRight = nullptr,
              *m_bandFrameBottom = nullptr;
    QCheckBox *m_firstPage = nullptr, *m_lastPage = nullptr;
    QLineEdit *m_groupExpression = nullptr;
    QComboBox *m_bandDataSet = nullptr;
    QComboBox *m_parentBand = nullptr;
    QTableWidget *m_actions = nullptr;

    // report page
    QFormLayout *m_reportForm = nullptr;
    QLineEdit *m_title = nullptr;
    QComboBox *m_paper = nullptr;
    QDoubleSpinBox *m_paperWidth = nullptr, *m_paperHeight = nullptr;
    QComboBox *m_pageOrientation = nullptr;
    QDoubleSpinBox *m_left = nullptr, *m_top = nullptr, *m_right = nullptr, *m_bottom = nullptr;
    QComboBox *m_master = nullptr;
    QCheckBox *m_printIfEmpty = nullptr;
};
