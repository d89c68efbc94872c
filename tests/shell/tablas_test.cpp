// The declared tables: shipped rows of the shared folder, the indexes other
// windows select by name, the accounting package's file layouts, defaults.
#include "shellfixture.h"

#include "shell/tablas.h"

#include "engine/database.h"
#include "engine/dbffile.h"
#include "engine/field.h"
#include "engine/table.h"

#include <QDir>
#include <QProcess>
#include <QSet>

namespace {

// Opens a plain engine table on a folder path rather than on an alias, and hands ownership to the
// caller.
std::unique_ptr<engine::Table> abrir(const QString &folder, const QString &file)
{
    auto t = std::make_unique<engine::Table>();
    t->setObjectName(QStringLiteral("t"));
    t->setDatabaseName(folder);
    t->setTableName(file);
    t->open();
    return t;
}

} // namespace

class TablasTest : public ShellTest {};

TEST_F(TablasTest, SharedFolderShipsEveryOptionTitleOnce)
{
    auto opciones = abrir(compartida(), QStringLiteral("opciones.db"));
    QStringList titulos;
    // Every title in the table is collected, so each shipped title can be counted below.
    for (opciones->first(); !opciones->eof(); opciones->next())
        titulos << opciones->fieldByName(QStringLiteral("Titulo")).asString();
    // Each shipped title must appear exactly once, which catches a missing row as well as a
    // duplicated one.
    for (const QString &t : tablas::titulosopciones())
        EXPECT_EQ(titulos.count(t), 1) << qPrintable(t);
    // The rights check finds a title through the index "titol".
    opciones->setIndexName(QStringLiteral("titol"));
    // The field is given in lower case while the column is Titulo, so the lookup must not depend
    // on case.
    EXPECT_TRUE(opciones->locate(QStringLiteral("titulo"), QStringLiteral("---- INFORMES ----")));

    // Creating it again adds nothing.
    opciones->close();
    tablas::crearcarpetacompartida(compartida());
    opciones->open();
    EXPECT_EQ(opciones->recordCount(), tablas::titulosopciones().size());
}

TEST_F(TablasTest, ReportMenuShipsEveryBuiltInReportUnderAChapter)
{
    // infor holds the chapters by CODIGO, and infor1 holds the items that point to a chapter
    // through PADRE.
    auto infor = abrir(compartida(), QStringLiteral("infor.DB"));
    auto infor1 = abrir(compartida(), QStringLiteral("infor1.DB"));
    QSet<int> capitulos;
    for (infor->first(); !infor->eof(); infor->next())
        capitulos << infor->fieldByName(QStringLiteral("CODIGO")).asInteger();
    QStringList claves;
    for (infor1->first(); !infor1->eof(); infor1->next()) {
        // Each item must hang from an existing chapter, have no Plantilla and carry a non-empty
        // title.
        EXPECT_TRUE(capitulos.contains(infor1->fieldByName(QStringLiteral("PADRE")).asInteger()));
        EXPECT_TRUE(infor1->fieldByName(QStringLiteral("Plantilla")).isNull());
        EXPECT_FALSE(infor1->fieldByName(QStringLiteral("TITULO")).asString().isEmpty());
        claves << infor1->fieldByName(QStringLiteral("PROCEDIMIENTO")).asString();
    }
    // Both lists are sorted, so row order is ignored while a missing, extra or duplicated
    // PROCEDIMIENTO still fails.
    claves.sort();
    QStringList esperadas = {"Clientes", "Conceptos", "Proveedores", "Facturas", "factuprov",
                             "gastos", "Cobpen", "Pagpen", "Ventasup", "Soprep"};
    esperadas.sort();
    EXPECT_EQ(claves, esperadas);
    // The menu lists a chapter's items by title.
    infor1->setIndexName(QStringLiteral("ititulo"));
    // ititulo must lead with PADRE, so items are grouped under their chapter. The field name is
    // compared in upper case.
    EXPECT_EQ(infor1->indexFields().first().toUpper(), QStringLiteral("PADRE"));
}

