#include "Project/Main/foundation/CSVReader.h"

#include "Platform/Text/TextLines.h"

#include <new>

TCSVReader::TCSVReader() = default;

void TCSVReader::Clear() {
    FData = QString();
    std::vector<uint32_t>().swap(FFieldLengths);
    std::vector<TRowRef>().swap(FRows);
    FCount = 0;
    FCapacity = 0;
}

namespace {

[[noreturn]] void RaiseOutOfMemory() {
    throw ECSVError(QStringLiteral("メモリが足りないため CSV を読み込めません。"));
}

} // namespace

void TCSVReader::LoadFromFile(const QString& FileName, const TEncoding& Encoding) {
    QString text;
    try {
        text = DecodeText(ReadFileBytes(FileName), Encoding);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    // Read as lines and joined with CR LF after every line, as the program's string lists do; the
    // parse applies that as it goes instead of copying the text first.
    try {
        ParseText(text, true);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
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
    const TRowRef& ref = FRows[size_t(Index)];
    TCSVRow row;
    row.reserve(ref.FieldCount);
    const QChar* data = FData.constData() + ref.DataStart;
    for (int f = 0; f < ref.FieldCount; ++f) {
        const uint32_t n = FFieldLengths[size_t(ref.FirstField + f)];
        row.append(n ? QString(data, qsizetype(n)) : QString());
        data += n;
    }
    return row;
}

void TCSVReader::SetRows(int Index, const TCSVRow& Row) {
    CheckIndex(Index);
    if (FCount == FCapacity)
        Grow();
    FRows.insert(FRows.begin() + Index, PackRow(Row));
    ++FCount;
}

TCSVReader::TRowRef TCSVReader::PackRow(const TCSVRow& Row) {
    TRowRef ref{FData.size(), qsizetype(FFieldLengths.size()), int(Row.size())};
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
    FRows.reserve(size_t(FCapacity));
}

void TCSVReader::ParseText(const QString& inText, bool asLines) {
    Clear();
    const QChar* text = inText.constData();
    const qsizetype len = inText.size();
    // asLines: parse the text as if every CR, LF and CR LF were CR LF and a final line break were
    // there when missing (NormalizeLineBreaks). Outside quotes every form ends a row alike, so only
    // the quoted fields' text and the end of the text differ.
    const bool virtualBreak = asLines && len > 0 && text[len - 1] != u'\r' && text[len - 1] != u'\n';
    const qsizetype lenEff = virtualBreak ? len + 2 : len;
    // The fields' text rarely grows past the source's: one allocation for the whole load.
    FData.reserve(len);

    bool inQuotes = false;
    QChar closeQuote;
    bool rowInProgress = false;
    TRowRef row{0, 0, 0};
    qsizetype fieldStart = 0; // where the field being read begins in FData

    const auto appendText = [&](qsizetype from, qsizetype n) { FData.append(text + from, n); };
    // Quoted text: with asLines a CR or LF that is not half of a CR LF becomes CR LF.
    const auto appendQuoted = [&](qsizetype from, qsizetype n) {
        if (!asLines) {
            appendText(from, n);
            return;
        }
        qsizetype start = from;
        const qsizetype end = from + n;
        for (qsizetype k = from; k < end; ++k) {
            const char16_t ch = text[k].unicode();
            if (ch == u'\r' && (k + 1 >= len || text[k + 1] != u'\n')) {
                appendText(start, k + 1 - start);
                FData.append(u'\n');
                start = k + 1;
            } else if (ch == u'\n' && (k == 0 || text[k - 1] != u'\r')) {
                appendText(start, k - start);
                FData.append(u'\r');
                start = k;
            }
        }
        appendText(start, end - start);
    };
    const auto storeField = [&]() {
        if (row.FieldCount >= FMaxFieldCount)
            throw ECSVError(QStringLiteral("field count over %1. Row:%2 Col:%3")
                                .arg(FMaxFieldCount)
                                .arg(FCount + 1)
                                .arg(row.FieldCount + 1));
        const qsizetype n = FData.size() - fieldStart;
        if (n > qsizetype(UINT32_MAX))
            throw ECSVError(
                QStringLiteral("field too long. Row:%1 Col:%2").arg(FCount + 1).arg(row.FieldCount + 1));
        FFieldLengths.push_back(uint32_t(n));
        ++row.FieldCount;
        fieldStart = FData.size();
    };
    const auto endRow = [&]() {
        storeField();
        if (FCount == FCapacity)
            Grow();
        FRows.push_back(row);
        ++FCount;
        row = TRowRef{FData.size(), qsizetype(FFieldLengths.size()), 0};
        rowInProgress = false;
    };
    const auto runLength = [&](qsizetype from, QChar q) {
        qsizetype j = from;
        while (j < len && text[j] == q)
            ++j;
        return j - from;
    };

    const char16_t delimiter = FDelimiter.unicode();
    qsizetype i = 0;
    while (i < len) {
        rowInProgress = true;
        const QChar c = text[i];
        if (inQuotes) {
            if (c == closeQuote) {
                const qsizetype n = runLength(i, c);
                if (i + n < lenEff) {
                    // n div 2 literal quotes: the run's own characters are those quotes.
                    appendText(i, n / 2);
                    if (n % 2 == 1)
                        inQuotes = false;
                }
                i += n;
            } else {
                // Everything up to the next closing quote belongs to the field.
                const char16_t q = closeQuote.unicode();
                qsizetype j = i + 1;
                while (j < len && text[j].unicode() != q)
                    ++j;
                appendQuoted(i, j - i);
                i = j;
            }
            continue;
        }
        if (FData.size() == fieldStart && FQuoteChar.Contains(c)) {
            const qsizetype n = runLength(i, c);
            const qsizetype after = i + n;
            if (n == 2 && (after >= lenEff - 1 || after == len || text[after] == FDelimiter ||
                           text[after] == u'\r' || text[after] == u'\n')) {
                // An empty quoted field: nothing is added.
                i = after;
                continue;
            }
            appendText(i, n / 2);
            if (n % 2 == 1) {
                inQuotes = true;
                closeQuote = c;
                (FCount == 0 ? FHeaderQuatedIndexList : FQuatedIndexList).append(row.FieldCount);
            }
            i = after;
            continue;
        }
        if (c.unicode() == delimiter) {
            storeField();
            ++i;
        } else if (c == u'\r') {
            endRow();
            ++i;
            if (i < len && text[i] == u'\n')
                ++i;
        } else if (c == u'\n') {
            endRow();
            ++i;
        } else {
            // An ordinary run: up to the next delimiter or line break.
            qsizetype j = i + 1;
            while (j < len) {
                const char16_t d = text[j].unicode();
                if (d == delimiter || d == u'\r' || d == u'\n')
                    break;
                ++j;
            }
            appendText(i, j - i);
            i = j;
        }
    }
    if (inQuotes && virtualBreak)
        FData.append(u"\r\n");
    if (rowInProgress || inQuotes)
        endRow();
}
