#include "cdwriter.h"
#include "cdwriter_p.h"

#include "lecturavigilada.h"

#include "common/errorsistema.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QThread>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
#include <libisoburn/libisoburn.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// libisofs keeps the layout of its stream objects out of C++; this is that
// public layout, for the streams of our own below.
struct iso_stream {
    IsoStreamIface *iface;
    int refcount;
    void *data;
};

namespace {

// --- the files of a layout as libisofs reads them
//
// Each file from disk goes into the image through a stream of our own, so
// that a file that vanished, shrank, grew, changed or could not be read
// between the moment the image's tree was made and the moment its bytes were
// written fails the whole write with its name, instead of going onto the disc
// padded with zeros or cut (libisofs only warns about it).

std::function<void(const QString &, qint64)> &readHook()
{
    static std::function<void(const QString &, qint64)> hook;
    return hook;
}

} // namespace

void setLayoutReadHook(std::function<void(const QString &file, qint64 bytesRead)> hook)
{
    readHook() = std::move(hook);
}

namespace {

// What the streams of one write found: the first failure, and how many
// files are open at the moment.
struct CopyWatch {
    std::mutex mutex;
    QString failure;
    std::atomic<bool> failed{false};
    std::atomic<int> open{0};

    void fail(const QString &text)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (failure.isEmpty())
            failure = text;
        failed = true;
    }
    QString text()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return failure;
    }
};

// One file of the image.
struct WatchedFile {
    std::shared_ptr<CopyWatch> watch;
    QByteArray path;     // the file read (may be a database snapshot)
    QString shown;       // the file named to the user
    off_t size = 0;      // the bytes the image holds for it
    ino_t serial = 0;
    int fd = -1;
    off_t done = 0;
    struct stat atOpen {}; // the file as it was opened
};

WatchedFile *watched(IsoStream *stream)
{
    return static_cast<WatchedFile *>(reinterpret_cast<iso_stream *>(stream)->data);
}

int watchedOpen(IsoStream *stream)
{
    WatchedFile *f = watched(stream);
    f->done = 0;
    if (readHook())
        readHook()(f->shown, -1);
    f->fd = ::open(f->path.constData(), O_RDONLY | O_CLOEXEC);
    if (f->fd < 0) {
        const int error = errno;
        f->watch->fail(error == ENOENT ? lecturavigilada::desaparecido(f->shown)
                                       : lecturavigilada::ilegible(f->shown, error));
        return static_cast<int>(ISO_FILE_ERROR);
    }
    QString failure;
    if (::fstat(f->fd, &f->atOpen) != 0)
        failure = lecturavigilada::ilegible(f->shown, errno);
    else if (!S_ISREG(f->atOpen.st_mode))
        failure = lecturavigilada::ilegible(f->shown, S_ISDIR(f->atOpen.st_mode) ? EISDIR : EINVAL);
    else
        failure = lecturavigilada::otrotamano(f->shown, f->atOpen.st_size, f->size);
    if (!failure.isEmpty()) {
        f->watch->fail(failure);
        ::close(f->fd);
        f->fd = -1;
        return static_cast<int>(ISO_FILE_ERROR);
    }
    ++f->watch->open;
    return 1;
}

int watchedClose(IsoStream *stream)
{
    WatchedFile *f = watched(stream);
    if (f->fd < 0)
        return 1;
    struct stat now {};
    if (::fstat(f->fd, &now) != 0)
        f->watch->fail(lecturavigilada::ilegible(f->shown, errno));
    else if (f->done == f->size)
        // Read to its end: the file as it is now is the file that was opened.
        if (const QString changed = lecturavigilada::comparar(f->shown, f->atOpen, now, f->done); !changed.isEmpty())
            f->watch->fail(changed);
    ::close(f->fd);
    f->fd = -1;
    --f->watch->open;
    return 1;
}

off_t watchedSize(IsoStream *stream)
{
    return watched(stream)->size;
}

int watchedRead(IsoStream *stream, void *buffer, size_t count)
{
    WatchedFile *f = watched(stream);
    if (f->fd < 0)
        return static_cast<int>(ISO_FILE_NOT_OPENED);
    const size_t wanted = std::min<size_t>(count, static_cast<size_t>(f->size - f->done));
    size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(f->fd, static_cast<char *>(buffer) + got, wanted - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            f->watch->fail(lecturavigilada::ilegible(f->shown, errno));
            return static_cast<int>(ISO_FILE_READ_ERROR);
        }
        if (n == 0) {
            f->watch->fail(lecturavigilada::otrotamano(f->shown, f->done + off_t(got), f->size));
            return static_cast<int>(ISO_FILE_READ_ERROR);
        }
        got += static_cast<size_t>(n);
    }
    f->done += static_cast<off_t>(got);
    if (got > 0 && readHook())
        readHook()(f->shown, f->done);
    return static_cast<int>(got);
}

int watchedRepeatable(IsoStream *)
{
    return 1;
}

void watchedId(IsoStream *stream, unsigned int *fsId, dev_t *devId, ino_t *inoId)
{
    *fsId = 0;
    *devId = 0;
    *inoId = watched(stream)->serial;
}

void watchedFree(IsoStream *stream)
{
    WatchedFile *f = watched(stream);
    if (f->fd >= 0) {
        ::close(f->fd);
        --f->watch->open;
    }
    delete f;
}

int watchedUpdateSize(IsoStream *)
{
    return 1;
}

IsoStream *watchedInput(IsoStream *, int)
{
    return nullptr;
}

IsoStreamIface watchedIface = {
    3, {'u', 's', 'e', 'r'}, watchedOpen, watchedClose, watchedSize, watchedRead, watchedRepeatable,
    watchedId, watchedFree, watchedUpdateSize, watchedInput, nullptr, nullptr,
};

// A stream over file (read from path) holding size bytes; null when
// libisofs has no memory for it.
IsoStream *watchedStream(const std::shared_ptr<CopyWatch> &watch, const QString &path, const QString &shown,
                         qint64 size)
{
    auto *stream = static_cast<iso_stream *>(std::calloc(1, sizeof(iso_stream)));
    if (!stream)
        return nullptr;
    auto *f = new WatchedFile;
    f->watch = watch;
    f->path = QFile::encodeName(path);
    f->shown = shown;
    f->size = static_cast<off_t>(size);
    f->serial = serial_id++;
    stream->iface = &watchedIface;
    stream->refcount = 1;
    stream->data = f;
    return reinterpret_cast<IsoStream *>(stream);
}

// Once every byte of an image was taken: the last file read may still be
// being checked on the image writer's thread. Its verdict, empty when every
// file went in whole.
QString verdict(CopyWatch &watch)
{
    for (int i = 0; i < 60000 && watch.open > 0 && !watch.failed; ++i)
        QThread::msleep(1);
    return watch.text();
}


constexpr double kbPerSpeedFactor = 176.46;

