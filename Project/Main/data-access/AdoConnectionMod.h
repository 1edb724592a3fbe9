#pragma once
// TAdoConnectionMod: the connection module of saved "ADO" connections and of every file
// connection (workbooks, CSV folders, Access files), over the ADO layer (Platform/Ado).
//
// Contract:
// - The "ADO" element of a saved connection holds "ConnectionString" and "IsolationLevel". The
//   class-level readers and writers need no module (the saved-connection editor uses them). Every
//   item whose key names a password ("Password", "PWD", "Jet OLEDB:Database Password" ..., also
//   inside a nested string such as MSDASQL's Extended Properties) is stored protected for the
//   current user (Platform/Secret); GetConnectionStr hands back the plain value, and a plain value
//   from an older file is read as it stands and written back protected by the next save.
// - GetConnectionStringValue reads a connection string with the layer's tokeniser: the key
//   matched exactly (any letter case), quoted and braced values whole, the last value of the
//   string up to its end.
// - Connect: for a saved database connection (cmDB) the saved string replaces the connection's,
//   file connections keep the one the holder set on MainConnection; the isolation level comes from
//   "IsolationLevel" (ilCursorStability when missing, empty or none of the nine names). The
//   login: the string's "User ID" and "Password"; none for workbooks and CSV folders;
//   OnShowLoginDialog (when set) for saved connections and Access files, false cancels the
//   connect (the layer's error is raised).
// - Nothing this module shows or logs holds a password: GetConnectionString,
//   GetConnectionInfomation, the info-message log entries and every error text use the string
//   without its password items (or masked).
// - The schema requests follow their chains of fallbacks (each step only while the previous one
//   gave no rows, errors of a step ignored); they never raise. A kind a route cannot answer is
//   an empty rowset and the next step runs. The table chain's last step asks the user on the
//   main thread before requesting every table.
// - Filter texts built from catalog and schema names quote them with embedded quotes doubled.
// - Statements run on Command; the result-set modules of this module are TAdoDsMod, owned by the
//   module itself.
#include "Platform/Ado/AdoConnection.h"
#include "Platform/Ado/AdoDataSet.h"
#include "Project/Main/data-access/CustomConnectionMod.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Load-file extension and filter of the ADO result pages.
QString AdoLoadDefaultFileExt();
QString AdoLoadFileFilter();

// The login asked at connect: connection name, user and password pre-filled; false cancels.
using TAdoLoginEvent =
    std::function<bool(const QString& ConnectionName, QString& UserName, QString& Password)>;

class TAdoConnectionMod : public TCustomConnectionMod {
public:
    explicit TAdoConnectionMod(QObject* AOwner = nullptr);
    ~TAdoConnectionMod() override;

    // ---- class-level helpers (no module needed) ----
    static QString GetConnectionStringValue(const QString& inText, const QString& inKey);
    static QString GetConnectionStr(const TXMLConnectionType& inConnectionNode);
    static void SetConnectionStringNode(const TXMLConnectionType& inConnectionNode, const QString& inText);
    // "ADO"/"IsolationLevel" as a level (ilCursorStability when missing, empty or unknown).
    static TIsolationLevel GetIsolationLevel(const TXMLConnectionType& inConnectionNode);
    // The level names the editor offers; the index of a name is its level.
    static QStringList IsolationLevelList();
    // Opens and closes a temporary connection without login prompt; false with the error's
    // message (passwords masked) when that fails.
    static bool TestConnection(const QString& inConnectionString, QString& outMessage);
    static void DoGetParamList(TUniParams& Params, const QString& SQL, TParamList& List);
    void DoParamValueToDataSet(TUniParams& Params, const TParamList& List, bool AddHistory);

