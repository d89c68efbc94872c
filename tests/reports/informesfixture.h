// The company of the tests with its program folder, for the tests of the
// reports menu and the fixed reports.
#pragma once

#include "capturas.h"
#include "empresatest.h"

#include "printing/reportoutput.h"
#include "reports/dlgrango.h"

#include <QProcess>

namespace informestest {

class InformesTest : public empresatest::ProgramaTest {
protected:
    // Company parameters with two decimals.
    void parametros();

private:
    // A range report's query reads a few rows ahead, as the parts the tests
    // give the reports: the small companies of the tests are read in parts
    // from the first page on.
    struct PrimeraParte {
        int antes = FilasConsulta::filasparte;
        PrimeraParte() { FilasConsulta::filasparte = 5; }
        ~PrimeraParte() { FilasConsulta::filasparte = antes; }
    } m_primeraparte;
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

// Starts another workstation (one of the tests VistaPreviaOtroPuesto of
// this program, by name) on the company of the program folder given.
void arrancaotropuesto(QProcess &hijo, const QString &programa, const QString &prueba = "Escribe");

// Another workstation that writes the company all the time: a process of
// its own (the test LecturaOtroPuesto.EscribeSinParar of this program)
// that runs a statement in a transaction through the engine again and
// again, from empieza() (which returns once it has changed the table
// given) until para().
class OtroPuestoSinParar {
public:
    // programa: the program folder of the company; parada: a file name of
    // the test's own, that para() writes.
    void empieza(const QString &programa, const QString &sql, const QString &tabla, const QString &parada);
    // How many times it wrote.
    int para();
    ~OtroPuestoSinParar();

private:
    QProcess m_proceso;
    QString m_parada;
};

} // namespace informestest
