// Pending receipts and their collections: the cash line, the receipt reduced
// or deleted, all in one transaction.
#include "cobrosfixture.h"
#include "capturas.h"

#include "billing/cobbrw.h"
#include "billing/penbrw.h"
#include "billing/penddlg.h"
#include "billing/pendientes.h"

#include "shell/datos.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/query.h"
#include "engine/table.h"
#include "forms/dbedit.h"

#include "common/formatofloat.h"
#include "common/letras.h"
#include "common/redondeo.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <optional>
#include <tuple>

namespace {

using cobrostest::CobrosTest;
using cobrostest::cuandoaparezca;

class CobrosPendientesTest : public CobrosTest {
protected:
    void SetUp() override
    {
        CobrosTest::SetUp();
        fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "CONTADO"}, {"Caja", "S"}});
        fila(dm1->fpago, {{"Codigo", 2}, {"Nombre", "RECIBO BANCARIO"}, {"Caja", "N"}});
        fila(dm1->cli, {{"Codigo", 25}, {"Nombre", "GARCIA LOPEZ, MARIA"}, {"CIF", "12345678Z"},
                        {"DOMICILIO", "C/ MAYOR 12"}, {"CPOSTAL", "46001"}, {"POBLACION", "VALENCIA"}});
        fila(dm1->cli, {{"Codigo", 26}, {"Nombre", "MARTINEZ RUIZ, JOSE"}});
        fila(dm1->vivien, {{"Codigo", 3}, {"Descipcion", "PISO CENTRO"}, {"Inquilino", 25}});
        fila(dm1->vivien, {{"Codigo", 4}, {"Descipcion", "LOCAL PUERTO"}, {"Inquilino", 26}});
        fila(dm1->cta, {{"CODIGO", "570000001"}, {"NOMBRE", "CAJA OFICINA"}});
        ajustescontables("570000000", "400");
        recibo(1, 25, "GARCIA LOPEZ, MARIA", 3, "A", 12, 500, 500);
        recibo(2, 26, "MARTINEZ RUIZ, JOSE", 4, "B", 7, 1234.5, 1234.5);
    }

    static void recibo(int autonum, int cliente, const QString &nombre, int inmueble,
                       const QString &serie, int factura, double total, double pendiente)
    {
        fila(dm1->pen, {{"Autonum", autonum}, {"Cliente", cliente}, {"Nomcli", nombre},
                        {"Inmueble", inmueble}, {"Serie", serie}, {"Factura", factura},
                        {"Fechafra", QDate(2026, 11, 1)}, {"Vto", QDate(2026, 11, 5)},
                        {"Descripcion", "ALQUILER NOVIEMBRE"}, {"Total", total},
                        {"Pendiente", pendiente}});
    }

    Tbrwpen *abrir()
    {
        EXPECT_TRUE(WindowOpeners::open(QStringLiteral("Tbrwpen")));
        const auto abiertas = ventanasabiertas<Tbrwpen>();
        EXPECT_EQ(abiertas.size(), 1);
        return abiertas.isEmpty() ? nullptr : abiertas.first();
    }

    static void teclear(QWidget *dlg, const char *nombre, const QString &texto)
    {
        auto *e = dlg->findChild<QLineEdit *>(QString::fromLatin1(nombre));
        ASSERT_TRUE(e) << nombre;
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, texto);
    }

    static void aceptar(QWidget *dlg)
    {
        auto *b = dlg->findChild<QPushButton *>(QStringLiteral("aceptar"));
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    static int filas(engine::Table *t) { t->refresh(); return t->recordCount(); }

    // The receipt of invoice Serie/Factura: its Pendiente, or nullopt when gone.
    static std::optional<double> pendiente(int autonum)
    {
        const QVariant v = dm1->pen->lookup("Autonum", autonum, "Pendiente");
        if (!v.isValid())
            return std::nullopt;
        return v.toDouble();
    }

    // Collects the receipt the window stands on with the given amount and
    // payment form (0: the field left alone).
    void cobrar(Tbrwpen *w, const QString &importe, int fpago)
    {
        bool visto = false;
        cuandoaparezca([&](QWidget *dlg) {
            visto = true;
            auto *paginas = dlg->findChild<QStackedWidget *>();
            EXPECT_EQ(paginas->currentWidget()->objectName(), "p2");
            teclear(dlg, "Importe", importe);
            if (fpago != 0)
                teclear(dlg, "cfpago", QString::number(fpago));
            aceptar(dlg);
        });
        w->findChild<QToolButton *>("cobrar")->click();
        EXPECT_TRUE(visto);
    }
};

TEST_F(CobrosPendientesTest, CobrosCompletosParcialesYExcesivos)
{
    struct Caso {
        int n;
        QString importe;
        int fpago;
        std::optional<double> queda;   // Pendiente after, nullopt: receipt deleted
        bool lineacaja;
    };
    const Caso casos[] = {
        {1, "500", 1, std::nullopt, true},
        {2, "200", 1, 300, true},
        {3, "600", 1, -100, true},
        {4, "500", 2, std::nullopt, false},
        {5, "200,25", 2, 299.75, false},
        {6, "650", 2, -150, false},
        {7, "500", 0, std::nullopt, false},
        {8, "0,01", 0, 499.99, false},
    };
    Tbrwpen *w = abrir();
    ASSERT_TRUE(w);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        dm1->pen->first();
        ASSERT_EQ((*dm1->pen)["Autonum"].asInteger(), 1);
        const int cobros = filas(dm1->cob);
        const int caja = filas(dm1->caixa);
        cobrar(w, c.importe, c.fpago);
        EXPECT_EQ(filas(dm1->cob), cobros + 1);
        EXPECT_EQ(pendiente(1), c.queda);
        EXPECT_EQ(filas(dm1->caixa), caja + (c.lineacaja ? 1 : 0));
        // The collection row.
        dm1->cob->last();
        EXPECT_EQ((*dm1->cob)["Clave"].asInteger(), cobros + 1);
        EXPECT_EQ((*dm1->cob)["Cliente"].asInteger(), 25);
        EXPECT_EQ((*dm1->cob)["Factura"].asInteger(), 12);
        EXPECT_EQ((*dm1->cob)["Concepto"].asString(), "ALQUILER NOVIEMBRE");
        EXPECT_EQ((*dm1->cob)["Fecha"].value().toDate(), QDate::currentDate());
        if (c.lineacaja) {
            engine::Table *caixa = dm1->caixa;
            caixa->cancelRange();
            caixa->last();
            EXPECT_EQ((*caixa)["Concept"].asString(), "COBRO FRA PEND A12 GARCIA LOPEZ, MARIA");
            EXPECT_EQ((*caixa)["Cuenta"].asString(), "430000025");
            EXPECT_EQ((*caixa)["Tipocta"].asString(), "C");
            EXPECT_EQ((*caixa)["Tipo"].asString(), "C");
            EXPECT_EQ((*caixa)["Fpago"].asInteger(), 1);
            EXPECT_EQ((*caixa)["Inmueble"].asInteger(), 3);
            EXPECT_EQ((*caixa)["Numero"].asInteger(), 12);
            EXPECT_DOUBLE_EQ((*caixa)["Debe"].asFloat(), (*dm1->cob)["Importe"].asFloat());
        }
        // Back to a receipt of 500 for the next case.
        dm1->pen->cancelRange();
        if (dm1->pen->locate("Autonum", 1))
            dm1->pen->deleteRecord();
        recibo(1, 25, "GARCIA LOPEZ, MARIA", 3, "A", 12, 500, 500);
        w->calculasaldo();
    }
    EXPECT_TRUE(ui->failures().isEmpty()) << ui->failures().join("\n").toStdString();
}

