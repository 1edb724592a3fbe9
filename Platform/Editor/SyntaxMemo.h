#pragma once
// The SQL editor of the program: a QsciScintilla with the SQL analyzer of the style module, a
// gutter of bands (line numbers, bookmarks), a line-state strip and search marks.
//
// Positions and lengths in this interface count characters of the text as a QString holds them
// (UTF-16 code units), not the editor's UTF-8 bytes. Lines and columns count from 0.
//
// Colours: every colour the skin gives an editor has a plain setter; a setter takes effect at
// once and the matching getter gives the value back. The gutter is, from left to right: the line
// number band (band 0: numbers in LineNumberColor on the band's colour; LineNumberUnderColor is
// kept for its owner, since the band draws no underline), the bookmark band
// (band 1), the line-state strip (UnchangedLineColor under lines that have not changed) and the
// gutter separator (a one-pixel line in GutterSeparatorColor). A band without a colour of its own
// shows GutterColor. Scintilla draws flat margins, so the last band is painted in the middle colour
// of its gradient (its band colour to GutterLastBandGradientEnd). The horizontal ruler colours are
// kept for the ruler band, which this editor does not show yet.
//
// Places kept for what builds on the editor:
// - Bookmarks: markers kBookmarkMarkerFirst .. kBookmarkMarkerFirst + 9 belong to bookmarks 0-9 and
//   are shown in the bookmark band; the bookmark commands of the key map reach the owner through
//   OnCommand.
// - Line states: markers kLineStateMarkerFirst .. +2 (modified, new, saved) are shown in the
//   line-state strip.
// - Search marks: AddSearchMark / ClearSearchMarks / SearchMarks, drawn in the search-mark colours.
// - Completion: the completion popups use QsciScintilla's user lists (showUserList).
// - Key map commands without a Scintilla counterpart go to OnCommand (TSyntKeyMapping).
#include <Qsci/qsciscintilla.h>

#include <QHash>
#include <QPointer>
#include <QVector>
#include <array>
#include <functional>

class TSyntAnalyzer;
class TSyntLexer;

struct TSyntTextRange {
    int Start = 0;
    int Length = 0;
    bool operator==(const TSyntTextRange&) const = default;
};

class TSyntaxMemo : public QsciScintilla {
    Q_OBJECT
public:
    static constexpr int kMarginLineNumbers = 0;
    static constexpr int kMarginBookmarks = 1;
    static constexpr int kMarginLineStates = 2;
    static constexpr int kMarginSeparator = 3;
    static constexpr int kGutterBandCount = 2;
    static constexpr int kBookmarkMarkerFirst = 0;
    static constexpr int kLineStateMarkerFirst = 10;
    static constexpr int kIndicatorSearchMark = 8;
    static constexpr int kIndicatorSearchMarkText = 9;

    explicit TSyntaxMemo(QWidget* parent = nullptr);
    ~TSyntaxMemo() override;

    // The analyzer whose rules and styles the editor shows. Not owned; cleared when it is destroyed
    // (the text then shows in the default style).
    void SetSyntAnalyzer(TSyntAnalyzer* analyzer);
    TSyntAnalyzer* SyntAnalyzer() const;
    TSyntLexer* Lexer() const { return FLexer; } // Owned.

