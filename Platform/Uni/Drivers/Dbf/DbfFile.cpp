/*
 * Turns the bytes of a DBF table and its memo file into typed rows and back. ParseHeader checks
 * the header and fixes each field's place in the record; ReadDbf and TDbfRecordReader then both
 * decode through DecodeField, so a full read and a single-field read give the same values.
 * WriteDbf builds a complete new table and memo in memory from a definition already laid out. The
 * memo block numbers that ReadDbf notes let WriteDbf point at unchanged memos again, so they must
 * be used with the memo bytes of that same read. Reading reports values it cannot represent, while
 * writing raises on them.
 */
#include "Platform/Uni/Drivers/Dbf/DbfFile.h"

#include "Platform/Data/Utf8Text.h"
#include "Platform/Text/Encoding.h"

#include <QDate>
#include <QStringDecoder>

#include <cmath>
#include <cstring>

namespace {

// Exact date-times count microseconds from 2000-01-01 and 'T' fields store a Julian day, so both
// DecodeField and WriteDbf shift by this constant. Changing it in one direction only would move
// dates on each save.
constexpr qint64 kJulianDayOf2000 = 2451545; // Julian day number of 2000-01-01
constexpr qint64 kMsPerDay = 86400000;

// The casts to uint8_t matter where char is signed: a byte 0xFF would otherwise widen to -1 and
// set the upper bits. Reading byte by byte also works at unaligned offsets, which record fields
// often have. Bytes 34 12 (hex) give 0x1234.
uint16_t Le16(const char* p) {
    return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
}
uint32_t Le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}
// High byte first, the order of FoxPro memo files; the table file and the dBase memo files use the
// Le versions.
uint32_t Be32(const char* p) {
    return uint32_t(uint8_t(p[3])) | uint32_t(uint8_t(p[2])) << 8 | uint32_t(uint8_t(p[1])) << 16 |
           uint32_t(uint8_t(p[0])) << 24;
}
uint16_t Be16(const char* p) {
    return uint16_t(uint8_t(p[1]) | uint8_t(p[0]) << 8);
}
void PutLe16(char* p, uint32_t v) {
    p[0] = char(v & 0xff);
    p[1] = char((v >> 8) & 0xff);
}
void PutLe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xff);
}
void PutBe32(char* p, uint32_t v) {
    // The lowest byte goes last: 1 is stored as 00 00 00 01.
    for (int i = 0; i < 4; ++i)
        p[3 - i] = char((v >> (8 * i)) & 0xff);
}
void PutBe16(char* p, uint32_t v) {
    p[0] = char((v >> 8) & 0xff);
    p[1] = char(v & 0xff);
}

// Callers count on this not returning: TMemoReader::Read, for one, uses Source right after the
// check that calls it.
[[noreturn]] void Damaged(const QString& what) {
    throw EDbfError(QStringLiteral("DBF ファイルが壊れています: %1").arg(what));
}

// Text in one code page, both ways; invalid input is reported, never guessed at.
class TCodec {
public:
    // UTF-8 (65001) goes through Qt and leaves FEncoding unset; other code pages need a TEncoding.
    // One that cannot be had is raised here, before a record is read or written.
    explicit TCodec(int codePage) : FCodePage(codePage) {
        if (codePage != 65001) {
            try {
                FEncoding = TEncoding::GetEncoding(codePage);
            } catch (const Exception& e) {
                throw EDbfError(
                    QStringLiteral("コードページ %1 は使用できません: %2").arg(codePage).arg(e.Message()));
            }
        }
    }
    QString Decode(const char* p, qsizetype n, bool& clean) const {
        // Most values are plain ASCII, which every code page here spells alike.
        qsizetype i = 0;
        while (i < n && uint8_t(p[i]) < 0x80)
            ++i;
        // When a high byte was met, or the code page is not ASCII compatible, the whole text is
        // decoded again from its first byte; the scan's position is not carried over.
        if (i == n && FAsciiCompatible) {
            clean = true;
            return QString::fromLatin1(p, n);
        }
        if (FCodePage == 65001) {
            // ConvertInitialBom keeps a leading byte order mark as a character. Without it the
            // mark would vanish on reading, and writing the text back would change the bytes.
            QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
            QString s = d.decode(QByteArrayView(p, n));
            // Qt's decode() is lazy: the bytes are converted when its result becomes a QString.
            // The error state is therefore meaningful only after the line above has built s.
            clean = !d.hasError();
            return s;
        }
        TDecodeReport r;
        QString s = FEncoding.Decode(p, n, &r);
        clean = r.Clean();
        return s;
    }
    QByteArray Encode(const QString& s, bool& clean) const {
        if (FCodePage == 65001) {
            clean = true;
            for (qsizetype i = 0; i < s.size(); ++i) {
                // A lone surrogate has no UTF-8 form.
                if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
                    ++i;
                else if (s[i].isSurrogate())
                    clean = false;
            }
            return s.toUtf8();
        }
        TEncodeReport r;
        QByteArray b = FEncoding.Encode(s, &r);
        clean = r.Clean();
        return b;
    }

private:
    // Must stay declared before FAsciiCompatible, whose initialiser reads it, because members are
    // initialised in the order of declaration.
    int FCodePage;
    TEncoding FEncoding;
    // UTF-16 and UTF-7 are the code pages whose ASCII bytes are not ASCII characters.
    bool FAsciiCompatible = FCodePage != 1200 && FCodePage != 1201 && FCodePage != 65000;
};

// Zero bytes count as blank as well as spaces, so a field filled with either reads as empty. A
// width of 0 is blank too.
bool IsBlank(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\0')
            return false;
    return true;
}

// A decimal number as dBase writes it: blanks around an optional sign, digits and one point.
// Answers the normalised text ("-0.5", "12") or an empty text when it is no such number.
QString ParseDecimal(const char* p, int n) {
    int b = 0, e = n;
    while (b < e && (p[b] == ' ' || p[b] == '\0'))
        ++b;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\0'))
        --e;
    // Room for 298 characters and the one zero that may be put before a leading point, so the loop
    // below needs no bounds check of its own.
    char out[300];
    if (e - b > int(sizeof out) - 2)
        return {}; // longer than any numeric field
    int o = 0;
    int i = b;
    if (i < e && (p[i] == '-' || p[i] == '+')) {
        if (p[i] == '-')
            out[o++] = '-';
        ++i;
    }
    // Leading zeros of the whole part go, one digit stays before the point.
    while (i + 1 < e && p[i] == '0' && p[i + 1] >= '0' && p[i + 1] <= '9')
        ++i;
    bool point = false, digits = false, fraction = false;
    // ".5" gets its zero here and becomes "0.5"; with a sign, "-.5" becomes "-0.5".
    if (i < e && p[i] == '.')
        out[o++] = '0';
    for (; i < e; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            out[o++] = c;
            digits = true;
            fraction = fraction || point;
        } else if (c == '.' && !point) {
            point = true;
            out[o++] = '.';
        } else {
            return {};
        }
    }
    // Refuses a lone sign or a lone point, which pass the loop without a digit.
    if (!digits)
        return {};
    if (point && !fraction)
        --o; // "5." is 5
    return QString::fromLatin1(out, o);
}

