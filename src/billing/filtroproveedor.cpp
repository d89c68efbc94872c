/*
 * Reads the supplier filter box as a number and, through dm1->pro, either refuses an unknown code
 * or writes the code and the supplier's name back into the two boxes.
 */
#include "filtroproveedor.h"

#include "shell/datos.h"

#include "engine/table.h"
#include "forms/uiservices.h"

#include <QLineEdit>

const QString todosproveedores = QStringLiteral("TODOS LOS PROVEEDORES");

int numerocaja(const QLineEdit *caja, bool *ok)
{
    bool valido = false;
    // The text is trimmed first: " 12 " gives 12, while "abc" gives 0 with ok set to false.
    const int n = caja->text().trimmed().toInt(&valido);
    if (ok)
        *ok = valido;
    return valido ? n : 0;
}

std::optional<int> proveedorfiltro(QLineEdit *codigo, QLineEdit *nombre)
{
    const int proveedor = numerocaja(codigo);
    // Zero also covers an empty box and one that is not a number, so each of these shows every
    // supplier.
    if (proveedor == 0) {
        codigo->setText(QStringLiteral("0"));
        nombre->setText(todosproveedores);
        return 0;
    }
    engine::Table *pro = dm1->pro;
    // A null lookup means no supplier has this code; the boxes are then left as the user typed
    // them.
    if (pro->lookup(QStringLiteral("CODIGO"), proveedor, QStringLiteral("CODIGO")).isNull()) {
        showMessage(QStringLiteral("Proveedor inexistente"));
        return std::nullopt;
    }
    // The box is rewritten in normal form: "007" becomes "7".
    codigo->setText(QString::number(proveedor));
    nombre->setText(pro->lookup(QStringLiteral("CODIGO"), proveedor, QStringLiteral("NOMBRE")).toString());
    return proveedor;
}
