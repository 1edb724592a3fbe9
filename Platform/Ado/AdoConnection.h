#pragma once
// TADOConnection: a connection made from an ADO connection string.
//
// Contract:
// - The connection string is read as AdoConnectionString.h says. Its provider picks the route
//   (AdoProviders.h): "MSDASQL" (or none) goes to the ODBC driver of the data access layer, with
//   the OLE DB keys turned into the ODBC connection string ("Data Source" the DSN, "Initial
//   Catalog" the database (DefaultDatabase when the string names none), "User ID"/"Password" the login,
//   "Extended Properties" the ODBC string itself, every other item handed on as written);
//   "Microsoft.Jet.OLEDB.4.0" and "Microsoft.ACE.OLEDB.12.0" go to the file engine ("Data Source" the
//   workbook, text folder or Access file, "Extended Properties", "Jet OLEDB:Database Password"); any other
//   provider is refused with EADOError naming it. The string cannot change while connected.
// - Open(): BeforeConnect (EAbort ends the connect silently); with LoginPrompt the login is
//   asked (OnLogin, else the default login hook when one is registered: false or EAbort cancels
//   silently), preset with the string's user and password; OnWillConnect may change the string,
//   the user and the password, and esCancel cancels the connect with EADOError; then the route
//   opens; AfterConnect. Close(): BeforeDisconnect, the open datasets are closed, the session
//   closed, AfterDisconnect. Destroying an open connection ends its session without these events.
// - Errors of the provider are raised as they come (EUniError and its kinds, an Exception);
//   every connection string that reaches a message is masked (AdoMaskConnectionString).
// - A statement that would change a file-engine database raises EADOError with
//   FileEngineReadOnlyMessage; workbooks, text folders and Access files are read-only here.
// - On a file-engine connection a statement may name a table of another source as Jet does,
//   "[Text;Database=folder;HDR=Yes].[name#csv]" or "[Excel 12.0;Database=book.xlsx].[Sheet1$]"
//   ("MS Access;Database=file" for an Access file): the source is loaded by the file engine once
//   per connection, its table copied into a database attached to the session, and the name
//   replaced by that copy's, so one query joins a sheet and a text file. Only bracketed names
//   outside string literals and comments are read so.
// - Transactions: BeginTrans (at IsolationLevel, IsolationLevelOf), CommitTrans, RollbackTrans,
//   InTransaction. BeginTrans returns the nesting level (1); on a file-engine connection it
//   raises the read-only message.
// - Execute(text, rowsAffected) runs one statement with OnWillExecute (esCancel: EAbort, nothing
//   runs; the handler may change the text) and OnExecuteComplete (told the rows affected and
//   the error, if any, before the error is raised). Datasets and commands on the connection
//   raise the same two events.
// - OnInfoMessage receives the provider's notices and warnings while a statement runs.
// - OpenSchema fills a dataset with an OLE DB schema rowset (AdoSchema.cpp): the rowset's
//   columns as OLE DB names them, restrictions by position as OLE DB orders them (an empty or
//   invalid QVariant: no restriction), bound, never spliced into SQL. The kinds answered:
//   siTables, siColumns, siIndexes, siPrimaryKeys, siForeignKeys, siViews, siProcedures,
//   siProcedureParameters, siProcedureColumns, siCatalogs, siSchemata, and the key constraints
//   siTableConstraints and siKeyColumnUsage (primary and foreign keys), siProviderTypes (ODBC's
//   type information). The file engine has no procedures, schemas or type list: those rowsets
//   are empty there. Any other kind raises EADOError
//   naming it. DATA_TYPE is the ADO type code (AdoTypes.h); COLUMN_FLAGS carries OLE DB's
//   fixed-length (0x10), nullable (0x20, 0x40) and long (0x80) bits.
// - One thread uses a connection at a time.
#include "Platform/Ado/AdoProviders.h"
#include "Platform/Ado/AdoTypes.h"
#include "Platform/Core/Exception.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TUniConnection;
class TCustomADODataSet;
class TADOCommand;

ORVANTA_EXCEPTION_CLASS(EADOError, Exception)

// One provider message (an info message or the error of an execute).
struct TADOError {
    int Number = 0;
    QString Source;
    QString Description;
    QString HelpFile;
    int HelpContext = 0;
    QString SQLState;
    int NativeError = 0;
};

// The interactive login for connections with LoginPrompt and no OnLogin handler: the data source
// name, the user and the password to preset; true with the entered values, false to cancel.
using TADOLoginHook = std::function<bool(const QString& databaseName, QString& userName, QString& password)>;
// Registers the hook when none is registered yet (force: replaces it); an empty hook clears it.
void SetADODefaultLoginHook(TADOLoginHook hook, bool force = false);
TADOLoginHook ADODefaultLoginHook();

// The ODBC connection string an MSDASQL connection string stands for, without the login (user
// and password, which go to the driver separately): see the contract above.
QString AdoOdbcConnectionString(const QString& adoConnectionString, QString* user = nullptr,
                                QString* password = nullptr);

