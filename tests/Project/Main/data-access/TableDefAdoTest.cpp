// The table-definition model in its two ADO modes, where a workbook is opened through the
// workbook provider and each sheet read as a table whose first row names the columns; and the
// choice of that provider.
#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Workbook/WorkbookWriter.h"
#include "Project/Main/data-access/CheckExcelVersion.h"
#include "tests/Project/Main/data-access/TableDefTestSupport.h"

#include <QFile>
#include <vector>

namespace {
using namespace TableDefTest;

// A sheet's rows from A1, the first one the headings; an empty text writes no cell, so a row of
// empty texts is a blank row of the sheet.
using TSheetRows = std::vector<QStringList>;

void WriteWorkbook(const QString& file, const std::vector<std::pair<QString, TSheetRows>>& sheets) {
    TWorkbookWriter w(file);
    for (const auto& [name, rows] : sheets) {
        const int s = w.AddSheet(name);
        for (size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].isEmpty())
                    w.WriteText(s, c, int(r), rows[r][c]);
    }
    w.Save();
}

TKeys AdoKeys(const char* mode, const QString& file, const QString& listSheet = "一覧") {
    return {
        {"TableDefMode", mode},           {"TableDefFileName", file}, {"TableListSheetName", listSheet},
        {"SchemaColName", "スキーマ"},    {"TableColName", "物理名"}, {"TableJapaneseColName", "論理名"},
        {"TabeleCommentColName", "備考"}, {"FieldColName", "列名"},   {"FieldJapaneseColName", "論理列名"},
        {"FieldCommentColName", "説明"}};
}

// tdAdo: a list sheet and a sheet per table, found by the physical name or else by the Japanese
// one. a_table's sheet has no Japanese-name column, so its rows keep an empty Japanese name.
void WriteAdoWorkbook(const QString& file) {
    WriteWorkbook(file, {{"一覧",
                          {{"スキーマ", "物理名", "論理名", "備考"},
                           {"dbo", "m_customer", "顧客マスタ", "得意先の一覧"},
                           {"", "", "", "名前のない行"},
                           {"", "m_order", "受注", ""},
                           {"", "m_nosheet", "シートなし", ""},
                           {"", "", "論理名だけ", ""},
                           {"", "a_table", "表A", ""},
                           {"", "b_table", "表B", ""},
                           {"x", "M_CUSTOMER", "重複", "後の行"}}},
                         {"m_customer",
                          {{"列名", "論理列名", "説明"},
                           {"id", "顧客ID", "主キー"},
                           {"upd_date", "", "論理名が空なので飛ばす"},
                           {"name", "顧客名", ""}}},
                         {"受注", {{"説明", "論理列名", "列名"}, {"", "受注番号", "order_no"}}},
                         {"a_table", {{"列名", "説明"}, {"code", "Aのコード"}}},
                         {"b_table", {{"列名", "論理列名"}, {"code", "コード"}}}});
}

class TableDefAdoTest : public TableDefModelTest {};

