#include "regenerarfixture.h"

#include "reports/ventanasinformes.h"
#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/datos1.h"
#include "shell/datos2.h"
#include "shell/empresas.h"

#include "engine/database.h"
#include "engine/session.h"
#include "engine/table.h"

#include "testsupport.h"

#include <QFile>

#include <sqlite3.h>

void RegenerarTest::SetUp()
{
    engine::Session::instance().setBusyLimit(500);
    ProgramFolderTest::SetUp();
    if (HasFatalFailure())
        return;
    registrarventanasinformes();
    crearempresa("0001", "PRIMERA", 2026);
    ASSERT_TRUE(dm2->empresas->findKey(QStringLiteral("0001")));
    ASSERT_TRUE(seleccionaempresa());
}

void RegenerarTest::TearDown()
{
    ProgramFolderTest::TearDown();
    engine::Session::instance().setBusyLimit(engine::Session::DefaultBusyLimit);
}

QString RegenerarTest::carpeta0001() const
{
    return carpetaempresa("0001");
}

namespace {

quint32 cuatrobytes(const unsigned char *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

// An SQLite varint at p; returns its length.
int varint(const unsigned char *p, qint64 &valor)
{
    valor = 0;
    for (int i = 0; i < 8; ++i) {
        valor = (valor << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80))
            return i + 1;
    }
    valor = (valor << 8) | p[8];
    return 9;
}

} // namespace

QList<int> cadenadesbordamiento(const QString &carpeta, const QString &tabla, int &pagina)
{
    const QString fichero = carpeta + "/" + engine::Database::databaseFileName();
    int raiz = 0;
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(fichero).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", -1, &s,
                           nullptr);
        const QByteArray nombre = tabla.toUtf8();
        sqlite3_bind_text(s, 1, nombre.constData(), int(nombre.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW)
            raiz = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr);
        sqlite3_step(s);
        pagina = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    const QByteArray bytes = testsupport::readFile(fichero);
    if (raiz < 2 || pagina < 512 || bytes.size() < qint64(raiz) * pagina)
        return {};
    const auto *d = reinterpret_cast<const unsigned char *>(bytes.constData()) + qint64(raiz - 1) * pagina;
    if (d[0] != 0x0d || ((d[3] << 8) | d[4]) < 1)
        return {};
    const int usable = pagina - reinterpret_cast<const unsigned char *>(bytes.constData())[20];
    const int celda = (d[8] << 8) | d[9];
    qint64 carga = 0, fila = 0;
    int en = celda + varint(d + celda, carga);
    en += varint(d + en, fila);
    // What the page holds of the record: SQLite's rule for table leaves.
    const qint64 maximo = usable - 35;
    if (carga <= maximo)
        return {};
    const qint64 minimo = (qint64(usable) - 12) * 32 / 255 - 23;
    const qint64 k = minimo + (carga - minimo) % (usable - 4);
    const qint64 local = k <= maximo ? k : minimo;
    QList<int> cadena;
    quint32 siguiente = cuatrobytes(d + en + local);
    for (qint64 leido = local; leido < carga && siguiente > 0; leido += usable - 4) {
        cadena << int(siguiente);
        siguiente = cuatrobytes(reinterpret_cast<const unsigned char *>(bytes.constData()) + qint64(siguiente - 1) * pagina);
    }
    return cadena;
}

void enlazahaciaatras(const QString &carpeta, const QList<int> &cadena, int pagina)
{
    ASSERT_GE(cadena.size(), 4);
    QFile f(carpeta + "/" + engine::Database::databaseFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(qint64(cadena.at(2) - 1) * pagina));
    const quint32 atras = quint32(cadena.at(1));
    const char enlace[4] = {char(atras >> 24), char(atras >> 16), char(atras >> 8), char(atras)};
    ASSERT_EQ(f.write(enlace, 4), 4);
}
