// The dialogs of the image operations, driven through the window's menu.
#include "capturas.h"
#include "imaging/imageregistry.h"
#include "mainformfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

using ImageDialogsTest = MainFormTest;

// Finds the dialog's child of type T by its object name; a missing child is reported with that
// name as a non-fatal failure, and null is returned.
template <typename T>
T *child(QDialog *dialog, const char *name)
{
    T *w = dialog->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

TEST_F(ImageDialogsTest, CropByMargins)
{
    const QString name = path("foto.png");
    // The dialog's size fields later show this page as 30 by 20 points.
    ImageRegistry::instance().save(name, page(4, 30, 20));
    TMainForm window({name});
    QCoreApplication::processEvents();
    const Graphic before = view(window)->image();

    // Margins 0, 0, 0, 0 keep the whole image.
    whenModal([](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Crop"));
        EXPECT_EQ(child<QLineEdit>(d, "LeftFld")->text(), QStringLiteral("0"));
        captura(d, QStringLiteral("nuvralens-crop"));
        d->accept();
    });
    trigger(window, "CropMenu");
    EXPECT_TRUE(view(window)->image() == before);

    // Only the fields set here change.
    whenModal([](QDialog *d) {
        child<QLineEdit>(d, "LeftFld")->setText("1");
        child<QLineEdit>(d, "TopFld")->setText("2");
        child<QLineEdit>(d, "RightFld")->setText("3");
        child<QLineEdit>(d, "BottomFld")->setText("4");
        d->accept();
    });
    trigger(window, "CropMenu");
    // 30 wide less left 1 and right 3 gives 26; 20 high less top 2 and bottom 4 gives 14.
    EXPECT_EQ(view(window)->image().image().size(), QSize(26, 14));
    // The crop's top-left point is the original's point at left margin 1, top margin 2.
    EXPECT_EQ(view(window)->image().image().pixel(0, 0), before.image().pixel(1, 2));

    // Nothing left: refused, nothing changes.
    const Graphic cropped = view(window)->image();
    // The image is now 26 wide, so 20 plus 6 leaves no width at all.
    whenModal([](QDialog *d) {
        child<QLineEdit>(d, "LeftFld")->setText("20");
        child<QLineEdit>(d, "RightFld")->setText("6");
        d->accept();
    });
    // Queued before the trigger so the refusal's message box is answered with Ok and recorded in
    // messages().
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "CropMenu");
    EXPECT_TRUE(messages().last().endsWith("Invalid crop parameters")) << messages().last().toStdString();
    EXPECT_TRUE(view(window)->image() == cropped);
    // Cancel abandons silently.
    whenModal([](QDialog *d) { d->reject(); });
    trigger(window, "CropMenu");
    EXPECT_TRUE(view(window)->image() == cropped);
}

TEST_F(ImageDialogsTest, FormatConversionDefaultsToTrueColour)
{
    const QString name = path("foto.png");
    ImageRegistry::instance().save(name, page(4, 30, 20));
    TMainForm window({name});
    QCoreApplication::processEvents();
    const ImageFormat original = view(window)->image().format();
    // A page already in true colour would have its own button disabled, and the conversion could
    // not be seen.
    ASSERT_NE(original, ImageFormat::TrueColor);
    whenModal([original](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Conversión"));
        const char *names[6] = {"BlackWhiteRB", "Gray16RB", "Gray256RB", "Color16RB", "Color256RB", "TrueColorRB"};
        for (int i = 0; i < 6; ++i) {
            // Names follow ImageFormat's order, so index i is that format's code; only the current
            // format's button is disabled, and none starts checked.
            EXPECT_EQ(child<QRadioButton>(d, names[i])->isEnabled(), i != int(original)) << names[i];
            EXPECT_FALSE(child<QRadioButton>(d, names[i])->isChecked());
        }
        captura(d, QStringLiteral("nuvralens-conversion"));
        d->accept();
    });
    trigger(window, "FormatConversionMenu");
    // Accepted with no button checked, the conversion still goes to true colour.
    EXPECT_EQ(view(window)->image().format(), ImageFormat::TrueColor);

    whenModal([](QDialog *d) {
        child<QRadioButton>(d, "Color16RB")->setChecked(true);
        child<QCheckBox>(d, "DitherCB")->setChecked(true);
        child<QCheckBox>(d, "QuantizeCB")->setChecked(true);
        d->accept();
    });
    trigger(window, "FormatConversionMenu");
    EXPECT_EQ(view(window)->image().format(), ImageFormat::Color16);
}

