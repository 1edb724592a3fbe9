/*
 * Compiles a text filter condition into a tree once, then tells for a given row whether the
 * condition holds, in the three-valued logic of SQL. The constructor runs Tokenize and the Parser,
 * which looks up fields, settles constant parts and converts literals to suit the field they are
 * compared with; an error in the text is thrown as EFilterError with a 1-based position. Matches
 * walks the finished tree with an Evaluator that reads cells from the row store, or through the
 * field object for calculated fields. PrepareLiteral fills the Node members that CompareLiteral
 * reads, so those two have to change together.
 */
#include "Platform/Data/FilterExpression.h"

#include "Platform/Data/DataConvert.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/Utf8Text.h"

#include <cmath>
#include <cstring>
#include <string>

// Named, not anonymous: the expression's nodes, a member type of the header's class, hold these.
namespace filter_expression {
// Unknown is the result of comparing with NULL. It passes through Not unchanged, and Matches
// treats it as no match.
enum class Tri : uint8_t { False, True, Unknown };
enum class Op { Eq, Ne, Lt, Gt, Le, Ge };
} // namespace filter_expression
using filter_expression::Op;
using filter_expression::Tri;

namespace {

// Unknown stays Unknown, so NOT (a = 1) does not select the rows where a is NULL.
Tri Not(Tri t) {
    return t == Tri::Unknown ? t : (t == Tri::True ? Tri::False : Tri::True);
}

enum class TokKind {
    End,
    Name,
    String,
    Number,
    // Covers the comparison signs and also a lone + or -; the parser tells them apart by the
    // token's text.
    Op,
    LParen,
    RParen,
    And,
    Or,
    NotKw,
    Like,
    Is,
    Null,
    True,
    False
};

// Quoted strings and names carry their content without the quotes and with doubled closing
// characters reduced to one. Parentheses and the End token leave the text empty.
struct Token {
    TokKind kind = TokKind::End;
    QString text;
    int pos = 0; // 1-based
};

// Being [[noreturn]], it can end a branch of a function that returns a value, as ParsePrimary and
// ParseOperand do.
[[noreturn]] void Fail(int pos, const QString& why) {
    throw EFilterError(QStringLiteral("Filter expression error at position %1: %2").arg(pos).arg(why));
}

// The dot belongs to a name, so t.a is a single token. Digits count too, which is why Tokenize
// tests for a number before it tests for a name. Accepting everything from 0x80 up also lets in
// surrogate halves, so characters outside the basic plane can stand in names.
bool NameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#') ||
           c == QLatin1Char('.') || c.unicode() >= 0x80;
}

// The list ends with an End token, even for empty text, so the parser can look at the current
// token without a bounds check.
std::vector<Token> Tokenize(const QString& s) {
    std::vector<Token> out;
    int i = 0, n = int(s.size());
    // Quoted text up to the closing character; a doubled closing character is one of it.
    // False when the text ends first.
    const auto readQuoted = [&](QChar close, QString& v) {
        // Steps over the opening quote; on success i ends up just past the closing one.
        ++i;
        while (i < n) {
            if (s[i] == close) {
                // For 'it''s' the second quote is followed by another, so one quote is added and i
                // moves by two; the last quote has no twin and ends the text, giving it's.
                if (i + 1 < n && s[i + 1] == close) {
                    v += close;
                    i += 2;
                    continue;
                }
                ++i;
                return true;
            }
            v += s[i++];
        }
        return false;
    };
    while (i < n) {
        QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        // Taken before i moves, so that an error points at the start of the token and not at the
        // place where reading stopped.
        t.pos = i + 1;
        if (c == QLatin1Char('\'')) {
            if (!readQuoted(c, t.text))
                Fail(t.pos, QStringLiteral("unterminated string"));
            t.kind = TokKind::String;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            if (!readQuoted(c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"'), t.text))
                Fail(t.pos, QStringLiteral("unterminated name"));
            // An empty string literal is allowed, but an empty name could not refer to a field.
            if (t.text.isEmpty())
                Fail(t.pos, QStringLiteral("empty name"));
            // Quoted names skip the keyword test further down, so a field called Like or And can
            // be reached as [Like] or "And".
            t.kind = TokKind::Name;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
            int start = i;
            while (i < n && s[i].isDigit())
                ++i;
            if (i < n && s[i] == QLatin1Char('.')) {
                ++i;
                while (i < n && s[i].isDigit())
                    ++i;
            }
            if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
                // An e counts as an exponent only if digits follow, with or without a sign. In 1e+
                // none do, so i returns to the e and the check below reports that character.
                int save = i++;
                if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
                    ++i;
                if (i < n && s[i].isDigit()) {
                    while (i < n && s[i].isDigit())
                        ++i;
                } else {
                    i = save;
                }
            }
            // Rejects 12abc at position 3 instead of splitting it into a number and a name. A dot
            // passes here: 1.2.3 becomes the tokens 1.2 and .3, which the parser then refuses
            // because no operator stands between them.
            if (i < n && NameChar(s[i]) && s[i] != QLatin1Char('.'))
                Fail(i + 1, QStringLiteral("unexpected character '%1' in a number").arg(s[i]));
            t.kind = TokKind::Number;
            t.text = s.mid(start, i - start);
        } else if (c == QLatin1Char('(')) {
            t.kind = TokKind::LParen;
            ++i;
        } else if (c == QLatin1Char(')')) {
            t.kind = TokKind::RParen;
            ++i;
        } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                   c == QLatin1Char('!')) {
            QString op(c);
            ++i;
            // Takes the second character of <=, >=, ==, != and <>. The pair <> is accepted only
            // after <, so >< stays two tokens.
            if (i < n && (s[i] == QLatin1Char('=') || (c == QLatin1Char('<') && s[i] == QLatin1Char('>')))) {
                op += s[i];
                ++i;
            }
            if (op == QLatin1String("!"))
                Fail(t.pos, QStringLiteral("unexpected character '!'"));
            // Gives equality one spelling, since ParsePrimary looks only for "=". Both != and <>
            // are left as written and recognised there.
            if (op == QLatin1String("=="))
                op = QStringLiteral("=");
            t.kind = TokKind::Op;
            t.text = op;
        } else if (c == QLatin1Char('-') || c == QLatin1Char('+')) {
            // The sign is kept apart from the digits here; ParseOperand joins the two, so - 5 with
            // a space is also read as -5.
            t.kind = TokKind::Op;
            t.text = QString(c);
            ++i;
        } else if (NameChar(c)) {
            int start = i;
            while (i < n && NameChar(s[i]))
                ++i;
            t.text = s.mid(start, i - start);
            // Keywords match in any case, while the token text keeps its own spelling for the
            // field lookup.
            QString up = t.text.toUpper();
            t.kind = up == QLatin1String("AND")     ? TokKind::And
                     : up == QLatin1String("OR")    ? TokKind::Or
                     : up == QLatin1String("NOT")   ? TokKind::NotKw
                     : up == QLatin1String("LIKE")  ? TokKind::Like
                     : up == QLatin1String("IS")    ? TokKind::Is
                     : up == QLatin1String("NULL")  ? TokKind::Null
                     : up == QLatin1String("TRUE")  ? TokKind::True
                     : up == QLatin1String("FALSE") ? TokKind::False
                                                    : TokKind::Name;
        } else {
            Fail(t.pos, QStringLiteral("unexpected character '%1'").arg(c));
        }
        out.push_back(t);
    }
    Token end;
    // One past the last character, so errors about a missing part point just behind the text.
    end.pos = n + 1;
    out.push_back(end);
    return out;
}

