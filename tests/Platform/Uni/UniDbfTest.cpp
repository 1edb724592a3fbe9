// The DBF driver's own behaviour: files of the dBase family read and written, shapelib's tools
// as the second opinion on the format, code pages, damaged files, write-back and its failures.
#include "Platform/Core/SafeFile.h"
#include "Platform/Text/Encoding.h"
#include "Platform/Uni/Drivers/Dbf/DbfFile.h"
#include "Platform/Uni/UniMetaData.h"
#include "UniTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Checks the DBF driver by comparing what a session says with what lies in the files. The fixture
// gives a test its own temporary folder, which serves as the database, and the connections made on
// it share nothing but that folder. Tables come from SQL, from the writer through SmallTable or
// WriteDbf, or from shapelib's tools, and some are then patched byte by byte. Results are checked
// through SQL in the same session, through a second session, or in the raw bytes. The second look
// matters because a session answers from its mirror, which could differ from the file it has
// written.
class UniDbf : public ::testing::Test {
protected:
    // The folder is deleted with the fixture, so files left by one test are not seen by another.
    QTemporaryDir Dir;
    QString Path(const QString& name) const { return Dir.filePath(name); }
    // Opens a new session on the folder at each call, so calling it again is how a test reads what
    // really reached the files. An empty option list leaves the driver's defaults in force. A
    // connection error passes through to the caller, which the tests of damaged files rely on.
    std::unique_ptr<TUniConnection> Connect(const QStringList& options = {}) {
        auto c = std::make_unique<TUniConnection>();
        c->SetProviderName(QStringLiteral("DBF"));
        c->SetDatabase(Dir.path());
        c->SetSpecificOptions(options);
        c->Connect();
        return c;
    }
    // A file that cannot be opened gives an empty array, the same as an empty file. Check that the
    // file exists before indexing the result.
    QByteArray Bytes(const QString& name) const {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Write(const QString& name, const QByteArray& bytes) const { SaveFileAtomically(Path(name), bytes); }
    // Runs a shapelib tool in the folder; answers its standard output.
    QString Tool(const QString& program, const QStringList& args) const {
        // The program is started directly and not through a shell, so an argument such as "  lead"
        // keeps its blanks. The tools must be found on the PATH, and names in the arguments are
        // relative to the test folder.
        QProcess p;
        p.setWorkingDirectory(Dir.path());
        p.start(program, args);
        // EXPECT is used because the ASSERT macros need a function that returns void. A tool that
        // fails or hangs for 30 seconds therefore marks the test as failed, but the caller still
        // goes on with whatever output there was.
        EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

// A table of a few records in dBase III form, made with the writer.
QByteArray SmallTable(const std::vector<std::vector<TUniValue>>& rows, int codePage = 65001,
                      QByteArray* memo = nullptr, bool withMemo = false) {
    // The layout is fixed and several tests patch bytes by it: NAME takes 12 bytes, AMOUNT 10 and
    // NOTE, if present, 10. With the delete flag a record is 23 bytes, or 33 with the memo. The
    // header is 32 bytes, 32 for each field and one terminator: 97 bytes, or 129 with the memo.
    // Changing a field here moves the offsets in the damage cases and in the tests that patch a
    // table.
    TDbfTableDef def;
    def.CodePage = codePage;
    def.LanguageDriver = DbfLanguageDriverOfCodePage(codePage, false);
    // The version byte has to agree with the fields: 0x83 is dBase III with a memo file, 0x03 the
    // same without one.
    def.Version = withMemo ? 0x83 : 0x03;
    TDbfField name;
    name.Name = "NAME";
    name.Type = 'C';
    name.Length = 12;
    TDbfField amount;
    amount.Name = "AMOUNT";
    amount.Type = 'N';
    amount.Length = 10;
    amount.Decimals = 2;
    def.Fields = {name, amount};
    if (withMemo) {
        TDbfField note;
        note.Name = "NOTE";
        note.Type = 'M';
        note.Length = 10;
        def.Fields.push_back(note);
    }
    // Comes after the last field is added, because the layout depends on the complete field list.
    DbfLayoutFields(def);
    // Lives outside the callback, since the writer asks for one row per call and stops at the
    // first false. With no rows the first call already answers false and the table is only a
    // header.
    size_t i = 0;
    QByteArray newMemo;
    // Starts empty, so no memo text has a block yet and each one is written as new.
    QHash<QByteArray, uint32_t> blocks;
    QByteArray out = WriteDbf(
        def,
        [&](std::vector<TUniValue>& row) {
            if (i >= rows.size())
                return false;
            row = rows[i++];
            return true;
        },
        QByteArray(), blocks, newMemo);
    // A caller that asks for the memo bytes must save them itself, as a .dbt beside the .dbf.
    // Without that the block numbers in the NOTE field point at nothing.
    if (memo)
        *memo = newMemo;
    return out;
}

TEST_F(UniDbf, AFileMadeByShapelibIsReadWithItsTypesAndValues) {
    // The options after the table name each make one field: -s takes a name and a width, -n a
    // name, a width and the decimals. The checks on Size, Precision and Scale below expect these
    // same numbers back.
    Tool("dbfcreate", {"made", "-s", "name", "20", "-n", "amount", "10", "2", "-n", "cnt", "5", "0"});
    Tool("dbfadd", {"made", "  lead", "1.5", "7"});
    Tool("dbfadd", {"made", "abc", "-2.25", "8"});
    auto c = Connect();
    // The order is given by cnt, 7 before 8, so the row with the leading blanks is row 0.
    const TRowsSink r = Fetch(*c, "SELECT name, amount, cnt FROM made ORDER BY cnt");
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.At(0, "name").Text, "  lead") << "leading blanks are data, trailing ones padding";
    EXPECT_EQ(r.At(1, "name").Text, "abc");
    EXPECT_DOUBLE_EQ(r.At(1, "amount").Float, -2.25);
    EXPECT_EQ(r.At(0, "cnt").Int, 7);
    ASSERT_EQ(r.Columns.size(), 3u);
    EXPECT_EQ(r.Columns[0].DataType, TUniDataType::dtString);
    EXPECT_EQ(r.Columns[0].Size, 20);
    EXPECT_EQ(r.Columns[1].DataType, TUniDataType::dtNumeric);
    EXPECT_EQ(r.Columns[1].Precision, 10);
    EXPECT_EQ(r.Columns[1].Scale, 2);
}

// shapelib reads what the writer made, value for value.
TEST_F(UniDbf, ShapelibReadsATableTheDriverWrote) {
    {
        // The block ends the session before shapelib opens the file, so the tool sees what a
        // closed connection leaves behind.
        auto c = Connect({"DBFFormat=dfdBaseIII"});
        Exec(*c, "CREATE TABLE out (name varchar(10), amount numeric(8,2), n int, born date, ok boolean)");
        Exec(*c,
             "INSERT INTO out VALUES ('first', 12.5, 42, '2026-01-02', 1), ('second', NULL, -7, NULL, 0)");
    }
    ASSERT_TRUE(QFileInfo::exists(Path("out.dbf")));
    // Looks at byte 0 only after the ASSERT above, as a missing file would give an empty array.
    // The value is 0x03 because the table has no memo column.
    EXPECT_EQ(uint8_t(Bytes("out.dbf")[0]), 0x03);
    // Raw values, one field a line, records parted by "Record: n" lines.
    const QString dump = Tool("dbfdump", {"-r", "-m", "out.dbf"});
    // Turns the dump into one list of "name=value" per record. Lines before the first "Record:"
    // are dropped, because there is no list yet to add them to. The text is cut at the first ": "
    // only, so a value with a colon in it stays whole, and an empty value gives "amount=".
    std::vector<QStringList> records;
    for (const QString& line : dump.split(u'\n')) {
        if (line.startsWith("Record:"))
            records.emplace_back();
        else if (line.contains(": ") && !records.empty())
            records.back() << line.section(": ", 0, 0) + u'=' + line.section(": ", 1).trimmed();
    }
    ASSERT_EQ(records.size(), 2u) << dump.toStdString();
    // The fixed decimals show in the raw text: 12.5 goes into numeric(8,2) as 12.50. A date is
    // eight digits without separators, and the boolean 1 is the letter T.
    EXPECT_EQ(records[0], (QStringList{"name=first", "amount=12.50", "n=42", "born=20260102", "ok=T"}));
    // dBase III has no NULL flag, so the NULL amount and the NULL date are just blank fields.
    EXPECT_EQ(records[1], (QStringList{"name=second", "amount=", "n=-7", "born=", "ok=F"}));
    const QString header = Tool("dbfdump", {"-h", "out.dbf"});
    // numeric(8,2) becomes a field 10 wide, since the field's width counts the sign and the point
    // as well as the digits.
    for (const char* want : {"Type=C/String, Title=`name', Width=10",
                             "Type=N/Double, Title=`amount', Width=10, Decimals=2", "Type=D", "Type=L"})
        EXPECT_TRUE(header.contains(QString::fromUtf8(want))) << want << "\n" << header.toStdString();
}

// One type in one file format. Decl and Literal are pasted into the SQL as they stand, so a text
// literal brings its own quotes. FileType can differ from the declared type, because only what the
// file's field can say survives: a bigint column comes back as dtNumeric.
struct TRoundTripCase {
    const char* Name;
    const char* Format;
    const char* Decl;
    const char* Literal;
    const char* Expected;  // the value's text read back from the file
    TUniDataType FileType; // what the column is once the file is read again
};

class UniDbfRoundTrip : public UniDbf, public ::testing::WithParamInterface<TRoundTripCase> {};

// Each type goes to the file and comes back the same from it in a new session, NULL too.
TEST_P(UniDbfRoundTrip, AValueComesBackFromTheFile) {
    const TRoundTripCase& k = GetParam();
    {
        // This session must end before the next one reads. The reading session gets no DBFFormat,
        // so it has to learn the format from the file itself.
        auto c = Connect({QStringLiteral("DBFFormat=%1").arg(k.Format)});
        Exec(*c, QStringLiteral("CREATE TABLE rt (id int, v %1)").arg(k.Decl));
        Exec(*c, QStringLiteral("INSERT INTO rt VALUES (1, %1), (2, NULL)").arg(k.Literal));
    }
    auto c = Connect();
    const TRowsSink r = Fetch(*c, "SELECT v FROM rt ORDER BY id");
    ASSERT_EQ(r.Rows.size(), 2u);
    // The types are compared by name so that a failure prints "expected this type, got that one"
    // and not two enum numbers.
    EXPECT_STREQ(UniDataTypeName(r.Columns[0].DataType), UniDataTypeName(k.FileType));
    EXPECT_EQ(r.Rows[0][0].ToText(), QString::fromUtf8(k.Expected));
    // The NULL row is checked for the Visual FoxPro cases, which have NULL flags, and for numeric
    // and date columns of the older formats, where a blank field can be told from a value. The
    // text, memo and blob cases of dBase III and IV are left out, as an empty field there may be
    // empty text.
    if (QByteArray(k.Format) == "dfVisualFoxPro" || QByteArray(k.Decl) == "numeric(8,2)" ||
        QByteArray(k.Decl) == "date") {
        EXPECT_TRUE(r.Rows[1][0].IsNull()) << "a NULL stays NULL where the format holds one";
    }
}

// Some values are picked to break a careless conversion. 9007199254740993 is 2^53 + 1, which a
// double cannot hold, so it would come back one lower if it passed through floating point. The
// memo has a line break and a tab in it, and the blobs contain a zero byte and 0x1a, the dBase end
// mark.
const TRoundTripCase kRoundTrips[] = {
    {"Text", "dfVisualFoxPro", "varchar(20)", "'日本語 text'", "日本語 text", TUniDataType::dtString},
    {"Memo", "dfVisualFoxPro", "text", "'long\nmemo\ttext'", "long\nmemo\ttext", TUniDataType::dtMemo},
    {"Integer", "dfVisualFoxPro", "bigint", "9007199254740993", "9007199254740993", TUniDataType::dtNumeric},
    {"Decimal", "dfVisualFoxPro", "numeric(8,2)", "-123.45", "-123.45", TUniDataType::dtNumeric},
    {"Double", "dfVisualFoxPro", "double", "0.1", "0.1", TUniDataType::dtFloat},
    {"Boolean", "dfVisualFoxPro", "boolean", "1", "true", TUniDataType::dtBoolean},
    {"Date", "dfVisualFoxPro", "date", "'2026-12-15'", "2026-12-15", TUniDataType::dtDate},
    {"DateTime", "dfVisualFoxPro", "datetime", "'2026-12-15 12:34:56.789'", "2026-12-15 12:34:56.789",
     TUniDataType::dtDateTime},
    {"Blob", "dfVisualFoxPro", "blob", "x'00011a1b0d0a'", "\\x00011a1b0d0a", TUniDataType::dtBlob},
    {"dBaseIIIText", "dfdBaseIII", "varchar(20)", "'abc'", "abc", TUniDataType::dtString},
    {"dBaseIIIMemo", "dfdBaseIII", "text", "'memo of dBase III'", "memo of dBase III", TUniDataType::dtMemo},
    {"dBaseIIIDecimal", "dfdBaseIII", "numeric(8,2)", "7.5", "7.5", TUniDataType::dtNumeric},
    {"dBaseIIIDate", "dfdBaseIII", "date", "'1999-02-28'", "1999-02-28", TUniDataType::dtDate},
    {"dBaseIVMemo", "dfdBaseIV", "text", "'memo of dBase IV'", "memo of dBase IV", TUniDataType::dtMemo},
    {"dBaseIVBlob", "dfdBaseIV", "blob", "x'001a'", "\\x001a", TUniDataType::dtBlob},
};

// The Name column becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Types, UniDbfRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.Name); });

// A C field keeps no trailing blanks: once a change is written, the session holds what the file
// holds (as a second session reading the file sees it), inside a transaction and out, and its own
// index and trigger on the table still work.
TEST_F(UniDbf, TheSessionHoldsWhatTheFileHoldsOnceAChangeIsWritten) {
    Write("t.dbf", SmallTable({{TUniValue::FromText("ab"), TUniValue::FromDecimal("1")},
                               {TUniValue::FromText("cd"), TUniValue::FromDecimal("2")}}));
    auto c = Connect();
    // Index, log table and trigger belong to this session. They are made before the first change
    // so that the write-backs below have something to lose.
    Exec(*c, "CREATE UNIQUE INDEX t_amount ON t (amount)");
    Exec(*c, "CREATE TABLE log (what TEXT)");
    Exec(*c, "CREATE TRIGGER t_log AFTER UPDATE ON t BEGIN INSERT INTO log VALUES (NEW.name); END");
    // Reads the bytes with ReadDbf and no session in between. The memo argument is empty because
    // the table has no memo field. Rows come in file order, which here is the order of amount.
    auto fileRows = [&] {
        QStringList rows;
        ReadDbf(Bytes("t.dbf"), QByteArray(), TDbfReadOptions(),
                [&](std::vector<TUniValue>& row) { rows << row[0].ToText(); });
        return rows;
    };
    // Sorted by amount, which no case changes, so the list lines up with the one from the file
    // whatever the names become.
    auto sessionRows = [](TUniConnection& s) {
        QStringList rows;
        for (const auto& row : Fetch(s, "SELECT name FROM t ORDER BY amount").Rows)
            rows << row[0].ToText();
        return rows;
    };
    struct TCase {
        const char* Name;
        bool InTransaction;
        const char* Value;
        const char* Held; // what the file, and so every session, holds
    };
    // The cases run on the same table one after the other, each changing the row with amount 2
    // from where the last one left it. The row with amount 1 stays "ab" throughout.
    const TCase cases[] = {
        {"trailing blank", false, "ab ", "ab"},
        {"blanks only", false, "   ", ""},
        {"trailing blank in a transaction", true, "ef  ", "ef"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        if (k.InTransaction)
            c->StartTransaction();
        TUniQuery q(c.get());
        q.SetSQL("UPDATE t SET name = :v WHERE amount = 2");
        // The value is bound as a parameter, so its trailing blanks reach the mirror untouched and
        // only the write to the file can remove them.
        q.ParamByName("v").SetValue(TUniValue::FromText(QString::fromLatin1(k.Value)));
        q.Execute();
        ASSERT_EQ(q.RowsAffected(), 1);
        if (k.InTransaction)
            c->Commit();
        const QStringList held{"ab", QString::fromLatin1(k.Held)};
        EXPECT_EQ(fileRows(), held);
        EXPECT_EQ(sessionRows(*c), held);
        auto other = Connect();
        EXPECT_EQ(sessionRows(*other), held);
        // Looks the value up by its trimmed text, which fails if the session still holds the
        // blanks. In the first case both rows are now "ab", so the count is 2; for "" and "ef" it
        // is 1.
        EXPECT_EQ(
            Fetch(*c, QStringLiteral("SELECT COUNT(*) FROM t WHERE name = '%1'").arg(k.Held)).Rows[0][0].Int,
            QString::fromLatin1(k.Held) == "ab" ? 2 : 1);
    }
    // The session's own index and trigger were made again with the rows read from the file.
    EXPECT_THROW(Exec(*c, "INSERT INTO t VALUES ('gh', 1)"), EUniError);
    // Three cases made three updates, so there are three log rows. Putting the file's rows back
    // into the mirror must not fire the trigger, or the count would be higher.
    EXPECT_EQ(Fetch(*c, "SELECT COUNT(*) FROM log").Rows[0][0].Int, 3);
    // Shows that the trigger is not merely present but still fires, with the new name as the last
    // log entry.
    Exec(*c, "UPDATE t SET name = 'ij' WHERE amount = 1");
    EXPECT_EQ(Fetch(*c, "SELECT what FROM log ORDER BY rowid DESC LIMIT 1").Rows[0][0].Text, "ij");
}

TEST_F(UniDbf, BlobBytesComeBackWhole) {
    // 200000 bytes is far more than one memo block. As 31 is odd, i * 31 runs through all 256 byte
    // values in each stretch of 256 bytes, so a byte that is changed, dropped or taken for an end
    // mark shows in the comparison.
    QByteArray blob(200000, '\0');
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char((i * 31) & 0xff);
    {
        auto c = Connect();
        Exec(*c, "CREATE TABLE b (id int, data blob)");
        TUniQuery q(c.get());
        q.SetSQL("INSERT INTO b VALUES (1, :d)");
        q.ParamByName("d").SetAsBytes(blob);
        q.Execute();
    }
    auto c = Connect();
    const TRowsSink r = Fetch(*c, "SELECT data FROM b");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_TRUE(r.Rows[0][0].Bytes == blob);
}

// Visual FoxPro's binary fields (I, Y, B, T) and its NULL flags, in a file the driver did not
// make: read, changed and read again.
TEST_F(UniDbf, VisualFoxProBinaryFieldsAndNullFlagsReadAndWriteBack) {
    TDbfTableDef def;
    // 0x30 is the Visual FoxPro version byte, the family that has these binary field types and the
    // NULL flags.
    def.Version = 0x30;
    auto field = [](const char* name, char type, int length, uint8_t flags) {
        TDbfField f;
        f.Name = QString::fromLatin1(name);
        f.Type = type;
        f.Length = length;
        f.Flags = flags;
        return f;
    };
    def.Fields = {field("ID", 'I', 4, 0), field("PRICE", 'Y', 8, 0x02), field("RATE", 'B', 8, 0x02),
                  field("AT", 'T', 8, 0x02), field("NAME", 'C', 6, 0x02)};
    DbfLayoutFields(def);
    TExactDateTime at;
    ASSERT_TRUE(TryIsoToExact(QStringLiteral("1999-12-31 23:59:59.999"), TExactKind::ekDateTime, at));
    // The first row uses the limits of the types: four decimals for the currency field and
    // milliseconds for the time. The second has the largest 32-bit integer and NULL in all the
    // fields that allow it. NAME is empty text in one row and NULL in the other, so the two must
    // stay apart.
    const std::vector<std::vector<TUniValue>> rows = {
        {TUniValue::FromInt(-5), TUniValue::FromDecimal("-12.3456"), TUniValue::FromFloat(1.0 / 3),
         TUniValue::FromExact(at, TExactKind::ekDateTime), TUniValue::FromText("")},
        {TUniValue::FromInt(2147483647), TUniValue(), TUniValue(), TUniValue(), TUniValue()},
    };
    size_t i = 0;
    QByteArray memo;
    QHash<QByteArray, uint32_t> blocks;
    Write("fox.dbf", WriteDbf(
                         def,
                         [&](std::vector<TUniValue>& row) {
                             if (i >= rows.size())
                                 return false;
                             row = rows[i++];
                             return true;
                         },
                         QByteArray(), blocks, memo));
    // The first pass reads the file as the writer made it and then makes the driver rewrite it.
    // The second opens a new session and expects the same values from the driver's own output.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as made" : "as written back");
        auto c = Connect();
        const TRowsSink r = Fetch(*c, "SELECT * FROM fox ORDER BY ID");
        ASSERT_EQ(r.Rows.size(), 2u);
        EXPECT_EQ(r.At(0, "ID").Int, -5);
        EXPECT_EQ(r.At(0, "PRICE").ToText(), "-12.3456");
        EXPECT_DOUBLE_EQ(r.At(0, "RATE").Float, 1.0 / 3);
        EXPECT_EQ(r.At(0, "AT").ToText(), "1999-12-31 23:59:59.999");
        EXPECT_FALSE(r.At(0, "NAME").IsNull()) << "empty text is not NULL where the format tells them apart";
        EXPECT_EQ(r.At(1, "ID").Int, 2147483647);
        for (const char* col : {"PRICE", "RATE", "AT", "NAME"})
            EXPECT_TRUE(r.At(1, col).IsNull()) << col;
        // These statements leave the table as it was: no row has the ID 99, and row 100 is added
        // and removed again. So the second pass can expect the same two rows, though the file was
        // written in between.
        if (pass == 0) {
            // A change to one row rewrites the file from the mirror.
            Exec(*c, "UPDATE fox SET NAME = 'x' WHERE ID = 99");
            Exec(*c, "INSERT INTO fox (ID) VALUES (100)");
            Exec(*c, "DELETE FROM fox WHERE ID = 100");
            // 4294967296 is 2^32, one more than 32 bits can hold, and its low 32 bits are all
            // zero. Cutting it to size would store 0 without a word, so it has to be refused. The
            // next pass still finds -5.
            EXPECT_THROW(Exec(*c, "UPDATE fox SET ID = 4294967296 WHERE ID = -5"), EUniError);
            EXPECT_THROW(Exec(*c, "UPDATE fox SET ID = NULL WHERE ID = -5"), EUniError)
                << "the field takes no NULL";
        }
    }
}

// Clipper keeps character fields longer than 255 with the decimals byte as the length's high byte.
TEST_F(UniDbf, ClipperCharacterFieldsLongerThan255) {
    TDbfTableDef def;
    def.Version = 0x03;
    TDbfField wide;
    wide.Name = "WIDE";
    wide.Type = 'C';
    // 300 is 0x012C, so the length byte holds 44 and the decimals byte 1: 1 * 256 + 44 = 300. A
    // reader that ignores the second byte would see a field of 44.
    wide.Length = 300;
    def.Fields = {wide};
    DbfLayoutFields(def);
    // The last character differs from the others, so a text cut short or shifted by one cannot
    // pass as equal.
    const QString text = QString(299, u'x') + u'y';
    // Set after the only row has been handed over, which makes the next call end the table.
    bool done = false;
    QByteArray memo;
    QHash<QByteArray, uint32_t> blocks;
    Write("clip.dbf", WriteDbf(
                          def,
                          [&](std::vector<TUniValue>& row) {
                              if (done)
                                  return false;
                              row = {TUniValue::FromText(text)};
                              done = true;
                              return true;
                          },
                          QByteArray(), blocks, memo));
    auto c = Connect({"DBFFormat=dfClipper"});
    const TRowsSink r = Fetch(*c, "SELECT WIDE FROM clip");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0][0].Text, text);
    EXPECT_EQ(r.Columns[0].Size, 300);
}

