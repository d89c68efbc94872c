// The client invoice record and its line editors, opened as the invoices
// browse opens them.
#include "facturasfixture.h"

#include "billing/albdlg.h"
#include "billing/facturacion.h"
#include "billing/genadlg.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"

#include "common/letras.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbedit.h"
#include "forms/dbgrid.h"

#include <QApplication>
#include <QDate>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using facturastest::FacturasTest;
using facturastest::cuandoaparezca;

namespace {

// Tests of the client invoice window and its two line editors (concept lines and free-text lines),
// each opened the way the invoices browse opens them. SetUp seeds a counter at 10, VAT rates 21,
// 10 and 4 with IRPF at 15, a two-instalment payment form, one client with one dwelling, and two
// families: ALQUILER at 500 with VAT and IRPF, and FIANZA at 300 with neither. Each test first
// puts dm1->alb into insert or edit and sets facturanueva, the way the browse does. It then calls
// abrir, whose handler drives the window; editors inside it are driven through lineaconcepto or a
// handler armed before the button click that opens them. The checks read the stored CABALB,
// LINALB, pendient and PARAMS rows.
class TdlgalbTest : public FacturasTest {
protected:
    void SetUp() override
    {
        FacturasTest::SetUp();
        parametros({{"FACTURAA", 10}, {"Ivasa", "S"}, {"Irpfa", "S"}, {"IVAN", 21}, {"IVAR", 10},
                    {"IVAS", 4}, {"Ivav", 21}, {"Irpf", 15}});
        fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "DOS PLAZOS"}, {"Tipo", "Z"}, {"Plazos", 2}, {"Dias", 30}});
        fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Fpago", 1}, {"CIF", "12345678Z"}});
        fila(dm1->vivien, {{"Codigo", 3}, {"Descipcion", "PISO CENTRO"}, {"Inquilino", 1}, {"Serief", "A"}});
        fila(dm1->fam, {{"Codigo", 1}, {"Nombre", "ALQUILER"}, {"Pvp", 500}, {"Iva", "S"}, {"Irpf", "S"},
                        {"Editar", "S"}});
        fila(dm1->fam, {{"Codigo", 2}, {"Nombre", "FIANZA"}, {"Pvp", 300}, {"Iva", "N"}, {"Irpf", "N"}});
    }

    // What the browse's Nuevo does: a header with series, number, date and rates.
    static void nueva(double numero, bool completa = true)
    {
        engine::Table *alb = dm1->alb;
        alb->append();
        alb->fieldByName("Serie").setAsString("A");
        alb->fieldByName("Albaran").setAsFloat(numero);
        alb->fieldByName("Fecha").setAsDate(QDate(2025, 1, 15));
        alb->fieldByName("Iva1").setAsFloat(21);
        alb->fieldByName("Re1").setAsFloat(15);
        if (completa) {
            alb->fieldByName("Inmueble").setAsFloat(3);
            alb->fieldByName("Cliente").setAsFloat(1);
            alb->fieldByName("Nombre").setAsString("GARCIA LOPEZ, MARIA");
        }
        // The window reads this flag to tell a new invoice from a stored one; editar and the tests
        // that edit a stored invoice set it to false.
        facturanueva = true;
    }

    template <class T> static T *hijo(QWidget *w, const char *nombre)
    {
        // Finds a child by its object name; Qt's findChild gives null when no child has that name.
        return w->findChild<T *>(QString::fromLatin1(nombre));
    }

    static void aceptar(QWidget *w) { QTest::mouseClick(hijo<QPushButton>(w, "aceptar"), Qt::LeftButton); }

    // Reads the stored series-A counter from the first PARAMS row, not from the dataset.
    static double contador() { return filas("PARAMS.DB").value(0).value("FACTURAA").toDouble(); }

    // What the browse's Editar does on the stored invoice A numero.
    void editar(double numero)
    {
        // Both tables are refreshed so that rows written by direct SQL or by the rent run are seen
        // before the locate.
        dm1->alb->refresh();
        dm1->lalb->refresh();
        ASSERT_TRUE(dm1->alb->locate("Serie;Albaran", QVariantList{"A", numero}));
        dm1->alb->edit();
        facturanueva = false;
        // Drops messages from earlier steps, so the checks see only those raised by this window.
        ui->clearShown();
    }

    // The stored header of invoice A numero.
    static QVariantMap cabecera(double numero)
    {
        // Rows are read in key order; a missing invoice gives an empty map, whose fields then read
        // as 0.
        for (const QVariantMap &f : filas("CABALB.DB", "Serie;Albaran"))
            if (f["Serie"] == "A" && f["Albaran"].toDouble() == numero)
                return f;
        return {};
    }

    // Runs acciones inside the invoice window opened through its opener.
    void abrir(std::function<void(QWidget *)> acciones)
    {
        bool visto = false;
        cuandoaparezca([&](QWidget *w) {
            visto = true;
            acciones(w);
            // A window the actions left open is cancelled so the open call can return and the
            // checks after it run.
            if (w->isVisible())
                QTest::mouseClick(hijo<QPushButton>(w, "cancelar"), Qt::LeftButton);
        }, "Tdlgalb");
        // The handler is armed before the open, so it is in place when the window appears.
        ASSERT_TRUE(WindowOpeners::open("Tdlgalb"));
        EXPECT_TRUE(visto);
    }

    // A concept line through "Añadir linea " and its editor.
    static void lineaconcepto(QWidget *w, const char *referencia, const char *cantidad = nullptr)
    {
        cuandoaparezca([=](QWidget *e) {
            auto *ref = hijo<DBEdit>(e, "ref");
            QTest::keyClicks(ref, referencia);
            QTest::keyClick(ref, Qt::Key_Return);
            // Without a quantity the editor keeps the one it fills in itself, which the bases show
            // to be 1.
            if (cantidad) {
                auto *c = hijo<DBEdit>(e, "cantidad");
                c->selectAll();
                QTest::keyClicks(c, cantidad);
                QTest::keyClick(c, Qt::Key_Return);
            }
            aceptar(e);
        }, "Tdlgalb3");
        QTest::mouseClick(hijo<QPushButton>(w, "nuevom"), Qt::LeftButton);
    }
};

