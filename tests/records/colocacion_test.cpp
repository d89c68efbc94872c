// Where browse windows open inside the main window's area: one after another
// they cascade from the top left and stay inside it, at the sizes of the
// office's screens; a stored place is kept while it still fits.
#include "recordsfixture.h"

#include "records/ventanasinmuebles.h"
#include "records/ventanasregistros.h"

#include "common/ficheroini.h"
#include "forms/windowplacement.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QTest>

using recordstest::RecordsTest;

namespace {

// Browse windows of different sizes, the largest ones among them.
const char *const kVentanas[] = {"Tbrwcli", "Tbrwvivien", "Tbrwprov", "Tbrwcontacto", "Tbrwfam"};

class ColocacionTest : public RecordsTest, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        registrarventanasregistros(WindowOpeners::add);
        registrarventanasinmuebles();
        // The area the main window leaves below its menu, its two toolbars
        // and above its status bar, on a screen of the size given.
        const QSize pantalla = GetParam();
        area.resize(pantalla.width(), pantalla.height() - 160);
        area.show();
        setareamdi(&area);
    }
    void TearDown() override
    {
        area.closeAllSubWindows();
        QApplication::processEvents();
        setareamdi(nullptr);
        WindowOpeners::clear();
        RecordsTest::TearDown();
    }

    QMdiSubWindow *abrir(const char *clase)
    {
        EXPECT_TRUE(WindowOpeners::open(QString::fromLatin1(clase)));
        QApplication::processEvents();
        // The frame just opened (without a focused main window the area
        // need not make it the active one).
        const QList<QMdiSubWindow *> marcos = area.subWindowList(QMdiArea::CreationOrder);
        return marcos.isEmpty() ? nullptr : marcos.last();
    }

    QMdiArea area;
};

TEST_P(ColocacionTest, OneAfterAnotherTheyCascadeInsideTheArea)
{
    const QRect dentro = area.viewport()->rect();
    const int paso = area.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, area.activeSubWindow());
    QList<QRect> sitios;
    for (const char *clase : kVentanas) {
        QMdiSubWindow *marco = abrir(clase);
        ASSERT_NE(marco, nullptr) << clase;
        EXPECT_TRUE(dentro.contains(marco->geometry()))
            << clase << " at " << marco->x() << "," << marco->y() << " " << marco->width() << "x"
            << marco->height() << " in " << dentro.width() << "x" << dentro.height();
        sitios << marco->geometry();
        // The program's own icon on the frame, not Qt's.
        EXPECT_EQ(marco->windowIcon().name(), "user-home");
    }
    // The first at the top left, the next one step down and right of it
    // unless that would take it out.
    EXPECT_EQ(sitios[0].topLeft(), QPoint(0, 0));
    const QPoint segundo(std::min(paso, dentro.width() - sitios[1].width()),
                         std::min(paso, dentro.height() - sitios[1].height()));
    EXPECT_EQ(sitios[1].topLeft(), QPoint(std::max(0, segundo.x()), std::max(0, segundo.y())));
}

TEST_P(ColocacionTest, AStoredPlaceIsKeptWhileItFits)
{
    const QRect dentro = area.viewport()->rect();
    // A place that fits, and one that runs off the right-hand side.
    const QRect cabe(40, 30, std::min(500, dentro.width() - 40), std::min(300, dentro.height() - 30));
    IniFile ini(WindowPlacement().filePath());
    for (auto [seccion, sitio] : {std::pair{"Tbrwcli", cabe}, std::pair{"Tbrwvivien", QRect(dentro.width() - 200, 0, 900, 300)}}) {
        ini.writeInteger(QString::fromLatin1(seccion), "Left", sitio.x());
        ini.writeInteger(QString::fromLatin1(seccion), "Top", sitio.y());
        ini.writeInteger(QString::fromLatin1(seccion), "Width", sitio.width());
        ini.writeInteger(QString::fromLatin1(seccion), "Height", sitio.height());
        ini.writeInteger(QString::fromLatin1(seccion), "State", 0);
    }
    ini.save();
    EXPECT_EQ(abrir("Tbrwcli")->geometry(), cabe);
    QMdiSubWindow *vivien = abrir("Tbrwvivien");
    EXPECT_TRUE(dentro.contains(vivien->geometry()));
    EXPECT_EQ(vivien->pos(), QPoint(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Pantallas, ColocacionTest, ::testing::Values(QSize(1366, 768), QSize(1600, 1000)));

} // namespace
