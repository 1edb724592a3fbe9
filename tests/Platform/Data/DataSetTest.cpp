/*
 * Exercises a data set through an in-memory table: reading and converting fields, moving, editing,
 * bookmarks, events, observers, calculated fields and searching. Tests fill a table of their own
 * with MakeTable, mostly from the five rows below, so no state passes from one test to the next.
 * The Navigation cases are short scripts run by one shared body, which then compares the data
 * set's state, current ID, end flags and row order with the expected ones. Writing to a field
 * needs a pending Edit, Insert or Append, which Post, Cancel or a cursor move then closes.
 */
#include "DataTestSupport.h"

#include "Platform/Data/DataError.h"
#include "Platform/Data/DataSource.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// IDs run from 1 to 5, names sort alphabetically in that same order and each amount is ten times
// its ID, so expected orders and sums below can be worked out from the ID alone.
std::vector<TestRow> FiveRows() {
    return {{1, u"alpha", 10}, {2, u"bravo", 20}, {3, u"charlie", 30}, {4, u"delta", 40}, {5, u"echo", 50}};
}

TEST(DataSet, LoadsAndReadsRowsInEveryType) {
    TMemTable t;
    // The nullptr name becomes a NULL cell, and BORN, for which the rows give no value, reads as
    // NULL too.
    MakeTable(t, {{7, u"日本語テキスト", 1.5}, {8, nullptr, -2}});
    ASSERT_TRUE(t.Active());
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldCount(), 6);
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.FieldByName("id")->AsInteger(), 7); // names ignore case
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), QStringLiteral("日本語テキスト"));
    EXPECT_DOUBLE_EQ(t.FieldByName("AMOUNT")->AsFloat(), 1.5);
    EXPECT_TRUE(t.FieldByName("BORN")->IsNull());
    t.Next();
    EXPECT_TRUE(t.FieldByName("NAME")->IsNull());
    // AsString turns NULL into an empty string, so IsNull is the way to tell a missing text from
    // an empty one.
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), QString());
    // A float holding a whole number is written without a decimal part.
    EXPECT_EQ(t.FieldByName("AMOUNT")->AsString(), QStringLiteral("-2"));
    // The two lookups differ on an unknown name: FindField returns nullptr for the caller to
    // check, FieldByName raises.
    EXPECT_EQ(t.FindField("MISSING"), nullptr);
    EXPECT_THROW(t.FieldByName("MISSING"), EDatabaseError);
    // A memo shows a placeholder instead of its text. It is lower case here, where no text was
    // set, and upper case in the next test once the memo holds one.
    EXPECT_EQ(t.FieldByName("NOTE")->DisplayText(), QStringLiteral("(memo)"));
}

TEST(DataSet, ValuesConvertBetweenTypes) {
    TMemTable t;
    MakeTable(t, {{1, u"x", 0}});
    t.Edit();
    // 2024 is a leap year, so 29 February is accepted here, while 30 February further down must be
    // refused.
    t.FieldByName("BORN")->SetAsString(QStringLiteral("2024/02/29 13:45:10"));
    t.FieldByName("AMOUNT")->SetAsString(QStringLiteral("3.25"));
    t.FieldByName("FLAG")->SetAsString(QStringLiteral("True"));
    t.FieldByName("NOTE")->SetAsString(QStringLiteral("line1\r\nline2"));
    // A text that cannot be converted raises but leaves the edit open: the Post below still
    // succeeds, and Post outside an edit would raise.
    EXPECT_THROW(t.FieldByName("ID")->SetAsString(QStringLiteral("abc")), EConvertError);
    EXPECT_THROW(t.FieldByName("BORN")->SetAsString(QStringLiteral("2024/02/30")), EConvertError);
    t.Post();
    EXPECT_EQ(t.FieldByName("BORN")->AsString(), QStringLiteral("2024/02/29 13:45:10"));
    // The date is a count of days from 30 December 1899 with the time as a fraction: 45351 days
    // reach 29 February 2024, and 13:45:10 is 49510 of 86400 seconds, or 0.573032407. The
    // tolerance of 1e-8 day is just under a millisecond.
    EXPECT_NEAR(t.FieldByName("BORN")->AsDateTime(), 45351.573032407, 1e-8);
    EXPECT_EQ(t.FieldByName("BORN")->Value().toDateTime().date(), QDate(2024, 2, 29));
    EXPECT_TRUE(t.FieldByName("FLAG")->AsBoolean());
    EXPECT_EQ(t.FieldByName("FLAG")->AsString(), QStringLiteral("True"));
    // The fraction of 3.25 is dropped. This value would give 3 by rounding as well as by
    // truncation, so the test does not settle which is used.
    EXPECT_EQ(t.FieldByName("AMOUNT")->AsInteger(), 3);
    EXPECT_EQ(t.FieldByName("NOTE")->DisplayText(), QStringLiteral("(MEMO)"));
    EXPECT_EQ(t.FieldByName("NOTE")->AsString(), QStringLiteral("line1\r\nline2"));
}

