#include "Project/Main/foundation/CSVReader.h"

#include "Platform/Core/SafeFile.h"
#include "Platform/Text/TextLines.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

TCSVReader::TCSVReader() = default;

void TCSVReader::Clear() {
    FData = QString();
    std::vector<uint32_t>().swap(FFieldLengths);
    std::vector<TPackedRow>().swap(FPacked);
    std::vector<uint32_t>().swap(FRows);
    std::vector<uint32_t>().swap(FByteRowStart);
    std::vector<uint32_t>().swap(FByteRowField);
    std::vector<uint8_t>().swap(FFieldSizes);
    std::vector<std::pair<uint32_t, uint32_t>>().swap(FLongFields);
    FBytes = QByteArray();
    FBytesStart = 0;
    FCount = 0;
    FCapacity = 0;
}

namespace {

[[noreturn]] void RaiseOutOfMemory() {
    throw ECSVError(QStringLiteral("メモリが足りないため CSV を読み込めません。"));
}

[[noreturn]] void RaiseFieldCountOver(int max, int row, int col) {
    throw ECSVError(QStringLiteral("field count over %1. Row:%2 Col:%3").arg(max).arg(row).arg(col));
}

// Where runs of text end: an unquoted one at the next delimiter, CR or LF, a quoted one at the next
// closing quote character, or at the end of the text.
template <class Ch> struct TRunFinder {
    const Ch* Text;
    qsizetype Len;
    char16_t Delimiter;

    TRunFinder(const Ch* text, qsizetype len, char16_t delimiter)
        : Text(text), Len(len), Delimiter(delimiter) {}
    qsizetype OrdinaryEnd(qsizetype j) const {
        while (j < Len) {
            const char16_t d = Text[j];
            if (d == Delimiter || d == u'\r' || d == u'\n')
                break;
            ++j;
        }
        return j;
    }
    qsizetype QuotedEnd(qsizetype j, char16_t quote) const {
        while (j < Len && Text[j] != quote)
            ++j;
        return j;
    }
};

// In bytes, where the delimiter and quote characters are ASCII, each block of 64 bytes is looked
// at once: a bit for every byte that is the delimiter, CR or LF, and one for every byte that is
// the quote character being closed. Fields are short, so one block serves several of them.
template <> struct TRunFinder<unsigned char> {
    const unsigned char* Text;
    qsizetype Len;
    unsigned char Delimiter;
    qsizetype EndsBlock = -1;
    uint64_t Ends = 0;
    qsizetype QuotesBlock = -1;
    unsigned char Quote = 0;
    uint64_t Quotes = 0;

    TRunFinder(const unsigned char* text, qsizetype len, char16_t delimiter)
        : Text(text), Len(len), Delimiter(static_cast<unsigned char>(delimiter)) {}

    // The bytes of the block at offset block that are one of a, b or c.
    uint64_t Mask(qsizetype block, unsigned char a, unsigned char b, unsigned char c) const {
        const unsigned char* p = Text + block;
        uint64_t mask = 0;
        if (Len - block >= 64) {
#if defined(__SSE2__)
            const __m128i va = _mm_set1_epi8(char(a));
            const __m128i vb = _mm_set1_epi8(char(b));
            const __m128i vc = _mm_set1_epi8(char(c));
            for (int k = 0; k < 4; ++k) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
                const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                                 _mm_cmpeq_epi8(x, vc));
                mask |= uint64_t(unsigned(_mm_movemask_epi8(hit))) << (16 * k);
            }
            return mask;
#else
            for (int k = 0; k < 64; ++k)
                mask |= uint64_t(p[k] == a || p[k] == b || p[k] == c) << k;
            return mask;
#endif
        }
        for (qsizetype k = 0; k < Len - block; ++k)
            mask |= uint64_t(p[k] == a || p[k] == b || p[k] == c) << k;
        return mask;
    }
    qsizetype OrdinaryEnd(qsizetype j) {
        while (j < Len) {
            const qsizetype block = j & ~qsizetype(63);
            if (block != EndsBlock) {
                EndsBlock = block;
                Ends = Mask(block, Delimiter, '\r', '\n');
            }
            const uint64_t m = Ends >> (j & 63);
            if (m)
                return j + __builtin_ctzll(m);
            j = block + 64;
        }
        return Len;
    }
    qsizetype QuotedEnd(qsizetype j, char16_t quote) {
        const auto q = static_cast<unsigned char>(quote);
        while (j < Len) {
            const qsizetype block = j & ~qsizetype(63);
            if (block != QuotesBlock || q != Quote) {
                QuotesBlock = block;
                Quote = q;
                Quotes = Mask(block, q, q, q);
            }
            const uint64_t m = Quotes >> (j & 63);
            if (m)
                return j + __builtin_ctzll(m);
            j = block + 64;
        }
        return Len;
    }
};

