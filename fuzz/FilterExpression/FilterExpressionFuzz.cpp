// Filter texts as a user types or pastes them: any text either filters the table or raises
// EFilterError, and a refused text leaves the table whole and unfiltered.
#include "Platform/Data/DataError.h"
#include "Platform/Data/MemTable.h"

#include <QDate>
#include <cstdint>
#include <cstdlib>

namespace {

// One column of each kind the filter compares differently, with a NULL in every column.
void MakeTable(TMemTable& t) {
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("BIG", TFieldType::ftLargeint);
    t.FieldDefs().Add("NAME", TFieldType::ftWideString, 20);
    t.FieldDefs().Add("BORN", TFieldType::ftDateTime);
    t.FieldDefs().Add("DAY", TFieldType::ftDate);
    t.FieldDefs().Add("AMOUNT", TFieldType::ftFloat);
    t.FieldDefs().Add("FLAG", TFieldType::ftBoolean);
    t.FieldDefs().Add("PRICE", TFieldType::ftFMTBcd, 2);
    t.FieldDefs().Add("ANY", TFieldType::ftVariant);
    t.CreateDataSet();
    t.AppendRecord(
        {1, qlonglong(1) << 62, "Alice", QDate(2020, 1, 15), QDate(1, 1, 1), 10.5, true, "100.25", 7});
    t.AppendRecord({2, -1, QStringLiteral("山田"), QDate(9999, 12, 31), QDate(2021, 6, 1), -0.0, false,
                    "-9.99", "text"});
    t.AppendRecord(
        {3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (unsigned options : {0u, unsigned(foCaseInsensitive)}) {
        TMemTable t;
        MakeTable(t);
        t.SetFilterOptions(options);
        t.SetFilter(text);
        try {
            t.SetFiltered(true);
        } catch (const EFilterError&) {
            if (t.Filtered() || t.RecordCount() != 3)
                std::abort();
            continue;
        }
        int seen = 0;
        for (t.First(); !t.Eof(); t.Next())
            ++seen;
        if (seen != t.RecordCount() || seen > 3)
            std::abort();
    }
    return 0;
}
