// The process-wide refresher of self-refreshing tables: the registered
// tables, their change callbacks, the pending list and the periodic check.
#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace engine {
class Database;
class Table;
}

// A table-changed callback on the folder of one table: while it lives, a
// change check of that folder that finds the table changed by another
// program calls the table's change method.
class TBDERefreshCallback {
public:
    TBDERefreshCallback(engine::Table &table, std::function<void()> cambio);
    ~TBDERefreshCallback();
    TBDERefreshCallback(const TBDERefreshCallback &) = delete;
    TBDERefreshCallback &operator=(const TBDERefreshCallback &) = delete;

    engine::Database &database() const { return *m_database; }

private:
    std::shared_ptr<engine::Database> m_database;  // folder watched (kept open while watched)
    int m_watchId = 0;                             // registration of the callback
};

// What the refresher keeps of a registered table.
struct TRefreshDataSetInfo {
    std::function<bool()> refrescar;                // re-reads the table; false when not in browse state
    std::unique_ptr<TBDERefreshCallback> callback;  // change callback, or none
    QString sqlName;                                // table watched
    qint64 version = -1;                            // table version seen by the last round-robin read
};

class TRefresher : public QObject {
    Q_OBJECT
public:
    using RefreshMethod = std::function<bool()>;
    using ChangeMethod = std::function<void()>;

    TRefresher();
    ~TRefresher() override;

    // Registers a table once: a second call for the same table changes nothing.
    void registrar(engine::Table *table, RefreshMethod refrescar, ChangeMethod cambio);
    // Removes the table, its callback and every pending entry of it.
    void desregistrar(engine::Table *table);
    // Puts a table on the pending list unless it is there already.
    void marcarpendiente(engine::Table *table);
    // Refreshes the pending tables that can be refreshed now; the others stay.
    void procesarpendientes();
    // True when a dataset linked to table as detail (directly or through
    // other details) is in edit or insert state.
    static bool detalleeneditando(engine::Table *table);

    // The periodic pass (every intervalo() ms) and the pass when the
    // application becomes active; public so that callers can run them at once.
    void tick();
    void alactivar();
    void aldesactivar();

    bool activa() const { return m_activa; }
    const QList<engine::Table *> &registradas() const { return m_registradas; }
    const QList<engine::Table *> &pendientes() const { return m_pendientes; }
    int intervalo() const { return m_timer.interval(); }
    void setintervalo(int ms) { m_timer.setInterval(ms); }

private:
    void comprobarcambios();
    void leerversion(int position);

    QList<engine::Table *> m_registradas;                      // registered tables
    std::vector<std::unique_ptr<TRefreshDataSetInfo>> m_infos; // at the same positions
    QList<engine::Table *> m_pendientes;                       // changed, not yet refreshed
    bool m_activa = true;                                      // the application is active
    int m_posicion = 0;                                        // round-robin position
    QTimer m_timer;                                            // the periodic pass
};

// The refresher, created on first use and freed when the application ends.
TRefresher &refresher();
// The refresher when it exists (nullptr after the application ended).
TRefresher *refresherexistente();
