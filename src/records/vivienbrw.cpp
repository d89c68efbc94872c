/*
 * Property browse built on TBrwRegistro, over dm1->vivien with three search orders (code, type,
 * town). Used as a picker, it stores the chosen Codigo in selinmueble. An invoicing button runs
 * one process-wide action set through setaccionfacturar, and the button shows only outside picker
 * mode when an action exists. Choosing the type order shows a panel whose box, "..." button and F2
 * key look the type up in dm1->tipov and restrict the table to that type with setRange. Deleting
 * goes through borrarinmueble together with the cvivien, fvivien and dvivien tables.
 */
#include "vivienbrw.h"

#include "inmueble.h"
#include "referencias.h"
#include "viviendlg.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbgrid.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>

namespace {

// The amount to pay stands out on a light green background.
class FondoColumna : public QStyledItemDelegate {
public:
    FondoColumna(const QColor &color, QObject *parent) : QStyledItemDelegate(parent), m_color(color) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The tint is painted only on unselected cells, so the selection highlight still shows,
        // and the base paint then draws the text over it.
        if (!(option.state & QStyle::State_Selected))
            painter->fillRect(option.rect, m_color);
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    QColor m_color;
};

// The invoicing billing lends to the window.
Tbrwvivien::AccionFacturar &accionfacturar()
{
    // A function-local static, so one action is shared by every Tbrwvivien. FormCreate reads it
    // when a window is created, so a window created before an action is set keeps the button
    // hidden.
    static Tbrwvivien::AccionFacturar accion;
    return accion;
}

// A sheet with lines and a euro sign: invoice.
QIcon iconofacturar()
{
    // The 24x24 icon is painted at run time on a transparent pixmap, so only the sheet and sign
    // are visible.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 2.5, 15, 19));
    p.setPen(QPen(QColor(120, 120, 120), 1));
    // y takes 6, 8 and 10, giving three ruled lines; the half-pixel offset makes each 1-pixel line
    // fall on a single pixel row under antialiasing.
    for (int y = 6; y < 12; y += 2)
        p.drawLine(QPointF(7, y + 0.5), QPointF(17, y + 0.5));
    QFont letra = p.font();
    letra.setBold(true);
    letra.setPixelSize(10);
    p.setFont(letra);
    p.setPen(QColor(0, 110, 0));
    p.drawText(QRectF(8, 11, 11, 10), Qt::AlignCenter, QStringLiteral("€"));
    return QIcon(pixmap);
}

TBrwRegistro::Config configuracion()
{
    TBrwRegistro::Config c;
    c.tabla = dm1->vivien;
    c.titulo = QStringLiteral("Viviendas");
    // These three entries match entrada 0, 1 and 2 in aplicarorden: code, type (index "ntipo") and
    // town (index "pob").
    c.entradas = {QStringLiteral("Codigo"), QStringLiteral("Tipo"), QStringLiteral("Población")};
    c.indicenombre = QStringLiteral("ntipo");
    GridColumn codigo(QStringLiteral("Codigo"), QStringLiteral("Codigo"), 60);
    // There are eight columns, and Apagar is index 7, the index the constructor gives the tinted
    // delegate; moving columns here means changing that index.
    c.columnas = {codigo,
                  GridColumn(QStringLiteral("ntipo"), QStringLiteral("Tipo"), 120),
                  GridColumn(QStringLiteral("Descipcion"), QStringLiteral("Descipcion"), 170),
                  GridColumn(QStringLiteral("Domicilio"), QStringLiteral("Domicilio"), 180),
                  GridColumn(QStringLiteral("Poblacion"), QStringLiteral("Poblacion"), 130),
                  GridColumn(QStringLiteral("Inquilino"), QStringLiteral("Inquilino"), 65),
                  GridColumn(QStringLiteral("ninq1"), QStringLiteral("Nombre"), 200),
                  GridColumn(QStringLiteral("Apagar"), QStringLiteral("A pagar"), 90)};
    c.busqueda = BusquedaCodigo::Texto;
    // In picker mode the chosen record's field is stored as a number in the global selinmueble.
    c.seleccion = [](const engine::Field &f) { selinmueble = f.asFloat(); };
    return c;
}

} // namespace

