// "Comprimir Archivos": the files, folders and zip options of a
// "Seleccionar archivos" backup run.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class ZipArchive;

class TCompressDlg : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TCompressDlg)
public:
    explicit TCompressDlg(QWidget *parent = nullptr);

    // Copies the zip component's options into the dialog.
    void prepararcomprimir(const ZipArchive &zip);
    // Copies the dialog's options to the zip component. Throws NuvraError when
    // a number field does not hold a whole number.
    void aplicarcomprimir(ZipArchive &zip) const;

    // Folder where "Añadir archivos a la lista" opens.
    QString carpetaorigen;

    QLineEdit *ZipFilename;
    QToolButton *ZipFileBtn;
    QComboBox *SelectedFiles;
    QToolButton *SelectFilesBtn, *ClearBtn, *DeleteBtn;
    QLineEdit *Wildcards;
    QToolButton *AddWildCardBtn;
    QLineEdit *RootDir;
    QToolButton *RootDirBtn;
    QCheckBox *RelativeDir, *RecurseChk, *SaveDirInfoChk, *SaveVolumesChk, *DisposeChk, *Store83Format;
    QComboBox *MultiMode;
    QLabel *FirstDiskLabel;
    QLineEdit *FirstBlockSize, *BlockSize;
    QCheckBox *WriteDiskLabelsChk, *SaveZipInfoChk;
    QLabel *CompLevel;
    QToolButton *SpinButton1Up, *SpinButton1Down;
    QLineEdit *Password;
    QRadioButton *zaUpdate, *zaReplace, *zaFreshen;
    QPushButton *OKBtn, *CancelBtn;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void ZipFileBtnClick();
    void SelectFilesBtnClick();
    void RootDirBtnClick();
    void ClearBtnClick();
    void DeleteBtnClick();
    void WildcardsChange();
    void AddWildCardBtnClick();
    void SpinButton1UpClick();
    void SpinButton1DownClick();
    void SaveDirInfoChkClick();
    void RootDirChange();
    void MultiModeChange();

private:
    void FormActivate();
    void ajustarrelativo();
};

// The archive-name dialog of a selection run: the chosen name, or empty when
// the user cancels.
QString GetZipFileDlg(const QString &propuesta);
