/*
 * Ties an observer to at most one dataset by keeping its pointer in that dataset's FSources list,
 * and hands incoming events to callbacks. Changing the dataset or the enabled flag ends in Notify,
 * which serves OnDataEvent first and then the narrower callback that fits the event.
 */
#include "Platform/Data/DataSource.h"

#include <algorithm>

TDataSource::TDataSource(TDataSet* dataSet) {
    SetDataSet(dataSet);
}

TDataSource::~TDataSource() {
    // Unhooked quietly: the callbacks may capture what is already gone.
    if (FDataSet) {
        auto& list = FDataSet->FSources;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == FDataSet)
        return;
    if (FDataSet) {
        auto& list = FDataSet->FSources;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    FDataSet = dataSet;
    if (FDataSet)
        FDataSet->FSources.push_back(this);
    // Sent only after the pointer and both lists are updated, so a callback that asks for
    // DataSet() or State() gets the new dataset.
    Notify(TDataEvent::deUpdateState, 0);
    Notify(TDataEvent::deDataSetChange, 0);
}

void TDataSource::SetEnabled(bool on) {
    if (FEnabled == on)
        return;
    // Set before notifying: switching on delivers both events, while switching off is silent
    // because Notify then returns at once.
    FEnabled = on;
    Notify(TDataEvent::deUpdateState, 0);
    Notify(TDataEvent::deDataSetChange, 0);
}

void TDataSource::Edit() {
    if (FDataSet && FDataSet->State() == TDataSetState::dsBrowse)
        FDataSet->Edit();
}

void TDataSource::DataSetGone() {
    // Bypasses Notify, so a disabled source hears this too.
    FDataSet = nullptr;
    if (OnDataSetGone)
        OnDataSetGone(*this);
}

void TDataSource::Notify(TDataEvent event, intptr_t info) {
    if (!FEnabled)
        return;
    if (OnDataEvent)
        OnDataEvent(*this, event, info);
    switch (event) {
    case TDataEvent::deFieldChange:
        if (OnDataChange)
            OnDataChange(*this, reinterpret_cast<TField*>(info));
        break;
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
    case TDataEvent::deRowsAppended:
        if (OnDataChange)
            OnDataChange(*this, nullptr);
        break;
    case TDataEvent::deUpdateState:
        if (OnStateChange)
            OnStateChange(*this);
        break;
    case TDataEvent::deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(*this);
        break;
    }
}