// The first CR or LF at or after k, or end; the text may be read up to len.
template <class Ch> qsizetype LineBreakAt(const Ch* text, qsizetype k, qsizetype end, qsizetype) {
    while (k < end && text[k] != u'\r' && text[k] != u'\n')
        ++k;
    return k;
}

qsizetype LineBreakAt(const unsigned char* text, qsizetype k, qsizetype end, qsizetype len) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - k >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)));
        if (hits != 0)
            return k + __builtin_ctz(unsigned(hits));
        k += 16;
    }
    if (k < end && len - k >= 16) {
        // The last few bytes, in one block that reaches past them.
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
        const unsigned hits =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)))) &
            ((1u << (end - k)) - 1);
        return hits != 0 ? k + __builtin_ctz(hits) : end;
    }
#endif
    while (k < end && text[k] != '\r' && text[k] != '\n')
        ++k;
    return k;
}

// Quoted text goes to the sink as it stands, or with asLines with every CR or LF that is not half
// of a CR LF made CR LF. A sink that only counts needs no text, only whether there was any.
template <class Ch, class Sink>
void AppendQuoted(Sink& sink, const Ch* text, qsizetype len, qsizetype from, qsizetype n, bool asLines) {
    if (!Sink::WantsText || !asLines) {
        sink.Append(text + from, n);
        return;
    }
    qsizetype start = from;
    const qsizetype end = from + n;
    for (qsizetype k = LineBreakAt(text, from, end, len); k < end; k = LineBreakAt(text, k + 1, end, len)) {
        const char16_t ch = text[k];
        if ((ch == u'\r' && (k + 1 >= len || text[k + 1] != u'\n')) ||
            (ch == u'\n' && (k == 0 || text[k - 1] != u'\r'))) {
            sink.Append(text + start, k - start);
            sink.AppendCrLf();
            start = k + 1;
        }
    }
    sink.Append(text + start, end - start);
}

// The parse itself, one for UTF-16 text and for bytes of an ASCII-compatible encoding (the
// delimiter and the quote characters are then ASCII, so they are never part of a longer
// character). It starts at row start `from` and goes on to the end of the text, or until the
// sink's EndRow says to stop. The sink is told:
//   FieldEmpty()      whether the field being read has no text yet;
//   Append(p, n)      n code units of the field's text, at p in the text;
//   AppendCrLf()      a CR LF that is not in the text (asLines);
//   QuoteOpened()     the field being read is quoted;
//   EndField(at)      the field is complete, ended by the delimiter at at;
//   EndRow(at, next)  the row is complete, ended by the line break at at (or the end of the text),
//                     and the next one starts at next; true stops the parse.
// A sink with OneField set stops the parse at the end of the first field.
// asLines: the text is parsed as if every CR, LF and CR LF were CR LF and a final line break were
// there when missing (NormalizeLineBreaks). Outside quotes every form ends a row alike, so only
// the quoted fields' text and the end of the text differ.
template <class Ch, class Sink>
void Parse(const Ch* text, qsizetype len, qsizetype from, bool asLines, char16_t delimiter,
           const TQuoteCharSet& quotes, Sink& sink) {
    const bool virtualBreak = asLines && len > 0 && text[len - 1] != u'\r' && text[len - 1] != u'\n';
    const qsizetype lenEff = virtualBreak ? len + 2 : len;
    const auto runLength = [&](qsizetype start, char16_t q) {
        qsizetype j = start;
        while (j < len && text[j] == q)
            ++j;
        return j - start;
    };

    TRunFinder<Ch> find(text, len, delimiter);
    bool inQuotes = false;
    char16_t closeQuote = 0;
    bool rowInProgress = false;
    qsizetype i = from;
    while (i < len) {
        rowInProgress = true;
        const char16_t c = text[i];
        if (inQuotes) {
            if (c == closeQuote) {
                const qsizetype n = runLength(i, c);
                if (i + n < lenEff) {
                    // n div 2 literal quotes: the run's own characters are those quotes.
                    sink.Append(text + i, n / 2);
                    if (n % 2 == 1)
                        inQuotes = false;
                }
                i += n;
            } else {
                // Everything up to the next closing quote belongs to the field.
                const qsizetype j = find.QuotedEnd(i + 1, closeQuote);
                AppendQuoted(sink, text, len, i, j - i, asLines);
                i = j;
            }
            continue;
        }
        if (sink.FieldEmpty() && quotes.Contains(c)) {
            const qsizetype n = runLength(i, c);
            const qsizetype after = i + n;
            if (n == 2 && (after >= lenEff - 1 || after == len || text[after] == delimiter ||
                           text[after] == u'\r' || text[after] == u'\n')) {
                // An empty quoted field: nothing is added.
                i = after;
                continue;
            }
            sink.Append(text + i, n / 2);
            if (n % 2 == 1) {
                inQuotes = true;
                closeQuote = c;
                sink.QuoteOpened();
            }
            i = after;
            continue;
        }
        if (c == delimiter) {
            sink.EndField(i);
            if constexpr (Sink::OneField)
                return;
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            const qsizetype at = i;
            ++i;
            if (c == u'\r' && i < len && text[i] == u'\n')
                ++i;
            if (sink.EndRow(at, i))
                return;
            rowInProgress = false;
        } else {
            // An ordinary run: up to the next delimiter or line break.
            const qsizetype j = find.OrdinaryEnd(i + 1);
            sink.Append(text + i, j - i);
            i = j;
        }
    }
    if (inQuotes && virtualBreak)
        sink.AppendCrLf();
    if (rowInProgress || inQuotes)
        sink.EndRow(len, len);
}

