/*
 * Keeps the parameters of an SQL statement in an in-memory table, lets the user edit them in a
 * grid and passes them on for a run. FParamList is the working list: SetParamValueListEdit merges
 * a new statement's parameters with earlier entries and FillTable writes them to the rows.
 * ReadTable brings the user's edits back into the list, matched by name. ParamValueToDataSet then
 * asks for open types, refuses empty values that cannot be bound and gives the list to the module.
 * ParamCdsClone is a second cursor over the same rows, opened just for the length of a walk.
 */
#include "Project/Main/workspace/ui/FrameParam.h"

#include "Platform/Core/DialogService.h"
#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/Fonts.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/ui/FormParamType.h"
#include "Project/Main/workspace/ui/GridUnit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <optional>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// These names tie the table's fields to the grid's columns and to the lookups by name, so all of
// them have to use the same constants.
const QString fnParamName = QStringLiteral("Name");
const QString fnParamValue = QStringLiteral("Value");
const QString fnParamType = QStringLiteral("Type");
const QString fnParamSize = QStringLiteral("Size");

// Types whose empty value is a value of its own (an empty text); the others have none.
bool ParamTypeTakesEmptyText(TFieldType t) {
    switch (t) {
    // A type that is still unknown counts as text, so an empty entry is not refused merely because
    // its type is open.
    case TFieldType::ftUnknown:
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftFixedWideChar:
        return true;
    default:
        return false;
    }
}

// Tells an empty text from NULL. In Qt 6 a QVariant holding a default QString is not null itself,
// so QVariant(QString()) counts as empty text while QVariant() does not.
bool IsEmptyText(const QVariant& v) {
    return !v.isNull() && v.typeId() == QMetaType::QString && v.toString().isEmpty();
}

// A NULL or missing field becomes an invalid QVariant; anything else becomes text, whatever the
// parameter's type, so an integer 5 travels as "5".
QVariant CellValue(const TField* f) {
    return !f || f->IsNull() ? QVariant() : QVariant(f->AsString());
}

} // namespace

QString TFrameParam::NullText() {
    return QStringLiteral("<null>");
}

TFrameParam::TFrameParam(QWidget* AOwner, IDatMod* ADatMod) : QFrame(AOwner), FDatMod(ADatMod) {
    // The order matters: CreateActions fills the toolbar made here, and SetFont and ApplySkin use
    // the toolbar and the grid.
    CreateForm();
    CreateActions();
    SetFont();
    ApplySkin();
}

TFrameParam::~TFrameParam() {
    // The view goes before the model and controller it reads, and both before the tables.
    delete GrvParam;
    GrvParam = nullptr;
    delete ParamControl;
    ParamControl = nullptr;
    delete ParamModel;
    ParamModel = nullptr;
    ParamCdsClone.Close();
    ParamCds.Close();
}

// ---- form definition --------------------------------------------------------------------------