TEST_F(CobrosPendientesTest, ConceptoLargoSeCortaA40)
{
    dm1->pen->first();
    dm1->pen->edit();
    (*dm1->pen)["Nomcli"].setAsString("ABCDEFGHIJ ABCDEFGHIJ ABCDEFGHIJ AB");
    dm1->pen->post();
    Tbrwpen *w = abrir();
    dm1->pen->first();
    cobrar(w, "100", 1);
    dm1->caixa->cancelRange();
    dm1->caixa->last();
    const QString concepto = (*dm1->caixa)["Concept"].asString();
    EXPECT_EQ(concepto, QString("COBRO FRA PEND A12 ABCDEFGHIJ ABCDEFGHIJ ABCDEFGHIJ AB").left(40));
}

TEST_F(CobrosPendientesTest, BloqueoDelReciboNoGuardaNadaYElSegundoAceptarCuentaUnaVez)
{
    Tbrwpen *w = abrir();
    ASSERT_TRUE(w);
    dm1->pen->first();
    // Another user holds the receipt.
    engine::Table otro;
    otro.setDatabaseName(aliasempresa);
    otro.setTableName("pendient.DB");
    otro.open();
    ASSERT_TRUE(otro.locate("Autonum", 1));
    otro.edit();

    ui->answerMessage(MessageButton::Ok);
    bool segundo = false;
    cuandoaparezca([&](QWidget *dlg) {
        teclear(dlg, "Importe", "200");
        teclear(dlg, "cfpago", "1");
        aceptar(dlg);
        // Refused: the dialog stays, nothing is stored.
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(filas(dm1->cob), 0);
        EXPECT_EQ(filas(dm1->caixa), 0);
        EXPECT_EQ(pendiente(1), 500.0);
        ASSERT_EQ(ui->messages().size(), 1);
        EXPECT_TRUE(ui->messages().first().contains("Registro está bloqueado por otro usuario"));
        otro.cancel();
        aceptar(dlg);
        segundo = !dlg->isVisible();
    });
    w->findChild<QToolButton *>("cobrar")->click();
    EXPECT_TRUE(segundo);
    EXPECT_EQ(filas(dm1->cob), 1);
    EXPECT_EQ(filas(dm1->caixa), 1);
    EXPECT_EQ(pendiente(1), 300.0);
}

// A cash line the table refuses (a tenant subaccount too long for the
// line's account field) takes the collection and the receipt's update with it.
TEST_F(CobrosPendientesTest, LineaDeCajaRechazadaNoGuardaNada)
{
    dm1->pen->first();
    dm1->pen->edit();
    (*dm1->pen)["Cliente"].setAsFloat(12345678901.0);
    dm1->pen->post();
    Tbrwpen *w = abrir();
    dm1->pen->first();
    ui->setFailureHandler([](const QString &) {});
    bool visto = false;
    cuandoaparezca([&](QWidget *dlg) {
        teclear(dlg, "Importe", "200");
        teclear(dlg, "cfpago", "1");
        aceptar(dlg);
        visto = dlg->isVisible();
        EXPECT_EQ(filas(dm1->cob), 0);
        EXPECT_EQ(filas(dm1->caixa), 0);
        EXPECT_EQ(pendiente(1), 500.0);
        EXPECT_EQ(dm1->cob->state(), engine::DatasetState::Insert);
        EXPECT_DOUBLE_EQ((*dm1->cob)["Importe"].asFloat(), 200);
        ui->answerMessage(MessageButton::Yes);
        dlg->findChild<QPushButton *>("cancelar")->click();
    });
    w->findChild<QToolButton *>("cobrar")->click();
    EXPECT_TRUE(visto);
    EXPECT_EQ(ui->messages().size(), 2);   // the engine's refusal, then "¿ Cancelar edición ?"
    EXPECT_EQ(filas(dm1->cob), 0);
    EXPECT_FALSE(dm1->cob->isEditing());
}

