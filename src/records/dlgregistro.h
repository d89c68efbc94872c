// Base of the record dialogs of the letting records: the code box and the
// name box every one of them has, the focus on show and after a refused
// save, the code check on leaving the code box and the lookup fields with
// their pickers.
#pragma once

#include "campovalidado.h"

#include "shell/wnddatos.h"

#include <QString>

#include <functional>

class DBEdit;
class QAbstractButton;
class QGridLayout;
class QToolButton;
namespace engine { class Dataset; }

class TDlgRegistro : public TWndDatos {
    Q_OBJECT
public:
    explicit TDlgRegistro(engine::Dataset *tabla, QWidget *parent = nullptr);
    ~TDlgRegistro() override;

    engine::Dataset *tabla() const { return tablaficha(); }
    // Rows that carry the record's code are stored (the record itself, or
    // detail rows under the code it is proposed with): from now on the code
    // cannot change, and its box is read-only.
    void fijarcodigo();
    DBEdit *cajacodigo() const { return m_codigo; }
    // Before a page adds to or works on what hangs from the record: true for
    // a stored record or a new one whose code is free. A new record typed
    // with the code of a stored one is told "Código ya existe" and the code
    // box takes the focus (its pages show none of that record's rows).
    bool codigolibre();
    QWidget *cajanombre() const { return m_nombre; }

protected:
    // The code box and the widget that takes the focus when the record is
    // being edited (usually the name box).
    void setCajas(DBEdit *codigo, QWidget *nombre);
    // The check of the code box on leaving it.
    TCampoValidado *validarcodigo(std::function<bool()> valido, const QString &mensaje,
                                  AvisoCampo aviso);
    // A lookup field: box, table looked into, message when not found, the
    // picker (answers whether a row was picked) and the button beside it.
    TCampoBusqueda *campobusqueda(DBEdit *caja, engine::Dataset *tabla, const QString &mensaje,
                                  std::function<bool()> selector, QAbstractButton *boton);

    // An edit box bound to a field of the dialog's table.
    DBEdit *caja(const QString &campo, bool mayusculas = false, int maxcaracteres = 0);
    // The small button beside a lookup field.
    QToolButton *botonbuscar(const QString &nombre, const QString &pista);

    // Focus after a refused close: the code box for a new record, the name
    // box otherwise.
    void enfocar();

    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;

private:
    DBEdit *m_codigo = nullptr;   // code box
    QWidget *m_nombre = nullptr;  // focus while editing
    bool m_mostrado = false;      // first show done
};

// codigolibre() of the record dialog a page sits in; true outside one.
bool codigolibre(QWidget *pagina);
