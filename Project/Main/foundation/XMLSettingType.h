/*
 * Gives the settings XML a typed shape: each element kind has a thin class, and a nested element
 * is returned as a further handle, so a caller walks down from the root, for example LoadSetting,
 * System(), MainForm(), Top(). The element classes keep no setting values themselves; their calls
 * go to the document through the helpers of TXMLSettingNode, which fix how each kind of value is
 * spelled. Repeated elements are reached through list classes by index. Because reading can create
 * elements at the end, the order of first reads decides the order of new elements in the file. The
 * free functions at the end open or create a document and read single values with a fallback.
 */
#pragma once
// The settings file's element tree and its typed access.
//
// Every value is a child element with text content; the root is "Setting" and "Connection"
// repeats directly under it. Each element class is a handle on one element (see TXmlElement):
// a getter addresses its child, creating it empty at the end when it is missing (the document
// is marked modified then), a setter writes the spelled value.
// - Booleans are written "true"/"false" and read without regard to case; "-1"/"0" and other whole
//   numbers (non-zero = true) are read as well. Integers are decimal text.
// - A Boolean, integer or character getter on an empty or malformed element raises EConvertError;
//   values with a default are read through the GetChild*Def helpers, which write the default back
//   instead.
#include "Platform/Core/Exception.h"
#include "Platform/Xml/XmlDocument.h"

#include <QChar>
#include <QString>

// ---- value forms ----
bool TryXmlStrToBool(const QString& text, bool& value);
// The result tells whether the text converted, so the caller can choose between raising and
// falling back to a default; use value only when the result is true.
bool TryXmlStrToInt(const QString& text, int& value);
// SetBool writes through this, so a value read from the file as -1 is respelled "true" once it is
// set again.
QString XmlBoolToStr(bool value); // "true" / "false"

// Base of the element classes: the typed child access they share.
class TXMLSettingNode : public TXmlElement {
public:
    TXMLSettingNode() = default;
    // Wraps an element without checking its tag name here, so the caller must pass an element of
    // the matching kind. Most classes below inherit this constructor.
    explicit TXMLSettingNode(const TXmlElement& element) : TXmlElement(element) {}

protected:
    // Text needs no conversion that could fail, so a missing child simply reads as empty text.
    QString GetStr(const QString& name) const { return ChildText(name); }
    // On a missing child this first adds the empty element and then raises, because the new
    // element has no text to convert. Write the value first or read it through GetChildBoolDef
    // when the element may be absent.
    bool GetBool(const QString& name) const;
    int GetInt(const QString& name) const;
    // A QChar is one UTF-16 unit, so a character that needs a surrogate pair does not fit in such
    // a value.
    QChar GetChar(const QString& name) const;
    // The setters are const because they change the document behind the handle and not the handle
    // itself. A temporary such as System().MainForm() can therefore be written through directly.
    void SetStr(const QString& name, const QString& value) const { SetChildText(name, value); }
    void SetBool(const QString& name, bool value) const { SetChildText(name, XmlBoolToStr(value)); }
    // QString::number writes base 10 with a leading minus and no group separators whatever the
    // locale, so -1200 is stored as "-1200".
    void SetInt(const QString& name, int value) const { SetChildText(name, QString::number(value)); }
    void SetChar(const QString& name, QChar value) const { SetChildText(name, QString(value)); }
};

// A list of repeated text items ("Name" or "FileName") under one element.
class TXMLStringListType : public TXMLSettingNode {
public:
    TXMLStringListType() = default;
    // The item tag is chosen once here and used for counting and removing. The history classes
    // below differ only in the tag they pass.
    TXMLStringListType(const TXmlElement& element, const QString& itemName)
        : TXMLSettingNode(element), FItemName(itemName) {}
    // An empty result does not tell a missing item from an item whose text is empty; compare the
    // index with Count() where that matters.
    QString Items(int index) const; // empty for an index out of range
    void SetItems(int index, const QString& text) const;
    TXmlElement Add(const QString& text) const;
    TXmlElement Insert(int index, const QString& text) const;
    // Asks the document on each call and caches nothing, so the number follows Add, Insert and
    // Delete at once.
    int Count() const { return ChildCount(FItemName); }
    // The items behind the removed one move up: after Delete(0) on three items, the former items 1
    // and 2 are 0 and 1. A loop that deletes should therefore run from the last index down.
    void Delete(int index) const { RemoveChildAt(FItemName, index); }
    // The reference points into this handle, so do not keep it from a temporary such as
    // Application().SqlHistory().
    const QString& ItemName() const { return FItemName; }

private:
    // Belongs to the handle and not to the document; copies of the handle carry their own copy of
    // the tag.
    QString FItemName;
};

