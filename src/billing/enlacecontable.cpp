#include "enlacecontable.h"

#include "cuentascontables.h"

#include "shell/datos.h"
#include "shell/tablas.h"

#include "common/errores.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/dbffile.h"
#include "engine/engineerror.h"
#include "engine/field.h"
#include "engine/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstdio>
#include <memory>

namespace {

// One file being filled: its field descriptors and its records.
class Fichero {
public:
    explicit Fichero(QList<engine::DbfField> campos) : m_campos(std::move(campos))
    {
        for (int i = 0; i < m_campos.size(); ++i)
            m_indice.insert(m_campos[i].name.toUpper(), i);
    }

    QVariantList nueva() const { return QVariantList(m_campos.size()); }
    // Sets a field of a record; a text is cut to the field's width.
    void pon(QVariantList &fila, const char *campo, const QVariant &valor) const
    {
        const int i = m_indice.value(QString::fromLatin1(campo).toUpper(), -1);
        if (i < 0)
            throw NuvraError(QStringLiteral("Campo %1 desconocido").arg(QLatin1String(campo)));
        const engine::DbfField &f = m_campos[i];
        fila[i] = (f.type == 'C' && valor.typeId() == QMetaType::QString) ? QVariant(valor.toString().left(f.length))
                                                                           : valor;
    }
    // Checks that every value fits its field (nothing numeric is cut).
    void comprobar(const QVariantList &fila) const
    {
        for (int i = 0; i < m_campos.size(); ++i)
            if (!fila[i].isNull())
                engine::DbfFile::encode(m_campos[i], fila[i]);
    }
    void anadir(const QVariantList &fila) { m_filas << fila; }
    const QList<QVariantList> &filas() const { return m_filas; }
    const QList<engine::DbfField> &campos() const { return m_campos; }

private:
    QList<engine::DbfField> m_campos;
    QHash<QString, int> m_indice;
    QList<QVariantList> m_filas;
};

// The accounts of the settings record.
struct Cuentas {
    QString caja, ventas, puente, exento, iva16, iva7, iva4, irpfv, ivas16, ivas07, ivas04;
    QString ivar1, ivar2, ivar3, irpfc, proveedores;
    double valeuro = 0;
};

Cuentas cuentas()
{
    Cuentas c;
    engine::Table *conta = dm1->conta;
    auto t = [conta](const char *campo) { return conta->fieldByName(QLatin1String(campo)).asString().trimmed(); };
    c.caja = t("CAJA");
    c.ventas = t("VENTAS");
    c.puente = t("PUENTE");
    c.exento = t("Exento");
    c.iva16 = t("IVA16");
    c.iva7 = t("IVA7");
    c.iva4 = t("IVA4");
    c.irpfv = t("Irpfv");
    c.ivas16 = t("Ivas16");
    c.ivas07 = t("Ivas07");
    c.ivas04 = t("Ivas04");
    c.ivar1 = t("Ivar1");
    c.ivar2 = t("Ivar2");
    c.ivar3 = t("Ivar3");
    c.irpfc = t("Irpfc");
    c.proveedores = t("PROVEEDORES");
    c.valeuro = dm1->params->fieldByName(QStringLiteral("VAL_EURO")).asFloat();
    return c;
}

// A number as text without thousands separators or trailing zeros.
QString texto(double numero)
{
    return textonumero(numero);
}

double pesetas(long double euros, double valeuro)
{
    return redondea(0, euros * valeuro);
}

double pesetaspar(long double euros, double valeuro)
{
    return redondeapar(0, euros * valeuro);
}

// The run: both files, the entry counter and the documents to mark.
class Enlace {
public:
    Enlace(const OpcionesEnlace &opciones, const AvanceEnlace &avance)
        : m_op(opciones), m_avance(avance), m_c(cuentas()),
          m_diario(tablas::camposxdiario()), m_subctas(tablas::camposxsubcta())
    {
    }