// Index names the windows select, as they spell them.
TEST_F(TablasTest, EveryIndexSelectedByNameExists)
{
    struct Caso {
        const char *carpeta;  // "c" shared, "e" company
        const char *tabla;
        const char *indice;
    };
    // Some tables and indexes appear in more than one case, such as inombre and INOMBRE, or
    // PENDIENT.DB and pendient.DB, and caixa has no extension. Every one of these spellings has to
    // be accepted.
    const Caso casos[] = {
        {"c", "usuarios.db", "nom"},        {"c", "opciones.db", "titol"},
        {"c", "infor1.DB", "ititulo"},      {"e", "Clientes.DB", "inombre"},
        {"e", "Clientes.DB", "INOMBRE"},    {"e", "Clientes.DB", "NOMCLI"},
        {"e", "inmuebles.DB", "ntipo"},     {"e", "inmuebles.DB", "pob"},
        {"e", "dinmuebles.DB", "itipof"},   {"e", "dinmuebles.DB", "ides"},
        {"e", "dinmuebles.DB", "ifec"},     {"e", "dinmuebles.DB", "itipod"},
        {"e", "dclientes.DB", "itipof"},    {"e", "dclientes.DB", "ides"},
        {"e", "dclientes.DB", "ifec"},      {"e", "dclientes.DB", "itipod"},
        {"e", "proveedo.DB", "NOMPRO"},     {"e", "contactos.DB", "nom"},
        {"e", "contactos.DB", "tipnom"},    {"e", "Familias.db", "inombre"},
        {"e", "Familias.db", "INOMBRE"},    {"e", "fpago.DB", "ccodigo"},
        {"e", "fpago.DB", "cnombre"},       {"e", "fpago.DB", "nom"},
        {"e", "conceptosgi.DB", "nom"},     {"e", "tipov.db", "INOMBRE"},
        {"e", "tipodocumentos.DB", "nom"},  {"e", "profesiones.DB", "nom"},
        {"e", "nacionalidad.db", "nom"},    {"e", "tinciden.DB", "nom"},
        {"e", "tipop.db", "nom"},           {"e", "tipoconta.DB", "nom"},
        {"e", "provincias.DB", "alfaprovincia"}, {"e", "Pueblos.DB", "xprov"},
        {"e", "Pueblos.DB", "alfapueblo"},  {"e", "Calles.DB", "xpueblo"},
        {"e", "Calles.DB", "alfacalle"},    {"e", "plantillas.DB", "itipo"},
        {"e", "plantillas.DB", "NOM"},      {"e", "CABALB.DB", "fec"},
        {"e", "CABALB.DB", "contafec"},     {"e", "CABALB.DB", "INOMBRE"},
        {"e", "CABALB.DB", "viv"},          {"e", "CABALB.DB", "icliente"},
        {"e", "PENDIENT.DB", "serfac"},     {"e", "pendient.DB", "vivfec"},
        {"e", "cobros.DB", "cobfac"},       {"e", "cobros.DB", "vivfec"},
        {"e", "cobros.DB", "contafec"},     {"e", "caixa", "tisenu"},
        {"e", "FRAPROV.DB", "FECHAFAC"},    {"e", "FRAPROV.DB", "fechafac"},
        {"e", "FRAPROV.DB", "prov"},        {"e", "FRAPROV.DB", "contafec"},
        {"e", "FRAPROV.DB", "contafec1"},   {"e", "FRAPROV.DB", "vivien"},
        {"e", "Pendientep.DB", "pencli"},   {"e", "Pendientep.DB", "PENFAC"},
        {"e", "cobrosp.db", "cobfac"},      {"e", "cobrosp.db", "cobcli"},
        {"e", "cobrosp.db", "contafec"},    {"e", "cuentas.DB", "INOMBRE"},
    };
    // n numbers the cases from 1 for the failure message.
    int n = 0;
    for (const Caso &c : casos) {
        ++n;
        // 'c' selects the shared folder and anything else the company folder. Each case opens its
        // own table.
        auto t = abrir(*c.carpeta == 'c' ? compartida() : empresa(), QString::fromLatin1(c.tabla));
        // A missing index is expected to show up as an exception from setIndexName.
        EXPECT_NO_THROW(t->setIndexName(QString::fromLatin1(c.indice)))
            << "case " << n << ": " << c.tabla << " " << c.indice;
    }
}

