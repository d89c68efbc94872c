/*
 * Drives ScanDevice against a test backend set up per test through SaneTestConfig. The tests cover
 * listing devices, opening one by name, configuring it with ScanSettings, and reading pages with
 * acquirePage until it returns nothing. They also check the Spanish texts carried by ImageError
 * when something fails. The scanner program path and the list time limit are static settings of
 * ScanDevice, so StuckScannerProgram puts both back in TearDown before any later test runs.
 */
#include "imaging/imageerror.h"
#include "imaging/scanner.h"
#include "sanetestconfig.h"

#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(ScanDevice, ListsTheTestDevice)
{
    // With no extra text the backend lists exactly one device, and its label contains the device
    // name.
    SaneTestConfig config;
    const QList<ScannerDevice> devices = ScanDevice::devices();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].name, "test:0");
    EXPECT_TRUE(devices[0].label().contains("test:0"));
}

TEST(ScanDevice, NoBackendMeansNoDevice)
{
    // With false as second argument there is no backend to find, so the list is empty and opening
    // by name throws instead of giving a device.
    SaneTestConfig config({}, false);
    EXPECT_TRUE(ScanDevice::devices().isEmpty());
    EXPECT_THROW(ScanDevice("nothere:0"), ImageError);
}

TEST(ScanDevice, ScansBlackAndWhiteAt200Dpi)
{
    SaneTestConfig config("test-picture \"Solid black\"");
    ScanDevice device("test:0");
    EXPECT_EQ(device.sources(), (QStringList{"Flatbed", "Automatic Document Feeder"}));
    // configure returns the resolution it actually set; default ScanSettings come out at 200 dpi
    // here.
    EXPECT_DOUBLE_EQ(device.configure(ScanSettings()), 200);
    std::optional<Graphic> page = device.acquirePage();
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->format(), ImageFormat::BlackWhite);
    EXPECT_EQ(page->xDpi(), 200);
    EXPECT_EQ(page->yDpi(), 200);
    // 80 x 100 mm at 200 dpi.
    EXPECT_EQ(page->width(), 629);
    // Both sizes are cut down, not rounded: 80 / 25.4 * 200 = 629.9 gives 629, and 100 / 25.4 *
    // 200 = 787.4 gives 787.
    EXPECT_EQ(page->height(), 787);
    const QImage grey = page->image().convertToFormat(QImage::Format_Grayscale8);
    // Samples every 37th row and 41st column instead of every pixel; the failing position goes
    // into the message.
    for (int y = 0; y < grey.height(); y += 37)
        for (int x = 0; x < grey.width(); x += 41)
            ASSERT_EQ(qGray(grey.pixel(x, y)), 0) << x << "," << y;
    device.finishBatch();
}

TEST(ScanDevice, ResolutionOutsideTheRangeTakesTheNearest)
{
    // The backend is capped at 150 dpi while the default asks for 200, so configure settles on the
    // nearest allowed value, 150, and the page carries it.
    SaneTestConfig config("resolution_max 150.0");
    ScanDevice device("test:0");
    EXPECT_DOUBLE_EQ(device.configure(ScanSettings()), 150);
    std::optional<Graphic> page = device.acquirePage();
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->xDpi(), 150);
}

TEST(ScanDevice, FeederRunsOutOfPaper)
{
    SaneTestConfig config;
    ScanDevice device("test:0");
    ScanSettings settings;
    // The source is chosen by its listed text; isFeeder then recognises it from currentSource.
    settings.source = "Automatic Document Feeder";
    device.configure(settings);
    EXPECT_TRUE(ScanDevice::isFeeder(device.currentSource()));
    int pages = 0;
    // An empty optional ends the loop when the feeder runs dry; this backend gives 10 pages, and
    // running out is not a cancel.
    while (device.acquirePage())
        ++pages;
    EXPECT_EQ(pages, 10);
    EXPECT_FALSE(device.wasCancelled());
}

