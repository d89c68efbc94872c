/*
 * Checks KeyboardRules, installed in SetUp, on a window of line edits, a combo, a check box and a
 * plain text memo. The rules move the focus on Enter and on Up/Down, and set the enter and escape
 * flags they were given. They also make the keypad period type a comma, close a form on Esc and
 * call the F1 handler. Each test sends real key clicks and checks the focus, the text and the two
 * flags.
 */
#include "forms/keyboardrules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class KeyboardRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rules.install();
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(combo);
        layout->addWidget(check);
        layout->addWidget(memo);
        layout->addWidget(last);
        combo->addItems({"a", "b"});
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }

    // Written by the rules: enter is true right after an Enter moves on, and false again after
    // another key.
    bool enter = false;
    bool escape = false;
    // Declared before the window, so it is destroyed after the window and its widgets.
    KeyboardRules rules{&enter, &escape};
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    QLineEdit *first = new QLineEdit;
    QLineEdit *second = new QLineEdit;
    QComboBox *combo = new QComboBox;
    QCheckBox *check = new QCheckBox("x");
    QPlainTextEdit *memo = new QPlainTextEdit;
    QLineEdit *last = new QLineEdit;
};

TEST_F(KeyboardRulesTest, EnterMovesOnAndIsRemembered)
{
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_TRUE(enter);
    QTest::keyClick(second, Qt::Key_A);
    EXPECT_FALSE(enter);
    // Keypad Enter moves on like Return. The combo and the check box pass the focus on as well.
    QTest::keyClick(second, Qt::Key_Enter);
    EXPECT_TRUE(combo->hasFocus());
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_TRUE(check->hasFocus());
    QTest::keyClick(check, Qt::Key_Return);
    EXPECT_TRUE(memo->hasFocus());
}

TEST_F(KeyboardRulesTest, UpAndDownMoveBetweenFields)
{
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Up);
    EXPECT_TRUE(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_TRUE(second->hasFocus());
}

TEST_F(KeyboardRulesTest, MemosKeepEnterAndTheKeypadTypesACommaEverywhere)
{
    memo->setFocus();
    QTest::keyClicks(memo, "a");
    // In the memo, Enter makes a new line and the focus stays.
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_TRUE(memo->hasFocus());
    // The keypad period gives a comma in the memo and in a line edit alike, so 12, period, 5 reads
    // "12,5".
    QTest::keyClick(memo, Qt::Key_Period, Qt::KeypadModifier);
    EXPECT_EQ(memo->toPlainText(), "a\n,");
    last->setFocus();
    QTest::keyClicks(last, "12");
    QTest::keyClick(last, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClicks(last, "5");
    EXPECT_EQ(last->text(), "12,5");
}

TEST_F(KeyboardRulesTest, EscInAnEditClosesItsForm)
{
    QMdiArea area;
    auto *child = new QWidget;
    auto *edit = new QLineEdit(child);
    QMdiSubWindow *frame = area.addSubWindow(child);
    // The frame object is kept after closing, so its visibility can still be checked.
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    area.show();
    frame->show();
    area.activateWindow();
    QApplication::setActiveWindow(&area);
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(escape);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(area.isVisible());

    window.activateWindow();
    QApplication::setActiveWindow(&window);
    first->setFocus();
    // Esc in a plain top-level window hides that window.
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(KeyboardRulesTest, F1RunsItsHookAndTheKeyGoesOn)
{
    int calls = 0;
    rules.setF1Handler([&] { ++calls; });
    first->setFocus();
    QTest::keyClick(first, Qt::Key_F1);
    EXPECT_EQ(calls, 1);
    // The handler runs once, and the focus stays where it was.
    EXPECT_TRUE(first->hasFocus());
}

} // namespace
