/*
 * Checks how connection settings kept as XML or text turn into the values the program works with.
 * The connection tests wrap a piece of XML in a small settings document, hand its connection
 * element to TConnectionInfo and read back the quote pair, the table definition mode and quoted
 * names. These derived values are copies, so a later edit of the element shows only after
 * RefeshNodeInfo. Further tests read and write option groups by index, and the last ones cover
 * text conversions, the key tables and the copying of font values.
 */
#include "Project/Main/foundation/ConnectionInfo.h"

#include "tests/support/QtPrint.h"
#include <gtest/gtest.h>

namespace {

// The body is inserted as it stands, so it must already be escaped XML. The document object ends
// with this function while callers go on reading and editing the element, so the returned wrapper
// has to stay usable without it.
TXMLConnectionType ConnectionFrom(const QString& body) {
    const TXmlDocument doc =
        TXmlDocument::LoadFromBytes(("<Setting><Connection>" + body + "</Connection></Setting>").toUtf8());
    return TXMLSettingType(doc.DocumentElement()).Connection().Items(0);
}

// The body holds the children of the connection element; the fields after it hold what must be
// derived from them.
struct DerivationCase {
    const char* name;
    QString body;
    // One character serves as both quotes, two are split into opening and closing, and other
    // lengths give an empty pair: "[]" becomes "[" and "]", while "abc" gives nothing.
    QString kakoi1, kakoi2;
    TTableDefMode mode;
    QString quoted; // AddKakoi("ab")
};
// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const DerivationCase& c, std::ostream* os) {
    *os << c.name;
}

class Derivation : public ::testing::TestWithParam<DerivationCase> {};

TEST_P(Derivation, QuotePairAndTableDefMode) {
    const DerivationCase& c = GetParam();
    TConnectionInfo info;
    // Values set beforehand show that deriving overwrites old state: cases without a usable pair
    // or mode must end with empty quotes and tdNon, not with "x" and tdFolder.
    info.SetKakoi1("x");
    info.SetTableDefMode(TTableDefMode::tdFolder);
    info.SetConnetionNode(ConnectionFrom(c.body));
    EXPECT_EQ(info.Kakoi1(), c.kakoi1);
    EXPECT_EQ(info.Kakoi2(), c.kakoi2);
    EXPECT_EQ(info.TableDefMode(), c.mode);
    EXPECT_EQ(info.AddKakoi("ab"), c.quoted);
    // An empty name stays empty even when a quote pair is set, so no bare "[]" comes out.
    EXPECT_EQ(info.AddKakoi(""), QString());
}

