/*
 * The invoice dialog: header fields on dm1->alb, the lines of dm1->lalb in a read-only grid, and
 * the totals boxes. The header has to be stored before any line can be added. Moving focus into
 * the grid, or pressing a line button, runs gridlineasEnter, which checks the header and stores it
 * through guardarcabecera in one transaction; a new invoice also takes a free number and advances
 * the counter. Lines of type "R" are edited in Tdlgalb3 and any other type in Tdlgalb2. Accepting
 * the dialog stores the header again and generates the pending receipts; cancelling drops the
 * pending edits. When an invoice that was already posted to accounting is opened and its figures
 * change, a warning is shown once.
 */
#include "albdlg.h"

#include "alb2dlg.h"
#include "alb3dlg.h"
#include "facturacion.h"
#include "lineafactura.h"
#include "pendientes.h"

#include "records/campovalidado.h"
#include "records/selectores.h"

#include "shell/datos.h"
#include "shell/estado.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/lockwait.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbdateedit.h"
#include "forms/dbedit.h"
#include "forms/dbgrid.h"
#include "forms/dbmemo.h"
#include "forms/dbnavigator.h"
#include "forms/tabulacion.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The property and tenant boxes: leaving one checks the property and takes
// its tenant; F2 opens the property picker.
class TCampoVivienda : public TCampoValidado {
public:
    // valido is the exit check given to the base together with the missing-property text; picker
    // is what F2 runs.
    TCampoVivienda(DBEdit *edit, std::function<bool()> valido, std::function<void()> picker)
        : TCampoValidado(edit, std::move(valido), QStringLiteral(" Vivienda no existe "), AvisoCampo::Mensaje)
        , m_picker(std::move(picker))
    {
    }

protected:
    // Each entry into the box starts with pulsadoenter cleared.
    void entrada() override { pulsadoenter = false; }
    // Returns true only for a plain F2, which it handles by opening the picker. Any other key,
    // including Shift+F2, returns false and is left to the base.
    bool tecla(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_F2 || event->modifiers() != Qt::NoModifier)
            return false;
        m_picker();
        return true;
    }

private:
    std::function<void()> m_picker;
};

// Builds a box on a field of dm1->alb. A read-only box also takes no focus, so Tab skips it.
// caracteres caps the width: with an average character width of 7 px and 8 characters, the maximum
// is 7*8+14 = 70 px. A value of 0 leaves the width free.
DBEdit *caja(const QString &campo, const QString &nombre, bool sololectura, int caracteres = 0)
{
    auto *e = new DBEdit(dm1->alb, campo);
    e->setObjectName(nombre);
    if (sololectura) {
        e->setDataReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    if (caracteres > 0)
        e->setMaximumWidth(e->fontMetrics().averageCharWidth() * caracteres + 14);
    return e;
}

// Places the label at column c and the widget at column c+1 across span columns. The buddy makes
// the label's mnemonic move focus to the widget.
void fila(QGridLayout *g, int r, int c, const QString &texto, QWidget *w, int span = 1)
{
    auto *l = new QLabel(texto);
    l->setBuddy(w);
    g->addWidget(l, r, c);
    g->addWidget(w, r, c + 1, 1, span);
}

} // namespace

