// The cash close: prints the cash book of a period grouped by payment form
// and stores the period's closing cash balance under its last day in
// saldos.DB, where the next close finds it as its opening balance.
#pragma once

#include <QDate>
#include <QDialog>
#include <QList>

#include <memory>
#include <optional>

class QCheckBox;
class QDateEdit;
class QToolButton;
class Tcajarep;
namespace engine { class Database; class Query; }

// The cash at the end of the day before desde: the last close on or before
// that day plus the cash movements (payment form 1) after it up to that
// day; 0 when there is neither a close nor a movement by then.
struct SaldoCaja {
    double saldo = 0;
    QDate fecha;             // FETXA of the close it starts from; invalid when there is none
    QDate movimientoshasta;  // the day before desde when movements after that close count; else invalid
};
SaldoCaja saldoanterior(const QDate &desde);
// The cash balance at the end of hasta: the opening balance of desde plus the
// movements of payment form 1 from desde to hasta, rounded to cents.
double saldocierre(const QDate &desde, const QDate &hasta);
// What a close did.
struct ResultadoCierre {
    bool guardado = false;       // false: the balance was not the one shown; nothing stored
    double saldo = 0;            // the closing balance computed by the close
    QList<QDate> actualizados;   // later closed days whose balance changed
};
// Closes the period (refused with NuvraError when periodoinvalido says so,
// before anything is read): in one transaction, so that no movement committed
// meanwhile by another workstation is left out, computes saldocierre(desde,
// hasta), stores it as the balance of the day hasta (replacing that day's
// row) and recomputes the closes of later days, each from the one before it
// and the cash movements between. With mostrado (the closing balance a
// report showed) given and a balance that differs from it to the cent,
// nothing is stored.
ResultadoCierre cierre(const QDate &desde, const QDate &hasta, std::optional<double> mostrado = std::nullopt);

// The last closed cash day, invalid when the cash was never closed. Read
// inside the caller's write transaction it is the one that holds.
QDate ultimocierre(engine::Database &database);
// A cash movement of dia may not be written or deleted once dia is closed:
// its close would no longer follow from the cash book. Raises NuvraError
// ("<accion> del <dia>, un día ya cerrado (último cierre de caja: …).")
// when dia is on or before the last close; call it inside the transaction
// that writes the movement.
void compruebadiaabierto(engine::Database &database, const QDate &dia, const QString &accion);

class Tdlgcierrecaj : public QDialog {
    Q_OBJECT
public:
    explicit Tdlgcierrecaj(QWidget *parent = nullptr);
    ~Tdlgcierrecaj() override;
    Q_DISABLE_COPY(Tdlgcierrecaj)

    void imprimirClick();
    // Opens the query caja on the dates of the window; false when the
    // period has no movement.
    bool prepararconsulta();
    // The report on the open query.
    std::unique_ptr<Tcajarep> crearinforme();

    QDateEdit *desdefecha;
    QDateEdit *hastafecha;
    QCheckBox *cerrar;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<engine::Query> caja;
    QToolButton *imprimir;
    QToolButton *salir;
    bool m_mostrado = false;
};

// The main window's "Cierre de caja": the dialog, modal, freed on closing.
void abrircierrecaja();
