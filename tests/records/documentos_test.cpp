/*
 * Tests for the document helpers and for the documents page shared by tenants and properties: copy
 * names, next ids, copying, the stored path of a copy and its resolution against the program
 * folder, and deleting only copies inside the documents folder. The page tests seed rows with
 * fila, place a TPaginaDocumentos in a bare container, and drive its document dialog through
 * queued file answers, message answers and handlers registered before each click. The fixture
 * points the program folder at a temporary tree and reads the documents folder from it, which
 * every expected path is built on.
 */
#include "recordsfixture.h"
#include "capturas.h"

#include "records/clidlg1.h"
#include "records/clidlg2.h"
#include "records/documentos.h"
#include "records/paginadocumentos.h"

#include "shell/datos.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// Registers a handler for the dialog that appears next and passes it on already cast to QDialog.
// It must be called before the click that opens the dialog.
void enelmodal(std::function<void(QDialog *)> action)
{
    recordstest::cuandoaparezca([action](QWidget *w) { action(qobject_cast<QDialog *>(w)); });
}

class DocumentosTest : public recordstest::RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        qputenv("NUVRARENT_HOME", path("programa").toUtf8());
        QDir().mkpath(path("programa/docs"));
        // The documents folder is read after the environment variable has been set, so it lies
        // under the temporary program folder; it ends in a separator, since names are appended to
        // it.
        docs = carpetadocumentos();
    }
    void TearDown() override
    {
        qunsetenv("NUVRARENT_HOME");
        RecordsTest::TearDown();
    }
    // Writes a file under the test's temporary tree and returns its full path. EXPECT rather than
    // ASSERT, so a failed write is reported and the test goes on.
    QString fichero(const QString &nombre, const QByteArray &contenido = "contenido")
    {
        const QString ruta = path(nombre);
        EXPECT_TRUE(testsupport::writeFile(ruta, contenido));
        return ruta;
    }
    // Changed by tests that move the program folder, so that expected paths follow the new
    // location.
    QString docs;
};

} // namespace

// Names are "oc" for a tenant or "ov" for a property, then code, "_", document number and the
// extension after the last dot of the file name. Case 1 gives oc12_3.pdf; a dot in a folder name,
// as in "v1.2", is ignored.
TEST_F(DocumentosTest, CopyNames)
{
    struct Caso {
        int id;
        Propietario propietario;
        double codigo;
        int documento;
        QString elegido;
        QString nombre;
    };
    const QList<Caso> casos = {
        {1, Propietario::Inquilino, 12, 3, QStringLiteral("/home/ana/contrato.pdf"), QStringLiteral("oc12_3.pdf")},
        {2, Propietario::Inquilino, 12, 1, QStringLiteral("/home/ana/informe.docx"), QStringLiteral("oc12_1.docx")},
        {3, Propietario::Inquilino, 5, 2, QStringLiteral("/home/ana/v1.2/escrituras.pdf"), QStringLiteral("oc5_2.pdf")},
        {4, Propietario::Inquilino, 5, 2, QStringLiteral("/home/ana/v1.2/LEEME"), QStringLiteral("oc5_2")},
        {5, Propietario::Vivienda, 5, 1, QStringLiteral("/datos/foto.final.jpeg"), QStringLiteral("ov5_1.jpeg")},
        {6, Propietario::Vivienda, 5, 1, QStringLiteral("C:\\docs\\nota.txt"), QStringLiteral("ov5_1.txt")},
        {7, Propietario::Inquilino, 5, 1, QStringLiteral("/datos/.oculto"), QStringLiteral("oc5_1.oculto")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.id);
        // Case 4 has no extension, so nothing follows the number; case 7's name starts with a dot
        // and keeps "oculto" as its extension.
        EXPECT_EQ(nombrecopia(c.propietario, c.codigo, c.documento, c.elegido), c.nombre);
    }
    // A tenant and a property with the same code and document number.
    EXPECT_NE(nombrecopia(Propietario::Inquilino, 5, 1, QStringLiteral("a.pdf")),
              nombrecopia(Propietario::Vivienda, 5, 1, QStringLiteral("a.pdf")));
}

TEST_F(DocumentosTest, NextIdIsHighestOfTheOwnerPlusOne)
{
    engine::Table *d = dm1->dclientes;
    // An owner with no documents starts at 1.
    EXPECT_EQ(siguienteiddocumento(*d, 7), 1);
    for (int id : {1, 2, 5})
        fila(d, {{"Codigo", 7}, {"Id", id}, {"Descripcion", QStringLiteral("D%1").arg(id)}});
    // Owner 8 has only id 9 and gets 10, showing that each owner's ids are counted apart from the
    // others'.
    fila(d, {{"Codigo", 8}, {"Id", 9}});
    d->setIndexName(QStringLiteral("ides"));
    EXPECT_EQ(siguienteiddocumento(*d, 7), 6);
    EXPECT_EQ(siguienteiddocumento(*d, 8), 10);
    EXPECT_EQ(siguienteiddocumento(*dm1->dvivien, 7), 1);
}

