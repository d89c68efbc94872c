// nuvralens-scan: the image utility's scanner program. It makes every SANE
// call of the utility (device list, open, options, start, read, cancel,
// close) and answers over the socket the utility hands it as descriptor 3
// (see scanprotocol.h). It ends when the utility closes the device or goes
// away; a driver that hangs it is killed by the utility.
#include "imaging/scanprotocol.h"

#include <QDataStream>
#include <QStringList>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

using namespace scanprotocol;

namespace {

const int channel = programSocket;

Status fromSane(SANE_Status status)
{
    switch (status) {
    case SANE_STATUS_GOOD: return Status::Good;
    case SANE_STATUS_UNSUPPORTED: return Status::Unsupported;
    case SANE_STATUS_CANCELLED: return Status::Cancelled;
    case SANE_STATUS_DEVICE_BUSY: return Status::DeviceBusy;
    case SANE_STATUS_INVAL: return Status::Invalid;
    case SANE_STATUS_EOF: return Status::Eof;
    case SANE_STATUS_JAMMED: return Status::Jammed;
    case SANE_STATUS_NO_DOCS: return Status::NoDocs;
    case SANE_STATUS_COVER_OPEN: return Status::CoverOpen;
    case SANE_STATUS_IO_ERROR: return Status::IoError;
    case SANE_STATUS_NO_MEM: return Status::NoMem;
    case SANE_STATUS_ACCESS_DENIED: return Status::AccessDenied;
    }
    return Status::Other;
}

QString fromSane(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Sends one answer; when the utility is gone there is no one left to scan for.
void send(Message type, const QByteArray &payload = {})
{
    if (!writeMessage(channel, type, payload))
        std::_Exit(0);
}

void answer(Status status, const QString &message = {})
{
    send(Message::Done, pack(qint32(status), message));
}

// A request that ends in an error: its status and Spanish text.
struct Failure {
    Status status;
    QString message;
};

[[noreturn]] void fail(const QString &what, SANE_Status status)
{
    throw Failure{fromSane(status), QStringLiteral("%1: %2").arg(what, statusText(fromSane(status)))};
}

class Session {
public:
    ~Session() { release(); }

    void list()
    {
        qint32 count = 0;
        QByteArray entries;
        QDataStream out(&entries, QIODevice::WriteOnly);
        const SANE_Device **devices = nullptr;
        if (startSane() && sane_get_devices(&devices, SANE_FALSE) == SANE_STATUS_GOOD && devices)
            for (; devices[count]; ++count)
                out << fromSane(devices[count]->name) << fromSane(devices[count]->vendor)
                    << fromSane(devices[count]->model) << fromSane(devices[count]->type);
        send(Message::Devices, pack(count) + entries);
    }

    void open(const QString &deviceName)
    {
        if (!startSane())
            throw Failure{Status::Other, QStringLiteral("No se puede iniciar el acceso a escáneres (SANE)")};
        if (handle)
            throw Failure{Status::Invalid, QStringLiteral("El escáner ya está abierto")};
        const SANE_Status status = sane_open(deviceName.toUtf8().constData(), &handle);
        if (status != SANE_STATUS_GOOD) {
            handle = nullptr;
            throw Failure{fromSane(status), QStringLiteral("No se puede abrir el escáner %1: %2")
                                                .arg(deviceName, statusText(fromSane(status)))};
        }
        // Read every descriptor once before the first use, as SANE asks.
        for (int i = 0; sane_get_option_descriptor(handle, i); ++i) {
        }
        send(Message::Opened, pack(stringChoices(SANE_NAME_SCAN_SOURCE), getString(SANE_NAME_SCAN_SOURCE)));
    }

    void configure(double resolution, bool blackAndWhite, const QString &source)
    {
        requireOpen();
        if (!source.isEmpty())
            setString(SANE_NAME_SCAN_SOURCE, source);
        if (blackAndWhite) {
            const QStringList modes = stringChoices(SANE_NAME_SCAN_MODE);
            QString chosen;
            for (const QString &m : modes)
                if (m.compare(QLatin1String(SANE_VALUE_SCAN_MODE_LINEART), Qt::CaseInsensitive) == 0
                    || m.compare(QLatin1String("Binary"), Qt::CaseInsensitive) == 0
                    || m.compare(QLatin1String("Black & White"), Qt::CaseInsensitive) == 0)
                    chosen = m;
            if (chosen.isEmpty())
                for (const QString &m : modes)
                    if (m.compare(QLatin1String(SANE_VALUE_SCAN_MODE_GRAY), Qt::CaseInsensitive) == 0)
                        chosen = m;
            if (!chosen.isEmpty())
                setString(SANE_NAME_SCAN_MODE, chosen);
            // Devices without a line-art mode give 1-bit grey through their depth.
            if (hasWordChoice(SANE_NAME_BIT_DEPTH, 1))
                setNearest(SANE_NAME_BIT_DEPTH, 1);
        }
        const double inForce = setNearest(SANE_NAME_SCAN_RESOLUTION, resolution).value_or(0);
        send(Message::Configured,
             pack(inForce, stringChoices(SANE_NAME_SCAN_SOURCE), getString(SANE_NAME_SCAN_SOURCE)));
    }

    // Sends the page's frames as they are read. A Cancel is honoured once
    // the frame has started to arrive (until then the backend may still be
    // setting the frame up; see endScan()). The answer goes out before the
    // device is stopped, so that an error the device reports reaches the
    // utility even when stopping the device hangs.
    void scanPage()
    {
        requireOpen();
        cancelRequested = false;
        SANE_Status status = sane_start(handle);
        if (status == SANE_STATUS_NO_DOCS || status == SANE_STATUS_CANCELLED)
            return answer(fromSane(status));
        if (status != SANE_STATUS_GOOD)
            fail(QStringLiteral("No se puede escanear"), status);
        std::vector<SANE_Byte> buffer(65536);
        for (bool first = true;; first = false) {
            if (!first) {
                status = sane_start(handle);
                if (status != SANE_STATUS_GOOD)
                    fail(QStringLiteral("No se puede escanear"), status);
            }
            SANE_Parameters p;
            status = sane_get_parameters(handle, &p);
            if (status != SANE_STATUS_GOOD)
                fail(QStringLiteral("No se puede escanear"), status);
            send(Message::Frame, pack(qint32(frameFormat(p.format)), qint32(p.depth), qint32(p.pixels_per_line),
                                      qint32(p.bytes_per_line), qint32(p.lines), bool(p.last_frame)));
            bool arrived = false;
            for (;;) {
                SANE_Int length = 0;
                status = sane_read(handle, buffer.data(), SANE_Int(buffer.size()), &length);
                if (status == SANE_STATUS_EOF)
                    break;
                if (status != SANE_STATUS_GOOD) {
                    if (status == SANE_STATUS_CANCELLED)
                        answer(Status::Cancelled);
                    else
                        answer(fromSane(status), QStringLiteral("Error al escanear: %1").arg(statusText(fromSane(status))));
                    endScan(arrived);
                    return;
                }
                if (length > 0) {
                    send(Message::Data, QByteArray(reinterpret_cast<const char *>(buffer.data()), length));
                    arrived = true;
                }
                takeCancel();
                if (cancelRequested && arrived)
                    return stopped();
            }
            takeCancel();
            if (cancelRequested) // some backends end a cancelled frame as if complete
                return stopped();
            if (p.last_frame)
                break;
        }
        send(Message::PageEnd);
    }

    void finishBatch()
    {
        if (handle)
            sane_cancel(handle);
        answer(Status::Good);
    }

    // Closes the device, answers, then lets SANE go.
    void close()
    {
        if (handle) {
            sane_cancel(handle);
            sane_close(handle);
            handle = nullptr;
        }
        answer(Status::Good);
        release();
    }

    void release()
    {
        if (handle) {
            sane_cancel(handle);
            sane_close(handle);
            handle = nullptr;
        }
        if (saneStarted)
            sane_exit();
        saneStarted = false;
    }

private:
    bool startSane()
    {
        if (!saneStarted) {
            SANE_Int version = 0;
            saneStarted = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
        }
        return saneStarted;
    }

    void requireOpen() const
    {
        if (!handle)
            throw Failure{Status::Invalid, QStringLiteral("El escáner no está abierto")};
    }

    static FrameFormat frameFormat(SANE_Frame format)
    {
        switch (format) {
        case SANE_FRAME_RGB: return FrameFormat::Rgb;
        case SANE_FRAME_RED: return FrameFormat::Red;
        case SANE_FRAME_GREEN: return FrameFormat::Green;
        case SANE_FRAME_BLUE: return FrameFormat::Blue;
        default: return FrameFormat::Grey;
        }
    }

    // Reads a Cancel the utility sent while the page is being read; a
    // closed socket means the utility is gone.
    void takeCancel()
    {
        pollfd ready{channel, POLLIN, 0};
        while (::poll(&ready, 1, 0) > 0) {
            Message type;
            QByteArray payload;
            if (readMessage(channel, type, payload, 5000) != ReadResult::Ok)
                std::_Exit(0);
            if (type == Message::Cancel)
                cancelRequested = true;
        }
    }

    void stopped()
    {
        answer(Status::Cancelled);
        endScan(true);
    }

    // Ends the scan in progress with sane_cancel(). Backends that read
    // through a helper thread stop it with an asynchronous cancel, which
    // wedges the whole process when that thread is caught inside the
    // allocator; the thread allocates while it sets the frame up, so a frame
    // that has delivered nothing yet is not stopped before its first data is
    // ready (the backend's select fd turning readable says so; a backend
    // without one gets a short pause). A program wedged all the same is
    // killed by the utility.
    void endScan(bool frameArrived)
    {
        if (!frameArrived) {
            SANE_Int fd = -1;
            if (sane_get_select_fd(handle, &fd) == SANE_STATUS_GOOD && fd >= 0) {
                pollfd ready{fd, POLLIN, 0};
                ::poll(&ready, 1, firstDataLimitMs);
            } else {
                ::usleep(startGraceMs * 1000);
            }
        }
        sane_cancel(handle);
    }
    static constexpr int firstDataLimitMs = 5000;
    static constexpr int startGraceMs = 100;

    // Index and descriptor of the active option name, read afresh each time:
    // setting one option may change or reload the others.
    int find(const char *option, const SANE_Option_Descriptor **descriptor) const
    {
        for (int i = 1;; ++i) {
            const SANE_Option_Descriptor *o = sane_get_option_descriptor(handle, i);
            if (!o)
                return -1;
            if (o->name && qstrcmp(o->name, option) == 0 && SANE_OPTION_IS_ACTIVE(o->cap)) {
                *descriptor = o;
                return i;
            }
        }
    }

    bool setString(const char *option, const QString &value)
    {
        const SANE_Option_Descriptor *o = nullptr;
        const int index = find(option, &o);
        if (index < 0 || !SANE_OPTION_IS_SETTABLE(o->cap) || o->type != SANE_TYPE_STRING)
            return false;
        QByteArray buffer = value.toUtf8();
        buffer.resize(std::max<qsizetype>(buffer.size() + 1, o->size), '\0');
        const SANE_Status status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr);
        if (status != SANE_STATUS_GOOD)
            fail(QStringLiteral("El escáner no acepta %1 = %2").arg(QString::fromUtf8(option), value), status);
        return true;
    }

    QString getString(const char *option) const
    {
        const SANE_Option_Descriptor *o = nullptr;
        const int index = find(option, &o);
        if (index < 0 || o->type != SANE_TYPE_STRING || o->size <= 0)
            return {};
        QByteArray buffer(o->size, '\0');
        if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
            return {};
        return QString::fromUtf8(buffer.constData());
    }

    QStringList stringChoices(const char *option) const
    {
        const SANE_Option_Descriptor *o = nullptr;
        QStringList out;
        if (find(option, &o) < 0 || o->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return out;
        for (const SANE_String_Const *s = o->constraint.string_list; *s; ++s)
            out << fromSane(*s);
        return out;
    }

    // Sets a numeric option to the allowed value nearest wanted; returns the
    // value in force afterwards, or nothing when the option does not exist.
    std::optional<double> setNearest(const char *option, double wanted)
    {
        const SANE_Option_Descriptor *o = nullptr;
        const int index = find(option, &o);
        if (index < 0 || (o->type != SANE_TYPE_INT && o->type != SANE_TYPE_FIXED) || o->size != sizeof(SANE_Word))
            return std::nullopt;
        const bool fixed = o->type == SANE_TYPE_FIXED;
        auto toWord = [fixed](double v) { return fixed ? SANE_Word(SANE_FIX(v)) : SANE_Word(std::lround(v)); };
        auto fromWord = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
        SANE_Word value = toWord(wanted);
        if (o->constraint_type == SANE_CONSTRAINT_RANGE) {
            const SANE_Range *r = o->constraint.range;
            value = std::clamp(value, r->min, r->max);
            if (r->quant > 0)
                value = r->min + SANE_Word(std::lround(double(value - r->min) / r->quant)) * r->quant;
            if (value > r->max)
                value -= r->quant;
        } else if (o->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            const SANE_Word *list = o->constraint.word_list;
            SANE_Word best = list[0] > 0 ? list[1] : value;
            for (int i = 1; i <= list[0]; ++i)
                if (std::abs(fromWord(list[i]) - wanted) < std::abs(fromWord(best) - wanted))
                    best = list[i];
            value = best;
        }
        if (SANE_OPTION_IS_SETTABLE(o->cap)) {
            const SANE_Status status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &value, nullptr);
            if (status != SANE_STATUS_GOOD)
                fail(QStringLiteral("El escáner no acepta %1 = %2").arg(QString::fromUtf8(option)).arg(wanted), status);
        }
        SANE_Word actual = 0;
        const int again = find(option, &o);
        if (again < 0 || sane_control_option(handle, again, SANE_ACTION_GET_VALUE, &actual, nullptr) != SANE_STATUS_GOOD)
            return fromWord(value);
        return fromWord(actual);
    }

    bool hasWordChoice(const char *option, int wanted) const
    {
        const SANE_Option_Descriptor *o = nullptr;
        if (find(option, &o) < 0)
            return false;
        if (o->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            for (int i = 1; i <= o->constraint.word_list[0]; ++i)
                if (o->constraint.word_list[i] == wanted)
                    return true;
            return false;
        }
        if (o->constraint_type == SANE_CONSTRAINT_RANGE)
            return o->constraint.range->min <= wanted && wanted <= o->constraint.range->max;
        return true;
    }

    bool saneStarted = false;
    SANE_Handle handle = nullptr;
    bool cancelRequested = false;
};

} // namespace

