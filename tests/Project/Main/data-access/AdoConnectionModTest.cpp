// The ADO connection module without a server: the "ADO" settings element and its protected
// passwords, the connection-string reader, the type tables, and the schema helpers and adapters
// over rowsets the tests build.
#include "Project/Main/data-access/AdoConnectionMod.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Data/Field.h"
#include "Platform/Secret/Secret.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"

#include "tests/support/QtPrint.h"
#include <gtest/gtest.h>
#include <ostream>

namespace {

// ---- the connection-string reader ----

struct TValueCase {
    // Forms the end of the generated test name, so it has to be unique and free of blanks and
    // punctuation.
    const char* Name;
    const char* Text;
    const char* Key;
    // Empty when the key does not occur: the reader reports a missing item and an empty value in
    // the same way.
    const char* Expected;
};

void PrintTo(const TValueCase& c, std::ostream* os) {
    *os << c.Name;
}

class AdoConnectionStringValue : public ::testing::TestWithParam<TValueCase> {};

// The reader is static and works on text alone, so neither a module nor a connection is needed.
TEST_P(AdoConnectionStringValue, ReadsTheValueOfExactlyThatKey) {
    const TValueCase& c = GetParam();
    EXPECT_EQ(
        TAdoConnectionMod::GetConnectionStringValue(QString::fromUtf8(c.Text), QString::fromUtf8(c.Key)),
        QString::fromUtf8(c.Expected));
}

// The cases fix the rules of the reader. A key matches as a whole and in any letter case, so
// "Password" is not found inside "Jet OLEDB:Database Password" or inside a quoted value. Blanks
// around keys and values are dropped. Quotes and braces enclose semicolons and equals signs and
// are removed, and a doubled quote within quotes becomes one: 'it''s' reads as it's.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdoConnectionStringValue,
    ::testing::Values(
        TValueCase{"LastItemWithoutSemicolon", "Provider=MSDASQL;Data Source=db;User ID=scott", "User ID",
                   "scott"},
        TValueCase{"AnyLetterCase", "provider=MSDASQL;USER id=Scott;password=tiger", "User ID", "Scott"},
        TValueCase{"KeyInsideAnotherKeyIsNotIt", "Jet OLEDB:Database Password=db-secret;Password=user-secret",
                   "Password", "user-secret"},
        TValueCase{"OnlyTheLongerKeyPresent",
                   "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=x", "Password", ""},
        TValueCase{"KeyInsideAValueIsNotIt", "Data Source=\"Password=no\";Password=yes", "Password", "yes"},
        TValueCase{"DoubleQuotedValueHoldsSemicolons", "Password=\"a;b=c\";User ID=u", "Password", "a;b=c"},
        TValueCase{"SingleQuotedValueWithDoubledQuote", "Password='it''s';User ID=u", "Password", "it's"},
        TValueCase{"BracedValue", "Extended Properties={DSN=x;PWD=y};User ID=u", "Extended Properties",
                   "DSN=x;PWD=y"},
        TValueCase{"BlanksAroundKeyAndValue", "  User ID  =  u1  ; Password = p ", "USER ID", "u1"},
        TValueCase{"MissingKey", "Provider=MSDASQL;Data Source=db", "User ID", ""},
        TValueCase{"EmptyText", "", "User ID", ""}),
    [](const ::testing::TestParamInfo<TValueCase>& i) { return std::string(i.param.Name); });

// ---- the type tables ----

