/*
 * Exercises the contact and supplier records through their browse windows and dialogs. It covers
 * the contact browse's type filter and its order cycling, the type checks when a dialog box is
 * left, the next code proposed for a new record, and the supplier dialog's pager style and type
 * picker. Before each test the fixture fills three contact types and five contacts. When no dm3
 * exists yet, it also builds one with a user holding every right on every option, and deletes it
 * again after the windows are closed. Modal windows are driven through enelmodal, so each test
 * registers its action before the click or key that opens the window.
 */
#include "recordsfixture.h"
#include "capturas.h"

#include "records/contactobrw.h"
#include "records/contactodlg.h"
#include "records/provbrw.h"
#include "records/provdlg.h"

#include "shell/datos.h"
#include "shell/datos2.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbgrid.h"
#include "forms/dbedit.h"
#include "forms/pagerstyle.h"

#include <QApplication>
#include <QPointer>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// Moves the action on to cuandoaparezca, so the lambda and everything it captures travel with it
// to the window that appears next.
void enelmodal(std::function<void(QWidget *)> action)
{
    recordstest::cuandoaparezca(std::move(action));
}

// Contacts, suppliers and their types, and a user with every right (made
// here when the fixture has not made one).
class ContactosTest : public recordstest::RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        // The variable points at a folder inside the fixture's path, which is created before any
        // window is opened; TearDown unsets it. The supplier test writes its nuvrarents.ini into
        // this folder.
        qputenv("NUVRARENT_HOME", path("programa").toUtf8());
        QDir().mkpath(path("programa"));
        // An existing dm3 is reused as it stands, and propio stays false so TearDown leaves it
        // alone; only a dm3 built here is deleted.
        if (!dm3) {
            dm3 = new Tdm3;
            propio = true;
            engine::Table *usuarios = dm3->usuarios;
            usuarios->append();
            (*usuarios)["Usuario"].setAsString(QStringLiteral("PRUEBA"));
            usuarios->post();
            // The rights rows below and the program's own checks refer to this user, so
            // usuarioactual takes the code of the user just posted.
            usuarioactual = (*usuarios)["Codigo"].asInteger();
            // One rights row per option, with all six letters set to "S", so no window or action
            // in these tests is refused for lack of rights.
            for (dm3->opciones->first(); !dm3->opciones->eof(); dm3->opciones->next()) {
                dm3->derechos->append();
                (*dm3->derechos)["Usuario"].setAsInteger(usuarioactual);
                (*dm3->derechos)["Opcion"].setValue((*dm3->opciones)["Opcion"].value());
                for (const char *l : {"V", "M", "B", "F", "E", "I"})
                    (*dm3->derechos)[QLatin1String(l)].setAsString(QStringLiteral("S"));
                dm3->derechos->post();
            }
        }
        // With these rows, type 2 matches ZURITA, MARTIN and CASAS, type 1 matches only ALONSO,
        // and BENITO has type 0, which matches no listed type.
        filas(dm1->tipoc, {{1, QStringLiteral("ABOGADOS")}, {2, QStringLiteral("FONTANEROS")},
                           {3, QStringLiteral("PINTORES")}});
        const QList<std::tuple<int, QString, int>> contactos = {
            {1, QStringLiteral("ZURITA"), 2}, {2, QStringLiteral("ALONSO"), 1},
            {3, QStringLiteral("MARTIN"), 2}, {4, QStringLiteral("BENITO"), 0},
            {5, QStringLiteral("CASAS"), 2}};
        for (const auto &[codigo, nombre, tipo] : contactos)
            fila(dm1->contactos, {{"Codigo", codigo}, {"Nombre", nombre}, {"Tipoc", tipo}});
    }
    void TearDown() override
    {
        // A window takes its own pop-ups (a combo box's list) with it: each is
        // deleted only while it is still there.
        QList<QPointer<QWidget>> ventanas;
        for (QWidget *w : QApplication::topLevelWidgets())
            ventanas << w;
        // Only main windows and dialogs are deleted; any other top-level widget is left where it
        // is.
        for (const QPointer<QWidget> &w : ventanas)
            if (w && (w->inherits("QMainWindow") || w->inherits("QDialog")))
                delete w.data();
        qunsetenv("NUVRARENT_HOME");
        RecordsTest::TearDown();
        // dm3 goes only after the base fixture has torn down.
        if (propio) {
            delete dm3;
            dm3 = nullptr;
        }
    }

    // Walks the contacts from first to eof, so the list holds exactly the rows that the current
    // filter lets through, in the current order. The cursor is left at the end.
    QStringList nombres() const
    {
        QStringList l;
        for (dm1->contactos->first(); !dm1->contactos->eof(); dm1->contactos->next())
            l << dm1->contactos->fieldByName("Nombre").asString();
        return l;
    }

    // True only while this fixture owns the dm3 it built in SetUp.
    bool propio = false;
};

} // namespace

