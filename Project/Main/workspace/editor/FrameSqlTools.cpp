// The tool commands of the SQL editor frame: formatting with name conversion, the literal line
// break and quote conversions, the CommandText text, the non-printing characters and the column
// completion after ".", and the INSERT, UPDATE and class texts generated from the page's result.
// Each command that changes the text is one undo step.
#include "Platform/Editor/SyntCompletion.h"
#include "Platform/Text/TextLines.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/ProgramImages.h"
#include "Project/Main/data-access/TableDefUnit.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/SqlCreateUnit.h"
#include "Project/Main/workspace/SqlEditorText.h"
#include "Project/Main/workspace/SqlParamMarker.h"
#include "Project/Main/workspace/SqlSlice.h"
#include "Project/Main/workspace/editor/FrameSql.h"
#include "Project/Main/workspace/editor/MyEditActions.h"
#include "Project/Main/workspace/editor/SqlColumnCompletion.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The hourglass for the span of a command, put back however it ends.
struct TToolWaitCursor {
    // Qt keeps override cursors on a stack, so one push here has to meet exactly one restore in
    // the destructor. Because the restore is tied to the scope, early returns and exceptions also
    // give back the cursor that was showing before.
    TToolWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TToolWaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would run the destructor twice and take a cursor off the stack that this object never
    // put there.
    TToolWaitCursor(const TToolWaitCursor&) = delete;
    TToolWaitCursor& operator=(const TToolWaitCursor&) = delete;
};

// The editor's updates wait and the edits form one undo step until the scope ends.
struct TToolEditScope {
    explicit TToolEditScope(TSyntaxMemo& e) : FEditor(e) {
        // The destructor undoes these two calls in reverse order: the undo group is closed first,
        // and updates come back last, so the repaint shows the finished text and none of the steps
        // between.
        FEditor.setUpdatesEnabled(false);
        FEditor.beginUndoAction();
    }
    ~TToolEditScope() {
        FEditor.endUndoAction();
        FEditor.setUpdatesEnabled(true);
    }
    // A copy would end the undo group a second time, so copying is ruled out here too.
    TToolEditScope(const TToolEditScope&) = delete;
    TToolEditScope& operator=(const TToolEditScope&) = delete;
    // Borrowed, not owned: the editor has to outlive the scope. That holds as long as scopes stay
    // local variables of the frame's methods.
    TSyntaxMemo& FEditor;
};

// Called after the text has been set, so the clipboard is already filled while the message is on
// screen.
void ToolClipboardMessage() {
    MyMessageDlg(QStringLiteral("クリップボードに貼り付けました。"), TMsgDlgType::mtInformation,
                 {TMsgDlgBtn::mbOK});
}

} // namespace

