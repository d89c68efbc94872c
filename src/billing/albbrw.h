// The client invoices browse: the invoice headers of CABALB.DB with the lines
// of the current one beneath, by series or by property, searched by number
// or tenant name; new, edit, delete with everything hanging on the invoice,
// printing, and the switch of the posted-to-accounting mark.
#pragma once

#include "shell/wndbrowers.h"

#include "engine/dataset.h"

class DBGrid;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class Tbrwalb : public Twndbrowers {
    Q_OBJECT
public:
    explicit Tbrwalb(QWidget *parent = nullptr);
    ~Tbrwalb() override;

    // The option title whose rights the record buttons ask.
    static QString tituloventana() { return QStringLiteral("Facturas emitidas"); }

    void FormCreate() override;

    bool nuevoClick() override;
    bool editarClick() override;
    bool borrarClick() override;
    void imprimirClick();
    void bestadoClick();
    void bcliClick();
    void btodasClick();
    // Leaving the property code: 0 clears the filter, another code sets it.
    void codcliExit();

    // Deletes the invoice (serie, numero) with its lines, pending receipts,
    // collections and cash lines in one transaction of the company folder;
    // false (and nothing deleted) when any step fails. Refused, saying why,
    // when a cash line of the invoice lies on or before a closed cash day,
    // or when the collections and cash lines are no longer the ones the user
    // was told of (cobrosvistos, lineasvistas; -1 when not asked).
    static bool borrarfactura(const QString &serie, double numero, int cobrosvistos = -1,
                              int lineasvistas = -1);

    QLineEdit *codcli;
    QLineEdit *nomcli;
    QToolButton *bcli;
    QToolButton *btodas;
    QComboBox *tipo;
    QToolButton *imprimiralb;
    QToolButton *bestado;
    DBGrid *facturas;      // the headers (the base's grid)
    DBGrid *albaranes;     // the lines of the current header

protected:
    void aplicarorden(int entrada) override;
    void buscar(const QString &texto) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void filtrainmueble(double codigo, const QString &descripcion);
    void muestraindice(bool visible);
    // The series letter of the selector, empty for "Todas".
    QString serieelegida() const;
    // Opens the invoice dialog on the header being added or edited.
    void abrirficha();

    bool m_mostrada = false;
    bool m_filtrada = false;
};

// The open-or-front routine of the invoices browse.
Tbrwalb *abrirventanaalb();
