// The texts of the engine's error codes: every code that can reach a
// message box is told in Spanish, and the codes keep their numbers.
#include "engine/engineerror.h"

#include <gtest/gtest.h>

using namespace engine;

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
    int n = 0;
    for (const Caso &c : casos) {
        ++n;
        EXPECT_EQ(errorText(c.codigo), QString::fromUtf8(c.texto)) << "case " << n;
    }
    // The message leads with the text; the code stays the number the
    // windows test.
    const EngineError e(ValueTooLong, QStringLiteral("detalle"));
    EXPECT_EQ(e.code(), 12012);
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("El texto es demasiado largo para el campo.")));
}
