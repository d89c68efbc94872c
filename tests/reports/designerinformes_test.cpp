/*
 * Opens the invoice template shipped for series A in the report designer, over one invoice of
 * company data. The test checks that the loaded definition matches the file and that the alb
 * dataset offers its fields. It then edits one field item's mask through the property panel and
 * undoes the edit. It also checks that the narrowest property panel fits without sideways
 * scrolling, and opens a non-modal preview. Pictures of the designer, its panel and the preview
 * are saved along the way, and no user message may be raised.
 */
#include "generadorfixture.h"

#include "reports/designerinformes.h"
#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/plantillasdefecto.h"

#include "engine/table.h"
#include "printing/designercanvas.h"
#include "printing/designerdatasets.h"
#include "printing/designerproperties.h"
#include "printing/previewwindow.h"
#include "printing/reportfile.h"

#include "../support/capturas.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

namespace generadortest {
namespace {

class DisenadorTest : public GeneradorTest {
protected:
    void factura()
    {
        fila(dm1->params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"RAZONSOCIAL", "INMOBILIARIA PRUEBA, S.L."},
                           {"DIRECCION", "C/ COLON 12"}, {"CP", "46004"}, {"POBLACION", "VALENCIA"},
                           {"PROVINCIA", "VALENCIA"}, {"CIF", "B46123456"}, {"Ivasa", "S"}, {"Irpfa", "N"},
                           {"IVAN", 21}, {"IVAR", 10}, {"IVAS", 4}, {"Decimalesp", 2}, {"Decimalest", 2}});
        // decimales runs after the params row is written, so it reads the decimal settings just
        // inserted.
        dm1->decimales();
        fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}, {"CIF", "12345678Z"},
                        {"DOMICILIO", "C/ MAYOR 12, 3 B"}, {"POBLACION", "VALENCIA"}, {"CPOSTAL", "46001"},
                        {"PROVINCIA", "VALENCIA"}});
        fila(dm1->vivien, {{"Codigo", 7}, {"Descipcion", "PISO C/ MAYOR 12, 3 B"}});
        fila(dm1->lalb, {{"Serie", "A"}, {"Albaran", 125}, {"Numlin", 1}, {"Concepto", "ALQUILER LOCAL NOVIEMBRE"},
                         {"Cantidad", 1}, {"Precio", 1234.5}, {"Iva", 21}});
        // Invoice A/125 has a single line of 1234.5 at 21%, and both the header and the line carry
        // the same series and number.
        fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 125}, {"Fecha", QDate(2026, 11, 3)}, {"Cliente", 1},
                        {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Inmueble", 7}, {"Base1", 1234.5}, {"Iva1", 21},
                        {"Base0", 0}, {"Base2", 0}, {"Base3", 0}, {"Conta", "N"}});
        // The client table is left on its first row.
        dm1->cli->first();
    }
};

