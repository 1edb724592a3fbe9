/*
 * Turns the text of XML setting elements into booleans, integers, characters and strings, and
 * edits the lists of strings and connections among them. Two Try functions do the boolean and
 * integer parsing for two styles of reader: the node getters raise EConvertError on text that does
 * not parse, while the GetChild...Def functions write a default into the element and return it.
 * Work on a settings tree starts at LoadSetting or NewSetting, which both wrap a root element
 * named "Setting".
 */
#include "Project/Main/foundation/XMLSettingType.h"

// Takes the two words in any case, then any number, where nonzero is true: " TRUE " and "-1" give
// true, "0.0" gives false. The result tells whether the text parsed, not what it said; on "yes" or
// empty text it is false and value keeps what it held.
bool TryXmlStrToBool(const QString& text, bool& value) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok)
        return false;
    value = number != 0;
    return true;
}

// The whole trimmed text must be a decimal int: " 42 " gives 42, while "0x10", "1.5", empty text
// and numbers beyond int's range fail and leave value alone.
bool TryXmlStrToInt(const QString& text, int& value) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

QString XmlBoolToStr(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// ---- TXMLSettingNode ----

bool TXMLSettingNode::GetBool(const QString& name) const {
    const QString text = ChildText(name);
    bool value = false;
    if (!TryXmlStrToBool(text, value))
        throw EConvertError(QStringLiteral("'%1' は真偽値として正しくありません (%2)").arg(text, name));
    return value;
}

int TXMLSettingNode::GetInt(const QString& name) const {
    const QString text = ChildText(name);
    int value = 0;
    if (!TryXmlStrToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' は整数として正しくありません (%2)").arg(text, name));
    return value;
}

// The text is not trimmed, unlike for booleans and integers, so a lone space or tab is a valid
// character.
QChar TXMLSettingNode::GetChar(const QString& name) const {
    const QString text = ChildText(name);
    if (text.isEmpty())
        throw EConvertError(QStringLiteral("%1 に文字がありません").arg(name));
    return text.front();
}

// ---- TXMLStringListType ----

QString TXMLStringListType::Items(int index) const {
    return ChildItem(FItemName, index).Text();
}

void TXMLStringListType::SetItems(int index, const QString& text) const {
    const TXmlElement item = ChildItem(FItemName, index);
    // An index without an item raises here, before any text is set.
    if (item.IsNull())
        throw EArgumentException(QStringLiteral("リストの範囲外です (%1)").arg(index));
    item.SetText(text);
}

TXmlElement TXMLStringListType::Add(const QString& text) const {
    // Count() is one past the last index, so the new item goes to the end.
    TXmlElement item = InsertChildAt(FItemName, Count());
    item.SetText(text);
    return item;
}

TXmlElement TXMLStringListType::Insert(int index, const QString& text) const {
    TXmlElement item = InsertChildAt(FItemName, index);
    item.SetText(text);
    return item;
}

// ---- TXMLTableDefType ----

QString TXMLTableDefType::TableListSheetName() const {
    // "TabeleListSheetName" is read only when the other spelling is absent; an element with that
    // spelling wins even if it is empty.
    if (!HasChild(QStringLiteral("TableListSheetName"))) {
        const TXmlElement legacy = FindChild(QStringLiteral("TabeleListSheetName"));
        if (!legacy.IsNull())
            return legacy.Text();
    }
    return GetStr(QStringLiteral("TableListSheetName"));
}

// ---- TXMLConnectionTypeList ----

TXMLConnectionType TXMLConnectionTypeList::Add() const {
    return TXMLConnectionType(InsertChildAt(QStringLiteral("Connection"), Count()));
}

TXMLConnectionType TXMLConnectionTypeList::Insert(int index) const {
    return TXMLConnectionType(InsertChildAt(QStringLiteral("Connection"), index));
}

TXMLConnectionType TXMLConnectionTypeList::Items(int index) const {
    return TXMLConnectionType(ChildItem(QStringLiteral("Connection"), index));
}

int TXMLConnectionTypeList::Remove(const TXmlElement& item) const {
    const QList<TXmlElement> items = ChildElements(QStringLiteral("Connection"));
    // The position is taken before the removal, since the item could not be found afterwards. An
    // item that is not in the list gives -1 and nothing is removed.
    const int index = int(items.indexOf(item));
    if (index >= 0)
        RemoveChild(item);
    return index;
}

// ---- documents ----

TXMLSettingType LoadSetting(const QString& fileName) {
    const TXmlDocument doc = TXmlDocument::LoadFromFile(fileName);
    const TXmlElement root = doc.DocumentElement();
    // The name must match in case too: a root "setting" is refused.
    if (root.IsNull() || root.NodeName() != QLatin1String("Setting"))
        throw EXmlError(
            QStringLiteral("%1 は設定ファイルではありません (ルート要素 \"Setting\" がありません)。")
                .arg(fileName));
    return TXMLSettingType(root);
}

TXMLSettingType NewSetting() {
    TXmlDocument doc = TXmlDocument::New();
    const TXMLSettingType root(doc.CreateDocumentElement(QStringLiteral("Setting")));
    // Comes after the root is created, so that creating it does not leave a new document marked as
    // modified.
    doc.SetModified(false);
    return root;
}

// ---- read-or-default ----

bool GetChildBoolDef(const TXmlElement& node, const QString& name, bool defaultValue) {
    const TXmlElement child = node.ChildNode(name);
    bool value = false;
    if (TryXmlStrToBool(child.Text(), value))
        return value;
    // Reached for empty and for unparsable text, so "yes" is overwritten and reading can change
    // the document. Text that parses stays as written: "1" is not turned into "true".
    child.SetText(XmlBoolToStr(defaultValue));
    return defaultValue;
}

int GetChildIntDef(const TXmlElement& node, const QString& name, int defaultValue) {
    const TXmlElement child = node.ChildNode(name);
    int value = 0;
    if (TryXmlStrToInt(child.Text(), value))
        return value;
    // With a default of 100000, a text of "1.5" is replaced by "100000".
    child.SetText(QString::number(defaultValue));
    return defaultValue;
}

QString GetChildStrDef(const TXmlElement& node, const QString& name, const QString& defaultValue) {
    const TXmlElement child = node.ChildNode(name);
    const QString text = child.Text();
    // Only empty text counts as missing; blanks are a value and are kept.
    if (!text.isEmpty())
        return text;
    child.SetText(defaultValue);
    return defaultValue;
}

QChar GetChildCharDef(const TXmlElement& node, const QString& name, QChar defaultValue) {
    const TXmlElement child = node.ChildNode(name);
    const QString text = child.Text();
    // "ab" gives 'a', and the element keeps "ab".
    if (!text.isEmpty())
        return text.front();
    child.SetText(QString(defaultValue));
    return defaultValue;
}

// Called for what the readers write, so their results are dropped. Values that parse are kept,
// which makes a second call change nothing; AutoTransactionMode keeps any text that is not empty,
// whether or not it names a known mode.
void EnsureConnectionDefaults(const TXmlElement& connection) {
    GetChildBoolDef(connection, QStringLiteral("BlankToNull"), true);
    GetChildBoolDef(connection, QStringLiteral("TrimFixedChar"), false);
    GetChildStrDef(connection, QStringLiteral("AutoTransactionMode"), QStringLiteral("atNone"));
    GetChildBoolDef(connection, QStringLiteral("AutoCommit"), true);
    GetChildBoolDef(connection, QStringLiteral("CacheUpdate"), true);
    GetChildBoolDef(connection, QStringLiteral("RecordCountLimiter"), true);
    GetChildIntDef(connection, QStringLiteral("MaxRecordCount"), 100000);
    GetChildBoolDef(connection, QStringLiteral("TableNameWithSchema"), false);
    GetChildBoolDef(connection, QStringLiteral("TableNameWithCatalog"), false);
}
