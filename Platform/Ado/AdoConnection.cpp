/*
 * Turns an ADO connection string into a live session on one of two routes, an ODBC driver or a
 * read-only file engine, and runs statements on it inside ADO-style events. Opening settles the
 * login, lets handlers edit a copy of the string, then picks the route from the provider in that
 * copy; the session and the route are stored only once the open has succeeded. Statements go
 * through RunStatement, which refuses writes on the file engine, reports the outcome and
 * translates errors. On the file engine the text is first rewritten: tables of other sources are
 * copied into in-memory databases attached to the session, and these copies last until the
 * connection closes.
 */
#include "Platform/Ado/AdoConnection.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Ado/AdoDataSet.h"
#include "Platform/Data/Field.h"
#include "Platform/Uni/Drivers/Odbc/OdbcDriver.h"
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniQuery.h"

#include <algorithm>
#include <mutex>

#ifdef ORVANTA_ADO_FILE_ENGINE
#include "Platform/Ado/FileEngine/FileEngine.h"
#endif

namespace {

// Guards the hook returned by LoginHook(); both functions that touch the hook take this lock
// first.
std::mutex gLoginLock;
// A function-local static is built on first use, so a hook may be registered while other static
// objects are still being initialised. The caller must hold gLoginLock.
TADOLoginHook& LoginHook() {
    static TADOLoginHook hook;
    return hook;
}

bool KeyIs(const QString& key, const char* name) {
    return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// OLE DB keys that describe the OLE DB session itself; ODBC drivers know none of them.
bool IsOleDbOnlyKey(const QString& key) {
    // Data Source, Initial Catalog and the login keys are listed although ODBC has counterparts
    // for them: AdoOdbcConnectionString translates these itself, and passing them on as written as
    // well would give the driver both forms.
    static const char* const keys[] = {"Provider",
                                       "Persist Security Info",
                                       "Prompt",
                                       "Mode",
                                       "Connect Timeout",
                                       "General Timeout",
                                       "Locale Identifier",
                                       "OLE DB Services",
                                       "Window Handle",
                                       "Bind Flags",
                                       "Asynchronous Processing",
                                       "Extended Properties",
                                       "Data Source",
                                       "Initial Catalog",
                                       "User ID",
                                       "Password",
                                       "UID",
                                       "PWD"};
    for (const char* k : keys)
        if (KeyIs(key, k))
            return true;
    return false;
}

// The first word of a statement past blanks, comments and opening parentheses, upper case.
QString FirstWord(const QString& sql) {
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql[i].isSpace() || sql[i] == u'(') {
            ++i;
        } else if (sql.mid(i, 2) == u"--") {
            // Stops on the newline itself, which the blank test then consumes on the next turn.
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (sql.mid(i, 2) == u"/*") {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed block comment swallows the rest of the text, so no word is found.
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype j = i;
    while (j < n && (sql[j].isLetter() || sql[j] == u'_'))
        ++j;
    return sql.mid(i, j - i).toUpper();
}

// Statements that change a database or its settings (PRAGMA could lift the read-only setting).
bool WritesData(const QString& sql) {
    static const QStringList writers{"INSERT", "UPDATE",  "DELETE", "REPLACE",  "MERGE",  "UPSERT",
                                     "CREATE", "DROP",    "ALTER",  "TRUNCATE", "ATTACH", "DETACH",
                                     "VACUUM", "REINDEX", "GRANT",  "REVOKE",   "PRAGMA"};
    return writers.contains(FirstWord(sql));
}

} // namespace

// The test for an existing hook and the store happen under one lock, so two threads registering
// without force cannot both find the place free.
void SetADODefaultLoginHook(TADOLoginHook hook, bool force) {
    std::lock_guard<std::mutex> g(gLoginLock);
    if (force || !hook || !LoginHook())
        LoginHook() = std::move(hook);
}

// Returns a copy, so the caller runs the hook after the lock is released and a login dialog does
// not block other threads or a registration made from inside it.
TADOLoginHook ADODefaultLoginHook() {
    std::lock_guard<std::mutex> g(gLoginLock);
    return LoginHook();
}

// Builds the ODBC string in layers: first the Extended Properties, then the other top-level items
// over them, then Data Source and Initial Catalog where nothing equivalent is present. The login
// is kept out of the result and handed back through the two optional pointers.
QString AdoOdbcConnectionString(const QString& adoConnectionString, QString* user, QString* password) {
    const std::vector<TAdoConnectionItem> items = AdoSplitConnectionString(adoConnectionString);
    std::vector<TOdbcConnectionItem> out;
    // The Extended Properties of MSDASQL are the ODBC connection string itself.
    const QString extended = AdoItemsValue(items, QStringLiteral("Extended Properties"));
    QString u, p;
    // A login inside the Extended Properties is only the starting value; the top-level login keys
    // further down replace it.
    for (const auto& e : OdbcSplitConnectionString(extended)) {
        if (KeyIs(e.Key, "UID"))
            u = e.Value;
        else if (KeyIs(e.Key, "PWD"))
            p = e.Value;
        else
            out.push_back({e.Key, e.Value});
    }
    // Captures the list by reference, so each call sees the items added up to that moment.
    auto has = [&](const char* key) {
        return std::any_of(out.begin(), out.end(),
                           [&](const TOdbcConnectionItem& i) { return KeyIs(i.Key, key); });
    };
    // Every other item goes on as written; a key named twice counts once (the last one).
    for (const auto& it : items) {
        if (IsOleDbOnlyKey(it.Key))
            continue;
        // Removing the key before adding it lets a top-level item win over the same key in the
        // Extended Properties and keeps a repeated key from appearing twice. With DATABASE=a in
        // the Extended Properties and DATABASE=b outside, only DATABASE=b remains.
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&](const TOdbcConnectionItem& i) {
                                     return i.Key.compare(it.Key, Qt::CaseInsensitive) == 0;
                                 }),
                  out.end());
        out.push_back({it.Key, AdoItemsValue(items, it.Key)});
    }
    const QString dataSource = AdoItemsValue(items, QStringLiteral("Data Source"));
    // A string that already names a DSN, a driver or a file DSN has chosen its target, so Data
    // Source must not add a second one.
    if (!dataSource.isEmpty() && !has("DSN") && !has("DRIVER") && !has("FILEDSN"))
        out.insert(out.begin(), {QStringLiteral("DSN"), dataSource});
    const QString catalog = AdoItemsValue(items, QStringLiteral("Initial Catalog"));
    if (!catalog.isEmpty() && !has("DATABASE"))
        out.push_back({QStringLiteral("DATABASE"), catalog});
    // The later key wins, so "User ID" beats "UID", and both beat the Extended Properties. The
    // test is for presence, not content: a key given with an empty value still clears an earlier
    // one.
    for (const char* k : {"UID", "User ID"})
        if (AdoItemsHas(items, QString::fromLatin1(k)))
            u = AdoItemsValue(items, QString::fromLatin1(k));
    for (const char* k : {"PWD", "Password"})
        if (AdoItemsHas(items, QString::fromLatin1(k)))
            p = AdoItemsValue(items, QString::fromLatin1(k));
    if (user)
        *user = u;
    if (password)
        *password = p;
    return OdbcJoinConnectionString(out);
}

