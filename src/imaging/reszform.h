// TResizeForm, the resize dialog of the image utility: the new width and
// height in pixels and, when interpolated, the filter and the format of
// the result.
#pragma once

#include "graphic.h"
#include "imagetransforms.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class TResizeForm : public QDialog {
    Q_OBJECT
public:
    explicit TResizeForm(QWidget *parent = nullptr);

    // Proposes the image's size and format.
    void propose(int width, int height, ImageFormat format);
    // The numbers typed; ImageError for text that is no integer.
    int width() const;
    int height() const;
    bool interpolated() const;
    imageops::ResizeFilter filter() const;
    ImageFormat destFormat() const;

    QLineEdit *WidthFld;
    QLineEdit *HeightFld;
    QCheckBox *InterpolatedCB;
    QComboBox *FilterCB;
    QComboBox *DestFormatCB;

private:
    // The filter and format controls and their labels follow "Interpolado".
    void InterpolatedCBClick();

    QLabel *filterLabel;
    QLabel *formatLabel;
};
