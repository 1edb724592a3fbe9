/*
 * Drives one database session, MainConnection, from settings kept as text lines in a connection's
 * XML node, and runs statements, transactions, parameter binding, type mapping and bulk loads on
 * it. Opening the session fires the before-connect handler, which turns the saved lines into
 * provider, login and options; the after-connect handler then switches type lookup from plain
 * casts to the learnt map. Command, TmpQry and UniLoader1 are single objects reused by successive
 * calls, so SQL has to be set before its parameters, and both before the run. Monitor events may
 * arrive on other threads and reach the module's log through a locked guard.
 */
#include "Project/Main/data-access/UnidacConnectionMod.h"

#include "Project/Main/data-access/UnidacCleintDsMod.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Core/DateUtils.h"
#include "Platform/Core/MainThread.h"
#include "Platform/Secret/Secret.h"
#include "Platform/Uni/UniDataSet.h"
#include "Platform/Uni/UniDirectDataSet.h"
#include "Platform/Uni/UniProviders.h"
#include "Project/Main/foundation/MessageDialogs.h"

#include <QMetaObject>
#include <QThread>
#include <array>
#include <mutex>

namespace {

const QString kUniDAC = QStringLiteral("UniDAC");
const QString kConnectParam = QStringLiteral("ConnectParam");
const QString kItem = QStringLiteral("Item");
// What the connection information shows in place of a password: the same whatever its length.
const QString kPasswordMask = QStringLiteral("********");

// The position of a name is the numeric value of its TProviderType, so both must keep the same
// order: "Oracle" stands at index 8 and is returned for the enumerator with value 8. The empty
// name at index 0 means no provider.
const std::array<const char*, 14> kProviderNames = {
    "",     "Access", "Advantage",  "ASE",        "DB2",    "InterBase", "MySQL",
    "ODBC", "Oracle", "PostgreSQL", "SQL Server", "SQLite", "DBF",       "Redshift"};

// Splits at the first equals sign only, so a password may contain more of them: "Password=ab=c"
// gives the value "ab=c". The name is compared without regard to case or surrounding spaces, while
// the value is passed on untouched, because a space can be part of a password.
bool IsPasswordLine(const QString& line, QString* value = nullptr) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 || line.left(eq).trimmed().compare(QLatin1String("Password"), Qt::CaseInsensitive) != 0)
        return false;
    if (value)
        *value = line.mid(eq + 1);
    return true;
}

