/*
 * Builds the shared-folder module Tdm3: the users, options and rights tables, each a
 * self-refreshing table on the shared alias with its data source. Rights look up option titles in
 * options, and missing option titles are added to the shared database before the three tables
 * open.
 */
#include "datos2.h"

#include "datos.h"
#include "tablas.h"

#include "engine/engineerror.h"
#include "engine/session.h"

Tdm3 *dm3 = nullptr;

namespace {

// The table is returned closed, so the constructor can set lookups and complete the options first.
std::unique_ptr<TSelfRefreshTable> tablacompartida(const QString &name, const QString &file)
{
    auto t = std::make_unique<TSelfRefreshTable>();
    t->setObjectName(name);
    t->setDatabaseName(aliascompartida);
    t->setTableName(file);
    return t;
}

} // namespace

Tdm3::Tdm3()
    : m_usuarios(tablacompartida(QStringLiteral("usuarios"), QStringLiteral("usuarios.db"))),
      m_opciones(tablacompartida(QStringLiteral("opciones"), QStringLiteral("opciones.db"))),
      m_derechos(tablacompartida(QStringLiteral("derechos"), QStringLiteral("derechos.DB")))
{
    usuarios = m_usuarios.get();
    opciones = m_opciones.get();
    derechos = m_derechos.get();
    m_dsusuarios = std::make_unique<TDataSource>(QStringLiteral("dsusuarios"), usuarios);
    m_dsopciones = std::make_unique<TDataSource>(QStringLiteral("dsopciones"), opciones);
    m_dsderechos = std::make_unique<TDataSource>(QStringLiteral("dsderechos"), derechos);
    dsusuarios = m_dsusuarios.get();
    dsopciones = m_dsopciones.get();
    dsderechos = m_dsderechos.get();
    derechos->setLookupSource(QStringLiteral("opciones"), opciones);
    // Option titles added by a newer program reach an existing folder too.
    try {
        tablas::completaopciones(*engine::Session::instance().database(aliascompartida));
    } catch (const engine::EngineError &) {
    }
    usuarios->open();
    opciones->open();
    derechos->open();
}

Tdm3::~Tdm3()
{
    // Tables close in reverse of their opening order; a failed close is cancelled and retried, and
    // a second failure is swallowed, so the destructor never throws.
    for (TSelfRefreshTable *t : {derechos, opciones, usuarios}) {
        try {
            t->close();
        } catch (...) {
            try {
                t->cancel();
                t->close();
            } catch (...) {
            }
        }
    }
}
