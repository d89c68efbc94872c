/*
 * Drives a menu-opened modal dialog from a test. A 5 ms timer is started before the opener is
 * called, so that it fires inside the modal dialog's event loop, waits until that dialog is
 * active, then stops itself, runs action and, if needed, cierre.
 */
#include "ventanastest.h"

#include "shell/registroventanas.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace ventanastest {

void abrirdesdemenu(const QString &clase, std::function<void(QDialog *)> action,
                    std::function<void(QDialog *)> cierre)
{
    bool visto = false;
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action, cierre, &visto] {
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // The timer polls on until a visible, active modal dialog exists.
        if (!modal || !modal->isVisible() || !modal->isActiveWindow())
            return;
        timer->stop();
        timer->deleteLater();
        visto = true;
        action(modal);
        if (cierre && modal->isVisible())
            cierre(modal);
    });
    timer->start();
    EXPECT_TRUE(WindowOpeners::open(clase));
    EXPECT_TRUE(visto);
}

} // namespace ventanastest
