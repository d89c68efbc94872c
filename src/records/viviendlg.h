// The property record dialog: header, the eight pages (general data with the
// tenants, the contract and the billing lines; legal data; supplies;
// guarantors, deposit and features; statement; documents; expenses; issued
// invoices), the photo panel and the notes.
#pragma once

#include "dlgregistro.h"

#include <QList>

class DBEdit;
class DBGrid;
class DBMemo;
class DBRichEdit;
class DBNavigator;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;

class Tdlgvivien : public TDlgRegistro {
    Q_OBJECT
public:
    explicit Tdlgvivien(QWidget *parent = nullptr);
    ~Tdlgvivien() override;
    Q_DISABLE_COPY(Tdlgvivien)

    QTabWidget *paginas() const { return pc; }
    // The validated code boxes, in the order of the dialog.
    QList<DBEdit *> camposcodigo() const { return m_codigos; }

    // Billing lines.
    void masClick();
    void menosClick();
    void editarClick();
    // Photos.
    void bimgaddClick();
    void bimgadd1Click();
    void bimgdelClick();
    void DBGrid2DblClick();
    void mostrarfoto();
    // Supply documents: 1 electricity, 2 water, 3 gas, 4 telephone.
    void elegirdocumento(int suministro);
    void verdocumento(int suministro);

protected:
    // "+" and "-" in the lines grid; a double click on the photo.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *createGenerales();
    QWidget *createLegales();
    QWidget *createSuministros();
    QWidget *createFianza();
    QWidget *createFotos();
    QWidget *paginavacia(const QString &nombre);
    // A code box with its picker button and name beside it, on one row.
    QWidget *campocodigo(const QString &campo, const QString &control, const QString &boton,
                         const QString &pista, const QString &nombre, QToolButton **salida);
    void validarproveedor(const QString &control, const QString &mensaje);
    DBEdit *codigo(const QString &control) const;
    QToolButton *botonde(const QString &control) const;

    QTabWidget *pc;
    DBEdit *vcodigo;
    DBEdit *vtipov;
    DBGrid *gridlineas;
    DBGrid *DBGrid2;
    QLabel *imagen;
    DBRichEdit *vmemo;
    QList<DBEdit *> m_codigos;
    QList<QPair<DBEdit *, QToolButton *>> m_botones;
};
