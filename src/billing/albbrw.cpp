/*
 * Implements the invoice browser over dm1->alb, with the lines of the current header in a second,
 * read-only grid on dm1->lalb, a property filter and a series selector. Two orders are offered.
 * aplicarorden sets the primary index with a range on the chosen series, or the "INOMBRE" index by
 * name. filtrainmueble switches to the "viv" index with a range on one property code. Each of them
 * cancels the range before it changes the index. Deleting runs through borrarClick, which checks
 * the cash close and counts the collections before asking. borrarfactura then checks again and
 * deletes the lines, pending items, collections, cash lines and header inside one transaction.
 * Printing and the accounting-state switch act only on the record registroelegido confirms.
 */
#include "albbrw.h"

#include "albdlg.h"
#include "cierrecajdlg.h"
#include "facturacion.h"
#include "fcliprndlg.h"

#include "records/vivienbrw.h"
#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"
#include "shell/tienederecho.h"
#include "shell/ventanas.h"

#include "engine/database.h"
#include "engine/engineerror.h"
#include "engine/field.h"
#include "engine/table.h"
#include "common/errores.h"
#include "forms/application.h"
#include "forms/dbgrid.h"
#include "forms/uiservices.h"

#include <QComboBox>
#include <QDate>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Text shown in nomcli while no property filter applies; btodasClick puts it back.
const QString todoslosinmuebles = QStringLiteral("TODOS LOS INMUEBLES");

// Paints on a transparent 24×24 pixmap with antialiasing; the four icon functions below only
// supply the drawing.
QIcon dibujo(const std::function<void(QPainter &)> &pinta)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    pinta(p);
    return QIcon(pixmap);
}

QIcon iconoimprimir()
{
    return dibujo([](QPainter &p) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 3, 10, 7));
        p.setBrush(QColor(150, 150, 160));
        p.drawRoundedRect(QRectF(3, 9, 18, 9), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 15, 10, 6));
    });
}

QIcon iconoestado()
{
    return dibujo([](QPainter &p) {
        p.setPen(QPen(QColor(30, 110, 190), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 9), QPointF(18, 9));
        p.drawLine(QPointF(14, 5), QPointF(18, 9));
        p.setPen(QPen(QColor(30, 150, 50), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(20, 16), QPointF(6, 16));
        p.drawLine(QPointF(10, 20), QPointF(6, 16));
    });
}

QIcon iconobuscar()
{
    return dibujo([](QPainter &p) {
        p.setPen(QPen(QColor(60, 60, 60), 2));
        p.drawEllipse(QRectF(4, 4, 11, 11));
        p.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 14), QPointF(20, 20));
    });
}

