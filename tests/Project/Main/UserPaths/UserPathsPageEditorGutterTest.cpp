// The SQL editor of a table page opened from the table list, as the user sees it: a bookmark set
// with the key command shows its picture in the bookmark band (the picture is made when the first
// bookmark is set).
#include "UserPathFixture.h"

#include "Platform/Editor/SyntaxMemo.h"
#include "Project/Main/workspace/editor/FrameSql.h"

namespace {

using namespace user_paths;
using Sci = QsciScintillaBase;

class PageEditorGutterUserPath : public UserPath {};

INSTANTIATE_TEST_SUITE_P(All, PageEditorGutterUserPath, ::testing::ValuesIn(UserCases()), UserCaseName);

TEST_P(PageEditorGutterUserPath, ABookmarkSetInTheOpenedPagesEditorShowsItsPicture) {
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    w->resize(1000, 700);
    w->show();
    Settle();
    TFormDataSet* page = OpenTable(*w, QStringLiteral("部署"));
    ASSERT_NE(page, nullptr);
    page->PnlMainShow();
    Settle();
    TSyntaxMemo* editor = page->FrSql->Editor1;
    ASSERT_TRUE(editor->isVisible());
    ASSERT_TRUE(editor->OnCommand);
    EXPECT_TRUE(editor->OnCommand(203)); // bookmark 3 on the caret's line
    EXPECT_EQ(editor->BookmarkLine(3), editor->CaretPos().y());
    const long symbol = editor->SendScintilla(
        Sci::SCI_MARKERSYMBOLDEFINED, static_cast<unsigned long>(TSyntaxMemo::kBookmarkMarkerFirst + 3));
    EXPECT_TRUE(symbol == Sci::SC_MARK_PIXMAP || symbol == Sci::SC_MARK_RGBAIMAGE) << symbol;
}

} // namespace
