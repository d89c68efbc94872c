/*
 * Builds a property's invoice (header in dm1->alb, lines in dm1->lalb, receipts) from its billing
 * lines, and keeps the per-rate bases of invoice headers. Rates come from the parameters record
 * through tiposbases, and baseiva maps a rate to base 0 to 3. The sumarbases overloads and
 * basesdelineas add, remove or recompute those bases, each rounded by sumar. A series letter A to
 * D picks the counter, VAT and withholding switch fields of the parameters. facturarinmueble reads
 * and checks everything first, then, with the parameters row locked and inside one transaction,
 * takes a free number, advances the counter, posts header, lines and receipts, and commits.
 */
#include "facturacion.h"

#include "lineafactura.h"
#include "pendientes.h"

#include "shell/datos.h"
#include "shell/ventanas.h"

#include "common/errores.h"
#include "common/formatofloat.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/lockwait.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/uiservices.h"

#include <QDate>
#include <QList>
#include <QVariantList>

#include <memory>

namespace {

// A billing line of the property as it becomes an invoice line.
struct Linea {
    double ref = 0;
    QString concepto;
    double cantidad = 0;
    double precio = 0;
    double iva = 0;
    double irpf = 0;
    double importe = 0;   // the billing line's base: quantity x price, rounded
};

// Accepts only one letter A to D, ignoring spaces and case: " b " gives "B", while "AB", "E" or an
// empty string give an empty result, which every caller treats as no series.
QString letraserie(const QString &serie)
{
    const QString s = serie.trimmed().toUpper();
    return s.size() == 1 && QStringLiteral("ABCD").contains(s) ? s : QString();
}

// Adds in long double and rounds to the company's total decimals, or to 2 when dm1 is not set. For
// example, 10.005 + 0.004 gives 10.01 at 2 decimals.
double sumar(double base, long double importe)
{
    return redondea(dm1 ? dm1->decimalestotal : 2, (long double)base + importe);
}

} // namespace

// The "0" pattern prints a whole number, as used for invoice and property numbers in messages.
QString numerotexto(double numero)
{
    return formatFloat(QStringLiteral("0"), numero);
}

TiposBases tiposbases(const engine::Dataset &params)
{
    TiposBases t;
    t.ivan = params.fieldByName(QStringLiteral("IVAN")).asFloat();
    t.ivar = params.fieldByName(QStringLiteral("IVAR")).asFloat();
    t.ivas = params.fieldByName(QStringLiteral("IVAS")).asFloat();
    t.irpf = params.fieldByName(QStringLiteral("Irpf")).asFloat();
    return t;
}

// Equality is exact, and the rates are tried in order. A rate of 0 always goes to base 0, even if
// a company rate is also 0. If two company rates are equal, the first match wins. -1 means the
// rate names no base.
int baseiva(double iva, const TiposBases &tipos)
{
    if (iva == 0)
        return 0;
    if (iva == tipos.ivan)
        return 1;
    if (iva == tipos.ivar)
        return 2;
    if (iva == tipos.ivas)
        return 3;
    return -1;
}

QString mensajetipoiva(double iva)
{
    return QStringLiteral("El tipo de IVA ") + formatFloat(QStringLiteral("0.##"), iva)
           + QStringLiteral(" % no es ninguno de los tipos de IVA de la empresa");
}

// With signo -1 an amount is being taken out. A rate that names no base then does not throw and is
// skipped, so amounts stored under an unknown rate can still be removed. Adding at such a rate
// throws. The withholding base takes the amount only when the line's rate equals the company's
// exactly.
void sumarbases(engine::Dataset &alb, const TiposBases &tipos, double importe, double iva,
                double irpf, int signo)
{
    if (importe == 0)
        return;
    const int base = baseiva(iva, tipos);
    if (base < 0 && signo > 0)
        throw NuvraError(mensajetipoiva(iva));
    const long double cantidad = (long double)signo * importe;
    // An amount stored earlier at a rate that names no base is in none.
    if (base >= 0) {
        engine::Field &campo = alb.fieldByName(QStringLiteral("Base%1").arg(base));
        campo.setAsFloat(sumar(campo.asFloat(), cantidad));
    }
    if (irpf == tipos.irpf) {
        engine::Field &birpf = alb.fieldByName(QStringLiteral("Birpf"));
        birpf.setAsFloat(sumar(birpf.asFloat(), cantidad));
    }
}

