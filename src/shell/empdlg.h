// The dialog that creates a company: code, name and year of a new empresas
// row, and the company folder built for it before the row is stored.
#pragma once

#include <QDialog>

class DBEdit;
class QProgressBar;
class QPushButton;

class Tdlgemp : public QDialog {
    Q_OBJECT
public:
    // Edits the row the caller appended to dm2->empresas.
    explicit Tdlgemp(QWidget *parent = nullptr);
    Q_DISABLE_COPY(Tdlgemp)

    void done(int result) override;

    DBEdit *DBEdit1 = nullptr;        // CODIGO
    DBEdit *DBEdit2 = nullptr;        // NOMBRE, upper case
    DBEdit *DBEdit3 = nullptr;        // YEAR
    QProgressBar *pbar1 = nullptr;    // progress of the folder copy
    QPushButton *aceptar = nullptr;   // "Aceptar"
    QPushButton *cancelar = nullptr;  // "Cancelar"

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void DBEdit1Exit();
    // The close rule: true when the dialog may close with result.
    bool FormCloseQuery(int result);
};
