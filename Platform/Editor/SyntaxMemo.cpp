/*
 * Puts a Scintilla editor behind an interface that counts in UTF-16 characters, while Scintilla
 * itself works in UTF-8 bytes; BytePos and CharPos translate at the border between the two.
 * Colours, fonts and zoom are kept in fields and pushed to the control again after each change.
 * Bookmarks and line states live as Scintilla markers, search marks and synchronous ranges as
 * indicators, so they move with the text and are read back from the control. Keys go through a
 * binding table before Scintilla sees them. Synchronous editing takes three steps: note the word
 * before a change, check it after, then change its twins from a zero timer.
 */
#include "Platform/Editor/SyntaxMemo.h"

#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Editor/SyntAnalyzer.h"
#include "Platform/Editor/SyntLexer.h"

#include <QGuiApplication>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

namespace {
using Sci = QsciScintillaBase;

// Averages each channel with integer division, so 31 and 40 give 35. Alpha is not carried over:
// the result is opaque.
QColor MiddleColor(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// The drawn default of a gutter picture: a small rounded box with a sign in it. Every editor shows
// the same dozen, so each is drawn once (per font family, which the sign is drawn in) and shared.
QPixmap DrawGutterPicture(const QString& sign, const QColor& back, const QColor& fore);

QPixmap GutterPicture(const QString& sign, const QColor& back, const QColor& fore) {
    static QHash<QString, QPixmap> drawn; // editors are made on the GUI thread only
    // The key holds everything the drawing depends on. Both colours are written at a fixed width
    // and the parts are split by line breaks, so two different requests do not run together into
    // one key.
    const QString key = sign + u'\n' + back.name(QColor::HexArgb) + fore.name(QColor::HexArgb) + u'\n' +
                        QGuiApplication::font().family();
    auto it = drawn.constFind(key);
    if (it == drawn.constEnd())
        it = drawn.insert(key, DrawGutterPicture(sign, back, fore));
    // A QPixmap copy shares its pixels, so returning by value costs little and the cached picture
    // stays as it was drawn.
    return *it;
}

QPixmap DrawGutterPicture(const QString& sign, const QColor& back, const QColor& fore) {
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(back.darker(140));
    p.setBrush(back);
    // The half-pixel offset puts the one-pixel outline on whole pixels: a 13 wide box from 0.5 has
    // its line centred on 0.5 and 13.5, which fills columns 0 to 13 of the 14 there are.
    p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3, 3);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(fore);
    p.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, sign);
    return pm;
}

// Empty text counts as no word, so a caller need not test for it first. One character that is not
// a word character is enough to refuse the whole string.
bool IsWordText(const QString& s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!SyntIsWordChar(c))
            return false;
    return true;
}
} // namespace

TSyntaxMemo::TSyntaxMemo(QWidget* parent) : QsciScintilla(parent) {
    // From here on Scintilla positions are UTF-8 byte offsets, which is why positions from outside
    // must pass through BytePos first.
    setUtf8(true);
    // The lexer is a child of the memo and goes with it. It has to exist before the Apply calls at
    // the end of the constructor, since they reach through FLexer.
    FLexer = new TSyntLexer(this);
    setLexer(FLexer);
    connect(FLexer, &TSyntLexer::SpecialStylesChanged, this, &TSyntaxMemo::ApplySpecialStyles);

    setMarginType(kMarginLineNumbers, NumberMargin);
    setMarginWidth(kMarginLineNumbers, QStringLiteral("00000"));
    // A margin shows only the markers whose bits are in its mask. Zero keeps bookmarks and line
    // states out of the line numbers.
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

    // A mask replaces the one before it, so the ten bookmark bits are given again along with the
    // two synchronous editing markers. Without their bits those two would not be drawn in this
    // margin.
    setMarginMarkerMask(kMarginBookmarks, (0x3FF << kBookmarkMarkerFirst) | (1 << kMarkerSyncSelection) |
                                              (1 << kMarkerSyncRangeEnd));
    const QColor lineStateColors[] = {QColor(0xF0, 0xC0, 0x00), QColor(0xFF, 0x8C, 0x00),
                                      QColor(0x3C, 0xB0, 0x4C)};
    for (int i = 0; i < 3; ++i) {
        markerDefine(FullRectangle, kLineStateMarkerFirst + i);
        setMarkerBackgroundColor(lineStateColors[i], kLineStateMarkerFirst + i);
        setMarkerForegroundColor(lineStateColors[i], kLineStateMarkerFirst + i);
    }
    SendScintilla(SCI_INDICSETSTYLE, kIndicatorSyncRange, static_cast<long>(INDIC_DOTBOX));
    setIndicatorForegroundColor(QColor(0x4C, 0xAF, 0x50), kIndicatorSyncRange);
    // OnModified needs the events sent before an insertion or deletion as well as those after,
    // because the old word can only be read while it is still in the text. A narrower mask without
    // them would stop synchronous editing.
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(SC_MODEVENTMASKALL));
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char* text, int length, int linesAdded, int line, int, int,
                   int, int) { OnModified(position, type, text, length, linesAdded, line); });
    connect(this, &QsciScintilla::selectionChanged, this, &TSyntaxMemo::UpdateSyncMarkers);
    // The bookmark margin also takes the clicks that set and remove synchronous ranges. Clicks in
    // other margins are dropped here.
    connect(this, &QsciScintilla::marginClicked, this, [this](int margin, int line, Qt::KeyboardModifiers) {
        if (margin == kMarginBookmarks)
            SyncEditGutterClick(line);
    });

    setBraceMatching(SloppyBraceMatch);
    ApplyEditorColors();
    ApplyGutterColors();
    ApplySpecialStyles();
}