QIcon iconotodos()
{
    return dibujo([](QPainter &p) {
        p.setPen(QPen(QColor(200, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

// Deletes every row of t inside [clave, clave] of its index.
void borrarrango(engine::Table &t, const QVariantList &clave)
{
    // The range on t's current index keeps only the rows with that key, so clave must have as many
    // parts as that index uses. first() is read again after each delete, and the loop stops once
    // the range is empty; an empty range deletes nothing.
    t.setRange(clave, clave);
    for (t.first(); !t.isEmpty(); t.first())
        t.deleteRecord();
}

// The collected money an invoice's delete takes with it: its collections,
// its cash lines and the first day of those, and the last closed cash day.
struct Cobrado {
    int cobros = 0;
    int lineascaja = 0;
    QDate primeralinea;
    QDate ultimocierre;
};

// Only cash lines of Tipo 'C' or 'F' count. MIN(Fecha) is read as ISO text, so with no cash line
// it yields an invalid QDate, which motivocajacerrada treats as nothing to refuse.
Cobrado cobrado(engine::Database &db, const QString &serie, double numero)
{
    const QVariantList clave{serie, numero};
    const QString caja = QStringLiteral(" FROM caixa WHERE Tipo IN ('C', 'F') AND Serie = ? AND Numero = ?");
    Cobrado c;
    c.cobros = db.scalar(QStringLiteral("SELECT COUNT(*) FROM cobros WHERE Serie = ? AND Factura = ?"), clave).toInt();
    c.lineascaja = db.scalar(QStringLiteral("SELECT COUNT(*)") + caja, clave).toInt();
    c.primeralinea = QDate::fromString(db.scalar(QStringLiteral("SELECT MIN(Fecha)") + caja, clave).toString(),
                                       Qt::ISODate);
    c.ultimocierre = ultimocierre(db);
    return c;
}

// Why the invoice may not be deleted: a cash line of it lies in a day the
// cash close has already closed, whose balance would no longer follow from
// its movements. Empty when it may.
QString motivocajacerrada(const Cobrado &c, const QString &serie, double numero)
{
    // The comparison is strict. Example: with the first cash line on day 10 and the last close on
    // day 9 the delete goes on; a close on day 10 refuses it.
    if (!c.primeralinea.isValid() || !c.ultimocierre.isValid() || c.primeralinea > c.ultimocierre)
        return QString();
    const QString formato = QStringLiteral("dd/MM/yyyy");
    return QStringLiteral("No se puede borrar la factura %1 %2: tiene movimientos de caja del %3, "
                          "un día ya cerrado (último cierre de caja: %4).")
        .arg(serie.trimmed(), numerotexto(numero), c.primeralinea.toString(formato),
             c.ultimocierre.toString(formato));
}

// plural(1, …) gives "1 cobro", while plural(0, …) and plural(3, …) give "0 cobros" and "3
// cobros".
QString plural(int n, const QString &uno, const QString &varios)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? uno : varios);
}

} // namespace

Tbrwalb::Tbrwalb(QWidget *parent) : Twndbrowers(parent)
{
    setObjectName(QStringLiteral("Tbrwalb"));
    setWindowTitle(QStringLiteral("Facturas"));
    setTitulo(tituloventana());
    setTecladonumerico(true);

    imprimiralb = anadirboton(QStringLiteral("imprimiralb"), QStringLiteral("Imprimir"), iconoimprimir());
    bestado = anadirboton(QStringLiteral("bestado"), QStringLiteral("Cambiar estado contable"), iconoestado());
    connect(imprimiralb, &QToolButton::clicked, this, [this] { imprimirClick(); });
    connect(bestado, &QToolButton::clicked, this, [this] { bestadoClick(); });
    clave->setMaxLength(10);
    clave->setToolTip(QStringLiteral("Introduzca nº de pedido"));
    // Entry 0 orders by receipt number and entry 1 by client name; aplicarorden and buscar receive
    // these positions.
    setIndices({QStringLiteral("Nº Recibo"), QStringLiteral("Nombre Cliente")});

    // Property filter and series selector above the headers.
    auto *filtro = new QWidget;
    filtro->setObjectName(QStringLiteral("filtro"));
    auto *f = new QHBoxLayout(filtro);
    f->setContentsMargins(6, 4, 6, 4);
    auto *rotulo = new QLabel(QStringLiteral("Inmueble"));
    // "0" stands for no property filter; codcliExit treats 0, an empty text or a non-number as all
    // properties.
    codcli = new QLineEdit(QStringLiteral("0"));
    codcli->setObjectName(QStringLiteral("codcli"));
    codcli->setMaxLength(7);
    codcli->setToolTip(QStringLiteral("F2 Consulta de cliente"));
    codcli->setFixedWidth(codcli->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 14);
    // The filter sends F2 and the loss of focus of codcli to eventFilter.
    codcli->installEventFilter(this);
    rotulo->setBuddy(codcli);
    bcli = new QToolButton;
    bcli->setObjectName(QStringLiteral("bcli"));
    bcli->setToolTip(QStringLiteral("Buscar un cliente"));
    bcli->setIcon(iconobuscar());
    bcli->setFocusPolicy(Qt::NoFocus);
    nomcli = new QLineEdit(todoslosinmuebles);
    nomcli->setObjectName(QStringLiteral("nomcli"));
    nomcli->setReadOnly(true);
    nomcli->setFocusPolicy(Qt::NoFocus);
    nomcli->setMinimumWidth(260);
    btodas = new QToolButton;
    btodas->setObjectName(QStringLiteral("btodas"));
    btodas->setToolTip(QStringLiteral("Todos los inmuebles"));
    btodas->setIcon(iconotodos());
    btodas->setFocusPolicy(Qt::NoFocus);
    tipo = new QComboBox;
    tipo->setObjectName(QStringLiteral("tipo"));
    // Items 0 to 3 give series A to D through serieelegida; "Todas" (index 4) gives no series and
    // so no range.
    tipo->addItems({QStringLiteral("Serie A"), QStringLiteral("Serie B"), QStringLiteral("Serie C"),
                    QStringLiteral("Serie D"), QStringLiteral("Todas")});
    tipo->setFocusPolicy(Qt::ClickFocus);
    f->addWidget(rotulo);
    f->addWidget(codcli);
    f->addWidget(bcli);
    f->addWidget(nomcli, 1);
    f->addWidget(btodas);
    f->addSpacing(20);
    f->addWidget(tipo);
    f->addStretch();

    // facturas is another name for the base grid DBGrid1.
    facturas = DBGrid1;
    facturas->setObjectName(QStringLiteral("facturas"));
    albaranes = new DBGrid;
    albaranes->setObjectName(QStringLiteral("albaranes"));
    albaranes->setDataReadOnly(true);
    albaranes->setFocusPolicy(Qt::ClickFocus);
    // The grids are placed only when the central layout is a QVBoxLayout. The filter goes on top,
    // and the invoice and line grids share the height 3 to 2.
    if (auto *layout = qobject_cast<QVBoxLayout *>(centralWidget()->layout())) {
        layout->insertWidget(0, filtro);
        layout->setStretchFactor(DBGrid1, 3);
        layout->addWidget(albaranes, 2);
    }

    setTabla(dm1->alb);
    facturas->setRowSelect(true);
    facturas->setDataReadOnly(true);
    facturas->setColumns({GridColumn(QStringLiteral("Serie"), QStringLiteral("S"), 24),
                          GridColumn(QStringLiteral("Albaran"), QStringLiteral("Recibo"), 70),
                          GridColumn(QStringLiteral("Fecha"), QString(), 80),
                          GridColumn(QStringLiteral("Inmueble"), QString(), 64),
                          GridColumn(QStringLiteral("nvivienda"), QStringLiteral("Descripción"), 200),
                          GridColumn(QStringLiteral("Cliente"), QString(), 60),
                          GridColumn(QStringLiteral("Nombre"), QString(), 220),
                          GridColumn(QStringLiteral("total"), QStringLiteral("Total"), 90),
                          GridColumn(QStringLiteral("Conta"), QString(), 44)});
    albaranes->setDataset(dm1->lalb);
    albaranes->setColumns({GridColumn(QStringLiteral("Ref"), QString(), 60),
                           GridColumn(QStringLiteral("Concepto"), QString(), 330),
                           GridColumn(QStringLiteral("Cantidad"), QString(), 80),
                           GridColumn(QStringLiteral("Precio"), QString(), 90),
                           GridColumn(QStringLiteral("importe"), QStringLiteral("Importe"), 100)});

    connect(bcli, &QToolButton::clicked, this, [this] { bcliClick(); });
    connect(btodas, &QToolButton::clicked, this, [this] { btodasClick(); });
    // Choosing a series applies the current order again so that the range follows the choice;
    // errors are shown, not passed on.
    connect(tipo, &QComboBox::activated, this, [this] {
        try {
            aplicarorden(indiceactual());
        } catch (...) {
            Application::showException(std::current_exception());
        }
    });
    resize(900, 560);
}

Tbrwalb::~Tbrwalb() = default;

Tbrwalb *abrirventanaalb()
{
    return abrirventana<Tbrwalb>(false);
}

void Tbrwalb::FormCreate()
{
    // The series selector starts on "Serie A"; the order is applied on show.
    tipo->setCurrentIndex(0);
    Twndbrowers::FormCreate();
}

void Tbrwalb::showEvent(QShowEvent *event)
{
    Twndbrowers::showEvent(event);
    // Only the first show selects entry 0 and goes to the last invoice; later shows keep the
    // position.
    if (m_mostrada)
        return;
    m_mostrada = true;
    setIndiceactual(0);
    dm1->alb->last();
}

void Tbrwalb::closeEvent(QCloseEvent *event)
{
    Twndbrowers::closeEvent(event);
    // The shared dm1->alb is left with no pending edit, no range and its primary index.
    if (dm1 && dm1->alb->isActive()) {
        if (dm1->alb->isEditing())
            dm1->alb->cancel();
        dm1->alb->cancelRange();
        dm1->alb->setIndexName(QString());
    }
}

QString Tbrwalb::serieelegida() const
{
    const int i = tipo->currentIndex();
    // Index 0 to 3 maps to 'A' to 'D'; "Todas" and -1 give an empty series.
    return i >= 0 && i < 4 ? QString(QChar(u'A' + i)) : QString();
}

void Tbrwalb::muestraindice(bool visible)
{
    // A widget placed in a toolbar is hidden through its action, so both the action holding indice
    // and the widget are switched.
    for (QAction *a : tbopciones->actions())
        if (tbopciones->widgetForAction(a) == indice)
            a->setVisible(visible);
    indice->setVisible(visible);
}

void Tbrwalb::aplicarorden(int entrada)
{
    engine::Table *alb = dm1->alb;
    // Either order ends the property filter, so searches by clave work again.
    m_filtrada = false;
    // The name order has no series range, and the series selector is hidden because it would not
    // apply.
    if (entrada == 1) {
        alb->cancelRange();
        alb->setIndexName(QStringLiteral("INOMBRE"));
        colorearorden(QStringLiteral("nvivienda"), {QStringLiteral("Albaran")});
        indice->setToolTip(QStringLiteral("Introduzca nombre de cliente"));
        tipo->hide();
    } else {
        // The property filter's range is on the index "viv": it goes before
        // the primary index comes back.
        alb->cancelRange();
        alb->setIndexName(QString());
        const QString serie = serieelegida();
        // "Todas" leaves the table without a range. Otherwise the range is on the first key part.
        // Example: "Serie B" keeps the rows from {"B"} to {"B"}.
        if (serie.isEmpty())
            alb->cancelRange();
        else
            alb->setRange(QVariantList{serie}, QVariantList{serie});
        colorearorden(QStringLiteral("Albaran"), {QStringLiteral("nvivienda")});
        indice->setToolTip(QStringLiteral("Introduzca nº de albaran"));
        tipo->show();
    }
    clave->setEnabled(true);
    clave->setFocus();
}

void Tbrwalb::buscar(const QString &texto)
{
    engine::Table *alb = dm1->alb;
    // While the list is filtered by property, clave is disabled and a search does nothing.
    if (m_filtrada)
        return;
    if (indiceactual() == 1) {
        alb->findNearest(QVariantList{texto});
        return;
    }
    bool ok = false;
    // Text that is not a number searches number 0, which lands on the start of the series.
    double numero = texto.trimmed().toDouble(&ok);
    if (!ok)
        numero = 0;
    QString serie = serieelegida();
    if (serie.isEmpty()) {
        // "Todas": the invoice of that number in the series of the current
        // header, else in the first series that has one; else the nearest
        // one in the current series.
        const QString actual = alb->isEmpty() ? QStringLiteral("A") : alb->fieldByName(QStringLiteral("Serie")).asString();
        // Example: the header stands on series C and the user types 15. The keys C15, A15, B15 and
        // D15 are tried in that order; if none exists, the nearest to C15 is taken.
        QStringList orden = {actual};
        for (const QString &s : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")})
            if (s != actual)
                orden << s;
        for (const QString &s : orden)
            if (alb->findKey(QVariantList{s, numero}))
                return;
        serie = actual;
    }
    alb->findNearest(QVariantList{serie, numero});
}

void Tbrwalb::filtrainmueble(double codigo, const QString &descripcion)
{
    engine::Table *alb = dm1->alb;
    // The code is shown without decimals.
    codcli->setText(QString::number(qint64(codigo)));
    nomcli->setText(descripcion);
    // The series range is on the primary index: it goes before the index
    // changes, or the series would be read as a property code.
    alb->cancelRange();
    alb->setIndexName(QStringLiteral("viv"));
    // A one-part range on "viv" keeps only the invoices of this property.
    alb->setRange(QVariantList{codigo}, QVariantList{codigo});
    alb->first();
    // The index selector, the series selector and clave are put away, since searches by number or
    // name do not apply inside the filter.
    muestraindice(false);
    tipo->hide();
    clave->setEnabled(false);
    m_filtrada = true;
    // Both title colours go back to the default, so no column is marked as the order.
    facturas->setTitleColor(QStringLiteral("Albaran"), DBGrid::fixedColorDefault());
    facturas->setTitleColor(QStringLiteral("nvivienda"), DBGrid::fixedColorDefault());
    facturas->setFocus();
}

void Tbrwalb::btodasClick()
{
    // Only the controls are put back here, along with entry 0 of the index and the "no filter"
    // texts.
    muestraindice(true);
    setIndiceactual(0);
    codcli->setText(QStringLiteral("0"));
    nomcli->setText(todoslosinmuebles);
}

void Tbrwalb::bcliClick()
{
    // selinmueble is cleared so that a picker closed without a choice leaves 0, which returns
    // without filtering.
    selinmueble = 0;
    abrirbrowse<Tbrwvivien>(true);
    // tituloopcion is set back to this window's title once the picker closes.
    tituloopcion = titulo();
    if (selinmueble == 0)
        return;
    const QVariant descripcion = dm1->vivien->lookup(QStringLiteral("Codigo"), selinmueble, QStringLiteral("Descipcion"));
    filtrainmueble(selinmueble, descripcion.toString());
}

void Tbrwalb::codcliExit()
{
    bool ok = false;
    const qint64 codigo = codcli->text().trimmed().toLongLong(&ok);
    if (!ok || codigo == 0) {
        // Leaving an untouched "0" with no filter on does nothing. Any other case of no code drops
        // the filter.
        if (m_filtrada || codcli->text() != QStringLiteral("0"))
            btodasClick();
        return;
    }
    const QVariant descripcion = dm1->vivien->lookup(QStringLiteral("Codigo"), double(codigo), QStringLiteral("Descipcion"));
    // Existence is judged by looking up the code itself, not by the description.
    const QVariant existe = dm1->vivien->lookup(QStringLiteral("Codigo"), double(codigo), QStringLiteral("Codigo"));
    if (existe.isNull()) {
        showMessage(QStringLiteral("Inmueble no existe"));
        codcli->setFocus();
        return;
    }
    filtrainmueble(double(codigo), descripcion.toString());
}

bool Tbrwalb::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == codcli) {
        // F2 opens the property picker, and the key goes no further.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F2) {
            bcliClick();
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            const auto razon = static_cast<QFocusEvent *>(event)->reason();
            // Losing focus to another window or to a popup does not count as leaving the field.
            // codcliExit is queued so that it runs once the focus change has finished, with its
            // errors shown.
            if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason)
                QMetaObject::invokeMethod(this, [this] {
                    try {
                        codcliExit();
                    } catch (...) {
                        Application::showException(std::current_exception());
                    }
                }, Qt::QueuedConnection);
        }
    }
    return Twndbrowers::eventFilter(watched, event);
}

