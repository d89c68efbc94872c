// The scanner program's side as the utility sees it: starting, asking,
// waiting with limits, killing; and pages built from the frames it sends.
#include "scanner.h"

#include "imageerror.h"
#include "scanprotocol.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace scanprotocol;

namespace {

QString &programPath()
{
    static QString path;
    return path;
}

ImageError programGone()
{
    return ImageError(QStringLiteral("Se ha perdido la comunicación con el escáner: "
                                     "su programa (nuvralens-scan) ha terminado de forma inesperada"));
}

// Why a program could not be started, in Spanish.
QString systemText(int error)
{
    switch (error) {
    case ENOENT: return QStringLiteral("no se encuentra");
    case EACCES: return QStringLiteral("no se puede ejecutar");
    case ENOMEM:
    case EAGAIN: return QStringLiteral("no hay recursos suficientes en el sistema");
    default: return QStringLiteral("error del sistema %1").arg(error);
    }
}

// One run of the scanner program.
class ScanProgram {
public:
    ScanProgram() = default;
    ~ScanProgram() { end(0); }
    ScanProgram(const ScanProgram &) = delete;
    ScanProgram &operator=(const ScanProgram &) = delete;

    bool running() const { return socket >= 0; }

    void start()
    {
        const QString path = ScanDevice::program();
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw ImageError(QStringLiteral("No se puede iniciar el programa del escáner: %1").arg(systemText(errno)));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The program's end becomes its descriptor 3 (dup2 clears close-on-exec).
        posix_spawn_file_actions_adddup2(&actions, ends[1], programSocket);
        const QByteArray file = QFile::encodeName(path);
        char *argv[] = {const_cast<char *>(file.constData()), nullptr};
        pid_t child = -1;
        const int error = ::posix_spawn(&child, file.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (error != 0) {
            ::close(ends[0]);
            throw ImageError(QStringLiteral("No se puede iniciar el programa del escáner %1: %2")
                                 .arg(QDir::toNativeSeparators(path), systemText(error)));
        }
        socket = ends[0];
        killed = false;
        QMutexLocker lock(&pidLock);
        pid = child;
    }

    // Sends a request; a program that is gone (or was killed) fails.
    void send(Message type, const QByteArray &payload = {})
    {
        if (killed)
            throw ImageError(ScanDevice::noAnswerText());
        QMutexLocker lock(&writeLock);
        if (socket < 0 || !writeMessage(socket, type, payload))
            throw programGone();
    }

    // Sends a Cancel from any thread; nothing to do when the program is gone.
    void sendCancel()
    {
        QMutexLocker lock(&writeLock);
        if (socket >= 0 && !killed)
            writeMessage(socket, Message::Cancel);
    }

    // Waits for the next answer, at most limitMs (-1: until it comes or
    // kill()); a program that does not answer in time is killed.
    Message receive(QByteArray &payload, int limitMs = -1)
    {
        Message type{};
        if (socket < 0)
            throw programGone();
        switch (readMessage(socket, type, payload, limitMs, [this] { return killed.load(); })) {
        case ReadResult::Ok:
            return type;
        case ReadResult::TimedOut:
            kill();
            throw ImageError(ScanDevice::noAnswerText());
        case ReadResult::Stopped:
            throw ImageError(ScanDevice::noAnswerText());
        case ReadResult::Closed:
            break;
        }
        if (killed)
            throw ImageError(ScanDevice::noAnswerText());
        throw programGone();
    }

    // Waits for a Done answer; raises its error.
    void receiveDone(int limitMs = -1)
    {
        QByteArray payload;
        if (receive(payload, limitMs) != Message::Done)
            throw programGone();
        raiseDone(payload);
    }

    // Waits for the answer expected, or a Done that tells why it failed.
    QByteArray receiveAnswer(Message expected)
    {
        QByteArray payload;
        const Message answer = receive(payload);
        if (answer == Message::Done)
            raiseDone(payload);
        if (answer != expected)
            throw programGone();
        return payload;
    }

    static void raiseDone(const QByteArray &payload)
    {
        QDataStream in(payload);
        qint32 status = 0;
        QString message;
        in >> status >> message;
        if (Status(status) != Status::Good)
            throw ImageError(message.isEmpty() ? statusText(Status(status)) : message);
    }

    // Kills the program at once; any thread.
    void kill()
    {
        killed = true;
        QMutexLocker lock(&pidLock);
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }

    bool wasKilled() const { return killed; }

    // Lets the program end by itself within limitMs, kills it after that,
    // and collects it.
    void end(int limitMs)
    {
        if (socket >= 0) {
            QMutexLocker lock(&writeLock);
            ::close(socket);
            socket = -1;
        }
        pid_t child;
        {
            QMutexLocker lock(&pidLock);
            child = pid;
        }
        if (child <= 0)
            return;
        QDeadlineTimer deadline(limitMs);
        bool killedAtEnd = false;
        siginfo_t info{};
        for (;;) {
            info.si_pid = 0;
            // WNOWAIT: the pid stays ours (a zombie) until pid is cleared,
            // so kill() from another thread never reaches a stranger.
            if (::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR)
                break;
            if (info.si_pid == child)
                break;
            if (deadline.hasExpired()) {
                if (info.si_pid == 0 && !killedAtEnd) {
                    ::kill(child, SIGKILL);
                    killedAtEnd = true;
                    // A program held inside the kernel by its driver dies
                    // when the driver lets go; it is not waited for long.
                    deadline.setRemainingTime(killLimitMs);
                    continue;
                }
                break;
            }
            QThread::msleep(10);
        }
        {
            QMutexLocker lock(&pidLock);
            pid = -1;
        }
        if (info.si_pid == child) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        } else {
            qWarning("The scanner program %d does not end; it is left behind", int(child));
        }
    }
    static constexpr int killLimitMs = 2000;

private:
    int socket = -1;
    std::atomic<bool> killed = false;
    QMutex writeLock;
    QMutex pidLock;
    pid_t pid = -1;
};

} // namespace

