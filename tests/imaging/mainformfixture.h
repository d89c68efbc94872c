// The image utility's window under test: scripted message and file dialogs,
// helpers to reach its widgets by name and to make image files.
#pragma once

#include "forms/scripteduiservices.h"
#include "imaging/demoform.h"
#include "imaging/graphic.h"
#include "imaging/imageview.h"
#include "imaging/updown.h"
#include "testsupport.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QList>

#include <functional>

class MainFormTest : public testsupport::TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static QAction *action(TMainForm &window, const char *name);
    // Triggers the menu item name after checking that it is enabled.
    static void trigger(TMainForm &window, const char *name);
    static ImageView *view(TMainForm &window);
    static QLineEdit *pageEdit(TMainForm &window);
    static UpDown *pageUpDown(TMainForm &window);
    static QLineEdit *zoomEdit(TMainForm &window);

    // A page of w x h whose pixels name it (grey level from its number).
    static Graphic page(int number, int width = 24, int height = 16);
    // Writes pages 1..count of page() to a file of that name.
    QString writePages(const QString &name, int count);

    // Runs action on the next modal dialog once it is shown and active
    // (trigger the item that opens it afterwards).
    static void whenModal(std::function<void(QDialog *)> action);

    // Messages shown so far, "caption: text".
    QStringList messages() const { return ui->messages(); }

    ScriptedUiServices *ui = nullptr;
};