// A source another statement named, loaded by the file engine, and its tables copied so far.
struct TADOConnection::TExternalSource {
    QString Key;   // the bracketed properties, case folded
    QString Alias; // the schema the copies stand in on the session
    std::unique_ptr<TUniConnection> Database;
    QStringList Tables; // copied, case folded
};

TADOConnection::TADOConnection() = default;

// Clearing the back pointers keeps a dataset that outlives the connection from following a
// dangling one. An exception leaving a destructor ends the program, which is why the disconnect is
// wrapped.
TADOConnection::~TADOConnection() {
    // The session ends without the disconnect events: whoever handles them may be going away
    // too. An owner that wants them calls Close first.
    for (TCustomADODataSet* ds : std::vector<TCustomADODataSet*>(FDataSets))
        ds->FConnection = nullptr;
    FExternal.clear();
    if (FSession) {
        try {
            FSession->Disconnect();
        } catch (...) {
            // A failing close while the connection goes away has nobody left to tell.
        }
    }
}

// Refused while connected, so the stored string cannot drift away from the session that was opened
// from it.
void TADOConnection::SetConnectionString(const QString& text) {
    if (Connected())
        throw EADOError(QStringLiteral("接続中は接続文字列を変更できません。"));
    FConnectionString = text;
}

QString TADOConnection::MaskedConnectionString() const {
    return AdoMaskConnectionString(FConnectionString);
}