Tbrwvivien::Tbrwvivien(QWidget *parent)
    : TBrwRegistro(configuracion(), parent)
    , pvivienda(new QWidget)
    , mtipov(new QLineEdit)
    , mntipov(new QLineEdit)
    , btipov(new QToolButton)
    , facturar(nullptr)
{
    Letras1.Separador = QLatin1Char(',');
    facturar = anadirboton(QStringLiteral("facturar"), QStringLiteral("Facturar inmueble en curso"),
                           iconofacturar());
    connect(facturar, &QToolButton::clicked, this, &Tbrwvivien::facturarClick);
    setTitulo(QStringLiteral("Inmuebles"));
    // The delegate is parented to the grid, so it is deleted with it. Column 7 is "A pagar" in
    // configuracion.
    DBGrid1->setItemDelegateForColumn(7, new FondoColumna(QColor(192, 220, 192), DBGrid1));

    pvivienda->setObjectName(QStringLiteral("pvivienda"));
    mtipov->setObjectName(QStringLiteral("mtipov"));
    mtipov->setMaxLength(7);
    mtipov->setText(QStringLiteral("0"));
    mtipov->setToolTip(QStringLiteral("F2 Consulta tipos de  vivienda"));
    // The width fits about nine average characters plus padding, enough for the seven-character
    // limit.
    mtipov->setMaximumWidth(mtipov->fontMetrics().averageCharWidth() * 9 + 12);
    // The filter handles F2, Enter and focus loss on the type box in eventFilter.
    mtipov->installEventFilter(this);
    mntipov->setObjectName(QStringLiteral("mntipov"));
    mntipov->setReadOnly(true);
    mntipov->setFocusPolicy(Qt::NoFocus);
    mntipov->setMinimumWidth(mntipov->fontMetrics().averageCharWidth() * 30);
    btipov->setObjectName(QStringLiteral("btipov"));
    btipov->setText(QStringLiteral("..."));
    btipov->setToolTip(QStringLiteral("Buscar tipo de vivienda"));
    btipov->setFocusPolicy(Qt::NoFocus);
    connect(btipov, &QToolButton::clicked, this, &Tbrwvivien::btipovClick);
    auto *h = new QHBoxLayout(pvivienda);
    h->setContentsMargins(6, 4, 6, 4);
    h->addWidget(new QLabel(QStringLiteral("Tipo")));
    h->addWidget(mtipov);
    h->addWidget(btipov);
    h->addWidget(mntipov);
    h->addStretch();
    // The panel stays hidden until aplicarorden selects entry 1. It is placed at the top only if
    // the central widget's layout is a box layout.
    pvivienda->hide();
    if (auto *v = qobject_cast<QBoxLayout *>(centralWidget()->layout()))
        v->insertWidget(0, pvivienda);
    resize(1160, 480);
}

Tbrwvivien::~Tbrwvivien() = default;

void Tbrwvivien::FormCreate()
{
    TBrwRegistro::FormCreate();
    // anadirboton returns the button, not its QAction, so the action is found through
    // widgetForAction; hiding the action hides the button in the toolbar.
    const bool visible = !espicker() && accionfacturar();
    for (QAction *accion : tbopciones->actions())
        if (tbopciones->widgetForAction(accion) == facturar)
            accion->setVisible(visible);
}

void Tbrwvivien::setaccionfacturar(AccionFacturar accion)
{
    accionfacturar() = std::move(accion);
}