TEST_F(CobrosPendientesTest, TeclasDeLaRejilla)
{
    Tbrwpen *w = abrir();
    auto *grid = w->findChild<QWidget *>("DBGrid1");
    dm1->pen->first();
    bool visto = false;
    cuandoaparezca([&](QWidget *dlg) {
        visto = true;
        // Another tenant brings its name.
        teclear(dlg, "vcliente", "26");
        dlg->findChild<QLineEdit *>("Serie")->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(dlg->findChild<QLineEdit *>("Nomcli")->text(), "MARTINEZ RUIZ, JOSE");
        aceptar(dlg);
    });
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(visto);
    EXPECT_EQ(dm1->pen->lookup("Autonum", 1, "Nomcli").toString(), "MARTINEZ RUIZ, JOSE");
    ui->answerMessage(MessageButton::Yes);
    QTest::keyClick(grid, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(dm1->pen->recordCount(), 1);
    EXPECT_EQ(w->findChild<QLabel *>("saldo")->text(), "1.234,50");
}

TEST_F(CobrosPendientesTest, FiltroPorInmuebleYSaldo)
{
    Tbrwpen *w = abrir();
    auto *saldo = w->findChild<QLabel *>("saldo");
    auto *codcli = w->findChild<QLineEdit *>("codcli");
    auto *nomcli = w->findChild<QLineEdit *>("nomcli");
    EXPECT_EQ(saldo->text(), "1.734,50");
    EXPECT_EQ(nomcli->text(), "TODOS LOS INMUEBLES");
    codcli->setText("4");
    EXPECT_TRUE(w->codcliExit());
    EXPECT_EQ(nomcli->text(), "LOCAL PUERTO");
    EXPECT_EQ(saldo->text(), "1.234,50");
    EXPECT_EQ(dm1->pen->recordCount(), 1);
    // Unknown: the message, the range stays.
    ui->answerMessage(MessageButton::Ok);
    codcli->setText("99");
    EXPECT_FALSE(w->codcliExit());
    EXPECT_TRUE(ui->messages().last().endsWith("Inmueble no existe"));
    EXPECT_EQ(dm1->pen->recordCount(), 1);
    codcli->setText("X");
    EXPECT_TRUE(w->codcliExit());
    EXPECT_EQ(nomcli->text(), "TODOS LOS INMUEBLES");
    EXPECT_EQ(saldo->text(), "1.734,50");
    codcli->setText("3");
    w->codcliExit();
    w->findChild<QPushButton *>("btodos")->click();
    EXPECT_EQ(codcli->text(), "0");
    EXPECT_EQ(dm1->pen->recordCount(), 2);
}

TEST_F(CobrosPendientesTest, ElSaldoEsElDeLasFilasDeLaVentana)
{
    // Many more receipts than the grid reads at once, cents that add up.
    for (int k = 0; k < 400; ++k)
        recibo(10 + k, 25, "GARCIA LOPEZ, MARIA", 3, "A", 100 + k, 0.1, 0.1);
    Tbrwpen *w = abrir();
    auto *saldo = w->findChild<QLabel *>("saldo");
    auto *codcli = w->findChild<QLineEdit *>("codcli");
    EXPECT_EQ(saldo->text(), "1.774,50");
    codcli->setText("3");
    EXPECT_TRUE(w->codcliExit());
    EXPECT_EQ(saldo->text(), "540,00");
    codcli->setText("4");
    EXPECT_TRUE(w->codcliExit());
    EXPECT_EQ(saldo->text(), "1.234,50");
    // An unknown property leaves the rows, and their balance, as they were.
    ui->answerMessage(MessageButton::Ok);
    codcli->setText("99");
    EXPECT_FALSE(w->codcliExit());
    EXPECT_EQ(dm1->pen->recordCount(), 1);
    EXPECT_EQ(saldo->text(), "1.234,50");
    w->findChild<QPushButton *>("btodos")->click();
    EXPECT_EQ(saldo->text(), "1.774,50");
}

TEST_F(CobrosPendientesTest, VentanaVaciaNoHaceNada)
{
    while (!dm1->pen->isEmpty())
        dm1->pen->deleteRecord();
    Tbrwpen *w = abrir();
    EXPECT_EQ(w->findChild<QLabel *>("saldo")->text(), "0,00");
    for (const char *b : {"editar", "borrar", "cobrar", "irecibo", "cobros"})
        w->findChild<QToolButton *>(b)->click();
    for (QWidget *x : QApplication::topLevelWidgets())
        EXPECT_FALSE(x->isVisible() && x->inherits("QDialog")) << x->metaObject()->className();
    EXPECT_TRUE(ventanasabiertas<Tbrwcob>().isEmpty());
    EXPECT_TRUE(ui->shown().isEmpty());
}

TEST_F(CobrosPendientesTest, NuevoReciboTomaElInquilinoYElTotal)
{
    Tbrwpen *w = abrir();
    w->findChild<QLineEdit *>("codcli")->setText("3");
    w->codcliExit();
    bool visto = false;
    cuandoaparezca([&](QWidget *dlg) {
        visto = true;
        EXPECT_EQ(dlg->findChild<QStackedWidget *>()->currentWidget()->objectName(), "p1");
        EXPECT_EQ(dlg->findChild<QLineEdit *>("Nomcli")->text(), "GARCIA LOPEZ, MARIA");
        EXPECT_EQ(dlg->findChild<QLineEdit *>("vvivienda")->text(), "3");
        teclear(dlg, "vcliente", "25");
        teclear(dlg, "Serie", "C");
        teclear(dlg, "vtotal", "80");
        teclear(dlg, "vpendiente", "");
        EXPECT_EQ(dlg->findChild<QLineEdit *>("vpendiente")->text(), "80");
        aceptar(dlg);
    });
    w->findChild<QToolButton *>("nuevo")->click();
    EXPECT_TRUE(visto);
    EXPECT_EQ(w->findChild<QLabel *>("saldo")->text(), "580,00");
    EXPECT_EQ(dm1->pen->recordCount(), 2);
    ASSERT_TRUE(dm1->pen->locate("Serie", "C"));
    EXPECT_EQ((*dm1->pen)["Vto"].value().toDate(), QDate::currentDate());
    EXPECT_EQ((*dm1->pen)["Enletra"].asString(), "ochenta euros");
    EXPECT_EQ((*dm1->pen)["Inmueble"].asInteger(), 3);
}

TEST_F(CobrosPendientesTest, HistoricoDelInmueble)
{
    Tbrwpen *w = abrir();
    dm1->pen->first();
    cobrar(w, "100", 2);
    w->findChild<QToolButton *>("cobros")->click();
    const auto historicos = ventanasabiertas<Tbrwcob>();
    ASSERT_EQ(historicos.size(), 1);
    Tbrwcob *h = historicos.first();
    EXPECT_EQ(h->findChild<QLineEdit *>("Edit1")->text(), "PISO CENTRO");
    EXPECT_EQ(dm1->cob->recordCount(), 1);
    // Deleting a collection gives nothing back.
    ui->answerMessage(MessageButton::Yes);
    h->findChild<QPushButton *>("borrar")->click();
    EXPECT_EQ(dm1->cob->recordCount(), 0);
    EXPECT_EQ(pendiente(1), 400.0);
    h->close();
    QApplication::processEvents();
    EXPECT_FALSE(dm1->cob->hasRange());
}

// The history is a window of its own: with no stored place it opens over
// the window it is asked from, not in the screen's corner.
TEST_F(CobrosPendientesTest, ElHistoricoSeAbreSobreLaVentanaQueLoPide)
{
    Tbrwpen *w = abrir();
    w->setGeometry(260, 170, 480, 360);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    dm1->pen->first();
    w->findChild<QToolButton *>("cobros")->click();
    ASSERT_EQ(ventanasabiertas<Tbrwcob>().size(), 1);
    Tbrwcob *h = ventanasabiertas<Tbrwcob>().first();
    const QRect sitio = h->frameGeometry();
    const QRect llamante = w->frameGeometry();
    EXPECT_NEAR(sitio.center().y(), llamante.center().y(), 2) << sitio.height();
    EXPECT_GE(sitio.center().x(), llamante.left());
    EXPECT_LE(sitio.center().x(), llamante.right());
    EXPECT_GT(sitio.top(), 0);
    h->close();
}

// In a property's history the user stands on a collection another
// workstation deletes and presses "Imprimir Recibo": refused with the
// message of the delete and no receipt shown; pressed again, the receipt of
// the collection the grid now shows.
TEST_F(CobrosPendientesTest, ReciboDeUnCobroQueOtroBorra)
{
    fila(dm1->cob, {{"Clave", 1}, {"Inmueble", 3}, {"Cliente", 25}, {"Serie", "A"}, {"Factura", 12},
                    {"Fecha", QDate(2026, 11, 6)}, {"Importe", 100}, {"Concepto", "PRIMER PAGO"}});
    fila(dm1->cob, {{"Clave", 2}, {"Inmueble", 3}, {"Cliente", 25}, {"Serie", "A"}, {"Factura", 12},
                    {"Fecha", QDate(2026, 11, 7)}, {"Importe", 150}, {"Concepto", "SEGUNDO PAGO"}});
    Tbrwpen *w = abrir();
    ASSERT_TRUE(dm1->pen->locate("Autonum", 1));
    w->findChild<QToolButton *>("cobros")->click();
    ASSERT_EQ(ventanasabiertas<Tbrwcob>().size(), 1);
    Tbrwcob *h = ventanasabiertas<Tbrwcob>().first();
    ASSERT_EQ(dm1->cob->recordCount(), 2);
    ASSERT_TRUE(dm1->cob->locate("Clave", 1));
    const QString fallo = cobrostest::otroborra(tempDir.path(), "cobros", "Clave", "1");
    ASSERT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    // Every modal window that opens is closed at once, noting the
    // collection the history stands on.
    QStringList vistas;
    QTimer vigia;
    vigia.setInterval(5);
    QObject::connect(&vigia, &QTimer::timeout, [&vistas] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        vistas << QString::fromLatin1(modal->metaObject()->className()) + " " + (*dm1->cob)["Concepto"].asString();
        modal->close();
    });
    vigia.start();
    auto *irecibo = h->findChild<QPushButton *>("irecibo");
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(irecibo, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().contains("Otro usuario ha borrado el registro"))
        << ui->messages().first().toStdString();
    EXPECT_TRUE(vistas.isEmpty()) << vistas.join(", ").toStdString();
    ui->clearShown();
    QTest::mouseClick(irecibo, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join("; ").toStdString();
    EXPECT_EQ(vistas, QStringList{"PreviewWindow SEGUNDO PAGO"});
}

// A collection started while a property's history is open leaves the
// history on its property: the new key comes from the table, not from a
// walk of the shared cursor.
TEST_F(CobrosPendientesTest, UnCobroNoQuitaElFiltroDelHistorico)
{
    Tbrwpen *w = abrir();
    ASSERT_TRUE(dm1->pen->locate("Autonum", 2));
    cobrar(w, "34,5", 2);                  // property 4
    ASSERT_TRUE(dm1->pen->locate("Autonum", 1));
    cobrar(w, "100", 2);                   // property 3
    w->findChild<QToolButton *>("cobros")->click();
    ASSERT_EQ(ventanasabiertas<Tbrwcob>().size(), 1);
    ASSERT_EQ(dm1->cob->recordCount(), 1);
    ASSERT_TRUE(dm1->pen->locate("Autonum", 1));
    cobrar(w, "50", 2);
    EXPECT_TRUE(dm1->cob->hasRange());
    EXPECT_EQ(dm1->cob->indexName(), "vivfec");
    EXPECT_EQ(dm1->cob->recordCount(), 2);
    EXPECT_EQ(dm1->cob->database().scalar("SELECT MAX(Clave) FROM cobros").toInt(), 3);
    EXPECT_EQ(pendiente(1), 350.0);
}

// Two workstations collecting ------------------------------------------------------

// Starts a collection of the receipt at the given amount in a cash payment
// form, as the collection dialog does: what it owes is read now.
ReciboACobrar empezarcobro(int autonum, double importe)
{
    engine::Table *pen = dm1->pen;
    pen->cancelRange();
    EXPECT_TRUE(pen->locate("Autonum", autonum));
    nuevocobro(QDate(2026, 12, 1));
    (*dm1->cob)["Importe"].setAsFloat(importe);
    (*dm1->cob)["Fpago"].setAsInteger(1);
    return reciboactual();
}

// The other workstation: this test binary run again on the folder named by
// NUVRA_COBRO_CARPETA, collecting NUVRA_COBRO_IMPORTE of receipt NUVRA_COBRO_RECIBO.
TEST(CobroHijo, CobraUnRecibo)
{
    const QString carpeta = qEnvironmentVariable("NUVRA_COBRO_CARPETA");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "only run by DosPuestosCobranElMismoRecibo";
    cobrostest::OtroPuesto puesto(carpeta);
    const ReciboACobrar recibo = empezarcobro(qEnvironmentVariableIntValue("NUVRA_COBRO_RECIBO"),
                                              qEnvironmentVariable("NUVRA_COBRO_IMPORTE").toDouble());
    EXPECT_NO_THROW(registrarcobro(recibo));
}

class DosPuestosTest : public CobrosTest {
protected:
    void SetUp() override
    {
        CobrosTest::SetUp();
        fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "CONTADO"}, {"Caja", "S"}});
        fila(dm1->cli, {{"Codigo", 25}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
        fila(dm1->vivien, {{"Codigo", 3}, {"Descipcion", "PISO CENTRO"}, {"Inquilino", 25}});
        ajustescontables("570000000", "400");
    }

    // Receipts 4 to 7, each of its own invoice.
    static void recibos()
    {
        for (engine::Table *t : {dm1->pen, dm1->cob, dm1->caixa}) {
            t->cancelRange();
            t->emptyTable();
        }
        const QList<QPair<int, double>> filas = {{4, 100}, {5, 568.01}, {6, 599.95}, {7, 50}};
        for (const auto &[autonum, total] : filas)
            fila(dm1->pen, {{"Autonum", autonum}, {"Cliente", 25}, {"Nomcli", "GARCIA LOPEZ, MARIA"},
                            {"Inmueble", 3}, {"Serie", "A"}, {"Factura", autonum},
                            {"Fechafra", QDate(2026, 11, 1)}, {"Vto", QDate(2026, 11, 5)},
                            {"Descripcion", "ALQUILER NOVIEMBRE"}, {"Total", total}, {"Pendiente", total}});
    }

    // The other workstation collects and is done.
    void otrocobro(int autonum, double importe)
    {
        QProcessEnvironment env;
        env.insert("NUVRA_COBRO_CARPETA", tempDir.path());
        env.insert("NUVRA_COBRO_RECIBO", QString::number(autonum));
        env.insert("NUVRA_COBRO_IMPORTE", QString::number(importe, 'f', 2));
        const QString fallo = cobrostest::otropuesto("CobroHijo.*", env);
        EXPECT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    }

    static int filas(engine::Table *t) { t->refresh(); return t->recordCount(); }

    // The pending receipts window opened from the menu, standing on the
    // receipt numbered recibo; null (after a failure) when either fails.
    static Tbrwpen *abrecobros(double recibo)
    {
        Tbrwpen *w = nullptr;
        if (WindowOpeners::open(QStringLiteral("Tbrwpen")))
            w = ventanasabiertas<Tbrwpen>().value(0);
        EXPECT_TRUE(w);
        if (!w)
            return nullptr;
        dm1->pen->refresh();
        EXPECT_TRUE(dm1->pen->locate("Autonum", recibo));
        return dm1->pen->fieldByName("Autonum").asFloat() == recibo ? w : nullptr;
    }
};