void Tbrwalb::abrirficha()
{
    abrirdialogo<Tdlgalb>();
    // Whatever way the dialog closed, the header leaves the edit state.
    if (dm1->alb->isEditing())
        dm1->alb->cancel();
}

bool Tbrwalb::nuevoClick()
{
    // "M" is the right needed to add, "F" to edit and "B" to delete.
    if (!tienederecho(usuarioactual, titulo(), QStringLiteral("M")))
        return false;
    // A new invoice always starts with the property filter cleared.
    btodasClick();
    facturanueva = true;
    engine::Table *alb = dm1->alb;
    engine::Dataset *params = dm1->params;
    const QString serie = serieelegida();
    alb->append();
    // With a series chosen, the number comes from params "FACTURA" plus the series (for example
    // "FACTURAB"). The VAT and IRPF rates are proposed only when "Ivas" or "Irpf" with the
    // lowercase series (for example "Ivasb") is "S". With "Todas" only the date is set.
    if (!serie.isEmpty()) {
        const QString x = serie.toLower();
        alb->fieldByName(QStringLiteral("Serie")).setAsString(serie);
        alb->fieldByName(QStringLiteral("Albaran")).setValue(params->fieldByName(QStringLiteral("FACTURA") + serie).value());
        if (params->fieldByName(QStringLiteral("Ivas") + x).asString() == QLatin1String("S"))
            alb->fieldByName(QStringLiteral("Iva1")).setValue(params->fieldByName(QStringLiteral("Ivav")).value());
        if (params->fieldByName(QStringLiteral("Irpf") + x).asString() == QLatin1String("S"))
            alb->fieldByName(QStringLiteral("Re1")).setValue(params->fieldByName(QStringLiteral("Irpf")).value());
    }
    alb->fieldByName(QStringLiteral("Fecha")).setValue(QDate::currentDate());
    abrirficha();
    facturas->setFocus();
    return true;
}