// The memo file's bytes held in memory.
class TBytesMemoSource : public TDbfMemoSource {
public:
    // Keeps a reference, not a copy: the byte array must outlive this object and whatever reader
    // points at it.
    explicit TBytesMemoSource(const QByteArray& bytes) : FBytes(bytes) {}
    qint64 Size() const override { return FBytes.size(); }
    // Does no bounds check. TMemoReader compares offset and length with Size() before it asks for
    // bytes.
    void ReadAt(qint64 offset, char* out, qint64 n) const override {
        std::memcpy(out, FBytes.constData() + offset, size_t(n));
    }

private:
    const QByteArray& FBytes;
};

struct TMemoReader {
    const TDbfMemoSource* Source; // null when there is no memo file
    bool FoxPro;
    bool DbaseIV;
    uint32_t BlockSize = 512;

    // An empty memo file is treated like a missing one. That is no error yet: a table whose memo
    // fields are all blank still reads, and Read raises only once a record points at a block.
    TMemoReader(const TDbfMemoSource* source, const TDbfTableDef& def)
        : Source(source && source->Size() > 0 ? source : nullptr), FoxPro(def.FoxProMemo()) {
        DbaseIV = def.Version == 0x8B || def.Version == 0x8E || def.Version == 0x7B;
        if (!Source)
            return;
        if (Source->Size() < 512)
            Damaged(QStringLiteral("メモファイルのヘッダーが短すぎます"));
        char head[32];
        Source->ReadAt(0, head, sizeof head);
        if (FoxPro)
            BlockSize = Be16(head + 6);
        else if (DbaseIV)
            BlockSize = Le16(head + 20);
        // With a FoxPro block size of 0 the block number is taken as a byte offset, hence 1. The
        // dBase kinds fall back to 512.
        if (BlockSize == 0)
            BlockSize = FoxPro ? 1 : 512;
    }

    QByteArray At(qint64 offset, qint64 n) const {
        QByteArray b(qsizetype(n), Qt::Uninitialized);
        if (n > 0)
            Source->ReadAt(offset, b.data(), n);
        return b;
    }

    // The stored bytes of block, and whether the memo holds text (FoxPro says so per block).
    QByteArray Read(uint32_t block, bool& text) const {
        if (!Source)
            Damaged(QStringLiteral("メモファイルがありません"));
        const qint64 size = Source->Size();
        // Widened to 64 bits before multiplying, since a 32-bit block number times the block size
        // can pass 4 GB.
        const qint64 offset = qint64(block) * BlockSize;
        // The first 512 bytes are the file's header, so a block starting there is refused. With
        // 64-byte blocks the first valid number is 8, because 8 * 64 = 512.
        if (block == 0 || offset < 512 || offset >= size)
            Damaged(QStringLiteral("メモのブロック番号 %1 がファイルの外を指しています").arg(block));
        if (FoxPro) {
            if (offset + 8 > size)
                Damaged(QStringLiteral("メモのブロック %1 が途中で切れています").arg(block));
            const QByteArray head = At(offset, 8);
            const uint32_t type = Be32(head.constData());
            const qint64 length = Be32(head.constData() + 4);
            // The length comes from the file and is checked before At allocates that many bytes.
            // It is held in 64 bits, so the sum cannot wrap.
            if (offset + 8 + length > size)
                Damaged(QStringLiteral("メモのブロック %1 の長さがファイルを超えています").arg(block));
            text = type == 1;
            return At(offset + 8, length);
        }
        text = true;
        if (offset + 8 <= size) {
            const QByteArray head = At(offset, 8);
            const char* p = head.constData();
            // These four bytes mark a block that carries its length. They are looked for in every
            // memo that is not FoxPro, whatever the table's version byte; a block without them is
            // read up to the end mark below.
            if (uint8_t(p[0]) == 0xFF && uint8_t(p[1]) == 0xFF && p[2] == 0x08 && p[3] == 0) {
                const qint64 length = Le32(p + 4);
                // This length counts the 8 header bytes too, unlike FoxPro's: a 20-byte text is
                // stored with 28. A value under 8 would make the size below negative.
                if (length < 8 || offset + length > size)
                    Damaged(QStringLiteral("メモのブロック %1 の長さがファイルを超えています").arg(block));
                return At(offset + 8, length - 8);
            }
        }
        // dBase III: the text runs to the first end-of-file mark.
        QByteArray out;
        qint64 at = offset;
        while (at < size) {
            // Reads in pieces of at most 4096 bytes, so a short memo in a large file does not pull
            // in the rest of it. If no mark follows, the text runs to the end of the file.
            const QByteArray chunk = At(at, std::min<qint64>(4096, size - at));
            const qsizetype mark = chunk.indexOf('\x1A');
            if (mark >= 0) {
                out.append(chunk.constData(), mark);
                return out;
            }
            out.append(chunk);
            at += chunk.size();
        }
        return out;
    }
};

// 'B' is a memo in the dBase families but an 8-byte double in Visual FoxPro. Reading, writing and
// the header check share this one test, so they agree on which fields hold a block number.
bool IsMemoType(const TDbfTableDef& def, char t) {
    return t == 'M' || t == 'G' || t == 'P' || t == 'W' || (t == 'B' && !def.VisualFoxPro());
}

} // namespace

// WriteDbf creates its memo writer exactly when this is true, and its memo case relies on that
// writer being there.
bool TDbfTableDef::HasMemo() const {
    for (const auto& f : Fields)
        if (IsMemoType(*this, f.Type))
            return true;
    return false;
}

bool TDbfTableDef::HasNullFlags() const {
    for (const auto& f : Fields)
        if (f.Nullable())
            return true;
    return false;
}

// The suffix comes without a dot; whoever builds the file name adds it.
QString DbfMemoSuffix(const TDbfTableDef& def) {
    return def.FoxProMemo() ? QStringLiteral("fpt") : QStringLiteral("dbt");
}

