/*
 * Builds the contact record dialog on dm1->contactos as a single page inside a tab widget whose
 * bar is hidden. The page gets a default pager style, replaced when estilocontactos returns one.
 * The type box is a lookup that also accepts 0 for no type. Focus reaching the tab widget or its
 * bar is sent to the Nif box, and the web button opens the address held in Url.
 */
#include "contactodlg.h"

#include "disposicion.h"
#include "estilos.h"
#include "selectores.h"

#include "shell/datos.h"
#include "shell/globales.h"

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

namespace {

// The contact type: a contact may have none (0); any other code must exist.
class CampoTipoContacto : public TCampoBusqueda {
public:
    using TCampoBusqueda::TCampoBusqueda;

protected:
    // Code 0, or a box without a bound field, passes without a lookup; Tipoc 7 passes only if the
    // base lookup finds type 7.
    bool esvalido() override { return sintipo() || TCampoBusqueda::esvalido(); }
    void aceptado() override
    {
        // With no type, the base acceptance is skipped.
        if (!sintipo())
            TCampoBusqueda::aceptado();
    }

private:
    bool sintipo() const
    {
        // A missing box or field counts as no type.
        const engine::Field *campo = edit() ? edit()->field() : nullptr;
        return !campo || campo->asFloat() == 0;
    }
};

} // namespace

Tdlgcontacto::Tdlgcontacto(QWidget *parent)
    : TDlgRegistro(dm1->contactos, parent)
    , pc1(new QTabWidget)
{
    setWindowTitle(QStringLiteral("Contactos"));
    pc1->setObjectName(QStringLiteral("pc1"));
    pc1->addTab(createGenerales(), QStringLiteral(" Datos generales "));
    // There is only one page, so its tab is hidden.
    pc1->tabBar()->hide();
    applyPagerStyle(pc1, PagerStyle::Office2007Luna);
    // The stored style, when there is one, overrides the default applied above.
    if (const auto estilo = estilocontactos(carpetaprogramaregistros()))
        applyPagerStyle(pc1, *estilo);
    // Both the tab widget and its bar are watched, so eventFilter can pass their focus on.
    pc1->installEventFilter(this);
    pc1->tabBar()->installEventFilter(this);

    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(8, 8, 8, 4);
    layout->addWidget(pc1, 1);

    // codigo and nombre exist only because createGenerales has already run above.
    setCajas(codigo, nombre);
    // No check on the code box: a repeated code is refused by the table.
    new CampoTipoContacto(tipoc, dm1->tipoc, QStringLiteral("Tipo de contacto no válido"),
                          [] { return elegirtipocontacto(); }, btipoc, &pulsadoenter);
    connect(burl, &QToolButton::clicked, this, &Tdlgcontacto::webClick);
    resize(820, 600);
}

Tdlgcontacto::~Tdlgcontacto() = default;

bool Tdlgcontacto::eventFilter(QObject *watched, QEvent *event)
{
    // Focus landing on the tab widget or its hidden bar, for instance by Tab, is moved to the Nif
    // box; the base filter still sees the event.
    if ((watched == pc1 || watched == pc1->tabBar()) && event->type() == QEvent::FocusIn)
        cif->setFocus(Qt::TabFocusReason);
    return TDlgRegistro::eventFilter(watched, event);
}

void Tdlgcontacto::webClick()
{
    // Uses the field's value when the box is bound, and its text otherwise.
    visitarweb(url->field() ? url->field()->asString() : url->text());
}

