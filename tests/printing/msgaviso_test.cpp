/*
 * Checks the waiting window that AvisoEspera shows on construction: its title and message, a busy
 * progress bar and no close button. Further tests show that the user cannot close it, while the
 * AvisoEspera's destruction, even during exception unwinding, or an earlier cerrar call does. An
 * optional test saves a screenshot.
 */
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
    // A maximum of 0 puts QProgressBar into its busy, indeterminate mode.
    EXPECT_EQ(w->dibujo->maximum(), 0); // busy indicator running
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(Tmsgaviso, UserCannotCloseItButItsCallerAlwaysDoes)
{
    // QPointer turns null when the window is deleted, so the check can still run after aviso has
    // gone out of scope.
    QPointer<Tmsgaviso> seen;
    try {
        AvisoEspera aviso;
        seen = aviso.ventana();
        // Neither Escape nor close() hides the window.
        QTest::keyClick(seen, Qt::Key_Escape);
        seen->close();
        EXPECT_TRUE(seen->isVisible());
        throw std::runtime_error("la consulta falló");
    } catch (const std::runtime_error &) {
    }
    // The exception unwound aviso, and that deleted the window.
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

namespace {

// Under a display (xvfb-run) with NUVRA_AVISO_SHOT set, saves the window to
// that file so it can be looked at.
TEST(Tmsgaviso, Screenshot)
{
    // Skipped unless the variable names a file to save to.
    const QString shot = qEnvironmentVariable("NUVRA_AVISO_SHOT");
    if (shot.isEmpty())
        GTEST_SKIP() << "set NUVRA_AVISO_SHOT to save a screenshot";
    AvisoEspera aviso;
    // Gives the event loop time to paint the window before grabbing it.
    QTest::qWait(300);
    EXPECT_TRUE(aviso.ventana()->grab().save(shot));
}

} // namespace
