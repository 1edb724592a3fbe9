#pragma once
// The binary component stream: one component as the bytes "TPF0", its class name and component
// name (each a 1-byte length and the characters), then its properties (each a name as a 1-byte
// length and characters, then one value: a 1-byte type tag and the data), a zero byte ending the
// properties and a zero byte ending the (empty) list of children.
//
// Value tags: 2 integer in 1 byte, 3 in 2 bytes, 4 in 4 bytes (signed, little-endian, the
// smallest that holds the value); 7 identifier (1-byte length and characters); 8 false; 9 true;
// 6 ASCII string with a 1-byte length; 12 ASCII string with a 4-byte length; 20 UTF-8 string with
// a 4-byte byte length; 18 UTF-16LE string with a 4-byte length in 16-bit units; 10 binary data
// with a 4-byte length.
//
// Contract:
// - TComponentWriter picks the tag the way the format does: integers in the smallest width, a
//   text of ASCII characters only as 6 (up to 255 bytes) or 12, other text as 20 when its UTF-8
//   form is shorter than its UTF-16 form in bytes, else 18. Names (class, component, property)
//   are ASCII of at most 255 characters; anything else raises EComponentStreamError.
// - ReadComponent never trusts its input: every length is checked against the bytes that remain
//   before anything is allocated, integers of other widths (1, 2, 4 and 8 bytes) are accepted when
//   they fit 32 bits, a component with children, a tag it does not know or a stream shorter or longer
//   than its component raises EComponentStreamError. The optional filer-flags byte in front of the
//   class name (0xF0 plus flags, with a position integer when flag 2 is set) is read and ignored.
#include "Platform/Core/Exception.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

ORVANTA_EXCEPTION_CLASS(EComponentStreamError, Exception)

enum class TValueType : uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
};

// One property value as read: Kind says which of the members holds it.
struct TPropertyValue {
    enum class TKind { Integer, Boolean, Identifier, Text, Binary };
    TKind Kind = TKind::Integer;
    TValueType Tag = TValueType::vaNull; // the tag it was stored with
    qint32 Integer = 0;
    bool Boolean = false;
    QString Text; // identifiers and strings
    QByteArray Bytes;
};

struct TStreamProperty {
    QString Name;
    TPropertyValue Value;
};

struct TComponentImage {
    QString ClassName;
    QString Name;
    std::vector<TStreamProperty> Properties; // in stream order
    // The first property of that name (exact), or nullptr.
    const TPropertyValue* Find(const QString& inName) const;
};

class TComponentWriter {
public:
    TComponentWriter(const QString& inClassName, const QString& inComponentName);
    void WriteInteger(const QString& inName, qint32 inValue);
    void WriteBoolean(const QString& inName, bool inValue);
    void WriteIdent(const QString& inName, const QString& inValue);
    void WriteString(const QString& inName, const QString& inValue);
    void WriteBinary(const QString& inName, const QByteArray& inValue);
    // The finished component (the two end markers appended); the writer is done after it.
    QByteArray Finish();

private:
    void WriteName(const QString& inName);
    QByteArray FBytes;
    bool FFinished = false;
};

// Reads one component from the whole of inBytes.
TComponentImage ReadComponent(const QByteArray& inBytes);
