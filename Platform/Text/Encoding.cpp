#include "Platform/Text/Encoding.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

struct TEncoding::Entry {
    int CodePage;
    const char* IcuName;
    bool Unicode; // a Unicode form: every character maps, no substitute needs setting
};

namespace {

// One row per Windows code page. 932 uses Microsoft's table, which keeps 0x5C as a backslash and
// 0x7E as a tilde (the JIS tables would turn them into a yen sign and an overline). The three
// ISO-2022-JP code pages read every form Windows writes (ESC ( I and SO/SI katakana); on writing,
// 50220 turns half-width katakana into full-width ones, 50221 writes them behind ESC ( I and 50222
// with SO/SI.
constexpr std::array<TEncoding::Entry, 42> kCodePages{{
    {708, "ASMO-708", false},
    {720, "windows-720", false},
    {852, "ibm-852", false},
    {862, "ibm-862", false},
    {866, "ibm-866", false},
    {874, "windows-874", false},
    {932, "windows-932", false},
    {936, "windows-936", false},
    {949, "windows-949", false},
    {950, "windows-950", false},
    {1200, "UTF-16LE", true},
    {1201, "UTF-16BE", true},
    {1250, "windows-1250", false},
    {1251, "windows-1251", false},
    {1252, "windows-1252", false},
    {1253, "windows-1253", false},
    {1254, "windows-1254", false},
    {1255, "windows-1255", false},
    {1256, "windows-1256", false},
    {1257, "windows-1257", false},
    {1258, "windows-1258", false},
    {20127, "US-ASCII", false},
    {20866, "KOI8-R", false},
    {20932, "EUC-JP", false},
    {21866, "KOI8-U", false},
    {28592, "ISO-8859-2", false},
    {28593, "ISO-8859-3", false},
    {28594, "ISO-8859-4", false},
    {28595, "ISO-8859-5", false},
    {28596, "ISO-8859-6", false},
    {28597, "ISO-8859-7", false},
    {28598, "ISO-8859-8", false},
    {38598, "ISO-8859-8-I", false},
    {50220, "ISO_2022,locale=ja,version=0", false},
    {50221, "ISO_2022,locale=ja,version=3", false},
    {50222, "ISO_2022,locale=ja,version=3", false},
    {50225, "ISO_2022,locale=ko,version=0", false},
    {51932, "EUC-JP", false},
    {51949, "EUC-KR", false},
    {52936, "HZ-GB-2312", false},
    {65000, "UTF-7", true},
    {65001, "UTF-8", true},
}};

const TEncoding::Entry* FindEntry(int codePage) {
    auto it = std::lower_bound(kCodePages.begin(), kCodePages.end(), codePage,
                               [](const TEncoding::Entry& e, int cp) { return e.CodePage < cp; });
    return it != kCodePages.end() && it->CodePage == codePage ? &*it : nullptr;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr OpenConverter(const TEncoding::Entry& entry) {
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open(entry.IcuName, &err));
    if (U_FAILURE(err) || !conv)
        throw EEncodingError(QStringLiteral("コードページ %1 (%2) はこの環境では使用できません。")
                                 .arg(entry.CodePage)
                                 .arg(QString::fromLatin1(entry.IcuName)));
    return conv;
}

struct ToUContext {
    const char* Base;
    TDecodeReport Report;
};

void U_CALLCONV CountingToUCallback(const void* context, UConverterToUnicodeArgs* args, const char* codeUnits,
                                    int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
        auto* ctx = static_cast<ToUContext*>(const_cast<void*>(context));
        if (ctx->Report.InvalidCount++ == 0)
            ctx->Report.FirstInvalidOffset = std::max<qsizetype>(0, (args->source - ctx->Base) - length);
    }
    if (reason > UCNV_IRREGULAR)
        return;
    // Always U+FFFD: some ICU tables would substitute the control character SUB.
    (void)codeUnits;
    static const UChar kReplacement = 0xFFFD;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

struct FromUContext {
    const UChar* Base;
    TEncodeReport Report;
};

void U_CALLCONV CountingFromUCallback(const void* context, UConverterFromUnicodeArgs* args,
                                      const UChar* codeUnits, int32_t length, UChar32 codePoint,
                                      UConverterCallbackReason reason, UErrorCode* err) {
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
        auto* ctx = static_cast<FromUContext*>(const_cast<void*>(context));
        if (ctx->Report.UnmappableCount++ == 0)
            ctx->Report.FirstUnmappableIndex = std::max<qsizetype>(0, (args->source - ctx->Base) - length);
    }
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, codeUnits, length, codePoint, reason, err);
}

} // namespace

