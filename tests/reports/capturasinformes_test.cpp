// Pictures of the reports menu, the report dialogs and report pages for a
// look by eye: written only when NUVRA_CAPTURAS names a folder.
#include "informesfixture.h"

#include "reports/frascli.h"
#include "reports/frasprov.h"
#include "reports/informes2dlg.h"
#include "reports/pen1dlg.h"
#include "reports/repivasr.h"
#include "reports/ventanasinformes.h"

#include "shell/datos.h"
#include "shell/registroventanas.h"

#include "engine/database.h"
#include "engine/table.h"
#include "printing/previewwindow.h"
#include "printing/reportengine.h"
#include "printing/reportoutput.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

using informestest::InformesTest;
using informestest::cuandoaparezca;

namespace {

using CapturasInformes = informestest::CapturasInformesTest;

// Fills clients 1 and 2, properties 7 and 9, supplier 3 and six rows each of receipts, invoices
// and supplier invoices. It then takes a picture of each dialog and of its report's first page.
TEST_F(CapturasInformes, Ventanas)
{
    parametros();
    registrarventanasinformes();
    const QDate hoy = QDate::currentDate();
    fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
    fila(dm1->cli, {{"Codigo", 2}, {"Nombre", "MARTINEZ RUIZ, JOSE"}});
    fila(dm1->vivien, {{"Codigo", 7}, {"Descipcion", "PISO C/ MAYOR 12, 3 B"}});
    fila(dm1->vivien, {{"Codigo", 9}, {"Descipcion", "LOCAL C/ SOL 3"}});
    fila(dm1->pro, {{"CODIGO", 3}, {"NOMBRE", "REFORMAS LEVANTE, S.L."}});
    // Row k alternates client and property. For example, k=1 gives client 2 and property 7, and
    // k=2 gives client 1 and property 9. The amount pending runs from 660 at k=1 to 710 at k=6,
    // due k days ago and invoiced five days before that.
    for (int k = 1; k <= 6; ++k) {
        fila(dm1->pen, {{"Autonum", k}, {"Serie", "A"}, {"Factura", 120 + k}, {"Cliente", 1 + k % 2},
                        {"Inmueble", k % 2 ? 7 : 9}, {"Pendiente", 650.0 + k * 10}, {"Total", 650.0 + k * 10},
                        {"Vto", hoy.addDays(-k)}, {"Fechafra", hoy.addDays(-k - 5)},
                        {"Descripcion", "ALQUILER MES"}});
        // Invoices 121 to 124 go in series A and 125 and 126 in series B. Only invoice 122 has a
        // second base, 90.5 at 10%, and only 123 has an IRPF base, of 650.
        fila(dm1->alb, {{"Serie", k < 5 ? "A" : "B"}, {"Albaran", 120 + k}, {"Cliente", 1 + k % 2},
                        {"Nombre", k % 2 ? "MARTINEZ RUIZ, JOSE" : "GARCIA LOPEZ, MARIA"}, {"Inmueble", k % 2 ? 7 : 9},
                        {"Fecha", hoy.addDays(-k)}, {"Base1", 650.0 + k * 10}, {"Iva1", 21},
                        {"Base2", k == 2 ? 90.5 : 0.0}, {"Iva2", 10}, {"Birpf", k == 3 ? 650.0 : 0.0}, {"Re1", 19}});
        // Supplier invoice R-k has base 100·k and VAT 21·k, which is 21% of the base. For example,
        // R-3 has 300 with 63.
        fila(dm1->fpro, {{"FACTURA", QString("R-%1").arg(k)}, {"PROVEEDOR", 3}, {"Fecha", hoy.addDays(-k)},
                         {"Fechafra", hoy.addDays(-k)}, {"Ne", "S"}, {"Inmueble", 7}, {"Base1", 100.0 * k},
                         {"Iva1", 21}, {"Cuotai1", 21.0 * k}, {"Retencion", 0}, {"Des", "REPARACION FONTANERIA"}});
    }

    // The handler is registered before open is called, so it is already waiting when the reports
    // menu is shown; it saves the picture and then rejects the dialog to close it.
    cuandoaparezca([&](QWidget *w) {
        guardar(w, "tdlginformes2");
        static_cast<QDialog *>(w)->reject();
    });
    WindowOpeners::open("Tdlginformes2");

    Tdlgpen1 pen;
    guardar(&pen, "tdlgpen1");
    // Each dialog is queried with consultar before informe builds its report, here and in every
    // case below.
    pen.consultar();
    pagina(pen.informe(), "treppen");
    // A narrower property range leaves a receipt without a property out: the
    // page header says so.
    fila(dm1->pen, {{"Autonum", 7}, {"Serie", "A"}, {"Factura", 127}, {"Cliente", 1}, {"Pendiente", 80.0},
                    {"Total", 80.0}, {"Vto", hoy}, {"Fechafra", hoy}, {"Descripcion", "GASTOS COMUNIDAD"}});
    // With both bounds at 7, the rows on property 9 fall out, and so does the new receipt 7, which
    // has no Inmueble.
    pen.mviv1->setText("7");
    pen.mviv2->setText("7");
    pen.consultar();
    pagina(pen.informe(), "treppen-sininmueble");
    Tdlgpenp1 penp;
    guardar(&penp, "tdlgpenp1");
    Tclifras cli;
    cli.setSerie(4);
    guardar(&cli, "tclifras");
    cli.consultar();
    pagina(cli.informe(), "tfrclrep");
    Tprovfras prov;
    guardar(&prov, "tprovfras");
    prov.consultar();
    pagina(prov.informe(), "tfraprorep");
}

// The pending-collections report whose receipts another workstation kept
// changing while it read them, with a receipt without a property left
// out: every page says both, the preview and the PDF page.
TEST_F(CapturasInformes, DatosQueNoEstuvieronQuietos)
{
    parametros();
    const QDate hoy = QDate::currentDate();
    fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
    fila(dm1->cli, {{"Codigo", 2}, {"Nombre", "MARTINEZ RUIZ, JOSE"}});
    fila(dm1->vivien, {{"Codigo", 7}, {"Descipcion", "PISO C/ MAYOR 12, 3 B"}});
    fila(dm1->vivien, {{"Codigo", 9}, {"Descipcion", "LOCAL C/ SOL 3"}});
    // All eighty receipts are on property 7, with 650+k pending and due k days ago; for example,
    // receipt 80 has 730.
    for (int k = 1; k <= 80; ++k)
        fila(dm1->pen, {{"Autonum", k}, {"Serie", "A"}, {"Factura", 120 + k}, {"Cliente", 1 + k % 2},
                        {"Inmueble", 7}, {"Pendiente", 650.0 + k}, {"Total", 650.0 + k},
                        {"Vto", hoy.addDays(-k)}, {"Fechafra", hoy.addDays(-k - 5)}, {"Descripcion", "ALQUILER MES"}});
    // Receipt 81 has no Inmueble, so the 7-to-7 range set below leaves it out.
    fila(dm1->pen, {{"Autonum", 81}, {"Serie", "A"}, {"Factura", 201}, {"Cliente", 1}, {"Pendiente", 80.0},
                    {"Total", 80.0}, {"Vto", hoy}, {"Fechafra", hoy}, {"Descripcion", "GASTOS COMUNIDAD"}});
    Tdlgpen1 pen;
    // The dialog is shown and pending events are processed before its fields are filled and it is
    // queried.
    pen.show();
    QApplication::processEvents();
    pen.mviv1->setText("7");
    pen.mviv2->setText("7");
    ASSERT_TRUE(pen.consultar());
    Report r = pen.informe();
    PrepareOptions partes;
    // A drainRows of 5 over the 81 receipts gives the loop below more than one step on which
    // draining() can be true.
    partes.drainRows = 5;
    ReportPreparer p(r, partes);
    int cambios = 0;
    // step() runs until it returns false. On the first three steps where draining() is true, the
    // loop writes to pendient while the report is still being read.
    while (p.step())
        if (p.draining() && cambios < 3) {
            ++cambios;
            // The update writes receipt 1's Pendiente back unchanged, so the figures stay as
            // inserted even though the table is written to.
            dm1->pen->database().execute("update pendient set Pendiente = Pendiente where Autonum = 1");
        }
    // At least one text named "inestable" must appear on the prepared pages.
    ASSERT_FALSE(p.pages().textsOf("inestable").isEmpty());
    PreviewWindow vista(p.pages());
    vista.resize(1100, 800);
    guardar(&vista, "treppen-inestable_vista");
    const QString pdf = carpeta + "/treppen-inestable.pdf";
    writePdf(p.pages(), pdf);
    // pdftoppm renders only page 1 (-f 1 -l 1) at 60 dpi as a PNG next to the PDF, adding the page
    // number to the name. Its exit code is not checked.
    QProcess::execute("pdftoppm", {"-r", "60", "-png", "-f", "1", "-l", "1", pdf, carpeta + "/treppen-inestable"});
}

// The VAT-borne book with a supplier name that takes two lines, a short one
// and one of 50 letters without a space: the preview and the PDF page.
TEST_F(CapturasInformes, LibroIvaSoportadoConNombresLargos)
{
    parametros();
    const QDate hoy = QDate::currentDate();
    // Keeps the date in the current year. For example, on 2 January, three days back falls in the
    // previous year, so 1 January is used instead.
    const QDate fecha = std::max(hoy.addDays(-3), QDate(hoy.year(), 1, 1));
    // One long name that wraps, a short one, a 50-letter name with no space, and a company name.
    const QStringList nombres = {"Mapfre Seguros Generales Compañía de Seguros", "Fontanería Hermanos",
                                 QString(50, u'W'), "Reformas Levante, S.L."};
    for (int k = 0; k < nombres.size(); ++k) {
        fila(dm1->pro, {{"CODIGO", k + 1}, {"NOMBRE", nombres[k]}});
        // Supplier k+1 has base 1234.56·(k+1), with a VAT of 259.26·(k+1), which is 21% of 1234.56
        // rounded to cents, and a 15% retention.
        fila(dm1->fpro, {{"Orden", k + 1}, {"FACTURA", QString("R-%1").arg(k + 1)}, {"PROVEEDOR", k + 1},
                         {"Fecha", fecha}, {"Fechafra", fecha}, {"Ne", "S"}, {"Base1", 1234.56 * (k + 1)},
                         {"Iva1", 21}, {"Cuotai1", 259.26 * (k + 1)}, {"Retencion", 15}});
    }
    Tsivarep d;
    d.show();
    QApplication::processEvents();
    // The type is set to purchases before consultar, so the query reads supplier invoices.
    d.setTipo(Tsivarep::Compras);
    ASSERT_TRUE(d.consultar());
    Report r = d.informe();
    // The preview is built from this prepared copy. pagina asks informe() again, so the PDF comes
    // from a fresh report.
    const PreparedReport p = prepareReport(r);
    PreviewWindow vista(p);
    vista.resize(1100, 800);
    guardar(&vista, "tprovivarep_vista");
    pagina(d.informe(), "tprovivarep");
}

} // namespace
