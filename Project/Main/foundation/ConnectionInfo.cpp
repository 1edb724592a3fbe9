/*
 * Converts connection options between stored text and typed fields, and supplies the key names,
 * captions and hints belonging to each option number. The tables in the unnamed namespace are
 * addressed by position: an enumerator's ordinal or an option index picks the row, so the tables,
 * the enums and the numbered cases of GetValue and SetValue must keep one order. Text that matches
 * nothing falls back to a default instead of raising an error. TConnectionInfo takes its quote
 * characters and table definition mode from an XML node, and AddKakoi then quotes names with that
 * pair.
 */
#include "Project/Main/foundation/ConnectionInfo.h"

#include <iterator>

// Shared by the whole process; AssignAppFont reads this object's font at each call.
TApplicationSettei ApplicationSettei;
TSimpleGridSettei SimpleGridSettei;
bool ShowThousandSeparator = true;
bool MemoAsText = true;

namespace {

// The position is the TAutoTransactionMode ordinal, here and in the captions below. The names are
// also matched when text is read back, so after a rename, text holding the old name falls back to
// the default.
const char* const AutoTransactionModeNames[] = {"atNone", "atSaveOnly", "atAlways"};
const char* const AutoTransactionModeCaptions[] = {"なし", "保存ボタンで開始", "常に開始"};
const char* const TableDefModeNames[] = {"tdNon",      "tdAdo",  "tdAdo_1Sheet",
                                         "tdFileList", "tdFile", "tdFolder"};
// Ordinal 0 is written as empty text, which StrToConnectionType reads as ctAdo.
const char* const ConnectionTypeNames[] = {"", "ADO", "UniDAC"};

struct ConnectModeRow {
    const char* Caption;
    // The %s slots take the provider, the data source and the extended properties, in that order;
    // the Access pattern has only the first two. The CSV patterns put the third value inside a
    // quoted list, while the Excel pattern leaves it bare, so any quotes there must come with the
    // value.
    const char* Template;
};
const ConnectModeRow ConnectModes[] = {
    {"DB接続", ""},
    {"Excel", "Provider=%s;Data Source=%s;Extended Properties=%s;Persist Security Info=False"},
    {"CSV(ヘッダー有り)",
     "Provider=%s;Data Source=%s;Extended Properties=\"text;%s\";Persist Security Info=False"},
    {"CSV(ヘッダー無し)", "Provider=%s;Data Source=%s;Extended "
                          "Properties=\"text;HDR=No;FMT=Delimited;%s\";Persist Security Info=False"},
    {"Access", "Provider=%s;Data Source=%s;Persist Security Info=False"},
};

struct SetteiKeyRow {
    const char* Key;
    const char* Caption;
    const char* Hint;
};
// The row number is the option index in the cases of TSettei::GetValue and SetValue: row 2 is
// AllColumnSchema, row 12 is TableNameWithCatalog. A row inserted in the middle shifts the later
// numbers, so both switches must move with it.
const SetteiKeyRow SetteiKeys[] = {
    {"Catalog", "カタログ名",
     "スキーマ取得時のフィルタ用カタログ名です。\r\n接続ユーザの権限が強く、取得可能がスキーマ情報が多すぎる"
     "場合に指定します。カタログ名のサポートはDBにより異なります。"},
    {"Schema", "スキーマ名",
     "スキーマ取得時のフィルタ用スキーマ名です。\r\n接続ユーザの権限が強く、取得可能がスキーマ情報が多すぎる"
     "場合に指定します。スキーマ名のサポートはDBにより異なります。"},
    {"AllColumnSchema", "全カラム情報事前取得",
     "スキーマ取得時のフィルタ用スキーマ名です。\r\nDBのカラム数が多すぎてスキーマ情報の取得に時間が掛かる場"
     "合はfalseにします。"},
    {"AutoTransactionMode", "オートトランザクション",
     "自動的にトランザクションを開始します。(しない：保存ボタンのみ：常に)"},
    {"AutoCommit", "オートコミット",
     "自動的にトランザクションを開始した場合、正常に処理された後自動的にコミットします。"},
    {"CacheUpdate", "キャッシュアップデート",
     "キャッシュアップデートモードでは保存ボタンをクリックするまでDBに反映されませんが、キャッシュアップデー"
     "トモードではない場合、レコードカーソル移動など、「登録」動作で直ちにDBに反映されます。"},
    {"BlankToNull", "空文字はNULLをセット",
     "グリッド上などで、空文字を入力（セルの値を消す）した場合に、NULLをセットします。"},
    {"TrimFixedChar", "固定長文字をTRIMして表示",
     "固定長文字の値について後ろスペースをトリムして表示します。保存時に文字数超過でエラーになる場合に使用し"
     "ます。"},
    {"RecordCountLimiter", "取得レコード制限", "DBからデータを取得する際に、取得レコード数を制限します。"},
    {"MaxRecordCount", "取得レコード制限数", "取得レコード数を設定します。"},
    {"Kakoi", "SQL囲い記号",
     "テール名、フィールド名に囲い記号が必要な場合に前後の2文字で指定します。例 \"\",[]　"},
    {"TableNameWithSchema", "テーブル名にスキーマを含める",
     "テール名にスキーマを含めます。(Orvantaの設定ではなく、DBが報告してきたスキーマ名を使います。)"},
    {"TableNameWithCatalog", "テーブル名にカタログを含める",
     "テール名にカタログを含めます。(Orvantaの設定ではなく、DBが報告してきたカタログ名を使います。)"},
};
// Checks the number of rows, not their order: two swapped rows still compile and put captions on
// the wrong options.
static_assert(std::size(SetteiKeys) == SetteiKeyCount);

struct TableDefKeyRow {
    const char* Key;
    const char* Caption;
};
// Row i describes the member at position i in TSetteiTableDef::Field. Key and member spellings
// differ in places: row 4 is the key TableJapaneseColName but the member JapaneseTableColName.
const TableDefKeyRow TableDefKeys[] = {
    {"TableDefMode", "テーブル定義形式"},
    {"TableDefFolder", "テーブル定義フォルダ"},
    {"TableDefFileName", "テーブル定義ファイル"},
    {"TableListSheetName", "シート名"},
    {"TableJapaneseColName", "論理テーブル名"},
    {"SchemaColName", "物理スキーマ名"},
    {"TableColName", "物理テーブル名"},
    {"TabeleCommentColName", "テーブル備考"},
    {"FieldJapaneseColName", "論理フィールド名"},
    {"FieldColName", "物理フィールド名"},
    {"FieldCommentColName", "フィールド備考"},
    {"SchemaCell", "物理スキーマ名"},
    {"TableNameCell", "物理テーブル名"},
    {"TableJapaneseNameCell", "論理テーブル名"},
    {"TableCommentCell", "テーブル備考"},
    {"FieldNameCell", "物理フィールド名"},
    {"FieldJapaneseNameCell", "論理フィールド名"},
    {"FieldCommentCell", "フィールド備考"},
};
static_assert(std::size(TableDefKeys) == TableDefKeyCount);

// Per key: the hint for tdAdo/tdAdo_1Sheet, for tdFileList, for tdFile/tdFolder.
const char* const TableDefHints[][3] = {
    {"エクセルで作られたテーブル定義書の形式を指定します。\r\n１ファイル完結　（テーブル一覧シート有）\r\n１"
     "ファイル完結　（テーブル一覧シート無）\r\n１ファイル完結　（テーブル一覧シート無）\r\n１ファイル１テー"
     "ブル　（テーブル一覧無し\r\nの３タイプから選びます。",
     "エクセルで作られたテーブル定義書の形式を指定します。\r\n１ファイル完結　（テーブル一覧シート有）\r\n１"
     "ファイル完結　（テーブル一覧シート無）\r\n１ファイル完結　（テーブル一覧シート無）\r\n１ファイル１テー"
     "ブル　（テーブル一覧無し\r\nの３タイプから選びます。",
     "エクセルで作られたテーブル定義書の形式を指定します。\r\n１ファイル完結　（テーブル一覧シート有）\r\n１"
     "ファイル完結　（テーブル一覧シート無）\r\n１ファイル完結　（テーブル一覧シート無）\r\n１ファイル１テー"
     "ブル　（テーブル一覧無し\r\nの３タイプから選びます。"},
    {"１ファイル１テーブルの場合、ファイルが格納させているフォルダを指定します。",
     "１ファイル１テーブルの場合、ファイルが格納させているフォルダを指定します。",
     "１ファイル１テーブルの場合、ファイルが格納させているフォルダを指定します。"},
    {"１ファイル完結の場合、ファイル名を指定します。フォルダ指定の場合は適当な見本ファイルを指定しておいてく"
     "ださい。",
     "１ファイル完結の場合、ファイル名を指定します。フォルダ指定の場合は適当な見本ファイルを指定しておいてく"
     "ださい。",
     "１ファイル完結の場合、ファイル名を指定します。フォルダ指定の場合は適当な見本ファイルを指定しておいてく"
     "ださい。"},
    {"テーブル一覧のシート名を指定します。「全テーブル - １シート」の場合はそのシートを指定します。",
     "テーブル一覧のシート名を指定します。", "テーブル一覧のシート名を指定します。"},
    {"テーブル一覧シートの中の「日本語テーブル名」の列を指定します。",
     "テーブル一覧シートの中の「日本語テーブル名」の列の先頭セル座標を指定します。",
     "ssシートの中の「日本語テーブル名」のセル座標を指定します。"},
    {"テーブル一覧シートの中の「物理スキーマ名」の列を指定します。\r\nテーブル名をスキーマ名で修飾する必要が"
     "ある場合に指定します。",
     "テーブル一覧シートの中の「物理スキーマ名」の列の先頭セル座標を指定します。\r\nテーブル名をスキーマ名で"
     "修飾する必要がある場合に指定します。",
     "ssシートの中の「物理スキーマ名」のセル座標を指定します。\r\nテーブル名をスキーマ名で修飾する必要がある"
     "場合に指定します。"},
    {"テーブル一覧シートの中の「物理テーブル名」の列を指定します。",
     "テーブル一覧シートの中の「物理テーブル名」の列の先頭セル座標を指定します。",
     "ssシートの中の「物理テーブル名」のセル座標を指定します。"},
    {"テーブル一覧シートの中の「備考」の列を指定します。",
     "テーブル一覧シートの中の「備考」の列の先頭セル座標を指定します。",
     "ssシートの中の「テーブル備考」のセル座標を指定します。"},
    {"各テーブル定義シートの中の「日本語フィールド名」の列を指定します。\r\nテーブル定義のシート名はテーブル"
     "一覧の日本語テーブル名か物理テーブル名にしてください。",
     "各テーブル定義シートの中の「日本語フィールド名」の列の先頭セル座標を指定します。\r\nテーブル定義のシー"
     "ト名はテーブル一覧の日本語テーブル名か物理テーブル名にしてください。",
     "シートの中の「日本語フィールド名」の列の先頭セル座標を指定します。\r\nテーブル定義のシート名はテーブル"
     "一覧の日本語テーブル名か物理テーブル名にしてください。"},
    {"各テーブル定義シートの中の「物理フィールド名」の列を指定します。\r\nテーブル定義のシート名はテーブル一"
     "覧の日本語テーブル名か物理テーブル名にしてください。",
     "各テーブル定義シートの中の「物理フィールド名」の列の先頭セル座標を指定します。\r\nテーブル定義のシート"
     "名はテーブル一覧の日本語テーブル名か物理テーブル名にしてください。",
     "シートの中の「物理フィールド名」の列の先頭セル座標を指定します。\r\nテーブル定義のシート名はテーブル一"
     "覧の日本語テーブル名か物理テーブル名にしてください。"},
    {"各テーブル定義シートの中の「備考」の列を指定します。\r\nテーブル定義のシート名はテーブル一覧の日本語テ"
     "ーブル名か物理テーブル名にしてください。",
     "各テーブル定義シートの中の「備考」の列の先頭セル座標を指定します。\r\nテーブル定義のシート名はテーブル"
     "一覧の日本語テーブル名か物理テーブル名にしてください。",
     "シートの中の「備考」の列の先頭セル座標を指定します。\r\nテーブル定義のシート名はテーブル一覧の日本語テ"
     "ーブル名か物理テーブル名にしてください。"},
    {"テーブル一覧シートの中の「物理スキーマ名」の列のセル位置を指定します。\r\nテーブル名をスキーマ名で修飾"
     "する必要がある場合に指定します。",
     "テーブル一覧シートの中の「物理スキーマ名」の列のセル座標置を指定します。\r\nテーブル名をスキーマ名で修"
     "飾する必要がある場合に指定します。",
     "シートの中の「物理スキーマ名」のセル座標を指定します。\r\nテーブル名をスキーマ名で修飾する必要がある場"
     "合に指定します。"},
    {"テーブル一覧シートの中の「物理テーブル名」の列のセル位置を指定します。",
     "テーブル一覧シートの中の「物理テーブル名」の列のセル座標を指定します。",
     "シートの中の「物理テーブル名」のセル座標を指定します。"},
    {"テーブル一覧シートの中の「日本語テーブル名」の列のセル位置を指定します。",
     "テーブル一覧シートの中の「日本語テーブル名」の列のセル座標を指定します。",
     "シートの中の「日本語テーブル名」のセル座標を指定します。"},
    {"テーブル一覧シートの中の「備考」の列のセル位置を指定します。",
     "テーブル一覧シートの中の「備考」の列のセル位置を指定します。",
     "シートの中の「テーブ備考」の列のセル座標置を指定します。"},
    {"各テーブル定義シートの中の「物理フィールド名」の列のセル位置を指定します。\r\nテーブル定義のシート名は"
     "テーブル一覧の日本語テーブル名か物理テーブル名にしてください。",
     "各テーブル定義シートの中の「物理フィールド名」の列のセル位置を指定します。\r\nテーブル定義のシート名は"
     "テーブル一覧の日本語テーブル名か物理テーブル名にしてください。",
     "シートの中の「物理フィールド名」の列のセル位置を指定します。\r\nテーブル定義のシート名はテーブル一覧の"
     "日本語テーブル名か物理テーブル名にしてください。"},
    {"各テーブル定義シートの中の「日本語フィールド名」の列のセル位置を指定します。\r\nテーブル定義のシート名"
     "はテーブル一覧の日本語テーブル名か物理テーブル名にしてください。",
     "各テーブル定義シートの中の「日本語フィールド名」の列のセル位置を指定します。\r\nテーブル定義のシート名"
     "はテーブル一覧の日本語テーブル名か物理テーブル名にしてください。",
     "シートの中の「日本語フィールド名」の列のセル位置を指定します。\r\nテーブル定義のシート名はテーブル一覧"
     "の日本語テーブル名か物理テーブル名にしてください。"},
    {"各テーブル定義シートの中の「備考」の列のセル位置を指定します。\r\nテーブル定義のシート名はテーブル一覧"
     "の日本語テーブル名か物理テーブル名にしてください。",
     "各テーブル定義シートの中の「備考」の列のセル位置を指定します。\r\nテーブル定義のシート名はテーブル一覧"
     "の日本語テーブル名か物理テーブル名にしてください。",
     "シートの中の「備考」の列のセル位置を指定します。\r\nテーブル定義のシート名はテーブル一覧の日本語テーブ"
     "ル名か物理テーブル名にしてください。"},
};
// A key added without a row of hints stops the build here. A row with fewer than three texts still
// compiles, its remaining entries being null pointers.
static_assert(std::size(TableDefHints) == TableDefKeyCount);

// Compares exactly, case included: among the transaction modes "atAlways" gives 2 and "atalways"
// gives -1. N is deduced from the array, but E appears in no parameter, so callers must spell it
// out.
template <class E, std::size_t N> int IndexOfName(const char* const (&names)[N], const QString& text) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == QString::fromUtf8(names[i]))
            return int(i);
    return -1;
}

