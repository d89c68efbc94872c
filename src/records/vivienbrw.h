// The property browse window, also the property picker (selinmueble): the
// code, type and town orders, the filter by property type, new properties
// with the next code and the company's province, and the delete of a
// property with its lines, photos and documents.
#pragma once

#include "brwregistro.h"

#include "common/letras.h"

#include <functional>

class QLineEdit;
class QToolButton;

class Tbrwvivien : public TBrwRegistro {
    Q_OBJECT
public:
    explicit Tbrwvivien(QWidget *parent = nullptr);
    ~Tbrwvivien() override;
    Q_DISABLE_COPY(Tbrwvivien)

    void FormCreate() override;
    void FormActivate();
    bool nuevoClick() override;
    bool borrarClick() override;
    // The type filter: by picker and by the typed code.
    void btipovClick();
    bool mtipovExit();
    // Invoices the current property through the action billing lends.
    void facturarClick();

    // The invoicing of the current property, lent by billing at start-up
    // (records cannot reach billing); the button "facturar" shows only while
    // an action is registered, and never in a picker. An empty action removes it.
    using AccionFacturar = std::function<void(TLetras &letras)>;
    static void setaccionfacturar(AccionFacturar accion);

    TLetras Letras1;   // amounts in words of the invoice's receipts

protected:
    void proponer() override;
    void abrirficha() override;
    void aplicarorden(int entrada) override;
    void buscar(const QString &texto) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void filtrartipo(const QVariant &codigo);

    QWidget *pvivienda;
    QLineEdit *mtipov;
    QLineEdit *mntipov;
    QToolButton *btipov;
    QToolButton *facturar;
    bool m_altipo = false;   // the focus is being put in the type box
};