// One character of well-formed UTF-8 at p to o; both are moved past it.
inline void DecodeOneUtf8(const unsigned char*& p, char16_t*& o) {
    const unsigned c = *p;
    if (c < 0x80) {
        *o++ = char16_t(c);
        p += 1;
    } else if (c >= 0xE0 && c < 0xF0) {
        *o++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        p += 3;
    } else if (c < 0xE0) {
        *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
        p += 2;
    } else {
        const char32_t u =
            (((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
        *o++ = QChar::highSurrogate(u);
        *o++ = QChar::lowSurrogate(u);
        p += 4;
    }
}

// The decoders below take n bytes of well-formed UTF-8 (the load checked them, and a piece of a
// field starts and ends at an ASCII byte, so it holds whole characters) and write their UTF-16
// text to o, which has room for n + 16 units: they store whole blocks of units and write over
// the units past what they have decoded with what follows. A U+FEFF is text and kept. Each
// returns the end of the units written.

// Runs of ASCII are widened sixteen bytes at a time, other characters one by one.
char16_t* DecodeUtf8Sse2(const unsigned char* p, qsizetype n, char16_t* o) {
    const unsigned char* const end = p + n;
    while (p < end) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (end - p >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(x, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(x, zero));
            const int high = _mm_movemask_epi8(x);
            if (high != 0) {
                const int ascii = __builtin_ctz(unsigned(high));
                o += ascii;
                p += ascii;
                break;
            }
            o += 16;
            p += 16;
        }
        // Characters outside ASCII, then ASCII up to the next one while fewer than sixteen
        // bytes are left.
        while (p < end && (*p >= 0x80 || end - p < 16))
            DecodeOneUtf8(p, o);
#else
        DecodeOneUtf8(p, o);
#endif
    }
    return o;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVANTA_CSV_SSE41 1

// For each pattern of eight 16-bit lanes, the byte shuffle that packs the marked lanes to the
// front, in order.
struct TLaneCompress {
    alignas(16) unsigned char Shuffle[256][16];
    constexpr TLaneCompress() : Shuffle() {
        for (int mask = 0; mask < 256; ++mask) {
            int k = 0;
            for (int lane = 0; lane < 8; ++lane)
                if (mask & (1 << lane)) {
                    Shuffle[mask][2 * k] = static_cast<unsigned char>(2 * lane);
                    Shuffle[mask][2 * k + 1] = static_cast<unsigned char>(2 * lane + 1);
                    ++k;
                }
            for (; k < 8; ++k)
                Shuffle[mask][2 * k] = Shuffle[mask][2 * k + 1] = 0x80;
        }
    }
};
constexpr TLaneCompress LaneCompress;

// Eight lanes of a block: w0 the bytes widened to 16 bits, w1 and w2 the bytes one and two on,
// isAscii the lanes that hold ASCII; the lanes where a character starts go to o, packed.
__attribute__((target("sse4.1,popcnt"))) inline char16_t*
DecodeLanes(__m128i w0, __m128i w1, __m128i w2, __m128i isAscii, unsigned starts, char16_t* o) {
    const __m128i m3F = _mm_set1_epi16(0x3F);
    const __m128i v3 = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(w0, _mm_set1_epi16(0x0F)), 12),
                                                 _mm_slli_epi16(_mm_and_si128(w1, m3F), 6)),
                                    _mm_and_si128(w2, m3F));
    const __m128i v = _mm_blendv_epi8(v3, w0, isAscii);
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(LaneCompress.Shuffle[starts]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(v, shuffle));
    return o + __builtin_popcount(starts);
}

