#include "imaging/imageprinter.h"

#include "capturas.h"
#include "imaging/imageerror.h"
#include "imaging/imageregistry.h"
#include "imaging/poptform.h"
#include "mainformfixture.h"
#include "servidorcups.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// A 300 x 150 image at 100 dpi: 3 by 1.5 inches.
Graphic wideImage()
{
    QImage img(300, 150, QImage::Format_RGB32);
    img.fill(qRgb(200, 30, 30));
    Graphic g(img, ImageFormat::TrueColor);
    g.setResolution(100, 100);
    return g;
}

TEST(ImagePrinter, PrintRectangleOfEachMode)
{
    const QRectF page(0.25, 0.25, 8, 10.5); // centre (4.25, 5.5)
    const struct {
        PrintMode mode;
        QRectF expected;
    } cases[] = {
        {PrintMode::OriginalSize, {2.75, 4.75, 3, 1.5}},
        {PrintMode::WholePage, {0.25, 3.5, 8, 4}},
        {PrintMode::Width, {1.75, 4.25, 5, 2.5}},
        {PrintMode::Height, {1.25, 4.0, 6, 3}},
        {PrintMode::WidthAndHeight, {1.75, 4.0, 5, 3}},
        {PrintMode::Stretch, page},
    };
    for (const auto &c : cases) {
        const QRectF r = ImagePrinter(c.mode, 5, 3).printRect(wideImage(), page);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9) << int(c.mode);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9) << int(c.mode);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9) << int(c.mode);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9) << int(c.mode);
    }
    // Without a resolution the original size takes 96 dpi.
    QImage plain(96, 192, QImage::Format_RGB32);
    plain.fill(Qt::white);
    EXPECT_EQ(ImagePrinter(PrintMode::OriginalSize, 5, 3).printRect(Graphic(plain), QRectF(0, 0, 4, 6)),
              QRectF(1.5, 2, 1, 2));
}

using ImagePrinterPdf = testsupport::TempDirTest;

TEST_F(ImagePrinterPdf, PrintsIntoAPdfTurnedToLandscape)
{
    const QString file = path("imagen.pdf");
    {
        QPdfWriter writer(file);
        writer.setResolution(300);
        ImagePrinter(PrintMode::WholePage, 5, 3).print(writer, wideImage());
        EXPECT_EQ(writer.pageLayout().orientation(), QPageLayout::Landscape);
    }
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_GT(bytes.size(), 1000);
    EXPECT_TRUE(bytes.contains("/Image"));
    QPdfWriter empty(path("vacio.pdf"));
    EXPECT_THROW(ImagePrinter(PrintMode::WholePage, 5, 3).print(empty, Graphic()), ImageError);
}

using PrintOptionTest = MainFormTest;

TEST_F(PrintOptionTest, DialogDefaultsAndEnabling)
{
    const QString name = path("foto.png");
    ImageRegistry::instance().save(name, page(2, 30, 20));
    TMainForm window({name});
    QCoreApplication::processEvents();
    whenModal([](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Imprimir"));
        auto *form = qobject_cast<TPrintOptionForm *>(d);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->WholePageRB->isChecked());
        EXPECT_EQ(form->GetPrintMode(), PrintMode::WholePage);
        EXPECT_EQ(form->WidthFld->text(), QStringLiteral("5"));
        EXPECT_EQ(form->HeightFld->text(), QStringLiteral("3"));
        EXPECT_FALSE(form->WidthFld->isEnabled());
        EXPECT_FALSE(form->HeightFld->isEnabled());
        form->SpecificWidthRB->setChecked(true);
        EXPECT_TRUE(form->WidthFld->isEnabled());
        EXPECT_TRUE(form->WidthUpDown->isEnabled());
        EXPECT_FALSE(form->HeightFld->isEnabled());
        EXPECT_EQ(form->GetPrintMode(), PrintMode::Width);
        form->SpecificSizeRB->setChecked(true);
        EXPECT_TRUE(form->HeightFld->isEnabled());
        EXPECT_EQ(form->WidthUpDown->maximum(), 24);
        const struct {
            QRadioButton *rb;
            PrintMode mode;
        } modes[] = {{form->OriginalSizeRB, PrintMode::OriginalSize}, {form->SpecificHeightRB, PrintMode::Height},
                     {form->FitToPageRB, PrintMode::Stretch}, {form->WholePageRB, PrintMode::WholePage}};
        for (const auto &m : modes) {
            m.rb->setChecked(true);
            EXPECT_EQ(form->GetPrintMode(), m.mode);
        }
        captura(d, QStringLiteral("nuvralens-imprimir"));
        d->reject();
    });
    trigger(window, "PrintMenu");
    EXPECT_TRUE(messages().isEmpty());
}

