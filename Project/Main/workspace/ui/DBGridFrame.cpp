/*
 * Shows a page's result set in three interchangeable views: a banded grid in grid mode, a banded
 * grid with grouping and sums, and a card view. Each view has its own chain, in which the page's
 * dataset feeds a model, the model feeds a controller and the view draws the controller's rows. A
 * chain is bound to the dataset when its view is shown, so after a switch several can be bound at
 * once. BeforeClose unbinds the views and leaves them locked; AfterClose or AfterOpen releases
 * those locks. Exports walk the active controller's rows, while paste and cut write to the dataset
 * itself and find its rows through bookmarks.
 */
#include "Project/Main/workspace/ui/DBGridFrame.h"

#include <QScopeGuard>

#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/ui/DBGridPaste.h"

#include "Platform/Core/DateUtils.h"
#include "Platform/Core/Exception.h"
#include "Platform/Core/FormatSettings.h"
#include "Platform/Core/SafeFile.h"
#include "Platform/Data/DataSet.h"
#include "Platform/Grid/GridDisplayText.h"
#include "Platform/Grid/GridLayout.h"
#include "Platform/Grid/GridStyles.h"
#include "Platform/Grid/GridTextExport.h"
#include "Platform/Ui/WaitCursor.h"
#include "Platform/Workbook/WorkbookWriter.h"
#include "Project/Tools/CsvExport.h"
#include "Project/Tools/ExcelExport_New.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The comma list of the width setting: commas and blanks separate items, double quotes group.
QStringList SplitCommaText(const QString& text) {
    // Separators with nothing collected between them add no item, so the text 60, 80,,100 gives
    // the three items 60, 80 and 100. The any flag tells an item that was quoted but empty from no
    // item at all.
    QStringList items;
    QString item;
    bool quoted = false, any = false;
    for (QChar c : text) {
        if (c == u'"') {
            // The quote character itself is not stored. It marks the item as present, so a pair of
            // quotes with nothing inside still yields an empty item.
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == u',' || c == u' ')) {
            // The blank after a comma arrives here with nothing collected, which is why a comma
            // followed by a blank separates once and not twice.
            if (any || !item.isEmpty())
                items << item;
            item.clear();
            any = false;
        } else {
            item += c;
            any = true;
        }
    }
    // The last item has no separator after it, and an unclosed quote also ends here, so both are
    // collected after the loop.
    if (any || !item.isEmpty())
        items << item;
    return items;
}

// A null field counts as not numeric, which lets callers pass the result of FindField without
// testing it. Auto-increment fields are added by hand to what IsNumericFieldType reports.
bool IsNumericField(const TField* f) {
    return f && (IsNumericFieldType(f->DataType()) || f->DataType() == TFieldType::ftAutoInc);
}

QString HtmlEscaped(const QString& s) {
    return s.toHtmlEscaped();
}

} // namespace

// The chain of one view mode. The model and controller are owned here, but View belongs to the
// frame, whose destructor deletes it before these states go.
struct TFrameDBGrid::TViewState {
    TGrvMode Mode = TGrvMode::gmSpeed;
    std::unique_ptr<TDataSetModel> Model;
    std::unique_ptr<TGridDataController> Controller;
    QWidget* View = nullptr;
    // True while the next BindView should throw the columns away and build them from the fields.
    // It stays true after a bind that produced no columns.
    bool NeedCreate = true;
    // The column index handed to the cell drawing as the modified flag; -1 while the view has no
    // such column.
    int ModifiedIndex = -1;
    // Primary key field names joined by semicolons; left empty for the grid mode view and for
    // pages that do not show a table.
    QString KeyFieldNames;
    TGridBandedTableView* Banded() const { return qobject_cast<TGridBandedTableView*>(View); }
    TGridCardView* Card() const { return qobject_cast<TGridCardView*>(View); }
    // Needs View to be set already, because a view that is not banded is taken to be the card view
    // without a further test.
    TGridColumnSet& Columns() const { return Banded() ? Banded()->Columns() : Card()->Columns(); }
};

// CreateComponents comes first because SetFont, ApplySkin and the active view all use the views it
// makes.
TFrameDBGrid::TFrameDBGrid(QWidget* AOwner) : QFrame(AOwner) {
    CreateComponents();
    CreateActions();
    CreateMenus();
    FMessages.On(WM_SETBLOBPROPERTIES,
                 [this](TMessage& m) { TcxGridControl::OnBlobPropertiesMessage(m, this); });
    SetFont();
    ApplySkin();
    FActiveCxGridView = cxGTVSpeed;
    UpdateCommands();
    // Options take effect in grids already open, not only in those opened afterwards.
    if (ComMod)
        connect(ComMod, &TComMod::StyleSheetsChanged, this, [this] { StyleSheetsChanged(); });
    // The callback captures this frame, so the subscription number is kept for the destructor. The
    // ComMod connection above needs no such care, since Qt drops it together with its context
    // object.
    FFormatSubscription = SubscribeFormatSettingsChanged([this] { FormatSettingsChanged(); });
}

// The format callback is removed first so that it can't reach a half-destroyed frame. The views
// are deleted by hand because as child widgets they would otherwise live until the QWidget base
// destructor, after the members holding their models and controllers were gone.
TFrameDBGrid::~TFrameDBGrid() {
    if (FFormatSubscription >= 0)
        UnsubscribeFormatSettingsChanged(FFormatSubscription);
    FHitVeiwInfo = TGridHitInfo();
    // The views go before the models and controllers they read.
    delete cxGTVSpeed;
    delete cxGTVSyukei;
    delete cxGTVCard;
}

// The message table sees an event first, and what it does not handle goes on to QFrame.
bool TFrameDBGrid::event(QEvent* e) {
    return FMessages.Dispatch(e) || QFrame::event(e);
}

// ---- form definition --------------------------------------------------------------------------

