// The invoices browse, opened as the main window opens it: the delete
// cascade, new invoices per series, the accounting mark and the rights.
#include "cobrosfixture.h"
#include "impresionfixture.h"

#include "billing/albbrw.h"
#include "billing/ventanasfacturacion.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbgrid.h"

#include <QApplication>
#include <QDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using impresiontest::ImpresionTest;

namespace {

class AlbbrwTest : public ImpresionTest {
protected:
    void SetUp() override
    {
        ImpresionTest::SetUp();
        registrarventanasfacturacion();
        facturaejemplo();
        // Invoice A125: a third receipt, a collection and a cash line of
        // type "C"; another invoice keeps its own.
        for (int k = 1; k <= 3; ++k)
            fila(dm1->pen, {{"Autonum", k}, {"Serie", "A"}, {"Factura", 125}, {"Cliente", 1},
                            {"Total", 100}, {"Pendiente", 100}, {"Vto", QDate(2026, 11, k)}});
        fila(dm1->pen, {{"Autonum", 9}, {"Serie", "A"}, {"Factura", 124}, {"Cliente", 1}, {"Total", 5}});
        fila(dm1->cob, {{"Serie", "A"}, {"Factura", 125}, {"Cliente", 1}, {"Importe", 50},
                        {"Fecha", QDate(2026, 11, 5)}});
        fila(dm1->caixa, {{"Tipo", "C"}, {"Serie", "A"}, {"Numero", 125}, {"Debe", 50},
                          {"Fecha", QDate(2026, 11, 5)}});
        fila(dm1->caixa, {{"Tipo", "C"}, {"Serie", "B"}, {"Numero", 125}, {"Debe", 7},
                          {"Fecha", QDate(2026, 11, 5)}});
        fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 124}, {"Cliente", 2}, {"Nombre", "MARTINEZ RUIZ, JOSE"},
                        {"Base1", 10}, {"Fecha", QDate(2026, 10, 1)}});
        fila(dm1->alb, {{"Serie", "B"}, {"Albaran", 7}, {"Cliente", 2}, {"Nombre", "MARTINEZ RUIZ, JOSE"},
                        {"Base1", 10}, {"Factura", 5}, {"Fecha", QDate(2026, 10, 1)}});
        db = engine::Database::open(carpetaprograma + "db01");
    }

    Tbrwalb *abrir()
    {
        EXPECT_TRUE(WindowOpeners::open("Tbrwalb"));
        auto abiertas = ventanasabiertas<Tbrwalb>();
        EXPECT_EQ(abiertas.size(), 1);
        Tbrwalb *w = abiertas.value(0);
        if (w) {
            w->show();
            QApplication::setActiveWindow(w);
            QApplication::processEvents();
        }
        return w;
    }

    static QLineEdit *clave(Tbrwalb *w) { return w->findChild<QLineEdit *>("clave"); }

    int cuenta(const QString &sql) { return db->scalar(sql).toInt(); }

    std::shared_ptr<engine::Database> db;
};

TEST_F(AlbbrwTest, SuprimirBorraLaFacturaYTodoLoQueCuelgaDeEllaEnUnaTransaccion)
{
    Tbrwalb *w = abrir();
    ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", 125}));
    ui->answerMessage(MessageButton::Yes);
    EXPECT_TRUE(w->borrarClick());
    EXPECT_TRUE(ui->messages().value(0).contains("La factura A 125 tiene 1 cobro y 1 línea de caja"));
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Serie='A' AND Albaran=125"), 0);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM LINALB WHERE Serie='A' AND Albaran=125"), 0);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM pendient WHERE Factura=125"), 0);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobros"), 0);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM caixa WHERE Serie='A'"), 0);
    // What belongs to other invoices stays.
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM pendient WHERE Factura=124"), 1);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM caixa WHERE Serie='B'"), 1);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB"), 2);
}

