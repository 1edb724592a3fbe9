// Bookmarks, line states, comments, indents, zoom, state and synchronous editing of the editor.
#include "Platform/Editor/SyntaxMemo.h"

#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

TEST(SyntaxMemoBookmarkTest, EachBookmarkHoldsOneLine) {
    TSyntaxMemo memo;
    memo.SetText(QStringLiteral("a\nb\nc\nd"));
    memo.SetCaretPos(QPoint(0, 1));
    // ToggleBookmark works on the caret line and has three outcomes: an unset bookmark is put
    // there, one on another line moves there, and one already there is removed.
    memo.ToggleBookmark(3);
    EXPECT_EQ(memo.BookmarkLine(3), 1);
    memo.SetCaretPos(QPoint(0, 2));
    memo.ToggleBookmark(3);
    EXPECT_EQ(memo.BookmarkLine(3), 2) << "moved, not doubled";
    memo.ToggleBookmark(3);
    EXPECT_EQ(memo.BookmarkLine(3), -1) << "toggled off on its own line";
    memo.SetBookmark(0, 3);
    memo.SetBookmark(9, 3);
    memo.SetCaretPos(QPoint(0, 0));
    ASSERT_TRUE(memo.GotoBookmark(9));
    EXPECT_EQ(memo.CaretPos().y(), 3);
    EXPECT_EQ(memo.BookmarkLine(0), 3);
    EXPECT_FALSE(memo.GotoBookmark(5));
    EXPECT_EQ(TSyntaxMemo::BookmarkHint(7), QStringLiteral("Bookmark 7"));
}

TEST(SyntaxMemoLineStateTest, TypingMarksLinesAndSavingTurnsThemSaved) {
    TSyntaxMemo memo;
    // Tracking is off while the text is loaded, so the loaded lines start as lsNone instead of
    // counting as edits.
    memo.SetTrackLineStates(false);
    memo.SetText(QStringLiteral("one\ntwo\nthree"));
    memo.SetTrackLineStates(true);
    EXPECT_EQ(memo.LineState(0), lsNone);
    memo.SetCaretPos(QPoint(3, 0));
    memo.insert(QStringLiteral("!"));
    EXPECT_EQ(memo.LineState(0), lsModified);
    EXPECT_EQ(memo.LineState(1), lsNone);
    memo.SetCaretPos(QPoint(3, 1));
    memo.SetSelText(QStringLiteral("\nnew line"));
    EXPECT_EQ(memo.LineState(2), lsNew);
    memo.MarkLinesSaved();
    EXPECT_EQ(memo.LineState(0), lsSaved);
    EXPECT_EQ(memo.LineState(2), lsSaved);
    EXPECT_EQ(memo.LineState(3), lsNone);
}

struct TCommentCase {
    const char* Name;
    const char16_t* Text;
    int SelFrom, SelLength;
    const char16_t* Expected;
};

class SyntaxMemoCommentTest : public testing::TestWithParam<TCommentCase> {};

TEST_P(SyntaxMemoCommentTest, TogglesByTheFirstLine) {
    const TCommentCase& c = GetParam();
    TSyntaxMemo memo;
    memo.SetText(QString::fromUtf16(c.Text));
    memo.SetSelection(c.SelFrom, c.SelLength);
    memo.ToggleLineComment();
    EXPECT_EQ(memo.Text(), QString::fromUtf16(c.Expected));
}

