/*
 * Answers the back-end side of TCustomConnectionMod with empty results, so that the code inherited
 * from it can run on data read from bytes. SchemaCacheFuzz.cpp fills a module through
 * ReadSchemaEntries, then calls inherited methods such as MakeDBTableList, SetSyntComple and
 * SaveSchema on it. When that code turns to the back end it gets a null dataset, false or an empty
 * value, and must cope with it. The class adds no fields, so nothing here changes from one call to
 * the next.
 */
#pragma once
// A connection module without a connection: every back-end operation answers nothing, so the
// schema cache's reader can be driven by bytes alone.
#include "Project/Main/data-access/CustomConnectionMod.h"

// A pure virtual added to the base leaves this class abstract, and the fuzz target's local `mod`
// then stops compiling. Give the new method an empty answer here too.
class TOfflineConnectionMod : public TCustomConnectionMod {
public:
    void DoStartTransaction() override {}
    void DoCommit() override {}
    void DoRollback() override {}
    QString GetConnectionString() override { return QString(); }
    bool GetConnected() override { return false; }
    void SetConnected(bool) override {}
    void FilterSchemaByCatalogSchema(TDataSet&, const QString&, const QString&) override {}
    TDataSet* GetColumnSchema(const QString&, const QString&, const QString&, const QString&,
                              const QString&) override {
        return nullptr;
    }
    TDataSet* GetIndexSchema(const QString&, const QString&, const QString&, const QString&, bool& all,
                             const QString&) override {
        // `all` is an output as well as the result, so it gets a definite value. Left alone, it
        // would keep whatever the caller had in it.
        all = false;
        return nullptr;
    }
    bool CheckOrdinalPosition(TDataSet&) override { return false; }
    QString GetLoadDefaultFileExt() override { return QString(); }
    QString GetLoadFileFilter() override { return QString(); }
    bool IsConnected() override { return false; }
    TConnectionType ConnectionType() override { return TConnectionType::ctUnidac; }
    void Open() override {}
    bool InTransaction() override { return false; }
    TDataSet* DoGetSchema(TMySchemaType, const QString&, const QString&, const QString&, const QString&,
                          const QString&) override {
        return nullptr;
    }
    bool DoGetTableSchema(TDataSet&, const QString&, const QString&, const QString&) override {
        return false;
    }
    TDataSet* GetTableSchema(const QString&, const QString&, const QString&, const QString&) override {
        return nullptr;
    }
    bool DoGetColumnSchema(TDataSet&, const QString&, const QString&, const QString&,
                           const QString&) override {
        return false;
    }
    QString GetTypeName(int, int) override { return QString(); }
    TFieldType TypeToFieldType(int, const QString&, int, int, bool) override { return TFieldType::ftUnknown; }
    void AskUnknownDataType(const QString&, const QStringList&) override {}
    QObject* MakeDatsetMod(QObject*, int) override { return nullptr; }
    void SetIsolationLevelList(QStringList&) override {}
    QString DefaultIsolationLevel() override { return QString(); }
    TParamList GetParamListByCom(const QString&) override { return {}; }
    void ParamValueToCommand(const TParamList&) override {}
    void GetConnectionInfomation(QStringList&) override {}
    std::unique_ptr<TDataSet> MakeUniDirectDs(const QString&) override { return nullptr; }
};