namespace {

// How a language driver byte is written for its code page: never (read only), for every format,
// or only for Visual FoxPro tables or only for the others (code page 932 has one byte each).
enum class TLdWrite : uint8_t { Never, Always, VisualFoxPro, NotVisualFoxPro };

struct TLanguageDriver {
    uint8_t Id;
    int CodePage;
    TLdWrite Write;
};

// One table for both directions: every byte read maps to its code page, and a code page is written
// as the first byte marked for the table's format.
constexpr TLanguageDriver kLanguageDrivers[] = {
    {0x01, 437, TLdWrite::Always},       {0x09, 437, TLdWrite::Never},
    {0x0B, 437, TLdWrite::Never},        {0x0D, 437, TLdWrite::Never},
    {0x0F, 437, TLdWrite::Never},        {0x11, 437, TLdWrite::Never},
    {0x15, 437, TLdWrite::Never},        {0x18, 437, TLdWrite::Never},
    {0x19, 437, TLdWrite::Never},        {0x1B, 437, TLdWrite::Never},
    {0x02, 850, TLdWrite::Always},       {0x0A, 850, TLdWrite::Never},
    {0x0E, 850, TLdWrite::Never},        {0x10, 850, TLdWrite::Never},
    {0x12, 850, TLdWrite::Never},        {0x14, 850, TLdWrite::Never},
    {0x16, 850, TLdWrite::Never},        {0x1A, 850, TLdWrite::Never},
    {0x1D, 850, TLdWrite::Never},        {0x25, 850, TLdWrite::Never},
    {0x37, 850, TLdWrite::Never},        {0x03, 1252, TLdWrite::Always},
    {0x57, 1252, TLdWrite::Never},       {0x58, 1252, TLdWrite::Never},
    {0x59, 1252, TLdWrite::Never},       {0x66, 865, TLdWrite::Always},
    {0x08, 865, TLdWrite::Never},        {0x17, 865, TLdWrite::Never},
    {0x7B, 932, TLdWrite::VisualFoxPro}, {0x13, 932, TLdWrite::NotVisualFoxPro},
    {0x6C, 863, TLdWrite::Always},       {0x1C, 863, TLdWrite::Never},
    {0x64, 852, TLdWrite::Always},       {0x1F, 852, TLdWrite::Never},
    {0x22, 852, TLdWrite::Never},        {0x23, 852, TLdWrite::Never},
    {0x40, 852, TLdWrite::Never},        {0x87, 852, TLdWrite::Never},
    {0x24, 860, TLdWrite::Never},        {0x65, 866, TLdWrite::Always},
    {0x26, 866, TLdWrite::Never},        {0x7A, 936, TLdWrite::Always},
    {0x4D, 936, TLdWrite::Never},        {0x79, 949, TLdWrite::Always},
    {0x4E, 949, TLdWrite::Never},        {0x78, 950, TLdWrite::Always},
    {0x4F, 950, TLdWrite::Never},        {0x7C, 874, TLdWrite::Always},
    {0x50, 874, TLdWrite::Never},        {0x67, 861, TLdWrite::Never},
    {0x6A, 737, TLdWrite::Never},        {0x86, 737, TLdWrite::Never},
    {0x6B, 857, TLdWrite::Never},        {0x88, 857, TLdWrite::Never},
    {0x7D, 1255, TLdWrite::Always},      {0x7E, 1256, TLdWrite::Always},
    {0xC8, 1250, TLdWrite::Always},      {0xC9, 1251, TLdWrite::Always},
    {0xCA, 1254, TLdWrite::Always},      {0xCB, 1253, TLdWrite::Always},
    {0xCC, 1257, TLdWrite::Always},
};

} // namespace

// Answers 0 for a byte not in the table, including 0 itself; ParseHeader then falls back to the
// default code page of its options.
int DbfCodePageOfLanguageDriver(uint8_t ldid) {
    for (const auto& d : kLanguageDrivers)
        if (d.Id == ldid)
            return d.CodePage;
    return 0;
}

// Code page 932 gives 0x7B for Visual FoxPro and 0x13 for the others. A page whose entries are all
// marked Never, such as 860, gives 0 like an unknown one, so the file does not record its code
// page and a later reader has to be told it.
uint8_t DbfLanguageDriverOfCodePage(int codePage, bool visualFoxPro) {
    for (const auto& d : kLanguageDrivers) {
        if (d.CodePage != codePage)
            continue;
        if (d.Write == TLdWrite::Always || (d.Write == TLdWrite::VisualFoxPro && visualFoxPro) ||
            (d.Write == TLdWrite::NotVisualFoxPro && !visualFoxPro))
            return d.Id;
    }
    return 0;
}

// The byte does not always tell the format back: without a memo, dBase III, dBase IV and Clipper
// all give 0x03. Adding the first memo field to such a table, or dropping its last one, calls for
// a different byte.
uint8_t DbfVersionOfFormat(TDbfFormat format, bool withMemo) {
    switch (format) {
    case TDbfFormat::dfVisualFoxPro:
        return 0x30;
    case TDbfFormat::dfdBaseIV:
        return withMemo ? 0x8B : 0x03;
    case TDbfFormat::dfdBaseV:
        return withMemo ? 0x8B : 0x05;
    case TDbfFormat::dfdBaseIII:
    case TDbfFormat::dfClipper:
        return withMemo ? 0x83 : 0x03;
    }
    return 0x03;
}

// Gives a definition its record layout; the widths, flags and version must be set first. A 4-byte
// 'I' and a nullable 10-byte 'C' in Visual FoxPro get offsets 1 and 5, the null bits sit at 15 in
// one byte, and the record is 16 long.
void DbfLayoutFields(TDbfTableDef& def) {
    // Byte 0 of a record is its deletion mark, so the first field starts at 1.
    int offset = 1;
    int bit = 0;
    for (auto& f : def.Fields) {
        f.Offset = offset;
        offset += f.Length;
        f.NullBit = (def.VisualFoxPro() && (f.Flags & 0x02)) ? bit++ : -1;
    }
    def.NullFlagsOffset = bit > 0 ? offset : -1;
    // Rounds up to whole bytes: 8 nullable fields need 1, 9 need 2.
    def.NullFlagsLength = (bit + 7) / 8;
    def.RecordLength = offset + def.NullFlagsLength;
}

