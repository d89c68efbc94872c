// Creation of the shared folder (with the rows the program ships) and of an
// empty company folder from the declared layouts.
#include "tablas.h"

#include "engine/database.h"
#include "engine/dbffile.h"
#include "engine/engineerror.h"
#include "engine/missingindexes.h"
#include "engine/table.h"

#include "common/carpetas.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>

namespace tablas {

namespace {

struct Capitulo {
    int codigo;
    const char *titulo;
};

struct Entrada {
    int padre;
    const char *titulo;
    const char *procedimiento;  // keyword of a built-in report
};

// Chapters of the reports menu and their built-in entries.
const Capitulo capitulos[] = {
    {1, "Listados"},
    {2, "Facturación"},
    {3, "Cobros y pagos"},
    {4, "Impuestos"},
};

const Entrada entradas[] = {
    {1, "Listado de clientes", "Clientes"},
    {1, "Listado de conceptos", "Conceptos"},
    {1, "Listado de proveedores", "Proveedores"},
    {2, "Facturas emitidas", "Facturas"},
    {2, "Facturas de proveedores", "factuprov"},
    {2, "Gastos por grupos", "gastos"},
    {3, "Cobros pendientes", "Cobpen"},
    {3, "Pagos pendientes", "Pagpen"},
    {4, "347. Compras - Ventas superiores a...", "Ventasup"},
    {4, "Iva Soportado - Repercutido", "Soprep"},
};

QString dbfPath(const QString &folder, const QString &fileName)
{
    // An existing file is found whatever the case of its name.
    const QDir dir(folder);
    for (const QString &entry : dir.entryList(QDir::Files))
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return dir.filePath(fileName);
}

// All tables of a folder in one transaction: a folder is complete or untouched.
void crearTablas(engine::Database &db, const QList<engine::TableSchema> &schemas)
{
    engine::Transaction tr(db);
    for (const engine::TableSchema &s : schemas)
        if (!db.tableExists(s.name()))
            db.createTable(s);
    tr.commit();
}

// The declared tables the folder lacks.
QList<engine::TableSchema> tablasquefaltan(engine::Database &db, const QList<engine::TableSchema> &schemas)
{
    QList<engine::TableSchema> faltan;
    for (const engine::TableSchema &s : schemas)
        if (!db.tableExists(s.name()))
            faltan << s;
    return faltan;
}

bool faltaopcion(engine::Database &db)
{
    for (const QString &titulo : titulosopciones())
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM opciones WHERE UPPER(Titulo) = UPPER(?)"), {titulo})
                .toInt()
            == 0)
            return true;
    return false;
}

// One row of a shipped table: field names and values in pairs.
void inserta(engine::Database &db, const QString &table, const QList<QPair<const char *, QVariant>> &valores)
{
    QStringList campos, marcas;
    QVariantList datos;
    for (const auto &[campo, valor] : valores) {
        campos << QString::fromLatin1(campo);
        marcas << QStringLiteral("?");
        datos << valor;
    }
    db.execute(QStringLiteral("INSERT INTO \"%1\"(%2) VALUES(%3)").arg(table, campos.join(u','), marcas.join(u',')),
               datos);
}

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

void menuinformes(engine::Database &db, const QSet<QString> &creadas)
{
    if (creadas.contains(QStringLiteral("infor")))
        for (const Capitulo &c : capitulos)
            inserta(db, QStringLiteral("infor"), {{"CODIGO", c.codigo}, {"TITULO", u8(c.titulo)}});
    if (creadas.contains(QStringLiteral("infor1"))) {
        QHash<int, int> siguiente;
        for (const Entrada &e : entradas)
            inserta(db, QStringLiteral("infor1"),
                    {{"PADRE", e.padre}, {"Auto", ++siguiente[e.padre]}, {"TITULO", u8(e.titulo)},
                     {"PROCEDIMIENTO", u8(e.procedimiento)}});
    }
}

// What a new company needs before it can bill, copied with the shared
// folder: payment forms (the first one is the cash form), billing concepts,
// expense groups, the cash and bank accounts and the accounting settings, on
// the general accounting plan with nine-digit subaccounts. Each office then
// adapts them in its own windows.
void tablasiniciales(engine::Database &db, const QSet<QString> &creadas)
{
    const auto si = [&creadas](const char *tabla) { return creadas.contains(QString::fromLatin1(tabla).toLower()); };
    const QString S = QStringLiteral("S"), N = QStringLiteral("N");

    if (si("fpago")) {
        struct Forma {
            const char *nombre;
            const char *caja;
            const char *cuenta;
        };
        const Forma formas[] = {
            {"CONTADO", "S", "570000000"},
            {"RECIBO DOMICILIADO", "N", "572000000"},
            {"TRANSFERENCIA BANCARIA", "N", "572000000"},
        };
        int codigo = 0;
        for (const Forma &f : formas)
            inserta(db, QStringLiteral("fpago"),
                    {{"Codigo", ++codigo}, {"Nombre", u8(f.nombre)}, {"Tipo", QStringLiteral("P")},
                     {"Importefijo", 0}, {"Dias", 0}, {"Porcenapla1", 100}, {"Diasapla1", 0}, {"Plazos", 0},
                     {"Contable", u8(f.cuenta)}, {"Caja", u8(f.caja)}});
    }
    if (si("Familias")) {
        // Letting a dwelling is exempt from VAT and the tenant withholds no
        // IRPF; letting premises bears both.
        struct Concepto {
            const char *nombre;
            const char *iva;
            const char *irpf;
        };
        const Concepto conceptos[] = {
            {"Alquiler de vivienda", "N", "N"},
            {"Alquiler de local comercial", "S", "S"},
            {"Alquiler de plaza de garaje", "S", "N"},
            {"Gastos de comunidad", "N", "N"},
            {"Suministros", "S", "N"},
        };
        int codigo = 0;
        for (const Concepto &c : conceptos)
            inserta(db, QStringLiteral("Familias"),
                    {{"Codigo", ++codigo}, {"Nombre", u8(c.nombre)}, {"Pvp", 0}, {"Iva", u8(c.iva)},
                     {"Irpf", u8(c.irpf)}, {"Contable", QStringLiteral("705000000")}});
    }
    if (si("conceptosgi")) {
        const char *const grupos[][2] = {
            {"Reparaciones y conservación", "622000000"}, {"Servicios profesionales", "623000000"},
            {"Primas de seguros", "625000000"},           {"Suministros", "628000000"},
            {"Otros servicios", "629000000"},             {"Tributos", "631000000"},
        };
        int codigo = 0;
        for (const auto &g : grupos)
            inserta(db, QStringLiteral("conceptosgi"),
                    {{"Codigo", ++codigo}, {"Des", u8(g[0])}, {"Gi", QStringLiteral("G")}, {"Contable", u8(g[1])}});
    }
    if (si("cuentas")) {
        inserta(db, QStringLiteral("cuentas"), {{"CODIGO", QStringLiteral("570000000")}, {"NOMBRE", u8("Caja, euros")}});
        inserta(db, QStringLiteral("cuentas"), {{"CODIGO", QStringLiteral("572000000")}, {"NOMBRE", u8("Bancos")}});
    }
    if (si("contable")) {
        inserta(db, QStringLiteral("contable"),
                {{"CAJA", QStringLiteral("570000000")}, {"VENTAS", QStringLiteral("705000000")},
                 {"PUENTE", QStringLiteral("629000000")}, {"Exento", QStringLiteral("705000000")},
                 {"CLIENTES", QStringLiteral("430")}, {"PROVEEDORES", QStringLiteral("400")},
                 {"IVA16", QStringLiteral("477000021")}, {"IVA7", QStringLiteral("477000010")},
                 {"IVA4", QStringLiteral("477000004")}, {"Irpfv", QStringLiteral("473000000")},
                 {"Ivas16", QStringLiteral("472000021")}, {"Ivas07", QStringLiteral("472000010")},
                 {"Ivas04", QStringLiteral("472000004")}, {"Ivar1", QStringLiteral("472100052")},
                 {"Ivar2", QStringLiteral("472100014")}, {"Ivar3", QStringLiteral("472100005")},
                 {"Irpfc", QStringLiteral("475100000")}, {"FCLI", S}, {"FPRO", S}, {"Fcobros", S},
                 {"Fpagos", S}, {"FCAJA", N}, {"CLAVE", 1}});
    }
}

void prepararCarpeta(const QString &folder)
{
    if (const QString error = preparacarpeta(folder); !error.isEmpty())
        throw engine::EngineError(engine::FileError, error);
}

} // namespace

