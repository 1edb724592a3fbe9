// Field names the memory-table sink gives result columns: unique ignoring case, unnamed columns
// "COLUMN", repeats "name_N" with the first free N.
#include "Platform/Uni/UniDataSet.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

QStringList NamesFor(const QStringList& columnNames) {
    std::vector<TUniColumnInfo> columns;
    for (const QString& n : columnNames) {
        TUniColumnInfo c;
        c.Name = n;
        c.DataType = TUniDataType::dtInteger;
        columns.push_back(c);
    }
    TMemTable table;
    TUniMemTableSink sink(table);
    sink.Start(columns);
    QStringList out;
    for (const TFieldDef& d : table.FieldDefs())
        out << d.Name;
    return out;
}

struct NamingCase {
    const char* name;
    QStringList columns;
    QStringList fields;
};
void PrintTo(const NamingCase& c, std::ostream* os) {
    *os << c.name;
}

class SinkNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(SinkNaming, GivesTheExpectedNames) {
    EXPECT_EQ(NamesFor(GetParam().columns), GetParam().fields);
}

const NamingCase NamingCases[] = {
    {"Distinct", {"a", "b"}, {"a", "b"}},
    {"Unnamed", {"", "", ""}, {"COLUMN", "COLUMN_1", "COLUMN_2"}},
    {"RepeatIgnoringCase", {"id", "ID", "Id"}, {"id", "ID_1", "Id_2"}},
    // A later column already called like a generated name takes the next free one, and a
    // generated name skips a name a column brought itself.
    {"GeneratedNameTaken", {"x", "x_1", "x", "X_2", "x"}, {"x", "x_1", "x_2", "X_2_1", "x_3"}},
    {"UnnamedAndColumn", {"COLUMN", "", "column_1", ""}, {"COLUMN", "COLUMN_1", "column_1_1", "COLUMN_2"}},
    {"Japanese",
     {QStringLiteral("名前"), QStringLiteral("名前")},
     {QStringLiteral("名前"), QStringLiteral("名前_1")}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SinkNaming, ::testing::ValuesIn(NamingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Thousands of unnamed columns (as a wide SELECT of expressions gives) are all named, in order.
TEST(SinkNaming, ThousandsOfUnnamedColumns) {
    const int n = 2000;
    QStringList columns;
    for (int i = 0; i < n; ++i)
        columns << (i % 2 ? QString() : QStringLiteral("column"));
    QStringList names = NamesFor(columns);
    ASSERT_EQ(names.size(), n);
    EXPECT_EQ(names[0], QStringLiteral("column"));
    EXPECT_EQ(names[1], QStringLiteral("COLUMN_1"));
    EXPECT_EQ(names[2], QStringLiteral("column_2"));
    EXPECT_EQ(names[n - 1], QStringLiteral("COLUMN_%1").arg(n - 1));
}

} // namespace
