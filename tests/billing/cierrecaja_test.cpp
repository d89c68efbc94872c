// The cash close: the chain of balances in saldos.DB and the printed report.
#include "cobrosfixture.h"
#include "capturas.h"

#include "billing/caixabrw.h"
#include "billing/cajarep.h"
#include "billing/cierrecajdlg.h"
#include "billing/penbrw.h"
#include "billing/penddlg.h"

#include "shell/datos.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "printing/previewwindow.h"
#include "printing/reportoutput.h"

#include "common/ajustes.h"
#include "common/errores.h"
#include "common/formatofloat.h"
#include "common/ficheroini.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QDateEdit>
#include <QProcess>
#include <QTest>
#include <QToolButton>

#include <map>
#include <memory>

namespace {

using cobrostest::CobrosTest;

const QDate dia1(2026, 12, 1), dia2(2026, 12, 2), dia3(2026, 12, 3);

// A picture of the preview at a size to read it, when pictures are asked for.
void mirar(QWidget *w, const QString &nombre)
{
    if (qEnvironmentVariableIsEmpty("NUVRA_CAPTURAS"))
        return;
    auto *previa = qobject_cast<PreviewWindow *>(w);
    previa->resize(1366, 740);
    previa->setZoom(0.75);
    QTest::qWait(200);
    captura(w, nombre);
}

class CierreCajaTest : public CobrosTest {
protected:
    void SetUp() override
    {
        CobrosTest::SetUp();
        fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "CONTADO"}, {"Caja", "S"}});
        fila(dm1->fpago, {{"Codigo", 2}, {"Nombre", "TRANSFERENCIA"}, {"Caja", "N"}});
        fila(dm1->vivien, {{"Codigo", 3}, {"Descipcion", "PISO CENTRO"}});
        fila(dm1->saldos, {{"FETXA", QDate(2026, 11, 30)}, {"SALDO", 1000}});
        movimiento(dia1, "COBRO FRA PEND A12 GARCIA", 100, 0, 1, 3);
        movimiento(dia1, "SELLOS Y CORREOS", 0, 30, 1, 0);
        movimiento(dia2, "ENTREGA A CUENTA", 1234.5, 0, 1, 0);
        movimiento(dia2, "COBRO TRANSFERENCIA", 200, 0, 2, 3);
        movimiento(dia3, "COBRO TRANSFERENCIA B7", 450, 0, 2, 3);
    }

    static void movimiento(const QDate &fecha, const QString &concepto, double debe, double haber,
                           int fpago, int inmueble)
    {
        fila(dm1->caixa, {{"Fecha", fecha}, {"Concept", concepto}, {"Debe", debe}, {"Haber", haber},
                          {"Fpago", fpago}, {"Inmueble", inmueble}, {"Cuenta", "570000001"},
                          {"Tipocta", "O"}});
    }

    // Prints (the preview is closed at once) and closes the period.
    static void cerrar(Tdlgcierrecaj &d, const QDate &desde, const QDate &hasta)
    {
        d.desdefecha->setDate(desde);
        d.hastafecha->setDate(hasta);
        cobrostest::cuandoaparezca("PreviewWindow", [](QWidget *w) { w->close(); });
        d.findChild<QToolButton *>("imprimir")->click();
    }

    static std::optional<double> saldo(const QDate &dia)
    {
        const QVariant v = dm1->saldos->lookup("FETXA", dia, "SALDO");
        if (!v.isValid())
            return std::nullopt;
        return v.toDouble();
    }
};

