/*
 * Checks how typed wrappers over a settings XML document read, default, create and store their
 * elements. Parse turns a fragment into a typed root, a test calls getters, setters or list
 * methods on it, and Compact writes the whole document back as one line for comparison. Reading
 * can itself create or rewrite elements, so tests look at the document after a read as well as at
 * the returned value. The wrappers are handles onto one shared document: a write through one shows
 * up in a later read through another, and the order of calls decides the order of new elements.
 */
#include "Project/Main/foundation/XMLSettingType.h"

#include "tests/support/QtPrint.h"
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The body is placed inside a Setting root, so an empty body gives an empty root. The local doc
// goes away on return, yet callers still use OwnerDocument() on the result, so the returned
// element has to keep the document alive.
TXMLSettingType Parse(const QString& body) {
    const TXmlDocument doc = TXmlDocument::LoadFromBytes(("<Setting>" + body + "</Setting>").toUtf8());
    return TXMLSettingType(doc.DocumentElement());
}

// The saved document without the declaration and without indentation, for compact expectations.
QString Compact(const TXmlElement& any) {
    // Saves the owning document, not the element passed in, so whichever node a test holds gives
    // the same text.
    QString text = QString::fromUtf8(any.OwnerDocument().SaveToBytes());
    // Section 1 onwards drops the first line. For "<?xml ...?>\n<Setting/>\n" that leaves
    // "<Setting/>\n", so this depends on the saver ending the declaration with a line break.
    text = text.section(QLatin1Char('\n'), 1);
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Trimming works on whole lines, so blanks between a start tag and an end tag on one line
    // survive, as in "<CompareTool> x </CompareTool>".
    for (QString& l : lines)
        l = l.trimmed();
    // The null separator joins the lines with nothing between them.
    return lines.join(QString());
}

// One read on one fragment, with the three results expected from it: the value returned, the
// document afterwards and its modified flag.
struct DefaultCase {
    const char* name;
    QString body; // children of the root
    // Takes a const root although the read may change the document, because constness covers the
    // handle and not the elements behind it.
    std::function<QString(const TXMLSettingType&)> read;
    QString value; // what the read returns, spelled
    QString saved; // the saved document afterwards
    // True where the read had to store the default, false where the value found was usable as it
    // stood.
    bool modified;
};
// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.name;
}