TSyntaxMemo::~TSyntaxMemo() = default;

// The memo keeps no pointer of its own. The lexer holds the analyzer and is asked for it each
// time, and the answer may be null, which the users in this class check for.
void TSyntaxMemo::SetSyntAnalyzer(TSyntAnalyzer* analyzer) {
    FLexer->SetAnalyzer(analyzer);
}

TSyntAnalyzer* TSyntaxMemo::SyntAnalyzer() const {
    return FLexer->Analyzer();
}

// Turns a count of UTF-16 units from the start of the text into a byte position. In "aéb", which
// is 4 bytes long, 2 gives 3 because é takes two bytes. Values below zero give 0 and values past
// the end give the text length. The upper test must come first, since Scintilla answers 0 for a
// position outside the document, which would throw the caller back to the start.
int TSyntaxMemo::BytePos(int charPos) const {
    if (charPos <= 0)
        return 0;
    const long length = SendScintilla(SCI_GETLENGTH);
    const long total = SendScintilla(SCI_COUNTCODEUNITS, 0UL, length);
    if (charPos >= total)
        return static_cast<int>(length);
    return static_cast<int>(SendScintilla(SCI_POSITIONRELATIVECODEUNITS, 0UL, static_cast<long>(charPos)));
}

// The reverse of BytePos: it counts the UTF-16 units before the byte position, so in "aéb" byte 3
// gives 2.
int TSyntaxMemo::CharPos(int bytePos) const {
    return static_cast<int>(SendScintilla(SCI_COUNTCODEUNITS, 0UL, static_cast<long>(bytePos)));
}

int TSyntaxMemo::SelStart() const {
    return CharPos(static_cast<int>(SendScintilla(SCI_GETSELECTIONSTART)));
}

int TSyntaxMemo::SelLength() const {
    return CharPos(static_cast<int>(SendScintilla(SCI_GETSELECTIONEND))) - SelStart();
}

// The anchor goes to the start and the caret to the end. A negative length is taken as zero, which
// leaves just a caret.
void TSyntaxMemo::SetSelection(int start, int length) {
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(BytePos(start)),
                  static_cast<long>(BytePos(start + std::max(length, 0))));
}

// x is the number of characters from the line start and y the line, both from 0. Tabs count as one
// character, so x is no screen column.
QPoint TSyntaxMemo::CaretPos() const {
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long col = SendScintilla(SCI_COUNTCODEUNITS, static_cast<unsigned long>(lineStart), pos);
    return QPoint(static_cast<int>(col), static_cast<int>(line));
}

// Brings any point into the text: the line is clamped to those that exist, x at or below 0 means
// the line start, and x past the end means the place before the line break. For the line "abc", x
// = 10 puts the caret after the c. The comparison with the line's own length keeps a large x from
// running on into the next line.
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
    // Going to a position also drops the selection and scrolls the caret into view.
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(target));
}

// Until SetFont is called, the lexer's default font answers, so ApplyZoom has a size to work from.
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
    // The width is measured from the sample text in the margin font, so it must be set again after
    // the font changes, or five digits may no longer fit.
    setMarginWidth(kMarginLineNumbers, QStringLiteral("00000"));
    // The zoom is kept as a percentage but handed over as points added to the font size, so a new
    // size needs a new number of points.
    ApplyZoom();
}

// Gives a marker its picture the first time it is needed; callers must do this before markerAdd. A
// picture stored by SetMarkerImage comes first, then the drawn default. One bit per marker in
// FDefinedPictures records that it is done, which fits the 32 markers Scintilla has. A marker with
// neither picture leaves its bit unset, so a picture given later is still taken up.
void TSyntaxMemo::EnsureMarkerPicture(int marker) {
    if (marker < 0 || marker >= 32 || (FDefinedPictures & (1u << marker)))
        return;
    QPixmap picture = FOwnerPictures.take(marker);
    if (picture.isNull()) {
        if (marker >= kBookmarkMarkerFirst && marker < kBookmarkMarkerFirst + kBookmarkCount)
            picture = GutterPicture(QString::number(marker - kBookmarkMarkerFirst), QColor(0x3C, 0x78, 0xD8),
                                    Qt::white);
        else if (marker == kMarkerSyncSelection)
            picture = GutterPicture(QStringLiteral("S"), QColor(0xF5, 0xB0, 0x41), Qt::black);
        else if (marker == kMarkerSyncRangeEnd)
            picture = GutterPicture(QStringLiteral("S"), QColor(0x4C, 0xAF, 0x50), Qt::white);
        else
            return;
    }
    markerDefine(picture, marker);
    FDefinedPictures |= 1u << marker;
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
    // Must come after the colours above are stored: the special styles fall back to the background
    // and text colour, and compare the current line with the background.
    ApplySpecialStyles();
}

void TSyntaxMemo::ApplyGutterColors() {
    // A band without a colour of its own takes the general gutter colour, so setting FGutterColor
    // alone colours the whole gutter.
    auto band = [this](int i) {
        return FGutterBandColors[i].isValid() ? FGutterBandColors[i] : FGutterColor;
    };
    setMarginsForegroundColor(FLineNumberColor);
    // The numbers stand on their band's colour: the under-colour the skin derives from the number
    // colour is too close to it to read as a background, and the band draws no underline.
    setMarginsBackgroundColor(band(0));
    const int last = kGutterBandCount - 1;
    // The margin is given a single colour, so a gradient is shown as the middle of its two ends.
    // Without a valid end colour the band colour is used as it is.
    const QColor lastColor = FGutterLastBandGradientEnd.isValid()
                                 ? MiddleColor(band(last), FGutterLastBandGradientEnd)
                                 : band(last);
    // These three margins have their own background because the constructor made them
    // SymbolMarginColor. The call for all margins above does not decide their colour.
    setMarginBackgroundColor(kMarginBookmarks, lastColor);
    setMarginBackgroundColor(kMarginLineStates, FUnchangedLineColor);
    setMarginBackgroundColor(kMarginSeparator, FGutterSeparatorColor);
}

