// The image file types the utility knows, keyed by file extension, and the
// file operations every window uses: page count, read, safe save, safe
// append. The open and save dialogs take their filters from here.
#pragma once

#include "graphic.h"
#include "imagecodec.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct ImageFileType {
    QString name;             // short name shown in lists ("TIFF")
    QString description;      // dialog filter text ("Tagged image file")
    QStringList extensions;   // lower case, without dot; the first is the usual one
    std::shared_ptr<const ImageCodec> codec;
};

class ImageRegistry {
public:
    // The registry of every type this build reads or writes.
    static const ImageRegistry &instance();

    const QList<ImageFileType> &types() const { return fileTypes; }
    // The type of fileName by its extension (case-insensitive), or nullptr.
    const ImageFileType *typeFor(const QString &fileName) const;
    // True when fileName's extension has a reader.
    bool canRead(const QString &fileName) const;

    // Dialog filters: every readable type (first an entry with all of them),
    // every writable type, or the one type of extension.
    QString openFilter() const;
    QString saveFilter() const;
    QString filterFor(const QString &extension) const;

    // Pages in fileName. Raises ImageError (unknown type, unreadable file).
    int pageCount(const QString &fileName) const;
    // Page page (0-based) of fileName. Raises ImageError, or
    // IncompleteImageError with what could be read of a cut file.
    Graphic read(const QString &fileName, int page = 0, const ProgressFn &progress = {}) const;
    // Every page of fileName in order. Raises ImageError, or
    // IncompleteImageError with every page as far as it could be read.
    QList<Graphic> readAll(const QString &fileName, const ProgressFn &progress = {}) const;
    // Writes image to fileName in the type of its extension. The file is
    // written beside the target under a temporary name and renamed over it,
    // so a failed save leaves the old file as it was. Raises ImageError,
    // naming fileName: an image larger than the type holds is refused
    // before anything is written.
    void save(const QString &fileName, const Graphic &image, const ProgressFn &progress = {}) const;
    // Adds image as the last page of the existing file fileName, working on a
    // copy that replaces the file only when complete. Raises ImageError (no
    // such file, type without pages, an image larger than the type holds,
    // a damaged file, write failure), naming fileName.
    void append(const QString &fileName, const Graphic &image, const ProgressFn &progress = {}) const;

private:
    ImageRegistry();
    const ImageFileType &requireType(const QString &fileName) const;
    // The reader of fileName's type, once the file is there and not empty.
    const ImageCodec &readerFor(const QString &fileName) const;

    QList<ImageFileType> fileTypes;
};
