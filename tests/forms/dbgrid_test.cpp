/*
 * Checks DBGrid, DBNavigator and WindowPlacement against the fixture table. The grid's model has
 * one row per record and one column per GridColumn. Cursor moves made in code must move the grid's
 * current row, and clicks or keys in the grid must move the dataset cursor. Navigator buttons move
 * the cursor and enable or disable from its position. WindowPlacement writes window sizes and grid
 * column widths to an ini file under the test's config folder, and reads them back onto a new
 * window with the same object names.
 */
#include "formsfixture.h"

#include "forms/dbgrid.h"
#include "forms/dbnavigator.h"
#include "forms/windowplacement.h"

#include "common/ficheroini.h"
#include "engine/field.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using formstest::FormsTest;

namespace {

// Model coordinates are zero-based. The point is only meaningful for a visible cell of a shown
// grid.
QPoint cellCentre(DBGrid &grid, int row, int column)
{
    return grid.visualRect(grid.model()->index(row, column)).center();
}

} // namespace

TEST_F(FormsTest, GridShowsTheRangeAndFollowsTheCursorBothWays)
{
    fill(30);
    DBGrid grid;
    grid.resize(500, 300);
    grid.setDataset(gente.get());
    grid.setColumns({GridColumn("Codigo", "Código", 60), GridColumn("Nombre")});
    grid.show();

    ASSERT_EQ(grid.model()->rowCount(), 30);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "Código");
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "Nombre");
    EXPECT_EQ(grid.columnWidth(0), 60);
    EXPECT_EQ(grid.model()->index(29, 1).data().toString(), "NOMBRE30");
    EXPECT_EQ(grid.currentIndex().row(), 0);

    // Grid row 3 is the fourth record, so Codigo is 4.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 3, 1));
    EXPECT_EQ((*gente)["Codigo"].asInteger(), 4);

    gente->last();
    EXPECT_EQ(grid.currentIndex().row(), 29);

    grid.setFocus();
    // Up from the last row, 29, goes to row 28, which holds Codigo 29.
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ((*gente)["Codigo"].asInteger(), 29);

    // A range shrinks the rows; cancelling it brings them back.
    gente->setRange(QVariant(5), QVariant(9));
    // The range 5..9 on the key keeps five records, and the first shows Codigo "5".
    EXPECT_EQ(grid.model()->rowCount(), 5);
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), "5");
    gente->cancelRange();
    EXPECT_EQ(grid.model()->rowCount(), 30);

    // A changed order is the grid's order.
    gente->setIndexName("nom");
    // The "nom" index sorts names as text, so NOMBRE1, NOMBRE10, NOMBRE11 come first and row 1 is
    // NOMBRE10.
    EXPECT_EQ(grid.model()->index(1, 1).data().toString(), "NOMBRE10");
}

TEST_F(FormsTest, GridShowsEditsInsertsAndDeletes)
{
    fill(3);
    DBGrid grid;
    grid.setDataset(gente.get());
    grid.setColumns({GridColumn("Codigo"), GridColumn("Nombre")});
    grid.show();

    gente->edit();
    (*gente)["Nombre"].setAsString("EDITADO");
    EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "EDITADO");
    gente->post();

    gente->append();
    // The appended record shows as a fourth row at once and becomes the current row.
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    (*gente)["Codigo"].setAsInteger(9);
    (*gente)["Nombre"].setAsString("NUEVO");
    EXPECT_EQ(grid.model()->index(3, 1).data().toString(), "NUEVO");
    gente->post();
    // Codigo 9 sorts after 3, so after post the new record stays at row 3.
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(grid.model()->index(3, 1).data().toString(), "NUEVO");

    gente->first();
    gente->deleteRecord();
    // Deleting the first record shifts the rows up, so row 0 now holds Codigo 2.
    EXPECT_EQ(grid.model()->rowCount(), 3);
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), "2");
}

