// The tools of the main window's tools menu, opened as the menu opens them:
// the interest table, the tax-identifier check and the peseta/euro converter.
#include "capturas.h"
#include "testsupport.h"
#include "ventanastest.h"

#include "reports/ucalcinter.h"
#include "reports/udlgcalcunif.h"
#include "reports/ueuros.h"
#include "reports/ventanasinformes.h"

#include "common/formatofloat.h"
#include "forms/scripteduiservices.h"
#include "shell/registroventanas.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class HerramientasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui = &ScriptedUiServices::install();
        ui->setFailureHandler([](const QString &f) { ADD_FAILURE() << f.toStdString(); });
        registrarventanasinformes();
    }
    void TearDown() override
    {
        WindowOpeners::clear();
        setUiServices(nullptr);
    }

    // Opens a tool as its menu item does and runs action on its window.
    static void abrir(const char *clase, std::function<void(QDialog *)> action)
    {
        ventanastest::abrirdesdemenu(QString::fromLatin1(clase), std::move(action),
                                     [](QDialog *d) { d->reject(); });
    }

    static void escribir(QLineEdit *box, const QString &texto)
    {
        box->setFocus();
        box->selectAll();
        if (texto.isEmpty())
            QTest::keyClick(box, Qt::Key_Delete);
        else
            QTest::keyClicks(box, texto);
    }

    ScriptedUiServices *ui = nullptr;
};

} // namespace

TEST_F(HerramientasTest, InterestTable)
{
    const QList<Tinteres> filas = tablaintereses(3000, 8.5, 24);
    ASSERT_EQ(filas.size(), 24);
    EXPECT_NEAR(filas.first().cuota, 136.37, 0.005);
    EXPECT_NEAR(filas.first().intereses, 21.25, 1e-9);
    EXPECT_NEAR(filas.first().amortizado, 115.12, 0.005);
    EXPECT_NEAR(filas.first().pendiente, 2884.88, 0.005);
    EXPECT_EQ(filas.last().plazo, 24);
    EXPECT_NEAR(filas.last().pendiente, 0, 1e-6);
    EXPECT_TRUE(tablaintereses(3000, 8.5, 0).isEmpty());

    abrir("Tcalcinterdlg", [&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Calcular interés");
        QTest::mouseClick(d->findChild<QPushButton *>("calcular"), Qt::LeftButton);
        auto *lista = d->findChild<QTreeWidget *>("ListBox1");
        ASSERT_EQ(lista->topLevelItemCount(), 24);
        const QTreeWidgetItem *primera = lista->topLevelItem(0);
        EXPECT_EQ(primera->text(0), "1");
        EXPECT_EQ(primera->text(1), "21,25");
        EXPECT_EQ(primera->text(2), "115,12");
        EXPECT_EQ(primera->text(3), "136,37");
        EXPECT_EQ(primera->text(4), "2.884,88");
        captura(d, "tcalcinterdlg");

        // No years: told once, nothing computed.
        escribir(d->findChild<QLineEdit *>("anos"), "0");
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(d->findChild<QPushButton *>("calcular"), Qt::LeftButton);
        EXPECT_EQ(ui->shown().size(), 1);
        EXPECT_EQ(ui->shown().value(0).text, "No hay datos que representar");
        EXPECT_EQ(lista->topLevelItemCount(), 0);
        // A capital that is not a whole number stops before anything is computed.
        escribir(d->findChild<QLineEdit *>("anos"), "2");
        escribir(d->findChild<QLineEdit *>("capital"), "30x");
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(d->findChild<QPushButton *>("calcular"), Qt::LeftButton);
        EXPECT_EQ(ui->shown().size(), 2);
        EXPECT_EQ(lista->topLevelItemCount(), 0);
        QTest::mouseClick(d->findChild<QPushButton *>("borrar"), Qt::LeftButton);
        EXPECT_TRUE(d->findChild<QLineEdit *>("capital")->text().isEmpty());
        EXPECT_TRUE(d->findChild<QLineEdit *>("capital")->hasFocus());
    });
}