// Ranges and finds the windows make lead with these fields.
TEST_F(TablasTest, IndexesLeadWithTheFieldsTheirUsersRangeOn)
{
    struct Caso {
        const char *tabla;
        const char *indice;
        QStringList campos;
    };
    // An empty index name selects the table's default index, here checked for derechos and CABALB.
    const Caso casos[] = {
        {"derechos.DB", "", {"Usuario", "Opcion"}},
        {"CABALB.DB", "", {"Serie", "Albaran"}},
        {"CABALB.DB", "contafec", {"Conta", "Fecha"}},
        {"CABALB.DB", "viv", {"Inmueble"}},
        {"CABALB.DB", "icliente", {"Cliente"}},
        {"pendient.DB", "serfac", {"Serie", "Factura"}},
        {"cobros.DB", "cobfac", {"Serie", "Factura"}},
        {"caixa", "tisenu", {"Tipo", "Serie", "Numero"}},
        {"FRAPROV.DB", "prov", {"Inmueble", "PROVEEDOR"}},
        {"FRAPROV.DB", "contafec1", {"Conta", "Fechafra"}},
        {"FRAPROV.DB", "vivien", {"Inmueble"}},
        {"Pendientep.DB", "PENFAC", {"Proveedor", "Factura"}},
        {"cobrosp.db", "cobfac", {"Proveedor", "Factura"}},
        {"plantillas.DB", "itipo", {"Tipo", "Fichero"}},
        {"Pueblos.DB", "alfapueblo", {"RefProvincia", "Pueblo"}},
        {"dinmuebles.DB", "itipod", {"Codigo", "Tipo", "Descripcion"}},
    };
    int n = 0;
    for (const Caso &c : casos) {
        ++n;
        // Among these tables only derechos.DB lives in the shared folder.
        const QString carpeta = QString::fromLatin1(c.tabla) == QLatin1String("derechos.DB") ? compartida() : empresa();
        auto t = abrir(carpeta, QString::fromLatin1(c.tabla));
        t->setIndexName(QString::fromLatin1(c.indice));
        // Only the leading fields are compared, as many as the case lists. Both sides are joined
        // and lower-cased, so {"Serie","Albaran"} becomes serie;albaran. An index with fewer
        // fields gives a shorter string and fails.
        const QStringList campos = t->indexFields().mid(0, c.campos.size());
        EXPECT_EQ(QStringList(campos).join(';').toLower(), c.campos.join(';').toLower())
            << "case " << n << ": " << c.tabla << " " << c.indice;
    }
}

