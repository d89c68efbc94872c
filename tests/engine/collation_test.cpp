// The Spanish collation of case-insensitive indexes: the comparison that
// reads UTF-8 in place keeps the order of the one that decoded both keys
// into strings first.
#include "engine/storage_p.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using namespace engine;

namespace {

// The order as it was first written: both keys decoded, each character
// folded and weighed. The reference the in-place comparison must match.
int referenceCompare(const QByteArray &x, const QByteArray &y)
{
    const auto fold = [](QChar c) -> QChar {
        const ushort u = c.unicode();
        if (u < 128)
            return (u >= 'a' && u <= 'z') ? QChar(u - 32) : c;
        switch (u) {
        case 0xE1: case 0xC1: case 0xE0: case 0xC0: case 0xE4: case 0xC4: case 0xE2: case 0xC2: return QLatin1Char('A');
        case 0xE9: case 0xC9: case 0xE8: case 0xC8: case 0xEB: case 0xCB: case 0xEA: case 0xCA: return QLatin1Char('E');
        case 0xED: case 0xCD: case 0xEC: case 0xCC: case 0xEF: case 0xCF: case 0xEE: case 0xCE: return QLatin1Char('I');
        case 0xF3: case 0xD3: case 0xF2: case 0xD2: case 0xF6: case 0xD6: case 0xF4: case 0xD4: return QLatin1Char('O');
        case 0xFA: case 0xDA: case 0xF9: case 0xD9: case 0xFC: case 0xDC: case 0xFB: case 0xDB: return QLatin1Char('U');
        case 0xE7: case 0xC7: return QLatin1Char('C');
        case 0xF1: case 0xD1: return QChar(0xD1);
        }
        return c.toUpper();
    };
    const auto weight = [](QChar c) { return c.unicode() == 0xD1 ? 'N' + 0.5 : double(c.unicode()); };
    const QString a = QString::fromUtf8(x);
    const QString b = QString::fromUtf8(y);
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const double wa = weight(fold(a[i]));
        const double wb = weight(fold(b[i]));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compare(const QByteArray &a, const QByteArray &b)
{
    const int r = spanishCompare(nullptr, int(a.size()), a.constData(), int(b.size()), b.constData());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Single characters the order must place: every letter in both cases, the
// accented vowels and Ñ/Ç in both cases, other Latin letters the fold leaves
// alone, digits, punctuation, a BOM, and characters of two, three and four
// UTF-8 bytes (one outside the 16-bit plane, a surrogate pair in UTF-16).
QStringList singleCharacters()
{
    QStringList out;
    for (char c = 'a'; c <= 'z'; ++c)
        out << QString(QLatin1Char(c)) << QString(QLatin1Char(c)).toUpper();
    for (QChar c : QStringLiteral("áàäâéèëêíìïîóòöôúùüûñçÁÀÄÂÉÈËÊÍÌÏÎÓÒÖÔÚÙÜÛÑÇ"))
        out << QString(c);
    for (QChar c : QStringLiteral("ãõåæøßÿµºª¿¡€ŒœŠšŽž"))
        out << QString(c);
    for (QChar c : QStringLiteral("09 .,-_/'()@{|}~"))
        out << QString(c);
    out << QString(QChar(0xFEFF)) << QString(QChar(0x0130)) << QString(QChar(0x1E9E)) << QStringLiteral("Ω")
        << QString::fromUcs4(U"\U0001F600") << QString::fromUcs4(U"\U00010400") << QString(QChar(0xFFFF));
    return out;
}

} // namespace

// Every pair of single characters, and every pair of two-character keys over
// the letters that matter (N, Ñ, O, accents, case, ASCII and beyond): the
// same sign as the reference both ways round.
TEST(SpanishCollationTest, SameOrderAsTheDecodingComparison)
{
    const QStringList singles = singleCharacters();
    QList<QByteArray> keys;
    for (const QString &s : singles)
        keys << s.toUtf8();
    const QStringList letras = {QStringLiteral("n"), QStringLiteral("N"), QStringLiteral("ñ"), QStringLiteral("Ñ"),
                                QStringLiteral("o"), QStringLiteral("Ó"), QStringLiteral("a"), QStringLiteral("á"),
                                QStringLiteral("Ä"), QStringLiteral("z"), QStringLiteral("ç"), QStringLiteral("ã"),
                                QStringLiteral(" "), QStringLiteral("0"), QString::fromUcs4(U"\U0001F600")};
    for (const QString &x : letras)
        for (const QString &y : letras)
            keys << (x + y).toUtf8();
    keys << QByteArray() << QByteArray("NUNEZ") << QStringLiteral("NUÑEZ").toUtf8() << QByteArray("NUOZ")
         << QStringLiteral("Núñez García").toUtf8() << QByteArray("nunez garcia ") << QByteArray("NU");
    for (const QByteArray &a : keys) {
        for (const QByteArray &b : keys) {
            ASSERT_EQ(compare(a, b), referenceCompare(a, b))
                << a.toHex().toStdString() << " frente a " << b.toHex().toStdString();
        }
    }
}

// The order as an office reads it.
TEST(SpanishCollationTest, CaseAndAccentsAreIgnoredAndEnyeFollowsN)
{
    struct Caso {
        int n;
        const char *a;
        const char *b;
        int esperado;
    };
    const Caso casos[] = {
        {1, "Ávila", "avila", 0},
        {2, "ÁVILA", "avila", 0},
        {3, "garcía", "GARCIA", 0},
        {4, "Nuñez", "NUÑEZ", 0},
        {5, "NUNEZ", "NUÑEZ", -1},
        {6, "NUÑEZ", "NUOZ", -1},
        {7, "Peña", "Pena", 1},
        {8, "Ñu", "Oa", -1},
        {9, "Ñu", "Nz", 1},
        {10, "lopez", "LÓPEZ GARCÍA", -1},
        {11, "Çava", "cava", 0},
        {12, "", "a", -1},
        {13, "abc", "ABC", 0},
        {14, "abd", "ABC", 1},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(compare(QByteArray(c.a), QByteArray(c.b)), c.esperado) << "caso " << c.n;
}

// Bytes that are not UTF-8 (a truncated sequence, a stray continuation, an
// overlong form, an encoded surrogate) still sort as Qt decodes them.
TEST(SpanishCollationTest, BytesThatAreNotUtf8SortAsDecoded)
{
    const QList<QByteArray> keys = {
        QByteArray("abc"), QByteArray("ab\xC3"), QByteArray("ab\x80z"), QByteArray("ab\xC0\xAF"),
        QByteArray("ab\xED\xA0\x80"), QByteArray("ab\xF8\x88\x80\x80\x80"), QByteArray("\xFF"),
        QByteArray("ab"), QByteArray("abd"), QByteArray("ab\xC3\xB1"), QByteArray("ab\xEF\xBF\xBD"),
    };
    for (const QByteArray &a : keys)
        for (const QByteArray &b : keys)
            EXPECT_EQ(compare(a, b), referenceCompare(a, b)) << a.toHex().toStdString() << " " << b.toHex().toStdString();
}

// The collation registered on a connection is this comparison.
TEST(SpanishCollationTest, RegisteredOnAConnection)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    registerCollations(db);
    sqlite3_exec(db, "create table t(n text); insert into t values('Oscar'),('Ñoño'),('nuñez'),('Núñez'),('Nuñez'),"
                     "('nunez'),('Ávila'),('azor')", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "select n from t order by n collate NUVRAES, rowid", -1, &st, nullptr);
    QStringList got;
    while (sqlite3_step(st) == SQLITE_ROW)
        got << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(got, (QStringList{QStringLiteral("Ávila"), QStringLiteral("azor"), QStringLiteral("nunez"),
                                QStringLiteral("nuñez"), QStringLiteral("Núñez"), QStringLiteral("Nuñez"),
                                QStringLiteral("Ñoño"), QStringLiteral("Oscar")}));
}
