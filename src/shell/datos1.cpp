/*
 * Builds the companies table on the shared folder's alias, gives it its data source and opens it
 * at construction.
 */
#include "datos1.h"

#include "datos.h"

Tdm2 *dm2 = nullptr;

Tdm2::Tdm2() : m_empresas(std::make_unique<engine::Table>())
{
    empresas = m_empresas.get();
    empresas->setObjectName(QStringLiteral("empresas"));
    empresas->setDatabaseName(aliascompartida);
    empresas->setTableName(QStringLiteral("empresas.db"));
    m_dsempresas = std::make_unique<TDataSource>(QStringLiteral("dsempresas"), empresas);
    dsempresas = m_dsempresas.get();
    empresas->open();
}

Tdm2::~Tdm2()
{
    // The data source is freed before the table it points at.
    m_dsempresas.reset();
    m_empresas.reset();
}
