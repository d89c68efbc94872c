// Our scan dialog, in place of the scanner's own: shows the device, its
// sources and the resolution in force, and scans a page (or the feeder's
// pages) each time "Escanear" is pressed, handing every page to the caller
// through pageReceived() as it arrives. The device is opened when the dialog
// starts and always closed before exec() returns. In single-page mode the
// dialog asks for one page and closes when it arrives.
#pragma once

#include "graphic.h"

#include <QDialog>
#include <QThread>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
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
    void shutDown();

    QString deviceName;
    bool singlePage;
    int pages = 0;
    bool busy = false;
    bool opening = false;
    bool started = false;
    int pendingResult = -1;     // a close asked for while a batch runs
    QString errorText;

    QThread thread;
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
