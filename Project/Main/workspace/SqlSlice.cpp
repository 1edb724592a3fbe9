#include "Project/Main/workspace/SqlSlice.h"

#include "Project/Main/foundation/SqlKeywords.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

const QChar CR = QLatin1Char('\r');

// ---------------------------------------------------------------------------------------------
// The words the formatter acts on, built once from the shared tables and the joins.
//
// Every word token is looked up once and carries the number of the word it reads as (compared
// without regard to case); the joins, the classification and the emitter's checks then compare
// numbers instead of text.

enum class TSliceClass {
    scPlain,
    scInsert,
    scValues,
    scCreateTable,
    scBetween,
    scCase,
    scWhen,
    scThen,
    scElse,
    scEnd,
    scSubSelect,
    scCommaSubSelect,
    scJoin,
    scOn,
    scMerge,
    scUsing,
    scWith,
    scWindowHead,
    scParen,
};

// The runs of words the joins turn into one token, in the order they are applied.
struct TJoinRule {
    std::array<const char*, 4> Pattern; // ends early at a null entry
    const char* Result;
    bool CommaSubSelect = false; // only when a sub-select after a comma stays on one line
};

// clang-format off
const TJoinRule JoinRules[] = {
    {{"SELECT", "DISTINCT"}, "SELECT DISTINCT"},
    {{"(", "SELECT DISTINCT"}, "(SELECT DISTINCT"},
    {{"(", "SELECT"}, "(SELECT"},
    {{",", "(SELECT"}, ", (SELECT", true},
    {{",", "(SELECT DISTINCT"}, ", (SELECT DISTINCT", true},
    {{"UPDATE", "OR"}, "UPDATE OR"},
    {{"UPDATE OR", "INSERT"}, "UPDATE OR INSERT"},
    {{"UPDATE OR INSERT", "INTO"}, "UPDATE OR INSERT INTO"},
    {{"INSERT", "ALL"}, "INSERT ALL"},
    {{"INSERT ALL", "INTO"}, "INSERT ALL INTO"},
    {{"INSERT", "INTO"}, "INSERT INTO"},
    {{"ORDER", "BY"}, "ORDER BY"},
    {{"GROUP", "BY"}, "GROUP BY"},
    {{"CREATE", "TABLE"}, "CREATE TABLE"},
    {{"FOR", "UPDATE"}, "FOR UPDATE"},
    {{"FOR UPDATE", "NOWAIT"}, "FOR UPDATE NOWAIT"},
    {{"INNER", "JOIN"}, "INNER JOIN"},
    {{"LEFT", "JOIN"}, "LEFT JOIN"},
    {{"RIGHT", "JOIN"}, "RIGHT JOIN"},
    {{"FULL", "JOIN"}, "FULL JOIN"},
    {{"CROSS", "JOIN"}, "CROSS JOIN"},
    {{"LEFT", "OUTER", "JOIN"}, "LEFT OUTER JOIN"},
    {{"RIGHT", "OUTER", "JOIN"}, "RIGHT OUTER JOIN"},
    {{"FULL", "OUTER", "JOIN"}, "FULL OUTER JOIN"},
    {{"DELETE", "FROM"}, "DELETE FROM"},
    {{"TRUNCATE", "TABLE"}, "TRUNCATE TABLE"},
    {{"MERGE", "INTO"}, "MERGE INTO"},
    {{"UNION", "ALL"}, "UNION ALL"},
    {{"PARTITION", "BY"}, "PARTITION BY"},
    {{"MATCHED", "THEN"}, "MATCHED THEN"},
    {{"WHEN", "MATCHED THEN"}, "WHEN MATCHED THEN"},
    {{"NOT", "MATCHED THEN"}, "NOT MATCHED THEN"},
    {{"WHEN", "NOT MATCHED THEN"}, "WHEN NOT MATCHED THEN"},
    {{"START", "WITH"}, "START WITH"},
    {{"CONNECT", "BY"}, "CONNECT BY"},
    {{"ORDER", "SIBLINGS", "BY"}, "ORDER SIBLINGS BY"},
    {{"CREATE", "OR", "ALTER"}, "CREATE OR ALTER"},
};

// Applied after "N 'x'" is joined into one national string.
const TJoinRule WindowJoinRules[] = {
    {{"ROW_NUMBER", "(", ")"}, "ROW_NUMBER()"},
    {{"DENSE_RANK", "(", ")"}, "DENSE_RANK()"},
    {{"RANK", "(", ")"}, "RANK()"},
    {{"OVER", "("}, "OVER("},
    {{"DENSE_RANK()", "OVER("}, "DENSE_RANK() OVER("},
    {{"ROW_NUMBER()", "OVER("}, "ROW_NUMBER() OVER("},
    {{"RANK()", "OVER("}, "RANK() OVER("},
    {{"WITH", "(", "NOLOCK", ")"}, "WITH (NOLOCK)"},
};

// The words the emitter tells apart, in the order it asks for them (the first class wins).
const std::pair<const char*, TSliceClass> WordClasses[] = {
    {"INSERT", TSliceClass::scInsert}, {"INSERT INTO", TSliceClass::scInsert},
    {"INSERT ALL INTO", TSliceClass::scInsert}, {"VALUES", TSliceClass::scValues},
    {"CREATE TABLE", TSliceClass::scCreateTable}, {"BETWEEN", TSliceClass::scBetween},
    {"CASE", TSliceClass::scCase}, {"WHEN", TSliceClass::scWhen}, {"THEN", TSliceClass::scThen},
    {"ELSE", TSliceClass::scElse}, {"END", TSliceClass::scEnd}, {"(SELECT", TSliceClass::scSubSelect},
    {"(SELECT DISTINCT", TSliceClass::scSubSelect}, {", (SELECT", TSliceClass::scCommaSubSelect},
    {", (SELECT DISTINCT", TSliceClass::scCommaSubSelect}, {"JOIN", TSliceClass::scJoin},
    {"INNER JOIN", TSliceClass::scJoin}, {"LEFT JOIN", TSliceClass::scJoin},
    {"RIGHT JOIN", TSliceClass::scJoin}, {"FULL JOIN", TSliceClass::scJoin},
    {"LEFT OUTER JOIN", TSliceClass::scJoin}, {"RIGHT OUTER JOIN", TSliceClass::scJoin},
    {"FULL OUTER JOIN", TSliceClass::scJoin}, {"ON", TSliceClass::scOn}, {"MERGE", TSliceClass::scMerge},
    {"MERGE INTO", TSliceClass::scMerge}, {"USING", TSliceClass::scUsing}, {"WITH", TSliceClass::scWith},
    {"ROW_NUMBER() OVER(", TSliceClass::scWindowHead}, {"DENSE_RANK() OVER(", TSliceClass::scWindowHead},
    {"RANK() OVER(", TSliceClass::scWindowHead}, {"(", TSliceClass::scParen},
};
// clang-format on

struct TWordInfo {
    QString Text; // upper case, as the tables spell it
    TSliceClass Class = TSliceClass::scPlain;
    bool Cased = false;  // a table entry: a word reading so is written as the table spells it
    bool Clause = false; // the following flags hold for a word spelled exactly as Text
    bool Line = false;
    bool Head = false;
    bool Keyword = false; // one of the four formatter tables
};

