#include "printing/previewwindow.h"

#include "printing/reportengine.h"
#include "filasreleidas.h"
#include "qtprinters.h"
#include "servidorcups.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLabel>
#include <QMainWindow>
#include <QPrinterInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

Report longList(MemoryDataSource *rows)
{
    Report r;
    r.title = QStringLiteral("Clientes");
    r.masterDataSet = QStringLiteral("cli");
    r.setDataSource(QStringLiteral("cli"), rows);
    r.addBand(Band(BandType::PageHeader, QStringLiteral("cab"), 15))
        .add(ReportItem::label(QStringLiteral("titulo"), {0, 0, 120, 8}, QStringLiteral("Informe clientes numericos"))
                 .withFont({QStringLiteral("Arial"), 14, true, false, false}))
        .add(ReportItem::label(QStringLiteral("lfecha"), {140, 0, 14, 5}, QStringLiteral("Fecha :")))
        .add(ReportItem::system(QStringLiteral("fecha"), {155, 0, 22, 5}, SystemDataKind::Date))
        .add(ReportItem::label(QStringLiteral("lpag"), {140, 5, 20, 5}, QStringLiteral("Página nº")))
        .add(ReportItem::system(QStringLiteral("pag"), {160, 5, 10, 5}, SystemDataKind::PageNumber))
        .add(ReportItem::line(QStringLiteral("raya"), {0, 12, 190, 0}, Qt::Horizontal, 0.3));
    r.addBand(Band(BandType::ColumnHeader, QStringLiteral("columnas"), 7))
        .add(ReportItem::label(QStringLiteral("c1"), {0, 0, 15, 5}, QStringLiteral("Código")).bold())
        .add(ReportItem::label(QStringLiteral("c2"), {18, 0, 60, 5}, QStringLiteral("Nombre")).bold())
        .add(ReportItem::label(QStringLiteral("c3"), {80, 0, 60, 5}, QStringLiteral("Dirección")).bold())
        .add(ReportItem::label(QStringLiteral("c4"), {150, 0, 40, 5}, QStringLiteral("Saldo")).bold().align(Qt::AlignRight));
    r.addBand(Band(BandType::Detail, QStringLiteral("det"), 5.5))
        .add(ReportItem::dataField(QStringLiteral("codigo"), {0, 0, 15, 5}, {}, QStringLiteral("codigo")))
        .add(ReportItem::dataField(QStringLiteral("nombre"), {18, 0, 60, 5}, {}, QStringLiteral("nombre")))
        .add(ReportItem::dataField(QStringLiteral("domicilio"), {80, 0, 60, 5}, {}, QStringLiteral("domicilio")))
        .add(ReportItem::dataField(QStringLiteral("saldo"), {150, 0, 40, 5}, {}, QStringLiteral("saldo"), QStringLiteral("#,0.00"))
                 .align(Qt::AlignRight));
    r.addBand(Band(BandType::Summary, QStringLiteral("res"), 8))
        .add(ReportItem::label(QStringLiteral("ltot"), {100, 1, 40, 5}, QStringLiteral("Totales...")).bold())
        .add(ReportItem::expr(QStringLiteral("tot"), {150, 1, 40, 5}, QStringLiteral("SUM(saldo)"), QStringLiteral("#,0.00"))
                 .bold().align(Qt::AlignRight));
    return r;
}

void fill(MemoryDataSource &rows, int n)
{
    rows.setFields({QStringLiteral("codigo"), QStringLiteral("nombre"), QStringLiteral("domicilio"), QStringLiteral("saldo")});
    for (int i = 1; i <= n; ++i)
        rows.appendRow({i, QStringLiteral("INQUILINO NÚMERO %1").arg(i), QStringLiteral("C/ MAYOR, %1").arg(i), i * 101.25});
}

// w or one of its parents, across windows, is owner.
bool within(QWidget *w, QWidget *owner)
{
    for (; w; w = w->parentWidget())
        if (w == owner)
            return true;
    return false;
}