// Sixteen bytes at a time. A block of ASCII is widened; a block of ASCII and three-byte
// characters (Japanese text) is decoded at every position as if a character started there, from
// the bytes at that position and the two after it, and the positions where one does start (every
// byte that is not a trail byte) are packed together. A character whose lead is in the block is
// decoded whole, its trail bytes being read from the next block, which then skips them as trail
// bytes. A block with a two- or four-byte character is decoded one character at a time.
__attribute__((target("sse4.1,popcnt"))) char16_t* DecodeUtf8Sse41(const unsigned char* p, qsizetype n,
                                                                   const unsigned char* limit, char16_t* o) {
    const unsigned char* const end = p + n;
    const __m128i zero = _mm_setzero_si128();
    const __m128i cC0 = _mm_set1_epi8(char(0xC0));
    const __m128i c80 = _mm_set1_epi8(char(0x80));
    const __m128i cF0 = _mm_set1_epi8(char(0xF0));
    const __m128i cE0 = _mm_set1_epi8(char(0xE0));
    // A block may reach past the piece into the bytes after it, up to limit: the positions past
    // the piece are left out.
    while (p < end && limit - p >= 18) {
        const qsizetype avail = end - p;
        const unsigned valid = avail >= 16 ? 0xFFFFu : (1u << avail) - 1;
        const qsizetype step = avail >= 16 ? 16 : avail;
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned high = unsigned(_mm_movemask_epi8(b0)) & valid;
        if (high == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(b0, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(b0, zero));
            o += step;
            p += step;
            continue;
        }
        const __m128i trail = _mm_cmpeq_epi8(_mm_and_si128(b0, cC0), c80);
        const __m128i lead3 = _mm_cmpeq_epi8(_mm_and_si128(b0, cF0), cE0);
        const __m128i ascii = _mm_cmpgt_epi8(b0, _mm_set1_epi8(-1));
        const unsigned known =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(trail, lead3), ascii))) | ~valid;
        if ((known & 0xFFFF) != 0xFFFF) {
            // The trail bytes of the last block's last character were decoded with it.
            while ((*p & 0xC0) == 0x80)
                ++p;
            const unsigned char* const stop = p + 16;
            while (p < stop && p < end)
                DecodeOneUtf8(p, o);
            continue;
        }
        const unsigned starts = ~unsigned(_mm_movemask_epi8(trail)) & valid;
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
        o = DecodeLanes(_mm_unpacklo_epi8(b0, zero), _mm_unpacklo_epi8(b1, zero), _mm_unpacklo_epi8(b2, zero),
                        _mm_unpacklo_epi8(ascii, ascii), starts & 0xFF, o);
        o = DecodeLanes(_mm_unpackhi_epi8(b0, zero), _mm_unpackhi_epi8(b1, zero), _mm_unpackhi_epi8(b2, zero),
                        _mm_unpackhi_epi8(ascii, ascii), starts >> 8, o);
        p += step;
    }
    while (p < end && (*p & 0xC0) == 0x80)
        ++p;
    while (p < end)
        DecodeOneUtf8(p, o);
    return o;
}
#endif

// limit: the end of the bytes the piece is part of, up to which they may be read.
char16_t* DecodeWellFormedUtf8(const unsigned char* p, qsizetype n, const unsigned char* limit, char16_t* o) {
#ifdef ORVANTA_CSV_SSE41
    static const bool sse41 = __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt");
    if (sse41)
        return DecodeUtf8Sse41(p, n, limit, o);
#else
    (void)limit;
#endif
    return DecodeUtf8Sse2(p, n, o);
}

// Makes one row of a file's bytes: each field's text is decoded piece by piece straight into the
// row's text, each field that has any followed by a NUL, and the row's strings are made from it
// at its end. A field whose text needs the parse (doubled quotes, text after the closing quote,
// line breaks made CR LF) is parsed with the builder as its sink, from the field's first byte on.
// The fields of a row share one allocation: each field's string refers to its stretch of the
// row's text (with its own terminating NUL after it, as every string's text has), so a row costs
// one allocation for its text instead of one per field. A field that is changed is copied first
// while the others still share the text, as with any shared string; one that is kept alone keeps
// its row's text alive, which is about as large as the row's bytes.
struct TByteRowBuilder {
    static constexpr bool WantsText = true;
    static constexpr bool OneField = true;
    static constexpr qsizetype Slack = 16; // the decoder stores sixteen units at a time

