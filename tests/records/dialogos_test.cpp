// The record-dialog rules on every record dialog of the letting records: the
// code check on leaving the code box, the lookup fields of the tenant, the
// focus on show and the save.
#include "recordsfixture.h"

#include "records/clidlg1.h"
#include "records/famdlg.h"
#include "records/fpagodlg.h"
#include "records/referencias.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbedit.h"
#include "forms/dbtext.h"
#include "shell/datos.h"
#include "shell/globales.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using recordstest::RecordsTest;
using recordstest::cuandoaparezca;

namespace {

// How a box is left: with Tab, with Return, or by moving the focus to the cancelar button without
// clicking it.
enum class Salida { Tab, Enter, Cancelar };

const char *nombresalida(Salida s)
{
    // Gives SCOPED_TRACE a readable name for each way of leaving.
    return s == Salida::Tab ? "Tab" : s == Salida::Enter ? "Enter" : "Cancelar";
}

class DialogosTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        // Failures reported through ui become non-fatal gtest failures of the running test, so one
        // case can fail while the others still run.
        ui->setFailureHandler([](const QString &f) { ADD_FAILURE() << f.toStdString(); });
    }

    // Shows the dialog as the opener would and waits until it is active.
    void mostrar(QWidget *dialogo)
    {
        dialogo->show();
        // Activating the dialog lets it give the focus to its first box as it would on opening.
        // Because the ASSERT sits in a void helper, a failure returns only from the helper.
        QApplication::setActiveWindow(dialogo);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialogo));
    }

    // Types texto into caja (after emptying it) and leaves it as said.
    void escribirysalir(QWidget *dialogo, DBEdit *caja, const QString &texto, Salida salida)
    {
        caja->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        // The keys are sent only once the box really holds the focus, so they cannot land in
        // another widget.
        ASSERT_TRUE(caja->hasFocus());
        // An empty texto sends no keys, so the box keeps whatever it already held.
        if (!texto.isEmpty())
            QTest::keyClicks(caja, texto);
        switch (salida) {
        case Salida::Tab: QTest::keyClick(caja, Qt::Key_Tab); break;
        case Salida::Enter: QTest::keyClick(caja, Qt::Key_Return); break;
        // Moving the focus with MouseFocusReason imitates a press toward Cancel; the tests expect
        // no check to run when a box is left this way.
        case Salida::Cancelar:
            dialogo->findChild<QPushButton *>("cancelar")->setFocus(Qt::MouseFocusReason);
            break;
        }
        // Lets the focus-out handlers run, along with any message they show, before the caller
        // looks at the result.
        QApplication::processEvents();
    }
};

// One record dialog and how its code box is checked.
struct MiembroDlg {
    const char *nombre;
    // crear makes a fresh dialog for each case, and the caller owns it; tabla returns the table
    // that the dialog edits.
    std::function<QWidget *()> crear;
    std::function<engine::Table *()> tabla;
    QString valido;       // a code that passes
    QString refcero;      // message for "0" ("" passes when cero is true)
    bool ceropasa;        // "0" passes
    QString refvacio;     // message for an empty box (empty: refused without a word)
    bool errorbox;        // the refusal is an error box
};

// Two spellings are in use; tipocon and fpago use the unaccented one, and they are also the
// members whose refusal comes as an error box.
const QString noval = QStringLiteral("Código no válido");
const QString novalsin = QStringLiteral("Codigo no válido");

