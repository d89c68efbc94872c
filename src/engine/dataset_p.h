// Engine internals: the private state of a dataset's cursor (its window of
// rows, edit buffer, calculated values and pending notifications).
#pragma once

#include <array>

#include "cursorsource_p.h"
#include "dataset.h"

#include <QHash>
#include <QPointer>

namespace engine {

struct Dataset::Private {
    std::unique_ptr<CursorSource> source;        // where the rows come from
    QList<int> sourceIndex;                      // per field: index into Row::values, -1 for calculated / lookup
    QList<FieldDef> extraFields;                 // calculated / lookup fields added by addField()
    bool hasComputed = false;                    // some field is calculated or lookup
    mutable QHash<QString, int> fieldsByName;    // names as callers spell them -> field; made again at open
    // The names asked for last, by the address of their text: a routine
    // asks with the same literal row after row, and a slot holding the
    // text keeps that address its own, so an equal address and length is
    // the same name without hashing it. Emptied with fieldsByName.
    struct NameSlot {
        QString name;
        int field = -1;
    };
    mutable std::array<NameSlot, 64> nameSlots;

    std::vector<Row> window;                     // contiguous rows of the order around the cursor
    int pos = -1;                                // current row in window; -1: no current record
    quint64 windowVersion = 0;                   // source version the window was read at
    bool lostCurrent = false;                    // a re-read found the current record deleted and moved on
    qint64 lostAt = 0;                           // row id the cursor moved on to then (0: none)

    QVariantList buffer;                         // edit buffer (stored values) in Edit / Insert
    QVariantList oldValues;                      // stored values when the edit began
    qint64 bufferId = 0;                         // row being edited; 0 in Insert
    qint64 lockedId = 0;                         // row this dataset holds locked; 0 none
    bool insertAtEnd = false;                    // append (true) or insert (false)

    QVariantList computed;                       // calculated / lookup values of the active record (per field)
    bool computedStale = false;                  // computed no longer matches the active record
    const QVariantList *visitValues = nullptr;   // stored values of a row being visited
    QVariantList *visitComputed = nullptr;       // its calculated values
    bool inCalc = false;                         // onCalcFields is running
    QHash<QString, QPointer<Dataset>> lookupSources;  // lower-case dataset name -> dataset

    mutable int count = -1;                      // cached recordCount()
    mutable quint64 countVersion = 0;            // source version of the cached count
    mutable int recNo = -1;                      // cached recNo()
    mutable quint64 recNoVersion = 0;            // its source version
    mutable qint64 recNoId = 0;                  // its row

    bool pendingData = false;                    // held-back dataChanged
    bool pendingScroll = false;                  // held-back scrolled
    bool pendingState = false;                   // held-back stateChanged

    // Stored value of field i of the active record (null when none).
    QVariant storedValue(int sourceIdx) const
    {
        if (visitValues)
            return visitValues->value(sourceIdx);
        if (!buffer.isEmpty())
            return buffer.value(sourceIdx);
        if (pos >= 0 && pos < int(window.size()))
            return window[pos].values.value(sourceIdx);
        return QVariant();
    }
};

} // namespace engine