// Its item tag is "Name", where the two file histories use "FileName". The tag is part of the file
// format: with another text here, Count would no longer find the entries already stored.
class TXMLConnectHistoryType : public TXMLStringListType {
public:
    TXMLConnectHistoryType() = default;
    explicit TXMLConnectHistoryType(const TXmlElement& e) : TXMLStringListType(e, QStringLiteral("Name")) {}
};

// Shares its item tag with TXMLSqlHistoryType. The two lists stay apart because each lies under a
// parent element of its own, ProjectHistory and SqlHistory.
class TXMLProjectHistoryType : public TXMLStringListType {
public:
    TXMLProjectHistoryType() = default;
    explicit TXMLProjectHistoryType(const TXmlElement& e)
        : TXMLStringListType(e, QStringLiteral("FileName")) {}
};

// A distinct type although it stores its items just like the project history, so the compiler
// refuses one history where the other is expected.
class TXMLSqlHistoryType : public TXMLStringListType {
public:
    TXMLSqlHistoryType() = default;
    explicit TXMLSqlHistoryType(const TXmlElement& e) : TXMLStringListType(e, QStringLiteral("FileName")) {}
};

// One font description, used under Application, SimpleGrid and FrSql alike. A font element that
// was just created is empty, so its integer getters raise until the values have been written,
// while Name and Color read as empty text.
class TXMLFontType : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    QString Name() const { return GetStr(QStringLiteral("Name")); }
    int Size() const { return GetInt(QStringLiteral("Size")); }
    // One integer for all style flags. FontOfValues in ComModUnit.cpp reads a style number as
    // bits, 1 bold, 2 italic, 4 underline and 8 strike-out, so 3 means bold and italic.
    int Style() const { return GetInt(QStringLiteral("Style")); }
    int Pitch() const { return GetInt(QStringLiteral("Pitch")); }
    int Charset() const { return GetInt(QStringLiteral("Charset")); }
    // Kept as text, unlike the numbers around it; the spelling of the colour is left to the caller
    // and is not checked here.
    QString Color() const { return GetStr(QStringLiteral("Color")); }
    void SetName(const QString& v) const { SetStr(QStringLiteral("Name"), v); }
    // Any int is written without a range check. FontOfValues applies a font size only when it is
    // above zero.
    void SetSize(int v) const { SetInt(QStringLiteral("Size"), v); }
    void SetStyle(int v) const { SetInt(QStringLiteral("Style"), v); }
    void SetPitch(int v) const { SetInt(QStringLiteral("Pitch"), v); }
    void SetCharset(int v) const { SetInt(QStringLiteral("Charset"), v); }
    void SetColor(const QString& v) const { SetStr(QStringLiteral("Color"), v); }
};

// Mixes plain values with nested elements. The nested ones have no setter: fetch the handle and
// write through it, as in Application().Font().SetSize(10).
class TXMLApplicationType : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    // TComMod::DataModuleCreate hands this text to SetSKin, which replaces a name that is not
    // registered by the default skin, so an outdated name needs no handling by the reader.
    QString SkinName() const { return GetStr(QStringLiteral("SkinName")); }
    // Merely asking for the handle can add the Font element and so mark the document modified,
    // even when nothing is written afterwards.
    TXMLFontType Font() const { return TXMLFontType(ChildNode(QStringLiteral("Font"))); }
    bool HidePassword() const { return GetBool(QStringLiteral("HidePassword")); }
    bool AutoSqlLogSave() const { return GetBool(QStringLiteral("AutoSqlLogSave")); }
    // Builds a new handle on each call, but the handles refer to the same element, so an entry
    // added through one is seen through another.
    TXMLConnectHistoryType ConnectHistory() const {
        return TXMLConnectHistoryType(ChildNode(QStringLiteral("ConnectHistory")));
    }
    TXMLProjectHistoryType ProjectHistory() const {
        return TXMLProjectHistoryType(ChildNode(QStringLiteral("ProjectHistory")));
    }
    TXMLSqlHistoryType SqlHistory() const {
        return TXMLSqlHistoryType(ChildNode(QStringLiteral("SqlHistory")));
    }
    void SetSkinName(const QString& v) const { SetStr(QStringLiteral("SkinName"), v); }
    void SetHidePassword(bool v) const { SetBool(QStringLiteral("HidePassword"), v); }
    void SetAutoSqlLogSave(bool v) const { SetBool(QStringLiteral("AutoSqlLogSave"), v); }
};