// An ordinal outside the table gives empty text rather than a read past the array.
template <std::size_t N> QString NameAt(const char* const (&names)[N], int index) {
    return index >= 0 && std::size_t(index) < N ? QString::fromUtf8(names[index]) : QString();
}

QString BoolToText(bool v) {
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

// The parsed value counts only when the parse succeeds; otherwise the caller's default is
// returned, not the initial false.
bool TextToBoolDef(const QString& text, bool defaultValue) {
    bool v = false;
    return TryXmlStrToBool(text, v) ? v : defaultValue;
}

} // namespace

// ---- enumeration names ----

QString AutoTransactionModeToStr(TAutoTransactionMode mode) {
    return NameAt(AutoTransactionModeNames, int(mode));
}

TAutoTransactionMode StrToAutoTransactionMode(const QString& text, TAutoTransactionMode defaultValue) {
    // The position found is the enumerator's ordinal, so it can be cast back directly.
    const int i = IndexOfName<TAutoTransactionMode>(AutoTransactionModeNames, text);
    return i < 0 ? defaultValue : TAutoTransactionMode(i);
}

QString AutoTransactionModeCaption(TAutoTransactionMode mode) {
    return NameAt(AutoTransactionModeCaptions, int(mode));
}

QString TableDefModeToStr(TTableDefMode mode) {
    return NameAt(TableDefModeNames, int(mode));
}

