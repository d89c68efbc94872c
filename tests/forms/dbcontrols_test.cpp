/*
 * Drives the data-aware edit, check box, radio group, combo, date edit, memo and label controls
 * against the fixture's gente table with real key and mouse events on a shown window. Each test
 * fills rows, puts controls in a Form and shows it. Moving the focus to Form::other is what makes
 * an edit hand its text to the field. Message dialogs are answered by a ScriptedUiServices
 * installed in the test, and the checks compare the control's text with the stored field value.
 */
#include "formsfixture.h"

#include "forms/dbcheckbox.h"
#include "forms/dbcombobox.h"
#include "forms/dbdateedit.h"
#include "forms/dbedit.h"
#include "forms/dbmemo.h"
#include "forms/dbradiogroup.h"
#include "forms/dbtext.h"
#include "forms/scripteduiservices.h"

#include "engine/field.h"

#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

using formstest::FormsTest;

namespace {

// A window holding the controls, shown so that focus moves work.
struct Form {
    // Owns every control through the layout, so the test keeps only raw pointers and nothing is
    // freed by hand.
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    QLineEdit *other = new QLineEdit;   // somewhere to move the focus to

    // Returns the widget with its own type, so a test can call control-specific setters on the
    // result.
    template <typename W> W *add(W *widget)
    {
        layout->addWidget(widget);
        return widget;
    }
    void show()
    {
        // Added last, so it comes after all the controls and taking the focus there makes the
        // focused control leave.
        layout->addWidget(other);
        window.show();
        // Focus moves only take effect in the active window, so both activation calls come before
        // any setFocus in the tests.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }
};

} // namespace

TEST_F(FormsTest, EditLimitsTypingButShowsTheWholeStoredValue)
{
    // A rate of 5,2 in a box limited to two characters shows whole, focused
    // or not; the limit only stops the user typing a third character.
    fill(1);
    // Stores the value straight through the dataset, with no control shown yet, so the box's first
    // text comes from the field.
    gente->edit();
    (*gente)["Importe"].setAsFloat(5.2);
    gente->post();
    Form form;
    auto *importe = form.add(new DBEdit(gente.get(), "Importe"));
    importe->setMaxChars(2);
    form.show();
    EXPECT_EQ(importe->text(), "5,20");
    importe->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(importe->text(), "5,20");
    importe->selectAll();
    QTest::keyClicks(importe, "123");
    // The third key is dropped, so "123" becomes "12".
    EXPECT_EQ(importe->text(), "12");
    form.other->setFocus();
    EXPECT_DOUBLE_EQ((*gente)["Importe"].asFloat(), 12);
    // After leaving, the stored 12 is shown again in the field's format, which gives "12,00" and
    // not the typed "12".
    EXPECT_EQ(importe->text(), "12,00");
}

TEST_F(FormsTest, EditFollowsTheCurrentRecordAndWritesWhatIsTyped)
{
    fill(3);
    Form form;
    auto *nombre = form.add(new DBEdit(gente.get(), "Nombre"));
    // Only typing is changed: "ana" arrives as "ANA". The stored names are already upper case.
    nombre->setUpperCase(true);
    form.show();

    EXPECT_EQ(nombre->text(), "NOMBRE1");
    // The length comes from the field, which the fixture declares as text of 10.
    EXPECT_EQ(nombre->maxLength(), 10);
    gente->next();
    EXPECT_EQ(nombre->text(), "NOMBRE2");

    nombre->setFocus();
    nombre->selectAll();
    QTest::keyClicks(nombre, "ana");
    EXPECT_EQ(nombre->text(), "ANA");
    // The first key puts the dataset into Edit before the focus leaves the control.
    EXPECT_EQ(gente->state(), engine::DatasetState::Edit);
    form.other->setFocus();
    EXPECT_EQ((*gente)["Nombre"].asString(), "ANA");
    gente->post();
    gente->first();
    gente->next();
    // The written name survives post and a move away and back to the second record.
    EXPECT_EQ((*gente)["Nombre"].asString(), "ANA");
    EXPECT_EQ(nombre->text(), "ANA");
}

TEST_F(FormsTest, PostTakesTheTextStillInTheEdit)
{
    fill(1);
    Form form;
    auto *nombre = form.add(new DBEdit(gente.get(), "Nombre"));
    form.show();
    nombre->setFocus();
    nombre->selectAll();
    QTest::keyClicks(nombre, "LUIS");
    gente->post();   // the focus never left the edit
    gente->first();
    EXPECT_EQ((*gente)["Nombre"].asString(), "LUIS");
}

// Typing "X" starts an edit. Cancel drops it and the control shows the stored "NOMBRE1" again.
TEST_F(FormsTest, CancelShowsTheStoredValueAgain)
{
    fill(1);
    Form form;
    auto *nombre = form.add(new DBEdit(gente.get(), "Nombre"));
    form.show();
    nombre->setFocus();
    QTest::keyClicks(nombre, "X");
    gente->cancel();
    EXPECT_EQ(nombre->text(), "NOMBRE1");
}

TEST_F(FormsTest, ReadOnlyAndPasswordEdits)
{
    fill(1);
    Form form;
    auto *ro = form.add(new DBEdit(gente.get(), "Nombre"));
    ro->setDataReadOnly(true);
    auto *clave = form.add(new DBEdit(gente.get(), "Nombre"));
    clave->setPassword(true);
    // Eight here overrides the field's own length of 10.
    clave->setMaxChars(8);
    form.show();
    ro->setFocus();
    QTest::keyClicks(ro, "Z");
    // A read-only control never starts an edit, so the dataset stays in Browse and the text is
    // unchanged.
    EXPECT_EQ(gente->state(), engine::DatasetState::Browse);
    EXPECT_EQ(ro->text(), "NOMBRE1");
    EXPECT_EQ(clave->echoMode(), QLineEdit::Password);
    EXPECT_EQ(clave->maxLength(), 8);
}

TEST_F(FormsTest, AnAmountThatIsNotANumberOrTooLargeIsRefusedAndTheFocusStays)
{
    // What the user typed, and what the message must say.
    struct Case { const char *typed; const char *said; };
    // An input that is not a number is quoted back as typed. A too-large amount of either sign is
    // answered with the largest amount in display form, where the dot separates thousands.
    const Case cases[] = {
        {"abc", "abc"},
        {"100000000000000000000", "99.999.999,99"},
        {"100000000", "99.999.999,99"},
        {"-123456789,5", "99.999.999,99"},
    };
    fill(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        auto &ui = ScriptedUiServices::install();
        ui.answerMessage(MessageButton::Ok);
        Form form;
        auto *importe = form.add(new DBEdit(gente.get(), "Importe"));
        form.show();
        importe->setFocus();
        QTest::keyClicks(importe, c.typed);
        form.other->setFocus();
        // Exactly one message per refused input. The field stays null and the edit keeps the typed
        // text.
        ASSERT_EQ(ui.shown().size(), 1);
        EXPECT_TRUE(ui.shown().at(0).text.contains(QLatin1String(c.said))) << ui.shown().at(0).text.toStdString();
        EXPECT_TRUE((*gente)["Importe"].isNull());
        // The focus comes back to the edit only after pending events run.
        QApplication::processEvents();
        EXPECT_TRUE(importe->hasFocus());
        EXPECT_EQ(importe->text(), c.typed);
        // A refusal may leave the dataset editing, so it is cancelled and every case starts from
        // Browse.
        if (gente->isEditing())
            gente->cancel();
    }

    // The largest amount itself is taken, and a copy made by the program is
    // never refused.
    auto &ui = ScriptedUiServices::install();
    Form form;
    auto *importe = form.add(new DBEdit(gente.get(), "Importe"));
    form.show();
    importe->setFocus();
    QTest::keyClicks(importe, "-99999999,99");
    form.other->setFocus();
    // The bound itself, -99999999,99, is accepted with no message.
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_EQ((*gente)["Importe"].asFloat(), -99999999.99);
    (*gente)["Importe"].setAsFloat(777777777777.77);
    EXPECT_EQ((*gente)["Importe"].asFloat(), 777777777777.77);
    gente->cancel();
}

TEST_F(FormsTest, CheckBoxStoresSOrN)
{
    fill(2);
    Form form;
    auto *activo = form.add(new DBCheckBox("Activo", gente.get(), "Activo"));
    form.show();
    EXPECT_FALSE(activo->isChecked());   // row 1 holds "N"
    gente->next();
    EXPECT_TRUE(activo->isChecked());
    // The click lands 5 pixels from the left edge, inside the check indicator. Each click writes
    // "S" or "N" at once, before any post.
    QTest::mouseClick(activo, Qt::LeftButton, {}, QPoint(5, activo->height() / 2));
    EXPECT_EQ((*gente)["Activo"].asString(), "N");
    QTest::mouseClick(activo, Qt::LeftButton, {}, QPoint(5, activo->height() / 2));
    EXPECT_EQ((*gente)["Activo"].asString(), "S");
    gente->post();
    EXPECT_TRUE(activo->isChecked());
}

TEST_F(FormsTest, RadioGroupStoresTheLetterOfTheButton)
{
    fill(1);
    Form form;
    auto *tipo = form.add(new DBRadioGroup("Tipo"));
    tipo->setDataset(gente.get());
    tipo->setFieldName("Tipo");
    tipo->setItems({"Piso", "Local", "Garaje"}, {"P", "L", "G"}, 3);
    form.show();
    // fill never sets Tipo, so the null value selects no button.
    EXPECT_EQ(tipo->itemIndex(), -1);
    // The buttons are named "item" plus their zero-based position, so "item2" is Garaje.
    auto *garaje = tipo->findChild<QRadioButton *>("item2");
    ASSERT_NE(garaje, nullptr);
    QTest::mouseClick(garaje, Qt::LeftButton, {}, QPoint(5, garaje->height() / 2));
    EXPECT_EQ((*gente)["Tipo"].asString(), "G");
    EXPECT_EQ(tipo->itemIndex(), 2);
    // Cancel returns Tipo to null, and the group shows no selection again.
    gente->cancel();
    EXPECT_EQ(tipo->itemIndex(), -1);
}

TEST_F(FormsTest, ComboStoresTheValueOfTheChosenItem)
{
    fill(1);
    Form form;
    auto *tipo = form.add(new DBComboBox);
    tipo->setDataset(gente.get());
    tipo->setFieldName("Tipo");
    tipo->setItems({"Piso", "Local"}, {"P", "L"});
    form.show();
    // A null Tipo matches no item, so nothing is selected.
    EXPECT_EQ(tipo->currentIndex(), -1);
    tipo->setFocus();
    // Down from no selection picks item 0, and its value "P" is written to the field.
    QTest::keyClick(tipo, Qt::Key_Down);
    EXPECT_EQ((*gente)["Tipo"].asString(), "P");
}

TEST_F(FormsTest, DateEditReadsTypedDatesAndRefusesOthers)
{
    fill(1);
    auto &ui = ScriptedUiServices::install();
    Form form;
    auto *alta = form.add(new DBDateEdit(gente.get(), "Alta"));
    form.show();
    alta->setFocus();
    // Read as day/month/year, this gives 3 February 2024, shown back padded as "03/02/2024".
    QTest::keyClicks(alta, "3/2/2024");
    form.other->setFocus();
    EXPECT_EQ((*gente)["Alta"].asDate(), QDate(2024, 2, 3));
    EXPECT_EQ(alta->text(), "03/02/2024");

    ui.answerMessage(MessageButton::Ok);
    alta->setFocus();
    alta->selectAll();
    QTest::keyClicks(alta, "31/2/2024");
    form.other->setFocus();
    ASSERT_EQ(ui.shown().size(), 1);
    // The 31st of February is refused with this exact text, and the earlier date stays in the
    // field.
    EXPECT_EQ(ui.shown().at(0).text, "'31/2/2024' no es una fecha válida");
    EXPECT_EQ((*gente)["Alta"].asDate(), QDate(2024, 2, 3));
}

TEST_F(FormsTest, MemoAndLabelShowTheField)
{
    fill(2);
    Form form;
    auto *memo = form.add(new DBMemo(gente.get(), "Nombre"));
    auto *label = form.add(new DBText(gente.get(), "Nombre"));
    form.show();
    EXPECT_EQ(memo->toPlainText(), "NOMBRE1");
    EXPECT_EQ(label->text(), "NOMBRE1");
    gente->last();
    EXPECT_EQ(memo->toPlainText(), "NOMBRE2");
    EXPECT_EQ(label->text(), "NOMBRE2");
    memo->setFocus();
    // The caret sits at the start of the memo, so "Z" is put before the stored name.
    QTest::keyClicks(memo, "Z");
    EXPECT_TRUE(gente->isEditing());
    form.other->setFocus();
    EXPECT_EQ((*gente)["Nombre"].asString(), "ZNOMBRE2");
}

TEST_F(FormsTest, ControlsLetGoOfADatasetThatIsFreed)
{
    fill(1);
    Form form;
    auto *nombre = form.add(new DBEdit(gente.get(), "Nombre"));
    form.show();
    // Destroying the table must make the control drop its field and clear its text. Otherwise it
    // would keep a pointer to a freed dataset.
    gente.reset();
    EXPECT_EQ(nombre->field(), nullptr);
    EXPECT_EQ(nombre->text(), "");
}
