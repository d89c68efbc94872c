/*
 * Builds the "Extraer archivos" dialog. It asks for a destination folder with a browse button, an
 * optional root to strip from stored paths, which files to extract, when to overwrite, a password
 * and two options. The widgets are public members, so the caller reads the choices after the
 * dialog closes. Aceptar and Cancelar only accept or reject the dialog. The one behaviour of its
 * own is the browse button, which fills in the destination from a folder chooser.
 */
#include "extract.h"

#include "forms/uiservices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

TExtractDlg::TExtractDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExtractDlg"));
    setWindowTitle(QStringLiteral("Extraer archivos"));

    // Each group box is the parent of its widgets and of its layout, so the group frames them and
    // owns them.
    auto *grupoDestino = new QGroupBox(QStringLiteral(" Directorio - carpeta destino "), this);
    DestDir = new QLineEdit(grupoDestino);
    DestDir->setObjectName(QStringLiteral("DestDir"));
    DestDir->setMinimumWidth(300);
    DirBtn = new QToolButton(grupoDestino);
    DirBtn->setObjectName(QStringLiteral("DirBtn"));
    DirBtn->setText(QStringLiteral("..."));
    auto *filaDestino = new QHBoxLayout(grupoDestino);
    filaDestino->addWidget(DestDir, 1);
    filaDestino->addWidget(DirBtn);

    auto *grupoRelativo = new QGroupBox(QStringLiteral("Directorio raiz relativo (opcional)"), this);
    grupoRelativo->setToolTip(QStringLiteral("This will be stripped from saved path info"));
    RelDir = new QLineEdit(grupoRelativo);
    RelDir->setObjectName(QStringLiteral("RelDir"));
    RelDir->setToolTip(grupoRelativo->toolTip());
    (new QHBoxLayout(grupoRelativo))->addWidget(RelDir);

    auto *grupoArchivos = new QGroupBox(QStringLiteral("Archivos"), this);
    SelectedFiles = new QRadioButton(QStringLiteral("Archivos seleccionados"), grupoArchivos);
    SelectedFiles->setObjectName(QStringLiteral("SelectedFiles"));
    UseMask = new QRadioButton(QStringLiteral("Utilizar mascara"), grupoArchivos);
    UseMask->setObjectName(QStringLiteral("UseMask"));
    ExtractMask = new QLineEdit(QStringLiteral("*.*"), grupoArchivos);
    ExtractMask->setObjectName(QStringLiteral("ExtractMask"));
    AllFilesRBtn = new QRadioButton(QStringLiteral("Todos"), grupoArchivos);
    AllFilesRBtn->setObjectName(QStringLiteral("AllFilesRBtn"));
    AllFilesRBtn->setChecked(true);
    auto *gridArchivos = new QGridLayout(grupoArchivos);
    gridArchivos->addWidget(SelectedFiles, 0, 0, 1, 2);
    gridArchivos->addWidget(UseMask, 1, 0);
    gridArchivos->addWidget(ExtractMask, 1, 1);
    gridArchivos->addWidget(AllFilesRBtn, 2, 0, 1, 2);

    auto *grupoSobre = new QGroupBox(QStringLiteral("Sobreescribir"), this);
    // The group gives each overwrite mode its index in modos as its id, so checkedId() returns 0
    // to 4 in that order; Siempre (id 1) starts checked.
    Overwrite = new QButtonGroup(this);
    auto *columnaSobre = new QVBoxLayout(grupoSobre);
    const QStringList modos = {QStringLiteral("Preguntar"), QStringLiteral("Siempre"), QStringLiteral("Nunca"),
                               QStringLiteral("Si mas nuevo"), QStringLiteral("Si mas antiguo")};
    for (int i = 0; i < modos.size(); ++i) {
        auto *r = new QRadioButton(modos.at(i), grupoSobre);
        r->setObjectName(QStringLiteral("Overwrite%1").arg(i));
        Overwrite->addButton(r, i);
        columnaSobre->addWidget(r);
    }
    Overwrite->button(1)->setChecked(true);

    auto *etiquetaClave = new QLabel(QStringLiteral("Contraseña"), this);
    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    // The style sheet takes a character code for the mask, the same form campo in dlgbackup_p.h
    // writes from its mask character.
    Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    RecreateDir = new QCheckBox(QStringLiteral("Recrear directorio original"), this);
    RecreateDir->setObjectName(QStringLiteral("RecreateDir"));
    RetainAttributesChk = new QCheckBox(QStringLiteral("Conservar atributos originales"), this);
    RetainAttributesChk->setObjectName(QStringLiteral("RetainAttributesChk"));
    // Keeping the original attributes starts on, while recreating the original folders starts off.
    RetainAttributesChk->setChecked(true);

    OKBtn = new QPushButton(QStringLiteral("Aceptar"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // As the default button, Aceptar is triggered when Enter is pressed in a field.
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancelar"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DirBtn, &QToolButton::clicked, this, &TExtractDlg::DirBtnClick);

    // Archivos sits at the top left and the overwrite group spans both rows on the right. The
    // password and the check boxes fill the lower left. The folder groups go above and the buttons
    // below, pushed to the right by the stretch.
    auto *opciones = new QGridLayout;
    opciones->addWidget(grupoArchivos, 0, 0);
    opciones->addWidget(grupoSobre, 0, 1, 2, 1);
    auto *casillas = new QVBoxLayout;
    auto *filaClave = new QHBoxLayout;
    filaClave->addWidget(etiquetaClave);
    filaClave->addWidget(Password, 1);
    casillas->addLayout(filaClave);
    casillas->addWidget(RecreateDir);
    casillas->addWidget(RetainAttributesChk);
    casillas->addStretch();
    opciones->addLayout(casillas, 1, 0);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(OKBtn);
    botones->addWidget(CancelBtn);
    auto *todo = new QVBoxLayout(this);
    todo->addWidget(grupoDestino);
    todo->addWidget(grupoRelativo);
    todo->addLayout(opciones);
    todo->addLayout(botones);
}

// Opens the folder chooser at the folder already typed; an empty answer, as from cancelling,
// leaves the field as it was.
void TExtractDlg::DirBtnClick()
{
    const QString carpeta = uiServices().folderName(QStringLiteral("Directorio - carpeta destino"), DestDir->text());
    if (!carpeta.isEmpty())
        DestDir->setText(carpeta);
}
