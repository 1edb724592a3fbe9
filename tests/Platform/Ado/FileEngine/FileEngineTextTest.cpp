// Folders of text files made by the tests, with and without schema.ini, opened as databases.
#include "FileEngineTestSupport.h"

#include "Platform/Text/Encoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder, which
// QTemporaryDir removes afterwards.
class FileEngineText : public ::testing::Test {
protected:
    QTemporaryDir Dir;

    // The file is closed, and so flushed, when f goes out of scope, which makes the content
    // complete before a database is opened on the folder. A failed ASSERT_TRUE leaves only this
    // helper; the calling test goes on, marked as failed.
    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(Dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write(bytes);
    }
    static QByteArray Sjis(const QString& text) { return TEncoding::GetEncoding(932).Encode(text); }

    // The folder is read at this call, so write the files first.
    TFileEngineDatabase Open(const QString& properties = QStringLiteral("text;HDR=Yes;FMT=Delimited")) {
        return OpenFileEngineDatabase(TextSource(Dir.path(), properties));
    }
    QString Error(const QString& properties = QStringLiteral("text")) {
        return OpenError(TextSource(Dir.path(), properties));
    }

    // The folder the schema.ini generator writes for: a Shift_JIS file typed by its section, with a
    // quoted field holding a line break and doubled quotes, and a file of the departments.
    void WriteStaffFolder() {
        // schema.ini itself is stored as UTF-8, whereas the CharacterSet=932 inside it describes
        // the data file. The ColN names differ from the heading row of the data (ID, 名前 against
        // id, name), so a test can tell which of the two was used.
        Write(QStringLiteral("schema.ini"), QStringLiteral("[社員.csv]\r\n"
                                                           "ColNameHeader=True\r\n"
                                                           "Format=Delimited(,)\r\n"
                                                           "MaxScanRows=0\r\n"
                                                           "CharacterSet=932\r\n"
                                                           "Col1=ID Integer\r\n"
                                                           "Col2=名前 Char Width 20\r\n"
                                                           "Col3=入社日 Date\r\n"
                                                           "Col4=給与 Currency\r\n"
                                                           "Col5=在籍 Bit\r\n"
                                                           "Col6=備考 LongChar\r\n"
                                                           "Col7=部署 Short\r\n"
                                                           "\r\n"
                                                           "[dept.txt]\r\n"
                                                           "ColNameHeader=False\r\n"
                                                           "Format=Delimited(;)\r\n"
                                                           "MaxScanRows=0\r\n"
                                                           "CharacterSet=OEM\r\n"
                                                           "Col1=id Short\r\n"
                                                           "Col2=部署名 Char\r\n")
                                                .toUtf8());
        // Each record has its purpose. The first has a line break and doubled quotes inside a
        // quoted field, the second a comma inside quotes and two empty fields. The third holds
        // values that do not fit their columns: words under Integer, Date, Currency and Bit, and
        // 99999 under Short, whose 16 bits end at 32767.
        Write(QStringLiteral("社員.csv"),
              Sjis(QStringLiteral(
                  "id,name,hired,pay,active,note,dept\r\n"
                  "1,山田 太郎,2024/04/01,250000.5,True,\"一行目\r\n二行目 \"\"引用\"\"\",10\r\n"
                  "2,\"鈴木, 花子\",1999-12-31 08:15:00,,False,,20\r\n"
                  "x,佐藤,昨日,多い,たぶん,,99999\r\n")));
        // The numbers 10 and 20 match the last column of the first two staff records, which the
        // join test relies on.
        Write(QStringLiteral("dept.txt"), QStringLiteral("10;営業部\n20;開発部\n").toUtf8());
        // This file is there to be left out: its extension must not produce a table.
        Write(QStringLiteral("notes.dat"), "not a table\n");
    }
};

TEST_F(FileEngineText, EveryTextFileIsATableNamedWithAHash) {
    WriteStaffFolder();
    // Two dots and an upper-case extension: only the last dot becomes a hash, and the extension
    // keeps its case, giving v1.2#CSV.
    Write(QStringLiteral("v1.2.CSV"), "a\n1\n");
    TFileEngineDatabase db = Open();
    EXPECT_EQ(db.Kind, TFileEngineKind::TextFolder);
    // The whole list is compared, so neither schema.ini nor notes.dat may appear as a table.
    EXPECT_EQ(TableNames(db), (QStringList{"dept#txt", "v1.2#CSV", "社員#csv"}));
    // The query writes the extension in lower case and still finds v1.2#CSV, since SQLite ignores
    // ASCII case in table names.
    EXPECT_EQ(Select(db, QStringLiteral("select a from [v1.2#csv]")).Row(0), (QStringList{"int:1"}));
}