Tdlgalb::Tdlgalb(QWidget *parent)
    : TWndDatos(parent)
{
    setTablaficha(dm1->alb);
    setWindowTitle(QStringLiteral("Facturas a clientes"));
    // Letras1 goes to generarpendientes when the dialog is accepted.
    Letras1.Separador = QLatin1Char(',');

    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(8, 8, 8, 4);
    layout->addWidget(createCabecera());
    layout->addWidget(createLineas(), 1);
    layout->addWidget(createTotales());

    // The property box and the tenant box share the same exit check and picker, so leaving either
    // one re-reads the tenant from the property.
    new TCampoVivienda(vvivienda, [this] { return vviviendaExit(); }, [this] { bviviendaClick(); });
    new TCampoVivienda(DBEdit8, [this] { return vviviendaExit(); }, [this] { bviviendaClick(); });
    connect(bvivienda, &QToolButton::clicked, this, &Tdlgalb::bviviendaClick);
    connect(nuevom, &QPushButton::clicked, this, &Tdlgalb::nuevomClick);
    connect(nuevomemo, &QPushButton::clicked, this, &Tdlgalb::nuevomemoClick);
    connect(beditar, &QPushButton::clicked, this, &Tdlgalb::beditarClick);
    connect(bborrar, &QPushButton::clicked, this, &Tdlgalb::bborrarClick);
    // F3 deletes the current line from anywhere in the window, the same as the button.
    auto *f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(f3, &QShortcut::activated, this, &Tdlgalb::bborrarClick);
    // The filter turns focus entering the grid into a header check and save (see eventFilter).
    gridlineas->installEventFilter(this);

    // vviviendaExit depends on this order: when focus moves to a field placed before vvivienda, it
    // lets the move through without checking.
    setTabOrder(vpedido, vfecha);
    setTabOrder(vfecha, vvivienda);
    setTabOrder(vvivienda, DBEdit8);
    setTabOrder(DBEdit8, gridlineas);
    // The opener fits the window to its contents: the lines need room.
    setMinimumSize(880, 680);
}

Tdlgalb::~Tdlgalb() = default;

QWidget *Tdlgalb::createCabecera()
{
    cab = new QWidget;
    cab->setObjectName(QStringLiteral("cab"));
    // The series is only displayed; nothing in this dialog lets the user type it.
    vserie = caja(QStringLiteral("Serie"), QStringLiteral("vserie"), true, 2);
    vserie->setEnabled(false);
    vpedido = caja(QStringLiteral("Albaran"), QStringLiteral("vpedido"), false, 10);
    vfecha = new DBDateEdit(dm1->alb, QStringLiteral("Fecha"));
    vfecha->setObjectName(QStringLiteral("vfecha"));
    vfecha->setMaximumWidth(vfecha->fontMetrics().averageCharWidth() * 14 + 30);
    vvivienda = caja(QStringLiteral("Inmueble"), QStringLiteral("vvivienda"), false, 8);
    bvivienda = new QToolButton;
    bvivienda->setObjectName(QStringLiteral("bvivienda"));
    bvivienda->setText(QStringLiteral("..."));
    bvivienda->setToolTip(QStringLiteral("Buscar inmueble"));
    bvivienda->setFocusPolicy(Qt::NoFocus);
    // The property name, tenant name and tenant details are read-only. The property code and
    // tenant code are the only editable boxes in the tenant block.
    vnvivienda = caja(QStringLiteral("nvivienda"), QStringLiteral("vnvivienda"), true);
    DBEdit8 = caja(QStringLiteral("Cliente"), QStringLiteral("DBEdit8"), false, 8);
    DBEdit9 = caja(QStringLiteral("Nombre"), QStringLiteral("DBEdit9"), true);
    DBEdit10 = caja(QStringLiteral("cif"), QStringLiteral("DBEdit10"), true, 12);
    DBEdit *domicilio = caja(QStringLiteral("domicilio"), QStringLiteral("DBEdit11"), true);
    DBEdit *razonsoc = caja(QStringLiteral("razonsoc"), QStringLiteral("DBEdit12"), true);
    DBEdit *poblacion = caja(QStringLiteral("poblacion"), QStringLiteral("DBEdit13"), true);

    auto *g = new QGridLayout;
    auto *numero = new QHBoxLayout;
    numero->addWidget(vserie);
    numero->addWidget(vpedido);
    numero->addSpacing(16);
    auto *lfecha = new QLabel(QStringLiteral("Fecha"));
    lfecha->setBuddy(vfecha);
    numero->addWidget(lfecha);
    numero->addWidget(vfecha);
    numero->addStretch();
    // The "Factura" label points at the Albaran field, which holds the invoice number.
    auto *lfactura = new QLabel(QStringLiteral("Factura"));
    lfactura->setBuddy(vpedido);
    g->addWidget(lfactura, 0, 0);
    g->addLayout(numero, 0, 1);
    auto *vivienda = new QHBoxLayout;
    vivienda->setSpacing(3);
    vivienda->addWidget(vvivienda);
    vivienda->addWidget(bvivienda);
    vivienda->addWidget(vnvivienda, 1);
    auto *lvivienda = new QLabel(QStringLiteral("Vivienda"));
    lvivienda->setBuddy(vvivienda);
    g->addWidget(lvivienda, 1, 0);
    g->addLayout(vivienda, 1, 1);

    auto *inquilino = new QGroupBox(QStringLiteral(" Inquilino "));
    auto *gi = new QGridLayout(inquilino);
    auto *codigo = new QHBoxLayout;
    codigo->addWidget(DBEdit8);
    codigo->addWidget(DBEdit9, 1);
    auto *lcodigo = new QLabel(QStringLiteral("Código"));
    lcodigo->setBuddy(DBEdit8);
    gi->addWidget(lcodigo, 0, 0);
    gi->addLayout(codigo, 0, 1, 1, 3);
    fila(gi, 1, 0, QStringLiteral("CIF"), DBEdit10);
    fila(gi, 1, 2, QStringLiteral("Razón social/Empresa"), razonsoc);
    fila(gi, 2, 0, QStringLiteral("Domicilio"), domicilio);
    fila(gi, 2, 2, QStringLiteral("Población"), poblacion);
    gi->setColumnStretch(1, 1);
    gi->setColumnStretch(3, 1);

    auto *v = new QVBoxLayout(cab);
    v->setContentsMargins(0, 0, 0, 0);
    v->addLayout(g);
    v->addWidget(inquilino);
    return cab;
}

