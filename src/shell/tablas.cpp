// Creation of the shared folder (with the rows the program ships) and of an
// empty company folder from the declared layouts.
#include "tablas.h"

#include "engine/database.h"
#include "engine/dbffile.h"
#include "engine/engineerror.h"
#include "engine/missingindexes.h"
#include "engine/table.h"

#include <QDir>
#include <QFileInfo>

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

bool vacia(engine::Database &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toInt() == 0;
}

void prepararCarpeta(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw engine::EngineError(engine::FileError,
                                  QStringLiteral("Cannot create the folder %1").arg(folder));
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
    crearTablas(*db, tablascompartidas());

    engine::Transaction tr(*db);
    completaopciones(*db);
    if (vacia(*db, QStringLiteral("infor"))) {
        for (const Capitulo &c : capitulos)
            db->execute(QStringLiteral("INSERT INTO infor(CODIGO, TITULO) VALUES(?, ?)"),
                        {c.codigo, QString::fromUtf8(c.titulo)});
    }
    if (vacia(*db, QStringLiteral("infor1"))) {
        QHash<int, int> siguiente;
        for (const Entrada &e : entradas)
            db->execute(QStringLiteral(
                            "INSERT INTO infor1(PADRE, Auto, TITULO, PROCEDIMIENTO) VALUES(?, ?, ?, ?)"),
                        {e.padre, ++siguiente[e.padre], QString::fromUtf8(e.titulo),
                         QString::fromUtf8(e.procedimiento)});
    }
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
    if (db->scalar(QStringLiteral("SELECT COUNT(*) FROM PARAMS")).toInt() > 0)
        return;
    const QList<QPair<const char *, QVariant>> valores = {
        {"NOMBRE", nombre.left(40)}, {"VAL_EURO", 166.386}, {"ALBARAN", 1}, {"FACTURAA", 1},
        {"FACTURAB", 1}, {"FACTURAC", 1}, {"FACTURAD", 1}, {"CLIENTE", 1}, {"IVAN", 21}, {"IVAR", 10},
        {"IVAS", 4}, {"Re1", 5.2}, {"Re2", 1.4}, {"Re3", 0.5}, {"Irpf", 19}, {"Ivav", 21},
        {"Decimalesp", 2}, {"Decimalest", 2}, {"CODIGO", 1},
        // Series A and B with VAT and IRPF, C and D without.
        {"Ivasa", QStringLiteral("S")}, {"Ivasb", QStringLiteral("S")}, {"Ivasc", QStringLiteral("N")},
        {"Ivasd", QStringLiteral("N")}, {"Irpfa", QStringLiteral("S")}, {"Irpfb", QStringLiteral("S")},
        {"Irpfc", QStringLiteral("N")}, {"Irpfd", QStringLiteral("N")},
    };
    QStringList campos, marcas;
    QVariantList datos;
    for (const auto &[campo, valor] : valores) {
        campos << QString::fromLatin1(campo);
        marcas << QStringLiteral("?");
        datos << valor;
    }
    db->execute(QStringLiteral("INSERT INTO PARAMS(%1) VALUES(%2)").arg(campos.join(u','), marcas.join(u',')),
                datos);
}

} // namespace tablas
