// TMainForm: the image utility's window.
#include "demoform.h"

#include "forms/application.h"
#include "forms/icons.h"
#include "forms/printdialog.h"
#include "forms/uiservices.h"
#include "imageerror.h"
#include "imageregistry.h"
#include "imagetransforms.h"
#include "cropform.h"
#include "frmtform.h"
#include "reszform.h"
#include "poptform.h"
#include "thumbnails.h"
#include "ocrengine.h"
#include "ocrform.h"
#include "imageview.h"
#include "scandialog.h"
#include "scanner.h"
#include "scannerselectdialog.h"
#include "updown.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <new>

#include <cmath>

namespace {

// Caption shared by the window's questions, warnings and notices.
const QString attention = QStringLiteral("Atención");

// Hourglass for the life of one step.
class WaitCursor {
public:
    // Overrides stack in QApplication, so nested WaitCursors each push and pop one level, and the
    // destructor restores the cursor even when the step throws.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Every occurrence of c taken out of text.
QString RemoveChar(const QString &text, QChar c)
{
    // Used by PageEditChange to take out separators and spaces before parsing; for example "1, 2
    // 00" becomes "1200".
    QString out = text;
    out.remove(c);
    return out;
}

} // namespace

// The order matters: the view and the menu actions must exist before createTopPanel, whose buttons
// trigger those actions and whose boxes the connections below use.
TMainForm::TMainForm(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent)
{
    createView();
    createMenus();

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createTopPanel());
    layout->addWidget(ImageScrollBox, 1);
    setCentralWidget(central);

    // The view's signals keep the zoom box, band label and size labels in step. The quick-select
    // handler runs through guarded because it asks a question and copies; the others only set
    // widgets.
    connect(ImageScrollBox, &ImageView::zoomChanged, this, &TMainForm::ImageScrollBoxZoomChange);
    connect(ImageScrollBox, &ImageView::rubberbandChanged, this, &TMainForm::ImageScrollBoxRubberbandChange);
    connect(ImageScrollBox, &ImageView::imageChanged, this, &TMainForm::ImageScrollBoxRedraw);
    connect(ImageScrollBox, &ImageView::quickSelected, this,
            [this](const QRect &rect) { guarded([&] { ImageScrollBoxQuickSelect(rect); }); });
    // A clipboard change re-runs the enabling pass, so Paste follows what is on the clipboard.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TMainForm::ApplicationIdle);
    // settingBoxes is true while the code writes the boxes itself (ImageScrollBoxZoomChange,
    // setPageRange and the editingFinished handlers). Only the user's own typing therefore reaches
    // ZoomEditChange and PageEditChange.
    connect(ZoomEdit, &QLineEdit::textChanged, this, [this] {
        if (!settingBoxes)
            guarded([&] { ZoomEditChange(); });
    });
    connect(ZoomEdit, &QLineEdit::editingFinished, this, [this] {
        // The box shows the percent in force once the user leaves it.
        settingBoxes = true;
        // Clamped to the box's range of 5 to 999. For example, a zoom of 1234.6 shows 999 and one
        // of 4.4 shows 5.
        ZoomEdit->setText(QString::number(std::clamp(int(std::lround(ImageScrollBox->zoom())), 5, 999)));
        ZoomUpDown->setPosition(ZoomEdit->text().toInt());
        settingBoxes = false;
    });
    connect(PageEdit, &QLineEdit::textChanged, this, [this] {
        if (!settingBoxes)
            guarded([&] { PageEditChange(); });
    });
    connect(PageEdit, &QLineEdit::editingFinished, this, [this] {
        // The box shows the page in view once the user leaves it.
        settingBoxes = true;
        // After an entry that PageEditChange ignored (out of range or blank), this puts back the
        // page that PageUpDown holds.
        PageEdit->setText(QString::number(PageUpDown->position()));
        settingBoxes = false;
    });

    setWindowTitle(QStringLiteral("Utilidad de adquisición de imagenes"));
    setWindowIcon(ProgramIcon());
    resize(1000, 720);

    // The view starts smoothed, centred, in rubber-band selection.
    AntiAliasedMenu->setChecked(ImageScrollBox->antiAliased());
    CenteredMenu->setChecked(ImageScrollBox->centered());
    ImageScrollBox->setMouseMode(ImageView::MouseMode::Select);
    SelectMenu->setChecked(true);

    // Opened once the event loop runs, so that the window is up and laid out
    // when the page is fitted and the questions are asked.
    if (!arguments.isEmpty() && ImageRegistry::instance().canRead(arguments.first())) {
        const QString fileName = arguments.first();
        // fileName is captured by value, since the arguments list is not held once the constructor
        // returns.
        QTimer::singleShot(0, this, [this, fileName] { guarded([&] { OpenImageFile(fileName); }); });
    }
    // Sets the first enabled state of the items that depend on an image, a selection or the
    // clipboard, all off for the empty view.
    ApplicationIdle();
}

TMainForm::~TMainForm() = default;

// The window closes only when CheckModified agrees. If it throws, for example a failed save, close
// stays false, guarded shows the error and the window stays open.
void TMainForm::closeEvent(QCloseEvent *event)
{
    bool close = false;
    guarded([&] { close = CheckModified(); });
    if (close)
        event->accept();
    else
        event->ignore();
}

// Menu actions and box handlers run through this. An exception from a command is shown to the user
// instead of leaving the event loop. Out-of-memory gets a message of its own. The enabled states
// are refreshed afterwards, whether or not the command failed.
template <typename Handler>
void TMainForm::guarded(Handler handler)
{
    try {
        handler();
    } catch (const std::bad_alloc &) {
        // Told in the user's language, not as the library's "std::bad_alloc".
        Application::showException(std::make_exception_ptr(
            ImageError(QStringLiteral("No hay memoria suficiente para completar la operación"))));
    } catch (...) {
        Application::showException(std::current_exception());
    }
    ApplicationIdle();
}

// ---------------------------------------------------------------- files

void TMainForm::OpenImageFile(const QString &fileName)
{
    WaitCursor wait;
    const ImageRegistry &registry = ImageRegistry::instance();
    // Counted first so the question can come before the long read; a file that cannot be counted
    // raises here, with the window untouched.
    const int count = registry.pageCount(fileName);
    bool loadAll = false;
    // Only a file of two or more pages asks. With No only the first page is read, and
    // PageEditChange reads the others from the file on demand.
    if (count >= 2) {
        loadAll = uiServices().message(attention,
                                       QStringLiteral("Este archivo contiene %1 imagenes.\n"
                                                      "Es necesario cargarlas en memoria\n"
                                                      "para efectuar la animación.\n"
                                                      "¿ Cargar todas las imagenes en memoria ?\n").arg(count),
                                       MessageIcon::Question, MessageButton::Yes | MessageButton::No)
            == MessageButton::Yes;
    }
    // Read before anything changes, so that a file that fails leaves the
    // window as it was. A cut file shows what could be read, and then says so.
    QString incomplete;
    try {
        // pages.value(0) gives an empty Graphic when the reader returned none.
        const QList<Graphic> pages = readOffThread(fileName, loadAll);
        if (loadAll)
            ImageScrollBox->setImages(pages);
        else
            ImageScrollBox->setImage(pages.value(0));
    } catch (const IncompleteImageError &e) {
        incomplete = e.message();
        if (loadAll)
            ImageScrollBox->setImages(e.pages());
        else
            ImageScrollBox->setImage(e.pages().value(0));
    }
    // Hides the bar in case the reader stopped short of 100.
    ReadWriteProgress(100);
    setWindowTitle(fileName);
    // The page box spans the file's pages and shows page 1.
    setPageRange(count, 1);
    // A one-page file is kept in FImageFileName for Save. A multi-page file goes to
    // FMultiPageFileName instead: page reading uses it, and it also keeps CheckModified from
    // asking.
    if (count == 1) {
        // "Guardar" never writes the part that was read over the whole file.
        FImageFileName = incomplete.isEmpty() ? fileName : QString();
        FMultiPageFileName.clear();
    } else {
        FImageFileName.clear();
        FMultiPageFileName = fileName;
    }
    // A new load counts as unmodified, even when it is incomplete.
    FModified = false;
    // Applies the zoom typed in the box to the new picture.
    ZoomEditChange();
    if (!incomplete.isEmpty())
        uiServices().message(attention, incomplete, MessageIcon::Warning, MessageButton::Ok);
}

