/*
 * Turns one component into a byte stream and back: a signature, the class name, the component
 * name, then properties as name, type tag and value, closed by two zero bytes. TComponentWriter
 * appends to one buffer in the order of its calls, and Finish closes the buffer and hands it out.
 * ReadComponent walks such bytes with a TCursor and collects the properties, in stream order, into
 * a TComponentImage. Numbers and lengths wider than a byte are little-endian on any host. Both
 * directions report failure by throwing EComponentStreamError.
 */
#include "Platform/Core/ComponentStream.h"

#include <QtEndian>
#include <limits>

namespace {

const QByteArray kSignature = QByteArrayLiteral("TPF0");

// True for an empty string too. Callers rely on it so that toLatin1 loses nothing and one
// character is one byte, which makes a size in characters usable as the length in bytes.
bool IsAscii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

void AppendLe32(QByteArray& out, qint32 v) {
    char b[4];
    qToLittleEndian<qint32>(v, b);
    out.append(b, 4);
}

// Being noreturn lets value-returning callers such as ReadInteger end a branch here without a
// return.
[[noreturn]] void Malformed(const char* what) {
    throw EComponentStreamError(QStringLiteral("コンポーネントストリームが壊れています: ") +
                                QString::fromLatin1(what));
}

// A cursor over the input that refuses every read past its end.
class TCursor {
public:
    explicit TCursor(const QByteArray& b) : FBytes(b) {}
    qsizetype Remaining() const { return FBytes.size() - FPos; }
    // The result points into the input rather than at a copy, so callers copy what they keep. The
    // position moves only after the check has passed.
    const char* Take(qsizetype n, const char* what) {
        if (n < 0 || n > Remaining())
            Malformed(what);
        const char* p = FBytes.constData() + FPos;
        FPos += n;
        return p;
    }
    uint8_t Byte(const char* what) { return uint8_t(*Take(1, what)); }
    qint32 Le32(const char* what) { return qFromLittleEndian<qint32>(Take(4, what)); }
    // A 4-byte length that must not be negative and must fit in what remains (unit bytes each).
    qsizetype Length32(int unit, const char* what) {
        // The product is taken in 64 bits: 1,500,000,000 wide characters need 3,000,000,000 bytes,
        // which would overflow a qint32 before the comparison.
        const qint32 n = Le32(what);
        if (n < 0 || qint64(n) * unit > Remaining())
            Malformed(what);
        return n;
    }
    QString ShortAscii(const char* what) {
        const uint8_t n = Byte(what);
        const char* p = Take(n, what);
        return QString::fromLatin1(p, n);
    }

private:
    // Held by reference, so the byte array must outlive the cursor.
    const QByteArray& FBytes;
    qsizetype FPos = 0;
};

// Expects the tag to be consumed already and reads just the bytes that follow it. Narrow values
// are sign-extended, so a vaInt8 byte of 0xFF gives -1.
qint32 ReadInteger(TCursor& c, TValueType tag) {
    switch (tag) {
    case TValueType::vaInt8:
        return qint8(c.Byte("integer"));
    case TValueType::vaInt16:
        return qFromLittleEndian<qint16>(c.Take(2, "integer"));
    case TValueType::vaInt32:
        return c.Le32("integer");
    case TValueType::vaInt64: {
        const qint64 v = qFromLittleEndian<qint64>(c.Take(8, "integer"));
        // A 64-bit value is accepted only if it fits the 32-bit result: 2147483647 passes,
        // 2147483648 is refused rather than cut.
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            Malformed("integer out of range");
        return qint32(v);
    }
    default:
        Malformed("integer tag");
    }
}

// Four string encodings all end up as Text; Tag still tells which one the stream used. An unknown
// tag has to fail, because without knowing the value's length the next property can't be found.
TPropertyValue ReadValue(TCursor& c) {
    TPropertyValue v;
    v.Tag = TValueType(c.Byte("value tag"));
    switch (v.Tag) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
        v.Kind = TPropertyValue::TKind::Integer;
        v.Integer = ReadInteger(c, v.Tag);
        break;
    case TValueType::vaFalse:
    case TValueType::vaTrue:
        v.Kind = TPropertyValue::TKind::Boolean;
        v.Boolean = v.Tag == TValueType::vaTrue;
        break;
    case TValueType::vaIdent:
        v.Kind = TPropertyValue::TKind::Identifier;
        v.Text = c.ShortAscii("identifier");
        break;
    case TValueType::vaString:
        v.Kind = TPropertyValue::TKind::Text;
        v.Text = c.ShortAscii("string");
        break;
    case TValueType::vaLString: {
        v.Kind = TPropertyValue::TKind::Text;
        const qsizetype n = c.Length32(1, "long string");
        v.Text = QString::fromLatin1(c.Take(n, "long string"), n);
        break;
    }
    case TValueType::vaUTF8String: {
        v.Kind = TPropertyValue::TKind::Text;
        const qsizetype n = c.Length32(1, "UTF-8 string");
        v.Text = QString::fromUtf8(c.Take(n, "UTF-8 string"), n);
        break;
    }
    case TValueType::vaWString: {
        v.Kind = TPropertyValue::TKind::Text;
        // The length counts UTF-16 units, not bytes, so a character outside the basic plane counts
        // as two.
        const qsizetype n = c.Length32(2, "wide string");
        const char* p = c.Take(n * 2, "wide string");
        v.Text.resize(n);
        for (qsizetype i = 0; i < n; ++i)
            v.Text[i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
        break;
    }
    case TValueType::vaBinary: {
        v.Kind = TPropertyValue::TKind::Binary;
        const qsizetype n = c.Length32(1, "binary");
        v.Bytes = QByteArray(c.Take(n, "binary"), n);
        break;
    }
    default:
        Malformed("unknown value tag");
    }
    return v;
}

} // namespace

