// The cash book: one day's movements, the movement dialog's checks and the
// posted mark.
#include "cobrosfixture.h"

#include "billing/caixabrw.h"

#include "shell/datos.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "forms/dbgrid.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using cobrostest::CobrosTest;
using cobrostest::cuandoaparezca;

// Every test starts from one cash form flagged for the cash book, one tenant (25), one own
// account, one property (3) and a single movement on 01/12/2026; the window opens on the current
// date, so that movement is only reached by moving mfecha to its day.
class CajaTest : public CobrosTest {
protected:
    void SetUp() override
    {
        CobrosTest::SetUp();
        ajustescontables("570000000", "400");
        // Payment form 1, the value the new-movement dialog is expected to show already filled in
        // fpago.
        fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "CONTADO"}, {"Caja", "S"}});
        fila(dm1->cli, {{"Codigo", 25}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
        fila(dm1->cta, {{"CODIGO", "570000001"}, {"NOMBRE", "CAJA OFICINA"}});
        fila(dm1->vivien, {{"Codigo", 3}, {"Descipcion", "PISO CENTRO"}});
        fila(dm1->caixa, {{"Fecha", QDate(2026, 12, 1)}, {"Concept", "AYER"}, {"Debe", 10},
                          {"Fpago", 1}, {"Tipocta", "O"}});
    }

    // Opens the window through the registry by name and returns the first open Tbrwcaixa, or null
    // when none opened, which is why callers assert on the result.
    Tbrwcaixa *abrir()
    {
        EXPECT_TRUE(WindowOpeners::open("Tbrwcaixa"));
        return ventanasabiertas<Tbrwcaixa>().value(0);
    }

    // Looks the field up by object name; a missing one fails the test with its name and comes back
    // null.
    static QLineEdit *campo(QWidget *dlg, const char *nombre)
    {
        auto *e = dlg->findChild<QLineEdit *>(QString::fromLatin1(nombre));
        EXPECT_TRUE(e) << nombre;
        return e;
    }

    // Selecting all first makes the typed text replace what the field held; an empty text sends
    // Delete instead, because typing an empty string would leave the old value in place.
    static void teclear(QWidget *dlg, const char *nombre, const QString &texto)
    {
        QLineEdit *e = campo(dlg, nombre);
        e->setFocus();
        e->selectAll();
        if (texto.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        else
            QTest::keyClicks(e, texto);
    }

    // Moving focus away runs the leaving field's checks; processing events lets them finish,
    // including any message box, before the caller asserts.
    static void salirhacia(QWidget *dlg, const char *nombre)
    {
        campo(dlg, nombre)->setFocus();
        QApplication::processEvents();
    }
};

TEST_F(CajaTest, NuevoMovimientoDelDiaConCuentaPropia)
{
    Tbrwcaixa *w = abrir();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->findChild<QDateEdit *>("mfecha")->date(), QDate::currentDate());
    EXPECT_EQ(dm1->caixa->recordCount(), 0);   // yesterday's line is another day
    bool visto = false;
    // The handler is registered before the click at the end, since the dialog opens modally and
    // the click does not return until it closes.
    cuandoaparezca([&](QWidget *dlg) {
        visto = true;
        EXPECT_TRUE(dlg->findChild<QCheckBox *>("tipocta")->isChecked());
        EXPECT_EQ(campo(dlg, "fpago")->text(), "1");
        EXPECT_FALSE(campo(dlg, "fecha")->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), campo(dlg, "cuenta"));
        teclear(dlg, "concepto", "COMPRA SELLOS");
        // Typed with a decimal comma, stored below as 12.5.
        teclear(dlg, "debe", "12,5");
        salirhacia(dlg, "Haber");
        // Once Debe holds an amount, Haber is locked.
        EXPECT_FALSE(campo(dlg, "Haber")->isEnabled());
        QTest::mouseClick(dlg->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
    });
    w->findChild<QToolButton *>("nuevo")->click();
    ASSERT_TRUE(visto);
    ASSERT_EQ(dm1->caixa->recordCount(), 1);
    dm1->caixa->first();
    EXPECT_EQ((*dm1->caixa)["Concept"].asString(), "COMPRA SELLOS");
    EXPECT_EQ((*dm1->caixa)["Tipocta"].asString(), "O");
    // With the own-account type, a Cuenta left empty is accepted and stored empty.
    EXPECT_EQ((*dm1->caixa)["Cuenta"].asString(), "");
    EXPECT_EQ((*dm1->caixa)["Fpago"].asInteger(), 1);
    EXPECT_DOUBLE_EQ((*dm1->caixa)["Debe"].asFloat(), 12.5);
    EXPECT_EQ((*dm1->caixa)["Fecha"].value().toDate(), QDate::currentDate());
    // The other day shows its own line.
    w->findChild<QDateEdit *>("mfecha")->setDate(QDate(2026, 12, 1));
    EXPECT_EQ(dm1->caixa->recordCount(), 1);
    EXPECT_EQ((*dm1->caixa)["Concept"].asString(), "AYER");
}