QWidget *Tdlgalb::createLineas()
{
    auto *panel = new QWidget;
    nuevom = new QPushButton(QStringLiteral("Añadir linea "));
    nuevom->setObjectName(QStringLiteral("nuevom"));
    nuevomemo = new QPushButton(QStringLiteral("Añadir linea de comentarios"));
    nuevomemo->setObjectName(QStringLiteral("nuevomemo"));
    beditar = new QPushButton(QStringLiteral("Editar"));
    beditar->setObjectName(QStringLiteral("beditar"));
    bborrar = new QPushButton(QStringLiteral("Borrar linea (F3)"));
    bborrar->setObjectName(QStringLiteral("bborrar"));
    // The buttons are not auto-default, so Enter in a field does not press them. Because they take
    // no focus, clicking one does not pull focus out of the grid or a field.
    for (QPushButton *b : {nuevom, nuevomemo, beditar, bborrar}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    wwDBNavigator1 = new DBNavigator;
    wwDBNavigator1->setObjectName(QStringLiteral("wwDBNavigator1"));
    wwDBNavigator1->setDataset(dm1->lalb);
    // The navigator only moves between lines. Lines are added, changed and removed only through
    // the buttons above.
    wwDBNavigator1->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next
                                      | DBNavigator::Last);

    gridlineas = new DBGrid;
    gridlineas->setObjectName(QStringLiteral("gridlineas"));
    gridlineas->setDataset(dm1->lalb);
    // The grid cannot be edited directly; each line is edited in its own dialog.
    gridlineas->setDataReadOnly(true);
    gridlineas->setRowSelect(true);
    gridlineas->setMinimumHeight(gridlineas->fontMetrics().lineSpacing() * 10);
    gridlineas->setColumns({GridColumn(QStringLiteral("Ref"), QStringLiteral("Referencia"), 75),
                            GridColumn(QStringLiteral("Concepto"), QStringLiteral("Concepto"), 330),
                            GridColumn(QStringLiteral("Cantidad"), QStringLiteral("Cantidad"), 75),
                            GridColumn(QStringLiteral("Precio"), QStringLiteral("Precio"), 90),
                            GridColumn(QStringLiteral("Iva"), QStringLiteral("Iva"), 45),
                            GridColumn(QStringLiteral("Irpf"), QStringLiteral("Irpf"), 45),
                            GridColumn(QStringLiteral("importe"), QStringLiteral("Importe"), 100)});
    // Shows the notes of the current line, read-only.
    DBMemo1 = new DBMemo(dm1->lalb, QStringLiteral("Notas"));
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setDataReadOnly(true);
    DBMemo1->setFocusPolicy(Qt::NoFocus);
    DBMemo1->setMaximumHeight(DBMemo1->fontMetrics().lineSpacing() * 3 + 12);

    auto *botones = new QHBoxLayout;
    for (QPushButton *b : {nuevom, nuevomemo, beditar, bborrar})
        botones->addWidget(b);
    botones->addStretch();
    botones->addWidget(wwDBNavigator1);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 6, 0, 6);
    v->addLayout(botones);
    v->addWidget(gridlineas, 1);
    v->addWidget(DBMemo1);
    return panel;
}