TEST_F(CierreCajaTest, CadenaDeTresDiasYRecierre)
{
    Tdlgcierrecaj d;
    d.show();
    QApplication::processEvents();
    EXPECT_TRUE(d.cerrar->isChecked());
    cerrar(d, dia1, dia1);
    EXPECT_EQ(saldo(dia1), 1070.0);
    cerrar(d, dia2, dia2);
    EXPECT_EQ(saldo(dia2), 2304.5);
    // Only movements of another payment form: the balance is carried on.
    cerrar(d, dia3, dia3);
    EXPECT_EQ(saldo(dia3), 2304.5);
    EXPECT_EQ(dm1->saldos->recordCount(), 4);
    // A late movement of day 2 and the day closed again: its row is replaced,
    // and the close of day 3, which opened from it, follows it; the user is told.
    movimiento(dia2, "DEVOLUCION FIANZA", 0, 304.5, 1, 0);
    ui->answerMessage(MessageButton::Ok);
    cerrar(d, dia2, dia2);
    EXPECT_EQ(saldo(dia2), 2000.0);
    EXPECT_EQ(saldo(dia3), 2000.0);
    EXPECT_EQ(saldo(dia1), 1070.0);
    EXPECT_EQ(dm1->saldos->recordCount(), 4);
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().last().endsWith("Se han actualizado también los cierres posteriores que partían "
                                               "de este: 03/12/2026."))
        << ui->messages().last().toStdString();
    // Day 1 again with a movement: days 2 and 3 follow.
    movimiento(dia1, "ENTREGA", 10, 0, 1, 0);
    ui->answerMessage(MessageButton::Ok);
    cerrar(d, dia1, dia1);
    EXPECT_EQ(saldo(dia1), 1080.0);
    EXPECT_EQ(saldo(dia2), 2010.0);
    EXPECT_EQ(saldo(dia3), 2010.0);
    EXPECT_TRUE(ui->messages().last().endsWith("de este: 02/12/2026, 03/12/2026."));
    // Closing the last day again changes nothing later and says nothing.
    ui->clearShown();
    cerrar(d, dia3, dia3);
    EXPECT_TRUE(ui->messages().isEmpty());
    // A day without any movement: the message, and the balance carried on.
    ui->answerMessage(MessageButton::Ok);
    d.desdefecha->setDate(QDate(2026, 12, 4));
    d.hastafecha->setDate(QDate(2026, 12, 4));
    d.findChild<QToolButton *>("imprimir")->click();
    EXPECT_TRUE(ui->messages().last().endsWith("No existe información en este periodo"));
    EXPECT_EQ(saldo(QDate(2026, 12, 4)), 2010.0);
}

TEST_F(CierreCajaTest, SinCierreNoGuardaNada)
{
    Tdlgcierrecaj d;
    d.show();
    d.cerrar->setChecked(false);
    cerrar(d, dia1, dia1);
    EXPECT_EQ(dm1->saldos->recordCount(), 1);
}

// A period whose first day comes after its last is refused before anything
// is read, shown or stored, whether the close is ticked or not; the closes
// that follow chain as if it had never been asked for.
TEST_F(CierreCajaTest, UnPeriodoInvertidoSeRechazaSinLeerNiGuardarNada)
{
    const QDate dia20(2026, 12, 20), dia14(2026, 12, 14);
    const QString motivo = "El periodo no es válido: la fecha desde (%1) es posterior a la fecha hasta (%2).";
    struct Caso { int n; QDate desde, hasta; bool cerrar; };
    const Caso casos[] = {
        {1, dia20, dia14, true},     // no movement in either day
        {2, dia3, dia1, true},       // both ends on days with movements
        {3, dia2, dia1, false},      // only the report asked for
    };
    Tdlgcierrecaj d;
    d.show();
    QApplication::processEvents();
    // One watcher for the whole test: no refused period brings a preview,
    // the first period accepted afterwards does.
    const auto vistas = std::make_shared<int>(0);
    cobrostest::cuandoaparezca("PreviewWindow", [vistas](QWidget *w) {
        ++*vistas;
        w->close();
    });
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        d.cerrar->setChecked(c.cerrar);
        d.desdefecha->setDate(c.desde);
        d.hastafecha->setDate(c.hasta);
        ui->clearShown();
        ui->answerMessage(MessageButton::Ok);
        d.findChild<QToolButton *>("imprimir")->click();
        QApplication::processEvents();
        EXPECT_EQ(*vistas, 0);
        ASSERT_EQ(ui->messages().size(), 1);
        EXPECT_TRUE(ui->messages().first().endsWith(
            motivo.arg(c.desde.toString("dd/MM/yyyy"), c.hasta.toString("dd/MM/yyyy"))))
            << ui->messages().first().toStdString();
        EXPECT_EQ(dm1->saldos->recordCount(), 1);
        EXPECT_EQ(saldo(QDate(2026, 11, 30)), 1000.0);
        // The routine refuses it too, whoever calls it.
        EXPECT_THROW(cierre(c.desde, c.hasta), NuvraError);
        EXPECT_EQ(dm1->saldos->recordCount(), 1);
    }
    // Afterwards each day is counted once.
    d.cerrar->setChecked(true);
    d.desdefecha->setDate(dia1);
    d.hastafecha->setDate(dia1);
    d.findChild<QToolButton *>("imprimir")->click();
    EXPECT_EQ(*vistas, 1);
    cerrar(d, dia2, dia3);
    EXPECT_EQ(saldo(dia1), 1070.0);
    EXPECT_EQ(saldo(dia3), 2304.5);
    EXPECT_EQ(dm1->saldos->recordCount(), 3);
}