class TWordTable {
public:
    TWordTable() {
        auto add = [this](const auto& table, bool TWordInfo::*flag) {
            for (const char* entry : table) {
                TWordInfo& info = Words[Add(entry)];
                info.Cased = true;
                if (flag) {
                    info.*flag = true;
                    info.Keyword = true;
                }
            }
        };
        add(ClauseKeywords, &TWordInfo::Clause);
        add(LineKeywords, &TWordInfo::Line);
        add(StatementHeads, &TWordInfo::Head);
        add(InlineKeywords, &TWordInfo::Keyword);
        add(WindowHeads, nullptr);
        auto addRules = [this](const auto& rules) {
            for (const TJoinRule& rule : rules) {
                for (const char* word : rule.Pattern)
                    if (word)
                        Add(word);
                Add(rule.Result);
            }
        };
        addRules(JoinRules);
        addRules(WindowJoinRules);
        for (const auto& [word, cls] : WordClasses) {
            TWordInfo& info = Words[Add(word)];
            if (info.Class == TSliceClass::scPlain)
                info.Class = cls;
        }
        Comma = Add(",");
        Open = Add("(");
        Close = Add(")");
        And = Add("AND");
        Or = Add("OR");
        for (const TWordInfo& info : Words)
            MaxLength = std::max(MaxLength, info.Text.size());
        Q_ASSERT(MaxLength <= 64); // FindAscii's buffer
        FillSlots();
        Casing.reserve(Words.size());
        for (std::size_t id = 0; id < Words.size(); ++id)
            if (Words[id].Cased)
                Casing.insert(Words[id].Text, int(id));
    }

    const TWordInfo& operator[](int id) const { return Words[std::size_t(id)]; }
    std::size_t Size() const { return Words.size(); }

    // The word (compared without regard to case, as QString::compare does) text reads as, -1 for
    // none.
    int Find(QStringView text) const {
        // Equal words have equal lengths, also beyond ASCII (folding keeps the length).
        if (text.isEmpty() || text.size() > MaxLength)
            return -1;
        if (IsAscii(text))
            return FindAscii(text);
        // Beyond ASCII, case folding decides (the Kelvin sign reads as K); such words are rare.
        for (std::size_t id = 0; id < Words.size(); ++id)
            if (text.compare(Words[id].Text, Qt::CaseInsensitive) == 0)
                return int(id);
        return -1;
    }

    // The table entry whose upper-case form is text's (QString::toUpper), -1 for none; read is
    // set to Find(text).
    int FindCased(QStringView text, int& read) const {
        if (IsAscii(text)) {
            read = FindAscii(text);
            return read >= 0 && Words[std::size_t(read)].Cased ? read : -1;
        }
        const int cased = Casing.value(text.toString().toUpper(), -1);
        read = cased >= 0 ? cased : Find(text);
        return cased;
    }

    int Id(const char* word) const { return Find(QString::fromLatin1(word)); }

    // The words the emitter checks by name.
    int Comma = -1, Open = -1, Close = -1, And = -1, Or = -1;

private:
    static bool IsAscii(QStringView text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    }

    static std::uint32_t Hash(const char16_t* s, qsizetype n) {
        std::uint32_t h = 2166136261u;
        for (qsizetype i = 0; i < n; ++i)
            h = (h ^ s[i]) * 16777619u;
        return h;
    }

    // An ASCII text: its upper-case form looked up in an open-addressed table of the words.
    int FindAscii(QStringView text) const {
        const qsizetype n = text.size();
        if (n == 0 || n > MaxLength)
            return -1;
        char16_t upper[64];
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = text[i].unicode();
            upper[i] = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
        }
        for (std::uint32_t slot = Hash(upper, n) & SlotMask;; slot = (slot + 1) & SlotMask) {
            const int id = Slots[slot];
            if (id < 0)
                return -1;
            const QString& word = Words[std::size_t(id)].Text;
            if (word.size() == n && std::equal(upper, upper + n, word.utf16()))
                return id;
        }
    }

    int Add(const char* word) {
        const QString text = QString::fromLatin1(word);
        for (std::size_t id = 0; id < Words.size(); ++id)
            if (Words[id].Text == text)
                return int(id);
        Words.push_back(TWordInfo{text});
        return int(Words.size() - 1);
    }

    void FillSlots() {
        Slots.fill(-1);
        for (std::size_t id = 0; id < Words.size(); ++id) {
            const QString& word = Words[id].Text;
            std::uint32_t slot =
                Hash(reinterpret_cast<const char16_t*>(word.utf16()), word.size()) & SlotMask;
            while (Slots[slot] >= 0)
                slot = (slot + 1) & SlotMask;
            Slots[slot] = std::int16_t(id);
        }
    }

    std::vector<TWordInfo> Words;
    static constexpr std::uint32_t SlotMask = 1023; // a few hundred words at most
    std::array<std::int16_t, SlotMask + 1> Slots;
    QHash<QString, int> Casing; // upper-case text -> table entry, for words beyond ASCII
    qsizetype MaxLength = 0;
};

const TWordTable& Words() {
    static const TWordTable table;
    return table;
}

// ---------------------------------------------------------------------------------------------
// Where string literals, quoted names and comments are.

// EString: a single-quoted string whose prefix E makes backslash an escape character (E'a\'b').
enum class TScan { Normal, BlockComment, Single, EString, Double };

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The indentation levels a line takes: none below 0, and no more than MaxIndentLevel, so that the
// output of deeply nested SQL (generated CASE chains, sub-selects thousands deep) grows with its
// text and not with its text times its depth.
constexpr int MaxIndentLevel = 64;
int IndentLevel(int level) {
    return std::clamp(level, 0, MaxIndentLevel);
}

// Where the bracketed or back-quoted names ([x and y], `x y`) that open in a text end: a doubled
// closing character stands for itself; a name that does not close before the end of the text has
// no end, and then its opening character is an ordinary one. The ends of every position are
// worked out once, from the text's end backwards, the first time one is asked for, so a text full
// of names that never close costs no more than one pass.
class TQuotedNameEnds {
public:
    explicit TQuotedNameEnds(QStringView text) : FText(text) {}
    // Index just past the name that opens at i (text[i] is "[" or "`"), -1 when it never closes.
    qsizetype End(qsizetype i) const {
        const bool bracket = FText.at(i) == QLatin1Char('[');
        std::vector<qsizetype>& ends = bracket ? FBracket : FBackQuote;
        if (ends.empty())
            Fill(ends, bracket ? QLatin1Char(']') : QLatin1Char('`'));
        return ends[std::size_t(i + 1)];
    }

private:
    // ends[j]: where a name whose text starts at j ends.
    void Fill(std::vector<qsizetype>& ends, QChar close) const {
        const qsizetype n = FText.size();
        ends.assign(std::size_t(n + 2), -1);
        for (qsizetype j = n - 1; j >= 0; --j) {
            if (FText.at(j) != close)
                ends[std::size_t(j)] = ends[std::size_t(j + 1)];
            else if (j + 1 < n && FText.at(j + 1) == close)
                ends[std::size_t(j)] = ends[std::size_t(j + 2)];
            else
                ends[std::size_t(j)] = j + 1;
        }
    }

    QStringView FText;
    mutable std::vector<qsizetype> FBracket;
    mutable std::vector<qsizetype> FBackQuote;
};

// Length of the literal prefix that the text before a quote ends with, 0 when none: N'..' (national),
// E'..' (escapes), X'..' (hex), B'..' (bits), U&'..' and U&".." (Unicode escapes), and a character
// set introducer such as _utf8mb4'..'. The prefix is a whole word: the character before it is not
// part of a name.
qsizetype LiteralPrefixLength(QStringView before, QChar quote) {
    const qsizetype n = before.size();
    auto wholeWord = [&](qsizetype len) { return n == len || !IsWordChar(before.at(n - len - 1)); };
    if (n >= 2 && before.at(n - 1) == QLatin1Char('&') && before.at(n - 2).toUpper() == QLatin1Char('U') &&
        wholeWord(2))
        return 2;
    if (quote != QLatin1Char('\''))
        return 0;
    if (n >= 1 && QStringView(u"NnEeXxBb").contains(before.at(n - 1)) && wholeWord(1))
        return 1;
    qsizetype start = n;
    while (start > 0 && IsWordChar(before.at(start - 1)))
        --start;
    if (n - start >= 2 && before.at(start) == QLatin1Char('_') && before.at(start + 1).isLetter())
        return n - start;
    return 0;
}

bool IsEscapePrefix(QStringView prefix) {
    return prefix.size() == 1 && prefix.at(0).toUpper() == QLatin1Char('E');
}