TEST_F(DocumentosTest, CopyIsVerifiedAndFailuresLeaveEverythingInPlace)
{
    // A 300000-byte source, checked byte for byte, so the whole content is shown to have reached
    // the copy.
    const QString origen = fichero(QStringLiteral("origen/contrato.pdf"), QByteArray(300000, 'x'));
    const QString destino = docs + QStringLiteral("oc1_1.pdf");
    // An empty string means success; any other value is the message describing what went wrong.
    EXPECT_EQ(copiardocumento(origen, destino), QString());
    EXPECT_EQ(testsupport::readFile(destino), QByteArray(300000, 'x'));
    EXPECT_TRUE(QFile::exists(origen));

    // Replacing an older copy of the same name.
    const QString nuevo = fichero(QStringLiteral("origen/otro.pdf"), "nuevo");
    EXPECT_EQ(copiardocumento(nuevo, destino), QString());
    EXPECT_EQ(testsupport::readFile(destino), QByteArray("nuevo"));

    // A missing source and an unwritable folder: reported, the old copy stays.
    EXPECT_FALSE(copiardocumento(path("origen/no-existe.pdf"), destino).isEmpty());
    EXPECT_EQ(testsupport::readFile(destino), QByteArray("nuevo"));
    // A plain file named "bloqueo" stands where the destination folder would have to be created.
    fichero(QStringLiteral("bloqueo"), "es un fichero");
    EXPECT_EQ(copiardocumento(nuevo, path("bloqueo/oc1_2.pdf")),
              QStringLiteral("No se puede crear la carpeta ") + path("bloqueo")
                  + QStringLiteral(": ya existe un archivo con ese nombre"));
    // The source is still in place after the failed copy.
    EXPECT_TRUE(QFile::exists(nuevo));
}

