/*
 * Builds the "Comprimir Archivos" dialog in code and moves options between it and a ZipArchive.
 * prepararcomprimir fills the widgets from the archive, the user edits them, and aplicarcomprimir
 * writes them back, parsing the number fields with entero. The slots keep dependent widgets in
 * step: the volume and relative-path boxes follow the directory-info box and the root folder, the
 * multi-disk choice enables and relabels the block fields, and the level label moves only between
 * 0 and 9. A process-wide static holds the first-block text so that choosing "mmBlocks" again
 * brings it back.
 */
#include "compress.h"

#include "ziparchive.h"

#include "common/errores.h"
#include "forms/uiservices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The first block size typed while "mmBlocks" was chosen, for the program's lifetime.
QString &bloquerecordado()
{
    // A function-local static, so there is one value per process, shared by every TCompressDlg and
    // empty until first set. Each user edit of the field under mmBlocks replaces it, and
    // FormActivate sets it to the field's text on every show.
    static QString texto;
    return texto;
}

// Trims before parsing, so " 12 " gives 12. An empty field, "1.5", "abc" or a number outside the
// int range makes toInt report failure, and the NuvraError quotes the untrimmed text.
int entero(const QString &texto)
{
    bool ok = false;
    const int valor = texto.trimmed().toInt(&ok);
    if (!ok)
        throw NuvraError(QStringLiteral("'%1' no es un valor entero válido").arg(texto));
    return valor;
}

// The parent owns the button, so Qt deletes it with the dialog. The object name is what findChild
// and style sheets match on.
QToolButton *boton(const QString &nombre, const QString &texto, const QString &pista, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(nombre);
    b->setText(texto);
    b->setToolTip(pista);
    return b;
}

// Same as boton for check boxes; the text goes to the constructor and the parent owns the box.
QCheckBox *casilla(const QString &nombre, const QString &texto, QWidget *parent)
{
    auto *c = new QCheckBox(texto, parent);
    c->setObjectName(nombre);
    return c;
}

} // namespace

// qtFileFilter receives the filter as "description|pattern" pairs separated by "|". propuesta is
// the name the dialog opens with.
QString GetZipFileDlg(const QString &propuesta)
{
    return uiServices().saveFileName(
        QStringLiteral("Seleccione un archivo Zip o introduzca un nombre de archivo"), propuesta,
        qtFileFilter(QStringLiteral("Zip Files (*.zip)|*.zip|SFX Files (*.exe)|*.exe|Jar Files (*.*)|*.jar|"
                                    "All Files (*.*)|*.*")));
}