TEST_F(FormsTest, CheckBoxColumnsStoreSOrNAndPost)
{
    fill(3);
    DBGrid grid;
    grid.resize(400, 200);
    grid.setDataset(gente.get());
    GridColumn activo("Activo", "Activo", 60);
    activo.checkBox = true;
    grid.setColumns({GridColumn("Codigo"), activo});
    grid.show();

    const QModelIndex second = grid.model()->index(1, 1);
    EXPECT_EQ(second.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // A check box column gives a check state and no display text.
    EXPECT_FALSE(second.data(Qt::DisplayRole).isValid());
    // Setting the check posts at once: the dataset is back in Browse, the cursor is on the clicked
    // record (Codigo 2), and Activo holds "N".
    ASSERT_TRUE(grid.model()->setData(second, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(gente->state(), engine::DatasetState::Browse);
    EXPECT_EQ((*gente)["Codigo"].asInteger(), 2);
    EXPECT_EQ((*gente)["Activo"].asString(), "N");
    EXPECT_EQ(second.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    grid.setDataReadOnly(true);
    // Once the grid is read-only, the cell is no longer user-checkable.
    EXPECT_FALSE(grid.model()->flags(second) & Qt::ItemIsUserCheckable);
}

TEST_F(FormsTest, EnterAndDoubleClickActivateTheRowOtherKeysGoToTheWindow)
{
    fill(3);
    QWidget window;
    DBGrid grid(&window);
    grid.resize(300, 200);
    grid.setDataset(gente.get());
    window.show();
    QSignalSpy activated(&grid, &DBGrid::rowActivated);
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(activated.count(), 1);
    // The single click moves to row 1 first, so the double click activates that row.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 1, 0));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 1, 0));
    EXPECT_EQ(activated.count(), 2);
    EXPECT_EQ((*gente)["Codigo"].asInteger(), 2);

    // The grid does not accept a key it does not handle, so the key goes on to the parent window.
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, "+");
    QApplication::sendEvent(&grid, &plus);
    EXPECT_FALSE(plus.isAccepted());
}

TEST_F(FormsTest, NextColumnWrapsToTheFirst)
{
    fill(2);
    DBGrid grid;
    grid.setDataset(gente.get());
    grid.setColumns({GridColumn("Codigo"), GridColumn("Nombre"), GridColumn("Activo")});
    grid.show();
    grid.setSelectedColumn(0);
    // From column 0 of three, each step moves one to the right and wraps after column 2.
    const int expected[] = {1, 2, 0, 1};
    for (int step = 0; step < 4; ++step) {
        grid.selectNextColumn();
        EXPECT_EQ(grid.selectedColumn(), expected[step]) << "step " << step;
    }
    // Changing the column never moves the record.
    EXPECT_EQ((*gente)["Codigo"].asInteger(), 1);
}

TEST_F(FormsTest, TitleColoursDefaultToTheFixedColour)
{
    fill(1);
    DBGrid grid;
    grid.setDataset(gente.get());
    grid.setColumns({GridColumn("Codigo"), GridColumn("Nombre")});
    // Any column without a colour of its own reports this default.
    EXPECT_EQ(grid.titleColor("Nombre"), QColor(240, 202, 166));
    grid.setTitleColor("Nombre", Qt::yellow);
    EXPECT_EQ(grid.titleColor("Nombre"), QColor(Qt::yellow));
    EXPECT_EQ(grid.titleColor("Codigo"), QColor(240, 202, 166));
}

TEST_F(FormsTest, GridReadsAFarRowOfALargeTable)
{
    fill(500);
    DBGrid grid;
    grid.setDataset(gente.get());
    grid.setColumns({GridColumn("Codigo"), GridColumn("Nombre")});
    grid.show();
    EXPECT_EQ(grid.model()->index(450, 1).data().toString(), "NOMBRE451");
    EXPECT_EQ(grid.model()->index(3, 1).data().toString(), "NOMBRE4");
    // setRecNo is one-based, so record 451 is grid row 450.
    gente->setRecNo(451);
    EXPECT_EQ(grid.currentIndex().row(), 450);
}

TEST_F(FormsTest, NavigatorMovesAndReturnsToTheBookmark)
{
    fill(25);
    DBNavigator nav;
    nav.setDataset(gente.get());
    auto code = [&] { return (*gente)["Codigo"].asInteger(); };

    // At the first record Prior is off, and with no bookmark set GotoBookmark is off.
    EXPECT_FALSE(nav.button(DBNavigator::Prior)->isEnabled());
    EXPECT_FALSE(nav.button(DBNavigator::GotoBookmark)->isEnabled());
    struct Step { DBNavigator::Button button; int code; };
    // Pages are ten records here: 2 plus a page gives 12, and 25 less a page gives 15. The
    // bookmark set at 12 brings the cursor back there after other moves.
    const Step steps[] = {
        {DBNavigator::Next, 2},       {DBNavigator::NextPage, 12}, {DBNavigator::SetBookmark, 12},
        {DBNavigator::Last, 25},      {DBNavigator::PriorPage, 15}, {DBNavigator::Prior, 14},
        {DBNavigator::GotoBookmark, 12}, {DBNavigator::First, 1},
    };
    int n = 0;
    for (const Step &step : steps) {
        QTest::mouseClick(nav.button(step.button), Qt::LeftButton);
        EXPECT_EQ(code(), step.code) << "step " << n++;
    }
    // The bookmark outlives the jump, so GotoBookmark stays on.
    EXPECT_FALSE(nav.button(DBNavigator::First)->isEnabled());
    EXPECT_TRUE(nav.button(DBNavigator::GotoBookmark)->isEnabled());
    gente->last();
    EXPECT_FALSE(nav.button(DBNavigator::Next)->isEnabled());
    EXPECT_FALSE(nav.button(DBNavigator::Last)->isEnabled());
    EXPECT_TRUE(nav.button(DBNavigator::Prior)->isEnabled());
}

TEST_F(FormsTest, NavigatorForgetsABookmarkWhoseRecordIsGone)
{
    fill(5);
    DBNavigator nav;
    nav.setDataset(gente.get());
    gente->setRecNo(3);
    nav.press(DBNavigator::SetBookmark);
    gente->deleteRecord();
    gente->first();
    // The bookmarked record (Codigo 3) is gone, so the cursor stays on record 1 and the bookmark
    // is dropped.
    nav.press(DBNavigator::GotoBookmark);
    EXPECT_EQ((*gente)["Codigo"].asInteger(), 1);
    EXPECT_FALSE(nav.hasBookmark());
}

TEST_F(FormsTest, PlacementAndColumnWidthsSurviveARun)
{
    fill(2);
    // XDG_CONFIG_HOME was pointed at the test's config folder by the fixture, so the file lands
    // inside the temporary folder.
    const QString ini = path("config/nuvrarent/nuvrarents.ini");
    {
        QWidget window;
        window.setObjectName("Tbrwprueba");
        DBGrid *grid = new DBGrid(&window);
        grid->setObjectName("DBGrid1");
        grid->setDataset(gente.get());
        grid->setColumns({GridColumn("Codigo"), GridColumn("Nombre")});
        window.setGeometry(40, 50, 420, 330);
        window.show();
        grid->setColumnWidth(1, 177);
        WindowPlacement placement;
        EXPECT_EQ(placement.filePath(), ini);
        // The window is saved under its object name, and each grid column under a section named
        // window.grid, keyed by field name.
        placement.saveAll(&window);
    }
    // Read after the inner scope has destroyed the first window.
    IniFile file(ini);
    EXPECT_EQ(file.readInteger("Tbrwprueba", "Width"), 420);
    EXPECT_EQ(file.readInteger("Tbrwprueba.DBGrid1", "Nombre"), 177);

    QWidget window;
    window.setObjectName("Tbrwprueba");
    DBGrid *grid = new DBGrid(&window);
    grid->setObjectName("DBGrid1");
    grid->setDataset(gente.get());
    grid->setColumns({GridColumn("Codigo"), GridColumn("Nombre")});
    WindowPlacement placement;
    // The new window has never been shown, yet it takes the saved size and column width from the
    // matching names.
    placement.restoreAll(&window);
    EXPECT_EQ(window.width(), 420);
    EXPECT_EQ(window.height(), 330);
    EXPECT_EQ(grid->columnWidth(1), 177);

    QWidget unknown;
    unknown.setObjectName("Otra");
    unknown.resize(200, 100);
    // A window name with no saved section is not touched, and the call returns false.
    EXPECT_FALSE(placement.restoreWindow(&unknown));
    EXPECT_EQ(unknown.width(), 200);
}

TEST_F(FormsTest, PlacementFileNamesResolveInTheSettingsFolder)
{
    // A bare name resolves to config/nuvrarent/<name>.ini. A full path is used as given.
    EXPECT_EQ(WindowPlacement("ovantibill").filePath(), path("config/nuvrarent/ovantibill.ini"));
    EXPECT_EQ(WindowPlacement(path("x/y.ini")).filePath(), path("x/y.ini"));
}