QWidget *Tdlgalb::createTotales()
{
    auto *panel = new QGroupBox;
    panel->setObjectName(QStringLiteral("totales"));
    auto *g = new QGridLayout(panel);
    auto importe = [](const QString &campo, const QString &nombre) {
        return caja(campo, nombre, true, 14);
    };
    // Of the rates, only Iva1 and Re1 can be edited. Iva2 and Iva3 are shown read-only.
    auto tasa = [](const QString &campo, const QString &nombre, bool sololectura) {
        return caja(campo, nombre, sololectura, 6);
    };
    fila(g, 0, 0, QStringLiteral("Base exenta"), importe(QStringLiteral("Base0"), QStringLiteral("DBEdit2")));
    fila(g, 1, 0, QStringLiteral("Base imponible"), importe(QStringLiteral("Base1"), QStringLiteral("DBEdit7")));
    fila(g, 1, 2, QStringLiteral("%IVA"), tasa(QStringLiteral("Iva1"), QStringLiteral("DBEdit3"), false));
    fila(g, 1, 4, QStringLiteral("Cuota IVA"), importe(QStringLiteral("iiva1"), QStringLiteral("DBEdit4")));
    fila(g, 2, 0, QStringLiteral("Base IVA reducido"), importe(QStringLiteral("Base2"), QStringLiteral("vbase2")));
    fila(g, 2, 2, QStringLiteral("%IVA"), tasa(QStringLiteral("Iva2"), QStringLiteral("viva2"), true));
    fila(g, 2, 4, QStringLiteral("Cuota IVA"), importe(QStringLiteral("iiva2"), QStringLiteral("viiva2")));
    fila(g, 3, 0, QStringLiteral("Base IVA superreducido"), importe(QStringLiteral("Base3"), QStringLiteral("vbase3")));
    fila(g, 3, 2, QStringLiteral("%IVA"), tasa(QStringLiteral("Iva3"), QStringLiteral("viva3"), true));
    fila(g, 3, 4, QStringLiteral("Cuota IVA"), importe(QStringLiteral("iiva3"), QStringLiteral("viiva3")));
    fila(g, 4, 2, QStringLiteral("%IRPF"), tasa(QStringLiteral("Re1"), QStringLiteral("DBEdit5"), false));
    fila(g, 4, 4, QStringLiteral("Cuota IRPF"), importe(QStringLiteral("ire1"), QStringLiteral("DBEdit6")));
    auto *ltotal = new QLabel(QStringLiteral("TOTAL FACTURA"));
    QFont negrita = ltotal->font();
    negrita.setBold(true);
    ltotal->setFont(negrita);
    DBEdit *total = importe(QStringLiteral("total"), QStringLiteral("DBEdit1"));
    total->setFont(negrita);
    g->addWidget(ltotal, 5, 4);
    g->addWidget(total, 5, 5);
    g->setColumnStretch(6, 1);
    return panel;
}

