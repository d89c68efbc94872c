// The scanner's side of a scan: a ScanDevice driven on a thread of its own so
// that the window keeps painting while the device works. The thread only
// ever waits on the scanner program, and kill() ends any such wait. Every slot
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
    // Kills the scanner program; callable from any thread. Whatever the
    // worker waits on fails at once.
    void kill();
    // Clears an earlier cancel; call from the thread that cancels, before
    // asking for acquire().
    void resetCancel();

public slots:
    // Opens deviceName and applies settings; answers with opened() or failed().
    // answerLimitMs bounds the end of each batch and the close,
    // pageIdleLimitMs the pauses of a page that has started to arrive,
    // firstDataLimitMs the wait for a page to start arriving.
    void open(const QString &deviceName, const ScanSettings &settings, int answerLimitMs, int pageIdleLimitMs,
              int firstDataLimitMs);
    // Scans one page, or every page of the feeder when wholeFeeder; answers
    // with pageReady() per page and then batchDone() or failed().
    void acquire(const QString &source, bool wholeFeeder);
    // Closes the device; answers with closed(). closedInOrder() is false
    // afterwards when the scanner program had to be killed.
    void close();
    bool closedInOrder() const { return answered; }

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
    ScanDevice *current = nullptr; // the device, for cancel() and kill() from the dialog's thread
    QMutex currentLock;
    bool answered = true;
};

Q_DECLARE_METATYPE(ScanSettings)
