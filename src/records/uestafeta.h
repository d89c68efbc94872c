// The postal-code search: a province, a town and a street typed in three
// boxes lead three grids down the cascade provinces, towns, streets; the
// three tables are kept from here; "Copiar " hands the postal code, the
// province, the town and the street to the caller.
#pragma once

#include <QDialog>

class DBGrid;
class DBText;
class QLineEdit;
class QPushButton;

class Testafetadlg : public QDialog {
    Q_OBJECT
public:
    explicit Testafetadlg(QWidget *parent = nullptr);
    ~Testafetadlg() override;
    Q_DISABLE_COPY(Testafetadlg)

    double provinciarecordada() const { return m_provincia; }
    double pueblorecordado() const { return m_pueblo; }

    // Typing in the boxes.
    void provinciaChange();
    void poblacionChange();
    void calleChange();
    // Leaving the province and town boxes.
    void provinciaExit();
    void poblacionExit();
    // Buttons.
    void editarprovinciaClick();
    void nuevaprovinciaClick();
    void editarpoblacionClick();
    void nuevapoblacionClick();
    void editarcalleClick();
    void nuevacalleClick();
    void copiarClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DBGrid *rejilla(const QString &nombre, const QString &campo, const QString &titulo);
    QPushButton *boton(const QString &nombre, const QString &texto);

    QLineEdit *provincia;
    QLineEdit *poblacion;
    QLineEdit *calle;
    DBGrid *gridprovincias;
    DBGrid *gridpoblaciones;
    DBGrid *gridcalles;
    QPushButton *copiar;
    double m_provincia = 0;   // remembered province id
    double m_pueblo = 0;      // remembered town id
};
