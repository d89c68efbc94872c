/*
 * The form of a supplier invoice, bound to the current row of dm1->fpro: a header, three rows of
 * VAT and RE rates with their bases and quotas, and the payment method part. TCampoSelector checks
 * the property, supplier and payment method codes against their tables, and each magnifier button
 * fills its code from a chooser. When focus leaves a base or RE rate box, that row's quotas are
 * recomputed; when it leaves the expense group, the accounting code is filled in. On accept,
 * FormCloseQuery writes the boxes into the record, checks rates and amounts, keeps the new
 * invoice's values for the next new one, and stores the invoice through guardarfraprov with the
 * key it had when the window was shown.
 */
#include "fraprovdlg.h"

#include "records/campovalidado.h"
#include "records/disposicion.h"
#include "records/selectores.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "common/carpetas.h"
#include "common/redondeo.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbcheckbox.h"
#include "forms/dbdateedit.h"
#include "forms/dbedit.h"
#include "forms/dblookupcombo.h"
#include "forms/dbtext.h"
#include "forms/uiservices.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A field of the current supplier invoice row in dm1->fpro.
engine::Field &campo(const QString &nombre)
{
    return dm1->fpro->fieldByName(nombre);
}

bool existe(engine::Dataset *tabla, const QString &clave, double codigo)
{
    // The lookup is null when no row of tabla has codigo under clave.
    return !tabla->lookup(clave, codigo, clave).isNull();
}

QLabel *titulo(const QString &texto)
{
    auto *l = new QLabel(texto);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

Tdlgfraprov::Tdlgfraprov(QWidget *parent)
    : TWndDatos(parent)
{
    setObjectName(QStringLiteral("Tdlgfraprov"));
    setWindowTitle(QStringLiteral("Registro de compras y gastos"));
    setTablaficha(dm1->fpro);
    // Whether the invoice is new is decided once, here, from the dataset's insert state, so the
    // row must already be in insert or edit state when the window is built.
    m_nuevo = dm1->fpro->state() == engine::DatasetState::Insert;

    // m_nuevo must already be set at this point: createCabecera reads it to show "(nuevo)" or the
    // stored Orden.
    cabe = createCabecera();
    importes = createImportes();
    fpago = createFormaPago();
    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(8, 8, 8, 4);
    layout->addWidget(cabe);
    layout->addWidget(importes);
    layout->addWidget(fpago);
    setMinimumWidth(640);

    // Each selector checks its code field with the given test and message, and its last lambda
    // runs the same chooser as the magnifier button; a wrong payment method is shown as an error,
    // the other two as messages.
    new TCampoSelector(vinmue, [this] { return inmueblevalido(); }, QStringLiteral("Vivienda no existe"),
                       AvisoCampo::Mensaje, [this] { bviviendaClick(); }, &pulsadoenter);
    new TCampoSelector(vproveedor, [this] { return proveedorvalido(); }, QStringLiteral("Proveedor no existe"),
                       AvisoCampo::Mensaje, [this] { bproveedorClick(); }, &pulsadoenter);
    new TCampoSelector(vvfp, [this] { return fpagovalido(); }, QStringLiteral("Forma de pago inexistente"),
                       AvisoCampo::Error, [this] { bfpClick(); }, &pulsadoenter);
    connect(bvivien, &QToolButton::clicked, this, &Tdlgfraprov::bviviendaClick);
    connect(bcli, &QToolButton::clicked, this, &Tdlgfraprov::bproveedorClick);
    connect(bfp, &QToolButton::clicked, this, &Tdlgfraprov::bfpClick);
    connect(bdoca, &QPushButton::clicked, this, &Tdlgfraprov::bdocaClick);
    connect(vdaa, &QPushButton::clicked, this, &Tdlgfraprov::vdaaClick);
    // The group combo and the base and RE boxes are watched so that eventFilter can act when focus
    // leaves them.
    mgrupo->installEventFilter(this);
    for (int k = 0; k < 3; ++k) {
        vbase[k]->installEventFilter(this);
        vporre[k]->installEventFilter(this);
    }

    // Focus moves through the fields in this list's order. The VAT rate boxes, the buttons and the
    // read-only totals are not in the list.
    QWidget *orden[] = {vfecha, vinmue, vproveedor, vfactura, fechafra, mgrupo, vdes, vdasociado,
                        vcontable, vne, vbase[0], vporre[0], vcuota[0], vcuotare[0], vbase[1],
                        vporre[1], vcuota[1], vcuotare[1], vbase[2], vporre[2], vcuota[2],
                        vcuotare[2], vbaseexe, vpreten, vvfp, vto, mpend};
    // Each widget is chained to the one before it, from the first pair to the last.
    for (size_t i = 1; i < std::size(orden); ++i)
        setTabOrder(orden[i - 1], orden[i]);
}

Tdlgfraprov::~Tdlgfraprov() = default;

void Tdlgfraprov::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    // Runs only on the first show.
    if (m_mostrado)
        return;
    m_mostrado = true;
    if (!m_nuevo) {
        // The supplier and invoice number as stored before any edit; guardarfraprov gets them on
        // accept to know which stored invoice this is.
        m_apertura = ClaveFactura{campo(QStringLiteral("PROVEEDOR")).asFloat(),
                                  campo(QStringLiteral("FACTURA")).asString()};
        // The plan of a stored invoice is not chosen again here.
        fpago->setEnabled(false);
    }
    vfecha->setFocus(Qt::OtherFocusReason);
}