// One flag per character of text: set where the character belongs to a string literal, a quoted
// name or a comment (delimiters included). Follows the tokenizer's rules, so both agree.
QByteArray LiteralMask(const QString& text) {
    QByteArray mask(text.size(), '\0');
    char* const m = mask.data();
    const TQuotedNameEnds names(text);
    TScan st = TScan::Normal;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        switch (st) {
        case TScan::Normal:
            if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                while (i < n && text.at(i) != CR && text.at(i) != QLatin1Char('\n'))
                    m[i++] = 1;
                continue;
            }
            if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                m[i] = m[i + 1] = 1;
                i += 2;
                st = TScan::BlockComment;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                const qsizetype prefix = LiteralPrefixLength(QStringView(text).left(i), c);
                const bool escapes = IsEscapePrefix(QStringView(text).mid(i - prefix, prefix));
                m[i++] = 1;
                st = c == QLatin1Char('"') ? TScan::Double : escapes ? TScan::EString : TScan::Single;
                continue;
            }
            if (c == QLatin1Char('[') || c == QLatin1Char('`')) {
                const qsizetype end = names.End(i);
                if (end > i) {
                    while (i < end)
                        m[i++] = 1;
                    continue;
                }
            }
            ++i;
            break;
        case TScan::EString:
            m[i] = 1;
            if (c == QLatin1Char('\\') && i + 1 < n) {
                m[i + 1] = 1;
                i += 2;
                continue;
            }
            if (c == QLatin1Char('\'')) {
                if (next == QLatin1Char('\'')) {
                    m[i + 1] = 1;
                    i += 2;
                    continue;
                }
                st = TScan::Normal;
            }
            ++i;
            break;
        case TScan::BlockComment:
            m[i] = 1;
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                m[i + 1] = 1;
                i += 2;
                st = TScan::Normal;
                continue;
            }
            ++i;
            break;
        case TScan::Single:
        case TScan::Double: {
            const QChar quote = st == TScan::Single ? QLatin1Char('\'') : QLatin1Char('"');
            m[i] = 1;
            if (c == quote) {
                if (next == quote) {
                    m[i + 1] = 1;
                    i += 2;
                    continue;
                }
                st = TScan::Normal;
            }
            ++i;
            break;
        }
        }
    }
    return mask;
}

// The position of the next backslash-t at or after from, -1 for none.
qsizetype IndexOfTabMark(QStringView text, qsizetype from) {
    for (qsizetype i = text.indexOf(QLatin1Char('\\'), from); i >= 0;
         i = text.indexOf(QLatin1Char('\\'), i + 1))
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('t'))
            return i;
    return -1;
}

// Backslash-t typed for a line break becomes one, but only in the statement's own text: inside a
// literal it is data ('C:\temp').
QString ReplaceTabMarks(const QString& text) {
    if (IndexOfTabMark(text, 0) < 0)
        return text;
    const QByteArray mask = LiteralMask(text);
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (qsizetype i = IndexOfTabMark(text, 0); i >= 0; i = IndexOfTabMark(text, i + 1)) {
        if (i < copied || mask.at(i) || mask.at(i + 1))
            continue;
        result.append(QStringView(text).mid(copied, i - copied));
        result.append(CR);
        copied = i + 2;
    }
    result.append(QStringView(text).mid(copied));
    return result;
}

// Lines as a string list sees them: CR LF, LF and CR all end a line; a final line break does not
// start another line.
QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == CR || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == CR && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// True when the quote that opens the text at its first character closes exactly at its last one:
// 'a' || x || 'b' is two strings, not one.
bool IsOneQuotedString(const QString& text) {
    const qsizetype n = text.size();
    if (n < 2 || text.at(0) != QLatin1Char('\''))
        return false;
    for (qsizetype i = 1; i < n; ++i) {
        if (text.at(i) != QLatin1Char('\''))
            continue;
        if (i + 1 < n && text.at(i + 1) == QLatin1Char('\'')) {
            ++i;
            continue;
        }
        return i == n - 1;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Tokens

enum class TTokenKind { tkWord, tkString, tkName, tkLineComment, tkBlockComment };

struct TSliceToken {
    QString Text;
    TTokenKind Kind = TTokenKind::tkWord;
    bool Continued = false; // carries on a literal or comment from the line before
    bool Open = false;      // the literal or comment goes on in the next line
    bool Quoted = false;    // a word holding a bracketed or back-quoted name: written as it stands
    bool Exact = false;     // a word spelled exactly as the word Id
    int Id = -1;            // the word it reads as (Words()), -1 for none or not a word

    bool IsWord() const { return Kind == TTokenKind::tkWord; }
};

// The token text for a piece of the text being formatted: it views the text instead of copying
// it. The text outlives every token (SQLSlice keeps it until the result is written), and no token
// text leaves SQLSlice: the name converter is handed a copy.
QString Piece(QStringView text) {
    return QString::fromRawData(text.data(), text.size());
}

// A word token reading text: a keyword is written as the tables spell it (sharing the tables'
// text), and every word carries the word it reads as.
void SetWord(TSliceToken& tk, QStringView text) {
    const TWordTable& words = Words();
    const int cased = words.FindCased(text, tk.Id);
    if (cased >= 0) {
        tk.Text = words[cased].Text;
        tk.Exact = true;
    } else {
        tk.Text = Piece(text);
        tk.Exact = tk.Id >= 0 && text == words[tk.Id].Text;
    }
}

// Every token is a piece of one line: a token is cut out of the line once, when it ends, instead
// of being built character by character.
// The name's text with each of its line breaks (CR LF, LF or CR) as the CR the formatter writes.
QString NameWithLineBreaks(QStringView text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == CR || c == QLatin1Char('\n')) {
            out.append(CR);
            if (c == CR && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

// Where a line ends: the first CR or LF at or after from, else the text's end.
qsizetype LineEnd(QStringView text, qsizetype from) {
    const qsizetype n = text.size();
    while (from < n && text[from] != CR && text[from] != QLatin1Char('\n'))
        ++from;
    return from;
}

std::vector<TSliceToken> Tokenise(QStringView text) {
    std::vector<TSliceToken> tokens;
    tokens.reserve(std::size_t(text.size() / 4));
    TScan st = TScan::Normal;
    // Lines as SplitLines sees them, except that a bracketed or back-quoted name that closes on a
    // later line makes its lines one: the name is one token, as it is on one line.
    const qsizetype textSize = text.size();
    const TQuotedNameEnds names(text);
    for (qsizetype lineStart = 0; lineStart < textSize;) {
        QStringView line = text.mid(lineStart, LineEnd(text, lineStart) - lineStart);
        TSliceToken cur;
        qsizetype curStart = -1; // where cur begins in line; -1 while a word has no character yet
        if (st != TScan::Normal) {
            cur.Continued = true;
            cur.Kind = st == TScan::BlockComment ? TTokenKind::tkBlockComment
                       : st == TScan::Double     ? TTokenKind::tkName
                                                 : TTokenKind::tkString;
            curStart = 0;
        }
        bool spansLines = false; // the word holds a name with line breaks
        auto flush = [&tokens, &cur, &curStart, &line, &spansLines](qsizetype end, bool open) {
            if (cur.IsWord()) {
                // Only the statement's own text is trimmed; literals and comments keep every blank.
                const QStringView word =
                    curStart < 0 ? QStringView() : line.mid(curStart, end - curStart).trimmed();
                if (!word.isEmpty()) {
                    SetWord(cur, word);
                    if (spansLines)
                        cur.Text = NameWithLineBreaks(word);
                    tokens.push_back(std::move(cur));
                }
                spansLines = false;
            } else if (end > curStart || cur.Continued) {
                cur.Text = Piece(line.mid(curStart, end - curStart));
                cur.Open = open;
                tokens.push_back(std::move(cur));
            }
            cur = TSliceToken();
            curStart = -1;
        };
        qsizetype n = line.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = line[i];
            const QChar next = i + 1 < n ? line[i + 1] : QChar();
            switch (st) {
            case TScan::Normal:
                if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                    flush(i, false);
                    cur.Kind = TTokenKind::tkLineComment;
                    curStart = i;
                    flush(n, false);
                    i = n;
                } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                    flush(i, false);
                    cur.Kind = TTokenKind::tkBlockComment;
                    curStart = i;
                    st = TScan::BlockComment;
                    i += 2;
                } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                    // A prefix written against the quote belongs to the literal: E 'a' is not E'a'.
                    const qsizetype prefix =
                        curStart < 0 ? 0 : LiteralPrefixLength(line.mid(curStart, i - curStart), c);
                    flush(i - prefix, false);
                    cur.Kind = c == QLatin1Char('\'') ? TTokenKind::tkString : TTokenKind::tkName;
                    curStart = i - prefix;
                    st = c == QLatin1Char('"')                          ? TScan::Double
                         : IsEscapePrefix(line.mid(i - prefix, prefix)) ? TScan::EString
                                                                        : TScan::Single;
                    ++i;
                } else if ((c == QLatin1Char('[') || c == QLatin1Char('`')) &&
                           names.End(lineStart + i) >= 0) {
                    // A bracketed or back-quoted name stays in the word it stands in, blanks,
                    // commas and keywords inside it included. When it closes on a later line, the
                    // line goes on to the end of that one.
                    const qsizetype close = names.End(lineStart + i);
                    if (close > lineStart + n) {
                        line = text.mid(lineStart, LineEnd(text, close) - lineStart);
                        n = line.size();
                        spansLines = true;
                    }
                    if (curStart < 0)
                        curStart = i;
                    cur.Quoted = true;
                    i = close - lineStart;
                } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
                    flush(i, false);
                    ++i;
                } else if (c == QLatin1Char(',') || c == QLatin1Char('(') || c == QLatin1Char(')')) {
                    flush(i, false);
                    curStart = i;
                    flush(i + 1, false);
                    ++i;
                } else {
                    if (curStart < 0)
                        curStart = i;
                    ++i;
                }
                break;
            case TScan::BlockComment:
                if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                    i += 2;
                    st = TScan::Normal;
                    flush(i, false);
                } else {
                    ++i;
                }
                break;
            case TScan::EString:
            case TScan::Single:
            case TScan::Double: {
                const QChar quote = st == TScan::Double ? QLatin1Char('"') : QLatin1Char('\'');
                if (st == TScan::EString && c == QLatin1Char('\\') && i + 1 < n) {
                    i += 2;
                } else if (c == quote && next == quote) {
                    i += 2;
                } else if (c == quote) {
                    ++i;
                    st = TScan::Normal;
                    flush(i, false);
                } else {
                    ++i;
                }
                break;
            }
            }
        }
        flush(n, st != TScan::Normal);
        qsizetype next = lineStart + line.size();
        if (next < textSize) {
            if (text[next] == CR && next + 1 < textSize && text[next + 1] == QLatin1Char('\n'))
                ++next;
            ++next;
        }
        lineStart = next;
    }
    return tokens;
}

