// The printer settings as the tools menu opens them: what they read from and
// write to the machine's settings file and the program-wide print settings.
#include "capturas.h"
#include "servidorcups.h"
#include "testsupport.h"
#include "ventanastest.h"

#include "reports/impdlg.h"
#include "reports/ventanasinformes.h"

#include "common/ajustes.h"
#include "common/ficheroini.h"
#include "forms/scripteduiservices.h"
#include "shell/registroventanas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class ImpresorasTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        ui = &ScriptedUiServices::install();
        ui->setFailureHandler([](const QString &f) { ADD_FAILURE() << f.toStdString(); });
        registrarventanasinformes();
        // The print system's own list and dialog, kept before the first test
        // replaces them.
        static const auto sistema = std::pair{impresorasinstaladas(), configurarimpresora()};
        delsistema = sistema;
        impresorasinstaladas() = [] { return QStringList{"LASER", "TICKETS"}; };
        configurarimpresora() = [this](const QString &nombre) { configuradas << nombre; };
        ajustesimpresion() = AjustesImpresion();
    }
    void TearDown() override
    {
        WindowOpeners::clear();
        setUiServices(nullptr);
    }

    // Opens the dialog as its menu item does, runs action on it and closes
    // it with "Cerrar" (unless the action closed it).
    void abrir(std::function<void(QDialog *)> action)
    {
        ventanastest::abrirdesdemenu("Tdlgimp", std::move(action), [](QDialog *d) {
            QTest::mouseClick(d->findChild<QPushButton *>("cerrar"), Qt::LeftButton);
        });
    }
    static void elegirpapel(QDialog *d, int papel)
    {
        auto *c = d->findChild<QComboBox *>("papell");
        c->setCurrentIndex(papel);
        emit c->activated(papel);
    }
    static void escribir(QLineEdit *box, const QString &texto)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, texto);
    }
    QString ini() const { return QString::fromUtf8(testsupport::readFile(ficheroiniwindows())); }

    ScriptedUiServices *ui = nullptr;
    QStringList configuradas;
    std::pair<std::function<QStringList()>, std::function<void(const QString &)>> delsistema;
};

} // namespace

TEST_F(ImpresorasTest, RoundTripThroughTheSettingsFile)
{
    {
        IniFile f(ficheroiniwindows());
        f.writeString("Impresoras", "Facturas", "TICKETS");
        f.writeString("Impresoras", "Listados", "VIEJA");   // not installed now
        f.writeInteger("Listados", "Papel", 2);
        f.writeInteger("Listados", "Ancho", 150);
        f.writeInteger("Listados", "Alto", 180);
        f.writeBool("Impresion", "Visualizar", true);
        f.save();
    }
    abrir([&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Configurar Impresoras");
        EXPECT_EQ(d->findChild<QComboBox *>("vimp1")->currentText(), "TICKETS");
        EXPECT_EQ(d->findChild<QComboBox *>("vimp2")->currentText(), "VIEJA");
        EXPECT_EQ(d->findChild<QComboBox *>("papell")->currentIndex(), 2);
        EXPECT_EQ(d->findChild<QLineEdit *>("anchol")->text(), "150");
        EXPECT_EQ(d->findChild<QLineEdit *>("altol")->text(), "180");
        EXPECT_TRUE(d->findChild<QLineEdit *>("anchol")->isEnabled());
        EXPECT_TRUE(d->findChild<QCheckBox *>("vista")->isChecked());
        EXPECT_FALSE(d->findChild<QCheckBox *>("mborrador")->isChecked());
        d->findChild<QToolButton *>("bimp1")->click();
        EXPECT_EQ(configuradas, QStringList{"TICKETS"});
        captura(d, "tdlgimp");
    });
    // Written back as it was, the printer that is not installed included.
    IniFile f(ficheroiniwindows());
    EXPECT_EQ(f.readString("Impresoras", "Facturas"), "TICKETS");
    EXPECT_EQ(f.readString("Impresoras", "Listados"), "VIEJA");
    EXPECT_EQ(f.readInteger("Listados", "Papel"), 2);
    EXPECT_EQ(f.readInteger("Listados", "Ancho"), 150);
    EXPECT_EQ(f.readInteger("Listados", "Alto"), 180);
    EXPECT_TRUE(f.readBool("Impresion", "Visualizar"));
    EXPECT_TRUE(f.valueExists("Impresion", "Borrador"));
    EXPECT_EQ(ajustesimpresion().impresoralistados, "VIEJA");
    EXPECT_EQ(ajustesimpresion().anchopapel, 150);
    EXPECT_TRUE(ajustesimpresion().previsualizar);
}