bool Tdlgfraprov::FormCloseQuery()
{
    engine::Table *fpro = dm1->fpro;
    // Any result other than acceptance closes through cierraficha.
    if (resultadomodal() != QDialog::Accepted)
        return cierraficha(this, fpro);
    try {
        // The bound boxes write their texts into the record first, so that the checks below read
        // what the user typed.
        emit fpro->updateRecordRequested();
        compruebaimportes();
        // The group's name is stored as the combo shows it, cut to 35 characters.
        campo(QStringLiteral("Nomgrupo")).setAsString(mgrupo->currentText().left(35));
        // Only a new invoice updates the ult… values. proveedorvalido copies them into the next
        // new invoice of the same supplier.
        if (m_nuevo) {
            ultproveedor = campo(QStringLiteral("PROVEEDOR")).asFloat();
            ultgrupo = campo(QStringLiteral("Grupo")).asFloat();
            ultfpago = campo(QStringLiteral("Fpago")).asFloat();
            ultre1 = campo(QStringLiteral("Re1")).asFloat();
            ultre2 = campo(QStringLiteral("Re2")).asFloat();
            ultre3 = campo(QStringLiteral("Re3")).asFloat();
        }
    } catch (...) {
        // Any exception is shown to the user and the window stays open, with focus back on the
        // first field.
        Application::showException(std::current_exception());
        vfecha->setFocus();
        return false;
    }
    bool conpagos = false;
    // A false result keeps the window open. conpagos reports whether the stored invoice already
    // had payments made.
    if (!guardarfraprov(*fpro, m_apertura, &conpagos)) {
        vfecha->setFocus();
        return false;
    }
    if (conpagos)
        showMessage(QStringLiteral("La factura tiene pagos realizados: sus pagos pendientes no se han "
                                   "modificado."));
    return true;
}

void Tdlgfraprov::compruebaimportes()
{
    // Rates are percentages, and what they give keeps to the largest amount
    // a user may type: a rate of 99.999.999 % would store a total of 10^14.
    for (int n = 1; n <= 3; ++n)
        campo(QStringLiteral("Re%1").arg(n)).checkPercent(QStringLiteral("% Re"));
    campo(QStringLiteral("Retencion")).checkPercent(QStringLiteral("Retención"));
    // Each amount field is paired with the label of its box, which names it in checkAmount's
    // message.
    static const char *const importes[][2] = {
        {"Base1", "Base Imponible"}, {"Base2", "Base Imponible"}, {"Base3", "Base Imponible"},
        {"Cuotai1", "Cuota Iva"}, {"Cuotai2", "Cuota Iva"}, {"Cuotai3", "Cuota Iva"},
        {"Cuotar1", "Cuota Re"}, {"Cuotar2", "Cuota Re"}, {"Cuotar3", "Cuota Re"},
        {"Baseexe", "Base exenta"}, {"iretencion", "Retención"}, {"totb", "TOTAL BASES"},
        {"toti", "TOTAL IVA"}, {"totr", "TOTAL R.E."}, {"totalfra", "TOTAL FACTURA"}};
    for (const auto &[nombre, caja] : importes)
        campo(QLatin1String(nombre)).checkAmount(QString::fromUtf8(caja));
}

