// Saved grid layouts arrive from outside (ini files, project files). The first byte says whether
// missing columns are created. A text either reads or raises EConvertError leaving the set and
// the options exactly as they were; what was read saves to a text that reads back to itself.
#include "Platform/Core/Exception.h"
#include "Platform/Grid/GridLayout.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void MakeSet(TGridColumnSet& set) {
    set.Reset();
    set.AddBand(TGridBand{QStringLiteral("左"), true, TGridFixedKind::fkLeft});
    for (const char* name : {"ID", "NAME", "AMOUNT"}) {
        TGridColumn c;
        c.Name = QString::fromLatin1(name);
        c.FieldName = c.Name;
        c.Caption = c.Name;
        set.AddColumn(c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool createMissing = data[0] & 1;
    const QByteArray text(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    TGridColumnSet set;
    MakeSet(set);
    TGridViewOptions options;
    const QByteArray before = SaveGridLayout(set, options);
    try {
        RestoreGridLayout(text, set, options, createMissing);
    } catch (const EConvertError&) {
        if (SaveGridLayout(set, options) != before)
            std::abort();
        return 0;
    }
    (void)set.DisplayColumns();
    const QByteArray saved = SaveGridLayout(set, options);
    TGridColumnSet again;
    again.Reset();
    TGridViewOptions againOptions;
    RestoreGridLayout(saved, again, againOptions, true);
    if (SaveGridLayout(again, againOptions) != saved)
        std::abort();
    return 0;
}