TEST(AdoConnectionModTypes, EveryCodeOfTheNameTableHasItsName) {
    // The type tables need no connection, so a bare module without its AfterConstruction call is
    // enough.
    TAdoConnectionMod mod;
    // Pairs the codes of ADO's data type enumeration with their names without the "ad" prefix.
    // These names are shown to the user as DATA_TYPE_NAME.
    const std::vector<std::pair<int, const char*>> table = {{0, "Empty"},
                                                            {16, "TinyInt"},
                                                            {2, "SmallInt"},
                                                            {3, "Integer"},
                                                            {20, "BigInt"},
                                                            {17, "UnsignedTinyInt"},
                                                            {18, "UnsignedSmallInt"},
                                                            {19, "UnsignedInt"},
                                                            {21, "UnsignedBigInt"},
                                                            {4, "Single"},
                                                            {5, "Double"},
                                                            {6, "Currency"},
                                                            {14, "Decimal"},
                                                            {131, "Numeric"},
                                                            {11, "Boolean"},
                                                            {10, "Error"},
                                                            {132, "UserDefined"},
                                                            {12, "Variant"},
                                                            {9, "IDispatch"},
                                                            {13, "IUnknown"},
                                                            {72, "GUID"},
                                                            {7, "Date"},
                                                            {133, "DBDate"},
                                                            {134, "DBTime"},
                                                            {135, "DBTimeStamp"},
                                                            {8, "BSTR"},
                                                            {129, "Char"},
                                                            {200, "VarChar"},
                                                            {201, "LongVarChar"},
                                                            {130, "WChar"},
                                                            {202, "VarWChar"},
                                                            {203, "LongVarWChar"},
                                                            {128, "Binary"},
                                                            {204, "VarBinary"},
                                                            {205, "LongVarBinary"},
                                                            {136, "Chapter"},
                                                            {64, "FileTime"},
                                                            {137, "DBFileTime"},
                                                            {138, "PropVariant"},
                                                            {139, "VarNumeric"}};
    // Catches a row lost while editing the table, which the loop below could not notice.
    ASSERT_EQ(table.size(), 40u);
    for (const auto& [code, name] : table)
        EXPECT_EQ(mod.GetTypeName(code, 0), QString::fromLatin1(name)) << code;
    // These codes lie in the gaps of the table, several right beside a known one, such as 15 after
    // 14 or 199 before 200. An unknown code must give an empty name and not that of a neighbour.
    for (int code : {1, 15, 22, 63, 127, 140, 199, 206, -1})
        EXPECT_EQ(mod.GetTypeName(code, 0), QString()) << code;
}

TEST(AdoConnectionModTypes, EveryCodeMapsToItsFieldType) {
    TAdoConnectionMod mod;
    using F = TFieldType;
    // Codes that share a field type are grouped on one line. The last group holds codes without a
    // usable type, among them 139 + 1, the first one past VarNumeric.
    const std::vector<std::pair<std::vector<int>, F>> table = {
        {{2, 16}, F::ftSmallint},
        {{3, 10, 19}, F::ftInteger},
        {{17, 18}, F::ftWord},
        {{20, 21}, F::ftLargeint},
        {{4, 5}, F::ftFloat},
        {{6}, F::ftBCD},
        {{11}, F::ftBoolean},
        {{7, 64, 135, 137}, F::ftDateTime},
        {{133}, F::ftDate},
        {{134}, F::ftTime},
        {{8, 202}, F::ftWideString},
        {{200}, F::ftString},
        {{129}, F::ftFixedChar},
        {{130}, F::ftFixedWideChar},
        {{201}, F::ftMemo},
        {{203}, F::ftWideMemo},
        {{128}, F::ftBytes},
        {{204}, F::ftVarBytes},
        {{205}, F::ftBlob},
        {{72}, F::ftGuid},
        {{9}, F::ftIDispatch},
        {{12, 138}, F::ftVariant},
        {{13}, F::ftInterface},
        {{136}, F::ftDataSet},
        {{0, 1, 132, 139 + 1, 206, -5}, F::ftUnknown},
    };
    // The name, precision and scale passed here must not influence these codes. That is why a
    // precision is given even for types that have none.
    for (const auto& [codes, type] : table)
        for (int code : codes)
            EXPECT_EQ(mod.TypeToFieldType(code, QStringLiteral("ignored"), 10, 2, true), type) << code;
    // The decimal kinds: BCD when asked and small enough, else the wide BCD; a float without it.
    for (int code : {14, 131, 139}) {
        SCOPED_TRACE(code);
        // BCD takes at most 19 digits, 4 of them decimals. 20 digits are too many, 18 with 2 and
        // 19 with 4 still fit, and 10 with 5 fails on the decimals alone although it has few
        // digits.
        EXPECT_EQ(mod.TypeToFieldType(code, QString(), 20, 0, true), F::ftFMTBcd);
        EXPECT_EQ(mod.TypeToFieldType(code, QString(), 18, 2, true), F::ftBCD);
        EXPECT_EQ(mod.TypeToFieldType(code, QString(), 19, 4, true), F::ftBCD);
        EXPECT_EQ(mod.TypeToFieldType(code, QString(), 10, 5, true), F::ftFMTBcd);
        // With the last argument false the precision no longer matters: 20 digits, which gave the
        // wide BCD above, now give a float.
        EXPECT_EQ(mod.TypeToFieldType(code, QString(), 20, 0, false), F::ftFloat);
    }
}

