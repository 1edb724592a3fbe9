#include "Platform/Xml/XmlDocument.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include "Platform/Core/SafeFile.h"
#include "Platform/Text/Encoding.h"

#include <algorithm>
#include <new>
#include <vector>

struct TXmlDocument::Data {
    QDomDocument Doc;
    bool Modified = false;
    QString FileName;
};

namespace {

constexpr int IndentWidth = 4;

const QString& DeclarationData() {
    static const QString data = QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"");
    return data;
}

// The document always carries a UTF-8 declaration: it is saved as UTF-8 whatever it was read as.
void SetDeclaration(QDomDocument& doc) {
    const QDomNode first = doc.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml"))
        doc.removeChild(first);
    doc.insertBefore(doc.createProcessingInstruction(QStringLiteral("xml"), DeclarationData()),
                     doc.firstChild());
}

bool IsNameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char(':');
}

bool IsNameChar(QChar c) {
    return IsNameStart(c) || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.') ||
           c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining ||
           c == QChar(0xB7);
}

QString XmlSafeText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            continue;
        out += c;
    }
    return out;
}

// Every character that QString::trimmed() takes away, not only the four of XML: readers of these
// files built on Qt's DOM drop a text node that trims to nothing (an ideographic space, a
// no-break space, an em space ...), so such a value is only safe inside a CDATA section.
bool IsOnlyWhiteSpace(QStringView text) {
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// A white-space value goes into a CDATA section so that readers built on Qt's DOM keep it. A CR
// cannot: inside CDATA it would come back as LF, so such a value stays a text node, which the
// writer saves with the CR as a character reference and our reader keeps.
bool WantsCdata(QStringView text) {
    return !text.isEmpty() && IsOnlyWhiteSpace(text) && !text.contains(u'\r');
}

// White space that XML itself treats as such: between child elements it is layout.
bool IsXmlWhiteSpace(QStringView text) {
    for (QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
    return true;
}

// The encoding named by the XML declaration, or empty when the data starts with a BOM or names none.
QString DeclaredEncoding(const QByteArray& data) {
    if (data.startsWith("\xEF\xBB\xBF") || data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))
        return QString();
    static const QRegularExpression re(
        QStringLiteral("^\\s*<\\?xml\\s[^>]*?encoding\\s*=\\s*[\"']([A-Za-z0-9._:\\-]+)[\"']"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(data.left(256)));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Encodings the XML parser reads by itself and refuses malformed bytes of. ASCII is not one of
// them: the parser turns a byte above 7F into U+FFFD without a word.
bool IsNativeEncoding(const QString& name) {
    static const QRegularExpression re(
        QStringLiteral("^(utf-?8|utf-?16(le|be)?|iso-8859-1|iso_8859-1|latin1|l1)$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

// The Windows code page of an encoding name an XML declaration may carry; 0 when unknown.
int CodePageOfEncodingName(const QString& name) {
    static const struct {
        const char* Name;
        int CodePage;
    } names[] = {
        {"shift_jis", 932},      {"shift-jis", 932},     {"sjis", 932},       {"x-sjis", 932},
        {"windows-31j", 932},    {"cp932", 932},         {"ms932", 932},      {"ms_kanji", 932},
        {"csshiftjis", 932},     {"windows-932", 932},   {"euc-jp", 51932},   {"x-euc-jp", 51932},
        {"eucjp", 51932},        {"iso-2022-jp", 50220}, {"gb2312", 936},     {"gbk", 936},
        {"cp936", 936},          {"big5", 950},          {"cp950", 950},      {"euc-kr", 51949},
        {"ks_c_5601-1987", 949}, {"cp949", 949},         {"koi8-r", 20866},   {"koi8-u", 21866},
        {"utf-7", 65000},        {"hz-gb-2312", 52936},  {"us-ascii", 20127}, {"ascii", 20127},
    };
    const QString lower = name.toLower();
    for (const auto& n : names)
        if (lower == QLatin1String(n.Name))
            return n.CodePage;
    static const QRegularExpression windows(QStringLiteral("^(windows-|cp)(125[0-8]|874)$"));
    if (const auto m = windows.match(lower); m.hasMatch())
        return m.captured(2).toInt();
    static const QRegularExpression iso(QStringLiteral("^iso[-_]8859-([2-8])$"));
    if (const auto m = iso.match(lower); m.hasMatch())
        return 28590 + m.captured(1).toInt();
    return 0;
}

struct TParseError {
    QString Message;
    qint64 Line = 0;
    qint64 Column = 0;
};

struct TTextPosition {
    qsizetype Line = 1;
    qsizetype Column = 1;
};

// Line and column (from 1, in characters) of the byte at offset in data read as encoding.
TTextPosition PositionOf(const TEncoding& encoding, const QByteArray& data, qsizetype offset) {
    const QString before = encoding.Decode(data.constData(), std::clamp<qsizetype>(offset, 0, data.size()));
    TTextPosition at;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QChar c = before[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 >= before.size() || before[i + 1] != u'\n'))) {
            ++at.Line;
            at.Column = 1;
        } else if (c != u'\r') {
            ++at.Column;
        }
    }
    return at;
}

// A value made only of white space that a file holds as plain text is turned into a CDATA
// section, as SetText writes it, so that saving the document keeps it for every reader.
void ProtectWhiteSpaceText(QDomDocument& doc, QDomNode element) {
    QString text;
    bool plain = false;
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isCDATASection()) {
            text += n.nodeValue();
        } else if (n.isText()) {
            text += n.nodeValue();
            plain = true;
        }
    }
    if (!plain || !WantsCdata(text))
        return;
    QDomNode n = element.firstChild();
    while (!n.isNull()) {
        const QDomNode next = n.nextSibling();
        if (n.isText() || n.isCDATASection())
            element.removeChild(n);
        n = next;
    }
    element.insertBefore(doc.createCDATASection(text), element.firstChild());
}

// Builds the DOM from the stream reader. Unlike QDomDocument::setContent, which drops every text
// node that trims to nothing, text is kept as written: only XML white space between child
// elements (the file's indentation) is left out. Nesting is bounded, since the DOM and its writer
// recurse per level.
bool BuildDocument(QXmlStreamReader& reader, QDomDocument& doc, TParseError& error) {
    reader.setNamespaceProcessing(false);
    struct Level {
        QDomNode Node;
        bool HasElements = false;
    };
    std::vector<Level> stack;
    // The document's own level: QDomDocument makes its inner document only on the first create
    // call, so a handle taken now would stay null.
    stack.push_back({QDomNode(), false});
    auto node = [&](Level& level) { return &level == &stack.front() ? QDomNode(doc) : level.Node; };
    auto fail = [&](const QString& message) {
        error.Message = message;
        error.Line = reader.lineNumber();
        error.Column = reader.columnNumber();
        return false;
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (int(stack.size()) > TXmlDocument::MaxElementDepth)
                return fail(QStringLiteral("要素の入れ子が深すぎます (%1 段まで)。")
                                .arg(TXmlDocument::MaxElementDepth));
            Level& parent = stack.back();
            QDomElement element = doc.createElement(reader.qualifiedName().toString());
            QDomNode parentNode = node(parent);
            if (!parent.HasElements) {
                parent.HasElements = true;
                QDomNode n = parentNode.firstChild();
                while (!n.isNull()) {
                    const QDomNode next = n.nextSibling();
                    if (n.isText() && !n.isCDATASection() && IsXmlWhiteSpace(n.nodeValue()))
                        parentNode.removeChild(n);
                    n = next;
                }
            }
            for (const QXmlStreamAttribute& a : reader.attributes())
                element.setAttribute(a.qualifiedName().toString(), a.value().toString());
            parentNode.appendChild(element);
            stack.push_back({element, false});
            break;
        }
        case QXmlStreamReader::EndElement:
            if (stack.size() > 1) {
                if (!stack.back().HasElements)
                    ProtectWhiteSpaceText(doc, stack.back().Node);
                stack.pop_back();
            }
            break;
        case QXmlStreamReader::Characters: {
            Level& parent = stack.back();
            if (stack.size() == 1)
                break; // white space around the root element
            if (reader.isCDATA())
                parent.Node.appendChild(doc.createCDATASection(reader.text().toString()));
            else if (!parent.HasElements || !IsXmlWhiteSpace(reader.text()))
                parent.Node.appendChild(doc.createTextNode(reader.text().toString()));
            break;
        }
        case QXmlStreamReader::Comment: {
            const QDomComment comment = doc.createComment(reader.text().toString());
            node(stack.back()).appendChild(comment);
            break;
        }
        case QXmlStreamReader::ProcessingInstruction: {
            const QDomProcessingInstruction pi =
                doc.createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                reader.processingInstructionData().toString());
            node(stack.back()).appendChild(pi);
            break;
        }
        default:
            // The declaration is written afresh; a DTD and entities it does not define are not
            // part of what the system stores.
            break;
        }
    }
    if (reader.hasError())
        return fail(reader.errorString());
    if (doc.documentElement().isNull())
        return fail(QStringLiteral("ルート要素がありません。"));
    return true;
}

} // namespace