// The joins see the tokens through order, the positions of the tokens in sequence, and ids, the
// word each of them reads as. A join writes its result into the run's first token and marks the
// others dropped (Dropped), so no token moves; the dropped positions are taken out once many
// have gathered. count holds how many standing tokens read as each word: a join whose words are
// not all there is skipped.
class TJoiner {
public:
    explicit TJoiner(std::vector<TSliceToken>& tokens) : FTokens(tokens), FCount(Words().Size(), 0) {
        FOrder.resize(tokens.size());
        std::iota(FOrder.begin(), FOrder.end(), 0u);
        FIds.reserve(tokens.size());
        for (const TSliceToken& tk : tokens) {
            FIds.push_back(std::int16_t(tk.Id));
            if (tk.Id >= 0)
                ++FCount[std::size_t(tk.Id)];
        }
    }

    // Replaces every run of tokens that reads as the rule's pattern by one token reading its
    // result, scanning from the start and going on after each replaced run.
    void Run(const TJoinRule& rule) {
        const TWordTable& words = Words();
        std::int16_t pattern[4];
        std::size_t k = 0;
        for (const char* word : rule.Pattern) {
            if (!word)
                break;
            pattern[k] = std::int16_t(words.Id(word));
            if (FCount[std::size_t(pattern[k])] == 0)
                return;
            ++k;
        }
        const int result = words.Id(rule.Result);
        const std::int16_t* const begin = FIds.data();
        const std::size_t n = FIds.size();
        std::size_t run[4];
        for (std::size_t i = 0;;) {
            i = std::size_t(std::find(begin + i, begin + n, pattern[0]) - begin);
            if (i == n)
                break;
            // The run's further tokens are the next standing ones.
            run[0] = i;
            std::size_t next = i + 1;
            std::size_t j = 1;
            for (; j < k; ++j) {
                while (next < n && FIds[next] == Dropped)
                    ++next;
                if (next == n || FIds[next] != pattern[j])
                    break;
                run[j] = next++;
            }
            if (j < k) {
                ++i;
                continue;
            }
            for (j = 0; j < k; ++j)
                --FCount[std::size_t(pattern[j])];
            ++FCount[std::size_t(result)];
            TSliceToken& tk = FTokens[FOrder[i]];
            tk = TSliceToken();
            tk.Text = words[result].Text;
            tk.Id = result;
            tk.Exact = true;
            FIds[i] = std::int16_t(result);
            for (j = 1; j < k; ++j)
                FIds[run[j]] = Dropped;
            FDropped += k - 1;
            i = next;
        }
        if (FDropped > n / 4)
            Compact();
    }

    // "N" standing before a string literal is its national prefix: N 'x' reads N'x'.
    void JoinNationalStrings() {
        Compact();
        std::size_t w = 0;
        const std::size_t n = FOrder.size();
        for (std::size_t i = 0; i < n; ++i) {
            const TSliceToken& tk = FTokens[FOrder[i]];
            if (tk.IsWord() && tk.Text == QLatin1String("N") && i + 1 < n) {
                TSliceToken& next = FTokens[FOrder[i + 1]];
                if (next.Kind == TTokenKind::tkString && !next.Continued && !next.Open &&
                    next.Text.size() >= 2 && next.Text.startsWith(QLatin1Char('\'')) &&
                    next.Text.endsWith(QLatin1Char('\''))) {
                    if (tk.Id >= 0)
                        --FCount[std::size_t(tk.Id)];
                    next.Text.prepend(QLatin1Char('N'));
                    FOrder[w] = FOrder[i + 1];
                    FIds[w++] = FIds[i + 1];
                    ++i;
                    continue;
                }
            }
            FOrder[w] = FOrder[i];
            FIds[w++] = FIds[i];
        }
        FOrder.resize(w);
        FIds.resize(w);
    }

    std::vector<std::uint32_t> Take() {
        Compact();
        return std::move(FOrder);
    }

private:
    static constexpr std::int16_t Dropped = -2; // no word's number, nor a non-word's (-1)

    void Compact() {
        if (FDropped == 0)
            return;
        std::size_t w = 0;
        for (std::size_t i = 0; i < FIds.size(); ++i)
            if (FIds[i] != Dropped) {
                FOrder[w] = FOrder[i];
                FIds[w++] = FIds[i];
            }
        FOrder.resize(w);
        FIds.resize(w);
        FDropped = 0;
    }

    std::vector<TSliceToken>& FTokens;
    std::vector<std::uint32_t> FOrder;
    std::vector<std::int16_t> FIds;
    std::vector<std::uint32_t> FCount;
    std::size_t FDropped = 0;
};

// The positions of the tokens that stand after the joins, in order.
std::vector<std::uint32_t> ApplyJoins(std::vector<TSliceToken>& tokens, bool noCommaSubSelectBreak) {
    TJoiner joiner(tokens);
    for (const TJoinRule& rule : JoinRules)
        if (!rule.CommaSubSelect || noCommaSubSelectBreak)
            joiner.Run(rule);
    joiner.JoinNationalStrings();
    for (const TJoinRule& rule : WindowJoinRules)
        joiner.Run(rule);
    return joiner.Take();
}

