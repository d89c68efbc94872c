// The checked fields of the record dialogs: a code box checked each time the
// user leaves it, and a code box that names a row of another table, with the
// name shown beside it, F2 and the button that open that table's picker.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class DBEdit;
class QAbstractButton;
class QKeyEvent;
class QToolButton;
namespace engine { class Dataset; }

// How a refused value is told to the user.
enum class AvisoCampo {
    Ninguno,   // the focus goes back without a word
    Mensaje,   // a plain message box
    Error,     // an error box with an OK button
};

// A box checked when the user leaves it towards another control of the same
// window, unless that control is the button named "cancelar" (or the focus
// leaves the window: a picker, a message, the dialog closing). A refused
// value shows its message and puts the focus back into the box; a click on a
// button that took the focus away is dropped.
class TCampoValidado : public QObject {
    Q_OBJECT
public:
    // valido answers whether the field's value may stay (the text typed is
    // already in the field when it runs).
    TCampoValidado(DBEdit *edit, std::function<bool()> valido, const QString &mensaje,
                   AvisoCampo aviso);
    ~TCampoValidado() override;

    DBEdit *edit() const;
    QString mensaje() const { return m_mensaje; }

    // The check leaving the box runs; true when it passed. On a refusal the
    // message is shown and the focus goes back into the box.
    bool comprobar();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Entering the box (the lookup fields clear the "left with Enter" flag).
    virtual void entrada() {}
    // A key pressed in the box; true when handled.
    virtual bool tecla(QKeyEvent *) { return false; }
    // The value passed (the lookup fields write the found code back).
    virtual void aceptado() {}
    virtual bool esvalido() { return m_valido ? m_valido() : true; }

private:
    bool salida(Qt::FocusReason reason);
    void rechazar(QWidget *destino);

    QPointer<DBEdit> m_edit;            // the box checked
    std::function<bool()> m_valido;     // the check
    QString m_mensaje;                  // text of a refusal
    AvisoCampo m_aviso;                 // how a refusal is told
    bool m_dentro = false;              // the box has had the focus since it last lost it
    bool m_volviendo = false;           // the focus is being put back
};

// A code field naming a row of another table (its "Codigo"). Entering it
// clears the "left with Enter" flag. Leaving it locates the code in the
// table: found, the code is written back; not found (0, empty or absent),
// the message. F2 in the box or the button beside it runs the picker, and a
// pick copies the code of the table's current row into the field.
class TCampoBusqueda : public TCampoValidado {
    Q_OBJECT
public:
    // selector: opens the picker and answers whether the user picked a row
    // (the table then stands on it). pulsado: the program's "left with Enter"
    // flag (may be null).
    TCampoBusqueda(DBEdit *edit, engine::Dataset *tabla, const QString &mensaje,
                   std::function<bool()> selector, QAbstractButton *boton = nullptr,
                   bool *pulsado = nullptr);

    engine::Dataset *tabla() const;
    // What F2 and the button do.
    void buscar();

protected:
    void entrada() override;
    bool tecla(QKeyEvent *event) override;
    void aceptado() override;
    bool esvalido() override;

private:
    QPointer<engine::Dataset> m_tabla;   // table looked into
    std::function<bool()> m_selector;    // the picker
    bool *m_pulsado;                     // "left with Enter"
};

// A checked code box with a picker on F2; entering it clears the program's
// "left with Enter" flag (pulsado, may be null).
class TCampoSelector : public TCampoValidado {
    Q_OBJECT
public:
    TCampoSelector(DBEdit *edit, std::function<bool()> valido, const QString &mensaje, AvisoCampo aviso,
                   std::function<void()> selector, bool *pulsado = nullptr);

protected:
    void entrada() override;
    bool tecla(QKeyEvent *event) override;

private:
    std::function<void()> m_selector;    // the picker
    bool *m_pulsado;                     // "left with Enter"
};

// The small button with a magnifying glass beside a lookup field; it takes
// no focus, so the box beside it is not left for it.
QToolButton *botonlupa(const QString &nombre, const QString &pista);

// Checks of the code box of a record dialog.
// A number other than 0.
bool codigonocero(DBEdit *edit);
// A code that is not empty (a text code, or a number box left empty).
bool codigonovacio(DBEdit *edit);
// A code box over a number field takes digits only (the lookup and picker
// fields above do this themselves).
void codigonumerico(DBEdit *edit);