class TADOConnection {
public:
    TADOConnection();
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    const QString& ConnectionString() const { return FConnectionString; }
    void SetConnectionString(const QString& text);
    // The string for messages and logs: every password value replaced by "***".
    QString MaskedConnectionString() const;
    // The provider named by the string (first "Provider" item), "MSDASQL" when none is named.
    QString Provider() const;
    void SetProvider(const QString& provider);
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool v) { FLoginPrompt = v; }
    TIsolationLevel IsolationLevel() const { return FIsolationLevel; }
    void SetIsolationLevel(TIsolationLevel v);
    int CommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int seconds) { FCommandTimeout = seconds; }
    int ConnectionTimeout() const { return FConnectionTimeout; }
    void SetConnectionTimeout(int seconds) { FConnectionTimeout = seconds; }
    TCursorLocation CursorLocation() const { return FCursorLocation; }
    void SetCursorLocation(TCursorLocation v) { FCursorLocation = v; }
    const QString& DefaultDatabase() const { return FDefaultDatabase; }
    void SetDefaultDatabase(const QString& v) { FDefaultDatabase = v; }

    void Open();
    void Open(const QString& userID, const QString& password);
    void Close();
    bool Connected() const;
    void SetConnected(bool on) { on ? Open() : Close(); }
    // The route of the open session (arUnsupported while closed).
    TAdoRoute Route() const { return FRoute; }
    // The file engine serves the open session (read-only).
    bool IsFileEngine() const { return FRoute == TAdoRoute::arFileEngine; }

    int BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;

    // Runs one statement; the rows it changed (-1 for a statement that changes none).
    void Execute(const QString& commandText, int& recordsAffected);
    int Execute(const QString& commandText);

    void OpenSchema(TSchemaInfo kind, const QVariantList& restrictions, const QVariant& schemaID,
                    TCustomADODataSet& dataSet);
    // Names of the tables (and views); with systemTables the system tables too.
    void GetTableNames(QStringList& list, bool systemTables = false);
    void GetFieldNames(const QString& tableName, QStringList& list);
    void GetProcedureNames(QStringList& list);

    // Datasets and commands using this connection (open or not), in attach order. Not owned.
    const std::vector<TCustomADODataSet*>& DataSets() const { return FDataSets; }

    std::function<void(TADOConnection&)> BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
    std::function<void(TADOConnection&, QString& userName, QString& password)> OnLogin;
    std::function<void(TADOConnection&, QString& connectionString, QString& userID, QString& password,
                       TConnectOption& options, TEventStatus& status)>
        OnWillConnect;
    std::function<void(TADOConnection&, const TADOError& error, TEventStatus& status)> OnInfoMessage;
    // recordset: the dataset that opens (null for commands and Execute).
    std::function<void(TADOConnection&, QString& commandText, TCursorType& cursorType, TADOLockType& lockType,
                       TCommandType& commandType, TEventStatus& status, TCustomADODataSet* recordset)>
        OnWillExecute;
    // error: null on success.
    std::function<void(TADOConnection&, int recordsAffected, const TADOError* error, TEventStatus& status,
                       const QString& commandText, TCustomADODataSet* recordset)>
        OnExecuteComplete;

    // ---- for the layer's own datasets and commands
    // The session; raises EADOError when not connected.
    TUniConnection& Session();
    // Runs step (a statement of commandText) inside the execute events and the error policy:
    // the read-only message of the file engine, masked messages. Returns what step returns.
    int RunStatement(QString& commandText, TCommandType commandType, TCustomADODataSet* recordset,
                     const std::function<int(const QString& text)>& step);
    void Attach(TCustomADODataSet* dataSet);
    void Detach(TCustomADODataSet* dataSet);
    // The message of the file engine for a write refused on this connection.
    QString ReadOnlyMessage() const;

private:
    void OpenOdbc(const QString& connectionString, const QString& user, const QString& password);
    void OpenFileEngine(const QString& connectionString);
    [[noreturn]] void RaiseTranslated(const Exception& e);
    // The statement with every table of another source replaced by its loaded copy.
    QString ResolveExternalTables(const QString& sql);
    QString ExternalTable(const QString& properties, const QString& table);

    struct TExternalSource;
    std::vector<std::unique_ptr<TExternalSource>> FExternal; // Owned; the sources loaded so far.

    QString FConnectionString;
    bool FLoginPrompt = true;
    TIsolationLevel FIsolationLevel = TIsolationLevel::ilCursorStability;
    int FCommandTimeout = 30;
    int FConnectionTimeout = 15;
    TCursorLocation FCursorLocation = TCursorLocation::clUseClient;
    QString FDefaultDatabase;
    TAdoRoute FRoute = TAdoRoute::arUnsupported;
    int FFileEngineKind = 0; // TFileEngineKind of the open file-engine session
    QString FFileEngineSource;
    std::unique_ptr<TUniConnection> FSession;  // Owned; null while closed.
    std::vector<TCustomADODataSet*> FDataSets; // Not owned; each dataset detaches itself.
};
