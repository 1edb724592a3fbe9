/*
 * Tests the change log that a table keeps of edits, inserts and deletes until they are applied,
 * reverted or merged. Most cases drive TMemTable: they change rows, then look at ChangeCount,
 * UpdateStatus and the remaining IDs, or pass the log to a resolver through ApplyUpdates. Recorder
 * is that resolver and turns each entry into a short string. The last test works on TRowStore
 * directly and compares its log with a plain list over thousands of random steps.
 */
#include "DataTestSupport.h"

#include "Platform/Data/DataError.h"
#include "Platform/Data/RowStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

std::vector<TestRow> ThreeRows() {
    return {{1, u"one", 1}, {2, u"two", 2}, {3, u"three", 3}};
}

// A resolver that records what it was handed and can refuse one call.
struct Recorder {
    std::vector<std::string> calls;
    // Zero-based number of the call to refuse; -1 matches none.
    int failAt = -1;
    // The returned function holds a pointer to this Recorder, which must therefore outlive it and
    // must not be moved meanwhile.
    TResolver Resolver() {
        return [this](const TDeltaRecord& d) {
            // Taken before the entry is stored, so it is the index of the current call.
            int n = int(calls.size());
            std::string s;
            switch (d.Status()) {
            case TUpdateStatus::usModified:
                s = "mod";
                break;
            case TUpdateStatus::usInserted:
                s = "ins";
                break;
            case TUpdateStatus::usDeleted:
                s = "del";
                break;
            default:
                s = "?";
                break;
            }
            int id = d.FieldIndex("ID");
            // A missing original turns into empty text, so an insert of ID 4 reads "ins ->4",
            // while a delete of ID 3 has the same value on both sides: "del 3->3".
            s.append(" ")
                .append(d.OldValue(id).toString().toStdString())
                .append("->")
                .append(d.NewValue(id).toString().toStdString());
            // Stored before the throw, so a refused call is counted too.
            calls.push_back(s);
            if (n == failAt)
                throw EDatabaseError(QStringLiteral("duplicate key"));
        };
    }
};

TEST(ChangeLog, RecordsEditsInsertsAndDeletesWithOriginals) {
    TMemTable t;
    MakeTable(t, ThreeRows());
    EXPECT_EQ(t.ChangeCount(), 0);
    t.Edit();
    t.FieldByName("ID")->SetAsInteger(10);
    t.Post();
    t.Edit(); // a second edit keeps the first original
    t.FieldByName("ID")->SetAsInteger(11);
    t.Post();
    EXPECT_EQ(t.UpdateStatus(), TUpdateStatus::usModified);
    // The original is still 1, not the 10 posted in between.
    EXPECT_EQ(t.FieldByName("ID")->OldValue().toInt(), 1);
    t.Next();
    t.Edit(); // posting unchanged values is no change
    t.Post();
    EXPECT_EQ(t.UpdateStatus(), TUpdateStatus::usUnmodified);
    t.Append();
    t.FieldByName("ID")->SetAsInteger(4);
    t.Post();
    EXPECT_EQ(t.UpdateStatus(), TUpdateStatus::usInserted);
    // An inserted row has no original, which shows as an invalid value rather than a zero.
    EXPECT_FALSE(t.FieldByName("ID")->OldValue().isValid());
    t.Locate("ID", 3);
    t.Delete();
    // One entry per changed row: ID 1 with its two edits, the appended row and the deleted one.
    // The unchanged post of ID 2 adds none.
    EXPECT_EQ(t.ChangeCount(), 3);
    Recorder r;
    t.ApplyUpdates(r.Resolver());
    EXPECT_EQ(r.calls, (std::vector<std::string>{"mod 1->11", "ins ->4", "del 3->3"}));
    // A successful apply empties the log and makes the current values the new originals.
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_EQ(Ids(t), (std::vector<int>{11, 2, 4}));
    t.First();
    EXPECT_EQ(t.UpdateStatus(), TUpdateStatus::usUnmodified);
}

TEST(ChangeLog, InsertedThenDeletedLeavesNoTrace) {
    TMemTable t;
    MakeTable(t, ThreeRows());
    t.Append();
    t.FieldByName("ID")->SetAsInteger(4);
    t.Post();
    // Deletes the row just appended, which is still the current one. As it never existed before
    // the log began, insert and delete cancel out and nothing is left to apply.
    t.Delete();
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_EQ(Ids(t), (std::vector<int>{1, 2, 3}));
}

