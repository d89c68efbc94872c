/*
 * Checks the keyboard rules that the main window installs for the whole program, using a separate
 * plain window as the playground. The fixture points all configuration into the test's temporary
 * folder and registers a counting "Tfeuro" opener. It then builds the main window and a second
 * window holding two line edits, a memo, a combo, a check box and a grouped radio button, and
 * makes that second window active. Each test presses keys through press(). It then reads where the
 * focus went, the global pulsadoenter and pulsadoescape flags, the typed text, or f1Count.
 */
#include "shell/registroventanas.h"
#include "shell/arranque.h"
#include "shell/globales.h"
#include "testsupport.h"

#include "engine/session.h"
#include "shell/wndprincipal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window with one control of each kind the rules tell apart, in tab order.
class KeyboardRulesTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Both the environment variable and the engine's config file are redirected before the
        // main window is built, so nothing it reads or writes leaves the temporary folder.
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        engine::Session::instance().setConfigFile(path("config/engine.json"));
        carpetaprograma = path("programa") + "/";
        // The main window installs the rules for the whole program.
        WindowOpeners::add("Tfeuro", [this] { ++f1Count; });
        principal = new Twndprincipal;

        // A plain window: a dialog would take Esc for itself.
        dialog = new QWidget;
        auto *layout = new QVBoxLayout(dialog);
        edit1 = new QLineEdit(dialog);
        edit2 = new QLineEdit(dialog);
        memo = new QPlainTextEdit(dialog);
        combo = new QComboBox(dialog);
        combo->addItems({"uno", "dos"});
        check = new QCheckBox("Caja", dialog);
        auto *group = new QGroupBox("Tipo", dialog);
        auto *groupLayout = new QVBoxLayout(group);
        radio = new QRadioButton("A", group);
        groupLayout->addWidget(radio);
        // The order of addition is the tab order the cases rely on: edit1, edit2, memo, combo,
        // check, then the group's radio, with case 9 wrapping from the radio back to edit1.
        for (QWidget *w : {static_cast<QWidget *>(edit1), static_cast<QWidget *>(edit2),
                           static_cast<QWidget *>(memo), static_cast<QWidget *>(combo),
                           static_cast<QWidget *>(check), static_cast<QWidget *>(group)})
            layout->addWidget(w);
        dialog->show();
        // Focus requests in press() only land in the active window; the assertion stops the test
        // if the window never becomes active.
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        // The flags are program globals and survive from one test to the next, so each test starts
        // with both false.
        pulsadoenter = false;
        pulsadoescape = false;
    }

    void TearDown() override
    {
        // Deleting the window also deletes every control it owns.
        delete dialog;
        delete principal;
        WindowOpeners::clear();
    }

    // Gives w the focus and presses a key on it.
    void press(QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               const QString &text = QString())
    {
        // processEvents lets the focus change be delivered; the ASSERT aborts only this helper,
        // but its failure still marks the test failed.
        w->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w);
        // With explicit text the event carries exactly that text; the keypad test needs this to
        // send "." alongside the keypad modifier.
        if (text.isEmpty())
            QTest::keyClick(w, key, modifiers);
        else
            QTest::sendKeyEvent(QTest::Click, w, key, text, modifiers);
        QCoreApplication::processEvents();
    }

    Twndprincipal *principal = nullptr;
    int f1Count = 0;
    QWidget *dialog = nullptr;
    QLineEdit *edit1 = nullptr;
    QLineEdit *edit2 = nullptr;
    QPlainTextEdit *memo = nullptr;
    QComboBox *combo = nullptr;
    QCheckBox *check = nullptr;
    QRadioButton *radio = nullptr;
};

// Where the focus goes for a key in a control, and what pulsadoenter reads.
TEST_F(KeyboardRulesTest, FocusMovesByTheTableOfRules)
{
    // number only feeds SCOPED_TRACE, so a failure names its row.
    struct Case {
        int number;
        QWidget *from;
        Qt::Key key;
        QWidget *to;
        bool enter;
    };
    // Return and Enter in an edit move on and set the flag, arrows move without it, the memo keeps
    // both keys, and the combo, check and radio move on Return without the flag.
    const Case cases[] = {
        {1, edit1, Qt::Key_Return, edit2, true},
        {2, edit1, Qt::Key_Enter, edit2, true},
        {3, edit1, Qt::Key_Down, edit2, false},
        {4, edit2, Qt::Key_Up, edit1, false},
        {5, memo, Qt::Key_Return, memo, false},
        {6, memo, Qt::Key_Up, memo, false},
        {7, combo, Qt::Key_Return, check, false},
        {8, check, Qt::Key_Return, radio, false},
        {9, radio, Qt::Key_Return, edit1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        // Reset per case, because a true left by an earlier case would hide a case that fails to
        // set it.
        pulsadoenter = false;
        press(c.from, c.key);
        EXPECT_EQ(QApplication::focusWidget(), c.to);
        EXPECT_EQ(pulsadoenter, c.enter);
    }
}

TEST_F(KeyboardRulesTest, AnyOtherKeyInAnEditClearsTheEnterFlag)
{
    press(edit1, Qt::Key_Return);
    ASSERT_TRUE(pulsadoenter);
    // The key both clears the flag and still reaches the edit, as the typed "a" shows.
    press(edit2, Qt::Key_A);
    EXPECT_FALSE(pulsadoenter);
    EXPECT_EQ(edit2->text(), "a");
}

TEST_F(KeyboardRulesTest, MemoKeepsEnterAndEsc)
{
    press(memo, Qt::Key_A);
    press(memo, Qt::Key_Return);
    press(memo, Qt::Key_B);
    EXPECT_EQ(memo->toPlainText(), "a\nb");
    // The memo keeps Esc: the window stays open and the escape flag stays false.
    press(memo, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(pulsadoescape);
}

TEST_F(KeyboardRulesTest, EscInAnEditClosesTheActiveWindow)
{
    press(edit1, Qt::Key_Escape);
    // A second round of events lets a close requested by the key finish before visibility is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pulsadoescape);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(KeyboardRulesTest, KeypadDecimalTypesACommaEverywhere)
{
    press(edit1, Qt::Key_1);
    // The keypad modifier with "." text is what turns the key into a comma in both the edit and
    // the memo; the same text without the modifier stays a point.
    press(edit1, Qt::Key_Period, Qt::KeypadModifier, ".");
    press(edit1, Qt::Key_5);
    EXPECT_EQ(edit1->text(), "1,5");
    press(memo, Qt::Key_Period, Qt::KeypadModifier, ".");
    EXPECT_EQ(memo->toPlainText(), ",");
    // The full-size key still types a point.
    press(edit2, Qt::Key_Period, Qt::NoModifier, ".");
    EXPECT_EQ(edit2->text(), ".");
}

TEST_F(KeyboardRulesTest, F1RunsTheConverterAndTheKeyGoesOn)
{
    press(edit1, Qt::Key_F1);
    press(memo, Qt::Key_F1);
    // A count of 2 shows the memo passes F1 on, though it keeps Enter and Esc.
    EXPECT_EQ(f1Count, 2);
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace
