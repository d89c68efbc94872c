// The removable-disk medium of the backup window: the " Disquete " backup
// page, which spreads one archive over a set of disks, and its restore page.
#pragma once

#include "dlgbackup.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class ListadoZip;

class CopiaDisco : public QObject {
    Q_OBJECT
public:
    explicit CopiaDisco(Tdlgbackup &w);

    // "Empezar" of the backup page with "Disquete" chosen.
    void copiadisco();
    // "Seleccionar archivo" of the restore page.
    void ButtonParcourirSourceClick();

    // Backup page
    Tdlgbackup::PaginaZip pb1;
    QCheckBox *formateardisco;
    QLabel *Label45;

    // Restore page
    QWidget *pr1;
    QComboBox *unidad1;
    QLineEdit *destinordisco, *archivodiscor, *Edit14;
    QPushButton *ButtonParcourirSource;
    ListadoZip *FilesList;

private:
    bool hayvolumen();
    bool discoenunidad();
    bool discovacio();
    void formatear();

    Tdlgbackup &w;
};