// The list has eleven members. tipod takes "07" as its valid code. tinciden and congi let "0"
// through and refuse an empty box without a message, while tipod lets "0" through but names the
// refusal of an empty box.
QList<MiembroDlg> miembros()
{
    return {
        {"nacio", [] { return new Tdlgnacio; }, [] { return dm1->nacio; }, "7", noval, false, noval, false},
        {"profes", [] { return new Tdlgprofes; }, [] { return dm1->profes; }, "7", noval, false, noval, false},
        {"tinciden", [] { return new Tdlgtinciden; }, [] { return dm1->tinciden; }, "7", "", true, "", false},
        {"tipod", [] { return new Tdlgtipod; }, [] { return dm1->tiposd; }, "07", "", true, noval, false},
        {"tipov", [] { return new Tdlgtipov; }, [] { return dm1->tipov; }, "7", noval, false, noval, false},
        {"tipop", [] { return new Tdlgtipop; }, [] { return dm1->tipop; }, "7", noval, false, noval, false},
        {"tipocon", [] { return new Tdlgtipocon; }, [] { return dm1->tipoc; }, "7", novalsin, false, novalsin, true},
        {"congi", [] { return new Tdlgcongi; }, [] { return dm1->congi; }, "7", "", true, "", false},
        {"fpago", [] { return new Tdlgfpago; }, [] { return dm1->fpago; }, "7", novalsin, false, novalsin, true},
        {"fam", [] { return new Tdlgfam; }, [] { return dm1->fam; }, "7", noval, false, noval, false},
        {"cli", [] { return new Tdlgcli1; }, [] { return dm1->cli; }, "7", noval, false, noval, false},
    };
}

TEST_F(DialogosTest, CodeCheckOnEveryMember)
{
    // Each member is tried with "0", empty and a valid code, each left in three ways: 11 × 3 × 3 =
    // 99 cases, and every case starts from a fresh appended row.
    for (const MiembroDlg &m : miembros()) {
        for (const QString &valor : {QStringLiteral("0"), QString(), m.valido}) {
            for (Salida salida : {Salida::Tab, Salida::Enter, Salida::Cancelar}) {
                SCOPED_TRACE(QStringLiteral("%1 '%2' %3").arg(m.nombre, valor, nombresalida(salida)).toStdString());
                engine::Table *t = m.tabla();
                t->append();
                std::unique_ptr<QWidget> dialogo(m.crear());
                mostrar(dialogo.get());
                auto *caja = dialogo->findChild<DBEdit *>("codigo");
                ASSERT_TRUE(caja);
                // A new record: the code box is enabled and has the focus.
                EXPECT_TRUE(caja->isEnabled());
                EXPECT_TRUE(caja->hasFocus());

                bool rechazo = false;
                QString mensaje;
                // Works out the expected outcome. Cancelar never refuses, an empty box is refused
                // with refvacio, and "0" is refused with refcero unless ceropasa is set. For
                // example, tipocon with "0" and Tab is refused with novalsin in an error box.
                if (salida != Salida::Cancelar) {
                    if (valor.isEmpty()) {
                        rechazo = true;
                        mensaje = m.refvacio;
                    } else if (valor == "0" && !m.ceropasa) {
                        rechazo = true;
                        mensaje = m.refcero;
                    }
                }
                // An answer is queued only when a message is expected, and clearShown drops what
                // earlier cases showed, so shown() holds only this case.
                if (rechazo && !mensaje.isEmpty())
                    ui->answerMessage(MessageButton::Ok);
                ui->clearShown();
                escribirysalir(dialogo.get(), caja, valor, salida);

                if (rechazo && !mensaje.isEmpty()) {
                    ASSERT_EQ(ui->shown().size(), 1);
                    EXPECT_EQ(ui->shown().at(0).text, mensaje);
                    EXPECT_EQ(ui->shown().at(0).icon, m.errorbox ? MessageIcon::Error : MessageIcon::None);
                } else {
                    EXPECT_TRUE(ui->shown().isEmpty()) << ui->messages().join("; ").toStdString();
                }
                // A refused value keeps the focus in the code box; an accepted one lets it go.
                EXPECT_EQ(caja->hasFocus(), rechazo);
                // After an accepted Return, the global pulsadoenter is expected to be set.
                if (salida == Salida::Enter && !rechazo) {
                    EXPECT_TRUE(pulsadoenter);
                }
                // Cancelling the appended row lets the next case start from an empty insert again.
                t->cancel();
            }
        }
    }
}

TEST_F(DialogosTest, EditingFocusesTheNameAndLocksTheCode)
{
    for (const MiembroDlg &m : miembros()) {
        SCOPED_TRACE(m.nombre);
        engine::Table *t = m.tabla();
        t->append();
        // Each member's table is left with one posted row carrying its valid code; editing that
        // row should lock the code and focus the name.
        t->fieldByName("Codigo").setText(m.valido);
        t->post();
        t->edit();
        std::unique_ptr<QWidget> dialogo(m.crear());
        mostrar(dialogo.get());
        EXPECT_FALSE(dialogo->findChild<DBEdit *>("codigo")->isEnabled());
        EXPECT_TRUE(dialogo->findChild<DBEdit *>("nombre")->hasFocus());
        t->cancel();
    }
}