QString ScannerDevice::label() const
{
    return QStringLiteral("%1 %2 (%3)").arg(vendor, model, name).simplified();
}

QString ScanDevice::program()
{
    if (!programPath().isEmpty())
        return programPath();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("nuvralens-scan"));
}

void ScanDevice::setProgram(const QString &path)
{
    programPath() = path;
}

QString ScanDevice::noAnswerText()
{
    return QStringLiteral("El escáner no responde");
}

namespace {

std::atomic<int> listLimit = ScanDevice::listLimitMs;

} // namespace

void ScanDevice::setListLimit(int ms)
{
    listLimit = ms;
}

QList<ScannerDevice> ScanDevice::devices(QString *error)
{
    QList<ScannerDevice> out;
    if (error)
        error->clear();
    ScanProgram helper;
    try {
        helper.start();
        helper.send(Message::List);
        QByteArray payload;
        if (helper.receive(payload, listLimit) != Message::Devices)
            throw programGone();
        QDataStream in(payload);
        qint32 count = 0;
        in >> count;
        for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            ScannerDevice device;
            in >> device.name >> device.vendor >> device.model >> device.type;
            out.append(device);
        }
        helper.send(Message::Close);
        helper.receiveDone(answerLimitMs);
    } catch (const ImageError &e) {
        qWarning("Scanner list: %s", qPrintable(e.message()));
        out.clear();
        if (error)
            *error = e.message();
    }
    helper.end(answerLimitMs);
    return out;
}

struct ScanDevice::Private {
    ScanProgram helper;
    QStringList sources;
    QString currentSource;
    bool blackAndWhite = false; // pages are brought to 1 bit when the device gives more
    double resolution = 0;      // dots per inch in force, read back after configure()
    int answerLimit = answerLimitMs;
    int pageIdleLimit = pageIdleLimitMs;
    int firstDataLimit = firstDataLimitMs;

