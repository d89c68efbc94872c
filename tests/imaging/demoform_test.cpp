#include "common/metafile.h"
#include "imaging/imageregistry.h"
#include "capturas.h"
#include "imagesamples.h"
#include "metafilesamples.h"
#include "mainformfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

const QString askSave = "Atención: La imagen no esta guardada. ¿ Guardarla ahora ?";

using TMainFormTest = MainFormTest;

TEST_F(TMainFormTest, StartsWithThreePageTiffAskingToLoadThem)
{
    const QString file = writePages("three.tif", 3);
    ui->answerMessage(MessageButton::No);
    TMainForm window({file});
    QCoreApplication::processEvents();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains("Este archivo contiene 3 imagenes.")) << messages()[0].toStdString();
    EXPECT_TRUE(messages()[0].contains("¿ Cargar todas las imagenes en memoria ?"));
    EXPECT_EQ(window.windowTitle(), file);
    EXPECT_EQ(pageEdit(window)->text(), "1");
    EXPECT_EQ(pageUpDown(window)->minimum(), 1);
    EXPECT_EQ(pageUpDown(window)->maximum(), 3);
    EXPECT_TRUE(view(window)->image() == page(1));
    EXPECT_EQ(view(window)->imageCount(), 1);
    EXPECT_FALSE(action(window, "AnimatedMenu")->isEnabled());
}

TEST_F(TMainFormTest, LoadingAllPagesAllowsAnimation)
{
    const QString file = writePages("anim.dcx", 3);
    ui->answerMessage(MessageButton::Yes);
    TMainForm window({file});
    QCoreApplication::processEvents();
    EXPECT_EQ(view(window)->imageCount(), 3);
    EXPECT_TRUE(action(window, "AnimatedMenu")->isEnabled());
    pageUpDown(window)->step(1);
    EXPECT_EQ(view(window)->currentIndex(), 1);
    pageUpDown(window)->step(-1);
    pageUpDown(window)->step(-1); // wraps to the last page
    EXPECT_EQ(pageEdit(window)->text(), "3");
    EXPECT_TRUE(view(window)->image() == page(3));
}

TEST_F(TMainFormTest, CommaInPageBoxIsIgnored)
{
    const QString file = writePages("many.tif", 13);
    ui->answerMessage(MessageButton::No);
    TMainForm window({file});
    QCoreApplication::processEvents();
    QLineEdit *box = pageEdit(window);
    box->selectAll();
    QTest::keyClicks(box, "1,2");
    EXPECT_TRUE(view(window)->image() == page(12));
    box->selectAll();
    ui->answerMessage(MessageButton::Ok);
    QTest::keyClicks(box, "x");
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1].contains("'x' no es un valor entero válido")) << messages()[1].toStdString();
    // Edits of a page of a multi-page file are not asked about.
    view(window)->setSelection(QRect(0, 0, 5, 5));
    trigger(window, "CroptoSelectionMenu");
    EXPECT_TRUE(window.close());
    EXPECT_EQ(messages().size(), 2);
}

// A number that names no page of the file does nothing, whether one page or
// all of them are loaded: the box keeps the file's range, the page shown
// stays, the file is still the one shown (edits are not asked about), and
// the next page typed or stepped to shows. Leaving the box puts back the
// number of the page in view.
TEST_F(TMainFormTest, TypedPageOutOfRangeChangesNothing)
{
    const QString file = writePages("pages.tif", 3);
    for (const bool loadAll : {false, true}) {
        SCOPED_TRACE(loadAll ? "every page loaded" : "one page loaded");
        ui->answerMessage(loadAll ? MessageButton::Yes : MessageButton::No);
        TMainForm window({file});
        QCoreApplication::processEvents();
        const qsizetype shownMessages = messages().size();
        QLineEdit *box = pageEdit(window);
        auto unchanged = [&](const char *typed, int shownPage) {
            EXPECT_EQ(pageUpDown(window)->minimum(), 1) << typed;
            EXPECT_EQ(pageUpDown(window)->maximum(), 3) << typed;
            EXPECT_TRUE(view(window)->image() == page(shownPage)) << typed;
            EXPECT_EQ(window.windowTitle(), file) << typed;
            EXPECT_EQ(messages().size(), shownMessages) << typed;
        };
        box->selectAll();
        QTest::keyClicks(box, "3");
        ASSERT_TRUE(view(window)->image() == page(3));
        const char *outside[] = {"5", "0", "99999"};
        for (const char *typed : outside) {
            box->selectAll();
            QTest::keyClicks(box, typed);
            EXPECT_EQ(box->text(), QString::fromLatin1(typed));
            unchanged(typed, 3);
        }
        // Paging on: Up from the last page wraps to the first.
        QTest::keyClick(box, Qt::Key_Up);
        EXPECT_EQ(box->text(), "1");
        unchanged("Up", 1);
        // "12" on the way to nothing: page 1 stays until the 2 goes.
        QTest::keyClicks(box, "2");
        unchanged("12", 1);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, "2");
        unchanged("12 again", 1);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(box->text(), "1");
        QTest::keyClick(box, Qt::Key_Down); // wraps to the last page
        unchanged("Down", 3);
        box->selectAll();
        QTest::keyClicks(box, "2");
        unchanged("2", 2);
        // Still the file's page: an edit is not asked about on closing.
        view(window)->setSelection(QRect(0, 0, 5, 5));
        trigger(window, "CroptoSelectionMenu");
        EXPECT_TRUE(window.close());
        EXPECT_EQ(messages().size(), shownMessages);
    }
}