QList<Graphic> TMainForm::readOffThread(const QString &fileName, bool allPages)
{
    // Read on a thread of its own, as the scanner list is: a large picture
    // (a metafile is drawn as it is read) leaves the window painting. The
    // menus and the view stay disabled meanwhile; the progress reaches the
    // bar through this thread, and an error is raised here as the reader
    // raised it.
    const ImageRegistry &registry = ImageRegistry::instance();
    // The reader calls this on the worker thread. Each call is queued to this object's thread, so
    // the bar is only touched from the GUI thread.
    const ProgressFn progress = [this](int percent) {
        QMetaObject::invokeMethod(this, [this, percent] { ReadWriteProgress(percent); }, Qt::QueuedConnection);
    };
    QList<Graphic> pages;
    // The worker's exception is caught here and rethrown on the GUI thread once the thread is
    // done.
    std::exception_ptr failure;
    // With the menu bar and central widget disabled, no command can start while the nested loop
    // below runs events.
    setBusy(true);
    {
        QEventLoop loop;
        // The lambda captures pages and failure by reference. Both are read only after wait()
        // returns, so the worker's writes are complete by then.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            try {
                if (allPages)
                    pages = registry.readAll(fileName, progress);
                else
                    pages = {registry.read(fileName, 0, progress)};
            } catch (...) {
                failure = std::current_exception();
            }
        }));
        // Queued after every progress the reader sent, so none arrives late.
        connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        thread->start();
        // The nested loop keeps painting and queued progress going but drops user input until the
        // worker ends.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Joins the thread before the unique_ptr deletes it at the end of the block.
        thread->wait();
    }
    // Re-enabled before any rethrow, so a failed read leaves the window usable.
    setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
    return pages;
}

void TMainForm::OpenMenuClick()
{
    // Unsaved work is settled first; a cancel or a failed save stops before the file dialog.
    if (!CheckModified())
        return;
    const QString fileName = uiServices().openFileName(QStringLiteral("Abrir"), QString(),
                                                       ImageRegistry::instance().openFilter());
    // An empty name is a cancelled dialog.
    if (!fileName.isEmpty())
        OpenImageFile(fileName);
}

void TMainForm::SaveMenuClick()
{
    // With no one-page file to write to (a new, pasted, scanned, multi-page or incomplete image),
    // Save becomes Save As.
    if (FImageFileName.isEmpty()) {
        SaveAsMenuClick();
        return;
    }
    {
        WaitCursor wait;
        ImageRegistry::instance().save(FImageFileName, ImageScrollBox->image(),
                                       [this](int p) { ReadWriteProgress(p); });
        ReadWriteProgress(100);
    }
    // After a save the page box goes back to 1 of 1.
    resetPageBox();
    // Reached only when the save did not throw; an error leaves FModified set.
    FModified = false;
}

void TMainForm::SaveAsMenuClick()
{
    const QString fileName = uiServices().saveFileName(QStringLiteral("Guardar como"), FImageFileName,
                                                       ImageRegistry::instance().saveFilter());
    if (fileName.isEmpty())
        return;
    // A name with no extension is refused and nothing is written; the message tells the user the
    // extension names the format.
    if (QFileInfo(fileName).suffix().isEmpty()) {
        uiServices().message(attention,
                             QStringLiteral("Debe introducir una extensión de archivo para indicar\n"
                                            " el formato del archivo."),
                             MessageIcon::Question, MessageButton::Ok);
        return;
    }
    // An existing file is written over only on an explicit Yes.
    if (QFileInfo::exists(fileName)
        && uiServices().message(attention,
                                QStringLiteral("File %1 ya existe.\n ¿ Sobre escribir ?").arg(fileName),
                                MessageIcon::Question, MessageButton::Yes | MessageButton::No)
            != MessageButton::Yes)
        return;
    // The name is taken only once the image is in it: a failed save keeps
    // "Guardar" pointing where it pointed.
    const QString previous = FImageFileName;
    FImageFileName = fileName;
    try {
        // SaveMenuClick now writes to the new name, since FImageFileName is no longer empty.
        SaveMenuClick();
    } catch (...) {
        FImageFileName = previous;
        throw;
    }
    // Once saved under a name of its own, the image is no longer tied to a multi-page file.
    FMultiPageFileName.clear();
    setWindowTitle(fileName);
}

void TMainForm::AppendtoTIFFMenuClick()
{
    appendTo(QStringLiteral("tif"), QStringLiteral("Añadir imagen a archivo TIFF"));
}

void TMainForm::AppendtoDCXMenuClick()
{
    appendTo(QStringLiteral("dcx"), QStringLiteral("Añadir imagen a archivo DCX"));
}

void TMainForm::appendTo(const QString &extension, const QString &title)
{
    const ImageRegistry &registry = ImageRegistry::instance();
    // An open dialog: the file must exist.
    const QString fileName = uiServices().openFileName(title, QString(), registry.filterFor(extension));
    if (fileName.isEmpty())
        return;
    int count = 0;
    {
        WaitCursor wait;
        // The image shown becomes the file's last page.
        registry.append(fileName, ImageScrollBox->image(), [this](int p) { ReadWriteProgress(p); });
        ReadWriteProgress(100);
        // Counted after appending, so the page box can point at the new last page.
        count = registry.pageCount(fileName);
    }
    // The window now follows the multi-page file. FImageFileName is cleared so that Save asks for
    // a name, and page changes read from this file.
    FImageFileName.clear();
    FMultiPageFileName = fileName;
    setWindowTitle(fileName);
    // Pages loaded before no longer match the file: later pages come from it.
    if (ImageScrollBox->imageCount() > 1)
        ImageScrollBox->setImage(ImageScrollBox->image());
    // For example, appending to a three-page file gives a range of 1 to 4 showing page 4.
    setPageRange(count, count);
}

// ---------------------------------------------------------------- scanning

std::optional<QList<ScannerDevice>> TMainForm::listScanners()
{
    // The list is made on a thread of its own: a scanner program that hangs
    // while backends probe their buses leaves the window painting. The menus
    // and the view stay disabled meanwhile.
    QList<ScannerDevice> devices;
    QString error;
    setBusy(true);
    {
        WaitCursor wait;
        QEventLoop loop;
        // ScanDevice::devices fills error when listing fails. Both error and devices are read only
        // after wait() returns.
        std::unique_ptr<QThread> thread(QThread::create([&] { devices = ScanDevice::devices(&error); }));
        connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        thread->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        thread->wait();
    }
    setBusy(false);
    // A listing error is shown here and returned as nullopt, so callers can tell a failure from an
    // empty list.
    if (!error.isEmpty()) {
        uiServices().message(Application::title(), error, MessageIcon::Error, MessageButton::Ok);
        return std::nullopt;
    }
    return devices;
}

void TMainForm::SelectScannerMenuClick()
{
    const std::optional<QList<ScannerDevice>> found = listScanners();
    if (!found)
        return;
    const QList<ScannerDevice> &devices = *found;
    if (devices.isEmpty()) {
        uiServices().message(Application::title(),
                             QStringLiteral("No existe ningún escaner o dispositivo configurado en este equipo"),
                             MessageIcon::Information, MessageButton::Ok);
        return;
    }
    // The dialog opens on the remembered scannerName. Accepting stores the new choice, which
    // ScanMenuClick matches against the devices it finds.
    ScannerSelectDialog dialog(devices, scannerName, this);
    if (dialog.exec() == QDialog::Accepted)
        scannerName = dialog.deviceName();
}

