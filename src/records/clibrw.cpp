/*
 * Builds the tenants browse from a TBrwRegistro configuration over dm1->cli, with a digit-prefix
 * code search, the navigator shown, and the picked code stored in selcliente. It adds a
 * copy-to-clipboard button to the toolbar. A new tenant starts from the code and province held in
 * dm1->params. Deleting a tenant also removes the tenant's details through
 * borrardetallesinquilino.
 */
#include "clibrw.h"

#include "documentos.h"

#include "clidlg1.h"
#include "inquilino.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/field.h"
#include "forms/application.h"
#include "forms/dbgrid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QToolButton>

namespace {

TBrwRegistro::Config configuracion()
{
    TBrwRegistro::Config c;
    c.tabla = dm1->cli;
    c.titulo = QStringLiteral("Inquilinos");
    c.entradas = {QStringLiteral("Codigo"), QStringLiteral("Nombre")};
    c.indicenombre = QStringLiteral("INOMBRE");
    GridColumn codigo(QStringLiteral("Codigo"), QString(), 70);
    // The code column is left-aligned.
    codigo.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    c.columnas = {codigo, GridColumn(QStringLiteral("Nombre"), QString(), 280),
                  GridColumn(QStringLiteral("TELEFONO"), QString(), 100),
                  GridColumn(QStringLiteral("FAX"), QString(), 100),
                  GridColumn(QStringLiteral("EMAIL"), QString(), 200)};
    c.busqueda = BusquedaCodigo::Digitos;
    c.navegador = true;
    c.seleccion = [](const engine::Field &f) { selcliente = f.asFloat(); };
    return c;
}

// Two sheets: copy.
QIcon iconocopiar()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(3.5, 3.5, 11, 14));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9.5, 7.5, 11, 14));
    p.setPen(QPen(QColor(120, 120, 120), 1));
    for (int y = 11; y < 20; y += 3)
        p.drawLine(QPointF(11.5, y), QPointF(18.5, y));
    return QIcon(pixmap);
}

} // namespace

Tbrwcli::Tbrwcli(QWidget *parent)
    : TBrwRegistro(configuracion(), parent)
{
    // The button returned by anadirboton is wired to copiarClick, and the window opens at 800 by
    // 450.
    copiar = anadirboton(QStringLiteral("copiar"), QStringLiteral("Copiar al portapapeles"), iconocopiar());
    connect(copiar, &QToolButton::clicked, this, &Tbrwcli::copiarClick);
    resize(800, 450);
}

Tbrwcli::~Tbrwcli() = default;

bool Tbrwcli::nuevoClick()
{
    const bool hecho = TBrwRegistro::nuevoClick();
    // The grid takes the focus back whether the new record was saved or not.
    DBGrid1->setFocus();
    return hecho;
}

void Tbrwcli::proponer()
{
    // The browse is switched to the code order before the row is appended.
    ordencodigo();
    const QString provincia = dm1->params->fieldByName(QStringLiteral("PROVINCIA")).asString();
    const double numero = dm1->params->fieldByName(QStringLiteral("CLIENTE")).asFloat();
    engine::Table *cli = tablaregistro();
    // The new row takes its code from the parameters' CLIENTE field. The province is written to
    // both PROVINCIA and PRB.
    cli->append();
    cli->fieldByName(QStringLiteral("Codigo")).setAsFloat(numero);
    cli->fieldByName(QStringLiteral("PROVINCIA")).setAsString(provincia);
    cli->fieldByName(QStringLiteral("PRB")).setAsString(provincia);
}

void Tbrwcli::abrirficha()
{
    abrirdialogo<Tdlgcli1>();
}

void Tbrwcli::copiarClick()
{
    try {
        // With no tenants, the clipboard keeps what it had.
        if (tablaregistro()->isEmpty())
            return;
        QGuiApplication::clipboard()->setText(textocopiar(*tablaregistro()));
    } catch (...) {
        Application::showException(std::current_exception());
    }
}

bool Tbrwcli::borrarClick()
{
    engine::Table *cli = tablaregistro();
    double codigo = 0;
    // The code is read before the base delete, because after the delete the position is adjusted
    // onto another row. When no row is chosen the code stays 0.
    if (!Application::attempt([&] {
            if (registroelegido(cli))
                codigo = cli->fieldByName(QStringLiteral("Codigo")).asFloat();
            return true;
        }))
        return false;
    // The details are removed only when the base delete went through. If it was refused or failed,
    // they are left in place.
    if (!TBrwRegistro::borrarClick())
        return false;
    try {
        borrardetallesinquilino(*dm1->dclientes, *dm1->inciden, codigo, carpetadocumentos());
    } catch (...) {
        // A failure while removing the details is shown, but the click still returns true because
        // the tenant row is already gone.
        Application::showException(std::current_exception());
    }
    return true;
}
