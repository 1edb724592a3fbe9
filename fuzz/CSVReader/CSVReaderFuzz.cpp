// CSV files and pasted text arrive from outside. The first byte picks the reader's options; the
// rest is read the way a file of unknown encoding is: detected, decoded, then parsed. Text without
// quote characters must come back unchanged when its rows are joined again.
#include "Platform/Text/TextLines.h"
#include "Project/Main/foundation/CSVReader.h"
#include "Project/Main/foundation/EncodingList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
