// How a file of the data folder changes under a backup that is copying it,
// and what the backup then says of it, for the media's tests.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <functional>

namespace cambiosfichero {

// One change: the start of the message that fails the copy, and whether it
// comes before the file's first byte is read or once a part of it was.
struct Caso {
    int fila;
    bool antes;
    std::function<void()> cambio;
    QString error;
};

inline void desaparece(const QString &fichero)
{
    EXPECT_TRUE(QFile::remove(fichero));
}

inline void acorta(const QString &fichero)
{
    QFile f(fichero);
    EXPECT_TRUE(f.resize(1000));
}

inline void alarga(const QString &fichero)
{
    QFile f(fichero);
    EXPECT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(5000, 'x'));
}

// The same size, other bytes and a later time.
inline void reescribe(const QString &fichero)
{
    const QDateTime antes = QFileInfo(fichero).lastModified();
    QFile f(fichero);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(QByteArray(100, 'y'));
    EXPECT_TRUE(f.setFileTime(antes.addSecs(5), QFileDevice::FileModificationTime));
}

// A folder in its place.
inline void carpeta(const QString &fichero)
{
    EXPECT_TRUE(QFile::remove(fichero));
    EXPECT_TRUE(QDir().mkpath(fichero));
}

inline QString mientras(const QString &fichero, const QString &que)
{
    return QStringLiteral("El archivo %1 %2 mientras se copiaba: la copia no es válida.").arg(fichero, que);
}

inline QString ilegible(const QString &fichero)
{
    return QStringLiteral("No se puede leer el archivo %1 mientras se copiaba (").arg(fichero);
}

} // namespace cambiosfichero
