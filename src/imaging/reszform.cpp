// The resize dialog.
#include "reszform.h"

#include "cropform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TResizeForm::TResizeForm(QWidget *parent) : QDialog(parent)
{
    // The pointers kept in members stay valid for the dialog's life: the layouts set on the dialog
    // below reparent every widget to it.
    setObjectName(QStringLiteral("ResizeForm"));
    setWindowTitle(QStringLiteral("Tamaño"));
    WidthFld = new QLineEdit;
    WidthFld->setObjectName(QStringLiteral("WidthFld"));
    HeightFld = new QLineEdit;
    HeightFld->setObjectName(QStringLiteral("HeightFld"));
    InterpolatedCB = new QCheckBox(QStringLiteral("Interpolado"));
    InterpolatedCB->setObjectName(QStringLiteral("InterpolatedCB"));
    FilterCB = new QComboBox;
    FilterCB->setObjectName(QStringLiteral("FilterCB"));
    // filter() casts the current index straight to imageops::ResizeFilter, so these names must
    // keep that enum's order; index 0, Triangle, is the default.
    FilterCB->addItems({QStringLiteral("Triangle"), QStringLiteral("Hermite"), QStringLiteral("Bell"),
                        QStringLiteral("B-Spline"), QStringLiteral("Lanczos3"), QStringLiteral("Mitchell")});
    FilterCB->setCurrentIndex(0);
    DestFormatCB = new QComboBox;
    DestFormatCB->setObjectName(QStringLiteral("DestFormatCB"));
    // Each entry's index equals its ImageFormat code, from 0 to 5; propose() and destFormat() rely
    // on that to convert in both directions.
    for (int code = 0; code < 6; ++code)
        DestFormatCB->addItem(imageFormatName(ImageFormat(code)));
    filterLabel = new QLabel(QStringLiteral("Filtro"));
    formatLabel = new QLabel(QStringLiteral("Formato destino"));
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Ancho")), 0, 0);
    grid->addWidget(WidthFld, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Alto")), 1, 0);
    grid->addWidget(HeightFld, 1, 1);
    grid->addWidget(InterpolatedCB, 2, 0, 1, 2);
    grid->addWidget(filterLabel, 3, 0);
    grid->addWidget(FilterCB, 3, 1);
    grid->addWidget(formatLabel, 4, 0);
    grid->addWidget(DestFormatCB, 4, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(InterpolatedCB, &QCheckBox::toggled, this, &TResizeForm::InterpolatedCBClick);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // Run once here because toggled only fires on a change; the unchecked box thus starts with the
    // filter and format controls disabled.
    InterpolatedCBClick();
}

void TResizeForm::InterpolatedCBClick()
{
    const bool on = InterpolatedCB->isChecked();
    // The labels are disabled with their combo boxes so that they grey out together.
    for (QWidget *w : {static_cast<QWidget *>(FilterCB), static_cast<QWidget *>(DestFormatCB),
                       static_cast<QWidget *>(filterLabel), static_cast<QWidget *>(formatLabel)})
        w->setEnabled(on);
}

void TResizeForm::propose(int width, int height, ImageFormat format)
{
    WidthFld->setText(QString::number(width));
    HeightFld->setText(QString::number(height));
    // Selects the entry whose index is the format's code, as the list was built in code order.
    DestFormatCB->setCurrentIndex(int(format));
}

// Both sizes are parsed from the field text on each call, so they reflect any edit made after
// propose().
int TResizeForm::width() const { return integerFrom(WidthFld->text()); }
int TResizeForm::height() const { return integerFrom(HeightFld->text()); }
bool TResizeForm::interpolated() const { return InterpolatedCB->isChecked(); }
imageops::ResizeFilter TResizeForm::filter() const { return imageops::ResizeFilter(FilterCB->currentIndex()); }
ImageFormat TResizeForm::destFormat() const { return ImageFormat(DestFormatCB->currentIndex()); }
