// Cached-update costs as the number of edited rows doubles: every row of a memory table is
// edited, then the edits are cancelled at once, reverted one by one, or applied through a resolver
// that does nothing. Each time per row should stay about the same from one size to the next.
//
// ChangeLogBench [largest rows]   (default 1000000)
#include "Platform/Data/Field.h"
#include "Platform/Data/MemTable.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

double Seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Fill(TMemTable& t, int rows) {
    t.Close();
    t.FieldDefs().Clear();
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("N", TFieldType::ftInteger);
    t.CreateDataSet();
    t.SetLogChanges(false);
    for (int i = 0; i < rows; ++i)
        t.AppendRecord({i, i});
    t.SetLogChanges(true);
}

void EditAll(TMemTable& t) {
    TField* n = t.FieldByName("N");
    t.DisableControls();
    for (t.First(); !t.Eof(); t.Next()) {
        t.Edit();
        n->SetAsInteger(n->AsInteger() + 1);
        t.Post();
    }
    t.EnableControls();
}

} // namespace

int main(int argc, char** argv) {
    const int largest = argc > 1 ? std::atoi(argv[1]) : 1000000;
    std::printf("%10s %14s %14s %14s   (microseconds per edited row)\n", "rows", "cancel all", "revert each",
                "apply");
    for (int rows = largest / 8; rows <= largest; rows *= 2) {
        TMemTable t;
        Fill(t, rows);
        EditAll(t);
        const double cancel = Seconds([&] { t.CancelUpdates(); });
        EditAll(t);
        const double revert = Seconds([&] {
            t.DisableControls();
            // Newest change first would be the cheap case for any log; oldest first is the one a
            // log searched from its start makes quadratic.
            for (t.First(); !t.Eof(); t.Next())
                t.RevertRecord();
            t.EnableControls();
        });
        EditAll(t);
        const double apply = Seconds([&] { t.ApplyUpdates([](const TDeltaRecord&) {}); });
        std::printf("%10d %14.3f %14.3f %14.3f\n", rows, cancel * 1e6 / rows, revert * 1e6 / rows,
                    apply * 1e6 / rows);
        if (t.ChangeCount() != 0)
            return 1;
    }
    return 0;
}
