// The schedule of pending receipts, the move of due dates to the payment
// day, the texts of a receipt and the rebuild of an invoice's receipts.
#include "facturasfixture.h"

#include "billing/pendientes.h"

#include "shell/datos.h"

#include "common/errores.h"
#include "common/letras.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

using facturastest::FacturasTest;

namespace {

// Builds a payment form with only its type set; every other member keeps what FormaPago's default
// construction gives it.
FormaPago forma(const char *tipo)
{
    FormaPago f;
    f.tipo = QString::fromLatin1(tipo);
    return f;
}

// Fixed-amount form "F": each receipt takes importe and the last takes what is left, dias apart.
// With a total of 1000, 300 gives 300, 300, 400 (case 1) and 600 gives 600, 400 (case 3).
FormaPago fija(double importe, double dias)
{
    FormaPago f = forma("F");
    f.importefijo = importe;
    f.dias = dias;
    return f;
}

FormaPago plazos(double n, double dias)
{
    FormaPago f = forma("Z");
    f.plazos = n;
    f.dias = dias;
    return f;
}

// numero only labels failures. When encontrada is false, no form is passed at all. fecha is the
// date the days are counted from, and esperado holds the receipts in due order.
struct CasoCalendario {
    int numero;
    double total;
    FormaPago forma;
    bool encontrada;
    int diapago;
    QDate fecha;
    QList<Vencimiento> esperado;
};

const QDate enero15(2025, 1, 15);

// Expected rows with no receipts: a negative total (6), a fixed amount of 0 (7) and an unknown
// type "X" (15). With no form found (14), the whole total falls due on the invoice date.
TEST(CalendarioPagos, Tabla)
{
    // 15 Jan 2025 plus 30 days is 14 Feb and plus 60 is 16 Mar, so case 10 gives 300 and 700 on
    // those dates.
    FormaPago porcentajes = forma("P");
    porcentajes.porcentaje[0] = 30;
    porcentajes.diasplazo[0] = 30;
    porcentajes.porcentaje[1] = 70;
    porcentajes.diasplazo[1] = 60;
    FormaPago mitades = forma("P");
    mitades.porcentaje[0] = mitades.porcentaje[1] = 50;
    mitades.diasplazo[0] = 30;
    mitades.diasplazo[1] = 60;
    // Only instalment 1 is kept, with 0 days: case 11 gives 500, its 50 %, on the invoice date and
    // not the whole 1000.
    FormaPago sindias = forma("P");
    sindias.porcentaje[0] = 50;
    sindias.porcentaje[1] = 40;   // instalment 2 without days is skipped
    // A fixed amount of 0 alone gives no receipts (case 7), but marked as cash it gives the single
    // receipt for the total (case 12).
    FormaPago caja = fija(0, 0);
    caja.caja = true;
    FormaPago cajaconplazos = plazos(3, 30);
    cajaconplazos.caja = true;
    const QList<CasoCalendario> casos = {
        {1, 1000, fija(300, 30), true, 0, enero15,
         {{enero15.addDays(30), 300}, {enero15.addDays(60), 300}, {enero15.addDays(90), 400}}},
        {2, 1000, fija(400, 30), true, 0, enero15, {{enero15.addDays(30), 400}, {enero15.addDays(60), 600}}},
        {3, 1000, fija(600, 30), true, 0, enero15, {{enero15.addDays(30), 600}, {enero15.addDays(60), 400}}},
        {4, 1000, fija(1500, 30), true, 0, enero15, {{enero15.addDays(30), 1000}}},
        // Too little for one instalment: one receipt for the whole total.
        {5, 1000, fija(3000, 30), true, 0, enero15, {{enero15.addDays(30), 1000}}},
        {6, -500, fija(300, 30), true, 0, enero15, {}},
        {7, 1000, fija(0, 30), true, 0, enero15, {}},
        {8, 1000, plazos(3, 30), true, 0, enero15,
         {{enero15.addDays(30), 333.33}, {enero15.addDays(60), 333.33}, {enero15.addDays(90), 333.34}}},
        {9, 100, plazos(2.5, 30), true, 0, enero15, {{enero15.addDays(30), 50}, {enero15.addDays(60), 50}}},
        {10, 1000, porcentajes, true, 0, enero15, {{QDate(2025, 2, 14), 300}, {QDate(2025, 3, 16), 700}}},
        {11, 1000, sindias, true, 0, enero15, {{enero15, 500}}},
        // Percentages of the whole: the last takes the others' rounding.
        {19, 219.29, mitades, true, 0, enero15, {{QDate(2025, 2, 14), 109.65}, {QDate(2025, 3, 16), 109.64}}},
        {12, 1000, caja, true, 5, enero15, {{enero15, 1000}}},
        // A cash form gives the single receipt only, whatever its type.
        {13, 1000, cajaconplazos, true, 5, enero15, {{enero15, 1000}}},
        {14, 1234.56, FormaPago(), false, 5, enero15, {{enero15, 1234.56}}},
        {15, 1000, forma("X"), true, 0, enero15, {}},
        // Payment day 5: every due date moves to the 5th.
        {16, 1000, plazos(2, 30), true, 5, enero15, {{QDate(2025, 3, 5), 500}, {QDate(2025, 4, 5), 500}}},
        // A payment day outside 1..31 is ignored.
        {17, 1000, plazos(1, 30), true, 40, enero15, {{enero15.addDays(30), 1000}}},
        {18, 0.1, plazos(3, 10), true, 0, enero15,
         {{enero15.addDays(10), 0.03}, {enero15.addDays(20), 0.03}, {enero15.addDays(30), 0.04}}},
    };
    // The form's address is passed only for rows where it was found; otherwise a null pointer goes
    // in.
    for (const CasoCalendario &c : casos) {
        const QList<Vencimiento> real =
            calendariopagos(c.total, c.encontrada ? &c.forma : nullptr, c.diapago, c.fecha);
        // ASSERT stops this test on a size mismatch before the loop below reads receipts that may
        // not exist.
        ASSERT_EQ(real.size(), c.esperado.size()) << "caso " << c.numero;
        for (int i = 0; i < real.size(); ++i) {
            EXPECT_EQ(real.at(i).vto, c.esperado.at(i).vto) << "caso " << c.numero << " plazo " << i + 1;
            // The amounts must come out already rounded to cents, equal to the literals within a
            // few units in the last place. Case 18 splits 0.1 into 0.03, 0.03, 0.04.
            EXPECT_DOUBLE_EQ(real.at(i).importe, c.esperado.at(i).importe)
                << "caso " << c.numero << " plazo " << i + 1;
        }
    }
}

// A stored payment form whose instalments no one could type now (-3, none,
// 99.999.999, or a fixed amount giving 100.000 of them) gives no receipts
// without a word and no year-long transaction: it is refused.
TEST(CalendarioPagos, PlazosFueraDeUnoA360SeRechazan)
{
    // recibos is the expected receipt count, or -1 where calendariopagos must throw.
    struct Caso {
        int n;
        FormaPago forma;
        double total;
        int recibos;   // -1: refused
    };
    // The accepted limit is 360 receipts. 361 instalments are refused (case 3) but 360 one day
    // apart are not (case 6). A fixed 0.01 on 1000 would make 100000 receipts and is refused (case
    // 5), while 2.78 gives 360 (case 8).
    const Caso casos[] = {
        {1, plazos(-3, 30), 1000, -1},
        {2, plazos(0, 30), 1000, -1},
        {3, plazos(361, 30), 1000, -1},
        {4, plazos(99999999, 30), 1000, -1},
        {5, fija(0.01, 30), 1000, -1},
        {6, plazos(360, 1), 1000, 360},
        {7, plazos(1, 30), 1000, 1},
        {8, fija(2.78, 30), 1000, 360},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        // A refused case that returns instead of throwing fails through the size check, since no
        // list has size -1.
        try {
            const QList<Vencimiento> v = calendariopagos(c.total, &c.forma, 0, enero15);
            EXPECT_EQ(v.size(), c.recibos);
            double suma = 0;
            for (const Vencimiento &r : v) {
                EXPECT_TRUE(r.vto.isValid());
                suma += r.importe;
            }
            // Whatever the count, the receipts must add back to the total within half a cent.
            EXPECT_NEAR(suma, c.total, 0.005);
        } catch (const NuvraError &e) {
            EXPECT_EQ(c.recibos, -1);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("el número de plazos va de 1 a 360")) << e.what();
        }
    }
}