void TFrameParam::CreateForm() {
    setObjectName(QStringLiteral("FrParam"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setMovable(false);
    layout->addWidget(ToolBar1);

    ParamModel = new TDataSetModel(this);
    ParamControl = new TGridDataController(ParamModel, this);
    ParamControl->SetGridMode(false);
    GrvParam = new TGridBandedTableView(this);
    GrvParam->setObjectName(QStringLiteral("GrvParam"));
    GrvParam->SetController(ParamControl);
    TGridViewOptions o = GrvParam->Options();
    o.BandHeaders = false;
    o.ColumnHeaders = true;
    o.GroupByBox = false;
    o.Navigator = false;
    o.Appending = false;
    o.MultiSelect = false;
    o.ColumnMoving = false;
    o.HeaderSorting = false;
    // The grid shows NULL with the same text that the value field turns into NULL when typed, so
    // what the user sees can also be entered.
    o.NullMarker = NullText();
    GrvParam->SetOptions(o);
    layout->addWidget(GrvParam, 1);
    CreateGridColumns();
    TcxGridControl::SetDrawEvent(*GrvParam);
    GrvParam->OnKeyDown = [this](QKeyEvent* e, bool& handled) { GridKeyDown(e, handled); };
    // Marking both buttons as handled keeps the navigator from adding or deleting rows, in line
    // with the table's own refusals.
    GrvParam->OnNavigatorClick = [](TGridNavigatorButton b, bool& handled) {
        if (b == TGridNavigatorButton::nbInsert || b == TGridNavigatorButton::nbDelete)
            handled = true;
    };
    setMinimumWidth(330);
}

void TFrameParam::CreateGridColumns() {
    TGridColumnSet& cs = GrvParam->Columns();
    cs.BeginUpdate();
    const int moveBand = ResetFixAndMoveBands(cs);
    auto add = [&](const QString& field, const QString& caption, int band, int width) {
        return AddBandColumn(cs, field, caption, band, width);
    };
    add(fnParamName, QStringLiteral("ﾊﾟﾗﾒｰﾀ名"), 0, 84);
    const int value = add(fnParamValue, QStringLiteral("値"), moveBand, 100);
    cs.Column(value).Properties.Kind = TGridEditorKind::ekPickList;
    // A function and not a fixed list, because the suggestions depend on the parameter in the
    // current row.
    cs.Column(value).Properties.OnGetPickList = [this] { return ValuePickList(); };
    const int type = add(fnParamType, QStringLiteral("型"), moveBand, 84);
    cs.Column(type).Properties.Kind = TGridEditorKind::ekPickList;
    // The choices are the names ParamTypeOfName understands, so a picked type can be read back
    // from the cell's text.
    cs.Column(type).Properties.PickList = ParamTypeNames();
    cs.Column(type).Properties.DropDownRows = 25;
    const int size = add(fnParamSize, QStringLiteral("SIZE"), moveBand, 40);
    cs.Column(size).Alignment = Qt::AlignRight | Qt::AlignVCenter;
    cs.Changed();
    cs.EndUpdate();
}

void TFrameParam::CreateActions() {
    ActionList1 = new TActionList(this);
    if (ComMod)
        ActionList1->SetImages(ComMod->ImLAll);
    RegisterCommands(*ActionList1, {
                                       {.Id = "ActExecute",
                                        .Bind = &ActExecute,
                                        .Caption = QStringLiteral("SQL実行"),
                                        .Execute = [this] { Execute(); },
                                        .Update = EnabledWhen([this] { return FTargetFrameSql != nullptr; }),
                                        .ImageIndex = 149},
                                       {.Id = "ActParamReset",
                                        .Bind = &ActParamReset,
                                        .Caption = QStringLiteral("リセット"),
                                        .Execute = [this] { ParamReset(); },
                                        .Update = EnabledWhen([this] { return DsMod() != nullptr; }),
                                        .ImageIndex = 160},
                                   });
    AddCommands(ToolBar1, *ActionList1, {"ActExecute", "ActParamReset"});
}

void TFrameParam::CreateParamTable() {
    TFieldDefs& d = ParamCds.FieldDefs();
    d.Clear();
    // No length limit: a name or value of any length reaches the statement whole.
    d.Add(fnParamName, TFieldType::ftWideString);
    d.Add(fnParamValue, TFieldType::ftWideString);
    d.Add(fnParamType, TFieldType::ftWideString);
    d.Add(fnParamSize, TFieldType::ftInteger);
    // The labels, the read-only flag and the text hook belong to field objects, which exist only
    // once the table is open; hence they are set in AfterOpen.
    ParamCds.AfterOpen = [](TDataSet& ds) {
        struct TLabel {
            const QString& Name;
            const char* Label;
        };
        static const TLabel labels[] = {
            {fnParamName, "キー"}, {fnParamValue, "値"}, {fnParamType, "型"}, {fnParamSize, "SIZE"}};
        for (const TLabel& l : labels)
            if (TField* f = ds.FindField(l.Name))
                f->SetDisplayLabel(QString::fromUtf8(l.Label));
        // The name is the key by which rows and list entries are matched, so the user must not
        // change it. FillTable lifts the flag briefly for its own writing.
        if (TField* f = ds.FindField(fnParamName))
            f->SetReadOnly(true);
        if (TField* f = ds.FindField(fnParamValue))
            f->OnSetText = [](TField& s, const QString& text) {
                // Only this exact text gives NULL: "<null>" clears the value, while "<NULL>" or an
                // emptied cell is stored as text.
                if (text == TFrameParam::NullText())
                    s.Clear();
                else
                    s.SetAsString(text);
            };
    };
    // The rows are the statement's parameters: none is added or removed by hand.
    const auto refuse = [](TDataSet&) { throw EAbort(); };
    ParamCds.BeforeDelete = refuse;
    // FillTable appends rows with FFilling set; an insert at any other time is stopped by the
    // exception.
    ParamCds.BeforeInsert = [this](TDataSet&) {
        if (!FFilling)
            throw EAbort();
    };
}

// ---- connection, page ---------------------------------------------------------------------------

TCustomConnectionMod* TFrameParam::ConnectionMod() const {
    return FDatMod ? FDatMod->GetConnectionMod() : nullptr;
}

// The module is asked for at each call through the page's function, so callers must expect nullptr
// when there is no function or no module.
TCustomDsMod* TFrameParam::DsMod() const {
    return FParentFormDataSet ? FParentFormDataSet() : nullptr;
}

// Besides the caption, the mode decides which method Execute runs and whether the values go to the
// module's command or to its dataset.
void TFrameParam::SetCommandMode(bool inCommandMode) {
    FCommandMode = inCommandMode;
    ActExecute->SetCaption(inCommandMode ? QStringLiteral("実行") : QStringLiteral("セレクト実行"));
}

void TFrameParam::FocusParamGrid() {
    if (GrvParam->isVisible())
        GrvParam->setFocus();
    // The first row's value cell is chosen even while the grid is hidden, so the position is ready
    // when it appears.
    if (GrvParam->RowCount() > 0) {
        GrvParam->SetFocusedRow(0);
        GrvParam->SetFocusedColumn(GrvParam->Columns().IndexOfField(fnParamValue));
    }
}

// ---- the table ----------------------------------------------------------------------------------

void TFrameParam::ReadTable(TParamList& ioList) {
    // Without an open table the list keeps the values it came with.
    if (!ParamCds.Active())
        return;
    // Text in an open cell editor is not in the row yet. Closing the editor and then leaving edit
    // mode brings it there; without both steps the value being typed would be missing from the
    // list.
    if (GrvParam->Editing())
        GrvParam->HideEditor(true);
    ParamCds.CheckBrowseMode();
    // Walking a second cursor leaves the grid's current row where the user put it.
    ParamCdsClone.CloneCursor(ParamCds, true);
    TField* name = ParamCdsClone.FieldByName(fnParamName);
    // Each entry takes the first row with its name. A name used twice in the statement has one
    // row, so both entries get the same value; an entry without a row stays as it is.
    for (TParamInfo& p : ioList)
        for (ParamCdsClone.First(); !ParamCdsClone.Eof(); ParamCdsClone.Next())
            if (name->AsString() == p.ParamName) {
                p.FieldType = ParamTypeOfName(ParamCdsClone.FieldByName(fnParamType)->AsString());
                p.Value = CellValue(ParamCdsClone.FieldByName(fnParamValue));
                TField* size = ParamCdsClone.FieldByName(fnParamSize);
                // A NULL size is read as 0.
                p.Size = size->IsNull() ? 0 : int(size->AsInteger());
                break;
            }
    ParamCdsClone.Close();
}

// Replaces the statement's parameters while keeping what was entered for names that are still
// known. The result is true when the count or the order of names differs: A, B followed by B, A
// gives true, the same names in the same order give false. An empty new list gives false, even if
// there were entries before.
bool TFrameParam::SetParamValueListEdit(const TParamList& inParamList, bool inClear) {
    // The user's latest edits have to reach FParamList before it becomes the old list, or they
    // would be lost in the merge below.
    ReadTable(FParamList);
    FOldParamList = FParamList;
    FParamList = inParamList;
    if (FParamList.empty()) {
        // The emptied table leaves nothing to merge next time; values for a later statement can
        // then come only from FOldParamValues.
        if (ParamCds.Active())
            ParamCds.EmptyDataSet();
        return false;
    }
    bool changed = FOldParamList.size() != FParamList.size();
    for (size_t i = 0; !changed && i < FParamList.size(); ++i)
        changed = FOldParamList[i].ParamName != FParamList[i].ParamName;
    for (TParamInfo& p : FParamList) {
        // The previous statement's entry wins; only a name missing there is looked up among the
        // values kept from earlier runs.
        const TParamInfo* from = TCustomConnectionMod::GetParamInfo(FOldParamList, p.ParamName);
        if (!from)
            from = TCustomConnectionMod::GetParamInfo(FOldParamValues, p.ParamName);
        if (from) {
            // Clearing empties the value but keeps type and size: an integer parameter with "5"
            // becomes an integer parameter with an empty entry. Without clearing, an earlier NULL
            // stays NULL.
            p.Value = inClear ? QVariant(QString()) : from->Value;
            p.FieldType = from->FieldType;
            p.Size = from->Size;
        } else if (p.Value.isNull()) {
            // Nothing given yet is an empty entry for the user to fill, not a NULL to run with.
            p.Value = QString();
        }
    }
    FillTable();
    return changed;
}

void TFrameParam::FillTable() {
    // The table is created at the first filling and attached to the grid's model; later fillings
    // only exchange the rows.
    if (!ParamCds.Active()) {
        CreateParamTable();
        ParamCds.CreateDataSet();
        ParamModel->SetDataSet(&ParamCds);
    }
    TCustomConnectionMod* conn = ConnectionMod();
    ParamCds.DisableControls();
    // Opens the way for the appends below. It must be reset on the error path too, since otherwise
    // BeforeInsert would go on letting inserts through.
    FFilling = true;
    try {
        ParamCds.EmptyDataSet();
        QStringList seen;
        for (const TParamInfo& p : FParamList) {
            // One row per name: a list of id, id, name gives the rows id and name, while
            // FParamList keeps all three entries.
            if (seen.contains(p.ParamName))
                continue;
            seen << p.ParamName;
            // An unknown type is looked up at the connection by parameter name. The answer goes
            // only into the row; the list takes it over at the next ReadTable.
            const TFieldType shown =
                p.FieldType == TFieldType::ftUnknown && conn ? conn->GetFieldType(p.ParamName) : p.FieldType;
            ParamCds.Append();
            ParamCds.FieldByName(fnParamName)->SetReadOnly(false);
            ParamCds.FieldByName(fnParamName)->SetAsString(p.ParamName);
            ParamCds.FieldByName(fnParamName)->SetReadOnly(true);
            ParamCds.FieldByName(fnParamType)->SetAsString(FieldTypeName(shown));
            ParamCds.FieldByName(fnParamSize)->SetAsInteger(p.Size);
            // NULL and empty text must stay apart in the row, because only the empty text can be
            // refused before a run.
            if (p.Value.isNull())
                ParamCds.FieldByName(fnParamValue)->Clear();
            else
                ParamCds.FieldByName(fnParamValue)->SetAsString(p.Value.toString());
            ParamCds.Post();
        }
        ParamCds.First();
    } catch (...) {
        FFilling = false;
        ParamCds.EnableControls();
        throw;
    }
    FFilling = false;
    ParamCds.EnableControls();
}

// Builds FParamList anew from the rows of the given table, where ReadTable only updates entries
// that exist. A closed table leaves the list unchanged. The walk uses the table's own cursor,
// which therefore ends behind the last row.
void TFrameParam::MakePramListFromTable(TMemTable& inParamCds) {
    if (!inParamCds.Active())
        return;
    inParamCds.CheckBrowseMode();
    FParamList.clear();
    for (inParamCds.First(); !inParamCds.Eof(); inParamCds.Next()) {
        TField* size = inParamCds.FieldByName(fnParamSize);
        FParamList.push_back(TParamInfo{inParamCds.FieldByName(fnParamName)->AsString(),
                                        ParamTypeOfName(inParamCds.FieldByName(fnParamType)->AsString()),
                                        CellValue(inParamCds.FieldByName(fnParamValue)),
                                        size->IsNull() ? 0 : int(size->AsInteger())});
    }
}

// ---- writing the values -------------------------------------------------------------------------

void TFrameParam::ParamValueToDataSet() {
    // In command mode the work goes on without a module: types are still asked for and empty
    // values still refused, and only the handing over at the end is skipped.
    TCustomDsMod* mod = DsMod();
    if (!FCommandMode && !mod)
        return;
    ReadTable(FParamList);
    for (const TParamInfo& p : FParamList) {
        // An empty entry does not overwrite a remembered value: after a run with id = 5, a run
        // with id empty leaves 5 in FOldParamValues. A NULL is remembered like any other value.
        if (IsEmptyText(p.Value))
            continue;
        TParamInfo* kept = nullptr;
        for (TParamInfo& o : FOldParamValues)
            if (o.ParamName == p.ParamName && o.FieldType == p.FieldType) {
                kept = &o;
                break;
            }
        if (kept)
            *kept = p;
        else
            FOldParamValues.push_back(p);
    }
    TCustomConnectionMod* conn = ConnectionMod();
    // Set once the user answers "すべて同じ". With a, b and c open, "OK" for a and "すべて同じ" for b give c
    // the type of b without a question, while a keeps its own.
    std::optional<TFieldType> allSame;
    for (TParamInfo& p : FParamList) {
        if (p.FieldType != TFieldType::ftUnknown)
            continue;
        if (allSame) {
            p.FieldType = *allSame;
        } else {
            TFormParamType dialog(window());
            dialog.SetPramName(p.ParamName);
            dialog.SetValue(p.Value);
            // Suggests the type this name had in the connection's history.
            dialog.SetDataType(conn ? conn->ParamHistory().value(p.ParamName, TFieldType::ftUnknown)
                                    : TFieldType::ftUnknown);
            const int answer = dialog.exec();
            // Cancelling ends the run before anything reaches the module. Types answered before
            // that are already in their rows, so the next run does not ask for them again.
            if (answer != mrOk && answer != mrAll)
                Abort();
            p.FieldType = dialog.DataType();
            if (answer == mrAll)
                allSame = p.FieldType;
        }
        // The answer is written to the row as well; otherwise the grid would go on showing the
        // type as open and the next ReadTable would bring the open type back.
        ParamCdsClone.CloneCursor(ParamCds, true);
        for (ParamCdsClone.First(); !ParamCdsClone.Eof(); ParamCdsClone.Next())
            if (ParamCdsClone.FieldByName(fnParamName)->AsString() == p.ParamName) {
                ParamCdsClone.Edit();
                ParamCdsClone.FieldByName(fnParamType)->SetAsString(FieldTypeName(p.FieldType));
                ParamCdsClone.Post();
                break;
            }
        ParamCdsClone.Close();
    }
    // Recorded once no question is left, so a cancelled run adds nothing. It comes before the
    // check for empty values, so a run refused there has already stored its types.
    if (conn)
        for (const TParamInfo& p : FParamList)
            conn->ParamHistory().insert(p.ParamName, p.FieldType);
    // An empty entry of a number, date or other non-text type has no value: running it would
    // bind NULL where the user asked for none.
    for (const TParamInfo& p : FParamList)
        if (IsEmptyText(p.Value) && !ParamTypeTakesEmptyText(p.FieldType))
            throw Exception(
                QStringLiteral(
                    "パラメータ「%1」の値を入力してください。\r\nNULLにするときは %2 と入力してください。")
                    .arg(p.ParamName, NullText()));
    // Only command mode gets here without a module.
    if (!mod)
        return;
    if (FCommandMode)
        mod->ParamValueToCommand(FParamList);
    else
        mod->ParamValueToDataSet(FParamList);
}

// ---- commands -----------------------------------------------------------------------------------

void TFrameParam::Execute() {
    if (!FTargetFrameSql)
        return;
    if (FCommandMode) {
        FTargetFrameSql->SqlExecute();
        return;
    }
    ISqlFramePage* page = FTargetFrameSql->ParentFormDataSet();
    // Without a page the mode is cmrNon, which leads to the ordinary select run at the end.
    const TCurrentMaxRecordCount mode = page ? page->CurrentMaxRecordCount() : TCurrentMaxRecordCount::cmrNon;
    // The repeat of the editor's key knows no native or current-all run; the run the user
    // stopped to fill in values is then repeated as the module last ran it.
    if (mode == TCurrentMaxRecordCount::cmrNative)
        FTargetFrameSql->ActSelectExecuteNative->Execute();
    else if (mode == TCurrentMaxRecordCount::cmrCurrentAll)
        FTargetFrameSql->ActSelectExecute->Execute();
    else
        FTargetFrameSql->SelectExecuteAction();
}

void TFrameParam::ParamReset() {
    TCustomDsMod* mod = DsMod();
    if (!mod || !FTargetFrameSql)
        return;
    // The text as a run would hand it over, markers rewritten.
    const QString sql = FTargetFrameSql->RewriteMarkers(FTargetFrameSql->Editor1->Text());
    // The module gets the same rewritten text from which the parameters are then taken, so list
    // and statement belong together. Passing true empties the values and keeps known types and
    // sizes.
    mod->SetSQL(sql);
    SetParamValueListEdit(mod->GetParamListByDs(sql), true);
}

QStringList TFrameParam::ValuePickList() {
    // IsEmpty is checked because the name is read from the current row, which an empty table does
    // not have.
    if (!CommonMod || !ParamCds.Active() || ParamCds.IsEmpty())
        return {};
    const QStringList* list = CommonMod->GetParamPickList(ParamCds.FieldByName(fnParamName)->AsString());
    return list ? *list : QStringList();
}

void TFrameParam::GridKeyDown(QKeyEvent* e, bool& handled) {
    // Enter on the number pad carries KeypadModifier, so that flag is masked out before the test
    // for "no modifier". Enter with Ctrl, Shift or Alt stays with the grid.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        handled = true;
        // A run can throw, for instance when a value is refused; the error is reported here so
        // that it does not pass through Qt's key handling.
        try {
            ActExecute->Execute();
        } catch (...) {
            HandleCurrentException();
        }
    }
}

// ---- fonts and skin -----------------------------------------------------------------------------

void TFrameParam::SetFont() {
    // The frame and the toolbar follow the application settings, the grid follows the simple-grid
    // settings.
    const QFont app = FontOfValues(ApplicationSettei.Font);
    QFrame::setFont(app);
    ToolBar1->setFont(app);
    GrvParam->setFont(FontOfValues(SimpleGridSettei.Font));
}

void TFrameParam::ApplySkin() {
    // Setting the grid's palette can itself cause a palette change; the flag keeps changeEvent
    // from calling this method again in the meantime.
    FApplyingSkin = true;
    GrvParam->SetGridPalette(TcxGridControl::SkinGridPalette());
    FApplyingSkin = false;
}

void TFrameParam::changeEvent(QEvent* event) {
    // A skin change repaints every widget's palette: the grid takes the new skin colours then.
    if (event->type() == QEvent::PaletteChange && !FApplyingSkin)
        ApplySkin();
    QFrame::changeEvent(event);
}
