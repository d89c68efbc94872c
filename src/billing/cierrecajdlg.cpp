#include "cierrecajdlg.h"

#include "cajarep.h"
#include "periodo.h"

#include "shell/datos.h"
#include "shell/impresion.h"
#include "shell/ventanas.h"

#include "common/ajustes.h"
#include "common/errores.h"
#include "common/formatofloat.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/query.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/uiservices.h"
#include "printing/msgaviso.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The caption "Informe" written upwards along the dialog's left side.
class RotuloVertical : public QWidget {
public:
    explicit RotuloVertical(const QString &texto) : m_texto(texto)
    {
        setFixedWidth(28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 128));
        QFont f = font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 4);
        p.setFont(f);
        p.setPen(Qt::white);
        p.translate(0, height());
        p.rotate(-90);
        p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, m_texto);
    }

private:
    QString m_texto;
};

// The cash movements (payment form 1) of a span of days: Debe less Haber,
// and how many there are.
struct MovimientosCaja {
    long double neto = 0;
    int filas = 0;
};

// The movements from desde to hasta; from the first one on when desde is
// not a valid date.
MovimientosCaja movimientoscaja(const QDate &desde, const QDate &hasta)
{
    engine::Query q;
    q.setDatabaseName(aliasempresa);
    QStringList sql{QStringLiteral("select debe,haber from caixa"),
                    QStringLiteral("where fecha <=:fecha2 and fpago = 1")};
    if (desde.isValid()) {
        sql << QStringLiteral("and fecha >=:fecha1");
        q.setParam(QStringLiteral("fecha1"), desde);
    }
    q.setSql(sql);
    q.setParam(QStringLiteral("fecha2"), hasta);
    q.open();
    MovimientosCaja m;
    for (q.first(); !q.eof(); q.next()) {
        m.neto += (long double)q[QStringLiteral("debe")].asFloat() - q[QStringLiteral("haber")].asFloat();
        ++m.filas;
    }
    return m;
}

} // namespace

SaldoCaja saldoanterior(const QDate &desde)
{
    // The cash at the end of the day before the period: the last close on
    // or before that day, plus what came in and went out after it. A period
    // that does not start the day after a close (a month over weekly
    // closes, say) would otherwise leave the days between out of the cash.
    const QDate dia = desde.addDays(-1);
    engine::Query q;
    q.setDatabaseName(aliasempresa);
    q.setSql(QStringList{QStringLiteral("select fetxa,saldo from saldos where fetxa <=:dia"),
                         QStringLiteral("order by fetxa desc limit 1")});
    q.setParam(QStringLiteral("dia"), dia);
    q.open();
    QDate cerrado;
    double saldo = 0;
    if (!q.isEmpty()) {
        cerrado = q[QStringLiteral("fetxa")].value().toDate();
        saldo = q[QStringLiteral("saldo")].asFloat();
    }
    q.close();
    const MovimientosCaja despues = movimientoscaja(cerrado.isValid() ? cerrado.addDays(1) : QDate(), dia);
    SaldoCaja s;
    s.saldo = redondea(2, saldo + despues.neto);
    s.fecha = cerrado;
    if (despues.filas > 0)
        s.movimientoshasta = dia;
    return s;
}

namespace {

// The closed days after dia, in order.
QList<QDate> cierresposteriores(const QDate &dia)
{
    engine::Query q;
    q.setDatabaseName(aliasempresa);
    q.setSql(QStringList{QStringLiteral("select fetxa from saldos where fetxa >:dia order by fetxa")});
    q.setParam(QStringLiteral("dia"), dia);
    q.open();
    QList<QDate> dias;
    for (q.first(); !q.eof(); q.next())
        dias << q[QStringLiteral("fetxa")].value().toDate();
    return dias;
}

void guardarsaldo(engine::Table &saldos, const QDate &dia, double saldo)
{
    if (saldos.findKey(dia)) {
        saldos.edit();
    } else {
        saldos.append();
        saldos[QStringLiteral("FETXA")].setValue(dia);
    }
    saldos[QStringLiteral("SALDO")].setAsFloat(saldo);
    saldos.post();
}

} // namespace

double saldocierre(const QDate &desde, const QDate &hasta)
{
    return redondea(2, saldoanterior(desde).saldo + movimientoscaja(desde, hasta).neto);
}