// The tenant's three lookup fields.
struct Busqueda {
    // The tenant dialog's DBEdit name, also used as the tenant field's name.
    const char *caja;
    const char *nombre;    // the name shown beside it
    QString mensaje;
    std::function<engine::Table *()> tabla;
};

// Fills the three lookup tables with codes 1 and 2, and keeps a tenant numbered 1 in insert for
// the whole test; TearDown cancels it.
class TenantLookupTest : public DialogosTest {
protected:
    void SetUp() override
    {
        DialogosTest::SetUp();
        filas(dm1->fpago, {{1, "CONTADO"}, {2, "RECIBO MENSUAL"}});
        filas(dm1->profes, {{1, "PROFESOR"}, {2, "MEDICO"}});
        filas(dm1->nacio, {{1, "ESPAÑOLA"}, {2, "FRANCESA"}});
        dm1->cli->append();
        dm1->cli->fieldByName("Codigo").setAsFloat(1);
    }
    void TearDown() override
    {
        dm1->cli->cancel();
        DialogosTest::TearDown();
    }
};

TEST_F(TenantLookupTest, LeavingLookupFields)
{
    const QList<Busqueda> busquedas = {
        {"Fpago", "nomfp", "Forma de pago no válida", [] { return dm1->fpago; }},
        {"Profesion", "nprof", "Profesión no válida", [] { return dm1->profes; }},
        {"Nacionalidad", "nnacio", "Nacionalidad no válida", [] { return dm1->nacio; }},
    };
    Tdlgcli1 dialogo;
    mostrar(&dialogo);
    for (const Busqueda &b : busquedas) {
        // Three fields × three values × three exits gives 27 cases on the same dialog. Only code 2
        // exists, so "0" and "5" are unknown codes.
        for (const QString &valor : {QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("2")}) {
            for (Salida salida : {Salida::Tab, Salida::Enter, Salida::Cancelar}) {
                SCOPED_TRACE(QStringLiteral("%1 '%2' %3").arg(b.caja, valor, nombresalida(salida)).toStdString());
                // The field is cleared first so that a value from the previous case cannot show
                // through.
                dm1->cli->fieldByName(b.caja).clear();
                auto *caja = dialogo.findChild<DBEdit *>(b.caja);
                ASSERT_TRUE(caja);
                // Every exit except Cancelar refuses a code other than 2.
                const bool rechazo = salida != Salida::Cancelar && valor != "2";
                if (rechazo)
                    ui->answerMessage(MessageButton::Ok);
                ui->clearShown();
                // The focus is first sent elsewhere and the flag raised, so entering the field is
                // a real focus change, and the check below proves that the entry clears the flag.
                dialogo.findChild<QPushButton *>("cancelar")->setFocus();
                pulsadoenter = true;
                caja->setFocus(Qt::OtherFocusReason);
                QApplication::processEvents();
                // Entering a lookup field clears the Enter flag.
                EXPECT_FALSE(pulsadoenter);
                escribirysalir(&dialogo, caja, valor, salida);
                if (rechazo) {
                    ASSERT_EQ(ui->messages().size(), 1);
                    EXPECT_EQ(ui->shown().at(0).text, b.mensaje);
                } else {
                    EXPECT_TRUE(ui->shown().isEmpty()) << ui->messages().join("; ").toStdString();
                }
                EXPECT_EQ(caja->hasFocus(), rechazo);
                // Only code 2 shows a name, the one stored under code 2 (for example MEDICO for
                // Profesion); every other case leaves the name empty.
                const QString esperado = valor == "2" ? b.tabla()->lookup("Codigo", 2, "Nombre").toString() : QString();
                EXPECT_EQ(dialogo.findChild<DBText *>(b.nombre)->text(), esperado);
            }
        }
    }
}

