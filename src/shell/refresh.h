// Self-refreshing tables: a table that re-reads itself when another user has
// changed it, watched by the process-wide refresher.
#pragma once

#include "engine/table.h"

// A table of the data modules that follows the changes other users make.
// While open (and SelfRefreshEnabled) it is registered with the refresher,
// which re-reads it when the engine reports a change of its table by another
// program, never while it or one of its details is being edited. The
// dataset's beforeRefresh and afterRefresh events frame every re-read.
class TSelfRefreshTable : public engine::Table {
    Q_OBJECT
public:
    explicit TSelfRefreshTable(QObject *parent = nullptr);
    ~TSelfRefreshTable() override;

    bool SelfRefreshEnabled() const { return m_selfRefreshEnabled; }
    // Stores the flag; on an open table registers (true) or unregisters (false).
    void setSelfRefreshEnabled(bool enabled);

    // Re-reads the table keeping the current record, with the controls held
    // back meanwhile. Only in browse state: false (and nothing done) otherwise.
    bool refrescar();
    // The engine reports a change of the table: it goes on the pending list.
    void tablacambiada();

protected:
    void sourceOpened() override;
    void sourceClosing() override;

    virtual void RegisterRefresh();
    virtual void UnregisterRefresh();

private:
    bool m_selfRefreshEnabled = true;  // follow other users' changes
};