TEST_F(UniDbf, DeletedRecordsAreSkipped) {
    QByteArray dbf = SmallTable({{TUniValue::FromText("kept"), TUniValue::FromInt(1)},
                                 {TUniValue::FromText("deleted"), TUniValue::FromInt(2)}});
    // Both lengths are two bytes, low byte first. The casts to uint8_t keep a byte above 127 from
    // turning negative before it is shifted.
    const int headerLength = uint8_t(dbf[8]) | uint8_t(dbf[9]) << 8;
    const int recordLength = uint8_t(dbf[10]) | uint8_t(dbf[11]) << 8;
    // A record starts with its delete flag, a blank for a live one and '*' for a deleted one. With
    // a header of 97 and records of 23 bytes this is byte 120, the flag of the second record. Its
    // data stays in the file.
    dbf[headerLength + recordLength] = '*';
    Write("del.dbf", dbf);
    auto c = Connect();
    const TRowsSink r = Fetch(*c, "SELECT name FROM del");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0][0].Text, "kept");
}

// Japanese files are typically in code page 932: the language-driver byte says so, or the
// CodePage option does for files without it.
TEST_F(UniDbf, TheCodePageByteOrTheOptionDecidesTheTextEncoding) {
    // Three kanji of two bytes and three half-width kana of one byte make 9 bytes in code page
    // 932, which fits the 12 of NAME. In UTF-8 the same text would need 18.
    const QString japanese = QStringLiteral("日本語ﾃｽﾄ");
    Write("sjis.dbf", SmallTable({{TUniValue::FromText(japanese), TUniValue::FromInt(1)}}, 932));
    EXPECT_TRUE(Bytes("sjis.dbf").contains(TEncoding::GetEncoding(932).Encode(japanese)));
    // Byte 29 of the header is the language driver, and 0x13 is its value for code page 932.
    EXPECT_EQ(uint8_t(Bytes("sjis.dbf")[29]), 0x13);
    {
        auto c = Connect();
        EXPECT_EQ(Fetch(*c, "SELECT name FROM sjis").At(0, "NAME").Text, japanese);
        Exec(*c, QStringLiteral("UPDATE sjis SET name = '%1'").arg(QStringLiteral("更新")));
        EXPECT_TRUE(Bytes("sjis.dbf").contains(TEncoding::GetEncoding(932).Encode(QStringLiteral("更新"))))
            << "written back in the file's own code page";
    }
    // The same bytes without the byte: the option names the code page.
    QByteArray bare = Bytes("sjis.dbf");
    // Zero in the language driver byte means that the file names no code page. The text bytes stay
    // as they are, so only the option can tell how to read them.
    bare[29] = 0;
    Write("sjis.dbf", bare);
    auto c = Connect({"CodePage=932"});
    EXPECT_EQ(Fetch(*c, "SELECT name FROM sjis").At(0, "NAME").Text, QStringLiteral("更新"));
    c->Disconnect();
    // An unknown code page is accepted as an option and refused on connecting. That is why only
    // Connect stands inside the EXPECT_THROW.
    c->SetSpecificOptions({"CodePage=9999999"});
    EXPECT_THROW(c->Connect(), EUniError);
}