QString TADOConnection::Provider() const {
    const QString p = AdoConnectionStringValue(FConnectionString, QStringLiteral("Provider"));
    return p.isEmpty() ? QStringLiteral("MSDASQL") : p;
}

// Goes through SetConnectionString and is therefore refused while connected as well. The string is
// rebuilt from its items.
void TADOConnection::SetProvider(const QString& provider) {
    auto items = AdoSplitConnectionString(FConnectionString);
    AdoSetItemValue(items, QStringLiteral("Provider"), provider);
    SetConnectionString(AdoJoinConnectionString(items));
}

// Kept for sessions opened later and passed on at once to one that is already open.
void TADOConnection::SetIsolationLevel(TIsolationLevel v) {
    FIsolationLevel = v;
    if (FSession)
        FSession->SetDefaultIsolationLevel(IsolationLevelOf(v));
}

// A session object can exist without being connected, so both conditions are tested. Close looks
// only at the object and so still tidies up after a session that has dropped.
bool TADOConnection::Connected() const {
    return FSession && FSession->Connected();
}

// Presets only "User ID" and "Password". A login written as UID/PWD or inside the Extended
// Properties arrives here empty and is picked up later by the fallback in OpenOdbc.
void TADOConnection::Open() {
    Open(AdoConnectionStringValue(FConnectionString, QStringLiteral("User ID")),
         AdoConnectionStringValue(FConnectionString, QStringLiteral("Password")));
}

void TADOConnection::Open(const QString& userID, const QString& password) {
    // Opening an open connection does nothing and fires no event.
    if (Connected())
        return;
    if (BeforeConnect)
        BeforeConnect(*this); // EAbort ends the connect here
    QString user = userID, pass = password;
    // OnLogin takes precedence over the registered hook; with neither, the preset login is used
    // without asking.
    if (FLoginPrompt) {
        if (OnLogin) {
            OnLogin(*this, user, pass);
        } else if (TADOLoginHook hook = ADODefaultLoginHook()) {
            QString name = AdoConnectionStringValue(FConnectionString, QStringLiteral("Data Source"));
            if (name.isEmpty())
                name = AdoConnectionStringValue(FConnectionString, QStringLiteral("DSN"));
            // A declined login leaves as EAbort before any session has been created.
            if (!hook(name, user, pass))
                Abort();
        }
    }
    // Handlers edit this copy, so a change made in OnWillConnect applies to this connect only and
    // ConnectionString() keeps its text.
    QString text = FConnectionString;
    TConnectOption options = TConnectOption::coConnectUnspecified;
    TEventStatus status = TEventStatus::esOK;
    if (OnWillConnect)
        OnWillConnect(*this, text, user, pass, options, status);
    if (status == TEventStatus::esCancel)
        throw EADOError(QStringLiteral("接続はキャンセルされました。"));
    // Read from the edited text instead of through Provider(), because OnWillConnect may have
    // switched the provider and with it the route.
    const QString provider = [&] {
        const QString p = AdoConnectionStringValue(text, QStringLiteral("Provider"));
        return p.isEmpty() ? QStringLiteral("MSDASQL") : p;
    }();
    switch (AdoRouteOf(provider)) {
    case TAdoRoute::arOdbc:
        OpenOdbc(text, user, pass);
        break;
    case TAdoRoute::arFileEngine:
        OpenFileEngine(text);
        break;
    case TAdoRoute::arUnsupported:
        throw EADOError(AdoUnsupportedProviderMessage(provider));
    }
    // Reached only after a route has opened, since every failure above leaves by exception.
    if (AfterConnect)
        AfterConnect(*this);
}