TEST(CalendarioPagos, DiaDePago)
{
    struct Caso {
        int dia;
        QDate fecha;
        QDate esperada;
    };
    // ajustardiapago moves a date forward to the next time the month reaches the payment day, and
    // leaves it alone when it already falls on that day. Months too short for the day are skipped:
    // day 31 from 10 Apr gives 31 May, and day 29 from 30 Jan 2025 gives 29 Mar. Day 0 or 32
    // leaves the date unchanged.
    const QList<Caso> casos = {
        {5, QDate(2025, 2, 14), QDate(2025, 3, 5)},
        {20, QDate(2025, 2, 14), QDate(2025, 2, 20)},
        {14, QDate(2025, 2, 14), QDate(2025, 2, 14)},
        {31, QDate(2025, 4, 10), QDate(2025, 5, 31)},
        {30, QDate(2025, 2, 10), QDate(2025, 3, 30)},
        {5, QDate(2024, 12, 20), QDate(2025, 1, 5)},
        {31, QDate(2025, 11, 30), QDate(2025, 12, 31)},
        {31, QDate(2025, 12, 31), QDate(2025, 12, 31)},
        {29, QDate(2025, 1, 30), QDate(2025, 3, 29)},
        {0, QDate(2025, 1, 30), QDate(2025, 1, 30)},
        {32, QDate(2025, 1, 30), QDate(2025, 1, 30)},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(ajustardiapago(c.dia, c.fecha), c.esperada) << c.dia << " " << c.fecha.toString().toStdString();
    // Month 13 rolls into January of the next year, and a day past the month's end moves to the
    // same day of the next month (31 Feb 2025 gives 31 Mar). A day outside 1..31 gives an invalid
    // date.
    EXPECT_EQ(componerfecha(31, 13, 2024), QDate(2025, 1, 31));
    EXPECT_EQ(componerfecha(31, 2, 2025), QDate(2025, 3, 31));
    EXPECT_EQ(componerfecha(29, 2, 2024), QDate(2024, 2, 29));
    EXPECT_FALSE(componerfecha(0, 2, 2025).isValid());
    EXPECT_FALSE(componerfecha(32, 2, 2025).isValid());
}

TEST(CalendarioPagos, TextosDelRecibo)
{
    // The series is trimmed of leading spaces and the number is written without decimals. A
    // 15-digit number still cuts the text to 25 characters.
    EXPECT_EQ(descripcionrecibo("A", 125), QStringLiteral("N/RECIBO Nº:A125"));
    EXPECT_EQ(descripcionrecibo(" B", 7), QStringLiteral("N/RECIBO Nº:B7"));
    EXPECT_EQ(descripcionrecibo("A", 123456789012345.0).size(), 25);
    TLetras letras;
    EXPECT_EQ(importeenletra(letras, 1000), QStringLiteral("mil euros"));
    EXPECT_EQ(importeenletra(letras, 2000000.50), QStringLiteral("dos millones con cincuenta euros"));
    // Long amounts are cut to the receipt's field.
    EXPECT_EQ(importeenletra(letras, 777777777777.77).size(), 100);
}

// Receipts of a stored invoice ------------------------------------------------------

class GenerarPendientesTest : public FacturasTest {
protected:
    // Form 1 is three instalments 30 days apart, and customer 1 uses it. Delivery note A7 has
    // Base0 1000 and every other base and tax at 0, so its receipts are 333.33, 333.33 and 333.34.
    void SetUp() override
    {
        FacturasTest::SetUp();
        fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "TRES PLAZOS"}, {"Tipo", "Z"}, {"Plazos", 3}, {"Dias", 30}});
        fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Fpago", 1}});
        fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 7}, {"Fecha", QDate(2025, 1, 15)}, {"Cliente", 1},
                        {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Inmueble", 3}, {"Base0", 1000},
                        {"Base1", 0}, {"Base2", 0}, {"Base3", 0}, {"Birpf", 0}, {"Iva1", 0},
                        {"Iva2", 0}, {"Iva3", 0}, {"Re1", 0}});
    }

    // The number-to-words converter that generarpendientes uses for Enletra.
    TLetras letras;
};

