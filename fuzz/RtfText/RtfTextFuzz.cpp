// RTF values arrive from databases. Any bytes read without a crash; an editable document written
// again reads back to the same document, and writing that gives the same bytes; a document that
// is not editable says why.
#include "Platform/Text/RtfText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TRtfReadResult read = ReadRtf(bytes);
    if (!read.IsRtf) {
        if (LooksLikeRtf(bytes))
            std::abort();
        return 0;
    }
    (void)read.Document.PlainText();
    if (!read.Editable) {
        if (read.Problem.isEmpty())
            std::abort();
        return 0;
    }
    const QByteArray written = WriteRtf(read.Document);
    const TRtfReadResult again = ReadRtf(written);
    if (!again.Editable)
        std::abort();
    if (again.Document.Paragraphs != read.Document.Paragraphs ||
        again.Document.Colors != read.Document.Colors ||
        again.Document.EndsWithPar != read.Document.EndsWithPar)
        std::abort();
    if (WriteRtf(again.Document) != written)
        std::abort();
    return 0;
}