// The first line touched decides for the whole block. If it has no comment mark, "--" is added
// throughout, so an existing "--FROM T" becomes "----FROM T"; if it has one, the marks go and the
// indent before them stays. A selection from 0 to 4 in "a\nb\nc" ends at the start of "c", which
// is left alone.
const TCommentCase kCommentCases[] = {
    {"CaretLineGetsComment", u"SELECT 1\nFROM T", 2, 0, u"--SELECT 1\nFROM T"},
    {"SelectionGetsComments", u"SELECT 1\nFROM T\nWHERE", 2, 8, u"--SELECT 1\n--FROM T\nWHERE"},
    {"CommentedFirstLineUncomments", u"  --SELECT 1\n--FROM T", 0, 15, u"  SELECT 1\nFROM T"},
    {"MixedFollowsFirst", u"SELECT 1\n--FROM T", 0, 12, u"--SELECT 1\n----FROM T"},
    {"SelectionEndingAtLineStartLeavesThatLine", u"a\nb\nc", 0, 4, u"--a\n--b\nc"},
};
INSTANTIATE_TEST_SUITE_P(Cases, SyntaxMemoCommentTest, testing::ValuesIn(kCommentCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SyntaxMemoIndentTest, BlockIndentAndUnindentByWidth) {
    TSyntaxMemo memo;
    memo.SetText(QStringLiteral("a\nb\nc"));
    memo.SetSelection(0, 3);
    memo.BlockIndent(5);
    EXPECT_EQ(memo.Text(), QStringLiteral("     a\n     b\nc"));
    memo.SetSelection(0, 13);
    memo.BlockUnindent(5);
    EXPECT_EQ(memo.Text(), QStringLiteral("a\nb\nc"));
}

TEST(SyntaxMemoZoomTest, CtrlWheelZoomsByATenthRounded) {
    TSyntaxMemo memo;
    memo.SetZoomPercent(100);
    auto wheel = [&](int delta) {
        // 120 is one notch of a usual wheel. A notch multiplies or divides by 1.1, so 110 goes to
        // 121 and not 120, and 121 / 1.1 leads back to 110.
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
        // A scroll area gets its wheel events through the viewport. sendEvent returns only after
        // delivery, so the zoom can be read at once.
        QApplication::sendEvent(memo.viewport(), &e);
    };
    wheel(120);
    EXPECT_EQ(memo.ZoomPercent(), 110);
    wheel(120);
    EXPECT_EQ(memo.ZoomPercent(), 121);
    wheel(-120);
    EXPECT_EQ(memo.ZoomPercent(), 110);
}

TEST(SyntaxMemoStateTest, SaveAndLoadRestoreCaretSelectionAndBookmarks) {
    TSyntaxMemo memo;
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("行 %1\n").arg(i);
    memo.SetText(text);
    memo.resize(300, 200);
    memo.SetSelection(30, 12);
    memo.SetBookmark(2, 50);
    memo.SetBookmark(7, 120);
    memo.SetZoomPercent(130);
    memo.SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 40UL);
    const TSyntEditorState saved = memo.SaveState();
    EXPECT_EQ(TSyntEditorState::FromString(saved.ToString()), saved);

    TSyntaxMemo other;
    other.resize(300, 200);
    other.SetText(text);
    other.LoadState(TSyntEditorState::FromString(saved.ToString()));
    EXPECT_EQ(other.SelStart(), 30);
    EXPECT_EQ(other.SelLength(), 12);
    EXPECT_EQ(other.BookmarkLine(2), 50);
    EXPECT_EQ(other.BookmarkLine(7), 120);
    EXPECT_EQ(other.BookmarkLine(0), -1);
    EXPECT_EQ(other.ZoomPercent(), 130);
    EXPECT_EQ(other.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), 40);
}

TEST(SyntaxMemoStateTest, MalformedStateTextGivesDefaults) {
    // Bad parts fall back one by one: x is no number, so Caret is 0; 9999 is cut to the limit of
    // 500; "a" leaves bookmark 0 unset, while the 3 after it still reaches bookmark 1.
    const TSyntEditorState s =
        TSyntEditorState::FromString(QStringLiteral("Caret=x;Zoom=9999;Bookmarks=a,3;;junk"));
    EXPECT_EQ(s.Caret, 0);
    EXPECT_EQ(s.ZoomPercent, 500);
    EXPECT_EQ(s.Bookmarks.value(0), -1);
    EXPECT_EQ(s.Bookmarks.value(1), 3);
}

TEST(SyntaxMemoSyncEditTest, EditingOneOccurrenceChangesTheOthersInTheRange) {
    TSyntaxMemo memo;
    memo.SetText(QStringLiteral("SELECT id, id + 1\nFROM T WHERE id > 0\nid"));
    const int rangeLength = QStringLiteral("SELECT id, id + 1\nFROM T WHERE id > 0").size();
    memo.SetSelection(0, rangeLength);
    EXPECT_EQ(memo.SyncSelectionMarkerLine(), 1);
    // The marker stands on the line where the selection ends, and a click there turns the
    // selection into a range for synchronous editing.
    ASSERT_TRUE(memo.SyncEditGutterClick(1));
    ASSERT_EQ(memo.SyncEditRanges().size(), 1);
    // Type "x" at the end of the first "id".
    memo.SetCaretPos(QPoint(9, 0));
    memo.insert(QStringLiteral("x"));
    // Work that the edit has left to the event loop must be done before the text is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(memo.Text(), QStringLiteral("SELECT idx, idx + 1\nFROM T WHERE idx > 0\nid"))
        << "the id after the range stays";
    // Without a selection, a click on the line where the range ends removes it.
    memo.SetSelection(0, 0);
    EXPECT_TRUE(memo.SyncEditGutterClick(1));
    EXPECT_TRUE(memo.SyncEditRanges().isEmpty());
}

} // namespace