    // ---- virtual operations of the base ----
    void DoStartTransaction() override;
    void DoCommit() override;
    void DoRollback() override;
    QString GetConnectionString() override;
    bool GetConnected() override { return MainConnection.Connected(); }
    void SetConnected(bool Value) override;
    void FilterSchemaByCatalogSchema(TDataSet& SchemaDs, const QString& Catalog,
                                     const QString& Schema) override;
    TDataSet* GetColumnSchema(const QString& UserID, const QString& Catalog, const QString& Schema,
                              const QString& TableName, const QString& IndexFieldNames) override;
    TDataSet* GetIndexSchema(const QString& UserID, const QString& Catalog, const QString& Schema,
                             const QString& TableName, bool& AllTables,
                             const QString& IndexFieldNames) override;
    bool CheckOrdinalPosition(TDataSet& SchemaDs) override;
    QString GetLoadDefaultFileExt() override { return AdoLoadDefaultFileExt(); }
    QString GetLoadFileFilter() override { return AdoLoadFileFilter(); }
    void DoExecute(QString& SQL, const TParamList& Params) override;
    void DoExecute(QString& SQL, int& RecordsAffected, const TParamList& Params) override;
    int DoExecuteCommand() override;
    bool IsConnected() override { return MainConnection.Connected(); }
    TConnectionType ConnectionType() override { return TConnectionType::ctAdo; }
    void Open() override { MainConnection.Open(); }
    void Close() override;
    bool InTransaction() override { return MainConnection.InTransaction(); }
    TDataSet* DoGetSchema(TMySchemaType inSchemaType, const QString& inCatalog, const QString& inSchema,
                          const QString& inTable, const QString& inOption,
                          const QString& inIndexFieldNames) override;
    bool DoGetTableSchema(TDataSet& inSchemaDs, const QString& inUserID, const QString& inCatalog,
                          const QString& inSchema) override;
    TDataSet* GetTableSchema(const QString& UserID, const QString& Catalog, const QString& Schema,
                             const QString& IndexFieldNames) override;
    bool DoGetColumnSchema(TDataSet& inSchemaDs, const QString& inUserID, const QString& inCatalog,
                           const QString& inSchema, const QString& inTable) override;
    QString GetTypeName(int inTypeCode, int inSubTypeCode) override;
    TFieldType TypeToFieldType(int inTypeCode, const QString& inTypeName, int inPrecision, int inScale,
                               bool inUseBCD) override;
    void AskUnknownDataType(const QString&, const QStringList&) override {}
    QObject* MakeDatsetMod(QObject* AOwner, int AKind) override;
    void SetIsolationLevelList(QStringList& List) override;
    QString DefaultIsolationLevel() override { return QStringLiteral("ilCursorStability"); }
    TParamList GetParamListByCom(const QString& SQL) override;
    void ParamValueToCommand(const TParamList& List) override;
    void GetConnectionInfomation(QStringList& List) override;
    QString StringLiteral(const QString& inText) override;
    bool AsyncModeSupport() override { return false; }
    std::unique_ptr<TCustomTableSchemaData> CreateTableSchemaData(TDataSet& ARowset) override;
    std::unique_ptr<TCustomColumnSchemaData> CreateColumnSchemaData(const QString& ATable,
                                                                    const QString& ACatalog,
                                                                    const QString& ASchema,
                                                                    TDataSet& ARowset) override;
    std::unique_ptr<TCustomIndexSchemaData> CreateIndexSchemaData(const QString& ATable,
                                                                  const QString& ACatalog,
                                                                  const QString& ASchema,
                                                                  TDataSet& ARowset) override;
    std::unique_ptr<TDataSet> MakeUniDirectDs(const QString& SQL) override;

    // The index-schema chain itself (GetIndexSchema runs it into SchemaDs).
    bool DoGetIndexSchema(TDataSet& inSchemaDs, const QString& inUserID, const QString& inCatalog,
                          const QString& inSchema, const QString& inTable, bool& outAllTables);

    // Shown at the connect of saved connections and Access files; empty: the string's user and
    // password are used as they stand.
    TAdoLoginEvent OnShowLoginDialog;

    // ---- components ----
    TADOConnection MainConnection;
    TADODataSet SchemaDs{&MainConnection};
    TADOCommand Command{&MainConnection};

protected:
    TDataSet* FindSchemaDs() override { return &SchemaDs; }

private:
    void MainConnectionBeforeConnect();
    void MainConnectionAfterConnect();
    void MainConnectionBeforeDisconnect();
    void MainConnectionAfterDisconnect();
    void MainConnectionWillConnect(QString& ConnectionString, QString& UserID, QString& Password,
                                   TEventStatus& EventStatus);
    void MainConnectionInfoMessage(const TADOError& Error);
    TXMLConnectionType BoundConnectionNode() const;
    // Opens kind into ds with the restrictions (empty texts unset); false on an error or no rows.
    bool OpenRowset(TDataSet& ds, TSchemaInfo kind, const QStringList& restrictions);
    // The index field names applied when every one of them is a field of ds.
    static void ApplyIndexFieldNames(TDataSet& ds, const QString& names);
};

// The schema adapters of the ADO rowsets.
class TAdoTableSchemaData : public TCustomTableSchemaData {
public:
    using TCustomTableSchemaData::TCustomTableSchemaData;
    void SetTargetDataSet(TDataSet& ADataSet) override;
    void GetTableData(TTableSchemaData& Data) override;
};

class TAdoColumnSchemaData : public TCustomColumnSchemaData {
public:
    using TCustomColumnSchemaData::TCustomColumnSchemaData;
    void SetTargetDataSet(TDataSet& ADataSet) override;
    void GetColoumnData(TSchemaData& Data) override;
};

class TAdoIndexSchemaData : public TCustomIndexSchemaData {
public:
    using TCustomIndexSchemaData::TCustomIndexSchemaData;
    void SetTargetDataSet(TDataSet& ADataSet) override;
    void GetIndexData(TIndexSchemaData& Data) override;
};