TEST_F(TdlgalbTest, ElContadorSigueAlNumeroGuardado)
{
    struct Caso {
        double numero;
        double esperado;
    };
    // The counter ends at the larger of its own value and the saved number plus one: 7 leaves 10,
    // 12 gives 13, and 10 gives 11.
    for (const Caso &c : {Caso{7, 10}, Caso{12, 13}, Caso{10, 11}}) {
        // Reset for each case so no case starts from the counter an earlier case left.
        parametros({{"FACTURAA", 10}});
        nueva(c.numero);
        bool cerrada = false;
        abrir([&](QWidget *w) {
            ui->clearShown();
            aceptar(w);
            cerrada = !w->isVisible();
        });
        EXPECT_TRUE(cerrada) << c.numero;
        EXPECT_EQ(contador(), c.esperado) << c.numero;
        EXPECT_TRUE(dm1->alb->locate("Serie;Albaran", QVariantList{"A", c.numero})) << c.numero;
        // A successful accept posts the header, so the dataset is left in neither insert nor edit.
        EXPECT_FALSE(dm1->alb->isEditing());
    }
}

TEST_F(TdlgalbTest, EscEnUnCampoNoCierra)
{
    nueva(11);
    bool abierta = false;
    abrir([&](QWidget *w) {
        auto *vivienda = hijo<DBEdit>(w, "vpedido");
        vivienda->setFocus();
        // Esc inside a field must not reach the window's close, and it must not raise the global
        // flag either.
        QTest::keyClick(vivienda, Qt::Key_Escape);
        QApplication::processEvents();
        abierta = w->isVisible();
        EXPECT_FALSE(pulsadoescape);
    });
    EXPECT_TRUE(abierta);
    // The window was closed by abrir's cancel, so the unsaved header leaves no row behind.
    EXPECT_TRUE(filas("CABALB.DB").isEmpty());
}

TEST_F(TdlgalbTest, LasLineasPidenLaCabecera)
{
    // No dwelling and no client, so the header is not complete.
    nueva(11, false);
    abrir([&](QWidget *w) {
        // The answer is queued before the focus change that raises the message.
        ui->answerMessage(MessageButton::Ok);
        hijo<DBGrid>(w, "gridlineas")->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(ui->shown().size(), 1);
        EXPECT_EQ(ui->shown().at(0).text, QStringLiteral("Primero debe rellenar la cabecera"));
        // Focus is sent back to the dwelling box, the first box of the header to fill in.
        EXPECT_TRUE(hijo<DBEdit>(w, "vvivienda")->hasFocus());
    });
    EXPECT_TRUE(filas("CABALB.DB").isEmpty());
    // Since the header was never saved, the counter did not move.
    EXPECT_EQ(contador(), 10);
}