// Creates every widget as a child of the dialog or of one of its group boxes, connects the slots,
// and then lays out two columns. The left column holds archive, files, root folder, level and
// password; the right column holds the option boxes, multi-disk and action groups. The columns
// stretch 3:2 above the button row.
TCompressDlg::TCompressDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CompressDlg"));
    setWindowTitle(QStringLiteral("Comprimir Archivos"));

    // Archive
    auto *grupoZip = new QGroupBox(QStringLiteral(" Archivo Zip "), this);
    ZipFilename = new QLineEdit(grupoZip);
    ZipFilename->setObjectName(QStringLiteral("ZipFilename"));
    // Read-only: the name changes only through ZipFileBtnClick or prepararcomprimir.
    ZipFilename->setReadOnly(true);
    ZipFileBtn = boton(QStringLiteral("ZipFileBtn"), QStringLiteral("..."),
                       QStringLiteral("Seleccionar/Crear archivo  Zip"), grupoZip);
    auto *filaZip = new QHBoxLayout(grupoZip);
    filaZip->addWidget(ZipFilename, 1);
    filaZip->addWidget(ZipFileBtn);

    // Files
    auto *grupoFicheros = new QGroupBox(QStringLiteral(" Especificaciones archivos y comodines "), this);
    SelectedFiles = new QComboBox(grupoFicheros);
    SelectedFiles->setObjectName(QStringLiteral("SelectedFiles"));
    SelectedFiles->setMinimumWidth(320);
    SelectFilesBtn = boton(QStringLiteral("SelectFilesBtn"), QStringLiteral("+"),
                           QStringLiteral("Añadir archivos a la lista"), grupoFicheros);
    ClearBtn = boton(QStringLiteral("ClearBtn"), QStringLiteral("C"), QStringLiteral("Borrar lista de archivos"),
                     grupoFicheros);
    DeleteBtn = boton(QStringLiteral("DeleteBtn"), QStringLiteral("-"),
                      QStringLiteral("Eliminar archivo seleccionado de la lista"), grupoFicheros);
    Wildcards = new QLineEdit(grupoFicheros);
    Wildcards->setObjectName(QStringLiteral("Wildcards"));
    Wildcards->setToolTip(QStringLiteral("Añadir manualmente archivos y/o comodines. "));
    AddWildCardBtn = boton(QStringLiteral("AddWildCardBtn"), QStringLiteral("+"),
                           QStringLiteral("Añadir manualmente archivos a la lista"), grupoFicheros);
    auto *gridFicheros = new QGridLayout(grupoFicheros);
    gridFicheros->addWidget(SelectedFiles, 0, 0);
    gridFicheros->addWidget(SelectFilesBtn, 0, 1);
    gridFicheros->addWidget(ClearBtn, 0, 2);
    gridFicheros->addWidget(DeleteBtn, 0, 3);
    gridFicheros->addWidget(Wildcards, 1, 0);
    gridFicheros->addWidget(AddWildCardBtn, 1, 1);

    // Root folder and path options
    auto *grupoRaiz = new QGroupBox(QStringLiteral(" Directorio raiz  "), this);
    RootDir = new QLineEdit(grupoRaiz);
    RootDir->setObjectName(QStringLiteral("RootDir"));
    // Read-only. It is set by RootDirBtnClick or prepararcomprimir, and its textChanged signal
    // drives ajustarrelativo.
    RootDir->setReadOnly(true);
    RootDirBtn = boton(QStringLiteral("RootDirBtn"), QStringLiteral("..."),
                       QStringLiteral("Especificar comodines sin camino de archivos o carpetas"), grupoRaiz);
    RelativeDir = casilla(QStringLiteral("RelativeDir"), QStringLiteral("Guardar información directorio"), grupoRaiz);
    auto *gridRaiz = new QGridLayout(grupoRaiz);
    gridRaiz->addWidget(RootDir, 0, 0);
    gridRaiz->addWidget(RootDirBtn, 0, 1);
    gridRaiz->addWidget(RelativeDir, 1, 0, 1, 2);

    RecurseChk = casilla(QStringLiteral("RecurseChk"), QStringLiteral("Directorios recursivos"), this);
    SaveDirInfoChk = casilla(QStringLiteral("SaveDirInfoChk"), QStringLiteral("Guardar información direc."), this);
    SaveDirInfoChk->setToolTip(QStringLiteral("Guardar información del directorio con los nombres de archivos"));
    SaveVolumesChk = casilla(QStringLiteral("SaveVolumesChk"), QStringLiteral("Guardar Info Vol."), this);
    SaveVolumesChk->setToolTip(QStringLiteral("Guardar información de volumen. (Ejemplo. C:\\). "));
    // Starts disabled. SaveDirInfoChkClick and prepararcomprimir enable it only while directory
    // info is stored.
    SaveVolumesChk->setEnabled(false);
    DisposeChk = casilla(QStringLiteral("DisposeChk"), QStringLiteral("Mover archivos"), this);
    DisposeChk->setToolTip(
        QStringLiteral("Eliminar archivos después de haberlos copiados. Utilizar con mucha precaución"));
    Store83Format = casilla(QStringLiteral("Store83Format"), QStringLiteral("Guardar como archivos tipo DOS 8.3 "), this);
    auto *opciones = new QVBoxLayout;
    for (QCheckBox *c : {RecurseChk, SaveDirInfoChk, SaveVolumesChk, DisposeChk, Store83Format})
        opciones->addWidget(c);
    opciones->addStretch();

    // Multi-disk
    auto *grupoMulti = new QGroupBox(QStringLiteral("MultiModo"), this);
    MultiMode = new QComboBox(grupoMulti);
    MultiMode->setObjectName(QStringLiteral("MultiMode"));
    // The item order must follow ZipArchive::MultiMode. The index is cast to that enum in both
    // directions, and MultiModeChange switches on 0, 1 and 2.
    MultiMode->addItems({QStringLiteral("mmNone"), QStringLiteral("mmSpan"), QStringLiteral("mmBlocks")});
    FirstDiskLabel = new QLabel(QStringLiteral("Tamaño primer bloque"), grupoMulti);
    FirstDiskLabel->setObjectName(QStringLiteral("FirstDiskLabel"));
    FirstBlockSize = new QLineEdit(grupoMulti);
    FirstBlockSize->setObjectName(QStringLiteral("FirstBlockSize"));
    // The block fields stay disabled until MultiModeChange enables them for Span or Blocks.
    FirstBlockSize->setEnabled(false);
    auto *etiquetaBloque = new QLabel(QStringLiteral("Tamaño bloque"), grupoMulti);
    BlockSize = new QLineEdit(grupoMulti);
    BlockSize->setObjectName(QStringLiteral("BlockSize"));
    BlockSize->setEnabled(false);
    WriteDiskLabelsChk = casilla(QStringLiteral("WriteDiskLabelsChk"), QStringLiteral("Escribir etiqueta disco"), grupoMulti);
    WriteDiskLabelsChk->setEnabled(false);
    SaveZipInfoChk = casilla(QStringLiteral("SaveZipInfoChk"), QStringLiteral("Guarda info Zip en primer disco"), grupoMulti);
    auto *gridMulti = new QGridLayout(grupoMulti);
    gridMulti->addWidget(MultiMode, 0, 0, 1, 2);
    gridMulti->addWidget(FirstDiskLabel, 1, 0);
    gridMulti->addWidget(FirstBlockSize, 1, 1);
    gridMulti->addWidget(etiquetaBloque, 2, 0);
    gridMulti->addWidget(BlockSize, 2, 1);
    gridMulti->addWidget(WriteDiskLabelsChk, 3, 0, 1, 2);
    gridMulti->addWidget(SaveZipInfoChk, 4, 0, 1, 2);

    // Level and password
    auto *grupoNivel = new QGroupBox(QStringLiteral("Nivel de compresión Nivel 0-9  "), this);
    // The level is a label, not a spin box. Only the arrow buttons and prepararcomprimir change
    // it, and aplicarcomprimir parses its text. It starts at "6".
    CompLevel = new QLabel(QStringLiteral("6"), grupoNivel);
    CompLevel->setObjectName(QStringLiteral("CompLevel"));
    CompLevel->setToolTip(QStringLiteral("1 mas rápido, 9 mas compresión"));
    CompLevel->setFrameShape(QFrame::Panel);
    CompLevel->setFrameShadow(QFrame::Sunken);
    CompLevel->setAlignment(Qt::AlignCenter);
    CompLevel->setMinimumWidth(28);
    SpinButton1Up = boton(QStringLiteral("SpinButton1Up"), QString(), QString(), grupoNivel);
    SpinButton1Up->setArrowType(Qt::UpArrow);
    SpinButton1Down = boton(QStringLiteral("SpinButton1Down"), QString(), QString(), grupoNivel);
    SpinButton1Down->setArrowType(Qt::DownArrow);
    auto *flechas = new QVBoxLayout;
    flechas->setSpacing(0);
    flechas->addWidget(SpinButton1Up);
    flechas->addWidget(SpinButton1Down);
    auto *nota = new QLabel(QStringLiteral("(0 = sin compresion (mas rapido), 9 mas alto)"), grupoNivel);
    auto *filaNivel = new QHBoxLayout(grupoNivel);
    filaNivel->addWidget(CompLevel);
    filaNivel->addLayout(flechas);
    filaNivel->addWidget(nota, 1);

    auto *etiquetaClave = new QLabel(QStringLiteral("Contraseña"), this);
    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    Password->setToolTip(QStringLiteral("Los archivos se comprimiran con esta contraseña."));

    auto *grupoAccion = new QGroupBox(QStringLiteral("Opciones de Zip"), this);
    zaUpdate = new QRadioButton(QStringLiteral("zaUpdate"), grupoAccion);
    zaReplace = new QRadioButton(QStringLiteral("zaReplace"), grupoAccion);
    zaFreshen = new QRadioButton(QStringLiteral("zaFreshen"), grupoAccion);
    zaUpdate->setObjectName(QStringLiteral("zaUpdate"));
    zaReplace->setObjectName(QStringLiteral("zaReplace"));
    zaFreshen->setObjectName(QStringLiteral("zaFreshen"));
    // The three buttons share one group box parent, so Qt makes them mutually exclusive. Update is
    // the default until prepararcomprimir sets the archive's action.
    zaUpdate->setChecked(true);
    auto *filaAccion = new QVBoxLayout(grupoAccion);
    for (QRadioButton *r : {zaUpdate, zaReplace, zaFreshen})
        filaAccion->addWidget(r);

    OKBtn = new QPushButton(QStringLiteral("Aceptar"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancelar"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    connect(ZipFileBtn, &QToolButton::clicked, this, &TCompressDlg::ZipFileBtnClick);
    connect(SelectFilesBtn, &QToolButton::clicked, this, &TCompressDlg::SelectFilesBtnClick);
    connect(RootDirBtn, &QToolButton::clicked, this, &TCompressDlg::RootDirBtnClick);
    connect(ClearBtn, &QToolButton::clicked, this, &TCompressDlg::ClearBtnClick);
    connect(DeleteBtn, &QToolButton::clicked, this, &TCompressDlg::DeleteBtnClick);
    // textChanged also fires when code clears the field, so AddWildCardBtnClick's clear disables
    // the button through this slot as well.
    connect(Wildcards, &QLineEdit::textChanged, this, &TCompressDlg::WildcardsChange);
    connect(AddWildCardBtn, &QToolButton::clicked, this, &TCompressDlg::AddWildCardBtnClick);
    connect(SpinButton1Up, &QToolButton::clicked, this, &TCompressDlg::SpinButton1UpClick);
    connect(SpinButton1Down, &QToolButton::clicked, this, &TCompressDlg::SpinButton1DownClick);
    // clicked fires only on user clicks, not on setChecked. For that reason prepararcomprimir
    // repeats this slot's effects itself.
    connect(SaveDirInfoChk, &QCheckBox::clicked, this, &TCompressDlg::SaveDirInfoChkClick);
    connect(RootDir, &QLineEdit::textChanged, this, &TCompressDlg::RootDirChange);
    connect(MultiMode, &QComboBox::currentIndexChanged, this, &TCompressDlg::MultiModeChange);
    // textEdited fires only on user typing, not on the setText calls of MultiModeChange or
    // prepararcomprimir. Under mmSpan the field holds the space to keep free on the first disk, so
    // only entries made under mmBlocks (index 2) are remembered.
    connect(FirstBlockSize, &QLineEdit::textEdited, this, [this](const QString &texto) {
        if (MultiMode->currentIndex() == 2)
            bloquerecordado() = texto;
    });
    // OK goes through the overridden accept, which can keep the dialog open.
    connect(OKBtn, &QPushButton::clicked, this, &TCompressDlg::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TCompressDlg::reject);

    auto *izquierda = new QVBoxLayout;
    izquierda->addWidget(grupoZip);
    izquierda->addWidget(grupoFicheros);
    izquierda->addWidget(grupoRaiz);
    izquierda->addWidget(grupoNivel);
    auto *filaClave = new QHBoxLayout;
    filaClave->addWidget(etiquetaClave);
    filaClave->addWidget(Password, 1);
    izquierda->addLayout(filaClave);
    auto *derecha = new QVBoxLayout;
    derecha->addLayout(opciones);
    derecha->addWidget(grupoMulti);
    derecha->addWidget(grupoAccion);
    auto *cuerpo = new QHBoxLayout;
    cuerpo->addLayout(izquierda, 3);
    cuerpo->addLayout(derecha, 2);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(OKBtn);
    botones->addWidget(CancelBtn);
    auto *todo = new QVBoxLayout(this);
    todo->addLayout(cuerpo);
    todo->addLayout(botones);
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. Only a show asked for by the program resets the form through FormActivate.
void TCompressDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

// The default OK button makes Enter land here too. An empty file list shows a message and leaves
// the dialog open.
void TCompressDlg::accept()
{
    if (SelectedFiles->count() == 0) {
        showMessage(QStringLiteral("No hay archivos seleccionados"));
        return;
    }
    QDialog::accept();
}

// Every run starts without multi-disk mode, whatever the zip component held.
void TCompressDlg::FormActivate()
{
    // Disabled even if Wildcards still holds text, until that text next changes.
    AddWildCardBtn->setEnabled(false);
    // setCurrentIndex(0) on a combo already at 0 emits no currentIndexChanged, so MultiModeChange
    // is called directly to disable the block fields.
    if (MultiMode->currentIndex() == 0)
        MultiModeChange();
    else
        MultiMode->setCurrentIndex(0);
    // Runs after the mode reset, which leaves the field's text alone. For example, if
    // prepararcomprimir put a Span keepFreeOnFirstDisk of 5000 in the field, "5000" is remembered
    // and choosing mmBlocks then shows "5000".
    bloquerecordado() = FirstBlockSize->text();
}

void TCompressDlg::prepararcomprimir(const ZipArchive &zip)
{
    ZipFilename->setText(zip.zipName());
    RootDir->setText(zip.rootDir);
    RecurseChk->setChecked(zip.recurse);
    SaveDirInfoChk->setChecked(zip.storePaths);
    RelativeDir->setChecked(zip.relativePaths);
    // Called by hand because setChecked emits no clicked. The textChanged from RootDir above ran
    // ajustarrelativo before SaveDirInfoChk held its new state.
    ajustarrelativo();
    SaveVolumesChk->setEnabled(zip.storePaths);
    // Volumes are checked only together with stored paths, the same rule SaveDirInfoChkClick
    // keeps.
    SaveVolumesChk->setChecked(zip.storePaths && zip.storeVolumes);
    CompLevel->setText(QString::number(zip.packLevel));
    Password->setText(zip.password);
    {
        // Blocked so that MultiModeChange does not run now and overwrite the field texts; those
        // texts are set below. The cast relies on the enum values 0 to 2 matching the item order.
        const QSignalBlocker bloqueo(MultiMode);
        MultiMode->setCurrentIndex(static_cast<int>(zip.multiMode));
    }
    SaveZipInfoChk->setChecked(zip.saveZipInfoOnFirstDisk);
    // If zip.action is none of the three values, the previously checked radio button stays.
    switch (zip.action) {
    case ZipArchive::Action::Update: zaUpdate->setChecked(true); break;
    case ZipArchive::Action::Replace: zaReplace->setChecked(true); break;
    case ZipArchive::Action::Freshen: zaFreshen->setChecked(true); break;
    }
    WriteDiskLabelsChk->setChecked(zip.writeDiskLabels);
    // One field serves two modes. Under Span it shows the space kept free on the first disk,
    // otherwise the first block size; for example Span with keepFreeOnFirstDisk 200000 shows
    // "200000".
    FirstBlockSize->setText(QString::number(zip.multiMode == ZipArchive::MultiMode::Span ? zip.keepFreeOnFirstDisk
                                                                                        : zip.firstBlockSize));
    BlockSize->setText(QString::number(zip.blockSize));
}

// Fields are assigned in order. When an entero parse throws, the fields written before it stay
// changed in zip.
void TCompressDlg::aplicarcomprimir(ZipArchive &zip) const
{
    QStringList ficheros;
    // The files are kept in combo order; duplicates can come in through AddWildCardBtnClick.
    for (int i = 0; i < SelectedFiles->count(); ++i)
        ficheros << SelectedFiles->itemText(i);
    zip.filesList = ficheros;
    zip.setZipName(ZipFilename->text());
    zip.rootDir = RootDir->text();
    zip.recurse = RecurseChk->isChecked();
    zip.storePaths = SaveDirInfoChk->isChecked();
    // Copied as is. The slots only let it be checked while SaveDirInfoChk is checked.
    zip.storeVolumes = SaveVolumesChk->isChecked();
    zip.relativePaths = RelativeDir->isChecked();
    zip.packLevel = entero(CompLevel->text());
    zip.disposeFiles = DisposeChk->isChecked();
    zip.password = Password->text();
    zip.multiMode = static_cast<ZipArchive::MultiMode>(MultiMode->currentIndex());
    // Update is the fallback when neither Replace nor Freshen is checked.
    zip.action = zaReplace->isChecked()   ? ZipArchive::Action::Replace
                 : zaFreshen->isChecked() ? ZipArchive::Action::Freshen
                                          : ZipArchive::Action::Update;
    zip.writeDiskLabels = WriteDiskLabelsChk->isChecked();
    // The size fields are parsed only for their own mode. Under mmNone, zip keeps its previous
    // sizes and saveZipInfoOnFirstDisk, and an empty field does not throw. Under mmBlocks, an
    // empty BlockSize throws after firstBlockSize was already written.
    if (zip.multiMode == ZipArchive::MultiMode::Blocks) {
        zip.firstBlockSize = entero(FirstBlockSize->text());
        zip.blockSize = entero(BlockSize->text());
        zip.saveZipInfoOnFirstDisk = SaveZipInfoChk->isChecked();
    } else if (zip.multiMode == ZipArchive::MultiMode::Span) {
        zip.keepFreeOnFirstDisk = entero(FirstBlockSize->text());
        zip.saveZipInfoOnFirstDisk = SaveZipInfoChk->isChecked();
    }
    zip.store83 = Store83Format->isChecked();
}

void TCompressDlg::ZipFileBtnClick()
{
    // An empty result means the user cancelled, so the field keeps the old name.
    const QString nombre = GetZipFileDlg(ZipFilename->text());
    if (!nombre.isEmpty())
        ZipFilename->setText(nombre);
}

// Opens in carpetaorigen. A picked name is skipped only when an item matches it exactly with case,
// so "a.txt" picked twice is added once, while "A.txt" and "a.txt" are both added.
void TCompressDlg::SelectFilesBtnClick()
{
    const QStringList elegidos = uiServices().openFileNames(QStringLiteral("Seleccione los archivos"),
                                                            carpetaorigen, qtFileFilter(QStringLiteral("All Files|*.*")));
    for (const QString &f : elegidos)
        if (SelectedFiles->findText(f, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            SelectedFiles->addItem(f);
}

void TCompressDlg::RootDirBtnClick()
{
    // Starts at "/"; an empty result means cancel and keeps the current root.
    const QString carpeta = uiServices().folderName(QStringLiteral("Directorio raiz"), QStringLiteral("/"));
    if (!carpeta.isEmpty())
        RootDir->setText(carpeta);
}

void TCompressDlg::ClearBtnClick()
{
    SelectedFiles->clear();
}

void TCompressDlg::DeleteBtnClick()
{
    // currentIndex is -1 when the list is empty, so nothing is removed.
    if (SelectedFiles->currentIndex() >= 0)
        SelectedFiles->removeItem(SelectedFiles->currentIndex());
}

void TCompressDlg::WildcardsChange()
{
    AddWildCardBtn->setEnabled(!Wildcards->text().isEmpty());
}

void TCompressDlg::AddWildCardBtnClick()
{
    // Added with no duplicate check, unlike SelectFilesBtnClick. It is made current so that
    // DeleteBtn removes it next.
    SelectedFiles->addItem(Wildcards->text());
    SelectedFiles->setCurrentIndex(SelectedFiles->count() - 1);
    Wildcards->clear();
    AddWildCardBtn->setEnabled(false);
}

void TCompressDlg::SpinButton1UpClick()
{
    // toInt without an ok flag reads non-numeric text as 0, so Up from an unreadable label gives
    // "1". At 9 nothing changes.
    const int nivel = CompLevel->text().toInt();
    if (nivel + 1 <= 9)
        CompLevel->setText(QString::number(nivel + 1));
}

void TCompressDlg::SpinButton1DownClick()
{
    // At 0 nothing changes, which keeps the level in 0..9.
    const int nivel = CompLevel->text().toInt();
    if (nivel - 1 >= 0)
        CompLevel->setText(QString::number(nivel - 1));
}

void TCompressDlg::SaveDirInfoChkClick()
{
    if (SaveDirInfoChk->isChecked()) {
        SaveVolumesChk->setEnabled(true);
    } else {
        // Clearing before disabling means aplicarcomprimir never stores volumes without stored
        // paths.
        SaveVolumesChk->setChecked(false);
        SaveVolumesChk->setEnabled(false);
    }
    ajustarrelativo();
}

void TCompressDlg::RootDirChange()
{
    ajustarrelativo();
}

void TCompressDlg::ajustarrelativo()
{
    // Enabled only with a root folder and stored paths both present. A disabled box keeps its
    // checked state, and aplicarcomprimir copies that state anyway.
    RelativeDir->setEnabled(!RootDir->text().isEmpty() && SaveDirInfoChk->isChecked());
}

void TCompressDlg::MultiModeChange()
{
    switch (MultiMode->currentIndex()) {
    case 1: // mmSpan
        BlockSize->setEnabled(false);
        FirstBlockSize->setEnabled(true);
        // Each switch to Span resets the field to "0" and drops what was typed before.
        FirstBlockSize->setText(QStringLiteral("0"));
        FirstDiskLabel->setText(QStringLiteral("Ahorar espacio en el primer disquete"));
        WriteDiskLabelsChk->setEnabled(true);
        break;
    case 2: // mmBlocks
        BlockSize->setEnabled(true);
        FirstBlockSize->setEnabled(true);
        // Brings back the remembered text; it is empty if nothing was typed or shown since the
        // program started.
        FirstBlockSize->setText(bloquerecordado());
        FirstDiskLabel->setText(QStringLiteral("Tamaño del primer bloque"));
        WriteDiskLabelsChk->setEnabled(false);
        break;
    // The label and the field texts keep what the previous mode left in them; only the enabled
    // states change.
    default: // mmNone
        BlockSize->setEnabled(false);
        FirstBlockSize->setEnabled(false);
        WriteDiskLabelsChk->setEnabled(false);
        break;
    }
}