TEST(ChangeLog, RevertOneRecordAndCancelAll) {
    TMemTable t;
    MakeTable(t, ThreeRows());
    TMemTable clone;
    // The clone is a second cursor over the same rows, so it must follow changes, reverts and
    // cancels made through t.
    clone.CloneCursor(t, true);
    t.Edit();
    t.FieldByName("NAME")->SetAsString("ONE");
    t.Post();
    t.Next();
    t.Delete(); // ID 2
    t.Append();
    t.FieldByName("ID")->SetAsInteger(4);
    t.Post();
    EXPECT_EQ(Ids(clone), (std::vector<int>{1, 3, 4}));

    t.First();
    t.RevertRecord(); // ID 1 back to "one"
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), QStringLiteral("one"));
    EXPECT_EQ(t.UpdateStatus(), TUpdateStatus::usUnmodified);
    // Three changes less the reverted edit: the delete of ID 2 and the insert of ID 4 remain.
    EXPECT_EQ(t.ChangeCount(), 2);
    t.Last();
    t.RevertRecord(); // the insert disappears, in every cursor
    EXPECT_EQ(Ids(t), (std::vector<int>{1, 3}));
    EXPECT_EQ(Ids(clone), (std::vector<int>{1, 3}));

    // Only the delete is left in the log by now, so the row with ID 2 returns, and to its old
    // place between 1 and 3.
    t.CancelUpdates(); // the delete comes back
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_EQ(Ids(t), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Ids(clone), (std::vector<int>{1, 2, 3}));
}

TEST(ChangeLog, FailedApplyKeepsTheWholeLog) {
    TMemTable t;
    MakeTable(t, ThreeRows());
    t.Edit();
    t.FieldByName("ID")->SetAsInteger(10);
    t.Post();
    t.Next();
    t.Edit();
    t.FieldByName("ID")->SetAsInteger(20);
    t.Post();
    t.Next();
    t.Delete();
    Recorder r;
    // The second of three entries is refused, so the first has already been accepted by the
    // resolver and the third is not reached.
    r.failAt = 1;
    try {
        t.ApplyUpdates(r.Resolver());
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("duplicate key"));
    }
    EXPECT_EQ(r.calls.size(), 2u); // stopped at the failing entry
    // Applying is all or nothing for the log: even the accepted first entry stays, with its
    // original value. A resolver must therefore expect to see it again on the next attempt.
    EXPECT_EQ(t.ChangeCount(), 3);
    t.First();
    EXPECT_EQ(t.UpdateStatus(), TUpdateStatus::usModified);
    EXPECT_EQ(t.FieldByName("ID")->OldValue().toInt(), 1);
    // Fixed and applied again: every entry is handed over once more, in the same order.
    Recorder again;
    t.ApplyUpdates(again.Resolver());
    EXPECT_EQ(again.calls, (std::vector<std::string>{"mod 1->10", "mod 2->20", "del 3->3"}));
    EXPECT_EQ(t.ChangeCount(), 0);
}

TEST(ChangeLog, OffMeansDirectChanges) {
    TMemTable t;
    MakeTable(t, ThreeRows());
    // From here on changes go straight into the rows: no originals are kept, so there is nothing
    // to apply or revert.
    t.SetLogChanges(false);
    t.Edit();
    t.FieldByName("ID")->SetAsInteger(10);
    t.Post();
    t.Next();
    t.Delete();
    t.AppendRecord({4, QStringLiteral("four"), 4.0});
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_EQ(t.UpdateStatus(), TUpdateStatus::usUnmodified);
    EXPECT_EQ(Ids(t), (std::vector<int>{10, 3, 4}));
}

TEST(ChangeLog, ATableWithoutLogOnOpenStaysWithoutOneWhateverOpensIt) {
    TMemTable logged;
    MakeTable(logged, ThreeRows());
    logged.Edit();
    logged.FieldByName("ID")->SetAsInteger(10);
    logged.Post();
    const QByteArray packet = logged.SaveToBytes(); // carries its change log
    ASSERT_GT(logged.ChangeCount(), 0);

    TMemTable t;
    // Set before loading, as the point is that it governs how the packet is opened.
    t.SetLogChangesOnOpen(false);
    // Opened from a packet with a log: the log is merged, the rows are plain.
    t.LoadFromBytes(packet);
    EXPECT_FALSE(t.LogChanges());
    EXPECT_EQ(t.ChangeCount(), 0);
    for (t.First(); !t.Eof(); t.Next())
        EXPECT_EQ(t.UpdateStatus(), TUpdateStatus::usUnmodified);
    EXPECT_EQ(Ids(t), (std::vector<int>{10, 2, 3}));
    // Made afresh, closed and opened again, emptied: edits change the rows directly.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round == 0)
            t.CreateDataSet();
        else if (round == 1) {
            t.Close();
            t.Open();
        } else
            t.EmptyDataSet();
        // Append and edit are both tried, since each would leave its own status, inserted or
        // modified, if a log had come back.
        t.AppendRecord({7, QStringLiteral("seven"), 7.0});
        t.Edit();
        t.FieldByName("NAME")->SetAsString("sieben");
        t.Post();
        EXPECT_EQ(t.ChangeCount(), 0);
        EXPECT_EQ(t.UpdateStatus(), TUpdateStatus::usUnmodified);
    }
    // Switched off on an open table with a log: merged at once.
    TMemTable open;
    MakeTable(open, ThreeRows());
    open.Delete();
    ASSERT_GT(open.ChangeCount(), 0);
    // Merging keeps the effect of the delete and drops its entry, so the count falls to 0.
    open.SetLogChangesOnOpen(false);
    EXPECT_EQ(open.ChangeCount(), 0);
    EXPECT_FALSE(open.LogChanges());
    // The default keeps a log.
    TMemTable plain;
    MakeTable(plain, ThreeRows());
    EXPECT_TRUE(plain.LogChanges());
}

