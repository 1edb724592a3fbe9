#pragma once
// The merged areas of a sheet, indexed for the questions a reader and a view ask cell by cell:
// which area holds a cell, which areas meet a window of cells.
//
// Contract:
// - Build takes the areas in the sheet's order (they must outlive the index); At answers the
//   first area in that order holding the cell, -1 when none does, as a scan of the list would,
//   overlapping areas of a damaged file included. Meeting appends the areas meeting the cells
//   [c0..c1] x [r0..r1], each once, in the sheet's order.
// - The rows are cut at every area's top and below every area's bottom, and a tree over those
//   pieces files each area under the O(log n) nodes that cover its rows. Each node keeps, along
//   the columns, which of its areas comes first: At costs O(log^2 n) however the areas lie, and
//   the index takes memory in proportion to n log n.
#include <cstdint>
#include <vector>

struct TCellArea;

class TMergedAreaIndex {
public:
    void Build(const std::vector<TCellArea>& areas);
    int At(int col, int row) const;
    void Meeting(int c0, int r0, int c1, int r1, std::vector<int>& out) const;

private:
    // The node's areas and its column pieces are ranges of the flat vectors below.
    struct TNode {
        uint32_t AreasFrom = 0, AreasTo = 0;
        uint32_t PiecesFrom = 0, PiecesTo = 0;
    };
    struct TPiece {
        int32_t From; // the first column of the piece
        int32_t Area; // the first area holding its columns, -1 for none
    };
    // The elementary row piece holding the row, -1 outside all of them.
    int PieceOfRow(int row) const;

    const std::vector<TCellArea>* FAreas = nullptr;
    std::vector<int32_t> FCuts;       // row where each elementary piece begins; the last ends them
    size_t FLeaves = 0;               // a power of two, at least the number of pieces
    std::vector<TNode> FNodes;        // 1-based heap order: children of i are 2i and 2i+1
    std::vector<int32_t> FNodeAreas;  // by node, sorted by left column
    std::vector<int32_t> FReachRight; // the furthest right column of the node's areas so far
    std::vector<TPiece> FPieces;
};