TEST_F(TMainFormTest, SaveAsRefusedKeepsThePreviousFile)
{
    const QString first = path("first.png");
    const QString other = path("other.png");
    ImageRegistry::instance().save(first, page(1, 30, 20));
    ImageRegistry::instance().save(other, page(2, 30, 20));
    const QByteArray otherBefore = testsupport::readFile(other);
    TMainForm window({first});
    QCoreApplication::processEvents();
    view(window)->setSelection(QRect(2, 2, 10, 8));
    trigger(window, "CroptoSelectionMenu");

    ui->answerSaveFile(other);
    ui->answerMessage(MessageButton::No);
    trigger(window, "SaveAsMenu");
    EXPECT_EQ(messages().last(), QStringLiteral("Atención: File %1 ya existe.\n ¿ Sobre escribir ?").arg(other));
    EXPECT_EQ(testsupport::readFile(other), otherBefore);
    EXPECT_EQ(window.windowTitle(), first);

    trigger(window, "SaveMenu");
    EXPECT_EQ(testsupport::readFile(other), otherBefore);
    EXPECT_EQ(ImageRegistry::instance().read(first).width(), 10);
    EXPECT_TRUE(window.close()); // saved: nothing to ask
}

// The hidden files in folder: work files left behind.
QStringList hiddenFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\."));
}

// The last message (or dialog) shown, or an empty one when none was.
ScriptedUiServices::Shown lastShown(const ScriptedUiServices &ui)
{
    return ui.shown().isEmpty() ? ScriptedUiServices::Shown{} : ui.shown().last();
}

// An image larger than the chosen format holds is refused before anything
// is written, saved as a new file or added as a page, in one message naming
// the file, the image's size and the format's limit: the file already of
// that name stays byte for byte, the caption, the page box and the file
// "Guardar" writes to stay too, and nothing is left beside it. Saving it in
// a format that holds it works next.
TEST_F(TMainFormTest, ImageLargerThanTheFormatHoldsIsNotWritten)
{
    using imagesamples::sample;
    const struct {
        const char *target;
        const char *item;
        Graphic image;
        const char *told; // after "No se puede guardar la imagen en <target>: "
    } cases[] = {
        {"ancho.pcx", "SaveAsMenu", sample(ImageFormat::BlackWhite, 114912, 1),
         "mide 114.912 x 1 puntos y el formato PCX admite como máximo 65.535 x 65.535 puntos"},
        {"alto.dcx", "SaveAsMenu", sample(ImageFormat::BlackWhite, 1, 65536),
         "mide 1 x 65.536 puntos y el formato DCX admite como máximo 65.535 x 65.535 puntos"},
        // An 8-bit line of an odd width would need 65,536 bytes.
        {"gris.pcx", "SaveAsMenu", sample(ImageFormat::Gray256, 65535, 1),
         "mide 65.535 x 1 puntos y el formato PCX admite como máximo 65.534 x 65.535 puntos"},
        {"gris.jpg", "SaveAsMenu", sample(ImageFormat::Gray256, 65501, 1),
         "mide 65.501 x 1 puntos y el formato JPEG admite como máximo 65.500 x 65.500 puntos"},
        {"color.jpeg", "SaveAsMenu", sample(ImageFormat::TrueColor, 1, 65501),
         "mide 1 x 65.501 puntos y el formato JPEG admite como máximo 65.500 x 65.500 puntos"},
        {"color.tif", "SaveAsMenu", sample(ImageFormat::TrueColor, 65501, 1),
         "mide 65.501 x 1 puntos y el formato TIFF con compresión JPEG (True Color) admite como máximo "
         "65.500 puntos de ancho"},
        {"paginas.dcx", "AppendtoDCXMenu", sample(ImageFormat::BlackWhite, 114912, 1),
         "mide 114.912 x 1 puntos y el formato DCX admite como máximo 65.535 x 65.535 puntos"},
        {"paginas.tif", "AppendtoTIFFMenu", sample(ImageFormat::TrueColor, 65501, 1),
         "mide 65.501 x 1 puntos y el formato TIFF con compresión JPEG (True Color) admite como máximo "
         "65.500 puntos de ancho"},
    };
    const ImageRegistry &registry = ImageRegistry::instance();
    TMainForm window;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        const bool append = QByteArray(c.item) != "SaveAsMenu";
        const QString target = append ? writePages(QString::fromLatin1(c.target), 2) : path(c.target);
        if (!append)
            registry.save(target, page(1));
        const QByteArray before = testsupport::readFile(target);
        const QString source = path(QStringLiteral("fuente-%1.png").arg(QFileInfo(target).fileName()));
        registry.save(source, c.image);
        window.OpenImageFile(source);
        ASSERT_TRUE(view(window)->image() == c.image);

        if (append) {
            ui->answerOpenFile(target);
        } else {
            ui->answerSaveFile(target);
            ui->answerMessage(MessageButton::Yes); // overwrite
        }
        ui->answerMessage(MessageButton::Ok);
        trigger(window, c.item);
        EXPECT_EQ(lastShown(*ui).icon, MessageIcon::Error);
        EXPECT_EQ(lastShown(*ui).text.toStdString(),
                  QStringLiteral("No se puede guardar la imagen en %1: %2")
                      .arg(target, QString::fromUtf8(c.told))
                      .toStdString());
        EXPECT_EQ(testsupport::readFile(target), before);
        EXPECT_EQ(window.windowTitle().toStdString(), source.toStdString());
        EXPECT_EQ(pageUpDown(window)->maximum(), 1);
        EXPECT_TRUE(view(window)->image() == c.image);
        EXPECT_EQ(hiddenFiles(tempDir.path()).join(' ').toStdString(), "");
        // "Guardar" still writes to the file the image came from.
        trigger(window, "SaveMenu");
        EXPECT_TRUE(registry.read(source) == c.image);
        EXPECT_EQ(testsupport::readFile(target), before);
    }

    // Another format holds the last one.
    ui->answerSaveFile(path("color.png"));
    trigger(window, "SaveAsMenu");
    EXPECT_EQ(window.windowTitle(), path("color.png"));
    EXPECT_TRUE(registry.read(path("color.png")) == sample(ImageFormat::TrueColor, 65501, 1));
    EXPECT_TRUE(window.close());
}

