// The expense reports by group and by property, detailed and in summary,
// with the Ne flag and consolidated.
#include "informesfixture.h"

#include "reports/frasgrup.h"

#include "shell/datos.h"
#include "shell/tablas.h"

#include "engine/database.h"
#include "engine/table.h"
#include "printing/reportengine.h"
#include "printing/reportoutput.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>

using informestest::InformesTest;

namespace {

// Fixture with expense groups 1, 2 and 10, properties 7 and 9 and suppliers 3 and 4; the invoices
// fra writes refer to them by code.
class GastosTest : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        parametros();
        // Taken once, so every invoice date and every date typed into the filters later count from
        // the same day.
        hoy = QDate::currentDate();
        fila(dm1->congi, {{"Codigo", 1}, {"Des", "COMUNIDAD"}});
        fila(dm1->congi, {{"Codigo", 2}, {"Des", "REPARACIONES"}});
        fila(dm1->congi, {{"Codigo", 10}, {"Des", "SEGUROS"}});
        fila(dm1->vivien, {{"Codigo", 7}, {"Descipcion", "PISO MAYOR 12"}});
        fila(dm1->vivien, {{"Codigo", 9}, {"Descipcion", "LOCAL SOL 3"}});
        fila(dm1->pro, {{"CODIGO", 3}, {"NOMBRE", "REFORMAS LEVANTE"}});
        fila(dm1->pro, {{"CODIGO", 4}, {"NOMBRE", "AGUAS DEL TURIA"}});
    }

    // Writes one invoice: supplier 3 for an odd orden and 4 for an even one, entry date hoy plus
    // dias (five days back by default), invoice date a day earlier, and the group name from the
    // fixed map. importes is inserted last and overrides any field set here, so {"Inmueble",
    // QVariant()} turns property 0 into no value.
    void fra(int orden, int grupo, int inmueble, const char *ne, QVariantMap importes, int dias = -5)
    {
        static const QMap<int, QString> grupos = {{1, "COMUNIDAD"}, {2, "REPARACIONES"}, {10, "SEGUROS"}};
        QVariantMap v{{"Orden", orden}, {"FACTURA", QString("F-%1").arg(orden)}, {"PROVEEDOR", orden % 2 ? 3 : 4},
                      {"Fecha", hoy.addDays(dias)}, {"Fechafra", hoy.addDays(dias - 1)}, {"Grupo", grupo},
                      {"Nomgrupo", grupos.value(grupo)}, {"Inmueble", inmueble}, {"Ne", ne},
                      {"Des", "GASTO"}};
        v.insert(importes);
        fila(dm1->fpro, v);
    }

    // Shows the dialog only if the test has not, lets pending events run, then expects consultar
    // to accept the filters; a failed consultar is recorded, but the report is still built and
    // prepared.
    PreparedReport prepara(Tgrupfrasdlg &d)
    {
        if (!d.isVisible()) {
            d.show();
            QApplication::processEvents();
        }
        EXPECT_TRUE(d.consultar());
        Report r = d.informe();
        return prepareReport(r);
    }

    QDate hoy;
};

