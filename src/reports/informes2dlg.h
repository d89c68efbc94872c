// The reports menu: the report groups of the shared folder at the left and
// the reports of the selected group at the right; a report runs either a
// built-in report dialog chosen by its keyword or a report file of the
// report folder in a preview. Tdlginformes1 retitles a report-file item.
#pragma once

#include "shell/wnddatos.h"

#include <QDialog>

class DBEdit;
class DBGrid;
class QPushButton;

class Tdlginformes2 : public QDialog {
    Q_OBJECT
public:
    explicit Tdlginformes2(QWidget *parent = nullptr);
    ~Tdlginformes2() override;

    DBGrid *DBGrid1;     // groups
    DBGrid *dbgrid2;     // reports of the group
    QPushButton *bejecutar;
    QPushButton *bmodificar;
    QPushButton *beliminar;
    QPushButton *bsalir;

    void ejecutarClick();
    void modificarClick();
    void eliminarClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int r) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void restauraindice();
    bool m_restaurado = false;
};

// Runs the current item of infor1: a built-in report by its keyword
// (compared exactly, case included; an unknown keyword does nothing), or
// the report file its Plantilla names in the report folder ("No existe
// informe" when there is none), always previewed.
void ejecutarinforme(QWidget *parent = nullptr);

// The dialog class a keyword opens; empty for an unknown keyword.
QString clasedeinforme(const QString &procedimiento);

class Tdlginformes1 : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlginformes1(QWidget *parent = nullptr);

    DBEdit *minforme;
    DBEdit *mtitulo;

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;
};