void TADOConnection::OpenOdbc(const QString& text, const QString& user, const QString& password) {
    QString csUser, csPassword;
    const QString odbc = AdoOdbcConnectionString(text, &csUser, &csPassword);
    // Happens when the string held only OLE DB keys and a login, for example just a Provider and a
    // User ID. The text is masked because it goes into the message.
    if (odbc.trimmed().isEmpty())
        throw EADOError(QStringLiteral("接続文字列にデータソースが指定されていません: %1")
                            .arg(AdoMaskConnectionString(text)));
    // The session stays local until Connect returns. If the connect throws, it is destroyed here
    // and neither FSession nor FRoute has been touched.
    auto session = std::make_unique<TUniConnection>();
    session->SetProviderName(QStringLiteral("ODBC"));
    session->SetServer(odbc);
    // A database the string does not name itself.
    session->SetDatabase(FDefaultDatabase);
    // The login asked for (or the string's own when none was asked).
    session->SetUsername(user.isEmpty() ? csUser : user);
    // User and password fall back independently: a user passed in with an empty password is
    // combined with the password from the string.
    session->SetPassword(password.isEmpty() ? csPassword : password);
    session->SetDefaultIsolationLevel(IsolationLevelOf(FIsolationLevel));
    // Capturing this is sound because the connection owns the session that holds the handler.
    // OnInfoMessage is looked up at each message, so it can be assigned or cleared while
    // connected.
    session->OnInfoMessage = [this](TUniConnection&, const QString& message) {
        if (!OnInfoMessage)
            return;
        TADOError e;
        e.Source = Provider();
        e.Description = message;
        TEventStatus status = TEventStatus::esOK;
        OnInfoMessage(*this, e, status);
    };
    session->Connect();
    FSession = std::move(session);
    FRoute = TAdoRoute::arOdbc;
}

void TADOConnection::OpenFileEngine(const QString& text) {
#ifdef ORVANTA_ADO_FILE_ENGINE
    // The user and password of the connect are not used on this route; the only password is the
    // database's own, taken from the string.
    TFileEngineSource source;
    source.Provider = AdoConnectionStringValue(text, QStringLiteral("Provider"));
    source.DataSource = AdoConnectionStringValue(text, QStringLiteral("Data Source"));
    source.ExtendedProperties = AdoConnectionStringValue(text, QStringLiteral("Extended Properties"));
    source.Password = AdoConnectionStringValue(text, QStringLiteral("Jet OLEDB:Database Password"));
    TFileEngineDatabase db = OpenFileEngineDatabase(source);
    // Held as an int so that the header does not need FileEngine.h, which is included only in
    // builds with the engine. Together with the source name it lets ReadOnlyMessage describe the
    // database later.
    FFileEngineKind = int(db.Kind);
    FFileEngineSource = source.DataSource;
    FSession = std::move(db.Connection);
    FRoute = TAdoRoute::arFileEngine;
#else
    throw EADOError(
        QStringLiteral("ファイルエンジンが組み込まれていないため、プロバイダー「%1」は使用できません。")
            .arg(AdoConnectionStringValue(text, QStringLiteral("Provider"))));
#endif
}

QString TADOConnection::ReadOnlyMessage() const {
#ifdef ORVANTA_ADO_FILE_ENGINE
    return FileEngineReadOnlyMessage(TFileEngineKind(FFileEngineKind), FFileEngineSource);
#else
    return QStringLiteral("「%1」は読み取り専用です。").arg(FFileEngineSource);
#endif
}

void TADOConnection::Close() {
    if (!FSession)
        return;
    // Runs while the session is still open, so a handler can still use it.
    if (BeforeDisconnect)
        BeforeDisconnect(*this);
    // Walks a copy, because closing a dataset may detach it and change FDataSets during the loop.
    for (TCustomADODataSet* ds : std::vector<TCustomADODataSet*>(FDataSets))
        ds->Close();
    // Taking the session out first makes the connection count as closed before the disconnect
    // starts. If Disconnect throws, the local pointer still frees the session and the object can
    // be opened again, though AfterDisconnect is not called.
    std::unique_ptr<TUniConnection> session = std::move(FSession);
    FRoute = TAdoRoute::arUnsupported;
    // The loaded sources refer to databases attached to this one session, so they must not survive
    // into the next. Alias numbers start again from 1.
    FExternal.clear();
    session->Disconnect();
    session.reset();
    if (AfterDisconnect)
        AfterDisconnect(*this);
}

// The reference is valid only until the connection closes, so callers should fetch it anew instead
// of storing it.
TUniConnection& TADOConnection::Session() {
    if (!Connected())
        throw EADOError(QStringLiteral("データベースに接続されていません。"));
    return *FSession;
}

int TADOConnection::BeginTrans() {
    // Checked before Session(), so callers on the file engine get the read-only message.
    // ExternalTable needs a transaction for its copy and therefore starts it directly on the
    // session.
    if (IsFileEngine())
        throw EADOError(ReadOnlyMessage());
    Session().StartTransaction(IsolationLevelOf(FIsolationLevel));
    return 1;
}

