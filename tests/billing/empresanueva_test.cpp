// A company made by the program itself on an empty program folder prints
// from its first day: its invoices of every series, its pending receipts and
// the rent run's receipts, in the preview and on paper (a PDF file here).
#include "carpetaprograma.h"
#include "empresatest.h"
#include "servidorcups.h"

#include "billing/fcliprndlg.h"
#include "billing/penbrw.h"
#include "billing/ventanasfacturacion.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/empresas.h"
#include "shell/impresion.h"
#include "shell/plantillasdefecto.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "common/ajustes.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbgrid.h"
#include "printing/previewwindow.h"

#include <QApplication>
#include <QPointer>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using empresatest::cuandoaparezca;
using empresatest::textopdf;

// Each test gets a fresh program folder, only the invoicing windows in the opener registry, and
// default print settings, so no opener or print option carries over from another test.
class EmpresaNuevaTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        WindowOpeners::clear();
        // The registry is cleared first, so any window not registered here fails to open instead
        // of reaching an opener left by another test.
        registrarventanasfacturacion();
        // Resetting the settings drops the previsualizar flag the test sets, so a later test
        // prints to paper unless it asks for a preview.
        ajustesimpresion() = AjustesImpresion();
    }

    void TearDown() override
    {
        // Previews are deleted before the browse windows, then the program folder is torn down
        // with nothing still pointing into its data.
        cierravistas();
        borra("Twndbrowers");
        ProgramFolderTest::TearDown();
    }

    static void cierravistas()
    {
        borra("PreviewWindow");
    }

    // Deletes the top-level windows of a class; a window deleted with
    // another (its owner) is not deleted twice.
    static void borra(const char *clase)
    {
        // The whole list is built before any delete, because one delete can destroy a later entry;
        // that entry's QPointer then reads null, and deleting null does nothing.
        QList<QPointer<QWidget>> ventanas;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits(clase))
                ventanas << w;
        for (const QPointer<QWidget> &w : std::as_const(ventanas))
            delete w.data();
    }

    // The open previews' texts, one string each.
    static QStringList vistas()
    {
        QStringList textos;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<PreviewWindow *>(w))
                textos << p->pages().texts().join(QLatin1Char('|'));
        return textos;
    }

    // Prints what a preview shows through its "Imprimir" button into pdf
    // (no printer installed: the print dialog's file output); its text.
    QString imprimedesdevista(PreviewWindow *vista, const QString &pdf)
    {
        // These scoped objects stay in force until the function returns, so they cover the click
        // below.
        testsupport::SinImpresoras sinimpresoras;
        testsupport::alimprimir(pdf);
        QToolButton *imprimir = nullptr;
        // If several buttons match, the last one found is used.
        for (QToolButton *b : vista->findChildren<QToolButton *>())
            if (b->text() == QStringLiteral("Imprimir"))
                imprimir = b;
        if (!imprimir)
            return QStringLiteral("(sin botón Imprimir)");
        imprimir->click();
        return textopdf(pdf);
    }

    // Appends a record, sets each field by name, and posts it. QVariantMap keeps its keys sorted,
    // so the fields are set in alphabetical order, not in the order written.
    static void fila(engine::Table *t, const QVariantMap &valores)
    {
        t->append();
        for (auto it = valores.begin(); it != valores.end(); ++it)
            t->fieldByName(it.key()).setValue(it.value());
        t->post();
    }

    // Collapses every run of whitespace, line breaks included, into one space, so "Serie:\n A"
    // compares as "Serie: A".
    static QString espacios(QString s) { return s.replace(QRegularExpression("\\s+"), " "); }
};

