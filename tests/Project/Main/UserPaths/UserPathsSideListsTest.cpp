// The user paths of a page's side lists (its own field list, and the filter list on its filter
// tab), which the page makes when they are first shown: what they show then is what they would
// have shown had they been there from the start (the page's table and its columns, the fields of
// the open result, the conditions' "有効" the open carried over), on SQLite and PostgreSQL,
// asynchronously and synchronously, from a table page and from an SQL page.
#include "Platform/Grid/GridBandedView.h"
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/workspace/ui/FilterListUnit.h"
#include "UserPathFixture.h"

namespace {

using namespace user_paths;

class UserPathSideLists : public UserPath {
protected:
    // A grid's rows, the named column's text of each.
    static QStringList ColumnTexts(TGridBandedTableView* view, const QString& field) {
        QStringList out;
        TDataSetModel* m = view ? view->Controller()->Model() : nullptr;
        if (!m)
            return out;
        int col = -1;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->FieldAt(c) && m->FieldAt(c)->FieldName() == field)
                col = c;
        for (int r = 0; col >= 0 && r < m->rowCount(); ++r)
            out << m->index(r, col).data().toString();
        return out;
    }
    static QStringList Folded(QStringList l) {
        for (QString& s : l)
            s = s.toLower();
        return l;
    }
};

TEST_P(UserPathSideLists, ATablePagesListsShowItsTableWhenFirstShown) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->FrFieldList);
    w->show();
    Settle();
    // The conditions are on in the window's list when the table opens: the page's list takes that.
    w->FrFieldList->ActJyoukeinOn->SetChecked(true);
    TFormDataSet* page = OpenTable(*w, QStringLiteral("社員"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    ASSERT_EQ(Ds(*page)->RecordCount(), 2);
    // The window's list changes afterwards; the page's keeps what the open gave it.
    w->FrFieldList->ActJyoukeinOn->SetChecked(false);

    page->ActTabField->Update();
    ASSERT_TRUE(page->ActTabField->Visible());
    ASSERT_TRUE(page->ActTabField->Execute());
    Settle();
    TFrameFieldList* fields = page->FrFieldList;
    ASSERT_TRUE(fields);
    EXPECT_TRUE(fields->isVisible());
    EXPECT_TRUE(page->ActTabField->Checked());
    EXPECT_EQ(fields->TableIndex(), TableIndex(*w, QStringLiteral("社員")));
    EXPECT_EQ(
        Folded(ColumnTexts(fields->GrvField, QStringLiteral("COLUMN_NAME"))),
        (QStringList{QStringLiteral("社員番号"), QStringLiteral("氏名"), QStringLiteral("部署コード")}));
    EXPECT_TRUE(fields->ActJyoukeinOn->Checked());
    EXPECT_TRUE(page->FieldConditionOn());
    // The list's own field and index commands stay, as on any table page.
    EXPECT_TRUE(fields->ActTabField->Visible());

    ASSERT_TRUE(page->ActTabFilter->Execute());
    Settle();
    TFrameFilterList* filters = page->FrFiterList;
    ASSERT_TRUE(filters);
    EXPECT_TRUE(filters->isVisible());
    EXPECT_EQ(
        Folded(ColumnTexts(filters->GrvFilter, QStringLiteral("COLUMN_NAME"))),
        (QStringList{QStringLiteral("社員番号"), QStringLiteral("氏名"), QStringLiteral("部署コード")}));
    EXPECT_FALSE(filters->ActFlterOn->Checked());

    // Open again, now with the lists there: they follow the new open as before.
    TFormDataSet* again = OpenTable(*w, QStringLiteral("社員"));
    EXPECT_EQ(again, page);
    EXPECT_EQ(page->FrFiterList, filters);
    EXPECT_FALSE(page->FieldConditionOn());
    EXPECT_EQ(filters->FieldClt.RecordCount(), 3);
}

TEST_P(UserPathSideLists, AnSqlPagesFilterListListsTheResultWhenFirstShown) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    w->show();
    Settle();
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT 部署名, 部署コード FROM 部署 ORDER BY 部署コード")));
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    ASSERT_TRUE(page->ActTabFilter->Execute());
    Settle();
    TFrameFilterList* filters = page->FrFiterList;
    ASSERT_TRUE(filters);
    EXPECT_TRUE(filters->isVisible());
    EXPECT_TRUE(page->ActTabFilter->Checked());
    EXPECT_EQ(Folded(ColumnTexts(filters->GrvFilter, QStringLiteral("COLUMN_NAME"))),
              (QStringList{QStringLiteral("部署名"), QStringLiteral("部署コード")}));
    // A page of SQL has no table of its own: the field list's field and index commands are hidden.
    ASSERT_TRUE(page->FrFieldList);
    EXPECT_FALSE(page->FrFieldList->ActTabField->Visible());
    EXPECT_FALSE(page->FrFieldList->ActTabIndex->Visible());
    // Hiding the tab and running again: the list takes the new result's fields.
    ASSERT_TRUE(page->ActTabFilter->Execute());
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT 氏名 FROM 社員")));
    EXPECT_EQ(Folded(ColumnTexts(filters->GrvFilter, QStringLiteral("COLUMN_NAME"))),
              (QStringList{QStringLiteral("氏名")}));
}

INSTANTIATE_TEST_SUITE_P(Cases, UserPathSideLists, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
