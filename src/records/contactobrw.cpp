/*
 * Builds the contact browse on dm1->contactos with three orders: code, name through index nom, and
 * type then name through index tipnom. The third order shows a toolbar where a type code, typed in
 * or picked from the type browse, limits the table to a range on that code. Switching order
 * cancels the range and hides the panel. The type box is checked when it loses focus, through an
 * event filter, and new contacts are appended with the next code.
 */
#include "contactobrw.h"

#include "contactodlg.h"
#include "selectores.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

namespace {

TBrwRegistro::Config configuracion()
{
    TBrwRegistro::Config c;
    c.tabla = dm1->contactos;
    c.titulo = QStringLiteral("Contactos");
    // The three entries are indices 0, 1 and 2 in aplicarorden's switch, so the two must stay
    // aligned.
    c.entradas = {QStringLiteral("Código"), QStringLiteral("Nombre"), QStringLiteral("Categoria/Codigo")};
    c.indicenombre = QStringLiteral("nom");
    GridColumn codigo(QStringLiteral("Codigo"), QStringLiteral("Código"), 70);
    codigo.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    c.columnas = {codigo,
                  GridColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 240),
                  GridColumn(QStringLiteral("Telefono"), QStringLiteral("Tel #1"), 100),
                  GridColumn(QStringLiteral("Telefono1"), QStringLiteral("Tel #2"), 100),
                  GridColumn(QStringLiteral("Fax"), QStringLiteral("Fax"), 100),
                  GridColumn(QStringLiteral("Email"), QStringLiteral("E mail"), 200),
                  GridColumn(QStringLiteral("ntipoc"), QStringLiteral("Tipo"), 160)};
    c.busqueda = BusquedaCodigo::Digitos;
    c.navegador = true;
    return c;
}

} // namespace

Tbrwcontacto::Tbrwcontacto(QWidget *parent)
    : TBrwRegistro(configuracion(), parent)
{
    // The box starts at "0", which tipoExit treats as no type.
    tipo = new QLineEdit(QStringLiteral("0"));
    tipo->setObjectName(QStringLiteral("tipo"));
    tipo->setMaxLength(7);
    tipo->setMaximumWidth(70);
    tipo->setFocusPolicy(Qt::ClickFocus);   // Tab passes it by
    // The filter runs tipoExit when this box loses focus.
    tipo->installEventFilter(this);
    nombretipo = new QLineEdit;
    nombretipo->setObjectName(QStringLiteral("nombretipo"));
    nombretipo->setReadOnly(true);
    nombretipo->setFocusPolicy(Qt::NoFocus);
    nombretipo->setMinimumWidth(220);
    buscartipo = new QToolButton;
    buscartipo->setObjectName(QStringLiteral("buscartipo"));
    buscartipo->setText(QStringLiteral("Buscar Tipo contacto"));
    buscartipo->setToolTip(QStringLiteral("Buscar Tipo contacto"));

    paneltipo = new QToolBar(QStringLiteral("Tipo"));
    paneltipo->setObjectName(QStringLiteral("paneltipo"));
    paneltipo->setMovable(false);
    paneltipo->addWidget(new QLabel(QStringLiteral(" Tipo ")));
    paneltipo->addWidget(tipo);
    paneltipo->addWidget(nombretipo);
    paneltipo->addWidget(buscartipo);
    // The break puts the type panel on its own toolbar row.
    addToolBarBreak();
    addToolBar(paneltipo);
    paneltipo->setVisible(false);

    connect(buscartipo, &QToolButton::clicked, this, &Tbrwcontacto::buscartipoClick);
}

Tbrwcontacto::~Tbrwcontacto() = default;

void Tbrwcontacto::aplicarorden(int entrada)
{
    engine::Table *contactos = tablaregistro();
    try {
        contactos->cancelRange();   // another order drops a type filter
        switch (entrada) {
        case 0:
            contactos->setIndexName(QString());
            colorearorden(QStringLiteral("Codigo"), {QStringLiteral("Nombre"), QStringLiteral("Telefono")});
            break;
        case 1:
            contactos->setIndexName(QStringLiteral("nom"));
            colorearorden(QStringLiteral("Nombre"), {QStringLiteral("Codigo"), QStringLiteral("Telefono")});
            break;
        case 2:
            contactos->setIndexName(QStringLiteral("tipnom"));
            colorearorden(QStringLiteral("Nombre"), {QStringLiteral("Codigo"), QStringLiteral("Telefono")});
            // Entering the type order resets the panel to "0" with no name, and the range
            // cancelled above leaves the list unfiltered.
            tipo->setText(QStringLiteral("0"));
            nombretipo->clear();
            break;
        default:
            break;
        }
    } catch (...) {
        Application::showException(std::current_exception());
    }
    // Only known entries change the panel's visibility; the base order handling runs for any
    // entry.
    if (entrada >= 0 && entrada <= 2)
        paneltipo->setVisible(entrada == 2);
    Twndbrowers::aplicarorden(entrada);
}

void Tbrwcontacto::filtrartipo(double codigo)
{
    engine::Table *contactos = tablaregistro();
    // Reached only from the type panel, which is shown for the tipnom order, so a range of 3 to 3
    // keeps the contacts of type 3.
    contactos->setRange(codigo, codigo);
    contactos->first();
    // The list moves to its first row and focus returns to clave.
    clave->setFocus(Qt::OtherFocusReason);
}

void Tbrwcontacto::buscartipoClick()
{
    // Nothing happens when no type is chosen.
    if (!elegirtipocontacto())
        return;
    try {
        // The chosen type is dm1->tipoc's current record.
        const engine::Field &codigo = dm1->tipoc->fieldByName(QStringLiteral("Codigo"));
        tipo->setText(codigo.asString());
        nombretipo->setText(dm1->tipoc->fieldByName(QStringLiteral("Nombre")).asString());
        filtrartipo(codigo.asFloat());
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

void Tbrwcontacto::tipoExit()
{
    const QString texto = tipo->text().trimmed();
    // The code is checked only when the box holds something other than "0" and a type name is
    // already shown. Otherwise the name is cleared and the range is left as it is.
    if (texto == QLatin1String("0") || nombretipo->text().isEmpty()) {
        nombretipo->clear();
        return;
    }
    bool numero = false;
    const double codigo = texto.toDouble(&numero);
    // A non-number or unknown code refocuses the box through a zero-delay timer, after the current
    // focus change settles, and then shows the message.
    if (!numero || !dm1->tipoc->locate(QStringLiteral("Codigo"), codigo)) {
        QTimer::singleShot(0, tipo, [this] { tipo->setFocus(Qt::OtherFocusReason); });
        showMessage(QStringLiteral("Tipo de contacto"));
        return;
    }
    nombretipo->setText(dm1->tipoc->fieldByName(QStringLiteral("Nombre")).asString());
    filtrartipo(codigo);
}

bool Tbrwcontacto::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tipo && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus lost to another window or to a popup, such as the message box, does not rerun the
        // check. Returning false lets the box still receive the event.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            tipoExit();
        return false;
    }
    return TBrwRegistro::eventFilter(watched, event);
}

void Tbrwcontacto::proponer()
{
    // The next code is computed before the new row is appended, then written into it.
    ordencodigo();
    engine::Table *contactos = tablaregistro();
    const double codigo = siguientecodigo(*contactos);
    contactos->append();
    contactos->fieldByName(QStringLiteral("Codigo")).setAsFloat(codigo);
}

void Tbrwcontacto::abrirficha()
{
    abrirdialogo<Tdlgcontacto>();
}
