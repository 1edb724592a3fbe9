// The table-definition lookups answer from an index of the names. Every answer must be the one a
// scan of the tables in their active order gives (the scan is written out here as the reference,
// with Locate and a walk over the rows), for names that differ only in case, in characters that
// fold specially, outside the BMP, with NULL and empty names, and after the tables change.
#include "Platform/Data/Field.h"
#include "Project/Main/data-access/TableDefUnit.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Used both as single field names and joined with ';' into the two-column key that Locate takes.
const QString kTable = QStringLiteral("TABLE_NAME");
const QString kColumn = QStringLiteral("COLUMN_NAME");

// AsString reads NULL as an empty string, so the answers compared here do not tell NULL from
// empty.
QString Text(TDataSet& t, const char* field) {
    return t.FieldByName(QString::fromLatin1(field))->AsString();
}

// What the lookups gave for one name pair.
struct TAnswers {
    // Kept apart from the texts because a row can be found and still have only empty texts, as
    // m_cust.upd_date does.
    bool TableFound = false;
    QString TableJapanese, TableComment, Schema, JapaneseTableName, TableCommnet;
    bool FieldFound = false;
    QString FieldTable, FieldColumn, FieldComment, JapaneseFieldName;
    // Compares all the members, and a null QString equals an empty one, so a lookup may leave a
    // text null where the scan reads "".
    bool operator==(const TAnswers&) const = default;
};

// GoogleTest finds this by argument type and uses it to show both sides of a failed comparison as
// one line of fields.
void PrintTo(const TAnswers& a, std::ostream* os) {
    const QStringList parts{a.TableFound ? "table" : "no table",
                            a.TableJapanese,
                            a.TableComment,
                            a.Schema,
                            a.JapaneseTableName,
                            a.TableCommnet,
                            a.FieldFound ? "field" : "no field",
                            a.FieldTable,
                            a.FieldColumn,
                            a.FieldComment,
                            a.JapaneseFieldName};
    *os << parts.join(u'|').toStdString();
}

// Puts one name pair to each of the six lookups. Those that overlap, such as GetTableInfo and
// GetJapaneseTableName, fill separate members, so a disagreement between them shows up against the
// scan.
TAnswers Ask(TDatModTableDef& def, const QString& table, const QString& column) {
    TAnswers a;
    a.TableFound = def.GetTableInfo(table, a.TableJapanese, a.TableComment);
    a.Schema = def.GetSchemaName(table);
    a.JapaneseTableName = def.GetJapaneseTableName(table);
    a.TableCommnet = def.GetTableCommnet(table);
    a.FieldFound = def.GetFieldInfo(table, column, a.FieldTable, a.FieldColumn, a.FieldComment);
    a.JapaneseFieldName = def.GetJapaneseFieldName(table, column);
    return a;
}

// The lookups as a scan of the tables in their active order.
TAnswers Scan(TDatModTableDef& def, const QString& table, const QString& column) {
    // This moves the cursors of both tables and, through Locate, posts a pending edit. Callers
    // therefore run Ask first, so that the lookups never profit from what the scan did.
    TAnswers a;
    TMemTable& tables = def.ExcelTableListClt();
    TMemTable& fields = def.ExcelFeildListClt();
    // Locate stops at the first match in the active order: with the fixture's rows "M_Order"
    // matches both m_order and M_ORDER, and whichever comes first answers. A closed table list
    // leaves the table answers at their defaults.
    if (tables.Active() && tables.Locate(kTable, table, loCaseInsensitive)) {
        a.TableFound = true;
        a.TableJapanese = a.JapaneseTableName = Text(tables, "JAPANESE_TABLE_NAME");
        a.TableComment = a.TableCommnet = Text(tables, "COMMENT");
        a.Schema = Text(tables, "SCHEMA_NAME");
    }
    if (!fields.Active())
        return a;
    // Both names must match within the same row.
    const bool own = fields.Locate(kTable + u';' + kColumn, QVariantList{table, column}, loCaseInsensitive);
    // GetFieldInfo needs the table list open as well, while the Japanese column name below needs
    // only the column table. With just the table list closed, the field is not found but its
    // Japanese name still is.
    if (own && tables.Active()) {
        a.FieldFound = true;
        a.FieldTable = Text(fields, "JAPANESE_TABLE_NAME");
        a.FieldColumn = Text(fields, "JAPANESE_COLUMN_NAME");
        a.FieldComment = Text(fields, "COMMENT");
    }
    // An own row with an empty Japanese name does not settle the answer; the search goes on below
    // over all the tables.
    if (own && !Text(fields, "JAPANESE_COLUMN_NAME").isEmpty()) {
        a.JapaneseFieldName = Text(fields, "JAPANESE_COLUMN_NAME");
        return a;
    }
    // The fallback ignores the table name and takes the first row, in active order and under any
    // filter, that has this column and a Japanese name. For m_order.tel, whose own name is empty,
    // that is m_cust.TEL.
    for (fields.First(); !fields.Eof(); fields.Next()) {
        // This comparison folds character by character, so ß matches ẞ but never "ss". Reading
        // through Text also lets an empty column name match a row whose name is NULL.
        if (Text(fields, "COLUMN_NAME").compare(column, Qt::CaseInsensitive) == 0 &&
            !Text(fields, "JAPANESE_COLUMN_NAME").isEmpty()) {
            a.JapaneseFieldName = Text(fields, "JAPANESE_COLUMN_NAME");
            break;
        }
    }
    return a;
}

