/*
 * Maps errno values to short lowercase Spanish reasons that follow a colon in a longer message.
 * preparacarpeta, for example, builds "No se puede crear la carpeta …: reason" this way.
 */
#include "errorsistema.h"

#include <cerrno>

QString textoerrorsistema(int numero)
{
    switch (numero) {
    case ENAMETOOLONG: return QStringLiteral("el nombre es demasiado largo");
    case ENOSPC: return QStringLiteral("no queda espacio en el disco");
    case EDQUOT: return QStringLiteral("se ha superado la cuota de disco");
    case EFBIG: return QStringLiteral("el archivo es demasiado grande para el disco");
    // EACCES and EPERM share one text, as do EMFILE/ENFILE and EBUSY/ETXTBSY, so the user sees one
    // reason for each pair.
    case EACCES:
    case EPERM: return QStringLiteral("permiso denegado");
    case EROFS: return QStringLiteral("el disco es de solo lectura");
    case ENOENT: return QStringLiteral("el archivo o la carpeta no existe");
    case ENOTDIR: return QStringLiteral("una parte de la ruta no es una carpeta");
    case EISDIR: return QStringLiteral("es una carpeta");
    case EEXIST: return QStringLiteral("ya existe");
    case ENOTEMPTY: return QStringLiteral("la carpeta no está vacía");
    case EIO: return QStringLiteral("error de lectura o escritura en el disco");
    case EMFILE:
    case ENFILE: return QStringLiteral("hay demasiados archivos abiertos");
    case EXDEV: return QStringLiteral("el destino está en otro disco");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("el archivo está en uso");
    case ELOOP: return QStringLiteral("hay demasiados enlaces simbólicos en la ruta");
    case EINVAL: return QStringLiteral("nombre no válido");
    case ENOMEM: return QStringLiteral("no hay memoria suficiente");
    // 0 names no error, so it gets a generic reason rather than a number.
    case 0: return QStringLiteral("error desconocido");
    // Any other value keeps its number: 42 gives "error del sistema número 42".
    default: return QStringLiteral("error del sistema número %1").arg(numero);
    }
}
