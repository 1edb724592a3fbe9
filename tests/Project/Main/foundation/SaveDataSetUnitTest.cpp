// The project records and the component stream they are written in, against bytes written by
// hand from the stream's layout.
#include "Project/Main/foundation/SaveDataSetUnit.h"
#include "Project/Main/foundation/StreamBackup.h"

#include "Platform/Core/ComponentStream.h"
#include <QFile>

#include <QByteArray>
#include <gtest/gtest.h>
#include <string>

namespace {

// Builds a short string as the stream stores it: one length byte, then the characters. Short("P")
// gives 01 50 and Short("") a single 00. The length is squeezed into one char, so s must stay
// within 255 bytes, and it ends at its first NUL.
QByteArray Short(const char* s) {
    const QByteArray a(s);
    return char(a.size()) + a;
}

// "TPF0", class "TTest", no component name, one property "P" holding the value bytes.
QByteArray OneProperty(const QByteArray& value) {
    // The two closing zeros do different jobs: the first stands where the next property name would
    // begin and ends the property list, the second ends the list of children. The damaged stream
    // named "a child" supplies only the first and puts a class name where the second belongs.
    return QByteArray("TPF0") + Short("TTest") + Short("") + Short("P") + value + QByteArray(2, '\0');
}

// Writes the lowest byte first, so 300 becomes 2C 01 00 00. The cast to unsigned comes before the
// shift so that negative input has plain bit-pattern semantics: -1 becomes FF FF FF FF.
QByteArray Le32(qint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}

// One row of the tag table. Of the four value fields, the test compares just the one that belongs
// to Kind; the others hold fillers.
struct TTagCase {
    const char* Name;
    QByteArray Value; // tag and data as the stream holds them
    TPropertyValue::TKind Kind;
    qint32 Integer;
    bool Boolean;
    QString Text;
    QByteArray Bytes;
};

// Both directions are tested from these rows, so a row must use the very tag the writer would
// choose for its value. A readable but longer encoding would pass the reading half and fail the
// writing half.
std::vector<TTagCase> TagCases() {
    using K = TPropertyValue::TKind;
    // Binary literals state their length because the const char* constructor would stop at the
    // first zero byte. Some literals are split because a hex escape swallows following hex digits:
    // "\x03abc" would be one escape. The integer rows step up in width: 5 takes one byte, 300 two,
    // 70000 (0x11170) four as 70 11 01 00. The 300-letter text no longer fits a one-byte length.
    // In the UTF-16 row the length 2 counts code units, not the four bytes that follow.
    return {
        {"Int8", QByteArray("\x02\x05", 2), K::Integer, 5, false, {}, {}},
        {"Int8Negative", QByteArray("\x02\xFF", 2), K::Integer, -1, false, {}, {}},
        {"Int16", QByteArray("\x03\x2C\x01", 3), K::Integer, 300, false, {}, {}},
        {"Int16Negative", QByteArray("\x03\x38\xFF", 3), K::Integer, -200, false, {}, {}},
        {"Int32", QByteArray("\x04\x70\x11\x01\x00", 5), K::Integer, 70000, false, {}, {}},
        {"Int32Min", QByteArray("\x04\x00\x00\x00\x80", 5), K::Integer, qint32(0x80000000u), false, {}, {}},
        {"String",
         QByteArray("\x06\x03"
                    "abc",
                    5),
         K::Text,
         0,
         false,
         QStringLiteral("abc"),
         {}},
        {"Ident",
         QByteArray("\x07\x07"
                    "cmExcel",
                    9),
         K::Identifier,
         0,
         false,
         QStringLiteral("cmExcel"),
         {}},
        {"False", QByteArray("\x08", 1), K::Boolean, 0, false, {}, {}},
        {"True", QByteArray("\x09", 1), K::Boolean, 0, true, {}, {}},
        {"Binary",
         QByteArray("\x0A\x03\x00\x00\x00\x01\x02\x03", 8),
         K::Binary,
         0,
         false,
         {},
         QByteArray("\x01\x02\x03", 3)},
        {"BinaryEmpty", QByteArray("\x0A\x00\x00\x00\x00", 5), K::Binary, 0, false, {}, {}},
        {"LString",
         QByteArray("\x0C") + Le32(300) + QByteArray(300, 'a'),
         K::Text,
         0,
         false,
         QString(300, u'a'),
         {}},
        // Japanese text is shorter in UTF-16 than in UTF-8.
        {"WString",
         QByteArray("\x12\x02\x00\x00\x00\xE5\x65\x2C\x67", 9),
         K::Text,
         0,
         false,
         QStringLiteral("日本"),
         {}},
        // Mostly ASCII text with one accented letter is shorter in UTF-8.
        {"UTF8String",
         QByteArray("\x14\x05\x00\x00\x00\xC3\xA9"
                    "abc",
                    10),
         K::Text,
         0,
         false,
         QStringLiteral("éabc"),
         {}},
    };
}

class TagCodec : public ::testing::TestWithParam<TTagCase> {};

// Reads the hand-made stream first, then writes the expected value through the typed call and
// compares whole streams. The writer is told the value but not the tag, so equal bytes also prove
// its choice of tag.
TEST_P(TagCodec, ReadsAndWritesTheHandWrittenBytes) {
    const TTagCase& c = GetParam();
    const QByteArray bytes = OneProperty(c.Value);
    const TComponentImage image = ReadComponent(bytes);
    EXPECT_EQ(image.ClassName, QStringLiteral("TTest"));
    EXPECT_TRUE(image.Name.isEmpty());
    // Fatal, because the next lines index element 0 and an empty list would make that access
    // invalid.
    ASSERT_EQ(image.Properties.size(), 1u);
    // A reference into image, which therefore has to live until the last check on v.
    const TPropertyValue& v = image.Properties[0].Value;
    EXPECT_EQ(image.Properties[0].Name, QStringLiteral("P"));
    // Fatal as well: the switch below goes by c.Kind and would otherwise compare a field the
    // reader did not fill.
    ASSERT_EQ(v.Kind, c.Kind);
    // The first byte of a row's value is its tag. This tells apart encodings that share a kind,
    // such as the one-byte and two-byte integers.
    EXPECT_EQ(uint8_t(v.Tag), uint8_t(c.Value[0]));

    // Class TTest and an empty component name repeat the header that OneProperty builds; any other
    // pair would make the final comparison fail.
    TComponentWriter w(QStringLiteral("TTest"), QString());
    switch (c.Kind) {
    case TPropertyValue::TKind::Integer:
        EXPECT_EQ(v.Integer, c.Integer);
        w.WriteInteger(QStringLiteral("P"), c.Integer);
        break;
    case TPropertyValue::TKind::Boolean:
        EXPECT_EQ(v.Boolean, c.Boolean);
        w.WriteBoolean(QStringLiteral("P"), c.Boolean);
        break;
    case TPropertyValue::TKind::Identifier:
        EXPECT_EQ(v.Text, c.Text);
        w.WriteIdent(QStringLiteral("P"), c.Text);
        break;
    case TPropertyValue::TKind::Text:
        EXPECT_EQ(v.Text, c.Text);
        w.WriteString(QStringLiteral("P"), c.Text);
        break;
    case TPropertyValue::TKind::Binary:
        EXPECT_EQ(v.Bytes, c.Bytes);
        w.WriteBinary(QStringLiteral("P"), c.Bytes);
        break;
    }
    // Finish has to supply the two closing zeros itself, since no call above writes them.
    // Comparing hex text makes a mismatch readable in the failure output.
    EXPECT_EQ(w.Finish().toHex().toStdString(), bytes.toHex().toStdString());
}

INSTANTIATE_TEST_SUITE_P(EveryTag, TagCodec, ::testing::ValuesIn(TagCases()),
                         [](const ::testing::TestParamInfo<TTagCase>& info) {
                             // GoogleTest accepts only unique names of letters, digits and
                             // underscores here, so a new row's Name must follow that.
                             return std::string(info.param.Name);
                         });

TEST(ComponentStream, RefusesEveryDamagedStream) {
    // The length rows probe the bounds arithmetic as well as the bounds. 0x40000000 UTF-16 units
    // double to 0x80000000 bytes, which no longer fits a signed 32-bit integer, and the 64-bit row
    // holds 2^32, one more than 32 bits can carry. Zero bytes after the unknown tag make sure the
    // refusal is about the tag and not about a short stream.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"other signature", QByteArray("TPF1") + Short("TTest") + Short("") + QByteArray(2, '\0')},
        {"unknown tag", OneProperty(QByteArray("\x05", 1) + QByteArray(10, '\0'))},
        {"length 2^31-1", OneProperty(QByteArray("\x0A") + Le32(0x7FFFFFFF) + "abc")},
        {"negative length", OneProperty(QByteArray("\x0C") + Le32(-1) + "abc")},
        {"wide length past the end", OneProperty(QByteArray("\x12") + Le32(0x40000000) + "ab")},
        {"a child", QByteArray("TPF0") + Short("TTest") + Short("") + QByteArray(1, '\0') + Short("TChild")},
        {"bytes behind", OneProperty(QByteArray("\x08", 1)) + "x"},
        {"int64 beyond 32 bits", OneProperty(QByteArray("\x13\x00\x00\x00\x00\x01\x00\x00\x00", 9))},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ReadComponent(c.Bytes), EComponentStreamError) << c.Name;
    // An int64 that fits is read.
    EXPECT_EQ(ReadComponent(OneProperty(QByteArray("\x13\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9)))
                  .Properties[0]
                  .Value.Integer,
              -2);
}

// Cuts one valid record at each length from 0 to size - 1. The expected type is ESaveDataSetError,
// so callers of LoadFromBytes need not know the stream's own EComponentStreamError.
TEST(ComponentStream, ATruncatedRecordFailsCleanlyAtEveryByte) {
    TSaveDataSet r;
    r.Name = QStringLiteral("SaveDataSet0");
    r.FormName = QStringLiteral("売上");
    r.CurrentSql = QStringLiteral("SELECT 1");
    r.CurrentData = QByteArray(40, 'x');
    // The chosen fields make the cuts fall inside different encodings: plain text, Japanese text,
    // a 40-byte binary and a blob kind list.
    r.GTVSpeedBolbTypeList = {TBolbType::btMemo};
    const QByteArray whole = r.SaveToBytes();
    // The full length is left out because the uncut record loads.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        // A new object per cut keeps a partly loaded record from influencing the next round.
        TSaveDataSet back;
        EXPECT_THROW(back.LoadFromBytes(whole.left(n)), ESaveDataSetError) << n;
    }
}

// A TSaveSqlData record exactly as the stream lays it out.
TEST(SaveDataSetUnit, ASqlTabRecordIsTheHandWrittenBytes) {
    // The order of the properties is part of the expectation. FileName is missing because it is
    // empty and empty strings are not written. The SQL value takes 11 bytes: the tag, a four-byte
    // count of 3, and three UTF-16 units, with 行 (U+884C) stored as 4C 88. The component name
    // stays empty even though the record has a Name property.
    const QByteArray expected =
        QByteArray("TPF0") + Short("TSaveSqlData") + Short("") + Short("Name") + QByteArray("\x06") +
        Short("SQL1") + Short("SQL") + QByteArray("\x12\x03\x00\x00\x00\x4C\x88\x17\x52\x02\x30", 11) +
        Short("Saved") + QByteArray("\x08") + Short("TableMode") + QByteArray("\x09") + QByteArray(2, '\0');
    TSaveSqlData s;
    s.Name = QStringLiteral("SQL1");
    s.SQL = QStringLiteral("行列。");
    s.Saved = false;
    s.TableMode = true;
    // Writing and reading are both held against the hand-made bytes. A plain round trip would let
    // the same mistake on both sides cancel out.
    EXPECT_EQ(s.SaveToBytes().toHex().toStdString(), expected.toHex().toStdString());
    TSaveSqlData back;
    back.LoadFromBytes(expected);
    EXPECT_EQ(back.Name, s.Name);
    EXPECT_EQ(back.SQL, s.SQL);
    EXPECT_TRUE(back.FileName.isEmpty());
    EXPECT_FALSE(back.Saved);
    EXPECT_TRUE(back.TableMode);
}

// Loads records that contain a class name and no property, so what is checked afterwards comes
// from the constructors. Changing such a default changes how files that omit the property are
// read.
TEST(SaveDataSetUnit, AbsentPropertiesKeepTheConstructorsValues) {
    TSaveProjectInfo info;
    info.LoadFromBytes(QByteArray("TPF0") + Short("TSaveProjectInfo") + Short("") + QByteArray(2, '\0'));
    EXPECT_EQ(info.ProjectFileVersion, -1);
    EXPECT_EQ(info.ConnectionMode, TConnectionMode::cmDB);
    EXPECT_EQ(info.FormDataSetActivePageIndex, -1);
    EXPECT_EQ(info.FormDataSetCount, 0);
    TSaveDataSet page;
    page.LoadFromBytes(QByteArray("TPF0") + Short("TSaveDataSet") + Short("SaveDataSet3") +
                       QByteArray(2, '\0'));
    // For this record the name travels in the component header and not as a property, so it is
    // present although the property list is empty.
    EXPECT_EQ(page.Name, QStringLiteral("SaveDataSet3"));
    EXPECT_EQ(page.TableIndex, -1);
    EXPECT_EQ(page.CurrentSqlTab, -1);
    EXPECT_EQ(page.SelectMode, TSelectMode::smNon);
    TSaveSqlData tab;
    tab.LoadFromBytes(QByteArray("TPF0") + Short("TSaveSqlData") + Short("") + QByteArray(2, '\0'));
    // Saved starts as true, so a false one has to be written out; if it were omitted it would come
    // back as true.
    EXPECT_TRUE(tab.Saved);
    EXPECT_FALSE(tab.TableMode);
}

// Fills the records with values that mostly differ from the constructor defaults, so a field that
// is dropped on either side shows up in the copy.
TEST(SaveDataSetUnit, RecordsRoundTripFieldByField) {
    TSaveProjectInfo info;
    info.ProjectFileVersion = 1;
    info.ProjectName = QStringLiteral("月次");
    info.ConnetionNodeXML = QStringLiteral("<Connection><ConnectionName>接続</ConnectionName></Connection>");
    info.ConnectionMode = TConnectionMode::cmCSV_NoHead;
    info.ConnectionName = QStringLiteral("接続");
    info.Connected = true;
    info.Catalog = QStringLiteral("cat");
    info.Schema = QStringLiteral("public");
    info.CsvFolder = QStringLiteral("/data/csv");
    info.DataFileName = QStringLiteral("/data/book.xlsx");
    info.DoGetSchemaFromDB = true;
    info.FormDataSetActivePageIndex = 2;
    info.FormDataSetCount = 3;
    // The CR LF pair inside the text has to survive unchanged.
    info.SqlLog = QStringLiteral("SELECT 1\r\nSELECT 2");
    info.LogCount = 70000;
    TSaveProjectInfo info2;
    info2.LoadFromBytes(info.SaveToBytes());
    EXPECT_EQ(info2.ProjectFileVersion, 1);
    EXPECT_EQ(info2.ProjectName, info.ProjectName);
    EXPECT_EQ(info2.ConnetionNodeXML, info.ConnetionNodeXML);
    EXPECT_EQ(info2.ConnectionMode, info.ConnectionMode);
    EXPECT_EQ(info2.ConnectionName, info.ConnectionName);
    EXPECT_TRUE(info2.Connected);
    EXPECT_EQ(info2.Catalog, info.Catalog);
    EXPECT_EQ(info2.Schema, info.Schema);
    EXPECT_EQ(info2.CsvFolder, info.CsvFolder);
    EXPECT_EQ(info2.DataFileName, info.DataFileName);
    EXPECT_TRUE(info2.DoGetSchemaFromDB);
    EXPECT_EQ(info2.FormDataSetActivePageIndex, 2);
    EXPECT_EQ(info2.FormDataSetCount, 3);
    EXPECT_EQ(info2.SqlLog, info.SqlLog);
    EXPECT_EQ(info2.LogCount, 70000);

    TSaveDataSet r;
    r.Name = QStringLiteral("SaveDataSet1");
    r.FormName = QStringLiteral("部署");
    r.SelectMode = TSelectMode::smTable;
    r.CurrentSql = QStringLiteral("SELECT * FROM 部署");
    r.TableIndex = 4;
    r.SchemaName = QStringLiteral("s");
    r.CatalogName = QStringLiteral("c");
    r.TableName = QStringLiteral("部署");
    r.CurrentSqlTab = 1;
    r.SqlTabCount = 2;
    r.AtHennkann = true;
    r.FilterActive = true;
    r.cxGridFixCard = true;
    r.DsModType = 1;
    // Without this flag DsModType would not be stored, and the later check for 1 would have
    // nothing to read.
    r.WriteDsModType = true;
    // The explicit length of 6 keeps the leading zero byte, and the split literal stops \x01 from
    // absorbing the "d" and "a" of "data".
    r.CurrentData = QByteArray("\x00\x01"
                               "data",
                               6);
    // Six different contents, so that two stream properties swapped in reading or writing would be
    // noticed.
    r.FrSqlData = "tabs";
    r.ParamData = "params";
    r.FilterData = "filters";
    r.GTVSpeedStyleData = "speed";
    r.GTVSyukeiStyleData = "syukei";
    r.GTVCardStyleData = "card";
    // btNone is a real entry here: it has to be stored and read back at its position, not dropped.
    r.GTVSpeedBolbTypeList = {TBolbType::btNone, TBolbType::btImage};
    r.GTVSyukeiBolbTypeList = {TBolbType::btRich};
    r.DBCValueBolbTypeList = {TBolbType::btGuid, TBolbType::btMemo};
    TSaveDataSet b;
    b.LoadFromBytes(r.SaveToBytes());
    EXPECT_EQ(b.Name, r.Name);
    EXPECT_EQ(b.FormName, r.FormName);
    EXPECT_EQ(b.SelectMode, r.SelectMode);
    EXPECT_EQ(b.CurrentSql, r.CurrentSql);
    EXPECT_EQ(b.TableIndex, 4);
    EXPECT_EQ(b.SchemaName, r.SchemaName);
    EXPECT_EQ(b.CatalogName, r.CatalogName);
    EXPECT_EQ(b.TableName, r.TableName);
    EXPECT_EQ(b.CurrentSqlTab, 1);
    EXPECT_EQ(b.SqlTabCount, 2);
    EXPECT_TRUE(b.AtHennkann);
    // Flags left unset are checked next to set ones, which reveals a value that landed in a
    // neighbouring property.
    EXPECT_FALSE(b.QuestionMark);
    EXPECT_TRUE(b.FilterActive);
    EXPECT_FALSE(b.FieldConditionActive);
    EXPECT_FALSE(b.cxGridFixSpeed);
    EXPECT_TRUE(b.cxGridFixCard);
    EXPECT_EQ(b.DsModType, 1);
    EXPECT_EQ(b.CurrentData, r.CurrentData);
    EXPECT_EQ(b.FrSqlData, r.FrSqlData);
    EXPECT_EQ(b.ParamData, r.ParamData);
    EXPECT_EQ(b.FilterData, r.FilterData);
    EXPECT_EQ(b.GTVSpeedStyleData, r.GTVSpeedStyleData);
    EXPECT_EQ(b.GTVSyukeiStyleData, r.GTVSyukeiStyleData);
    EXPECT_EQ(b.GTVCardStyleData, r.GTVCardStyleData);
    EXPECT_EQ(b.GTVSpeedBolbTypeList, r.GTVSpeedBolbTypeList);
    EXPECT_EQ(b.GTVSyukeiBolbTypeList, r.GTVSyukeiBolbTypeList);
    EXPECT_TRUE(b.GTVCardBolbTypeList.empty());
    EXPECT_EQ(b.DBCValueBolbTypeList, r.DBCValueBolbTypeList);
}

TEST(SaveDataSetUnit, OnlyAPageSavedWithDataStoresItsModuleKind) {
    TSaveDataSet r;
    // Find points into the temporary image, which dies at the end of the statement. Comparing with
    // nullptr is fine; keeping the pointer for later use would not be.
    EXPECT_EQ(ReadComponent(r.SaveToBytes()).Find(QStringLiteral("DsModType")), nullptr);
    r.WriteDsModType = true;
    EXPECT_NE(ReadComponent(r.SaveToBytes()).Find(QStringLiteral("DsModType")), nullptr);
    // An empty string property is not written at all.
    EXPECT_EQ(ReadComponent(r.SaveToBytes()).Find(QStringLiteral("FormName")), nullptr);
}

TEST(SaveDataSetUnit, ABlobKindLineThatNamesNoMemberIsNone) {
    // The unknown middle line turns into btNone instead of being skipped, so btImage stays third.
    // The final line break adds no fourth entry. Parentheses around the braced list keep its
    // commas from splitting the macro's arguments.
    EXPECT_EQ(BytesToBolbTypeList("btMemo\r\nbtSomething\r\nbtImage\r\n"),
              (TBolbTypeList{TBolbType::btMemo, TBolbType::btNone, TBolbType::btImage}));
    // The last name is followed by a line break too.
    EXPECT_EQ(BolbTypeListToBytes({TBolbType::btRich, TBolbType::btGuid}),
              QByteArray("btRich\r\nbtGuid\r\n"));
    // No bytes mean an empty list, not a list with one btNone.
    EXPECT_TRUE(BytesToBolbTypeList(QByteArray()).empty());
}

TEST(SaveDataSetUnit, RefusesRecordsOfAnotherShape) {
    // An unfinished record: signature, class and component name only. Rows append one property and
    // the two closing zeros.
    const QByteArray head = QByteArray("TPF0") + Short("TSaveDataSet") + Short("x");
    // These streams are well formed, so the refusal must come from the record's own checks of
    // class, kind and member name.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"another class", QByteArray("TPF0") + Short("TSaveSqlData") + Short("") + QByteArray(2, '\0')},
        {"a text where a number goes", head + Short("TableIndex") +
                                           QByteArray("\x06\x01"
                                                      "1",
                                                      3) +
                                           QByteArray(2, '\0')},
        {"a select mode that names no member", head + Short("SelectMode") +
                                                   QByteArray("\x07\x05"
                                                              "smBad",
                                                              7) +
                                                   QByteArray(2, '\0')},
        {"a number where a stream goes",
         head + Short("CurrentData") + QByteArray("\x02\x01", 2) + QByteArray(2, '\0')},
    };
    for (const auto& c : cases) {
        TSaveDataSet r;
        EXPECT_THROW(r.LoadFromBytes(c.Bytes), ESaveDataSetError) << c.Name;
    }
    // Every tag of its kind is accepted: a table index as a 4-byte integer, a caption in UTF-16.
    TSaveDataSet r;
    // Loading goes by the kind of value, not by the exact tag. The writer stores a number as small
    // as 5 in one byte, yet 7 spread over four bytes is read the same.
    r.LoadFromBytes(head + Short("TableIndex") + QByteArray("\x04\x07\x00\x00\x00", 5) + Short("FormName") +
                    QByteArray("\x12\x01\x00\x00\x00\xE5\x65", 7) + QByteArray(2, '\0'));
    EXPECT_EQ(r.TableIndex, 7);
    EXPECT_EQ(r.FormName, QStringLiteral("日"));
}

// A small project written by hand from the container's and the records' layout (it seeds the
// fuzzer too): the window's record, one page with a nested container of one SQL tab.
TEST(SaveDataSetUnit, AHandWrittenProjectFileReadsAsWritten) {
    // Both files must give the same values, so the checks are shared and the trace names the file
    // that failed.
    for (const char* name : {"project_compressed", "project_stored"}) {
        SCOPED_TRACE(name);
        TStreamBackup backup;
        // The path leaves the test data folder for the fuzzer's seeds. Regenerating those seeds
        // with other content breaks the values expected here.
        backup.SetFileName(QStringLiteral(ORVANTA_TEST_DATA "/../../fuzz/ProjectFile/corpus/") +
                           QString::fromLatin1(name));
        backup.LoadExecue();
        QByteArray bytes;
        backup.GetStream(QStringLiteral("ProjectInfo"), bytes);
        TSaveProjectInfo info;
        info.LoadFromBytes(bytes);
        EXPECT_EQ(info.ProjectFileVersion, 1);
        EXPECT_EQ(info.FormDataSetCount, 1);
        EXPECT_EQ(info.LogCount, 70000);
        EXPECT_TRUE(info.Connected);
        backup.GetStream(QStringLiteral("SaveData0"), bytes);
        TSaveDataSet page;
        page.LoadFromBytes(bytes);
        EXPECT_EQ(page.Name, QStringLiteral("SaveDataSet0"));
        EXPECT_EQ(page.FormName, QStringLiteral("社員"));
        EXPECT_EQ(page.SelectMode, TSelectMode::smSQL);
        EXPECT_TRUE(page.QuestionMark);
        EXPECT_EQ(page.GTVSpeedBolbTypeList, (TBolbTypeList{TBolbType::btMemo, TBolbType::btNone}));
        // The page carries its SQL tabs as a complete container inside one property, so a second
        // TStreamBackup opens it from memory.
        TStreamBackup tabs;
        tabs.LoadFromBytes(page.FrSqlData);
        // The buffer is reused from stream to stream. It must keep this one to the end, because
        // the last check compares the rewritten tab with it.
        tabs.GetStream(QStringLiteral("SaveSqlData0"), bytes);
        TSaveSqlData tab;
        tab.LoadFromBytes(bytes);
        EXPECT_EQ(tab.Name, QStringLiteral("SQL1"));
        EXPECT_EQ(tab.SQL, QStringLiteral("SELECT * FROM 社員"));
        // Written again, the records are the same bytes.
        EXPECT_EQ(tab.SaveToBytes(), bytes);
    }
}

} // namespace