TEST_F(TenantLookupTest, F2AndTheButtonOpenThePicker)
{
    Tdlgcli1 dialogo;
    mostrar(&dialogo);
    auto *profesion = dialogo.findChild<DBEdit *>("Profesion");
    profesion->setFocus();
    QApplication::processEvents();

    // Closed without a choice: the field stays empty.
    bool visto = false;
    // The first picker is checked to open in picker mode and in order 1, then closed without a
    // choice, which leaves the field null and selprofes at 0.
    cuandoaparezca([&](QWidget *w) {
        visto = true;
        auto *picker = qobject_cast<Tbrwprofes *>(w);
        EXPECT_TRUE(picker);
        if (picker) {
            EXPECT_TRUE(picker->espicker());
            EXPECT_EQ(picker->indiceactual(), 1);
        }
        w->close();
    });
    QTest::keyClick(profesion, Qt::Key_F2);
    EXPECT_TRUE(visto);
    EXPECT_TRUE(dm1->cli->fieldByName("Profesion").isNull());
    EXPECT_EQ(selprofes, 0);

    // A pick copies the code and shows the name; the focus returns.
    cuandoaparezca([](QWidget *w) {
        dm1->profes->locate("Codigo", 2);
        QTest::keyClick(w->findChild<QWidget *>("DBGrid1"), Qt::Key_Return);
    });
    QTest::mouseClick(dialogo.findChild<QToolButton *>("bprof"), Qt::LeftButton);
    EXPECT_EQ(selprofes, 2);
    EXPECT_EQ(dm1->cli->fieldByName("Profesion").asFloat(), 2);
    EXPECT_EQ(dialogo.findChild<DBText *>("nprof")->text(), "MEDICO");
    // The dialog is made active again, because the picker took the activation, before the focus is
    // checked.
    QApplication::setActiveWindow(&dialogo);
    QApplication::processEvents();
    EXPECT_TRUE(profesion->hasFocus());
}

TEST_F(DialogosTest, TenantBoxesHoldNoMoreThanTheirFields)
{
    dm1->cli->append();
    dm1->cli->fieldByName("Codigo").setAsFloat(1);
    Tdlgcli1 dialogo;
    mostrar(&dialogo);
    auto *cif = dialogo.findChild<DBEdit *>("CIF");
    cif->setFocus();
    // Thirteen typed characters yield only the first ten, in upper case: "X123456789".
    QTest::keyClicks(cif, "x1234567890ab");
    EXPECT_EQ(cif->text(), "X123456789");
    EXPECT_EQ(dialogo.findChild<DBEdit *>("codigo")->maxLength(), 5);
    dm1->cli->cancel();
}

TEST_F(DialogosTest, FailedTenantSaveKeepsTheDialogOpen)
{
    // A tenant numbered 4 already exists and the CLIENTE counter is at 4, so saving a new tenant
    // with code 4 must fail.
    fila(dm1->cli, {{"Codigo", 4}, {"Nombre", "OCUPADO"}});
    dm1->params->edit();
    dm1->params->fieldByName("CLIENTE").setAsFloat(4);
    dm1->params->post();
    dm1->cli->append();
    dm1->cli->fieldByName("Codigo").setAsFloat(4);
    Tdlgcli1 dialogo;
    mostrar(&dialogo);
    auto *nombre = dialogo.findChild<DBEdit *>("nombre");
    nombre->setFocus();
    QTest::keyClicks(nombre, "nuevo");
    // The answer is queued before the click, because the error is shown during Aceptar.
    ui->answerMessage(MessageButton::Ok);
    dialogo.findChild<QPushButton *>("aceptar")->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogo.isVisible());
    EXPECT_EQ(ui->shown().value(0).text, "Error en la tabla CLIENTES\nCódigo ya existe");
    EXPECT_TRUE(dialogo.findChild<DBEdit *>("codigo")->hasFocus());
    // A failed save leaves the counter at 4.
    EXPECT_EQ(dm1->params->fieldByName("CLIENTE").asFloat(), 4);

    // Another number saves; the counter stays.
    auto *codigo = dialogo.findChild<DBEdit *>("codigo");
    codigo->selectAll();
    QTest::keyClicks(codigo, "6");
    dialogo.findChild<QPushButton *>("aceptar")->click();
    QApplication::processEvents();
    EXPECT_FALSE(dialogo.isVisible());
    EXPECT_TRUE(dm1->cli->locate("Codigo", 6));
    // The name typed as "nuevo" is stored in upper case. The counter stays at 4 even though the
    // saved code is 6.
    EXPECT_EQ(dm1->cli->fieldByName("Nombre").asString(), "NUEVO");
    EXPECT_EQ(dm1->params->fieldByName("CLIENTE").asFloat(), 4);
}