// One step of a navigation and editing script, with the expected outcome afterwards.
struct NavCase {
    // Also becomes the last part of the test's name, so it must be unique and hold no spaces or
    // punctuation.
    const char* name;
    // Runs on a fresh table of the five rows with the cursor on ID 1, and must leave nothing
    // pending, since the shared body expects dsBrowse afterwards.
    std::function<void(TMemTable&)> act;
    std::vector<int> ids; // view order afterwards
    int current;          // ID of the current record, 0 for none
    // Being on the last or first record does not by itself set these: after an append is posted,
    // the new last record is current and eof is still false.
    bool eof, bof;
};

// GoogleTest finds this overload by argument type and prints the case's name on failure, where it
// would otherwise dump the struct's raw bytes.
void PrintTo(const NavCase& c, std::ostream* os) {
    *os << c.name;
}

class Navigation : public ::testing::TestWithParam<NavCase> {};

TEST_P(Navigation, LeavesViewAndCursorAsExpected) {
    const NavCase& c = GetParam();
    TMemTable t;
    MakeTable(t, FiveRows());
    c.act(t);
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    // An empty view has no record to read an ID from, so 0 stands for it; no script may therefore
    // leave a record with ID 0 current.
    int current = t.IsEmpty() ? 0 : t.FieldByName("ID")->AsInteger();
    // Cursor and flags are captured before Ids is called, so collecting the order cannot disturb
    // what is compared.
    bool eof = t.Eof(), bof = t.Bof();
    EXPECT_EQ(current, c.current);
    EXPECT_EQ(eof, c.eof);
    EXPECT_EQ(bof, c.bof);
    EXPECT_EQ(Ids(t), c.ids);
}

