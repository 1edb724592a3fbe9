#pragma once
// A small DOM over QDomDocument for the system's XML files (settings, project records).
//
// Contract:
// - TXmlDocument and TXmlElement are handles: copies share one document. An element keeps its
//   document alive.
// - Addressed children are created on demand: ChildNode(name) returns the first child element of
//   that name, appending a new empty one at the end of the parent when there is none. FindChild
//   never creates.
// - The document carries a modified flag. Every write to an element that is part of the tree sets
//   it: text changes, children added (also by ChildNode) or removed. Elements made with
//   CreateElement belong to the document but stay outside the tree until attached; writes to them
//   (and to their descendants) leave the flag alone and never reach the saved text.
// - Element names are checked: a name that is not a valid XML name raises EXmlError, so no text
//   from a file or a user can produce an unreadable document. Text is stored as given, except for
//   characters XML 1.0 cannot carry (control characters other than TAB, LF, CR), which are dropped.
//   A text made only of white space (any character QChar::isSpace() counts, U+3000 and U+00A0
//   too) is written as a CDATA section, so that readers built on Qt's DOM keep it too; one that
//   holds a CR stays a text node (the CR saved as a character reference), which this class reads
//   back exactly. Text() joins text and CDATA children.
// - SaveToBytes writes XML 1.0 in UTF-8 with its declaration, one element per line, indented by
//   depth (four spaces per level).
// - Loading parses without resolving external entities and keeps text as written, white space
//   only text included; XML white space between child elements is layout and is left out. A file
//   declaring an encoding other than UTF-8/UTF-16/Latin-1 is transcoded through the text layer;
//   an encoding it does not know is refused with an EXmlError naming the encoding, and bytes that
//   encoding cannot read are refused with line and column, as malformed UTF-8 is. A malformed
//   document, or one nested deeper than MaxElementDepth elements, raises EXmlError with line and
//   column. LoadFromFile reads only a regular file of at most MaxFileSize bytes (a FIFO or a
//   device is refused without blocking); running out of memory is an EXmlError too.
#include "Platform/Core/Exception.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <memory>

ORVANTA_EXCEPTION_CLASS(EXmlError, Exception)

class TXmlElement;

class TXmlDocument {
public:
    // A null handle; IsNull() is true.
    TXmlDocument() = default;

    // Deeper documents are refused on load: the DOM and its writer recurse once per level.
    static constexpr int MaxElementDepth = 256;
    static constexpr qint64 MaxFileSize = qint64(64) << 20;

    // An empty document (version "1.0", no root).
    static TXmlDocument New();
    static TXmlDocument LoadFromFile(const QString& fileName);
    static TXmlDocument LoadFromBytes(const QByteArray& data, const QString& sourceName = QString());

    bool IsNull() const { return !FData; }
    bool operator==(const TXmlDocument& other) const { return FData == other.FData; }

    // The root element, or a null element when the document has none.
    TXmlElement DocumentElement() const;
    // Makes a root of that name (replacing an existing one) and returns it.
    TXmlElement CreateDocumentElement(const QString& name);
    // An element that belongs to this document but is not in its tree.
    TXmlElement CreateElement(const QString& name) const;

    bool Modified() const;
    void SetModified(bool value);

    // The file the document belongs to (loaded from, or to be saved to); not used by the DOM itself.
    QString FileName() const;
    void SetFileName(const QString& fileName);

    QByteArray SaveToBytes() const;
    QString XmlText() const;

private:
    struct Data;
    explicit TXmlDocument(std::shared_ptr<Data> data) : FData(std::move(data)) {}
    std::shared_ptr<Data> FData;
    friend class TXmlElement;
};

class TXmlElement {
public:
    TXmlElement() = default;

    bool IsNull() const { return FElement.isNull(); }
    explicit operator bool() const { return !IsNull(); }
    bool operator==(const TXmlElement& other) const { return FElement == other.FElement; }
    bool operator!=(const TXmlElement& other) const { return !(*this == other); }

    QString NodeName() const;
    TXmlDocument OwnerDocument() const;
    // True when the element is in its document's tree (reachable from the root).
    bool IsAttached() const;
    TXmlElement ParentElement() const;

    // The element's own text (its text children joined); empty when it holds none.
    QString Text() const;
    // Replaces the text children by one text node (none for an empty text); child elements stay.
    void SetText(const QString& text) const;

    // First child element of that name; created (empty, at the end) when missing.
    TXmlElement ChildNode(const QString& name) const;
    // First child element of that name, or a null element. Never creates.
    TXmlElement FindChild(const QString& name) const;
    bool HasChild(const QString& name) const { return !FindChild(name).IsNull(); }

    // Text of the named child (created when missing), and its setter.
    QString ChildText(const QString& name) const { return ChildNode(name).Text(); }
    void SetChildText(const QString& name, const QString& text) const { ChildNode(name).SetText(text); }

    // Every child element, or those of one name, in document order.
    QList<TXmlElement> ChildElements() const;
    QList<TXmlElement> ChildElements(const QString& name) const;

    // Repeated children of one name: count, item by index (null when out of range), a new item at
    // that position among them (at the end when index >= count, after the last one of the name),
    // and removal.
    int ChildCount(const QString& name) const;
    TXmlElement ChildItem(const QString& name, int index) const;
    TXmlElement InsertChildAt(const QString& name, int index) const;
    bool RemoveChildAt(const QString& name, int index) const;

    // A new child element at the end, or before another child (at the end when before is null).
    TXmlElement AppendChild(const QString& name) const;
    TXmlElement InsertChildBefore(const QString& name, const TXmlElement& before) const;
    // Removes a child element; false when it is not a child of this element.
    bool RemoveChild(const TXmlElement& child) const;

    // A deep copy of this element that belongs to no tree (a snapshot to restore from).
    TXmlElement CloneDetached() const;
    // Makes this element's attributes and children those of snapshot (a CloneDetached copy),
    // leaving this element itself in place so handles on it stay valid.
    void RestoreFrom(const TXmlElement& snapshot) const;

    const QDomElement& DomElement() const { return FElement; }

private:
    TXmlElement(std::shared_ptr<TXmlDocument::Data> doc, QDomElement element)
        : FDoc(std::move(doc)), FElement(std::move(element)) {}
    void Touch() const;
    TXmlElement Wrap(const QDomElement& e) const { return TXmlElement(FDoc, e); }
    QDomElement NewElement(const QString& name) const;

    std::shared_ptr<TXmlDocument::Data> FDoc;
    mutable QDomElement FElement; // a handle: const methods may change the element it names
    friend class TXmlDocument;
};

// True when text is a valid XML element name.
bool IsValidXmlName(const QString& name);