// The body runs only on the first show. siguientenumero is reset to 1 here. On a new header the
// number is editable and has focus. On an existing invoice the whole header is locked and focus
// goes to cancelar. The Conta mark and the current figures are also saved here, for
// avisotraspasada to compare against later.
void Tdlgalb::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    if (m_mostrado)
        return;
    m_mostrado = true;
    siguientenumero = 1;
    if (dm1->alb->state() == engine::DatasetState::Insert) {
        vpedido->setEnabled(true);
        vpedido->setFocus(Qt::OtherFocusReason);
    } else {
        vpedido->setEnabled(false);
        cab->setEnabled(false);
        cancelar->setFocus(Qt::OtherFocusReason);
        m_traspasada = dm1->alb->fieldByName(QStringLiteral("Conta")).asString() == QLatin1String("S");
        m_cifras = cifras();
    }
}

// Focus entering the grid runs gridlineasEnter, with these exceptions: focus set by anadirlinea
// (m_entrando, because that method calls gridlineasEnter itself), focus coming back when the
// window is activated, and focus coming back when a popup closes.
bool Tdlgalb::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == gridlineas && event->type() == QEvent::FocusIn && !m_entrando) {
        const auto razon = static_cast<QFocusEvent *>(event)->reason();
        if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason)
            gridlineasEnter();
    }
    return TWndDatos::eventFilter(watched, event);
}

// Returns false only when the property is empty or is not found in dm1->vivien. Otherwise the
// check passes. If the property has a tenant who exists in dm1->cli, that tenant's code and name
// replace whatever was typed in the tenant box. For example, property 12 with tenant 305 sets
// Cliente to 305.
bool Tdlgalb::vviviendaExit()
{
    // Moving back through the fields checks nothing.
    if (QWidget *destino = QApplication::focusWidget();
        destino && destino != vvivienda && destino != DBEdit8 && !destino->objectName().isEmpty()
        && precedeentab(vvivienda, destino->objectName()))
        return true;
    engine::Table *alb = dm1->alb;
    engine::Table *vivien = dm1->vivien;
    const engine::Field &inmueble = alb->fieldByName(QStringLiteral("Inmueble"));
    if (inmueble.isNull() || !vivien->locate(QStringLiteral("Codigo"), inmueble.asFloat()))
        return false;
    const double inquilino = vivien->fieldByName(QStringLiteral("Inquilino")).asFloat();
    // A property with no tenant (0) leaves the tenant fields as they are.
    if (inquilino == 0)
        return true;
    const QVariant nombre = dm1->cli->lookup(QStringLiteral("Codigo"), inquilino, QStringLiteral("Nombre"));
    // A tenant code that is not found in the clients leaves the header unchanged.
    if (!nombre.isValid() || nombre.isNull())
        return true;
    if (!alb->isEditing())
        alb->edit();
    // Each field is written only when it differs, and the name is cut to 50 characters.
    if (alb->fieldByName(QStringLiteral("Cliente")).asFloat() != inquilino)
        alb->fieldByName(QStringLiteral("Cliente")).setAsFloat(inquilino);
    if (alb->fieldByName(QStringLiteral("Nombre")).asString() != nombre.toString())
        alb->fieldByName(QStringLiteral("Nombre")).setAsString(nombre.toString().left(50));
    return true;
}

// elegirinmueble opens the picker and leaves the chosen code in selinmueble. Errors while writing
// are shown, not thrown. Focus then returns to the property box, so leaving it runs the check that
// fills in the tenant.
void Tdlgalb::bviviendaClick()
{
    if (elegirinmueble()) {
        try {
            engine::Table *alb = dm1->alb;
            if (!alb->isEditing())
                alb->edit();
            alb->fieldByName(QStringLiteral("Inmueble")).setAsFloat(selinmueble);
        } catch (...) {
            Application::showException(std::current_exception());
        }
    }
    vvivienda->setFocus(Qt::OtherFocusReason);
}