    void readSources(QDataStream &in)
    {
        in >> sources >> currentSource;
    }
};

ScanDevice::ScanDevice()
    : d(std::make_unique<Private>())
{
}

ScanDevice::ScanDevice(const QString &deviceName)
    : ScanDevice()
{
    open(deviceName);
}

void ScanDevice::open(const QString &deviceName)
{
    d->helper.start();
    d->helper.send(Message::Open, pack(deviceName));
    const QByteArray payload = d->helper.receiveAnswer(Message::Opened);
    QDataStream in(payload);
    d->readSources(in);
}

ScanDevice::~ScanDevice()
{
    close();
}

bool ScanDevice::close()
{
    if (!d->helper.running())
        return true;
    bool answered = false;
    if (!d->helper.wasKilled()) {
        try {
            d->helper.send(Message::Close);
            d->helper.receiveDone(d->answerLimit);
            answered = true;
        } catch (const ImageError &) {
        }
    }
    d->helper.end(d->answerLimit);
    return answered;
}

void ScanDevice::kill()
{
    d->helper.kill();
}

void ScanDevice::setAnswerLimit(int ms)
{
    d->answerLimit = ms;
}

void ScanDevice::setPageIdleLimit(int ms)
{
    d->pageIdleLimit = ms;
}

void ScanDevice::setFirstDataLimit(int ms)
{
    d->firstDataLimit = ms;
}

QStringList ScanDevice::sources() const
{
    return d->sources;
}

QString ScanDevice::currentSource() const
{
    return d->currentSource;
}

bool ScanDevice::isFeeder(const QString &source)
{
    const QString s = source.toLower();
    return s.contains(QLatin1String("feeder")) || s.contains(QLatin1String("adf"))
        || s.contains(QLatin1String("duplex")) || s.contains(QLatin1String("alimentador"));
}

double ScanDevice::configure(const ScanSettings &settings)
{
    d->blackAndWhite = settings.blackAndWhite;
    d->helper.send(Message::Configure, pack(settings.resolution, settings.blackAndWhite, settings.source));
    const QByteArray payload = d->helper.receiveAnswer(Message::Configured);
    QDataStream in(payload);
    in >> d->resolution;
    d->readSources(in);
    return d->resolution;
}

