// The "another folder" medium of the backup window: the " Otro medio " backup
// page, which copies the archive of the folder into a folder or drive, and
// the restore page, which opens an archive chosen from a folder.
#pragma once

#include "dlgbackup.h"

#include <QObject>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeView;
class QWidget;
class ListadoZip;

class CopiaOtroMedio : public QObject {
    Q_OBJECT
public:
    explicit CopiaOtroMedio(Tdlgbackup &w);

    // "Empezar" of the backup page with "Otro medio" chosen.
    void copiaotromedio();
    // "Seleccionar archivo" of the restore page (also a double click in its file list).
    void ButtonParcourirSource1Click();
    // Copies a file into a folder; reports a failure itself and returns false.
    bool copiarashell(const QString &origen, const QString &carpetadestino);

    // Backup page
    Tdlgbackup::PaginaZip pb4;
    QComboBox *unidad2;
    QTreeView *directorio4;
    QLineEdit *editcible;

    // Restore page
    QWidget *pr4;
    ListadoZip *fileslist7;
    QComboBox *unidad3;
    QTreeView *directorio5;
    QListWidget *listaarchivos;
    QLineEdit *nombrearchivo, *restauraren;
    QPushButton *ButtonParcourirSource1;

private:
    Tdlgbackup &w;
};