// Completes a pending Edit, Insert or Append by setting the ID and posting; without one of them
// the field write raises.
void Put(TMemTable& t, int id) {
    t.FieldByName("ID")->SetAsInteger(id);
    t.Post();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Navigation,
    ::testing::Values(NavCase{"OpenIsAtFirst", [](TMemTable&) {}, {1, 2, 3, 4, 5}, 1, false, true},
                      NavCase{"NextPastLastSetsEof",
                              [](TMemTable& t) {
                                  t.Last();
                                  // There is no record after 5, so the cursor stays there and only
                                  // Eof changes.
                                  t.Next();
                              },
                              {1, 2, 3, 4, 5},
                              5,
                              true,
                              false},
                      NavCase{"PriorBeforeFirstSetsBof",
                              [](TMemTable& t) {
                                  t.Next();
                                  // Goes back from 2 to 1; it is the second Prior, with nowhere
                                  // left to go, that sets Bof.
                                  t.Prior();
                                  t.Prior();
                              },
                              {1, 2, 3, 4, 5},
                              1,
                              false,
                              true},
                      NavCase{"MoveByClampsAtEnd",
                              [](TMemTable& t) { EXPECT_EQ(t.MoveBy(10), 4); },
                              {1, 2, 3, 4, 5},
                              5,
                              true,
                              false},
                      NavCase{"RecNoMoves",
                              [](TMemTable& t) {
                                  // Record numbers count from one, so 3 is the row with ID 3.
                                  t.SetRecNo(3);
                                  EXPECT_EQ(t.RecNo(), 3);
                              },
                              {1, 2, 3, 4, 5},
                              3,
                              false,
                              false},
                      NavCase{"DeleteFirst", [](TMemTable& t) { t.Delete(); }, {2, 3, 4, 5}, 2, false, false},
                      NavCase{"DeleteLastMovesToNewLast",
                              [](TMemTable& t) {
                                  t.Last();
                                  t.Delete();
                              },
                              {1, 2, 3, 4},
                              4,
                              false,
                              false},
                      NavCase{"DeleteMiddle",
                              [](TMemTable& t) {
                                  t.SetRecNo(3);
                                  // The following row moves up into the gap and becomes current,
                                  // here ID 4.
                                  t.Delete();
                              },
                              {1, 2, 4, 5},
                              4,
                              false,
                              false},
                      NavCase{"DeleteAll",
                              [](TMemTable& t) {
                                  // Each Delete makes a remaining row current, so the loop needs
                                  // no moves. On the empty view Bof and Eof are both true.
                                  while (!t.IsEmpty())
                                      t.Delete();
                              },
                              {},
                              0,
                              true,
                              true},
                      NavCase{"AppendGoesToEnd",
                              [](TMemTable& t) {
                                  // Starting in the middle shows that Append ignores the cursor,
                                  // unlike Insert below, which puts its row in front of the same
                                  // record.
                                  t.SetRecNo(2);
                                  t.Append();
                                  Put(t, 9);
                              },
                              {1, 2, 3, 4, 5, 9},
                              9,
                              false,
                              false},
                      NavCase{"InsertGoesBeforeCurrent",
                              [](TMemTable& t) {
                                  t.SetRecNo(2);
                                  t.Insert();
                                  Put(t, 9);
                              },
                              {1, 9, 2, 3, 4, 5},
                              9,
                              false,
                              false},
                      NavCase{"InsertIntoEmpty",
                              [](TMemTable& t) {
                                  while (!t.IsEmpty())
                                      t.Delete();
                                  t.Insert();
                                  Put(t, 9);
                              },
                              {9},
                              9,
                              false,
                              false},
                      NavCase{"InsertIntoOrderedViewTakesItsPlace",
                              [](TMemTable& t) {
                                  // The view becomes 5, 4, 3, 2, 1. The insert starts at the top,
                                  // but on posting the order decides the place, so the new 3 lands
                                  // beside the old one.
                                  t.SetIndexFieldNames("ID DESC");
                                  t.First();
                                  t.Insert();
                                  Put(t, 3);
                              },
                              {5, 4, 3, 3, 2, 1},
                              3,
                              false,
                              false},
                      NavCase{"EditInOrderedViewFollowsRecord",
                              [](TMemTable& t) {
                                  t.SetIndexFieldNames("ID");
                                  t.First();
                                  t.Edit();
                                  // ID 1 becomes 10 and its row moves from first to last; the
                                  // cursor follows the record and does not stay at the old
                                  // position.
                                  Put(t, 10);
                              },
                              {2, 3, 4, 5, 10},
                              10,
                              false,
                              false},
                      NavCase{"CancelEditKeepsValue",
                              [](TMemTable& t) {
                                  t.Edit();
                                  t.FieldByName("ID")->SetAsInteger(99);
                                  t.Cancel();
                              },
                              {1, 2, 3, 4, 5},
                              1,
                              false,
                              true},
                      NavCase{"CancelInsertLeavesNothing",
                              [](TMemTable& t) {
                                  t.SetRecNo(4);
                                  t.Insert();
                                  t.FieldByName("ID")->SetAsInteger(99);
                                  // Cancelling returns to the record that was current before the
                                  // insert, ID 4.
                                  t.Cancel();
                              },
                              {1, 2, 3, 4, 5},
                              4,
                              false,
                              false},
                      NavCase{"NavigationPostsPendingEdit",
                              [](TMemTable& t) {
                                  t.Edit();
                                  t.FieldByName("ID")->SetAsInteger(99);
                                  // There is no Post in this script: moving away writes the
                                  // pending 99 first and then steps to ID 2.
                                  t.Next();
                              },
                              {99, 2, 3, 4, 5},
                              2,
                              false,
                              false},
                      NavCase{"DeleteWhileInsertingCancels",
                              [](TMemTable& t) {
                                  t.Insert();
                                  // Only the unposted record is dropped; the row with ID 1,
                                  // current before the insert, must survive.
                                  t.Delete();
                              },
                              {1, 2, 3, 4, 5},
                              1,
                              false,
                              true},
                      NavCase{"EditOnEmptyInserts",
                              [](TMemTable& t) {
                                  while (!t.IsEmpty())
                                      t.Delete();
                                  t.Edit();
                                  // Checked inside the script because the shared body sees the
                                  // state only after Put has posted.
                                  EXPECT_EQ(t.State(), TDataSetState::dsInsert);
                                  Put(t, 7);
                              },
                              {7},
                              7,
                              false,
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataSet, StateRules) {
    TMemTable t;
    MakeTable(t, FiveRows());
    EXPECT_THROW(t.FieldByName("ID")->SetAsInteger(1), EDatabaseError); // browse
    EXPECT_THROW(t.Post(), EDatabaseError);
    t.FieldByName("NAME")->SetReadOnly(true);
    t.Edit();
    // A read-only field refuses the write even though the table is in edit mode.
    EXPECT_THROW(t.FieldByName("NAME")->SetAsString("x"), EDatabaseError);
    t.Cancel();
    t.FieldByName("ID")->SetRequired(true);
    t.Append();
    // The required ID was never given, so Post raises. The record stays pending in dsInsert, which
    // lets the caller fill in the value or cancel.
    EXPECT_THROW(t.Post(), EDatabaseError);
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    t.Cancel();
    t.Close();
    EXPECT_THROW(t.First(), EDatabaseError);
    TMemTable empty;
    // No fields were defined for this table, so there is nothing to open.
    EXPECT_THROW(empty.Open(), EDatabaseError);
}

TEST(DataSet, BookmarksSurviveEditsAndOrders) {
    TMemTable t;
    MakeTable(t, FiveRows());
    t.SetRecNo(4);
    // A bookmark follows the record, not its position: before it is used, a row is inserted ahead
    // of it, the order changes and another row's sort key is edited.
    TBookmark b = t.GetBookmark();
    t.First();
    t.Insert();
    Put(t, 0);
    t.SetIndexFieldNames("NAME DESC");
    t.Last();
    t.Edit();
    t.FieldByName("NAME")->SetAsString("zulu");
    t.Post();
    ASSERT_TRUE(t.BookmarkValid(b));
    t.GotoBookmark(b);
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 4);
    // Deleting the bookmarked record itself ends the bookmark. BookmarkValid then answers false,
    // while GotoBookmark raises, so callers should ask first.
    t.Delete();
    EXPECT_FALSE(t.BookmarkValid(b));
    EXPECT_THROW(t.GotoBookmark(b), EDatabaseError);
}

TEST(DataSet, InsertAndAppendRecordPlaceRowsAndLeaveNothingOnFailure) {
    TMemTable t;
    MakeTable(t, FiveRows());
    // Walks the whole view and so leaves the cursor at the end; anything that depends on the
    // position must be set up after a call.
    auto ids = [&t] {
        std::vector<int> r;
        for (t.First(); !t.Eof(); t.Next())
            r.push_back(t.FieldByName("ID")->AsInteger());
        return r;
    };
    t.First();
    t.Next(); // on 2: inserted before it
    // Values go to the fields in order, and fields beyond the list may be left out.
    t.InsertRecord({20, QStringLiteral("inserted")});
    t.AppendRecord({60, QStringLiteral("appended")});
    EXPECT_EQ(ids(), (std::vector<int>{1, 20, 2, 3, 4, 5, 60}));
    // A value the field cannot take cancels the whole record.
    EXPECT_THROW(t.AppendRecord({70, QStringLiteral("x"), QStringLiteral("not a number")}), EConvertError);
    EXPECT_THROW(t.InsertRecord({80, QStringLiteral("x"), QStringLiteral("not a number")}), EConvertError);
    // Checked before ids() walks the view, because a move posts a pending record and would hide
    // that one had been left open.
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ids(), (std::vector<int>{1, 20, 2, 3, 4, 5, 60}));
}