// The opening balance is the cash at the end of the day before the period:
// the last close on or before it plus the cash movements since. It names the
// day of that close, and the day before the period when movements after the
// close count too. The close of 10/12 holds 5 on purpose, to tell a balance
// taken from it from one counted.
TEST_F(CierreCajaTest, SaldoAnteriorEsLaCajaAlFinalDelDiaAnterior)
{
    fila(dm1->saldos, {{"FETXA", QDate(2026, 12, 10)}, {"SALDO", 5}});
    struct Caso { int n; QDate desde; double saldo; QDate cierre, movimientos; };
    const Caso casos[] = {
        {1, QDate(2026, 11, 30), 0, QDate(), QDate()},
        {2, dia1, 1000, QDate(2026, 11, 30), QDate()},
        {3, dia2, 1070, QDate(2026, 11, 30), dia1},
        {4, QDate(2026, 12, 10), 2304.5, QDate(2026, 11, 30), QDate(2026, 12, 9)},
        {5, QDate(2026, 12, 11), 5, QDate(2026, 12, 10), QDate()},
        {6, QDate(2027, 1, 15), 5, QDate(2026, 12, 10), QDate()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        const SaldoCaja s = saldoanterior(c.desde);
        EXPECT_EQ(s.saldo, c.saldo);
        EXPECT_EQ(s.fecha, c.cierre);
        EXPECT_EQ(s.movimientoshasta, c.movimientos);
    }
    // Reading it leaves the shared cursor of saldos where it stood.
    dm1->saldos->last();
    saldoanterior(dia2);
    EXPECT_EQ((*dm1->saldos)["FETXA"].value().toDate(), QDate(2026, 12, 10));
}

// On a custom listing paper narrower than the A4 the report was laid out
// for, the preview shows every column, the balance included, inside the page.
TEST_F(CierreCajaTest, UnPapelPersonalizadoMuestraTodasLasColumnas)
{
    // "Personalizado" 200 x 280 mm, as the printer settings store it.
    {
        IniFile ini(ficheroiniwindows());
        ini.writeInteger(QStringLiteral("Listados"), QStringLiteral("Papel"), 2);
        ini.writeInteger(QStringLiteral("Listados"), QStringLiteral("Ancho"), 200);
        ini.writeInteger(QStringLiteral("Listados"), QStringLiteral("Alto"), 280);
        ini.save();
    }
    const AjustesImpresion antes = ajustesimpresion();
    ajustesimpresion() = leeajustesimpresion(ficheroiniwindows());
    Tdlgcierrecaj d;
    d.show();
    d.desdefecha->setDate(dia1);
    d.hastafecha->setDate(dia2);
    bool visto = false;
    cobrostest::cuandoaparezca("PreviewWindow", [&](QWidget *w) {
        visto = true;
        auto *previa = qobject_cast<PreviewWindow *>(w);
        ASSERT_TRUE(previa);
        const PreparedReport &paginas = previa->pages();
        ASSERT_GE(paginas.pageCount(), 1);
        const PreparedPage pagina = paginas.pages.at(0);
        EXPECT_NEAR(pagina.size.width(), 280, 0.01);
        EXPECT_NEAR(pagina.size.height(), 200, 0.01);
        const double derecho = pagina.size.width() - paginas.page.rightMargin;
        bool saldo = false;
        for (const PageItem &i : pagina.items) {
            EXPECT_LE(i.rect.right(), derecho + 0.01) << i.itemName.toStdString() << " " << i.text.toStdString();
            saldo = saldo || i.text == QStringLiteral("2.304,50");
        }
        EXPECT_TRUE(saldo) << pagina.texts().join('|').toStdString();
        if (const QString carpeta = qEnvironmentVariable("NUVRA_CAPTURAS"); !carpeta.isEmpty()) {
            previa->resize(1366, 740);
            previa->setZoom(0.75);
            QTest::qWait(200);
            w->grab().save(carpeta + "/cierrecaja_personalizado.png");
        }
        w->close();
    });
    d.findChild<QToolButton *>("imprimir")->click();
    EXPECT_TRUE(visto);
    ajustesimpresion() = antes;
}

TEST_F(CierreCajaTest, InformeEnPdf)
{
    Tdlgcierrecaj d;
    d.show();
    d.desdefecha->setDate(dia1);
    d.hastafecha->setDate(dia2);
    ASSERT_TRUE(d.prepararconsulta());
    auto informe = d.crearinforme();
    const QString pdf = path("caja.pdf");
    exportarpdf(informe->QuickRep1, pdf);
    EXPECT_EQ(informe->saldofinal(), 2304.5);
    const QString texto = cobrostest::textopdf(pdf);
    for (const char *esperado : {"Movimientos de caja", "01/12/2026", "02/12/2026", "CONTADO",
                                 "SALDO ANTERIOR (30/11/2026)........", "1.000,00",
                                 "COBRO FRA PEND A12 GARCIA", "PISO CENTRO", "100,00", "1.100,00",
                                 "SELLOS Y CORREOS", "30,00", "1.070,00", "1.234,50", "2.304,50",
                                 "TOTALES", "1.334,50", "TRANSFERENCIA", "200,00"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(esperado))) << esperado;
    EXPECT_FALSE(texto.contains("NO HAY MOVIMIENTOS DE EFECTIVO"));
    // The balance column only for the cash form: "Saldo" once.
    EXPECT_EQ(texto.count("Saldo"), 1);
    if (!qEnvironmentVariableIsEmpty("NUVRA_CAPTURAS"))
        QFile::copy(pdf, qEnvironmentVariable("NUVRA_CAPTURAS") + "/cierrecaja.pdf");

    d.desdefecha->setDate(dia3);
    d.hastafecha->setDate(dia3);
    ASSERT_TRUE(d.prepararconsulta());
    informe = d.crearinforme();
    exportarpdf(informe->QuickRep1, pdf);
    const QString soloefectivo = cobrostest::textopdf(pdf);
    EXPECT_EQ(soloefectivo.count("NO HAY MOVIMIENTOS DE EFECTIVO"), 1);
    EXPECT_TRUE(soloefectivo.contains("450,00"));
    EXPECT_FALSE(soloefectivo.contains("SALDO ANTERIOR"));
    EXPECT_FALSE(soloefectivo.contains("Saldo"));
}

// Weekly closes and a close over any other period ---------------------------

// The cash book of an office that closes every Sunday: closes on 29/11
// (30,27), 06/12 and 13/12 (124,73), a cash payment on 30/11, the Monday
// after a close, a transfer that is not cash, and two open days after the
// last close.
class CierreSemanalTest : public CobrosTest {
protected:
    void SetUp() override
    {
        CobrosTest::SetUp();
        fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "CONTADO"}, {"Caja", "S"}});
        fila(dm1->fpago, {{"Codigo", 2}, {"Nombre", "TRANSFERENCIA"}, {"Caja", "N"}});
        const struct { int dia, mes; const char *concepto; double debe, haber; int fpago; } movimientos[] = {
            {23, 11, "FONDO DE CAJA", 300, 0, 1},
            {25, 11, "INGRESO DE EFECTIVO EN BANCO", 0, 269.73, 1},
            {30, 11, "SELLOS Y MENSAJERIA", 0, 7.89, 1},
            {2, 12, "COBRO FRA PEND A12 GARCIA", 150, 0, 1},
            {4, 12, "LIMPIEZA OFICINA", 0, 47.65, 1},
            {5, 12, "COBRO TRANSFERENCIA B7", 500, 0, 2},
            {9, 12, "ENTREGA A CUENTA", 40, 0, 1},
            {11, 12, "DEVOLUCION ENTREGA", 0, 40, 1},
            {18, 12, "COBRO FRA PEND A20 LOPEZ", 12.5, 0, 1},
            {21, 12, "CORREOS", 0, 12.5, 1},
        };
        for (const auto &m : movimientos)
            fila(dm1->caixa, {{"Fecha", QDate(2026, m.mes, m.dia)}, {"Concept", m.concepto},
                              {"Debe", m.debe}, {"Haber", m.haber}, {"Fpago", m.fpago},
                              {"Cuenta", "570000001"}, {"Tipocta", "O"}});
        cierressemanales();
    }

    // The weekly closes, each holding the cash counted up to its day.
    static void cierressemanales()
    {
        dm1->saldos->cancelRange();
        dm1->saldos->emptyTable();
        for (const QDate &dia : {QDate(2026, 11, 29), QDate(2026, 12, 6), QDate(2026, 12, 13)})
            fila(dm1->saldos, {{"FETXA", dia}, {"SALDO", contado(dia) / 100.0}});
    }

    // The cash at the end of dia in cents, counted straight from the cash
    // book's rows of payment form 1.
    static qint64 contado(const QDate &dia)
    {
        return dm1->caixa->database()
            .scalar("SELECT TOTAL(CAST(ROUND(Debe * 100) AS INTEGER) - CAST(ROUND(Haber * 100) AS INTEGER)) "
                    "FROM caixa WHERE Fpago = 1 AND Fecha <= ?",
                    {dia.toString(Qt::ISODate)})
            .toLongLong();
    }

    // Every stored close in cents, by day.
    static std::map<QDate, qint64> cierres()
    {
        std::map<QDate, qint64> m;
        dm1->saldos->refresh();
        for (dm1->saldos->first(); !dm1->saldos->eof(); dm1->saldos->next())
            m[(*dm1->saldos)["FETXA"].value().toDate()] = qRound64((*dm1->saldos)["SALDO"].asFloat() * 100);
        return m;
    }
};

