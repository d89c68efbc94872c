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

    // The window asks for no frame buttons: it closes by choosing a company
    // or by "Salir"; Esc does nothing.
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
    // Where the window manager draws a close button all the same: with a
    // working company open the window closes and that company stays (the
    // grid back on it); without one the program ends, as with "Salir".
    void closeEvent(QCloseEvent *event) override;

private:
    void primeraempresa();

    QString m_trabajo;                  // code of the company open when the window opened
    QToolButton *boton(const QString &objectName, const QString &hint, const QIcon &icon);
};