// Registers the commands under string ids first, then builds the menus from those ids, so an id
// used in a menu has to match a registration letter for letter. ActSQLSliceOrKai and
// ActSQLSliceSelectNoKai have no Execute: they merely hold a check state, which SQLSliceExecute
// reads when a format command runs.
void TFrameSql::CreateToolActions() {
    // Tests the length of the text and not its content, so a single space is enough to enable
    // these commands.
    auto hasLines = EnabledWhen([this] { return !Editor1->Text().isEmpty(); });
    auto japaneseVisible = [this](TAction& a) {
        // The connection is looked up at each update instead of being captured once, so the two
        // name conversion toggles follow the page's current connection. Without a page or a
        // connection they are hidden.
        TCustomConnectionMod* mod = FParentFormDataSet ? FParentFormDataSet->ConnectionMod() : nullptr;
        a.SetVisible(mod && mod->TableDef().JapaneseModeEnabled());
    };
    RegisterCommands(
        *ActionList1,
        {
            {.Id = "ActSQLSlice",
             .Bind = &ActSQLSlice,
             .Caption = QStringLiteral("整形"),
             .Execute = [this] { SQLSliceExecute(false, false); },
             .Update = hasLines},
            {.Id = "ActSQLSliceDontCaseKai",
             .Bind = &ActSQLSliceDontCaseKai,
             .Caption = QStringLiteral("整形(Case改行なし)"),
             .Execute = [this] { SQLSliceExecute(true, false); },
             .Update = hasLines},
            {.Id = "ActSQLSliceDontWhenKai",
             .Bind = &ActSQLSliceDontWhenKai,
             .Caption = QStringLiteral("整形(Case Whenで改行なし)"),
             .Execute = [this] { SQLSliceExecute(false, true); },
             .Update = hasLines},
            {.Id = "ActSQLSliceOrKai",
             .Bind = &ActSQLSliceOrKai,
             .Caption = QStringLiteral("ORで改行"),
             .AutoCheck = true},
            {.Id = "ActSQLSliceSelectNoKai",
             .Bind = &ActSQLSliceSelectNoKai,
             .Caption = QStringLiteral(",(SELECT で改行しない"),
             .AutoCheck = true},
            {.Id = "ActSQLSliceJapaneseToDB",
             .Bind = &ActSQLSliceJapaneseToDB,
             .Caption = QStringLiteral("論地名を物理名に変換"),
             .Execute =
                 [this] {
                     // The two directions exclude each other, but both may be off, so the check is
                     // flipped by hand here instead of through a radio group. Example: with
                     // ActSQLSliceDBToJapanese on, a click here turns this one on and the other
                     // off; a second click leaves both off, and formatting then keeps the names as
                     // they are.
                     ActSQLSliceJapaneseToDB->SetChecked(!ActSQLSliceJapaneseToDB->Checked());
                     if (ActSQLSliceJapaneseToDB->Checked())
                         ActSQLSliceDBToJapanese->SetChecked(false);
                 },
             .Update = japaneseVisible},
            {.Id = "ActSQLSliceDBToJapanese",
             .Bind = &ActSQLSliceDBToJapanese,
             .Caption = QStringLiteral("物理名を論地名に変換"),
             .Execute =
                 [this] {
                     // The mirror of the handler above. Keep the two in step: if one stopped
                     // clearing the other, both could be checked, and SQLSliceExecute would follow
                     // just the first in its list.
                     ActSQLSliceDBToJapanese->SetChecked(!ActSQLSliceDBToJapanese->Checked());
                     if (ActSQLSliceDBToJapanese->Checked())
                         ActSQLSliceJapaneseToDB->SetChecked(false);
                 },
             .Update = japaneseVisible},
            {.Id = "Actntokai",
             .Bind = &Actntokai,
             .Caption = QStringLiteral("\\n を改行に変換"),
             .Execute = [this] { LiteralLineBreakExecute(QStringLiteral("\\n")); },
             .Update = hasLines},
            {.Id = "Actrntokai",
             .Bind = &Actrntokai,
             .Caption = QStringLiteral("\\r\\n を改行に変換"),
             .Execute = [this] { LiteralLineBreakExecute(QStringLiteral("\\r\\n")); },
             .Update = hasLines},
            {.Id = "ActSingle1ko",
             .Bind = &ActSingle1ko,
             .Caption = QStringLiteral(" ’ １重化"),
             .Execute = [this] { UndoubleExecute(u'\''); }},
            {.Id = "ActDouble1ko",
             .Bind = &ActDouble1ko,
             .Caption = QStringLiteral(" \" １重化"),
             .Execute = [this] { UndoubleExecute(u'"'); }},
            {.Id = "ActNoPrinted",
             .Bind = &ActNoPrinted,
             .Caption = QStringLiteral("非表示文字表示"),
             .Execute =
                 [this] {
                     // AutoCheck flips the toggle, so the handler reads the state and does not
                     // change it. Spaces and line ends are switched together; this alters the
                     // display, not the text, and needs no undo step.
                     const bool on = ActNoPrinted->Checked();
                     Editor1->setWhitespaceVisibility(on ? QsciScintilla::WsVisible
                                                         : QsciScintilla::WsInvisible);
                     Editor1->setEolVisibility(on);
                 },
             .Hint = QStringLiteral("改行コード、スペース等を表示します。"),
             .AutoCheck = true},
            {.Id = "ActCommandText",
             .Bind = &ActCommandText,
             .Caption = QStringLiteral("CommandText生成"),
             .Execute = [this] { CommandTextExecute(); },
             .Hint = QStringLiteral("改行コード、スペースを取り除いてクリップボードに貼り付けます。")},
        });
    // These commands go into the same ActionList1, so one UpdateActions call refreshes the
    // formatting and the generating commands together.
    CreateGenerationActions();
    PopSlice = new QMenu(QStringLiteral("整形"), this);
    PopSlice->setObjectName(QStringLiteral("PopSlice"));
    // ActCommentOut is registered neither here nor in CreateGenerationActions, so it has to come
    // into ActionList1 from elsewhere before this line looks it up.
    AddCommands(PopSlice, *ActionList1,
                {"ActSQLSlice", "ActSQLSliceDontCaseKai", "ActSQLSliceDontWhenKai", "-", "ActSQLSliceOrKai",
                 "ActSQLSliceSelectNoKai", "-", "ActSQLSliceJapaneseToDB", "ActSQLSliceDBToJapanese", "-",
                 "Actntokai", "Actrntokai", "ActSingle1ko", "ActDouble1ko", "ActCommentOut", "-",
                 "ActNoPrinted", "ActCommandText"});
    // Enabled and visible states are worked out just before the menu appears, so it reflects the
    // current text and connection without tracking their changes.
    connect(PopSlice, &QMenu::aboutToShow, this, [this] { ActionList1->UpdateActions(); });

    // Made once and kept. ShowColumnCompletion uses the popup without a null test, so this method
    // must have run before the first completion.
    AutoCompletePopup = new TSyntCompletionPopup(Editor1);
    AutoCompletePopup->setObjectName(QStringLiteral("AutoCompletePopup"));
    // Captures nothing and checks each link on every call, so completion also works without the
    // shared module or its image list; entries then get an empty icon.
    AutoCompletePopup->IconProvider = [](int index) {
        if (ComMod && ComMod->ImageLists && ComMod->ImageLists->ImLAutoComp)
            return ComMod->ImageLists->ImLAutoComp->Icon(index);
        return QIcon();
    };
}