// libburn declares its types in namespace burn for C++, libisoburn and
// libisofs name them globally: the same objects under two names.
burn::burn_drive *B(::burn_drive *d)
{
    return reinterpret_cast<burn::burn_drive *>(d);
}

bool initialise()
{
    static const bool ok = [] {
        // The signals the program was started with ignored (nohup ignores
        // SIGHUP): the libraries set every signal to its default reaction,
        // and those go back to ignored afterwards.
        std::vector<int> ignored;
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
            struct sigaction current {};
            if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
                ignored.push_back(signalNumber);
        }
        const auto keepIgnored = [&ignored] {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            for (const int signalNumber : ignored)
                sigaction(signalNumber, &ignore, nullptr);
        };
        char message[1024] = {};
        if (isoburn_initialize(message, 0) <= 0) {
            keepIgnored();
            return false;
        }
        burn::burn_msgs_set_severities(const_cast<char *>("ALL"), const_cast<char *>("NEVER"),
                                       const_cast<char *>("copias : "));
        iso_set_msgs_severities(const_cast<char *>("NEVER"), const_cast<char *>("NEVER"), const_cast<char *>("copias : "));
        // The system's reaction to every signal: the program ends on SIGTERM,
        // SIGINT and SIGHUP unless it was started with them ignored (a burn
        // in progress first lets go of its drive, see StopSignalHold).
        // SIGPIPE stays ignored, as sockets expect.
        burn::burn_set_signal_handling(nullptr, nullptr, 0x101);
        keepIgnored();
        return true;
    }();
    return ok;
}

// SIGTERM, SIGINT and SIGHUP while a worker has a drive or an image file in
// hand: the signal is noted, the worker stops as if the user had cancelled,
// and once it has let go the signal is raised again with the reaction it had
// before, which ends the program. Outside a burn those signals are left alone.
constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> pendingStopSignal{0};

extern "C" void noteStopSignal(int signalNumber)
{
    pendingStopSignal.store(signalNumber);
}

class StopSignalHold {
public:
    StopSignalHold()
    {
        const std::lock_guard<std::mutex> lock(mutex());
        if (holders()++ > 0)
            return;
        for (size_t i = 0; i < std::size(stopSignals); ++i) {
            struct sigaction noted {};
            noted.sa_handler = noteStopSignal;
            sigemptyset(&noted.sa_mask);
            struct sigaction &old = previous()[i];
            sigaction(stopSignals[i], nullptr, &old);
            // A signal the program was told to ignore (nohup) stays ignored.
            if (old.sa_handler != SIG_IGN)
                sigaction(stopSignals[i], &noted, nullptr);
        }
    }
    ~StopSignalHold()
    {
        const std::lock_guard<std::mutex> lock(mutex());
        if (--holders() > 0)
            return;
        for (size_t i = 0; i < std::size(stopSignals); ++i)
            sigaction(stopSignals[i], &previous()[i], nullptr);
        if (const int signalNumber = pendingStopSignal.exchange(0))
            ::raise(signalNumber);
    }
    StopSignalHold(const StopSignalHold &) = delete;
    StopSignalHold &operator=(const StopSignalHold &) = delete;

    // True once a stop signal arrived during a burn.
    static bool stopRequested() { return pendingStopSignal.load() != 0; }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static int &holders()
    {
        static int n = 0;
        return n;
    }
    static struct sigaction *previous()
    {
        static struct sigaction saved[std::size(stopSignals)];
        return saved;
    }
};

// libburn's message queue. It takes every message: the end of a write
// thread is told only as a debug message, and a write is over only then.
// The messages worth showing (SORRY and above) are kept for burnMessages().
class BurnLog {
public:
    // Forgets the ends of write threads told so far.
    static void startWrite()
    {
        take();
        const std::lock_guard<std::mutex> lock(mutex());
        threadEnds() = 0;
    }
    // True when a write thread told its end since startWrite(); each end
    // answers once.
    static bool writeEnded()
    {
        take();
        const std::lock_guard<std::mutex> lock(mutex());
        if (threadEnds() == 0)
            return false;
        --threadEnds();
        return true;
    }
    static QString shown()
    {
        take();
        const std::lock_guard<std::mutex> lock(mutex());
        return std::exchange(kept(), {}).join(QStringLiteral("; "));
    }

private:
    static constexpr int writeThreadEnded = 0x00020178;

    static void take()
    {
        static int sorry = [] {
            int n = 0;
            burn::burn_text_to_sev(const_cast<char *>("SORRY"), &n, 0);
            return n;
        }();
        const std::lock_guard<std::mutex> lock(mutex());
        char text[BURN_MSGS_MESSAGE_LEN];
        char severity[80];
        int code = 0;
        int osErrno = 0;
        while (burn::burn_msgs_obtain(const_cast<char *>("ALL"), &code, text, &osErrno, severity) > 0) {
            int rank = 0;
            burn::burn_text_to_sev(severity, &rank, 0);
            if (code == writeThreadEnded)
                ++threadEnds();
            else if (rank >= sorry)
                kept() << QString::fromLocal8Bit(text);
        }
    }
    static int &threadEnds()
    {
        static int n = 0;
        return n;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &kept()
    {
        static QStringList k;
        return k;
    }
};

// The messages libburn queued since the last call.
QString burnMessages()
{
    return BurnLog::shown();
}

QStringList &extraDrives()
{
    static QStringList drives;
    return drives;
}

// A drive held for one operation.
struct HeldDrive {
    burn::burn_drive_info *info = nullptr;
    ::burn_drive *drive = nullptr;
    bool acquire(const QString &address, bool loadTray)
    {
        if (!initialise() || address.isEmpty())
            return false;
        QByteArray adr = address.toLocal8Bit();
        ::burn_drive_info *infos = nullptr;
        if (isoburn_drive_aquire(&infos, adr.data(), loadTray ? 1 : 0) <= 0 || !infos)
            return false;
        info = reinterpret_cast<burn::burn_drive_info *>(infos);
        drive = reinterpret_cast<::burn_drive *>(info[0].drive);
        return true;
    }
    void release(bool eject = false)
    {
        if (drive)
            isoburn_drive_release(drive, eject ? 1 : 0);
        if (info)
            burn::burn_drive_info_free(info);
        drive = nullptr;
        info = nullptr;
    }
    ~HeldDrive() { release(); }
};

int mediumCode(int profile)
{
    switch (profile) {
    case 0x08: return 1;
    case 0x09: return 2;
    case 0x0a: return 3;
    case 0x10: return 4;
    case 0x11:
    case 0x15:
    case 0x16: return 5;
    case 0x12: return 6;
    case 0x13:
    case 0x14: return 7;
    case 0x1a: return 8;
    default: return 0;
    }
}

void countNodes(const CdNode &n, int &files, int &folders, qint64 &bytes)
{
    for (const auto &c : n.children) {
        if (c->folder) {
            ++folders;
            countNodes(*c, files, folders, bytes);
        } else {
            ++files;
            bytes += c->size;
        }
    }
}

} // namespace

