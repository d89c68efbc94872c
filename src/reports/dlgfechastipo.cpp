/*
 * Builds the frame shared by the yearly dialogs: the report toolbar, two date fields in a grid,
 * and a Compras/Ventas box beside them. Each show made by the program resets the box to Ventas and
 * the dates to the current year. Leaving a date field rewrites a valid date as dd/MM/yyyy once the
 * focus has moved. Subclasses add their rows through rejilla(), build their query with
 * consultafechas and ordenfechas (both follow the chosen type), and implement imprimirClick.
 */
#include "dlgfechastipo.h"

#include "dlgrango.h"

#include "common/fechas.h"
#include "forms/uiservices.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TDlgFechasTipo::TDlgFechasTipo(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // barrainforme fills bsalir and bimprimir and wires Salir to reject; Imprimir calls the
    // subclass's imprimirClick.
    QToolBar *barra = barrainforme(this, bsalir, bimprimir);
    connect(bimprimir, &QToolButton::clicked, this, [this] { imprimirClick(); });

    m_rejilla = new QGridLayout;
    m_rejilla->setHorizontalSpacing(6);
    m_rejilla->setColumnMinimumWidth(0, 90);
    const auto fecha = [&](int fila, const QString &rotulo, const QString &nombre) {
        auto *e = new QLineEdit;
        e->setObjectName(nombre);
        e->setMaxLength(10);
        // Wide enough for a ten-character date plus a spare digit and the frame.
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 12);
        auto *l = new QLabel(rotulo);
        l->setBuddy(e);
        m_rejilla->addWidget(l, fila, 0);
        m_rejilla->addWidget(e, fila, 1);
        // The dialog's eventFilter sees each date field's focus loss.
        e->installEventFilter(this);
        return e;
    };
    desdeedit = fecha(0, QStringLiteral("Desde fecha"), QStringLiteral("desdeedit"));
    hastaedit = fecha(1, QStringLiteral("Hasta fecha"), QStringLiteral("hastaedit"));

    compventa = new QGroupBox(QStringLiteral(" Tipo "));
    compventa->setObjectName(QStringLiteral("compventa"));
    m_tipo = new QButtonGroup(this);
    auto *lt = new QHBoxLayout(compventa);
    int i = 0;
    for (const QString &t : {QStringLiteral("Compras"), QStringLiteral("Ventas")}) {
        auto *b = new QRadioButton(t);
        // Ids follow the Tipo enum: Compras is 0 and Ventas is 1.
        m_tipo->addButton(b, i++);
        lt->addWidget(b);
    }
    m_tipo->button(Ventas)->setChecked(true);
    // A user click emits here. setTipo emits by itself, and only when it changes the choice.
    connect(m_tipo, &QButtonGroup::idClicked, this, [this] { emit tipocambiado(); });
    // The type box spans both date rows in column 3, with column 2 stretching between them.
    m_rejilla->addWidget(compventa, 0, 3, 2, 1);
    m_rejilla->setColumnStretch(2, 1);

    auto *panel = new QVBoxLayout;
    panel->setContentsMargins(10, 8, 10, 10);
    panel->addLayout(m_rejilla);
    colocarinforme(this, barra, panel);
}

QList<TerminoOrden> TDlgFechasTipo::ordenfechas() const
{
    // Ventas orders on the client invoice header aliased "a", Compras on the supplier invoices
    // aliased "f". The caller's seleccion must name its tables with the same alias.
    if (tipo() == Ventas)
        return {{QStringLiteral("a.fecha"), QStringLiteral("fecha")},
                {QStringLiteral("a.serie"), QStringLiteral("serie")},
                {QStringLiteral("a.albaran"), QStringLiteral("albaran")},
                {QStringLiteral("a.rowid"), QStringLiteral("clavefila")}};
    return {{QStringLiteral("f.fecha"), QStringLiteral("fecha")},
            {QStringLiteral("f.orden"), QStringLiteral("orden")},
            {QStringLiteral("f.rowid"), QStringLiteral("clavefila")}};
}

QString TDlgFechasTipo::consultafechas(const QString &seleccion, const QString &ademas) const
{
    QStringList orden;
    for (const TerminoOrden &t : ordenfechas())
        orden << t.expresion;
    // The first order term is the date column the range applies to.
    const QString fecha = ordenfechas().constFirst().expresion;
    // With ademas empty, Ventas gives "<seleccion> where a.fecha >= :fecha1 and a.fecha <= :fecha2
    // order by a.fecha, a.serie, a.albaran, a.rowid". With ademas "x", the date column is written
    // "+a.fecha" and " and (x) " is added before the order.
    return seleccion + QStringLiteral(" where %1%2 >= :fecha1 and %1%2 <= :fecha2").arg(filtroparte(ademas), fecha)
        + yademas(ademas) + QStringLiteral("order by ") + orden.join(QStringLiteral(", "));
}

int TDlgFechasTipo::tipo() const
{
    return m_tipo->checkedId();
}

void TDlgFechasTipo::setTipo(int item)
{
    // An id with no button is ignored, and choosing the button already checked emits nothing.
    if (QAbstractButton *b = m_tipo->button(item)) {
        if (b->isChecked())
            return;
        b->setChecked(true);
        emit tipocambiado();
    }
}

void TDlgFechasTipo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show coming from the window system, such as restoring the window, keeps what the user set;
    // only a show made by the program resets.
    if (event->spontaneous())
        return;
    m_tipo->button(Ventas)->setChecked(true);
    // The whole current year.
    const QString ano = QString::number(QDate::currentDate().year());
    // The first and last day of the year, each followed by its four-digit year.
    desdeedit->setText(QStringLiteral("01/01/") + ano);
    hastaedit->setText(QStringLiteral("31/12/") + ano);
    desdeedit->setFocus();
    desdeedit->selectAll();
}

bool TDlgFechasTipo::fechas(QDate &desde, QDate &hasta)
{
    // desde is checked first. A bad desde returns before hasta is read, and the out-parameters set
    // so far stay as they are.
    for (QLineEdit *e : {desdeedit, hastaedit}) {
        if (!compruebafecha(e, false))
            return false;
        (e == desdeedit ? desde : hasta) = textoafecha(e->text().trimmed());
    }
    return true;
}

void TDlgFechasTipo::fechaExit(QLineEdit *campo)
{
    // An invalid text is told by compruebafecha and left as typed; a valid one is rewritten as
    // dd/MM/yyyy.
    if (compruebafecha(campo, false))
        campo->setText(textoafecha(campo->text().trimmed()).toString(QStringLiteral("dd/MM/yyyy")));
}

bool TDlgFechasTipo::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == desdeedit || watched == hastaedit)) {
        const auto razon = static_cast<QFocusEvent *>(event)->reason();
        // Losing focus to another window or to a popup is not leaving the field and checks
        // nothing.
        if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason) {
            auto *campo = static_cast<QLineEdit *>(watched);
            // Queued, so the check runs once the focus has settled elsewhere. It is skipped if the
            // dialog was hidden meanwhile, for instance by Salir.
            QMetaObject::invokeMethod(this, [this, campo] {
                if (isVisible())
                    fechaExit(campo);
            }, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}
