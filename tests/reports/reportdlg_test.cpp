// The list reports of concepts, tenants and suppliers: order, the range
// picked from the lists, the letter headings and names with quotes.
#include "informesfixture.h"

#include "reports/reportdlg.h"

#include "shell/datos.h"

#include "engine/table.h"
#include "forms/dbgrid.h"
#include "printing/reportengine.h"
#include "printing/reportoutput.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

using informestest::InformesTest;
using informestest::cuandoaparezca;

namespace {

// The five tenants have codes 1, 2, 9, 10 and 11, so alphabetic and numeric orders differ: tenant
// 10, ABAD, comes first by name, and tenant 1, the name with both kinds of quote, comes first by
// code.
class ListasTest : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        parametros();
        fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "O'BRIEN \"EL TORO\", PEDRO"}, {"DOMICILIO", "C/ MAYOR 1"},
                        {"CPOSTAL", "46001"}, {"TELEFONO", "960000001"}, {"CIF", "12345678Z"}});
        fila(dm1->cli, {{"Codigo", 2}, {"Nombre", "ALONSO PEREZ, LUIS"}});
        fila(dm1->cli, {{"Codigo", 9}, {"Nombre", "ZAPATA SOL, ANA"}});
        fila(dm1->cli, {{"Codigo", 10}, {"Nombre", "ABAD RUIZ, EVA"}});
        fila(dm1->cli, {{"Codigo", 11}, {"Nombre", "ORTIZ GIL, JUAN"}});
    }

    // Picks the row of code in the picker the button opens.
    void elegir(QToolButton *boton, engine::Table *tabla, const QString &campo, double codigo)
    {
        // The callback runs on the next window shown, the picker the button opens: it moves the
        // table to the row whose campo equals codigo and accepts it with Return on the grid. visto
        // fails the test if no picker appeared.
        bool visto = false;
        cuandoaparezca([&, tabla](QWidget *p) {
            visto = true;
            tabla->locate(campo, codigo);
            QTest::keyClick(p->findChild<DBGrid *>("DBGrid1"), Qt::Key_Return);
        });
        boton->click();
        EXPECT_TRUE(visto);
    }

    PreparedReport prepara(Tdesdehasta &d)
    {
        d.consultar();
        Report r = d.informe();
        return prepareReport(r);
    }

    QString pdf(Tdesdehasta &d)
    {
        Report r = d.informe();
        exportarpdf(r, path("lista.pdf"));
        return textopdf(path("lista.pdf")).replace(QRegularExpression("\\s+"), " ");
    }
};

TEST_F(ListasTest, ClientesAlfabeticosConLetras)
{
    Tdlgrepclie d;
    d.show();
    QApplication::processEvents();
    // By default the order is alphabetic, and the bounds are the first and last names in that
    // order.
    EXPECT_EQ(d.indice->currentText(), "Alfabetico");
    EXPECT_EQ(d.nprimero->text(), "ABAD RUIZ, EVA");
    EXPECT_EQ(d.nultimo->text(), "ZAPATA SOL, ANA");
    const PreparedReport p = prepara(d);
    EXPECT_EQ(p.textsOf("nombre"), (QStringList{"ABAD RUIZ, EVA", "ALONSO PEREZ, LUIS", "O'BRIEN \"EL TORO\", PEDRO",
                                               "ORTIZ GIL, JUAN", "ZAPATA SOL, ANA"}));
    // One heading per initial letter: A for ABAD and ALONSO, O for O'BRIEN and ORTIZ, Z for
    // ZAPATA.
    EXPECT_EQ(p.textsOf("letra"), (QStringList{"A", "O", "Z"}));
    EXPECT_TRUE(p.textsOf("cif").contains("12345678Z")) << p.textsOf("cif").join("|").toStdString();
    const QString t = pdf(d);
    for (const char *e : {"Informe clientes alfabeticos", "Página nº", "Código", "Nif", "O'BRIEN \"EL TORO\", PEDRO",
                          "46001", "960000001"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(e))) << e << "\n" << t.toStdString();
}

TEST_F(ListasTest, LetrasSinAcentoYNombresQueNoCabenEnSuColumna)
{
    // The new names begin with accented letters and Ñ; the long one also has an address, which
    // must print beside its cut name.
    fila(dm1->cli, {{"Codigo", 20}, {"Nombre", "ÁLVAREZ MORA, IRENE"}});
    fila(dm1->cli, {{"Codigo", 21}, {"Nombre", "ÑÚÑEZ VILA, ROSA"}});
    fila(dm1->cli, {{"Codigo", 22}, {"Nombre", "ÓRDENES Y MANDATOS DE LA COMUNIDAD DEL PARQUE CENT"},
                    {"DOMICILIO", "PISO PATERNA"}});
    Tdlgrepclie d;
    d.show();
    QApplication::processEvents();
    const PreparedReport p = prepara(d);
    // Á among the A names, Ó among the O names; Ñ after N.
    EXPECT_EQ(p.textsOf("letra"), (QStringList{"A", "Ñ", "O", "Z"}));
    // The name is cut to its column, so the address beside it reads clean.
    const QString nombre = p.textsOf("nombre").value(5);
    EXPECT_TRUE(nombre.startsWith("ÓRDENES Y MANDATOS")) << nombre.toStdString();
    // The cut name ends with U+2026, the ellipsis.
    EXPECT_TRUE(nombre.endsWith(QChar(0x2026))) << nombre.toStdString();
    const QString t = pdf(d);
    EXPECT_TRUE(t.contains("PISO PATERNA")) << t.toStdString();
    // The cut-off tail of the long name must not reach the PDF at all.
    EXPECT_FALSE(t.contains("PARQUE CENT")) << t.toStdString();
}