// The operator that gives the same answer once the operands are swapped: 5 < a becomes a > 5.
// Equality and inequality are symmetric and stay as they are.
Op Mirror(Op op) {
    switch (op) {
    case Op::Lt:
        return Op::Gt;
    case Op::Gt:
        return Op::Lt;
    case Op::Le:
        return Op::Ge;
    case Op::Ge:
        return Op::Le;
    default:
        return op;
    }
}

// The outcome of comparing a float NaN with anything but NaN: no order holds, only "<>".
constexpr int Unordered = 2;

// Turns a three-way result into the answer for one operator. The value 2 is reserved for
// Unordered, so a comparison that can return any positive number has to be reduced to -1, 0 or 1
// before it comes here.
bool Holds(Op op, int cmp) {
    if (cmp == Unordered)
        return op == Op::Ne;
    switch (op) {
    case Op::Eq:
        return cmp == 0;
    case Op::Ne:
        return cmp != 0;
    case Op::Lt:
        return cmp < 0;
    case Op::Gt:
        return cmp > 0;
    case Op::Le:
        return cmp <= 0;
    case Op::Ge:
        return cmp >= 0;
    }
    return false;
}

// Meant for values with a total order. Floats that may be NaN go through CmpFloat, because here a
// NaN would be neither less nor greater and so count as equal.
template <class T> int Cmp3(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Floats as a filter compares them: NaN equals only NaN and stands in no order with a number.
int CmpFloat(double a, double b) {
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : Unordered;
    return a < b ? -1 : (a > b ? 1 : 0);
}

// NaN is text in a decimal column and has no place in a numeric order, so it is settled before
// CompareDecimal, by the same rule as in CmpFloat.
int CmpDecimal(std::string_view a, std::string_view b) {
    const bool na = a == "NaN", nb = b == "NaN";
    if (na || nb)
        return na == nb ? 0 : Unordered;
    return DataConvert::CompareDecimal(a, b);
}

// Compares bytes as unsigned values, and on a common prefix the shorter one comes first: "ab" is
// before "abc".
int CmpBytes(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    // An empty view may have a null data pointer, which memcmp must not be given even for a length
    // of zero.
    int m = n ? std::memcmp(a.data(), b.data(), n) : 0;
    // memcmp promises only the sign of its result. Reducing it to -1 or 1 keeps a returned 2 from
    // being taken for Unordered.
    if (m != 0)
        return m < 0 ? -1 : 1;
    return Cmp3(a.size(), b.size());
}

QString Fold(std::string_view s) {
    return Utf8ToText(s.data(), qsizetype(s.size())).toCaseFolded();
}

// LIKE over UTF-8: % any run, _ one character (one UTF-8 sequence).
size_t CharLen(unsigned char c) {
    // Reads the sequence length from the high bits of the lead byte. A stray continuation or
    // invalid byte counts as one, so a scan always moves forward.
    return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
}

// Remembers only the latest % and, on a mismatch, lets it swallow one more character and tries
// again. With "abcb" and %b, the b at index 1 matches but leaves text over, so the search resumes
// at index 2 and succeeds at index 3. Going back to an earlier % is never needed, since the latest
// one can absorb whatever that would skip. There is no escape character: % and _ are wildcards
// wherever they occur.
bool LikeMatch(std::string_view s, std::string_view p) {
    size_t si = 0, pi = 0, starP = std::string_view::npos, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '%') {
            starP = pi++;
            starS = si;
            continue;
        }
        if (pi < p.size() && p[pi] == '_') {
            // The length is capped at what remains, so a sequence cut off at the end of the text
            // cannot push si past it.
            si += std::min(CharLen((unsigned char)s[si]), s.size() - si);
            ++pi;
            continue;
        }
        if (pi < p.size() && p[pi] == s[si]) {
            ++pi;
            ++si;
            continue;
        }
        if (starP != std::string_view::npos) {
            pi = starP + 1;
            // The retry moves by a whole character, so that a following _ starts on a lead byte
            // and not in the middle of a sequence.
            starS += std::min(CharLen((unsigned char)s[starS]), s.size() - starS);
            si = starS;
            continue;
        }
        return false;
    }
    // The text is used up; only % signs may remain in the pattern, as they also match nothing.
    while (pi < p.size() && p[pi] == '%')
        ++pi;
    return pi == p.size();
}

