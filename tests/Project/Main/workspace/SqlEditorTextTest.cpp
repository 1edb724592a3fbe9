/*
 * Tests the text functions that support editing SQL: halving doubled quotes, moving formatted
 * lines to the column of a selection, listing the tables a statement refers to, and finding the
 * table meant by the name before a dot. They work on plain strings and positions, so no editor or
 * connection is needed. The last two share TSqlTableRef, whose catalog, schema, table and alias
 * stay empty where the text gives none. Names are expected through Plain and Quoted, which record
 * whether a name stood in quotes.
 */
#include "Project/Main/workspace/SqlEditorText.h"

#include "tests/support/QtPrint.h"

#include <gtest/gtest.h>

namespace {

TSqlName Plain(const char* s) {
    return {QString::fromUtf8(s), false};
}
// The text is the name itself, without its surrounding quotes and with doubled quotes inside
// already halved.
TSqlName Quoted(const char* s) {
    return {QString::fromUtf8(s), true};
}

// ---- quote un-doubling ----

TEST(SqlEditorTextUndouble, EveryPairBecomesOneAndNothingElseChanges) {
    // Pairs are taken from left to right wherever they stand, with no regard to where a literal
    // begins or ends, so '''' becomes ''. The other kind of quote is left alone.
    EXPECT_EQ(UndoublePairs(QStringLiteral("'it''s' \"a\"\"b\" ''''"), u'\''),
              QStringLiteral("'it's' \"a\"\"b\" ''"));
    EXPECT_EQ(UndoublePairs(QStringLiteral("'it''s' \"a\"\"b\" \"\"\""), u'"'),
              QStringLiteral("'it''s' \"a\"b\" \"\""));
    // In an odd run the last quote has no partner and stays: of three, the first two become one
    // and two remain.
    EXPECT_EQ(UndoublePairs(QStringLiteral("'''"), u'\''), QStringLiteral("''"));
    EXPECT_EQ(UndoublePairs(QStringLiteral("日本''語"), u'\''), QStringLiteral("日本'語"));
    EXPECT_EQ(UndoublePairs(QString(), u'\''), QString());
}

// ---- re-indenting a formatted selection ----

TEST(SqlEditorTextIndent, SelectionInsideAnIndentedLineKeepsTheFirstLine) {
    // Selection starts at column 10 of a line indented by 4: the first line stays, the others
    // take the selection's column.
    const QStringList out =
        IndentToSelection({QStringLiteral("SELECT"), QStringLiteral("     A  "), QStringLiteral("FROM")}, 10,
                          QStringLiteral("    x = (SELECT a FROM t)"));
    // Lines after the first keep their own indent on top of the selection's column, so A stands
    // after 10 + 5 = 15 blanks. Its trailing blanks are cut.
    EXPECT_EQ(out, (QStringList{QStringLiteral("SELECT"), QStringLiteral("               A"),
                                QStringLiteral("          FROM")}));
}

// The selection starts at column 2 of a line indented by 6. The two blanks before it stay in the
// text, so the first line needs only 6 - 2 = 4 more, while the following lines start at the margin
// and take all 6.
TEST(SqlEditorTextIndent, SelectionBeforeTheIndentShiftsTheFirstLineToo) {
    const QStringList out = IndentToSelection({QStringLiteral("SELECT"), QStringLiteral("FROM")}, 2,
                                              QStringLiteral("      SELECT a FROM t"));
    EXPECT_EQ(out, (QStringList{QStringLiteral("    SELECT"), QStringLiteral("      FROM")}));
    // A line of blanks only counts as indent 0.
    EXPECT_EQ(IndentToSelection({QStringLiteral("A"), QStringLiteral("B")}, 0, QStringLiteral("   ")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// ---- table references and aliases ----

struct TRefCase {
    const char* Name;
    const char* Sql;
    // In the order in which the tables appear in the text, including those inside a sub-select.
    std::vector<TSqlTableRef> Refs;
};

class SqlEditorTextRefs : public ::testing::TestWithParam<TRefCase> {};

TEST_P(SqlEditorTextRefs, ReadsTablesAndAliases) {
    const QVector<TSqlTableRef> refs = SqlTableReferences(QString::fromUtf8(GetParam().Sql));
    // The count is asserted first because the loop indexes the expected list by the position in
    // the result.
    ASSERT_EQ(refs.size(), qsizetype(GetParam().Refs.size()));
    for (qsizetype i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(refs[i].Catalog, GetParam().Refs[i].Catalog) << i;
        EXPECT_EQ(refs[i].Schema, GetParam().Refs[i].Schema) << i;
        EXPECT_EQ(refs[i].Table, GetParam().Refs[i].Table) << i;
        EXPECT_EQ(refs[i].Alias, GetParam().Refs[i].Alias) << i;
    }
}

// The cases cover where a reference ends: WHERE, INNER, LEFT and ON must not be read as an alias.
// A sub-select adds the tables inside it but not its own alias s, and the list goes on after it
// with DEPT. Double quotes, brackets and backticks all mark a quoted name, and the doubled quotes
// in the first one are halved.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqlEditorTextRefs,
    ::testing::Values(
        TRefCase{"WithAs", "SELECT * FROM EMP AS e WHERE e.ID = 1", {{{}, {}, Plain("EMP"), Plain("e")}}},
        TRefCase{"WithoutAs", "select * from emp e where", {{{}, {}, Plain("emp"), Plain("e")}}},
        TRefCase{"NoAlias", "SELECT * FROM EMP WHERE ID = 1", {{{}, {}, Plain("EMP"), {}}}},
        TRefCase{
            "Joins",
            "SELECT * FROM EMP e INNER JOIN DEPT AS d ON d.ID = e.DEPT_ID LEFT OUTER JOIN hr.BOSS b ON 1=1",
            {{{}, {}, Plain("EMP"), Plain("e")},
             {{}, {}, Plain("DEPT"), Plain("d")},
             {{}, Plain("hr"), Plain("BOSS"), Plain("b")}}},
        TRefCase{"CommaList",
                 "SELECT 1 FROM a x, main.b, c AS z WHERE f(1, 2) = 3",
                 {{{}, {}, Plain("a"), Plain("x")},
                  {{}, Plain("main"), Plain("b"), {}},
                  {{}, {}, Plain("c"), Plain("z")}}},
        TRefCase{"Quoted",
                 "SELECT * FROM \"Emp \"\"T\"\"\" AS \"e 1\" JOIN [顧客 表] k ON 1=1 JOIN `b`",
                 {{{}, {}, Quoted("Emp \"T\""), Quoted("e 1")},
                  {{}, {}, Quoted("顧客 表"), Plain("k")},
                  {{}, {}, Quoted("b"), {}}}},
        TRefCase{"CatalogSchemaTable",
                 "SELECT * FROM db1.dbo.EMP e",
                 {{Plain("db1"), Plain("dbo"), Plain("EMP"), Plain("e")}}},
        TRefCase{"SubSelectIsNoTable",
                 "SELECT * FROM (SELECT * FROM EMP e) s, DEPT d",
                 {{{}, {}, Plain("EMP"), Plain("e")}, {{}, {}, Plain("DEPT"), Plain("d")}}},
        TRefCase{"LiteralsAndCommentsSkipped",
                 "SELECT 'FROM x y' -- FROM c d\n /* JOIN p q */ FROM EMP e",
                 {{{}, {}, Plain("EMP"), Plain("e")}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- the table before the dot ----

struct TTargetCase {
    const char* Name;
    const char* Sql; // "|" marks the caret
    TSqlTableRef Expected;
};

class SqlEditorTextTarget : public ::testing::TestWithParam<TTargetCase> {};

TEST_P(SqlEditorTextTarget, ResolvesTheNameBeforeTheDot) {
    QString sql = QString::fromUtf8(GetParam().Sql);
    // The mark is removed before the call. Its index is then the caret's position in the remaining
    // text, directly behind the dot.
    const int caret = int(sql.indexOf(u'|'));
    sql.remove(caret, 1);
    const TSqlTableRef r = ResolveCompletionTable(sql, caret);
    // Alias is not compared; the result is checked only for the table it leads to.
    EXPECT_EQ(r.Catalog, GetParam().Expected.Catalog);
    EXPECT_EQ(r.Schema, GetParam().Expected.Schema);
    EXPECT_EQ(r.Table, GetParam().Expected.Table);
}

// An alias is looked up in the whole statement, so it is found even when FROM comes after the
// caret, and without regard to case. A name that matches no reference is returned as the table
// itself, as with DEPT. A table typed without its schema gets the schema from its reference but
// keeps the typed spelling: emp with hr.EMP gives hr and emp. Without a dot, or without a name
// before it, the result is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqlEditorTextTarget,
    ::testing::Values(
        // The alias after AS stands for the table, not for the word AS.
        TTargetCase{"AliasWithAs", "SELECT e.| FROM EMP AS e", {{}, {}, Plain("EMP"), {}}},
        TTargetCase{"AliasWithoutAs", "SELECT * FROM EMP e WHERE e.|", {{}, {}, Plain("EMP"), {}}},
        TTargetCase{"AliasCaseInsensitive", "SELECT E.| FROM EMP e", {{}, {}, Plain("EMP"), {}}},
        TTargetCase{"TableName", "SELECT EMP.| FROM EMP", {{}, {}, Plain("EMP"), {}}},
        TTargetCase{"TableNotInText", "SELECT DEPT.|", {{}, {}, Plain("DEPT"), {}}},
        TTargetCase{"SchemaFromText", "SELECT hr.EMP.| FROM x", {{}, Plain("hr"), Plain("EMP"), {}}},
        TTargetCase{"SchemaFromReference", "SELECT emp.| FROM hr.EMP", {{}, Plain("hr"), Plain("emp"), {}}},
        TTargetCase{"AliasOfQualifiedTable",
                    "SELECT b.| FROM c1.hr.BOSS b",
                    {Plain("c1"), Plain("hr"), Plain("BOSS"), {}}},
        TTargetCase{"QuotedAlias", "SELECT \"e 1\".| FROM \"Emp\" AS \"e 1\"", {{}, {}, Quoted("Emp"), {}}},
        TTargetCase{"QuotedTable", "SELECT [顧客 表].| FROM x", {{}, {}, Quoted("顧客 表"), {}}},
        TTargetCase{"NoDot", "SELECT e| FROM EMP e", {}},
        TTargetCase{"NothingBeforeTheDot", "SELECT .|", {}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
