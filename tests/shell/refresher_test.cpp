// Self-refreshing tables with another program writing to the same company
// folder: the 10-second pass, the pending list and the edit rules.
#include "shellfixture.h"

#include "shell/datos.h"
#include "shell/refresh.h"
#include "shell/refreshr.h"

#include "engine/field.h"

#include <QGuiApplication>

namespace {

// Counts the re-reads of a dataset and checks their order.
struct Contador {
    // Hooks both refresh callbacks of the dataset, replacing any set before. The lambdas capture
    // this, so the counter has to outlive every refresh of the dataset it watches.
    explicit Contador(engine::Dataset &d)
    {
        d.beforeRefresh = [this](engine::Dataset &) { ++antes; };
        d.afterRefresh = [this](engine::Dataset &) {
            ++despues;
            // ordenado stays true only while each afterRefresh follows its own beforeRefresh.
            // After one clean re-read antes and despues are both 1; an afterRefresh without a
            // before would leave despues above antes and clear the flag for good.
            ordenado = ordenado && antes == despues;
        };
    }
    // Calls of beforeRefresh and afterRefresh so far; the tests read despues as the number of
    // completed re-reads.
    int antes = 0;
    int despues = 0;
    bool ordenado = true;
};

} // namespace

class RefresherTest : public ShellTest {
protected:
    // Opens a self-refreshing table on the company alias. Opening is what puts it in the
    // refresher's list, so callers get a table that is already followed.
    std::unique_ptr<TSelfRefreshTable> tabla(const QString &file)
    {
        auto t = std::make_unique<TSelfRefreshTable>();
        t->setObjectName(QStringLiteral("t"));
        t->setDatabaseName(aliasempresa);
        t->setTableName(file);
        t->open();
        return t;
    }
};