// "Guardar" of an image that an edit made too large for its own file is
// refused the same way: the file stays, the image stays unsaved (closing
// asks), and "Guardar como" in another format saves it.
TEST_F(TMainFormTest, EditedImageTooLargeForItsFileIsNotSaved)
{
    // 8 bits a point, one column of 65,535: turned, one line too wide for PCX.
    const QString file = path("columna.pcx");
    ImageRegistry::instance().save(file, imagesamples::sample(ImageFormat::Gray256, 1, 65535));
    const QByteArray before = testsupport::readFile(file);
    TMainForm window({file});
    QCoreApplication::processEvents();
    trigger(window, "Rotate90Menu");
    ASSERT_EQ(view(window)->image().image().size(), QSize(65535, 1));
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "SaveMenu");
    EXPECT_EQ(lastShown(*ui).text.toStdString(),
              QStringLiteral("No se puede guardar la imagen en %1: mide 65.535 x 1 puntos y el formato PCX admite "
                             "como máximo 65.534 x 65.535 puntos").arg(file).toStdString());
    EXPECT_EQ(testsupport::readFile(file), before);
    EXPECT_EQ(window.windowTitle(), file);
    // Closing asks; "Sí" saves to the same file, is refused again, and the
    // window stays open with the image.
    ui->answerMessage(MessageButton::Yes);
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(window.close());
    ASSERT_EQ(messages().size(), 3);
    EXPECT_EQ(messages()[1], askSave);
    EXPECT_EQ(testsupport::readFile(file), before);

    ui->answerSaveFile(path("columna.tif"));
    trigger(window, "SaveAsMenu");
    EXPECT_EQ(window.windowTitle(), path("columna.tif"));
    EXPECT_TRUE(ImageRegistry::instance().read(path("columna.tif")) == view(window)->image());
    EXPECT_TRUE(window.close()); // saved: nothing to ask
}

// What the utility writes wider or taller than 65,535 points, it opens
// again whole: PNG keeps 31-bit sides, TIFF and BMP 32-bit ones.
TEST_F(TMainFormTest, OpensTheWideAndTallFilesItWrites)
{
    using imagesamples::sample;
    const struct {
        const char *name;
        Graphic image;
    } cases[] = {
        {"ancho.png", sample(ImageFormat::BlackWhite, 114912, 1)},
        {"alto.png", sample(ImageFormat::Gray256, 1, 70000)},
        {"ancho.tif", sample(ImageFormat::BlackWhite, 70000, 1)},
        {"alto.tif", sample(ImageFormat::Gray16, 1, 70000)},
        {"ancho.bmp", sample(ImageFormat::Color256, 70000, 1)},
    };
    TMainForm window;
    for (const auto &c : cases) {
        const QString name = path(QString::fromLatin1(c.name));
        SCOPED_TRACE(c.name);
        ImageRegistry::instance().save(name, c.image);
        ui->answerOpenFile(name);
        trigger(window, "OpenMenu");
        EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
        EXPECT_TRUE(view(window)->image() == c.image);
        EXPECT_EQ(window.windowTitle(), name);
        EXPECT_EQ(window.findChild<QLabel *>("XLbl")->text(), QString::number(c.image.width()));
        EXPECT_EQ(window.findChild<QLabel *>("YLbl")->text(), QString::number(c.image.height()));
    }
}

