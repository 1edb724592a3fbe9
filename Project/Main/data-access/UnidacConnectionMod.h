#pragma once
// TUnidacConnectionMod: the connection module of every saved "UniDAC" connection, over the data
// access layer (Platform/Uni), for every provider of the registry.
//
// Contract:
// - The "UniDAC" element of a saved connection is read and written by class-level operations
//   that take the Connection element and need no module (the saved-connection editor uses them).
//   Line readers never create elements; line writers create what is missing and replace the
//   items. The "Password=" line is stored protected for the current user (Platform/Secret); the
//   reader hands back the plain value. A plain value from an older file is read as it stands and
//   written back protected by the next save.
// - Connect: the saved lines become the connection's settings (a missing or non-numeric Port is
//   the provider's default, 0), the provider's connection options are resolved from the saved
//   option lines, the connection's own type mapping rules are cleared, and OnShowLoginDialog (when
//   set) may change user and password or cancel (false: the connect ends silently). A provider
//   that this build has no driver for stays listed and editable; connecting to it raises the
//   layer's message naming the provider.
// - GetConnectionString and GetConnectionInfomation never show a password: the description loses
//   every password item (the connection module's shared scrubber), also option lines whose name
//   holds "Password"; the information shows a fixed mask in place of a password.
// - Connection errors write one message to the SQL log (code, where, message, inner message) and
//   still reach the caller. The SQL monitor hears the statements of this module's connection
//   only; a statement run on another thread reaches the log on the module's thread.
// - AskUnknownDataType only describes "SELECT columns FROM table" with the table name quoted by
//   the connection's pair (AddKakoi) and the column names as the caller gives them; it never runs
//   the statement.
// - The schema operations (table, column and index rowsets, the schema browser's rowsets, the
//   column-type probe, system schemas, type names, view definitions, the adapters) live in the
//   schema unit (UnidacSchema.h/.cpp), whose contract they follow.
// - TypeToFieldType looks a type code up by its decimal text and, when the map has no entry for
//   the code, by the type name given beside it (the name the schema tables show).
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniLoader.h"
#include "Platform/Uni/UniMetaData.h"
#include "Platform/Uni/UniMonitor.h"
#include "Platform/Uni/UniQuery.h"
#include "Project/Main/data-access/CustomConnectionMod.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

enum class TProviderType {
    ptNon,
    ptAccess,
    ptAdvantage,
    ptASE,
    ptDB2,
    ptInterBase,
    ptMySQL,
    ptODBC,
    ptOracle,
    ptPostgreSQL,
    ptSQLServer,
    ptSQLite,
    ptDBF,
    Redshift
};
// The provider name of a member ("" for ptNon).
QString ProviderTypeName(TProviderType type);
// The member whose provider name equals name exactly (case-sensitive); ptNon for any other.
TProviderType ProviderNameToType(const QString& name);

// Load-file extension and filter of the UniDAC result pages.
QString UnidacLoadDefaultFileExt();
QString UnidacLoadFileFilter();

// The login asked at every connect: connection name, user and password pre-filled; false cancels.
using TUnidacLoginEvent =
    std::function<bool(const QString& ConnectionName, QString& UserName, QString& Password)>;

struct TUnidacMonitorGuard;

class TUnidacConnectionMod : public TCustomConnectionMod {
public:
    explicit TUnidacConnectionMod(QObject* AOwner = nullptr);
    ~TUnidacConnectionMod() override;

    // ---- the "UniDAC" element of a saved connection (no module needed) ----
    static QString GetUniDacItemLines(const TXMLConnectionType& inConnectionNode,
                                      const QString& inElementName);
    static void SetUniDacItemLines(const TXMLConnectionType& inConnectionNode, const QString& inElementName,
                                   const QString& inText);
    // "ConnectParam" with the password unprotected / protected.
    static QString GetConnectionStr(const TXMLConnectionType& inConnectionNode);
    static void SetConnectionNode(const TXMLConnectionType& inConnectionNode, const QString& inText);
    static QString GetSpecificOptionsStrConnection(const TXMLConnectionType& inConnectionNode);
    static QString GetSpecificOptionsStrDataSet(const TXMLConnectionType& inConnectionNode);
    static QString GetSpecificOptionsStrBulkInsert(const TXMLConnectionType& inConnectionNode);
    static void SetSpecificOptionsConnectionNode(const TXMLConnectionType& inConnectionNode,
                                                 const QString& inText);
    static void SetSpecificOptionsDataSetNode(const TXMLConnectionType& inConnectionNode,
                                              const QString& inText);
    static void SetSpecificOptionsBlukInsertNode(const TXMLConnectionType& inConnectionNode,
                                                 const QString& inText);
    static bool GetWhereAll(const TXMLConnectionType& inConnectionNode);
    static void SetWhereAll(const TXMLConnectionType& inConnectionNode, bool inValue);
    static bool GetAsyncExec(const TXMLConnectionType& inConnectionNode);
    static void SetAsyncExec(const TXMLConnectionType& inConnectionNode, bool inValue);
    static TCRIsolationLevel GetIsolationLevel(const TXMLConnectionType& inConnectionNode);
    // The level names the editor offers, in the order of TCRIsolationLevel.
    static QStringList IsolationLevelList();

