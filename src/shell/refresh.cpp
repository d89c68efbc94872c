// Self-refreshing tables: registration with the refresher while open, and the
// re-read the refresher asks for.
#include "refresh.h"

#include "refreshr.h"

TSelfRefreshTable::TSelfRefreshTable(QObject *parent) : engine::Table(parent) {}

TSelfRefreshTable::~TSelfRefreshTable()
{
    // Removes the table from the refresher's lists, whose callbacks capture this table.
    UnregisterRefresh();
}

void TSelfRefreshTable::setSelfRefreshEnabled(bool enabled)
{
    if (enabled == m_selfRefreshEnabled)
        return;
    m_selfRefreshEnabled = enabled;
    // A closed table only stores the flag; sourceOpened registers it when it opens.
    if (!isActive())
        return;
    if (enabled)
        RegisterRefresh();
    else
        UnregisterRefresh();
}

bool TSelfRefreshTable::refrescar()
{
    // Outside Browse, nothing is re-read and false keeps the table on the pending list.
    if (state() != engine::DatasetState::Browse)
        return false;
    disableControls();
    // The controls are enabled again on both paths; an exception still reaches the caller.
    try {
        refresh();  // fires beforeRefresh and afterRefresh around the re-read
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
    return true;
}

void TSelfRefreshTable::tablacambiada()
{
    refresher().marcarpendiente(this);
}

void TSelfRefreshTable::sourceOpened()
{
    RegisterRefresh();
    engine::Table::sourceOpened();
}

void TSelfRefreshTable::sourceClosing()
{
    UnregisterRefresh();
    engine::Table::sourceClosing();
}

void TSelfRefreshTable::RegisterRefresh()
{
    if (!m_selfRefreshEnabled)
        return;
    // Both lambdas capture this; they remain valid because closing and destruction unregister the
    // table.
    refresher().registrar(this, [this] { return refrescar(); }, [this] { tablacambiada(); });
}

void TSelfRefreshTable::UnregisterRefresh()
{
    // refresherexistente does not create a refresher, so unregistering after it was freed does
    // nothing.
    if (TRefresher *r = refresherexistente())
        r->desregistrar(this);
}