namespace {

constexpr qint64 systemAreaBytes = 16 * 2048; // before the first volume descriptor

// True when what fd holds is the start of an image as the image writer makes
// them: whole sectors, the system area blank, and the first volume
// descriptor of an ISO 9660 image once it is there.
bool imageStart(int fd, qint64 size)
{
    if (size % 2048 != 0)
        return false;
    QByteArray head(static_cast<int>(std::min<qint64>(size, systemAreaBytes + 6)), '\0');
    if (::pread(fd, head.data(), static_cast<size_t>(head.size()), 0) != head.size())
        return false;
    for (qint64 i = 0; i < std::min<qint64>(size, systemAreaBytes); ++i)
        if (head.at(static_cast<int>(i)) != '\0')
            return false;
    return size < systemAreaBytes + 6 || head.mid(static_cast<int>(systemAreaBytes) + 1, 5) == "CD001";
}

// The work files that image writers ended by force left in folder (a writer
// keeps its work file locked until it is done). Anything else of that name is
// left alone.
void removeLeftoverWorkFiles(const QString &folder, const QString &own)
{
    const QFileInfoList candidates = QDir(folder).entryInfoList({QStringLiteral("*.parcial")},
                                                                QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &candidate : candidates) {
        const QString path = candidate.absoluteFilePath();
        if (path == own || candidate.isSymLink())
            continue;
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && imageStart(fd, st.st_size))
            ::unlink(name.constData());
        ::close(fd);
    }
}

} // namespace

QString writeImageFile(burn::burn_source *source, const QString &fileName, std::atomic<qint64> &written,
                       const std::function<QString()> &stop, const std::function<QString()> &complete)
{
    const qint64 total = static_cast<qint64>(source->get_size(source));
    const QString partial = QFileInfo(fileName).absoluteFilePath() + QStringLiteral(".parcial");
    // Opened without emptying it: another writer may have it in hand.
    QFile out(partial);
    if (!out.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return QStringLiteral("No se puede escribir %1: %2").arg(fileName, textoerrorsistema(errno));
    if (::flock(out.handle(), LOCK_EX | LOCK_NB) != 0) {
        out.close();
        return QStringLiteral("No se puede escribir %1: otro programa está escribiendo esa imagen").arg(fileName);
    }
    const auto fail = [&](const QString &why) {
        out.close();
        QFile::remove(partial);
        return why;
    };
    const auto writeError = [&] {
        const int error = errno;
        return fail(QStringLiteral("No se puede escribir %1: %2").arg(fileName, textoerrorsistema(error)));
    };
    errno = 0;
    if (!out.resize(0))
        return writeError();
    removeLeftoverWorkFiles(QFileInfo(partial).absolutePath(), partial);
    QByteArray buffer(2048 * 32, '\0');
    qint64 done = 0;
    written = 0;
    while (done < total) {
        if (const QString why = stop(); !why.isEmpty())
            return fail(why);
        const int wanted = static_cast<int>(std::min<qint64>(buffer.size(), total - done));
        auto *data = reinterpret_cast<unsigned char *>(buffer.data());
        const int n = source->read ? source->read(source, data, wanted) : source->read_xt(source, data, wanted);
        if (n < 0 || n > wanted)
            return fail(QStringLiteral("No se puede crear la imagen: error al leer sus datos"));
        if (n == 0)
            return fail(QStringLiteral("No se puede crear la imagen: sus datos se acaban en el sector %1 de %2")
                            .arg(done / 2048)
                            .arg((total + 2047) / 2048));
        errno = 0;
        if (out.write(buffer.constData(), n) != n)
            return writeError();
        done += n;
        written = done;
    }
    errno = 0;
    if (!out.flush() || ::fsync(out.handle()) != 0)
        return writeError();
    if (QFileInfo(partial).size() != total)
        return fail(QStringLiteral("No se puede escribir %1: el archivo no tiene el tamaño de la imagen").arg(fileName));
    if (complete)
        if (const QString why = complete(); !why.isEmpty())
            return fail(why);
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(fileName).constData()) != 0)
        return writeError();
    out.close();
    return QString();
}

CdNode *CdNode::child(const QString &childName) const
{
    for (const auto &c : children)
        if (c->name == childName)
            return c.get();
    return nullptr;
}

QString CdNode::path() const
{
    if (!parent)
        return QStringLiteral("/");
    const QString up = parent->path();
    return (up == QLatin1String("/") ? up : up + QLatin1Char('/')) + name;
}

struct CdWriter::Private {
    CdWriter *q = nullptr;
    QString address;
    QString error;
    int speedFactor = 0;
    CdNode root;
    int importedSession = 0;

    // State of a prepared write
    HeldDrive held;
    IsoImage *image = nullptr;
    ::burn_disc *disc = nullptr;
    burn::burn_source *imageSource = nullptr;
    int startLba = 0; // where the prepared session goes
    std::shared_ptr<CopyWatch> watch; // the files of the prepared image as they are read

    std::thread worker;
    std::atomic<bool> running{false};
    std::atomic<bool> abortRequested{false};
    std::atomic<qint64> written{0};
    std::atomic<int> bufferPercent{0};
    std::atomic<int> erasePercent{0};
    std::atomic<int> deviceBuffer{0};
    std::atomic<int> deviceFree{0};

    ~Private() { join(); }

    void join()
    {
        if (worker.joinable())
            worker.join();
    }

    void dropPrepared()
    {
        if (disc) {
            burn::burn_disc_free(reinterpret_cast<burn::burn_disc *>(disc));
            disc = nullptr;
        }
        if (imageSource) {
            burn::burn_source_free(imageSource);
            imageSource = nullptr;
        }
        if (image) {
            iso_image_unref(image);
            image = nullptr;
        }
        watch.reset();
        held.release();
    }

    CdNode *folderAt(const QString &destination)
    {
        CdNode *n = &root;
        for (const QString &part : QString(destination).replace(QLatin1Char('\\'), QLatin1Char('/'))
                                       .split(QLatin1Char('/'), Qt::SkipEmptyParts))
            n = ensureFolder(n, part);
        return n;
    }

    CdNode *ensureFolder(CdNode *parent, const QString &name)
    {
        if (CdNode *c = parent->child(name); c && c->folder)
            return c;
        auto node = std::make_unique<CdNode>();
        node->name = name;
        node->folder = true;
        node->parent = parent;
        parent->children.push_back(std::move(node));
        return parent->children.back().get();
    }

