/*
 * Checks how grid content turns into delimited text. The parameterised cases send single values
 * through GridTextField and compare the quoting. The fixture links a memory table, a model and a
 * controller, and hands the controller with a separate column set to ExportGridText, whose bytes
 * are decoded and compared. The controller settles which rows come out and in what order, the
 * column set which fields, their order and captions. The memo test holds an exported field against
 * the cell's display text.
 */
#include "GridModelFixture.h"

#include "Platform/Grid/GridDisplayText.h"
#include "Platform/Grid/GridTextExport.h"
#include "Platform/Text/Encoding.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

struct QuoteCase {
    const char* name;
    const char* value; // UTF-8
    QChar separator;
    QChar quote;
    bool always;
    const char* expected;
};

class GridTextQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(GridTextQuoting, QuotesWhatWouldBreakTheLine) {
    const QuoteCase& c = GetParam();
    TGridTextExportOptions o;
    o.Separator = c.separator;
    o.Quote = c.quote;
    o.QuoteAlways = c.always;
    EXPECT_EQ(GridTextField(QString::fromUtf8(c.value), o), QString::fromUtf8(c.expected));
}

// A field is wrapped when it holds the separator, the quote character, CR or LF, or when quoting
// is forced, and a quote inside is doubled. So say "hi" grows from 8 to 12 characters: two for the
// inner quotes, two for the outer pair. A comma is ordinary text in a tab-separated line, and with
// a null quote character even a value holding the separator stays bare.
INSTANTIATE_TEST_SUITE_P(
    Values, GridTextQuoting,
    ::testing::Values(QuoteCase{"Plain", "abc", u',', u'"', false, "abc"},
                      QuoteCase{"Empty", "", u',', u'"', false, ""},
                      QuoteCase{"Separator", "a,b", u',', u'"', false, "\"a,b\""},
                      QuoteCase{"QuoteDoubled", "say \"hi\"", u',', u'"', false, "\"say \"\"hi\"\"\""},
                      QuoteCase{"LineFeed", "a\nb", u',', u'"', false, "\"a\nb\""},
                      QuoteCase{"CarriageReturn", "a\rb", u',', u'"', false, "\"a\rb\""},
                      QuoteCase{"BlanksAlone", " a b ", u',', u'"', false, " a b "},
                      QuoteCase{"CommaInTsv", "a,b", u'\t', u'"', false, "a,b"},
                      QuoteCase{"TabInTsv", "a\tb", u'\t', u'"', false, "\"a\tb\""},
                      QuoteCase{"Always", "abc", u',', u'"', true, "\"abc\""},
                      QuoteCase{"AlwaysEmpty", "", u',', u'"', true, "\"\""},
                      QuoteCase{"OtherQuoteCharacter", "it's", u',', u'\'', false, "'it''s'"},
                      QuoteCase{"DoubleQuoteUnderOtherQuote", "a\"b", u',', u'\'', false, "a\"b"},
                      QuoteCase{"NoQuoteCharacter", "a,b", u',', QChar(), false, "a,b"},
                      QuoteCase{"Japanese", "東京,大阪", u',', u'"', false, "\"東京,大阪\""}),
    [](const ::testing::TestParamInfo<QuoteCase>& info) { return std::string(info.param.name); });

// Member order matters: the controller takes the model's address, and destruction runs backwards,
// so the table outlives both of them.
struct ExportFixture : ::testing::Test {
    TMemTable table;
    TDataSetModel model;
    TGridDataController controller{&model};
    TGridColumnSet columns;
    void SetUp() override {
        MakeGridTable(table,
                      {{1, u"東京", 1.5}, {2, u"say \"hi\"", std::nullopt}, {3, u"a,b", 3}, {4, u"東京", 4}});
        model.SetDataSet(&table);
        columns.Reset();
        TGridColumn amount;
        amount.FieldName = "AMOUNT";
        amount.Caption = QString::fromUtf8("金額");
        columns.AddColumn(amount);
        TGridColumn id;
        id.FieldName = "ID";
        id.Visible = false;
        columns.AddColumn(id);
        TGridColumn name;
        name.FieldName = "NAME";
        name.Caption = QString::fromUtf8("名前");
        name.ColPosition = 0;
        columns.AddColumn(name);
        columns.MoveColumn(2, 0, 0); // NAME first
    }
    // The code page only selects how the bytes are read back, 0 meaning UTF-8. It does not set the
    // export option, so a caller has to keep the two in step.
    QString Export(const TGridTextExportOptions& o, int codePage = 0) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(ExportGridText(columns, controller, buffer, o));
        return codePage == 0 ? QString::fromUtf8(buffer.data())
                             : TEncoding::GetEncoding(codePage).Decode(buffer.data());
    }
};

