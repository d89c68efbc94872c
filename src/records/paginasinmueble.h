// The read-only pages of the property record that list what the property
// has cost (the supplier invoices assigned to it, with their attached
// documents) and earned (the client invoices issued for it, each previewed
// with the company's invoice template).
#pragma once

#include <QWidget>

class DBGrid;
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
