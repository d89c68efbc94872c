// The texts of the engine's error codes: every code that can reach a
// message box is told in Spanish, and the codes keep their numbers.
#include "engine/dbffile.h"
#include "engine/engineerror.h"
#include "engine/query.h"
#include "engine/sqliteerror.h"
#include "enginefixture.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <functional>

using namespace engine;

// Each code's text is checked through errorText alone. 9729 and 10241 are given as bare numbers,
// so their texts stay tied to those numbers whatever the enum names are. 4242 checks the form a
// code without a text of its own gets: a generic sentence that carries the number.
TEST(EngineErrorTest, EveryCodeHasItsSpanishText)
{
    struct Caso {
        int codigo;
        const char *texto;
    } casos[] = {
        {9729, "Ya existe un registro con esa clave."},
        {10241, "Registro bloqueado por otro usuario."},
        {DatabaseError, "Error de la base de datos."},
        {DatabaseBusy, "La base de datos está ocupada: otro usuario está grabando."},
        {TableNotFound, "La tabla no existe."},
        {FieldNotFound, "El campo no existe."},
        {IndexNotFound, "El índice no existe."},
        {AliasNotFound, "Alias de base de datos desconocido."},
        {NotOpen, "La tabla no está abierta."},
        {NoCurrentRecord, "No hay registro actual."},
        {NotEditing, "La tabla no está en edición ni en alta."},
        {ReadOnlyField, "El campo no se puede modificar."},
        {ReadOnlyDataset, "La tabla es de solo lectura."},
        {ValueTooLong, "El texto es demasiado largo para el campo."},
        {InvalidValue, "Valor no válido para el campo."},
        {FieldOverflow, "El valor no cabe en el campo."},
        {RecordNotFound, "Registro no encontrado."},
        {TransactionError, "Petición de transacción no válida."},
        {FileError, "No se puede leer o escribir el fichero."},
        {InvalidFile, "El fichero no es una tabla válida."},
        {ConfigError, "No se puede leer o guardar la configuración del motor de datos."},
        {InvalidRequest, "Petición no válida."},
        {SqlError, "Sentencia SQL no válida."},
        {ReadOnlyFolder, "La carpeta de datos es de solo lectura: se puede consultar, pero no grabar."},
        {DatabaseDamaged, "El fichero de la base de datos está dañado."},
        {FolderInUse, "La carpeta de datos está abierta en otro programa o se está reconstruyendo: "
                      "no se puede verificar ni reconstruir mientras tanto."},
        {4242, "Error 4242 del motor de datos."},
    };
    // n is the 1-based position of the case, so a failing expectation names which row of casos
    // broke without stopping the loop.
    int n = 0;
    for (const Caso &c : casos) {
        ++n;
        EXPECT_EQ(errorText(c.codigo), QString::fromUtf8(c.texto)) << "case " << n;
    }
    // The message leads with the text; the code stays the number the
    // windows test.
    const EngineError e(ValueTooLong, QStringLiteral("detalle"));
    // Pins ValueTooLong to 12012, so renumbering the enumeration fails here and not in a window
    // that compares the raw number.
    EXPECT_EQ(e.code(), 12012);
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("El texto es demasiado largo para el campo.")));
}

// The detail line under the code's text reaches the user's message box too:
// it is Spanish and names the table and the field wherever the engine knows
// them.
class EngineErrorDetailTest : public EngineTest {};