// Returns true at once when the header is not being edited, because there is nothing new to store.
// Otherwise the typed values are pushed into the record. A zero number or a blank name is refused.
// After a successful save the number box is disabled, so the stored number cannot change. Every
// failure sends focus back to the property box.
bool Tdlgalb::gridlineasEnter()
{
    engine::Table *alb = dm1->alb;
    if (!alb->isEditing())
        return true;
    try {
        emit alb->updateRecordRequested();
        if (alb->fieldByName(QStringLiteral("Albaran")).asFloat() == 0
            || alb->fieldByName(QStringLiteral("Nombre")).asString().trimmed().isEmpty()) {
            showMessage(QStringLiteral("Primero debe rellenar la cabecera"));
            vvivienda->setFocus(Qt::OtherFocusReason);
            return false;
        }
    } catch (...) {
        Application::showException(std::current_exception());
        vvivienda->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!guardarcabecera(false)) {
        vvivienda->setFocus(Qt::OtherFocusReason);
        return false;
    }
    vpedido->setEnabled(false);
    return true;
}

// Stores the header in a transaction, and afterwards puts it back into edit. Because of this, the
// next time focus enters the grid the header is stored again. The Serie;Albaran snapshot is used
// to restore the header if anything fails.
bool Tdlgalb::guardarcabecera(bool contador)
{
    engine::Table *alb = dm1->alb;
    engine::Table *params = dm1->params;
    if (!alb->isEditing())
        alb->edit();
    const bool nueva = alb->state() == engine::DatasetState::Insert;
    const Estado antes(*alb, QStringLiteral("Serie;Albaran"));
    double pedido = 0;
    double numero = 0;
    QString serie;
    try {
        emit alb->updateRecordRequested();
        serie = alb->fieldByName(QStringLiteral("Serie")).asString();
        pedido = alb->fieldByName(QStringLiteral("Albaran")).asFloat();
        numero = pedido;
        // A new header always advances the counter. An existing header advances it only when
        // contador is set (on accept) and facturanueva is set.
        const bool concontador = nueva || (contador && facturanueva);
        // The counter's row is locked before the transaction.
        if (concontador)
            engine::editWaiting(*params);
        engine::Transaction transaccion(alb->database());
        if (nueva) {
            // The number skips any invoice of the series already stored.
            numero = numerolibre(serie, pedido);
            // For example, if 120 was typed and numerolibre returns 121, the field becomes 121.
            // After the commit, the user is told that 120 already existed and that 121 was used.
            if (numero != pedido)
                alb->fieldByName(QStringLiteral("Albaran")).setAsFloat(numero);
        }
        ponertiposbases(*alb, *params);
        compruebaimportesfactura(*alb);
        alb->post();
        if (concontador)
            avanzarcontador(*params, serie, numero);
        transaccion.commit();
    } catch (...) {
        // Rolled back: the header as it was, nothing stored.
        try {
            if (params->isEditing())
                params->cancel();
            params->refresh();
            antes.reponer(*alb);
        } catch (...) {
        }
        Application::showException(std::current_exception());
        return false;
    }
    try {
        // Later steps, including FormCloseQuery and the line dialogs, expect the header to be in
        // edit.
        alb->edit();
    } catch (...) {
        Application::showException(std::current_exception());
    }
    if (numero != pedido)
        showMessage(QStringLiteral("La factura ") + serie + QLatin1Char(' ') + numerotexto(pedido)
                    + QStringLiteral(" ya existe: se ha guardado con el número ") + numerotexto(numero));
    return true;
}

// Adds a line of type "R", which is edited in Tdlgalb3.
void Tdlgalb::nuevomClick()
{
    anadirlinea(QStringLiteral("R"));
}

// Adds a line of type "M", which is edited in Tdlgalb2.
void Tdlgalb::nuevomemoClick()
{
    anadirlinea(QStringLiteral("M"));
}

