// The issued-invoices report's pages, every text and line at its place in
// its font, stay as they were laid out before the report engine measured
// and found its cells once per item: long names cut with an ellipsis, three
// series with their totals, the lines of further VAT bases, empty amounts,
// a credit invoice and several pages.
#include "informesfixture.h"

#include "reports/frascli.h"

#include "shell/datos.h"

#include "printing/reportengine.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLineEdit>

using informestest::InformesTest;

namespace {

class PaginasFacturasEmitidasTest : public InformesTest {
protected:
    void SetUp() override
    {
        InformesTest::SetUp();
        parametros();
        for (int c = 1; c <= 5; ++c)
            fila(dm1->cli, {{"Codigo", c}, {"Nombre", QString("INQUILINO %1").arg(c)}});
        fila(dm1->vivien, {{"Codigo", 7}, {"Descipcion", "PISO MAYOR 12"}});
        fila(dm1->vivien, {{"Codigo", 9},
                           {"Descipcion", "LOCAL COMERCIAL ESQUINA PLAZA MAYOR CON CALLE SOL"}});
        for (int k = 0; k < 90; ++k) {
            QVariantMap v{{"Serie", QString(QChar(u'A' + k % 3))}, {"Albaran", 1000 + k}, {"Cliente", 1 + k % 5},
                          {"Nombre", k % 4 ? QString("INQUILINO %1").arg(k)
                                           : QString("ADMINISTRACIONES Y GESTIONES INMOBILIARIAS %1 SL").arg(k)},
                          {"Fecha", QDate(2026, 1 + k % 12, 1 + k % 28)}, {"Base1", k == 17 ? -250.5 : 100.0 + k * 13.37},
                          {"Iva1", 21}, {"Inmueble", k % 2 ? 7 : 9}};
            if (k % 5)
                v.insert("Base0", k % 3 ? 0.0 : 12.5);
            if (k % 7 == 0) {
                v.insert("Base2", 40.0 + k);
                v.insert("Iva2", 10);
            }
            if (k % 11 == 0) {
                v.insert("Base3", 9.95);
                v.insert("Iva3", 4);
            }
            if (k % 4 == 1) {
                v.insert("Birpf", 100.0 + k);
                v.insert("Re1", 19);
            }
            fila(dm1->alb, v);
        }
    }
};

TEST_F(PaginasFacturasEmitidasTest, CadaTextoEnSuSitio)
{
    Tclifras d;
    d.show();
    QApplication::processEvents();
    d.setSerie(4);
    d.desdefecha->setText("01/01/2026");
    d.hastafecha->setText("31/12/2026");
    ASSERT_TRUE(d.consultar());
    Report r = d.informe();
    PrepareOptions o;
    o.now = QDateTime(QDate(2026, 12, 15), QTime(10, 30));
    const PreparedReport p = prepareReport(r, o);
    QByteArray todo;
    for (const PreparedPage &pagina : p.pages) {
        todo += "page\n";
        for (const PageItem &i : pagina.items)
            todo += QString("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10\n")
                        .arg(int(i.kind))
                        .arg(i.rect.x(), 0, 'f', 3)
                        .arg(i.rect.y(), 0, 'f', 3)
                        .arg(i.rect.width(), 0, 'f', 3)
                        .arg(i.rect.height(), 0, 'f', 3)
                        .arg(i.font.pointSize)
                        .arg(i.font.bold)
                        .arg(int(i.alignment))
                        .arg(i.penWidth)
                        .arg(i.text)
                        .toUtf8();
    }
    EXPECT_EQ(p.pageCount(), 4);
    EXPECT_TRUE(todo.contains("ADMINISTRACIONES Y GESTION\u2026"));
    EXPECT_TRUE(todo.contains("TOTAL SERIE"));
    // The pages as the engine laid them out before.
    EXPECT_EQ(QCryptographicHash::hash(todo, QCryptographicHash::Md5).toHex(), "19bdd97584cc08cee21219e3f3850ac9")
        << todo.constData();
}

} // namespace
