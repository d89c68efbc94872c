// Verification and rebuild of the tables of a data folder ("Reorganizar
// archivos"): one table or all in a row, with the engine's table utility.
#pragma once

#include "engine/tableutility.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// "Verificación y Regeneración de Ficheros". Creating it frees the company
// data module and the company's in-use mark, so that no table of this
// program is open on the folder being worked on; the shared folder's tables
// (Tdm2, Tdm3) are closed around each verification or rebuild of it. A folder
// another program has open is refused, naming why.
class Tdlgregen : public QDialog {
    Q_OBJECT
public:
    explicit Tdlgregen(QWidget *parent = nullptr);
    ~Tdlgregen() override;

    QLineEdit *dir = nullptr;
    QToolButton *seleccionarcarpeta = nullptr;
    QComboBox *TableCombo = nullptr;
    QProgressBar *PGtablas = nullptr;
    QLineEdit *TableLocEdit = nullptr;
    QLabel *figuras[10] = {};       // Campos, Long. Registro, Indices, ... Nivel Tabla
    QPushButton *Verificar = nullptr;
    QPushButton *Reconstruir = nullptr;
    QProgressBar *PBHeader = nullptr;
    QProgressBar *PBIndexes = nullptr;
    QProgressBar *PBData = nullptr;
    QProgressBar *PBRebuild = nullptr;
    QLabel *MessageLB = nullptr;
    QLabel *CopiaLB = nullptr;          // the copy a rebuild made of the old file
    QPushButton *Salir = nullptr;
    QPushButton *VerificarTodo = nullptr;
    QPushButton *ReconstruirTodo = nullptr;

    QString carpeta() const { return m_folder; }
    // Points the dialog at another folder (as "Seleccionar carpeta" does).
    void cambiacarpeta(const QString &folder);

    void inicializar();
    void seleccionatabla();
    void verificarClick();
    void reconstruirClick();
    void verificartodoClick();
    void reconstruirtodoClick();

private:
    void seleccionarcarpetaClick();
    void compruebaalias();
    void limpiasituacion();
    // The table utility of a folder, knowing the layouts the program declares
    // for it (the shared folder's or a company's).
    engine::TableUtility utilidad(const QString &folder) const;
    void progresotabla(engine::UtilityPhase phase, int percent);
    // What a rebuild that set rows aside, could not read some or corrected a
    // count tells the user: the counts, the stretches, the other tables
    // that lost rows and the copy of the old file.
    QString informesalvamento(const QString &table, const engine::RebuildResult &result) const;
    // Refuses (with a message naming why) a folder another program has in
    // use; true when the work may go on.
    bool carpetalibre();
    QString m_folder;   // folder being worked on
    QString m_work;     // work folder: program folder + "temp/"
};

// Opens the dialog modally (the main window's "Reorganizar archivos").
void abrirregenerar();
