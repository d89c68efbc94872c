#include "enlacecontable.h"

#include "cuentascontables.h"
#include "periodo.h"

#include "shell/datos.h"
#include "shell/tablas.h"

#include "common/errores.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/dbffile.h"
#include "engine/engineerror.h"
#include "engine/field.h"
#include "engine/query.h"
#include "engine/recordlock.h"
#include "engine/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

std::function<void(int paso)> pasoenlace;

namespace {

// One file being filled: its field descriptors and its records, encoded as
// they go in.
class Fichero {
public:
    explicit Fichero(QList<engine::DbfField> campos) : m_campos(std::move(campos)), m_blanco(m_campos)
    {
        int offset = 1;
        for (int i = 0; i < m_campos.size(); ++i) {
            m_indice.insert(m_campos[i].name.toUpper(), i);
            m_offset << offset;
            offset += m_campos[i].length;
        }
    }

    // The position of a field; an unknown name is a fault of this file.
    int campo(const char *nombre) const
    {
        const int i = m_indice.value(QString::fromLatin1(nombre).toUpper(), -1);
        if (i < 0)
            throw NuvraError(QStringLiteral("Campo %1 desconocido").arg(QLatin1String(nombre)));
        return i;
    }
    // A new record, every field blank.
    engine::DbfRecord nueva() const { return m_blanco; }
    // Sets a field of a record; a text is cut to the field's width. Raises
    // when a value does not fit its field (nothing numeric is cut).
    void pon(engine::DbfRecord &fila, int i, const QString &valor) const
    {
        fila.setText(i, m_campos[i].type == 'C' ? QStringView(valor).left(m_campos[i].length) : QStringView(valor));
    }
    void pon(engine::DbfRecord &fila, int i, double valor) const { fila.setNumber(i, valor); }
    void pon(engine::DbfRecord &fila, int i, const QDate &valor) const { fila.setDate(i, valor); }
    // The number a numeric field of an encoded record holds, in units of its
    // last decimal.
    qint64 unidades(const QByteArray &registro, int i) const
    {
        qint64 n = 0;
        bool negativo = false;
        const char *p = registro.constData() + m_offset[i];
        for (int k = 0; k < m_campos[i].length; ++k) {
            if (p[k] == '-')
                negativo = true;
            else if (p[k] >= '0' && p[k] <= '9')
                n = n * 10 + (p[k] - '0');
        }
        return negativo ? -n : n;
    }
    // Starts the new file the records go to as they come.
    void abrir(const QString &fichero) { m_escritor = std::make_unique<engine::DbfWriter>(fichero, m_campos); }
    void anadir(const QByteArray &registro) { m_escritor->append(registro); }
    // Completes the file and puts it on the disk.
    void terminar()
    {
        m_escritor->finish();
        m_escritor.reset();
    }

private:
    QList<engine::DbfField> m_campos;
    QHash<QString, int> m_indice;
    QList<int> m_offset;        // where each field starts in a record
    engine::DbfRecord m_blanco; // a record of blank fields
    std::unique_ptr<engine::DbfWriter> m_escritor;   // the file being written
};

// The accounts of the settings record.
struct Cuentas {
    QString caja, ventas, puente, exento, iva16, iva7, iva4, irpfv, ivas16, ivas07, ivas04;
    QString ivar1, ivar2, ivar3, irpfc, proveedores;
    double valeuro = 0;
};

// The output VAT account of each VAT line of a client invoice, by the
// line's whole-number rate: 21 the "Iva 21" account, 10 "Iva 10", 4 "Iva 4".
// A line at another rate takes the account of the invoice's line before it;
// nullptr where no line before it chose one. A base without a VAT amount
// writes no line (nullptr).
struct CuentasIvaVentas {
    QString Cuentas::*cuenta[3] = {nullptr, nullptr, nullptr};
    int sincuenta = -1;   // the first line that chose none (0-based base), or -1
};

CuentasIvaVentas cuentasivaventas(const QVariant tipos[3], const std::optional<double> cuotas[3])
{
    CuentasIvaVentas out;
    QString Cuentas::*elegida = nullptr;
    for (int n = 0; n < 3; ++n) {
        if (cuotas[n].value_or(0) == 0)
            continue;
        switch (qRound64(tipos[n].toDouble())) {
        case 21: elegida = &Cuentas::iva16; break;
        case 10: elegida = &Cuentas::iva7; break;
        case 4: elegida = &Cuentas::iva4; break;
        default: break;
        }
        out.cuenta[n] = elegida;
        if (!elegida && out.sincuenta < 0)
            out.sincuenta = n;
    }
    return out;
}

// The columns of a client invoice that its VAT lines are worked out from,
// as ivaventas reads them.
QString columnasivaventas()
{
    return QStringLiteral("d.Base0, d.Base1, d.Base2, d.Base3, d.Iva1, d.Iva2, d.Iva3, d.Serie, d.Albaran");
}

CuentasIvaVentas ivaventas(const engine::QueryCursor &d)
{
    const double bases[4] = {d.value(0).toDouble(), d.value(1).toDouble(), d.value(2).toDouble(),
                             d.value(3).toDouble()};
    const QVariant tipos[3] = {d.value(4), d.value(5), d.value(6)};
    return cuentasivaventas(tipos, dm1->importesfactura(bases, tipos, QVariant(), QVariant()).cuotas);
}

Cuentas cuentas()
{
    Cuentas c;
    c.valeuro = dm1->params->fieldByName(QStringLiteral("VAL_EURO")).asFloat();
    engine::Table *conta = dm1->conta;
    // A company without its settings record has no account at all.
    if (!conta->isActive() || conta->isEmpty())
        return c;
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
    return c;
}

// The accounts of the settings the lines read, by the labels of the
// settings window and in its order.
struct Ajuste {
    const char *etiqueta;
    QString Cuentas::*cuenta;
};
constexpr Ajuste ajustes[] = {
    {"Proveedores", &Cuentas::proveedores}, {"Caja", &Cuentas::caja},
    {"Compras", &Cuentas::puente},          {"Ventas", &Cuentas::ventas},
    {"Exento", &Cuentas::exento},           {"Iva 21", &Cuentas::iva16},
    {"Iva 10", &Cuentas::iva7},             {"Iva 4", &Cuentas::iva4},
    {"Irpf (ventas)", &Cuentas::irpfv},     {"Iva 21 %", &Cuentas::ivas16},
    {"Iva 10 %", &Cuentas::ivas07},         {"Iva 4 %", &Cuentas::ivas04},
    {"Re  5,2%", &Cuentas::ivar1},          {"Re  1,4%", &Cuentas::ivar2},
    {"Re  0,5%", &Cuentas::ivar3},          {"Irpf (compras)", &Cuentas::irpfc},
};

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

// A tenant or supplier as its subaccount record needs it.
struct Socio {
    QString contable, cif, domicilio, poblacion, provincia, cpostal;
    QString nombre;   // as it stands
};

// The positions of the journal's fields.
struct CamposDiario {
    explicit CamposDiario(const Fichero &f)
        : asien(f.campo("ASIEN")), fecha(f.campo("FECHA")), subcta(f.campo("SUBCTA")), contra(f.campo("CONTRA")),
          ptadebe(f.campo("PTADEBE")), concepto(f.campo("CONCEPTO")), ptahaber(f.campo("PTAHABER")),
          baseimpo(f.campo("BASEIMPO")), iva(f.campo("IVA")), documento(f.campo("DOCUMENTO")),
          monedauso(f.campo("MONEDAUSO")), eurodebe(f.campo("EURODEBE")), eurohaber(f.campo("EUROHABER")),
          baseeuro(f.campo("BASEEURO"))
    {
    }
    int asien, fecha, subcta, contra, ptadebe, concepto, ptahaber, baseimpo, iva, documento, monedauso, eurodebe,
        eurohaber, baseeuro;
};

// The table whose documents a pass marks as posted.
struct Marcas {
    QString tabla;   // SQL name
};

// The run: both files, the entry counter and the documents to mark.
class Enlace {
public:
    Enlace(const OpcionesEnlace &opciones, const AvanceEnlace &avance)
        : m_op(opciones), m_avance(avance), m_c(cuentas()),
          m_diario(tablas::camposxdiario()), m_subctas(tablas::camposxsubcta()), m_d(m_diario)
    {
    }