TEST_F(TableDefAdoTest, AListSheetAndASheetPerTable) {
    WriteAdoWorkbook(Path("settings/defs.xlsx"));
    // Sheet names do not depend on case, so M_CUSTOMER takes its columns from m_customer's sheet.
    // A relative name: found beside the settings file.
    Model.ReadTableDefFromExcel(&Connection(AdoKeys("tdAdo", " defs.xlsx ")));
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join("\n").toStdString();
    ASSERT_TRUE(Model.JapaneseModeEnabled());
    EXPECT_FALSE(Model.ADOCntExcel().Connected());
    EXPECT_EQ(
        Rows(Model.ExcelTableListClt()),
        (TRows{"0|dbo|m_customer|顧客マスタ|得意先の一覧", "1||m_order|受注|", "2||m_nosheet|シートなし|",
               "3|||論理名だけ|", "4||a_table|表A|", "5||b_table|表B|", "6|x|M_CUSTOMER|重複|後の行"}));
    EXPECT_EQ(Rows(Model.ExcelFeildListClt()),
              (TRows{"3|a_table|表A|code||Aのコード", "4|b_table|表B|code|コード|",
                     "0|m_customer|顧客マスタ|id|顧客ID|主キー", "5|M_CUSTOMER|重複|id|顧客ID|主キー",
                     "1|m_customer|顧客マスタ|name|顧客名|", "6|M_CUSTOMER|重複|name|顧客名|",
                     "2|m_order|受注|order_no|受注番号|"}));

    EXPECT_EQ(Model.GetJapaneseTableName("M_Customer"), "顧客マスタ");
    EXPECT_EQ(Model.GetSchemaName("M_CUSTOMER"), "dbo");
    EXPECT_EQ(Model.GetTableCommnet("m_nosheet"), QString());
    QString table, column, comment;
    EXPECT_TRUE(Model.GetFieldInfo("M_ORDER", "Order_No", table, column, comment));
    EXPECT_EQ(table + u'/' + column + u'/' + comment, "受注/受注番号/");
    // a_table's own row has no Japanese name; the same column of b_table gives it, although
    // a_table's row comes first.
    EXPECT_TRUE(Model.GetFieldInfo("a_table", "CODE", table, column, comment));
    EXPECT_EQ(table + u'/' + column + u'/' + comment, "表A//Aのコード");
    EXPECT_EQ(Model.GetJapaneseFieldName("a_table", "CODE"), "コード");
    EXPECT_EQ(Model.GetJapaneseFieldName("m_nosheet", "name"), "顧客名");
    EXPECT_EQ(Model.GetJapaneseFieldName("m_customer", "upd_date"), QString());
    EXPECT_FALSE(Doc.Modified());
}

// tdAdo_1Sheet: one sheet, a row per column; a table is taken from the first row naming it
// (exactly, so a name in other case is another table row), its columns from every row.
TEST_F(TableDefAdoTest, OneSheetForEverything) {
    TSheetRows rows{{"物理名", "論理名", "スキーマ", "備考", "列名", "論理列名", "説明"}};
    for (int i = 0; i < 30; ++i)
        rows.push_back({"t_thirty", "三十列", "s", i == 0 ? "最初の行" : "後の行",
                        QStringLiteral("c%1").arg(i), QStringLiteral("列%1").arg(i), ""});
    rows.push_back({"T_THIRTY", "大文字", "", "", "x", "エックス", "大文字の表の列"});
    rows.push_back({"t_two", "二列", "", "", "c0", "二の列0", ""});
    rows.push_back({"t_two", "二列", "", "", "", "列名なし", ""});
    WriteWorkbook(Path("one.xlsx"), {{"定義", rows}});
    TKeys keys = AdoKeys("tdAdo_1Sheet", Path("one.xlsx"));
    // The older misspelt element names the sheet.
    keys.erase("TableListSheetName");
    keys["TabeleListSheetName"] = "定義";
    Model.ReadTableDefFromExcel(&Connection(keys));
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join("\n").toStdString();
    ASSERT_TRUE(Model.JapaneseModeEnabled());
    EXPECT_EQ(Rows(Model.ExcelTableListClt()),
              (TRows{"0|s|t_thirty|三十列|最初の行", "1||T_THIRTY|大文字|", "2||t_two|二列|"}));
    EXPECT_EQ(Model.ExcelFeildListClt().RecordCount(), 32);
    EXPECT_EQ(Model.GetJapaneseTableName("T_THIRTY"), "三十列");
    QString table, column, comment;
    EXPECT_TRUE(Model.GetFieldInfo("t_thirty", "C29", table, column, comment));
    EXPECT_EQ(table + u'/' + column, "三十列/列29");
    EXPECT_TRUE(Model.GetFieldInfo("t_thirty", "x", table, column, comment));
    EXPECT_EQ(table + u'/' + column + u'/' + comment, "大文字/エックス/大文字の表の列");
    EXPECT_EQ(Model.GetJapaneseFieldName("t_two", "c0"), "二の列0");
    // COLUMN_NO counts the rows taken over the sheet.
    Model.ExcelFeildListClt().SetIndexName("ExcelFeildListCltIndex1");
    Model.ExcelFeildListClt().Last();
    EXPECT_EQ(Model.ExcelFeildListClt().FieldByName("COLUMN_NO")->AsInteger(), 31);
}