TEST_F(CajaTest, ComprobacionesDeLaCuentaYLosImportes)
{
    Tbrwcaixa *w = abrir();
    bool visto = false;
    cuandoaparezca([&](QWidget *dlg) {
        visto = true;
        // Own account: unknown refused, known and empty pass.
        ui->answerMessage(MessageButton::Ok);
        teclear(dlg, "cuenta", "999");
        salirhacia(dlg, "concepto");
        EXPECT_TRUE(ui->messages().value(0).endsWith("Cuenta no válida"));
        EXPECT_EQ(QApplication::focusWidget(), campo(dlg, "cuenta"));
        teclear(dlg, "cuenta", "570000001");
        salirhacia(dlg, "concepto");
        EXPECT_EQ(campo(dlg, "nomcta")->text(), "CAJA OFICINA");
        // Tenant subaccount: characters 3 to 12 name the tenant.
        QTest::mouseClick(dlg->findChild<QCheckBox *>("tipocta"), Qt::LeftButton);
        EXPECT_EQ((*dm1->caixa)["Tipocta"].asString(), "C");
        ui->answerMessage(MessageButton::Ok);
        // The client part of this account is 99, which is not seeded, so it is refused; 430000025
        // below ends in client 25, which is seeded, so its name is filled in.
        teclear(dlg, "cuenta", "430000099");
        salirhacia(dlg, "concepto");
        EXPECT_TRUE(ui->messages().value(1).endsWith("Cliente no válido"));
        teclear(dlg, "cuenta", "430000025");
        salirhacia(dlg, "concepto");
        EXPECT_EQ(campo(dlg, "nomcta")->text(), "GARCIA LOPEZ, MARIA");
        // Amounts: one locks the other; cleared, it opens it again.
        teclear(dlg, "Haber", "40");
        salirhacia(dlg, "fpago");
        EXPECT_FALSE(campo(dlg, "debe")->isEnabled());
        teclear(dlg, "Haber", "");
        salirhacia(dlg, "fpago");
        EXPECT_TRUE(campo(dlg, "debe")->isEnabled());
        teclear(dlg, "debe", "15");
        salirhacia(dlg, "fpago");
        EXPECT_FALSE(campo(dlg, "Haber")->isEnabled());
        // Property: 0 passes, an unknown one is refused.
        ui->answerMessage(MessageButton::Ok);
        teclear(dlg, "vvivienda", "8");
        salirhacia(dlg, "concepto");
        EXPECT_TRUE(ui->messages().value(2).endsWith("Inmueble no válido"));
        teclear(dlg, "vvivienda", "3");
        salirhacia(dlg, "concepto");
        EXPECT_EQ(campo(dlg, "nvivienda")->text(), "PISO CENTRO");
        QTest::mouseClick(dlg->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
    });
    w->findChild<QToolButton *>("nuevo")->click();
    ASSERT_TRUE(visto);
    dm1->caixa->first();
    EXPECT_EQ((*dm1->caixa)["Cuenta"].asString(), "430000025");
    EXPECT_EQ((*dm1->caixa)["Tipocta"].asString(), "C");
    EXPECT_EQ((*dm1->caixa)["nomcta"].asString(), "GARCIA LOPEZ, MARIA");
    EXPECT_DOUBLE_EQ((*dm1->caixa)["Debe"].asFloat(), 15);
    EXPECT_DOUBLE_EQ((*dm1->caixa)["Haber"].asFloat(), 0);
    // Exactly three messages in total, one for each refused account, client or property.
    EXPECT_EQ(ui->messages().size(), 3);
}

TEST_F(CajaTest, EstadoContableYDiaVacio)
{
    Tbrwcaixa *w = abrir();
    // An empty day: nothing happens.
    for (const char *b : {"editar", "borrar", "bestado"})
        w->findChild<QToolButton *>(b)->click();
    EXPECT_TRUE(ui->shown().isEmpty());
    w->findChild<QDateEdit *>("mfecha")->setDate(QDate(2026, 12, 1));
    auto *bestado = w->findChild<QToolButton *>("bestado");
    // The mark starts unset and each click switches it: S, then N, then S again.
    bestado->click();
    EXPECT_EQ((*dm1->caixa)["Contabil"].asString(), "S");
    bestado->click();
    EXPECT_EQ((*dm1->caixa)["Contabil"].asString(), "N");
    bestado->click();
    EXPECT_EQ((*dm1->caixa)["Contabil"].asString(), "S");
    // Answers the delete confirmation with Yes, so the only row goes.
    ui->answerMessage(MessageButton::Yes);
    w->findChild<QToolButton *>("borrar")->click();
    EXPECT_EQ(dm1->caixa->recordCount(), 0);
}

// The user stands on a movement another workstation deletes and presses
// "Cambiar estado contable": refused with the message of the delete, no
// movement's mark changes; pressed again, it switches the movement the grid
// now shows.
TEST_F(CajaTest, EstadoContableDeUnMovimientoQueOtroBorra)
{
    // A second movement on the same day, so the grid still has a row to move to once AYER is
    // deleted elsewhere.
    fila(dm1->caixa, {{"Fecha", QDate(2026, 12, 1)}, {"Concept", "HOY"}, {"Debe", 5}, {"Fpago", 1},
                      {"Tipocta", "O"}});
    Tbrwcaixa *w = abrir();
    w->findChild<QDateEdit *>("mfecha")->setDate(QDate(2026, 12, 1));
    ASSERT_EQ(dm1->caixa->recordCount(), 2);
    ASSERT_TRUE(dm1->caixa->locate("Concept", "AYER"));
    // Deletes AYER through a separate connection and returns an empty text on success, or the
    // failure to report.
    const QString fallo = cobrostest::otroborra(tempDir.path(), "caixa", "Concept", "AYER");
    ASSERT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    // Every Concept=mark pair in the table, with '-' for an unset mark, so any change to any
    // movement's mark shows up as a different string.
    const auto marcas = [] {
        return dm1->caixa->database()
            .scalar("SELECT GROUP_CONCAT(Concept || '=' || COALESCE(Contabil, '-'), ' ') FROM caixa")
            .toString();
    };
    const QString antes = marcas();
    auto *bestado = w->findChild<QToolButton *>("bestado");
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(bestado, Qt::LeftButton);
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().contains("Otro usuario ha borrado el registro"))
        << ui->messages().first().toStdString();
    EXPECT_EQ(marcas(), antes);
    // After the refusal the cursor stands on HOY.
    EXPECT_EQ((*dm1->caixa)["Concept"].asString(), "HOY");
    // Clears the messages so the next check sees only what the second click shows.
    ui->clearShown();
    QTest::mouseClick(bestado, Qt::LeftButton);
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join("; ").toStdString();
    EXPECT_EQ(dm1->caixa->database().scalar("SELECT Contabil FROM caixa WHERE Concept = 'HOY'").toString(), "S");
}

// Only the keypad's "-" deletes a movement; the main keyboard's hyphen asks
// nothing and deletes nothing.
TEST_F(CajaTest, SoloElMenosDelTecladoNumericoBorra)
{
    Tbrwcaixa *w = abrir();
    w->findChild<QDateEdit *>("mfecha")->setDate(QDate(2026, 12, 1));
    DBGrid *grid = w->findChild<DBGrid *>();
    ASSERT_TRUE(grid);
    grid->setFocus();
    // The main keyboard's minus sign, with no keypad modifier.
    QTest::keyClick(grid, Qt::Key_Minus);
    QApplication::processEvents();
    EXPECT_TRUE(ui->shown().isEmpty());
    EXPECT_EQ(dm1->caixa->recordCount(), 1);
    ui->answerMessage(MessageButton::Yes);
    // The same key with the keypad modifier; this one asks for confirmation, answered Yes above.
    QTest::keyClick(grid, Qt::Key_Minus, Qt::KeypadModifier);
    QApplication::processEvents();
    EXPECT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(dm1->caixa->recordCount(), 0);
}

} // namespace
