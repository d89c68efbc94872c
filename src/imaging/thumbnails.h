// Thumbnails of the image utility: the creator that makes small pictures of
// a set of image files in the user's cache folder, and TThumbnailForm, the
// browser that shows the images of a folder as thumbnails to pick one.
#pragma once

#include "imagecodec.h"

#include <QColor>
#include <QDialog>
#include <QSize>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QTimer;

// What one run of the creator did.
struct ThumbnailRun {
    QStringList written;    // the thumbnails made, in the order of the files
    QStringList unreadable; // the files that could not be read
};

class ThumbnailCreator {
public:
    // mask: a folder and a file mask ("/fotos/*.jpg"); the files of that
    // folder whose names match it (case-insensitive) that the utility reads.
    explicit ThumbnailCreator(const QString &mask);

    QString outputFolder;                 // the user's thumbnail cache folder at start
    QColor background = QColor(0, 0, 128);
    QSize size = QSize(60, 60);

    const QStringList &files() const { return list; }
    // Writes a true-colour PNG thumbnail of every file into outputFolder
    // (made when missing). A file that cannot be read is left out and
    // listed as such. Raises ImageError when the folder cannot be made or a
    // thumbnail cannot be written into it.
    ThumbnailRun create(const ProgressFn &progress = {}) const;
    // The thumbnail name of file inside outputFolder.
    QString thumbnailName(const QString &file) const;

    // The user's own thumbnail cache folder.
    static QString defaultFolder();
    // image reduced into size, centred on background, in true colour.
    static QImage thumbnailOf(const QImage &image, const QSize &size, const QColor &background);

private:
    QStringList list;
};

class TThumbnailForm : public QDialog {
    Q_OBJECT
public:
    explicit TThumbnailForm(QWidget *parent = nullptr);

    // Shows the readable images of folder.
    void setFolder(const QString &folder);
    QString folder() const;
    // The picked file (after exec() returns Accepted).
    QString fileName() const;
    // Files whose thumbnails are still to be drawn.
    int pending() const { return int(toDraw.size()); }

    QLineEdit *FolderEdit;
    QListWidget *FileList;

private:
    void chooseFolder();
    void drawNext();

    QStringList toDraw;
    QTimer *drawer;
};