ResultadoCierre cierre(const QDate &desde, const QDate &hasta, std::optional<double> mostrado)
{
    // A reversed period has no cash of its own: its "balance" would be
    // the cash of days outside it, stored under its last day.
    if (const QString error = periodoinvalido(desde, hasta); !error.isEmpty())
        throw NuvraError(error);
    engine::Table *saldos = dm1->saldos;
    saldos->cancelRange();
    saldos->setIndexName(QString());
    ResultadoCierre r;
    try {
        engine::Transaction transaccion(saldos->database());
        // Under the writer turn: a collection another workstation commits
        // now either is in the balance or waits and finds the day closed.
        r.saldo = saldocierre(desde, hasta);
        // The office files the sheet it printed: a balance that moved since
        // then is not stored under it.
        if (mostrado && redondea(2, *mostrado) != r.saldo)
            return r;
        guardarsaldo(*saldos, hasta, r.saldo);
        // Each later close opens from the one before it: they follow this one.
        QDate anterior = hasta;
        double previo = r.saldo;
        for (const QDate &dia : cierresposteriores(hasta)) {
            const double nuevo = redondea(2, previo + movimientoscaja(anterior.addDays(1), dia).neto);
            if (!saldos->findKey(dia) || redondea(2, (*saldos)[QStringLiteral("SALDO")].asFloat()) != nuevo) {
                guardarsaldo(*saldos, dia, nuevo);
                r.actualizados << dia;
            }
            anterior = dia;
            previo = nuevo;
        }
        transaccion.commit();
        r.guardado = true;
    } catch (...) {
        if (saldos->isEditing())
            saldos->cancel();
        saldos->refresh();
        throw;
    }
    return r;
}

QDate ultimocierre(engine::Database &database)
{
    return QDate::fromString(database.scalar(QStringLiteral("SELECT MAX(FETXA) FROM saldos")).toString(),
                             Qt::ISODate);
}

void compruebadiaabierto(engine::Database &database, const QDate &dia, const QString &accion)
{
    const QDate cerrado = ultimocierre(database);
    if (!dia.isValid() || !cerrado.isValid() || dia > cerrado)
        return;
    const QString formato = QStringLiteral("dd/MM/yyyy");
    throw NuvraError(QStringLiteral("%1 del %2, un día ya cerrado (último cierre de caja: %3).")
                         .arg(accion, dia.toString(formato), cerrado.toString(formato)));
}

