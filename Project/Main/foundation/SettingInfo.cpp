/*
 * Finds, upgrades, loads and saves the XML settings document and hands its Connection elements to
 * the rest of the program. The constructor chooses the path, brings an old file to the current
 * layout, loads it and lists the connections. FIXMLSetting is the shared state behind lookup,
 * editing and saving, while FSyncedPath and FSyncedBytes remember what the disk held at the last
 * load or save. LoadSettei, DeleteConnectionNode and SetConnectionInfo change the tree and then
 * call SaveDocument, which writes only a modified document. FConnectList and FConnectTypes are
 * copies, so a change to the Connection elements shows there only after GetConnectListFromXML.
 */
#include "Project/Main/foundation/SettingInfo.h"

#include "Platform/Core/DateUtils.h"
#include "Platform/Core/FormatSettings.h"
#include "Platform/Core/Paths.h"
#include "Platform/Core/SafeFile.h"
#include "Platform/Secret/Secret.h"
#include "Project/Main/foundation/MessageDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TSettingInfoHooks SettingInfoHooks;
TSettingInfo* SettingInfo = nullptr;

namespace {

const QString SettingFileName = QStringLiteral("OVSettei.xml");
const QString SampleFileName = QStringLiteral("OVSettei_Sample.xml");
const QString CurrentFileVer = QStringLiteral("6.0");

constexpr QFileDevice::Permissions PrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The settings file and the sample are read only when they are regular files of a sane size: a
// FIFO or a device in their place must not hang or exhaust the start-up.
QByteArray ReadSettingBytes(const QString& fileName) {
    return ReadRegularFile(fileName, TXmlDocument::MaxFileSize);
}

// Turns a read error into a flag. An empty result alone cannot tell an empty file from a failed
// read, so callers that care must pass ok. Exceptions other than EFileStreamError still propagate.
QByteArray ReadAll(const QString& fileName, bool* ok = nullptr) {
    try {
        QByteArray bytes = ReadSettingBytes(fileName);
        if (ok)
            *ok = true;
        return bytes;
    } catch (const EFileStreamError&) {
        if (ok)
            *ok = false;
        return QByteArray();
    }
}

// The backup of an upgraded file: a new file holding the exact old bytes, private to the user.
// A backup that cannot be written completely leaves nothing behind.
void WriteBackup(const QString& fileName, const QString& backupName) {
    try {
        const QByteArray bytes = ReadSettingBytes(fileName);
        // exists() follows links and reports false for a dangling one, so the link itself is
        // tested as well.
        if (QFileInfo::exists(backupName) || QFileInfo(backupName).isSymLink())
            throw EFileStreamError(QStringLiteral("同じ名前のファイルがあります。"));
        SaveFileAtomically(backupName, bytes, PrivateFile);
    } catch (const EFileStreamError& e) {
        // The two-argument arg() replaces both places in one pass, so a "%2" inside the file name
        // is not mistaken for a placeholder.
        throw EFileStreamError(QStringLiteral("設定ファイルのバックアップ %1 を作成できません。%2")
                                   .arg(backupName, e.Message()));
    }
}

// Ties the cursor to a scope, so the end hook also runs when the scope is left by return or
// exception.
struct WaitCursor {
    WaitCursor() {
        if (SettingInfoHooks.BeginWaitCursor)
            SettingInfoHooks.BeginWaitCursor();
    }
    ~WaitCursor() {
        if (SettingInfoHooks.EndWaitCursor)
            SettingInfoHooks.EndWaitCursor();
    }
};

// A copy of child (its text) appended to target under name.
void CopyChild(const TXmlElement& target, const QString& name, const TXmlElement& child) {
    target.AppendChild(name).SetText(child.Text());
}

// Moves the table-definition values from directly under a Connection into a TableDef child. An
// existing TableDef means the element already has the new layout and is left alone.
void MoveTableDefValues(const TXmlElement& connection) {
    if (connection.HasChild(QStringLiteral("TableDef")))
        return;
    // These names are carried over unchanged, "TabeleCommentColName" with its spelling included.
    // Only TabeleListSheetName gets a new name on the way, so a value "Sheet1" there ends up as
    // TableDef/TableListSheetName.
    static const QStringList sameName = {
        QStringLiteral("TableJapaneseColName"), QStringLiteral("SchemaColName"),
        QStringLiteral("TableColName"),         QStringLiteral("TabeleCommentColName"),
        QStringLiteral("FieldJapaneseColName"), QStringLiteral("FieldColName"),
        QStringLiteral("FieldCommentColName")};
    const TXmlElement tableDef = connection.AppendChild(QStringLiteral("TableDef"));
    QList<TXmlElement> moved;
    for (const TXmlElement& child : connection.ChildElements()) {
        const QString name = child.NodeName();
        if (name == QLatin1String("TableDefFileName")) {
            CopyChild(tableDef, name, child);
            // The old layout had no mode, so it is derived from the file name: "def.xls" gives
            // "tdAdo", while an empty or blank name gives an empty mode.
            tableDef.AppendChild(QStringLiteral("TableDefMode"))
                .SetText(child.Text().trimmed().isEmpty() ? QString() : QStringLiteral("tdAdo"));
        } else if (name == QLatin1String("TabeleListSheetName")) {
            CopyChild(tableDef, QStringLiteral("TableListSheetName"), child);
        } else if (sameName.contains(name)) {
            CopyChild(tableDef, name, child);
        } else {
            continue;
        }
        // Removal waits until the loop is over, so the children are not changed while they are
        // being walked. Children with other names, the new TableDef among them, never get into
        // this list.
        moved.append(child);
    }
    for (const TXmlElement& child : moved)
        connection.RemoveChild(child);
}

// Normalizes the ConnectionType text and moves the flat ConnectionString and IsolationLevel under
// an element of the access layer. The ADO branch creates its element; the other branch works only
// with a UniDAC element that is already there.
void MoveAccessLayerValues(const TXmlElement& connection) {
    const TXmlElement typeElement = connection.ChildNode(QStringLiteral("ConnectionType"));
    QString type = typeElement.Text();
    // An empty type counts as ADO, and "Unidac" is respelled "UniDAC". Any other text is written
    // back as it was.
    if (type.isEmpty())
        type = QStringLiteral("ADO");
    else if (type == QLatin1String("Unidac"))
        type = QStringLiteral("UniDAC");
    typeElement.SetText(type);

    const TXmlElement connectionString = connection.FindChild(QStringLiteral("ConnectionString"));
    const TXmlElement isolationLevel = connection.FindChild(QStringLiteral("IsolationLevel"));
    if (StrToConnectionType(type) == TConnectionType::ctAdo) {
        // The per-type element is named after the layer, never after the stored text: a text
        // that is no XML name would make the file unreadable.
        const TXmlElement ado = connection.AppendChild(QStringLiteral("ADO"));
        if (connectionString) {
            // Unlike the isolation level, the connection string is not copied verbatim: its
            // password items go through Secret::ProtectPasswordItems before they reach the new
            // element.
            ado.AppendChild(QStringLiteral("ConnectionString"))
                .SetText(Secret::ProtectPasswordItems(connectionString.Text()));
            connection.RemoveChild(connectionString);
        }
        if (isolationLevel) {
            CopyChild(ado, QStringLiteral("IsolationLevel"), isolationLevel);
            connection.RemoveChild(isolationLevel);
        }
        return;
    }
    // Reached for every type that does not map to ctAdo. Without a UniDAC element the flat values
    // stay where they are. With one, the flat connection string is dropped without being copied,
    // and only the isolation level moves.
    const TXmlElement unidac = connection.FindChild(QStringLiteral("UniDAC"));
    if (!unidac)
        return;
    if (connectionString)
        connection.RemoveChild(connectionString);
    if (isolationLevel) {
        CopyChild(unidac, QStringLiteral("IsolationLevel"), isolationLevel);
        connection.RemoveChild(isolationLevel);
    }
}

} // namespace