TEST(DataSet, EventsFireInOrder) {
    TMemTable t;
    MakeTable(t, FiveRows());
    std::vector<std::string> log;
    // Builds a handler that appends its event's name to the shared log. The handlers are set after
    // MakeTable, so loading the rows adds no entries.
    auto rec = [&log](const char* what) { return [&log, what](TDataSet&) { log.push_back(what); }; };
    t.BeforePost = rec("BeforePost");
    t.AfterPost = rec("AfterPost");
    t.BeforeDelete = rec("BeforeDelete");
    t.AfterDelete = rec("AfterDelete");
    t.AfterScroll = rec("AfterScroll");
    t.BeforeClose = rec("BeforeClose");
    t.AfterClose = rec("AfterClose");
    t.Edit();
    t.FieldByName("ID")->SetAsInteger(11);
    t.Post();
    t.Next();
    t.Delete();
    t.Close();
    // The first AfterScroll comes from Next and the second from Delete, which makes another record
    // current. Posting an edit in place and closing cause none.
    EXPECT_EQ(log, (std::vector<std::string>{"BeforePost", "AfterPost", "AfterScroll", "BeforeDelete",
                                             "AfterDelete", "AfterScroll", "BeforeClose", "AfterClose"}));
}

TEST(DataSet, DisableControlsSilencesObserversUntilLastEnable) {
    TMemTable t;
    MakeTable(t, FiveRows());
    TDataSource src(&t);
    std::vector<TDataEvent> heard;
    src.OnDataEvent = [&heard](TDataSource&, TDataEvent e, intptr_t) { heard.push_back(e); };
    t.DisableControls();
    // Disabling is counted: two calls need two EnableControls, so the first one below must still
    // deliver nothing.
    t.DisableControls();
    t.Next();
    t.Edit();
    t.FieldByName("ID")->SetAsInteger(20);
    t.Post();
    t.EnableControls();
    EXPECT_TRUE(heard.empty());
    t.EnableControls();
    ASSERT_FALSE(heard.empty());
    // The last enable tells observers to refresh as a whole. Only the final event is checked, so
    // others may come before it.
    EXPECT_EQ(heard.back(), TDataEvent::deDataSetChange);
    heard.clear();
    t.Next();
    EXPECT_EQ(heard, std::vector<TDataEvent>{TDataEvent::deDataSetScroll});
}

