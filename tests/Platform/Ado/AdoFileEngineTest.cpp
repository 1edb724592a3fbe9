// The Jet and ACE route: workbooks and text folders made by the tests, opened through ADO
// connection strings, read through datasets, commands and schema rowsets, and never written.
#include "AdoTestSupport.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Ado/AdoProviders.h"
#include "Platform/Core/DateUtils.h"
#include "Platform/Data/Field.h"
#include "Platform/Workbook/WorkbookWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Treats spreadsheets and folders of delimited text as read-only databases reached through ADO
// connection strings. A test writes its input into its own temporary folder, builds a connection
// string, opens a connection and reads the data back through datasets, queries or schema rowsets.
// The input has to be written and closed before the connection opens. Tests that use WriteBook
// take their expected values from the rows it puts down, so a change to those rows changes the
// joins, filters and row counts expected further on. Refused writes and failed opens are checked
// through the error raised and the state left behind.
class AdoFileEngine : public testing::Test {
protected:
    QTemporaryDir Dir;

    // A workbook: sheet "Sheet1" with headings and three rows, sheet "部署" with two.
    QString WriteBook(const QString& folder) {
        // mkpath makes missing parent folders and also succeeds when the folder exists, so a
        // caller may pass Dir.path() itself or a subfolder that has not been made yet.
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/book.xlsx");
        TWorkbookWriter w(path);
        const int s = w.AddSheet(QStringLiteral("Sheet1"));
        const QStringList heads{"ID", "氏名", "部署コード"};
        // Cells are addressed as sheet, column, row, with the column first. The headings take row
        // 0, so the data starts at row 1.
        for (int c = 0; c < heads.size(); ++c)
            w.WriteText(s, c, 0, heads[c]);
        const QStringList names{"山田", "鈴木", "佐藤"};
        // D1 stands twice on purpose: a filter on D1 keeps the first and third person, and a join
        // with the second sheet gives the D1 department twice.
        const QStringList depts{"D1", "D2", "D1"};
        for (int r = 0; r < 3; ++r) {
            // The loop index gives both the row and the ID: r = 0 writes ID 1 into row 1. The ID
            // is written as a number and the other two columns as text, and the schema test
            // depends on that difference.
            w.WriteNumber(s, 0, r + 1, r + 1);
            w.WriteText(s, 1, r + 1, names[r]);
            w.WriteText(s, 2, r + 1, depts[r]);
        }
        const int d = w.AddSheet(QStringLiteral("部署"));
        w.WriteText(d, 0, 0, QStringLiteral("コード"));
        w.WriteText(d, 1, 0, QStringLiteral("部署名"));
        w.WriteText(d, 0, 1, QStringLiteral("D1"));
        w.WriteText(d, 1, 1, QStringLiteral("営業"));
        w.WriteText(d, 0, 2, QStringLiteral("D2"));
        w.WriteText(d, 1, 2, QStringLiteral("開発"));
        w.Save();
        return path;
    }
    // The connection string of a workbook as the program builds it: provider, file and the
    // workbook extended properties, the file quoted so that no character of it adds an attribute.
    static QString BookString(const QString& provider, const QString& path, const QString& properties) {
        // The extended properties may hold semicolons of their own, as in "Excel 12.0;HDR=Yes".
        // Passing them as the value of one pair keeps them a single attribute of the joined
        // string.
        return AdoJoinConnectionString({{"Provider", provider},
                                        {"Data Source", path},
                                        {"Extended Properties", properties},
                                        {"Persist Security Info", "False"}});
    }
    // Turns the login prompt off before opening, so that the open does not stop to ask for a user.
    // A failure to open leaves here as an exception and ends the test that called it.
    void Open(TADOConnection& c, const QString& text) {
        c.SetLoginPrompt(false);
        c.SetConnectionString(text);
        c.Open();
    }
};

