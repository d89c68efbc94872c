// Screenshots of the main window, its menus and the about box, for looking
// at them as a user would. Runs only when NUVRA_SCREENSHOT_DIR names a folder
// and NUVRARENT_HOME a program folder (start it under Xvfb with the xcb
// platform to see menus as they open).
#include "carpetaprograma.h"
#include "shell/about.h"
#include "shell/accesodlg.h"
#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/datos1.h"
#include "shell/datos2.h"
#include "shell/empbrw.h"
#include "shell/wndprincipal.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

void saveScreen(const QString &folder, const QString &name)
{
    QTest::qWait(300);
    QScreen *screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(folder + QLatin1Char('/') + name);
}

TEST(Capturas, MainWindowMenusToolbarsAndAboutBox)
{
    const QString folder = qEnvironmentVariable("NUVRA_SCREENSHOT_DIR");
    if (folder.isEmpty() || qEnvironmentVariableIsEmpty("NUVRARENT_HOME"))
        GTEST_SKIP() << "NUVRA_SCREENSHOT_DIR and NUVRARENT_HOME not set";

    fijacarpetaprograma();
    prepararcarpetas();
    prepararmotor();
    Twndprincipal principal;
    dm2 = new Tdm2;
    dm3 = new Tdm3;
    principal.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    principal.showMaximized();
    // A fresh demo folder has no user yet: ADMIN gets the password DEMO.
    crearadministrador("DEMO");
    entracomo("DEMO");
    principal.FormShow();
    ASSERT_FALSE(terminado());
    saveScreen(folder, "principal.png");

    QMenuBar *bar = principal.menuBar();
    for (int i : {0, 5}) {
        bar->setActiveAction(bar->actions().at(i));
        saveScreen(folder, QStringLiteral("menu%1.png").arg(i));
        bar->setActiveAction(nullptr);
        QTest::qWait(100);
    }

    auto *principalBar = principal.findChild<QToolBar *>("Principal");
    ASSERT_NE(principalBar, nullptr);
    const auto buttons = principalBar->findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        if (button->text() != "&Ficheros")
            continue;
        QTimer::singleShot(400, [&] {
            saveScreen(folder, "barraficheros.png");
            button->menu()->close();
        });
        button->showMenu();
    }

    QTimer::singleShot(400, [&] {
        saveScreen(folder, "acercade.png");
        if (auto *about = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            about->accept();
    });
    principal.acercadeClick();

    QTimer::singleShot(400, [&] {
        saveScreen(folder, "empresas.png");
        if (auto *window = qobject_cast<Tbrwemp *>(QApplication::activeModalWidget()))
            window->QDialog::done(0);
    });
    Tbrwemp empresas(&principal);
    empresas.exec();

    liberardm1();
    delete dm3;
    dm3 = nullptr;
    delete dm2;
    dm2 = nullptr;
}

} // namespace