    // The folder under parent that holds the files of a source folder kept
    // with its path: its whole path, or only its last level.
    CdNode *pathFolder(CdNode *parent, const QString &folder)
    {
        const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        if (q->keepLastFolderOnly)
            return clean == QLatin1String("/") ? parent : ensureFolder(parent, QFileInfo(clean).fileName());
        CdNode *n = parent;
        for (const QString &part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            n = ensureFolder(n, part);
        return n;
    }

    void addFile(CdNode *folder, const QString &file)
    {
        const QFileInfo info(file);
        // A link that leads nowhere has nothing to copy: it is named once,
        // as what it is, and left out.
        if (info.isSymLink() && !info.exists()) {
            emit q->fileSkipped(QDir::cleanPath(info.absoluteFilePath()),
                                QStringLiteral("es un enlace roto (no lleva a ningún archivo) y no se copia"));
            return;
        }
        if (q->onAddFile && !q->onAddFile(info.absoluteFilePath(), info.fileName()))
            return;
        const QString source = q->sourceFor ? q->sourceFor(info.absoluteFilePath()) : info.absoluteFilePath();
        if (source.isEmpty())
            return;
        for (auto it = folder->children.begin(); it != folder->children.end(); ++it)
            if ((*it)->name == info.fileName()) {
                folder->children.erase(it);
                break;
            }
        auto node = std::make_unique<CdNode>();
        node->name = info.fileName();
        node->source = source;
        node->origin = info.absoluteFilePath();
        node->size = QFileInfo(source).size();
        node->originSize = info.size();
        node->modified = info.lastModified();
        node->parent = folder;
        folder->children.push_back(std::move(node));
    }

    void addFolderContents(CdNode *target, const QString &folder, bool archiveOnly, bool recurse,
                           const QString &mask, const std::function<bool(const QString &)> &archived)
    {
        const QDir dir(folder);
        const QStringList masks = mask.isEmpty() || mask == QLatin1String("*.*") ? QStringList{QStringLiteral("*")}
                                                                                 : QStringList{mask};
        for (const QFileInfo &f : dir.entryInfoList(masks, QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            if (archiveOnly && archived && !archived(f.absoluteFilePath()))
                continue;
            addFile(target, f.absoluteFilePath());
        }
        if (!recurse)
            return;
        for (const QFileInfo &sub : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                      QDir::Name)) {
            // A broken link came with the files (and was named there).
            if (!sub.isDir())
                continue;
            // A link to a folder is not followed (it may lead anywhere, or in
            // a circle): it is left out and named.
            if (sub.isSymLink()) {
                emit q->fileSkipped(QDir::cleanPath(sub.absoluteFilePath()),
                                    QStringLiteral("es un enlace a una carpeta y no se copia"));
                continue;
            }
            if (q->onAddDir && !q->onAddDir(sub.fileName()))
                continue;
            emit q->addedDir(sub.fileName());
            addFolderContents(ensureFolder(target, sub.fileName()), sub.absoluteFilePath(), archiveOnly, recurse, mask,
                              archived);
        }
    }

    // Fills image's root from the layout: the imported nodes the layout no
    // longer holds go, the files from disk come in.
    bool fillImage(IsoImage *img)
    {
        IsoDir *isoRoot = iso_image_get_root(img);
        prune(isoRoot, root);
        return addNodes(img, isoRoot, root);
    }

    // The El Torito boot record: the boot image goes into the folder
    // "arranque" of the disc, and the boot catalogue beside it points at it.
    // An image of a floppy's size boots as that floppy, any other without
    // emulation.
    bool addBoot(IsoImage *img, const QString &bootImage)
    {
        const QFileInfo info(bootImage);
        if (!info.isFile()) {
            error = QStringLiteral("No se encuentra la imagen de arranque %1").arg(bootImage);
            return false;
        }
        IsoDir *isoRoot = iso_image_get_root(img);
        IsoNode *folder = nullptr;
        if (iso_dir_get_node(isoRoot, "arranque", &folder) == 1 && iso_node_get_type(folder) != LIBISO_DIR) {
            error = QStringLiteral("El disco ya tiene un archivo \"arranque\": la imagen de arranque no cabe");
            return false;
        }
        IsoDir *dir = reinterpret_cast<IsoDir *>(folder);
        if (!dir && iso_tree_add_new_dir(isoRoot, "arranque", &dir) < 0) {
            error = QStringLiteral("No se puede añadir la imagen de arranque");
            return false;
        }
        const QByteArray name = info.fileName().toUtf8();
        IsoNode *old = nullptr;
        if (iso_dir_get_node(dir, name.constData(), &old) == 1)
            iso_node_remove(old);
        if (iso_dir_get_node(dir, "arranque.cat", &old) == 1)
            iso_node_remove(old);
        if (!addImageFile(img, dir, name, info.absoluteFilePath(), info.absoluteFilePath())) {
            error = QStringLiteral("No se puede añadir la imagen de arranque %1").arg(bootImage);
            return false;
        }
        const qint64 size = info.size();
        const bool floppy = size == 1228800 || size == 1474560 || size == 2949120;
        const QByteArray path = "/arranque/" + name;
        ElToritoBootImage *boot = nullptr;
        const int r = iso_image_set_boot_image(img, path.constData(), floppy ? ELTORITO_FLOPPY_EMUL : ELTORITO_NO_EMUL,
                                               "/arranque/arranque.cat", &boot);
        if (r < 0) {
            error = QStringLiteral("No se puede escribir el registro de arranque con %1").arg(bootImage);
            return false;
        }
        // Without emulation the BIOS loads only the sectors of 512 bytes the
        // catalogue names: the first 2048 bytes of the image, as boot loaders
        // expect, or the whole image when it is smaller.
        if (!floppy)
            el_torito_set_load_size(boot, static_cast<short>(std::clamp<qint64>((size + 511) / 512, 1, 4)));
        return true;
    }

    void prune(IsoDir *dir, const CdNode &layout)
    {
        IsoDirIter *it = nullptr;
        if (iso_dir_get_children(dir, &it) < 0)
            return;
        IsoNode *n = nullptr;
        std::vector<IsoNode *> gone;
        while (iso_dir_iter_next(it, &n) == 1) {
            const CdNode *kept = layout.child(QString::fromUtf8(iso_node_get_name(n)));
            if (!kept || !kept->imported)
                gone.push_back(n);
            else if (iso_node_get_type(n) == LIBISO_DIR)
                prune(reinterpret_cast<IsoDir *>(n), *kept);
        }
        iso_dir_iter_free(it);
        for (IsoNode *g : gone)
            iso_node_remove(g);
    }

    // Puts the file source into dir under name, read through a watched
    // stream, with the attributes it has on disk; shown is the name the user
    // knows it by. Null (and error) when it cannot go in.
    IsoNode *addImageFile(IsoImage *img, IsoDir *dir, const QByteArray &name, const QString &source, const QString &shown)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(source).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            const int reason = S_ISDIR(st.st_mode) ? EISDIR : errno;
            error = QStringLiteral("No se puede añadir %1: %2").arg(shown, textoerrorsistema(reason));
            return nullptr;
        }
        IsoStream *stream = watchedStream(watch, source, shown, static_cast<qint64>(st.st_size));
        IsoFile *file = nullptr;
        if (!stream || iso_image_add_new_file(img, dir, name.constData(), stream, &file) < 0) {
            if (stream)
                iso_stream_unref(stream);
            error = QStringLiteral("No se puede añadir %1").arg(shown);
            return nullptr;
        }
        auto *node = reinterpret_cast<IsoNode *>(file);
        iso_node_set_permissions(node, st.st_mode & 07777);
        iso_node_set_uid(node, st.st_uid);
        iso_node_set_gid(node, st.st_gid);
        iso_node_set_atime(node, st.st_atime);
        iso_node_set_ctime(node, st.st_ctime);
        iso_node_set_mtime(node, st.st_mtime);
        return node;
    }

    bool addNodes(IsoImage *img, IsoDir *dir, const CdNode &layout)
    {
        for (const auto &c : layout.children) {
            const QByteArray name = c->name.toUtf8();
            IsoNode *existing = nullptr;
            iso_dir_get_node(dir, name.constData(), &existing);
            if (c->folder) {
                IsoDir *sub = nullptr;
                if (existing && iso_node_get_type(existing) == LIBISO_DIR) {
                    sub = reinterpret_cast<IsoDir *>(existing);
                } else {
                    if (existing)
                        iso_node_remove(existing);
                    if (iso_tree_add_new_dir(dir, name.constData(), &sub) < 0) {
                        error = QStringLiteral("No se puede añadir la carpeta %1").arg(c->path());
                        return false;
                    }
                }
                if (!addNodes(img, sub, *c))
                    return false;
            } else if (!c->imported) {
                if (existing)
                    iso_node_remove(existing);
                IsoNode *node = addImageFile(img, dir, name, c->source, c->origin.isEmpty() ? c->source : c->origin);
                if (!node)
                    return false;
                iso_node_set_mtime(node, static_cast<time_t>(c->modified.toSecsSinceEpoch()));
            }
        }
        return true;
    }

    void importTree(IsoDir *dir, CdNode &layout)
    {
        IsoDirIter *it = nullptr;
        if (iso_dir_get_children(dir, &it) < 0)
            return;
        IsoNode *n = nullptr;
        while (iso_dir_iter_next(it, &n) == 1) {
            auto node = std::make_unique<CdNode>();
            node->name = QString::fromUtf8(iso_node_get_name(n));
            node->imported = true;
            node->parent = &layout;
            node->modified = QDateTime::fromSecsSinceEpoch(iso_node_get_mtime(n));
            const IsoNodeType type = iso_node_get_type(n);
            if (type == LIBISO_DIR) {
                node->folder = true;
                importTree(reinterpret_cast<IsoDir *>(n), *node);
            } else if (type == LIBISO_FILE) {
                node->size = static_cast<qint64>(iso_file_get_size(reinterpret_cast<IsoFile *>(n)));
            } else {
                continue;
            }
            if (CdNode *old = layout.child(node->name))
                for (auto i = layout.children.begin(); i != layout.children.end(); ++i)
                    if (i->get() == old) {
                        layout.children.erase(i);
                        break;
                    }
            layout.children.push_back(std::move(node));
        }
        iso_dir_iter_free(it);
    }

    // Reads the image of session (from 1; -1 or 0 the last) of the held drive.
    IsoImage *readImage(int session, bool blank)
    {
        isoburn_read_opts *ropts = nullptr;
        isoburn_ropt_new(&ropts, 0);
        isoburn_ropt_set_extensions(ropts, isoburn_ropt_noiso1999 | isoburn_ropt_noacl | isoburn_ropt_noea
                                               | (blank ? isoburn_ropt_pretend_blank : 0));
        if (session > 0) {
            QByteArray n = QByteArray::number(session);
            isoburn_set_msc1(held.drive, 1, n.data(), 0);
        }
        IsoImage *img = nullptr;
        const int r = isoburn_read_image(held.drive, ropts, &img);
        isoburn_ropt_destroy(&ropts, 0);
        if (r <= 0) {
            error = QStringLiteral("No se puede leer el disco: %1").arg(burnMessages());
            return nullptr;
        }
        return img;
    }

    void finishWrite(const QString &message)
    {
        running = false;
        QMetaObject::invokeMethod(q, [this, message] {
            join();
            emit q->writeDone(message);
        }, Qt::QueuedConnection);
    }

    // Writes disc on the held drive and waits for the end; the error text, empty on success.
    QString writeDisc(burn::burn_disc *toWrite, bool multi, int startLba)
    {
        burn::burn_write_opts *wopts = burn::burn_write_opts_new(B(held.drive));
        // Media written at random take the session where libisoburn placed it.
        if (isoburn_needs_emulation(held.drive) > 0)
            burn::burn_write_opts_set_start_byte(wopts, static_cast<off_t>(startLba) * 2048);
        burn::burn_write_opts_set_perform_opc(wopts, q->opc ? 1 : 0);
        burn::burn_write_opts_set_underrun_proof(wopts, q->underrunProtection ? 1 : 0);
        burn::burn_write_opts_set_simulate(wopts, q->testWrite ? 1 : 0);
        burn::burn_write_opts_set_multi(wopts, multi ? 1 : 0);
        char reasons[BURN_REASONS_LEN] = {};
        // Media written at random (DVD+RW, a file) keep their sessions
        // through libisoburn, not through the drive's multi-session mode.
        if (multi && burn::burn_write_opts_auto_write_type(wopts, toWrite, reasons, 2) == burn::BURN_WRITE_NONE) {
            burn::burn_write_opts_set_multi(wopts, 0);
            reasons[0] = '\0';
        }
        if (burn::burn_write_opts_auto_write_type(wopts, toWrite, reasons, 0) == burn::BURN_WRITE_NONE) {
            burn::burn_write_opts_free(wopts);
            return QStringLiteral("No se puede escribir en el disco: %1").arg(QString::fromLocal8Bit(reasons));
        }
        const int speed = speedFactor > 0 ? static_cast<int>(std::lround(speedFactor * kbPerSpeedFactor)) : 0;
        burn::burn_drive_set_speed(B(held.drive), 0, speed);
        BurnLog::startWrite();
        burn::burn_disc_write(wopts, toWrite);
        burn::burn_write_opts_free(wopts);
        // A write that starts leaves the drive busy at once; one refused
        // leaves it idle and says why.
        bool threadEnded = false;
        if (burn::burn_drive_get_status(B(held.drive), nullptr) == burn::BURN_DRIVE_IDLE
            && !(threadEnded = BurnLog::writeEnded()))
            return QStringLiteral("No se puede escribir en el disco: %1").arg(burnMessages());
        bool finalizing = false;
        burn::burn_progress p{};
        for (;;) {
            const burn::burn_drive_status s = burn::burn_drive_get_status(B(held.drive), &p);
            if (s == burn::BURN_DRIVE_IDLE)
                break;
            if (s == burn::BURN_DRIVE_CLOSING_TRACK && !finalizing) {
                finalizing = true;
                QMetaObject::invokeMethod(q, [this] { emit q->finalizingTrack(); }, Qt::QueuedConnection);
            }
            written = static_cast<qint64>(p.sector) * 2048;
            deviceBuffer = static_cast<int>(p.buffer_capacity);
            deviceFree = static_cast<int>(p.buffer_available);
            bufferPercent = p.buffer_capacity > 0
                                ? static_cast<int>(100 - qint64(p.buffer_available) * 100 / p.buffer_capacity)
                                : 0;
            // libburn takes a cancel only while it writes: asked at any
            // other moment, it is left pending and spoils later writes.
            if ((abortRequested || StopSignalHold::stopRequested() || (watch && watch->failed))
                && s == burn::BURN_DRIVE_WRITING)
                burn::burn_drive_cancel(B(held.drive));
            QThread::msleep(50);
        }
        if (!threadEnded)
            awaitWriteThreadEnd();
        if (StopSignalHold::stopRequested())
            return QStringLiteral("Escritura interrumpida: el programa termina");
        if (abortRequested)
            return QStringLiteral("Escritura cancelada por el usuario");
        if (!burn::burn_drive_wrote_well(B(held.drive))) {
            const QString m = burnMessages();
            return QStringLiteral("Error de escritura") + (m.isEmpty() ? QString() : QStringLiteral(": ") + m);
        }
        return missingSectors(toWrite);
    }

    // A cancelled or failed write shows its drive idle while its thread
    // still winds down: until that thread ends, the drive takes no other
    // write and the thread still uses the drive, which must not be let go.
    static void awaitWriteThreadEnd()
    {
        for (int waited = 0; waited < 30000 && !BurnLog::writeEnded(); waited += 20)
            QThread::msleep(20);
    }

    // Every track of disc took all its sectors from its source and wrote
    // them all; the error text otherwise, empty when whole.
    static QString missingSectors(burn::burn_disc *disc)
    {
        int sessionCount = 0;
        burn::burn_session **sessions = burn::burn_disc_get_sessions(disc, &sessionCount);
        for (int s = 0; s < sessionCount; ++s) {
            int trackCount = 0;
            burn::burn_track **tracks = burn::burn_session_get_tracks(sessions[s], &trackCount);
            for (int t = 0; t < trackCount; ++t) {
                off_t readBytes = 0, writtenBytes = 0;
                burn::burn_track_get_counters(tracks[t], &readBytes, &writtenBytes);
                const qint64 sectors = burn::burn_track_get_sectors(tracks[t]);
                if (qint64(writtenBytes) < sectors * 2048)
                    return QStringLiteral("El disco no ha recibido toda la copia: se han escrito %1 de sus %2 sectores")
                        .arg(qint64(writtenBytes) / 2048)
                        .arg(sectors);
            }
        }
        return QString();
    }
};