void TFrameDBGrid::CreateComponents() {
    // Order matters here: first the three chains, then the views, then options and find panels,
    // and at the end the handlers, which look up the chain of their mode.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Builds one chain without its view, which is filled in once the view exists. The controller
    // keeps a pointer to the model, so both live in the same state.
    auto make = [&](TGrvMode mode, bool gridMode) {
        auto s = std::make_unique<TViewState>();
        s->Mode = mode;
        s->Model = std::make_unique<TDataSetModel>();
        s->Controller = std::make_unique<TGridDataController>(s->Model.get());
        s->Controller->SetGridMode(gridMode);
        // Errors from the model end in a message box instead of an exception. The handler captures
        // nothing and so does not depend on the frame's lifetime.
        s->Model->OnError = [](const QString& message) {
            MyMessageDlg(message, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        };
        return s;
    };
    // Only this view runs in grid mode. The other two work on loaded rows, which their grouping,
    // sums and find panels build on.
    FSpeed = make(TGrvMode::gmSpeed, true);
    FSyukei = make(TGrvMode::gmSyukei, false);
    FCard = make(TGrvMode::gmCard, false);

    cxGTVSpeed = new TGridBandedTableView(this);
    cxGTVSpeed->setObjectName(QStringLiteral("cxGTVSpeed"));
    cxGTVSyukei = new TGridBandedTableView(this);
    cxGTVSyukei->setObjectName(QStringLiteral("cxGTVSyukei"));
    cxGTVCard = new TGridCardView(this);
    cxGTVCard->setObjectName(QStringLiteral("cxGTVCard"));
    FSpeed->View = cxGTVSpeed;
    FSyukei->View = cxGTVSyukei;
    FCard->View = cxGTVCard;

    TGridViewOptions speed;
    speed.Navigator = true;
    speed.TabCycles = true;
    speed.ImmediateEditor = false;
    speed.Appending = true;
    speed.Footer = false;
    speed.GroupByBox = false;
    speed.GroupFooters = TGridGroupFooters::gfVisibleWhenExpanded;
    speed.Indicator = true;
    speed.BandHeaders = false;
    speed.FixedBandSeparatorWidth = 1;
    speed.ColumnHeaderHints = false;
    speed.MultiSelect = true;
    cxGTVSpeed->SetOptions(speed);
    for (TGridNavigatorButton b :
         {TGridNavigatorButton::nbFirst, TGridNavigatorButton::nbPriorPage, TGridNavigatorButton::nbPrior,
          TGridNavigatorButton::nbNext, TGridNavigatorButton::nbNextPage, TGridNavigatorButton::nbLast,
          TGridNavigatorButton::nbInsert, TGridNavigatorButton::nbDelete, TGridNavigatorButton::nbEdit,
          TGridNavigatorButton::nbPost, TGridNavigatorButton::nbCancel, TGridNavigatorButton::nbSaveBookmark,
          TGridNavigatorButton::nbGotoBookmark})
        cxGTVSpeed->SetNavigatorButtonVisible(b, true);

    // Starts as a copy of the standard view's options, so a change made above reaches this view
    // too unless it is overridden below.
    TGridViewOptions syukei = speed;
    syukei.Navigator = false;
    syukei.GroupByBox = true;
    syukei.GroupFooters = TGridGroupFooters::gfAlwaysVisible;
    cxGTVSyukei->SetOptions(syukei);

    TGridViewOptions card;
    card.MultiSelect = true;
    cxGTVCard->SetOptions(card);
    cxGTVCard->SetCardAutoWidth(true);
    cxGTVCard->SetCardIndent(3);
    cxGTVCard->SetCellAutoHeight(true);
    cxGTVCard->SetCaptionAutoHeight(true);
    cxGTVCard->SetCaptionSeparator(QString());

    const QString findHint = QStringLiteral(
        "検索構文: 先頭に + で AND、先頭に - で除外、\"%\" と \"_\" はワイルドカード (例: 「ABC +123」)");
    // The two loaded views each get a find panel, working on their own controller; the standard
    // view has none. SetGridFilter drives both panels together.
    FindPanelSyukei = new TGridFindPanel(cxGTVSyukei);
    FindPanelSyukei->SetPlaceholderText(findHint);
    FindPanelSyukei->SetController(FSyukei->Controller.get());
    cxGTVSyukei->SetFindPanel(FindPanelSyukei);
    cxGTVSyukei->ShowFindPanel(false);
    FindPanelCard = new TGridFindPanel(cxGTVCard);
    FindPanelCard->SetPlaceholderText(findHint);
    FindPanelCard->SetController(FCard->Controller.get());
    cxGTVCard->SetFindPanel(FindPanelCard);
    cxGTVCard->ShowFindPanel(false);

    for (TViewState* s : {FSpeed.get(), FSyukei.get(), FCard.get()}) {
        if (s->Banded())
            s->Banded()->SetController(s->Controller.get());
        else
            s->Card()->SetController(s->Controller.get());
        layout->addWidget(s->View);
        // Every view starts hidden; the standard view is shown at the end, and later SwitchView
        // and AfterOpen decide which one is visible.
        s->View->hide();
        InstallDrawing(s->Mode, true);
    }
    TcxGridControl::SetDrawEvent(*cxGTVSpeed);
    TcxGridControl::SetDrawEvent(*cxGTVSyukei);
    // The standard view sorts through the result-set module.
    TcxGridControl::SetDataEvent(*cxGTVSpeed);
    cxGTVSpeed->OnSortingChanged = [this] { SortingChanged(); };
    for (TGridBandedTableView* v : {cxGTVSpeed, cxGTVSyukei}) {
        // A hidden view can still move its focus, for instance while it is bound to a dataset, so
        // only the active view may report a change of field.
        v->OnFocusedItemChanged = [this, v](int, int column) {
            if (v == FActiveCxGridView)
                FocusedItemChanged(column);
        };
        // Remembers the row left and the row entered. AfterClose and a view switch set both back
        // to -1, as row numbers mean nothing in another result or view.
        v->OnFocusedRecordChanged = [this](int prev, int row) {
            FOldSelectSimpleRecord = prev;
            FNewSelectSimpleRecord = row;
            FFocusedCellChanged = true;
        };
        v->OnContextPopup = [this, v](const TGridHitInfo& hit, QPoint global) {
            ContextPopup(v, hit, global);
        };
    }
    // The card view reports its own hit type. It is translated so that ContextPopup deals with one
    // type, and whatever was hit on a card counts as a cell.
    cxGTVCard->OnContextPopup = [this](const TGridCardHitInfo& hit, QPoint global) {
        TGridHitInfo h;
        h.Kind = hit.Kind == TGridCardHitKind::hkNone ? TGridHitKind::hkNone : TGridHitKind::hkCell;
        h.Row = hit.Row;
        h.Column = hit.Column;
        ContextPopup(cxGTVCard, h, global);
    };
    cxGTVSpeed->show();
}

// Turns the frame's own cell painting on or off for one view. Clearing the handlers hands painting
// back to the view, which SetGridFilter needs for the find highlighting.
void TFrameDBGrid::InstallDrawing(TGrvMode mode, bool on) {
    TViewState& s = StateOf(mode);
    if (TGridBandedTableView* v = s.Banded()) {
        if (!on) {
            v->OnCustomDrawCell = nullptr;
            return;
        }
        v->OnCustomDrawCell = [this, v, mode](QPainter& p, const TGridCellInfo& info, bool& done) {
            // The modified index is looked up at each paint instead of being captured, because
            // BindView changes it whenever the columns are set up again.
            TcxGridControl::DrawCell(*v, p, info, FShowNull, StateOf(mode).ModifiedIndex, done);
        };
    } else if (TGridCardView* c = s.Card()) {
        if (!on) {
            c->OnCustomDrawCell = nullptr;
            c->OnCustomDrawRowCaption = nullptr;
            return;
        }
        c->OnCustomDrawCell = [this, c](QPainter& p, const TGridCardCellInfo& info, bool& done) {
            TcxGridControl::DrawCell(*c, p, info, FShowNull, FCard->ModifiedIndex, done);
        };
        c->OnCustomDrawRowCaption = [](QPainter& p, TGridCardRowCaptionInfo& info, bool& done) {
            TcxGridControl::DrawCardRowCaption(p, info, done);
        };
    }
}

void TFrameDBGrid::SetFont() {
    const QFont font = FontOfValues(SimpleGridSettei.Font);
    cxGTVSpeed->setFont(font);
    cxGTVCard->setFont(font);
    // The grouping view takes the grid font only while a user style sheet is present; otherwise
    // its font is left as it was.
    if (ComMod && ComMod->UserStyleSheet())
        cxGTVSyukei->setFont(font);
}

void TFrameDBGrid::ApplySkin() {
    const TGridPalette palette = TcxGridControl::SkinGridPalette();
    cxGTVSpeed->SetGridPalette(palette);
    cxGTVSyukei->SetGridPalette(palette);
    cxGTVCard->SetGridPalette(palette);
    // The styles are filled into a fresh object, so nothing set by the former sheet survives a
    // change. The standard view takes the palette alone.
    TGridViewStyles styles;
    ApplyGridStyleSheet(ComMod ? ComMod->UserStyleSheet() : nullptr, styles);
    cxGTVSyukei->SetStyles(styles);
    TGridViewStyles card;
    ApplyGridStyleSheet(ComMod ? ComMod->CardValueStyle : nullptr, card);
    cxGTVCard->SetStyles(card);
}

// Palette, styles and fonts are re-applied first; then the key column headers are refreshed,
// because each of those columns holds its own copy of the style.
void TFrameDBGrid::StyleSheetsChanged() {
    ApplySkin();
    SetFont();
    if (!ComMod || !ComMod->StyleColHeadPrimaryKey)
        return;
    const TStyle& key = *ComMod->StyleColHeadPrimaryKey;
    for (TViewState* s : {FSpeed.get(), FSyukei.get(), FCard.get()}) {
        TGridColumnSet& columns = s->Columns();
        bool any = false;
        for (int i = 0; i < columns.ColumnCount(); ++i) {
            TGridColumn& col = columns.Column(i);
            // The copy has no link back to the sheet, so the key style is recognised by its name.
            // Columns with another header style are left alone.
            if (col.HeaderStyle && col.HeaderStyle->Name == key.Name) {
                col.HeaderStyle = key;
                any = true;
            }
        }
        // Views in which no header changed are spared the change notice.
        if (any)
            columns.Changed();
    }
}

// Brings new date, time and number patterns into grids that are already open, the hidden ones
// included as long as they are bound to an open dataset.
void TFrameDBGrid::FormatSettingsChanged() {
    for (TViewState* s : {FSpeed.get(), FSyukei.get(), FCard.get()}) {
        TDataSet* ds = s->Model ? s->Model->DataSet() : nullptr;
        // Without an open dataset there are no fields to take formats from. Such a view gets the
        // new settings when BindView sets up its columns.
        if (!ds || !ds->Active())
            continue;
        TGridColumnSet& columns = s->Columns();
        columns.BeginUpdate();
        for (int i = 0; i < columns.ColumnCount(); ++i) {
            TGridColumn& col = columns.Column(i);
            TField* f = col.FieldName.isEmpty() ? nullptr : ds->FindField(col.FieldName);
            TcxGridControl::ApplyFormats(col, f);
            // A longer date or time pattern must not leave its values cut off.
            const QString pattern = !col.Properties.DisplayFormat.isEmpty() ? col.Properties.DisplayFormat
                                    : col.Properties.Kind == TGridEditorKind::ekDate
                                        ? FormatSettings().ShortDateFormat
                                        : QString();
            // The width is measured on the current moment written in the pattern, plus twice the
            // scroll bar extent as room for the cell's margins and buttons.
            if (f && !pattern.isEmpty()) {
                // Measured in the grid font of the settings: the fonts are re-applied after the
                // formats when the options change.
                const int needed = QFontMetrics(FontOfValues(SimpleGridSettei.Font))
                                       .horizontalAdvance(FormatDateTime(pattern, Now())) +
                                   2 * QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
                // The width can grow here but not shrink: with 120 needed, a column of 80 becomes
                // 120 and one of 200 stays at 200, so a width the user has drawn wider is kept.
                col.Width = std::max(col.Width, needed);
            }
            // The sums have formats of their own and would keep the old look if only the cells
            // were changed.
            if (s->Mode == TGrvMode::gmSyukei && IsNumericField(f))
                col.FooterSummary.Format = col.GroupSummary.Format =
                    col.Properties.ThousandSeparator ? QStringLiteral("#,##0.##########") : QString();
        }
        columns.Changed();
        columns.EndUpdate();
        if (s->View)
            s->View->update();
    }
}

// ---- state -------------------------------------------------------------------------------------

TFrameDBGrid::TViewState& TFrameDBGrid::StateOf(TGrvMode mode) {
    // A mode that is neither gmSpeed nor gmSyukei yields the card state. The const overload below
    // must follow the same rule.
    return mode == TGrvMode::gmSpeed ? *FSpeed : mode == TGrvMode::gmSyukei ? *FSyukei : *FCard;
}
const TFrameDBGrid::TViewState& TFrameDBGrid::StateOf(TGrvMode mode) const {
    return mode == TGrvMode::gmSpeed ? *FSpeed : mode == TGrvMode::gmSyukei ? *FSyukei : *FCard;
}

int TFrameDBGrid::ModifiedIndex(TGrvMode mode) const {
    return StateOf(mode).ModifiedIndex;
}

// The module is asked from the page at each call and not cached, so a page that changes its module
// is followed at once. Without a page the result is null, and PageDataSet passes that null on.
TCustomDsMod* TFrameDBGrid::TargetDsMod() const {
    return FParentFormDataSet ? FParentFormDataSet->DsMod() : nullptr;
}

TDataSet* TFrameDBGrid::PageDataSet() const {
    TCustomDsMod* mod = TargetDsMod();
    return mod ? mod->DataSet() : nullptr;
}

// Null while the card view is active. Many commands use that to do nothing, since bands and column
// widths have no meaning for cards.
TGridBandedTableView* TFrameDBGrid::ActiveBanded() const {
    return qobject_cast<TGridBandedTableView*>(FActiveCxGridView);
}

TGridColumnSet* TFrameDBGrid::ActiveColumns() const {
    if (auto* b = ActiveBanded())
        return &b->Columns();
    if (auto* c = qobject_cast<TGridCardView*>(FActiveCxGridView))
        return &c->Columns();
    return nullptr;
}

TDataSetModel* TFrameDBGrid::ActiveModel() const {
    return StateOf(FGrvMode).Model.get();
}

// Compares with the page's present dataset, so a view still attached to a former dataset counts as
// not bound, and so does every view while the page has none.
bool TFrameDBGrid::ViewBound(TGrvMode mode) const {
    TDataSet* ds = PageDataSet();
    return ds && StateOf(mode).Model->DataSet() == ds;
}

void TFrameDBGrid::SetParentFormDataSet(IDBGridFramePage* Value) {
    FParentFormDataSet = Value;
    if (!Value) {
        UnbindView(TGrvMode::gmSpeed);
        UnbindView(TGrvMode::gmSyukei);
    }
    UpdateCommands();
}

// ---- binding ----------------------------------------------------------------------------------

void TFrameDBGrid::UnbindView(TGrvMode mode) {
    // Only the model lets go of the dataset; the columns stay, so a kept layout can be used again
    // by the next bind.
    StateOf(mode).Model->SetDataSet(nullptr);
}

// Attaches one view to the page's dataset and sets up its columns. Existing columns are discarded
// only when NeedCreate is set and inKeepSetting is false; otherwise the bind works on the layout
// already there.
void TFrameDBGrid::BindView(TGrvMode mode, bool inKeepSetting) {
    TViewState& s = StateOf(mode);
    TDataSet* ds = PageDataSet();
    // A view already on this dataset keeps its columns and widths untouched. To set it up again it
    // must be unbound first, as BeforeClose does.
    if (ds && s.Model->DataSet() == ds)
        return;
    // Reset before the early exits below, so that an index from the former columns can't mark a
    // wrong column.
    s.ModifiedIndex = -1;
    TGridColumnSet& columns = s.Columns();
    if (s.NeedCreate && !inKeepSetting) {
        if (s.Banded())
            columns.Reset();
        else
            columns.ClearColumns();
    }
    // With no dataset or a closed one the view is left unbound, and NeedCreate keeps its value so
    // that the next open still builds the columns.
    if (!ds || !ds->Active()) {
        s.Model->SetDataSet(nullptr);
        return;
    }
    // A failure while attaching is shown to the user and leaves the view unbound. It does not
    // reach the caller, so a view switch or an after-open still runs to its end.
    try {
        s.Model->SetDataSet(ds);
    } catch (const std::exception& e) {
        s.Model->SetDataSet(nullptr);
        ShowExceptionMessage(e);
        return;
    }
    // The columns are locked while they are built and formatted, and the change is announced once,
    // just before the lock ends.
    columns.BeginUpdate();
    if (TGridBandedTableView* v = s.Banded()) {
        v->CreateColumnsForFields();
        const QFontMetrics canvas(v->font());
        TcxGridControl::SetGridProperties(*v, &canvas, MemoAsText, s.ModifiedIndex);
    } else {
        TGridCardView* c = s.Card();
        c->CreateColumnsForFields();
        // The card view leaves hidden fields out; the modified flag still needs its column.
        const TField* flag = ds->FindField(QString::fromLatin1(GridModifiedFieldName));
        // Added only if the dataset has the flag field and the view has no column for it. The
        // column is invisible and kept out of the column chooser, so the user does not meet it.
        if (flag && columns.IndexOfField(flag->FieldName()) < 0) {
            TGridColumn hidden;
            hidden.FieldName = flag->FieldName();
            hidden.Visible = false;
            hidden.InChooser = false;
            columns.AddColumn(hidden);
        }
        TcxGridControl::SetGridProperties(*c, MemoAsText, s.ModifiedIndex);
    }
    // Once columns exist they are reused until AfterClose asks for new ones. A dataset without
    // displayable fields leaves the flag set.
    s.NeedCreate = columns.ColumnCount() == 0;
    for (int i = 0; i < columns.ColumnCount(); ++i) {
        TGridColumn& col = columns.Column(i);
        const TField* f = ds->FindField(col.FieldName);
        // Numeric columns of the grouping view get a sum in the footer and in the group footers;
        // the other two views get none.
        if (mode == TGrvMode::gmSyukei && IsNumericField(f)) {
            col.FooterSummary.Kind = TGridSummaryKind::skSum;
            col.GroupSummary.Kind = TGridSummaryKind::skSum;
            // Sums read as the cells do.
            if (col.Properties.ThousandSeparator)
                col.FooterSummary.Format = col.GroupSummary.Format = QStringLiteral("#,##0.##########");
        }
        // AutoWidth records the width as it stands after the set-up, so that ApplyAutoWidth can
        // return to it after fixed or defined widths were applied.
        if (s.Banded()) {
            col.Hint = col.FieldName;
            col.AutoWidth = col.Width;
        }
    }
    columns.Changed();
    columns.EndUpdate();
    // Runs last because it marks the headers of columns that must exist by now.
    ApplyPrimaryKeys(mode);
}

void TFrameDBGrid::ApplyPrimaryKeys(TGrvMode mode) {
    TViewState& s = StateOf(mode);
    // Cleared before the checks, so that an early return does not leave the keys of a former table
    // behind.
    s.KeyFieldNames.clear();
    TCustomDsMod* mod = TargetDsMod();
    // Keys are asked for by table name, so a page showing an SQL result or a file has none to
    // mark. The style comes from ComMod, without which nothing can be marked either.
    if (FSelectMode != TSelectMode::smTable || !mod || !mod->ConnectionMod() || !ComMod ||
        !ComMod->StyleColHeadPrimaryKey)
        return;
    TGridColumnSet& columns = s.Columns();
    QStringList keys;
    columns.BeginUpdate();
    for (int i = 0; i < columns.ColumnCount(); ++i) {
        TGridColumn& col = columns.Column(i);
        if (col.FieldName.isEmpty() ||
            !mod->ConnectionMod()->IsPrimaryKey(FCuurentDBTableName, col.FieldName))
            continue;
        col.HeaderStyle = *ComMod->StyleColHeadPrimaryKey;
        // Names are collected in column order; key columns ID and LINE_NO end up as ID;LINE_NO.
        keys << col.FieldName;
    }
    columns.Changed();
    columns.EndUpdate();
    // The loaded views identify rows by the key (grid mode reaches them by bookmark).
    if (mode != TGrvMode::gmSpeed)
        s.KeyFieldNames = keys.join(u';');
}

// Shows another view on the same dataset. Former views stay bound, so returning to one finds its
// columns as they were. With fromProperty the widths, remembered rows and commands are brought up
// to date as well.
void TFrameDBGrid::SwitchView(TGrvMode mode, bool fromProperty) {
    TDataSet* ds = PageDataSet();
    if (ds && ds->Active()) {
        try {
            // Posts a pending edit before the user leaves the view in which it was typed.
            ds->CheckBrowseMode();
        } catch (const std::exception&) {
            // A pending edit that cannot be posted stays pending; the switch goes on.
        }
    }
    // Must be read before BindView, which would make it true. Width rules are applied only to a
    // newly bound view, so widths changed by hand survive a switch away and back.
    const bool wasBound = ViewBound(mode);
    for (TViewState* s : {FSpeed.get(), FSyukei.get(), FCard.get()})
        s->View->hide();
    FGrvMode = mode;
    // Set before the bind, because the focus handlers compare against it to decide which view may
    // report.
    FActiveCxGridView = StateOf(mode).View;
    // The last hit holds row, column and band indexes of the view being left, which would point at
    // something else in the new one.
    FHitVeiwInfo = TGridHitInfo();
    BindView(mode, false);
    FActiveCxGridView->show();
    if (fromProperty) {
        // The card view has no column widths to set, and a view whose layout is fixed keeps its
        // own.
        if (mode != TGrvMode::gmCard && !wasBound) {
            const bool fixed = mode == TGrvMode::gmSpeed ? FcxGridFixSpeed : FcxGridFixSyukei;
            if (!fixed)
                ApplyWidthMode(StateOf(mode).Banded());
        }
        FOldSelectSimpleRecord = FNewSelectSimpleRecord = -1;
        UpdateCommands();
    }
}

void TFrameDBGrid::SetGrvMode(TGrvMode Value) {
    // Being in the requested mode is not enough to skip the work: after an unbind the same mode
    // must go through SwitchView again to attach the dataset.
    if (Value == FGrvMode && ViewBound(Value))
        return;
    SwitchView(Value, true);
}

// Drops the columns of each view unless that view's layout is marked as fixed.
void TFrameDBGrid::ClearItems() {
    if (!FcxGridFixSpeed)
        cxGTVSpeed->Columns().Reset();
    if (!FcxGridFixSyukei)
        cxGTVSyukei->Columns().Reset();
    if (!FcxGridFixCard)
        cxGTVCard->Columns().ClearColumns();
}

// Call before the dataset closes. The views are locked first and unbound second, so they do not
// redraw while their rows go away. The locks are left in place on purpose, until AfterClose or
// AfterOpen drains them.
void TFrameDBGrid::BeforeClose() {
    FHitVeiwInfo = TGridHitInfo();
    cxGTVSpeed->BeginUpdate();
    cxGTVSyukei->BeginUpdate();
    cxGTVCard->BeginUpdate();
    for (TGrvMode m : {TGrvMode::gmSpeed, TGrvMode::gmSyukei, TGrvMode::gmCard})
        UnbindView(m);
}

void TFrameDBGrid::AfterClose() {
    FOldSelectSimpleRecord = FNewSelectSimpleRecord = -1;
    cxGTVSpeed->ClearSelection();
    // A request to rebuild is never withdrawn here, only added. With a fixed layout that already
    // has columns this is false or false, so the columns live on into the next result.
    FSpeed->NeedCreate = FSpeed->NeedCreate || !FcxGridFixSpeed;
    FSyukei->NeedCreate = FSyukei->NeedCreate || !FcxGridFixSyukei;
    FCard->NeedCreate = FCard->NeedCreate || !FcxGridFixCard;
    for (TViewState* s : {FSpeed.get(), FSyukei.get(), FCard.get()})
        s->KeyFieldNames.clear();
    // Loops until the count is zero, because BeforeClose may have run more than once and left
    // several locks.
    while (cxGTVSpeed->Updating())
        cxGTVSpeed->EndUpdate();
    while (cxGTVSyukei->Updating())
        cxGTVSyukei->EndUpdate();
    while (cxGTVCard->Updating())
        cxGTVCard->EndUpdate();
}

void TFrameDBGrid::AfterOpen(TSelectMode inSelectMode, bool inKeepSetting) {
    // Stored first because BindView ends in ApplyPrimaryKeys, which reads the mode to decide
    // whether the page shows a table.
    FSelectMode = inSelectMode;
    cxGTVSpeed->BeginUpdate();
    cxGTVSyukei->BeginUpdate();
    cxGTVCard->BeginUpdate();
    // Releases the locks on every way out, including the exception SetDefineColWidth throws for a
    // bad width. It also drains locks that BeforeClose left behind when AfterClose was not called
    // in between.
    struct TEnd {
        TFrameDBGrid* F;
        ~TEnd() {
            while (F->cxGTVSpeed->Updating())
                F->cxGTVSpeed->EndUpdate();
            while (F->cxGTVSyukei->Updating())
                F->cxGTVSyukei->EndUpdate();
            while (F->cxGTVCard->Updating())
                F->cxGTVCard->EndUpdate();
        }
    } end{this};
    for (TViewState* s : {FSpeed.get(), FSyukei.get(), FCard.get()})
        s->View->hide();
    FActiveCxGridView = StateOf(FGrvMode).View;
    // Only the view of the current mode is bound now. The others are bound when the user switches
    // to them, which spares the loading of views nobody looks at.
    BindView(FGrvMode, inKeepSetting);
    FActiveCxGridView->show();
    // Widths are applied only if the bind succeeded and the user has not fixed the layout.
    if (!FcxGridFixSpeed && ViewBound(TGrvMode::gmSpeed))
        ApplyWidthMode(cxGTVSpeed);
    if (!FcxGridFixSyukei && ViewBound(TGrvMode::gmSyukei))
        ApplyWidthMode(cxGTVSyukei);
    UpdateCommands();
}

// While rows are still coming in, editing is off in the three views and header clicks do nothing
// in the two banded ones. The earlier settings are put back when the rows have arrived.
void TFrameDBGrid::SetRowsArriving(bool inArriving) {
    // This guard protects the saved settings: a second call with true would save the disabled
    // state as the earlier one, and editing would stay off for good.
    if (inArriving == FRowsArriving)
        return;
    FRowsArriving = inArriving;
    TGridBandedTableView* views[2] = {cxGTVSpeed, cxGTVSyukei};
    for (int i = 0; i < 2; ++i) {
        TGridBandedTableView* v = views[i];
        if (inArriving) {
            FEditingBefore[i] = v->Options().Editing;
            FHeaderClickBefore[i] = v->OnColumnHeaderClick;
            // A click on a header still ends here instead of in the view's own sort.
            v->OnColumnHeaderClick = [](int) {};
        } else {
            // The stored handler is put back and the copy cleared, so that nothing it captured is
            // held longer than needed.
            v->OnColumnHeaderClick = FHeaderClickBefore[i];
            FHeaderClickBefore[i] = nullptr;
        }
        const bool editing = inArriving ? false : FEditingBefore[i];
        ApplyOptions(v, [editing](TGridViewOptions& o) { o.Editing = editing; });
    }
    TGridViewOptions card = cxGTVCard->Options();
    if (inArriving)
        FCardEditingBefore = card.Editing;
    // Works on the full options read above, so whatever else was changed in them while rows
    // arrived is kept.
    card.Editing = inArriving ? false : FCardEditingBefore;
    cxGTVCard->SetOptions(card);
    UpdateCommands();
}

// ---- widths -----------------------------------------------------------------------------------

void TFrameDBGrid::ApplyWidthMode(TGridBandedTableView* view) {
    if (!view)
        return;
    switch (FColWidthMode) {
    case TColWidthMode::cmFix:
        SetFixColWidth(view);
        break;
    case TColWidthMode::cmDefine:
        SetDefineColWidth(view);
        break;
    // Nothing to do here, since a newly bound view already has its automatic widths.
    // SetColWidthMode calls ApplyAutoWidth itself to return to them from another mode.
    case TColWidthMode::cmAuto:
        break;
    }
}

void TFrameDBGrid::ApplyAutoWidth(TGridBandedTableView* view) {
    TGridColumnSet& columns = view->Columns();
    columns.BeginUpdate();
    // A negative AutoWidth means that no automatic width was recorded for the column, so its
    // present width stays.
    for (int i = 0; i < columns.ColumnCount(); ++i)
        if (columns.Column(i).AutoWidth >= 0)
            columns.Column(i).Width = columns.Column(i).AutoWidth;
    columns.Changed();
    columns.EndUpdate();
}

void TFrameDBGrid::SetColWidthMode(TColWidthMode Value) {
    FColWidthMode = Value;
    // Both banded views are set, the hidden one too, so that a switch of view does not show widths
    // of the former mode.
    for (TGridBandedTableView* v : {cxGTVSpeed, cxGTVSyukei}) {
        if (Value == TColWidthMode::cmAuto)
            ApplyAutoWidth(v);
        else
            ApplyWidthMode(v);
    }
    ActColWidthAuto->SetChecked(Value == TColWidthMode::cmAuto);
    ActColWidthFix->SetChecked(Value == TColWidthMode::cmFix);
    ActColWidthFixformat->SetChecked(Value == TColWidthMode::cmDefine);
}

void TFrameDBGrid::SetFixColWidth(TGridBandedTableView* inGridView) {
    if (!inGridView)
        return;
    const QFontMetrics fm(inGridView->font());
    // The setting counts characters: 10 with a digit 8 that is 7 pixels wide gives 70. A negative
    // setting is taken as 0.
    int w = fm.horizontalAdvance(QString(std::max(0, SimpleGridSettei.FixColWidth), u'8'));
    const int limit =
        cxGTVSpeed->viewport()->width() - QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A single column may not be wider than the visible area less a scroll bar: with 300 pixels
    // available, a width of 420 becomes 300. If the view is narrower than the scroll bar the limit
    // is negative, and the width is held at 1.
    if (w > limit)
        w = std::max(1, limit);
    TGridColumnSet& columns = inGridView->Columns();
    columns.BeginUpdate();
    for (int i = 0; i < columns.ColumnCount(); ++i)
        columns.Column(i).Width = w;
    columns.Changed();
    columns.EndUpdate();
}

void TFrameDBGrid::SetDefineColWidth(TGridBandedTableView* inGridView) {
    if (!inGridView)
        return;
    const QStringList items = SplitCommaText(SimpleGridSettei.DefineColWidthArray);
    TGridColumnSet& columns = inGridView->Columns();
    inGridView->BeginUpdate();
    columns.BeginUpdate();
    // The guard ends both locks when a bad item throws from the loop, in the reverse of the order
    // in which they were taken.
    struct TEnd {
        TGridBandedTableView* V;
        ~TEnd() {
            V->Columns().EndUpdate();
            V->EndUpdate();
        }
    } end{inGridView};
    // Stops at the shorter of the two lists: with 60,80 and three columns the first two are set
    // and the third keeps its width, while surplus items are ignored.
    for (int i = 0; i < items.size() && i < columns.ColumnCount(); ++i) {
        bool ok = false;
        // An item that is not a whole number, an empty quoted one included, raises EConvertError.
        // Columns before it have already been given their new widths.
        const int w = items.at(i).trimmed().toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' は有効な整数値ではありません。").arg(items.at(i)));
        // A column's own minimum wins over a smaller setting, zero and negative numbers included.
        columns.Column(i).Width = std::max(columns.Column(i).MinWidth, w);
    }
    columns.Changed();
}

// Writes the displayed columns' widths to the settings as a comma list such as 60,80,120. Returns
// false for the card view and whenever the settings file was not written.
bool TFrameDBGrid::SaveColWidth() {
    TGridBandedTableView* view = ActiveBanded();
    if (!view)
        return false;
    std::vector<int> widths;
    for (int c : view->Columns().DisplayColumns())
        widths.push_back(view->Columns().Column(c).Width);
    FDefineColWidthArray = widths;
    QStringList parts;
    for (int w : widths)
        parts << QString::number(w);
    try {
        // Thrown inside the try block so that missing settings are reported in the same way as a
        // failed save.
        if (!SettingInfo || SettingInfo->IXMLSetting().IsNull())
            throw Exception(QStringLiteral("設定ファイルが読み込まれていません。"));
        // The setting in memory changes before the file is saved, so the new widths count for this
        // session even if the save fails.
        SimpleGridSettei.DefineColWidthArray = parts.join(u',');
        SettingInfo->IXMLSetting().System().SimpleGrid().SetDefineColWidthArray(
            SimpleGridSettei.DefineColWidthArray);
        SettingInfo->SaveDocument();
        // A save that failed has said so and left the document modified.
        if (SettingInfo->IXMLSetting().OwnerDocument().Modified())
            return false;
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        return false;
    }
    return true;
}

// ---- views' options and operations ------------------------------------------------------------

void TFrameDBGrid::ApplyOptions(TGridBandedTableView* view,
                                const std::function<void(TGridViewOptions&)>& change) {
    if (!view)
        return;
    // Reads the whole set of options, lets the caller change some and writes the set back, so the
    // options not mentioned keep their values.
    TGridViewOptions o = view->Options();
    change(o);
    view->SetOptions(o);
}

void TFrameDBGrid::SetShowNull(bool Value) {
    FShowNull = Value;
    // The marker goes into the views' options in addition to FShowNull, which only the frame's own
    // painting reads. Both are needed because SetGridFilter can switch that painting off.
    const QString marker = Value ? QStringLiteral("<null>") : QString();
    ApplyOptions(cxGTVSpeed, [&](TGridViewOptions& o) { o.NullMarker = marker; });
    ApplyOptions(cxGTVSyukei, [&](TGridViewOptions& o) { o.NullMarker = marker; });
    TGridViewOptions c = cxGTVCard->Options();
    c.NullMarker = marker;
    cxGTVCard->SetOptions(c);
    cxGTVSpeed->viewport()->update();
    cxGTVSyukei->viewport()->update();
}

void TFrameDBGrid::ApplyFiledVisible() {
    TDataSet* ds = PageDataSet();
    if (!ds)
        return;
    for (TGridBandedTableView* v : {cxGTVSpeed, cxGTVSyukei}) {
        TGridColumnSet& columns = v->Columns();
        columns.BeginUpdate();
        // The standard view sorts through the module, so its sort marks are cleared together with
        // the change of visible columns; the grouping view keeps its sorting.
        if (v == cxGTVSpeed)
            columns.ClearSorting();
        // Columns without a field and fields marked as hidden are passed over, so that this does
        // not bring an internal column into view.
        for (int i = 0; i < columns.ColumnCount(); ++i)
            if (const TField* f = ds->FindField(columns.Column(i).FieldName); f && !f->Hidden())
                columns.Column(i).Visible = f->Visible();
        columns.Changed();
        columns.EndUpdate();
    }
}

void TFrameDBGrid::SelectColumn(TField* Sender) {
    if (Sender)
        SelectColumn(Sender->FieldName());
}

void TFrameDBGrid::SelectColumn(const QString& inFieldName) {
    TGridColumnSet* columns = ActiveColumns();
    // No active columns and an unknown field name both give -1, and the focus then stays where it
    // is.
    const int c = columns ? columns->IndexOfField(inFieldName) : -1;
    if (c < 0)
        return;
    if (TGridBandedTableView* v = ActiveBanded()) {
        // The lock joins focusing and scrolling into one repaint.
        v->BeginUpdate();
        v->SetFocusedColumn(c);
        v->MakeColumnVisible(c);
        v->EndUpdate();
    } else {
        cxGTVCard->SetFocusedColumn(c);
    }
}

void TFrameDBGrid::FocusedItemChanged(int column) {
    TGridColumnSet* columns = ActiveColumns();
    TDataSet* ds = PageDataSet();
    if (!columns || !ds || column < 0 || column >= columns->ColumnCount())
        return;
    TField* f = ds->FindField(columns->Column(column).FieldName);
    // Moving between rows within one column ends here, so OnFieldEnter is called for a change of
    // field and not for each cell.
    if (!f || f->FieldName() == FCurrFieldName)
        return;
    // Stored before the callback, so a handler that causes another focus change on the same field
    // does not call itself again.
    FCurrFieldName = f->FieldName();
    if (OnFieldEnter)
        OnFieldEnter(f);
}

// Turns the active view's selection into record bookmarks, which stay valid when rows move while
// row numbers do not.
std::vector<TBookmark> TFrameDBGrid::SelectedBookmarks() const {
    std::vector<TBookmark> marks;
    const TViewState& s = StateOf(FGrvMode);
    std::vector<int> rows;
    if (TGridBandedTableView* v = s.Banded()) {
        rows = v->SelectedRows();
    } else {
        rows = s.Card()->SelectedRows();
        // A card with the focus counts as selected if nothing else is. The banded views have no
        // such fallback.
        if (rows.empty() && s.Card()->FocusedRow() >= 0)
            rows.push_back(s.Card()->FocusedRow());
    }
    for (int r : rows) {
        // A view row with no model row behind it, such as a group row, has no record and is left
        // out.
        const int m = s.Controller->ModelRow(r);
        if (m >= 0)
            marks.push_back(TBookmark{s.Model->RowIdAt(m)});
    }
    return marks;
}

// Calls inAction once per selected record, with the dataset placed on it, the total and the
// record's position. Without a selection it is called once with 0 and 0 on the current record, and
// the action must be ready for that.
void TFrameDBGrid::GridSelectionAction(const TGridSelectionProc& inAction) {
    TDataSet* ds = PageDataSet();
    if (!ds || !inAction)
        return;
    const TViewState& s = StateOf(FGrvMode);
    int selected = 0;
    if (TGridBandedTableView* v = s.Banded())
        selected = int(v->Selection().Count());
    else
        selected = int(s.Card()->SelectedRows().size());
    if (selected == 0) {
        inAction(0, 0, ds);
        return;
    }
    // Collected before the dataset moves, since placing it on a record can change the view's focus
    // and selection.
    const std::vector<TBookmark> marks = SelectedBookmarks();
    for (int i = 0; i < int(marks.size()); ++i) {
        // A record removed meanwhile, perhaps by the action itself, is skipped but still counted
        // in the total: with three marks and the second gone, the calls are 3,0 and 3,2.
        if (!ds->BookmarkValid(marks[size_t(i)]))
            continue;
        ds->GotoBookmark(marks[size_t(i)]);
        inAction(int(marks.size()), i, ds);
    }
}

void TFrameDBGrid::DoSelectExecute(int, int) {
    const TWaitCursor wait;
    if (TGridBandedTableView* v = ActiveBanded()) {
        // Selecting everything needs multiple selection, so it is switched on first and stays on.
        ApplyOptions(v, [](TGridViewOptions& o) { o.MultiSelect = true; });
        v->SelectAll();
    } else {
        cxGTVCard->SelectAll();
    }
}

// Switches the find panels of both loaded views together, so the state is the same whichever is
// shown. inFilter chooses between the filter and the search command; it is not read when inOn is
// false.
void TFrameDBGrid::SetGridFilter(bool inOn, bool inFilter) {
    if (inOn) {
        FindPanelSyukei->SetFilter(inFilter);
        FindPanelCard->SetFilter(inFilter);
        ActFilter->SetChecked(inFilter);
        ActSearch->SetChecked(!inFilter);
        cxGTVSyukei->ShowFindPanel(true);
        cxGTVCard->ShowFindPanel(true);
        // The find highlighting is the views' own painting.
        InstallDrawing(TGrvMode::gmSyukei, false);
        InstallDrawing(TGrvMode::gmCard, false);
    } else {
        ActFilter->SetChecked(false);
        ActSearch->SetChecked(false);
        // The texts are emptied before the panels are hidden, because a filter left in a hidden
        // panel would hold rows back with nothing on screen to explain it.
        FindPanelSyukei->SetText(QString());
        FindPanelCard->SetText(QString());
        cxGTVSyukei->ShowFindPanel(false);
        cxGTVCard->ShowFindPanel(false);
        // Brings back the frame's own painting, which was removed while the panels were open.
        InstallDrawing(TGrvMode::gmSyukei, true);
        InstallDrawing(TGrvMode::gmCard, true);
    }
}

void TFrameDBGrid::SetRectMode(bool on) {
    FRectMode = on;
    for (TGridBandedTableView* v : {cxGTVSpeed, cxGTVSyukei}) {
        // A selection of whole rows and one of cells do not fit each other, so the old one is
        // dropped before the mode changes.
        v->ClearSelection();
        ApplyOptions(v, [on](TGridViewOptions& o) {
            o.CellMultiSelect = on;
            o.MultiSelect = true;
        });
    }
    ActRectSelect->SetChecked(on);
    UpdateCommands();
}

// Sorting in the standard view is done by the result-set module: the view's sort marks are turned
// into a list and passed on. If the helper returns false, the module is not called.
void TFrameDBGrid::SortingChanged() {
    TSortList list;
    if (!TcxGridControl::GrvDataControllerSortingChanged(*cxGTVSpeed, list))
        return;
    if (TCustomDsMod* mod = TargetDsMod())
        mod->SortColumn(list);
}

// ---- fixed columns and bands ------------------------------------------------------------------

bool HasVisibleFixedBand(const TGridColumnSet& columns, TGridFixedKind side) {
    // A fixed band counts only if it is visible and has columns, so an empty band left over on
    // that side does not make the columns appear fixed.
    for (int b = 0; b < columns.BandCount(); ++b)
        if (columns.Band(b).Fixed == side && columns.Band(b).Visible && !columns.BandColumns(b).empty())
            return true;
    return false;
}

void TFrameDBGrid::ToggleFixedColumns(TGridBandedTableView* view, TGridFixedKind side) {
    if (!view)
        return;
    // The command is a toggle: it fixes when nothing is visibly fixed on that side and releases
    // otherwise.
    const bool on = !HasVisibleFixedBand(view->Columns(), side);
    // The column under the last context click comes first, and the focused column serves when the
    // click was not on one.
    int column = FHitVeiwInfo.Column;
    if (column < 0)
        column = view->FocusedColumn();
    // Fixing needs a column to start from; releasing does not and goes on even with -1.
    if (on && column < 0)
        return;
    view->SetFixedColumns(column, side, on);
}

void TFrameDBGrid::BandAdd() {
    TGridBandedTableView* v = ActiveBanded();
    if (!v)
        return;
    QString caption;
    if (!MyInputQuery(QStringLiteral("Create band"), QStringLiteral("Specify a caption of the band"),
                      caption))
        return;
    // A band caption must be new when the band is added. A duplicate is refused with a warning and
    // the columns stay as they are.
    if (v->Columns().IndexOfBandCaption(caption) >= 0) {
        MyMessageDlg(QStringLiteral("Band with this caption already exists"), TMsgDlgType::mtWarning,
                     {TMsgDlgBtn::mbOK});
        return;
    }
    v->AddBand(caption);
}

void TFrameDBGrid::BandRename() {
    TGridBandedTableView* v = ActiveBanded();
    const int band = FHitVeiwInfo.Band;
    // The band comes from the last context click, which may be out of date when the command runs,
    // so both the kind of hit and the range are checked before the index is used.
    if (!v || FHitVeiwInfo.Kind != TGridHitKind::hkBandHeader || band < 0 || band >= v->Columns().BandCount())
        return;
    QString caption = v->Columns().Band(band).Caption;
    if (!MyInputQuery(QStringLiteral("バンド名変更"), QStringLiteral("バンド名を指定してください。"),
                      caption))
        return;
    v->Columns().Band(band).Caption = caption;
    v->Columns().Changed();
}

void TFrameDBGrid::BandFixed(TGridFixedKind side) {
    TGridBandedTableView* v = ActiveBanded();
    const int band = FHitVeiwInfo.Band;
    if (!v || FHitVeiwInfo.Kind != TGridHitKind::hkBandHeader || band < 0 || band >= v->Columns().BandCount())
        return;
    TGridBand& b = v->Columns().Band(band);
    // Choosing the side a band is already fixed to releases it, while choosing the other side
    // moves it there.
    b.Fixed = b.Fixed == side ? TGridFixedKind::fkNone : side;
    v->Columns().Changed();
}

void TFrameDBGrid::BandDelete() {
    TGridBandedTableView* v = ActiveBanded();
    const int band = FHitVeiwInfo.Band;
    if (!v || FHitVeiwInfo.Kind != TGridHitKind::hkBandHeader || band < 0)
        return;
    // The columns need a band to live in, so the last one has to stay.
    if (v->Columns().BandCount() <= 1) {
        MyMessageDlg(QStringLiteral("最後のバンドは削除できません。"), TMsgDlgType::mtInformation,
                     {TMsgDlgBtn::mbOK});
        return;
    }
    v->Columns().RemoveBand(band);
    // Removing a band shifts the numbers of those after it, so the stored hit is forgotten and a
    // repeated command can't strike the wrong band.
    FHitVeiwInfo = TGridHitInfo();
}

void TFrameDBGrid::OffBindExecute() {
    const TWaitCursor wait;
    // The caption names what the next click will do: it reads as connect while the view is
    // detached and as disconnect while it is attached.
    if (!FOffBind) {
        UnbindView(FGrvMode);
        FOffBind = true;
        ActOffBind->SetCaption(QStringLiteral("接続"));
    } else {
        FOffBind = false;
        ActOffBind->SetCaption(QStringLiteral("切断"));
        // The mode stays the same, but the view is unbound by now, so SwitchView attaches it again
        // and applies the width mode as for a new view.
        SwitchView(FGrvMode, true);
    }
}

// ---- layouts ----------------------------------------------------------------------------------

QString TFrameDBGrid::DefaultViewInfoFileName() const {
    // An SQL page whose tab is named Orders gives Orders.ini, but a tab named Table or SQL1 says
    // nothing about the contents, so the page caption is used. A file page showing list.csv gives
    // list.csv.ini.
    QString name;
    if (FParentFormDataSet) {
        name = FParentFormDataSet->Caption();
        if (FParentFormDataSet->SelectMode() == TSelectMode::smSQL) {
            const QString tab = FParentFormDataSet->CurrentSqlTabCaption();
            static const QRegularExpression sqlN(QStringLiteral("^SQL\\d+$"));
            if (!tab.isEmpty() && tab != QLatin1String("Table") && !sqlN.match(tab).hasMatch())
                name = tab;
        } else if (FParentFormDataSet->SelectMode() == TSelectMode::smFile) {
            name = QFileInfo(FParentFormDataSet->FileName()).fileName();
        }
    }
    return name + QStringLiteral(".ini");
}

void TFrameDBGrid::SaveViewInfo(const QString& fileName) {
    TGridBandedTableView* v = ActiveBanded();
    if (!v)
        return;
    SaveGridLayoutToIni(fileName, v->Columns(), v->Options());
}

void TFrameDBGrid::OpenViewInfo(const QString& fileName) {
    TGridBandedTableView* v = ActiveBanded();
    if (!v)
        return;
    // A copy that the restore changes along with the columns. It takes effect only when it is
    // given back to the view at the end.
    TGridViewOptions options = v->Options();
    // Twice: the second pass places what the first one created.
    RestoreGridLayoutFromIni(fileName, v->Columns(), options, true);
    RestoreGridLayoutFromIni(fileName, v->Columns(), options, true);
    v->SetOptions(options);
}

QByteArray TFrameDBGrid::SaveViewToBytes(TGrvMode mode) const {
    const TViewState& s = StateOf(mode);
    // An unbound view gives an empty array, which LoadViewFromBytes in turn takes as nothing to
    // restore.
    if (!ViewBound(mode))
        return QByteArray();
    const TGridViewOptions options = s.Banded() ? s.Banded()->Options() : s.Card()->Options();
    return SaveGridLayout(s.Columns(), options);
}

void TFrameDBGrid::LoadViewFromBytes(TGrvMode mode, const QByteArray& bytes) {
    TViewState& s = StateOf(mode);
    // Restoring needs a bound view, since the BLOB handlers set afterwards work on columns that
    // belong to fields.
    if (bytes.isEmpty() || !ViewBound(mode))
        return;
    TGridViewOptions options = s.Banded() ? s.Banded()->Options() : s.Card()->Options();
    RestoreGridLayout(bytes, s.Columns(), options, true);
    if (s.Banded())
        s.Banded()->SetOptions(options);
    else
        s.Card()->SetOptions(options);
    // The BLOB editor kinds come back with their field handlers.
    for (int i = 0; i < s.Columns().ColumnCount(); ++i) {
        const TBolbType kind =
            TcxGridControl::PropertiesClassToBolbType(s.Columns().Column(i).Properties.Kind);
        if (kind != TBolbType::btNone)
            TcxGridControl::SetBlobProperties(s.View, i, kind, true);
    }
}

// One entry per column in column order, so that SetColumnBlobKinds can put the kinds back by
// index. An unbound view gives an empty list.
std::vector<TBolbType> TFrameDBGrid::ColumnBlobKinds(TGrvMode mode) const {
    std::vector<TBolbType> kinds;
    if (!ViewBound(mode))
        return kinds;
    const TViewState& s = StateOf(mode);
    for (int i = 0; i < s.Columns().ColumnCount(); ++i)
        kinds.push_back(TcxGridControl::PropertiesClassToBolbType(s.Columns().Column(i).Properties.Kind));
    return kinds;
}

void TFrameDBGrid::SetColumnBlobKinds(TGrvMode mode, const std::vector<TBolbType>& kinds) {
    if (!ViewBound(mode))
        return;
    TViewState& s = StateOf(mode);
    s.Columns().BeginUpdate();
    // Ends the lock even if setting one of the kinds throws.
    const auto done = qScopeGuard([&s] { s.Columns().EndUpdate(); });
    // The list may come from another set of columns; the shorter length counts, and the columns
    // beyond it keep their kind.
    const int n = std::min(int(kinds.size()), s.Columns().ColumnCount());
    for (int i = 0; i < n; ++i)
        TcxGridControl::SetBlobProperties(s.View, i, kinds[size_t(i)], true);
}

// ---- exports ----------------------------------------------------------------------------------

namespace {

// The whole export is built in memory first. If the writer reports failure nothing reaches the
// disk, so a file already there keeps its contents.
void WriteExport(const QString& fileName, const std::function<bool(QIODevice&)>& write) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!write(buffer))
        throw EFileStreamError(QStringLiteral("%1 に書き出せません。").arg(fileName));
    SaveFileAtomically(fileName, buffer.data());
}

} // namespace

