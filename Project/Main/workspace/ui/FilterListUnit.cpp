/*
 * Keeps a table with one row per column of a query result and turns the ticks, operators, values
 * and order numbers in it into a filter, a sort order and column visibility for that result.
 * SetFieldList_AfterOpen fills FieldClt from a result and LoadFromStream fills it from storage;
 * the grid shows it through FieldCltModel. AttachClone then opens FieldCltClone as a second cursor
 * on the same rows. Narrowing filters FieldClt, while FilterText, SortFields and ApplyFilter walk
 * the clone, so rows out of sight still count. FDataSetting marks a fill in progress and silences
 * the handlers that react to user edits.
 */
#include "Project/Main/workspace/ui/FilterListUnit.h"

#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/SelectSql.h"
#include "Project/Main/workspace/ui/DBGridFrame.h"
#include "Project/Main/workspace/ui/FilterUnit.h"
#include "Project/Main/workspace/ui/GridUnit.h"
#include "Project/Main/workspace/ui/ValueListUnit.h"

#include "Platform/Core/Exception.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/Fonts.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// LoadFromStream looks nine of these names up in a loaded table, so changing one of those makes
// lists saved under the old name fail to load.
const QString fnCOLUMN_NO = QStringLiteral("COLUMN_NO");
const QString fnCOLUMN_NAME = QStringLiteral("COLUMN_NAME");
const QString fnVisible = QStringLiteral("Visible");
const QString fnWhereCheck = QStringLiteral("WhereCheck");
const QString fnFieldCltNeedQuote = QStringLiteral("FieldCltNeedQuote");
const QString fnWhereOperation = QStringLiteral("WhereOperation");
const QString fnWhereValue = QStringLiteral("WhereValue");
const QString fnJAPANESE_COLUMN_NAME = QStringLiteral("JAPANESE_COLUMN_NAME");
const QString fnOrderValue = QStringLiteral("OrderValue");
const QString fnFieldTypeName = QStringLiteral("FieldTypeName");
const QString fnSize = QStringLiteral("Size");
const QString fnIs_Fixed = QStringLiteral("Is_Fixed");

// The operator as the filter reader takes it; empty for one that is not in the list.
QString NormalOperation(const QString& op) {
    // Surrounding blanks and letter case are ignored, and the list's own spelling is returned, so
    // each operator has a single form in the field and in the filter.
    const QString t = op.trimmed();
    for (const QString& o : SelectWhereOperations())
        if (t.compare(o, Qt::CaseInsensitive) == 0)
            return o;
    return QString();
}

// True for text and date types, whose values FilterListValue quotes even when they look numeric:
// 0012 becomes '0012' for a text column but stays 0012 for an integer one.
bool NeedQuote(TFieldType t) {
    return IsStringFieldType(t) || IsDateTimeFieldType(t) || t == TFieldType::ftWideString ||
           t == TFieldType::ftString;
}

// Expects upper-case text. A column with one of these names, say "Or", has to go into brackets or
// it would read as part of the condition.
bool IsKeyword(const QString& up) {
    static const QStringList words{QStringLiteral("AND"),  QStringLiteral("OR"),   QStringLiteral("NOT"),
                                   QStringLiteral("LIKE"), QStringLiteral("IS"),   QStringLiteral("NULL"),
                                   QStringLiteral("TRUE"), QStringLiteral("FALSE")};
    return words.contains(up);
}

// Everything from 0x80 up passes, so Japanese column names need no brackets. That range also holds
// wide blanks such as U+3000, which is why the caller tests for spaces separately.
bool NameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c == u'.' || c.unicode() >= 0x80;
}

} // namespace

// The column name as the dataset's filter reader takes it: as it stands when it is a plain name,
// else in brackets (a closing bracket doubled), so a name with blanks, operators or quotes in it
// stays one name.
static QString FilterListFieldName(const QString& name) {
    // The empty test must come first, since the next ones read the first character. SALES_NO stays
    // as it is, 2ND becomes [2ND], OR becomes [OR] and A]B becomes [A]]B].
    bool plain = !name.isEmpty() && !name.at(0).isDigit() && name.at(0) != u'.' && !IsKeyword(name.toUpper());
    for (QChar c : name)
        plain = plain && NameChar(c) && !c.isSpace();
    if (plain)
        return name;
    QString s = name;
    s.replace(QStringLiteral("]"), QStringLiteral("]]"));
    return u'[' + s + u']';
}

// The value as one literal: quoted text for quoted columns; for the others a number or TRUE /
// FALSE as typed, anything else quoted, so a value can never add a condition of its own.
static QString FilterListValue(const QString& value, bool needQuote) {
    // The text is taken by value because replace changes it in place; it's becomes 'it''s'.
    auto quoted = [](QString v) {
        return u'\'' + v.replace(QStringLiteral("'"), QStringLiteral("''")) + u'\'';
    };
    if (needQuote)
        return quoted(value);
    // Anchored at both ends, so the whole value has to be a number: -1.5e3 and .5 pass, while "1
    // OR 2" and "1,234" do not and end up quoted.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = value.trimmed();
    if (number.match(t).hasMatch())
        return t;
    if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
        t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return t.toUpper();
    return quoted(value);
}

// The order matters: CreateActions wires the tool bar and the toggle button that CreateComponents
// makes, and the later calls use the widgets and actions. FieldClt only gets its definitions here
// and stays closed until a result opens or a list is loaded, so the commands that need rows start
// disabled.
TFrameFilterList::TFrameFilterList(QWidget* AOwner) : QFrame(AOwner) {
    CreateFieldTable();
    CreateComponents();
    CreateActions();
    SetFont();
    ApplySkin();
    UpdateCommands();
}