// The sample copy, the upgrade and SaveDocument all write through here, which gives the file the
// same permissions whichever of them created it.
void WriteSettingFile(const QString& fileName, const QByteArray& bytes) {
    SaveFileAtomically(fileName, bytes, PrivateFile);
}

// ---- construction ----

TSettingInfo::TSettingInfo(const QStringList& commandLine) : FCommandLine(commandLine) {
    // Starting values for the grid, in force until LoadSettei replaces them with those of the
    // document.
    SimpleGridSettei.FixColWidth = 20;
    SimpleGridSettei.SelectSync = true;
    SimpleGridSettei.ColWidthMode = TColWidthMode::cmAuto;

    const QString path = SettingPath();
    if (QFileInfo::exists(path)) {
        // The upgrade has to come first: DoLoadSetting then reads the rewritten file, so the held
        // document has the new layout and FSyncedBytes matches the disk.
        UpgradeSettingFile(path);
        DoLoadSetting(path);
    } else if (QFileInfo::exists(SamplePath())) {
        // The copy is loaded rather than the sample, so the document and the remembered bytes
        // belong to the settings path.
        WriteSettingFile(path, ReadSettingBytes(SamplePath()));
        DoLoadSetting(path);
        FLoadSample = true;
    } else {
        const TXMLSettingType root = NewSetting();
        root.SetFileVer(CurrentFileVer);
        TXmlDocument doc = root.OwnerDocument();
        doc.SetFileName(path);
        SetDocument(root, QByteArray());
        // SetDocument has just filled this from the document's file name. An empty path together
        // with FNowCreated is how DoLoadSetting recognizes a document that exists only in memory.
        FSyncedPath.clear(); // nothing on disk yet
        FNowCreated = true;
    }
    // DoLoadSetting has already listed the connections of a loaded file; this call covers the new
    // document, which does not pass through it.
    GetConnectListFromXML();
}