TEST_F(ListasTest, NombresConComillasComoLimites)
{
    Tdlgrepclie d;
    d.show();
    QApplication::processEvents();
    // From the name with quotes to the first name: the bounds are swapped.
    elegir(d.primero, dm1->cli, "Codigo", 1);
    EXPECT_EQ(d.nprimero->text(), "O'BRIEN \"EL TORO\", PEDRO");
    // The last bound is tenant 10, ABAD, which comes first by name; the code box shows its code.
    elegir(d.ultimo, dm1->cli, "Codigo", 10);
    EXPECT_EQ(d.cultimo->text(), "10");
    EXPECT_EQ(prepara(d).textsOf("nombre"),
              (QStringList{"ABAD RUIZ, EVA", "ALONSO PEREZ, LUIS", "O'BRIEN \"EL TORO\", PEDRO"}));
    // The table still holds every row.
    EXPECT_EQ(dm1->cli->recordCount(), 5);
    // After the pickers and the report, the tenant table is expected to have no index set.
    EXPECT_EQ(dm1->cli->indexName().toStdString(), "");
}

TEST_F(ListasTest, NumericoDelNueveAlDiez)
{
    Tdlgrepclie d;
    d.show();
    QApplication::processEvents();
    // Index 1 is the numeric order; the bounds then move to the lowest and highest codes, 1 and
    // 11.
    d.indice->setCurrentIndex(1);
    EXPECT_EQ(d.cprimero->text(), "1");
    EXPECT_EQ(d.cultimo->text(), "11");
    // The first bound, 10, is above the last, 9.
    elegir(d.primero, dm1->cli, "Codigo", 10);
    elegir(d.ultimo, dm1->cli, "Codigo", 9);
    const PreparedReport p = prepara(d);
    // 9..10 as numbers, swapped back into order; no letter headings.
    EXPECT_EQ(p.textsOf("codigo"), (QStringList{"9", "10"}));
    EXPECT_TRUE(p.textsOf("letra").isEmpty());
    EXPECT_TRUE(pdf(d).contains("Informe clientes numericos"));
}

TEST_F(ListasTest, ConceptosYProveedores)
{
    fila(dm1->fam, {{"Codigo", 3}, {"Nombre", "ALQUILER VIVIENDA"}, {"Pvp", 650.5}});
    fila(dm1->fam, {{"Codigo", 12}, {"Nombre", "COMUNIDAD"}, {"Pvp", 1234.5}});
    fila(dm1->pro, {{"CODIGO", 4}, {"NOMBRE", "AGUAS DEL TURIA"}, {"CIF", "B46000000"}});
    fila(dm1->pro, {{"CODIGO", 3}, {"NOMBRE", "REFORMAS LEVANTE"}});
    Tdlgrepcon c;
    c.show();
    QApplication::processEvents();
    const PreparedReport p = prepara(c);
    // ALQUILER VIVIENDA (3) prints before COMUNIDAD (12).
    EXPECT_EQ(p.textsOf("codigo"), (QStringList{"3", "12"}));
    // Prices print with a decimal comma, a dot between thousands and two decimals.
    EXPECT_EQ(p.textsOf("pvp"), (QStringList{"650,50", "1.234,50"}));
    const QString t = pdf(c);
    for (const char *e : {"Informe conceptos alfabeticos", "Referencia", "Descripción", "Precio", "1.234,50"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(e))) << e << "\n" << t.toStdString();

    Tdlgrepprov v;
    v.show();
    QApplication::processEvents();
    // In numeric order supplier 3, REFORMAS LEVANTE, prints before 4, AGUAS DEL TURIA, the reverse
    // of their alphabetic order.
    v.indice->setCurrentIndex(1);
    const PreparedReport q = prepara(v);
    EXPECT_EQ(q.textsOf("nombre"), (QStringList{"REFORMAS LEVANTE", "AGUAS DEL TURIA"}));
    EXPECT_TRUE(q.textsOf("cif").contains("B46000000"));
    EXPECT_TRUE(pdf(v).contains("Informe proveedores numerico"));
}

TEST_F(ListasTest, SinFilasAvisaYCierra)
{
    Tdlgrepcon d;
    d.show();
    QApplication::processEvents();
    // No concepts exist, so printing shows the message; the dialog then closes with Accepted as
    // its result.
    ui->answerMessage(MessageButton::Ok);
    d.bimprimir->click();
    EXPECT_EQ(ui->messages().value(0).section(": ", 1), "No existe información según criterio");
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

} // namespace
