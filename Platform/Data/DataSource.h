#pragma once
// TDataSource: an observer of one dataset. Grid models and record views sit on one.
//
// OnDataEvent hears every event (TDataEvent) with its info; the narrower callbacks are for the
// usual cases: OnDataChange (rows, order, filter, scrolling, appended rows or the current record's
// values; field is the changed field or null), OnStateChange, OnUpdateData (write pending text before a
// post). Nothing is heard while the dataset's controls are disabled, nor while Enabled is off. The data
// source and the dataset may be destroyed in either order.
#include "Platform/Data/DataSet.h"

#include <functional>

class TDataSource {
public:
    explicit TDataSource(TDataSet* dataSet = nullptr);
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on);
    TDataSetState State() const { return FDataSet ? FDataSet->State() : TDataSetState::dsInactive; }
    void Edit(); // puts the dataset in edit state when it browses

    std::function<void(TDataSource& sender, TDataEvent event, intptr_t info)> OnDataEvent;
    std::function<void(TDataSource& sender, TField* field)> OnDataChange;
    std::function<void(TDataSource& sender)> OnStateChange;
    std::function<void(TDataSource& sender)> OnUpdateData;
    // The dataset is being destroyed (DataSet() is already null): observers that publish its rows
    // let go of them.
    std::function<void(TDataSource& sender)> OnDataSetGone;

private:
    friend class TDataSet;
    void Notify(TDataEvent event, intptr_t info);
    void DataSetGone();

    TDataSet* FDataSet = nullptr; // Not owned; cleared when the dataset is destroyed.
    bool FEnabled = true;
};
