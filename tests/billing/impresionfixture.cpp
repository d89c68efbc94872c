/*
 * Fills the test company's tables with one invoice ready to print. The company parameters row
 * comes first, then tenants, a property, the invoice lines and the invoice header. Callers run it
 * before opening any printing window.
 */
#include "impresionfixture.h"

#include "shell/datos.h"
#include "shell/globales.h"

#include "engine/table.h"

#include <QDate>

namespace impresiontest {

void ImpresionTest::facturaejemplo()
{
    fila(dm1->params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"RAZONSOCIAL", "INMOBILIARIA PRUEBA, S.L."},
                       {"DIRECCION", "C/ COLON 12"}, {"CP", "46004"}, {"POBLACION", "VALENCIA"},
                       {"PROVINCIA", "VALENCIA"}, {"CIF", "B46123456"}, {"EMAIL", "oficina@prueba.es"},
                       {"CLIENTE", 1}, {"Decimalesp", 2}, {"Decimalest", 2}, {"FACTURAA", 126},
                       {"FACTURAB", 40}, {"FACTURAC", 1}, {"FACTURAD", 1}, {"Ivav", 21}, {"Irpf", 19},
                       {"Ivasa", "S"}, {"Ivasb", "N"}, {"Irpfa", "N"}, {"Irpfb", "S"},
                       {"IVAN", 21}, {"IVAR", 10}, {"IVAS", 4}});
    // Runs once the parameters row exists, so it reads the decimal settings written above.
    dm1->decimales();
    fila(dm1->cli, {{"Codigo", 1}, {"Nombre", "GARCIA LOPEZ, MARIA"}, {"CIF", "12345678Z"},
                    {"DOMICILIO", "C/ MAYOR 12, 3 B"}, {"POBLACION", "VALENCIA"}, {"CPOSTAL", "46001"},
                    {"PROVINCIA", "VALENCIA"}, {"EMAIL", "maria@example.com"}});
    // A second tenant, 2, with no postal code, province or e-mail. Invoice A125 goes to tenant 1.
    fila(dm1->cli, {{"Codigo", 2}, {"Nombre", "MARTINEZ RUIZ, JOSE"}, {"CIF", "87654321X"},
                    {"DOMICILIO", "AV. DEL PUERTO 3"}, {"POBLACION", "SAGUNTO"}});
    fila(dm1->vivien, {{"Codigo", 7}, {"Descipcion", "PISO C/ MAYOR 12, 3 B"}});
    fila(dm1->lalb, {{"Serie", "A"}, {"Albaran", 125}, {"Numlin", 1}, {"Concepto", "ALQUILER LOCAL NOVIEMBRE"},
                     {"Cantidad", 1}, {"Precio", 1234.5}, {"Iva", 21}});
    fila(dm1->lalb, {{"Serie", "A"}, {"Albaran", 125}, {"Numlin", 2}, {"Concepto", "PLAZA DE GARAJE"},
                     {"Cantidad", 2}, {"Precio", 45.25}, {"Iva", 10}});
    fila(dm1->alb, {{"Serie", "A"}, {"Albaran", 125}, {"Fecha", QDate(2026, 11, 3)}, {"Cliente", 1},
                    {"Nombre", "GARCIA LOPEZ, MARIA"}, {"Inmueble", 7}, {"Base1", 1234.5}, {"Iva1", 21},
                    {"Base2", 90.5}, {"Iva2", 10}, {"Base0", 0}, {"Base3", 0}, {"Conta", "N"}});
}

} // namespace impresiontest
