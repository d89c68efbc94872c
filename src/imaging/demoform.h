// TMainForm, the whole window of the image utility: menus, the top panel with
// its buttons and the zoom and page boxes, and the image view. It opens,
// saves and appends image files, keeps one level of undo, copies and pastes
// through the clipboard, and scans pages through our scan dialog.
#pragma once

#include "graphic.h"
#include "imagecodec.h"
#include "imageprinter.h"
#include "scanner.h"

#include <QIcon>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ImageView;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QProgressBar;
class QToolButton;
class ScanDialog;
class UpDown;

class TMainForm : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY(TMainForm)
public:
    // arguments are the program's command-line arguments without the program
    // name; a first argument naming a readable image file is opened as soon
    // as the event loop runs.
    explicit TMainForm(const QStringList &arguments = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The program's icon, on its windows: the desktop theme's scanner.
    static QIcon ProgramIcon();
    // The application's title (the caption of its messages) and icon. Qt's
    // display name stays unset: desktops would add it to every caption.
    static void PrepareApplication();

    // Opens fileName: page box over its pages, the question about loading
    // them all when there are several. Raises ImageError when it cannot be read.
    void OpenImageFile(const QString &fileName);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // State of one scan, handed to every page that arrives.
    struct ScanRecord {
        bool multiPage = false;
        QString fileName;   // the multi-page target
        int count = 0;      // pages written
    };

    // Menu and button handlers, in menu order.
    void OpenMenuClick();
    void SaveMenuClick();
    void SaveAsMenuClick();
    void AppendtoTIFFMenuClick();
    void AppendtoDCXMenuClick();
    void ScanMenuClick();
    void SelectScannerMenuClick();
    void ExitMenuClick();
    void UndoMenuClick();
    void CopyMenuClick();
    void PasteMenuClick();
    void CopySelectionMenuClick();
    void PasteIntoSelectionMenuClick();
    void CroptoSelectionMenuClick();
    void AntiAliasedMenuClick();
    void CenteredMenuClick();
    void DragMenuClick();
    void QuickSelectMenuClick();
    void SelectMenuClick();
    void ZoomtoSelectionMenuClick();
    void AnimatedMenuClick();
    void Rotate90MenuClick();
    void Rotate180MenuClick();
    void Rotate270MenuClick();
    void RotateArbitraryMenuClick();
    void ShearHorzMenuClick();
    void ShearVertMenuClick();
    void FlipHorizontalMenuClick();
    void FlipVerticalMenuClick();
    void NegativeMenuClick();
    void SharpenMenuClick();
    void SmoothMenuClick();
    void IncreassBrightnessMenuClick();
    void DecreaseBrightnessMenuClick();
    void IncreaseContrastMenuClick();
    void DecreaseContrastMenuClick();
    void EdgeDetectionMenuClick();
    void EmbossMenuClick();
    void GammaMenuClick();
    void ConvertToGrayMenuClick();
    void CropMenuClick();
    void FormatConversionMenuClick();
    void ResizeMenuClick();
    void PrintMenuClick();
    void PrintSetupMenuClick();
    void OpenThumbnailMenuClick();
    void ThumbnailCreationMenuClick();
    void OcrImageMenuClick();
    void OcrSelectionMenuClick();
    void AboutMenuClick();

    // Boxes and view events.
    void ZoomEditChange();
    void PageEditChange();
    void ImageScrollBoxZoomChange(double percent);
    void ImageScrollBoxRubberbandChange(const QRect &rect);
    void ImageScrollBoxQuickSelect(const QRect &rect);
    void ImageScrollBoxRedraw();
    // The enabling rules, run whenever what they look at may have changed.
    void ApplicationIdle();
    void ReadWriteProgress(int percent);

    // Shows the lines read by OCR in TOcrResultForm.
    void ShowOcrResults(const QStringList &lines);

    // The common steps of an image operation: the transform runs on the
    // shown image with its progress; only once it has succeeded does the
    // image go to the undo copy and the result show, marked as changed.
    void applyTransform(const std::function<Graphic(const Graphic &, const ProgressFn &)> &transform);
    // A decimal number from an input box; nullopt when cancelled. Raises
    // ImageError for text that is no number.
    std::optional<double> askNumber(const QString &caption, const QString &prompt, const QString &proposed);
    void shear(Qt::Orientation orientation, const QString &caption);

    // The save question; false when the calling command must stop.
    bool CheckModified();
    void ScannedImageReceived(const Graphic &page, ScanRecord &record, ScanDialog &dialog);

    // Runs one user action: an error is shown, never let through, and the
    // enabling rules run afterwards.
    template <typename Handler> void guarded(Handler handler);

    void createView();
    void createMenus();
    QWidget *createTopPanel();
    QAction *addItem(QMenu *menu, const QString &caption, const QString &name,
                     void (TMainForm::*handler)() = nullptr, const QKeySequence &shortcut = {});
    void appendTo(const QString &extension, const QString &title);
    void resetPageBox();
    void setPageRange(int count, int page);
    // Disables the menus and the view while work off the window's thread
    // (a scan, the scanner list, reading a file) runs.
    void setBusy(bool busy);
    // The first page of fileName, or all of its pages, read off the
    // window's thread; raises what the reader raised.
    QList<Graphic> readOffThread(const QString &fileName, bool allPages);
    // The scanners found, listed off the window's thread; nothing (after
    // telling why) when the list failed.
    std::optional<QList<ScannerDevice>> listScanners();
    bool clipboardHasImage() const;

    // The printer "Imprimir" uses, made on first use (set up by its dialog).
    QPrinter &printer();
    // Prints the shown image on the printer with printOptions.
    void PrintCurrentImage(PrintMode mode, double widthInches, double heightInches);
    std::unique_ptr<QPrinter> FPrinter;

    // Image state.
    Graphic FUndoGraphic;            // the image before the last change; empty: nothing to undo
    QString FImageFileName;          // file of the shown single image, target of "Guardar"
    QString FMultiPageFileName;      // file of the shown multi-page image
    bool FModified = false;          // the shown image changed since opened, scanned to a file or saved
    QString scannerName;             // device chosen with "Seleccionar escaner ..."
    bool settingBoxes = false;       // boxes written by the program, not typed

    // Top panel.
    QToolButton *OpenBtn;
    QToolButton *SaveBtn;
    QToolButton *PrintBtn;
    QToolButton *ScanBtn;
    QToolButton *CopyBtn;
    QToolButton *PasteBtn;
    QLineEdit *ZoomEdit;
    UpDown *ZoomUpDown;
    QLineEdit *PageEdit;
    UpDown *PageUpDown;
    QLabel *XLbl;
    QLabel *YLbl;
    QLabel *BandLabel;
    QProgressBar *ProgressBar;
    ImageView *ImageScrollBox;

    // Actions the enabling rules and the toolbar use.
    QAction *OpenMenu, *OpenThumbnailMenu, *SaveMenu, *SaveAsMenu, *AppendtoTIFFMenu, *AppendtoDCXMenu;
    QAction *ThumbnailCreationMenu, *PrintMenu, *PrintSetupMenu, *ScanMenu, *SelectScannerMenu, *ExitMenu;
    QAction *UndoMenu, *CopyMenu, *PasteMenu, *CopySelectionMenu, *PasteIntoSelectionMenu, *CroptoSelectionMenu;
    QAction *AntiAliasedMenu, *CenteredMenu, *DragMenu, *QuickSelectMenu, *SelectMenu;
    QAction *ZoomtoSelectionMenu, *AnimatedMenu;
    QAction *OcrImageMenu, *OcrSelectionMenu;
    QList<QAction *> imageOperations; // the "&Imagen" items, enabled with an image
};