// The window placement is four separate integers, each converted on its own. One malformed element
// raises only in its own getter and does not keep the other three from being read.
class TXMLMainFormType : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    int Top() const { return GetInt(QStringLiteral("Top")); }
    int Left() const { return GetInt(QStringLiteral("Left")); }
    int Height() const { return GetInt(QStringLiteral("Height")); }
    int Width() const { return GetInt(QStringLiteral("Width")); }
    // The element "SyutokuSettei.Visble".
    bool SyutokuSettei_Visble() const { return GetBool(QStringLiteral("SyutokuSettei.Visble")); }
    void SetTop(int v) const { SetInt(QStringLiteral("Top"), v); }
    void SetLeft(int v) const { SetInt(QStringLiteral("Left"), v); }
    void SetHeight(int v) const { SetInt(QStringLiteral("Height"), v); }
    void SetWidth(int v) const { SetInt(QStringLiteral("Width"), v); }
    // The dot is an ordinary character in an XML name, so this is a single child of MainForm and
    // not a path through two elements. Getter and setter must keep the same spelling, "Visble"
    // included, or a stored value is not found again.
    void SetSyutokuSettei_Visble(bool v) const { SetBool(QStringLiteral("SyutokuSettei.Visble"), v); }
};

// Holds the grid options in their stored form. Turning them into richer types, such as an
// enumeration or a list of widths, is left to the caller.
class TXMLSimpleGridType : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    // As the number is stored, the order of the members of TColWidthMode is part of the file
    // format; a new member belongs at the end, or old files change their meaning.
    int ColWidthMode() const { return GetInt(QStringLiteral("ColWidthMode")); } // ordinal of TColWidthMode
    int FixColWidth() const { return GetInt(QStringLiteral("FixColWidth")); }
    // The whole array is one text value; nothing here splits it or checks its parts.
    QString DefineColWidthArray() const { return GetStr(QStringLiteral("DefineColWidthArray")); }
    QString ShortDateFormat() const { return GetStr(QStringLiteral("ShortDateFormat")); }
    QString LongTimeFormat() const { return GetStr(QStringLiteral("LongTimeFormat")); }
    // Raises on an empty element, unlike the two format texts above. Where the separator may be
    // missing, GetChildCharDef supplies one and stores it.
    QChar DateSeparator() const { return GetChar(QStringLiteral("DateSeparator")); }
    QChar TimeSeparator() const { return GetChar(QStringLiteral("TimeSeparator")); }
    bool ShowThousandSeparator() const { return GetBool(QStringLiteral("ShowThousandSeparator")); }
    bool MemoAsText() const { return GetBool(QStringLiteral("MemoAsText")); }
    bool SelectSync() const { return GetBool(QStringLiteral("SelectSync")); }
    // Not the same element as Application().Font(): the child is addressed below SimpleGrid, so
    // the two fonts are set independently.
    TXMLFontType Font() const { return TXMLFontType(ChildNode(QStringLiteral("Font"))); }
    // Takes the ordinal unchecked, so pass a number that comes from a TColWidthMode value.
    void SetColWidthMode(int v) const { SetInt(QStringLiteral("ColWidthMode"), v); }
    void SetFixColWidth(int v) const { SetInt(QStringLiteral("FixColWidth"), v); }
    void SetDefineColWidthArray(const QString& v) const { SetStr(QStringLiteral("DefineColWidthArray"), v); }
    void SetShortDateFormat(const QString& v) const { SetStr(QStringLiteral("ShortDateFormat"), v); }
    void SetLongTimeFormat(const QString& v) const { SetStr(QStringLiteral("LongTimeFormat"), v); }
    void SetDateSeparator(QChar v) const { SetChar(QStringLiteral("DateSeparator"), v); }
    void SetTimeSeparator(QChar v) const { SetChar(QStringLiteral("TimeSeparator"), v); }
    void SetShowThousandSeparator(bool v) const { SetBool(QStringLiteral("ShowThousandSeparator"), v); }
    void SetMemoAsText(bool v) const { SetBool(QStringLiteral("MemoAsText"), v); }
    void SetSelectSync(bool v) const { SetBool(QStringLiteral("SelectSync"), v); }
};

