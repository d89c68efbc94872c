#include "repsup.h"

#include "dlgrango.h"
#include "informesfijos.h"

#include "records/clibrw.h"
#include "records/provbrw.h"
#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/impresion.h"
#include "shell/ventanas.h"

#include "common/formatofloat.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/query.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/uiservices.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using namespace informes;

namespace {

QString textocodigo(const QVariant &v)
{
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15);
}

double numero(const QLineEdit *campo)
{
    bool ok = false;
    const double n = campo->text().trimmed().toDouble(&ok);
    return ok ? n : std::numeric_limits<double>::quiet_NaN();
}

// The threshold as the title writes it, in whole units with thousands dots
// ("3.005", "1.000.000"), or with a decimal comma ("3005,06"); empty is 0.
std::optional<double> leelimite(const QString &texto)
{
    if (texto.trimmed().isEmpty())
        return 0.0;
    return parseGroupedFloat(texto);
}

// How many decimals an amount was typed with: the digits after its comma.
int decimalestecleados(const QString &texto)
{
    const QString t = texto.trimmed();
    const qsizetype coma = t.indexOf(u',');
    return coma < 0 ? 0 : int(t.size() - coma - 1);
}

// A row of the work table.
struct Fila347 {
    QString nombre, nif, direccion, cp, poblacion;
    long double importe = 0;
};

} // namespace

Tsuprep::Tsuprep(QWidget *parent) : TDlgFechasTipo(QStringLiteral("347. Compras - Ventas superiores a..."), parent)
{
    setObjectName(QStringLiteral("Tsuprep"));
    QGridLayout *g = rejilla();
    g->setRowMinimumHeight(2, 6);
    const auto linea = [&](int fila, const QString &rotulo, const QString &nombre, const QString &boton,
                           const QString &nnombre, QLineEdit *&campo, QToolButton *&b, QLineEdit *&n) {
        campo = new QLineEdit;
        campo->setObjectName(nombre);
        campo->setMaxLength(7);
        campo->setFixedWidth(campo->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 12);
        campo->installEventFilter(this);
        auto *l = new QLabel(rotulo);
        l->setBuddy(campo);
        b = new QToolButton;
        b->setObjectName(boton);
        b->setText(QStringLiteral("..."));
        b->setToolTip(QStringLiteral("Selección"));
        b->setFocusPolicy(Qt::NoFocus);
        n = new QLineEdit;
        n->setObjectName(nnombre);
        n->setEnabled(false);
        n->setMinimumWidth(n->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);
        auto *h = new QHBoxLayout;
        h->setSpacing(6);
        h->addWidget(b);
        h->addWidget(n, 1);
        g->addWidget(l, fila, 0);
        g->addWidget(campo, fila, 1);
        g->addLayout(h, fila, 2, 1, 2);
    };
    linea(3, QStringLiteral("Desde"), QStringLiteral("desde"), QStringLiteral("tb1"), QStringLiteral("cnombre1"),
          desde, tb1, cnombre1);
    linea(4, QStringLiteral("Hasta"), QStringLiteral("hasta"), QStringLiteral("tb2"), QStringLiteral("cnombre2"),
          hasta, tb2, cnombre2);
    limite = new QLineEdit(QStringLiteral("0"));
    limite->setObjectName(QStringLiteral("limite"));
    limite->setAlignment(Qt::AlignRight);
    limite->setFixedWidth(desde->width());
    limite->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]{0,15}")), limite));
    limite->installEventFilter(this);
    auto *li = new QLabel(QStringLiteral("Importe"));
    li->setBuddy(limite);
    g->setRowMinimumHeight(5, 6);
    g->addWidget(li, 6, 0);
    g->addWidget(limite, 6, 1);
    connect(limite, &QLineEdit::textEdited, this, [this] {
        m_limiteleido = leelimite(limite->text());
        m_limite = m_limiteleido.value_or(0);
        m_decimaleslimite = decimalestecleados(limite->text());
    });
    connect(tb1, &QToolButton::clicked, this, [this] { elegir(true); });
    connect(tb2, &QToolButton::clicked, this, [this] { elegir(false); });
    connect(this, &TDlgFechasTipo::tipocambiado, this, [this] {
        extremos();
        desdeedit->setFocus();
    });
}