// Whatever day a period starts on, the close stores the cash there is at its
// end, and the report opens with the cash at the end of the day before.
TEST_F(CierreSemanalTest, ElSaldoGuardadoEsLaCajaContada)
{
    ASSERT_EQ(contado(QDate(2026, 11, 29)), 3027);
    ASSERT_EQ(contado(QDate(2026, 12, 13)), 12473);
    struct Caso {
        int n;
        QDate desde, hasta;
        QString anterior;     // the caption of the opening balance
        QString apertura;     // the opening balance printed
        QString cierre;       // the closing balance printed and stored
    };
    const Caso casos[] = {
        // The month over the weekly closes: the payment of 30/11 is in.
        {1, QDate(2026, 12, 1), QDate(2026, 12, 31),
         "SALDO ANTERIOR (29/11/2026 y movimientos hasta 30/11/2026)........", "22,38", "124,73"},
        // The day after the last close: that close's balance and its day.
        {2, QDate(2026, 12, 14), QDate(2026, 12, 31), "SALDO ANTERIOR (13/12/2026)........", "124,73", "124,73"},
        {3, QDate(2026, 11, 30), QDate(2026, 11, 30), "SALDO ANTERIOR (29/11/2026)........", "30,27", "22,38"},
        // Two days after the last close, the day between without cash:
        // still that close's balance and its day.
        {4, QDate(2026, 12, 15), QDate(2026, 12, 31), "SALDO ANTERIOR (13/12/2026)........", "124,73", "124,73"},
        // Inside a closed week, and across a close.
        {5, QDate(2026, 12, 10), QDate(2026, 12, 11),
         "SALDO ANTERIOR (06/12/2026 y movimientos hasta 09/12/2026)........", "164,73", "124,73"},
        {6, QDate(2026, 12, 3), QDate(2026, 12, 9),
         "SALDO ANTERIOR (29/11/2026 y movimientos hasta 02/12/2026)........", "172,38", "164,73"},
        // Across two closes.
        {7, QDate(2026, 12, 3), QDate(2026, 12, 20),
         "SALDO ANTERIOR (29/11/2026 y movimientos hasta 02/12/2026)........", "172,38", "137,23"},
        {8, QDate(2026, 11, 26), QDate(2026, 12, 7), "SALDO ANTERIOR (movimientos hasta 25/11/2026)........", "30,27",
         "124,73"},
        // Before the first close: the cash book from its first movement.
        {9, QDate(2026, 11, 24), QDate(2026, 11, 27), "SALDO ANTERIOR (movimientos hasta 23/11/2026)........",
         "300,00", "30,27"},
        {10, QDate(2026, 11, 20), QDate(2026, 11, 23), "SALDO ANTERIOR ........", "0,00", "300,00"},
    };
    Tdlgcierrecaj d;
    d.show();
    QApplication::processEvents();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        cierressemanales();
        ui->clearShown();
        d.desdefecha->setDate(c.desde);
        d.hastafecha->setDate(c.hasta);
        QStringList impreso, totales;
        cobrostest::cuandoaparezca("PreviewWindow", [&](QWidget *w) {
            const PreparedReport &paginas = qobject_cast<PreviewWindow *>(w)->pages();
            impreso = paginas.texts();
            totales = paginas.textsOf("totalsaldo");
            if (c.n == 1)
                mirar(w, "cierre_mes_sobre_cierres_semanales");
            if (c.n == 4)
                mirar(w, "cierre_tras_un_dia_sin_caja");
            w->close();
        });
        d.findChild<QToolButton *>("imprimir")->click();
        const int i = impreso.indexOf(c.anterior);
        ASSERT_GE(i, 0) << impreso.join('|').toStdString();
        EXPECT_EQ(impreso.value(i + 1), c.apertura);
        EXPECT_TRUE(totales.contains(c.cierre)) << totales.join('|').toStdString();
        const auto guardados = cierres();
        ASSERT_TRUE(guardados.count(c.hasta));
        EXPECT_EQ(guardados.at(c.hasta), contado(c.hasta));
        EXPECT_EQ(formatFloat("#,0.00", guardados.at(c.hasta) / 100.0), c.cierre);
        // The weekly closes still hold the cash of their days, and no one
        // was told of later closes changed.
        for (const auto &[dia, saldo] : guardados)
            EXPECT_EQ(saldo, contado(dia)) << qPrintable(dia.toString());
        EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join('|').toStdString();
    }
}