void TFrameDBGrid::ExportQGridToText(const QString& AFileName, bool AExpand, int inEncoding) {
    TViewState& s = Active();
    TGridTextExportOptions o;
    o.Separator = u',';
    o.Quote = u'"';
    o.QuoteAlways = true;
    o.CodePage = inEncoding;
    o.ExpandGroups = AExpand;
    WriteExport(AFileName, [&](QIODevice& d) { return ExportGridText(s.Columns(), *s.Controller, d, o); });
}

void TFrameDBGrid::ExportQGridToCsv(const QString& AFileName, bool AExpand) {
    ExportQGridToText(AFileName, AExpand, 0);
}

void TFrameDBGrid::CSVExportEcuecute(const QString& inFiletName, int inEncoding, QChar inQuoteChar,
                                     QChar inFieldTermiNator) {
    TViewState& s = Active();
    TcxGridCsvExport exporter;
    exporter.SetFieldTermiNator(inFieldTermiNator);
    exporter.SetQuoteChar(inQuoteChar);
    // Zero stands for the exporter's default encoding; other values are looked up as a code page.
    exporter.SetEncoding(inEncoding == 0 ? TEncoding() : TEncoding::GetEncoding(inEncoding));
    exporter.SetFileName(inFiletName);
    exporter.SetGrid(&s.Columns(), s.Controller.get());
    exporter.OnProgress = OnExportProgress;
    exporter.ExportExecute();
}

