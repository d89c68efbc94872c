#include "carpetas.h"

#include "errores.h"
#include "errorsistema.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

QString dirwindows()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    const QString folder = QDir::cleanPath(base + QStringLiteral("/nuvrarent"));
    // A folder that cannot be created shows up as a clear error when the
    // settings file is saved there.
    QDir().mkpath(folder);
    return folder;
}

QString dirdocumentos()
{
    // A file dialog opened on a folder that is not there shows its name
    // ("Documents") without its files: the home folder then.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir::cleanPath(folder);
}

QString preparacarpeta(const QString &folder)
{
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(target).isDir())
        return {};
    // One level at a time from the nearest folder that is there, so that the
    // reason is the one of the level that failed.
    QStringList missing;
    QString existing = target;
    while (!QFileInfo(existing).exists() && !QFileInfo(existing).isSymLink()) {
        const QString up = QFileInfo(existing).path();
        if (up == existing)
            break;
        missing.prepend(QFileInfo(existing).fileName());
        existing = up;
    }
    const auto fallo = [&target](const QString &motivo) {
        return QStringLiteral("No se puede crear la carpeta %1: %2").arg(QDir::toNativeSeparators(target), motivo);
    };
    if (!QFileInfo(existing).isDir())
        return fallo(existing == target ? QStringLiteral("ya existe un archivo con ese nombre")
                                        : QStringLiteral("%1 no es una carpeta").arg(existing));
    QString current = existing;
    for (const QString &name : std::as_const(missing)) {
        current = QDir(current).filePath(name);
        if (::mkdir(QFile::encodeName(current).constData(), 0777) == 0)
            continue;
        const int error = errno;
        // Another workstation may have made it in the meantime.
        if (error == EEXIST && QFileInfo(current).isDir())
            continue;
        if (error == EEXIST)
            return fallo(current == target ? QStringLiteral("ya existe un archivo con ese nombre")
                                           : QStringLiteral("%1 no es una carpeta").arg(current));
        return fallo(textoerrorsistema(error));
    }
    return {};
}

void asegurarcarpeta(const QString &folder)
{
    const QString error = preparacarpeta(folder);
    if (!error.isEmpty())
        throw NuvraError(error);
}

QStringList listaficheros(const QString &path)
{
    QString folder;
    QStringList filters;
    if (path.endsWith(QLatin1Char('/'))) {
        folder = path;
    } else {
        const QFileInfo info(path);
        folder = info.path();
        const QString mask = info.fileName();
        if (mask == QLatin1String("*.*") || mask.isEmpty()) {
            filters << QStringLiteral("*");
        } else if (mask.endsWith(QLatin1String(".*"))) {
            // "tmp*.*" also names "tmp1" without an extension.
            filters << mask << mask.left(mask.size() - 2);
        } else {
            filters << mask;
        }
    }
    QDir dir(folder);
    if (!dir.exists())
        return {};
    if (!filters.isEmpty())
        dir.setNameFilters(filters);
    return dir.entryList(QDir::Files | QDir::Hidden | QDir::System,
                         QDir::Name | QDir::IgnoreCase);
}

QStringList listacarpetas(const QString &folder)
{
    const QDir dir(folder);
    QStringList result;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        if (!name.contains(QLatin1Char('.')))
            result << name;
    }
    return result;
}