CdWriter::CdWriter(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
}

CdWriter::~CdWriter()
{
    d->abortRequested = true;
    d->join();
    d->dropPrepared();
}

void CdWriter::setExtraDrives(const QStringList &addresses)
{
    extraDrives() = addresses;
}

QStringList CdWriter::drives()
{
    QStringList result;
    if (qEnvironmentVariableIsEmpty("NUVRA_SIN_GRABADORAS") && initialise()) {
        // libburn scans on a thread of its own, which writes the array and
        // the count when it is done: both stay alive here and the scan is
        // asked again until it reports its end.
        burn::burn_drive_info *infos = nullptr;
        unsigned int count = 0;
        int scanned = 0;
        while ((scanned = burn::burn_drive_scan(&infos, &count)) == 0)
            QThread::msleep(10);
        if (scanned > 0 && infos) {
            for (unsigned int i = 0; i < count; ++i) {
                char adr[BURN_DRIVE_ADR_LEN] = {};
                if (burn::burn_drive_get_adr(&infos[i], adr) > 0)
                    result << QString::fromLocal8Bit(adr);
            }
        }
        if (infos)
            burn::burn_drive_info_free(infos);
    }
    return result + extraDrives();
}

bool CdWriter::selectDrive(const QString &address)
{
    d->address = address;
    return !address.isEmpty();
}