QToolButton *buttonWithTip(QWidget *w, const QString &tip)
{
    for (QToolButton *b : w->findChildren<QToolButton *>())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

TEST(PreviewWindow, NavigatesPagesWithButtonsAndKeys)
{
    MemoryDataSource rows;
    fill(rows, 150);
    Report r = longList(&rows);
    PreviewWindow w(prepareReport(r));
    w.show();
    ASSERT_GE(w.pageCount(), 3);
    auto *label = w.findChild<QLabel *>();
    QToolButton *next = buttonWithTip(&w, QStringLiteral("Página siguiente"));
    QToolButton *last = buttonWithTip(&w, QStringLiteral("Última página"));
    QToolButton *first = buttonWithTip(&w, QStringLiteral("Primera página"));
    ASSERT_TRUE(next && last && first);
    EXPECT_FALSE(first->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), 1);
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), w.pageCount() - 1);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(label->text(), QStringLiteral("Página %1 de %1").arg(w.pageCount()));
    QTest::keyClick(&w, Qt::Key_PageUp);
    EXPECT_EQ(w.currentPage(), w.pageCount() - 2);
    QTest::keyClick(&w, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w.currentPage(), 0);
}

TEST(PreviewWindow, ZoomChangesThePaintedPageSize)
{
    MemoryDataSource rows;
    fill(rows, 5);
    Report r = longList(&rows);
    PreviewWindow w(prepareReport(r));
    w.resize(800, 600);
    w.show();
    EXPECT_DOUBLE_EQ(w.zoom(), 1.0);
    w.setZoom(2.0);
    EXPECT_DOUBLE_EQ(w.zoom(), 2.0);
    auto *box = w.findChild<QComboBox *>();
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_LT(w.zoom(), 1.0); // the whole A4 page inside 800 x 600
}

// "Imprimir" with no printer installed: the print dialog prints to a PDF
// file, and the preview stays.
TEST(PreviewWindow, PrintsToAPdfFileWithoutAnyPrinter)
{
    testsupport::SinImpresoras sinimpresoras;
    QTemporaryDir carpeta;
    MemoryDataSource rows;
    fill(rows, 2);
    Report r = longList(&rows);
    PreviewWindow w(prepareReport(r));
    QStringList errors;
    w.setErrorHandler([&](const QString &m) { errors << m; });
    w.show();
    const QString pdf = carpeta.filePath(QStringLiteral("vista.pdf"));
    testsupport::alimprimir(pdf);
    QTest::mouseClick(buttonWithTip(&w, QStringLiteral("Imprimir el informe")), Qt::LeftButton);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_TRUE(w.isVisible());
}

TEST(PreviewWindow, ReportFilePreviewsAreNonModalAndSeveralStayOpen)
{
    MemoryDataSource rows;
    fill(rows, 3);
    Report r = longList(&rows);
    QPointer<PreviewWindow> a = PreviewWindow::previewWindow(r);
    QPointer<PreviewWindow> b = PreviewWindow::previewWindow(r);
    EXPECT_TRUE(a->isVisible() && b->isVisible());
    EXPECT_FALSE(a->isModal());
    a->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    EXPECT_FALSE(b.isNull());
    b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A modal dialog blocks every window that is not its own: a preview opened
// while one runs, with or without a parent, answers at once, and the ones
// still open when the dialog closes stay.
TEST(PreviewWindow, PreviewsOpenedFromAModalDialogAnswerAndOutliveIt)
{
    MemoryDataSource rows;
    fill(rows, 3);
    Report r = longList(&rows);
    QMainWindow main;
    main.show();
    QDialog dialog(&main);
    QWidget *page = new QWidget(&dialog);
    QPointer<PreviewWindow> kept;
    QPointer<PreviewWindow> fromMain;
    int n = 0;
    QTimer::singleShot(0, &dialog, [&] {
        for (QWidget *parent : {static_cast<QWidget *>(nullptr), page, static_cast<QWidget *>(&main)}) {
            SCOPED_TRACE(++n);
            QPointer<PreviewWindow> w = PreviewWindow::previewWindow(r, {}, parent);
            ASSERT_TRUE(w);
            EXPECT_TRUE(w->isVisible());
            // The dialog's own window: the dialog's modality does not block it.
            EXPECT_TRUE(within(w, &dialog));
            QTest::mouseClick(buttonWithTip(w, QStringLiteral("Cerrar la vista previa")), Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(w.isNull());
        }
        kept = PreviewWindow::previewWindow(r);
        dialog.accept();
    });
    dialog.exec();
    QApplication::processEvents();
    ASSERT_FALSE(kept.isNull());
    EXPECT_TRUE(kept->isVisible());
    EXPECT_FALSE(within(kept, &dialog));
    EXPECT_EQ(kept->parentWidget(), &main);
    QTest::mouseClick(buttonWithTip(kept, QStringLiteral("Cerrar la vista previa")), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept.isNull());
    // With no modal dialog the parent is kept as given.
    fromMain = PreviewWindow::previewWindow(r, {}, &main);
    EXPECT_EQ(fromMain->parentWidget(), &main);
    fromMain->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PreviewWindow, ModalPreviewReturnsWhenClosed)
{
    MemoryDataSource rows;
    fill(rows, 3);
    Report r = longList(&rows);
    bool wasModal = false;
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<PreviewWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        wasModal = true;
        QTest::mouseClick(buttonWithTip(w, QStringLiteral("Cerrar la vista previa")), Qt::LeftButton);
    });
    PreviewWindow::previewModal(r);
    EXPECT_TRUE(wasModal);
}

