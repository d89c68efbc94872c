#include "pendientes.h"

#include "records/fpagodlg.h"
#include "shell/datos.h"

#include "common/letras.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/sqliteerror.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/uiservices.h"

#include <QHash>
#include <QVariantList>

#include <cmath>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace {

double r2(long double x)
{
    return redondea(2, x);
}

// Round half to even, as the instalment counts are rounded.
long long redondeoentero(double x)
{
    return std::llround(redondeapar(0, x));
}

QString numerotexto(double numero)
{
    if (numero == std::trunc(numero) && std::fabs(numero) < 1e15)
        return QString::number(numero, 'f', 0);
    return QString::number(numero, 'g', 15);
}

// The invoice fields a schedule is built from.
struct Factura {
    QString serie;
    double albaran = 0;
    QDate fecha;
    double cliente = 0;
    double inmueble = 0;
    QString nombre;
    double total = 0;
};

} // namespace

FormaPago formapago(const engine::Dataset &fpago)
{
    FormaPago f;
    f.tipo = fpago.fieldByName(QStringLiteral("Tipo")).asString().trimmed();
    f.caja = fpago.fieldByName(QStringLiteral("Caja")).asString() == QLatin1String("S");
    for (int k = 0; k < 5; ++k) {
        f.porcentaje[k] = fpago.fieldByName(QStringLiteral("Porcenapla%1").arg(k + 1)).asFloat();
        f.diasplazo[k] = fpago.fieldByName(QStringLiteral("Diasapla%1").arg(k + 1)).asFloat();
    }
    f.importefijo = fpago.fieldByName(QStringLiteral("Importefijo")).asFloat();
    f.dias = fpago.fieldByName(QStringLiteral("Dias")).asFloat();
    f.plazos = fpago.fieldByName(QStringLiteral("Plazos")).asFloat();
    return f;
}

QList<Vencimiento> calendariopagos(double total, const FormaPago *forma, int diapago,
                                   const QDate &fecha)
{
    QList<Vencimiento> plazos;
    if (!forma || forma->caja) {
        plazos.append({fecha, r2(total)});
        return plazos;
    }
    const bool ajustar = diapago >= 1 && diapago <= 31;
    auto vencimiento = [&](double dias) {
        const QDate vto = fecha.addDays(std::llround(dias));
        return ajustar ? ajustardiapago(diapago, vto) : vto;
    };
    if (forma->tipo == QLatin1String("P")) {
        long double porcentajes = 0;
        long double acumulado = 0;
        for (int k = 0; k < 5; ++k) {
            if (forma->porcentaje[k] == 0 || (k > 0 && forma->diasplazo[k] == 0))
                continue;
            const double importe = r2((long double)forma->porcentaje[k] * total / 100);
            porcentajes += forma->porcentaje[k];
            acumulado += importe;
            plazos.append({vencimiento(forma->diasplazo[k]), importe});
        }
        // Percentages that make up the whole total: the last instalment
        // takes what the others' rounding left, so the receipts add up to
        // the invoice to the cent (50 % + 50 % of 219,29 is not 219,30).
        if (!plazos.isEmpty() && std::fabs(double(porcentajes) - 100) < 1e-9)
            plazos.last().importe = r2((long double)total - (acumulado - plazos.last().importe));
    } else if (forma->tipo == QLatin1String("F")) {
        if (forma->importefijo == 0 || forma->dias == 0)
            return plazos;
        const double q = total / forma->importefijo;
        long long n = redondeoentero(q);
        if (n <= 0) {
            // Too little for one instalment: the whole total in one receipt.
            if (total > 0)
                plazos.append({vencimiento(forma->dias), r2(total)});
            return plazos;
        }
        compruebaplazos(double(n));
        long double acumulado = 0;
        for (long long i = 1; i <= n; ++i) {
            double importe = 0;
            if (i == n) {
                importe = r2((long double)total - acumulado);
            } else {
                importe = r2(total / q);
                acumulado += importe;
            }
            plazos.append({vencimiento(forma->dias * double(i)), importe});
        }
    } else if (forma->tipo == QLatin1String("Z")) {
        // A stored form with a count no one could type now (-3, 99.999.999)
        // gives no receipts at all or a year-long transaction: refused.
        compruebaplazos(forma->plazos);
        if (forma->dias == 0)
            return plazos;
        const long long n = redondeoentero(forma->plazos);
        long double acumulado = 0;
        for (long long i = 1; i <= n; ++i) {
            double importe = 0;
            if (i == n) {
                importe = r2((long double)total - acumulado);
            } else {
                importe = r2((long double)total / n);
                acumulado += importe;
            }
            plazos.append({vencimiento(forma->dias * double(i)), importe});
        }
    }
    return plazos;
}

