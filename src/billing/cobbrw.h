// The collections history of one property: its collections, delete one,
// print its receipt.
#pragma once

#include <QMainWindow>

class DBGrid;
class DBNavigator;
class QLineEdit;
class QPushButton;
class WindowPlacement;

class Tbrwcob : public QMainWindow {
    Q_OBJECT
public:
    // cob stands ranged on the property; descripcion is shown in Edit1.
    explicit Tbrwcob(const QString &descripcion, QWidget *parent = nullptr);
    ~Tbrwcob() override;
    Q_DISABLE_COPY(Tbrwcob)

    void borrarClick();
    void ireciboClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLineEdit *Edit1;
    QPushButton *borrar;
    QPushButton *irecibo;
    QPushButton *salir;
    DBNavigator *navegador;
    DBGrid *DBGrid1;
    std::unique_ptr<WindowPlacement> RegAuto1;
};
