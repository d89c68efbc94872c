/*
 * Tests the UI services layer two ways. ScriptedUiServices::install puts scripted answers behind
 * uiServices(): answers are queued, taken in call order, each call is recorded in shown(), and a
 * call that finds no answer or the wrong kind either throws or goes to a failure handler.
 * QtUiServices is tested with real dialogs, reached by a zero-delay timer that acts on the active
 * modal widget once the dialog's own event loop runs. The file also checks qtFileFilter and the
 * installed Spanish translations.
 */
#include "forms/scripteduiservices.h"
#include "forms/uiservices.h"
#include "forms/application.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFontMetrics>
#include <QTranslator>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class UiServicesTest : public ::testing::Test {
protected:
    // Clears the installed services after each test, so no test sees answers or records left by
    // the previous one.
    void TearDown() override { setUiServices(nullptr); }
};

TEST_F(UiServicesTest, ScriptedAnswersAreTakenInOrderAndRecorded)
{
    // The five answers are queued in the same order as the five calls below that consume them.
    auto &ui = ScriptedUiServices::install();
    ui.answerMessage(MessageButton::No);
    ui.answerInput(QString("secreto"));
    ui.answerInput(std::nullopt);
    ui.answerOpenFile("/tmp/a.png");
    ui.answerFolder("");

    // confirm consumes the queued No and returns false; its box is recorded with caption
    // "Atención", Yes|No buttons and No as the default.
    EXPECT_FALSE(confirm("¿Seguro que quiere borrar el registro?", MessageButton::No));
    EXPECT_EQ(uiServices().inputBox("Clave", "Contraseña", "", true), QString("secreto"));
    EXPECT_EQ(uiServices().inputBox("Clave", "Contraseña"), std::nullopt);
    EXPECT_EQ(uiServices().openFileName("Abrir", "/home", "Imágenes (*.png)"), "/tmp/a.png");
    EXPECT_EQ(uiServices().folderName("Carpeta", "/home"), "");
    // shellOpen consumes no scripted answer yet returns true, and is still recorded as the sixth
    // entry.
    EXPECT_TRUE(uiServices().shellOpen("/tmp/a.png"));

    // Six entries in call order: the question, two input boxes, the open-file dialog, the folder
    // dialog and shellOpen.
    ASSERT_EQ(ui.shown().size(), 6);
    const auto &question = ui.shown().at(0);
    EXPECT_EQ(question.caption, "Atención");
    EXPECT_EQ(question.icon, MessageIcon::Question);
    EXPECT_EQ(question.buttons, MessageButton::Yes | MessageButton::No);
    EXPECT_EQ(question.defaultButton, MessageButton::No);
    EXPECT_TRUE(ui.shown().at(1).password);
    EXPECT_EQ(ui.shown().at(3).filter, "Imágenes (*.png)");
    EXPECT_EQ(ui.shown().at(5).kind, ScriptedUiServices::Kind::ShellOpen);
    EXPECT_EQ(ui.shown().at(5).text, "/tmp/a.png");
    // messages() holds only the message boxes, each as "caption: text", so the five dialogs and
    // shellOpen are absent.
    EXPECT_EQ(ui.messages(), QStringList{"Atención: ¿Seguro que quiere borrar el registro?"});
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_TRUE(ui.failures().isEmpty());
}

TEST_F(UiServicesTest, UnscriptedOrMismatchedCallsFailClearly)
{
    auto &ui = ScriptedUiServices::install();
    // With no answer queued and no failure handler installed, the call throws.
    EXPECT_THROW(uiServices().message("Atención", "¿Salir?", MessageIcon::Question,
                                      MessageButton::Yes | MessageButton::No, MessageButton::Yes),
                 std::logic_error);

    QStringList reported;
    // From here on, mismatches are passed to the handler and the call returns a neutral value
    // instead of throwing.
    ui.setFailureHandler([&](const QString &f) { reported << f; });
    ui.answerOpenFile("/tmp/x");
    // The neutral answer: No, since the box has no Cancel.
    EXPECT_EQ(uiServices().message("Atención", "¿Salir?", MessageIcon::Question,
                                   MessageButton::Yes | MessageButton::No, MessageButton::Yes),
              MessageButton::No);
    ui.answerMessage(MessageButton::Cancel);
    // The open-file answer skipped by the mismatched message call is still queued, and this call
    // takes it.
    EXPECT_EQ(uiServices().openFileName("Abrir", "", ""), "/tmp/x");
    // Cancel was scripted for a box that only has Ok: the mismatch is reported and the box's own
    // Ok comes back.
    EXPECT_EQ(uiServices().message("Aviso", "Hecho", MessageIcon::Information, MessageButton::Ok,
                                   MessageButton::Ok),
              MessageButton::Ok);
    ASSERT_EQ(reported.size(), 2);
    EXPECT_TRUE(reported.at(0).contains("met an answer scripted for a open-file dialog"))
        << reported.at(0).toStdString();
    EXPECT_TRUE(reported.at(1).contains("has no button")) << reported.at(1).toStdString();
    // Three failures: the one that threw before the handler was set, plus the two the handler
    // received.
    EXPECT_EQ(ui.failures().size(), 3);
}

