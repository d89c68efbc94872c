// The VAT books: the dates of the year, every base of an invoice, and the
// columns adding up to the amounts.
#include "informesfixture.h"

#include "reports/repivasr.h"

#include "shell/datos.h"

#include "engine/database.h"
#include "engine/table.h"
#include "printing/reportengine.h"
#include "printing/reportoutput.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QRegularExpression>

using informestest::InformesTest;
using informestest::otroescribe;

namespace {

// Every invoice refers to one tenant (code 1), one property (code 7) or one supplier (code 3),
// created once per test here; alb and fpro then add sales and purchase invoices that differ only
// in number, date and amounts.
class LibrosIvaTest : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        parametros();
        // The year comes from today's date because the dialog opens on the first and last day of
        // the current year, so invoices dated in ano fall inside its default range with no dates
        // typed.
        ano = QDate::currentDate().year();
        fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
        fila(dm1->vivien, {{"Codigo", 7}, {"Descipcion", "PISO MAYOR 12"}});
        fila(dm1->pro, {{"CODIGO", 3}, {"NOMBRE", "REFORMAS LEVANTE"}});
    }

    // The invoice is always of series A for tenant 1 and property 7; the caller's importes are
    // merged in afterwards, so they add the amount columns (and would replace a key given twice).
    void alb(int numero, const QDate &fecha, QVariantMap importes)
    {
        QVariantMap v{{"Serie", "A"}, {"Albaran", numero}, {"Cliente", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"},
                      {"Inmueble", 7}, {"Fecha", fecha}};
        v.insert(importes);
        fila(dm1->alb, v);
    }

    void fpro(int orden, const QDate &entrada, QVariantMap importes)
    {
        // The invoice date is three days before the entry date, so the two can fall in different
        // years: order 2 below enters on 1 January of the next year with its invoice dated 29
        // December of ano, and it is still left out.
        QVariantMap v{{"Orden", orden}, {"FACTURA", QString("R-%1").arg(orden)}, {"PROVEEDOR", 3},
                      {"Fecha", entrada}, {"Fechafra", entrada.addDays(-3)}, {"Ne", "S"}};
        v.insert(importes);
        fila(dm1->fpro, v);
    }

    // consultar must run and succeed before informe builds the report; EXPECT rather than ASSERT
    // lets the caller's checks still report their mismatches.
    PreparedReport prepara(Tsivarep &d)
    {
        EXPECT_TRUE(d.consultar());
        Report r = d.informe();
        return prepareReport(r);
    }

    // Runs of whitespace in the extracted PDF text collapse to one space, so the searched phrases
    // match however the extraction breaks lines.
    QString pdf(Tsivarep &d)
    {
        Report r = d.informe();
        exportarpdf(r, path("iva.pdf"));
        return textopdf(path("iva.pdf")).replace(QRegularExpression("\\s+"), " ");
    }

    int ano = 2000;
};

TEST_F(LibrosIvaTest, RepercutidoDelAnoConTipoReducido)
{
    // Invoices 3 and 4 lie one day after and one day before the year, so the printed albaran list
    // {1, 2} shows both bounds included and both neighbours excluded.
    alb(1, QDate(ano, 1, 1), {{"Base1", 100}, {"Iva1", 21}, {"Base2", 50}, {"Iva2", 10}});
    // The withholding is 19 % of Birpf: 19 % of 1000 = 190; Base0 5 is the exempt part.
    alb(2, QDate(ano, 12, 31), {{"Base1", 1000}, {"Iva1", 21}, {"Birpf", 1000}, {"Re1", 19}, {"Base0", 5}});
    alb(3, QDate(ano + 1, 1, 1), {{"Base1", 999}, {"Iva1", 21}});
    alb(4, QDate(ano - 1, 12, 31), {{"Base1", 888}, {"Iva1", 21}});
    Tsivarep d;
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.desdeedit->text(), QString("01/01/%1").arg(ano));
    EXPECT_EQ(d.hastaedit->text(), QString("31/12/%1").arg(ano));
    EXPECT_EQ(d.tipo(), Tsivarep::Ventas);

    const PreparedReport p = prepara(d);
    EXPECT_EQ(p.textsOf("albaran"), (QStringList{"1", "2"}));
    // The reduced-rate base prints on a line of its own.
    EXPECT_EQ(p.textsOf("base"), (QStringList{"100,00", "50,00", "1.000,00"}));
    // VAT per base line: 21 % of 100 = 21, 10 % of 50 = 5, 21 % of 1000 = 210; amounts are 100 +
    // 21 + 50 + 5 = 176 and 1000 + 210 + 5 - 190 = 1025.
    EXPECT_EQ(p.textsOf("iva"), (QStringList{"21,00", "5,00", "210,00"}));
    EXPECT_EQ(p.textsOf("importe"), (QStringList{"176,00", "1.025,00"}));
    // Exempt + bases + VAT - withholding = amount: 5 + 1150 + 236 - 190 = 1201.
    EXPECT_EQ(p.textsOf("totalbase0"), QStringList{"5,00"});
    EXPECT_EQ(p.textsOf("totalbase"), QStringList{"1.150,00"});
    EXPECT_EQ(p.textsOf("totaliva"), QStringList{"236,00"});
    EXPECT_EQ(p.textsOf("totalirpf"), QStringList{"190,00"});
    EXPECT_EQ(p.textsOf("totalimporte"), QStringList{"1.201,00"});

    const QString t = pdf(d);
    for (const char *e : {"I.V.A. Repercutido", "Desde fecha", "Totales...", "1.150,00", "1.201,00",
                          "GARCIA LOPEZ, MARIA", "PISO MAYOR 12"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(e))) << e << "\n" << t.toStdString();
}

