/*
 * Builds the supplier record dialog on dm1->pro: a header with code, name and business name over a
 * tab widget whose single page, Datos generales, holds address, contact, payment form, supplier
 * type, telephones, bank data, accounts and notes. The payment form and supplier type boxes are
 * tied through campobusqueda to their tables and pickers, and the web button opens the address in
 * the web box. An event filter forwards focus from the pager to the first box of its page, so
 * tabbing out of the header continues into the page.
 */
#include "provdlg.h"

#include "disposicion.h"
#include "estilos.h"
#include "selectores.h"

#include "shell/datos.h"

#include "engine/field.h"
#include "forms/dbedit.h"
#include "forms/dbmemo.h"
#include "forms/dbtext.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

Tdlgpro::Tdlgpro(QWidget *parent)
    : TDlgRegistro(dm1->pro, parent)
    , pc1(new QTabWidget)
{
    setWindowTitle(QStringLiteral("Proveedores"));
    codigo = caja(QStringLiteral("CODIGO"), false, 5);
    codigo->setObjectName(QStringLiteral("codigo"));
    // The width is capped from ancho with 7, against the 5 characters the box accepts.
    codigo->setMaximumWidth(ancho(codigo, 7));
    nombre = caja(QStringLiteral("NOMBRE"), true);
    nombre->setObjectName(QStringLiteral("nombre"));
    razonsocial = caja(QStringLiteral("RAZONSOCIAL"), true);

    auto *cabecera = new QGridLayout;
    fila(cabecera, 0, 0, QStringLiteral("Código"), codigo);
    fila(cabecera, 0, 2, QStringLiteral("Nombre"), nombre);
    fila(cabecera, 1, 2, QStringLiteral("Razón social"), razonsocial);
    cabecera->setColumnStretch(3, 1);

    pc1->setObjectName(QStringLiteral("pc1"));
    // createGenerales must run here, before the tab order and the lookups below: it creates cif,
    // web, bweb, fpago, bfpag, tipop, btipop and notas, which those calls and eventFilter use.
    pc1->addTab(createGenerales(), QStringLiteral(" Datos generales "));
    applyPagerStyle(pc1, estiloproveedores(carpetaprogramaregistros()));
    // Both the pager and its tab bar are watched, since either can take the focus when tabbing
    // past razonsocial.
    pc1->tabBar()->installEventFilter(this);
    pc1->installEventFilter(this);

    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(8, 8, 8, 4);
    layout->addLayout(cabecera);
    layout->addWidget(pc1, 1);

    setTabOrder(codigo, nombre);
    setTabOrder(nombre, razonsocial);
    setTabOrder(razonsocial, pc1);
    setCajas(codigo, nombre);
    // The code box has no check of its own: a repeated code is refused by
    // the table when the supplier is saved.
    campobusqueda(fpago, dm1->fpago, QStringLiteral("Forma de pago no válida"),
                  [] { return elegirformapago(); }, bfpag);
    // Same wiring as the payment form: the box, the table it is checked against, the refusal text,
    // the picker and the button that opens it.
    campobusqueda(tipop, dm1->tipop, QStringLiteral("Tipo de proveedor no valido"),
                  [] { return elegirtipoproveedor(); }, btipop);
    connect(bweb, &QToolButton::clicked, this, &Tdlgpro::webClick);
    resize(860, 640);
}

Tdlgpro::~Tdlgpro() = default;

// Only one page, at index 0, is ever added, and cif heads its tab chain, so the check sends the
// focus there whenever the pager gets it.
bool Tdlgpro::eventFilter(QObject *watched, QEvent *event)
{
    // The pager taking the focus hands it to the first box of its page.
    if ((watched == pc1 || watched == pc1->tabBar()) && event->type() == QEvent::FocusIn
        && pc1->currentIndex() == 0)
        cif->setFocus(Qt::TabFocusReason);
    // The event is always passed on, so the pager keeps its own focus handling.
    return TDlgRegistro::eventFilter(watched, event);
}

void Tdlgpro::webClick()
{
    // Takes the bound field's value when the box has a field, otherwise the text typed in the box.
    visitarweb(web->field() ? web->field()->asString() : web->text());
}

