/*
 * Tests the report list window both as a window and as a picker. It covers the kind derived from a
 * file's first letter, the listing sorted by title, and the picker's result in selinforme. It also
 * checks where the picker is placed over its caller, the template selector used by the company
 * parameters, and deletion that names the templates using a file. Picker runs return from
 * abrirventanarepor(true) only once the queued cuandoaparezca callback closes the window or makes
 * a choice.
 */
#include "generadorfixture.h"

#include "reports/brwrepor.h"
#include "reports/paramdlg.h"
#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/globales.h"
#include "engine/dataset.h"
#include "shell/ventanas.h"

#include "../support/capturas.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTreeWidget>

namespace generadortest {
namespace {

using BrwreporTest = GeneradorTest;

// Collects column c of every top-level row in list order, so a whole column can be compared
// against an expected list.
QStringList columna(QTreeWidget *lista, int c)
{
    QStringList out;
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        out << lista->topLevelItem(i)->text(c);
    return out;
}

// Only an uppercase L or Q gives a kind of its own: letiq.qr2 (row 3) and qlist.qr2 (row 4) fall
// to Usuario, as does the empty name (row 6).
TEST(Tbrwrepor, KindFromTheFirstLetterOfTheName)
{
    struct Caso {
        int fila;
        const char *fichero;
        const char *tipo;
    };
    const Caso casos[] = {
        {1, "Letiquetas.qr2", "Etiquetas"}, {2, "Qlistado.qr2", "Informe"}, {3, "letiq.qr2", "Usuario"},
        {4, "qlist.qr2", "Usuario"},        {5, "facturaa.qr2", "Usuario"}, {6, "", "Usuario"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(tipoinforme(QString::fromLatin1(c.fichero)), QString::fromLatin1(c.tipo)) << c.fila;
}

TEST_F(BrwreporTest, ListSortedByTitleWithDateNameAndKind)
{
    informe(QStringLiteral("Qventas.qr2"), QStringLiteral("Ventas del mes"));
    informe(QStringLiteral("Letiq.qr2"), QStringLiteral("Etiquetas de inquilinos"));
    informe(QStringLiteral("sintitulo.qr2"), QString());
    // otro.txt lies in the same folder but is not a report, so three rows are expected, not four.
    testsupport::writeFile(QDir(carpetareport()).filePath(QStringLiteral("otro.txt")), "x");
    abrirventanarepor(false);
    auto ventanas = ventanasabiertas<Tbrwrepor>();
    ASSERT_EQ(ventanas.size(), 1);
    QTreeWidget *lista = ventanas.first()->ListView1;
    // Rows follow the titles' order, not the file names' order, as column 2 shows next.
    EXPECT_EQ(columna(lista, 0), (QStringList{"Etiquetas de inquilinos", "Informe sin Titulo", "Ventas del mes"}));
    EXPECT_EQ(columna(lista, 2), (QStringList{"Letiq.qr2", "sintitulo.qr2", "Qventas.qr2"}));
    EXPECT_EQ(columna(lista, 3), (QStringList{"Etiquetas", "Usuario", "Informe"}));
    // The files were just written, so column 1 holds today's date as dd/MM/yyyy.
    EXPECT_EQ(columna(lista, 1).first(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    // A second open fronts the same window.
    abrirventanarepor(false);
    EXPECT_EQ(ventanasabiertas<Tbrwrepor>().size(), 1);
    captura(ventanas.first(), QStringLiteral("brwrepor"));
}

TEST_F(BrwreporTest, PickerReturnsTheChosenFileAndNothingWithoutASelection)
{
    informe(QStringLiteral("facturaa.qr2"), QStringLiteral("Factura serie A"));
    informe(QStringLiteral("recibo.qr2"), QStringLiteral("Recibo"));
    // Nothing selected: "Modificar informe" does nothing, Esc closes empty-handed.
    cuandoaparezca([](QWidget *w) {
        auto *v = qobject_cast<Tbrwrepor *>(w);
        ASSERT_NE(v, nullptr);
        // With no current row, modificarClick must leave the window open.
        v->modificarClick();
        EXPECT_TRUE(v->isVisible());
        QTest::keyClick(v, Qt::Key_Escape);
    });
    EXPECT_FALSE(abrirventanarepor(true));
    EXPECT_TRUE(selinforme.isEmpty());

    cuandoaparezca([](QWidget *w) {
        auto *v = qobject_cast<Tbrwrepor *>(w);
        ASSERT_NE(v, nullptr);
        // In title order, row 1 is Recibo, because Factura serie A sorts before it.
        QTreeWidgetItem *fila = v->ListView1->topLevelItem(1);
        v->ListView1->setCurrentItem(fila);
        QTest::keyClick(v->ListView1, Qt::Key_Return);
    });
    EXPECT_TRUE(abrirventanarepor(true));
    EXPECT_EQ(selinforme, QStringLiteral("recibo.qr2"));
}

// The picker opens over the window that asks for it, as every picker does.
TEST_F(BrwreporTest, ThePickerOpensOverTheWindowThatAsks)
{
    informe(QStringLiteral("recibo.qr2"), QStringLiteral("Recibo"));
    QDialog llamante;
    llamante.setGeometry(300, 160, 420, 300);
    llamante.show();
    // Making llamante the active window gives the picker a caller to open over.
    QApplication::setActiveWindow(&llamante);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&llamante));
    QRect sitio;
    bool alfrente = false;
    cuandoaparezca([&](QWidget *w) {
        sitio = w->frameGeometry();
        // Read inside the callback, while the picker is still shown, because it is closed right
        // after.
        alfrente = QApplication::activeModalWidget() == w;
        w->close();
    });
    abrirventanarepor(true);
    const QRect caller = llamante.frameGeometry();
    // The vertical centres must match within 2 pixels; the horizontal centre only has to fall
    // inside the caller's frame, and the top must stay on screen.
    EXPECT_NEAR(sitio.center().y(), caller.center().y(), 2) << sitio.height();
    EXPECT_GE(sitio.center().x(), caller.left());
    EXPECT_LE(sitio.center().x(), caller.right());
    EXPECT_GT(sitio.top(), 0);
    EXPECT_TRUE(alfrente);
}

TEST_F(BrwreporTest, TheCompanyParametersPickTheirTemplatesHere)
{
    informe(QStringLiteral("recibo.qr2"), QStringLiteral("Recibo"));
    ASSERT_TRUE(bool(selectorplantilla()));
    // Setting an earlier choice lets the closed-without-choice case below show that the result is
    // not left over from it.
    selinforme = QStringLiteral("anterior.qr2");
    cuandoaparezca([](QWidget *w) {
        auto *v = qobject_cast<Tbrwrepor *>(w);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->espicker());
        v->ListView1->setCurrentItem(v->ListView1->topLevelItem(0));
        QTest::keyClick(v->ListView1, Qt::Key_Return);
    });
    EXPECT_EQ(selectorplantilla()(), QStringLiteral("recibo.qr2"));
    // Closed without a choice: nothing, whatever was picked before.
    cuandoaparezca([](QWidget *w) { w->close(); });
    EXPECT_EQ(selectorplantilla()(), QString());
}

TEST_F(BrwreporTest, DeleteAsksFirstAndNamesTheTemplateThatUsesTheFile)
{
    informe(QStringLiteral("facturaa.qr2"), QStringLiteral("Factura serie A"));
    informe(QStringLiteral("libre.qr2"), QStringLiteral("Libre"));
    // The template stores the file in upper case, yet the message below finds the use and names it
    // as facturaa.qr2.
    fila(dm1->plantillas, {{"Codigo", 3}, {"Nombre", "FACTURA SERIE A"}, {"Tipo", "F"}, {"Fichero", "FACTURAA.QR2"}});
    abrirventanarepor(false);
    Tbrwrepor *v = ventanasabiertas<Tbrwrepor>().first();
    v->ListView1->setCurrentItem(v->ListView1->topLevelItem(0));   // Factura serie A
    // No declines the deletion, so the file must still exist.
    ui->answerMessage(MessageButton::No);
    v->eliminarClick();
    ASSERT_EQ(ui->shown().size(), 1);
    EXPECT_EQ(ui->shown().first().text,
              QStringLiteral("El informe \"facturaa.qr2\" lo usan la plantilla 3 (FACTURA SERIE A).\n\n"
                             "¿ Desea eliminar el informe ?"));
    EXPECT_TRUE(QFile::exists(QDir(carpetareport()).filePath(QStringLiteral("facturaa.qr2"))));

    ui->clearShown();
    v->ListView1->setCurrentItem(v->ListView1->topLevelItem(1));   // Libre
    // No template uses this file, so only the plain question is asked; Yes removes the file and
    // leaves facturaa.qr2 alone in the list.
    ui->answerMessage(MessageButton::Yes);
    v->eliminarClick();
    EXPECT_EQ(ui->shown().first().text, QStringLiteral("¿ Desea eliminar el informe ?"));
    EXPECT_EQ(ui->shown().first().caption, QStringLiteral("Atención"));
    EXPECT_FALSE(QFile::exists(QDir(carpetareport()).filePath(QStringLiteral("libre.qr2"))));
    EXPECT_EQ(columna(v->ListView1, 2), QStringList{"facturaa.qr2"});
}

} // namespace
} // namespace generadortest
