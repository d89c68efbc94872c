// What the image utility and its scanner program (nuvralens-scan) say to each
// other over one local socket. Every SANE call runs in that program, so a
// scanner driver that hangs or crashes takes only the program with it; the
// utility stops waiting on it after a limit and kills it.
//
// A message is a type byte, a payload length (32 bits, host order: both ends
// run on one machine) and the payload, written with QDataStream. The
// utility sends one request and reads its answer; only Cancel may be sent at
// any time, and is never answered. Status codes and frame formats are our
// own numbers: nothing of SANE crosses the socket.
#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace scanprotocol {

enum class Message : quint8 {
    // Requests
    List = 1,        // -> Devices
    Open,            // QString device -> Opened or Done(error)
    Configure,       // double dpi, bool blackAndWhite, QString source -> Configured or Done(error)
    Start,           // scans one page -> (Frame, Data...)... PageEnd, or Done
    Cancel,          // stops the page being read; no answer of its own
    FinishBatch,     // the device goes back to idle -> Done
    Close,           // closes the device; the program ends -> Done
    // Answers
    Devices = 32,    // qint32 count, then name, vendor, model, type per device
    Opened,          // QStringList sources, QString current source
    Configured,      // double dpi in force (0: none), QString current source
    Frame,           // qint32 format, depth, pixels per line, bytes per line, lines (-1 unknown), bool last
    Data,            // raw bytes of the current frame
    PageEnd,         // the page's last frame is complete
    Done,            // qint32 status, QString message (Spanish; empty for Good)
};

// Outcome of a request; the device errors a scanner reports.
enum class Status : qint32 {
    Good = 0,
    Unsupported,
    Cancelled,
    DeviceBusy,
    Invalid,
    Eof,
    Jammed,
    NoDocs,
    CoverOpen,
    IoError,
    NoMem,
    AccessDenied,
    Other,
};

// Layout of one frame of a page.
enum class FrameFormat : qint32 { Grey = 0, Rgb, Red, Green, Blue };

// File descriptor on which the scanner program finds its socket.
constexpr int programSocket = 3;
// Largest payload either side accepts.
constexpr quint32 maxPayload = 64 * 1024 * 1024;

// The payload of a message: values written one after another.
template <typename... Values>
QByteArray pack(const Values &...values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    (out << ... << values);
    return bytes;
}

// Spanish text of a status.
QString statusText(Status status);

// Writes one message; false when the other side is gone. Safe to call from
// several threads as long as each call writes a whole message (the caller
// serialises them).
bool writeMessage(int fd, Message type, const QByteArray &payload = {});

enum class ReadResult { Ok, Closed, TimedOut, Stopped };
// Reads one message, waiting at most timeoutMs in all (-1: no limit). The
// wait is cut into short slices; between them stop() (when given) is asked
// whether to give up. Closed: the other side is gone or spoke nonsense.
ReadResult readMessage(int fd, Message &type, QByteArray &payload, int timeoutMs = -1,
                       const std::function<bool()> &stop = {});

} // namespace scanprotocol