Tsuprep::~Tsuprep() = default;

double Tsuprep::valorlimite() const
{
    return m_limite;
}

void Tsuprep::showEvent(QShowEvent *event)
{
    TDlgFechasTipo::showEvent(event);
    if (!event->spontaneous())
        extremos();
}

QString Tsuprep::mensaje() const
{
    return tipo() == Compras ? QStringLiteral("Proveedor inexistente") : QStringLiteral("Cliente inexistente");
}

// The first and last tenants ("Ventas") or suppliers ("Compras") by code.
void Tsuprep::extremos()
{
    const bool compras = tipo() == Compras;
    // A cursor of its own: an open browse of the same table keeps its
    // order, range and row.
    const auto tabla = tablapropia((compras ? dm1->pro : dm1->cli)->tableName());
    engine::Table *t = tabla.get();
    const QString codigo = compras ? QStringLiteral("CODIGO") : QStringLiteral("Codigo");
    const QString nombre = compras ? QStringLiteral("NOMBRE") : QStringLiteral("Nombre");
    desde->clear();
    hasta->clear();
    cnombre1->clear();
    cnombre2->clear();
    if (t->isEmpty())
        return;
    t->first();
    desde->setText(textocodigo(t->fieldByName(codigo).value()));
    cnombre1->setText(t->fieldByName(nombre).asString());
    t->last();
    hasta->setText(textocodigo(t->fieldByName(codigo).value()));
    cnombre2->setText(t->fieldByName(nombre).asString());
}

void Tsuprep::codigoExit(QLineEdit *campo)
{
    const bool compras = tipo() == Compras;
    // Found on a cursor of its own, whatever range an open browse has set.
    const auto tabla = tablapropia((compras ? dm1->pro : dm1->cli)->tableName());
    engine::Table *t = tabla.get();
    const double n = numero(campo);
    if (!std::isnan(n) && t->locate(compras ? QStringLiteral("CODIGO") : QStringLiteral("Codigo"), n)) {
        (campo == desde ? cnombre1 : cnombre2)
            ->setText(t->fieldByName(compras ? QStringLiteral("NOMBRE") : QStringLiteral("Nombre")).asString());
        return;
    }
    showMessage(mensaje());
    campo->setFocus();
}

void Tsuprep::elegir(bool primero)
{
    const bool compras = tipo() == Compras;
    bool elegido;
    if (compras) {
        selproveedor = 0;
        abrirbrowse<Tbrwprov>(true);
        elegido = selproveedor != 0;
    } else {
        selcliente = 0;
        abrirbrowse<Tbrwcli>(true);
        elegido = selcliente != 0;
    }
    engine::Table *t = compras ? dm1->pro : dm1->cli;
    if (!elegido) {
        t->setIndexName(QString());
        return;
    }
    (primero ? desde : hasta)
        ->setText(textocodigo(t->fieldByName(compras ? QStringLiteral("CODIGO") : QStringLiteral("Codigo")).value()));
    (primero ? cnombre1 : cnombre2)
        ->setText(t->fieldByName(compras ? QStringLiteral("NOMBRE") : QStringLiteral("Nombre")).asString());
    // The picker leaves its own order on the table: back to the primary one.
    t->setIndexName(QString());
    (primero ? desde : hasta)->setFocus();
}

