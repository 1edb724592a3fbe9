#pragma once
// TTabHistory: the tabs a main window activated, in order, for its back and forward commands.
//
// Contract:
// - Entries are held weakly by identity: a tab that is freed turns its entries null, so a new
//   tab made at the same address is never taken for an old entry.
// - Record(tab): a null tab clears the history. Otherwise every entry after the position is
//   dropped, the tab is appended unless it already is the entry at the position, and the position
//   moves to the last entry.
// - Back/Forward(exists): move one step in that direction, skipping entries for which exists
//   answers false (a null entry never exists); returns the tab found and moves there, or returns
//   null and leaves the position when no living entry lies that way.
// - CanBack: at least two entries and the position above 0. CanForward: more than one entry and
//   the position below the last.
// - Prune(exists): walks from the last entry to the first and removes each entry that does not
//   exist; the position moves down one when it was at or after the removed entry and wraps to the
//   last entry when it falls below 0. Adjacent equal entries are then merged (the position follows
//   its entry) and the position is clamped to the last entry (-1 when the history is empty).
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class TTabHistory {
public:
    using TExists = std::function<bool(QObject*)>;

    void Record(QObject* tab);
    QObject* Back(const TExists& exists);
    QObject* Forward(const TExists& exists);
    bool CanBack() const;
    bool CanForward() const;
    void Prune(const TExists& exists);
    void Clear();

    int Count() const { return int(FList.size()); }
    int Position() const { return FPos; }
    // The entry at index (null when freed or out of range).
    QObject* Item(int index) const;

private:
    QObject* Move(int step, const TExists& exists);

    std::vector<QPointer<QObject>> FList;
    int FPos = -1;
};
