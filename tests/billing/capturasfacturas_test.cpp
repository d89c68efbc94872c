// Pictures of the invoice windows for a look by eye: written only when
// NUVRA_CAPTURAS names a folder (run under a real X server).
#include "impresionfixture.h"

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
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using impresiontest::ImpresionTest;

namespace {

class CapturasFacturas : public ImpresionTest {
protected:
    void SetUp() override
    {
        carpeta = qEnvironmentVariable("NUVRA_CAPTURAS");
        if (carpeta.isEmpty())
            GTEST_SKIP() << "NUVRA_CAPTURAS not set";
        ImpresionTest::SetUp();
        QDir().mkpath(carpeta);
    }

    void guardar(QWidget *w, const QString &nombre)
    {
        w->show();
        QApplication::setActiveWindow(w);
        QTest::qWait(150);
        EXPECT_TRUE(w->grab().save(carpeta + "/" + nombre + ".png"));
    }

    QString carpeta;
};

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

    Tdlgfcliprn d;
    guardar(&d, "tdlgfcliprn");
    Tdlgmail m;
    m.mpara->setText("maria@example.com");
    m.masunto->setText("N/FACTURA Nº:125");
    m.mtexto->setPlainText("Apreciado Sres:\nEn el fichero adjunto les remitimos nuestra Factura nº 125\n\n"
                           "Reciban un cordial saludo\nINMOBILIARIA PRUEBA");
    m.mfichero->setText(carpetaprograma + "exportar/fra125.pdf");
    guardar(&m, "tdlgmail");
}

} // namespace
