/*
 * Sets up and drives the main-window tests: it provides set-up and tear-down, widget lookups by
 * object name, sample pages and modal-dialog scripting. Each test gets fresh scripted UI services
 * whose failures become test failures, and any answers still unused are reported at tear-down.
 */
#include "mainformfixture.h"

#include "imaging/imageregistry.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>

void MainFormTest::SetUp()
{
    TempDirTest::SetUp();
    ui = &ScriptedUiServices::install();
    ui->setFailureHandler([](const QString &failure) { ADD_FAILURE() << failure.toStdString(); });
    // Clearing the clipboard keeps data copied in one test from reaching the next.
    QApplication::clipboard()->clear();
}

void MainFormTest::TearDown()
{
    // Answers left over mean the window asked fewer questions than the test scripted.
    EXPECT_EQ(ui->pendingAnswers(), 0) << "answers left unused";
    setUiServices(nullptr);
}

QAction *MainFormTest::action(TMainForm &window, const char *name)
{
    return window.findChild<QAction *>(QString::fromLatin1(name));
}

void MainFormTest::trigger(TMainForm &window, const char *name)
{
    QAction *a = action(window, name);
    ASSERT_NE(a, nullptr) << name;
    // An ASSERT in a void helper returns only from the helper, so a missing or disabled item is
    // never triggered.
    ASSERT_TRUE(a->isEnabled()) << name << " is disabled";
    a->trigger();
}

ImageView *MainFormTest::view(TMainForm &window)
{
    return window.findChild<ImageView *>("ImageScrollBox");
}

QLineEdit *MainFormTest::pageEdit(TMainForm &window)
{
    return window.findChild<QLineEdit *>("PageEdit");
}

UpDown *MainFormTest::pageUpDown(TMainForm &window)
{
    return window.findChild<UpDown *>("PageUpDown");
}

QLineEdit *MainFormTest::zoomEdit(TMainForm &window)
{
    return window.findChild<QLineEdit *>("ZoomEdit");
}

Graphic MainFormTest::page(int number, int width, int height)
{
    QImage img(width, height, QImage::Format_Grayscale8);
    // The grey level is number × 9 mod 256: page 3 is 27, and page 29 wraps to 5. The white corner
    // keeps a page from being one flat colour.
    img.fill(uchar(number * 9 % 256));
    img.setPixel(0, 0, qRgb(255, 255, 255));
    return Graphic(img);
}

QString MainFormTest::writePages(const QString &name, int count)
{
    const QString fileName = path(name);
    const ImageRegistry &registry = ImageRegistry::instance();
    registry.save(fileName, page(1));
    for (int i = 2; i <= count; ++i)
        registry.append(fileName, page(i));
    return fileName;
}

void MainFormTest::whenModal(std::function<void(QDialog *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    // The counter is shared because the lambda is copied and not mutable. After 400 ticks of 5 ms,
    // about two seconds, the action runs even without activation.
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action, waited] {
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        // Activation can lag on a busy machine: after a while act anyway.
        if (!modal->isActiveWindow() && ++*waited < 400)
            return;
        // The timer is stopped before the action, so the action runs only once even if it spins an
        // event loop.
        timer->stop();
        timer->deleteLater();
        action(modal);
        // An action that stopped half way (a failed assertion) must not
        // leave the dialog waiting for ever.
        if (modal->isVisible()) {
            ADD_FAILURE() << "the dialog was left open";
            modal->done(QDialog::Rejected);
        }
    });
    timer->start();
}
