/*
 * Shows the user that dm3->usuarios is on, as two read-only fields, and the rows of dm3->derechos
 * in a grid with the option, its title and six check-box columns, one for each right. The Activar
 * and Desactivar buttons both run marcartodos. It walks every derechos row and writes one value,
 * "S" or "N", into all six right fields, then puts the grid back on the first row.
 */
#include "derechosdlg.h"

#include "datos2.h"

#include "engine/field.h"
#include "forms/dbedit.h"
#include "forms/dbgrid.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds a grid column that draws field letra as a check box. The option and title columns stay
// plain text.
GridColumn casilla(const QString &letra, const QString &titulo, int ancho)
{
    GridColumn c(letra, titulo, ancho);
    c.checkBox = true;
    return c;
}

} // namespace

Tdlgderechos::Tdlgderechos(QWidget *parent)
    : QDialog(parent)
    , DBGrid1(new DBGrid)
    , activar(new QPushButton(QStringLiteral("&Activar ")))
    , desactivar(new QPushButton(QStringLiteral("&Desactivar")))
{
    setObjectName(QStringLiteral("dlgderechos"));
    setWindowTitle(QStringLiteral("Derechos de usuarios"));

    auto *codigo = new DBEdit(dm3->usuarios, QStringLiteral("Codigo"));
    codigo->setObjectName(QStringLiteral("codigo"));
    codigo->setDataReadOnly(true);
    codigo->setMaximumWidth(80);
    auto *nombre = new DBEdit(dm3->usuarios, QStringLiteral("Usuario"));
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setDataReadOnly(true);

    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataset(dm3->derechos);
    // The widths in characters, wide enough for the title to be read.
    const QFontMetrics medida = DBGrid1->horizontalHeader()->fontMetrics();
    auto ancho = [this, &medida](int caracteres, const QString &titulo) {
        return std::max(DBGrid1->pixelsForChars(caracteres), medida.horizontalAdvance(titulo) + 14);
    };
    DBGrid1->setColumns({
        GridColumn(QStringLiteral("Opcion"), QStringLiteral("Opcion"), ancho(6, QStringLiteral("Opcion"))),
        GridColumn(QStringLiteral("TITULO"), QStringLiteral("Titulo"), ancho(30, QStringLiteral("Titulo"))),
        casilla(QStringLiteral("V"), QStringLiteral("Ver rejila"), ancho(8, QStringLiteral("Ver rejila"))),
        casilla(QStringLiteral("M"), QStringLiteral("Modificar-Añadir"), ancho(12, QStringLiteral("Modificar-Añadir"))),
        casilla(QStringLiteral("B"), QStringLiteral(" Suprimir "), ancho(7, QStringLiteral(" Suprimir "))),
        casilla(QStringLiteral("F"), QStringLiteral("Ver ficha "), ancho(11, QStringLiteral("Ver ficha "))),
        casilla(QStringLiteral("E"), QStringLiteral("Especiales"), ancho(8, QStringLiteral("Especiales"))),
        casilla(QStringLiteral("I"), QStringLiteral("Imprimir"), ancho(5, QStringLiteral("Imprimir"))),
    });
    DBGrid1->setRowSelect(false);

    activar->setObjectName(QStringLiteral("activar"));
    desactivar->setObjectName(QStringLiteral("desactivar"));
    // If these were auto-default, Enter pressed while editing the grid could press Activar and
    // overwrite every right of the user.
    activar->setAutoDefault(false);
    desactivar->setAutoDefault(false);
    connect(activar, &QPushButton::clicked, this, &Tdlgderechos::activarClick);
    connect(desactivar, &QPushButton::clicked, this, &Tdlgderechos::desactivarClick);

    auto *cabecera = new QGridLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Código usuario")), 0, 0);
    cabecera->addWidget(codigo, 0, 1);
    cabecera->addWidget(new QLabel(QStringLiteral("Nombre")), 0, 2);
    cabecera->addWidget(nombre, 0, 3);
    cabecera->setColumnStretch(3, 1);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(activar);
    botones->addWidget(desactivar);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(cabecera);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(botones);
    resize(820, 480);
}

void Tdlgderechos::activarClick()
{
    marcartodos(QStringLiteral("S"));
}

void Tdlgderechos::desactivarClick()
{
    marcartodos(QStringLiteral("N"));
}

void Tdlgderechos::marcartodos(const QString &valor)
{
    engine::Dataset *derechos = dm3->derechos;
    // The grid does not redraw once per row while the cursor walks the whole table; every exit
    // path turns the controls back on.
    derechos->disableControls();
    try {
        // Each row is put in edit, changed in all six fields and posted before next() moves on, so
        // no edit is open between rows.
        for (derechos->first(); !derechos->eof(); derechos->next()) {
            derechos->edit();
            for (const char *letra : {"V", "M", "B", "F", "E", "I"})
                (*derechos)[QString::fromLatin1(letra)].setAsString(valor);
            derechos->post();
        }
    } catch (...) {
        if (derechos->isEditing())
            derechos->cancel();
        derechos->enableControls();
        throw;
    }
    derechos->enableControls();
    // The loop leaves the cursor at eof, so it goes back to the first row.
    derechos->first();
}
