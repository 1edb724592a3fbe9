#pragma once
// The schema queries of the UniDAC connection module: the metadata sets with their restriction
// values and the ladder of fallback restrictions, the module's own catalog SQL for the providers
// whose metadata is too slow or too poor (PostgreSQL, SQL Server, InterBase/Firebird), and the
// three adapters that turn rowset rows into the schema records of the base.
//
// Contract:
// - No name is ever spliced into SQL: restriction values are bound by the metadata set, the
//   catalog SQL takes its schema and table filters as parameters, view names are parameters, and the one
//   statement built from names (the column-type probe) quotes each part with the provider's quoting, doubling
//   embedded quotes. Filter texts quote their values the filter way ('' inside).
// - A metadata open that fails inside the fallback ladder raises ENeedTableNameException with the
//   driver's message (the caller then reads table by table).
// - Providers whose unquoted names fold to lower case (PostgreSQL, Redshift) compare catalog and
//   schema filters as given; the others compare them upper-cased, as their catalogs store them.
// - The only question (the unfiltered read) is asked on the main thread with a synchronous call,
//   so the operations may run on the schema-fetch worker.
#include "Platform/Core/Exception.h"
#include "Platform/Uni/UniMetaData.h"
#include "Project/Main/data-access/SchemaTables.h"

#include <QString>
#include <QStringList>
#include <memory>

class TUnidacConnectionMod;
enum class TProviderType;

ORVANTA_EXCEPTION_CLASS(ENeedTableNameException, Exception)

// Every provider but MySQL names a catalog; every provider names a schema.
bool ProviderUsesCatalog(TProviderType type);
bool ProviderUsesSchema(TProviderType type);
// The provider's unquoted names are stored in lower case.
bool ProviderFoldsToLowerCase(TProviderType type);
// The connection's Database setting names a catalog or schema (not a file).
bool ProviderSupportsDatabases(TProviderType type);

// Filtering and order off, closed, the kind set and its restriction lines "Name=".
void PrepareMetaData(TUniMetaData& ds, const QString& kind);
bool HasRestriction(const TUniMetaData& ds, const QString& name);
// Sets the value only when the kind has the restriction; an empty value keeps the line "Name=".
void SetMetaRestriction(TUniMetaData& ds, const QString& name, const QString& value);

// An empty catalog (schema) takes the value of every option whose upper-cased name ends in
// CATALOG (SCHEMA), in list order, so the last one wins, also with an empty value.
void CatalogSchemaFromOptions(const QStringList& options, QString& catalog, QString& schema);

// The text without its empty (or blank) lines.
QString RemoveEmptyLines(const QString& text);

// The module's own catalog SQL of a provider; empty for providers that use the metadata sets.
// PostgreSQL's takes the filters asked for as parameters: :SchemaName (bySchema) and :TableName
// (byTable); generatedColumns says the server (12 and later) knows generated columns; without
// sorted the column rows come unsorted, for the client to order by schema, table name and
// column number, byte by byte. InterBase's takes :TableName (byTable).
QString UnidacTableListSql(TProviderType type, bool bySchema = false);
QString UnidacColumnListSql(TProviderType type, bool bySchema = false, bool byTable = false,
                            bool generatedColumns = true, bool sorted = true);

// The name of one ADO type code for SQL Server (empty when the table has none).
QString AdoTypeCodeName(int code);

class TUnidacTableSchemaData : public TCustomTableSchemaData {
public:
    TUnidacTableSchemaData(TUnidacConnectionMod& AOwner, TDataSet& ATargetDataSet);
    void SetTargetDataSet(TDataSet& ADataSet) override;
    void GetTableData(TTableSchemaData& Data) override;

private:
    TUnidacConnectionMod* FModule;
};

class TUnidacColumnSchemaData : public TCustomColumnSchemaData {
public:
    TUnidacColumnSchemaData(TUnidacConnectionMod& AOwner, const QString& ATableName,
                            const QString& ACatalogName, const QString& ASchemaName,
                            TDataSet& ATargetDataSet);
    void SetTargetDataSet(TDataSet& ADataSet) override;
    void GetColoumnData(TSchemaData& Data) override;

private:
    TUnidacConnectionMod* FModule;
    TField* COLUMN_TYPENAME = nullptr;
};

class TUnidacIndexSchemaData : public TCustomIndexSchemaData {
public:
    TUnidacIndexSchemaData(TUnidacConnectionMod& AOwner, const QString& ATableName,
                           const QString& ACatalogName, const QString& ASchemaName, TDataSet& ATargetDataSet);
    ~TUnidacIndexSchemaData() override;
    void SetTargetDataSet(TDataSet& ADataSet) override;
    void GetIndexData(TIndexSchemaData& Data) override;

    TProviderType ProviderType;

private:
    TUnidacConnectionMod* FModule;
    std::unique_ptr<TUniMetaData> FIndexesDs, FConstraintsDs;
};