TTableDefMode StrToTableDefMode(const QString& text, TTableDefMode defaultValue) {
    // Whole names are compared, so "tdFile" finds 4 and not the longer "tdFileList" at 3.
    const int i = IndexOfName<TTableDefMode>(TableDefModeNames, text);
    return i < 0 ? defaultValue : TTableDefMode(i);
}

QString ConnectionTypeToStr(TConnectionType type) {
    return NameAt(ConnectionTypeNames, int(type));
}

TConnectionType StrToConnectionType(const QString& text) {
    // Only this exact spelling selects ctUnidac; "ADO", "unidac" and empty text all become ctAdo.
    return text == QLatin1String("UniDAC") ? TConnectionType::ctUnidac : TConnectionType::ctAdo;
}

// Both ends of the range are accepted and other numbers become cmAuto. The test relies on the
// enumerators from cmAuto to cmDefine having consecutive values.
TColWidthMode IntToColWidthMode(int ordinal) {
    return ordinal >= int(TColWidthMode::cmAuto) && ordinal <= int(TColWidthMode::cmDefine)
               ? TColWidthMode(ordinal)
               : TColWidthMode::cmAuto;
}

QString ConnectModeCaption(TConnectionMode mode) {
    // The ordinal is the index as it stands, so mode must be one of the table's rows, 0 to 4.
    return QString::fromUtf8(ConnectModes[int(mode)].Caption);
}
// Returns the pattern with its slots unfilled. They are printf style, which QString::arg does not
// replace.
QString ConnectModeTemplate(TConnectionMode mode) {
    return QString::fromUtf8(ConnectModes[int(mode)].Template);
}

