// The print preview.
#include "printing/previewwindow.h"

#include "printing/pagepainter.h"
#include "printing/reportengine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The page itself: white paper with a thin shadow on the grey desk.
class PreviewPage : public QWidget {
public:
    explicit PreviewPage(QWidget *parent) : QWidget(parent) {}

    void setPage(const PreparedPage *page, double zoom)
    {
        m_page = page;
        m_zoom = zoom;
        const QSizeF mm = page ? page->size : QSizeF(210, 297);
        const double pxX = logicalDpiX() / 25.4 * zoom;
        const double pxY = logicalDpiY() / 25.4 * zoom;
        setFixedSize(int(mm.width() * pxX) + 2 * margin + shadow, int(mm.height() * pxY) + 2 * margin + shadow);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        const QRect paper(margin, margin, width() - 2 * margin - shadow, height() - 2 * margin - shadow);
        p.fillRect(paper.translated(shadow, shadow), QColor(0x40, 0x40, 0x40));
        p.fillRect(paper, Qt::white);
        if (m_page)
            paintPage(p, *m_page, m_zoom, paper.topLeft());
    }

private:
    static constexpr int margin = 12;
    static constexpr int shadow = 4;
    const PreparedPage *m_page = nullptr;
    double m_zoom = 1;
};

const QVector<ZoomChoice> &zoomChoices()
{
    static const QVector<ZoomChoice> choices = {
        {"Página completa", 0}, {"Ancho de página", -1}, {"50 %", 0.5}, {"75 %", 0.75},
        {"100 %", 1.0}, {"150 %", 1.5}, {"200 %", 2.0},
    };
    return choices;
}

void fillZoomBox(QComboBox *box)
{
    for (const ZoomChoice &z : zoomChoices())
        box->addItem(QString::fromUtf8(z.text), z.factor);
    box->setToolTip(QStringLiteral("Zoom"));
    box->setCurrentIndex(box->findData(1.0));
}

