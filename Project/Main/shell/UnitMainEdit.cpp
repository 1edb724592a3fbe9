// The main window's editing and search commands for its editors, and the SQL editors' popup.
#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/workspace/editor/FrameSql.h"
#include "Project/Main/workspace/editor/MyEditActions.h"

#include <QApplication>
#include <QMenu>

namespace {

// The block indent of the SQL editors.
constexpr int kBlockIndent = 5;

TSyntaxMemo* FocusedMemo() {
    return qobject_cast<TSyntaxMemo*>(QApplication::focusWidget());
}

// A command on the focused SQL editor, disabled while no SQL editor has the focus (or while the
// extra test says no).
TAction* MemoCommand(TActionList* list, const QString& name, const QString& caption,
                     std::function<void(TSyntaxMemo&)> run, std::function<bool(TSyntaxMemo&)> enabled = {}) {
    TAction* a = list->Add(name);
    a->SetCaption(caption);
    a->OnUpdate = [enabled](TAction* s) {
        TSyntaxMemo* m = FocusedMemo();
        s->SetEnabled(m && (!enabled || enabled(*m)));
    };
    a->OnExecute = [run = std::move(run)](TAction*) {
        if (TSyntaxMemo* m = FocusedMemo())
            run(*m);
    };
    return a;
}

bool Writable(TSyntaxMemo& m) {
    return !m.ReadOnly();
}

} // namespace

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
    ActEditRedo = MemoCommand(
        l, QStringLiteral("ActEditRedo"), QStringLiteral("やり直し(&R)"), [](TSyntaxMemo& m) { m.redo(); },
        [](TSyntaxMemo& m) { return !m.ReadOnly() && m.isRedoAvailable(); });
    ActEditIndent = MemoCommand(
        l, QStringLiteral("ActEditIndent"), QStringLiteral("インデント"),
        [](TSyntaxMemo& m) { m.BlockIndent(kBlockIndent); }, Writable);
    ActEditUnindent = MemoCommand(
        l, QStringLiteral("ActEditUnindent"), QStringLiteral("インデント解除"),
        [](TSyntaxMemo& m) { m.BlockUnindent(kBlockIndent); }, Writable);
    const auto hasSelection = [](TSyntaxMemo& m) { return !m.ReadOnly() && m.SelLength() > 0; };
    ActEditUpperCase = MemoCommand(
        l, QStringLiteral("ActEditUpperCase"), QStringLiteral("大文字に変換"),
        [](TSyntaxMemo& m) { m.SendScintilla(QsciScintillaBase::SCI_UPPERCASE); }, hasSelection);
    ActEditLowerCase = MemoCommand(
        l, QStringLiteral("ActEditLowerCase"), QStringLiteral("小文字に変換"),
        [](TSyntaxMemo& m) { m.SendScintilla(QsciScintillaBase::SCI_LOWERCASE); }, hasSelection);
    for (int i = 0; i < 5; ++i) {
        const int bookmark = i + 1;
        ActToggleBookmark[i] = MemoCommand(l, QStringLiteral("ActToggleBookmark%1").arg(bookmark),
                                           QStringLiteral("ブックマーク%1").arg(bookmark),
                                           [bookmark](TSyntaxMemo& m) { m.ToggleBookmark(bookmark); });
        ActGotoBookmark[i] = MemoCommand(
            l, QStringLiteral("ActGotoBookmark%1").arg(bookmark),
            QStringLiteral("ブックマーク%1").arg(bookmark),
            [bookmark](TSyntaxMemo& m) { m.GotoBookmark(bookmark); },
            [bookmark](TSyntaxMemo& m) { return m.BookmarkLine(bookmark) >= 0; });
    }
    ActRangeAdd = MemoCommand(
        l, QStringLiteral("ActRangeAdd"), QStringLiteral("選択範囲を同期編集レンジにする"),
        [](TSyntaxMemo& m) { m.AddSyncEditRange(m.SelStart(), m.SelLength()); },
        [](TSyntaxMemo& m) { return !m.ReadOnly() && m.SelLength() > 0; });
    ActRangeRemove = MemoCommand(
        l, QStringLiteral("ActRangeRemove"), QStringLiteral("カーソル行で終わるレンジを解除"),
        [](TSyntaxMemo& m) { m.RemoveSyncEditRangeEndingOn(m.CaretPos().y()); },
        [](TSyntaxMemo& m) { return !m.SyncEditRanges().isEmpty(); });
    // Their shortcuts (Ctrl+F, Ctrl+R, F3) are the window's; the editors' key map leaves those
    // keys to it.
    ActSyntSearchFind = new TMySyntEditSearchFind(l, QStringLiteral("ActSyntSearchFind"));
    ActSyntSearchReplace = new TMySyntEditSearchReplace(l, QStringLiteral("ActSyntSearchReplace"));
    ActSyntSearchNext = new TMySyntEditSearchNext(l, QStringLiteral("ActSyntSearchNext"));

    PopEditor = new QMenu(this);
    PopEditor->setObjectName(QStringLiteral("PopEditor"));
    for (TAction* a : std::initializer_list<TAction*>{ActEditCopy, ActEditCut, ActEditPaste, ActEditSelectAll,
                                                      ActEditUndo, ActEditRedo})
        PopEditor->addAction(a->Action());
    PopEditor->addSeparator();
    PopEditor->addAction(ActEditIndent->Action());
    PopEditor->addAction(ActEditUnindent->Action());
    PopEditor->addSeparator();
    QMenu* toggle = PopEditor->addMenu(QStringLiteral("ブックマークを切替"));
    QMenu* go = PopEditor->addMenu(QStringLiteral("ブックマークへ移動"));
    for (int i = 0; i < 5; ++i) {
        toggle->addAction(ActToggleBookmark[i]->Action());
        go->addAction(ActGotoBookmark[i]->Action());
    }
    PopEditor->addSeparator();
    PopEditor->addAction(ActEditUpperCase->Action());
    PopEditor->addAction(ActEditLowerCase->Action());
    PopEditor->addSeparator();
    QMenu* range = PopEditor->addMenu(QStringLiteral("レンジ"));
    range->addAction(ActRangeAdd->Action());
    range->addAction(ActRangeRemove->Action());
}

QMenu* TFormMain::EditorPopupMenu() {
    if (EditActionList)
        EditActionList->UpdateActions();
    return PopEditor;
}

bool TFormMain::RunEditorCommand(int inCommand) {
    TAction* a = inCommand == TFrameSql::kSearchCommandFirst ? static_cast<TAction*>(ActSyntSearchFind)
                 : inCommand == TFrameSql::kSearchCommandFirst + 1
                     ? static_cast<TAction*>(ActSyntSearchReplace)
                 : inCommand == TFrameSql::kSearchCommandLast ? static_cast<TAction*>(ActSyntSearchNext)
                                                              : nullptr;
    return a && a->Execute();
}
