// The main window's editing and search commands for its editors, and the SQL editors' popup.
#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/CommandTable.h"
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/workspace/editor/FrameSql.h"
#include "Project/Main/workspace/editor/MyEditActions.h"

#include <QApplication>
#include <QMenu>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The block indent of the SQL editors.
constexpr int kBlockIndent = 5;

// Builds the editing actions of the main window and the popup menu that offers them. Most commands
// hold no editor of their own: each looks up the focused memo when it runs and again when its
// enabled state is computed, so one set of actions serves whichever SQL editor has the focus.
// CreateEditCommands has to run first, as it fills the action list, the action members and the
// popup. After that, EditorPopupMenu refreshes the states and hands out the menu, and
// RunEditorCommand maps the command numbers of the SQL frame to the search actions.
TSyntaxMemo* FocusedMemo() {
    return qobject_cast<TSyntaxMemo*>(QApplication::focusWidget());
}

// A command on the focused SQL editor, disabled while no SQL editor has the focus (or while the
// extra test says no).
TCommandDef MemoCommand(const char* id, TAction** bind, const QString& caption,
                        std::function<void(TSyntaxMemo&)> run,
                        std::function<bool(TSyntaxMemo&)> enabled = {}) {
    // Both callables are moved into the closures, so the definition can outlive the arguments it
    // was made from.
    return TCommandDef{.Id = id,
                       .Bind = bind,
                       .Caption = caption,
                       .Execute =
                           [run = std::move(run)] {
                               // The focus can move between the last state update and the run, so
                               // the memo is looked up again here and the command does nothing
                               // when none has the focus.
                               if (TSyntaxMemo* m = FocusedMemo())
                                   run(*m);
                           },
                       .Update = EnabledWhen([enabled = std::move(enabled)] {
                           TSyntaxMemo* m = FocusedMemo();
                           // An empty test counts as yes, and calling an empty std::function would
                           // throw, so it is checked first. The test of m has to stay in front,
                           // because the extra test takes a reference.
                           return m && (!enabled || enabled(*m));
                       })};
}

// The ids of the bookmark commands, 1 to 5.
const char* const ToggleBookmarkIds[5] = {"ActToggleBookmark1", "ActToggleBookmark2", "ActToggleBookmark3",
                                          "ActToggleBookmark4", "ActToggleBookmark5"};
const char* const GotoBookmarkIds[5] = {"ActGotoBookmark1", "ActGotoBookmark2", "ActGotoBookmark3",
                                        "ActGotoBookmark4", "ActGotoBookmark5"};

bool Writable(TSyntaxMemo& m) {
    return !m.ReadOnly();
}

} // namespace