TEST_F(AdoFileEngine, ASheetOpensTableDirectWithFieldsNamedByItsHeaderRow) {
    const QString path = WriteBook(Dir.path());
    // The provider the program picks from the enumeration.
    QStringList providers;
    GetProviderNames(providers);
    // Jet is taken when the enumeration lists it in whatever letter case, otherwise ACE. The
    // extended properties have to follow the same choice, Excel 8.0 with Jet and Excel 12.0 with
    // ACE, while the file is the same .xlsx in both cases.
    const bool jet = providers.contains(QStringLiteral("Microsoft.Jet.OLEDB.4.0"), Qt::CaseInsensitive);
    const QString provider =
        jet ? QStringLiteral("Microsoft.Jet.OLEDB.4.0") : QStringLiteral("Microsoft.ACE.OLEDB.12.0");
    TADOConnection c;
    Open(c, BookString(provider, path, jet ? QStringLiteral("Excel 8.0") : QStringLiteral("Excel 12.0")));
    ASSERT_TRUE(c.Connected());
    EXPECT_TRUE(c.IsFileEngine());

    TADODataSet ds(&c);
    ds.SetCursorType(TCursorType::ctStatic);
    ds.SetCommandType(TCommandType::cmdTableDirect);
    // A table-direct command takes the bare table name, not SQL: the sheet's name followed by a
    // dollar sign, without brackets.
    ds.SetCommandText(QStringLiteral("Sheet1$"));
    ds.Open();
    ASSERT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.Fields()[0]->FieldName(), QStringLiteral("ID"));
    EXPECT_EQ(ds.Fields()[1]->FieldName(), QStringLiteral("氏名"));
    EXPECT_EQ(ds.Fields()[2]->FieldName(), QStringLiteral("部署コード"));
    EXPECT_EQ(ColumnTexts(ds, QStringLiteral("氏名")), (QStringList{"山田", "鈴木", "佐藤"}));

    // The same with command text in Jet's SQL, bracketed names and all.
    TADOQuery q(&c);
    // The filter D1 keeps IDs 1 and 3, and the descending order puts 3 first, hence 佐藤 before 山田.
    // The sort column is not in the select list, so the engine has to sort by a column it does not
    // return.
    q.SetSQL(QStringLiteral("select [氏名] from [Sheet1$] where [部署コード] = :d order by [ID] desc"));
    q.ParamByName("d").SetAsString("D1");
    q.Open();
    EXPECT_EQ(ColumnTexts(q, QStringLiteral("氏名")), (QStringList{"佐藤", "山田"}));
    // ds is still open at this point. Closing the connection must close the datasets that hang on
    // it, which the next check reads from ds.
    c.Close();
    EXPECT_FALSE(ds.Active());
}

TEST_F(AdoFileEngine, AFileNameWithSemicolonsAndQuotesNamesOneFile) {
    // The folder name holds semicolons, text shaped like an attribute and both kinds of quote.
    // Unquoted, the data source would end at "a" and "Provider=x" would be read as an attribute,
    // so finding the rows shows that the whole path came through.
    const QString path = WriteBook(Dir.filePath(QStringLiteral("a;Provider=x;b'c\"d")));
    TADOConnection c;
    Open(c, BookString("Microsoft.ACE.OLEDB.12.0", path, "Excel 12.0;HDR=Yes"));
    TADOTable t(&c);
    t.SetTableName(QStringLiteral("部署$"));
    t.Open();
    EXPECT_EQ(ColumnTexts(t, QStringLiteral("部署名")), (QStringList{"営業", "開発"}));
}

TEST_F(AdoFileEngine, BracketedNamesWithColonsAndDollarsAreNamesNotParameters) {
    const QString path = Dir.filePath(QStringLiteral("odd.xlsx"));
    {
        // The inner block ends the writer's life before the connection opens the file.
        TWorkbookWriter w(path);
        const int s = w.AddSheet(QStringLiteral("$Data"));
        w.WriteText(s, 0, 0, QStringLiteral("開始:時刻"));
        w.WriteText(s, 1, 0, QStringLiteral("@x"));
        w.WriteText(s, 0, 1, QStringLiteral("9:00"));
        w.WriteText(s, 1, 1, QStringLiteral("a"));
        w.Save();
    }
    TADOConnection c;
    Open(c, BookString("Microsoft.ACE.OLEDB.12.0", path, "Excel 12.0"));
    TADOQuery q(&c);
    // The sheet is named $Data, so its table name carries a dollar sign at each end. Only the one
    // that closes the name is added to the sheet's name.
    q.SetSQL(QStringLiteral("SELECT [開始:時刻], [@x] FROM [$Data$] WHERE [@x] = :v"));
    // Of the three marks in the statement only :v counts as a parameter. The colon in [開始:時刻] and
    // the at sign in [@x] stand inside brackets and belong to column names.
    EXPECT_EQ(q.Parameters().Count(), 1);
    q.ParamByName("v").SetAsString("a");
    q.Open();
    EXPECT_EQ(ColumnTexts(q, QStringLiteral("開始:時刻")), QStringList{"9:00"});
}

