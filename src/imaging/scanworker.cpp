// The scan thread's work: open, acquire, close.
#include "scanworker.h"

#include "imageerror.h"
#include "scanprotocol.h"

#include <QMutexLocker>

ScanWorker::ScanWorker(QObject *parent)
    : QObject(parent)
{
}

ScanWorker::~ScanWorker() = default;

void ScanWorker::cancel()
{
    // The lock keeps close() from clearing current and destroying the device while this call on
    // another thread is still using it.
    QMutexLocker lock(&currentLock);
    if (current)
        current->cancel();
}

void ScanWorker::kill()
{
    QMutexLocker lock(&currentLock);
    if (current)
        current->kill();
}

void ScanWorker::resetCancel()
{
    QMutexLocker lock(&currentLock);
    if (current)
        current->resetCancel();
}

void ScanWorker::open(const QString &deviceName, const ScanSettings &wanted, int answerLimitMs, int pageIdleLimitMs,
                      int firstDataLimitMs)
{
    try {
        device = std::make_unique<ScanDevice>();
        // The limits are set before open(), so they are in force from the first request to the
        // scanner program on.
        device->setAnswerLimit(answerLimitMs);
        device->setPageIdleLimit(pageIdleLimitMs);
        device->setFirstDataLimit(firstDataLimitMs);
        {
            // Known before the device opens, so that a device that hangs
            // while opening can be given up.
            QMutexLocker lock(&currentLock);
            current = device.get();
        }
        device->open(deviceName);
        settings = wanted;
        // An empty source is replaced by the device's own, so settings holds the source in use and
        // later configure() calls in acquire() send it again.
        if (settings.source.isEmpty())
            settings.source = device->currentSource();
        const double resolution = device->configure(settings);
        emit opened(device->sources(), device->currentSource(), resolution);
    } catch (const ImageError &e) {
        emit failed(e.message());
    }
}

void ScanWorker::acquire(const QString &source, bool wholeFeeder)
{
    if (!device) {
        emit failed(QStringLiteral("El escáner no está abierto"));
        return;
    }
    int pages = 0;
    try {
        // Reconfigures only when a different, non-empty source is asked for; the resolution this
        // returns is not reported again.
        if (!source.isEmpty() && source != device->currentSource()) {
            settings.source = source;
            device->configure(settings);
        }
        for (;;) {
            std::optional<Graphic> page = device->acquirePage([this](int p) { emit progress(p); });
            // No page ends the batch quietly after a cancel or after at least one page; an empty
            // feeder before the first page becomes the NoDocs error.
            if (!page) {
                if (device->wasCancelled())
                    break;
                if (pages == 0) // an empty feeder at the start is worth telling
                    throw ImageError(scanprotocol::statusText(scanprotocol::Status::NoDocs));
                break;
            }
            ++pages;
            emit pageReady(*page);
            if (!wholeFeeder)
                break;
        }
    } catch (const ImageError &e) {
        // The error the device reported is the one told, even when ending the
        // batch fails as well.
        try {
            device->finishBatch();
        } catch (const ImageError &) {
        }
        emit failed(e.message());
        return;
    }
    try {
        // A cancelled batch still reports, through pages, the pages already delivered by
        // pageReady().
        const bool cancelled = device->wasCancelled();
        device->finishBatch();
        emit batchDone(pages, cancelled);
    } catch (const ImageError &e) {
        emit failed(e.message());
    }
}

void ScanWorker::close()
{
    // With no device the close counts as in order; device->close() is false when the scanner
    // program had to be killed.
    answered = !device || device->close();
    {
        QMutexLocker lock(&currentLock);
        // current is cleared under the lock before device.reset(), so a cancel() or kill() from
        // the dialog's thread never reaches a destroyed device.
        current = nullptr;
    }
    device.reset();
    emit closed();
}