// An invoice with collections: the question names them, and a cash line in a
// day already closed forbids the delete (the close would no longer follow
// from the cash book).
TEST_F(AlbbrwTest, FacturaCobradaPreguntaYNoTocaUnDiaDeCajaCerrado)
{
    struct Caso {
        int n;
        int albaran;
        QDate cierre;          // last cash close, none when invalid
        bool pregunta;         // a question was asked (answered Yes)
        QString texto;         // in the question or the refusal
        bool borrada;
    };
    const QString general = "¿Seguro que quiere borrar el registro?";
    const QString nombrados = "La factura A 125 tiene 1 cobro y 1 línea de caja que se borrarán con ella.";
    const Caso casos[] = {
        {1, 125, QDate(2026, 11, 5), false,
         "No se puede borrar la factura A 125: tiene movimientos de caja del 05/11/2026, un día ya cerrado "
         "(último cierre de caja: 05/11/2026).", false},
        {2, 125, QDate(2026, 12, 31), false, "un día ya cerrado", false},
        {3, 124, QDate(2026, 12, 31), true, general, true},
        {4, 125, QDate(2026, 11, 4), true, nombrados, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        db->execute("DELETE FROM saldos");
        if (c.cierre.isValid())
            fila(dm1->saldos, {{"FETXA", c.cierre}, {"SALDO", 100}});
        Tbrwalb *w = abrir();
        w->tipo->setCurrentIndex(4);   // "Todas"
        w->setIndiceactual(0);
        ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", c.albaran}));
        ui->clearShown();
        ui->answerMessage(c.pregunta ? MessageButton::Yes : MessageButton::Ok);
        EXPECT_EQ(w->borrarClick(), c.borrada);
        ASSERT_EQ(ui->messages().size(), 1);
        EXPECT_TRUE(ui->messages().first().contains(c.texto)) << ui->messages().first().toStdString();
        EXPECT_EQ(cuenta(QString("SELECT COUNT(*) FROM CABALB WHERE Serie='A' AND Albaran=%1").arg(c.albaran)),
                  c.borrada ? 0 : 1);
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM caixa WHERE Serie='A'"), c.borrada && c.albaran == 125 ? 0 : 1);
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobros"), c.borrada && c.albaran == 125 ? 0 : 1);
        cerrarventana(w);
        QApplication::processEvents();
    }
}

TEST_F(AlbbrwTest, UnFalloEnLaCajaNoBorraNada)
{
    Tbrwalb *w = abrir();
    // Another user holds the cash line: its delete fails.
    engine::Table otro;
    otro.setDatabaseName(aliasempresa);
    otro.setTableName("caixa");
    otro.open();
    ASSERT_TRUE(otro.locate("Serie", "A"));
    otro.edit();
    ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", 125}));
    ui->answerMessage(MessageButton::Yes);
    EXPECT_FALSE(w->borrarClick());
    otro.cancel();
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Serie='A' AND Albaran=125"), 1);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM LINALB WHERE Albaran=125"), 2);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM pendient WHERE Factura=125"), 3);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobros"), 1);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM caixa"), 2);
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(AlbbrwTest, FacturaYaFacturadaYRespuestaNoNoBorran)
{
    Tbrwalb *w = abrir();
    w->tipo->setCurrentIndex(4);   // "Todas"
    w->setIndiceactual(0);
    ASSERT_TRUE(dm1->alb->findKey(QVariantList{"B", 7}));
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(w->borrarClick());
    EXPECT_EQ(ui->messages().value(0).section(": ", 1), "Albaran ya está facturado");
    ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", 125}));
    ui->answerMessage(MessageButton::No);
    EXPECT_FALSE(w->borrarClick());
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB"), 3);
}

TEST_F(AlbbrwTest, SinDerechoBNoSeBorraYSinMNoSeCrea)
{
    derechos(usuarioactual, "Facturas emitidas", "SSNSSS");
    Tbrwalb *w = abrir();
    tituloopcion = "Clientes";   // another window's title is current
    ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", 125}));
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(w->borrarClick());
    EXPECT_TRUE(ui->messages().value(0).contains("Acceso denegado"));
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB"), 3);
    derechos(usuarioactual, "Facturas emitidas", "SNSSSS");
    ui->clearShown();
    ui->answerMessage(MessageButton::Ok);
    EXPECT_FALSE(w->nuevoClick());
    EXPECT_TRUE(ui->messages().value(0).contains("Acceso denegado"));
    EXPECT_FALSE(dm1->alb->isEditing());
}

