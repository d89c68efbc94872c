// A snapshot of a table's state and edit buffer taken before a save, to put
// the table back as it was when the save's transaction is rolled back.
#pragma once

#include "engine/dataset.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace engine { class Table; }

class Estado {
public:
    // Takes the state of t and the values of its stored fields; campoclave
    // (";"-separated) names the key that finds an edited row again.
    Estado(engine::Table &t, const QString &campoclave);

    // After a rollback: cancels what t holds, re-reads it and puts it back
    // into the state it had (inserting, or editing the same row) with the
    // values it had. A table that was browsing is only re-read.
    void reponer(engine::Table &t) const;

    engine::DatasetState estado() const { return m_estado; }

private:
    engine::DatasetState m_estado = engine::DatasetState::Browse;   // state before the save
    QList<QPair<QString, QVariant>> m_antes;                         // stored fields' values
    QString m_campoclave;                                            // key fields
    QVariant m_clave;                                                // key of an edited row
};
