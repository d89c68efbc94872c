// Pictures of the expense, list, VAT book and form-347 dialogs and of their
// reports' first pages, for a look by eye: written only when
// NUVRA_CAPTURAS names a folder.
#include "informesfixture.h"

#include "reports/frasgrup.h"
#include "reports/reportdlg.h"
#include "reports/repivasr.h"
#include "reports/repsup.h"

#include "shell/datos.h"

#include "engine/table.h"
#include "printing/reportoutput.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

using informestest::InformesTest;

namespace {

class CapturasListados : public InformesTest {
protected:
    void SetUp() override
    {
        // With no folder named in NUVRA_CAPTURAS, the test is skipped before the base fixture is
        // set up.
        carpeta = qEnvironmentVariable("NUVRA_CAPTURAS");
        if (carpeta.isEmpty())
            GTEST_SKIP() << "NUVRA_CAPTURAS not set";
        InformesTest::SetUp();
        // mkpath creates the folder, including any missing parents, and succeeds if the folder
        // already exists.
        QDir().mkpath(carpeta);
    }

    void guardar(QWidget *w, const QString &nombre)
    {
        w->show();
        QApplication::setActiveWindow(w);
        // The 150 ms wait lets the shown and activated window paint before grab takes its picture.
        QTest::qWait(150);
        // The save fails the expectation if the PNG can't be written, for example when the folder
        // is not writable.
        EXPECT_TRUE(w->grab().save(carpeta + "/" + nombre + ".png"));
    }

    void pagina(Report r, const QString &nombre)
    {
        const QString pdf = carpeta + "/" + nombre + ".pdf";
        // The report is written to <folder>/<name>.pdf. pdftoppm then renders only its first page
        // at 60 dpi as a PNG under the same name, adding the page number; its exit code is not
        // checked.
        exportarpdf(r, pdf);
        QProcess::execute("pdftoppm", {"-r", "60", "-png", "-f", "1", "-l", "1", pdf, carpeta + "/" + nombre});
    }