class ImagePrinting : public MainFormTest {
protected:
    // Prints the shown image 5 inches wide through "Imprimir...": the option
    // dialog is answered, then the print system does the rest.
    void printFiveInchesWide(TMainForm &window)
    {
        whenModal([](QDialog *d) {
            auto *form = qobject_cast<TPrintOptionForm *>(d);
            ASSERT_NE(form, nullptr);
            form->SpecificWidthRB->setChecked(true);
            d->accept();
        });
        trigger(window, "PrintMenu");
    }
};

// With no printer installed "Imprimir..." asks for a PDF file through the
// print dialog and prints the image there at the size asked for; cancelled,
// nothing is printed and nothing is said.
TEST_F(ImagePrinting, WithoutAnyPrinterTheImagePrintsToAPdfFile)
{
    testsupport::SinImpresoras sinimpresoras;
    const QString name = path("foto.png");
    ImageRegistry::instance().save(name, page(2, 30, 20));
    TMainForm window({name});
    QCoreApplication::processEvents();

    testsupport::alimprimir(QString());
    printFiveInchesWide(window);
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();

    const QString pdf = path("imagen.pdf");
    testsupport::alimprimir(pdf);
    printFiveInchesWide(window);
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
    // 30 pixels over 5 inches, on a page turned for a wide image.
    const QList<QPointF> dpi = testsupport::resolucionimagenes(pdf);
    ASSERT_EQ(dpi.size(), 1);
    EXPECT_NEAR(dpi[0].x(), 6.0, 0.1);
    const QSizeF pagina = testsupport::tamanopagina(pdf);
    EXPECT_GT(pagina.width(), pagina.height());
}

// "Configuración impresora ..." opens the print dialog, its button "Aceptar"
// (it prints nothing), with no printer installed; the file named there is
// the one "Imprimir..." proposes next, and asks for.
TEST_F(ImagePrinting, WithoutAnyPrinterTheSetUpDialogNamesTheFile)
{
    testsupport::SinImpresoras sinimpresoras;
    const QString name = path("foto.png");
    ImageRegistry::instance().save(name, page(2, 30, 20));
    TMainForm window({name});
    QCoreApplication::processEvents();
    const QString pdf = path("elegido.pdf");
    QString titulo, boton;
    testsupport::alimprimir(pdf, &titulo, nullptr, &boton);
    trigger(window, "PrintSetupMenu");
    EXPECT_EQ(titulo, QStringLiteral("Configuración impresora"));
    EXPECT_EQ(boton, QStringLiteral("Aceptar"));
    EXPECT_FALSE(QFile::exists(pdf));
    QString propuesto;
    testsupport::alimprimir(pdf, nullptr, &propuesto);
    printFiveInchesWide(window);
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
    EXPECT_EQ(propuesto, pdf);
    EXPECT_EQ(testsupport::resolucionimagenes(pdf).size(), 1);
}