bool IsValidXmlName(const QString& name) {
    if (name.isEmpty() || !IsNameStart(name.front()))
        return false;
    for (QChar c : name)
        if (!IsNameChar(c))
            return false;
    return true;
}

// ---- TXmlDocument ----

TXmlDocument TXmlDocument::New() {
    auto data = std::make_shared<Data>();
    SetDeclaration(data->Doc);
    return TXmlDocument(std::move(data));
}

TXmlDocument TXmlDocument::LoadFromFile(const QString& fileName) {
    QByteArray bytes;
    try {
        bytes = ReadRegularFile(fileName, TXmlDocument::MaxFileSize);
    } catch (const EFileStreamError& e) {
        throw EXmlError(e.Message());
    }
    TXmlDocument doc = LoadFromBytes(bytes, fileName);
    doc.SetFileName(fileName);
    return doc;
}

TXmlDocument TXmlDocument::LoadFromBytes(const QByteArray& data, const QString& sourceName) {
    const QString source = sourceName.isEmpty() ? QStringLiteral("XML") : sourceName;
    try {
        const QString encoding = DeclaredEncoding(data);
        auto d = std::make_shared<Data>();
        TParseError error;
        bool parsed = false;
        // The stream reader never fetches external entities or DTDs.
        if (encoding.isEmpty() || IsNativeEncoding(encoding)) {
            QXmlStreamReader reader(data);
            parsed = BuildDocument(reader, d->Doc, error);
        } else {
            const int codePage = CodePageOfEncodingName(encoding);
            if (codePage == 0 || !TEncoding::IsAvailable(codePage))
                throw EXmlError(
                    QStringLiteral("%1 の文字コード \"%2\" には対応していません。").arg(source, encoding));
            TDecodeReport report;
            const QString text = TEncoding::GetEncoding(codePage).Decode(data, &report);
            // Bytes the encoding cannot read would come back as U+FFFD and be saved that way: the
            // file is refused, as the parser refuses malformed UTF-8.
            if (!report.Clean()) {
                const TTextPosition at =
                    PositionOf(TEncoding::GetEncoding(codePage), data, report.FirstInvalidOffset);
                throw EXmlError(
                    QStringLiteral(
                        "%1 は正しい XML ではありません (%2 行 %3 列): %4 として読めないバイトがあります。")
                        .arg(source)
                        .arg(at.Line)
                        .arg(at.Column)
                        .arg(encoding));
            }
            // Text handed over already decoded: the reader ignores the declared encoding.
            QXmlStreamReader reader(text);
            parsed = BuildDocument(reader, d->Doc, error);
        }
        if (!parsed)
            throw EXmlError(QStringLiteral("%1 は正しい XML ではありません (%2 行 %3 列): %4")
                                .arg(source)
                                .arg(error.Line)
                                .arg(error.Column)
                                .arg(error.Message));
        SetDeclaration(d->Doc);
        return TXmlDocument(std::move(d));
    } catch (const std::bad_alloc&) {
        throw EXmlError(QStringLiteral("%1 を読み込むためのメモリが足りません。").arg(source));
    }
}