TEST_F(AlbbrwTest, NuevoEnSerieBTomaSuContadorYSusInterruptores)
{
    Tbrwalb *w = abrir();
    // Reads the new header while the invoice dialog shows it, then cancels it.
    const auto nueva = [&] {
        QVariantMap visto;
        impresiontest::cuandoaparezca([&](QWidget *d) {
            for (const char *campo : {"Serie", "Albaran", "Iva1", "Re1", "Fecha"})
                visto[campo] = dm1->alb->fieldByName(campo).value();
            visto["nueva"] = facturanueva;
            visto["dialogo"] = QString::fromLatin1(d->metaObject()->className());
            ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?"
            static_cast<QDialog *>(d)->reject();
        });
        EXPECT_TRUE(w->nuevoClick());
        return visto;
    };
    w->tipo->setCurrentIndex(1);
    w->setIndiceactual(0);
    QVariantMap visto = nueva();
    EXPECT_EQ(visto["dialogo"].toString(), "Tdlgalb");
    EXPECT_EQ(visto["Serie"].toString(), "B");
    EXPECT_EQ(visto["Albaran"].toInt(), 40);
    EXPECT_TRUE(visto["Iva1"].isNull() || visto["Iva1"].toDouble() == 0);   // Ivasb "N"
    EXPECT_EQ(visto["Re1"].toDouble(), 19);                                  // Irpfb "S"
    EXPECT_EQ(visto["Fecha"].toDate(), QDate::currentDate());
    EXPECT_TRUE(visto["nueva"].toBool());
    EXPECT_FALSE(dm1->alb->isEditing());
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB"), 3);

    w->tipo->setCurrentIndex(0);
    w->setIndiceactual(0);
    visto = nueva();
    EXPECT_EQ(visto["Serie"].toString(), "A");
    EXPECT_EQ(visto["Albaran"].toInt(), 126);
    EXPECT_EQ(visto["Iva1"].toDouble(), 21);
    EXPECT_TRUE(visto["Re1"].isNull() || visto["Re1"].toDouble() == 0);
}

TEST_F(AlbbrwTest, EstadoContableVacioSYN)
{
    Tbrwalb *w = abrir();
    ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", 124}));
    EXPECT_EQ(dm1->alb->fieldByName("Conta").asString(), "N");   // new invoices start unposted
    dm1->alb->edit();
    dm1->alb->fieldByName("Conta").setAsString("");
    dm1->alb->post();
    const auto conta = [&] {
        return db->scalar("SELECT COALESCE(Conta, '') FROM CABALB WHERE Serie='A' AND Albaran=124").toString();
    };
    w->bestado->click();
    EXPECT_EQ(conta(), "S");
    w->bestado->click();
    EXPECT_EQ(conta(), "N");
}