TEST_F(AdoFileEngine, SheetsJoinInOneQuery) {
    const QString path = WriteBook(Dir.path());
    TADOConnection c;
    Open(c, BookString("Microsoft.ACE.OLEDB.12.0", path, "Excel 12.0"));
    TADOQuery q(&c);
    // Rows 1, 2 and 3 carry D1, D2 and D1, so in ID order the join gives 営業, 開発, 営業.
    q.SetSQL(QStringLiteral("SELECT s.[氏名], d.[部署名] FROM [Sheet1$] s INNER JOIN [部署$] d "
                            "ON s.[部署コード] = d.[コード] ORDER BY s.[ID]"));
    q.Open();
    EXPECT_EQ(ColumnTexts(q, QStringLiteral("部署名")), (QStringList{"営業", "開発", "営業"}));
}

TEST_F(AdoFileEngine, AQueryJoinsASheetAndATextFile) {
    const QString path = WriteBook(Dir.filePath(QStringLiteral("book")));
    const QString folder = Dir.filePath(QStringLiteral("text"));
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/dept.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("code,name\r\nD1,Sales\r\nD2,Dev\r\n");
    // The file is closed before the query so that its buffered text has reached the disk when the
    // engine reads it.
    f.close();

    // From the workbook, the text file named as Jet names a table of another source.
    TADOConnection c;
    Open(c, BookString("Microsoft.ACE.OLEDB.12.0", path, "Excel 12.0;HDR=Yes"));
    TADOQuery q(&c);
    // The literal in the WHERE clause looks like a reference to a table of another source but is
    // only data, and rewriting it would damage the statement. No department has that name, so it
    // removes no row and the result follows D1, D2, D1: Sales, Dev, Sales.
    q.SetSQL(
        QStringLiteral(
            "SELECT s.[氏名], d.name FROM [Sheet1$] s INNER JOIN [Text;Database=%1;HDR=Yes].[dept#csv] d "
            "ON s.[部署コード] = d.code WHERE d.name <> '[Text;Database=x].[y]' ORDER BY s.[ID]")
            .arg(folder));
    q.Open();
    EXPECT_EQ(ColumnTexts(q, QStringLiteral("name")), (QStringList{"Sales", "Dev", "Sales"}));
    q.Close();
    q.Open(); // the second time from the copy already loaded
    EXPECT_EQ(q.RecordCount(), 3);
    // The copy is as read-only as the rest.
    EXPECT_THROW(
        c.Execute(QStringLiteral(
            "WITH x AS (SELECT 1) INSERT INTO orvanta_source_1.\"dept#csv\" SELECT 'D9', 'x' FROM x")),
        EADOError);

    // From the text folder, a sheet of the workbook.
    TADOConnection t;
    // Here the data source is the folder, and a file in it is a table with the dot of its name
    // written as #.
    Open(t, AdoJoinConnectionString({{"Provider", "Microsoft.ACE.OLEDB.12.0"},
                                     {"Data Source", folder},
                                     {"Extended Properties", "text;HDR=Yes;FMT=Delimited"}}));
    TADOQuery q2(&t);
    // The same kind of join in the other direction: the bracketed prefix gives the engine and the
    // path of the workbook, and the sheet follows as the table. Each code occurs once on both
    // sides, so two rows come back.
    q2.SetSQL(
        QStringLiteral("SELECT d.name, b.[部署名] FROM [dept#csv] d, [Excel 12.0;Database=%1].[部署$] b "
                       "WHERE d.code = b.[コード] ORDER BY d.code")
            .arg(path));
    q2.Open();
    EXPECT_EQ(ColumnTexts(q2, QStringLiteral("部署名")), (QStringList{"営業", "開発"}));
}

