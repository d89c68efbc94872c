// Opening a window the way the main window's menu item opens it, for the
// tests of dialogs that the menus show modally.
#pragma once

#include <QString>

#include <functional>

class QDialog;

namespace ventanastest {

// Opens the window registered under clase (WindowOpeners) and runs action on
// the modal dialog it shows, once that dialog is active; then, when the
// dialog is still visible, cierre closes it. The test fails when there is no
// opener or no dialog showed.
void abrirdesdemenu(const QString &clase, std::function<void(QDialog *)> action,
                    std::function<void(QDialog *)> cierre = {});

} // namespace ventanastest