// Creates the action list first, then the actions, then the menus that refer to them by id. A new
// popup command therefore needs both a row in the table and its id in one of the AddCommands
// lists.
void TFormMain::CreateEditCommands() {
    EditActionList = new TActionList(this);
    TActionList* l = EditActionList;
    ActEditCopy = new TMyEditCopy(l, QStringLiteral("ActEditCopy"));
    ActEditCopy->SetCaption(QStringLiteral("コピー(&C)"));
    ActEditCut = new TMyEditCut(l, QStringLiteral("ActEditCut"));
    ActEditCut->SetCaption(QStringLiteral("切り取り(&T)"));
    ActEditPaste = new TMyEditPaste(l, QStringLiteral("ActEditPaste"));
    ActEditPaste->SetCaption(QStringLiteral("貼り付け(&P)"));
    ActEditSelectAll = new TMyEditSelectAll(l, QStringLiteral("ActEditSelectAll"));
    ActEditSelectAll->SetCaption(QStringLiteral("すべて選択(&A)"));
    ActEditUndo = new TMyEditUndo(l, QStringLiteral("ActEditUndo"));
    ActEditUndo->SetCaption(QStringLiteral("元に戻す(&U)"));
    // Read-only editors are ruled out here as well, because both case conversions change the text.
    const auto hasSelection = [](TSyntaxMemo& m) { return !m.ReadOnly() && m.SelLength() > 0; };
    std::vector<TCommandDef> table{
        MemoCommand(
            "ActEditRedo", &ActEditRedo, QStringLiteral("やり直し(&R)"), [](TSyntaxMemo& m) { m.redo(); },
            [](TSyntaxMemo& m) { return !m.ReadOnly() && m.isRedoAvailable(); }),
        MemoCommand(
            "ActEditIndent", &ActEditIndent, QStringLiteral("インデント"),
            [](TSyntaxMemo& m) { m.BlockIndent(kBlockIndent); }, Writable),
        MemoCommand(
            "ActEditUnindent", &ActEditUnindent, QStringLiteral("インデント解除"),
            [](TSyntaxMemo& m) { m.BlockUnindent(kBlockIndent); }, Writable),
        MemoCommand(
            "ActEditUpperCase", &ActEditUpperCase, QStringLiteral("大文字に変換"),
            [](TSyntaxMemo& m) { m.SendScintilla(QsciScintillaBase::SCI_UPPERCASE); }, hasSelection),
        MemoCommand(
            "ActEditLowerCase", &ActEditLowerCase, QStringLiteral("小文字に変換"),
            [](TSyntaxMemo& m) { m.SendScintilla(QsciScintillaBase::SCI_LOWERCASE); }, hasSelection),
    };
    for (int i = 0; i < 5; ++i) {
        // The arrays count from 0 and the bookmarks from 1: i = 0 gives ActToggleBookmark1 and
        // bookmark 1. The lambdas capture this number by value, since they run long after the loop
        // has ended.
        const int bookmark = i + 1;
        table.push_back(MemoCommand(ToggleBookmarkIds[i], &ActToggleBookmark[i],
                                    QStringLiteral("ブックマーク%1").arg(bookmark),
                                    [bookmark](TSyntaxMemo& m) { m.ToggleBookmark(bookmark); }));
        table.push_back(MemoCommand(
            GotoBookmarkIds[i], &ActGotoBookmark[i], QStringLiteral("ブックマーク%1").arg(bookmark),
            [bookmark](TSyntaxMemo& m) { m.GotoBookmark(bookmark); },
            [bookmark](TSyntaxMemo& m) { return m.BookmarkLine(bookmark) >= 0; }));
    }
    // The range is taken from the selection as a start and a length, so an empty selection
    // disables the command.
    table.push_back(MemoCommand(
        "ActRangeAdd", &ActRangeAdd, QStringLiteral("選択範囲を同期編集レンジにする"),
        [](TSyntaxMemo& m) { m.AddSyncEditRange(m.SelStart(), m.SelLength()); },
        [](TSyntaxMemo& m) { return !m.ReadOnly() && m.SelLength() > 0; }));
    // It is enabled as soon as the editor has a range at all, not only when one ends on the
    // caret's line.
    table.push_back(MemoCommand(
        "ActRangeRemove", &ActRangeRemove, QStringLiteral("カーソル行で終わるレンジを解除"),
        [](TSyntaxMemo& m) { m.RemoveSyncEditRangeEndingOn(m.CaretPos().y()); },
        [](TSyntaxMemo& m) { return !m.SyncEditRanges().isEmpty(); }));
    // The rows carry the addresses of the action members, and the menus below ask for the same
    // actions by id, so registration comes before them.
    RegisterCommands(*l, table);
    // Their shortcuts (Ctrl+F, Ctrl+R, F3) are the window's; the editors' key map leaves those
    // keys to it.
    ActSyntSearchFind = new TMySyntEditSearchFind(l, QStringLiteral("ActSyntSearchFind"));
    ActSyntSearchReplace = new TMySyntEditSearchReplace(l, QStringLiteral("ActSyntSearchReplace"));
    ActSyntSearchNext = new TMySyntEditSearchNext(l, QStringLiteral("ActSyntSearchNext"));

    PopEditor = new QMenu(this);
    PopEditor->setObjectName(QStringLiteral("PopEditor"));
    // A "-" stands for a separator. The popup is filled in several calls because the submenus have
    // to land between the plain commands, so the order of these calls is the order of the menu.
    AddCommands(PopEditor, *l,
                {"ActEditCopy", "ActEditCut", "ActEditPaste", "ActEditSelectAll", "ActEditUndo",
                 "ActEditRedo", "-", "ActEditIndent", "ActEditUnindent", "-"});
    AddCommands(PopEditor->addMenu(QStringLiteral("ブックマークを切替")), *l,
                {ToggleBookmarkIds[0], ToggleBookmarkIds[1], ToggleBookmarkIds[2], ToggleBookmarkIds[3],
                 ToggleBookmarkIds[4]});
    AddCommands(
        PopEditor->addMenu(QStringLiteral("ブックマークへ移動")), *l,
        {GotoBookmarkIds[0], GotoBookmarkIds[1], GotoBookmarkIds[2], GotoBookmarkIds[3], GotoBookmarkIds[4]});
    AddCommands(PopEditor, *l, {"-", "ActEditUpperCase", "ActEditLowerCase", "-"});
    AddCommands(PopEditor->addMenu(QStringLiteral("レンジ")), *l, {"ActRangeAdd", "ActRangeRemove"});
}

// The states depend on the focused editor and its selection, so they are brought up to date just
// before the menu is handed out. The result is null until CreateEditCommands has run.
QMenu* TFormMain::EditorPopupMenu() {
    if (EditActionList)
        EditActionList->UpdateActions();
    return PopEditor;
}

// Maps the first search command number to find, the next one to replace and the last one to find
// next. Any other number gives no action and returns false.
bool TFormMain::RunEditorCommand(int inCommand) {
    TAction* a = inCommand == TFrameSql::kSearchCommandFirst ? static_cast<TAction*>(ActSyntSearchFind)
                 : inCommand == TFrameSql::kSearchCommandFirst + 1
                     ? static_cast<TAction*>(ActSyntSearchReplace)
                 : inCommand == TFrameSql::kSearchCommandLast ? static_cast<TAction*>(ActSyntSearchNext)
                                                              : nullptr;
    // The null test also covers a call made before the actions exist. Otherwise the result is that
    // of Execute.
    return a && a->Execute();
}