    ResultadoEnlace ejecutar();

private:
    // The documents of a group that the run takes, as a condition on their
    // table (its columns named after a: an alias and a dot, or nothing).
    QString seleccion(GrupoEnlace grupo, const QString &a) const;
    // Refuses the run, before anything is written or marked, when an
    // account of the settings that a line of its documents would carry is
    // empty: the accounting package books no line without its account.
    void comprobarcuentas() const;
    // Whether a line of the run's documents would carry this account.
    bool necesaria(QString Cuentas::*cuenta) const;
    // Whether some document of the group that the run takes meets the
    // condition (its table named d) and, for a row of the columns given,
    // cumple when there is one.
    bool algundocumento(GrupoEnlace grupo, const QString &condicion, const QString &columnas = QString(),
                        const std::function<bool(const engine::QueryCursor &)> &cumple = {}) const;
    // Posts the documents of a query (its text ordered by fecha, then by
    // fila, the row: the columns as the text names them), oldest first, and
    // marks them. Each batch is read forward, a row at a time and only the
    // columns the query names, and each row's entry is written by asiento.
    void documentos(engine::Query &q, const QString &fecha, const QString &fila, GrupoEnlace grupo, Marcas &marcas,
                    const std::function<void(const engine::QueryCursor &)> &asiento, int &contador);
    QString subcuenta(bool cliente, const QString &nombre, double numero);
    // The subaccount of a tenant or supplier by its number (a null one has
    // no name), a new one titled with the partner's name.
    QString subcuentasocio(bool cliente, const QVariant &numero);
    QString nuevasubcuenta(bool cliente, const QString &nombre, double numero);
    const QHash<double, Socio> &socios(bool cliente);
    // A line of the entry in hand.
    engine::DbfRecord linea(const QDate &fecha, const QString &subcta, const QString &concepto,
                            const QString &documento);
    void debe(engine::DbfRecord &l, double pta, double euros) const;
    void haber(engine::DbfRecord &l, double pta, double euros) const;
    void cerrarasiento(const QString &documento);
    // Marks the documents of a batch, read by the query lectura with these
    // parameters; leidos is how many it read.
    void marcar(engine::Database &database, const Marcas &marcas, const QString &lectura,
                const QVariantMap &parametros, int leidos);

    void clientes(const engine::QueryCursor &alb);
    void proveedores(const engine::QueryCursor &fpro);
    void cobros(const engine::QueryCursor &cob);
    void pagos(const engine::QueryCursor &cobp);
    // The columns of the cursor of a batch, found by name at its first row.
    int columna(const engine::QueryCursor &c, int n, const char *nombre);