void TMainForm::ScanMenuClick()
{
    // Scanning replaces the image, so unsaved work is settled first.
    if (!CheckModified())
        return;
    const std::optional<QList<ScannerDevice>> found = listScanners();
    if (!found)
        return;
    const QList<ScannerDevice> &devices = *found;
    if (devices.isEmpty()) {
        uiServices().message(Application::title(),
                             QStringLiteral("No hay ningún escaner o disposito configurado en este equipo"),
                             MessageIcon::Information, MessageButton::Ok);
        return;
    }
    // The chosen scanner, or the first one found (the default source).
    ScannerDevice device = devices.first();
    // When several devices share the name, the last one wins; a remembered name that is no longer
    // found leaves the first device.
    for (const ScannerDevice &d : devices)
        if (d.name == scannerName)
            device = d;

    const MessageButton mode = uiServices().message(
        attention, QStringLiteral("¿ Utilizar modo de escanear multi-página ?"), MessageIcon::Question,
        MessageButton::Yes | MessageButton::No | MessageButton::Cancel);
    // Cancel, or closing the question, stops before anything is chosen.
    if (mode != MessageButton::Yes && mode != MessageButton::No)
        return;
    ScanRecord record;
    record.multiPage = mode == MessageButton::Yes;
    if (record.multiPage) {
        QString fileName = uiServices().saveFileName(QStringLiteral("Nombre de archivo"), QString(),
                                                     ImageRegistry::instance().filterFor(QStringLiteral("tif")));
        if (fileName.isEmpty())
            return;
        // A name not ending in tif or tiff gets .tif added; for example "scan.png" becomes
        // "scan.png.tif".
        const QString suffix = QFileInfo(fileName).suffix().toLower();
        if (suffix != QLatin1String("tif") && suffix != QLatin1String("tiff"))
            fileName += QStringLiteral(".tif");
        record.fileName = fileName;
    }

    ScanDialog dialog(device.name, device.label(), !record.multiPage, this);
    // record and dialog are captured by reference. Both live on this frame until exec() returns,
    // and pages only arrive during exec().
    connect(&dialog, &ScanDialog::pageReceived, this,
            [&](const Graphic &page) { ScannedImageReceived(page, record, dialog); });
    connect(&dialog, &ScanDialog::progress, this, &TMainForm::ReadWriteProgress);
    // The dialog is modal, but the main window's commands stay off for the whole scan as well.
    setBusy(true);
    dialog.exec();
    setBusy(false);
    ReadWriteProgress(100);
    // Errors caught in ScannedImageReceived reach the user here through the dialog, after the scan
    // has stopped.
    if (!dialog.error().isEmpty())
        uiServices().message(Application::title(), dialog.error(), MessageIcon::Error,
                             MessageButton::Ok);
    // A multi-page scan that got at least one page reopens the written file, so the page count and
    // boxes match what is on disk.
    if (record.multiPage && record.count > 0)
        OpenImageFile(record.fileName);
}

void TMainForm::ScannedImageReceived(const Graphic &page, ScanRecord &record, ScanDialog &dialog)
{
    try {
        // In multi-page mode each page is written as it arrives, so the view counts as saved. In
        // single-page mode the page lives only in memory and counts as modified.
        if (record.multiPage) {
            // The first page replaces the chosen file through a temporary
            // file, so a scan that brings nothing leaves it untouched.
            if (record.count == 0)
                ImageRegistry::instance().save(record.fileName, page);
            else
                ImageRegistry::instance().append(record.fileName, page);
            ImageScrollBox->setImage(page);
            FModified = false;
            FImageFileName.clear();
            FMultiPageFileName = record.fileName;
            ZoomEditChange();
            ++record.count;
        } else {
            ImageScrollBox->setImage(page);
            FModified = true;
            FImageFileName.clear();
            FMultiPageFileName.clear();
            resetPageBox();
            ZoomEditChange();
        }
    } catch (const NuvraError &e) {
        dialog.abortWithError(e.message());
    } catch (const std::bad_alloc &) {
        dialog.abortWithError(QStringLiteral("No hay memoria suficiente para completar la operación"));
    } catch (const std::exception &e) {
        dialog.abortWithError(QString::fromUtf8(e.what()));
    }
    // Called directly because this handler does not run through guarded.
    ApplicationIdle();
}

void TMainForm::setBusy(bool busy)
{
    // Only the command inputs are disabled; the window itself stays enabled and keeps painting.
    menuBar()->setEnabled(!busy);
    centralWidget()->setEnabled(!busy);
}

// ---------------------------------------------------------------- editing

void TMainForm::ExitMenuClick()
{
    close();
}

void TMainForm::UndoMenuClick()
{
    // There is a single level of undo: restoring uses up the saved image, so a second undo does
    // nothing.
    if (FUndoGraphic.isEmpty())
        return;
    ImageScrollBox->setImage(FUndoGraphic);
    FUndoGraphic = Graphic();
}

void TMainForm::CopyMenuClick()
{
    // Copies the whole image as a QImage; nothing happens when the view is empty.
    if (!ImageScrollBox->image().isEmpty())
        QApplication::clipboard()->setImage(ImageScrollBox->image().image());
}

void TMainForm::PasteMenuClick()
{
    // Pasting replaces the image, so unsaved work is settled first.
    if (!CheckModified())
        return;
    if (!clipboardHasImage())
        return;
    const QImage picture = QApplication::clipboard()->image();
    // The image being replaced is kept for Undo.
    FUndoGraphic = ImageScrollBox->image();
    ImageScrollBox->setImage(Graphic(picture));
    FModified = true;
    // The pasted image belongs to no file, so Save will ask for a name.
    FImageFileName.clear();
    FMultiPageFileName.clear();
    resetPageBox();
}

void TMainForm::CopySelectionMenuClick()
{
    if (ImageScrollBox->hasSelection())
        QApplication::clipboard()->setImage(ImageScrollBox->selectedImage().image());
}

void TMainForm::PasteIntoSelectionMenuClick()
{
    // Needs both a selection and an image on the clipboard, the same test ApplicationIdle uses to
    // enable it.
    if (!ImageScrollBox->hasSelection() || !clipboardHasImage())
        return;
    const QImage picture = QApplication::clipboard()->image();
    FUndoGraphic = ImageScrollBox->image();
    ImageScrollBox->pasteIntoSelection(picture);
    FModified = true;
}

void TMainForm::CroptoSelectionMenuClick()
{
    if (!ImageScrollBox->hasSelection())
        return;
    // Kept for Undo before the view crops itself.
    FUndoGraphic = ImageScrollBox->image();
    ImageScrollBox->cropToSelection();
    FModified = true;
}

// ---------------------------------------------------------------- image operations

void TMainForm::applyTransform(const std::function<Graphic(const Graphic &, const ProgressFn &)> &transform)
{
    // Held by value, so the view still has the original if the transform throws part way.
    const Graphic shown = ImageScrollBox->image();
    if (shown.isEmpty())
        return;
    Graphic result;
    {
        WaitCursor wait;
        // Progress goes straight to the bar on this thread; ReadWriteProgress repaints it at once.
        result = transform(shown, [this](int p) { ReadWriteProgress(p); });
        ReadWriteProgress(100);
    }
    // An operation that gives the very same picture changes nothing: the
    // image stays unmarked; a black-and-white one tells the user why.
    if (result == shown) {
        if (shown.format() == ImageFormat::BlackWhite)
            uiServices().message(attention,
                                 QStringLiteral("Esta operación no cambia una imagen en blanco y negro: sus puntos "
                                                "solo pueden ser blancos o negros.\nConviértala antes a grises o a "
                                                "color con \"Cambiar formato ...\"."),
                                 MessageIcon::Information, MessageButton::Ok);
        return;
    }
    // Undo keeps only the image from before the latest change.
    FUndoGraphic = shown;
    ImageScrollBox->setImage(result);
    FModified = true;
}