TEST_F(GenerarPendientesTest, EscribeElCalendarioYReusaNumeros)
{
    // Series B already holds receipts 1 and 3, so the three new receipts must fill the gaps 2, 4
    // and 5.
    fila(dm1->pen, {{"Autonum", 1}, {"Serie", "B"}, {"Factura", 1}, {"Total", 5}});
    fila(dm1->pen, {{"Autonum", 3}, {"Serie", "B"}, {"Factura", 2}, {"Total", 5}});
    ASSERT_TRUE(generarpendientes("A", 7, letras));
    // The rows are sorted by series first, so the three A receipts come before the B ones, and
    // indices 0 and 2 are the first and last A instalments.
    auto recibos = filas("pendient.DB", "Serie;Factura;Vto");
    ASSERT_EQ(recibos.size(), 5);
    QList<double> numeros;
    for (const QVariantMap &r : recibos) {
        if (r["Serie"].toString() != "A")
            continue;
        numeros << r["Autonum"].toDouble();
        EXPECT_EQ(r["Descripcion"].toString(), QStringLiteral("N/RECIBO Nº:A7"));
        EXPECT_EQ(r["Nomcli"].toString(), QStringLiteral("GARCIA LOPEZ, MARIA"));
        EXPECT_EQ(r["Inmueble"].toDouble(), 3);
        EXPECT_EQ(r["Fechafra"].toDate(), QDate(2025, 1, 15));
        EXPECT_EQ(r["Total"].toDouble(), r["Pendiente"].toDouble());
    }
    EXPECT_EQ(numeros, (QList<double>{2, 4, 5}));
    EXPECT_EQ(recibos.at(0)["Total"].toDouble(), 333.33);
    // 15 Jan plus 30 days.
    EXPECT_EQ(recibos.at(0)["Vto"].toDate(), QDate(2025, 2, 14));
    EXPECT_EQ(recibos.at(2)["Total"].toDouble(), 333.34);
    EXPECT_EQ(recibos.at(2)["Enletra"].toString(), QStringLiteral("trescientos treinta y tres con treinta y cuatro euros"));

    // Saved again: only the new schedule, the freed numbers reused.
    ASSERT_TRUE(generarpendientes("A", 7, letras));
    // Sorted by number, the rows run 1 to 5 again because the A receipts took back 2, 4 and 5.
    recibos = filas("pendient.DB", "Autonum");
    ASSERT_EQ(recibos.size(), 5);
    EXPECT_EQ(recibos.at(1)["Autonum"].toDouble(), 2);
    EXPECT_TRUE(ui->messages().isEmpty());
}

