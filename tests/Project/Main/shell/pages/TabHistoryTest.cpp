// The tab history as the back and forward commands walk it: a table of activation and closing
// scripts over stand-in tabs, each with the position and entries it must leave.
#include "Project/Main/shell/TabHistory.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// One step of a script: "A" activates tab A, "-" activates nothing, "<" and ">" press back and
// forward (the tab found becomes active without being recorded, as the main window does), "xA"
// closes tab A, "p" prunes.
struct THistoryCase {
    const char* Name;
    std::vector<std::string> Steps;
    std::string Entries; // the tabs of the history in order
    int Position;
    std::string LastMovedTo; // tab found by the last back/forward, "" for none
    bool CanBack;
    bool CanForward;
};

std::ostream& operator<<(std::ostream& os, const THistoryCase& c) {
    return os << c.Name;
}

class TabHistoryTest : public ::testing::TestWithParam<THistoryCase> {};

TEST_P(TabHistoryTest, Script) {
    const THistoryCase& c = GetParam();
    // Tab ids as a page control gives them: never reused, so a closed tab's id names nothing.
    std::set<quint64> open{'A', 'B', 'C', 'D', 'E', 'F'};
    const auto exists = [&](quint64 id) { return open.count(id) > 0; };
    const auto name = [](quint64 id) { return id ? std::string(1, char(id)) : std::string(); };
    TTabHistory history;
    std::string moved = "?";
    for (const std::string& s : c.Steps) {
        if (s == "-") {
            history.Record(0);
        } else if (s == "<" || s == ">") {
            moved = name(s == "<" ? history.Back(exists) : history.Forward(exists));
        } else if (s[0] == 'x') {
            open.erase(quint64(s[1]));
        } else if (s == "p") {
            history.Prune(exists);
        } else {
            history.Record(quint64(s[0]));
        }
    }
    std::string entries;
    for (int i = 0; i < history.Count(); ++i)
        entries += exists(history.Item(i)) ? name(history.Item(i)) : "_";
    EXPECT_EQ(entries, c.Entries);
    EXPECT_EQ(history.Position(), c.Position);
    if (c.LastMovedTo != "?") {
        EXPECT_EQ(moved, c.LastMovedTo);
    }
    EXPECT_EQ(history.CanBack(), c.CanBack);
    EXPECT_EQ(history.CanForward(), c.CanForward);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TabHistoryTest,
    ::testing::Values(
        THistoryCase{"Empty", {}, "", -1, "?", false, false},
        THistoryCase{"OneTabCannotMove", {"A"}, "A", 0, "?", false, false},
        THistoryCase{"BackFromCReturnsToB", {"A", "B", "C", "<"}, "ABC", 1, "B", true, true},
        THistoryCase{"ActivatingDDropsTheForwardC", {"A", "B", "C", "<", "D"}, "ABD", 2, "?", true, false},
        THistoryCase{"ForwardAfterBack", {"A", "B", "C", "<", "<", ">"}, "ABC", 1, "B", true, true},
        THistoryCase{"BackAtTheStartDoesNothing", {"A", "B", "<", "<"}, "AB", 0, "", false, true},
        THistoryCase{"ForwardAtTheEndDoesNothing", {"A", "B", ">"}, "AB", 1, "", true, false},
        THistoryCase{"SameTabTwiceIsOneEntry", {"A", "A", "B", "B"}, "AB", 1, "?", true, false},
        THistoryCase{"NoActiveTabClears", {"A", "B", "-"}, "", -1, "?", false, false},
        THistoryCase{"BackSkipsAClosedTab", {"A", "B", "C", "xB", "<"}, "A_C", 0, "A", false, true},
        THistoryCase{
            "ForwardSkipsAClosedTab", {"A", "B", "C", "<", "<", "xB", ">"}, "A_C", 2, "C", true, false},
        THistoryCase{"BackWithOnlyClosedTabsStays", {"A", "B", "xA", "<"}, "_B", 1, "", true, false},
        THistoryCase{"PruneRemovesAClosedTab", {"A", "B", "C", "xB", "p"}, "AC", 1, "?", true, false},
        THistoryCase{"PruneMergesNeighbours", {"A", "B", "A", "xB", "p"}, "A", 0, "?", false, false},
        THistoryCase{"PruneKeepsThePositionOnItsTab",
                     {"A", "B", "C", "D", "<", "<", "xA", "p"},
                     "BCD",
                     0,
                     "?",
                     false,
                     true},
        THistoryCase{"PruneAtTheFirstEntryWrapsToTheLast",
                     {"A", "B", "C", "<", "<", "xA", "p"},
                     "BC",
                     1,
                     "?",
                     true,
                     false},
        THistoryCase{"PruneOfEveryTabEmpties", {"A", "B", "xA", "xB", "p"}, "", -1, "?", false, false},
        THistoryCase{"RecordAfterPrune", {"A", "B", "C", "xC", "p", "D"}, "ABD", 2, "?", true, false}),
    [](const ::testing::TestParamInfo<THistoryCase>& info) { return std::string(info.param.Name); });

} // namespace
