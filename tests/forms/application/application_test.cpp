// The application object: escaped exceptions become messages, the silent
// abort shows nothing, standard texts read in Spanish.
#include "forms/application.h"
#include "engine/engineerror.h"
#include "forms/scripteduiservices.h"

#include "common/errores.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// A widget whose key press runs a given action.
class Thrower : public QWidget {
public:
    std::function<void()> action;

protected:
    void keyPressEvent(QKeyEvent *) override { action(); }
};

TEST(Application, ExceptionsInEventHandlersBecomeMessages)
{
    struct Caso {
        int fila;
        std::function<void()> action;
        QStringList esperado;
    };
    const Caso casos[] = {
        {1, [] { throw NuvraError("Error al cargar imagen"); }, {"Pruebas: Error al cargar imagen"}},
        {2, [] { throw std::runtime_error("fallo de disco"); }, {"Pruebas: fallo de disco"}},
        {3, [] { throw AbortException(); }, {}},
        {4, [] { throw 42; }, {"Pruebas: Fallo de excepción general"}},
        {5, [] { throw engine::Abort(); }, {}},
    };
    for (const Caso &c : casos) {
        auto &ui = ScriptedUiServices::install();
        if (!c.esperado.isEmpty())
            ui.answerMessage(MessageButton::Ok);
        Thrower w;
        w.action = c.action;
        w.show();
        QTest::keyClick(&w, Qt::Key_A);
        EXPECT_EQ(ui.messages(), c.esperado) << "fila " << c.fila;
        EXPECT_TRUE(ui.failures().isEmpty()) << "fila " << c.fila;
        if (!c.esperado.isEmpty()) {
            EXPECT_EQ(ui.shown().first().icon, MessageIcon::Error) << "fila " << c.fila;
        }
    }
}

TEST(Application, StandardButtonsReadInSpanish)
{
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&').toStdString(), "Cancelar");
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove('&').toStdString(), "Sí");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    Application::setTitle("Pruebas");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