QDate ajustardiapago(int dia, const QDate &fecha)
{
    if (dia < 1 || dia > 31 || !fecha.isValid())
        return fecha;
    if (fecha.day() == dia)
        return fecha;
    if (fecha.day() < dia)
        return componerfecha(dia, fecha.month(), fecha.year());
    return componerfecha(dia, fecha.month() + 1, fecha.year());
}

QDate componerfecha(int dia, int mes, int anyo)
{
    if (dia < 1 || dia > 31 || mes < 1 || mes > 13)
        return QDate();
    if (mes == 13) {
        mes = 1;
        ++anyo;
    }
    // Every day number up to 31 exists within two months.
    for (;;) {
        const QDate fecha(anyo, mes, dia);
        if (fecha.isValid())
            return fecha;
        if (++mes > 12) {
            mes = 1;
            ++anyo;
        }
    }
}

QString descripcionrecibo(const QString &serie, double factura)
{
    QString serielimpia = serie;
    while (serielimpia.startsWith(QLatin1Char(' ')))
        serielimpia.remove(0, 1);
    return (QStringLiteral("N/RECIBO Nº:") + serielimpia + numerotexto(factura)).left(25);
}

QString importeenletra(TLetras &letras, double importe)
{
    letras.Masculino = true;
    letras.Numero = importe;
    // Without a currency word the text ends in a blank: one blank before "euros".
    return (letras.texto().trimmed() + QStringLiteral(" euros")).left(100);
}

namespace {

// Runs one statement of the receipt numbering on the company's connection,
// outside the engine's cursors (they need not look again: only this
// connection's temporary tables change).
void numeracion(engine::Database &db, const char *sql, const QVariantList &valores = {})
{
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db.handle(), sql, -1, &st, nullptr);
    for (int k = 0; rc == SQLITE_OK && k < valores.size(); ++k)
        rc = sqlite3_bind_double(st, k + 1, valores.at(k).toDouble());
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    const QString mensaje = QString::fromUtf8(sqlite3_errmsg(db.handle()));
    sqlite3_finalize(st);
    if (rc != SQLITE_OK)
        throw engine::EngineError(engine::DatabaseError,
                                  QStringLiteral("No se puede numerar el recibo: ")
                                      + engine::sqliteErrorText(rc, mensaje));
}

// The first receipt number from desde on that is not taken: desde itself,
// or the one after the run of taken numbers that starts there (read through
// the key's index, as far as that run goes).
double libredesde(engine::Database &db, double desde)
{
    const QVariant hueco = db.scalar(
        QStringLiteral("SELECT ? WHERE NOT EXISTS (SELECT 1 FROM pendient WHERE Autonum = ?) "
                       "UNION ALL SELECT * FROM (SELECT a + 1 FROM (SELECT Autonum AS a, "
                       "LEAD(Autonum) OVER (ORDER BY Autonum) AS s FROM pendient WHERE Autonum >= ?) "
                       "WHERE s IS NULL OR s > a + 1 LIMIT 1) LIMIT 1"),
        {desde, desde, desde});
    return hueco.isValid() ? std::floor(hueco.toDouble()) : desde;
}

// What the numbering learnt is kept between receipts, for this connection,
// in temporary tables that change and roll back with the transactions of
// the receipts: pendlibre holds the frontier (every whole number below it
// is taken or waits in pendhuecos) and the receipts table's change count it
// stands for; pendhuecos the numbers below the frontier freed since. This
// connection's triggers count its own changes and note the numbers its
// deletions and renumberings free; a count that differs from the table's
// own means another workstation changed the receipts, and the frontier is
// looked for again from 1.
void prepararnumeracion(engine::Database &db)
{
    const QVariant disparadores = db.scalar(QStringLiteral(
        "SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'trigger' AND name LIKE 'pendlibre$%'"));
    if (disparadores.toInt() == 3)
        return;
    // Triggers gone with a table made again: what was learnt is forgotten.
    for (const char *sql : {
             "CREATE TEMP TABLE IF NOT EXISTS pendlibre(frontera REAL NOT NULL, version INTEGER NOT NULL)",
             "CREATE TEMP TABLE IF NOT EXISTS pendhuecos(numero REAL PRIMARY KEY)",
             "DELETE FROM pendlibre",
             "DELETE FROM pendhuecos",
             "CREATE TEMP TRIGGER IF NOT EXISTS \"pendlibre$alta\" AFTER INSERT ON main.pendient BEGIN "
             "UPDATE pendlibre SET version = version + 1; END",
             "CREATE TEMP TRIGGER IF NOT EXISTS \"pendlibre$cambio\" AFTER UPDATE ON main.pendient BEGIN "
             "UPDATE pendlibre SET version = version + 1; "
             "INSERT OR IGNORE INTO pendhuecos(numero) SELECT OLD.Autonum FROM pendlibre "
             "WHERE OLD.Autonum IS NOT NEW.Autonum AND OLD.Autonum >= 1 AND OLD.Autonum < frontera "
             "AND OLD.Autonum = CAST(OLD.Autonum AS INTEGER); END",
             "CREATE TEMP TRIGGER IF NOT EXISTS \"pendlibre$baja\" AFTER DELETE ON main.pendient BEGIN "
             "UPDATE pendlibre SET version = version + 1; "
             "INSERT OR IGNORE INTO pendhuecos(numero) SELECT OLD.Autonum FROM pendlibre "
             "WHERE OLD.Autonum >= 1 AND OLD.Autonum < frontera "
             "AND OLD.Autonum = CAST(OLD.Autonum AS INTEGER); END"})
        numeracion(db, sql);
}

} // namespace