TEST_F(EngineErrorDetailTest, UserFacingDetailsAreSpanishAndNameTableAndField)
{
    // Recibos gives a small integer field for the out-of-range case and a table with no rows for
    // the delete-on-empty case.
    TableSchema recibos(QStringLiteral("Recibos.DB"));
    recibos.add(FieldDef::smallInt(QStringLiteral("Numero")));
    recibos.add(FieldDef::number(QStringLiteral("Importe")));
    db->createTable(recibos);
    // Diario.DBF is created as a dBASE file: CONCEPTO holds 10 characters and IMPORTE is numeric
    // with width 6 and 2 decimals. The two dBASE cases and the code page case are built on these
    // widths.
    DbfFile::create(path(QStringLiteral("Diario.DBF")),
                    {{QStringLiteral("CONCEPTO"), 'C', 10, 0}, {QStringLiteral("IMPORTE"), 'N', 6, 2}});

    auto cli = table(QStringLiteral("Clientes.DB"), QStringLiteral("cli"));
    cli->open();
    addRow(*cli, {QStringLiteral("Codigo"), 1, QStringLiteral("Nombre"), QStringLiteral("Ana")});
    // A second cursor on Clientes reuses key 1, which cli already posted, and later edits a row
    // that is deleted underneath it.
    auto otro = table(QStringLiteral("Clientes.DB"), QStringLiteral("otro"));
    otro->open();
    auto rec = table(QStringLiteral("Recibos.DB"), QStringLiteral("rec"));
    rec->open();
    auto diario = table(QStringLiteral("Diario.DBF"), QStringLiteral("diario"));
    diario->open();
    // 36 characters, one more than the 35 that clientes() gives Nombre, so this is the shortest
    // value that overflows.
    const QString largo(36, QLatin1Char('x'));

    struct Caso {
        const char *nombre;
        std::function<void()> provoca;
        int codigo;
        QString detalle;  // second line of the message, whole
    } casos[] = {
        {"text too long", [&] { cli->edit(); cli->fieldByName("Nombre").setValue(largo); }, ValueTooLong,
         QStringLiteral("El campo Nombre de la tabla CLIENTES admite como máximo 35 caracteres: '%1'.").arg(largo)},
        {"not a number", [&] { cli->edit(); cli->fieldByName("Saldo").setValue(QStringLiteral("mil euros")); },
         InvalidValue, QStringLiteral("El campo Saldo de la tabla CLIENTES no admite el valor 'mil euros'.")},
        {"not a date", [&] { cli->edit(); cli->fieldByName("Alta").setValue(QStringLiteral("31/02/2024")); },
         InvalidValue, QStringLiteral("El campo Alta de la tabla CLIENTES no admite el valor '31/02/2024'.")},
        {"small integer out of range",
         [&] { rec->append(); rec->fieldByName("Numero").setValue(40000); }, InvalidValue,
         QStringLiteral("El campo Numero de la tabla RECIBOS no admite 40000: está fuera de límites.")},
        {"empty amount", [&] { cli->cancel(); cli->fieldByName("Saldo").asFloatStrict(); }, InvalidValue,
         QStringLiteral("El campo Saldo de la tabla CLIENTES está vacío.")},
        {"write outside edit", [&] { cli->cancel(); cli->fieldByName("Nombre").setValue(QStringLiteral("Eva")); },
         NotEditing, QStringLiteral("El campo Nombre de la tabla CLIENTES: la tabla no está en edición ni en alta.")},
        {"key taken", [&] { addRow(*otro, {QStringLiteral("Codigo"), 1}); }, KeyViolation,
         QStringLiteral("Tabla CLIENTES, clave Codigo.")},
        {"deleted by another user",
         [&] {
             // The lambdas run in order and share the cursors. The key-taken case left otro in
             // insert after its post failed, so it is cancelled before it moves to the first row
             // and edits it.
             otro->cancel();
             otro->first();
             otro->edit();
             otro->fieldByName("Nombre").setValue(QStringLiteral("Eva"));
             // The row is deleted straight through the database while otro still holds it in edit,
             // so the post finds no row to update and reports RecordNotFound.
             db->execute(QStringLiteral("DELETE FROM Clientes WHERE Codigo = 1"));
             otro->post();
         },
         RecordNotFound, QStringLiteral("Otro usuario ha borrado el registro de la tabla CLIENTES.")},
        {"delete on an empty table", [&] { rec->cancel(); rec->deleteRecord(); }, NoCurrentRecord,
         QStringLiteral("La tabla RECIBOS está vacía.")},
        {"dBASE text too long",
         [&] { diario->append(); diario->fieldByName("CONCEPTO").setValue(QStringLiteral("Alquiler de marzo")); },
         ValueTooLong,
         QStringLiteral("El campo CONCEPTO de la tabla DIARIO admite como máximo 10 caracteres: 'Alquiler de marzo'.")},
        {"dBASE number too wide",
         [&] {
             // The earlier dBASE case left diario in append with an over-long text, so it is
             // cancelled and a fresh append is started. As two decimals 12345.5 formats as
             // 12345,50, which is 8 characters against a width of 6, so the post overflows.
             diario->cancel();
             diario->append();
             diario->fieldByName("IMPORTE").setValue(12345.5);
             diario->post();
         },
         FieldOverflow, QStringLiteral("El campo IMPORTE de la tabla DIARIO admite como máximo 6 caracteres: 12345,50 no cabe.")},
        {"dBASE character outside its code page",
         [&] {
             // Cancelled again because the overflowing append is still pending. The post, not the
             // setValue, is expected to reject a character the file's code page cannot hold.
             diario->cancel();
             diario->append();
             diario->fieldByName("CONCEPTO").setValue(QStringLiteral("Piso 中"));
             diario->post();
         },
         InvalidValue, QStringLiteral("El campo CONCEPTO de la tabla DIARIO no admite algunos caracteres de 'Piso 中'.")},
        {"missing table", [&] { db->schema(QStringLiteral("Facturas.DB")); }, TableNotFound,
         QStringLiteral("No existe la tabla FACTURAS en la carpeta %1.").arg(folder())},
        {"two statements",
         [&] {
             // Each Query is a local object on the fixture folder, so nothing carries over between
             // the three SQL cases.
             Query q;
             q.setDatabaseName(folder());
             q.setSql(QStringLiteral("SELECT 1; SELECT 2"));
             q.open();
         },
         SqlError, QStringLiteral("Solo se admite una sentencia.")},
        {"a user query that writes",
         [&] {
             Query q;
             q.setDatabaseName(folder());
             q.setUserQuery(true);
             q.setSql(QStringLiteral("DELETE FROM Clientes"));
             q.execSql();
         },
         SqlError, QStringLiteral("Una consulta del usuario solo puede leer datos, no cambiarlos.")},
        {"parameter without value",
         [&] {
             Query q;
             q.setDatabaseName(folder());
             q.setSql(QStringLiteral("SELECT * FROM Clientes WHERE Codigo = :codigo"));
             q.open();
         },
         SqlError, QStringLiteral("El parámetro codigo no tiene valor.")},
        {"missing folder", [&] { Database::open(path(QStringLiteral("no-hay"))); }, DatabaseError,
         QStringLiteral("No existe la carpeta %1.").arg(path(QStringLiteral("no-hay")))},
    };
    // Every case must throw an EngineError. The message must be the code's own text, a newline,
    // then the whole detail line.
    for (const Caso &c : casos) {
        try {
            c.provoca();
            // ADD_FAILURE, not FAIL, so that a case that does not throw still lets the later cases
            // run.
            ADD_FAILURE() << c.nombre << ": no error";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), c.codigo) << c.nombre;
            EXPECT_EQ(e.message(), errorText(c.codigo) + QLatin1Char('\n') + c.detalle) << c.nombre;
        }
    }
}