// "Configurar impresora" with an empty box: nothing where printers are
// installed (none is named), the set-up dialog where none is, so that the PDF
// output can be set up; with the print system's own list and dialog, that is
// its print dialog, whose button says "Aceptar".
TEST_F(ImpresorasTest, EmptyBoxOpensTheSetUpOnlyWithoutPrinters)
{
    abrir([&](QDialog *d) {
        d->findChild<QComboBox *>("vimp1")->setEditText(QString());
        d->findChild<QToolButton *>("bimp1")->click();
    });
    EXPECT_TRUE(configuradas.isEmpty());
    impresorasinstaladas() = [] { return QStringList(); };
    abrir([&](QDialog *d) { d->findChild<QToolButton *>("bimp1")->click(); });
    EXPECT_EQ(configuradas, QStringList{QString()});

    testsupport::SinImpresoras sinimpresoras;
    impresorasinstaladas() = delsistema.first;
    configurarimpresora() = delsistema.second;
    QString titulo, boton;
    abrir([&](QDialog *d) {
        EXPECT_EQ(d->findChild<QComboBox *>("vimp1")->count(), 0);
        testsupport::alimprimir(QString(), &titulo, nullptr, &boton);
        d->findChild<QToolButton *>("bimp1")->click();
    });
    EXPECT_EQ(titulo, "Configurar impresora");
    // It sets the printer up and prints nothing.
    EXPECT_EQ(boton, "Aceptar");
}

TEST_F(ImpresorasTest, PaperChoices)
{
    // Carta writes Papel 1 only.
    abrir([&](QDialog *d) {
        EXPECT_FALSE(d->findChild<QLineEdit *>("anchol")->isEnabled());
        elegirpapel(d, 1);
        EXPECT_EQ(d->findChild<QLineEdit *>("anchol")->text(), "216");
        EXPECT_EQ(d->findChild<QLineEdit *>("altol")->text(), "279");
    });
    {
        IniFile f(ficheroiniwindows());
        EXPECT_EQ(f.readInteger("Listados", "Papel"), 1);
        EXPECT_FALSE(f.valueExists("Listados", "Ancho"));
        EXPECT_FALSE(f.valueExists("Listados", "Alto"));
        EXPECT_EQ(ajustesimpresion().papellistados, 1);
        EXPECT_EQ(ajustesimpresion().anchopapel, 0);
    }
    // Personalizado 200 x 300 writes the sizes and sets the globals.
    abrir([&](QDialog *d) {
        elegirpapel(d, 2);
        EXPECT_TRUE(d->findChild<QLineEdit *>("anchol")->hasFocus());
        escribir(d->findChild<QLineEdit *>("anchol"), "200");
        escribir(d->findChild<QLineEdit *>("altol"), "300");
    });
    {
        IniFile f(ficheroiniwindows());
        EXPECT_EQ(f.readInteger("Listados", "Papel"), 2);
        EXPECT_EQ(f.readInteger("Listados", "Ancho"), 200);
        EXPECT_EQ(f.readInteger("Listados", "Alto"), 300);
        EXPECT_EQ(ajustesimpresion().anchopapel, 200);
        EXPECT_EQ(ajustesimpresion().altopapel, 300);
    }
    // An empty size is refused before anything is written; the dialog stays.
    const QString antes = ini();
    abrir([&](QDialog *d) {
        d->findChild<QCheckBox *>("vista")->setChecked(true);
        escribir(d->findChild<QLineEdit *>("altol"), "");
        ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(d->findChild<QPushButton *>("cerrar"), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(ui->shown().size(), 1);
        EXPECT_EQ(ini(), antes);
        EXPECT_TRUE(d->findChild<QLineEdit *>("altol")->hasFocus());
        escribir(d->findChild<QLineEdit *>("altol"), "250");
    });
    IniFile f(ficheroiniwindows());
    EXPECT_EQ(f.readInteger("Listados", "Alto"), 250);
    EXPECT_TRUE(f.readBool("Impresion", "Visualizar"));
}

// The settings show the preview switch as the start-up reads it, so that
// opening and closing them leaves the switch, the file and the program-wide
// setting as they were.
TEST_F(ImpresorasTest, PreviewSwitchAsTheStartUpReadsIt)
{
    struct Caso {
        int fila;
        const char *contenido;   // nullptr: no settings file
        bool visualizar;         // what the start-up reads and the box shows
    };
    const Caso casos[] = {
        {1, nullptr, true},
        {2, "[Impresoras]\nFacturas=LASER\n", true},
        {3, "[Impresion]\nBorrador=1\n", true},
        {4, "[Impresion]\nVisualizar=1\n", true},
        {5, "[Impresion]\nVisualizar=0\n", false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.fila);
        QFile::remove(ficheroiniwindows());
        if (c.contenido) {
            ASSERT_TRUE(testsupport::writeFile(ficheroiniwindows(), c.contenido));
        }
        ajustesimpresion() = leeajustesimpresion(ficheroiniwindows());
        EXPECT_EQ(ajustesimpresion().previsualizar, c.visualizar);
        abrir([&](QDialog *d) { EXPECT_EQ(d->findChild<QCheckBox *>("vista")->isChecked(), c.visualizar); });
        EXPECT_EQ(ajustesimpresion().previsualizar, c.visualizar);
        EXPECT_EQ(leeajustesimpresion(ficheroiniwindows()).previsualizar, c.visualizar);
        EXPECT_TRUE(IniFile(ficheroiniwindows()).valueExists("Impresion", "Visualizar"));
    }
}