TEST_F(DosPuestosTest, ElSegundoCobroDeUnReciboCambiadoSeRechazaSinGuardarNada)
{
    struct Caso {
        int n;
        int recibo;
        double otro, este;     // what the other workstation and this one collect
        bool refrescar;        // this one's list refreshed before accepting
        bool rechazado;
        QString motivo;
        std::map<int, std::optional<double>> queda;   // Pendiente of receipts 4-7 after
    };
    const QString cobrado = "El recibo ya no está pendiente: otro usuario lo ha cobrado";
    const QString cambiado = "El recibo ha cambiado: otro usuario ha cobrado parte de él y ahora quedan 299,95 pendientes";
    const std::optional<double> borrado;
    const Caso casos[] = {
        {1, 5, 568.01, 568.01, false, true, cobrado, {{4, 100}, {5, borrado}, {6, 599.95}, {7, 50}}},
        {2, 6, 300, 300, false, true, cambiado, {{4, 100}, {5, 568.01}, {6, 299.95}, {7, 50}}},
        {3, 5, 568.01, 300, false, true, cobrado, {{4, 100}, {5, borrado}, {6, 599.95}, {7, 50}}},
        {4, 6, 300, 599.95, false, true, cambiado, {{4, 100}, {5, 568.01}, {6, 299.95}, {7, 50}}},
        {5, 5, 568.01, 568.01, true, true, cobrado, {{4, 100}, {5, borrado}, {6, 599.95}, {7, 50}}},
        {6, 6, 300, 300, true, true, cambiado, {{4, 100}, {5, 568.01}, {6, 299.95}, {7, 50}}},
        // Another receipt collected elsewhere leaves this one free to collect.
        {7, 5, 50, 568.01, false, false, {}, {{4, 100}, {5, borrado}, {6, 599.95}, {7, borrado}}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        recibos();
        const ReciboACobrar recibo = empezarcobro(c.recibo, c.este);
        otrocobro(c.n == 7 ? 7 : c.recibo, c.otro);
        if (c.refrescar)
            dm1->pen->refresh();
        QString error;
        try {
            registrarcobro(recibo);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (dm1->cob->isEditing())
            dm1->cob->cancel();
        if (c.rechazado)
            EXPECT_TRUE(error.contains(c.motivo)) << error.toStdString();
        else
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        for (const auto &[autonum, pendiente] : c.queda) {
            const QVariant v = dm1->pen->lookup("Autonum", autonum, "Pendiente");
            EXPECT_EQ(v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt, pendiente) << autonum;
        }
        const int cobros = c.rechazado ? 1 : 2;
        EXPECT_EQ(filas(dm1->cob), cobros);
        EXPECT_EQ(filas(dm1->caixa), cobros);
    }
}

// The other workstation starts a collection of receipt 5, finds it collected
// by someone else (the receipt is gone) and is left with the refused
// collection in insert; then the program ends.
TEST(CobroHijo, CobroRechazadoYFin)
{
    const QString carpeta = qEnvironmentVariable("NUVRA_FIN_CARPETA");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "only run by DosPuestosTest.UnCobroRechazadoNoSeGuardaAlSalir";
    cobrostest::OtroPuesto puesto(carpeta);
    const ReciboACobrar recibo = empezarcobro(5, 568.01);
    {
        engine::Table otro;
        otro.setDatabaseName(aliasempresa);
        otro.setTableName("pendient.DB");
        otro.open();
        ASSERT_TRUE(otro.locate("Autonum", 5));
        otro.deleteRecord();
    }
    EXPECT_THROW(registrarcobro(recibo), std::exception);
    EXPECT_EQ(dm1->cob->state(), engine::DatasetState::Insert);
}

TEST_F(DosPuestosTest, UnCobroRechazadoNoSeGuardaAlSalir)
{
    recibos();
    QProcessEnvironment env;
    env.insert("NUVRA_FIN_CARPETA", tempDir.path());
    const QString fallo = cobrostest::otropuesto("CobroHijo.CobroRechazadoYFin", env);
    EXPECT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    // The other workstation ran: receipt 5 went with the other user's
    // collection, and its own refused one was never stored.
    EXPECT_EQ(filas(dm1->pen), 3);
    EXPECT_EQ(filas(dm1->cob), 0);
    EXPECT_EQ(filas(dm1->caixa), 0);
}

// The collection dialog after a refusal: the receipt the user chose as it now
// stands, never the one that followed it. Collected in full elsewhere, there
// is nothing left to collect and the dialog closes; collected in part, it
// shows what is now owed and the next Aceptar collects against that.
TEST_F(DosPuestosTest, TrasUnRechazoElDialogoNoPasaAOtroRecibo)
{
    struct Caso {
        int n;
        int recibo;
        double otro;          // what the other workstation collects
        bool sigue;           // the dialog stays open
        QString motivo;
        std::map<int, std::optional<double>> queda;
    };
    const std::optional<double> borrado;
    const Caso casos[] = {
        {1, 5, 568.01, false, "El recibo ya no está pendiente: otro usuario lo ha cobrado",
         {{4, 100}, {5, borrado}, {6, 599.95}, {7, 50}}},
        {2, 6, 300, true, "ahora quedan 299,95 pendientes", {{4, 100}, {5, 568.01}, {6, borrado}, {7, 50}}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        recibos();
        Tbrwpen *w = abrecobros(c.recibo);
        ASSERT_TRUE(w);
        bool visto = false;
        cuandoaparezca([&](QWidget *dlg) {
            visto = true;
            auto *importe = dlg->findChild<QLineEdit *>("Importe");
            importe->setFocus();
            importe->selectAll();
            QTest::keyClicks(importe, c.n == 1 ? "568,01" : "599,95");
            auto *fpago = dlg->findChild<QLineEdit *>("cfpago");
            fpago->setFocus();
            fpago->selectAll();
            QTest::keyClicks(fpago, "1");
            otrocobro(c.recibo, c.otro);
            ui->clearShown();
            ui->answerMessage(MessageButton::Ok);
            QTest::mouseClick(dlg->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
            ASSERT_EQ(ui->messages().size(), 1);
            EXPECT_TRUE(ui->messages().first().contains(c.motivo)) << ui->messages().first().toStdString();
            EXPECT_EQ(dlg->isVisible(), c.sigue);
            if (!dlg->isVisible())
                return;
            // The chosen receipt, refreshed, and no more to collect than it owes.
            EXPECT_EQ((*dm1->pen)["Autonum"].asInteger(), c.recibo);
            EXPECT_DOUBLE_EQ((*dm1->pen)["Pendiente"].asFloat(), 299.95);
            EXPECT_DOUBLE_EQ((*dm1->cob)["Importe"].asFloat(), 299.95);
            importe->setFocus();
            importe->selectAll();
            QTest::keyClicks(importe, "299,95");
            dlg->findChild<QLineEdit *>("cfpago")->setFocus();
            QTest::mouseClick(dlg->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
            EXPECT_FALSE(dlg->isVisible());
        });
        w->findChild<QToolButton *>("cobrar")->click();
        EXPECT_TRUE(visto);
        for (const auto &[autonum, pendiente] : c.queda) {
            const QVariant v = dm1->pen->lookup("Autonum", autonum, "Pendiente");
            EXPECT_EQ(v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt, pendiente) << autonum;
        }
        EXPECT_EQ(filas(dm1->cob), c.sigue ? 2 : 1);
        EXPECT_FALSE(dm1->cob->isEditing());
        cerrarventana(w);
        QApplication::processEvents();
    }
}

// A receipt of 585,62 is open for collection here when another workstation
// collects part of it. The refusal tells what is left, and "Cobrado" then
// offers no more than that: pressing Aceptar again stores what the user
// sees, and the receipt never ends below zero without the user typing it.
TEST_F(DosPuestosTest, TrasUnCobroParcialAjenoCobradoNoPasaDeLoPendiente)
{
    struct Caso {
        int n;
        QString tecleado;     // typed into "Cobrado"; empty: the amount offered
        double otro;          // what the other workstation collects
        QString visto;        // "Cobrado" after the refusal
        std::optional<double> queda;   // the receipt's Pendiente at the end
    };
    const Caso casos[] = {
        {1, {}, 300, "285,62", std::nullopt},
        {2, "585,62", 300, "285,62", std::nullopt},
        {3, "100,00", 300, "100,00", 185.62},
        {4, "600,00", 300, "285,62", std::nullopt},
        {5, {}, 585.61, "0,01", std::nullopt},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        recibos();
        fila(dm1->pen, {{"Autonum", 8}, {"Cliente", 25}, {"Nomcli", "GARCIA LOPEZ, MARIA"}, {"Inmueble", 3},
                        {"Serie", "A"}, {"Factura", 8}, {"Fechafra", QDate(2026, 11, 1)},
                        {"Vto", QDate(2026, 11, 5)}, {"Descripcion", "ALQUILER NOVIEMBRE"},
                        {"Total", 585.62}, {"Pendiente", 585.62}});
        Tbrwpen *w = abrecobros(8);
        ASSERT_TRUE(w);
        QString visto;
        cuandoaparezca([&](QWidget *dlg) {
            auto *importe = dlg->findChild<QLineEdit *>("Importe");
            EXPECT_EQ(importe->text(), "585,62");
            if (!c.tecleado.isEmpty()) {
                importe->setFocus();
                importe->selectAll();
                QTest::keyClicks(importe, c.tecleado);
            }
            auto *fpago = dlg->findChild<QLineEdit *>("cfpago");
            fpago->setFocus();
            fpago->selectAll();
            QTest::keyClicks(fpago, "1");
            otrocobro(8, c.otro);
            ui->clearShown();
            ui->answerMessage(MessageButton::Ok);
            QTest::mouseClick(dlg->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
            EXPECT_EQ(ui->messages().size(), 1);
            EXPECT_TRUE(ui->messages().value(0).contains("ahora quedan")) << ui->messages().value(0).toStdString();
            EXPECT_TRUE(dlg->isVisible());
            if (!dlg->isVisible())
                return;
            visto = importe->text();
            if (c.n == 1)
                captura(dlg, "cobro_tras_cobro_parcial_ajeno");
            QTest::mouseClick(dlg->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
            EXPECT_FALSE(dlg->isVisible());
            if (dlg->isVisible()) {
                ui->answerMessage(MessageButton::Yes);
                QTest::mouseClick(dlg->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
            }
        });
        w->findChild<QToolButton *>("cobrar")->click();
        EXPECT_EQ(visto, c.visto);
        // This workstation's collection is what the user saw, in the cash
        // book too, and the two together never pass the receipt's total.
        engine::Database &db = dm1->cob->database();
        const double aqui = db.scalar("SELECT Importe FROM cobros WHERE Factura = 8 ORDER BY Clave DESC LIMIT 1").toDouble();
        EXPECT_EQ(formatFloat("#,0.00", aqui), c.visto);
        EXPECT_DOUBLE_EQ(db.scalar("SELECT TOTAL(Debe) FROM caixa WHERE Numero = 8").toDouble(),
                         db.scalar("SELECT TOTAL(Importe) FROM cobros WHERE Factura = 8").toDouble());
        EXPECT_LE(db.scalar("SELECT TOTAL(Importe) FROM cobros WHERE Factura = 8").toDouble(), 585.62 + 0.001);
        const QVariant queda = dm1->pen->lookup("Autonum", 8, "Pendiente");
        EXPECT_EQ(queda.isValid() ? std::optional<double>(queda.toDouble()) : std::nullopt, c.queda);
        EXPECT_EQ(filas(dm1->cob), 2);
        cerrarventana(w);
        QApplication::processEvents();
    }
}

// The user collects a receipt while another workstation collects, deletes,
// changes or collects part of it. After the refusal the window shows the
// receipts as they now stand, standing on the chosen one when it is still
// there, else on the one that followed it (the one before, for the last),
// and "Cobrar" then collects the receipt it shows at the first try.
TEST_F(DosPuestosTest, TrasUnRechazoCobrarCobraElReciboQueSeVe)
{
    struct Caso {
        int n;
        int recibo;        // the receipt chosen
        QString otro;      // the other workstation: "cobra <amount>" or statements of its own
        QString motivo;    // the refusal
        bool sigue;        // the dialog stays, on the receipt as it now stands
        int visto;         // the receipt the window then stands on
    };
    const QString ya = "El recibo ya no está pendiente: otro usuario lo ha cobrado o borrado";
    const QString distinto = "El recibo ya no es el que se mostraba: otro usuario lo ha cobrado, cambiado o borrado";
    const Caso casos[] = {
        {1, 5, "cobra 568.01", ya, false, 6},
        {2, 5, "DELETE FROM pendient WHERE Autonum = 5", ya, false, 6},
        {3, 7, "cobra 50", ya, false, 6},
        // Changed, not collected: its new due date takes it to the end of the list.
        {4, 5, "UPDATE pendient SET Vto = '2026-12-05' WHERE Autonum = 5", distinto, false, 5},
        {5, 6, "UPDATE pendient SET Total = 600 WHERE Autonum = 6", distinto, false, 6},
        // Collected in part: the dialog shows what is left and collects it.
        {6, 6, "cobra 300", "El recibo ha cambiado: otro usuario ha cobrado parte de él y ahora quedan 299,95 "
                            "pendientes", true, 7},
    };
    const auto tecleado = [](QWidget *dlg, const char *caja, const QString &texto) {
        auto *e = dlg->findChild<QLineEdit *>(QString::fromLatin1(caja));
        ASSERT_TRUE(e) << caja;
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, texto);
    };
    const auto guardados = [] {
        QStringList facturas;
        engine::Query q;
        q.setDatabaseName(aliasempresa);
        q.setSql("select Factura from pendient");
        q.open();
        for (q.first(); !q.eof(); q.next())
            facturas << QString::number(q["Factura"].asInteger());
        facturas.sort();
        return facturas;
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        recibos();
        Tbrwpen *w = abrecobros(c.recibo);
        ASSERT_TRUE(w);
        ASSERT_EQ(cobrostest::rejilla(w, "Factura").filas, QStringList({"4", "5", "6", "7"}));
        cuandoaparezca([&](QWidget *dlg) {
            tecleado(dlg, "cfpago", "1");
            if (c.otro.startsWith("cobra "))
                otrocobro(c.recibo, c.otro.mid(6).toDouble());
            else
                EXPECT_EQ(cobrostest::otroejecuta(tempDir.path(), c.otro), QString());
            ui->clearShown();
            ui->answerMessage(MessageButton::Ok);
            QTest::mouseClick(dlg->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
            ASSERT_EQ(ui->messages().size(), 1);
            EXPECT_TRUE(ui->messages().first().endsWith(c.motivo)) << ui->messages().first().toStdString();
            EXPECT_EQ(dlg->isVisible(), c.sigue);
            if (!dlg->isVisible())
                return;
            ui->clearShown();
            EXPECT_EQ(dlg->findChild<QLineEdit *>("Importe")->text(), "299,95");
            QTest::mouseClick(dlg->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
            EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join("; ").toStdString();
            EXPECT_FALSE(dlg->isVisible());
        });
        w->findChild<QToolButton *>("cobrar")->click();
        QApplication::processEvents();
        // The receipts as they now stand, on the one expected.
        cobrostest::Rejilla vista = cobrostest::rejilla(w, "Factura");
        vista.filas.sort();
        EXPECT_EQ(vista.filas, guardados());
        EXPECT_EQ(vista.actual, QString::number(c.visto));
        EXPECT_EQ((*dm1->pen)["Autonum"].asInteger(), c.visto);
        // "Cobrar" again collects that receipt at once.
        ui->clearShown();
        int cobrado = 0;
        cuandoaparezca([&](QWidget *dlg) {
            cobrado = dlg->findChild<QLineEdit *>("Factura2")->text().toInt();
            tecleado(dlg, "cfpago", "1");
            QTest::mouseClick(dlg->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
            EXPECT_FALSE(dlg->isVisible());
        });
        w->findChild<QToolButton *>("cobrar")->click();
        EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join("; ").toStdString();
        EXPECT_EQ(cobrado, c.visto);
        EXPECT_FALSE(dm1->pen->lookup("Autonum", c.visto, "Pendiente").isValid());
        cerrarventana(w);
        QApplication::processEvents();
    }
}

// A receipt's number freed and taken again ------------------------------------------

// The other workstation: collects receipt NUVRA_REUSO_COBRA in full (0: none),
// then writes the receipts of invoice A NUVRA_REUSO_FACTURA through the
// program's routine, as saving that invoice does: a new invoice of 585,62
// for property 4 when NUVRA_REUSO_NUEVA is set, else the stored one saved again.
TEST(CobroHijo, CobraYDaSuNumeroAOtroRecibo)
{
    const QString carpeta = qEnvironmentVariable("NUVRA_REUSO_CARPETA");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "only run by NumeroReusadoTest";
    cobrostest::OtroPuesto puesto(carpeta);
    if (const int cobra = qEnvironmentVariableIntValue("NUVRA_REUSO_COBRA"); cobra != 0) {
        const ReciboACobrar recibo = empezarcobro(cobra, 585.62);
        ASSERT_NO_THROW(registrarcobro(recibo));
    }
    const int factura = qEnvironmentVariableIntValue("NUVRA_REUSO_FACTURA");
    if (qEnvironmentVariableIsSet("NUVRA_REUSO_NUEVA")) {
        engine::Table *alb = dm1->alb;
        alb->append();
        const QVariantMap valores = {{"Serie", "A"}, {"Albaran", factura}, {"Fecha", QDate(2026, 11, 1)},
                                     {"Cliente", 26}, {"Nombre", "MARTINEZ RUIZ, JOSE"}, {"Inmueble", 4},
                                     {"Base0", 585.62}, {"Base1", 0}, {"Base2", 0}, {"Base3", 0},
                                     {"Birpf", 0}, {"Iva1", 0}, {"Iva2", 0}, {"Iva3", 0}, {"Re1", 0}};
        for (auto it = valores.begin(); it != valores.end(); ++it)
            alb->fieldByName(it.key()).setValue(it.value());
        alb->post();
    }
    TLetras letras;
    ASSERT_TRUE(generarpendientes("A", factura, letras));
}

class NumeroReusadoTest : public DosPuestosTest {
protected:
    void SetUp() override
    {
        DosPuestosTest::SetUp();
        // Invoice totals to the cent, as the receipts they give.
        engine::Table *params = dm1->params;
        if (params->isEmpty()) {
            fila(params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"Decimalesp", 2}, {"Decimalest", 2}});
        } else {
            params->first();
            params->edit();
            (*params)["Decimalesp"].setAsFloat(2);
            (*params)["Decimalest"].setAsFloat(2);
            params->post();
        }
        dm1->decimales();
        fila(dm1->cli, {{"Codigo", 26}, {"Nombre", "MARTINEZ RUIZ, JOSE"}});
        fila(dm1->vivien, {{"Codigo", 4}, {"Descipcion", "LOCAL PUERTO"}, {"Inquilino", 26}});
    }

    // Invoices A 310 (property 3) and A 311 (property 4) of 585,62, with
    // their receipts numbered 1 and 2 by the program's routine.
    void facturas()
    {
        for (engine::Table *t : {dm1->pen, dm1->cob, dm1->caixa, dm1->alb}) {
            t->cancelRange();
            t->emptyTable();
        }
        const QList<std::tuple<int, int, int, QString>> lista = {
            {310, 3, 25, "GARCIA LOPEZ, MARIA"}, {311, 4, 26, "MARTINEZ RUIZ, JOSE"}};
        TLetras letras;
        for (const auto &[numero, inmueble, cliente, nombre] : lista) {
            fila(dm1->alb, {{"Serie", "A"}, {"Albaran", numero}, {"Fecha", QDate(2026, 11, 1)},
                            {"Cliente", cliente}, {"Nombre", nombre}, {"Inmueble", inmueble}, {"Base0", 585.62},
                            {"Base1", 0}, {"Base2", 0}, {"Base3", 0}, {"Birpf", 0}, {"Iva1", 0}, {"Iva2", 0},
                            {"Iva3", 0}, {"Re1", 0}});
            ASSERT_EQ(dm1->pen->database().scalar("SELECT COUNT(*) FROM CABALB").toInt(), numero - 309);
            ASSERT_TRUE(generarpendientes("A", numero, letras));
        }
        ASSERT_EQ(dm1->pen->lookup("Autonum", 1, "Factura").toInt(), 310);
        ASSERT_EQ(dm1->pen->lookup("Autonum", 2, "Factura").toInt(), 311);
        ASSERT_EQ(dm1->pen->lookup("Autonum", 2, "Pendiente").toDouble(), 585.62);
    }

    void otro(int cobra, int factura, bool nueva)
    {
        QProcessEnvironment env;
        env.insert("NUVRA_REUSO_CARPETA", tempDir.path());
        env.insert("NUVRA_REUSO_COBRA", QString::number(cobra));
        env.insert("NUVRA_REUSO_FACTURA", QString::number(factura));
        if (nueva)
            env.insert("NUVRA_REUSO_NUEVA", "1");
        const QString fallo = cobrostest::otropuesto("CobroHijo.CobraYDaSuNumeroAOtroRecibo", env);
        EXPECT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    }

    // Receipts as number -> "A<invoice> <pending>".
    static std::map<int, QString> pendientes()
    {
        std::map<int, QString> r;
        engine::Query q;
        q.setDatabaseName(aliasempresa);
        q.setSql("select Autonum, Serie, Factura, Pendiente from pendient");
        q.open();
        for (q.first(); !q.eof(); q.next())
            r[q["Autonum"].asInteger()] = q["Serie"].asString() + QString::number(q["Factura"].asInteger())
                                          + ' ' + formatFloat("#,0.00", q["Pendiente"].asFloat());
        return r;
    }

    // Every invoice's collections and what its receipts still owe make its
    // total, and every collection has its cash line of the same amount.
    static void cuadran()
    {
        engine::Database &db = dm1->pen->database();
        for (const int factura : {310, 311, 312}) {
            SCOPED_TRACE(factura);
            if (!db.scalar("SELECT 1 FROM CABALB WHERE Albaran = ?", {factura}).isValid())
                continue;
            const double cobrado = db.scalar("SELECT TOTAL(Importe) FROM cobros WHERE Factura = ?", {factura}).toDouble();
            const double debe = db.scalar("SELECT TOTAL(Pendiente) FROM pendient WHERE Factura = ?", {factura}).toDouble();
            EXPECT_EQ(redondea(2, cobrado + debe), 585.62);
            EXPECT_EQ(db.scalar("SELECT TOTAL(Debe) FROM caixa WHERE Numero = ?", {factura}).toDouble(), cobrado);
        }
    }
};

// This workstation has receipt 1 (A 310, 585,62) open for collection. The
// other one collects it in full and its number goes to the next receipt
// written: a new invoice's, or the rebuilt receipt of an invoice saved
// again. Accepting here is refused and stores nothing: the money is never
// booked twice to A 310 and the other receipt stays owed. When the other
// workstation only saves A 310 again, its rebuilt receipt is the receipt
// shown (same invoice, dates and amount), and the collection goes to it.
TEST_F(NumeroReusadoTest, UnCobroNoCaeSobreElReciboQueTomaElNumeroLiberado)
{
    struct Caso {
        int n;
        int cobra, factura;   // what the other workstation collects and invoices
        bool nueva;
        bool rechazado;
        std::map<int, QString> quedan;   // the receipts after
        int cobros;
    };
    const Caso casos[] = {
        {1, 1, 312, true, true, {{1, "A312 585,62"}, {2, "A311 585,62"}}, 1},
        {2, 1, 311, false, true, {{1, "A311 585,62"}}, 1},
        {3, 0, 310, false, false, {{2, "A311 585,62"}}, 1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        facturas();
        const ReciboACobrar recibo = empezarcobro(1, 585.62);
        otro(c.cobra, c.factura, c.nueva);
        QString error;
        try {
            registrarcobro(recibo);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (dm1->cob->isEditing())
            dm1->cob->cancel();
        if (c.rechazado)
            EXPECT_EQ(error, "El recibo ya no es el que se mostraba: otro usuario lo ha cobrado, cambiado o borrado");
        else
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(pendientes(), c.quedan);
        EXPECT_EQ(filas(dm1->cob), c.cobros);
        EXPECT_EQ(filas(dm1->caixa), c.cobros);
        cuadran();
    }
}

// The same through the window: after the refusal the dialog closes and
// never offers the receipt that now wears the number.
TEST_F(NumeroReusadoTest, ElDialogoSeCierraSinPasarAlReciboQueTomaElNumero)
{
    facturas();
    Tbrwpen *w = abrecobros(1);
    ASSERT_TRUE(w);
    bool visto = false;
    cuandoaparezca([&](QWidget *dlg) {
        visto = true;
        auto *fpago = dlg->findChild<QLineEdit *>("cfpago");
        fpago->setFocus();
        fpago->selectAll();
        QTest::keyClicks(fpago, "1");
        otro(1, 312, true);
        ui->clearShown();
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(dlg->findChild<QPushButton *>("aceptar"), Qt::LeftButton);
        ASSERT_EQ(ui->messages().size(), 1);
        EXPECT_TRUE(ui->messages().first().endsWith("El recibo ya no es el que se mostraba: otro usuario lo ha "
                                                    "cobrado, cambiado o borrado"))
            << ui->messages().first().toStdString();
        EXPECT_FALSE(dlg->isVisible());
        if (dlg->isVisible()) {
            ui->answerMessage(MessageButton::Yes);
            QTest::mouseClick(dlg->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
        }
    });
    w->findChild<QToolButton *>("cobrar")->click();
    EXPECT_TRUE(visto);
    EXPECT_FALSE(dm1->cob->isEditing());
    EXPECT_EQ(pendientes(), (std::map<int, QString>{{1, "A312 585,62"}, {2, "A311 585,62"}}));
    EXPECT_EQ(filas(dm1->cob), 1);
    EXPECT_EQ(filas(dm1->caixa), 1);
    cuadran();
    cerrarventana(w);
    QApplication::processEvents();
}

} // namespace
