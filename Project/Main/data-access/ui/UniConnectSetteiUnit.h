#pragma once
// TFormUniConnectSettei: the UniDAC page of the saved-connection editor: provider, server, port,
// database, user and password, the schema fetch's catalog and schema filter, the provider's four
// option lists, the update-by-all-fields and asynchronous switches, and a test on a connection of
// the page's own. TFrameUnidacSpecificOptions: the loader options of a live UniDAC connection.
//
// Contract (TFormUniConnectSettei):
// - The host sets ConnectionString, Catalog, Schema, the option lists, WhereAll and AsyncExec,
//   calls FormShow when the page is shown and Finish before it saves, then reads them back.
//   ConnectionString is "Name=Value" lines (ProviderName, Server, Port, Database, Username,
//   Password); the password lives only in memory here and is never logged or shown (edPassword
//   is masked).
// - Choosing a provider fills the four grids with its defaults ("ロードデフォルト" reloads one);
//   the connection lines edited for a provider are kept while the user tries others. A saved line
//   "Provider.Name=Value" applies only when Provider is the chosen provider, to the row Name.
//   Values that differ from the option's default are bold; a value's drop-down lists the option's
//   allowed values.
// - Finish(inNoCheck) copies the editors into the properties; unless inNoCheck it asks about an
//   empty Schema option (Cancel: EAbort, nothing copied to the lists) and a Direct option that is
//   not True (No sets it True). A port that is not a number is refused with a message and EAbort
//   (the editors keep what the user typed); an empty port is 0, the provider's default.
// - DoTestConnection connects TestConnection (owned, private to the page) with the editors'
//   values, closes it and says "成功しました。", or shows the server's error.
// - "ファイル指定" / "フォルダー指定" choose through OnChooseFile / OnChooseFolder (the file and
//   folder dialogs when not set).
// - FrConnectOption (the common option inspector on "その他の設定") is made here for the UniDAC
//   type; the host binds it to its option record.
// - Modified: the person changed a value on the pages (typing, a choice, a switch, a grid cell);
//   values the host or the program fills in do not count. The host clears it.
#include "Platform/Uni/UniConnectDialog.h"
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniProviders.h"
#include "Platform/Uni/UniTypes.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/ui/FrameConnectOption.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class TAction;
class TActionList;
class TValueListEditor;

class TFormUniConnectSettei : public QWidget {
    Q_OBJECT
public:
    explicit TFormUniConnectSettei(QWidget* parent = nullptr);
    ~TFormUniConnectSettei() override;

    // ---- for the host ----
    QString ConnectionString() const;
    void SetConnectionString(const QString& text);
    QString Catalog() const { return FCatalog; }
    void SetCatalog(const QString& v) { FCatalog = v; }
    QString Schema() const { return FSchema; }
    void SetSchema(const QString& v) { FSchema = v; }
    QString SpecificOptionsStringConnection() const;
    void SetSpecificOptionsStringConnection(const QString& text);
    QString SpecificOptionsStringDataSet() const;
    void SetSpecificOptionsStringDataSet(const QString& text);
    QString SpecificOptionsStringScript() const;
    void SetSpecificOptionsStringScript(const QString& text);
    QString SpecificOptionsStringBulkInsert() const;
    void SetSpecificOptionsStringBulkInsert(const QString& text);
    bool WhereAll() const;
    void SetWhereAll(bool v);
    bool AsyncExec() const;
    void SetAsyncExec(bool v);
    THintTextEvent OnHintText;