TXmlElement TXmlDocument::DocumentElement() const {
    if (!FData)
        return TXmlElement();
    return TXmlElement(FData, FData->Doc.documentElement());
}

TXmlElement TXmlDocument::CreateDocumentElement(const QString& name) {
    if (!IsValidXmlName(name))
        throw EXmlError(QStringLiteral("\"%1\" は XML の要素名にできません。").arg(name));
    QDomElement root = FData->Doc.createElement(name);
    const QDomElement old = FData->Doc.documentElement();
    if (old.isNull())
        FData->Doc.appendChild(root);
    else
        FData->Doc.replaceChild(root, old);
    FData->Modified = true;
    return TXmlElement(FData, root);
}

TXmlElement TXmlDocument::CreateElement(const QString& name) const {
    if (!IsValidXmlName(name))
        throw EXmlError(QStringLiteral("\"%1\" は XML の要素名にできません。").arg(name));
    return TXmlElement(FData, FData->Doc.createElement(name));
}

bool TXmlDocument::Modified() const {
    return FData && FData->Modified;
}
void TXmlDocument::SetModified(bool value) {
    if (FData)
        FData->Modified = value;
}

QString TXmlDocument::FileName() const {
    return FData ? FData->FileName : QString();
}
void TXmlDocument::SetFileName(const QString& fileName) {
    if (FData)
        FData->FileName = fileName;
}