TEST_F(TdlgalbTest, UnFalloAlAceptarNoGuardaNadaYSigueAbierta)
{
    nueva(10);
    abrir([&](QWidget *w) {
        // Another user holds the parameters row: the counter cannot be written
        // after the header was.
        engine::Table otro;
        // A second handle on the company database whose open edit holds the PARAMS row.
        otro.setDatabaseName(aliasempresa);
        otro.setTableName("PARAMS.DB");
        otro.open();
        otro.edit();
        ui->answerMessage(MessageButton::Ok);
        aceptar(w);
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(ui->shown().size(), 1);
        EXPECT_TRUE(ui->shown().at(0).text.contains("bloqueado")) << ui->shown().at(0).text.toStdString();
        // The header was written before the counter failed, but none of it stays: no header row
        // and no receipts.
        EXPECT_TRUE(filas("CABALB.DB").isEmpty());
        EXPECT_TRUE(filas("pendient.DB").isEmpty());
        EXPECT_EQ(contador(), 10);
        // The dataset keeps the user's entry, so once the lock is released the same accept can be
        // retried.
        EXPECT_EQ(dm1->alb->state(), engine::DatasetState::Insert);
        EXPECT_EQ(dm1->alb->fieldByName("Albaran").asFloat(), 10);
        EXPECT_EQ(dm1->alb->fieldByName("Nombre").asString(), "GARCIA LOPEZ, MARIA");
        otro.cancel();
        // With the lock released the same accept now gets through, storing the header, moving the
        // counter to 11 and writing the two receipts.
        aceptar(w);
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(filas("CABALB.DB").size(), 1);
    EXPECT_EQ(contador(), 11);
    EXPECT_EQ(filas("pendient.DB").size(), 2);
}

TEST_F(TdlgalbTest, LineasYBases)
{
    nueva(10);
    abrir([&](QWidget *w) {
        // Adding the first line stores the header first, so the line has a header to belong to.
        lineaconcepto(w, "1");
        // The header was stored on entering the lines, with the counter.
        EXPECT_EQ(filas("CABALB.DB").size(), 1);
        EXPECT_EQ(contador(), 11);
        // Once stored, the dwelling box is locked, since lines now hang off the header.
        EXPECT_FALSE(hijo<DBEdit>(w, "vpedido")->isEnabled());
        auto cab = filas("CABALB.DB").at(0);
        // ALQUILER at 500 goes to Base1 (the IVAN rate) and to the IRPF base; nothing goes to the
        // exempt Base0.
        EXPECT_EQ(cab["Base1"].toDouble(), 500);
        EXPECT_EQ(cab["Birpf"].toDouble(), 500);
        EXPECT_EQ(cab["Base0"].toDouble(), 0);

        // Quantity 2: 500 out, 1000 in.
        cuandoaparezca([](QWidget *e) {
            auto *c = hijo<DBEdit>(e, "cantidad");
            c->setFocus();
            c->selectAll();
            QTest::keyClicks(c, "2");
            aceptar(e);
        }, "Tdlgalb3");
        QTest::mouseClick(hijo<QPushButton>(w, "beditar"), Qt::LeftButton);
        cab = filas("CABALB.DB").at(0);
        EXPECT_EQ(cab["Base1"].toDouble(), 1000);
        EXPECT_EQ(cab["Birpf"].toDouble(), 1000);

        // Two FIANZA lines, exempt, give Base0 = 2 × 300 = 600.
        lineaconcepto(w, "2");
        lineaconcepto(w, "2");
        cab = filas("CABALB.DB").at(0);
        EXPECT_EQ(cab["Base0"].toDouble(), 600);
        auto lineas = filas("LINALB.DB", "Serie;Albaran;Numlin");
        ASSERT_EQ(lineas.size(), 3);
        // Line numbers run 1, 2, 3 in the order the lines were added.
        EXPECT_EQ(lineas.at(2)["Numlin"].toDouble(), 3);

        // Line 2 deleted, a line added: number 4.
        dm1->lalb->locate("Numlin", 2);
        ui->answerMessage(MessageButton::Yes);
        QTest::mouseClick(hijo<QPushButton>(w, "bborrar"), Qt::LeftButton);
        // After a delete the changes are already stored, so Cancel is hidden and Aceptar turns
        // into Cerrar.
        EXPECT_FALSE(hijo<QPushButton>(w, "cancelar")->isVisible());
        EXPECT_EQ(hijo<QPushButton>(w, "aceptar")->text(), "Cerrar");
        cab = filas("CABALB.DB").at(0);
        EXPECT_EQ(cab["Base0"].toDouble(), 300);
        lineaconcepto(w, "1");
        lineas = filas("LINALB.DB", "Serie;Albaran;Numlin");
        ASSERT_EQ(lineas.size(), 3);
        EXPECT_EQ(lineas.at(2)["Numlin"].toDouble(), 4);
        cab = filas("CABALB.DB").at(0);
        // Base1 is 1000 + 500 = 1500 with the second ALQUILER line.
        EXPECT_EQ(cab["Base1"].toDouble(), 1500);

        aceptar(w);
        EXPECT_FALSE(w->isVisible());
    });
    // 1500 + 315 VAT - 225 IRPF + 300 exempt, in two instalments.
    const auto recibos = filas("pendient.DB", "Serie;Factura;Vto");
    // The payment form's two plazos: 1500 + 315 − 225 + 300 = 1890, split as 945 + 945.
    ASSERT_EQ(recibos.size(), 2);
    EXPECT_EQ(recibos.at(0)["Total"].toDouble(), 945);
    EXPECT_EQ(recibos.at(1)["Total"].toDouble(), 945);
}

TEST_F(TdlgalbTest, LineaDeComentariosConTiposAMano)
{
    nueva(10);
    abrir([&](QWidget *w) {
        cuandoaparezca([&](QWidget *e) {
            // The free-text editor opens with focus on its text.
            EXPECT_TRUE(hijo<QWidget>(e, "DBMemo1")->hasFocus());
            QTest::keyClicks(hijo<QWidget>(e, "DBMemo1"), "REPARACION CALDERA");
            auto *precio = hijo<DBEdit>(e, "precio");
            precio->setFocus();
            QTest::keyClicks(precio, "80");
            auto *iva = hijo<DBEdit>(e, "iva");
            iva->setFocus();
            QTest::keyClicks(iva, "7");
            // A rate that names no base is refused and the editor stays.
            ui->answerMessage(MessageButton::Ok);
            aceptar(e);
            EXPECT_TRUE(e->isVisible());
            ASSERT_EQ(ui->shown().size(), 1);
            EXPECT_TRUE(ui->shown().at(0).text.contains("7 %"));
            // The refused attempt left the header untouched.
            EXPECT_EQ(filas("CABALB.DB").at(0)["Base2"].toDouble(), 0);
            iva->setFocus();
            iva->selectAll();
            QTest::keyClicks(iva, "10");
            aceptar(e);
            EXPECT_FALSE(e->isVisible());
        }, "Tdlgalb2");
        QTest::mouseClick(hijo<QPushButton>(w, "nuevomemo"), Qt::LeftButton);
        const auto cab = filas("CABALB.DB").at(0);
        EXPECT_EQ(cab["Base2"].toDouble(), 80);
        // 10 is IVAR, so the line goes to the second base and the header keeps that rate in Iva2.
        EXPECT_EQ(cab["Iva2"].toDouble(), 10);
        EXPECT_EQ(cab["Base1"].toDouble(), 0);
        const auto lineas = filas("LINALB.DB");
        ASSERT_EQ(lineas.size(), 1);
        EXPECT_EQ(lineas.at(0)["Tipo"].toString(), "M");
        EXPECT_EQ(lineas.at(0)["Notas"].toString(), "REPARACION CALDERA");
        // The total shows every base: 80 + 8 VAT.
        EXPECT_EQ(dm1->alb->fieldByName("total").asFloat(), 88);
        EXPECT_EQ(hijo<DBEdit>(w, "vbase2")->text(), "80,00");
        aceptar(w);
    });
}

// A computed amount keeps to the largest one a user may type: a line whose
// quantity times price goes past it, or one that takes the invoice's total
// past it, is refused at the save naming the box, and nothing is stored.
TEST_F(TdlgalbTest, UnImporteCalculadoPasadoDelMayorSeRechaza)
{
    struct Caso {
        int n;
        const char *cantidad, *precio, *irpf;
        // Only case 4 stores; every other case names a refused box in its message.
        QString mensaje;    // empty: stored
    };
    // The largest amount a user may type, 99.999.999,99, is the limit here for amounts computed
    // from others.
    const QString mayor = ": el mayor importe admitido es 99.999.999,99.";
    const Caso casos[] = {
        {1, "99999999,99", "99999999", "", "El campo Importe no admite 9.999.999.89"},
        {2, "1", "99999999", "", "El campo TOTAL FACTURA no admite 120.999.998,79" + mayor},
        {3, "1", "100", "-5", "El campo I.R.P.F % no admite -5: un porcentaje va de 0 a 100."},
        {4, "1", "82644627", "", {}},   // 99.999.998,67 with its VAT
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        nueva(10 + c.n);
        abrir([&](QWidget *w) {
            cuandoaparezca([&](QWidget *e) {
                QTest::keyClicks(hijo<QWidget>(e, "DBMemo1"), "OBRA");
                // DBEdit1 is the IRPF percentage box in this editor; an empty text leaves it
                // blank.
                for (auto [caja, texto] : {std::pair{"cantidad", c.cantidad}, std::pair{"precio", c.precio},
                                           std::pair{"iva", "21"}, std::pair{"DBEdit1", c.irpf}}) {
                    auto *b = hijo<DBEdit>(e, caja);
                    b->setFocus();
                    b->selectAll();
                    QTest::keyClicks(b, texto);
                }
                // Focus is moved away so the last box is committed before the accept.
                hijo<QWidget>(e, "DBMemo1")->setFocus();
                ui->clearShown();
                // Only a refusal raises a message, so an answer is queued only then.
                if (!c.mensaje.isEmpty())
                    ui->answerMessage(MessageButton::Ok);
                aceptar(e);
                EXPECT_EQ(e->isVisible(), !c.mensaje.isEmpty());
                if (!c.mensaje.isEmpty()) {
                    ASSERT_EQ(ui->shown().size(), 1);
                    EXPECT_TRUE(ui->shown().at(0).text.contains(c.mensaje)) << ui->shown().at(0).text.toStdString();
                    // The refused line is cancelled, so abrir's accept saves a header that has no
                    // lines.
                    QTest::mouseClick(hijo<QPushButton>(e, "cancelar"), Qt::LeftButton);
                }
            }, "Tdlgalb2");
            QTest::mouseClick(hijo<QPushButton>(w, "nuevomemo"), Qt::LeftButton);
            aceptar(w);
        });
        const auto lineas = filas("LINALB.DB");
        const auto cabeceras = filas("CABALB.DB");
        ASSERT_FALSE(cabeceras.isEmpty());
        if (c.mensaje.isEmpty()) {
            ASSERT_EQ(lineas.size(), 1);
            // 82.644.627 × 1,21 = 99.999.998,67, just under the limit, so it is stored in full in
            // Base1.
            EXPECT_EQ(cabeceras.last()["Base1"].toDouble(), 82644627);
        } else {
            EXPECT_TRUE(lineas.isEmpty());
            EXPECT_EQ(cabeceras.last()["Base1"].toDouble(), 0);
        }
        // The line dataset is refreshed so the next case does not see this case's rows.
        dm1->lalb->refresh();
    }
}

TEST_F(TdlgalbTest, LaReferenciaSinCambiarConservaTextoYPrecio)
{
    nueva(10);
    abrir([&](QWidget *w) {
        lineaconcepto(w, "1");
        cuandoaparezca([](QWidget *e) {
            auto *precio = hijo<DBEdit>(e, "precio");
            precio->setFocus();
            precio->selectAll();
            QTest::keyClicks(precio, "450");
            auto *ref = hijo<DBEdit>(e, "ref");
            ref->setFocus();
            // Return on a reference that is unchanged must not reload the family's text and price
            // over the 450 just typed.
            QTest::keyClick(ref, Qt::Key_Return);
            // The concept lets its text be edited.
            EXPECT_TRUE(hijo<DBEdit>(e, "mconcepto")->isEnabled());
            aceptar(e);
        }, "Tdlgalb3");
        QTest::mouseClick(hijo<QPushButton>(w, "beditar"), Qt::LeftButton);
        const auto lineas = filas("LINALB.DB");
        ASSERT_EQ(lineas.size(), 1);
        EXPECT_EQ(lineas.at(0)["Precio"].toDouble(), 450);
        // The line's base follows the edited price, not the family's 500.
        EXPECT_EQ(filas("CABALB.DB").at(0)["Base1"].toDouble(), 450);

        // Another reference: its text, price and rates.
        cuandoaparezca([](QWidget *e) {
            auto *ref = hijo<DBEdit>(e, "ref");
            ref->setFocus();
            ref->selectAll();
            // A new reference reloads that family's text, price and rates: FIANZA at 300 with no
            // VAT or IRPF.
            QTest::keyClicks(ref, "2");
            QTest::keyClick(ref, Qt::Key_Return);
            aceptar(e);
        }, "Tdlgalb3");
        QTest::mouseClick(hijo<QPushButton>(w, "beditar"), Qt::LeftButton);
        const auto cab = filas("CABALB.DB").at(0);
        EXPECT_EQ(cab["Base1"].toDouble(), 0);
        // The ALQUILER amount moves out of both the VAT base and the IRPF base.
        EXPECT_EQ(cab["Birpf"].toDouble(), 0);
        EXPECT_EQ(cab["Base0"].toDouble(), 300);
        EXPECT_EQ(filas("LINALB.DB").at(0)["Concepto"].toString(), "FIANZA");
        aceptar(w);
    });
}

TEST_F(TdlgalbTest, UnaLineaQueNoSeGuardaNoTocaLasBases)
{
    nueva(10);
    abrir([&](QWidget *w) {
        cuandoaparezca([&](QWidget *e) {
            auto *ref = hijo<DBEdit>(e, "ref");
            QTest::keyClicks(ref, "1");
            QTest::keyClick(ref, Qt::Key_Return);
            // Failures are expected here, so their reports are swallowed instead of failing the
            // test.
            ui->setFailureHandler([](const QString &) {});
            // A failure at each step of the save in turn, then a save that gets through.
            int paso = 1;
            // Step by step, a failure is armed one step later each time, until a save gets through
            // or 60 tries run out.
            for (; paso < 60 && e->isVisible(); ++paso) {
                // The reference is checked on leaving it, before the failure is armed.
                hijo<DBEdit>(e, "cantidad")->setFocus();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QApplication::processEvents();
                dm1->alb->database().failAfterSteps(paso);
                aceptar(e);
                // Set back to 0 before the checks read the tables.
                dm1->alb->database().failAfterSteps(0);
                if (!e->isVisible())
                    break;
                const auto cab = filas("CABALB.DB").at(0);
                // Each failed save leaves the header's bases as they were and writes no line.
                EXPECT_EQ(cab["Base1"].toDouble(), 0) << paso;
                EXPECT_TRUE(filas("LINALB.DB").isEmpty()) << paso;
                // The editor keeps its line in insert with reference 1, ready to be saved again.
                EXPECT_EQ(dm1->lalb->state(), engine::DatasetState::Insert) << paso;
                EXPECT_EQ(dm1->lalb->fieldByName("Ref").asFloat(), 1) << paso;
            }
            // More than two steps were tried, so the save failed at more than one point before it
            // got through.
            EXPECT_GT(paso, 2);
            if (e->isVisible())
                aceptar(e);
        }, "Tdlgalb3");
        QTest::mouseClick(hijo<QPushButton>(w, "nuevom"), Qt::LeftButton);
        const auto cab = filas("CABALB.DB").at(0);
        EXPECT_EQ(cab["Base1"].toDouble(), 500);
        EXPECT_EQ(cab["Birpf"].toDouble(), 500);
        EXPECT_EQ(filas("LINALB.DB").size(), 1);
    });
}

TEST_F(TdlgalbTest, CancelarTrasGuardarLaCabeceraDejaElContadorAvanzado)
{
    nueva(10);
    abrir([&](QWidget *w) {
        lineaconcepto(w, "1");
        // Cancel here cannot undo what adding the line stored: the header, the line and the
        // counter stay.
        QTest::mouseClick(hijo<QPushButton>(w, "cancelar"), Qt::LeftButton);
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(filas("CABALB.DB").size(), 1);
    EXPECT_EQ(filas("LINALB.DB").size(), 1);
    // Receipts are written only by an accept, so none exist after the cancel.
    EXPECT_TRUE(filas("pendient.DB").isEmpty());
    // The next invoice of the series cannot take the same number.
    EXPECT_EQ(contador(), 11);
}

TEST_F(TdlgalbTest, UnNumeroYaGuardadoPasaAlSiguienteLibre)
{
    // A stored A 10 that the counter has not caught up with.
    fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 10}, {"Fecha", QDate(2025, 1, 1)}, {"Nombre", "OTRA"}});
    nueva(10);
    abrir([&](QWidget *w) {
        ui->answerMessage(MessageButton::Ok);
        ui->answerMessage(MessageButton::Ok);
        lineaconcepto(w, "1");
        // The clash is reported and the invoice is stored at the next free number instead.
        EXPECT_EQ(ui->shown().value(0).text, QStringLiteral("La factura A 10 ya existe: se ha guardado con el número 11"));
        aceptar(w);
    });
    const auto cabeceras = filas("CABALB.DB", "Serie;Albaran");
    ASSERT_EQ(cabeceras.size(), 2);
    EXPECT_EQ(cabeceras.at(0)["Nombre"].toString(), "OTRA");
    EXPECT_EQ(cabeceras.at(1)["Albaran"].toDouble(), 11);
    // The counter follows the number the invoice was stored under: 11 + 1.
    EXPECT_EQ(contador(), 12);
}

TEST_F(TdlgalbTest, UnaFacturaConCobrosLosConserva)
{
    fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 5}, {"Fecha", QDate(2025, 1, 15)}, {"Cliente", 1},
                    {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Inmueble", 3}, {"Base0", 100}, {"Base1", 0},
                    {"Base2", 0}, {"Base3", 0}, {"Birpf", 0}, {"Iva1", 0}, {"Re1", 0}});
    // A receipt already 60 paid of 100, with its payment row.
    fila(dm1->pen, {{"Autonum", 1}, {"Serie", "A"}, {"Factura", 5}, {"Total", 100}, {"Pendiente", 40}});
    fila(dm1->cob, {{"Clave", 1}, {"Serie", "A"}, {"Factura", 5}, {"Importe", 60}});
    dm1->alb->locate("Serie;Albaran", QVariantList{"A", 5});
    dm1->alb->edit();
    facturanueva = false;
    abrir([&](QWidget *w) {
        ui->answerMessage(MessageButton::Ok);
        // Re-accepting an invoice that already has payments keeps its receipts and payments, and
        // says so.
        aceptar(w);
        EXPECT_FALSE(w->isVisible());
    });
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_TRUE(ui->shown().at(0).text.contains("tiene cobros"));
    EXPECT_EQ(filas("cobros.DB").size(), 1);
    const auto recibos = filas("pendient.DB");
    ASSERT_EQ(recibos.size(), 1);
    // The receipt is not written again: its 40 still pending stays.
    EXPECT_EQ(recibos.at(0)["Pendiente"].toDouble(), 40);
}