TEST_F(TablasTest, TransferFilesHaveTheAccountingPackageLayout)
{
    struct Caso {
        const char *campo;
        char tipo;
        int ancho;
        int decimales;
    };
    // Expected dBASE layout of the journal transfer file, in file order: type letter, width and
    // decimals. For example, IVA is numeric, 5 wide with 2 decimals.
    const Caso diario[] = {
        {"ASIEN", 'N', 6, 0},      {"FECHA", 'D', 8, 0},      {"SUBCTA", 'C', 12, 0},
        {"CONTRA", 'C', 12, 0},    {"PTADEBE", 'N', 12, 0},   {"CONCEPTO", 'C', 25, 0},
        {"PTAHABER", 'N', 12, 0},  {"FACTURA", 'N', 7, 0},    {"BASEIMPO", 'N', 11, 0},
        {"IVA", 'N', 5, 2},        {"RECEQUIV", 'N', 5, 2},   {"DOCUMENTO", 'C', 10, 0},
        {"DEPARTA", 'C', 3, 0},    {"CLAVE", 'C', 6, 0},      {"ESTADO", 'C', 1, 0},
        {"NCASADO", 'N', 6, 0},    {"TCASADO", 'N', 1, 0},    {"TRANS", 'N', 6, 0},
        {"CAMBIO", 'N', 16, 6},    {"DEBEME", 'N', 16, 6},    {"HABERME", 'N', 16, 6},
        {"AUXILIAR", 'C', 1, 0},   {"SERIE", 'C', 1, 0},      {"SUCURSAL", 'C', 4, 0},
        {"CODDIVISA", 'C', 5, 0},  {"IMPAUXME", 'N', 16, 6},  {"MONEDAUSO", 'C', 1, 0},
        {"EURODEBE", 'N', 16, 2},  {"EUROHABER", 'N', 16, 2}, {"BASEEURO", 'N', 16, 2},
        {"NOCONV", 'L', 1, 0},     {"NUMEROINV", 'C', 10, 0},
    };
    const Caso subcta[] = {
        {"COD", 'C', 12, 0},      {"TITULO", 'C', 40, 0},   {"NIF", 'C', 15, 0},
        {"DOMICILIO", 'C', 35, 0}, {"POBLACION", 'C', 25, 0}, {"PROVINCIA", 'C', 20, 0},
        {"CODPOSTAL", 'C', 5, 0}, {"DIVISA", 'L', 1, 0},    {"CODDIVISA", 'C', 5, 0},
        {"DOCUMENTO", 'L', 1, 0}, {"AJUSTAME", 'L', 1, 0},  {"TIPOIVA", 'C', 1, 0},
    };
    // Reads the DBF header of a file in the company folder. The field count is asserted first so
    // that casos[k] stays in range. An ASSERT failure inside the lambda only leaves the lambda, so
    // the second file is still checked.
    auto comprobar = [&](const char *fichero, const auto &casos) {
        engine::DbfFile f;
        f.open(QDir(empresa()).filePath(QString::fromLatin1(fichero)));
        ASSERT_EQ(f.fields().size(), int(std::size(casos))) << fichero;
        for (int k = 0; k < f.fields().size(); ++k) {
            const engine::DbfField &d = f.fields().at(k);
            EXPECT_EQ(d.name, QString::fromLatin1(casos[k].campo)) << fichero << " field " << k + 1;
            EXPECT_EQ(d.type, casos[k].tipo) << casos[k].campo;
            EXPECT_EQ(d.length, casos[k].ancho) << casos[k].campo;
            EXPECT_EQ(d.decimals, casos[k].decimales) << casos[k].campo;
        }
        // Both transfer files are created empty.
        EXPECT_EQ(f.recordCount(), 0);
    };
    comprobar("XDIARIO.DBF", diario);
    comprobar("Xsubcta.DBF", subcta);
}

// The accounting link only transfers documents whose Conta is "N".
TEST_F(TablasTest, NewDocumentsAreNotPosted)
{
    // The smallest set of fields each table needs for a row. Conta is never set, so its value
    // comes from the table's default.
    const struct {
        const char *tabla;
        QVariantList campos;
    } casos[] = {
        {"CABALB.DB", {"Serie", "A", "Albaran", 1}},
        {"FRAPROV.DB", {"Orden", 1}},
        {"cobros.DB", {"Clave", 1}},
        {"cobrosp.db", {"Concepto", "Pago"}},
    };
    for (const auto &c : casos) {
        auto t = abrir(empresa(), QString::fromLatin1(c.tabla));
        addRow(*t, c.campos);
        // The posted row is read back, so the check sees the stored default rather than the
        // unposted buffer.
        t->first();
        EXPECT_EQ(t->fieldByName(QStringLiteral("Conta")).asString(), QStringLiteral("N")) << c.tabla;
    }
}

