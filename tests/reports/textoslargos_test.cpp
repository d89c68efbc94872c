// Every fixed report of the reports menu with every text of its rows at
// its field's full length, once in words and once as one word: no two
// printed texts of a page lie one over the other, on the prepared pages or
// in the PDF.
#include "informesfixture.h"
#include "textosimpresos.h"

#include "reports/frascli.h"
#include "reports/frasgrup.h"
#include "reports/frasprov.h"
#include "reports/pen1dlg.h"
#include "reports/repivasr.h"
#include "reports/reportdlg.h"
#include "reports/repsup.h"

#include "shell/datos.h"

#include "engine/table.h"
#include "printing/reportengine.h"
#include "printing/reportoutput.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>

#include <algorithm>

using informestest::InformesTest;

namespace {

using textosimpresos::filallena;

// Fixture that, before each test, fills every table the reports read with two rows of full-length
// texts. Row k=1 has spaces between words and row k=2 is one unbroken word, so each report is
// checked both ways.
class TextosLargosTest : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        parametros();
        const QDate hoy = QDate::currentDate();
        // Within the year and not after today, for every dialog's defaults.
        fecha = std::max(hoy.addDays(-3), QDate(hoy.year(), 1, 1));
        // Keys are offset so each row of k links to others of the same k: for k=2 the invoice has
        // Cliente 2, Inmueble 8 and PROVEEDOR 4, and property 8 has tenant 2. Every joined name
        // and description is then also full length.
        for (const bool espacios : {true, false}) {
            const int k = espacios ? 1 : 2;
            filallena(dm1->cli, {{"Codigo", k}}, espacios);
            filallena(dm1->vivien, {{"Codigo", 6 + k}, {"Inquilino", k}}, espacios);
            filallena(dm1->pro, {{"CODIGO", 2 + k}}, espacios);
            filallena(dm1->congi, {{"Codigo", k}, {"Gi", "G"}}, espacios);
            filallena(dm1->fam, {{"Codigo", k}, {"Pvp", 1234.56}}, espacios);
            filallena(dm1->alb,
                      {{"Serie", "A"}, {"Albaran", k}, {"Cliente", k}, {"Inmueble", 6 + k}, {"Fecha", fecha},
                       {"Base0", 1500.5}, {"Base1", 45678.9}, {"Iva1", 21}, {"Base2", 2345.67}, {"Iva2", 10},
                       {"Birpf", 45678.9}, {"Re1", 19}, {"Conta", "N"}},
                      espacios);
            // Ne "N" rows are left out of the supplier reports while their Ne box is ticked, so
            // tests that print them untick it.
            filallena(dm1->fpro,
                      {{"Orden", k}, {"PROVEEDOR", 2 + k}, {"Fecha", fecha}, {"Fechafra", fecha}, {"Grupo", k},
                       {"Inmueble", 6 + k}, {"Ne", "N"}, {"Serie", "A"}, {"Conta", "N"}, {"Base1", 45678.9},
                       {"Cuotai1", 9592.57}, {"Iva1", 21}, {"Cuotar1", 2375.3}, {"Re1", 5.2}, {"Baseexe", 1500.5},
                       {"Retencion", 15}},
                      espacios);
            filallena(dm1->pen,
                      {{"Autonum", k}, {"Serie", "A"}, {"Factura", k}, {"Cliente", k}, {"Inmueble", 6 + k},
                       {"Total", 56789.12}, {"Pendiente", 56789.12}, {"Vto", fecha}, {"Fechafra", fecha}},
                      espacios);
            // Pending payments get their own rows so the payments report has something to print
            // beside the collections report.
            filallena(dm1->penp,
                      {{"Proveedor", 2 + k}, {"Importe", 56789.12}, {"Pendiente", 56789.12}, {"Vto", fecha},
                       {"Fechafac", fecha}},
                      espacios);
        }
    }

    // The report's pages and its PDF.
    void comprueba(const QString &nombre, Report r)
    {
        // Several reports are checked in one test, so the trace puts the report's name on any
        // failure raised inside the check.
        SCOPED_TRACE(nombre.toStdString());
        // The same prepared pages are checked on screen and in a PDF named after the report, so
        // each call within a test needs a distinct name.
        textosimpresos::compruebasinsolapes(prepareReport(r), path(nombre + QStringLiteral(".pdf")));
    }

    // Processing events after show lets the dialog finish showing before the test sets fields or
    // runs the query.
    template <class D> static void abre(D &d)
    {
        d.show();
        QApplication::processEvents();
    }

    // Shared by every dated row, so each dialog's default date range takes in all the rows.
    QDate fecha;
};

