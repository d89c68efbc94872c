// Report expressions: fields, literals, arithmetic, comparisons, AND/OR/NOT
// and the functions COPY, IF, UPPER, TRIM, DATE, TIME, NOW, PAGE and SUM.
#pragma once

#include "common/errores.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

// Raised by Expression::parse for text that is no valid expression.
class ExpressionError : public NuvraError {
public:
    using NuvraError::NuvraError;
};

// What an expression reads while it is evaluated.
class ExpressionContext {
public:
    virtual ~ExpressionContext() = default;
    // A field: dataSet is empty for a bare name. A null QVariant when unknown.
    virtual QVariant fieldValue(const QString &dataSet, const QString &field) const = 0;
    // The page being prepared (1 for the first).
    virtual int pageNumber() const { return 1; }
    // The date and time the report run started.
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // Current value of the expression's SUM number index (see Expression).
    virtual QVariant aggregateValue(const void *owner, int index) const
    {
        (void)owner;
        (void)index;
        return 0.0;
    }
};

// A parsed expression. Names are case-insensitive; strings are quoted with
// single or double quotes; numbers use a decimal point. Operators: + - * /,
// = <> < > <= >=, AND OR NOT. + joins texts. Comparisons of texts are exact.
//
// SUM(x) is an aggregate: the report adds x up over the records and the
// expression reads the running total through the context. Each SUM has an
// index (0, 1, ... in the order they appear); sumArgument() evaluates its
// argument for the current record.
class Expression {
public:
    Expression();
    ~Expression();
    Expression(Expression &&) noexcept;
    Expression &operator=(Expression &&) noexcept;

    // Parses text; raises ExpressionError with the position of the fault.
    static Expression parse(const QString &text);

    QString text() const { return m_text; }
    bool isEmpty() const;

    QVariant evaluate(const ExpressionContext &context) const;

    int sumCount() const;
    QVariant sumArgument(int index, const ExpressionContext &context) const;

    // Fields the expression reads, as "ds.field" or "field" (lower case).
    QStringList fieldReferences() const;

    struct Node;

private:
    QString m_text;
    std::unique_ptr<Node> m_root;
    std::vector<const Node *> m_sums;
};

// Truth of a value: a true Boolean, a non-zero number, a non-empty text;
// null is false.
bool expressionTruth(const QVariant &value);
