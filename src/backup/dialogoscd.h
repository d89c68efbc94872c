// The dialogs around the CD page: advanced options, the layout viewer, the
// disc's sessions, the browser of an imported session, and the drive's
// capabilities.
#pragma once

#include "opcionescd.h"

#include <QDialog>

class CdWriter;
struct CdNode;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

// "Opciones avanzadas": the writer's settings, kept in MCDB.ini.
class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    TfrmSettings(CdWriter &writer, opcionescd &opciones, QWidget *parent = nullptr);

    // State of "Guardar camino" on the CD page, written as SavePath.
    std::function<Qt::CheckState()> guardarcamino;

    QLineEdit *eVolLabel, *eSession;
    QCheckBox *cJoliet, *cCloseDisc, *cImportSession, *cUnderrunProtection, *cTestWrite, *cEject, *cOPC,
        *cQuickSaveISO, *cBootable, *cShowFiles, *cArchiveOnly;
    QLabel *Label2, *Label3;
    QSlider *sCacheSize;
    QPushButton *Button1, *Button2;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void Button1Click();
    void cBootableClick(bool checked);
    void sCacheSizeChange(int value);

    CdWriter &mcdb;
    opcionescd &cd;
};

// "Eliminar archivos o carpetas": the layout before a burn.
class TfrmDiscLayout : public QDialog {
    Q_OBJECT
public:
    TfrmDiscLayout(CdWriter &writer, QWidget *parent = nullptr);

    QTreeWidget *tvDir;
    QTableWidget *fl;
    QPushButton *bClose;

    void Refresh1Click();        // rebuild the tree
    void tvdirClick();           // list the selected folder
    void MenuItem1Click();       // grid "Borrar"
    void Delete1Click();         // tree "Borrar"

private:
    CdWriter &mcdb;
};

// "Disco & Información de sesión...".
class TfrmSessions : public QDialog {
    Q_OBJECT
public:
    TfrmSessions(CdWriter &writer, QWidget *parent = nullptr);
    // Reads the disc and fills the list (before the dialog is shown).
    void llenar();

    QLabel *lMedium, *lDiscSize, *lUsedSpace;
    QListWidget *lb;
    QPushButton *SpeedButton1;

    void SpeedButton1Click();

private:
    CdWriter &mcdb;
};

// "Archivos y carpetas. Ver y extraer.": an imported session.
class TfrmTree : public QDialog {
    Q_OBJECT
public:
    TfrmTree(CdWriter &writer, QWidget *parent = nullptr);

    QTreeWidget *tvDir;
    QTableWidget *fl;
    QPushButton *Msg;
    // Folder the status panel extracts into.
    QString carpetaextraccion;

    void tvdirClick();
    void Extract1Click();        // double click on a row
    void MsgClick();

private:
    CdWriter &mcdb;
};

// "Caracteristicas dispositivo".
class TForm2 : public QDialog {
    Q_OBJECT
public:
    TForm2(CdWriter &writer, QWidget *parent = nullptr);
    QLabel *Label1, *Label2, *Label3;
    QList<QCheckBox *> capacidades;
};

// Medium type name by the writer's code 0 to 11.
QString nombremedio(int codigo);
// Fills tree with a "CDROOT" node for root and its folders below it.
void AddFolderNodes(QTreeWidget *tree, CdNode &root);
