/*
 * Drives scanning end to end, through the main window and the scan dialog, against the SANE test
 * backend; each test writes its own test.conf through SaneTestConfig before anything starts the
 * scanner program. Tests that go through the menu queue the answers to message boxes and file
 * dialogs on the fixture's ui in the order they will be asked. They install a polling script with
 * whenScanDialogReady and then trigger the menu command, whose modal loop runs that script. The
 * checks after trigger look at the recorded messages, the saved TIFF and the window. Other tests
 * build a ScanDialog directly and freeze or kill its scanner program, found through /proc, to
 * reach the stop, idle and first-data limits.
 */
#include "imaging/imageregistry.h"
#include "imaging/scandialog.h"
#include "imaging/scannerselectdialog.h"
#include "capturas.h"
#include "mainformfixture.h"
#include "sanetestconfig.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <sys/types.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

// Compared exactly with the recorded message texts, so any change in the window's wording breaks
// these checks.
const QString askSave = "Atención: La imagen no esta guardada. ¿ Guardarla ahora ?";
const QString askMultiPage = "Atención: ¿ Utilizar modo de escanear multi-página ?";

// Runs script on the scan dialog once it is up and the device open, from
// inside the dialog's own event loop. It polls rather than waits: the window
// lists the scanners in an event loop of its own before the dialog comes.
void whenScanDialogReady(std::function<void(ScanDialog &)> script)
{
    // Nothing owns the timer: it deletes itself through deleteLater once it stops, because this
    // function returns before the dialog exists and the script runs later from the dialog's own
    // event loop.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // Shared so that the clock lives as long as the copies of the lambda that read it.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, script, clock] {
        auto *dialog = qobject_cast<ScanDialog *>(QApplication::activeModalWidget());
        // Ready once scanButton is enabled (the device is open), or once the dialog is no longer
        // visible, so that a dialog that closed on its own still reaches the script instead of
        // running into the timeout.
        const bool ready =
            dialog && (dialog->findChild<QPushButton *>("scanButton")->isEnabled() || !dialog->isVisible());
        // Polls every 10 ms for up to 20 s; after that the test fails.
        if (!ready && clock->elapsed() < 20000)
            return;
        timer->stop();
        timer->deleteLater();
        if (!ready) {
            ADD_FAILURE() << "the scan dialog did not come up";
            // Rejecting a dialog that is still up ends its modal loop, so trigger in the test
            // returns instead of blocking.
            if (dialog)
                dialog->done(QDialog::Rejected);
            return;
        }
        script(*dialog);
    });
    timer->start();
}

QPushButton *button(ScanDialog &dialog, const char *name)
{
    return dialog.findChild<QPushButton *>(QString::fromLatin1(name));
}

// Presses "Escanear" and waits until the device is idle again (or the
// dialog has closed).
void scanOnce(ScanDialog &dialog)
{
    // The guard becomes null if the dialog is destroyed during the scan, so the wait checks it
    // before touching the dialog.
    QPointer<ScanDialog> guard(&dialog);
    QTest::mouseClick(button(dialog, "scanButton"), Qt::LeftButton);
    // Done when the dialog is gone or hidden, or when scanButton is enabled again, which marks the
    // device as idle; waits at most 20 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->isVisible() || button(*guard, "scanButton")->isEnabled(); },
                                20000));
}

// Scanner programs this test process runs and has not collected yet.
QList<pid_t> scannerPrograms()
{
    QList<pid_t> out;
    const QByteArray me = QByteArray::number(::getpid());
    // Only entries whose names parse as numbers are process ids; this relies on the Linux proc
    // filesystem.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state parent ..."
        const QByteArray line = stat.readAll();
        // The command name lies between the first '(' and the last ')', because the name itself
        // may contain spaces or parentheses; the other fields start two characters past ')'.
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // For "1234 (nuvralens-scan) S 999 ...", fields becomes [S, 999, ...], so fields[1] is the
        // parent pid, which is compared with this process's pid.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == "nuvralens-scan" && fields.size() > 1 && fields[1] == me)
            out << pid;
    }
    return out;
}

