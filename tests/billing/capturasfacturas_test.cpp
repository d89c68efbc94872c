// Pictures of the invoice windows for a look by eye: written only when
// NUVRA_CAPTURAS names a folder (run under a real X server).
#include "impresionfixture.h"
#include "capturas.h"
#include "xdgemail.h"

#include "billing/albbrw.h"
#include "billing/fcliprndlg.h"
#include "billing/maildlg.h"
#include "billing/ventanasfacturacion.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/plantillasdefecto.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "engine/database.h"
#include "engine/table.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using impresiontest::ImpresionTest;

namespace {

class CapturasFacturas : public ConCapturas<ImpresionTest> {};

TEST_F(CapturasFacturas, Ventanas)
{
    registrarventanasfacturacion();
    facturaejemplo();
    escribeplantillasdefecto(carpetareport());
    auto db = engine::Database::open(carpetaprograma + "db01");
    registraplantillasdefecto(*db);
    dm1->plantillas->refresh();
    dm1->params->refresh();
    fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 124}, {"Cliente", 2}, {"Nombre", "MARTINEZ RUIZ, JOSE"},
                    {"Base1", 650}, {"Iva1", 21}, {"Fecha", QDate(2026, 10, 1)}, {"Conta", "S"}});
    ASSERT_TRUE(WindowOpeners::open("Tbrwalb"));
    Tbrwalb *w = ventanasabiertas<Tbrwalb>().value(0);
    ASSERT_NE(w, nullptr);
    dm1->alb->findKey(QVariantList{"A", 125});
    guardar(w, "tbrwalb");

    // The print window from the browse's "Imprimir", the mail dialog from
    // its "Enviar por email".
    XdgEmailFalso xdg(path(""), 4);
    ui->setMailHandler(handMailToDesktop);
    impresiontest::cuandoaparezca([&](QWidget *d) {
        guardar(d, "tdlgfcliprn");
        impresiontest::cuandoaparezca([&](QWidget *m) {
            guardar(m, "tdlgmail");
            static_cast<QDialog *>(m)->reject();
        });
        static_cast<Tdlgfcliprn *>(d)->bemail->click();
        static_cast<QDialog *>(d)->reject();
    });
    w->imprimirClick();
    EXPECT_TRUE(QFile::exists(carpetaprograma + "exportar/fraA125.pdf"));
}

} // namespace
