#include "cierrecajdlg.h"

#include "cajarep.h"

#include "shell/datos.h"
#include "shell/impresion.h"
#include "shell/ventanas.h"

#include "common/ajustes.h"
#include "common/errores.h"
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

} // namespace

SaldoCaja saldoanterior(const QDate &desde)
{
    SaldoCaja s;
    engine::Table *saldos = dm1->saldos;
    saldos->cancelRange();
    saldos->setIndexName(QString());
    if (saldos->isEmpty())
        return s;
    const QDate dia = desde.addDays(-1);
    saldos->findNearest(dia);
    if ((*saldos)["FETXA"].value().toDate() > dia) {
        saldos->prior();
        if ((*saldos)["FETXA"].value().toDate() > dia)
            return s;
    }
    s.saldo = (*saldos)["SALDO"].asFloat();
    s.fecha = (*saldos)["FETXA"].value().toDate();
    return s;
}

namespace {

// Debe less Haber of the movements of payment form 1 from desde to hasta.
long double movimientoscaja(const QDate &desde, const QDate &hasta)
{
    engine::Query q;
    q.setDatabaseName(aliasempresa);
    q.setSql(QStringList{QStringLiteral("select debe,haber from caixa"),
                         QStringLiteral("where fecha >=:fecha1 and fecha <=:fecha2 and fpago = 1")});
    q.setParam(QStringLiteral("fecha1"), desde);
    q.setParam(QStringLiteral("fecha2"), hasta);
    q.open();
    long double suma = 0;
    for (q.first(); !q.eof(); q.next())
        suma += (long double)q[QStringLiteral("debe")].asFloat() - q[QStringLiteral("haber")].asFloat();
    return suma;
}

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
    return redondea(2, saldoanterior(desde).saldo + movimientoscaja(desde, hasta));
}

QList<QDate> cierre(const QDate &desde, const QDate &hasta)
{
    engine::Table *saldos = dm1->saldos;
    saldos->cancelRange();
    saldos->setIndexName(QString());
    QList<QDate> actualizados;
    try {
        engine::Transaction transaccion(saldos->database());
        // Under the writer turn: a collection another workstation commits
        // now either is in the balance or waits and finds the day closed.
        const double saldo = saldocierre(desde, hasta);
        guardarsaldo(*saldos, hasta, saldo);
        // Each later close opens from the one before it: they follow this one.
        QDate anterior = hasta;
        double previo = saldo;
        for (const QDate &dia : cierresposteriores(hasta)) {
            const double nuevo = redondea(2, previo + movimientoscaja(anterior.addDays(1), dia));
            if (!saldos->findKey(dia) || redondea(2, (*saldos)[QStringLiteral("SALDO")].asFloat()) != nuevo) {
                guardarsaldo(*saldos, dia, nuevo);
                actualizados << dia;
            }
            anterior = dia;
            previo = nuevo;
        }
        transaccion.commit();
    } catch (...) {
        if (saldos->isEditing())
            saldos->cancel();
        saldos->refresh();
        throw;
    }
    return actualizados;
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
                                              anterior.saldo, anterior.fecha);
    aplicapapellistados(informe->QuickRep1.page);
    return informe;
}

void Tdlgcierrecaj::imprimirClick()
{
    try {
        if (!prepararconsulta()) {
            dm1->stopdialog.text = QStringLiteral("No existe información en este periodo");
            dm1->stopdialog.show();
        } else {
            std::unique_ptr<Tcajarep> informe = crearinforme();
            sacarinforme(informe->QuickRep1, DestinoImpresion::Listados, SalidaInforme::VistaPrevia,
                         QString(), this);
        }
        caja->close();
        // The balance comes from the data, not from what the report showed:
        // a period without cash movements carries the opening balance on.
        if (cerrar->isChecked()) {
            const QList<QDate> actualizados = cierre(desdefecha->date(), hastafecha->date());
            if (!actualizados.isEmpty()) {
                QStringList dias;
                for (const QDate &dia : actualizados)
                    dias << dia.toString(QStringLiteral("dd/MM/yyyy"));
                showMessage(QStringLiteral("Se han actualizado también los cierres posteriores que partían "
                                           "de este: %1.")
                                .arg(dias.join(QStringLiteral(", "))));
            }
        }
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

void abrircierrecaja()
{
    abrirdialogo<Tdlgcierrecaj>();
}