TEST_F(UniDbf, TextTheCodePageCannotHoldIsRefusedAndTheFileStaysAsItWas) {
    Write("latin.dbf", SmallTable({{TUniValue::FromText("abc"), TUniValue::FromInt(1)}}, 1252));
    // Code page 1252 has no Japanese characters. The whole file is compared afterwards, so a
    // change to the header alone would be noticed too.
    const QByteArray before = Bytes("latin.dbf");
    auto c = Connect();
    EXPECT_THROW(Exec(*c, QStringLiteral("UPDATE latin SET name = '%1'").arg(QStringLiteral("日本"))),
                 EUniError);
    EXPECT_EQ(Bytes("latin.dbf"), before);
    EXPECT_EQ(Fetch(*c, "SELECT name FROM latin").At(0, "NAME").Text, "abc")
        << "the mirror is the file again";
}

// One way to damage a table. With an Offset of 0 or more one byte is replaced and Length is
// ignored; with -1 the file is cut and Value is ignored.
struct TDamageCase {
    const char* Name;
    int Offset; // byte to change, -1: cut the file to Length bytes
    int Value;  // new byte value
    int Length;
};

class UniDbfDamaged : public UniDbf, public ::testing::WithParamInterface<TDamageCase> {};

// A damaged file is refused with a message naming it; nothing is read outside its bytes.
TEST_P(UniDbfDamaged, ADamagedFileRaisesAClearError) {
    const TDamageCase& k = GetParam();
    QByteArray memo;
    // One record with a memo, so the offsets in the case table count on a header of 129 bytes and
    // a record of 33.
    QByteArray dbf = SmallTable(
        {{TUniValue::FromText("a"), TUniValue::FromInt(1), TUniValue::FromText("memo")}}, 65001, &memo, true);
    if (k.Offset >= 0)
        dbf[k.Offset] = char(k.Value);
    else
        dbf.truncate(k.Length);
    Write("bad.dbf", dbf);
    // Leaves just the first 512-byte block of the memo file, its header, so there is no text block
    // left for the record to point to. The other cases keep a whole memo file, which leaves the
    // table as the only thing that is damaged.
    if (QByteArray(k.Name) == "MemoBlockOutside")
        memo.truncate(512);
    Write("bad.dbt", memo);
    // A damage the header shows is refused when connecting; one in the records when the table's
    // rows are first read.
    try {
        // Connecting and reading share one try block, because either may be the step that finds
        // the damage. The message must name the file in both cases.
        auto c = Connect();
        Fetch(*c, "SELECT * FROM bad");
        ADD_FAILURE() << "a damaged file was read";
    } catch (const EUniError& e) {
        EXPECT_TRUE(e.Message().contains("bad.dbf")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("壊れています"))) << e.Message().toStdString();
    }
}

