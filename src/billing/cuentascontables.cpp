#include "cuentascontables.h"

#include "shell/datos.h"

#include "engine/field.h"

#include <QLocale>

namespace {

QString relleno(const QString &prefijo, double numero, qsizetype longitud)
{
    const QString texto = textonumero(numero);
    return prefijo + texto.rightJustified(longitud - prefijo.size(), QLatin1Char('0'));
}

// A field of the settings record, empty when the table has no record.
QString ajuste(const QString &campo)
{
    if (!dm1 || !dm1->conta || !dm1->conta->isActive() || dm1->conta->isEmpty())
        return {};
    QString valor = dm1->conta->fieldByName(campo).asString();
    // Blanks after the text are padding, as the fixed-width fields of the
    // accounting package read them.
    while (valor.endsWith(QLatin1Char(' ')))
        valor.chop(1);
    return valor;
}

} // namespace

QString textonumero(double numero)
{
    if (numero == 0)
        return QStringLiteral("0");
    return QString::number(numero, 'f', QLocale::FloatingPointShortest);
}

QString cuentacliente(double cliente, const QString &caja)
{
    return relleno(QStringLiteral("43"), cliente, caja.size());
}

QString cuentaproveedor(double proveedor, const QString &caja, const QString &prefijo)
{
    return relleno(prefijo, proveedor, caja.size());
}

QString cuentacliente(double cliente)
{
    return cuentacliente(cliente, ajuste(QStringLiteral("CAJA")));
}

QString cuentaproveedor(double proveedor)
{
    return cuentaproveedor(proveedor, ajuste(QStringLiteral("CAJA")), ajuste(QStringLiteral("PROVEEDORES")));
}
