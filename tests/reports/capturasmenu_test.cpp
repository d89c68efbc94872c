// Pictures of the first page of every fixed report as the user opens it:
// the reports menu over the main window, the report's dialog, "Imprimir
// informe" and the preview, on data with long names, accented initials,
// rows without a property and supplier invoices without Ne. Written only
// when NUVRA_CAPTURAS names a folder (run under Xvfb).
#include "informesfixture.h"

#include "reports/dlgfechastipo.h"
#include "reports/dlgrango.h"
#include "reports/informes2dlg.h"
#include "reports/reportdlg.h"
#include "reports/ventanasinformes.h"

#include "shell/datos.h"
#include "shell/registroventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "printing/previewwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using informestest::cuandoaparezca;

namespace {

class CapturasMenu : public informestest::CapturasInformesTest {
protected:
    // The base fixture sets carpeta. When it is empty, no data or window is set up.
    void SetUp() override
    {
        CapturasInformesTest::SetUp();
        if (carpeta.isEmpty())
            return;
        parametros();
        registrarventanasinformes();
        const QDate hoy = QDate::currentDate();
        // Seven names, four of them starting with an accented letter and one too long to fit a
        // column, to show how sorting and wrapping treat them.
        const QStringList nombres = {"ÁLVAREZ DE LA FUENTE Y MARTÍNEZ DEL CAMPO, JOSÉ MA",
                                     "ABAD RUIZ, EVA", "GARCÍA LÓPEZ, MARÍA", "ÑÚÑEZ VILA, ROSA",
                                     "ÓRDENES SÁNCHEZ, PEDRO", "ORTIZ GIL, JUAN", "ZAPATA SOL, ANA"};
        // Client k+1 gets the CIF k+1 padded to eight digits plus X; for example, k=6 gives
        // 00000007X.
        for (int k = 0; k < nombres.size(); ++k)
            fila(dm1->cli, {{"Codigo", k + 1}, {"Nombre", nombres[k]}, {"DOMICILIO", "C/ MAYOR " + QString::number(k)},
                            {"CPOSTAL", "46001"}, {"TELEFONO", "96000000" + QString::number(k)},
                            {"CIF", QString("%1X").arg(k + 1, 8, 10, QChar('0'))}, {"POBLACION", "VALENCIA"}});
        fila(dm1->vivien, {{"Codigo", 7}, {"Descipcion", "PISO PATERNA"}});
        fila(dm1->vivien, {{"Codigo", 9}, {"Descipcion", "LOCAL C/ SOL 3"}});
        fila(dm1->pro, {{"CODIGO", 3}, {"NOMBRE", "REFORMAS Y CONSTRUCCIONES LEVANTE MEDITERRÁNEO SL"},
                        {"CIF", "B46000000"}});
        fila(dm1->pro, {{"CODIGO", 4}, {"NOMBRE", "AGUAS DEL TURIA"}});
        fila(dm1->congi, {{"Codigo", 1}, {"Des", "REPARACIONES"}});
        fila(dm1->congi, {{"Codigo", 2}, {"Des", "SUMINISTROS"}});
        fila(dm1->fam, {{"Codigo", 1}, {"Nombre", "ALQUILER VIVIENDA CON GARAJE Y TRAS"}, {"Pvp", 650}});
        fila(dm1->fam, {{"Codigo", 2}, {"Nombre", "AGUA"}, {"Pvp", 12.5}});
        for (int k = 1; k <= 8; ++k) {
            // Rows 3 and 6 get no property. Otherwise odd k goes to property 7 and even k to
            // property 9.
            const QVariant inmueble = k % 3 == 0 ? QVariant() : QVariant(k % 2 ? 7 : 9);
            // Clients cycle through 2 to 7 for k=1 to 6, then 1 for k=7 and 2 for k=8.
            QVariantMap pen{{"Autonum", k}, {"Serie", "A"}, {"Factura", 120 + k}, {"Cliente", 1 + k % 7},
                            {"Pendiente", 650.0 + k * 10}, {"Total", 650.0 + k * 10}, {"Vto", hoy.addDays(-k)},
                            {"Fechafra", hoy.addDays(-k - 5)}, {"Descripcion", "ALQUILER MES"}};
            QVariantMap alb{{"Serie", k < 6 ? "A" : "B"}, {"Albaran", 120 + k}, {"Cliente", 1 + k % 7},
                            {"Nombre", nombres[k % 7]}, {"Fecha", hoy.addDays(-k)}, {"Base1", 650.0 + k * 10},
                            {"Iva1", 21}, {"Birpf", k == 3 ? 650.0 : 0.0}, {"Re1", 19}};
            // Even k gives supplier 3 and group 1, REPARACIONES; odd k gives supplier 4 and group
            // 2, SUMINISTROS, matching the two congi rows.
            QVariantMap fpro{{"FACTURA", QString("R-%1").arg(k)}, {"PROVEEDOR", 3 + k % 2}, {"Fecha", hoy.addDays(-k)},
                             {"Fechafra", hoy.addDays(-k)}, {"Grupo", 1 + k % 2},
                             {"Nomgrupo", k % 2 ? "SUMINISTROS" : "REPARACIONES"}, {"Base1", 100.0 * k},
                             {"Iva1", 21}, {"Cuotai1", 21.0 * k}, {"Des", "REPARACION FONTANERIA"}};
            if (inmueble.isValid()) {
                pen.insert("Inmueble", inmueble);
                alb.insert("Inmueble", inmueble);
                fpro.insert("Inmueble", inmueble);
            }
            // Only supplier invoice R-2 carries Ne; the other seven are left without it.
            if (k == 2)
                fpro.insert("Ne", "S");
            fila(dm1->pen, pen);
            fila(dm1->alb, alb);
            fila(dm1->fpro, fpro);
            // Each supplier invoice also gets a pending payment of 121·k, due on the invoice date.
            fila(dm1->penp, {{"Proveedor", 3 + k % 2}, {"Factura", QString("R-%1").arg(k)},
                             {"Concepto", "REPARACION FONTANERIA"}, {"Importe", 121.0 * k},
                             {"Pendiente", 121.0 * k}, {"Fechafac", hoy.addDays(-k)}, {"Vto", hoy.addDays(-k)}});
        }
        // The fixture's tear-down frees every window left open, this one too.
        principal = new QMainWindow;
        principal->setWindowTitle("Nuvra Varezuvazo");
        principal->setGeometry(0, 0, 1500, 980);
        principal->show();
    }