bool Tsuprep::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == desde || watched == hasta || watched == limite)) {
        const auto razon = static_cast<QFocusEvent *>(event)->reason();
        if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason) {
            if (watched == limite) {
                // Shown in whole units; the value keeps its decimals. A text
                // that is no amount stays as typed, to be refused.
                if (m_limiteleido)
                    limite->setText(formatFloat(QStringLiteral("0"), m_limite));
            } else {
                auto *campo = static_cast<QLineEdit *>(watched);
                QMetaObject::invokeMethod(this, [this, campo] {
                    if (isVisible())
                        codigoExit(campo);
                }, Qt::QueuedConnection);
            }
        }
    }
    return TDlgFechasTipo::eventFilter(watched, event);
}

// In the order of the date indexes: the invoice date of the client
// invoices, the entry date of the supplier invoices. Each invoice comes
// with its tenant's or supplier's details, so that they are of the state
// its amounts are of.
QString Tsuprep::sql(const QString &ademas) const
{
    if (tipo() == Compras)
        return consultafechas(QStringLiteral("select f.PROVEEDOR as persona, r.NOMBRE as nombre, f.Base1, f.Base2, "
                                             "f.Base3, f.Cuotai1, f.Cuotai2, f.Cuotai3, f.Cuotar1, f.Cuotar2, f.Cuotar3, "
                                             "f.Retencion, f.Baseexe, r.CIF as nif, r.DOMICILIO as direccion, "
                                             "r.CPOSTAL as cp, r.POBLACION as poblacion, f.fecha, f.orden, "
                                             "f.rowid as clavefila "
                                             "from fraprov f left join proveedo r on r.CODIGO = f.PROVEEDOR"),
                              ademas);
    return consultafechas(QStringLiteral("select a.Cliente as persona, a.Nombre as nombre, a.Base1, a.Base2, a.Base3, "
                                         "a.Iva1, a.Iva2, a.Iva3, a.Birpf, a.Re1, a.Base0, c.CIF as nif, "
                                         "c.DOMICILIO as direccion, c.CPOSTAL as cp, c.POBLACION as poblacion, a.fecha, "
                                         "a.serie, a.albaran, a.rowid as clavefila "
                                         "from cabalb a left join clientes c on c.Codigo = a.Cliente"),
                          ademas);
}

QList<TerminoOrden> Tsuprep::orden() const
{
    return ordenfechas();
}

