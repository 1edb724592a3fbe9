#pragma once
// TDatMod: the connection holder of one main window. The window reaches its connection only
// through it: the holder turns the connect dialog's choice (a mode plus a saved connection name,
// a workbook, an Access file or a CSV folder) into a connection module of the right access layer,
// binds it, reports the module's connect, disconnect and destruction to its window and opens it.
//
// Contract:
// - Modes and layers: cmDB takes the saved connection's "ConnectionType": exactly "UniDAC" gives
//   the UniDAC module, anything else (empty, "ADO", an unknown text) the ADO module; the file
//   modes always take the ADO module, with a connection string built here. Every value put into
//   that string (the file or folder above all) goes through the ADO tokeniser's quoting, so ';',
//   '=' or quotes in a path stay inside "Data Source" and can never add or change an attribute.
// - DoConnectExecute validates first: cmExcel and cmAccess need a file name, the CSV modes a
//   folder name, cmDB a connection name; without one nothing happens. A missing Access file, a
//   missing CSV folder or an empty one (no entry at all; a subfolder counts) is reported as an
//   error dialog naming it and stops the connect before the current module is touched. A path
//   holding a NUL character is refused with EArgumentException.
// - Connecting closes the current module, makes or reuses the module (MakeConnectionMod), hooks
//   its three notifications to the window, hands it the saved schema and, unless a project is
//   loading, opens it and records the connection as the last used one. Errors of the open (driver
//   errors, EAbort from a cancelled login) reach the caller; the hourglass is ended in every case.
// - DoMakeConnectionMod (also used without a holder by the tools) frees an existing module of the
//   other access layer whenever the wanted layer differs, with or without a window: the window,
//   when given and the module is the holder's current one, hears OnConnectionModDestroy once
//   before it goes. A module of the same layer is reused (closed, rebound, reopened).
// - Notifications reach the window only while the holder has one. Destroying the holder forgets
//   the window first, then closes and frees the module.
// - The back ends ask the login through DatModHooks.ShowLoginDialog (the login-dialog unit's
//   ShowLoginDialog, installed at start-up); empty, the saved user and password are used.
// - Main thread only. The hourglass goes through ConnectionModHooks.
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/XMLSettingType.h"

#include <QObject>
#include <QString>
#include <functional>

class TDatMod;
class TStreamBackup;

// What the main window hears from its connection holder, each time with the module concerned.
class IConnectionWindow {
public:
    virtual ~IConnectionWindow() = default;
    virtual void OnAfterConnect(TCustomConnectionMod& Sender) = 0;
    virtual void OnAfterDisconnect(TCustomConnectionMod& Sender) = 0;
    virtual void OnConnectionModDestroy(TCustomConnectionMod& Sender) = 0;
};

// Pages and tool windows that belong to a holder hand both questions on to it.
class IDatMod {
public:
    virtual ~IDatMod() = default;
    virtual TDatMod* GetDatMod() = 0;
    virtual TCustomConnectionMod* GetConnectionMod() = 0;
};

// The login the back ends show while connecting: the saved connection's name, the user and the
// password preset; true with the entered values, false to cancel (both left unchanged).
using TShowLoginDialogFunc =
    std::function<bool(const QString& DatabaseName, QString& UserName, QString& Password)>;

// The logins a connection asks when it has no login handler of its own (the data-access layer's
// default interactive logins), and how the layer shows that it is busy.
// ExtendedLogin with LockUserName keeps the user name as given; RemoteLogin names no database.
using TExtendedLoginFunc =
    std::function<bool(const QString& DatabaseName, QString& UserName, QString& Password, bool LockUserName)>;
using TRemoteLoginFunc = std::function<bool(QString& UserName, QString& Password)>;
enum class TDataAccessCursor { dcDefault, dcHourGlass, dcSQLWait };

struct TDatModHooks {
    TShowLoginDialogFunc ShowLoginDialog;
    TShowLoginDialogFunc DefaultLogin;
    TExtendedLoginFunc ExtendedLogin;
    TRemoteLoginFunc RemoteLogin;
    std::function<void(TDataAccessCursor)> SetCursor;
};
extern TDatModHooks DatModHooks;

// Registers each default login (and the cursor callback) only when none is registered yet; the
// plain login also becomes the ADO layer's default login hook on the same rule.
void RegisterDefaultLogins(const TShowLoginDialogFunc& login, const TExtendedLoginFunc& extendedLogin,
                           const TRemoteLoginFunc& remoteLogin,
                           const std::function<void(TDataAccessCursor)>& setCursor);

