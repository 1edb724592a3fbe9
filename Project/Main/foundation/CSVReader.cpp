#include "Project/Main/foundation/CSVReader.h"

#include "Platform/Text/TextLines.h"

TCSVReader::TCSVReader() = default;

void TCSVReader::Clear() {
    FRows = TCSVRows();
    FCount = 0;
    FCapacity = 0;
}

void TCSVReader::LoadFromFile(const QString& FileName, const TEncoding& Encoding) {
    const QByteArray bytes = ReadFileBytes(FileName);
    LoadFromText(NormalizeLineBreaks(DecodeText(bytes, Encoding)));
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

void TCSVReader::LoadFromText(const QString& inText) {
    Clear();
    const QChar* text = inText.constData();
    const qsizetype len = inText.size();

    TCSVRow row;
    QString field;
    bool inQuotes = false;
    QChar closeQuote;
    bool rowInProgress = false;

    auto storeField = [&]() {
        if (row.size() >= FMaxFieldCount)
            throw ECSVError(QStringLiteral("field count over %1. Row:%2 Col:%3")
                                .arg(FMaxFieldCount)
                                .arg(FCount + 1)
                                .arg(row.size() + 1));
        row.append(field);
        field.resize(0);
    };
    auto endRow = [&]() {
        storeField();
        AddRow(std::move(row));
        row = TCSVRow();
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
                    field.append(QString(n / 2, c));
                    if (n % 2 == 1)
                        inQuotes = false;
                }
                i += n;
            } else {
                // Everything up to the next closing quote belongs to the field.
                qsizetype j = i + 1;
                while (j < len && text[j] != closeQuote)
                    ++j;
                field.append(text + i, j - i);
                i = j;
            }
            continue;
        }
        if (field.isEmpty() && FQuoteChar.Contains(c)) {
            const qsizetype n = runLength(i, c);
            const qsizetype after = i + n;
            if (n == 2 && (after >= len - 1 || text[after] == FDelimiter || text[after] == u'\r' ||
                           text[after] == u'\n')) {
                // An empty quoted field: nothing is added.
                i = after;
                continue;
            }
            field.append(QString(n / 2, c));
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
            qsizetype j = i + 1;
            while (j < len) {
                const QChar d = text[j];
                if (d == FDelimiter || d == u'\r' || d == u'\n')
                    break;
                ++j;
            }
            field.append(text + i, j - i);
            i = j;
        }
    }
    if (rowInProgress || inQuotes)
        endRow();
}
