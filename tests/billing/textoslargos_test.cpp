// The cash close report and the receipt with every text at its field's
// full length, in words and as one word: no two printed texts of a page lie
// one over the other, on the prepared pages or in the PDF.
#include "cobrosfixture.h"
#include "textosimpresos.h"

#include "billing/cajarep.h"
#include "billing/cierrecajdlg.h"
#include "billing/recibo.h"

#include "shell/datos.h"

#include "engine/field.h"
#include "engine/table.h"
#include "printing/reportengine.h"

#include <QDateEdit>

namespace {

using cobrostest::CobrosTest;
using textosimpresos::filallena;
using textosimpresos::lleno;

class TextosLargosCobrosTest : public CobrosTest {};

TEST_F(TextosLargosCobrosTest, CierreDeCaja)
{
    const QDate dia(2026, 12, 1);
    for (const bool espacios : {true, false}) {
        const int k = espacios ? 1 : 2;
        filallena(dm1->fpago, {{"Codigo", k}, {"Caja", "S"}}, espacios);
        filallena(dm1->vivien, {{"Codigo", k}}, espacios);
        for (const int fpago : {1, 2})
            filallena(dm1->caixa, {{"Fecha", dia}, {"Debe", 99999.99}, {"Haber", 0}, {"Fpago", fpago},
                                   {"Inmueble", k}, {"Tipocta", "O"}, {"Tipo", "M"}, {"Serie", "A"}},
                      espacios);
    }
    Tdlgcierrecaj d;
    d.show();
    d.desdefecha->setDate(dia);
    d.hastafecha->setDate(dia);
    ASSERT_TRUE(d.prepararconsulta());
    auto informe = d.crearinforme();
    textosimpresos::compruebasinsolapes(prepareReport(informe->QuickRep1), path("caja.pdf"));
}

TEST_F(TextosLargosCobrosTest, Recibo)
{
    for (const bool espacios : {true, false}) {
        SCOPED_TRACE(espacios);
        filallena(dm1->cli, {{"Codigo", espacios ? 1 : 2}}, espacios);
        dm1->params->first();
        dm1->params->edit();
        for (const char *campo : {"NOMBRE", "RAZONSOCIAL", "DIRECCION", "POBLACION", "CP", "CIF"}) {
            engine::Field &f = dm1->params->fieldByName(QString::fromLatin1(campo));
            f.setAsString(lleno(f.size(), !espacios));
        }
        dm1->params->post();
        Treprecibo r;
        r.ponercliente(espacios ? 1 : 2);
        r.ponerempresa();
        // The widest amount in words of the receipts the office makes.
        r.ponerrecibo(QStringLiteral("A") + QString(9, u'8'), 777777777.77, lleno(25, espacios));
        textosimpresos::compruebasinsolapes(prepareReport(r.QuickRep1), path("recibo.pdf"));
    }
}

} // namespace
