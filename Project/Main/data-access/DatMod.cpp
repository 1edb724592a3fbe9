/*
 * Turns a connect request into a bound and opened connection module for one window.
 * DoConnectExecute checks the input and derives a display name, then closes the current module and
 * goes through MakeConnectionMod to the static factory DoMakeConnectionMod, which picks the access
 * layer, reuses or replaces the module and binds the new settings to it. After that the
 * notifications are hooked, the saved schema is handed over and the module is opened, in that
 * order. The holder's window pointer, module pointer and connection name are shared by these
 * steps, while the login hooks are global to the program.
 */
#include "Project/Main/data-access/DatMod.h"

#include "Platform/Ado/AdoConnection.h"
#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Core/Exception.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/data-access/CheckExcelVersion.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/SettingInfo.h"

#include <QDir>
#include <QFileInfo>

// One set shared by every holder. RegisterDefaultLogins fills the other four entries but leaves
// ShowLoginDialog alone, so that one has to be installed separately.
TDatModHooks DatModHooks;

void RegisterDefaultLogins(const TShowLoginDialogFunc& login, const TExtendedLoginFunc& extendedLogin,
                           const TRemoteLoginFunc& remoteLogin,
                           const std::function<void(TDataAccessCursor)>& setCursor) {
    // Each entry is tested by itself, so a second call can still fill a gap: if the first call
    // passed an empty remoteLogin, a later one may supply it without disturbing the logins already
    // there.
    if (!DatModHooks.DefaultLogin)
        DatModHooks.DefaultLogin = login;
    if (!DatModHooks.ExtendedLogin)
        DatModHooks.ExtendedLogin = extendedLogin;
    if (!DatModHooks.RemoteLogin)
        DatModHooks.RemoteLogin = remoteLogin;
    if (!DatModHooks.SetCursor)
        DatModHooks.SetCursor = setCursor;
    if (login)
        SetADODefaultLoginHook(login);
}