// The one scanner program running (0 when there is not exactly one).
pid_t scannerProgram()
{
    const QList<pid_t> programs = scannerPrograms();
    return programs.size() == 1 ? programs.first() : 0;
}

// A slow device: every page takes a while to arrive.
const QByteArray slowDevice = "read-delay true\nread-delay-duration 200000\nread-limit true\nread-limit-size 64\n"
                              "br_x 200.0\nbr_y 200.0";

// A feeder whose pages take a while each.
const QByteArray feederPages = "read-delay true\nread-delay-duration 200000\nbr_x 200.0\nbr_y 200.0";

// Values read back per page from a saved TIFF for the format checks.
struct TiffPage {
    int compression = 0;
    int bits = 0;
    float xDpi = 0;
    float yDpi = 0;
};

// Returns one entry per TIFF directory (page), moving on with TIFFReadDirectory until it reports
// no more; a file that cannot be opened gives an empty vector, which the callers' size assertions
// then reject.
std::vector<TiffPage> tiffPages(const QString &fileName)
{
    std::vector<TiffPage> out;
    TIFF *tif = TIFFOpen(QFile::encodeName(fileName).constData(), "r");
    if (!tif)
        return out;
    do {
        TiffPage p;
        // Compression and bits per sample are read into 16-bit locals and widened, while the
        // resolutions are read as floats straight into the struct.
        uint16_t compression = 0, bits = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.xDpi);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &p.yDpi);
        p.compression = compression;
        p.bits = bits;
        out.push_back(p);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return out;
}

using ScanTest = MainFormTest;

TEST_F(ScanTest, ThreeFlatbedPagesMakeAThreePageTiff)
{
    SaneTestConfig config;
    const QString target = path("scan.tif");
    TMainForm window;
    // Queued in the order the window asks: Yes to multi-page mode, then the save file name, then
    // No to loading every page.
    ui->answerMessage(MessageButton::Yes);
    ui->answerSaveFile(target);
    ui->answerMessage(MessageButton::No); // do not load all pages
    bool disabledWhileScanning = false;
    whenScanDialogReady([&](ScanDialog &dialog) {
        // Read inside the dialog's loop, while the modal scan runs; after trigger returns, both
        // must be enabled again.
        disabledWhileScanning = !window.menuBar()->isEnabled() && !window.centralWidget()->isEnabled();
        EXPECT_EQ(dialog.findChild<QComboBox *>("sourceCombo")->currentText(), "Flatbed");
        for (int i = 0; i < 3; ++i)
            scanOnce(dialog);
        // Each scanOnce adds one flatbed page, so three presses give "3".
        EXPECT_EQ(dialog.findChild<QLabel *>("pagesLbl")->text(), "3");
        QTest::mouseClick(button(dialog, "closeButton"), Qt::LeftButton);
    });
    trigger(window, "ScanMenu");
    EXPECT_TRUE(disabledWhileScanning);
    EXPECT_TRUE(window.menuBar()->isEnabled());
    EXPECT_TRUE(window.centralWidget()->isEnabled());
    // The two texts are the multi-page question and the closing notice with the page count;
    // shown() also records the file dialog, which is why its second entry is the save dialog.
    ASSERT_EQ(messages().size(), 2);
    EXPECT_EQ(messages()[0], askMultiPage);
    EXPECT_TRUE(messages()[1].contains("Este archivo contiene 3 imagenes."));
    EXPECT_EQ(ui->shown()[1].caption, "Nombre de archivo");

    const std::vector<TiffPage> pages = tiffPages(target);
    // The saved pages must be 1-bit CCITT Group 4 at 200 dpi, even though test.conf gives the
    // device Gray, depth 8 and 50 dpi.
    ASSERT_EQ(pages.size(), 3u);
    for (const TiffPage &p : pages) {
        EXPECT_EQ(p.bits, 1);
        EXPECT_EQ(p.compression, COMPRESSION_CCITTFAX4);
        EXPECT_FLOAT_EQ(p.xDpi, 200);
        EXPECT_FLOAT_EQ(p.yDpi, 200);
    }
    EXPECT_EQ(window.windowTitle(), target);
    EXPECT_EQ(pageUpDown(window)->maximum(), 3);
    EXPECT_EQ(view(window)->image().format(), ImageFormat::BlackWhite);
    EXPECT_TRUE(window.close()); // a multi-page scan is already stored
}