// SQLite's own English texts never reach the user for the failures an office
// meets: each common result code, primary or extended, has a Spanish text.
TEST(EngineErrorTest, CommonSqliteFailuresAreToldInSpanish)
{
    // Each row gives SQLite's English text as it would arrive with the code. The function is
    // expected to ignore it for the listed codes and return the Spanish text instead.
    struct Caso {
        int codigo;
        const char *ingles;
        const char *texto;
    } casos[] = {
        {13, "database or disk is full", "el disco está lleno: no queda sitio para grabar"},
        {10, "disk I/O error", "error de lectura o escritura en el disco"},
        {778, "disk I/O error", "error de lectura o escritura en el disco"},   // SQLITE_IOERR_WRITE
        {8, "attempt to write a readonly database", "la base de datos es de solo lectura"},
        {5, "database is locked", "la base de datos está bloqueada por otro programa"},
        {6, "database table is locked", "la base de datos está bloqueada por otro programa"},
        {11, "database disk image is malformed", "el fichero de la base de datos está dañado"},
        {26, "file is not a database", "el fichero de la base de datos está dañado"},
        {14, "unable to open database file", "no se puede abrir el fichero de la base de datos"},
        {7, "out of memory", "no queda memoria"},
        {3, "access permission denied", "permiso denegado"},
        // A fault of the program's own SQL keeps SQLite's words.
        {1, "no such column: x", "no such column: x"},
    };
    // 778 is an extended code. Its low byte, 778 − 3·256 = 10, is the primary I/O error, so it
    // must be given the same text as code 10.
    int n = 0;
    for (const Caso &c : casos) {
        ++n;
        EXPECT_EQ(sqliteErrorText(c.codigo, QString::fromUtf8(c.ingles)), QString::fromUtf8(c.texto)) << "case " << n;
    }
}

// A disk that fills up while a row is written: the engine's message is Spanish
// from head to detail.
TEST_F(EngineErrorDetailTest, AFullDiskIsToldInSpanish)
{
    auto cli = table(QStringLiteral("Clientes.DB"), QStringLiteral("cli"));
    cli->open();
    // 30 characters fit Nombre's limit of 35, so each row is valid and only space can make a post
    // fail.
    const QString largo(30, QLatin1Char('x'));
    try {
        // The FullDisk object lives only inside the try, so it is gone before the catch inspects
        // the message and before the cleanup below runs. Its size comes from the current database
        // file.
        testsupport::FullDisk lleno(QFileInfo(path(Database::databaseFileName())).size());
        // Up to 5000 rows are appended, and the loop relies on an error being thrown before it
        // ends.
        for (int k = 1; k <= 5000; ++k)
            addRow(*cli, {QStringLiteral("Codigo"), k, QStringLiteral("Nombre"), largo});
        ADD_FAILURE() << "no error";
    } catch (const EngineError &e) {
        // Checked case-insensitively, so neither "disk" nor "Disk" from SQLite's English text may
        // leak into the message.
        EXPECT_FALSE(e.message().contains(QStringLiteral("disk"), Qt::CaseInsensitive)) << e.message().toStdString();
        // Either Spanish text is accepted, because running out of space can be reported as a full
        // disk or as a write error.
        EXPECT_TRUE(e.message().contains(QStringLiteral("el disco está lleno"))
                    || e.message().contains(QStringLiteral("error de lectura o escritura en el disco")))
            << e.message().toStdString();
    }
    // A failed post can leave cli in append. The pending row is cancelled before the fixture
    // closes the database.
    if (cli->isEditing())
        cli->cancel();
}
