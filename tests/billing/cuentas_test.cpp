// Own accounts and the accounting settings dialog.
#include "cobrosfixture.h"

#include "billing/contadlg.h"
#include "billing/cuentbrw.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using cobrostest::CobrosTest;
using cobrostest::cuandoaparezca;

// The three accounts are added out of order: by code 570000001 comes first, by name ABANCA does.
class CuentasTest : public CobrosTest {
protected:
    void SetUp() override
    {
        CobrosTest::SetUp();
        fila(dm1->cta, {{"CODIGO", "572000001"}, {"NOMBRE", "BANCO SABADELL"}});
        fila(dm1->cta, {{"CODIGO", "570000001"}, {"NOMBRE", "CAJA OFICINA"}});
        fila(dm1->cta, {{"CODIGO", "572000002"}, {"NOMBRE", "ABANCA"}});
    }

    Tbrwcuent *abrir()
    {
        // Opening goes through the registry by class name. The window returned is the first open
        // Tbrwcuent, or null.
        EXPECT_TRUE(WindowOpeners::open("Tbrwcuent"));
        return ventanasabiertas<Tbrwcuent>().value(0);
    }
};

TEST_F(CuentasTest, OrdenesYSelector)
{
    Tbrwcuent *w = abrir();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Cuentas");
    EXPECT_EQ(tituloopcion, "Cuentas contables");
    auto *indice = w->findChild<QComboBox *>("indice");
    // The index caption has a trailing space.
    EXPECT_EQ(indice->currentText(), "Código ");
    dm1->cta->first();
    EXPECT_EQ((*dm1->cta)["CODIGO"].asString(), "570000001");
    // The window is activated and the grid focused so that the F5 key reaches the grid.
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->findChild<DBGrid *>("DBGrid1")->setFocus();
    // F5 switches the order from code to name, and the second press switches it back.
    QTest::keyClick(w->findChild<DBGrid *>("DBGrid1"), Qt::Key_F5);
    EXPECT_EQ(indice->currentText(), "Nombre");
    dm1->cta->first();
    EXPECT_EQ((*dm1->cta)["NOMBRE"].asString(), "ABANCA");
    QTest::keyClick(w->findChild<DBGrid *>("DBGrid1"), Qt::Key_F5);
    EXPECT_EQ(indice->currentText(), "Código ");
    w->close();

    // As a picker: by name, the chosen code in selcuenta.
    bool visto = false;
    // The picker opens in name order: ABANCA, BANCO SABADELL, CAJA OFICINA. Moving to the second
    // row and pressing Return chooses 572000001.
    cuandoaparezca([&](QWidget *picker) {
        visto = true;
        EXPECT_EQ(picker->findChild<QComboBox *>("indice")->currentText(), "Nombre");
        dm1->cta->first();
        dm1->cta->next();
        QTest::keyClick(picker->findChild<DBGrid *>("DBGrid1"), Qt::Key_Return);
    });
    // elegircuenta returns true once a row is chosen, and the code is left in selcuenta.
    EXPECT_TRUE(elegircuenta());
    EXPECT_TRUE(visto);
    EXPECT_EQ(selcuenta, "572000001");
}

