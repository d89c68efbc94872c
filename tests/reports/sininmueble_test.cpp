// Rows without a property, and supplier invoices whose flag Ne is empty, in
// the range reports: a property range that covers every property takes
// them, a narrower one leaves them out and the page header says how many;
// an empty Ne reads as "N".
#include "informesfixture.h"

#include "reports/frascli.h"
#include "reports/frasgrup.h"
#include "reports/frasprov.h"
#include "reports/pen1dlg.h"

#include "shell/datos.h"

#include "engine/database.h"
#include "engine/table.h"
#include "printing/reportengine.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <sqlite3.h>

using informestest::InformesTest;

namespace {

class SinInmuebleTest : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        parametros();
        hoy = QDate::currentDate();
        fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
        fila(dm1->vivien, {{"Codigo", 7}, {"Descipcion", "PISO MAYOR 12"}});
        fila(dm1->vivien, {{"Codigo", 9}, {"Descipcion", "LOCAL SOL 3"}});
        fila(dm1->pro, {{"CODIGO", 3}, {"NOMBRE", "REFORMAS LEVANTE"}});
        fila(dm1->congi, {{"Codigo", 2}, {"Des", "REPARACIONES"}});
    }

    // A supplier invoice of 100 + 21 % VAT; inmueble < 0: none.
    void factura(const char *numero, const char *ne, int inmueble)
    {
        QVariantMap v{{"FACTURA", numero}, {"PROVEEDOR", 3}, {"Fecha", hoy.addDays(-3)},
                      {"Fechafra", hoy.addDays(-3)}, {"Grupo", 2}, {"Nomgrupo", "REPARACIONES"},
                      {"Base1", 100}, {"Iva1", 21}, {"Cuotai1", 21}, {"Des", "OBRA"}};
        if (*ne)
            v.insert("Ne", ne);
        if (inmueble >= 0)
            v.insert("Inmueble", inmueble);
        fila(dm1->fpro, v);
    }

    void facturas()
    {
        factura("S7", "S", 7);
        factura("N9", "N", 9);
        factura("V7", "", 7);
        factura("VSIN", "", -1);
        factura("N0", "N", 0);
    }

    template <class D> PreparedReport prepara(D &d)
    {
        EXPECT_TRUE(d.consultar());
        Report r = d.informe();
        return prepareReport(r);
    }

    template <class D> void muestra(D &d)
    {
        d.show();
        QApplication::processEvents();
    }

    QDate hoy;
};

TEST_F(SinInmuebleTest, FacturasDeProveedores)
{
    facturas();
    Tprovfras d;
    muestra(d);
    ASSERT_EQ(d.mviv1->text(), "7");
    ASSERT_EQ(d.mviv2->text(), "9");
    // Ticked: Ne "S" only.
    EXPECT_EQ(prepara(d).textsOf("provtotal"), QStringList{"121,00"});
    // Not ticked: "N" and empty, with and without a property.
    d.vne->setChecked(false);
    PreparedReport p = prepara(d);
    EXPECT_EQ(p.textsOf("totalfra").size(), 4);
    EXPECT_EQ(p.textsOf("provtotal"), QStringList{"484,00"});
    EXPECT_TRUE(p.textsOf("sininmueble").isEmpty());
    // A narrower property range leaves the two without a property out, and says so.
    d.mviv2->setText("7");
    p = prepara(d);
    EXPECT_EQ(p.textsOf("provtotal"), QStringList{"121,00"});
    EXPECT_EQ(d.sininmueblefuera(), 2);
    EXPECT_EQ(p.textsOf("sininmueble"), QStringList{"Facturas sin inmueble no incluidas: 2"});
    // A range wider than the properties still covers them all.
    d.mviv1->setText("1");
    d.mviv2->setText("999");
    EXPECT_EQ(prepara(d).textsOf("provtotal"), QStringList{"484,00"});
}

TEST_F(SinInmuebleTest, GastosPorGrupoYConsolidado)
{
    facturas();
    Tgrupfrasdlg d;
    muestra(d);
    // Not ticked: Ne "N" or empty.
    PreparedReport p = prepara(d);
    EXPECT_EQ(p.textsOf("factura"), (QStringList{"VSIN", "N0", "V7", "N9"}));
    EXPECT_EQ(p.textsOf("totalestotalfra"), QStringList{"484,00"});
    // By property as well.
    d.setAgrupacion(1);
    EXPECT_EQ(prepara(d).textsOf("totalestotbe"), QStringList{"400,00"});
    d.setAgrupacion(0);
    // Consolidated: every invoice, the "S" one marked.
    d.vcons->setChecked(true);
    p = prepara(d);
    EXPECT_EQ(p.textsOf("totalestotalfra"), QStringList{"605,00"});
    EXPECT_EQ(p.textsOf("marca"), QStringList{"*"});
    d.mviv1->setText("9");
    p = prepara(d);
    EXPECT_EQ(p.textsOf("factura"), QStringList{"N9"});
    EXPECT_EQ(p.textsOf("sininmueble"), QStringList{"Facturas sin inmueble no incluidas: 2"});
}

