/*
 * Checks ThumbnailCreator and the thumbnail browser dialog against a picture folder built in
 * SetUp. The folder holds a wide PNG (120 x 40), a tall one with an upper-case extension (30 x
 * 90), a square PCX (50 x 50) and a text file. SetUp points XDG_CACHE_HOME at the test's own
 * folder so the creator's output lands there, and TearDown restores the earlier value before the
 * main form fixture goes. The menu tests queue their answers through ui in advance and read back
 * what was shown.
 */
#include "imaging/thumbnails.h"

#include "capturas.h"
#include "imaging/imageregistry.h"
#include "mainformfixture.h"
#include "metafilesamples.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace {

class ThumbnailsTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        // The user's cache folder of this test.
        previousCache = qgetenv("XDG_CACHE_HOME");
        // Must be set before a creator is made: outputFolder, checked right after construction,
        // lies under this folder.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(path("cache")));
        folder = path("fotos");
        QDir().mkpath(folder);
        ImageRegistry::instance().save(folder + "/ancha.png", page(1, 120, 40));
        ImageRegistry::instance().save(folder + "/alta.PNG", page(2, 30, 90));
        ImageRegistry::instance().save(folder + "/otra.pcx", page(3, 50, 50));
        // Not a picture; the folder-wide case below counts 3 files, so this one is left out.
        testsupport::writeFile(folder + "/notas.txt", "no es imagen");
    }
    void TearDown() override
    {
        qputenv("XDG_CACHE_HOME", previousCache);
        MainFormTest::TearDown();
    }

    QByteArray previousCache;
    QString folder;
};

TEST_F(ThumbnailsTest, CreatorWritesSmallPicturesIntoTheUsersCache)
{
    ThumbnailCreator creator(folder + "/*.png");
    // The pattern matches .PNG as well, and the list comes sorted, so alta.PNG precedes ancha.png.
    EXPECT_EQ(creator.files(), (QStringList{folder + "/alta.PNG", folder + "/ancha.png"}));
    EXPECT_EQ(creator.outputFolder, path("cache") + "/nuvralens/thumbnails");
    const QStringList written = creator.create().written;
    ASSERT_EQ(written.size(), 2);
    for (const QString &file : written) {
        const QImage thumb(file);
        // Every thumbnail is the same 60 x 60 square, whatever the picture's shape.
        EXPECT_EQ(thumb.size(), QSize(60, 60)) << file.toStdString();
        EXPECT_TRUE(file.startsWith(creator.outputFolder));
    }
    // A wide picture leaves dark blue above and below it.
    const QImage wide(creator.thumbnailName(folder + "/ancha.png"));
    // The 120 x 40 picture scaled to 60 wide becomes 60 x 20, centred with (60 - 20) / 2 = 20 rows
    // of background above and below, so row 0 is background and row 30 is picture.
    EXPECT_EQ(wide.pixel(30, 0), qRgb(0, 0, 128));
    EXPECT_NE(wide.pixel(30, 30), qRgb(0, 0, 128));
    // A folder with a trailing slash takes every picture in it; a pattern that matches nothing
    // gives an empty list.
    EXPECT_EQ(ThumbnailCreator(folder + "/").files().size(), 3);
    EXPECT_TRUE(ThumbnailCreator(folder + "/*.jpg").files().isEmpty());
}

// A damaged metafile in the folder (its record counts run beyond the file)
// gets the thumbnail of what could be drawn, as a cut file does.
TEST_F(ThumbnailsTest, DamagedMetafileGetsAThumbnailOfWhatWasDrawn)
{
    // Only the damaged file matches *.emf, so exactly one thumbnail is expected from it.
    ASSERT_TRUE(testsupport::writeFile(folder + "/hostil.emf", metafilesamples::hostileEmf()));
    ThumbnailCreator creator(folder + "/*.emf");
    const QStringList written = creator.create().written;
    ASSERT_EQ(written.size(), 1);
    const QImage thumb(written[0]);
    EXPECT_EQ(thumb.size(), QSize(60, 60));
    // The red rectangle drawn after the damaged record.
    EXPECT_EQ(thumb.pixelColor(30, 30), QColor(255, 0, 0));
}

TEST_F(ThumbnailsTest, CreationFromTheMenu)
{
    TMainForm window;
    const QString cache = path("cache") + "/nuvralens/thumbnails";
    // Answers are queued before the menu runs: the folder pattern for the input prompt, then Ok
    // for the closing message.
    ui->answerInput(folder + "/*.png");
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "ThumbnailCreationMenu");
    // The result message is the last entry shown, so the prompt is second from the end.
    EXPECT_EQ(ui->shown()[ui->shown().size() - 2].caption,
              QStringLiteral("Crear thumbnail de la carpeta de imagenes ..."));
    EXPECT_EQ(QDir(cache).entryList(QDir::Files).size(), 2);
    // The end says how many and where.
    EXPECT_EQ(ui->shown().last().text, QStringLiteral("Se han creado 2 thumbnails en la carpeta\n") + cache);
    EXPECT_EQ(ui->shown().last().icon, MessageIcon::Information);
    // Files that cannot be read are counted.
    testsupport::writeFile(folder + "/rota.png", "no es un PNG");
    testsupport::writeFile(folder + "/vacia.png", "");
    ui->answerInput(folder + "/*.png");
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "ThumbnailCreationMenu");
    EXPECT_EQ(ui->shown().last().text, QStringLiteral("Se han creado 2 thumbnails en la carpeta\n") + cache
                                            + QStringLiteral("\n\nNo se han podido leer 2 de los 4 archivos."));
    EXPECT_EQ(ui->shown().last().icon, MessageIcon::Warning);
    ui->answerInput(folder + "/*.jpg");
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "ThumbnailCreationMenu");
    // When nothing matches, no thumbnails are made and this is reported as an error.
    EXPECT_TRUE(messages().last().endsWith("La lista de thumbnail esta vacia"));
    EXPECT_EQ(ui->shown().last().icon, MessageIcon::Error);
    // A cancelled prompt; the run must end without any further answer queued.
    ui->answerInput(std::nullopt);
    trigger(window, "ThumbnailCreationMenu");
}

TEST_F(ThumbnailsTest, BrowserOpensThePickedImage)
{
    TMainForm window;
    const QString wanted = folder + "/otra.pcx";
    // The dialog is modal, so the checks run inside it from whenModal and end by accepting it.
    whenModal([this, wanted](QDialog *d) {
        auto *form = qobject_cast<TThumbnailForm *>(d);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(d->size(), QSize(640, 480));
        form->setFolder(folder);
        EXPECT_EQ(form->FileList->count(), 3);
        EXPECT_EQ(form->FileList->iconSize(), QSize(80, 80));
        // Thumbnails are drawn in the background; QTRY_COMPARE waits until none is pending before
        // a row is picked.
        QTRY_COMPARE(form->pending(), 0);
        // Rows are matched by the full path kept under Qt::UserRole, not by their shown text.
        for (int i = 0; i < form->FileList->count(); ++i)
            if (form->FileList->item(i)->data(Qt::UserRole).toString() == wanted)
                form->FileList->setCurrentRow(i);
        captura(d, QStringLiteral("nuvralens-thumbnails"));
        EXPECT_EQ(form->fileName(), wanted);
        d->accept();
    });
    trigger(window, "OpenThumbnailMenu");
    // Accepting opens the picked file: the window title becomes its path and the view shows its 50
    // x 50 picture.
    EXPECT_EQ(window.windowTitle(), wanted);
    EXPECT_EQ(view(window)->image().image().size(), QSize(50, 50));
}

} // namespace
