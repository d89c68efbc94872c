/*
 * Tests DBRichEdit, a rich text editor bound to a formatted memo field, on its own table notas.db
 * with two keyed rows and empty notes. Typing starts an edit, and leaving the editor writes the
 * document to the field as RTF. rtf::read then turns the stored RTF back into a QTextDocument for
 * the checks. Toolbar actions are found by name through action(). Actions that ask for input, a
 * file or a confirmation use answers queued beforehand on the ScriptedUiServices installed in
 * SetUp.
 */
#include "forms/dbrichedit.h"
#include "forms/rtf.h"
#include "forms/scripteduiservices.h"

#include "testsupport.h"
#include "capturas.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

class DBRichEditTest : public testsupport::TempDirTest {
protected:
    // Builds the table with a key and a formatted memo, adds rows 1 and 2 with no note, and leaves
    // the cursor on the first.
    void SetUp() override
    {
        TempDirTest::SetUp();
        engine::TableSchema schema(QStringLiteral("notas.db"));
        schema.add(engine::FieldDef::integer("Codigo"));
        schema.add(engine::FieldDef::fmtMemo("Notas"));
        schema.primaryKey({"Codigo"});
        QDir().mkpath(path("db"));
        engine::Database::open(path("db"))->createTable(schema);
        notas = std::make_unique<engine::Table>();
        notas->setObjectName("notas");
        notas->setDatabaseName(path("db"));
        notas->setTableName("notas.db");
        notas->open();
        for (int i = 1; i <= 2; ++i) {
            notas->append();
            (*notas)["Codigo"].setAsInteger(i);
            notas->post();
        }
        notas->first();
        // Installed after the table is ready and kept, so tests can queue answers through ui.
        ui = &ScriptedUiServices::install();
    }
    // A pending edit is cancelled before the table is freed. The services installed in SetUp are
    // then cleared so no later test sees them.
    void TearDown() override
    {
        if (notas->isEditing())
            notas->cancel();
        notas.reset();
        setUiServices(nullptr);
    }

    std::unique_ptr<engine::Table> notas;
    ScriptedUiServices *ui = nullptr;
};

} // namespace

TEST_F(DBRichEditTest, TypedAndFormattedTextIsStoredAsRtf)
{
    QWidget ventana;
    auto *edit = new DBRichEdit(notas.get(), QStringLiteral("Notas"), &ventana);
    auto *otro = new QLineEdit(&ventana);
    auto *layout = new QVBoxLayout(&ventana);
    layout->addWidget(edit);
    layout->addWidget(otro);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));

    edit->editor()->setFocus();
    QTest::keyClicks(edit->editor(), QStringLiteral("Aviso "));
    EXPECT_EQ(notas->state(), engine::DatasetState::Edit);
    // Triggered once before "urgente" and once after, so only that word is bold.
    edit->action(QStringLiteral("negrita"))->trigger();
    QTest::keyClicks(edit->editor(), QStringLiteral("urgente"));
    edit->action(QStringLiteral("negrita"))->trigger();
    // Return starts a second paragraph, which "vinetas" then turns into a bulleted list.
    QTest::keyClick(edit->editor(), Qt::Key_Return);
    edit->action(QStringLiteral("vinetas"))->trigger();
    QTest::keyClicks(edit->editor(), QStringLiteral("punto uno"));
    otro->setFocus();   // leaving the editor writes the field
    notas->post();

    const QString guardado = (*notas)["Notas"].asString();
    ASSERT_TRUE(rtf::isRtf(guardado));
    QTextDocument doc;
    rtf::read(guardado, &doc);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("Aviso urgente\npunto uno"));
    const QTextBlock primero = doc.begin();
    bool negrita = false;
    // Scans the fragments of the first paragraph for "urgente" and records whether that fragment
    // is bold.
    for (auto it = primero.begin(); !it.atEnd(); ++it)
        if (it.fragment().text() == QStringLiteral("urgente"))
            negrita = it.fragment().charFormat().fontWeight() == QFont::Bold;
    EXPECT_TRUE(negrita);
    ASSERT_NE(primero.next().textList(), nullptr);
    ventana.resize(900, 300);
    captura(&ventana, QStringLiteral("texto_enriquecido"));

    // Another record shows its own (empty) note; coming back shows the stored one.
    notas->next();
    // Record 2 was never given a note, so the editor is empty there.
    EXPECT_TRUE(edit->editor()->toPlainText().isEmpty());
    notas->first();
    EXPECT_EQ(edit->editor()->toPlainText(), QStringLiteral("Aviso urgente\npunto uno"));
    EXPECT_EQ(notas->state(), engine::DatasetState::Browse);
}