// ---------------------------------------------------------------------------------------------
// Emission

enum class TSliceState {
    ssParen,
    ssParenSub,
    ssSubSelect,
    ssCommaSubSelect,
    ssInsertParen,
    ssWithParen,
    ssCreateTable,
    ssValues,
    ssInsert,
    ssWhen,
    ssThen,
    ssElse,
    ssEnd,
    ssCase,
    ssCaseWhen,
    ssCaseThen,
    ssCaseElse,
    ssBetween,
    ssJoin,
    ssOn,
    ssMerge,
    ssUsing,
    ssMergeUsing,
    ssMergeOn,
    ssMergeWhen,
    ssMergeThen,
    ssMergeElse,
    ssWith,
    ssWithSubSelect,
    ssWindow,
    ssWindowBody,
};

bool IsCaseState(TSliceState s) {
    return s == TSliceState::ssCase || s == TSliceState::ssCaseWhen || s == TSliceState::ssCaseThen ||
           s == TSliceState::ssCaseElse;
}

TSliceClass Classify(const TSliceToken& tk) {
    return tk.Id >= 0 ? Words()[tk.Id].Class : TSliceClass::scPlain;
}

// True when tk is a word spelled exactly as a word of the tables with flag set.
bool IsExactly(const TSliceToken& tk, bool TWordInfo::*flag) {
    return tk.Exact && Words()[tk.Id].*flag;
}

// A token the name converter may rewrite: an ordinary word that names something (not a keyword,
// number, operator or joined construct) or a quoted name on one line.
bool IsNameToken(const TSliceToken& tk) {
    if (tk.Quoted) // a bracketed or back-quoted name is the user's spelling, like a literal
        return false;
    if (tk.Kind == TTokenKind::tkName)
        return !tk.Continued && !tk.Open;
    if (!tk.IsWord() || IsExactly(tk, &TWordInfo::Keyword))
        return false;
    const QString& t = tk.Text;
    if (t.isEmpty() || t.at(0).isDigit())
        return false;
    if (t.contains(QLatin1Char(' ')) || t.contains(QLatin1Char('(')) || t.contains(QLatin1Char(')')))
        return false;
    return std::any_of(t.begin(), t.end(), [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); });
}

class TSqlSlicer {
public:
    TSqlSlicer(bool noCaseBreak, bool noCaseWhenBreak, bool orOnNewLine, const TSqlNameConverter& converter)
        : FNoCaseBreak(noCaseBreak), FNoCaseWhenBreak(noCaseWhenBreak), FOrOnNewLine(orOnNewLine),
          FConverter(converter) {}

    void Emit(const TSliceToken& tk);
    QString Finish();

    void Reserve(qsizetype n) {
        FOut.reserve(n);
        FProtected.reserve(n);
    }

private:
    // The level is never kept below 0: wherever it would be used while negative it counts as 0.
    void SetLevel(int level) { FLevel = std::max(0, level); }
    void AddLevel(int delta) { SetLevel(FLevel + delta); }

    bool TopIs(TSliceState s) const { return !FStack.empty() && FStack.back() == s; }
    bool TopIsCase() const { return !FStack.empty() && IsCaseState(FStack.back()); }
    // Pops never underflow: a keyword that pops with nothing to pop leaves the stack as it is.
    void Pop() {
        if (!FStack.empty())
            FStack.pop_back();
    }
    void Push(TSliceState s) { FStack.push_back(s); }
    void ReplaceTop(TSliceState s) {
        if (!FStack.empty())
            FStack.back() = s;
    }

    void Append(QStringView s, bool isProtected = false) {
        FOut.append(s);
        FProtected.append(std::size_t(s.size()), isProtected ? '\1' : '\0');
    }
    void AppendBreak() { Append(QStringView(&CR, 1)); }
    void NewLine() {
        if (!FAtLineStart)
            AppendBreak();
    }
    void AppendIndent(int level, bool keywordLine, int width = 0) {
        // As Indent gives it, without making a string each time.
        static const QString spaces(256, QLatin1Char(' '));
        qsizetype count = std::max(0, IndentLevel(level) * 5 + (keywordLine ? 0 : 5 - width));
        for (; count > 0; count -= spaces.size())
            Append(QStringView(spaces).left(std::min(count, spaces.size())));
    }

    void EmitContinuation(const TSliceToken& tk);
    void EmitSubSelect(const QString& t);
    void EmitWithSubSelect(const QString& t);
    void EmitCommaSubSelect(const QString& t);
    void EmitCase(const QString& t);
    void EmitCaseWord(const QString& t, TSliceState state);
    void EmitCaseEnd(const QString& t);
    void EmitJoin(const QString& t);
    void EmitOn(const QString& t, TSliceState state);
    void EmitMergeWord(const QString& t, TSliceState state);
    void EmitWindowHead(const QString& t);
    void EmitOther(const TSliceToken& tk, std::optional<TSliceState> state);
    // The steps of EmitOther, one per kind of token.
    QString Converted(const TSliceToken& tk, bool convert);
    void EmitInWindow(const TSliceToken& tk, bool convert, bool keep, bool isClose);
    void EmitInWindowBody(const TSliceToken& tk, bool convert, bool keep, bool isClose);
    void EmitComma(const QString& t);
    void EmitOpenParen(const QString& t);
    void EmitBlockClose(const QString& t);
    void EmitCloseParen(const QString& t);
    void EmitComment(const QString& t);
    void EmitClause(const QString& t);
    void EmitPlain(const TSliceToken& tk, bool convert, bool keep);
    void EmitAndOr(const QString& t, bool isAnd);
    bool InInlineSet(TSliceState s) const;

    const bool FNoCaseBreak;
    const bool FNoCaseWhenBreak;
    const bool FOrOnNewLine;
    const TSqlNameConverter& FConverter;

    std::vector<TSliceState> FStack;
    int FLevel = 0;
    bool FAtLineStart = true;
    bool FSpaceBeforeParen = false;
    QString FOut;
    std::string FProtected; // one flag per character of FOut: inside a literal or comment
    // The token text as written by the current piece, for the space-before-parenthesis rule.
    QString FWritten;
};

