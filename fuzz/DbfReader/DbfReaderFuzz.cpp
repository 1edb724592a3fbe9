// DBF tables and their memo files arrive from outside. The first four bytes give the length of
// the table file (little-endian; all bits set: the rest is the table and there is no memo file),
// the table follows, then the memo file. Reading either raises EDbfError or gives rows; whatever
// it reads must be written again without a crash, and a table written from what was read must
// read back to the same number of rows.
#include "Platform/Uni/Drivers/Dbf/DbfFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const uint32_t length =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    const char* rest = reinterpret_cast<const char*>(data + 4);
    const size_t restSize = size - 4;
    const size_t tableSize = length == 0xFFFFFFFFu || length > restSize ? restSize : length;
    const QByteArray table(rest, qsizetype(tableSize));
    const QByteArray memo(rest + tableSize, qsizetype(restSize - tableSize));
    for (bool clipper : {false, true}) {
        TDbfReadOptions options;
        options.ClipperLongChar = clipper;
        std::vector<std::vector<TUniValue>> rows;
        TDbfReadResult r;
        try {
            r = ReadDbf(table, memo, options, [&](std::vector<TUniValue>& row) {
                if (rows.size() < 64)
                    rows.push_back(row);
            });
        } catch (const EDbfError&) {
            continue;
        }
        size_t i = 0;
        QByteArray newMemo;
        QByteArray written;
        DbfLayoutFields(r.Def);
        try {
            written = WriteDbf(
                r.Def,
                [&](std::vector<TUniValue>& row) {
                    if (i >= rows.size())
                        return false;
                    row = rows[i++];
                    return true;
                },
                memo, r.MemoBlocks, newMemo);
        } catch (const EDbfError&) {
            continue; // a value that does not fit the field it came from (a damaged number, say)
        }
        size_t again = 0;
        try {
            ReadDbf(written, newMemo, options, [&](std::vector<TUniValue>&) { ++again; });
        } catch (const EDbfError&) {
            std::abort(); // what the writer made must read
        }
        if (again != rows.size())
            std::abort();
    }
    return 0;
}
