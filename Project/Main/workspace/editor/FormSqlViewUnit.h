#pragma once
// TFormSqlView: the window "SQL" that shows SQL texts handed to it (view definitions, ...), one tab
// per text name, in a syntax editor where they can be reformatted and saved to a file.
//
// Contract:
// - AddSql(name, sql): the current tab's editor content goes into its document first; a tab whose
//   caption is name (exact) becomes current, else a new tab is added (an empty name becomes "SQL"
//   and the tab count after adding); the editor is cleared and shows sql; the tab bar is shown.
//   The window itself is shown by the caller.
// - The documents and the tabs have the same length and order. Before a tab switch the editor is
//   stored into the current document (lines, editor state, line states); after it the chosen one
//   is loaded. With no tab left the editor is empty and the tab bar hidden.
// - "閉じる" removes the current tab; the tab now at its place (or the last) becomes current.
// - The three format commands format the selection (or the whole text) with the window's two
//   option toggles, without name conversion; enabled while the editor has a line. "閉じる" and
//   "ファイルに保存" are enabled while there is a tab.
// - "ファイルに保存" asks for a file (preset with the tab caption) and an encoding, then writes the
//   editor text in it; an error is shown by the application's error display.
#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Text/Encoding.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/foundation/ui/CommonForm.h"

#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QScrollBar;
class QTabBar;
class QToolBar;
class TEditorScrollBar;

namespace FormSqlViewUnit {

// One tab's document. Not the editor frame's document of the same name: the viewer keeps only
// what it shows.
class TSqlData {
public:
    QString Name;
    QStringList SQL;
    QString FileName;
    bool Saved = false;
    TSyntEditorState EditorState;
    QVector<int> LineStates;

    // The lines, the editor state and the line states (as many as both have) into the editor.
    void LoadEditer(TSyntaxMemo& Editer) const;
    void SaveEditer(const TSyntaxMemo& Editer);
};

} // namespace FormSqlViewUnit

class TFormSqlView : public TCommonForm, public ISkinForm {
    Q_OBJECT
public:
    explicit TFormSqlView(QWidget* AOwner = nullptr);
    ~TFormSqlView() override;

    void AddSql(const QString& inNewName, const QString& inSql);
    void ApplySkin() override;

    int TabCount() const;
    int TabIndex() const;
    QString TabCaption(int index) const;
    void SelectTab(int index);
    const std::vector<std::unique_ptr<FormSqlViewUnit::TSqlData>>& SqlList() const { return FSqlList; }
    TEditorScrollBar* EditorScrollBar() const { return FEditorScrollBar.get(); }

    // The save chooser (replaceable for tests): answers false on cancel.
    std::function<bool(QString& ioFileName, TEncoding& ioEncoding)> OnChooseSaveFile;

    // Components (form definition).
    QWidget* PnlTab = nullptr;
    QTabBar* TabControl1 = nullptr;
    TSyntaxMemo* Editor1 = nullptr;
    QScrollBar* ScrollBarX = nullptr;
    QScrollBar* ScrollBarY = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QMenu* PopSlice = nullptr;
    QMenu* PopupMenuTab = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* ActFileSave = nullptr;
    TAction* ActSQLSlice = nullptr;
    TAction* ActSQLSliceDontCaseKai = nullptr;
    TAction* ActSQLSliceDontWhenKai = nullptr;
    TAction* ActSQLSliceOrKai = nullptr;
    TAction* ActSQLSliceSelectNoKai = nullptr;
    TAction* ActSQLTabDelete = nullptr;

    void FileSaveExecute();
    void SQLSliceExecute(bool inNoCaseBreak, bool inNoCaseWhenBreak);
    void SQLTabDeleteExecute();

private:
    void CreateForm();
    void CreateActions();
    void StoreCurrentTab();
    void LoadCurrentTab();
    void ClearEditor();

    std::vector<std::unique_ptr<FormSqlViewUnit::TSqlData>> FSqlList;
    std::unique_ptr<TEditorScrollBar> FEditorScrollBar;
    int FShownIndex = -1; // the tab whose document the editor holds
    bool FSwitching = false;
};