bool Tdlgfraprov::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto razon = static_cast<QFocusEvent *>(event)->reason();
        // Focus lost to another window or a popup does not count, because the user is still in the
        // box.
        if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason) {
            if (watched == mgrupo)
                grupoExit();
            for (int k = 0; k < 3; ++k)
                if (watched == vbase[k] || watched == vporre[k]) {
                    try {
                        // The box's text is written into its field before the quotas read it. When
                        // the text cannot be taken, no quota is recomputed.
                        static_cast<DBEdit *>(watched)->updateRecord();
                    } catch (...) {
                        // The box tells the user about a text it cannot take.
                        return TWndDatos::eventFilter(watched, event);
                    }
                    // k runs from 0 to 2, while the fields are numbered 1 to 3.
                    calcularcuotas(k + 1);
                }
        }
    }
    return TWndDatos::eventFilter(watched, event);
}

// Lookup fields -------------------------------------------------------------

bool Tdlgfraprov::proveedorvalido()
{
    const double codigo = campo(QStringLiteral("PROVEEDOR")).asFloat();
    if (!existe(dm1->pro, QStringLiteral("CODIGO"), codigo))
        return false;
    // An opened invoice whose supplier is unchanged keeps its stored Nompro; any other supplier
    // code takes the name from the supplier table, cut to 50 characters.
    const bool mismo = m_apertura && m_apertura->proveedor == codigo;
    if (!mismo)
        campo(QStringLiteral("Nompro"))
            .setAsString(dm1->pro->lookup(QStringLiteral("CODIGO"), codigo, QStringLiteral("NOMBRE")).toString().left(50));
    // A new invoice for the same supplier as the last new one stored takes that invoice's group,
    // payment method and RE rates.
    if (m_nuevo && codigo == ultproveedor) {
        campo(QStringLiteral("Grupo")).setAsFloat(ultgrupo);
        campo(QStringLiteral("Fpago")).setAsFloat(ultfpago);
        campo(QStringLiteral("Re1")).setAsFloat(ultre1);
        campo(QStringLiteral("Re2")).setAsFloat(ultre2);
        campo(QStringLiteral("Re3")).setAsFloat(ultre3);
    }
    return true;
}

bool Tdlgfraprov::inmueblevalido()
{
    const double codigo = campo(QStringLiteral("Inmueble")).asFloat();
    // Zero means no property and is accepted.
    return codigo == 0 || existe(dm1->vivien, QStringLiteral("Codigo"), codigo);
}

bool Tdlgfraprov::fpagovalido()
{
    const double codigo = campo(QStringLiteral("Fpago")).asFloat();
    // Zero means no payment method and is accepted.
    return codigo == 0 || existe(dm1->fpago, QStringLiteral("Codigo"), codigo);
}

void Tdlgfraprov::bviviendaClick()
{
    // Only a choice made in the chooser writes the code. A failure is shown, and focus returns to
    // the code box either way.
    if (elegirinmueble()) {
        try {
            campo(QStringLiteral("Inmueble")).setValue(dm1->vivien->fieldByName(QStringLiteral("Codigo")).value());
        } catch (...) {
            Application::showException(std::current_exception());
        }
    }
    vinmue->setFocus(Qt::OtherFocusReason);
}