TEST_F(ScanTest, FeederGivesItsPages)
{
    SaneTestConfig config;
    const QString target = path("feeder.tif");
    TMainForm window;
    ui->answerMessage(MessageButton::Yes);
    ui->answerSaveFile(target);
    ui->answerMessage(MessageButton::No);
    whenScanDialogReady([&](ScanDialog &dialog) {
        // Switching to the feeder is expected to let one press of Escanear yield ten pages.
        dialog.findChild<QComboBox *>("sourceCombo")->setCurrentText("Automatic Document Feeder");
        scanOnce(dialog);
        EXPECT_EQ(dialog.pageCount(), 10);
        QTest::mouseClick(button(dialog, "closeButton"), Qt::LeftButton);
    });
    trigger(window, "ScanMenu");
    EXPECT_EQ(ImageRegistry::instance().pageCount(target), 10);
    EXPECT_EQ(pageUpDown(window)->maximum(), 10);
}

TEST_F(ScanTest, SinglePageOfSolidBlackIsBlackAndAskedAboutOnClose)
{
    SaneTestConfig config("test-picture \"Solid black\"");
    TMainForm window;
    ui->answerMessage(MessageButton::No); // single image
    int pagesSeen = -1;
    whenScanDialogReady([&](ScanDialog &dialog) {
        // Even from the feeder, single-page mode takes one page.
        dialog.findChild<QComboBox *>("sourceCombo")->setCurrentText("Automatic Document Feeder");
        QPointer<ScanDialog> guard(&dialog);
        QTest::mouseClick(button(dialog, "scanButton"), Qt::LeftButton);
        // In single-page mode the dialog closes itself after the page, so this waits for it to
        // hide rather than for scanButton.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, 20000));
        if (guard)
            pagesSeen = guard->pageCount();
    });
    trigger(window, "ScanMenu");
    EXPECT_EQ(pagesSeen, 1);
    const Graphic &shown = view(window)->image();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.format(), ImageFormat::BlackWhite);
    // 200 dpi again, although test.conf sets the device to 50.
    EXPECT_EQ(shown.xDpi(), 200);
    const QImage grey = shown.image().convertToFormat(QImage::Format_Grayscale8);
    bool allBlack = true;
    // After the conversion to 8-bit gray each pixel is one byte; the outer loop stops as soon as
    // one pixel is not 0.
    for (int y = 0; y < grey.height() && allBlack; ++y)
        for (int x = 0; x < grey.width(); ++x)
            if (grey.constScanLine(y)[x] != 0) {
                allBlack = false;
                break;
            }
    EXPECT_TRUE(allBlack);
    // The unsaved page makes close ask askSave: Cancel keeps the window open, and No then lets it
    // close without saving.
    ui->answerMessage(MessageButton::Cancel);
    EXPECT_FALSE(window.close());
    EXPECT_EQ(messages().last(), askSave);
    ui->answerMessage(MessageButton::No);
    EXPECT_TRUE(window.close());
}

