// Our scan dialog.
#include "scandialog.h"

#include "scanworker.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Computed once when the program starts; it serves as both the status text and the error when a
// device is given up.
const QString noAnswer = ScanDevice::noAnswerText();
// Time a scan thread gets to end once its program is closed or killed.
constexpr int endMarginMs = 3000;
}

// The thread and worker get no parent because an object with a parent cannot be moved to another
// thread; shutDown() deletes them instead.
ScanDialog::ScanDialog(const QString &deviceName, const QString &deviceLabel, bool singlePage, QWidget *parent)
    : QDialog(parent), deviceName(deviceName), singlePage(singlePage), stopTimer(new QTimer(this)),
      thread(new QThread), worker(new ScanWorker)
{
    // Queued signals and calls between the worker's thread and this one carry these types, so Qt
    // must know them.
    qRegisterMetaType<Graphic>();
    qRegisterMetaType<ScanSettings>();
    // From here on the worker's methods run on its thread through queued calls; only cancel(),
    // resetCancel(), kill() and closedInOrder() are called directly from this one.
    worker->moveToThread(thread);
    stopTimer->setSingleShot(true);
    connect(stopTimer, &QTimer::timeout, this, &ScanDialog::giveUp);
    connect(worker, &ScanWorker::opened, this, &ScanDialog::workerOpened);
    connect(worker, &ScanWorker::pageReady, this, &ScanDialog::workerPage);
    connect(worker, &ScanWorker::batchDone, this, &ScanDialog::workerBatchDone);
    connect(worker, &ScanWorker::failed, this, &ScanDialog::workerFailed);

    deviceLbl = new QLabel(deviceLabel);
    sourceCombo = new QComboBox;
    sourceCombo->setObjectName(QStringLiteral("sourceCombo"));
    resolutionLbl = new QLabel;
    pagesLbl = new QLabel(QStringLiteral("0"));
    pagesLbl->setObjectName(QStringLiteral("pagesLbl"));
    statusLbl = new QLabel(QStringLiteral("Abriendo el escáner..."));
    statusLbl->setObjectName(QStringLiteral("statusLbl"));
    progressBar = new QProgressBar;
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    connect(worker, &ScanWorker::progress, this, [this](int p) {
        progressBar->setValue(p);
        emit progress(p);
    });

    scanButton = new QPushButton(QStringLiteral("&Escanear"));
    scanButton->setObjectName(QStringLiteral("scanButton"));
    scanButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("&Detener"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    closeButton = new QPushButton(singlePage ? QStringLiteral("Cancelar") : QStringLiteral("&Terminar"));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(scanButton, &QPushButton::clicked, this, &ScanDialog::scanClick);
    connect(cancelButton, &QPushButton::clicked, this, &ScanDialog::cancelClick);
    // Closing means different things: in single-page mode it gives no page (Rejected), while in
    // batch mode it keeps the pages received (Accepted).
    connect(closeButton, &QPushButton::clicked, this, [this, singlePage] { done(singlePage ? Rejected : Accepted); });

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Escáner:"), deviceLbl);
    form->addRow(QStringLiteral("Origen:"), sourceCombo);
    form->addRow(QStringLiteral("Resolución:"), resolutionLbl);
    form->addRow(singlePage ? QStringLiteral("Modo:") : QStringLiteral("Páginas recibidas:"),
                 singlePage ? new QLabel(QStringLiteral("Una sola imagen")) : pagesLbl);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(scanButton, QDialogButtonBox::ActionRole);
    buttons->addButton(cancelButton, QDialogButtonBox::ActionRole);
    buttons->addButton(closeButton, QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(statusLbl);
    layout->addWidget(progressBar);
    layout->addWidget(buttons);
    setWindowTitle(QStringLiteral("Escanear"));
    setMinimumWidth(420);
    // Busy and opening keep Escanear and Detener disabled until workerOpened() or workerFailed()
    // clears them.
    opening = true;
    setBusy(true);
}

ScanDialog::~ScanDialog()
{
    shutDown();
}

void ScanDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events repeat; the device is opened on the first one only.
    if (started)
        return;
    started = true;
    thread->start();
    ScanSettings settings; // 200 dpi, black and white, the device's source
    // The limits are copied into the call when the dialog is shown, which is why the test setters
    // must run before that.
    QMetaObject::invokeMethod(
        worker,
        [w = worker, name = deviceName, settings, limit = stopLimit, idle = pageIdleLimit,
         first = firstDataLimit] { w->open(name, settings, limit, idle, first); },
        Qt::QueuedConnection);
}

void ScanDialog::done(int result)
{
    // For example, Terminar pressed mid-batch stores Accepted; workerBatchDone() then calls
    // done(Accepted) with busy cleared, which shuts down and closes.
    if (busy) {
        // Stop the device first; the batch's end finishes the close.
        pendingResult = result;
        askToStop();
        return;
    }
    shutDown();
    QDialog::done(result);
}

void ScanDialog::abortWithError(const QString &message)
{
    // The first error wins; later ones, often caused by the first, are dropped.
    if (errorText.isEmpty())
        errorText = message;
    if (busy)
        askToStop();
    else
        done(Rejected);
}

void ScanDialog::scanClick()
{
    if (busy)
        return;
    const QString source = sourceCombo->currentText();
    const bool wholeFeeder = !singlePage && ScanDevice::isFeeder(source);
    statusLbl->setText(QStringLiteral("Escaneando..."));
    progressBar->setValue(0);
    setBusy(true);
    // Cleared before the acquire is queued, so that a cancel left over from the previous batch
    // does not stop this one.
    worker->resetCancel();
    QMetaObject::invokeMethod(worker, [w = worker, source, wholeFeeder] { w->acquire(source, wholeFeeder); },
                              Qt::QueuedConnection);
}

void ScanDialog::cancelClick()
{
    if (busy)
        askToStop();
}

void ScanDialog::askToStop()
{
    if (!worker)
        return;
    worker->cancel();
    // The deadline runs from the first stop request; pressing Detener again does not extend it.
    if (!stopTimer->isActive())
        stopTimer->start(stopLimit);
}

void ScanDialog::giveUp()
{
    // A batch that ended just as the timer fired has already cleared busy, so there is nothing to
    // give up.
    if (!busy)
        return;
    // The device did not stop in time: its program is killed, which ends
    // whatever the scan thread waits on.
    if (errorText.isEmpty())
        errorText = noAnswer;
    statusLbl->setText(noAnswer);
    // Disconnected first, so that signals the killed worker still sends cannot reach the dialog
    // after it closes.
    disconnect(worker, nullptr, this, nullptr);
    worker->kill();
    opening = false;
    setBusy(false);
    shutDown();
    QDialog::done(pendingResult >= 0 ? pendingResult : int(Rejected));
}

void ScanDialog::abandonWorker()
{
    qWarning("The scan thread for %s does not end; it is left running", qPrintable(deviceName));
    disconnect(worker, nullptr, this, nullptr);
    // The pointers are cleared without deleting the objects, so shutDown() returns at once from
    // then on and the running thread is never waited on again.
    thread = nullptr;
    worker = nullptr;
}

void ScanDialog::workerOpened(const QStringList &sources, const QString &currentSource, double resolution)
{
    opening = false;
    sourceCombo->clear();
    sourceCombo->addItems(sources);
    sourceCombo->setCurrentText(currentSource);
    sourceCombo->setVisible(!sources.isEmpty());
    // The resolution is shown with no decimals, so 199.6 appears as "200 ppp".
    resolutionLbl->setText(QStringLiteral("%1 ppp, blanco y negro").arg(resolution, 0, 'f', 0));
    statusLbl->setText(QStringLiteral("Preparado"));
    setBusy(false);
    // A close asked for while the device was opening completes now.
    if (pendingResult >= 0)
        done(pendingResult);
}

void ScanDialog::workerPage(const Graphic &page)
{
    ++pages;
    pagesLbl->setText(QString::number(pages));
    emit pageReceived(page);
}

void ScanDialog::workerBatchDone(int, bool cancelled)
{
    setBusy(false);
    progressBar->setValue(0);
    statusLbl->setText(cancelled ? QStringLiteral("Escaneo detenido") : QStringLiteral("Preparado"));
    // A close the user asked for comes first, then an error from abortWithError(); in single-page
    // mode any page received then accepts.
    if (pendingResult >= 0)
        done(pendingResult);
    else if (!errorText.isEmpty())
        done(Rejected);
    else if (singlePage && pages > 0)
        done(Accepted);
}

void ScanDialog::workerFailed(const QString &message)
{
    opening = false;
    if (errorText.isEmpty())
        errorText = message;
    setBusy(false);
    done(Rejected);
}

void ScanDialog::setBusy(bool on)
{
    busy = on;
    // Stopping the timer when idle keeps giveUp() from firing after the device has already
    // stopped.
    if (!on)
        stopTimer->stop();
    scanButton->setEnabled(!on);
    sourceCombo->setEnabled(!on);
    // Detener is offered only while a batch runs, not while the device opens.
    cancelButton->setEnabled(on && !opening);
}

void ScanDialog::shutDown()
{
    // Called from done(), giveUp() and the destructor; a null thread makes every call after the
    // first a no-op.
    if (!thread) // already closed, or given up
        return;
    if (thread->isRunning()) {
        // The device is idle here (a running batch defers the close), so its
        // close is quick unless the device hangs; the worker kills a program
        // that does not answer within the limit.
        QMetaObject::invokeMethod(worker, [w = worker] {
            // Queued together so that quit runs on the worker's thread only after close() returns,
            // which ends the wait below.
            w->close();
            QThread::currentThread()->quit();
        }, Qt::QueuedConnection);
        // With the default limits this waits 8000 ms (5000 plus 3000), then kills the program and
        // waits another 3000 ms.
        if (!thread->wait(QDeadlineTimer(stopLimit + endMarginMs))) {
            worker->kill();
            if (!thread->wait(QDeadlineTimer(endMarginMs))) {
                if (errorText.isEmpty())
                    errorText = noAnswer;
                abandonWorker();
                return;
            }
        }
        // A close that did not end in order still lets the thread finish, but it is reported as a
        // device that does not answer.
        if (!worker->closedInOrder() && errorText.isEmpty())
            errorText = noAnswer;
    }
    // The thread has finished by now, so deleting its worker here cannot race with the worker's
    // code.
    delete worker;
    delete thread;
    worker = nullptr;
    thread = nullptr;
}