TEST_F(ImageDialogsTest, ResizeFollowsInterpolated)
{
    const QString name = path("foto.png");
    // Converted first so that the destination format box starts on true colour.
    ImageRegistry::instance().save(name, page(4, 30, 20).converted(ImageFormat::TrueColor));
    TMainForm window({name});
    QCoreApplication::processEvents();

    // Without "Interpolado" the filter and format are off and ignored.
    whenModal([](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Tamaño"));
        EXPECT_EQ(child<QLineEdit>(d, "WidthFld")->text(), QStringLiteral("30"));
        EXPECT_EQ(child<QLineEdit>(d, "HeightFld")->text(), QStringLiteral("20"));
        EXPECT_EQ(child<QComboBox>(d, "DestFormatCB")->currentIndex(), int(ImageFormat::TrueColor));
        EXPECT_EQ(child<QComboBox>(d, "FilterCB")->currentText(), QStringLiteral("Triangle"));
        EXPECT_FALSE(child<QComboBox>(d, "FilterCB")->isEnabled());
        EXPECT_FALSE(child<QComboBox>(d, "DestFormatCB")->isEnabled());
        child<QComboBox>(d, "DestFormatCB")->setCurrentIndex(0);
        child<QLineEdit>(d, "WidthFld")->setText("60");
        child<QLineEdit>(d, "HeightFld")->setText("40");
        captura(d, QStringLiteral("nuvralens-resize"));
        d->accept();
    });
    trigger(window, "ResizeMenu");
    EXPECT_EQ(view(window)->image().image().size(), QSize(60, 40));
    EXPECT_EQ(view(window)->image().format(), ImageFormat::TrueColor);
    EXPECT_TRUE(messages().isEmpty());

    // To 256 colours: the warning, then the resize.
    whenModal([](QDialog *d) {
        // Checking "InterpolatedCB" enables the filter and destination format boxes.
        child<QCheckBox>(d, "InterpolatedCB")->setChecked(true);
        EXPECT_TRUE(child<QComboBox>(d, "FilterCB")->isEnabled());
        child<QComboBox>(d, "FilterCB")->setCurrentIndex(4);
        child<QComboBox>(d, "DestFormatCB")->setCurrentIndex(int(ImageFormat::Color256));
        // Height keeps the 40 of the previous resize, giving 45 by 40.
        child<QLineEdit>(d, "WidthFld")->setText("45");
        d->accept();
    });
    // Answers the 16 or 256 colour warning shown before the resize.
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "ResizeMenu");
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains("Cuando se convierte 16 o 256 colores es")) << messages()[0].toStdString();
    // The warning shows the warning icon, not an error one.
    EXPECT_EQ(ui->shown().last().icon, MessageIcon::Warning);
    EXPECT_EQ(view(window)->image().image().size(), QSize(45, 40));
    EXPECT_EQ(view(window)->image().format(), ImageFormat::Color256);

    // A size that gives no image is refused before anything changes.
    const Graphic shown = view(window)->image();
    whenModal([](QDialog *d) {
        // Width 0 gives no image.
        child<QLineEdit>(d, "WidthFld")->setText("0");
        d->accept();
    });
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "ResizeMenu");
    EXPECT_TRUE(view(window)->image() == shown);
    // Undo reverts the 45 by 40, 256 colour resize to 60 by 40, so the refused attempt left no
    // undo step of its own.
    trigger(window, "UndoMenu");
    EXPECT_EQ(view(window)->image().image().size(), QSize(60, 40));
}

} // namespace