// An invoice of the monthly rent run corrected in the invoice window: its
// bases are the sums of its lines by rate after every correction, and its
// receipts are the tenant's schedule of the corrected total. The run's line
// as the program writes it now (at the rate of Base1) and as an earlier run
// stored it (no rate at all: the run counted it in Base1) come out alike; an
// invoice whose bases an earlier delete of that line left apart from its
// lines (Base0 -1.003,56 and Base1 1.003,56 with no line) is set right by its
// next correction.
TEST_F(TdlgalbTest, UnaFacturaDeAlquileresCorregidaCuadraSusBasesConSusLineas)
{
    enum class Origen { Hoy, SinTipo, Descuadrada };
    enum class Correccion { Borrar, Precio, LineaExenta, LineaConIvaEIrpf };
    struct Caso {
        int n;
        Origen origen;
        Correccion correccion;
        double base0, base1, birpf;
        // Case 4: 1503,56 + 315,75 VAT − 75 IRPF on the 500 = 1.744,31.
        const char *total;             // TOTAL FACTURA in the window once corrected
        // Odd cents go to the first instalment: 1514,31 splits as 757,16 + 757,15.
        QList<double> recibos;         // the tenant's two instalments of that total
    };
    const Caso casos[] = {
        {1, Origen::Hoy, Correccion::Borrar, 0, 0, 0, "0,00", {0, 0}},
        {2, Origen::Hoy, Correccion::Precio, 0, 1100, 0, "1.331,00", {665.5, 665.5}},
        {3, Origen::Hoy, Correccion::LineaExenta, 300, 1003.56, 0, "1.514,31", {757.16, 757.15}},
        {4, Origen::Hoy, Correccion::LineaConIvaEIrpf, 0, 1503.56, 500, "1.744,31", {872.16, 872.15}},
        {5, Origen::SinTipo, Correccion::Borrar, 0, 0, 0, "0,00", {0, 0}},
        {6, Origen::SinTipo, Correccion::Precio, 0, 1100, 0, "1.331,00", {665.5, 665.5}},
        {7, Origen::SinTipo, Correccion::LineaExenta, 300, 1003.56, 0, "1.514,31", {757.16, 757.15}},
        {8, Origen::SinTipo, Correccion::LineaConIvaEIrpf, 0, 1503.56, 500, "1.744,31", {872.16, 872.15}},
        {9, Origen::Descuadrada, Correccion::LineaExenta, 300, 0, 0, "300,00", {150, 150}},
        {10, Origen::Descuadrada, Correccion::LineaConIvaEIrpf, 0, 500, 500, "530,00", {265, 265}},
    };
    // The rent run bills this client's Acuenta, 1003,56, at the rate of Base1.
    fila(dm1->cli, {{"Codigo", 2}, {"Nombre", "PUIG SERRA, JORDI"}, {"Fpago", 1}, {"Acuenta", 1003.56}});
    engine::Database &db = dm1->alb->database();
    CorridaAlquileres corrida;
    TLetras letras;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        const double numero = corrida.facturar(2, QDate(2025, 3, 1), conceptomes(3), letras);
        const QVariantList clave{"A", numero};
        if (c.origen == Origen::Hoy) {
            const auto linea = filas("LINALB.DB", "Serie;Albaran;Numlin").last();
            EXPECT_EQ(linea["Iva"].toDouble(), 21);
            // The run's line has no IRPF, which is why Birpf stays 0 in cases 1 to 3.
            EXPECT_EQ(linea["Irpf"].toDouble(), 0);
        } else {
            // Clearing both rates makes the line look as an earlier run stored it.
            db.execute("UPDATE LINALB SET Iva = NULL, Irpf = NULL WHERE Serie = ? AND Albaran = ?", clave);
        }
        if (c.origen == Origen::Descuadrada) {
            db.execute("DELETE FROM LINALB WHERE Serie = ? AND Albaran = ?", clave);
            // No lines, yet Base0 −1003,56 against Base1 1003,56: the header no longer matches its
            // lines.
            db.execute("UPDATE CABALB SET Base0 = -1003.56 WHERE Serie = ? AND Albaran = ?", clave);
        }
        editar(numero);
        abrir([&](QWidget *w) {
            switch (c.correccion) {
            case Correccion::Borrar:
                ui->answerMessage(MessageButton::Yes);
                QTest::mouseClick(hijo<QPushButton>(w, "bborrar"), Qt::LeftButton);
                // The invoice had the run's line only, so the delete empties it.
                EXPECT_EQ(dm1->lalb->recordCount(), 0);
                break;
            case Correccion::Precio:
                // The run's line is of the free-text kind, so it opens the editor named Tdlgalb2.
                cuandoaparezca([](QWidget *e) {
                    auto *precio = hijo<DBEdit>(e, "precio");
                    precio->setFocus();
                    precio->selectAll();
                    QTest::keyClicks(precio, "1100");
                    aceptar(e);
                    EXPECT_FALSE(e->isVisible());
                }, "Tdlgalb2");
                QTest::mouseClick(hijo<QPushButton>(w, "beditar"), Qt::LeftButton);
                break;
            case Correccion::LineaExenta:
                lineaconcepto(w, "2");
                break;
            case Correccion::LineaConIvaEIrpf:
                lineaconcepto(w, "1");
                break;
            }
            // DBEdit1 in this window shows TOTAL FACTURA.
            EXPECT_EQ(hijo<DBEdit>(w, "DBEdit1")->text(), QString::fromUtf8(c.total));
            aceptar(w);
            EXPECT_FALSE(w->isVisible());
        });
        // Nothing refused: the only message is the delete's question.
        for (const auto &m : ui->shown())
            EXPECT_EQ(m.text, QStringLiteral("¿ Eliminar linea en curso ?"));
        const QVariantMap cab = cabecera(numero);
        // Bases are rebuilt from the lines: case 9's −1003,56 and 1003,56 are gone, leaving only
        // the new line's 300.
        EXPECT_EQ(cab["Base0"].toDouble(), c.base0);
        EXPECT_EQ(cab["Base1"].toDouble(), c.base1);
        EXPECT_EQ(cab["Base2"].toDouble(), 0);
        EXPECT_EQ(cab["Base3"].toDouble(), 0);
        EXPECT_EQ(cab["Birpf"].toDouble(), c.birpf);
        QList<double> recibos;
        for (const QVariantMap &r : filas("pendient.DB", "Serie;Factura;Vto"))
            if (r["Factura"].toDouble() == numero) {
                recibos << r["Total"].toDouble();
                // Each receipt names the series and number of its invoice.
                EXPECT_EQ(r["Descripcion"].toString(), "N/RECIBO Nº:A" + numerotexto(numero));
            }
        EXPECT_EQ(recibos, c.recibos);
    }
}

