// The issued-invoices dialog reads a wide range in the order of the key and
// a narrow one through the index of its column: the same rows, in the same
// order, with the same totals either way, as when SQLite alone chose.
#include "informesfixture.h"

#include "reports/frascli.h"

#include "shell/datos.h"

#include "engine/query.h"
#include "engine/table.h"

#include <QApplication>
#include <QLineEdit>

using informestest::InformesTest;

namespace {

// The dialog's query text and parameters, for its plan.
class Clifras : public Tclifras {
public:
    using Tclifras::orden;
    using Tclifras::parametros;
    using Tclifras::sql;
};

class OrdenRangoTest : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        parametros();
        for (int c = 1; c <= 4; ++c)
            fila(dm1->cli, {{"Codigo", c}, {"Nombre", QString("INQUILINO %1").arg(c)}});
        fila(dm1->vivien, {{"Codigo", 7}, {"Descipcion", "PISO MAYOR 12"}});
        fila(dm1->vivien, {{"Codigo", 9}, {"Descipcion", "LOCAL SOL 3"}});
        // Numbers out of the order of dates and tenants, two series, some
        // invoices without a property (none given, or 0).
        for (int k = 0; k < 24; ++k) {
            QVariantMap v{{"Serie", k % 3 ? "A" : "B"}, {"Albaran", 100 + (k * 7) % 24},
                          {"Cliente", 1 + (k * 5) % 4}, {"Nombre", "INQUILINO"},
                          {"Fecha", QDate(2026, 1 + k % 12, 1 + k)}, {"Base1", 100.0 + k}, {"Iva1", 21},
                          {"Base0", k % 5 ? 0.0 : 3.5}, {"Birpf", k % 4 ? 0.0 : 100.0 + k}, {"Re1", 19}};
            if (k % 6)
                v.insert("Inmueble", k % 6 == 1 ? 0 : (k % 2 ? 7 : 9));
            fila(dm1->alb, v);
        }
    }

    void TearDown() override
    {
        TDlgRango::umbralrango = umbral;
        InformesTest::TearDown();
    }

public:
    struct Rango {
        const char *nombre;
        const char *desdefecha, *hastafecha, *cli1, *cli2, *viv1, *viv2;
        int serie;
    };

protected:

    static void aplica(Clifras &d, const Rango &r)
    {
        d.show();
        QApplication::processEvents();
        d.setSerie(r.serie);
        d.desdefecha->setText(QString::fromUtf8(r.desdefecha));
        d.hastafecha->setText(QString::fromUtf8(r.hastafecha));
        d.mcli1->setText(QString::fromUtf8(r.cli1));
        d.mcli2->setText(QString::fromUtf8(r.cli2));
        d.mviv1->setText(QString::fromUtf8(r.viv1));
        d.mviv2->setText(QString::fromUtf8(r.viv2));
    }

    // The report's rows: series, number and total of each.
    static QStringList filas(const Rango &r)
    {
        Clifras d;
        aplica(d, r);
        EXPECT_TRUE(d.consultar());
        QStringList filas;
        FilasConsulta *f = d.datos();
        for (f->first(); !f->eof(); f->next())
            filas << QString("%1 %2 %3")
                         .arg(f->value("Serie").toString(), f->value("Albaran").toString(),
                              QString::number(f->value("total").toDouble(), 'f', 2));
        return filas;
    }

    // The plan SQLite gives the dialog's query, one step a line; with
    // parte, that of the rows after a row on the order's term parte / 2
    // (its value null when parte is odd), as the report's parts read them.
    static QString plan(const Rango &r, int parte = -1)
    {
        Clifras d;
        aplica(d, r);
        engine::Query q;
        q.setDatabaseName(aliasempresa);
        QVariantMap p = d.parametros();
        if (parte < 0) {
            q.setSql("explain query plan " + d.sql());
        } else {
            q.setSql("explain query plan " + d.sql(condicionsiguientes(d.orden(), parte / 2, parte % 2))
                     + " limit :rows");
            for (int k = 1; k <= parte / 2 + 1; ++k)
                p.insert(QString("last%1").arg(k), 1);
            p.insert("rows", 5000);
        }
        for (auto it = p.begin(); it != p.end(); ++it)
            q.setParam(it.key(), it.value());
        const std::unique_ptr<engine::QueryCursor> c = q.openCursor();
        QString pasos;
        for (; !c->eof(); c->next())
            pasos += c->value(c->fieldIndex("detail")).toString() + "\n";
        return pasos;
    }

    const int umbral = TDlgRango::umbralrango;
};

const OrdenRangoTest::Rango rangos[] = {
    {"todo, todas las series", "", "31/12/2026", "1", "4", "7", "9", 4},
    {"todo, serie A", "", "31/12/2026", "1", "4", "7", "9", 0},
    {"un inquilino", "", "31/12/2026", "3", "3", "7", "9", 4},
    {"un inquilino, serie A", "", "31/12/2026", "3", "3", "7", "9", 0},
    {"unos meses", "01/03/2026", "31/05/2026", "1", "4", "7", "9", 4},
    {"un inmueble", "", "31/12/2026", "1", "4", "9", "9", 0},
    {"nada", "", "31/12/2026", "5", "8", "7", "9", 4},
};

TEST_F(OrdenRangoTest, LasMismasFilasAnchoOEstrecho)
{
    for (const Rango &r : rangos) {
        SCOPED_TRACE(r.nombre);
        // SQLite alone chooses the plan, as before.
        TDlgRango::umbralrango = 0;
        const QStringList antes = filas(r);
        // Every range counted as wide, then every one as narrow.
        TDlgRango::umbralrango = 1;
        EXPECT_EQ(filas(r), antes);
        TDlgRango::umbralrango = 1000;
        EXPECT_EQ(filas(r), antes);
        EXPECT_EQ(antes.isEmpty(), std::string(r.nombre) == "nada");
    }
    // The order is the series and the number, whatever the plan.
    TDlgRango::umbralrango = 1;
    const QStringList todas = filas(rangos[0]);
    ASSERT_EQ(todas.size(), 24);
    EXPECT_EQ(todas.first(), "A 101 129.47");
    EXPECT_EQ(todas.last(), "B 121 124.63");
}

TEST_F(OrdenRangoTest, UnRangoAnchoNoOrdenaLasFilas)
{
    TDlgRango::umbralrango = 7;
    // The parts after the first page as well, on each term of the key
    // (series, number, rowid), its value null or not.
    for (const Rango &r : {rangos[0], rangos[1]}) {
        for (int parte = -1; parte < 6; ++parte) {
            SCOPED_TRACE(QString("%1, parte %2").arg(r.nombre).arg(parte).toStdString());
            const QString p = plan(r, parte);
            EXPECT_FALSE(p.contains("TEMP B-TREE")) << qPrintable(p);
            EXPECT_TRUE(p.contains("primary")) << qPrintable(p);
        }
    }
    // A narrow range is found through its column's index, its parts too.
    for (const Rango &r : {rangos[2], rangos[3]}) {
        for (int parte = -1; parte < 6; ++parte) {
            SCOPED_TRACE(QString("%1, parte %2").arg(r.nombre).arg(parte).toStdString());
            const QString p = plan(r, parte);
            EXPECT_TRUE(p.contains("icliente")) << qPrintable(p);
        }
    }
    const QString meses = plan(rangos[4]);
    EXPECT_TRUE(meses.contains("fec")) << qPrintable(meses);
}

} // namespace
