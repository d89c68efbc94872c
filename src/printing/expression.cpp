// Report expressions: a small recursive-descent parser and a tree evaluator.
#include "printing/expression.h"

#include <QDate>

#include <cmath>

// One parse-tree node whose kind decides which fields matter: literal for Literal, dataSet and
// name for Field, name and args for Unary, Binary and Call. Children are owned through args.
// sumIndex is set only on SUM calls and is the node's position in the owning expression's list of
// sums.
struct Expression::Node {
    enum Kind { Literal, Field, Unary, Binary, Call };
    Kind kind = Literal;
    QVariant literal;                 // Literal
    QString dataSet;                  // Field (empty for a bare name)
    QString name;                     // Field name, operator or function (upper case)
    std::vector<std::unique_ptr<Node>> args;
    int sumIndex = -1;                // Call SUM
};

namespace {

using Node = Expression::Node;

enum class Tok { End, Number, String, Ident, Op, LParen, RParen, Comma, Dot };

struct Token {
    Tok type = Tok::End;
    QString text;
    double number = 0;
    int pos = 0;
};

// Keeps one token of lookahead in m_tok, which the constructor fills. Each parse function starts
// with its first token current and leaves the token after it current. Precedence runs from OR
// (lowest) through AND, NOT, comparison, + and -, * and /, and unary signs, down to primaries.
class Parser {
public:
    explicit Parser(const QString &text) : m_text(text) { advance(); }

    // m_sums must be set before parsing because parseCall appends SUM nodes to it. Leftover tokens
    // are an error, so "1 2" fails after parsing 1.
    std::unique_ptr<Node> parseAll(std::vector<const Node *> *sums)
    {
        m_sums = sums;
        auto node = parseOr();
        if (m_tok.type != Tok::End)
            fail(QStringLiteral("se esperaba el final de la expresión"));
        return node;
    }

private:
    // Reports the 1-based start of the current token and throws ExpressionError. Nodes built so
    // far are freed by their unique_ptr owners as the exception unwinds.
    [[noreturn]] void fail(const QString &what) const
    {
        throw ExpressionError(QStringLiteral("Expresión no válida \"%1\" (posición %2): %3")
                                  .arg(m_text).arg(m_tok.pos + 1).arg(what));
    }