TEncoding TEncoding::GetEncoding(int codePage) {
    const Entry* entry = FindEntry(codePage);
    if (!entry)
        throw EEncodingError(QStringLiteral("コードページ %1 には対応していません。").arg(codePage));
    OpenConverter(*entry); // raises when the installed ICU lacks it
    return TEncoding(entry, false);
}

bool TEncoding::IsAvailable(int codePage) {
    const Entry* entry = FindEntry(codePage);
    if (!entry)
        return false;
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open(entry->IcuName, &err));
    return U_SUCCESS(err) && conv;
}

QList<int> TEncoding::SupportedCodePages() {
    QList<int> result;
    for (const Entry& e : kCodePages)
        result.append(e.CodePage);
    return result;
}

TEncoding TEncoding::ANSI() {
    return TEncoding(FindEntry(65001), true);
}
TEncoding TEncoding::ASCII() {
    return TEncoding(FindEntry(20127), false);
}
TEncoding TEncoding::Unicode() {
    return TEncoding(FindEntry(1200), false);
}
TEncoding TEncoding::BigEndianUnicode() {
    return TEncoding(FindEntry(1201), false);
}
TEncoding TEncoding::UTF8() {
    return TEncoding(FindEntry(65001), false);
}
TEncoding TEncoding::UTF7() {
    return TEncoding(FindEntry(65000), false);
}

int TEncoding::CodePage() const {
    return FEntry ? FEntry->CodePage : 0;
}

QString TEncoding::IcuName() const {
    return FEntry ? QString::fromLatin1(FEntry->IcuName) : QString();
}

TEncoding TEncoding::WithoutPreamble() const {
    if (!FEntry || Preamble().isEmpty())
        return *this;
    if (FEntry->CodePage == 65001)
        return ANSI();
    TEncoding bare = *this;
    bare.FNoPreamble = true;
    return bare;
}

QByteArray TEncoding::Preamble() const {
    if (!FEntry || FAnsi || FNoPreamble)
        return {};
    switch (FEntry->CodePage) {
    case 65001:
        return QByteArray("\xEF\xBB\xBF", 3);
    case 1200:
        return QByteArray("\xFF\xFE", 2);
    case 1201:
        return QByteArray("\xFE\xFF", 2);
    default:
        return {};
    }
}

