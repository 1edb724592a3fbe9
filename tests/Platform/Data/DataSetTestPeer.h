#pragma once
// The rows behind a dataset, for tests that check what is stored. The product reaches them only
// from inside the dataset layer; this peer is the tests' one way in.
#include "Platform/Data/DataSet.h"

struct TDataSetTestPeer {
    static const TRowStore* Store(const TDataSet& ds) { return ds.FStore.get(); }
};

inline const TRowStore* StoreOf(const TDataSet& ds) {
    return TDataSetTestPeer::Store(ds);
}
