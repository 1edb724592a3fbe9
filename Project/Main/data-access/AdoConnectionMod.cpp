/*
 * Runs an ADO connection for the application: it supplies the connection string, isolation level
 * and login when a session opens, executes commands and transactions, and reads the provider's
 * schema rowsets. The handlers set on MainConnection in the constructor carry that work, so
 * opening or closing the connection is what triggers them. The table, column and index lookups
 * start with narrow restrictions and widen them until rows arrive, then filter and sort the
 * result. Their public getters share the one SchemaDs member, so a new call replaces the rows of
 * the last. The adapters at the end bind to a rowset through SetTargetDataSet and then turn its
 * current row into a data record.
 */
#include "Project/Main/data-access/AdoConnectionMod.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Core/DateUtils.h"
#include "Platform/Core/Format.h"
#include "Platform/Core/MainThread.h"
#include "Platform/Data/Field.h"
#include "Platform/Uni/UniConnection.h"
#include "Project/Main/data-access/AdoDsMod.h"
#include "Project/Main/data-access/TableDefUnit.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/MessageDialogs.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <QThread>
#include <array>

namespace {

// Element names inside a saved connection node: ADO holds both ConnectionString and
// IsolationLevel. They are part of the stored format, so renaming one makes existing records read
// as if the value were missing.
const QString kADO = QStringLiteral("ADO");
const QString kConnectionString = QStringLiteral("ConnectionString");
const QString kIsolationLevel = QStringLiteral("IsolationLevel");

// Name points at a string literal in Latin-1, so the table owns no memory and GetTypeName converts
// on the way out.
struct TTypeNameEntry {
    const char* Name;
    int Code;
};

// Searched in this order: the first entry of a code names it.
const std::array<TTypeNameEntry, 40> kTypeNames = {{
    {"Empty", adEmpty},
    {"TinyInt", adTinyInt},
    {"SmallInt", adSmallInt},
    {"Integer", adInteger},
    {"BigInt", adBigInt},
    {"UnsignedTinyInt", adUnsignedTinyInt},
    {"UnsignedSmallInt", adUnsignedSmallInt},
    {"UnsignedInt", adUnsignedInt},
    {"UnsignedBigInt", adUnsignedBigInt},
    {"Single", adSingle},
    {"Double", adDouble},
    {"Currency", adCurrency},
    {"Decimal", adDecimal},
    {"Numeric", adNumeric},
    {"Boolean", adBoolean},
    {"Error", adError},
    {"UserDefined", adUserDefined},
    {"Variant", adVariant},
    {"IDispatch", adIDispatch},
    {"IUnknown", adIUnknown},
    {"GUID", adGUID},
    {"Date", adDate},
    {"DBDate", adDBDate},
    {"DBTime", adDBTime},
    {"DBTimeStamp", adDBTimeStamp},
    {"BSTR", adBSTR},
    {"Char", adChar},
    {"VarChar", adVarChar},
    {"LongVarChar", adLongVarChar},
    {"WChar", adWChar},
    {"VarWChar", adVarWChar},
    {"LongVarWChar", adLongVarWChar},
    {"Binary", adBinary},
    {"VarBinary", adVarBinary},
    {"LongVarBinary", adLongVarBinary},
    {"Chapter", adChapter},
    {"FileTime", adFileTime},
    {"DBFileTime", adDBFileTime},
    {"PropVariant", adPropVariant},
    {"VarNumeric", adVarNumeric},
}};

// The range test relies on ADO numbering VarChar, LongVarChar, VarWChar and LongVarWChar
// consecutively. BSTR lies outside it and is not counted, so such a column gets no fixed-length
// mark and no size text in GetColoumnData.
bool IsCharacterType(int code) {
    return code == adChar || code == adWChar || (code >= adVarChar && code <= adLongVarWChar);
}

// Lists the field types whose AsFloat is meaningful for Flag. A type left out here is read through
// its text instead, which still copes with digits but goes through the word comparison first.
bool IsNumericField(const TField* f) {
    switch (f->DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
    case TFieldType::ftLongWord:
    case TFieldType::ftExtended:
    case TFieldType::ftSingle:
    case TFieldType::ftAutoInc:
        return true;
    default:
        return false;
    }
}

// A null pointer stands for a column the provider does not deliver, so missing and NULL both give
// an empty string. Conversion errors are not caught here; GetTableData guards its first read for
// that reason.
QString Text(const TField* f) {
    return f && !f->IsNull() ? f->AsString() : QString();
}

// An integer of the rowset, -1 when missing, NULL or no number.
int Int(const TField* f) {
    // Since -1 also means "unknown" to the callers, they test for it before using the number,
    // above all before testing bits.
    if (!f || f->IsNull())
        return -1;
    try {
        return f->AsInteger();
    } catch (const std::exception&) {
        return -1;
    }
}

// A flag of the rowset: a Boolean as it is, a number as non-zero, anything else as a variant
// turned into a Boolean; fallback when missing, NULL or unreadable.
bool Flag(const TField* f, bool fallback) {
    // The field type is asked before the text because a Boolean or number has a direct reading.
    // For other types " yes " gives true, "N" and an empty text give false, "-1" gives true as a
    // non-zero number, and "maybe" gives the fallback.
    if (!f || f->IsNull())
        return fallback;
    try {
        if (f->DataType() == TFieldType::ftBoolean)
            return f->AsBoolean();
        if (IsNumericField(f))
            return f->AsFloat() != 0;
        const QString t = f->AsString().trimmed().toUpper();
        if (t == u"TRUE" || t == u"YES" || t == u"Y")
            return true;
        if (t == u"FALSE" || t == u"NO" || t == u"N" || t.isEmpty())
            return false;
        bool ok = false;
        const double d = t.toDouble(&ok);
        return ok ? d != 0 : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

// A name quoted for a filter text: embedded quotes doubled, so a name can never end the literal.
QString FilterLiteral(const QString& value) {
    // O'Brien comes out as 'O''Brien', with the outer quotes included, so callers add none of
    // their own.
    QString v = value;
    v.replace(u'\'', QStringLiteral("''"));
    return u'\'' + v + u'\'';
}

} // namespace

QString AdoLoadDefaultFileExt() {
    return QStringLiteral(".ADT");
}

// Label and pattern alternate between the bars. The first pair is the one that matches
// AdoLoadDefaultFileExt.
QString AdoLoadFileFilter() {
    return QStringLiteral("Advanced Data Tablegram形式(*.ADT)|*.ADT|XML形式(*.XML)|*.XML|すべて(*.*)|*.*");
}

// ---- creation ----

TAdoConnectionMod::TAdoConnectionMod(QObject* AOwner) : TCustomConnectionMod(AOwner) {
    FSupportFileSave = true;
    FSupportStreamSave = true;
    // Column names as the ADO schema rowsets spell them. The adapters and the filters look their
    // fields up by name, so a wrong spelling here shows up as empty values rather than as an
    // error.
    FTableCatalogName = QStringLiteral("TABLE_CATALOG");
    FTableSchemaName = QStringLiteral("TABLE_SCHEMA");
    FTableNameName = QStringLiteral("TABLE_NAME");
    FTableTypeName = QStringLiteral("TABLE_TYPE");
    FOrdinalPositionName = QStringLiteral("ORDINAL_POSITION");

    // The login is this module's business (the holder's dialog), never the layer's own.
    MainConnection.SetLoginPrompt(false);
    // These handlers capture this and live in a member, so they must be cleared before the object
    // is torn down; the destructor does that.
    MainConnection.BeforeConnect = [this](TADOConnection&) { MainConnectionBeforeConnect(); };
    MainConnection.AfterConnect = [this](TADOConnection&) { MainConnectionAfterConnect(); };
    MainConnection.BeforeDisconnect = [this](TADOConnection&) { MainConnectionBeforeDisconnect(); };
    MainConnection.AfterDisconnect = [this](TADOConnection&) { MainConnectionAfterDisconnect(); };
    MainConnection.OnWillConnect = [this](TADOConnection&, QString& connectionString, QString& userID,
                                          QString& password, TConnectOption&, TEventStatus& status) {
        MainConnectionWillConnect(connectionString, userID, password, status);
    };
    // The error is captured by value because the queued call runs after the handler has returned.
    // Using this as the context object makes Qt run the call on the module's thread and drop it if
    // the module is destroyed first.
    MainConnection.OnInfoMessage = [this](TADOConnection&, const TADOError& error, TEventStatus&) {
        // A notice of the schema fetch arrives on its worker: the log belongs to this thread.
        if (thread() == QThread::currentThread())
            MainConnectionInfoMessage(error);
        else
            QMetaObject::invokeMethod(
                this, [this, error] { MainConnectionInfoMessage(error); }, Qt::QueuedConnection);
    };
}

TAdoConnectionMod::~TAdoConnectionMod() {
    // The result-set modules this module owns go first, while the connection their datasets
    // are on still stands; closing it afterwards tells no page of theirs.
    const QObjectList owned = children();
    // The loop runs over a copy of the child list, because deleting a child removes it from the
    // parent's own list while the loop is still going. Children of other types are left to
    // QObject's destructor.
    for (QObject* child : owned)
        if (dynamic_cast<TAdoDsMod*>(child))
            delete child;
    // A module freed without BeforeDestruction closes its connection without calling back into
    // the base, which is being torn down.
    MainConnection.BeforeConnect = nullptr;
    // The handlers are emptied before Close below, since closing would otherwise fire the
    // disconnect handlers and reach virtual functions of an object already half destroyed.
    MainConnection.AfterConnect = nullptr;
    MainConnection.BeforeDisconnect = nullptr;
    MainConnection.AfterDisconnect = nullptr;
    MainConnection.OnWillConnect = nullptr;
    MainConnection.OnInfoMessage = nullptr;
    try {
        MainConnection.Close();
    } catch (...) {
        // A destructor cannot raise; the provider ends a session whose close did not arrive.
    }
}

// ---- class-level helpers ----

QString TAdoConnectionMod::GetConnectionStringValue(const QString& inText, const QString& inKey) {
    return AdoConnectionStringValue(inText, inKey.trimmed());
}

// Looks for ADO/ConnectionString with FindChild, so reading a node that lacks them neither creates
// elements nor marks the project document as modified. A missing level gives an empty string;
// otherwise the stored text is unprotected, so the result may hold a password and should not be
// logged or shown as it is.
QString TAdoConnectionMod::GetConnectionStr(const TXMLConnectionType& inConnectionNode) {
    if (inConnectionNode.IsNull())
        return QString();
    const TXmlElement ado = inConnectionNode.FindChild(kADO);
    if (ado.IsNull())
        return QString();
    const TXmlElement e = ado.FindChild(kConnectionString);
    if (e.IsNull())
        return QString();
    return AdoUnprotectConnectionString(e.Text());
}

// The counterpart of GetConnectionStr. ChildNode creates the elements that are missing, and the
// text is protected before it is stored, so both functions must keep using the matching pair of
// conversions. A null node is ignored.
void TAdoConnectionMod::SetConnectionStringNode(const TXMLConnectionType& inConnectionNode,
                                                const QString& inText) {
    if (inConnectionNode.IsNull())
        return;
    inConnectionNode.ChildNode(kADO).SetChildText(kConnectionString, AdoProtectConnectionString(inText));
}

// Returns the saved level or ilCursorStability. The failure path returns the constant itself
// instead of the variable, so the result does not depend on what a failed name lookup left in it.
TIsolationLevel TAdoConnectionMod::GetIsolationLevel(const TXMLConnectionType& inConnectionNode) {
    TIsolationLevel level = TIsolationLevel::ilCursorStability;
    if (inConnectionNode.IsNull())
        return level;
    const TXmlElement ado = inConnectionNode.FindChild(kADO);
    const TXmlElement e = ado.IsNull() ? TXmlElement() : ado.FindChild(kIsolationLevel);
    // A name that is none of the nine falls back like a missing one rather than to a random level.
    if (e.IsNull() || !IsolationLevelFromName(e.Text().trimmed(), level))
        return TIsolationLevel::ilCursorStability;
    return level;
}

// Uses a connection of its own, so MainConnection stays as it is and none of the module's handlers
// run; in particular no login dialog appears, and the string has to carry the credentials itself.
// The message is empty on success and holds the provider's text on failure.
bool TAdoConnectionMod::TestConnection(const QString& inConnectionString, QString& outMessage) {
    outMessage.clear();
    try {
        TADOConnection c;
        c.SetLoginPrompt(false);
        c.SetConnectionString(inConnectionString);
        c.Open();
        c.Close();
        return true;
    } catch (const Exception& e) {
        // Exception delivers its text as a QString already, so it is caught ahead of the general
        // case, whose bytes have to be decoded from the local 8-bit encoding.
        outMessage = e.Message();
    } catch (const std::exception& e) {
        outMessage = QString::fromLocal8Bit(e.what());
    }
    return false;
}

void TAdoConnectionMod::DoGetParamList(TUniParams& Params, const QString& SQL, TParamList& List) {
    TUnidacConnectionMod::DoGetParamList(Params, SQL, List);
}

// Passing this is what asks for the values to be kept in the history; a null pointer applies them
// without it.
void TAdoConnectionMod::DoParamValueToDataSet(TUniParams& Params, const TParamList& List, bool AddHistory) {
    TUnidacConnectionMod::ParamValuesToParams(Params, List, AddHistory ? this : nullptr);
}

// A connection without ConnectionInfo yields a null node, which GetConnectionStr and
// GetIsolationLevel both accept, so callers need no check of their own.
TXMLConnectionType TAdoConnectionMod::BoundConnectionNode() const {
    return ConnectionInfo() ? ConnectionInfo()->ConnetionNode() : TXMLConnectionType();
}

// ---- connect and disconnect ----

void TAdoConnectionMod::SetConnected(bool Value) {
    // The wait cursor lasts as long as this scope, so it covers the whole of Open and is taken
    // away even when Open throws.
    if (Value) {
        TModuleWaitCursor wait;
        MainConnection.Open();
    } else {
        MainConnection.Close();
    }
}

void TAdoConnectionMod::Close() {
    TCustomConnectionMod::Close();
    MainConnection.Close();
}

// Runs on each opening, so a connection string or isolation level edited since the last session
// takes effect on the next connect. DoBeforeConnect comes first, which lets its listeners act
// before the node is read. Without a ConnectionInfo the string already set is kept and the level
// falls back to ilCursorStability.
void TAdoConnectionMod::MainConnectionBeforeConnect() {
    DoBeforeConnect();
    const TXMLConnectionType node = BoundConnectionNode();
    // File connections keep the string the holder built; a saved connection brings its own.
    if (ConnectionInfo() && ConnectionInfo()->ConnectionMode() == TConnectionMode::cmDB)
        MainConnection.SetConnectionString(GetConnectionStr(node));
    MainConnection.SetIsolationLevel(GetIsolationLevel(node));
}

// Settles the credentials just before the session opens. The user and password found in the string
// are the starting values, the dialog may change them, and the outcome is written to the two
// reference parameters. On cancel those parameters stay untouched and the status stops the
// connect.
void TAdoConnectionMod::MainConnectionWillConnect(QString& ConnectionString, QString& UserIDValue,
                                                  QString& Password, TEventStatus& EventStatus) {
    QString user = GetConnectionStringValue(ConnectionString, QStringLiteral("USER ID"));
    QString password = GetConnectionStringValue(ConnectionString, QStringLiteral("PASSWORD"));
    const TConnectionMode mode =
        ConnectionInfo() ? ConnectionInfo()->ConnectionMode() : TConnectionMode::cmDB;
    // Excel and CSV sources are files opened without a login, so whatever the string carries is
    // dropped and the dialog below is skipped. Access is a file too, but it can have a password
    // and therefore takes the dialog path.
    if (mode == TConnectionMode::cmExcel || mode == TConnectionMode::cmCSV ||
        mode == TConnectionMode::cmCSV_NoHead) {
        user.clear();
        password.clear();
    }
    SetUserID(user);
    // The dialog needs a ConnectionInfo for the name it shows. Without one the mode defaults to
    // cmDB, yet the dialog is skipped and the values from the string are used directly.
    if ((mode == TConnectionMode::cmDB || mode == TConnectionMode::cmAccess) && ConnectionInfo() &&
        OnShowLoginDialog) {
        if (!OnShowLoginDialog(ConnectionInfo()->ConnectionName(), user, password)) {
            EventStatus = TEventStatus::esCancel;
            return;
        }
        // Stored a second time because the dialog received user by reference and may have changed
        // it; the first call covers the paths without a dialog.
        SetUserID(user);
    }
    UserIDValue = user;
    Password = password;
}

void TAdoConnectionMod::MainConnectionAfterConnect() {
    DoAfterConnect();
}

void TAdoConnectionMod::MainConnectionBeforeDisconnect() {
    DoBeforeDisconnect();
}

// The schema rowset is closed before the listeners are told, so none of them finds rows that
// belong to a session already ended.
void TAdoConnectionMod::MainConnectionAfterDisconnect() {
    SchemaDs.Close();
    DoAfterDisconnect();
}

// Builds one log entry with its parts separated by carriage returns. The description passes
// through AdoMaskConnectionString because a provider may quote the connection string in its
// message. This must run on the module's own thread, which the OnInfoMessage handler sees to.
void TAdoConnectionMod::MainConnectionInfoMessage(const TADOError& Error) {
    const QChar cr(13);
    const QString text = QStringLiteral("-- ConnectionInfoMessage --  No.") + QString::number(LogCount()) +
                         FormatDateTime(QStringLiteral("  hh:mm:ss.zzz "), Now()) + cr +
                         QString::number(Error.Number) + cr + Error.Source + cr +
                         AdoMaskConnectionString(Error.Description) + cr + Error.HelpFile + cr +
                         QString::number(Error.HelpContext) + cr + Error.SQLState + cr +
                         QString::number(Error.NativeError) + cr;
    LogOutMessage(LogCount(), text, false);
}

// ---- transactions ----

void TAdoConnectionMod::DoStartTransaction() {
    MainConnection.BeginTrans();
}

void TAdoConnectionMod::DoCommit() {
    MainConnection.CommitTrans();
}

void TAdoConnectionMod::DoRollback() {
    MainConnection.RollbackTrans();
}

// ---- descriptions ----

QString TAdoConnectionMod::GetConnectionString() {
    // A saved connection that has not connected yet is described by its saved string, read without
    // unprotecting: the description never needs the password.
    QString text = MainConnection.ConnectionString();
    // Once connected, the live string is used; before that, a saved connection would still show a
    // stale or empty one, so the node is read. A node without the element gives an empty
    // description. Both sources go through AdoRemovePasswordItems on return.
    if (ConnectionInfo() && ConnectionInfo()->ConnectionMode() == TConnectionMode::cmDB &&
        !MainConnection.Connected()) {
        const TXMLConnectionType node = BoundConnectionNode();
        const TXmlElement ado = node.IsNull() ? TXmlElement() : node.FindChild(kADO);
        const TXmlElement e = ado.IsNull() ? TXmlElement() : ado.FindChild(kConnectionString);
        text = e.IsNull() ? QString() : e.Text();
    }
    return AdoRemovePasswordItems(text);
}

QString TAdoConnectionMod::StringLiteral(const QString& inText) {
    // The server behind the data source decides (the file engine is SQLite: quotes only).
    if (!MainConnection.Connected())
        return TCustomConnectionMod::StringLiteral(inText);
    return MainConnection.Session().StringLiteral(inText);
}

void TAdoConnectionMod::GetConnectionInfomation(QStringList& List) {
    List.clear();
    List << GetConnectionString();
}

// ---- statements ----

void TAdoConnectionMod::DoExecute(QString& SQL, const TParamList& Params) {
    TCustomConnectionMod::DoExecute(SQL, Params);
    int rows = 0;
    Execute(SQL, rows, Params);
}

void TAdoConnectionMod::DoExecute(QString& SQL, int& RecordsAffected, const TParamList& Params) {
    TCustomConnectionMod::DoExecute(SQL, RecordsAffected, Params);
    Command.SetCommandText(SQL);
    // An assigned handler takes the place of Params: the caller's values are applied only when
    // there is no handler. The command text has to be set before either branch, because both work
    // on the parameters of that command.
    if (OnDataSetParam) {
        TParamList list = GetParamListByCom(QString());
        bool changed = false;
        OnDataSetParam(*this, list, changed);
        if (changed)
            Abort();
    } else if (!Params.empty()) {
        ParamValueToCommand(Params);
    }
    RecordsAffected = Command.Execute();
}

// Runs the command as it stands, so its text and parameter values must have been set beforehand,
// for instance through GetParamListByCom and ParamValueToCommand.
int TAdoConnectionMod::DoExecuteCommand() {
    TCustomConnectionMod::DoExecuteCommand();
    return Command.Execute();
}

// An empty SQL keeps the text the command already has; DoExecute uses this to list the parameters
// of the statement it has just set. A non-empty SQL replaces that text, and the replacement stays
// in the shared Command afterwards.
TParamList TAdoConnectionMod::GetParamListByCom(const QString& SQL) {
    if (!SQL.isEmpty())
        Command.SetCommandText(SQL);
    TParamList list;
    DoGetParamList(Command.Parameters(), QString(), list);
    return list;
}

// Passes false for AddHistory, so values applied to a command are not entered in the parameter
// history.
void TAdoConnectionMod::ParamValueToCommand(const TParamList& List) {
    DoParamValueToDataSet(Command.Parameters(), List, false);
}

// Returns an unopened query that the caller owns and must open. It runs on MainConnection, so it
// has to be destroyed before this module. The forward-only cursor suits one pass from start to end
// and does not allow moving back.
std::unique_ptr<TDataSet> TAdoConnectionMod::MakeUniDirectDs(const QString& SQL) {
    auto q = std::make_unique<TADOQuery>(&MainConnection);
    q->SetSQL(SQL);
    q->SetCursorType(TCursorType::ctOpenForwardOnly);
    return q;
}

QObject* TAdoConnectionMod::MakeDatsetMod(QObject*, int) {
    // Owned by this module and bound to it; its runs are synchronous, so there is nothing for
    // BreakExec to reach and it is not listed.
    auto* mod = new TAdoDsMod(this, this);
    mod->AfterConstruction();
    return mod;
}

QStringList TAdoConnectionMod::IsolationLevelList() {
    return IsolationLevelNames();
}

void TAdoConnectionMod::SetIsolationLevelList(QStringList& List) {
    List = IsolationLevelList();
}

// ---- types ----

QString TAdoConnectionMod::GetTypeName(int inTypeCode, int) {
    for (const TTypeNameEntry& e : kTypeNames)
        if (e.Code == inTypeCode)
            return QString::fromLatin1(e.Name);
    return QString();
}

// Chooses the field type for an ADO type code; the type name parameter is ignored. Unsigned
// one-byte and two-byte integers go to the unsigned ftWord, and a code without a case gives
// ftUnknown instead of an error.
TFieldType TAdoConnectionMod::TypeToFieldType(int inTypeCode, const QString&, int inPrecision, int inScale,
                                              bool inUseBCD) {
    switch (inTypeCode) {
    case adSmallInt:
    case adTinyInt:
        return TFieldType::ftSmallint;
    case adInteger:
    case adError:
    case adUnsignedInt:
        return TFieldType::ftInteger;
    case adUnsignedTinyInt:
    case adUnsignedSmallInt:
        return TFieldType::ftWord;
    case adBigInt:
    case adUnsignedBigInt:
        return TFieldType::ftLargeint;
    case adSingle:
    case adDouble:
        return TFieldType::ftFloat;
    case adCurrency:
        return TFieldType::ftBCD;
    case adDecimal:
    case adNumeric:
    case adVarNumeric:
        // Without inUseBCD decimals become floats, at the cost of exactness. With it, precision 19
        // and scale 4 are the last values that still fit ftBCD: (10,2) gives ftBCD, while (20,0)
        // and (10,6) give ftFMTBcd.
        if (!inUseBCD)
            return TFieldType::ftFloat;
        return inPrecision > 19 || inScale > 4 ? TFieldType::ftFMTBcd : TFieldType::ftBCD;
    case adBoolean:
        return TFieldType::ftBoolean;
    case adDate:
    case adFileTime:
    case adDBTimeStamp:
    case adDBFileTime:
        return TFieldType::ftDateTime;
    case adDBDate:
        return TFieldType::ftDate;
    case adDBTime:
        return TFieldType::ftTime;
    case adBSTR:
    case adVarWChar:
        return TFieldType::ftWideString;
    case adVarChar:
        return TFieldType::ftString;
    case adChar:
        return TFieldType::ftFixedChar;
    case adWChar:
        return TFieldType::ftFixedWideChar;
    case adLongVarChar:
        return TFieldType::ftMemo;
    case adLongVarWChar:
        return TFieldType::ftWideMemo;
    case adBinary:
        return TFieldType::ftBytes;
    case adVarBinary:
        return TFieldType::ftVarBytes;
    case adLongVarBinary:
        return TFieldType::ftBlob;
    case adGUID:
        return TFieldType::ftGuid;
    case adIDispatch:
        return TFieldType::ftIDispatch;
    case adVariant:
    case adPropVariant:
        return TFieldType::ftVariant;
    case adIUnknown:
        return TFieldType::ftInterface;
    case adChapter:
        return TFieldType::ftDataSet;
    default:
        return TFieldType::ftUnknown;
    }
}

// ---- schema rowsets ----

bool TAdoConnectionMod::OpenRowset(TDataSet& ds, TSchemaInfo kind, const QStringList& restrictions) {
    auto* rowset = dynamic_cast<TCustomADODataSet*>(&ds);
    if (!rowset)
        return false;
    try {
        // Filter and sort order of the previous use are cleared first; left in place, they could
        // hide the new rows or name columns that this rowset does not have.
        rowset->Close();
        rowset->SetFiltered(false);
        rowset->SetFilter(QString());
        rowset->SetIndexFieldNames(QString());
        // Restrictions count by position, and an empty string becomes a null variant, which leaves
        // that position unrestricted. {"", "SCOTT"} thus asks for any catalog and the schema
        // SCOTT, whereas an empty string passed as such could match only an empty name.
        QVariantList r;
        for (const QString& s : restrictions)
            r << (s.isEmpty() ? QVariant() : QVariant(s));
        MainConnection.OpenSchema(kind, r, QVariant(), *rowset);
        return rowset->Active() && !rowset->IsEmpty();
    } catch (const std::exception&) {
        // A step the provider cannot answer gives no rows; the next step of the chain runs.
        try {
            rowset->Close();
        } catch (const std::exception&) {
            // Closing the rowset is tidying; no rows is the answer either way.
        }
        return false;
    }
}

// Sorts only when the rowset has all the named columns. A direction after a blank is cut off for
// the check alone: in "TABLE_NAME DESC;INDEX_NAME" the lookup uses TABLE_NAME and INDEX_NAME,
// while the full text goes to SetIndexFieldNames. One missing column leaves the rows in the order
// they came.
void TAdoConnectionMod::ApplyIndexFieldNames(TDataSet& ds, const QString& names) {
    if (names.isEmpty() || !ds.Active())
        return;
    for (QString part : names.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        const qsizetype blank = part.indexOf(u' ');
        if (blank >= 0)
            part = part.left(blank);
        if (!ds.FindField(part))
            return;
    }
    try {
        ds.SetIndexFieldNames(names);
    } catch (const std::exception&) {
        // A provider that cannot order by these names gives its rows in its own order.
    }
}

// Narrows what a wide search step has returned to the configured catalog and schema, comparing
// with the names as given, not in upper case. It is a preference rather than a condition: if no
// row would remain, or the provider rejects the filter, filtering is switched off and the rows
// stay visible.
void TAdoConnectionMod::FilterSchemaByCatalogSchema(TDataSet& SchemaDs, const QString& Catalog,
                                                    const QString& Schema) {
    if (!SchemaDs.Active() || SchemaDs.IsEmpty() || (Catalog.isEmpty() && Schema.isEmpty()))
        return;
    QStringList parts;
    if (!Catalog.isEmpty())
        parts << TABLE_CATALOG_NAME() + u'=' + FilterLiteral(Catalog);
    if (!Schema.isEmpty())
        parts << TABLE_SCHEMA_NAME() + u'=' + FilterLiteral(Schema);
    try {
        SchemaDs.SetFilter(parts.join(QStringLiteral(" AND ")));
        SchemaDs.SetFiltered(true);
        if (SchemaDs.IsEmpty())
            SchemaDs.SetFiltered(false);
    } catch (const std::exception&) {
        SchemaDs.SetFiltered(false);
    }
}

// Tries the configured catalog and schema, then the user name as schema, then the user name as
// catalog, because providers differ in which of the two holds the owner. Only when these give no
// rows is the unrestricted list offered. The result is false when the user declines or that list
// is empty too.
bool TAdoConnectionMod::DoGetTableSchema(TDataSet& inSchemaDs, const QString& inUserID,
                                         const QString& inCatalog, const QString& inSchema) {
    const QString catalog = inCatalog.toUpper(), schema = inSchema.toUpper(), user = inUserID.toUpper();
    bool ok = false;
    if (!catalog.isEmpty() || !schema.isEmpty())
        ok = OpenRowset(inSchemaDs, TSchemaInfo::siTables, {catalog, schema});
    if (!ok)
        ok = OpenRowset(inSchemaDs, TSchemaInfo::siTables, {QString(), user});
    if (!ok)
        ok = OpenRowset(inSchemaDs, TSchemaInfo::siTables, {user});
    // The question goes through runOnMainSync because a schema fetch may run on a worker, while a
    // dialog belongs to the main thread. The caller waits here for the answer.
    if (!ok) {
        // Every table of a large catalog can take very long: the user decides.
        const bool go = runOnMainSync([] {
            return MyMessageDlg(
                       QStringLiteral("フィルターなしでテーブル一覧の取得を試みますが、いいですか？") +
                           QStringLiteral("\r\n") + QStringLiteral("非常に時間がかかるかもしれません。"),
                       TMsgDlgType::mtWarning, mbOKCancel) == mrOk;
        });
        if (go)
            ok = OpenRowset(inSchemaDs, TSchemaInfo::siTables, {});
    }
    FilterSchemaByCatalogSchema(inSchemaDs, inCatalog, inSchema);
    return ok;
}

// The returned rowset is the module's own SchemaDs: the caller must not delete it, and its rows
// last until the next schema call. It is returned even when nothing was found, so the caller has
// to check for rows.
TDataSet* TAdoConnectionMod::GetTableSchema(const QString& UserID, const QString& Catalog,
                                            const QString& Schema, const QString& IndexFieldNames) {
    DoGetTableSchema(SchemaDs, UserID, Catalog, Schema);
    ApplyIndexFieldNames(SchemaDs, IndexFieldNames);
    return &SchemaDs;
}

// Same widening as for tables, with the table name as third restriction, and without a question
// before the last step. That last step has no restrictions at all, so the rows may belong to other
// tables and a caller has to check the table name in them.
bool TAdoConnectionMod::DoGetColumnSchema(TDataSet& inSchemaDs, const QString& inUserID,
                                          const QString& inCatalog, const QString& inSchema,
                                          const QString& inTable) {
    const QString catalog = inCatalog.toUpper(), schema = inSchema.toUpper(), user = inUserID.toUpper(),
                  table = inTable.toUpper();
    bool ok = false;
    if (!catalog.isEmpty() || !schema.isEmpty())
        ok = OpenRowset(inSchemaDs, TSchemaInfo::siColumns, {catalog, schema, table});
    if (!ok)
        ok = OpenRowset(inSchemaDs, TSchemaInfo::siColumns, {QString(), user, table});
    if (!ok)
        ok = OpenRowset(inSchemaDs, TSchemaInfo::siColumns, {user, QString(), table});
    if (!ok)
        ok = OpenRowset(inSchemaDs, TSchemaInfo::siColumns, {QString(), QString(), table});
    if (!ok)
        ok = OpenRowset(inSchemaDs, TSchemaInfo::siColumns, {});
    FilterSchemaByCatalogSchema(inSchemaDs, inCatalog, inSchema);
    return ok;
}

TDataSet* TAdoConnectionMod::GetColumnSchema(const QString& UserID, const QString& Catalog,
                                             const QString& Schema, const QString& TableName,
                                             const QString& IndexFieldNames) {
    DoGetColumnSchema(SchemaDs, UserID, Catalog, Schema, TableName);
    ApplyIndexFieldNames(SchemaDs, IndexFieldNames);
    return &SchemaDs;
}

// Walks a list of attempts that goes from the configured names to the user as schema, the user as
// catalog and finally no owner, with an exact step for the table followed by a wider one without
// it. outAllTables tells the caller whether the rows can belong to other tables and still need to
// be selected by name.
bool TAdoConnectionMod::DoGetIndexSchema(TDataSet& inSchemaDs, const QString& inUserID,
                                         const QString& inCatalog, const QString& inSchema,
                                         const QString& inTable, bool& outAllTables) {
    const QString catalog = inCatalog.toUpper(), schema = inSchema.toUpper(), user = inUserID.toUpper(),
                  table = inTable.toUpper();
    const QString none;
    // The table is the fifth restriction of an index rowset, after catalog, schema, index name and
    // type, which is why the exact steps carry two empty entries before it. With an empty table
    // name the exact step is unrestricted as well, so its AllTables flag is then true.
    struct TStep {
        QStringList Restrictions;
        bool AllTables;
        bool Configured; // runs only when a catalog or schema is configured
    };
    const std::vector<TStep> steps = {
        {{catalog, schema, none, none, table}, table.isEmpty(), true}, {{catalog, schema}, true, true},
        {{none, user, none, none, table}, table.isEmpty(), false},     {{none, user}, true, false},
        {{user, none, none, none, table}, table.isEmpty(), false},     {{user}, true, false},
        {{none, none, none, none, table}, table.isEmpty(), false},     {{}, true, false},
    };
    const bool configured = !catalog.isEmpty() || !schema.isEmpty();
    bool ok = false;
    outAllTables = true;
    for (const TStep& s : steps) {
        if (s.Configured && !configured)
            continue;
        ok = OpenRowset(inSchemaDs, TSchemaInfo::siIndexes, s.Restrictions);
        // Set on each attempt, so it describes the step that ended the loop. For table ORDERS,
        // rows from an exact step give false and rows from the step after it give true; when no
        // step finds rows the last one leaves true.
        outAllTables = s.AllTables;
        if (ok)
            break;
    }
    FilterSchemaByCatalogSchema(inSchemaDs, inCatalog, inSchema);
    return ok;
}

TDataSet* TAdoConnectionMod::GetIndexSchema(const QString& UserID, const QString& Catalog,
                                            const QString& Schema, const QString& TableName, bool& AllTables,
                                            const QString& IndexFieldNames) {
    DoGetIndexSchema(SchemaDs, UserID, Catalog, Schema, TableName, AllTables);
    ApplyIndexFieldNames(SchemaDs, IndexFieldNames);
    return &SchemaDs;
}

// Tells whether the ordinal positions of the rowset can be used, judged by the table of its first
// row. A missing column, a NULL position, two equal positions in neighbouring rows or an error
// gives false: 1, 2, 3 passes and 0, 0, 0 fails at the second row. An empty rowset with the column
// passes.
bool TAdoConnectionMod::CheckOrdinalPosition(TDataSet& SchemaDs) {
    TField* position = SchemaDs.FindField(ORDINAL_POSITION_NAME());
    TField* name = SchemaDs.FindField(TABLE_NAME_NAME());
    if (!position)
        return false;
    // Filter text and switch are kept so that the caller gets its rowset back with the same
    // selection, although the cursor ends up on the first row.
    const QString oldFilter = SchemaDs.Filter();
    const bool oldFiltered = SchemaDs.Filtered();
    bool result = false;
    try {
        if (name && !SchemaDs.IsEmpty()) {
            SchemaDs.First();
            const QString condition = TABLE_NAME_NAME() + u'=' + FilterLiteral(name->AsString());
            // Keeps the catalog and schema filter the rowset has: another schema's table of the
            // same name must not mix its positions in.
            SchemaDs.SetFilter(oldFiltered && !oldFilter.isEmpty()
                                   ? u'(' + oldFilter + QStringLiteral(") AND ") + condition
                                   : condition);
            SchemaDs.SetFiltered(true);
        }
        result = true;
        // The first row has no predecessor, so a separate flag marks it; relying on the start
        // value alone would reject a table whose first position is really -1.
        int previous = -1;
        bool first = true;
        for (SchemaDs.First(); !SchemaDs.Eof(); SchemaDs.Next()) {
            if (position->IsNull()) {
                result = false;
                break;
            }
            const int p = position->AsInteger();
            if (!first && p == previous) {
                result = false;
                break;
            }
            previous = p;
            first = false;
        }
    } catch (const std::exception&) {
        result = false;
    }
    // Restoring has a try block of its own, so a failure here does not change the answer already
    // found. Filtering is off while the text is exchanged, and the saved switch goes in last.
    try {
        SchemaDs.SetFiltered(false);
        SchemaDs.SetFilter(oldFilter);
        SchemaDs.SetFiltered(oldFiltered);
        SchemaDs.First();
    } catch (const std::exception&) {
        // The rowset is reset before its next use; the answer above stands.
    }
    return result;
}

// Serves the schema browser with a single attempt: no widening, no catalog filter and no question.
// Type values other than table, column and index return the rowset after its reset, without
// opening it. The result is the shared SchemaDs, which the caller does not own.
TDataSet* TAdoConnectionMod::DoGetSchema(TMySchemaType inSchemaType, const QString& inCatalog,
                                         const QString& inSchema, const QString& inTable,
                                         const QString& inOption, const QString& inIndexFieldNames) {
    TModuleWaitCursor wait;
    try {
        SchemaDs.Close();
        SchemaDs.SetIndexFieldNames(QString());
        SchemaDs.SetFiltered(false);
        SchemaDs.SetFilter(QString());
    } catch (const std::exception&) {
        // A rowset that cannot be reset is opened again below, which resets it.
    }
    TSchemaInfo kind;
    switch (inSchemaType) {
    case TMySchemaType::stTable:
        kind = TSchemaInfo::siTables;
        break;
    case TMySchemaType::stColumn:
        kind = TSchemaInfo::siColumns;
        break;
    case TMySchemaType::stIndex:
        kind = TSchemaInfo::siIndexes;
        break;
    default:
        return &SchemaDs;
    }
    // The browser asks for exactly what the user typed: no upper-casing here.
    OpenRowset(SchemaDs, kind, {inCatalog, inSchema, inTable, inOption});
    if (SchemaDs.Active() && !inIndexFieldNames.isEmpty()) {
        // Only the first sort column is looked up here, with its direction cut off, so "TABLE_NAME
        // DESC" is searched as TABLE_NAME. ApplyIndexFieldNames repeats the check for the complete
        // list.
        const QString first =
            inIndexFieldNames.split(QRegularExpression(QStringLiteral("[;,]"))).first().trimmed();
        if (SchemaDs.FindField(first.section(u' ', 0, 0)))
            ApplyIndexFieldNames(SchemaDs, inIndexFieldNames);
    }
    return &SchemaDs;
}

// ---- adapters ----

std::unique_ptr<TCustomTableSchemaData> TAdoConnectionMod::CreateTableSchemaData(TDataSet& ARowset) {
    return std::make_unique<TAdoTableSchemaData>(*this, ARowset);
}

std::unique_ptr<TCustomColumnSchemaData> TAdoConnectionMod::CreateColumnSchemaData(const QString& ATable,
                                                                                   const QString& ACatalog,
                                                                                   const QString& ASchema,
                                                                                   TDataSet& ARowset) {
    return std::make_unique<TAdoColumnSchemaData>(*this, ATable, ACatalog, ASchema, ARowset);
}

std::unique_ptr<TCustomIndexSchemaData> TAdoConnectionMod::CreateIndexSchemaData(const QString& ATable,
                                                                                 const QString& ACatalog,
                                                                                 const QString& ASchema,
                                                                                 TDataSet& ARowset) {
    return std::make_unique<TAdoIndexSchemaData>(*this, ATable, ACatalog, ASchema, ARowset);
}

// Looks the fields up once for a rowset, so it must run before GetTableData and again when another
// rowset is used. A column the provider does not deliver leaves a null pointer, which Text reads
// as empty.
void TAdoTableSchemaData::SetTargetDataSet(TDataSet& ADataSet) {
    FTargetDataSet = &ADataSet;
    TABLE_CATALOG = ADataSet.FindField(FOwner->TABLE_CATALOG_NAME());
    TABLE_SCHEMA = ADataSet.FindField(FOwner->TABLE_SCHEMA_NAME());
    TABLE_NAME = ADataSet.FindField(FOwner->TABLE_NAME_NAME());
    TABLE_TYPE = ADataSet.FindField(FOwner->TABLE_TYPE_NAME());
}

// Reads the current row and does not move the cursor. For a row that is skipped Data keeps just
// what Reset gave it, so a caller can recognise it by the missing table name.
void TAdoTableSchemaData::GetTableData(TTableSchemaData& Data) {
    Data.Reset();
    QString type;
    try {
        type = Text(TABLE_TYPE);
    } catch (const std::exception&) {
        // A row without a readable type counts as a table of the user's.
    }
    // The provider's own tables (system tables, an Access file's own, index entries) are no
    // tables of the user's.
    const QString upper = type.toUpper();
    // The blank after SYSTEM and ACCESS is part of the match: "SYSTEM TABLE" and "ACCESS TABLE"
    // are skipped, while a type that merely begins with the same letters, such as "SYSTEMX", is
    // kept.
    if (upper.startsWith(QLatin1String("SYSTEM ")) || upper.startsWith(QLatin1String("ACCESS ")) ||
        upper.startsWith(QLatin1String("INDEX")))
        return;
    if (!type.isEmpty())
        Data.TABLE_TYPE_NAME_Value = FOwner->TalbleTypeToName(type);
    Data.TABLE_CATALOG_Value = Text(TABLE_CATALOG);
    Data.TABLE_SCHEMA_Value = Text(TABLE_SCHEMA);
    Data.TABLE_NAME_Value = Text(TABLE_NAME);
    if (!Data.TABLE_NAME_Value.isEmpty())
        FTableDefMod->GetTableInfo(Data.TABLE_NAME_Value, Data.JAPANESE_TABLE_NAME_Value, Data.COMMENT_Value);
}

// The base binding runs first and this adds the columns named by the owner, plus TYPE_NAME, which
// serves as a fallback for type codes GetTypeName does not know.
void TAdoColumnSchemaData::SetTargetDataSet(TDataSet& ADataSet) {
    TCustomColumnSchemaData::SetTargetDataSet(ADataSet);
    TABLE_CATALOGE = ADataSet.FindField(FOwner->TABLE_CATALOG_NAME());
    TABLE_SCHEMA = ADataSet.FindField(FOwner->TABLE_SCHEMA_NAME());
    TABLE_NAME = ADataSet.FindField(FOwner->TABLE_NAME_NAME());
    ORDINAL_POSITION = ADataSet.FindField(FOwner->ORDINAL_POSITION_NAME());
    DATA_TYPE_NAME = ADataSet.FindField(QStringLiteral("TYPE_NAME"));
}

void TAdoColumnSchemaData::GetColoumnData(TSchemaData& Data) {
    Data.Reset();
    // The names the adapter was created with step in only when the rowset lacks the column. A
    // column that exists but is NULL gives an empty value, since the provider has then answered
    // for that row.
    Data.TABLE_CATALOG_Value = TABLE_CATALOGE ? Text(TABLE_CATALOGE) : FCatalogName;
    Data.TABLE_SCHEMA_Value = TABLE_SCHEMA ? Text(TABLE_SCHEMA) : FSchemaName;
    Data.TABLE_NAME_Value = TABLE_NAME ? Text(TABLE_NAME) : FTableName;
    Data.COLUMN_NAME_Value = Text(COLUMN_NAME);
    Data.COLUMN_NO_Value = Int(ORDINAL_POSITION);
    // A column whose nullability cannot be read counts as nullable, so that no restriction is
    // claimed that the provider did not report.
    Data.IS_NULLABLE_Value = Flag(IS_NULLABLE, true);
    Data.DATA_TYPE_Value = Int(DATA_TYPE);
    Data.DATA_TYPE_NAME_Value = FOwner->GetTypeName(Data.DATA_TYPE_Value, 0);
    if (Data.DATA_TYPE_NAME_Value.isEmpty())
        Data.DATA_TYPE_NAME_Value = Text(DATA_TYPE_NAME);
    const bool character = IsCharacterType(Data.DATA_TYPE_Value);
    if (character) {
        const int flags = Int(COLUMN_FLAGS);
        // The test for -1 has to come first: a missing flags value is -1, which has all its bits
        // set and would otherwise mark the column as fixed length.
        Data.IS_FIXED_CHAR_Value = flags != -1 && (flags & 0x10) != 0;
        if (Data.IS_FIXED_CHAR_Value)
            Data.DATA_TYPE_NAME_Value += QStringLiteral("(FIX)");
    }
    Data.CHARACTER_MAXIMUM_LENGTH_Value = Int(CHARACTER_MAXIMUM_LENGTH);
    Data.NUMERIC_PRECISION_Value = Int(NUMERIC_PRECISION);
    Data.NUMERIC_SCALE_Value = Int(NUMERIC_SCALE);
    QString jpTable, tableComment;
    FTableDefMod->GetTableInfo(Data.TABLE_NAME_Value, jpTable, tableComment);
    Data.JAPANESE_TABLE_NAME_Value = jpTable;
    // The column lookup is made only while the field list is open; otherwise the Japanese column
    // name and the comment keep the values Reset gave them.
    if (FTableDefMod->ExcelFeildListClt().Active()) {
        QString jpColumn, comment, jp;
        if (FTableDefMod->GetFieldInfo(Data.TABLE_NAME_Value, Data.COLUMN_NAME_Value, jp, jpColumn,
                                       comment)) {
            Data.JAPANESE_COLUMN_NAME_Value = jpColumn;
            Data.COMMENT_Value = comment;
        }
    }
    Data.COLUMN_DEFAULT_Value = Text(COLUMN_DEFAULT);
    // Character columns show their length, or nothing when it is unknown (-1). Numeric columns
    // show precision and scale, with unknown parts raised to 0: 10 and 2 give "10.2", 10 and -1
    // give "10.0". Other types leave the size as Reset set it.
    if (character)
        Data.SIZE_Value = Data.CHARACTER_MAXIMUM_LENGTH_Value >= 0
                              ? QString::number(Data.CHARACTER_MAXIMUM_LENGTH_Value)
                              : QString();
    else if (Data.DATA_TYPE_Value == adNumeric)
        Data.SIZE_Value = Format(QStringLiteral("%d.%d"),
                                 {qMax(0, Data.NUMERIC_PRECISION_Value), qMax(0, Data.NUMERIC_SCALE_Value)});
}

void TAdoIndexSchemaData::SetTargetDataSet(TDataSet& ADataSet) {
    TCustomIndexSchemaData::SetTargetDataSet(ADataSet);
    TABLE_CATALOGE = ADataSet.FindField(FOwner->TABLE_CATALOG_NAME());
    TABLE_SCHEMA = ADataSet.FindField(FOwner->TABLE_SCHEMA_NAME());
    TABLE_NAME = ADataSet.FindField(FOwner->TABLE_NAME_NAME());
    ORDINAL_POSITION = ADataSet.FindField(FOwner->ORDINAL_POSITION_NAME());
}

// Describes the current row, which stands for one column of one index, so an index over three
// columns takes three calls with the cursor moved in between.
void TAdoIndexSchemaData::GetIndexData(TIndexSchemaData& Data) {
    Data.Reset();
    Data.TABLE_CATALOG_Value = TABLE_CATALOGE ? Text(TABLE_CATALOGE) : FCatalogName;
    Data.TABLE_SCHEMA_Value = TABLE_SCHEMA ? Text(TABLE_SCHEMA) : FSchemaName;
    Data.TABLE_NAME_Value = TABLE_NAME ? Text(TABLE_NAME) : FTableName;
    Data.INDEX_NAME_Value = Text(INDEX_NAME);
    Data.COLUMN_NAME_Value = Text(COLUMN_NAME);
    // Providers report the primary key differently. A Boolean or number is read as a flag; in a
    // text column any non-empty value counts, so a constraint name such as PK_ORDERS marks the row
    // as primary. Missing or NULL leaves the value from Reset.
    if (PRIMARY_KEY && !PRIMARY_KEY->IsNull()) {
        if (PRIMARY_KEY->DataType() == TFieldType::ftBoolean || IsNumericField(PRIMARY_KEY))
            Data.IS_PRIMARY_Value = Flag(PRIMARY_KEY, false);
        else
            Data.IS_PRIMARY_Value = !PRIMARY_KEY->AsString().isEmpty();
    }
    // Unlike nullability, uniqueness falls back to false, so an index is called unique only when
    // the provider says so.
    Data.IS_UNIQUE_Value = Flag(UNIQUE, false);
    QString jpTable, tableComment;
    FTableDefMod->GetTableInfo(Data.TABLE_NAME_Value, jpTable, tableComment);
    Data.JAPANESE_TABLE_NAME_Value = jpTable;
    QString jp, jpColumn, comment;
    if (FTableDefMod->GetFieldInfo(Data.TABLE_NAME_Value, Data.COLUMN_NAME_Value, jp, jpColumn, comment)) {
        Data.JAPANESE_COLUMN_NAME_Value = jpColumn;
        Data.COMMENT_Value = comment;
    }
    // No sort order or column number is taken from the rowset for an index; -1 is the same
    // "unknown" that Int returns.
    Data.SORT_ORDER_Value.clear();
    Data.COLUMN_NO_Value = -1;
}