QString TEncoding::Decode(const char* data, qsizetype size, TDecodeReport* report) const {
    if (!FEntry)
        throw EEncodingError(QStringLiteral("エンコードが指定されていません。"));
    if (report)
        *report = TDecodeReport();
    if (size <= 0)
        return QString();
    if (FEntry->CodePage == 65001) {
        // Qt's decoder is several times faster than ICU's; only text it finds malformed is decoded
        // again by ICU, for the report. A leading mark is kept, as ICU keeps it.
        QStringDecoder fast(QStringConverter::Utf8,
                            QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
        QString text = fast.decode(QByteArrayView(data, size));
        if (!fast.hasError())
            return text;
    }
    ConverterPtr conv = OpenConverter(*FEntry);
    ToUContext ctx{data, {}};
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv.get(), CountingToUCallback, &ctx, nullptr, nullptr, &err);

    // One UTF-16 unit per byte is enough for nearly every encoding; grow when it is not.
    QString out;
    out.resize(size + 16);
    UChar* target = reinterpret_cast<UChar*>(out.data());
    const char* source = data;
    const char* sourceLimit = data + size;
    for (;;) {
        err = U_ZERO_ERROR;
        UChar* targetLimit = reinterpret_cast<UChar*>(out.data()) + out.size();
        ucnv_toUnicode(conv.get(), &target, targetLimit, &source, sourceLimit, nullptr, true, &err);
        if (err != U_BUFFER_OVERFLOW_ERROR)
            break;
        const qsizetype used = target - reinterpret_cast<UChar*>(out.data());
        out.resize(out.size() + out.size() / 2 + 16);
        target = reinterpret_cast<UChar*>(out.data()) + used;
    }
    if (U_FAILURE(err))
        throw EEncodingError(QStringLiteral("%1 からの変換に失敗しました (%2)。")
                                 .arg(IcuName(), QString::fromLatin1(u_errorName(err))));
    out.resize(target - reinterpret_cast<UChar*>(out.data()));
    if (report)
        *report = ctx.Report;
    return out;
}

namespace {

// Encodes one stretch of text with the entry's ICU converter; unmappable characters are added to
// report with their index shifted by offset.
QByteArray IcuEncode(const TEncoding::Entry& entry, QStringView text, TEncodeReport& report,
                     qsizetype offset) {
    if (text.isEmpty())
        return QByteArray();
    ConverterPtr conv = OpenConverter(entry);
    const UChar* base = reinterpret_cast<const UChar*>(text.utf16());
    FromUContext ctx{base, {}};
    UErrorCode err = U_ZERO_ERROR;
    if (!entry.Unicode) {
        // Windows writes "?" for a character a code page cannot hold; many ICU tables would write
        // the control character SUB instead.
        UErrorCode subErr = U_ZERO_ERROR;
        ucnv_setSubstChars(conv.get(), "?", 1, &subErr);
    }
    if (entry.CodePage == 50220)
        ucnv_setFallback(conv.get(), true); // half-width katakana are written as full-width ones
    ucnv_setFromUCallBack(conv.get(), CountingFromUCallback, &ctx, nullptr, nullptr, &err);

    QByteArray out;
    out.resize(text.size() + text.size() / 2 + 16);
    char* target = out.data();
    const UChar* source = base;
    const UChar* sourceLimit = base + text.size();
    for (;;) {
        err = U_ZERO_ERROR;
        char* targetLimit = out.data() + out.size();
        ucnv_fromUnicode(conv.get(), &target, targetLimit, &source, sourceLimit, nullptr, true, &err);
        if (err != U_BUFFER_OVERFLOW_ERROR)
            break;
        const qsizetype used = target - out.data();
        out.resize(out.size() * 2 + 16);
        target = out.data() + used;
    }
    if (U_FAILURE(err))
        throw EEncodingError(
            QStringLiteral("%1 への変換に失敗しました (%2)。")
                .arg(QString::fromLatin1(entry.IcuName), QString::fromLatin1(u_errorName(err))));
    out.resize(target - out.data());
    if (ctx.Report.UnmappableCount > 0) {
        if (report.UnmappableCount == 0)
            report.FirstUnmappableIndex = offset + ctx.Report.FirstUnmappableIndex;
        report.UnmappableCount += ctx.Report.UnmappableCount;
    }
    return out;
}

bool IsHalfWidthKatakana(QChar c) {
    return c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F;
}

// Code page 50221 writes half-width katakana as JIS X 0201 katakana behind ESC ( I, which no ICU
// converter produces: those runs are written here, the rest by the ISO-2022-JP converter.
QByteArray EncodeJisWithKatakana(const TEncoding::Entry& entry, QStringView text, TEncodeReport& report) {
    QByteArray out;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool kana = IsHalfWidthKatakana(text[i]);
        qsizetype j = i + 1;
        while (j < text.size() && IsHalfWidthKatakana(text[j]) == kana)
            ++j;
        if (kana) {
            out += "\x1B(I";
            for (qsizetype k = i; k < j; ++k)
                out += char(text[k].unicode() - 0xFF61 + 0x21);
            out += "\x1B(B";
        } else {
            out += IcuEncode(entry, text.mid(i, j - i), report, i);
        }
        i = j;
    }
    return out;
}

} // namespace