// a, U+0000 and b.
QString WithNul(const char* a, const char* b) {
    // Built in pieces because a Latin-1 conversion of a plain C string stops at the first zero
    // character.
    return QString::fromLatin1(a) + QChar(0) + QString::fromLatin1(b);
}

// A NULL name in a row.
const QString Null;
// Unlike Null, isNull() is false for it, so the helpers below assign it instead of leaving the
// field untouched.
const QString Empty = QStringLiteral("");

void AddTable(TMemTable& t, int no, const QString& schema, const QString& name, const QString& japanese,
              const QString& comment) {
    t.Append();
    t.FieldByName("TABLE_NO")->SetAsInteger(no);
    t.FieldByName("SCHEMA_NAME")->SetAsString(schema);
    // Skipping the assignment is what leaves the name NULL in the new row.
    if (!name.isNull())
        t.FieldByName(kTable)->SetAsString(name);
    t.FieldByName("JAPANESE_TABLE_NAME")->SetAsString(japanese);
    t.FieldByName("COMMENT")->SetAsString(comment);
    t.Post();
}

void AddField(TMemTable& t, int no, const QString& table, const QString& column, const QString& japanese,
              const QString& comment = QString()) {
    t.Append();
    t.FieldByName("COLUMN_NO")->SetAsInteger(no);
    if (!table.isNull())
        t.FieldByName(kTable)->SetAsString(table);
    // Derived from the table name, so m_order gives 表m_order and M_ORDER gives 表M_ORDER; the
    // answer itself shows which of two rows that differ only in case was used.
    t.FieldByName("JAPANESE_TABLE_NAME")->SetAsString(table.isNull() ? QString() : "表" + table);
    if (!column.isNull())
        t.FieldByName(kColumn)->SetAsString(column);
    t.FieldByName("JAPANESE_COLUMN_NAME")->SetAsString(japanese);
    t.FieldByName("COMMENT")->SetAsString(comment);
    t.Post();
}