// The prefix is part of the child's own name, which makes the full path of the height Setting,
// System, FrSql, FrSql.Height.
class TXMLFrSqlType : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    // The element "FrSql.Height".
    int FrSql_Height() const { return GetInt(QStringLiteral("FrSql.Height")); }
    // Until this font is applied, the SQL analyzer works with the default that the TComMod
    // constructor gives it, size 10 when a suitable family is installed.
    TXMLFontType Font() const { return TXMLFontType(ChildNode(QStringLiteral("Font"))); }
    void SetFrSql_Height(int v) const { SetInt(QStringLiteral("FrSql.Height"), v); }
};

// The two values fail differently: CompareTool reads as empty text when absent, while TabTableSync
// raises.
class TXMLOtherType : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    QString CompareTool() const { return GetStr(QStringLiteral("CompareTool")); }
    bool TabTableSync() const { return GetBool(QStringLiteral("TabTableSync")); }
    void SetCompareTool(const QString& v) const { SetStr(QStringLiteral("CompareTool"), v); }
    void SetTabTableSync(bool v) const { SetBool(QStringLiteral("TabTableSync"), v); }
};

// One entry of TXMLTemplateListType. All five values are text, so the getters can be called on a
// newly inserted template at once and do not raise.
class TXMLTemplateType : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    QString TargetName() const { return GetStr(QStringLiteral("TargetName")); }
    QString CodeLeft1() const { return GetStr(QStringLiteral("CodeLeft1")); }
    QString CodeLeft2() const { return GetStr(QStringLiteral("CodeLeft2")); }
    QString CodeRight1() const { return GetStr(QStringLiteral("CodeRight1")); }
    QString CodeRight2() const { return GetStr(QStringLiteral("CodeRight2")); }
    void SetTargetName(const QString& v) const { SetStr(QStringLiteral("TargetName"), v); }
    void SetCodeLeft1(const QString& v) const { SetStr(QStringLiteral("CodeLeft1"), v); }
    void SetCodeLeft2(const QString& v) const { SetStr(QStringLiteral("CodeLeft2"), v); }
    void SetCodeRight1(const QString& v) const { SetStr(QStringLiteral("CodeRight1"), v); }
    void SetCodeRight2(const QString& v) const { SetStr(QStringLiteral("CodeRight2"), v); }
};

// Repeated "Template" elements.
class TXMLTemplateListType : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    // The element enters the document right away, before it has any content; fill it through the
    // returned handle.
    TXMLTemplateType Add() const { return TXMLTemplateType(AppendItem()); }
    // The index is a position among the Template elements. Count() is accepted too and means the
    // end, which is what AppendItem relies on.
    TXMLTemplateType Insert(int index) const {
        return TXMLTemplateType(InsertChildAt(QStringLiteral("Template"), index));
    }
    TXMLTemplateType Items(int index) const {
        return TXMLTemplateType(ChildItem(QStringLiteral("Template"), index));
    }
    int Count() const { return ChildCount(QStringLiteral("Template")); }
    // Later templates move up by one, so an index obtained before the call may point at another
    // template afterwards.
    void Delete(int index) const { RemoveChildAt(QStringLiteral("Template"), index); }

private:
    // With three templates the last index is 2 and Count() is 3, so the new element goes behind
    // them.
    TXmlElement AppendItem() const { return InsertChildAt(QStringLiteral("Template"), Count()); }
};

// The tag TargetName occurs here and in each template. They are separate elements on different
// levels, and setting one does not change the other.
class TXMLCodeCreationType : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    QString TargetName() const { return GetStr(QStringLiteral("TargetName")); }
    // The templates lie under an element of their own, unlike the connections, which have no
    // element around them.
    TXMLTemplateListType TemplateList() const {
        return TXMLTemplateListType(ChildNode(QStringLiteral("TemplateList")));
    }
    void SetTargetName(const QString& v) const { SetStr(QStringLiteral("TargetName"), v); }
};