    // ---- virtual operations of the base ----
    void DoStartTransaction() override;
    void DoCommit() override;
    void DoRollback() override;
    QString GetConnectionString() override;
    bool GetConnected() override { return MainConnection.Connected(); }
    void SetConnected(bool Value) override;
    void FilterSchemaByCatalogSchema(TDataSet& SchemaDs, const QString& Catalog,
                                     const QString& Schema) override;
    void SetConnectionInfo(TConnectionInfo* Value) override {
        TCustomConnectionMod::SetConnectionInfo(Value);
    }
    TDataSet* GetColumnSchema(const QString& UserID, const QString& Catalog, const QString& Schema,
                              const QString& TableName, const QString& IndexFieldNames) override;
    QString ColumnRowsOrder(const TDataSet& rs) override;
    TDataSet* GetIndexSchema(const QString& UserID, const QString& Catalog, const QString& Schema,
                             const QString& TableName, bool& AllTables,
                             const QString& IndexFieldNames) override;
    bool GetSchemaFromDB(const QString& UserID, const QString& Catalog, const QString& Schema,
                         bool GetAllColumnSchema, bool inTemporaryMode) override;
    bool CheckOrdinalPosition(TDataSet&) override { return false; }
    bool GetSupportRecordCount() override { return true; }
    QString GetLoadDefaultFileExt() override { return UnidacLoadDefaultFileExt(); }
    QString GetLoadFileFilter() override { return UnidacLoadFileFilter(); }
    void DoExecute(QString& SQL, const TParamList& Params) override;
    void DoExecute(QString& SQL, int& RecordsAffected, const TParamList& Params) override;
    int DoExecuteCommand() override;
    bool IsConnected() override { return MainConnection.Connected(); }
    bool GetHasTableComment() override { return FProviderType == TProviderType::ptSQLServer; }
    bool GetAsyncMode() override;
    TConnectionType ConnectionType() override { return TConnectionType::ctUnidac; }
    void Open() override { MainConnection.Connect(); }
    void Close() override;
    bool IsSchemaCatalogGyaku() override { return FProviderType == TProviderType::ptSQLServer; }
    bool IsAttMarkParam() override { return FProviderType == TProviderType::ptSQLServer; }
    bool InTransaction() override { return MainConnection.Connected() && MainConnection.InTransaction(); }
    TDataSet* DoGetSchema(TMySchemaType inSchemaType, const QString& inCatalog, const QString& inSchema,
                          const QString& inTable, const QString& inOption,
                          const QString& inIndexFieldNames) override;
    void DoGetSchemaByDataSet(TMySchemaType inSchemaType, const QString& inCatalog, const QString& inSchema,
                              const QString& inTable, const QString& inOption,
                              const QString& inIndexFieldNames) override;
    bool DoGetTableSchema(TDataSet& inSchemaDs, const QString& inUserID, const QString& inCatalog,
                          const QString& inSchema) override;
    TDataSet* GetTableSchema(const QString& UserID, const QString& Catalog, const QString& Schema,
                             const QString& IndexFieldNames) override;
    bool IsSystemSchema(TDataSet& inSchemaDs, bool inIsTable) override;
    bool DoGetColumnSchema(TDataSet& inSchemaDs, const QString& inUserID, const QString& inCatalog,
                           const QString& inSchema, const QString& inTable) override;
    QString GetTypeName(int inTypeCode, int inSubTypeCode) override;
    TFieldType TypeToFieldType(int inTypeCode, const QString& inTypeName, int inPrecision, int inScale,
                               bool inUseBCD) override;
    void AskUnknownDataType(const QString& inTableName, const QStringList& inFieldNames) override;
    using TCustomConnectionMod::HasDataTypeMap;
    // True when the map is off or holds the type name.
    bool HasDataTypeMap(const QString& inTypeName);
    QObject* MakeDatsetMod(QObject* AOwner, int AKind) override;
    void SetIsolationLevelList(QStringList& List) override;
    QString DefaultIsolationLevel() override { return QStringLiteral("ilReadCommitted"); }
    TParamList GetParamListByCom(const QString& SQL) override;
    void ParamValueToCommand(const TParamList& List) override;
    void LoaderExecute(const QString& inTableName, const QStringList& inColumnNames,
                       const QStringList& inOptions, const TLoaderGetDataEvent& inOnLoaderGetData) override;
    void LoaderExecute(const QString& inTableName, TDataSet& inDataSet, const QStringList& inOptions,
                       const TLoaderProgressingEvent& inOnLoaderProgress) override;
    void GetConnectionInfomation(QStringList& List) override;
    QString StringLiteral(const QString& inText) override;
    bool AsyncModeSupport() override { return true; }
    QString NativeDatasetName() override { return QStringLiteral("UnidacNative 無制限取得"); }
    bool CheckFetch(TDataSet& DataSet, const QString& DataName) override;
    QString GetViewDef(const QString& inSchemaName, const QString& inCatalogName,
                       const QString& inDBViewName) override;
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