TEST_F(AdoFileEngine, AWriteIsRefusedWithTheReadOnlyMessage) {
    const QString path = WriteBook(Dir.path());
    TADOConnection c;
    Open(c, BookString("Microsoft.Jet.OLEDB.4.0", path, "Excel 8.0"));
    const char* writes[] = {
        "INSERT INTO [Sheet1$] ([ID]) VALUES (9)",
        "update [Sheet1$] set [氏名] = 'x'",
        "  /* c */ DELETE FROM [Sheet1$]",
        "CREATE TABLE t (x INTEGER)",
        "DROP TABLE [Sheet1$]",
        "PRAGMA query_only = OFF",
    };
    for (const char* sql : writes) {
        try {
            c.Execute(QString::fromUtf8(sql));
            // ADD_FAILURE records the failure and goes on, so one statement that runs does not
            // hide the results of the others.
            ADD_FAILURE() << "ran: " << sql;
        } catch (const EADOError& e) {
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("読み取り専用"))) << e.Message().toStdString();
        }
    }
    // A write the first word does not tell is refused by the database itself, with the same message.
    try {
        c.Execute(QStringLiteral("WITH x AS (SELECT 1) INSERT INTO [Sheet1$] ([ID]) SELECT 1 FROM x"));
        ADD_FAILURE() << "ran the write behind WITH";
    } catch (const EADOError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("読み取り専用"))) << e.Message().toStdString();
    }
    // A transaction is refused when it begins, not at the first write inside it.
    EXPECT_THROW(c.BeginTrans(), EADOError);
    {
        TADOQuery edited(&c);
        edited.SetSQL(QStringLiteral("SELECT * FROM [Sheet1$]"));
        edited.Open();
        // Edit and Post change only the rows the dataset holds, so they succeed on a read-only
        // source. The refusal comes when UpdateBatch tries to send the change.
        edited.Edit();
        edited.Fields()[1]->SetAsString(QStringLiteral("x"));
        edited.Post();
        EXPECT_THROW(edited.UpdateBatch(), EADOError);
    }
    TADODataSet ds(&c);
    ds.SetCommandType(TCommandType::cmdTableDirect);
    ds.SetCommandText(QStringLiteral("Sheet1$"));
    ds.Open();
    // Three rows as at the start: the refused INSERT added none and the refused DELETE removed
    // none.
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(AdoFileEngine, SchemaRowsetsListSheetsAndTheirColumns) {
    const QString path = WriteBook(Dir.path());
    TADOConnection c;
    Open(c, BookString("Microsoft.ACE.OLEDB.12.0", path, "Excel 12.0;HDR=Yes;IMEX=1"));
    // The dataset has no connection of its own; OpenSchema fills it, and each later call replaces
    // the rowset before it.
    TADODataSet ds;
    c.OpenSchema(TSchemaInfo::siTables, {}, {}, ds);
    // Sorting by name makes the comparison independent of the order in which the sheets are
    // listed.
    ds.SetIndexFieldNames("TABLE_NAME");
    EXPECT_EQ(ColumnTexts(ds, "TABLE_NAME"), (QStringList{"Sheet1$", "部署$"}));
    EXPECT_EQ(ColumnTexts(ds, "TABLE_TYPE"), (QStringList{"TABLE", "TABLE"}));
    // Restrictions go by position: catalog, schema, table. A null QVariant leaves its position
    // open, so this asks for one table in whatever catalog and schema.
    c.OpenSchema(TSchemaInfo::siTables, {QVariant(), QVariant(), QStringLiteral("部署$")}, {}, ds);
    EXPECT_EQ(ColumnTexts(ds, "TABLE_NAME"), QStringList{"部署$"});

    c.OpenSchema(TSchemaInfo::siColumns, {QVariant(), QVariant(), QStringLiteral("Sheet1$")}, {}, ds);
    EXPECT_EQ(ColumnTexts(ds, "COLUMN_NAME"), (QStringList{"ID", "氏名", "部署コード"}));
    EXPECT_EQ(ColumnTexts(ds, "ORDINAL_POSITION"), (QStringList{"1", "2", "3"}));
    ASSERT_TRUE(ds.Locate("COLUMN_NAME", QStringLiteral("氏名")));
    // The sheet declares no types, so the rowset reports general ones: wide text of 255 characters
    // for the names, and a double for the IDs although they are whole numbers.
    EXPECT_EQ(ds.FieldByName("DATA_TYPE")->AsInteger(), int(adVarWChar));
    EXPECT_EQ(ds.FieldByName("CHARACTER_MAXIMUM_LENGTH")->AsInteger(), 255);
    ASSERT_TRUE(ds.Locate("COLUMN_NAME", QStringLiteral("ID")));
    EXPECT_EQ(ds.FieldByName("DATA_TYPE")->AsInteger(), int(adDouble));

    QStringList names;
    c.GetTableNames(names);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Sheet1$", "部署$"}));
    // The list still holds the table names from the call before. The comparison expects only the
    // two headings, so GetFieldNames has to replace the content and not append to it.
    c.GetFieldNames(QStringLiteral("部署$"), names);
    EXPECT_EQ(names, (QStringList{"コード", "部署名"}));
    c.OpenSchema(TSchemaInfo::siCatalogs, {}, {}, ds);
    // For a workbook the catalog is the path of the file itself.
    EXPECT_EQ(ColumnTexts(ds, "CATALOG_NAME"), QStringList{path});
}