// Offsets follow the dBase header: record count in bytes 4 to 7, header length in 8 and 9, record
// length in 10 and 11, and a field's length at byte 16 of its 32-byte descriptor. So 0x10 in byte
// 6 adds 16 * 65536 = 1048576 records. Byte 128 is the terminator after three descriptors.
// CutRecords keeps 139 bytes, the header and 10 of the record's 33. MemoBlockOutside changes byte
// 161, the last digit of the block number.
const TDamageCase kDamages[] = {
    {"ShortHeader", -1, 0, 20},
    {"HeaderLongerThanTheFile", 9, 0x7f, 0},
    {"HeaderTooShort", 8, 10, 0},
    {"RecordLengthZero", 10, 0, 0},
    {"RecordsPastTheEnd", 6, 0x10, 0},
    {"FieldPastTheRecord", 32 + 16, 250, 0},
    {"FieldLengthZero", 32 + 16, 0, 0},
    {"NoTerminator", 32 + 3 * 32, 'X', 0},
    {"CutRecords", -1, 0, 32 + 3 * 32 + 1 + 10},
    {"MemoBlockOutside", 32 + 3 * 32 + 1 + 1 + 12 + 10 + 9, '9', 0},
};

INSTANTIATE_TEST_SUITE_P(Files, UniDbfDamaged, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.Name); });