TEST_F(DocumentosTest, OnlyCopiesInsideTheDocumentsFolderAreDeleted)
{
    const QString fuera = fichero(QStringLiteral("fuera/importante.pdf"));
    const QString dentro = docs + QStringLiteral("oc1_1.pdf");
    ASSERT_TRUE(testsupport::writeFile(dentro, "x"));
    struct Caso {
        int id;
        QString ruta;
        bool dentro;
    };
    // Only a file inside the folder counts. A path that leaves it through "..", the folder itself,
    // an empty path and a bare relative name are all outside.
    const QList<Caso> casos = {
        {1, dentro, true},
        {2, fuera, false},
        {3, docs + QStringLiteral("../fuera/importante.pdf"), false},
        {4, docs, false},
        {5, QString(), false},
        {6, QStringLiteral("oc1_1.pdf"), false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(dentrodecarpeta(c.ruta, docs), c.dentro);
        // The delete reports true for every case, but only the copy inside the folder disappears.
        EXPECT_TRUE(borrarcopia(c.ruta, docs));
    }
    EXPECT_TRUE(QFile::exists(fuera));
    EXPECT_FALSE(QFile::exists(dentro));
    // Deleting showed the user nothing.
    EXPECT_TRUE(ui->shown().isEmpty());
}

TEST_F(DocumentosTest, NewDocumentIsCopiedAndTheOriginalDeletedAfterTheSave)
{
    filas(dm1->tiposd, {{"01", QStringLiteral("CONTRATO")}, {"02", QStringLiteral("RECIBO")}});
    fila(dm1->cli, {{"Codigo", 5}, {"Nombre", QStringLiteral("ANA")}});
    // Tenant 5 and property 5 share a code, so the property's copy ov5_1.docx shows that tenant
    // copies never touch property ones.
    fila(dm1->vivien, {{"Codigo", 5}, {"Descipcion", QStringLiteral("PISO")}});
    dm1->cli->locate(QStringLiteral("Codigo"), 5);
    // A property with the same code already has a copy named after its number 1.
    const QString ajeno = docs + nombrecopia(Propietario::Vivienda, 5, 1, QStringLiteral("x.docx"));
    ASSERT_TRUE(testsupport::writeFile(ajeno, "de la vivienda"));

    QWidget contenedor;
    TPaginaDocumentos *pagina = colocarpaginadocumentos(&contenedor, Propietario::Inquilino);
    contenedor.show();
    // The source folder's name contains a dot, so the extension has to be taken from the file name
    // only.
    const QString origen = fichero(QStringLiteral("mis documentos.v2/informe.docx"), "informe");
    // The tenant is put into edit, as in its own dialog, before the page adds a document.
    dm1->cli->edit();
    ui->answerOpenFile(origen);
    enelmodal([&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Documentos asociados a inquilinos"));
        d->findChild<QToolButton *>(QStringLiteral("bfichero"))->click();
        captura(d, QStringLiteral("documento_dialogo"));
        // Choosing the file fills Fichero with its bare name, and Descripcion with "informe.", as
        // these two checks expect.
        EXPECT_EQ(dm1->dclientes->fieldByName("Fichero").asString(), QStringLiteral("informe.docx"));
        EXPECT_EQ(dm1->dclientes->fieldByName("Descripcion").asString(), QStringLiteral("informe."));
        // Ticking "eliminar" asks for the original to be deleted once the document has been saved.
        d->findChild<QCheckBox *>(QStringLiteral("eliminar"))->setChecked(true);
        d->accept();
    });
    pagina->nuevoClick();

    engine::Table *docsinq = dm1->dclientes;
    ASSERT_EQ(docsinq->recordCount(), 1);
    // Id 1 and today's date for the first document of tenant 5.
    EXPECT_EQ(docsinq->fieldByName("Id").asInteger(), 1);
    EXPECT_EQ(docsinq->fieldByName("Fecha").asDate(), QDate::currentDate());
    const QString copia = docs + QStringLiteral("oc5_1.docx");
    // Kept by its path from the program folder.
    EXPECT_EQ(docsinq->fieldByName("Fichero").asString(), QStringLiteral("docs/oc5_1.docx"));
    EXPECT_EQ(testsupport::readFile(copia), QByteArray("informe"));
    // The original is gone because "eliminar" was ticked.
    EXPECT_FALSE(QFile::exists(origen));
    // The property's copy with the same numbers is untouched.
    EXPECT_EQ(testsupport::readFile(ajeno), QByteArray("de la vivienda"));
    contenedor.resize(760, 360);
    captura(&contenedor, QStringLiteral("documentos_pagina"));

    // "Ver archivo" hands the copy to the desktop.
    pagina->verarchivoClick();
    ASSERT_FALSE(ui->shown().isEmpty());
    // Viewing hands the copy to the desktop instead of opening it in the program.
    EXPECT_EQ(ui->shown().last().kind, ScriptedUiServices::Kind::ShellOpen);

    // "Suprimir" removes the row and the copy.
    ui->answerMessage(MessageButton::Yes);
    pagina->suprimirClick();
    EXPECT_TRUE(docsinq->isEmpty());
    EXPECT_FALSE(QFile::exists(copia));
    EXPECT_TRUE(QFile::exists(ajeno));
}

namespace {

// Attaches origen to tenant 5 through the page and the document dialog.
void adjuntar(TPaginaDocumentos *pagina, ScriptedUiServices *ui, const QString &origen)
{
    ui->answerOpenFile(origen);
    enelmodal([&](QDialog *d) {
        d->findChild<QToolButton *>(QStringLiteral("bfichero"))->click();
        d->accept();
        EXPECT_FALSE(d->isVisible());
    });
    pagina->nuevoClick();
}

// "Ver archivo" on each document id: the full path handed to the desktop,
// or nothing opened when abierto is empty.
void verarchivos(TPaginaDocumentos *pagina, ScriptedUiServices *ui,
                 const QList<QPair<int, QString>> &casos)
{
    // Paths are compared in canonical form, so the same file written differently still matches;
    // abierto empty means nothing may be opened.
    for (const auto &[id, abierto] : casos) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(dm1->dclientes->locate(QStringLiteral("Id"), id));
        ui->clearShown();
        pagina->verarchivoClick();
        if (abierto.isEmpty()) {
            EXPECT_TRUE(ui->shown().isEmpty());
            continue;
        }
        ASSERT_EQ(ui->shown().size(), 1);
        EXPECT_EQ(ui->shown().at(0).kind, ScriptedUiServices::Kind::ShellOpen);
        EXPECT_EQ(QFileInfo(ui->shown().at(0).text).canonicalFilePath(), QFileInfo(abierto).canonicalFilePath());
    }
}

// One Yes is queued for each deletion, since each one asks for confirmation.
void suprimir(TPaginaDocumentos *pagina, ScriptedUiServices *ui, const QList<int> &ids)
{
    for (int id : ids) {
        ASSERT_TRUE(dm1->dclientes->locate(QStringLiteral("Id"), id));
        ui->answerMessage(MessageButton::Yes);
        pagina->suprimirClick();
    }
}

} // namespace

