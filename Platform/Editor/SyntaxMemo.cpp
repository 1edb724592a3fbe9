#include "Platform/Editor/SyntaxMemo.h"

#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Editor/SyntAnalyzer.h"
#include "Platform/Editor/SyntLexer.h"

#include <QKeyEvent>

namespace {
using Sci = QsciScintillaBase;

QColor MiddleColor(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}
} // namespace

TSyntaxMemo::TSyntaxMemo(QWidget* parent) : QsciScintilla(parent) {
    setUtf8(true);
    FLexer = new TSyntLexer(this);
    setLexer(FLexer);
    connect(FLexer, &TSyntLexer::SpecialStylesChanged, this, &TSyntaxMemo::ApplySpecialStyles);

    setMarginType(kMarginLineNumbers, NumberMargin);
    setMarginWidth(kMarginLineNumbers, QStringLiteral("00000"));
    setMarginMarkerMask(kMarginLineNumbers, 0);
    setMarginType(kMarginBookmarks, SymbolMarginColor);
    setMarginWidth(kMarginBookmarks, 16);
    setMarginMarkerMask(kMarginBookmarks, 0x3FF << kBookmarkMarkerFirst);
    setMarginSensitivity(kMarginBookmarks, true);
    setMarginType(kMarginLineStates, SymbolMarginColor);
    setMarginWidth(kMarginLineStates, 4);
    setMarginMarkerMask(kMarginLineStates, 0x7 << kLineStateMarkerFirst);
    setMarginType(kMarginSeparator, SymbolMarginColor);
    setMarginWidth(kMarginSeparator, 1);
    setMarginMarkerMask(kMarginSeparator, 0);

    // Search marks: a box under the text in the mark colour, and the text in the mark text colour.
    setIndicatorDrawUnder(true, kIndicatorSearchMark);
    SendScintilla(SCI_INDICSETSTYLE, kIndicatorSearchMark, static_cast<long>(INDIC_STRAIGHTBOX));
    SendScintilla(SCI_INDICSETALPHA, kIndicatorSearchMark, 255L);
    SendScintilla(SCI_INDICSETOUTLINEALPHA, kIndicatorSearchMark, 255L);
    SendScintilla(SCI_INDICSETSTYLE, kIndicatorSearchMarkText, static_cast<long>(INDIC_TEXTFORE));

    setBraceMatching(SloppyBraceMatch);
    ApplyEditorColors();
    ApplyGutterColors();
    ApplySpecialStyles();
}

TSyntaxMemo::~TSyntaxMemo() = default;

void TSyntaxMemo::SetSyntAnalyzer(TSyntAnalyzer* analyzer) {
    FLexer->SetAnalyzer(analyzer);
}

TSyntAnalyzer* TSyntaxMemo::SyntAnalyzer() const {
    return FLexer->Analyzer();
}

int TSyntaxMemo::BytePos(int charPos) const {
    if (charPos <= 0)
        return 0;
    const long length = SendScintilla(SCI_GETLENGTH);
    const long total = SendScintilla(SCI_COUNTCODEUNITS, 0UL, length);
    if (charPos >= total)
        return static_cast<int>(length);
    return static_cast<int>(SendScintilla(SCI_POSITIONRELATIVECODEUNITS, 0UL, static_cast<long>(charPos)));
}

int TSyntaxMemo::CharPos(int bytePos) const {
    return static_cast<int>(SendScintilla(SCI_COUNTCODEUNITS, 0UL, static_cast<long>(bytePos)));
}

int TSyntaxMemo::SelStart() const {
    return CharPos(static_cast<int>(SendScintilla(SCI_GETSELECTIONSTART)));
}

int TSyntaxMemo::SelLength() const {
    return CharPos(static_cast<int>(SendScintilla(SCI_GETSELECTIONEND))) - SelStart();
}

void TSyntaxMemo::SetSelection(int start, int length) {
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(BytePos(start)),
                  static_cast<long>(BytePos(start + std::max(length, 0))));
}

QPoint TSyntaxMemo::CaretPos() const {
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long col = SendScintilla(SCI_COUNTCODEUNITS, static_cast<unsigned long>(lineStart), pos);
    return QPoint(static_cast<int>(col), static_cast<int>(line));
}