// Connecting reads only the headers: a table's rows are read when a statement first uses it.
// A table whose records are damaged (a memo block outside its file) shows it: the folder opens
// and its other tables read; the damage is reported when that table is used.
TEST_F(UniDbf, ATableIsReadWhenItIsFirstUsed) {
    QByteArray memo;
    const QByteArray bad = SmallTable(
        {{TUniValue::FromText("a"), TUniValue::FromInt(1), TUniValue::FromText("memo")}}, 65001, &memo, true);
    Write("late.dbf", bad);
    // Only the memo file's header block is left, while the record still names a block behind it.
    // The header of late.dbf itself is sound, so nothing shows on connecting.
    memo.truncate(512);
    Write("late.dbt", memo);
    Write("fine.dbf", SmallTable({{TUniValue::FromText("x"), TUniValue::FromInt(7)}}));
    auto c = Connect();
    EXPECT_EQ(Fetch(*c, "SELECT name FROM fine").At(0, "NAME").Text, "x");
    // Its columns are there before its rows are.
    TUniQuery q(c.get());
    q.SetSQL(QStringLiteral("SELECT * FROM late"));
    // Preparing gets the three columns from the header alone. If it read the rows as well, it
    // would already fail here.
    q.Prepare();
    EXPECT_EQ(q.Columns().size(), 3u);
    try {
        // The name is quoted and in capitals, unlike the file's, to show that the first use of a
        // table is noticed however the name is written.
        Fetch(*c, "SELECT note FROM \"LATE\"");
        ADD_FAILURE() << "the damaged rows were never read";
    } catch (const EUniError& e) {
        EXPECT_TRUE(e.Message().contains("late.dbf")) << e.Message().toStdString();
    }
    // The failure stays with the one table; the session can go on reading the others.
    EXPECT_EQ(Fetch(*c, "SELECT count(*) AS n FROM fine").At(0, "n").Int, 1);
}