    // From the reports menu: the item of that title, the dialog (prepared by
    // ajusta), "Imprimir informe" and a picture of the preview.
    void informe(const QString &titulo, const QString &nombre, const std::function<void(QWidget *)> &ajusta = {})
    {
        // visto becomes true only if the window that opens after "Imprimir informe" is a
        // PreviewWindow.
        bool visto = false;
        // Each handler is registered before the click or open call that shows its window, so three
        // nested handlers follow the menu, then the dialog, then the preview.
        cuandoaparezca([&](QWidget *w) {
            auto *menu = qobject_cast<Tdlginformes2 *>(w);
            // An ASSERT inside a handler ends only that handler, and the failure is still recorded
            // for the test.
            ASSERT_NE(menu, nullptr);
            // The category stays where its report was found: its reports
            // are the ones the menu lists.
            QString clase;
            for (dm1->infor->first(); !dm1->infor->eof(); dm1->infor->next())
                if (dm1->infor1->locate("TITULO", titulo)) {
                    clase = clasedeinforme(dm1->infor1->fieldByName("PROCEDIMIENTO").asString());
                    break;
                }
            ASSERT_FALSE(clase.isEmpty()) << titulo.toStdString();
            // clase is copied into the handler, so the comparison below does not depend on the
            // outer handler's local variables.
            cuandoaparezca([&, clase](QWidget *d) {
                // The dialog of the chosen report, and not of a row near it.
                const bool suyo = d->objectName() == clase;
                EXPECT_TRUE(suyo) << titulo.toStdString() << " abrió " << d->objectName().toStdString();
                if (ajusta && suyo)
                    ajusta(d);
                // The 200 ms wait lets the preview paint before its picture is taken; closing it
                // then returns control to the dialog.
                cuandoaparezca([&](QWidget *p) {
                    visto = qobject_cast<PreviewWindow *>(p) != nullptr;
                    QTest::qWait(200);
                    p->grab().save(carpeta + "/" + nombre + ".png");
                    p->close();
                });
                d->findChild<QToolButton *>("bimprimir")->click();
                // A dialog still open after printing is rejected, so it does not stay behind for
                // the next report.
                if (d->isVisible())
                    static_cast<QDialog *>(d)->reject();
            });
            // The report is run from the menu first, and the menu is then left with bsalir.
            menu->bejecutar->click();
            menu->bsalir->click();
        });
        WindowOpeners::open("Tdlginformes2");
        // Fails when no preview appeared, for example when the print button led to something else.
        EXPECT_TRUE(visto) << nombre.toStdString();
    }

    // A QPointer becomes null once the window is deleted elsewhere.
    QPointer<QMainWindow> principal;
};

TEST_F(CapturasMenu, PrimeraPaginaDeCadaInforme)
{
    // Each call opens the menu afresh, finds the title, and stores the preview under the given
    // name.
    informe("Cobros pendientes", "menu_cobros_pendientes");
    informe("Pagos pendientes", "menu_pagos_pendientes");
    // Clicks every button labelled "Todas" before printing.
    informe("Facturas emitidas", "menu_facturas_emitidas", [](QWidget *d) {
        for (QAbstractButton *b : d->findChildren<QAbstractButton *>())
            if (b->text() == "Todas")
                b->click();
    });
    // vne is unchecked before printing.
    informe("Facturas de proveedores", "menu_facturas_proveedores",
            [](QWidget *d) { d->findChild<QCheckBox *>("vne")->setChecked(false); });
    informe("Gastos por grupos", "menu_gastos_grupos");
    // The same report pictured three times: plain, consolidated with vcons, and with "Inmueble"
    // chosen and the upper bound set to 7.
    informe("Gastos por grupos", "menu_gastos_consolidado",
            [](QWidget *d) { d->findChild<QCheckBox *>("vcons")->setChecked(true); });
    informe("Gastos por grupos", "menu_gastos_inmueble_parcial", [](QWidget *d) {
        for (QAbstractButton *b : d->findChildren<QAbstractButton *>())
            if (b->text() == "Inmueble")
                b->click();
        d->findChild<QLineEdit *>("mviv2")->setText("7");
    });
    informe("Listado de clientes", "menu_clientes");
    informe("Listado de conceptos", "menu_conceptos");
    informe("Listado de proveedores", "menu_proveedores");
    informe("Iva Soportado - Repercutido", "menu_iva_repercutido");
    // The VAT report dialog is switched to purchases, so it shows VAT borne rather than VAT
    // charged.
    informe("Iva Soportado - Repercutido", "menu_iva_soportado",
            [](QWidget *d) { static_cast<TDlgFechasTipo *>(d)->setTipo(TDlgFechasTipo::Compras); });
    informe("347. Compras - Ventas superiores a...", "menu_347_ventas");
}

} // namespace