// ---- fonts ----

void AssignAppFont(TFontValues& font, int exclude) {
    // A bit set in exclude leaves that attribute alone: 0 copies all six, afSize | afColor keeps
    // the font's own size and colour. Values are copied, so a later change of the application font
    // needs another call to arrive here.
    const TFontValues& app = ApplicationSettei.Font;
    if (!(exclude & afName))
        font.Name = app.Name;
    if (!(exclude & afSize))
        font.Size = app.Size;
    if (!(exclude & afStyle))
        font.Style = app.Style;
    if (!(exclude & afPitch))
        font.Pitch = app.Pitch;
    if (!(exclude & afCharset))
        font.Charset = app.Charset;
    if (!(exclude & afColor))
        font.Color = app.Color;
}

// Stores name and size only; style, pitch, charset and colour are not written to the element.
void FontToXML(const TFontValues& font, const TXMLFontType& fontElement) {
    fontElement.SetName(font.Name);
    fontElement.SetSize(font.Size);
}

// ---- TConnectionInfo ----

void TConnectionInfo::SetConnetionNode(const TXMLConnectionType& node) {
    // Stored before the null test: a null node replaces the old one, while the quote characters
    // and the table definition mode keep their values.
    FConnetionNode = node;
    if (node.IsNull())
        return;
    // Two characters are the opening and the closing one, so [] gives [ and ]. A single character
    // serves at both ends. Empty text, or three characters and more, turns quoting off.
    const QString kakoi = node.Kakoi();
    if (kakoi.size() == 2) {
        FKakoi1 = kakoi.left(1);
        FKakoi2 = kakoi.mid(1, 1);
    } else if (kakoi.size() == 1) {
        FKakoi1 = kakoi;
        FKakoi2 = kakoi;
    } else {
        FKakoi1.clear();
        FKakoi2.clear();
    }
    // Reset first, so that a node without a table definition does not keep the mode of the node
    // set before it.
    FTableDefMode = TTableDefMode::tdNon;
    try {
        // Read inside the try, so an Exception raised here costs only the mode; the node and quote
        // characters set above remain.
        const TXMLTableDefType def = node.TableDef();
        if (!def.IsNull())
            FTableDefMode = StrToTableDefMode(def.TableDefMode(), TTableDefMode::tdNon);
    } catch (const Exception&) {
        FTableDefMode = TTableDefMode::tdNon;
    }
}

