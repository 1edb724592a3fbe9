// The table-definition model: what it reads in each workbook layout, its lookups, what it tells
// the user when the definitions cannot be read, and where it looks for the definition file.
#include "Platform/Workbook/WorkbookWriter.h"
#include "tests/Project/Main/data-access/TableDefTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <array>

namespace {
using namespace TableDefTest;

// The workbook of the list-sheet layout used by most tests: tables from row 3 (schema, name,
// Japanese name, remark in A-D); columns from row 5 of each table's sheet (name, Japanese name,
// remark in A-C).
//   m_customer  顧客マスタ: id 顧客ID, name 顧客名, upd_date (no Japanese name), tel (none)
//   m_order     受注: id 受注番号, upd_date 更新日, Tel 電話
//   M_CUSTOMER  重複: a second row with the same name in other case
void WriteListWorkbook(const QString& file, const QString& listSheet = "テーブル一覧") {
    TWorkbookWriter w(file);
    const int list = w.AddSheet(listSheet);
    const char* tables[][4] = {{"dbo", "m_customer", "顧客マスタ", "得意先の一覧"},
                               {"", "m_order", "受注", ""},
                               {"x", "M_CUSTOMER", "重複", "後の行"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            w.WriteText(list, c, 2 + r, QString::fromUtf8(tables[r][c]));
    auto columns = [&](const QString& sheetName, std::vector<std::array<const char*, 3>> rows) {
        const int s = w.AddSheet(sheetName);
        for (size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < 3; ++c)
                w.WriteText(s, c, 4 + int(r), QString::fromUtf8(rows[r][size_t(c)]));
    };
    columns("m_customer",
            {{"id", "顧客ID", "主キー"}, {"name", "顧客名", ""}, {"upd_date", "", ""}, {"tel", "", ""}});
    columns("m_order", {{"id", "受注番号", ""}, {"upd_date", "更新日", "最終更新"}, {"Tel", "電話", ""}});
    w.Save();
}

TKeys ListKeys(const QString& file) {
    return {
        {"TableDefMode", "tdFileList"}, {"TableDefFileName", file}, {"TableListSheetName", "テーブル一覧"},
        {"SchemaCell", "1:3"},          {"TableNameCell", "2:3"},   {"TableJapaneseNameCell", "3:3"},
        {"TableCommentCell", "4:3"},    {"FieldNameCell", "1:5"},   {"FieldJapaneseNameCell", "2:5"},
        {"FieldCommentCell", "3:5"}};
}

TEST_F(TableDefModelTest, NothingIsDefinedBeforeAReadAfterDBCloseOrInModeNon) {
    ExpectNothingDefined(Model);
    Model.ReadTableDefFromExcel(nullptr);
    Model.ReadTableDefFromExcel(&Connection({{"TableDefMode", "tdNon"}}));
    ExpectNothingDefined(Model);

    WriteListWorkbook(Path("defs.xlsx"));
    Model.ReadTableDefFromExcel(&Connection(ListKeys(Path("defs.xlsx"))));
    ASSERT_TRUE(Model.JapaneseModeEnabled());
    Model.DBClose();
    ExpectNothingDefined(Model);
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join("\n").toStdString();
}

TEST_F(TableDefModelTest, AListSheetGivesTheTablesAndTheirColumns) {
    WriteListWorkbook(Path("defs.xlsx"));
    Model.ReadTableDefFromExcel(&Connection(ListKeys(Path("defs.xlsx"))));
    EXPECT_TRUE(Model.JapaneseModeEnabled());
    EXPECT_EQ(Rows(Model.ExcelTableListClt()), (TRows{"0|dbo|m_customer|顧客マスタ|得意先の一覧",
                                                      "1||m_order|受注|", "2|x|M_CUSTOMER|重複|後の行"}));
    // Columns without a Japanese name are not taken; the rest in TABLE_NAME;COLUMN_NAME order
    // (case folded), each with its reading number.
    EXPECT_EQ(Rows(Model.ExcelFeildListClt()),
              (TRows{"0|m_customer|顧客マスタ|id|顧客ID|主キー", "1|m_customer|顧客マスタ|name|顧客名|",
                     "2|m_order|受注|id|受注番号|", "4|m_order|受注|Tel|電話|",
                     "3|m_order|受注|upd_date|更新日|最終更新"}));
    EXPECT_FALSE(Model.ExcelTableListClt().LogChanges());
    EXPECT_FALSE(Model.ExcelFeildListClt().LogChanges());
    EXPECT_FALSE(Model.ExcelFeildListClt().FieldByName("COLUMN_NO")->Visible());
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join("\n").toStdString();
    // Reading the keys added nothing to the settings document.
    EXPECT_FALSE(Doc.Modified());

    // A connection without definitions leaves the ones read before as they are.
    Model.ReadTableDefFromExcel(&Connection({{"TableDefMode", "tdNon"}}));
    EXPECT_TRUE(Model.JapaneseModeEnabled());
    EXPECT_EQ(Model.GetJapaneseTableName("m_order"), "受注");
}

// The lookups after a read of the list-sheet layout.
TEST_F(TableDefModelTest, LookupsIgnoreCaseAndTheLowerTableNumberWins) {
    WriteListWorkbook(Path("defs.xlsx"));
    Model.ReadTableDefFromExcel(&Connection(ListKeys(Path("defs.xlsx"))));
    ASSERT_TRUE(Model.JapaneseModeEnabled());

    struct TTableCase {
        const char* Asked;
        bool Found;
        const char *Japanese, *Schema, *Comment;
    } tables[] = {
        {"m_customer", true, "顧客マスタ", "dbo", "得意先の一覧"},
        // Upper case finds the first row (TABLE_NO 0), not the row spelt in upper case.
        {"M_CUSTOMER", true, "顧客マスタ", "dbo", "得意先の一覧"},
        {"M_Order", true, "受注", "", ""},
        {"m_none", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const TTableCase& c : tables) {
        SCOPED_TRACE(c.Asked);
        EXPECT_EQ(Model.GetJapaneseTableName(c.Asked), QString::fromUtf8(c.Japanese));
        EXPECT_EQ(Model.GetSchemaName(c.Asked), QString::fromUtf8(c.Schema));
        EXPECT_EQ(Model.GetTableCommnet(c.Asked), QString::fromUtf8(c.Comment));
        QString japanese = "x", comment = "x";
        EXPECT_EQ(Model.GetTableInfo(c.Asked, japanese, comment), c.Found);
        EXPECT_EQ(japanese, QString::fromUtf8(c.Japanese));
        EXPECT_EQ(comment, QString::fromUtf8(c.Comment));
    }

    struct TFieldCase {
        const char *Table, *Column;
        bool Found;
        const char *JapaneseTable, *JapaneseColumn, *Comment;
        const char* JapaneseFieldName; // GetJapaneseFieldName
    } fields[] = {
        {"m_customer", "id", true, "顧客マスタ", "顧客ID", "主キー", "顧客ID"},
        {"M_CUSTOMER", "ID", true, "顧客マスタ", "顧客ID", "主キー", "顧客ID"},
        {"m_order", "TEL", true, "受注", "電話", "", "電話"},
        // Not defined in m_customer (no Japanese name there): the same column of m_order answers,
        // though m_customer comes first in the order.
        {"m_customer", "upd_date", false, "", "", "", "更新日"},
        {"m_customer", "tel", false, "", "", "", "電話"},
        {"m_unknown", "name", false, "", "", "", "顧客名"},
        {"m_order", "nothing", false, "", "", "", ""},
    };
    for (const TFieldCase& c : fields) {
        SCOPED_TRACE(std::string(c.Table) + "." + c.Column);
        QString table = "x", column = "x", comment = "x";
        EXPECT_EQ(Model.GetFieldInfo(c.Table, c.Column, table, column, comment), c.Found);
        EXPECT_EQ(table, QString::fromUtf8(c.JapaneseTable));
        EXPECT_EQ(column, QString::fromUtf8(c.JapaneseColumn));
        EXPECT_EQ(comment, QString::fromUtf8(c.Comment));
        EXPECT_EQ(Model.GetJapaneseFieldName(c.Table, c.Column), QString::fromUtf8(c.JapaneseFieldName));
    }
}

// The older misspelt element names the list sheet when the new one is absent.
TEST_F(TableDefModelTest, TheOlderListSheetElementIsRead) {
    WriteListWorkbook(Path("defs.xlsx"), "一覧");
    TKeys keys = ListKeys(Path("defs.xlsx"));
    keys.erase("TableListSheetName");
    keys["TabeleListSheetName"] = "一覧";
    Model.ReadTableDefFromExcel(&Connection(keys));
    EXPECT_EQ(Model.GetJapaneseTableName("m_order"), "受注");
    EXPECT_EQ(Model.GetJapaneseFieldName("m_order", "id"), "受注番号");
}

// One workbook, a sheet per table: B1 schema, B2 name, B3 Japanese name, B4 remark; columns from
// row 6.
void WriteSheetPerTable(const QString& file, const QStringList& tables) {
    TWorkbookWriter w(file);
    for (const QString& t : tables) {
        const int s = w.AddSheet(t.isEmpty() ? QStringLiteral("表紙") : t);
        w.WriteText(s, 1, 0, "sch");
        w.WriteText(s, 1, 1, t);
        w.WriteText(s, 1, 2, t.isEmpty() ? QString() : t + "の表");
        w.WriteText(s, 1, 3, "備考" + t);
        w.WriteText(s, 0, 5, t + "_id");
        w.WriteText(s, 1, 5, "番号");
        w.WriteText(s, 2, 5, "列の備考");
    }
    w.Save();
}

TKeys SheetKeys(const char* mode) {
    return {{"TableDefMode", mode},           {"SchemaCell", "2:1"},       {"TableNameCell", "2:2"},
            {"TableJapaneseNameCell", "2:3"}, {"TableCommentCell", "2:4"}, {"FieldNameCell", "1:6"},
            {"FieldJapaneseNameCell", "2:6"}, {"FieldCommentCell", "3:6"}};
}

TEST_F(TableDefModelTest, ASheetPerTable) {
    WriteSheetPerTable(Path("defs.xlsx"), {"m_a", "", "m_b"});
    TKeys keys = SheetKeys("tdFile");
    keys["TableDefFileName"] = "  " + Path("defs.xlsx") + " ";
    Model.ReadTableDefFromExcel(&Connection(keys));
    EXPECT_TRUE(Model.JapaneseModeEnabled());
    EXPECT_EQ(Rows(Model.ExcelTableListClt()),
              (TRows{"0|sch|m_a|m_aの表|備考m_a", "1|sch|m_b|m_bの表|備考m_b"}));
    EXPECT_EQ(Model.GetSchemaName("M_B"), "sch");
    QString table, column, comment;
    EXPECT_TRUE(Model.GetFieldInfo("m_b", "M_B_ID", table, column, comment));
    EXPECT_EQ(table + u'/' + column + u'/' + comment, "m_bの表/番号/列の備考");
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join("\n").toStdString();
}

TEST_F(TableDefModelTest, AFolderOfWorkbooks) {
    ASSERT_TRUE(QDir(Dir.path()).mkpath("defs/sub"));
    WriteSheetPerTable(Path("defs/one.xlsx"), {"m_one"});
    WriteSheetPerTable(Path("defs/sub/two.xlsx"), {"m_two"});
    TKeys keys = SheetKeys("tdFolder");
    keys["TableDefFolder"] = Path("defs") + " ";
    Model.ReadTableDefFromExcel(&Connection(keys));
    EXPECT_TRUE(Model.JapaneseModeEnabled());
    EXPECT_EQ(Model.GetJapaneseTableName("M_TWO"), "m_twoの表");
    EXPECT_EQ(Rows(Model.ExcelFeildListClt()), (TRows{"0|m_one|m_oneの表|m_one_id|番号|列の備考",
                                                      "1|m_two|m_twoの表|m_two_id|番号|列の備考"}));
}

// A table-list row whose name and Japanese name are both empty takes no number; texts are cut to
// the field widths without splitting a character that needs two UTF-16 units.
TEST_F(TableDefModelTest, TextsAreCutToTheirWidths) {
    const QString file = Path("long.xlsx");
    const QString longName = QString(49, u'名') + QString::fromUtf8("𠮷𠮷");
    {
        TWorkbookWriter w(file);
        const int s = w.AddSheet("list");
        w.WriteText(s, 0, 0, longName);
        w.WriteText(s, 1, 0, QString(250, u'注'));
        w.Save();
    }
    Model.ReadTableDefFromExcel(&Connection({{"TableDefMode", "tdFileList"},
                                             {"TableDefFileName", file},
                                             {"TableListSheetName", "list"},
                                             {"TableJapaneseNameCell", "1:1"},
                                             {"TableNameCell", "1:1"},
                                             {"TableCommentCell", "2:1"}}));
    TMemTable& t = Model.ExcelTableListClt();
    ASSERT_EQ(t.RecordCount(), 1);
    t.First();
    EXPECT_EQ(t.FieldByName("JAPANESE_TABLE_NAME")->AsString(), QString(49, u'名'));
    EXPECT_EQ(t.FieldByName("COMMENT")->AsString(), QString(200, u'注'));
}

struct TFailureCase {
    const char* Name;
    TKeys Keys;
    QStringList Shown;
};
void PrintTo(const TFailureCase& c, std::ostream* os) {
    *os << c.Name;
}

class TableDefModelFailure : public TableDefModelTest, public ::testing::WithParamInterface<TFailureCase> {};

// A read that cannot find its source says so where the layout calls for it, and leaves the
// Japanese mode off and the tables closed, even after an earlier read had filled them.
TEST_P(TableDefModelFailure, TellsTheUserAndLeavesNothingDefined) {
    WriteListWorkbook(Path("defs.xlsx"));
    Model.ReadTableDefFromExcel(&Connection(ListKeys(Path("defs.xlsx"))));
    ASSERT_TRUE(Model.JapaneseModeEnabled());

    TKeys keys = GetParam().Keys;
    for (auto& [key, value] : keys)
        value.replace("$DIR", Dir.path());
    for (int i = 0; i < GetParam().Shown.size(); ++i)
        ScriptedDialogs().ExpectMessage(mrOk);
    Model.ReadTableDefFromExcel(&Connection(keys));
    EXPECT_EQ(Shown(), GetParam().Shown);
    ExpectNothingDefined(Model);
    EXPECT_FALSE(Model.ExcelTableListClt().Active());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TableDefModelFailure,
    ::testing::Values(
        TFailureCase{"OneFileMissing",
                     {{"TableDefMode", "tdFile"}, {"TableDefFileName", "$DIR/none.xlsx"}},
                     {"error:テーブル定義ファイルが見つかりません。"}},
        TFailureCase{"OneFileMissingRelative",
                     {{"TableDefMode", "tdFile"}, {"TableDefFileName", "none.xlsx"}},
                     {"error:テーブル定義ファイルが見つかりません。"}},
        TFailureCase{"OneFileNamedByAFolder",
                     {{"TableDefMode", "tdFile"}, {"TableDefFileName", "$DIR/settings"}},
                     {"error:テーブル定義ファイルが見つかりません。"}},
        TFailureCase{"OneFileEmptyName", {{"TableDefMode", "tdFile"}, {"TableDefFileName", "  "}}, {}},
        TFailureCase{"ListFileMissingIsSilent",
                     {{"TableDefMode", "tdFileList"}, {"TableDefFileName", "$DIR/none.xlsx"}},
                     {}},
        TFailureCase{"ListNoKeysAtAll", {{"TableDefMode", "tdFileList"}}, {}},
        TFailureCase{"FolderMissing",
                     {{"TableDefMode", "tdFolder"}, {"TableDefFolder", "$DIR/nowhere"}},
                     {"error:テーブル定義フォルダが見つかりません。"}},
        TFailureCase{"FolderNamedByAFile",
                     {{"TableDefMode", "tdFolder"}, {"TableDefFolder", "$DIR/defs.xlsx"}},
                     {"error:テーブル定義フォルダが見つかりません。"}},
        TFailureCase{
            "FolderEmptyName",
            {{"TableDefMode", "tdFolder"}, {"TableDefFolder", ""}, {"TableDefFileName", "$DIR/defs.xlsx"}},
            {}}),
    [](const ::testing::TestParamInfo<TFailureCase>& info) { return std::string(info.param.Name); });

// A workbook that holds no definitions still opens both tables: the definitions are known to be
// empty, which is not a failure.
TEST_F(TableDefModelTest, AWorkbookWithoutTheListSheetGivesEmptyTables) {
    WriteListWorkbook(Path("defs.xlsx"), "別の名前");
    Model.ReadTableDefFromExcel(&Connection(ListKeys(Path("defs.xlsx"))));
    EXPECT_TRUE(Model.JapaneseModeEnabled());
    EXPECT_EQ(Model.ExcelTableListClt().RecordCount(), 0);
    EXPECT_EQ(Model.GetJapaneseTableName("m_order"), QString());
    EXPECT_TRUE(Shown().isEmpty());
}

// A relative definition file name is looked for in the program folder, then in the settings
// file's folder; the folder the program was started from is never asked, even when it holds a
// file of that name.
TEST_F(TableDefModelTest, ARelativeNameIsFoundBesideTheProgramOrTheSettings) {
    const TProgramDirScope program(Path("program"));
    const TCurrentDirScope current(Path("current"));
    struct TCase {
        const char* Name;
        QStringList Folders; // where a file "defs.xlsx" exists
        QString Expected;    // folder of the resolved path
    } cases[] = {
        {"OnlyInProgram", {"program"}, "program"},
        {"OnlyInSettings", {"settings"}, "settings"},
        {"ProgramBeforeSettings", {"program", "settings"}, "program"},
        {"OnlyInCurrent", {"current"}, "program"},
        {"CurrentAndSettings", {"current", "settings"}, "settings"},
        {"Nowhere", {}, "program"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* folder : {"program", "settings", "current"})
            QFile::remove(Path(QString::fromUtf8(folder) + "/defs.xlsx"));
        for (const QString& folder : c.Folders)
            WriteListWorkbook(Path(folder + "/defs.xlsx"));
        EXPECT_EQ(ResolveDefFilePath(" defs.xlsx ", Path("settings")), Path(c.Expected + "/defs.xlsx"));
    }
    EXPECT_EQ(ResolveDefFilePath("  "), QString());
    EXPECT_EQ(ResolveDefFilePath(" " + Path("current/x.xlsx")), Path("current/x.xlsx"));
}

// The model finds a relative definition file beside the settings file that names it, and not
// in the current folder.
TEST_F(TableDefModelTest, TheModelReadsTheFileBesideTheSettings) {
    const TProgramDirScope program(Path("program"));
    const TCurrentDirScope current(Path("current"));
    WriteListWorkbook(Path("current/defs.xlsx"));
    TKeys keys = ListKeys("defs.xlsx");
    keys["TableDefMode"] = "tdFile";
    ScriptedDialogs().ExpectMessage(mrOk);
    Model.ReadTableDefFromExcel(&Connection(keys));
    EXPECT_EQ(Shown(), QStringList{"error:テーブル定義ファイルが見つかりません。"});
    EXPECT_FALSE(Model.JapaneseModeEnabled());

    ScriptedDialogs().Clear();
    WriteListWorkbook(Path("settings/defs.xlsx"));
    keys["TableDefMode"] = "tdFileList";
    Model.ReadTableDefFromExcel(&Connection(keys));
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(Model.GetJapaneseTableName("m_order"), "受注");
}

TEST_F(TableDefModelTest, SaveToFileWritesBothTables) {
    WriteListWorkbook(Path("defs.xlsx"));
    Model.ReadTableDefFromExcel(&Connection(ListKeys(Path("defs.xlsx"))));
    Model.SaveToFile(Path("current"));
    TMemTable tables, fields;
    tables.LoadFromFile(Path("current/ExcelTableListClt.cds"));
    fields.LoadFromFile(Path("current/ExcelFeildListClt.cds"));
    EXPECT_EQ(tables.RecordCount(), 3);
    EXPECT_EQ(fields.RecordCount(), 5);

    // The schema cache restores the tables from such packets; they still keep no change log.
    TDatModTableDef restored;
    restored.ExcelTableListClt().LoadFromFile(Path("current/ExcelTableListClt.cds"));
    restored.ExcelFeildListClt().LoadFromFile(Path("current/ExcelFeildListClt.cds"));
    restored.SetJapaneseModeEnabled(true);
    EXPECT_FALSE(restored.ExcelFeildListClt().LogChanges());
    EXPECT_EQ(restored.GetJapaneseFieldName("M_ORDER", "UPD_DATE"), "更新日");
    EXPECT_EQ(restored.GetJapaneseTableName("M_CUSTOMER"), "顧客マスタ");

    Model.DBClose();
    EXPECT_THROW(Model.SaveToFile(Path("current")), Exception);
}

} // namespace