    const unsigned char* Limit; // the end of the file's bytes
    qsizetype Expected;         // room first made: never fewer units than bytes, and the NULs
    QString Block;
    char16_t* Text = nullptr;
    qsizetype Capacity = 0;
    qsizetype Size = 0;
    qsizetype FieldStart = 0;
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 64> Fields; // each field's stretch of Text

    TByteRowBuilder(const unsigned char* limit, qsizetype expected) : Limit(limit), Expected(expected) {}

    void Reserve(qsizetype more) {
        if (Size + more + Slack <= Capacity)
            return;
        const qsizetype capacity = std::max({Capacity * 2, Size + more + Slack, Expected + Slack});
        QString larger(capacity, Qt::Uninitialized);
        char16_t* const text = reinterpret_cast<char16_t*>(larger.data());
        if (Size > 0)
            std::memcpy(text, Text, size_t(Size) * sizeof(char16_t));
        Block.swap(larger);
        Text = text;
        Capacity = capacity;
    }
    bool FieldEmpty() const { return Size == FieldStart; }
    void Append(const unsigned char* p, qsizetype n) {
        if (n == 0)
            return;
        // Never more UTF-16 units than bytes.
        Reserve(n);
        Size = DecodeWellFormedUtf8(p, n, Limit, Text + Size) - Text;
    }
    void AppendCrLf() {
        Reserve(2);
        Text[Size++] = u'\r';
        Text[Size++] = u'\n';
    }
    void QuoteOpened() {}
    // The parse of one field ends it; the caller ends every field (EndText).
    void EndField(qsizetype) {}
    bool EndRow(qsizetype, qsizetype) { return true; }
    void EndText() {
        Fields.append({FieldStart, Size});
        if (Size > FieldStart) {
            Reserve(1);
            Text[Size++] = u'\0';
        }
        FieldStart = Size;
    }
    void MakeRow(TCSVRow& row) {
        // Only the fields that have text share it: an empty field is a null string.
        row.resize(Fields.size());
        int shared = 0;
        for (const auto& [start, end] : Fields)
            shared += end > start;
        if (shared == 0)
            return;
        // The block's one reference becomes one for each field that shares it, set at once.
        QString::DataPointer& owner = Block.data_ptr();
        auto* const header = owner.d_ptr();
        header->ref_.storeRelaxed(shared);
        owner.d = nullptr;
        owner.ptr = nullptr;
        owner.size = 0;
        QString* field = row.data();
        for (const auto& [start, end] : Fields) {
            if (end > start)
                *field = QString(QString::DataPointer(header, Text + start, end - start));
            ++field;
        }
    }
};

// The first of the bytes from k to end that is a, b or c, or end; bytes up to limit may be read.
qsizetype FindAny(const unsigned char* text, qsizetype k, qsizetype end, qsizetype limit, unsigned char a,
                  unsigned char b, unsigned char c) {
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(char(a));
    const __m128i vb = _mm_set1_epi8(char(b));
    const __m128i vc = _mm_set1_epi8(char(c));
    const auto hits = [&](qsizetype at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        return unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)), _mm_cmpeq_epi8(x, vc))));
    };
    while (end - k >= 16) {
        if (const unsigned h = hits(k))
            return k + __builtin_ctz(h);
        k += 16;
    }
    if (k < end && limit - k >= 16) {
        // The last few bytes, in one block that reaches past them.
        const unsigned h = hits(k) & ((1u << (end - k)) - 1);
        return h ? k + __builtin_ctz(h) : end;
    }
#endif
    for (; k < end; ++k)
        if (text[k] == a || text[k] == b || text[k] == c)
            return k;
    return end;
}

// The text of a quoted field whose bytes from to to lie between its opening and its closing
// quote q, each doubled quote being one quote. False, and nothing added, when the parse is
// needed: a quote stands alone in between (it closes the field, or the field was never quoted),
// the quotes are all there is (one run of them, which opens nothing when even), a line break is
// there in a file read as lines (it becomes CR LF), or a doubled quote is there when pairs are
// not allowed (a closing run at the very end of a text not read as lines adds no quote).
bool AppendQuotedText(TByteRowBuilder& builder, const unsigned char* text, qsizetype from, qsizetype to,
                      qsizetype len, unsigned char q, bool asLines, bool pairsAllowed) {
    if (from < to && text[from] == q) {
        qsizetype k = from;
        while (k < to && text[k] == q)
            ++k;
        if (k == to)
            return false;
    }
    const qsizetype size = builder.Size;
    const unsigned char cr = asLines ? '\r' : q;
    const unsigned char lf = asLines ? '\n' : q;
    for (qsizetype k = from;;) {
        const qsizetype j = FindAny(text, k, to, len, q, cr, lf);
        if (j == to) {
            builder.Append(text + k, to - k);
            return true;
        }
        if (!pairsAllowed || text[j] != q || j + 1 >= to || text[j + 1] != q) {
            builder.Size = size;
            return false;
        }
        builder.Append(text + k, j + 1 - k);
        k = j + 2;
    }
}