// A save that fails on the disk names the user's file and the system's
// reason, never the hidden work file beside it; the earlier file stays,
// and so do the caption and the image's unsaved state.
TEST_F(TMainFormTest, FailedSaveNamesTheFileAndTheReason)
{
    // Points that differ from one to the next: no format packs them into
    // the little room the disk has left.
    const QByteArray noise = testsupport::varyingBytes(200 * 150 * 3, 7);
    const QImage picture(reinterpret_cast<const uchar *>(noise.constData()), 200, 150, 600, QImage::Format_RGB888);
    const QString source = path("fuente.png");
    ImageRegistry::instance().save(source, Graphic(picture.convertToFormat(QImage::Format_RGB32)));
    TMainForm window({source});
    QCoreApplication::processEvents();
    trigger(window, "NegativeMenu");
    for (const char *extension : {"tif", "jpg", "png", "bmp", "pcx", "dcx"}) {
        const QString target = path(QStringLiteral("destino.") + extension);
        SCOPED_TRACE(target.toStdString());
        ImageRegistry::instance().save(target, page(1));
        const QByteArray before = testsupport::readFile(target);
        ui->answerSaveFile(target);
        ui->answerMessage(MessageButton::Yes); // overwrite
        ui->answerMessage(MessageButton::Ok);
        {
            testsupport::FullDisk full(4096);
            trigger(window, "SaveAsMenu");
        }
        EXPECT_EQ(lastShown(*ui).text.toStdString(),
                  QStringLiteral("No se puede escribir el archivo %1: el archivo es demasiado grande para el disco")
                      .arg(target).toStdString());
        EXPECT_EQ(testsupport::readFile(target), before);
        EXPECT_EQ(window.windowTitle().toStdString(), source.toStdString());
        EXPECT_EQ(hiddenFiles(tempDir.path()).join(' ').toStdString(), "");
    }
    ui->answerMessage(MessageButton::No);
    EXPECT_TRUE(window.close());
    EXPECT_EQ(messages().last(), askSave);
}

// Pages added to a file that is cut short or no file of its format are
// refused naming that file and why, never the work file; the file stays.
TEST_F(TMainFormTest, AppendToADamagedFileNamesTheFileAndTheReason)
{
    const QString whole = writePages("entera.tif", 2);
    const QByteArray bytes = testsupport::readFile(whole);
    const struct {
        const char *name;
        const char *item;
        QByteArray contents;
        const char *told; // after the file's name
    } cases[] = {
        {"cortada.tif", "AppendtoTIFFMenu", bytes.left(bytes.size() * 6 / 10),
         " está dañado: no se puede leer como TIFF"},
        {"sinpaginas.tif", "AppendtoTIFFMenu", bytes.left(12), " está incompleto: se corta antes de la imagen"},
        {"nota.tif", "AppendtoTIFFMenu", QByteArray("Esto es una nota del despacho, no una imagen.\n"),
         " no es un archivo TIFF válido"},
        {"nota.dcx", "AppendtoDCXMenu", QByteArray("Esto es una nota del despacho, no una imagen.\n"),
         " no es un archivo DCX válido"},
    };
    const QString source = path("fuente.png");
    ImageRegistry::instance().save(source, page(4));
    TMainForm window({source});
    QCoreApplication::processEvents();
    for (const auto &c : cases) {
        const QString target = path(QString::fromLatin1(c.name));
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeFile(target, c.contents));
        ui->answerOpenFile(target);
        ui->answerMessage(MessageButton::Ok);
        trigger(window, c.item);
        const QString told = lastShown(*ui).text;
        EXPECT_TRUE(told.startsWith(QStringLiteral("El archivo %1%2").arg(target, QString::fromUtf8(c.told))))
            << told.toStdString();
        EXPECT_FALSE(told.contains(".nuvralens")) << told.toStdString();
        EXPECT_EQ(testsupport::readFile(target), c.contents);
        EXPECT_EQ(window.windowTitle().toStdString(), source.toStdString());
        EXPECT_EQ(hiddenFiles(tempDir.path()).join(' ').toStdString(), "");
    }
}

TEST_F(TMainFormTest, SaveAsNeedsAnExtension)
{
    TMainForm window;
    QApplication::clipboard()->setImage(page(4).image());
    trigger(window, "PasteMenu");
    ui->answerSaveFile(path("noextension"));
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "SaveAsMenu");
    EXPECT_EQ(messages().last(),
              "Atención: Debe introducir una extensión de archivo para indicar\n el formato del archivo.");
    EXPECT_FALSE(QFile::exists(path("noextension")));

    ui->answerSaveFile(path("pasted.pcx"));
    trigger(window, "SaveAsMenu");
    EXPECT_EQ(window.windowTitle(), path("pasted.pcx"));
    EXPECT_TRUE(ImageRegistry::instance().read(path("pasted.pcx")) == page(4));
    EXPECT_TRUE(window.close());
}

TEST_F(TMainFormTest, SaveQuestionOnCloseOpenAndScan)
{
    const QString file = path("doc.bmp");
    ImageRegistry::instance().save(file, page(3, 40, 30));
    TMainForm window({file});
    QCoreApplication::processEvents();
    view(window)->setSelection(QRect(5, 5, 10, 10));
    trigger(window, "CroptoSelectionMenu");

    // Cancel keeps the window open; Open and Scan stop before their dialogs.
    ui->answerMessage(MessageButton::Cancel);
    EXPECT_FALSE(window.close());
    ui->answerMessage(MessageButton::Cancel);
    trigger(window, "OpenMenu");
    ui->answerMessage(MessageButton::Cancel);
    trigger(window, "ScanMenu");
    EXPECT_EQ(messages(), (QStringList{askSave, askSave, askSave}));

    // Yes saves to the file the image came from, then the command goes on.
    ui->answerMessage(MessageButton::Yes);
    ui->answerOpenFile(QString());
    trigger(window, "OpenMenu");
    EXPECT_EQ(ImageRegistry::instance().read(file).width(), 10);
    EXPECT_TRUE(window.close());
}