namespace {

// The header of a table file: data holds at least the header (size bytes of it are there),
// fileSize is the whole file's length, which the records must fit in.
void ParseHeader(const char* data, qint64 size, qint64 fileSize, const TDbfReadOptions& options,
                 TDbfTableDef& def, qint64& count, qint64& headerLength) {
    if (size < 32)
        Damaged(QStringLiteral("ヘッダーが短すぎます（%1 バイト）").arg(size));
    def.Version = uint8_t(data[0]);
    // dBase 7 describes its fields in 48 bytes each: read as 32 they would give fields that are
    // not there.
    if (def.Version == 0x04 || def.Version == 0x8C)
        throw EDbfError(QStringLiteral("dBase 7 形式のファイルには対応していません"));
    // Count and length are kept in 64 bits, so their product below stays under 2^48 and cannot
    // overflow, whatever the header claims.
    count = Le32(data + 4);
    headerLength = Le16(data + 8);
    const qint64 recordLength = Le16(data + 10);
    def.LanguageDriver = uint8_t(data[29]);
    if (headerLength < 33 || headerLength > size)
        Damaged(QStringLiteral("ヘッダー長 %1 がファイルサイズ %2 に合いません").arg(headerLength).arg(size));
    if (recordLength < 1)
        Damaged(QStringLiteral("レコード長が 0 です"));
    // The file may be longer than its records, for an end mark usually follows them. A header of
    // 360 bytes with 100 records of 20 needs at least 2360.
    if (headerLength + count * recordLength > fileSize)
        Damaged(QStringLiteral("%1 件のレコード（%2 バイトずつ）がファイルに収まりません")
                    .arg(count)
                    .arg(recordLength));
    // A code page forced by the options wins over the file's own byte, and the default serves only
    // when that byte names none. It must be settled before the descriptors are read, as field
    // names are decoded with it.
    def.CodePage =
        options.ForcedCodePage ? options.ForcedCodePage : DbfCodePageOfLanguageDriver(def.LanguageDriver);
    if (def.CodePage == 0)
        def.CodePage = options.DefaultCodePage;
    const TCodec codec(def.CodePage);

    // Field descriptors: 32 bytes each up to the 0x0D terminator, all inside the header.
    std::vector<TDbfField> all;
    qint64 pos = 32;
    for (;;) {
        if (pos >= headerLength)
            Damaged(QStringLiteral("フィールド定義の終わり（0x0D）がヘッダーの中にありません"));
        if (data[pos] == 0x0D)
            break;
        // The terminator is looked for first because it may be the last byte of the header, where
        // a whole descriptor no longer fits.
        if (pos + 32 > headerLength)
            Damaged(QStringLiteral("フィールド定義 %1 がヘッダーを超えています").arg(all.size() + 1));
        const char* d = data + pos;
        TDbfField f;
        int nameLength = 0;
        // A name may fill the full 11 bytes without a zero, so the count stops there and does not
        // run into the type byte.
        while (nameLength < 11 && d[nameLength] != '\0')
            ++nameLength;
        bool clean = true;
        f.Name = codec.Decode(d, nameLength, clean).trimmed();
        f.Type = char(std::toupper(uint8_t(d[11])));
        f.Length = uint8_t(d[16]);
        f.Decimals = uint8_t(d[17]);
        // Read for Visual FoxPro alone. In the other families the byte is ignored, so a stray
        // value there cannot turn on a flag.
        f.Flags = def.VisualFoxPro() ? uint8_t(d[18]) : 0;
        if (f.Type == 'C' && options.ClipperLongChar) {
            // The decimals byte becomes the high byte of the width: a length byte of 44 with
            // decimals of 1 makes 44 + 256 = 300 characters.
            f.Length |= f.Decimals << 8;
            f.Decimals = 0;
        }
        if (f.Length == 0)
            Damaged(QStringLiteral("フィールド「%1」の長さが 0 です").arg(f.Name));
        all.push_back(f);
        pos += 32;
    }
    // Offsets follow from the widths; every field must end inside the record.
    int offset = 1;
    int bit = 0;
    for (auto& f : all) {
        f.Offset = offset;
        offset += f.Length;
        // DecodeField reads at these offsets without further checks, so this test is what keeps it
        // inside the record.
        if (offset > recordLength)
            Damaged(QStringLiteral("フィールド「%1」がレコード長 %2 を超えています")
                        .arg(f.Name)
                        .arg(recordLength));
        // The null-bit field takes its place in the record but is not added to Fields, so rows
        // have no column for it. Its position is kept in the definition instead.
        if (f.Type == '0') {
            def.NullFlagsOffset = f.Offset;
            def.NullFlagsLength = f.Length;
            continue;
        }
        // The length bit comes before the field's null bit. A nullable 'V' as first field uses bit
        // 0 for the length and bit 1 for NULL, and the next nullable field gets bit 2; leaving it
        // out would shift the NULLs of the later fields.
        if (def.VisualFoxPro() && (f.Type == 'V' || f.Type == 'Q'))
            ++bit; // the bit telling a short value's length
        if (def.VisualFoxPro() && (f.Flags & 0x02))
            f.NullBit = bit++;
        def.Fields.push_back(f);
    }
    def.RecordLength = int(recordLength);
    // Without enough bytes here, looking up a field's null bit would read outside the null-bit
    // field.
    if (bit > 0 && (def.NullFlagsOffset < 0 || def.NullFlagsLength * 8 < bit))
        Damaged(QStringLiteral("NULL を表すフィールド _NullFlags が足りません"));
    for (const auto& f : def.Fields) {
        // DecodeField reads a fixed number of bytes for these types whatever the declared length
        // says, so a shorter field would make it read into its neighbour or past the record.
        const bool fixed = (f.Type == 'I' && f.Length != 4) || (f.Type == 'T' && f.Length != 8) ||
                           (f.Type == 'Y' && f.Length != 8) ||
                           (f.Type == 'B' && def.VisualFoxPro() && f.Length != 8) ||
                           (f.Type == 'D' && f.Length != 8) || (f.Type == 'L' && f.Length != 1);
        if (fixed)
            Damaged(QStringLiteral("フィールド「%1」（型 %2）の長さ %3 が正しくありません")
                        .arg(f.Name)
                        .arg(QChar(f.Type))
                        .arg(f.Length));
        // The two widths are two notations: 4 bytes hold the block number in binary, 10 hold it as
        // decimal digits.
        if (IsMemoType(def, f.Type) && f.Length != 4 && f.Length != 10)
            Damaged(
                QStringLiteral("メモフィールド「%1」の長さ %2 が正しくありません").arg(f.Name).arg(f.Length));
    }
}

// One field of one record: its value, with lossy(f, why) called where it cannot be read as its
// field's type, and the memo block of each memo value noted in memoBlocks (when given).
template <class Lossy>
void DecodeField(const TDbfTableDef& def, const TCodec& codec, const TMemoReader& memoReader, const char* rec,
                 const TDbfField& f, TUniValue& v, Lossy&& lossy, QHash<QByteArray, uint32_t>* memoBlocks) {
    const char* p = rec + f.Offset;
    // Starts from NULL, so the branches below that break without a value answer NULL, and nothing
    // of the previous record stays in a reused v.
    v = TUniValue();
    // The null bit decides before the content is looked at; the bytes of a NULL field may be
    // anything. Bit 10, for example, is the third bit of the second byte.
    if (f.NullBit >= 0) {
        const uint8_t flags = uint8_t(rec[def.NullFlagsOffset + f.NullBit / 8]);
        if (flags & (1u << (f.NullBit % 8)))
            return;
    }
    switch (f.Type) {
    case 'C': {
        // A binary field keeps its full width, since a trailing space or zero may belong to its
        // data.
        if (f.Binary()) {
            v = TUniValue::FromBytes(QByteArray(p, f.Length));
            break;
        }
        int n = f.Length;
        // The padding goes before decoding. A field of blanks becomes an empty text and not NULL;
        // NULL comes only from the null bit.
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
            --n;
        bool clean = true;
        v = TUniValue::FromText(codec.Decode(p, n, clean));
        if (!clean)
            lossy(f, "コードページにない文字があります");
        break;
    }
    case 'N':
    case 'F': {
        // A blank number is NULL, not 0. Content that is not a plain decimal, such as a field of
        // asterisks, is reported as lossy and left NULL.
        if (IsBlank(p, f.Length))
            break;
        const QString text = ParseDecimal(p, f.Length);
        if (text.isEmpty())
            lossy(f, "数値として読めない値があります");
        else
            v = TUniValue::FromDecimal(text);
        break;
    }
    case 'L':
        switch (p[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            v = TUniValue::FromBool(true);
            break;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            v = TUniValue::FromBool(false);
            break;
        case ' ':
        case '?':
        case '\0':
            break;
        default:
            lossy(f, "論理値として読めない値があります");
        }
        break;
    case 'D': {
        if (IsBlank(p, 8) || std::memcmp(p, "00000000", 8) == 0)
            break;
        TExactParts parts;
        bool ok = true;
        int digits[8];
        for (int k = 0; k < 8; ++k) {
            // The digits are computed even when a character is no digit, but they are used only
            // while ok holds. The combination itself, such as a day 31 in a short month, is left
            // to TryEncodeExact.
            ok = ok && p[k] >= '0' && p[k] <= '9';
            digits[k] = p[k] - '0';
        }
        TExactDateTime d;
        if (ok) {
            parts.Year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
            parts.Month = digits[4] * 10 + digits[5];
            parts.Day = digits[6] * 10 + digits[7];
            ok = TryEncodeExact(parts, TExactKind::ekDate, TExactDateTime::NoZone, d);
        }
        if (ok)
            v = TUniValue::FromExact(d, TExactKind::ekDate);
        else
            lossy(f, "日付として読めない値があります");
        break;
    }
    case 'T': {
        const qint64 day = qint32(Le32(p));
        const qint64 ms = qint32(Le32(p + 4));
        // Zero in both halves is the empty date-time, and eight blanks are taken the same way;
        // both stay NULL.
        if ((day == 0 && ms == 0) || IsBlank(p, 8))
            break;
        // The accepted days run from 0001-01-01 (1721426) to 9999-12-31 (5373484). WriteDbf
        // applies the same limits, so what is read here can be written again.
        if (day <= 1721425 || day > 5373484 || ms < 0 || ms >= kMsPerDay) {
            lossy(f, "日時として読めない値があります");
            break;
        }
        TExactDateTime t;
        // Day 2451546 with 3600000 ms is one day and one hour after 2000-01-01 00:00. Earlier days
        // give a negative count.
        t.Micros = (day - kJulianDayOf2000) * MicrosPerDay + ms * 1000;
        v = TUniValue::FromExact(t, TExactKind::ekDateTime);
        break;
    }
    case 'I':
        v = TUniValue::FromInt(qint32(Le32(p)));
        break;
    case 'Y': {
        const qint64 units = qint64(uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32);
        const bool negative = units < 0;
        // Negating in unsigned arithmetic also works for the smallest 64-bit value, which has no
        // positive signed counterpart.
        const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(units) : uint64_t(units);
        // The amount is a whole number of ten-thousandths, turned into text without going through
        // a double. The remainder is padded to four digits: 10005 becomes "1.0005", and -12345
        // becomes "-1.2345".
        QString text = QString::number(magnitude / 10000) + u'.' +
                       QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QChar(u'0'));
        v = TUniValue::FromDecimal(negative ? u'-' + text : text);
        break;
    }
    case 'B':
        if (def.VisualFoxPro()) {
            double d;
            // Copied instead of cast, because p may not be aligned for a double.
            std::memcpy(&d, p, 8);
            v = TUniValue::FromFloat(d);
            break;
        }
        [[fallthrough]];
    case 'M':
    case 'G':
    case 'P':
    case 'W': {
        uint32_t block = 0;
        if (f.Length == 4) {
            block = Le32(p);
        } else {
            // A blank pointer means no memo: an empty text for a text memo, NULL for the binary
            // kinds. Block 0 is treated the same way further down.
            if (IsBlank(p, f.Length)) {
                if (!f.Binary() && f.Type == 'M')
                    v = TUniValue::FromText(QString());
                break;
            }
            const QString digits = ParseDecimal(p, f.Length);
            bool ok = !digits.isEmpty() && !digits.contains(u'.') && !digits.startsWith(u'-');
            const qint64 n = ok ? digits.toLongLong(&ok) : 0;
            // A pointer that is no number, or is above 32 bits, raises and ends the read; it is
            // not reported as lossy, because there is no value to show for it.
            if (!ok || n > 0xFFFFFFFFLL)
                Damaged(QStringLiteral("フィールド「%1」のメモ番号が読めません").arg(f.Name));
            block = uint32_t(n);
        }
        const bool binary = f.Binary() || f.Type != 'M';
        if (block == 0) {
            if (!binary)
                v = TUniValue::FromText(QString());
            break;
        }
        bool text = true;
        const QByteArray stored = memoReader.Read(block, text);
        // The key is the stored bytes behind a letter for the kind of field, so a text and a
        // binary memo with equal bytes stay separate entries. When two blocks hold the same
        // content the later one replaces the earlier, and either serves. WriteDbf must build its
        // key the same way.
        if (memoBlocks)
            memoBlocks->insert((binary ? QByteArray("B") : QByteArray("T")) + stored, block);
        if (binary) {
            v = TUniValue::FromBytes(stored);
        } else {
            bool clean = true;
            v = TUniValue::FromText(codec.Decode(stored.constData(), stored.size(), clean));
            if (!clean)
                lossy(f, "コードページにない文字があります");
        }
        break;
    }
    default:
        // A type this reader does not know: its bytes as they are, and no write back.
        v = TUniValue::FromBytes(QByteArray(p, f.Length));
        lossy(f, "この種類のフィールドは読み取り専用です");
        break;
    }
}

} // namespace

