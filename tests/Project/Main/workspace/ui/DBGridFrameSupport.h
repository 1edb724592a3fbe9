/*
 * Stands in for the page and the result-set module that the grid frame normally works with, so
 * that tests need no database. The frame asks the page for its module, and the module hands out an
 * in-memory dataset that the test fills directly. A header click comes back to the module as a
 * sort list, which is recorded and then turned into the dataset's index, so both the request and
 * its effect can be checked. The other module operations do nothing or give fixed answers. The
 * test owns both objects and has to keep them alive while a frame is attached.
 */
#pragma once
// A result page for the grid frame's tests: a result-set module whose dataset is a client dataset
// the test fills, and which records the sort lists it is handed.
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/workspace/ui/DBGridFrame.h"

#include "Platform/Data/MemTable.h"

class TTestDsMod : public TCustomDsMod {
public:
    TTestDsMod() : TCustomDsMod(nullptr, nullptr) { FModuleDs = &Cds; }
    TMyClientDataSet Cds;
    // One entry per SortColumn call, oldest first; an empty list is recorded too, when the last
    // sort is removed.
    std::vector<TSortList> Sorts;

    QString GetSQL() override { return FSql; }
    void SetSQL(const QString& v) override { FSql = v; }
    QString GetSortFields() override { return Cds.IndexFieldNames(); }
    void SetSortFields(const QString& v) override { Cds.SetIndexFieldNames(v); }
    bool GetConnectionConnected() override { return true; }
    void SetModuleConnection(TDataSet*) override {}
    // Nothing is sent anywhere, so edits remain pending changes in the dataset.
    void DoApplyUpdates() override {}
    bool AsyncExecuting() override { return false; }
    bool AsyncSelectExecuting() override { return false; }
    bool AsyncCommandExecuting() override { return false; }
    bool ApplyUpdatesEnabled() override { return true; }
    bool DataSetExecuteEnabled() override { return true; }
    // Orders the rows as a client dataset does: by the sorted fields.
    void SortColumn(const TSortList& list) override {
        Sorts.push_back(list);
        // Builds the index text in list order and leaves out unsorted columns. NAME ascending with
        // QTY descending gives "NAME;QTY DESC", and an empty list gives an empty text, which
        // removes the index.
        QStringList parts;
        for (const TSortItem& i : list)
            if (i.Direction != TSortDirection::sdNon)
                parts << i.FieldName +
                             (i.Direction == TSortDirection::sdDsc ? QStringLiteral(" DESC") : QString());
        Cds.SetIndexFieldNames(parts.join(u';'));
    }
    using TCustomDsMod::GetParamListByDs;
    // An override hides the base overloads of the same name; the using line above keeps them
    // callable.
    TParamList GetParamListByDs(TDataSet*, const QString&) override { return {}; }
    TParamList GetParamListByCom(const QString&) override { return {}; }
    bool UpdateStatus() override { return false; }
    QString GetLoadDefaultFileExt() override { return {}; }
    QString GetLoadFileFilter() override { return {}; }
    QString GetSaveDefaultFileExt() override { return {}; }
    QString GetSaveFileFilter() override { return {}; }
    void OnConnect() override {}
    void AsyncSelectExecuteCancel(bool) override {}
    void AsyncCommandExecuteCancel(bool) override {}
    void LoadFromFile(const QString&) override {}
    void SaveToFile(const QString&) override {}
    void LoadFromStream(QIODevice&, int) override {}
    void SaveToStream(QIODevice&) override {}
    using TCustomDsMod::ParamValueToDataSet;
    void ParamValueToDataSet(TDataSet*, const TParamList&) override {}
    void ParamValueToCommand(const TParamList&) override {}
    void CancelUpdates() override {}
    void RevertRecord() override {}

private:
    QString FSql;
};

class TTestPage : public IDBGridFramePage {
public:
    // Not owned; the test sets it before attaching the page to a frame.
    TCustomDsMod* Mod = nullptr;
    TSelectMode Mode = TSelectMode::smSQL;
    QString PageCaption = QStringLiteral("SQL1");
    QString Tab = QStringLiteral("SQL1");
    QString File;
    TCustomDsMod* DsMod() override { return Mod; }
    TSelectMode SelectMode() const override { return Mode; }
    QString Caption() const override { return PageCaption; }
    QString CurrentSqlTabCaption() const override { return Tab; }
    QString FileName() const override { return File; }
};