void TSyntaxMemo::SetCaretPos(const QPoint& pos) {
    const long lines = SendScintilla(SCI_GETLINECOUNT);
    const long line = std::clamp<long>(pos.y(), 0, lines - 1);
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long lineEnd = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    const long lineChars = SendScintilla(SCI_COUNTCODEUNITS, static_cast<unsigned long>(lineStart), lineEnd);
    long target = lineEnd;
    if (pos.x() < lineChars)
        target = pos.x() <= 0
                     ? lineStart
                     : SendScintilla(SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(lineStart),
                                     static_cast<long>(pos.x()));
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(target));
}

QFont TSyntaxMemo::Font() const {
    if (FHasFont)
        return FFont;
    return FLexer->defaultFont(ssDefault);
}

void TSyntaxMemo::SetFont(const QFont& font) {
    FFont = font;
    FHasFont = true;
    FLexer->SetEditorFont(font);
    setMarginsFont(font);
    setMarginWidth(kMarginLineNumbers, QStringLiteral("00000"));
}

void TSyntaxMemo::SetBackgroundColor(const QColor& c) {
    FBackgroundColor = c;
    ApplyEditorColors();
}

void TSyntaxMemo::SetTextColor(const QColor& c) {
    FTextColor = c;
    ApplyEditorColors();
}

void TSyntaxMemo::SetSearchMarkTextColor(const QColor& c) {
    FSearchMarkTextColor = c;
    ApplyEditorColors();
}

void TSyntaxMemo::SetSearchMarkColor(const QColor& c) {
    FSearchMarkColor = c;
    ApplyEditorColors();
}

void TSyntaxMemo::SetGutterColor(const QColor& c) {
    FGutterColor = c;
    ApplyGutterColors();
}

void TSyntaxMemo::SetGutterSeparatorColor(const QColor& c) {
    FGutterSeparatorColor = c;
    ApplyGutterColors();
}

void TSyntaxMemo::SetGutterBandColor(int band, const QColor& c) {
    FGutterBandColors.at(band) = c;
    ApplyGutterColors();
}

void TSyntaxMemo::SetGutterLastBandGradientEnd(const QColor& c) {
    FGutterLastBandGradientEnd = c;
    ApplyGutterColors();
}

void TSyntaxMemo::SetLineNumberColor(const QColor& c) {
    FLineNumberColor = c;
    ApplyGutterColors();
}

void TSyntaxMemo::SetLineNumberUnderColor(const QColor& c) {
    FLineNumberUnderColor = c;
    ApplyGutterColors();
}

void TSyntaxMemo::SetUnchangedLineColor(const QColor& c) {
    FUnchangedLineColor = c;
    ApplyGutterColors();
}

void TSyntaxMemo::ApplyEditorColors() {
    FLexer->SetEditorColors(FBackgroundColor, FTextColor);
    setCaretForegroundColor(FTextColor);
    setIndicatorForegroundColor(FSearchMarkColor, kIndicatorSearchMark);
    setIndicatorOutlineColor(FSearchMarkColor, kIndicatorSearchMark);
    setIndicatorForegroundColor(FSearchMarkTextColor, kIndicatorSearchMarkText);
    ApplySpecialStyles();
}

void TSyntaxMemo::ApplyGutterColors() {
    auto band = [this](int i) {
        return FGutterBandColors[i].isValid() ? FGutterBandColors[i] : FGutterColor;
    };
    setMarginsForegroundColor(FLineNumberColor);
    // The numbers stand on their band's colour: the under-colour the skin derives from the number
    // colour is too close to it to read as a background, and the band draws no underline.
    setMarginsBackgroundColor(band(0));
    const int last = kGutterBandCount - 1;
    const QColor lastColor = FGutterLastBandGradientEnd.isValid()
                                 ? MiddleColor(band(last), FGutterLastBandGradientEnd)
                                 : band(last);
    setMarginBackgroundColor(kMarginBookmarks, lastColor);
    setMarginBackgroundColor(kMarginLineStates, FUnchangedLineColor);
    setMarginBackgroundColor(kMarginSeparator, FGutterSeparatorColor);
}

