#pragma once
// TFormConnect: the modal dialog ("接続") in which the user chooses what a main window connects
// to: a saved database connection, an Excel workbook, an Access file or a folder of CSV files.
// The window reads the choice from the properties afterwards and connects through its holder.
// TFormConnectionInfo: the read-only window ("接続情報") with the details of the current connection.
//
// Contract (TFormConnect):
// - LvSelect lists "データベース", "Excel", "Access", "CSV"; the item of an index shows the page of
//   the same index (TPanelMode order). BtnOpen runs the open action of the current page.
// - ConnectionMode: from the page (cmCSV_NoHead for the CSV page with "1行目はヘッダー"
//   unticked); writing it selects the mode's page. FileName belongs to the Excel and Access
//   pages only. RefreshSchema: the page's refresh box is ticked or disabled.
// - The saved names: the settings' connection list, sorted (case-sensitive); typing filters it
//   to the names containing the text in any letter case and drops it down; Enter opens. After a
//   refill the given name, else the settings' "ConnectedName", is selected when listed exactly,
//   else the first name.
// - Opening a saved connection rewrites "ConnectHistory": the chosen name first, then the
//   earlier entries that are not blank and not the chosen name (case-sensitive), each once, at
//   most 20 of them; the settings are saved and reloaded. The dialog then closes with OK.
// - The open actions need a listed name (DB, also "修正") or a non-empty file or folder.
// - The history link shows the history in a floating list over the name box, as wide as it;
//   choosing an entry selects it only when it is a listed name. Clicking the DB page, changing
//   pages or closing hides the list.
// - "修正" and "新規" open the saved-connection editor through OnEditConnection (the editor
//   belongs to the program that shows this dialog); afterwards the names are listed again and
//   the editor's connection selected ("新規": only when it ended with OK). The browse buttons
//   choose through OnChooseFile / OnChooseFolder (file dialogs when not set).
// - Centred on ParentFrom (its size kept, each coordinate at least the desktop's left/top edge),
//   or on the screen without one. Esc cancels.
// - The settings are read and written on the main thread through SettingInfo.
#include "Platform/Core/Messages.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/ui/CommonForm.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class TAction;
class TActionList;

// WM_USER + 14: the same as clicking "新規".
inline constexpr int WM_FORMCONNECT_NEW = WM_USER + 14;

class TFormConnect : public TCommonForm {
public:
    explicit TFormConnect(QWidget* AOwner = nullptr);
    ~TFormConnect() override;

    // For a window: last used files from the settings, the saved names with the last connected
    // one selected, then the choice of the window's current module (may be null).
    int ShowModal(TCustomConnectionMod* inCurrentConnectionMod);
    // With the mode and file the caller set: the names listed and the last connected selected.
    int ShowModal(TConnectionMode inConnectMode);

    TConnectionMode ConnectionMode() const;
    void SetConnectionMode(TConnectionMode mode);
    TPanelMode PanelMode() const;
    void SetPanelMode(TPanelMode mode);
    QString ConnectName() const;
    QString FileName() const;
    void SetFileName(const QString& name);
    QString FolderName() const;
    int CodePage() const;
    bool RefreshSchema() const;
    QWidget* ParentFrom() const { return FParentFrom; }
    void SetParentFrom(QWidget* w) { FParentFrom = w; }
    bool NewMode() const { return FNewMode; }
    void SetNewMode(bool v) { FNewMode = v; }

    // The saved-connection editor: on name (isNew: a new connection); returns whether it closed
    // with OK and gives the editor's current connection name.
    std::function<bool(QWidget* parent, const QString& name, bool isNew, QString& currentName)>
        OnEditConnection;
    // A file to open (filter in the file dialog's form, defaultSuffix without the dot); empty:
    // none chosen.
    std::function<QString(QWidget* parent, const QString& start, const QString& filter,
                          const QString& defaultSuffix)>
        OnChooseFile;
    std::function<QString(QWidget* parent, const QString& caption, const QString& start)> OnChooseFolder;