TEST_F(ScanTest, CancelBeforeTheFirstPageLeavesTheFileUntouched)
{
    SaneTestConfig config;
    const QString target = path("keep.tif");
    // A target that already exists; its bytes must come through a scan that never produced a page.
    ImageRegistry::instance().save(target, page(7));
    const QByteArray before = testsupport::readFile(target);
    const QString shownFile = path("shown.png");
    ImageRegistry::instance().save(shownFile, page(3));
    TMainForm window({shownFile});
    // Lets the window finish opening shownFile before the scan starts.
    QCoreApplication::processEvents();
    ui->answerMessage(MessageButton::Yes);
    ui->answerSaveFile(target);
    whenScanDialogReady([&](ScanDialog &dialog) {
        QTest::mouseClick(button(dialog, "closeButton"), Qt::LeftButton);
    });
    trigger(window, "ScanMenu");
    EXPECT_EQ(testsupport::readFile(target), before);
    EXPECT_EQ(messages(), QStringList{askMultiPage}); // no question about loading pages
    EXPECT_TRUE(view(window)->image() == page(3));
    EXPECT_EQ(window.windowTitle(), shownFile);
    // Only keep.tif and shown.png remain: the abandoned scan left no other or hidden file in the
    // folder.
    EXPECT_EQ(QDir(tempDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(ScanTest, JamIsReportedAndTheWindowComesBack)
{
    // A page larger than a pipe holds keeps the backend's reader thread
    // waiting in write() when the jam stops the scan: the test backend
    // cancels that thread asynchronously, which can hang a thread caught
    // anywhere else.
    SaneTestConfig config("read-status-code \"SANE_STATUS_JAMMED\"\nbr_x 200.0\nbr_y 200.0");
    const QString target = path("jam.tif");
    TMainForm window;
    ui->answerMessage(MessageButton::Yes);
    ui->answerSaveFile(target);
    // Ok answers the jam error, the third entry of shown() after the multi-page question and the
    // file dialog.
    ui->answerMessage(MessageButton::Ok);
    whenScanDialogReady([&](ScanDialog &dialog) {
        QPointer<ScanDialog> guard(&dialog);
        QTest::mouseClick(button(dialog, "scanButton"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, 20000));
    });
    trigger(window, "ScanMenu");
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1].contains("El papel se ha atascado en el escáner")) << messages()[1].toStdString();
    EXPECT_EQ(ui->shown()[2].icon, MessageIcon::Error);
    EXPECT_TRUE(window.menuBar()->isEnabled());
    EXPECT_TRUE(window.centralWidget()->isEnabled());
    // No page arrived, so the target file is never created.
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ScanTest, WithoutScannersBothCommandsSaySo)
{
    // With no backend in dll.conf neither command finds a device, and each reports it in its own
    // wording.
    SaneTestConfig config({}, false);
    TMainForm window;
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "ScanMenu");
    ui->answerMessage(MessageButton::Ok);
    trigger(window, "SelectScannerMenu");
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[0].endsWith("No hay ningún escaner o disposito configurado en este equipo"));
    EXPECT_TRUE(messages()[1].endsWith("No existe ningún escaner o dispositivo configurado en este equipo"));
}

TEST_F(ScanTest, ChosenScannerIsTheOneUsed)
{
    SaneTestConfig config("number_of_devices 2");
    TMainForm window;
    // Picks the second of the two test devices after checking that row 0 is preselected.
    whenModal([](QDialog *modal) {
        auto *dialog = qobject_cast<ScannerSelectDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        QListWidget *list = dialog->findChild<QListWidget *>("deviceList");
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentRow(), 0);
        list->setCurrentRow(1);
        dialog->accept();
    });
    trigger(window, "SelectScannerMenu");

    // No to multi-page mode.
    ui->answerMessage(MessageButton::No);
    QString deviceShown;
    whenScanDialogReady([&](ScanDialog &dialog) {
        for (QLabel *label : dialog.findChildren<QLabel *>())
            if (label->text().contains("test:"))
                deviceShown = label->text();
        QTest::mouseClick(button(dialog, "closeButton"), Qt::LeftButton);
    });
    trigger(window, "ScanMenu");
    // The dialog names its device in a label, so test:1 shows that the choice was kept for the
    // next scan; closing without scanning leaves the view empty.
    EXPECT_TRUE(deviceShown.contains("test:1")) << deviceShown.toStdString();
    EXPECT_TRUE(view(window)->image().isEmpty());
}

TEST_F(ScanTest, DialogStopsTheDeviceWhenClosedMidScan)
{
    // The close arrives while a page is being read. (A page larger than a
    // pipe holds, as in the jam test.)
    SaneTestConfig config(slowDevice);
    ScanDialog dialog("test:0", "test", false);
    int received = 0;
    QObject::connect(&dialog, &ScanDialog::pageReceived, [&] { ++received; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(dialog, "scanButton")->isEnabled(); }, 20000));
    QTest::mouseClick(button(dialog, "scanButton"), Qt::LeftButton);
    // 50 ms lets the scan start; with slowDevice's read delay and 64-byte read limit the page
    // cannot finish, so the close arrives mid-page with cancelButton enabled.
    QTest::qWait(50);
    EXPECT_TRUE(button(dialog, "cancelButton")->isEnabled());
    dialog.done(QDialog::Accepted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 20000));
    // A page cut off by the close is never delivered, and stopping on close sets no error.
    EXPECT_EQ(received, 0);
    EXPECT_TRUE(dialog.error().isEmpty()) << dialog.error().toStdString();
}