TEST_F(TMainFormTest, SaveQuestionAnsweredYesWithoutANameStops)
{
    TMainForm window;
    QApplication::clipboard()->setImage(page(4).image());
    trigger(window, "PasteMenu");
    ui->answerMessage(MessageButton::Yes);
    ui->answerSaveFile(QString()); // the user leaves the save dialog
    EXPECT_FALSE(window.close());
    ui->answerMessage(MessageButton::No);
    EXPECT_TRUE(window.close());
}

TEST_F(TMainFormTest, AppendAddsAPageAndShowsTheFile)
{
    for (const char *extension : {"tif", "dcx"}) {
        const QString target = writePages(QStringLiteral("target.") + extension, 2);
        const QString single = path("single.png");
        ImageRegistry::instance().save(single, page(9));
        TMainForm window({single});
    QCoreApplication::processEvents();
        ui->answerOpenFile(target);
        trigger(window, extension == QLatin1String("tif") ? "AppendtoTIFFMenu" : "AppendtoDCXMenu");
        const ScriptedUiServices::Shown &dialog = ui->shown().last();
        EXPECT_EQ(dialog.caption, extension == QLatin1String("tif") ? "Añadir imagen a archivo TIFF"
                                                                    : "Añadir imagen a archivo DCX");
        ASSERT_EQ(ImageRegistry::instance().pageCount(target), 3);
        EXPECT_TRUE(ImageRegistry::instance().read(target, 2) == page(9));
        EXPECT_EQ(window.windowTitle(), target);
        EXPECT_EQ(pageEdit(window)->text(), "3");
        EXPECT_EQ(pageUpDown(window)->maximum(), 3);
        // Pages come from the file now.
        QTest::keyClick(pageEdit(window), Qt::Key_Up); // wraps to page 1
        EXPECT_TRUE(view(window)->image() == page(1));
        // "Guardar" no longer writes to the single file: it asks for a name.
        ui->answerSaveFile(QString());
        trigger(window, "SaveMenu");
        EXPECT_EQ(ui->shown().last().kind, ScriptedUiServices::Kind::SaveFile);
        ui->clearShown();
    }
}

TEST_F(TMainFormTest, PasteUndoAndEnabling)
{
    TMainForm window;
    EXPECT_FALSE(action(window, "SaveMenu")->isEnabled());
    EXPECT_FALSE(action(window, "CopyMenu")->isEnabled());
    EXPECT_FALSE(action(window, "PasteMenu")->isEnabled());
    EXPECT_FALSE(action(window, "UndoMenu")->isEnabled());
    EXPECT_FALSE(window.findChild<QToolButton *>("PasteBtn")->isEnabled());

    QApplication::clipboard()->setImage(page(5, 50, 40).image());
    EXPECT_TRUE(action(window, "PasteMenu")->isEnabled());
    EXPECT_TRUE(window.findChild<QToolButton *>("PasteBtn")->isEnabled());
    trigger(window, "PasteMenu");
    EXPECT_TRUE(action(window, "SaveMenu")->isEnabled());
    EXPECT_TRUE(action(window, "Rotate90Menu")->isEnabled());
    EXPECT_EQ(window.findChild<QLabel *>("XLbl")->text(), "50");
    EXPECT_EQ(window.findChild<QLabel *>("YLbl")->text(), "40");
    EXPECT_FALSE(action(window, "CroptoSelectionMenu")->isEnabled());

    view(window)->setSelection(QRect(10, 5, 20, 10));
    EXPECT_EQ(window.findChild<QLabel *>("BandLabel")->text(), "(10,5),(30,15)");
    EXPECT_TRUE(action(window, "CroptoSelectionMenu")->isEnabled());
    EXPECT_TRUE(action(window, "PasteIntoSelectionMenu")->isEnabled());
    trigger(window, "CroptoSelectionMenu");
    EXPECT_EQ(view(window)->image().width(), 20);
    EXPECT_TRUE(window.findChild<QLabel *>("BandLabel")->text().isEmpty());
    trigger(window, "UndoMenu");
    EXPECT_EQ(view(window)->image().width(), 50);
    EXPECT_FALSE(action(window, "UndoMenu")->isEnabled());

    // Selection items need the rubber-band mode.
    view(window)->setSelection(QRect(0, 0, 5, 5));
    trigger(window, "DragMenu");
    EXPECT_FALSE(action(window, "CopySelectionMenu")->isEnabled());
    EXPECT_TRUE(action(window, "DragMenu")->isChecked());
    EXPECT_FALSE(action(window, "SelectMenu")->isChecked());

    ui->answerMessage(MessageButton::No);
    EXPECT_TRUE(window.close());
    EXPECT_EQ(messages(), QStringList{askSave});
}

