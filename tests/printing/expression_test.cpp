/*
 * Parses and evaluates report expressions against FakeContext, which supplies field values from a
 * hash, a fixed page number of 3 and a fixed clock. The table of cases covers arithmetic, string
 * functions, comparisons, logic, quoting, division by zero and unknown fields. Other tests check
 * that malformed or too deeply nested text fails with an ExpressionError naming a position, and
 * that SUM calls are numbered and read back through the context.
 */
#include "printing/expression.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QHash>

namespace {

// Field lookups ignore case because the key is lower-cased, and a field missing from the hash
// yields an invalid QVariant.
class FakeContext : public ExpressionContext {
public:
    QHash<QString, QVariant> fields;   // "ds.field" or "field", lower case
    QVariant fieldValue(const QString &dataSet, const QString &field) const override
    {
        // For example, data set PEN and field Pendiente give the key pen.pendiente; an empty data
        // set uses the field name alone.
        const QString key = (dataSet.isEmpty() ? field : dataSet + u'.' + field).toLower();
        return fields.value(key);
    }
    int pageNumber() const override { return 3; }
    QDateTime now() const override { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); }
};

struct Case {
    int row;
    const char *text;
    QVariant expected;
};

TEST(Expression, EvaluatesOperatorsFunctionsAndFields)
{
    FakeContext ctx;
    ctx.fields.insert(QStringLiteral("nombre"), QStringLiteral("  garcía lópez "));
    ctx.fields.insert(QStringLiteral("pen.pendiente"), 150.25);
    ctx.fields.insert(QStringLiteral("fpago"), 1);
    ctx.fields.insert(QStringLiteral("ne"), QStringLiteral("S"));
    // Row 4 gives -150.25 + 0.25 = -150; rows 6 and 15 show copy counting from 1, with a start of
    // 0 read as 1; row 16 starts past the end and gives an empty string; row 17 takes double
    // quotes as delimiters and '''' as one quote; row 18 yields a null value rather than an error;
    // row 19 compares an unknown field equal to the empty string.
    const Case cases[] = {
        {1, "1 + 2 * 3", 7.0},
        {2, "(1 + 2) * 3", 9.0},
        {3, "10 / 4", 2.5},
        {4, "-pen.pendiente + 0.25", -150.0},
        {5, "'A' + 'B'", QStringLiteral("AB")},
        {6, "copy(trim(nombre), 1, 1)", QStringLiteral("g")},
        {7, "UPPER(TRIM(nombre))", QStringLiteral("GARCÍA LÓPEZ")},
        {8, "IF(fpago = 1, 'caja', 'banco')", QStringLiteral("caja")},
        {9, "fpago <> 1 OR ne = 'S'", true},
        {10, "NOT (fpago = 1) AND ne = 'S'", false},
        {11, "pen.pendiente >= 150.25", true},
        {12, "'abc' < 'abd'", true},
        {13, "page", 3.0},
        {14, "date", QDate(2024, 3, 5)},
        {15, "COPY('ALQUILER', 0, 3)", QStringLiteral("ALQ")},
        {16, "copy('abc', 5, 2)", QString()},
        {17, "\"it's\" + ''''", QStringLiteral("it's'")},
        {18, "1 / 0", QVariant()},
        {19, "desconocido = ''", true},
    };
    for (const Case &c : cases) {
        const Expression e = Expression::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(e.evaluate(ctx), c.expected) << "fila " << c.row << ": " << c.text;
    }
}

TEST(Expression, RefusesMalformedTextWithItsPosition)
{
    // Each text is malformed, and the error message must contain "posición".
    const char *bad[] = {"1 +", "copy('a', 1)", "(1 + 2", "'abierto", "x # y", "NOSUCH(1)", "a.", "1 2"};
    for (const char *text : bad) {
        try {
            Expression::parse(QString::fromUtf8(text));
            ADD_FAILURE() << "aceptada: " << text;
        } catch (const ExpressionError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("posición"))) << text;
        }
    }
}

TEST(Expression, DeeplyNestedTextIsRefusedNotACrash)
{
    // 5000 nested parentheses, or 5000 unary minus signs, must fail with ExpressionError, while 50
    // levels still parse.
    const QString deep = QString(5000, u'(') + u'1' + QString(5000, u')');
    EXPECT_THROW(Expression::parse(deep), ExpressionError);
    EXPECT_THROW(Expression::parse(QString(5000, u'-') + u'1'), ExpressionError);
    EXPECT_NO_THROW(Expression::parse(QString(50, u'(') + u'1' + QString(50, u')')));
}

TEST(Expression, SumsAreNumberedAndReadThroughTheContext)
{
    class SumContext : public FakeContext {
    public:
        // Sum 0 reads as 10 and sum 1 as 32, so the expression totals 42.
        QVariant aggregateValue(const void *, int index) const override { return index == 0 ? 10.0 : 32.0; }
    } ctx;
    ctx.fields.insert(QStringLiteral("debe"), 4.0);
    const Expression e = Expression::parse(QStringLiteral("SUM(debe) + sum(haber * 2)"));
    ASSERT_EQ(e.sumCount(), 2);
    // sumArgument evaluates the argument of sum 0 against the current fields: debe is 4.
    EXPECT_EQ(e.sumArgument(0, ctx), QVariant(4.0));
    EXPECT_EQ(e.evaluate(ctx), QVariant(42.0));
    // Field names come out in the order they appear, including haber, which the context does not
    // hold.
    EXPECT_EQ(e.fieldReferences(), (QStringList{QStringLiteral("debe"), QStringLiteral("haber")}));
}

} // namespace