TEST_F(ExportFixture, WritesTheViewsRowsAndVisibleColumns) {
    controller.SetGridMode(false);
    // Key 0 is the field ID, which is hidden, and not a place in the column set, where NAME comes
    // first. Descending order gives rows 4, 3, 2, 1; the find text with its leading minus then
    // drops row 3, whose name is a,b.
    controller.SetSortKeys({{0, true}});
    controller.SetFind("-a,b", true);
    EXPECT_EQ(Export({}), QString::fromUtf8("名前,金額\r\n"
                                            "東京,4\r\n"
                                            "\"say \"\"hi\"\"\",\r\n"
                                            "東京,1.5\r\n"));
}

TEST_F(ExportFixture, SeparatorLineEndHeaderAndCodePage) {
    TGridTextExportOptions o;
    // With a tab as separator a,b needs no quotes, while the name holding quotes still does. The
    // missing amount leaves an empty field, so that line ends in a tab.
    o.Separator = u'\t';
    o.LineEnd = "\n";
    o.HeaderLine = false;
    o.CodePage = 932;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(ExportGridText(columns, controller, buffer, o));
    // Shift-JIS bytes of the first name, no byte-order mark.
    EXPECT_TRUE(buffer.data().startsWith(QByteArray("\x93\x8c\x8b\x9e\t1.5\n")));
    EXPECT_EQ(TEncoding::GetEncoding(932).Decode(buffer.data()),
              QString::fromUtf8("東京\t1.5\n\"say \"\"hi\"\"\"\t\na,b\t3\n東京\t4\n"));
}

TEST_F(ExportFixture, GroupsAreWrittenExpandedWithCaptionLines) {
    controller.SetGridMode(false);
    // Field 1 is the name, and 東京 occurs twice, so four rows make three groups. Caption lines are
    // quoted by the same rules as fields.
    controller.SetGroupColumns({1});
    ASSERT_EQ(controller.RowCount(), 3); // collapsed in the view
    TGridTextExportOptions o;
    o.HeaderLine = false;
    o.LineEnd = "\n";
    EXPECT_EQ(Export(o), QString::fromUtf8("\"名前: a,b (1)\"\n"
                                           "\"a,b\",3\n"
                                           "\"名前: say \"\"hi\"\" (1)\"\n"
                                           "\"say \"\"hi\"\"\",\n"
                                           "名前: 東京 (2)\n"
                                           "東京,1.5\n"
                                           "東京,4\n"));
    // The caption lines go away, but the data rows stay, in group order.
    o.ExpandGroups = false;
    EXPECT_EQ(Export(o), QString::fromUtf8("\"a,b\",3\n\"say \"\"hi\"\"\",\n東京,1.5\n東京,4\n"));
}

TEST_F(ExportFixture, ARefusingDeviceIsReported) {
    QBuffer buffer;
    // The buffer is open, but for reading only, so writing to it fails.
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(ExportGridText(columns, controller, buffer, {}));
}

} // namespace

namespace {

// A memo column shows and exports its text wherever its editor is a text editor (its own memo
// kind, or the default a memo field gets); only a BLOB editor shows the kind of value.
TEST(GridMemoText, AMemoInATextEditorIsItsContentEverywhere) {
    TMemTable table;
    table.FieldDefs().Add(QStringLiteral("NOTE"), TFieldType::ftWideMemo);
    table.CreateDataSet();
    TRowAppender a = table.BeginAppend(2);
    a.SetText(0, u"受注日 2024-01-08");
    a.Post();
    a.Post(); // NULL
    a.Finish();
    TDataSetModel model;
    model.SetDataSet(&table);
    TGridDataController controller{&model};
    const struct {
        TGridEditorKind Kind;
        const char* Shown;
    } cases[] = {{TGridEditorKind::ekDefault, "受注日 2024-01-08"},
                 {TGridEditorKind::ekMemo, "受注日 2024-01-08"},
                 {TGridEditorKind::ekBlob, "(MEMO)"}};
    for (const auto& c : cases) {
        TGridColumnSet columns;
        TGridColumn note;
        note.FieldName = "NOTE";
        note.Caption = QStringLiteral("備考");
        note.Properties.Kind = c.Kind;
        columns.AddColumn(note);
        const QString shown = QString::fromUtf8(c.Shown);
        EXPECT_EQ(
            GridCellDisplayText(columns.Column(0), [&](int role) { return controller.Data(0, 0, role); }),
            shown)
            << int(c.Kind);
        TGridTextExportOptions o;
        o.HeaderLine = false;
        o.LineEnd = "\n";
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(ExportGridText(columns, controller, buffer, o));
        // The second line belongs to the row with the NULL memo and is not compared.
        const QString firstLine = QString::fromUtf8(buffer.data()).section(u'\n', 0, 0);
        EXPECT_EQ(firstLine, shown) << int(c.Kind);
    }
}

} // namespace
