// A program folder for the table verification and rebuild tests: the shared
// folder, one company selected (Tdm1 open on it), scripted messages, and the
// report windows registered as at start-up; and the damage the tests do to a
// company's file by hand.
#pragma once

#include "carpetaprograma.h"

#include <QList>
#include <QString>

class RegenerarTest : public ProgramFolderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString carpeta0001() const;   // the company's folder
};

// The overflow pages of the first row of a table whose rows all fit in its
// root page, in the order the row's record runs through them; pagina: the
// file's page size. Empty when the row does not go on in overflow pages.
QList<int> cadenadesbordamiento(const QString &carpeta, const QString &tabla, int &pagina);

// The third page of a chain led back to the second, as a damaged link
// leaves it: SQLite then reads the rest of the record from those two pages
// over and over, without an error.
void enlazahaciaatras(const QString &carpeta, const QList<int> &cadena, int pagina);
