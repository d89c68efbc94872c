// The company of the tests with the billing windows registered, for the
// tests of collections, the cash book and the accounts.
#pragma once

#include "empresatest.h"

#include "forms/scripteduiservices.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace cobrostest {

class CobrosTest : public empresatest::EmpresaTest {
protected:
    void SetUp() override;

    // The accounting settings record with CAJA and PROVEEDORES.
    static void ajustescontables(const QString &caja, const QString &proveedores);
};

// The other workstation of a two-workstation test, inside the process that
// plays it: the engine on a configuration of its own, the aliases on the
// program folder carpeta, scripted message boxes and the company's data
// module, all let go at the end of the scope.
class OtroPuesto {
public:
    explicit OtroPuesto(const QString &carpeta);
    ~OtroPuesto();

private:
    QTemporaryDir m_config;   // its engine configuration
};

// Scripted answers, and a step of the other workstation taken while a delete
// confirmation ("… ¿Seguro que quiere borrar el registro?") is on screen.
class UiConPregunta : public ScriptedUiServices {
public:
    std::function<void()> alpreguntar;

    MessageButton message(const QString &caption, const QString &text, MessageIcon icon,
                          MessageButtons buttons, MessageButton defaultButton) override;
};

// Runs this test binary again as the other workstation (the tests of filtro,
// which read what entorno adds) and waits until it ends; its output when it
// failed, else empty.
QString otropuesto(const QString &filtro, const QProcessEnvironment &entorno);

// The other workstation deletes the row of the company table tabla whose
// field campo holds valor (a number when it reads as one), in the program
// folder carpeta, and ends; its output when it failed, else empty.
QString otroborra(const QString &carpeta, const QString &tabla, const QString &campo, const QString &valor);

// The other workstation runs the statements sql (one a line) on the company
// of the program folder carpeta, in one transaction of its own, and ends;
// its output when it failed, else empty.
QString otroejecuta(const QString &carpeta, const QString &sql);

// What the grid of a browse window shows in one column: the rows top to
// bottom and the current row's value.
struct Rejilla {
    QStringList filas;
    QString actual;
};
Rejilla rejilla(QWidget *ventana, const QString &columna);

// Runs the main window's menu item of that caption, as a user does.
void menu(QWidget *principal, const QString &texto);

using empresatest::cuandoaparezca;
using empresatest::textopdf;

} // namespace cobrostest