TEST_F(DialogosTest, TenantPaymentDayNamesADayOfTheMonth)
{
    fila(dm1->cli, {{"Codigo", 4}, {"Nombre", "GARCIA"}});
    dm1->cli->locate("Codigo", 4);
    dm1->cli->edit();
    Tdlgcli1 dialogo;
    mostrar(&dialogo);
    auto *diapago = dialogo.findChild<DBEdit *>("Diapago");
    ASSERT_TRUE(diapago);
    // 32 and -1 both lie outside a month's days and are refused at Aceptar, with the focus sent
    // back to Diapago.
    for (const char *dia : {"32", "-1"}) {
        SCOPED_TRACE(dia);
        ui->clearShown();
        diapago->setFocus();
        diapago->selectAll();
        QTest::keyClicks(diapago, dia);
        ui->answerMessage(MessageButton::Ok);
        dialogo.findChild<QPushButton *>("aceptar")->click();
        QApplication::processEvents();
        EXPECT_TRUE(dialogo.isVisible());
        EXPECT_EQ(ui->shown().value(0).text, "Día de pago no válido");
        EXPECT_TRUE(diapago->hasFocus());
    }
    diapago->selectAll();
    QTest::keyClicks(diapago, "31");
    // The monthly amount of the rent run is entered beside it.
    auto *acuenta = dialogo.findChild<DBEdit *>("Acuenta");
    ASSERT_TRUE(acuenta);
    acuenta->setFocus();
    acuenta->selectAll();
    // The comma is the decimal sign here, so "650,5" is stored as 650.5.
    QTest::keyClicks(acuenta, "650,5");
    dialogo.findChild<QPushButton *>("aceptar")->click();
    QApplication::processEvents();
    EXPECT_FALSE(dialogo.isVisible());
    EXPECT_EQ(dm1->cli->fieldByName("Diapago").asInteger(), 31);
    EXPECT_EQ(dm1->cli->fieldByName("Acuenta").asFloat(), 650.5);
}

