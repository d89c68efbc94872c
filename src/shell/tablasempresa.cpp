// Tables of a company folder: parameters, tenants, properties and their
// details, suppliers, contacts, reference lists, invoices, receivables,
// payables, cash book, accounts and the accounting-link settings.
#include "tablas.h"
#include "tablas_p.h"

namespace tablas {

namespace {

using engine::FieldType;

// Company settings: names and contact data, a logo blob, counters shown as whole numbers, rates
// shown with two decimals, and 50-character fields whose names begin with P. It declares no key or
// index.
engine::TableSchema params()
{
    Esquema e(QStringLiteral("PARAMS.DB"));
    // Column order is the order of this chain. IVAN, IVAR, IVAS, Re1 to Re3, Irpf and Ivav take
    // the two-decimal tasa format, while ALBARAN, FACTURAA to FACTURAC and CLIENTE take entero.
    e.t("NOMBRE", 40).t("RAZONSOCIAL", 40).t("DIRECCION", 35).t("POBLACION", 35).t("CP", 5)
        .t("PROVINCIA", 20).t("TELEFONO", 13).t("TELEFONO1", 13).t("FAX", 13).t("CIF", 10)
        .t("EMAIL", 30).blob("LOGO").n("VAL_EURO")
        .n("ALBARAN").entero().n("FACTURAA").entero().n("FACTURAB").entero()
        .n("FACTURAC").entero().n("CLIENTE").entero()
        .n("IVAN").tasa().n("IVAR").tasa().n("IVAS").tasa()
        .t("CAJA", 12).t("PfacturaA", 50).t("PfacturaB", 50).t("Palbaran", 50).t("Precibo", 50)
        .t("Ptaller", 50).t("Ppedido", 50).t("Palmacen", 50).memo("Nota_taller").n("Remesa")
        .n("CODIGO").n("Re1").tasa().n("Re2").tasa().n("Re3").tasa().t("Ppresup", 50)
        .n("Recibo").n("Reciboa").t("Modif", 1).n("Irpf").tasa().n("Ivav").tasa()
        .n("Decimalesp").n("Decimalest").n("FACTURAD").t("PfacturaC", 50).t("PfacturaD", 50)
        .t("Ivasa", 1).t("Ivasb", 1).t("Ivasc", 1).t("Ivasd", 1)
        .t("Irpfa", 1).t("Irpfb", 1).t("Irpfc", 1).t("Irpfd", 1)
        .t("Sufa", 5).t("Sufb", 5).t("Sufc", 5).t("Sufd", 5);
    return e.s;
}

// Tenants. Besides their own data, the rows carry lookups: nomfp is fpago.Nombre where
// fpago.Codigo equals this row's Fpago, and nprof and nnacio do the same through Profesion and
// Nacionalidad.
engine::TableSchema clientes()
{
    Esquema e(QStringLiteral("Clientes.DB"));
    // The numeric lookup vivienda, of size 0, reads vivien1.Codigo where vivien1.Codigo equals
    // this client's Codigo. nvivienda then keys on vivienda, so for client 12 it shows the
    // Descipcion of vivien1 row 12.
    e.n("Codigo").t("DOMICILIO", 35).t("POBLACION", 35).t("CPOSTAL", 5).t("PROVINCIA", 20)
        .t("TELEFONO", 13).t("TELEFONO1", 13).t("FAX", 13).t("CIF", 10).t("EMAIL", 35)
        .t("ENTIDAD", 4).t("OFICINA", 4).t("DC", 2).t("CCC", 10).t("NB", 30).t("DB", 30)
        .t("PB", 30).t("PRB", 20).t("CONTABLE", 12).n("Acuenta").t("Iva", 1).t("Tarifa", 1)
        .n("Fpago").si("Diapago").fmemo("NOTAS").d("Fecha_alta").d("Fecha_baja").t("Tipo", 3)
        .lk("nomfp", 35, "fpago", "Codigo", "Fpago", "Nombre")
        .n("Nacionalidad").n("Profesion").t("Referencia", 50).t("Empresa", 50).t("Dire", 50)
        .t("Tele", 20).t("Moroso", 1).n("Ingresos").importe().t("Estadocivil", 1)
        .lk("nprof", 35, "profes", "Codigo", "Profesion", "Nombre")
        .lk("nnacio", 35, "nacio", "Codigo", "Nacionalidad", "Nombre")
        .lk("vivienda", 0, "vivien1", "Codigo", "Codigo", "Codigo", FieldType::Number)
        .lk("nvivienda", 35, "vivien1", "Codigo", "vivienda", "Descipcion")
        .t("Nombre", 50).t("Razonsocial", 50)
        .clave({"Codigo"}).alfa("inombre", {"Nombre"}).alfa("NOMCLI", {"Nombre"})
        // Whether a payment form, a nationality or a profession is used.
        .indice("usofpago", {"Fpago"}).indice("usonacio", {"Nacionalidad"})
        .indice("usoprofes", {"Profesion"});
    return e.s;
}

// Properties, keyed by Codigo: physical data, values, mortgage, insurance, supplies, guarantors,
// deposit, lease and features.
engine::TableSchema inmuebles()
{
    Esquema e(QStringLiteral("inmuebles.DB"));
    // Every supplier-type lookup of this table reads the pro dataset, matched on its CODIGO.
    const QString pro = QStringLiteral("pro");
    // Aseguradora, Mediador, Suministrador, Sumagua, Sgas, Stel, Administrador and Colabo each get
    // a NOMBRE lookup, and Administrador also gets tlfadm, its TELEFONO. The tenant codes
    // Inquilino to Inquilino3 are looked up in cli as ninq1 to ninq4, each name numbered one above
    // its source field.
    e.n("Codigo").n("Tipo").lk("ntipo", 35, "tipov", "Codigo", "Tipo", "Nombre")
        .t("Domicilio", 50).t("Poblacion", 25).t("Cp", 5).t("Provincia", 25).n("Inquilino")
        .n("Supconst").n("Suputil").n("Supcatastral").n("Dh").n("Dormitorios").n("Banyos")
        .memo("Notas").t("Refcatastral", 20).t("Registroins", 20).t("Seccion", 20).t("Folio", 20)
        .t("Libro", 20).n("Pvp").importe().n("Valortasa").importe().n("Valorca").importe()
        .n("Valorcata").importe().n("Valorconta").importe().n("Pamortizado").t("Hipoteca", 1)
        .n("Vhi").importe().n("Vha").importe().t("Bacreedor", 30).n("Plazoh").t("Tipoh", 30)
        .t("Ccc", 20).n("Valorsub").importe().t("Seguro", 1).t("Ncontrato", 20)
        .n("Vcontinente").importe().n("Vcontenido").importe().n("Aseguradora").n("Mediador")
        .n("Vpoliza").importe().d("Vtopoliza")
        .t("Luz", 1).n("Suministrador").t("Nluz", 20).t("Cccl", 20).n("Cml")
        .t("Agua", 1).n("Sumagua").t("Nagua", 20).t("Ccca", 20).n("Cma")
        .t("Gas", 1).n("Sgas").t("Ngas", 20).t("Cccg", 20).n("Cmg")
        .t("Telefonoi", 1).n("Stel").t("Ntel", 20).t("Ccct", 20).n("Cmt")
        .t("Comunidad", 1).n("Administrador").t("Ncom", 20).t("Cccc", 20).n("Cmc")
        .t("Ibi", 1).t("Nibi", 20).t("Ccci", 20).n("Iibi").d("Vtoibi").d("Hconstituida")
        .t("Notaria", 50)
        .lk("naseguradora", 35, pro, "CODIGO", "Aseguradora", "NOMBRE")
        .lk("nmediador", 35, pro, "CODIGO", "Mediador", "NOMBRE")
        .lk("nsuministro", 35, pro, "CODIGO", "Suministrador", "NOMBRE")
        .lk("nsumagua", 35, pro, "CODIGO", "Sumagua", "NOMBRE")
        .lk("nsgas", 35, pro, "CODIGO", "Sgas", "NOMBRE")
        .lk("nstel", 35, pro, "CODIGO", "Stel", "NOMBRE")
        .lk("vnadm", 35, pro, "CODIGO", "Administrador", "NOMBRE")
        .t("Daluz", 100).t("Daagua", 100).t("Dagas", 100).t("Datel", 100)
        .t("Avalista1", 35).t("Dnia1", 12).t("Dira1", 50).t("Poba1", 35).t("Cpa1", 5)
        .t("Prova1", 25).t("Tela1", 15).t("Tela2", 15).n("Impa1").d("Vtoa1")
        .t("Avalista2", 35).t("Dnia2", 12).t("Dira2", 50).t("Poba2", 35).t("Cpa2", 5)
        .t("Prova2", 25).t("Tela3", 15).t("Tela4", 15).n("Impa2").d("Vtoa2")
        .n("Impfianza").t("Estadofianza", 35).n("Nfianza").t("Nrfianza", 20)
        .n("Inquilino1").n("Inquilino2").n("Inquilino3").n("Pagador").t("Contratoalq", 25)
        .d("Finicioc").d("Ffinalc").t("Serief", 1).n("Ultfac").d("Fultfac")
        .lk("ninq1", 35, "cli", "Codigo", "Inquilino", "Nombre")
        .lk("ninq2", 35, "cli", "Codigo", "Inquilino1", "Nombre")
        .lk("ninq3", 35, "cli", "Codigo", "Inquilino2", "Nombre")
        .lk("ninq4", 35, "cli", "Codigo", "Inquilino3", "Nombre")
        .n("Planta").n("Aseos").t("Ascensor", 1).t("Aa", 1).t("Piscina", 1).t("Cc", 1)
        .t("Terraza", 1).t("Jardin", 1).t("Amueblado", 1).t("Balcon", 1).t("Camueblada", 1)
        .t("Coffice", 1).t("Vpo", 1).t("Trastero", 1).t("Reformado", 1).t("Parking", 1)
        .t("Solana", 1).n("Zona").t("Descipcion", 50).n("Nascensores").t("Portero", 1)
        .t("Playa", 1).t("Comercios", 1).memo("Notas1").n("Nparking").n("Ntrastero")
        .n("Principal").d("Frcp").n("Apagar").importe().n("Base").importe().n("Biva").importe()
        .n("Birpf").importe().n("Colabo")
        .lk("ncolabo", 35, pro, "CODIGO", "Colabo", "NOMBRE")
        .lk("tlfadm", 20, pro, "CODIGO", "Administrador", "TELEFONO")
        .t("Ayuntamiento", 35).t("Nins", 20).t("Nfinca", 20).t("Tomo", 20).t("Anotacion", 20)
        .clave({"Codigo"})
        // The type filter of the property browse ranges on the type.
        .indice("ntipo", {"Tipo", "Codigo"}).alfa("pob", {"Poblacion"});
    return e.s;
}

// Concepts billed for a property, keyed by the property Codigo and the auto-incremented Auto. Ref
// is indexed on its own so the use of a reference can be checked.
engine::TableSchema cinmuebles()
{
    Esquema e(QStringLiteral("cinmuebles.db"));
    // importe, base, biva and birpf are declared as calculated Numbers with the amount format. The
    // chain gives them no formula, so their values come from outside this schema.
    e.n("Codigo").n("Ref").ai("Auto").n("Cantidad").n("Pvp").importe().n("Iva").importe()
        .n("Irpf").importe().calc("importe").importe().t("Nombre", 50).calc("base").importe()
        .calc("biva").importe().calc("birpf").importe().clave({"Codigo", "Auto"})
        .indice("usoref", {"Ref"});
    return e.s;
}

// Files of a property, keyed by Ref and Auto, with description, file name, size and timestamp.
// Here Auto is a plain number, not auto-incremented as in cinmuebles.
engine::TableSchema finmuebles()
{
    Esquema e(QStringLiteral("finmuebles.DB"));
    e.n("Ref").n("Auto").t("Descripcion", 50).t("Foto", 50).i("Tamano").dt("Fecha").t("Tipo", 1)
        .clave({"Ref", "Auto"});
    return e.s;
}

// Documents of a property or a tenant: every order leads with the owner.
engine::TableSchema documentos(const QString &fileName)
{
    // The same layout serves both dinmuebles.DB and dclientes.DB, so Codigo means a different
    // owner in each file.
    Esquema e(fileName);
    // Tipo is two characters wide, as is the text Codigo that referencia gives tipodocumentos.DB.
    // ntipo shows the Nombre of that type from the tiposd dataset.
    e.n("Codigo").i("Id").t("Tipo", 2).t("Descripcion", 50).d("Fecha").t("Fichero", 100)
        .lk("ntipo", 35, "tiposd", "Codigo", "Tipo", "Nombre")
        .clave({"Codigo", "Id"})
        .indice("itipof", {"Codigo", "Tipo", "Fecha"}).alfa("ides", {"Codigo", "Descripcion"})
        .indice("ifec", {"Codigo", "Fecha"}).alfa("itipod", {"Codigo", "Tipo", "Descripcion"})
        .indice("usotipo", {"Tipo"});
    return e.s;
}

// Incidents of an owner Codigo, keyed together with the auto-incremented Auto. nincidencia names
// the incident type from tinciden, and usoincid tells whether a type is in use.
engine::TableSchema cincidencias()
{
    Esquema e(QStringLiteral("cincidencias.DB"));
    e.n("Codigo").d("Fecha").ai("Auto").n("Incidencia").memo("Nota")
        .lk("nincidencia", 35, "tinciden", "Codigo", "Incidencia", "Nombre")
        .clave({"Codigo", "Auto"}).indice("usoincid", {"Incidencia"});
    return e.s;
}

// Suppliers, with bank details, payment form and supplier type. nomfp and ntipop are the names of
// Fpago in fpago and of Tipop in tipop.
engine::TableSchema proveedo()
{
    Esquema e(QStringLiteral("proveedo.DB"));
    e.n("CODIGO").t("DOMICILIO", 35).t("POBLACION", 35).t("CPOSTAL", 5).t("PROVINCIA", 20)
        .t("TELEFONO", 13).t("TELEFONO1", 13).t("Telefono2", 13).t("Telefono3", 13).t("FAX", 13)
        .t("CIF", 10).t("EMAIL", 50).t("Web", 50).t("ENTIDAD", 4).t("OFICINA", 4).t("DC", 2)
        .t("CCC", 10).t("NB", 30).t("DB", 30).t("PB", 30).t("PRB", 20).t("CONTABLE", 12)
        .memo("NOTAS").memo("Notas1").t("Modif", 1).n("Fpago").si("Diapago").t("Ctacompras", 12)
        .lk("nomfp", 35, "fpago", "Codigo", "Fpago", "Nombre").n("Tipop")
        .lk("ntipop", 35, "tipop", "Codigo", "Tipop", "Nombre")
        .t("NOMBRE", 50).t("RAZONSOCIAL", 50)
        .clave({"CODIGO"}).alfa("NOMPRO", {"NOMBRE"}).indice("usofpago", {"Fpago"})
        .indice("usotipop", {"Tipop"});
    return e.s;
}

// Contacts keyed by Codigo. tipnom lists them by contact type and then by name, and nom by name
// alone.
engine::TableSchema contactos()
{
    Esquema e(QStringLiteral("contactos.DB"));
    e.n("Codigo").t("Nombre", 35).t("Razonsocial", 35).t("Domicilio", 35).t("Poblacion", 35)
        .t("Cpostal", 5).t("Provincia", 20).t("Pais", 20).t("Telefono", 15).t("Telefono1", 15)
        .t("Telefono2", 15).t("Telefono3", 15).t("Fax", 13).t("Cif", 12).t("Email", 50)
        .t("Url", 50).memo("Notas").n("Tipoc").t("Pcontacto", 35)
        .lk("ntipoc", 35, "tipoc", "Codigo", "Tipoc", "Nombre")
        .clave({"Codigo"}).alfa("nom", {"Nombre"}).alfa("tipnom", {"Tipoc", "Nombre"});
    return e.s;
}

// Codigo is declared fourth, after Nombre, Pvp and Modif, yet it alone is the key: column order
// and key order are independent.
engine::TableSchema familias()
{
    Esquema e(QStringLiteral("Familias.db"));
    e.t("Nombre", 35).n("Pvp").importe().t("Modif", 1).n("Codigo").t("Iva", 1).t("Irpf", 1)
        .t("Editar", 1).t("Contable", 12).clave({"Codigo"}).alfa("inombre", {"Nombre"});
    return e.s;
}

// Payment forms: a fixed amount in importe format, and days and up to five instalments, each with
// a percentage and a day count. The codes and counts use cero.
engine::TableSchema fpago()
{
    Esquema e(QStringLiteral("fpago.DB"));
    e.n("Codigo").cero().t("Nombre", 40).t("Tipo", 1).n("Importefijo").importe()
        .n("Dias").cero();
    // Adds Porcenapla1 to Porcenapla5. cero applies to the field added on the same line, so each
    // one gets its own format.
    for (int k = 1; k <= 5; ++k)
        e.n(QStringLiteral("Porcenapla%1").arg(k)).cero();
    // Then adds Diasapla1 to Diasapla5, so all five percentages come before all five day counts in
    // column order.
    for (int k = 1; k <= 5; ++k)
        e.n(QStringLiteral("Diasapla%1").arg(k)).cero();
    // The chain resumes on e after the loops, which only appended the ten fields.
    e.n("Plazos").cero().t("Contable", 12).t("Caja", 1)
        .clave({"Codigo"}).indice("ccodigo", {"Codigo"}).alfa("cnombre", {"Nombre"})
        .alfa("nom", {"Nombre"});
    return e.s;
}

// Expense concepts: code, description Des, a one-character Gi and an account, with the name order
// nom on Des.
engine::TableSchema conceptosgi()
{
    Esquema e(QStringLiteral("conceptosgi.DB"));
    e.n("Codigo").t("Des", 35).t("Gi", 1).t("Contable", 12).clave({"Codigo"}).alfa("nom", {"Des"});
    return e.s;
}

// The small code-and-name tables of the reference lists.
engine::TableSchema referencia(const QString &fileName, bool codigoTexto, int nombre,
                               const QString &nameIndex, bool modif = false)
{
    // Builds one reference list. For example, referencia("profesiones.DB", false, 50, "nom", true)
    // gives a numeric Codigo, a 50-character Nombre, a one-character Modif, key Codigo and name
    // order nom.
    Esquema e(fileName);
    // Text codes are two characters wide; numeric codes use the number type with no width.
    if (codigoTexto)
        e.t("Codigo", 2);
    else
        e.n("Codigo");
    e.t("Nombre", nombre);
    // Modif comes after Nombre only when asked for. Among the calls in tablasempresa, only
    // profesiones.DB asks for it.
    if (modif)
        e.t("Modif", 1);
    // The key and the name order are added last, once every field they name exists.
    e.clave({"Codigo"}).alfa(nameIndex, {"Nombre"});
    return e.s;
}

// Provinces, numbered automatically by IdProvincia and ordered by name through alfaprovincia.
engine::TableSchema provincias()
{
    Esquema e(QStringLiteral("provincias.DB"));
    e.ai("IdProvincia").t("Provincia", 13).clave({"IdProvincia"})
        .alfa("alfaprovincia", {"Provincia"});
    return e.s;
}

// Towns point to their province through RefProvincia. alfapueblo leads with it, so names are
// ordered within each province.
engine::TableSchema pueblos()
{
    Esquema e(QStringLiteral("Pueblos.DB"));
    // Codigo here is five characters, the same width as the CP and CPOSTAL fields of the other
    // tables.
    e.ai("IdPueblo").i("RefProvincia").t("Pueblo", 50).t("Codigo", 5).clave({"IdPueblo"})
        .indice("xprov", {"RefProvincia"}).alfa("alfapueblo", {"RefProvincia", "Pueblo"});
    return e.s;
}

// Streets repeat the pattern one level down: RefPueblo points to the town, and alfacalle orders
// the names within each town.
engine::TableSchema calles()
{
    Esquema e(QStringLiteral("Calles.DB"));
    e.ai("IdCalle").i("RefPueblo").t("Calle", 50).t("Codigo", 5).clave({"IdCalle"})
        .indice("xpueblo", {"RefPueblo"}).alfa("alfacalle", {"RefPueblo", "Calle"});
    return e.s;
}

// Print templates: a one-character Tipo and up to 75 characters of file name in Fichero.
engine::TableSchema plantillas()
{
    Esquema e(QStringLiteral("plantillas.DB"));
    // "itipo": the invoice printing finds ("F", template file name) on it.
    e.n("Codigo").t("Nombre", 50).t("Tipo", 1).t("Fichero", 75).clave({"Codigo"})
        .alfa("itipo", {"Tipo", "Fichero"}).alfa("NOM", {"Nombre"});
    return e.s;
}

// Invoice headers keyed by series and number. They hold up to three bases with their rate and
// surcharge, the calculated quotas and totals, and client data read through lookups.
engine::TableSchema cabalb()
{
    Esquema e(QStringLiteral("CABALB.DB"));
    // Every client lookup of this table reads the cli dataset, matched on its CODIGO against
    // Cliente.
    const QString cli = QStringLiteral("cli");
    // For a header with Cliente 7, cif is cli.CIF of the row whose CODIGO is 7, and cliiva is that
    // client's one-character Iva. The iiva, total, ire and ireten fields are calculated with no
    // formula here.
    e.t("Serie", 1).n("Albaran").d("Fecha").n("Cliente").t("Observ", 40)
        .n("Base1").importe().n("Base2").importe().n("Base3").importe()
        .n("Iva1").cero().n("Iva2").cero().n("Iva3").cero()
        .t("Serief", 1).n("Factura").d("Fechafac").t("Marca", 1)
        .calc("iiva1").importe().calc("iiva2").importe().calc("iiva3").importe()
        .calc("total1").importe().calc("total2").importe().calc("total3").importe()
        .calc("total").importe().calc("tbase").importe()
        .n("Re1").importe().n("Re2").importe().n("Re3").importe()
        .calc("ire1").importe().calc("ire2").importe().calc("ire3").importe()
        .lk("cliiva", 1, cli, "CODIGO", "Cliente", "Iva").t("Modif", 1)
        .lk("razonsoc", 35, cli, "CODIGO", "Cliente", "RAZONSOCIAL")
        .lk("cif", 12, cli, "CODIGO", "Cliente", "CIF")
        .lk("domicilio", 35, cli, "CODIGO", "Cliente", "DOMICILIO")
        .lk("cpostal", 5, cli, "CODIGO", "Cliente", "CPOSTAL")
        .lk("provincia", 20, cli, "CODIGO", "Cliente", "PROVINCIA")
        .lk("poblacion", 20, cli, "CODIGO", "Cliente", "POBLACION")
        .calc("ireten").importe().n("Irpf").n("Inmueble").n("Base0").importe()
        .lk("nvivienda", 35, "vivien", "Codigo", "Inmueble", "Descipcion")
        .n("Birpf").importe()
        // New invoices are not yet posted: the accounting link selects only "N".
        .t("Conta", 1).def(QStringLiteral("N"))
        .t("Nombre", 50)
        .clave({"Serie", "Albaran"})
        .indice("fec", {"Fecha"}).indice("contafec", {"Conta", "Fecha"})
        .alfa("INOMBRE", {"Nombre"}).indice("viv", {"Inmueble", "Fecha"})
        .indice("icliente", {"Cliente", "Fecha"})
        // The order of the VAT book and of form 347: date, series, number.
        .indice("fecserie", {"Fecha", "Serie", "Albaran"});
    return e.s;
}

// Invoice lines. Their key repeats cabalb's Serie and Albaran and adds Numlin, so a header's lines
// share its two key fields.
engine::TableSchema linalb()
{
    Esquema e(QStringLiteral("LINALB.DB"));
    // Dto is a small integer, while Iva and Irpf are plain numbers with no format. importe and
    // birpf are calculated.
    e.t("Serie", 1).n("Albaran").n("Numlin").t("Concepto", 60)
        .n("Cant1").importe().n("Cant2").importe().n("Cant3").importe()
        .n("Cantidad").importe().n("Precio").importe().si("Dto").n("Pcoste").importe()
        .n("Iva").t("Modif", 1).calc("importe").importe().n("Ref").n("Irpf")
        .calc("birpf").importe().memo("Notas").t("Tipo", 1)
        .clave({"Serie", "Albaran", "Numlin"}).indice("usoref", {"Ref"});
    return e.s;
}

// Pending collections, keyed by Autonum, a plain number rather than an auto-increment. serfac
// finds the rows of one invoice by series, number and due date.
engine::TableSchema pendient()
{
    Esquema e(QStringLiteral("pendient.DB"));
    const QString cli = QStringLiteral("cli");
    // Total and Pendiente show with grouping and two decimals, but they edit with "#.##" rather
    // than the "0.00" that importe sets. The four hidden lookups read the client's ENTIDAD,
    // OFICINA, Dc and CCC, keyed on Cliente.
    e.n("Cliente").d("Fechafra").t("Descripcion", 25)
        .n("Total").fmt("#,0.00", "#.##").n("Pendiente").fmt("#,0.00", "#.##")
        .n("Factura").t("Serie", 1).t("Nomcli", 35)
        .lk("mentidad", 4, cli, "Codigo", "Cliente", "ENTIDAD").oculto()
        .lk("moficina", 4, cli, "Codigo", "Cliente", "OFICINA").oculto()
        .lk("mdc", 2, cli, "Codigo", "Cliente", "Dc").oculto()
        .lk("mccclib", 10, cli, "Codigo", "Cliente", "CCC").oculto()
        .n("Autonum").d("Vto").t("Modif", 1).t("Enletra", 100).n("Inmueble")
        .lk("nvivienda", 35, "vivien", "Codigo", "Inmueble", "Descipcion")
        .clave({"Autonum"})
        .indice("serfac", {"Serie", "Factura", "Vto"}).indice("vivfec", {"Inmueble", "Vto"})
        // The order of the pending-collections report: property, tenant, due date.
        .indice("vivcli", {"Inmueble", "Cliente", "Vto"});
    return e.s;
}

// Collections received, keyed by Clave. cobfac finds those of an invoice by series, number and
// date, and contafec lists them by posting state and date, where new rows start at "N".
engine::TableSchema cobros()
{
    Esquema e(QStringLiteral("cobros.DB"));
    const QString cli = QStringLiteral("cli");
    // The lookups come first in the chain, before the Cliente field they key on. nomcli shows
    // cli.NOMBRE and nomfpago shows fpago.NOMBRE for this row's codes.
    e.lk("mentidad", 4, cli, "Codigo", "Cliente", "ENTIDAD").oculto()
        .lk("moficina", 4, cli, "Codigo", "Cliente", "OFICINA").oculto()
        .lk("mdc", 2, cli, "Codigo", "Cliente", "Dc").oculto()
        .lk("mccclib", 10, cli, "Codigo", "Cliente", "CCC").oculto()
        .n("Cliente").t("Serie", 1).n("Factura").t("Concepto", 30).t("Comentario", 30)
        .d("Fecha").n("Importe").importe().n("Fpago").cero()
        .lk("nomfpago", 20, "fpago", "CODIGO", "Fpago", "NOMBRE").n("Remesa")
        .lk("nomcli", 35, cli, "CODIGO", "Cliente", "NOMBRE").n("Clave").n("Inmueble")
        .lk("nvivienda", 35, "vivien", "Codigo", "Inmueble", "Descipcion").t("Modif", 1)
        .t("Conta", 1).def(QStringLiteral("N")).t("Contable", 12)
        .clave({"Clave"})
        .indice("cobfac", {"Serie", "Factura", "Fecha"}).indice("vivfec", {"Inmueble", "Fecha"})
        .indice("contafec", {"Conta", "Fecha"}).indice("usofpago", {"Fpago"});
    return e.s;
}

// The cash book: date, concept, debit, credit, account and a document reference made of Tipo,
// Serie and Numero, keyed by the auto-incremented Autonum.
engine::TableSchema caixa()
{
    Esquema e(QStringLiteral("caixa"));
    // nomcta is a calculated 30-character text. tisenu finds every entry of one document by its
    // Tipo, Serie and Numero.
    e.d("Fecha").t("Concept", 40).n("Debe").importe().n("Haber").importe().t("Cuenta", 12)
        .t("Tipo", 1).n("Numero").t("Serie", 1).t("Contabil", 1).t("Tipocta", 1)
        .calct("nomcta", 30).n("Fpago").cero()
        .lk("nomfpago", 30, "fpago", "CODIGO", "Fpago", "NOMBRE").t("Ne", 1).ai("Autonum")
        .t("Modif", 1).n("Remesa").n("Inmueble")
        .lk("nvivienda", 35, "vivien", "Codigo", "Inmueble", "Descipcion")
        .clave({"Autonum"}).indice("tisenu", {"Tipo", "Serie", "Numero"}).indice("fecha", {"Fecha"})
        .indice("usofpago", {"Fpago"});
    return e.s;
}

// One balance per date: FETXA alone is the key, so each date can hold only one row.
engine::TableSchema saldos()
{
    Esquema e(QStringLiteral("saldos.DB"));
    e.d("FETXA").n("SALDO").clave({"FETXA"});
    return e.s;
}

// Supplier invoices keyed by the registration number Orden, with three bases, quotas and
// surcharges, a withholding, the supplier, the expense group and the property.
engine::TableSchema fraprov()
{
    Esquema e(QStringLiteral("FRAPROV.DB"));
    // The five totals come first as calculated amounts. Conta starts at "N" and has two orders:
    // contafec by entry date Fecha and contafec1 by invoice date Fechafra.
    e.calc("iretencion").importe().calc("totalfra").importe().calc("totb").importe()
        .calc("toti").importe().calc("totr").importe()
        .n("Orden").d("Fecha").n("PROVEEDOR").n("Grupo").t("Nomgrupo", 35).t("Serie", 1)
        .d("Fechafra").d("Vto").t("Pagada", 1).l("Iv").t("Conta", 1).def(QStringLiteral("N"))
        .n("Base1").n("Base2").n("Base3").n("Cuotai1").n("Cuotai2").n("Cuotai3")
        .n("Cuotar1").n("Cuotar2").n("Cuotar3").n("Iva1").n("Iva2").n("Iva3")
        .n("Re1").n("Re2").n("Re3").n("Baseexe").n("Retencion").n("Fpago")
        .lk("nomfpago", 35, "fpago", "Codigo", "Fpago", "Nombre").t("Contable", 12)
        .n("Inmueble").t("Dasociado", 100)
        .lk("ninmueble", 35, "vivien", "Codigo", "Inmueble", "Descipcion")
        .t("FACTURA", 20).t("Des", 35).t("Ne", 1).t("Nompro", 50)
        // Kept with the rest of the invoice although only the property page shows it.
        .t("Referencia", 30)
        .clave({"Orden"})
        .indice("FECHAFAC", {"Fecha"}).indice("prov", {"Inmueble", "PROVEEDOR", "FACTURA"})
        .indice("contafec", {"Conta", "Fecha"}).indice("contafec1", {"Conta", "Fechafra"})
        .indice("vivien", {"Inmueble", "Fechafra"})
        // The supplier filter without a property and the search by number.
        .indice("provfac", {"PROVEEDOR", "FACTURA"})
        // Whether a payment form or an expense group is used.
        .indice("usofpago", {"Fpago"}).indice("usogrupo", {"Grupo"})
        // The orders of the reports: by supplier and entry or invoice date,
        // and by entry date and registration number (VAT book, form 347).
        .indice("provfec", {"PROVEEDOR", "Fecha"}).indice("provfecfra", {"PROVEEDOR", "Fechafra"})
        .indice("fecorden", {"Fecha", "Orden"})
        // The orders of the expense reports, by group and by property, in
        // which an invoice of no property (none given, or 0) is one of
        // property 0.
        .derivada("Claveinmueble", "ifnull(Inmueble, 0)")
        .indice("gastogrupo", {"Grupo", "Claveinmueble", "Fecha", "Orden"})
        .indice("gastoinmueble", {"Claveinmueble", "Grupo", "Fecha", "Orden"});
    return e.s;
}

// Supplier payables keyed by an auto-incremented Clave. Each amount has a twin ending in e, and
// all four use the amount format.
engine::TableSchema pendientep()
{
    // nompro reads pro.NOMBRE for this row's Proveedor, and PENFAC finds a supplier's invoice by
    // its number.
    Esquema e(QStringLiteral("Pendientep.DB"));
    // Factura is as wide as the supplier invoice number it refers to.
    e.lk("nompro", 30, "pro", "CODIGO", "Proveedor", "NOMBRE").ai("Clave").n("Proveedor")
        .t("Factura", 20).t("Concepto", 30).n("Importe").importe().n("Importee").importe()
        .n("Pendiente").importe().n("Pendientee").importe().d("Fechafac").d("Vto")
        .clave({"Clave"}).indice("pencli", {"Proveedor", "Vto"})
        .indice("PENFAC", {"Proveedor", "Factura"});
    return e.s;
}

// Supplier payments keyed by Clave. cobfac uses the same two fields as pendientep's PENFAC,
// Proveedor then Factura, and contafec lists the rows by posting state and date, where Conta
// starts at "N".
engine::TableSchema cobrosp()
{
    Esquema e(QStringLiteral("cobrosp.db"));
    e.ai("Clave").t("Concepto", 30).t("Comentario", 30).d("Fecha").n("Importe").importe()
        .n("Proveedor").t("Factura", 20).n("Importee").importe()
        .t("Conta", 1).def(QStringLiteral("N")).t("Contable", 12)
        .clave({"Clave"}).indice("cobfac", {"Proveedor", "Factura"})
        .indice("cobcli", {"Proveedor", "Fecha"}).indice("contafec", {"Conta", "Fecha"});
    return e.s;
}

// The chart of accounts. Its 12-character codes match the width of the account fields CONTABLE,
// Contable and Cuenta of the other tables, and each label is set right after its field.
engine::TableSchema cuentas()
{
    Esquema e(QStringLiteral("cuentas.DB"));
    e.t("CODIGO", 12).label("Código").t("NOMBRE", 30).label("Nombre")
        .clave({"CODIGO"}).alfa("INOMBRE", {"NOMBRE"});
    return e.s;
}

// Accounting-link settings: account codes 12 wide, three-character CLIENTES and PROVEEDORES, the
// date HASTA, one-character flags and a 75-character RUTA. It declares no key or index.
engine::TableSchema contable()
{
    Esquema e(QStringLiteral("contable.DB"));
    e.t("CAJA", 12).t("VENTAS", 12).t("PUENTE", 12).t("CLIENTES", 3).t("PROVEEDORES", 3)
        .t("PENDIENTE", 12).t("IVA16", 12).t("IVA7", 12).t("IVA4", 12).t("Re4", 12).t("Re1", 12)
        .t("Re05", 12).d("HASTA").t("FCLI", 1).t("FPRO", 1).t("FCAJA", 1).t("RUTA", 75)
        .t("Ivas16", 12).t("Ivas07", 12).t("Ivas04", 12).t("Iva16r", 12).t("Iva7r", 12)
        .t("Iva4r", 12).n("CLAVE").t("Irpfc", 12).t("Irpfv", 12).t("Modif", 1).t("Fcobros", 1)
        .t("Fpagos", 1).t("Exento", 12).t("Ivac1r1", 12).t("Ivar1", 12).t("Ivac2r2", 12)
        .t("Ivar2", 12).t("Ivac3r3", 12).t("Ivar3", 12);
    return e.s;
}

// Work table for form 347. disp gives Importe the "#,0" display format and leaves its edit format
// alone; the table has no key.
engine::TableSchema tabla347()
{
    Esquema e(QStringLiteral("347.db"));
    e.n("Codigo").t("Nombre", 30).n("Importe").disp("#,0").t("Nif", 12).t("Direccion", 30)
        .t("Cp", 5).t("Poblacion", 20).n("Importee");
    return e.s;
}

// A character column of the given width, whose name is read as Latin-1.
engine::DbfField C(const char *name, int width) { return {QString::fromLatin1(name), 'C', width, 0}; }
// A numeric column: width counts every character, including the point, and decimals the digits
// after it, so N("IVA", 5, 2) holds values such as 21.00.
engine::DbfField N(const char *name, int width, int decimals)
{ return {QString::fromLatin1(name), 'N', width, decimals}; }
// Logical and date columns have fixed widths in dBase files: 1 and 8 characters.
engine::DbfField L(const char *name) { return {QString::fromLatin1(name), 'L', 1, 0}; }
engine::DbfField D(const char *name) { return {QString::fromLatin1(name), 'D', 8, 0}; }

} // namespace

// Every company-folder schema in one list. documentos is used twice and referencia seven times,
// each with its own file name, and every other builder once.
QList<engine::TableSchema> tablasempresa()
{
    return {
        params(), clientes(), inmuebles(), cinmuebles(), finmuebles(),
        documentos(QStringLiteral("dinmuebles.DB")), documentos(QStringLiteral("dclientes.DB")),
        cincidencias(), proveedo(), contactos(), familias(), fpago(), conceptosgi(),
        referencia(QStringLiteral("tipov.db"), false, 35, QStringLiteral("INOMBRE")),
        referencia(QStringLiteral("tipodocumentos.DB"), true, 50, QStringLiteral("nom")),
        referencia(QStringLiteral("profesiones.DB"), false, 50, QStringLiteral("nom"), true),
        referencia(QStringLiteral("nacionalidad.db"), false, 35, QStringLiteral("nom")),
        referencia(QStringLiteral("tinciden.DB"), false, 40, QStringLiteral("nom")),
        referencia(QStringLiteral("tipop.db"), false, 35, QStringLiteral("nom")),
        referencia(QStringLiteral("tipoconta.DB"), false, 35, QStringLiteral("nom")),
        provincias(), pueblos(), calles(), plantillas(),
        cabalb(), linalb(), pendient(), cobros(), caixa(), saldos(), fraprov(), pendientep(),
        cobrosp(), cuentas(), contable(), tabla347(),
    };
}

// The journal columns of a dBase table, in file order. PTADEBE, PTAHABER and BASEIMPO have no
// decimals, EURODEBE, EUROHABER and BASEEURO have two, and CAMBIO, DEBEME, HABERME and IMPAUXME
// have six.
QList<engine::DbfField> camposxdiario()
{
    return {
        N("ASIEN", 6, 0), D("FECHA"), C("SUBCTA", 12), C("CONTRA", 12), N("PTADEBE", 12, 0),
        C("CONCEPTO", 25), N("PTAHABER", 12, 0), N("FACTURA", 7, 0), N("BASEIMPO", 11, 0),
        N("IVA", 5, 2), N("RECEQUIV", 5, 2), C("DOCUMENTO", 10), C("DEPARTA", 3), C("CLAVE", 6),
        C("ESTADO", 1), N("NCASADO", 6, 0), N("TCASADO", 1, 0), N("TRANS", 6, 0),
        N("CAMBIO", 16, 6), N("DEBEME", 16, 6), N("HABERME", 16, 6), C("AUXILIAR", 1),
        C("SERIE", 1), C("SUCURSAL", 4), C("CODDIVISA", 5), N("IMPAUXME", 16, 6),
        C("MONEDAUSO", 1), N("EURODEBE", 16, 2), N("EUROHABER", 16, 2), N("BASEEURO", 16, 2),
        L("NOCONV"), C("NUMEROINV", 10),
    };
}

// The subaccount columns: code, title, tax id and address as text, with DIVISA, DOCUMENTO and
// AJUSTAME as logicals.
QList<engine::DbfField> camposxsubcta()
{
    return {
        C("COD", 12), C("TITULO", 40), C("NIF", 15), C("DOMICILIO", 35), C("POBLACION", 25),
        C("PROVINCIA", 20), C("CODPOSTAL", 5), L("DIVISA"), C("CODDIVISA", 5), L("DOCUMENTO"),
        L("AJUSTAME"), C("TIPOIVA", 1),
    };
}

} // namespace tablas