bool Tsuprep::calcular(bool *hay)
{
    if (hay)
        *hay = false;
    QDate fecha1, fecha2;
    if (!fechas(fecha1, fecha2))
        return false;
    for (QLineEdit *campo : {desde, hasta}) {
        if (std::isnan(numero(campo))) {
            showMessage(mensaje());
            campo->setFocus();
            return false;
        }
    }
    if (!m_limiteleido) {
        showMessage(QStringLiteral("'%1' no es un importe válido").arg(limite->text().trimmed()));
        limite->setFocus();
        return false;
    }
    const double d1 = numero(desde), d2 = numero(hasta);
    const bool compras = tipo() == Compras;
    const int dec = dm1 ? dm1->decimalestotal : 2;

    engine::Query consulta;
    consulta.setDatabaseName(aliasempresa);
    // Read forward, a row at a time: a year of invoices is never held. The
    // statement lets go of the company after the first row, and the rest
    // are read in parts, each a short read of its own, so that other
    // workstations' writes go in between; the invoices are those of one
    // state all the same (see engine::QueryCursor::readOnInParts).
    consulta.setSql(sql());
    consulta.setParam(QStringLiteral("fecha1"), fecha1);
    consulta.setParam(QStringLiteral("fecha2"), fecha2);
    const std::unique_ptr<engine::QueryCursor> q = consulta.openCursor();
    q->keepRows(carpetafilas());
    leerporpartes(*q, orden(), [this](const QString &ademas) { return sql(ademas); });
    if (!q->eof())
        q->drain(filasparte);

    std::map<double, Fila347> filas;
    // The columns read, found once by name.
    const auto columna = [&](const QString &nombre) { return q->fieldIndex(nombre); };
    int base[3], cuota[3], cuotar[3], tasa[3];
    for (int k = 0; k < 3; ++k) {
        base[k] = columna(QStringLiteral("Base%1").arg(k + 1));
        cuota[k] = columna(QStringLiteral("Cuotai%1").arg(k + 1));
        cuotar[k] = columna(QStringLiteral("Cuotar%1").arg(k + 1));
        tasa[k] = columna(QStringLiteral("Iva%1").arg(k + 1));
    }
    const int retencion = columna(QStringLiteral("Retencion")), baseexe = columna(QStringLiteral("Baseexe")),
              birpf = columna(QStringLiteral("Birpf")), re1 = columna(QStringLiteral("Re1")),
              base0 = columna(QStringLiteral("Base0")), nombre = columna(QStringLiteral("nombre")),
              codigopersona = columna(QStringLiteral("persona")), nif = columna(QStringLiteral("nif")),
              direccion = columna(QStringLiteral("direccion")), cp = columna(QStringLiteral("cp")),
              poblacion = columna(QStringLiteral("poblacion"));
    const auto v = [&](int c) { return c < 0 ? 0.0 : q->value(c).toDouble(); };
    // One invoice added to its tenant's or supplier's row.
    const auto suma = [&] {
        // An invoice counts when any of its VAT amounts is not zero.
        bool coniva = false;
        long double total = 0;
        if (compras) {
            long double totb = 0, toti = 0, totr = 0;
            for (int k = 0; k < 3; ++k) {
                const double c = v(cuota[k]);
                coniva = coniva || c != 0;
                totb += v(base[k]);
                toti += c;
                totr += v(cuotar[k]);
            }
            const double b = redondea(2, totb);
            const double iret = redondea(2, (long double)b * v(retencion) / 100);
            total = redondea(2, (long double)b + v(baseexe) + redondea(2, toti) + redondea(2, totr) - iret);
        } else {
            long double bases = 0, ivas = 0;
            for (int k = 0; k < 3; ++k) {
                const double b = v(base[k]);
                const double c = redondea(dec, (long double)b * v(tasa[k]) / 100);
                coniva = coniva || c != 0;
                bases += b;
                ivas += c;
            }
            const double ire1 = redondea(dec, (long double)v(birpf) * v(re1) / 100);
            total = redondea(dec, bases + ivas + v(base0) - ire1);
        }
        if (!coniva)
            return;
        const double codigo = v(codigopersona);
        if (codigo < d1 || codigo > d2)
            return;
        auto it = filas.find(codigo);
        if (it != filas.end()) {
            it->second.importe += total;
            return;
        }
        // A tenant is named as on its first invoice, a supplier as on its
        // record. Texts longer than the work table's fields are cut to them.
        Fila347 f;
        f.importe = total;
        f.nombre = q->value(nombre).toString().left(30);
        f.nif = q->value(nif).toString().left(12);
        f.direccion = q->value(direccion).toString().left(30);
        f.cp = q->value(cp).toString().left(5);
        f.poblacion = q->value(poblacion).toString().left(20);
        filas.emplace(codigo, f);
    };
    bool alguna = false;
    for (int veces = q->rereads(); !q->eof();) {
        alguna = true;
        suma();
        q->next();
        if (q->rereads() != veces) {
            // Read again from the first invoice (of the state another
            // workstation's change left): added up again.
            veces = q->rereads();
            filas.clear();
            alguna = false;
        }
    }
    if (hay)
        *hay = alguna;
    m_inestable = q->unsettled();

    const QStringList campos = {"Codigo", "Nombre", "Importe", "Nif", "Direccion", "Cp", "Poblacion", "Importee"};
    m_tabla = std::make_unique<MemoryDataSource>(campos);
    m_datos = std::make_unique<MemoryDataSource>(campos);
    QList<QVariantList> todas;
    for (const auto &[codigo, f] : filas) {
        const double importe = redondea(2, f.importe);
        const QVariantList fila = {codigo, f.nombre, QVariant(), f.nif, f.direccion, f.cp, f.poblacion, importe};
        m_tabla->appendRow(fila);
        todas << fila;
        // Printed, and added up, only above the threshold.
        if (importe > m_limite)
            m_datos->appendRow(fila);
    }
    guardartabla347(campos, todas);
    return true;
}