// Patterns with % only: the pieces between the % signs, found in order.
bool LikePieces(std::string_view s, const std::vector<std::string>& parts) {
    // A single piece means the pattern had no %, so LIKE is plain equality.
    if (parts.size() == 1)
        return s == parts[0];
    const std::string& head = parts.front();
    const std::string& tail = parts.back();
    // The length test comes first because head and tail may not share characters: a%a must not
    // match "a", where both pieces would fit separately. It also keeps the subtraction below from
    // wrapping.
    if (s.size() < head.size() + tail.size() || s.compare(0, head.size(), head) != 0 ||
        s.compare(s.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    size_t pos = head.size();
    size_t end = s.size() - tail.size();
    // Taking the leftmost hit for each middle piece leaves the most room for the next. For a%bc%d
    // on "axbcyd" the head ends at 1 and the tail starts at 5; "bc" is found at 2, and pos becomes
    // 4.
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
        // Empty pieces come from neighbouring % signs, as in a%%b, and ask for nothing.
        if (parts[i].empty())
            continue;
        size_t at = s.substr(0, end).find(parts[i], pos);
        if (at == std::string_view::npos)
            return false;
        pos = at + parts[i].size();
    }
    return true;
}

} // namespace

// An operand: a field, or a literal already converted to what it is compared with.
struct Operand {
    enum Kind { Field, Null, Text, Number, Bool } kind = Null;
    // Borrowed from the TFields passed to the constructor and used again on each evaluation, so
    // the field objects must outlive the expression.
    const TField* field = nullptr;
    int column = -1; // store column of a data field
    TStorageKind storage = TStorageKind::skText;
    QString text; // literal text as written (strings) or spelled (numbers)
    // Kept so that a literal that does not fit its field can still be reported at its own place.
    int pos = 0;
};

// One type serves all kinds of node, and which members are filled depends on the kind. For a
// comparison with a literal, it also depends on the storage of the field.
struct TFilterExpression::Node {
    enum Kind { And, Or, Not, Compare, Like, IsNull, BoolField, Const } kind;
    // And and Or hold every operand of a chain of the same operator, so a pasted list of a
    // hundred thousand terms is one flat node, not a tree as deep as the list is long. Not holds
    // its one operand in items[0].
    std::vector<std::unique_ptr<Node>> items;
    Op op = Op::Eq;
    bool negate = false;
    Tri constant = Tri::False;
    Operand left, right;
    // Prepared literal of a field-versus-literal comparison (field on the left).
    bool literalRight = false;
    double num = 0;
    int64_t inum = 0;
    // For integer and variant columns, true when the literal fits a 64-bit integer, so that inum
    // is used instead of num. Through a double, 9007199254740993 would become 9007199254740992 and
    // match the wrong row.
    bool numIsInt = false;
    std::string bytes;         // UTF-8 text or bytes of the literal (normal decimal text for decimals)
    TExactDateTime exact;      // the literal of a date or time field
    bool dateAsNumber = false; // a number past every date: the field compares as its day number
    bool numIsNumber = false;  // the literal reads as a number (variant fields)
    std::vector<std::string> likeParts; // a LIKE pattern without _, split at %
    bool likePieces = false;
    QString folded; // case-folded text of the literal
    explicit Node(Kind k) : kind(k) {}
};

namespace {

using Node = TFilterExpression::Node;

// Recursive descent with one method per precedence level: ParseOr calls ParseAnd, which calls
// ParseNot, which calls ParsePrimary. So a = 1 OR b = 2 AND c = 3 becomes an Or of a = 1 and an
// And of the other two.
class Parser {
public:
    Parser(const QString& text, const TFields& fields, bool caseInsensitive)
        : toks(Tokenize(text)), fields(fields), caseIns(caseInsensitive) {}