// A program folder whose path alone fills the field: the copy is kept by
// its path from the program folder, opens and goes with its row.
TEST_F(DocumentosTest, ALongProgramFolderStillTakesDocuments)
{
    const QString largo = path(QStringLiteral("oficina de alquileres del centro/datos compartidos en red/"
                                              "programa de gestion de inmuebles y recibos"));
    // The program folder's path alone is longer than 100 characters, yet the stored
    // "docs/oc5_1.pdf" stays short.
    ASSERT_GT(largo.size(), 100);
    qputenv("NUVRARENT_HOME", largo.toUtf8());
    ASSERT_TRUE(QDir().mkpath(largo + QStringLiteral("/docs")));
    docs = carpetadocumentos();
    fila(dm1->cli, {{"Codigo", 5}, {"Nombre", QStringLiteral("ANA")}});
    dm1->cli->locate(QStringLiteral("Codigo"), 5);
    QWidget contenedor;
    TPaginaDocumentos *pagina = colocarpaginadocumentos(&contenedor, Propietario::Inquilino);
    contenedor.show();
    dm1->cli->edit();
    adjuntar(pagina, ui, fichero(QStringLiteral("origen/contrato.pdf"), "contrato"));
    // Any message at all, such as an error about the field, fails the test.
    for (const QString &m : ui->messages())
        ADD_FAILURE() << m.toStdString();
    engine::Table *docsinq = dm1->dclientes;
    ASSERT_EQ(docsinq->recordCount(), 1);
    EXPECT_EQ(docsinq->fieldByName("Fichero").asString(), QStringLiteral("docs/oc5_1.pdf"));
    const QString copia = docs + QStringLiteral("oc5_1.pdf");
    EXPECT_EQ(testsupport::readFile(copia), QByteArray("contrato"));
    verarchivos(pagina, ui, {{1, copia}});
    suprimir(pagina, ui, {1});
    EXPECT_TRUE(docsinq->isEmpty());
    EXPECT_FALSE(QFile::exists(copia));
    // Leaves the tenant's edit that the test opened.
    dm1->cli->cancel();
}

// Rows kept with the full path of their copy, before copies were kept by
// their path from the program folder, still open and go with their copies.
// A full path outside today's documents folder opens too; deleting its row
// leaves the file where it is, and says so.
TEST_F(DocumentosTest, RowsKeptWithFullPathsStillOpen)
{
    fila(dm1->cli, {{"Codigo", 5}, {"Nombre", QStringLiteral("ANA")}});
    dm1->cli->locate(QStringLiteral("Codigo"), 5);
    const QString antigua = docs + QStringLiteral("oc5_1.pdf");
    ASSERT_TRUE(testsupport::writeFile(antigua, "antigua"));
    // The old full path is at most 100 characters, so it can be stored in the row as it stands.
    ASSERT_LE(antigua.size(), 100);
    const QString fuera = fichero(QStringLiteral("fuera/ajeno.pdf"));
    fila(dm1->dclientes, {{"Codigo", 5}, {"Id", 1}, {"Fichero", antigua}});
    fila(dm1->dclientes, {{"Codigo", 5}, {"Id", 2}, {"Fichero", fuera}});
    QWidget contenedor;
    TPaginaDocumentos *pagina = colocarpaginadocumentos(&contenedor, Propietario::Inquilino);
    contenedor.show();
    dm1->cli->edit();
    adjuntar(pagina, ui, fichero(QStringLiteral("origen/recibo.pdf"), "recibo"));
    // The new document is Id 3, one more than the two seeded rows, and is stored by its short
    // path.
    ASSERT_TRUE(dm1->dclientes->locate(QStringLiteral("Id"), 3));
    EXPECT_EQ(dm1->dclientes->fieldByName("Fichero").asString(), QStringLiteral("docs/oc5_3.pdf"));
    const QString nueva = docs + QStringLiteral("oc5_3.pdf");
    verarchivos(pagina, ui, {{1, antigua}, {2, fuera}, {3, nueva}});
    EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join('|').toStdString();
    suprimir(pagina, ui, {1, 3});
    // Deleting rows 1 and 3 gave no message mentioning a file: both copies were inside the
    // documents folder.
    EXPECT_EQ(ui->messages().filter(QStringLiteral("fichero")), QStringList());
    ASSERT_TRUE(dm1->dclientes->locate(QStringLiteral("Id"), 2));
    ui->clearShown();
    ui->answerMessage(MessageButton::Yes);
    // Row 2 lies outside the folder, so the Yes for the confirmation is followed by an Ok for the
    // notice.
    ui->answerMessage(MessageButton::Ok);
    pagina->findChild<QToolButton *>(QStringLiteral("suprimir"))->click();
    ASSERT_EQ(ui->messages().size(), 2);
    // The notice names the documents folder without its trailing separator, since it is written
    // through cleanPath.
    EXPECT_TRUE(ui->messages().last().endsWith(QStringLiteral("Se ha borrado el documento. El fichero ") + fuera
                                                + QStringLiteral(" no está en la carpeta de documentos (")
                                                + QDir::cleanPath(docs) + QStringLiteral(") y se deja donde está.")))
        << ui->messages().last().toStdString();
    EXPECT_TRUE(dm1->dclientes->isEmpty());
    EXPECT_FALSE(QFile::exists(antigua));
    EXPECT_FALSE(QFile::exists(nueva));
    EXPECT_TRUE(QFile::exists(fuera));
    dm1->cli->cancel();
}

