// The company of the tests with its program folder, for the tests of the
// reports menu and the fixed reports.
#pragma once

#include "capturas.h"
#include "empresatest.h"

#include "printing/reportoutput.h"

#include <QProcess>

namespace informestest {

class InformesTest : public empresatest::ProgramaTest {
protected:
    // Company parameters with two decimals.
    void parametros();
};

// Pictures of the report windows and of the first page of a report.
class CapturasInformesTest : public ConCapturas<InformesTest> {
protected:
    // The first page of the report as a PNG picture.
    void pagina(Report r, const QString &nombre)
    {
        const QString pdf = carpeta + "/" + nombre + ".pdf";
        exportarpdf(r, pdf);
        QProcess::execute("pdftoppm", {"-r", "60", "-png", "-f", "1", "-l", "1", pdf, carpeta + "/" + nombre});
    }
};

using empresatest::cuandoaparezca;

// True when another program could write the company's database now.
bool otroescribe();

} // namespace informestest