// The view, controller and model are children of this frame, so the base destructor would delete
// them only after the member tables were gone. Deleting them here lets the tables outlive their
// readers, and Qt takes a deleted child out of its parent, so nothing is deleted twice.
TFrameFilterList::~TFrameFilterList() {
    if (FFormFilter)
        FFormFilter->close();
    FFormFilter.reset();
    // The view goes before the model and controller it reads, and both before the tables.
    delete GrvFilter;
    GrvFilter = nullptr;
    delete FieldCltControl;
    FieldCltControl = nullptr;
    delete FieldCltModel;
    FieldCltModel = nullptr;
    // The clone shares FieldClt's rows, so it closes before the table does.
    FieldCltClone.Close();
    FieldClt.Close();
}

// ---- form definition --------------------------------------------------------------------------

void TFrameFilterList::CreateFieldTable() {
    TFieldDefs& d = FieldClt.FieldDefs();
    // This runs again whenever SetFieldList_AfterOpen finds the table closed or LoadFromStream has
    // rejected a loaded one, so the old definitions go first; otherwise each would be added twice.
    d.Clear();
    d.Add(fnCOLUMN_NO, TFieldType::ftInteger);
    d.Add(fnCOLUMN_NAME, TFieldType::ftWideString, 50);
    d.Add(fnVisible, TFieldType::ftBoolean);
    d.Add(fnWhereCheck, TFieldType::ftBoolean);
    d.Add(fnFieldCltNeedQuote, TFieldType::ftBoolean);
    d.Add(fnWhereOperation, TFieldType::ftWideString, 8);
    d.Add(fnWhereValue, TFieldType::ftWideString, 80);
    d.Add(fnJAPANESE_COLUMN_NAME, TFieldType::ftWideString, 50);
    d.Add(fnOrderValue, TFieldType::ftSmallint);
    d.Add(fnFieldTypeName, TFieldType::ftWideString, 20);
    d.Add(fnSize, TFieldType::ftInteger);
    d.Add(fnIs_Fixed, TFieldType::ftBoolean);
    // Labels, handlers and read-only flags sit on the fields of the open table, so SetupFields
    // puts them on after each open.
    FieldClt.AfterOpen = [this](TDataSet& ds) { SetupFields(ds); };
    FieldClt.BeforeDelete = [this](TDataSet& ds) { FieldCltBeforeDelete(ds); };
    // The clone is a dataset of its own and needs the refusal as well, or a row could be deleted
    // through it.
    FieldCltClone.BeforeDelete = [this](TDataSet& ds) { FieldCltBeforeDelete(ds); };
    FieldClt.OnFilterRecord = [this](TDataSet& ds, bool& accept) { accept = NarrowAccepts(ds); };
}

void TFrameFilterList::SetupFields(TDataSet& ds) {
    struct TLabel {
        const QString& Name;
        const char* Label;
    };
    static const TLabel labels[] = {
        {fnCOLUMN_NAME, "物理名"}, {fnVisible, "表示"},
        {fnWhereCheck, "抽出"},    {fnWhereOperation, "条件"},
        {fnWhereValue, "抽出値"},  {fnJAPANESE_COLUMN_NAME, "日本語名"},
        {fnOrderValue, "順序"},    {fnFieldTypeName, "フィールド型"},
        {fnSize, "ｻｲｽﾞ"},          {fnIs_Fixed, "固定長"},
    };
    // A loaded table may lack some of these fields, as LoadFromStream does not insist on type,
    // size and fixed length; hence the null test on each lookup.
    for (const TLabel& l : labels)
        if (TField* f = ds.FindField(l.Name))
            f->SetDisplayLabel(QString::fromUtf8(l.Label));
    // Only the displayed text changes to a circle or nothing; code that reads AsBoolean still gets
    // the value.
    const auto mark = [](TField& f, QString& text, bool) {
        text = f.AsBoolean() ? QStringLiteral("○") : QString();
    };
    for (const QString& n : {fnVisible, fnWhereCheck, fnIs_Fixed})
        if (TField* f = ds.FindField(n))
            f->OnGetText = mark;
    if (TField* f = ds.FindField(fnWhereValue))
        f->OnChange = [this](TField& s) { WhereValueChanged(s); };
    if (TField* f = ds.FindField(fnWhereOperation))
        f->OnSetText = [](TField& s, const QString& text) {
            // Only the listed operators: anything else would be spliced into the filter as it
            // stands.
            if (text.trimmed().isEmpty()) {
                // A cleared operator is allowed, and FilterText then uses "=".
                s.Clear();
                return;
            }
            const QString op = NormalOperation(text);
            if (op.isEmpty())
                throw Exception(QStringLiteral("条件には %1 のいずれかを指定してください。")
                                    .arg(SelectWhereOperations().join(QStringLiteral(" "))));
            s.SetAsString(op);
        };
    SetFieldsReadOnly(true);
}

// Locks the fields the user must not type into; operator, value and order are left out, so they
// stay editable. Visible and WhereCheck are locked as well, and code that changes them, such as
// ToggleBoolean, lifts the lock for its own write and has to restore it when that write fails.
void TFrameFilterList::SetFieldsReadOnly(bool on) {
    if (!FieldClt.Active())
        return;
    for (const QString& n : {fnCOLUMN_NO, fnCOLUMN_NAME, fnFieldCltNeedQuote, fnJAPANESE_COLUMN_NAME,
                             fnFieldTypeName, fnSize, fnIs_Fixed, fnVisible, fnWhereCheck})
        if (TField* f = FieldClt.FindField(n))
            f->SetReadOnly(on);
}

