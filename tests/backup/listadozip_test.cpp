/*
 * Checks that filalistado turns one ZipEntry into a nine-column listing row. Each case changes
 * only the time and the two sizes, so each row's middle five columns are compared as one list. The
 * cases pin down a 12-hour clock with am/pm and no seconds, sizes right-aligned to eight places,
 * and a ratio of 100 minus the compressed share, rounded half to even, floored at 0% and shown as
 * 100% for an empty file.
 */
#include "backup/listadozip.h"

#include "backup/ziparchive.h"

#include <gtest/gtest.h>

namespace {

TEST(Filalistado, RowTexts)
{
    // fila only labels failure messages; expected holds columns 1 to 5 of the row.
    struct Caso {
        int fila;
        qint64 size;
        qint64 compressed;
        QTime time;
        QStringList expected; // date, time, size, compressed, ratio
    };
    // Case 2 compresses to more than its size and shows 0%. Case 5's nine digits overflow the
    // eight-place column and are not cut.
    const Caso casos[] = {
        {1, 0, 0, QTime(0, 5, 0),
         {QStringLiteral("2024/05/10"), QStringLiteral("12:05am"), QStringLiteral("       0"),
          QStringLiteral("       0"), QStringLiteral("100%")}},
        {2, 100, 112, QTime(14, 30, 0),
         {QStringLiteral("2024/05/10"), QStringLiteral("02:30pm"), QStringLiteral("     100"),
          QStringLiteral("     112"), QStringLiteral("  0%")}},
        {3, 1000, 250, QTime(12, 0, 0),
         {QStringLiteral("2024/05/10"), QStringLiteral("12:00pm"), QStringLiteral("    1000"),
          QStringLiteral("     250"), QStringLiteral(" 75%")}},
        // 12.5 rounds to the even 12
        {4, 1000, 125, QTime(9, 1, 0),
         {QStringLiteral("2024/05/10"), QStringLiteral("09:01am"), QStringLiteral("    1000"),
          QStringLiteral("     125"), QStringLiteral(" 88%")}},
        {5, 123456789, 1, QTime(23, 59, 58),
         {QStringLiteral("2024/05/10"), QStringLiteral("11:59pm"), QStringLiteral("123456789"),
          QStringLiteral("       1"), QStringLiteral("100%")}},
    };
    for (const Caso &c : casos) {
        ZipEntry e;
        e.fileName = QStringLiteral("datos.db");
        e.path = QStringLiteral("db/");
        e.modified = QDateTime(QDate(2024, 5, 10), c.time);
        e.size = c.size;
        e.compressedSize = c.compressed;
        // Method 8 must come out as "Deflated" in column 6.
        e.method = 8;
        const QStringList fila = filalistado(e);
        // An ASSERT ends the whole test, so a row of the wrong width never reaches the at() calls
        // below.
        ASSERT_EQ(fila.size(), 9) << "fila " << c.fila;
        EXPECT_EQ(fila.at(0), QStringLiteral("datos.db")) << "fila " << c.fila;
        EXPECT_EQ(fila.mid(1, 5), c.expected) << "fila " << c.fila;
        EXPECT_EQ(fila.at(6), QStringLiteral("Deflated")) << "fila " << c.fila;
        EXPECT_EQ(fila.at(7), QStringLiteral("db/")) << "fila " << c.fila;
        EXPECT_EQ(fila.at(8), QStringLiteral("1")) << "fila " << c.fila;
    }
}

} // namespace