TEST(DataSet, DataSourceAndDataSetMayDieInEitherOrder) {
    auto src = std::make_unique<TDataSource>();
    {
        TMemTable t;
        MakeTable(t, FiveRows());
        src->SetDataSet(&t);
        // Declared after the table, so it is destroyed first, while src outlives the table. The
        // block thus covers both orders, and src must end up with a null data set instead of a
        // dangling pointer.
        TDataSource second(&t);
    }
    EXPECT_EQ(src->DataSet(), nullptr);
    TMemTable t2;
    MakeTable(t2, FiveRows());
    { TDataSource s(&t2); }
    t2.Next(); // no observer left behind
    SUCCEED();
}

TEST(DataSet, CalculatedFields) {
    TMemTable t;
    // Calculated fields are added before the table is made, yet come after its six stored fields,
    // at indexes 6 and 7.
    TField* modified = t.AddCalculatedField("MyDataSet_Modified", TFieldType::ftBoolean);
    modified->SetVisible(false);
    // This callback gets the row's id and answers for that row, which lets ValueAt below ask about
    // rows that are not current.
    modified->SetOnCalcRow([](const TDataSet& ds, TRowId row) {
        return QVariant(ds.UpdateStatusOf(row) != TUpdateStatus::usUnmodified);
    });
    TField* doubled = t.AddCalculatedField("DOUBLED", TFieldType::ftFloat);
    int calcs = 0;
    // This one works on the current record through the data set, and only while it runs may a
    // calculated field be written. The counter shows how often it is called.
    t.OnCalcFields = [&calcs](TDataSet& ds) {
        ++calcs;
        ds.FieldByName("DOUBLED")->SetAsFloat(ds.FieldByName("AMOUNT")->AsFloat() * 2);
    };
    MakeTable(t, FiveRows());
    ASSERT_EQ(t.FieldCount(), 8);
    EXPECT_EQ(t.Fields()[6], modified);
    EXPECT_FALSE(modified->AsBoolean());
    EXPECT_DOUBLE_EQ(doubled->AsFloat(), 20);
    EXPECT_DOUBLE_EQ(doubled->AsFloat(), 20);
    EXPECT_EQ(calcs, 1); // computed once per record
    t.Edit();
    t.FieldByName("AMOUNT")->SetAsFloat(7);
    t.Post();
    EXPECT_TRUE(modified->AsBoolean());
    EXPECT_TRUE(modified->ValueAt(t.CurrentRowId()).toBool());
    // RowIdAt counts from zero, so this is the second row, which was not edited.
    EXPECT_FALSE(modified->ValueAt(t.RowIdAt(1)).toBool());
    // Posting discards the value computed earlier, so the field is worked out again as 7 * 2.
    EXPECT_DOUBLE_EQ(doubled->AsFloat(), 14);
    t.Append();
    EXPECT_TRUE(modified->AsBoolean()); // the record being inserted is a pending change
    t.Cancel();
    EXPECT_THROW(doubled->SetAsFloat(1), EDatabaseError); // outside OnCalcFields
    // Merging accepts the logged changes as the new base, so the edited row counts as unmodified
    // again.
    t.MergeChangeLog();
    EXPECT_FALSE(modified->AsBoolean());
}