void TADOConnection::CommitTrans() {
    Session().Commit();
}

void TADOConnection::RollbackTrans() {
    Session().Rollback();
}

bool TADOConnection::InTransaction() const {
    return FSession && FSession->Connected() && FSession->InTransaction();
}

// Called from inside a catch block and never returns. On the file engine a refused write becomes
// the read-only message; everything else is raised again as it came.
void TADOConnection::RaiseTranslated(const Exception& e) {
    if (IsFileEngine()) {
        // SQLite keeps the primary code in the low byte of an extended one: 264 & 0xff is 8, so it
        // is recognised like a plain 8. The text search covers exceptions that carry no such code.
        const auto* u = dynamic_cast<const EUniError*>(&e);
        // SQLite's SQLITE_READONLY (8) in its primary or extended form.
        if ((u && (u->ErrorCode() & 0xff) == 8) || e.Message().contains(QLatin1String("readonly")) ||
            e.Message().contains(QLatin1String("read-only")))
            throw EADOError(ReadOnlyMessage());
    }
    e.Raise();
    Q_UNREACHABLE();
}

// The text is passed by reference, so the caller sees what OnWillExecute made of it. Without a
// recordset the cursor and lock types are offered to the handler as unspecified.
int TADOConnection::RunStatement(QString& commandText, TCommandType commandType, TCustomADODataSet* recordset,
                                 const std::function<int(const QString&)>& step) {
    // Called for its check alone: a closed connection raises before any event has fired.
    Session();
    TCursorType cursorType = recordset ? recordset->CursorType() : TCursorType::ctUnspecified;
    TADOLockType lockType = recordset ? recordset->LockType() : TADOLockType::ltUnspecified;
    TEventStatus status = TEventStatus::esOK;
    if (OnWillExecute)
        OnWillExecute(*this, commandText, cursorType, lockType, commandType, status, recordset);
    if (status == TEventStatus::esCancel)
        Abort();
    // Hands the handler's choices back to the dataset before step opens it.
    if (recordset) {
        recordset->SetCursorType(cursorType);
        recordset->SetLockType(lockType);
    }
    // Tested after OnWillExecute, so a text that the handler swapped in is judged too. The refusal
    // is reported through OnExecuteComplete like any other failure.
    if (IsFileEngine() && WritesData(commandText)) {
        TADOError err;
        err.Source = Provider();
        err.Description = ReadOnlyMessage();
        TEventStatus done = TEventStatus::esErrorsOccurred;
        if (OnExecuteComplete)
            OnExecuteComplete(*this, -1, &err, done, commandText, recordset);
        throw EADOError(err.Description);
    }
    int affected = -1;
    try {
        // Names are resolved inside the try, so a source that cannot be loaded also reaches
        // OnExecuteComplete. The rewritten text goes only to step; the events keep showing the
        // statement as it was written.
        affected = step(IsFileEngine() ? ResolveExternalTables(commandText) : commandText);
    } catch (const EAbort&) {
        // An abort passes through without an error event.
        throw;
    } catch (const Exception& e) {
        TADOError err;
        err.Source = Provider();
        err.Description = e.Message();
        if (const auto* u = dynamic_cast<const EUniError*>(&e)) {
            err.NativeError = u->ErrorCode();
            err.SQLState = u->SqlState();
        }
        TEventStatus done = TEventStatus::esErrorsOccurred;
        if (OnExecuteComplete)
            OnExecuteComplete(*this, -1, &err, done, commandText, recordset);
        // Does not return, so the lines after the catch run only for a statement that succeeded.
        RaiseTranslated(e);
    }
    TEventStatus done = TEventStatus::esOK;
    if (OnExecuteComplete)
        OnExecuteComplete(*this, affected, nullptr, done, commandText, recordset);
    return affected;
}

void TADOConnection::Execute(const QString& commandText, int& recordsAffected) {
    TADOCommand c(this);
    // Turned off before the text is set, so the text is taken with the check already disabled.
    c.SetParamCheck(false);
    c.SetCommandText(commandText);
    recordsAffected = c.Execute();
}

int TADOConnection::Execute(const QString& commandText) {
    // Overload resolution picks the two-argument form, which throws on failure; n is returned only
    // after success.
    int n = -1;
    Execute(commandText, n);
    return n;
}