// The amount is quantity x price rounded, or 0 when either is empty. A line with empty Iva and
// Irpf, Ref 0 and a blank Tipo counts as rent (alquiler).
ImporteLinea importelinea(const engine::Dataset &lalb)
{
    const engine::Field &cantidad = lalb.fieldByName(QStringLiteral("Cantidad"));
    const engine::Field &precio = lalb.fieldByName(QStringLiteral("Precio"));
    const engine::Field &iva = lalb.fieldByName(QStringLiteral("Iva"));
    const engine::Field &irpf = lalb.fieldByName(QStringLiteral("Irpf"));
    ImporteLinea l;
    if (!cantidad.isNull() && !precio.isNull())
        l.importe = sumar(0, (long double)cantidad.asFloat() * (long double)precio.asFloat());
    l.iva = iva.asFloat();
    l.irpf = irpf.asFloat();
    l.alquiler = iva.isNull() && irpf.isNull() && lalb.fieldByName(QStringLiteral("Ref")).asFloat() == 0
                 && lalb.fieldByName(QStringLiteral("Tipo")).asString().trimmed().isEmpty();
    return l;
}

// A rent line always goes into Base1, whatever its rate, and never into Birpf.
void sumarbases(engine::Dataset &alb, const TiposBases &tipos, const ImporteLinea &linea, int signo)
{
    if (!linea.alquiler) {
        sumarbases(alb, tipos, linea.importe, linea.iva, linea.irpf, signo);
        return;
    }
    engine::Field &base1 = alb.fieldByName(QStringLiteral("Base1"));
    base1.setAsFloat(sumar(base1.asFloat(), (long double)signo * linea.importe));
}

// Recomputes every base from the invoice's stored lines, so rounding does not build up across
// edits. If any line has a rate that names no base, or a withholding rate that is neither 0 nor
// the company's, the header is instead adjusted by taking out antes and adding despues. The fields
// are written only after the loop, so the fallback still starts from the old totals.
void basesdelineas(engine::Dataset &alb, const TiposBases &tipos, const ImporteLinea &antes,
                   const ImporteLinea &despues)
{
    const QVariantList clave{alb.fieldByName(QStringLiteral("Serie")).value(),
                             alb.fieldByName(QStringLiteral("Albaran")).value()};
    // The table returned is owned here and released when the function returns. The range is
    // limited to this header's Serie and Albaran.
    const std::unique_ptr<engine::Table> lineas = tablapropia(QStringLiteral("LINALB.DB"));
    lineas->setRange(clave, clave);
    // The bases are summed unrounded and rounded once each. For example, lines of 3 x 10.50 at the
    // first company rate and a rent line of 400 give Base1 = 431.50.
    long double bases[4] = {0, 0, 0, 0};
    long double birpf = 0;
    for (lineas->first(); !lineas->eof(); lineas->next()) {
        const ImporteLinea l = importelinea(*lineas);
        if (l.alquiler) {
            bases[1] += l.importe;
            continue;
        }
        const int base = baseiva(l.iva, tipos);
        if (base < 0 || (l.irpf != 0 && l.irpf != tipos.irpf)) {
            sumarbases(alb, tipos, antes, -1);
            sumarbases(alb, tipos, despues, 1);
            return;
        }
        bases[base] += l.importe;
        if (l.irpf == tipos.irpf)
            birpf += l.importe;
    }
    for (int k = 0; k < 4; ++k)
        alb.fieldByName(QStringLiteral("Base%1").arg(k)).setAsFloat(sumar(0, bases[k]));
    alb.fieldByName(QStringLiteral("Birpf")).setAsFloat(sumar(0, birpf));
}