// Spells a Boolean as text so that Boolean, number, character and string reads can share the one
// QString field of the cases.
QString B(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

class ReadOrDefault : public ::testing::TestWithParam<DefaultCase> {};

// The read has to run before the two document checks, because it is the read that stores the
// default. Parsing alone must leave the document unmodified, or the cases expecting false would
// fail.
TEST_P(ReadOrDefault, ReturnsAndStores) {
    const DefaultCase& c = GetParam();
    const TXMLSettingType root = Parse(c.body);
    EXPECT_EQ(c.read(root), c.value);
    EXPECT_EQ(Compact(root), c.saved);
    EXPECT_EQ(root.OwnerDocument().Modified(), c.modified);
}

// App and Grid hand back the plain element type, since the GetChild...Def functions take a parent
// element and a child name. Walking the path creates steps that are missing.
const auto App = [](const TXMLSettingType& r) -> TXmlElement { return r.System().Application(); };
const auto Grid = [](const TXMLSettingType& r) -> TXmlElement { return r.System().SimpleGrid(); };

// A value that can be read is returned and left exactly as spelled, such as TRUE, -1 or "-.". A
// missing, empty or unreadable one is replaced by the default, which is also written back:
// FixColWidth "abc" with default 20 returns 20 and saves 20. An existing element is refilled in
// place, and a missing one is appended after its siblings.
INSTANTIATE_TEST_SUITE_P(
    Settings, ReadOrDefault,
    ::testing::Values(
        DefaultCase{"EmptyHidePassword", "<System><Application><HidePassword/></Application></System>",
                    [](auto& r) { return B(GetChildBoolDef(App(r), "HidePassword", true)); }, "true",
                    "<Setting><System><Application><HidePassword>true</HidePassword></Application></System></"
                    "Setting>",
                    true},
        DefaultCase{
            "FixColWidthAbc", "<System><SimpleGrid><FixColWidth>abc</FixColWidth></SimpleGrid></System>",
            [](auto& r) { return QString::number(GetChildIntDef(Grid(r), "FixColWidth", 20)); }, "20",
            "<Setting><System><SimpleGrid><FixColWidth>20</FixColWidth></SimpleGrid></System></Setting>",
            true},
        DefaultCase{
            "UpperCaseTrueIsKept", "<System><SimpleGrid><MemoAsText>TRUE</MemoAsText></SimpleGrid></System>",
            [](auto& r) { return B(GetChildBoolDef(Grid(r), "MemoAsText", false)); }, "true",
            "<Setting><System><SimpleGrid><MemoAsText>TRUE</MemoAsText></SimpleGrid></System></Setting>",
            false},
        DefaultCase{
            "MinusOneIsTrue", "<System><SimpleGrid><SelectSync>-1</SelectSync></SimpleGrid></System>",
            [](auto& r) { return B(GetChildBoolDef(Grid(r), "SelectSync", false)); }, "true",
            "<Setting><System><SimpleGrid><SelectSync>-1</SelectSync></SimpleGrid></System></Setting>",
            false},
        DefaultCase{"ZeroIsFalse", "<System><SimpleGrid><SelectSync>0</SelectSync></SimpleGrid></System>",
                    [](auto& r) { return B(GetChildBoolDef(Grid(r), "SelectSync", true)); }, "false",
                    "<Setting><System><SimpleGrid><SelectSync>0</SelectSync></SimpleGrid></System></Setting>",
                    false},
        DefaultCase{
            "NotABoolean", "<System><SimpleGrid><SelectSync>yes</SelectSync></SimpleGrid></System>",
            [](auto& r) { return B(GetChildBoolDef(Grid(r), "SelectSync", true)); }, "true",
            "<Setting><System><SimpleGrid><SelectSync>true</SelectSync></SimpleGrid></System></Setting>",
            true},
        DefaultCase{
            "DateSeparatorTakesFirstCharacter",
            "<System><SimpleGrid><DateSeparator>-.</DateSeparator></SimpleGrid></System>",
            [](auto& r) { return QString(GetChildCharDef(Grid(r), "DateSeparator", QLatin1Char('/'))); }, "-",
            "<Setting><System><SimpleGrid><DateSeparator>-.</DateSeparator></SimpleGrid></System></Setting>",
            false},
        DefaultCase{
            "MissingSeparatorGetsDefault", "<System><SimpleGrid/></System>",
            [](auto& r) { return QString(GetChildCharDef(Grid(r), "TimeSeparator", QLatin1Char(':'))); }, ":",
            "<Setting><System><SimpleGrid><TimeSeparator>:</TimeSeparator></SimpleGrid></System></Setting>",
            true},
        DefaultCase{
            "MissingGridFontSizeCreatesThePath", "<FileVer>6.0</FileVer><Connection/>",
            [](auto& r) {
                // System, SimpleGrid and Font are all absent here, so the walk creates them after
                // the existing Connection before Size receives its 9.
                return QString::number(GetChildIntDef(r.System().SimpleGrid().Font(), "Size", 9));
            },
            "9",
            "<Setting><FileVer>6.0</FileVer><Connection/><System><SimpleGrid><Font><Size>9</Size></Font>"
            "</SimpleGrid></System></Setting>",
            true},
        DefaultCase{
            "EmptyStringGetsDefaultAppendedLast",
            "<System><Application><Font><Size>8</Size><Name></Name></Font></Application></System>",
            [](auto& r) { return GetChildStrDef(r.System().Application().Font(), "Name", "Tahoma"); },
            "Tahoma",
            "<Setting><System><Application><Font><Size>8</Size><Name>Tahoma</Name></Font></Application>"
            "</System></Setting>",
            true},
        DefaultCase{"MissingStringAppendedAfterSiblings",
                    "<System><SimpleGrid><ColWidthMode>2</ColWidthMode></SimpleGrid></System>",
                    [](auto& r) { return GetChildStrDef(Grid(r), "ShortDateFormat", "yyyy/MM/dd"); },
                    "yyyy/MM/dd",
                    "<Setting><System><SimpleGrid><ColWidthMode>2</ColWidthMode><ShortDateFormat>yyyy/MM/dd"
                    "</ShortDateFormat></SimpleGrid></System></Setting>",
                    true},
        DefaultCase{"EmptyDefaultCreatesEmptyElement", "<System><Application/></System>",
                    [](auto& r) { return GetChildStrDef(App(r), "SkinName", ""); }, "",
                    "<Setting><System><Application><SkinName/></Application></System></Setting>", true},
        DefaultCase{"PresentStringIsKept", "<System><Other><CompareTool> x </CompareTool></Other></System>",
                    [](auto& r) { return GetChildStrDef(r.System().Other(), "CompareTool", "d"); }, " x ",
                    "<Setting><System><Other><CompareTool> x </CompareTool></Other></System></Setting>",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the defaulting reads, the plain getters have no fallback value. They create a missing
// element empty and then raise if empty text cannot be converted, so the element stays behind even
// when the call throws.
TEST(XMLSettingTypeTest, PlainGettersCreateButRaiseOnBadValues) {
    const TXMLSettingType root =
        Parse("<System><SimpleGrid><FixColWidth>abc</FixColWidth></SimpleGrid></System>");
    const TXMLSimpleGridType grid = root.System().SimpleGrid();
    // "abc" is no number. The failed read leaves the text alone until SetFixColWidth overwrites it
    // below.
    EXPECT_THROW(grid.FixColWidth(), EConvertError);
    EXPECT_THROW(grid.MemoAsText(), EConvertError) << "an element created empty is no Boolean";
    // An element created empty has no first character to return, so a character getter raises as
    // well.
    EXPECT_THROW(grid.DateSeparator(), EConvertError);
    // Empty text is a valid string, so this getter creates its element without raising.
    EXPECT_EQ(grid.ShortDateFormat(), QString());
    // The setters fill the elements that the failed reads created. No second MemoAsText or
    // DateSeparator may appear.
    grid.SetMemoAsText(false);
    grid.SetFixColWidth(-5);
    grid.SetDateSeparator(QLatin1Char('.'));
    EXPECT_FALSE(grid.MemoAsText());
    EXPECT_EQ(grid.FixColWidth(), -5);
    EXPECT_EQ(grid.DateSeparator(), QLatin1Char('.'));
    // The element order follows the reads above, not the setters: SetFixColWidth ran second, but
    // its element was there from the start. Reordering the getter calls would change this text.
    EXPECT_EQ(Compact(root),
              "<Setting><System><SimpleGrid><FixColWidth>-5</FixColWidth><MemoAsText>false</MemoAsText>"
              "<DateSeparator>.</DateSeparator><ShortDateFormat/></SimpleGrid></System></Setting>");
}

// The XML tags contain a dot where the method names have an underscore. The tag must be stored
// whole, not split at the dot into a parent and a child.
TEST(XMLSettingTypeTest, DottedElementNamesAreUsedAsTheyStand) {
    const TXMLSettingType root = Parse("");
    root.System().MainForm().SetSyutokuSettei_Visble(true);
    root.System().FrSql().SetFrSql_Height(120);
    EXPECT_EQ(Compact(root),
              "<Setting><System><MainForm><SyutokuSettei.Visble>true</SyutokuSettei.Visble></MainForm>"
              "<FrSql><FrSql.Height>120</FrSql.Height></FrSql></System></Setting>");
    // Reading back shows that getter and setter agree on the dotted tag.
    EXPECT_EQ(root.System().FrSql().FrSql_Height(), 120);
}

// The getter accepts the older tag TabeleListSheetName when TableListSheetName is absent. The
// setter writes the newer tag and leaves the older one in place, and from then on the newer one
// wins.
TEST(XMLSettingTypeTest, LegacyTableListSheetName) {
    const TXMLSettingType root =
        Parse("<Connection><ConnectionName>a</ConnectionName><TableDef><TabeleListSheetName>一覧</"
              "TabeleListSheetName>"
              "</TableDef></Connection><Connection><ConnectionName>b</ConnectionName></Connection>");
    const TXMLTableDefType def = root.Connection().Items(0).TableDef();
    ASSERT_FALSE(def.IsNull());
    EXPECT_EQ(def.TableListSheetName(), QStringLiteral("一覧"));
    // Reading through the older tag must not convert the document, so it still counts as
    // unmodified.
    EXPECT_FALSE(root.OwnerDocument().Modified());
    def.SetTableListSheetName(QStringLiteral("新"));
    EXPECT_EQ(def.TableListSheetName(), QStringLiteral("新"));
    // The old element keeps its text, so both tags now stand side by side with different values.
    EXPECT_EQ(def.FindChild("TabeleListSheetName").Text(), QStringLiteral("一覧"));

    const TXMLConnectionType b = root.Connection().Items(1);
    // TableDef is optional: a missing one comes back as a null element, whereas System() and
    // SimpleGrid() create theirs. Callers have to test IsNull first.
    EXPECT_TRUE(b.TableDef().IsNull());
    EXPECT_EQ(b.ChildElements().size(), 1) << "asking for a missing TableDef creates nothing";
    EXPECT_EQ(Compact(root),
              "<Setting><Connection><ConnectionName>a</ConnectionName><TableDef><TabeleListSheetName>一覧"
              "</TabeleListSheetName><TableListSheetName>新</TableListSheetName></TableDef></Connection>"
              "<Connection><ConnectionName>b</ConnectionName></Connection></Setting>");
}

// Covers the three situations in one connection: a good value is kept as spelled (False, 12), an
// unreadable one is replaced in place (bad becomes true), and missing ones are appended in a fixed
// order.
TEST(XMLSettingTypeTest, EnsureConnectionDefaultsFillsInOrderAndKeepsGoodValues) {
    const TXMLSettingType root =
        Parse("<Connection><ConnectionName>x</ConnectionName><AutoCommit>False</AutoCommit>"
              "<MaxRecordCount>12</MaxRecordCount><CacheUpdate>bad</CacheUpdate></Connection>");
    EnsureConnectionDefaults(root.Connection().Items(0));
    EXPECT_EQ(
        Compact(root),
        "<Setting><Connection><ConnectionName>x</ConnectionName><AutoCommit>False</AutoCommit>"
        "<MaxRecordCount>12</MaxRecordCount><CacheUpdate>true</CacheUpdate><BlankToNull>true</BlankToNull>"
        "<TrimFixedChar>false</TrimFixedChar><AutoTransactionMode>atNone</AutoTransactionMode>"
        "<RecordCountLimiter>true</RecordCountLimiter><TableNameWithSchema>false</TableNameWithSchema>"
        "<TableNameWithCatalog>false</TableNameWithCatalog></Connection></Setting>");
    // The typed getters can now read the filled-in values without raising, and the kept spelling
    // "False" still reads as false.
    const TXMLConnectionType c = root.Connection().Items(0);
    EXPECT_FALSE(c.AutoCommit());
    EXPECT_EQ(c.MaxRecordCount(), 12);
    EXPECT_TRUE(c.BlankToNull());
}

// Connections are repeated children of the root rather than children of a list element, so list
// positions count Connection elements and new ones must stay ahead of System.
TEST(XMLSettingTypeTest, ListsAddInsertReadAndRemove) {
    const TXMLSettingType root =
        Parse("<Connection><ConnectionName>a</ConnectionName></Connection><System/>");
    const TXMLConnectionTypeList list = root.Connection();
    // Add places c after the last Connection, and Insert(1) then puts b ahead of the element at
    // index 1, turning a, c into a, b, c.
    list.Add().SetConnectionName("c");
    list.Insert(1).SetConnectionName("b");
    ASSERT_EQ(list.Count(), 3);
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Items(i).ConnectionName();
    EXPECT_EQ(names, QStringList({"a", "b", "c"}));
    // Remove returns the index the element had, here 1 for b.
    EXPECT_EQ(list.Remove(list.Items(1)), 1);
    // A null element is not in the list, so the answer is -1 and nothing is removed.
    EXPECT_EQ(list.Remove(TXMLConnectionType()), -1);
    EXPECT_EQ(
        Compact(root),
        "<Setting><Connection><ConnectionName>a</ConnectionName></Connection><Connection><ConnectionName>c"
        "</ConnectionName></Connection><System/></Setting>");

    // The steps give one; zero, one; zero, one, two; and after Delete(1) zero, two.
    const TXMLConnectHistoryType history = root.System().Application().ConnectHistory();
    history.Add("one");
    history.Insert(0, "zero");
    history.Add("two");
    history.Delete(1);
    ASSERT_EQ(history.Count(), 2);
    EXPECT_EQ(history.Items(0), QStringLiteral("zero"));
    EXPECT_EQ(history.Items(1), QStringLiteral("two"));
    // An index past the end gives an empty string instead of raising.
    EXPECT_EQ(history.Items(5), QString());
    const TXMLSqlHistoryType sql = root.System().Application().SqlHistory();
    sql.Add("/tmp/a.sql");
    // SQL history entries are stored under the tag FileName.
    EXPECT_EQ(sql.DomElement().firstChildElement().tagName(), QStringLiteral("FileName"));
    const TXMLTemplateListType templates = root.System().CodeCreation().TemplateList();
    templates.Add().SetTargetName("Delphi");
    // Insert(0) works in front of an existing entry, so C# comes before Delphi although it was
    // added later.
    templates.Insert(0).SetTargetName("C#");
    EXPECT_EQ(templates.Count(), 2);
    EXPECT_EQ(templates.Items(0).TargetName(), QStringLiteral("C#"));
    EXPECT_EQ(templates.Items(1).DomElement().tagName(), QStringLiteral("Template"));
}

TEST(XMLSettingTypeTest, LoadSettingAndNewSetting) {
    QTemporaryDir dir;
    // The file object closes when the lambda returns, so the data is on disk before LoadSetting
    // opens it. EXPECT is used because ASSERT cannot return from a function that yields a value.
    const auto write = [&](const char* name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    };
    const TXMLSettingType root =
        LoadSetting(write("ok.xml", "<?xml version=\"1.0\"?>\n<Setting><FileVer>6.0</FileVer></Setting>"));
    EXPECT_EQ(root.FileVer(), QStringLiteral("6.0"));
    // The document remembers the path it was loaded from.
    EXPECT_EQ(root.OwnerDocument().FileName(), dir.filePath("ok.xml"));
    EXPECT_THROW(LoadSetting(write("bad.xml", "<Setting><FileVer>")), EXmlError);
    // This text is well formed, but its root is not Setting, so it is refused with the same
    // exception type as broken XML.
    EXPECT_THROW(LoadSetting(write("other.xml", "<Project/>")), EXmlError);

    const TXMLSettingType fresh = NewSetting();
    // Creating the root element does not count as a change, so a new setting starts unmodified.
    EXPECT_FALSE(fresh.OwnerDocument().Modified());
    // Compared without Compact, since the declaration and the line breaks are themselves under
    // test here.
    EXPECT_EQ(QString::fromUtf8(fresh.OwnerDocument().SaveToBytes()),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting/>\n"));
}

} // namespace