// The branch for settings that apply to the program as a whole; what belongs to a single
// connection is kept in the Connection elements beside it.
class TXMLSystemType : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    QString ConnectedName() const { return GetStr(QStringLiteral("ConnectedName")); }
    QString AccessFileName() const { return GetStr(QStringLiteral("AccessFileName")); }
    QString ExcelFileName() const { return GetStr(QStringLiteral("ExcelFileName")); }
    QString CsvFileName() const { return GetStr(QStringLiteral("CsvFileName")); }
    // The section accessors here go through ChildNode, so a file that lacks a section gets an
    // empty one on first access, and the call chain can continue without a null check.
    TXMLApplicationType Application() const {
        return TXMLApplicationType(ChildNode(QStringLiteral("Application")));
    }
    TXMLMainFormType MainForm() const { return TXMLMainFormType(ChildNode(QStringLiteral("MainForm"))); }
    TXMLSimpleGridType SimpleGrid() const {
        return TXMLSimpleGridType(ChildNode(QStringLiteral("SimpleGrid")));
    }
    TXMLFrSqlType FrSql() const { return TXMLFrSqlType(ChildNode(QStringLiteral("FrSql"))); }
    TXMLOtherType Other() const { return TXMLOtherType(ChildNode(QStringLiteral("Other"))); }
    TXMLCodeCreationType CodeCreation() const {
        return TXMLCodeCreationType(ChildNode(QStringLiteral("CodeCreation")));
    }
    void SetConnectedName(const QString& v) const { SetStr(QStringLiteral("ConnectedName"), v); }
    void SetAccessFileName(const QString& v) const { SetStr(QStringLiteral("AccessFileName"), v); }
    void SetExcelFileName(const QString& v) const { SetStr(QStringLiteral("ExcelFileName"), v); }
    void SetCsvFileName(const QString& v) const { SetStr(QStringLiteral("CsvFileName"), v); }
};

// Where a connection's table-definition workbooks are and where their cells lie.
class TXMLTableDefType : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    // The mode is stored as text and not as an ordinal like ColWidthMode, so which words are valid
    // is decided by the code that reads it.
    QString TableDefMode() const { return GetStr(QStringLiteral("TableDefMode")); }
    QString TableDefFolder() const { return GetStr(QStringLiteral("TableDefFolder")); }
    QString TableDefFileName() const { return GetStr(QStringLiteral("TableDefFileName")); }
    // "TableListSheetName", or the text of the older "TabeleListSheetName" when only that exists.
    QString TableListSheetName() const;
    // From here to FieldCommentCell the getters return plain text: nothing checks that it names a
    // usable column or cell, and an absent value reads as empty.
    QString SchemaColName() const { return GetStr(QStringLiteral("SchemaColName")); }
    QString TableColName() const { return GetStr(QStringLiteral("TableColName")); }
    QString TableJapaneseColName() const { return GetStr(QStringLiteral("TableJapaneseColName")); }
    // The tag is spelled "Tabele" in the file. Unlike the sheet name, it has no second spelling to
    // fall back on, so another literal here would lose the values already stored.
    QString TabeleCommentColName() const { return GetStr(QStringLiteral("TabeleCommentColName")); }
    QString FieldColName() const { return GetStr(QStringLiteral("FieldColName")); }
    QString FieldJapaneseColName() const { return GetStr(QStringLiteral("FieldJapaneseColName")); }
    QString FieldCommentColName() const { return GetStr(QStringLiteral("FieldCommentColName")); }
    QString SchemaCell() const { return GetStr(QStringLiteral("SchemaCell")); }
    QString TableNameCell() const { return GetStr(QStringLiteral("TableNameCell")); }
    QString TableJapaneseNameCell() const { return GetStr(QStringLiteral("TableJapaneseNameCell")); }
    QString TableCommentCell() const { return GetStr(QStringLiteral("TableCommentCell")); }
    QString FieldNameCell() const { return GetStr(QStringLiteral("FieldNameCell")); }
    QString FieldJapaneseNameCell() const { return GetStr(QStringLiteral("FieldJapaneseNameCell")); }
    QString FieldCommentCell() const { return GetStr(QStringLiteral("FieldCommentCell")); }
    void SetTableDefMode(const QString& v) const { SetStr(QStringLiteral("TableDefMode"), v); }
    void SetTableDefFolder(const QString& v) const { SetStr(QStringLiteral("TableDefFolder"), v); }
    void SetTableDefFileName(const QString& v) const { SetStr(QStringLiteral("TableDefFileName"), v); }
    // Always writes "TableListSheetName".
    void SetTableListSheetName(const QString& v) const { SetStr(QStringLiteral("TableListSheetName"), v); }
    void SetSchemaColName(const QString& v) const { SetStr(QStringLiteral("SchemaColName"), v); }
    void SetTableColName(const QString& v) const { SetStr(QStringLiteral("TableColName"), v); }
    void SetTableJapaneseColName(const QString& v) const {
        SetStr(QStringLiteral("TableJapaneseColName"), v);
    }
    // Writes the tag that the getter reads; change both literals together or neither.
    void SetTabeleCommentColName(const QString& v) const {
        SetStr(QStringLiteral("TabeleCommentColName"), v);
    }
    void SetFieldColName(const QString& v) const { SetStr(QStringLiteral("FieldColName"), v); }
    void SetFieldJapaneseColName(const QString& v) const {
        SetStr(QStringLiteral("FieldJapaneseColName"), v);
    }
    void SetFieldCommentColName(const QString& v) const { SetStr(QStringLiteral("FieldCommentColName"), v); }
    void SetSchemaCell(const QString& v) const { SetStr(QStringLiteral("SchemaCell"), v); }
    void SetTableNameCell(const QString& v) const { SetStr(QStringLiteral("TableNameCell"), v); }
    void SetTableJapaneseNameCell(const QString& v) const {
        SetStr(QStringLiteral("TableJapaneseNameCell"), v);
    }
    void SetTableCommentCell(const QString& v) const { SetStr(QStringLiteral("TableCommentCell"), v); }
    void SetFieldNameCell(const QString& v) const { SetStr(QStringLiteral("FieldNameCell"), v); }
    void SetFieldJapaneseNameCell(const QString& v) const {
        SetStr(QStringLiteral("FieldJapaneseNameCell"), v);
    }
    void SetFieldCommentCell(const QString& v) const { SetStr(QStringLiteral("FieldCommentCell"), v); }
};