    void FormShow();
    void Finish(bool inNoCheck);
    void SetComment();
    virtual void DoTestConnection();
    // Whether the person changed anything on the pages since the host last cleared it.
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }

    // File and folder choosers (tests replace them): empty text means nothing was chosen.
    std::function<QString(QWidget* parent, const QString& start)> OnChooseFile;
    std::function<QString(QWidget* parent, const QString& caption, const QString& start)> OnChooseFolder;

    // ---- handlers and rules (what the controls do) ----
    void CmbProviderChange();
    void ProviderSelected(const QString& inProviderName);
    void LoadDefaults(TValueListEditor* inGrid, TSpecificOptionType inKind);
    bool IsDirect() const;
    bool IsUnicode() const;
    void DirectChanged(TProviderType inProviderType, bool inOn);
    void UnicodeChanged();
    void ServerHint(TProviderType inProviderType, bool inDirect);
    void UpdateSwitches();
    void LoadTestConnection();
    void VLESpecificOptionsConnectionSetEditText(int row, int column, const QString& text);
    void PgCtrlSetteiChange();
    void ActGetServerExecute();
    void ActGetDBExecute();
    void ActFileDialogExecute();
    void ActDirDialogExecute();
    // The hint lines of the current provider (what OnHintText receives, one per line).
    QStringList HintLines() const;

    TProviderType ProviderType() const { return FProviderType; }
    int Port() const { return FPort; }
    QString ProviderName() const { return FProviderName; }

    // ---- components (form definition) ----
    QTabWidget* PgCtrlSettei = nullptr;
    QWidget* TabBasic = nullptr;
    QWidget* TabSchemaFilter = nullptr;
    QWidget* TabOption = nullptr;
    QWidget* TabOptionDataSet = nullptr;
    QWidget* TabOptionScript = nullptr;
    QWidget* TabOptionBulkInsert = nullptr;
    QWidget* TabOther = nullptr;
    QLabel* LbProvider = nullptr;
    QComboBox* CmbProvider = nullptr;
    QLabel* LbServer = nullptr;
    QComboBox* edServer = nullptr;
    QToolButton* BtnGetSetver = nullptr;
    QLabel* LbPort = nullptr;
    QLineEdit* edPort = nullptr;
    QLabel* LbShema = nullptr;
    QLineEdit* EdShema = nullptr;
    QLabel* LbUserName = nullptr;
    QLineEdit* edUserName = nullptr;
    QLabel* LbPassword = nullptr;
    QLineEdit* edPassword = nullptr;
    QLabel* LbDatabase = nullptr;
    QComboBox* edDatabase = nullptr;
    QToolButton* BtnGetDB = nullptr;
    QMenu* PopupDB = nullptr;
    QCheckBox* CbxDirect = nullptr;
    QLabel* LbDirectInfo = nullptr;
    QCheckBox* CbxUniCode = nullptr;
    QLabel* LbUniCode = nullptr;
    QCheckBox* ChbWhereAll = nullptr;
    QLabel* LbWhereAll = nullptr;
    QCheckBox* ChbAsyncExec = nullptr;
    QLabel* LbAsyncExec1 = nullptr;
    QLabel* LbAsyncExec2 = nullptr;
    QLabel* LbDirectCommnet = nullptr;
    QPushButton* BtnTest = nullptr;
    QGroupBox* GrpSchemaFilter = nullptr;
    QLineEdit* EditCatalog = nullptr;
    QLineEdit* EditSchema = nullptr;
    TValueListEditor* VLESpecificOptionsConnection = nullptr;
    TValueListEditor* VLESpecificOptionsDataSet = nullptr;
    TValueListEditor* VLESpecificOptionsScript = nullptr;
    TValueListEditor* VLESpecificOptionsBlukInsert = nullptr;
    QPushButton* BtnLoadDefaultConnection = nullptr;
    QPushButton* BtnLoadDefaultDataSet = nullptr;
    QPushButton* BtnLoadDefaultScript = nullptr;
    QPushButton* BtnLoadDefaultBulkInsert = nullptr;
    TActionList* ActionList = nullptr;
    TAction* ActTest = nullptr;
    TAction* ActGetServer = nullptr;
    TAction* ActGetDB = nullptr;
    TAction* ActFileDialog = nullptr;
    TAction* ActDirDialog = nullptr;
    TFrameConnectOption* FrConnectOption = nullptr; // Owned through TabOther.

    TUniConnection TestConnection; // design provider "SQL Server"; closed on page changes
    bool FModified = false;
    TUniConnectDialog TestConnectDialog{&TestConnection};

private:
    void CreateForm();
    QWidget* CreateBasicPage();
    QWidget* CreateSchemaFilterPage();
    QWidget* CreateOptionPage(const QString& name, TValueListEditor*& grid, QPushButton*& button,
                              TSpecificOptionType kind);
    void ApplySavedOptions(TValueListEditor* grid, const QStringList& saved);
    void SetLabelsFromEditors();
    void ShowHints();
    void ClearHints();
    void ApplyGridColors();
    // The option of the grid's kind that row names, or null.
    const TUniOptionInfo* OptionOf(const TValueListEditor* grid, int row) const;
    TSpecificOptionType KindOf(const TValueListEditor* grid) const;
    bool PortUsable() const;
    void SetDirectChecked(bool on);
    void SetUnicodeChecked(bool on);

    TProviderType FProviderType = TProviderType::ptNon;
    QString FProviderName, FUsername, FDatabase, FPassword, FServer, FCatalog, FSchema;
    int FPort = 0;
    QStringList FSpecificOptionsConnection, FSpecificOptionsDataSet, FSpecificOptionsScript,
        FSpecificOptionsBulkInsert;
    // The chosen provider's option descriptions (name, default, allowed values) of each kind.
    std::vector<TUniOptionInfo> FConnectionOptionsList, FDataSetOptionsList, FScriptOptionsList,
        FBulkInsertOptionsList;
    std::map<TProviderType, QStringList> FTmpOptionsList; // connection lines kept per provider
    bool FOk = false;
    bool FProviderChosen = false;
    int FMirroring = 0; // > 0 while one switch or editor mirrors another
    int FLastPage = 0;
};

class TFrameUnidacSpecificOptions : public QWidget {
    Q_OBJECT
public:
    explicit TFrameUnidacSpecificOptions(QWidget* parent = nullptr);

    // Keeps the module (not owned; cleared when it is destroyed) and lists its loader options.
    void SetLoaderOptions(TUnidacConnectionMod* inConnectionMod);
    TUnidacConnectionMod* ConnectionMod() const { return FConnectionMod; }
    QStringList Options() const;

    QLabel* Label1 = nullptr;
    TValueListEditor* VLEParam = nullptr;

private:
    QPointer<TUnidacConnectionMod> FConnectionMod;
};