TEST_F(ContactosTest, TypeFilterScenarios)
{
    Tbrwcontacto *w = abrirbrowse<Tbrwcontacto>(false);
    ASSERT_NE(w, nullptr);
    auto *indice = w->findChild<QComboBox *>();
    auto *panel = w->findChild<QToolBar *>(QStringLiteral("paneltipo"));
    auto *tipo = w->findChild<QLineEdit *>(QStringLiteral("tipo"));
    auto *nombretipo = w->findChild<QLineEdit *>(QStringLiteral("nombretipo"));
    auto *grid = w->findChild<DBGrid *>();
    ASSERT_TRUE(indice && panel && tipo && nombretipo && grid);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(nombres().size(), 5);

    // 1. Third order, type 2 picked: only type 2, by name.
    w->setIndiceactual(2);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(tipo->text(), QStringLiteral("0"));
    // The action runs on the picker once it appears: it moves the type table to code 2 and
    // activates the picker grid's row, which the test expects to return type 2 as the choice.
    enelmodal([](QWidget *picker) {
        dm1->tipoc->locate(QStringLiteral("Codigo"), 2);
        auto *g = picker->findChild<DBGrid *>();
        ASSERT_NE(g, nullptr);
        emit g->rowActivated();
    });
    w->buscartipoClick();
    EXPECT_EQ(seltipocon, 2);
    EXPECT_EQ(tipo->text(), QStringLiteral("2"));
    EXPECT_EQ(nombretipo->text(), QStringLiteral("FONTANEROS"));
    // Under the third order the three type-2 contacts come sorted by name.
    EXPECT_EQ(nombres(), (QStringList{"CASAS", "MARTIN", "ZURITA"}));
    w->resize(900, 400);
    captura(w, QStringLiteral("contactos_browse"));

    // 2. Another existing type typed into the box filters by it.
    tipo->setText(QStringLiteral("1"));
    w->tipoExit();
    EXPECT_EQ(nombres(), (QStringList{"ALONSO"}));
    EXPECT_EQ(nombretipo->text(), QStringLiteral("ABOGADOS"));

    // 3. A type that does not exist.
    tipo->setText(QStringLiteral("9"));
    // The answer is queued before tipoExit because the message box appears inside that call; the
    // list keeps the type-1 filter.
    ui->answerMessage(MessageButton::Ok);
    w->tipoExit();
    EXPECT_TRUE(ui->messages().last().endsWith(QStringLiteral("Tipo de contacto")));
    EXPECT_EQ(nombres(), (QStringList{"ALONSO"}));

    // 4. "Código" shows every contact again and hides the panel.
    w->setIndiceactual(0);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(nombres().size(), 5);
    // Going back to the first order also marks the Codigo column title in yellow.
    EXPECT_EQ(grid->titleColor(QStringLiteral("Codigo")), QColor(Qt::yellow));

    // 5. Right after choosing the third order (name box empty) a typed code filters nothing.
    w->setIndiceactual(2);
    tipo->setText(QStringLiteral("2"));
    w->tipoExit();
    // Just after the order changes, the name box is still empty, and a typed code neither fills it
    // nor filters.
    EXPECT_TRUE(nombretipo->text().isEmpty());
    EXPECT_EQ(nombres().size(), 5);

    // 6. F5 cycles the three orders and back to "Código".
    w->setIndiceactual(0);
    // F5 has to reach the window through a focused widget, so the window is activated first;
    // without a focus widget the key goes to w itself.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // Starting from order 0, three presses are expected to give 1, 2 and then 0 again.
    for (int esperado : {1, 2, 0}) {
        QWidget *foco = QApplication::focusWidget();
        QTest::keyClick(foco ? foco : w, Qt::Key_F5);
        EXPECT_EQ(indice->currentIndex(), esperado);
    }
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(ContactosTest, ContactTypeZeroIsAcceptedAndAnUnknownOneRefused)
{
    dm1->contactos->append();
    dm1->contactos->fieldByName("Codigo").setAsFloat(10);
    Tdlgcontacto d;
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    auto *tipoc = d.findChild<DBEdit *>(QStringLiteral("Tipoc"));
    auto *pcontacto = d.findChild<DBEdit *>(QStringLiteral("Pcontacto"));
    ASSERT_TRUE(tipoc && pcontacto);
    tipoc->setFocus();
    // Type 0 is accepted with no message, and the focus moves on to Pcontacto.
    QTest::keyClicks(tipoc, QStringLiteral("0"));
    pcontacto->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ui->messages().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), pcontacto);
    tipoc->setFocus();
    // Selecting the text first makes "5" replace the "0" instead of following it.
    tipoc->selectAll();
    QTest::keyClicks(tipoc, QStringLiteral("5"));
    ui->answerMessage(MessageButton::Ok);
    pcontacto->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(ui->messages().isEmpty());
    EXPECT_TRUE(ui->messages().last().endsWith(QStringLiteral("Tipo de contacto no válido")));
    EXPECT_EQ(QApplication::focusWidget(), tipoc);
    // Cancelling the append leaves the contacts table without the record numbered 10.
    dm1->contactos->cancel();
}