TEST_F(TextosLargosTest, CobrosYPagosPendientes)
{
    Tdlgpen1 cobros;
    abre(cobros);
    ASSERT_TRUE(cobros.consultar());
    comprueba(QStringLiteral("cobros"), cobros.informe());
    Tdlgpenp1 pagos;
    abre(pagos);
    ASSERT_TRUE(pagos.consultar());
    comprueba(QStringLiteral("pagos"), pagos.informe());
}

TEST_F(TextosLargosTest, FacturasEmitidasYDeProveedores)
{
    Tclifras emitidas;
    abre(emitidas);
    emitidas.setSerie(4);
    ASSERT_TRUE(emitidas.consultar());
    comprueba(QStringLiteral("emitidas"), emitidas.informe());
    Tprovfras recibidas;
    abre(recibidas);
    // Unticked so the Ne "N" rows filled above are printed at all.
    recibidas.vne->setChecked(false);
    // Each date ordering gets its own PDF, recibidas0 and recibidas1, so a layout that overlaps in
    // only one order is still caught.
    for (const int orden : {0, 1}) {
        recibidas.setOrdenfecha(orden);
        ASSERT_TRUE(recibidas.consultar());
        comprueba(QStringLiteral("recibidas%1").arg(orden), recibidas.informe());
    }
}

TEST_F(TextosLargosTest, GastosPorGrupoEInmueble)
{
    // fila only numbers the case, naming its PDF and labelling a failed query.
    struct Caso {
        int fila;
        int tipo;                      // detail or summary
        int agrupacion;                // by group, by property
        bool consolidado;
    };
    // Detail and summary, by group and by property, and consolidated by group in both types, six
    // layouts in all.
    const Caso casos[] = {{1, 0, 0, false}, {2, 1, 0, false}, {3, 0, 1, false}, {4, 1, 1, false},
                          {5, 0, 0, true}, {6, 1, 0, true}};
    for (const Caso &c : casos) {
        Tgrupfrasdlg d;
        abre(d);
        d.setTipo(c.tipo);
        d.setAgrupacion(c.agrupacion);
        d.vcons->setChecked(c.consolidado);
        ASSERT_TRUE(d.consultar()) << c.fila;
        comprueba(QStringLiteral("gastos%1").arg(c.fila), d.informe());
    }
}

TEST_F(TextosLargosTest, ListasDeConceptosInquilinosYProveedores)
{
    Tdlgrepcon conceptos;
    Tdlgrepclie inquilinos;
    Tdlgrepprov proveedores;
    const QList<QPair<QString, Tdesdehasta *>> listas = {
        {QStringLiteral("conceptos"), &conceptos},
        {QStringLiteral("inquilinos"), &inquilinos},
        {QStringLiteral("proveedores"), &proveedores}};
    // Each dialog is reached through its Tdesdehasta base, so one loop drives indice, consultar
    // and informe for all three lists.
    for (const auto &[nombre, d] : listas) {
        abre(*d);
        for (const int indice : {0, 1}) {
            d->indice->setCurrentIndex(indice);
            // Unlike the other reports, the result of consultar is not asserted here; the check
            // runs on whatever informe returns.
            d->consultar();
            comprueba(nombre + QString::number(indice), d->informe());
        }
    }
}

TEST_F(TextosLargosTest, LibrosDeIvaRepercutidoYSoportado)
{
    // Both books print from the same filled rows, each under its own PDF name.
    for (const auto tipo : {Tsivarep::Ventas, Tsivarep::Compras}) {
        Tsivarep d;
        abre(d);
        d.setTipo(tipo);
        ASSERT_TRUE(d.consultar());
        comprueba(tipo == Tsivarep::Ventas ? QStringLiteral("repercutido") : QStringLiteral("soportado"),
                  d.informe());
    }
}

TEST_F(TextosLargosTest, Modelo347DeVentasYCompras)
{
    for (const auto tipo : {Tsuprep::Ventas, Tsuprep::Compras}) {
        Tsuprep d;
        abre(d);
        d.setTipo(tipo);
        // The 347 summary is built by calcular rather than consultar before informe is asked for.
        ASSERT_TRUE(d.calcular());
        comprueba(tipo == Tsuprep::Ventas ? QStringLiteral("ventas347") : QStringLiteral("compras347"),
                  d.informe());
    }
}

} // namespace
