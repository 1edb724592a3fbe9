#pragma once
// The lexer one editor uses to show a TSyntAnalyzer. QScintilla binds a lexer to a single editor,
// while an analyzer is shared, so every TSyntaxMemo has its own TSyntLexer reading the analyzer
// it was given.
//
// - Styling starts at a safe place: the editor asks for styling from the start of the first line
//   it lost, and a line that starts inside a token (a block comment that spans lines) is backed up
//   over, line by line, to the line where that token starts. Each line records in its line state
//   whether it starts inside a token (1) or at a token boundary (0); Scintilla's per-line state
//   (SCI_SETLINESTATE) therefore belongs to the lexer, and the editor's own line states (modified,
//   saved) are kept elsewhere.
// - A style whose colours are invalid takes the editor's text colour and background
//   (SetEditorColors); fonts are the analyzer's default font with the style's font style.
// - Without an analyzer, every character has the style "Default" in the system's fixed font.
#include <Qsci/qscilexercustom.h>

#include <QPointer>
#include <optional>

class TSyntAnalyzer;

class TSyntLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    explicit TSyntLexer(QObject* parent = nullptr);

    // Not owned; cleared when the analyzer is destroyed. Restyles the whole text.
    void SetAnalyzer(TSyntAnalyzer* analyzer);
    TSyntAnalyzer* Analyzer() const { return FAnalyzer; }

    // The colours of styles that have none of their own.
    void SetEditorColors(const QColor& background, const QColor& text);
    // The font family and size of this editor instead of the analyzer's default font.
    void SetEditorFont(const QFont& font);

    const char* language() const override { return "SQL"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;
    QColor color(int style) const override { return defaultColor(style); }
    QColor paper(int style) const override { return defaultPaper(style); }
    QFont font(int style) const override { return defaultFont(style); }
    bool caseSensitive() const override { return false; }

    void styleText(int start, int end) override;

    // Restyles the whole text of the editor now.
    void Restyle();

signals:
    // The editor-level colours that come from the analyzer's special styles need re-applying.
    void SpecialStylesChanged();

private:
    void PushStyles();
    int SafeStart(int start) const;

    QPointer<TSyntAnalyzer> FAnalyzer;
    QMetaObject::Connection FStylesConnection;
    QMetaObject::Connection FRulesConnection;
    QMetaObject::Connection FDestroyedConnection;
    QColor FEditorBackground = Qt::white;
    QColor FEditorText = Qt::black;
    std::optional<QFont> FEditorFont;
};
