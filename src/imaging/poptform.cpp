// The print option dialog.
#include "poptform.h"

#include "imageerror.h"
#include "updown.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Leading and trailing spaces are trimmed and a comma is taken as the decimal point, so " 2,5"
// gives 2.5. Text that is no number, or that gives infinity or NaN, raises ImageError quoting the
// text as typed. No range is checked here, so zero or negative values pass.
double inchesFrom(const QString &text)
{
    bool ok = false;
    const double value = QString(text.trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw ImageError(QStringLiteral("'%1' no es un valor de coma flotante válido").arg(text));
    return value;
}

} // namespace

TPrintOptionForm::TPrintOptionForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintOptionForm"));
    setWindowTitle(QStringLiteral("Imprimir"));
    // Every button ends up in the same group box layout, so as siblings Qt makes them mutually
    // exclusive.
    auto radio = [this](const QString &caption, const char *name) {
        auto *rb = new QRadioButton(caption);
        rb->setObjectName(QString::fromLatin1(name));
        return rb;
    };
    WholePageRB = radio(QStringLiteral("Página entera"), "WholePageRB");
    OriginalSizeRB = radio(QStringLiteral("Tamaño original"), "OriginalSizeRB");
    FitToPageRB = radio(QStringLiteral("&Encajar en página"), "FitToPageRB");
    SpecificWidthRB = radio(QStringLiteral("Ancho especifico"), "SpecificWidthRB");
    SpecificHeightRB = radio(QStringLiteral("Alto especifico"), "SpecificHeightRB");
    SpecificSizeRB = radio(QStringLiteral("Alto y ancho especifico"), "SpecificSizeRB");
    // Whole page is checked at the start, which is also what GetPrintMode returns as its fallback.
    WholePageRB->setChecked(true);
    auto *box = new QGroupBox(QStringLiteral("Tamaño"));
    auto *boxLayout = new QVBoxLayout(box);
    for (QRadioButton *rb : {WholePageRB, OriginalSizeRB, FitToPageRB, SpecificWidthRB, SpecificHeightRB, SpecificSizeRB})
        boxLayout->addWidget(rb);

    WidthFld = new QLineEdit(QStringLiteral("5"));
    WidthFld->setObjectName(QStringLiteral("WidthFld"));
    HeightFld = new QLineEdit(QStringLiteral("3"));
    HeightFld->setObjectName(QStringLiteral("HeightFld"));
    WidthUpDown = new UpDown(WidthFld);
    WidthUpDown->setObjectName(QStringLiteral("WidthUpDown"));
    HeightUpDown = new UpDown(HeightFld);
    HeightUpDown->setObjectName(QStringLiteral("HeightUpDown"));
    // Both spinners run from 1 to 24, and their starting positions match the fields' initial texts
    // of 5 and 3.
    for (UpDown *ud : {WidthUpDown, HeightUpDown})
        ud->setRange(1, 24);
    WidthUpDown->setPosition(5);
    HeightUpDown->setPosition(3);
    widthLabel = new QLabel(QStringLiteral("Ancho (pulgadas)"));
    heightLabel = new QLabel(QStringLiteral("Alto(pulgadas)"));
    auto *sizes = new QGridLayout;
    sizes->addWidget(widthLabel, 0, 0);
    sizes->addWidget(WidthFld, 0, 1);
    sizes->addWidget(WidthUpDown, 0, 2);
    sizes->addWidget(heightLabel, 1, 0);
    sizes->addWidget(HeightFld, 1, 1);
    sizes->addWidget(HeightUpDown, 1, 2);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(sizes);
    layout->addWidget(buttons);
    // A change of choice toggles two buttons, so RBClick runs twice; it depends only on the
    // checked states, so both calls leave the same result.
    for (QRadioButton *rb : {WholePageRB, OriginalSizeRB, FitToPageRB, SpecificWidthRB, SpecificHeightRB, SpecificSizeRB})
        connect(rb, &QRadioButton::toggled, this, &TPrintOptionForm::RBClick);
    // Called once so the controls start in the state of the default mode: with Whole page checked,
    // all width and height controls are disabled.
    RBClick();
}

// The width controls are enabled for Specific width and for Width and height, and the height
// controls for Specific height and for Width and height.
void TPrintOptionForm::RBClick()
{
    const bool width = SpecificWidthRB->isChecked() || SpecificSizeRB->isChecked();
    const bool height = SpecificHeightRB->isChecked() || SpecificSizeRB->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(WidthFld), static_cast<QWidget *>(widthLabel),
                       static_cast<QWidget *>(WidthUpDown)})
        w->setEnabled(width);
    for (QWidget *w : {static_cast<QWidget *>(HeightFld), static_cast<QWidget *>(heightLabel),
                       static_cast<QWidget *>(HeightUpDown)})
        w->setEnabled(height);
}

// The buttons are exclusive, so at most one test succeeds and the order does not matter. Whole
// page, or no checked button, falls through to WholePage.
PrintMode TPrintOptionForm::GetPrintMode() const
{
    if (OriginalSizeRB->isChecked())
        return PrintMode::OriginalSize;
    if (SpecificWidthRB->isChecked())
        return PrintMode::Width;
    if (SpecificHeightRB->isChecked())
        return PrintMode::Height;
    if (SpecificSizeRB->isChecked())
        return PrintMode::WidthAndHeight;
    if (FitToPageRB->isChecked())
        return PrintMode::Stretch;
    return PrintMode::WholePage;
}

// The field's current text is parsed whatever mode is checked, even while the field is disabled.
double TPrintOptionForm::widthInches() const
{
    return inchesFrom(WidthFld->text());
}

double TPrintOptionForm::heightInches() const
{
    return inchesFrom(HeightFld->text());
}