void TSqlSlicer::Emit(const TSliceToken& tk) {
    const qsizetype pieceStart = FOut.size();
    FWritten = tk.Text;
    if (tk.Continued) {
        EmitContinuation(tk);
    } else {
        const QString& t = tk.Text;
        switch (Classify(tk)) {
        case TSliceClass::scSubSelect:
            if (TopIs(TSliceState::ssWith))
                EmitWithSubSelect(t);
            else
                EmitSubSelect(t);
            break;
        case TSliceClass::scCommaSubSelect:
            EmitCommaSubSelect(t);
            break;
        case TSliceClass::scCase:
            EmitCase(t);
            break;
        case TSliceClass::scWhen:
            if (TopIs(TSliceState::ssCase) || TopIs(TSliceState::ssCaseThen))
                EmitCaseWord(t, TSliceState::ssCaseWhen);
            else if (TopIs(TSliceState::ssMergeOn) || TopIs(TSliceState::ssMergeThen))
                EmitMergeWord(t, TSliceState::ssMergeWhen);
            else
                EmitOther(tk, TSliceState::ssWhen);
            break;
        case TSliceClass::scThen:
            if (TopIs(TSliceState::ssCaseWhen))
                EmitCaseWord(t, TSliceState::ssCaseThen);
            else if (TopIs(TSliceState::ssMergeWhen))
                EmitMergeWord(t, TSliceState::ssMergeThen);
            else
                EmitOther(tk, TSliceState::ssThen);
            break;
        case TSliceClass::scElse:
            if (TopIs(TSliceState::ssCaseThen))
                EmitCaseWord(t, TSliceState::ssCaseElse);
            else if (TopIs(TSliceState::ssMergeThen))
                EmitMergeWord(t, TSliceState::ssMergeElse);
            else
                EmitOther(tk, TSliceState::ssElse);
            break;
        case TSliceClass::scEnd:
            if (TopIs(TSliceState::ssCaseThen) || TopIs(TSliceState::ssCaseElse))
                EmitCaseEnd(t);
            else
                EmitOther(tk, TSliceState::ssEnd);
            break;
        case TSliceClass::scJoin:
            EmitJoin(t);
            break;
        case TSliceClass::scOn:
            EmitOn(t, TopIs(TSliceState::ssMergeUsing) ? TSliceState::ssMergeOn : TSliceState::ssOn);
            break;
        case TSliceClass::scWindowHead:
            EmitWindowHead(t);
            break;
        case TSliceClass::scInsert:
            EmitOther(tk, TSliceState::ssInsert);
            break;
        case TSliceClass::scValues:
            EmitOther(tk, TSliceState::ssValues);
            break;
        case TSliceClass::scCreateTable:
            EmitOther(tk, TSliceState::ssCreateTable);
            break;
        case TSliceClass::scBetween:
            EmitOther(tk, TSliceState::ssBetween);
            break;
        case TSliceClass::scMerge:
            EmitOther(tk, TSliceState::ssMerge);
            break;
        case TSliceClass::scUsing:
            EmitOther(tk, TopIs(TSliceState::ssMerge) ? TSliceState::ssMergeUsing : TSliceState::ssUsing);
            break;
        case TSliceClass::scWith:
            EmitOther(tk, TSliceState::ssWith);
            break;
        case TSliceClass::scParen:
            if (TopIs(TSliceState::ssValues) || TopIs(TSliceState::ssInsert))
                EmitOther(tk, TSliceState::ssInsertParen);
            else if (TopIs(TSliceState::ssWith))
                EmitOther(tk, TSliceState::ssWithParen);
            else
                EmitOther(tk, TSliceState::ssParen);
            break;
        case TSliceClass::scPlain:
            EmitOther(tk, std::nullopt);
            break;
        }
    }
    // A "--" comment runs to the end of its line: whatever follows must start a new line, or it
    // would be commented out.
    if (tk.Kind == TTokenKind::tkLineComment && !FAtLineStart) {
        AppendBreak();
        FAtLineStart = true;
    }
    const qsizetype pieceLength = FOut.size() - pieceStart;
    FSpaceBeforeParen =
        pieceLength >= FWritten.size() && FOut.endsWith(FWritten) && FWritten != QLatin1String(",");
}

// The next line of a literal or comment that spans lines: written as it stands, on a line of its
// own, so the literal keeps its line break and its blanks.
void TSqlSlicer::EmitContinuation(const TSliceToken& tk) {
    const bool isComment = tk.Kind == TTokenKind::tkBlockComment;
    if (!FAtLineStart)
        Append(QStringView(&CR, 1), !isComment);
    Append(tk.Text, true);
    if (isComment) {
        AppendBreak();
        FAtLineStart = true;
    } else {
        FAtLineStart = false;
    }
}

void TSqlSlicer::EmitSubSelect(const QString& t) {
    if (TopIs(TSliceState::ssParen)) {
        ReplaceTop(TSliceState::ssParenSub);
        AddLevel(1);
    }
    if (TopIsCase()) {
        if (FNoCaseBreak)
            AddLevel(1);
        if (FNoCaseWhenBreak)
            AddLevel(1);
    }
    Push(TSliceState::ssSubSelect);
    AddLevel(1);
    NewLine();
    AppendIndent(FLevel, true);
    Append(t);
    AppendBreak();
    FAtLineStart = true;
}

void TSqlSlicer::EmitWithSubSelect(const QString& t) {
    Push(TSliceState::ssWithSubSelect);
    AddLevel(1);
    NewLine();
    Append(u"(");
    AppendBreak();
    AppendIndent(FLevel, true);
    Append(QStringView(t).mid(1));
    AppendBreak();
    FAtLineStart = true;
}

void TSqlSlicer::EmitCommaSubSelect(const QString& t) {
    Push(TSliceState::ssCommaSubSelect);
    AppendBreak();
    AppendIndent(FLevel, false, 2);
    Append(t);
    FAtLineStart = false;
}

void TSqlSlicer::EmitCase(const QString& t) {
    if (TopIs(TSliceState::ssParen)) {
        ReplaceTop(TSliceState::ssParenSub);
        AddLevel(1);
    }
    if (FNoCaseBreak) {
        Push(TSliceState::ssCase);
        if (FAtLineStart)
            AppendIndent(FLevel, false);
        else
            Append(u" ");
        Append(t);
    } else {
        AddLevel(1);
        Push(TSliceState::ssCase);
        NewLine();
        AppendIndent(FLevel, true);
        Append(t);
    }
    FAtLineStart = false;
}

void TSqlSlicer::EmitCaseWord(const QString& t, TSliceState state) {
    const bool isThen = state == TSliceState::ssCaseThen;
    const bool inlineWord = FNoCaseBreak || (isThen && FNoCaseWhenBreak);
    if (TopIsCase() && !TopIs(TSliceState::ssCase) && !inlineWord)
        AddLevel(-1);
    if (inlineWord) {
        if (FAtLineStart)
            AppendIndent(FLevel, false);
        else
            Append(u" ");
        Append(t);
    } else {
        AddLevel(1);
        NewLine();
        AppendIndent(FLevel, true);
        Append(t);
    }
    Push(state);
    FAtLineStart = false;
}

void TSqlSlicer::EmitCaseEnd(const QString& t) {
    if (TopIsCase() && !TopIs(TSliceState::ssCase)) {
        while (!FStack.empty()) {
            const TSliceState s = FStack.back();
            FStack.pop_back();
            if (s == TSliceState::ssCase)
                break;
        }
        if (!FNoCaseBreak)
            AddLevel(-1);
    }
    if (FNoCaseBreak) {
        Append(u" ");
        Append(t);
    } else {
        AddLevel(-1);
        NewLine();
        AppendIndent(FLevel, false);
        Append(t);
    }
    FAtLineStart = false;
}

void TSqlSlicer::EmitJoin(const QString& t) {
    if (TopIs(TSliceState::ssOn)) {
        Pop();
        AddLevel(-2);
    }
    AddLevel(2);
    Push(TSliceState::ssJoin);
    NewLine();
    AppendIndent(FLevel, true);
    Append(t);
    FAtLineStart = false;
}

void TSqlSlicer::EmitOn(const QString& t, TSliceState state) {
    Pop();
    Push(state);
    NewLine();
    AppendIndent(FLevel, false);
    Append(t);
    FAtLineStart = false;
}

void TSqlSlicer::EmitMergeWord(const QString& t, TSliceState state) {
    if (TopIs(TSliceState::ssElse) || TopIs(TSliceState::ssMergeThen) || TopIs(TSliceState::ssMergeElse))
        Pop();
    SetLevel(0);
    Push(state);
    NewLine();
    Append(t);
    if (state == TSliceState::ssMergeThen || state == TSliceState::ssMergeElse)
        SetLevel(1);
    FAtLineStart = false;
}

void TSqlSlicer::EmitWindowHead(const QString& t) {
    Push(TSliceState::ssWindow);
    Append(u" ");
    Append(t);
    FAtLineStart = false;
}

bool TSqlSlicer::InInlineSet(TSliceState s) const {
    if (s == TSliceState::ssBetween)
        return true;
    if (FNoCaseBreak)
        return IsCaseState(s);
    if (FNoCaseWhenBreak)
        return s == TSliceState::ssCase || s == TSliceState::ssCaseWhen || s == TSliceState::ssCaseThen;
    return false;
}

