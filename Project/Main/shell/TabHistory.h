#pragma once
// TTabHistory: the tabs a main window activated, in order, for its back and forward commands.
//
// Contract:
// - Entries are tab ids of the page control (never reused, 0 for none), so a tab made after another
//   was freed is never taken for the old one's entry.
// - Record(tab): tab 0 clears the history. Otherwise every entry after the position is
//   dropped, the tab is appended unless it already is the entry at the position, and the position
//   moves to the last entry.
// - Back/Forward(exists): move one step in that direction, skipping entries for which exists
//   answers false; returns the tab found and moves there, or returns 0 and leaves the position when no living
//   entry lies that way.
// - CanBack: at least two entries and the position above 0. CanForward: more than one entry and
//   the position below the last.
// - Prune(exists): walks from the last entry to the first and removes each entry that does not
//   exist; the position moves down one when it was at or after the removed entry and wraps to the
//   last entry when it falls below 0. Adjacent equal entries are then merged (the position follows
//   its entry) and the position is clamped to the last entry (-1 when the history is empty).
#include <QtGlobal>
#include <functional>
#include <vector>

class TTabHistory {
public:
    using TExists = std::function<bool(quint64)>;

    void Record(quint64 tab);
    quint64 Back(const TExists& exists);
    quint64 Forward(const TExists& exists);
    bool CanBack() const;
    bool CanForward() const;
    void Prune(const TExists& exists);
    void Clear();

    int Count() const { return int(FList.size()); }
    int Position() const { return FPos; }
    // The entry at index (0 out of range).
    quint64 Item(int index) const;

private:
    quint64 Move(int step, const TExists& exists);

    std::vector<quint64> FList;
    int FPos = -1;
};