TEST(PreviewWindow, ModalPreviewFillsTheMainWindow)
{
    MemoryDataSource rows;
    fill(rows, 3);
    Report r = longList(&rows);
    QMainWindow principal;
    principal.setGeometry(40, 30, 1400, 900);
    principal.show();
    QDialog dialogo(&principal);
    dialogo.resize(300, 200);
    dialogo.show();
    QRect ocupa;
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<PreviewWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        ocupa = w->geometry();
        w->close();
    });
    PreviewWindow::previewModal(r, {}, &dialogo);
    EXPECT_EQ(ocupa, principal.geometry());
}

// Opened from a browse window of its own (the collections history, 820 x 380)
// the preview still covers the program's main window, not that small one.
TEST(PreviewWindow, ModalPreviewFromASmallWindowFillsTheMainOne)
{
    MemoryDataSource rows;
    fill(rows, 3);
    Report r = longList(&rows);
    QMainWindow principal;
    principal.setGeometry(40, 30, 1300, 700);
    principal.show();
    QMainWindow historico;
    historico.setGeometry(200, 200, 820, 380);
    historico.show();
    QRect ocupa;
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<PreviewWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        ocupa = w->geometry();
        w->close();
    });
    PreviewWindow::previewModal(r, {}, &historico);
    EXPECT_EQ(ocupa, principal.geometry());
}

// Under a display (xvfb-run) with NUVRA_PREVIEW_SHOT set, saves the preview
// at 100 % to that file so it can be looked at.
TEST(PreviewWindow, ScreenshotOfAnA4PageAtFullSize)
{
    const QString shot = qEnvironmentVariable("NUVRA_PREVIEW_SHOT");
    if (shot.isEmpty())
        GTEST_SKIP() << "set NUVRA_PREVIEW_SHOT to save a screenshot";
    MemoryDataSource rows;
    fill(rows, 60);
    Report r = longList(&rows);
    PreviewWindow w(prepareReport(r, {QDateTime(QDate(2024, 3, 5), QTime(9, 0))}));
    w.resize(1280, 1024);
    w.show();
    QTest::qWait(50);
    EXPECT_TRUE(w.grab().save(shot));
}

} // namespace

namespace {

// The long list with "Página n de N" in its page header.
Report countedList(MemoryDataSource *rows)
{
    Report r = longList(rows);
    for (Band &b : r.bands)
        if (b.type == BandType::PageHeader)
            b.add(ReportItem::system(QStringLiteral("paginas"), {172, 5, 10, 5}, SystemDataKind::PageCount));
    return r;
}

QString labelText(PreviewWindow &w)
{
    for (QLabel *l : w.findChildren<QLabel *>())
        if (l->text().startsWith(QStringLiteral("Página")) || l->text().startsWith(QStringLiteral("Preparando")))
            return l->text();
    return QString();
}

} // namespace