TEST_F(ScanTest, DeviceThatDoesNotStopInTimeIsGivenUp)
{
    // A slow feeder: every page starts after a pause. Closed as the first
    // page arrives, with a limit the second page's pause cannot keep, the
    // dialog ends with an error instead of waiting on the device.
    SaneTestConfig config("read-delay true\nread-delay-duration 200000");
    ScanDialog dialog("test:0", "test", false);
    // A 1 ms stop limit, which the pause before the next feeder page cannot meet, so the stop
    // gives up with an error.
    dialog.setStopLimit(1);
    int received = 0;
    QObject::connect(&dialog, &ScanDialog::pageReceived, [&] {
        // Closing on the first page makes the dialog stop a feeder that still has pages to give.
        if (++received == 1)
            dialog.done(QDialog::Accepted);
    });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(dialog, "scanButton")->isEnabled(); }, 20000));
    dialog.findChild<QComboBox *>("sourceCombo")->setCurrentText("Automatic Document Feeder");
    QTest::mouseClick(button(dialog, "scanButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 20000));
    EXPECT_EQ(received, 1);
    EXPECT_EQ(dialog.error(), "El escáner no responde");
}

TEST_F(ScanTest, StoppedScannerProgramIsGivenUpAndThePagesKept)
{
    // A slow feeder whose program stops answering while a later page is
    // read: Detener gets no answer, so the program is killed after the
    // dialog's limit and the pages received stay in the file.
    SaneTestConfig config(feederPages);
    const QString target = path("stopped.tif");
    TMainForm window;
    ui->answerMessage(MessageButton::Yes);
    ui->answerSaveFile(target);
    ui->answerMessage(MessageButton::Ok); // the error
    // Stop limit in ms; the check below allows the stop to end 100 ms early and up to 8 s late.
    constexpr int limit = 2000;
    int pages = 0;
    qint64 stopMs = -1;
    whenScanDialogReady([&](ScanDialog &dialog) {
        dialog.setStopLimit(limit);
        // Taken before the scan, while exactly one program should run; 0 otherwise, which the
        // expectation then reports.
        const pid_t program = scannerProgram();
        EXPECT_GT(program, 0);
        dialog.findChild<QComboBox *>("sourceCombo")->setCurrentText("Automatic Document Feeder");
        QPointer<ScanDialog> guard(&dialog);
        QTest::mouseClick(button(dialog, "scanButton"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || guard->pageCount() >= 1; }, 20000));
        captura(guard, QStringLiteral("nuvralens-escaneando"));
        // SIGSTOP freezes the program, so Detener gets no answer and only the stop limit ends the
        // wait.
        if (program > 0)
            ::kill(program, SIGSTOP);
        QElapsedTimer clock;
        clock.start();
        if (guard)
            QTest::mouseClick(button(*guard, "cancelButton"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, 20000));
        stopMs = clock.elapsed();
        if (guard) {
            captura(guard, QStringLiteral("nuvralens-escaner-no-responde"));
            pages = guard->pageCount();
            if (guard->isVisible())
                guard->done(QDialog::Rejected);
        }
        // With two or more pages kept, the window asks whether to load them all, so that answer is
        // queued only in that case, before the window asks.
        if (pages >= 2)
            ui->answerMessage(MessageButton::No); // do not load all pages
    });
    trigger(window, "ScanMenu");
    EXPECT_GE(stopMs, limit - 100);
    EXPECT_LT(stopMs, limit + 8000);
    ASSERT_GE(messages().size(), 2);
    EXPECT_TRUE(messages()[1].endsWith(": El escáner no responde")) << messages()[1].toStdString();
    EXPECT_EQ(ui->shown()[2].icon, MessageIcon::Error);
    EXPECT_TRUE(window.menuBar()->isEnabled());
    EXPECT_TRUE(window.centralWidget()->isEnabled());
    EXPECT_GE(pages, 1);
    EXPECT_EQ(ImageRegistry::instance().pageCount(target), pages);
    EXPECT_EQ(window.windowTitle(), target);
    // The frozen program was killed and collected.
    EXPECT_TRUE(scannerPrograms().isEmpty());
}

