// Two workstations on one company as the second user sees them: the other
// workstation (this test binary run again) deletes a tenant this one then
// deletes and edits, collects the receipt this one is collecting and pays
// the pending payment this one is paying. After each refusal the window
// shows the rows as they now are and the next action acts on the row shown.
// Pictures are written only when NUVRA_CAPTURAS names a folder (under Xvfb).
#include "cobrosfixture.h"
#include "capturas.h"

#include "billing/pagos.h"
#include "billing/penbrw.h"
#include "billing/penddlg.h"
#include "billing/penpbrw.h"

#include "records/clibrw.h"
#include "records/ventanasregistros.h"

#include "shell/datos.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"
#include "shell/wndprincipal.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbgrid.h"
#include "forms/scripteduiservices.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using cobrostest::CobrosTest;
using cobrostest::cuandoaparezca;

// The other workstation: NUVRA_OTRO_ACCION is "borrar <tenant>" or
// "cobrar <receipt>" on the company of the program folder NUVRA_OTRO_CARPETA.
TEST(OtroPuesto, Actua)
{
    const QString carpeta = qEnvironmentVariable("NUVRA_OTRO_CARPETA");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "only run by DosPuestosCapturasTest";
    cobrostest::OtroPuesto puesto(carpeta);
    const QStringList accion = qEnvironmentVariable("NUVRA_OTRO_ACCION").split(' ');
    if (accion.value(0) == "borrar") {
        ASSERT_TRUE(dm1->cli->findKey(accion.value(1).toInt()));
        dm1->cli->deleteRecord();
    } else if (accion.value(0) == "cambiar") {
        // The receipt falls due a month later.
        dm1->pen->cancelRange();
        ASSERT_TRUE(dm1->pen->locate("Autonum", accion.value(1).toInt()));
        dm1->pen->edit();
        (*dm1->pen)["Vto"].setValue((*dm1->pen)["Vto"].asDate().addMonths(1));
        dm1->pen->post();
    } else if (accion.value(0) == "pagar") {
        engine::Table *penp = dm1->penp;
        ASSERT_TRUE(penp->locate("Factura", accion.value(1)));
        nuevopago(QDate::currentDate());
        (*dm1->cobp)["Contable"].setAsString("572000001");
        EXPECT_TRUE(pagarpendiente(*dm1->cobp, *penp, (*penp)["Clave"].asFloat(), (*penp)["Pendiente"].asFloat()));
    } else {
        dm1->pen->cancelRange();
        ASSERT_TRUE(dm1->pen->locate("Autonum", accion.value(1).toInt()));
        nuevocobro(QDate::currentDate());
        (*dm1->cob)["Fpago"].setAsInteger(1);
        EXPECT_NO_THROW(registrarcobro(reciboactual()));
    }
}

class DosPuestosCapturasTest : public ConCapturas<CobrosTest> {
protected:
    void SetUp() override
    {
        ConCapturas::SetUp();
        if (carpeta.isEmpty())
            return;
        registrarventanasregistros(WindowOpeners::add);
        principal = new Twndprincipal;
        principal->resize(1280, 860);
        principal->show();
        ajustescontables("570000000", "400");
        fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "CONTADO"}, {"Caja", "S"}});
        const QStringList nombres = {"ALONSO PEREZ, LUIS", "BENITEZ GIL, ANA", "CASTRO RUIZ, EVA",
                                     "DIAZ MORA, JUAN"};
        for (int k = 0; k < nombres.size(); ++k)
            fila(dm1->cli, {{"Codigo", 9 + k}, {"Nombre", nombres.at(k)}, {"Fpago", 1}});
        fila(dm1->vivien, {{"Codigo", 3}, {"Descipcion", "PISO CENTRO"}, {"Inquilino", 9}});
        const double totales[] = {100, 568.01, 599.95, 50};
        for (int k = 0; k < 4; ++k)
            fila(dm1->pen, {{"Autonum", 4 + k}, {"Cliente", 9}, {"Nomcli", "ALONSO PEREZ, LUIS"},
                            {"Inmueble", 3}, {"Serie", "A"}, {"Factura", 4 + k},
                            {"Fechafra", QDate(2026, 11, 1)}, {"Vto", QDate(2026, 11, 5)},
                            {"Descripcion", "ALQUILER NOVIEMBRE"}, {"Total", totales[k]},
                            {"Pendiente", totales[k]}});
        // The real message boxes, as the user sees them.
        setUiServices(nullptr);
    }

    void TearDown() override
    {
        if (carpeta.isEmpty())
            return;
        ScriptedUiServices::install();
        CobrosTest::TearDown();
        setareamdi(nullptr);
    }

    void menu(const QString &texto) { cobrostest::menu(principal, texto); }

    void otropuesto(const QString &accion)
    {
        QProcessEnvironment env;
        env.insert("NUVRA_OTRO_CARPETA", tempDir.path());
        env.insert("NUVRA_OTRO_ACCION", accion);
        const QString fallo = cobrostest::otropuesto("OtroPuesto.*", env);
        EXPECT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    }

    // Pictures the next message box, keeps its text and closes it with the
    // button given.
    void caja(const QString &nombre, QMessageBox::StandardButton boton, QString *texto)
    {
        cuandoaparezca([=, this](QWidget *w) {
            auto *m = qobject_cast<QMessageBox *>(w);
            ASSERT_TRUE(m) << w->metaObject()->className();
            *texto = m->text();
            guardar(m, nombre);
            m->button(boton)->click();
        });
    }

    static void maximizar(QWidget *w)
    {
        if (auto *marco = qobject_cast<QMdiSubWindow *>(w->parentWidget())) {
            marco->showMaximized();
            marco->mdiArea()->setActiveSubWindow(marco);
        }
        // The focus in it, so that the main window keeps it in front when
        // a message box gives the focus back.
        if (auto *grid = w->findChild<DBGrid *>()) {
            QApplication::setActiveWindow(w->window());
            grid->setFocus();
        }
    }

    // "Cobrar" on the window after a refusal: the dialog of the row the
    // window shows opens at once (its box caja shows valor); pictured and
    // closed.
    void abrirtrasrechazo(QWidget *ventana, const QString &nombre, const char *caja, const QString &valor)
    {
        QString visto;
        cuandoaparezca([&](QWidget *dlg) {
            if (auto *m = qobject_cast<QMessageBox *>(dlg)) {
                ADD_FAILURE() << m->text().toStdString();
                m->button(QMessageBox::Ok)->click();
                return;
            }
            guardar(dlg, nombre);
            visto = dlg->findChild<QLineEdit *>(QString::fromLatin1(caja))->text().trimmed();
            // Closed without the question a new collection or payment asks.
            static_cast<QDialog *>(dlg)->QDialog::done(QDialog::Rejected);
        });
        ventana->findChild<QToolButton *>("cobrar")->click();
        QApplication::processEvents();
        EXPECT_EQ(visto, valor);
    }

    Twndprincipal *principal = nullptr;
};