// The match is case-sensitive and the first of several equal names wins. The pointer refers into
// this image and must not outlive it; null means no such property.
const TPropertyValue* TComponentImage::Find(const QString& inName) const {
    for (const TStreamProperty& p : Properties)
        if (p.Name == inName)
            return &p.Value;
    return nullptr;
}

TComponentWriter::TComponentWriter(const QString& inClassName, const QString& inComponentName) {
    FBytes = kSignature;
    WriteName(inClassName);
    WriteName(inComponentName);
}

// Each property writer passes through here, so this one check stops writing after Finish. The
// length goes into a single byte, hence the limit of 255.
void TComponentWriter::WriteName(const QString& inName) {
    if (FFinished)
        throw EComponentStreamError(QStringLiteral("コンポーネントストリームは書き終わっています。"));
    if (!IsAscii(inName) || inName.size() > 255)
        throw EComponentStreamError(QStringLiteral("名前が長すぎるか ASCII 以外の文字を含みます: ") + inName);
    FBytes.append(char(inName.size()));
    FBytes.append(inName.toLatin1());
}

void TComponentWriter::WriteInteger(const QString& inName, qint32 inValue) {
    WriteName(inName);
    // Takes the narrowest form that holds the value: 127 needs one byte, 128 two, 32768 four.
    if (inValue >= -128 && inValue <= 127) {
        FBytes.append(char(TValueType::vaInt8));
        FBytes.append(char(qint8(inValue)));
    } else if (inValue >= -32768 && inValue <= 32767) {
        FBytes.append(char(TValueType::vaInt16));
        char b[2];
        qToLittleEndian<qint16>(qint16(inValue), b);
        FBytes.append(b, 2);
    } else {
        FBytes.append(char(TValueType::vaInt32));
        AppendLe32(FBytes, inValue);
    }
}

