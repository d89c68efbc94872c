// The scan thread's work: open, acquire, close.
#include "scanworker.h"

#include "imageerror.h"

#include <QMutexLocker>
#include <sane/sane.h>

ScanWorker::ScanWorker(QObject *parent)
    : QObject(parent)
{
}

ScanWorker::~ScanWorker() = default;

void ScanWorker::cancel()
{
    QMutexLocker lock(&currentLock);
    if (current)
        current->cancel();
}

void ScanWorker::resetCancel()
{
    QMutexLocker lock(&currentLock);
    if (current)
        current->resetCancel();
}

void ScanWorker::open(const QString &deviceName, const ScanSettings &wanted)
{
    try {
        device = std::make_unique<ScanDevice>(deviceName);
        settings = wanted;
        if (settings.source.isEmpty())
            settings.source = device->currentSource();
        const double resolution = device->configure(settings);
        {
            QMutexLocker lock(&currentLock);
            current = device.get();
        }
        emit opened(device->sources(), device->currentSource(), resolution);
    } catch (const ImageError &e) {
        device.reset();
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
        if (!source.isEmpty() && source != device->currentSource()) {
            settings.source = source;
            device->configure(settings);
        }
        for (;;) {
            std::optional<Graphic> page = device->acquirePage([this](int p) { emit progress(p); });
            if (!page) {
                if (device->wasCancelled())
                    break;
                if (pages == 0) // an empty feeder at the start is worth telling
                    throw ImageError(scanStatusText(SANE_STATUS_NO_DOCS));
                break;
            }
            ++pages;
            emit pageReady(*page);
            if (!wholeFeeder)
                break;
        }
        const bool cancelled = device->wasCancelled();
        device->finishBatch();
        emit batchDone(pages, cancelled);
    } catch (const ImageError &e) {
        device->finishBatch();
        emit failed(e.message());
    }
}

void ScanWorker::close()
{
    {
        QMutexLocker lock(&currentLock);
        current = nullptr;
    }
    device.reset();
    emit closed();
}