void TSyntaxMemo::ApplySpecialStyles() {
    const TSyntAnalyzer* a = FLexer->Analyzer();
    const TSyntTextStyle none;
    const TSyntTextStyle& marked = a ? a->Style(ssMarkedBlock) : none;
    const TSyntTextStyle& line = a ? a->Style(ssCurrentLine) : none;
    const TSyntTextStyle& block = a ? a->Style(ssCurrentBlock) : none;
    setSelectionBackgroundColor(marked.BgColor.isValid() ? marked.BgColor
                                                         : palette().color(QPalette::Highlight));
    if (marked.TextColor.isValid())
        setSelectionForegroundColor(marked.TextColor);
    else
        resetSelectionForegroundColor();
    setCaretLineVisible(line.BgColor.isValid() && line.BgColor != FBackgroundColor);
    if (line.BgColor.isValid())
        setCaretLineBackgroundColor(line.BgColor);
    setMatchedBraceForegroundColor(block.TextColor.isValid() ? block.TextColor : FTextColor);
    setMatchedBraceBackgroundColor(block.BgColor.isValid() ? block.BgColor : FBackgroundColor);
}

void TSyntaxMemo::AddSearchMark(int start, int length) {
    const int a = BytePos(start);
    const int b = BytePos(start + length);
    if (b <= a)
        return;
    for (int ind : {kIndicatorSearchMark, kIndicatorSearchMarkText}) {
        SendScintilla(SCI_SETINDICATORCURRENT, static_cast<unsigned long>(ind));
        SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(a), static_cast<long>(b - a));
    }
}

void TSyntaxMemo::ClearSearchMarks() {
    const long length = SendScintilla(SCI_GETLENGTH);
    for (int ind : {kIndicatorSearchMark, kIndicatorSearchMarkText}) {
        SendScintilla(SCI_SETINDICATORCURRENT, static_cast<unsigned long>(ind));
        SendScintilla(SCI_INDICATORCLEARRANGE, 0UL, length);
    }
}

QVector<TSyntTextRange> TSyntaxMemo::SearchMarks() const {
    QVector<TSyntTextRange> marks;
    const long length = SendScintilla(SCI_GETLENGTH);
    long pos = 0;
    while (pos < length) {
        const long end =
            SendScintilla(SCI_INDICATOREND, static_cast<unsigned long>(kIndicatorSearchMark), pos);
        if (SendScintilla(SCI_INDICATORVALUEAT, static_cast<unsigned long>(kIndicatorSearchMark), pos) != 0) {
            const int s = CharPos(static_cast<int>(pos));
            marks.push_back({s, CharPos(static_cast<int>(end)) - s});
        }
        if (end <= pos)
            break;
        pos = end;
    }
    return marks;
}

const TSyntaxMemo::TKeyBinding* TSyntaxMemo::FindKeyBinding(const QKeyEvent* e) const {
    Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    int key = e->key();
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        mods |= Qt::ShiftModifier;
    } else if (key == Qt::Key_Enter) {
        key = Qt::Key_Return;
    }
    auto it = FKeys.constFind(QKeyCombination(mods, Qt::Key(key)).toCombined());
    // "+" on most keyboards needs Shift, yet Ctrl++ means Ctrl and the "+" key.
    const bool symbol = key > 0x20 && key < 0x7F && !(key >= Qt::Key_A && key <= Qt::Key_Z);
    if (it == FKeys.constEnd() && symbol && (mods & Qt::ShiftModifier))
        it = FKeys.constFind(QKeyCombination(mods & ~Qt::ShiftModifier, Qt::Key(key)).toCombined());
    return it == FKeys.constEnd() ? nullptr : &it.value();
}

bool TSyntaxMemo::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const TKeyBinding* b = FindKeyBinding(ke);
        if (b && b->SciMessage != 0) {
            ke->accept();
            return true;
        }
    }
    return QsciScintilla::event(e);
}

void TSyntaxMemo::keyPressEvent(QKeyEvent* e) {
    const TKeyBinding* b = FindKeyBinding(e);
    if (!b) {
        QsciScintilla::keyPressEvent(e);
        return;
    }
    if (b->SciMessage != 0) {
        SendScintilla(static_cast<unsigned int>(b->SciMessage));
        e->accept();
        return;
    }
    bool handled = false;
    try {
        handled = OnCommand && OnCommand(b->Command);
    } catch (...) {
        handled = true;
        HandleCurrentException();
    }
    if (handled)
        e->accept();
    else
        e->ignore();
}
