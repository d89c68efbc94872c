// The document dialog shared by the tenants' and the properties' documents:
// the owner shown read-only, the file chosen and copied into the documents
// folder under the copy's name, the document type with its picker, the date
// and the description.
#pragma once

#include "documentos.h"

#include "shell/wnddatos.h"

#include <QString>

class DBDateEdit;
class DBEdit;
class QCheckBox;
class QToolButton;
class TCampoValidado;
namespace engine { class Dataset; class Table; }

class TDlgDocumento : public TWndDatos {
    Q_OBJECT
public:
    // documentos: the document table, in edit or insert state on the row;
    // propietario: the owner's table standing on the owner; camponombre:
    // the owner's field shown as "Nombre".
    TDlgDocumento(Propietario tipo, engine::Table *documentos, engine::Dataset *propietario,
                  const QString &camponombre, const QString &caption, QWidget *parent = nullptr);
    ~TDlgDocumento() override;

    // The full path of the file chosen during this opening (empty when none).
    QString elegido() const { return m_elegido; }
    // Chooses a file as "Buscar fichero" does after the file dialog.
    void elegirfichero(const QString &fichero);

protected:
    bool FormCloseQuery() override;
    void showEvent(QShowEvent *event) override;

private:
    void buscarficheroClick();
    void tipoClick();
    bool copiarelegido();

    Propietario m_tipo;
    engine::Table *m_documentos;
    QString m_elegido;                  // full path chosen in this opening
    QString m_carpeta;                  // documents folder

    DBEdit *codigo;
    DBEdit *nombre;
    DBEdit *mfic;
    QToolButton *bfichero;
    QCheckBox *eliminar;
    DBEdit *vtipo;
    QToolButton *btipo;
    DBEdit *ntipo;
    DBDateEdit *fecha;
    DBEdit *descripcion;
    TCampoValidado *m_checkfichero = nullptr;
    TCampoValidado *m_checktipo = nullptr;
};