    std::unique_ptr<Node> Parse() {
        if (Peek().kind == TokKind::End)
            Fail(Peek().pos, QStringLiteral("empty expression"));
        auto n = ParseOr();
        // ParseOr stops at the first token it cannot use. Without this check the rest of the text,
        // such as a surplus closing parenthesis, would be silently ignored.
        if (Peek().kind != TokKind::End)
            Fail(Peek().pos, QStringLiteral("unexpected '%1'")
                                 .arg(Peek().text.isEmpty() ? QStringLiteral(")") : Peek().text));
        return n;
    }

private:
    std::vector<Token> toks;
    size_t at = 0;
    const TFields& fields;
    bool caseIns;

    const Token& Peek() const { return toks[at]; }
    // Does not stop at End by itself. ParseOperand is the one place that may consume the End
    // token, and it throws straight away.
    const Token& Take() { return toks[at++]; }

    // Parentheses are the only recursion of the parser; past this depth an expression is refused
    // rather than allowed to run the stack out. Nothing a person writes nests this deep.
    static constexpr int MaxDepth = 256;
    int depth = 0;

    // A single operand is returned as it is; an Or node is made only once a second one follows.
    // ParseAnd works the same way.
    std::unique_ptr<Node> ParseOr() {
        auto first = ParseAnd();
        if (Peek().kind != TokKind::Or)
            return first;
        auto n = std::make_unique<Node>(Node::Or);
        n->items.push_back(std::move(first));
        while (Peek().kind == TokKind::Or) {
            Take();
            n->items.push_back(ParseAnd());
        }
        return n;
    }

    std::unique_ptr<Node> ParseAnd() {
        auto first = ParseNot();
        if (Peek().kind != TokKind::And)
            return first;
        auto n = std::make_unique<Node>(Node::And);
        n->items.push_back(std::move(first));
        while (Peek().kind == TokKind::And) {
            Take();
            n->items.push_back(ParseNot());
        }
        return n;
    }

    std::unique_ptr<Node> ParseNot() {
        // NOT NOT x is x in three-valued logic too, so a run of NOTs keeps only its parity.
        bool odd = false;
        while (Peek().kind == TokKind::NotKw) {
            Take();
            odd = !odd;
        }
        auto operand = ParsePrimary();
        if (!odd)
            return operand;
        auto n = std::make_unique<Node>(Node::Not);
        n->items.push_back(std::move(operand));
        return n;
    }

    Operand ParseOperand() {
        // A copy, since a sign reads its number from the next token while its own text is still
        // needed.
        Token t = Take();
        Operand o;
        o.pos = t.pos;
        switch (t.kind) {
        case TokKind::Name: {
            TField* f = fields.FindField(t.text);
            if (!f)
                Fail(t.pos, QStringLiteral("field '%1' not found").arg(t.text));
            o.kind = Operand::Field;
            o.field = f;
            // A calculated field has no column in the store; -1 sends the evaluator to the field's
            // own accessors instead.
            o.column = f->Calculated() ? -1 : f->FieldNo();
            o.storage = StorageKindOf(f->DataType());
            return o;
        }
        case TokKind::String:
            o.kind = Operand::Text;
            o.text = t.text;
            return o;
        case TokKind::Number:
            o.kind = Operand::Number;
            o.text = t.text;
            return o;
        case TokKind::Null:
            o.kind = Operand::Null;
            return o;
        case TokKind::True:
            o.kind = Operand::Bool;
            o.text = QStringLiteral("1");
            return o;
        case TokKind::False:
            o.kind = Operand::Bool;
            o.text = QStringLiteral("0");
            return o;
        case TokKind::Op:
            // Only one sign directly before a number is accepted. In - -5 the token after the
            // first sign is another sign, so it ends in the error below, as does a sign before a
            // field.
            if ((t.text == QLatin1String("-") || t.text == QLatin1String("+")) &&
                Peek().kind == TokKind::Number) {
                o.kind = Operand::Number;
                o.text = (t.text == QLatin1String("-") ? QStringLiteral("-") : QString()) + Take().text;
                return o;
            }
            [[fallthrough]];
        default:
            Fail(t.pos, t.kind == TokKind::End ? QStringLiteral("operand expected at the end")
                                               : QStringLiteral("operand expected"));
        }
    }