TEST_F(ContactosTest, NewContactAndNewSupplierProposeTheNextCode)
{
    Tbrwcontacto *w = abrirbrowse<Tbrwcontacto>(false);
    w->setIndiceactual(1);
    double propuesto = 0;
    enelmodal([&](QWidget *d) {
        propuesto = dm1->contactos->fieldByName("Codigo").asFloat();
        // The proposed code is read inside the modal, and the insert is cancelled before the
        // dialog is rejected, so no row is stored.
        dm1->contactos->cancel();
        static_cast<QDialog *>(d)->reject();
    });
    // The five contacts are numbered 1 to 5, so the proposal is 6. The browse is also expected to
    // switch back to order 0.
    w->nuevoClick();
    EXPECT_EQ(propuesto, 6);
    EXPECT_EQ(w->indiceactual(), 0);

    // Suppliers 1, 2 and 7 give a proposal of 8: one above the highest code, not the gap at 3.
    for (int c : {1, 2, 7})
        fila(dm1->pro, {{"CODIGO", c}, {"NOMBRE", QStringLiteral("P%1").arg(c)}});
    Tbrwprov *p = abrirbrowse<Tbrwprov>(false);
    ASSERT_NE(p, nullptr);
    p->setIndiceactual(1);
    enelmodal([&](QWidget *d) {
        propuesto = dm1->pro->fieldByName("CODIGO").asFloat();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Proveedores"));
        captura(d, QStringLiteral("proveedor_dialogo"));
        dm1->pro->cancel();
        static_cast<QDialog *>(d)->reject();
    });
    p->nuevoClick();
    EXPECT_EQ(propuesto, 8);
}

TEST_F(ContactosTest, SupplierDialogStyleAndLookups)
{
    // The ini under NUVRARENT_HOME carries style 12, and the dialog's pager is expected to show it
    // as Office2007Silver.
    ASSERT_TRUE(testsupport::writeFile(path("programa/nuvrarents.ini"), "[Estilos]\nEstilo=12\n"));
    filas(dm1->tipop, {{4, QStringLiteral("SUMINISTROS")}});
    dm1->pro->append();
    dm1->pro->fieldByName("CODIGO").setAsFloat(1);
    Tdlgpro d;
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(pagerStyle(d.paginas(), PagerStyle::Windows7), PagerStyle::Office2007Silver);
    auto *tipop = d.findChild<DBEdit *>(QStringLiteral("Tipop"));
    auto *cif = d.findChild<DBEdit *>(QStringLiteral("CIF"));
    ASSERT_TRUE(tipop && cif);
    tipop->setFocus();
    // Supplier type 9 does not exist, because only type 4 was added.
    QTest::keyClicks(tipop, QStringLiteral("9"));
    ui->answerMessage(MessageButton::Ok);
    cif->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(ui->messages().isEmpty());
    EXPECT_TRUE(ui->messages().last().endsWith(QStringLiteral("Tipo de proveedor no valido")));
    EXPECT_EQ(QApplication::focusWidget(), tipop);

    // F2 opens the supplier types as a picker; the pick fills the field.
    enelmodal([](QWidget *picker) {
        EXPECT_EQ(picker->findChild<QComboBox *>()->currentIndex(), 1);   // name order
        dm1->tipop->locate(QStringLiteral("Codigo"), 4);
        emit picker->findChild<DBGrid *>()->rowActivated();
    });
    QTest::keyClick(tipop, Qt::Key_F2);
    EXPECT_EQ(dm1->pro->fieldByName("Tipop").asFloat(), 4);
    EXPECT_EQ(dm1->pro->fieldByName("ntipop").asString(), QStringLiteral("SUMINISTROS"));
    dm1->pro->cancel();
}