TEST_F(TMainFormTest, PasteIntoSelectionKeepsTheFormat)
{
    const QString file = path("bw.tif");
    QImage mono(40, 20, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    ImageRegistry::instance().save(file, Graphic(mono));
    TMainForm window({file});
    QCoreApplication::processEvents();
    QImage black(4, 4, QImage::Format_RGB32);
    black.fill(Qt::black);
    QApplication::clipboard()->setImage(black);
    view(window)->setSelection(QRect(10, 5, 8, 6));
    trigger(window, "PasteIntoSelectionMenu");
    const Graphic &shown = view(window)->image();
    EXPECT_EQ(shown.format(), ImageFormat::BlackWhite);
    EXPECT_EQ(qGray(shown.image().pixel(12, 7)), 0);
    EXPECT_EQ(qGray(shown.image().pixel(2, 2)), 255);
    ui->answerMessage(MessageButton::No);
    EXPECT_TRUE(window.close());
}

TEST_F(TMainFormTest, ZoomBoxStaysWithinItsRange)
{
    TMainForm window;
    QApplication::clipboard()->setImage(page(1, 200, 100).image());
    trigger(window, "PasteMenu");
    const struct {
        int row;
        const char *typed;
        double zoom;
    } cases[] = {{1, "250", 250}, {2, "2", 5}, {3, "abc", 100}, {4, "999", 999}, {5, "0", 5}};
    for (const auto &c : cases) {
        zoomEdit(window)->selectAll();
        QTest::keyClicks(zoomEdit(window), c.typed);
        EXPECT_DOUBLE_EQ(view(window)->zoom(), c.zoom) << "row " << c.row;
    }
    // Fit modes put their own percent in the box, within the range.
    view(window)->resize(400, 300);
    trigger(window, "FitWidthMenu");
    EXPECT_EQ(zoomEdit(window)->text(), QString::number(std::clamp(int(std::lround(view(window)->zoom())), 5, 999)));
    trigger(window, "ActualSizeMenu");
    EXPECT_EQ(zoomEdit(window)->text(), "100");
    ui->answerMessage(MessageButton::No);
    EXPECT_TRUE(window.close());
}

TEST_F(TMainFormTest, QuickSelectOffersTheClipboard)
{
    TMainForm window;
    window.resize(600, 400);
    window.show();
    QApplication::clipboard()->setImage(page(6, 100, 80).image());
    trigger(window, "PasteMenu");
    trigger(window, "ActualSizeMenu");
    trigger(window, "QuickSelectMenu");
    QApplication::clipboard()->clear();
    ImageView *v = view(window);
    const QPoint from = v->toViewport(QPointF(10, 10)).toPoint();
    const QPoint to = v->toViewport(QPointF(40, 30)).toPoint();
    ui->answerMessage(MessageButton::Yes);
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(v->viewport(), to);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(messages().last(), "Atención: ¿ Copiar al portapapeles ?");
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(30, 20));
    ui->answerMessage(MessageButton::No);
    EXPECT_TRUE(window.close());
}

TEST_F(TMainFormTest, UnreadableFileLeavesTheWindowAsItWas)
{
    const QString good = path("good.png");
    ImageRegistry::instance().save(good, page(2));
    ASSERT_TRUE(testsupport::writeFile(path("bad.tif"), "this is no tiff"));
    TMainForm window({good});
    QCoreApplication::processEvents();
    ui->answerOpenFile(path("bad.tif"));
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "OpenMenu");
    EXPECT_EQ(ui->shown().last().icon, MessageIcon::Error);
    EXPECT_EQ(window.windowTitle(), good);
    EXPECT_TRUE(view(window)->image() == page(2));
}

// A 170-byte TIFF claiming 60,000 x 60,000 16-bit pixels: refused in
// Spanish, naming the file, and the open image stays.
TEST_F(TMainFormTest, HugeForgedTiffIsRefusedAndTheImageStays)
{
    const QString good = path("good.png");
    ImageRegistry::instance().save(good, page(3));
    const QString forged = path("forjado.tif");
    ASSERT_TRUE(testsupport::writeFile(forged, imagesamples::handMadeTiff(60000, 60000, 16, QByteArray(48, 'x'), 48)));
    TMainForm window({good});
    QCoreApplication::processEvents();
    ui->answerOpenFile(forged);
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "OpenMenu");
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(ui->shown().last().icon, MessageIcon::Error);
    EXPECT_TRUE(messages().last().contains(forged)) << messages().last().toStdString();
    EXPECT_TRUE(messages().last().contains("demasiado grande")) << messages().last().toStdString();
    EXPECT_EQ(window.windowTitle(), good);
    EXPECT_TRUE(view(window)->image() == page(3));
}

// A cut BMP opens with what it holds and a message that it is incomplete;
// "Guardar" does not write that part over the file.
TEST_F(TMainFormTest, TruncatedFileShowsItsPartWithAWarning)
{
    const QString name = path("cortado.bmp");
    ImageRegistry::instance().save(name, page(5, 60, 40));
    const QByteArray whole = testsupport::readFile(name);
    ASSERT_TRUE(testsupport::writeFile(name, whole.left(whole.size() / 2)));
    TMainForm window;
    ui->answerOpenFile(name);
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "OpenMenu");
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(ui->shown().last().icon, MessageIcon::Warning);
    EXPECT_TRUE(messages()[0].contains("incompleto")) << messages()[0].toStdString();
    EXPECT_EQ(view(window)->image().image().size(), QSize(60, 40));
    EXPECT_EQ(window.windowTitle(), name);
    ui->answerSaveFile(QString()); // "Guardar" asks for a name: cancelled
    trigger(window, "SaveMenu");
    EXPECT_EQ(testsupport::readFile(name), whole.left(whole.size() / 2));
}