TEST_F(DocumentosTest, StoredPathsOfCopies)
{
    // The clean program folder, written without a trailing separator, which every expected path is
    // built from.
    const QString programa = QDir::cleanPath(path("programa"));
    const struct {
        int n;
        QString copia;
        QString guardada;
    } casos[] = {
        {1, docs + QStringLiteral("oc1_1.pdf"), QStringLiteral("docs/oc1_1.pdf")},
        {2, programa + QStringLiteral("/docs/sub/ov2_1.txt"), QStringLiteral("docs/sub/ov2_1.txt")},
        {3, path("fuera/oc1_1.pdf"), path("fuera/oc1_1.pdf")},
        {4, programa + QStringLiteral("/../fuera/oc1_1.pdf"), programa + QStringLiteral("/../fuera/oc1_1.pdf")},
        {5, programa + QStringLiteral("2/docs/oc1_1.pdf"), programa + QStringLiteral("2/docs/oc1_1.pdf")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(rutaguardadadocumento(c.copia), c.guardada);
    }
    // A stored relative path is resolved against the program folder, a full path is returned
    // unchanged, and an empty one stays empty.
    EXPECT_EQ(rutadocumento(QStringLiteral("docs/oc1_1.pdf")), programa + QStringLiteral("/docs/oc1_1.pdf"));
    EXPECT_EQ(rutadocumento(path("fuera/oc1_1.pdf")), path("fuera/oc1_1.pdf"));
    EXPECT_EQ(rutadocumento(QString()), QString());
    // A path from the program folder that leads out of the documents folder
    // is not deleted.
    const QString ajeno = fichero(QStringLiteral("programa/ajeno.pdf"));
    // "docs/../ajeno.pdf" resolves to the program folder itself, outside the documents folder, so
    // the file stays while the call still reports true.
    EXPECT_TRUE(borrarcopia(QStringLiteral("docs/../ajeno.pdf"), docs));
    EXPECT_TRUE(QFile::exists(ajeno));
}

// "Ver archivo" opens the file the row names wherever it lies, and says, in
// Spanish and with the file's name, why when it cannot.
TEST_F(DocumentosTest, ViewingADocumentOpensItOrSaysWhyNot)
{
    fila(dm1->cli, {{"Codigo", 5}, {"Nombre", QStringLiteral("ANA")}});
    dm1->cli->locate(QStringLiteral("Codigo"), 5);
    const QString dentro = fichero(QStringLiteral("programa/docs/oc5_1.pdf"));
    const QString fuera = fichero(QStringLiteral("otro programa/docs/oc5_2.pdf"));
    const QString perdido = path(QStringLiteral("otro programa/docs/oc5_3.pdf"));
    const QString carpeta = path(QStringLiteral("otro programa/docs"));
    struct Caso {
        int id;
        QString guardado;   // Fichero of the row
        QString abierto;    // the file handed to the desktop, or none
        QString mensaje;    // what the user is told, or nothing
        // When false, the desktop receives the file but fails to open it.
        bool escritorio = true;   // the desktop opens what it gets
    };
    const QString motivo = QStringLiteral("No se puede abrir el fichero %1: %2");
    // Case 5 is stored relative to the program folder, so its message names the resolved full path
    // under the documents folder.
    const QList<Caso> casos = {
        {1, QStringLiteral("docs/oc5_1.pdf"), dentro, QString()},
        {2, dentro, dentro, QString()},
        // A full path outside today's documents folder, as an older program
        // folder left it.
        {3, fuera, fuera, QString()},
        {4, perdido, QString(), motivo.arg(perdido, QStringLiteral("no existe."))},
        {5, QStringLiteral("docs/oc5_9.pdf"), QString(),
         motivo.arg(docs + QStringLiteral("oc5_9.pdf"), QStringLiteral("no existe."))},
        {6, carpeta, QString(), motivo.arg(carpeta, QStringLiteral("no es un fichero."))},
        {7, fuera, fuera, motivo.arg(fuera, QStringLiteral("el escritorio no tiene ningún programa que lo abra.")),
         false},
        // No file was ever chosen: nothing to open, nothing to say.
        {8, QString(), QString(), QString()},
    };
    // One row per case, all under tenant 5; each case locates its own by Id.
    for (const Caso &c : casos)
        fila(dm1->dclientes, {{"Codigo", 5}, {"Id", c.id}, {"Fichero", c.guardado}});
    QWidget contenedor;
    TPaginaDocumentos *pagina = colocarpaginadocumentos(&contenedor, Propietario::Inquilino);
    contenedor.show();
    auto *ver = pagina->findChild<QToolButton *>(QStringLiteral("verarchivo"));
    ASSERT_NE(ver, nullptr);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(dm1->dclientes->locate(QStringLiteral("Id"), c.id));
        ui->clearShown();
        // The desktop's result and the Ok answer are queued for each case before the click.
        ui->setShellOpenResult(c.escritorio);
        if (!c.mensaje.isEmpty())
            ui->answerMessage(MessageButton::Ok);
        QTest::mouseClick(ver, Qt::LeftButton);
        // No answer is left over: a case that queued an Ok really showed its message.
        EXPECT_EQ(ui->pendingAnswers(), 0);
        QStringList abiertos;
        for (const auto &s : ui->shown())
            if (s.kind == ScriptedUiServices::Kind::ShellOpen)
                abiertos << s.text;
        EXPECT_EQ(abiertos, c.abierto.isEmpty() ? QStringList() : QStringList{c.abierto});
        const QStringList mensajes = ui->messages();
        if (c.mensaje.isEmpty()) {
            EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join('|').toStdString();
        } else {
            ASSERT_EQ(mensajes.size(), 1);
            EXPECT_TRUE(mensajes.first().endsWith(c.mensaje)) << mensajes.first().toStdString();
        }
    }
    // The desktop is put back to succeeding once the cases are done.
    ui->setShellOpenResult(true);
}

