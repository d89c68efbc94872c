/*
 * Builds a postal record dialog from a Campos description: a key box and an upper-case name box
 * bound to the given table, plus a postal-code row only when campocp is named. Whether the key box
 * shows is settled on the first show, once the table's state is known. Closing goes through
 * cierraficha, and the name box gets the focus back when an accept is refused.
 */
#include "dlgpostal.h"

#include "shell/ventanas.h"

#include "engine/table.h"
#include "forms/dbedit.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TDlgPostal::TDlgPostal(engine::Table *tabla, const Campos &campos, QWidget *parent)
    : TWndDatos(parent)
{
    setTablaficha(tabla);
    setWindowTitle(campos.caption);
    m_clave = new DBEdit(tabla, campos.campoclave);
    m_clave->setObjectName(campos.campoclave);
    // A maxclave of 0 or less leaves the key box without a character limit; maxcp works the same
    // way for the postal code.
    if (campos.maxclave > 0)
        m_clave->setMaxChars(campos.maxclave);
    // About eight average characters plus 14 pixels wide.
    m_clave->setMaximumWidth(m_clave->fontMetrics().averageCharWidth() * 8 + 14);
    m_etiqueta = new QLabel(campos.textoclave);
    m_etiqueta->setBuddy(m_clave);
    m_nombre = new DBEdit(tabla, campos.camponombre);
    m_nombre->setObjectName(campos.camponombre);
    m_nombre->setUpperCase(true);

    auto *g = new QGridLayout;
    g->addWidget(m_etiqueta, 0, 0);
    g->addWidget(m_clave, 0, 1);
    auto *ln = new QLabel(campos.textonombre);
    ln->setBuddy(m_nombre);
    g->addWidget(ln, 1, 0);
    g->addWidget(m_nombre, 1, 1, 1, 2);
    if (!campos.campocp.isEmpty()) {
        auto *cp = new DBEdit(tabla, campos.campocp);
        cp->setObjectName(campos.campocp);
        if (campos.maxcp > 0)
            cp->setMaxChars(campos.maxcp);
        cp->setMaximumWidth(cp->fontMetrics().averageCharWidth() * 8 + 14);
        auto *lc = new QLabel(QStringLiteral("C.Postal"));
        lc->setBuddy(cp);
        g->addWidget(lc, 2, 0);
        g->addWidget(cp, 2, 1);
    }
    // Column 2 holds nothing of its own but stretches, so the key and postal boxes keep their
    // width while the name box, spanning columns 1 and 2, takes the rest.
    g->setColumnStretch(2, 1);
    auto *layout = new QVBoxLayout(cuerpo());
    layout->setContentsMargins(10, 10, 10, 4);
    layout->addLayout(g);
    layout->addStretch();
    resize(440, 170);
}

TDlgPostal::~TDlgPostal() = default;

void TDlgPostal::showEvent(QShowEvent *event)
{
    TWndDatos::showEvent(event);
    // Only the first show sets things up, so showing the dialog again does not move the focus.
    if (m_mostrado)
        return;
    m_mostrado = true;
    // A table in insert state means a new row, whose key box and label are hidden; for a stored
    // row they show, but the box stays disabled.
    const bool nuevo = tablaficha() && tablaficha()->state() == engine::DatasetState::Insert;
    m_etiqueta->setVisible(!nuevo);
    m_clave->setVisible(!nuevo);
    m_clave->setEnabled(false);
    m_nombre->setFocus(Qt::OtherFocusReason);
}

bool TDlgPostal::FormCloseQuery()
{
    const bool puede = cierraficha(this, tablaficha());
    // The name box is refocused only when an accept was refused; a refused cancel leaves the focus
    // where it is.
    if (!puede && resultadomodal() == QDialog::Accepted)
        m_nombre->setFocus(Qt::OtherFocusReason);
    return puede;
}
