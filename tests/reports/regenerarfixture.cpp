/*
 * Sets up a test fixture with company "0001" created and selected, and supplies helpers that read
 * and patch the raw SQLite database file in a company folder without going through the engine.
 * tamanopagina and raiz give the page size and a table's root page. localizafila descends the
 * table b-tree from that root to the leaf holding a row id, and leecelda decodes one leaf cell
 * into its row id, value positions and overflow chain. celdasdehoja and cadenadesbordamiento apply
 * the same decoding to a whole leaf or to a root leaf's first cell, and enlazahaciaatras rewrites
 * an overflow link in place. Each helper rereads the file, so it sees bytes written since the last
 * call.
 */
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
    // The busy limit is changed before the base setup and restored only after the base teardown,
    // so it covers everything the folder fixture does in between.
    engine::Session::instance().setBusyLimit(500);
    ProgramFolderTest::SetUp();
    // A fatal failure in the base setup stops here, so no company is built on a failed base.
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
    // Reads a big-endian 32-bit value, the form SQLite uses for page numbers; bytes 00 00 01 2C
    // give 300.
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

// An SQLite varint at p; returns its length.
int varint(const unsigned char *p, qint64 &valor)
{
    // Up to eight bytes contribute seven bits each while their high bit is set, and a ninth byte
    // adds all eight bits; 81 00 decodes to 128 in two bytes.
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

int tamanopagina(const QString &carpeta)
{
    const QByteArray cabecera = testsupport::readFile(carpeta + "/" + engine::Database::databaseFileName()).left(100);
    // A file shorter than the 100-byte header yields 0, which every caller treats as below the 512
    // minimum.
    if (cabecera.size() < 100)
        return 0;
    // Header bytes 16 and 17 hold the page size big-endian, so 10 00 is 4096; the value 1 stands
    // for 65536, which does not fit in 16 bits.
    const int tamano = (uchar(cabecera.at(16)) << 8) | uchar(cabecera.at(17));
    return tamano == 1 ? 65536 : tamano;
}

int raiz(const QString &carpeta, const QString &tabla)
{
    const QString fichero = carpeta + "/" + engine::Database::databaseFileName();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(fichero).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", -1, &s, nullptr);
    const QByteArray nombre = tabla.toUtf8();
    sqlite3_bind_text(s, 1, nombre.constData(), int(nombre.size()), SQLITE_TRANSIENT);
    // Yields 0 when no table has that name; the name match ignores case.
    const int pagina = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return pagina;
}

namespace {

// The cell of a table leaf at inicio of page numero of a file's bytes.
Celda leecelda(const QByteArray &bytes, int pagina, int numero, int inicio)
{
    const auto *fichero = reinterpret_cast<const unsigned char *>(bytes.constData());
    auto paginaen = [&](qint64 n) { return fichero + (n - 1) * pagina; };
    const unsigned char *d = paginaen(numero);
    // Byte 20 of the file header is the reserved space at the end of each page, which is not
    // usable for cells.
    const int usable = pagina - fichero[20];
    Celda c;
    c.hoja = numero;
    c.inicio = inicio;
    qint64 carga = 0;
    int en = inicio + varint(d + inicio, carga);
    en += varint(d + en, c.fila);
    // What the page holds of the record: SQLite's rule for table leaves.
    const qint64 maximo = usable - 35;
    // With 4096-byte pages and nothing reserved: maximo is 4061 and minimo is 4084*32/255-23 =
    // 489, so a 10000-byte payload keeps resto = 489+9511%4092 = 1816 bytes on the page.
    const qint64 minimo = (qint64(usable) - 12) * 32 / 255 - 23;
    const qint64 resto = minimo + (carga - minimo) % (usable - 4);
    const qint64 local = carga <= maximo ? carga : resto <= maximo ? resto : minimo;
    c.fin = en + int(local);
    qint64 cabecera = 0;
    int tipo = en + varint(d + en, cabecera);
    int valor = en + int(cabecera);
    // Walks the record header, recording each serial type's position, the type itself and the page
    // offset of its value.
    while (tipo < en + cabecera) {
        qint64 t = 0;
        c.lugartipos << tipo;
        tipo += varint(d + tipo, t);
        c.tipos << int(t);
        c.valores << valor;
        static const int entero[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
        // Types 0 to 9 take their sizes from the table; types 12 and above are blobs or text of
        // (t-12)/2 bytes, so type 23 is 5 bytes.
        valor += int(t >= 12 ? (t - 12) / 2 : entero[t]);
    }
    // Only a spilled record has a chain. Its first page number follows the local bytes, and each
    // overflow page begins with the next. The walk ends at 0, at a page past the file, or after
    // 100000 pages, so a looped chain still returns.
    if (local < carga)
        for (quint32 siguiente = cuatrobytes(d + en + local);
             siguiente > 0 && qint64(siguiente) * pagina <= bytes.size() && c.cadena.size() < 100000;
             siguiente = cuatrobytes(paginaen(siguiente)))
            c.cadena << int(siguiente);
    return c;
}

int puntero(const unsigned char *d, int cabecera, int k)
{
    // Reads the k-th two-byte cell offset from the pointer array that follows a page header of the
    // given size.
    return (d[cabecera + 2 * k] << 8) | d[cabecera + 2 * k + 1];
}

} // namespace

std::optional<Celda> localizafila(const QString &carpeta, const QString &tabla, qint64 fila)
{
    const QByteArray bytes = testsupport::readFile(carpeta + "/" + engine::Database::databaseFileName());
    const int pagina = tamanopagina(carpeta);
    if (pagina < 512)
        return std::nullopt;
    // Page 1 is excluded: its b-tree header sits after the 100-byte file header, while the offsets
    // here assume it starts the page.
    for (int numero = raiz(carpeta, tabla); numero >= 2 && qint64(numero) * pagina <= bytes.size();) {
        const auto *d = reinterpret_cast<const unsigned char *>(bytes.constData()) + qint64(numero - 1) * pagina;
        const int celdas = (d[3] << 8) | d[4];
        // 0x05 marks an interior table page: 12-byte header, right-most child at offset 8, and
        // cells made of a 4-byte child followed by a varint key.
        if (d[0] == 0x05) {
            // The first child whose key is not below the row id, else the right-most.
            int siguiente = int(cuatrobytes(d + 8));
            for (int k = 0; k < celdas; ++k) {
                qint64 clave = 0;
                varint(d + puntero(d, 12, k) + 4, clave);
                if (fila <= clave) {
                    siguiente = int(cuatrobytes(d + puntero(d, 12, k)));
                    break;
                }
            }
            numero = siguiente;
            continue;
        }
        // 0x0d marks a table leaf; any other page type ends the search.
        if (d[0] != 0x0d)
            return std::nullopt;
        for (int k = 0; k < celdas; ++k) {
            const Celda c = leecelda(bytes, pagina, numero, puntero(d, 8, k));
            if (c.fila == fila)
                return c;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QList<Celda> celdasdehoja(const QString &carpeta, int hoja)
{
    const QByteArray bytes = testsupport::readFile(carpeta + "/" + engine::Database::databaseFileName());
    const int pagina = tamanopagina(carpeta);
    QList<Celda> out;
    if (pagina < 512 || qint64(hoja) * pagina > bytes.size())
        return out;
    const auto *d = reinterpret_cast<const unsigned char *>(bytes.constData()) + qint64(hoja - 1) * pagina;
    for (int k = 0; d[0] == 0x0d && k < ((d[3] << 8) | d[4]); ++k)
        out << leecelda(bytes, pagina, hoja, puntero(d, 8, k));
    return out;
}

QList<int> cadenadesbordamiento(const QString &carpeta, const QString &tabla, int &pagina)
{
    pagina = tamanopagina(carpeta);
    const QByteArray bytes = testsupport::readFile(carpeta + "/" + engine::Database::databaseFileName());
    const int numero = raiz(carpeta, tabla);
    // Only a root that is itself a leaf is read, and only its first cell's chain is returned;
    // pagina is filled even when the list is empty.
    if (numero < 2 || pagina < 512 || bytes.size() < qint64(numero) * pagina)
        return {};
    const auto *d = reinterpret_cast<const unsigned char *>(bytes.constData()) + qint64(numero - 1) * pagina;
    if (d[0] != 0x0d || ((d[3] << 8) | d[4]) < 1)
        return {};
    return leecelda(bytes, pagina, numero, puntero(d, 8, 0)).cadena;
}

void enlazahaciaatras(const QString &carpeta, const QList<int> &cadena, int pagina)
{
    // A failed assertion returns from the function before anything is written.
    ASSERT_GE(cadena.size(), 4);
    QFile f(carpeta + "/" + engine::Database::databaseFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // With a chain a, b, c, d, page c's first four bytes, its next-page link, become b, so the
    // chain loops b, c, b, c until leecelda's cap stops it.
    ASSERT_TRUE(f.seek(qint64(cadena.at(2) - 1) * pagina));
    const quint32 atras = quint32(cadena.at(1));
    const char enlace[4] = {char(atras >> 24), char(atras >> 16), char(atras >> 8), char(atras)};
    ASSERT_EQ(f.write(enlace, 4), 4);
}