TEST_F(SinInmuebleTest, CobrosPendientesYFacturasEmitidas)
{
    const auto pen = [&](int autonum, QVariant inmueble) {
        QVariantMap v{{"Autonum", autonum}, {"Serie", "A"}, {"Factura", autonum}, {"Cliente", 1},
                      {"Pendiente", 100}, {"Total", 100}, {"Vto", hoy.addDays(-1)}, {"Descripcion", "ALQUILER"}};
        if (inmueble.isValid())
            v.insert("Inmueble", inmueble);
        fila(dm1->pen, v);
    };
    pen(1, 7);
    pen(2, QVariant());
    pen(3, 0);
    Tdlgpen1 c;
    muestra(c);
    EXPECT_EQ(prepara(c).textsOf("total"), QStringList{"300,00"});
    c.mviv1->setText("7");
    c.mviv2->setText("7");
    PreparedReport p = prepara(c);
    EXPECT_EQ(p.textsOf("total"), QStringList{"100,00"});
    EXPECT_EQ(p.textsOf("sininmueble"), QStringList{"Recibos sin inmueble no incluidos: 2"});

    fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 1}, {"Cliente", 1}, {"Inmueble", 9}, {"Fecha", hoy},
                    {"Base1", 100}, {"Iva1", 21}});
    fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 2}, {"Cliente", 1}, {"Fecha", hoy}, {"Base1", 10}, {"Iva1", 21}});
    Tclifras f;
    muestra(f);
    EXPECT_EQ(prepara(f).textsOf("totalestotal"), QStringList{"133,10"});
    f.mviv1->setText("9");
    p = prepara(f);
    EXPECT_EQ(p.textsOf("totalestotal"), QStringList{"121,00"});
    EXPECT_EQ(p.textsOf("sininmueble"), QStringList{"Facturas sin inmueble no incluidas: 1"});
}

// The note is of the state the printed rows are of: an invoice without a
// property that another workstation adds while the report reads on in parts
// has the rows read again, and the note counts it on every page.
TEST_F(SinInmuebleTest, ElAvisoEsDelEstadoDeLasFilas)
{
    facturas();
    for (int k = 1; k <= 150; ++k)
        factura(qPrintable(QString("M%1").arg(k)), "N", 7);
    Tgrupfrasdlg d;
    muestra(d);
    d.mviv1->setText("7");
    d.mviv2->setText("7");
    ASSERT_TRUE(d.consultar());
    EXPECT_EQ(d.sininmueblefuera(), 2);
    Report r = d.informe();
    PrepareOptions o;
    o.drainRows = 10;
    ReportPreparer preparer(r, o);
    while (preparer.pages().pages.isEmpty() && preparer.step()) {
    }
    ASSERT_TRUE(preparer.step());   // the company let go of, and a first part read
    ASSERT_TRUE(preparer.draining());

    sqlite3 *otro = nullptr;
    ASSERT_EQ(sqlite3_open(dm1->fpro->database().filePath().toUtf8().constData(), &otro), SQLITE_OK);
    sqlite3_busy_timeout(otro, 10000);
    EXPECT_EQ(sqlite3_exec(otro,
                           "insert into fraprov(FACTURA, PROVEEDOR, Fecha, Fechafra, Grupo, Nomgrupo, Base1, Iva1, "
                           "Cuotai1, Des, Ne, Orden) select 'OTRA', PROVEEDOR, Fecha, Fechafra, Grupo, Nomgrupo, "
                           "Base1, Iva1, Cuotai1, Des, Ne, (select max(Orden) + 1 from fraprov) from fraprov "
                           "where FACTURA = 'VSIN'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(otro);

    while (preparer.step()) {
    }
    EXPECT_EQ(preparer.restarts(), 1);
    const PreparedReport &p = preparer.pages();
    ASSERT_GT(p.pages.size(), 1);
    EXPECT_EQ(p.textsOf("sininmueble"),
              QStringList(p.pages.size(), QStringLiteral("Facturas sin inmueble no incluidas: 3")));
    EXPECT_EQ(d.sininmueblefuera(), 3);
    EXPECT_EQ(p.textsOf("factura").size(), 151);
}

} // namespace
