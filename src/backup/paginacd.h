// The " Cdrw " page of the backup window: files and folders written straight
// onto a CD or DVD, ISO image files, quick erase and the drive tools.
#pragma once

#include "opcionescd.h"

#include <QWidget>

#include <functional>
#include <memory>

class CdWriter;
class DatabaseSnapshots;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeView;
class QTreeWidget;
class TfrmSettings;

class PaginaCd : public QWidget {
    Q_OBJECT
public:
    // log: the backup log (the writer's debug window); cd: the MCDB.ini options.
    PaginaCd(opcionescd &cd, std::function<void(const QString &)> log, QWidget *parent = nullptr);
    ~PaginaCd() override;

    CdWriter &mcdb() { return *writer; }
    TfrmSettings *frmSettings() const { return settings; }
    // First show: drives and speeds; false when the writer cannot start.
    bool iniciar();
    // After MCDB.ini was read: the options into the writer and the page.
    void aplicaropciones();

    // Adds entries as dropping from the folder list or the file list does.
    void clBoxDragDrop(QWidget *source);
    // Fills the writer's layout from the list; false when the list is empty.
    bool prepararcd();
    static int leervelocidad(const QString &texto);

    void cbSpeedDropDown();
    void cbDrivesChange();
    void bBurnClick();
    void bSaveISOClick();
    void bBurnISOClick();
    void bQEraseClick();
    void bAbortClick();
    void bReadyClick();
    void bLoadClick();
    void bEjectClick();
    void bDiscClick();
    void bCapsClick();
    void bAdvanceClick();
    void bClearClick();
    void Timer1Timer();

    QWidget *pTop, *pTop2;
    QLabel *lDrive, *lSize;
    QComboBox *cbDrives, *cbSpeed, *DriveCB;
    QPushButton *bCaps, *bDisc, *bAdvance, *bBurn, *bQErase, *bLoad, *bEject, *bReady, *bSaveISO, *bBurnISO, *bClear,
        *bAbort;
    QCheckBox *cPathInfo;
    QTreeWidget *clBox;
    QTreeView *lbDir;
    QListWidget *lbFiles;
    QProgressBar *pcd, *pBuf, *pHBuf;
    QTimer *Timer1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void mcdbWriteDone(const QString &error);
    void mcdbEraseDone(bool withErrors);
    bool mcdbAddDir(const QString &name);
    bool mcdbAddFile(const QString &fullPath, const QString &longName);
    void habilitar(bool enabled);
    void anadirentrada(const QString &path, qint64 size, bool folder);
    // The folder whose archive marks decide about file (the list entry that holds it, or its own folder).
    QString raizmarcas(const QString &file) const;
    void limpiarlayout();

    opcionescd &cd;
    std::function<void(const QString &)> anotar;
    CdWriter *writer;
    TfrmSettings *settings;
    QFileSystemModel *carpetas;
    std::unique_ptr<DatabaseSnapshots> instantaneas;
    qint64 sectores = 0;
    bool velocidadesleidas = false;
};
