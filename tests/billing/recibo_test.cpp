// The printed receipt: amount between marks, amount in words, the boxes.
#include "cobrosfixture.h"

#include "billing/penbrw.h"
#include "billing/recibo.h"

#include "shell/datos.h"
#include "shell/registroventanas.h"
#include "shell/ventanas.h"

#include "engine/table.h"
#include "printing/pagepainter.h"
#include "printing/previewwindow.h"
#include "printing/reportengine.h"
#include "printing/reportoutput.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QToolButton>

namespace {

using cobrostest::CobrosTest;

// Tenant 25 has a full address and CIF. Tenant 26 has only a name, so the other tests can check
// which one is printed.
class ReciboTest : public CobrosTest {
protected:
    void SetUp() override
    {
        CobrosTest::SetUp();
        fila(dm1->cli, {{"Codigo", 25}, {"Nombre", "GARCIA LOPEZ, MARIA"}, {"CIF", "12345678Z"},
                        {"DOMICILIO", "C/ MAYOR 12"}, {"CPOSTAL", "46001"}, {"POBLACION", "VALENCIA"}});
        fila(dm1->cli, {{"Codigo", 26}, {"Nombre", "MARTINEZ RUIZ, JOSE"}});
    }

    // The old PDF is removed first so a failed export cannot leave a stale file to be read back.
    QString pdf(Treprecibo &r)
    {
        const QString fichero = path("recibo.pdf");
        QFile::remove(fichero);
        exportarpdf(r.QuickRep1, fichero);
        return cobrostest::textopdf(fichero);
    }
};

TEST_F(ReciboTest, ImporteYLetras)
{
    Treprecibo r;
    r.ponercliente(25);
    r.ponerempresa();
    r.ponerrecibo("A125", 1234.5, "ALQUILER NOVIEMBRE");
    const QString texto = pdf(r);
    // The amount between slashes uses dots for thousands and a comma before the cents.
    for (const char *esperado : {"Recibo Nº", "A125", "//1.234,50//", "Localidad de Expedición",
                                 "VALENCIA", "Fecha Expedición", "Vencimiento",
                                 "Hemos recibido la cantidad de", "en concepto de", "ALQUILER NOVIEMBRE",
                                 "GARCIA LOPEZ, MARIA", "C/ MAYOR 12", "46001 VALENCIA", "12345678Z",
                                 "INMOBILIARIA PRUEBA", "PRUEBA GESTION SL", "AV. DEL PUERTO 7",
                                 "46021 VALENCIA", "B46000001"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(esperado))) << esperado;
    const QString hoy = QDate::currentDate().toString("dd/MM/yyyy");
    EXPECT_EQ(texto.count(hoy), 2);   // issue date and due date: the day of printing
    EXPECT_TRUE(texto.contains("mil doscientos treinta y cuatro con cincuenta euros."));
    // When NUVRA_CAPTURAS is set, a copy of the PDF is kept there for a person to look at.
    if (!qEnvironmentVariableIsEmpty("NUVRA_CAPTURAS"))
        QFile::copy(path("recibo.pdf"), qEnvironmentVariable("NUVRA_CAPTURAS") + "/recibo.pdf");
}

// The band is framed on its four sides: the picture of the page has a dark
// line down the frame's left and right edges and across its top and bottom.
TEST_F(ReciboTest, ElRecuadroSeVeEnLaPagina)
{
    Treprecibo r;
    r.ponercliente(25);
    r.ponerempresa();
    r.ponerrecibo("A125", 1234.5, "ALQUILER");
    const PreparedReport paginas = prepareReport(r.QuickRep1);
    ASSERT_EQ(paginas.pageCount(), 1);
    // 4 pixels per mm.
    QImage imagen(QSize(840, 1188), QImage::Format_RGB32);
    imagen.setDotsPerMeterX(4000);
    imagen.setDotsPerMeterY(4000);
    imagen.fill(Qt::white);
    {
        QPainter p(&imagen);
        paintPage(p, paginas.pages.first());
    }
    if (!qEnvironmentVariableIsEmpty("NUVRA_CAPTURAS"))
        imagen.save(qEnvironmentVariable("NUVRA_CAPTURAS") + "/recibo_pagina.png");
    // Dark means grey below 128. columna and fila look 4 pixels, 1 mm, either side of the point.
    auto oscura = [&](int x, int y) { return qGray(imagen.pixel(x, y)) < 128; };
    auto columna = [&](int x0, int y) {   // a dark pixel near x0 on row y
        for (int x = x0 - 4; x <= x0 + 4; ++x)
            if (oscura(x, y))
                return true;
        return false;
    };
    auto fila = [&](int x, int y0) {
        for (int y = y0 - 4; y <= y0 + 4; ++y)
            if (oscura(x, y))
                return true;
        return false;
    };
    // Frame: 10 mm margins, 190 mm wide, 104 mm high.
    for (int mm : {20, 50, 100}) {
        EXPECT_TRUE(columna(40, mm * 4)) << mm;
        EXPECT_TRUE(columna(800, mm * 4)) << mm;
    }
    for (int mm : {30, 100, 180}) {
        EXPECT_TRUE(fila(mm * 4, 40)) << mm;
        EXPECT_TRUE(fila(mm * 4, 456)) << mm;
    }
    // Nothing below the receipt.
    for (int y = 500; y < 1100; y += 50)
        for (int x = 60; x < 800; x += 20)
            ASSERT_FALSE(oscura(x, y)) << x << "," << y;
}

TEST_F(ReciboTest, FormatosDelImporte)
{
    struct Caso { int n; double importe; QString marcas; QString letras; };
    // Amounts under one get a two-digit whole part (00,05), and the words then read the cents as
    // the number. A negative amount keeps its sign between the marks but not in words.
    const Caso casos[] = {
        {1, 1234.5, "//1.234,50//", "mil doscientos treinta y cuatro con cincuenta euros."},
        {2, 0.05, "//00,05//", "cinco euros."},
        {3, 100, "//100,00//", "cien euros."},
        {4, 1000000, "//1.000.000,00//", "un millón euros."},
        {5, -25.5, "//-25,50//", "veinticinco con cincuenta euros."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(importerecibo(c.importe), c.marcas);
        EXPECT_EQ(letrasrecibo(c.importe), c.letras);
    }
}

TEST_F(ReciboTest, InquilinoQueYaNoExisteDejaLaCajaVacia)
{
    // The tenant table is left on tenant 25, so a receipt that printed the current row would show
    // GARCIA.
    dm1->cli->first();   // the tenant table stands on another tenant
    Treprecibo r;
    r.ponercliente(99);
    r.ponerempresa();
    r.ponerrecibo("B7", 50, "FIANZA");
    const QString texto = pdf(r);
    EXPECT_FALSE(texto.contains("GARCIA"));
    EXPECT_FALSE(texto.contains("MARTINEZ"));
    EXPECT_TRUE(texto.contains("INMOBILIARIA PRUEBA"));
}

TEST_F(ReciboTest, ImprimirDesdeCobrosPendientesAbreLaVistaPrevia)
{
    fila(dm1->pen, {{"Autonum", 1}, {"Cliente", 25}, {"Nomcli", "GARCIA LOPEZ, MARIA"},
                    {"Serie", "A"}, {"Factura", 125}, {"Descripcion", "ALQUILER"},
                    {"Total", 1500}, {"Pendiente", 1234.5}});
    ASSERT_TRUE(WindowOpeners::open("Tbrwpen"));
    Tbrwpen *w = ventanasabiertas<Tbrwpen>().value(0);
    ASSERT_TRUE(w);
    bool visto = false;
    // The preview must appear while the click runs; the callback checks it has one page and closes
    // it so the click can return.
    cobrostest::cuandoaparezca("PreviewWindow", [&](QWidget *p) {
        visto = true;
        auto *vista = qobject_cast<PreviewWindow *>(p);
        EXPECT_EQ(vista->pageCount(), 1);
        p->close();
    });
    w->findChild<QToolButton *>("irecibo")->click();
    EXPECT_TRUE(visto);
}

} // namespace
