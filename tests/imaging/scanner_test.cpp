#include "imaging/imageerror.h"
#include "imaging/scanner.h"
#include "sanechild.h"
#include "sanetestconfig.h"

#include <gtest/gtest.h>

namespace {

TEST(ScanDevice, ListsTheTestDevice)
{
    RUN_IN_SANE_CHILD();
    SaneTestConfig config;
    const QList<ScannerDevice> devices = ScanDevice::devices();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].name, "test:0");
    EXPECT_TRUE(devices[0].label().contains("test:0"));
}

TEST(ScanDevice, NoBackendMeansNoDevice)
{
    RUN_IN_SANE_CHILD();
    SaneTestConfig config({}, false);
    EXPECT_TRUE(ScanDevice::devices().isEmpty());
    EXPECT_THROW(ScanDevice("nothere:0"), ImageError);
}

TEST(ScanDevice, ScansBlackAndWhiteAt200Dpi)
{
    RUN_IN_SANE_CHILD();
    SaneTestConfig config("test-picture \"Solid black\"");
    ScanDevice device("test:0");
    EXPECT_EQ(device.sources(), (QStringList{"Flatbed", "Automatic Document Feeder"}));
    EXPECT_DOUBLE_EQ(device.configure(ScanSettings()), 200);
    std::optional<Graphic> page = device.acquirePage();
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->format(), ImageFormat::BlackWhite);
    EXPECT_EQ(page->xDpi(), 200);
    EXPECT_EQ(page->yDpi(), 200);
    // 80 x 100 mm at 200 dpi.
    EXPECT_EQ(page->width(), 629);
    EXPECT_EQ(page->height(), 787);
    const QImage grey = page->image().convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); y += 37)
        for (int x = 0; x < grey.width(); x += 41)
            ASSERT_EQ(qGray(grey.pixel(x, y)), 0) << x << "," << y;
    device.finishBatch();
}

TEST(ScanDevice, ResolutionOutsideTheRangeTakesTheNearest)
{
    RUN_IN_SANE_CHILD();
    SaneTestConfig config("resolution_max 150.0");
    ScanDevice device("test:0");
    EXPECT_DOUBLE_EQ(device.configure(ScanSettings()), 150);
    std::optional<Graphic> page = device.acquirePage();
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->xDpi(), 150);
}

TEST(ScanDevice, FeederRunsOutOfPaper)
{
    RUN_IN_SANE_CHILD();
    SaneTestConfig config;
    ScanDevice device("test:0");
    ScanSettings settings;
    settings.source = "Automatic Document Feeder";
    device.configure(settings);
    EXPECT_TRUE(ScanDevice::isFeeder(device.currentSource()));
    int pages = 0;
    while (device.acquirePage())
        ++pages;
    EXPECT_EQ(pages, 10);
    EXPECT_FALSE(device.wasCancelled());
}

TEST(ScanDevice, JamIsAnError)
{
    RUN_IN_SANE_CHILD();
    // See the window's jam test for the page size.
    SaneTestConfig config("read-status-code \"SANE_STATUS_JAMMED\"\nbr_x 200.0\nbr_y 200.0");
    ScanDevice device("test:0");
    device.configure(ScanSettings());
    try {
        device.acquirePage();
        FAIL() << "no error";
    } catch (const ImageError &e) {
        EXPECT_TRUE(e.message().contains("atascado")) << e.message().toStdString();
    }
}

} // namespace