void TComponentWriter::WriteBoolean(const QString& inName, bool inValue) {
    WriteName(inName);
    FBytes.append(char(inValue ? TValueType::vaTrue : TValueType::vaFalse));
}

void TComponentWriter::WriteIdent(const QString& inName, const QString& inValue) {
    // Checked before the name is written, so a refused value doesn't leave a property name without
    // its value in the buffer.
    if (!IsAscii(inValue) || inValue.size() > 255)
        throw EComponentStreamError(QStringLiteral("識別子が不正です: ") + inValue);
    WriteName(inName);
    FBytes.append(char(TValueType::vaIdent));
    FBytes.append(char(inValue.size()));
    FBytes.append(inValue.toLatin1());
}

void TComponentWriter::WriteString(const QString& inName, const QString& inValue) {
    WriteName(inName);
    if (IsAscii(inValue)) {
        const QByteArray a = inValue.toLatin1();
        if (a.size() <= 255) {
            FBytes.append(char(TValueType::vaString));
            FBytes.append(char(a.size()));
        } else {
            FBytes.append(char(TValueType::vaLString));
            AppendLe32(FBytes, qint32(a.size()));
        }
        FBytes.append(a);
        return;
    }
    const QByteArray utf8 = inValue.toUtf8();
    // UTF-8 is used only when strictly shorter than UTF-16. "aé" takes 3 bytes against 4 and goes
    // out as UTF-8; "あ" takes 3 against 2 and goes out wide, as does "é" at 2 against 2.
    if (utf8.size() < inValue.size() * 2) {
        FBytes.append(char(TValueType::vaUTF8String));
        AppendLe32(FBytes, qint32(utf8.size()));
        FBytes.append(utf8);
        return;
    }
    FBytes.append(char(TValueType::vaWString));
    AppendLe32(FBytes, qint32(inValue.size()));
    for (const QChar c : inValue) {
        char b[2];
        qToLittleEndian<quint16>(c.unicode(), b);
        FBytes.append(b, 2);
    }
}

void TComponentWriter::WriteBinary(const QString& inName, const QByteArray& inValue) {
    WriteName(inName);
    FBytes.append(char(TValueType::vaBinary));
    AppendLe32(FBytes, qint32(inValue.size()));
    FBytes.append(inValue);
}

// Further calls return the same bytes, since the end marks are appended once.
QByteArray TComponentWriter::Finish() {
    if (!FFinished) {
        FBytes.append('\0'); // end of the properties
        FBytes.append('\0'); // end of the children
        FFinished = true;
    }
    return FBytes;
}

TComponentImage ReadComponent(const QByteArray& inBytes) {
    TCursor c(inBytes);
    if (QByteArray(c.Take(4, "signature"), 4) != kSignature)
        Malformed("signature");
    TComponentImage image;
    // Filer flags (inherited, child position, inline) may precede the class name.
    if (c.Remaining() > 0 && (uint8_t(inBytes.at(4)) & 0xF0) == 0xF0) {
        const uint8_t flags = c.Byte("flags") & 0x0F;
        // Only bit 0x02 brings more data: after 0xF2 comes an integer with its own tag, read to
        // move past it and then dropped.
        if (flags & 0x02)
            (void)ReadInteger(c, TValueType(c.Byte("child position")));
    }
    image.ClassName = c.ShortAscii("class name");
    image.Name = c.ShortAscii("component name");
    for (;;) {
        // A zero length ends the list, so a property name needs at least one character.
        const uint8_t n = c.Byte("property name");
        if (n == 0)
            break;
        TStreamProperty p;
        p.Name = QString::fromLatin1(c.Take(n, "property name"), n);
        p.Value = ReadValue(c);
        image.Properties.push_back(std::move(p));
    }
    // Nested components are refused; the list of children must be empty.
    if (c.Byte("children") != 0)
        Malformed("children");
    if (c.Remaining() != 0)
        Malformed("bytes after the component");
    return image;
}
