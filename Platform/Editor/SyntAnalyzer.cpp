/*
 * Splits SQL-like UTF-8 text into tokens and gives each a style, while holding the style table,
 * default font and word lists that decide how tokens look. NextToken picks a rule from the first
 * characters at a position, takes that rule's style, and for identifiers and multi-character
 * operators lets WordStyle override it from a lookup map. That map is derived from the word lists,
 * so RebuildWordStyles must run after the lists change. Style and word edits announce themselves
 * by signal, at once or, inside an update batch, when the outermost EndUpdate runs.
 */
#include "Platform/Editor/SyntAnalyzer.h"

#include <QChar>
#include <cstring>
#include <utility>

namespace {

// clang-format off
const std::array<const char*, ssStyleCount> kStyleNames = {
    "Default", "Keyword", "Function", "Function Ext", "Number", "String", "Expression", "Identifier",
    "Identifier Ext", "Symbol", "Symbol Ext", "Alias", "Comment", "Table", "Current Block",
    "Marked block", "Current Line",
};

// Indexed by token rule number, as is kRuleStyles below, so both must follow the order of the tr
// constants. An entry left out still compiles and leaves a null pointer at the end.
const std::array<const char*, trRuleCount> kRuleNames = {
    "String", "String 2", "String 3", "Comment", "Comment 2", "Symbol 2", "Symbol", "Identifier",
    "Identifier Ext", "Float", "Integer", "Alias",
};

const std::array<const char*, SyntWordRuleCount> kWordRuleNames = {
    "Keyword", "Expression", "Function", "Function Ex", "Symbol Ext",
};

// Parallel to kWordRuleNames and FWords: one index selects the name, the words and the style of a
// word rule.
const std::array<int, SyntWordRuleCount> kWordRuleStyles = {
    ssKeyword, ssExpression, ssFunction, ssFunctionExt, ssSymbolExt,
};

const std::array<int, trRuleCount> kRuleStyles = {
    ssString, ssString, ssString, ssComment, ssComment, ssSymbol, ssSymbol, ssIdentifier,
    ssIdentifierExt, ssNumber, ssNumber, ssAlias,
};

// Adjacent literals join into one string that SplitWords cuts at each space, so every piece but
// the last must end with a space; without it "index" and "inner" would become one word. Keep the
// words lower case, because AddWords looks for duplicates in lower case.
const char* const kKeywords =
    "all and any as between by concat cross distinct exists from full grant group having in index "
    "inner is join left like max min not null on option or order outer select some table union view "
    "where";
const char* const kExpressions = "case else end then when";
const char* const kFunctions = "avg bitand count date_format decode substr timediff userenv";
const char* const kFunctionsEx = "bitand decode userenv";
// These can match only because NextToken returns "(+)" and "(-)" as single trSymbol2 tokens, which
// it looks up like words.
const char* const kSymbolsExt = "(-) (+)";
// clang-format on

inline bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool IsAsciiWord(char c) {
    return IsIdentStart(c) || IsDigit(c);
}

// The code point at pos and its length in bytes; a malformed sequence is one byte of no class.
int DecodeUtf8(const char* text, qsizetype length, qsizetype pos, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    int n = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        cp = 0xFFFD;
        return 1;
    }
    // A sequence cut off by the end of the text counts as malformed. Returning 1 lets the caller
    // resume at the next byte.
    if (pos + n > length) {
        cp = 0xFFFD;
        return 1;
    }
    for (int i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes (0x03 << 6) |
        // 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    return n;
}

bool IsUnicodeWord(char32_t cp) {
    switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    // Combining marks count as word characters, so a letter followed by a separate accent does not
    // end the word.
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

// The length of the word character at pos, or 0 when it is none.
int WordCharAt(const char* text, qsizetype length, qsizetype pos) {
    // The result is in bytes, so callers can add it to their position directly. ASCII is settled
    // here without decoding or a category lookup.
    const char c = text[pos];
    if (static_cast<unsigned char>(c) < 0x80)
        return IsAsciiWord(c) ? 1 : 0;
    char32_t cp = 0;
    const int n = DecodeUtf8(text, length, pos, cp);
    return cp != 0xFFFD && IsUnicodeWord(cp) ? n : 0;
}

qsizetype SkipWord(const char* text, qsizetype length, qsizetype pos) {
    while (pos < length) {
        const int n = WordCharAt(text, length, pos);
        if (n == 0)
            break;
        pos += n;
    }
    return pos;
}

qsizetype SkipDigits(const char* text, qsizetype length, qsizetype pos) {
    while (pos < length && IsDigit(text[pos]))
        ++pos;
    return pos;
}

// The end of e[+-]?\d+ starting at pos, or 0 when there is none.
qsizetype ExponentEnd(const char* text, qsizetype length, qsizetype pos) {
    // 0 can stand for "none" because a real exponent ends after pos and so is never 0.
    if (pos >= length || (text[pos] != 'e' && text[pos] != 'E'))
        return 0;
    qsizetype p = pos + 1;
    if (p < length && (text[p] == '+' || text[p] == '-'))
        ++p;
    if (p >= length || !IsDigit(text[p]))
        return 0;
    return SkipDigits(text, length, p);
}

bool IsSymbolChar(char c) {
    // strchr also finds the string's terminating zero, so a NUL byte in the text has to be
    // excluded explicitly.
    return std::strchr("/,.;:()=<>+-*", c) != nullptr && c != '\0';
}

QStringList SplitWords(const char* words) {
    return QString::fromLatin1(words).split(u' ');
}

} // namespace

QString SyntStyleName(int style) {
    return style >= 0 && style < ssStyleCount ? QString::fromLatin1(kStyleNames[style]) : QString();
}

// The match is exact, including case; an unknown name gives -1, which SyntStyleName in turn maps
// to an empty string.
int SyntStyleByName(const QString& name) {
    for (int i = 0; i < ssStyleCount; ++i)
        if (name == QLatin1String(kStyleNames[i]))
            return i;
    return -1;
}

QString SyntTokenRuleName(int rule) {
    return rule >= 0 && rule < trRuleCount ? QString::fromLatin1(kRuleNames[rule]) : QString();
}

QString SyntWordRuleName(TSyntWordRule rule) {
    // The value indexes the table without a range check, so it must be one of the
    // SyntWordRuleCount rules.
    return QString::fromLatin1(kWordRuleNames[static_cast<int>(rule)]);
}

TSyntAnalyzer::TSyntAnalyzer(QObject* parent) : QObject(parent) {
    // The look of a light editor; the style module recolours it for the skin.
    FStyles[ssKeyword] = {QColor(0x00, 0x00, 0x80), QColor(), fsBold};
    FStyles[ssFunction] = {QColor(0x00, 0x00, 0x80), QColor(), 0};
    FStyles[ssFunctionExt] = {QColor(0x00, 0x00, 0x80), QColor(), 0};
    FStyles[ssNumber] = {QColor(0x00, 0x00, 0xFF), QColor(), 0};
    FStyles[ssString] = {QColor(0x00, 0x00, 0xFF), QColor(), 0};
    FStyles[ssExpression] = {QColor(0x00, 0x00, 0xFF), QColor(), fsBold};
    FStyles[ssIdentifierExt] = {QColor(0xFF, 0x00, 0x00), QColor(), 0};
    FStyles[ssSymbol] = {QColor(0xFF, 0x00, 0x00), QColor(), 0};
    FStyles[ssAlias] = {QColor(0xFF, 0x00, 0x00), QColor(), 0};
    FStyles[ssComment] = {QColor(0x00, 0x80, 0x80), QColor(), fsItalic};
    FStyles[ssCurrentBlock] = {QColor(0x00, 0xFF, 0x00), QColor(), fsBold};
    // An invalid QColor means no colour of its own: this style sets only a background. Styles not
    // listed here keep the defaults of TSyntTextStyle.
    FStyles[ssMarkedBlock] = {QColor(), QColor(0xC8, 0xE9, 0xF9), 0};
    FDefaultFont = QFont(QStringLiteral("Monospace"), 10);
    FDefaultFont.setStyleHint(QFont::Monospace);
    FWords[static_cast<int>(TSyntWordRule::wrKeyword)] = SplitWords(kKeywords);
    FWords[static_cast<int>(TSyntWordRule::wrExpression)] = SplitWords(kExpressions);
    FWords[static_cast<int>(TSyntWordRule::wrFunction)] = SplitWords(kFunctions);
    FWords[static_cast<int>(TSyntWordRule::wrFunctionEx)] = SplitWords(kFunctionsEx);
    FWords[static_cast<int>(TSyntWordRule::wrSymbolExt)] = SplitWords(kSymbolsExt);
    // The lists above were filled directly, not through AddWords, so the lookup map has to be
    // built here.
    RebuildWordStyles();
}

void TSyntAnalyzer::Assign(const TSyntAnalyzer& source) {
    if (&source == this)
        return;
    // The word lists are replaced, not merged, and the derived map is copied with them, so no
    // rebuild is needed. The update count and pending flags stay this object's own, so a batch
    // open here still delays both signals.
    FStyles = source.FStyles;
    FDefaultFont = source.FDefaultFont;
    FWords = source.FWords;
    FWordStyles = source.FWordStyles;
    NotifyRules();
    NotifyStyles();
}

void TSyntAnalyzer::EndUpdate() {
    // A call without an open batch returns before the decrement, so the count cannot drop below
    // zero. Inner calls of nested batches only count down.
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    // The flag is cleared before the signal goes out, so a slot that opens and closes its own
    // batch does not emit the same change again.
    if (std::exchange(FRulesPending, false))
        emit RulesChanged();
    if (std::exchange(FStylesPending, false))
        emit StylesChanged();
}

void TSyntAnalyzer::NotifyStyles() {
    if (FUpdateCount > 0)
        FStylesPending = true;
    else
        emit StylesChanged();
}

void TSyntAnalyzer::NotifyRules() {
    if (FUpdateCount > 0)
        FRulesPending = true;
    else
        emit RulesChanged();
}

void TSyntAnalyzer::SetStyle(int style, const TSyntTextStyle& value) {
    // Setting an equal value sends no signal; the three setters below get the same check by going
    // through SetStyle.
    if (FStyles.at(style) == value)
        return;
    FStyles[style] = value;
    NotifyStyles();
}

void TSyntAnalyzer::SetStyleTextColor(int style, const QColor& c) {
    TSyntTextStyle s = FStyles.at(style);
    s.TextColor = c;
    SetStyle(style, s);
}

void TSyntAnalyzer::SetStyleBgColor(int style, const QColor& c) {
    TSyntTextStyle s = FStyles.at(style);
    s.BgColor = c;
    SetStyle(style, s);
}

void TSyntAnalyzer::SetStyleFontStyle(int style, unsigned fontStyle) {
    TSyntTextStyle s = FStyles.at(style);
    // Replaces the whole set of fs flags; a caller who wants to add one must pass the existing
    // flags too.
    s.FontStyle = fontStyle;
    SetStyle(style, s);
}

void TSyntAnalyzer::SetDefaultFont(const QFont& font) {
    if (font == FDefaultFont)
        return;
    FDefaultFont = font;
    NotifyStyles();
}

QFont TSyntAnalyzer::StyleFont(int style) const {
    QFont f = FDefaultFont;
    const unsigned fs = FStyles.at(style).FontStyle;
    // All four attributes are set either way, so a bold default font does not make a style bold
    // unless it has fsBold.
    f.setBold(fs & fsBold);
    f.setItalic(fs & fsItalic);
    f.setUnderline(fs & fsUnderline);
    f.setStrikeOut(fs & fsStrikeOut);
    return f;
}

void TSyntAnalyzer::AddWords(TSyntWordRule rule, const QStringList& entries) {
    // An entry may hold several words: "Foo bar" followed by "foo" adds just "foo" and "bar". The
    // list only grows, so an unchanged size means nothing was new, and neither rebuild nor signal
    // follows.
    QStringList& list = FWords[static_cast<int>(rule)];
    const qsizetype before = list.size();
    for (const QString& entry : entries)
        for (const QString& word : entry.split(u' ', Qt::SkipEmptyParts)) {
            const QString lower = word.toLower();
            if (!list.contains(lower))
                list << lower;
        }
    if (list.size() == before)
        return;
    RebuildWordStyles();
    NotifyRules();
}

void TSyntAnalyzer::RebuildWordStyles() {
    FWordStyles.clear();
    // Later lists overwrite earlier ones, so a word in two lists, such as "bitand" in both
    // function lists, gets the style of the list with the higher index.
    for (int r = 0; r < SyntWordRuleCount; ++r)
        for (const QString& w : FWords[r])
            FWordStyles[w.toLower().toStdString()] = kWordRuleStyles[r];
}

int TSyntAnalyzer::WordStyle(const char* text, qsizetype length) const {
    std::string key(text, static_cast<size_t>(length));
    bool ascii = true;
    for (char& c : key) {
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // Keys were lower-cased by Unicode rules, so text with non-ASCII letters must be folded the
    // same way to match. Pure ASCII gives the same key from the loop above without building a
    // QString.
    if (!ascii)
        key = QString::fromUtf8(text, length).toLower().toStdString();
    const auto it = FWordStyles.find(key);
    return it == FWordStyles.end() ? -1 : it->second;
}

// Requires pos < length. Each token covers at least one byte, so a caller that continues at Start
// + Length reaches the end of the text.
TSyntToken TSyntAnalyzer::NextToken(const char* text, qsizetype length, qsizetype pos) const {
    TSyntToken t;
    t.Start = pos;
    auto make = [&](int rule, qsizetype end) {
        t.Rule = rule;
        t.Length = end - pos;
        t.Style = kRuleStyles[rule];
        if (rule == trIdentifier || rule == trSymbol2) {
            const int ws = WordStyle(text + pos, t.Length);
            if (ws >= 0)
                t.Style = ws;
        }
        return t;
    };
    const char c = text[pos];
    // The zero at the end of the text matches none of the two-character tests below, which
    // therefore need no bounds check.
    const char next = pos + 1 < length ? text[pos + 1] : '\0';

    if (c == '"' || c == '\'' || c == '`') {
        qsizetype i = pos + 1;
        // A string also ends before a line break, so an unclosed quote colours only its own line.
        // A doubled quote gives two adjacent tokens: 'it''s' is read as 'it' and then 's'.
        while (i < length && text[i] != c && !IsLineEnd(text[i]))
            ++i;
        if (i < length && text[i] == c)
            ++i;
        return make(c == '"' ? trString : c == '\'' ? trString2 : trString3, i);
    }
    if (c == '/' && next == '*') {
        qsizetype i = pos + 2;
        while (i < length) {
            const void* star = std::memchr(text + i, '*', static_cast<size_t>(length - i));
            if (!star) {
                i = length;
                break;
            }
            i = static_cast<const char*>(star) - text;
            if (i + 1 < length && text[i + 1] == '/') {
                i += 2;
                break;
            }
            ++i;
        }
        return make(trComment, i);
    }
    if (c == '-' && next == '-') {
        qsizetype i = pos + 2;
        while (i < length && !IsLineEnd(text[i]))
            ++i;
        return make(trComment2, i);
    }
    // Comments and longer operators are tested before IsSymbolChar, which would otherwise take
    // their first character alone, splitting "<=" into "<" and "=".
    if ((c == '!' && next == '=') || (c == '<' && (next == '>' || next == '=')) ||
        (c == '^' && next == '=') || (c == '>' && next == '='))
        return make(trSymbol2, pos + 2);
    if (c == '(' && (next == '+' || next == '-') && pos + 2 < length && text[pos + 2] == ')')
        return make(trSymbol2, pos + 3);
    if (IsSymbolChar(c))
        return make(trSymbol, pos + 1);
    if (IsIdentStart(c))
        return make(trIdentifier, SkipWord(text, length, pos + 1));
    if (c == '[') {
        qsizetype i = pos + 1;
        while (i < length) {
            if (text[i] == ' ') {
                ++i;
                continue;
            }
            const int n = WordCharAt(text, length, i);
            if (n == 0)
                break;
            i += n;
        }
        // Brackets count only when they hold nothing but word characters and spaces. "[a-b]" stops
        // at the minus, and the "[" falls through to the end as a single character without a rule.
        if (i < length && text[i] == ']')
            return make(trIdentifierExt, i + 1);
    }
    if (IsDigit(c)) {
        const qsizetype d1 = SkipDigits(text, length, pos);
        // A point belongs to the number only with a digit after it: "12.5e3" is one float of six
        // bytes, while "5." is an integer and then a symbol.
        if (d1 + 1 < length && text[d1] == '.' && IsDigit(text[d1 + 1])) {
            const qsizetype d2 = SkipDigits(text, length, d1 + 1);
            const qsizetype e = ExponentEnd(text, length, d2);
            return make(trFloat, e ? e : d2);
        }
        // Without a fraction, an exponent is accepted only after two or more digits: "10e5" is a
        // float, but "1e5" gives the integer "1" and then the identifier "e5".
        if (d1 - pos >= 2) {
            const qsizetype e = ExponentEnd(text, length, d1);
            if (e)
                return make(trFloat, e);
        }
        return make(trInteger, d1);
    }
    char32_t cp = 0;
    // Blanks, line breaks and other unmatched characters keep the token's default rule and style.
    // Taking a whole code point keeps the next token from starting inside a valid multi-byte
    // character.
    t.Length = DecodeUtf8(text, length, pos, cp);
    return t;
}