// Quotes the whole text as one name: with [ and ], dbo.t becomes [dbo.t], so a schema and a table
// must be passed separately. Empty text stays empty instead of becoming a bare pair of quotes.
QString TConnectionInfo::AddKakoi(const QString& inText) const {
    if (inText.isEmpty())
        return QString();
    QString inner = inText;
    // Doubling the closing character keeps one inside the name from ending it: a]b becomes [a]]b].
    // The opening character is doubled only when it is the same as the closing one.
    if (!FKakoi2.isEmpty())
        inner.replace(FKakoi2, FKakoi2 + FKakoi2);
    return FKakoi1 + inner + FKakoi2;
}

// ---- option records ----

TSetteiADO::TSetteiADO(bool) {
    // The bool is not read; either value gives a cleared record. The other record constructors
    // here work the same way.
    Clear();
}
void TSetteiADO::Clear() {
    ADOConnectionString.clear();
    Catalog.clear();
    Schema.clear();
    IsolationLevel.clear();
}

TSetteiUniDac::TSetteiUniDac(bool) {
    Clear();
}
void TSetteiUniDac::Clear() {
    UniDacConnectionString.clear();
    UniDacSpecificOptionsStringConnection.clear();
    UniDacSpecificOptionsStringDataSet.clear();
    UniDacSpecificOptionsStringBulkInsert.clear();
    Catalog.clear();
    Schema.clear();
    IsolationLevel.clear();
    WhereAll = false;
    // Cleared does not mean off here: asynchronous execution is the default.
    AsyncExecute = true;
}

