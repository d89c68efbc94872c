/*
 * Builds a browse window of the letting records from one Config value and drives it: the
 * constructor sets up the caption, table, grid, indexes and navigator, and FormCreate chooses the
 * starting position. The index selector switches between the code order and the name order, and
 * the search box searches in whichever is in use. "Nuevo", "Editar" and "Suprimir" run through
 * Application::attempt, and each one hands the row to the member's abrirficha. A row that any
 * record listed in usos still refers to is refused before the user is asked to confirm the delete.
 */
#include "brwregistro.h"

#include "shell/globales.h"
#include "shell/ventanas.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"
#include "forms/dbgrid.h"
#include "forms/dbnavigator.h"
#include "forms/uiservices.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

TBrwRegistro::TBrwRegistro(const Config &config, QWidget *parent)
    : Twndbrowers(parent)
    , m_config(config)
{
    setWindowTitle(m_config.titulo);
    setTabla(m_config.tabla);
    DBGrid1->setColumns(m_config.columnas);
    setIndices(m_config.entradas);
    navegador->setVisible(m_config.navegador);
    // Hiding the navigator widget leaves its toolbar action visible, so the loop finds the action
    // holding the navigator and hides that too.
    if (!m_config.navegador) {
        // The toolbar holds the navigator through an action of its own.
        for (QAction *a : tbopciones->actions())
            if (tbopciones->widgetForAction(a) == navegador)
                a->setVisible(false);
    }
}

TBrwRegistro::~TBrwRegistro() = default;

void TBrwRegistro::FormCreate()
{
    Application::attempt([this] {
        // The range is cancelled before the base FormCreate runs, so the base starts on the whole
        // table. Without cancelarango the table keeps its range and is moved to its first row
        // afterwards.
        if (m_config.cancelarango)
            m_config.tabla->cancelRange();
        return true;
    });
    Twndbrowers::FormCreate();
    if (!m_config.cancelarango)
        Application::attempt([this] {
            m_config.tabla->first();
            return true;
        });
}

void TBrwRegistro::aplicarorden(int entrada)
{
    Application::attempt([&] {
        // Entry 0 is the code order and uses the table's primary order (empty index name). Entry 1
        // is the name order, through indicenombre. The titles are coloured to match, and any other
        // entry changes neither.
        if (entrada == 0) {
            m_config.tabla->setIndexName(QString());
            colorearorden(m_config.campocodigo, {m_config.camponombre});
        } else if (entrada == 1) {
            m_config.tabla->setIndexName(m_config.indicenombre);
            colorearorden(m_config.camponombre, {m_config.campocodigo});
        }
        return true;
    });
    Twndbrowers::aplicarorden(entrada);
}

void TBrwRegistro::ordencodigo()
{
    setIndiceactual(0);
}

void TBrwRegistro::buscar(const QString &texto)
{
    // Selector entry 1 means the name order, so the text is searched as a name. Otherwise it is
    // searched as a code, in the way m_config.busqueda says.
    buscarclave(*m_config.tabla, texto, indiceactual() == 1, m_config.busqueda);
}

void TBrwRegistro::guardarseleccion()
{
    // Without a seleccion callback the picker stores nothing.
    if (m_config.seleccion)
        m_config.seleccion(m_config.tabla->fieldByName(m_config.campocodigo));
}

void TBrwRegistro::proponer()
{
    m_config.tabla->append();
}

bool TBrwRegistro::nuevoClick()
{
    if (!Twndbrowers::nuevoClick())
        return false;
    // The row is proposed only after the base click allows it, and the record dialog opens on the
    // row in insert state.
    return Application::attempt([this] {
        proponer();
        abrirficha();
        return true;
    });
}

bool TBrwRegistro::editarClick()
{
    if (!Twndbrowers::editarClick())
        return false;
    return Application::attempt([this] {
        engine::Table *t = m_config.tabla;
        ajustaposicion(t);
        // On an empty table, after the position is adjusted, nothing is put in edit state and the
        // click reports false.
        if (t->isEmpty())
            return false;
        t->edit();
        abrirficha();
        return true;
    });
}

bool TBrwRegistro::borrarClick()
{
    if (!Twndbrowers::borrarClick())
        return false;
    return Application::attempt([this] {
        engine::Table *t = m_config.tabla;
        // The checks run in this order: a row must be chosen, no record may use it, and the user
        // must confirm. Only then is the row deleted and the position adjusted.
        if (!registroelegido(t))
            return false;
        // A row other records still name stays: deleting it would leave
        // them with a code whose name is gone, or with the name of a later
        // row that takes the same code.
        const QString uso = registroqueusa(t->database(), m_config.usos,
                                           t->fieldByName(m_config.campocodigo).value());
        if (!uso.isEmpty()) {
            showMessage(mensajeenuso(uso));
            return false;
        }
        if (!confirmaborrar())
            return false;
        t->deleteRecord();
        ajustaposicion(t);
        return true;
    });
}

bool TBrwRegistro::eventFilter(QObject *watched, QEvent *event)
{
    // Esc closes the window only when the key goes to the grid and esccierra is set. Any other
    // event goes to the base filter.
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress && m_config.esccierra
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        salirClick();
        return true;
    }
    return Twndbrowers::eventFilter(watched, event);
}
