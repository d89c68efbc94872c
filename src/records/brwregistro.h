// Base of the browse windows of the letting records: the code and name
// orders with their coloured titles, the search box, "Nuevo" with the
// member's code proposal, "Editar" and "Suprimir" on the current row, the
// picker's result, and the refusal to delete a row other records use.
#pragma once

#include "busqueda.h"

#include "shell/wndbrowers.h"

#include "engine/table.h"
#include "forms/datasetmodel.h"

#include <QList>
#include <QString>

#include <functional>

namespace engine { class Table; class Field; }

class TBrwRegistro : public Twndbrowers {
    Q_OBJECT
public:
    // How a browse of the letting records differs from the others.
    struct Config {
        engine::Table *tabla = nullptr;           // the data-module table browsed
        QString titulo;                           // caption
        QStringList entradas;                     // index selector: code order, name order
        QString indicenombre;                     // name index
        QString campocodigo = QStringLiteral("Codigo");
        QString camponombre = QStringLiteral("Nombre");
        QList<GridColumn> columnas;               // grid
        BusquedaCodigo busqueda = BusquedaCodigo::Texto;  // search in the code order
        bool cancelarango = true;                 // creation cancels a range (else: first row)
        bool navegador = false;                   // record navigator shown
        bool esccierra = false;                   // Esc in the grid closes the window
        QList<UsoRegistro> usos;                  // records that refer to a row
        // Stores the picked row's code in the picker result.
        std::function<void(const engine::Field &codigo)> seleccion;
    };

    explicit TBrwRegistro(const Config &config, QWidget *parent = nullptr);
    ~TBrwRegistro() override;

    void FormCreate() override;
    bool nuevoClick() override;
    bool editarClick() override;
    bool borrarClick() override;

    engine::Table *tablaregistro() const { return m_config.tabla; }

protected:
    // A new row with the member's proposal (the base appends a row).
    virtual void proponer();
    // The member's record dialog on the row in edit or insert state.
    virtual void abrirficha() = 0;

    void aplicarorden(int entrada) override;
    void buscar(const QString &texto) override;
    void guardarseleccion() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Switches the selector to the code order and applies it.
    void ordencodigo();

    Config m_config;
};
