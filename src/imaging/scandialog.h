// Our scan dialog, in place of the scanner's own: shows the device, its
// sources and the resolution in force, and scans a page (or the feeder's
// pages) each time "Escanear" is pressed, handing every page to the caller
// through pageReceived() as it arrives. The device is opened when the dialog
// starts and closed before exec() returns. In single-page mode the dialog asks
// for one page and closes when it arrives.
//
// The dialog never waits on the device without a limit: a device that does
// not stop within stopLimitMs of being asked (Detener, closing the dialog),
// does not close within that time, or sends nothing of a page within
// ScanDevice::firstDataLimitMs is given up: its scanner program is
// killed, the pages already received stay with the caller, and the dialog
// ends with the error "El escáner no responde". The next scan starts a new
// scanner program.
#pragma once

#include "graphic.h"
#include "scanner.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;
class ScanWorker;

class ScanDialog : public QDialog {
    Q_OBJECT
public:
    ScanDialog(const QString &deviceName, const QString &deviceLabel, bool singlePage, QWidget *parent = nullptr);
    ~ScanDialog() override;

    // Pages received so far.
    int pageCount() const { return pages; }
    // Why the scan stopped, when it was an error (empty otherwise).
    QString error() const { return errorText; }
    // Stops the scan with message as its error (a page could not be stored).
    void abortWithError(const QString &message);

    // How long a device may take to stop or to close, in milliseconds.
    static constexpr int stopLimitMs = 5000;
    // Changes that limit for this dialog (tests).
    void setStopLimit(int ms) { stopLimit = ms; }
    // Changes how long a page may go without data (ScanDevice::pageIdleLimitMs)
    // for this dialog, before it is shown (tests).
    void setPageIdleLimit(int ms) { pageIdleLimit = ms; }
    // Changes how long a page may take to start arriving
    // (ScanDevice::firstDataLimitMs) for this dialog, before it is shown (tests).
    void setFirstDataLimit(int ms) { firstDataLimit = ms; }

public slots:
    void done(int result) override;

signals:
    void pageReceived(const Graphic &page);
    void progress(int percent);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scanClick();
    void cancelClick();
    void workerOpened(const QStringList &sources, const QString &currentSource, double resolution);
    void workerPage(const Graphic &page);
    void workerBatchDone(int count, bool cancelled);
    void workerFailed(const QString &message);
    void setBusy(bool busy);
    void askToStop();
    void giveUp();
    void abandonWorker();
    void shutDown();

    QString deviceName;
    bool singlePage;
    int pages = 0;
    bool busy = false;
    bool opening = false;
    bool started = false;
    int pendingResult = -1;     // a close asked for while a batch runs
    QString errorText;
    int stopLimit = stopLimitMs;
    int pageIdleLimit = ScanDevice::pageIdleLimitMs;
    int firstDataLimit = ScanDevice::firstDataLimitMs;
    QTimer *stopTimer;          // runs from a stop request until the device is idle

    QThread *thread;            // left running, with its worker, only when it cannot be stopped
    ScanWorker *worker;         // lives on thread
    QLabel *deviceLbl;
    QComboBox *sourceCombo;
    QLabel *resolutionLbl;
    QLabel *pagesLbl;
    QLabel *statusLbl;
    QProgressBar *progressBar;
    QPushButton *scanButton;
    QPushButton *cancelButton;
    QPushButton *closeButton;
};