bool Tbrwalb::editarClick()
{
    if (!tienederecho(usuarioactual, titulo(), QStringLiteral("F")))
        return false;
    engine::Table *alb = dm1->alb;
    // The position is adjusted before the empty check, so editing an empty list opens nothing.
    ajustaposicion(alb);
    if (alb->isEmpty())
        return false;
    alb->edit();
    abrirficha();
    return true;
}

bool Tbrwalb::borrarClick()
{
    if (!tienederecho(usuarioactual, titulo(), QStringLiteral("B")))
        return false;
    engine::Table *alb = dm1->alb;
    try {
        // The invoice the user stands on: when another user deleted it, the
        // refusal comes now, before any question.
        if (!registroelegido(alb))
            return false;
    } catch (...) {
        Application::showException(std::current_exception());
        return false;
    }
    // An invoice with a nonzero Factura is refused before any cash check.
    if (alb->fieldByName(QStringLiteral("Factura")).asFloat() != 0) {
        showMessage(QStringLiteral("Albaran ya está facturado"));
        return false;
    }
    const QString serie = alb->fieldByName(QStringLiteral("Serie")).asString();
    const double numero = alb->fieldByName(QStringLiteral("Albaran")).asFloat();
    // These counts are the ones the user is asked about. borrarfactura compares them again under
    // the transaction.
    const Cobrado antes = cobrado(alb->database(), serie, numero);
    const QString motivo = motivocajacerrada(antes, serie, numero);
    if (!motivo.isEmpty()) {
        showMessage(motivo);
        return false;
    }
    // Without collections or cash lines the usual confirmation is asked. Otherwise the question
    // names the counts and defaults to No.
    if (antes.cobros == 0 && antes.lineascaja == 0) {
        if (!confirmaborrar())
            return false;
    } else if (!confirm(QStringLiteral("La factura %1 %2 tiene %3 y %4 que se borrarán con ella.\n"
                                       "¿Seguro que quiere borrar el registro?")
                            .arg(serie.trimmed(), numerotexto(numero),
                                 plural(antes.cobros, QStringLiteral("cobro"), QStringLiteral("cobros")),
                                 plural(antes.lineascaja, QStringLiteral("línea de caja"),
                                        QStringLiteral("líneas de caja"))),
                        MessageButton::No)) {
        return false;
    }
    const bool ok = borrarfactura(serie, numero, antes.cobros, antes.lineascaja);
    // The dependent datasets that are open are read again whatever the outcome, since a failed
    // delete is rolled back and a done one removed their rows.
    for (engine::Dataset *d : std::initializer_list<engine::Dataset *>{dm1->lalb, dm1->cob, dm1->pen, dm1->caixa})
        if (d->isActive())
            d->refresh();
    // Refused: the invoices as they now stand, on the one chosen while it is
    // there, else on the one that followed it.
    if (ok)
        alb->refresh();
    else
        trasrechazo(alb);
    ajustaposicion(alb);
    return ok;
}