// Reads the marked block, current line and current block styles from the analyzer, or uses an
// empty style when there is none. It runs when the lexer reports changed styles and after each
// change of the editor colours, so it has to set both the styled case and the fallback each time.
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
    // A current line in the same colour as the background would show nothing, so highlighting is
    // switched off in that case too.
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
    // The same bytes are filled in both indicators, one for the box and one for the text colour.
    // The current indicator is a single setting of the whole editor, so it is chosen right before
    // each fill, also because the synchronous ranges use the same setting.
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

// Walks the text from one indicator boundary to the next, through marked and unmarked stretches
// alike. With one mark over bytes 5 to 8 of 20, it steps 0, 5, 8, 20 and keeps the second stretch.
// Marks that touch have the same value and come back as one, so the count here can be lower than
// the one MarkAll returns. Start and length are in characters.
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
        // Ends the walk if Scintilla reports a boundary that is no further on, which would
        // otherwise loop for ever.
        if (end <= pos)
            break;
        pos = end;
    }
    return marks;
}

// Brings the different forms of a key to the one the table uses: keypad keys lose their keypad
// flag, Backtab becomes Shift+Tab and Enter becomes Return. Null means there is no binding. The
// pointer leads into FKeys, so it holds only until that table is changed.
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
    // Digits are no such symbol: Shift with a digit types another character, and Ctrl+Shift+1
    // is not the bookmark key Ctrl+1.
    const bool symbol = key > 0x20 && key < 0x7F && !(key >= Qt::Key_A && key <= Qt::Key_Z) &&
                        !(key >= Qt::Key_0 && key <= Qt::Key_9);
    // The exact combination is looked up first, so a binding that names Shift with a symbol wins
    // over the one without it. Letters are left out of the second try: Ctrl+Shift+A does not fall
    // back to Ctrl+A.
    if (it == FKeys.constEnd() && symbol && (mods & Qt::ShiftModifier))
        it = FKeys.constFind(QKeyCombination(mods & ~Qt::ShiftModifier, Qt::Key(key)).toCombined());
    return it == FKeys.constEnd() ? nullptr : &it.value();
}

bool TSyntaxMemo::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        int x = 0;
        for (int m = 0; m < kMarginBookmarks; ++m)
            x += marginWidth(m);
        // The margins lie side by side in index order, so the sum of the widths before the
        // bookmark margin is its left edge.
        if (he->pos().x() >= x && he->pos().x() < x + marginWidth(kMarginBookmarks)) {
            int textX = 0;
            for (int m = 0; m <= kMarginSeparator; ++m)
                textX += marginWidth(m);
            // The line is looked up just inside the text, right of all margins, at the height of
            // the mouse. Only the line of the position found is used.
            const long pos = SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(textX + 1),
                                           static_cast<long>(he->pos().y()));
            const int line =
                static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)));
            const unsigned mask = markersAtLine(line);
            QString hint;
            // The first bookmark on the line that has a hint wins. The synchronous editing hint is
            // used only when no bookmark gave one.
            for (int i = 0; i < kBookmarkCount && hint.isEmpty(); ++i)
                if (mask & (1u << (kBookmarkMarkerFirst + i)))
                    hint = BookmarkHint(i);
            if (hint.isEmpty() && (mask & ((1u << kMarkerSyncSelection) | (1u << kMarkerSyncRangeEnd))))
                hint = SyncEditHint();
            if (!hint.isEmpty()) {
                QToolTip::showText(he->globalPos(), hint, this);
                return true;
            }
        }
        QToolTip::hideText();
    }
    if (e->type() == QEvent::ShortcutOverride) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const TKeyBinding* b = FindKeyBinding(ke);
        // Accepting the override makes Qt deliver the key to keyPressEvent instead of to a
        // shortcut of the window. This is done only for bindings that send a Scintilla message;
        // those that name a command are left to the usual shortcut handling.
        if (b && b->SciMessage != 0) {
            ke->accept();
            return true;
        }
    }
    return QsciScintilla::event(e);
}

// A key takes one of three ways: without a binding it is typed, or ignored if it is a movement
// key; a binding with a message goes straight to Scintilla; any other goes to OnCommand. A command
// nobody handles is ignored, so the parent widget can still have the key.
void TSyntaxMemo::keyPressEvent(QKeyEvent* e) {
    const TKeyBinding* b = FindKeyBinding(e);
    if (!b) {
        // A movement key the mapping does not name does nothing: left to the scroll area, it
        // would scroll the view, a command no key map lists.
        switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            e->ignore();
            return;
        default:
            break;
        }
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
        // An exception must not leave an event handler and pass through Qt's event loop, so it
        // ends here. The key counts as handled, so that the parent does not act on it as well.
        handled = true;
        HandleCurrentException();
    }
    if (handled)
        e->accept();
    else
        e->ignore();
}

void TSyntaxMemo::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::ControlModifier) {
        // Each step multiplies or divides by 1.1, so 100 goes up to 110 and then 121, or down to
        // 91. SetZoomPercent keeps the result in range.
        const double factor = e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1;
        SetZoomPercent(static_cast<int>(std::lround(FZoomPercent * factor)));
        e->accept();
        return;
    }
    QsciScintilla::wheelEvent(e);
}