TSetteiDbx::TSetteiDbx(bool) {
    Clear();
}
void TSetteiDbx::Clear() {
    DbExpressDriverString.clear();
    DbExoressParamString.clear();
    IsolationLevel.clear();
}

QString SetteiKeyName(int index) {
    // An index outside the table gives empty text, as in the caption and hint lookups below.
    return index >= 0 && index < SetteiKeyCount ? QString::fromUtf8(SetteiKeys[index].Key) : QString();
}
QString SetteiKeyCaption(int index) {
    return index >= 0 && index < SetteiKeyCount ? QString::fromUtf8(SetteiKeys[index].Caption) : QString();
}
QString SetteiKeyHint(int index) {
    return index >= 0 && index < SetteiKeyCount ? QString::fromUtf8(SetteiKeys[index].Hint) : QString();
}

TSettei::TSettei(bool) {
    Clear();
}

// SetValue repeats these defaults as its fallbacks. Change both together, or unreadable text will
// give another value than a cleared record has.
void TSettei::Clear() {
    SetteiADO.Clear();
    SetteiUniDac.Clear();
    SetteiDbx.Clear();
    AllColumnSchema = true;
    AutoTransactionMode = TAutoTransactionMode::atNone;
    AutoCommit = true;
    CacheUpdate = true;
    BlankToNull = true;
    TrimFixedChar = false;
    RecordCountLimiter = true;
    MaxRecordCount = 10000;
    Kakoi.clear();
    TableNameWithSchema = false;
    TableNameWithCatalog = false;
}

