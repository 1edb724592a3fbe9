#pragma once
// The shared vocabulary of the system: enumerations of modes and kinds with their stored names,
// the result record of a script statement, the skin interfaces of windows, the connection view
// TConnectionInfo, the option records the connection dialogs edit, the global application and
// grid settings, and the option key/caption/hint tables.
#include "Platform/Data/DataSet.h"
#include "Project/Main/foundation/XMLSettingType.h"

#include <QString>
#include <memory>
#include <vector>

// ---- enumerations (ordinal of the first member is 0) ----
enum class TSelectMode { smNon, smTable, smSQL, smFile, smTableReOpen };
enum class TPanelMode { smDB, smExcel, smAccess, smCSV };
enum class TConnectionMode { cmDB, cmExcel, cmCSV, cmCSV_NoHead, cmAccess };
enum class TBolbType { btNone, btMemo, btRich, btImage, btGuid };
enum class TCurrentMaxRecordCount { cmrNon, cmr10, cmr100, cmrAll, cmrCurrentAll, cmrNative };
enum class TAutoTransactionMode { atNone, atSaveOnly, atAlways };
enum class TConnectionType { ctNon, ctAdo, ctUnidac };
enum class TTableDefMode { tdNon, tdAdo, tdAdo_1Sheet, tdFileList, tdFile, tdFolder };
enum class TColWidthMode { cmAuto, cmFix, cmDefine };

// Stored names. AutoTransactionMode and TableDefMode are stored by member name; ConnectionType as
// "" (ctNon), "ADO", "UniDAC"; ColWidthMode by ordinal.
QString AutoTransactionModeToStr(TAutoTransactionMode mode);
// The member named by text (exact comparison); defaultValue for any other text.
TAutoTransactionMode StrToAutoTransactionMode(const QString& text, TAutoTransactionMode defaultValue);
// Pick-list captions in member order: "なし", "保存ボタンで開始", "常に開始".
QString AutoTransactionModeCaption(TAutoTransactionMode mode);
QString TableDefModeToStr(TTableDefMode mode);
TTableDefMode StrToTableDefMode(const QString& text, TTableDefMode defaultValue);
QString ConnectionTypeToStr(TConnectionType type);
// "UniDAC" gives ctUnidac; "ADO", "" and every other text give ctAdo (exact comparison).
TConnectionType StrToConnectionType(const QString& text);
// Ordinal to member; an ordinal out of range gives cmAuto.
TColWidthMode IntToColWidthMode(int ordinal);

// Connect modes: the caption names the temporary connection of a file-based mode; the template is
// the ADO connection string of the mode (empty for cmDB).
QString ConnectModeCaption(TConnectionMode mode);
QString ConnectModeTemplate(TConnectionMode mode);

// ---- sort order ----
// The sort a grid hands to its result-set module: the columns in the order they take part (the
// first is the primary key of the sort), each with its direction.
enum class TSortDirection { sdNon, sdAsc, sdDsc };
struct TSortItem {
    QString FieldName;
    TSortDirection Direction = TSortDirection::sdNon;
    bool operator==(const TSortItem&) const = default;
};
using TSortList = std::vector<TSortItem>;

// ---- script result ----
// The outcome of one statement of a script run: its text and, when it returned rows, the dataset
// that received them. Owned: the record frees its dataset. A statement that failed and that the
// user let the script go on past carries Failed and the error's text, so no caller reports it
// as run.
class TScriptResult {
public:
    QString SQL;
    std::unique_ptr<TDataSet> DataSet;
    bool Failed = false;
    QString ErrorMessage;
};

// ---- skin interfaces of windows ----
// Marker: the window takes the chosen skin and needs nothing re-applied after a skin change.
class IUseSkinForm {
public:
    virtual ~IUseSkinForm() = default;
};
// Called on every open window that implements it after the skin changes.
class ISkinForm {
public:
    virtual ~ISkinForm() = default;
    virtual void ApplySkin() = 0;
};
// Marker: the window is always drawn in the default skin.
class INonSkinForm {
public:
    virtual ~INonSkinForm() = default;
};
inline constexpr const char* DefaultSkinName = "MySkin_Office2013LightGray";