// Needs the whole table in memory and calls row once for each record not marked deleted, in file
// order. Damage raises, possibly after some rows were already handed over, so the caller must be
// ready to drop them. Values that cannot be kept exactly only set Lossy.
TDbfReadResult ReadDbf(const QByteArray& dbf, const QByteArray& memo, const TDbfReadOptions& options,
                       const std::function<void(std::vector<TUniValue>& row)>& row) {
    TDbfReadResult result;
    TDbfTableDef& def = result.Def;
    const char* data = dbf.constData();
    qint64 count = 0, headerLength = 0;
    ParseHeader(data, dbf.size(), dbf.size(), options, def, count, headerLength);
    const qint64 recordLength = def.RecordLength;
    const TCodec codec(def.CodePage);
    const TBytesMemoSource memoSource(memo);
    const TMemoReader memoReader(&memoSource, def);
    auto lossy = [&](const TDbfField& f, const char* why) {
        // Keeps the first reason; later ones would only overwrite it, perhaps many thousand times.
        if (!result.Lossy)
            result.LossyReason = QStringLiteral("フィールド「%1」: %2").arg(f.Name, QString::fromUtf8(why));
        result.Lossy = true;
    };
    // One vector serves all records. The callback may move single values out, since DecodeField
    // resets each one, but it must leave the vector at its size because the loop indexes it by
    // field.
    std::vector<TUniValue> values(def.Fields.size());
    for (qint64 r = 0; r < count; ++r) {
        const char* rec = data + headerLength + r * recordLength;
        // A record marked deleted is skipped before decoding, so neither a bad value nor a broken
        // memo pointer in it affects the result.
        if (rec[0] == '*')
            continue;
        for (size_t i = 0; i < def.Fields.size(); ++i)
            DecodeField(def, codec, memoReader, rec, def.Fields[i], values[i], lossy, &result.MemoBlocks);
        row(values);
    }
    return result;
}

// Needs only the start of the file, but head must hold the complete header: a shorter piece is
// reported as damage. The record count is checked against fileSize, so that has to be the real
// length of the file and not the size of head.
TDbfTableDef ReadDbfHeader(const QByteArray& head, qint64 fileSize, const TDbfReadOptions& options,
                           qint64& recordCount, qint64& headerLength) {
    TDbfTableDef def;
    ParseHeader(head.constData(), head.size(), fileSize, options, def, recordCount, headerLength);
    return def;
}

struct TDbfRecordReader::TImpl {
    virtual ~TImpl() = default;
    virtual void Read(const char* record, size_t field, TUniValue& value) const = 0;
};

namespace {

struct TRecordReaderState : TDbfRecordReader::TImpl {
    TDbfTableDef Def;
    TCodec Codec;
    TMemoReader Memo;
    TRecordReaderState(const TDbfTableDef& def, const TDbfMemoSource* memo)
        : Def(def), Codec(def.CodePage), Memo(memo, def) {}
    // Unreadable values are not reported on this path: they arrive as NULL, or as text decoded as
    // far as possible. The deletion mark is not looked at either, so the caller tests the record's
    // first byte itself.
    void Read(const char* record, size_t field, TUniValue& value) const override {
        DecodeField(
            Def, Codec, Memo, record, Def.Fields[field], value, [](const TDbfField&, const char*) {},
            nullptr);
    }
};

} // namespace

