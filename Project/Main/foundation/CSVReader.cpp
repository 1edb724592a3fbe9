#include "Project/Main/foundation/CSVReader.h"

#include "Platform/Core/SafeFile.h"
#include "Platform/Text/TextLines.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TCSVReader::TCSVReader() = default;

void TCSVReader::Clear() {
    FData = QString();
    std::vector<uint32_t>().swap(FFieldLengths);
    std::vector<TPackedRow>().swap(FPacked);
    std::vector<uint32_t>().swap(FRows);
    FBytes = QByteArray();
    FBytesStart = 0;
    FBytesFieldsHint = 0;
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

// Where an unquoted run of text ends: at the next delimiter, CR or LF, or at len.
template <class Ch> qsizetype OrdinaryRunEnd(const Ch* text, qsizetype j, qsizetype len, char16_t delimiter) {
    while (j < len) {
        const char16_t d = text[j];
        if (d == delimiter || d == u'\r' || d == u'\n')
            break;
        ++j;
    }
    return j;
}

// Bytes are looked at sixteen at a time; the delimiter is an ASCII character here.
qsizetype OrdinaryRunEnd(const unsigned char* text, qsizetype j, qsizetype len, char16_t delimiter) {
#if defined(__SSE2__)
    const __m128i delim = _mm_set1_epi8(char(delimiter));
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (len - j >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j));
        const int hits = _mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(x, delim), _mm_cmpeq_epi8(x, cr)), _mm_cmpeq_epi8(x, lf)));
        if (hits != 0)
            return j + __builtin_ctz(unsigned(hits));
        j += 16;
    }
#endif
    while (j < len) {
        const unsigned char d = text[j];
        if (d == delimiter || d == '\r' || d == '\n')
            break;
        ++j;
    }
    return j;
}

// Where quoted text ends: at the next closing quote character, or at len.
template <class Ch> qsizetype QuotedRunEnd(const Ch* text, qsizetype j, qsizetype len, char16_t quote) {
    while (j < len && text[j] != quote)
        ++j;
    return j;
}

qsizetype QuotedRunEnd(const unsigned char* text, qsizetype j, qsizetype len, char16_t quote) {
    if (j >= len)
        return len;
    const void* hit = std::memchr(text + j, int(quote), size_t(len - j));
    return hit ? static_cast<const unsigned char*>(hit) - text : len;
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
    for (qsizetype k = from; k < end; ++k) {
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
//   EndField()        the field is complete;
//   EndRow(next)      the row is complete and the next one starts at next; true stops the parse.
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
                const qsizetype j = QuotedRunEnd(text, i + 1, len, closeQuote);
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
            sink.EndField();
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            ++i;
            if (c == u'\r' && i < len && text[i] == u'\n')
                ++i;
            if (sink.EndRow(i))
                return;
            rowInProgress = false;
        } else {
            // An ordinary run: up to the next delimiter or line break.
            const qsizetype j = OrdinaryRunEnd(text, i + 1, len, delimiter);
            sink.Append(text + i, j - i);
            i = j;
        }
    }
    if (inQuotes && virtualBreak)
        sink.AppendCrLf();
    if (rowInProgress || inQuotes)
        sink.EndRow(len);
}