// The blank rows of a sheet are counted over the whole sheet: the list (and a column sheet) ends
// at its 101st blank row, wherever the blank rows stand. Here 60 stand between the first and the
// second row and the rest between the second and the third.
TEST_F(TableDefAdoTest, TheHundredAndFirstBlankRowEndsASheet) {
    for (int blanks : {99, 100, 101}) {
        SCOPED_TRACE(blanks);
        TSheetRows list{{"物理名", "論理名"}}, columns{{"列名", "論理列名"}};
        auto spread = [&](TSheetRows& rows, const QString& prefix) {
            rows.push_back({prefix + "1", "一"});
            rows.insert(rows.end(), 60, QStringList{"", ""});
            rows.push_back({prefix + "2", "二"});
            rows.insert(rows.end(), size_t(blanks - 60), QStringList{"", ""});
            rows.push_back({prefix + "3", "三"});
        };
        spread(list, "t");
        spread(columns, "c");
        const QString file = Path(QStringLiteral("blanks%1.xlsx").arg(blanks));
        WriteWorkbook(file, {{"一覧", list}, {"t1", columns}});
        Model.ReadTableDefFromExcel(&Connection(AdoKeys("tdAdo", file)));
        const bool third = blanks <= 100;
        EXPECT_EQ(Model.ExcelTableListClt().RecordCount(), third ? 3 : 2);
        EXPECT_EQ(Model.GetJapaneseTableName("t3"), third ? "三" : "");
        EXPECT_EQ(Model.ExcelFeildListClt().RecordCount(), third ? 3 : 2);
        EXPECT_EQ(Model.GetJapaneseFieldName("t1", "c3"), third ? "三" : "");
    }
}

// A path holding ';', '=' and quotes names its file: nothing in it becomes an attribute of the
// connection string.
TEST_F(TableDefAdoTest, AFilePathCannotAddConnectionAttributes) {
    const QString folder = Path("a;Extended Properties=text;HDR=No");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/it's \"defs\"; x=1.xlsx";
    WriteAdoWorkbook(file);
    const QString cs = MakeExcelConnectionString(file);
    EXPECT_EQ(AdoConnectionStringValue(cs, "Data Source"), file);
    EXPECT_EQ(AdoConnectionStringValue(cs, "Extended Properties"), ExcelOleDbExtendedProperties());
    EXPECT_EQ(AdoConnectionStringValue(cs, "Persist Security Info"), "False");
    Model.ReadTableDefFromExcel(&Connection(AdoKeys("tdAdo", file)));
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join("\n").toStdString();
    EXPECT_EQ(Model.GetJapaneseFieldName("m_customer", "id"), "顧客ID");
}

struct TAdoFailureCase {
    const char* Name;
    const char* Mode;
    QString File; // under the test folder; "" keeps the good workbook
    QString ListSheet;
    QStringList Shown;
};
void PrintTo(const TAdoFailureCase& c, std::ostream* os) {
    *os << c.Name;
}

class TableDefAdoFailure : public TableDefModelTest, public ::testing::WithParamInterface<TAdoFailureCase> {};