void TFrameFilterList::CreateComponents() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    layout->addWidget(ToolBar1);

    // The narrowing bar: the toggle at the right edge, the box filling the rest less 2 pixels.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PnlSibori"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(2);
    EditField = new QLineEdit(bar);
    EditField->setObjectName(QStringLiteral("EditField"));
    EditField->setClearButtonEnabled(true);
    EditField->setPlaceholderText(QStringLiteral("列名で絞り込み"));
    SpBtnSibori = new QToolButton(bar);
    SpBtnSibori->setObjectName(QStringLiteral("SpBtnSibori"));
    SpBtnSibori->setAutoRaise(true);
    SpBtnSibori->setToolButtonStyle(Qt::ToolButtonIconOnly);
    barLayout->addWidget(EditField, 1);
    barLayout->addWidget(SpBtnSibori);
    layout->addWidget(bar);
    // ActSibori does not exist yet at this point, and EditFieldChanged uses it at once, so the box
    // must not receive text before CreateActions has run.
    connect(EditField, &QLineEdit::textChanged, this, &TFrameFilterList::EditFieldChanged);

    FieldCltModel = new TDataSetModel(this);
    FieldCltControl = new TGridDataController(FieldCltModel, this);
    // The list sorts its own rows (a header click orders the list, never the page's result).
    FieldCltControl->SetGridMode(false);
    GrvFilter = new TGridBandedTableView(this);
    GrvFilter->setObjectName(QStringLiteral("GrvFilter"));
    GrvFilter->SetController(FieldCltControl);
    TGridViewOptions o = GrvFilter->Options();
    o.BandHeaders = false;
    o.ColumnHeaders = true;
    o.GroupByBox = false;
    o.Navigator = true;
    // Off for the same reason the navigator handler below swallows insert: the rows mirror the
    // result's columns.
    o.Appending = false;
    o.MultiSelect = false;
    o.ColumnMoving = false;
    o.NullMarker = QString();
    o.HeaderSorting = true;
    GrvFilter->SetOptions(o);
    layout->addWidget(GrvFilter, 1);
    CreateGridColumns();

    TcxGridControl::SetDrawEvent(*GrvFilter);
    TcxGridControl::SetDataEvent(*GrvFilter);
    GrvFilter->OnCellClick = [this](int row, int column) { CellClick(row, column); };
    GrvFilter->OnCellDblClick = [this](int row, int column) { CellDblClick(row, column); };
    GrvFilter->OnKeyDown = [this](QKeyEvent* e, bool& handled) { GridKeyDown(e, handled); };
    GrvFilter->OnNavigatorClick = [](TGridNavigatorButton b, bool& handled) {
        // Rows are the result's columns: none is added, none removed.
        if (b == TGridNavigatorButton::nbInsert || b == TGridNavigatorButton::nbDelete)
            handled = true;
    };
    // The receiver has to allow for null: CurrentResultField finds no field when the result is
    // closed or has no column of that name.
    GrvFilter->OnFocusedRecordChanged = [this](int, int) {
        if (OnEditFieldEnter)
            OnEditFieldEnter(CurrentResultField());
    };
}

void TFrameFilterList::CreateGridColumns() {
    TGridColumnSet& cs = GrvFilter->Columns();
    cs.BeginUpdate();
    const int moveBand = ResetFixAndMoveBands(cs);
    auto add = [&](const QString& field, const QString& caption, int band, int width) {
        return AddBandColumn(cs, field, caption, band, width);
    };
    add(fnCOLUMN_NAME, QStringLiteral("物理名"), 0, 130);
    add(fnJAPANESE_COLUMN_NAME, QStringLiteral("日本語名"), moveBand, 130);
    const int op = add(fnWhereOperation, QStringLiteral("条件"), moveBand, 52);
    cs.Column(op).Properties.Kind = TGridEditorKind::ekPickList;
    cs.Column(op).Properties.PickList = SelectWhereOperations();
    cs.Column(op).Properties.DropDownRows = 10;
    const int val = add(fnWhereValue, QStringLiteral("抽出値"), moveBand, 110);
    cs.Column(val).Properties.Kind = TGridEditorKind::ekPickList;
    // A callback instead of a fixed list, because the choices depend on the current row:
    // WherePickList reads the history of that row's column.
    cs.Column(val).Properties.OnGetPickList = [this] { return WherePickList(); };
    cs.Column(val).Properties.DropDownRows = 15;
    for (const QString& n : {fnWhereCheck, fnVisible}) {
        const int c =
            add(n, n == fnWhereCheck ? QStringLiteral("抽出") : QStringLiteral("表示"), moveBand, 38);
        cs.Column(c).Alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    }
    add(fnOrderValue, QStringLiteral("順序"), moveBand, 38);
    add(fnFieldTypeName, QStringLiteral("データ型"), moveBand, 104);
    const int size = add(fnSize, QStringLiteral("ｻｲｽﾞ"), moveBand, 44);
    cs.Column(size).Alignment = Qt::AlignRight | Qt::AlignVCenter;
    const int fixed = add(fnIs_Fixed, QStringLiteral("固定長"), moveBand, 48);
    cs.Column(fixed).Alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    // The column is created in either case and merely hidden, so SetUseJapaneseDef can show it
    // later by changing this flag.
    cs.Column(cs.IndexOfField(fnJAPANESE_COLUMN_NAME)).Visible = FUseJapaneseDef;
    cs.Changed();
    cs.EndUpdate();
}