TEST_F(AdoFileEngine, ATextFolderOpensWithEachFileATable) {
    QFile f(Dir.filePath(QStringLiteral("dept.csv")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The quoted value contains the delimiter, so it must come back as one field, Sales, East,
    // with its quotes gone.
    f.write("code,name\r\nD1,\"Sales, East\"\r\nD2,Dev\r\n");
    f.close();
    TADOConnection c;
    Open(c, AdoJoinConnectionString({{"Provider", "Microsoft.Jet.OLEDB.4.0"},
                                     {"Data Source", Dir.path()},
                                     {"Extended Properties", "text;HDR=Yes;FMT=Delimited"}}));
    TADOQuery q(&c);
    q.SetSQL(QStringLiteral("SELECT name FROM [dept#csv] ORDER BY code"));
    q.Open();
    EXPECT_EQ(ColumnTexts(q, "name"), (QStringList{"Sales, East", "Dev"}));
    try {
        c.Execute(QStringLiteral("DELETE FROM [dept#csv]"));
        ADD_FAILURE() << "deleted";
    } catch (const EADOError& e) {
        // The data source is the folder, so the refusal names the folder and not dept.csv.
        EXPECT_TRUE(e.Message().contains(Dir.path())) << e.Message().toStdString();
    }
}

TEST_F(AdoFileEngine, AMissingWorkbookRaisesTheEnginesErrorAndStaysClosed) {
    TADOConnection c;
    c.SetLoginPrompt(false);
    // Nothing in this test writes none.xlsx, so the open has to fail on a path that does not
    // exist.
    c.SetConnectionString(BookString("Microsoft.ACE.OLEDB.12.0", Dir.filePath("none.xlsx"), "Excel 12.0"));
    try {
        c.Open();
        FAIL() << "opened";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("none.xlsx"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(c.Connected());
}

TEST_F(AdoFileEngine, AnUnreadableAccessFileIsNamedAndItsPasswordIsNot) {
    const QString path = Dir.filePath(QStringLiteral("data.mdb"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Plain text under an .mdb name: the file exists, so the open fails on its content and not on
    // its absence.
    f.write("ID,Name\n1,a\n");
    f.close();
    TADOConnection c;
    c.SetLoginPrompt(false);
    c.SetConnectionString(AdoJoinConnectionString({{"Provider", "Microsoft.Jet.OLEDB.4.0"},
                                                   {"Data Source", path},
                                                   {"Jet OLEDB:Database Password", "hunter2"},
                                                   {"Persist Security Info", "False"}}));
    try {
        c.Open();
        FAIL() << "opened";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("hunter2")));
    }
    EXPECT_FALSE(c.Connected());
    // The masked string is a second way for the password to show, separate from the error text,
    // and must hide it after a failed open too.
    EXPECT_FALSE(c.MaskedConnectionString().contains(QStringLiteral("hunter2")));
}

} // namespace