QWidget *Tdlgcontacto::createGenerales()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("generales"));
    // The header boxes live on this page, and the constructor's setCajas needs them.
    codigo = caja(QStringLiteral("Codigo"), false, 5);
    codigo->setObjectName(QStringLiteral("codigo"));
    codigo->setMaximumWidth(ancho(codigo, 7));
    nombre = caja(QStringLiteral("Nombre"), true);
    nombre->setObjectName(QStringLiteral("nombre"));
    DBEdit *razon = caja(QStringLiteral("Razonsocial"), true);
    cif = caja(QStringLiteral("Cif"), true);
    cif->setObjectName(QStringLiteral("Cif"));
    cif->setMaximumWidth(ancho(cif, 13));
    DBEdit *domicilio = caja(QStringLiteral("Domicilio"), true);
    DBEdit *poblacion = caja(QStringLiteral("Poblacion"), true);
    DBEdit *cpostal = caja(QStringLiteral("Cpostal"));
    cpostal->setMaximumWidth(ancho(cpostal, 6));
    DBEdit *provincia = caja(QStringLiteral("Provincia"), true);
    DBEdit *pais = caja(QStringLiteral("Pais"), true);
    DBEdit *email = caja(QStringLiteral("Email"));
    url = caja(QStringLiteral("Url"));
    burl = botonweb(QStringLiteral("burl"));
    tipoc = caja(QStringLiteral("Tipoc"));
    tipoc->setMaximumWidth(ancho(tipoc, 5));
    btipoc = botonbuscar(QStringLiteral("btipoc"), QStringLiteral("Buscar tipo contacto"));
    DBEdit *pcontacto = caja(QStringLiteral("Pcontacto"));

    auto *g = new QGridLayout;
    fila(g, 0, 0, QStringLiteral("Código"), codigo);
    fila(g, 1, 0, QStringLiteral("Nombre"), nombre, 3);
    fila(g, 2, 0, QStringLiteral("Razon social"), razon, 3);
    fila(g, 3, 0, QStringLiteral("Nif"), cif);
    fila(g, 4, 0, QStringLiteral("Dirección"), domicilio, 3);
    fila(g, 5, 0, QStringLiteral("Población"), poblacion, 3);
    fila(g, 6, 0, QStringLiteral("D. Postal"), cpostal);
    fila(g, 6, 2, QStringLiteral("Provincia"), provincia);
    fila(g, 7, 0, QStringLiteral("Pais"), pais);
    fila(g, 8, 0, QStringLiteral("E mail"), email, 3);
    auto *w = new QHBoxLayout;
    w->addWidget(url, 1);
    w->addWidget(burl);
    g->addWidget(new QLabel(QStringLiteral("Página web")), 9, 0);
    g->addLayout(w, 9, 1, 1, 3);
    auto *tc = new QHBoxLayout;
    tc->addWidget(tipoc);
    tc->addWidget(btipoc);
    tc->addWidget(nombrebusqueda(tabla(), QStringLiteral("ntipoc")), 1);
    g->addWidget(new QLabel(QStringLiteral("Tipo contacto")), 10, 0);
    g->addLayout(tc, 10, 1, 1, 3);
    fila(g, 11, 0, QStringLiteral("Pers.Contacto"), pcontacto, 3);
    g->setColumnStretch(3, 1);
    // Row 12 takes the spare height, so the rows stay packed at the top.
    g->setRowStretch(12, 1);

    auto *telefonos = new QGroupBox(QStringLiteral(" Teléfonos "));
    auto *gt = new QGridLayout(telefonos);
    DBEdit *tel = caja(QStringLiteral("Telefono"), true);
    DBEdit *tel1 = caja(QStringLiteral("Telefono1"), true);
    DBEdit *tel2 = caja(QStringLiteral("Telefono2"), true);
    DBEdit *tel3 = caja(QStringLiteral("Telefono3"), true);
    DBEdit *fax = caja(QStringLiteral("Fax"), true);
    fila(gt, 0, 0, QStringLiteral("Tel #1"), tel);
    fila(gt, 1, 0, QStringLiteral("Tel #2"), tel1);
    fila(gt, 2, 0, QStringLiteral("Tel #3"), tel2);
    fila(gt, 3, 0, QStringLiteral("Tel #4"), tel3);
    fila(gt, 4, 0, QStringLiteral("Fax"), fax);

    auto *observaciones = new QGroupBox(QStringLiteral("Observaciones"));
    auto *go = new QVBoxLayout(observaciones);
    notas = new DBMemo(tabla(), QStringLiteral("Notas"));
    notas->setObjectName(QStringLiteral("Notas"));
    // Tab leaves the memo instead of typing a tab, so the memo can close the tab order.
    notas->setTabChangesFocus(true);
    go->addWidget(notas);

    auto *derecha = new QVBoxLayout;
    derecha->addWidget(telefonos);
    derecha->addWidget(observaciones, 1);
    auto *layout = new QHBoxLayout(pagina);
    // The left grid and the right column share the width in a 3 to 2 ratio.
    layout->addLayout(g, 3);
    layout->addLayout(derecha, 2);

    // The order starts at codigo and ends at notas; 19 widgets take 18 setTabOrder calls.
    QWidget *orden[] = {codigo, nombre, razon, cif, domicilio, poblacion, cpostal, provincia, pais,
                        email, url, tipoc, pcontacto, tel, tel1, tel2, tel3, fax, notas};
    for (std::size_t i = 1; i < std::size(orden); ++i)
        setTabOrder(orden[i - 1], orden[i]);
    return pagina;
}
