// The INSERT, UPDATE and C# class texts built from a result set's visible fields: their layout,
// the fields they take, and values written from the fields' exact values.
#include "Project/Main/workspace/SqlCreateUnit.h"

#include "Platform/Core/DateUtils.h"
#include "Platform/Data/MemTable.h"

#include "tests/support/QtPrint.h"
#include <gtest/gtest.h>
#include <limits>

namespace {

// ID integer, NAME text (read-only), PRICE float; one row: 7, O'Neil, NULL.
void MakeCreateTable(TMemTable& t) {
    // The fields have to be defined before CreateDataSet, which builds the table from them.
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("NAME", TFieldType::ftWideString, 40);
    t.FieldDefs().Add("PRICE", TFieldType::ftFloat);
    t.CreateDataSet();
    t.AppendRecord({7, QStringLiteral("O'Neil"), QVariant()});
    // The generators write the values of the current record, so the table is left standing on its
    // only row.
    t.First();
}

// The flags after the table name are, in order: @ in place of : before a marker, plain question
// marks, leave out read-only fields, write values in place of markers, and put all on one line. In
// the layout of many lines the first name is indented by five blanks and the others start with
// three blanks, a comma and a blank, so the names line up.
TEST(SqlCreateUnitTest, InsertWithMarkersIsLaidOutLineByLine) {
    TMemTable t;
    MakeCreateTable(t);
    EXPECT_EQ(MakeInsertSql(t, "EMP", false, false, false, false, false),
              "INSERT INTO\r\n     EMP\r\n(\r\n     ID\r\n   , NAME\r\n   , PRICE\r\n)\r\nVALUES\r\n(\r\n"
              "     :ID\r\n   , :NAME\r\n   , :PRICE\r\n)\r\n");
    EXPECT_EQ(MakeInsertSql(t, "EMP", true, false, false, false, true),
              "INSERT INTO EMP ( ID , NAME , PRICE ) VALUES ( @ID , @NAME , @PRICE )");
    // With both marker flags set, the question marks win over @.
    EXPECT_EQ(MakeInsertSql(t, "EMP", true, true, false, false, true),
              "INSERT INTO EMP ( ID , NAME , PRICE ) VALUES ( ? , ? , ? )");
}

TEST(SqlCreateUnitTest, ValuesQuoteTextAndWriteNullAndNumbersAsThemselves) {
    TMemTable t;
    MakeCreateTable(t);
    EXPECT_EQ(MakeInsertSql(t, "EMP", false, false, false, true, true),
              "INSERT INTO EMP ( ID , NAME , PRICE ) VALUES ( 7 , 'O''Neil' , NULL )");
    // The NULL price is written in two ways: PRICE = NULL assigns it in SET, but the condition has
    // to be PRICE IS NULL, because in SQL a comparison with NULL is never true.
    EXPECT_EQ(MakeUpdateSql(t, "EMP", false, false, false, true, true),
              "UPDATE EMP SET ID = 7 , NAME = 'O''Neil' , PRICE = NULL WHERE ID = 7 AND NAME = 'O''Neil' "
              "AND PRICE IS NULL");
}

// A field appears both in SET and in WHERE, so the condition's marker takes the suffix _W and the
// new and old values can be bound separately. With markers the condition stays PRICE = :PRICE_W
// although the current price is NULL, as the record's values are not looked at.
TEST(SqlCreateUnitTest, UpdateConditionsUseTheWhereNamesOrQuestionMarks) {
    TMemTable t;
    MakeCreateTable(t);
    EXPECT_EQ(
        MakeUpdateSql(t, "EMP", false, false, false, false, false),
        "UPDATE\r\n     EMP\r\nSET\r\n     ID = :ID\r\n   , NAME = :NAME\r\n   , PRICE = :PRICE\r\nWHERE\r\n"
        "     ID = :ID_W\r\n AND NAME = :NAME_W\r\n AND PRICE = :PRICE_W\r\n");
    // Question marks are bound by position: the three SET values come first, then the three of the
    // WHERE.
    EXPECT_EQ(MakeUpdateSql(t, "EMP", true, true, false, false, true),
              "UPDATE EMP SET ID = ? , NAME = ? , PRICE = ? WHERE ID = ? AND NAME = ? AND PRICE = ?");
}

// A read-only field cannot be written but still helps to find the row, so it leaves the INSERT and
// SET lists and stays in the WHERE. An invisible field is left out everywhere.
TEST(SqlCreateUnitTest, ReadOnlyFieldsLeaveTheListsButStayInTheWhereClause) {
    TMemTable t;
    MakeCreateTable(t);
    t.FieldByName("NAME")->SetReadOnly(true);
    t.FieldByName("PRICE")->SetVisible(false);
    EXPECT_EQ(MakeInsertSql(t, "EMP", false, false, true, false, true),
              "INSERT INTO EMP ( ID ) VALUES ( :ID )");
    EXPECT_EQ(MakeUpdateSql(t, "EMP", false, false, true, false, true),
              "UPDATE EMP SET ID = :ID WHERE ID = :ID_W AND NAME = :NAME_W");
    // Not leaving them out keeps them everywhere (the invisible one stays out).
    EXPECT_EQ(MakeInsertSql(t, "EMP", false, false, false, false, true),
              "INSERT INTO EMP ( ID , NAME ) VALUES ( :ID , :NAME )");
}

// A closing quote inside a name would end it early, so it is doubled: a"b becomes "a""b". With
// brackets the closing one is the one to double, so x]y becomes [x]]y]. The tests above pass no
// style and get bare names.
TEST(SqlCreateUnitTest, NamesTakeTheConnectionsQuotesWithTheClosingOneDoubled) {
    TMemTable t;
    t.FieldDefs().Add("a\"b", TFieldType::ftInteger);
    t.CreateDataSet();
    t.AppendRecord({1});
    TSqlCreateStyle s;
    s.Kakoi1 = s.Kakoi2 = QStringLiteral("\"");
    EXPECT_EQ(MakeInsertSql(t, "my table", false, false, false, true, true, s),
              "INSERT INTO \"my table\" ( \"a\"\"b\" ) VALUES ( 1 )");
    s.Kakoi1 = QStringLiteral("[");
    s.Kakoi2 = QStringLiteral("]");
    EXPECT_EQ(SqlCreateQuoteName(s, "x]y"), "[x]]y]");
}

struct TValueCase {
    const char* Name;
    TFieldType Type;
    QVariant Value; // a public value (SetValue), or a TExactDateTime
    // The same value is written differently for each dialect: the bytes 00 FF 27 become X'00FF27'
    // for SQLite and decode('00FF27', 'hex') for PostgreSQL.
    TUniSqlDialect Dialect;
    // UTF-8 text, since one case expects Japanese characters.
    const char* Expected;
};
void PrintTo(const TValueCase& c, std::ostream* os) {
    *os << c.Name;
}

// Builds 2024-02-29 13:45:06.123456 without a time zone. It is called while the case table below
// is being initialized, before the tests run.
TExactDateTime SqlCreateMoment() {
    TExactDateTime v;
    TExactParts p;
    p.Year = 2024;
    p.Month = 2;
    p.Day = 29;
    p.Hour = 13;
    p.Minute = 45;
    p.Second = 6;
    p.Micro = 123456;
    EXPECT_TRUE(TryEncodeExact(p, TExactKind::ekDateTime, TExactDateTime::NoZone, v));
    return v;
}

class SqlCreateValueTest : public ::testing::TestWithParam<TValueCase> {};

// Each case makes a table with one field of the wanted type, stores the value, posts the record
// and compares the literal written for it.
TEST_P(SqlCreateValueTest, IsWrittenFromTheExactValue) {
    const TValueCase& c = GetParam();
    TMemTable t;
    // The fixed-length field holds 6 characters while its case stores "ab" and two blanks, so the
    // expected literal shows that blanks are neither cut nor filled up to the field's length.
    t.FieldDefs().Add("V", c.Type, c.Type == TFieldType::ftFixedChar ? 6 : 0);
    // Here Size is the number of decimals. The decimal case has 20 digits before the point and 18
    // after it, 38 in all, and is expected back without added zeros. Both settings must be made
    // before CreateDataSet.
    if (c.Type == TFieldType::ftFMTBcd) {
        t.FieldDefs()[0].Precision = 38;
        t.FieldDefs()[0].Size = 20;
    }
    t.CreateDataSet();
    t.Append();
    // canConvert also accepts types that merely convert to a TExactDateTime, so the type itself is
    // compared too. Such a value is stored with SetAsExact, which keeps its microseconds.
    if (c.Value.canConvert<TExactDateTime>() && c.Value.userType() == qMetaTypeId<TExactDateTime>())
        t.Fields()[0]->SetAsExact(c.Value.value<TExactDateTime>());
    else
        t.Fields()[0]->SetValue(c.Value);
    t.Post();
    TSqlCreateStyle s;
    s.Dialect = c.Dialect;
    EXPECT_EQ(SqlCreateValueText(*t.Fields()[0], s), QString::fromUtf8(c.Expected));
}

using enum TFieldType;
using enum TUniSqlDialect;
// Some expected texts need a reason. SQLite has no word for infinity, but -9e999 is out of a
// double's range and is read as minus infinity. A real 3.0 in a variant keeps its decimal point so
// that SQLite does not take it for an integer. MySQL treats a backslash in a text as an escape, so
// it is doubled, while SQL Server needs the N prefix for text outside its code page. The byte
// arrays are given their lengths because some of them begin with a zero byte.
const TValueCase kSqlCreateValueCases[] = {
    {"Int64", ftLargeint, QVariant(qlonglong(std::numeric_limits<qint64>::min())), sdGeneric,
     "-9223372036854775808"},
    {"FloatEveryDigit", ftFloat, QVariant(0.1 + 0.2), sdGeneric, "0.30000000000000004"},
    {"FloatExponent", ftFloat, QVariant(1e-300), sdGeneric, "1e-300"},
    {"FloatNaNOnPostgres", ftFloat, QVariant(std::numeric_limits<double>::quiet_NaN()), sdPostgreSQL,
     "'NaN'"},
    {"FloatInfinityOnSqlite", ftFloat, QVariant(-std::numeric_limits<double>::infinity()), sdSQLite,
     "-9e999"},
    {"DecimalFullPrecision", ftFMTBcd, QVariant(QStringLiteral("12345678901234567890.123456789012345678")),
     sdGeneric, "12345678901234567890.123456789012345678"},
    {"TimestampMicroseconds", ftDateTime, QVariant::fromValue(SqlCreateMoment()), sdGeneric,
     "'2024-02-29 13:45:06.123456'"},
    {"FixedCharBlanks", ftFixedChar, QVariant(QStringLiteral("ab  ")), sdGeneric, "'ab  '"},
    {"TextLineBreaks", ftWideMemo, QVariant(QStringLiteral("a\r\nb\tc ")), sdGeneric, "'a\r\nb\tc '"},
    {"BackslashOnMySql", ftWideString, QVariant(QStringLiteral("C:\\x'")), sdMySQL, "'C:\\\\x'''"},
    {"JapaneseOnSqlServer", ftWideString, QVariant(QStringLiteral("日本")), sdSqlServer, "N'日本'"},
    {"BlobSqlite", ftBlob, QVariant(QByteArray("\x00\xff'", 3)), sdSQLite, "X'00FF27'"},
    {"BlobPostgres", ftBlob, QVariant(QByteArray("\x00\xff'", 3)), sdPostgreSQL, "decode('00FF27', 'hex')"},
    {"BlobSqlServer", ftVarBytes, QVariant(QByteArray("\x01\x02", 2)), sdSqlServer, "0x0102"},
    {"BlobFirebird", ftBlob, QVariant(QByteArray("\x0a", 1)), sdFirebird, "X'0A'"},
    {"BlobMySql", ftBlob, QVariant(QByteArray()), sdMySQL, "X''"},
    {"BooleanSqlite", ftBoolean, QVariant(true), sdSQLite, "1"},
    {"BooleanPostgres", ftBoolean, QVariant(false), sdPostgreSQL, "FALSE"},
    {"VariantRealStaysReal", ftVariant, QVariant(3.0), sdSQLite, "3.0"},
    {"VariantInteger", ftVariant, QVariant(qlonglong(3)), sdSQLite, "3"},
    {"VariantBytes", ftVariant, QVariant(QByteArray("\x01", 1)), sdSQLite, "X'01'"},
};
INSTANTIATE_TEST_SUITE_P(Cases, SqlCreateValueTest, ::testing::ValuesIn(kSqlCreateValueCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// No record is added, since the class is built from the field definitions alone. CODE shows that a
// fixed-length text does not become string but keeps the name of its field type.
TEST(SqlCreateUnitTest, CSharpClassNamesEachVisibleFieldWithItsType) {
    TMemTable t;
    t.FieldDefs().Add("CODE", ftFixedChar, 4);
    t.FieldDefs().Add("ID", ftInteger);
    t.FieldDefs().Add("AT", ftDateTime);
    t.FieldDefs().Add("NAME", ftWideString, 10);
    t.FieldDefs().Add("HIDDEN", ftBlob);
    t.CreateDataSet();
    t.FieldByName("HIDDEN")->SetVisible(false);
    EXPECT_EQ(MakeCSharpClass(t, "EMP"), "public class EMP\r\n{\r\n"
                                         "    public FixedChar CODE { get; set; }\r\n"
                                         "    public decimal ID { get; set; }\r\n"
                                         "    public DateTime AT { get; set; }\r\n"
                                         "    public string NAME { get; set; }\r\n}\r\n");
}

// The numeric types all become decimal, and ftString and ftWideString become string. The others
// take their member name without the ft prefix, so ftGuid gives Guid.
TEST(SqlCreateUnitTest, CSharpTypeOfFieldTypes) {
    const std::pair<TFieldType, const char*> cases[] = {
        {ftSmallint, "decimal"},    {ftLargeint, "decimal"},
        {ftWord, "decimal"},        {ftAutoInc, "decimal"},
        {ftFloat, "decimal"},       {ftCurrency, "decimal"},
        {ftBCD, "decimal"},         {ftFMTBcd, "decimal"},
        {ftSingle, "decimal"},      {ftString, "string"},
        {ftWideString, "string"},   {ftBoolean, "Boolean"},
        {ftDate, "Date"},           {ftTime, "Time"},
        {ftTimeStamp, "TimeStamp"}, {ftBlob, "Blob"},
        {ftWideMemo, "WideMemo"},   {ftFixedWideChar, "FixedWideChar"},
        {ftGuid, "Guid"},           {ftVarBytes, "VarBytes"},
        {ftVariant, "Variant"},     {ftTimeStampOffset, "TimeStampOffset"},
        {ftUnknown, "Unknown"},
    };
    TMemTable t;
    // Each field is named after the number of its type, so a type listed twice would give two
    // fields of one name. Only the string types get a length.
    for (const auto& [type, name] : cases)
        t.FieldDefs().Add(QStringLiteral("F%1").arg(int(type)), type, IsStringFieldType(type) ? 10 : 0);
    t.CreateDataSet();
    // A second pass is needed because the fields exist only after CreateDataSet.
    for (const auto& [type, name] : cases)
        EXPECT_EQ(FieldTypeToCSharpType(*t.FieldByName(QStringLiteral("F%1").arg(int(type)))), name)
            << FieldTypeMemberName(type).toStdString();
}

} // namespace
