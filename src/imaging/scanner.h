// Scanners: the device list and one open device that takes the fixed
// acquisition settings (200 dpi black and white, nearest the device allows)
// and delivers pages as images with their resolution.
//
// Every SANE call is made by the utility's scanner program (nuvralens-scan),
// one program per ScanDevice (and one per device list), started on demand
// and spoken to over a socket (scanprotocol.h). A driver that hangs or
// crashes takes only that program with it: a wait on the program can always
// be ended by kill(), and the waits that must end soon (the batch's end, the
// close, the device list) kill it themselves after their limit, as does the
// wait for a page to start, after a warm-up's time.
//
// A ScanDevice is used from one thread, except cancel() and kill(), which any
// thread may call while a page is being read.
#pragma once

#include "graphic.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct ScannerDevice {
    QString name;   // SANE device name, passed back to open it ("test:0")
    QString vendor;
    QString model;
    QString type;   // "flatbed scanner", "virtual device" ...
    // "vendor model (name)", for lists.
    QString label() const;
};

// Settings of every acquisition.
struct ScanSettings {
    double resolution = 200;   // dots per inch asked for; the nearest allowed is used
    bool blackAndWhite = true; // 1 bit per pixel; otherwise the device's colour mode
    QString source;            // device source ("Flatbed", "Automatic Document Feeder"); empty keeps the device's
};

class ScanDevice {
public:
    // Every device SANE finds, in its order. Empty when SANE cannot start,
    // finds nothing, or the scanner program cannot be run or does not answer
    // within the list limit; error (when given) then gets why, in Spanish
    // ("El escáner no responde" for a program that does not answer), and is
    // cleared otherwise. Blocks while backends probe their buses: a window
    // calls it from another thread.
    static QList<ScannerDevice> devices(QString *error = nullptr);
    static constexpr int listLimitMs = 30000;
    // Changes the list limit for every later list (tests).
    static void setListLimit(int ms);

    // The scanner program: the one set with setProgram(), or nuvralens-scan
    // in the folder of the running program.
    static QString program();
    static void setProgram(const QString &path);

    // A device not yet open: open() starts the scanner program and opens it.
    ScanDevice();
    // Opens deviceName. Raises ImageError with a Spanish text when the
    // scanner program cannot start or the device cannot be opened.
    explicit ScanDevice(const QString &deviceName);
    void open(const QString &deviceName);
    // Closes the device (see close()).
    ~ScanDevice();
    ScanDevice(const ScanDevice &) = delete;
    ScanDevice &operator=(const ScanDevice &) = delete;

    // Values of the device's source option (empty when it has none) and the
    // one in force.
    QStringList sources() const;
    QString currentSource() const;
    // True when source names an automatic document feeder.
    static bool isFeeder(const QString &source);

    // Applies settings; returns the resolution in force as read back from the
    // device (0 when the device has no resolution option), which every page
    // then carries. Raises ImageError when an option is refused.
    double configure(const ScanSettings &settings);

    // Scans one page. Returns nothing when the feeder has no (more) paper or
    // the scan was cancelled (see wasCancelled()); raises ImageError for a
    // jam, an open cover or any other device error. progress gets 0-100.
    std::optional<Graphic> acquirePage(const std::function<void(int)> &progress = {});
    // Ends a batch of pages: the device goes back to idle. Raises ImageError
    // ("El escáner no responde") when the device does not answer within the
    // answer limit; the scanner program is then killed.
    void finishBatch();
    // Closes the device and ends the scanner program; false when the program
    // did not answer within the answer limit and had to be killed.
    bool close();
    // Kills the scanner program at once; safe from another thread. Whatever
    // waits on it fails with "El escáner no responde".
    void kill();

    // How long an idle device may take to end a batch or to close.
    static constexpr int answerLimitMs = 5000;
    void setAnswerLimit(int ms);
    // How long a page that has started to arrive may go without data; past
    // it the scanner program is killed and the page fails with "El escáner
    // no responde".
    static constexpr int pageIdleLimitMs = 10000;
    void setPageIdleLimit(int ms);
    // How long a page may take to start arriving: a device warms up first,
    // but one that sends nothing within this limit is taken for a driver
    // hung in its start; the scanner program is then killed and the page
    // fails with "El escáner no responde".
    static constexpr int firstDataLimitMs = 60000;
    void setFirstDataLimit(int ms);
    // "El escáner no responde"
    static QString noAnswerText();
    // Asks to stop the page being read; safe from another thread. The
    // scanner program stops the device once the frame has started to arrive
    // (or the page is not started at all). The request holds until
    // resetCancel(), so a cancel sent before a scan starts is not lost.
    void cancel();
    void resetCancel();
    bool wasCancelled() const { return cancelled; }

private:
    struct Private;
    std::unique_ptr<Private> d;
    std::atomic<bool> cancelled = false;
};