TEST_F(RefresherTest, BrowsingTableRereadsOnTheFirstTickAfterAnotherProgramPosts)
{
    auto tipov = tabla(QStringLiteral("tipov.db"));
    addRow(*tipov, {"Codigo", 1, "Nombre", "Piso"});
    addRow(*tipov, {"Codigo", 2, "Nombre", "Local"});
    tipov->first();
    Contador c(*tipov);
    // No program has written to the file yet, so the tick must not re-read and despues stays 0.
    refresher().tick();
    EXPECT_EQ(c.despues, 0);  // nothing changed elsewhere

    // The peer runs as a separate process on the company folder, so this table learns of the new
    // row only through the refresher's pass.
    ASSERT_TRUE(peer({"append", "tipov.db", "Codigo=3", "Nombre=Garaje"}));
    refresher().tick();
    EXPECT_EQ(c.despues, 1);
    EXPECT_TRUE(c.ordenado);
    // Three rows after the re-read, while the cursor stays on Codigo 1, where first() left it.
    EXPECT_EQ(tipov->recordCount(), 3);
    // The current record is kept.
    EXPECT_EQ(tipov->fieldByName(QStringLiteral("Codigo")).asInteger(), 1);
    // A successful re-read takes the table off the pending list.
    EXPECT_TRUE(refresher().pendientes().isEmpty());

    // A change of a record already shown is read too.
    ASSERT_TRUE(peer({"edit", "tipov.db", "Codigo", "1", "Nombre=Ático"}));
    refresher().tick();
    EXPECT_EQ(tipov->fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Ático"));
}

TEST_F(RefresherTest, EditingTableStaysPendingUntilItReturnsToBrowse)
{
    auto tipov = tabla(QStringLiteral("tipov.db"));
    addRow(*tipov, {"Codigo", 1, "Nombre", "Piso"});
    Contador c(*tipov);
    // Being in edit keeps the table from being re-read. Two ticks still leave despues at 0, and
    // the table is listed as pending exactly once, not once per tick.
    tipov->edit();
    ASSERT_TRUE(peer({"append", "tipov.db", "Codigo=2", "Nombre=Local"}));
    refresher().tick();
    refresher().tick();
    EXPECT_EQ(c.despues, 0);
    EXPECT_EQ(refresher().pendientes().count(tipov.get()), 1);

    // Cancelling returns the table to browse, so the next tick re-reads it once and empties the
    // pending list.
    tipov->cancel();
    refresher().tick();
    EXPECT_EQ(c.despues, 1);
    EXPECT_EQ(tipov->recordCount(), 2);
    EXPECT_TRUE(refresher().pendientes().isEmpty());
}

TEST_F(RefresherTest, MasterWaitsWhileItsDetailIsEdited)
{
    // creardm1 builds the data module that TearDown frees with liberardm1. Appending on cvivien is
    // what makes detalleeneditando report vivien as having a detail in edit.
    creardm1();
    addRow(*dm1->vivien, {"Codigo", 1, "Descipcion", "Piso"});
    Contador c(*dm1->vivien);
    dm1->cvivien->append();
    // inmuebles.DB is the file behind vivien and vivien1.
    ASSERT_TRUE(peer({"append", "inmuebles.DB", "Codigo=2", "Descipcion=Local"}));
    refresher().tick();
    EXPECT_EQ(c.despues, 0);
    EXPECT_TRUE(refresher().pendientes().contains(dm1->vivien));
    EXPECT_TRUE(TRefresher::detalleeneditando(dm1->vivien));

    dm1->cvivien->cancel();
    EXPECT_FALSE(TRefresher::detalleeneditando(dm1->vivien));
    // With the detail back in browse, the pending master is re-read on this tick.
    refresher().tick();
    EXPECT_EQ(c.despues, 1);
    EXPECT_EQ(dm1->vivien->recordCount(), 2);
    // The second cursor on the same file follows as well.
    EXPECT_EQ(dm1->vivien1->recordCount(), 2);
}

TEST_F(RefresherTest, RegisteringTwiceChangesNothingAndUnregisteringDropsPending)
{
    auto tipov = tabla(QStringLiteral("tipov.db"));
    const int antes = refresher().registradas().size();
    int refrescos = 0;
    // The table was already registered when it opened, so a second registrar adds no entry. The
    // refresh callback given here is never run.
    refresher().registrar(tipov.get(), [&] { ++refrescos; return true; }, [] {});
    EXPECT_EQ(refresher().registradas().size(), antes);
    EXPECT_EQ(refresher().registradas().count(tipov.get()), 1);

    // Marking twice leaves a single pending entry.
    refresher().marcarpendiente(tipov.get());
    refresher().marcarpendiente(tipov.get());
    EXPECT_EQ(refresher().pendientes().count(tipov.get()), 1);
    // Unregistering also removes the pending mark, and the refresh callback was never called, so
    // refrescos is 0.
    refresher().desregistrar(tipov.get());
    EXPECT_FALSE(refresher().pendientes().contains(tipov.get()));
    EXPECT_FALSE(refresher().registradas().contains(tipov.get()));
    EXPECT_EQ(refrescos, 0);

    // Switched off while open, it no longer follows; back on, it does.
    tipov->setSelfRefreshEnabled(true);
    // Enabling a table that is already enabled does not bring it back after desregistrar. Only a
    // switch from off to on while it is open registers it again, and switching on a closed table
    // registers nothing.
    EXPECT_FALSE(refresher().registradas().contains(tipov.get()));
    tipov->setSelfRefreshEnabled(false);
    tipov->setSelfRefreshEnabled(true);
    EXPECT_TRUE(refresher().registradas().contains(tipov.get()));
    tipov->setSelfRefreshEnabled(false);
    EXPECT_FALSE(refresher().registradas().contains(tipov.get()));
    tipov->close();
    tipov->setSelfRefreshEnabled(true);
    EXPECT_FALSE(refresher().registradas().contains(tipov.get()));
}

TEST_F(RefresherTest, ClosedTableLeavesTheRefresher)
{
    auto tipov = tabla(QStringLiteral("tipov.db"));
    ASSERT_TRUE(refresher().registradas().contains(tipov.get()));
    refresher().marcarpendiente(tipov.get());
    // Closing removes both the registration and the pending mark; reopening registers the table
    // again.
    tipov->close();
    EXPECT_FALSE(refresher().registradas().contains(tipov.get()));
    EXPECT_FALSE(refresher().pendientes().contains(tipov.get()));
    tipov->open();
    EXPECT_TRUE(refresher().registradas().contains(tipov.get()));
    // Destroying the table must leave the refresher with no entries at all, since the fixture
    // registers nothing else.
    tipov.reset();
    EXPECT_EQ(refresher().registradas().size(), 0);
}

TEST_F(RefresherTest, FailedRefreshLeavesThePendingListSilently)
{
    auto tipov = tabla(QStringLiteral("tipov.db"));
    // beforeRefresh throws, so the re-read fails. The tick has to absorb the error: the pending
    // list is emptied, no message goes through the scripted UI, and the controls are enabled
    // again.
    tipov->beforeRefresh = [](engine::Dataset &) { throw engine::EngineError(engine::DatabaseError); };
    ASSERT_TRUE(peer({"append", "tipov.db", "Codigo=2", "Nombre=Local"}));
    refresher().tick();
    EXPECT_TRUE(refresher().pendientes().isEmpty());
    EXPECT_TRUE(ui->shown().isEmpty());
    // The controls are not left held back.
    EXPECT_FALSE(tipov->controlsDisabled());
}

TEST_F(RefresherTest, ActivationRefreshesAtOnceAndRunsEveryTenSeconds)
{
    auto tipov = tabla(QStringLiteral("tipov.db"));
    Contador c(*tipov);
    // intervalo is in milliseconds; 10000 is the 10-second pass.
    EXPECT_EQ(refresher().intervalo(), 10000);
    refresher().aldesactivar();
    EXPECT_FALSE(refresher().activa());
    ASSERT_TRUE(peer({"append", "tipov.db", "Codigo=5", "Nombre=Chalet"}));
    // alactivar runs a pass at once, so despues reaches 1 without any call to tick.
    refresher().alactivar();
    EXPECT_TRUE(refresher().activa());
    EXPECT_EQ(c.despues, 1);
    EXPECT_EQ(tipov->recordCount(), 1);

    // The pass also runs from the event loop on its own timer.
    ASSERT_TRUE(peer({"append", "tipov.db", "Codigo=6", "Nombre=Oficina"}));
    // Shortening the interval to 20 ms lets the event loop's timer run the pass. qWaitFor
    // processes events for up to 5 s until the second re-read, and the interval is then set back
    // to 10000.
    refresher().setintervalo(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.despues == 2; }, 5000));
    refresher().setintervalo(10000);
    EXPECT_EQ(tipov->recordCount(), 2);
}