TEST_F(DocumentosTest, FailedCopyKeepsTheDialogOpenAndTheOriginal)
{
    fila(dm1->cli, {{"Codigo", 3}, {"Nombre", QStringLiteral("LUIS")}});
    dm1->cli->locate(QStringLiteral("Codigo"), 3);
    QWidget contenedor;
    TPaginaDocumentos *pagina = colocarpaginadocumentos(&contenedor, Propietario::Inquilino);
    const QString origen = fichero(QStringLiteral("origen/recibo.pdf"), "recibo");
    // The documents folder cannot be made: a file stands in its place.
    QDir(docs).removeRecursively();
    ASSERT_TRUE(testsupport::writeFile(QDir::cleanPath(docs), "no es una carpeta"));
    bool sigueabierto = false;
    ui->answerOpenFile(origen);
    enelmodal([&](QDialog *d) {
        d->findChild<QToolButton *>(QStringLiteral("bfichero"))->click();
        d->findChild<QCheckBox *>(QStringLiteral("eliminar"))->setChecked(true);
        // The Ok answers the copy error that the accept brings up.
        ui->answerMessage(MessageButton::Ok);
        d->accept();
        // A failed copy leaves the dialog open; the test then rejects it and answers Yes to the
        // cancel question.
        sigueabierto = d->isVisible();
        ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?"
        d->reject();
    });
    pagina->nuevoClick();
    EXPECT_TRUE(sigueabierto);
    // Although "eliminar" was ticked, the original stays, because no copy was made.
    EXPECT_TRUE(QFile::exists(origen));
    // No document row was stored.
    EXPECT_TRUE(dm1->dclientes->isEmpty());
    // The message names the folder that could not be made, and why.
    bool avisado = false;
    for (const QString &m : ui->messages())
        avisado = avisado
                  || m.contains(QStringLiteral("No se puede crear la carpeta ") + QDir::cleanPath(docs)
                                + QStringLiteral(": ya existe un archivo con ese nombre"));
    EXPECT_TRUE(avisado) << ui->messages().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(DocumentosTest, OrdersAndTypeRange)
{
    fila(dm1->vivien, {{"Codigo", 2}, {"Descipcion", QStringLiteral("LOCAL")}});
    filas(dm1->tiposd, {{"01", QStringLiteral("CONTRATO")}, {"02", QStringLiteral("RECIBO")}});
    const QDate d0(2026, 1, 1);
    // Property 2 has three documents with dates d0, d0 minus 5 and d0 plus 3; property 9's row
    // must never appear on the page.
    fila(dm1->dvivien, {{"Codigo", 2}, {"Id", 1}, {"Tipo", "02"}, {"Descripcion", "B"}, {"Fecha", d0}});
    fila(dm1->dvivien, {{"Codigo", 2}, {"Id", 2}, {"Tipo", "01"}, {"Descripcion", "C"}, {"Fecha", d0.addDays(-5)}});
    fila(dm1->dvivien, {{"Codigo", 2}, {"Id", 3}, {"Tipo", "02"}, {"Descripcion", "A"}, {"Fecha", d0.addDays(3)}});
    fila(dm1->dvivien, {{"Codigo", 9}, {"Id", 1}, {"Tipo", "02"}, {"Descripcion", "Z"}, {"Fecha", d0}});
    dm1->vivien->locate(QStringLiteral("Codigo"), 2);

    QWidget contenedor;
    TPaginaDocumentos *pagina = colocarpaginadocumentos(&contenedor, Propietario::Vivienda);
    contenedor.show();
    contenedor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&contenedor));
    auto ids = [] {
        QList<int> l;
        for (dm1->dvivien->first(); !dm1->dvivien->eof(); dm1->dvivien->next())
            l << dm1->dvivien->fieldByName("Id").asInteger();
        return l;
    };
    // By date the order is Id 2 (−5), Id 1 (0), Id 3 (+3); the sorting column's title is shown in
    // yellow.
    EXPECT_EQ(ids(), (QList<int>{2, 1, 3}));   // by date, the empty type box shows every type
    EXPECT_EQ(pagina->grid()->titleColor(QStringLiteral("Fecha")), QColor(Qt::yellow));

    auto *ordenar = contenedor.findChild<QComboBox *>(QStringLiteral("ordenar"));
    // The second sort choice orders by description: A (Id 3), B (Id 1), C (Id 2).
    ordenar->setCurrentIndex(1);
    pagina->ordenarClick();
    EXPECT_EQ(ids(), (QList<int>{3, 1, 2}));
    EXPECT_EQ(pagina->grid()->titleColor(QStringLiteral("Descripcion")), QColor(Qt::yellow));
    // The column that is no longer the sort column gets its title colour back.
    EXPECT_EQ(pagina->grid()->titleColor(QStringLiteral("Fecha")), QColor(240, 202, 166));

    // The property page's type box: an unknown type is refused, a known one limits the list.
    auto *vtipo1 = contenedor.findChild<QLineEdit *>(QStringLiteral("vtipo1"));
    auto *buscar = contenedor.findChild<QLineEdit *>(QStringLiteral("buscar"));
    vtipo1->setFocus();
    QTest::keyClicks(vtipo1, QStringLiteral("07"));
    // The Ok answers the complaint about type "07", which appears when the focus leaves the box.
    ui->answerMessage(MessageButton::Ok);
    buscar->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(ui->messages().join(QString()).contains(QStringLiteral("Tipo de documento no válido")));
    // Setting the text and then moving the focus in and out triggers the same check on leaving the
    // box as typing does.
    vtipo1->setText(QStringLiteral("02"));
    vtipo1->setFocus();
    buscar->setFocus(Qt::TabFocusReason);
    // Only the two type "02" rows remain, still in description order, and the description box
    // shows RECIBO.
    EXPECT_EQ(ids(), (QList<int>{3, 1}));
    EXPECT_EQ(contenedor.findChild<QLineEdit *>(QStringLiteral("destipo"))->text(), QStringLiteral("RECIBO"));

    // A new document while the box holds "0" takes the type "01".
    vtipo1->setText(QStringLiteral("0"));
    enelmodal([&](QDialog *d) {
        EXPECT_EQ(dm1->dvivien->fieldByName("Tipo").asString(), QStringLiteral("01"));
        // Id 4 is one more than property 2's highest id, 3; property 9's rows do not count.
        EXPECT_EQ(dm1->dvivien->fieldByName("Id").asInteger(), 4);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Documentos asociados a viviendas"));
        // The new document is rejected and the cancel question answered Yes, so no row is added.
        ui->answerMessage(MessageButton::Yes);
        d->reject();
    });
    pagina->nuevoClick();
    EXPECT_EQ(dm1->dvivien->recordCount(), 3);
}