TEST_F(DialogosTest, PaymentFormTypeEnabling)
{
    // For each payment type, which boxes are enabled: F enables the fixed amount and the days, P
    // only the percentages, Z the days and the instalments, and no type enables everything.
    struct Caso {
        int n;
        QString tipo;
        bool fijo, dias, plazos, porcentajes;
    } casos[] = {
        {1, "F", true, true, false, false},
        {2, "P", false, false, false, true},
        {3, "Z", false, true, true, false},
        {4, "", true, true, true, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        dm1->fpago->append();
        // Caja set to "S" must show as a ticked box.
        dm1->fpago->fieldByName("Caja").setAsString("S");
        if (!c.tipo.isEmpty())
            dm1->fpago->fieldByName("Tipo").setAsString(c.tipo);
        Tdlgfpago dialogo;
        mostrar(&dialogo);
        EXPECT_EQ(dialogo.findChild<QWidget *>("maplazado")->isEnabled(), c.fijo);
        EXPECT_EQ(dialogo.findChild<QWidget *>("mdias")->isEnabled(), c.dias);
        EXPECT_EQ(dialogo.findChild<QWidget *>("mplazos")->isEnabled(), c.plazos);
        // Checks all five percentage rows, each with a mapla box and an mdias box.
        for (int k = 1; k <= 5; ++k) {
            EXPECT_EQ(dialogo.findChild<QWidget *>(QString("mapla%1").arg(k))->isEnabled(), c.porcentajes);
            EXPECT_EQ(dialogo.findChild<QWidget *>(QString("mdias%1").arg(k))->isEnabled(), c.porcentajes);
        }
        EXPECT_TRUE(dialogo.findChild<QAbstractButton *>("caja")->isChecked());
        dm1->fpago->cancel();
    }

    // A click on the type switches the boxes and keeps the stored values.
    dm1->fpago->append();
    dm1->fpago->fieldByName("Codigo").setAsFloat(3);
    dm1->fpago->fieldByName("Tipo").setAsString("F");
    dm1->fpago->fieldByName("Importefijo").setAsFloat(120);
    Tdlgfpago dialogo;
    mostrar(&dialogo);
    QList<QAbstractButton *> botones;
    // Clicking the radio button labelled "Importe porcentual" is expected to set Tipo to "P"
    // without clearing Importefijo.
    for (QAbstractButton *b : dialogo.findChild<QWidget *>("tipo")->findChildren<QAbstractButton *>())
        if (b->text() == "Importe porcentual")
            QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(dm1->fpago->fieldByName("Tipo").asString(), "P");
    EXPECT_FALSE(dialogo.findChild<QWidget *>("maplazado")->isEnabled());
    EXPECT_TRUE(dialogo.findChild<QWidget *>("mapla1")->isEnabled());
    EXPECT_EQ(dm1->fpago->fieldByName("Importefijo").asFloat(), 120);
    dm1->fpago->cancel();
}

// The number of instalments is whole: a fraction is refused on leaving the
// box and at Aceptar, nothing is stored; a whole number passes.
TEST_F(DialogosTest, FractionalInstalmentsAreRefused)
{
    // Each case uses its own code, 11 to 14, so a row stored by an accepted case cannot collide
    // with a later one.
    const QString mensaje = "El campo Plazos de la tabla FPAGO no admite decimales: el número de plazos es entero.";
    struct Caso {
        int n;
        QString texto;
        bool rechazado;
    } casos[] = {{1, "2,5", true}, {2, "0,01", true}, {3, "3", false}, {4, "12", false}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        dm1->fpago->append();
        dm1->fpago->fieldByName("Codigo").setAsFloat(10 + c.n);
        dm1->fpago->fieldByName("Tipo").setAsString("Z");
        Tdlgfpago dialogo;
        mostrar(&dialogo);
        auto *plazos = dialogo.findChild<DBEdit *>("mplazos");
        ui->clearShown();
        if (c.rechazado)
            ui->answerMessage(MessageButton::Ok);
        escribirysalir(&dialogo, plazos, c.texto, Salida::Tab);
        if (c.rechazado) {
            ASSERT_EQ(ui->shown().size(), 1);
            EXPECT_TRUE(ui->shown().at(0).text.contains(mensaje)) << ui->shown().at(0).text.toStdString();
            EXPECT_TRUE(plazos->hasFocus());
            // Straight to Aceptar: refused again, the dialog stays.
            ui->answerMessage(MessageButton::Ok);
            dialogo.findChild<QPushButton *>("aceptar")->click();
            QApplication::processEvents();
            EXPECT_TRUE(dialogo.isVisible());
            EXPECT_GE(ui->shown().size(), 2);
            // Once the insert is cancelled, no row with that code may exist: nothing was stored.
            dm1->fpago->cancel();
            EXPECT_FALSE(dm1->fpago->findKey(10 + c.n));
        } else {
            EXPECT_TRUE(ui->shown().isEmpty());
            dialogo.findChild<QPushButton *>("aceptar")->click();
            QApplication::processEvents();
            ASSERT_TRUE(dm1->fpago->findKey(10 + c.n));
            // An accepted whole number is stored exactly as typed.
            EXPECT_EQ(dm1->fpago->fieldByName("Plazos").asString(), c.texto);
        }
    }
}

// A form of equal instalments has from 1 to 360 of them: -3, none or
// 99.999.999 are refused on leaving the box and at Aceptar; 1 and 360 pass.
TEST_F(DialogosTest, InstalmentsOutsideOneTo360AreRefused)
{
    // %1 receives the typed text. Codes 21 to 26 keep the cases apart.
    const QString rango = "El campo Plazos de la tabla FPAGO no admite %1: el número de plazos va de 1 a 360.";
    struct Caso {
        int n;
        QString texto;
        QString mensaje;   // empty: accepted
    } casos[] = {{1, "-3", rango.arg("-3")},
                 {2, "0", rango.arg("0")},
                 {3, "361", rango.arg("361")},
                 {4, "99999999", rango.arg("99999999")},
                 {5, "1", {}},
                 {6, "360", {}}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        dm1->fpago->append();
        dm1->fpago->fieldByName("Codigo").setAsFloat(20 + c.n);
        dm1->fpago->fieldByName("Tipo").setAsString("Z");
        Tdlgfpago dialogo;
        mostrar(&dialogo);
        auto *plazos = dialogo.findChild<DBEdit *>("mplazos");
        ui->clearShown();
        if (!c.mensaje.isEmpty())
            ui->answerMessage(MessageButton::Ok);
        escribirysalir(&dialogo, plazos, c.texto, Salida::Tab);
        if (!c.mensaje.isEmpty()) {
            ASSERT_EQ(ui->shown().size(), 1);
            EXPECT_EQ(ui->shown().at(0).text, c.mensaje);
            EXPECT_TRUE(plazos->hasFocus());
            ui->answerMessage(MessageButton::Ok);
            dialogo.findChild<QPushButton *>("aceptar")->click();
            QApplication::processEvents();
            EXPECT_TRUE(dialogo.isVisible());
            dm1->fpago->cancel();
            EXPECT_FALSE(dm1->fpago->findKey(20 + c.n));
        } else {
            EXPECT_TRUE(ui->shown().isEmpty());
            dialogo.findChild<QPushButton *>("aceptar")->click();
            QApplication::processEvents();
            ASSERT_TRUE(dm1->fpago->findKey(20 + c.n));
            EXPECT_EQ(dm1->fpago->fieldByName("Plazos").asString(), c.texto);
        }
    }
}

// Code 3 is already taken. No answer is queued before the Tab, so the duplicate is expected only
// at Aceptar, which sends the focus back to the code box.
TEST_F(DialogosTest, DuplicateConceptIsRefused)
{
    fila(dm1->fam, {{"Codigo", 3}, {"Nombre", "ALQUILER"}});
    dm1->fam->append();
    Tdlgfam dialogo;
    mostrar(&dialogo);
    auto *codigo = dialogo.findChild<DBEdit *>("codigo");
    codigo->setFocus();
    QTest::keyClicks(codigo, "3");
    QTest::keyClick(codigo, Qt::Key_Tab);
    ui->answerMessage(MessageButton::Ok);
    dialogo.findChild<QPushButton *>("aceptar")->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogo.isVisible());
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().at(0).text, "Error en la tabla FAMILIAS\nCódigo ya existe");
    EXPECT_TRUE(codigo->hasFocus());
    dm1->fam->cancel();
}