void TSqlSlicer::EmitAndOr(const QString& t, bool isAnd) {
    if (!FStack.empty() && InInlineSet(FStack.back())) {
        if (!IsCaseState(FStack.back()))
            Pop();
        Append(u" ");
        Append(t);
        FAtLineStart = false;
        return;
    }
    if (isAnd) {
        bool inParen = false;
        for (auto it = FStack.rbegin(); it != FStack.rend(); ++it) {
            if (*it == TSliceState::ssSubSelect)
                break;
            if (*it == TSliceState::ssParen || *it == TSliceState::ssWindow) {
                inParen = true;
                break;
            }
        }
        if (inParen) {
            Append(u" ");
            Append(t); // at line start stays as it was
            return;
        }
        NewLine();
        AppendIndent(FLevel, false);
        Append(t);
        FAtLineStart = false;
        return;
    }
    if (!FOrOnNewLine) {
        Append(u" ");
        Append(t); // at line start stays as it was
        return;
    }
    NewLine();
    AppendIndent(FLevel + 1, false);
    Append(t);
    FAtLineStart = false;
}

void TSqlSlicer::EmitOther(const TSliceToken& tk, std::optional<TSliceState> state) {
    const QString& t = tk.Text;
    const TWordTable& words = Words();
    const bool word = tk.IsWord();
    // Literals, quoted names and words holding a bracketed name are never touched by the finishing
    // step's rewrites.
    const bool keep = !word || tk.Quoted;
    const bool isClause = IsExactly(tk, &TWordInfo::Clause);
    const bool isComma = tk.Exact && tk.Id == words.Comma;
    const bool isOpen = tk.Exact && tk.Id == words.Open;
    const bool isClose = tk.Exact && tk.Id == words.Close;

    if (TopIs(TSliceState::ssOn) && (isClause || isComma)) {
        Pop();
        AddLevel(-2);
    }
    if (state)
        Push(*state);
    const bool convert = !state.has_value();

    if (TopIs(TSliceState::ssWindow))
        EmitInWindow(tk, convert, keep, isClose);
    else if (TopIs(TSliceState::ssWindowBody) || TopIs(TSliceState::ssCommaSubSelect))
        EmitInWindowBody(tk, convert, keep, isClose);
    else if (isComma)
        EmitComma(t);
    else if (isOpen)
        EmitOpenParen(t);
    else if (isClose && (TopIs(TSliceState::ssSubSelect) || TopIs(TSliceState::ssCase)))
        EmitBlockClose(t);
    else if (isClose)
        EmitCloseParen(t);
    else if (tk.Exact && tk.Id == words.And)
        EmitAndOr(t, true);
    else if (tk.Exact && tk.Id == words.Or)
        EmitAndOr(t, false);
    else if (tk.Kind == TTokenKind::tkLineComment || tk.Kind == TTokenKind::tkBlockComment)
        EmitComment(t);
    else if (isClause)
        EmitClause(t);
    else if (IsExactly(tk, &TWordInfo::Head)) {
        NewLine();
        Append(t);
        FAtLineStart = false;
    } else if (IsExactly(tk, &TWordInfo::Line)) {
        NewLine();
        AppendIndent(FLevel, false);
        Append(t);
        FAtLineStart = false;
    } else {
        EmitPlain(tk, convert, keep);
    }
}

// Names are converted wherever they are written, also inside a window or a one-line sub-select.
QString TSqlSlicer::Converted(const TSliceToken& tk, bool convert) {
    if (FConverter && convert && IsNameToken(tk))
        FWritten = FConverter(QString(tk.Text.constData(), tk.Text.size()));
    return FWritten;
}

void TSqlSlicer::EmitInWindow(const TSliceToken& tk, bool convert, bool keep, bool isClose) {
    // An empty window, OVER(), closes at once; the window must not stay open for the rest of the
    // statement.
    if (isClose)
        Pop();
    else
        ReplaceTop(TSliceState::ssWindowBody);
    Append(Converted(tk, convert), keep);
    FAtLineStart = false;
}

void TSqlSlicer::EmitInWindowBody(const TSliceToken& tk, bool convert, bool keep, bool isClose) {
    if (isClose) {
        Append(tk.Text);
        Pop();
    } else {
        Append(u" ");
        Append(Converted(tk, convert), keep);
    }
    FAtLineStart = false;
}

void TSqlSlicer::EmitComma(const QString& t) {
    if (TopIs(TSliceState::ssParen)) {
        Append(t);
    } else {
        NewLine();
        AppendIndent(FLevel, false, 2);
        Append(t);
    }
    FAtLineStart = false;
}

void TSqlSlicer::EmitOpenParen(const QString& t) {
    if (TopIs(TSliceState::ssInsertParen) || TopIs(TSliceState::ssWithParen)) {
        NewLine();
        AppendIndent(FLevel, true);
        Append(t);
        AppendBreak();
        FAtLineStart = true;
        if (TopIs(TSliceState::ssWithParen))
            AddLevel(1);
    } else {
        if (FSpaceBeforeParen)
            Append(u" ");
        if (FAtLineStart)
            AppendIndent(FLevel, false);
        Append(t);
        FAtLineStart = false;
    }
}

// The ")" that closes a sub-select or a parenthesised CASE.
void TSqlSlicer::EmitBlockClose(const QString& t) {
    NewLine();
    AddLevel(-1);
    if (TopIs(TSliceState::ssSubSelect)) {
        AppendIndent(FLevel, true);
        Append(t);
        AppendBreak();
        FAtLineStart = true;
        Pop();
        if (TopIsCase()) {
            if (FNoCaseBreak)
                AddLevel(-1);
            if (FNoCaseWhenBreak)
                AddLevel(-1);
        }
    } else {
        AppendIndent(FLevel, false);
        Append(t);
        Pop();
        FAtLineStart = false;
    }
}

void TSqlSlicer::EmitCloseParen(const QString& t) {
    if (TopIs(TSliceState::ssInsertParen) || TopIs(TSliceState::ssWithParen)) {
        if (TopIs(TSliceState::ssWithParen))
            AddLevel(-1);
        Pop();
        NewLine();
        AppendIndent(FLevel, true);
        Append(t);
        AppendBreak();
        FAtLineStart = true;
        return;
    }
    if (TopIs(TSliceState::ssWithSubSelect)) {
        Pop();
        AddLevel(-1);
        NewLine();
        Append(t);
        AppendBreak();
        FAtLineStart = true;
        return;
    }
    if (TopIs(TSliceState::ssParen)) {
        Pop();
    } else if (TopIs(TSliceState::ssParenSub)) {
        Pop();
        AddLevel(-1);
    } else if (TopIs(TSliceState::ssOn)) {
        Pop();
        AddLevel(-2);
        if (TopIs(TSliceState::ssSubSelect) || TopIs(TSliceState::ssWithSubSelect)) {
            Pop();
            AddLevel(-1);
            NewLine();
            FAtLineStart = true;
        }
        if (TopIs(TSliceState::ssParen))
            Pop();
    }
    if (FAtLineStart)
        AppendIndent(FLevel, true);
    Append(t);
    FAtLineStart = false;
}

void TSqlSlicer::EmitComment(const QString& t) {
    NewLine();
    if (FLevel - 1 >= 1)
        AppendIndent(FLevel - 1, false);
    Append(t, true);
    AppendBreak();
    FAtLineStart = true;
}

void TSqlSlicer::EmitClause(const QString& t) {
    if (TopIs(TSliceState::ssWith))
        Pop();
    NewLine();
    AppendIndent(FLevel, true);
    Append(t);
    AppendBreak();
    FAtLineStart = true;
}

void TSqlSlicer::EmitPlain(const TSliceToken& tk, bool convert, bool keep) {
    const QString written = Converted(tk, convert);
    if (FAtLineStart)
        AppendIndent(FLevel, false);
    else if (!FOut.endsWith(QLatin1Char('(')))
        Append(u" ");
    Append(written, keep);
    FAtLineStart = false;
}