// The header has to be stored first. If the grid is not focused, focus is moved there with
// m_entrando set, so the filter does not run gridlineasEnter a second time; it is then called
// directly and its result is checked. If the grid already has focus, only a header still being
// inserted needs storing.
void Tdlgalb::anadirlinea(const QString &tipo)
{
    engine::Table *alb = dm1->alb;
    engine::Table *lalb = dm1->lalb;
    if (!gridlineas->hasFocus()) {
        m_entrando = true;
        gridlineas->setFocus(Qt::OtherFocusReason);
        m_entrando = false;
        // A header that could not be stored takes no lines.
        if (!gridlineasEnter())
            return;
    } else if (alb->state() == engine::DatasetState::Insert && !gridlineasEnter()) {
        return;
    }
    try {
        const QString serie = alb->fieldByName(QStringLiteral("Serie")).asString();
        const double albaran = alb->fieldByName(QStringLiteral("Albaran")).asFloat();
        engine::Database &db = *engine::Session::instance().database(aliasempresa);
        const QVariant ultima = db.scalar(
            QStringLiteral("SELECT MAX(Numlin) FROM LINALB WHERE Serie = ? AND Albaran = ?"), {serie, albaran});
        siguientenumero = (ultima.isValid() && !ultima.isNull()) ? ultima.toDouble() + 1 : 1;
        lalb->last();
        lalb->append();
        lalb->fieldByName(QStringLiteral("Serie")).setAsString(serie);
        lalb->fieldByName(QStringLiteral("Albaran")).setAsFloat(albaran);
        lalb->fieldByName(QStringLiteral("Numlin")).setAsFloat(siguientenumero);
        lalb->fieldByName(QStringLiteral("Tipo")).setAsString(tipo);
        lalb->fieldByName(QStringLiteral("Cantidad")).setAsFloat(1);
    } catch (...) {
        // A failed append is cancelled, so no half-filled line stays in lalb.
        if (lalb->isEditing())
            lalb->cancel();
        Application::showException(std::current_exception());
        return;
    }
    if (tipo == QLatin1String("R"))
        abrirdialogo<Tdlgalb3>(this);
    else
        abrirdialogo<Tdlgalb2>(this);
    gridlineas->setFocus(Qt::OtherFocusReason);
    avisotraspasada();
}

void Tdlgalb::beditarClick()
{
    editarlinea();
}

// Any type other than "R", not only "M", opens Tdlgalb2.
void Tdlgalb::editarlinea()
{
    engine::Table *lalb = dm1->lalb;
    try {
        ajustaposicion(lalb);
        if (lalb->isEmpty())
            return;
    } catch (...) {
        Application::showException(std::current_exception());
        return;
    }
    if (lalb->fieldByName(QStringLiteral("Tipo")).asString() != QLatin1String("R"))
        abrirdialogo<Tdlgalb2>(this);
    else
        abrirdialogo<Tdlgalb3>(this);
    gridlineas->setFocus(Qt::OtherFocusReason);
    avisotraspasada();
}

// The default answer is No. The line's amounts are read before deleteRecord, because the record no
// longer exists afterwards. Those amounts are then taken out of the header bases (the old line
// against an empty one), and the header is posted in the same transaction. If anything fails, the
// header's Serie;Albaran is restored.
void Tdlgalb::bborrarClick()
{
    engine::Table *alb = dm1->alb;
    engine::Table *lalb = dm1->lalb;
    try {
        ajustaposicion(lalb);
        if (lalb->isEmpty())
            return;
    } catch (...) {
        Application::showException(std::current_exception());
        return;
    }
    if (uiServices().message(QStringLiteral("Atención"), QStringLiteral("¿ Eliminar linea en curso ?"),
                             MessageIcon::Question, MessageButton::Yes | MessageButton::No,
                             MessageButton::No)
        != MessageButton::Yes)
        return;
    const Estado antes(*alb, QStringLiteral("Serie;Albaran"));
    bool borrada = false;
    try {
        engine::Transaction transaccion(alb->database());
        const ImporteLinea linea = importelinea(*lalb);
        if (!alb->isEditing())
            alb->edit();
        lalb->deleteRecord();
        basesdelineas(*alb, tiposbases(*dm1->params), linea, ImporteLinea());
        ponertiposbases(*alb, *dm1->params);
        alb->post();
        transaccion.commit();
        borrada = true;
    } catch (...) {
        try {
            antes.reponer(*alb);
        } catch (...) {
        }
        Application::showException(std::current_exception());
    }
    // A committed deletion cannot be undone by cancelling, so the dialog now offers only Cerrar.
    if (borrada)
        solocerrar();
    // Both tables are reloaded, skipping any table still being edited, so the grid and totals show
    // the stored state.
    try {
        if (!alb->isEditing()) {
            alb->refresh();
            alb->edit();
        }
        if (!lalb->isEditing())
            lalb->refresh();
        ajustaposicion(lalb);
    } catch (...) {
        Application::showException(std::current_exception());
    }
    if (borrada)
        avisotraspasada();
}