    // ---- own operations ----
    void SetSpecificOptions(TSpecificOptionType inType, QStringList& List);
    QString GetSpecificOption(const QString& inKey) const { return MainConnection.SpecificOption(inKey); }
    void SetDataSetOptions(TUniQuery& Query) { Query.SetTrimFixedChar(TrimFixedChar()); }
    static void DoGetParamList(TUniParams& Params, const QString& SQL, TParamList& List);
    void DoParamValueToDataSet(TUniParams& Params, const TParamList& List, bool AddHistory);
    // The same for any module's parameters (the ADO module's share them): the history goes to
    // HistoryOwner when one is given.
    static void ParamValuesToParams(TUniParams& Params, const TParamList& List,
                                    TCustomConnectionMod* HistoryOwner);
    // A forward-only query on the connection with the provider's dataset options, not opened.
    std::unique_ptr<TUniQuery> MakeUniDirectQuery(const QString& SQL);
    TProviderType ProviderType() const { return FProviderType; }
    bool UseDataTypeMap() const { return FUseDataTypeMap; }
    void SetUseDataTypeMap(bool v) { FUseDataTypeMap = v; }
    // Whether a transaction may start now (no open query of the connection still has rows to
    // fetch); shows why not.
    bool CanStartTransaction();

    // Shown at every connect; empty: the saved user and password are used as they stand.
    TUnidacLoginEvent OnShowLoginDialog;

    // ---- components ----
    TUniConnection MainConnection;
    TUniMetaData SchemaDs{&MainConnection};
    TUniQuery Command{&MainConnection};
    TUniSQLMonitor UniSQLMonitor1;
    TUniLoader UniLoader1{&MainConnection};
    TUniQuery TmpQry{&MainConnection};
    TUniQuery ColumnInfoQry{&MainConnection};
    TUniQuery TableInfoQry{&MainConnection};

protected:
    TDataSet* FindSchemaDs() override;

private:
    // The table adapter learns the spelling of the rowset's name columns.
    friend class TUnidacTableSchemaData;
    void MainConnectionBeforeConnect();
    void MainConnectionAfterConnect();
    void MainConnectionBeforeDisconnect();
    void MainConnectionAfterDisconnect();
    void MainConnectionError(const EUniError& E);
    void UniSQLMonitor1SQL(int Flag, const QString& Text);
    void ApplyConnectionStr();
    void AddDataTypeMapEntry(const QString& inTableName, const QString& inColumnName, TFieldType inFieldType);
    TXMLConnectionType BoundConnectionNode() const;

    TProviderType FProviderType = TProviderType::ptNon;
    bool FUseDataTypeMap = true;
    // The order the last column request's rows are to be read in, when the server left them
    // unsorted (ColumnRowsOrder).
    QString FColumnRowsOrder;
    std::shared_ptr<TUnidacMonitorGuard> FMonitorGuard; // shared with monitor calls on other threads
};
