// Subaccount codes of tenants and suppliers.
#include "cobrosfixture.h"

#include "billing/cuentascontables.h"

namespace {

using cobrostest::CobrosTest;

// Only the last test uses this fixture, since it needs the company's settings table.
class CuentasContablesTest : public CobrosTest {};

TEST(CuentasContables, Reglas)
{
    struct Caso {
        int n;
        double numero;
        QString caja;
        QString prefijo;
        QString cliente;
        QString proveedor;
    };
    // Case 1: the 9-digit cash account pads tenant 25 to 430000025, and prefix 400 pads supplier 7
    // to 400000007. With an empty caja nothing is padded (4325). In case 5 the number is wider
    // than the width and is kept whole.
    const Caso casos[] = {
        {1, 25, "570000000", "400", "430000025", "400000007"},
        {2, 25, "", "400", "4325", "4007"},
        {3, 25, "5700000000", "400", "4300000025", "4000000007"},
        {4, 25, "570000000000", "410", "430000000025", "410000000007"},
        {5, 123456789012.0, "570000000", "400", "43123456789012", "400000007"},
        {6, 0, "5700", "40", "4300", "4007"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(cuentacliente(c.numero, c.caja), c.cliente);
        EXPECT_EQ(cuentaproveedor(7, c.caja, c.prefijo), c.proveedor);
    }
}

TEST(CuentasContables, TextoSinExponente)
{
    EXPECT_EQ(textonumero(25), "25");
    EXPECT_EQ(textonumero(1e15), "1000000000000000");
    // Beyond double precision the text keeps the double's significant digits and fills with zeros,
    // never using an exponent.
    EXPECT_EQ(textonumero(12345678901234567890.0), "12345678901234567000");
    EXPECT_EQ(textonumero(2.5), "2.5");
    EXPECT_EQ(textonumero(-0.0), "0");
}

TEST_F(CuentasContablesTest, LeeLosAjustesDeLaEmpresa)
{
    // With no settings row the result matches case 2's empty caja, unpadded.
    EXPECT_EQ(cuentacliente(25), "4325");   // no settings record yet
    ajustescontables("570000000", "400");
    EXPECT_EQ(cuentacliente(25), "430000025");
    EXPECT_EQ(cuentaproveedor(7), "400000007");
    ajustescontables("5700000000", "400");
    EXPECT_EQ(cuentacliente(25), "4300000025");
    EXPECT_EQ(cuentaproveedor(7), "4000000007");
}

} // namespace
