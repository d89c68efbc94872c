// The report generator: the report files of the report folder with their
// titles and dates, new and changed reports through the designer, their
// preview and deletion, the hand-over to the reports menu, and the picker
// of a report file (selfichero, seltitulo) for the template dialog.
#pragma once

#include "brwstd.h"

#include <QTemporaryDir>

#include <memory>

namespace engine { class Table; }

class Tbrwreport : public Tbrwstd {
    Q_OBJECT
public:
    explicit Tbrwreport(QWidget *parent = nullptr);
    ~Tbrwreport() override;
    Q_DISABLE_COPY(Tbrwreport)

    void FormCreate() override;

    bool nuevoClick() override;
    bool editarClick() override;
    bool borrarClick() override;
    void vistapreviaClick();
    void pasarClick();

    // The file list: Titulo, Fichero, Fecha.
    engine::Table *Tabla() const { return m_tabla.get(); }
    // Rebuilds the list from the report folder (done on every show).
    void lista();

protected:
    void showEvent(QShowEvent *event) override;
    void guardarseleccion() override;

private:
    // Stores a designer result in the list: a new row, or the current one
    // when sobrefila; false after "Error al grabar listado".
    bool guardarresultado(bool sobrefila);

    QTemporaryDir m_carpeta;                 // the list's own table, per window
    std::unique_ptr<engine::Table> m_tabla;
};