// Presses a button of the message box once it is showing, after checking
// the texts of all its buttons.
void pressWhenShown(const QString &buttonText, QStringList *texts)
{
    // message() blocks in the box's modal loop, so the press must be scheduled beforehand; the
    // zero-delay timer fires once that loop is running. When no button has the text, as with
    // "(Esc)", the box is rejected, as Escape would.
    QTimer::singleShot(0, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QPushButton *target = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            *texts << b->text();
            if (b->text() == buttonText)
                target = qobject_cast<QPushButton *>(b);
        }
        if (target)
            QTest::mouseClick(target, Qt::LeftButton);
        else
            box->reject();
    });
}

// A short message or question under a long caption: the window is wide
// enough for the caption in its title bar (with room for the frame's buttons).
TEST_F(UiServicesTest, RealBoxesAreWideEnoughForTheirCaption)
{
    const QString caption = "Nuvra Varezuvazo. Control de acceso a la aplicación.";
    QFont negrita = QApplication::font();
    negrita.setBold(true);
    // The caption's width in the bold application font; the dialogs must exceed it by more than
    // 100 pixels.
    const int titulo = QFontMetrics(negrita).horizontalAdvance(caption);
    QtUiServices real;
    int ancho = 0;
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        ancho = box->width();
        box->close();
    });
    real.message(caption, "No.", MessageIcon::Information, MessageButton::Ok, MessageButton::Ok);
    EXPECT_GT(ancho, titulo + 100);

    ancho = 0;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ancho = box->width();
        box->reject();
    });
    // Rejecting the input dialog makes inputBox return no value.
    EXPECT_FALSE(real.inputBox(caption, "Clave", QString(), true).has_value());
    EXPECT_GT(ancho, titulo + 100);
}

// The file dialogs list folders and files by kind: in Spanish too, where
// Qt's own catalogue has no word for them.
TEST(Traducciones, LosTiposDeLosDialogosDeFicheros)
{
    // The translators are removed and deleted at the end, so the last check, and later tests, see
    // untranslated text again.
    const QList<QTranslator *> instalados = instalatraducciones(qApp);
    QFileIconProvider iconos;
    EXPECT_EQ(iconos.type(QFileInfo(QDir::tempPath())), "Carpeta");
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg("pdf"), "Fichero pdf");
    // What the catalogue has comes from it.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Ver en:");
    for (QTranslator *t : instalados) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), "Folder");
}

TEST_F(UiServicesTest, RealMessageBoxHasSpanishButtons)
{
    struct Caso {
        int fila;
        MessageButtons buttons;
        const char *press;
        MessageButton expected;
        QStringList texts;
    };
    const Caso casos[] = {
        {1, MessageButton::Yes | MessageButton::No, "No", MessageButton::No, {"Sí", "No"}},
        {2, MessageButton::Yes | MessageButton::No | MessageButton::Cancel, "Sí", MessageButton::Yes,
         {"Sí", "No", "Cancelar"}},
        {3, MessageButton::Ok | MessageButton::Cancel, "Aceptar", MessageButton::Ok,
         {"Aceptar", "Cancelar"}},
        {4, MessageButton::Ok | MessageButton::Cancel, "(Esc)", MessageButton::Cancel,
         {"Aceptar", "Cancelar"}},
    };
    QtUiServices real;
    for (const Caso &c : casos) {
        QStringList texts;
        pressWhenShown(c.press, &texts);
        EXPECT_EQ(real.message("Atención", "¿Continuar?", MessageIcon::Question, c.buttons,
                               MessageButton::None),
                  c.expected)
            << "fila " << c.fila;
        // Both lists are sorted because the order of a box's buttons depends on the platform's
        // layout.
        texts.sort();
        QStringList expected = c.texts;
        expected.sort();
        EXPECT_EQ(texts, expected) << "fila " << c.fila;
    }
}

TEST_F(UiServicesTest, RealInputBoxHidesPasswords)
{
    QtUiServices real;
    QLineEdit::EchoMode mode = QLineEdit::Normal;
    // The echo mode is read before the dialog is accepted with "1234", which inputBox must then
    // return.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        mode = dialog->textEchoMode();
        dialog->setTextValue("1234");
        dialog->accept();
    });
    EXPECT_EQ(real.inputBox("Clave", "Contraseña", "", true), QString("1234"));
    EXPECT_EQ(mode, QLineEdit::Password);
}

TEST(QtFileFilter, PipeFiltersBecomeQtFilters)
{
    struct Caso { int fila; const char *entrada; const char *esperado; };
    // Pipe input alternates description and pattern; only descriptions are kept, joined by ";;",
    // with ";" inside their parentheses turned into spaces. A description without parentheses
    // gains its pattern, *.* becoming *; input without a pipe passes unchanged.
    const Caso casos[] = {
        {1, "Bitmaps (*.bmp)|*.bmp", "Bitmaps (*.bmp)"},
        {2, "All (*.gif;*.bmp)|*.gif;*.bmp|Icons (*.ico)|*.ico",
         "All (*.gif *.bmp);;Icons (*.ico)"},
        {3, "Todos los ficheros|*.*", "Todos los ficheros (*)"},
        {4, "", ""},
        {5, "Imágenes (*.png *.jpg)", "Imágenes (*.png *.jpg)"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(qtFileFilter(QString::fromUtf8(c.entrada)).toStdString(), c.esperado) << "fila " << c.fila;
}

} // namespace
