// Scanners through SANE: the device list and one open device that takes the
// fixed acquisition settings (200 dpi black and white, nearest the device
// allows) and delivers pages as images with their resolution.
//
// A ScanDevice holds SANE initialised for its whole life and is used from one
// thread, except cancel(), which any thread may call while a page is being
// read: it only asks, and the reading thread stops the device itself, so that
// no other thread ever has to wait inside a backend.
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
    // Every device SANE finds, in its order. Empty when SANE cannot start or
    // finds nothing. Blocks while backends probe their buses.
    static QList<ScannerDevice> devices();

    // Opens deviceName. Raises ImageError with a Spanish text when SANE cannot
    // start or the device cannot be opened.
    explicit ScanDevice(const QString &deviceName);
    // Cancels what is running, closes the device and releases SANE.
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
    // Ends a batch of pages: the device goes back to idle.
    void finishBatch();
    // Asks to stop the page being read; safe from another thread. The reading
    // thread stops the device once the frame has started to arrive (or the
    // page is not started at all). The request holds until resetCancel(), so
    // a cancel sent before a scan starts is not lost.
    void cancel();
    void resetCancel();
    bool wasCancelled() const { return cancelled; }

private:
    struct Private;
    std::unique_ptr<Private> d;
    std::atomic<bool> cancelled = false;
};

// Spanish text of a SANE status code.
QString scanStatusText(int status);
