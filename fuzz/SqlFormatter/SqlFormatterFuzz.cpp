// Texts handed to the SQL formatter (the editor's whole text or a selection): any text is
// formatted with every option combination the first byte chooses, without failing, and the result
// stays within a fixed multiple of the text, however deep its nesting.
#include "Project/Main/workspace/SqlSlice.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const unsigned options = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString out;
    SQLSlice(text, out, options & 1, options & 2, options & 4, options & 8);
    // A line per character at most, each with at most 64 levels of indentation and its break.
    if (out.size() > 400 * (text.size() + 1))
        std::abort();
    return 0;
}