// ---- the "ADO" element ----

class AdoConnectionModSettings : public ::testing::Test, protected TTestProgramFolders {
protected:
    // Creates a connection node that has a name but no "ADO" element yet. The missing-element test
    // relies on that state, and the other tests add the element themselves.
    void SetUp() override {
        FSetting = NewSetting();
        FNode = FSetting.Connection().Add();
        FNode.SetConnectionName(QStringLiteral("エーディーオー"));
    }
    // Reads the text as it lies in the settings, without the decoding of GetConnectionStr. This is
    // how the tests see what would be written to the file.
    QString StoredText() const {
        return FNode.FindChild(QStringLiteral("ADO")).FindChild(QStringLiteral("ConnectionString")).Text();
    }
    TXMLSettingType FSetting;
    TXMLConnectionType FNode;
};

// Passwords can stand in several places of one string, so the test puts a different one in each
// and follows all four through a save and a read.
TEST_F(AdoConnectionModSettings, EveryPasswordItemIsStoredProtectedAndReadBackPlain) {
    // The second password is nested inside the value of Extended Properties, and the last has a
    // lower-case key and a semicolon in its value. The semicolon forces quoting, which has to
    // survive the protection as well.
    const QString text = AdoJoinConnectionString({{"Provider", "MSDASQL"},
                                                  {"Data Source", "db"},
                                                  {"User ID", "scott"},
                                                  {"Password", "secret-one"},
                                                  {"Extended Properties", "DSN=db;PWD=secret-two"},
                                                  {"Jet OLEDB:Database Password", "secret-three"},
                                                  {"pwd", "secret-four;with semicolon"}});
    TAdoConnectionMod::SetConnectionStringNode(FNode, text);
    const QString stored = StoredText();
    // Searches for "secret-four" without its tail, so that the part before the semicolon cannot
    // slip through unnoticed.
    for (const char* s : {"secret-one", "secret-two", "secret-three", "secret-four"})
        EXPECT_FALSE(stored.contains(QLatin1String(s))) << stored.toStdString();
    // Items that are not passwords stay readable in the stored text.
    EXPECT_TRUE(stored.contains(QLatin1String("scott")));
    const QString back = TAdoConnectionMod::GetConnectionStr(FNode);
    EXPECT_EQ(TAdoConnectionMod::GetConnectionStringValue(back, "Password"), QStringLiteral("secret-one"));
    EXPECT_EQ(TAdoConnectionMod::GetConnectionStringValue(back, "Jet OLEDB:Database Password"),
              QStringLiteral("secret-three"));
    // Finds the item written as "pwd". It remains separate from "Password", which keeps its own
    // value.
    EXPECT_EQ(TAdoConnectionMod::GetConnectionStringValue(back, "PWD"),
              QStringLiteral("secret-four;with semicolon"));
    // Read in two steps, because Extended Properties holds a connection string of its own: the
    // inner call takes out that string, the outer one finds PWD in it.
    EXPECT_EQ(TAdoConnectionMod::GetConnectionStringValue(
                  TAdoConnectionMod::GetConnectionStringValue(back, "Extended Properties"), "PWD"),
              QStringLiteral("secret-two"));
    EXPECT_EQ(TAdoConnectionMod::GetConnectionStringValue(back, "User ID"), QStringLiteral("scott"));
}

