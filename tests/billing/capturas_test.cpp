// Pictures of the invoice windows for a look by eye: written only when
// NUVRA_CAPTURAS names a folder (run under a real X server).
#include "facturasfixture.h"

#include "billing/albdlg.h"

#include "records/vivienbrw.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QPushButton>
#include <QTest>

using facturastest::FacturasTest;
using facturastest::cuandoaparezca;

namespace {

// Without NUVRA_CAPTURAS the test is skipped before the base SetUp runs, so nothing is prepared or
// written.
class CapturasFacturasTest : public FacturasTest {
protected:
    void SetUp() override
    {
        carpeta = qEnvironmentVariable("NUVRA_CAPTURAS");
        if (carpeta.isEmpty())
            GTEST_SKIP() << "NUVRA_CAPTURAS not set";
        FacturasTest::SetUp();
        // Creates the folder and any missing parent folders.
        QDir().mkpath(carpeta);
    }

    // Activates the window and waits 150 ms so it is painted before grabbing; the picture is saved
    // as carpeta/nombre.png, and a failed save fails the test.
    void guardar(QWidget *w, const QString &nombre)
    {
        QApplication::setActiveWindow(w);
        QTest::qWait(150);
        EXPECT_TRUE(w->grab().save(carpeta + "/" + nombre + ".png"));
    }

    QString carpeta;
};

TEST_F(CapturasFacturasTest, Facturas)
{
    parametros({{"FACTURAA", 16}, {"Ivasa", "S"}, {"Irpfa", "S"}, {"IVAN", 21}, {"IVAR", 10}, {"IVAS", 4},
                {"Ivav", 21}, {"Irpf", 19}});
    fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "RECIBO MENSUAL"}, {"Tipo", "F"}, {"Caja", "S"}});
    fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Razonsocial", "TALLERES GARCIA S.L."},
                    {"CIF", "12345678Z"}, {"DOMICILIO", "C/ MAYOR 12, 3º B"}, {"POBLACION", "VALENCIA"},
                    {"Fpago", 1}});
    fila(dm1->vivien, {{"Codigo", 3}, {"Descipcion", "PISO CENTRO 3º B"}, {"Domicilio", "C/ MAYOR 12"},
                       {"Poblacion", "VALENCIA"}, {"Inquilino", 1}, {"Serief", "A"}, {"Apagar", 773.5}});
    fila(dm1->fam, {{"Codigo", 1}, {"Nombre", "ALQUILER"}, {"Pvp", 650}, {"Iva", "S"}, {"Irpf", "S"},
                    {"Editar", "S"}});
    // Invoice A/15 for tenant 1 and property 3, with three lines in lalb below: a rental line, a
    // Tipo M line with only notes, and a line at zero tax.
    fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 15}, {"Fecha", QDate(2026, 11, 1)}, {"Cliente", 1},
                    {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Inmueble", 3}, {"Base0", 45}, {"Base1", 650},
                    {"Base2", 80}, {"Base3", 0}, {"Birpf", 650}, {"Iva1", 21}, {"Iva2", 10}, {"Iva3", 0},
                    {"Re1", 19}});
    fila(dm1->lalb, {{"Serie", "A"}, {"Albaran", 15}, {"Numlin", 1}, {"Tipo", "R"}, {"Ref", 1},
                     {"Concepto", "ALQUILER NOVIEMBRE"}, {"Cantidad", 1}, {"Precio", 650}, {"Iva", 21},
                     {"Irpf", 19}});
    fila(dm1->lalb, {{"Serie", "A"}, {"Albaran", 15}, {"Numlin", 2}, {"Tipo", "M"}, {"Cantidad", 1},
                     {"Precio", 80}, {"Iva", 10}, {"Irpf", 0}, {"Notas", "Reparación de la caldera"}});
    fila(dm1->lalb, {{"Serie", "A"}, {"Albaran", 15}, {"Numlin", 3}, {"Tipo", "R"}, {"Ref", 2},
                     {"Concepto", "GASTOS DE COMUNIDAD"}, {"Cantidad", 1}, {"Precio", 45}, {"Iva", 0},
                     {"Irpf", 0}});

    WindowOpeners::open("Tbrwvivien");
    guardar(ventanasabiertas<Tbrwvivien>().value(0), "tbrwvivien");

    // The invoice is located and put in edit mode before Tdlgalb opens, so the dialog shows it.
    dm1->alb->locate("Serie;Albaran", QVariantList{"A", 15});
    dm1->alb->edit();
    cuandoaparezca([&](QWidget *w) {
        guardar(w, "tdlgalb");
        dm1->lalb->first();
        cuandoaparezca([&](QWidget *e) {
            guardar(e, "tdlgalb3");
            e->close();
        }, "Tdlgalb3");
        QTest::mouseClick(w->findChild<QPushButton *>("beditar"), Qt::LeftButton);
        dm1->lalb->locate("Numlin", 2);
        cuandoaparezca([&](QWidget *e) {
            guardar(e, "tdlgalb2");
            e->close();
        }, "Tdlgalb2");
        QTest::mouseClick(w->findChild<QPushButton *>("beditar"), Qt::LeftButton);
        w->close();
    }, "Tdlgalb");
    WindowOpeners::open("Tdlgalb");

    // A new invoice as the browse starts it.
    dm1->alb->append();
    dm1->alb->fieldByName("Serie").setAsString("A");
    dm1->alb->fieldByName("Albaran").setAsFloat(16);
    dm1->alb->fieldByName("Fecha").setAsDate(QDate(2026, 12, 1));
    dm1->alb->fieldByName("Iva1").setAsFloat(21);
    dm1->alb->fieldByName("Re1").setAsFloat(19);
    facturanueva = true;
    cuandoaparezca([&](QWidget *w) {
        guardar(w, "tdlgalb_nueva");
        w->close();
    }, "Tdlgalb");
    WindowOpeners::open("Tdlgalb");
}

} // namespace