void TFrameFilterList::CreateActions() {
    ActionList1 = new TActionList(this);
    if (ComMod)
        ActionList1->SetImages(ComMod->ImLAll);
    // Each caption is its hint too; every command is enabled as UpdateCommands decides for all.
    const auto row = [this](const char* id, TAction** bind, const QString& caption, int image,
                            std::function<void()> exec) {
        return TCommandDef{.Id = id,
                           .Bind = bind,
                           .Caption = caption,
                           .Execute = std::move(exec),
                           .Update = [this](TAction&) { UpdateCommands(); },
                           .Hint = caption,
                           .ImageIndex = image};
    };
    TCommandDef filterOn =
        row("ActFlterOn", &ActFlterOn, QStringLiteral("有効"), -1, [this] { ApplyFilter(); });
    // ApplyFilter reads the switch through FilterActive, so it relies on the check having been
    // flipped before Execute runs: checking it applies the filter, unchecking it brings the whole
    // result back.
    filterOn.AutoCheck = true;
    TCommandDef sibori =
        row("ActSibori", &ActSibori, QStringLiteral("絞り込み"), 162, [this] { ApplySibori(); });
    sibori.Hint = QStringLiteral("列名で一覧を絞り込む");
    sibori.AutoCheck = true;
    RegisterCommands(
        *ActionList1,
        {
            filterOn,
            row("ActFilteExec", &ActFilteExec, QStringLiteral("ﾘﾌﾚｯｼｭ"), 160, [this] { ApplyFilter(); }),
            row("ActAllShow", &ActAllShow, QStringLiteral("全表示"), 87, [this] { SetAllVisible(true); }),
            row("ActAllHide", &ActAllHide, QStringLiteral("全非表示"), 161, [this] { SetAllVisible(false); }),
            row("ActCustom", &ActCustom, QStringLiteral("ｶｽﾀﾑ"), 163, [this] { ShowFormFilter(); }),
            sibori,
        });

    AddCommands(ToolBar1, *ActionList1,
                {"ActFlterOn", "ActFilteExec", "ActAllShow", "ActAllHide", "ActCustom"});
    // This command has no image (index -1), so its button shows the caption alone.
    if (auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(ActFlterOn->Action())))
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    SpBtnSibori->setDefaultAction(CommandById(*ActionList1, QStringLiteral("ActSibori")).Action());
    SpBtnSibori->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// ---- per result -------------------------------------------------------------------------------

void TFrameFilterList::AttachClone() {
    // Both callers close the clone before they rebuild or load FieldClt and call this afterwards.
    // If FieldClt is closed the clone stays closed too, and FilterText and SortFields then return
    // empty text.
    FieldCltClone.Close();
    if (!FieldClt.Active())
        return;
    FieldCltClone.CloneCursor(FieldClt, true);
    // The clone keeps its own order and position, so walking it does not move the row the user is
    // on in the grid.
    FieldCltClone.SetIndexFieldNames(fnCOLUMN_NO);
}

void TFrameFilterList::SetFieldList_AfterOpen(TDataSet* inDataSet) {
    // A call that arrives during a fill is dropped; it would empty the table the outer call is
    // still filling.
    if (FDataSetting)
        return;
    struct TOld {
        QString Name;
        bool Visible, WhereCheck;
        QVariant WhereValue, OrderValue;
    };
    std::vector<TOld> olds;
    bool hadTable = false;
    GrvFilter->Columns().ClearSorting();
    FDataSetting = true;
    GrvFilter->BeginUpdate();
    // The grid lets go of the table while its rows are emptied and rebuilt; the normal end and the
    // error path both attach it again.
    FieldCltModel->SetDataSet(nullptr);
    try {
        if (FieldClt.Active()) {
            hadTable = true;
            // Settles an edit still open in the grid, so that a value just typed is among the
            // settings collected below.
            FieldClt.CheckBrowseMode();
            FieldCltClone.Close();
            // With the narrowing left on, the walk would miss the hidden rows and their settings
            // would be lost.
            FieldClt.SetFiltered(false);
            for (FieldClt.First(); !FieldClt.Eof(); FieldClt.Next())
                olds.push_back({FieldClt.FieldByName(fnCOLUMN_NAME)->AsString(),
                                FieldClt.FieldByName(fnVisible)->AsBoolean(),
                                FieldClt.FieldByName(fnWhereCheck)->AsBoolean(),
                                FieldClt.FieldByName(fnWhereValue)->Value(),
                                FieldClt.FieldByName(fnOrderValue)->Value()});
            FieldClt.EmptyDataSet();
        } else {
            CreateFieldTable();
            FieldClt.CreateDataSet();
        }
        FieldClt.SetIndexFieldNames(fnCOLUMN_NO);
        // The fill writes names, types and ticks, which SetupFields has locked.
        SetFieldsReadOnly(false);
        TCustomConnectionMod* conn = FParentFormDataSet ? FParentFormDataSet->ConnectionMod() : nullptr;
        if (inDataSet) {
            const TFields& fields = inDataSet->Fields();
            for (int i = 0; i < fields.Count(); ++i) {
                TField* f = fields[i];
                // The skipped field still uses up its index, so COLUMN_NO is the position in the
                // dataset and can have a gap: with index 0 skipped the rows are numbered 1, 2, 3.
                if (f->FieldName() == QLatin1String(MyDataSetModifiedFieldName))
                    continue;
                FieldClt.Append();
                FieldClt.FieldByName(fnCOLUMN_NO)->SetAsInteger(i);
                FieldClt.FieldByName(fnCOLUMN_NAME)->SetAsString(f->FieldName());
                // The logical name is looked up under the table name stored by
                // SetCuurentDBTableIndex, so the table has to be chosen before this runs. Without
                // a connection the name stays null.
                if (conn)
                    FieldClt.FieldByName(fnJAPANESE_COLUMN_NAME)
                        ->SetAsString(
                            conn->TableDef().GetJapaneseFieldName(FCuurentDBTableName, f->FieldName()));
                FieldClt.FieldByName(fnVisible)->SetAsBoolean(true);
                FieldClt.FieldByName(fnWhereCheck)->SetAsBoolean(false);
                FieldClt.FieldByName(fnFieldCltNeedQuote)->SetAsBoolean(NeedQuote(f->DataType()));
                QString typeName = FieldTypeName(f->DataType());
                if (f->IsFixedChar())
                    typeName += QStringLiteral("(FIX)");
                FieldClt.FieldByName(fnFieldTypeName)->SetAsString(typeName);
                // A size of 0 is left null, so the cell is blank where a length means nothing.
                if (f->Size() != 0)
                    FieldClt.FieldByName(fnSize)->SetAsInteger(f->Size());
                FieldClt.FieldByName(fnIs_Fixed)->SetAsBoolean(f->IsFixedChar());
                FieldClt.Post();
            }
        }
        // The user's settings follow their column by exact name.
        for (const TOld& o : olds) {
            // The comparison is case-sensitive. Settings of a column the new result lacks are
            // dropped, and a column that is new keeps the defaults written above: visible and not
            // ticked.
            bool found = false;
            for (FieldClt.First(); !FieldClt.Eof(); FieldClt.Next())
                if (FieldClt.FieldByName(fnCOLUMN_NAME)->AsString() == o.Name) {
                    found = true;
                    break;
                }
            if (!found)
                continue;
            FieldClt.Edit();
            FieldClt.FieldByName(fnVisible)->SetAsBoolean(o.Visible);
            FieldClt.FieldByName(fnWhereCheck)->SetAsBoolean(o.WhereCheck);
            // WhereValueChanged does nothing while FDataSetting is set. Otherwise this write would
            // tick the row again, and a value the user had deliberately left unticked would come
            // back as an active condition.
            FieldClt.FieldByName(fnWhereValue)->SetValue(o.WhereValue);
            if (o.OrderValue.isValid() && !o.OrderValue.isNull())
                FieldClt.FieldByName(fnOrderValue)->SetValue(o.OrderValue);
            FieldClt.Post();
        }
        SetFieldsReadOnly(true);
        AttachClone();
        // Narrowing returns only now: it hides rows that the search by name has to find, and it
        // reads the ticks that were just restored.
        ApplySiboriFilter();
        FieldClt.First();
    } catch (...) {
        // The lock, the model, the paint suspension and the flag are all put back before the error
        // goes on. A flag left set would make each later call return at its first test.
        SetFieldsReadOnly(true);
        FieldCltModel->SetDataSet(FieldClt.Active() ? &FieldClt : nullptr);
        GrvFilter->EndUpdate();
        FDataSetting = false;
        throw;
    }
    FieldCltModel->SetDataSet(&FieldClt);
    GrvFilter->EndUpdate();
    GrvFilter->SetTopRow(0);
    // A list built from a closed table starts with filtering off; one rebuilt from an open table
    // keeps the state of the switch.
    if (!hadTable)
        ActFlterOn->SetChecked(false);
    FDataSetting = false;
    UpdateCommands();
}

