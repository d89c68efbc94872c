// The company of the tests with its program folder, for the tests of invoice
// printing and the invoices browse.
#pragma once

#include "empresatest.h"

namespace impresiontest {

class ImpresionTest : public empresatest::ProgramaTest {
protected:
    // Company parameters, one tenant (1) with its e-mail, one property (7)
    // and invoice A125 with two lines at 21 % and 10 % VAT.
    void facturaejemplo();
};

using empresatest::cuandoaparezca;

} // namespace impresiontest
