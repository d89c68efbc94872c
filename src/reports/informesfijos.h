// Small pieces every fixed report of the reports menu shares: fonts, items
// in a line, and the page header with the title, the date and the page.
#pragma once

#include "printing/report.h"

#include <functional>

namespace informes {

ItemFont letra(double puntos = 8, bool negrita = false);
ReportItem texto(double x, double ancho, const QString &t, bool negrita = false, double puntos = 8);
ReportItem campo(double x, double ancho, const QString &ds, const QString &f, const QString &mask = {},
                 bool derecha = false, const QString &nombre = {});
ReportItem suma(double x, double ancho, const QString &expresion, const QString &mask, const QString &nombre,
                bool negrita = true);
// The page: A4 with 10 mm margins, landscape or portrait.
void pagina(Report &r, bool apaisada);
// Page header band: the title at the left (bold), "Fecha:" with the date of
// printing and the page number after rotulopagina at the right; returns it
// for further items below (y from 12 mm).
Band &cabecera(Report &r, const QString &titulo, const QString &rotulopagina, double alto = 12);
// The width of the page's content in mm.
double ancho(const Report &r);
// A column header band with a frame line above and below.
Band &columnas(Report &r, double alto = 6);

// The company's amount mask (dm1's formatototal, "#,0.00" without dm1).
QString mascaraimporte();

// The notice of a report whose data did not stand still while its rows
// were read, so that they may mix the states before and after a change
// (see engine::QueryCursor::unsettled).
QString textoinestable();
// Has the report say so: as each run of it begins, when inestable() is
// true, the notice (item "inestable") goes on a line of its own under
// every other item of each page header, the band grown to hold it.
void avisoinestable(Report &r, std::function<bool()> inestable);

} // namespace informes