TEST_F(AlbbrwTest, SeriesBusquedaYFiltroDeInmueble)
{
    Tbrwalb *w = abrir();
    // Series A on opening, cursor on the last header.
    EXPECT_EQ(dm1->alb->recordCount(), 2);
    EXPECT_EQ(dm1->alb->fieldByName("Albaran").asInteger(), 125);
    QTest::keyClicks(clave(w), "124");
    EXPECT_EQ(dm1->alb->fieldByName("Albaran").asInteger(), 124);
    // "Todas": the number is found in whichever series has it.
    w->tipo->setCurrentIndex(4);
    w->setIndiceactual(0);
    EXPECT_EQ(dm1->alb->recordCount(), 3);
    clave(w)->setFocus();
    QTest::keyClicks(clave(w), "7");
    EXPECT_EQ(dm1->alb->fieldByName("Serie").asString(), "B");

    // Property 7 has invoice A125 only.
    w->codcli->setFocus();
    w->codcli->setText("7");
    w->facturas->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(w->nomcli->text(), "PISO C/ MAYOR 12, 3 B");
    EXPECT_EQ(dm1->alb->recordCount(), 1);
    EXPECT_FALSE(clave(w)->isEnabled());
    EXPECT_TRUE(w->tipo->isHidden());
    QTest::keyClick(w->facturas, Qt::Key_F5);
    EXPECT_EQ(w->indiceactual(), 0);   // F5 does nothing while filtered
    EXPECT_EQ(dm1->alb->recordCount(), 1);

    // An unknown property.
    w->codcli->setFocus();
    w->codcli->setText("99");
    ui->answerMessage(MessageButton::Ok);
    w->facturas->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ui->messages().value(0).section(": ", 1), "Inmueble no existe");

    w->btodas->click();
    EXPECT_EQ(w->codcli->text(), "0");
    EXPECT_EQ(w->nomcli->text(), "TODOS LOS INMUEBLES");
    EXPECT_TRUE(clave(w)->isEnabled());

    w->close();
    QApplication::processEvents();
    EXPECT_FALSE(dm1->alb->hasRange());
    EXPECT_TRUE(dm1->alb->indexName().isEmpty());
}

TEST_F(AlbbrwTest, FiltroDeInmuebleConUnaSerieElegida)
{
    // Property 7 also has an invoice of series B; the filter shows both.
    fila(dm1->alb, {{"Serie", "B"}, {"Albaran", 8}, {"Inmueble", 7}, {"Cliente", 1},
                    {"Nombre", "GARCIA LOPEZ, ANA"}, {"Base1", 20}, {"Fecha", QDate(2026, 11, 2)}});
    Tbrwalb *w = abrir();
    ASSERT_EQ(w->tipo->currentText(), "Serie A");
    EXPECT_EQ(dm1->alb->recordCount(), 2);

    w->codcli->setFocus();
    w->codcli->selectAll();
    QTest::keyClicks(w->codcli, "7");
    w->facturas->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join(" | ").toStdString();
    EXPECT_EQ(w->nomcli->text(), "PISO C/ MAYOR 12, 3 B");
    EXPECT_EQ(dm1->alb->indexName(), "viv");
    ASSERT_EQ(dm1->alb->recordCount(), 2);
    QStringList vistas;
    for (dm1->alb->first(); !dm1->alb->eof(); dm1->alb->next())
        vistas << dm1->alb->fieldByName("Serie").asString() + dm1->alb->fieldByName("Albaran").asString();
    vistas.sort();
    EXPECT_EQ(vistas, (QStringList{"A125", "B8"}));

    // Another property straight after, and back to the series of the selector.
    w->codcli->setFocus();
    w->codcli->selectAll();
    QTest::keyClicks(w->codcli, "0");
    w->facturas->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join(" | ").toStdString();
    EXPECT_TRUE(dm1->alb->indexName().isEmpty());
    EXPECT_EQ(dm1->alb->recordCount(), 2);
    for (dm1->alb->first(); !dm1->alb->eof(); dm1->alb->next())
        EXPECT_EQ(dm1->alb->fieldByName("Serie").asString(), "A");
    EXPECT_FALSE(w->tipo->isHidden());
}

} // namespace

namespace {

TEST_F(AlbbrwTest, EnterEnLaRejillaEditaLaFactura)
{
    Tbrwalb *w = abrir();
    ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", 124}));
    QString estado;
    impresiontest::cuandoaparezca([&](QWidget *d) {
        estado = QString::fromLatin1(d->metaObject()->className())
            + (dm1->alb->state() == engine::DatasetState::Edit ? " edit" : " otro")
            + " " + dm1->alb->fieldByName("Albaran").asString();
        static_cast<QDialog *>(d)->reject();
    });
    w->facturas->setFocus();
    QTest::keyClick(w->facturas, Qt::Key_Return);
    EXPECT_EQ(estado, "Tdlgalb edit 124");
    EXPECT_FALSE(dm1->alb->isEditing());
}

} // namespace