// ---- bookmarks ----

void TSyntaxMemo::SetBookmark(int index, int line) {
    if (index < 0 || index >= kBookmarkCount)
        return;
    // The old place is cleared first, so a bookmark number stands on one line at most. A line
    // outside the text then sets nothing, which is how LoadState removes a bookmark by passing -1.
    markerDeleteAll(kBookmarkMarkerFirst + index);
    if (line >= 0 && line < lines()) {
        EnsureMarkerPicture(kBookmarkMarkerFirst + index);
        markerAdd(line, kBookmarkMarkerFirst + index);
    }
}

void TSyntaxMemo::ClearBookmark(int index) {
    if (index >= 0 && index < kBookmarkCount)
        markerDeleteAll(kBookmarkMarkerFirst + index);
}

void TSyntaxMemo::ToggleBookmark(int index) {
    const int line = CaretPos().y();
    if (BookmarkLine(index) == line)
        ClearBookmark(index);
    else
        SetBookmark(index, line);
}

// The marker itself is the record of the bookmark, so this follows it when lines are added or
// removed above. It gives -1 for a bookmark that is not set or a number out of range.
int TSyntaxMemo::BookmarkLine(int index) const {
    if (index < 0 || index >= kBookmarkCount)
        return -1;
    return markerFindNext(0, 1u << (kBookmarkMarkerFirst + index));
}

bool TSyntaxMemo::GotoBookmark(int index) {
    const int line = BookmarkLine(index);
    if (line < 0)
        return false;
    SetCaretPos(QPoint(0, line));
    ensureLineVisible(line);
    return true;
}

void TSyntaxMemo::SetMarkerImage(int marker, const QPixmap& image) {
    if (image.isNull())
        return;
    // A marker already in use changes its picture at once; others take it when first added.
    if (marker < 0 || marker >= 32 || (FDefinedPictures & (1u << marker))) {
        markerDefine(image, marker);
        return;
    }
    // Kept until EnsureMarkerPicture takes it out. A second image given before then replaces the
    // first.
    FOwnerPictures.insert(marker, image);
}

// ---- line states ----

int TSyntaxMemo::LineState(int line) const {
    // The state is read back from the markers on the line, so no separate list has to follow
    // insertions and deletions. Adding i to lsModified relies on the three markers and the three
    // states standing in the same order without gaps.
    const unsigned mask = const_cast<TSyntaxMemo*>(this)->markersAtLine(line);
    for (int i = 0; i < 3; ++i)
        if (mask & (1u << (kLineStateMarkerFirst + i)))
            return lsModified + i;
    return lsNone;
}

void TSyntaxMemo::SetLineState(int line, int state) {
    if (line < 0 || line >= lines())
        return;
    // All three are removed first, so a line carries at most one state. A value outside lsModified
    // to lsSaved, such as lsNone, therefore just clears the line.
    for (int i = 0; i < 3; ++i)
        markerDelete(line, kLineStateMarkerFirst + i);
    if (state >= lsModified && state <= lsSaved)
        markerAdd(line, kLineStateMarkerFirst + state - lsModified);
}

void TSyntaxMemo::MarkLinesSaved() {
    for (int line = 0; line < lines(); ++line) {
        // Only lines that were changed or added turn into saved ones; lines without a state stay
        // without.
        const int s = LineState(line);
        if (s == lsModified || s == lsNew)
            SetLineState(line, lsSaved);
    }
}

void TSyntaxMemo::ClearLineStates() {
    for (int i = 0; i < 3; ++i)
        markerDeleteAll(kLineStateMarkerFirst + i);
}

// ---- zoom ----

void TSyntaxMemo::SetZoomPercent(int percent) {
    FZoomPercent = std::clamp(percent, 10, 500);
    ApplyZoom();
}

void TSyntaxMemo::ApplyZoom() {
    const QFont f = Font();
    // A font set in pixels reports a point size of -1, so 10 points are assumed for it.
    const double size = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    // Scintilla zooms by points added to every font; it accepts -10 .. +60.
    const long delta = std::clamp<long>(std::lround(size * FZoomPercent / 100.0 - size), -10, 60);
    SendScintilla(SCI_SETZOOM, static_cast<unsigned long>(delta));
}

// ---- line operations ----

void TSyntaxMemo::LineRangeOfSelection(int& first, int& last) const {
    int lf, cf, lt, ct;
    getSelection(&lf, &cf, &lt, &ct);
    // Without a selection the range is the caret line alone, so line commands work in both cases.
    // Both ends of the range are inclusive.
    if (lf < 0 || (lf == lt && cf == ct)) {
        first = last = CaretPos().y();
        return;
    }
    first = lf;
    last = lt;
    // A selection that ends at the start of a line does not take that line in.
    if (ct == 0 && lt > lf)
        --last;
}