    ResultadoEnlace ejecutar();

private:
    engine::Table *tabla(const QString &fichero, const QString &indice);
    void documentos(engine::Table &t, GrupoEnlace grupo, const QString &campofecha,
                    const std::function<void(engine::Table &)> &asiento, int &contador);
    QString subcuenta(bool cliente, const QString &nombre, double numero);
    QString nuevasubcuenta(bool cliente, const QString &nombre, double numero);
    // A line of the entry in hand.
    QVariantList linea(const QDate &fecha, const QString &subcta, const QString &concepto,
                       const QString &documento);
    void debe(QVariantList &l, double pta, double euros) const;
    void haber(QVariantList &l, double pta, double euros) const;
    void cerrarasiento(const QString &documento);

    void clientes(engine::Table &alb);
    void proveedores(engine::Table &fpro);
    void cobros(engine::Table &cob);
    void pagos(engine::Table &cobp);

    const OpcionesEnlace &m_op;
    const AvanceEnlace &m_avance;
    Cuentas m_c;
    Fichero m_diario;
    Fichero m_subctas;
    QHash<QString, bool> m_codigos;                      // subaccounts written
    QHash<double, QString> m_cuentascli;                 // tenant number -> subaccount
    QHash<double, QString> m_cuentasprov;                // supplier number -> subaccount
    QList<QVariantList> m_asiento;                       // lines of the entry in hand
    int m_numero = 0;                                    // entry counter
    std::vector<std::unique_ptr<engine::Table>> m_tablas;
    QList<QPair<engine::Table *, engine::Bookmark>> m_marcas;   // documents to mark
};

engine::Table *Enlace::tabla(const QString &fichero, const QString &indice)
{
    auto t = std::make_unique<engine::Table>();
    t->setObjectName(fichero);
    t->setDatabaseName(aliasempresa);
    t->setTableName(fichero);
    if (fichero.startsWith(QLatin1String("CABALB"), Qt::CaseInsensitive))
        t->onCalcFields = [](engine::Dataset &d) { dm1->albCalcFields(d); };
    else if (fichero.startsWith(QLatin1String("FRAPROV"), Qt::CaseInsensitive))
        t->onCalcFields = [](engine::Dataset &d) { dm1->fproCalcFields(d); };
    t->open();
    if (!indice.isEmpty())
        t->setIndexName(indice);
    m_tablas.push_back(std::move(t));
    return m_tablas.back().get();
}

QVariantList Enlace::linea(const QDate &fecha, const QString &subcta, const QString &concepto,
                           const QString &documento)
{
    QVariantList l = m_diario.nueva();
    m_diario.pon(l, "ASIEN", m_numero);
    m_diario.pon(l, "FECHA", fecha.isValid() ? QVariant(fecha) : QVariant());
    m_diario.pon(l, "SUBCTA", subcta);
    m_diario.pon(l, "CONCEPTO", concepto);
    m_diario.pon(l, "DOCUMENTO", documento);
    m_diario.pon(l, "MONEDAUSO", QStringLiteral("2"));
    return l;
}

void Enlace::debe(QVariantList &l, double pta, double euros) const
{
    m_diario.pon(l, "PTADEBE", pta);
    m_diario.pon(l, "EURODEBE", euros);
}

void Enlace::haber(QVariantList &l, double pta, double euros) const
{
    m_diario.pon(l, "PTAHABER", pta);
    m_diario.pon(l, "EUROHABER", euros);
}

void Enlace::cerrarasiento(const QString &documento)
{
    try {
        for (const QVariantList &l : std::as_const(m_asiento))
            m_diario.comprobar(l);
    } catch (const engine::EngineError &e) {
        throw NuvraError(QStringLiteral("El documento %1 no cabe en el fichero de Contaplus: %2")
                             .arg(documento, e.message()));
    }
    for (const QVariantList &l : std::as_const(m_asiento))
        m_diario.anadir(l);
    m_asiento.clear();
}

QString Enlace::subcuenta(bool cliente, const QString &nombre, double numero)
{
    // A partner's code is worked out once per run.
    QHash<double, QString> &hechos = cliente ? m_cuentascli : m_cuentasprov;
    if (auto it = hechos.constFind(numero); it != hechos.constEnd())
        return it.value();
    const QString codigo = nuevasubcuenta(cliente, nombre, numero);
    hechos.insert(numero, codigo);
    return codigo;
}

QString Enlace::nuevasubcuenta(bool cliente, const QString &nombre, double numero)
{
    engine::Table *socios = cliente ? dm1->cli : dm1->pro;
    const QString clave = cliente ? QStringLiteral("Codigo") : QStringLiteral("CODIGO");
    const bool existe = !socios->lookup(clave, numero, clave).isNull();
    auto dato = [&](const char *campo) {
        return socios->lookup(clave, numero, QLatin1String(campo)).toString().trimmed();
    };
    QString codigo = existe ? dato("CONTABLE") : QString();
    if (codigo.isEmpty())
        codigo = cliente ? cuentacliente(numero, m_c.caja) : cuentaproveedor(numero, m_c.caja, m_c.proveedores);
    codigo = codigo.left(12);
    if (m_codigos.contains(codigo))
        return codigo;
    QVariantList fila = m_subctas.nueva();
    m_subctas.pon(fila, "COD", codigo);
    m_subctas.pon(fila, "TITULO", nombre);
    if (existe) {
        m_subctas.pon(fila, "NIF", dato("CIF"));
        m_subctas.pon(fila, "DOMICILIO", dato("DOMICILIO"));
        m_subctas.pon(fila, "POBLACION", dato("POBLACION"));
        m_subctas.pon(fila, "PROVINCIA", dato("PROVINCIA"));
        m_subctas.pon(fila, "CODPOSTAL", dato("CPOSTAL"));
    }
    m_subctas.comprobar(fila);
    m_subctas.anadir(fila);
    m_codigos.insert(codigo, true);
    return codigo;
}

void Enlace::documentos(engine::Table &t, GrupoEnlace grupo, const QString &campofecha,
                        const std::function<void(engine::Table &)> &asiento, int &contador)
{
    t.setRange(QVariantList{QStringLiteral("N")}, QVariantList{QStringLiteral("N"), m_op.hasta});
    const int total = t.recordCount();
    if (m_avance)
        m_avance(grupo, total, 0);
    for (t.first(); !t.eof(); t.next()) {
        // A document without its date is not in the period.
        if (t.fieldByName(campofecha).isNull())
            continue;
        if (grupo == GrupoEnlace::Clientes && !m_op.serie.isEmpty()
            && t.fieldByName(QStringLiteral("Serie")).asString() != m_op.serie)
            continue;
        ++m_numero;
        asiento(t);
        m_marcas.append({&t, t.bookmark()});
        ++contador;
        if (m_avance)
            m_avance(grupo, total, contador);
    }
}

void Enlace::clientes(engine::Table &alb)
{
    const double v = m_c.valeuro;
    auto f = [&alb](const char *campo) { return alb.fieldByName(QLatin1String(campo)).asFloat(); };
    const QString serie = alb.fieldByName(QStringLiteral("Serie")).asString().trimmed();
    const QString documento = serie + texto(f("Albaran"));
    const QString nombre = alb.fieldByName(QStringLiteral("Nombre")).asString();
    const QString concepto = QStringLiteral("N/FRA.") + documento + QLatin1Char(' ') + nombre;
    const QDate fecha = alb.fieldByName(QStringLiteral("Fecha")).asDate();
    const QString cuenta = subcuenta(true, nombre, f("Cliente"));

    QVariantList cliente = linea(fecha, cuenta, concepto, documento);
    debe(cliente, pesetas(f("total"), v), f("total"));
    m_asiento << cliente;
    // The sales line carries every taxable base, so that the entry balances.
    const long double bases = (long double)f("Base1") + f("Base2") + f("Base3");
    QVariantList ventas = linea(fecha, m_c.ventas, concepto, documento);
    haber(ventas, pesetas(bases, v), redondea(2, bases));
    m_asiento << ventas;
    const QString cuentasiva[] = {m_c.iva16, m_c.iva7, m_c.iva4};
    for (int n = 1; n <= 3; ++n) {
        const double iva = f(qPrintable(QStringLiteral("iiva%1").arg(n)));
        if (iva == 0)
            continue;
        const double base = f(qPrintable(QStringLiteral("Base%1").arg(n)));
        QVariantList l = linea(fecha, cuentasiva[n - 1], concepto, documento);
        haber(l, pesetas(iva, v), redondea(2, iva));
        m_diario.pon(l, "IVA", double(qRound64(f(qPrintable(QStringLiteral("Iva%1").arg(n))))));
        m_diario.pon(l, "BASEIMPO", pesetas(base, v));
        m_diario.pon(l, "BASEEURO", base);
        m_diario.pon(l, "CONTRA", cuenta);
        m_asiento << l;
    }
    if (f("Base0") != 0) {
        QVariantList l = linea(fecha, m_c.exento, concepto, documento);
        m_diario.pon(l, "EUROHABER", redondea(2, f("Base0")));
        m_diario.pon(l, "BASEIMPO", pesetas(f("Base0"), v));
        m_diario.pon(l, "BASEEURO", f("Base0"));
        m_diario.pon(l, "CONTRA", cuenta);
        m_asiento << l;
    }
    if (f("Birpf") != 0) {
        QVariantList l = linea(fecha, m_c.irpfv, concepto, documento);
        debe(l, pesetas(f("ire1"), v), redondea(2, f("ire1")));
        m_diario.pon(l, "CONTRA", cuenta);
        m_asiento << l;
    }
    cerrarasiento(documento);
}

void Enlace::proveedores(engine::Table &fpro)
{
    const double v = m_c.valeuro;
    auto f = [&fpro](const QString &campo) { return fpro.fieldByName(campo).asFloat(); };
    const QString factura = fpro.fieldByName(QStringLiteral("FACTURA")).asString();
    const QString nombre = fpro.fieldByName(QStringLiteral("Nompro")).asString();
    const QString concepto = QStringLiteral("S/FRA.") + factura.trimmed() + QLatin1Char(' ') + nombre;
    const QString conceptoiva = QStringLiteral("S/FRA.") + factura + QLatin1Char(' ') + nombre;
    const QDate fecha = fpro.fieldByName(m_op.fechadocumento ? QStringLiteral("Fechafra") : QStringLiteral("Fecha")).asDate();
    const QString cuenta = subcuenta(false, nombre, f(QStringLiteral("PROVEEDOR")));

    const long double bases = (long double)f("Base1") + f("Base2") + f("Base3");
    const QString contable = fpro.fieldByName(QStringLiteral("Contable")).asString().trimmed();
    QVariantList gasto = linea(fecha, contable.isEmpty() ? m_c.puente : contable, concepto, factura);
    debe(gasto, pesetaspar(bases, v), double(bases));
    m_asiento << gasto;
    const QString cuentasiva[] = {m_c.ivas16, m_c.ivas07, m_c.ivas04};
    const QString cuentasre[] = {m_c.ivar1, m_c.ivar2, m_c.ivar3};
    for (int n = 1; n <= 3; ++n) {
        const double base = f(QStringLiteral("Base%1").arg(n));
        if (base == 0)
            continue;
        const double cuota = f(QStringLiteral("Cuotai%1").arg(n));
        QVariantList l = linea(fecha, cuentasiva[n - 1], conceptoiva, factura);
        debe(l, pesetas(cuota, v), cuota);
        m_diario.pon(l, "IVA", f(QStringLiteral("Iva%1").arg(n)));
        m_diario.pon(l, "BASEIMPO", pesetas(base, v));
        m_diario.pon(l, "BASEEURO", base);
        m_diario.pon(l, "CONTRA", cuenta);
        m_asiento << l;
        const double recargo = f(QStringLiteral("Cuotar%1").arg(n));
        if (recargo == 0)
            continue;
        QVariantList r = linea(fecha, cuentasre[n - 1], conceptoiva, factura);
        debe(r, pesetas(recargo, v), redondea(2, recargo));
        m_diario.pon(r, "IVA", f(QStringLiteral("Re%1").arg(n)));
        m_diario.pon(r, "BASEIMPO", pesetas(base, v));
        m_diario.pon(r, "BASEEURO", base);
        m_diario.pon(r, "CONTRA", cuenta);
        m_asiento << r;
    }
    const double exenta = f(QStringLiteral("Baseexe"));
    if (exenta != 0) {
        QVariantList l = linea(fecha, m_c.exento, concepto, factura);
        m_diario.pon(l, "EURODEBE", redondea(2, exenta));
        m_diario.pon(l, "BASEIMPO", pesetas(exenta, v));
        m_diario.pon(l, "BASEEURO", exenta);
        m_diario.pon(l, "CONTRA", cuenta);
        m_asiento << l;
    }
    const double retencion = f(QStringLiteral("iretencion"));
    if (retencion != 0) {
        QVariantList l = linea(fecha, m_c.irpfc, concepto, factura);
        haber(l, pesetas(retencion, v), redondea(2, retencion));
        m_diario.pon(l, "CONTRA", cuenta);
        m_asiento << l;
    }
    const double total = f(QStringLiteral("totalfra"));
    QVariantList proveedor = linea(fecha, cuenta, concepto, factura);
    haber(proveedor, pesetas(total, v), total);
    m_asiento << proveedor;
    cerrarasiento(factura);
}

void Enlace::cobros(engine::Table &cob)
{
    const double v = m_c.valeuro;
    const double cliente = cob.fieldByName(QStringLiteral("Cliente")).asFloat();
    const QString nombre = dm1->cli->lookup(QStringLiteral("Codigo"), cliente, QStringLiteral("Nombre")).toString();
    const QString cuenta = subcuenta(true, nombre, cliente);
    const QString factura = texto(cob.fieldByName(QStringLiteral("Factura")).asFloat());
    const QString serie = cob.fieldByName(QStringLiteral("Serie")).asString();
    const QString concepto = QStringLiteral("COBRO N/FRA.") + factura + QLatin1Char(' ') + serie;
    const QDate fecha = cob.fieldByName(QStringLiteral("Fecha")).asDate();
    const double importe = cob.fieldByName(QStringLiteral("Importe")).asFloat();
    const QString contable = cob.fieldByName(QStringLiteral("Contable")).asString().trimmed();
    QVariantList caja = linea(fecha, contable.isEmpty() ? m_c.caja : contable, concepto, factura);
    debe(caja, pesetaspar(importe, v), importe);
    QVariantList inquilino = linea(fecha, cuenta, concepto, factura);
    haber(inquilino, pesetas(importe, v), importe);
    m_asiento << caja << inquilino;
    cerrarasiento(QStringLiteral("COBRO ") + factura + QLatin1Char(' ') + serie);
}

void Enlace::pagos(engine::Table &cobp)
{
    const double v = m_c.valeuro;
    const double proveedor = cobp.fieldByName(QStringLiteral("Proveedor")).asFloat();
    const QString nombre = dm1->pro->lookup(QStringLiteral("CODIGO"), proveedor, QStringLiteral("NOMBRE")).toString();
    const QString cuenta = subcuenta(false, nombre, proveedor);
    const QString factura = cobp.fieldByName(QStringLiteral("Factura")).asString();
    const QString concepto = QStringLiteral("PAGO S/FRA.") + cobp.fieldByName(QStringLiteral("Concepto")).asString();
    const QDate fecha = cobp.fieldByName(QStringLiteral("Fecha")).asDate();
    const double importe = cobp.fieldByName(QStringLiteral("Importe")).asFloat();
    const QString contable = cobp.fieldByName(QStringLiteral("Contable")).asString().trimmed();
    QVariantList caja = linea(fecha, contable.isEmpty() ? m_c.caja : contable, concepto, factura);
    haber(caja, pesetaspar(importe, v), importe);
    QVariantList suministrador = linea(fecha, cuenta, concepto, factura);
    debe(suministrador, pesetas(importe, v), importe);
    m_asiento << caja << suministrador;
    cerrarasiento(QStringLiteral("PAGO ") + factura);
}

// A file of a folder whatever the case of its name; the given name when
// there is none.
QString enlacarpeta(const QString &carpeta, const QString &nombre)
{
    const QDir dir(carpeta);
    for (const QString &entrada : dir.entryList(QDir::Files))
        if (entrada.compare(nombre, Qt::CaseInsensitive) == 0)
            return dir.filePath(entrada);
    return dir.filePath(nombre);
}

// Writes a file under a temporary name beside its place and checks it;
// returns the temporary name.
QString escribirtemporal(const QString &destino, const Fichero &fichero)
{
    const QFileInfo info(destino);
    const QString temporal = info.dir().filePath(QStringLiteral("~") + info.fileName() + QStringLiteral(".nuvra"));
    engine::DbfFile::create(temporal, fichero.campos());
    {
        engine::DbfFile f;
        f.open(temporal);
        for (const QVariantList &fila : fichero.filas())
            f.appendRecord(fila);
        f.close();
    }
    engine::DbfFile comprobado;
    comprobado.open(temporal);
    if (comprobado.recordCount() != fichero.filas().size())
        throw NuvraError(QStringLiteral("Error al escribir %1").arg(destino));
    comprobado.close();
    return temporal;
}

void renombrar(const QString &desde, const QString &hasta)
{
    if (std::rename(QFile::encodeName(desde).constData(), QFile::encodeName(hasta).constData()) != 0)
        throw NuvraError(QStringLiteral("No se puede escribir %1").arg(hasta));
}

ResultadoEnlace Enlace::ejecutar()
{
    const QString ruta = m_op.ruta.trimmed();
    if (ruta.isEmpty())
        throw NuvraError(QStringLiteral("Indique la carpeta en la que copiar los ficheros de traspaso"));
    if (!QFileInfo(ruta).isDir())
        throw NuvraError(QStringLiteral("No existe la carpeta ") + ruta);

    ResultadoEnlace r;
    engine::Database &database = dm1->fpro->database();
    QStringList temporales;
    auto limpiar = [&temporales] {
        for (const QString &t : std::as_const(temporales))
            QFile::remove(t);
    };
    try {
        engine::Transaction transaccion(database);
        if (m_op.clientes) {
            engine::Table *alb = tabla(QStringLiteral("CABALB.DB"), QStringLiteral("contafec"));
            documentos(*alb, GrupoEnlace::Clientes, QStringLiteral("Fecha"), [this](engine::Table &t) { clientes(t); },
                       r.clientes);
        }
        if (m_op.proveedores) {
            engine::Table *fpro = tabla(QStringLiteral("FRAPROV.DB"),
                                        m_op.fechadocumento ? QStringLiteral("contafec1") : QStringLiteral("contafec"));
            documentos(*fpro, GrupoEnlace::Proveedores,
                       m_op.fechadocumento ? QStringLiteral("Fechafra") : QStringLiteral("Fecha"),
                       [this](engine::Table &t) { proveedores(t); }, r.proveedores);
        }
        if (m_op.cobros) {
            engine::Table *cob = tabla(QStringLiteral("cobros.DB"), QStringLiteral("contafec"));
            documentos(*cob, GrupoEnlace::Cobros, QStringLiteral("Fecha"), [this](engine::Table &t) { cobros(t); },
                       r.cobros);
        }
        if (m_op.pagos) {
            engine::Table *cobp = tabla(QStringLiteral("cobrosp.db"), QStringLiteral("contafec"));
            documentos(*cobp, GrupoEnlace::Pagos, QStringLiteral("Fecha"), [this](engine::Table &t) { pagos(t); },
                       r.pagos);
        }
        r.asientos = m_numero;

        // The marks, on cursors of their own without a range.
        QHash<engine::Table *, engine::Table *> marcadores;
        for (const auto &[origen, marca] : std::as_const(m_marcas)) {
            engine::Table *&m = marcadores[origen];
            if (!m)
                m = tabla(origen->tableName(), QString());
            m->gotoBookmark(marca);
            m->edit();
            m->fieldByName(QStringLiteral("Conta")).setAsString(QStringLiteral("S"));
            m->post();
        }

        const QString empresa = database.folder();
        const QString diario = enlacarpeta(ruta, QStringLiteral("xdiario.dbf"));
        const QString subctas = enlacarpeta(ruta, QStringLiteral("xsubcta.dbf"));
        const QString diarioempresa = enlacarpeta(empresa, QString::fromLatin1(tablas::ficheroxdiario));
        const QString subctasempresa = enlacarpeta(empresa, QString::fromLatin1(tablas::ficheroxsubcta));
        temporales << escribirtemporal(diario, m_diario) << escribirtemporal(subctas, m_subctas)
                   << escribirtemporal(diarioempresa, m_diario) << escribirtemporal(subctasempresa, m_subctas);
        renombrar(temporales[0], diario);
        renombrar(temporales[1], subctas);
        transaccion.commit();
    } catch (...) {
        limpiar();
        throw;
    }
    // Committed: the company folder's copies follow.
    try {
        renombrar(temporales[2], enlacarpeta(database.folder(), QString::fromLatin1(tablas::ficheroxdiario)));
        renombrar(temporales[3], enlacarpeta(database.folder(), QString::fromLatin1(tablas::ficheroxsubcta)));
    } catch (...) {
        limpiar();
        throw;
    }
    return r;
}

} // namespace