// Two workstations and the close -------------------------------------------

// The other workstation, on the program folder NUVRA_CIERRE_CARPETA:
// "cierra" closes 01/12 to 02/12; "cobra" writes a cash collection of 585,62
// on 01/12 and holds its transaction a moment before committing it.
TEST(CierreHijo, OtroPuesto)
{
    const QString carpeta = qEnvironmentVariable("NUVRA_CIERRE_CARPETA");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "only run by the two-workstation tests of the cash close";
    cobrostest::OtroPuesto puesto(carpeta);
    if (qEnvironmentVariable("NUVRA_CIERRE_MODO") == "cierra") {
        cierre(dia1, dia2);
        return;
    }
    engine::Table caja;
    caja.setDatabaseName(aliasempresa);
    caja.setTableName("caixa");
    caja.open();
    engine::Transaction transaccion(caja.database());
    caja.append();
    caja["Fecha"].setValue(dia1);
    caja["Concept"].setAsString("COBRO FRA PEND A13 PEREZ");
    caja["Debe"].setAsFloat(585.62);
    caja["Fpago"].setAsFloat(1);
    caja.post();
    std::printf("dentro\n");
    std::fflush(stdout);
    QThread::msleep(1500);
    transaccion.commit();
}

class CierreDosPuestosTest : public CierreCajaTest {
protected:
    // Runs the other workstation in mode and waits until it is done.
    void otropuesto(const QString &modo)
    {
        QProcessEnvironment env;
        env.insert("NUVRA_CIERRE_CARPETA", tempDir.path());
        env.insert("NUVRA_CIERRE_MODO", modo);
        const QString fallo = cobrostest::otropuesto("CierreHijo.*", env);
        ASSERT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    }

