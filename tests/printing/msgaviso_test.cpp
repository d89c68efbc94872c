#include "printing/msgaviso.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <stdexcept>

namespace {

TEST(Tmsgaviso, ShowsItsTextAndMovesWhileTheWorkRuns)
{
    AvisoEspera aviso;
    Tmsgaviso *w = aviso.ventana();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Espere un momento ..."));
    EXPECT_EQ(w->Label1->text(), QStringLiteral("Preparando informe, espere por favor..."));
    EXPECT_EQ(w->dibujo->maximum(), 0); // busy indicator running
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(Tmsgaviso, UserCannotCloseItButItsCallerAlwaysDoes)
{
    QPointer<Tmsgaviso> seen;
    try {
        AvisoEspera aviso;
        seen = aviso.ventana();
        QTest::keyClick(seen, Qt::Key_Escape);
        seen->close();
        EXPECT_TRUE(seen->isVisible());
        throw std::runtime_error("la consulta falló");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(seen.isNull());
}

TEST(Tmsgaviso, ClosedEarlyByItsCaller)
{
    AvisoEspera aviso;
    QPointer<Tmsgaviso> w = aviso.ventana();
    aviso.cerrar();
    EXPECT_TRUE(w.isNull());
}

} // namespace
