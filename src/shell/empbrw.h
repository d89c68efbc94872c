// The company window: choose the working company, create or delete one, or
// store the chosen one as the working company of the program folder.
#pragma once

#include <QDialog>

class DBGrid;
class QProgressBar;
class QToolButton;

class Tbrwemp : public QDialog {
    Q_OBJECT
public:
    explicit Tbrwemp(QWidget *parent = nullptr);
    ~Tbrwemp() override;
    Q_DISABLE_COPY(Tbrwemp)

    // Handlers, as the buttons and the grid call them.
    void seleccionarClick();
    void nuevoClick();
    void borrarClick();
    void salirClick();
    void fijarClick();

    // The window has no frame buttons: it closes by choosing a company or
    // by "Salir" only.
    void reject() override {}

    bool eventFilter(QObject *watched, QEvent *event) override;

    DBGrid *DBGrid1 = nullptr;          // companies
    QToolButton *seleccionar = nullptr; // "Seleccionar empresa"
    QToolButton *nuevo = nullptr;       // "Crear nueva empresa"
    QToolButton *borrar = nullptr;      // "Eliminar empresa"
    QToolButton *salir = nullptr;       // "Salir"
    QToolButton *fijar = nullptr;       // "Fijar como empresa de trabajo"
    QProgressBar *pbar1 = nullptr;      // progress of a deletion

protected:
    void showEvent(QShowEvent *event) override;

private:
    QToolButton *boton(const QString &objectName, const QString &hint, const QIcon &icon);
};