// A change reaches only tables whose rows were read: whatever way a statement reaches a table
// (by name, through a trigger, inside a transaction that is rolled back), the file afterwards
// holds every row it had.
TEST_F(UniDbf, AChangeNeverWritesATableWhoseRowsWereNotRead) {
    // Makes n rows named r1 to rn with amounts 1 to n, so a missing or moved row can be told by
    // its name.
    auto rows = [](int n) {
        std::vector<std::vector<TUniValue>> r;
        for (int i = 1; i <= n; ++i)
            r.push_back({TUniValue::FromText(QStringLiteral("r%1").arg(i)), TUniValue::FromInt(i)});
        return r;
    };
    // Change runs in a fresh session that has not read either table yet. Rows counts what b.dbf
    // must hold after it, starting from three.
    struct TCase {
        const char* Name;
        std::function<void(TUniConnection&)> Change;
        int Rows; // in b.dbf afterwards
    };
    const TCase cases[] = {
        {"ByName", [](TUniConnection& c) { Exec(c, "UPDATE [B] SET amount = amount + 1 WHERE name = 'r2'"); },
         3},
        {"ThroughATrigger",
         [](TUniConnection& c) {
             Exec(c,
                  "CREATE TEMP TRIGGER copy AFTER INSERT ON a BEGIN INSERT INTO b VALUES (new.name, 9); END");
             Exec(c, "INSERT INTO a VALUES ('new', 1)");
         },
         4},
        {"RolledBack",
         [](TUniConnection& c) {
             // Table b is read for the first time inside the transaction. If the rollback took
             // those rows out of the mirror while b still counted as read, the next INSERT would
             // write a file with 'after' as its only row. The expected 4 is the three old rows and
             // that one.
             c.StartTransaction();
             Exec(c, "INSERT INTO a VALUES ('gone', 1)");
             EXPECT_EQ(Fetch(c, "SELECT count(*) AS n FROM b").At(0, "n").Int, 3);
             c.Rollback();
             Exec(c, "INSERT INTO \"b\" VALUES ('after', 5)");
         },
         4},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        Write("a.dbf", SmallTable(rows(2)));
        Write("b.dbf", SmallTable(rows(3)));
        {
            auto c = Connect();
            k.Change(*c);
            EXPECT_EQ(Fetch(*c, "SELECT count(*) AS n FROM b").At(0, "n").Int, k.Rows);
        }
        // A new session reads the file itself, in record order, so r1 to r3 must come first and
        // any added row after them.
        const TRowsSink b = Fetch(*Connect(), "SELECT name, amount FROM b ORDER BY rowid");
        ASSERT_EQ(b.Rows.size(), size_t(k.Rows));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(b.At(size_t(i), "NAME").Text, QStringLiteral("r%1").arg(i + 1));
        QFile::remove(Path("a.dbf"));
        QFile::remove(Path("b.dbf"));
    }
}

TEST_F(UniDbf, ADBase7FileIsRefusedByName) {
    QByteArray dbf = SmallTable({{TUniValue::FromText("a"), TUniValue::FromInt(1)}});
    // Byte 0 is the version, and 0x8C is one that dBase 7 uses. The rest of the file stays in
    // dBase III form, so the refusal can only come from that byte.
    dbf[0] = char(0x8C);
    Write("seven.dbf", dbf);
    try {
        Connect();
        ADD_FAILURE() << "read as another family";
    } catch (const EUniError& e) {
        EXPECT_TRUE(e.Message().contains("seven.dbf") && e.Message().contains("dBase 7"))
            << e.Message().toStdString();
    }
}

TEST_F(UniDbf, CreateAlterAndDropMakeChangeAndRemoveFiles) {
    auto c = Connect();
    Exec(*c, "CREATE TABLE made (id int, note text)");
    EXPECT_TRUE(QFileInfo::exists(Path("made.dbf")));
    Exec(*c, "INSERT INTO made VALUES (1, 'memo')");
    EXPECT_TRUE(QFileInfo::exists(Path("made.fpt")));
    // Adding a column changes the record layout, so the file has to be made anew. The memo text
    // must survive that, which the second session below checks along with the new column.
    Exec(*c, "ALTER TABLE made ADD COLUMN extra varchar(5)");
    Exec(*c, "UPDATE made SET extra = 'x'");
    {
        auto other = Connect();
        const TRowsSink r = Fetch(*other, "SELECT id, note, extra FROM made");
        ASSERT_EQ(r.Rows.size(), 1u);
        EXPECT_EQ(r.At(0, "note").Text, "memo");
        EXPECT_EQ(r.At(0, "extra").Text, "x");
    }
    // A rename moves the file and its memo file.
    Exec(*c, "ALTER TABLE made RENAME TO other");
    EXPECT_FALSE(QFileInfo::exists(Path("made.dbf")));
    EXPECT_FALSE(QFileInfo::exists(Path("made.fpt")));
    // The memo is read again after the rename because a table file moved without its memo file
    // would still open and show its columns.
    EXPECT_EQ(Fetch(*Connect(), "SELECT note FROM other").At(0, "note").Text, "memo");
    Exec(*c, "DROP TABLE other");
    EXPECT_FALSE(QFileInfo::exists(Path("other.dbf")));
    EXPECT_FALSE(QFileInfo::exists(Path("other.fpt")));
}

TEST_F(UniDbf, ATransactionReachesTheFileOnlyWhenItCommits) {
    auto c = Connect();
    Exec(*c, "CREATE TABLE tx (id int)");
    // The bytes of the table without rows. Comparing all of them also catches a header rewritten
    // too early, such as a changed record count.
    const QByteArray empty = Bytes("tx.dbf");
    c->StartTransaction();
    Exec(*c, "INSERT INTO tx VALUES (1)");
    EXPECT_EQ(Bytes("tx.dbf"), empty);
    c->Rollback();
    EXPECT_EQ(Bytes("tx.dbf"), empty);
    c->StartTransaction();
    Exec(*c, "INSERT INTO tx VALUES (2)");
    Exec(*c, "INSERT INTO tx VALUES (3)");
    c->Commit();
    // Connects after the commit and finds 2 + 3 = 5, so the row with 1 that was rolled back did
    // not get in.
    auto other = Connect();
    EXPECT_EQ(Fetch(*other, "SELECT sum(id) AS s FROM tx").At(0, "s").Int, 5);
    // COMMIT as a statement writes as well.
    Exec(*c, "BEGIN");
    Exec(*c, "DELETE FROM tx WHERE id = 2");
    // The other session still counts two rows, as the delete has not reached the file. After
    // COMMIT it counts one without connecting again, so an open session notices that the file has
    // changed.
    EXPECT_EQ(Fetch(*other, "SELECT count(*) AS n FROM tx").At(0, "n").Int, 2);
    Exec(*c, "COMMIT");
    EXPECT_EQ(Fetch(*other, "SELECT count(*) AS n FROM tx").At(0, "n").Int, 1);
}

