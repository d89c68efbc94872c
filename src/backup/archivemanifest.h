// The archive mark of the files of a folder: a manifest in the folder that
// records the size and modification time of every file a successful backup
// took. A file counts as changed since the last backup when it is missing
// from the manifest or its size or time differ.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

class ArchiveManifest {
public:
    // Name of the manifest file inside the folder (hidden; never backed up).
    static QString fileName();

    // Reads the manifest of folder (an empty one when there is none or it
    // cannot be read).
    explicit ArchiveManifest(const QString &folder);

    QString folder() const { return root; }
    // True when file (absolute, or relative to the folder) changed since the
    // last backup that took it.
    bool changed(const QString &file) const;
    // The files of the folder (and its sub-folders with recurse) that
    // changed since the last backup, absolute, sorted.
    QStringList changedFiles(bool recurse) const;

    // Records file as backed up with the size and time it has now; files
    // outside the folder and the manifest itself are ignored.
    void mark(const QString &file);
    void mark(const QString &file, qint64 size, const QDateTime &modified);
    // Writes the manifest (replacing the old one only once complete); false
    // with the reason in error when it cannot be written.
    bool save(QString *error = nullptr) const;

private:
    struct Mark {
        qint64 size = -1;
        qint64 modifiedMs = 0;
    };
    QString relative(const QString &file) const;

    QString root;
    QHash<QString, Mark> marks;
};