QByteArray TEncoding::Encode(QStringView text, TEncodeReport* report) const {
    if (!FEntry)
        throw EEncodingError(QStringLiteral("エンコードが指定されていません。"));
    TEncodeReport local;
    QByteArray out = FEntry->CodePage == 50221 ? EncodeJisWithKatakana(*FEntry, text, local)
                                               : IcuEncode(*FEntry, text, local, 0);
    if (report)
        *report = local;
    return out;
}

int TEncoding::DetectBom(const QByteArray& bytes, TEncoding& found) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        found = UTF8();
        return 3;
    }
    if (bytes.startsWith("\xFF\xFE")) {
        found = Unicode();
        return 2;
    }
    if (bytes.startsWith("\xFE\xFF")) {
        found = BigEndianUnicode();
        return 2;
    }
    return 0;
}

namespace {

// Table 3-7 of the Unicode standard, one character at a time; eight ASCII bytes at a time where
// they come in a row.
bool IsWellFormedUtf8Scalar(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int trail;
        unsigned char low = 0x80, high = 0xBF; // range of the first trail byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            if (lead == 0xE0)
                low = 0xA0; // overlong below
            else if (lead == 0xED)
                high = 0x9F; // surrogates above
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            if (lead == 0xF0)
                low = 0x90; // overlong below
            else if (lead == 0xF4)
                high = 0x8F; // past U+10FFFF above
        } else {
            return false;
        }
        if (end - p <= trail || p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k <= trail; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return false;
        p += trail + 1;
    }
    return true;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVANTA_UTF8_AVX2 1

// The lookup method of Keiser and Lemire: each byte is classified together with the one before it
// by three 16-entry tables (the previous byte's high and low nibble, this byte's high nibble);
// every error kind is one bit, set only where all three tables set it. Trail bytes that must
// follow a three- or four-byte lead are then matched against the "two trail bytes in a row" bit.
// Returns how many leading bytes it has checked (a multiple of 32) and whether they were
// well-formed; a character cut at the end of that stretch is left to the caller.
__attribute__((target("avx2"))) bool CheckUtf8Avx2(const unsigned char* data, qsizetype size,
                                                   qsizetype* checked) {
    constexpr char TooShort = 1 << 0;     // a lead or ASCII after a lead
    constexpr char TooLong = 1 << 1;      // a trail byte after ASCII
    constexpr char Overlong3 = 1 << 2;    // E0 80..9F
    constexpr char TooLarge = 1 << 3;     // F4 90..BF, F5..FF trail
    constexpr char Surrogate = 1 << 4;    // ED A0..BF
    constexpr char Overlong2 = 1 << 5;    // C0..C1 trail
    constexpr char TooLarge1000 = 1 << 6; // F5..FF 80..8F
    constexpr char Overlong4 = 1 << 6;    // F0 80..8F
    constexpr char TwoTrails = char(1 << 7);
    constexpr char Carry = TooShort | TooLong | TwoTrails;
    const __m256i prevHighTable = _mm256_setr_epi8(
        TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TwoTrails, TwoTrails,
        TwoTrails, TwoTrails, TooShort | Overlong2, TooShort, TooShort | Overlong3 | Surrogate,
        TooShort | TooLarge | TooLarge1000 | Overlong4, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong,
        TooLong, TooLong, TwoTrails, TwoTrails, TwoTrails, TwoTrails, TooShort | Overlong2, TooShort,
        TooShort | Overlong3 | Surrogate, TooShort | TooLarge | TooLarge1000 | Overlong4);
    constexpr char Big = Carry | TooLarge | TooLarge1000;
    const __m256i prevLowTable =
        _mm256_setr_epi8(Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry,
                         Carry | TooLarge, Big, Big, Big, Big, Big, Big, Big, Big, Big | Surrogate, Big, Big,
                         Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry,
                         Carry | TooLarge, Big, Big, Big, Big, Big, Big, Big, Big, Big | Surrogate, Big, Big);
    constexpr char Trail8 = TooLong | Overlong2 | TwoTrails | Overlong3 | TooLarge1000 | Overlong4;
    constexpr char Trail9 = TooLong | Overlong2 | TwoTrails | Overlong3 | TooLarge;
    constexpr char TrailAB = TooLong | Overlong2 | TwoTrails | Surrogate | TooLarge;
    const __m256i curHighTable =
        _mm256_setr_epi8(TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
                         Trail8, Trail9, TrailAB, TrailAB, TooShort, TooShort, TooShort, TooShort, TooShort,
                         TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, Trail8, Trail9,
                         TrailAB, TrailAB, TooShort, TooShort, TooShort, TooShort);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i high = _mm256_set1_epi8(char(0x80));
    const __m256i thirdOf = _mm256_set1_epi8(char(0xE0 - 0x80));  // E0..FF reach 0x80 and above
    const __m256i fourthOf = _mm256_set1_epi8(char(0xF0 - 0x80)); // F0..FF reach 0x80 and above

    __m256i prev = _mm256_setzero_si256(); // the text starts as if after ASCII
    __m256i error = _mm256_setzero_si256();
    qsizetype i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        // The 32 bytes shifted by one, two and three, with the end of the previous block in front.
        const __m256i carried = _mm256_permute2x128_si256(prev, cur, 0x21);
        const __m256i prev1 = _mm256_alignr_epi8(cur, carried, 15);
        const __m256i prev2 = _mm256_alignr_epi8(cur, carried, 14);
        const __m256i prev3 = _mm256_alignr_epi8(cur, carried, 13);
        const __m256i byte1High =
            _mm256_shuffle_epi8(prevHighTable, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
        const __m256i byte1Low = _mm256_shuffle_epi8(prevLowTable, _mm256_and_si256(prev1, nibble));
        const __m256i byte2High =
            _mm256_shuffle_epi8(curHighTable, _mm256_and_si256(_mm256_srli_epi16(cur, 4), nibble));
        const __m256i special = _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);
        const __m256i mustBeTrail = _mm256_and_si256(
            _mm256_or_si256(_mm256_subs_epu8(prev2, thirdOf), _mm256_subs_epu8(prev3, fourthOf)), high);
        error = _mm256_or_si256(error, _mm256_xor_si256(mustBeTrail, special));
        prev = cur;
    }
    *checked = i;
    return _mm256_testz_si256(error, error) != 0;
}

#endif

} // namespace

bool IsWellFormedUtf8(const char* data, qsizetype size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    qsizetype from = 0;
#ifdef ORVANTA_UTF8_AVX2
    if (size >= 64 && __builtin_cpu_supports("avx2")) {
        qsizetype checked = 0;
        if (!CheckUtf8Avx2(bytes, size, &checked))
            return false;
        // The last character of the checked stretch may go on past it: the rest is checked from
        // that character's lead on. Up to three trail bytes are stepped back over; a character
        // that ends within them was checked whole.
        from = checked;
        for (int back = 1; back <= 3 && checked - back >= 0; ++back) {
            const unsigned char b = bytes[checked - back];
            if (b < 0x80)
                break;
            if (b >= 0xC0) {
                from = checked - back;
                break;
            }
        }
    }
#endif
    return IsWellFormedUtf8Scalar(bytes + from, bytes + size);
}
