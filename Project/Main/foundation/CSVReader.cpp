#include "Project/Main/foundation/CSVReader.h"

#include "Platform/Text/TextLines.h"

#include <new>

TCSVReader::TCSVReader() = default;

void TCSVReader::Clear() {
    FRows = TCSVRows();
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
        // Read as lines and joined with CR LF after every line, as the program's string lists do.
        text = NormalizeLineBreaks(text);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    LoadFromText(text);
}

void TCSVReader::LoadFromText(const QString& inText) {
    try {
        ParseText(inText);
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
    return FRows[Index];
}

void TCSVReader::SetRows(int Index, const TCSVRow& Row) {
    CheckIndex(Index);
    if (FCount == FCapacity)
        Grow();
    FRows.insert(Index, Row);
    ++FCount;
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
    FRows.reserve(FCapacity);
}

void TCSVReader::AddRow(TCSVRow&& Row) {
    if (FCount == FCapacity)
        Grow();
    FRows.append(std::move(Row));
    ++FCount;
}

namespace {

// The text of the field being read. Most fields are one unbroken stretch of the source text (an
// unquoted field, or a quoted one without doubled quotes), so the field is kept as a range of the
// source until a second, separate piece arrives; only then are the pieces copied into a buffer.
class FieldText {
public:
    explicit FieldText(const QChar* base) : FBase(base) {}

    bool IsEmpty() const { return FUseBuffer ? FBuffer.isEmpty() : FLength == 0; }

    // Appends the source characters [from, from + n).
    void Append(qsizetype from, qsizetype n) {
        if (n == 0)
            return;
        if (!FUseBuffer) {
            if (FLength == 0) {
                FStart = from;
                FLength = n;
                return;
            }
            if (FStart + FLength == from) {
                FLength += n;
                return;
            }
            FBuffer = QString(FBase + FStart, FLength);
            FUseBuffer = true;
        }
        FBuffer.append(FBase + from, n);
    }

    QString Take() {
        QString result;
        if (FUseBuffer) {
            result = std::move(FBuffer);
            FBuffer = QString();
            FUseBuffer = false;
        } else if (FLength > 0) {
            result = QString(FBase + FStart, FLength);
        }
        FLength = 0;
        return result;
    }

private:
    const QChar* FBase;
    qsizetype FStart = 0;
    qsizetype FLength = 0;
    QString FBuffer;
    bool FUseBuffer = false;
};

} // namespace

void TCSVReader::ParseText(const QString& inText) {
    Clear();
    const QChar* text = inText.constData();
    const qsizetype len = inText.size();

    TCSVRow row;
    FieldText field(text);
    bool inQuotes = false;
    QChar closeQuote;
    bool rowInProgress = false;
    qsizetype lastRowSize = 0;

    auto storeField = [&]() {
        if (row.size() >= FMaxFieldCount)
            throw ECSVError(QStringLiteral("field count over %1. Row:%2 Col:%3")
                                .arg(FMaxFieldCount)
                                .arg(FCount + 1)
                                .arg(row.size() + 1));
        row.append(field.Take());
    };
    auto endRow = [&]() {
        storeField();
        lastRowSize = row.size();
        AddRow(std::move(row));
        row = TCSVRow();
        row.reserve(lastRowSize);
        rowInProgress = false;
    };
    auto runLength = [&](qsizetype from, QChar q) {
        qsizetype j = from;
        while (j < len && text[j] == q)
            ++j;
        return j - from;
    };

    qsizetype i = 0;
    while (i < len) {
        rowInProgress = true;
        const QChar c = text[i];
        if (inQuotes) {
            if (c == closeQuote) {
                const qsizetype n = runLength(i, c);
                if (i + n < len) {
                    // n div 2 literal quotes: the run's own characters are those quotes.
                    field.Append(i, n / 2);
                    if (n % 2 == 1)
                        inQuotes = false;
                }
                i += n;
            } else {
                // Everything up to the next closing quote belongs to the field.
                qsizetype j = i + 1;
                while (j < len && text[j] != closeQuote)
                    ++j;
                field.Append(i, j - i);
                i = j;
            }
            continue;
        }
        if (field.IsEmpty() && FQuoteChar.Contains(c)) {
            const qsizetype n = runLength(i, c);
            const qsizetype after = i + n;
            if (n == 2 && (after >= len - 1 || text[after] == FDelimiter || text[after] == u'\r' ||
                           text[after] == u'\n')) {
                // An empty quoted field: nothing is added.
                i = after;
                continue;
            }
            field.Append(i, n / 2);
            if (n % 2 == 1) {
                inQuotes = true;
                closeQuote = c;
                (FCount == 0 ? FHeaderQuatedIndexList : FQuatedIndexList).append(int(row.size()));
            }
            i = after;
            continue;
        }
        if (c == FDelimiter) {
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
            const QChar delimiter = FDelimiter;
            qsizetype j = i + 1;
            while (j < len) {
                const QChar d = text[j];
                if (d == delimiter || d == u'\r' || d == u'\n')
                    break;
                ++j;
            }
            field.Append(i, j - i);
            i = j;
        }
    }
    if (rowInProgress || inQuotes)
        endRow();
}