ResultadoEnlace enlazarcontaplus(const OpcionesEnlace &opciones, const AvanceEnlace &avance)
{
    // The data module's cursors on the two files let go of them first.
    for (engine::Table *t : {dm1->xdiario, dm1->xsubcta})
        if (t->isActive())
            t->close();
    Enlace enlace(opciones, avance);
    return enlace.ejecutar();
}

int retrocederconta(const OpcionesRetroceso &opciones, const AvanceEnlace &avance)
{
    struct Grupo {
        bool activo;
        const char *fichero;
        GrupoEnlace grupo;
    };
    const Grupo grupos[] = {{opciones.clientes, "CABALB.DB", GrupoEnlace::Clientes},
                            {opciones.proveedores, "FRAPROV.DB", GrupoEnlace::Proveedores},
                            {opciones.cobros, "cobros.DB", GrupoEnlace::Cobros},
                            {opciones.pagos, "cobrosp.db", GrupoEnlace::Pagos}};
    int cambiados = 0;
    engine::Transaction transaccion(dm1->fpro->database());
    for (const Grupo &g : grupos) {
        if (!g.activo)
            continue;
        engine::Table t;
        t.setObjectName(QLatin1String(g.fichero));
        t.setDatabaseName(aliasempresa);
        t.setTableName(QLatin1String(g.fichero));
        t.open();
        t.setIndexName(QStringLiteral("contafec"));
        t.setRange(QVariantList{QStringLiteral("S"), opciones.desde}, QVariantList{QStringLiteral("S"), opciones.hasta});
        const int total = t.recordCount();
        int hechos = 0;
        if (avance)
            avance(g.grupo, total, 0);
        while (!t.isEmpty()) {
            t.first();
            t.edit();
            t.fieldByName(QStringLiteral("Conta")).setAsString(QStringLiteral("N"));
            t.post();
            ++hechos;
            ++cambiados;
            if (avance)
                avance(g.grupo, total, hechos);
            if (hechos > total)
                break;
        }
    }
    transaccion.commit();
    return cambiados;
}