TEST_F(HerramientasTest, InterestTableClosesAtZero)
{
    struct Caso {
        double capital, tasa;
        int meses;
    } casos[] = {
        {999999999, 99, 480},
        {999999999, 8.5, 480},
        {3000, 8.5, 24},
        {250000, 3.25, 360},
        {100000, 0.01, 120},
        {50000000, 45, 1200},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(QString("%1 al %2 % en %3 meses").arg(c.capital).arg(c.tasa).arg(c.meses).toStdString());
        const QList<Tinteres> filas = tablaintereses(c.capital, c.tasa, c.meses);
        ASSERT_EQ(filas.size(), c.meses);
        EXPECT_EQ(filas.last().pendiente, 0);
        EXPECT_EQ(formatFloat("#,0.00", filas.last().pendiente), "0,00");
        long double amortizado = 0;
        double anterior = c.capital;
        for (const Tinteres &f : filas) {
            amortizado += f.amortizado;
            // The same payment every month, the principal never growing.
            EXPECT_NEAR(f.cuota, filas.first().cuota, 0.005) << f.plazo;
            EXPECT_LE(f.pendiente, anterior) << f.plazo;
            EXPECT_NEAR(f.intereses, anterior * c.tasa / 1200, 0.005) << f.plazo;
            anterior = f.pendiente;
        }
        EXPECT_NEAR(double(amortizado), c.capital, 0.005);
    }

    abrir("Tcalcinterdlg", [&](QDialog *d) {
        // The capital as the table prints amounts, with thousands dots.
        escribir(d->findChild<QLineEdit *>("capital"), "999.999.999");
        escribir(d->findChild<QLineEdit *>("interes"), "99");
        escribir(d->findChild<QLineEdit *>("anos"), "40");
        QTest::mouseClick(d->findChild<QPushButton *>("calcular"), Qt::LeftButton);
        EXPECT_TRUE(ui->shown().isEmpty());
        auto *lista = d->findChild<QTreeWidget *>("ListBox1");
        ASSERT_EQ(lista->topLevelItemCount(), 480);
        EXPECT_EQ(lista->topLevelItem(0)->text(1), "82.499.999,92");
        EXPECT_EQ(lista->topLevelItem(479)->text(4), formatFloat("#,###.##", 0));
    });
}

TEST_F(HerramientasTest, TaxIdentifiers)
{
    struct Caso {
        const char *texto;
        bool valido;
    } casos[] = {
        {"12345678Z", true},       // 1 DNI, 12345678 mod 23 = 14
        {"12345678-z", true},      // 2 lower case and dashes
        {" 12345678/Z ", true},    // 3 blanks and slashes
        {"12345678A", false},      // 4 wrong letter
        {"1234567Z", false},       // 5 seven digits
        {"123456789Z", false},     // 6 too long
        {"1234A678Z", false},      // 7 a letter among the digits
        {"X1234567L", true},       // 8 NIE
        {"Y1234567X", true},       // 9 NIE with Y (11234567)
        {"Z1234567R", true},       // 10 NIE with Z (21234567)
        {"X123456L", false},       // 11 NIE with six digits
        {"X12345678L", false},     // 12 NIE of eight digits, wrong letter
        {"X01234567L", true},      // 13 NIE of eight digits (1234567 mod 23 = 19)
        {"x-12345678-z", true},    // 14 the same kind, 12345678 mod 23 = 14
        {"X0123456AL", false},     // 15 a letter among the eight digits
        {"X012345678L", false},    // 16 nine digits after the X
        {"Y01234567L", false},     // 17 only the X ever had eight digits
        {"012345678L", false},     // 18 ten characters without the X
        {"P4600100D", true},       // 19 a council: a letter
        {"P46001004", false},      // 20 a council with the digit
        {"A46111118", true},       // 21 a public company: a digit
        {"A4611111H", false},      // 22 with the letter
        {"B98765431", true},       // 23 a limited company
        {"B9876543A", false},      // 24 with the letter
        {"G9876543A", true},       // 25 an association may carry either
        {"G98765431", true},       // 26
        {"N9876543A", true},       // 27 a foreign entity: a letter
        {"T9876543A", false},      // 28 no such company letter
        {"A4611111X", false},      // 29 a letter that is no control
        {"", false},               // 30
        {"ABCDEFGHI", false},      // 31
    };
    int n = 0;
    for (const Caso &c : casos) {
        ++n;
        EXPECT_EQ(compruebanif(QString::fromUtf8(c.texto)), c.valido) << "case " << n << " " << c.texto;
    }
    EXPECT_TRUE(letradni("12345678Z"));
    EXPECT_FALSE(letradni("1234567"));

    abrir("Tdlgcalculanif", [&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Comprobar letra");
        auto *nif = d->findChild<QLineEdit *>("nif");
        escribir(nif, "12345678z");
        QTest::mouseClick(d->findChild<QPushButton *>("comprobar"), Qt::LeftButton);
        EXPECT_TRUE(ui->shown().isEmpty());
        // An older NIE, an X and eight digits, is accepted as it stands.
        escribir(nif, "X01234567L");
        QTest::mouseClick(d->findChild<QPushButton *>("comprobar"), Qt::LeftButton);
        EXPECT_TRUE(ui->shown().isEmpty());
        escribir(nif, "12345678A");
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(d->findChild<QPushButton *>("comprobar"), Qt::LeftButton);
        ASSERT_EQ(ui->shown().size(), 1);
        EXPECT_EQ(ui->shown().at(0).text, "Nif no válido");
        EXPECT_TRUE(nif->hasFocus());
        captura(d, "tdlgcalculanif");
        QTest::mouseClick(d->findChild<QPushButton *>("salir"), Qt::LeftButton);
        EXPECT_EQ(d->result(), QDialog::Accepted);
    });
}

