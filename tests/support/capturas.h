// Pictures of windows for looking at them: saved only when NUVRA_CAPTURAS
// names a folder (the tests run as usual otherwise).
#pragma once

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

inline void captura(QWidget *w, const QString &nombre)
{
    const QString carpeta = QString::fromLocal8Bit(qgetenv("NUVRA_CAPTURAS"));
    if (carpeta.isEmpty() || !w)
        return;
    QDir().mkpath(carpeta);
    QApplication::processEvents();
    w->grab().save(QDir(carpeta).filePath(nombre + QStringLiteral(".png")));
}

// A fixture of window pictures over the fixture Base: its tests are skipped
// unless NUVRA_CAPTURAS names a folder, where guardar writes each picture.
template <class Base>
class ConCapturas : public Base {
protected:
    void SetUp() override
    {
        carpeta = qEnvironmentVariable("NUVRA_CAPTURAS");
        if (carpeta.isEmpty())
            GTEST_SKIP() << "NUVRA_CAPTURAS not set";
        Base::SetUp();
        QDir().mkpath(carpeta);
    }

    // Shows the window, makes it the active one and saves its picture.
    void guardar(QWidget *w, const QString &nombre)
    {
        w->show();
        QApplication::setActiveWindow(w);
        QTest::qWait(150);
        EXPECT_TRUE(w->grab().save(carpeta + "/" + nombre + ".png"));
    }

    QString carpeta;
};