PreviewWindow::PreviewWindow(const PreparedReport &pages, QWidget *parent)
    : QDialog(parent, Qt::Window), m_pages(pages)
{
    setWindowTitle(pages.title.isEmpty() ? QStringLiteral("Vista previa")
                                         : QStringLiteral("Vista previa - %1").arg(pages.title));
    m_onError = [this](const QString &message) {
        QMessageBox::warning(this, QStringLiteral("Imprimir"), message);
    };

    auto makeButton = [this](const QString &text, const QString &tip, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        return b;
    };
    m_first = makeButton(QString(), QStringLiteral("Primera página"), QStyle::SP_MediaSkipBackward);
    m_previous = makeButton(QString(), QStringLiteral("Página anterior"), QStyle::SP_MediaSeekBackward);
    m_next = makeButton(QString(), QStringLiteral("Página siguiente"), QStyle::SP_MediaSeekForward);
    m_last = makeButton(QString(), QStringLiteral("Última página"), QStyle::SP_MediaSkipForward);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setMinimumWidth(120);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_zoomBox = new QComboBox(this);
    fillZoomBox(m_zoomBox);
    m_print = makeButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir el informe"), QStyle::SP_FileIcon);
    m_close = makeButton(QStringLiteral("Cerrar"), QStringLiteral("Cerrar la vista previa"), QStyle::SP_DialogCloseButton);

    connect(m_first, &QToolButton::clicked, this, &PreviewWindow::firstPage);
    connect(m_previous, &QToolButton::clicked, this, &PreviewWindow::previousPage);
    connect(m_next, &QToolButton::clicked, this, &PreviewWindow::nextPage);
    connect(m_last, &QToolButton::clicked, this, &PreviewWindow::lastPage);
    connect(m_print, &QToolButton::clicked, this, &PreviewWindow::printPages);
    connect(m_close, &QToolButton::clicked, this, &QDialog::close);
    connect(m_zoomBox, &QComboBox::activated, this, &PreviewWindow::zoomChosen);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    bar->addWidget(m_first);
    bar->addWidget(m_previous);
    bar->addWidget(m_pageLabel);
    bar->addWidget(m_next);
    bar->addWidget(m_last);
    bar->addSpacing(16);
    bar->addWidget(m_zoomBox);
    bar->addSpacing(16);
    bar->addWidget(m_print);
    bar->addStretch(1);
    bar->addWidget(m_close);

    m_view = new PreviewPage(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    resize(900, 700);
    if (!m_pages.isEmpty())
        m_shown = m_pages.pages[0];
    m_view->setPage(m_pages.isEmpty() ? nullptr : &m_shown, 1.0);
    updateControls();
}

PreviewWindow::PreviewWindow(std::unique_ptr<ReportPreparer> preparer, QWidget *parent)
    : PreviewWindow(preparer->finished() ? preparer->pages() : PreparedReport{preparer->pages().title,
                                                                               preparer->pages().page, {}},
                    parent)
{
    if (preparer->finished())
        return;
    // The run's own pages are read while it goes on: a copy would have it
    // copy every page it adds after.
    m_preparer = std::move(preparer);
    if (!pages().isEmpty()) {
        m_shown = pages().pages[0];
        m_view->setPage(&m_shown, zoom());
    }
    m_more = new QTimer(this);
    m_more->setInterval(0);
    connect(m_more, &QTimer::timeout, this, &PreviewWindow::prepareMore);
    m_more->start();
    m_refreshed.start();
    updateControls();
}

const PreparedReport &PreviewWindow::pages() const
{
    return m_preparer ? m_preparer->pages() : m_pages;
}

PreviewWindow::~PreviewWindow() = default;

// Lays out pages for a short while, then lets the user's events in.
void PreviewWindow::prepareMore()
{
    if (!m_preparer)
        return;
    const bool hadPages = !pages().isEmpty();
    const int restarts = m_preparer->restarts();
    QElapsedTimer slice;
    slice.start();
    bool more = true;
    bool failed = false;
    QString error;
    try {
        while (more && slice.elapsed() < 40)
            more = m_preparer->step();
    } catch (const NuvraError &e) {
        failed = true;
        error = e.message();
    } catch (const AbortException &) {
        failed = true;
    } catch (const std::exception &e) {
        // A source's own failure (its query, the file it reads its rows
        // into) carries the text for the user as well.
        failed = true;
        error = QString::fromUtf8(e.what());
    } catch (...) {
        m_more->stop();
        m_pages = m_preparer->pages();
        m_preparer.reset();
        updateControls();
        throw;
    }
    // The run began again from its first page (its rows read again, as
    // they are now): the pages shown before are gone.
    const bool again = m_preparer && m_preparer->restarts() != restarts;
    if ((failed || !more) && m_preparer) {
        m_more->stop();
        m_pages = m_preparer->pages();
        m_preparer.reset();   // the sources let go of their data now
    }
    if (again) {
        m_page = std::clamp(m_page, 0, std::max(0, pageCount() - 1));
        if (pages().isEmpty())
            m_view->setPage(nullptr, zoom());
    }
    if (!error.isEmpty())
        m_onError(error);
    // The page shown again, with the page count so far printed on it: at
    // the end, and now and then while pages come (not at every slice: a
    // page is decoded and painted each time).
    if (!pages().isEmpty() && (!hadPages || again || !m_preparer || m_refreshed.elapsed() > 500)) {
        m_shown = pages().pages[m_page];
        m_view->update();
        if (!hadPages || again)
            m_view->setPage(&m_shown, zoom());
        m_refreshed.start();
    }
    updateControls();
    if (!m_preparer)
        emit completed();
}

double PreviewWindow::zoom() const
{
    const double f = m_zoomBox->currentData().toDouble();
    if (f > 0)
        return f;
    const QSizeF mm = pages().isEmpty() ? QSizeF(210, 297) : pages().pages.pageSize(m_page);
    const QSize room = m_scroll->viewport()->size() - QSize(2 * 12 + 4 + 2, 2 * 12 + 4 + 2);
    const double byWidth = room.width() / (mm.width() * logicalDpiX() / 25.4);
    const double byHeight = room.height() / (mm.height() * logicalDpiY() / 25.4);
    return std::max(0.1, f < 0 ? byWidth : std::min(byWidth, byHeight));
}

void PreviewWindow::setZoom(double factor)
{
    int best = 4;
    for (int i = 0; i < m_zoomBox->count(); ++i)
        if (qFuzzyCompare(m_zoomBox->itemData(i).toDouble(), factor))
            best = i;
    m_zoomBox->setCurrentIndex(best);
    zoomChosen(best);
}

void PreviewWindow::zoomChosen(int)
{
    m_view->setPage(pages().isEmpty() ? nullptr : &m_shown, zoom());
}

void PreviewWindow::applyFitZoom()
{
    if (m_zoomBox->currentData().toDouble() <= 0)
        zoomChosen(m_zoomBox->currentIndex());
}

void PreviewWindow::showPage(int page)
{
    if (pages().isEmpty())
        return;
    const int wanted = std::clamp(page, 0, pageCount() - 1);
    if (wanted != m_page)
        m_shown = pages().pages[wanted];
    m_page = wanted;
    m_view->setPage(&m_shown, zoom());
    m_scroll->verticalScrollBar()->setValue(0);
    updateControls();
}

void PreviewWindow::updateControls()
{
    const int n = pageCount();
    if (n == 0)
        m_pageLabel->setText(m_preparer ? QStringLiteral("Preparando...") : QStringLiteral("Sin páginas"));
    else
        m_pageLabel->setText(QStringLiteral("Página %1 de %2%3").arg(m_page + 1).arg(n).arg(m_preparer ? QStringLiteral("...") : QString()));
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < n);
    m_last->setEnabled(m_page + 1 < n);
    m_print->setEnabled(n > 0 && !m_preparer);
}