TEST_F(LibrosIvaTest, SoportadoPorFechaDeEntrada)
{
    // Bases 150, VAT 26, surcharge 5,20, exempt 10, and a withholding of 19 % of 150 = 28,50,
    // giving 150 + 10 + 26 + 5,20 - 28,50 = 162,70.
    fpro(1, QDate(ano, 12, 31), {{"Base1", 100}, {"Cuotai1", 21}, {"Base2", 50}, {"Cuotai2", 5}, {"Cuotar1", 5.2},
                                 {"Baseexe", 10}, {"Retencion", 19}});
    fpro(2, QDate(ano + 1, 1, 1), {{"Base1", 999}, {"Cuotai1", 209.79}});
    fpro(3, QDate(ano, 1, 1), {{"Base1", 200}, {"Cuotai1", 42}});
    Tsivarep d;
    d.show();
    QApplication::processEvents();
    d.setTipo(Tsivarep::Compras);
    const PreparedReport p = prepara(d);
    // R-3 entered on 1 January, so it prints before R-1, entered on 31 December: the book is
    // ordered by entry date, not by the order number.
    EXPECT_EQ(p.textsOf("factura"), (QStringList{"R-3", "R-1"}));
    EXPECT_EQ(p.textsOf("importe"), (QStringList{"242,00", "162,70"}));
    // 350 + 10 + 68 + 5,20 - 28,50 = 404,70.
    EXPECT_EQ(p.textsOf("totalbase"), QStringList{"350,00"});
    EXPECT_EQ(p.textsOf("totalexenta"), QStringList{"10,00"});
    EXPECT_EQ(p.textsOf("totaliva"), QStringList{"68,00"});
    EXPECT_EQ(p.textsOf("totalre"), QStringList{"5,20"});
    EXPECT_EQ(p.textsOf("totalretencion"), QStringList{"28,50"});
    EXPECT_EQ(p.textsOf("totalimporte"), QStringList{"404,70"});
    const QString t = pdf(d);
    for (const char *e : {"I.V.A. SOPORTADO", "REFORMAS LEVANTE", "Totales...", "404,70"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(e))) << e << "\n" << t.toStdString();
}

// A supplier's name wider than its column prints whole, on as many lines as
// it needs; the row below starts under it.
TEST_F(LibrosIvaTest, SoportadoConElNombreEnteroDelProveedor)
{
    // Each case renames supplier 3, whom both invoices refer to, so the name must print once per
    // invoice.
    struct Caso {
        int fila;
        const char *nombre;
    };
    const Caso casos[] = {
        {1, "REFORMAS LEVANTE"},
        {2, "REFORMAS CASTILLA LA MANCHA SL"},
        {3, "INSTALACIONES ELECTRICAS LOPEZ"},
    };
    fpro(1, QDate(ano, 3, 1), {{"Base1", 100}, {"Cuotai1", 21}});
    fpro(2, QDate(ano, 3, 2), {{"Base1", 200}, {"Cuotai1", 42}});
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fila);
        // The name is changed in the supplier table itself and a fresh dialog is opened each time,
        // so the report must take the name from there.
        dm1->pro->findKey(3);
        dm1->pro->edit();
        (*dm1->pro)["NOMBRE"].setAsString(QString::fromUtf8(c.nombre));
        dm1->pro->post();
        Tsivarep d;
        d.show();
        QApplication::processEvents();
        d.setTipo(Tsivarep::Compras);
        const PreparedReport p = prepara(d);
        EXPECT_EQ(p.textsOf("nompro"), (QStringList{QString::fromUtf8(c.nombre), QString::fromUtf8(c.nombre)}));
        // Each row below the name of the one above.
        QList<double> arriba, abajo;
        ASSERT_FALSE(p.isEmpty());
        // Only the first page is looked at; the two invoices fit on it, and their items come in
        // page order, so last() is the second row.
        for (const PageItem &i : p.pages.at(0).items) {
            if (i.itemName == QLatin1String("nompro"))
                abajo << i.rect.bottom();
            if (i.itemName == QLatin1String("factura"))
                arriba << i.rect.top();
        }
        ASSERT_EQ(arriba.size(), 2);
        ASSERT_EQ(abajo.size(), 2);
        // The bottom of the first row's name may not lie below the top of the second row; 0.01
        // allows for rounding of the coordinates.
        EXPECT_LE(abajo.first(), arriba.last() + 0.01);
        // Every word on the page, none cut.
        const QString t = pdf(d);
        // Each word must be found whole exactly twice; \b stops a word from matching inside a
        // longer one, and escape() keeps any punctuation in it literal.
        for (const QString &palabra : QString::fromUtf8(c.nombre).split(u' '))
            EXPECT_EQ(t.count(QRegularExpression("\\b" + QRegularExpression::escape(palabra) + "\\b")), 2)
                << palabra.toStdString() << "\n" << t.toStdString();
        // U+2026 is the ellipsis that a text cut to its column ends with.
        EXPECT_FALSE(t.contains(QChar(0x2026))) << t.toStdString();
    }
}