// A run still laying out pages: the first page shows at once, the rest come
// while the window is open, and the page count (label and page) is filled
// in at the end; printing waits for it.
TEST(PreviewWindow, ShowsPagesAsTheyComeAndTheCountAtTheEnd)
{
    MemoryDataSource rows;
    fill(rows, 600);
    Report r = countedList(&rows);
    const int total = prepareReport(r).pageCount();
    ASSERT_GT(total, 5);

    auto preparer = std::make_unique<ReportPreparer>(r);
    while (preparer->step() && preparer->pages().isEmpty()) {
    }
    PreviewWindow w(std::move(preparer));
    QSignalSpy done(&w, &PreviewWindow::completed);
    w.show();
    EXPECT_FALSE(w.isComplete());
    EXPECT_LT(w.pageCount(), total);
    EXPECT_GE(w.pageCount(), 1);
    EXPECT_EQ(labelText(w), QStringLiteral("Página 1 de %1...").arg(w.pageCount()));
    EXPECT_FALSE(buttonWithTip(&w, QStringLiteral("Imprimir el informe"))->isEnabled());

    ASSERT_TRUE(done.wait(30000));
    EXPECT_TRUE(w.isComplete());
    EXPECT_EQ(w.pageCount(), total);
    EXPECT_EQ(labelText(w), QStringLiteral("Página 1 de %1").arg(total));
    EXPECT_TRUE(buttonWithTip(&w, QStringLiteral("Imprimir el informe"))->isEnabled());
    // The page on show has the final count printed on it, and so has the last.
    EXPECT_EQ(w.pages().pages[0].textsOf(QStringLiteral("paginas")), QStringList{QString::number(total)});
    QTest::mouseClick(buttonWithTip(&w, QStringLiteral("Última página")), Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), total - 1);
    EXPECT_EQ(w.pages().pages[total - 1].textsOf(QStringLiteral("paginas")), QStringList{QString::number(total)});
    // The same pages as a run laid out at once.
    const PreparedReport whole = prepareReport(r);
    for (int i = 0; i < total; ++i)
        EXPECT_EQ(w.pages().pages[i].texts(), whole.pages[i].texts()) << "page " << i + 1;
}

// Closing the window before the last page ends the run, and the source is
// back on the record it stood on.
TEST(PreviewWindow, ClosingBeforeTheEndLeavesTheSourceWhereItWas)
{
    MemoryDataSource rows;
    fill(rows, 600);
    rows.moveTo(7);
    Report r = countedList(&rows);
    {
        auto preparer = std::make_unique<ReportPreparer>(r);
        while (preparer->step() && preparer->pages().isEmpty()) {
        }
        PreviewWindow w(std::move(preparer));
        w.show();
        ASSERT_FALSE(w.isComplete());
        w.close();
    }
    EXPECT_EQ(rows.position(), 7);
}

// A short report is laid out wholly before the modal preview opens.
TEST(PreviewWindow, ModalPreviewOfAShortReportOpensComplete)
{
    MemoryDataSource rows;
    fill(rows, 100);
    Report r = countedList(&rows);
    bool complete = false;
    int pages = 0;
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<PreviewWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        complete = w->isComplete();
        pages = w->pageCount();
        w->close();
    });
    PreviewWindow::previewModal(r);
    EXPECT_TRUE(complete);
    EXPECT_EQ(pages, prepareReport(r).pageCount());
}

namespace {

// Rows whose drain takes parts calls, the one numbered failAt (from 1)
// failing as a source's query or file would.
class SlowDrain : public MemoryDataSource {
public:
    bool drain(int) override
    {
        if (++calls == failAt)
            throw std::runtime_error("No se puede escribir el archivo temporal /tmp/x: no queda espacio en el disco");
        return calls < parts;
    }
    int parts = 1;
    int failAt = 0;
    int calls = 0;
};

} // namespace

// The modal preview of a report whose source is still reading the rest of
// its rows once the first page is out opens at once on that page, and the
// rest comes while it is open: the same pages as a run laid out at once.
TEST(PreviewWindow, ModalPreviewOpensOnItsFirstPageWhileItsSourceDrains)
{
    SlowDrain rows;
    fill(rows, 300);
    Report r = countedList(&rows);
    const PreparedReport whole = prepareReport(r);
    ASSERT_GT(whole.pageCount(), 2);
    rows.calls = 0;
    rows.parts = 400;
    bool complete = true;
    int pages = 0;
    int parts = 0;
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<PreviewWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        complete = w->isComplete();
        pages = w->pageCount();
        parts = rows.calls;
        QSignalSpy done(w, &PreviewWindow::completed);
        EXPECT_TRUE(done.wait(30000));
        texts = w->pages().texts();
        w->close();
    });
    PreviewWindow::previewModal(r);
    EXPECT_FALSE(complete);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(parts, 1);
    EXPECT_EQ(rows.calls, 400);
    EXPECT_EQ(texts, whole.texts());
}

