// The company of the tests with the windows registered as at start-up and
// two decimals, for the tests of client invoices.
#pragma once

#include "empresatest.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

namespace facturastest {

class FacturasTest : public empresatest::EmpresaTest {
protected:
    void SetUp() override;

    // Sets fields of the parameters row.
    static void parametros(const QVariantMap &values);
    // Rows of a company table read through a cursor of its own, ordered by
    // the fields given: each row as field -> value.
    static QList<QVariantMap> filas(const QString &tabla, const QString &orden = QString());
};

// Runs action on the next modal window to appear (once it is active) that
// inherits clase (any class when null).
inline void cuandoaparezca(std::function<void(QWidget *)> action, const char *clase = nullptr)
{
    if (clase)
        empresatest::cuandoaparezca(clase, std::move(action));
    else
        empresatest::cuandoaparezca(std::move(action));
}

} // namespace facturastest
