// A leading U+FEFF is a character of a value or a name like any other: every way stored text
// comes back (cells, AsString, packets, filters, orders) keeps it.
#include "Platform/Data/DataError.h"
#include "Platform/Data/MemTable.h"
#include "tests/Platform/Data/DataSetTestPeer.h"
#include "tests/Platform/Data/DataTestPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString Bom = QString(QChar(0xFEFF));
const QString Value = Bom + QStringLiteral("abc");

// A field "\uFEFFU" next to a field "U": losing the mark would make the names collide.
// Row 1 holds the value with the mark in both text columns, row 2 plain "abc".
void MakeBomTable(TMemTable& t) {
    t.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    t.FieldDefs().Add(Bom + QStringLiteral("U"), TFieldType::ftWideString, 20);
    t.FieldDefs().Add(QStringLiteral("U"), TFieldType::ftWideMemo);
    t.CreateDataSet();
    t.AppendRecord({1, Value, Value});
    t.AppendRecord({2, QStringLiteral("abc"), QStringLiteral("abc")});
    t.SetOptionalParam(Bom + QStringLiteral("P"), Value);
}

class BomPackets : public ::testing::TestWithParam<TDataPacketFormat> {};

TEST_P(BomPackets, NamesValuesAndParametersKeepTheMark) {
    TMemTable t;
    MakeBomTable(t);
    QByteArray bytes = t.SaveToBytes(GetParam());
    TMemTable back;
    ASSERT_NO_THROW(back.LoadFromBytes(bytes));
    ASSERT_EQ(back.Fields().Count(), 3);
    EXPECT_EQ(back.Fields()[1]->FieldName(), Bom + QStringLiteral("U"));
    EXPECT_EQ(back.Fields()[2]->FieldName(), QStringLiteral("U"));
    back.First();
    EXPECT_EQ(back.Fields()[1]->AsString(), Value);
    EXPECT_EQ(back.Fields()[2]->AsString(), Value);
    EXPECT_EQ(back.GetOptionalParam(Bom + QStringLiteral("P")).toString(), Value);
    // What was loaded saves and loads again to the same (the fuzzer's round trip).
    TMemTable again;
    ASSERT_NO_THROW(again.LoadFromBytes(back.SaveToBytes(GetParam())));
    again.First();
    EXPECT_EQ(again.Fields()[1]->AsString(), Value);
}

INSTANTIATE_TEST_SUITE_P(Formats, BomPackets,
                         ::testing::Values(TDataPacketFormat::dfBinary, TDataPacketFormat::dfXML),
                         [](const auto& info) {
                             return std::string(info.param == TDataPacketFormat::dfBinary ? "Binary" : "Xml");
                         });

// Each way a stored value comes back as text, read on the first row.
struct ReadCase {
    const char* name;
    std::function<QString(TMemTable&)> read;
};
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class BomValues : public ::testing::TestWithParam<ReadCase> {};

TEST_P(BomValues, ComeBackWithTheMark) {
    TMemTable t;
    MakeBomTable(t);
    t.First();
    EXPECT_EQ(GetParam().read(t), Value);
}

const ReadCase ReadCases[] = {
    {"AsString", [](TMemTable& t) { return t.Fields()[1]->AsString(); }},
    {"Value", [](TMemTable& t) { return t.Fields()[1]->Value().toString(); }},
    {"AsStringAt", [](TMemTable& t) { return t.Fields()[2]->AsStringAt(t.CurrentRowId()); }},
    {"StoreCell", [](TMemTable& t) { return StoreOf(t)->CellValue(t.CurrentRowId(), 1).toString(); }},
    {"EditBuffer",
     [](TMemTable& t) {
         t.Edit();
         QString s = t.Fields()[1]->AsString();
         t.Cancel();
         return s;
     }},
    {"SetAsStringAndPost",
     [](TMemTable& t) {
         t.Next();
         t.Edit();
         t.Fields()[2]->SetAsString(Value);
         t.Post();
         return t.Fields()[2]->AsString();
     }},
    {"BulkUtf8",
     [](TMemTable& t) {
         TRowAppender a = t.BeginAppend();
         QByteArray u = Value.toUtf8();
         a.SetInt32(0, 3);
         a.SetUtf8(1, u.constData(), size_t(u.size()));
         a.SetUtf8(2, u.constData(), size_t(u.size()));
         a.Post();
         a.Finish();
         t.Last();
         return t.Fields()[1]->AsString();
     }},
    {"FieldFile",
     [](TMemTable& t) {
         QTemporaryDir dir;
         QString file = dir.filePath("v.txt");
         t.Fields()[2]->SaveToFile(file);
         t.Edit();
         t.Fields()[2]->Clear();
         t.Fields()[2]->LoadFromFile(file);
         t.Post();
         return t.Fields()[2]->AsString();
     }},
};

INSTANTIATE_TEST_SUITE_P(Paths, BomValues, ::testing::ValuesIn(ReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Filters and orders see the mark as part of the value, with and without case folding.
TEST(BomValues, FiltersAndOrdersSeeTheMark) {
    for (unsigned options : {0u, unsigned(foCaseInsensitive)}) {
        TMemTable t;
        MakeBomTable(t);
        t.SetFilterOptions(options);
        t.SetFilter(QStringLiteral("U = '%1'").arg(Value));
        t.SetFiltered(true);
        t.First();
        ASSERT_EQ(t.RecordCount(), 1) << "options " << options;
        EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1) << "options " << options;
        t.SetFilter(QStringLiteral("U = 'abc'"));
        t.First();
        ASSERT_EQ(t.RecordCount(), 1) << "options " << options;
        EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 2) << "options " << options;
        t.SetFiltered(false);
    }
    // A calculated field is compared through its text.
    for (unsigned options : {0u, unsigned(foCaseInsensitive)}) {
        TMemTable t;
        TField* calc = t.AddCalculatedField("C", TFieldType::ftWideString, 20);
        calc->SetOnCalcRow(
            [](const TDataSet& ds, TRowId row) { return QVariant(ds.FieldByName("U")->AsStringAt(row)); });
        MakeBomTable(t);
        t.SetFilterOptions(options);
        t.SetFilter(QStringLiteral("C = '%1'").arg(Value));
        t.SetFiltered(true);
        t.First();
        ASSERT_EQ(t.RecordCount(), 1) << "options " << options;
        EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1) << "options " << options;
    }
    // U+FEFF sorts after the letters, so "abc" (row 2) comes first; without the mark the two
    // values would tie and keep their stored order.
    for (TIndexOptions options : {TIndexOptions(0), TIndexOptions(ixCaseInsensitive)}) {
        TMemTable t;
        MakeBomTable(t);
        t.IndexDefs().Add("BY_U", "U", options);
        t.SetIndexName("BY_U");
        t.First();
        EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 2) << "options " << options;
    }
}

} // namespace