// The connection string of a file mode: the provider, the file or folder and the extended
// properties as the mode needs them, every value quoted by the ADO tokeniser's rule. Empty for
// cmDB. codePage > 0 adds "CharacterSet=<codePage>" to the CSV modes' properties.
QString FileModeConnectionString(TConnectionMode mode, const QString& provider,
                                 const QString& excelExtendedProperties, const QString& dataSource,
                                 int codePage);

class TDatMod : public QObject, public IDatMod {
public:
    // AOwner is the window's QObject (the parent); AFormMain the window that hears the
    // notifications (may be null). Not owned.
    explicit TDatMod(QObject* AOwner = nullptr, IConnectionWindow* AFormMain = nullptr);
    ~TDatMod() override;
    TDatMod(const TDatMod&) = delete;
    TDatMod& operator=(const TDatMod&) = delete;

    void DoConnectExecute(TConnectionMode ConnectMode, const QString& ConnectionName,
                          const QString& FolderName, const QString& FileName, int CodePage,
                          bool DoGetSchemaFromDB, bool ProjectLoading,
                          TConnectionInfo* ConnectionInfo = nullptr);
    void MakeConnectionMod(TCustomConnectionMod*& ConnectionMod, TConnectionMode ConnectMode,
                           const QString& ConnectionName, const QString& FolderName, const QString& FileName,
                           int CodePage, bool DoGetSchemaFromDB, TConnectionInfo* ConnectionInfo = nullptr);
    // The factory. ConnectionMod is the caller's module (null: none yet), replaced when its layer
    // is not the wanted one; the new module's QObject parent is Owner, and it is made with
    // AfterConstruction done (the caller frees it with BeforeDestruction). CurrentConnectionMod is
    // the holder's current module, the one the window is told about. IsTemporaryConnection and
    // ConnectionNode receive what the connection view stands for.
    static void DoMakeConnectionMod(QObject* Owner, TCustomConnectionMod*& ConnectionMod,
                                    TConnectionMode ConnectMode, const QString& ConnectionName,
                                    const QString& FolderName, const QString& FileName, int CodePage,
                                    bool DoGetSchemaFromDB, IConnectionWindow* FormMain,
                                    TCustomConnectionMod* CurrentConnectionMod, bool& IsTemporaryConnection,
                                    TXMLConnectionType& ConnectionNode,
                                    TConnectionInfo* ConnectionInfo = nullptr);
    // Closes and frees a module (BeforeDestruction first, so its disconnect sequence runs).
    static void FreeConnectionMod(TCustomConnectionMod*& ConnectionMod);

    TDatMod* GetDatMod() override { return this; }
    TCustomConnectionMod* GetConnectionMod() override { return FConnectionMod; }
    // A module exists, is connected and its table definitions give Japanese names.
    bool GetJapaneseModeEnabled();

    TCustomConnectionMod* ConnectionMod() const { return FConnectionMod; }
    int MaxDbNameWidth() const { return FMaxDbNameWidth; }
    void SetMaxDbNameWidth(int v) { FMaxDbNameWidth = v; }
    bool JapaneseMode() const { return FJapaneseMode; }
    void SetJapaneseMode(bool v) { FJapaneseMode = v; }
    // The temporary element of a file connection, else the saved Connection element of
    // ConnectionName (a null element when there is none).
    TXMLConnectionType ConnectionNode() const;
    bool IsTemporaryConnection() const { return FIsTemporaryConnection; }
    const QString& ProjectName() const { return FProjectName; }
    void SetProjectName(const QString& v) { FProjectName = v; }
    const QString& ConnectionName() const { return FConnectionName; }
    void SetConnectionName(const QString& v) { FConnectionName = v; }
    TStreamBackup* SavedSchema() const { return FSavedSchema; }
    void SetSavedSchema(TStreamBackup* v);
    IConnectionWindow* FormMain() const { return FFormMain; }

private:
    void HookNotifications(TCustomConnectionMod& mod);

    TCustomConnectionMod* FConnectionMod = nullptr; // Owned (a child of the holder).
    TXMLConnectionType FConnectionNode;             // the temporary element of a file connection
    IConnectionWindow* FFormMain = nullptr;         // Not owned; forgotten first on destruction.
    TStreamBackup* FSavedSchema = nullptr;          // Not owned.
    int FMaxDbNameWidth = 0;
    bool FJapaneseMode = false;
    bool FIsTemporaryConnection = false;
    QString FProjectName;
    QString FConnectionName;
};
