#pragma once
// The SQL syntax analyzer: the token rules, the word rules and the named text styles of the SQL
// editors. One analyzer is shared by every editor that shows it (each editor has its own lexer
// adapter, TSyntLexer, reading from it); the style module owns the analyzers and recolours them.
//
// Token rules, tried in this order at every position (letters without regard to case; the first
// rule that matches takes the token; a character no rule matches is a one-character token of the
// style "Default"):
//   "String"          "..." up to the next " on the same line, or to the end of the line
//   "String 2"        the same with '
//   "String 3"        the same with `
//   "Comment"         /* ... up to the first */, or to the end of the text (no nesting)
//   "Comment 2"       -- up to the end of the line
//   "Symbol 2"        != <> ^= <= >= (+) (-)                         (style "Symbol")
//   "Symbol"          one of / , . ; : ( ) = < > + - *
//   "Identifier"      [a-z_]\w*
//   "Identifier Ext"  [ followed by word characters and blanks, then ]
//   "Float"           \d+\.?\d+e[+-]?\d+  or  \d+\.\d+              (style "Number")
//   "Integer"         \d+                                            (style "Number")
//   "Alias"           [a-z_]\w* (the identifier rule always takes these first; kept so the rule
//                     list and its style stay complete)
// "\w" is a word character: an ASCII letter, digit or "_", and beyond ASCII every Unicode letter,
// digit, combining mark and connector punctuation. Japanese column names are therefore words:
// "[顧客 名]" is one bracketed name and "a顧客" one identifier, as the database servers read them;
// an identifier still has to start with an ASCII letter or "_" ("\d" is ASCII only).
// A line ends at CR or LF.
//
// Word rules give identifier tokens (and "Symbol 2" tokens) the style of a word list when their
// text, compared without regard to case, is in it: "Keyword", "Expression", "Function",
// "Function Ex" (style "Function Ext"), "Symbol Ext". A word in several lists takes the style of the
// list that comes last in that order ("Function Ex" is the part of "Function" that is told apart).
//
// Styles: each named style has a text colour, a background and a font style; an invalid colour
// means "the editor's own" (its text colour, its background). "Table", "Current Block",
// "Marked block" and "Current Line" are not given by token rules: the editor takes the bracket
// highlight, the selection background and the caret-line background from the last three.
//
// Scanning works on the UTF-8 bytes of the text (what the editor stores) and never backtracks
// more than one number, so a script of megabytes styles in one pass.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <string>
#include <unordered_map>

enum TSyntStyleIndex : int {
    ssDefault,
    ssKeyword,
    ssFunction,
    ssFunctionExt,
    ssNumber,
    ssString,
    ssExpression,
    ssIdentifier,
    ssIdentifierExt,
    ssSymbol,
    ssSymbolExt,
    ssAlias,
    ssComment,
    ssTable,
    ssCurrentBlock,
    ssMarkedBlock,
    ssCurrentLine,
    ssStyleCount
};

// "Default", "Keyword", ... in the order of TSyntStyleIndex.
QString SyntStyleName(int style);
// The index of a style name (exact spelling), or -1.
int SyntStyleByName(const QString& name);

enum TSyntTokenRule : int {
    trNone = -1, // a character no rule matches
    trString,
    trString2,
    trString3,
    trComment,
    trComment2,
    trSymbol2,
    trSymbol,
    trIdentifier,
    trIdentifierExt,
    trFloat,
    trInteger,
    trAlias,
    trRuleCount
};

// "String", "String 2", ... in rule order.
QString SyntTokenRuleName(int rule);

enum class TSyntWordRule : int { wrKeyword, wrExpression, wrFunction, wrFunctionEx, wrSymbolExt };
inline constexpr int SyntWordRuleCount = 5;
// "Keyword", "Expression", "Function", "Function Ex", "Symbol Ext".
QString SyntWordRuleName(TSyntWordRule rule);

enum TSyntFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TSyntTextStyle {
    QColor TextColor;       // invalid: the editor's text colour
    QColor BgColor;         // invalid: the editor's background
    unsigned FontStyle = 0; // TSyntFontStyle bits
    bool operator==(const TSyntTextStyle&) const = default;
};

struct TSyntToken {
    qsizetype Start = 0;
    qsizetype Length = 0; // bytes
    int Rule = trNone;
    int Style = ssDefault;
};

class TSyntAnalyzer : public QObject {
    Q_OBJECT
public:
    // Holds the built-in words of the word rules and the default look (dark text on a light ground).
    explicit TSyntAnalyzer(QObject* parent = nullptr);

    QString LexerName() const { return QStringLiteral("SQL"); }
    QString Extension() const { return QStringLiteral("sql"); }
    QString LineComment() const { return QStringLiteral("--"); }

    // Copies styles, default font and word lists from source (the analyzer keeps its own parent).
    void Assign(const TSyntAnalyzer& source);

    // Between BeginUpdate and the matching EndUpdate (they nest) the change signals wait; EndUpdate
    // sends each pending one once, so recolouring every style repaints the editors once.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    // Styles.
    const TSyntTextStyle& Style(int style) const { return FStyles.at(style); }
    void SetStyle(int style, const TSyntTextStyle& value);
    void SetStyleTextColor(int style, const QColor& c);
    void SetStyleBgColor(int style, const QColor& c);
    void SetStyleFontStyle(int style, unsigned fontStyle);
    // The font family and size every style is drawn in (each style adds its own font style).
    QFont DefaultFont() const { return FDefaultFont; }
    void SetDefaultFont(const QFont& font);
    // The font of one style: the default font with the style's font style.
    QFont StyleFont(int style) const;

    // Word rules. AddWords splits every entry at blanks and adds each word once, lower-cased.
    void AddWords(TSyntWordRule rule, const QStringList& entries);
    QStringList Words(TSyntWordRule rule) const { return FWords.at(static_cast<int>(rule)); }
    // The style the word rules give a token text, or -1 when no word list holds it.
    int WordStyle(const char* text, qsizetype length) const;

    // The token that starts at pos (0 <= pos < length) of the UTF-8 text, with its word style.
    TSyntToken NextToken(const char* text, qsizetype length, qsizetype pos) const;

signals:
    // Colours, fonts or font styles changed: editors recolour, the text keeps its styles.
    void StylesChanged();
    // Word lists changed: editors restyle their text.
    void RulesChanged();

private:
    void RebuildWordStyles();
    void NotifyStyles();
    void NotifyRules();

    std::array<TSyntTextStyle, ssStyleCount> FStyles;
    QFont FDefaultFont;
    std::array<QStringList, SyntWordRuleCount> FWords;
    std::unordered_map<std::string, int> FWordStyles; // lower-cased UTF-8 word -> style
    int FUpdateCount = 0;
    bool FStylesPending = false;
    bool FRulesPending = false;
};