void TFrameFilterList::LoadFromStream(QIODevice& Stream) {
    // The model and the clone let go first, because loading replaces the rows they read.
    FieldCltModel->SetDataSet(nullptr);
    FieldCltClone.Close();
    // While this is set, SetFieldList_AfterOpen returns at once and changed values do not tick
    // their rows.
    FDataSetting = true;
    try {
        FieldClt.LoadFromStream(Stream);
    } catch (...) {
        FDataSetting = false;
        FieldCltModel->SetDataSet(FieldClt.Active() ? &FieldClt : nullptr);
        throw;
    }
    // A stored table from elsewhere must still be a filter list: the fields the list reads.
    for (const QString& n : {fnCOLUMN_NO, fnCOLUMN_NAME, fnVisible, fnWhereCheck, fnFieldCltNeedQuote,
                             fnWhereOperation, fnWhereValue, fnJAPANESE_COLUMN_NAME, fnOrderValue})
        if (!FieldClt.FindField(n)) {
            // A table without one of the needed fields is dropped whole, and fresh definitions
            // take its place. The list is then as it was after construction: closed, with no
            // dataset in the model and no clone, until the next fill or load succeeds.
            FieldClt.Close();
            CreateFieldTable();
            FDataSetting = false;
            UpdateCommands();
            throw Exception(QStringLiteral("フィルターの設定が読めません: 項目 %1 がありません").arg(n));
        }
    FieldClt.SetIndexFieldNames(fnCOLUMN_NO);
    AttachClone();
    ApplySiboriFilter();
    FieldClt.First();
    FieldCltModel->SetDataSet(&FieldClt);
    FDataSetting = false;
    UpdateCommands();
}

bool TFrameFilterList::SaveToStream(QIODevice& Stream) const {
    if (!FieldClt.Active())
        return false;
    // Settling a pending edit changes the table, hence the cast in a const method; a value still
    // being typed in the grid is stored along with the rest.
    const_cast<TMemTable&>(FieldClt).CheckBrowseMode();
    FieldClt.SaveToStream(Stream);
    return true;
}

void TFrameFilterList::CloseFieldTables() {
    FieldCltModel->SetDataSet(nullptr);
    FieldCltClone.Close();
    if (FieldClt.Active()) {
        // The edit is cancelled, not posted, since its row is about to go. The model and the clone
        // were detached above so that neither reads a table being emptied.
        FieldClt.Cancel();
        FieldClt.EmptyDataSet();
        FieldClt.Close();
    }
    UpdateCommands();
}

// ---- editing rows -----------------------------------------------------------------------------

void TFrameFilterList::FieldCltBeforeDelete(TDataSet&) {
    // The rows are the result's columns: a delete is refused without a word.
    throw EAbort();
}

// Keeps the tick in step with the value: entering one ticks the row and clearing it removes the
// tick. The row is already being edited when this runs, so nothing is posted here and the tick is
// saved by the same post as the value.
void TFrameFilterList::WhereValueChanged(TField& Sender) {
    if (FDataSetting)
        return;
    if (TField* check = Sender.DataSet()->FindField(fnWhereCheck)) {
        // The lock goes back to what it was, not simply to on, so code that had lifted it finds it
        // still lifted.
        const bool ro = check->ReadOnly();
        check->SetReadOnly(false);
        check->SetAsBoolean(!Sender.AsString().isEmpty());
        check->SetReadOnly(ro);
    }
}

QStringList TFrameFilterList::WherePickList() {
    if (!CommonMod || !FieldClt.Active() || FieldClt.IsEmpty())
        return {};
    // These are the values ApplyFilter has recorded for this column; a null answer becomes an
    // empty list.
    const QStringList* list =
        CommonMod->GetWhereHistoryPickList(FieldClt.FieldByName(fnCOLUMN_NAME)->AsString());
    return list ? *list : QStringList();
}