void Tdlgfraprov::bproveedorClick()
{
    if (elegirproveedor()) {
        try {
            campo(QStringLiteral("PROVEEDOR")).setValue(dm1->pro->fieldByName(QStringLiteral("CODIGO")).value());
            // The name is cut to 50 characters, as in proveedorvalido.
            campo(QStringLiteral("Nompro")).setAsString(dm1->pro->fieldByName(QStringLiteral("NOMBRE")).asString().left(50));
        } catch (...) {
            Application::showException(std::current_exception());
        }
    }
    vproveedor->setFocus(Qt::OtherFocusReason);
}

void Tdlgfraprov::bfpClick()
{
    if (elegirformapago()) {
        try {
            campo(QStringLiteral("Fpago")).setValue(dm1->fpago->fieldByName(QStringLiteral("Codigo")).value());
        } catch (...) {
            Application::showException(std::current_exception());
        }
    }
    vvfp->setFocus(Qt::OtherFocusReason);
}

void Tdlgfraprov::grupoExit()
{
    try {
        // The accounting code of the chosen group in congi. An empty result leaves Contable as it
        // is; any other result is cut to 12 characters.
        const QString contable = dm1->congi
                                     ->lookup(QStringLiteral("Codigo"), campo(QStringLiteral("Grupo")).asFloat(),
                                              QStringLiteral("Contable"))
                                     .toString();
        if (!contable.isEmpty())
            campo(QStringLiteral("Contable")).setAsString(contable.left(12));
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

void Tdlgfraprov::calcularcuotas(int k)
{
    // Quota = base × rate / 100 in long double, rounded to 2 decimals. Base 100 at 21 gives 21.00;
    // base 33.33 at 21 gives 6.9993, stored as 7.00. When either field cannot be read, the quota
    // becomes 0, and a failure to write that 0 is swallowed as well.
    auto cuota = [k](const QString &destino, const QString &tasa) {
        try {
            const long double base = campo(QStringLiteral("Base%1").arg(k)).asFloatStrict();
            const long double porcentaje = campo(tasa.arg(k)).asFloatStrict();
            campo(destino.arg(k)).setAsFloat(redondea(2, base * porcentaje / 100));
        } catch (...) {
            try {
                campo(destino.arg(k)).setAsFloat(0);
            } catch (...) {
            }
        }
    };
    // The VAT quota and the RE quota of the same row are computed in turn.
    cuota(QStringLiteral("Cuotai%1"), QStringLiteral("Iva%1"));
    cuota(QStringLiteral("Cuotar%1"), QStringLiteral("Re%1"));
}

// Associated document ----------------------------------------------------------

void Tdlgfraprov::bdocaClick()
{
    // The file dialog starts in the documents folder; an empty answer leaves Dasociado unchanged.
    const QString fichero = uiServices().openFileName(QStringLiteral("Buscar documento asociado"), dirdocumentos());
    if (fichero.isEmpty())
        return;
    try {
        // The full path of the chosen file is stored.
        campo(QStringLiteral("Dasociado")).setAsString(fichero);
    } catch (...) {
        showMessage(QStringLiteral("Error al cargar documento"));
    }
}

void Tdlgfraprov::vdaaClick()
{
    const QString fichero = campo(QStringLiteral("Dasociado")).asString();
    // An empty Dasociado opens nothing.
    if (!fichero.isEmpty())
        uiServices().shellOpen(fichero);
}

// Builders -----------------------------------------------------------------------

DBEdit *Tdlgfraprov::caja(const QString &nombre, bool mayusculas)
{
    // A box bound to field nombre of dm1->fpro that, with mayusculas, turns its text into upper
    // case.
    auto *edit = new DBEdit(dm1->fpro, nombre);
    edit->setUpperCase(mayusculas);
    return edit;
}

QGroupBox *Tdlgfraprov::createCabecera()
{
    auto *grupo = new QGroupBox;
    grupo->setObjectName(QStringLiteral("cabe"));
    vorden = new QLineEdit;
    vorden->setObjectName(QStringLiteral("vorden"));
    vorden->setEnabled(false);
    // The number is taken when the invoice is stored.
    vorden->setText(m_nuevo ? QStringLiteral("(nuevo)") : campo(QStringLiteral("Orden")).asString());
    vorden->setMaximumWidth(ancho(vorden, 9));
    vfecha = new DBDateEdit(dm1->fpro, QStringLiteral("Fecha"));
    vfecha->setObjectName(QStringLiteral("vfecha"));
    vfecha->setMaximumWidth(ancho(vfecha, 17));
    fechafra = new DBDateEdit(dm1->fpro, QStringLiteral("Fechafra"));
    fechafra->setObjectName(QStringLiteral("fechafra"));
    fechafra->setMaximumWidth(ancho(fechafra, 17));

    vinmue = caja(QStringLiteral("Inmueble"));
    vinmue->setObjectName(QStringLiteral("vinmue"));
    vinmue->setMaximumWidth(ancho(vinmue, 8));
    bvivien = botonlupa(QStringLiteral("bvivien"), QStringLiteral("Consultar inmueble"));
    DBText *vninmue = nombrebusqueda(dm1->fpro, QStringLiteral("ninmueble"));
    vninmue->setObjectName(QStringLiteral("vninmue"));
    vninmue->setEnabled(false);

    vproveedor = caja(QStringLiteral("PROVEEDOR"));
    vproveedor->setObjectName(QStringLiteral("vproveedor"));
    vproveedor->setMaximumWidth(ancho(vproveedor, 8));
    // This button opens the supplier chooser through bproveedorClick.
    bcli = botonlupa(QStringLiteral("bcli"), QStringLiteral("Consultar cliente"));
    DBText *vnompro = nombrebusqueda(dm1->fpro, QStringLiteral("Nompro"));
    vnompro->setObjectName(QStringLiteral("vnompro"));
    vnompro->setEnabled(false);

    vfactura = caja(QStringLiteral("FACTURA"), true);
    vfactura->setObjectName(QStringLiteral("vfactura"));
    vfactura->setMaximumWidth(ancho(vfactura, 21));
    mgrupo = new DBLookupCombo;
    mgrupo->setObjectName(QStringLiteral("mgrupo"));
    mgrupo->setDataset(dm1->fpro);
    mgrupo->setFieldName(QStringLiteral("Grupo"));
    // The combo stores the chosen group's Codigo in Grupo and shows its Des.
    mgrupo->setListSource(dm1->congi, QStringLiteral("Codigo"), QStringLiteral("Des"));
    mgrupo->setMinimumWidth(ancho(mgrupo, 30));
    vdes = caja(QStringLiteral("Des"), true);
    vdes->setObjectName(QStringLiteral("vdes"));
    vdasociado = caja(QStringLiteral("Dasociado"), true);
    vdasociado->setObjectName(QStringLiteral("vdasociado"));
    bdoca = new QPushButton(QStringLiteral("Buscar documento asociado"));
    bdoca->setObjectName(QStringLiteral("bdoca"));
    vdaa = new QPushButton(QStringLiteral("Ver archivo"));
    vdaa->setObjectName(QStringLiteral("vdaa"));
    // With no focus policy, clicking these buttons leaves focus in the box the user was in.
    for (QPushButton *b : {bdoca, vdaa}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    vcontable = caja(QStringLiteral("Contable"), true);
    vcontable->setObjectName(QStringLiteral("vcontable"));
    vcontable->setMaximumWidth(ancho(vcontable, 13));
    vne = new DBCheckBox(QString(), dm1->fpro, QStringLiteral("Ne"));
    vne->setObjectName(QStringLiteral("vne"));

    auto *g = new QGridLayout(grupo);
    auto *fechas = new QHBoxLayout;
    fechas->addWidget(vorden);
    fechas->addSpacing(16);
    // Each date gets a label that points to it and a minimum width.
    for (auto [texto, fecha] : {std::pair{"Fecha Entrada", vfecha}, std::pair{"Fecha Fra", fechafra}}) {
        auto *l = new QLabel(QString::fromUtf8(texto));
        l->setBuddy(fecha);
        fecha->setMinimumWidth(ancho(fecha, 15));
        fechas->addWidget(l);
        fechas->addWidget(fecha);
        fechas->addSpacing(16);
    }
    fechas->addStretch();
    g->addWidget(new QLabel(QStringLiteral("Nº Registro")), 0, 0);
    g->addLayout(fechas, 0, 1, 1, 5);
    // A row with a code box, its magnifier button and the name filling the rest of the row, laid
    // out across columns 1 to 5.
    auto codigo = [&](int fila, const QString &texto, DBEdit *e, QToolButton *b, QWidget *nombre) {
        auto *h = new QHBoxLayout;
        h->addWidget(e);
        h->addWidget(b);
        h->addWidget(nombre, 1);
        auto *l = new QLabel(texto);
        l->setBuddy(e);
        g->addWidget(l, fila, 0);
        g->addLayout(h, fila, 1, 1, 5);
    };
    codigo(1, QStringLiteral("Vivienda"), vinmue, bvivien, vninmue);
    codigo(2, QStringLiteral("Proveedor"), vproveedor, bcli, vnompro);
    fila(g, 3, 0, QStringLiteral("Nº Factura"), vfactura);
    fila(g, 3, 2, QStringLiteral("G.Gastos"), mgrupo, 3);
    fila(g, 4, 0, QStringLiteral("Descripción"), vdes, 5);
    auto *doc = new QHBoxLayout;
    doc->addWidget(vdasociado, 1);
    doc->addWidget(bdoca);
    doc->addWidget(vdaa);
    g->addWidget(new QLabel(QStringLiteral("D.Asociado")), 5, 0);
    g->addLayout(doc, 5, 1, 1, 5);
    fila(g, 6, 0, QStringLiteral("C.Contable"), vcontable);
    g->addWidget(vne, 6, 2);
    g->setColumnStretch(5, 1);
    return grupo;
}

QGroupBox *Tdlgfraprov::createImportes()
{
    auto *grupo = new QGroupBox;
    grupo->setObjectName(QStringLiteral("importes"));
    auto *g = new QGridLayout(grupo);
    const QStringList cabeceras = {QStringLiteral("% Iva"), QStringLiteral("Base Imponible"),
                                   QStringLiteral("Cuota Iva"), QStringLiteral("% Re"), QStringLiteral("Cuota Re")};
    for (int c = 0; c < cabeceras.size(); ++c)
        g->addWidget(titulo(cabeceras.at(c)), 0, c);
    for (int k = 0; k < 3; ++k) {
        const int n = k + 1;
        DBEdit *pori = caja(QStringLiteral("Iva%1").arg(n));
        pori->setObjectName(QStringLiteral("vpori%1").arg(n));
        // The VAT rate of each row is shown but cannot be edited here; calcularcuotas reads it as
        // it is.
        pori->setEnabled(false);
        vbase[k] = caja(QStringLiteral("Base%1").arg(n));
        vbase[k]->setObjectName(QStringLiteral("vbase%1").arg(n));
        vcuota[k] = caja(QStringLiteral("Cuotai%1").arg(n));
        vcuota[k]->setObjectName(QStringLiteral("vcuota%1").arg(n));
        vporre[k] = caja(QStringLiteral("Re%1").arg(n));
        vporre[k]->setObjectName(QStringLiteral("vporre%1").arg(n));
        vcuotare[k] = caja(QStringLiteral("Cuotar%1").arg(n));
        vcuotare[k]->setObjectName(QStringLiteral("vcuotare%1").arg(n));
        QWidget *fila[] = {pori, vbase[k], vcuota[k], vporre[k], vcuotare[k]};
        for (int c = 0; c < 5; ++c) {
            // All five boxes of a row are right-aligned.
            static_cast<QLineEdit *>(fila[c])->setAlignment(Qt::AlignRight);
            g->addWidget(fila[c], n, c);
        }
    }
    vbaseexe = caja(QStringLiteral("Baseexe"));
    vbaseexe->setObjectName(QStringLiteral("vbaseexe"));
    vpreten = caja(QStringLiteral("Retencion"));
    vpreten->setObjectName(QStringLiteral("vpreten"));
    vpreten->setMaximumWidth(ancho(vpreten, 7));
    // The totals and the withheld amount only show what the record holds: they are read-only and
    // cannot take focus.
    auto soloLectura = [](DBEdit *e, const QString &nombre) {
        e->setObjectName(nombre);
        e->setDataReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    DBEdit *vreten = soloLectura(caja(QStringLiteral("iretencion")), QStringLiteral("vreten"));
    DBEdit *vtotb = soloLectura(caja(QStringLiteral("totb")), QStringLiteral("vtotb"));
    DBEdit *vtoti = soloLectura(caja(QStringLiteral("toti")), QStringLiteral("vtoti"));
    DBEdit *vtotr = soloLectura(caja(QStringLiteral("totr")), QStringLiteral("vtotr"));
    DBEdit *mtotal = soloLectura(caja(QStringLiteral("totalfra")), QStringLiteral("mtotal"));
    QFont negrita = mtotal->font();
    negrita.setBold(true);
    mtotal->setFont(negrita);
    vbaseexe->setAlignment(Qt::AlignRight);
    vpreten->setAlignment(Qt::AlignRight);

    auto *extra = new QGridLayout;
    fila(extra, 0, 0, QStringLiteral("Base exenta"), vbaseexe);
    auto *ret = new QHBoxLayout;
    ret->addWidget(vpreten);
    ret->addWidget(new QLabel(QStringLiteral("%")));
    ret->addWidget(vreten, 1);
    extra->addWidget(new QLabel(QStringLiteral("Retención")), 1, 0);
    extra->addLayout(ret, 1, 1);
    fila(extra, 0, 2, QStringLiteral("TOTAL BASES"), vtotb);
    fila(extra, 1, 2, QStringLiteral("TOTAL IVA"), vtoti);
    fila(extra, 2, 2, QStringLiteral("TOTAL R.E."), vtotr);
    fila(extra, 3, 2, QStringLiteral("TOTAL FACTURA"), mtotal);
    extra->setColumnStretch(1, 1);
    extra->setColumnStretch(3, 1);
    g->addLayout(extra, 4, 0, 1, 5);
    return grupo;
}

QGroupBox *Tdlgfraprov::createFormaPago()
{
    auto *grupo = new QGroupBox;
    grupo->setObjectName(QStringLiteral("fpago"));
    vvfp = caja(QStringLiteral("Fpago"));
    vvfp->setObjectName(QStringLiteral("vvfp"));
    vvfp->setMaximumWidth(ancho(vvfp, 6));
    bfp = botonlupa(QStringLiteral("bfp"), QStringLiteral("Consultar forma de pago"));
    DBText *vnomfp = nombrebusqueda(dm1->fpro, QStringLiteral("nomfpago"));
    vnomfp->setObjectName(QStringLiteral("vnomfp"));
    vto = new DBDateEdit(dm1->fpro, QStringLiteral("Vto"));
    vto->setObjectName(QStringLiteral("vto"));
    vto->setMaximumWidth(ancho(vto, 17));
    vto->setMinimumWidth(ancho(vto, 15));
    // The box is bound to Pagada; the next line sets which stored value stands for ticked and
    // which for unticked.
    mpend = new DBCheckBox(QStringLiteral("Añadir a pagos pendientes"), dm1->fpro, QStringLiteral("Pagada"));
    mpend->setObjectName(QStringLiteral("mpend"));
    // Ticked: not paid yet, the invoice gets its plan.
    mpend->setValues(QStringLiteral("N"), QStringLiteral("S"));

    auto *g = new QGridLayout(grupo);
    auto *h = new QHBoxLayout;
    h->addWidget(vvfp);
    h->addWidget(bfp);
    h->addWidget(vnomfp, 1);
    g->addWidget(new QLabel(QStringLiteral("Forma de pago")), 0, 0);
    g->addLayout(h, 0, 1, 1, 3);
    fila(g, 1, 0, QStringLiteral("Vencimiento"), vto);
    g->addWidget(mpend, 1, 2);
    g->setColumnStretch(3, 1);
    return grupo;
}
