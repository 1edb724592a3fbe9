/*
 * Turns the tokens of a shared analyzer into the styles of one QScintilla editor. styleText backs
 * up to a token boundary with SafeStart, reads tokens from there and leaves in the line states
 * what the next SafeStart call reads. Colours and fonts take another path: a new analyzer, editor
 * colour or font leads to PushStyles, which sends the values worked out from the analyzer's styles
 * and the editor's own settings.
 */
#include "Platform/Editor/SyntLexer.h"

#include "Platform/Editor/SyntAnalyzer.h"

#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>

namespace {
using Sci = QsciScintillaBase;
}

TSyntLexer::TSyntLexer(QObject* parent) : QsciLexerCustom(parent) {}

void TSyntLexer::SetAnalyzer(TSyntAnalyzer* analyzer) {
    if (analyzer == FAnalyzer)
        return;
    disconnect(FStylesConnection);
    disconnect(FRulesConnection);
    disconnect(FDestroyedConnection);
    FAnalyzer = analyzer;
    if (analyzer) {
        FStylesConnection = connect(analyzer, &TSyntAnalyzer::StylesChanged, this, [this] {
            PushStyles();
            emit SpecialStylesChanged();
        });
        FRulesConnection = connect(analyzer, &TSyntAnalyzer::RulesChanged, this, &TSyntLexer::Restyle);
        // Qt clears a QPointer before it emits destroyed, so FAnalyzer is already null here and
        // the calls fall back to the editor's own colours and font.
        FDestroyedConnection = connect(analyzer, &QObject::destroyed, this, [this] {
            PushStyles();
            emit SpecialStylesChanged();
            Restyle();
        });
    }
    PushStyles();
    emit SpecialStylesChanged();
    Restyle();
}

void TSyntLexer::SetEditorColors(const QColor& background, const QColor& text) {
    if (background == FEditorBackground && text == FEditorText)
        return;
    FEditorBackground = background;
    FEditorText = text;
    // Only the look of the style numbers changes, not the number each character has, so no Restyle
    // is needed.
    PushStyles();
}

void TSyntLexer::SetEditorFont(const QFont& font) {
    FEditorFont = font;
    PushStyles();
}

QString TSyntLexer::description(int style) const {
    return style >= 0 && style < ssCurrentBlock ? SyntStyleName(style) : QString();
}

QColor TSyntLexer::defaultColor(int style) const {
    if (FAnalyzer && style >= 0 && style < ssStyleCount) {
        const QColor c = FAnalyzer->Style(style).TextColor;
        if (c.isValid())
            return c;
    }
    return FEditorText;
}

QColor TSyntLexer::defaultPaper(int style) const {
    if (FAnalyzer && style >= 0 && style < ssStyleCount) {
        const QColor c = FAnalyzer->Style(style).BgColor;
        if (c.isValid())
            return c;
    }
    return FEditorBackground;
}

QFont TSyntLexer::defaultFont(int style) const {
    if (!FAnalyzer)
        return FEditorFont ? *FEditorFont : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Traits such as bold or italic stay as the analyzer gives them; the editor font then replaces
    // only family and size.
    QFont f = FAnalyzer->StyleFont(style >= 0 && style < ssStyleCount ? style : ssDefault);
    if (FEditorFont) {
        f.setFamilies(FEditorFont->families());
        f.setFamily(FEditorFont->family());
        if (FEditorFont->pointSizeF() > 0)
            f.setPointSizeF(FEditorFont->pointSizeF());
        else if (FEditorFont->pixelSize() > 0)
            f.setPixelSize(FEditorFont->pixelSize());
    }
    return f;
}

void TSyntLexer::PushStyles() {
    // The editor listens to these signals and sets the Scintilla styles from color()/paper()/font().
    for (int s = 0; s < ssCurrentBlock; ++s) {
        emit colorChanged(color(s), s);
        emit paperChanged(paper(s), s);
        emit fontChanged(font(s), s);
    }
    // STYLE_DEFAULT is Scintilla's own base style, outside the analyzer's numbering, so it is sent
    // separately with the values of ssDefault.
    emit colorChanged(color(ssDefault), QsciScintillaBase::STYLE_DEFAULT);
    emit paperChanged(paper(ssDefault), QsciScintillaBase::STYLE_DEFAULT);
    emit fontChanged(font(ssDefault), QsciScintillaBase::STYLE_DEFAULT);
}

int TSyntLexer::SafeStart(int start) const {
    QsciScintilla* ed = editor();
    long line = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    while (line > 0 && ed->SendScintilla(Sci::SCI_GETLINESTATE, static_cast<unsigned long>(line)) != 0)
        --line;
    return static_cast<int>(ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)));
}

void TSyntLexer::styleText(int start, int end) {
    QsciScintilla* ed = editor();
    if (!ed)
        return;
    const qsizetype length = ed->SendScintilla(Sci::SCI_GETLENGTH);
    end = static_cast<int>(std::min<qsizetype>(end, length));
    start = SafeStart(start);
    if (start >= end)
        return;
    startStyling(start);
    if (!FAnalyzer) {
        setStyling(end - start, ssDefault);
        return;
    }
    // The analyzer gets the length of the whole text, not end, so the last token may run past end
    // and is then styled in full. Each token needs a Length above 0, or the loop would not
    // advance.
    const char* text = reinterpret_cast<const char*>(ed->SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
    const long lineCount = ed->SendScintilla(Sci::SCI_GETLINECOUNT);
    long line = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    qsizetype nextLineStart = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    auto setLineState = [&](long l, int state) {
        if (ed->SendScintilla(Sci::SCI_GETLINESTATE, static_cast<unsigned long>(l)) != state)
            ed->SendScintilla(Sci::SCI_SETLINESTATE, static_cast<unsigned long>(l), static_cast<long>(state));
    };

    qsizetype pos = start;
    qsizetype runStart = start;
    int runStyle = -1;
    while (pos < end) {
        const TSyntToken t = FAnalyzer->NextToken(text, length, pos);
        const qsizetype tokenEnd = pos + t.Length;
        // Every line start the token covers records whether it lies inside the token; the line
        // start right after it is a boundary, so the next pass may begin there.
        while (line < lineCount && nextLineStart <= tokenEnd) {
            // For a token from 10 to 30 with line starts at 10, 18 and 30, the states become 0, 1
            // and 0.
            if (nextLineStart >= pos)
                setLineState(line, nextLineStart > pos && nextLineStart < tokenEnd ? 1 : 0);
            ++line;
            nextLineStart = line < lineCount ? ed->SendScintilla(Sci::SCI_POSITIONFROMLINE,
                                                                 static_cast<unsigned long>(line))
                                             : length + 1;
        }
        // Neighbouring tokens of one style go out as a single run: lengths 4, 1 and 6 with styles
        // 3, 3 and 5 give setStyling(5, 3) here and setStyling(6, 5) after the loop.
        if (t.Style != runStyle) {
            if (runStyle >= 0)
                setStyling(static_cast<int>(pos - runStart), runStyle);
            runStart = pos;
            runStyle = t.Style;
        }
        pos = tokenEnd;
    }
    if (runStyle >= 0)
        setStyling(static_cast<int>(pos - runStart), runStyle);
}

void TSyntLexer::Restyle() {
    if (QsciScintilla* ed = editor())
        ed->recolor();
}