double primerautonumlibre()
{
    engine::Database &db = *engine::Session::instance().database(aliasempresa);
    prepararnumeracion(db);
    const qint64 version = db.tableVersion(QStringLiteral("pendient.DB"));
    const QVariant frontera =
        db.scalar(QStringLiteral("SELECT frontera FROM pendlibre WHERE version = ?"), {version});
    if (!frontera.isValid()) {
        // First use, or receipts changed by another workstation.
        numeracion(db, "DELETE FROM pendhuecos");
        const double libre = libredesde(db, 1);
        numeracion(db, "DELETE FROM pendlibre");
        numeracion(db, "INSERT INTO pendlibre(frontera, version) VALUES(?, ?)", {libre, version});
        return libre;
    }
    // A number freed below the frontier, unless taken again since.
    for (;;) {
        const QVariant hueco = db.scalar(QStringLiteral("SELECT MIN(numero) FROM pendhuecos"));
        if (!hueco.isValid() || hueco.isNull())
            break;
        if (!db.scalar(QStringLiteral("SELECT 1 FROM pendient WHERE Autonum = ?"), {hueco}).isValid())
            return hueco.toDouble();
        numeracion(db, "DELETE FROM pendhuecos WHERE numero = ?", {hueco});
    }
    const double libre = libredesde(db, frontera.toDouble());
    if (libre != frontera.toDouble())
        numeracion(db, "UPDATE pendlibre SET frontera = ?", {libre});
    return libre;
}

struct RecibosFacturas::Datos {
    std::unique_ptr<engine::Table> alb;
    std::unique_ptr<engine::Table> formas;
    std::unique_ptr<engine::Table> pen;
    // The payment forms read, by code (none: no such form).
    QHash<double, std::optional<FormaPago>> leidas;

    Factura leerfactura(const QString &serie, double albaran);
    const FormaPago *forma(double codigo);
    bool escribir(const QString &serie, double albaran, TLetras &letras);
};

RecibosFacturas::RecibosFacturas()
    : d(std::make_unique<Datos>())
{
}

RecibosFacturas::~RecibosFacturas() = default;

Factura RecibosFacturas::Datos::leerfactura(const QString &serie, double albaran)
{
    if (!alb) {
        alb = tablapropia(QStringLiteral("CABALB.DB"), QString(), false);
        alb->onCalcFields = [](engine::Dataset &d) { dm1->albCalcFields(d); };
        alb->open();
    }
    if (!alb->findKey(QVariantList{serie, albaran}))
        throw engine::EngineError(engine::RecordNotFound,
                                  QStringLiteral("No existe la factura %1 %2").arg(serie, numerotexto(albaran)));
    Factura f;
    f.serie = serie;
    f.albaran = albaran;
    f.fecha = alb->fieldByName(QStringLiteral("Fecha")).asDate();
    f.cliente = alb->fieldByName(QStringLiteral("Cliente")).asFloat();
    f.inmueble = alb->fieldByName(QStringLiteral("Inmueble")).asFloat();
    f.nombre = alb->fieldByName(QStringLiteral("Nombre")).asString();
    f.total = alb->fieldByName(QStringLiteral("total")).asFloat();
    return f;
}

const FormaPago *RecibosFacturas::Datos::forma(double codigo)
{
    auto it = leidas.find(codigo);
    if (it == leidas.end()) {
        if (!formas) {
            formas = tablapropia(QStringLiteral("fpago.DB"));
        }
        std::optional<FormaPago> leida;
        if (formas->findKey(codigo))
            leida = formapago(*formas);
        it = leidas.insert(codigo, leida);
    }
    return it->has_value() ? &**it : nullptr;
}