TEST_F(GastosTest, TotalesIgualesEnDetalleYResumen)
{
    // Base1 100, Base2 50, Baseexe 10, Cuotai1 21, Cuotai2 5, Retencion 19.
    fra(1, 1, 7, "N", {{"Base1", 100}, {"Base2", 50}, {"Baseexe", 10}, {"Cuotai1", 21}, {"Cuotai2", 5},
                       {"Retencion", 19}});
    fra(2, 1, 9, "N", {{"Base1", 200}, {"Cuotai1", 42}, {"Cuotar1", 10.4}});
    fra(3, 2, 7, "N", {{"Base1", 33.33}, {"Cuotai1", 7}});
    fra(4, 10, 7, "N", {{"Base1", 80}, {"Cuotai1", 16.8}});
    Tgrupfrasdlg d;
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.mcli1->text(), "1");
    EXPECT_EQ(d.mcli2->text(), "10");
    EXPECT_FALSE(d.vne->isChecked());
    EXPECT_FALSE(d.vcons->isChecked());

    const PreparedReport p = prepara(d);
    // 150,00 is Base1 100 plus Base2 50, with the exempt 10 kept out; iretencion is 19 % of 150,
    // 28,50.
    EXPECT_EQ(p.textsOf("totb").value(0), "150,00");
    EXPECT_EQ(p.textsOf("toti").value(0), "26,00");
    EXPECT_EQ(p.textsOf("iretencion").value(0), "28,50");
    // First invoice: 150 + 10 + 26 - 28,50 = 157,50; second: 200 + 42 + 10,40 = 252,40.
    EXPECT_EQ(p.textsOf("totalfra"), (QStringList{"157,50", "252,40", "40,33", "96,80"}));
    // Groups 1, 2 and 10 in code order.
    EXPECT_EQ(p.textsOf("cabgrupocodigo"), (QStringList{"1", "2", "10"}));
    EXPECT_EQ(p.textsOf("cabgruponombre"), (QStringList{"COMUNIDAD", "REPARACIONES", "SEGUROS"}));
    // Group 1 adds its two invoices, 157,50 + 252,40 = 409,90.
    EXPECT_EQ(p.textsOf("grupototalfra"), (QStringList{"409,90", "40,33", "96,80"}));
    // Bases of all four invoices: 150 + 200 + 33,33 + 80 = 463,33.
    EXPECT_EQ(p.textsOf("totalestotb"), QStringList{"463,33"});
    EXPECT_EQ(p.textsOf("totalestotalfra"), QStringList{"547,03"});

    // Type 1 is the summary: every group and grand total must match the detailed run, with no
    // detail band and no invoice totals.
    d.setTipo(1);
    const PreparedReport r = prepara(d);
    EXPECT_TRUE(r.textsOf("totalfra").isEmpty());
    EXPECT_FALSE(r.bandsPrinted().contains("detalle"));
    for (const char *n : {"grupototb", "grupobaseexe", "grupototi", "grupototr", "grupoiretencion", "grupototalfra",
                          "totalestotb", "totalestoti", "totalestotalfra"})
        EXPECT_EQ(r.textsOf(n), p.textsOf(n)) << n;

    Report informe = d.informe();
    exportarpdf(informe, path("gastos.pdf"));
    // Runs of whitespace become one space, so phrases the PDF text breaks across lines still
    // match.
    const QString t = textopdf(path("gastos.pdf")).replace(QRegularExpression("\\s+"), " ");
    for (const char *e : {"Registro de gastos", "Total Grupo", "Totales...", "463,33", "547,03"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(e))) << e << "\n" << t.toStdString();
}

TEST_F(GastosTest, PorInmuebleAnidaLosGrupos)
{
    fra(1, 1, 7, "N", {{"Base1", 100}, {"Baseexe", 10}});
    fra(2, 2, 7, "N", {{"Base1", 50}});
    fra(3, 1, 9, "N", {{"Base1", 20}});
    // Same property and group as invoice 1 but dated three days later; its 1,00 prints after
    // invoice 1's 110,00 (base 100 plus exempt 10).
    fra(4, 1, 7, "N", {{"Base1", 1}}, -2);
    Tgrupfrasdlg d;
    d.show();
    QApplication::processEvents();
    // Grouping 1 nests the expense groups inside each property.
    d.setAgrupacion(1);
    const PreparedReport p = prepara(d);
    EXPECT_EQ(p.textsOf("cabinmueblenombre"), (QStringList{"PISO MAYOR 12", "LOCAL SOL 3"}));
    EXPECT_EQ(p.textsOf("cabgruponombre"), (QStringList{"COMUNIDAD", "REPARACIONES", "COMUNIDAD"}));
    EXPECT_EQ(p.textsOf("totbe"), (QStringList{"110,00", "1,00", "50,00", "20,00"}));
    EXPECT_EQ(p.textsOf("grupototbe"), (QStringList{"111,00", "50,00", "20,00"}));
    // Property 7 is 111 + 50 = 161; property 9 has only its 20.
    EXPECT_EQ(p.textsOf("inmuebletotbe"), (QStringList{"161,00", "20,00"}));
    EXPECT_EQ(p.textsOf("totalestotbe"), QStringList{"181,00"});
    // The property's footer follows the footer of its last group.
    const QStringList bandas = p.bandsPrinted();
    EXPECT_LT(bandas.lastIndexOf("piegrupo"), bandas.lastIndexOf("pieinmueble"));

    // A property range that leaves property 9 out.
    d.mviv2->setText("7");
    // mviv2 is the upper end of the property range; with 7 only property 7's 161,00 is left.
    EXPECT_EQ(prepara(d).textsOf("totalestotbe"), QStringList{"161,00"});
}