// The quoted-index lists of a large file grow to megabytes. Each larger buffer is offered for
// huge pages before the entries are copied into it, as the file's bytes are (AdviseHugePages).
void AppendIndices(QList<int>& list, const int* indices, qsizetype n) {
    if (n == 0)
        return;
    const qsizetype size = list.size();
    if (size + n > list.capacity()) {
        QList<int> larger;
        larger.reserve(std::max({qsizetype(256), list.capacity() * 2, size + n}));
        AdviseHugePages(larger.data(), larger.capacity() * qsizetype(sizeof(int)));
        larger.append(list);
        list.swap(larger);
    }
    list.resize(size + n);
    std::memcpy(list.data() + size, indices, size_t(n) * sizeof(int));
}

void AppendIndex(QList<int>& list, int index) {
    AppendIndices(list, &index, 1);
}

bool QuotesAreAscii(const TQuoteCharSet& quotes) {
    for (char16_t c = 0x80; c < 0x100; ++c)
        if (quotes.Contains(c))
            return false;
    return true;
}

bool IsAscii(const char* data, qsizetype size) {
    unsigned char any = 0;
    for (qsizetype i = 0; i < size; ++i)
        any |= static_cast<unsigned char>(data[i]);
    return any < 0x80;
}

} // namespace

// Packs a text's fields into FData, with their lengths and rows.
struct TCSVReader::TPackSink {
    static constexpr bool WantsText = true;
    static constexpr bool OneField = false;
    TCSVReader& R;
    TPackedRow Row{0, 0, 0};
    qsizetype FieldStart = 0; // where the field being read begins in FData

    bool FieldEmpty() const { return R.FData.size() == FieldStart; }
    void Append(const char16_t* p, qsizetype n) { R.FData.append(reinterpret_cast<const QChar*>(p), n); }
    void AppendCrLf() { R.FData.append(u"\r\n"); }
    void QuoteOpened() {
        AppendIndex(R.FCount == 0 ? R.FHeaderQuatedIndexList : R.FQuatedIndexList, Row.FieldCount);
    }
    void EndField(qsizetype) {
        if (Row.FieldCount >= R.FMaxFieldCount)
            RaiseFieldCountOver(R.FMaxFieldCount, R.FCount + 1, Row.FieldCount + 1);
        const qsizetype n = R.FData.size() - FieldStart;
        if (n > qsizetype(UINT32_MAX))
            throw ECSVError(
                QStringLiteral("field too long. Row:%1 Col:%2").arg(R.FCount + 1).arg(Row.FieldCount + 1));
        R.FFieldLengths.push_back(uint32_t(n));
        ++Row.FieldCount;
        FieldStart = R.FData.size();
    }
    bool EndRow(qsizetype at, qsizetype) {
        EndField(at);
        if (R.FCount == R.FCapacity)
            R.Grow();
        R.FPacked.push_back(Row);
        R.FRows.push_back(PackedRow | uint32_t(R.FPacked.size() - 1));
        ++R.FCount;
        Row = TPackedRow{R.FData.size(), qsizetype(R.FFieldLengths.size()), 0};
        return false;
    }
};

// Finds a file's rows in its bytes: where each starts, how long each field's bytes are (which
// also counts the fields, for the field limit) and which fields are quoted. The fields' text is
// made only when a row is asked for.
struct TCSVReader::TByteScanSink {
    static constexpr bool WantsText = false;
    static constexpr bool OneField = false;
    TCSVReader& R;
    qsizetype RowStart = 0;
    qsizetype FieldStart = 0;
    int FieldCount = 0;
    bool HasText = false;

    bool FieldEmpty() const { return !HasText; }
    void Append(const unsigned char*, qsizetype n) { HasText = HasText || n > 0; }
    void AppendCrLf() { HasText = true; }
    // The body's quoted fields are added to their list a batch at a time (Flush).
    int Pending[1024]; // left uninitialized: written before it is read
    int PendingCount = 0;

    explicit TByteScanSink(TCSVReader& reader) : R(reader) {}