// One saved connection.
class TXMLConnectionType : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    QString ConnectionName() const { return GetStr(QStringLiteral("ConnectionName")); }
    QString ConnectionType() const { return GetStr(QStringLiteral("ConnectionType")); }
    QString Catalog() const { return GetStr(QStringLiteral("Catalog")); }
    QString Schema() const { return GetStr(QStringLiteral("Schema")); }
    QString Kakoi() const { return GetStr(QStringLiteral("Kakoi")); }
    // One of the options that EnsureConnectionDefaults fills. Run that on the connection first,
    // otherwise this getter raises when the file lacks the value.
    bool TableNameWithSchema() const { return GetBool(QStringLiteral("TableNameWithSchema")); }
    bool TableNameWithCatalog() const { return GetBool(QStringLiteral("TableNameWithCatalog")); }
    // Not among the options that EnsureConnectionDefaults fills, so the caller has to make sure
    // that the element holds a value before reading it.
    bool AllColumnSchema() const { return GetBool(QStringLiteral("AllColumnSchema")); }
    QString AutoTransactionMode() const { return GetStr(QStringLiteral("AutoTransactionMode")); }
    bool AutoCommit() const { return GetBool(QStringLiteral("AutoCommit")); }
    bool CacheUpdate() const { return GetBool(QStringLiteral("CacheUpdate")); }
    // The number and the switch RecordCountLimiter are separate elements; setting one leaves the
    // other as it was.
    int MaxRecordCount() const { return GetInt(QStringLiteral("MaxRecordCount")); }
    bool RecordCountLimiter() const { return GetBool(QStringLiteral("RecordCountLimiter")); }
    bool BlankToNull() const { return GetBool(QStringLiteral("BlankToNull")); }
    bool TrimFixedChar() const { return GetBool(QStringLiteral("TrimFixedChar")); }
    // The TableDef child, or a null element when the connection has none (nothing is created).
    TXMLTableDefType TableDef() const { return TXMLTableDefType(FindChild(QStringLiteral("TableDef"))); }
    // Nothing here keeps the names unique, so two connections may carry the same name and then
    // differ only by their place in the list.
    void SetConnectionName(const QString& v) const { SetStr(QStringLiteral("ConnectionName"), v); }
    void SetConnectionType(const QString& v) const { SetStr(QStringLiteral("ConnectionType"), v); }
    void SetCatalog(const QString& v) const { SetStr(QStringLiteral("Catalog"), v); }
    void SetSchema(const QString& v) const { SetStr(QStringLiteral("Schema"), v); }
    void SetKakoi(const QString& v) const { SetStr(QStringLiteral("Kakoi"), v); }
    void SetTableNameWithSchema(bool v) const { SetBool(QStringLiteral("TableNameWithSchema"), v); }
    void SetTableNameWithCatalog(bool v) const { SetBool(QStringLiteral("TableNameWithCatalog"), v); }
    void SetAllColumnSchema(bool v) const { SetBool(QStringLiteral("AllColumnSchema"), v); }
    void SetAutoTransactionMode(const QString& v) const { SetStr(QStringLiteral("AutoTransactionMode"), v); }
    void SetAutoCommit(bool v) const { SetBool(QStringLiteral("AutoCommit"), v); }
    void SetCacheUpdate(bool v) const { SetBool(QStringLiteral("CacheUpdate"), v); }
    void SetMaxRecordCount(int v) const { SetInt(QStringLiteral("MaxRecordCount"), v); }
    void SetRecordCountLimiter(bool v) const { SetBool(QStringLiteral("RecordCountLimiter"), v); }
    void SetBlankToNull(bool v) const { SetBool(QStringLiteral("BlankToNull"), v); }
    void SetTrimFixedChar(bool v) const { SetBool(QStringLiteral("TrimFixedChar"), v); }
};

