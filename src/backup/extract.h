// "Extraer archivos": destination and options of a restore's extraction.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QButtonGroup;

class TExtractDlg : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TExtractDlg)
public:
    explicit TExtractDlg(QWidget *parent = nullptr);

    QLineEdit *DestDir;
    QToolButton *DirBtn;
    QLineEdit *RelDir;
    QRadioButton *SelectedFiles, *UseMask, *AllFilesRBtn;
    QLineEdit *ExtractMask;
    QButtonGroup *Overwrite;       // ids 0 to 4: Preguntar, Siempre, Nunca, Si mas nuevo, Si mas antiguo
    QLineEdit *Password;
    QCheckBox *RecreateDir, *RetainAttributesChk;
    QPushButton *OKBtn, *CancelBtn;

private slots:
    void DirBtnClick();
};