// Registers the commands that turn the page's result into text, then builds their two menus.
// ActionList1 must exist by now, and the registration has to come before AddCommands, which finds
// the actions by id.
void TFrameSql::CreateGenerationActions() {
    // Governs how the INSERT and UPDATE commands look. Their Execute methods test the result again
    // through GenerationDataSet, so a result closed since the last update is still handled.
    auto dataSetOpen = EnabledWhen([this] {
        TDataSet* ds = FParentFormDataSet ? FParentFormDataSet->ResultDataSet() : nullptr;
        return ds && ds->Active();
    });
    RegisterCommands(
        *ActionList1,
        {
            {.Id = "ActCreateInsertSql",
             .Bind = &ActCreateInsertSql,
             .Caption = QStringLiteral("Insert文(パラメータ)"),
             .Execute = [this] { CreateInsertSqlExecute(); },
             .Update = dataSetOpen},
            {.Id = "ActCreateInsertSqlOneValue",
             .Bind = &ActCreateInsertSqlOneValue,
             .Caption = QStringLiteral("Insert文(選択行の値)"),
             .Execute = [this] { CreateInsertSqlOneValueExecute(); },
             .Update = dataSetOpen},
            {.Id = "ActCreateInsertSqlAllValue",
             .Bind = &ActCreateInsertSqlAllValue,
             .Caption = QStringLiteral("Insert文(全レコード値)"),
             .Execute = [this] { CreateInsertSqlAllValueExecute(); },
             .Update = dataSetOpen},
            {.Id = "ActCreateUpdateSql",
             .Bind = &ActCreateUpdateSql,
             .Caption = QStringLiteral("Update文(パラメータ)"),
             .Execute = [this] { CreateUpdateSqlExecute(false); },
             .Update = dataSetOpen},
            {.Id = "ActCreateUpdateSqlOnValue",
             .Bind = &ActCreateUpdateSqlOnValue,
             .Caption = QStringLiteral("Update文(現在の値)"),
             .Execute = [this] { CreateUpdateSqlExecute(true); },
             .Update = dataSetOpen},
            {.Id = "ActCreateSql",
             .Bind = &ActCreateSql,
             .Caption = QStringLiteral("SQL生成"),
             .Update =
                 [this, dataSetOpen](TAction& a) {
                     // The shared test runs first, because its outcome is then copied to the
                     // submenu's own entry: the whole submenu is greyed out when no result is
                     // open. The menu is created after this registration, hence the null test.
                     dataSetOpen(a);
                     if (PopCreateSql)
                         PopCreateSql->menuAction()->setEnabled(a.Enabled());
                 }},
            {.Id = "ActCreateClassCS",
             .Bind = &ActCreateClassCS,
             .Caption = QStringLiteral("C#"),
             .Execute = [this] { CreateClassCSExecute(); }},
            {.Id = "ActCreateClass", .Bind = &ActCreateClass, .Caption = QStringLiteral("クラス生成")},
        });
    PopCreateSql = new QMenu(QStringLiteral("SQL生成"), this);
    PopCreateSql->setObjectName(QStringLiteral("PopCreateSql"));
    AddCommands(PopCreateSql, *ActionList1,
                {"ActCreateInsertSql", "ActCreateInsertSqlOneValue", "ActCreateInsertSqlAllValue", "-",
                 "ActCreateUpdateSql", "ActCreateUpdateSqlOnValue"});
    PopCreateClass = new QMenu(QStringLiteral("クラス生成"), this);
    PopCreateClass->setObjectName(QStringLiteral("PopCreateClass"));
    AddCommands(PopCreateClass, *ActionList1, {"ActCreateClassCS"});
    // Either menu refreshes the complete action list when it opens, not just its own entries.
    for (QMenu* m : {PopCreateSql, PopCreateClass})
        connect(m, &QMenu::aboutToShow, this, [this] { ActionList1->UpdateActions(); });
}