TSettingInfo::~TSettingInfo() = default;

// The loop runs to the end so that the last match wins: "/S:a.xml" followed by "/s: b.xml " gives
// "b.xml". A later bare "/S:" resets the name to empty, and SettingPath then goes on to its other
// rules.
QString TSettingInfo::SettingFileParam(const QStringList& commandLine) {
    QString name;
    for (const QString& arg : commandLine)
        if (arg.startsWith(QLatin1String("/S:"), Qt::CaseInsensitive))
            name = arg.mid(3).trimmed();
    return name;
}

// A "/S:" name is settled before "/DOREVIZ" is looked for, so with both present the file is in the
// program folder.
QString TSettingInfo::SettingPath() const {
    const QString named = SettingFileParam(FCommandLine);
    if (!named.isEmpty())
        return IncludeTrailingPathDelimiter(ProgramDir()) + named;
    for (const QString& arg : FCommandLine) {
        if (arg.toUpper() == QLatin1String("/DOREVIZ")) {
            const QString folder = UserDataDir();
            // Asking for the path has a side effect here: the folder is made so that a first save
            // can create the file in it. mkpath also succeeds for a folder that exists, so
            // repeated calls do no harm.
            QDir().mkpath(folder);
            return IncludeTrailingPathDelimiter(folder) + SettingFileName;
        }
    }
    return IncludeTrailingPathDelimiter(ProgramDir()) + SettingFileName;
}

QString TSettingInfo::SamplePath() const {
    return IncludeTrailingPathDelimiter(ProgramDir()) + SampleFileName;
}

// index is a position in ConnectList. One outside the list, such as -1 for no selection, gives
// ctNon instead of an invalid access.
TConnectionType TSettingInfo::ConnectListType(int index) const {
    return index >= 0 && index < FConnectTypes.size() ? FConnectTypes[index] : TConnectionType::ctNon;
}

// ---- upgrade ----