void TSettei::GetValue(int index, QString& text) const {
    switch (index) {
    // Numbering starts at 2 because rows 0 and 1 of SetteiKeys, catalog and schema, are members of
    // the ADO and UniDac records; here they end in the default case.
    case 2:
        text = BoolToText(AllColumnSchema);
        break;
    case 3:
        text = AutoTransactionModeToStr(AutoTransactionMode);
        break;
    case 4:
        text = BoolToText(AutoCommit);
        break;
    case 5:
        text = BoolToText(CacheUpdate);
        break;
    case 6:
        text = BoolToText(BlankToNull);
        break;
    case 7:
        text = BoolToText(TrimFixedChar);
        break;
    case 8:
        // Written as -1 or 0, unlike the other flags, which use True and False.
        text = RecordCountLimiter ? QStringLiteral("-1") : QStringLiteral("0");
        break;
    case 9:
        text = QString::number(MaxRecordCount);
        break;
    case 10:
        text = Kakoi;
        break;
    case 11:
        text = BoolToText(TableNameWithSchema);
        break;
    case 12:
        text = BoolToText(TableNameWithCatalog);
        break;
    default:
        // Emptied so that the caller's earlier text is not taken for a value.
        text.clear();
        break;
    }
}

// Unreadable text sets an option to its default, not back to its previous value. Indexes without a
// case, 0 and 1 among them, are ignored.
void TSettei::SetValue(int index, const QString& text) {
    switch (index) {
    case 2:
        AllColumnSchema = TextToBoolDef(text, true);
        break;
    case 3:
        AutoTransactionMode = StrToAutoTransactionMode(text, TAutoTransactionMode::atNone);
        break;
    case 4:
        AutoCommit = TextToBoolDef(text, true);
        break;
    case 5:
        CacheUpdate = TextToBoolDef(text, true);
        break;
    case 6:
        BlankToNull = TextToBoolDef(text, true);
        break;
    case 7:
        TrimFixedChar = TextToBoolDef(text, false);
        break;
    case 8:
        RecordCountLimiter = TextToBoolDef(text, true);
        break;
    case 9: {
        int v = 0;
        // "500" gives 500; "abc" gives 10000.
        MaxRecordCount = TryXmlStrToInt(text, v) ? v : 10000;
        break;
    }
    case 10:
        // Kept without a length check; SetConnetionNode gives a meaning only to one or two
        // characters.
        Kakoi = text;
        break;
    case 11:
        TableNameWithSchema = TextToBoolDef(text, false);
        break;
    case 12:
        TableNameWithCatalog = TextToBoolDef(text, false);
        break;
    default:
        break;
    }
}

