// The print preview: prepared pages shown one at a time, with page
// navigation, zoom and printing.
#pragma once

#include "printing/preparedreport.h"
#include "printing/reportoutput.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <memory>

class QComboBox;
class QTimer;
class ReportPreparer;
class QLabel;
class QScrollArea;
class QToolButton;
class PreviewPage;

// The zoom box of the preview and of the designer: its captions and
// factors of the real size (0: the whole page, -1: the page's width).
struct ZoomChoice {
    const char *text;
    double factor;
};
const QVector<ZoomChoice> &zoomChoices();
// Fills a combo box with the choices, "100 %" current.
void fillZoomBox(QComboBox *box);

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWindow(const PreparedReport &pages, QWidget *parent = nullptr);
    // The pages of a run still being laid out: those there are show at once,
    // the rest are added as the run lays them out between the user's events,
    // and the page count is filled in when it ends. Printing waits for the
    // last page. Closing the window ends the run.
    explicit PreviewWindow(std::unique_ptr<ReportPreparer> preparer, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // True once every page of the report is laid out.
    bool isComplete() const { return !m_preparer; }

    // Printer, copies and tray used by the print button.
    void setPrintSettings(const PrintSettings &settings) { m_settings = settings; }
    // Where print errors go (a message box unless replaced).
    void setErrorHandler(std::function<void(const QString &)> handler) { m_onError = std::move(handler); }

    int currentPage() const { return m_page; }   // 0-based
    int pageCount() const { return pages().pageCount(); }
    // The pages laid out so far (all of them once complete).
    const PreparedReport &pages() const;
    double zoom() const;
    // Zoom as a factor of the real size (1 = 100 %).
    void setZoom(double factor);
    void showPage(int page);

    // Modal preview of a fixed report: returns when the user closes it.
    static void previewModal(Report &report, const PrintSettings &settings = {}, QWidget *parent = nullptr);
    // Non-modal, maximised preview of a report file; several may be open at
    // once, each freed when closed. Returns the window.
    static PreviewWindow *previewWindow(Report &report, const PrintSettings &settings = {},
                                        QWidget *parent = nullptr);

signals:
    // The run ended: every page is there and the count is final.
    void completed();

public slots:
    void firstPage() { showPage(0); }
    void previousPage() { showPage(m_page - 1); }
    void nextPage() { showPage(m_page + 1); }
    void lastPage() { showPage(pageCount() - 1); }
    void printPages();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void zoomChosen(int index);
    void applyFitZoom();
    void updateControls();
    void prepareMore();

    PreparedReport m_pages;            // the pages, once the run (if any) is over
    std::unique_ptr<ReportPreparer> m_preparer;   // the run still laying out pages
    QTimer *m_more = nullptr;          // lays out the next pages between events
    QElapsedTimer m_refreshed;         // since the page on show was last read again
    PreparedPage m_shown;              // the current page, read from m_pages
    PrintSettings m_settings;
    std::function<void(const QString &)> m_onError;
    int m_page = 0;

    QToolButton *m_first = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_last = nullptr;
    QLabel *m_pageLabel = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QToolButton *m_print = nullptr;
    QToolButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    PreviewPage *m_view = nullptr;
};