// Only when the series' VAT switch is "S" are Iva2 and Iva3 set to the company's second and third
// rates, and only for a base that is non-zero. A series that is not A to D leaves the rates
// untouched.
void ponertiposbases(engine::Dataset &alb, const engine::Dataset &params)
{
    // An empty operand leaves the calculated total empty: the bases and rates
    // of a header are never stored empty.
    for (const char *campo : {"Base0", "Base1", "Base2", "Base3", "Birpf", "Iva1", "Iva2", "Iva3", "Re1"}) {
        engine::Field &f = alb.fieldByName(QLatin1String(campo));
        if (f.isNull())
            f.setAsFloat(0);
    }
    const QString interruptor = campoiva(alb.fieldByName(QStringLiteral("Serie")).asString());
    if (interruptor.isEmpty() || params.fieldByName(interruptor).asString() != QLatin1String("S"))
        return;
    const TiposBases tipos = tiposbases(params);
    const double tasas[] = {tipos.ivar, tipos.ivas};
    for (int k = 2; k <= 3; ++k) {
        if (alb.fieldByName(QStringLiteral("Base%1").arg(k)).asFloat() == 0)
            continue;
        engine::Field &iva = alb.fieldByName(QStringLiteral("Iva%1").arg(k));
        if (iva.isNull() || iva.asFloat() != tasas[k - 2])
            iva.setAsFloat(tasas[k - 2]);
    }
}

// "b" gives "FACTURAB". An empty result means the series has no counter.
QString campocontador(const QString &serie)
{
    const QString s = letraserie(serie);
    return s.isEmpty() ? QString() : QStringLiteral("FACTURA") + s;
}

// "B" gives "Ivasb", the parameters field read as "S" or not to tell whether the series charges
// VAT.
QString campoiva(const QString &serie)
{
    const QString s = letraserie(serie);
    return s.isEmpty() ? QString() : QStringLiteral("Ivas") + s.toLower();
}

// "B" gives "Irpfb", the parameters switch for withholding on that series.
QString campoirpf(const QString &serie)
{
    const QString s = letraserie(serie);
    return s.isEmpty() ? QString() : QStringLiteral("Irpf") + s.toLower();
}

// Returns numero if the series has no invoice with that number. Otherwise it returns one past the
// first stored number, from numero on, that is followed by a gap or by nothing. For example,
// numero 5 with 5, 6, 7 and 9 stored gives 8.
double numerolibre(const QString &serie, double numero)
{
    engine::Database &db = *engine::Session::instance().database(aliasempresa);
    // The stored numbers from numero on, in order, up to the first gap.
    const QVariant libre = db.scalar(
        QStringLiteral("SELECT ? WHERE NOT EXISTS (SELECT 1 FROM CABALB WHERE Serie = ? AND Albaran = ?) "
                       "UNION ALL SELECT * FROM (SELECT a + 1 FROM (SELECT Albaran AS a, "
                       "LEAD(Albaran) OVER (ORDER BY Albaran) AS s FROM CABALB "
                       "WHERE Serie = ? AND Albaran >= ?) WHERE s IS NULL OR s > a + 1 LIMIT 1) "
                       "LIMIT 1"),
        {numero, serie, numero, serie, numero});
    return libre.isValid() ? libre.toDouble() : numero;
}

// Expects params in edit state. Without a series letter the edit is cancelled. Otherwise the
// counter moves only forward: a counter of 5 and number 8 give 9, while a counter of 10 stays 10.
// The row is posted in both of those cases.
void avanzarcontador(engine::Table &params, const QString &serie, double numero)
{
    const QString campo = campocontador(serie);
    if (campo.isEmpty()) {
        params.cancel();
        return;
    }
    engine::Field &contador = params.fieldByName(campo);
    if (contador.asFloat() <= numero)
        contador.setAsFloat(numero + 1);
    params.post();
}