// Each action that asks for something gets its answer queued before it is triggered. The two
// inputs for "tabla" are used in queue order, rows then columns.
TEST_F(DBRichEditTest, ToolbarTablesFindReplaceAndFiles)
{
    DBRichEdit edit(notas.get(), QStringLiteral("Notas"));
    edit.show();
    const QStringList acciones = {
        "colortexto", "colorfondo", "colorparrafo", "negrita", "cursiva", "subrayado", "enlace",
        "superindice", "subindice", "izquierda", "derecha", "justificado", "centrado", "abrir",
        "guardar", "imprimir", "copiar", "cortar", "pegar", "buscar", "reemplazar", "tabla",
        "insertarfila", "insertarcolumna", "borrarfila", "borrarcolumna", "combinar", "dividir",
        "vinetas", "numeracion", "aumentarnivel", "reducirnivel"};
    for (const QString &a : acciones)
        EXPECT_NE(edit.action(a), nullptr) << a.toStdString();

    QTest::keyClicks(edit.editor(), QStringLiteral("gas gas agua"));
    ui->answerInput(QStringLiteral("2"));
    ui->answerInput(QStringLiteral("3"));
    edit.action(QStringLiteral("tabla"))->trigger();
    QTextTable *t = edit.editor()->textCursor().currentTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), 2);
    EXPECT_EQ(t->columns(), 3);
    EXPECT_TRUE(edit.action(QStringLiteral("insertarfila"))->isEnabled());
    edit.action(QStringLiteral("insertarfila"))->trigger();
    // Inserting a row gives 3 rows, and deleting a column leaves 2.
    edit.action(QStringLiteral("borrarcolumna"))->trigger();
    EXPECT_EQ(t->rows(), 3);
    EXPECT_EQ(t->columns(), 2);

    EXPECT_TRUE(edit.find(QStringLiteral("agua")));
    EXPECT_EQ(edit.editor()->textCursor().selectedText(), QStringLiteral("agua"));
    // "luz" is not in the text before the replace.
    EXPECT_FALSE(edit.find(QStringLiteral("luz")));
    // Returns the number of replacements: both "gas".
    EXPECT_EQ(edit.replaceAll(QStringLiteral("gas"), QStringLiteral("luz")), 2);
    EXPECT_TRUE(edit.editor()->toPlainText().startsWith(QStringLiteral("luz luz agua")));

    // Selects the first word, so the link goes on "luz" and shows as the first fragment of the
    // saved file.
    edit.editor()->moveCursor(QTextCursor::Start);
    edit.editor()->moveCursor(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    ui->answerInput(QStringLiteral("https://luz.es"));
    edit.action(QStringLiteral("enlace"))->trigger();
    edit.setTextColor(QColor(10, 120, 30));

    const QString fichero = path("nota.rtf");
    // The save dialog is answered with this path. The file is then read back and compared with the
    // editor's text.
    ui->answerSaveFile(fichero);
    edit.action(QStringLiteral("guardar"))->trigger();
    QTextDocument guardado;
    rtf::read(testsupport::readFile(fichero), &guardado);
    EXPECT_EQ(guardado.toPlainText(), edit.editor()->toPlainText());
    const QTextFragment enlace = guardado.begin().begin().fragment();
    EXPECT_EQ(enlace.charFormat().anchorHref(), QStringLiteral("https://luz.es"));

    ASSERT_TRUE(testsupport::writeFile(path("otra.rtf"), "{\\rtf1\\ansi {\\i cursiva} normal}"));
    ui->answerOpenFile(path("otra.rtf"));
    edit.action(QStringLiteral("abrir"))->trigger();
    EXPECT_EQ(edit.editor()->toPlainText(), QStringLiteral("cursiva normal"));
    // Opening a missing file shows a message, answered Ok, and the editor keeps its previous text.
    ui->answerOpenFile(path("no-existe.rtf"));
    ui->answerMessage(MessageButton::Ok);
    edit.action(QStringLiteral("abrir"))->trigger();
    EXPECT_EQ(edit.editor()->toPlainText(), QStringLiteral("cursiva normal"));
}

TEST_F(DBRichEditTest, ReadOnlyFieldKeepsTheToolbarOff)
{
    DBRichEdit edit(notas.get(), QStringLiteral("Notas"));
    edit.setDataReadOnly(true);
    EXPECT_TRUE(edit.editor()->isReadOnly());
    EXPECT_FALSE(edit.toolbar()->isEnabled());
    // Closing the table must not make the editor writable.
    notas->close();
    EXPECT_TRUE(edit.editor()->isReadOnly());
}