namespace {

const QString CRLF = QStringLiteral("\r\n");

// NUL is the one character a path on this platform cannot hold; anything after it would be cut
// off by every file call, so such a path is refused before it is used.
void CheckPath(const QString& path) {
    if (path.contains(QChar(0)))
        throw EArgumentException(QStringLiteral("パスに無効な文字が含まれています。"));
}

// Defined by exclusion: a mode added to the enum counts as a file mode, and so as ADO and
// temporary, until this test is changed.
bool IsFileMode(TConnectionMode mode) {
    return mode != TConnectionMode::cmDB;
}

void ShowError(const QString& text) {
    MyMessageDlg(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// Read at each connect, so a login installed after the module was made still shows.
bool AskLogin(const QString& name, QString& user, QString& password) {
    return DatModHooks.ShowLoginDialog ? DatModHooks.ShowLoginDialog(name, user, password) : true;
}

// Owner becomes the QObject parent. The login handler is set before AfterConstruction, so the
// module has it from its first step. OnShowLoginDialog is assigned per branch because the pointer
// is still of the concrete type there.
TCustomConnectionMod* CreateModule(TConnectionType type, QObject* owner) {
    TCustomConnectionMod* mod = nullptr;
    if (type == TConnectionType::ctUnidac) {
        auto* uni = new TUnidacConnectionMod(owner);
        uni->OnShowLoginDialog = AskLogin;
        mod = uni;
    } else {
        auto* ado = new TAdoConnectionMod(owner);
        ado->OnShowLoginDialog = AskLogin;
        mod = ado;
    }
    mod->AfterConstruction();
    return mod;
}

} // namespace

QString FileModeConnectionString(TConnectionMode mode, const QString& provider,
                                 const QString& excelExtendedProperties, const QString& dataSource,
                                 int codePage) {
    // With codePage 932 a cmCSV connection gets the properties "text;CharacterSet=932"; with 0 or
    // a negative number it gets just "text;", and no character set is named.
    const QString charset =
        codePage > 0 ? QStringLiteral("CharacterSet=") + QString::number(codePage) : QString();
    std::vector<TAdoConnectionItem> items;
    items.push_back({QStringLiteral("Provider"), provider});
    items.push_back({QStringLiteral("Data Source"), dataSource});
    switch (mode) {
    // A saved connection does not take its string from here, so the items gathered above are
    // dropped.
    case TConnectionMode::cmDB:
        return QString();
    case TConnectionMode::cmExcel:
        items.push_back({QStringLiteral("Extended Properties"), excelExtendedProperties});
        break;
    case TConnectionMode::cmCSV:
        items.push_back({QStringLiteral("Extended Properties"), QStringLiteral("text;") + charset});
        break;
    // HDR=No makes the driver treat the first line as data rather than as column names.
    case TConnectionMode::cmCSV_NoHead:
        items.push_back(
            {QStringLiteral("Extended Properties"), QStringLiteral("text;HDR=No;FMT=Delimited;") + charset});
        break;
    case TConnectionMode::cmAccess:
        break;
    }
    // Keeps the provider from handing the password back in the connection string once the
    // connection is open.
    items.push_back({QStringLiteral("Persist Security Info"), QStringLiteral("False")});
    // The tokeniser quotes every value that needs it (a ';' or a quote in a path, the properties'
    // own ';'), so the string always reads back as exactly these items.
    return AdoJoinConnectionString(items);
}

// ---- TDatMod ----

TDatMod::TDatMod(QObject* AOwner, IConnectionWindow* AFormMain)
    : QObject(AOwner), FFormMain(AFormMain), FProjectName(QStringLiteral("新規プロジェクト")) {}

TDatMod::~TDatMod() {
    // A window being destroyed must hear nothing more.
    FFormMain = nullptr;
    if (FConnectionMod) {
        try {
            FConnectionMod->Close();
        } catch (...) {
            // The module goes all the same; its disconnect error must not escape a destructor.
        }
        // Freed here rather than left to the QObject parent: the base destructor would delete the
        // child without BeforeDestruction, and after this object's members, which the notification
        // lambdas use, are gone.
        FreeConnectionMod(FConnectionMod);
    }
}

void TDatMod::FreeConnectionMod(TCustomConnectionMod*& ConnectionMod) {
    TCustomConnectionMod* mod = ConnectionMod;
    // The caller's pointer is cleared before the teardown starts, so code run by BeforeDestruction
    // that looks at it finds null instead of a half-destroyed module. A null module is accepted
    // and does nothing.
    ConnectionMod = nullptr;
    if (!mod)
        return;
    mod->BeforeDestruction();
    delete mod;
}

// The backup is kept for modules connected later as well as passed to the present one. It is not
// owned, so it must outlive its use or be replaced with null first.
void TDatMod::SetSavedSchema(TStreamBackup* v) {
    FSavedSchema = v;
    if (FConnectionMod)
        FConnectionMod->SetSavedSchema(v);
}

bool TDatMod::GetJapaneseModeEnabled() {
    // The order of the tests matters: the module pointer is checked before it is used, and the
    // table definitions are asked only on a live connection.
    return FConnectionMod && FConnectionMod->Connected() && FConnectionMod->TableDef().JapaneseModeEnabled();
}

TXMLConnectionType TDatMod::ConnectionNode() const {
    if (FIsTemporaryConnection)
        return FConnectionNode;
    if (!SettingInfo)
        return TXMLConnectionType();
    return SettingInfo->GetConnectionXMLNode(FConnectionName, false);
}

// The lambdas capture the holder and read FFormMain when they fire, not when they are set.
// Clearing that one pointer in the destructor therefore silences all three.
void TDatMod::HookNotifications(TCustomConnectionMod& mod) {
    mod.OnAfterConnect = [this](TCustomConnectionMod& sender) {
        if (FFormMain)
            FFormMain->OnAfterConnect(sender);
    };
    mod.OnAfterDisconnect = [this](TCustomConnectionMod& sender) {
        if (FFormMain)
            FFormMain->OnAfterDisconnect(sender);
    };
    mod.OnAfterDestroy = [this](TCustomConnectionMod& sender) {
        if (FFormMain)
            FFormMain->OnConnectionModDestroy(sender);
    };
}

void TDatMod::DoConnectExecute(TConnectionMode ConnectMode, const QString& ConnectionName,
                               const QString& FolderName, const QString& FileName, int CodePage,
                               bool DoGetSchemaFromDB, bool ProjectLoading, TConnectionInfo* ConnectionInfo) {
    // Kept as given for cmDB; the file modes replace it with the last part of their path, so
    // "C:/data/sales.xlsx" connects under the name "sales.xlsx".
    QString name = ConnectionName;
    switch (ConnectMode) {
    case TConnectionMode::cmExcel:
        if (FileName.isEmpty())
            return;
        CheckPath(FileName);
        name = QFileInfo(FileName).fileName();
        break;
    case TConnectionMode::cmCSV:
    case TConnectionMode::cmCSV_NoHead: {
        if (FolderName.isEmpty())
            return;
        CheckPath(FolderName);
        const QFileInfo folder(FolderName);
        // Also refuses a path that exists but names a plain file.
        if (!folder.isDir()) {
            ShowError(QStringLiteral("フォルダが存在しません。") + CRLF + FolderName);
            return;
        }
        // Hidden and system entries are included in the filter, so a folder holding just a hidden
        // file passes as not empty.
        if (QDir(FolderName).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            ShowError(QStringLiteral("フォルダ内にデータが存在しません。") + CRLF + FolderName);
            return;
        }
        // The folder's own name, also when the path ends with a separator.
        name = QDir(QDir::cleanPath(FolderName)).dirName();
        break;
    }
    case TConnectionMode::cmAccess:
        if (FileName.isEmpty())
            return;
        CheckPath(FileName);
        if (!QFileInfo(FileName).isFile()) {
            ShowError(QStringLiteral("ファイルが存在しません。") + CRLF + FileName);
            return;
        }
        name = QFileInfo(FileName).fileName();
        break;
    case TConnectionMode::cmDB:
        if (ConnectionName.isEmpty())
            return;
        break;
    }

    // Started after the checks, so their error dialogs do not appear under an hourglass.
    TModuleWaitCursor wait;
    // The old connection is closed before the factory changes the connection string and settings
    // of a module it may reuse.
    if (FConnectionMod)
        FConnectionMod->Close();
    MakeConnectionMod(FConnectionMod, ConnectMode, name, FolderName, FileName, CodePage, DoGetSchemaFromDB,
                      ConnectionInfo);
    // Done on every connect because the factory may have returned a new module without handlers;
    // on a reused one this sets the same handlers again.
    HookNotifications(*FConnectionMod);
    // Must come before Open: ReadDBInfo takes the saved schema in place of the cache file when one
    // is set.
    FConnectionMod->SetSavedSchema(FSavedSchema);
    if (ProjectLoading)
        return;
    FConnectionMod->Open();
    // Reached when Open did not throw, so a failed or cancelled connect leaves the last used
    // connection as it was.
    if (SettingInfo)
        SettingInfo->SetConnectionInfo(FConnectionMod->ConnectionInfo());
}

void TDatMod::MakeConnectionMod(TCustomConnectionMod*& ConnectionMod, TConnectionMode ConnectMode,
                                const QString& ConnectionName, const QString& FolderName,
                                const QString& FileName, int CodePage, bool DoGetSchemaFromDB,
                                TConnectionInfo* ConnectionInfo) {
    // ConnectionNode() looks up the saved element by this name, so it has to follow the module
    // being made.
    FConnectionName = ConnectionName;
    // ConnectionMod may be a reference to FConnectionMod itself. The current module is passed by
    // value beside it, which lets the factory compare the two before it replaces the first.
    DoMakeConnectionMod(this, ConnectionMod, ConnectMode, ConnectionName, FolderName, FileName, CodePage,
                        DoGetSchemaFromDB, FFormMain, FConnectionMod, FIsTemporaryConnection, FConnectionNode,
                        ConnectionInfo);
}

void TDatMod::DoMakeConnectionMod(QObject* Owner, TCustomConnectionMod*& ConnectionMod,
                                  TConnectionMode ConnectMode, const QString& ConnectionName,
                                  const QString& FolderName, const QString& FileName, int CodePage,
                                  bool DoGetSchemaFromDB, IConnectionWindow* FormMain,
                                  TCustomConnectionMod* CurrentConnectionMod, bool& IsTemporaryConnection,
                                  TXMLConnectionType& ConnectionNode, TConnectionInfo* ConnectionInfo) {
    TModuleWaitCursor wait;
    // A caller that brings its own ConnectionInfo needs no loaded settings; otherwise the settings
    // supply both the info and the node.
    if (!ConnectionInfo) {
        if (!SettingInfo)
            throw EInvalidOperation(QStringLiteral("設定ファイルが読み込まれていません。"));
        ConnectionInfo =
            SettingInfo->GetCurrentConnectionNode(ConnectMode, ConnectionName, FolderName, FileName, CodePage,
                                                  IsTemporaryConnection, ConnectionNode);
    } else {
        ConnectionNode = ConnectionInfo->ConnetionNode();
    }
    // A file connection stands on an element of its own that is never saved.
    IsTemporaryConnection = IsFileMode(ConnectMode);

    TConnectionType wanted = TConnectionType::ctAdo;
    if (ConnectMode == TConnectionMode::cmDB) {
        // A null node or an empty type leaves the ADO default in place. File modes skip this
        // lookup, whatever type their element may hold.
        const TXMLConnectionType saved = ConnectionInfo->ConnetionNode();
        const QString type = saved.IsNull() ? QString() : saved.ConnectionType();
        if (!type.isEmpty())
            wanted = StrToConnectionType(type);
    }

    // A module of the other layer cannot serve this connection: it goes, window or not, so the
    // caller never keeps a module of the wrong kind.
    if (ConnectionMod && ConnectionMod->ConnectionType() != wanted) {
        // Told before the module is freed, since the window receives a reference to it. A module
        // that is not the holder's current one goes without a word to the window.
        if (FormMain && ConnectionMod == CurrentConnectionMod)
            FormMain->OnConnectionModDestroy(*ConnectionMod);
        // The window has been told; the module's own notifications would tell it again.
        ConnectionMod->OnAfterConnect = nullptr;
        ConnectionMod->OnAfterDisconnect = nullptr;
        ConnectionMod->OnAfterDestroy = nullptr;
        FreeConnectionMod(ConnectionMod);
    }
    // Null either because the caller had no module or because FreeConnectionMod has just cleared
    // the reference.
    if (!ConnectionMod)
        ConnectionMod = CreateModule(wanted, Owner);

    if (IsFileMode(ConnectMode)) {
        QString provider;
        GetExcelOleDbProvider(provider);
        const QString source =
            ConnectMode == TConnectionMode::cmCSV || ConnectMode == TConnectionMode::cmCSV_NoHead ? FolderName
                                                                                                  : FileName;
        // Only an ADO module reaches here: the file modes always want that layer.
        static_cast<TAdoConnectionMod*>(ConnectionMod)
            ->MainConnection.SetConnectionString(FileModeConnectionString(
                ConnectMode, provider, ExcelOleDbExtendedProperties(), source, CodePage));
    }
    // All four are written on each call, even when empty, so a reused module keeps nothing of its
    // last connection. After a CSV folder, an Access connect with an empty FolderName clears the
    // folder; SchemaCacheSourcePath relies on these paths to tell whose cache it reads.
    ConnectionMod->SetConnectionInfo(ConnectionInfo);
    ConnectionMod->SetCsvFolder(FolderName);
    ConnectionMod->SetDataFileName(FileName);
    ConnectionMod->SetDoGetSchemaFromDB(DoGetSchemaFromDB);
}
