// Pictures of the supplier-invoice and payment windows, opened from the main
// window, for a look by eye: written only when NUVRA_CAPTURAS names a folder
// (run under a real X server).
#include "pagosfixture.h"

#include "billing/frasprovbrw.h"
#include "billing/pagbrw.h"
#include "billing/penpbrw.h"

#include "shell/arranque.h"
#include "shell/ventanas.h"
#include "shell/wndprincipal.h"

#include <QDir>
#include <QPushButton>

namespace {

// Pictures are written only when NUVRA_CAPTURAS names a folder.
class PagosCapturasTest : public pagostest::PagosTest {
protected:
    void SetUp() override
    {
        // The variable is checked before the base SetUp. A skipped run returns from SetUp early
        // and builds no company at all.
        carpeta = qEnvironmentVariable("NUVRA_CAPTURAS");
        if (carpeta.isEmpty())
            GTEST_SKIP() << "NUVRA_CAPTURAS not set";
        PagosTest::SetUp();
        QDir().mkpath(carpeta);
    }

    // Waits 150 ms so pending paints finish, then grabs the widget into carpeta/nombre.png. The
    // expectation fails if the file cannot be saved.
    void guardar(QWidget *w, const QString &nombre)
    {
        QTest::qWait(150);
        EXPECT_TRUE(w->grab().save(carpeta + "/" + nombre + ".png"));
    }

    QString carpeta;
};

TEST_F(PagosCapturasTest, Ventanas)
{
    factura(1, "F-2026-0012", 1000, 2, 10);
    factura(2, "E/331", 245.8, 3, 11);
    factura(3, "POL-77", 380, 4);
    factura(1, "F-2026-0019", 125.4, 0, 10);
    // A 300 payment of F-2026-0012 from supplier 1, so the payment history has a row to show.
    fila(dm1->cobp, {{"Proveedor", 1}, {"Factura", "F-2026-0012"}, {"Importe", 300},
                     {"Fecha", QDate(2026, 4, 1)}, {"Comentario", "TRANSFERENCIA"}});

    fijacarpetaprograma();
    Twndprincipal principal;
    principal.resize(1280, 800);
    principal.show();
    QApplication::setActiveWindow(&principal);
    principal.abre("Tbrwfrasprov", "Facturas de gastos");
    Tbrwfrasprov *frasprov = ventanasabiertas<Tbrwfrasprov>().value(0);
    ASSERT_NE(frasprov, nullptr);
    // Maximized only when the browse sits in an MDI subwindow, so the main-window picture shows it
    // at full size.
    if (auto *marco = qobject_cast<QMdiSubWindow *>(frasprov->parentWidget()))
        marco->showMaximized();
    guardar(&principal, "tbrwfrasprov");

    ASSERT_TRUE(dm1->fpro->locate("FACTURA", "F-2026-0012"));
    // Registered before the click that opens the modal dialog. The handler captures the dialog and
    // rejects it. The qualified QDialog::done call skips any override in the dialog class.
    pagostest::alaparecer([this](QWidget *d) {
        guardar(d, "tdlgfraprov");
        static_cast<QDialog *>(d)->QDialog::done(QDialog::Rejected);
    });
    frasprov->editarClick();
    dm1->fpro->cancel();
    ui->answerMessage(MessageButton::Yes);

    principal.abre("Tbrwpenp", "Pagos pendientes");
    Tbrwpenp *penp = ventanasabiertas<Tbrwpenp>().value(0);
    ASSERT_NE(penp, nullptr);
    if (auto *marco = qobject_cast<QMdiSubWindow *>(penp->parentWidget()))
        marco->showMaximized();
    guardar(&principal, "tbrwpenp");

    dm1->penp->first();
    pagostest::alaparecer([this](QWidget *d) {
        guardar(d, "tdlgpenp_pago");
        static_cast<QDialog *>(d)->QDialog::done(QDialog::Rejected);
    });
    // Cobrar opens the payment dialog and Editar the pending-payment dialog. Each is captured and
    // rejected in turn.
    penp->cobrarClick();
    pagostest::alaparecer([this](QWidget *d) {
        guardar(d, "tdlgpenp_pendiente");
        static_cast<QDialog *>(d)->QDialog::done(QDialog::Rejected);
    });
    penp->editarClick();

    ASSERT_TRUE(dm1->penp->locate("Factura", "F-2026-0012"));
    // The history opens for the pending payment just located, the invoice with the recorded
    // payment.
    penp->findChild<QPushButton *>("bhistorico")->click();
    Tbrwpag *historico = ventanasabiertas<Tbrwpag>().value(0);
    ASSERT_NE(historico, nullptr);
    guardar(historico, "tbrwpag");

    // The accounting link and its undo, from the "Utilidades" menu.
    pagostest::alaparecer([this](QWidget *d) {
        guardar(d, "tdlgconta1");
        static_cast<QDialog *>(d)->QDialog::done(QDialog::Rejected);
    });
    // Each dialog is opened by name from the main window and captured like the others.
    principal.abre("Tdlgconta1");
    pagostest::alaparecer([this](QWidget *d) {
        guardar(d, "tdlganulconta");
        static_cast<QDialog *>(d)->QDialog::done(QDialog::Rejected);
    });
    principal.abre("Tdlganulconta");
}

} // namespace