QString CdWriter::drive() const
{
    return d->address;
}

QString CdWriter::description() const
{
    return d->address;
}

CdCapabilities CdWriter::capabilities()
{
    CdCapabilities c;
    HeldDrive h;
    if (!h.acquire(d->address, false))
        return c;
    const burn::burn_drive_info &i = h.info[0];
    c.readCdr = i.read_cdr;
    c.readCdrw = i.read_cdrw;
    c.readDvd = i.read_dvdrom;
    c.readDvdr = i.read_dvdr;
    c.readDvdram = i.read_dvdram;
    c.writeCdr = i.write_cdr;
    c.writeCdrw = i.write_cdrw;
    c.writeDvdr = i.write_dvdr;
    c.writeDvdram = i.write_dvdram;
    c.testWrite = i.write_simulate;
    // A file standing for a drive writes whatever is asked of it.
    if (d->address.startsWith(QLatin1String("stdio:")))
        c.writeCdr = c.writeCdrw = c.writeDvdr = c.writeDvdram = c.underrunProtection = true;
    c.maxWriteSpeed = static_cast<int>(std::lround(burn::burn_drive_get_write_speed(B(h.drive)) / kbPerSpeedFactor));
    c.maxReadSpeed = static_cast<int>(std::lround(burn::burn_drive_get_read_speed(B(h.drive)) / kbPerSpeedFactor));
    return c;
}

int CdWriter::maxWriteSpeed()
{
    return capabilities().maxWriteSpeed;
}

void CdWriter::setWriteSpeed(int factor)
{
    d->speedFactor = qMax(0, factor);
}

int CdWriter::currentWriteSpeed()
{
    const int max = maxWriteSpeed();
    return d->speedFactor == 0 || d->speedFactor > max ? max : d->speedFactor;
}

CdNode &CdWriter::root()
{
    return d->root;
}

void CdWriter::clearLayout(int, int)
{
    d->root.children.clear();
    d->importedSession = 0;
}

bool CdWriter::importSession(int session)
{
    d->error.clear();
    HeldDrive &h = d->held;
    if (!h.acquire(d->address, true)) {
        d->error = QStringLiteral("No se puede acceder a la unidad %1").arg(d->address);
        return false;
    }
    IsoImage *img = d->readImage(session, false);
    if (img) {
        d->importTree(iso_image_get_root(img), d->root);
        iso_image_unref(img);
        d->importedSession = session;
    }
    h.release();
    return img != nullptr;
}

void CdWriter::insertFolder(const QString &destination, const QString &sourceFolder, bool archiveOnly, bool savePath,
                            bool recurse, const QString &mask, const std::function<bool(const QString &)> &archived)
{
    const QFileInfo info(sourceFolder);
    if (onAddDir && !onAddDir(info.fileName()))
        return;
    CdNode *target = d->folderAt(destination);
    if (savePath)
        target = d->pathFolder(target, sourceFolder);
    d->addFolderContents(target, info.absoluteFilePath(), archiveOnly, recurse, mask, archived);
}

void CdWriter::insertFile(const QString &destination, const QString &sourceFile, bool savePath)
{
    CdNode *target = d->folderAt(destination);
    if (savePath)
        target = d->pathFolder(target, QFileInfo(sourceFile).absolutePath());
    d->addFile(target, sourceFile);
}

