#pragma once
// TFormConnectSettei ("接続設定"): edits one saved connection of the settings file (its name and
// type, the type's access settings, the connection options and the table-definition layout) and
// creates, copies, renames and deletes saved connections.
//
// Contract:
// - The dialog edits the live settings document (SettingInfo). A save writes only values that
//   changed: a value the user did not touch keeps its exact text (legacy spellings, "true" in
//   place of "True", a plain or protected password), and a password is written protected
//   (Platform/Secret) and never shown in clear while HidePassword is on.
// - A save that fails (the file cannot be written) says so, puts the Connection element back as
//   it was and keeps the dialog open with the user's values; nothing half-written remains.
// - Refusals leave everything as it was: an empty name ("接続名を設定してください。"), a name in
//   use (new, copy, rename, first save), a connection in use by an open window (delete), a
//   non-numeric port or a cancelled question of the UniDAC page.
// - Names are free text: a name holding "/", ":" or ".." is saved as it stands; the files named
//   after a connection (schema cache, SQL log) use the safe file-name component of the name.
// - After a save every open connection module of this connection re-reads its element and its
//   result-set modules read the record limits again at their next run.
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "Project/Main/foundation/ui/CommonForm.h"

#include <QPointer>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolBar;
class TAction;
class TActionList;
class TFormSelectSheet;
class TFormUniConnectSettei;
class TFrameAdoConnectSettei;
class TPropertyInspector;

class TFormConnectSettei : public TCommonForm {
    Q_OBJECT
public:
    explicit TFormConnectSettei(QWidget* AOwner = nullptr);
    ~TFormConnectSettei() override;

    // Asks for a new name; on a usable one the dialog opens in new mode with it and returns its
    // modal result, otherwise 2 (cancelled) or 3 (name in use) without opening.
    int ShowModalNew();
    int ShowModal();

    QString EditConnetionName() const { return FEditConnetionName; }
    void SetEditConnetionName(const QString& v);
    TXMLConnectionType ConnectionNode() const { return FConnectionNode; }
    void SetConnectionNode(const TXMLConnectionType& node);
    bool ShowNewMode() const { return FShowNewMode; }
    void SetShowNewMode(bool v) { FShowNewMode = v; }
    QString ProjectName() const { return FProjectName; }
    void SetProjectName(const QString& v) { FProjectName = v; }
    bool IsTemporaryConnection() const { return FIsTemporaryConnection; }
    void SetIsTemporaryConnection(bool v) { FIsTemporaryConnection = v; }
    const TSetteiCommon& KeyValusListCommon() const { return FKeyValusListCommon; }
    const TSettei& KeyValusList() const { return FKeyValusList; }
    // The name of the connection shown (the name label).
    QString CurrentConnectionName() const;
    TConnectionType ConnectionType() const { return FConnectionType; }
    bool Modified() const;

    // Replaceable for tests; default: the file and folder dialogs.
    std::function<QString(QWidget* parent, const QString& start, const QString& filter)> OnChooseFile;
    std::function<QString(QWidget* parent, const QString& caption, const QString& start)> OnChooseFolder;

    // ---- commands ----
    bool ActSaveExecute(); // true when saved (the dialog then closes with mrOk)
    void ActCancelExecute();
    void ActNewExecute();
    void ActCopyExecute();
    void ActRenameExecute();
    void ActDeleteExecute();
    void ActTestExecute();
    void CmbBoxConnectStrChange();
    void CmbConnectionTypeChange();
    void CmbDefModeChange();
    void ActTableDefSetteiExecute();
    // Saves the current connection; false when nothing was saved.
    bool SaveConnection();

    // ---- components (names as the form defines them) ----
    TActionList* ActionList = nullptr;
    TAction* ActRename = nullptr;
    TAction* ActTest = nullptr;
    TAction* ActSave = nullptr;
    TAction* ActCancel = nullptr;
    TAction* ActDelete = nullptr;
    TAction* ActNew = nullptr;
    TAction* ActCopy = nullptr;
    TAction* ActConnection = nullptr;
    TAction* ActTableDef = nullptr;
    TAction* ActTableDefSettei = nullptr;
    QToolBar* ToolBarTop = nullptr;
    QComboBox* CmbBoxConnectStr = nullptr;
    QLabel* LbConnectionName = nullptr;
    QComboBox* CmbConnectionType = nullptr;
    QStackedWidget* PgCntlMain = nullptr;
    QWidget* TabConnection = nullptr;
    QStackedWidget* PgCntlConnection = nullptr;
    QWidget* TabAdoSettei = nullptr;
    QWidget* TabUnidacSettei = nullptr;
    QWidget* TabTableDef = nullptr;
    QComboBox* CmbDefMode = nullptr;
    QPushButton* BtnTableDefSettei = nullptr;
    TPropertyInspector* JvInspector1 = nullptr;
    QLabel* LbHint = nullptr;
    QPlainTextEdit* MmMain = nullptr;
    TFrameAdoConnectSettei* FrAdoConnectSettei = nullptr;
    TFormUniConnectSettei* FrUniConnectSettei = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void CreateForm();
    void FormShow();
    void ShowHint(const QString& caption, const QString& text);
    void ResetValues();
    void LoadConnectionNode(const TXMLConnectionType& node);
    void StartNewConnection(const QString& name, bool copy);
    bool AskNewName(const QString& caption, const QString& prompt, QString& name, bool& inUse);
    bool NameInUse(const QString& name) const;
    void SetConnectionTypeShown(TConnectionType type);
    void TakePageValues(bool inCheck);
    void GivePageValues();
    void WriteConnectionNode(const TXMLConnectionType& node);
    void AfterSaved(const TXMLConnectionType& node, const QString& oldName);
    void ApplyTableDefMode();
    void BuildTableDefInspector();
    void TableDefItemSelected(int item);
    TFormSelectSheet* SelectSheet();
    QString ChooseFile(const QString& start, const QString& filter);
    bool ConnectionInUse(const QString& name) const;
    void RefreshOptionInspectors();
    bool ConfirmClose();

    TConnectionType FConnectionType = TConnectionType::ctUnidac;
    TXMLConnectionType FConnectionNode;
    TXMLConnectionType FEditConnetionNode;
    bool FShowNewMode = false;
    TSettei FKeyValusList;
    TSetteiCommon FKeyValusListCommon;
    bool FModified = false;
    int FCombIndex = -1;
    QString FEditConnetionName;
    QString FFieldSheetName;
    QString FProjectName;
    bool FIsTemporaryConnection = false;
    // The name the edited element had when it was loaded (a rename takes effect on save).
    QString FLoadedName;
    bool FClosing = false;
    QPointer<TFormSelectSheet> FFormSelectSheet;
    QAction* FChooserAction = nullptr; // the tool-bar entry of the chooser (hidden in some modes)
};

// What the connect dialog and the main window open: the editor on name (isNew: a new connection,
// whose name is asked first). True when it closed with OK; currentName is its connection name.
bool EditSavedConnection(QWidget* parent, const QString& name, bool isNew, QString& currentName);
// The main window's "接続設定": edits node (a project's copy, or the connection of a window)
// when it is not null, else the saved connection name; temporary marks a file connection.
bool EditWindowConnection(QWidget* parent, const QString& projectName, const TXMLConnectionType& node,
                          const QString& name, bool temporary, QString& newName);
