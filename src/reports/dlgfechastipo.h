// The frame of the yearly dialogs of the VAT books and of form 347: the
// toolbar with "Salir" and "Imprimir informe", the dates "Desde fecha" and
// "Hasta fecha" (the current year on show, checked when left) and the
// " Tipo " choice between "Compras" and "Ventas" ("Ventas" on show).
#pragma once

#include "dlgrango.h"

#include <QDate>
#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QGridLayout;
class QLineEdit;
class QToolButton;

class TDlgFechasTipo : public QDialog {
    Q_OBJECT
public:
    enum Tipo { Compras = 0, Ventas = 1 };

    explicit TDlgFechasTipo(const QString &caption, QWidget *parent = nullptr);

    QLineEdit *desdeedit = nullptr;
    QLineEdit *hastaedit = nullptr;
    QGroupBox *compventa = nullptr;
    QToolButton *bsalir = nullptr;
    QToolButton *bimprimir = nullptr;

    int tipo() const;
    void setTipo(int item);

    // The two dates; false (after "'<text>' no es una fecha válida", the
    // focus in the field) when one is not a date.
    bool fechas(QDate &desde, QDate &hasta);

    // "Imprimir informe".
    virtual bool imprimirClick() = 0;

signals:
    void tipocambiado();

protected:
    // The order of the chosen " Tipo "'s invoices by their date index, a
    // key unique over them: the client invoice headers ("a") by date,
    // series and number, the supplier invoices ("f") by entry date and
    // order number; the rowid last, as the column clavefila.
    QList<TerminoOrden> ordenfechas() const;
    // The query of the chosen " Tipo "'s invoices of the dates (the
    // parameters fecha1 and fecha2): seleccion (its columns and tables,
    // the invoices named as ordenfechas() names them), the dates, ademas
    // (see TDlgRango::sql) and the order of ordenfechas().
    QString consultafechas(const QString &seleccion, const QString &ademas) const;
    // The grid below the dates for the dialog's own rows (label, fields).
    QGridLayout *rejilla() const { return m_rejilla; }
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fechaExit(QLineEdit *campo);

    QButtonGroup *m_tipo = nullptr;
    QGridLayout *m_rejilla = nullptr;
};