TEST_F(DosPuestosCapturasTest, ElSegundoUsuario)
{
    menu("Inquilinos");
    QToolButton *borrar = nullptr, *editar = nullptr;
    for (QToolButton *b : principal->findChildren<QToolButton *>()) {
        if (b->objectName() == "borrar" && b->isVisible())
            borrar = b;
        if (b->objectName() == "editar" && b->isVisible())
            editar = b;
    }
    ASSERT_TRUE(borrar && editar);
    // This user saved something a moment ago and stands on tenant 10.
    fila(dm1->fpago, {{"Codigo", 2}, {"Nombre", "TRANSFERENCIA"}, {"Caja", "N"}});
    ASSERT_TRUE(dm1->cli->findKey(10));
    guardar(principal, "01_inquilinos_en_10");

    otropuesto("borrar 10");
    // Suprimir is refused at once, before any question; the grid then stands
    // on the tenant that followed, and Suprimir asks about that one.
    QString rechazo, pregunta, error;
    caja("02_suprimir_borrado", QMessageBox::Ok, &rechazo);
    borrar->click();
    QApplication::processEvents();
    EXPECT_TRUE(rechazo.contains("Otro usuario ha borrado el registro de la tabla CLIENTES")) << rechazo.toStdString();
    guardar(principal, "03_inquilinos_tras_suprimir");
    EXPECT_EQ((*dm1->cli)["Codigo"].asInteger(), 11);
    caja("04_suprimir_de_nuevo", QMessageBox::No, &pregunta);
    borrar->click();
    QApplication::processEvents();
    EXPECT_TRUE(pregunta.contains("¿Seguro que quiere borrar el registro?")) << pregunta.toStdString();
    EXPECT_EQ(dm1->cli->lookup("Codigo", 11, "Nombre").toString(), "CASTRO RUIZ, EVA");

    // The other user deletes the tenant this one now stands on; Editar.
    ASSERT_TRUE(dm1->cli->findKey(11));
    fila(dm1->fpago, {{"Codigo", 3}, {"Nombre", "CHEQUE"}, {"Caja", "N"}});
    otropuesto("borrar 11");
    caja("05_editar_borrado", QMessageBox::Ok, &error);
    editar->click();
    QApplication::processEvents();
    EXPECT_TRUE(error.contains("Otro usuario ha borrado el registro de la tabla CLIENTES")) << error.toStdString();
    guardar(principal, "06_inquilinos_tras_editar");
    EXPECT_EQ((*dm1->cli)["Codigo"].asInteger(), 12);
    EXPECT_EQ(dm1->cli->lookup("Codigo", 12, "Nombre").toString(), "DIAZ MORA, JUAN");

    // Both collect receipt 5, in a main window showing that alone.
    for (QWidget *w : ventanasabiertas<Tbrwcli>())
        cerrarventana(w);
    menu("Cobros pendientes");
    Tbrwpen *pen = ventanasabiertas<Tbrwpen>().value(0);
    ASSERT_TRUE(pen);
    maximizar(pen);
    dm1->pen->cancelRange();
    ASSERT_TRUE(dm1->pen->locate("Autonum", 5));
    guardar(principal, "07_pendientes_en_5");
    QString cobro;
    cuandoaparezca([&](QWidget *dlg) {
        auto *fp = dlg->findChild<QLineEdit *>("cfpago");
        fp->setFocus();
        QTest::keyClicks(fp, "1");
        guardar(dlg, "08_dialogo_cobro");
        otropuesto("cobrar 5");
        caja("09_aceptar_cobro", QMessageBox::Ok, &cobro);
        dlg->findChild<QPushButton *>("aceptar")->click();
        QApplication::processEvents();
        EXPECT_FALSE(dlg->isVisible());
    });
    pen->findChild<QToolButton *>("cobrar")->click();
    QApplication::processEvents();
    EXPECT_TRUE(cobro.contains("El recibo ya no está pendiente: otro usuario lo ha cobrado")) << cobro.toStdString();
    // The window shows the receipts as they now are, on the one that
    // followed, and "Cobrar" opens the collection of that one at once.
    guardar(principal, "10_pendientes_tras_rechazo");
    EXPECT_EQ(dm1->pen->lookup("Autonum", 6, "Pendiente").toDouble(), 599.95);
    EXPECT_FALSE(dm1->pen->lookup("Autonum", 5, "Pendiente").isValid());
    EXPECT_EQ((*dm1->pen)["Autonum"].asInteger(), 6);
    abrirtrasrechazo(pen, "11_cobrar_tras_rechazo", "Factura2", "6");

    // The other user changes receipt 6 while this one collects it: refused as
    // changed; the window stands on it, now last by its new due date.
    QString cambio;
    cuandoaparezca([&](QWidget *dlg) {
        auto *fp = dlg->findChild<QLineEdit *>("cfpago");
        fp->setFocus();
        QTest::keyClicks(fp, "1");
        otropuesto("cambiar 6");
        caja("12_aceptar_recibo_cambiado", QMessageBox::Ok, &cambio);
        dlg->findChild<QPushButton *>("aceptar")->click();
        QApplication::processEvents();
        EXPECT_FALSE(dlg->isVisible());
    });
    pen->findChild<QToolButton *>("cobrar")->click();
    QApplication::processEvents();
    EXPECT_EQ(cambio, "El recibo ya no es el que se mostraba: otro usuario lo ha cobrado, cambiado o borrado");
    guardar(principal, "13_pendientes_tras_cambio");
    EXPECT_EQ((*dm1->pen)["Autonum"].asInteger(), 6);
    abrirtrasrechazo(pen, "14_cobrar_tras_cambio", "Factura2", "6");

    // Both pay the pending payment of invoice F-2.
    fila(dm1->pro, {{"CODIGO", 7}, {"NOMBRE", "FONTANERIA LOPEZ SL"}});
    fila(dm1->cta, {{"CODIGO", "572000001"}, {"NOMBRE", "BANCO"}});
    for (int k = 1; k <= 3; ++k)
        fila(dm1->penp, {{"Proveedor", 7}, {"Factura", QString("F-%1").arg(k)}, {"Concepto", QString("FRA Nº :F-%1").arg(k)},
                         {"Importe", 100 * k}, {"Pendiente", 100 * k}, {"Fechafac", QDate(2026, 11, k)},
                         {"Vto", QDate(2026, 12, k)}});
    cerrarventana(pen);
    menu("Pagos pendientes");
    Tbrwpenp *penp = ventanasabiertas<Tbrwpenp>().value(0);
    ASSERT_TRUE(penp);
    maximizar(penp);
    ASSERT_TRUE(dm1->penp->locate("Factura", "F-2"));
    guardar(principal, "15_pagos_en_F-2");
    QString pago;
    cuandoaparezca([&](QWidget *dlg) {
        auto *cuenta = dlg->findChild<QLineEdit *>("Contable");
        cuenta->setFocus();
        QTest::keyClicks(cuenta, "572000001");
        dlg->findChild<QWidget *>("fechapago")->setFocus();
        guardar(dlg, "16_dialogo_pago");
        otropuesto("pagar F-2");
        caja("17_aceptar_pago", QMessageBox::Ok, &pago);
        dlg->findChild<QPushButton *>("aceptar")->click();
        QApplication::processEvents();
        EXPECT_FALSE(dlg->isVisible());
    });
    penp->findChild<QToolButton *>("cobrar")->click();
    QApplication::processEvents();
    EXPECT_TRUE(pago.contains("El pago pendiente ya no existe")) << pago.toStdString();
    guardar(principal, "18_pagos_tras_rechazo");
    EXPECT_EQ((*dm1->penp)["Factura"].asString(), "F-3");
    abrirtrasrechazo(penp, "19_pagar_tras_rechazo", "Factura", "F-3");
}

} // namespace
