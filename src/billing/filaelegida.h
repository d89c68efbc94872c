// The row a user chose, as it was when chosen: a number freed by a delete
// goes to the next row written, so an action that follows a question (a
// delete after its confirmation) checks that the row it is about to change
// is still the one the user saw.
#pragma once

#include <QVariant>
#include <QVariantList>

namespace engine { class Dataset; }

// Two stored values alike: both empty, or the same number, date or text.
bool mismovalor(const QVariant &a, const QVariant &b);

class FilaElegida {
public:
    // The stored fields of the current row of tabla.
    explicit FilaElegida(engine::Dataset *tabla);

    // Inside the transaction of the action: raises RecordNotFound when
    // another user deleted the row, and NuvraError ("Otro usuario ha
    // cambiado el registro …") when the row now holds other values (changed
    // meanwhile, or a new row that took its number). The cursor then stands
    // where a re-read put it.
    void comprobar() const;

private:
    engine::Dataset *m_tabla;
    QVariantList m_valores;   // the stored fields in the order of the dataset's fields
};
