// Tdlgderechos: the rights of one user, one row per option, each right a
// check box.
#pragma once

#include <QDialog>

class DBGrid;
class QPushButton;

class Tdlgderechos : public QDialog {
    Q_OBJECT
public:
    explicit Tdlgderechos(QWidget *parent = nullptr);

    void activarClick();
    void desactivarClick();

private:
    void marcartodos(const QString &valor);

    DBGrid *DBGrid1;
    QPushButton *activar;
    QPushButton *desactivar;
};
