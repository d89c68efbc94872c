// Pictures of the collection, cash and account windows for a look by eye:
// written only when NUVRA_CAPTURAS names a folder (run under Xvfb).
#include "cobrosfixture.h"
#include "capturas.h"

#include "billing/caixabrw.h"
#include "billing/cobbrw.h"
#include "billing/penbrw.h"

#include "shell/datos.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"
#include "shell/wndprincipal.h"

#include "engine/table.h"

#include <QApplication>
#include <QDateEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using cobrostest::CobrosTest;
using cobrostest::cuandoaparezca;

// SetUp and TearDown both return at once when carpeta is empty, so without a capture folder no
// main window and no sample rows are made, and principal stays nullptr.
class CobrosCapturasTest : public ConCapturas<CobrosTest> {
protected:
    void SetUp() override
    {
        ConCapturas::SetUp();
        if (carpeta.isEmpty())
            return;
        principal = new Twndprincipal;
        principal->resize(1280, 860);
        principal->show();
        // The cash account has 9 digits, so tenant 25's subaccount is 430000025, the account the
        // first cash line below uses.
        ajustescontables("570000000", "400");
        // Method 1 goes through the cash book (Caja "S") and method 2 does not. The collection and
        // both cash lines use method 1.
        fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "CONTADO"}, {"Caja", "S"}});
        fila(dm1->fpago, {{"Codigo", 2}, {"Nombre", "RECIBO BANCARIO"}, {"Caja", "N"}});
        fila(dm1->cli, {{"Codigo", 25}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
        fila(dm1->cli, {{"Codigo", 26}, {"Nombre", "MARTINEZ RUIZ, JOSE"}});
        fila(dm1->vivien, {{"Codigo", 3}, {"Descipcion", "PISO CENTRO"}, {"Inquilino", 25}});
        fila(dm1->vivien, {{"Codigo", 4}, {"Descipcion", "LOCAL PUERTO"}, {"Inquilino", 26}});
        fila(dm1->cta, {{"CODIGO", "570000001"}, {"NOMBRE", "CAJA OFICINA"}});
        // n is the Autonum of each pending receipt. The loop adds two receipts per month from
        // September to December: odd numbers 1, 3, 5, 7 are invoices A109–A112 of 650 for tenant
        // 25, and even numbers 2, 4, 6, 8 are B209–B212 of 1234.5 for tenant 26.
        int n = 1;
        for (int mes = 9; mes <= 12; ++mes) {
            fila(dm1->pen, {{"Autonum", n++}, {"Cliente", 25}, {"Nomcli", "GARCIA LOPEZ, MARIA"},
                            {"Inmueble", 3}, {"Serie", "A"}, {"Factura", 100 + mes},
                            {"Fechafra", QDate(2026, mes, 1)}, {"Vto", QDate(2026, mes, 5)},
                            {"Descripcion", "ALQUILER"}, {"Total", 650}, {"Pendiente", 650}});
            fila(dm1->pen, {{"Autonum", n++}, {"Cliente", 26}, {"Nomcli", "MARTINEZ RUIZ, JOSE"},
                            {"Inmueble", 4}, {"Serie", "B"}, {"Factura", 200 + mes},
                            {"Fechafra", QDate(2026, mes, 1)}, {"Vto", QDate(2026, mes, 10)},
                            {"Descripcion", "ALQUILER LOCAL"}, {"Total", 1234.5}, {"Pendiente", 1234.5}});
        }
        // One earlier collection, of August's invoice A108, which is not among the pending
        // receipts. It gives the history window a row.
        fila(dm1->cob, {{"Clave", 1}, {"Cliente", 25}, {"Inmueble", 3}, {"Serie", "A"}, {"Factura", 108},
                        {"Fecha", QDate(2026, 8, 6)}, {"Importe", 650}, {"Fpago", 1},
                        {"Concepto", "ALQUILER"}, {"Comentario", "EN OFICINA"}});
        // Both cash lines are dated today: a debit for the collection and a credit for an expense
        // against the office cash account added above.
        const QDate hoy = QDate::currentDate();
        fila(dm1->caixa, {{"Fecha", hoy}, {"Concept", "COBRO FRA PEND A108 GARCIA LOPEZ, MARIA"},
                          {"Debe", 650}, {"Cuenta", "430000025"}, {"Tipocta", "C"}, {"Fpago", 1},
                          {"Inmueble", 3}, {"Tipo", "C"}});
        fila(dm1->caixa, {{"Fecha", hoy}, {"Concept", "SELLOS Y CORREOS"}, {"Haber", 12.4},
                          {"Cuenta", "570000001"}, {"Tipocta", "O"}, {"Fpago", 1}});
    }

    void TearDown() override
    {
        // This mirrors SetUp's early return, so CobrosTest::TearDown is also skipped when there is
        // no capture folder.
        if (carpeta.isEmpty())
            return;
        CobrosTest::TearDown();
        setareamdi(nullptr);
    }

    void guardar(QWidget *w, const QString &nombre)
    {
        // Waiting 200 ms lets pending paint and layout events reach the widget before it is
        // grabbed.
        QTest::qWait(200);
        // The picture goes to carpeta/nombre.png. A failed save marks the test failed but does not
        // stop it.
        EXPECT_TRUE(w->grab().save(carpeta + "/" + nombre + ".png"));
    }

    Twndprincipal *principal = nullptr;

    void menu(const QString &texto) { cobrostest::menu(principal, texto); }
};