// Invoices with no property, none given or 0, make one group "Sin inmueble",
// each expense group once within it.
TEST_F(GastosTest, SinInmuebleEsUnSoloGrupo)
{
    fra(1, 1, 7, "N", {{"Base1", 100}});
    // QVariant() overrides the 0 fra sets, so this invoice has no property value at all, unlike
    // invoices 3 and 4 which keep 0.
    fra(2, 1, 0, "N", {{"Base1", 10}, {"Inmueble", QVariant()}});
    fra(3, 2, 0, "N", {{"Base1", 20}});
    fra(4, 1, 0, "N", {{"Base1", 30}});
    fra(5, 2, 0, "N", {{"Base1", 40}, {"Inmueble", QVariant()}});
    Tgrupfrasdlg d;
    d.show();
    QApplication::processEvents();
    d.setAgrupacion(1);
    const PreparedReport p = prepara(d);
    EXPECT_EQ(p.textsOf("sininmueble"), QStringList{"Sin inmueble"});
    EXPECT_EQ(p.textsOf("cabinmueblenombre"), QStringList{"PISO MAYOR 12"});
    EXPECT_EQ(p.textsOf("cabinmueblecodigo"), QStringList{"7"});
    EXPECT_EQ(p.textsOf("cabgruponombre"), (QStringList{"COMUNIDAD", "REPARACIONES", "COMUNIDAD"}));
    // The "Sin inmueble" block comes first: COMUNIDAD 10 + 30 = 40, REPARACIONES 20 + 40 = 60,
    // then property 7's 100.
    EXPECT_EQ(p.textsOf("grupototbe"), (QStringList{"40,00", "60,00", "100,00"}));
    EXPECT_EQ(p.textsOf("inmuebletotbe"), (QStringList{"100,00", "100,00"}));
    EXPECT_EQ(p.textsOf("totalestotbe"), QStringList{"200,00"});
}

