/*
 * Gives the schema panes their shared pictures, fonts, cell painting, filter box and open
 * commands. Pictures come from ComMod when it exists and otherwise from lists made here. Check and
 * text cells both take their background from CellBackground, so selection and focus look alike in
 * either. The open commands go through three steps: AddOpenCommands registers them and returns the
 * actions, AddOpenCommandsTo places them in a menu by id, and RefreshOpenCommands brings captions,
 * check mark and visibility in line with the connection.
 */
#include "Project/Main/schema/SchemaPaneCommon.h"

#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/ProgramImages.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/foundation/ui/ComModUnit.h"

#include "Platform/Grid/GridBandedView.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <memory>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace SchemaPane {

namespace {

// Without the style module (tools and tests start without it) the panes draw pictures of their
// own, which follow the skin's light or dark theme as the style module's do. They live as long as
// the application object.
TProgramImageLists& OwnImages() {
    // The application object owns the lists and deletes them. QPointer then turns null, so a later
    // application object in the same process gets new lists instead of a dangling pointer.
    static QPointer<TProgramImageLists> lists;
    if (!lists)
        lists = new TProgramImageLists(QCoreApplication::instance());
    return *lists;
}

// The keys of a filter box: Down opens the earlier texts, Return keeps the text among them.
class TFilterKeys : public QObject {
public:
    // The filter is a child of the box and dies with it, so FBox stays valid for as long as events
    // arrive.
    explicit TFilterKeys(QComboBox* box) : QObject(box), FBox(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* ke = static_cast<QKeyEvent*>(event);
        // Alt+Down is left to the combo's own handling.
        if (ke->key() == Qt::Key_Down && !(ke->modifiers() & Qt::AltModifier)) {
            FBox->showPopup();
            return true;
        }
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            const QString t = FBox->currentText();
            // Both flags together compare the whole text with case, so "abc" and "ABC" are
            // separate entries. A text already in the list keeps its place.
            if (!t.isEmpty() && FBox->findText(t, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
                // The steps below change the edit text for a moment. Without the block,
                // editTextChanged would run the pane's filter on those passing values.
                const QSignalBlocker block(FBox);
                FBox->insertItem(0, t);
                // New texts go to the top, so the last one is the oldest: the 21st entry pushes it
                // out.
                while (FBox->count() > MaxFilterHistory)
                    FBox->removeItem(FBox->count() - 1);
                // Selecting no item empties the line edit, so the typed text is put back right
                // after.
                FBox->setCurrentIndex(-1);
                FBox->setEditText(t);
            }
            // Return is consumed even for an empty or known text, so it goes no further than the
            // filter box.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int MaxFilterHistory = 20;
    QComboBox* FBox;
};

} // namespace

TImageList* AllImages() {
    if (ComMod && ComMod->ImLAll)
        return ComMod->ImLAll;
    return OwnImages().ImLAll;
}

TImageList* KeyImages() {
    if (ComMod && ComMod->ImageLists)
        return ComMod->ImageLists->ImageList1;
    return OwnImages().ImageList1;
}

// The test ignores case and TABLE wins over VIEW: "system table" gives 86, "Materialized View" 87
// and "SYNONYM" 49.
int TableImageIndex(const QString& tableTypeName) {
    const QString t = tableTypeName.toUpper();
    if (t.contains(QStringLiteral("TABLE")))
        return 86;
    if (t.contains(QStringLiteral("VIEW")))
        return 87;
    return 49;
}

QFont AppFont() {
    return FontOfValues(ApplicationSettei.Font);
}

QFont GridFont() {
    return FontOfValues(SimpleGridSettei.Font);
}

void AssignAppFontToBars(QWidget* frame) {
    const QFont f = AppFont();
    frame->setFont(f);
    // findChildren searches all levels, so the bars of nested frames get the font too.
    for (QToolBar* bar : frame->findChildren<QToolBar*>())
        bar->setFont(f);
}

// With the limiter on and a maximum of 5000 the caption ends in "(リミッター:5000件)"; with it off the
// number is ignored.
QString OpenAllCaption(bool limiter, int maxRecordCount) {
    if (!limiter)
        return QStringLiteral("すべて取得");
    return QStringLiteral("すべて取得 (リミッター:%1件)").arg(maxRecordCount);
}

QColor CellBackground(const TGridBandedTableView& view, const TGridCellInfo& info) {
    const TGridPalette& pal = view.GridPalette();
    // Focus in a child of the view, such as an open cell editor, counts as focus of the view, so
    // the selection keeps its active colour.
    const bool active = view.hasFocus() || view.isAncestorOf(QApplication::focusWidget());
    if (info.Selected) {
        // A colour the grid palette leaves unset is invalid, and the widget's own palette fills
        // in.
        const QColor sel = active ? pal.Selection : pal.Inactive;
        if (sel.isValid())
            return sel;
        return view.palette().color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    }
    return pal.Content.isValid() ? pal.Content : view.palette().color(QPalette::Base);
}

void PaintCheckCell(const TGridBandedTableView& view, QPainter& p, const TGridCellInfo& info, bool on) {
    p.fillRect(info.Rect, CellBackground(view, info));
    QStyleOptionButton opt;
    opt.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
    opt.palette = view.palette();
    // The box is 13 pixels or the row height less 2, whichever is smaller. A 20 pixel row gets 13,
    // placed 3 below its top; a 12 pixel row gets 10, placed 1 below.
    const int side = std::min(13, info.Rect.height() - 2);
    opt.rect = QRect(info.Rect.x() + (info.Rect.width() - side) / 2,
                     info.Rect.y() + (info.Rect.height() - side) / 2, side, side);
    view.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, &view);
}

void PaintCheckColumns(TGridBandedTableView& view) {
    // Replaces any earlier OnCustomDrawCell. The captured pointer is to the view that holds the
    // handler, so the two end together.
    view.OnCustomDrawCell = [v = &view](QPainter& p, const TGridCellInfo& info, bool& done) {
        // Rows without a model row and columns of other kinds return with done untouched. The row
        // is tested first.
        if (info.ModelRow < 0 ||
            v->Columns().Column(info.Column).Properties.Kind != TGridEditorKind::ekCheckBox)
            return;
        // A cell without a value is drawn unchecked.
        PaintCheckCell(*v, p, info, info.Value.isValid() && info.Value.toBool());
        done = true;
    };
}

void PaintTextCell(const TGridBandedTableView& view, QPainter& p, const TGridCellInfo& info,
                   const QFont& font, Qt::Alignment alignment) {
    p.fillRect(info.Rect, CellBackground(view, info));
    const TGridPalette& pal = view.GridPalette();
    const bool active = view.hasFocus() || view.isAncestorOf(QApplication::focusWidget());
    QColor text = info.Selected ? (active ? pal.SelectionText : pal.InactiveText) : pal.StringText;
    // Fallback for a palette without the wanted colour: selected text takes the widget's highlight
    // text colour, other text tries ContentText and then the widget's text colour.
    if (!text.isValid())
        text = info.Selected
                   ? view.palette().color(QPalette::HighlightedText)
                   : (pal.ContentText.isValid() ? pal.ContentText : view.palette().color(QPalette::Text));
    // The painter belongs to the caller, so font and pen are restored afterwards.
    p.save();
    p.setFont(font);
    p.setPen(text);
    p.drawText(info.Rect.adjusted(3, 0, -3, 0), int(alignment), info.DisplayText);
    p.restore();
}

TFilterRow MakeFilterRow(QWidget* parent, const QString& placeholder, QAction* narrow,
                         std::function<void(const QString&)> onChange) {
    TFilterRow row;
    row.Layout = new QHBoxLayout();
    row.Layout->setContentsMargins(1, 1, 1, 1);
    row.Layout->setSpacing(2);
    row.Edit = new QComboBox(parent);
    row.Edit->setObjectName(QStringLiteral("EditFilter"));
    row.Edit->setEditable(true);
    // TFilterKeys keeps the history itself, with its own limit and order, so the combo must not
    // insert texts of its own.
    row.Edit->setInsertPolicy(QComboBox::NoInsert);
    row.Edit->setMaxVisibleItems(20);
    // A combo's built-in completer ignores case by default and could swap the typed text for an
    // entry in other case. The completer and the line edit exist only after setEditable(true).
    row.Edit->completer()->setCaseSensitivity(Qt::CaseSensitive);
    row.Edit->lineEdit()->setPlaceholderText(placeholder);
    row.Edit->lineEdit()->installEventFilter(new TFilterKeys(row.Edit));
    // The combo is the context object too, so the connection ends with it. onChange must hold a
    // function: calling an empty std::function throws.
    QObject::connect(row.Edit, &QComboBox::editTextChanged, row.Edit,
                     [onChange = std::move(onChange)](const QString& t) { onChange(t); });
    row.Button = new QToolButton(parent);
    row.Button->setObjectName(QStringLiteral("SpBtnSibori"));
    row.Button->setDefaultAction(narrow);
    row.Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row.Layout->addWidget(row.Edit, 1);
    row.Layout->addWidget(row.Button);
    // Edit and Button belong to parent, but the layout has no parent yet; the caller has to add it
    // to a layout or widget.
    return row;
}

// The four opening commands are registered without an Execute, so what they do is left to the
// caller; only the count command acts here.
TOpenCommands AddOpenCommands(TActionList& list, std::function<TCustomConnectionMod*()> connection) {
    TOpenCommands c;
    // The count command reads its own state; it is made by the table, so it learns itself there.
    const auto selectCount = std::make_shared<TAction*>(nullptr);
    RegisterCommands(
        list,
        {
            {.Id = "ActOpenTable10", .Bind = &c.Open10, .Caption = QStringLiteral("10行取得")},
            {.Id = "ActOpenTable100", .Bind = &c.Open100, .Caption = QStringLiteral("100行取得")},
            {.Id = "ActOpenTable", .Bind = &c.OpenAll, .Caption = QStringLiteral("すべて取得")},
            {.Id = "ActOpenTableNative", .Bind = &c.OpenNative, .Caption = QStringLiteral("Nativeで取得")},
            {.Id = "ActSelectCount",
             .Bind = selectCount.get(),
             .Caption = QStringLiteral("件数取得"),
             .Execute =
                 [connection = std::move(connection), selectCount] {
                     // The connection is asked for at each execution, so a switch of connection is
                     // followed, and without one nothing happens. The lambda shares ownership of
                     // the pointer cell, since the local c is gone by the time it runs.
                     if (TCustomConnectionMod* conn = connection ? connection() : nullptr)
                         conn->SetQueryRecCount((*selectCount)->Checked());
                 },
             .Hint = QStringLiteral("件数取得のSQLを実行します。"),
             .AutoCheck = true},
        });
    c.SelectCount = *selectCount;
    return c;
}

void AddOpenCommandsTo(QMenu& menu, const TOpenCommands& c) {
    // The ids must match those registered in AddOpenCommands, and Open10 must be set, as the list
    // is reached through it.
    AddCommands(
        &menu, *c.Open10->ActionList(),
        {"ActOpenTable10", "ActOpenTable100", "ActOpenTable", "ActOpenTableNative", "-", "ActSelectCount"});
}

void RefreshOpenCommands(const TOpenCommands& c, TCustomConnectionMod* conn) {
    // Without a connection the captions and the check mark keep their last state.
    if (!conn)
        return;
    c.OpenAll->SetCaption(OpenAllCaption(conn->RecordCountLimiter(), conn->MaxRecordCount()));
    c.SelectCount->SetChecked(conn->QueryRecCount());
    const QString native = conn->NativeDatasetName();
    c.OpenNative->SetCaption(native);
    // A connection that names no native dataset hides the command instead of showing it with an
    // empty caption.
    c.OpenNative->SetVisible(!native.isEmpty());
}

} // namespace SchemaPane
