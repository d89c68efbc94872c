// The read-only pages of the property record that list what the property
// has cost (the supplier invoices assigned to it, with their attached
// documents) and earned (the client invoices issued for it, each previewed
// with the company's invoice template).
#pragma once

#include <QWidget>

#include <memory>

class DBGrid;
class DatasetSource;
namespace engine { class Table; }
class DBNavigator;
class QPushButton;
class QToolButton;

// Page " Gastos ": the supplier invoices of the property (frvivien).
class TPaginaGastos : public QWidget {
    Q_OBJECT
public:
    explicit TPaginaGastos(QWidget *parent = nullptr);

    // "Ver archivo": the current invoice's attached document opened by the desktop.
    void bdagClick();

    QToolButton *bdag;
    DBGrid *DBGrid1;
};

// Page " Facturas emitidas ": the client invoices of the property (calb).
class TPaginaFacturas : public QWidget {
    Q_OBJECT
public:
    explicit TPaginaFacturas(QWidget *parent = nullptr);

    // "Vista previa factura": the selected invoice with the company's template.
    void vpreviaClick();

    DBGrid *DBGrid3;
    DBNavigator *navegador;
    QPushButton *vprevia;
};

// Page " Resumen ": the property's statement, prepared on request into a
// statement table of the user's own session (empty when the page is made)
// and printed through "extracto vivienda.qr2".
class TPaginaResumen : public QWidget {
    Q_OBJECT
public:
    explicit TPaginaResumen(QWidget *parent = nullptr);
    ~TPaginaResumen() override;

    // " Preparar extracto": the statement of the property shown.
    void vpextractoClick();
    // "Imprimir": the preview of the statement.
    void vimprimirClick();

    engine::Table *tabla() const { return m_tabla.get(); }

    DBGrid *DBGrid4;
    DBNavigator *navegador;
    QPushButton *vpextracto;
    QPushButton *vimprimir;

private:
    std::unique_ptr<engine::Table> m_tabla;      // the statement rows of this session
    std::unique_ptr<DatasetSource> m_fuente;     // the rows as the report reads them
};
