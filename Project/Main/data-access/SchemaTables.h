#pragma once
// The schema tables of a connection module and how they are filled: the transfer records and the
// adapters through which a back end's schema rowsets reach the tables, the full fetch that runs
// on a worker behind the wait dialog, the on-demand load of one table, the completion lists and
// the persistence of the type map.
//
// Contract:
// - Adapters have a two-phase life like the modules: the connection module's Create...SchemaData
//   builds one, the importer then calls SetTargetDataSet (and, for columns and indexes, sets
//   SupportORDINAL_POSITION from the module's CheckOrdinalPosition). A rowset field the rowset
//   lacks stays null and the importer falls back (to the adapter's own names, to a running
//   number). The base adapters read the fields by the names their members carry and take the
//   Japanese names and remarks from the table definitions.
// - The imports restore the index orders they change however they end (a stop, an error), so a
//   cancelled fetch never leaves the table list sorted by the import's keys.
// - The fetch runs whole on a worker (TConnectionModHooks::RunThreadWait, the wait dialog; without
//   one a plain worker and a local event loop): nothing else touches the schema tables meanwhile,
//   ForceCancelConnect keeps reconnects away, and the only shared state is the stop flag. Cancel
//   sets the flag and breaks the driver call in flight (BreakConnection).
// - SetSyntComple counts table and column entries from 0; the table loop stops once the count
//   exceeds MaxCount, the column loop stops after the entry that makes it exceed MaxCount, so at
//   most MaxCount + 1 table and column entries are added. Reserved words follow without limit.
#include "Platform/Data/DataSet.h"
#include "Platform/Data/FieldTypes.h"

#include <QString>
#include <QStringList>
#include <functional>

class TCustomConnectionMod;
class TDatModTableDef;
class TField;

struct TTableSchemaData {
    QString TABLE_CATALOG_Value, TABLE_SCHEMA_Value, TABLE_NAME_Value, TABLE_TYPE_NAME_Value,
        JAPANESE_TABLE_NAME_Value, COMMENT_Value;
    void Reset();
};

struct TSchemaData {
    int COLUMN_NO_Value = -1;
    QString TABLE_CATALOG_Value, TABLE_SCHEMA_Value, TABLE_NAME_Value, JAPANESE_TABLE_NAME_Value,
        TABLE_COMMENT_Value, COLUMN_NAME_Value, JAPANESE_COLUMN_NAME_Value;
    bool IS_NULLABLE_Value = true;
    int DATA_TYPE_Value = -1;
    QString DATA_TYPE_NAME_Value;
    int CHARACTER_MAXIMUM_LENGTH_Value = -1, NUMERIC_PRECISION_Value = -1, NUMERIC_SCALE_Value = -1;
    QString COMMENT_Value, SIZE_Value;
    bool IS_FIXED_CHAR_Value = false;
    QString COLUMN_DEFAULT_Value;
    void Reset();
};

struct TIndexSchemaData {
    int COLUMN_NO_Value = -1;
    QString TABLE_CATALOG_Value, TABLE_SCHEMA_Value, TABLE_NAME_Value, JAPANESE_TABLE_NAME_Value,
        INDEX_NAME_Value, COLUMN_NAME_Value, JAPANESE_COLUMN_NAME_Value;
    bool IS_PRIMARY_Value = false, IS_UNIQUE_Value = false;
    QString SORT_ORDER_Value, COMMENT_Value;
    void Reset();
};

class TCustomTableSchemaData {
public:
    TCustomTableSchemaData(TCustomConnectionMod& AOwner, TDataSet& ATargetDataSet);
    virtual ~TCustomTableSchemaData() = default;
    virtual void SetTargetDataSet(TDataSet& ADataSet);
    // Reads the current row; an empty TABLE_NAME_Value means the row is skipped.
    virtual void GetTableData(TTableSchemaData& Data);

protected:
    TCustomConnectionMod* FOwner;  // Not owned.
    TDataSet* FTargetDataSet;      // Not owned: the back end's schema rowset.
    TDatModTableDef* FTableDefMod; // Not owned: the owner's.
    TField *TABLE_CATALOG = nullptr, *TABLE_SCHEMA = nullptr, *TABLE_NAME = nullptr, *TABLE_TYPE = nullptr;
};