    void QuoteOpened() {
        if (R.FCount == 0) {
            AppendIndex(R.FHeaderQuatedIndexList, FieldCount);
            return;
        }
        if (PendingCount == int(std::size(Pending)))
            Flush();
        Pending[PendingCount++] = FieldCount;
    }
    void Flush() {
        AppendIndices(R.FQuatedIndexList, Pending, PendingCount);
        PendingCount = 0;
    }
    void EndField(qsizetype at) {
        if (FieldCount >= R.FMaxFieldCount)
            RaiseFieldCountOver(R.FMaxFieldCount, R.FCount + 1, FieldCount + 1);
        const qsizetype size = at - FieldStart;
        if (size >= LongField) {
            R.FFieldSizes.push_back(LongField);
            R.FLongFields.push_back({uint32_t(R.FFieldSizes.size() - 1), uint32_t(size)});
        } else {
            R.FFieldSizes.push_back(uint8_t(size));
        }
        ++FieldCount;
        HasText = false;
        FieldStart = at + 1;
    }
    bool EndRow(qsizetype at, qsizetype next) {
        EndField(at);
        if (R.FCount == R.FCapacity)
            R.Grow();
        R.FRows.push_back(uint32_t(R.FByteRowStart.size()));
        R.FByteRowStart.push_back(uint32_t(RowStart));
        R.FByteRowField.push_back(uint32_t(R.FFieldSizes.size()));
        ++R.FCount;
        RowStart = next;
        FieldStart = next;
        FieldCount = 0;
        return false;
    }
};