QString TXmlDocument::XmlText() const {
    return FData ? FData->Doc.toString(IndentWidth) : QString();
}

QByteArray TXmlDocument::SaveToBytes() const {
    return XmlText().toUtf8();
}

// ---- TXmlElement ----

QString TXmlElement::NodeName() const {
    return FElement.tagName();
}

TXmlDocument TXmlElement::OwnerDocument() const {
    return TXmlDocument(FDoc);
}

bool TXmlElement::IsAttached() const {
    if (!FDoc || FElement.isNull())
        return false;
    QDomNode n = FElement;
    while (!n.parentNode().isNull())
        n = n.parentNode();
    return n.isDocument();
}

TXmlElement TXmlElement::ParentElement() const {
    if (FElement.isNull())
        return TXmlElement();
    return Wrap(FElement.parentNode().toElement());
}

void TXmlElement::Touch() const {
    if (IsAttached())
        FDoc->Modified = true;
}

QDomElement TXmlElement::NewElement(const QString& name) const {
    if (FElement.isNull())
        throw EInvalidOperation(QStringLiteral("XML 要素がありません。"));
    if (!IsValidXmlName(name))
        throw EXmlError(QStringLiteral("\"%1\" は XML の要素名にできません。").arg(name));
    return FDoc->Doc.createElement(name);
}

QString TXmlElement::Text() const {
    QString text;
    for (QDomNode n = FElement.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isText() || n.isCDATASection())
            text += n.nodeValue(); // toCharacterData() is null for a CDATA section
    return text;
}

void TXmlElement::SetText(const QString& text) const {
    if (FElement.isNull())
        throw EInvalidOperation(QStringLiteral("XML 要素がありません。"));
    const QString safe = XmlSafeText(text);
    if (Text() == safe)
        return;
    QDomNode n = FElement.firstChild();
    while (!n.isNull()) {
        const QDomNode next = n.nextSibling();
        if (n.isText() || n.isCDATASection())
            FElement.removeChild(n);
        n = next;
    }
    if (!safe.isEmpty()) {
        // The parser drops a text node made only of white space; a CDATA section keeps it.
        const QDomNode node = WantsCdata(safe) ? QDomNode(FDoc->Doc.createCDATASection(safe))
                                               : QDomNode(FDoc->Doc.createTextNode(safe));
        FElement.insertBefore(node, FElement.firstChild());
    }
    Touch();
}