TEST_F(DisenadorTest, TheShippedInvoiceTemplateOpensInTheDesignerOverTheCompanysData)
{
    // The default templates are written to the report folder first, so findReportFile can find the
    // series A invoice template there.
    escribeplantillasdefecto(carpetareport());
    factura();
    DisenadorInformes d;
    ReportDesigner &w = d.disenador();
    const QString fichero = findReportFile(carpetareport(), ficheroplantillafactura(QStringLiteral("A")));
    ASSERT_TRUE(w.openFile(fichero));
    // What the designer holds must equal a fresh load of the same file, so opening the file did
    // not alter the definition.
    EXPECT_TRUE(w.document()->report().sameDefinition(loadReportFile(fichero)));
    // The company's datasets are offered with their fields.
    EXPECT_TRUE(w.dataSets()->dataSetNames().contains(QStringLiteral("alb")));
    // The field name is checked without regard to case.
    EXPECT_TRUE(w.dataSets()->fieldNames(QStringLiteral("alb")).contains(QStringLiteral("Albaran"), Qt::CaseInsensitive));

    w.resize(1400, 900);
    w.show();
    QTest::qWait(20);
    // An item of the first band with data, selected for the property panel.
    const auto &bands = w.document()->report().bands;
    ItemRef elegido;
    // The scan stops at the first item of kind Field. The inner loop breaks on a match, and the
    // outer condition ends the search once elegido is valid.
    for (int b = 0; b < bands.size() && !elegido.isValid(); ++b)
        for (int i = 0; i < bands[b].items.size(); ++i)
            if (bands[b].items[i].kind == ItemKind::Field) {
                elegido = {b, i};
                break;
            }
    ASSERT_TRUE(elegido.isValid());
    w.canvas()->selectItems({elegido});
    // A change in the panel changes that property alone, even on an
    // unnamed item in a font this machine lacks.
    ReportItem esperado = *w.document()->item(elegido);
    esperado.mask = QStringLiteral("#,0.00");
    auto *mascara = w.properties()->findChild<QLineEdit *>(QStringLiteral("mascara"));
    ASSERT_NE(mascara, nullptr);
    mascara->setText(esperado.mask);
    // setText alone does not emit editingFinished, so the signal is emitted by hand to make the
    // panel apply the mask.
    emit mascara->editingFinished();
    // Comparing against a copy taken before the edit, with only the mask changed, shows that no
    // other property moved.
    EXPECT_EQ(*w.document()->item(elegido), esperado);
    // Undo restores the item before the pictures are taken.
    w.document()->undo();
    captura(&w, QStringLiteral("disenador"));
    captura(w.findChild<QDockWidget *>(QStringLiteral("dockpropiedades")), QStringLiteral("disenadorpropiedades"));
    // The property boxes are whole at the panel's narrowest, the report's,
    // a band's and the item's alike: no sideways scrolling, no box past the
    // right edge.
    auto *dock = w.findChild<QDockWidget *>(QStringLiteral("dockpropiedades"));
    ASSERT_NE(dock, nullptr);
    auto *desplazamiento = qobject_cast<QScrollArea *>(dock->widget());
    ASSERT_NE(desplazamiento, nullptr);
    // The dock is shrunk to its minimum width, the hardest case for the boxes to fit.
    w.resizeDocks({dock}, {dock->minimumWidth()}, Qt::Horizontal);
    for (int caso = 0; caso < 3; ++caso) {
        SCOPED_TRACE(caso);
        // Case 0 shows the report's properties, case 1 the selected band's and case 2 the item's,
        // each after a short wait for the layout.
        if (caso == 0)
            w.canvas()->clearSelection();
        else if (caso == 1)
            w.canvas()->selectBand(elegido.band);
        else
            w.canvas()->selectItems({elegido});
        QTest::qWait(20);
        EXPECT_FALSE(desplazamiento->horizontalScrollBar()->isVisible());
        const QRect vista = desplazamiento->viewport()->rect();
        for (QWidget *caja : w.properties()->findChildren<QWidget *>()) {
            // Only visible spin boxes and combo boxes are measured; other widgets may extend past
            // the edge.
            if (!caja->isVisible() || !(qobject_cast<QAbstractSpinBox *>(caja) || qobject_cast<QComboBox *>(caja)))
                continue;
            // Each box's rectangle is mapped into viewport coordinates, so its right edge can be
            // compared with the viewport's.
            const QRect sitio(caja->mapTo(desplazamiento->viewport(), QPoint(0, 0)), caja->size());
            EXPECT_LE(sitio.right(), vista.right()) << caja->objectName().toStdString();
        }
    }

    PreviewWindow *previa = w.preview();
    ASSERT_NE(previa, nullptr);
    // The preview must not be modal, so the designer stays usable while it is open.
    EXPECT_FALSE(previa->isModal());
    EXPECT_GE(previa->pageCount(), 1);
    previa->resize(1200, 900);
    captura(previa, QStringLiteral("disenadorprevia"));
    // The test deletes the preview itself once its picture is saved.
    delete previa;
    // Any message shown to the user during the test is printed, one per line, if the check fails.
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join(u'\n').toStdString();
}

} // namespace
} // namespace generadortest