    // Text, selection, caret.
    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
    int SelStart() const;
    int SelLength() const;
    // Selects length characters from start; the caret goes to the end of the selection.
    void SetSelection(int start, int length);
    QString SelText() const { return selectedText(); }
    // Replaces the selection (or inserts at the caret) with value.
    void SetSelText(const QString& value) { replaceSelectedText(value); }
    // x: the column in characters, y: the line.
    QPoint CaretPos() const;
    void SetCaretPos(const QPoint& pos);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool value) { setReadOnly(value); }
    // The font of the text (every style keeps its own bold/italic) and of the line numbers. Until
    // set, the analyzer's default font.
    QFont Font() const;
    void SetFont(const QFont& font);

    // Character positions <-> the editor's byte positions.
    int BytePos(int charPos) const;
    int CharPos(int bytePos) const;

    // Colours.
    QColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(const QColor& c);
    QColor TextColor() const { return FTextColor; }
    void SetTextColor(const QColor& c);
    QColor SearchMarkTextColor() const { return FSearchMarkTextColor; }
    void SetSearchMarkTextColor(const QColor& c);
    QColor SearchMarkColor() const { return FSearchMarkColor; }
    void SetSearchMarkColor(const QColor& c);
    QColor GutterColor() const { return FGutterColor; }
    void SetGutterColor(const QColor& c);
    QColor GutterSeparatorColor() const { return FGutterSeparatorColor; }
    void SetGutterSeparatorColor(const QColor& c);
    int GutterBandCount() const { return kGutterBandCount; }
    QColor GutterBandColor(int band) const { return FGutterBandColors.at(band); }
    void SetGutterBandColor(int band, const QColor& c);
    QColor GutterLastBandGradientEnd() const { return FGutterLastBandGradientEnd; }
    void SetGutterLastBandGradientEnd(const QColor& c);
    QColor RulerColor() const { return FRulerColor; }
    void SetRulerColor(const QColor& c) { FRulerColor = c; }
    QColor RulerTextColor() const { return FRulerTextColor; }
    void SetRulerTextColor(const QColor& c) { FRulerTextColor = c; }
    QColor LineNumberColor() const { return FLineNumberColor; }
    void SetLineNumberColor(const QColor& c);
    QColor LineNumberUnderColor() const { return FLineNumberUnderColor; }
    void SetLineNumberUnderColor(const QColor& c);
    QColor UnchangedLineColor() const { return FUnchangedLineColor; }
    void SetUnchangedLineColor(const QColor& c);

    // Search marks (character ranges), drawn in the search-mark colours.
    void AddSearchMark(int start, int length);
    void ClearSearchMarks();
    QVector<TSyntTextRange> SearchMarks() const;

    // Runs a key map command that Scintilla has no message for and answers whether it did; the
    // key of a command it does not do travels on to the parent widgets. Window shortcuts on the
    // same key win over such a command; keys of Scintilla commands belong to the editor.
    std::function<bool(int command)> OnCommand;
    // The key bindings (Qt key code with modifiers, as QKeyCombination::toCombined gives it);
    // TSyntKeyMapping::Apply fills them. A binding with a Scintilla message sends it, the others
    // go to OnCommand. A bound symbol key also matches when Shift had to be held to type it.
    void BindKey(int key, int command, int sciMessage) { FKeys.insert(key, {command, sciMessage}); }
    void ClearKeys() { FKeys.clear(); }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    struct TKeyBinding {
        int Command = 0;
        int SciMessage = 0;
    };
    const TKeyBinding* FindKeyBinding(const QKeyEvent* e) const;
    void ApplyEditorColors();
    void ApplyGutterColors();
    void ApplySpecialStyles();

    TSyntLexer* FLexer = nullptr;
    QColor FBackgroundColor = Qt::white;
    QColor FTextColor = Qt::black;
    QColor FSearchMarkTextColor = Qt::black;
    QColor FSearchMarkColor = QColor(0xFF, 0xEA, 0x95);
    QColor FGutterColor = QColor(0xF0, 0xF0, 0xF0);
    QColor FGutterSeparatorColor = QColor(0xC0, 0xC0, 0xC0);
    std::array<QColor, kGutterBandCount> FGutterBandColors;
    QColor FGutterLastBandGradientEnd;
    QColor FRulerColor = QColor(0xF0, 0xF0, 0xF0);
    QColor FRulerTextColor = Qt::black;
    QColor FLineNumberColor = QColor(0x80, 0x80, 0x80);
    QColor FLineNumberUnderColor;
    QColor FUnchangedLineColor = QColor(0xF0, 0xF0, 0xF0);
    QFont FFont;
    bool FHasFont = false;
    QHash<int, TKeyBinding> FKeys;
};