bool RecibosFacturas::escribir(const QString &serie, double albaran, TLetras &letras)
{
    try {
        return d->escribir(serie, albaran, letras);
    } catch (...) {
        // The run's cursors may hold what the caller's rollback undoes: the
        // next invoice opens them again.
        d->alb.reset();
        d->pen.reset();
        throw;
    }
}

bool RecibosFacturas::Datos::escribir(const QString &serie, double albaran, TLetras &letras)
{
    const Factura factura = leerfactura(serie, albaran);
    engine::Database &db = *engine::Session::instance().database(aliasempresa);
    const QVariant cobros = db.scalar(
        QStringLiteral("SELECT 1 FROM cobros WHERE Serie = ? AND Factura = ? LIMIT 1"),
        {factura.serie, factura.albaran});
    if (cobros.isValid())
        return false;

    // The schedule, from the tenant's payment form and payment day.
    const QVariant inquilino =
        dm1->cli->lookup(QStringLiteral("Codigo"), factura.cliente, QStringLiteral("Fpago;Diapago"));
    QList<Vencimiento> plazos;
    if (inquilino.isValid() && !inquilino.isNull()) {
        const QVariantList datos = inquilino.toList();
        plazos = calendariopagos(factura.total, forma(datos.value(0).toDouble()), datos.value(1).toInt(),
                                 factura.fecha);
    }

    if (!pen) {
        pen = tablapropia(QStringLiteral("pendient.DB"), QString(), false);
        pen->onPostError = [](engine::Dataset &d, const engine::EngineError &e) {
            return dm1->caixaPostError(d, e);
        };
        pen->open();
    }
    pen->setIndexName(QStringLiteral("serfac"));
    const QVariantList clave{factura.serie, factura.albaran};
    pen->setRange(clave, clave);
    while (!pen->isEmpty()) {
        pen->first();
        pen->deleteRecord();
    }
    pen->cancelRange();
    pen->setIndexName(QString());
    for (const Vencimiento &plazo : std::as_const(plazos)) {
        pen->append();
        pen->fieldByName(QStringLiteral("Inmueble")).setAsFloat(factura.inmueble);
        pen->fieldByName(QStringLiteral("Cliente")).setAsFloat(factura.cliente);
        pen->fieldByName(QStringLiteral("Autonum")).setAsFloat(primerautonumlibre());
        pen->fieldByName(QStringLiteral("Nomcli")).setAsString(factura.nombre.left(35));
        pen->fieldByName(QStringLiteral("Fechafra")).setAsDate(factura.fecha);
        pen->fieldByName(QStringLiteral("Vto")).setAsDate(plazo.vto);
        pen->fieldByName(QStringLiteral("Descripcion"))
            .setAsString(descripcionrecibo(factura.serie, factura.albaran));
        pen->fieldByName(QStringLiteral("Factura")).setAsFloat(factura.albaran);
        pen->fieldByName(QStringLiteral("Serie")).setAsString(factura.serie);
        pen->fieldByName(QStringLiteral("Total")).setAsFloat(plazo.importe);
        pen->fieldByName(QStringLiteral("Pendiente")).setAsFloat(plazo.importe);
        pen->fieldByName(QStringLiteral("Enletra")).setAsString(importeenletra(letras, plazo.importe));
        pen->post();
    }
    return true;
}

bool escribirpendientes(const QString &serie, double albaran, TLetras &letras)
{
    RecibosFacturas recibos;
    return recibos.escribir(serie, albaran, letras);
}

void avisocobros(const QString &serie, double albaran)
{
    uiServices().message(QStringLiteral("Atención"),
                         QStringLiteral("La factura ") + serie + QLatin1Char(' ') + numerotexto(albaran)
                             + QStringLiteral(" tiene cobros: no se han vuelto a generar "
                                              "sus recibos pendientes."),
                         MessageIcon::Information, MessageButton::Ok);
}

bool generarpendientes(const QString &serie, double albaran, TLetras &letras)
{
    try {
        bool escritos = false;
        {
            engine::Transaction transaccion(dm1->pen->database());
            escritos = escribirpendientes(serie, albaran, letras);
            transaccion.commit();
        }
        if (!escritos)
            avisocobros(serie, albaran);
    } catch (...) {
        Application::showException(std::current_exception());
        return false;
    }
    return true;
}

bool generarpendientes(TLetras &letras)
{
    engine::Table *alb = dm1->alb;
    return generarpendientes(alb->fieldByName(QStringLiteral("Serie")).asString(),
                             alb->fieldByName(QStringLiteral("Albaran")).asFloat(), letras);
}