void TSettingInfo::UpgradeSettingFile(const QString& fileName) {
    // A file that cannot be loaded raises here, before any backup is made. Only the presence of
    // FileVer is tested, not its value.
    const TXMLSettingType root = LoadSetting(fileName);
    if (root.HasChild(QStringLiteral("FileVer")))
        return;
    // The stamp has 4+2+2+2+2+2+3 = 17 digits, down to the millisecond. In this format "nn" stands
    // for minutes, because "mm" is the month.
    const QString backupName =
        fileName + QStringLiteral(".bak") + FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), Now());
    // Stays outside the try block: if it fails because a file of that name exists, the handler
    // below must not delete that file. The upgrade then ends with the settings file untouched.
    WriteBackup(fileName, backupName);
    try {
        // FileVer goes before the first child. value(0) yields a default element when the root has
        // no children, where indexing would be out of range.
        root.InsertChildBefore(QStringLiteral("FileVer"), root.ChildElements().value(0))
            .SetText(CurrentFileVer);
        const QList<TXmlElement> connections = root.ChildElements(QStringLiteral("Connection"));
        for (const TXmlElement& connection : connections)
            MoveTableDefValues(connection);
        for (const TXmlElement& connection : connections)
            MoveAccessLayerValues(connection);
        // Up to this point the changes exist only in memory, so an exception in either pass leaves
        // the file on disk as it was.
        WriteSettingFile(fileName, root.OwnerDocument().SaveToBytes());
    } catch (...) {
        // The old file is still whole, so the backup holds nothing it does not; without this, every
        // start that fails the same way (a full disk, an unreadable key) would leave one more.
        QFile::remove(backupName);
        throw;
    }
}

// ---- loading ----

void TSettingInfo::SetDocument(const TXMLSettingType& root, const QByteArray& fileBytes) {
    FIXMLSetting = root;
    FSyncedPath = QFileInfo(root.OwnerDocument().FileName()).absoluteFilePath();
    FSyncedBytes = fileBytes;
}

void TSettingInfo::DoLoadSetting(const QString& inFileName) {
    const QString fileName = inFileName.isEmpty() ? SettingPath() : inFileName;
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    bool ok = false;
    const QByteArray bytes = ReadAll(fileName, &ok);
    if (!FIXMLSetting.IsNull()) {
        // Unchanged on disk (or a new document not yet written): the held elements stay valid and
        // unsaved edits stay.
        if (ok && absolute == FSyncedPath && bytes == FSyncedBytes)
            return;
        // A new document has no file yet, so the read fails. It is kept as long as its own path is
        // asked for; replacing it would lose what was set in it. The first successful save fills
        // FSyncedPath and ends this case.
        if (!ok && FNowCreated && FSyncedPath.isEmpty() &&
            absolute == QFileInfo(FIXMLSetting.OwnerDocument().FileName()).absoluteFilePath())
            return;
    }

    // The old document is kept in hand to recognize the views that point into it after the swap.
    const TXmlDocument old = FIXMLSetting.OwnerDocument();
    // Raises before SetDocument is reached, so a file that cannot be loaded leaves the current
    // document in place.
    const TXMLSettingType root = LoadSetting(fileName);
    SetDocument(root, ok ? bytes : ReadAll(fileName));
    for (const auto& info : FConnectionInfoList) {
        const TXMLConnectionType node = info->ConnetionNode();
        // Leaves out views without an element, those with a detached one from AddDefaultSetteing,
        // and those of another document. Looking up a temporary connection by its caption would
        // lose its element.
        if (node.IsNull() || !node.IsAttached() || !(node.OwnerDocument() == old))
            continue;
        // The lookup does not add anything, so a view whose connection is gone from the new file
        // gets a null element.
        info->SetConnetionNode(GetConnectionXMLNode(info->ConnectionName(), false));
    }
    GetConnectListFromXML();
}