// Without a page, or when the page reports no table, the placeholder テーブル名 is returned. The result
// is therefore never empty, and the generated text keeps a visible spot for the user to overwrite.
QString TFrameSql::GenerationTableName() const {
    const QString name = FParentFormDataSet ? FParentFormDataSet->ResultTableName() : QString();
    return name.isEmpty() ? QStringLiteral("テーブル名") : name;
}

// Returns true if read-only fields should be left out. The first field that qualifies raises the
// question, and its answer is returned at once, so the user is asked at most once: with ID and
// ROWVER both visible and read-only, the dialog comes at ID and ROWVER is not reached. Without
// such a field there is no dialog and the result is false.
bool TFrameSql::AskOmitReadOnly(TDataSet& inDataSet) const {
    for (const TField* f : inDataSet.Fields()) {
        // Read-only fields that are invisible or hidden do not raise the question by themselves.
        if (f->Visible() && !f->Hidden() && f->ReadOnly())
            return MyMessageDlg(QStringLiteral("ReadOnlyのフィールドを除外してよいですか？"),
                                TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
    }
    return false;
}

namespace {

// Folds three cases into null: no page, no result, and a result that is not open. A non-null
// return also proves that the page pointer is set, which callers rely on afterwards.
TDataSet* GenerationDataSet(ISqlFramePage* page) {
    TDataSet* ds = page ? page->ResultDataSet() : nullptr;
    return ds && ds->Active() ? ds : nullptr;
}

// The style depends on the connection. Without a page a null connection is passed on, so
// SqlCreateStyleOf has to cope with null.
TSqlCreateStyle GenerationStyle(ISqlFramePage* page) {
    return SqlCreateStyleOf(page ? page->ConnectionMod() : nullptr);
}

void GenerationToClipboard(const QString& inText) {
    QApplication::clipboard()->setText(inText);
    ToolClipboardMessage();
}

// Each line gets a CR LF, the last one included, whatever line break the editor uses: "a;" and
// "b;" become "a;\r\nb;\r\n". An empty list gives an empty text.
QString GenerationLines(const QStringList& inLines) {
    QString text;
    for (const QString& l : inLines)
        text += l + QStringLiteral("\r\n");
    return text;
}

} // namespace

// The parameter form of the INSERT: the first false after omit asks for parameters where the two
// value commands pass true. One statement goes to the clipboard without a closing ";" or line
// break.
void TFrameSql::CreateInsertSqlExecute() {
    TDataSet* ds = GenerationDataSet(FParentFormDataSet);
    if (!ds)
        return;
    const QString table = GenerationTableName();
    const bool omit = AskOmitReadOnly(*ds);
    GenerationToClipboard(MakeInsertSql(*ds, table, ActAtHennkann->Checked(), ActQuestionMark->Checked(),
                                        omit, false, false, GenerationStyle(FParentFormDataSet)));
}

// Writes one INSERT per record. Table name, read-only answer and style are settled before the
// loop, so the dialog appears once and its answer holds for all records.
void TFrameSql::CreateInsertSqlAllValueExecute() {
    TDataSet* ds = GenerationDataSet(FParentFormDataSet);
    if (!ds)
        return;
    const QString table = GenerationTableName();
    const bool omit = AskOmitReadOnly(*ds);
    const TSqlCreateStyle style = GenerationStyle(FParentFormDataSet);
    // An edit in progress is settled here, before First moves away from its row.
    ds->CheckBrowseMode();
    QStringList lines;
    // Keeps attached controls from following the cursor through the whole result. The call has to
    // be balanced on both ways out of the loop, the normal one and the one through the exception
    // handler.
    ds->DisableControls();
    try {
        for (ds->First(); !ds->Eof(); ds->Next())
            lines << MakeInsertSql(*ds, table, ActAtHennkann->Checked(), ActQuestionMark->Checked(), omit,
                                   true, true, style) +
                         u';';
    } catch (...) {
        // Rethrowing without this call would leave the controls disabled after a failure in the
        // middle of the result. The clipboard is untouched in that case, since it is filled after
        // the loop.
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    GenerationToClipboard(GenerationLines(lines));
}

// Writes the values of the selected rows. Count decides the form: a call with Count 0 adds a bare
// statement, any other call sets the last flag, as the all-records command does, and closes the
// statement with ";".
void TFrameSql::CreateInsertSqlOneValueExecute() {
    TDataSet* ds = GenerationDataSet(FParentFormDataSet);
    if (!ds)
        return;
    const QString table = GenerationTableName();
    const bool omit = AskOmitReadOnly(*ds);
    const TSqlCreateStyle style = GenerationStyle(FParentFormDataSet);
    // Read once before the visit, so all visited rows are written with the same two settings.
    const bool at = ActAtHennkann->Checked(), question = ActQuestionMark->Checked();
    QStringList lines;
    // The page needs no null test here, because GenerationDataSet returned a result. The callback
    // fills lines by reference and the list is read right after, so the visit must finish before
    // this call returns.
    FParentFormDataSet->VisitSelectedRows([&](int Count, int, TDataSet* DataSet) {
        if (Count == 0)
            lines << MakeInsertSql(*DataSet, table, at, question, omit, true, false, style);
        else
            lines << MakeInsertSql(*DataSet, table, at, question, omit, true, true, style) + u';';
    });
    GenerationToClipboard(GenerationLines(lines));
}

// Serves both UPDATE commands. inWithValues chooses between the current record's values and
// parameters; table name, read-only question and style are handled alike.
void TFrameSql::CreateUpdateSqlExecute(bool inWithValues) {
    TDataSet* ds = GenerationDataSet(FParentFormDataSet);
    if (!ds)
        return;
    const QString table = GenerationTableName();
    const bool omit = AskOmitReadOnly(*ds);
    GenerationToClipboard(MakeUpdateSql(*ds, table, ActAtHennkann->Checked(), ActQuestionMark->Checked(),
                                        omit, inWithValues, false, GenerationStyle(FParentFormDataSet)));
}

// Accepts a closed result too, unlike the SQL commands: it checks that there is a data set, not
// that it is active. The command has no Update handler, so the return below is what guards it.
void TFrameSql::CreateClassCSExecute() {
    TDataSet* ds = FParentFormDataSet ? FParentFormDataSet->ResultDataSet() : nullptr;
    if (!ds)
        return;
    GenerationToClipboard(MakeCSharpClass(*ds, GenerationTableName()));
}

// Returns false with the menu untouched when the window offers no popup, and true once the menu is
// filled. Actions and submenus are shared, not copied: QMenu does not take ownership of them here,
// so the caller may destroy the menu afterwards.
bool TFrameSql::FillEditorContextMenu(QMenu& menu) {
    QMenu* window = EditorPopup();
    if (!window)
        return false;
    // The window's edit commands, then this editor's own tools.
    menu.addActions(window->actions());
    menu.addSeparator();
    menu.addMenu(PopSlice);
    menu.addMenu(PopCreateSql);
    menu.addMenu(PopCreateClass);
    // The submenus refresh themselves when they open, but their entries in this menu are visible
    // earlier. Without this call the entry for PopCreateSql could show an outdated enabled state.
    ActionList1->UpdateActions();
    return true;
}

// Puts lines, given without their line breaks, in place of the selection or of the whole text.
// inReindent has an effect only together with inSelection. Undo grouping is left to the caller,
// which opens a TToolEditScope first.
void TFrameSql::ReplaceEditorText(const QStringList& inLines, bool inSelection, bool inReindent) {
    const QString eol = Editor1->LineBreakText();
    if (inSelection && inReindent) {
        ReplaceSelectionIndented(*Editor1, inLines, eol);
        return;
    }
    // The editor's own line break is added after every line, the last one included: with CR LF,
    // "SELECT" and "FROM T" become "SELECT\r\nFROM T\r\n".
    QString text;
    for (const QString& l : inLines)
        text += l + eol;
    // Selecting everything lets the whole-text case share the replacement below with the selection
    // case.
    if (!inSelection)
        Editor1->selectAll();
    Editor1->SetSelText(text);
    if (!inSelection) {
        // The selection collapses to the caret at the end of the new text.
        const int end = int(Editor1->Text().size());
        Editor1->SetSelection(end, 0);
    }
}

// Formats the selection, or the whole text when nothing is selected. The two arguments come from
// the command that was chosen; the other two options and the name conversion come from the
// toggles.
void TFrameSql::SQLSliceExecute(bool inNoCaseBreak, bool inNoCaseWhenBreak) {
    TToolWaitCursor wait;
    const bool selection = Editor1->SelLength() >= 1;
    const QStringList source = SplitLines(selection ? Editor1->SelText() : Editor1->Text());
    // Stays in its default state when neither conversion toggle is checked, and is handed to the
    // formatter like that.
    TSqlNameConverter converter;
    TCustomConnectionMod* mod = FParentFormDataSet ? FParentFormDataSet->ConnectionMod() : nullptr;
    // Pairs each toggle with its direction: false leads to the database name, true to the Japanese
    // one. The loop stops at the first checked toggle, so one direction at most is applied.
    for (const auto& [action, toJp] :
         {std::pair{ActSQLSliceJapaneseToDB, false}, {ActSQLSliceDBToJapanese, true}})
        if (action->Checked()) {
            // Captured by value because converter outlives the loop variables and is called later,
            // from inside SQLSliceStrings. With a toggle checked but no connection, names come
            // back unchanged.
            converter = [mod, toJp = toJp](const QString& name) {
                if (!mod)
                    return name;
                QString text = name;
                return mod->ConvertDbNameJapanese(text, toJp);
            };
            break;
        }
    QStringList formatted;
    SQLSliceStrings(source, formatted, inNoCaseBreak, inNoCaseWhenBreak, ActSQLSliceOrKai->Checked(),
                    ActSQLSliceSelectNoKai->Checked(), converter);
    // Opened only after the formatting is done: if SQLSliceStrings throws, the text is unchanged
    // and no undo step has been started.
    TToolEditScope scope(*Editor1);
    ReplaceEditorText(formatted, selection, true);
}

// The marker is the written escape, not a control character: the source literal "\\n" is a
// backslash followed by the letter n. For that marker, the four characters a\nb become the lines
// "a" and "b", which are then joined with the editor's own line break. Passing false for
// inReindent leaves the indentation alone.
void TFrameSql::LiteralLineBreakExecute(const QString& inMarker) {
    TToolWaitCursor wait;
    const bool selection = Editor1->SelLength() >= 1;
    const QString source = selection ? Editor1->SelText() : Editor1->Text();
    const QStringList lines = SplitLines(ReplaceMarkerWithLineBreak(source, inMarker));
    TToolEditScope scope(*Editor1);
    ReplaceEditorText(lines, selection, false);
}

// Works on the whole text even when a part is selected.
void TFrameSql::UndoubleExecute(QChar inQuote) {
    const QString before = Editor1->Text();
    const QString after = UndoublePairs(before, inQuote);
    // Leaves before the edit scope opens, so a text without matches gains no undo step and keeps
    // its caret and selection.
    if (after == before)
        return;
    TToolEditScope scope(*Editor1);
    Editor1->selectAll();
    // The text goes in as one piece, without the split into lines that ReplaceEditorText needs, so
    // no line break is added at the end.
    Editor1->SetSelText(after);
}

// Takes the whole text whether or not something is selected. The editor is only read, so there is
// nothing to undo.
void TFrameSql::CommandTextExecute() {
    QApplication::clipboard()->setText(NormalizeSqlForCompare(Editor1->Text()));
    ToolClipboardMessage();
}

// Collects the column candidates for the caret position and opens the popup with them. Returns
// false without a connection; otherwise the popup's own result is passed on.
bool TFrameSql::ShowColumnCompletion() {
    TToolWaitCursor wait;
    // Made on first use and kept by the frame, so later completions work with the same index
    // object instead of starting from a new one.
    if (!FColumnIndex)
        FColumnIndex = std::make_unique<TColumnCompletionIndex>();
    QStringList insert, display;
    TCustomConnectionMod* mod = FParentFormDataSet ? FParentFormDataSet->ConnectionMod() : nullptr;
    if (!mod)
        return false;
    const QString text = Editor1->Text();
    // The caret as a position in the text (the editor counts bytes).
    const int caret = Editor1->CharPos(int(Editor1->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)));
    FillColumnCompletion(mod, *FColumnIndex, text, caret, insert, display);
    AutoCompletePopup->SetItems(insert, display);
    return AutoCompletePopup->Popup();
}
