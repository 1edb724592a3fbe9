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

#include "Platform/Editor/SyntSearch.h"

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

// The state of a line in the line-state strip.
enum TSyntLineState : int { lsNone = 0, lsModified = 1, lsNew = 2, lsSaved = 3 };

// What a document keeps of an editor while another document is shown, and what project files
// store: caret, selection, first shown line, horizontal scroll, bookmarks, word wrap, zoom and
// whether blanks and line ends are shown. Positions count characters.
struct TSyntEditorState {
    int Anchor = 0;
    int Caret = 0;
    int FirstLine = 0;
    int XOffset = 0;
    QVector<int> Bookmarks = QVector<int>(10, -1); // line of bookmark 0-9, -1 none
    bool WordWrap = false;
    bool ShowSpecialChars = false;
    int ZoomPercent = 100;
    bool operator==(const TSyntEditorState&) const = default;
    // "key=value;..." text for project files; FromString ignores unknown and malformed items.
    QString ToString() const;
    static TSyntEditorState FromString(const QString& text);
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
    static constexpr int kIndicatorSyncRange = 10;
    static constexpr int kIndicatorSyncWord = 11;
    static constexpr int kMarkerSyncSelection = 13; // "make the selection a synchronous-edit range"
    static constexpr int kMarkerSyncRangeEnd = 14;  // a synchronous-edit range ends on this line
    static constexpr int kBookmarkCount = 10;

    explicit TSyntaxMemo(QWidget* parent = nullptr);
    ~TSyntaxMemo() override;

    // The analyzer whose rules and styles the editor shows. Not owned; cleared when it is destroyed
    // (the text then shows in the default style).
    void SetSyntAnalyzer(TSyntAnalyzer* analyzer);
    TSyntAnalyzer* SyntAnalyzer() const;
    TSyntLexer* Lexer() const { return FLexer; } // Owned.

    // Text, selection, caret.
    QString Text() const { return text(); }
    // The text of the editor's line break (CR LF, CR or LF, as its end-of-line mode says).
    QString LineBreakText() const;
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

    // Bookmarks 0-9: at most one line each; a line may hold several.
    void SetBookmark(int index, int line);
    void ClearBookmark(int index);
    // Sets bookmark index on the caret line, or clears it when it is there already.
    void ToggleBookmark(int index);
    int BookmarkLine(int index) const; // -1: not set
    // Moves the caret to the bookmark's line; false when it is not set.
    bool GotoBookmark(int index);
    static QString BookmarkHint(int index) { return QStringLiteral("Bookmark ") + QString::number(index); }
    // The picture of a gutter marker (bookmarks 0-9, the synchronous-edit markers); each starts
    // with a drawn default.
    void SetMarkerImage(int marker, const QPixmap& image);

    // Line states. Typing marks the lines it touches modified and the lines it adds new; loading a
    // text (SetTextKeepStates, or with TrackLineStates off) marks nothing.
    int LineCount() const { return lines(); }
    int LineState(int line) const;
    void SetLineState(int line, int state);
    // Modified and new lines become saved (after the document was written).
    void MarkLinesSaved();
    void ClearLineStates();
    bool TrackLineStates() const { return FTrackLineStates; }
    void SetTrackLineStates(bool value) { FTrackLineStates = value; }

    // Zoom in percent of the font size (10 .. 500); 100 is the font as set.
    int ZoomPercent() const { return FZoomPercent; }
    void SetZoomPercent(int percent);

    // Line comments: the selected lines (the caret line without a selection) lose their line
    // comment when the first of them, trimmed, starts with one; otherwise every one of them gets
    // one at its start. One undo step.
    void ToggleLineComment();
    // The selected lines (or the caret line) shifted right or left by width blanks. One undo step.
    void BlockIndent(int width);
    void BlockUnindent(int width);

    TSyntEditorState SaveState() const;
    void LoadState(const TSyntEditorState& state);

    // Find and replace on the editor's text (SyntFindText's rules). FindNext searches from the
    // end of the selection (backward: its start) and selects the match.
    bool FindNext(const QString& pattern, const TSyntSearchOptions& options);
    // Replaces the selection when it is one match of pattern (with the options' case rule), then
    // finds the next match. Answers whether a selection was replaced.
    bool ReplaceSelection(const QString& pattern, const QString& replaceText,
                          const TSyntSearchOptions& options);
    // Replaces every match from the start (or from the caret with fromCaret), each search going on
    // after the text just put in, so a replacement that holds the pattern cannot repeat forever.
    // One undo step; answers the count.
    int ReplaceAll(const QString& pattern, const QString& replaceText, const TSyntSearchOptions& options,
                   bool fromCaret = false);
    // Clears the search marks and marks every match; answers the count.
    int MarkAll(const QString& pattern, const TSyntSearchOptions& options);
    // Selects the first search mark after the selection (wrapping to the first); false without marks.
    bool GotoNextSearchMark();

    // Synchronous editing: within a range, a change to one occurrence of a word is repeated on
    // every other occurrence of that word (whole words, exact case). The change is repeated once
    // control is back in the event loop (Scintilla forbids changes while it reports one).
    void AddSyncEditRange(int start, int length);
    // Removes the ranges that end on that line; answers whether one did.
    bool RemoveSyncEditRangeEndingOn(int line);
    QVector<TSyntTextRange> SyncEditRanges() const;
    // The line the gutter offers "make the selection a range" on (-1 without a selection).
    int SyncSelectionMarkerLine() const;
    // A click on the bookmark band at that line: with a selection ending there it becomes a range;
    // without one, the range ending there is removed. Answers whether anything happened.
    bool SyncEditGutterClick(int line);
    static QString SyncEditHint() { return QStringLiteral("同期編集モード"); }

    // Runs a key map command that Scintilla has no message for and answers whether it did; the
    // key of a command it does not do travels on to the parent widgets. Window shortcuts on the
    // same key win over such a command; keys of Scintilla commands belong to the editor.
    std::function<bool(int command)> OnCommand;
    // The key bindings (Qt key code with modifiers, as QKeyCombination::toCombined gives it);
    // TSyntKeyMapping::Apply fills them. A binding with a Scintilla message sends it, the others
    // go to OnCommand. A bound symbol key (not a digit) also matches when Shift had to be held to
    // type it. A movement key (arrows, Page Up/Down, Home, End) that no binding names does nothing.
    void BindKey(int key, int command, int sciMessage) { FKeys.insert(key, {command, sciMessage}); }
    void ClearKeys() { FKeys.clear(); }

protected:
    bool event(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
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
    void OnModified(int position, int type, const char* text, int length, int linesAdded, int line);
    void UpdateSyncMarkers();
    void RunPendingSync();
    void ApplyZoom();
    // Bookmark and synchronous-edit pictures are defined when the marker is first added: most
    // editors show none, and an owner usually gives its own bookmark pictures anyway.
    void EnsureMarkerPicture(int marker);
    QVector<TSyntTextRange> IndicatorRuns(int indicator) const;
    void LineRangeOfSelection(int& first, int& last) const;

    bool FTrackLineStates = true;
    int FZoomPercent = 100;
    bool FSyncing = false;
    struct TPendingSync {
        bool Active = false;
        QString OldWord;
        int WordStart = 0;    // byte position
        TSyntTextRange Range; // the sync range, bytes
    } FPendingSync;
    QString FSyncOldWord;
    int FSyncOldWordStart = -1;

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
    unsigned FDefinedPictures = 0;      // markers whose picture Scintilla has
    QHash<int, QPixmap> FOwnerPictures; // pictures given by the owner, not yet defined
    QHash<int, TKeyBinding> FKeys;
};
