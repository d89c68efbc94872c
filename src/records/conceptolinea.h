// The concept of a line that is billed (a concept of the rent, an invoice
// line): the reference field that looks it up, and what a found concept
// gives the line.
#pragma once

#include "campovalidado.h"

#include <QString>
#include <QVariant>

#include <functional>

class DBEdit;
class QAbstractButton;

namespace engine { class Table; }

// The reference of the line: a concept that exists (0 never does); once
// found, encontrado runs.
class TCampoConcepto : public TCampoBusqueda {
public:
    TCampoConcepto(DBEdit *edit, std::function<bool()> selector, QAbstractButton *boton,
                   std::function<void()> encontrado);

protected:
    void aceptado() override;

private:
    std::function<void()> m_encontrado;
};

// The fields of a line that a concept fills: its text (cut to largo
// characters when largo is not negative) and its price.
struct CamposConcepto {
    QString concepto;
    QString precio;
    int largo = -1;
};

// Applies the concept found (dm1->fam) to the line: only when the line's
// reference differs from anterior (the reference it had before) the
// concept's text, price and rates (from the parameters) replace the line's.
// Returns whether the concept lets its text be edited.
bool aplicaconcepto(engine::Table &linea, const QVariant &anterior, const CamposConcepto &campos);
