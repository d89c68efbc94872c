// The zip component of the backup utility: one archive on disk, its directory,
// and the compress and extract runs with their options and progress signals.
#pragma once

#include "common/errores.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// One entry of an archive's directory.
struct ZipEntry {
    QString fileName;        // name without folder
    QString path;            // stored folder part, "/"-separated with a trailing "/", or empty
    QDateTime modified;      // stored modification time (local time, 2-second steps)
    qint64 size = 0;         // uncompressed size in bytes
    qint64 compressedSize = 0; // bytes the entry takes in the archive (encryption header included)
    int method = 0;          // compression method number of the zip format
    int disk = 1;            // number of the disk that holds the entry, from 1
    bool encrypted = false;  // the entry needs a password
    bool directory = false;  // a folder entry (stored name ending with "/")
    bool symlink = false;    // a symbolic link stored by a Unix zip program

    // Stored name as it is in the archive (path + file name).
    QString storedName() const { return path + fileName; }
    // Name of the compression method ("Stored", "Deflated", ...).
    QString methodName() const;
};

// An error of an archive run, with a message for the user in Spanish.
class ZipError : public NuvraError {
public:
    explicit ZipError(const QString &message, bool cancelled = false);
    // True when the run stopped because it was cancelled.
    bool cancelled() const { return cancelledRun; }

private:
    bool cancelledRun;
};

// One archive and the options of the next run on it.
//
// Setting the archive name opens the archive (when the file exists) and reads
// its directory; zip() and unzip() run with the options set below and report
// their progress through the signals. Options stay set between runs, so a
// password typed once is proposed again.
//
// Compression writes through a temporary file that replaces the archive only
// when every file went in: a failed or cancelled run leaves the archive as it
// was. Extraction never writes outside the destination folder, and writes
// each file under a temporary name that is renamed only after its checksum
// matched.
class ZipArchive : public QObject {
    Q_OBJECT
public:
    enum class MultiMode { None, Span, Blocks };          // multi-disk mode, in the order of the option list
    enum class Action { Update, Replace, Freshen };        // what a compression does with existing entries
    enum class Overwrite { Ask, Always, Never, IfNewer, IfOlder }; // extraction over an existing file
    enum class Encryption { Traditional, Aes256 };         // scheme used for new entries with a password

    // Why an entry was left out of an extraction.
    struct Problem {
        QString entry;   // stored name of the entry
        enum Kind { Outside, Damaged, WriteFailed } kind;
        QString detail;  // system or library text, may be empty
    };

    explicit ZipArchive(QObject *parent = nullptr);
    ~ZipArchive() override;

    // Archive file name. Setting it reads the directory of the archive when the
    // file exists (an empty directory otherwise); an empty name closes it.
    // Throws ZipError when the file exists and is not a readable archive.
    QString zipName() const;
    void setZipName(const QString &fileName);
    // Reads the directory of the current archive again.
    void reread();

    // Directory of the current archive, in archive order.
    int count() const;
    const ZipEntry &entry(int index) const;
    // Archive comment of the current archive.
    QString archiveComment() const;

    // Files of the next compression (masks with * and ?, folders ending in
    // "/"), or masks of the entries the next extraction takes.
    QStringList filesList;
    // Asked for each file a compression takes, once the run has decided to
    // take it: the file to read in its place under the same stored name, or
    // an empty name to leave it out (may throw ZipError). Unset: every file
    // is read as it is.
    std::function<QString(const QString &fileName)> sourceFor;

    // --- compression options
    QString rootDir;            // base of relative masks; stripped from stored paths (relative paths, extraction)
    bool recurse = false;       // masks also match in sub-folders
    bool storePaths = true;     // entries keep their folder
    bool relativePaths = false; // paths are stored relative to rootDir
    bool storeVolumes = false;  // kept for the dialogs; Linux paths have no volume name
    int packLevel = 6;          // 0 (stored) to 9
    bool disposeFiles = false;  // delete the files once they are in the archive
    bool store83 = false;       // store names in DOS 8.3 form
    QString password;           // empty: no encryption
    Encryption encryption = Encryption::Traditional;
    QString comment;            // becomes the archive comment when not empty
    Action action = Action::Update;
    MultiMode multiMode = MultiMode::None;
    qint64 firstBlockSize = 0;  // size of the first block (blocks mode)
    qint64 blockSize = 0;       // size of the other blocks (blocks mode)
    qint64 keepFreeOnFirstDisk = 25000; // bytes left free on the first disk (spanned mode)
    bool writeDiskLabels = false;
    bool saveZipInfoOnFirstDisk = true;

    // --- extraction options
    QString destDir;
    Overwrite overwriteMode = Overwrite::Always;
    bool recreateDirs = false;  // extract into the stored folders (under destDir)
    bool retainAttributes = true; // apply the stored permissions
    bool doAll = true;          // unzip() takes every entry (filesList ignored)
    // Free bytes of the volume that holds a folder. Unset: as the system
    // reports them. Asked once for each volume the entries land on (for the
    // destination's own volume with destDir): an extraction whose entries
    // declare more than a volume has free is refused.
    std::function<qint64(const QString &folder)> freeSpace;
    // Asked, in Ask mode, before an existing file is replaced: true replaces it.
    std::function<bool(const QString &targetFile, const ZipEntry &entry)> askOverwrite;

    // The file or folder an entry is written to by an extraction with the
    // options as they are now (destDir, recreateDirs, rootDir); empty when
    // the extraction would refuse the entry. A folder entry of the relative
    // root (or above it) names the destination itself.
    QString targetPath(int index) const;

    // Marks an entry for unzipSelected(); clearSelection() unmarks every entry.
    void setSelected(int index, bool selected = true);
    void clearSelection();
    int selectedCount() const;

    // Compresses the files of filesList into the archive (with the empty
    // folders of a whole folder taken with its sub-folders); returns the
    // number of files written. With startAnew the entries already in the archive are
    // dropped, but only once the new archive is complete. Throws ZipError
    // (nothing is changed then).
    int zip(bool startAnew = false);
    // Extracts every entry (doAll) or those matching filesList; returns the
    // number of files written. Entries refused or damaged are skipped and
    // listed in problems(); other errors throw ZipError. Nothing is written,
    // and ZipError is thrown, when two entries would land on one file or the
    // entries declare more bytes than the destination has free.
    int unzip();
    // Extracts the entries marked with setSelected().
    int unzipSelected();
    // Entries skipped by the last extraction.
    const std::vector<Problem> &problems() const;

    // Asks the running zip() or unzip() to stop; it then throws a cancelled ZipError.
    void cancel();

signals:
    void startZip(int fileCount, qint64 byteCount);
    void startZipInfo(const QString &fileName);
    void filePercentDone(int percent);
    void totalPercentDone(int percent);
    void startUnzip(int fileCount, qint64 byteCount, const QString &destination);
    void startUnzipInfo(const QString &targetFile, const QString &methodName);
    // An entry was left out of the extraction (see Problem).
    void entrySkipped(const QString &entry, const QString &reason);
    // A file or folder of the compression was left out (a link to a folder).
    void fileSkipped(const QString &file, const QString &reason);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// True when name matches a Windows-style mask (* and ?, without regard to
// case; "*.*" matches every name).
bool matchesMask(const QString &name, const QString &mask);