// A payment plan of a supplier invoice is found again by its full number.
TEST_F(TablasTest, PaymentsKeepLongSupplierInvoiceNumbers)
{
    // Twenty characters long, so both the Factura field and the key must hold at least 20
    // characters.
    const QString numero = QStringLiteral("FV-2024/000123456789");  // 20 characters
    ASSERT_EQ(numero.size(), 20);
    for (const char *tabla : {"Pendientep.DB", "cobrosp.db"}) {
        auto t = abrir(empresa(), QString::fromLatin1(tabla));
        addRow(*t, {"Proveedor", 7, "Factura", numero});
        // The char pointer is wrapped in a QByteArray so that the table names are compared as
        // text.
        t->setIndexName(tabla == QByteArray("Pendientep.DB") ? QStringLiteral("PENFAC") : QStringLiteral("cobfac"));
        // The key is the supplier plus the full number. A stored value cut short would not match
        // and findKey would fail.
        EXPECT_TRUE(t->findKey(QVariantList{7, numero})) << tabla;
    }
}

TEST_F(TablasTest, EmptyCompanyFolderHasEveryTableEmpty)
{
    auto db = engine::Database::open(empresa());
    // Every declared company table must exist in the new company folder and have zero rows. The
    // name is quoted in the SQL.
    for (const engine::TableSchema &s : tablas::tablasempresa()) {
        ASSERT_TRUE(db->tableExists(s.name())) << qPrintable(s.fileName());
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(s.name())).toInt(), 0)
            << qPrintable(s.fileName());
    }
}

// What a new company is copied from: the payment forms, billing concepts,
// expense groups, own accounts and accounting settings an office needs
// before it can bill, their accounts as long as the cash subaccount (the
// length every tenant and supplier subaccount takes from it).
TEST_F(TablasTest, SharedFolderShipsWhatANewCompanyNeedsToBill)
{
    auto db = engine::Database::open(compartida());
    // The shared folder also holds a copy of each company table, which a new company is copied
    // from.
    for (const engine::TableSchema &s : tablas::tablasempresa())
        EXPECT_TRUE(db->tableExists(s.name())) << qPrintable(s.fileName());
    // contable has exactly one row, and its CAJA value sets the length the other accounts are
    // checked against.
    ASSERT_EQ(db->scalar("SELECT COUNT(*) FROM contable").toInt(), 1);
    const QString caja = db->scalar("SELECT CAJA FROM contable").toString();
    ASSERT_FALSE(caja.isEmpty());
    // Payment form 1 is the cash form.
    EXPECT_EQ(db->scalar("SELECT Caja FROM fpago WHERE Codigo = 1").toString(), "S");
    // The cash account must itself exist in cuentas.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM cuentas WHERE CODIGO = ?", {caja}).toInt(), 1);

    struct Caso {
        const char *tabla;
        const char *cuenta;
    };
    const Caso casos[] = {
        {"fpago", "Contable"},        // 1
        {"Familias", "Contable"},     // 2
        {"conceptosgi", "Contable"},  // 3
        {"cuentas", "CODIGO"},        // 4
    };
    int n = 0;
    for (const Caso &c : casos) {
        ++n;
        // Each source table must have rows. Then no row may carry an account of another length: if
        // CAJA has 9 characters, an fpago.Contable of 8 would be counted. A NULL account is not
        // counted, because LENGTH of NULL compares as unknown.
        EXPECT_GT(db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(c.tabla)).toInt(), 0) << "case " << n;
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE LENGTH(%2) <> ?").arg(c.tabla, c.cuenta),
                             {caja.size()})
                      .toInt(),
                  0)
            << "case " << n;
    }
    QStringList cuentascontable;
    // Every account field of contable must have the same length as CAJA.
    for (const char *campo : {"VENTAS", "PUENTE", "Exento", "IVA16", "IVA7", "IVA4", "Irpfv", "Ivas16", "Ivas07",
                              "Ivas04", "Ivar1", "Ivar2", "Ivar3", "Irpfc"})
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT %1 FROM contable").arg(campo)).toString().size(), caja.size())
            << campo;
}