TEST_F(LibrosIvaTest, SinFacturasOFechaErronea)
{
    alb(1, QDate(ano, 3, 1), {{"Base1", 100}, {"Iva1", 21}});
    Tsivarep d;
    d.show();
    QApplication::processEvents();
    d.setTipo(Tsivarep::Compras);
    // The queued OK answers the message imprimirClick shows; each recorded message holds text
    // before ": ", so section(": ", 1) keeps only the message itself. Purchases are chosen while
    // only a sale exists, so nothing is found.
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(d.imprimirClick());
    EXPECT_EQ(ui->messages().value(0).section(": ", 1), "No existe información según criterio");

    // 31 February fails as a date; the messages accumulate, so this one is at index 1.
    d.hastaedit->setText("31/02/2020");
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(d.imprimirClick());
    EXPECT_EQ(ui->messages().value(1).section(": ", 1), "'31/02/2020' no es una fecha válida");
    // Refusing the date leaves no modal window open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // An empty date is missing, not mistyped.
    d.hastaedit->clear();
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(d.imprimirClick());
    EXPECT_EQ(ui->messages().value(2).section(": ", 1), "Falta la fecha");
}

// A book reads its rows forward from its query as the report reaches them:
// with its first page out the company is still read (the rest of the rows
// to come), once the run ends, at its last page or half way, it is free for
// another program's write, and a second run gives the same pages.
TEST_F(LibrosIvaTest, LosLibrosLeenSusFilasYLiberanLaEmpresa)
{
    {
        // The 300 rows are committed together; month 1 + k % 12 and day 1 + k % 28 always give a
        // valid date within ano.
        engine::Transaction tr(dm1->alb->database());
        for (int k = 1; k <= 150; ++k) {
            alb(k, QDate(ano, 1 + k % 12, 1 + k % 28), {{"Base1", 100.0 + k}, {"Iva1", 21}});
            fpro(k, QDate(ano, 1 + k % 12, 1 + k % 28), {{"Base1", 10.0 * k}, {"Cuotai1", 2.1 * k}});
        }
        tr.commit();
    }
    const struct {
        int tipo;
        const char *total;
    } casos[] = {
        // 1: 150 x 100 + (1 + ... + 150) = 26.325, and 21 % of it.
        {Tsivarep::Ventas, "31.853,25"},
        // 2: 10 x 11.325 and 2,1 x 11.325.
        {Tsivarep::Compras, "137.032,50"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.tipo);
        Tsivarep d;
        d.show();
        QApplication::processEvents();
        d.setTipo(c.tipo);
        ASSERT_TRUE(d.consultar());
        Report r = d.informe();
        const PreparedReport todo = prepareReport(r);
        // At least three pages are required, so that when the first page is out rows are still
        // left to read.
        ASSERT_GE(todo.pageCount(), 3);
        EXPECT_EQ(todo.textsOf("totalimporte"), QStringList{c.total});
        // Once a whole run has been prepared, another program is expected to be able to write to
        // the company.
        EXPECT_TRUE(otroescribe());
        {
            // The preparer is stepped until its first page exists; the loop also ends if step()
            // reports the run finished. Leaving the braces destroys it half way through, which
            // must free the company as well.
            ReportPreparer p(r);
            while (p.pages().isEmpty() && p.step()) {
            }
            EXPECT_FALSE(otroescribe());   // the rest of the rows still to read
        }
        EXPECT_TRUE(otroescribe());
        // Preparing the same Report again must give exactly the texts of the first full run.
        EXPECT_EQ(prepareReport(r).texts(), todo.texts());
        EXPECT_TRUE(otroescribe());
    }
}

} // namespace