class TableDefLookup : public ::testing::Test {
protected:
    // Most rows come in pairs that some kind of case folding would merge or separate, each with
    // its own Japanese text, so a wrong choice is visible in the answer. Numbers follow the order
    // of appending.
    void SetUp() override {
        TMemTable& tables = Def.ExcelTableListClt();
        tables.CreateDataSet();
        int no = 0;
        AddTable(tables, no++, "dbo", "m_order", "受注", "注文の一覧");
        AddTable(tables, no++, "s2", "M_ORDER", "受注(大)", "後の行");
        // Folding that expands ß to "ss" would make these two names one; the
        // character-by-character folding of the reference keeps them apart.
        AddTable(tables, no++, "", "Straße", "通り", "");
        AddTable(tables, no++, "", "STRASSE", "通り(SS)", "");
        AddTable(tables, no++, "", "ΣΟΦΊΑ", "知恵", "");
        // Outside the BMP, so it takes two UTF-16 units. U+10400 folds to U+10428, which folding
        // each unit by itself would miss.
        AddTable(tables, no++, "", "\U00010400x", "デゼレト", "");
        AddTable(tables, no++, "", Null, "名無し", "");
        AddTable(tables, no++, "", Empty, "空", "");
        AddTable(tables, no++, "", WithNul("a", "b"), "零入り", "");

        TMemTable& fields = Def.ExcelFeildListClt();
        fields.CreateDataSet();
        no = 0;
        AddField(fields, no++, "m_order", "id", "受注ID", "主キー");
        AddField(fields, no++, "M_ORDER", "ID", "大文字ID", "後の行");
        // The empty Japanese name sends m_order.tel to the rows of other tables, where TEL and Tel
        // both match and the earlier must win.
        AddField(fields, no++, "m_order", "tel", "", "名前なし");
        AddField(fields, no++, "m_cust", "TEL", "電話");
        AddField(fields, no++, "m_cust", "Tel", "電話2");
        AddField(fields, no++, "m_cust", "upd_date", "");
        AddField(fields, no++, "m_zzz", "UPD_DATE", "更新日");
        AddField(fields, no++, "Straße", "Maß", "寸法");
        AddField(fields, no++, "STRASSE", "MASS", "寸法(SS)");
        AddField(fields, no++, "ẞ", "ẞ", "大きなエスツェット");
        // The final sigma ς and the capital Σ both fold to σ, so these two rows name the same
        // column and the first one answers.
        AddField(fields, no++, "ΣΟΦΊΑ", "ς", "語末シグマ");
        AddField(fields, no++, "ΣΟΦΊΑ", "Σ", "大シグマ");
        // The Kelvin sign folds to the ordinary letter k, so a plain "k" has to find this row.
        AddField(fields, no++, "kelvin", "\u212A", "ケルビン記号");
        AddField(fields, no++, "tr", "İ", "点付きI");
        AddField(fields, no++, "tr", "ı", "点なしi");
        AddField(fields, no++, "wide", "Ａ", "全角A");
        AddField(fields, no++, "\U00010400x", "\U00010428", "デゼレト");
        // Half a surrogate pair with nothing after it: folding must neither look for a second unit
        // nor drop the character.
        AddField(fields, no++, "lone", QString(QChar(0xD801)), "孤立サロゲート");
        AddField(fields, no++, Null, "orphan", "表なし");
        AddField(fields, no++, "nocol", Null, "列なし");
        AddField(fields, no++, "emptycol", Empty, "空列");
        // Taken with the next row: a.b␀c and a␀b.c, where ␀ is the zero character, become the same
        // text if table and column are joined with a zero character. A key built that way would
        // confuse the two rows.
        AddField(fields, no++, WithNul("a", "b"), "c", "零入りの表");
        AddField(fields, no++, "a", WithNul("b", "c"), "零入りの列");
    }

    // The names the changes below touch, and a few others, asked in every pairing.
    void ExpectChangedAnswersAsTheScan() {
        // Eight tables and ten columns, 80 pairs. The table x has no row, so its columns can be
        // answered only by the fallback.
        const QStringList tables = {"m_order", "M_Order", "m_cust", "added", "ADDED", "x", "ΣΟΦΊΑ", ""};
        const QStringList columns = {"id", "ID", "tel", "TEL", "new", "NEW", "ς", "orphan", "", "none"};
        for (const QString& table : tables) {
            for (const QString& column : columns) {
                SCOPED_TRACE((table + u'.' + column).toStdString());
                // The lookups go first, while the cursors and any pending edit are still as the
                // test left them.
                const TAnswers indexed = Ask(Def, table, column);
                // A failed ASSERT leaves only this helper, after the first wrong pair; the calling
                // test carries on with its next statement.
                ASSERT_EQ(indexed, Scan(Def, table, column));
            }
        }
    }