void TADOConnection::Attach(TCustomADODataSet* dataSet) {
    // Attaching twice is harmless, so DataSets() lists a dataset once.
    if (std::find(FDataSets.begin(), FDataSets.end(), dataSet) == FDataSets.end())
        FDataSets.push_back(dataSet);
}

void TADOConnection::Detach(TCustomADODataSet* dataSet) {
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), dataSet), FDataSets.end());
}

void TADOConnection::GetTableNames(QStringList& list, bool systemTables) {
    list.clear();
    TADODataSet ds;
    OpenSchema(TSchemaInfo::siTables, {}, {}, ds);
    TField* name = ds.FieldByName(QStringLiteral("TABLE_NAME"));
    TField* type = ds.FieldByName(QStringLiteral("TABLE_TYPE"));
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const QString t = type->AsString().toUpper();
        // Other kinds, such as SYNONYM, are left out. The prefix test accepts both "SYSTEM TABLE"
        // and "SYSTEM VIEW".
        if (t == u"TABLE" || t == u"VIEW" || (systemTables && t.startsWith(u"SYSTEM")))
            list << name->AsString();
    }
}

void TADOConnection::GetFieldNames(const QString& tableName, QStringList& list) {
    list.clear();
    TADODataSet ds;
    // The positions are catalog, schema and table. The first two stay open, so a table name
    // present in two schemas yields the columns of both.
    OpenSchema(TSchemaInfo::siColumns, {QVariant(), QVariant(), tableName}, {}, ds);
    TField* name = ds.FieldByName(QStringLiteral("COLUMN_NAME"));
    for (ds.First(); !ds.Eof(); ds.Next())
        list << name->AsString();
}

void TADOConnection::GetProcedureNames(QStringList& list) {
    list.clear();
    TADODataSet ds;
    OpenSchema(TSchemaInfo::siProcedures, {}, {}, ds);
    TField* name = ds.FieldByName(QStringLiteral("PROCEDURE_NAME"));
    for (ds.First(); !ds.Eof(); ds.Next())
        list << name->AsString();
}

// ---- tables of other sources in file-engine statements

namespace {

// Where the bracketed name at i ends (one past ']'), or -1.
qsizetype BracketEnd(const QString& s, qsizetype i) {
    // The first closing bracket ends the name; a doubled one is not an escape. For "[a b].x" at 0
    // the bracket is at 4 and the result is 5, so callers get the inner text with a length of end
    // - i - 2 = 3.
    const qsizetype end = s.indexOf(u']', i + 1);
    return end < 0 ? -1 : end + 1;
}

// The table name token at i: [name], "name" (doubled quote inside) or a bare run of name
// characters; its text and end, or false.
bool NameAt(const QString& s, qsizetype i, QString& name, qsizetype& end) {
    // Callers may pass a position past the end of the text. The outputs are meaningful only when
    // the result is true, since an unclosed bracket leaves end at -1.
    if (i >= s.size())
        return false;
    if (s[i] == u'[') {
        end = BracketEnd(s, i);
        if (end < 0)
            return false;
        name = s.mid(i + 1, end - i - 2);
        return true;
    }
    if (s[i] == u'"') {
        QString n;
        qsizetype j = i + 1;
        while (j < s.size()) {
            if (s[j] == u'"') {
                // A doubled quote stands for one quote in the name, so "a""b" reads as a"b.
                if (j + 1 < s.size() && s[j + 1] == u'"') {
                    n += u'"';
                    j += 2;
                    continue;
                }
                end = j + 1;
                name = n;
                return true;
            }
            n += s[j++];
        }
        return false;
    }
    qsizetype j = i;
    // Accepts # and $ because Jet-style names contain them, as in name#csv and Sheet1$. A dot ends
    // the run.
    while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == u'_' || s[j] == u'#' || s[j] == u'$'))
        ++j;
    if (j == i)
        return false;
    name = s.mid(i, j - i);
    end = j;
    return true;
}

// Makes any text usable as an SQL identifier: Sheet1$ becomes "Sheet1$", and a quote inside is
// doubled.
QString QuoteName(const QString& name) {
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

} // namespace

