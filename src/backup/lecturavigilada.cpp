/*
 * Builds the Spanish messages that make a backup copy fail when a file it read was not one stable
 * version, and decides from two stat results whether that happened. Every message except
 * ilegible's is worded by mientras from the file name and what happened to it.
 */
#include "lecturavigilada.h"

#include "common/errorsistema.h"

namespace lecturavigilada {

namespace {

QString mientras(const QString &file, const QString &queha)
{
    return QStringLiteral("El archivo %1 %2 mientras se copiaba: la copia no es válida.").arg(file, queha);
}

} // namespace

QString desaparecido(const QString &file)
{
    return mientras(file, QStringLiteral("ha desaparecido"));
}

QString ilegible(const QString &file, int numero)
{
    return QStringLiteral("No se puede leer el archivo %1 mientras se copiaba (%2): la copia no es válida.")
        .arg(file, textoerrorsistema(numero));
}

QString otrotamano(const QString &file, qint64 tamano, qint64 esperado)
{
    if (tamano == esperado)
        return QString();
    return mientras(file, tamano < esperado ? QStringLiteral("se ha acortado") : QStringLiteral("ha crecido"));
}

// Checks in order: no links left means the file was deleted while open; fewer bytes read than its
// size when opened means it shrank; another size now means it shrank or grew; another modification
// time, to the nanosecond, means it changed. Example: opened at 100 bytes, 100 read, 120 now gives
// "ha crecido".
QString comparar(const QString &file, const struct stat &abierto, const struct stat &ahora, qint64 leidos)
{
    if (ahora.st_nlink == 0)
        return desaparecido(file);
    if (leidos < abierto.st_size)
        return mientras(file, QStringLiteral("se ha acortado"));
    if (const QString t = otrotamano(file, ahora.st_size, abierto.st_size); !t.isEmpty())
        return t;
    if (ahora.st_mtim.tv_sec != abierto.st_mtim.tv_sec || ahora.st_mtim.tv_nsec != abierto.st_mtim.tv_nsec)
        return mientras(file, QStringLiteral("ha cambiado"));
    return QString();
}

} // namespace lecturavigilada
