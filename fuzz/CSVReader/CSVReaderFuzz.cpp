// CSV files and pasted text arrive from outside. The first byte picks the reader's options; the
// rest is read the way a file of unknown encoding is: detected, decoded, then parsed. Text without
// quote characters must come back unchanged when its rows are joined again. The same bytes read
// as a file (parsed as bytes when they are UTF-8) must give what their decoded text read as lines
// gives, or the same decoding error.
#include "Platform/Text/TextLines.h"
#include "Project/Main/foundation/CSVReader.h"
#include "Project/Main/foundation/EncodingList.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

struct Outcome {
    QList<TCSVRow> Rows;
    QList<int> Quoted;
    QList<int> HeaderQuoted;
    QString Error;
    bool operator==(const Outcome&) const = default;
};

template <class Load> Outcome LoadWith(TCSVReader& reader, Load&& load) {
    Outcome outcome;
    try {
        load();
    } catch (const Exception& e) {
        outcome.Error = e.Message();
    }
    for (int i = 0; i < reader.Count(); ++i)
        outcome.Rows.append(reader.Rows(i));
    outcome.Quoted = reader.QuatedIndexList();
    outcome.HeaderQuoted = reader.HeaderQuatedIndexList();
    return outcome;
}

void CompareFileWithText(const QByteArray& bytes, const TEncoding& encoding, QChar delimiter,
                         const TQuoteCharSet& quotes, int maxFields) {
    static const QString path =
        QDir::temp().filePath(QStringLiteral("orvanta-csv-fuzz-%1.csv").arg(qint64(::getpid())));
    QFile::remove(path);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return;
    }
    const auto configure = [&](TCSVReader& reader) {
        reader.SetDelimiter(delimiter);
        reader.SetQuoteChar(quotes);
        reader.SetMaxFieldCount(maxFields);
    };
    QString text;
    QString decodeError;
    try {
        text = DecodeText(bytes, encoding);
    } catch (const EEncodingError& e) {
        decodeError = e.Message();
    }
    TCSVReader fromFile;
    configure(fromFile);
    const Outcome file = LoadWith(fromFile, [&] { fromFile.LoadFromFile(path, encoding); });
    QFile::remove(path);
    if (!decodeError.isEmpty()) {
        if (file.Error != decodeError || !file.Rows.isEmpty())
            std::abort();
        return;
    }
    TCSVReader fromLines;
    configure(fromLines);
    const Outcome lines = LoadWith(fromLines, [&] { fromLines.LoadFromText(NormalizeLineBreaks(text)); });
    if (!(file == lines))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    TEncoding encoding =
        DetectEncoding(bytes.left(DetectSampleSize), nullptr, bytes.size() > DetectSampleSize);
    QString text;
    try {
        text = DecodeText(bytes, encoding, nullptr, false);
    } catch (const Exception&) {
        return 0;
    }

    TCSVReader reader;
    const QChar delimiter = (options & 1) ? QChar(u'\t') : QChar(u',');
    reader.SetDelimiter(delimiter);
    TQuoteCharSet quotes;
    switch ((options >> 1) & 3) {
    case 0:
        quotes = TQuoteCharSet{u'\0'};
        break;
    case 1:
        quotes = TQuoteCharSet{u'\''};
        break;
    case 2:
        quotes = TQuoteCharSet{u'"'};
        break;
    default:
        quotes = TQuoteCharSet{u'"', u'\''};
        break;
    }
    reader.SetQuoteChar(quotes);
    reader.SetMaxFieldCount((options & 8) ? 4 : 256);
    CompareFileWithText(bytes, encoding, delimiter, quotes, reader.MaxFieldCount());
    try {
        reader.LoadFromText(text);
    } catch (const ECSVError&) {
        return 0;
    }

    bool quoted = false;
    for (QChar c : text)
        quoted = quoted || quotes.Contains(c);
    if (!quoted) {
        QStringList lines;
        for (int i = 0; i < reader.Count(); ++i)
            lines.append(reader.Rows(i).join(delimiter));
        if (JoinLines(lines) != JoinLines(SplitLines(text)))
            std::abort();
    }
    return 0;
}