std::optional<double> TMainForm::askNumber(const QString &caption, const QString &prompt, const QString &proposed)
{
    const std::optional<QString> typed = uiServices().inputBox(caption, prompt, proposed);
    // nullopt is a cancelled box, and the callers then do nothing.
    if (!typed)
        return std::nullopt;
    bool ok = false;
    // A comma is read as the decimal point, so "1,5" gives 1.5. Blank or non-numeric text, or a
    // value that is not finite, raises ImageError quoting what was typed.
    const double value = QString(typed->trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw ImageError(QStringLiteral("'%1' no es un valor de coma flotante válido").arg(*typed));
    return value;
}

void TMainForm::Rotate90MenuClick()
{
    applyTransform([](const Graphic &g, const ProgressFn &p) { return imageops::rotated(g, 90, p); });
}

void TMainForm::Rotate180MenuClick()
{
    applyTransform([](const Graphic &g, const ProgressFn &p) { return imageops::rotated(g, 180, p); });
}

void TMainForm::Rotate270MenuClick()
{
    applyTransform([](const Graphic &g, const ProgressFn &p) { return imageops::rotated(g, 270, p); });
}

void TMainForm::RotateArbitraryMenuClick()
{
    const std::optional<double> angle = askNumber(QStringLiteral("Rotar imagen"),
                                                  QStringLiteral("Angulo de rotación en grados"), QStringLiteral("45"));
    if (!angle)
        return;
    // Refused before anything changes.
    imageops::checkResultSize(imageops::rotatedSize(ImageScrollBox->image().image().size(), *angle));
    // The optional is captured by value and read inside the transform.
    applyTransform([angle](const Graphic &g, const ProgressFn &p) { return imageops::rotated(g, *angle, p); });
}

void TMainForm::shear(Qt::Orientation orientation, const QString &caption)
{
    const std::optional<double> angle = askNumber(caption, QStringLiteral("Angulo"), QStringLiteral("10"));
    if (!angle)
        return;
    // The angle and then the resulting size are checked before the transform runs, so a refused
    // value throws with the image unchanged.
    imageops::checkShearAngle(*angle);
    imageops::checkResultSize(imageops::shearedSize(ImageScrollBox->image().image().size(), orientation, *angle));
    // [=] copies orientation and the angle into the transform.
    applyTransform([=](const Graphic &g, const ProgressFn &p) { return imageops::sheared(g, orientation, *angle, p); });
}

void TMainForm::ShearHorzMenuClick()
{
    shear(Qt::Horizontal, QStringLiteral("Esquile horizontal"));
}

void TMainForm::ShearVertMenuClick()
{
    shear(Qt::Vertical, QStringLiteral("Esquile vertical"));
}

void TMainForm::FlipHorizontalMenuClick()
{
    applyTransform([](const Graphic &g, const ProgressFn &) { return imageops::flipped(g, Qt::Horizontal); });
}

void TMainForm::FlipVerticalMenuClick()
{
    applyTransform([](const Graphic &g, const ProgressFn &) { return imageops::flipped(g, Qt::Vertical); });
}

void TMainForm::NegativeMenuClick()
{
    applyTransform([](const Graphic &g, const ProgressFn &) { return imageops::negative(g); });
}

void TMainForm::SharpenMenuClick()
{
    // sharpened already takes an image and a progress callback, so it is passed as it stands.
    applyTransform(imageops::sharpened);
}

void TMainForm::SmoothMenuClick()
{
    applyTransform(imageops::smoothed);
}

void TMainForm::IncreassBrightnessMenuClick()
{
    applyTransform([](const Graphic &g, const ProgressFn &) { return imageops::brightnessChanged(g, 3); });
}

void TMainForm::DecreaseBrightnessMenuClick()
{
    applyTransform([](const Graphic &g, const ProgressFn &) { return imageops::brightnessChanged(g, -3); });
}

void TMainForm::IncreaseContrastMenuClick()
{
    applyTransform([](const Graphic &g, const ProgressFn &) { return imageops::contrastChanged(g, true); });
}

void TMainForm::DecreaseContrastMenuClick()
{
    applyTransform([](const Graphic &g, const ProgressFn &) { return imageops::contrastChanged(g, false); });
}

void TMainForm::EdgeDetectionMenuClick()
{
    applyTransform(imageops::edgesDetected);
}

void TMainForm::EmbossMenuClick()
{
    applyTransform(imageops::embossed);
}

void TMainForm::GammaMenuClick()
{
    const std::optional<double> gamma =
        askNumber(QStringLiteral("Gama"), QStringLiteral("Valores gama (0.1 - 7.0)"), QStringLiteral("1.0"));
    if (!gamma)
        return;
    // Checked before applyTransform, so a gamma outside minGamma..maxGamma throws with the image
    // unchanged.
    if (!(*gamma >= imageops::minGamma && *gamma <= imageops::maxGamma))
        throw ImageError(QStringLiteral("El valor gama debe estar entre 0.1 y 7.0"));
    applyTransform([gamma](const Graphic &g, const ProgressFn &) { return imageops::gammaCorrected(g, *gamma); });
}

void TMainForm::ConvertToGrayMenuClick()
{
    applyTransform([](const Graphic &g, const ProgressFn &) { return imageops::greyed(g); });
}

void TMainForm::CropMenuClick()
{
    TCropForm form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    // All four margins are parsed here, outside the transform. An entry that is no integer throws
    // from integerFrom before anything changes.
    const int left = form.left(), top = form.top(), right = form.right(), bottom = form.bottom();
    applyTransform([=](const Graphic &g, const ProgressFn &) {
        return imageops::croppedByMargins(g, left, top, right, bottom);
    });
}

void TMainForm::FormatConversionMenuClick()
{
    TFormatConversionForm form(this);
    // The image's present format is given to the dialog before it opens.
    form.DisableCurrentFormat(ImageScrollBox->image().format());
    if (form.exec() != QDialog::Accepted)
        return;
    const ImageFormat target = form.GetSelectedFormat();
    // The choices are read while the dialog still exists, and the lambda holds copies of them.
    const bool dither = form.dither(), quantise = form.quantise();
    applyTransform([=](const Graphic &g, const ProgressFn &p) {
        return imageops::formatConverted(g, target, dither, quantise, p);
    });
}

void TMainForm::ResizeMenuClick()
{
    // A reference to the view's image; it is read only before applyTransform replaces that image.
    const Graphic &shown = ImageScrollBox->image();
    TResizeForm form(this);
    form.propose(shown.width(), shown.height(), shown.format());
    if (form.exec() != QDialog::Accepted)
        return;
    const bool interpolated = form.interpolated();
    const imageops::ResizeFilter filter = form.filter();
    // Without interpolation the format is kept; only an interpolated resize can change it.
    const ImageFormat dest = interpolated ? form.destFormat() : shown.format();
    const int width = form.width(), height = form.height();
    // A size out of bounds is refused before any warning or work.
    imageops::checkResultSize(QSize(width, height));
    // This only warns and does not stop: an interpolated resize into 16 or 256 colours from
    // another format carries on.
    if (interpolated && dest != shown.format() && (dest == ImageFormat::Color16 || dest == ImageFormat::Color256))
        uiServices().message(attention,
                             QStringLiteral("Cuando se convierte 16 o 256 colores es\n"
                                            "recomendable utilizar la conversión de formato\n"
                                            "ya que durante el proceso de conversión no se\n"
                                            "realiza el cuantificar los colores."),
                             MessageIcon::Warning, MessageButton::Ok);
    applyTransform([=](const Graphic &g, const ProgressFn &p) {
        return imageops::resized(g, width, height, interpolated, filter, dest, p);
    });
}

// ---------------------------------------------------------------- thumbnails

void TMainForm::OpenThumbnailMenuClick()
{
    if (!CheckModified())
        return;
    TThumbnailForm form(this);
    // A dialog accepted with no file chosen opens nothing.
    if (form.exec() != QDialog::Accepted || form.fileName().isEmpty())
        return;
    OpenImageFile(form.fileName());
}

void TMainForm::ThumbnailCreationMenuClick()
{
    const std::optional<QString> mask = uiServices().inputBox(
        QStringLiteral("Crear thumbnail de la carpeta de imagenes ..."), QStringLiteral("Ejemplo, C:\\IMAGENES\\*.JPG"));
    if (!mask)
        return;
    ThumbnailCreator creator(*mask);
    // No matching file is reported as an error, and no creation run starts.
    if (creator.files().isEmpty()) {
        uiServices().message(attention, QStringLiteral("La lista de thumbnail esta vacia"), MessageIcon::Error,
                             MessageButton::Ok);
        return;
    }
    // The user's own cache folder, dark blue around each picture, true colour.
    ThumbnailRun run;
    {
        WaitCursor wait;
        run = creator.create([this](int p) { ReadWriteProgress(p); });
        ReadWriteProgress(100);
    }
    // Says how many thumbnails were written and where. When files could not be read, it adds their
    // count out of all files and the notice becomes a warning.
    QString told = QStringLiteral("Se han creado %1 thumbnails en la carpeta\n%2")
                       .arg(run.written.size())
                       .arg(QDir::toNativeSeparators(creator.outputFolder));
    if (!run.unreadable.isEmpty())
        told += QStringLiteral("\n\nNo se han podido leer %1 de los %2 archivos.")
                    .arg(run.unreadable.size())
                    .arg(creator.files().size());
    uiServices().message(attention, told, run.unreadable.isEmpty() ? MessageIcon::Information : MessageIcon::Warning,
                         MessageButton::Ok);
}

// ---------------------------------------------------------------- OCR

void TMainForm::OcrImageMenuClick()
{
    // Recognition works on a copy held by value, not on the view's image.
    const Graphic shown = ImageScrollBox->image();
    if (shown.isEmpty())
        return;
    QStringList lines;
    {
        // The engine lives for this command only.
        WaitCursor wait;
        OcrEngine engine;
        lines = engine.recognise(shown, [this](int p) { ReadWriteProgress(p); });
        ReadWriteProgress(100);
    }
    ShowOcrResults(lines);
}

void TMainForm::OcrSelectionMenuClick()
{
    const Graphic shown = ImageScrollBox->image();
    if (shown.isEmpty() || !ImageScrollBox->hasSelection())
        return;
    QStringList lines;
    {
        WaitCursor wait;
        OcrEngine engine;
        // Only the selected rectangle of the image is recognised.
        lines = engine.recognise(shown, ImageScrollBox->selection(), [this](int p) { ReadWriteProgress(p); });
        ReadWriteProgress(100);
    }
    ShowOcrResults(lines);
}

void TMainForm::ShowOcrResults(const QStringList &lines)
{
    TOcrResultForm form(lines, this);
    form.exec();
}

// ---------------------------------------------------------------- printing

QPrinter &TMainForm::printer()
{
    // Made on first use and kept for the window's life, so choices made in Print Setup carry into
    // later prints.
    if (!FPrinter)
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *FPrinter;
}

void TMainForm::PrintMenuClick()
{
    // With nothing shown, the options dialog does not open.
    if (ImageScrollBox->image().isEmpty())
        return;
    TPrintOptionForm form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    PrintCurrentImage(form.GetPrintMode(), form.widthInches(), form.heightInches());
}

void TMainForm::PrintCurrentImage(PrintMode mode, double widthInches, double heightInches)
{
    QPrinter &device = printer();
    // A print to a file asks for its file every time, so that the one named
    // before is never written over unasked; with no printer installed (and no
    // file named by the set-up dialog) the print dialog asks for the PDF file.
    if (device.outputFormat() == QPrinter::PdfFormat && !runPrintDialog(device, this))
        return;
    // When no output can be settled, nothing is printed.
    if (!ensurePrinterOutput(device, this))
        return;
    ImagePrinter imagePrinter(mode, widthInches, heightInches);
    imagePrinter.autoOrientation = true;
    device.setDocName(imagePrinter.title);
    // The wait cursor lasts until the function returns, covering the whole print.
    WaitCursor wait;
    imagePrinter.print(device, ImageScrollBox->image());
}

void TMainForm::PrintSetupMenuClick()
{
    runPrinterSetup(printer(), this, QStringLiteral("Configuración impresora"));
}

// ---------------------------------------------------------------- view

void TMainForm::AntiAliasedMenuClick()
{
    // The action is checkable, so its state after the click is the new setting.
    ImageScrollBox->setAntiAliased(AntiAliasedMenu->isChecked());
}

void TMainForm::CenteredMenuClick()
{
    ImageScrollBox->setCentered(CenteredMenu->isChecked());
}

void TMainForm::DragMenuClick()
{
    // The three mouse items form an exclusive QActionGroup, and checking one here unchecks the
    // others.
    ImageScrollBox->setMouseMode(ImageView::MouseMode::Drag);
    DragMenu->setChecked(true);
}

void TMainForm::QuickSelectMenuClick()
{
    ImageScrollBox->setMouseMode(ImageView::MouseMode::QuickSelect);
    QuickSelectMenu->setChecked(true);
}

void TMainForm::SelectMenuClick()
{
    ImageScrollBox->setMouseMode(ImageView::MouseMode::Select);
    SelectMenu->setChecked(true);
}

void TMainForm::ZoomtoSelectionMenuClick()
{
    ImageScrollBox->zoomToSelection();
}

void TMainForm::AnimatedMenuClick()
{
    ImageScrollBox->setAnimated(AnimatedMenu->isChecked());
}

void TMainForm::AboutMenuClick()
{
}

// ---------------------------------------------------------------- boxes and view events

void TMainForm::ZoomEditChange()
{
    bool ok = false;
    const int typed = ZoomEdit->text().trimmed().toInt(&ok);
    // Text that is no number falls back to 100%; a number is clamped to 5 to 999. For example, "2"
    // gives 5 and "abc" gives 100.
    ImageScrollBox->setZoom(ok ? std::clamp(typed, 5, 999) : 100);
}

void TMainForm::PageEditChange()
{
    // Paging applies only to an image from a multi-page file; otherwise typing in the box is
    // ignored.
    if (FMultiPageFileName.isEmpty())
        return;
    // For example, a typed "1,024" is read as 1024.
    const QString text = RemoveChar(RemoveChar(PageEdit->text(), QLatin1Char(',')), QLatin1Char(' '));
    if (text.isEmpty())
        return; // nothing typed yet
    bool ok = false;
    const int page = text.toInt(&ok);
    if (!ok)
        throw ImageError(QStringLiteral("'%1' no es un valor entero válido").arg(text));
    if (page < 1 || page > PageUpDown->maximum())
        return; // no page of the file: the file and the page shown stay
    PageUpDown->setPosition(page);
    // With fewer than two images in memory (pages not loaded), the page is read from the file on
    // demand; otherwise one of the loaded images is shown.
    if (ImageScrollBox->imageCount() < 2) {
        WaitCursor wait;
        try {
            ImageScrollBox->setImage(ImageRegistry::instance().read(FMultiPageFileName, page - 1,
                                                                    [this](int p) { ReadWriteProgress(p); }));
        } catch (const IncompleteImageError &e) {
            // An incomplete page shows what was read and warns, without rethrowing; the box keeps
            // the new page.
            ImageScrollBox->setImage(e.pages().value(0));
            ReadWriteProgress(100);
            uiServices().message(attention, e.message(), MessageIcon::Warning, MessageButton::Ok);
            return;
        }
        ReadWriteProgress(100);
    } else {
        // showImage counts from 0 and the box from 1.
        ImageScrollBox->showImage(page - 1);
    }
}

void TMainForm::ImageScrollBoxZoomChange(double percent)
{
    // Rounded and clamped like the box, and written under settingBoxes. Without that flag,
    // textChanged would call ZoomEditChange and set the zoom again to the rounded value.
    const int shown = std::clamp(int(std::lround(percent)), 5, 999);
    settingBoxes = true;
    ZoomEdit->setText(QString::number(shown));
    ZoomUpDown->setPosition(shown);
    settingBoxes = false;
}

void TMainForm::ImageScrollBoxRubberbandChange(const QRect &rect)
{
    // Shows the corners as (left,top),(left+width,top+height). For example, a 10 by 20 band at
    // (5,7) shows (5,7),(15,27).
    if (rect.isEmpty())
        BandLabel->clear();
    else
        BandLabel->setText(QStringLiteral("(%1,%2),(%3,%4)")
                               .arg(rect.left()).arg(rect.top())
                               .arg(rect.left() + rect.width()).arg(rect.top() + rect.height()));
    ApplicationIdle();
}

void TMainForm::ImageScrollBoxQuickSelect(const QRect &rect)
{
    if (rect.isEmpty())
        return;
    // The quick-selected area is copied only on Yes; No drops it.
    if (uiServices().message(attention, QStringLiteral("¿ Copiar al portapapeles ?"), MessageIcon::Question,
                             MessageButton::Yes | MessageButton::No)
        == MessageButton::Yes)
        QApplication::clipboard()->setImage(ImageScrollBox->selectedImage().image());
}

void TMainForm::ImageScrollBoxRedraw()
{
    const Graphic &image = ImageScrollBox->image();
    // The size labels follow every change of picture, including undo and paste.
    XLbl->setText(QString::number(image.width()));
    YLbl->setText(QString::number(image.height()));
    ApplicationIdle();
}

void TMainForm::ApplicationIdle()
{
    const bool hasImage = !ImageScrollBox->image().isEmpty();
    const bool clip = clipboardHasImage();
    // The selection commands count only in Select mode, so a band left over from another mode
    // enables nothing.
    const bool selection = ImageScrollBox->mouseMode() == ImageView::MouseMode::Select
        && ImageScrollBox->hasSelection();
    PasteMenu->setEnabled(clip);
    PasteBtn->setEnabled(clip);
    CopyMenu->setEnabled(hasImage);
    CopyBtn->setEnabled(hasImage);
    OcrImageMenu->setEnabled(hasImage);
    CopySelectionMenu->setEnabled(selection);
    OcrSelectionMenu->setEnabled(selection);
    ZoomtoSelectionMenu->setEnabled(selection);
    CroptoSelectionMenu->setEnabled(selection);
    // Paste into selection needs both a selection and a clipboard image.
    PasteIntoSelectionMenu->setEnabled(selection && clip);
    SaveBtn->setEnabled(hasImage);
    PrintBtn->setEnabled(hasImage);
    for (QAction *action : {PrintMenu, SaveMenu, SaveAsMenu, AppendtoTIFFMenu, AppendtoDCXMenu})
        action->setEnabled(hasImage);
    // imageOperations holds every item of the Imagen menu, submenu actions and their entries
    // alike, filled by createMenus.
    for (QAction *action : std::as_const(imageOperations))
        action->setEnabled(hasImage);
    UndoMenu->setEnabled(!FUndoGraphic.isEmpty());
    // Animation is offered only when more than one image is loaded.
    AnimatedMenu->setEnabled(ImageScrollBox->imageCount() > 1);
}

void TMainForm::ReadWriteProgress(int percent)
{
    // 100 or more hides the bar; that is why each operation sends 100 when it ends, even after the
    // reader already did.
    if (percent >= 100) {
        ProgressBar->hide();
        return;
    }
    ProgressBar->setValue(percent);
    ProgressBar->show();
    // repaint() paints at once, so the bar moves during work that blocks the event loop.
    ProgressBar->repaint();
}

bool TMainForm::CheckModified()
{
    // No question is asked when nothing changed or the image is tied to a multi-page file.
    if (!FModified || !FMultiPageFileName.isEmpty())
        return true;
    const MessageButton answer = uiServices().message(
        attention, QStringLiteral("La imagen no esta guardada. ¿ Guardarla ahora ?"), MessageIcon::Question,
        MessageButton::Yes | MessageButton::No | MessageButton::Cancel);
    // No goes on and drops the changes; any answer other than Yes, such as Cancel or closing,
    // stops the command.
    if (answer == MessageButton::No)
        return true;
    if (answer != MessageButton::Yes)
        return false;
    // Save may turn into Save As. If it throws, the exception leaves CheckModified and the
    // caller's command is dropped.
    SaveMenuClick();
    // A save the user abandoned in its dialog keeps the image unsaved: the
    // command stops rather than drop it.
    return !FModified;
}

// ---------------------------------------------------------------- builders

QAction *TMainForm::addItem(QMenu *menu, const QString &caption, const QString &name,
                            void (TMainForm::*handler)(), const QKeySequence &shortcut)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    // The shortcut is optional, and an empty one sets none.
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    // A null handler leaves the action unconnected, so the caller can connect its own, as the zoom
    // items do.
    if (handler)
        connect(action, &QAction::triggered, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    return action;
}

void TMainForm::createView()
{
    ImageScrollBox = new ImageView;
    ImageScrollBox->setObjectName(QStringLiteral("ImageScrollBox"));
}

void TMainForm::createMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&Fichero"));
    OpenMenu = addItem(file, QStringLiteral("&Abrir"), QStringLiteral("OpenMenu"), &TMainForm::OpenMenuClick,
                       QKeySequence(Qt::CTRL | Qt::Key_O));
    OpenThumbnailMenu = addItem(file, QStringLiteral("A&brir (vista previa thumbnail)"),
                                QStringLiteral("OpenThumbnailMenu"), &TMainForm::OpenThumbnailMenuClick);
    file->addSeparator();
    SaveMenu = addItem(file, QStringLiteral("&Guardar"), QStringLiteral("SaveMenu"), &TMainForm::SaveMenuClick,
                       QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveAsMenu = addItem(file, QStringLiteral("Guardar &Como"), QStringLiteral("SaveAsMenu"),
                         &TMainForm::SaveAsMenuClick);
    AppendtoTIFFMenu = addItem(file, QStringLiteral("&Añadir a archivo TIFF ..."),
                               QStringLiteral("AppendtoTIFFMenu"), &TMainForm::AppendtoTIFFMenuClick);
    AppendtoDCXMenu = addItem(file, QStringLiteral("Añad&ir a archivo DCX ..."), QStringLiteral("AppendtoDCXMenu"),
                              &TMainForm::AppendtoDCXMenuClick);
    file->addSeparator();
    ThumbnailCreationMenu = addItem(file, QStringLiteral("&Crear Thumbnail"), QStringLiteral("ThumbnailCreationMenu"),
                                    &TMainForm::ThumbnailCreationMenuClick);
    file->addSeparator();
    PrintMenu = addItem(file, QStringLiteral("&Imprimir..."), QStringLiteral("PrintMenu"), &TMainForm::PrintMenuClick);
    PrintSetupMenu = addItem(file, QStringLiteral("Config&uración impresora ..."), QStringLiteral("PrintSetupMenu"),
                             &TMainForm::PrintSetupMenuClick);
    file->addSeparator();
    ScanMenu = addItem(file, QStringLiteral("E&scanear..."), QStringLiteral("ScanMenu"), &TMainForm::ScanMenuClick);
    SelectScannerMenu = addItem(file, QStringLiteral("Seleccionar escaner ..."), QStringLiteral("SelectScannerMenu"),
                                &TMainForm::SelectScannerMenuClick);
    file->addSeparator();
    ExitMenu = addItem(file, QStringLiteral("Salir"), QStringLiteral("ExitMenu"), &TMainForm::ExitMenuClick);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Editar"));
    UndoMenu = addItem(edit, QStringLiteral("&Deshacer"), QStringLiteral("UndoMenu"), &TMainForm::UndoMenuClick,
                       QKeySequence(Qt::CTRL | Qt::Key_Z));
    edit->addSeparator();
    CopyMenu = addItem(edit, QStringLiteral("&Copiar"), QStringLiteral("CopyMenu"), &TMainForm::CopyMenuClick,
                       QKeySequence(Qt::CTRL | Qt::Key_C));
    PasteMenu = addItem(edit, QStringLiteral("&Pegar nueva imagen"), QStringLiteral("PasteMenu"),
                        &TMainForm::PasteMenuClick, QKeySequence(Qt::CTRL | Qt::Key_V));
    edit->addSeparator();
    CopySelectionMenu = addItem(edit, QStringLiteral("C&opiar selección"), QStringLiteral("CopySelectionMenu"),
                                &TMainForm::CopySelectionMenuClick);
    PasteIntoSelectionMenu = addItem(edit, QStringLiteral("Pegar &en selección"),
                                     QStringLiteral("PasteIntoSelectionMenu"), &TMainForm::PasteIntoSelectionMenuClick);
    CroptoSelectionMenu = addItem(edit, QStringLiteral("Cortar selección"), QStringLiteral("CroptoSelectionMenu"),
                                  &TMainForm::CroptoSelectionMenuClick);

    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    AntiAliasedMenu = addItem(view, QStringLiteral("Ant&i aliased"), QStringLiteral("AntiAliasedMenu"),
                              &TMainForm::AntiAliasedMenuClick);
    AntiAliasedMenu->setCheckable(true);
    CenteredMenu = addItem(view, QStringLiteral("&Centrado"), QStringLiteral("CenteredMenu"),
                           &TMainForm::CenteredMenuClick);
    CenteredMenu->setCheckable(true);
    QMenu *mouse = view->addMenu(QStringLiteral("&Ratón"));
    DragMenu = addItem(mouse, QStringLiteral("&Arastar"), QStringLiteral("DragMenu"), &TMainForm::DragMenuClick);
    QuickSelectMenu = addItem(mouse, QStringLiteral("&Selección rapida"), QStringLiteral("QuickSelectMenu"),
                              &TMainForm::QuickSelectMenuClick);
    SelectMenu = addItem(mouse, QStringLiteral("&Selección"), QStringLiteral("SelectMenu"),
                         &TMainForm::SelectMenuClick);
    // The group makes the three mouse modes exclusive.
    auto *mouseGroup = new QActionGroup(this);
    for (QAction *a : {DragMenu, QuickSelectMenu, SelectMenu}) {
        a->setCheckable(true);
        mouseGroup->addAction(a);
    }
    view->addSeparator();
    const struct {
        const char *caption;
        const char *name;
        ImageView::ZoomMode mode;
    } zoomItems[] = {
        {"&Tamaño actual", "ActualSizeMenu", ImageView::ZoomMode::ActualSize},
        {"&Página completa", "FullPageMenu", ImageView::ZoomMode::FullPage},
        {"Encajar ancho", "FitWidthMenu", ImageView::ZoomMode::FitWidth},
        {"Encajar alto", "FitHeightMenu", ImageView::ZoomMode::FitHeight},
        {"Encajar en página", "FitToPageMenu", ImageView::ZoomMode::FitToPage},
    };
    for (const auto &item : zoomItems) {
        QAction *action = addItem(view, QString::fromUtf8(item.caption), QString::fromLatin1(item.name));
        // The mode is copied into a local, so each lambda captures its own value.
        const ImageView::ZoomMode zoomMode = item.mode;
        connect(action, &QAction::triggered, this,
                [this, zoomMode] { guarded([&] { ImageScrollBox->setZoomMode(zoomMode); }); });
    }
    view->addSeparator();
    ZoomtoSelectionMenu = addItem(view, QStringLiteral("&Zoom de la selección"), QStringLiteral("ZoomtoSelectionMenu"),
                                  &TMainForm::ZoomtoSelectionMenuClick);
    AnimatedMenu = addItem(view, QStringLiteral("Animado"), QStringLiteral("AnimatedMenu"),
                           &TMainForm::AnimatedMenuClick);
    AnimatedMenu->setCheckable(true);

    // The image operations.
    QMenu *image = menuBar()->addMenu(QStringLiteral("&Imagen"));
    using Handler = void (TMainForm::*)();
    auto addSub = [&](const QString &caption, const QString &name, const QStringList &items,
                      const QStringList &names, const QList<Handler> &handlers) {
        QMenu *sub = image->addMenu(caption);
        sub->menuAction()->setObjectName(name);
        // The submenu's own action goes into imageOperations too, so disabling it greys the whole
        // submenu.
        imageOperations << sub->menuAction();
        for (int i = 0; i < items.size(); ++i)
            imageOperations << addItem(sub, items[i], names[i], handlers.value(i));
    };
    auto addPlain = [&](const QString &caption, const QString &name, Handler handler = nullptr) {
        imageOperations << addItem(image, caption, name, handler);
    };
    addSub(QStringLiteral("&Rotar"), QStringLiteral("RotateMenu"),
           {QStringLiteral("&90  grados"), QStringLiteral("&180 grados"), QStringLiteral("270 grados"),
            QStringLiteral("&Libre")},
           {QStringLiteral("Rotate90Menu"), QStringLiteral("Rotate180Menu"), QStringLiteral("Rotate270Menu"),
            QStringLiteral("RotateArbitraryMenu")},
           {&TMainForm::Rotate90MenuClick, &TMainForm::Rotate180MenuClick, &TMainForm::Rotate270MenuClick,
            &TMainForm::RotateArbitraryMenuClick});
    addSub(QStringLiteral("Esquile"), QStringLiteral("ShearMenu"), {QStringLiteral("&Horizontal"), QStringLiteral("Vertical")},
           {QStringLiteral("ShearHorzMenu"), QStringLiteral("ShearVertMenu")},
           {&TMainForm::ShearHorzMenuClick, &TMainForm::ShearVertMenuClick});
    addSub(QStringLiteral("&Invertir"), QStringLiteral("FlipMenu"), {QStringLiteral("&Horizontal"), QStringLiteral("&Vertical")},
           {QStringLiteral("FlipHorizontalMenu"), QStringLiteral("FlipVerticalMenu")},
           {&TMainForm::FlipHorizontalMenuClick, &TMainForm::FlipVerticalMenuClick});
    addPlain(QStringLiteral("&Negativo"), QStringLiteral("NegativeMenu"), &TMainForm::NegativeMenuClick);
    addPlain(QStringLiteral("&Cortar"), QStringLiteral("CropMenu"), &TMainForm::CropMenuClick);
    addPlain(QStringLiteral("Limpiar"), QStringLiteral("SharpenMenu"), &TMainForm::SharpenMenuClick);
    addPlain(QStringLiteral("Refinar"), QStringLiteral("SmoothMenu"), &TMainForm::SmoothMenuClick);
    addSub(QStringLiteral("&Brillo"), QStringLiteral("BrightnessMenu"), {QStringLiteral("&Mas"), QStringLiteral("&Menos")},
           {QStringLiteral("IncreassBrightnessMenu"), QStringLiteral("DecreaseBrightnessMenu")},
           {&TMainForm::IncreassBrightnessMenuClick, &TMainForm::DecreaseBrightnessMenuClick});
    addSub(QStringLiteral("&Contraste"), QStringLiteral("ContrastMenu"), {QStringLiteral("&Mas"), QStringLiteral("&Menos")},
           {QStringLiteral("IncreaseContrastMenu"), QStringLiteral("DecreaseContrastMenu")},
           {&TMainForm::IncreaseContrastMenuClick, &TMainForm::DecreaseContrastMenuClick});
    addPlain(QStringLiteral("Detectar borde"), QStringLiteral("EdgeDetectionMenu"), &TMainForm::EdgeDetectionMenuClick);
    addPlain(QStringLiteral("Grabado"), QStringLiteral("EmbossMenu"), &TMainForm::EmbossMenuClick);
    addPlain(QStringLiteral("Gama"), QStringLiteral("GammaMenu"), &TMainForm::GammaMenuClick);
    addPlain(QStringLiteral("Convertir a gris"), QStringLiteral("ConvertToGrayMenu"), &TMainForm::ConvertToGrayMenuClick);
    addPlain(QStringLiteral("Cambiar formato ..."), QStringLiteral("FormatConversionMenu"),
             &TMainForm::FormatConversionMenuClick);
    addPlain(QStringLiteral("Tamaño ..."), QStringLiteral("ResizeMenu"), &TMainForm::ResizeMenuClick);

    QMenu *ocr = menuBar()->addMenu(QStringLiteral("&OCR"));
    OcrImageMenu = addItem(ocr, QStringLiteral("&Imagen"), QStringLiteral("OcrImageMenu"), &TMainForm::OcrImageMenuClick);
    OcrSelectionMenu = addItem(ocr, QStringLiteral("&Selección"), QStringLiteral("OcrSelectionMenu"),
                               &TMainForm::OcrSelectionMenuClick);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    addItem(help, QStringLiteral("Acerca de ..."), QStringLiteral("AboutMenu"), &TMainForm::AboutMenuClick);
}

QIcon TMainForm::ProgramIcon()
{
    return themeIcon(QStringLiteral("scanner"), QStringLiteral("image-x-generic"));
}

void TMainForm::PrepareApplication()
{
    Application::setTitle(QStringLiteral("NUVRA Scanner. Adquisición de imagénes"));
    Application::setWindowIcon(ProgramIcon());
}

QWidget *TMainForm::createTopPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("TopPanel"));
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(2);

    // Icons of the desktop's theme, by their freedesktop names.
    auto speedButton = [&](QToolButton *&button, const QString &name, const QString &hint, const QIcon &icon,
                           QAction *action) {
        button = new QToolButton;
        button->setObjectName(name);
        button->setToolTip(hint);
        button->setIcon(icon);
        button->setIconSize(QSize(24, 24));
        button->setAutoRaise(true);
        // Each button only triggers its menu action, so it shares the action's handler and
        // guarded, but not its enabled state; ApplicationIdle sets that on both.
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
        layout->addWidget(button);
    };
    speedButton(OpenBtn, QStringLiteral("OpenBtn"), QStringLiteral("Abrir"),
                themeIcon(QStringLiteral("document-open")), OpenMenu);
    speedButton(SaveBtn, QStringLiteral("SaveBtn"), QStringLiteral("Guardar"),
                themeIcon(QStringLiteral("document-save")), SaveMenu);
    speedButton(PrintBtn, QStringLiteral("PrintBtn"), QStringLiteral("Imprimir"),
                themeIcon(QStringLiteral("document-print")), PrintMenu);
    speedButton(ScanBtn, QStringLiteral("ScanBtn"), QStringLiteral("Adquirir (Escanear)"),
                themeIcon(QStringLiteral("scanner"), QStringLiteral("camera-photo")), ScanMenu);
    speedButton(CopyBtn, QStringLiteral("CopyBtn"), QStringLiteral("Copiar"),
                themeIcon(QStringLiteral("edit-copy")), CopyMenu);
    speedButton(PasteBtn, QStringLiteral("PasteBtn"), QStringLiteral("Pegar"),
                themeIcon(QStringLiteral("edit-paste")), PasteMenu);
    layout->addSpacing(12);

    auto *zoomLabel = new QLabel(QStringLiteral("&Zoom"));
    ZoomEdit = new QLineEdit(QStringLiteral("100"));
    ZoomEdit->setObjectName(QStringLiteral("ZoomEdit"));
    // Three characters fit the upper limit of 999.
    ZoomEdit->setMaxLength(3);
    ZoomEdit->setFixedWidth(40);
    zoomLabel->setBuddy(ZoomEdit);
    ZoomUpDown = new UpDown(ZoomEdit);
    ZoomUpDown->setObjectName(QStringLiteral("ZoomUpDown"));
    ZoomUpDown->setRange(5, 999);
    ZoomUpDown->setPosition(100);
    ZoomUpDown->setWrap(false);
    layout->addWidget(zoomLabel);
    layout->addWidget(ZoomEdit);
    layout->addWidget(ZoomUpDown);
    layout->addSpacing(12);

    auto *pageLabel = new QLabel(QStringLiteral("&Pagina"));
    PageEdit = new QLineEdit(QStringLiteral("1"));
    PageEdit->setObjectName(QStringLiteral("PageEdit"));
    PageEdit->setMaxLength(5);
    PageEdit->setFixedWidth(48);
    pageLabel->setBuddy(PageEdit);
    PageUpDown = new UpDown(PageEdit);
    PageUpDown->setObjectName(QStringLiteral("PageUpDown"));
    // The page range starts at 1 to 1; setPageRange widens it when a multi-page file is opened or
    // appended to.
    PageUpDown->setRange(1, 1);
    PageUpDown->setPosition(1);
    // Stepping past the last page wraps to the first.
    PageUpDown->setWrap(true);
    layout->addWidget(pageLabel);
    layout->addWidget(PageEdit);
    layout->addWidget(PageUpDown);
    layout->addSpacing(16);

    XLbl = new QLabel(QStringLiteral("0"));
    XLbl->setObjectName(QStringLiteral("XLbl"));
    YLbl = new QLabel(QStringLiteral("0"));
    YLbl->setObjectName(QStringLiteral("YLbl"));
    // Room for the largest sizes, so that the panel does not shift as they change.
    const int sizeWidth = XLbl->fontMetrics().horizontalAdvance(QStringLiteral("000000"));
    XLbl->setMinimumWidth(sizeWidth);
    XLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    YLbl->setMinimumWidth(sizeWidth);
    layout->addWidget(XLbl);
    layout->addWidget(new QLabel(QStringLiteral("x")));
    layout->addWidget(YLbl);
    layout->addSpacing(16);
    BandLabel = new QLabel;
    BandLabel->setObjectName(QStringLiteral("BandLabel"));
    // Sized for the widest corner text, five digits per coordinate.
    BandLabel->setMinimumWidth(BandLabel->fontMetrics().horizontalAdvance(QStringLiteral("(00000,00000),(00000,00000)")));
    layout->addWidget(BandLabel);
    layout->addStretch(1);
    ProgressBar = new QProgressBar;
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setFixedWidth(160);
    ProgressBar->setTextVisible(false);
    // Hidden until a step reports progress below 100.
    ProgressBar->hide();
    layout->addWidget(ProgressBar);
    return panel;
}

// ---------------------------------------------------------------- small helpers

void TMainForm::resetPageBox()
{
    setPageRange(1, 1);
}

void TMainForm::setPageRange(int count, int page)
{
    // settingBoxes keeps the text change from reaching PageEditChange, which would otherwise read
    // the page again.
    settingBoxes = true;
    PageUpDown->setRange(1, count);
    PageUpDown->setPosition(page);
    PageEdit->setText(QString::number(page));
    settingBoxes = false;
}

bool TMainForm::clipboardHasImage() const
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // A null mimeData counts as no image.
    return data && data->hasImage();
}