    std::unique_ptr<Node> ParsePrimary() {
        if (Peek().kind == TokKind::LParen) {
            int pos = Take().pos;
            // Checked before going deeper: 256 open levels are allowed and the 257th parenthesis
            // is refused. The limit also bounds the recursion of Eval, because the tree gets
            // deeper only through parentheses and a few fixed levels between them.
            if (depth == MaxDepth)
                Fail(pos, QStringLiteral("parentheses nested deeper than %1 levels").arg(MaxDepth));
            ++depth;
            auto n = ParseOr();
            --depth;
            if (Peek().kind != TokKind::RParen)
                Fail(Peek().pos, QStringLiteral("')' expected to close '(' at position %1").arg(pos));
            Take();
            return n;
        }
        Operand left = ParseOperand();
        // A reference into toks, which does not change after construction, so it still names this
        // token after Take has moved on.
        const Token& t = Peek();
        if (t.kind == TokKind::Is) {
            Take();
            bool neg = false;
            if (Peek().kind == TokKind::NotKw) {
                Take();
                neg = true;
            }
            if (Peek().kind != TokKind::Null)
                Fail(Peek().pos, QStringLiteral("NULL expected after IS"));
            Take();
            return MakeIsNull(left, neg);
        }
        // A NOT after an operand can only begin NOT LIKE; a NOT before a condition has already
        // been consumed by ParseNot.
        if (t.kind == TokKind::NotKw || t.kind == TokKind::Like) {
            bool neg = false;
            if (t.kind == TokKind::NotKw) {
                Take();
                neg = true;
                if (Peek().kind != TokKind::Like)
                    Fail(Peek().pos, QStringLiteral("LIKE expected after NOT"));
            }
            Take();
            Operand pattern = ParseOperand();
            return MakeLike(left, pattern, neg);
        }
        // A sign is not a comparison, so a -1 falls through to the error at the end.
        if (t.kind == TokKind::Op && t.text != QLatin1String("-") && t.text != QLatin1String("+")) {
            Token opTok = Take();
            Op op = opTok.text == QLatin1String("=")                                         ? Op::Eq
                    : opTok.text == QLatin1String("<>") || opTok.text == QLatin1String("!=") ? Op::Ne
                    : opTok.text == QLatin1String("<")                                       ? Op::Lt
                    : opTok.text == QLatin1String(">")                                       ? Op::Gt
                    : opTok.text == QLatin1String("<=")                                      ? Op::Le
                                                                                             : Op::Ge;
            Operand right = ParseOperand();
            return MakeCompare(left, op, right, opTok.pos);
        }
        // A lone operand is a condition only when it is Boolean.
        if (left.kind == Operand::Bool) {
            auto n = std::make_unique<Node>(Node::Const);
            n->constant = left.text == QLatin1String("1") ? Tri::True : Tri::False;
            return n;
        }
        if (left.kind == Operand::Field && left.field->DataType() == TFieldType::ftBoolean) {
            auto n = std::make_unique<Node>(Node::BoolField);
            n->left = left;
            return n;
        }
        Fail(t.pos, t.kind == TokKind::End ? QStringLiteral("comparison expected at the end")
                                           : QStringLiteral("comparison operator expected"));
    }

    std::unique_ptr<Node> MakeIsNull(const Operand& o, bool neg) {
        // A literal's answer is the same for every row, so it becomes a constant: NULL IS NULL is
        // true, and 5 IS NOT NULL is true as well.
        if (o.kind != Operand::Field) {
            auto n = std::make_unique<Node>(Node::Const);
            bool isNull = o.kind == Operand::Null;
            n->constant = (isNull != neg) ? Tri::True : Tri::False;
            return n;
        }
        auto n = std::make_unique<Node>(Node::IsNull);
        n->left = o;
        n->negate = neg;
        return n;
    }

    std::unique_ptr<Node> MakeLike(const Operand& value, const Operand& pattern, bool neg) {
        // Unknown for both LIKE and NOT LIKE, so the negation does not have to be looked at.
        if (pattern.kind == Operand::Null || value.kind == Operand::Null) {
            auto n = std::make_unique<Node>(Node::Const);
            n->constant = Tri::Unknown;
            return n;
        }
        auto n = std::make_unique<Node>(Node::Like);
        n->left = value;
        n->right = pattern;
        n->negate = neg;
        if (pattern.kind != Operand::Field) {
            n->literalRight = true;
            // Folded once here; the evaluator folds only the value when the pattern is a literal.
            QString p = caseIns ? pattern.text.toCaseFolded() : pattern.text;
            n->bytes = p.toStdString();
            // Without _ the pattern can be cut at each % and matched by LikePieces. For a%b the
            // pieces are a and b; for %b they are an empty head and b. The last piece is always
            // added, so likeParts is never empty here.
            if (n->bytes.find('_') == std::string::npos) {
                n->likePieces = true;
                size_t start = 0;
                for (;;) {
                    size_t at = n->bytes.find('%', start);
                    n->likeParts.push_back(
                        n->bytes.substr(start, at == std::string::npos ? std::string::npos : at - start));
                    if (at == std::string::npos)
                        break;
                    start = at + 1;
                }
            }
        }
        return n;
    }

    std::unique_ptr<Node> MakeCompare(Operand left, Op op, Operand right, int opPos) {
        // "= NULL" and "<> NULL" are the NULL tests; other comparisons with NULL are unknown.
        if (right.kind == Operand::Null || left.kind == Operand::Null) {
            Operand other = right.kind == Operand::Null ? left : right;
            if (op == Op::Eq || op == Op::Ne)
                return MakeIsNull(other, op == Op::Ne);
            auto n = std::make_unique<Node>(Node::Const);
            n->constant = Tri::Unknown;
            return n;
        }
        // After the swap a field is on the left whenever there is one, so the evaluator needs no
        // case for a literal on the left of a comparison.
        if (left.kind != Operand::Field && right.kind == Operand::Field) {
            std::swap(left, right);
            op = Mirror(op);
        }
        auto n = std::make_unique<Node>(Node::Compare);
        n->op = op;
        n->left = left;
        n->right = right;
        if (left.kind != Operand::Field) {
            // Two literals: decide now.
            auto c = std::make_unique<Node>(Node::Const);
            int cmp;
            // Two numbers are compared by value, so 1.0 = 1 holds. Any other pair goes by its
            // text, so '1.0' = 1 does not.
            if (left.kind == Operand::Number && right.kind == Operand::Number)
                cmp = CmpFloat(left.text.toDouble(), right.text.toDouble());
            else
                cmp = left.text.compare(right.text, caseIns ? Qt::CaseInsensitive : Qt::CaseSensitive);
            c->constant = Holds(op, cmp) ? Tri::True : Tri::False;
            return c;
        }
        if (right.kind == Operand::Field)
            return n;
        n->literalRight = true;
        PrepareLiteral(*n, left, right, opPos);
        return n;
    }