bool Tbrwalb::borrarfactura(const QString &serie, double numero, int cobrosvistos, int lineasvistas)
{
    const QVariantList clave{serie, numero};
    bool ok = true;
    QString rechazo;
    try {
        // The cascade's own cursors over the invoice's key, so that it never
        // walks a range or a position some window has set.
        auto lineas = tablapropia(QStringLiteral("LINALB.DB"), QString());
        auto pendientes = tablapropia(QStringLiteral("pendient.DB"), QStringLiteral("serfac"));
        auto cobros = tablapropia(QStringLiteral("cobros.DB"), QStringLiteral("cobfac"));
        auto caja = tablapropia(QStringLiteral("caixa"), QStringLiteral("tisenu"));
        auto cabecera = tablapropia(QStringLiteral("CABALB.DB"), QString());
        // Nothing is committed unless every step below succeeds.
        engine::Transaction transaccion(cabecera->database());
        try {
            // Again under the writer turn: another user may have collected
            // or closed the cash since the user was asked.
            const Cobrado ahora = cobrado(cabecera->database(), serie, numero);
            if (!cabecera->findKey(clave))
                rechazo = QStringLiteral("Otro usuario ha borrado la factura %1 %2.")
                              .arg(serie.trimmed(), numerotexto(numero));
            if (rechazo.isEmpty())
                rechazo = motivocajacerrada(ahora, serie, numero);
            // Example: the user confirmed 2 collections and 1 cash line, but 3 collections now
            // exist, so the delete is refused.
            if (rechazo.isEmpty() && cobrosvistos >= 0
                && (ahora.cobros != cobrosvistos || ahora.lineascaja != lineasvistas))
                rechazo = QStringLiteral("Otro usuario ha cambiado los cobros de la factura %1 %2: "
                                         "no se ha borrado.")
                              .arg(serie.trimmed(), numerotexto(numero));
            if (!rechazo.isEmpty())
                throw NuvraError(rechazo);   // shown once the transaction is rolled back
            borrarrango(*lineas, clave);
            borrarrango(*pendientes, clave);
            borrarrango(*cobros, clave);
            // The invoice's cash lines of type 'F' and of type 'C' are each deleted through their
            // own three-part range.
            borrarrango(*caja, {QStringLiteral("F"), serie, numero});
            borrarrango(*caja, {QStringLiteral("C"), serie, numero});
            // The header is found again to position cabecera on it right before its delete.
            if (!cabecera->findKey(clave))
                throw NuvraError(QStringLiteral("Otro usuario ha borrado la factura %1 %2.")
                                     .arg(serie.trimmed(), numerotexto(numero)));
            cabecera->deleteRecord();
            transaccion.commit();
        } catch (const engine::EngineError &) {
            ok = false;   // the guard rolls everything back
        }
    } catch (const engine::EngineError &) {
        ok = false;
    } catch (const NuvraError &) {
        ok = false;
    }
    // Only the refusals built above are shown here; an engine error just makes the result false.
    if (!rechazo.isEmpty())
        showMessage(rechazo);
    return ok;
}