bool CdWriter::removeNode(CdNode *node)
{
    if (!node || !node->parent)
        return false;
    auto &siblings = node->parent->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
        if (it->get() == node) {
            siblings.erase(it);
            return true;
        }
    return false;
}

int CdWriter::folderCount() const
{
    int files = 0, folders = 0;
    qint64 bytes = 0;
    countNodes(d->root, files, folders, bytes);
    return folders;
}

int CdWriter::fileCount() const
{
    int files = 0, folders = 0;
    qint64 bytes = 0;
    countNodes(d->root, files, folders, bytes);
    return files;
}

qint64 CdWriter::totalSize() const
{
    int files = 0, folders = 0;
    qint64 bytes = 0;
    countNodes(d->root, files, folders, bytes);
    return bytes;
}

std::vector<const CdNode *> CdWriter::diskFiles() const
{
    std::vector<const CdNode *> result;
    std::function<void(const CdNode &)> walk = [&](const CdNode &n) {
        for (const auto &c : n.children) {
            if (c->folder)
                walk(*c);
            else if (!c->imported)
                result.push_back(c.get());
        }
    };
    walk(d->root);
    return result;
}

qint64 CdWriter::prepare(bool toImage)
{
    d->join();
    d->dropPrepared();
    d->error.clear();
    d->watch = std::make_shared<CopyWatch>();
    const QByteArray label = volumeLabel.toUpper().left(32).toLatin1();
    if (toImage) {
        if (!initialise() || iso_image_new(label.constData(), &d->image) < 0) {
            d->error = QStringLiteral("No se puede crear la imagen");
            return -1;
        }
        if (!d->fillImage(d->image) || (bootable && !d->addBoot(d->image, bootImage))) {
            d->dropPrepared();
            return -1;
        }
        IsoWriteOpts *opts = nullptr;
        iso_write_opts_new(&opts, 1);
        iso_write_opts_set_rockridge(opts, 1);
        iso_write_opts_set_joliet(opts, joliet ? 1 : 0);
        iso_write_opts_set_joliet_long_names(opts, 1);
        ::burn_source *source = nullptr;
        const int r = iso_image_create_burn_source(d->image, opts, &source);
        d->imageSource = reinterpret_cast<burn::burn_source *>(source);
        iso_write_opts_free(opts);
        if (r < 0) {
            d->error = QStringLiteral("No se puede crear la imagen");
            d->dropPrepared();
            return -1;
        }
        return static_cast<qint64>(d->imageSource->get_size(d->imageSource) / 2048);
    }
    if (!d->held.acquire(d->address, true)) {
        d->error = QStringLiteral("No se puede acceder a la unidad %1").arg(d->address);
        return -1;
    }
    // Without an imported session the new session holds only the new files.
    d->image = d->readImage(d->importedSession, d->importedSession == 0);
    if (!d->image) {
        d->dropPrepared();
        return -1;
    }
    iso_image_set_volume_id(d->image, label.constData());
    if (!d->fillImage(d->image) || (bootable && !d->addBoot(d->image, bootImage))) {
        d->dropPrepared();
        return -1;
    }
    isoburn_imgen_opts *opts = nullptr;
    isoburn_igopt_new(&opts, 0);
    isoburn_igopt_set_level(opts, 2);
    isoburn_igopt_set_extensions(opts, isoburn_igopt_rockridge | (joliet ? isoburn_igopt_joliet : 0));
    isoburn_igopt_set_relaxed(opts, isoburn_igopt_joliet_longer_paths | isoburn_igopt_joliet_long_names
                                        | isoburn_igopt_allow_deep_paths);
    const int r = isoburn_prepare_disc(d->held.drive, &d->disc, opts);
    d->startLba = 0;
    isoburn_igopt_get_effective_lba(opts, &d->startLba);
    isoburn_igopt_destroy(&opts, 0);
    if (r <= 0 || !d->disc) {
        d->error = QStringLiteral("No se puede preparar el disco: %1").arg(burnMessages());
        d->dropPrepared();
        return -1;
    }
    return static_cast<qint64>(burn::burn_disc_get_sectors(reinterpret_cast<burn::burn_disc *>(d->disc)));
}

void CdWriter::burn()
{
    if (!d->disc) {
        emit writeDone(d->error.isEmpty() ? QStringLiteral("No hay nada preparado para escribir") : d->error);
        return;
    }
    d->join();
    d->running = true;
    d->abortRequested = false;
    d->written = 0;
    d->worker = std::thread([this] {
        const StopSignalHold hold;
        QString message = d->writeDisc(reinterpret_cast<burn::burn_disc *>(d->disc), !closeDisc, d->startLba);
        // A file that did not go in whole fails the session, which is then
        // never made the disc's last one: the disc reads as it did before.
        if (message.isEmpty())
            message = verdict(*d->watch);
        else if (d->watch->failed)
            message = d->watch->text();
        if (message.isEmpty() && isoburn_activate_session(d->held.drive) <= 0)
            message = QStringLiteral("No se puede cerrar la sesión: %1").arg(burnMessages());
        burn::burn_disc_free(reinterpret_cast<burn::burn_disc *>(d->disc));
        d->disc = nullptr;
        if (d->image) {
            iso_image_unref(d->image);
            d->image = nullptr;
        }
        d->held.release();
        d->finishWrite(message);
    });
}

void CdWriter::discardPrepared()
{
    if (!d->running)
        d->dropPrepared();
}

void CdWriter::buildImage(const QString &fileName, bool)
{
    if (!d->imageSource) {
        emit writeDone(d->error.isEmpty() ? QStringLiteral("No hay nada preparado para escribir") : d->error);
        return;
    }
    d->join();
    d->running = true;
    d->abortRequested = false;
    d->written = 0;
    isoFileName = fileName;
    d->worker = std::thread([this, fileName] {
        const StopSignalHold hold;
        CopyWatch &watch = *d->watch;
        QString message = writeImageFile(
            d->imageSource, fileName, d->written,
            [this, &watch] {
                if (StopSignalHold::stopRequested())
                    return QStringLiteral("Escritura interrumpida: el programa termina");
                if (d->abortRequested)
                    return QStringLiteral("Escritura cancelada por el usuario");
                return watch.text();
            },
            [&watch] { return verdict(watch); });
        if (watch.failed)
            message = watch.text();
        burn::burn_source_free(d->imageSource);
        d->imageSource = nullptr;
        iso_image_unref(d->image);
        d->image = nullptr;
        d->finishWrite(message);
    });
}

