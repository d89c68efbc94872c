/*
 * Tests precedeentab against a form whose tab order differs from its layout order: fecha, codigo
 * (DBEdit8), nombre (DBEdit10), cancelar. The cases show it is true only when a widget whose
 * object name matches, ignoring case, comes before the control in tab order, and false for later
 * widgets, the control itself, unknown names and a null control.
 */
#include "forms/tabulacion.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(Precedeentab, LooksOnlyBeforeTheControlInTabOrder)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *codigo = new QLineEdit;
    codigo->setObjectName("DBEdit8");
    auto *nombre = new QLineEdit;
    nombre->setObjectName("DBEdit10");
    auto *fecha = new QLineEdit;
    fecha->setObjectName("fecha");
    auto *cancelar = new QPushButton("Cancelar");
    cancelar->setObjectName("cancelar");
    for (QWidget *w : {static_cast<QWidget *>(codigo), static_cast<QWidget *>(nombre),
                       static_cast<QWidget *>(fecha), static_cast<QWidget *>(cancelar)})
        layout->addWidget(w);
    // The tab order differs from the creation order: fecha comes first.
    QWidget::setTabOrder(fecha, codigo);
    QWidget::setTabOrder(codigo, nombre);
    QWidget::setTabOrder(nombre, cancelar);

    struct Caso { int fila; QWidget *control; const char *nombre; bool esperado; };
    const Caso casos[] = {
        {1, nombre, "DBEdit8", true},
        {2, nombre, "dbedit8", true},
        {3, codigo, "DBEdit10", false},
        {4, codigo, "fecha", true},
        {5, fecha, "DBEdit8", false},
        {6, nombre, "DBEdit10", false},
        {7, cancelar, "nada", false},
        {8, nullptr, "DBEdit8", false},
    };
    // The row number is printed with each failure because the cases run in one loop without a
    // trace.
    for (const Caso &c : casos)
        EXPECT_EQ(precedeentab(c.control, c.nombre), c.esperado) << "fila " << c.fila;
}

} // namespace
