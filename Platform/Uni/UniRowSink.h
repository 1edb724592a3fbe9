#pragma once
// Where the rows of an open query go: the query's own memory table, or any other consumer (the
// plain row lists of tests and tools). Kept apart from TUniQuery so that sinks need not know it.
#include "Platform/Uni/UniTypes.h"

#include <vector>

// Receives the rows of an open query. Not owned by the query.
class TUniRowSink {
public:
    virtual ~TUniRowSink() = default;
    virtual void Start(const std::vector<TUniColumnInfo>& columns) = 0;
    virtual void Append(const std::vector<TUniValue>& row) = 0;
    // After each fetch round; allFetched when the cursor has no more rows.
    virtual void FetchRoundEnd(bool allFetched) { (void)allFetched; }
    // True when Append copies text out at once and so can take vkUtf8View values.
    virtual bool AcceptsUtf8View() const { return false; }
};