TEST_F(GenerarPendientesTest, UnaFacturaConCobrosConservaSusRecibosYCobros)
{
    ASSERT_TRUE(generarpendientes("A", 7, letras));
    // A collection against A7 makes generarpendientes keep the old three receipts even though the
    // base is doubled. The Ok queued below answers the one message it shows.
    fila(dm1->cob, {{"Clave", 1}, {"Serie", "A"}, {"Factura", 7}, {"Cliente", 1}, {"Importe", 100}});
    dm1->alb->first();
    dm1->alb->edit();
    dm1->alb->fieldByName("Base0").setAsFloat(2000);
    dm1->alb->post();
    ui->answerMessage(MessageButton::Ok);
    ASSERT_TRUE(generarpendientes("A", 7, letras));
    EXPECT_EQ(filas("cobros.DB").size(), 1);
    const auto recibos = filas("pendient.DB", "Autonum");
    ASSERT_EQ(recibos.size(), 3);
    EXPECT_EQ(recibos.at(0)["Total"].toDouble(), 333.33);
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().at(0).contains("tiene cobros")) << ui->messages().at(0).toStdString();
}

TEST_F(GenerarPendientesTest, TextosLargosSeCortan)
{
    const QString nombre = QString(50, QLatin1Char('N'));
    dm1->cli->first();
    dm1->cli->edit();
    dm1->cli->fieldByName("Nombre").setAsString(nombre);
    // A form code with no row means a single receipt for the whole total.
    dm1->cli->fieldByName("Fpago").setAsFloat(99);   // no such form: one receipt
    dm1->cli->post();
    dm1->alb->first();
    dm1->alb->edit();
    dm1->alb->fieldByName("Nombre").setAsString(nombre);
    dm1->alb->fieldByName("Base0").setAsFloat(2000000.50);
    dm1->alb->post();
    ASSERT_TRUE(generarpendientes("A", 7, letras));
    const auto recibos = filas("pendient.DB");
    ASSERT_EQ(recibos.size(), 1);
    // Nomcli keeps only the first 35 characters of the 50-character name.
    EXPECT_EQ(recibos.at(0)["Nomcli"].toString(), nombre.left(35));
    EXPECT_EQ(recibos.at(0)["Total"].toDouble(), 2000000.50);
    EXPECT_EQ(recibos.at(0)["Enletra"].toString(), QStringLiteral("dos millones con cincuenta euros"));

    dm1->alb->edit();
    dm1->alb->fieldByName("Base0").setAsFloat(777777777777.77);
    dm1->alb->post();
    ASSERT_TRUE(generarpendientes("A", 7, letras));
    const auto otro = filas("pendient.DB");
    ASSERT_EQ(otro.size(), 1);
    EXPECT_EQ(otro.at(0)["Enletra"].toString().size(), 100);
}