TEST_F(ScanTest, KilledScannerProgramIsAnErrorAndTheNextScanStartsAnother)
{
    SaneTestConfig config(slowDevice);
    pid_t first = 0;
    {
        ScanDialog dialog("test:0", "test", false);
        bool arriving = false;
        QObject::connect(&dialog, &ScanDialog::progress, [&](int percent) { arriving = arriving || percent > 0; });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return button(dialog, "scanButton")->isEnabled(); }, 20000));
        first = scannerProgram();
        ASSERT_GT(first, 0);
        QTest::mouseClick(button(dialog, "scanButton"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return arriving; }, 20000));
        ::kill(first, SIGKILL);
        // Killed once data starts arriving, the program's loss closes the dialog on its own with
        // the lost-communication error and no pages.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 20000));
        EXPECT_EQ(dialog.error(), "Se ha perdido la comunicación con el escáner: su programa (nuvralens-scan) ha "
                                  "terminado de forma inesperada");
        EXPECT_EQ(dialog.pageCount(), 0);
    }
    // The dialog has been destroyed at the end of its scope, and no scanner program is left.
    EXPECT_TRUE(scannerPrograms().isEmpty());

    ScanDialog again("test:0", "test", false);
    again.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(again, "scanButton")->isEnabled(); }, 20000));
    const pid_t second = scannerProgram();
    EXPECT_GT(second, 0);
    // The new dialog must start a fresh program rather than reuse the dead one, so its pid
    // differs.
    EXPECT_NE(second, first);
    again.done(QDialog::Accepted);
    EXPECT_FALSE(again.isVisible());
    EXPECT_TRUE(again.error().isEmpty()) << again.error().toStdString();
    EXPECT_TRUE(scannerPrograms().isEmpty());
}

// A scanner program that stops itself while the devices are listed: the
// window goes on painting (its thread runs timers meanwhile) and, after the
// list's limit, says that the scanner does not answer; both commands.
TEST_F(ScanTest, ProgramStuckWhileListingLeavesTheWindowPaintingAndSaysSo)
{
    // A fake scanner program that stops itself at once, so listing the devices never gets an
    // answer.
    const QString program = path("nuvralens-scan");
    ASSERT_TRUE(testsupport::writeFile(program, "#!/bin/sh\nkill -STOP $$\n"));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScanDevice::setProgram(program);
    // 1500 ms list limit; the timing checks below allow from 1400 ms up to 9 s.
    ScanDevice::setListLimit(1500);
    TMainForm window;
    window.show();
    // Both commands list the devices first, so each must time out in the same way.
    for (const char *command : {"ScanMenu", "SelectScannerMenu"}) {
        SCOPED_TRACE(command);
        int ticks = 0;
        bool disabledMeanwhile = false;
        QTimer timer;
        // Ticks every 100 ms prove that the event loop keeps running during the list; about 1.5 s
        // of listing should give at least 8 of them.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            disabledMeanwhile = disabledMeanwhile || !window.menuBar()->isEnabled();
            window.repaint();
        });
        timer.start(100);
        ui->answerMessage(MessageButton::Ok);
        QElapsedTimer clock;
        clock.start();
        trigger(window, command);
        const qint64 took = clock.elapsed();
        timer.stop();
        EXPECT_GE(took, 1400);
        EXPECT_LT(took, 9000);
        EXPECT_GE(ticks, 8);
        EXPECT_TRUE(disabledMeanwhile);
        ASSERT_FALSE(messages().isEmpty());
        EXPECT_TRUE(messages().last().endsWith(": El escáner no responde")) << messages().last().toStdString();
        EXPECT_EQ(ui->shown().last().icon, MessageIcon::Error);
        EXPECT_TRUE(window.menuBar()->isEnabled());
        EXPECT_TRUE(window.centralWidget()->isEnabled());
    }
    // ScanDevice's program and list limit are static and last across tests, so they are put back
    // to the defaults.
    ScanDevice::setProgram(QString());
    ScanDevice::setListLimit(ScanDevice::listLimitMs);
    EXPECT_TRUE(scannerPrograms().isEmpty());
}