    // The stored close of day 2 still follows from the cash book.
    static void cuadra()
    {
        dm1->saldos->refresh();
        EXPECT_EQ(saldo(dia2), saldocierre(dia1, dia2));
    }
};

// A collection committed by another workstation while the close runs is in
// the stored balance: the close reads the movements under its writer turn.
TEST_F(CierreDosPuestosTest, ElSaldoIncluyeElCobroQueOtroPuestoConfirmaDuranteElCierre)
{
    QProcess hijo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NUVRA_CIERRE_CARPETA", tempDir.path());
    env.insert("NUVRA_CIERRE_MODO", "cobra");
    env.remove("NUVRA_CAPTURAS");
    hijo.setProcessEnvironment(env);
    hijo.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CierreHijo.*"});
    QString salida;
    while (!salida.contains("dentro") && hijo.waitForReadyRead(30000))
        salida += QString::fromUtf8(hijo.readAllStandardOutput());
    ASSERT_TRUE(salida.contains("dentro")) << salida.toStdString();
    cierre(dia1, dia1);
    ASSERT_TRUE(hijo.waitForFinished(30000));
    EXPECT_EQ(hijo.exitCode(), 0) << hijo.readAll().toStdString();
    dm1->saldos->refresh();
    EXPECT_EQ(saldo(dia1), 1655.62);   // 1.000 + 100 - 30 + 585,62
    EXPECT_EQ(saldo(dia1), saldocierre(dia1, dia1));
}