class TCustomColumnSchemaData {
public:
    TCustomColumnSchemaData(TCustomConnectionMod& AOwner, const QString& ATableName,
                            const QString& ACatalogName, const QString& ASchemaName,
                            TDataSet& ATargetDataSet);
    virtual ~TCustomColumnSchemaData() = default;
    virtual void SetTargetDataSet(TDataSet& ADataSet);
    virtual void GetColoumnData(TSchemaData& Data);

    bool SupportORDINAL_POSITION = false;
    TField *TABLE_CATALOGE = nullptr, *TABLE_SCHEMA = nullptr, *TABLE_NAME = nullptr;
    TField* TABLE_COMMENT = nullptr;
    TField* ORDINAL_POSITION = nullptr;

protected:
    TCustomConnectionMod* FOwner;
    TDataSet* FTargetDataSet;
    QString FSchemaName, FCatalogName, FTableName;
    TDatModTableDef* FTableDefMod;
    TField *COLUMN_NAME = nullptr, *COLUMN_FLAGS = nullptr, *IS_NULLABLE = nullptr, *DATA_TYPE = nullptr,
           *DATA_SUBTYPE = nullptr, *DATA_TYPE_NAME = nullptr, *CHARACTER_MAXIMUM_LENGTH = nullptr,
           *BYTES_PER_CHARACTER = nullptr, *NUMERIC_PRECISION = nullptr, *NUMERIC_SCALE = nullptr,
           *COLUMN_DEFAULT = nullptr, *COLUMN_COMMENT = nullptr, *INDEX_NAME = nullptr,
           *PRIMARY_KEY = nullptr, *UNIQUE = nullptr;
};

class TCustomIndexSchemaData {
public:
    TCustomIndexSchemaData(TCustomConnectionMod& AOwner, const QString& ATableName,
                           const QString& ACatalogName, const QString& ASchemaName, TDataSet& ATargetDataSet);
    virtual ~TCustomIndexSchemaData() = default;
    virtual void SetTargetDataSet(TDataSet& ADataSet);
    virtual void GetIndexData(TIndexSchemaData& Data);

    bool SupportORDINAL_POSITION = false;
    TField *TABLE_CATALOGE = nullptr, *TABLE_SCHEMA = nullptr, *TABLE_NAME = nullptr;
    TField* ORDINAL_POSITION = nullptr;

protected:
    TCustomConnectionMod* FOwner;
    TDataSet* FTargetDataSet;
    QString FSchemaName, FCatalogName, FTableName;
    TDatModTableDef* FTableDefMod;
    TField *INDEX_NAME = nullptr, *COLUMN_NAME = nullptr, *PRIMARY_KEY = nullptr, *UNIQUE = nullptr,
           *SORT_ORDER = nullptr;
};

// The outcome of a run behind the wait dialog: Cancel when the user cancelled, else OK when the
// worker's function answered true, else No.
enum class TThreadWaitResult { twOK, twCancel, twNo };
using TThreadWaitRun = std::function<TThreadWaitResult(const std::function<bool()>& ThreadFunc,
                                                       const std::function<void()>& BreakProc)>;

// The wait without a dialog: ThreadFunc runs on a worker while the calling (main) thread runs a
// local event loop, so the worker's synchronous calls to the main thread are served. Nothing can
// cancel it. The state the worker touches is shared with it, so it outlives this call if need be.
TThreadWaitResult RunThreadWaitWithoutDialog(const std::function<bool()>& ThreadFunc,
                                             const std::function<void()>& BreakProc);

// The completion display line of one entry (kind: 0 table, 1 column, 2 reserved word).
QString CompletionDisplayLine(int kind, const QString& name, bool japanese, const QString& japaneseName,
                              const QString& comment);
// The 24 words added after the formatter's keywords.
const QStringList& CompletionExtraWords();

// The type map as lines name=member name, and back (the map is emptied first; a line whose value
// names no field type is skipped).
QStringList DataTypeMapToLines(const QHash<QString, TFieldType>& map);
void DataTypeMapFromLines(const QStringList& lines, QHash<QString, TFieldType>& map);