// In the invoices grid only the numeric keypad's "-" deletes: the main
// keyboard's hyphen (as in "Oficina-HP") asks nothing and deletes nothing.
TEST_F(AlbbrwTest, SoloElMenosDelTecladoNumericoBorra)
{
    Tbrwalb *w = abrir();
    DBGrid *grid = w->facturas;
    ASSERT_TRUE(grid);
    struct Caso {
        const char *nombre;
        Qt::KeyboardModifiers modificadores;
        bool pregunta;
    } casos[] = {
        {"guion del teclado principal", Qt::NoModifier, false},
        {"menos del teclado numerico", Qt::KeypadModifier, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", 124}));
        grid->setFocus();
        ui->clearShown();
        if (c.pregunta)
            ui->answerMessage(MessageButton::No);
        QTest::keyClick(grid, Qt::Key_Minus, c.modificadores);
        QApplication::processEvents();
        EXPECT_EQ(ui->shown().size(), c.pregunta ? 1 : 0) << ui->messages().join("; ").toStdString();
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Serie='A' AND Albaran=124"), 1);
    }
}

namespace {

// Another workstation deletes invoice A NUVRA_ALB_NUMERO of the program
// folder NUVRA_ALB_CARPETA through the routine the browse calls.
TEST(AlbbrwHijo, BorraLaFactura)
{
    const QString carpeta = qEnvironmentVariable("NUVRA_ALB_CARPETA");
    if (carpeta.isEmpty())
        GTEST_SKIP() << "only run by AlbbrwDosPuestosTest";
    cobrostest::OtroPuesto puesto(carpeta);
    EXPECT_TRUE(Tbrwalb::borrarfactura("A", qEnvironmentVariableIntValue("NUVRA_ALB_NUMERO")));
}

// The user stands on an invoice another workstation deletes and presses
// Suprimir: refused at once, before any question, and the invoice that
// followed (or went before) stays with its lines, receipts and collections.
class AlbbrwDosPuestosTest : public AlbbrwTest {
protected:
    void borradaporotro(int borrada, int queda, int lineas, int recibos, int cobros)
    {
        Tbrwalb *w = abrir();
        ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", borrada}));
        // An earlier write of this workstation.
        w->bestado->click();
        QProcessEnvironment env;
        env.insert("NUVRA_ALB_CARPETA", carpetaprograma);
        env.insert("NUVRA_ALB_NUMERO", QString::number(borrada));
        const QString fallo = cobrostest::otropuesto("AlbbrwHijo.*", env);
        ASSERT_TRUE(fallo.isEmpty()) << fallo.toStdString();
        ASSERT_EQ(cuenta(QString("SELECT COUNT(*) FROM CABALB WHERE Albaran=%1").arg(borrada)), 0);
        ui->clearShown();
        ui->answerMessage(MessageButton::Ok);
        EXPECT_FALSE(w->borrarClick());
        ASSERT_EQ(ui->messages().size(), 1);
        EXPECT_TRUE(ui->messages().first().contains("Otro usuario ha borrado"))
            << ui->messages().first().toStdString();
        const QString de = QString(" WHERE Serie='A' AND %1=") + QString::number(queda);
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB" + de.arg("Albaran")), 1);
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM LINALB" + de.arg("Albaran")), lineas);
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM pendient" + de.arg("Factura")), recibos);
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM cobros" + de.arg("Factura")), cobros);
        // The grid shows where the cursor now stands, and a second Suprimir
        // asks about that invoice before anything goes.
        EXPECT_EQ(dm1->alb->fieldByName("Albaran").asInteger(), queda);
        ui->clearShown();
        ui->answerMessage(MessageButton::No);
        EXPECT_FALSE(w->borrarClick());
        ASSERT_EQ(ui->messages().size(), 1);
        EXPECT_TRUE(ui->messages().first().contains("¿Seguro que quiere borrar el registro?"));
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB" + de.arg("Albaran")), 1);
    }
};

// The next invoice has a collection: the old code asked about it and took it.
TEST_F(AlbbrwDosPuestosTest, LaSiguienteQueda)
{
    borradaporotro(124, 125, 2, 3, 1);
}

// The last row: the cursor falls back on the one before.
TEST_F(AlbbrwDosPuestosTest, LaAnteriorQueda)
{
    borradaporotro(125, 124, 0, 1, 0);
}

// While the question of Suprimir is on screen another workstation deletes
// the invoice, or collects on it. The delete is refused and nothing goes;
// the grid then shows the invoices as they now stand, on the invoice chosen
// when it is still there, else on the one that followed it, and a second
// Suprimir asks about that invoice at once.
TEST_F(AlbbrwDosPuestosTest, TrasUnRechazoSuprimirPreguntaPorLaFacturaQueSeVe)
{
    struct Caso {
        int n;
        QString otro;       // "borra", or statements of the other workstation
        QString motivo;     // the refusal
        QString visto;      // the invoice the grid then stands on
        QString pregunta;   // how the second question starts
    };
    const Caso casos[] = {
        {1, "INSERT INTO cobros(Clave, Serie, Factura, Cliente, Importe, Fecha) "
            "VALUES(90, 'A', 124, 2, 5, '2026-11-06')",
         "Otro usuario ha cambiado los cobros de la factura A 124: no se ha borrado.", "124",
         "La factura A 124 tiene 1 cobro"},
        {2, "borra", "Otro usuario ha borrado la factura A 124.", "125", "La factura A 125 tiene 1 cobro"},
    };
    auto servicios = std::make_unique<cobrostest::UiConPregunta>();
    cobrostest::UiConPregunta *pregunta = servicios.get();
    setUiServices(std::move(servicios));
    ui = pregunta;
    Tbrwalb *w = abrir();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", 124}));
        pregunta->alpreguntar = [this, c] {
            QProcessEnvironment env;
            env.insert("NUVRA_ALB_CARPETA", carpetaprograma);
            env.insert("NUVRA_ALB_NUMERO", "124");
            const QString fallo = c.otro == "borra" ? cobrostest::otropuesto("AlbbrwHijo.*", env)
                                                    : cobrostest::otroejecuta(carpetaprograma, c.otro);
            EXPECT_TRUE(fallo.isEmpty()) << fallo.toStdString();
        };
        ui->clearShown();
        ui->answerMessage(MessageButton::Yes);
        ui->answerMessage(MessageButton::Ok);
        EXPECT_FALSE(w->borrarClick());
        ASSERT_EQ(ui->messages().size(), 2);
        EXPECT_TRUE(ui->messages().last().endsWith(c.motivo)) << ui->messages().last().toStdString();
        // The invoices as they now stand, on the one expected.
        cobrostest::Rejilla vista = cobrostest::rejilla(w, "Recibo");
        vista.filas.sort();
        QStringList guardadas = db->scalar("SELECT GROUP_CONCAT(CAST(Albaran AS INTEGER), ' ') FROM CABALB WHERE Serie = 'A'")
                                    .toString().split(' ');
        guardadas.sort();
        EXPECT_EQ(vista.filas, guardadas);
        EXPECT_EQ(vista.actual, c.visto);
        EXPECT_EQ(dm1->alb->fieldByName("Albaran").asString(), c.visto);
        // Suprimir again asks about that invoice, and No leaves it.
        ui->clearShown();
        ui->answerMessage(MessageButton::No);
        EXPECT_FALSE(w->borrarClick());
        ASSERT_EQ(ui->messages().size(), 1);
        EXPECT_TRUE(ui->messages().first().contains(c.pregunta)) << ui->messages().first().toStdString();
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CABALB WHERE Serie = 'A' AND Albaran = " + c.visto), 1);
    }
}

// The user stands on an invoice another workstation deletes and presses
// "Imprimir" or "Cambiar estado contable", after a write of this
// workstation (the grid has read the headers again) or without one: refused
// with the message of the delete, no print window opens and no invoice's
// mark changes; pressed again, the button acts on the invoice the grid now
// shows.
struct CasoBorrada {
    int n;
    bool imprimir;   // "Imprimir"; else "Cambiar estado contable"
    int borrada;     // the invoice the other workstation deletes
    int queda;       // the invoice the grid stands on afterwards
    bool escrito;    // this workstation wrote before the delete
};

class AlbbrwBorradaPorOtroTest : public AlbbrwDosPuestosTest, public ::testing::WithParamInterface<CasoBorrada> {
};

const CasoBorrada casosborrada[] = {
    {1, true, 124, 125, true},
    {2, true, 125, 124, false},
    {3, true, 124, 125, false},
    {4, false, 124, 125, true},
    {5, false, 125, 124, false},
    {6, false, 125, 124, true},
};

TEST_P(AlbbrwBorradaPorOtroTest, ImprimirYEstadoContableNoCaenEnOtraFactura)
{
    const CasoBorrada &c = GetParam();
    Tbrwalb *w = abrir();
    ASSERT_TRUE(dm1->alb->findKey(QVariantList{"A", c.borrada}));
    if (c.escrito)
        QTest::mouseClick(w->bestado, Qt::LeftButton);
    QProcessEnvironment env;
    env.insert("NUVRA_ALB_CARPETA", carpetaprograma);
    env.insert("NUVRA_ALB_NUMERO", QString::number(c.borrada));
    const QString fallo = cobrostest::otropuesto("AlbbrwHijo.*", env);
    ASSERT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    ASSERT_EQ(cuenta(QString("SELECT COUNT(*) FROM CABALB WHERE Albaran=%1").arg(c.borrada)), 0);
    const auto marcas = [this] {
        return db->scalar("SELECT GROUP_CONCAT(Serie || Albaran || COALESCE(Conta, '-'), ' ') FROM "
                          "(SELECT * FROM CABALB ORDER BY Serie, Albaran)")
            .toString();
    };
    const QString antes = marcas();
    // Every modal window that opens is closed at once, noting the invoice
    // the headers stand on.
    QStringList abiertas;
    QTimer vigia;
    vigia.setInterval(5);
    QObject::connect(&vigia, &QTimer::timeout, [&abiertas] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        abiertas << QString::fromLatin1(modal->metaObject()->className()) + " "
                        + dm1->alb->fieldByName("Albaran").asString();
        static_cast<QDialog *>(modal)->reject();
    });
    vigia.start();
    QToolButton *boton = c.imprimir ? w->imprimiralb : w->bestado;
    ui->clearShown();
    ui->answerMessage(MessageButton::Ok);
    QTest::mouseClick(boton, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_TRUE(ui->messages().first().endsWith("Otro usuario ha borrado el registro de la tabla CABALB."))
        << ui->messages().first().toStdString();
    EXPECT_TRUE(abiertas.isEmpty()) << abiertas.join(", ").toStdString();
    EXPECT_EQ(marcas(), antes);
    EXPECT_EQ(dm1->alb->fieldByName("Albaran").asInteger(), c.queda);

    ui->clearShown();
    QTest::mouseClick(boton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join("; ").toStdString();
    if (c.imprimir) {
        EXPECT_EQ(abiertas, QStringList{QString("Tdlgfcliprn %1").arg(c.queda)});
        EXPECT_EQ(marcas(), antes);
    } else {
        EXPECT_TRUE(abiertas.isEmpty()) << abiertas.join(", ").toStdString();
        EXPECT_NE(marcas(), antes);
        EXPECT_EQ(db->scalar(QString("SELECT Conta FROM CABALB WHERE Serie='A' AND Albaran=%1").arg(c.queda))
                      .toString(),
                  "S");
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, AlbbrwBorradaPorOtroTest, ::testing::ValuesIn(casosborrada),
                         [](const ::testing::TestParamInfo<CasoBorrada> &i) {
                             return "caso" + std::to_string(i.param.n);
                         });

} // namespace