// ---- fonts and the global settings objects ----
// Font values as the settings file keeps them. Style holds the bits 1 bold, 2 italic,
// 4 underline, 8 strike-out; Color an RGB value.
struct TFontValues {
    QString Name = QStringLiteral("Tahoma");
    int Size = 8;
    int Style = 0;
    int Pitch = 0;
    int Charset = 1;
    int Color = 0;
    bool operator==(const TFontValues&) const = default;
};

class TApplicationSettei {
public:
    TFontValues Font; // the application font
    bool AutoSqlLogSave = false;
};

class TSimpleGridSettei {
public:
    TColWidthMode ColWidthMode = TColWidthMode::cmAuto;
    bool SelectSync = true;
    int FixColWidth = 20;
    QString DefineColWidthArray;
    TFontValues Font; // the result-grid font
};

// One instance each for the process; filled by TSettingInfo::LoadSettei.
extern TApplicationSettei ApplicationSettei;
extern TSimpleGridSettei SimpleGridSettei;
// Process-wide display flags of the result grid and the record view (SimpleGrid settings).
extern bool ShowThousandSeparator;
extern bool MemoAsText;

// Bits of AssignAppFont's exclude mask.
inline constexpr int afName = 1, afSize = 2, afStyle = 4, afPitch = 8, afCharset = 16, afColor = 32;
// Copies the application font into font, part by part, skipping each part whose bit is set.
void AssignAppFont(TFontValues& font, int exclude = 0);
// Writes the font's name and size into the Name and Size children of a Font element.
void FontToXML(const TFontValues& font, const TXMLFontType& fontElement);

// ---- connection view ----
// The identity of one connection in use. Created and owned by the settings object.
class TConnectionInfo {
public:
    TConnectionInfo() = default;
    TConnectionInfo(const TConnectionInfo&) = delete;
    TConnectionInfo& operator=(const TConnectionInfo&) = delete;

    const QString& ConnectionName() const { return FConnectionName; }
    void SetConnectionName(const QString& v) { FConnectionName = v; }
    TConnectionMode ConnectionMode() const { return FConnectionMode; }
    void SetConnectionMode(TConnectionMode v) { FConnectionMode = v; }
    // The connection's Connection element, or a null element.
    const TXMLConnectionType& ConnetionNode() const { return FConnetionNode; }
    // Stores the element; a non-null element gives the quote pair (from Kakoi: two characters are
    // the opening and closing quote, one is both, any other length none) and the table-definition
    // mode (TableDef/TableDefMode, tdNon when it names no member or there is no TableDef). A null
    // element leaves both as they were.
    void SetConnetionNode(const TXMLConnectionType& node);
    const QString& Kakoi1() const { return FKakoi1; }
    void SetKakoi1(const QString& v) { FKakoi1 = v; }
    const QString& Kakoi2() const { return FKakoi2; }
    void SetKakoi2(const QString& v) { FKakoi2 = v; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& v) { FFileName = v; }
    TTableDefMode TableDefMode() const { return FTableDefMode; }
    void SetTableDefMode(TTableDefMode v) { FTableDefMode = v; }
    const QString& FolderName() const { return FFolderName; }
    void SetFolderName(const QString& v) { FFolderName = v; }
    int CodePage() const { return FCodePage; }
    void SetCodePage(int v) { FCodePage = v; }

    // Kakoi1 + inText + Kakoi2, with every closing quote inside inText doubled so a name cannot end
    // its quotes early; empty for an empty inText.
    QString AddKakoi(const QString& inText) const;
    // Derives the quote pair and table-definition mode again from the current element.
    void RefeshNodeInfo() { SetConnetionNode(FConnetionNode); }

private:
    QString FConnectionName;
    TConnectionMode FConnectionMode = TConnectionMode::cmDB;
    TXMLConnectionType FConnetionNode;
    QString FKakoi1;
    QString FKakoi2;
    QString FFileName;
    TTableDefMode FTableDefMode = TTableDefMode::tdNon;
    QString FFolderName;
    int FCodePage = 0;
};