// The field is looked up by name on each call, so no pointer is kept that a reopened result could
// leave dangling. Null means that a link is missing: the form, a list row, an open result or a
// column of that name.
TField* TFrameFilterList::CurrentResultField() const {
    if (!FParentFormDataSet || !FieldClt.Active() || FieldClt.IsEmpty())
        return nullptr;
    TCustomDsMod* mod = FParentFormDataSet->DsMod();
    TDataSet* ds = mod ? mod->DataSet() : nullptr;
    return ds && ds->Active() ? ds->FindField(FieldClt.FieldByName(fnCOLUMN_NAME)->AsString()) : nullptr;
}

// Flips a locked field of the current row and posts it at once. FieldClt must already stand on the
// right row, as CellClick ensures through GotoViewRow. The lock comes back on both ways out, and a
// failed post is cancelled so the row does not stay in edit.
void TFrameFilterList::ToggleBoolean(const QString& fieldName) {
    if (!FieldClt.Active() || FieldClt.IsEmpty())
        return;
    TField* f = FieldClt.FieldByName(fieldName);
    FieldClt.Edit();
    f->SetReadOnly(false);
    try {
        f->SetAsBoolean(!f->AsBoolean());
        FieldClt.Post();
    } catch (...) {
        f->SetReadOnly(true);
        FieldClt.Cancel();
        throw;
    }
    f->SetReadOnly(true);
}

// Moves FieldClt to the record behind a view row. The list sorts its own rows, so a view row is no
// table position; it goes from view row to model row to row id to bookmark. False means nothing
// usable is there, and callers must then leave the table alone.
bool TFrameFilterList::GotoViewRow(int row) {
    if (row < 0 || row >= FieldCltControl->RowCount() || !FieldClt.Active())
        return false;
    const int modelRow = FieldCltControl->RowInfo(row).ModelRow;
    const TRowId id = FieldCltModel->RowIdAt(modelRow);
    if (modelRow < 0 || id == InvalidRowId)
        return false;
    FieldClt.CheckBrowseMode();
    const TBookmark at{id};
    // Settling the edit just before may have changed which rows the table shows, so the bookmark
    // is tested after it and not before.
    if (!FieldClt.BookmarkValid(at))
        return false;
    FieldClt.GotoBookmark(at);
    return true;
}

void TFrameFilterList::CellClick(int row, int column) {
    // GotoViewRow stands last because it moves FieldClt; a click outside the columns changes
    // nothing.
    if (column < 0 || column >= GrvFilter->Columns().ColumnCount() || !GotoViewRow(row))
        return;
    const QString field = GrvFilter->Columns().Column(column).FieldName;
    // The two check boxes post at once.
    if (field == fnWhereCheck || field == fnVisible)
        ToggleBoolean(field);
}

void TFrameFilterList::CellDblClick(int row, int column) {
    if (column < 0 || column >= GrvFilter->Columns().ColumnCount() || !FParentFormDataSet ||
        !GotoViewRow(row))
        return;
    const QString field = GrvFilter->Columns().Column(column).FieldName;
    if (field != fnCOLUMN_NAME && field != fnJAPANESE_COLUMN_NAME)
        return;
    // A double click on the logical name sends the physical one too, as that is the name the SQL
    // needs.
    const QString name = FieldClt.FieldByName(fnCOLUMN_NAME)->AsString();
    TCustomConnectionMod* conn = FParentFormDataSet->ConnectionMod();
    TConnectionInfo* info = conn ? conn->ConnectionInfo() : nullptr;
    FParentFormDataSet->AddTextToSQL(info ? info->AddKakoi(name) : name);
}

void TFrameFilterList::GridKeyDown(QKeyEvent* e, bool& handled) {
    // Outside a cell editor Enter applies the filter and Space flips the focused check box; inside
    // one both keys belong to the text being edited.
    if (GrvFilter->Editing())
        return;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        handled = true;
        ActFilteExec->Execute();
    } else if (e->key() == Qt::Key_Space && GrvFilter->FocusedColumn() >= 0) {
        const QString field = GrvFilter->Columns().Column(GrvFilter->FocusedColumn()).FieldName;
        if (field == fnWhereCheck || field == fnVisible) {
            handled = true;
            ToggleBoolean(field);
        }
    }
}

// Changes only the ticks in the list. The result's columns follow at the next ApplyFilter, and
// only while filtering is on.
void TFrameFilterList::SetAllVisible(bool inVisible) {
    if (!FieldClt.Active())
        return;
    FieldClt.CheckBrowseMode();
    const TBookmark at = FieldClt.GetBookmark();
    // The walk moves the current record row by row; with the controls disabled the grid does not
    // follow it, and the bookmark brings the user back afterwards.
    FieldClt.DisableControls();
    TField* f = FieldClt.FieldByName(fnVisible);
    f->SetReadOnly(false);
    try {
        // The rows the narrowing shows: FieldClt's own view.
        for (FieldClt.First(); !FieldClt.Eof(); FieldClt.Next()) {
            if (f->AsBoolean() == inVisible)
                continue;
            FieldClt.Edit();
            f->SetAsBoolean(inVisible);
            FieldClt.Post();
        }
    } catch (...) {
        f->SetReadOnly(true);
        FieldClt.Cancel();
        FieldClt.EnableControls();
        throw;
    }
    f->SetReadOnly(true);
    if (FieldClt.BookmarkValid(at))
        FieldClt.GotoBookmark(at);
    FieldClt.EnableControls();
}

// ---- narrowing --------------------------------------------------------------------------------

bool TFrameFilterList::NarrowAccepts(TDataSet& ds) const {
    // Reads the copy taken by ApplySiboriFilter and not the box itself, so an unchecked toggle
    // means no narrowing, whatever the box still holds.
    const QString text = FNarrowText.toUpper();
    if (text.isEmpty())
        return true;
    // A ticked row stays in the list whatever its name, so no condition is in force unseen. With
    // "date" typed, ORDER_DATE is shown, while PRICE is shown only if it is ticked or its logical
    // name contains the text.
    if (ds.FieldByName(fnWhereCheck)->AsBoolean())
        return true;
    return ds.FieldByName(fnCOLUMN_NAME)->AsString().toUpper().contains(text) ||
           ds.FieldByName(fnJAPANESE_COLUMN_NAME)->AsString().toUpper().contains(text);
}