// Accepts both LF and CRLF text. Empty lines at the end are dropped but those in the middle stay,
// so "a\n\nb\n\n" becomes the three lines "a", "" and "b". Empty text gives an empty list, which
// GetConnectionStr uses as its test for no settings.
QStringList SplitLines(const QString& text) {
    QStringList lines = text.split(u'\n');
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The value of name in name=value lines (names without regard to case); empty when absent.
QString LineValue(const QStringList& lines, const QString& name) {
    // The first matching line wins when a name occurs twice. The value keeps its spaces, so a
    // caller that needs a number trims it itself, as ApplyConnectionStr does for the port.
    for (const QString& l : lines) {
        const qsizetype eq = l.indexOf(u'=');
        if (eq >= 0 && l.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return l.mid(eq + 1);
    }
    return QString();
}

// Together with UniValueOfVariant this forms a round trip, used when a loader callback edits a
// value. Integers leave as qlonglong and come back through the LongLong case, so null, Boolean,
// integer, float, bytes and date-time keep their kind; other kinds travel as text.
QVariant VariantOfUniValue(const TUniValue& v) {
    switch (v.Kind) {
    case TUniValue::vkNull:
        return QVariant();
    case TUniValue::vkBool:
        return v.Bool;
    case TUniValue::vkInt:
        return qlonglong(v.Int);
    case TUniValue::vkFloat:
        return v.Float;
    case TUniValue::vkBytes:
        return v.Bytes;
    case TUniValue::vkDateTime:
        return DateTimeToQDateTime(v.Float);
    default:
        return v.ToText();
    }
}

// Integer types that fit a signed 64-bit number become integers. A type without a case of its own,
// such as an unsigned 64-bit number or a time, is handed over as its text.
TUniValue UniValueOfVariant(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return TUniValue::Null();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return TUniValue::FromBool(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return TUniValue::FromInt(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return TUniValue::FromFloat(v.toDouble());
    case QMetaType::QByteArray:
        return TUniValue::FromBytes(v.toByteArray());
    case QMetaType::QDateTime:
        return TUniValue::FromDateTime(QDateTimeToDateTime(v.toDateTime()));
    case QMetaType::QDate:
        return TUniValue::FromDateTime(QDateToDateTime(v.toDate()));
    default:
        return TUniValue::FromText(v.toString());
    }
}

// The entry value as a date-time number; false when it is none.
bool VariantToDateTime(const QVariant& v, TDateTime& out) {
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        out = QDateTimeToDateTime(v.toDateTime());
        return true;
    case QMetaType::QDate:
        out = QDateToDateTime(v.toDate());
        return true;
    // A number is taken as the date-time number itself, so 1.5 means one and a half days after day
    // zero. It is not parsed as text.
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        out = v.toDouble();
        return true;
    default:
        return TryStrToDateTime(v.toString(), out);
    }
}

} // namespace

// The monitor may call from a worker thread; the module may be gone by then.
struct TUnidacMonitorGuard {
    // Held by the monitor handler for its whole run and by the module's destructor while it clears
    // Module, so the pointer cannot go stale between the handler's test and its use.
    std::mutex Lock;
    TUnidacConnectionMod* Module = nullptr; // guarded; cleared by the module's destructor
    // Compared by address with the sender of an event and not dereferenced here.
    const TUniConnection* Connection = nullptr;
};

QString ProviderTypeName(TProviderType type) {
    // The cast to an unsigned type turns a negative value into a very large one, so the single
    // upper bound check catches both ends and answers with an empty name.
    const size_t i = size_t(type);
    return i < kProviderNames.size() ? QString::fromLatin1(kProviderNames[i]) : QString();
}

TProviderType ProviderNameToType(const QString& name) {
    // Starts at 1 so that the empty name does not match an entry and falls through to ptNon. The
    // match is exact, including case: "oracle" also gives ptNon.
    for (size_t i = 1; i < kProviderNames.size(); ++i)
        if (name == QLatin1String(kProviderNames[i]))
            return TProviderType(i);
    return TProviderType::ptNon;
}

QString UnidacLoadDefaultFileExt() {
    return QStringLiteral(".cds");
}

QString UnidacLoadFileFilter() {
    return QStringLiteral("標準形式(*.cds)|*.cds|UnidacNative形式(*.xml)|*.xml|すべて(*.*)|*.*");
}

// ---- creation ----

TUnidacConnectionMod::TUnidacConnectionMod(QObject* AOwner) : TCustomConnectionMod(AOwner) {
    FTableCatalogName = QStringLiteral("TABLE_CATALOG");
    FTableSchemaName = QStringLiteral("TABLE_SCHEMA");
    FTableNameName = QStringLiteral("TABLE_NAME");
    FTableTypeName = QStringLiteral("TABLE_TYPE");
    FOrdinalPositionName = QStringLiteral("POSITION");
    FSqlMonitorSupport = true;
    FSupportFileSave = true;
    FSupportStreamSave = true;
    FSupportScript = true;
    FSupportBulkInsert = true;

    // Holds until a connect with a ConnectionInfo puts the resolved saved options in its place.
    MainConnection.SetSpecificOptions({QStringLiteral("Oracle.Direct=True")});
    // These handlers capture this without owning it, which is why the destructor sets each of them
    // back to null before it disconnects.
    MainConnection.BeforeConnect = [this](TUniConnection&) { MainConnectionBeforeConnect(); };
    MainConnection.AfterConnect = [this](TUniConnection&) { MainConnectionAfterConnect(); };
    MainConnection.BeforeDisconnect = [this](TUniConnection&) { MainConnectionBeforeDisconnect(); };
    MainConnection.AfterDisconnect = [this](TUniConnection&) { MainConnectionAfterDisconnect(); };
    MainConnection.OnError = [this](TUniConnection&, const EUniError& e) { MainConnectionError(e); };

    // The guard is complete before the monitor is switched on at the end of the constructor, so
    // the first event already finds the module and the connection to compare with.
    FMonitorGuard = std::make_shared<TUnidacMonitorGuard>();
    FMonitorGuard->Module = this;
    FMonitorGuard->Connection = &MainConnection;
    // The handler holds the guard weakly, so it does not keep it alive; an event that comes after
    // the module has gone finds nothing to lock and returns.
    std::weak_ptr<TUnidacMonitorGuard> weak = FMonitorGuard;
    UniSQLMonitor1.OnSQL = [weak](const TUniMonitorEvent& e) {
        const auto guard = weak.lock();
        if (!guard)
            return;
        // The lock stays held through the direct call below and is not recursive, so
        // UniSQLMonitor1SQL must not cause another monitor event on the same thread.
        std::lock_guard<std::mutex> g(guard->Lock);
        // Other modules' connections have their own logs.
        if (!guard->Module || e.Sender != guard->Connection)
            return;
        TUnidacConnectionMod* module = guard->Module;
        const int flag = int(e.Flag);
        // Flag and text are copied out of the event here because the queued call runs later, when
        // the event object no longer exists. Parameters follow the statement on a new line, and a
        // statement without parameters gets no extra line.
        const QString text = e.Params.isEmpty() ? e.Text : e.Text + u'\n' + e.Params;
        // On the module's own thread the message is logged at once and keeps its place among the
        // other log entries. From another thread it is queued, so it appears only when the
        // module's event loop gets to it.
        if (module->thread() == QThread::currentThread())
            module->UniSQLMonitor1SQL(flag, text);
        else
            QMetaObject::invokeMethod(
                module, [module, flag, text] { module->UniSQLMonitor1SQL(flag, text); },
                Qt::QueuedConnection);
    };
    UniSQLMonitor1.SetActive(true);
}

TUnidacConnectionMod::~TUnidacConnectionMod() {
    // The monitor goes off first so that the disconnect below is not logged into a module that is
    // being destroyed.
    UniSQLMonitor1.SetActive(false);
    {
        // A worker that is inside the handler holds this lock, so the destructor waits until it
        // has queued its message. Messages already queued are dropped by Qt together with the
        // object they were sent to.
        std::lock_guard<std::mutex> g(FMonitorGuard->Lock);
        FMonitorGuard->Module = nullptr;
    }
    // The disconnect of a module freed without BeforeDestruction must not call back into it.
    MainConnection.BeforeConnect = nullptr;
    MainConnection.AfterConnect = nullptr;
    MainConnection.BeforeDisconnect = nullptr;
    MainConnection.AfterDisconnect = nullptr;
    MainConnection.OnError = nullptr;
    try {
        MainConnection.Disconnect();
    } catch (...) {
        // A destructor cannot raise; the server ends a session whose close did not arrive.
    }
}

TDataSet* TUnidacConnectionMod::FindSchemaDs() {
    return &SchemaDs.DataSet();
}

// ---- the "UniDAC" element ----

QString TUnidacConnectionMod::GetUniDacItemLines(const TXMLConnectionType& inConnectionNode,
                                                 const QString& inElementName) {
    // A missing node, "UniDAC" element or named element each gives empty text, the same answer as
    // an element without items, so callers need no separate test. Otherwise every item's text ends
    // with a line feed.
    if (inConnectionNode.IsNull())
        return QString();
    const TXmlElement uni = inConnectionNode.FindChild(kUniDAC);
    if (uni.IsNull())
        return QString();
    const TXmlElement e = uni.FindChild(inElementName);
    if (e.IsNull())
        return QString();
    QString out;
    for (const TXmlElement& item : e.ChildElements())
        out += item.Text() + u'\n';
    return out;
}

void TUnidacConnectionMod::SetUniDacItemLines(const TXMLConnectionType& inConnectionNode,
                                              const QString& inElementName, const QString& inText) {
    // Replaces the whole element: the old children are removed before one item per line is added,
    // so a shorter new text leaves no old lines behind. Empty text leaves the element without
    // items.
    const TXmlElement e = inConnectionNode.ChildNode(kUniDAC).ChildNode(inElementName);
    for (const TXmlElement& child : e.ChildElements())
        e.RemoveChild(child);
    for (const QString& line : SplitLines(inText))
        e.AppendChild(kItem).SetText(line);
}

QString TUnidacConnectionMod::GetConnectionStr(const TXMLConnectionType& inConnectionNode) {
    // Returns the settings as plain lines with the password made readable, for use when
    // connecting. Text meant for display should come from GetConnectionString or
    // GetConnectionInfomation, which leave the password out or mask it.
    QStringList lines = SplitLines(GetUniDacItemLines(inConnectionNode, kConnectParam));
    if (lines.isEmpty())
        return QString();
    for (QString& line : lines) {
        QString value;
        if (IsPasswordLine(line, &value))
            line = line.left(line.indexOf(u'=') + 1) + Secret::Unprotect(value);
    }
    return lines.join(u'\n') + u'\n';
}

void TUnidacConnectionMod::SetConnectionNode(const TXMLConnectionType& inConnectionNode,
                                             const QString& inText) {
    // The counterpart of GetConnectionStr. A password that is already protected is left as it is,
    // so saving text that was read back in protected form does not wrap it a second time; an empty
    // password stays empty.
    QStringList lines = SplitLines(inText);
    for (QString& line : lines) {
        QString value;
        if (IsPasswordLine(line, &value) && !value.isEmpty() && !Secret::IsProtected(value))
            line = line.left(line.indexOf(u'=') + 1) + Secret::Protect(value);
    }
    SetUniDacItemLines(inConnectionNode, kConnectParam, lines.join(u'\n'));
}

QString TUnidacConnectionMod::GetSpecificOptionsStrConnection(const TXMLConnectionType& inConnectionNode) {
    return GetUniDacItemLines(inConnectionNode, QStringLiteral("SpecificOptionsConnection"));
}

QString TUnidacConnectionMod::GetSpecificOptionsStrDataSet(const TXMLConnectionType& inConnectionNode) {
    return GetUniDacItemLines(inConnectionNode, QStringLiteral("SpecificOptionsDataSet"));
}

QString TUnidacConnectionMod::GetSpecificOptionsStrBulkInsert(const TXMLConnectionType& inConnectionNode) {
    return GetUniDacItemLines(inConnectionNode, QStringLiteral("SpecificOptionsBulkInsert"));
}

void TUnidacConnectionMod::SetSpecificOptionsConnectionNode(const TXMLConnectionType& inConnectionNode,
                                                            const QString& inText) {
    SetUniDacItemLines(inConnectionNode, QStringLiteral("SpecificOptionsConnection"), inText);
}

void TUnidacConnectionMod::SetSpecificOptionsDataSetNode(const TXMLConnectionType& inConnectionNode,
                                                         const QString& inText) {
    SetUniDacItemLines(inConnectionNode, QStringLiteral("SpecificOptionsDataSet"), inText);
}

void TUnidacConnectionMod::SetSpecificOptionsBlukInsertNode(const TXMLConnectionType& inConnectionNode,
                                                            const QString& inText) {
    SetUniDacItemLines(inConnectionNode, QStringLiteral("SpecificOptionsBulkInsert"), inText);
}

static bool ReadFlag(const TXMLConnectionType& node, const QString& name) {
    // Only the text FALSE, in any case, switches a flag off. A missing node, a missing entry or an
    // unknown word such as "no" reads as true, so these flags are on by default.
    if (node.IsNull())
        return true;
    return node.ChildNode(kUniDAC).ChildText(name).toUpper() != QLatin1String("FALSE");
}

static void WriteFlag(const TXMLConnectionType& node, const QString& name, bool value) {
    node.ChildNode(kUniDAC).SetChildText(name, value ? QStringLiteral("True") : QStringLiteral("False"));
}

bool TUnidacConnectionMod::GetWhereAll(const TXMLConnectionType& inConnectionNode) {
    return ReadFlag(inConnectionNode, QStringLiteral("WhereAll"));
}

void TUnidacConnectionMod::SetWhereAll(const TXMLConnectionType& inConnectionNode, bool inValue) {
    WriteFlag(inConnectionNode, QStringLiteral("WhereAll"), inValue);
}

bool TUnidacConnectionMod::GetAsyncExec(const TXMLConnectionType& inConnectionNode) {
    return ReadFlag(inConnectionNode, QStringLiteral("AsyncExecute"));
}

void TUnidacConnectionMod::SetAsyncExec(const TXMLConnectionType& inConnectionNode, bool inValue) {
    WriteFlag(inConnectionNode, QStringLiteral("AsyncExecute"), inValue);
}

TCRIsolationLevel TUnidacConnectionMod::GetIsolationLevel(const TXMLConnectionType& inConnectionNode) {
    // Falls back to read committed when the node, the element or a known name is missing. The
    // custom level is refused too.
    TCRIsolationLevel level = TCRIsolationLevel::ilReadCommitted;
    if (inConnectionNode.IsNull())
        return level;
    const TXmlElement uni = inConnectionNode.FindChild(kUniDAC);
    const TXmlElement e = uni.IsNull() ? TXmlElement() : uni.FindChild(QStringLiteral("IsolationLevel"));
    // The fallback returns the constant and not the variable, because IsolationLevelFromName
    // receives the variable to write to and may have put the refused custom level in it.
    if (e.IsNull() || !IsolationLevelFromName(e.Text(), level) || level == TCRIsolationLevel::ilCustom)
        return TCRIsolationLevel::ilReadCommitted;
    return level;
}

TXMLConnectionType TUnidacConnectionMod::BoundConnectionNode() const {
    // Gives a null node when no connection is bound. The readers above accept that and answer with
    // their defaults; the writers use the node without a test.
    return ConnectionInfo() ? ConnectionInfo()->ConnetionNode() : TXMLConnectionType();
}

// ---- connect and disconnect ----

void TUnidacConnectionMod::SetConnected(bool Value) {
    // Connecting and disconnecting fire the MainConnection handlers, so settings, login and the
    // base class notifications run from there and need no extra call here.
    if (Value)
        MainConnection.Connect();
    else
        MainConnection.Disconnect();
}

void TUnidacConnectionMod::Close() {
    TCustomConnectionMod::Close();
    MainConnection.Disconnect();
}

void TUnidacConnectionMod::ApplyConnectionStr() {
    // A setting that is absent from the saved lines is written as empty text, so nothing from an
    // earlier connection survives in MainConnection.
    const QStringList lines = SplitLines(GetConnectionStr(BoundConnectionNode()));
    MainConnection.SetProviderName(LineValue(lines, QStringLiteral("ProviderName")));
    MainConnection.SetUsername(LineValue(lines, QStringLiteral("UserName")));
    MainConnection.SetPassword(LineValue(lines, QStringLiteral("Password")));
    MainConnection.SetServer(LineValue(lines, QStringLiteral("Server")));
    // A port the file does not give, or gives as no number, means the provider's own.
    bool ok = false;
    const int port = LineValue(lines, QStringLiteral("Port")).trimmed().toInt(&ok);
    // Zero stands for no port given: "1521" is kept, while "", "abc", "0" and "-5" all become 0.
    MainConnection.SetPort(ok && port > 0 ? port : 0);
    MainConnection.SetDatabase(LineValue(lines, QStringLiteral("Database")));
    // Kept in step with the provider name just set; MainConnectionAfterConnect decides the view
    // support from it.
    FProviderType = ProviderNameToType(MainConnection.ProviderName());
}

// The order matters. The settings are applied first because the options are resolved by provider
// name, and the login dialog comes last so that it starts from the saved user and password and its
// answers replace them. Without a ConnectionInfo the connection keeps whatever values it already
// has.
void TUnidacConnectionMod::MainConnectionBeforeConnect() {
    DoBeforeConnect();
    if (!ConnectionInfo())
        return;
    ApplyConnectionStr();
    QStringList options;
    SetSpecificOptions(TSpecificOptionType::soConnection, options);
    MainConnection.SetSpecificOptions(options);
    MainConnection.DataTypeMap().clear();
    QString user = MainConnection.Username();
    QString password = MainConnection.Password();
    // A dialog that answers false ends the connect through Abort, before the user name is stored.
    // Without a dialog handler the saved user and password are used unchanged.
    if (OnShowLoginDialog && !OnShowLoginDialog(ConnectionInfo()->ConnectionName(), user, password))
        Abort();
    SetUserID(user);
    MainConnection.SetUsername(user);
    MainConnection.SetPassword(password);
}

void TUnidacConnectionMod::MainConnectionAfterConnect() {
    // From here on TypeToFieldType looks types up in the map instead of casting the code. Both
    // this and the view support are set before DoAfterConnect, so its listeners already see the
    // final answers.
    FUseDataTypeMap = true;
    // The servers whose catalogs keep the text of a view (GetViewDef).
    FSupportViewDef =
        FProviderType == TProviderType::ptOracle || FProviderType == TProviderType::ptPostgreSQL ||
        FProviderType == TProviderType::ptSQLServer || FProviderType == TProviderType::ptSQLite ||
        FProviderType == TProviderType::ptMySQL || FProviderType == TProviderType::ptInterBase;
    DoAfterConnect();
}

void TUnidacConnectionMod::MainConnectionBeforeDisconnect() {
    DoBeforeDisconnect();
}

void TUnidacConnectionMod::MainConnectionAfterDisconnect() {
    // The schema rows belong to the session that just ended, so they are closed before the
    // listeners hear of the disconnect.
    SchemaDs.Close();
    DoAfterDisconnect();
}

void TUnidacConnectionMod::MainConnectionError(const EUniError& E) {
    // While a connect is being cancelled on purpose, the errors it causes are not logged.
    if (ForceCancelConnect())
        return;
    const TUniConnectionError r = MainConnection.ErrorRecord(E);
    const QChar cr(13);
    // Builds one line such as "ClassName SQLSTATE 08001 (place)". The state and the place are left
    // out when empty, and password items are removed from the place, because it can carry
    // connection text.
    QString where = r.ClassName;
    if (!r.SqlState.isEmpty())
        where += QStringLiteral(" SQLSTATE ") + r.SqlState;
    if (!r.Where.isEmpty())
        where += QStringLiteral(" (") + AdoRemovePasswordItemsFromDescription(r.Where) + u')';
    const QString text = QStringLiteral("-- ConnectionInfoMessage --  No.") + QString::number(LogCount()) +
                         FormatDateTime(QStringLiteral("  hh:mm:ss.zzz "), Now()) + cr +
                         QString::number(r.ErrorCode) + cr + where + cr + r.Message + cr + cr +
                         r.InnerMessage + cr;
    LogOutMessage(LogCount(), text, false);
}

void TUnidacConnectionMod::UniSQLMonitor1SQL(int Flag, const QString& Text) {
    // The position is the numeric value of the event's flag, so 0 gives "QPrepare" and 1 gives
    // "QExecute". A flag outside the table is logged with an empty name instead of reading past
    // its end.
    static const char* const names[] = {"QPrepare", "QExecute",   "QFetch", "Error",   "Stmt",
                                        "Connect",  "Transact",   "Blob",   "Service", "Misc",
                                        "Params",   "ObjDestroy", "Pool"};
    const QString name =
        Flag >= 0 && Flag < int(std::size(names)) ? QString::fromLatin1(names[Flag]) : QString();
    SqlMonitorAddMessage(name, Text);
}

void TUnidacConnectionMod::SetSpecificOptions(TSpecificOptionType inType, QStringList& List) {
    // Cleared first so that a failure in ResolveUniOptions leaves an empty list and not the
    // caller's old one.
    List.clear();
    QString saved;
    const TXMLConnectionType node = BoundConnectionNode();
    switch (inType) {
    case TSpecificOptionType::soConnection:
        saved = GetSpecificOptionsStrConnection(node);
        break;
    case TSpecificOptionType::soDataSet:
        saved = GetSpecificOptionsStrDataSet(node);
        break;
    // Scripts and loaders share the options saved for bulk insert. The type itself is still passed
    // on, so ResolveUniOptions can tell the two apart.
    case TSpecificOptionType::soScript:
    case TSpecificOptionType::soLoader:
        saved = GetSpecificOptionsStrBulkInsert(node);
        break;
    }
    try {
        List = ResolveUniOptions(MainConnection.ProviderName(), inType, SplitLines(saved));
    } catch (...) {
        // An error while listing ends the list quietly; nothing was listed before it.
    }
}

// ---- simple answers ----

QString TUnidacConnectionMod::GetConnectionString() {
    if (!ConnectionInfo())
        return QString();
    // Read without unprotecting: the description never needs the password.
    return AdoRemovePasswordItemsFromDescription(GetUniDacItemLines(BoundConnectionNode(), kConnectParam));
}

bool TUnidacConnectionMod::GetAsyncMode() {
    if (TemporaryMode())
        return false;
    // The node is tested separately because GetAsyncExec answers true for a null node; without the
    // test an unbound module would count as asynchronous. Temporary mode is synchronous whatever
    // the saved flag says.
    const TXMLConnectionType node = BoundConnectionNode();
    return !node.IsNull() && GetAsyncExec(node);
}

QStringList TUnidacConnectionMod::IsolationLevelList() {
    // The ordinals are those of TCRIsolationLevel; a QStringList carries no objects, so the names
    // stand in that order.
    QStringList list;
    for (TCRIsolationLevel l :
         {TCRIsolationLevel::ilReadCommitted, TCRIsolationLevel::ilReadUnCommitted,
          TCRIsolationLevel::ilRepeatableRead, TCRIsolationLevel::ilIsolated, TCRIsolationLevel::ilSnapshot})
        list << IsolationLevelName(l);
    return list;
}

void TUnidacConnectionMod::SetIsolationLevelList(QStringList& List) {
    List = IsolationLevelList();
}

QObject* TUnidacConnectionMod::MakeDatsetMod(QObject* AOwner, int) {
    // Owned by the page; listed so that BreakExec reaches its runs.
    auto* mod = new TUnidacCleintDsMod(AOwner, this);
    // Listed only after AfterConstruction has returned, so a module whose setup raises does not
    // enter the list.
    mod->AfterConstruction();
    AddDsMod(mod);
    return mod;
}

std::unique_ptr<TUniQuery> TUnidacConnectionMod::MakeUniDirectQuery(const QString& SQL) {
    // The caller owns the query, which works on MainConnection and must not be used after this
    // module is gone. The saved options go in first, so SetDataSetOptions has the last word on the
    // settings both touch.
    auto q = std::make_unique<TUniQuery>(&MainConnection);
    q->SetSQL(SQL);
    QStringList options;
    SetSpecificOptions(TSpecificOptionType::soDataSet, options);
    q->SetSpecificOptions(options);
    SetDataSetOptions(*q);
    return q;
}

std::unique_ptr<TDataSet> TUnidacConnectionMod::MakeUniDirectDs(const QString& SQL) {
    // Same setup as MakeUniDirectQuery, applied to the query inside the dataset, since the dataset
    // is what the caller receives and owns.
    auto ds = std::make_unique<TUniDirectDataSet>(&MainConnection);
    ds->SetSQL(SQL);
    QStringList options;
    SetSpecificOptions(TSpecificOptionType::soDataSet, options);
    ds->Query().SetSpecificOptions(options);
    SetDataSetOptions(ds->Query());
    return ds;
}

// ---- transactions ----

bool TUnidacConnectionMod::CanStartTransaction() {
    // Looks for an open query on this connection whose rows are not all in. The first one found
    // shows the message and refuses; closed or fully fetched queries do not count.
    for (TUniQuery* q : MainConnection.Queries())
        if (q->Active() && !q->Fetched()) {
            const QString crlf = QStringLiteral("\r\n");
            MyMessageDlg(QStringLiteral("トランザクションを開始する事ができません。") + crlf + crlf +
                             QStringLiteral("取得レコード数制限、もしくは、フェッチオンデマンドのため") +
                             crlf + QStringLiteral("レコードの取得が途中の画面があります。") + crlf,
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            return false;
        }
    return true;
}

void TUnidacConnectionMod::DoStartTransaction() {
    // SQL Server skips the check, and with it the message. For other providers a refusal returns
    // normally with no transaction started and no exception, so reaching the next line in a caller
    // does not prove that one is open.
    if (MainConnection.ProviderName() == QLatin1String("SQL Server") || CanStartTransaction())
        MainConnection.StartTransaction(GetIsolationLevel(BoundConnectionNode()));
}

void TUnidacConnectionMod::DoCommit() {
    MainConnection.Commit();
}

void TUnidacConnectionMod::DoRollback() {
    MainConnection.Rollback();
}

// ---- statements ----

void TUnidacConnectionMod::DoExecute(QString& SQL, const TParamList& Params) {
    TCustomConnectionMod::DoExecute(SQL, Params);
    int rows = 0;
    Execute(SQL, rows, Params);
}

void TUnidacConnectionMod::DoExecute(QString& SQL, int& RecordsAffected, const TParamList& Params) {
    TCustomConnectionMod::DoExecute(SQL, RecordsAffected, Params);
    Command.SetSQL(SQL);
    if (OnDataSetParam) {
        // The empty text leaves the SQL set above in place, so the list is built from the
        // parameters of that statement.
        TParamList list = GetParamListByCom(QString());
        bool cancel = false;
        OnDataSetParam(*this, list, cancel);
        if (cancel)
            Abort();
    } else if (!Params.empty()) {
        ParamValueToCommand(Params);
    }
    Command.Execute();
    // The caller asked for the count: give it the driver's.
    RecordsAffected = int(Command.RowsAffected());
}

int TUnidacConnectionMod::DoExecuteCommand() {
    // Runs Command as it stands: its SQL and parameter values must have been set beforehand, for
    // example by GetParamListByCom and ParamValueToCommand.
    TCustomConnectionMod::DoExecuteCommand();
    Command.Execute();
    return int(Command.RowsAffected());
}

// ---- parameters ----

void TUnidacConnectionMod::DoGetParamList(TUniParams& Params, const QString& SQL, TParamList& List) {
    // With SQL given, a temporary query parses the parameter names and Params is rebuilt from
    // them. With empty SQL, Params is used as it is, which is how GetParamListByCom calls it.
    if (!SQL.isEmpty()) {
        TUniQuery parser;
        parser.SetSQL(SQL);
        QStringList names;
        for (int i = 0; i < parser.Params().Count(); ++i)
            names << parser.Params()[i].Name();
        Params.Rebuild(names);
    }
    // A statement without parameters empties the list. In the other case entries that match no
    // parameter are left in it, so a caller can pass a list carried over from an earlier
    // statement.
    if (Params.Count() == 0) {
        List.clear();
        return;
    }
    for (int i = 0; i < Params.Count(); ++i) {
        const TUniParam& p = Params[i];
        TParamInfo* entry = GetParamInfo(List, p.Name());
        // UniFieldType works on a column description, so a small one is filled with the
        // parameter's type and size. An unknown type is passed on as unknown without asking it.
        const TFieldType type = p.DataType() == TUniDataType::dtUnknown ? TFieldType::ftUnknown : [&] {
            TUniColumnInfo c;
            c.DataType = p.DataType();
            c.Size = p.Size();
            return UniFieldType(c);
        }();
        // Merges without overwriting the caller's choices. If the list holds ID as an integer and
        // the statement uses ID and NAME, ID stays as it is and NAME is appended. Size and value
        // of an existing entry are refreshed only while both sides still have no known type.
        if (!entry) {
            List.push_back(TParamInfo{p.Name(), type, VariantOfUniValue(p.Value()), p.Size()});
        } else if (entry->FieldType == TFieldType::ftUnknown && type == TFieldType::ftUnknown) {
            entry->Size = p.Size();
            entry->Value = VariantOfUniValue(p.Value());
        }
    }
}

TParamList TUnidacConnectionMod::GetParamListByCom(const QString& SQL) {
    if (!SQL.isEmpty())
        Command.SetSQL(SQL);
    TParamList list;
    DoGetParamList(Command.Params(), QString(), list);
    return list;
}

void TUnidacConnectionMod::ParamValueToCommand(const TParamList& List) {
    DoParamValueToDataSet(Command.Params(), List, false);
}

void TUnidacConnectionMod::DoParamValueToDataSet(TUniParams& Params, const TParamList& List,
                                                 bool AddHistory) {
    // The third argument decides about the history: this module records the values, and a null
    // pointer records none.
    ParamValuesToParams(Params, List, AddHistory ? this : nullptr);
}

namespace {
bool IsTextParamType(TUniDataType t) {
    // A parameter without a known type counts as text, so an empty string given for it is bound as
    // an empty string.
    return t == TUniDataType::dtUnknown || t == TUniDataType::dtString || t == TUniDataType::dtFixedChar ||
           t == TUniDataType::dtMemo;
}
} // namespace

void TUnidacConnectionMod::ParamValuesToParams(TUniParams& Params, const TParamList& List,
                                               TCustomConnectionMod* HistoryOwner) {
    // Walks the parameters and not the list, so list entries without a parameter are ignored and a
    // parameter without an entry keeps its old value. Names match without regard to case, and the
    // first matching entry wins.
    for (int i = 0; i < Params.Count(); ++i) {
        TUniParam& p = Params[i];
        const TParamInfo* entry = nullptr;
        for (const TParamInfo& e : List)
            if (e.ParamName.compare(p.Name(), Qt::CaseInsensitive) == 0) {
                entry = &e;
                break;
            }
        if (!entry)
            continue;
        // An entry of unknown type leaves the parameter's own type in force. The type is settled
        // here, before it is read below to choose between the date and the plain branch.
        if (entry->FieldType != TFieldType::ftUnknown)
            p.SetDataType(UniDataTypeOfField(entry->FieldType));
        // Every branch starts from a cleared value, so a null entry, or an empty text for a date
        // or number, needs no further step to run as NULL.
        p.Clear();
        const TUniDataType t = p.DataType();
        if (t == TUniDataType::dtDate || t == TUniDataType::dtTime || t == TUniDataType::dtDateTime) {
            TDateTime dt = 0;
            const bool given = !entry->Value.isNull() && !(entry->Value.typeId() == QMetaType::QString &&
                                                           entry->Value.toString().isEmpty());
            // A text that is no date would otherwise run as NULL, as if the user had chosen it.
            if (given && !VariantToDateTime(entry->Value, dt))
                throw EConvertError(QStringLiteral("パラメータ「%1」の値「%2」は日付・時刻に変換できません。")
                                        .arg(entry->ParamName, entry->Value.toString()));
            if (given) {
                TUniValue v = TUniValue::FromDateTime(dt);
                // The kind must be set before the next step, which reads it to build the exact
                // form of the same moment as a date, a time or both.
                v.DateKind = t == TUniDataType::dtDate   ? TExactKind::ekDate
                             : t == TUniDataType::dtTime ? TExactKind::ekTime
                                                         : TExactKind::ekDateTime;
                v.DateTime = ExactFromDateTime(dt, v.DateKind);
                p.SetValue(v);
            }
        } else if (!entry->Value.isNull() &&
                   !(entry->Value.typeId() == QMetaType::QString && entry->Value.toString().isEmpty())) {
            p.SetValue(UniValueOfVariant(entry->Value));
        } else if (!entry->Value.isNull() && IsTextParamType(t)) {
            // An empty text is a value of its own: only a NULL the caller gave runs as NULL.
            p.SetValue(UniValueOfVariant(entry->Value));
        }
        p.SetSize(entry->Size);
        // Recorded after the value has been accepted, so a text refused as a date does not enter
        // the history. A null value is recorded as empty text.
        if (HistoryOwner)
            HistoryOwner->AddParamHistory(p.Name(), entry->Value.toString());
    }
}

// ---- data-type map ----

bool TUnidacConnectionMod::HasDataTypeMap(const QString& inTypeName) {
    // Before the first connect no map is in use and every type counts as known, in line with
    // TypeToFieldType, which then casts the code and needs no entry.
    return !FUseDataTypeMap || DataTypeMap().contains(inTypeName);
}

TFieldType TUnidacConnectionMod::TypeToFieldType(int inTypeCode, const QString& inTypeName, int, int, bool) {
    if (!FUseDataTypeMap)
        return TFieldType(inTypeCode);
    // The code -1 means that only the name is known. Otherwise the code is looked up first, as
    // decimal text: 12 is searched under the key "12", then under the type name, and only then
    // reported as unknown.
    if (inTypeCode == -1)
        return DataTypeMap().value(inTypeName, TFieldType::ftUnknown);
    const auto it = DataTypeMap().constFind(QString::number(inTypeCode));
    if (it != DataTypeMap().constEnd())
        return it.value();
    // The schema tables name a coded type by the driver's own name, which the map learnt.
    return inTypeName.isEmpty() ? TFieldType::ftUnknown
                                : DataTypeMap().value(inTypeName, TFieldType::ftUnknown);
}

void TUnidacConnectionMod::AddDataTypeMapEntry(const QString& inTableName, const QString& inColumnName,
                                               TFieldType inFieldType) {
    // Needs the field schema table open with the row of this column in it; without the table or
    // one of the three columns nothing is learnt. The search moves that table's current row and
    // does not put it back.
    TMemTable& t = FieldSchemaClt();
    if (!t.Active())
        return;
    TField* table = t.FindField(QStringLiteral("TABLE_NAME"));
    TField* column = t.FindField(QStringLiteral("COLUMN_NAME"));
    TField* typeName = t.FindField(QStringLiteral("DATA_TYPE_NAME"));
    if (!table || !column || !typeName)
        return;
    for (t.First(); !t.Eof(); t.Next())
        if (table->AsString().compare(inTableName, Qt::CaseInsensitive) == 0 &&
            column->AsString().compare(inColumnName, Qt::CaseInsensitive) == 0) {
            const QString name = typeName->AsString();
            // The first field type learnt for a type name stays, so a later column with the same
            // type name does not change what earlier lookups returned.
            if (!DataTypeMap().contains(name))
                DataTypeMap().insert(name, inFieldType);
            return;
        }
}

void TUnidacConnectionMod::AskUnknownDataType(const QString& inTableName, const QStringList& inFieldNames) {
    if (inFieldNames.isEmpty())
        return;
    TmpQry.Close();
    // Puts each name on its own line: the fields A and B of table T give "SELECT", "A", ",B",
    // "FROM" and "T".
    QStringList sql{QStringLiteral("SELECT"), inFieldNames.first()};
    for (qsizetype i = 1; i < inFieldNames.size(); ++i)
        sql << u',' + inFieldNames[i];
    const QString table = ConnectionInfo() ? ConnectionInfo()->AddKakoi(inTableName) : inTableName;
    sql << QStringLiteral("FROM") << table;
    // Must come before SetSQL, which would otherwise read a colon inside a name as the start of a
    // parameter.
    TmpQry.SetParamCheck(false);
    TmpQry.SetSQL(sql.join(u'\n'));
    struct TClose {
        TUniQuery& Q;
        ~TClose() { Q.Close(); }
    } close{TmpQry};
    // Preparing is enough to get the column types, so no rows are fetched. The local struct above
    // closes the query on every way out, including an error raised here.
    TmpQry.Prepare();
    for (const TUniColumnInfo& c : TmpQry.Columns())
        AddDataTypeMapEntry(inTableName, c.Name, UniFieldType(c));
}

// ---- bulk loader ----

void TUnidacConnectionMod::LoaderExecute(const QString& inTableName, const QStringList&,
                                         const QStringList& inOptions,
                                         const TLoaderGetDataEvent& inOnLoaderGetData) {
    TCustomConnectionMod::LoaderExecute(inTableName, QStringList(), inOptions, inOnLoaderGetData);
    // UniLoader1 outlives this call, while its callback refers to the caller's handler by
    // reference. The callbacks and columns are therefore removed on every way out, also when Load
    // raises.
    struct TCleanUp {
        TUniLoader& L;
        ~TCleanUp() {
            L.Columns().clear();
            L.OnGetColumnData = nullptr;
            L.OnProgress = nullptr;
        }
    } cleanUp{UniLoader1};
    // The columns are created from the named table, so the name has to be set first. The column
    // list passed by the caller is not used.
    UniLoader1.SetTableName(inTableName);
    UniLoader1.CreateColumns();
    UniLoader1.SetSpecificOptions(inOptions);
    UniLoader1.OnGetColumnData = [this, &inOnLoaderGetData](TUniLoader& sender, int col, int64_t row,
                                                            TUniValue& value, bool& eof) {
        (void)sender;
        if (!inOnLoaderGetData)
            return;
        const TUniColumnInfo& c = UniLoader1.Columns().at(size_t(col));
        // The handler works on a copy in QVariant form that starts with the loader's current
        // value, so a handler that does not touch it hands the same value back.
        QVariant v = VariantOfUniValue(value);
        inOnLoaderGetData(*this, c.Name, UniFieldType(c), col, int(row), v, eof);
        value = UniValueOfVariant(v);
    };
    UniLoader1.Load();
}

void TUnidacConnectionMod::LoaderExecute(const QString& inTableName, TDataSet& inDataSet,
                                         const QStringList& inOptions,
                                         const TLoaderProgressingEvent& inOnLoaderProgress) {
    TCustomConnectionMod::LoaderExecute(inTableName, inDataSet, inOptions, inOnLoaderProgress);
    // A loader of its own, destroyed at the end of the call together with the callback that refers
    // to the caller's handler, so no clean-up is needed here.
    TUniLoader loader(&MainConnection);
    loader.OnProgress = [this, &inOnLoaderProgress](TUniLoader&, int percent) {
        if (inOnLoaderProgress)
            inOnLoaderProgress(*this, percent);
    };
    loader.SetTableName(inTableName);
    loader.SetSpecificOptions(inOptions);
    loader.LoadFromDataSet(inDataSet);
}

// ---- fetch check and connection information ----

bool TUnidacConnectionMod::CheckFetch(TDataSet& DataSet, const QString& DataName) {
    TUniQuery* query = nullptr;
    for (TUniQuery* q : MainConnection.Queries())
        if (&q->DataSet() == &DataSet && q->Active() && !q->Fetched()) {
            query = q;
            break;
        }
    if (!query)
        return true;
    const QString crlf = QStringLiteral("\r\n");
    // Anything but OK returns false with the rows still partly fetched, so the caller must not go
    // on as if it had the whole result.
    if (MyMessageDlg(QStringLiteral("データ") + DataName + QStringLiteral("のフェッチが終わっていません。") +
                         crlf + QStringLiteral("すべてフェッチして良いですか？"),
                     TMsgDlgType::mtWarning, mbOKCancel) != mrOk)
        return false;
    // Taken before the fetch, because Last moves to the end; the destructor of the struct below
    // uses it to return to the user's row.
    const TBookmark mark = DataSet.GetBookmark();
    if (ConnectionModHooks.BeginWaitCursor)
        ConnectionModHooks.BeginWaitCursor();
    DataSet.DisableControls();
    struct TRestore {
        TDataSet& D;
        const TBookmark& M;
        ~TRestore() {
            try {
                if (D.BookmarkValid(M))
                    D.GotoBookmark(M);
            } catch (...) {
                // Going back to the old row is a courtesy; the search's own result stands.
            }
            // Comes after the return to the old row, so attached controls redraw once on that row
            // and do not show the jump to the end.
            D.EnableControls();
            if (ConnectionModHooks.EndWaitCursor)
                ConnectionModHooks.EndWaitCursor();
        }
    } restore{DataSet, mark};
    query->FetchAll();
    DataSet.Last();
    return true;
}

QString TUnidacConnectionMod::StringLiteral(const QString& inText) {
    // The server of the main session decides; the worker's sessions are made from the same
    // settings and so start in the same mode.
    if (!MainConnection.Connected())
        return TCustomConnectionMod::StringLiteral(inText);
    return MainConnection.StringLiteral(inText);
}

void TUnidacConnectionMod::GetConnectionInfomation(QStringList& List) {
    List.clear();
    // Drops entries without a value, so for example a missing user name gives no line. The port is
    // turned into text first, so port 0 is still listed as "0".
    auto add = [&List](const QString& name, const QString& value) {
        if (!value.isEmpty())
            List << name + u'=' + value;
    };
    add(QStringLiteral("ProviderName"), MainConnection.ProviderName());
    // The server of an ODBC connection may be a connection string with password items of its own.
    add(QStringLiteral("Server"), MainConnection.Server().contains(u'=')
                                      ? AdoRemovePasswordItemsFromDescription(MainConnection.Server())
                                      : MainConnection.Server());
    add(QStringLiteral("Port"), QString::number(MainConnection.Port()));
    add(QStringLiteral("Username"), MainConnection.Username());
    add(QStringLiteral("Password"), MainConnection.Password().isEmpty() ? QString() : kPasswordMask);
    add(QStringLiteral("Database"), MainConnection.Database());
    List << QString() << QStringLiteral("[SpecificOptions]");
    // The options are joined into one text because the password filter works on whole text; the
    // result is split again into one list entry per line.
    const QString options =
        AdoRemovePasswordItemsFromDescription(MainConnection.SpecificOptions().join(u'\n') + u'\n');
    for (const QString& line : SplitLines(options))
        List << line;
    List << QString() << QStringLiteral("[サーバー／クライアント情報]");
    // The versions are asked for only while the session is open; otherwise the section has its
    // heading and nothing below it.
    if (MainConnection.Connected()) {
        add(QStringLiteral("ServerVersion"), MainConnection.ServerVersionFull());
        add(QStringLiteral("ClientVersion"), MainConnection.ClientVersion());
    }
}