    const OpcionesEnlace &m_op;
    const AvanceEnlace &m_avance;
    Cuentas m_c;
    Fichero m_diario;
    Fichero m_subctas;
    CamposDiario m_d;
    QHash<QString, bool> m_codigos;                      // subaccounts written
    QHash<double, QString> m_cuentascli;                 // tenant number -> subaccount
    QHash<double, QString> m_cuentasprov;                // supplier number -> subaccount
    std::optional<QHash<double, Socio>> m_inquilinos;    // read at the first need
    std::optional<QHash<double, Socio>> m_proveedores;
    const engine::QueryCursor *m_cursor = nullptr;       // the cursor m_columnas are of
    std::array<int, 32> m_columnas{};
    QList<engine::DbfRecord> m_asiento;                  // lines of the entry in hand
    // The fields of the last line that the next line of its entry shares.
    struct Comunes {
        int numero = -1;
        QDate fecha;
        QString concepto, documento;
        std::optional<engine::DbfRecord> registro;
    } m_comunes;
    QString m_enmano;                                    // its document, as the messages name it
    QString m_documento;                                 // the document of the last entry
    int m_numero = 0;                                    // entry counter
    int m_total = 0;                                     // documents of the group in hand
};

engine::DbfRecord Enlace::linea(const QDate &fecha, const QString &subcta, const QString &concepto,
                                const QString &documento)
{
    // The fields the lines of an entry share are encoded once for them.
    Comunes &c = m_comunes;
    if (!c.registro || c.numero != m_numero || c.fecha != fecha || c.concepto != concepto
        || c.documento != documento) {
        engine::DbfRecord l = m_diario.nueva();
        m_diario.pon(l, m_d.asien, double(m_numero));
        m_diario.pon(l, m_d.fecha, fecha);
        m_diario.pon(l, m_d.concepto, concepto);
        m_diario.pon(l, m_d.documento, documento);
        static const QString euros = QStringLiteral("2");
        m_diario.pon(l, m_d.monedauso, euros);
        c = Comunes{m_numero, fecha, concepto, documento, std::move(l)};
    }
    engine::DbfRecord l = *c.registro;
    m_diario.pon(l, m_d.subcta, subcta);
    return l;
}

void Enlace::debe(engine::DbfRecord &l, double pta, double euros) const
{
    m_diario.pon(l, m_d.ptadebe, pta);
    m_diario.pon(l, m_d.eurodebe, euros);
}

void Enlace::haber(engine::DbfRecord &l, double pta, double euros) const
{
    m_diario.pon(l, m_d.ptahaber, pta);
    m_diario.pon(l, m_d.eurohaber, euros);
}

void Enlace::cerrarasiento(const QString &documento)
{
    // The accounting package takes an entry only when it balances, to the
    // cent, as the file states it.
    qint64 saldo = 0;
    for (const engine::DbfRecord &l : std::as_const(m_asiento))
        saldo += m_diario.unidades(l.bytes(), m_d.eurodebe) - m_diario.unidades(l.bytes(), m_d.eurohaber);
    if (saldo != 0)
        throw NuvraError(QStringLiteral("El asiento del documento %1 no cuadra: el debe y el haber difieren en %2 "
                                        "euros. Revise sus importes; no se ha traspasado nada.")
                             .arg(documento, QString::number(double(saldo) / 100, 'f', 2).replace('.', ',')));
    for (const engine::DbfRecord &l : std::as_const(m_asiento))
        m_diario.anadir(l.bytes());
    m_asiento.clear();
    m_documento = documento;   // before m_enmano, which documento may be
    m_enmano.clear();
}

const QHash<double, Socio> &Enlace::socios(bool cliente)
{
    std::optional<QHash<double, Socio>> &hechos = cliente ? m_inquilinos : m_proveedores;
    if (!hechos) {
        hechos.emplace();
        engine::Query q;
        q.setDatabaseName(aliasempresa);
        q.setSql(QStringLiteral("SELECT %1 AS codigo, CONTABLE, CIF, DOMICILIO, POBLACION, PROVINCIA, CPOSTAL, %2 AS "
                                "nombre FROM %3")
                     .arg(cliente ? QStringLiteral("Codigo") : QStringLiteral("CODIGO"),
                          cliente ? QStringLiteral("Nombre") : QStringLiteral("NOMBRE"),
                          cliente ? QStringLiteral("Clientes") : QStringLiteral("proveedo")));
        q.open();
        auto t = [&q](int i) { return q.fields()[i]->asString().trimmed(); };
        for (q.first(); !q.eof(); q.next())
            if (!q.fields()[0]->isNull() && !hechos->contains(q.fields()[0]->asFloat()))
                hechos->insert(q.fields()[0]->asFloat(),
                               Socio{t(1), t(2), t(3), t(4), t(5), t(6), q.fields()[7]->asString()});
    }
    return *hechos;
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

QString Enlace::subcuentasocio(bool cliente, const QVariant &numero)
{
    const double n = numero.toDouble();
    const QHash<double, QString> &hechos = cliente ? m_cuentascli : m_cuentasprov;
    if (auto it = hechos.constFind(n); it != hechos.constEnd())
        return it.value();
    // The name is looked for only for a subaccount still to write.
    QString nombre;
    if (!numero.isNull()) {
        const QHash<double, Socio> &todos = socios(cliente);
        if (const auto socio = todos.constFind(n); socio != todos.constEnd())
            nombre = socio->nombre;
    }
    return subcuenta(cliente, nombre, n);
}

QString Enlace::nuevasubcuenta(bool cliente, const QString &nombre, double numero)
{
    const QHash<double, Socio> &todos = socios(cliente);
    const auto socio = todos.constFind(numero);
    const bool existe = socio != todos.constEnd();
    QString codigo = existe ? socio->contable : QString();
    if (codigo.isEmpty())
        codigo = cliente ? cuentacliente(numero, m_c.caja) : cuentaproveedor(numero, m_c.caja, m_c.proveedores);
    codigo = codigo.left(12);
    if (m_codigos.contains(codigo))
        return codigo;
    engine::DbfRecord fila = m_subctas.nueva();
    m_subctas.pon(fila, m_subctas.campo("COD"), codigo);
    m_subctas.pon(fila, m_subctas.campo("TITULO"), nombre);
    if (existe) {
        m_subctas.pon(fila, m_subctas.campo("NIF"), socio->cif);
        m_subctas.pon(fila, m_subctas.campo("DOMICILIO"), socio->domicilio);
        m_subctas.pon(fila, m_subctas.campo("POBLACION"), socio->poblacion);
        m_subctas.pon(fila, m_subctas.campo("PROVINCIA"), socio->provincia);
        m_subctas.pon(fila, m_subctas.campo("CODPOSTAL"), socio->cpostal);
    }
    m_subctas.anadir(fila.bytes());
    m_codigos.insert(codigo, true);
    return codigo;
}

void Enlace::documentos(engine::Query &q, const QString &fecha, const QString &fila, GrupoEnlace grupo,
                        Marcas &marcas, const std::function<void(const engine::QueryCursor &)> &asiento,
                        int &contador)
{
    engine::Database &database = dm1->fpro->database();
    const engine::RecordLockFile::Table cerrojo(marcas.tabla);
    q.setDatabaseName(aliasempresa);
    q.setParam(QStringLiteral("hasta"), m_op.hasta);
    // The documents are read a batch at a time, in the query's order, each
    // batch after the last document of the one before, and marked batch by
    // batch: a run of any size holds one batch (the transaction keeps every
    // other writer out meanwhile).
    const QString texto = q.sql();
    const qsizetype orden = texto.lastIndexOf(QLatin1String(" ORDER BY "));
    const QString sinorden = texto.left(orden);
    const QString despues = QStringLiteral(" AND (%1 > :fechaenlace OR (%1 = :fechaenlace AND %2 > :filaenlace))")
                                .arg(fecha, fila);
    {
        engine::Query cuenta;
        cuenta.setDatabaseName(aliasempresa);
        cuenta.setSql(QStringLiteral("SELECT COUNT(*) AS n FROM (") + sinorden + QLatin1Char(')'));
        for (const char *p : {"hasta", "serie"})
            if (q.param(QLatin1String(p)).isValid())
                cuenta.setParam(QLatin1String(p), q.param(QLatin1String(p)));
        cuenta.open();
        m_total = cuenta.fieldByName(QStringLiteral("n")).asInteger();
    }
    const int total = m_total;
    if (m_avance)
        m_avance(grupo, total, 0);
    const QString columnafecha = fecha.section(QLatin1Char('.'), -1);
    constexpr int lote = 2000;
    bool primero = true;
    int leidos = 0;
    // The documents of the batch in hand: their rows, and their names as
    // the messages give them.
    std::vector<std::pair<qint64, QString>> hechos;
    hechos.reserve(lote);
    // One document of the batch: its entry.
    auto documento = [&](const engine::QueryCursor &c, qint64 filav) {
        ++leidos;
        ++m_numero;
        try {
            asiento(c);
        } catch (const engine::EngineError &e) {
            // A value of the entry in hand that does not fit its field.
            if (m_enmano.isEmpty())
                throw;
            throw NuvraError(QStringLiteral("El documento %1 no cabe en el fichero de Contaplus: %2")
                                 .arg(m_enmano, e.message()));
        }
        hechos.emplace_back(filav, m_documento);
        ++contador;
        if (m_avance)
            m_avance(grupo, total, contador);
    };
    for (;;) {
        q.close();
        const QString lectura =
            (primero ? sinorden : sinorden + despues) + texto.mid(orden) + QStringLiteral(" LIMIT %1").arg(lote);
        q.setSql(lectura);
        // The batch as its query reads it, for marking it afterwards.
        QVariantMap parametros;
        for (const char *p : {"hasta", "serie", "fechaenlace", "filaenlace"})
            if (q.param(QLatin1String(p)).isValid())
                parametros.insert(QLatin1String(p), q.param(QLatin1String(p)));
        primero = false;
        leidos = 0;
        hechos.clear();
        {
            // The statement is let go of before the batch is marked.
            const std::unique_ptr<engine::QueryCursor> c = q.openCursor();
            m_cursor = nullptr;   // its columns are new
            const int numerofila = c->fieldIndex(QStringLiteral("filaenlace"));
            const int fechafila = c->fieldIndex(columnafecha);
            QVariant fechav, filav;
            for (; !c->eof(); c->next()) {
                filav = c->value(numerofila);
                fechav = c->value(fechafila);
                documento(*c, qint64(filav.toDouble()));
            }
            c->close();
            // The next batch starts after the last document of this one.
            if (leidos > 0) {
                q.setParam(QStringLiteral("fechaenlace"), fechav);
                q.setParam(QStringLiteral("filaenlace"), filav);
            }
        }
        // A document another user has in hand is not marked under them. The
        // lock file is looked at once for the batch, and each document only
        // when someone holds some lock.
        if (database.lockFile().anyLocked())
            for (const auto &[fila, nombre] : hechos)
                if (database.lockFile().isLocked(cerrojo, fila))
                    throw NuvraError(QStringLiteral("El documento %1 está bloqueado por otro usuario; no se ha "
                                                    "traspasado nada.")
                                         .arg(nombre));
        marcar(database, marcas, lectura, parametros, leidos);
        if (leidos < lote)
            break;
    }
    q.close();
}

QString Enlace::seleccion(GrupoEnlace grupo, const QString &a) const
{
    const QString fecha = grupo == GrupoEnlace::Proveedores && m_op.fechadocumento ? QStringLiteral("Fechafra")
                                                                                   : QStringLiteral("Fecha");
    QString donde = QStringLiteral("%1Conta = 'N' AND %1%2 IS NOT NULL AND %1%2 <= :hasta").arg(a, fecha);
    if (grupo == GrupoEnlace::Clientes && !m_op.serie.isEmpty())
        donde += QStringLiteral(" AND %1Serie = :serie").arg(a);
    return donde;
}

bool Enlace::algundocumento(GrupoEnlace grupo, const QString &condicion, const QString &columnas,
                            const std::function<bool(const engine::QueryCursor &)> &cumple) const
{
    const bool activo[] = {m_op.clientes, m_op.proveedores, m_op.cobros, m_op.pagos};
    const char *const tablas[] = {"CABALB", "FRAPROV", "cobros", "cobrosp"};
    const int g = int(grupo);
    if (!activo[g])
        return false;
    engine::Query q;
    q.setDatabaseName(aliasempresa);
    q.setSql(QStringLiteral("SELECT %1 FROM %2 d WHERE %3 AND (%4)%5")
                 .arg(columnas.isEmpty() ? QStringLiteral("1") : columnas, QLatin1String(tablas[g]),
                      seleccion(grupo, QStringLiteral("d.")), condicion,
                      cumple ? QString() : QStringLiteral(" LIMIT 1")));
    q.setParam(QStringLiteral("hasta"), m_op.hasta);
    if (grupo == GrupoEnlace::Clientes && !m_op.serie.isEmpty())
        q.setParam(QStringLiteral("serie"), m_op.serie);
    const std::unique_ptr<engine::QueryCursor> c = q.openCursor();
    for (; !c->eof(); c->next())
        if (!cumple || cumple(*c))
            return true;
    return false;
}

bool Enlace::necesaria(QString Cuentas::*cuenta) const
{
    using G = GrupoEnlace;
    const auto vacia = [](const char *campo) {
        return QStringLiteral("TRIM(COALESCE(d.%1, '')) = ''").arg(QLatin1String(campo));
    };
    const auto nocero = [](const QString &campo) { return QStringLiteral("COALESCE(d.%1, 0) <> 0").arg(campo); };
    // A partner whose subaccount is worked out from its number: none of
    // its own, or no partner at all.
    const QString sininquilino = QStringLiteral("NOT EXISTS (SELECT 1 FROM Clientes s WHERE s.Codigo = "
                                                "COALESCE(d.Cliente, 0) AND TRIM(COALESCE(s.CONTABLE, '')) <> '')");
    const auto sinproveedor = [](const char *campo) {
        return QStringLiteral("NOT EXISTS (SELECT 1 FROM proveedo s WHERE s.CODIGO = COALESCE(d.%1, 0) AND "
                              "TRIM(COALESCE(s.CONTABLE, '')) <> '')")
            .arg(QLatin1String(campo));
    };
    const auto proveedornuevo = [&] {
        return algundocumento(G::Proveedores, sinproveedor("PROVEEDOR"))
               || algundocumento(G::Pagos, sinproveedor("Proveedor"));
    };
    if (cuenta == &Cuentas::caja)
        // The cash side of collections and payments without an account of
        // their own, and the length of every subaccount code worked out
        // from a number.
        return algundocumento(G::Cobros, vacia("Contable")) || algundocumento(G::Pagos, vacia("Contable"))
               || algundocumento(G::Clientes, sininquilino) || algundocumento(G::Cobros, sininquilino)
               || proveedornuevo();
    if (cuenta == &Cuentas::proveedores)
        return proveedornuevo();
    if (cuenta == &Cuentas::puente)
        return algundocumento(G::Proveedores, vacia("Contable"));
    if (cuenta == &Cuentas::ventas)
        return algundocumento(G::Clientes, QStringLiteral("1"));
    if (cuenta == &Cuentas::exento)
        return algundocumento(G::Clientes, nocero(QStringLiteral("Base0")))
               || algundocumento(G::Proveedores, nocero(QStringLiteral("Baseexe")));
    if (cuenta == &Cuentas::irpfv)
        return algundocumento(G::Clientes, nocero(QStringLiteral("Birpf")));
    if (cuenta == &Cuentas::irpfc)
        // The withholding as the invoice's calculated field gives it.
        return algundocumento(G::Proveedores, nocero(QStringLiteral("Retencion")),
                              QStringLiteral("d.Base1, d.Base2, d.Base3, d.Retencion"),
                              [](const engine::QueryCursor &d) {
                                  const double bases = dm1->sumaproveedor(d.value(0).toDouble(), d.value(1).toDouble(),
                                                                          d.value(2).toDouble());
                                  return dm1->retencionproveedor(bases, d.value(3)) != 0;
                              });
    if (cuenta == &Cuentas::iva16 || cuenta == &Cuentas::iva7 || cuenta == &Cuentas::iva4)
        // A VAT line goes only with a VAT amount, as the invoice's
        // calculated fields give it, and its account by its rate.
        return algundocumento(G::Clientes,
                              QStringLiteral("(%1 AND %2 OR %3 AND %4 OR %5 AND %6)")
                                  .arg(nocero(QStringLiteral("Base1")), nocero(QStringLiteral("Iva1")),
                                       nocero(QStringLiteral("Base2")), nocero(QStringLiteral("Iva2")),
                                       nocero(QStringLiteral("Base3")), nocero(QStringLiteral("Iva3"))),
                              columnasivaventas(), [cuenta](const engine::QueryCursor &d) {
                                  const CuentasIvaVentas elegidas = ivaventas(d);
                                  return std::find(std::begin(elegidas.cuenta), std::end(elegidas.cuenta), cuenta)
                                         != std::end(elegidas.cuenta);
                              });
    QString Cuentas::*const compras[] = {&Cuentas::ivas16, &Cuentas::ivas07, &Cuentas::ivas04};
    QString Cuentas::*const recargos[] = {&Cuentas::ivar1, &Cuentas::ivar2, &Cuentas::ivar3};
    for (int n = 0; n < 3; ++n) {
        const QString base = QStringLiteral("Base%1").arg(n + 1);
        if (cuenta == compras[n])
            return algundocumento(G::Proveedores, nocero(base));
        if (cuenta == recargos[n])
            return algundocumento(G::Proveedores,
                                  nocero(base) + QStringLiteral(" AND ") + nocero(QStringLiteral("Cuotar%1").arg(n + 1)));
    }
    return false;
}

void Enlace::comprobarcuentas() const
{
    // Each account is asked about only when it is empty: with the settings
    // complete, the run reads only the invoices with an unusual VAT rate.
    QStringList faltan;
    for (const Ajuste &a : ajustes)
        if ((m_c.*a.cuenta).isEmpty() && necesaria(a.cuenta))
            faltan << QString::fromUtf8(a.etiqueta);
    if (!faltan.isEmpty())
        throw NuvraError(QStringLiteral("Faltan cuentas en Parámetros contables: %1. No se ha traspasado nada.")
                             .arg(faltan.join(QStringLiteral(", "))));
    // A VAT line whose rate has no account of its own, and no line before
    // it in its invoice to take one from, would carry none.
    QString factura;
    double tipo = 0;
    algundocumento(GrupoEnlace::Clientes,
                   QStringLiteral("COALESCE(d.Iva1, 0) NOT IN (0, 21, 10, 4) OR COALESCE(d.Iva2, 0) NOT IN (0, 21, 10, 4) "
                                  "OR COALESCE(d.Iva3, 0) NOT IN (0, 21, 10, 4)"),
                   columnasivaventas(), [&](const engine::QueryCursor &d) {
                       const int n = ivaventas(d).sincuenta;
                       if (n < 0)
                           return false;
                       factura = d.value(7).toString().trimmed() + texto(d.value(8).toDouble());
                       tipo = d.value(4 + n).toDouble();
                       return true;
                   });
    if (!factura.isEmpty())
        throw NuvraError(QStringLiteral("La factura %1 lleva IVA al %2 %, un tipo sin cuenta en Parámetros contables "
                                        "(Iva 21, Iva 10 o Iva 4). No se ha traspasado nada.")
                             .arg(factura, QLocale(QLocale::Spanish).toString(tipo, 'g', 6)));
}

int Enlace::columna(const engine::QueryCursor &c, int n, const char *nombre)
{
    if (m_cursor != &c) {
        m_cursor = &c;
        m_columnas.fill(-2);
    }
    int &i = m_columnas.at(size_t(n));
    if (i == -2) {
        i = c.fieldIndex(QLatin1String(nombre));
        if (i < 0)
            throw NuvraError(QStringLiteral("Campo %1 desconocido").arg(QLatin1String(nombre)));
    }
    return i;
}

void Enlace::clientes(const engine::QueryCursor &alb)
{
    auto c = [this, &alb](int n, const char *campo) { return alb.value(columna(alb, n, campo)); };
    const double basesfra[4] = {c(0, "Base0").toDouble(), c(1, "Base1").toDouble(), c(2, "Base2").toDouble(),
                                c(3, "Base3").toDouble()};
    const QVariant tiposfra[3] = {c(4, "Iva1"), c(5, "Iva2"), c(6, "Iva3")};
    const Tdm1::ImportesFactura importes = dm1->importesfactura(basesfra, tiposfra, c(7, "Birpf"), c(8, "Re1"));
    const double v = m_c.valeuro;
    const QString serie = c(9, "Serie").toString().trimmed();
    const QString documento = serie + texto(c(10, "Albaran").toDouble());
    const QString nombre = c(11, "Nombre").toString();
    const QString concepto = QStringLiteral("N/FRA.") + documento + QLatin1Char(' ') + nombre;
    const QDate fecha = c(12, "Fecha").toDate();
    const QString cuenta = subcuenta(true, nombre, c(13, "Cliente").toDouble());
    m_enmano = documento;

    engine::DbfRecord cliente = linea(fecha, cuenta, concepto, documento);
    const double total = importes.total.value_or(0);
    debe(cliente, pesetas(total, v), total);
    m_asiento << cliente;
    // The sales line carries every taxable base, so that the entry balances.
    const long double bases = (long double)basesfra[1] + basesfra[2] + basesfra[3];
    engine::DbfRecord ventas = linea(fecha, m_c.ventas, concepto, documento);
    haber(ventas, pesetas(bases, v), redondea(2, bases));
    m_asiento << ventas;
    const CuentasIvaVentas cuentasiva = cuentasivaventas(tiposfra, importes.cuotas);
    for (int n = 0; n < 3; ++n) {
        const double iva = importes.cuotas[n].value_or(0);
        if (iva == 0)
            continue;
        const double base = basesfra[n + 1];
        engine::DbfRecord l = linea(fecha, cuentasiva.cuenta[n] ? m_c.*cuentasiva.cuenta[n] : QString(), concepto,
                                    documento);
        haber(l, pesetas(iva, v), redondea(2, iva));
        m_diario.pon(l, m_d.iva, double(qRound64(tiposfra[n].toDouble())));
        m_diario.pon(l, m_d.baseimpo, pesetas(base, v));
        m_diario.pon(l, m_d.baseeuro, base);
        m_diario.pon(l, m_d.contra, cuenta);
        m_asiento << l;
    }
    const double exenta = basesfra[0];
    if (exenta != 0) {
        engine::DbfRecord l = linea(fecha, m_c.exento, concepto, documento);
        m_diario.pon(l, m_d.eurohaber, redondea(2, exenta));
        m_diario.pon(l, m_d.baseimpo, pesetas(exenta, v));
        m_diario.pon(l, m_d.baseeuro, exenta);
        m_diario.pon(l, m_d.contra, cuenta);
        m_asiento << l;
    }
    if (c(7, "Birpf").toDouble() != 0) {
        const double retencion = importes.retencion;
        engine::DbfRecord l = linea(fecha, m_c.irpfv, concepto, documento);
        debe(l, pesetas(retencion, v), redondea(2, retencion));
        m_diario.pon(l, m_d.contra, cuenta);
        m_asiento << l;
    }
    cerrarasiento(documento);
}

void Enlace::proveedores(const engine::QueryCursor &fpro)
{
    const double v = m_c.valeuro;
    // Columns 0 to 22 of the cursor; an empty amount is 0.
    auto c = [this, &fpro](int n, const char *campo) { return fpro.value(columna(fpro, n, campo)); };
    auto f = [&c](int n, const char *campo) { return c(n, campo).toDouble(); };
    const QString factura = c(0, "FACTURA").toString();
    const QString nombre = c(1, "Nompro").toString();
    const QString concepto = QStringLiteral("S/FRA.") + factura.trimmed() + QLatin1Char(' ') + nombre;
    const QString conceptoiva = QStringLiteral("S/FRA.") + factura + QLatin1Char(' ') + nombre;
    const QDate fecha = m_op.fechadocumento ? c(2, "Fechafra").toDate() : c(3, "Fecha").toDate();
    const QString cuenta = subcuenta(false, nombre, f(4, "PROVEEDOR"));
    m_enmano = factura;

    const double basesfra[3] = {f(5, "Base1"), f(6, "Base2"), f(7, "Base3")};
    const double cuotasfra[3] = {f(8, "Cuotai1"), f(9, "Cuotai2"), f(10, "Cuotai3")};
    const double tiposfra[3] = {f(11, "Iva1"), f(12, "Iva2"), f(13, "Iva3")};
    const double recargosfra[3] = {f(14, "Cuotar1"), f(15, "Cuotar2"), f(16, "Cuotar3")};
    const double tiposre[3] = {f(17, "Re1"), f(18, "Re2"), f(19, "Re3")};
    const double exenta = f(20, "Baseexe");
    // The invoice's totals as its calculated fields give them.
    const double totb = dm1->sumaproveedor(basesfra[0], basesfra[1], basesfra[2]);
    const double retencion = dm1->retencionproveedor(totb, c(21, "Retencion"));
    const double total =
        dm1->totalproveedor(totb, exenta, dm1->sumaproveedor(cuotasfra[0], cuotasfra[1], cuotasfra[2]),
                            dm1->sumaproveedor(recargosfra[0], recargosfra[1], recargosfra[2]), retencion);

    const long double bases = (long double)basesfra[0] + basesfra[1] + basesfra[2];
    const QString contable = c(22, "Contable").toString().trimmed();
    engine::DbfRecord gasto = linea(fecha, contable.isEmpty() ? m_c.puente : contable, concepto, factura);
    debe(gasto, pesetaspar(bases, v), double(bases));
    m_asiento << gasto;
    const QString *const cuentasiva[] = {&m_c.ivas16, &m_c.ivas07, &m_c.ivas04};
    const QString *const cuentasre[] = {&m_c.ivar1, &m_c.ivar2, &m_c.ivar3};
    for (int n = 0; n < 3; ++n) {
        const double base = basesfra[n];
        if (base == 0)
            continue;
        const double cuota = cuotasfra[n];
        engine::DbfRecord l = linea(fecha, *cuentasiva[n], conceptoiva, factura);
        debe(l, pesetas(cuota, v), cuota);
        m_diario.pon(l, m_d.iva, tiposfra[n]);
        m_diario.pon(l, m_d.baseimpo, pesetas(base, v));
        m_diario.pon(l, m_d.baseeuro, base);
        m_diario.pon(l, m_d.contra, cuenta);
        m_asiento << l;
        const double recargo = recargosfra[n];
        if (recargo == 0)
            continue;
        engine::DbfRecord r = linea(fecha, *cuentasre[n], conceptoiva, factura);
        debe(r, pesetas(recargo, v), redondea(2, recargo));
        m_diario.pon(r, m_d.iva, tiposre[n]);
        m_diario.pon(r, m_d.baseimpo, pesetas(base, v));
        m_diario.pon(r, m_d.baseeuro, base);
        m_diario.pon(r, m_d.contra, cuenta);
        m_asiento << r;
    }
    if (exenta != 0) {
        engine::DbfRecord l = linea(fecha, m_c.exento, concepto, factura);
        m_diario.pon(l, m_d.eurodebe, redondea(2, exenta));
        m_diario.pon(l, m_d.baseimpo, pesetas(exenta, v));
        m_diario.pon(l, m_d.baseeuro, exenta);
        m_diario.pon(l, m_d.contra, cuenta);
        m_asiento << l;
    }
    if (retencion != 0) {
        engine::DbfRecord l = linea(fecha, m_c.irpfc, concepto, factura);
        haber(l, pesetas(retencion, v), redondea(2, retencion));
        m_diario.pon(l, m_d.contra, cuenta);
        m_asiento << l;
    }
    engine::DbfRecord proveedor = linea(fecha, cuenta, concepto, factura);
    haber(proveedor, pesetas(total, v), total);
    m_asiento << proveedor;
    cerrarasiento(factura);
}

void Enlace::cobros(const engine::QueryCursor &cob)
{
    const double v = m_c.valeuro;
    auto c = [this, &cob](int n, const char *campo) { return cob.value(columna(cob, n, campo)); };
    const QString cuenta = subcuentasocio(true, c(0, "Cliente"));
    const QString factura = texto(c(2, "Factura").toDouble());
    const QString serie = c(3, "Serie").toString();
    const QString concepto = QStringLiteral("COBRO N/FRA.") + factura + QLatin1Char(' ') + serie;
    const QDate fecha = c(4, "Fecha").toDate();
    const double importe = c(5, "Importe").toDouble();
    const QString contable = c(6, "Contable").toString().trimmed();
    m_enmano = QStringLiteral("COBRO ") + factura + QLatin1Char(' ') + serie;
    engine::DbfRecord caja = linea(fecha, contable.isEmpty() ? m_c.caja : contable, concepto, factura);
    debe(caja, pesetaspar(importe, v), importe);
    engine::DbfRecord inquilino = linea(fecha, cuenta, concepto, factura);
    haber(inquilino, pesetas(importe, v), importe);
    m_asiento << caja << inquilino;
    cerrarasiento(m_enmano);
}

void Enlace::pagos(const engine::QueryCursor &cobp)
{
    const double v = m_c.valeuro;
    auto c = [this, &cobp](int n, const char *campo) { return cobp.value(columna(cobp, n, campo)); };
    const QString cuenta = subcuentasocio(false, c(0, "Proveedor"));
    const QString factura = c(2, "Factura").toString();
    const QString concepto = QStringLiteral("PAGO S/FRA.") + c(3, "Concepto").toString();
    const QDate fecha = c(4, "Fecha").toDate();
    const double importe = c(5, "Importe").toDouble();
    const QString contable = c(6, "Contable").toString().trimmed();
    m_enmano = QStringLiteral("PAGO ") + factura;
    engine::DbfRecord caja = linea(fecha, contable.isEmpty() ? m_c.caja : contable, concepto, factura);
    haber(caja, pesetaspar(importe, v), importe);
    engine::DbfRecord suministrador = linea(fecha, cuenta, concepto, factura);
    debe(suministrador, pesetas(importe, v), importe);
    m_asiento << caja << suministrador;
    cerrarasiento(m_enmano);
}

void Enlace::marcar(engine::Database &database, const Marcas &marcas, const QString &lectura,
                    const QVariantMap &parametros, int leidos)
{
    // The batch again, by the query that read it, in one statement: the
    // run's transaction has kept every other writer out since it was read,
    // so anything but the same documents is another's change.
    const QString sql = QStringLiteral("UPDATE %1 SET Conta = 'S' WHERE rowid IN (SELECT filaenlace FROM (%2))")
                            .arg(marcas.tabla, lectura);
    if (database.execute(sql, parametros) != leidos)
        throw NuvraError(QStringLiteral("Otro usuario ha cambiado los documentos de la tabla %1 durante el "
                                        "traspaso; no se ha traspasado nada.")
                             .arg(marcas.tabla.toUpper()));
}

// A file of a folder whatever the case of its name; the given name when
// there is none.
QString enlacarpeta(const QString &carpeta, const QString &nombre)
{
    const QDir dir(carpeta);
    for (const QString &entrada : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        if (entrada.compare(nombre, Qt::CaseInsensitive) == 0)
            return dir.filePath(entrada);
    return dir.filePath(nombre);
}

void paso(int &n)
{
    ++n;
    if (pasoenlace)
        pasoenlace(n);
}

bool existe(const QString &fichero)
{
    return QFileInfo(fichero).exists() || QFileInfo(fichero).isSymLink();
}

void renombrar(const QString &desde, const QString &hasta)
{
    if (std::rename(QFile::encodeName(desde).constData(), QFile::encodeName(hasta).constData()) != 0)
        throw NuvraError(QStringLiteral("No se puede escribir %1").arg(hasta));
}

// Has the system put a folder's entries (the names just changed) on the disk.
void asentarcarpeta(const QString &carpeta)
{
    const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The import files changing places with the ones a run writes, so that they
// change together with the posted marks. Each new file is written beside
// its place under a temporary name; then every old file is set aside and
// every new one put in its place; the marks commit; and only then are the
// old files dropped. A failure before the commit puts the old files back. A
// note in the company folder names the files of a run in hand, and a row of
// the company database written in the marks' transaction says whether they
// committed: the next link or undo after a crash finishes or undoes what
// the note names.
class Relevo {
public:
    struct Cambio {
        QString destino;    // its place
        QString temporal;   // the new file, until it takes its place
        QString anterior;   // the old file, set aside until the commit
        bool habia = false; // there was an old file
    };

    explicit Relevo(engine::Database &database, const QString &id = QUuid::createUuid().toString(QUuid::Id128))
        : m_database(database), m_id(id)
    {
    }

    // The note of a run, in the company folder.
    static QString nota(const engine::Database &database, const QString &id)
    {
        return database.folder() + QStringLiteral("/~enlace-") + id + QStringLiteral(".nuvra");
    }

    // Adds a file to write at destino.
    void anadir(const QString &destino)
    {
        const QFileInfo info(destino);
        Cambio f;
        f.destino = destino;
        f.temporal = info.dir().filePath(QStringLiteral("~") + info.fileName() + QStringLiteral(".nuvra"));
        f.anterior = info.dir().filePath(QStringLiteral("~") + info.fileName() + QLatin1Char('.') + m_id.left(8)
                                         + QStringLiteral(".anterior"));
        m_ficheros << f;
    }
    const QList<Cambio> &ficheros() const { return m_ficheros; }

    // Before the new files are written: the note names every file of the
    // run, so that nothing of it outlives a crash.
    void preparar(int &pasos)
    {
        for (Cambio &f : m_ficheros) {
            f.habia = existe(f.destino);
            // Only a file is replaced: anything else in its place stays.
            if (f.habia && !QFileInfo(f.destino).isFile())
                throw NuvraError(QStringLiteral("No se puede escribir %1: no es un fichero").arg(f.destino));
            for (const QString &resto : {f.anterior, f.temporal})
                if (existe(resto) && !QFile::remove(resto))
                    throw NuvraError(QStringLiteral("No se puede borrar %1").arg(resto));
        }
        escribirnota();
        m_nota = true;
        paso(pasos);
    }

    // Puts the new files (written already) in place, the old ones set
    // aside, inside the caller's transaction; the caller commits next.
    void cambiar(int &pasos)
    {
        for (const Cambio &f : std::as_const(m_ficheros)) {
            if (f.habia)
                renombrar(f.destino, f.anterior);
            paso(pasos);
        }
        for (const Cambio &f : std::as_const(m_ficheros)) {
            renombrar(f.temporal, f.destino);
            paso(pasos);
        }
        for (const QString &carpeta : carpetas())
            asentarcarpeta(carpeta);
        crearfilas(m_database);
        m_database.execute(QStringLiteral("INSERT INTO enlacecontable (id) VALUES (?)"), {m_id});
    }

    // After the commit: the old files go. Nothing here undoes the run.
    void terminar(int &pasos) noexcept
    {
        auto seguir = [&pasos] {
            try {
                paso(pasos);
            } catch (...) {
            }
        };
        seguir();
        for (const Cambio &f : std::as_const(m_ficheros)) {
            QFile::remove(f.anterior);
            seguir();
        }
        QFile::remove(nota(m_database, m_id));
        m_nota = false;
        seguir();
        // The row only told a crash apart from a commit; one left here is
        // taken by the next run.
        try {
            m_database.execute(QStringLiteral("DELETE FROM enlacecontable WHERE id = ?"), {m_id});
        } catch (...) {
        }
    }

    // After a failure before the commit: every file as it was.
    void deshacer() noexcept
    {
        for (const Cambio &f : std::as_const(m_ficheros)) {
            if (existe(f.anterior))
                std::rename(QFile::encodeName(f.anterior).constData(), QFile::encodeName(f.destino).constData());
            else if (m_nota && !f.habia && !existe(f.temporal))
                QFile::remove(f.destino);
            QFile::remove(f.temporal);
        }
        if (m_nota)
            QFile::remove(nota(m_database, m_id));
        m_nota = false;
    }

    // Finishes or undoes the runs a crash left in hand, from their notes;
    // inside the caller's write transaction, so that no other run is in hand
    // before its commit.
    static void recuperar(engine::Database &database)
    {
        const QDir carpeta(database.folder());
        for (const QString &resto : carpeta.entryList({QStringLiteral("~enlace-*.nuvra.nueva")}, QDir::Files))
            QFile::remove(carpeta.filePath(resto));
        for (const QString &nombre : carpeta.entryList({QStringLiteral("~enlace-*.nuvra")}, QDir::Files)) {
            const QString fichero = carpeta.filePath(nombre);
            QFile f(fichero);
            if (!f.open(QIODevice::ReadOnly))
                throw NuvraError(QStringLiteral("No se puede leer %1").arg(fichero));
            const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            f.close();
            Relevo r(database, o.value(QStringLiteral("id")).toString());
            for (const QJsonValue &v : o.value(QStringLiteral("ficheros")).toArray()) {
                const QJsonObject j = v.toObject();
                r.m_ficheros << Cambio{j.value(QStringLiteral("destino")).toString(),
                                        j.value(QStringLiteral("temporal")).toString(),
                                        j.value(QStringLiteral("anterior")).toString(),
                                        j.value(QStringLiteral("habia")).toBool()};
            }
            r.m_nota = true;
            crearfilas(database);
            const bool hecho = database.scalar(QStringLiteral("SELECT COUNT(*) FROM enlacecontable WHERE id = ?"),
                                               {r.m_id}).toInt() > 0;
            if (!hecho) {
                r.deshacer();
                QFile::remove(fichero);
                continue;
            }
            // Committed: every new file had taken its place already.
            for (const Cambio &n : std::as_const(r.m_ficheros)) {
                QFile::remove(n.anterior);
                QFile::remove(n.temporal);
            }
            QFile::remove(fichero);
            database.execute(QStringLiteral("DELETE FROM enlacecontable WHERE id = ?"), {r.m_id});
        }
    }

private:
    // The table of the rows that say a run committed.
    static void crearfilas(engine::Database &database)
    {
        database.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS enlacecontable (id TEXT PRIMARY KEY)"));
    }

    QStringList carpetas() const
    {
        QStringList lista;
        for (const Cambio &f : m_ficheros)
            if (!lista.contains(QFileInfo(f.destino).absolutePath()))
                lista << QFileInfo(f.destino).absolutePath();
        return lista;
    }

    void escribirnota()
    {
        QJsonArray lista;
        for (const Cambio &f : std::as_const(m_ficheros))
            lista << QJsonObject{{QStringLiteral("destino"), f.destino},
                                 {QStringLiteral("temporal"), f.temporal},
                                 {QStringLiteral("anterior"), f.anterior},
                                 {QStringLiteral("habia"), f.habia}};
        const QByteArray texto =
            QJsonDocument(QJsonObject{{QStringLiteral("id"), m_id}, {QStringLiteral("ficheros"), lista}}).toJson();
        const QString fichero = nota(m_database, m_id);
        const QString temporal = fichero + QStringLiteral(".nueva");
        QFile f(temporal);
        bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(texto) == texto.size() && f.flush()
                  && ::fsync(f.handle()) == 0;
        f.close();
        ok = ok && std::rename(QFile::encodeName(temporal).constData(), QFile::encodeName(fichero).constData()) == 0;
        if (!ok) {
            QFile::remove(temporal);
            throw NuvraError(QStringLiteral("No se puede escribir %1").arg(fichero));
        }
        asentarcarpeta(m_database.folder());
    }

    engine::Database &m_database;
    QList<Cambio> m_ficheros;
    QString m_id;          // the run, as its row names it
    bool m_nota = false;   // the note names this run
};

ResultadoEnlace Enlace::ejecutar()
{
    const QString ruta = m_op.ruta.trimmed();
    if (ruta.isEmpty())
        throw NuvraError(QStringLiteral("Indique la carpeta en la que copiar los ficheros de traspaso"));
    if (!QFileInfo(ruta).isDir())
        throw NuvraError(QStringLiteral("No existe la carpeta ") + ruta);

    ResultadoEnlace r;
    engine::Database &database = dm1->fpro->database();
    int pasos = 0;
    Relevo relevo(database);
    bool hecho = false;
    try {
        engine::Transaction transaccion(database);
        // Read under the writer turn, so that the documents checked are the
        // ones the passes take.
        comprobarcuentas();
        Relevo::recuperar(database);
        paso(pasos);
        // The records go straight to the new files in the link's folder;
        // the company folder's copies are copied from them once complete.
        const QString empresa = database.folder();
        relevo.anadir(enlacarpeta(ruta, QStringLiteral("xdiario.dbf")));
        relevo.anadir(enlacarpeta(ruta, QStringLiteral("xsubcta.dbf")));
        relevo.anadir(enlacarpeta(empresa, QString::fromLatin1(tablas::ficheroxdiario)));
        relevo.anadir(enlacarpeta(empresa, QString::fromLatin1(tablas::ficheroxsubcta)));
        relevo.preparar(pasos);
        m_diario.abrir(relevo.ficheros().at(0).temporal);
        m_subctas.abrir(relevo.ficheros().at(1).temporal);
        paso(pasos);
        Marcas cabalb{QStringLiteral("CABALB")};
        Marcas fraprov{QStringLiteral("FRAPROV")};
        Marcas cobros{QStringLiteral("cobros")};
        Marcas cobrosp{QStringLiteral("cobrosp")};
        if (m_op.clientes) {
            engine::Query q;
            // Only the fields the entry and the invoice's totals read.
            q.setSql(QStringLiteral("SELECT rowid AS filaenlace, Serie, Albaran, Nombre, Fecha, Cliente, Base0, Base1, "
                                    "Base2, Base3, Iva1, Iva2, Iva3, Re1, Birpf FROM CABALB WHERE %1 ORDER BY Conta, Fecha, rowid")
                         .arg(seleccion(GrupoEnlace::Clientes, QString())));
            if (!m_op.serie.isEmpty())
                q.setParam(QStringLiteral("serie"), m_op.serie);
            documentos(q, QStringLiteral("Fecha"), QStringLiteral("rowid"), GrupoEnlace::Clientes, cabalb, [this](const engine::QueryCursor &d) { clientes(d); }, r.clientes);
        }
        if (m_op.proveedores) {
            engine::Query q;
            // Only the fields the entry reads; the invoice's totals are
            // worked out from them as its calculated fields would be.
            const QString fecha = m_op.fechadocumento ? QStringLiteral("Fechafra") : QStringLiteral("Fecha");
            q.setSql(QStringLiteral("SELECT rowid AS filaenlace, FACTURA, Nompro, Fechafra, Fecha, PROVEEDOR, Base1, "
                                    "Base2, Base3, Cuotai1, Cuotai2, Cuotai3, Iva1, Iva2, Iva3, Cuotar1, Cuotar2, "
                                    "Cuotar3, Re1, Re2, Re3, Baseexe, Retencion, Contable FROM FRAPROV WHERE %2 "
                                    "ORDER BY Conta, %1, rowid")
                         .arg(fecha, seleccion(GrupoEnlace::Proveedores, QString())));
            documentos(q, fecha, QStringLiteral("rowid"), GrupoEnlace::Proveedores, fraprov,
                       [this](const engine::QueryCursor &d) { proveedores(d); }, r.proveedores);
        }
        if (m_op.cobros) {
            engine::Query q;
            // The tenant's name is looked for only for a new subaccount.
            q.setSql(QStringLiteral("SELECT c.rowid AS filaenlace, c.Clave, c.Cliente, c.Serie, c.Factura, c.Fecha, c.Importe, c.Contable "
                                    "FROM cobros c WHERE %1 ORDER BY c.Conta, c.Fecha, c.rowid")
                         .arg(seleccion(GrupoEnlace::Cobros, QStringLiteral("c."))));
            documentos(q, QStringLiteral("c.Fecha"), QStringLiteral("c.rowid"), GrupoEnlace::Cobros, cobros, [this](const engine::QueryCursor &d) { this->cobros(d); }, r.cobros);
        }
        if (m_op.pagos) {
            engine::Query q;
            q.setSql(QStringLiteral("SELECT p.rowid AS filaenlace, p.Clave, p.Proveedor, p.Factura, p.Concepto, p.Fecha, p.Importe, "
                                    "p.Contable FROM cobrosp p WHERE %1 ORDER BY p.Conta, p.Fecha, p.rowid")
                         .arg(seleccion(GrupoEnlace::Pagos, QStringLiteral("p."))));
            documentos(q, QStringLiteral("p.Fecha"), QStringLiteral("p.rowid"), GrupoEnlace::Pagos, cobrosp, [this](const engine::QueryCursor &d) { pagos(d); }, r.pagos);
        }
        r.asientos = m_numero;
        paso(pasos);

        paso(pasos);

        m_diario.terminar();
        paso(pasos);
        m_subctas.terminar();
        paso(pasos);
        for (int i = 2; i < 4; ++i) {
            engine::DbfWriter::copy(relevo.ficheros().at(i - 2).temporal, relevo.ficheros().at(i).temporal);
            paso(pasos);
        }
        relevo.cambiar(pasos);
        transaccion.commit();
        hecho = true;
    } catch (...) {
        if (!hecho)
            relevo.deshacer();
        throw;
    }
    relevo.terminar(pasos);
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

QStringList documentosenlace()
{
    return {QStringLiteral("CABALB.DB"), QStringLiteral("FRAPROV.DB"), QStringLiteral("cobros.DB"),
            QStringLiteral("cobrosp.db")};
}

int retrocederconta(const OpcionesRetroceso &opciones, const AvanceEnlace &avance)
{
    if (const QString error = periodoinvalido(opciones.desde, opciones.hasta); !error.isEmpty())
        throw NuvraError(error);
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
    engine::Database &database = dm1->fpro->database();
    engine::Transaction transaccion(database);
    Relevo::recuperar(database);
    // The running count starts again with the supplier invoices and runs on
    // through the collections and the payments.
    int hechos = 0;
    for (const Grupo &g : grupos) {
        if (!g.activo)
            continue;
        if (g.grupo == GrupoEnlace::Proveedores)
            hechos = 0;
        engine::Table t;
        t.setObjectName(QLatin1String(g.fichero));
        t.setDatabaseName(aliasempresa);
        t.setTableName(QLatin1String(g.fichero));
        t.open();
        t.setIndexName(QStringLiteral("contafec"));
        t.setRange(QVariantList{QStringLiteral("S"), opciones.desde}, QVariantList{QStringLiteral("S"), opciones.hasta});
        const int total = t.recordCount();
        int grupo = 0;
        if (avance)
            avance(g.grupo, total, hechos);
        while (!t.isEmpty()) {
            t.first();
            t.edit();
            t.fieldByName(QStringLiteral("Conta")).setAsString(QStringLiteral("N"));
            t.post();
            ++hechos;
            ++cambiados;
            if (avance)
                avance(g.grupo, total, hechos);
            if (++grupo > total)
                break;
        }
    }
    transaccion.commit();
    return cambiados;
}