// A source that fails while it reads the rest of its rows ends the run with
// its message; the pages laid out stay on show.
TEST(PreviewWindow, ASourceFailingWhileItDrainsEndsTheRunWithItsMessage)
{
    SlowDrain rows;
    fill(rows, 300);
    rows.parts = 10;
    rows.failAt = 3;
    Report r = countedList(&rows);
    auto preparer = std::make_unique<ReportPreparer>(r);
    while (preparer->step() && preparer->pages().isEmpty()) {
    }
    PreviewWindow w(std::move(preparer));
    QStringList errors;
    w.setErrorHandler([&](const QString &m) { errors << m; });
    QSignalSpy done(&w, &PreviewWindow::completed);
    w.show();
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(errors, QStringList{"No se puede escribir el archivo temporal /tmp/x: no queda espacio en el disco"});
    EXPECT_TRUE(w.isComplete());
    EXPECT_EQ(w.pageCount(), 1);
    EXPECT_EQ(labelText(w), QStringLiteral("Página 1 de 1"));
}

// Under a display with NUVRA_PREVIEW_SHOT set, saves the preview of a run
// still laying out its pages (the file name with "-parcial" added).
TEST(PreviewWindow, ScreenshotWhilePagesAreStillComing)
{
    const QString shot = qEnvironmentVariable("NUVRA_PREVIEW_SHOT");
    if (shot.isEmpty())
        GTEST_SKIP() << "set NUVRA_PREVIEW_SHOT to save a screenshot";
    MemoryDataSource rows;
    fill(rows, 3000);
    Report r = countedList(&rows);
    auto preparer = std::make_unique<ReportPreparer>(r, PrepareOptions{QDateTime(QDate(2024, 3, 5), QTime(9, 0))});
    while (preparer->step() && preparer->pages().pageCount() < 3) {
    }
    PreviewWindow w(std::move(preparer));
    w.resize(1280, 1024);
    w.show();
    QTest::qWait(20);
    ASSERT_FALSE(w.isComplete());
    QString parcial = shot;
    parcial.insert(parcial.lastIndexOf(QLatin1Char('.')), QStringLiteral("-parcial"));
    EXPECT_TRUE(w.grab().save(parcial));
}

// The preview opened on the first page of rows that are read again while it
// is open shows the pages of the rows as they are now, from the first page,
// the page count with them.
TEST(PreviewWindow, APreviewWhoseRowsAreReadAgainShowsTheNewPages)
{
    MemoryDataSource now;
    fill(now, 0);
    for (int i = 1; i <= 120; ++i)
        now.appendRow({i, QStringLiteral("INQUILINO NUEVO %1").arg(i), QStringLiteral("C/ SOL, %1").arg(i), i * 3.5});
    Report expected = countedList(&now);
    const PreparedReport whole = prepareReport(expected);

    // Another program changes the rows while they are drained: at the
    // second part the source holds 120 rows of other amounts instead.
    ChangedWhileDrained rows;
    for (int i = 1; i <= 120; ++i)
        rows.after << QVariantList{i, QStringLiteral("INQUILINO NUEVO %1").arg(i), QStringLiteral("C/ SOL, %1").arg(i),
                                   i * 3.5};
    fill(rows, 300);
    Report r = countedList(&rows);
    auto preparer = std::make_unique<ReportPreparer>(r);
    while (preparer->step() && preparer->pages().isEmpty()) {
    }
    const QStringList before = preparer->pages().texts();
    PreviewWindow w(std::move(preparer));
    QSignalSpy done(&w, &PreviewWindow::completed);
    w.show();
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(rows.drains, 3);   // the run begun again asks once: nothing left
    EXPECT_EQ(w.pages().texts(), whole.texts());
    EXPECT_NE(w.pages().texts().mid(0, before.size()), before);
    EXPECT_EQ(labelText(w), QStringLiteral("Página 1 de %1").arg(whole.pageCount()));
}