// ---- option records ----
struct TSetteiADO {
    QString ADOConnectionString;
    QString Catalog;
    QString Schema;
    QString IsolationLevel;
    explicit TSetteiADO(bool dumy = false);
    void Clear();
};

struct TSetteiUniDac {
    QString UniDacConnectionString;
    QString UniDacSpecificOptionsStringConnection;
    QString UniDacSpecificOptionsStringDataSet;
    QString UniDacSpecificOptionsStringBulkInsert;
    QString Catalog;
    QString Schema;
    QString IsolationLevel;
    bool WhereAll = false;
    bool AsyncExecute = true;
    explicit TSetteiUniDac(bool dumy = false);
    void Clear(); // strings empty, WhereAll false, AsyncExecute true
};

struct TSetteiDbx {
    QString DbExpressDriverString;
    QString DbExoressParamString;
    QString IsolationLevel;
    explicit TSetteiDbx(bool dumy = false);
    void Clear();
};

// Number of option keys (indexes 0-12 of the option-key table).
inline constexpr int SetteiKeyCount = 13;
QString SetteiKeyName(int index); // the element name under Connection; empty out of range
QString SetteiKeyCaption(int index);
QString SetteiKeyHint(int index);

struct TSettei {
    TSetteiADO SetteiADO;
    TSetteiUniDac SetteiUniDac;
    TSetteiDbx SetteiDbx;
    bool AllColumnSchema = true;
    TAutoTransactionMode AutoTransactionMode = TAutoTransactionMode::atNone;
    bool AutoCommit = true;
    bool CacheUpdate = true;
    bool BlankToNull = true;
    bool TrimFixedChar = false;
    bool RecordCountLimiter = true;
    int MaxRecordCount = 10000;
    QString Kakoi;
    bool TableNameWithSchema = false;
    bool TableNameWithCatalog = false;

    explicit TSettei(bool dumy = false);
    void Clear();
    // The option of that key index as text: Booleans "True"/"False" except RecordCountLimiter
    // (8), given as "-1"/"0"; AutoTransactionMode by member name; MaxRecordCount in decimal.
    // Indexes 0, 1 (the per-type Catalog and Schema) and those above 12 give the empty text.
    void GetValue(int index, QString& text) const;
    // Sets the option of that key index from text; unreadable text gives the option's default.
    void SetValue(int index, const QString& text);
};

inline constexpr int TableDefKeyCount = 18;
QString TableDefKeyName(int index); // the element name under Connection/TableDef
QString TableDefKeyCaption(int index);
// The hint shown for a key under the chosen workbook layout; empty for tdNon.
QString TableDefKeyHint(TTableDefMode mode, int index);

struct TSetteiTableDef {
    QString TableDefMode;
    QString TableDefFolder;
    QString TableDefFileName;
    QString TableListSheetName;
    QString JapaneseTableColName;
    QString SchemaColName;
    QString TabeleColName;
    QString TabeleCommentColName;
    QString JapaneseFieldColName;
    QString DbFieldColName;
    QString FieldCommentColName;
    QString SchemaCell;
    QString TableNameCell;
    QString TableJapaneseNameCell;
    QString TableCommentCell;
    QString FieldNameCell;
    QString FieldJapaneseNameCell;
    QString FieldCommentCell;

    explicit TSetteiTableDef(bool dumy = false);
    void Clear();
    // The eighteen strings by index 0-17 in field order; other indexes give/do nothing.
    void GetValue(int index, QString& text) const;
    void SetValue(int index, const QString& text);

private:
    QString* Field(int index);
};

struct TSetteiCommon {
    QString ConnectionName;
    QString ConnectionType;
    TSetteiTableDef TableDef;

    explicit TSetteiCommon(bool dumy = false);
    void Clear();
    // 0 ConnectionType, 1 ConnectionName, 2 the empty text.
    void GetValue(int index, QString& text) const;
    // 0 ConnectionType, 1 ConnectionName; other indexes are ignored.
    void SetValue(int index, const QString& text);
};
