// The company of the collections fixture with suppliers, properties, expense
// groups and payment forms of each kind, and small helpers that store
// supplier invoices, pending payments and payments, for the tests of the
// supplier invoices and their payments.
#pragma once

#include "cobrosfixture.h"

#include "billing/pagos.h"

#include "shell/datos.h"
#include "shell/globales.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace pagostest {

// Payment forms: 1 cash (none of the plan types), 2 "F" 300 every 30 days,
// 3 "Z" 3 instalments every 30 days, 4 "P" 60 % at 0 days and 40 % at 30.
class PagosTest : public cobrostest::CobrosTest {
protected:
    void SetUp() override
    {
        cobrostest::CobrosTest::SetUp();
        dm1->params->first();
        dm1->params->edit();
        for (auto [campo, valor] : {std::pair{"IVAN", 21.0}, std::pair{"IVAR", 10.0}, std::pair{"IVAS", 4.0},
                                    std::pair{"Re1", 5.2}, std::pair{"Re2", 1.4}, std::pair{"Re3", 0.5}})
            dm1->params->fieldByName(QLatin1String(campo)).setAsFloat(valor);
        dm1->params->post();
        dm1->decimales();
        fila(dm1->pro, {{"CODIGO", 1}, {"NOMBRE", "FONTANERIA LOPEZ SL"}});
        fila(dm1->pro, {{"CODIGO", 2}, {"NOMBRE", "ELECTRICIDAD PEREZ"}});
        fila(dm1->pro, {{"CODIGO", 3}, {"NOMBRE", "SEGUROS DEL MEDITERRANEO"}});
        fila(dm1->vivien, {{"Codigo", 10}, {"Descipcion", "PISO C/ MAYOR 12"}});
        fila(dm1->vivien, {{"Codigo", 11}, {"Descipcion", "LOCAL AV. PUERTO 3"}});
        fila(dm1->congi, {{"Codigo", 1}, {"Des", "REPARACIONES"}, {"Contable", "622000001"}});
        fila(dm1->congi, {{"Codigo", 2}, {"Des", "SEGUROS"}, {"Contable", "625000001"}});
        fila(dm1->fpago, {{"Codigo", 1}, {"Nombre", "CONTADO"}, {"Tipo", "C"}, {"Caja", "S"}});
        fila(dm1->fpago, {{"Codigo", 2}, {"Nombre", "300 CADA 30 DIAS"}, {"Tipo", "F"},
                          {"Importefijo", 300}, {"Dias", 30}});
        fila(dm1->fpago, {{"Codigo", 3}, {"Nombre", "3 PLAZOS"}, {"Tipo", "Z"}, {"Plazos", 3}, {"Dias", 30}});
        fila(dm1->fpago, {{"Codigo", 4}, {"Nombre", "60/40"}, {"Tipo", "P"}, {"Porcenapla1", 60},
                          {"Diasapla1", 0}, {"Porcenapla2", 40}, {"Diasapla2", 30}});
        fila(dm1->cta, {{"CODIGO", "572000001"}, {"NOMBRE", "BANCO"}});
        ultproveedor = ultgrupo = ultfpago = ultre1 = ultre2 = ultre3 = 0;
    }

    void TearDown() override
    {
        // Freeing one window may free others of the list: each is freed once.
        QList<QPointer<QWidget>> ventanas;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QMainWindow") || w->inherits("QDialog"))
                ventanas << w;
        for (const QPointer<QWidget> &w : ventanas)
            delete w.data();
        cobrostest::CobrosTest::TearDown();
    }

    // A new invoice stored as the dialog stores it (with its plan).
    static double factura(double proveedor, const QString &numero, double base, double fpago,
                          double inmueble = 0, const QDate &fecha = QDate(2026, 3, 1))
    {
        engine::Table *fpro = dm1->fpro;
        fpro->append();
        (*fpro)["PROVEEDOR"].setAsFloat(proveedor);
        (*fpro)["Nompro"].setAsString(dm1->pro->lookup("CODIGO", proveedor, "NOMBRE").toString());
        (*fpro)["FACTURA"].setAsString(numero);
        (*fpro)["Fecha"].setValue(fecha);
        (*fpro)["Fechafra"].setValue(fecha);
        (*fpro)["Vto"].setValue(fecha.addDays(15));
        for (const char *importe : {"Base2", "Base3", "Cuotai1", "Cuotai2", "Cuotai3", "Cuotar1",
                                    "Cuotar2", "Cuotar3", "Baseexe", "Retencion"})
            (*fpro)[importe].setAsFloat(0);
        (*fpro)["Base1"].setAsFloat(base);
        (*fpro)["Iva1"].setAsFloat(0);
        (*fpro)["Fpago"].setAsFloat(fpago);
        (*fpro)["Pagada"].setAsString("N");
        if (inmueble != 0)
            (*fpro)["Inmueble"].setAsFloat(inmueble);
        EXPECT_TRUE(guardarfraprov(*fpro, std::nullopt));
        return (*fpro)["Orden"].asFloat();
    }

    static engine::Database &db() { return dm1->fpro->database(); }
    static int cuenta(const QString &sql, const QVariantList &valores = {})
    {
        return db().scalar(sql, valores).toInt();
    }
    // Pending amounts of an invoice in due order, "150.00;100.00".
    static QString pendientes(double proveedor, const QString &numero)
    {
        engine::Table t;
        t.setDatabaseName(dm1->penp->databaseName());
        t.setTableName("Pendientep.DB");
        t.setIndexName("pencli");
        t.open();
        QStringList lista;
        for (t.first(); !t.eof(); t.next())
            if (t["Proveedor"].asFloat() == proveedor && t["Factura"].asString() == numero)
                lista << QString::number(t["Pendiente"].asFloat(), 'f', 2);
        return lista.join(';');
    }
    static void escribir(QLineEdit *caja, const QString &texto)
    {
        caja->setFocus();
        caja->selectAll();
        QTest::keyClicks(caja, texto);
    }
};

// Runs action on the next modal window to appear, made the active window
// first (the offscreen platform does not always activate it by itself).
inline void alaparecer(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (!modal->isActiveWindow()) {
            QApplication::setActiveWindow(modal);
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

} // namespace pagostest