// Writes HTML or XML from the same walk over the rows. The text is put together completely before
// the file is touched.
void TFrameDBGrid::ExportHtmlOrXml(const QString& AFileName, bool AExpand, bool html) {
    TViewState& s = Active();
    const std::vector<int> shown = s.Columns().DisplayColumns();
    QString out;
    if (html)
        out = QStringLiteral(
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n<table border=\"1\">\n<tr>");
    else
        out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rows>\n");
    // In HTML these become the header row; in XML they are the name attribute of each cell, which
    // is why they are collected for both.
    QStringList captions;
    for (int c : shown) {
        const TGridColumn& col = s.Columns().Column(c);
        captions << (col.Caption.isEmpty() ? col.Name : col.Caption);
    }
    if (html) {
        for (const QString& c : captions)
            out += QStringLiteral("<th>%1</th>").arg(HtmlEscaped(c));
        out += QStringLiteral("</tr>\n");
    }
    // The expanded walk also delivers group rows, closed groups included, while the other one
    // delivers records alone.
    const auto walk =
        AExpand ? TGridDataController::TRowWalk::rwAllExpanded : TGridDataController::TRowWalk::rwDataOnly;
    s.Controller->ForEachRow(walk, [&](const TGridRowInfo& row) {
        if (row.Kind == TGridRowKind::rkGroup) {
            // The group line shows its text and the number of records in brackets, for example
            // Tokyo (12). In HTML it spans the displayed columns, and at least one.
            const QString text = QStringLiteral("%1 (%2)").arg(row.GroupText).arg(row.DataRowCount);
            out += html ? QStringLiteral("<tr><td colspan=\"%1\"><b>%2</b></td></tr>\n")
                              .arg(qMax<size_t>(1, shown.size()))
                              .arg(HtmlEscaped(text))
                        : QStringLiteral("  <group>%1</group>\n").arg(HtmlEscaped(text));
            return;
        }
        out += html ? QStringLiteral("<tr>") : QStringLiteral("  <row>");
        for (size_t i = 0; i < shown.size(); ++i) {
            const TGridColumn& col = s.Columns().Column(shown[i]);
            // A column without a field still writes an empty cell, otherwise the later cells of
            // the row would slide under the wrong captions.
            const int mc = s.Model->FieldIndex(col.FieldName);
            const QString text =
                mc >= 0
                    ? GridColumnDisplayText(col, s.Model->data(s.Model->index(row.ModelRow, mc)).toString())
                    : QString();
            if (html)
                out += QStringLiteral("<td>%1</td>").arg(HtmlEscaped(text));
            else
                out += QStringLiteral("<cell name=\"%1\">%2</cell>")
                           .arg(HtmlEscaped(captions.at(int(i))), HtmlEscaped(text));
        }
        out += html ? QStringLiteral("</tr>\n") : QStringLiteral("</row>\n");
    });
    out += html ? QStringLiteral("</table>\n</body></html>\n") : QStringLiteral("</rows>\n");
    SaveFileAtomically(AFileName, out.toUtf8());
}

