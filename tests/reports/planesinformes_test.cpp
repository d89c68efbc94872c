// The range reports read their rows in the order an index gives: SQLite
// never sorts the whole selection before the first row comes, so the first
// page of a large company does not wait for it. The parts they read after
// their first page (the rows after a row, on each term of the order, its
// value null or not) go through the same index, from the row on. SQLite keeps no statistics
// here, so the plan a small company gets is the plan of a large one. A
// company written before the reports' indexes gets them when opened, and
// its plans are then the same.
#include "informesfixture.h"

#include "reports/frasgrup.h"
#include "reports/frasprov.h"
#include "reports/pen1dlg.h"
#include "reports/repivasr.h"
#include "reports/repsup.h"

#include "shell/datos.h"
#include "shell/tablas.h"

#include "engine/database.h"
#include "engine/query.h"
#include "engine/table.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>

#include <functional>
#include <memory>

using informestest::InformesTest;

namespace {

// The dialogs' query texts and parameters, for their plans.
template <class Dialogo>
class ConPlan : public Dialogo {
public:
    using Dialogo::orden;
    using Dialogo::parametros;
    using Dialogo::sql;
};

struct Consulta {
    QString sql;
    QVariantMap parametros;
    // The queries of the parts after the first page, as the report reads
    // them (none for a report that reads every row before its first page):
    // for each term of the order, the rows after a row whose term has a
    // value, then after one whose term is null.
    QStringList partes;
};

// The queries of the parts of a dialog's report, for each term of its
// order with a value and with null.
template <class Dialogo>
QStringList partes(const Dialogo &d)
{
    QStringList p;
    const QList<TerminoOrden> orden = d.orden();
    for (int t = 0; t < orden.size(); ++t)
        for (bool nulo : {false, true})
            p << d.sql(condicionsiguientes(orden, t, nulo)) + " limit :rows";
    return p;
}

// The plan SQLite gives a query, one step a line.
QString plan(const Consulta &c)
{
    engine::Query q;
    q.setDatabaseName(aliasempresa);
    q.setSql("explain query plan " + c.sql);
    for (auto it = c.parametros.begin(); it != c.parametros.end(); ++it)
        q.setParam(it.key(), it.value());
    const std::unique_ptr<engine::QueryCursor> cursor = q.openCursor();
    QString pasos;
    for (; !cursor->eof(); cursor->next())
        pasos += cursor->value(cursor->fieldIndex("detail")).toString() + "\n";
    return pasos;
}

// A dialog as the reports menu shows it, set up as the case says, and its
// query.
template <class Dialogo>
Consulta consulta(const std::function<void(Dialogo &)> &prepara = {})
{
    ConPlan<Dialogo> d;
    d.show();
    QApplication::processEvents();
    if (prepara)
        prepara(d);
    return {d.sql(), d.parametros(), partes(d)};
}

// The books of dates: their query with the dates of the dialog.
template <class Dialogo>
Consulta libro(int tipo)
{
    Dialogo d;
    d.show();
    QApplication::processEvents();
    d.setTipo(tipo);
    QDate desde, hasta;
    EXPECT_TRUE(d.fechas(desde, hasta));
    Consulta c{d.sql(), {{"fecha1", desde}, {"fecha2", hasta}}, {}};
    if constexpr (requires { d.orden(); })
        c.partes = partes(d);
    return c;
}

struct Caso {
    const char *nombre;
    // The index whose order serves the query.
    const char *indice;
    std::function<Consulta()> consulta;
};

const Caso casos[] = {
    // 1
    {"cobros pendientes, todos los inmuebles", "vivcli", [] { return consulta<Tdlgpen1>(); }},
    // 2
    {"cobros pendientes, unos inmuebles", "vivcli",
     [] {
         return consulta<Tdlgpen1>([](Tdlgpen1 &d) {
             d.mviv1->setText("7");
             d.mviv2->setText("8");
         });
     }},
    // 3
    {"cobros pendientes, un inquilino", "vivcli",
     [] {
         return consulta<Tdlgpen1>([](Tdlgpen1 &d) {
             d.mcli1->setText("2");
             d.mcli2->setText("2");
         });
     }},
    // 4
    {"pagos pendientes", "pencli", [] { return consulta<Tdlgpenp1>(); }},
    // 5
    {"facturas de proveedores, fecha de registro", "provfec", [] { return consulta<Tprovfras>(); }},
    // 6
    {"facturas de proveedores, fecha del documento", "provfecfra",
     [] { return consulta<Tprovfras>([](Tprovfras &d) { d.setOrdenfecha(1); }); }},
    // 7
    {"iva repercutido", "fecserie", [] { return libro<Tsivarep>(TDlgFechasTipo::Ventas); }},
    // 8
    {"iva soportado", "fecorden", [] { return libro<Tsivarep>(TDlgFechasTipo::Compras); }},
    // 9
    {"347 ventas", "fecserie", [] { return libro<Tsuprep>(TDlgFechasTipo::Ventas); }},
    // 10
    {"347 compras", "fecorden", [] { return libro<Tsuprep>(TDlgFechasTipo::Compras); }},
    // 11
    {"gastos por grupo", "gastogrupo", [] { return consulta<Tgrupfrasdlg>(); }},
    // 12
    {"gastos por inmueble", "gastoinmueble",
     [] { return consulta<Tgrupfrasdlg>([](Tgrupfrasdlg &d) { d.setAgrupacion(1); }); }},
    // 13
    {"gastos consolidados", "gastogrupo",
     [] { return consulta<Tgrupfrasdlg>([](Tgrupfrasdlg &d) { d.vcons->setChecked(true); }); }},
    // 14
    {"gastos por inmueble, unos inmuebles", "gastoinmueble",
     [] {
         return consulta<Tgrupfrasdlg>([](Tgrupfrasdlg &d) {
             d.setAgrupacion(1);
             d.mviv1->setText("7");
             d.mviv2->setText("8");
         });
     }},
    // 15
    {"gastos por grupo, un grupo, resumido", "gastogrupo",
     [] {
         return consulta<Tgrupfrasdlg>([](Tgrupfrasdlg &d) {
             d.setTipo(1);
             d.mcli1->setText("2");
             d.mcli2->setText("2");
         });
     }},
};

class PlanesInformesTest : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        parametros();
        for (int c = 1; c <= 3; ++c)
            fila(dm1->cli, {{"Codigo", c}, {"Nombre", QString("INQUILINO %1").arg(c)}});
        for (int c : {7, 8, 9})
            fila(dm1->vivien, {{"Codigo", c}, {"Descipcion", QString("PISO %1").arg(c)}});
    }

    static void compruebaplanes()
    {
        for (const Caso &c : casos) {
            SCOPED_TRACE(c.nombre);
            const Consulta consulta = c.consulta();
            QList<Consulta> todas{consulta};
            for (const QString &parte : consulta.partes) {
                // The last row's values bound as a part binds them; the
                // plan does not depend on them.
                QVariantMap p = consulta.parametros;
                for (int k = 1; k <= 6; ++k)
                    p.insert(QString("last%1").arg(k), 1);
                p.insert("rows", 5000);
                todas << Consulta{parte, p, {}};
            }
            EXPECT_FALSE(consulta.partes.isEmpty());
            for (int i = 0; i < todas.size(); ++i) {
                const Consulta &q = todas.at(i);
                const QString p = plan(q);
                EXPECT_FALSE(p.contains("TEMP B-TREE")) << qPrintable(q.sql) << "\n" << qPrintable(p);
                // Once a part holds both the group and the property equal,
                // either expense index gives the rest in the same order.
                const bool ambos = i > 0 && (i - 1) / 2 >= 2 && QString(c.indice).startsWith("gasto");
                const QString indice = ambos ? QString("(?:gastogrupo|gastoinmueble)") : QString(c.indice);
                const QRegularExpression busca(QString("(SEARCH|SCAN) \\w+ USING (COVERING )?INDEX \\w+\\$%1( \\((.*)\\))?\n")
                                                   .arg(indice));
                const QRegularExpressionMatch m = busca.match(p);
                EXPECT_TRUE(m.hasMatch()) << qPrintable(q.sql) << "\n" << qPrintable(p);
                if (i == 0 || !m.hasMatch())
                    continue;
                // A part seeks its row in the index: the terms before its
                // own equal, its own past the row's.
                // (A rowid is never null: after a null one, nothing.)
                const int termino = (i - 1) / 2;
                const bool nulo = (i - 1) % 2 == 1;
                const bool fila = termino == int(consulta.partes.size()) / 2 - 1;
                const QString busqueda = m.captured(4);
                EXPECT_EQ(busqueda.count("=?"), termino) << qPrintable(q.sql) << "\n" << qPrintable(p);
                if (!(nulo && fila)) {
                    EXPECT_EQ(busqueda.count(">?"), 1) << qPrintable(q.sql) << "\n" << qPrintable(p);
                }
            }
        }
    }
};