std::optional<Graphic> ScanDevice::acquirePage(const std::function<void(int)> &progress)
{
    const double dpi = d->resolution;
    // A stop asked for before the page starts leaves the device idle.
    if (cancelled)
        return std::nullopt;
    d->helper.send(Message::Start);
    if (cancelled) // asked for while the page was being started
        d->helper.sendCancel();

    // Frames of one page: one grey or RGB frame, or red, green and blue.
    struct Frame {
        FrameFormat format = FrameFormat::Grey;
        qint32 depth = 8, width = 0, bytesPerLine = 0, lines = -1;
        bool last = false;
    } frame;
    bool grey = true;
    std::vector<QByteArray> planes(3);
    QByteArray *data = nullptr;
    qint64 expected = 0;
    for (;;) {
        QByteArray payload;
        // Before the page starts the device may take its long limit to warm
        // up; once it arrives, a pause longer than the short one is a hung
        // program.
        const Message answer = d->helper.receive(payload, data ? d->pageIdleLimit : d->firstDataLimit);
        if (answer == Message::PageEnd)
            break;
        if (answer == Message::Done) {
            QDataStream in(payload);
            qint32 status = 0;
            in >> status;
            if (Status(status) == Status::NoDocs && !data) // an empty feeder, not a page that broke off
                return std::nullopt;
            if (Status(status) == Status::Cancelled) {
                cancelled = true;
                return std::nullopt;
            }
            ScanProgram::raiseDone(payload);
            throw programGone(); // a Done without an error ends no page
        }
        if (answer == Message::Frame) {
            QDataStream in(payload);
            qint32 format = 0;
            in >> format >> frame.depth >> frame.width >> frame.bytesPerLine >> frame.lines >> frame.last;
            frame.format = FrameFormat(format);
            if (data) // a frame after the first: separate colours
                grey = false;
            else
                grey = frame.format == FrameFormat::Grey;
            switch (frame.format) {
            case FrameFormat::Green: data = &planes[1]; break;
            case FrameFormat::Blue: data = &planes[2]; break;
            default: data = &planes[0]; break;
            }
            data->clear();
            expected = frame.lines > 0 ? qint64(frame.lines) * frame.bytesPerLine : 0;
            if (expected > 0)
                data->reserve(expected);
            continue;
        }
        if (answer != Message::Data || !data)
            throw programGone();
        data->append(payload);
        if (progress && expected > 0)
            progress(int(std::min<qint64>(99, data->size() * 100 / expected)));
    }

    const int width = frame.width, bytesPerLine = frame.bytesPerLine, depth = frame.depth;
    if (width <= 0 || bytesPerLine <= 0)
        throw ImageError(QStringLiteral("Error al escanear: %1").arg(statusText(Status::Invalid)));
    const int height = int(planes[0].size() / bytesPerLine);
    if (height <= 0)
        throw ImageError(QStringLiteral("Error al escanear: %1").arg(statusText(Status::Invalid)));
    const bool separate = !planes[1].isEmpty();
    // Every line read below lies inside the frames received.
    const int sampleBytes = depth == 16 ? 2 : 1;
    const int lineNeeds = grey ? (depth == 1 ? (width + 7) / 8 : width * sampleBytes)
                               : (separate ? width * sampleBytes : (depth == 1 ? 0 : width * 3 * sampleBytes));
    bool complete = bytesPerLine >= lineNeeds;
    for (const QByteArray &plane : planes)
        if (separate && plane.size() < qsizetype(height) * bytesPerLine)
            complete = false;
    if (!complete)
        throw ImageError(QStringLiteral("Error al escanear: %1").arg(statusText(Status::Invalid)));
    auto sample = [&](const QByteArray &plane, int y, int index) -> int {
        const uchar *line = reinterpret_cast<const uchar *>(plane.constData()) + qsizetype(y) * bytesPerLine;
        if (depth == 16)
            return line[index * 2 + (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 1 : 0)];
        return line[index];
    };
    QImage image;
    if (grey && depth == 1) {
        // SANE line art: a set bit is black; ours is white.
        image = QImage(width, height, QImage::Format_Mono);
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < height; ++y) {
            const uchar *in = reinterpret_cast<const uchar *>(planes[0].constData()) + qsizetype(y) * bytesPerLine;
            uchar *out = image.scanLine(y);
            for (int i = 0; i < (width + 7) / 8; ++i)
                out[i] = uchar(~in[i]);
        }
    } else if (grey) {
        image = QImage(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            uchar *out = image.scanLine(y);
            for (int x = 0; x < width; ++x)
                out[x] = uchar(sample(planes[0], y, x));
        }
    } else {
        image = QImage(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            QRgb *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                if (separate)
                    out[x] = qRgb(sample(planes[0], y, x), sample(planes[1], y, x), sample(planes[2], y, x));
                else if (depth == 1)
                    out[x] = qRgb(0, 0, 0);
                else
                    out[x] = qRgb(sample(planes[0], y, x * 3), sample(planes[0], y, x * 3 + 1),
                                  sample(planes[0], y, x * 3 + 2));
            }
        }
    }
    Graphic page(image);
    if (d->blackAndWhite && page.format() != ImageFormat::BlackWhite)
        page = page.converted(ImageFormat::BlackWhite);
    page.setResolution(dpi, dpi);
    if (progress)
        progress(100);
    return page;
}

void ScanDevice::finishBatch()
{
    d->helper.send(Message::FinishBatch);
    d->helper.receiveDone(d->answerLimit);
}

void ScanDevice::resetCancel()
{
    cancelled = false;
}

void ScanDevice::cancel()
{
    // Only a request: the scanner program stops the device itself.
    cancelled = true;
    d->helper.sendCancel();
}