Tdlgcierrecaj::Tdlgcierrecaj(QWidget *parent)
    : QDialog(parent)
    , desdefecha(new QDateEdit)
    , hastafecha(new QDateEdit)
    , cerrar(new QCheckBox(QStringLiteral("Proceder al cierre una vez impreso el informe")))
    , caja(std::make_unique<engine::Query>())
{
    setObjectName(QStringLiteral("dlgcierrecaj"));
    setWindowTitle(QStringLiteral("Cierre caja"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    caja->setObjectName(QStringLiteral("caja"));
    caja->setDatabaseName(aliasempresa);
    caja->setSql(QStringList{QStringLiteral("select autonum,fecha,concept,debe,haber,cuenta,fpago,tipocta,inmueble"),
                             QStringLiteral("from caixa"), QStringLiteral("where  fecha >=:fecha1"),
                             QStringLiteral("and fecha <=:fecha2"),
                             QStringLiteral("order by fpago,fecha,autonum")});

    auto *barra = new QToolBar;
    barra->setToolButtonStyle(Qt::ToolButtonTextOnly);
    imprimir = new QToolButton;
    imprimir->setObjectName(QStringLiteral("imprimir"));
    imprimir->setText(QStringLiteral("Imprimir informe"));
    salir = new QToolButton;
    salir->setObjectName(QStringLiteral("salir"));
    salir->setText(QStringLiteral("Salir"));
    barra->addWidget(imprimir);
    barra->addWidget(salir);
    connect(imprimir, &QToolButton::clicked, this, &Tdlgcierrecaj::imprimirClick);
    connect(salir, &QToolButton::clicked, this, &QDialog::reject);

    for (QDateEdit *d : {desdefecha, hastafecha}) {
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setCalendarPopup(true);
        d->setFixedWidth(d->fontMetrics().averageCharWidth() * 12 + 44);
    }
    desdefecha->setObjectName(QStringLiteral("desdefecha"));
    hastafecha->setObjectName(QStringLiteral("hastafecha"));
    cerrar->setObjectName(QStringLiteral("cerrar"));
    cerrar->setChecked(true);

    auto *campos = new QFormLayout;
    campos->addRow(QStringLiteral("Desde fecha"), desdefecha);
    campos->addRow(QStringLiteral("Hasta fecha"), hastafecha);
    auto *derecha = new QVBoxLayout;
    derecha->setContentsMargins(12, 12, 12, 12);
    derecha->addLayout(campos);
    derecha->addWidget(cerrar);
    derecha->addStretch();
    auto *cuerpo = new QHBoxLayout;
    cuerpo->setContentsMargins(0, 0, 0, 0);
    cuerpo->addWidget(new RotuloVertical(QStringLiteral("Informe")));
    cuerpo->addLayout(derecha, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(barra);
    layout->addLayout(cuerpo, 1);
    setFixedSize(420, 190);
}

Tdlgcierrecaj::~Tdlgcierrecaj() = default;

void Tdlgcierrecaj::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_mostrado)
        return;
    m_mostrado = true;
    desdefecha->setDate(QDate::currentDate());
    hastafecha->setDate(QDate::currentDate());
    AjustesImpresion &ajustes = ajustesimpresion();
    if (ajustes.papellistados == 2) {
        const AjustesImpresion leidos = leeajustesimpresion(ficheroiniwindows());
        ajustes.anchopapel = leidos.anchopapel;
        ajustes.altopapel = leidos.altopapel;
    }
}

bool Tdlgcierrecaj::prepararconsulta()
{
    AvisoEspera aviso(QStringLiteral("Preparando informe, espere por favor..."), this);
    caja->close();
    caja->setParam(QStringLiteral("fecha1"), desdefecha->date());
    caja->setParam(QStringLiteral("fecha2"), hastafecha->date());
    caja->open();
    aviso.cerrar();
    return !caja->isEmpty();
}

std::unique_ptr<Tcajarep> Tdlgcierrecaj::crearinforme()
{
    const SaldoCaja anterior = saldoanterior(desdefecha->date());
    auto informe = std::make_unique<Tcajarep>(caja.get(), desdefecha->date(), hastafecha->date(),
                                              anterior.saldo, anterior.fecha, anterior.movimientoshasta);
    aplicapapellistados(informe->QuickRep1.page);
    return informe;
}

void Tdlgcierrecaj::imprimirClick()
{
    // Refused before anything is read or stored.
    if (const QString error = periodoinvalido(desdefecha->date(), hastafecha->date()); !error.isEmpty()) {
        showMessage(error);
        desdefecha->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        for (;;) {
            // The closing balance the preview showed; none when nothing was
            // shown. The balance is stored from the data, not from the
            // report: a period without cash movements carries the opening
            // balance on.
            std::optional<double> mostrado;
            if (!prepararconsulta()) {
                dm1->stopdialog.text = QStringLiteral("No existe información en este periodo");
                dm1->stopdialog.show();
            } else {
                std::unique_ptr<Tcajarep> informe = crearinforme();
                sacarinforme(informe->QuickRep1, DestinoImpresion::Listados, SalidaInforme::VistaPrevia,
                             QString(), this);
                mostrado = informe->saldofinal();
            }
            caja->close();
            if (!cerrar->isChecked())
                return;
            const ResultadoCierre r = cierre(desdefecha->date(), hastafecha->date(), mostrado);
            if (!r.guardado) {
                // Another workstation moved the cash meanwhile: the report
                // is shown again as the cash book now stands, and closing
                // it closes again against what it then shows.
                showMessage(QStringLiteral("No se ha cerrado la caja: mientras se veía el informe han "
                                           "cambiado los movimientos de caja. El informe mostraba un saldo de "
                                           "%1 y ahora es de %2. Se muestra de nuevo el informe.")
                                .arg(formatFloat(QStringLiteral("#,0.00"), *mostrado),
                                     formatFloat(QStringLiteral("#,0.00"), r.saldo)));
                continue;
            }
            if (!r.actualizados.isEmpty()) {
                QStringList dias;
                for (const QDate &dia : r.actualizados)
                    dias << dia.toString(QStringLiteral("dd/MM/yyyy"));
                showMessage(QStringLiteral("Se han actualizado también los cierres posteriores que partían "
                                           "de este: %1.")
                                .arg(dias.join(QStringLiteral(", "))));
            }
            return;
        }
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

void abrircierrecaja()
{
    abrirdialogo<Tdlgcierrecaj>();
}