// The company's work table keeps the rows of the last run, for the reports
// the users design over it. The rows are first written, many a statement,
// to a table of this connection's temporary database (each statement takes
// the company's write lock only for its own moment, as any write does);
// the company's table is then emptied and filled from it in one short
// transaction, so that a year's thousands of tenants hold other
// workstations' writes back only briefly.
void Tsuprep::guardartabla347(const QStringList &campos, const QList<QVariantList> &filas)
{
    const std::shared_ptr<engine::Database> empresa = engine::Session::instance().database(aliasempresa);
    engine::Database &db = *empresa;
    const QString tabla = engine::tableSqlName(dm1->table347->tableName());
    const QString columnas = campos.join(QStringLiteral(", "));
    const QString uno = QStringLiteral("(") + QStringList(campos.size(), QStringLiteral("?")).join(u',') + u')';
    constexpr qsizetype porsentencia = 100;
    db.execute(QStringLiteral("drop table if exists temp.nuvra347"));
    struct Fuera {
        engine::Database &db;
        ~Fuera()
        {
            try {
                db.execute(QStringLiteral("drop table if exists temp.nuvra347"));
            } catch (...) {
                // the connection's temporary database goes with it
            }
        }
    } fuera{db};
    db.execute(QStringLiteral("create temp table nuvra347 as select %1 from \"%2\" where 0").arg(columnas, tabla));
    for (qsizetype desde = 0; desde < filas.size(); desde += porsentencia) {
        const qsizetype n = std::min(porsentencia, filas.size() - desde);
        QVariantList valores;
        for (qsizetype k = desde; k < desde + n; ++k)
            valores << filas.at(k);
        db.execute(QStringLiteral("insert into temp.nuvra347 (%1) values %2")
                       .arg(columnas, QStringList(n, uno).join(QStringLiteral(", "))),
                   valores);
    }
    engine::Transaction transaccion(db);
    db.emptyTable(tabla);
    db.execute(QStringLiteral("insert into \"%1\" (%2) select %2 from temp.nuvra347").arg(tabla, columnas));
    transaccion.commit();
}

Report Tsuprep::informe()
{
    Rango347 r;
    r.compras = tipo() == Compras;
    // The title names the threshold the rows were compared with, decimals
    // included, as it was typed.
    r.limite = m_limite;
    r.decimales = m_decimaleslimite;
    r.desdefecha = desdeedit->text();
    r.hastafecha = hastaedit->text();
    r.desde = desde->text();
    r.hasta = hasta->text();
    Report informe = thaciendarep(datos(), r);
    avisoinestable(informe, [inestable = m_inestable] { return inestable; });
    return informe;
}

bool Tsuprep::imprimirClick()
{
    bool hay = false;
    if (!calcular(&hay))
        return false;
    if (!hay) {
        showMessage(QStringLiteral("No existe información según criterio"));
        return false;
    }
    Report r = informe();
    sacarinforme(r, DestinoImpresion::Listados, SalidaInforme::VistaPrevia, QString(), this);
    return true;
}

