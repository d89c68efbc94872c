#include "pendientes.h"

#include "shell/datos.h"

#include "common/letras.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/uiservices.h"

#include <QVariantList>

#include <cmath>
#include <memory>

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

// A cursor of its own on a company table, so that the shared cursors of the
// data module keep their order and range.
std::unique_ptr<engine::Table> tablapropia(const QString &fichero)
{
    auto t = std::make_unique<engine::Table>();
    t->setDatabaseName(aliasempresa);
    t->setTableName(fichero);
    return t;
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

Factura leerfactura(const QString &serie, double albaran)
{
    auto alb = tablapropia(QStringLiteral("CABALB.DB"));
    alb->onCalcFields = [](engine::Dataset &d) { dm1->albCalcFields(d); };
    alb->open();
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
        if (forma->plazos == 0 || forma->dias == 0)
            return plazos;
        const long long n = redondeoentero(forma->plazos);
        if (n < 1)
            return plazos;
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

double primerautonumlibre()
{
    engine::Database &db = *engine::Session::instance().database(aliasempresa);
    const QVariant uno = db.scalar(QStringLiteral("SELECT 1 FROM pendient WHERE Autonum = 1"));
    if (!uno.isValid())
        return 1;
    // The first number after which the next one is not taken, in key order.
    const QVariant hueco = db.scalar(QStringLiteral(
        "SELECT a + 1 FROM (SELECT Autonum AS a, LEAD(Autonum) OVER (ORDER BY Autonum) AS s "
        "FROM pendient WHERE Autonum >= 1) WHERE s IS NULL OR s > a + 1 LIMIT 1"));
    return hueco.isValid() ? std::floor(hueco.toDouble()) : 1;
}

bool escribirpendientes(const QString &serie, double albaran, TLetras &letras)
{
    const Factura factura = leerfactura(serie, albaran);
    engine::Database &db = *engine::Session::instance().database(aliasempresa);
    const QVariant cobros = db.scalar(
        QStringLiteral("SELECT COUNT(*) FROM cobros WHERE Serie = ? AND Factura = ?"),
        {factura.serie, factura.albaran});
    if (cobros.toLongLong() > 0)
        return false;

    // The schedule, from the tenant's payment form and payment day.
    const QVariant inquilino =
        dm1->cli->lookup(QStringLiteral("Codigo"), factura.cliente, QStringLiteral("Fpago;Diapago"));
    QList<Vencimiento> plazos;
    if (inquilino.isValid() && !inquilino.isNull()) {
        const QVariantList datos = inquilino.toList();
        const double fpago = datos.value(0).toDouble();
        const int diapago = datos.value(1).toInt();
        auto formas = tablapropia(QStringLiteral("fpago.DB"));
        formas->open();
        std::unique_ptr<FormaPago> forma;
        if (formas->findKey(fpago))
            forma = std::make_unique<FormaPago>(formapago(*formas));
        plazos = calendariopagos(factura.total, forma.get(), diapago, factura.fecha);
    }

    auto pen = tablapropia(QStringLiteral("pendient.DB"));
    pen->onPostError = [](engine::Dataset &d, const engine::EngineError &e) {
        return dm1->caixaPostError(d, e);
    };
    pen->open();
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
