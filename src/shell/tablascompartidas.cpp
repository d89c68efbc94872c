// Tables of the shared folder: companies, users, options, rights, the
// report-menu tree and the property statement work table.
#include "tablas.h"
#include "tablas_p.h"

namespace tablas {

QList<engine::TableSchema> tablascompartidas()
{
    QList<engine::TableSchema> list;

    Esquema empresas(QStringLiteral("empresas.db"));
    empresas.t("CODIGO", 4).t("NOMBRE", 30).si("YEAR").clave({"CODIGO"});
    list << empresas.s;

    Esquema usuarios(QStringLiteral("usuarios.db"));
    // Clave keeps a salted hash of the password, never the password itself.
    usuarios.ai("Codigo").t("Usuario", 15).t("Clave", 100)
        .clave({"Codigo"}).alfa("nom", {"Usuario"});
    list << usuarios.s;

    // The rights rows refer to an option by its number, so the number is the key.
    Esquema opciones(QStringLiteral("opciones.db"));
    opciones.n("Opcion").t("Titulo", 30).clave({"Opcion"}).indice("titol", {"Titulo"});
    list << opciones.s;

    Esquema derechos(QStringLiteral("derechos.DB"));
    derechos.n("Opcion")
        .lk("TITULO", 35, "opciones", "Opcion", "Opcion", "Titulo").label("Titulo")
        .t("V", 1).label("Ver rejila")
        .t("M", 1).label("Modificar-Añadir")
        .t("B", 1).label(" Suprimir ")
        .t("F", 1).label("Ver ficha ")
        .t("E", 1).label("Especiales")
        .t("I", 1).label("Imprimir")
        .n("Usuario").oculto()
        .clave({"Usuario", "Opcion"});
    list << derechos.s;

    Esquema infor(QStringLiteral("infor.DB"));
    infor.si("CODIGO").t("TITULO", 40).t("PROCEDIMIENTO", 20).clave({"CODIGO"});
    list << infor.s;

    // The items of a chapter follow it through PADRE, so every order leads with it.
    Esquema infor1(QStringLiteral("infor1.DB"));
    infor1.si("PADRE").si("Auto").t("TITULO", 40).t("PROCEDIMIENTO", 20).t("Plantilla", 30)
        .t("Plantilla1", 30).clave({"PADRE", "Auto"}).alfa("ititulo", {"PADRE", "TITULO"});
    list << infor1.s;

    // Rows stay in the order the statement appends them (summaries after their rows).
    Esquema extracto(QStringLiteral("extracto.db"));
    extracto.d("Fecha").ai("Auto").t("Concepto", 35).t("Concepto1", 35)
        .n("Debe").importe().n("Haber").importe().n("Saldo").importe().clave({"Auto"});
    list << extracto.s;

    return list;
}

QStringList titulosopciones()
{
    return {
        QStringLiteral("Clientes"), QStringLiteral("Inmuebles"), QStringLiteral("Proveedores"),
        QStringLiteral("Contactos"), QStringLiteral("Conceptos"), QStringLiteral("Formas de pago"),
        QStringLiteral("Conceptos de gastos"), QStringLiteral("Tipos de viviendas"),
        QStringLiteral("Tipos de documentos"), QStringLiteral("Profesiones"),
        QStringLiteral("Nacionalidades"), QStringLiteral("Tipos de incidencias"),
        QStringLiteral("Tipos de proveedores"), QStringLiteral("Cuentas contables"),
        QStringLiteral("Datos de empresa"), QStringLiteral("Parametros contables"),
        QStringLiteral("Cambio de empresa"), QStringLiteral("Movimientos de caja"),
        QStringLiteral("Cobros pendientes"), QStringLiteral("Pagos pendientes"),
        QStringLiteral("Facturas emitidas"), QStringLiteral("Facturas de gastos"),
        QStringLiteral("Cierre de caja"), QStringLiteral("---- INFORMES ----"),
        QStringLiteral("Plantillas"),
    };
}

} // namespace tablas