void TSettingInfo::LoadSettei() {
    if (FIXMLSetting.IsNull())
        return;
    const TXMLSystemType system = FIXMLSetting.System();
    const TXMLApplicationType application = system.Application();
    const TXMLFontType appFont = application.Font();
    ApplicationSettei.Font.Name = GetChildStrDef(appFont, QStringLiteral("Name"), QStringLiteral("Tahoma"));
    ApplicationSettei.Font.Size = GetChildIntDef(appFont, QStringLiteral("Size"), 8);
    ApplicationSettei.AutoSqlLogSave = GetChildBoolDef(application, QStringLiteral("AutoSqlLogSave"), false);
    // The result of this call and the next is not used; they are made to fill in the default in
    // the document. The TabTableSync call near the end works the same way.
    GetChildStrDef(application, QStringLiteral("SkinName"), QString());
    GetChildBoolDef(application, QStringLiteral("HidePassword"), true);

    const TXMLSimpleGridType grid = system.SimpleGrid();
    SimpleGridSettei.ColWidthMode =
        IntToColWidthMode(GetChildIntDef(grid, QStringLiteral("ColWidthMode"), 0));
    SimpleGridSettei.SelectSync = GetChildBoolDef(grid, QStringLiteral("SelectSync"), true);
    SimpleGridSettei.FixColWidth = GetChildIntDef(grid, QStringLiteral("FixColWidth"), 20);
    SimpleGridSettei.DefineColWidthArray =
        GetChildStrDef(grid, QStringLiteral("DefineColWidthArray"),
                       QStringLiteral("100, 100, 100, 100, 100, 100, 100, 100, 100"));
    const TXMLFontType gridFont = grid.Font();
    SimpleGridSettei.Font.Name =
        GetChildStrDef(gridFont, QStringLiteral("Name"), QStringLiteral("ＭＳ ゴシック"));
    SimpleGridSettei.Font.Size = GetChildIntDef(gridFont, QStringLiteral("Size"), 9);

    // This is a reference to the process-wide settings, so each assignment takes effect at once.
    // The notification must stay after the last of them and after the two flags, or listeners
    // would redraw with a mix of old and new values.
    TFormatSettings& formats = FormatSettings();
    formats.ShortDateFormat =
        GetChildStrDef(grid, QStringLiteral("ShortDateFormat"), QStringLiteral("yyyy/MM/dd"));
    formats.LongTimeFormat =
        GetChildStrDef(grid, QStringLiteral("LongTimeFormat"), QStringLiteral("hh:mm:ss"));
    formats.DateSeparator = GetChildCharDef(grid, QStringLiteral("DateSeparator"), QLatin1Char('/'));
    formats.TimeSeparator = GetChildCharDef(grid, QStringLiteral("TimeSeparator"), QLatin1Char(':'));
    ShowThousandSeparator = GetChildBoolDef(grid, QStringLiteral("ShowThousandSeparator"), true);
    MemoAsText = GetChildBoolDef(grid, QStringLiteral("MemoAsText"), true);
    // The grids and every other formatter listen to this.
    NotifyFormatSettingsChanged();

    if (SettingInfoHooks.SetDockingFont)
        SettingInfoHooks.SetDockingFont(ApplicationSettei.Font);
    if (SettingInfoHooks.SqlDefaultFont && SettingInfoHooks.SetSetting) {
        const TFontValues defaults = SettingInfoHooks.SqlDefaultFont();
        const TXMLFontType sqlFont = system.FrSql().Font();
        const QString name = GetChildStrDef(sqlFont, QStringLiteral("Name"), defaults.Name);
        const int size = GetChildIntDef(sqlFont, QStringLiteral("Size"), defaults.Size);
        SettingInfoHooks.SetSetting(size, name);
    }
    GetChildBoolDef(system.Other(), QStringLiteral("TabTableSync"), false);
    // Writes the defaults filled in above together with any earlier unsaved edits; an unmodified
    // document is not written.
    SaveDocument();
}

