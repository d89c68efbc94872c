// The client invoice record: the header of an invoice (series, number,
// date, property, tenant, rates) over dm1->alb, its lines over dm1->lalb with
// the commands that add, edit and delete them, and the bases and totals.
// The client invoices browse opens it through abrirdialogo<Tdlgalb>() after
// putting alb into insert state (a new invoice, with facturanueva raised and
// series, number, date and rates filled in) or into edit state.
#pragma once

#include "common/letras.h"
#include "shell/wnddatos.h"

#include <QVariantList>

class DBDateEdit;
class DBEdit;
class DBGrid;
class DBMemo;
class DBNavigator;
class QPushButton;
class QToolButton;

class Tdlgalb : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlgalb(QWidget *parent = nullptr);
    ~Tdlgalb() override;
    Q_DISABLE_COPY(Tdlgalb)

    // Line commands.
    void nuevomClick();
    void nuevomemoClick();
    void beditarClick();
    void bborrarClick();
    // The property picker (button and F2 in the property and tenant fields).
    void bviviendaClick();

    TLetras Letras1;   // amounts in words of the pending receipts

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Leaving the property, tenant or tax-id field: the property and its tenant.
    bool vviviendaExit();
    // Entering the lines: the header is stored first.
    bool gridlineasEnter();
    // Adds a concept (R) or comment (M) line and opens its editor.
    void anadirlinea(const QString &tipo);
    // Opens the editor of the current line.
    void editarlinea();
    // Once a line was deleted only a save ends the window.
    void solocerrar();
    // The figures the accounting link takes from the header.
    QVariantList cifras() const;
    // An invoice the accounting link has already taken whose figures have
    // changed since the window opened: the user is told, once, that the
    // change does not reach the accounts by itself.
    void avisotraspasada();
    // Stores the header (a new one under the first free number from the one
    // typed, with the series counter) in one transaction, and puts it back
    // into edit; contador: the counter rule of a new invoice also for a
    // header stored before. False, with everything as it was, on a failure.
    bool guardarcabecera(bool contador);

    QWidget *createCabecera();
    QWidget *createLineas();
    QWidget *createTotales();

    QWidget *cab;
    DBEdit *vserie;
    DBEdit *vpedido;
    DBDateEdit *vfecha;
    DBEdit *vvivienda;
    DBEdit *vnvivienda;
    QToolButton *bvivienda;
    DBEdit *DBEdit8;
    DBEdit *DBEdit9;
    DBEdit *DBEdit10;
    DBGrid *gridlineas;
    DBMemo *DBMemo1;
    DBNavigator *wwDBNavigator1;
    QPushButton *nuevom;
    QPushButton *nuevomemo;
    QPushButton *beditar;
    QPushButton *bborrar;
    bool m_mostrado = false;   // first show done
    bool m_entrando = false;   // the header is being stored on entering the lines
    bool m_traspasada = false; // opened on an invoice already taken to the accounts (Conta "S")
    bool m_avisada = false;    // the user was told its change does not reach them
    QVariantList m_cifras;     // its figures when the window opened
};