// The first position at or after from where pattern stands (without regard to case), -1 for none.
//
// The finishing rewrites' patterns are a run of blanks and then a word: one can only start where
// a run of at least as many blanks ends just before a character the word may start with, so the
// search goes from run to run of blanks instead of comparing at every character.
qsizetype IndexOfNoCase(QStringView text, QLatin1String pattern, qsizetype from) {
    qsizetype blanks = 0;
    while (blanks < pattern.size() && pattern[blanks] == QLatin1Char(' '))
        ++blanks;
    if (blanks == 0 || blanks == pattern.size())
        return text.indexOf(pattern, from, Qt::CaseInsensitive);
    const char16_t* const s = text.utf16();
    const qsizetype n = text.size();
    const qsizetype last = n - pattern.size();
    const char16_t lead = char16_t(pattern[blanks].toLatin1() | 0x20);
    qsizetype i = from;
    while (i <= last) {
        while (i <= last && s[i] != u' ')
            ++i;
        if (i > last)
            return -1;
        qsizetype end = i;
        while (end < n && s[end] == u' ')
            ++end;
        // The only place in this run where the pattern may start; an ASCII character after the
        // blanks that is not the word's first letter in either case rules it out at once.
        const qsizetype start = end - blanks;
        if (start >= i && start <= last && (s[end] >= 128 || char16_t(s[end] | 0x20) == lead) &&
            text.mid(start, pattern.size()).compare(pattern, Qt::CaseInsensitive) == 0)
            return start;
        i = end;
    }
    return -1;
}

// Whether a word ends at end: the text ends there, or a character stands there that ends a word
// where the tokens were read (a blank, a line break, a comma, a parenthesis, a quote or the start
// of a comment). Every other character, "#", "$", "@" and "[" included, goes on with the word.
bool WordEndsAt(QStringView text, qsizetype end) {
    if (end >= text.size())
        return true;
    const QChar c = text[end];
    const QChar next = end + 1 < text.size() ? text[end + 1] : QChar();
    switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u'\r':
    case u'\n':
    case u',':
    case u'(':
    case u')':
    case u'\'':
    case u'"':
        return true;
    case u'-':
        return next == QLatin1Char('-');
    case u'/':
        return next == QLatin1Char('*');
    default:
        return false;
    }
}

// Replaces every occurrence of pattern (without regard to case) that lies wholly in the
// statement's own text; literals and comments are left alone.
//
// A pattern that ends in a word character matches only where the word ends there too: the
// sub-select rewrite must not turn (selectivity) or (select#tmp) into (SELECTivity) or
// (SELECT#tmp).
void ReplaceOutside(QString& text, std::string& mask, QLatin1String pattern, QLatin1String replacement) {
    qsizetype from = IndexOfNoCase(text, pattern, 0);
    if (from < 0)
        return;
    const bool wordEnd = IsWordChar(QLatin1Char(pattern.back()));
    QString out;
    std::string outMask;
    out.reserve(text.size());
    outMask.reserve(mask.size());
    qsizetype copied = 0;
    while (from >= 0) {
        const qsizetype end = from + pattern.size();
        const bool clear =
            std::none_of(mask.cbegin() + from, mask.cbegin() + end, [](char c) { return c != 0; }) &&
            !(wordEnd && !WordEndsAt(text, end));
        if (!clear) {
            from = IndexOfNoCase(text, pattern, from + 1);
            continue;
        }
        out.append(QStringView(text).mid(copied, from - copied));
        outMask.append(mask.data() + copied, std::size_t(from - copied));
        out.append(replacement);
        outMask.append(std::size_t(replacement.size()), '\0');
        copied = from + pattern.size();
        from = IndexOfNoCase(text, pattern, copied);
    }
    out.append(QStringView(text).mid(copied));
    outMask.append(mask, std::size_t(copied));
    text = std::move(out);
    mask = std::move(outMask);
}

QString TSqlSlicer::Finish() {
    ReplaceOutside(FOut, FProtected, QLatin1String("     AND "), QLatin1String(" AND "));
    ReplaceOutside(FOut, FProtected, QLatin1String("     OR "), QLatin1String("  OR "));
    ReplaceOutside(FOut, FProtected, QLatin1String("     ON "), QLatin1String("  ON "));
    ReplaceOutside(FOut, FProtected, QLatin1String("     (SELECT"), QLatin1String("    (SELECT"));

    // Lines as a string list sees them; the formatter itself only writes CR.
    struct TLine {
        qsizetype Start;
        qsizetype Length;
    };
    std::vector<TLine> lines;
    qsizetype start = 0;
    const qsizetype n = FOut.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (FOut.at(i) == CR) {
            lines.push_back({start, i - start});
            start = i + 1;
        }
    }
    if (start < n)
        lines.push_back({start, n - start});

    QString result;
    result.reserve(n + n / 8 + 2);
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const TLine& line = lines[li];
        result.append(QStringView(FOut).mid(line.Start, line.Length));
        result.append(QLatin1String("\r\n"));
        // An empty line after a statement's ";", never after a ";" inside a literal or comment.
        const qsizetype last = line.Start + line.Length - 1;
        if (line.Length > 0 && li + 1 < lines.size() && FOut.at(last) == QLatin1Char(';') &&
            !FProtected.at(last))
            result.append(QLatin1String("\r\n"));
    }
    return result;
}

// True when text holds "'#$D#$A" (looked for by its "#", which SQL seldom holds).
bool HoldsLineBreakMarker(QStringView text) {
    const QLatin1String marker("'#$D#$A");
    for (qsizetype i = text.indexOf(QLatin1Char('#'), 1); i >= 0; i = text.indexOf(QLatin1Char('#'), i + 1))
        if (text.mid(i - 1).startsWith(marker))
            return true;
    return false;
}

} // namespace

QString Indent(int level, bool keywordLine, int width) {
    const int count = IndentLevel(level) * 5 + (keywordLine ? 0 : 5 - width);
    return QString(std::max(0, count), QLatin1Char(' '));
}

void SQLSlice(const QString& inText, QString& outText, bool noCaseBreak, bool noCaseWhenBreak,
              bool orOnNewLine, bool noCommaSubSelectBreak, const TSqlNameConverter& converter) {
    QString text = inText;
    if (HoldsLineBreakMarker(text)) {
        text.replace(QLatin1String("'#$D#$A'"), QString(CR));
        text.replace(QLatin1String("'#$D#$A"), QString(CR));
    }
    text = ReplaceTabMarks(text).trimmed();
    if (text.isEmpty()) {
        outText.clear();
        return;
    }
    // The tokens view the text they are read from (Piece): it stays until the result is written.
    QString inner;
    std::vector<TSliceToken> tokens;
    if (IsOneQuotedString(text)) {
        // The whole text is one quoted string (SQL copied out of program code): format what it holds.
        inner = ReplaceTabMarks(text.mid(1, text.size() - 2));
        tokens = Tokenise(inner);
    } else {
        tokens = Tokenise(text);
    }
    const std::vector<std::uint32_t> order = ApplyJoins(tokens, noCommaSubSelectBreak);

    TSqlSlicer slicer(noCaseBreak, noCaseWhenBreak, orOnNewLine, converter);
    slicer.Reserve(text.size() * 2);
    for (const std::uint32_t i : order)
        slicer.Emit(tokens[i]);
    outText = slicer.Finish();
}

void SQLSliceStrings(const QStringList& source, QStringList& target, bool noCaseBreak, bool noCaseWhenBreak,
                     bool orOnNewLine, bool noCommaSubSelectBreak, const TSqlNameConverter& converter) {
    // Read the whole source before touching target: both may be the same list.
    const QString text = source.join(QLatin1String("\r\n"));
    QString formatted;
    SQLSlice(text, formatted, noCaseBreak, noCaseWhenBreak, orOnNewLine, noCommaSubSelectBreak, converter);
    target = SplitLines(formatted);
}

QString ReplaceMarkerWithLineBreak(const QString& text, const QString& marker) {
    if (marker.isEmpty())
        return text;
    QString result = text;
    result.replace(marker, QLatin1String("\r\n"), Qt::CaseSensitive);
    return result;
}