// The receipts written stay in a local object and are dropped on return.
bool facturarinmueble(TLetras &letras, const QDate &fecha)
{
    RecibosFacturas recibos;
    return facturarinmueble(recibos, letras, fecha);
}

// Returns false, writing nothing, when there is no property, no tenant, nothing to pay or no
// series. It also returns false after a message for a series that is not A to D, a line rate that
// names no base, or a tenant that does not exist. Returns true only after the commit.
bool facturarinmueble(RecibosFacturas &recibos, TLetras &letras, const QDate &fecha)
{
    engine::Table *vivien = dm1->vivien;
    engine::Table *params = dm1->params;
    engine::Table *alb = dm1->alb;
    engine::Table *lalb = dm1->lalb;
    if (vivien->isEmpty())
        return false;
    ajustaposicion(vivien);
    const double inquilino = vivien->fieldByName(QStringLiteral("Inquilino")).asFloat();
    const double apagar = vivien->fieldByName(QStringLiteral("Apagar")).asFloat();
    const QString seriepedida = vivien->fieldByName(QStringLiteral("Serief")).asString().trimmed();
    if (inquilino == 0 || apagar == 0 || seriepedida.isEmpty())
        return false;
    const QString serie = letraserie(seriepedida);
    if (serie.isEmpty()) {
        showMessage(QStringLiteral("La serie de facturación del inmueble debe ser A, B, C o D"));
        return false;
    }
    const double codigo = vivien->fieldByName(QStringLiteral("Codigo")).asFloat();

    // The billing lines with a concept, in their order.
    const TiposBases tipos = tiposbases(*params);
    QList<Linea> lineas;
    engine::Table *cvivien = dm1->cvivien;
    // Controls are disabled while the lines are walked and re-enabled even if the read throws. The
    // earlier row is restored when its bookmark is still valid.
    const engine::Bookmark marca = cvivien->bookmark();
    cvivien->disableControls();
    try {
        for (cvivien->first(); !cvivien->eof(); cvivien->next()) {
            Linea l;
            l.ref = cvivien->fieldByName(QStringLiteral("Ref")).asFloat();
            // Lines with Ref 0 are skipped and never invoiced.
            if (l.ref == 0)
                continue;
            l.concepto = cvivien->fieldByName(QStringLiteral("Nombre")).asString();
            l.cantidad = cvivien->fieldByName(QStringLiteral("Cantidad")).asFloat();
            l.precio = cvivien->fieldByName(QStringLiteral("Pvp")).asFloat();
            l.iva = cvivien->fieldByName(QStringLiteral("Iva")).asFloat();
            l.irpf = cvivien->fieldByName(QStringLiteral("Irpf")).asFloat();
            // The amount is the billing line's stored base, not recomputed from quantity and
            // price.
            l.importe = cvivien->fieldByName(QStringLiteral("base")).asFloat();
            lineas.append(l);
        }
        if (marca.isValid() && cvivien->bookmarkValid(marca))
            cvivien->gotoBookmark(marca);
    } catch (...) {
        cvivien->enableControls();
        throw;
    }
    cvivien->enableControls();
    // Every rate is checked before the transaction, so a rate that names no base stops the run
    // with a message instead of an exception from sumarbases.
    for (const Linea &l : std::as_const(lineas)) {
        if (baseiva(l.iva, tipos) < 0) {
            showMessage(mensajetipoiva(l.iva));
            return false;
        }
    }

    // The tenant: a property whose tenant was deleted is not invoiced to
    // nobody.
    const QVariant nombre = dm1->cli->lookup(QStringLiteral("Codigo"), inquilino, QStringLiteral("Nombre"));
    if (!nombre.isValid() || nombre.isNull()) {
        showMessage(QStringLiteral("El inquilino %1 del inmueble %2 no existe: no se ha generado ninguna factura")
                        .arg(numerotexto(inquilino), numerotexto(codigo)));
        return false;
    }

    double numero = 0;
    bool conrecibos = true;
    try {
        // The counter's row is locked (and re-read) before the transaction.
        engine::editWaiting(*params);
        engine::Transaction transaccion(alb->database());
        // The number: the counter, past any invoice of the series already stored.
        numero = numerolibre(serie, params->fieldByName(campocontador(serie)).asFloat());
        avanzarcontador(*params, serie, numero);

        // The header's bases start from the lines' amounts, and ponertiposbases then fills empty
        // fields and the rates.
        alb->append();
        alb->fieldByName(QStringLiteral("Fecha")).setAsDate(fecha);
        alb->fieldByName(QStringLiteral("Serie")).setAsString(serie);
        alb->fieldByName(QStringLiteral("Albaran")).setAsFloat(numero);
        // Iva1 and Re1 come from the Ivav and Irpf parameters only when the series' VAT or
        // withholding switch is "S".
        if (params->fieldByName(campoiva(serie)).asString() == QLatin1String("S"))
            alb->fieldByName(QStringLiteral("Iva1")).setAsFloat(params->fieldByName(QStringLiteral("Ivav")).asFloat());
        if (params->fieldByName(campoirpf(serie)).asString() == QLatin1String("S"))
            alb->fieldByName(QStringLiteral("Re1")).setAsFloat(params->fieldByName(QStringLiteral("Irpf")).asFloat());
        alb->fieldByName(QStringLiteral("Cliente")).setAsFloat(inquilino);
        alb->fieldByName(QStringLiteral("Nombre")).setAsString(nombre.toString());
        alb->fieldByName(QStringLiteral("Inmueble")).setAsFloat(codigo);
        for (const Linea &l : std::as_const(lineas))
            sumarbases(*alb, tipos, l.importe, l.iva, l.irpf, 1);
        ponertiposbases(*alb, *params);
        compruebaimportesfactura(*alb);
        alb->post();

        double numlin = 0;
        for (const Linea &l : std::as_const(lineas)) {
            lalb->append();
            lalb->fieldByName(QStringLiteral("Serie")).setAsString(serie);
            lalb->fieldByName(QStringLiteral("Albaran")).setAsFloat(numero);
            // Lines are numbered from 1 in the billing order, and the concept is cut to 60
            // characters.
            lalb->fieldByName(QStringLiteral("Numlin")).setAsFloat(++numlin);
            lalb->fieldByName(QStringLiteral("Tipo")).setAsString(QStringLiteral("R"));
            lalb->fieldByName(QStringLiteral("Ref")).setAsFloat(l.ref);
            lalb->fieldByName(QStringLiteral("Concepto")).setAsString(l.concepto.left(60));
            lalb->fieldByName(QStringLiteral("Cantidad")).setAsFloat(l.cantidad);
            lalb->fieldByName(QStringLiteral("Precio")).setAsFloat(l.precio);
            lalb->fieldByName(QStringLiteral("Iva")).setAsFloat(l.iva);
            lalb->fieldByName(QStringLiteral("Irpf")).setAsFloat(l.irpf);
            lalb->fieldByName(QStringLiteral("importe")).checkAmount(QStringLiteral("Importe"));
            lalb->post();
        }
        // The receipts belong to the invoice: a failure or a crash leaves
        // both or neither.
        conrecibos = recibos.escribir(serie, numero, letras);
        transaccion.commit();
    } catch (...) {
        // Rolled back: nothing of the invoice is stored, the counter is as it was.
        for (engine::Table *t : {lalb, alb, params})
            if (t->isEditing())
                t->cancel();
        for (engine::Table *t : {params, alb, lalb})
            t->refresh();
        Application::showException(std::current_exception());
        return false;
    }

    // Leaves the new header current, with the last line of the lines table selected.
    alb->locate(QStringLiteral("Serie;Albaran"), QVariantList{serie, numero});
    lalb->last();
    if (!conrecibos)
        avisocobros(serie, numero);
    showMessage(QStringLiteral(" Se ha generado la factura ") + serie + QLatin1Char(' ') + numerotexto(numero));
    return true;
}