// True means that no write failed, not that one took place: an unmodified document also returns
// true.
bool TSettingInfo::SaveDocument() {
    TXmlDocument doc = FIXMLSetting.OwnerDocument();
    if (doc.IsNull() || !doc.Modified())
        return true;
    const QByteArray bytes = doc.SaveToBytes();
    if (bytes.isEmpty())
        return true;
    WaitCursor wait;
    try {
        const QString path = SettingPath();
        // The write comes before the bookkeeping. If it raises, the document stays modified and
        // the remembered path and bytes still describe the old file. Recording the new bytes lets
        // the next DoLoadSetting see its own save as unchanged.
        WriteSettingFile(path, bytes);
        doc.SetModified(false);
        FSyncedPath = QFileInfo(path).absoluteFilePath();
        FSyncedBytes = bytes;
        return true;
    } catch (const Exception& e) {
        MyMessageDlg(QStringLiteral("設定ファイルの保存が出来ません。\r\n\r\n") + e.Message(),
                     TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
    }
    return false;
}

// ---- connections ----

TXMLConnectionType TSettingInfo::GetConnectionXMLNode(const QString& inConnection, bool inAdd) {
    if (FIXMLSetting.IsNull())
        return TXMLConnectionType();
    const TXMLConnectionTypeList list = FIXMLSetting.Connection();
    for (const TXmlElement& e : FIXMLSetting.ChildElements(QStringLiteral("Connection")))
        if (e.FindChild(QStringLiteral("ConnectionName")).Text() == inConnection)
            return TXMLConnectionType(e);
    // An added element has no name yet, so the caller must set ConnectionName before a lookup can
    // find it. The connection lists are not refreshed here.
    return inAdd ? list.Add() : TXMLConnectionType();
}

// Reads the document rather than FConnectTypes, so edits made since the lists were last built are
// seen.
TConnectionType TSettingInfo::GetConnectionType(const QString& inConnectionName) {
    const TXMLConnectionType node = GetConnectionXMLNode(inConnectionName, false);
    if (node.IsNull())
        return TConnectionType::ctNon;
    return StrToConnectionType(node.FindChild(QStringLiteral("ConnectionType")).Text());
}

// Both lists get one entry for each Connection element, which keeps their indexes in step.
// Duplicate names stay as separate entries.
void TSettingInfo::GetConnectListFromXML() {
    FConnectList.clear();
    FConnectTypes.clear();
    if (FIXMLSetting.IsNull())
        return;
    for (const TXmlElement& e : FIXMLSetting.ChildElements(QStringLiteral("Connection"))) {
        FConnectList.append(e.FindChild(QStringLiteral("ConnectionName")).Text());
        FConnectTypes.append(StrToConnectionType(e.FindChild(QStringLiteral("ConnectionType")).Text()));
    }
}

// The history is searched even when no such connection exists. A name found only there is removed
// and saved, yet the result is false, as it reports on the Connection element alone.
bool TSettingInfo::DeleteConnectionNode(const QString& inConnectName) {
    if (FIXMLSetting.IsNull())
        return false;
    const TXMLConnectionType node = GetConnectionXMLNode(inConnectName, false);
    const bool removed = !node.IsNull() && FIXMLSetting.RemoveChild(node);
    bool historyRemoved = false;
    const TXmlElement history = FIXMLSetting.FindChild(QStringLiteral("System"))
                                    .FindChild(QStringLiteral("Application"))
                                    .FindChild(QStringLiteral("ConnectHistory"));
    for (const TXmlElement& item : history.ChildElements(QStringLiteral("Name"))) {
        if (item.Text() == inConnectName) {
            historyRemoved = history.RemoveChild(item);
            // Leaves the loop right after the removal, so the walk does not go on over changed
            // children.
            break;
        }
    }
    if (removed || historyRemoved) {
        SaveDocument();
        // The lists are rebuilt from memory whatever the save returned, so the connection
        // disappears from them even if the file could not be written.
        GetConnectListFromXML();
    }
    return removed;
}

// Builds the element detached: the document creates it but nothing appends it to the root. Lookups
// by name, the connection lists and saved files therefore do not contain it.
TXMLConnectionType TSettingInfo::AddDefaultSetteing(const QString& inConnectionName) {
    if (FIXMLSetting.IsNull())
        return TXMLConnectionType();
    const TXMLConnectionType node(FIXMLSetting.OwnerDocument().CreateElement(QStringLiteral("Connection")));
    node.AppendChild(QStringLiteral("ConnectionType"));
    node.AppendChild(QStringLiteral("ConnectionName")).SetText(inConnectionName);
    node.AppendChild(QStringLiteral("TableDef"));
    for (const char* name : {"Catalog", "Schema", "AllColumnSchema", "AutoTransactionMode", "AutoCommit",
                             "CacheUpdate", "BlankToNull", "TrimFixedChar", "RecordCountLimiter",
                             "MaxRecordCount", "Kakoi", "TableNameWithSchema", "TableNameWithCatalog"})
        node.AppendChild(QString::fromLatin1(name));
    // Comes after the loop, which has put the Kakoi element in its place among the others.
    node.SetKakoi(QStringLiteral("[]"));
    return node;
}

// Each call adds a new view, even for a name that is already open. FConnectionInfoList owns it;
// the returned pointer is borrowed and must not be deleted by the caller.
TConnectionInfo* TSettingInfo::GetCurrentConnectionNode(TConnectionMode inConnectMode,
                                                        const QString& inConnectionName,
                                                        const QString& inCsvFolderName,
                                                        const QString& inFileName, int inCodePage,
                                                        bool& outIsTemporaryConnection,
                                                        TXMLConnectionType& outConnectionNode) {
    outIsTemporaryConnection = false;
    auto owned = std::make_unique<TConnectionInfo>();
    // Taken before the move, which leaves owned empty.
    TConnectionInfo* info = owned.get();
    FConnectionInfoList.push_back(std::move(owned));
    info->SetConnectionMode(inConnectMode);
    info->SetConnectionName(inConnectionName);
    TXMLConnectionType node;
    if (inConnectMode == TConnectionMode::cmDB) {
        // Without a name there is nothing to look up, so the view is returned with a null
        // outConnectionNode and without folder, file or code page being set.
        if (inConnectionName.isEmpty()) {
            outConnectionNode = TXMLConnectionType();
            return info;
        }
        // An unknown name is not added. The caller gets a view with a null element, and the
        // defaults below are skipped.
        node = GetConnectionXMLNode(inConnectionName, false);
        info->SetConnetionNode(node);
        info->SetFolderName(QString());
        info->SetFileName(QString());
        info->SetCodePage(-1);
    } else {
        // Every file-based connection gets an element of its own named after the mode, so two open
        // CSV folders do not share settings.
        node = AddDefaultSetteing(ConnectModeCaption(inConnectMode));
        info->SetConnetionNode(node);
        info->SetFolderName(inCsvFolderName);
        info->SetFileName(inFileName);
        info->SetCodePage(inCodePage);
    }
    outConnectionNode = node;
    if (!node.IsNull())
        EnsureConnectionDefaults(node);
    return info;
}

void TSettingInfo::SetConnectionInfo(const TConnectionInfo* inConnectionInfo) {
    if (!inConnectionInfo || inConnectionInfo->ConnetionNode().IsNull() || FIXMLSetting.IsNull())
        return;
    const TXMLSystemType system = FIXMLSetting.System();
    // Both CSV modes share one entry, and it holds the folder: opening "data" with cmCSV_NoHead
    // sets CsvFileName to "data". Excel and Access remember the file, a database its connection
    // name.
    switch (inConnectionInfo->ConnectionMode()) {
    case TConnectionMode::cmDB:
        system.SetConnectedName(inConnectionInfo->ConnectionName());
        break;
    case TConnectionMode::cmExcel:
        system.SetExcelFileName(inConnectionInfo->FileName());
        break;
    case TConnectionMode::cmCSV:
    case TConnectionMode::cmCSV_NoHead:
        system.SetCsvFileName(inConnectionInfo->FolderName());
        break;
    case TConnectionMode::cmAccess:
        system.SetAccessFileName(inConnectionInfo->FileName());
        break;
    }
    SaveDocument();
}
