// The scanner's side of a scan: a ScanDevice driven on a thread of its own so
// that the window keeps painting while SANE blocks on the device. Every slot
// is meant to be invoked through a queued connection from the dialog.
#pragma once

#include "graphic.h"
#include "scanner.h"

#include <QMutex>
#include <QObject>
#include <memory>

class ScanWorker : public QObject {
    Q_OBJECT
public:
    explicit ScanWorker(QObject *parent = nullptr);
    ~ScanWorker() override;

    // Stops the page being read; callable from any thread.
    void cancel();
    // Clears an earlier cancel; call from the thread that cancels, before
    // asking for acquire().
    void resetCancel();

public slots:
    // Opens deviceName and applies settings; answers with opened() or failed().
    void open(const QString &deviceName, const ScanSettings &settings);
    // Scans one page, or every page of the feeder when wholeFeeder; answers
    // with pageReady() per page and then batchDone() or failed().
    void acquire(const QString &source, bool wholeFeeder);
    // Closes the device; answers with closed().
    void close();

signals:
    void opened(const QStringList &sources, const QString &currentSource, double resolution);
    void progress(int percent);
    void pageReady(const Graphic &page);
    // pages arrived in this batch; cancelled when the user stopped it.
    void batchDone(int pages, bool cancelled);
    void failed(const QString &message);
    void closed();

private:
    std::unique_ptr<ScanDevice> device;
    ScanSettings settings;
    ScanDevice *current = nullptr; // the open device, for cancel() from the dialog's thread
    QMutex currentLock;
};

Q_DECLARE_METATYPE(ScanSettings)