void Tbrwalb::imprimirClick()
{
    engine::Table *alb = dm1->alb;
    try {
        // The invoice the user stands on, never the one a re-read put in the
        // place of one another user deleted.
        if (!registroelegido(alb))
            return;
    } catch (...) {
        Application::showException(std::current_exception());
        return;
    }
    // The print dialog opens only once registroelegido has confirmed the invoice.
    abrirdialogo<Tdlgfcliprn>();
    facturas->setFocus();
}

void Tbrwalb::bestadoClick()
{
    engine::Table *alb = dm1->alb;
    try {
        if (!registroelegido(alb))
            return;
        alb->edit();
        engine::Field &conta = alb->fieldByName(QStringLiteral("Conta"));
        // "S" becomes "N", and any other value, empty included, becomes "S".
        conta.setAsString(conta.asString() == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S"));
        alb->post();
    } catch (const engine::EngineError &e) {
        if (alb->isEditing())
            alb->cancel();
        // A failed switch leaves the mark as it was without a word; an
        // invoice another user deleted is said, or the user would take the
        // mark of the invoice now shown for switched.
        if (e.code() == engine::RecordNotFound)
            Application::showException(std::current_exception());
    } catch (...) {
        // Any other failure cancels the edit without a message.
        if (alb->isEditing())
            alb->cancel();
    }
}
