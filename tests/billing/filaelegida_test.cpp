// A delete confirmed by the user falls on the row the user chose: while the
// question is open another workstation may delete that row and write a new
// one that takes its place in the table (and its number, where numbers are
// reused); the delete is then refused and the new row stays. The row id of
// the deleted row never goes to the new one: the refusal says the row was
// deleted. A row only changed meanwhile is refused as changed.
#include "cobrosfixture.h"

#include "billing/caixabrw.h"
#include "billing/filaelegida.h"
#include "billing/frasprovbrw.h"
#include "billing/penbrw.h"
#include "billing/penpbrw.h"

#include "shell/datos.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"
#include "shell/wndbrowers.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/scripteduiservices.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>

#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include <sqlite3.h>

namespace {

using cobrostest::CobrosTest;
using cobrostest::UiConPregunta;

class FilaElegidaTest : public CobrosTest {
protected:
    void SetUp() override
    {
        CobrosTest::SetUp();
        auto servicios = std::make_unique<UiConPregunta>();
        pregunta = servicios.get();
        setUiServices(std::move(servicios));
        ui = pregunta;
        fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "CONTADO"}, {"Caja", "S"}});
        fila(dm1->cli, {{"Codigo", 25}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
        fila(dm1->vivien, {{"Codigo", 3}, {"Descipcion", "PISO CENTRO"}, {"Inquilino", 25}});
        for (const int n : {1, 2})
            fila(dm1->pen, {{"Autonum", n}, {"Cliente", 25}, {"Nomcli", "GARCIA LOPEZ, MARIA"}, {"Inmueble", 3},
                            {"Serie", "A"}, {"Factura", 309 + n}, {"Fechafra", QDate(2026, 11, 1)},
                            {"Vto", QDate(2026, 11, 5)}, {"Total", 585.62}, {"Pendiente", 585.62}});
        for (const char *concepto : {"SELLOS", "FOTOCOPIAS"})
            fila(dm1->caixa, {{"Fecha", QDate(2026, 12, 1)}, {"Concept", concepto}, {"Haber", 12.5},
                              {"Fpago", 1}, {"Tipocta", "O"}});
        for (const char *factura : {"F-1", "F-2"})
            fila(dm1->fpro, {{"PROVEEDOR", 7}, {"FACTURA", factura}, {"Orden", factura[2] - '0'},
                             {"Fecha", QDate(2026, 11, 1)}, {"Fechafra", QDate(2026, 11, 1)}, {"Base1", 100}});
        for (const char *factura : {"F-1", "F-2"})
            fila(dm1->penp, {{"Proveedor", 7}, {"Factura", factura}, {"Concepto", "FRA Nº :F"},
                             {"Importe", 100}, {"Pendiente", 100}, {"Fechafac", QDate(2026, 11, 1)},
                             {"Vto", QDate(2026, 12, 1)}});
    }

    // Statements of another workstation, on a connection of its own.
    static void otropuesto(const QString &sql)
    {
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dm1->pen->database().filePath()).constData(), &h), SQLITE_OK);
        sqlite3_busy_timeout(h, 5000);
        char *error = nullptr;
        const int rc = sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(h);
    }

    static QVariant valor(const QString &sql) { return dm1->pen->database().scalar(sql); }

    UiConPregunta *pregunta = nullptr;
};