Report thaciendarep(ReportDataSource *hacienda, const Rango347 &rango)
{
    Report r;
    const QString titulo = (rango.compras ? QStringLiteral("347. Compras superiores a ")
                                          : QStringLiteral("347. Ventas superiores a "))
        // Grouped in thousands, with a zero digit so that a threshold of 0
        // is not left blank, and the decimals it was typed with.
        + formatFloat(QStringLiteral("#,##0")
                          + (rango.decimales > 0 ? QStringLiteral(".") + QString(rango.decimales, u'0') : QString()),
                      rango.limite)
        + QStringLiteral(" euros");
    r.title = titulo;
    pagina(r, false);
    r.masterDataSet = QStringLiteral("hacienda");
    r.setDataSource(QStringLiteral("hacienda"), hacienda);
    const QString m = mascaraimporte();
    const QString ds = QStringLiteral("hacienda");
    const auto der = Qt::AlignRight | Qt::AlignTop;
    const double w = ancho(r);
    const QString quien = rango.compras ? QStringLiteral("proveedor") : QStringLiteral("cliente");

    Band b(BandType::PageHeader, QStringLiteral("cabecera"), 21);
    b.add(ReportItem::label(QStringLiteral("titulo"), {0, 0, w - 50, 7}, titulo).withFont(letra(12, true)));
    b.add(texto(w - 45, 12, QStringLiteral("Fecha "), true));
    b.add(ReportItem::system(QString(), {w - 33, 0.6, 33, 4.2}, SystemDataKind::Date, QStringLiteral("dd/mm/yyyy"))
              .withFont(letra(8, true))
              .align(der));
    ReportItem hora = texto(w - 45, 12, QStringLiteral("Hora "), true);
    hora.rect.moveTop(5);
    b.add(hora);
    b.add(ReportItem::system(QString(), {w - 33, 5, 33, 4.2}, SystemDataKind::Time, QStringLiteral("hh:nn"))
              .withFont(letra(8, true))
              .align(der));
    const auto par = [&](double x, double y, const QString &rotulo, const QString &valor, const QString &nombre) {
        ReportItem a = texto(x, 26, rotulo);
        a.rect.moveTop(y);
        ReportItem v = texto(x + 26, 26, valor, true);
        v.name = nombre;
        v.rect.moveTop(y);
        b.add(a);
        b.add(v);
    };
    par(0, 10, QStringLiteral("Desde fecha"), rango.desdefecha, QStringLiteral("desdefecha"));
    par(60, 10, QStringLiteral("Hasta fecha"), rango.hastafecha, QStringLiteral("hastafecha"));
    par(0, 15, QStringLiteral("Desde ") + quien, rango.desde, QStringLiteral("desde"));
    par(60, 15, QStringLiteral("Hasta ") + quien, rango.hasta, QStringLiteral("hasta"));
    r.addBand(b);

    Band &c = columnas(r);
    c.add(texto(0, 40, rango.compras ? QStringLiteral("Proveedor") : QStringLiteral("Cliente"), true));
    c.add(texto(112, 28, QStringLiteral("Nif"), true));
    c.add(texto(145, 45, QStringLiteral("Importe"), true).align(der));

    Band d(BandType::Detail, QStringLiteral("detalle"), 10);
    d.frame.bottom = true;
    d.add(campo(0, 12, ds, QStringLiteral("Codigo"), QStringLiteral("0"), true, QStringLiteral("codigo")));
    d.add(campo(14, 96, ds, QStringLiteral("Nombre"), {}, false, QStringLiteral("nombre")));
    d.add(campo(112, 28, ds, QStringLiteral("Nif"), {}, false, QStringLiteral("nif")));
    d.add(campo(145, 45, ds, QStringLiteral("Importee"), m, true, QStringLiteral("importe")).bold());
    for (ReportItem i : {campo(14, 70, ds, QStringLiteral("Direccion")), campo(86, 12, ds, QStringLiteral("Cp")),
                         campo(100, 45, ds, QStringLiteral("Poblacion"))}) {
        i.rect.moveTop(4.8);
        d.add(i);
    }
    r.addBand(d);

    Band s(BandType::Summary, QStringLiteral("resumen"), 8);
    s.add(suma(145, 45, QStringLiteral("hacienda.Importee"), m, QStringLiteral("total")));
    r.addBand(s);
    return r;
}