// Mode names are matched exactly. TDFILE, xyz, an empty element and a missing one all give tdNon,
// without affecting the quote pair.
INSTANTIATE_TEST_SUITE_P(
    ConnectionInfo, Derivation,
    ::testing::Values(
        DerivationCase{"EmptyKakoiNoTableDef", "<Kakoi/>", "", "", TTableDefMode::tdNon, "ab"},
        DerivationCase{"MissingKakoi", "", "", "", TTableDefMode::tdNon, "ab"},
        DerivationCase{"OneQuote",
                       "<Kakoi>\"</Kakoi><TableDef><TableDefMode>tdFile</TableDefMode></TableDef>", "\"",
                       "\"", TTableDefMode::tdFile, "\"ab\""},
        DerivationCase{"Brackets",
                       "<Kakoi>[]</Kakoi><TableDef><TableDefMode>tdAdo_1Sheet</TableDefMode></TableDef>", "[",
                       "]", TTableDefMode::tdAdo_1Sheet, "[ab]"},
        DerivationCase{"ThreeCharacters",
                       "<Kakoi>abc</Kakoi><TableDef><TableDefMode>tdFolder</TableDefMode></TableDef>", "", "",
                       TTableDefMode::tdFolder, "ab"},
        DerivationCase{"UnknownMode",
                       "<Kakoi>[]</Kakoi><TableDef><TableDefMode>xyz</TableDefMode></TableDef>", "[", "]",
                       TTableDefMode::tdNon, "[ab]"},
        DerivationCase{"EmptyMode", "<Kakoi>[]</Kakoi><TableDef><TableDefMode/></TableDef>", "[", "]",
                       TTableDefMode::tdNon, "[ab]"},
        DerivationCase{"ModeNamesAreExact", "<TableDef><TableDefMode>TDFILE</TableDefMode></TableDef>", "",
                       "", TTableDefMode::tdNon, "ab"},
        DerivationCase{"FileList",
                       "<Kakoi>`</Kakoi><TableDef><TableDefMode>tdFileList</TableDefMode></TableDef>", "`",
                       "`", TTableDefMode::tdFileList, "`ab`"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionInfoTest, NullElementKeepsDerivedValues) {
    TConnectionInfo info;
    info.SetConnetionNode(
        ConnectionFrom("<Kakoi>[]</Kakoi><TableDef><TableDefMode>tdAdo</TableDefMode></TableDef>"));
    // A null element replaces the node but skips the deriving, so the quotes and the table
    // definition mode of the previous element remain. ConnectionMode and CodePage answer cmDB and
    // 0 here.
    info.SetConnetionNode(TXMLConnectionType());
    EXPECT_TRUE(info.ConnetionNode().IsNull());
    EXPECT_EQ(info.Kakoi1(), QStringLiteral("["));
    EXPECT_EQ(info.TableDefMode(), TTableDefMode::tdAdo);
    EXPECT_EQ(info.ConnectionMode(), TConnectionMode::cmDB);
    EXPECT_EQ(info.CodePage(), 0);
}

// Only the closing quote is doubled, because only that one could end the quoted name early: a]b
// becomes [a]]b], but a[b becomes [a[b]. With a single-character pair both quotes are the same, so
// each one in the name is doubled. Without a pair the name comes back unchanged.
TEST(ConnectionInfoTest, AddKakoiDoublesEmbeddedClosingQuotes) {
    const struct {
        const char* kakoi;
        const char* name;
        const char* quoted;
    } cases[] = {
        {"[]", "a]b", "[a]]b]"},
        {"[]", "a[b", "[a[b]"},
        {"[]", "x]; DROP TABLE t; --", "[x]]; DROP TABLE t; --]"},
        {"\"", "a\"b\"", "\"a\"\"b\"\"\""},
        {"``", "`", "````"},
        {"", "a\"]", "a\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TConnectionInfo info;
        // Escaping keeps characters such as the double quote valid inside the XML; the parser
        // turns them back before the pair is derived.
        info.SetConnetionNode(ConnectionFrom(
            QStringLiteral("<Kakoi>%1</Kakoi>").arg(QString::fromUtf8(c.kakoi).toHtmlEscaped())));
        EXPECT_EQ(info.AddKakoi(QString::fromUtf8(c.name)), QString::fromUtf8(c.quoted));
    }
}

TEST(ConnectionInfoTest, RefeshNodeInfoFollowsAnEditedElement) {
    TConnectionInfo info;
    const TXMLConnectionType node = ConnectionFrom("<Kakoi>[]</Kakoi>");
    info.SetConnetionNode(node);
    // Node and info refer to the same element, so edits made through node are what RefeshNodeInfo
    // reads later.
    node.SetKakoi("\"");
    // The body had no TableDef, so this step also relies on the missing elements being added.
    node.ChildNode("TableDef").SetChildText("TableDefMode", "tdFolder");
    // Still the old quote, because the edit alone does not derive anything again.
    EXPECT_EQ(info.Kakoi1(), QStringLiteral("["));
    info.RefeshNodeInfo();
    EXPECT_EQ(info.Kakoi1(), QStringLiteral("\""));
    EXPECT_EQ(info.Kakoi2(), QStringLiteral("\""));
    EXPECT_EQ(info.TableDefMode(), TTableDefMode::tdFolder);
}

TEST(SetteiTest, GetValueSetValueRoundTripByIndex) {
    TSettei s(true);
    // Booleans are read loosely and written in one form: "0" and "FALSE" come back as "False", and
    // "-1" at index 11 as "True". Index 8 is a boolean too, but its text forms are "-1" and "0".
    const struct {
        int index;
        const char* initial; // GetValue right after Create
        const char* set;
        const char* after;
    } cases[] = {
        {2, "True", "false", "False"}, {3, "atNone", "atAlways", "atAlways"},
        {4, "True", "FALSE", "False"}, {5, "True", "0", "False"},
        {6, "True", "False", "False"}, {7, "False", "True", "True"},
        {8, "-1", "0", "0"},           {9, "10000", "250", "250"},
        {10, "", "[]", "[]"},          {11, "False", "-1", "True"},
        {12, "False", "true", "True"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // The filler text would survive a GetValue that wrote nothing, so it makes such a miss
        // visible.
        QString text = "junk";
        s.GetValue(c.index, text);
        EXPECT_EQ(text, QString::fromUtf8(c.initial));
        s.SetValue(c.index, QString::fromUtf8(c.set));
        s.GetValue(c.index, text);
        EXPECT_EQ(text, QString::fromUtf8(c.after));
    }
    // Outside 2 to 12 GetValue blanks the caller's text and does not leave it as it was.
    for (int index : {0, 1, 13, -1}) {
        QString text = "junk";
        s.GetValue(index, text);
        EXPECT_EQ(text, QString()) << index;
    }
}

TEST(SetteiTest, UnreadableTextGivesEachOptionsDefault) {
    TSettei s(true);
    // Each of these options starts at the opposite of its default, so a SetValue that ignored bad
    // text would be noticed.
    s.AllColumnSchema = s.AutoCommit = s.CacheUpdate = s.BlankToNull = s.RecordCountLimiter = false;
    s.TrimFixedChar = s.TableNameWithSchema = s.TableNameWithCatalog = true;
    s.AutoTransactionMode = TAutoTransactionMode::atSaveOnly;
    // "yes" is not accepted as a boolean, a mode name or a number, so those options fall back to
    // their own defaults: AutoCommit turns true but TrimFixedChar turns false. Kakoi is free text
    // and keeps "yes".
    for (int i = 2; i <= 12; ++i)
        s.SetValue(i, "yes");
    EXPECT_TRUE(s.AllColumnSchema);
    EXPECT_TRUE(s.AutoCommit);
    EXPECT_TRUE(s.CacheUpdate);
    EXPECT_TRUE(s.BlankToNull);
    EXPECT_TRUE(s.RecordCountLimiter);
    EXPECT_FALSE(s.TrimFixedChar);
    EXPECT_FALSE(s.TableNameWithSchema);
    EXPECT_FALSE(s.TableNameWithCatalog);
    EXPECT_EQ(s.AutoTransactionMode, TAutoTransactionMode::atNone);
    EXPECT_EQ(s.MaxRecordCount, 10000);
    EXPECT_EQ(s.Kakoi, QStringLiteral("yes"));
    s.SetValue(8, "-1");
    // "-1" is this option's text for true.
    EXPECT_TRUE(s.RecordCountLimiter);
    s.SetValue(9, "abc");
    EXPECT_EQ(s.MaxRecordCount, 10000);
    s.SetValue(0, "cat"); // per-type Catalog is set directly, never by index
    EXPECT_EQ(s.SetteiADO.Catalog, QString());
    EXPECT_TRUE(s.SetteiUniDac.AsyncExecute);
    EXPECT_FALSE(s.SetteiUniDac.WhereAll);
}

TEST(SetteiTest, TableDefAndCommonByIndex) {
    TSetteiTableDef def(true);
    for (int i = 0; i < TableDefKeyCount; ++i)
        def.SetValue(i, QStringLiteral("v%1").arg(i));
    // The keys tested run from 0 to 17, so 18 is one past the end and the write is dropped.
    def.SetValue(18, "ignored");
    EXPECT_EQ(def.TableDefMode, QStringLiteral("v0"));
    EXPECT_EQ(def.JapaneseTableColName, QStringLiteral("v4"));
    EXPECT_EQ(def.DbFieldColName, QStringLiteral("v9"));
    EXPECT_EQ(def.FieldCommentCell, QStringLiteral("v17"));
    QString text = "keep";
    // Here an index out of range leaves the caller's text alone, unlike TSettei and TSetteiCommon,
    // which blank it. Callers of this class must set the text beforehand.
    def.GetValue(18, text);
    EXPECT_EQ(text, QStringLiteral("keep"));
    def.GetValue(6, text);
    EXPECT_EQ(text, QStringLiteral("v6"));
    EXPECT_EQ(def.TabeleColName, QStringLiteral("v6"));
    // Clear empties the stored value, so a valid index now overwrites "v6" with an empty text.
    def.Clear();
    def.GetValue(6, text);
    EXPECT_EQ(text, QString());

    TSetteiCommon common(true);
    common.SetValue(0, "UniDAC");
    common.SetValue(1, "main");
    common.SetValue(2, "ignored");
    common.GetValue(0, text);
    EXPECT_EQ(text, QStringLiteral("UniDAC"));
    common.GetValue(1, text);
    EXPECT_EQ(text, QStringLiteral("main"));
    // The text still holds "main" from the call before, so the empty result shows that index 2
    // blanks it.
    common.GetValue(2, text);
    EXPECT_EQ(text, QString());
}

TEST(VocabularyTest, ConversionsAndTables) {
    // Only this exact spelling gives ctUnidac; the other texts tried, including the empty one,
    // fall back to ctAdo. The empty text written for ctNon therefore reads back as ctAdo.
    EXPECT_EQ(StrToConnectionType("UniDAC"), TConnectionType::ctUnidac);
    for (const char* t : {"unidac", "ADO", "", "Unidac", "x"})
        EXPECT_EQ(StrToConnectionType(t), TConnectionType::ctAdo) << t;
    EXPECT_EQ(ConnectionTypeToStr(TConnectionType::ctNon), QString());
    EXPECT_EQ(ConnectionTypeToStr(TConnectionType::ctUnidac), QStringLiteral("UniDAC"));
    EXPECT_EQ(StrToAutoTransactionMode("atSaveOnly", TAutoTransactionMode::atNone),
              TAutoTransactionMode::atSaveOnly);
    // The second argument is returned for text that names no mode, so the caller chooses the
    // fallback.
    EXPECT_EQ(StrToAutoTransactionMode("x", TAutoTransactionMode::atAlways), TAutoTransactionMode::atAlways);
    EXPECT_EQ(AutoTransactionModeToStr(TAutoTransactionMode::atAlways), QStringLiteral("atAlways"));
    EXPECT_EQ(AutoTransactionModeCaption(TAutoTransactionMode::atSaveOnly),
              QStringLiteral("保存ボタンで開始"));
    EXPECT_EQ(TableDefModeToStr(TTableDefMode::tdAdo_1Sheet), QStringLiteral("tdAdo_1Sheet"));
    EXPECT_EQ(IntToColWidthMode(2), TColWidthMode::cmDefine);
    // A number without a matching mode gives cmAuto, so an unexpected stored value still yields a
    // usable width mode.
    EXPECT_EQ(IntToColWidthMode(7), TColWidthMode::cmAuto);
    EXPECT_EQ(ConnectModeCaption(TConnectionMode::cmCSV_NoHead), QStringLiteral("CSV(ヘッダー無し)"));
    EXPECT_EQ(ConnectModeTemplate(TConnectionMode::cmCSV),
              QStringLiteral(
                  "Provider=%s;Data Source=%s;Extended Properties=\"text;%s\";Persist Security Info=False"));
    // cmDB has no template of its own, so callers get an empty text and cannot format it like the
    // CSV one.
    EXPECT_EQ(ConnectModeTemplate(TConnectionMode::cmDB), QString());

    // Every option key is a child element the settings file knows by that name.
    for (int i = 0; i < SetteiKeyCount; ++i)
        EXPECT_TRUE(IsValidXmlName(SetteiKeyName(i))) << i;
    EXPECT_EQ(SetteiKeyName(8), QStringLiteral("RecordCountLimiter"));
    EXPECT_EQ(SetteiKeyCaption(10), QStringLiteral("SQL囲い記号"));
    EXPECT_EQ(SetteiKeyHint(10),
              QStringLiteral(
                  "テール名、フィールド名に囲い記号が必要な場合に前後の2文字で指定します。例 \"\",[]　"));
    EXPECT_TRUE(SetteiKeyHint(0).contains(QStringLiteral("です。\r\n接続")));
    // An index past the last key gives an empty name.
    EXPECT_EQ(SetteiKeyName(13), QString());
    EXPECT_EQ(TableDefKeyName(4), QStringLiteral("TableJapaneseColName"));
    EXPECT_EQ(TableDefKeyName(7), QStringLiteral("TabeleCommentColName"));
    EXPECT_EQ(TableDefKeyCaption(9), QStringLiteral("物理フィールド名"));
    // A hint depends on the mode as well as the key: tdNon has none for key 3, and key 14 reads
    // differently for tdFileList and tdFolder.
    EXPECT_EQ(TableDefKeyHint(TTableDefMode::tdNon, 3), QString());
    EXPECT_EQ(
        TableDefKeyHint(TTableDefMode::tdAdo_1Sheet, 3),
        QStringLiteral(
            "テーブル一覧のシート名を指定します。「全テーブル - １シート」の場合はそのシートを指定します。"));
    EXPECT_EQ(TableDefKeyHint(TTableDefMode::tdFileList, 14),
              QStringLiteral("テーブル一覧シートの中の「備考」の列のセル位置を指定します。"));
    EXPECT_EQ(TableDefKeyHint(TTableDefMode::tdFolder, 14),
              QStringLiteral("シートの中の「テーブ備考」の列のセル座標置を指定します。"));
    EXPECT_EQ(TableDefKeyHint(TTableDefMode::tdFile, 4),
              QStringLiteral("ssシートの中の「日本語テーブル名」のセル座標を指定します。"));
}

TEST(VocabularyTest, AssignAppFontSkipsExcludedPartsAndFontToXmlWritesNameAndSize) {
    // The application font is shared by the whole test program, so it is saved here and restored
    // below. The checks in between are EXPECT, which lets a failing test still reach the restore.
    const TFontValues saved = ApplicationSettei.Font;
    ApplicationSettei.Font = TFontValues{"App", 11, 1, 2, 128, 0x123456};
    TFontValues target{"Mine", 20, 0, 0, 0, 0};
    // The flags name the parts to leave out, not the parts to copy: target keeps "Mine" and 20 and
    // takes the rest from the application font.
    AssignAppFont(target, afName | afSize);
    EXPECT_EQ(target, (TFontValues{"Mine", 20, 1, 2, 128, 0x123456}));
    TFontValues all;
    // Without flags nothing is left out, so the result equals the application font.
    AssignAppFont(all);
    EXPECT_EQ(all, ApplicationSettei.Font);
    TFontValues onlyColorKept{"x", 1, 0, 0, 0, 7};
    AssignAppFont(onlyColorKept, afColor);
    EXPECT_EQ(onlyColorKept, (TFontValues{"App", 11, 1, 2, 128, 7}));
    ApplicationSettei.Font = saved;

    const TXmlDocument doc = TXmlDocument::LoadFromBytes("<Setting><Font><Style>3</Style></Font></Setting>");
    const TXMLFontType font(doc.DocumentElement().ChildNode("Font"));
    // The font passed in has style 1, but only name and size are written, so the element keeps its
    // 3.
    FontToXML(TFontValues{"ＭＳ ゴシック", 9, 1, 1, 1, 1}, font);
    EXPECT_EQ(font.Name(), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(font.Size(), 9);
    EXPECT_EQ(font.Style(), 3) << "style is left alone";
    // The Style that was there plus the added Name and Size make three; a further child would mean
    // another font value was written.
    EXPECT_EQ(font.ChildElements().size(), 3);
}

} // namespace