void TSyntaxMemo::ToggleLineComment() {
    const QString comment = SyntAnalyzer() ? SyntAnalyzer()->LineComment() : QStringLiteral("--");
    int first, last;
    LineRangeOfSelection(first, last);
    // The first line decides for the whole block, so a mixed block is either commented or
    // uncommented throughout, not flipped line by line.
    const bool remove = text(first).trimmed().startsWith(comment);
    beginUndoAction();
    for (int line = first; line <= last; ++line) {
        // Asked again for each line, because the edits to the lines above have already moved this
        // one.
        const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        if (remove) {
            const QString t = text(line);
            int i = 0;
            while (i < t.size() && (t[i] == u' ' || t[i] == u'\t'))
                ++i;
            // Lines of the block that carry no comment are left alone when comments are taken
            // away.
            if (!QStringView(t).mid(i).startsWith(comment))
                continue;
            // The indentation stays and the comment sign after it goes: "  --x" becomes "  x".
            // Both the offset and the length are turned into bytes, as Scintilla expects.
            const long from = lineStart + QStringView(t).left(i).toUtf8().size();
            SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(from),
                          static_cast<long>(comment.toUtf8().size()));
        } else {
            const QByteArray c = comment.toUtf8();
            SendScintilla(SCI_INSERTTEXT, static_cast<unsigned long>(lineStart), c.constData());
        }
    }
    endUndoAction();
}

void TSyntaxMemo::BlockIndent(int width) {
    int first, last;
    LineRangeOfSelection(first, last);
    const QByteArray blanks(std::max(width, 0), ' ');
    beginUndoAction();
    for (int line = first; line <= last; ++line) {
        const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const long lineEnd = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        // Empty lines in a block get no trailing blanks. On a single line they are inserted even
        // if it is empty, so that the indent has an effect there.
        if (lineEnd > lineStart || first == last)
            SendScintilla(SCI_INSERTTEXT, static_cast<unsigned long>(lineStart), blanks.constData());
    }
    endUndoAction();
    // Selects the block again from the start of its first line, so that a repeated indent works on
    // the same lines.
    if (first != last)
        setSelection(first, 0, last, lineLength(last) - (last + 1 < lines() ? 1 : 0));
}

void TSyntaxMemo::BlockUnindent(int width) {
    int first, last;
    LineRangeOfSelection(first, last);
    beginUndoAction();
    for (int line = first; line <= last; ++line) {
        const QString t = text(line);
        // Takes away at most width blanks, and fewer if the line has fewer: with a width of 4, a
        // line indented by 2 loses 2. A tab goes only when the line starts with it, and then just
        // one. Blanks and tabs are one byte each, so n serves as the byte count below.
        int n = 0;
        while (n < width && n < t.size() && t[n] == u' ')
            ++n;
        if (n == 0 && !t.isEmpty() && t[0] == u'\t')
            n = 1;
        if (n > 0) {
            const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
            SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(lineStart), static_cast<long>(n));
        }
    }
    endUndoAction();
}

// ---- state ----

TSyntEditorState TSyntaxMemo::SaveState() const {
    // Anchor and caret are kept apart, not as start and length, so the direction of the selection
    // survives. Both are stored in characters.
    TSyntEditorState s;
    s.Anchor = CharPos(static_cast<int>(SendScintilla(SCI_GETANCHOR)));
    s.Caret = CharPos(static_cast<int>(SendScintilla(SCI_GETCURRENTPOS)));
    s.FirstLine = static_cast<int>(SendScintilla(SCI_GETFIRSTVISIBLELINE));
    s.XOffset = static_cast<int>(SendScintilla(SCI_GETXOFFSET));
    for (int i = 0; i < kBookmarkCount; ++i)
        s.Bookmarks[i] = BookmarkLine(i);
    s.WordWrap = wrapMode() != WrapNone;
    s.ShowSpecialChars = whitespaceVisibility() != WsInvisible || eolVisibility();
    s.ZoomPercent = FZoomPercent;
    return s;
}

// Expects the text to be in the editor already, because positions and bookmark lines are checked
// against it. The order counts: wrapping comes before the scroll position, as the first visible
// line is counted in displayed lines, which wrapping changes.
void TSyntaxMemo::LoadState(const TSyntEditorState& s) {
    setWrapMode(s.WordWrap ? WrapWord : WrapNone);
    setWhitespaceVisibility(s.ShowSpecialChars ? WsVisible : WsInvisible);
    setEolVisibility(s.ShowSpecialChars);
    SetZoomPercent(s.ZoomPercent);
    for (int i = 0; i < kBookmarkCount; ++i)
        SetBookmark(i, s.Bookmarks.value(i, -1));
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(BytePos(s.Anchor)),
                  static_cast<long>(BytePos(s.Caret)));
    // Setting the selection scrolls the caret into view, so the scroll position is restored after
    // it, or it would be lost.
    SendScintilla(SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(std::max(s.FirstLine, 0)));
    SendScintilla(SCI_SETXOFFSET, static_cast<unsigned long>(std::max(s.XOffset, 0)));
}

// Writes the form FromString reads, so the key names must stay the same in both. The values are
// numbers and commas only and cannot be mistaken for the separators.
QString TSyntEditorState::ToString() const {
    QStringList marks;
    for (int b : Bookmarks)
        marks << QString::number(b);
    return QStringLiteral(
               "Anchor=%1;Caret=%2;FirstLine=%3;XOffset=%4;Bookmarks=%5;WordWrap=%6;Special=%7;Zoom=%8")
        .arg(Anchor)
        .arg(Caret)
        .arg(FirstLine)
        .arg(XOffset)
        .arg(marks.join(u','))
        .arg(int(WordWrap))
        .arg(int(ShowSpecialChars))
        .arg(ZoomPercent);
}

