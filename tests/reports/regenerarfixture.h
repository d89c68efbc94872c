// A program folder for the table verification and rebuild tests: the shared
// folder, one company selected (Tdm1 open on it), scripted messages, and the
// report windows registered as at start-up; and the damage the tests do to a
// company's file by hand.
#pragma once

#include "carpetaprograma.h"

#include <QList>
#include <QString>

#include <optional>

class RegenerarTest : public ProgramFolderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString carpeta0001() const;   // the company's folder
};

// Where a row of a table lies in a company's file, as its tree leads to it.
struct Celda {
    int hoja = 0;           // its leaf page
    int inicio = 0;         // where its cell starts in that page
    qint64 fila = 0;        // its row id
    // Of each value of its record, in the table's stored order: where it
    // would start in the page (it is there when below fin), and its serial
    // type with the place of that type in the page.
    QList<int> valores;
    QList<int> tipos;
    QList<int> lugartipos;
    int fin = 0;            // where the record's part in its own page ends
    QList<int> cadena;      // the overflow pages its record runs through, in order
};

// The page size of a company's file and the root page of a table's tree.
int tamanopagina(const QString &carpeta);
int raiz(const QString &carpeta, const QString &tabla);

// The row of a table under row id fila, found by walking its tree; nullopt
// when the tree does not lead to it.
std::optional<Celda> localizafila(const QString &carpeta, const QString &tabla, qint64 fila);

// The cells of a table leaf of a company's file, in the order of their
// pointers.
QList<Celda> celdasdehoja(const QString &carpeta, int hoja);

// The overflow pages of the first row of a table whose rows all fit in its
// root page, in the order the row's record runs through them; pagina: the
// file's page size. Empty when the row does not go on in overflow pages.
QList<int> cadenadesbordamiento(const QString &carpeta, const QString &tabla, int &pagina);

// The third page of a chain led back to the second, as a damaged link
// leaves it: SQLite then reads the rest of the record from those two pages
// over and over, without an error.
void enlazahaciaatras(const QString &carpeta, const QList<int> &cadena, int pagina);