engine::TableSchema esquema(const QString &fileName)
{
    const QString name = engine::tableSqlName(fileName);
    for (const auto &list : {tablascompartidas(), tablasempresa()})
        for (const engine::TableSchema &s : list)
            if (s.name().compare(name, Qt::CaseInsensitive) == 0)
                return s;
    return {};
}

QStringList completaindices(engine::Database &db)
{
    QStringList anadidos;
    for (const engine::TableSchema &s : tablasempresa()) {
        if (!db.tableExists(s.name()))
            continue;
        for (const QString &indice : engine::addMissingIndexes(db, s))
            anadidos << s.name() + QLatin1Char('.') + indice;
    }
    return anadidos;
}

void completaopciones(engine::Database &db)
{
    const QStringList titulos = titulosopciones();
    const auto falta = [&db](const QString &titulo) {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM opciones WHERE UPPER(Titulo) = UPPER(?)"), {titulo})
                   .toInt()
            == 0;
    };
    // Joins the caller's transaction when there is one; on its own it takes
    // the folder's write lock only when a title is missing (every start
    // comes here).
    std::optional<engine::Transaction> tr;
    if (!db.inTransaction()) {
        if (std::none_of(titulos.cbegin(), titulos.cend(), falta))
            return;
        tr.emplace(db);
    }
    double siguiente = db.scalar(QStringLiteral("SELECT MAX(Opcion) FROM opciones")).toDouble();
    for (const QString &titulo : titulos) {
        if (!falta(titulo))
            continue;
        db.execute(QStringLiteral("INSERT INTO opciones(Opcion, Titulo) VALUES(?, ?)"), {++siguiente, titulo});
    }
    if (tr)
        tr->commit();
}