    // Every table and column name of the rows and variants of them, asked in every pairing.
    void ExpectEveryAnswerAsTheScan() {
        // The names "added" and "new" are in no row of the fixture; they and m_none and none
        // exercise misses.
        const QStringList tables = {"m_order",
                                    "M_Order",
                                    "m_cust",
                                    "M_CUST",
                                    "m_zzz",
                                    "Straße",
                                    "STRASSE",
                                    "strasse",
                                    "ẞ",
                                    "ß",
                                    "ΣΟΦΊΑ",
                                    "σοφία",
                                    "\U00010400X",
                                    "\U00010428x",
                                    "kelvin",
                                    "KELVIN",
                                    "tr",
                                    "wide",
                                    "lone",
                                    "nocol",
                                    "emptycol",
                                    "",
                                    WithNul("a", "b"),
                                    WithNul("A", "B"),
                                    "a",
                                    "m_none",
                                    "added"};
        const QStringList columns = {"id",
                                     "ID",
                                     "Id",
                                     "tel",
                                     "TEL",
                                     "upd_date",
                                     "Upd_Date",
                                     "maß",
                                     "MASS",
                                     "mass",
                                     "ß",
                                     "ẞ",
                                     "ς",
                                     "σ",
                                     "Σ",
                                     "k",
                                     "K",
                                     "\u212A",
                                     "i",
                                     "I",
                                     "İ",
                                     "ı",
                                     "ａ",
                                     "Ａ",
                                     "\U00010400",
                                     "\U00010428",
                                     QString(QChar(0xD801)),
                                     QString(QChar(0xDC01)),
                                     "orphan",
                                     "ORPHAN",
                                     "",
                                     "c",
                                     WithNul("b", "c"),
                                     "none",
                                     "new"};
        int asked = 0;
        for (const QString& table : tables) {
            for (const QString& column : columns) {
                SCOPED_TRACE((table + u'.' + column).toStdString());
                const TAnswers indexed = Ask(Def, table, column);
                ASSERT_EQ(indexed, Scan(Def, table, column));
                ++asked;
            }
        }
        // Reached only when no pair failed, since a failed ASSERT above returns early: 27 tables
        // by 35 columns, 945 pairs.
        EXPECT_EQ(asked, int(tables.size() * columns.size()));
    }

    // GoogleTest builds a new fixture for each test, so the changes made to the tables in one test
    // do not reach another.
    TDatModTableDef Def;
};

TEST_F(TableDefLookup, AnswersAsAScanOfTheTables) {
    ExpectEveryAnswerAsTheScan();
    // A few answers spelt out, so that the reference itself is pinned down.
    EXPECT_EQ(Def.GetJapaneseTableName("M_order"), "受注");
    // The own row m_order.tel matches but has no Japanese name; the first TEL row that has one
    // belongs to m_cust.
    EXPECT_EQ(Def.GetJapaneseFieldName("m_order", "TEL"), "電話");
    EXPECT_EQ(Def.GetJapaneseFieldName("ΣΟΦΊΑ", "σ"), "語末シグマ");
    EXPECT_EQ(Def.GetJapaneseFieldName("x", "k"), "ケルビン記号");
    // Maß stands before MASS in the table and must be passed over. The table x does not exist, so
    // this and the other x answers come from the fallback alone.
    EXPECT_EQ(Def.GetJapaneseFieldName("x", "mass"), "寸法(SS)");
    EXPECT_EQ(Def.GetJapaneseFieldName("x", "ı"), "点なしi");
    EXPECT_EQ(Def.GetJapaneseFieldName("x", "\U00010400"), "デゼレト");
    EXPECT_EQ(Def.GetJapaneseFieldName("x", "orphan"), "表なし");
    EXPECT_EQ(Def.GetJapaneseFieldName("x", "none"), "");
}