    // Does the conversion once, so that rows are compared without parsing the literal again. The
    // case is chosen here by the field's storage kind and in CompareLiteral by the Kind of the
    // store column, so these two must agree.
    void PrepareLiteral(Node& n, const Operand& field, const Operand& lit, int) {
        TFieldType type = field.field->DataType();
        bool decimalText = type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd;
        if (field.field->Calculated()) {
            // Calculated fields compare through their text or number.
            n.bytes = lit.text.toStdString();
            n.folded = lit.text.toCaseFolded();
            n.num = lit.text.toDouble(&n.numIsInt);
            return;
        }
        switch (field.storage) {
        case TStorageKind::skBoolean: {
            if (lit.kind == Operand::Bool) {
                n.inum = lit.text == QLatin1String("1");
            } else {
                // The conversion reports bad text with its own exception; it is turned into a
                // filter error here so that the caller gets the position.
                try {
                    n.inum = DataConvert::PublicToRaw(TFieldType::ftBoolean, lit.text).toBool();
                } catch (const EConvertError&) {
                    Fail(lit.pos, QStringLiteral("'%1' is not a Boolean value").arg(lit.text));
                }
            }
            return;
        }
        case TStorageKind::skInt32:
        case TStorageKind::skInt64:
        case TStorageKind::skFloat: {
            bool ok = false;
            double d = lit.text.trimmed().toDouble(&ok);
            if (!ok)
                Fail(lit.pos, QStringLiteral("'%1' is not a number").arg(lit.text));
            n.num = d;
            // Fails for a fraction such as 2.5 and for a value beyond 64 bits; numIsInt is then
            // false and the comparison uses num.
            qlonglong i = lit.text.trimmed().toLongLong(&n.numIsInt);
            n.inum = i;
            return;
        }
        case TStorageKind::skDateTime: {
            const QVariant v =
                lit.kind == Operand::Number ? QVariant(lit.text.toDouble()) : QVariant(lit.text);
            if (DataConvert::TryToExact(type, v, n.exact))
                return;
            if (lit.kind == Operand::Number && !std::isnan(v.toDouble())) {
                // No date is that many days away, but the comparison still has an answer.
                n.dateAsNumber = true;
                n.num = v.toDouble();
                return;
            }
            Fail(lit.pos, QStringLiteral("'%1' is not a valid date").arg(lit.text));
        }
        // Each cell of a variant column may hold a different class of value, so both text and
        // number forms are kept and the choice is made row by row.
        case TStorageKind::skVariant:
            n.bytes = lit.text.toStdString();
            n.folded = lit.text.toCaseFolded();
            n.num = lit.text.trimmed().toDouble(&n.numIsNumber);
            n.inum = lit.text.trimmed().toLongLong(&n.numIsInt);
            return;
        case TStorageKind::skText:
            if (decimalText) {
                QString normal;
                if (!DataConvert::TryNormaliseDecimal(lit.text, normal))
                    Fail(lit.pos, QStringLiteral("'%1' is not a number").arg(lit.text));
                n.bytes = normal.toStdString();
                return;
            }
            n.bytes = lit.text.toStdString();
            n.folded = lit.text.toCaseFolded();
            return;
        case TStorageKind::skBytes:
            // Byte columns get no folded text: compared with a literal they go byte by byte,
            // whatever the case setting.
            n.bytes = lit.text.toStdString();
            return;
        }
    }
};

} // namespace

TFilterExpression::TFilterExpression(const QString& text, const TFields& fields, const TRowStore& store,
                                     bool caseInsensitive)
    : FStore(store), FCaseInsensitive(caseInsensitive) {
    // Each parse method returns a node or throws, so an expression that was constructed has a root
    // and Matches needs no null check.
    FRoot = Parser(text, fields, caseInsensitive).Parse();
}

// Defined here because Node is complete only in this file, and deleting nodes held by
// std::unique_ptr needs the complete type.
TFilterExpression::~TFilterExpression() = default;

namespace {

struct Evaluator {
    const TRowStore& store;
    bool caseIns;

    bool IsNull(const Operand& o, TRowId r) const {
        if (o.column >= 0)
            return store.Column(o.column).IsNull(r);
        return o.field->IsNullAt(r);
    }

    // Text of a field operand as UTF-8 (stored text directly, other types through their text).
    std::string_view TextOf(const Operand& o, TRowId r, std::string& scratch) const {
        // These cells are returned as a view into the store, without copying.
        if (o.column >= 0 && (o.storage == TStorageKind::skText || o.storage == TStorageKind::skBytes ||
                              (o.storage == TStorageKind::skVariant &&
                               store.Column(o.column).Class(r) == TVariantClass::vcText)))
            return store.Column(o.column).Bytes(r);
        // The returned view points into scratch, so the caller must keep that string alive and
        // unchanged while using the view, and needs a separate one for each operand.
        scratch = o.field->AsStringAt(r).toStdString();
        return scratch;
    }