QString TableDefKeyName(int index) {
    return index >= 0 && index < TableDefKeyCount ? QString::fromUtf8(TableDefKeys[index].Key) : QString();
}
QString TableDefKeyCaption(int index) {
    return index >= 0 && index < TableDefKeyCount ? QString::fromUtf8(TableDefKeys[index].Caption)
                                                  : QString();
}
QString TableDefKeyHint(TTableDefMode mode, int index) {
    if (index < 0 || index >= TableDefKeyCount)
        return QString();
    // Picks the hint column: for the schema column, for instance, the ADO modes ask for a column,
    // tdFileList for its first cell, and tdFile and tdFolder for a single cell.
    switch (mode) {
    case TTableDefMode::tdAdo:
    case TTableDefMode::tdAdo_1Sheet:
        return QString::fromUtf8(TableDefHints[index][0]);
    case TTableDefMode::tdFileList:
        return QString::fromUtf8(TableDefHints[index][1]);
    case TTableDefMode::tdFile:
    case TTableDefMode::tdFolder:
        return QString::fromUtf8(TableDefHints[index][2]);
    // Leads to empty text. With no default case, a compiler that warns about unhandled enumerators
    // points here when a mode is added.
    case TTableDefMode::tdNon:
        break;
    }
    return QString();
}

TSetteiTableDef::TSetteiTableDef(bool) {
    Clear();
}

QString* TSetteiTableDef::Field(int index) {
    // Holds addresses of this object's members, so it is built on each call. Its order must follow
    // TableDefKeys, since the assertion below compares only the counts.
    QString* const fields[] = {&TableDefMode,       &TableDefFolder,        &TableDefFileName,
                               &TableListSheetName, &JapaneseTableColName,  &SchemaColName,
                               &TabeleColName,      &TabeleCommentColName,  &JapaneseFieldColName,
                               &DbFieldColName,     &FieldCommentColName,   &SchemaCell,
                               &TableNameCell,      &TableJapaneseNameCell, &TableCommentCell,
                               &FieldNameCell,      &FieldJapaneseNameCell, &FieldCommentCell};
    static_assert(std::size(fields) == TableDefKeyCount);
    return index >= 0 && index < TableDefKeyCount ? fields[index] : nullptr;
}

void TSetteiTableDef::Clear() {
    // Empties the mode text too; StrToTableDefMode then finds no match and returns its caller's
    // default.
    for (int i = 0; i < TableDefKeyCount; ++i)
        Field(i)->clear();
}

void TSetteiTableDef::GetValue(int index, QString& text) const {
    // The cast lets this const method share Field, and the pointer is only read. An index out of
    // range leaves text as it was, unlike TSettei::GetValue, which empties it.
    if (const QString* f = const_cast<TSetteiTableDef*>(this)->Field(index))
        text = *f;
}

// Takes the text unchecked, even for the mode at index 0; an unknown mode name is caught only on
// conversion by StrToTableDefMode.
void TSetteiTableDef::SetValue(int index, const QString& text) {
    if (QString* f = Field(index))
        *f = text;
}

TSetteiCommon::TSetteiCommon(bool) {
    Clear();
}

void TSetteiCommon::Clear() {
    ConnectionName.clear();
    ConnectionType.clear();
    TableDef.Clear();
}

void TSetteiCommon::GetValue(int index, QString& text) const {
    // These numbers are separate from the SetteiKeys rows: 0 is the type and 1 the name.
    switch (index) {
    case 0:
        text = ConnectionType;
        break;
    case 1:
        text = ConnectionName;
        break;
    // Index 2 has no member behind it: it reads as empty text, and SetValue ignores it. Other
    // unlisted numbers leave text unchanged.
    case 2:
        text.clear();
        break;
    default:
        break;
    }
}

void TSetteiCommon::SetValue(int index, const QString& text) {
    switch (index) {
    case 0:
        // Kept as text, so an unknown type is stored as given.
        ConnectionType = text;
        break;
    case 1:
        ConnectionName = text;
        break;
    default:
        break;
    }
}