    // Lists the saved names (those containing filter in any letter case when it is not empty)
    // and selects select, else "ConnectedName", else the first.
    void ListConnectNames(const QString& filter = QString(), const QString& select = QString());
    // The position a dialog of size takes on parent's frame (see the contract).
    static QPoint CenterOn(const QRect& parentFrame, const QSize& size, const QRect& desktop);

    // Handlers (what the controls do).
    void ActOpenExecute();
    void ActEditDBExecute();
    void BtnNewClick();
    void LbRirekiClick();
    void ListBoxDbHistoryClick(int row);
    void BtnExcelFileClick();
    void BtnAccessFileClick();
    void BtnCsvFolderClick();
    void UpdateActions();
    bool HistoryVisible() const;

    // The file dialogs' filters as the dialog passes them on.
    static QString ExcelFileFilter();
    static QString AccessFileFilter();

    // Components (form definition).
    QListWidget* LvSelect = nullptr;
    QStackedWidget* PgPanel = nullptr;
    QComboBox* CmbBoxConnectName = nullptr;
    QLabel* LbRireki = nullptr;
    QPushButton* BtnEdit = nullptr;
    QPushButton* BtnNew = nullptr;
    QCheckBox* ChkBoxSchema = nullptr;
    QLineEdit* EditExcelFile = nullptr;
    QToolButton* BtnExcelFile = nullptr;
    QCheckBox* ChkBoxSchemaExcel = nullptr;
    QLineEdit* EditAccessFile = nullptr;
    QToolButton* BtnAccessFile = nullptr;
    QCheckBox* ChkBoxSchemaAccess = nullptr;
    QLineEdit* EditCsvFolder = nullptr;
    QToolButton* BtnCsvFolder = nullptr;
    QCheckBox* ChkBxHeader = nullptr;
    QCheckBox* ChkBoxSchemaCSV = nullptr;
    QComboBox* CmbEncord = nullptr;
    QPushButton* BtnOpen = nullptr;
    QPushButton* BtnCancel = nullptr;
    QFrame* PnlHistory = nullptr;
    QListWidget* ListBoxDbHistory = nullptr;
    TActionList* ActionList = nullptr;
    TAction* ActOpenDB = nullptr;
    TAction* ActOpenExcel = nullptr;
    TAction* ActOpenAccess = nullptr;
    TAction* ActOpenCSV = nullptr;
    TAction* ActEditDB = nullptr;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void CreateForm();
    QWidget* CreateDBPage();
    QWidget* CreateExcelPage();
    QWidget* CreateAccessPage();
    QWidget* CreateCSVPage();
    void PresetFrom(TCustomConnectionMod& mod);
    void SaveConnectHistory(const QString& name);
    TAction* CurrentOpenAction() const;
    bool NameListed(const QString& name) const;

    bool FCmbBoxConnectNameSetting = false;
    bool FPanelChanging = false;
    QPointer<QWidget> FParentFrom;
    bool FNewMode = false;
};

// The history as it is after opening name: name first, then the earlier entries that are not
// blank and not name (case-sensitive), each once, at most 20 of them.
QStringList NextConnectHistory(const QString& name, const QStringList& previous);

class TFormConnectionInfo : public TCommonForm {
public:
    explicit TFormConnectionInfo(QWidget* AOwner = nullptr);

    QTabWidget* PageControl = nullptr;
    QPlainTextEdit* MemoInfo = nullptr;    // "接続情報"
    QPlainTextEdit* MemoSetting = nullptr; // "接続設定"

protected:
    void showEvent(QShowEvent* e) override;
};

// What the information window shows for a module and its saved element: the module's
// connection information lines, and the element as indented XML. Neither holds a password: every
// password item of a connection description, option list or connection string is left out.
QString ConnectionInfoText(TCustomConnectionMod& mod);
QString ConnectionSettingText(const TXmlElement& connectionNode);