TEST_F(TableDefLookup, AnswersFollowTheTablesWhenTheyChange) {
    // Asked once, so that the index exists before the changes.
    EXPECT_EQ(Def.GetJapaneseFieldName("m_order", "id"), "受注ID");

    TMemTable& fields = Def.ExcelFeildListClt();
    // The numbers 100 and 101 are above the fixture's, so these rows come last once the table is
    // ordered by COLUMN_NO.
    AddField(fields, 100, "added", "new", "追加");
    // Until now m_cust.id was answered by m_order's row through the fallback; from here it has a
    // row of its own.
    AddField(fields, 101, "m_cust", "id", "顧客ID");
    // No options means an exact match, so the edit lands on TEL and not on the row named Tel.
    ASSERT_TRUE(fields.Locate(kTable + u';' + kColumn, QVariantList{"m_cust", "TEL"}, 0));
    fields.Edit();
    // Emptying the text, not the row, moves the answer for m_cust.tel on to the Tel row, 電話2.
    fields.FieldByName("JAPANESE_COLUMN_NAME")->SetAsString("");
    fields.Post();
    ASSERT_TRUE(fields.Locate(kTable + u';' + kColumn, QVariantList{"m_order", "id"}, 0));
    // Removes the first of the two id rows that differ only in case, so m_order.id must now be
    // answered by M_ORDER.ID.
    fields.Delete();
    TMemTable& tables = Def.ExcelTableListClt();
    ASSERT_TRUE(tables.Locate(kTable, "m_order", 0));
    // In the same way the name m_order now leads to the M_ORDER row, with schema s2 in place of
    // dbo.
    tables.Delete();
    AddTable(tables, 100, "", "added", "追加表", "");
    ExpectChangedAnswersAsTheScan();
    EXPECT_EQ(Def.GetJapaneseFieldName("added", "NEW"), "追加");
    EXPECT_EQ(Def.GetJapaneseFieldName("m_cust", "tel"), "電話2");

    // Another order and a filter change which row comes first.
    fields.SetIndexFieldNames("COLUMN_NO");
    tables.SetIndexFieldNames("TABLE_NO");
    ExpectChangedAnswersAsTheScan();
    // Hides the last tel row that still has a Japanese name: m_order's was empty from the start
    // and m_cust.TEL was emptied above. That is why the next answer for tel is empty.
    fields.SetFilter("JAPANESE_COLUMN_NAME <> '電話2'");
    fields.SetFiltered(true);
    ExpectChangedAnswersAsTheScan();
    EXPECT_EQ(Def.GetJapaneseFieldName("x", "tel"), "");

    // A field left in edit mode is posted first, as the scan posts it.
    ASSERT_TRUE(fields.Locate(kTable + u';' + kColumn, QVariantList{"added", "new"}, 0));
    fields.Edit();
    // There is deliberately no Post after this; the lookup on the next line has to give the
    // unposted text.
    fields.FieldByName("JAPANESE_COLUMN_NAME")->SetAsString("編集中");
    EXPECT_EQ(Def.GetJapaneseFieldName("added", "new"), "編集中");

    // Closed one at a time: with only the column table closed, the table lookups must still answer
    // while the field ones give their defaults.
    fields.Close();
    ExpectChangedAnswersAsTheScan();
    tables.Close();
    EXPECT_EQ(Def.GetJapaneseTableName("added"), "");
}

// A lookup reads the rows without moving the tables' cursors: a grid showing a table stays where
// the user left it while names are looked up.
TEST_F(TableDefLookup, LookupsLeaveTheCursorsWhereTheyAre) {
    TMemTable& tables = Def.ExcelTableListClt();
    TMemTable& fields = Def.ExcelFeildListClt();
    // The cursors are put at opposite ends before the handlers are attached, so these moves are
    // not counted as scrolls.
    tables.Last();
    fields.First();
    int scrolls = 0;
    // Both handlers share the one counter, so a scroll of either table is caught.
    tables.AfterScroll = fields.AfterScroll = [&scrolls](TDataSet&) { ++scrolls; };
    // Record numbers alone would miss a cursor that moved and came back; the scroll count covers
    // that.
    const int tableRec = tables.RecNo(), fieldRec = fields.RecNo();
    QString a, b, c;
    EXPECT_TRUE(Def.GetTableInfo("m_order", a, b));
    EXPECT_EQ(Def.GetSchemaName("STRASSE"), "");
    // The calls cover a direct hit, a row found without a Japanese name, the fallback to another
    // table's row and a complete miss, since each may take a different path through the rows.
    EXPECT_TRUE(Def.GetFieldInfo("m_cust", "upd_date", a, b, c));
    EXPECT_EQ(Def.GetJapaneseFieldName("m_cust", "upd_date"), "更新日");
    EXPECT_EQ(Def.GetJapaneseFieldName("x", "none"), "");
    EXPECT_EQ(tables.RecNo(), tableRec);
    EXPECT_EQ(fields.RecNo(), fieldRec);
    EXPECT_EQ(scrolls, 0);
}

} // namespace