void Tbrwvivien::facturarClick()
{
    if (espicker() || !accionfacturar())
        return;
    // A copy: the action may be replaced while it runs.
    const AccionFacturar accion = accionfacturar();
    try {
        // The action receives Letras1. Any exception is shown here instead of leaving the click
        // handler.
        accion(Letras1);
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

void Tbrwvivien::FormActivate()
{
    tituloopcion = QStringLiteral("Inmuebles");
}

void Tbrwvivien::aplicarorden(int entrada)
{
    try {
        engine::Table *vivien = tablaregistro();
        // The range is cleared first, so a type restriction set under order 1 does not carry over
        // to another order.
        vivien->cancelRange();
        // Both arrays are indexed by entrada. For example, entrada 1 sets index "ntipo",
        // highlights the "ntipo" column and passes "Codigo" and "Poblacion" as the others. Entry 0
        // uses an empty index name.
        static const char *indices[] = {"", "ntipo", "pob"};
        static const char *campos[] = {"Codigo", "ntipo", "Poblacion"};
        // Out-of-range entries leave the index unchanged, but the panel is still hidden and the
        // base handling still runs.
        if (entrada >= 0 && entrada < 3) {
            vivien->setIndexName(QString::fromLatin1(indices[entrada]));
            QStringList otros;
            for (int i = 0; i < 3; ++i)
                if (i != entrada)
                    otros << QString::fromLatin1(campos[i]);
            colorearorden(QString::fromLatin1(campos[entrada]), otros);
        }
    } catch (...) {
        Application::showException(std::current_exception());
    }
    // Panel visibility follows the chosen order even when switching the index threw.
    pvivienda->setVisible(entrada == 1);
    if (entrada == 1) {
        // The search box left for the type box (F5 pressed in it) does not
        // send the focus on to the grid.
        m_altipo = true;
        mtipov->setFocus();
        m_altipo = false;
    } else {
        // Only order 1 skips the base handling and puts focus in the type box instead.
        Twndbrowers::aplicarorden(entrada);
    }
}

void Tbrwvivien::buscar(const QString &texto)
{
    engine::Table *vivien = tablaregistro();
    try {
        // In the town order the text is searched as typed. The other orders need a whole number: "
        // 42 " finds the nearest record to 42, while "4a" searches nothing and shows nothing.
        if (indiceactual() == 2) {
            vivien->findNearest(texto);
            return;
        }
        bool numero = false;
        const qlonglong valor = texto.trimmed().toLongLong(&numero);
        if (!numero)
            return;   // not a number: nothing to look for, nothing to say
        vivien->findNearest(double(valor));
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

bool Tbrwvivien::nuevoClick()
{
    const bool hecho = TBrwRegistro::nuevoClick();
    // After the base has added the record, focus returns to the grid.
    DBGrid1->setFocus();
    return hecho;
}

void Tbrwvivien::proponer()
{
    // The window switches to code order, then takes the next code and appends. The new record gets
    // that code and the default province from the PROVINCIA parameter.
    ordencodigo();
    engine::Table *vivien = tablaregistro();
    const double codigo = siguientecodigo(*vivien);
    const QString provincia = dm1->params->fieldByName(QStringLiteral("PROVINCIA")).asString();
    vivien->append();
    vivien->fieldByName(QStringLiteral("Codigo")).setAsFloat(codigo);
    vivien->fieldByName(QStringLiteral("Provincia")).setAsString(provincia);
}

void Tbrwvivien::abrirficha()
{
    abrirdialogo<Tdlgvivien>();
}

bool Tbrwvivien::borrarClick()
{
    // The base check must pass first. Then a record must be chosen and the delete confirmed before
    // borrarinmueble removes it along with the three related tables. ajustaposicion then
    // repositions the table.
    if (!Twndbrowers::borrarClick())
        return false;
    try {
        engine::Table *vivien = tablaregistro();
        if (!registroelegido(vivien) || !confirmaborrar())
            return false;
        borrarinmueble(*vivien, *dm1->cvivien, *dm1->fvivien, *dm1->dvivien);
        ajustaposicion(vivien);
        return true;
    } catch (...) {
        Application::showException(std::current_exception());
        return false;
    }
}

void Tbrwvivien::btipovClick()
{
    // seltipov is reset so that a picker closed without a choice leaves 0, and focus then goes
    // back to the type box. Otherwise the code and name are read from tipov's current record.
    seltipov = 0;
    abrirbrowse<Tbrwtipov>(true);
    if (seltipov == 0) {
        mtipov->setFocus();
        return;
    }
    try {
        engine::Table *tipov = dm1->tipov;
        mtipov->setText(tipov->fieldByName(QStringLiteral("Codigo")).asString());
        mntipov->setText(tipov->fieldByName(QStringLiteral("Nombre")).asString());
        filtrartipo(tipov->fieldByName(QStringLiteral("Codigo")).value());
        clave->setFocus();
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

bool Tbrwvivien::mtipovExit()
{
    const QString texto = mtipov->text().trimmed();
    // An empty box or "0" means no type: the name is cleared and the box accepted, and the range
    // is not touched.
    if (texto.isEmpty() || texto == QLatin1String("0")) {
        mntipov->clear();
        return true;
    }
    try {
        engine::Table *tipov = dm1->tipov;
        bool numero = false;
        const double codigo = texto.toDouble(&numero);
        // A non-number or an unknown code shows "Tipo de vivienda no válido" and returns false. An
        // exception is shown instead and also returns false.
        if (numero && tipov->locate(QStringLiteral("codigo"), codigo)) {
            mntipov->setText(tipov->fieldByName(QStringLiteral("Nombre")).asString());
            filtrartipo(codigo);
            return true;
        }
    } catch (...) {
        Application::showException(std::current_exception());
        return false;
    }
    showMessage(QStringLiteral("Tipo de vivienda no válido"));
    return false;
}

void Tbrwvivien::filtrartipo(const QVariant &codigo)
{
    engine::Table *vivien = tablaregistro();
    // Under the "ntipo" index that aplicarorden sets for entry 1, a range from the code to itself
    // keeps only rows of that type; first() then moves to the first of them.
    vivien->setRange(codigo, codigo);
    vivien->first();
}

bool Tbrwvivien::eventFilter(QObject *watched, QEvent *event)
{
    // While aplicarorden moves focus to the type box, the search box's focus-out is not passed to
    // the base filter, so focus is not sent on to the grid.
    if (watched == clave && event->type() == QEvent::FocusOut && m_altipo)
        return false;
    if (watched == mtipov) {
        if (event->type() == QEvent::KeyPress) {
            auto *tecla = static_cast<QKeyEvent *>(event);
            if (tecla->key() == Qt::Key_F2) {
                btipovClick();
                return true;
            }
            // Enter is consumed and moves focus to the search box.
            if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
                clave->setFocus();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            const auto razon = static_cast<QFocusEvent *>(event)->reason();
            // Focus lost to window switching or a popup, or while the window is hidden, is not
            // validated. An invalid type queues focus back to the box, a valid one queues focus to
            // the search box, and an empty one leaves focus where it went. The queuing lets the
            // current focus change finish first.
            if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason && isVisible()) {
                const bool valido = mtipovExit();
                if (!valido)
                    QMetaObject::invokeMethod(mtipov, [this] { mtipov->setFocus(); }, Qt::QueuedConnection);
                else if (!mntipov->text().isEmpty())
                    QMetaObject::invokeMethod(clave, [this] { clave->setFocus(); }, Qt::QueuedConnection);
            }
        }
    }
    // When the window itself is activated, FormActivate sets tituloopcion to "Inmuebles".
    if (event->type() == QEvent::WindowActivate && watched == this)
        FormActivate();
    return TBrwRegistro::eventFilter(watched, event);
}