TEST_F(HerramientasTest, PesetaEuroConverter)
{
    EXPECT_EQ(redondeaeuro(2, 0.125), 0.12);
    EXPECT_EQ(redondeaeuro(2, 0.135), 0.14);
    abrir("Tfeuro", [&](QDialog *d) {
        EXPECT_EQ(feuro, d);
        EXPECT_EQ(d->windowTitle(), "Conversor Pts <-> Euros");
        auto *e = d->findChild<QLineEdit *>("e");
        auto *p = d->findChild<QLineEdit *>("p");
        EXPECT_TRUE(e->hasFocus());
        struct Caso {
            const char *caja;
            const char *texto;
            const char *otra;
            const char *esperado;
        } casos[] = {
            {"e", "1", "p", "166"},
            {"e", "0,01", "p", "2"},
            {"e", "1000", "p", "166.386"},
            {"e", "x", "p", "0"},
            {"p", "1000", "e", "6,01"},
            {"p", "100", "e", "0,60"},
            {"p", "", "e", "0,00"},
            // Pesetas as the converter writes them, with thousands dots.
            {"p", "1.000", "e", "6,01"},
            {"p", "1.000.000", "e", "6.010,12"},
            {"p", "1.00", "e", "0,00"},
            {"e", "1.000,00", "p", "166.386"},
            {"e", "1.000.000", "p", "166.386.000"},
        };
        int n = 0;
        for (const Caso &c : casos) {
            ++n;
            escribir(d->findChild<QLineEdit *>(c.caja), QString::fromUtf8(c.texto));
            EXPECT_EQ(d->findChild<QLineEdit *>(c.otra)->text(), c.esperado) << "case " << n;
        }
        // The change: pesetas and euros handed over against the euros due.
        escribir(e, "10");
        escribir(d->findChild<QLineEdit *>("p1"), "1000");
        escribir(d->findChild<QLineEdit *>("e1"), "5");
        EXPECT_EQ(d->findChild<QLineEdit *>("e2")->text(), "1,01");
        // Changing the amount due recomputes the change, in either box.
        escribir(e, "11");
        EXPECT_EQ(d->findChild<QLineEdit *>("e2")->text(), "0,01");
        EXPECT_EQ(p->text(), "1.830");
        escribir(p, "1.664");
        EXPECT_EQ(e->text(), "10,00");
        EXPECT_EQ(d->findChild<QLineEdit *>("e2")->text(), "1,01");
        // Five thousand pesetas handed over for 10 euros due.
        escribir(d->findChild<QLineEdit *>("e1"), "");
        escribir(d->findChild<QLineEdit *>("p1"), "5.000");
        EXPECT_EQ(d->findChild<QLineEdit *>("e2")->text(), "20,05");
        captura(d, "tfeuro");
    });
    EXPECT_EQ(feuro, nullptr);
}
