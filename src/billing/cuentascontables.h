// The subaccount codes of tenants and suppliers in the accounting package,
// built on the lengths and the supplier prefix of the accounting settings.
#pragma once

#include <QString>

// A number as its shortest decimal text, never with an exponent ("25",
// "1234567890123", "2.5").
QString textonumero(double numero);

// The tenant's subaccount: "43" + the number, left-padded with "0" to the
// length of the cash account (CAJA of the accounting settings) less two; a
// longer number is not cut. Reads the current record of dm1->conta.
QString cuentacliente(double cliente);
// The supplier's subaccount: the supplier prefix (PROVEEDORES) + the number,
// left-padded with "0" so that the whole code is as long as the cash account.
QString cuentaproveedor(double proveedor);

// The same rules on given settings, for callers that hold them already.
QString cuentacliente(double cliente, const QString &caja);
QString cuentaproveedor(double proveedor, const QString &caja, const QString &prefijo);