void crearcarpetacompartida(const QString &folder)
{
    prepararCarpeta(folder);
    auto db = engine::Database::open(folder);
    const QList<engine::TableSchema> declaradas = tablascompartidas() + tablasempresa();
    // Every start comes here: a complete folder is only read, so that a
    // folder the user may only read still opens.
    if (tablasquefaltan(*db, declaradas).isEmpty() && !faltaopcion(*db))
        return;

    // Another workstation may be doing the same on a new folder: what is
    // missing is decided again under the folder's write lock.
    engine::Transaction tr(*db);
    QSet<QString> creadas;
    for (const engine::TableSchema &s : tablasquefaltan(*db, declaradas)) {
        db->createTable(s);
        creadas << s.name().toLower();
    }
    completaopciones(*db);
    // Shipped rows go only into the tables made now: a table that exists
    // keeps its rows, and stays empty when it was emptied on purpose.
    menuinformes(*db, creadas);
    tablasiniciales(*db, creadas);
    tr.commit();
}

void crearcarpetaempresa(const QString &folder)
{
    prepararCarpeta(folder);
    auto db = engine::Database::open(folder);
    crearTablas(*db, tablasempresa());
    const QString xdiario = dbfPath(folder, QString::fromLatin1(ficheroxdiario));
    if (!QFileInfo::exists(xdiario))
        engine::DbfFile::create(xdiario, camposxdiario());
    const QString xsubcta = dbfPath(folder, QString::fromLatin1(ficheroxsubcta));
    if (!QFileInfo::exists(xsubcta))
        engine::DbfFile::create(xsubcta, camposxsubcta());
}

void parametrosiniciales(const QString &folder, const QString &nombre)
{
    auto db = engine::Database::open(folder);
    engine::Transaction tr(*db);
    // The accounting settings window and the link work on the table's one
    // row: without the shared folder's, the company gets one with no accounts.
    if (db->scalar(QStringLiteral("SELECT COUNT(*) FROM contable")).toInt() == 0)
        inserta(*db, QStringLiteral("contable"), {{"CLAVE", 1}});
    if (db->scalar(QStringLiteral("SELECT COUNT(*) FROM PARAMS")).toInt() == 0) {
        inserta(*db, QStringLiteral("PARAMS"),
                {
                    {"NOMBRE", nombre.left(40)}, {"VAL_EURO", 166.386}, {"ALBARAN", 1}, {"FACTURAA", 1},
                    {"FACTURAB", 1}, {"FACTURAC", 1}, {"FACTURAD", 1}, {"CLIENTE", 1}, {"IVAN", 21},
                    {"IVAR", 10}, {"IVAS", 4},
                    // The cash account of its accounting settings.
                    {"CAJA", db->scalar(QStringLiteral("SELECT CAJA FROM contable ORDER BY CLAVE LIMIT 1"))},
                    // A letting office is not under the equivalence surcharge:
                    // its supplier invoices carry none until the rates are set.
                    {"Re1", 0}, {"Re2", 0}, {"Re3", 0}, {"Irpf", 19}, {"Ivav", 21},
                    {"Decimalesp", 2}, {"Decimalest", 2}, {"CODIGO", 1},
                    // Series A and B with VAT and IRPF, C and D without.
                    {"Ivasa", QStringLiteral("S")}, {"Ivasb", QStringLiteral("S")},
                    {"Ivasc", QStringLiteral("N")}, {"Ivasd", QStringLiteral("N")},
                    {"Irpfa", QStringLiteral("S")}, {"Irpfb", QStringLiteral("S")},
                    {"Irpfc", QStringLiteral("N")}, {"Irpfd", QStringLiteral("N")},
                });
    }
    tr.commit();
}

} // namespace tablas