void TFrameFilterList::ApplySiboriFilter() {
    FNarrowText = ActSibori->Checked() ? EditField->text() : QString();
    if (!FieldClt.Active())
        return;
    FieldClt.CheckBrowseMode();
    const bool on = !FNarrowText.isEmpty();
    // Off and staying off needs no work. On and staying on must go further, because the text may
    // have changed although the flag has not; the branch below then refreshes so that
    // NarrowAccepts is asked again for the rows.
    if (FieldClt.Filtered() == on && !on)
        return;
    GrvFilter->BeginUpdate();
    try {
        if (FieldClt.Filtered() && on)
            FieldClt.Refresh();
        else
            FieldClt.SetFiltered(on);
    } catch (...) {
        GrvFilter->EndUpdate();
        throw;
    }
    GrvFilter->EndUpdate();
}

void TFrameFilterList::ApplySibori() {
    ApplySiboriFilter();
}

void TFrameFilterList::EditFieldChanged(const QString& text) {
    // Typing switches the narrowing on and emptying the box switches it off. The direct call after
    // it is needed because from the second letter on the toggle no longer changes, while the text
    // does.
    ActSibori->SetChecked(!text.isEmpty());
    ApplySiboriFilter();
}

// ---- applying ---------------------------------------------------------------------------------

QString TFrameFilterList::FilterText() {
    // Builds one condition per ticked row, in column order. A ticked numeric PRICE with value 100
    // and no operator, followed by a ticked NAME without a value, gives "PRICE = 100" and on the
    // next line "AND NAME = NULL". With filtering off or nothing ticked the text is empty.
    if (!FilterActive() || !FieldCltClone.Active())
        return QString();
    // The rows are read through the clone, so an edit still open on FieldClt is settled first to
    // be included.
    FieldClt.CheckBrowseMode();
    QString text;
    bool first = true;
    for (FieldCltClone.First(); !FieldCltClone.Eof(); FieldCltClone.Next()) {
        if (!FieldCltClone.FieldByName(fnWhereCheck)->AsBoolean())
            continue;
        const QString name = FieldCltClone.FieldByName(fnCOLUMN_NAME)->AsString();
        const QString value = FieldCltClone.FieldByName(fnWhereValue)->AsString();
        QString line = first ? QString() : QStringLiteral("AND ");
        line += FilterListFieldName(name);
        // A ticked row without a value looks for nulls. Clearing a value removes the tick, so the
        // user gets here by ticking the box of an empty row.
        if (value.isEmpty()) {
            line += QStringLiteral(" = NULL");
        } else {
            const QString stored = FieldCltClone.FieldByName(fnWhereOperation)->AsString();
            QString op = QStringLiteral("=");
            if (!stored.trimmed().isEmpty()) {
                // Tested again here because the check on typed text does not cover a table that
                // came in through LoadFromStream, and the operator goes into the filter unquoted.
                op = NormalOperation(stored);
                if (op.isEmpty())
                    throw Exception(QStringLiteral("%1 の条件 \"%2\" は使えません。").arg(name, stored));
            }
            line += u' ' + op + u' ' +
                    FilterListValue(value, FieldCltClone.FieldByName(fnFieldCltNeedQuote)->AsBoolean());
        }
        text += line + QStringLiteral("\r\n");
        first = false;
    }
    return text;
}

QString TFrameFilterList::SortFields() {
    if (!FilterActive() || !FieldCltClone.Active())
        return QString();
    FieldClt.CheckBrowseMode();
    struct TKey {
        int Order, No;
        QString Name;
    };
    std::vector<TKey> keys;
    for (FieldCltClone.First(); !FieldCltClone.Eof(); FieldCltClone.Next()) {
        // An empty order reads as 0 and leaves the column out. The tick plays no part, so a column
        // can sort the result without filtering it.
        const int order = FieldCltClone.FieldByName(fnOrderValue)->AsInteger();
        if (order != 0)
            keys.push_back({order, FieldCltClone.FieldByName(fnCOLUMN_NO)->AsInteger(),
                            FieldCltClone.FieldByName(fnCOLUMN_NAME)->AsString()});
    }
    // Equal order numbers fall back to the column position: A with 2, B with 1 and C with 2, in
    // that column order, give "B,A,C".
    std::stable_sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
        return a.Order != b.Order ? a.Order < b.Order : a.No < b.No;
    });
    QStringList names;
    for (const TKey& k : keys)
        names << k.Name;
    return names.join(u',');
}

bool TFrameFilterList::FilterActive() const {
    return ActFlterOn && ActFlterOn->Checked();
}

void TFrameFilterList::SetFilterActive(bool v) {
    ActFlterOn->SetChecked(v);
}

