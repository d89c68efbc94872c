// Messages between the image utility and its scanner program.
#include "scanprotocol.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace scanprotocol {

namespace {

// Longest single wait before stop() is asked again.
constexpr int sliceMs = 100;

// Packed, so the header is exactly five bytes on the socket, a type byte then the length in host
// order with no padding; both ends must read and write this same layout.
struct Header {
    quint8 type;
    quint32 length;
} __attribute__((packed));

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a write to a peer that has gone fail with an error instead of raising
        // SIGPIPE; send may take fewer bytes than asked, so the loop goes on from where it
        // stopped.
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // Any failure other than EINTR means the other side is gone; part of the message may
        // already have been written.
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Reads exactly size bytes within deadline.
ReadResult readAll(int fd, char *data, qsizetype size, const QDeadlineTimer &deadline,
                   const std::function<bool()> &stop)
{
    while (size > 0) {
        if (stop && stop())
            return ReadResult::Stopped;
        // Past the limit the socket is still looked at once: what the other
        // side sent in time is taken even when this thread was kept from
        // running until then.
        const qint64 left = deadline.remainingTime();
        pollfd p{fd, POLLIN, 0};
        // remainingTime() is -1 for a deadline of Forever and 0 once it has passed; with a limit
        // the slice is the smaller of what is left and 100 ms, e.g. 250 ms left waits 100, 40 left
        // waits 40, and 0 left makes a poll that does not wait.
        const int wait = left < 0 ? sliceMs : int(std::min<qint64>(left, sliceMs));
        // With neither stop nor a limit poll blocks without end; otherwise it wakes at least every
        // slice so that stop() is asked again.
        const int ready = ::poll(&p, 1, stop || left >= 0 ? wait : -1);
        if (ready < 0 && errno != EINTR)
            return ReadResult::Closed;
        // Nothing ready with time still left, or a poll interrupted by a signal, just loops to the
        // next slice.
        if (ready == 0 && left == 0)
            return ReadResult::TimedOut;
        if (ready <= 0)
            continue;
        const ssize_t n = ::recv(fd, data, size_t(size), 0);
        // EAGAIN after poll reported data means there was nothing to take after all; go back to
        // polling.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // recv returning 0 is an orderly close by the other side.
        if (n <= 0)
            return ReadResult::Closed;
        data += n;
        size -= n;
    }
    return ReadResult::Ok;
}

} // namespace

QString statusText(Status status)
{
    switch (status) {
    case Status::Good: return {};
    case Status::Jammed: return QStringLiteral("El papel se ha atascado en el escáner");
    case Status::NoDocs: return QStringLiteral("No hay documentos en el alimentador del escáner");
    case Status::CoverOpen: return QStringLiteral("La tapa del escáner está abierta");
    case Status::DeviceBusy: return QStringLiteral("El escáner está ocupado");
    case Status::IoError: return QStringLiteral("Error de comunicación con el escáner");
    case Status::NoMem: return QStringLiteral("Memoria insuficiente para escanear");
    case Status::AccessDenied: return QStringLiteral("Acceso denegado al escáner");
    case Status::Cancelled: return QStringLiteral("Escaneo cancelado");
    case Status::Unsupported: return QStringLiteral("El escáner no admite la operación");
    case Status::Invalid: return QStringLiteral("El escáner ha rechazado un valor no válido");
    case Status::Eof: return QStringLiteral("El escáner no tiene más datos");
    case Status::Other: break;
    }
    // Other and any number outside the enum land here, e.g. status 12 (Other) gives "código 12".
    return QStringLiteral("Error del escáner (código %1)").arg(int(status));
}

bool writeMessage(int fd, Message type, const QByteArray &payload)
{
    const Header header{quint8(type), quint32(payload.size())};
    return writeAll(fd, reinterpret_cast<const char *>(&header), sizeof header)
        && writeAll(fd, payload.constData(), payload.size());
}

ReadResult readMessage(int fd, Message &type, QByteArray &payload, int timeoutMs,
                       const std::function<bool()> &stop)
{
    // One deadline covers both the header and the payload, so timeoutMs bounds the whole message
    // rather than each part.
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    Header header{};
    ReadResult result = readAll(fd, reinterpret_cast<char *>(&header), sizeof header, deadline, stop);
    if (result != ReadResult::Ok)
        return result;
    // A length over maxPayload is taken as nonsense and treated as a closed connection, before
    // resize() would allocate it.
    if (header.length > maxPayload)
        return ReadResult::Closed;
    type = Message(header.type);
    payload.resize(qsizetype(header.length));
    // A zero-length payload skips the loop in readAll and returns Ok at once.
    return readAll(fd, payload.data(), payload.size(), deadline, stop);
}

} // namespace scanprotocol