QWidget *Tdlgpro::createGenerales()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("generales"));

    cif = caja(QStringLiteral("CIF"), true, 12);
    cif->setObjectName(QStringLiteral("CIF"));
    cif->setMaximumWidth(ancho(cif, 13));
    DBEdit *domicilio = caja(QStringLiteral("DOMICILIO"), true);
    DBEdit *poblacion = caja(QStringLiteral("POBLACION"), true);
    DBEdit *cpostal = caja(QStringLiteral("CPOSTAL"));
    cpostal->setMaximumWidth(ancho(cpostal, 6));
    DBEdit *provincia = caja(QStringLiteral("PROVINCIA"), true);
    DBEdit *email = caja(QStringLiteral("EMAIL"));
    web = caja(QStringLiteral("Web"));
    bweb = botonweb(QStringLiteral("bweb"));
    fpago = caja(QStringLiteral("Fpago"));
    fpago->setMaximumWidth(ancho(fpago, 5));
    bfpag = botonbuscar(QStringLiteral("bfpag"), QStringLiteral("Buscar forma de pago"));
    DBEdit *diapago = caja(QStringLiteral("Diapago"));
    diapago->setMaximumWidth(ancho(diapago, 4));
    tipop = caja(QStringLiteral("Tipop"));
    tipop->setMaximumWidth(ancho(tipop, 5));
    btipop = botonbuscar(QStringLiteral("btipop"), QStringLiteral("Buscar tipo de proveedor"));

    auto *generales = new QGridLayout;
    fila(generales, 0, 0, QStringLiteral("Nif"), cif);
    fila(generales, 1, 0, QStringLiteral("Dirección"), domicilio, 3);
    fila(generales, 2, 0, QStringLiteral("Población"), poblacion, 3);
    fila(generales, 3, 0, QStringLiteral("D. Postal"), cpostal);
    fila(generales, 3, 2, QStringLiteral("Provincia"), provincia);
    fila(generales, 4, 0, QStringLiteral("E mail"), email, 3);
    auto *w = new QHBoxLayout;
    w->addWidget(web, 1);
    w->addWidget(bweb);
    generales->addWidget(new QLabel(QStringLiteral("Web")), 5, 0);
    generales->addLayout(w, 5, 1, 1, 3);
    auto *fp = new QHBoxLayout;
    fp->addWidget(fpago);
    fp->addWidget(bfpag);
    // A name shown from the table's nomfp field sits beside the payment code and its button,
    // stretching to fill the row.
    fp->addWidget(nombrebusqueda(tabla(), QStringLiteral("nomfp")), 1);
    generales->addWidget(new QLabel(QStringLiteral("F.Pago")), 6, 0);
    generales->addLayout(fp, 6, 1, 1, 3);
    fila(generales, 7, 0, QStringLiteral("Día de pago"), diapago);
    auto *tp = new QHBoxLayout;
    tp->addWidget(tipop);
    tp->addWidget(btipop);
    tp->addWidget(nombrebusqueda(tabla(), QStringLiteral("ntipop")), 1);
    generales->addWidget(new QLabel(QStringLiteral("Tipo")), 8, 0);
    generales->addLayout(tp, 8, 1, 1, 3);
    generales->setColumnStretch(3, 1);

    auto *telefonos = new QGroupBox(QStringLiteral(" Teléfonos "));
    auto *gt = new QGridLayout(telefonos);
    DBEdit *tel = caja(QStringLiteral("TELEFONO"), true);
    DBEdit *tel1 = caja(QStringLiteral("TELEFONO1"), true);
    DBEdit *tel2 = caja(QStringLiteral("Telefono2"), true);
    DBEdit *tel3 = caja(QStringLiteral("Telefono3"), true);
    DBEdit *fax = caja(QStringLiteral("FAX"), true);
    fila(gt, 0, 0, QStringLiteral("Tel #1"), tel);
    fila(gt, 0, 2, QStringLiteral("Tel #2"), tel1);
    fila(gt, 1, 0, QStringLiteral("Tel #3"), tel2);
    fila(gt, 1, 2, QStringLiteral("Tel #4"), tel3);
    fila(gt, 2, 0, QStringLiteral("Fax"), fax);

    // The bank group's boxes are made through caja, so they are bound to the supplier table like
    // the rest; its grid then takes the two account boxes at rows 5 and 6.
    const DatosBancarios banco = datosbancarios([this](const QString &campo) { return caja(campo); }, 10);
    QGridLayout *gb = banco.rejilla;
    DBEdit *contable = caja(QStringLiteral("CONTABLE"));
    contable->setMaximumWidth(ancho(contable, 13));
    DBEdit *compras = caja(QStringLiteral("Ctacompras"));
    compras->setMaximumWidth(ancho(compras, 13));
    fila(gb, 5, 0, QStringLiteral("Cuenta Contable"), contable);
    fila(gb, 6, 0, QStringLiteral("Cuenta Compras/Gastos"), compras);

    auto *observaciones = new QGroupBox(QStringLiteral("Observaciones"));
    auto *go = new QVBoxLayout(observaciones);
    // Tab leaves the notes box instead of being typed into it, so the tab chain below can end on
    // it.
    notas = new DBMemo(tabla(), QStringLiteral("NOTAS"));
    notas->setObjectName(QStringLiteral("NOTAS"));
    notas->setTabChangesFocus(true);
    go->addWidget(notas);

    auto *izquierda = new QVBoxLayout;
    izquierda->addLayout(generales);
    izquierda->addWidget(telefonos);
    izquierda->addStretch();
    auto *derecha = new QVBoxLayout;
    derecha->addWidget(banco.grupo);
    derecha->addWidget(observaciones, 1);
    auto *layout = new QHBoxLayout(pagina);
    layout->addLayout(izquierda, 1);
    layout->addLayout(derecha, 1);

    // Every box of the page in tab order, chained pairwise below: 26 widgets, 25 setTabOrder
    // calls, starting at cif, where eventFilter sends the focus.
    QWidget *orden[] = {cif, domicilio, poblacion, cpostal, provincia, email, web, fpago, diapago,
                        tipop, tel, tel1, tel2, tel3, fax, banco.entidad, banco.oficina, banco.dc, banco.ccc,
                        banco.nb, banco.db, banco.pb, banco.prb, contable, compras, notas};
    for (std::size_t i = 1; i < std::size(orden); ++i)
        setTabOrder(orden[i - 1], orden[i]);
    return pagina;
}