// Scans once from left to right, copying everything as it stands except a bracketed source
// followed by a dot and a table name. Literals and comments are consumed whole, so brackets inside
// them are never taken for names.
QString TADOConnection::ResolveExternalTables(const QString& sql) {
    QString out;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'') { // a string literal ('' inside) is copied as it stands
            qsizetype j = i + 1;
            // Stops on a quote that is not followed by another. In 'it''s' the quote at 3 is
            // followed by one at 4, so j jumps to 5 and ends at 6. In an unclosed literal j
            // reaches n; mid() clamps the length and the outer loop ends.
            while (j < n && !(sql[j] == u'\'' && (j + 1 >= n || sql[j + 1] != u'\'')))
                j += sql[j] == u'\'' ? 2 : 1;
            out += sql.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (sql.mid(i, 2) == u"--") {
            const qsizetype j = sql.indexOf(u'\n', i);
            const qsizetype e = j < 0 ? n : j;
            out += sql.mid(i, e - i);
            i = e;
            continue;
        }
        if (sql.mid(i, 2) == u"/*") {
            const qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype e = j < 0 ? n : j + 2;
            out += sql.mid(i, e - i);
            i = e;
            continue;
        }
        if (c == u'[') {
            const qsizetype end = BracketEnd(sql, i);
            // Without a closing bracket nothing further can be told apart, so the remainder is
            // copied unchanged.
            if (end < 0) {
                out += sql.mid(i);
                break;
            }
            const QString inside = sql.mid(i + 1, end - i - 2);
            qsizetype dot = end;
            while (dot < n && sql[dot].isSpace())
                ++dot;
            QString table;
            qsizetype tableEnd = 0;
            qsizetype at = dot + 1;
            while (at < n && sql[at].isSpace())
                ++at;
            // A semicolon and a non-empty Database item mark a source, so a plain [Sheet1$] falls
            // through and is copied. The test dot < n must come before sql[dot] is read.
            // "[Text;Database=d].[a#csv]" becomes orvanta_source_1."a#csv" when it is the first
            // source.
            if (inside.contains(u';') &&
                !AdoConnectionStringValue(inside, QStringLiteral("Database")).isEmpty() && dot < n &&
                sql[dot] == u'.' && NameAt(sql, at, table, tableEnd)) {
                out += ExternalTable(inside, table);
                i = tableEnd;
                continue;
            }
            out += sql.mid(i, end - i);
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString TADOConnection::ExternalTable(const QString& properties, const QString& table) {
#ifdef ORVANTA_ADO_FILE_ENGINE
    // Differences in case or outer blanks still find the same loaded source, but the same items in
    // another order count as a new one.
    const QString key = properties.trimmed().toCaseFolded();
    TExternalSource* src = nullptr;
    for (const auto& e : FExternal)
        if (e->Key == key)
            src = e.get();
    if (!src) {
        // "[Text;Database=folder;HDR=Yes]": the first item names the kind, Database the source, the
        // rest are its extended properties; an Access file is told by its path.
        std::vector<TAdoConnectionItem> items = AdoSplitConnectionString(properties);
        QStringList kind;
        // Parts without an equals sign are collected here, and only the first of them is used as
        // the kind.
        for (const QString& part : properties.split(u';')) {
            if (!part.contains(u'=') && !part.trimmed().isEmpty())
                kind << part.trimmed();
        }
        TFileEngineSource source;
        source.Provider = AdoConnectionStringValue(FConnectionString, QStringLiteral("Provider"));
        source.DataSource = AdoItemsValue(items, QStringLiteral("Database"));
        source.Password = AdoItemsValue(items, QStringLiteral("PWD"));
        AdoRemoveItem(items, QStringLiteral("Database"));
        AdoRemoveItem(items, QStringLiteral("PWD"));
        QString extended;
        if (!kind.isEmpty() && kind.front().compare(QLatin1String("MS Access"), Qt::CaseInsensitive) != 0)
            extended = kind.front();
        const QString rest = AdoJoinConnectionString(items);
        if (!rest.isEmpty())
            extended += (extended.isEmpty() ? QString() : QStringLiteral(";")) + rest;
        source.ExtendedProperties = extended;
        // Entered into FExternal only after the load and the attach have both succeeded, so a
        // failed source is tried afresh next time. Entries are only appended while connected, so
        // size() + 1 gives an unused alias.
        auto loaded = std::make_unique<TExternalSource>();
        loaded->Key = key;
        loaded->Alias = QStringLiteral("orvanta_source_%1").arg(FExternal.size() + 1);
        loaded->Database = OpenFileEngineDatabase(source).Connection;
        TUniQuery attach(FSession.get());
        // Each source gets its own in-memory schema, so tables of the same name from two sources
        // do not collide.
        attach.SetSQL(QStringLiteral("ATTACH DATABASE ':memory:' AS %1").arg(loaded->Alias));
        attach.Execute();
        FExternal.push_back(std::move(loaded));
        src = FExternal.back().get();
    }
    const QString copy = src->Alias + u'.' + QuoteName(table);
    // A table is copied once per connection; later changes in the source show only after closing
    // and reopening.
    if (src->Tables.contains(table.toCaseFolded()))
        return copy;
    // The table's columns and rows from the other source.
    TUniQuery read(src->Database.get());
    // The table-valued form is used because the name can be bound as a parameter. An unknown table
    // gives no rows, which is how it is detected below.
    read.SetSQL(QStringLiteral("SELECT name, type FROM pragma_table_info(:t) ORDER BY cid"));
    read.ParamByName(QStringLiteral("t")).SetAsString(table);
    read.Open();
    QStringList columns, marks;
    TMemTable& cols = read.DataSet();
    for (cols.First(); !cols.Eof(); cols.Next()) {
        columns << QuoteName(cols.Fields()[0]->AsString()) + u' ' + cols.Fields()[1]->AsString();
        // size() is read before the append, so numbering starts at 0: two columns give :p0 and
        // :p1.
        marks << QStringLiteral(":p%1").arg(marks.size());
    }
    read.Close();
    if (columns.isEmpty())
        throw EADOError(QStringLiteral("テーブル「%1」が見つかりません。").arg(table));
    // Gathers all rows in memory, so reading the source is finished before the session is opened
    // for writing.
    struct TCollect : TUniRowSink {
        std::vector<std::vector<TUniValue>> Rows;
        void Start(const std::vector<TUniColumnInfo>&) override {}
        void Append(const std::vector<TUniValue>& row) override { Rows.push_back(row); }
        void FetchRoundEnd(bool) override {}
    } rows;
    TUniQuery all(src->Database.get());
    all.SetSQL(QStringLiteral("SELECT * FROM ") + QuoteName(table));
    all.Open(rows);
    all.Close();
    // The session is read-only; it lets the copy in and closes again whatever happens.
    TUniQuery pragma(FSession.get());
    pragma.SetSQL(QStringLiteral("PRAGMA query_only = OFF"));
    pragma.Execute();
    // Restores the setting from a destructor, so it also happens when creating or filling the copy
    // throws. It must not throw itself, since it may run during unwinding.
    struct TReadOnlyAgain {
        TUniConnection* Session;
        ~TReadOnlyAgain() {
            try {
                TUniQuery q(Session);
                q.SetSQL(QStringLiteral("PRAGMA query_only = ON"));
                q.Execute();
            } catch (...) {
                // The session stays as SQLite left it; the write check of the layer still holds.
            }
        }
    } again{FSession.get()};
    TUniQuery create(FSession.get());
    create.SetSQL(QStringLiteral("CREATE TABLE %1 (%2)").arg(copy, columns.join(QStringLiteral(", "))));
    create.Execute();
    // One transaction for all rows spares a commit per insert, and a failure part-way leaves no
    // rows behind.
    FSession->StartTransaction();
    try {
        TUniQuery insert(FSession.get());
        insert.SetSQL(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(copy, marks.join(u',')));
        for (const auto& row : rows.Rows) {
            // Bounded by both counts, so neither the parameters nor the row is read past its end.
            for (int k = 0; k < insert.Params().Count() && size_t(k) < row.size(); ++k)
                insert.Params()[k].SetValue(row[size_t(k)]);
            insert.Execute();
        }
        FSession->Commit();
    } catch (...) {
        FSession->Rollback();
        throw;
    }
    // Recorded only after the commit, so an incomplete copy is never handed out as finished.
    src->Tables << table.toCaseFolded();
    return copy;
#else
    // FRoute becomes arFileEngine only in builds with the engine, so RunStatement does not get
    // here in the others; the branch keeps the function defined.
    Q_UNUSED(properties);
    return QuoteName(table);
#endif
}
