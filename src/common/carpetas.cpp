#include "carpetas.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