// Starts from a default state and changes only what it can read. Items without "=", unknown keys
// and bad or negative numbers are passed over, so text with fewer or more keys still loads.
TSyntEditorState TSyntEditorState::FromString(const QString& text) {
    TSyntEditorState s;
    for (const QString& item : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = item.left(eq).trimmed();
        const QString value = item.mid(eq + 1).trimmed();
        bool ok = false;
        const int n = value.toInt(&ok);
        // Dealt with before the number check, because a list such as "3,-1" is no integer and
        // would be dropped there. Entries that cannot be read become -1, meaning no bookmark, and
        // surplus ones are ignored.
        if (key == u"Bookmarks") {
            const QStringList parts = value.split(u',');
            for (int i = 0; i < parts.size() && i < s.Bookmarks.size(); ++i) {
                const int line = parts[i].toInt(&ok);
                s.Bookmarks[i] = ok && line >= 0 ? line : -1;
            }
            continue;
        }
        if (!ok || n < 0)
            continue;
        if (key == u"Anchor")
            s.Anchor = n;
        else if (key == u"Caret")
            s.Caret = n;
        else if (key == u"FirstLine")
            s.FirstLine = n;
        else if (key == u"XOffset")
            s.XOffset = n;
        else if (key == u"WordWrap")
            s.WordWrap = n != 0;
        else if (key == u"Special")
            s.ShowSpecialChars = n != 0;
        else if (key == u"Zoom")
            s.ZoomPercent = std::clamp(n, 10, 500);
    }
    return s;
}

// ---- find and replace ----

bool TSyntaxMemo::FindNext(const QString& pattern, const TSyntSearchOptions& options) {
    // Starting from the far side of the selection keeps the search from finding the match that is
    // selected now.
    const int from = options.Backward ? SelStart() : SelStart() + SelLength();
    const TSyntMatch m = SyntFindText(Text(), pattern, options, from);
    if (!m.Found())
        return false;
    if (options.Backward)
        SendScintilla(SCI_SETSEL, static_cast<unsigned long>(BytePos(m.Start + m.Length)),
                      static_cast<long>(BytePos(m.Start)));
    else
        SetSelection(m.Start, m.Length);
    ensureCursorVisible();
    return true;
}

bool TSyntaxMemo::ReplaceSelection(const QString& pattern, const QString& replaceText,
                                   const TSyntSearchOptions& options) {
    bool replaced = false;
    const QString sel = SelText();
    // Text is replaced only if the selection itself matches the pattern. Otherwise this call just
    // finds the next match, which the following call can then replace. The result tells whether
    // something was replaced, not whether another match was found.
    if (SyntMatches(sel, pattern, options)) {
        // The selection is searched once more by itself because the replacement text is made from
        // a match, and this one refers to sel, not to the whole document.
        TSyntMatch m = SyntFindText(sel, pattern,
                                    TSyntSearchOptions{options.MatchCase, false, options.RegExp, false}, 0);
        const int start = SelStart();
        const QString with = SyntReplacementText(m, replaceText, options);
        SetSelText(with);
        // The next search starts after the text just put in.
        SetSelection(options.Backward ? start : start + int(with.size()), 0);
        replaced = true;
    }
    FindNext(pattern, options);
    return replaced;
}

int TSyntaxMemo::ReplaceAll(const QString& pattern, const QString& replaceText,
                            const TSyntSearchOptions& options, bool fromCaret) {
    const QString original = Text();
    TSyntSearchOptions forward = options;
    forward.Backward = false;
    // Every match is found in the original text, each search starting where the previous match
    // ended: what was put in is never searched again.
    QVector<std::pair<TSyntMatch, QString>> matches;
    int pos = fromCaret ? SelStart() : 0;
    // The end of the text is still a valid start, so a pattern is tried there as well.
    while (pos <= original.size()) {
        const TSyntMatch m = SyntFindText(original, pattern, forward, pos);
        if (!m.Found())
            break;
        matches.push_back({m, SyntReplacementText(m, replaceText, options)});
        // Moves on by at least one character, so a match without length cannot be found at the
        // same place for ever.
        pos = m.Start + std::max(m.Length, 1);
    }
    if (matches.isEmpty())
        return 0;
    beginUndoAction();
    // Works from the last match to the first. The positions belong to the original text, and a
    // replacement shifts only what follows it: with matches at 2 and 10, changing the one at 10
    // leaves 2 correct.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        const int a = BytePos(it->first.Start);
        const int b = BytePos(it->first.Start + it->first.Length);
        const QByteArray with = it->second.toUtf8();
        SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(a), static_cast<long>(b));
        SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(with.size()), with.constData());
    }
    endUndoAction();
    return int(matches.size());
}

// Replaces the earlier marks with one for each match, going forward from the start whatever
// direction the options ask for. The result counts matches, of which touching ones are drawn as
// one mark.
int TSyntaxMemo::MarkAll(const QString& pattern, const TSyntSearchOptions& options) {
    ClearSearchMarks();
    const QString t = Text();
    TSyntSearchOptions forward = options;
    forward.Backward = false;
    int count = 0;
    int pos = 0;
    while (pos <= t.size()) {
        const TSyntMatch m = SyntFindText(t, pattern, forward, pos);
        if (!m.Found())
            break;
        AddSearchMark(m.Start, m.Length);
        ++count;
        pos = m.Start + std::max(m.Length, 1);
    }
    return count;
}

bool TSyntaxMemo::GotoNextSearchMark() {
    const QVector<TSyntTextRange> marks = SearchMarks();
    if (marks.isEmpty())
        return false;
    // Looks from the end of the selection and wraps round: with marks at 3, 10 and 20, a selection
    // ending at 12 leads to 20, and one ending at 25 leads back to 3. False is returned only when
    // there are no marks.
    const int from = SelStart() + SelLength();
    for (const TSyntTextRange& r : marks)
        if (r.Start >= from && !(r.Start == SelStart() && r.Length == SelLength())) {
            SetSelection(r.Start, r.Length);
            ensureCursorVisible();
            return true;
        }
    SetSelection(marks.front().Start, marks.front().Length);
    ensureCursorVisible();
    return true;
}