// "Configuración impresora ..." with no printer, its file output naming a
// file that is already there, closed with a click on "Aceptar": nothing asks
// whether to overwrite it (the set-up writes nothing) and the file stays as
// it was.
TEST_F(ImagePrinting, SetUpOverAnExistingFileAsksNothing)
{
    testsupport::SinImpresoras sinimpresoras;
    const QString name = path("foto.png");
    ImageRegistry::instance().save(name, page(2, 30, 20));
    TMainForm window({name});
    QCoreApplication::processEvents();
    const QString existing = path("print.pdf");
    ASSERT_TRUE(testsupport::writeFile(existing, "anterior"));
    QStringList questions;
    QString title;
    bool clicked = false, closedByTheClick = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            questions << box->text();
            box->reject();
            return;
        }
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (clicked || !dialog || !dialog->isVisible())
            return;
        clicked = true;
        title = dialog->windowTitle();
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (!printers || !file || !buttons) {
            ADD_FAILURE() << "the print dialog has no file output";
            dialog->reject();
            return;
        }
        printers->setCurrentIndex(printers->count() - 1);
        file->setText(existing);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        closedByTheClick = !dialog->isVisible();
        if (!closedByTheClick)
            dialog->reject();
    });
    watch.start();
    trigger(window, "PrintSetupMenu");
    watch.stop();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(title, QStringLiteral("Configuración impresora"));
    EXPECT_TRUE(questions.isEmpty()) << questions.join("|").toStdString();
    EXPECT_TRUE(closedByTheClick);
    EXPECT_EQ(testsupport::readFile(existing), QByteArray("anterior"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
}

// Two prints in a row to PDF files: the second asks for its file again
// (offering the first), so the first is never written over unasked; a
// second print whose dialog is cancelled leaves the first file as it was.
TEST_F(ImagePrinting, EveryPrintToAFileAsksForItsFile)
{
    testsupport::SinImpresoras sinimpresoras;
    const QString name = path("foto.png");
    ImageRegistry::instance().save(name, page(2, 30, 20));
    TMainForm window({name});
    QCoreApplication::processEvents();
    const QString first = path("primera.pdf"), second = path("segunda.pdf");
    testsupport::alimprimir(first);
    printFiveInchesWide(window);
    ASSERT_TRUE(QFile::exists(first));
    const QDateTime written = QFileInfo(first).lastModified();
    const qint64 size = QFileInfo(first).size();

    QString propuesto;
    testsupport::alimprimir(QString(), nullptr, &propuesto);
    printFiveInchesWide(window);
    EXPECT_EQ(propuesto, first);
    EXPECT_EQ(QFileInfo(first).lastModified(), written);
    EXPECT_EQ(QFileInfo(first).size(), size);

    testsupport::alimprimir(second, nullptr, &propuesto);
    printFiveInchesWide(window);
    EXPECT_EQ(propuesto, first);
    EXPECT_EQ(testsupport::resolucionimagenes(second).size(), 1);
    EXPECT_EQ(QFileInfo(first).lastModified(), written);
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
}

// The image through a real print system: a private CUPS server whose PDF
// queue is the default printer. The page that comes out holds the picture at
// the scale asked for.
TEST_F(ImagePrinting, PrintsThroughACupsQueue)
{
    testsupport::ServidorCups cups;
    if (!cups.enMarcha())
        GTEST_SKIP() << "cupsd cannot start here: " << cups.error().toStdString();
    const QString name = path("foto.png");
    Graphic foto = page(2, 300, 200);
    ImageRegistry::instance().save(name, foto);
    TMainForm window({name});
    QCoreApplication::processEvents();
    printFiveInchesWide(window);
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
    const QStringList pdf = cups.esperarpdf(1);
    ASSERT_EQ(pdf.size(), 1) << cups.registro().toStdString();
    // 300 pixels over 5 inches: 60 dots per inch.
    const QList<QPointF> dpi = testsupport::resolucionimagenes(pdf[0]);
    ASSERT_EQ(dpi.size(), 1);
    EXPECT_NEAR(dpi[0].x(), 60.0, 1.0);
    EXPECT_NEAR(dpi[0].y(), 60.0, 1.0);
    // A4, turned for the wide picture.
    const QSizeF pagina = testsupport::tamanopagina(pdf[0]);
    EXPECT_NEAR(std::max(pagina.width(), pagina.height()), 841.9, 1.0);
    EXPECT_NEAR(std::min(pagina.width(), pagina.height()), 595.3, 1.0);
}

} // namespace
