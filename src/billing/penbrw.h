// The pending-receipts window: the receipts tenants still owe, optionally of
// one property, with their outstanding balance; new, edit, delete, collect,
// the collection history and the printed receipt.
#pragma once

#include <QDate>

#include "shell/wndbrowers.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class Tbrwpen : public Twndbrowers {
    Q_OBJECT
public:
    explicit Tbrwpen(QWidget *parent = nullptr);
    ~Tbrwpen() override;
    Q_DISABLE_COPY(Tbrwpen)

    void FormCreate() override;
    bool nuevoClick() override;
    bool editarClick() override;
    bool borrarClick() override;
    void cobrarClick();
    void ireciboClick();
    void cobrosClick();
    void bclienteClick();
    void btodosClick();
    // Leaving the property filter applies it; false when the code is unknown.
    bool codcliExit();
    // Sums Pendiente over the rows shown.
    void calculasaldo();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The filtered property's code, 0 when none.
    double inmueblefiltro() const;
    // The cursor on a row (a step back from past the end); false when empty.
    bool filaactual();
    QToolButton *botontexto(const QString &nombre, const QString &texto);

    QLineEdit *codcli;
    QLineEdit *nomcli;
    QPushButton *bcliente;
    QPushButton *btodos;
    QToolButton *cobrar;
    QToolButton *irecibo;
    QToolButton *cobros;
    QLabel *saldo;
    bool m_mostrado = false;
    double m_inmueble = 0;   // the property the rows are limited to (0: all)
};

// Opens the pending-receipts window or brings it to the front.
void abrirventanapen();

// Puts dm1->cob into insert with the collection of the whole pending amount
// of dm1->pen's current receipt, dated fecha, under the next Clave: what
// "Cobrar" hands to the collection dialog.
void nuevocobro(const QDate &fecha);
