// Pictures of windows for looking at them: saved only when NUVRA_CAPTURAS
// names a folder (the tests run as usual otherwise).
#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>

inline void captura(QWidget *w, const QString &nombre)
{
    const QString carpeta = QString::fromLocal8Bit(qgetenv("NUVRA_CAPTURAS"));
    if (carpeta.isEmpty() || !w)
        return;
    QDir().mkpath(carpeta);
    QApplication::processEvents();
    w->grab().save(QDir(carpeta).filePath(nombre + QStringLiteral(".png")));
}
