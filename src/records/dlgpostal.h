// Base of the three small record dialogs of the postal-code tables
// (provinces, towns, streets): an owner or key box shown only for a row
// already stored, where it cannot be changed, the name box that always takes
// the focus, and an optional postal-code box.
#pragma once

#include "shell/wnddatos.h"

#include <QString>

class DBEdit;
class QLabel;
namespace engine { class Table; }

class TDlgPostal : public TWndDatos {
    Q_OBJECT
public:
    struct Campos {
        QString caption;
        QString campoclave, textoclave;     // key or owner box
        QString camponombre, textonombre;   // name box
        QString campocp;                    // postal code box ("C.Postal"), or empty
        int maxclave = 0;                   // characters of the key box (0: no limit)
        int maxcp = 0;
    };
    TDlgPostal(engine::Table *tabla, const Campos &campos, QWidget *parent = nullptr);
    ~TDlgPostal() override;

    DBEdit *cajaclave() const { return m_clave; }
    DBEdit *cajanombre() const { return m_nombre; }
    QLabel *etiquetaclave() const { return m_etiqueta; }

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;

private:
    DBEdit *m_clave;
    DBEdit *m_nombre;
    QLabel *m_etiqueta;
    bool m_mostrado = false;
};