// An EMF whose record counts run beyond the file (one that crashed the
// window before) opens with the records that are whole and a warning that it
// is damaged.
TEST_F(TMainFormTest, DamagedMetafileShowsWhatIsWholeWithAWarning)
{
    const QString name = path("hostil.emf");
    ASSERT_TRUE(testsupport::writeFile(name, metafilesamples::hostileEmf()));
    TMainForm window;
    ui->answerOpenFile(name);
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "OpenMenu");
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(ui->shown().last().icon, MessageIcon::Warning);
    EXPECT_TRUE(messages()[0].contains("está dañado")) << messages()[0].toStdString();
    const QImage shown = view(window)->image().image();
    ASSERT_EQ(shown.size(), metafilesamples::emfSize());
    EXPECT_EQ(shown.pixelColor(metafilesamples::at96(500, 250)), QColor(255, 0, 0));
}

// An operation goes to undo whole; values that give no image are refused
// before anything changes, the undo copy included.
TEST_F(TMainFormTest, ImageOperationsUndoAndRefusedValues)
{
    const QString name = path("foto.png");
    ImageRegistry::instance().save(name, page(7, 30, 20));
    TMainForm window({name});
    QCoreApplication::processEvents();
    const Graphic before = view(window)->image();
    trigger(window, "Rotate90Menu");
    EXPECT_EQ(view(window)->image().image().size(), QSize(20, 30));
    EXPECT_TRUE(action(window, "UndoMenu")->isEnabled());
    trigger(window, "UndoMenu");
    EXPECT_TRUE(view(window)->image() == before);
    EXPECT_FALSE(action(window, "UndoMenu")->isEnabled());

    ui->answerInput(QStringLiteral("9"));
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "GammaMenu");
    EXPECT_TRUE(messages().last().contains("0.1 y 7.0")) << messages().last().toStdString();
    EXPECT_TRUE(view(window)->image() == before);
    EXPECT_FALSE(action(window, "UndoMenu")->isEnabled());

    ui->answerInput(QStringLiteral("89,99999"));
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "ShearHorzMenu");
    EXPECT_TRUE(messages().last().contains("demasiado grande")) << messages().last().toStdString();
    EXPECT_FALSE(action(window, "UndoMenu")->isEnabled());

    ui->answerInput(QStringLiteral("grados"));
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "RotateArbitraryMenu");
    EXPECT_TRUE(messages().last().contains("'grados' no es un valor de coma flotante válido"));
    ui->answerInput(std::nullopt);
    trigger(window, "RotateArbitraryMenu");
    EXPECT_FALSE(action(window, "UndoMenu")->isEnabled());

    ui->answerInput(QStringLiteral("45"));
    trigger(window, "RotateArbitraryMenu");
    EXPECT_EQ(view(window)->image().format(), before.format());
    EXPECT_EQ(view(window)->image().image().pixel(0, 0) | 0xff000000, qRgb(0, 0, 0));
    EXPECT_EQ(ui->shown().last().caption, QStringLiteral("Rotar imagen"));
    for (const char *item : {"NegativeMenu", "SharpenMenu", "SmoothMenu", "IncreassBrightnessMenu",
                             "DecreaseContrastMenu", "EdgeDetectionMenu", "EmbossMenu", "FlipHorizontalMenu",
                             "Rotate180Menu"}) {
        const Graphic shown = view(window)->image();
        trigger(window, item);
        EXPECT_TRUE(action(window, "UndoMenu")->isEnabled()) << item;
        trigger(window, "UndoMenu");
        EXPECT_TRUE(view(window)->image() == shown) << item;
        trigger(window, item);
    }
}

// A WMF of a few hundred bytes whose frame asks for 16000 x 16000 pixels,
// opened with the toolbar's button: it is drawn within the pixel budget,
// square, its red square in the middle, at the resolution that keeps its
// size on paper; the window runs its events meanwhile, menus and view
// disabled, and enabled again afterwards.
TEST_F(TMainFormTest, MetafileWithAHugeFrameOpensSmallerWhileTheWindowRuns)
{
    const QString name = path("enorme.wmf");
    ASSERT_TRUE(testsupport::writeFile(name, metafilesamples::squareWmf(16000, 16000, 96)));
    TMainForm window;
    window.resize(900, 560);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int ticksWhileBusy = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!window.menuBar()->isEnabled() && !window.centralWidget()->isEnabled())
            ++ticksWhileBusy;
    });
    ticker.start(0);
    ui->answerOpenFile(name);
    QTest::mouseClick(window.findChild<QToolButton *>("OpenBtn"), Qt::LeftButton);
    ticker.stop();
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
    EXPECT_GT(ticksWhileBusy, 0);
    EXPECT_TRUE(window.menuBar()->isEnabled());
    EXPECT_TRUE(window.centralWidget()->isEnabled());
    EXPECT_EQ(window.windowTitle(), name);
    const Graphic shown = view(window)->image();
    const QImage &image = shown.image();
    EXPECT_LE(qint64(image.width()) * image.height(), metafile::pixelBudget);
    EXPECT_GT(image.width(), 1000);
    EXPECT_EQ(image.width(), image.height());
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(image.width() / 8, image.height() / 8), QColor(255, 255, 255));
    // 16000 pixels at 96 dpi: the same inches at the lower resolution (a
    // whole number of dots per inch, as image files keep it).
    EXPECT_NEAR(shown.xDpi(), 96.0 * image.width() / 16000, 0.5);
    EXPECT_EQ(window.findChild<QLabel *>("XLbl")->text(), QString::number(image.width()));
    captura(&window, QStringLiteral("nuvralens-wmf-enorme"));
}

