// The company of the tests with the billing windows registered, for the
// tests of collections, the cash book and the accounts.
#pragma once

#include "empresatest.h"

#include <QString>

namespace cobrostest {

class CobrosTest : public empresatest::EmpresaTest {
protected:
    void SetUp() override;

    // The accounting settings record with CAJA and PROVEEDORES.
    static void ajustescontables(const QString &caja, const QString &proveedores);
};

using empresatest::cuandoaparezca;
using empresatest::textopdf;

} // namespace cobrostest
