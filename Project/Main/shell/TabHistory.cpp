/*
 * Keeps a vector of tab ids and a cursor into it. Record cuts the tail and appends, Move walks the
 * cursor past dead entries without removing them, and Prune removes them and then repairs the
 * cursor. A position of -1 goes with an empty list.
 */
#include "Project/Main/shell/TabHistory.h"

void TTabHistory::Clear() {
    FList.clear();
    FPos = -1;
}

void TTabHistory::Record(quint64 tab) {
    if (!tab) {
        Clear();
        return;
    }
    // The tail goes even when tab equals the current entry, so recording the tab that Back just
    // returned ends Forward.
    if (FPos + 1 < Count())
        FList.erase(FList.begin() + (FPos + 1), FList.end());
    if (FPos < 0 || FPos >= Count() || FList[FPos] != tab)
        FList.emplace_back(tab);
    FPos = Count() - 1;
}

quint64 TTabHistory::Item(int index) const {
    if (index < 0 || index >= Count())
        return 0;
    return FList[index];
}

quint64 TTabHistory::Move(int step, const TExists& exists) {
    for (int i = FPos + step; i >= 0 && i < Count(); i += step) {
        const quint64 tab = FList[i];
        if (tab && (!exists || exists(tab))) {
            FPos = i;
            return tab;
        }
    }
    return 0;
}

quint64 TTabHistory::Back(const TExists& exists) {
    return Move(-1, exists);
}

quint64 TTabHistory::Forward(const TExists& exists) {
    return Move(1, exists);
}

bool TTabHistory::CanBack() const {
    return Count() >= 2 && FPos > 0;
}

bool TTabHistory::CanForward() const {
    return Count() > 1 && FPos < Count() - 1;
}

void TTabHistory::Prune(const TExists& exists) {
    for (int i = Count() - 1; i >= 0; --i) {
        const quint64 tab = FList[i];
        if (tab && (!exists || exists(tab)))
            continue;
        FList.erase(FList.begin() + i);
        if (FPos >= i) {
            --FPos;
            if (FPos < 0)
                FPos = Count() - 1;
        }
    }
    // Removing B from A B A leaves A A, where one Back step would land on the same tab again.
    for (int i = Count() - 1; i > 0; --i) {
        if (FList[i] != FList[i - 1])
            continue;
        FList.erase(FList.begin() + i);
        if (FPos >= i)
            --FPos;
    }
    if (FPos > Count() - 1)
        FPos = Count() - 1;
    if (FPos < 0 && Count() > 0)
        FPos = 0;
}