// Every start completes the shared folder: it adds what is missing and
// leaves what is there, rows changed or removed by the office included.
TEST_F(TablasTest, CompletingTheSharedFolderKeepsEveryRowThere)
{
    auto db = engine::Database::open(compartida());
    const int formas = db->scalar("SELECT COUNT(*) FROM fpago").toInt();
    // The office's own changes: an edited row, two emptied tables, one removed title, an added
    // account and two dropped tables.
    db->execute("UPDATE Familias SET Nombre = 'ARRENDAMIENTO', Pvp = 725.5 WHERE Codigo = 1");
    db->execute("DELETE FROM fpago");
    db->execute("DELETE FROM infor1");
    db->execute("DELETE FROM opciones WHERE Titulo = 'Clientes'");
    db->execute("INSERT INTO cuentas(CODIGO, NOMBRE) VALUES('572000009', 'Banco propio')");
    db->dropTable("conceptosgi");
    db->dropTable("usuarios");

    // Completing the folder again must keep all of these changes except the missing pieces it
    // restores.
    tablas::crearcarpetacompartida(compartida());

    struct Caso {
        const char *consulta;
        QVariant esperado;
    };
    // Emptied tables stay empty, while a removed option title, a dropped table and that table's
    // shipped rows come back. conceptosgi gets its 6 rows with an account, and usuarios comes back
    // empty. All results are compared as strings.
    const Caso casos[] = {
        {"SELECT Nombre || '/' || Pvp FROM Familias WHERE Codigo = 1", "ARRENDAMIENTO/725.5"},  // 1 changed row
        {"SELECT COUNT(*) FROM fpago", 0},                                                     // 2 emptied table
        {"SELECT COUNT(*) FROM infor1", 0},                                                    // 3 emptied table
        {"SELECT COUNT(*) FROM opciones WHERE Titulo = 'Clientes'", 1},                        // 4 title back
        {"SELECT NOMBRE FROM cuentas WHERE CODIGO = '572000009'", "Banco propio"},             // 5 added row
        {"SELECT COUNT(*) FROM conceptosgi WHERE Contable <> ''", 6},                          // 6 table back
        {"SELECT COUNT(*) FROM usuarios", 0},                                                  // 7 table back
    };
    int n = 0;
    for (const Caso &c : casos) {
        ++n;
        EXPECT_EQ(db->scalar(QString::fromLatin1(c.consulta)).toString(), c.esperado.toString()) << "case " << n;
    }
    // Checked so that deleting from fpago really removed shipped rows.
    EXPECT_GT(formas, 0);
}

// Two workstations starting at once on a new program folder: each completes
// the shared folder, and every table and shipped row is there once.
TEST_F(TablasTest, WorkstationsStartingTogetherOnANewFolderMakeItOnce)
{
    // The folder does not exist yet, so each process has to create it.
    const QString carpeta = path(QStringLiteral("nueva/db"));
    QList<QProcess *> puestos;
    // All four processes are set up before any of them starts, so they start as close together as
    // possible.
    for (int k = 0; k < 4; ++k) {
        auto *p = new QProcess;
        p->setProgram(QStringLiteral(ARRANQUE_PEER_PATH));
        p->setArguments({carpeta});
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        puestos << p;
    }
    for (QProcess *p : std::as_const(puestos))
        p->start();
    for (QProcess *p : std::as_const(puestos)) {
        // Each peer gets up to 60 s and must exit with 0 after printing ok.
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(p->readAllStandardOutput().trimmed(), "ok");
        delete p;
    }

    auto nueva = engine::Database::open(carpeta);
    auto referencia = engine::Database::open(compartida());
    // Every declared table must exist in the new folder with the same row count as the shared
    // folder SetUp built alone. A row added twice by two starts would make the counts differ.
    for (const auto &list : {tablas::tablascompartidas(), tablas::tablasempresa()})
        for (const engine::TableSchema &s : list) {
            ASSERT_TRUE(nueva->tableExists(s.name())) << qPrintable(s.fileName());
            const QString cuenta = QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(s.name());
            EXPECT_EQ(nueva->scalar(cuenta).toInt(), referencia->scalar(cuenta).toInt()) << qPrintable(s.fileName());
        }
}
