#pragma once
// TFormLog: the window "SQLログ" of one main window. It shows the in-memory SQL log of the
// window's connection or, when the connection's access layer has one, its SQL monitor trace,
// clears the log and opens saved log files for viewing.
//
// Contract:
// - Made with its owner (the main window, kept in the form registry) and the owner's connection
//   holder, which it reaches for the connection module each time (a reconnect's new module is
//   the one shown). Through IDatMod it hands both on to whoever asks.
// - "更新" (ActRefresh): with a connection module, the editor's text becomes a snapshot of the
//   module's SqlLog ("SQLログ" checked) or SqlMonitorLog ("SQLモニター" checked), one editor line
//   per item, an item with line breaks spanning several lines. Entries logged later show only at
//   the next refresh. Without a module nothing changes.
// - "クリア" (ActClear): with a connection module, its SqlLog is emptied (the statement counter,
//   the monitor trace and the log file stay) and so is the editor.
// - "SQLログ" / "SQLモニター" (ActLog / ActMonitor): one group, one of them always checked
//   ("SQLログ" at first); choosing either reloads. They are visible only when the module has a
//   monitor (SqlMonitorSupport); hidden, "SQLログ" is the source. The rule is applied when the
//   window is activated and before every refresh, so a window that showed the monitor of an
//   earlier connection never shows a trace the current one does not have.
// - "開く" (FileOpen1): the open dialog (default extension ".Log") starts in the log folder
//   (TCustomConnectionMod::GetLogDir) and is preset with the module's current log file when the
//   window is made with a module that has one; the chosen file replaces the editor's text,
//   decoded as the log writer encodes it and without password items in its connection records
//   (TSqlLogFile::ReadFileForView). "更新" later shows the in-memory source again. A file that
//   cannot be read raises (the application shows it).
// - Showing the window runs "更新". The editor has the SQL colours and the shared key mapping,
//   line numbers and two external scroll bars kept in step (TEditorScrollBar); its popup menu
//   holds "更新(&Z)" and "クリア(&Y)". ApplySkin re-applies the skin to the editor and the bars.
// - Main thread only.
#include "Platform/Ui/ActionList.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/ui/CommonForm.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QFileDialog;
class QMenu;
class QScrollBar;
class QToolBar;
class TCustomConnectionMod;
class TEditorScrollBar;
class TSyntaxMemo;

class TFormLog : public TCommonForm, public IDatMod, public ISkinForm {
    Q_OBJECT
public:
    // inDatMod: not owned; may be null (the window then has nothing to show but files).
    TFormLog(QWidget* AOwner, TDatMod* inDatMod);
    ~TFormLog() override;

    // The window's own caption, which a main window puts after its own.
    static QString OwnCaption() { return QStringLiteral("SQLログ"); }

    // ---- IDatMod
    TDatMod* GetDatMod() override;
    TCustomConnectionMod* GetConnectionMod() override;

    // ---- ISkinForm
    void ApplySkin() override;

    // Appends inText to the editor as a line of its own.
    void AddLog(const QString& inText);
    // What "開く" does with the chosen file.
    void LoadLogFile(const QString& inFileName);
    // The editor's lines (what the user sees).
    QStringList EditorLines() const;

    // Chooses the file for "開く" from the prepared dialog: the chosen file, or empty to cancel.
    // Replaceable for tests; the default runs the dialog modally.
    std::function<QString(QFileDialog& dialog)> OnChooseFile;

    // Components (form definition).
    QToolBar* ToolBar1 = nullptr;
    QWidget* PnlEditor = nullptr;
    TSyntaxMemo* Editor1 = nullptr;
    QScrollBar* ScrollBarX = nullptr;
    QScrollBar* ScrollBarY = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr; // Owned (child).
    TActionList* ActionList1 = nullptr;
    TAction* ActRefresh = nullptr;
    TAction* ActClear = nullptr;
    TAction* ActLog = nullptr;
    TAction* ActMonitor = nullptr;
    TAction* FileOpen1 = nullptr;

    TEditorScrollBar* EditorScrollBar() const { return FEditorScrollBar.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateForm();
    void CreateActions();
    void CreateOpenDialog();
    void RefreshExecute();
    void ClearExecute();
    void FileOpenExecute();
    // The visibility of the two source commands for the current module.
    void ApplySourceCommands();
    void SetEditorText(const QString& inText);

    QPointer<TDatMod> FDatMod; // Not owned; the main window frees this window before its holder.
    // Where the open dialog starts and the file it is preset with, fixed when the window is made.
    QString FOpenDialogDir, FOpenDialogFile;
    bool FOpenDialogUsed = false;
    std::unique_ptr<TEditorScrollBar> FEditorScrollBar;
};
