// The dates of the range-report dialogs: a text that names no date is
// refused with the focus back on its field, both when the field is left
// and when the report is asked for; it never widens the report.
#include "informesfixture.h"

#include "reports/frascli.h"
#include "reports/frasgrup.h"
#include "reports/frasprov.h"
#include "reports/pen1dlg.h"
#include "reports/repsup.h"

#include "shell/datos.h"

#include "engine/table.h"

#include <QApplication>
#include <QLineEdit>

#include <functional>
#include <memory>

using informestest::InformesTest;

namespace {

class RangoFechasTest : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        parametros();
        fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}});
        fila(dm1->vivien, {{"Codigo", 7}, {"Descipcion", "PISO MAYOR 12"}});
        fila(dm1->pro, {{"CODIGO", 3}, {"NOMBRE", "REFORMAS LEVANTE"}});
        fila(dm1->congi, {{"Codigo", 2}, {"Des", "REPARACIONES"}});
    }

    struct Dialogo {
        const char *nombre;
        std::function<std::unique_ptr<TDlgRango>()> crea;
    };

    static std::vector<Dialogo> dialogos()
    {
        return {{"Cobros pendientes", [] { return std::make_unique<Tdlgpen1>(); }},
                {"Pagos pendientes", [] { return std::make_unique<Tdlgpenp1>(); }},
                {"Facturas emitidas", [] { return std::make_unique<Tclifras>(); }},
                {"Facturas de proveedores", [] { return std::make_unique<Tprovfras>(); }},
                {"Gastos por grupos", [] { return std::make_unique<Tgrupfrasdlg>(); }}};
    }
};

TEST_F(RangoFechasTest, UnaFechaQueNoExisteNoSeImprime)
{
    struct Caso {
        const char *desde, *hasta;
        const char *rechazada;   // the text of the message; empty: accepted
        bool endesde;            // the field that gets the focus back
    };
    const Caso casos[] = {
        {"31/02/2026", "", "31/02/2026", true},
        {"01/01/2026", "31/09/2026", "31/09/2026", false},
        {"32/01/2026", "31/12/2026", "32/01/2026", true},
        {"01/01/2026", "hoy", "hoy", false},
        // Empty dates set no bound: accepted.
        {"", "", "", false},
        {"01/01/2026", "28/02/2026", "", false},
    };
    for (const Dialogo &dialogo : dialogos()) {
        for (const Caso &c : casos) {
            SCOPED_TRACE(std::string(dialogo.nombre) + " " + c.desde + " - " + c.hasta);
            ui->clearShown();
            std::unique_ptr<TDlgRango> d = dialogo.crea();
            d->show();
            QApplication::setActiveWindow(d.get());
            QApplication::processEvents();
            d->desdefecha->setText(QString::fromUtf8(c.desde));
            d->hastafecha->setText(QString::fromUtf8(c.hasta));
            if (*c.rechazada) {
                ui->answerMessage(MessageButton::Ok);
                EXPECT_FALSE(d->consultar());
                EXPECT_EQ(ui->messages().value(0).section(": ", 1),
                          QString("'%1' no es una fecha válida").arg(QString::fromUtf8(c.rechazada)));
                EXPECT_EQ(QApplication::focusWidget(), c.endesde ? d->desdefecha : d->hastafecha);
            } else {
                EXPECT_TRUE(d->consultar());
                EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join('|').toStdString();
            }
        }
    }
}

TEST_F(RangoFechasTest, AlSalirDeLaFechaSeAvisa)
{
    for (const Dialogo &dialogo : dialogos()) {
        SCOPED_TRACE(dialogo.nombre);
        ui->clearShown();
        std::unique_ptr<TDlgRango> d = dialogo.crea();
        d->show();
        QApplication::setActiveWindow(d.get());
        QApplication::processEvents();
        d->desdefecha->setFocus();
        d->desdefecha->setText("31/02/2026");
        ui->answerMessage(MessageButton::Ok);
        d->hastafecha->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(ui->messages().value(0).section(": ", 1), "'31/02/2026' no es una fecha válida");
        EXPECT_EQ(QApplication::focusWidget(), d->desdefecha);
        // A right date, or none, passes without a word.
        d->desdefecha->setText("28/02/2026");
        d->hastafecha->setFocus();
        QApplication::processEvents();
        d->hastafecha->clear();
        d->desdefecha->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(ui->messages().size(), 1);
    }
}

// A report dialog reads through cursors of its own: an open browse of any
// table it reads keeps its range, its order and its row.
TEST_F(RangoFechasTest, NingunaVentanaAbiertaPierdeSuFiltro)
{
    fila(dm1->cli, {{"Codigo", 2}, {"Nombre", "MARTINEZ RUIZ, JOSE"}});
    fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 1}, {"Cliente", 1}, {"Fecha", QDate(2026, 3, 1)}});
    fila(dm1->alb, {{"Serie", "B"}, {"Albaran", 1}, {"Cliente", 1}, {"Fecha", QDate(2026, 3, 1)}});
    // What the browses have set: a range on each table, and the tenants by name.
    const QList<QPair<engine::Table *, QVariant>> rangos = {
        {dm1->alb, QVariantList{"A"}}, {dm1->pen, 1}, {dm1->penp, 1}, {dm1->fpro, 1},
        {dm1->vivien, 7}, {dm1->pro, 3}, {dm1->congi, 2}};
    for (const auto &[t, valor] : rangos)
        t->setRange(valor, valor);
    dm1->cli->setIndexName("INOMBRE");
    ASSERT_TRUE(dm1->cli->locate("Codigo", 2));
    auto comprobar = [&] {
        for (const auto &[t, valor] : rangos)
            EXPECT_TRUE(t->hasRange()) << t->name().toStdString();
        EXPECT_EQ(dm1->alb->recordCount(), 1);
        EXPECT_EQ(dm1->cli->indexName(), "INOMBRE");
        EXPECT_EQ(dm1->cli->fieldByName("Codigo").asInteger(), 2);
    };
    std::vector<std::pair<std::string, std::function<std::unique_ptr<QWidget>()>>> todos;
    for (const Dialogo &dialogo : dialogos())
        todos.push_back({dialogo.nombre, dialogo.crea});
    todos.push_back({"Modelo 347", [] { return std::make_unique<Tsuprep>(); }});
    for (const auto &[nombre, crea] : todos) {
        SCOPED_TRACE(nombre);
        std::unique_ptr<QWidget> d = crea();
        d->show();
        QApplication::setActiveWindow(d.get());
        QApplication::processEvents();
        comprobar();
    }
}

} // namespace