void CdWriter::burnImage(const QString &fileName)
{
    d->join();
    d->dropPrepared();
    d->running = true;
    d->abortRequested = false;
    d->written = 0;
    const QString address = d->address;
    d->worker = std::thread([this, fileName, address] {
        const StopSignalHold hold;
        QString message;
        if (!d->held.acquire(address, true)) {
            message = QStringLiteral("No se puede acceder a la unidad %1").arg(address);
        } else {
            burn::burn_source *file = burn::burn_file_source_new(QFile::encodeName(fileName).constData(), nullptr);
            if (!file) {
                message = QStringLiteral("No se puede leer %1").arg(fileName);
            } else {
                burn::burn_source *fifo =
                    burn::burn_fifo_source_new(file, 2048, static_cast<int>(qMax<qint64>(32, cacheSize / 2048)), 0);
                burn::burn_disc *disc = burn::burn_disc_create();
                burn::burn_session *session = burn::burn_session_create();
                burn::burn_track *track = burn::burn_track_create();
                burn::burn_track_define_data(track, 0, 0, 0, BURN_MODE1);
                burn::burn_track_set_source(track, fifo);
                burn::burn_session_add_track(session, track, BURN_POS_END);
                burn::burn_disc_add_session(disc, session, BURN_POS_END);
                message = d->writeDisc(disc, false, 0);
                burn::burn_track_free(track);
                burn::burn_session_free(session);
                burn::burn_disc_free(disc);
                burn::burn_source_free(fifo);
                burn::burn_source_free(file);
            }
            d->held.release();
        }
        d->finishWrite(message);
    });
}

void CdWriter::erase(bool quick)
{
    d->join();
    d->dropPrepared();
    d->running = true;
    d->erasePercent = 0;
    const QString address = d->address;
    d->worker = std::thread([this, quick, address] {
        // An erase cannot be cancelled: a stop signal waits for its end.
        const StopSignalHold hold;
        bool failed = true;
        if (d->held.acquire(address, true)) {
            isoburn_disc_erase(d->held.drive, quick ? 1 : 0);
            burn::burn_progress p{};
            QThread::msleep(20);
            while (burn::burn_drive_get_status(B(d->held.drive), &p) != burn::BURN_DRIVE_IDLE) {
                d->erasePercent = static_cast<int>(qint64(p.sector) * 100 / 0x10000);
                QThread::msleep(50);
            }
            failed = !burn::burn_drive_wrote_well(B(d->held.drive));
            d->held.release();
        }
        d->erasePercent = 100;
        d->running = false;
        QMetaObject::invokeMethod(this, [this, failed] {
            d->join();
            emit eraseDone(failed);
        }, Qt::QueuedConnection);
    });
}

void CdWriter::abort()
{
    d->abortRequested = true;
}

bool CdWriter::busy() const
{
    return d->running;
}

QString CdWriter::errorText() const
{
    return d->error;
}

int CdWriter::eraseProgress() const { return d->erasePercent; }
int CdWriter::bufferFill() const { return d->bufferPercent; }
qint64 CdWriter::bytesWritten() const { return d->written; }
int CdWriter::deviceBufferSize() const { return d->deviceBuffer; }
int CdWriter::deviceBufferFree() const { return d->deviceFree; }

bool CdWriter::erasable()
{
    HeldDrive h;
    return h.acquire(d->address, true) && isoburn_disc_erasable(h.drive) > 0;
}

int CdWriter::mediumType()
{
    HeldDrive h;
    if (!h.acquire(d->address, true))
        return 0;
    int profile = 0;
    char name[80] = {};
    burn::burn_disc_get_profile(B(h.drive), &profile, name);
    return mediumCode(profile);
}

bool CdWriter::testUnitReady()
{
    HeldDrive h;
    return h.acquire(d->address, false);
}

bool CdWriter::load()
{
    HeldDrive h;
    return h.acquire(d->address, true);
}

bool CdWriter::eject()
{
    HeldDrive h;
    if (!h.acquire(d->address, false))
        return false;
    h.release(true);
    return true;
}

CdDiscInfo CdWriter::discInfo()
{
    CdDiscInfo info;
    HeldDrive h;
    if (!h.acquire(d->address, true))
        return info;
    int profile = 0;
    char name[80] = {};
    burn::burn_disc_get_profile(B(h.drive), &profile, name);
    info.mediumType = mediumCode(profile);
    isoburn_toc_disc *toc = isoburn_toc_drive_get_disc(h.drive);
    info.valid = true;
    if (toc) {
        int count = 0;
        isoburn_toc_session **sessions = isoburn_toc_disc_get_sessions(toc, &count);
        for (int s = 0; s < count; ++s) {
            int tracks = 0;
            isoburn_toc_track **t = isoburn_toc_session_get_tracks(sessions[s], &tracks);
            CdSession session;
            session.number = s + 1;
            if (tracks > 0) {
                burn::burn_toc_entry entry{};
                isoburn_toc_track_get_entry(t[0], reinterpret_cast<::burn_toc_entry *>(&entry));
                session.startLba = entry.start_lba;
                int start = 0, blocks = 0;
                char volid[33] = {};
                if (isoburn_toc_track_get_emul(t[0], &start, &blocks, volid, 0) == 1)
                    session.blocks = blocks;
                else
                    session.blocks = isoburn_toc_session_get_sectors(sessions[s]);
            }
            info.sessions.push_back(session);
            burn::burn_toc_entry leadout{};
            isoburn_toc_session_get_leadout_entry(sessions[s], reinterpret_cast<::burn_toc_entry *>(&leadout));
            info.leadoutLba = leadout.start_lba;
        }
        info.usedSectors = isoburn_toc_disc_get_sectors(toc);
        isoburn_toc_disc_free(toc);
    }
    info.freeSectors = static_cast<qint64>(burn::burn_disc_available_space(B(h.drive), nullptr) / 2048);
    info.capacitySectors = info.usedSectors + info.freeSectors;
    return info;
}

bool CdWriter::extract(const CdNode &node, const QString &target)
{
    d->error.clear();
    HeldDrive &h = d->held;
    if (!h.acquire(d->address, true)) {
        d->error = QStringLiteral("No se puede acceder a la unidad %1").arg(d->address);
        return false;
    }
    bool ok = false;
    if (IsoImage *img = d->readImage(d->importedSession, false)) {
        IsoNode *n = nullptr;
        const QByteArray path = node.path().toUtf8();
        if (iso_tree_path_to_node(img, path.constData(), &n) == 1 && iso_node_get_type(n) == LIBISO_FILE) {
            IsoStream *stream = iso_file_get_stream(reinterpret_cast<IsoFile *>(n));
            QFile out(target);
            if (stream && iso_stream_open(stream) >= 0 && out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                QByteArray buffer(65536, '\0');
                int r = 0;
                ok = true;
                while ((r = iso_stream_read(stream, buffer.data(), static_cast<size_t>(buffer.size()))) > 0)
                    if (out.write(buffer.constData(), r) != r) {
                        ok = false;
                        break;
                    }
                ok = ok && r == 0;
                iso_stream_close(stream);
            }
            if (!ok)
                d->error = QStringLiteral("No se puede extraer %1 en %2").arg(node.path(), target);
        }
        iso_image_unref(img);
    }
    h.release();
    return ok;
}
