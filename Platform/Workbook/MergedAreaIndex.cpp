/*
 * Answers cell and window lookups over a list of rectangles with a segment tree laid across the
 * rows. Build files the areas under tree nodes and derives two column tables for each node:
 * running right edges for Meeting and owner intervals for At. Both queries turn rows into leaves
 * through PieceOfRow and climb from there to the root. Meeting reads the caller's list again
 * through FAreas, so a changed list needs a new Build before the next query.
 */
#include "Platform/Workbook/MergedAreaIndex.h"
#include "Platform/Workbook/Workbook.h"

#include <algorithm>
#include <queue>

// Everything is cleared first, so an index can be built again. With no areas FCuts stays empty,
// which is what the queries test for.
void TMergedAreaIndex::Build(const std::vector<TCellArea>& areas) {
    FAreas = &areas;
    FCuts.clear();
    FNodes.clear();
    FNodeAreas.clear();
    FReachRight.clear();
    FPieces.clear();
    FLeaves = 0;
    if (areas.empty())
        return;
    FCuts.reserve(2 * areas.size());
    for (const TCellArea& a : areas) {
        FCuts.push_back(a.Top);
        // Bounds are half-open from here on: rows 2 to 4 give the cuts 2 and 5.
        FCuts.push_back(a.Bottom + 1);
    }
    std::sort(FCuts.begin(), FCuts.end());
    FCuts.erase(std::unique(FCuts.begin(), FCuts.end()), FCuts.end());
    const size_t pieces = FCuts.size() - 1;
    // 5 pieces, for example, get 8 leaves and 16 node slots, of which slot 0 stays unused.
    FLeaves = 1;
    while (FLeaves < pieces)
        FLeaves *= 2;
    FNodes.assign(2 * FLeaves, TNode{});

    // Each area goes to the nodes whose row pieces together make up its rows: counted first,
    // then filed, so each node's areas lie in one range.
    auto visit = [&](const TCellArea& a, auto&& fn) {
        // Both bounds are cuts themselves, so the searches hit them exactly. Leaf p sits at node p
        // + FLeaves.
        size_t l = size_t(std::lower_bound(FCuts.begin(), FCuts.end(), a.Top) - FCuts.begin()) + FLeaves;
        size_t r =
            size_t(std::lower_bound(FCuts.begin(), FCuts.end(), a.Bottom + 1) - FCuts.begin()) + FLeaves;
        // An odd l is a right child whose parent would also cover rows above the area, so the node
        // is taken itself; r is treated likewise from the other side. Pieces 1 to 4 of 8 start as
        // l = 9, r = 13 and yield nodes 9, 12 and 5.
        for (; l < r; l /= 2, r /= 2) {
            if (l & 1)
                fn(l++);
            if (r & 1)
                fn(--r);
        }
    };
    // Counts are kept one slot further on, so that the running sums below turn into each node's
    // start.
    std::vector<uint32_t> fill(FNodes.size() + 1, 0);
    for (const TCellArea& a : areas)
        visit(a, [&](size_t node) { ++fill[node + 1]; });
    for (size_t i = 1; i < fill.size(); ++i)
        fill[i] += fill[i - 1];
    FNodeAreas.resize(fill.back());
    for (size_t n = 0; n < FNodes.size(); ++n) {
        FNodes[n].AreasFrom = fill[n];
        FNodes[n].AreasTo = fill[n + 1];
    }
    // Uses the starts as write positions and so destroys them, which is why the ranges were copied
    // into the nodes beforehand.
    for (size_t i = 0; i < areas.size(); ++i)
        visit(areas[i], [&](size_t node) { FNodeAreas[fill[node]++] = int32_t(i); });

    // Along the columns of each node: its areas by left column with how far right they reach so
    // far (for Meeting), and the pieces of columns that one area comes first in (for At).
    FReachRight.resize(FNodeAreas.size());
    std::vector<std::pair<int32_t, int32_t>> events; // (column, area): area + 1 begins, -(area + 1) ends
    std::vector<bool> ended(areas.size(), false);
    for (TNode& node : FNodes) {
        const auto first = FNodeAreas.begin() + node.AreasFrom, last = FNodeAreas.begin() + node.AreasTo;
        std::sort(first, last, [&](int32_t x, int32_t y) {
            return areas[size_t(x)].Left != areas[size_t(y)].Left
                       ? areas[size_t(x)].Left < areas[size_t(y)].Left
                       : x < y;
        });
        // The running maximum never falls within a node, which is what the binary search in
        // Meeting relies on: right edges 3, 9, 7 are stored as 3, 9, 9.
        int32_t reach = -1;
        for (uint32_t k = node.AreasFrom; k < node.AreasTo; ++k) {
            reach = std::max<int32_t>(reach, areas[size_t(FNodeAreas[k])].Right);
            FReachRight[k] = reach;
        }
        node.PiecesFrom = uint32_t(FPieces.size());
        if (node.AreasFrom != node.AreasTo) {
            events.clear();
            for (auto it = first; it != last; ++it) {
                // The added one gives area 0 a sign too: it begins as 1 and ends as -1.
                events.push_back({areas[size_t(*it)].Left, *it + 1});
                events.push_back({areas[size_t(*it)].Right + 1, -(*it + 1)});
            }
            std::sort(events.begin(), events.end());
            // The open areas by their order in the sheet; an ended one leaves when it comes up.
            std::priority_queue<int32_t, std::vector<int32_t>, std::greater<>> open;
            size_t e = 0;
            while (e < events.size()) {
                const int32_t col = events[e].first;
                // All events of a column are applied before an owner is chosen, so their order
                // within the column has no effect.
                for (; e < events.size() && events[e].first == col; ++e) {
                    if (events[e].second > 0)
                        open.push(events[e].second - 1);
                    else
                        ended[size_t(-events[e].second - 1)] = true;
                }
                while (!open.empty() && ended[size_t(open.top())])
                    open.pop();
                const int32_t owner = open.empty() ? -1 : open.top();
                // A piece is written only when the owner changes. Area 0 on columns 2 to 4 and
                // area 1 on 3 to 6 give (2, 0), (5, 1), (7, -1). The size test comes first because
                // the last piece may belong to the previous node.
                if (FPieces.size() == node.PiecesFrom || FPieces.back().Area != owner)
                    FPieces.push_back({col, owner});
            }
        }
        node.PiecesTo = uint32_t(FPieces.size());
        // Resets only this node's flags, so the work follows the node's areas and not the whole
        // list.
        for (auto it = first; it != last; ++it)
            ended[size_t(*it)] = false;
    }
}