// Windows metafiles open like any picture, drawn on white at screen
// resolution; they are read only, so "Guardar" cannot write them back.
TEST_F(TMainFormTest, OpensWmfAndEmfPictures)
{
    ASSERT_TRUE(metafilesamples::writeEmf(path("plano.emf")));
    ASSERT_TRUE(metafilesamples::writeWmf(path("logo.wmf")));
    TMainForm window;
    window.resize(900, 560);
    window.show();
    const struct {
        const char *name;
        QSize size;
        QList<metafilesamples::Probe> probes;
    } cases[] = {
        {"plano.emf", metafilesamples::emfSize(), metafilesamples::emfProbes()},
        {"logo.wmf", metafilesamples::wmfSize(), metafilesamples::wmfProbes()},
    };
    for (const auto &c : cases) {
        const QString name = path(QString::fromLatin1(c.name));
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ImageRegistry::instance().openFilter().contains("*." + QFileInfo(name).suffix()));
        window.OpenImageFile(name);
        QCoreApplication::processEvents();
        const Graphic shown = view(window)->image();
        ASSERT_EQ(shown.image().size(), c.size);
        EXPECT_EQ(shown.format(), ImageFormat::TrueColor);
        EXPECT_EQ(window.windowTitle(), name);
        for (const auto &probe : c.probes) {
            const QColor got = shown.image().pixelColor(probe.at);
            EXPECT_LE(std::abs(got.red() - probe.colour.red()) + std::abs(got.green() - probe.colour.green())
                          + std::abs(got.blue() - probe.colour.blue()),
                      24)
                << probe.what;
        }
        EXPECT_EQ(window.findChild<QLabel *>("XLbl")->text(), QString::number(c.size.width()));
        captura(&window, QStringLiteral("nuvralens-") + QFileInfo(name).suffix());
        ui->answerMessage(MessageButton::Ok);
        trigger(window, "SaveMenu");
        EXPECT_TRUE(messages().last().contains(QStringLiteral("no se puede escribir"))) << messages().last().toStdString();
        EXPECT_FALSE(ImageRegistry::instance().saveFilter().contains("*." + QFileInfo(name).suffix()));
    }
}

// Brightness, contrast, gamma, sharpening and grey cannot change a picture
// of black and white points: it stays unmarked, with nothing to undo and
// nothing to save, and the user is told why. A quarter-turn shear has no
// result, and the message says so.
TEST_F(TMainFormTest, OperationsThatCannotChangeABlackAndWhiteImageSaySo)
{
    const QString name = path("firma.png");
    ImageRegistry::instance().save(name, imagesamples::sample(ImageFormat::BlackWhite, 60, 40));
    TMainForm window({name});
    QCoreApplication::processEvents();
    const Graphic before = view(window)->image();
    ASSERT_EQ(before.format(), ImageFormat::BlackWhite);
    for (const char *item : {"IncreassBrightnessMenu", "DecreaseBrightnessMenu", "IncreaseContrastMenu",
                             "DecreaseContrastMenu", "SharpenMenu", "ConvertToGrayMenu", "GammaMenu"}) {
        if (QByteArray(item) == "GammaMenu")
            ui->answerInput(QStringLiteral("2.2"));
        ui->answerMessage(MessageButton::Ok);
        trigger(window, item);
        EXPECT_TRUE(messages().last().contains(QStringLiteral("no cambia una imagen en blanco y negro")))
            << item << ": " << messages().last().toStdString();
        EXPECT_TRUE(view(window)->image() == before) << item;
        EXPECT_FALSE(action(window, "UndoMenu")->isEnabled()) << item;
    }
    ui->answerInput(QStringLiteral("90"));
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "ShearHorzMenu");
    EXPECT_TRUE(messages().last().contains(QStringLiteral("entre -90 y 90 grados"))) << messages().last().toStdString();
    EXPECT_FALSE(messages().last().contains(QStringLiteral("-1 x -1"))) << messages().last().toStdString();
    // Nothing to save: the window closes without asking.
    const qsizetype shown = ui->shown().size();
    EXPECT_TRUE(window.close());
    EXPECT_EQ(ui->shown().size(), shown);
}

} // namespace

namespace {

TEST_F(MainFormTest, CommandLineArgumentsThatAreNoImageAreIgnored)
{
    TMainForm plain({"notes.txt"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(view(plain)->image().isEmpty());
    EXPECT_TRUE(messages().isEmpty());
    // A missing image is reported.
    ui->answerMessage(MessageButton::Ok);
    TMainForm missing({path("missing.tif")});
    QCoreApplication::processEvents();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains("missing.tif"));
    EXPECT_EQ(missing.windowTitle(), "Utilidad de adquisición de imagenes");
}

} // namespace