int main()
{
    if (::fcntl(channel, F_GETFD) < 0) {
        std::fputs("nuvralens-scan: este programa lo inicia nuvralens para escanear\n", stderr);
        return 2;
    }
    // Nothing is left to scan for once the utility is gone, even when a
    // driver keeps this program from reading the socket.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGPIPE, SIG_IGN);

    Session session;
    for (;;) {
        Message type;
        QByteArray payload;
        if (readMessage(channel, type, payload) != ReadResult::Ok)
            return 0; // the utility is gone; the session closes the device
        QDataStream in(payload);
        try {
            switch (type) {
            case Message::List:
                session.list();
                break;
            case Message::Open: {
                QString name;
                in >> name;
                session.open(name);
                break;
            }
            case Message::Configure: {
                double resolution = 0;
                bool blackAndWhite = true;
                QString source;
                in >> resolution >> blackAndWhite >> source;
                session.configure(resolution, blackAndWhite, source);
                break;
            }
            case Message::Start:
                session.scanPage();
                break;
            case Message::Cancel: // arrived after its page had ended
                break;
            case Message::FinishBatch:
                session.finishBatch();
                break;
            case Message::Close:
                session.close();
                return 0;
            default:
                answer(Status::Invalid, QStringLiteral("Petición desconocida al programa del escáner"));
                break;
            }
        } catch (const Failure &f) {
            answer(f.status, f.message);
        }
    }
}
