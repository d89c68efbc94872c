// The document templates the program ships: one invoice template per
// series and a receipt template, written by the program as report files of
// the report folder, and the rows of the company's templates table and
// parameters that name them.
#pragma once

#include "printing/report.h"

#include <QList>
#include <QString>

namespace engine { class Database; }

// File name of the invoice template of a series ("A" gives "facturaa.qr2").
QString ficheroplantillafactura(const QString &serie);
// File name of the receipt template.
inline const QString ficheroplantillarecibo = QStringLiteral("recibo.qr2");

// The invoice template over the current invoice `alb`, its lines `lalb`,
// the tenant `cli` and the company `params`: company and invoice data, the
// tenant's block (printed only while `cli` stands on the invoice's tenant),
// the property, one row per line, one row per base that holds an amount
// with its rate and tax, the IRPF withheld and the total.
Report plantillafactura(const QString &serie);
// The receipt template over the pending receipt `copiapen`, the tenant `cli`
// and the company `params`.
Report plantillarecibo();
// The invoice templates of a series as earlier versions shipped them,
// newest first (comment lines printed a quantity; before that, no text).
QList<Report> plantillasfacturaanteriores(const QString &serie);

// Writes the shipped templates that are missing from the report folder
// (created when missing); files already there are left as they are, but for
// invoice templates still exactly as an earlier version shipped them, which
// are brought up to date.
// Raises ReportError when one cannot be written.
void escribeplantillasdefecto(const QString &carpetareport);

// In a company folder: the invoice templates as rows of plantillas.DB (type
// "F") when the table has none, and the template names of PARAMS.DB
// (PfacturaA..PfacturaD, Precibo) where they are empty. True when the rows
// were added now. Raises the engine's error.
bool registraplantillasdefecto(engine::Database &empresa);

// What a new company needs to print from its first day: the shipped
// templates in the report folder (written when missing, as
// escribeplantillasdefecto does) and registered in the company
// (registraplantillasdefecto). A report folder that cannot be written is
// refused only when one of the shipped files is missing from it, so that no
// row names a file that is not there. Raises ReportError or the engine's
// error.
void preparaplantillasempresa(engine::Database &empresa, const QString &carpetareport);

// A company opened without any template registered (made by an earlier
// version) gets the shipped ones, as registraplantillasdefecto gives them;
// the rows of a company that has some are kept as they are. Only reads when
// there is nothing to do. True when the templates were registered now.
// Raises the engine's error.
bool completaplantillasempresa(engine::Database &empresa);