TEST_F(PlanesInformesTest, CadaInformeLeeEnElOrdenDeUnIndice)
{
    compruebaplanes();
}

TEST_F(PlanesInformesTest, UnaEmpresaAnteriorRecibeLosIndicesAlAbrirse)
{
    const QString carpeta = dm1->alb->database().filePath().section('/', 0, -2);
    liberardm1();
    const QList<QPair<QString, QString>> nuevos = {
        {"pendient", "vivcli"}, {"CABALB", "fecserie"}, {"FRAPROV", "provfec"},
        {"FRAPROV", "provfecfra"}, {"FRAPROV", "fecorden"}, {"FRAPROV", "gastogrupo"},
        {"FRAPROV", "gastoinmueble"}};
    {
        // The tables as an earlier version wrote them, with rows.
        auto db = engine::Database::open(carpeta);
        for (const QString tabla : {"pendient", "CABALB", "FRAPROV"}) {
            QJsonObject raiz = QJsonDocument::fromJson(tablas::esquema(tabla).toJson()).object();
            QJsonArray indices;
            for (const QJsonValue &i : raiz["indexes"].toArray())
                if (!nuevos.contains({tabla, i.toObject()["name"].toString()}))
                    indices.append(i);
            raiz["indexes"] = indices;
            db->dropTable(tabla);
            db->createTable(engine::TableSchema::fromJson(QJsonDocument(raiz).toJson()));
        }
        db->execute("INSERT INTO pendient(Autonum, Cliente, Vto, Pendiente) VALUES(1, 2, '2026-01-05', 10), "
                    "(2, 1, '2026-01-05', 20)");
        db->execute("INSERT INTO CABALB(Serie, Albaran, Fecha, Cliente) VALUES('A', 1, '2026-01-05', 1)");
        db->execute("INSERT INTO FRAPROV(Orden, Fecha, Fechafra, PROVEEDOR) VALUES(1, '2026-01-05', "
                    "'2026-01-04', 1)");
        for (const auto &[tabla, indice] : nuevos)
            ASSERT_FALSE(db->schema(tabla).findIndex(indice));
        // Opened as the company selection opens it.
        QStringList esperados;
        for (const auto &[tabla, indice] : nuevos)
            esperados << tabla + "." + indice;
        QStringList anadidos = tablas::completaindices(*db);
        anadidos.sort();
        esperados.sort();
        EXPECT_EQ(anadidos, esperados);
        EXPECT_TRUE(tablas::completaindices(*db).isEmpty());
    }
    creardm1();
    compruebaplanes();
}

} // namespace