// A line at a VAT rate the company no longer has (18 before IVAN became 21)
// names no base of the company: while it is on the invoice, only the header
// knows where its amount is, and the other lines' changes leave it there.
// Once it is deleted, the bases are the other lines' sums.
TEST_F(TdlgalbTest, UnaLineaAUnTipoQueLaEmpresaYaNoTieneSeQuedaEnSuBase)
{
    // Stored with Iva1 18, which is none of the company's rates now.
    fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 5}, {"Fecha", QDate(2012, 8, 1)}, {"Cliente", 1},
                    {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Inmueble", 3}, {"Base0", 0}, {"Base1", 1000},
                    {"Base2", 0}, {"Base3", 0}, {"Birpf", 1000}, {"Iva1", 18}, {"Re1", 15}});
    fila(dm1->lalb, {{"Serie", "A"}, {"Albaran", 5}, {"Numlin", 1}, {"Tipo", "R"}, {"Ref", 1},
                     {"Concepto", "ALQUILER"}, {"Cantidad", 1}, {"Precio", 1000}, {"Iva", 18}, {"Irpf", 15}});
    ASSERT_TRUE(dm1->alb->locate("Serie;Albaran", QVariantList{"A", 5}));
    dm1->alb->edit();
    facturanueva = false;
    abrir([&](QWidget *w) {
        lineaconcepto(w, "2");
        auto cab = filas("CABALB.DB").at(0);
        // Adding the exempt line leaves the 18 % line's 1000 in Base1 and in Birpf, where the
        // header has it.
        EXPECT_EQ(cab["Base0"].toDouble(), 300);
        EXPECT_EQ(cab["Base1"].toDouble(), 1000);
        EXPECT_EQ(cab["Birpf"].toDouble(), 1000);

        ASSERT_TRUE(dm1->lalb->locate("Numlin", 1));
        ui->answerMessage(MessageButton::Yes);
        QTest::mouseClick(hijo<QPushButton>(w, "bborrar"), Qt::LeftButton);
        cab = filas("CABALB.DB").at(0);
        EXPECT_EQ(cab["Base0"].toDouble(), 300);
        // With the 18 % line gone, Base1 and Birpf are the other lines' sums: none.
        EXPECT_EQ(cab["Base1"].toDouble(), 0);
        EXPECT_EQ(cab["Birpf"].toDouble(), 0);
        aceptar(w);
    });
}