void TCSVReader::LoadFromFile(const QString& FileName, const TEncoding& Encoding) {
    // A delimiter that is a line-end character separates fields: reading such a file as lines
    // would turn every delimiter into a line break, so its text is parsed as it stands.
    const bool asLines = FDelimiter != u'\r' && FDelimiter != u'\n';
    QByteArray bytes;
    QString text;
    try {
        bytes = ReadFileBytes(FileName);
        if (LoadBytes(bytes, Encoding, asLines))
            return;
        text = DecodeText(bytes, Encoding);
        bytes = QByteArray();
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    // Read as lines and joined with CR LF after every line, as the program's string lists do; the
    // parse applies that as it goes instead of copying the text first.
    try {
        ParseText(text, asLines);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
}

bool TCSVReader::LoadBytes(const QByteArray& Bytes, const TEncoding& Encoding, bool asLines) {
    // The encoding and the byte-order mark DecodeText would take.
    TEncoding encoding = Encoding;
    qsizetype start = 0;
    if (encoding.IsNull()) {
        encoding = TEncoding::ANSI();
        start = TEncoding::DetectBom(Bytes, encoding);
    } else {
        const QByteArray bom = encoding.Preamble();
        if (!bom.isEmpty() && Bytes.startsWith(bom))
            start = bom.size();
    }
    const int codePage = encoding.CodePage();
    if ((codePage != 65001 && codePage != 20127) || FDelimiter.unicode() >= 0x80 ||
        !QuotesAreAscii(FQuoteChar))
        return false;
    const char* data = Bytes.constData() + start;
    const qsizetype len = Bytes.size() - start;
    if (len > qsizetype(PackedRow - 1))
        return false;
    // Bytes the decoder would refuse (or, for ASCII, read as anything but themselves) take the
    // decoding path, which reports them.
    if (codePage == 65001 ? !IsWellFormedUtf8(data, len) : !IsAscii(data, len))
        return false;

    Clear();
    FBytes = Bytes;
    FBytesStart = start;
    FBytesDelimiter = FDelimiter.unicode();
    FBytesQuoteChar = FQuoteChar;
    FBytesAsLines = asLines;
    // Room for a field every 16 bytes and a row every 128, which covers most files without the
    // lists being copied as they grow; room not written to takes no memory.
    FFieldSizes.reserve(size_t(len / 16 + 1));
    FByteRowStart.reserve(size_t(len / 128 + 1));
    FByteRowField.reserve(size_t(len / 128 + 2));
    FByteRowField.push_back(0);
    TByteScanSink sink(*this);
    try {
        Parse(reinterpret_cast<const unsigned char*>(data), len, 0, asLines, FBytesDelimiter, FBytesQuoteChar,
              sink);
    } catch (...) {
        // The quoted fields found before the error stay listed, as the rows read before it stay.
        sink.Flush();
        throw;
    }
    sink.Flush();
    return true;
}

void TCSVReader::LoadFromText(const QString& inText) {
    try {
        ParseText(inText, false);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
}

void TCSVReader::CheckIndex(int Index) const {
    if (Index < 0 || Index >= FCount)
        throw ECSVError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(Index));
}

TCSVRow TCSVReader::Rows(int Index) const {
    CheckIndex(Index);
    const uint32_t entry = FRows[size_t(Index)];
    TCSVRow row;
    if (entry & PackedRow) {
        const TPackedRow& ref = FPacked[size_t(entry & ~PackedRow)];
        row.reserve(ref.FieldCount);
        const QChar* data = FData.constData() + ref.DataStart;
        for (int f = 0; f < ref.FieldCount; ++f) {
            const uint32_t n = FFieldLengths[size_t(ref.FirstField + f)];
            row.append(n ? QString(data, qsizetype(n)) : QString());
            data += n;
        }
        return row;
    }
    // The bytes were found well-formed when loaded, and every field starts and ends at an ASCII
    // byte, so decoding a field alone reads what decoding the whole text would. A leading U+FEFF
    // is kept, as the whole text's decoding keeps it after the byte-order mark.
    const auto* text = reinterpret_cast<const unsigned char*>(FBytes.constData()) + FBytesStart;
    const qsizetype len = FBytes.size() - FBytesStart;
    const size_t byteRow = entry;
    const size_t firstField = FByteRowField[byteRow];
    const size_t fieldCount = FByteRowField[byteRow + 1] - firstField;
    // Each field's size first, for the room the row's text takes.
    QVarLengthArray<qsizetype, 64> sizes(static_cast<qsizetype>(fieldCount));
    qsizetype bytes = 0;
    for (size_t k = 0; k < fieldCount; ++k) {
        const size_t f = firstField + k;
        qsizetype size = FFieldSizes[f];
        if (size == LongField)
            size = std::lower_bound(
                       FLongFields.begin(), FLongFields.end(), uint32_t(f),
                       [](const std::pair<uint32_t, uint32_t>& e, uint32_t i) { return e.first < i; })
                       ->second;
        sizes[qsizetype(k)] = size;
        bytes += size;
    }
    TByteRowBuilder builder(text + len, bytes + qsizetype(fieldCount));
    qsizetype start = FByteRowStart[byteRow];
    for (const qsizetype size : sizes) {
        const qsizetype end = start + size;
        if (size > 0) {
            const unsigned char first = text[start];
            if (!FBytesQuoteChar.Contains(char16_t(first))) {
                // Unquoted: the field is its bytes.
                builder.Append(text + start, size);
            } else if (size >= 2 && text[end - 1] == first &&
                       AppendQuotedText(builder, text, start + 1, end - 1, len, first, FBytesAsLines,
                                        FBytesAsLines || end < len)) {
                // Quoted: what lies between the quotes, doubled quotes undone.
            } else {
                Parse(text, len, start, FBytesAsLines, FBytesDelimiter, FBytesQuoteChar, builder);
            }
        }
        builder.EndText();
        start = end + 1;
    }
    builder.MakeRow(row);
    return row;
}

void TCSVReader::SetRows(int Index, const TCSVRow& Row) {
    CheckIndex(Index);
    if (FCount == FCapacity)
        Grow();
    FPacked.push_back(PackRow(Row));
    FRows.insert(FRows.begin() + Index, PackedRow | uint32_t(FPacked.size() - 1));
    ++FCount;
}

TCSVReader::TPackedRow TCSVReader::PackRow(const TCSVRow& Row) {
    TPackedRow ref{FData.size(), qsizetype(FFieldLengths.size()), int(Row.size())};
    for (const QString& field : Row) {
        FData.append(field);
        FFieldLengths.push_back(uint32_t(field.size()));
    }
    return ref;
}

void TCSVReader::Grow() {
    int delta;
    if (FCapacity <= 32)
        delta = 16;
    else if (FCapacity < 125)
        delta = 32;
    else if (FCapacity < 1024)
        delta = FCapacity / 2;
    else
        delta = FCapacity;
    FCapacity += delta;
    // Advised for huge pages before the rows are copied in, like the quoted-index lists.
    std::vector<uint32_t> larger;
    larger.reserve(size_t(FCapacity));
    if (larger.data())
        AdviseHugePages(larger.data(), qsizetype(larger.capacity() * sizeof(uint32_t)));
    larger.assign(FRows.begin(), FRows.end());
    FRows.swap(larger);
}

void TCSVReader::ParseText(const QString& inText, bool asLines) {
    Clear();
    // The fields' text rarely grows past the source's: one allocation for the whole load.
    FData.reserve(inText.size());
    TPackSink sink{*this};
    Parse(reinterpret_cast<const char16_t*>(inText.utf16()), inText.size(), 0, asLines, FDelimiter.unicode(),
          FQuoteChar, sink);
}