// ---- synchronous editing ----

QVector<TSyntTextRange> TSyntaxMemo::IndicatorRuns(int indicator) const {
    // Makes the same walk as SearchMarks for any indicator, but gives byte positions. They can go
    // straight back to Scintilla; SyncEditRanges turns them into characters for callers outside.
    QVector<TSyntTextRange> runs;
    const long length = SendScintilla(SCI_GETLENGTH);
    long pos = 0;
    while (pos < length) {
        const long end = SendScintilla(SCI_INDICATOREND, static_cast<unsigned long>(indicator), pos);
        if (SendScintilla(SCI_INDICATORVALUEAT, static_cast<unsigned long>(indicator), pos) != 0)
            runs.push_back({static_cast<int>(pos), static_cast<int>(end - pos)});
        if (end <= pos)
            break;
        pos = end;
    }
    return runs;
}

void TSyntaxMemo::AddSyncEditRange(int start, int length) {
    const int a = BytePos(start);
    const int b = BytePos(start + length);
    if (b <= a)
        return;
    // The indicator is the only record of the range, so Scintilla lets it grow and move with the
    // text. A range that touches or overlaps another becomes one with it.
    SendScintilla(SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kIndicatorSyncRange));
    SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(a), static_cast<long>(b - a));
    UpdateSyncMarkers();
}

QVector<TSyntTextRange> TSyntaxMemo::SyncEditRanges() const {
    QVector<TSyntTextRange> ranges;
    for (const TSyntTextRange& r : IndicatorRuns(kIndicatorSyncRange)) {
        const int s = CharPos(r.Start);
        ranges.push_back({s, CharPos(r.Start + r.Length) - s});
    }
    return ranges;
}

bool TSyntaxMemo::RemoveSyncEditRangeEndingOn(int line) {
    bool removed = false;
    // The runs are collected before the first one is cleared, so clearing does not disturb the
    // loop. Every range that ends on the line is removed, not just the first.
    for (const TSyntTextRange& r : IndicatorRuns(kIndicatorSyncRange)) {
        const long endLine =
            SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(r.Start + r.Length));
        if (endLine != line)
            continue;
        SendScintilla(SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kIndicatorSyncRange));
        SendScintilla(SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(r.Start),
                      static_cast<long>(r.Length));
        removed = true;
    }
    UpdateSyncMarkers();
    return removed;
}

int TSyntaxMemo::SyncSelectionMarkerLine() const {
    if (!hasSelectedText())
        return -1;
    return static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETSELECTIONEND)));
}

// With a selection, a click turns it into a synchronous range, but only on the line where the
// selection ends, which is where its marker stands. Without one, a click removes the ranges ending
// on that line. The result tells whether the click did anything.
bool TSyntaxMemo::SyncEditGutterClick(int line) {
    if (hasSelectedText()) {
        if (SyncSelectionMarkerLine() != line)
            return false;
        AddSyncEditRange(SelStart(), SelLength());
        // The selection is dropped once it has become a range, so a second click on the line
        // removes the range instead of adding it again.
        SetSelection(SelStart() + SelLength(), 0);
        UpdateSyncMarkers();
        return true;
    }
    return RemoveSyncEditRangeEndingOn(line);
}

void TSyntaxMemo::UpdateSyncMarkers() {
    // Both kinds of marker are taken away and set anew from the selection and the indicator, so
    // nothing is left on a line where a selection or range used to end.
    markerDeleteAll(kMarkerSyncSelection);
    markerDeleteAll(kMarkerSyncRangeEnd);
    const int selLine = SyncSelectionMarkerLine();
    if (selLine >= 0) {
        EnsureMarkerPicture(kMarkerSyncSelection);
        markerAdd(selLine, kMarkerSyncSelection);
    }
    const QVector<TSyntTextRange> ranges = IndicatorRuns(kIndicatorSyncRange);
    if (!ranges.isEmpty())
        EnsureMarkerPicture(kMarkerSyncRangeEnd);
    for (const TSyntTextRange& r : ranges)
        markerAdd(static_cast<int>(
                      SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(r.Start + r.Length))),
                  kMarkerSyncRangeEnd);
}

