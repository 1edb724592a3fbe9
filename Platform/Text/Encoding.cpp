#include "Platform/Text/Encoding.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <memory>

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

QByteArray TEncoding::Preamble() const {
    if (!FEntry || FAnsi)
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