    double NumberOf(const Operand& o, TRowId r) const {
        if (o.column < 0)
            return o.field->ValueAt(r).toDouble();
        const TColumnStore& c = store.Column(o.column);
        switch (c.Kind()) {
        case TStorageKind::skBoolean:
            return c.Bool(r) ? 1 : 0;
        case TStorageKind::skInt32:
            return c.Int32(r);
        case TStorageKind::skInt64:
            return double(c.Int64(r));
        case TStorageKind::skFloat:
            return c.Float(r);
        case TStorageKind::skDateTime:
            return ExactToDateTime(c.Exact(r), ExactKindOf(store.ColumnType(o.column)));
        case TStorageKind::skVariant:
            if (c.Class(r) == TVariantClass::vcInteger)
                return double(c.Int64(r));
            if (c.Class(r) == TVariantClass::vcReal)
                return c.VariantReal(r);
            [[fallthrough]];
        default: {
            auto b = c.Bytes(r);
            return QByteArray(b.data(), qsizetype(b.size())).toDouble();
        }
        }
    }

    Tri CompareLiteral(const Node& n, TRowId r) const {
        const Operand& f = n.left;
        // Applies to every operator, so a <> 5 does not select rows where a is NULL.
        if (IsNull(f, r))
            return Tri::Unknown;
        int cmp = 0;
        if (f.column < 0) {
            QString s = f.field->AsStringAt(r);
            double d = 0;
            bool ok = DataConvert::TryTextToFloat(s, d); // the text follows the format settings
            // Compared as numbers only if the cell reads as one and the literal was written as
            // one. A cell "5.0" equals 5 but not '5', which is compared as text.
            if (ok && n.right.kind == Operand::Number)
                cmp = CmpFloat(d, n.num);
            else
                cmp = caseIns ? s.toCaseFolded().compare(n.folded)
                              : s.compare(Utf8ToText(std::string_view(n.bytes)));
            return Holds(n.op, cmp) ? Tri::True : Tri::False;
        }
        const TColumnStore& c = store.Column(f.column);
        TFieldType type = f.field->DataType();
        switch (c.Kind()) {
        case TStorageKind::skBoolean:
            cmp = Cmp3<int>(c.Bool(r), int(n.inum));
            break;
        case TStorageKind::skInt32:
            // With 2.5 as the literal the cell is widened to double, so 3 > 2.5 holds; cutting the
            // literal down to 2 would give wrong answers near it.
            cmp = n.numIsInt ? Cmp3<int64_t>(c.Int32(r), n.inum) : Cmp3<double>(c.Int32(r), n.num);
            break;
        case TStorageKind::skInt64:
            cmp = n.numIsInt ? Cmp3<int64_t>(c.Int64(r), n.inum) : Cmp3<double>(double(c.Int64(r)), n.num);
            break;
        case TStorageKind::skFloat:
            cmp = CmpFloat(c.Float(r), n.num);
            break;
        case TStorageKind::skDateTime:
            cmp = n.dateAsNumber ? CmpFloat(ExactToDateTime(c.Exact(r), ExactKindOf(type)), n.num)
                                 : CompareExact(c.Exact(r), n.exact);
            break;
        case TStorageKind::skVariant:
            switch (c.Class(r)) {
            case TVariantClass::vcInteger:
                // An integer literal is compared exactly, any other number through double. If the
                // literal is no number at all, the cell sorts before it, so 5 < 'abc' holds.
                if (n.numIsInt)
                    cmp = Cmp3<int64_t>(c.Int64(r), n.inum);
                else
                    cmp = n.numIsNumber ? CmpFloat(double(c.Int64(r)), n.num) : -1; // numbers before text
                break;
            case TVariantClass::vcReal:
                cmp = n.numIsNumber ? CmpFloat(c.VariantReal(r), n.num) : -1;
                break;
            // A text cell is compared as text even if the literal is a number, so "10" comes
            // before 9.
            case TVariantClass::vcText:
                if (caseIns) {
                    cmp = Fold(c.Bytes(r)).compare(n.folded);
                    // QString's compare promises only a sign. Without this step a difference of 2
                    // would be taken for Unordered.
                    cmp = cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
                } else {
                    cmp = CmpBytes(c.Bytes(r), n.bytes);
                }
                break;
            default:
                cmp = CmpBytes(c.Bytes(r), n.bytes);
                break;
            }
            break;
        case TStorageKind::skText:
            // Decimals are stored as text but compared by value, so they have to be handled before
            // the text rules and the case setting.
            if (type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd) {
                cmp = CmpDecimal(c.Bytes(r), n.bytes);
                break;
            }
            if (caseIns) {
                cmp = Fold(c.Bytes(r)).compare(n.folded);
                cmp = cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
                break;
            }
            // Case-sensitive text shares the byte comparison; for UTF-8, byte order is the same as
            // code point order.
            [[fallthrough]];
        case TStorageKind::skBytes:
            cmp = CmpBytes(c.Bytes(r), n.bytes);
            break;
        }
        return Holds(n.op, cmp) ? Tri::True : Tri::False;
    }