TEST_F(EmpresaNuevaTest, ImprimeFacturasRecibosYElAlquilerDesdeElPrimerDia)
{
    // An empty program folder, as the first start leaves it: the shared
    // folder and nothing else.
    ASSERT_FALSE(QFileInfo::exists(carpetaprograma + "report"));
    crearempresa("0001", "INMOBILIARIA NUEVA", 2026);
    ASSERT_TRUE(vaaempresa("0001"));
    ASSERT_TRUE(seleccionaempresa());
    ASSERT_NE(dm1, nullptr);

    // The company's data as an office types it in.
    dm1->params->first();
    dm1->params->edit();
    (*dm1->params)["RAZONSOCIAL"].setAsString("INMOBILIARIA NUEVA, S.L.");
    (*dm1->params)["DIRECCION"].setAsString("C/ COLON 12");
    (*dm1->params)["CP"].setAsString("46004");
    (*dm1->params)["POBLACION"].setAsString("VALENCIA");
    (*dm1->params)["CIF"].setAsString("B46999999");
    dm1->params->post();
    fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}, {"CIF", "12345678Z"},
                    {"DOMICILIO", "C/ MAYOR 12"}, {"CPOSTAL", "46001"}, {"POBLACION", "VALENCIA"},
                    {"Fpago", 1}, {"Acuenta", 650}});

    // The rent run: series A invoice 1 and its receipt, shown in a preview.
    ajustesimpresion().previsualizar = true;
    bool visto = false;
    // The handler runs when the rent-run dialog appears. The Ok answer is queued before the
    // generate click because the run ends with the "Proceso terminado" message; cancel then closes
    // the dialog so open() returns.
    cuandoaparezca("Tdlggens", [&](QWidget *w) {
        visto = true;
        w->findChild<QLineEdit *>("mcomen")->setText("ALQUILER MES DE MARZO");
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(w->findChild<QPushButton *>("mgenerar"), Qt::LeftButton);
        QTest::mouseClick(w->findChild<QPushButton *>("cancelar"), Qt::LeftButton);
    });
    ASSERT_TRUE(WindowOpeners::open("Tdlggens"));
    // Proves the handler ran at all, so the checks that follow have something to check.
    ASSERT_TRUE(visto);
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().at(0).text, "Proceso terminado");
    // With previsualizar set, the rent run leaves exactly one preview open instead of printing.
    const QStringList alquiler = vistas();
    ASSERT_EQ(alquiler.size(), 1);
    EXPECT_TRUE(alquiler.at(0).contains("GARCIA LOPEZ, MARIA")) << alquiler.at(0).toStdString();
    EXPECT_TRUE(alquiler.at(0).contains("ALQUILER MES DE MARZO")) << alquiler.at(0).toStdString();
    {
        PreviewWindow *vista = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<PreviewWindow *>(w))
                vista = p;
        const QString texto = espacios(imprimedesdevista(vista, path("alquiler.pdf")));
        EXPECT_TRUE(texto.contains("GARCIA LOPEZ, MARIA")) << texto.toStdString();
        // 650,00 is the client's Acuenta value of 650, carried into the invoice.
        EXPECT_TRUE(texto.contains("650,00")) << texto.toStdString();
        EXPECT_TRUE(texto.contains("INMOBILIARIA NUEVA")) << texto.toStdString();
    }
    // Closing it here makes vistas() in the series loop count only that series' preview.
    cierravistas();

    // An invoice of each of the other series, as the invoice window stores them.
    const struct {
        const char *serie;
        const char *concepto;
        double precio;
    } otras[] = {{"B", "GASTOS DE COMUNIDAD", 45.5}, {"C", "PLAZA DE GARAJE", 70}, {"D", "SUMINISTRO DE AGUA", 25.25}};
    // Series A already has invoice 1 from the rent run; this loop gives B, C and D an invoice 1
    // each, not yet posted.
    for (const auto &o : otras) {
        fila(dm1->lalb, {{"Serie", o.serie}, {"Albaran", 1}, {"Numlin", 1}, {"Concepto", o.concepto},
                         {"Cantidad", 1}, {"Precio", o.precio}});
        fila(dm1->alb, {{"Serie", o.serie}, {"Albaran", 1}, {"Fecha", QDate(2026, 3, 2)}, {"Cliente", 1},
                        {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Base0", o.precio}, {"Conta", "N"}});
    }

    // Each invoice in the invoice print window with its series' template:
    // the preview, then printed.
    const QStringList series = {"A", "B", "C", "D"};
    for (int k = 0; k < series.size(); ++k) {
        const QString serie = series.at(k);
        SCOPED_TRACE(serie.toStdString());
        // Puts the invoice table on invoice 1 of this series, which is the invoice the print
        // window prints.
        ASSERT_TRUE(dm1->alb->findKey(QVariantList{serie, 1}));
        Tdlgfcliprn d;
        d.show();
        ASSERT_EQ(d.DBGrid1->model()->rowCount(), 4);
        const QRect celda = d.DBGrid1->visualRect(d.DBGrid1->model()->index(k, 0));
        QTest::mouseClick(d.DBGrid1->viewport(), Qt::LeftButton, {}, celda.center());
        ASSERT_EQ(dm1->plantillas->fieldByName("Fichero").asString(), ficheroplantillafactura(serie));

        ui->clearShown();
        d.bprevia->click();
        EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join("|").toStdString();
        const QStringList previa = vistas();
        ASSERT_EQ(previa.size(), 1);
        EXPECT_TRUE(previa.at(0).contains("FACTURA")) << previa.at(0).toStdString();
        // Requires the series letter as an item of its own in the preview text.
        EXPECT_TRUE(previa.at(0).contains("|" + serie + "|")) << previa.at(0).toStdString();
        EXPECT_TRUE(previa.at(0).contains("GARCIA LOPEZ, MARIA")) << previa.at(0).toStdString();
        cierravistas();

        // Scoped to this loop pass: no printers while the print button writes the PDF.
        testsupport::SinImpresoras sinimpresoras;
        const QString pdf = path("factura" + serie + ".pdf");
        testsupport::alimprimir(pdf);
        d.bimprimir->click();
        EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join("|").toStdString();
        const QString texto = espacios(textopdf(pdf));
        EXPECT_TRUE(texto.contains("TOTAL FACTURA")) << texto.toStdString();
        EXPECT_TRUE(texto.contains("INMOBILIARIA NUEVA, S.L.")) << texto.toStdString();
        EXPECT_TRUE(texto.contains("NIF/CIF: 12345678Z")) << texto.toStdString();
        // The trailing spaces stop "Serie: A" from matching a longer series and "nº: 1" from
        // matching 10 or 12.
        EXPECT_TRUE(texto.contains("Serie: " + serie + " ")) << texto.toStdString();
        EXPECT_TRUE(texto.contains("Factura nº: 1 ")) << texto.toStdString();
    }

    // The rent run's pending receipt: printed from the pending receipts
    // window, and through the company's receipt template.
    ASSERT_TRUE(WindowOpeners::open("Tbrwpen"));
    // value(0) gives null when no such window is open, which the next assert catches.
    Tbrwpen *pendientes = ventanasabiertas<Tbrwpen>().value(0);
    ASSERT_NE(pendientes, nullptr);
    ASSERT_FALSE(dm1->pen->isEmpty());
    QString recibo, reciboimpreso;
    // The handler reads the preview, prints it, and closes it, so the click at 327 returns with
    // both texts filled in.
    cuandoaparezca("PreviewWindow", [&](QWidget *w) {
        auto *vista = qobject_cast<PreviewWindow *>(w);
        recibo = vista->pages().texts().join(QLatin1Char('|'));
        reciboimpreso = espacios(imprimedesdevista(vista, path("pendiente.pdf")));
        w->close();
    });
    pendientes->findChild<QToolButton *>("irecibo")->click();
    EXPECT_TRUE(recibo.contains("A1")) << recibo.toStdString();
    // The receipt template writes the amount between double slashes.
    EXPECT_TRUE(recibo.contains("//650,00//")) << recibo.toStdString();
    EXPECT_TRUE(reciboimpreso.contains("GARCIA LOPEZ, MARIA")) << reciboimpreso.toStdString();
    // Only a prefix of the concept is required.
    EXPECT_TRUE(reciboimpreso.contains("ALQUILER MES DE MARZ")) << reciboimpreso.toStdString();

    const QString plantilla = dm1->params->fieldByName("Precibo").asString();
    ASSERT_FALSE(plantilla.isEmpty());
    engine::Table *copiapen = dm1->copiapen;
    // The index and range leave only series A invoice 1 in the copy table, so the receipt report
    // prints that single receipt. Both are undone at the end so later users of copiapen see the
    // whole table.
    copiapen->setIndexName("serfac");
    copiapen->setRange(QVariantList{"A", 1}, QVariantList{"A", 1});
    // Kept alive to the end of the test, so it covers both the preview and the PDF output.
    FilaParaInforme inquilino(*dm1->cli, {1});
    {
        // The block ends informe's lifetime before its PDF is read at 349.
        InformeFichero informe(DestinoImpresion::Recibos);
        informe.cargar(plantilla);
        PreviewWindow *vista = informe.sacar(SalidaInforme::VistaPrevia);
        ASSERT_NE(vista, nullptr);
        const QString texto = vista->pages().texts().join(QLatin1Char('|'));
        EXPECT_TRUE(texto.contains("RECIBO")) << texto.toStdString();
        EXPECT_TRUE(texto.contains("650,00")) << texto.toStdString();
        informe.sacar(SalidaInforme::Pdf, path("recibo.pdf"));
    }
    const QString texto = espacios(textopdf(path("recibo.pdf")));
    // The amount in words; the check ignores case.
    EXPECT_TRUE(texto.contains("seiscientos cincuenta", Qt::CaseInsensitive)) << texto.toStdString();
    EXPECT_TRUE(texto.contains("GARCIA LOPEZ, MARIA")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("INMOBILIARIA NUEVA, S.L.")) << texto.toStdString();
    copiapen->cancelRange();
    copiapen->setIndexName(QString());
}

} // namespace
