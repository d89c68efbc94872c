// The CD writer of the backup utility over libburn, libisofs and libisoburn:
// the drives, a layout of files and folders, its burning as a new session
// (optionally over an imported one), ISO image files, quick erase, the disc's
// sessions and the drive's capabilities. Writing and erasing run on a thread
// of their own; the progress is read by polling and the end arrives as a
// signal on the thread of the writer object.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// One file or folder of a layout.
struct CdNode {
    QString name;
    bool folder = false;
    QString source;       // file read for a file from disk (may be a snapshot)
    QString origin;       // the file on disk it stands for (empty for an imported one)
    qint64 size = 0;
    qint64 originSize = 0;  // size of the file on disk when it was inserted
    QDateTime modified;
    bool imported = false; // comes from a session of the disc
    CdNode *parent = nullptr;
    std::vector<std::unique_ptr<CdNode>> children;

    CdNode *child(const QString &childName) const;
    // Path on the disc, "/" for the root.
    QString path() const;
};

struct CdCapabilities {
    bool readCdr = false, readCdrw = false, readDvd = false, readDvdr = false, readDvdram = false;
    bool writeCdr = false, writeCdrw = false, writeDvdr = false, writeDvdram = false;
    bool testWrite = false, underrunProtection = false;
    int maxWriteSpeed = 0; // CD speed factor
    int maxReadSpeed = 0;
};

// A session of the disc.
struct CdSession {
    int number = 0;
    int startLba = 0;
    int blocks = 0;        // ISO image blocks of 2048 bytes, 0 when unknown
};

struct CdDiscInfo {
    bool valid = false;
    int mediumType = 0;    // 0 UNKNOWN ... 11 DDCD-RW
    qint64 capacitySectors = 0;
    qint64 usedSectors = 0;
    qint64 freeSectors = 0;
    int leadoutLba = -1;
    std::vector<CdSession> sessions;
};

class CdWriter : public QObject {
    Q_OBJECT
public:
    explicit CdWriter(QObject *parent = nullptr);
    ~CdWriter() override;

    // Drive addresses: the optical drives found plus the extra ones (file
    // backed "stdio:" drives), in that order.
    QStringList drives();
    static void setExtraDrives(const QStringList &addresses);
    bool selectDrive(const QString &address);
    QString drive() const;
    QString description() const;
    CdCapabilities capabilities();
    // Speed factors (kilobytes per second / 176.46, rounded).
    int maxWriteSpeed();
    void setWriteSpeed(int factor); // 0: the maximum
    int currentWriteSpeed();

    // --- settings of the next write
    bool joliet = true;
    bool closeDisc = false;
    bool closeTrack = true;
    bool testWrite = false;
    bool opc = true;
    bool underrunProtection = true;
    QString volumeLabel = QStringLiteral("COPIAS SEGURIDAD"); // at most 16 characters, as the dialog allows
    qint64 cacheSize = 4194304;
    bool bootable = false;           // write an El Torito boot record for bootImage
    QString bootImage;               // a floppy image (1.2, 1.44, 2.88 MB) or a no-emulation boot file
    int sessionToImport = 0;
    QString isoFileName;
    bool keepLastFolderOnly = false; // "Guardar camino" grayed: only the last folder level of a path

    // --- layout
    CdNode &root();
    void clearLayout(int maxFiles = 65535, int maxFolders = 8191);
    // Puts the tree of session (from 1; -1 the last) into the layout's root.
    bool importSession(int session);
    // Asked for each folder and file inserted: false leaves it out.
    std::function<bool(const QString &folderName)> onAddDir;
    std::function<bool(const QString &fullPath, const QString &longName)> onAddFile;
    // Maps a file to the file read in its place (a database snapshot), or to
    // an empty name to leave it out.
    std::function<QString(const QString &file)> sourceFor;
    // Inserts a folder's files; with savePath the folder keeps its own name
    // under destination, else its files go straight into destination.
    void insertFolder(const QString &destination, const QString &sourceFolder, bool archiveOnly, bool savePath,
                      bool recurse, const QString &mask, const std::function<bool(const QString &)> &archived = {});
    void insertFile(const QString &destination, const QString &sourceFile, bool savePath);
    bool removeNode(CdNode *node);
    int folderCount() const;  // besides the root
    int fileCount() const;
    qint64 totalSize() const;
    // Files from disk in the layout with the size and time they had when inserted.
    std::vector<const CdNode *> diskFiles() const;

    // Prepares the layout for a disc (image: false) or an image file; returns
    // its size in 2048-byte sectors, -1 on failure (errorText()).
    qint64 prepare(bool image);
    // Starts the burn of the prepared layout, the build of the image file, or
    // the burn of an image file; writeDone follows.
    void burn();
    // Gives up a prepared layout (and the drive it holds).
    void discardPrepared();
    void buildImage(const QString &fileName, bool quick);
    void burnImage(const QString &fileName);
    void erase(bool quick);
    void abort();
    bool busy() const;
    QString errorText() const;

    // --- state polled while writing or erasing
    int eraseProgress() const;    // percent
    int bufferFill() const;       // percent
    qint64 bytesWritten() const;
    int deviceBufferSize() const;
    int deviceBufferFree() const;
    bool erasable();
    int mediumType();
    bool testUnitReady();
    bool load();
    bool eject();
    CdDiscInfo discInfo();
    // Copies a file of the imported layout out of the disc.
    bool extract(const CdNode &node, const QString &target);

signals:
    void writeDone(const QString &error);
    void eraseDone(bool withErrors);
    void finalizingTrack();
    void addedDir(const QString &name);
    // A file or folder of an inserted folder left out of the layout, and why.
    void fileSkipped(const QString &file, const QString &reason);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