// The repeated "Connection" elements directly under the root.
class TXMLConnectionTypeList : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    TXMLConnectionType Add() const;
    TXMLConnectionType Insert(int index) const;
    TXMLConnectionType Items(int index) const;
    // Counts only the Connection children: a root that holds FileVer, System and two connections
    // gives 2.
    int Count() const { return ChildCount(QStringLiteral("Connection")); }
    // Removes the item; its former index, or -1 when it was not in the list.
    int Remove(const TXmlElement& item) const;
    // Works by position, where Remove takes the element itself. Prefer Remove when the list may
    // have changed since the index was obtained.
    void Delete(int index) const { RemoveChildAt(QStringLiteral("Connection"), index); }
};

// The root handle that LoadSetting and NewSetting return; the System branch and the connections
// are both reached from here.
class TXMLSettingType : public TXMLSettingNode {
public:
    using TXMLSettingNode::TXMLSettingNode;
    // Kept as text, so a caller that needs to compare versions by order must parse it first.
    QString FileVer() const { return GetStr(QStringLiteral("FileVer")); }
    TXMLSystemType System() const { return TXMLSystemType(ChildNode(QStringLiteral("System"))); }
    // Wraps the root itself, since no element surrounds the connections. The list and this object
    // therefore address the same element, and the call creates nothing.
    TXMLConnectionTypeList Connection() const { return TXMLConnectionTypeList(*this); }
    void SetFileVer(const QString& v) const { SetStr(QStringLiteral("FileVer"), v); }
};

// ---- documents ----

// Loads an existing settings file and returns its "Setting" root. A file that is not well-formed
// XML, or whose root is not "Setting", raises EXmlError.
TXMLSettingType LoadSetting(const QString& fileName);
// An empty document (version "1.0") with a "Setting" root; the document is not marked modified.
TXMLSettingType NewSetting();

// ---- read-or-default ----
// Each reads the named child of node. When the child is missing, empty or does not convert, the
// default is written into it (so the next save stores it) and returned.
bool GetChildBoolDef(const TXmlElement& node, const QString& name, bool defaultValue);
// With the text "abc" and the default 100 this returns 100 and leaves "100" in the element, so a
// later plain integer getter on the same name succeeds.
int GetChildIntDef(const TXmlElement& node, const QString& name, int defaultValue);
// Text has no failing conversion, so only a missing or empty child falls back. With a non-empty
// default, a deliberately emptied value therefore does not survive the next read.
QString GetChildStrDef(const TXmlElement& node, const QString& name, const QString& defaultValue);
// The first character of the text.
QChar GetChildCharDef(const TXmlElement& node, const QString& name, QChar defaultValue);

// Applies the read-or-default rule to the nine option values of a connection element, in the
// order BlankToNull, TrimFixedChar, AutoTransactionMode, AutoCommit, CacheUpdate,
// RecordCountLimiter, MaxRecordCount, TableNameWithSchema, TableNameWithCatalog.
void EnsureConnectionDefaults(const TXmlElement& connection);