// A scanner program that stops in the middle of a page, with nobody pressing
// "Detener": after the page's inactivity limit the scan ends with "El escáner
// no responde" and the pages already received stay.
TEST_F(ScanTest, ProgramStoppedMidPageEndsTheScanAfterTheInactivityLimit)
{
    SaneTestConfig config(feederPages);
    ScanDialog dialog("test:0", "test", false);
    constexpr int limit = 1500;
    // 1500 ms without data in the middle of a page ends the scan.
    dialog.setPageIdleLimit(limit);
    int received = 0;
    bool nextPageArriving = false;
    QObject::connect(&dialog, &ScanDialog::pageReceived, [&] { ++received; });
    // Becomes true only on progress after a first page, so the freeze lands in the middle of a
    // later page.
    QObject::connect(&dialog, &ScanDialog::progress,
                     [&](int percent) { nextPageArriving = nextPageArriving || (received >= 1 && percent > 0); });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(dialog, "scanButton")->isEnabled(); }, 20000));
    const pid_t program = scannerProgram();
    ASSERT_GT(program, 0);
    dialog.findChild<QComboBox *>("sourceCombo")->setCurrentText("Automatic Document Feeder");
    QTest::mouseClick(button(dialog, "scanButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return nextPageArriving; }, 20000));
    ::kill(program, SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 20000));
    // Allows the end to come 300 ms early and up to 6 s late around the idle limit.
    EXPECT_GE(clock.elapsed(), limit - 300);
    EXPECT_LT(clock.elapsed(), limit + 6000);
    EXPECT_EQ(dialog.error(), "El escáner no responde");
    EXPECT_GE(dialog.pageCount(), 1);
    EXPECT_EQ(dialog.pageCount(), received);
    EXPECT_TRUE(scannerPrograms().isEmpty());
}

// A scanner program that sends nothing of a page (as a driver hung in its
// start does; here the program is stopped before "Escanear" is pressed):
// after the wait for a page's first data the scan ends with "El escáner no
// responde" instead of staying at 0 %, and the pages received before stay.
TEST_F(ScanTest, PageThatNeverStartsEndsTheScanAndKeepsThePages)
{
    // row serves only as the trace label; pagesBefore pages are scanned normally before the
    // freeze, covering 0, 1 and 2 earlier pages.
    const struct {
        int row;
        int pagesBefore;
    } cases[] = {{1, 0}, {2, 1}, {3, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        // A 50 x 50 mm page, smaller than the default 80 x 100 mm, so the normal scans before the
        // freeze end quickly.
        SaneTestConfig config("br_x 50.0\nbr_y 50.0");
        ScanDialog dialog("test:0", "test", false);
        constexpr int limit = 1500;
        dialog.setFirstDataLimit(limit);
        int received = 0;
        QObject::connect(&dialog, &ScanDialog::pageReceived, [&] { ++received; });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return button(dialog, "scanButton")->isEnabled(); }, 20000));
        for (int i = 0; i < c.pagesBefore; ++i)
            scanOnce(dialog);
        ASSERT_EQ(received, c.pagesBefore);
        ASSERT_TRUE(dialog.error().isEmpty()) << dialog.error().toStdString();
        const pid_t program = scannerProgram();
        ASSERT_GT(program, 0);
        ::kill(program, SIGSTOP);
        QElapsedTimer clock;
        clock.start();
        // Pressed after SIGSTOP, so the page's first data never arrives and only the first-data
        // limit ends the scan.
        QTest::mouseClick(button(dialog, "scanButton"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 20000));
        EXPECT_GE(clock.elapsed(), limit - 300);
        EXPECT_EQ(dialog.error(), "El escáner no responde");
        EXPECT_EQ(dialog.pageCount(), c.pagesBefore);
        EXPECT_EQ(received, c.pagesBefore);
        EXPECT_TRUE(scannerPrograms().isEmpty());
    }
}

} // namespace
