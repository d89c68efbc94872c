// Pictures of the pending-receipts and cash windows on a large company, for
// a look by eye at how they open: run only when NUVRA_CAPTURAS names a folder
// for the pictures and NUVRA_EMPRESA_GRANDE a company folder (one written by
// alquileres_bench, say). Each window is opened through the main window's
// menu as a user does, and the time until it is shown and idle is printed.
#include "cobrosfixture.h"
#include "capturas.h"

#include "billing/caixabrw.h"
#include "billing/penbrw.h"

#include "shell/datos.h"
#include "shell/ventanas.h"
#include "shell/wndprincipal.h"

#include "engine/session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiSubWindow>

#include <cstdio>

namespace {

using cobrostest::CobrosTest;

class EmpresaGrandeCapturasTest : public ConCapturas<CobrosTest> {
protected:
    void SetUp() override
    {
        empresa = qEnvironmentVariable("NUVRA_EMPRESA_GRANDE");
        if (empresa.isEmpty())
            GTEST_SKIP() << "NUVRA_EMPRESA_GRANDE not set";
        ConCapturas::SetUp();
        if (carpeta.isEmpty())
            return;
        liberardm1();
        engine::Session::instance().modifyAlias(aliasempresa, {QStringLiteral("PATH=") + empresa});
        creardm1();
        principal = new Twndprincipal;
        principal->resize(1400, 900);
        principal->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        if (carpeta.isEmpty())
            return;
        CobrosTest::TearDown();
        setareamdi(nullptr);
    }

    // Opens the window of that menu item and tells how long it took to be
    // shown with nothing left to do.
    template <class Ventana>
    Ventana *abrir(const QString &texto)
    {
        QElapsedTimer t;
        t.start();
        cobrostest::menu(principal, texto);
        QApplication::processEvents();
        Ventana *w = ventanasabiertas<Ventana>().value(0);
        if (!w)
            return nullptr;
        if (auto *marco = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            marco->showMaximized();
        QApplication::processEvents();
        std::printf("%-24s opened in %lld ms\n", qPrintable(texto), (long long)t.elapsed());
        std::fflush(stdout);
        return w;
    }

    Twndprincipal *principal = nullptr;
    QString empresa;
};

TEST_F(EmpresaGrandeCapturasTest, CobrosPendientesYCaja)
{
    Tbrwpen *pen = abrir<Tbrwpen>("Cobros pendientes");
    ASSERT_TRUE(pen);
    EXPECT_NE(pen->findChild<QLabel *>("saldo")->text(), "0,00");
    guardar(principal, "empresagrande_tbrwpen");
    pen->close();
    QApplication::processEvents();

    Tbrwcaixa *caja = abrir<Tbrwcaixa>("Movimientos de caja");
    ASSERT_TRUE(caja);
    guardar(principal, "empresagrande_tbrwcaixa");
}

} // namespace