void Tdlgalb::solocerrar()
{
    cancelar->hide();
    aceptar->setText(QStringLiteral("Cerrar"));
}

// Collects the nine figures in a fixed order, so that comparing two lists compares each field with
// the same field.
QVariantList Tdlgalb::cifras() const
{
    QVariantList v;
    for (const char *campo : {"Base0", "Base1", "Base2", "Base3", "Birpf", "Iva1", "Iva2", "Iva3", "Re1"})
        v << dm1->alb->fieldByName(QLatin1String(campo)).asFloat();
    return v;
}

// Warns at most once per dialog. m_traspasada is set only when the dialog opens on an existing
// invoice whose Conta is "S". The warning appears only once one of the nine figures differs from
// the values saved at that point.
void Tdlgalb::avisotraspasada()
{
    if (!m_traspasada || m_avisada || cifras() == m_cifras)
        return;
    m_avisada = true;
    engine::Table *alb = dm1->alb;
    showMessage(QStringLiteral("La factura %1 %2 ya se traspasó a contabilidad y este cambio no se traspasa: "
                               "corrija también su asiento en la contabilidad.")
                    .arg(alb->fieldByName(QStringLiteral("Serie")).asString(),
                         numerotexto(alb->fieldByName(QStringLiteral("Albaran")).asFloat())));
}

// When the dialog is not accepted, both tables' pending edits are cancelled. When it is accepted,
// the header is stored with the counter, the lines are reloaded, and the pending receipts are
// generated with Letras1. A failure at either step keeps the dialog open with focus on the
// property box.
bool Tdlgalb::FormCloseQuery()
{
    engine::Table *alb = dm1->alb;
    engine::Table *lalb = dm1->lalb;
    if (resultadomodal() != QDialog::Accepted) {
        // Esc typed in a field never closes an invoice.
        if (pulsadoescape) {
            pulsadoescape = false;
            QWidget *foco = QApplication::focusWidget();
            if (qobject_cast<QLineEdit *>(foco) && foco->window() == this)
                return false;
        }
        if (lalb->isEditing())
            lalb->cancel();
        if (alb->isEditing())
            alb->cancel();
        return true;
    }
    if (!guardarcabecera(true)) {
        vvivienda->setFocus(Qt::OtherFocusReason);
        return false;
    }
    avisotraspasada();
    const QString serie = alb->fieldByName(QStringLiteral("Serie")).asString();
    const double albaran = alb->fieldByName(QStringLiteral("Albaran")).asFloat();
    // A failed reload is ignored, because the header is already stored.
    try {
        if (!lalb->isEditing()) {
            lalb->refresh();
            lalb->first();
        }
    } catch (...) {
    }
    if (!generarpendientes(serie, albaran, Letras1)) {
        vvivienda->setFocus(Qt::OtherFocusReason);
        return false;
    }
    try {
        // guardarcabecera left the header in edit. The cancel here leaves it without storing
        // anything more.
        dm1->cli->refresh();
        if (alb->isEditing())
            alb->cancel();
    } catch (...) {
        Application::showException(std::current_exception());
    }
    return true;
}