TEST_F(AdoConnectionModSettings, APlainPasswordOfAnOlderFileIsReadAsItIsAndSavedProtected) {
    // Writes the element directly, bypassing SetConnectionStringNode, which would have protected
    // the password.
    FNode.ChildNode(QStringLiteral("ADO"))
        .SetChildText(QStringLiteral("ConnectionString"),
                      QStringLiteral("Provider=MSDASQL;Data Source=db;PWD=old-plain"));
    const QString read = TAdoConnectionMod::GetConnectionStr(FNode);
    EXPECT_EQ(TAdoConnectionMod::GetConnectionStringValue(read, "PWD"), QStringLiteral("old-plain"));
    // Saving the text just read is enough to move an old entry to the protected form. The last
    // check then shows that the password is still the same.
    TAdoConnectionMod::SetConnectionStringNode(FNode, read);
    EXPECT_FALSE(StoredText().contains(QLatin1String("old-plain"))) << StoredText().toStdString();
    EXPECT_EQ(TAdoConnectionMod::GetConnectionStringValue(TAdoConnectionMod::GetConnectionStr(FNode), "PWD"),
              QStringLiteral("old-plain"));
}

TEST_F(AdoConnectionModSettings, AMissingElementReadsEmpty) {
    EXPECT_EQ(TAdoConnectionMod::GetConnectionStr(FNode), QString());
    // A default-constructed node stands for no element at all, and reading from it must give an
    // empty text as well.
    EXPECT_EQ(TAdoConnectionMod::GetConnectionStr(TXMLConnectionType()), QString());
}

TEST_F(AdoConnectionModSettings, TheIsolationLevelDefaultsToCursorStability) {
    // Asked before the "ADO" element exists, so the default must not depend on the element being
    // there.
    EXPECT_EQ(TAdoConnectionMod::GetIsolationLevel(FNode), TIsolationLevel::ilCursorStability);
    // A stored name counts only when it is spelled in full. An empty text, an unknown level and
    // "serializable" without its prefix all fall back to cursor stability.
    const std::vector<std::pair<const char*, TIsolationLevel>> cases = {
        {"", TIsolationLevel::ilCursorStability},
        {"ilSerializable", TIsolationLevel::ilSerializable},
        {"ilChaos", TIsolationLevel::ilChaos},
        {"ilReadUncommitted", TIsolationLevel::ilReadUncommitted},
        {"ilNoSuchLevel", TIsolationLevel::ilCursorStability},
        {"serializable", TIsolationLevel::ilCursorStability}};
    for (const auto& [name, level] : cases) {
        FNode.ChildNode(QStringLiteral("ADO"))
            .SetChildText(QStringLiteral("IsolationLevel"), QString::fromLatin1(name));
        EXPECT_EQ(TAdoConnectionMod::GetIsolationLevel(FNode), level) << name;
    }
    TAdoConnectionMod mod;
    // The old entry must vanish: the method replaces the contents of the list and does not add to
    // them.
    QStringList list{"stale"};
    mod.SetIsolationLevelList(list);
    // The comparison covers the order too, which is the order in which a caller receives the
    // choices.
    EXPECT_EQ(list,
              (QStringList{"ilUnspecified", "ilChaos", "ilReadUncommitted", "ilBrowse", "ilCursorStability",
                           "ilReadCommitted", "ilRepeatableRead", "ilSerializable", "ilIsolated"}));
    EXPECT_EQ(mod.DefaultIsolationLevel(), QStringLiteral("ilCursorStability"));
}

