/*
 * Snapshots a table's state, the values of its writable data fields and, when it is editing, its
 * key. reponer can then cancel, re-read and bring the table back to inserting, or to editing the
 * same row, with those values.
 */
#include "estado.h"

#include "engine/field.h"
#include "engine/table.h"

Estado::Estado(engine::Table &t, const QString &campoclave)
    : m_estado(t.state())
    , m_campoclave(campoclave)
{
    for (const auto &f : t.fields())
        if (f->kind() == engine::FieldKind::Data && !f->isReadOnly())
            m_antes.append({f->name(), f->value()});
    if (m_estado == engine::DatasetState::Edit)
        m_clave = t.fieldValues(campoclave);
}

void Estado::reponer(engine::Table &t) const
{
    if (t.isEditing())
        t.cancel();
    t.refresh();
    if (m_estado == engine::DatasetState::Insert) {
        t.append();
    } else if (m_estado == engine::DatasetState::Edit) {
        t.locate(m_campoclave, m_clave);
        t.edit();
    } else {
        return;
    }
    for (const auto &[nombre, valor] : m_antes) {
        engine::Field &f = t.fieldByName(nombre);
        // Unchanged fields are left alone, so only the differing values are written back.
        if (f.value() != valor)
            f.setValue(valor);
    }
}