    // Lexes the next token into m_tok. At the end of the text it leaves a Tok::End token whose pos
    // is the text length.
    void advance()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
        m_tok = Token();
        m_tok.pos = int(m_pos);
        if (m_pos >= m_text.size())
            return;
        const QChar c = m_text[m_pos];
        // A run of digits and dots becomes one number read with '.' as the decimal point, so
        // "1.2.3" fails here. A leading dot is not a number: ".5" lexes as Dot, then 5.
        if (c.isDigit()) {
            qsizetype end = m_pos;
            while (end < m_text.size() && (m_text[end].isDigit() || m_text[end] == u'.'))
                ++end;
            bool ok = false;
            m_tok.type = Tok::Number;
            m_tok.text = m_text.mid(m_pos, end - m_pos);
            m_tok.number = m_tok.text.toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("número no válido"));
            m_pos = end;
        } else if (c == u'\'' || c == u'"') {
            QString value;
            qsizetype i = m_pos + 1;
            for (;;) {
                if (i >= m_text.size())
                    fail(QStringLiteral("falta cerrar el texto"));
                if (m_text[i] == c) {
                    if (i + 1 < m_text.size() && m_text[i + 1] == c) { // doubled quote
                        value += c;
                        i += 2;
                        continue;
                    }
                    break;
                }
                value += m_text[i++];
            }
            m_tok.type = Tok::String;
            m_tok.text = value;
            m_pos = i + 1;
        } else if (c.isLetter() || c == u'_') {
            qsizetype end = m_pos;
            while (end < m_text.size() && (m_text[end].isLetterOrNumber() || m_text[end] == u'_'))
                ++end;
            m_tok.type = Tok::Ident;
            m_tok.text = m_text.mid(m_pos, end - m_pos);
            m_pos = end;
        } else if (c == u'(') {
            m_tok.type = Tok::LParen; ++m_pos;
        } else if (c == u')') {
            m_tok.type = Tok::RParen; ++m_pos;
        } else if (c == u',') {
            m_tok.type = Tok::Comma; ++m_pos;
        } else if (c == u'.') {
            m_tok.type = Tok::Dot; ++m_pos;
        } else {
            // Two-character operators come before their one-character prefixes, so "<=" is not
            // split into "<" and "=".
            static const QStringList ops = {QStringLiteral("<="), QStringLiteral(">="),
                QStringLiteral("<>"), QStringLiteral("="), QStringLiteral("<"),
                QStringLiteral(">"), QStringLiteral("+"), QStringLiteral("-"),
                QStringLiteral("*"), QStringLiteral("/")};
            for (const QString &op : ops) {
                if (QStringView(m_text).mid(m_pos).startsWith(op)) {
                    m_tok.type = Tok::Op;
                    m_tok.text = op;
                    m_pos += op.size();
                    return;
                }
            }
            fail(QStringLiteral("carácter no válido '%1'").arg(c));
        }
    }

    // Keywords are plain identifier tokens matched without regard to case, so "or" and "Or" both
    // work.
    bool isKeyword(const char *word) const
    {
        return m_tok.type == Tok::Ident && m_tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    static std::unique_ptr<Node> binary(const QString &op, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
    {
        auto n = std::make_unique<Node>();
        n->kind = Node::Binary;
        n->name = op;
        n->args.push_back(std::move(l));
        n->args.push_back(std::move(r));
        return n;
    }

    // Guards the recursion against absurdly nested text (a damaged file).
    struct Depth {
        explicit Depth(Parser *p) : parser(p)
        {
            if (++parser->m_depth > maxDepth)
                parser->fail(QStringLiteral("expresión demasiado anidada"));
        }
        ~Depth() { --parser->m_depth; }
        Parser *parser;
    };
    static constexpr int maxDepth = 200;

    // Left-associative: "a OR b OR c" builds OR(OR(a, b), c).
    std::unique_ptr<Node> parseOr()
    {
        Depth guard(this);
        auto left = parseAnd();
        while (isKeyword("OR")) {
            advance();
            left = binary(QStringLiteral("OR"), std::move(left), parseAnd());
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseNot();
        while (isKeyword("AND")) {
            advance();
            left = binary(QStringLiteral("AND"), std::move(left), parseNot());
        }
        return left;
    }

    // Right-recursive, so "NOT NOT x" nests two Unary nodes.
    std::unique_ptr<Node> parseNot()
    {
        if (isKeyword("NOT")) {
            Depth guard(this);
            advance();
            auto n = std::make_unique<Node>();
            n->kind = Node::Unary;
            n->name = QStringLiteral("NOT");
            n->args.push_back(parseNot());
            return n;
        }
        return parseComparison();
    }

    // Takes at most one comparison. In "a < b < c" the second "<" is left unread, and parsing
    // fails at it, either as a trailing token or as a missing ')'.
    std::unique_ptr<Node> parseComparison()
    {
        auto left = parseAdditive();
        if (m_tok.type == Tok::Op && (m_tok.text == u"=" || m_tok.text == u"<>" || m_tok.text == u"<"
                                      || m_tok.text == u">" || m_tok.text == u"<=" || m_tok.text == u">=")) {
            const QString op = m_tok.text;
            advance();
            left = binary(op, std::move(left), parseAdditive());
        }
        return left;
    }

    // Left-associative, so "10 - 3 - 2" is (10 - 3) - 2 = 5.
    std::unique_ptr<Node> parseAdditive()
    {
        auto left = parseMultiplicative();
        while (m_tok.type == Tok::Op && (m_tok.text == u"+" || m_tok.text == u"-")) {
            const QString op = m_tok.text;
            advance();
            left = binary(op, std::move(left), parseMultiplicative());
        }
        return left;
    }

    std::unique_ptr<Node> parseMultiplicative()
    {
        auto left = parseUnary();
        while (m_tok.type == Tok::Op && (m_tok.text == u"*" || m_tok.text == u"/")) {
            const QString op = m_tok.text;
            advance();
            left = binary(op, std::move(left), parseUnary());
        }
        return left;
    }

    // Signs bind tighter than * and /, so "-2 * 3" multiplies Unary(-, 2) by 3.
    std::unique_ptr<Node> parseUnary()
    {
        if (m_tok.type == Tok::Op && (m_tok.text == u"-" || m_tok.text == u"+")) {
            Depth guard(this);
            const QString op = m_tok.text;
            advance();
            auto n = std::make_unique<Node>();
            n->kind = Node::Unary;
            n->name = op;
            n->args.push_back(parseUnary());
            return n;
        }
        return parsePrimary();
    }

    // n starts as an empty Literal. A parenthesised group returns the inner tree instead and n is
    // dropped.
    std::unique_ptr<Node> parsePrimary()
    {
        auto n = std::make_unique<Node>();
        switch (m_tok.type) {
        case Tok::Number:
            n->literal = m_tok.number;
            advance();
            return n;
        case Tok::String:
            n->literal = m_tok.text;
            advance();
            return n;
        case Tok::LParen: {
            advance();
            auto inner = parseOr();
            if (m_tok.type != Tok::RParen)
                fail(QStringLiteral("falta ')'"));
            advance();
            return inner;
        }
        case Tok::Ident:
            break;
        default:
            fail(QStringLiteral("se esperaba un valor"));
        }
        // After an identifier, the next token decides what it is. TRUE and FALSE become bool
        // literals. "(" makes a call and "." makes a data-set field. A no-argument function name
        // makes a call without parentheses. Anything else is a bare field.
        const QString ident = m_tok.text;
        advance();
        if (ident.compare(u"TRUE", Qt::CaseInsensitive) == 0 || ident.compare(u"FALSE", Qt::CaseInsensitive) == 0) {
            n->literal = ident.compare(u"TRUE", Qt::CaseInsensitive) == 0;
            return n;
        }
        if (m_tok.type == Tok::LParen)
            return parseCall(ident.toUpper());
        if (m_tok.type == Tok::Dot) {
            advance();
            if (m_tok.type != Tok::Ident)
                fail(QStringLiteral("se esperaba un nombre de campo"));
            n->kind = Node::Field;
            n->dataSet = ident;
            n->name = m_tok.text;
            advance();
            return n;
        }
        // These names work without parentheses, so "page" and "PAGE()" both give a Call node named
        // PAGE.
        static const QStringList noArgFunctions = {QStringLiteral("DATE"), QStringLiteral("TIME"),
            QStringLiteral("NOW"), QStringLiteral("PAGE"), QStringLiteral("PAGENUMBER")};
        if (noArgFunctions.contains(ident.toUpper())) {
            n->kind = Node::Call;
            n->name = ident.toUpper();
            return n;
        }
        n->kind = Node::Field;
        n->name = ident;
        return n;
    }

    // name arrives upper-cased. Arguments are checked against the table only after the closing
    // ')'. "F()" gives zero arguments, and an unknown name fails before anything else is read.
    std::unique_ptr<Node> parseCall(const QString &name)
    {
        struct Arity { const char *name; int min; int max; };
        static const Arity functions[] = {{"COPY", 3, 3}, {"IF", 3, 3}, {"UPPER", 1, 1},
            {"TRIM", 1, 1}, {"SUM", 1, 1}, {"DATE", 0, 0}, {"TIME", 0, 0}, {"NOW", 0, 0},
            {"PAGE", 0, 0}, {"PAGENUMBER", 0, 0}};
        const Arity *f = nullptr;
        for (const Arity &a : functions)
            if (name == QLatin1String(a.name))
                f = &a;
        if (!f)
            fail(QStringLiteral("función desconocida %1").arg(name));
        auto n = std::make_unique<Node>();
        n->kind = Node::Call;
        n->name = name;
        // The caller has seen that the current token is '('.
        advance(); // '('
        if (m_tok.type != Tok::RParen) {
            for (;;) {
                n->args.push_back(parseOr());
                if (m_tok.type == Tok::Comma) {
                    advance();
                    continue;
                }
                break;
            }
        }
        if (m_tok.type != Tok::RParen)
            fail(QStringLiteral("falta ')'"));
        advance();
        // The message quotes only the minimum, which equals the maximum for every function in the
        // table.
        if (int(n->args.size()) < f->min || int(n->args.size()) > f->max)
            fail(QStringLiteral("%1 lleva %2 argumentos").arg(name).arg(f->min));
        // SUM nodes are registered when their ')' is reached, so in "SUM(a) + SUM(SUM(b))" the
        // indexes are 0, then 1 for the inner SUM and 2 for the outer. The stored pointers stay
        // valid because nodes are heap-allocated and owned by the tree.
        if (name == u"SUM") {
            n->sumIndex = int(m_sums->size());
            m_sums->push_back(n.get());
        }
        return n;
    }

    QString m_text;
    qsizetype m_pos = 0;
    Token m_tok;
    std::vector<const Node *> *m_sums = nullptr;
    int m_depth = 0;
};

// Bool counts as numeric here, so true compares and adds as 1.
bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short:
    case QMetaType::UShort: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isDateLike(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

// Null gives "". Numbers keep up to 15 significant digits with a comma for the decimal point, so
// 2.5 becomes "2,5". Bool is kept out of that branch and goes through toString. QDate prints as
// dd/MM/yyyy.
QString asText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (isNumeric(v) && v.typeId() != QMetaType::Bool) {
        QString s = QString::number(v.toDouble(), 'g', 15);
        return s.replace(u'.', u',');
    }
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    return v.toString();
}

// Null and unparsable text give 0. Dates count days from 30/12/1899, so 01/01/1900 is 2. Text may
// use a comma as the decimal point: "3,5" gives 3.5.
double asNumber(const QVariant &v)
{
    if (v.isNull())
        return 0;
    if (isNumeric(v))
        return v.toDouble();
    if (isDateLike(v))
        return double(QDate(1899, 12, 30).daysTo(v.toDate()));
    QString s = v.toString().trimmed();
    s.replace(u',', u'.');
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok ? d : 0;
}

// Compares by number when both sides are numeric, dates or null, but not both null. Null against 5
// gives 0 < 5, so -1. Two nulls, and any mix with text, compare as text, so the texts "10" and "9"
// order "10" first.
int compareValues(const QVariant &a, const QVariant &b)
{
    if ((isNumeric(a) || isDateLike(a) || a.isNull()) && (isNumeric(b) || isDateLike(b) || b.isNull())
        && !(a.isNull() && b.isNull())) {
        const double x = asNumber(a), y = asNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return asText(a).compare(asText(b));
}

// owner is the Expression being evaluated. It is passed to aggregateValue so the context can tell
// which expression's sums are meant.
QVariant evaluateNode(const Node &n, const ExpressionContext &ctx, const void *owner)
{
    switch (n.kind) {
    case Node::Literal:
        return n.literal;
    case Node::Field:
        return ctx.fieldValue(n.dataSet, n.name);
    case Node::Unary: {
        const QVariant v = evaluateNode(*n.args[0], ctx, owner);
        if (n.name == u"NOT")
            return !expressionTruth(v);
        if (n.name == u"-")
            return -asNumber(v);
        return asNumber(v);
    }
    case Node::Binary: {
        // AND and OR short-circuit: the right side is not evaluated when the left already decides.
        if (n.name == u"AND")
            return expressionTruth(evaluateNode(*n.args[0], ctx, owner))
                && expressionTruth(evaluateNode(*n.args[1], ctx, owner));
        if (n.name == u"OR")
            return expressionTruth(evaluateNode(*n.args[0], ctx, owner))
                || expressionTruth(evaluateNode(*n.args[1], ctx, owner));
        const QVariant a = evaluateNode(*n.args[0], ctx, owner);
        const QVariant b = evaluateNode(*n.args[1], ctx, owner);
        if (n.name == u"+") {
            // If either side is a QString, + joins texts: 'N' + 5 gives "N5". Otherwise it adds
            // numbers.
            const bool textual = (a.typeId() == QMetaType::QString) || (b.typeId() == QMetaType::QString);
            if (textual)
                return asText(a) + asText(b);
            return asNumber(a) + asNumber(b);
        }
        if (n.name == u"-")
            return asNumber(a) - asNumber(b);
        if (n.name == u"*")
            return asNumber(a) * asNumber(b);
        if (n.name == u"/") {
            const double d = asNumber(b);
            // Division by zero yields an invalid QVariant, which asText shows as "" and
            // expressionTruth takes as false.
            return d == 0 ? QVariant() : QVariant(asNumber(a) / d);
        }
        // Only comparison operators reach here. Anything not matched above is ">=".
        const int c = compareValues(a, b);
        if (n.name == u"=") return c == 0;
        if (n.name == u"<>") return c != 0;
        if (n.name == u"<") return c < 0;
        if (n.name == u">") return c > 0;
        if (n.name == u"<=") return c <= 0;
        return c >= 0;
    }
    case Node::Call: {
        // SUM does not evaluate its argument here. The context supplies the total kept under
        // sumIndex, and the argument is read through sumArgument.
        if (n.name == u"SUM")
            return ctx.aggregateValue(owner, n.sumIndex);
        if (n.name == u"IF")
            return expressionTruth(evaluateNode(*n.args[0], ctx, owner))
                ? evaluateNode(*n.args[1], ctx, owner) : evaluateNode(*n.args[2], ctx, owner);
        if (n.name == u"DATE")
            return ctx.now().date();
        if (n.name == u"TIME")
            return ctx.now().time();
        if (n.name == u"NOW")
            return ctx.now();
        if (n.name == u"PAGE" || n.name == u"PAGENUMBER")
            return double(ctx.pageNumber());
        // Only UPPER, TRIM and COPY remain, and each reads its first argument as text.
        const QString s = asText(evaluateNode(*n.args[0], ctx, owner));
        if (n.name == u"UPPER")
            return s.toUpper();
        if (n.name == u"TRIM")
            return s.trimmed();
        // COPY(s, start, len): start counts from 1, as in the designer's language.
        const int start = int(asNumber(evaluateNode(*n.args[1], ctx, owner)));
        const int len = int(asNumber(evaluateNode(*n.args[2], ctx, owner)));
        // COPY('abcdef', 2, 3) takes mid(1, 3) = "bcd". A start of 0 or below counts as 1. A start
        // of 7 or a length of 0 gives "".
        if (len <= 0 || start > s.size())
            return QString();
        return s.mid(std::max(start, 1) - 1, len);
    }
    }
    return {};
}

// Collects lower-cased references in order of first appearance without duplicates, so "Cli.Name"
// becomes "cli.name".
void collectFields(const Node &n, QStringList *out)
{
    if (n.kind == Node::Field) {
        const QString ref = (n.dataSet.isEmpty() ? n.name : n.dataSet + u'.' + n.name).toLower();
        if (!out->contains(ref))
            out->append(ref);
    }
    for (const auto &a : n.args)
        collectFields(*a, out);
}

} // namespace

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(Expression &&) noexcept = default;

// Blank text gives an expression with no tree that keeps the text. Parse errors propagate as
// ExpressionError.
Expression Expression::parse(const QString &text)
{
    Expression e;
    e.m_text = text;
    if (text.trimmed().isEmpty())
        return e;
    Parser parser(text);
    // parseAll fills m_sums with pointers into the tree that m_root now owns.
    e.m_root = parser.parseAll(&e.m_sums);
    return e;
}

bool Expression::isEmpty() const
{
    return !m_root;
}

// An empty expression evaluates to an invalid QVariant.
QVariant Expression::evaluate(const ExpressionContext &context) const
{
    return m_root ? evaluateNode(*m_root, context, this) : QVariant();
}

int Expression::sumCount() const
{
    return int(m_sums.size());
}

// Returns an invalid QVariant for an out-of-range index. Otherwise it evaluates that SUM's single
// argument against the context's current values.
QVariant Expression::sumArgument(int index, const ExpressionContext &context) const
{
    if (index < 0 || index >= int(m_sums.size()))
        return {};
    return evaluateNode(*m_sums[size_t(index)]->args[0], context, this);
}

QStringList Expression::fieldReferences() const
{
    QStringList out;
    if (m_root)
        collectFields(*m_root, &out);
    return out;
}

// Null and invalid values are false, numbers are true when non-zero, and texts are true when
// non-empty, so the text "false" counts as true. Any other type, such as a date, is true.
bool expressionTruth(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumeric(value))
        return value.toDouble() != 0;
    if (value.typeId() == QMetaType::QString)
        return !value.toString().isEmpty();
    return true;
}
