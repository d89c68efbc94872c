// The refresher of self-refreshing tables: change callbacks on the tables'
// folders, the pending list, the 10-second pass and the activation pass.
#include "refreshr.h"

#include "engine/database.h"
#include "engine/session.h"
#include "engine/table.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace {

// Created on first use by refresher() and freed by liberarrefresher.
TRefresher *instancia = nullptr;

void liberarrefresher()
{
    delete instancia;
    // Reset to null, so refresherexistente reports no refresher afterwards.
    instancia = nullptr;
}

} // namespace

TBDERefreshCallback::TBDERefreshCallback(engine::Table &table, std::function<void()> cambio)
    : m_database(engine::Database::open(table.database().folder()))
{
    // The watcher ignores the name it is given and just calls cambio.
    m_watchId = m_database->watchTable(table.sqlName(),
                                       [cambio = std::move(cambio)](const QString &) { cambio(); });
}

TBDERefreshCallback::~TBDERefreshCallback()
{
    m_database->unwatch(m_watchId);
}

TRefresher::TRefresher()
{
    m_timer.setInterval(10000);
    connect(&m_timer, &QTimer::timeout, this, &TRefresher::tick);
    m_timer.start();
    // Only a GUI application reports state changes; otherwise the timer alone drives the passes.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                alactivar();
            else
                aldesactivar();
        });
    }
}

TRefresher::~TRefresher()
{
    m_timer.stop();
    // Clearing m_infos destroys each callback, which removes its watch.
    m_infos.clear();
    m_registradas.clear();
    m_pendientes.clear();
}

void TRefresher::registrar(engine::Table *table, RefreshMethod refrescar, ChangeMethod cambio)
{
    // A second registration of the same table is ignored, and the first methods stay.
    if (m_registradas.contains(table))
        return;
    auto info = std::make_unique<TRefreshDataSetInfo>();
    info->refrescar = std::move(refrescar);
    info->sqlName = table->sqlName();
    // DBF tables, and calls without a change method, get no watcher.
    if (cambio && !table->isDbf())
        info->callback = std::make_unique<TBDERefreshCallback>(*table, std::move(cambio));
    // m_registradas and m_infos stay parallel: the same index describes the same table in both.
    m_registradas.append(table);
    m_infos.push_back(std::move(info));
}

void TRefresher::desregistrar(engine::Table *table)
{
    const int i = m_registradas.indexOf(table);
    if (i >= 0) {
        m_registradas.removeAt(i);
        m_infos.erase(m_infos.begin() + i);
    }
    // A table is also dropped from the pending list, even when it was not registered.
    m_pendientes.removeAll(table);
}

void TRefresher::marcarpendiente(engine::Table *table)
{
    if (!m_pendientes.contains(table))
        m_pendientes.append(table);
}

bool TRefresher::detalleeneditando(engine::Table *table)
{
    return table->hasDetailEditing();
}

// A table with a detail being edited, or whose refresh returns false, stays pending and is tried
// again on the next pass. A finished or failed table leaves the list.
void TRefresher::procesarpendientes()
{
    int i = 0;
    while (i < m_pendientes.size()) {
        engine::Table *table = m_pendientes.at(i);
        bool done = false;
        try {
            if (!detalleeneditando(table)) {
                const int r = m_registradas.indexOf(table);
                // A table no longer registered has nothing left to refresh.
                done = r < 0 || m_infos[r]->refrescar();
            }
        } catch (...) {
            done = true;  // a failed refresh is dropped, without a message
        }
        if (done) {
            // The refresh may have changed the list, so an entry is removed only if this table is
            // still at i.
            if (i < m_pendientes.size() && m_pendientes.at(i) == table)
                m_pendientes.removeAt(i);
        } else {
            ++i;
        }
    }
}

void TRefresher::comprobarcambios()
{
    try {
        engine::Session::instance().checkForChanges();
    } catch (...) {
        // the check reports nothing; the next pass tries again
    }
}

void TRefresher::leerversion(int position)
{
    // position indexes both parallel lists.
    engine::Table *table = m_registradas.at(position);
    // A version is read only while the table is in Browse.
    if (table->state() != engine::DatasetState::Browse)
        return;
    try {
        TRefreshDataSetInfo &info = *m_infos[position];
        info.version = table->database().tableVersion(info.sqlName);
    } catch (...) {
    }
}

void TRefresher::tick()
{
    comprobarcambios();
    if (!m_registradas.isEmpty()) {
        // Moves one table forward each tick and wraps to 0. With 3 tables, each version is read
        // every 30 seconds.
        if (++m_posicion >= m_registradas.size())
            m_posicion = 0;
        leerversion(m_posicion);
    }
    if (!m_pendientes.isEmpty())
        procesarpendientes();
}

void TRefresher::alactivar()
{
    m_activa = true;
    comprobarcambios();
    // On activation, every table's version is read at once, rather than one per tick.
    for (int i = 0; i < m_registradas.size(); ++i)
        leerversion(i);
    if (!m_pendientes.isEmpty())
        procesarpendientes();
}

void TRefresher::aldesactivar()
{
    m_activa = false;
}

TRefresher &refresher()
{
    if (!instancia) {
        instancia = new TRefresher;
        // The post routine is added at most once, and only when an application object exists.
        static bool rutina = false;  // freed when the application object goes
        if (!rutina && QCoreApplication::instance()) {
            qAddPostRoutine(liberarrefresher);
            rutina = true;
        }
    }
    return *instancia;
}

TRefresher *refresherexistente()
{
    return instancia;
}