// The three boxes of a new concept store "N" unticked even when never
// clicked, and "S" ticked.
TEST_F(DialogosTest, NewConceptStoresNForBoxesNeverClicked)
{
    // Only Irpf is clicked. Iva and Editar are never touched, yet they must be stored as "N", not
    // left null.
    dm1->fam->append();
    Tdlgfam dialogo;
    mostrar(&dialogo);
    auto *codigo = dialogo.findChild<DBEdit *>("codigo");
    codigo->setFocus();
    QTest::keyClicks(codigo, "8");
    QTest::keyClick(codigo, Qt::Key_Tab);
    QTest::keyClicks(dialogo.findChild<DBEdit *>("nombre"), "LIMPIEZA");
    QTest::mouseClick(dialogo.findChild<QCheckBox *>("Irpf"), Qt::LeftButton);
    dialogo.findChild<QPushButton *>("aceptar")->click();
    QApplication::processEvents();
    ASSERT_FALSE(dialogo.isVisible());
    ASSERT_TRUE(dm1->fam->findKey(8));
    EXPECT_EQ(dm1->fam->fieldByName("Iva").asString(), "N");
    EXPECT_EQ(dm1->fam->fieldByName("Irpf").asString(), "S");
    EXPECT_EQ(dm1->fam->fieldByName("Editar").asString(), "N");
    EXPECT_FALSE(dm1->fam->fieldByName("Iva").isNull());
}

} // namespace
