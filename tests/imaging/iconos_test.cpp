// The image utility's icons and captions: the desktop theme's icons by their
// freedesktop names, and captions as the program gives them.
#include "mainformfixture.h"

#include "capturas.h"
#include "forms/application.h"
#include "imaging/imageregistry.h"

#include <QGuiApplication>
#include <QPainter>
#include <QToolButton>

namespace {

using IconsTest = MainFormTest;

TEST_F(IconsTest, SpeedButtonsAndWindowTakeTheThemesIcons)
{
    EXPECT_EQ(TMainForm().windowTitle(), QStringLiteral("Utilidad de adquisición de imagenes"));
    const QString name = path("foto.png");
    QImage foto(640, 420, QImage::Format_RGB32);
    foto.fill(qRgb(240, 240, 235));
    {
        QPainter p(&foto);
        p.setPen(QPen(QColor(30, 60, 140), 6));
        p.drawRect(40, 40, 560, 340);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
        p.drawText(foto.rect(), Qt::AlignCenter, QStringLiteral("FACTURA 125"));
    }
    ImageRegistry::instance().save(name, Graphic(foto, ImageFormat::TrueColor));
    TMainForm window({name});
    window.resize(1000, 700);
    window.show();
    QCoreApplication::processEvents();
    captura(&window, QStringLiteral("nuvralens"));
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_TRUE(QStringList({"scanner", "image-x-generic"}).contains(window.windowIcon().name()));
    const struct {
        const char *button;
        QStringList names;
    } buttons[] = {{"OpenBtn", {"document-open"}}, {"SaveBtn", {"document-save"}},
                   {"PrintBtn", {"document-print"}}, {"ScanBtn", {"scanner", "camera-photo"}},
                   {"CopyBtn", {"edit-copy"}}, {"PasteBtn", {"edit-paste"}}};
    for (const auto &b : buttons) {
        auto *button = window.findChild<QToolButton *>(QString::fromLatin1(b.button));
        ASSERT_NE(button, nullptr) << b.button;
        EXPECT_FALSE(button->icon().availableSizes().isEmpty()) << b.button;
        EXPECT_TRUE(b.names.contains(button->icon().name())) << b.button << " " << button->icon().name().toStdString();
    }
}

// The start-up gives the messages their caption and every window the
// program's icon, and leaves Qt's display name unset: a desktop would add it
// to every window's caption.
TEST(NuvralensStartUp, TitleAndIconWithoutADisplayName)
{
    const QString before = Application::title();
    TMainForm::PrepareApplication();
    EXPECT_EQ(Application::title(), QStringLiteral("NUVRA Scanner. Adquisición de imagénes"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    Application::setTitle(before);
    QApplication::setWindowIcon(QIcon());
}

} // namespace