// A value that does not fit its field fails the write: the statement raises, the file keeps what
// it had and the mirror holds the file's rows again.
TEST_F(UniDbf, AFailedWriteRaisesAndKeepsTheOldFileWhole) {
    auto c = Connect({"DBFFormat=dfdBaseIII"});
    Exec(*c, "CREATE TABLE w (name varchar(4), n numeric(4,1))");
    Exec(*c, "INSERT INTO w VALUES ('ok', 1.5)");
    const QByteArray before = Bytes("w.dbf");
    // Each statement breaks a different rule: eight characters for a field of four, five digits
    // where numeric(4,1) has four in all, a second decimal that would have to be rounded away, and
    // text in a number field.
    const char* failing[] = {"INSERT INTO w VALUES ('too long', 1)", "INSERT INTO w VALUES ('a', 12345)",
                             "INSERT INTO w VALUES ('a', 1.25)", "UPDATE w SET n = 'text'"};
    for (const char* sql : failing) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(Exec(*c, sql), EUniError);
        EXPECT_EQ(Bytes("w.dbf"), before);
        // Queried in the same session, as the mirror had already taken the bad row when the write
        // failed. It must be back to the one row of the file before the next statement runs.
        const TRowsSink r = Fetch(*c, "SELECT name, n FROM w");
        ASSERT_EQ(r.Rows.size(), 1u);
        EXPECT_EQ(r.At(0, "name").Text, "ok");
    }
    // In a transaction the commit fails and rolls back.
    c->StartTransaction();
    Exec(*c, "INSERT INTO w VALUES ('fine', 2)");
    // Inside a transaction this statement succeeds, since field widths are checked when the file
    // is written. The error comes from Commit, which takes the good row 'fine' back as well.
    Exec(*c, "INSERT INTO w VALUES ('too long', 2)");
    EXPECT_THROW(c->Commit(), EUniError);
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(Bytes("w.dbf"), before);
    EXPECT_EQ(Fetch(*c, "SELECT count(*) AS n FROM w").At(0, "n").Int, 1);
}

// The file system refuses the write (the memo file's name is taken by a folder): the error says
// so and the table file is untouched.
TEST_F(UniDbf, AWriteTheFileSystemRefusesRaisesAndChangesNothing) {
    auto c = Connect();
    Exec(*c, "CREATE TABLE fs (id int, note text)");
    const QByteArray before = Bytes("fs.dbf");
    // Makes room for a folder of the same name, which a file cannot be saved over. The INSERT has
    // a memo to store, so it needs that file.
    QFile::remove(Path("fs.fpt"));
    ASSERT_TRUE(QDir(Dir.path()).mkdir("fs.fpt"));
    EXPECT_THROW(Exec(*c, "INSERT INTO fs VALUES (1, 'memo')"), EUniError);
    EXPECT_EQ(Bytes("fs.dbf"), before);
    // The row must be gone from the mirror too, or the session would show something that was never
    // saved.
    EXPECT_EQ(Fetch(*c, "SELECT count(*) AS n FROM fs").At(0, "n").Int, 0);
}

TEST_F(UniDbf, ChangesOfOtherProgramsAreSeenAndNeverOverwritten) {
    auto a = Connect();
    // Connected before the table exists, so b can find it only by looking at the folder again.
    auto b = Connect();
    Exec(*a, "CREATE TABLE shared (id int)");
    Exec(*a, "INSERT INTO shared VALUES (1)");
    EXPECT_EQ(Fetch(*b, "SELECT count(*) AS n FROM shared").At(0, "n").Int, 1) << "a new file is a new table";
    // b reads the file, then a changes it while b holds a transaction that changes it too.
    b->StartTransaction();
    Exec(*b, "INSERT INTO shared VALUES (2)");
    Exec(*a, "INSERT INTO shared VALUES (3)");
    // Writing here would replace a's rows 1 and 3 with b's 1 and 2. The commit fails instead and
    // b's row is dropped, which leaves 1 + 3 = 4 as the sum in b.
    EXPECT_THROW(b->Commit(), EUniError);
    EXPECT_EQ(Fetch(*b, "SELECT sum(id) AS s FROM shared").At(0, "s").Int, 4)
        << "b sees the file as a left it";
    QFile::remove(Path("shared.dbf"));
    // Asked through b, which has used the table before, so the list has to follow the folder and
    // not what the session remembers.
    TUniMetaData md(b.get());
    md.SetMetaDataKind("Tables");
    TRowsSink tables;
    md.Open(tables);
    EXPECT_TRUE(tables.Rows.empty()) << "a removed file is no table any more";
}

// A table the mirror cannot hold exactly is never written back altered.
TEST_F(UniDbf, ATableWithValuesTheMirrorCannotHoldIsReadOnly) {
    Write("wide.dbf", SmallTable({{TUniValue::FromText("x"), TUniValue::FromDecimal("1234567.89")}}));
    // A field's type is byte 11 of its descriptor. The second descriptor starts at 64, after the
    // 32-byte header and the one for NAME, so the byte changed is 75, the type of AMOUNT.
    QByteArray dbf = Bytes("wide.dbf");
    // An unknown field type in place of N.
    dbf[32 + 32 + 11] = 'Z';
    Write("odd.dbf", dbf);
    auto c = Connect();
    // The field that is not understood blocks only writing; the others can still be read.
    EXPECT_EQ(Fetch(*c, "SELECT name FROM odd").At(0, "NAME").Text, "x");
    const QByteArray before = Bytes("odd.dbf");
    try {
        Exec(*c, "UPDATE odd SET name = 'y'");
        ADD_FAILURE() << "written back";
    } catch (const EUniError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("読み取り専用"))) << e.Message().toStdString();
    }
    // Compares the whole file, because the bytes of the unknown field are what a write-back could
    // spoil.
    EXPECT_EQ(Bytes("odd.dbf"), before);
    EXPECT_EQ(Fetch(*c, "SELECT name FROM odd").At(0, "NAME").Text, "x");
    // The table beside it is written as usual.
    Exec(*c, "UPDATE wide SET name = 'y'");
    EXPECT_EQ(Fetch(*Connect(), "SELECT name FROM wide").At(0, "NAME").Text, "y");
}