TEST_F(GenerarPendientesTest, UnFalloNoDejaNadaAMedias)
{
    ASSERT_TRUE(generarpendientes("A", 7, letras));
    const auto antes = filas("pendient.DB", "Autonum");
    dm1->alb->first();
    dm1->alb->edit();
    dm1->alb->fieldByName("Base0").setAsFloat(3000);
    dm1->alb->post();
    // The database fails after 8 steps, partway through the rebuild. The empty handler silences
    // the failure report, and failAfterSteps(0) below turns the failure off again.
    dm1->alb->database().failAfterSteps(8);
    ui->setFailureHandler([](const QString &) {});
    EXPECT_FALSE(generarpendientes("A", 7, letras));
    dm1->alb->database().failAfterSteps(0);
    // After the failed call, the receipts are exactly the ones from before it: nothing was half
    // rewritten.
    EXPECT_EQ(filas("pendient.DB", "Autonum"), antes);
}

// The first free receipt number ----------------------------------------------------

class NumeroReciboTest : public FacturasTest {
protected:
    // Each number n becomes a series B receipt with invoice n and total 5.
    static void recibos(const QList<double> &numeros)
    {
        for (const double n : numeros)
            fila(dm1->pen, {{"Autonum", n}, {"Serie", "B"}, {"Factura", n}, {"Total", 5}});
    }

    static void borrar(double numero)
    {
        // ASSERT stops here if the number is not there, so deleteRecord never runs on whatever row
        // the table stands on.
        ASSERT_TRUE(dm1->pen->locate("Autonum", numero));
        dm1->pen->deleteRecord();
    }

    // A statement of another workstation: a connection of its own.
    static void otropuesto(const char *sql)
    {
        // A separate sqlite3 connection to the same file. The 5 s busy timeout makes it wait for a
        // lock instead of failing at once.
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dm1->pen->database().filePath()).constData(), &h), SQLITE_OK);
        sqlite3_busy_timeout(h, 5000);
        char *error = nullptr;
        const int rc = sqlite3_exec(h, sql, nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(h);
        // Tells this workstation's connection that the file changed underneath it.
        dm1->pen->database().checkForChanges();
    }
};