TEST_F(AdoConnectionModSettings, TheDescriptionsOfABoundSavedConnectionHoldNoPassword) {
    // The three passwords stand under their own key, inside Extended Properties and under the Jet
    // key. Both descriptions have to hide all of them.
    TAdoConnectionMod::SetConnectionStringNode(
        FNode, QStringLiteral("Provider=MSDASQL;Data Source=db;User ID=u;Password=pw-1;"
                              "Extended Properties=\"DSN=db;PWD=pw-2\";Jet OLEDB:Database Password=pw-3"));
    TConnectionInfo info;
    info.SetConnectionName(QStringLiteral("エーディーオー"));
    info.SetConnetionNode(FNode);
    TAdoConnectionMod mod;
    mod.AfterConstruction();
    // The module is bound but never opened, so the descriptions must come from the saved node
    // alone.
    mod.SetConnectionInfo(&info);
    QStringList list;
    mod.GetConnectionInfomation(list);
    const QString all = list.join(u'\n') + u'\n' + mod.GetConnectionString();
    for (const char* s : {"pw-1", "pw-2", "pw-3", "ovp1:"})
        EXPECT_FALSE(all.contains(QLatin1String(s))) << all.toStdString();
    // Makes sure the passwords were taken out of a real description. An empty text would pass the
    // loop above as well.
    EXPECT_TRUE(all.contains(QLatin1String("Data Source=db"))) << all.toStdString();
    // A file connection describes the string the holder set.
    info.SetConnectionMode(TConnectionMode::cmAccess);
    // The bound info still has its node with the old string. Once the mode is a file mode, the
    // text set here is the one described.
    mod.MainConnection.SetConnectionString(QStringLiteral(
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=pw-4"));
    EXPECT_FALSE(mod.GetConnectionString().contains(QLatin1String("pw-4")));
    EXPECT_TRUE(mod.GetConnectionString().contains(QLatin1String("a.mdb")));
    // Matches the AfterConstruction call above and comes while info, whose address the module
    // holds, still exists.
    mod.BeforeDestruction();
}

// The provider name does not exist, so the attempt fails without needing a server. The reason
// comes back in message rather than as an exception.
TEST_F(AdoConnectionModSettings, ATestConnectionSaysWhyAndNamesNoPassword) {
    QString message;
    EXPECT_FALSE(TAdoConnectionMod::TestConnection(
        QStringLiteral("Provider=NoSuch.Provider;Data Source=x;Password=never-shown"), message));
    // Without a text the search for the password below would prove nothing.
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(message.contains(QLatin1String("never-shown"))) << message.toStdString();
}

// ---- schema helpers over rowsets the test builds ----

std::unique_ptr<TMemTable> Rowset(const std::vector<std::pair<const char*, TFieldType>>& fields,
                                  const std::vector<QVariantList>& rows) {
    // Builds an in-memory table in place of a provider's schema rowset. Each row lists its values
    // in the order of the fields, and a default QVariant stands for a null. Text fields get room
    // for 64 characters; the other types take no size.
    auto t = std::make_unique<TMemTable>();
    for (const auto& [name, type] : fields)
        t->FieldDefs().Add(QString::fromLatin1(name), type, type == TFieldType::ftString ? 64 : 0);
    t->CreateDataSet();
    for (const QVariantList& r : rows)
        t->AppendRecord(r);
    // Appending leaves the cursor on the last row, so it is moved back before the table is handed
    // out.
    t->First();
    return t;
}

// The filter is built from names that may contain quotes, so the rows include near misses: "O" as
// the beginning of O'Brien, the right schema in another catalog, and a name that looks like a
// condition.
TEST(AdoConnectionModSchema, TheCatalogAndSchemaFilterTakesNamesWithQuotes) {
    TAdoConnectionMod mod;
    auto rs = Rowset({{"TABLE_CATALOG", TFieldType::ftString},
                      {"TABLE_SCHEMA", TFieldType::ftString},
                      {"TABLE_NAME", TFieldType::ftString}},
                     {{"c", "O'Brien", "a"},
                      {"c", "O", "b"},
                      {"c", "O'Brien", "c"},
                      {"d", "O'Brien", "d"},
                      {"c", "x' OR '1'='1", "e"}});
    mod.FilterSchemaByCatalogSchema(*rs, QStringLiteral("c"), QStringLiteral("O'Brien"));
    EXPECT_TRUE(rs->Filtered());
    QStringList names;
    for (rs->First(); !rs->Eof(); rs->Next())
        names << rs->FieldByName("TABLE_NAME")->AsString();
    // Row b has another schema and row d another catalog. Rows a and c match both parts.
    EXPECT_EQ(names, (QStringList{"a", "c"}));
    // A name that would be an expression if it were spliced in matches only itself.
    mod.FilterSchemaByCatalogSchema(*rs, QString(), QStringLiteral("x' OR '1'='1"));
    // The empty catalog puts no limit on that column, so the schema name alone decides and leaves
    // row e. A spliced condition would have let all five rows through.
    EXPECT_EQ(rs->RecordCount(), 1);
    // No row left: the filter goes off again.
    mod.FilterSchemaByCatalogSchema(*rs, QStringLiteral("none"), QString());
    EXPECT_FALSE(rs->Filtered());
    // With the filter off all rows are back, so a caller sees the whole list when the names match
    // nothing.
    EXPECT_EQ(rs->RecordCount(), 5);
}

TEST(AdoConnectionModSchema, OrdinalPositionsAreUsableOnlyWhenEveryRowHasAFreshOne) {
    TAdoConnectionMod mod;
    struct TCase {
        const char* Name;
        std::vector<QVariantList> Rows;
        bool Expected;
    };
    // Positions have to be unique within a table, not across the rowset. In the last case t has 1
    // and 2 with a row of u between them, which is fine, while a repeated or null position makes
    // the column useless for ordering.
    const std::vector<TCase> cases = {
        {"Ascending", {{"t", 1}, {"t", 2}, {"t", 3}, {"u", 1}}, true},
        {"RepeatedPosition", {{"t", 1}, {"t", 1}}, false},
        {"MissingPosition", {{"t", 1}, {"t", QVariant()}}, false},
        {"OtherTableRepeatsNothing", {{"t", 1}, {"u", 1}, {"t", 2}}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto rs = Rowset({{"TABLE_NAME", TFieldType::ftString}, {"ORDINAL_POSITION", TFieldType::ftInteger}},
                         c.Rows);
        // This filter hides no row; it is there to be disturbed. The check has to hand the rowset
        // back with the same filter text, still switched on, and with all rows visible.
        rs->SetFilter(QStringLiteral("TABLE_NAME <> 'zz'"));
        rs->SetFiltered(true);
        EXPECT_EQ(mod.CheckOrdinalPosition(*rs), c.Expected);
        EXPECT_EQ(rs->Filter(), QStringLiteral("TABLE_NAME <> 'zz'"));
        EXPECT_TRUE(rs->Filtered());
        EXPECT_EQ(rs->RecordCount(), int(c.Rows.size()));
    }
    auto without = Rowset({{"TABLE_NAME", TFieldType::ftString}}, {{"t"}});
    // A rowset without the column gives false and not an error, so callers may ask without looking
    // for the field first.
    EXPECT_FALSE(mod.CheckOrdinalPosition(*without));
}

// Providers list their internal tables and indexes next to the user's. The adapter has to leave
// those out by TABLE_TYPE and keep tables and views.
TEST(AdoConnectionModSchema, TheTableAdapterSkipsTheProvidersOwnTables) {
    TAdoConnectionMod mod;
    auto rs = Rowset({{"TABLE_CATALOG", TFieldType::ftString},
                      {"TABLE_SCHEMA", TFieldType::ftString},
                      {"TABLE_NAME", TFieldType::ftString},
                      {"TABLE_TYPE", TFieldType::ftString}},
                     {{"", "", "Sheet1$", "TABLE"},
                      {"", "", "MSysObjects", "SYSTEM TABLE"},
                      {"", "", "MSysAccess", "ACCESS TABLE"},
                      {"", "", "idx", "INDEX"},
                      {"", "", "v", "VIEW"},
                      {"", "", "SYSTEMATIC", "SYSTEMATIC"}});
    auto adapter = mod.CreateTableSchemaData(*rs);
    adapter->SetTargetDataSet(*rs);
    QStringList kept;
    // One record serves all rows. For a skipped row the adapter therefore has to clear the name,
    // or Sheet1$ would still stand there when MSysObjects is read and be listed again.
    TTableSchemaData d;
    for (rs->First(); !rs->Eof(); rs->Next()) {
        adapter->GetTableData(d);
        // An empty table name is the adapter's sign that the row is to be skipped.
        if (!d.TABLE_NAME_Value.isEmpty())
            kept << d.TABLE_NAME_Value + u'/' + d.TABLE_TYPE_NAME_Value;
    }
    // The made-up type SYSTEMATIC is kept, which shows that the whole type is compared and not
    // just its beginning.
    EXPECT_EQ(kept, (QStringList{"Sheet1$/TABLE", "v/VIEW", "SYSTEMATIC/SYSTEMATIC"}));
}

TEST(AdoConnectionModSchema, TheColumnAdapterNamesTypesAndSizes) {
    TAdoConnectionMod mod;
    using F = TFieldType;
    // The rows vary one thing at a time. "fixed" and "wide" carry the flag 0x10 on text types and
    // "var" does not. The numeric rows carry it too, but must not be marked as fixed. "var" also
    // has IS_NULLABLE false.
    auto rs = Rowset({{"TABLE_NAME", F::ftString},
                      {"COLUMN_NAME", F::ftString},
                      {"ORDINAL_POSITION", F::ftInteger},
                      {"COLUMN_FLAGS", F::ftInteger},
                      {"IS_NULLABLE", F::ftBoolean},
                      {"DATA_TYPE", F::ftInteger},
                      {"CHARACTER_MAXIMUM_LENGTH", F::ftInteger},
                      {"NUMERIC_PRECISION", F::ftInteger},
                      {"NUMERIC_SCALE", F::ftInteger},
                      {"COLUMN_DEFAULT", F::ftString}},
                     {{"t", "fixed", 1, 0x10 | 0x20, true, 200, 10, QVariant(), QVariant(), "'x'"},
                      {"t", "var", 2, 0x20, false, 202, 40, QVariant(), QVariant(), QVariant()},
                      {"t", "amount", 3, 0x10, true, 131, QVariant(), 10, 2, QVariant()},
                      {"t", "n", 4, 0x10, true, 3, QVariant(), 10, 0, QVariant()},
                      {"t", "wide", 5, 0x10, true, 130, 3, QVariant(), QVariant(), QVariant()}});
    auto adapter = mod.CreateColumnSchemaData(QStringLiteral("t"), QString(), QString(), *rs);
    // The adapter reads the current row of this dataset, so moving the cursor in the loop below is
    // all it takes to describe the next column.
    adapter->SetTargetDataSet(*rs);
    struct TExpect {
        const char* TypeName;
        bool Fixed;
        const char* Size;
        bool Nullable;
        int No;
    };
    // SIZE is the length for text, "10.2" for precision 10 with scale 2, and empty for the integer
    // even though its rowset row has a precision. A text type with the fixed flag gets "(FIX)"
    // behind its name, so code 200 becomes VarChar(FIX).
    const std::vector<TExpect> expected = {{"VarChar(FIX)", true, "10", true, 1},
                                           {"VarWChar", false, "40", false, 2},
                                           {"Numeric", false, "10.2", true, 3},
                                           {"Integer", false, "", true, 4},
                                           {"WChar(FIX)", true, "3", true, 5}};
    TSchemaData d;
    size_t i = 0;
    for (rs->First(); !rs->Eof(); rs->Next(), ++i) {
        // Stops before a surplus row could read past the end of the expected list.
        ASSERT_LT(i, expected.size());
        adapter->GetColoumnData(d);
        SCOPED_TRACE(d.COLUMN_NAME_Value.toStdString());
        EXPECT_EQ(d.DATA_TYPE_NAME_Value, QString::fromLatin1(expected[i].TypeName));
        EXPECT_EQ(d.IS_FIXED_CHAR_Value, expected[i].Fixed);
        EXPECT_EQ(d.SIZE_Value, QString::fromLatin1(expected[i].Size));
        EXPECT_EQ(d.IS_NULLABLE_Value, expected[i].Nullable);
        EXPECT_EQ(d.COLUMN_NO_Value, expected[i].No);
        EXPECT_EQ(d.TABLE_NAME_Value, QStringLiteral("t"));
    }
    // The loop has left the cursor at the end. The first row is read again because it is the one
    // with a default value.
    rs->First();
    adapter->GetColoumnData(d);
    EXPECT_EQ(d.COLUMN_DEFAULT_Value, QStringLiteral("'x'"));
}

TEST(AdoConnectionModSchema, TheIndexAdapterReadsFlagsOfAnyKind) {
    TAdoConnectionMod mod;
    using F = TFieldType;
    // The flags come as an integer in one column and as text in the other, since providers differ
    // here. The adapter has to read 1 and "1" as true, and 0 and "0" as false.
    auto rs = Rowset({{"TABLE_NAME", F::ftString},
                      {"INDEX_NAME", F::ftString},
                      {"COLUMN_NAME", F::ftString},
                      {"PRIMARY_KEY", F::ftInteger},
                      {"UNIQUE", F::ftString},
                      {"ORDINAL_POSITION", F::ftInteger}},
                     {{"t", "pk", "id", 1, "1", 1}, {"t", "ix", "name", 0, "0", 1}});
    auto adapter = mod.CreateIndexSchemaData(QStringLiteral("t"), QString(), QString(), *rs);
    adapter->SetTargetDataSet(*rs);
    TIndexSchemaData d;
    rs->First();
    adapter->GetIndexData(d);
    EXPECT_TRUE(d.IS_PRIMARY_Value);
    EXPECT_TRUE(d.IS_UNIQUE_Value);
    // The rowset does have an ORDINAL_POSITION of 1, but the adapter does not take the column
    // number from it. The sort order stays empty, as no field here supplies one.
    EXPECT_EQ(d.COLUMN_NO_Value, -1);
    EXPECT_EQ(d.SORT_ORDER_Value, QString());
    rs->Next();
    // The record still holds the values of the first row, so both flags have to be written again,
    // not merely left alone when they are off.
    adapter->GetIndexData(d);
    EXPECT_FALSE(d.IS_PRIMARY_Value);
    EXPECT_FALSE(d.IS_UNIQUE_Value);
    EXPECT_EQ(d.INDEX_NAME_Value, QStringLiteral("ix"));
}

// Covers the fixed answers by which the rest of the program tells this back end from others, and
// the behaviour of the schema requests on a module that was never connected.
TEST(AdoConnectionModSchema, TheModuleAnswersAsAnAdoBackEnd) {
    TAdoConnectionMod mod;
    EXPECT_EQ(mod.ConnectionType(), TConnectionType::ctAdo);
    EXPECT_FALSE(mod.AsyncModeSupport());
    EXPECT_TRUE(mod.SupportFileSave());
    EXPECT_TRUE(mod.SupportStreamSave());
    EXPECT_EQ(mod.ORDINAL_POSITION_NAME(), QStringLiteral("ORDINAL_POSITION"));
    // The default extension belongs to the first entry of the file filter checked below.
    EXPECT_EQ(mod.GetLoadDefaultFileExt(), QStringLiteral(".ADT"));
    EXPECT_EQ(
        mod.GetLoadFileFilter(),
        QStringLiteral("Advanced Data Tablegram形式(*.ADT)|*.ADT|XML形式(*.XML)|*.XML|すべて(*.*)|*.*"));
    // Without a connection every schema request is an empty answer, never an error.
    bool all = false;
    // Has to be in place before the call, since the table chain finds nothing in its restricted
    // steps and ends up asking. Cancel keeps it from going further.
    ScriptedDialogs().ExpectMessage(mrCancel);
    TDataSet* t = mod.GetTableSchema(QString(), QString(), QString(), QString());
    // Callers use the returned pointer without a null check, so even an unconnected module has to
    // return a dataset.
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(!t->Active() || t->IsEmpty());
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 1u); // the question before the unfiltered request
    ScriptedDialogs().Clear();
    EXPECT_NE(mod.GetColumnSchema(QString(), QString(), QString(), QStringLiteral("t"), QString()), nullptr);
    EXPECT_NE(mod.GetIndexSchema(QString(), QString(), QString(), QStringLiteral("t"), all, QString()),
              nullptr);
    // With nothing to find, the index chain ran through to its unrestricted step, and the flag
    // says so.
    EXPECT_TRUE(all);
    // The restrictions are arbitrary: without a connection the browser request has to return a
    // dataset whatever it is asked for.
    EXPECT_NE(mod.DoGetSchema(TMySchemaType::stIndex, "a", "b", "c", "d", "INDEX_NAME"), nullptr);
}

} // namespace