// The preview shows the balance the office files on paper. When another
// workstation collects in cash into the period while it is open, the close
// stores nothing, says so with both figures and shows the report again; the
// balance stored is then the one of the report shown last.
TEST_F(CierreDosPuestosTest, ElCierreNoGuardaUnSaldoDistintoDelQueMostroElInforme)
{
    Tdlgcierrecaj d;
    d.show();
    QApplication::processEvents();
    d.desdefecha->setDate(dia1);
    d.hastafecha->setDate(dia2);
    QStringList primero, segundo;     // the closing balances of each preview
    bool guardadoentre = true;        // a close of day 2 stored before the second preview
    cobrostest::cuandoaparezca("PreviewWindow", [&](QWidget *w) {
        primero = qobject_cast<PreviewWindow *>(w)->pages().textsOf("totalsaldo");
        mirar(w, "cierre_informe_primero");
        otropuesto("cobra");
        cobrostest::cuandoaparezca("PreviewWindow", [&](QWidget *w2) {
            segundo = qobject_cast<PreviewWindow *>(w2)->pages().textsOf("totalsaldo");
            mirar(w2, "cierre_informe_otra_vez");
            dm1->saldos->refresh();
            guardadoentre = saldo(dia2).has_value();
            w2->close();
        });
        ui->answerMessage(MessageButton::Ok);
        w->close();
    });
    d.findChild<QToolButton *>("imprimir")->click();
    EXPECT_TRUE(primero.contains("2.304,50")) << primero.join('|').toStdString();
    EXPECT_TRUE(segundo.contains("2.890,12")) << segundo.join('|').toStdString();
    EXPECT_FALSE(guardadoentre);
    ASSERT_EQ(ui->messages().size(), 1);
    const QString aviso = ui->messages().first();
    EXPECT_TRUE(aviso.contains("No se ha cerrado la caja")) << aviso.toStdString();
    EXPECT_TRUE(aviso.contains("2.304,50") && aviso.contains("2.890,12")) << aviso.toStdString();
    dm1->saldos->refresh();
    EXPECT_EQ(saldo(dia2), 2890.12);
    cuadra();
}