// Numbers below 1 are ignored, so {-4, 0, 1} gives 2 and an empty table gives 1.
TEST_F(NumeroReciboTest, ElPrimerHuecoDesdeUno)
{
    const struct {
        QList<double> tomados;
        double libre;
    } casos[] = {
        {{}, 1},
        {{1, 2, 3}, 4},
        {{2, 3}, 1},
        {{1, 2, 4, 5}, 3},
        {{1, 2, 3, 7, 8}, 4},
        {{-4, 0, 1}, 2},
    };
    for (const auto &c : casos) {
        // Emptied before every case so the numbers of one case do not leak into the next.
        dm1->pen->emptyTable();
        recibos(c.tomados);
        EXPECT_EQ(primerautonumlibre(), c.libre) << c.tomados.size();
    }
}

TEST_F(NumeroReciboTest, SigueLasAltasBajasYCambiosDeEstePuesto)
{
    recibos({1, 2, 3, 4, 5});
    EXPECT_EQ(primerautonumlibre(), 6);
    recibos({6});
    EXPECT_EQ(primerautonumlibre(), 7);
    // With 1..7 and 9 taken, the gap at 8 comes first.
    recibos({7, 9});
    EXPECT_EQ(primerautonumlibre(), 8);
    // Numbers freed below: the lowest first, then on after the last taken.
    borrar(4);
    borrar(2);
    EXPECT_EQ(primerautonumlibre(), 2);
    recibos({2});
    EXPECT_EQ(primerautonumlibre(), 4);
    recibos({4, 8});
    // With 1..9 taken, the next is 10, after the highest.
    EXPECT_EQ(primerautonumlibre(), 10);
    // A receipt renumbered frees its old number.
    ASSERT_TRUE(dm1->pen->locate("Autonum", 3));
    dm1->pen->edit();
    dm1->pen->fieldByName("Autonum").setAsFloat(20);
    dm1->pen->post();
    EXPECT_EQ(primerautonumlibre(), 3);
    // A change of another field frees nothing.
    ASSERT_TRUE(dm1->pen->locate("Autonum", 5));
    dm1->pen->edit();
    dm1->pen->fieldByName("Pendiente").setAsFloat(1);
    dm1->pen->post();
    EXPECT_EQ(primerautonumlibre(), 3);
}

TEST_F(NumeroReciboTest, UnaTransaccionDeshechaDevuelveSusNumeros)
{
    recibos({1, 2, 3});
    EXPECT_EQ(primerautonumlibre(), 4);
    {
        // The scope ends without a commit, so the transaction is undone on destruction and the
        // table must be reread (refresh below).
        engine::Transaction transaccion(dm1->pen->database());
        recibos({primerautonumlibre()});
        EXPECT_EQ(primerautonumlibre(), 5);
        recibos({5});
        borrar(2);
        EXPECT_EQ(primerautonumlibre(), 2);
    }
    dm1->pen->refresh();
    // Back to 1, 2, 3 taken: the inserted 4 and 5 are gone and the deleted 2 is restored.
    EXPECT_EQ(primerautonumlibre(), 4);
    recibos({4});
    EXPECT_EQ(primerautonumlibre(), 5);
}

TEST_F(NumeroReciboTest, VeLoQueCambiaOtroPuesto)
{
    recibos({1, 2, 3, 4, 5});
    EXPECT_EQ(primerautonumlibre(), 6);
    otropuesto("DELETE FROM pendient WHERE Autonum = 2");
    EXPECT_EQ(primerautonumlibre(), 2);
    otropuesto("INSERT INTO pendient(Autonum, Serie, Factura, Total) VALUES(2, 'C', 1, 5)");
    // The other workstation's insert refills 2, so the next free number is after 5 again.
    EXPECT_EQ(primerautonumlibre(), 6);
    otropuesto("INSERT INTO pendient(Autonum, Serie, Factura, Total) VALUES(6, 'C', 2, 5)");
    EXPECT_EQ(primerautonumlibre(), 7);
    // This workstation's own changes after the other's are followed too.
    borrar(3);
    EXPECT_EQ(primerautonumlibre(), 3);
}

} // namespace