void TFrameDBGrid::ExportQGridToXML(const QString& AFileName, bool AExpand) {
    ExportHtmlOrXml(AFileName, AExpand, false);
}
void TFrameDBGrid::ExportQGridToHTML(const QString& AFileName, bool AExpand) {
    ExportHtmlOrXml(AFileName, AExpand, true);
}

void TFrameDBGrid::ExportQGridToExcel(const QString& AFileName, bool AExpand) {
    // The old format is refused before a writer exists, so neither an empty nor a mislabelled file
    // is left behind.
    if (QFileInfo(AFileName).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        throw EFileStreamError(
            QStringLiteral("旧形式のブック (.xls) には書き出せません。拡張子 .xlsx で保存してください。"));
    Q_UNUSED(AExpand);
    TViewState& s = Active();
    TWorkbookWriter writer(AFileName);
    const int sheet = writer.AddSheet(QStringLiteral("Sheet1"));
    const std::vector<int> shown = s.Columns().DisplayColumns();
    int row = 0;
    TCellStyle bold;
    bold.Bold = true;
    for (size_t i = 0; i < shown.size(); ++i) {
        const TGridColumn& col = s.Columns().Column(shown[i]);
        writer.WriteText(sheet, int(i), row, col.Caption.isEmpty() ? col.Name : col.Caption, bold);
    }
    // Row 0 holds the captions, so the records start at row 1.
    ++row;
    s.Controller->ForEachRow(TGridDataController::TRowWalk::rwDataOnly, [&](const TGridRowInfo& info) {
        for (size_t i = 0; i < shown.size(); ++i) {
            const TGridColumn& col = s.Columns().Column(shown[i]);
            const int mc = s.Model->FieldIndex(col.FieldName);
            // Nulls and columns without a field leave the cell empty instead of writing an empty
            // text or a null marker.
            if (mc < 0 || s.Model->data(s.Model->index(info.ModelRow, mc), GridRole::IsNull).toBool())
                continue;
            // Values are written as the text shown in the grid, so numbers and dates arrive
            // formatted and as text.
            writer.WriteText(
                sheet, int(i), row,
                GridColumnDisplayText(col, s.Model->data(s.Model->index(info.ModelRow, mc)).toString()));
        }
        // Advances once per record even when nothing was written, so a record of nulls remains as
        // an empty row.
        ++row;
    });
    writer.Save();
}

// outBookName works in both directions: it names the wanted book on entry and receives the name
// the exporter used on return. If the export throws, the caller's name is unchanged.
void TFrameDBGrid::ExcelExportEcuecute(QString& outBookName, const QString& outSheetName, bool DrawTitle) {
    TViewState& s = Active();
    TcxGridExcelExport exporter;
    exporter.SetBookName(outBookName);
    exporter.SetSheetName(outSheetName);
    exporter.SetUseText(true);
    exporter.SetGrid(&s.Columns(), s.Controller.get());
    exporter.SetDrawTitle(DrawTitle);
    exporter.OnProgress = OnExportProgress;
    exporter.ExportExecute();
    outBookName = exporter.BookName();
}

// ---- copy, paste, cut -------------------------------------------------------------------------

void TFrameDBGrid::CopyExecute(bool withHeader) {
    TDataSet* ds = PageDataSet();
    if (TGridBandedTableView* v = ActiveBanded())
        GridSelectionCopy(*v, ds, withHeader);
    else
        GridSelectionCopy(*cxGTVCard, ds, withHeader);
}

// The displayed columns in screen order, so pasted values land in the columns where the user sees
// them.
std::vector<int> TFrameDBGrid::PasteColumns() const {
    const TGridColumnSet* columns = ActiveColumns();
    return columns ? columns->DisplayColumns() : std::vector<int>();
}

// Adds one record per text row and posts it on its own. If the third of five rows fails, that
// record is cancelled, the first two stay in the dataset and the exception goes to the caller.
void TFrameDBGrid::AppendTextRows(const std::vector<QStringList>& rows) {
    TDataSet* ds = PageDataSet();
    TGridColumnSet* columns = ActiveColumns();
    if (!ds || !ds->Active() || !columns)
        return;
    // Matches the displayed columns by position, so columns without a field keep a null entry here
    // and do not shift the values after them.
    std::vector<TField*> fields;
    for (int c : PasteColumns())
        fields.push_back(ds->FindField(columns->Column(c).FieldName));
    const TDBGridPasteScope scope(ds, FActiveCxGridView);
    for (const QStringList& row : rows) {
        ds->Append();
        try {
            // Surplus values in a row are ignored, and fields for which the row has no value are
            // left as Append made them.
            for (int k = 0; k < row.size() && k < int(fields.size()); ++k)
                PasteTextToField(fields[size_t(k)], row.at(k));
            ds->Post();
        } catch (...) {
            // The half-filled record must be cancelled before the error goes on, or the dataset
            // would stay in insert mode.
            ds->Cancel();
            throw;
        }
    }
}

void TFrameDBGrid::PasteTab(bool withHeader) {
    AppendTextRows(TabTextRows(QGuiApplication::clipboard()->text(), withHeader));
}

void TFrameDBGrid::PasteCsv(bool withHeader) {
    AppendTextRows(CsvTextRows(QGuiApplication::clipboard()->text(), withHeader));
}

// Appends the copied records by field name, not by position, so the columns may be arranged
// differently from where they were copied.
void TFrameDBGrid::PasteFieldValues() {
    TDataSet* ds = PageDataSet();
    if (!ds || !ds->Active() || ClipRowData.empty())
        return;
    std::vector<TField*> fields;
    for (const QString& name : ClipFieldNames) {
        TField* f = name.isEmpty() ? nullptr : ds->FindField(name);
        // Fields that are missing or can't be written become null and are skipped later, but keep
        // their place so that the value positions still agree.
        fields.push_back(GridFieldWritable(f) ? f : nullptr);
    }
    const TDBGridPasteScope scope(ds, FActiveCxGridView);
    for (const TFieldData& row : ClipRowData) {
        ds->Append();
        try {
            for (size_t i = 0; i < row.size() && i < fields.size(); ++i)
                if (fields[i])
                    fields[i]->SetValue(row[i]);
            ds->Post();
        } catch (...) {
            ds->Cancel();
            throw;
        }
    }
}

void TFrameDBGrid::RectPasteTab(bool withHeader) {
    // Fills the internal record clipboard from the system's text, after which the paste is the
    // same as for records copied inside the program.
    ClipboardTextToRecordClipboard(QGuiApplication::clipboard()->text());
    RectPasteRows(withHeader);
}

void TFrameDBGrid::RectPaste(bool withHeader) {
    RectPasteRows(withHeader);
}

// Overwrites existing records with the copied block. Targets and bookmarks are settled before the
// first write, then the records are edited and posted one after another.
void TFrameDBGrid::RectPasteRows(bool withHeader) {
    TGridBandedTableView* view = ActiveBanded();
    TDataSet* ds = PageDataSet();
    if (!view || !ds || !ds->Active() || ClipRowData.empty() || ClipColumnIndexes.empty())
        return;
    const TViewState& s = Active();
    TDBGridRectTarget target;
    target.Rows.clear();
    // Rows without a record behind them can't receive values and are dropped from the target.
    for (int r : view->SelectedRows())
        if (s.Controller->ModelRow(r) >= 0)
            target.Rows.push_back(r);
    // With no columns in the selection the focused column becomes the target, so a paste at a
    // single cell works without selecting it first.
    target.Columns = view->Selection().Columns();
    if (target.Columns.empty() && view->FocusedColumn() >= 0)
        target.Columns.push_back(view->FocusedColumn());
    if (target.Rows.empty() || target.Columns.empty())
        return;
    std::vector<TRowId> ids;
    std::vector<int> columns;
    // The plan only pairs clipboard rows and columns with view rows and columns; nothing is
    // written until the loop below.
    const TDBGridRectPlan plan = PlanRectPaste(
        target, view->Columns().DisplayColumns(), s.Controller->RowCount(),
        [&](int row) { return s.Controller->ModelRow(row); }, int(ClipRowData.size()),
        int(ClipColumnIndexes.size()), withHeader);
    // Bookmarks of the rows as the view shows them now: posting may move rows of a sorted view.
    std::vector<TBookmark> marks;
    for (const TDBGridRectPlan::TRow& r : plan.Rows)
        marks.push_back(TBookmark{s.Model->RowIdAt(s.Controller->ModelRow(r.ViewRow))});
    // Indexed by column number and not by screen position, because that is how the cells of the
    // plan name their column.
    std::vector<TField*> fieldOfColumn(size_t(view->Columns().ColumnCount()), nullptr);
    for (int c = 0; c < view->Columns().ColumnCount(); ++c)
        fieldOfColumn[size_t(c)] = ds->FindField(view->Columns().Column(c).FieldName);
    // Settles an edit still pending before the dataset moves. If it can't be posted, the exception
    // ends the paste with no row changed.
    ds->CheckBrowseMode();
    const TDBGridPasteScope scope(ds, view);
    for (size_t k = 0; k < plan.Rows.size(); ++k) {
        // A target record that has disappeared ends the whole paste, and the rows already posted
        // stay.
        if (!ds->BookmarkValid(marks[k]))
            break;
        ds->GotoBookmark(marks[k]);
        // Outside the try block, because if Edit itself fails there is no edit to cancel.
        ds->Edit();
        try {
            const TFieldData& values = ClipRowData[size_t(plan.Rows[k].ClipRow)];
            for (const TDBGridRectPlan::TCell& cell : plan.Rows[k].Cells) {
                const int source = ClipColumnIndexes[size_t(cell.ClipColumn)];
                // A copied row can have fewer values than the clipboard has columns; the lacking
                // ones are pasted as an empty value.
                const QVariant v =
                    source >= 0 && source < int(values.size()) ? values[size_t(source)] : QVariant();
                PasteTextToField(fieldOfColumn[size_t(cell.Column)], RecordClipboardText(v));
            }
            ds->Post();
        } catch (...) {
            ds->Cancel();
            throw;
        }
    }
}

// Copies first, then removes. In rectangle mode only the selected cells are emptied; otherwise the
// selected records are deleted after a question.
void TFrameDBGrid::CutExecute() {
    TGridBandedTableView* view = ActiveBanded();
    TDataSet* ds = PageDataSet();
    if (!view || !ds || !ds->Active())
        return;
    CopyExecute(false);
    if (FRectMode) {
        GridSelectionClear(*view, ds);
        return;
    }
    // Any answer other than yes leaves the records alone, though the copy made above remains on
    // the clipboard.
    if (MyMessageDlg(QStringLiteral("選択中のレコードをすべて削除します。\r\nよろしいですか？"),
                     TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
    // Taken before the first deletion, since each deletion moves the rows below it and row numbers
    // would soon point at other records.
    const std::vector<TBookmark> marks = SelectedBookmarks();
    ds->CheckBrowseMode();
    const TDBGridPasteScope scope(ds, view);
    for (const TBookmark& mark : marks) {
        if (!ds->BookmarkValid(mark))
            continue;
        ds->GotoBookmark(mark);
        ds->Delete();
    }
}

// ---- context menus ----------------------------------------------------------------------------

void TFrameDBGrid::ContextPopup(QWidget* view, const TGridHitInfo& hit, QPoint global) {
    // Stored before the commands are updated and the menu opens, because the band and fixed-column
    // commands read it to learn what they act on.
    FHitVeiwInfo = hit;
    UpdateCommands();
    QMenu* menu = nullptr;
    if (view == cxGTVSpeed || view == cxGTVSyukei) {
        if (hit.Kind == TGridHitKind::hkNone && view == cxGTVSpeed)
            return; // the standard view's menus open only over an element
        // Checked from the most specific part of the view to the least: band header, column
        // header, then whatever remains, which gets the cell menu. The grouping view has a header
        // menu of its own.
        if (hit.Kind == TGridHitKind::hkBandHeader)
            menu = PopupBand;
        else if (hit.Kind == TGridHitKind::hkColumnHeader)
            menu = view == cxGTVSyukei ? PopupHeaderSyukei : PopupHeader;
        else
            menu = PopupCell;
    } else {
        // The card view has one menu, which opens on empty space too.
        menu = PopupCell;
    }
    // exec returns after the menu has closed, so the stored hit still describes the click while a
    // chosen command starts.
    if (menu)
        menu->exec(global);
}