// The accounting link has taken the invoice already (Conta "S"): a change
// of its figures is stored and the mark kept, so the link does not take it
// twice, and the user is told once that the accounts need the same
// correction. Opening and closing it without a change says nothing.
TEST_F(TdlgalbTest, CorregirUnaFacturaTraspasadaAvisaUnaVez)
{
    fila(dm1->cli, {{"Codigo", 2}, {"Nombre", "PUIG SERRA, JORDI"}, {"Fpago", 1}, {"Acuenta", 1003.56}});
    CorridaAlquileres corrida;
    TLetras letras;
    const double numero = corrida.facturar(2, QDate(2025, 3, 1), conceptomes(3), letras);
    engine::Database &db = dm1->alb->database();
    // The mark an invoice has once the accounting link has taken it.
    db.execute("UPDATE CABALB SET Conta = 'S' WHERE Serie = 'A' AND Albaran = ?", {numero});
    const QString aviso = "La factura A " + numerotexto(numero)
                          + " ya se traspasó a contabilidad y este cambio no se traspasa: corrija también su "
                            "asiento en la contabilidad.";

    editar(numero);
    abrir([&](QWidget *w) {
        aceptar(w);
        EXPECT_FALSE(w->isVisible());
    });
    // An invoice opened and closed with no change gives no warning.
    EXPECT_TRUE(ui->shown().isEmpty());

    editar(numero);
    abrir([&](QWidget *w) {
        ui->answerMessage(MessageButton::Ok);
        lineaconcepto(w, "2");
        ASSERT_EQ(ui->shown().size(), 1);
        // The first change warns; the later add and delete give no second warning.
        EXPECT_EQ(ui->shown().at(0).text, aviso);
        lineaconcepto(w, "1");
        ui->answerMessage(MessageButton::Yes);
        QTest::mouseClick(hijo<QPushButton>(w, "bborrar"), Qt::LeftButton);
        aceptar(w);
        EXPECT_FALSE(w->isVisible());
    });
    // The warning and the delete question, nothing more.
    ASSERT_EQ(ui->shown().size(), 2);
    EXPECT_EQ(ui->shown().at(1).text, QStringLiteral("¿ Eliminar linea en curso ?"));
    const QVariantMap cab = cabecera(numero);
    // The mark is kept, so the link does not take the invoice a second time.
    EXPECT_EQ(cab["Conta"].toString(), "S");
    EXPECT_EQ(cab["Base0"].toDouble(), 300);
    // Base1 is back at the run's 1003,56 after the added ALQUILER line was deleted.
    EXPECT_EQ(cab["Base1"].toDouble(), 1003.56);
}

} // namespace