// A read that cannot get the table list tells the user (the provider's error, then a warning)
// unless the workbook is simply missing; either way nothing stays defined and the workbook
// connection is closed.
TEST_P(TableDefAdoFailure, TellsTheUserAndLeavesNothingDefined) {
    const TAdoFailureCase& c = GetParam();
    WriteAdoWorkbook(Path("defs.xlsx"));
    {
        QFile bad(Path("bad.xlsx"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("PK\x03\x04 this is no workbook");
    }
    Model.ReadTableDefFromExcel(&Connection(AdoKeys(c.Mode, Path("defs.xlsx"))));
    ASSERT_TRUE(Model.JapaneseModeEnabled());

    for (int i = 0; i < c.Shown.size(); ++i)
        ScriptedDialogs().ExpectMessage(mrOk);
    Model.ReadTableDefFromExcel(&Connection(AdoKeys(c.Mode, Path(c.File), c.ListSheet)));
    QStringList kinds;
    for (const TShownDialog& d : ScriptedDialogs().Shown())
        kinds << (d.DlgType == TMsgDlgType::mtError ? QStringLiteral("error")
                                                    : QStringLiteral("warning:") + d.Text);
    EXPECT_EQ(kinds, c.Shown);
    ExpectNothingDefined(Model);
    EXPECT_FALSE(Model.ExcelTableListClt().Active());
    EXPECT_FALSE(Model.ADOCntExcel().Connected());
}

const QStringList kListFailed{"error", "warning:テーブル一覧の取得に失敗しました。"};

INSTANTIATE_TEST_SUITE_P(
    Modes, TableDefAdoFailure,
    ::testing::Values(TAdoFailureCase{"MissingWorkbook", "tdAdo", "none.xlsx", "一覧", {}},
                      TAdoFailureCase{"MissingWorkbookOneSheet", "tdAdo_1Sheet", "none.xlsx", "一覧", {}},
                      TAdoFailureCase{"NoListSheet", "tdAdo", "defs.xlsx", "ない", kListFailed},
                      TAdoFailureCase{"NoListSheetOneSheet", "tdAdo_1Sheet", "defs.xlsx", "ない",
                                      kListFailed},
                      TAdoFailureCase{"DamagedWorkbook", "tdAdo", "bad.xlsx", "一覧", kListFailed}),
    [](const ::testing::TestParamInfo<TAdoFailureCase>& info) { return std::string(info.param.Name); });

TEST(CheckExcelVersion, TheJetProviderWhenListedElseAce) {
    struct TCase {
        QStringList Names;
        const char *Provider, *Properties;
    } cases[] = {
        {{"MSDASQL", "Microsoft.Jet.OLEDB.4.0", "Microsoft.ACE.OLEDB.12.0"},
         "Microsoft.Jet.OLEDB.4.0",
         "Excel 8.0"},
        {{"microsoft.jet.oledb.4.0"}, "Microsoft.Jet.OLEDB.4.0", "Excel 8.0"},
        {{"MSDASQL", "Microsoft.ACE.OLEDB.12.0"}, "Microsoft.ACE.OLEDB.12.0", "Excel 12.0"},
        {{"Microsoft.Jet.OLEDB.3.51"}, "Microsoft.ACE.OLEDB.12.0", "Excel 12.0"},
        {{}, "Microsoft.ACE.OLEDB.12.0", "Excel 12.0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Names.join(',').toStdString());
        QString provider, properties;
        ChooseExcelOleDbProvider(c.Names, provider, properties);
        EXPECT_EQ(provider, c.Provider);
        EXPECT_EQ(properties, c.Properties);
    }
    // This layer's enumeration lists the Jet provider; the choice is kept for the process.
    QString provider;
    GetExcelOleDbProvider(provider);
    EXPECT_EQ(provider, "Microsoft.Jet.OLEDB.4.0");
    EXPECT_EQ(ExcelOleDbExtendedProperties(), "Excel 8.0");
    provider.clear();
    GetExcelOleDbProvider(provider);
    EXPECT_EQ(provider, "Microsoft.Jet.OLEDB.4.0");
}

} // namespace