// Applies the list to the result: filter and sort first, then the record count, the column
// visibility and the value history. An error in the first step is thrown on, so the later ones run
// only for a filter that was accepted.
void TFrameFilterList::ApplyFilter() {
    if (FieldClt.Active())
        FieldClt.CheckBrowseMode();
    TCustomDsMod* mod = FParentFormDataSet ? FParentFormDataSet->DsMod() : nullptr;
    const bool active = FilterActive();
    if (mod) {
        try {
            if (active) {
                const QString filter = FilterText();
                const QString sort = SortFields();
                // Filtering is off while the sort and the text change and goes back on last, so
                // the old condition is not evaluated against half-changed settings.
                mod->SetFiltered(false);
                mod->SetSortFields(sort);
                mod->SetFilter(filter);
                mod->SetFiltered(true);
            } else {
                // Switching the filter off also drops the sort order that came from the list.
                mod->SetFiltered(false);
                mod->SetSortFields(QString());
            }
        } catch (...) {
            // The result stays whole and says so: filtering off, "有効" unchecked, the rows keep
            // their text for correction.
            try {
                mod->SetFiltered(false);
                mod->SetFilter(QString());
            } catch (...) {
                // The filter's own error is the one to report; the check box below shows filtering off.
            }
            ActFlterOn->SetChecked(false);
            UpdateCommands();
            throw;
        }
    }
    if (OnStatusChange) {
        TDataSet* ds = mod ? mod->DataSet() : nullptr;
        // Counted after the filter has been set; without an open result the text is empty, so an
        // old count does not linger.
        OnStatusChange(this, ds && ds->Active() ? QStringLiteral("%1 レコード").arg(mod->RecordCount())
                                                : QString());
    }
    if (FParentFormDataSet && FieldCltClone.Active()) {
        // With filtering off each listed column is shown again, whatever its tick. The flags must
        // all be set before the grid and the record view are told to read them, and the clone is
        // walked so that narrowed-out columns are included.
        for (FieldCltClone.First(); !FieldCltClone.Eof(); FieldCltClone.Next())
            FParentFormDataSet->SetFieldVisible(FieldCltClone.FieldByName(fnCOLUMN_NAME)->AsString(),
                                                active ? FieldCltClone.FieldByName(fnVisible)->AsBoolean()
                                                       : true);
        if (TFrameDBGrid* grid = FParentFormDataSet->FilterListGridFrame())
            grid->ApplyFiledVisible();
        // The record view lists the visible fields: it rebuilds its lines, so a hidden column
        // leaves it as it leaves the grid.
        if (TFrameValueList* values = FParentFormDataSet->FilterListValueList())
            values->AfterOpen(false);
    }
    // Feeds the choices of WherePickList. A value the filter rejected never gets here, but values
    // of unticked rows are recorded too.
    if (CommonMod && FieldCltClone.Active())
        for (FieldCltClone.First(); !FieldCltClone.Eof(); FieldCltClone.Next()) {
            const QString value = FieldCltClone.FieldByName(fnWhereValue)->AsString();
            if (!value.isEmpty())
                CommonMod->AddWhereHistory(FieldCltClone.FieldByName(fnCOLUMN_NAME)->AsString(), value);
        }
    UpdateCommands();
}

void TFrameFilterList::ShowFormFilter() {
    // Made on first use and then kept. It has no parent widget, so the frame owns it through
    // FFormFilter and closes it in the destructor.
    if (!FFormFilter)
        FFormFilter = std::make_unique<TFormFilter>(nullptr);
    FFormFilter->SetDatMod(FDatMod);
    FFormFilter->SetFormDataSet(FParentFormDataSet);
    FFormFilter->SetFromMode(TFromMode::fmFilter);
    // Empty while filtering is off. An unusable operator raises here, before this call shows the
    // window.
    FFormFilter->SetText(FilterText());
    FFormFilter->setWindowTitle((FParentFormDataSet ? FParentFormDataSet->Caption() : QString()) +
                                QStringLiteral(": ") + QStringLiteral("フィルター"));
    FFormFilter->SetFont();
    FFormFilter->show();
    FFormFilter->raise();
}

// ---- properties -------------------------------------------------------------------------------

void TFrameFilterList::SetUseJapaneseDef(bool Value) {
    FUseJapaneseDef = Value;
    TGridColumnSet& cs = GrvFilter->Columns();
    const int c = cs.IndexOfField(fnJAPANESE_COLUMN_NAME);
    if (c >= 0 && cs.Column(c).Visible != Value) {
        cs.Column(c).Visible = Value;
        cs.Changed();
    }
}

void TFrameFilterList::SetCuurentDBTableIndex(int Value) {
    // On return either the index and the name both stand for a listed table, or the index is -1
    // and the name is empty. The name is copied now, so a later change to the connection's table
    // list does not reach it.
    FCuurentDBTableIndex = Value;
    if (Value == -1) {
        FCuurentDBTableName.clear();
        return;
    }
    // The data module's connection takes precedence, and the form's is used only when there is
    // none.
    TCustomConnectionMod* conn = FDatMod ? FDatMod->GetConnectionMod() : nullptr;
    if (!conn && FParentFormDataSet)
        conn = FParentFormDataSet->ConnectionMod();
    // The table's own name (the logical names are looked up by it), not its quoted SQL form; an
    // index the list does not hold names no table.
    if (!conn || Value < 0 || Value >= int(conn->DBTableList().size())) {
        FCuurentDBTableIndex = -1;
        FCuurentDBTableName.clear();
        return;
    }
    FCuurentDBTableName = conn->DBTableList()[size_t(Value)].TableName;
}

// Buttons follow the application font, the narrowing box and the list follow the grid font, and
// the filter window is told to renew its own if it has been created.
void TFrameFilterList::SetFont() {
    const QFont app = FontOfValues(ApplicationSettei.Font);
    QFrame::setFont(app);
    ToolBar1->setFont(app);
    const QFont grid = FontOfValues(SimpleGridSettei.Font);
    EditField->setFont(grid);
    GrvFilter->setFont(grid);
    if (FFormFilter)
        FFormFilter->SetFont();
}

void TFrameFilterList::ApplySkin() {
    GrvFilter->SetGridPalette(TcxGridControl::SkinGridPalette());
}

void TFrameFilterList::UpdateCommands() {
    // Serves as the update handler of each command besides being called after fills, so it must
    // only read state and not move a cursor or post an edit. Refresh depends on an open result;
    // the other commands set here depend on rows in the list.
    const bool rows = FieldClt.Active() && !FieldClt.IsEmpty();
    ActFlterOn->SetEnabled(rows);
    ActAllShow->SetEnabled(rows);
    ActAllHide->SetEnabled(rows);
    ActCustom->SetEnabled(rows);
    TCustomDsMod* mod = FParentFormDataSet ? FParentFormDataSet->DsMod() : nullptr;
    TDataSet* ds = mod ? mod->DataSet() : nullptr;
    ActFilteExec->SetEnabled(ds && ds->Active());
}

bool TFrameFilterList::eventFilter(QObject* watched, QEvent* event) {
    return QFrame::eventFilter(watched, event);
}