// Type codes are stored in any case: the box finds "co" typed "CO" (and the
// other way round) and limits the list to the stored code.
TEST_F(DocumentosTest, TypeBoxFindsTheCodeWhateverItsCase)
{
    fila(dm1->vivien, {{"Codigo", 2}, {"Descipcion", QStringLiteral("LOCAL")}});
    filas(dm1->tiposd, {{"co", QStringLiteral("CONTRATO")}, {"RE", QStringLiteral("RECIBO")}});
    const QDate d0(2026, 1, 1);
    fila(dm1->dvivien, {{"Codigo", 2}, {"Id", 1}, {"Tipo", "co"}, {"Descripcion", "B"}, {"Fecha", d0}});
    fila(dm1->dvivien, {{"Codigo", 2}, {"Id", 2}, {"Tipo", "RE"}, {"Descripcion", "C"}, {"Fecha", d0}});
    dm1->vivien->locate(QStringLiteral("Codigo"), 2);

    QWidget contenedor;
    TPaginaDocumentos *pagina = colocarpaginadocumentos(&contenedor, Propietario::Vivienda);
    contenedor.show();
    contenedor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&contenedor));
    auto *vtipo1 = contenedor.findChild<QLineEdit *>(QStringLiteral("vtipo1"));
    auto *buscar = contenedor.findChild<QLineEdit *>(QStringLiteral("buscar"));
    // Each pair is typed in one case, with the stored code in the other: the box is rewritten to
    // the stored form and the list is limited to that type's single row.
    for (const auto &[tecleado, guardado, id] : {std::tuple{"CO", "co", 1}, std::tuple{"re", "RE", 2}}) {
        SCOPED_TRACE(tecleado);
        vtipo1->setFocus();
        vtipo1->setText(QString::fromLatin1(tecleado));
        buscar->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // No type is refused in either case.
        EXPECT_TRUE(ui->messages().isEmpty()) << ui->messages().join('|').toStdString();
        EXPECT_EQ(vtipo1->text(), QString::fromLatin1(guardado));
        EXPECT_EQ(dm1->dvivien->recordCount(), 1);
        EXPECT_EQ(dm1->dvivien->fieldByName("Id").asInteger(), id);
    }

    // A new document takes the stored code.
    vtipo1->setText(QStringLiteral("CO"));
    enelmodal([&](QDialog *d) {
        EXPECT_EQ(dm1->dvivien->fieldByName("Tipo").asString(), QStringLiteral("co"));
        ui->answerMessage(MessageButton::Yes);
        d->reject();
    });
    pagina->nuevoClick();
    // Opening a new document while the box holds "CO" does not raise the invalid-type message.
    EXPECT_TRUE(ui->messages().filter("no válido").isEmpty()) << ui->messages().join('|').toStdString();
}