// Called for each change, once before and once after it. The call before notes the whole word
// around the place; the call after updates the line states and, if the change kept to word
// characters, plans the same change for the other occurrences. FSyncing is set during those
// replacements, so they neither start another round nor are tracked here.
void TSyntaxMemo::OnModified(int position, int type, const char* text, int length, int linesAdded, int line) {
    Q_UNUSED(line);
    Q_UNUSED(text);
    const bool before = type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
    const bool after = type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT);
    // The byte before is tested too, so that typing at the right edge counts as inside: for a
    // range over bytes 10 to 20, position 20 is accepted because of byte 19, and 21 is not.
    auto inSyncRange = [this](long pos) {
        return SendScintilla(SCI_INDICATORVALUEAT, static_cast<unsigned long>(kIndicatorSyncRange), pos) !=
                   0 ||
               (pos > 0 && SendScintilla(SCI_INDICATORVALUEAT,
                                         static_cast<unsigned long>(kIndicatorSyncRange), pos - 1) != 0);
    };
    auto bytes = [this](long a, long b) {
        // The pointer into Scintilla's text holds only until the text changes, so it is fetched
        // for each use and the bytes are copied into a string.
        const char* doc = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
        return QString::fromUtf8(doc + a, b - a);
    };
    if (before && !FSyncing) {
        // Forgets the word of an earlier change first, so that an edit outside a range cannot pick
        // it up afterwards.
        FSyncOldWordStart = -1;
        if (inSyncRange(position)) {
            // The text about to be inserted is not reported before it is there: it is checked after.
            const bool insert = type & SC_MOD_BEFOREINSERT;
            // A deletion that takes in anything but word characters would join or split words, so
            // it is not carried over.
            if (insert || IsWordText(bytes(position, position + length))) {
                // Deleting bytes 2 to 4 of "count" looks left from 2 and right from 4 and so notes
                // the whole word "count". With no word character on either side both ends are
                // equal and there is nothing to follow.
                const long ws =
                    SendScintilla(SCI_WORDSTARTPOSITION, static_cast<unsigned long>(position), 1L);
                const long we = SendScintilla(
                    SCI_WORDENDPOSITION,
                    static_cast<unsigned long>(type & SC_MOD_BEFOREINSERT ? position : position + length),
                    1L);
                if (we > ws) {
                    FSyncOldWord = bytes(ws, we);
                    FSyncOldWordStart = static_cast<int>(ws);
                }
            }
        }
        return;
    }
    if (!after)
        return;
    if (FTrackLineStates && !FSyncing) {
        const int first =
            static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
        for (int l = first + 1; l <= first + linesAdded; ++l)
            SetLineState(l, lsNew);
        if (LineState(first) != lsNew)
            SetLineState(first, lsModified);
    }
    if (FSyncing || FSyncOldWordStart < 0)
        return;
    // A blank, sign or line break typed into the word ends it as one word, so the other
    // occurrences are left alone.
    if ((type & SC_MOD_INSERTTEXT) && !IsWordText(bytes(position, position + length))) {
        FSyncOldWordStart = -1;
        return;
    }
    // The start noted before the change is still right, because the change happened at or after
    // it. Only the end of the word has moved.
    const long ws = FSyncOldWordStart;
    FSyncOldWordStart = -1;
    const long we = SendScintilla(SCI_WORDENDPOSITION, static_cast<unsigned long>(ws), 1L);
    FPendingSync.Active = true;
    FPendingSync.OldWord = FSyncOldWord;
    FPendingSync.WordStart = static_cast<int>(ws);
    FPendingSync.Range = {static_cast<int>(we), 0};
    // Scintilla allows no change while it reports one: the other occurrences follow at once after.
    QTimer::singleShot(0, this, &TSyntaxMemo::RunPendingSync);
}

void TSyntaxMemo::RunPendingSync() {
    if (!FPendingSync.Active)
        return;
    FPendingSync.Active = false;
    const long ws = FPendingSync.WordStart;
    const long we = SendScintilla(SCI_WORDENDPOSITION, static_cast<unsigned long>(ws), 1L);
    const char* doc = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    const QByteArray oldWord = FPendingSync.OldWord.toUtf8();
    // Copied because the replacements below make the pointer useless. If the whole word was
    // deleted this is empty, and the other occurrences are then deleted as well.
    const QByteArray newWord = QByteArray(doc + ws, we - ws);
    if (oldWord == newWord || oldWord.isEmpty())
        return;
    TSyntTextRange range{-1, 0};
    // Both edges count as inside, so a word starting at the very end of a range still belongs to
    // it.
    for (const TSyntTextRange& r : IndicatorRuns(kIndicatorSyncRange))
        if (ws >= r.Start && ws <= r.Start + r.Length)
            range = r;
    if (range.Start < 0)
        return;
    // Whole-word occurrences of the old word in the range, other than the word just edited.
    QVector<long> hits;
    const QByteArray all(doc + range.Start, range.Length);
    for (qsizetype at = all.indexOf(oldWord); at >= 0; at = all.indexOf(oldWord, at + 1)) {
        const long pos = range.Start + at;
        if (pos == ws)
            continue;
        const long s = SendScintilla(SCI_WORDSTARTPOSITION, static_cast<unsigned long>(pos), 1L);
        const long e = SendScintilla(SCI_WORDENDPOSITION, static_cast<unsigned long>(pos), 1L);
        // Both ends must agree with the word limits: a search for "count" also hits "counter", but
        // the word there ends two bytes later, so it is refused. Hits inside the word just edited
        // are left out too.
        if (s == pos && e == pos + oldWord.size() && !(pos >= ws && pos < we))
            hits.push_back(pos);
    }
    if (hits.isEmpty())
        return;
    // Scintilla reports the replacements while they are being made, so the flag must be up before
    // the first one and come down only after the last.
    FSyncing = true;
    beginUndoAction();
    // From last to first, so that the byte positions of the hits still to come stay correct when
    // the new word has another length.
    for (auto it = hits.crbegin(); it != hits.crend(); ++it) {
        SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(*it),
                      static_cast<long>(*it + oldWord.size()));
        SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(newWord.size()), newWord.constData());
        // OnModified leaves out line states while FSyncing is set, so the changed lines are marked
        // here by the same rule: a new line stays new.
        if (FTrackLineStates) {
            const int l =
                static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(*it)));
            if (LineState(l) != lsNew)
                SetLineState(l, lsModified);
        }
    }
    endUndoAction();
    FSyncing = false;
    UpdateSyncMarkers();
}

// Follows the mode the editor is set to, not the breaks already in the text, which may be mixed.
QString TSyntaxMemo::LineBreakText() const {
    switch (eolMode()) {
    case QsciScintilla::EolWindows:
        return QStringLiteral("\r\n");
    case QsciScintilla::EolMac:
        return QStringLiteral("\r");
    default:
        return QStringLiteral("\n");
    }
}