// The definition is copied, but the memo source is kept as a pointer and must outlive the reader.
// It may be null when the table has no memo file.
TDbfRecordReader::TDbfRecordReader(const TDbfTableDef& def, const TDbfMemoSource* memo)
    : FImpl(std::make_unique<TRecordReaderState>(def, memo)) {}

// Defined here, where TImpl is a complete type, because destroying the implementation needs its
// full definition.
TDbfRecordReader::~TDbfRecordReader() = default;

void TDbfRecordReader::Read(const char* record, size_t field, TUniValue& value) const {
    FImpl->Read(record, field, value);
}

namespace {

// The memo file being written: the old file's blocks as they are, new blocks appended.
class TMemoWriter {
public:
    TMemoWriter(const TDbfTableDef& def, const QByteArray& old) : FFoxPro(def.FoxProMemo()) {
        FDbaseIV = def.Version == 0x8B || def.Version == 0x8E || def.Version == 0x7B;
        bool reuse = old.size() >= 512;
        if (reuse) {
            if (FFoxPro)
                FBlockSize = Be16(old.constData() + 6);
            else if (FDbaseIV)
                FBlockSize = Le16(old.constData() + 20);
            else
                FBlockSize = 512;
            // A block size under 32, which includes 0, makes the writer start a new file. Reused()
            // is then false, and WriteDbf appends each memo afresh instead of using the old
            // numbers.
            reuse = FBlockSize >= 32;
        }
        FReused = reuse;
        if (reuse) {
            FBytes = old;
        } else {
            // In a new FoxPro file the 512-byte header takes blocks 0 to 7, so the first memo gets
            // block 8. In a dBase file it takes block 0 and the first memo gets block 1.
            FBlockSize = FFoxPro ? 64 : 512;
            FBytes = QByteArray(512, '\0');
            if (FFoxPro)
                PutBe16(FBytes.data() + 6, FBlockSize);
            else if (FDbaseIV)
                PutLe16(FBytes.data() + 20, FBlockSize);
            else
                FBytes[16] = 0x03;
        }
        Pad();
    }
    uint32_t Append(const QByteArray& stored, bool text, const QString& column) {
        // Exact because Pad has left the size a multiple of the block size. A 100-byte FoxPro memo
        // put at block 8 takes 108 bytes, is padded to 128, and the next one gets block 10.
        const uint32_t block = uint32_t(FBytes.size() / FBlockSize);
        if (qint64(FBytes.size()) + stored.size() + 16 > qint64(0xFFFFFFFFLL) * 1)
            throw EDbfError(QStringLiteral("列「%1」: メモファイルが大きくなりすぎます").arg(column));
        if (FFoxPro) {
            char head[8];
            PutBe32(head, text ? 1 : 0);
            PutBe32(head + 4, uint32_t(stored.size()));
            FBytes.append(head, 8);
            FBytes.append(stored);
        } else if (FDbaseIV) {
            char head[8] = {char(0xFF), char(0xFF), 0x08, 0x00, 0, 0, 0, 0};
            PutLe32(head + 4, uint32_t(stored.size() + 8));
            FBytes.append(head, 8);
            FBytes.append(stored);
        } else {
            // The mark is the only end such a memo has, so a value containing it would read back
            // cut short.
            if (stored.contains('\x1A'))
                throw EDbfError(
                    QStringLiteral("列「%1」: dBase III のメモには文字 0x1A を含む値を保存できません")
                        .arg(column));
            FBytes.append(stored);
            FBytes.append("\x1A\x1A", 2);
        }
        Pad();
        return block;
    }
    // Whether the old file's blocks are kept (else its block numbers mean nothing here).
    bool Reused() const { return FReused; }
    QByteArray Finish() {
        // The next free block, counted after the last padding, goes into the first four bytes:
        // high byte first for FoxPro, low byte first for dBase. It has to be set even when the old
        // file was reused, as blocks may have been added.
        const uint32_t next = uint32_t(FBytes.size() / FBlockSize);
        if (FFoxPro)
            PutBe32(FBytes.data(), next);
        else
            PutLe32(FBytes.data(), next);
        return FBytes;
    }

private:
    // Keeps the size a whole number of blocks. Both Append and Finish turn the size into a block
    // number by division and depend on this.
    void Pad() {
        const qsizetype rest = FBytes.size() % FBlockSize;
        if (rest)
            FBytes.append(QByteArray(FBlockSize - rest, '\0'));
    }
    bool FFoxPro;
    bool FDbaseIV = false;
    bool FReused = false;
    uint32_t FBlockSize = 512;
    QByteArray FBytes;
};

// WriteDbf builds its output in memory and sets newMemo last, so raising here in the middle of a
// row leaves the caller's data as it was.
[[noreturn]] void DoesNotFit(const TDbfField& f, const QString& why) {
    throw EDbfError(
        QStringLiteral("列「%1」（%2(%3)）: %4").arg(f.Name).arg(QChar(f.Type)).arg(f.Length).arg(why));
}

// The value as decimal text: integers, exact decimals and the shortest text of a float.
QString DecimalTextOf(const TDbfField& f, const TUniValue& v) {
    switch (v.Kind) {
    case TUniValue::vkInt:
        return QString::number(v.Int);
    case TUniValue::vkBool:
        return v.Bool ? QStringLiteral("1") : QStringLiteral("0");
    case TUniValue::vkFloat: {
        // Infinity and NaN have no decimal text, so they are refused before conversion.
        if (!std::isfinite(v.Float))
            DoesNotFit(f, QStringLiteral("有限でない数値は保存できません"));
        char text[40];
        const int n = UniFloatToDecimalText(v.Float, text);
        if (n > 0)
            return QString::fromLatin1(text, n);
        return QString::number(v.Float, 'f', f.Decimals);
    }
    case TUniValue::vkText:
    case TUniValue::vkUtf8View: {
        const QString t = v.Kind == TUniValue::vkText ? v.Text : QString::fromUtf8(v.View, v.ViewLength);
        const QByteArray a = t.toLatin1();
        // Text must be a plain decimal by the same rules as when reading: " 12.50 " is accepted
        // and gives "12.50", while "1e5" and an empty text are refused.
        const QString d = ParseDecimal(a.constData(), int(a.size()));
        if (d.isEmpty())
            DoesNotFit(f, QStringLiteral("数値ではない値「%1」は保存できません").arg(t));
        return d;
    }
    default:
        DoesNotFit(f, QStringLiteral("この値は数値として保存できません"));
    }
}

// digits laid out with exactly decimals places: more places are refused unless they are zeros.
QString FixDecimals(const TDbfField& f, QString text, int decimals) {
    const qsizetype point = text.indexOf(u'.');
    QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    // Nothing is rounded. With two places "12.500" becomes "12.50", "7" becomes "7.00", and
    // "12.345" raises.
    while (fraction.size() > decimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    if (fraction.size() > decimals)
        DoesNotFit(f, QStringLiteral("値 %1 の小数部が %2 桁を超えています").arg(text).arg(decimals));
    fraction = fraction.leftJustified(decimals, u'0');
    return decimals > 0 ? whole + u'.' + fraction : whole;
}

// Accepts a date-time value, ISO text or a float; other kinds, integers among them, answer false.
// Infinite dates from the first two are refused because the file has no form for them. The caller
// still checks the range.
bool DateOf(const TUniValue& v, TExactKind kind, TExactDateTime& out) {
    if (v.Kind == TUniValue::vkDateTime) {
        out = UniExactOf(v, kind);
        return !out.IsInfinite();
    }
    if (v.Kind == TUniValue::vkText)
        return TryIsoToExact(v.Text.trimmed(), kind, out) && !out.IsInfinite();
    if (v.Kind == TUniValue::vkFloat) {
        out = ExactFromDateTime(v.Float, kind);
        return true;
    }
    return false;
}

} // namespace

// def must already be laid out, by ParseHeader or DbfLayoutFields, since offsets and the record
// length are taken as they are. nextRow fills the row and answers false at the end. oldMemo and
// memoBlocks must come from the same read. newMemo comes back empty when the table has no memo
// field.
QByteArray WriteDbf(const TDbfTableDef& def, const std::function<bool(std::vector<TUniValue>& row)>& nextRow,
                    const QByteArray& oldMemo, const QHash<QByteArray, uint32_t>& memoBlocks,
                    QByteArray& newMemo) {
    const TCodec codec(def.CodePage);
    const bool vfp = def.VisualFoxPro();
    std::vector<TDbfField> fields = def.Fields;
    // 32 bytes of fixed header, 32 per field with the null-bit field counted in, the terminator,
    // and 263 more bytes for Visual FoxPro. Two fields without null bits make 32 + 64 + 1 + 263 =
    // 360. The header stores this in 16 bits, hence the check below.
    qint64 headerLength =
        32 + 32 * qint64(fields.size() + (def.NullFlagsOffset >= 0 ? 1 : 0)) + 1 + (vfp ? 263 : 0);
    if (headerLength > 0xFFFF || def.RecordLength > 0xFFFF)
        throw EDbfError(QStringLiteral("フィールドが多すぎて DBF ファイルに保存できません"));
    QByteArray out(qsizetype(headerLength), '\0');
    char* h = out.data();
    h[0] = char(def.Version);
    const QDate today = QDate::currentDate();
    // One byte holds the years since 1900, so 2024 is stored as 124.
    h[1] = char(today.year() - 1900);
    h[2] = char(today.month());
    h[3] = char(today.day());
    PutLe16(h + 8, uint32_t(headerLength));
    PutLe16(h + 10, uint32_t(def.RecordLength));
    if (vfp && def.HasMemo())
        h[28] = 0x02;
    h[29] = char(def.LanguageDriver);
    qint64 pos = 32;
    auto putField = [&](const TDbfField& f, const QByteArray& name) {
        char* d = h + pos;
        // At most 10 bytes are copied into the zero-filled header, so the eleventh byte of the
        // name stays 0 and ends it. The h used here remains valid because out is not resized until
        // the records are appended.
        std::memcpy(d, name.constData(), size_t(std::min<qsizetype>(name.size(), 10)));
        d[11] = f.Type;
        if (vfp)
            PutLe32(d + 12, uint32_t(f.Offset));
        // The reverse of the long-character reading in ParseHeader: a width of 300 is stored as 44
        // in the length byte and 1 in the decimals byte. Such a file has to be read with
        // ClipperLongChar set.
        if (f.Type == 'C' && f.Length > 255) {
            d[16] = char(f.Length & 0xff);
            d[17] = char(f.Length >> 8);
        } else {
            d[16] = char(f.Length);
            d[17] = char(f.Decimals);
        }
        d[18] = char(f.Flags);
        pos += 32;
    };
    for (const auto& f : fields) {
        bool clean = true;
        const QByteArray name = codec.Encode(f.Name, clean);
        // The limit is on encoded bytes, not characters: six double-byte characters already take
        // 12.
        if (!clean || name.isEmpty() || name.size() > 10 || name.contains('\0'))
            throw EDbfError(
                QStringLiteral("列名「%1」は DBF のフィールド名（10 バイトまで）にできません").arg(f.Name));
        putField(f, name);
    }
    if (def.NullFlagsOffset >= 0) {
        TDbfField nf;
        nf.Type = '0';
        nf.Length = def.NullFlagsLength;
        nf.Offset = def.NullFlagsOffset;
        nf.Flags = 0x05;
        putField(nf, QByteArrayLiteral("_NullFlags"));
    }
    h[pos] = 0x0D;

    std::unique_ptr<TMemoWriter> memo;
    if (def.HasMemo())
        memo = std::make_unique<TMemoWriter>(def, oldMemo);
    QByteArray record(def.RecordLength, ' ');
    std::vector<TUniValue> row;
    uint32_t count = 0;
    while (nextRow(row)) {
        if (row.size() != fields.size())
            throw EDbfError(QStringLiteral("行の列数がフィールド数と合いません"));
        // Clears what the previous row left. The blank in the first byte also marks the record as
        // not deleted.
        record.fill(' ');
        char* rec = record.data();
        if (def.NullFlagsOffset >= 0)
            std::memset(rec + def.NullFlagsOffset, 0, size_t(def.NullFlagsLength));
        for (size_t i = 0; i < fields.size(); ++i) {
            const TDbfField& f = fields[i];
            const TUniValue& v = row[i];
            char* p = rec + f.Offset;
            const bool binaryType = f.Type == 'I' || f.Type == 'T' || f.Type == 'Y' ||
                                    (f.Type == 'B' && vfp) || (IsMemoType(def, f.Type) && f.Length == 4);
            // These fields hold binary numbers, for which blanks are not empty: four spaces would
            // read back as the integer 538976288.
            if (binaryType)
                std::memset(p, 0, size_t(f.Length));
            if (v.IsNull()) {
                // A field without a null bit falls back on its empty form. Blank numbers and
                // dates, a zero date-time and '?' read back as NULL, and blank text as an empty
                // text. Integers, currency and doubles have no such form, since zeros would read
                // as 0, so they raise.
                if (f.Nullable()) {
                    rec[def.NullFlagsOffset + f.NullBit / 8] |= char(1u << (f.NullBit % 8));
                } else if (f.Type == 'I' || f.Type == 'Y' || (f.Type == 'B' && vfp)) {
                    DoesNotFit(f, QStringLiteral("このフィールドは NULL を保存できません"));
                } else if (f.Type == 'L') {
                    p[0] = '?';
                }
                continue; // blanks (or zeros) are the empty value
            }
            switch (f.Type) {
            case 'C': {
                QByteArray bytes;
                if (v.Kind == TUniValue::vkBytes) {
                    bytes = v.Bytes;
                } else {
                    bool clean = true;
                    bytes = codec.Encode(v.ToText(), clean);
                    if (!clean)
                        DoesNotFit(
                            f,
                            QStringLiteral("コードページ %1 にない文字は保存できません").arg(def.CodePage));
                }
                // Compared after encoding, because the width counts bytes. A shorter value keeps
                // the blanks behind it as padding.
                if (bytes.size() > f.Length)
                    DoesNotFit(f, QStringLiteral("値が %1 バイトで長すぎます").arg(bytes.size()));
                std::memcpy(p, bytes.constData(), size_t(bytes.size()));
                break;
            }
            case 'N':
            case 'F': {
                const QString text = FixDecimals(f, DecimalTextOf(f, v), f.Decimals);
                // The width includes sign and point: 123456.70 takes 9 characters and does not fit
                // a width of 8.
                if (text.size() > f.Length)
                    DoesNotFit(f, QStringLiteral("値 %1 が幅に収まりません").arg(text));
                const QByteArray a = text.rightJustified(f.Length, u' ').toLatin1();
                std::memcpy(p, a.constData(), size_t(f.Length));
                break;
            }
            case 'L': {
                bool b;
                // Besides booleans only the integers 0 and 1 pass; a 2 raises and is not taken as
                // true.
                if (v.Kind == TUniValue::vkBool)
                    b = v.Bool;
                else if (v.Kind == TUniValue::vkInt && (v.Int == 0 || v.Int == 1))
                    b = v.Int == 1;
                else
                    DoesNotFit(f, QStringLiteral("論理値ではない値「%1」は保存できません").arg(v.ToText()));
                p[0] = b ? 'T' : 'F';
                break;
            }
            case 'D': {
                TExactDateTime d;
                TExactParts parts;
                if (!DateOf(v, TExactKind::ekDate, d) || !DecodeExact(d, TExactKind::ekDate, parts) ||
                    parts.Year < 1 || parts.Year > 9999)
                    DoesNotFit(f, QStringLiteral("日付ではない値「%1」は保存できません").arg(v.ToText()));
                const QByteArray a = QStringLiteral("%1%2%3")
                                         .arg(parts.Year, 4, 10, QChar(u'0'))
                                         .arg(parts.Month, 2, 10, QChar(u'0'))
                                         .arg(parts.Day, 2, 10, QChar(u'0'))
                                         .toLatin1();
                std::memcpy(p, a.constData(), 8);
                break;
            }
            case 'T': {
                TExactDateTime d;
                if (!DateOf(v, TExactKind::ekDateTime, d))
                    DoesNotFit(f, QStringLiteral("日時ではない値「%1」は保存できません").arg(v.ToText()));
                // Division that rounds down also before 2000. One millisecond before 2000-01-01 is
                // -1000 microseconds, which gives day -1 and a remainder of 86399999000; plain
                // division would give day 0 and a negative time.
                const qint64 days = (d.Micros >= 0 ? d.Micros : d.Micros - (MicrosPerDay - 1)) / MicrosPerDay;
                const qint64 micros = d.Micros - days * MicrosPerDay;
                // Finer fractions are refused, not cut off, so the stored time equals the value
                // given.
                if (micros % 1000 != 0)
                    DoesNotFit(f, QStringLiteral("日時はミリ秒までしか保存できません（%1）").arg(v.ToText()));
                const qint64 jd = days + kJulianDayOf2000;
                if (jd <= 1721425 || jd > 5373484)
                    DoesNotFit(f, QStringLiteral("日時 %1 は範囲外です").arg(v.ToText()));
                PutLe32(p, uint32_t(jd));
                PutLe32(p + 4, uint32_t(micros / 1000));
                break;
            }
            case 'I': {
                bool ok = v.Kind == TUniValue::vkInt;
                qint64 n = v.Int;
                if (!ok) {
                    const QString t = DecimalTextOf(f, v);
                    // toLongLong reads no decimal point, so a text such as "7.0" is refused along
                    // with values out of range.
                    n = t.toLongLong(&ok);
                }
                if (!ok || n < INT32_MIN || n > INT32_MAX)
                    DoesNotFit(f, QStringLiteral("値 %1 は 32 ビット整数に収まりません").arg(v.ToText()));
                PutLe32(p, uint32_t(qint32(n)));
                break;
            }
            case 'Y': {
                // Four places are forced so that dropping the point gives ten-thousandths: "1.5"
                // becomes "1.5000" and then 15000, and "-0.5" becomes -5000.
                const QString t = FixDecimals(f, DecimalTextOf(f, v), 4);
                QString digits = t;
                digits.remove(u'.');
                bool ok = false;
                const qint64 units = digits.toLongLong(&ok);
                if (!ok)
                    DoesNotFit(f, QStringLiteral("値 %1 は通貨型に収まりません").arg(t));
                PutLe32(p, uint32_t(uint64_t(units) & 0xFFFFFFFFu));
                PutLe32(p + 4, uint32_t(uint64_t(units) >> 32));
                break;
            }
            case 'B':
                if (vfp) {
                    double d;
                    if (v.Kind == TUniValue::vkFloat)
                        d = v.Float;
                    else if (v.Kind == TUniValue::vkInt)
                        d = double(v.Int);
                    else {
                        bool ok = false;
                        d = DecimalTextOf(f, v).toDouble(&ok);
                        if (!ok)
                            DoesNotFit(
                                f, QStringLiteral("数値ではない値「%1」は保存できません").arg(v.ToText()));
                    }
                    std::memcpy(p, &d, 8);
                    break;
                }
                [[fallthrough]];
            case 'M':
            case 'G':
            case 'P':
            case 'W': {
                const bool binary = f.Binary() || f.Type != 'M';
                QByteArray stored;
                if (v.Kind == TUniValue::vkBytes) {
                    stored = v.Bytes;
                } else if (binary) {
                    DoesNotFit(f, QStringLiteral("バイナリのフィールドにはバイト列だけを保存できます"));
                } else {
                    bool clean = true;
                    stored = codec.Encode(v.ToText(), clean);
                    if (!clean)
                        DoesNotFit(
                            f,
                            QStringLiteral("コードページ %1 にない文字は保存できません").arg(def.CodePage));
                }
                // The pointer stays as it was prepared, zero or blank, which a text memo reads
                // back as an empty text.
                if (stored.isEmpty())
                    break; // no block: the empty memo
                const QByteArray key = (binary ? QByteArray("B") : QByteArray("T")) + stored;
                // Unchanged content keeps its old block, so saving does not grow the memo file for
                // it. New blocks are not added to memoBlocks, so two new memos with equal content
                // get a block each.
                uint32_t block = memo->Reused() ? memoBlocks.value(key, 0) : 0;
                if (block == 0)
                    block = memo->Append(stored, !binary, f.Name);
                if (f.Length == 4)
                    PutLe32(p, block);
                else {
                    // The largest 32-bit block number, 4294967295, has exactly 10 digits, so the
                    // number fits the field.
                    const QByteArray a = QByteArray::number(block).rightJustified(f.Length, ' ');
                    std::memcpy(p, a.constData(), size_t(f.Length));
                }
                break;
            }
            default:
                // A field of a type not handled above takes back only bytes of its exact width,
                // the form in which DecodeField hands them out.
                if (v.Kind != TUniValue::vkBytes || v.Bytes.size() != f.Length)
                    DoesNotFit(f, QStringLiteral("この種類のフィールドには書き込めません"));
                std::memcpy(p, v.Bytes.constData(), size_t(f.Length));
                break;
            }
        }
        out.append(record);
        // The header holds the count in 32 bits; wrapping to 0 means one record more than it can
        // express.
        if (++count == 0)
            throw EDbfError(QStringLiteral("レコードが多すぎます"));
    }
    out.append('\x1A');
    // Takes out.data() afresh because appending records may have moved the buffer, which leaves h
    // pointing at the old one. The count is known only now.
    PutLe32(out.data() + 4, count);
    newMemo = memo ? memo->Finish() : QByteArray();
    return out;
}
