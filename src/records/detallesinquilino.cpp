/*
 * Builds the tenant's documents and incidents pages and gives the documents page a way to save the
 * tenant before it stores anything for it. descartar later undoes what those pages stored when a
 * new tenant's dialog is cancelled. m_nuevo is fixed once at construction, while m_guardado and
 * m_codigo record the tenant a page stored.
 */
#include "detallesinquilino.h"

#include "documentos.h"
#include "inquilino.h"
#include "paginadocumentos.h"
#include "paginaincidencias.h"

#include "shell/datos.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/application.h"

// m_nuevo reads cli's state here, so the object must be built while cli already holds the tenant
// the dialog opened on.
TDetallesInquilino::TDetallesInquilino(QWidget *paginadocumentos, QWidget *paginaincidencias,
                                       QObject *parent)
    : QObject(parent)
    , m_documentos(colocarpaginadocumentos(paginadocumentos, Propietario::Inquilino))
    , m_incidencias(colocarpaginaincidencias(paginaincidencias))
    , m_nuevo(dm1->cli->state() == engine::DatasetState::Insert)
{
    m_documentos->setGuardarpropietario([this] { return guardarinquilino(); });
}

TDetallesInquilino::~TDetallesInquilino() = default;

bool TDetallesInquilino::guardarinquilino()
{
    engine::Table *cli = dm1->cli;
    // A new tenant is posted through guardarinquilinonuevo with a callback that posts cli; a false
    // answer leaves m_guardado unset and refuses the page's save.
    if (cli->state() == engine::DatasetState::Insert) {
        if (!guardarinquilinonuevo(*cli, *dm1->params, [cli] {
                cli->post();
                return true;
            }))
            return false;
        m_guardado = true;
        // The stored number is kept so descartar can find the row again by Codigo.
        m_codigo = cli->fieldByName(QStringLiteral("Codigo")).asFloat();
        cli->edit();
        return true;
    }
    // An existing tenant being edited is posted and reopened, so its changes are stored before the
    // page adds rows.
    if (cli->isEditing()) {
        cli->post();
        cli->edit();
    }
    return true;
}

void TDetallesInquilino::descartar()
{
    if (!m_nuevo)
        return;
    engine::Table *cli = dm1->cli;
    try {
        if (m_guardado) {
            if (cli->isEditing())
                cli->cancel();
            if (cli->locate(QStringLiteral("Codigo"), m_codigo))
                cli->deleteRecord();
            borrardetallesinquilino(*dm1->dclientes, *dm1->inciden, m_codigo, carpetadocumentos());
            return;
        }
        // A tenant never stored only loses the incidents the page added, deleted in one
        // transaction by their Auto key.
        const QList<qint64> &anadidas = m_incidencias->anadidas();
        if (anadidas.isEmpty())
            return;
        engine::Table *inciden = dm1->inciden;
        engine::Database &database = inciden->database();
        {
            engine::Transaction transaccion(database);
            for (qint64 clave : anadidas)
                database.execute(QStringLiteral("DELETE FROM \"%1\" WHERE Auto = ?").arg(inciden->sqlName()),
                                 {clave});
            transaccion.commit();
        }
        if (!inciden->isEditing())
            inciden->refresh();
    } catch (...) {
        Application::showException(std::current_exception());
    }
}