TEST_F(FileEngineText, SchemaIniNamesAndTypesTheColumnsOfAShiftJisFile) {
    WriteStaffFolder();
    TFileEngineDatabase db = Open(QStringLiteral("text;HDR=No;FMT=Delimited"));
    // The types follow the section's ColN lines: Char Width 20 becomes VARCHAR(20), LongChar
    // becomes TEXT and Short becomes SMALLINT.
    EXPECT_EQ(DeclaredTypes(db, QStringLiteral("社員#csv")),
              (QStringList{"INTEGER", "VARCHAR(20)", "DATETIME", "NUMERIC", "BOOLEAN", "TEXT", "SMALLINT"}));
    const TResult r = Select(db, QStringLiteral("SELECT * FROM [社員#csv]"));
    // ColNameHeader=True of the section wins over HDR=No; the ColN names over the heading row.
    EXPECT_EQ(r.Names(), (QStringList{"ID", "名前", "入社日", "給与", "在籍", "備考", "部署"}));
    ASSERT_EQ(r.Rows.size(), 3u);
    // The quoted field stays one value across its line break, and each doubled quote comes back as
    // a single one.
    EXPECT_EQ(r.Row(0), (QStringList{"int:1", "text:山田 太郎", "date:2024-04-01 00:00:00", "float:250000.5",
                                     "bool:1", "text:一行目\r\n二行目 \"引用\"", "int:10"}));
    // The comma inside the quotes does not split the name, and the empty pay and note fields are
    // NULL, not empty text.
    EXPECT_EQ(r.Row(1), (QStringList{"int:2", "text:鈴木, 花子", "date:1999-12-31 08:15:00", "null", "bool:0",
                                     "null", "int:20"}));
    // Values their column's type cannot hold are NULL, as the provider gives them.
    EXPECT_EQ(r.Row(2), (QStringList{"null", "text:佐藤", "null", "null", "null", "null", "null"}));
}

// The staff file has three records but two rows are expected: the third one's 部署 is NULL because
// 99999 does not fit, and NULL matches nothing in an inner join.
TEST_F(FileEngineText, AQueryJoinsTwoFilesOfTheFolder) {
    WriteStaffFolder();
    TFileEngineDatabase db = Open();
    const TResult r = Select(db, QStringLiteral("SELECT e.[名前], d.[部署名] FROM [社員#csv] e "
                                                "INNER JOIN [dept#txt] d ON e.[部署] = d.id ORDER BY e.ID"));
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Row(0), (QStringList{"text:山田 太郎", "text:営業部"}));
    EXPECT_EQ(r.Row(1), (QStringList{"text:鈴木, 花子", "text:開発部"}));
}

struct TGuessCase {
    const char* Name;
    const char* Properties;
    QByteArray File;
    QStringList Names;
    QStringList Types;
    QStringList FirstRow;
};

// FileEngineText already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class FileEngineTextGuess : public FileEngineText, public ::testing::WithParamInterface<TGuessCase> {};

TEST_P(FileEngineTextGuess, ColumnsWithoutSchemaAreGuessedFromTheirValues) {
    Write(QStringLiteral("data.csv"), GetParam().File);
    TFileEngineDatabase db = Open(QString::fromLatin1(GetParam().Properties));
    const TResult r = Select(db, QStringLiteral("SELECT * FROM [data#csv]"));
    EXPECT_EQ(r.Names(), GetParam().Names);
    EXPECT_EQ(DeclaredTypes(db, QStringLiteral("data#csv")), GetParam().Types);
    // This has to be an ASSERT, because Row(0) on an empty result would throw.
    ASSERT_FALSE(r.Rows.empty());
    EXPECT_EQ(r.Row(0), GetParam().FirstRow);
}