    QString carpeta;
};

TEST_F(CapturasListados, Ventanas)
{
    parametros();
    const QDate hoy = QDate::currentDate();
    // Names with an apostrophe, double quotes and commas, spread across the alphabet, to show how
    // the lists sort and print them.
    const QStringList nombres = {"ALONSO PEREZ, LUIS", "ABAD RUIZ, EVA", "GARCIA LOPEZ, MARIA",
                                 "MARTINEZ RUIZ, JOSE", "O'BRIEN \"EL TORO\", PEDRO", "ZAPATA SOL, ANA"};
    for (int k = 0; k < nombres.size(); ++k)
        fila(dm1->cli, {{"Codigo", k + 1}, {"Nombre", nombres[k]}, {"DOMICILIO", "C/ MAYOR " + QString::number(k + 1)},
                        {"CPOSTAL", "46001"}, {"POBLACION", "VALENCIA"}, {"TELEFONO", "96000000" + QString::number(k)},
                        {"CIF", QString("%1X").arg(k + 1, 8, 10, QChar('0'))}});
    fila(dm1->fam, {{"Codigo", 1}, {"Nombre", "ALQUILER VIVIENDA"}, {"Pvp", 650}});
    fila(dm1->fam, {{"Codigo", 2}, {"Nombre", "COMUNIDAD"}, {"Pvp", 45.5}});
    fila(dm1->fam, {{"Codigo", 3}, {"Nombre", "GARAJE"}, {"Pvp", 1234.5}});
    fila(dm1->vivien, {{"Codigo", 7}, {"Descipcion", "PISO C/ MAYOR 12, 3 B"}});
    fila(dm1->vivien, {{"Codigo", 9}, {"Descipcion", "LOCAL C/ SOL 3"}});
    fila(dm1->pro, {{"CODIGO", 3}, {"NOMBRE", "REFORMAS LEVANTE, S.L."}, {"CIF", "B46000000"}});
    fila(dm1->pro, {{"CODIGO", 4}, {"NOMBRE", "AGUAS DEL TURIA"}});
    fila(dm1->congi, {{"Codigo", 1}, {"Des", "COMUNIDAD"}});
    fila(dm1->congi, {{"Codigo", 2}, {"Des", "REPARACIONES"}});
    for (int k = 1; k <= 6; ++k) {
        // Invoice 120+k goes to client 1+k%3, named as nombres[k%3]; for example, k=1 gives client
        // 2, "ABAD RUIZ, EVA".
        fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 120 + k}, {"Cliente", 1 + k % 3}, {"Nombre", nombres[k % 3]},
                        {"Inmueble", k % 2 ? 7 : 9}, {"Fecha", hoy.addDays(-k)}, {"Base1", 1000.0 + k * 10},
                        {"Iva1", 21}, {"Base2", k == 2 ? 90.5 : 0.0}, {"Iva2", 10}, {"Birpf", k == 3 ? 650.0 : 0.0},
                        {"Re1", 19}});
        // Ne is "S" only for k=3 and k=6. Odd k gives group 2, REPARACIONES, and supplier 3; even
        // k gives group 1, COMUNIDAD, and supplier 4. Invoices 1 to 3 are on property 7 and 4 to 6
        // on property 9.
        fila(dm1->fpro, {{"Orden", k}, {"FACTURA", QString("R-%1").arg(k)}, {"PROVEEDOR", k % 2 ? 3 : 4},
                         {"Fecha", hoy.addDays(-k)}, {"Fechafra", hoy.addDays(-k - 2)}, {"Ne", k % 3 ? "N" : "S"},
                         {"Grupo", k % 2 + 1}, {"Nomgrupo", k % 2 ? "REPARACIONES" : "COMUNIDAD"},
                         {"Inmueble", k < 4 ? 7 : 9}, {"Base1", 100.0 * k}, {"Iva1", 21}, {"Cuotai1", 21.0 * k},
                         {"Baseexe", k == 4 ? 12.0 : 0.0}, {"Retencion", k == 5 ? 15 : 0},
                         {"Des", "REPARACION FONTANERIA"}});
    }

    Tgrupfrasdlg g;
    guardar(&g, "tgrupfrasdlg");
    // The start date is typed in dd/MM/yyyy form, 30 days back, so it covers all six supplier
    // invoices.
    g.desdefecha->setText(hoy.addDays(-30).toString("dd/MM/yyyy"));
    g.consultar();
    pagina(g.informe(), "tfragrurep");
    // Grouping 1 is pictured next, then grouping 0 with vcons checked: three versions of one
    // dialog.
    g.setAgrupacion(1);
    g.consultar();
    pagina(g.informe(), "tfragrurep1");
    g.setAgrupacion(0);
    g.vcons->setChecked(true);
    g.consultar();
    pagina(g.informe(), "tfragrurep2");

    Tdlgrepclie c;
    guardar(&c, "tdlgrepclie");
    c.consultar();
    pagina(c.informe(), "tdlgrepclientes");
    Tdlgrepcon f;
    guardar(&f, "tdlgrepcon");
    f.indice->setCurrentIndex(1);
    f.consultar();
    pagina(f.informe(), "tdlgrepconceptos");
    Tdlgrepprov p;
    guardar(&p, "tdlgrepprov");

    Tsivarep s;
    guardar(&s, "tsivarep");
    s.consultar();
    pagina(s.informe(), "treprepsop");
    s.setTipo(Tsivarep::Compras);
    s.consultar();
    pagina(s.informe(), "tprovivarep");

    Tsuprep h;
    guardar(&h, "tsuprep");
    h.limite->setText("2500");
    // setText sends no key events. Typing a 0 and erasing it leaves the limit at 2500 while the
    // field still receives key edits.
    QTest::keyClick(h.limite, Qt::Key_0);
    QTest::keyClick(h.limite, Qt::Key_Backspace);
    h.calcular();
    pagina(h.informe(), "thaciendarep");
}

} // namespace
