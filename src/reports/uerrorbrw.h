// The error viewer of the table verification: the rows of VERIFY.DB.
#pragma once

#include <QDialog>

#include <memory>

class DBGrid;
class DBNavigator;
class QPushButton;
namespace engine { class Table; }

// "Visualizador de errores": a read-only grid and a navigator on its own
// table component, and "Cerrar".
class Terrorbrw : public QDialog {
    Q_OBJECT
public:
    explicit Terrorbrw(QWidget *parent = nullptr);
    ~Terrorbrw() override;

    // The table of errors; set its database and table name, then open it.
    engine::Table *Table1 = nullptr;
    DBGrid *DBGrid1 = nullptr;
    DBNavigator *DBNavigator1 = nullptr;
    QPushButton *cerrar = nullptr;

    // Shows the errors of the open table (after Table1 is opened).
    void mostrar();

private:
    std::unique_ptr<engine::Table> m_table;
};