TEST_F(GastosTest, MarcaNeYConsolidado)
{
    fra(1, 1, 7, "S", {{"Base1", 100}});
    fra(2, 1, 7, "N", {{"Base1", 200}});
    fra(3, 1, 7, "", {{"Base1", 400}});
    Tgrupfrasdlg d;
    d.show();
    QApplication::processEvents();
    // An empty mark reads as "N".
    EXPECT_EQ(prepara(d).textsOf("totb"), (QStringList{"200,00", "400,00"}));
    // With vne checked only the invoice marked "S" is reported.
    d.vne->setChecked(true);
    EXPECT_EQ(prepara(d).textsOf("totb"), QStringList{"100,00"});

    // Consolidated brings in all three, and marca prints "*" once, for the single "S" invoice.
    d.vcons->setChecked(true);
    const PreparedReport p = prepara(d);
    EXPECT_EQ(p.textsOf("totb"), (QStringList{"100,00", "200,00", "400,00"}));
    EXPECT_EQ(p.textsOf("marca"), QStringList{"*"});

    // Consolidated by property: refused with a message, nothing runs.
    d.setAgrupacion(1);
    // The reply is queued before imprimirClick shows its message.
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(d.imprimirClick());
    // section(": ", 1) keeps the text after the first ": " of the logged message.
    EXPECT_EQ(ui->messages().value(0).section(": ", 1), "El informe consolidado sólo se agrupa por grupo de gasto");
    // The refusal leaves no modal window open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(GastosTest, FechaDeEntradaYCodigosComoNumeros)
{
    // Entered 40 days back, before the 30-day start typed below; invoice 2 is five days back.
    fra(1, 2, 7, "N", {{"Base1", 10}}, -40);
    fra(2, 10, 7, "N", {{"Base1", 20}});
    Tgrupfrasdlg d;
    d.show();
    QApplication::processEvents();
    d.desdefecha->setText(hoy.addDays(-30).toString("dd/MM/yyyy"));
    EXPECT_EQ(prepara(d).textsOf("totb"), QStringList{"20,00"});
    d.desdefecha->clear();
    // 2..10 compared as numbers.
    d.mcli1->setText("2");
    // With the range "2" to "10", comparing as text would put "10" before "2"; as numbers both
    // invoices fall inside.
    EXPECT_EQ(prepara(d).textsOf("totb"), (QStringList{"10,00", "20,00"}));
    // A group code that is not a number: the field's message, nothing runs.
    d.mcli2->setText("1O");
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(d.imprimirClick());
    EXPECT_EQ(ui->messages().value(0).section(": ", 1), "Grupo inexistente");
}

// A company written before the property column the reports sort by (none
// given and 0 alike): they give the same report while the folder lacks it,
// as a folder the user may only read keeps it, and once the company opened
// has it, with the invoices of no property together in the order of their
// group, date and number.
TEST_F(GastosTest, UnaEmpresaAnteriorDaElMismoInformeAntesYDespuesDeAbrirse)
{
    // The database file's path with its file name cut off, that is, its folder.
    const QString carpeta = dm1->alb->database().filePath().section('/', 0, -2);
    // dm1 is released so the folder can be opened directly and FRAPROV rebuilt.
    liberardm1();
    {
        auto db = engine::Database::open(carpeta);
        // FRAPROV's schema as JSON, without "derived" and without the indexes gastogrupo and
        // gastoinmueble; the table is then dropped and created empty from it.
        QJsonObject raiz = QJsonDocument::fromJson(tablas::esquema("FRAPROV").toJson()).object();
        raiz.remove("derived");
        QJsonArray indices;
        for (const QJsonValue &i : raiz["indexes"].toArray())
            if (!QStringList{"gastogrupo", "gastoinmueble"}.contains(i.toObject()["name"].toString()))
                indices.append(i);
        raiz["indexes"] = indices;
        db->dropTable("FRAPROV");
        db->createTable(engine::TableSchema::fromJson(QJsonDocument(raiz).toJson()));
    }
    // dm1 is opened again over the altered table before any invoice is written.
    creardm1();
    fra(1, 1, 7, "N", {{"Base1", 100}});
    fra(2, 1, 0, "N", {{"Base1", 10}, {"Inmueble", QVariant()}});
    fra(3, 2, 0, "N", {{"Base1", 20}});
    fra(4, 1, 0, "N", {{"Base1", 30}});
    fra(5, 2, 0, "N", {{"Base1", 40}, {"Inmueble", QVariant()}});
    // The only invoice of property 9.
    fra(6, 2, 9, "N", {{"Base1", 50}});
    // Builds the report with the grouping given and turns each named field into one "name: texts"
    // line, so both runs compare as plain lists.
    const auto informe = [&](int agrupacion) {
        Tgrupfrasdlg d;
        d.show();
        QApplication::processEvents();
        d.setAgrupacion(agrupacion);
        const PreparedReport p = prepara(d);
        QStringList textos;
        // By property the rows and group totals print the base and the
        // base with the exempt part side by side: the latter tells them apart.
        const QStringList nombres =
            agrupacion == 1 ? QStringList{"cabgrupocodigo", "sininmueble", "cabinmueblecodigo", "totbe",
                                          "grupototbe", "inmuebletotbe"}
                            : QStringList{"cabgrupocodigo", "sininmueble", "cabinmueblecodigo", "totb", "totbe",
                                          "grupototb", "grupototbe", "inmuebletotbe"};
        for (const QString &n : nombres)
            textos << QString("%1: %2").arg(n, p.textsOf(n).join(" "));
        return textos;
    };
    // By group, group 1 prints 10 and 30 (no property) before 100 (property 7), 140 in all; group
    // 2 is 20 + 40 + 50 = 110. The by-property fields stay empty.
    const QStringList porgrupo = {
        "cabgrupocodigo: 1 2", "sininmueble: ", "cabinmueblecodigo: ",
        "totb: 10,00 30,00 100,00 20,00 40,00 50,00", "totbe: ", "grupototb: 140,00 110,00", "grupototbe: ",
        "inmuebletotbe: "};
    // By property, the no-property block comes first (group 1 40, group 2 60), then property 7
    // with 100 and property 9 with 50.
    const QStringList porinmueble = {
        "cabgrupocodigo: 1 2 1 2", "sininmueble: Sin inmueble", "cabinmueblecodigo: 7 9",
        "totbe: 10,00 30,00 20,00 40,00 100,00 50,00", "grupototbe: 40,00 60,00 100,00 50,00",
        "inmuebletotbe: 100,00 100,00 50,00"};
    EXPECT_EQ(informe(0), porgrupo);
    EXPECT_EQ(informe(1), porinmueble);

    liberardm1();
    {
        auto db = engine::Database::open(carpeta);
        // completaindices adds the two missing indexes and returns their names qualified by the
        // table.
        EXPECT_EQ(tablas::completaindices(*db), (QStringList{"FRAPROV.gastogrupo", "FRAPROV.gastoinmueble"}));
    }
    creardm1();
    // Once the indexes exist, both groupings must give the same lists as before.
    EXPECT_EQ(informe(0), porgrupo);
    EXPECT_EQ(informe(1), porinmueble);
}

} // namespace