// Once another workstation has closed a day, no movement of that day or an
// earlier one may come in or go, by any path; later days take them.
TEST_F(CierreDosPuestosTest, UnDiaCerradoNoAdmiteMovimientos)
{
    fila(dm1->cli, {{"Codigo", 25}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
    fila(dm1->cta, {{"CODIGO", "570000001"}, {"NOMBRE", "CAJA OFICINA"}});
    ajustescontables("570000000", "400");
    otropuesto("cierra");
    dm1->saldos->refresh();
    ASSERT_EQ(saldo(dia2), 2304.5);

    enum Camino { Cobro, Nuevo, Editar, Borrar };
    struct Caso {
        int n;
        Camino camino;
        QDate dia;
        bool rechazado;
        QString texto;      // the start of the refusal
    };
    const QString cerrado = " del %1, un día ya cerrado (último cierre de caja: 02/12/2026).";
    const Caso casos[] = {
        {1, Cobro, dia2, true, "No se puede anotar en caja el cobro" + cerrado.arg("02/12/2026")},
        {2, Cobro, dia1, true, "No se puede anotar en caja el cobro" + cerrado.arg("01/12/2026")},
        {3, Cobro, dia3, false, {}},
        {4, Nuevo, dia2, true, "No se puede guardar el movimiento de caja" + cerrado.arg("02/12/2026")},
        {5, Nuevo, dia3, false, {}},
        {6, Editar, dia2, true, "No se puede guardar el movimiento de caja" + cerrado.arg("02/12/2026")},
        {7, Editar, dia3, false, {}},
        {8, Borrar, dia2, true, "No se puede borrar el movimiento de caja" + cerrado.arg("02/12/2026")},
        {9, Borrar, dia3, false, {}},
    };
    ASSERT_TRUE(WindowOpeners::open("Tbrwcaixa"));
    Tbrwcaixa *w = ventanasabiertas<Tbrwcaixa>().value(0);
    ASSERT_TRUE(w);
    auto *fecha = w->findChild<QDateEdit *>("mfecha");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        engine::Database &db = dm1->caixa->database();
        const int lineas = db.scalar("SELECT COUNT(*) FROM caixa").toInt();
        ui->clearShown();
        if (c.camino == Cobro) {
            db.execute("DELETE FROM pendient");
            fila(dm1->pen, {{"Autonum", 40 + c.n}, {"Cliente", 25}, {"Nomcli", "GARCIA LOPEZ, MARIA"},
                            {"Inmueble", 3}, {"Serie", "A"}, {"Factura", 40 + c.n},
                            {"Fechafra", dia1}, {"Vto", dia1}, {"Descripcion", "ALQUILER"},
                            {"Total", 585.62}, {"Pendiente", 585.62}});
            dm1->pen->cancelRange();
            ASSERT_TRUE(dm1->pen->locate("Autonum", 40 + c.n));
            nuevocobro(c.dia);
            (*dm1->cob)["Fpago"].setAsInteger(1);
            QString error;
            try {
                registrarcobro(reciboactual());
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            if (dm1->cob->isEditing())
                dm1->cob->cancel();
            EXPECT_EQ(error.contains(c.texto) && !error.isEmpty(), c.rechazado) << error.toStdString();
            EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pendient").toInt(), c.rechazado ? 1 : 0);
            EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM cobros").toInt(), c.rechazado ? 0 : 1);
            db.execute("DELETE FROM cobros");
        } else if (c.camino == Nuevo || c.camino == Editar) {
            fecha->setDate(c.dia);
            const double debe = db.scalar("SELECT TOTAL(Debe) FROM caixa").toDouble();
            dm1->caixa->first();
            const double antes = c.camino == Editar ? (*dm1->caixa)["Debe"].asFloat() : 0;
            if (c.rechazado) {
                ui->answerMessage(MessageButton::Ok);     // the refusal
                ui->answerMessage(MessageButton::Yes);    // "¿ Cancelar edición ?"
            }
            bool visto = false;
            cobrostest::cuandoaparezca([&](QWidget *dlg) {
                visto = true;
                auto *concepto = dlg->findChild<QLineEdit *>("concepto");
                concepto->setFocus();
                concepto->selectAll();
                QTest::keyClicks(concepto, "ENTREGA");
                auto *debe = dlg->findChild<QLineEdit *>("debe");
                debe->setFocus();
                debe->selectAll();
                QTest::keyClicks(debe, "5");
                dlg->findChild<QLineEdit *>("concepto")->setFocus();
                QTest::mouseClick(dlg->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
                if (dlg->isVisible())
                    QTest::mouseClick(dlg->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
            });
            if (c.camino == Nuevo) {
                w->findChild<QToolButton *>("nuevo")->click();
            } else {
                w->editarClick();
            }
            EXPECT_TRUE(visto);
            // A closed day is as it was; an open one takes the 5.
            EXPECT_DOUBLE_EQ(db.scalar("SELECT TOTAL(Debe) FROM caixa").toDouble(),
                             debe + (c.rechazado ? 0 : 5 - antes));
        } else {
            fecha->setDate(c.dia);
            ASSERT_FALSE(dm1->caixa->isEmpty());
            ui->answerMessage(c.rechazado ? MessageButton::Ok : MessageButton::Yes);
            EXPECT_EQ(w->borrarClick(), !c.rechazado);
            // Refused before any question.
            ASSERT_EQ(ui->messages().size(), 1);
            if (c.rechazado) {
                EXPECT_FALSE(ui->messages().first().contains("¿Seguro"));
            }
        }
        if (c.camino != Cobro) {
            if (c.rechazado) {
                ASSERT_FALSE(ui->messages().isEmpty());
                EXPECT_TRUE(ui->messages().first().contains(c.texto)) << ui->messages().first().toStdString();
            }
            const int ahora = db.scalar("SELECT COUNT(*) FROM caixa").toInt();
            const int cambio = c.rechazado || c.camino == Editar ? 0 : (c.camino == Nuevo ? 1 : -1);
            EXPECT_EQ(ahora, lineas + cambio);
        }
        cuadra();
    }
    cerrarventana(w);
}

// The close reads the cash book through its own query: an open "Movimientos
// de caja" window keeps its day, and its Suprimir acts on that day only.
TEST_F(CierreCajaTest, ElCierreNoCambiaElDiaDeLaVentanaDeCaja)
{
    ASSERT_TRUE(WindowOpeners::open("Tbrwcaixa"));
    Tbrwcaixa *w = ventanasabiertas<Tbrwcaixa>().value(0);
    ASSERT_TRUE(w);
    w->findChild<QDateEdit *>("mfecha")->setDate(dia3);
    ASSERT_EQ(dm1->caixa->recordCount(), 1);
    Tdlgcierrecaj d;
    d.show();
    QApplication::processEvents();
    d.cerrar->setChecked(false);
    cerrar(d, dia1, dia2);
    d.close();
    EXPECT_TRUE(dm1->caixa->hasRange());
    EXPECT_EQ(dm1->caixa->recordCount(), 1);
    EXPECT_EQ((*dm1->caixa)["Fecha"].value().toDate(), dia3);
    cerrarventana(w);
}

} // namespace