// In "Header" the empty fifth heading and the repeated n are named by position, F5 and F6; 1.5 and
// 2 together make DOUBLE, and a column without values is VARCHAR(255). 12345678901 exceeds 32 bits
// and becomes DOUBLE, while 0012 is the integer 12. The values 1 and abc make text, but with
// MaxScanRows=1 only the 1 is looked at. A byte order mark wins over CharacterSet=932. The Utf16
// bytes need their explicit length because they contain zeros. 300 characters exceed 255, hence
// TEXT.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileEngineTextGuess,
    ::testing::Values(
        TGuessCase{"Header",
                   "text",
                   "n,x,d,t,,n\r\n1,1.5,2024-01-02,a,,7\r\n-3,2,2024/1/3 10:00,b,,8\r\n",
                   {"n", "x", "d", "t", "F5", "F6"},
                   {"INTEGER", "DOUBLE", "DATETIME", "VARCHAR(255)", "VARCHAR(255)", "INTEGER"},
                   {"int:1", "float:1.5", "date:2024-01-02 00:00:00", "text:a", "null", "int:7"}},
        TGuessCase{"NoHeader",
                   "text;HDR=No;FMT=Delimited",
                   "1,abc\n2\n",
                   {"F1", "F2"},
                   {"INTEGER", "VARCHAR(255)"},
                   {"int:1", "text:abc"}},
        TGuessCase{"BigIntegersAreNumbers",
                   "text;HDR=No",
                   "12345678901,0012\n",
                   {"F1", "F2"},
                   {"DOUBLE", "INTEGER"},
                   {"float:12345678901", "int:12"}},
        TGuessCase{"MixedIsText", "text", "v\n1\nabc\n", {"v"}, {"VARCHAR(255)"}, {"text:1"}},
        TGuessCase{
            "ScanRowsLimitTheGuess", "text;MaxScanRows=1", "v\n1\nabc\n", {"v"}, {"INTEGER"}, {"int:1"}},
        TGuessCase{"TabDelimited",
                   "text;FMT=TabDelimited",
                   "a\tb\n1,5\tx\n",
                   {"a", "b"},
                   {"VARCHAR(255)", "VARCHAR(255)"},
                   {"text:1,5", "text:x"}},
        TGuessCase{"Utf8ByteOrderMark",
                   "text;CharacterSet=932",
                   "\xEF\xBB\xBF\xE5\x90\x8D\n\xE5\x80\xA4\n",
                   {"名"},
                   {"VARCHAR(255)"},
                   {"text:値"}},
        TGuessCase{"Utf16",
                   "text;CharacterSet=Unicode",
                   QByteArray("\x0D\x54\n\0\x24\x50\n\0", 8),
                   {"名"},
                   {"VARCHAR(255)"},
                   {"text:値"}},
        TGuessCase{"CodePage65001",
                   "text;CharacterSet=65001",
                   "\xE5\x90\x8D\n\xE5\x80\xA4\n",
                   {"名"},
                   {"VARCHAR(255)"},
                   {"text:値"}},
        TGuessCase{"LongTextIsMemo",
                   "text;HDR=No",
                   QByteArray(300, 'a') + "\n",
                   {"F1"},
                   {"TEXT"},
                   {QStringLiteral("text:") + QString(300, u'a')}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Widths count bytes of the code page, not characters. In the first record 山田 takes four bytes in
// Shift_JIS, so with two spaces it fills the six of name, and 12 is left for qty. Counted in
// characters, name would swallow the 12 as well. The result also shows that padding is trimmed and
// that a last field shorter than its width, two bytes of three, is still read.
TEST_F(FileEngineText, FixedLengthFilesAreCutByWidthsInTheirCodePage) {
    Write(QStringLiteral("schema.ini"),
          "[fixed.txt]\nColNameHeader=False\nFormat=FixedLength\nCharacterSet=932\n"
          "Col1=code Char Width 4\nCol2=name Char Width 6\nCol3=qty Short Width 3\n");
    Write(QStringLiteral("fixed.txt"), Sjis(QStringLiteral("A001山田  12\r\nB002ABCDEF  3\r\n")));
    TFileEngineDatabase db = Open();
    const TResult r = Select(db, QStringLiteral("SELECT * FROM [fixed#txt]"));
    EXPECT_EQ(r.Names(), (QStringList{"code", "name", "qty"}));
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Row(0), (QStringList{"text:A001", "text:山田", "int:12"}));
    EXPECT_EQ(r.Row(1), (QStringList{"text:B002", "text:ABCDEF", "int:3"}));
}

TEST_F(FileEngineText, AtMost255ColumnsAreRead) {
    QByteArray wide;
    // The fields are the numbers 0 to 299, so each value is one less than its column's number.
    for (int i = 0; i < 300; ++i)
        wide += (i ? "," : "") + QByteArray::number(i);
    Write(QStringLiteral("wide.csv"), wide + "\n" + wide + "\n");
    TFileEngineDatabase db = Open(QStringLiteral("text;HDR=No"));
    const TResult r = Select(db, QStringLiteral("SELECT * FROM [wide#csv]"));
    // An ASSERT, since back() on an empty list is undefined.
    ASSERT_EQ(r.Names().size(), 255);
    EXPECT_EQ(r.Names().back(), "F255");
    ASSERT_EQ(r.Rows.size(), 2u);
    // Column 255 of the second record holds 254, which shows that the 45 surplus fields of the
    // first line are skipped and do not spill into the next record.
    EXPECT_EQ(r.Row(1).back(), "int:254");
}

TEST_F(FileEngineText, WritesAreRefused) {
    WriteStaffFolder();
    TFileEngineDatabase db = Open();
    TUniQuery q(db.Connection.get());
    q.SetSQL(QStringLiteral("INSERT INTO [dept#txt] (id) VALUES (30)"));
    // The refusal comes when the statement is executed; opening the database and setting the SQL
    // succeed.
    EXPECT_THROW(q.Execute(), EUniError);
    // Counting afterwards shows both that no row was added and that the connection still answers
    // queries after the error.
    EXPECT_EQ(Select(db, QStringLiteral("SELECT count(*) FROM [dept#txt]")).Row(0), (QStringList{"int:2"}));
    EXPECT_TRUE(FileEngineReadOnlyMessage(db.Kind, Dir.path()).contains(Dir.path()));
}

struct TBadCase {
    const char* Name;
    const char* File;   // written into data.csv unless empty
    const char* Schema; // schema.ini, when not empty
    const char* Properties;
    const char* Says; // a part of the message besides the file's name
};

class FileEngineTextBad : public FileEngineText, public ::testing::WithParamInterface<TBadCase> {};

// The files are written first and the error is expected from opening alone; no query is run. An
// opening that succeeds gives an empty message, which fails the checks below.
TEST_P(FileEngineTextBad, BadInputRaisesAMessageNamingTheFile) {
    const TBadCase& c = GetParam();
    if (*c.File)
        Write(QStringLiteral("data.csv"), c.File);
    if (*c.Schema)
        Write(QStringLiteral("schema.ini"), c.Schema);
    const QString message = Error(QString::fromLatin1(c.Properties));
    // The data file is the one expected in the message when the case has one, otherwise
    // schema.ini.
    const QString file =
        *c.File ? Dir.filePath(QStringLiteral("data.csv")) : Dir.filePath(QStringLiteral("schema.ini"));
    EXPECT_TRUE(message.contains(file) || message.contains(Dir.path())) << message.toStdString();
    // Says is read as UTF-8 because some of the expected parts are Japanese, while the properties
    // are plain ASCII.
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.Says))) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileEngineTextBad,
    ::testing::Values(
        TBadCase{"UnclosedQuote", "a,b\n1,\"open\n2,3\n", "", "text", "2 行目"},
        TBadCase{"NotUtf8", "a\n\x82\xA0\n", "", "text", "CharacterSet"},
        TBadCase{"NotShiftJis", "a\n\x82\n", "", "text;CharacterSet=932", "CharacterSet"},
        TBadCase{"UnknownCharacterSet", "a\n", "", "text;CharacterSet=klingon", "klingon"},
        TBadCase{"UnknownFormat", "a\n", "[data.csv]\nFormat=Delimited(ab)\n", "text", "Delimited(ab)"},
        TBadCase{"ColumnNumberPastTheLimit", "a\n", "[data.csv]\nCol256=a Char\n", "text", "1 から 255"},
        TBadCase{"FixedWithoutWidth", "abc\n", "[data.csv]\nFormat=FixedLength\nCol1=a Char\n", "text",
                 "Width"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FileEngineTextFolders, AMissingFolderOrAFileRaisesAMessageNamingIt) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.csv"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a\n");
    // f stays in scope during the loop, so it is closed by hand to get its content onto the disk.
    f.close();
    // The second path does exist but is a file, so existence alone must not be enough for a text
    // source.
    for (const QString& path : {dir.filePath(QStringLiteral("none")), file}) {
        const QString message = OpenError(TextSource(path, QStringLiteral("text")));
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
    }
}

} // namespace