// Errors the device reports while a page is read keep their own Spanish
// texts. (A page larger than a socket holds, as in the window's jam test.)
TEST(ScanDevice, DeviceErrorsAreTold)
{
    const struct {
        const char *status;
        const char *message;
    } cases[] = {
        {"SANE_STATUS_JAMMED", "El papel se ha atascado en el escáner"},
        {"SANE_STATUS_COVER_OPEN", "La tapa del escáner está abierta"},
        {"SANE_STATUS_NO_DOCS", "No hay documentos en el alimentador del escáner"},
        {"SANE_STATUS_DEVICE_BUSY", "El escáner está ocupado"},
        {"SANE_STATUS_IO_ERROR", "Error de comunicación con el escáner"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // Each case builds its own config, with the status line and the enlarged page area joined
        // by newlines.
        SaneTestConfig config(QByteArray("read-status-code \"") + c.status + "\"\nbr_x 200.0\nbr_y 200.0");
        ScanDevice device("test:0");
        device.configure(ScanSettings());
        try {
            device.acquirePage();
            ADD_FAILURE() << "no error";
        } catch (const ImageError &e) {
            // The device's text comes after the common scanning-error prefix.
            EXPECT_EQ(e.message(), QStringLiteral("Error al escanear: ") + QString::fromUtf8(c.message));
        }
        // After a failed read the device must still close and report true.
        EXPECT_TRUE(device.close());
    }
}

TEST(ScanDevice, MissingScannerProgramIsAnErrorAndNoDevice)
{
    SaneTestConfig config;
    // The static program setting now names a path with no file, so both listing and opening fail
    // to start it.
    ScanDevice::setProgram(QStringLiteral("/nonexistent/nuvralens-scan"));
    EXPECT_TRUE(ScanDevice::devices().isEmpty());
    try {
        ScanDevice device("test:0");
        ADD_FAILURE() << "no error";
    } catch (const ImageError &e) {
        EXPECT_TRUE(e.message().startsWith("No se puede iniciar el programa del escáner")) << e.message().toStdString();
    }
}

// A scanner program that stops itself (as one held by its driver does)
// while the devices are listed: the list ends after its limit, empty, with
// the reason; a program that cannot start is told as well.
class StuckScannerProgram : public testsupport::TempDirTest {
protected:
    void TearDown() override
    {
        // An empty program and listLimitMs restore the defaults that every later test relies on.
        ScanDevice::setProgram(QString());
        ScanDevice::setListLimit(ScanDevice::listLimitMs);
        testsupport::TempDirTest::TearDown();
    }
};

TEST_F(StuckScannerProgram, ListEndsAfterItsLimitWithNoAnswer)
{
    const QString program = path("nuvralens-scan");
    // The script stops its own process, so it neither answers nor exits; only the list limit ends
    // the wait.
    ASSERT_TRUE(testsupport::writeFile(program, "#!/bin/sh\nkill -STOP $$\n"));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScanDevice::setProgram(program);
    // With a 1000 ms limit the wait must last at least 900 ms, which allows for timer grain, and
    // end well under 8000 ms.
    ScanDevice::setListLimit(1000);
    QElapsedTimer clock;
    clock.start();
    // Preset so the check below proves devices overwrote it with the no-answer text.
    QString error = QStringLiteral("sin tocar");
    EXPECT_TRUE(ScanDevice::devices(&error).isEmpty());
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(error, ScanDevice::noAnswerText());

    // A path with no file fails at start and gives the start-failure text rather than the
    // no-answer text.
    ScanDevice::setProgram(path("no-existe"));
    EXPECT_TRUE(ScanDevice::devices(&error).isEmpty());
    EXPECT_TRUE(error.startsWith("No se puede iniciar el programa del escáner")) << error.toStdString();
}

TEST(ScanDevice, AListThatWorksClearsTheError)
{
    SaneTestConfig config;
    // Stands for a message left by an earlier failure; a list that works must empty it.
    QString error = QStringLiteral("anterior");
    EXPECT_EQ(ScanDevice::devices(&error).size(), 1);
    EXPECT_TRUE(error.isEmpty());
}

} // namespace