TEST(DataSet, LocateAndLookup) {
    TMemTable t;
    MakeTable(
        t, {{1, u"Alpha", 10}, {2, u"beta", 20}, {3, u"ALPHABET", 30}, {4, nullptr, 40}, {5, u"日本語", 50}});
    EXPECT_TRUE(t.Locate("NAME", QStringLiteral("ALPHABET")));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 3);
    // Ignoring case still compares the whole text, so this finds "Alpha" and not "ALPHABET".
    EXPECT_TRUE(t.Locate("NAME", QStringLiteral("alpha"), loCaseInsensitive));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1);
    // With a partial key the field need only begin with the text: "Alpha" is too short for
    // "alphab", which leaves "ALPHABET".
    EXPECT_TRUE(t.Locate("NAME", QStringLiteral("alphab"), loCaseInsensitive | loPartialKey));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 3);
    EXPECT_FALSE(t.Locate("NAME", QStringLiteral("alphab"), loPartialKey));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 3); // a failed search does not move
    // Field names are separated by semicolons and values listed in the same order; every pair must
    // match, so the wrong case in "Beta" below fails the search although the ID fits.
    EXPECT_TRUE(t.Locate("ID;NAME", QVariantList{2, QStringLiteral("beta")}));
    EXPECT_FALSE(t.Locate("ID;NAME", QVariantList{2, QStringLiteral("Beta")}));
    // An invalid QVariant searches for NULL, which only the row with ID 4 has as its name.
    EXPECT_TRUE(t.Locate("NAME", QVariant()));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 4);
    EXPECT_TRUE(t.Locate("AMOUNT", 50));
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), QStringLiteral("日本語"));
    // A value that cannot be converted to the key's type matches nothing and does not raise,
    // whereas an unknown field name, tried last, does.
    EXPECT_FALSE(t.Locate("ID", QStringLiteral("not a number")));
    EXPECT_EQ(t.Lookup("ID", 2, "NAME").toString(), QStringLiteral("beta"));
    // Lookup read its answer from the row with ID 2 without moving the cursor, which is still
    // where the search for 50 left it.
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 5);
    EXPECT_THROW(t.Locate("NOPE", 1), EDatabaseError);
}

} // namespace