TEST_F(CobrosCapturasTest, Ventanas)
{
    // The window is opened through the menu as a user would, then found among the open windows,
    // since the trigger returns nothing.
    menu("Cobros pendientes");
    Tbrwpen *pen = ventanasabiertas<Tbrwpen>().value(0);
    ASSERT_TRUE(pen);
    if (auto *marco = qobject_cast<QMdiSubWindow *>(pen->parentWidget()))
        marco->showMaximized();
    guardar(principal, "tbrwpen");

    // Cobrar and Editar act on the current receipt, so the first row is made current before either
    // is clicked.
    dm1->pen->first();
    // The handler is registered before the click that opens the dialog, because the dialog opens
    // inside that click.
    cuandoaparezca([&](QWidget *dlg) {
        guardar(dlg, "tdlgpend_cobro");
        // A Yes is queued for any question the cancel raises.
        ui->answerMessage(MessageButton::Yes);
        dlg->findChild<QPushButton *>("cancelar")->click();
    });
    pen->findChild<QToolButton *>("cobrar")->click();
    cuandoaparezca([&](QWidget *dlg) {
        guardar(dlg, "tdlgpend_recibo");
        dlg->findChild<QPushButton *>("cancelar")->click();
    });
    pen->findChild<QToolButton *>("editar")->click();

    // Cobros opens the collection history. It is closed after its picture so that it does not
    // cover the cash window.
    pen->findChild<QToolButton *>("cobros")->click();
    Tbrwcob *historia = ventanasabiertas<Tbrwcob>().value(0);
    ASSERT_TRUE(historia);
    guardar(historia, "tbrwcob");
    historia->close();

    menu("Movimientos de caja");
    Tbrwcaixa *caja = ventanasabiertas<Tbrwcaixa>().value(0);
    ASSERT_TRUE(caja);
    if (auto *marco = qobject_cast<QMdiSubWindow *>(caja->parentWidget()))
        marco->showMaximized();
    guardar(principal, "tbrwcaixa");
    dm1->caixa->first();
    // The cash line dialog is pictured, then cancelled with an empty failure handler set first.
    cuandoaparezca([&](QWidget *dlg) {
        guardar(dlg, "tdlgcaixa");
        ui->setFailureHandler([](const QString &) {});
        dlg->findChild<QPushButton *>("cancelar")->click();
    });
    caja->findChild<QToolButton *>("editar")->click();

    // The closing dialog has no cancel button named here, so it is closed directly. As before, the
    // handler must be set before the menu item that opens it.
    cuandoaparezca([&](QWidget *dlg) {
        guardar(dlg, "tdlgcierrecaj");
        dlg->close();
    });
    menu("Cierre de caja");

    menu("Cuentas contables");
    guardar(principal, "tbrwcuent");
    // The handler pictures the settings dialog that the next menu item opens. The accounts window
    // itself is pictured without maximizing.
    cuandoaparezca([&](QWidget *dlg) {
        guardar(dlg, "tdlgconta");
        dlg->findChild<QPushButton *>("cancelar")->click();
    });
    menu("Parametros contables");
}

} // namespace