// The UTF-16 text of bytes that are well-formed UTF-8 (the load checked them, and a field starts
// and ends at an ASCII byte, so it holds whole characters). A leading U+FEFF is text and kept.
// Runs of ASCII are widened sixteen bytes at a time.
QString DecodeWellFormedUtf8(const unsigned char* p, qsizetype n) {
    // Never more UTF-16 units than bytes.
    QString out(n, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    char16_t* const start = o;
    const unsigned char* const end = p + n;
    while (p < end) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (end - p >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const int high = _mm_movemask_epi8(x);
            if (high != 0) {
                const int ascii = __builtin_ctz(unsigned(high));
                for (int k = 0; k < ascii; ++k)
                    o[k] = p[k];
                o += ascii;
                p += ascii;
                break;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(x, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(x, zero));
            o += 16;
            p += 16;
        }
        if (p >= end)
            break;
#endif
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = char16_t(c);
            p += 1;
        } else if (c < 0xE0) {
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c < 0xF0) {
            *o++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            const char32_t u =
                (((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
            *o++ = QChar::highSurrogate(u);
            *o++ = QChar::lowSurrogate(u);
            p += 4;
        }
    }
    out.resize(o - start);
    return out;
}

// Collects one row of a file's bytes as strings. A field's text is usually one stretch of the
// bytes and is decoded from there; only a field with doubled quotes or added line breaks is put
// together first.
struct TByteRowSink {
    static constexpr bool WantsText = true;
    TCSVRow& Row;
    const unsigned char* SpanStart = nullptr;
    qsizetype SpanLength = 0;
    QByteArray Joined;
    bool UseJoined = false;

    bool FieldEmpty() const { return SpanLength == 0 && !UseJoined; }
    void Append(const unsigned char* p, qsizetype n) {
        if (n == 0)
            return;
        if (!UseJoined) {
            if (SpanLength == 0) {
                SpanStart = p;
                SpanLength = n;
                return;
            }
            if (SpanStart + SpanLength == p) {
                SpanLength += n;
                return;
            }
            StartJoining();
        }
        Joined.append(reinterpret_cast<const char*>(p), n);
    }
    void AppendCrLf() {
        if (!UseJoined)
            StartJoining();
        Joined.append("\r\n", 2);
    }
    void StartJoining() {
        Joined.resize(0);
        Joined.append(reinterpret_cast<const char*>(SpanStart), SpanLength);
        UseJoined = true;
    }
    void QuoteOpened() {}
    void EndField() {
        const QByteArrayView bytes =
            UseJoined ? QByteArrayView(Joined)
                      : QByteArrayView(reinterpret_cast<const char*>(SpanStart), SpanLength);
        if (bytes.isEmpty())
            Row.append(QString());
        else
            Row.append(
                DecodeWellFormedUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        SpanLength = 0;
        UseJoined = false;
    }
    bool EndRow(qsizetype) {
        EndField();
        return true;
    }
};

// The quoted-index lists of a large file grow to megabytes. Each larger buffer is offered for
// huge pages before the entries are copied into it, as the file's bytes are (AdviseHugePages).
void AppendIndex(QList<int>& list, int index) {
    if (list.size() == list.capacity()) {
        QList<int> larger;
        larger.reserve(std::max<qsizetype>(256, list.capacity() * 2));
        AdviseHugePages(larger.data(), larger.capacity() * qsizetype(sizeof(int)));
        larger.append(list);
        list.swap(larger);
    }
    list.append(index);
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
    TCSVReader& R;
    TPackedRow Row{0, 0, 0};
    qsizetype FieldStart = 0; // where the field being read begins in FData

    bool FieldEmpty() const { return R.FData.size() == FieldStart; }
    void Append(const char16_t* p, qsizetype n) { R.FData.append(reinterpret_cast<const QChar*>(p), n); }
    void AppendCrLf() { R.FData.append(u"\r\n"); }
    void QuoteOpened() {
        AppendIndex(R.FCount == 0 ? R.FHeaderQuatedIndexList : R.FQuatedIndexList, Row.FieldCount);
    }
    void EndField() {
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
    bool EndRow(qsizetype) {
        EndField();
        if (R.FCount == R.FCapacity)
            R.Grow();
        R.FPacked.push_back(Row);
        R.FRows.push_back(PackedRow | uint32_t(R.FPacked.size() - 1));
        ++R.FCount;
        Row = TPackedRow{R.FData.size(), qsizetype(R.FFieldLengths.size()), 0};
        return false;
    }
};

// Finds a file's rows in its bytes: where each starts and how many fields it has (for the field
// limit), and which fields are quoted. The fields' text is made only when a row is asked for.
struct TCSVReader::TByteScanSink {
    static constexpr bool WantsText = false;
    TCSVReader& R;
    qsizetype RowStart = 0;
    int FieldCount = 0;
    bool HasText = false;

    bool FieldEmpty() const { return !HasText; }
    void Append(const unsigned char*, qsizetype n) { HasText = HasText || n > 0; }
    void AppendCrLf() { HasText = true; }
    void QuoteOpened() {
        AppendIndex(R.FCount == 0 ? R.FHeaderQuatedIndexList : R.FQuatedIndexList, FieldCount);
    }
    void EndField() {
        if (FieldCount >= R.FMaxFieldCount)
            RaiseFieldCountOver(R.FMaxFieldCount, R.FCount + 1, FieldCount + 1);
        ++FieldCount;
        HasText = false;
    }
    bool EndRow(qsizetype next) {
        EndField();
        if (R.FCount == R.FCapacity)
            R.Grow();
        R.FRows.push_back(uint32_t(RowStart));
        if (R.FCount == 0)
            R.FBytesFieldsHint = FieldCount;
        ++R.FCount;
        RowStart = next;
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
    TByteScanSink sink{*this};
    Parse(reinterpret_cast<const unsigned char*>(data), len, 0, asLines, FBytesDelimiter, FBytesQuoteChar,
          sink);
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
    row.reserve(FBytesFieldsHint);
    TByteRowSink sink{row, nullptr, 0, QByteArray(), false};
    const auto* text = reinterpret_cast<const unsigned char*>(FBytes.constData()) + FBytesStart;
    Parse(text, FBytes.size() - FBytesStart, qsizetype(entry), FBytesAsLines, FBytesDelimiter,
          FBytesQuoteChar, sink);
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
