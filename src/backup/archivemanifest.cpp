/*
 * Keeps, for each file under a folder, the size and millisecond modification time recorded at the
 * last backup, stored as JSON in a hidden manifest inside that folder. The constructor loads these
 * marks, changed and changedFiles compare them with the files on disk, and mark updates them in
 * memory only, so nothing reaches disk until save runs. Every key is a folder-relative path
 * produced by relative.
 */
#include "archivemanifest.h"

#include "common/guardadoseguro.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

QString ArchiveManifest::fileName()
{
    return QStringLiteral(".nuvracopias.json");
}

ArchiveManifest::ArchiveManifest(const QString &folder)
    : root(QDir::cleanPath(QDir(folder).absolutePath()))
{
    // A missing or unreadable manifest leaves marks empty, so every file then counts as changed.
    QFile f(QDir(root).filePath(fileName()));
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Invalid JSON or a missing files key yields an empty array, so loading quietly produces no
    // marks instead of failing.
    const QJsonArray files = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("files")).toArray();
    for (const QJsonValue &v : files) {
        const QJsonObject o = v.toObject();
        const QString path = o.value(QStringLiteral("path")).toString();
        if (path.isEmpty())
            continue;
        // A missing size reads as -1, which never equals a real file size, so that entry always
        // counts as changed.
        marks.insert(path, {static_cast<qint64>(o.value(QStringLiteral("size")).toDouble(-1)),
                            static_cast<qint64>(o.value(QStringLiteral("mtime")).toDouble())});
    }
}

QString ArchiveManifest::relative(const QString &file) const
{
    const QString full = QDir::cleanPath(QDir(root).absoluteFilePath(file));
    // The appended slash keeps a sibling such as /data/a2 from matching root /data/a, and the root
    // itself yields an empty path.
    if (!full.startsWith(root + QLatin1Char('/')))
        return QString();
    const QString rel = full.mid(root.size() + 1);
    // The manifest itself maps to empty, so it is never marked or reported.
    return rel == fileName() ? QString() : rel;
}

bool ArchiveManifest::changed(const QString &file) const
{
    const QString rel = relative(file);
    const auto it = marks.constFind(rel);
    // An empty relative path or an unrecorded file counts as changed.
    if (rel.isEmpty() || it == marks.constEnd())
        return true;
    const QFileInfo info(QDir(root).filePath(rel));
    return info.size() != it->size || info.lastModified().toMSecsSinceEpoch() != it->modifiedMs;
}

QStringList ArchiveManifest::changedFiles(bool recurse) const
{
    QStringList result;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System,
                    recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = QDir::cleanPath(it.next());
        // Hidden files are listed by the filter above, and the manifest is dropped here through
        // relative.
        if (!relative(path).isEmpty() && changed(path))
            result << path;
    }
    result.sort();
    return result;
}

void ArchiveManifest::mark(const QString &file)
{
    const QFileInfo info(QDir(root).absoluteFilePath(file));
    mark(file, info.size(), info.lastModified());
}

void ArchiveManifest::mark(const QString &file, qint64 size, const QDateTime &modified)
{
    const QString rel = relative(file);
    // Files outside the folder are ignored silently.
    if (!rel.isEmpty())
        marks.insert(rel, {size, modified.toMSecsSinceEpoch()});
}

bool ArchiveManifest::save(QString *error) const
{
    // Sorting the keys gives the written file the same order on every save.
    QStringList paths = marks.keys();
    paths.sort();
    QJsonArray files;
    for (const QString &p : paths) {
        const Mark &m = marks[p];
        files.append(QJsonObject{{QStringLiteral("path"), p},
                                 {QStringLiteral("size"), static_cast<double>(m.size)},
                                 {QStringLiteral("mtime"), static_cast<double>(m.modifiedMs)}});
    }
    QSaveFile f(QDir(root).filePath(fileName()));
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson();
    // An empty reason means success; error is filled only on failure and only when non-null.
    const QString why = guardaentero(f, text);
    if (!why.isEmpty() && error)
        *error = why;
    return why.isEmpty();
}