// Memo blocks of values that did not change are kept: the memo file only grows by what is new.
TEST_F(UniDbf, UnchangedMemosKeepTheirBlocks) {
    // Keeps the memo file as it was first written, so its size can serve as the base for the two
    // checks below.
    QByteArray memo;
    Write("m.dbf",
          SmallTable({{TUniValue::FromText("a"), TUniValue::FromInt(1), TUniValue::FromText("first memo")},
                      {TUniValue::FromText("b"), TUniValue::FromInt(2), TUniValue::FromText("second")}},
                     65001, &memo, true));
    Write("m.dbt", memo);
    auto c = Connect();
    EXPECT_EQ(Fetch(*c, "SELECT note FROM m WHERE name = 'b'").At(0, "NOTE").Text, "second");
    // The table file is rewritten for both rows, yet the memo file must not grow, as neither text
    // has changed.
    Exec(*c, "UPDATE m SET amount = 5");
    EXPECT_EQ(Bytes("m.dbt").size(), memo.size());
    Exec(*c, "UPDATE m SET note = 'changed' WHERE name = 'a'");
    // A short text takes one block of 512 bytes. The new text is added at the end and the old
    // block is not reused; "second" adds nothing.
    EXPECT_EQ(Bytes("m.dbt").size(), memo.size() + 512);
    const TRowsSink r = Fetch(*Connect(), "SELECT note FROM m ORDER BY name");
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Rows[0][0].Text, "changed");
    EXPECT_EQ(r.Rows[1][0].Text, "second");
}

TEST_F(UniDbf, MetadataListsTheFilesAndNothingOfTheMirrorsOwn) {
    // A table without rows must be listed as well. The size check below then fails if any table of
    // the mirror's own slips into the list.
    Write("one.dbf", SmallTable({}));
    auto c = Connect();
    TUniMetaData md(c.get());
    md.SetMetaDataKind("Tables");
    TRowsSink r;
    md.Open(r);
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.At(0, "TABLE_NAME").Text, "one");
    TUniMetaData cols(c.get());
    cols.SetMetaDataKind("Columns");
    cols.SetRestriction("TABLE_NAME", "one");
    TRowsSink cr;
    cols.Open(cr);
    ASSERT_EQ(cr.Rows.size(), 2u);
    EXPECT_EQ(cr.At(1, "COLUMN_NAME").Text, "AMOUNT");
    // The precision is the field's width of 10 as set in SmallTable, so it comes from the header
    // and needs no rows.
    EXPECT_EQ(cr.At(1, "DATA_PRECISION").Int, 10);
}

TEST_F(UniDbf, AMissingFolderIsAClearError) {
    // Built by hand because the Connect helper always points to the test folder, which exists.
    auto c = std::make_unique<TUniConnection>();
    c->SetProviderName("DBF");
    c->SetDatabase(Path("nowhere"));
    try {
        c->Connect();
        ADD_FAILURE() << "connected";
    } catch (const EUniError& e) {
        EXPECT_TRUE(e.Message().contains("nowhere")) << e.Message().toStdString();
    }
}

// The fuzz target's seeds are tables the writer makes; with ORVANTA_DBF_SEED_DIR set this test
// writes them there (fuzz/DbfReader/corpus holds the ones made so).
TEST_F(UniDbf, SeedCorpusForTheReaderFuzzer) {
    QByteArray memo;
    const QByteArray withMemo =
        SmallTable({{TUniValue::FromText("a"), TUniValue::FromInt(1), TUniValue::FromText("memo text")}},
                   65001, &memo, true);
    // The order counts: the first two seeds have no memo file and the last two have one, and the
    // code below sets their length prefixes by index. The four zero bytes only hold the place
    // until then.
    std::vector<std::pair<const char*, QByteArray>> seeds = {
        {"plain_dbase3", SmallTable({{TUniValue::FromText("abc"), TUniValue::FromDecimal("1.50")}})},
        {"cp932", SmallTable({{TUniValue::FromText(QStringLiteral("日本")), TUniValue::FromInt(2)}}, 932)},
        // The fuzz input: four bytes of table length, the table, then the memo file.
        {"with_memo", QByteArray(4, '\0') + withMemo + memo},
    };
    {
        // A Visual FoxPro table of every type the driver writes, NULLs and a memo file included.
        auto c = Connect();
        Exec(*c, "CREATE TABLE vfp (s varchar(8), n numeric(9,3), f double, b boolean, d date, t datetime,"
                 " m text, bl blob)");
        Exec(*c,
             "INSERT INTO vfp VALUES ('abc', -1.5, 0.25, 1, '2026-01-02', '2026-01-02 03:04:05.678', 'memo',"
             " x'0001'), (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    }
    seeds.emplace_back("vfp_all_types", QByteArray(4, '\0') + Bytes("vfp.dbf") + Bytes("vfp.fpt"));
    // Writes the table's length into the first four bytes, low byte first. Without it the reader
    // could not tell where the table ends and the memo file begins.
    auto setLength = [](QByteArray& seed, int n) {
        for (int i = 0; i < 4; ++i)
            seed[i] = char((n >> (8 * i)) & 0xff);
    };
    setLength(seeds[2].second, int(withMemo.size()));
    setLength(seeds[3].second, int(Bytes("vfp.dbf").size()));
    for (size_t i = 0; i < 2; ++i)
        seeds[i].second = QByteArray(4, '\xff') + seeds[i].second; // no memo file
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        // Takes a seed apart again by the same rules, so a wrong prefix fails here. A length of
        // 0xFFFFFFFF means that no memo follows. The top byte is cast to uint32_t before the
        // shift, as 0xff shifted by 24 does not fit a signed int.
        const uint32_t n = uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8 | uint8_t(bytes[2]) << 16 |
                           uint32_t(uint8_t(bytes[3])) << 24;
        const QByteArray table = n == 0xFFFFFFFFu ? bytes.mid(4) : bytes.mid(4, int(n));
        const QByteArray memoBytes = n == 0xFFFFFFFFu ? QByteArray() : bytes.mid(4 + int(n));
        size_t rows = 0;
        EXPECT_NO_THROW(
            ReadDbf(table, memoBytes, TDbfReadOptions(), [&](std::vector<TUniValue>&) { ++rows; }));
        // A seed that reads without error but gives no rows would be of little use, so at least
        // one is asked for.
        EXPECT_GE(rows, 1u);
    }
    // Without the variable the test only checks the seeds and writes nothing outside its own
    // folder. The target folder is not created here, so it should exist already.
    const QByteArray dir = qgetenv("ORVANTA_DBF_SEED_DIR");
    if (!dir.isEmpty())
        for (const auto& [name, bytes] : seeds)
            SaveFileAtomically(QString::fromLocal8Bit(dir) + u'/' + QString::fromLatin1(name), bytes);
}

} // namespace
