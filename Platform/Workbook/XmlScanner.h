#pragma once
// A small pull reader for the XML parts of a workbook archive, working on the UTF-8 bytes.
// Workbook parts hold millions of tiny elements; a general XML reader spends most of its time on
// decoding and bookkeeping the parts never need.
//
// Contract:
// - Elements must nest properly; a mismatched or unterminated tag, an undeclared entity or text
//   outside the root is an error (EWorkbookError naming the part). A document type declaration
//   is refused outright, so no entity is ever declared or expanded. Comments and processing
//   instructions are skipped; CDATA sections are text.
// - Names are local names (a prefix and its colon are dropped). Attribute values and text come
//   raw (views into the bytes, valid while the scanner lives) or decoded (the five predefined
//   entities and character references resolved).
// - A part in UTF-16 (with its byte-order mark) is converted to UTF-8 first.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

class TXmlScanner {
public:
    enum TToken { tkStart, tkEnd, tkText, tkEof };

    TXmlScanner(const QByteArray& bytes, const QString& part);

    TToken Next();
    TToken Token() const { return FToken; }
    // The current element's local name (start and end tokens).
    QByteArrayView Name() const { return FName; }
    bool IsName(const char* name) const { return FName == QByteArrayView(name); }
    // The raw value of an attribute of the current start tag, by local name; false when absent.
    bool RawAttr(const char* name, QByteArrayView& value) const;
    QString Attr(const char* name) const;
    // The text of a text token, raw and decoded.
    QByteArrayView RawText() const { return FText; }
    QString Text() const { return Decode(FText); }
    // From a start token: the decoded text of everything inside the element (nested elements'
    // text included), leaving the scanner on the element's end.
    QString ReadElementText();
    // From a start token: skips to the element's end.
    void SkipElement();
    // Decodes entity and character references.
    QString Decode(QByteArrayView raw) const;
    [[noreturn]] void Fail(const QString& why) const;

private:
    void ParseTag();
    qsizetype Find(char c, qsizetype from) const;

    QByteArray FOwned;     // the bytes, converted when they came as UTF-16
    QByteArray FOwnedText; // the text of the last CDATA section
    const char* FData;
    qsizetype FSize;
    qsizetype FPos = 0;
    QString FPart;
    TToken FToken = tkEof;
    QByteArrayView FName, FText, FAttrs;
    bool FPendingEnd = false; // a self-closing tag's end comes as its own token
    std::vector<QByteArrayView> FOpen;
    bool FSeenRoot = false;
};