// With the cuts 2, 5 and 9, row 5 belongs to piece 1 and row 9 to none.
int TMergedAreaIndex::PieceOfRow(int row) const {
    if (FCuts.empty() || row < FCuts.front() || row >= FCuts.back())
        return -1;
    return int(std::upper_bound(FCuts.begin(), FCuts.end(), row) - FCuts.begin()) - 1;
}

int TMergedAreaIndex::At(int col, int row) const {
    const int piece = PieceOfRow(row);
    if (piece < 0)
        return -1;
    int best = -1;
    // An area covering the row is filed at exactly one node on the way from its leaf to the root,
    // so this climb misses none. The lowest index wins.
    for (size_t n = size_t(piece) + FLeaves; n >= 1; n /= 2) {
        const TNode& node = FNodes[n];
        const auto first = FPieces.begin() + node.PiecesFrom, last = FPieces.begin() + node.PiecesTo;
        auto it = std::upper_bound(first, last, col, [](int c, const TPiece& p) { return c < p.From; });
        if (it == first)
            continue;
        const int owner = std::prev(it)->Area;
        if (owner >= 0 && (best < 0 || owner < best))
            best = owner;
    }
    return best;
}

void TMergedAreaIndex::Meeting(int c0, int r0, int c1, int r1, std::vector<int>& out) const {
    if (FCuts.empty() || r1 < r0 || c1 < c0 || r1 < FCuts.front() || r0 >= FCuts.back())
        return;
    const size_t from = out.size();
    // Clamped to the covered rows, so neither call can return -1.
    const int p0 = PieceOfRow(std::max(r0, FCuts.front()));
    const int p1 = PieceOfRow(std::min(r1, FCuts.back() - 1));
    // Every node above the pieces p0..p1, level by level.
    for (size_t lo = size_t(p0) + FLeaves, hi = size_t(p1) + FLeaves; lo >= 1; lo /= 2, hi /= 2) {
        // An area filed under several nodes of the window is collected several times; the
        // duplicates are removed at the end.
        for (size_t n = lo; n <= hi; ++n) {
            const TNode& node = FNodes[n];
            // The first of the node's areas (by left column) from which one reaches c0.
            const auto reachFirst = FReachRight.begin() + node.AreasFrom,
                       reachLast = FReachRight.begin() + node.AreasTo;
            for (auto it = std::lower_bound(reachFirst, reachLast, c0); it != reachLast; ++it) {
                const int32_t a = FNodeAreas[size_t(it - FReachRight.begin())];
                const TCellArea& area = (*FAreas)[size_t(a)];
                if (area.Left > c1)
                    break;
                // The running maximum may stem from an earlier area, so each area's own right edge
                // is still tested.
                if (area.Right >= c0)
                    out.push_back(a);
            }
        }
        if (lo == 1)
            break;
    }
    // Only the part appended here is sorted; what the caller already had in out stays as it was.
    std::sort(out.begin() + qsizetype(from), out.end());
    out.erase(std::unique(out.begin() + qsizetype(from), out.end()), out.end());
}