TXmlElement TXmlElement::FindChild(const QString& name) const {
    if (FElement.isNull())
        return TXmlElement();
    return Wrap(FElement.firstChildElement(name));
}

TXmlElement TXmlElement::ChildNode(const QString& name) const {
    TXmlElement found = FindChild(name);
    if (!found.IsNull())
        return found;
    return AppendChild(name);
}

QList<TXmlElement> TXmlElement::ChildElements() const {
    QList<TXmlElement> list;
    for (QDomElement e = FElement.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        list.append(Wrap(e));
    return list;
}

QList<TXmlElement> TXmlElement::ChildElements(const QString& name) const {
    QList<TXmlElement> list;
    for (QDomElement e = FElement.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
        list.append(Wrap(e));
    return list;
}

int TXmlElement::ChildCount(const QString& name) const {
    int count = 0;
    for (QDomElement e = FElement.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
        ++count;
    return count;
}

TXmlElement TXmlElement::ChildItem(const QString& name, int index) const {
    if (index < 0)
        return TXmlElement();
    QDomElement e = FElement.firstChildElement(name);
    for (int i = 0; i < index && !e.isNull(); ++i)
        e = e.nextSiblingElement(name);
    return Wrap(e);
}

TXmlElement TXmlElement::InsertChildAt(const QString& name, int index) const {
    QDomElement created = NewElement(name);
    const TXmlElement at = ChildItem(name, index < 0 ? 0 : index);
    if (!at.IsNull()) {
        FElement.insertBefore(created, at.FElement);
    } else {
        QDomElement last = FElement.lastChildElement(name);
        if (last.isNull())
            FElement.appendChild(created);
        else
            FElement.insertAfter(created, last);
    }
    Touch();
    return Wrap(created);
}

bool TXmlElement::RemoveChildAt(const QString& name, int index) const {
    return RemoveChild(ChildItem(name, index));
}

TXmlElement TXmlElement::AppendChild(const QString& name) const {
    QDomElement created = NewElement(name);
    FElement.appendChild(created);
    Touch();
    return Wrap(created);
}

TXmlElement TXmlElement::InsertChildBefore(const QString& name, const TXmlElement& before) const {
    if (before.IsNull() || before.FElement.parentNode() != FElement)
        return AppendChild(name);
    QDomElement created = NewElement(name);
    FElement.insertBefore(created, before.FElement);
    Touch();
    return Wrap(created);
}

TXmlElement TXmlElement::CloneDetached() const {
    if (FElement.isNull())
        return TXmlElement();
    return Wrap(FElement.cloneNode(true).toElement());
}

void TXmlElement::RestoreFrom(const TXmlElement& snapshot) const {
    if (FElement.isNull() || snapshot.IsNull())
        return;
    while (!FElement.firstChild().isNull())
        FElement.removeChild(FElement.firstChild());
    const QDomNamedNodeMap attributes = FElement.attributes();
    QStringList names;
    for (int i = 0; i < attributes.count(); ++i)
        names << attributes.item(i).nodeName();
    for (const QString& n : names)
        FElement.removeAttribute(n);
    const QDomNamedNodeMap from = snapshot.FElement.attributes();
    for (int i = 0; i < from.count(); ++i)
        FElement.setAttribute(from.item(i).nodeName(), from.item(i).nodeValue());
    for (QDomNode n = snapshot.FElement.firstChild(); !n.isNull(); n = n.nextSibling())
        FElement.appendChild(n.cloneNode(true));
    Touch();
}

bool TXmlElement::RemoveChild(const TXmlElement& child) const {
    if (child.IsNull() || FElement.isNull() || child.FElement.parentNode() != FElement)
        return false;
    const bool attached = IsAttached();
    FElement.removeChild(child.FElement);
    if (attached)
        FDoc->Modified = true;
    return true;
}