    Tri CompareFields(const Node& n, TRowId r) const {
        const Operand& a = n.left;
        const Operand& b = n.right;
        if (IsNull(a, r) || IsNull(b, r))
            return Tri::Unknown;
        // Looks at the cell and not only the column, since a variant may hold a number in one row
        // and text in the next.
        auto numeric = [this, r](const Operand& o) {
            if (o.column < 0 || o.storage == TStorageKind::skText || o.storage == TStorageKind::skBytes)
                return false;
            if (o.storage == TStorageKind::skVariant) {
                const TVariantClass k = store.Column(o.column).Class(r);
                return k == TVariantClass::vcInteger || k == TVariantClass::vcReal;
            }
            return true;
        };
        auto decimal = [](const Operand& o) {
            return o.column >= 0 && o.storage == TStorageKind::skText &&
                   IsDecimalFieldType(o.field->DataType());
        };
        int cmp;
        // The branches run from the most exact to the most general. Two dates are compared in
        // exact form and two decimals by decimal value, so neither pair is rounded to a double;
        // pairs that fit no earlier branch are compared as text.
        if (a.column >= 0 && b.column >= 0 && a.storage == TStorageKind::skDateTime &&
            b.storage == TStorageKind::skDateTime) {
            cmp = CompareExact(store.Column(a.column).Exact(r), store.Column(b.column).Exact(r));
        } else if (decimal(a) && decimal(b)) {
            cmp = CmpDecimal(store.Column(a.column).Bytes(r), store.Column(b.column).Bytes(r));
        } else if (numeric(a) && numeric(b)) {
            cmp = CmpFloat(NumberOf(a, r), NumberOf(b, r));
        } else {
            std::string sa, sb;
            auto ta = TextOf(a, r, sa);
            auto tb = TextOf(b, r, sb);
            if (caseIns) {
                cmp = Fold(ta).compare(Fold(tb));
                cmp = cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
            } else {
                cmp = CmpBytes(ta, tb);
            }
        }
        return Holds(n.op, cmp) ? Tri::True : Tri::False;
    }

    bool Match(const Node& n, std::string_view v, std::string_view pattern) const {
        // The pieces exist only for a literal pattern without _, and then the pattern argument is
        // not used. A pattern read from a field always goes to LikeMatch.
        return n.likePieces ? LikePieces(v, n.likeParts) : LikeMatch(v, pattern);
    }

    Tri Like(const Node& n, TRowId r) const {
        std::string scratch, patScratch;
        std::string_view pattern;
        if (n.literalRight) {
            pattern = n.bytes;
        } else {
            if (IsNull(n.right, r))
                return Tri::Unknown;
            pattern = TextOf(n.right, r, patScratch);
            if (caseIns) {
                // pattern may be a view into patScratch itself. That works because the folded
                // string is complete before it is assigned, and the view is then set again on the
                // next line.
                patScratch = Fold(pattern).toStdString();
                pattern = patScratch;
            }
        }
        if (n.left.kind != Operand::Field) {
            std::string v = (caseIns ? n.left.text.toCaseFolded() : n.left.text).toStdString();
            // Comparing with negate flips the answer for NOT LIKE. NULL operands have returned
            // Unknown before this point, so they are never flipped into a match.
            return (Match(n, v, pattern) != n.negate) ? Tri::True : Tri::False;
        }
        if (IsNull(n.left, r))
            return Tri::Unknown;
        std::string_view v = TextOf(n.left, r, scratch);
        std::string folded;
        if (caseIns) {
            folded = Fold(v).toStdString();
            v = folded;
        }
        return (Match(n, v, pattern) != n.negate) ? Tri::True : Tri::False;
    }

    Tri Eval(const Node& n, TRowId r) const {
        switch (n.kind) {
        case Node::And: {
            // Left to right, stopping at the first false operand: false wins, then unknown.
            Tri all = Tri::True;
            for (const auto& item : n.items) {
                const Tri t = Eval(*item, r);
                if (t == Tri::False)
                    return Tri::False;
                // The loop must go on after an unknown operand, because a later false one still
                // makes the whole And false.
                if (t == Tri::Unknown)
                    all = Tri::Unknown;
            }
            return all;
        }
        case Node::Or: {
            // Left to right, stopping at the first true operand: true wins, then unknown.
            Tri any = Tri::False;
            for (const auto& item : n.items) {
                const Tri t = Eval(*item, r);
                if (t == Tri::True)
                    return Tri::True;
                // As with And, an unknown operand is only remembered: a later true one still
                // decides the whole Or.
                if (t == Tri::Unknown)
                    any = Tri::Unknown;
            }
            return any;
        }
        case Node::Not:
            return ::Not(Eval(*n.items[0], r));
        case Node::Compare:
            return n.literalRight ? CompareLiteral(n, r) : CompareFields(n, r);
        case Node::Like:
            return Like(n, r);
        case Node::IsNull:
            return (IsNull(n.left, r) != n.negate) ? Tri::True : Tri::False;
        case Node::BoolField:
            // Tested first so that a NULL Boolean is unknown and not false; otherwise NOT Flag
            // would select the rows where Flag is NULL.
            if (IsNull(n.left, r))
                return Tri::Unknown;
            return NumberOf(n.left, r) != 0 ? Tri::True : Tri::False;
        case Node::Const:
            return n.constant;
        }
        return Tri::False;
    }
};

} // namespace

// Unknown counts as no match, as in a WHERE clause. The tree is only read and the Evaluator is
// made anew for each call, so no result carries over from one row to the next.
bool TFilterExpression::Matches(TRowId row) const {
    Evaluator e{FStore, FCaseInsensitive};
    return e.Eval(*FRoot, row) == Tri::True;
}