TEST_F(CuentasTest, EditarNoCambiaElCodigoYBorrarRespetaLaCaja)
{
    Tbrwcuent *w = abrir();
    dm1->cta->locate("CODIGO", "570000001");
    bool visto = false;
    cuandoaparezca([&](QWidget *dlg) {
        visto = true;
        // When editing, the code field is disabled and the focus starts on the name, so the typed
        // " 2" gives "CAJA OFICINA 2".
        EXPECT_FALSE(dlg->findChild<QLineEdit *>("DBEdit1")->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), dlg->findChild<QLineEdit *>("DBEdit2"));
        QTest::keyClicks(dlg->findChild<QLineEdit *>("DBEdit2"), " 2");
        QTest::mouseClick(dlg->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
    });
    w->findChild<QToolButton *>("editar")->click();
    EXPECT_TRUE(visto);
    EXPECT_EQ(dm1->cta->lookup("CODIGO", "570000001", "NOMBRE").toString(), "CAJA OFICINA 2");

    // Named by a cash line: refused.
    fila(dm1->caixa, {{"Fecha", QDate(2026, 12, 1)}, {"Cuenta", "570000001"}, {"Tipocta", "O"}});
    dm1->cta->locate("CODIGO", "570000001");
    // One Ok is queued. A refusal shows exactly that message and no question, and the count stays
    // at 3.
    ui->answerMessage(MessageButton::Ok);
    w->findChild<QToolButton *>("borrar")->click();
    EXPECT_EQ(ui->shown().size(), 1);
    EXPECT_TRUE(ui->shown().at(0).text.contains("movimientos de caja"));
    EXPECT_EQ(dm1->cta->recordCount(), 3);
    // Not named: deleted after the question.
    dm1->cta->locate("CODIGO", "572000002");
    // Yes answers the delete question, so 572000002 goes and 2 rows remain.
    ui->answerMessage(MessageButton::Yes);
    w->findChild<QToolButton *>("borrar")->click();
    EXPECT_EQ(dm1->cta->recordCount(), 2);
}

TEST_F(CuentasTest, SinDerechoMNoSeAnaden)
{
    usuarioactual = usuario("SNSSSS");
    Tbrwcuent *w = abrir();
    ui->answerMessage(MessageButton::Ok);
    // Nuevo shows one message, " Acceso denegado " with spaces on both sides, and adds no row.
    w->findChild<QToolButton *>("nuevo")->click();
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().at(0).text, " Acceso denegado ");
    EXPECT_EQ(dm1->cta->recordCount(), 3);
}

TEST_F(CuentasTest, ParametrosContables)
{
    // An empty table: the window starts the record.
    bool visto = false;
    // CobrosTest::SetUp writes no settings row, so the table is empty and the dialog starts the
    // record itself.
    cuandoaparezca([&](QWidget *dlg) {
        visto = true;
        EXPECT_EQ(dlg->windowTitle(), "Parametros contables");
        // The tenant prefix is shown as 43 and cannot be typed over.
        EXPECT_EQ(dlg->findChild<QLineEdit *>("clientes")->text(), "43");
        EXPECT_TRUE(dlg->findChild<QLineEdit *>("clientes")->isReadOnly());
        // Each field is focused and typed into as a user would. A missing field is reported by
        // name.
        for (auto [campo, texto] : {std::pair{"CAJA", "570000000"}, std::pair{"PROVEEDORES", "400"},
                                    std::pair{"IVA16", "477000021"}, std::pair{"IVA7", "477000010"},
                                    std::pair{"IVA4", "477000004"}, std::pair{"Ivas07", "472000010"}}) {
            auto *e = dlg->findChild<QLineEdit *>(campo);
            EXPECT_TRUE(e) << campo;
            e->setFocus();
            QTest::keyClicks(e, texto);
        }
        QTest::mouseClick(dlg->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgconta"));
    EXPECT_TRUE(visto);
    ASSERT_EQ(dm1->conta->recordCount(), 1);
    dm1->conta->first();
    EXPECT_EQ((*dm1->conta)["IVA7"].asString(), "477000010");
    EXPECT_EQ((*dm1->conta)["IVA4"].asString(), "477000004");
    EXPECT_EQ((*dm1->conta)["IVA16"].asString(), "477000021");
    EXPECT_EQ((*dm1->conta)["Ivas07"].asString(), "472000010");

    // Cancel without changes closes without a question.
    cuandoaparezca([](QWidget *dlg) {
        QTest::mouseClick(dlg->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
    });
    EXPECT_TRUE(WindowOpeners::open("Tdlgconta"));
    EXPECT_TRUE(ui->shown().isEmpty());
    EXPECT_FALSE(dm1->conta->isEditing());
}

} // namespace