TEST(ChangeLog, DeltaTellsChangedFields) {
    TMemTable t;
    MakeTable(t, ThreeRows());
    t.Edit();
    t.FieldByName("NAME")->SetAsString("uno");
    t.Post();
    // The checks sit inside the resolver; without this flag the test would pass if it were never
    // called.
    bool seen = false;
    t.ApplyUpdates([&seen](const TDeltaRecord& d) {
        seen = true;
        EXPECT_FALSE(d.Changed(d.FieldIndex("ID")));
        EXPECT_TRUE(d.Changed(d.FieldIndex("NAME")));
        EXPECT_EQ(d.OldValue(d.FieldIndex("NAME")).toString(), QStringLiteral("one"));
        EXPECT_EQ(d.NewValue(d.FieldIndex("NAME")).toString(), QStringLiteral("uno"));
        EXPECT_EQ(d.FieldName(2), QStringLiteral("AMOUNT"));
    });
    EXPECT_TRUE(seen);
}

} // namespace

// The log keeps rows in the order of their first change through any mix of changes, reverts
// and merges of single rows, whatever the log's size (removals leave holes that are closed
// later): a plain list of the same operations is the model.
TEST(ChangeLogOrder, FollowsAModelThroughRandomChangesRevertsAndMerges) {
    // Works below the dataset layer: the store logs a change only when told through NoteModify,
    // NoteInsert or DeleteRow. The 3000 rows made first are not noted and so start out unmodified.
    TFieldDefs defs;
    defs.Add("I", TFieldType::ftInteger);
    TRowStore store(defs);
    for (int i = 0; i < 3000; ++i)
        store.SetCellValue(store.NewRow(), 0, i);
    std::vector<TRowId> model;
    const auto inModel = [&](TRowId r) { return std::find(model.begin(), model.end(), r) != model.end(); };
    // The row must be in the model, as erasing the end iterator is undefined; callers check this
    // or know it from the row's status.
    const auto dropFromModel = [&](TRowId r) { model.erase(std::find(model.begin(), model.end(), r)); };
    // A fixed seed repeats the same steps on every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(20261216);
    for (int step = 0; step < 20000; ++step) {
        SCOPED_TRACE(step);
        // The range grows with each insert and can hit rows that are no longer live, hence the
        // IsLive checks below.
        const TRowId r = TRowId(random() % store.RowSpan());
        switch (random() % 6) {
        case 0:
        case 1: // edit
            // Limited to unmodified rows, because a row already in the log keeps its place and the
            // model must not list it twice.
            if (store.IsLive(r) && store.Status(r) == TUpdateStatus::usUnmodified) {
                store.NoteModify(r);
                model.push_back(r);
            }
            break;
        case 2: { // insert
            const TRowId n = store.NewRow();
            store.NoteInsert(n);
            model.push_back(n);
            break;
        }
        case 3: // delete
            if (store.IsLive(r)) {
                // Read before the delete changes it. An inserted row leaves the log, an unmodified
                // one joins at the end, and a modified one keeps the position of its first change,
                // so the model stays as it is.
                const TUpdateStatus before = store.Status(r);
                store.DeleteRow(r);
                if (before == TUpdateStatus::usInserted)
                    dropFromModel(r);
                else if (before == TUpdateStatus::usUnmodified)
                    model.push_back(r);
            }
            break;
        case 4: // revert one
            if (inModel(r)) {
                ASSERT_TRUE(store.RevertRow(r));
                dropFromModel(r);
            } else {
                EXPECT_FALSE(store.RevertRow(r)) << "a row outside the log has nothing to revert";
            }
            break;
        default: // merge one
            if (inModel(r)) {
                // Merging makes the change permanent and takes just this row out of the log, from
                // any position, which is what leaves the holes.
                store.MergeRow(r);
                dropFromModel(r);
            }
            break;
        }
        ASSERT_EQ(store.ChangeCount(), int(model.size()));
        // The count is compared at every step, the full order only at steps 0, 97, 194 and so on,
        // since that costs time in proportion to the log's length.
        if (step % 97 == 0) {
            ASSERT_EQ(store.Log(), model);
        }
    }
    EXPECT_EQ(store.Log(), model);
    store.RevertAll();
    EXPECT_EQ(store.ChangeCount(), 0);
    EXPECT_TRUE(store.Log().empty());
}