TEST_F(DocumentosTest, DeletingATenantsDetailsRemovesRowsAndCopies)
{
    const QString copia = docs + QStringLiteral("oc4_1.pdf");
    const QString otra = docs + QStringLiteral("oc5_1.pdf");
    ASSERT_TRUE(testsupport::writeFile(copia, "x"));
    ASSERT_TRUE(testsupport::writeFile(otra, "y"));
    const QString fuera = fichero(QStringLiteral("fuera/ajeno.pdf"));
    // Tenant 4 has a copy inside the documents folder and a file outside it; tenant 5's row and
    // incident have to survive.
    fila(dm1->dclientes, {{"Codigo", 4}, {"Id", 1}, {"Fichero", copia}});
    fila(dm1->dclientes, {{"Codigo", 4}, {"Id", 2}, {"Fichero", fuera}});
    fila(dm1->dclientes, {{"Codigo", 5}, {"Id", 1}, {"Fichero", otra}});
    fila(dm1->inciden, {{"Codigo", 4}, {"Incidencia", 1}});
    fila(dm1->inciden, {{"Codigo", 5}, {"Incidencia", 1}});
    // Deletes tenant 4's documents and incidents, together with copies found inside the documents
    // folder.
    borrardetallesinquilino(*dm1->dclientes, *dm1->inciden, 4, docs);
    engine::Database &db = dm1->dclientes->database();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM dclientes WHERE Codigo = 4")).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM dclientes WHERE Codigo = 5")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM cincidencias WHERE Codigo = 4")).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM cincidencias WHERE Codigo = 5")).toInt(), 1);
    EXPECT_FALSE(QFile::exists(copia));
    EXPECT_TRUE(QFile::exists(otra));
    // The file outside the folder stays, as does tenant 5's copy.
    EXPECT_TRUE(QFile::exists(fuera));
}

TEST_F(DocumentosTest, CancelledNewTenantTakesItsDocumentsAndIncidentsWithIt)
{
    dm1->params->edit();
    dm1->params->fieldByName("CLIENTE").setAsFloat(7);
    dm1->params->post();
    // A new tenant under code 7, appended but not yet stored, as the dialog receives it.
    dm1->cli->append();
    dm1->cli->fieldByName("Codigo").setAsFloat(7);
    dm1->cli->fieldByName("Nombre").setAsString(QStringLiteral("NUEVO"));
    Tdlgcli1 d;
    d.show();
    auto *pagina = d.findChild<TPaginaDocumentos *>();
    ASSERT_NE(pagina, nullptr);
    const QString origen = fichero(QStringLiteral("origen/dni.pdf"), "dni");
    ui->answerOpenFile(origen);
    enelmodal([&](QDialog *doc) {
        doc->findChild<QToolButton *>(QStringLiteral("bfichero"))->click();
        doc->accept();
    });
    pagina->nuevoClick();
    // The page stored the tenant first, advancing the counter as a save does.
    EXPECT_EQ(dm1->params->fieldByName("CLIENTE").asFloat(), 8);
    EXPECT_EQ(dm1->cli->state(), engine::DatasetState::Edit);
    ASSERT_EQ(dm1->dclientes->recordCount(), 1);
    // The stored path is resolved to show that the copy was made under the documents folder with
    // the tenant's code.
    const QString copia = rutadocumento(dm1->dclientes->fieldByName("Fichero").asString());
    EXPECT_EQ(copia, docs + QStringLiteral("oc7_1.pdf"));
    EXPECT_TRUE(QFile::exists(copia));

    ui->answerMessage(MessageButton::Yes);   // "¿ Cancelar edición ?" when asked
    // Rejecting the new tenant, after Yes to the cancel question, removes the tenant row already
    // stored, its document row and the copy; the original stays because "eliminar" was not ticked.
    d.reject();
    engine::Database &db = dm1->cli->database();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Clientes WHERE Codigo = 7")).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM dclientes WHERE Codigo = 7")).toInt(), 0);
    EXPECT_FALSE(QFile::exists(copia));
    EXPECT_TRUE(QFile::exists(origen));
}