TEST_F(FilaElegidaTest, UnBorradoConfirmadoNoCaeSobreLaFilaQueOcupaSuLugar)
{
    const QString cambiado = "Otro usuario ha cambiado el registro mientras se confirmaba: no se ha hecho nada. "
                             "Compruebe el registro y vuelva a intentarlo.";
    struct Caso {
        int n;
        QString ventana;
        std::function<bool()> elegir;         // puts the window on the last row written
        QString otro;                         // what the other workstation does meanwhile
        std::function<bool()> borrar;         // the window's delete
        QString queda;                        // a query that is 1 when the new row is still there
        QString borrada;                      // a query that is 1 when the chosen row is gone
        QString aviso;                        // how the refusal ends
    };
    const auto borradopor = [](const QString &tabla) {
        return QStringLiteral("Otro usuario ha borrado el registro de la tabla %1.").arg(tabla);
    };
    const Caso casos[] = {
        // The receipt collected in full elsewhere, and its number taken by
        // a new invoice's receipt.
        {1, "Tbrwpen", [] { return dm1->pen->locate("Autonum", 2); },
         "DELETE FROM pendient WHERE Autonum = 2; "
         "INSERT INTO pendient(Autonum, Cliente, Inmueble, Serie, Factura, Total, Pendiente) "
         "VALUES(2, 25, 3, 'A', 312, 585.62, 585.62)",
         [] { return ventanasabiertas<Tbrwpen>().value(0)->borrarClick(); },
         "SELECT 1 FROM pendient WHERE Autonum = 2 AND Factura = 312", {}, borradopor("PENDIENT")},
        // A cash movement deleted elsewhere and another one written the same day.
        {2, "Tbrwcaixa",
         [] {
             ventanasabiertas<Tbrwcaixa>().value(0)->findChild<QDateEdit *>("mfecha")->setDate(QDate(2026, 12, 1));
             return dm1->caixa->locate("Concept", "FOTOCOPIAS");
         },
         "DELETE FROM caixa WHERE Concept = 'FOTOCOPIAS'; "
         "INSERT INTO caixa(Fecha, Concept, Haber, Fpago, Tipocta, Autonum) "
         "VALUES('2026-12-01', 'GASOLINA', 40, 1, 'O', 3)",
         [] { return ventanasabiertas<Tbrwcaixa>().value(0)->borrarClick(); },
         "SELECT 1 FROM caixa WHERE Concept = 'GASOLINA'", {}, borradopor("CAIXA")},
        // A pending payment paid elsewhere and another supplier invoice's plan written.
        {3, "Tbrwpenp", [] { return dm1->penp->locate("Factura", "F-2"); },
         "DELETE FROM Pendientep WHERE Factura = 'F-2'; "
         "INSERT INTO Pendientep(Clave, Proveedor, Factura, Concepto, Importe, Pendiente) "
         "VALUES(3, 8, 'G-9', 'FRA Nº :G-9', 60, 60)",
         [] { return ventanasabiertas<Tbrwpenp>().value(0)->borrarClick(); },
         "SELECT 1 FROM Pendientep WHERE Factura = 'G-9'", {}, borradopor("PENDIENTEP")},
        // Only changed elsewhere: refused too, the change kept.
        {4, "Tbrwpen", [] { return dm1->pen->locate("Autonum", 2); },
         "UPDATE pendient SET Pendiente = 285.62 WHERE Autonum = 2",
         [] { return ventanasabiertas<Tbrwpen>().value(0)->borrarClick(); },
         "SELECT 1 FROM pendient WHERE Autonum = 2 AND Pendiente = 285.62", {}, cambiado},
        // A supplier invoice changed elsewhere while the question is on screen.
        {6, "Tbrwfrasprov", [] { return dm1->fpro->locate("FACTURA", "F-2"); },
         "UPDATE FRAPROV SET Base1 = 150 WHERE FACTURA = 'F-2'",
         [] { return ventanasabiertas<Tbrwfrasprov>().value(0)->borrarClick(); },
         "SELECT 1 FROM FRAPROV WHERE FACTURA = 'F-2' AND Base1 = 150", {}, cambiado},
        // Nothing happens elsewhere: the chosen row goes (the one case 2 left).
        {5, "Tbrwcaixa",
         [] {
             ventanasabiertas<Tbrwcaixa>().value(0)->findChild<QDateEdit *>("mfecha")->setDate(QDate(2026, 12, 1));
             return dm1->caixa->locate("Concept", "GASOLINA");
         },
         {}, [] { return ventanasabiertas<Tbrwcaixa>().value(0)->borrarClick(); },
         "SELECT 1 FROM caixa WHERE Concept = 'SELLOS'",
         "SELECT 1 WHERE NOT EXISTS(SELECT 1 FROM caixa WHERE Concept = 'GASOLINA')", {}},
    };
    // Per window: the grid column read, its field, and the rows the grid shows.
    const std::map<QString, std::tuple<QString, QString, QString>> vista = {
        {"Tbrwpen", {"Factura", "Factura", "SELECT COUNT(*) FROM pendient"}},
        {"Tbrwcaixa", {"Concepto", "Concept", "SELECT COUNT(*) FROM caixa WHERE Fecha = '2026-12-01'"}},
        {"Tbrwpenp", {"Factura", "Factura", "SELECT COUNT(*) FROM Pendientep"}},
        {"Tbrwfrasprov", {"Factura", "FACTURA", "SELECT COUNT(*) FROM FRAPROV"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        ASSERT_TRUE(WindowOpeners::open(c.ventana));
        ASSERT_TRUE(c.elegir());
        const QString sql = c.otro;
        if (!sql.isEmpty())
            pregunta->alpreguntar = [sql] { otropuesto(sql); };
        ui->clearShown();
        ui->answerMessage(MessageButton::Yes);
        if (!sql.isEmpty())
            ui->answerMessage(MessageButton::Ok);
        const bool borrado = c.borrar();
        EXPECT_EQ(borrado, sql.isEmpty());
        EXPECT_EQ(valor(c.queda).toInt(), 1);
        if (sql.isEmpty()) {
            EXPECT_EQ(ui->messages().size(), 1);
            EXPECT_EQ(valor(c.borrada).toInt(), 1);
        } else {
            ASSERT_EQ(ui->messages().size(), 2);
            EXPECT_TRUE(ui->messages().last().endsWith(c.aviso)) << ui->messages().last().toStdString();
            // The window shows the rows as they now are, and Suprimir asks
            // at once about the row it stands on.
            Twndbrowers *w = nullptr;
            for (Twndbrowers *v : ventanasabiertas<Twndbrowers>())
                if (QLatin1String(v->metaObject()->className()) == c.ventana)
                    w = v;
            ASSERT_TRUE(w);
            const auto &[columna, campo, filas] = vista.at(c.ventana);
            const cobrostest::Rejilla rejilla = cobrostest::rejilla(w, columna);
            EXPECT_EQ(rejilla.filas.size(), valor(filas).toInt());
            EXPECT_EQ(rejilla.actual, w->tabla()->fieldByName(campo).asString().trimmed());
            ui->clearShown();
            ui->answerMessage(MessageButton::No);
            EXPECT_FALSE(c.borrar());
            ASSERT_EQ(ui->messages().size(), 1);
            EXPECT_TRUE(ui->messages().first().contains("¿Seguro que quiere borrar el registro?"))
                << ui->messages().first().toStdString();
        }
        EXPECT_EQ(ui->pendingAnswers(), 0);
        for (QWidget *w : ventanasabiertas<Tbrwpen>())
            cerrarventana(w);
        for (QWidget *w : ventanasabiertas<Tbrwcaixa>())
            cerrarventana(w);
        for (QWidget *w : ventanasabiertas<Tbrwpenp>())
            cerrarventana(w);
        for (QWidget *w : ventanasabiertas<Tbrwfrasprov>())
            cerrarventana(w);
        QApplication::processEvents();
    }
}

// Stored values compare as the table gives them back: numbers by value,
// dates by day, empty only with empty.
TEST(MismoValor, ComparaLosValoresGuardados)
{
    const struct {
        int n;
        QVariant a, b;
        bool igual;
    } casos[] = {
        {1, QVariant(), QVariant(), true},
        {2, QVariant(), 0.0, false},
        {3, 585.62, 585.62, true},
        {4, 2, 2.0, true},
        {5, 585.62, 585.63, false},
        {6, QDate(2026, 11, 5), QDate(2026, 11, 5), true},
        {7, QDate(2026, 11, 5), QDate(2026, 11, 6), false},
        {8, QString("A"), QString("A"), true},
        {9, QString("A"), QString("B"), false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(mismovalor(c.a, c.b), c.igual) << c.n;
}

} // namespace