void PreviewWindow::printPages()
{
    try {
        printPrepared(pages(), m_settings, this);
    } catch (const NuvraError &e) {
        m_onError(e.message());
    }
}

void PreviewWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        nextPage();
        break;
    case Qt::Key_PageUp:
        previousPage();
        break;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier)
            firstPage();
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier)
            lastPage();
        break;
    default:
        QDialog::keyPressEvent(event);
    }
}

void PreviewWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    applyFitZoom();
}

namespace {

// The program's main window: the one the parent belongs to, else the one on
// the screen; none when there is no main window.
QWidget *mainWindowOf(QWidget *parent)
{
    QWidget *found = nullptr;
    for (QWidget *w = parent; w; w = w->parentWidget())
        if (qobject_cast<QMainWindow *>(w) && w->isWindow())
            found = w;
    // A browse window of its own (the collections history, a picker) is no
    // main window: the program's is the largest one shown.
    const auto area = [](const QWidget *w) { return qint64(w->width()) * w->height(); };
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible() && !w->parentWidget()
            && (!found || area(w) > area(found)))
            found = w;
    return found;
}

} // namespace

void PreviewWindow::previewModal(Report &report, const PrintSettings &settings, QWidget *parent)
{
    // The first pages are laid out before the window opens (a short report
    // wholly); the rest while it is open. A report whose sources are still
    // reading the rest of their rows after its first page opens at once:
    // they read it between the user's events.
    auto preparer = std::make_unique<ReportPreparer>(report);
    QElapsedTimer first;
    first.start();
    while (preparer->step()
           && (preparer->pages().isEmpty() || (first.elapsed() < 300 && !preparer->draining()))) {
    }
    PreviewWindow window(std::move(preparer), parent);
    window.setPrintSettings(settings);
    window.setWindowModality(Qt::ApplicationModal);
    // Over the whole of the main window, so that a landscape page shows
    // without scrolling; maximised when there is none.
    if (QWidget *main = mainWindowOf(parent); main && main->isVisible())
        window.setGeometry(main->geometry());
    else
        window.setWindowState(Qt::WindowMaximized);
    window.exec();
}

namespace {

// A modal dialog blocks every window that is not its own: a preview asked
// for while one runs belongs to it, so that it answers at once.
QWidget *ownerFor(QWidget *parent)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return parent;
    for (QWidget *w = parent; w; w = w->parentWidget())
        if (w == modal)
            return parent;
    return modal;
}

// When the dialog that owns a preview finishes, the preview goes on under
// the dialog's own window (or alone), so that it outlives the dialog.
void keepAfterDialog(PreviewWindow *window)
{
    auto *dialog = qobject_cast<QDialog *>(window->parentWidget() ? window->parentWidget()->window() : nullptr);
    if (!dialog || (!dialog->isModal() && dialog != QApplication::activeModalWidget()))
        return;
    QObject::connect(dialog, &QDialog::finished, window, [window, dialog] {
        QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        const bool shown = window->isVisible();
        window->setParent(owner, window->windowFlags());
        keepAfterDialog(window);
        if (shown)
            window->showMaximized();
    }, Qt::SingleShotConnection);
}

} // namespace

PreviewWindow *PreviewWindow::previewWindow(Report &report, const PrintSettings &settings, QWidget *parent)
{
    auto *window = new PreviewWindow(prepareReport(report), ownerFor(parent));
    keepAfterDialog(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setPrintSettings(settings);
    window->setModal(false);
    window->showMaximized();
    return window;
}
