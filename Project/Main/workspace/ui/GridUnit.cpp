/*
 * Sets up and serves the data grids: it picks an editor, formats and minimum width for a column
 * from its dataset field, decides how cells, captions and band headers are painted, and runs
 * header-click sorting. Column work starts from the view, goes through its controller to the
 * model, and finds the field by the column's name, so a column without a field is passed over.
 * Copying a selection fills two targets, the system clipboard as text and the Clip globals as raw
 * values with field names. A change of blob editor takes a detour through a posted message,
 * because the editor that asks for it is still open. The GUID conversions at the end serve binary
 * fields switched to GUID text.
 */
#include "Project/Main/workspace/ui/GridUnit.h"

#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/ui/ComModUnit.h"

#include "Platform/Core/DateUtils.h"
#include "Platform/Core/Exception.h"
#include "Platform/Core/FormatSettings.h"
#include "Platform/Data/DataSet.h"
#include "Platform/Data/Field.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridDisplayText.h"
#include "Platform/Grid/GridStyles.h"
#include "Platform/Ui/WaitCursor.h"

#include "Project/Main/workspace/editor/FormSelectEditer.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionHeader>

// One entry per copied row, holding a slot for each grid column and not just the copied ones. A
// slot left at its default value means NULL or a column without a field. Positions match
// ClipFieldNames, so the two must be replaced together.
TRowData ClipRowData;
TFieldNames ClipFieldNames;
// Column indexes of a cell-mode copy. Empty after a whole-row copy, which is how the two kinds of
// copy can be told apart.
std::vector<int> ClipColumnIndexes;

// When set, this replaces the modal chooser in EditorKindButtonClick. It returns whether the user
// accepted and gives the chosen kind through its second argument.
std::function<bool(QWidget* view, TBolbType& kind)> TcxGridControl::SelectEditorKind;

namespace {

// DisableControls for the life of the scope (nothing without a dataset).
struct TControlsOff {
    explicit TControlsOff(TDataSet* ds) : DataSet(ds) {
        if (DataSet)
            DataSet->DisableControls();
    }
    // Runs on an exception as well, so a failing Post cannot leave the dataset's controls
    // disabled.
    ~TControlsOff() {
        if (DataSet)
            DataSet->EnableControls();
    }
    // A copy would enable the controls a second time for a single disable.
    TControlsOff(const TControlsOff&) = delete;
    TControlsOff& operator=(const TControlsOff&) = delete;
    TDataSet* DataSet;
};

bool IsTimeField(TFieldType t) {
    return t == TFieldType::ftTime;
}
bool IsDateField(TFieldType t) {
    return t == TFieldType::ftDate;
}
bool IsDateTimeField(TFieldType t) {
    return t == TFieldType::ftDateTime;
}
bool IsTimeStampField(TFieldType t) {
    return t == TFieldType::ftTimeStamp || t == TFieldType::ftOraTimeStamp ||
           t == TFieldType::ftTimeStampOffset;
}
bool IsMemoCell(TFieldType t) {
    return t == TFieldType::ftMemo || t == TFieldType::ftWideMemo;
}
bool IsBytesField(TFieldType t) {
    return t == TFieldType::ftBytes || t == TFieldType::ftVarBytes;
}

// The long time format shows milliseconds: date editors would drop them.
bool MillisecondsFormat() {
    // The format is read at each call, so a changed setting takes effect at the next column
    // set-up. A format such as "hh:nn:ss.zzz" answers true, "hh:nn:ss" false.
    return FormatSettings().LongTimeFormat.contains(u'z', Qt::CaseInsensitive);
}

int ScrollBarWidth() {
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Gives null for a widget that is neither grid view, and for a view without a controller. Callers
// hand the null on to FieldOfColumn, which accepts it.
TDataSetModel* ModelOf(const QWidget* view) {
    TGridDataController* c = nullptr;
    if (auto* b = qobject_cast<const TGridBandedTableView*>(view))
        c = b->Controller();
    else if (auto* k = qobject_cast<const TGridCardView*>(view))
        c = k->Controller();
    return c ? c->Model() : nullptr;
}

// The lookup goes by field name because a grid column's index and a model column's index need not
// agree.
TField* FieldOfColumn(const TDataSetModel* model, const TGridColumn& column) {
    if (!model || column.FieldName.isEmpty())
        return nullptr;
    return model->FieldAt(model->FieldIndex(column.FieldName));
}

// Shared by the banded and the card view. The batch between BeginUpdate and EndUpdate covers the
// whole pass. outModifiedIndex is written only when the modified column is found, so the caller
// must give it a start value; a negative one makes RowModified answer false.
void SetGridPropertiesOf(TGridColumnSet& columns, TDataSetModel* model, const QFontMetrics* canvas,
                         bool memoAsText, int& outModifiedIndex, QWidget* view) {
    columns.BeginUpdate();
    for (int i = 0; i < columns.ColumnCount(); ++i) {
        TGridColumn& column = columns.Column(i);
        TField* field = FieldOfColumn(model, column);
        if (!field)
            continue;
        // A column that already has an editor kind keeps it, so repeating the set-up does not undo
        // a kind chosen by the user. SetBlobProperties with btNone puts the kind back to ekDefault
        // and so opens the column to this step again.
        if (column.Properties.Kind == TGridEditorKind::ekDefault)
            TcxGridControl::SetProperties(column, field, memoAsText, view);
        if (canvas)
            TcxGridControl::SetMinWidth(column, field, *canvas);
        // The marker column stays in the column set because RowModified reads it there, but the
        // user can neither see it nor bring it back through the chooser.
        if (field->FieldName() == QLatin1String(GridModifiedFieldName)) {
            column.InChooser = false;
            column.Visible = false;
            outModifiedIndex = i;
        }
        columns.Changed();
    }
    columns.EndUpdate();
}

// The row is modified when the modified column's value at that model row is true.
bool RowModified(const TDataSetModel* model, const TGridColumnSet& columns, int modelRow, int modifiedIndex) {
    // Takes a grid column index and a model row. The index is checked on both sides, so a view
    // without a modified column simply has no modified rows.
    if (!model || modifiedIndex < 0 || modifiedIndex >= columns.ColumnCount() || modelRow < 0)
        return false;
    const int mc = model->FieldIndex(columns.Column(modifiedIndex).FieldName);
    if (mc < 0)
        return false;
    // The edit role gives the value itself, so the answer does not depend on how the boolean is
    // displayed.
    const QVariant v = model->data(model->index(modelRow, mc), Qt::EditRole);
    return v.isValid() && v.toBool();
}

QColor Pick(const QColor& c, const QColor& fallback) {
    return c.isValid() ? c : fallback;
}

void DrawCellText(QPainter& p, const QRect& rect, const TGridCellPaint& paint) {
    if (paint.Background.isValid())
        p.fillRect(rect, paint.Background);
    p.setPen(paint.TextColor);
    // The text is inset by 3 pixels left and right, 2 above and 1 below: a cell of 100 by 20
    // leaves 94 by 17 for the wrapped text.
    p.drawText(rect.adjusted(3, 2, -3, -1), int(paint.Alignment | Qt::TextWordWrap), paint.Text);
}

// The common part of DrawCell: the modified rule and the NULL marker (step by step as the views
// paint), string cells in the palette's string colours.
TGridCellPaint CellPaintOf(const TDataSetModel* model, const TGridColumnSet& columns, int column,
                           int modelRow, bool isNull, bool selected, bool odd, const QString& displayText,
                           bool showNull, int modifiedIndex, const QColor& normalBackground,
                           const QColor& selectedText, const TGridViewStyles& styles) {
    // The cases are tried in order: NULL marker, string field, other modified cell. Done stays
    // unset when none applies, and the callers then leave the cell to the view. An unmodified
    // number, for example, passes through all three untouched.
    TGridCellPaint paint;
    // The user's style sheet may give changed rows a text colour of its own.
    const QColor modifiedColor = selected ? SkinColors.ModifiedSelectedTextColor
                                          : StyleTextColor(styles.Modified, SkinColors.ModifiedTextColor);
    // Modified is a property of the whole row, so an edit in one field recolours the text of the
    // row's other cells too.
    paint.Modified = RowModified(model, columns, modelRow, modifiedIndex);
    const TField* field = column >= 0 && column < columns.ColumnCount()
                              ? FieldOfColumn(model, columns.Column(column))
                              : nullptr;
    // Must come before the string case, otherwise a NULL string would be painted as plain text and
    // lose its marker. With showNull off, a NULL string does take the string case and shows the
    // display text it was given.
    if (showNull && isNull) {
        paint.Done = true;
        paint.Background = normalBackground;
        paint.TextColor = paint.Modified ? modifiedColor : SkinColors.NullTextColor;
        paint.Text =
            field && IsMemoCell(field->DataType()) ? QStringLiteral("[NULL]") : QStringLiteral("<null>");
        return paint;
    }
    if (paint.Modified)
        paint.TextColor = modifiedColor;
    if (field && IsStringFieldType(field->DataType())) {
        paint.Done = true;
        if (selected) {
            // The selection stays visible: string cells keep the selection's background.
            paint.Background = normalBackground;
            if (!paint.Modified)
                paint.TextColor = selectedText;
        } else {
            // The row colours come straight from the skin here, so the background passed in by the
            // caller has no effect on an unselected string cell.
            paint.Background = odd ? SkinColors.OddRowColor : SkinColors.EvenRowColor;
            if (!paint.Modified)
                paint.TextColor = SkinColors.CellTextColor;
        }
        paint.Text = displayText;
        return paint;
    }
    if (paint.Modified) {
        // The view's default painting has no say over the text colour: a modified cell of another
        // field is painted here with the column's alignment.
        paint.Done = true;
        paint.Background = normalBackground;
        paint.Text = displayText;
        if (column >= 0 && column < columns.ColumnCount()) {
            // Only the horizontal part of the column's alignment is kept; the text sits at the top
            // of the cell, so a right-aligned number stays on the right.
            const Qt::Alignment a = columns.Column(column).Alignment;
            paint.Alignment = (a & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
        }
    }
    return paint;
}

// A value that already is a byte array is taken unchanged; any other representation goes through
// the field's own conversion.
QByteArray FieldBytes(const TField& field) {
    const QVariant v = field.Value();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return field.AsBytes();
}

void InstallGuidHandlers(TField* field) {
    // The handlers are attached to the field and not to the column, so they act wherever the
    // field's text is read or written through them. They capture nothing and work on the sender
    // alone.
    field->OnGetText = [](TField& sender, QString& text, bool) {
        text = sender.IsNull() ? QString() : GuidBytesToText(FieldBytes(sender));
    };
    field->OnSetText = [](TField& sender, const QString& text) {
        // Writing back what the cell already shows would turn a value the GUID form cannot show
        // (any length but 16) into NULL, or re-write an unchanged one: only a changed text writes.
        const QString shown = sender.IsNull() ? QString() : GuidBytesToText(FieldBytes(sender));
        // The comparison is case-sensitive and the shown text is upper case. Retyping the same
        // GUID in lower case therefore counts as a change and writes the same 16 bytes again.
        if (text == shown)
            return;
        // Empty text means NULL. For other text the conversion runs before SetAsBytes, so text
        // that is no GUID throws and leaves the field's value as it was.
        if (text.isEmpty())
            sender.Clear();
        else
            sender.SetAsBytes(GuidTextToBytes(text));
    };
}

// Gives 0 to 15 for a hexadecimal digit of either case and -1 for any other character: 'b' is 98 -
// 97 + 10 = 11.
int HexValue(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Rows of a copy or clear: the selected data rows in the order the view reports them, or the
// focused one.
std::vector<int> CopiedRows(const TGridBandedTableView& view) {
    // The result holds view rows, not model rows, so callers must still convert them with
    // ModelRow. Rows that map to no model row are dropped. Without a controller the list is empty,
    // which is why a caller may use the controller inside a loop over the result.
    std::vector<int> rows;
    const TGridDataController* c = view.Controller();
    for (int r : view.SelectedRows())
        if (c && c->ModelRow(r) >= 0)
            rows.push_back(r);
    return rows;
}

void PutClipboard(const std::vector<int>& copiedColumns, const std::vector<QStringList>& texts,
                  const QStringList& captions, bool withHeader) {
    QString text;
    // Builds one line from the copied columns in the given order. With cells a, b, c and columns 2
    // and 0 it appends "c", a tab, "a" and the line end. An index outside the cells gives an empty
    // text, so the later columns keep their places.
    auto line = [&](const QStringList& cells) {
        QStringList parts;
        for (int c : copiedColumns)
            parts << (c >= 0 && c < cells.size() ? cells.at(c) : QString());
        // The line end follows the last row too, so the text always closes with one.
        text += parts.join(u'\t');
        text += QStringLiteral("\r\n");
    };
    if (withHeader)
        line(captions);
    for (const QStringList& row : texts)
        line(row);
    QGuiApplication::clipboard()->setText(text);
}

// Copies model rows (-1: a row left empty) of a column set.
void CopyRows(const TGridColumnSet& columns, const TDataSetModel* model, const std::vector<int>& modelRows,
              const std::vector<int>& copiedColumns, bool withHeader) {
    const int n = columns.ColumnCount();
    TFieldNames names;
    QStringList captions;
    // Maps grid columns to model columns once, before the rows are read; -1 marks a column without
    // a field.
    std::vector<int> modelColumns(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        const TGridColumn& col = columns.Column(i);
        names << col.FieldName;
        const TField* f = FieldOfColumn(model, col);
        // The heading falls back from the column's own caption to the field's label, and to the
        // column's name when there is no field.
        captions << (col.Caption.isEmpty() ? (f ? f->DisplayLabel() : col.Name) : col.Caption);
        if (f)
            modelColumns[size_t(i)] = model->FieldIndex(col.FieldName);
    }
    TRowData rows;
    std::vector<QStringList> texts;
    for (int m : modelRows) {
        // Sized for all grid columns although the text may use just a few: a paste can then match
        // by field name whatever was selected.
        TFieldData values(static_cast<size_t>(n));
        QStringList cells;
        for (int i = 0; i < n; ++i) {
            const int mc = modelColumns[size_t(i)];
            // A row given as -1 still produces a full line of empty cells and default values, so
            // the number of lines equals the number of rows asked for.
            if (m < 0 || mc < 0) {
                cells << QString();
                continue;
            }
            const QModelIndex at = model->index(m, mc);
            const bool isNull = model->data(at, GridRole::IsNull).toBool();
            // NULL becomes an empty text, not the "<null>" marker of the painting, and the raw
            // value keeps its default so that it can be told from an empty string.
            if (isNull) {
                cells << QString();
                continue;
            }
            // The two targets take different forms: the record clipboard keeps the unformatted
            // value, while the text clipboard gets what the column displays, with its formats
            // applied.
            values[size_t(i)] = model->data(at, Qt::EditRole);
            cells << GridColumnDisplayText(columns.Column(i), model->data(at, Qt::DisplayRole).toString());
        }
        rows.push_back(std::move(values));
        texts.push_back(cells);
    }
    // The globals are replaced after the last read, so a read that throws leaves the former copy
    // whole.
    ClipFieldNames = names;
    ClipRowData = std::move(rows);
    PutClipboard(copiedColumns, texts, captions, withHeader);
}

} // namespace

// ---- column set-up ----------------------------------------------------------------------------

void TcxGridControl::SetGridProperties(TGridBandedTableView& inGV, const QFontMetrics* inCanvas,
                                       bool inMemoAsText, int& outModifiedIndex) {
    // Without metrics from the caller the view's own font measures the minimum widths. The local
    // object lives until the call below has finished.
    const QFontMetrics own(inGV.font());
    SetGridPropertiesOf(inGV.Columns(), ModelOf(&inGV), inCanvas ? inCanvas : &own, inMemoAsText,
                        outModifiedIndex, &inGV);
}

void TcxGridControl::SetGridProperties(TGridCardView& inGV, bool inMemoAsText, int& outModifiedIndex) {
    // No font metrics are passed, so the minimum width step is left out for cards.
    SetGridPropertiesOf(inGV.Columns(), ModelOf(&inGV), nullptr, inMemoAsText, outModifiedIndex, &inGV);
}

// Chooses editor kind and formats from the field type. Properties a branch does not name keep
// their former values, which is why ApplyFormats starts from a new column. The view is needed just
// for the button handler of the memo, blob and byte types.
void TcxGridControl::SetProperties(TGridColumn& AItem, TField* AField, bool AMemoAsText, QWidget* view) {
    if (!AField)
        return;
    const TFormatSettings& fs = FormatSettings();
    const TFieldType t = AField->DataType();
    TGridEditorProperties& p = AItem.Properties;
    // The click handler is stored in the column and may run long after this call. The guarded
    // pointer turns a click into nothing once the view is gone.
    const QPointer<QWidget> owner(view);
    auto ellipsis = [&] {
        p.EllipsisButton = true;
        p.OnButtonClick = [owner](int) {
            if (owner)
                EditorKindButtonClick(owner);
        };
    };
    if (IsTimeField(t)) {
        p.DisplayFormat = fs.LongTimeFormat;
        // With milliseconds in the long time format the cell is edited as text, so "12:30:15.250"
        // keeps its last part. The display format is set in both cases.
        p.Kind = MillisecondsFormat() ? TGridEditorKind::ekText : TGridEditorKind::ekTime;
        if (p.Kind == TGridEditorKind::ekTime)
            p.EditFormat = QStringLiteral("hh:nn:ss");
        p.ImeOff = true;
    } else if (IsDateField(t)) {
        p.Kind = TGridEditorKind::ekDate;
        p.ImeOff = true;
    } else if (IsDateTimeField(t)) {
        p.DisplayFormat = fs.ShortDateFormat + u' ' + fs.LongTimeFormat;
        p.Kind = MillisecondsFormat() ? TGridEditorKind::ekText : TGridEditorKind::ekDateTime;
        p.ImeOff = true;
    } else if (IsTimeStampField(t)) {
        // Unlike a date-time field, a timestamp gets no display format in the milliseconds case;
        // otherwise display and edit share the same one.
        if (MillisecondsFormat()) {
            p.Kind = TGridEditorKind::ekText;
        } else {
            p.DisplayFormat = fs.ShortDateFormat + u' ' + fs.LongTimeFormat;
            p.EditFormat = p.DisplayFormat;
            p.Kind = TGridEditorKind::ekDateTime;
        }
        p.ImeOff = true;
    } else if (IsNumericFieldType(t) || t == TFieldType::ftAutoInc) {
        p.Kind = TGridEditorKind::ekCalc;
        p.ThousandSeparator = ShowThousandSeparator;
        p.ImeOff = true;
    } else if (IsMemoCell(t)) {
        // Tested before the general blob case, so that AMemoAsText decides for memo fields. Both
        // kinds get the button through which the user can choose another editor.
        p.Kind = AMemoAsText ? TGridEditorKind::ekMemo : TGridEditorKind::ekBlob;
        ellipsis();
    } else if (IsBlobFieldType(t)) {
        p.Kind = TGridEditorKind::ekBlob;
        ellipsis();
    } else if (IsBytesField(t)) {
        p.Kind = TGridEditorKind::ekBlob;
        ellipsis();
    } else {
        p.Kind = TGridEditorKind::ekText;
    }
}

void TcxGridControl::ApplyFormats(TGridColumn& AItem, TField* AField) {
    if (!AField)
        return;
    const TFieldType t = AField->DataType();
    // Brings an existing column up to date after the format settings changed, without a full
    // set-up. Text, memo, blob and byte columns do not depend on those settings and are left
    // alone.
    const bool temporal = IsTimeField(t) || IsDateField(t) || IsDateTimeField(t) || IsTimeStampField(t);
    const bool numeric = IsNumericFieldType(t) || t == TFieldType::ftAutoInc;
    if (!temporal && !numeric)
        return;
    // A new column shows what SetProperties would assign today. No view is passed, since neither
    // the date and time types nor the numeric ones install a button handler.
    TGridColumn fresh;
    SetProperties(fresh, AField, false);
    TGridEditorProperties& p = AItem.Properties;
    // The kind has to follow here because turning milliseconds on or off switches between the text
    // and the date editor. The formats are copied even when empty, which removes one that no
    // longer applies.
    if (temporal) {
        p.DisplayFormat = fresh.Properties.DisplayFormat;
        p.EditFormat = fresh.Properties.EditFormat;
        p.Kind = fresh.Properties.Kind;
    } else {
        // For a number just the separator changes, so an editor kind set on the column stays.
        p.ThousandSeparator = fresh.Properties.ThousandSeparator;
    }
}

void TcxGridControl::SetMinWidth(TGridColumn& AItem, const TField* AField, const QFontMetrics& canvas) {
    if (!AField)
        return;
    const TFormatSettings& fs = FormatSettings();
    const TFieldType t = AField->DataType();
    // The label is the lower bound for every type. Time, date and date-time fields must also fit a
    // sample of the current moment plus a scroll bar's width as room for the editor's button.
    int w = canvas.horizontalAdvance(AField->DisplayLabel()) + 4;
    const TDateTime now = Now();
    if (IsTimeField(t))
        w = std::max(w,
                     canvas.horizontalAdvance(FormatDateTime(fs.LongTimeFormat, now)) + 4 + ScrollBarWidth());
    else if (IsDateField(t))
        w = std::max(w, canvas.horizontalAdvance(FormatDateTime(fs.ShortDateFormat, now)) + 6 +
                            ScrollBarWidth());
    else if (IsDateTimeField(t))
        w = std::max(
            w, canvas.horizontalAdvance(FormatDateTime(fs.ShortDateFormat + u' ' + fs.LongTimeFormat, now)) +
                   4 + ScrollBarWidth());
    // The width only grows. With a label of 40 pixels, a time text of 60 and a scroll bar of 17, w
    // is the larger of 44 and 81: a column of 50 becomes 81, one of 100 stays.
    if (AItem.Width < w)
        AItem.Width = w;
}

void TcxGridControl::SetBlobProperties(TGridColumn& inItem, TField* inField, TBolbType inBlobType,
                                       bool inDontClear) {
    TGridEditorProperties& p = inItem.Properties;
    switch (inBlobType) {
    case TBolbType::btMemo:
        p.Kind = TGridEditorKind::ekMemo;
        break;
    case TBolbType::btRich:
        p.Kind = TGridEditorKind::ekRichText;
        break;
    case TBolbType::btImage:
        p.Kind = TGridEditorKind::ekImage;
        break;
    case TBolbType::btGuid:
        p.Kind = TGridEditorKind::ekText;
        // The text editor alone would not show a GUID; the conversion sits in the field's
        // handlers. Without a field just the editor kind changes.
        if (inField)
            InstallGuidHandlers(inField);
        break;
    case TBolbType::btNone:
        // btNone either resets the column to the default kind or, with inDontClear, changes
        // nothing. It returns early in both cases, so AlwaysShowButtons is not touched.
        if (!inDontClear)
            p.Kind = TGridEditorKind::ekDefault;
        return;
    }
    // Keeps the button in sight for a chosen kind, so that the user can find the way to another
    // one.
    p.AlwaysShowButtons = true;
}

void TcxGridControl::SetBlobProperties(QWidget* inView, int inColumn, TBolbType inBlobType,
                                       bool inDontClear) {
    TGridColumnSet* columns = nullptr;
    if (auto* b = qobject_cast<TGridBandedTableView*>(inView))
        columns = &b->Columns();
    else if (auto* k = qobject_cast<TGridCardView*>(inView))
        columns = &k->Columns();
    // An unknown view or a column index of -1, as when no column has the focus, ends the call
    // without a change.
    if (!columns || inColumn < 0 || inColumn >= columns->ColumnCount())
        return;
    columns->BeginUpdate();
    TGridColumn& column = columns->Column(inColumn);
    SetBlobProperties(column, FieldOfColumn(ModelOf(inView), column), inBlobType, inDontClear);
    columns->Changed();
    columns->EndUpdate();
}

TBolbType TcxGridControl::PropertiesClassToBolbType(TGridEditorKind inPropertiesClass) {
    switch (inPropertiesClass) {
    case TGridEditorKind::ekMemo:
        return TBolbType::btMemo;
    case TGridEditorKind::ekRichText:
        return TBolbType::btRich;
    case TGridEditorKind::ekImage:
        return TBolbType::btImage;
    // The mapping is not a full inverse of SetBlobProperties: a GUID column uses the plain text
    // kind, so it comes back as btNone, as does an ordinary blob column.
    default:
        return TBolbType::btNone;
    }
}

// Second half of the change begun in EditorKindButtonClick. WParam carries the view's address and
// LParam the kind as a number.
void TcxGridControl::OnBlobPropertiesMessage(const TMessage& Msg, QObject* owner) {
    auto* view = reinterpret_cast<QWidget*>(Msg.WParam);
    if (!owner || !view)
        return;
    // The pointer is only trusted when it is still one of the owner's views.
    const QList<QWidget*> views = owner->findChildren<QWidget*>();
    // The view may have been destroyed between posting and delivery. Comparing addresses does not
    // dereference the pointer, so this test has to stand before the first use of the view.
    if (!views.contains(view))
        return;
    const int kind = int(Msg.LParam);
    // The range check relies on btNone being the first and btGuid the last enumerator; a kind
    // added outside that range would be ignored here.
    if (kind < int(TBolbType::btNone) || kind > int(TBolbType::btGuid))
        return;
    int column = -1;
    if (auto* b = qobject_cast<TGridBandedTableView*>(view)) {
        // The open editor belongs to the old kind and must be closed before the column's
        // properties change. The column is the one focused now, at delivery, not the one at the
        // time of the click.
        if (b->Editing())
            b->HideEditor(false);
        column = b->FocusedColumn();
    } else if (auto* k = qobject_cast<TGridCardView*>(view)) {
        if (k->Editor())
            k->HideEditor(false);
        column = k->FocusedColumn();
    }
    SetBlobProperties(view, column, TBolbType(kind), false);
}

void TcxGridControl::EditorKindButtonClick(QWidget* view) {
    if (!view)
        return;
    TBolbType kind = TBolbType::btNone;
    bool ok = false;
    if (SelectEditorKind) {
        ok = SelectEditorKind(view, kind);
    } else {
        // The chooser tries each kind on the focused record before the user applies it.
        TFormSelectEditer chooser(view->window());
        // The chooser works on the real view, so its attempts are visible there while the dialog
        // is open.
        chooser.SetTargetTableView(view);
        ok = chooser.exec() == QDialog::Accepted;
        kind = chooser.BolbType();
    }
    // Cancelling, or accepting without a kind, posts nothing, so btNone never reaches the message
    // handler from here.
    if (!ok || kind == TBolbType::btNone)
        return;
    // Posted: the editor whose button was clicked closes before its column changes.
    PostMessage(view->parent(), WM_SETBLOBPROPERTIES, reinterpret_cast<qintptr>(view), qintptr(kind));
}

// ---- painting ---------------------------------------------------------------------------------

void TcxGridControl::SetDrawEvent(TGridBandedTableView& inGV) {
    // Column headers and indicators keep the view's own painting.
    inGV.OnCustomDrawBandHeader = [view = &inGV](QPainter& p, const TGridBandHeaderInfo& info, bool& done) {
        // The handler is stored in the view it points to, so the captured pointer does not outlive
        // its target.
        DrawBandHeader(*view, p, info, done);
    };
}

void TcxGridControl::SetDataEvent(TGridBandedTableView& inGV) {
    TGridViewOptions options = inGV.Options();
    // The view's own header sorting is switched off because OnColumnHeaderClick sets the order
    // itself; with both active one click would be handled twice.
    options.HeaderSorting = false;
    inGV.SetOptions(options);
    inGV.OnColumnHeaderClick = [view = &inGV](int column) {
        // Shift is read at the moment of the click and means that the other sorted columns are
        // kept.
        OnColumnHeaderClick(*view, column, QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    };
}

TGridCellPaint TcxGridControl::CellPaint(const TGridBandedTableView& view, const TGridCellInfo& AViewInfo,
                                         bool ShowNull, int ModifiedIndex) {
    const TDataSetModel* model = ModelOf(&view);
    const TGridPalette& pal = view.GridPalette();
    const TGridViewStyles& styles = view.Styles();
    const QPalette& wp = view.palette();
    // The background the view itself gives the cell: the parity style, the content style, the
    // palette's content colour; selected cells the selection (or, without the focus, inactive)
    // colours.
    const bool active = view.hasFocus() || view.isAncestorOf(QApplication::focusWidget());
    // Focus inside a child, such as an open cell editor, counts as active too, so the selection
    // does not change colour when editing starts.
    const std::optional<TStyle>& selStyle = active ? styles.Selection : styles.Inactive;
    // Each colour is looked up from the most specific source to the most general: the view's
    // style, then the grid palette, then the widget palette. A skin or style sheet that leaves a
    // colour out therefore still gives a usable one.
    const QColor normal =
        AViewInfo.Selected
            ? StyleColor(selStyle,
                         active ? Pick(pal.Selection, wp.color(QPalette::Highlight))
                                : Pick(pal.Inactive, wp.color(QPalette::Inactive, QPalette::Highlight)))
            : StyleColor(AViewInfo.Odd ? styles.ContentOdd : styles.ContentEven,
                         StyleColor(styles.Content, Pick(pal.Content, wp.color(QPalette::Base))));
    const QColor selectedText = StyleTextColor(
        selStyle, active ? Pick(pal.SelectionText, wp.color(QPalette::HighlightedText))
                         : Pick(pal.InactiveText, wp.color(QPalette::Inactive, QPalette::HighlightedText)));
    return CellPaintOf(model, view.Columns(), AViewInfo.Column, AViewInfo.ModelRow, AViewInfo.IsNull,
                       AViewInfo.Selected, AViewInfo.Odd, AViewInfo.DisplayText, ShowNull, ModifiedIndex,
                       normal, selectedText, styles);
}

void TcxGridControl::DrawCell(const TGridBandedTableView& view, QPainter& ACanvas,
                              const TGridCellInfo& AViewInfo, bool ShowNull, int ModifiedIndex, bool& ADone) {
    const TGridCellPaint paint = CellPaint(view, AViewInfo, ShowNull, ModifiedIndex);
    // ADone is left as it came, and the view then paints the cell itself.
    if (!paint.Done)
        return;
    DrawCellText(ACanvas, AViewInfo.Rect, paint);
    ADone = true;
}

void TcxGridControl::DrawCell(const TGridCardView& view, QPainter& ACanvas,
                              const TGridCardCellInfo& AViewInfo, bool ShowNull, int ModifiedIndex,
                              bool& ADone) {
    const TDataSetModel* model = ModelOf(&view);
    const TGridPalette& pal = view.GridPalette();
    const QPalette& wp = view.palette();
    // Cards know no inactive selection and no parity style here: a selected cell has the same
    // background with and without the focus.
    const QColor normal = AViewInfo.Selected ? Pick(pal.Selection, wp.color(QPalette::Highlight))
                                             : Pick(pal.Content, wp.color(QPalette::Base));
    const QColor selectedText = Pick(pal.SelectionText, wp.color(QPalette::HighlightedText));
    const int row = view.Controller() ? AViewInfo.Row : 0;
    // Row 0 counts as odd, so the first card row takes the odd row colour for its string cells. A
    // NULL cell is given an empty text, which appears when ShowNull is off.
    TGridCellPaint paint =
        CellPaintOf(model, view.Columns(), AViewInfo.Column, AViewInfo.ModelRow, AViewInfo.IsNull,
                    AViewInfo.Selected, row % 2 == 0, AViewInfo.IsNull ? QString() : AViewInfo.DisplayText,
                    ShowNull, ModifiedIndex, normal, selectedText, view.Styles());
    if (!paint.Done)
        return;
    DrawCellText(ACanvas, AViewInfo.Rect, paint);
    ADone = true;
}

void TcxGridControl::DrawCardRowCaption(QPainter& ACanvas, TGridCardRowCaptionInfo& AViewInfo, bool& ADone) {
    // With the shared style at hand the whole style is compared; without it the style's name
    // decides. Other captions return with ADone unchanged and are painted by the view.
    const bool primaryKey = ComMod && ComMod->StyleColHeadPrimaryKey
                                ? AViewInfo.Style == *ComMod->StyleColHeadPrimaryKey
                                : AViewInfo.Style.Name == QLatin1String("StyleColHeadPrimaryKey");
    if (!primaryKey)
        return;
    if (AViewInfo.Style.Color.isValid())
        ACanvas.fillRect(AViewInfo.Rect, AViewInfo.Style.Color);
    // Bold is forced on top of the style's font, or of the painter's font if the style has none,
    // so a key caption stands out under any style.
    QFont f = AViewInfo.Style.Font ? *AViewInfo.Style.Font : ACanvas.font();
    f.setBold(true);
    ACanvas.setFont(f);
    if (AViewInfo.Style.TextColor.isValid())
        ACanvas.setPen(AViewInfo.Style.TextColor);
    ACanvas.drawText(AViewInfo.Rect.adjusted(3, 2, -3, -1),
                     int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), AViewInfo.Caption);
    ADone = true;
}

void TcxGridControl::DrawBandHeader(const TGridBandedTableView& view, QPainter& ACanvas,
                                    const TGridBandHeaderInfo& AViewInfo, bool& ADone) {
    const QPalette& wp = view.palette();
    // A header under the mouse or pressed is drawn by the widget style for its feedback; at rest
    // it gets the flat skin colours. Pressed wins when both flags are set.
    if (AViewInfo.Hot || AViewInfo.Pressed) {
        QStyleOptionHeader opt;
        opt.initFrom(&view);
        opt.rect = AViewInfo.Rect;
        opt.state |= AViewInfo.Pressed ? QStyle::State_Sunken : QStyle::State_MouseOver;
        view.style()->drawControl(QStyle::CE_HeaderSection, &opt, &ACanvas, &view);
    } else {
        ACanvas.fillRect(AViewInfo.Rect, Pick(SkinColors.HeaderColor, wp.color(QPalette::Button)));
        ACanvas.setPen(Pick(SkinColors.VGridBandLineColor, wp.color(QPalette::Mid)));
        // Moves the frame one pixel up and left. For a header of 100 by 20 at the origin the right
        // line falls on x = 99 and the bottom line on y = 19, inside the header, while the top and
        // left lines lie just outside it.
        ACanvas.drawRect(AViewInfo.Rect.adjusted(-1, -1, -1, -1));
    }
    ACanvas.setPen(Pick(SkinColors.HeaderTextColor, wp.color(QPalette::ButtonText)));
    // Any vertical part of the band's alignment is ignored, and a band without a horizontal one is
    // drawn from the left.
    const Qt::Alignment h = AViewInfo.Alignment & Qt::AlignHorizontal_Mask;
    ACanvas.drawText(AViewInfo.Rect.adjusted(2, 2, -2, -2), int((h ? h : Qt::AlignLeft) | Qt::AlignVCenter),
                     AViewInfo.Caption);
    ADone = true;
}

// ---- sorting ----------------------------------------------------------------------------------

bool TcxGridControl::GrvDataControllerSortingChanged(TGridBandedTableView& inGrv, TSortList& outOldSortList) {
    TDataSetModel* model = ModelOf(&inGrv);
    TDataSet* ds = model ? model->DataSet() : nullptr;
    // False means that nothing was read: outOldSortList keeps its content and the caller has no
    // new order to apply.
    if (!ds || !ds->Active())
        return false;
    ds->CheckBrowseMode();
    TGridColumnSet& columns = inGrv.Columns();
    const std::vector<int> sorted = columns.SortedColumns();
    TSortList list;
    // Skipped columns shift the positions. With sorted columns 4, 7 and 2, of which 7 has no
    // field, the list has two entries and this holds 4 and 2.
    std::vector<int> listed; // the column of each entry
    for (int c : sorted) {
        const TGridColumn& col = columns.Column(c);
        if (!FieldOfColumn(model, col))
            continue;
        TSortItem item;
        item.FieldName = col.FieldName;
        item.Direction = col.SortOrder == TGridSortOrder::soAscending    ? TSortDirection::sdAsc
                         : col.SortOrder == TGridSortOrder::soDescending ? TSortDirection::sdDsc
                                                                         : TSortDirection::sdNon;
        list.push_back(item);
        listed.push_back(c);
    }
    // Adds the third step, "unsorted", to an order that just toggles. If the old list was A
    // ascending, B descending and the new one is A ascending, B ascending, B is set to sdNon and
    // its column loses the sort mark. Lists of different length or with other fields are taken as
    // they are.
    if (list.size() == outOldSortList.size()) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].FieldName != outOldSortList[i].FieldName)
                break;
            if (list[i].Direction == outOldSortList[i].Direction)
                continue;
            // Applies to the last entry alone, because the loop stops at the first direction that
            // differs. The entry remains in the list with sdNon, so the next call can see that the
            // cycle has passed this point.
            if (i + 1 == list.size() && outOldSortList[i].Direction == TSortDirection::sdDsc) {
                list[i].Direction = TSortDirection::sdNon;
                TGridColumn& col = columns.Column(listed[i]);
                col.SortOrder = TGridSortOrder::soNone;
                col.SortIndex = -1;
                columns.Changed();
            }
            break;
        }
    }
    // The list is both input and output: the caller must keep it between calls, since the next one
    // compares against it. It is stored before the message, so the sortable columns still count
    // when others were refused.
    outOldSortList = list;
    if (list.size() < sorted.size())
        MyMessageDlg(QStringLiteral("ソートできないフィールドがあります。"), TMsgDlgType::mtError,
                     {TMsgDlgBtn::mbOK});
    return true;
}

void TcxGridControl::OnColumnHeaderClick(TGridBandedTableView& Sender, int AColumn, bool shift) {
    TGridColumnSet& columns = Sender.Columns();
    if (AColumn < 0 || AColumn >= columns.ColumnCount())
        return;
    // One click moves the column a step along none, ascending, descending, none.
    const TGridSortOrder old = columns.Column(AColumn).SortOrder;
    columns.BeginUpdate();
    // A plain click clears the other columns but leaves the clicked one alone, as its own state
    // decides the next step.
    if (!shift) {
        for (int i = 0; i < columns.ColumnCount(); ++i) {
            if (i == AColumn)
                continue;
            columns.Column(i).SortOrder = TGridSortOrder::soNone;
            columns.Column(i).SortIndex = -1;
        }
    }
    TGridColumn& col = columns.Column(AColumn);
    switch (old) {
    case TGridSortOrder::soNone: {
        col.SortOrder = TGridSortOrder::soAscending;
        // The new column goes behind the ones already sorted. The highest index plus one is used
        // and not the number of columns: after a removal that leaves 0 and 2, the next is 3, where
        // counting would give 2 twice.
        int rank = 0;
        for (int i = 0; i < columns.ColumnCount(); ++i)
            if (i != AColumn && columns.Column(i).SortOrder != TGridSortOrder::soNone)
                rank = std::max(rank, columns.Column(i).SortIndex + 1);
        col.SortIndex = rank;
        break;
    }
    case TGridSortOrder::soAscending:
        col.SortOrder = TGridSortOrder::soDescending;
        break;
    case TGridSortOrder::soDescending:
        col.SortOrder = TGridSortOrder::soNone;
        col.SortIndex = -1;
        break;
    }
    // After a plain click this is the only sorted column, so a higher index left from a sort over
    // several columns, say 1, returns to 0.
    if (!shift && col.SortOrder != TGridSortOrder::soNone)
        col.SortIndex = 0;
    columns.Changed();
    columns.EndUpdate();
}

TGridPalette TcxGridControl::SkinGridPalette() {
    // A copy of the skin colours as they are now. A view keeps the old ones until it is given a
    // new palette, so this must be called again after a change of skin.
    TGridPalette p;
    p.Content = SkinColors.EditorBackgroundColor;
    p.ContentText = SkinColors.CellTextColor;
    p.OddRow = SkinColors.OddRowColor;
    p.EvenRow = SkinColors.EvenRowColor;
    p.StringText = SkinColors.CellTextColor;
    p.NullText = SkinColors.NullTextColor;
    p.ModifiedText = SkinColors.ModifiedTextColor;
    p.ModifiedSelectedText = SkinColors.ModifiedSelectedTextColor;
    p.Header = SkinColors.HeaderColor;
    p.HeaderText = SkinColors.HeaderTextColor;
    p.BandLine = SkinColors.VGridBandLineColor;
    p.GridLine = SkinColors.VGridLineColor;
    p.Selection = SkinColors.SelectionColor;
    p.SelectionText = SkinColors.SelectionTextColor;
    p.Inactive = SkinColors.InactiveColor;
    p.InactiveText = SkinColors.InactiveTextColor;
    p.FindHighlight = SkinColors.SearchMarkColor;
    p.FindHighlightText = SkinColors.EditorTextColor;
    return p;
}

// ---- record clipboard -------------------------------------------------------------------------

bool GridFieldWritable(const TField* field) {
    // Null answers false, so the result of a field lookup can be passed in directly.
    // Auto-increment fields are excluded even if they are not marked read-only.
    return field && !field->ReadOnly() && !field->Calculated() && field->DataType() != TFieldType::ftAutoInc;
}

void GridSelectionCopy(TGridBandedTableView& View, TDataSet* DataSet, bool WithHeader) {
    const TWaitCursor wait;
    if (DataSet && DataSet->Active())
        DataSet->CheckBrowseMode();
    // Values are read by row, the cursor never moves: the views hear nothing and keep their
    // selection and position.
    const TGridColumnSet& columns = View.Columns();
    const TDataSetModel* model = ModelOf(&View);
    const bool cellMode = View.Options().CellMultiSelect;
    std::vector<int> copied;
    if (cellMode) {
        // In cell mode the columns of the selection are copied and remembered; otherwise the
        // displayed columns are copied in their display order, and hidden ones reach just the
        // record clipboard.
        copied = View.Selection().Columns();
        ClipColumnIndexes = copied;
    } else {
        copied = columns.DisplayColumns();
        ClipColumnIndexes.clear();
    }
    std::vector<int> modelRows;
    const TGridDataController* c = View.Controller();
    for (int r : CopiedRows(View)) {
        int m = c->ModelRow(r);
        // Grid mode reaches rows by their bookmarks: one that no longer names a row is left empty.
        if (c->GridMode() && DataSet && !DataSet->BookmarkValid(TBookmark{model->RowIdAt(m)}))
            m = -1;
        // A row that has vanished is kept as -1 instead of being skipped, so the lines still
        // correspond to the selected rows.
        modelRows.push_back(m);
    }
    if (modelRows.empty())
        modelRows.push_back(-1); // no row at all: one line of empty texts
    CopyRows(columns, model, modelRows, copied, WithHeader);
}

void GridSelectionCopy(TGridCardView& View, TDataSet* DataSet, bool WithHeader) {
    const TWaitCursor wait;
    if (DataSet && DataSet->Active())
        DataSet->CheckBrowseMode();
    // Values are read by row, the cursor never moves: the views hear nothing and keep their
    // selection and position.
    ClipColumnIndexes.clear();
    std::vector<int> modelRows;
    const TGridDataController* c = View.Controller();
    std::vector<int> rows = View.SelectedRows();
    // The focused card stands in for an empty selection. Cards have no cell mode, so the copy
    // takes whole records.
    if (rows.empty() && View.FocusedRow() >= 0)
        rows.push_back(View.FocusedRow());
    for (int r : rows)
        if (c && c->ModelRow(r) >= 0)
            modelRows.push_back(c->ModelRow(r));
    if (modelRows.empty())
        modelRows.push_back(-1);
    CopyRows(View.Columns(), ModelOf(&View), modelRows, View.Columns().DisplayColumns(), WithHeader);
}

void GridSelectionClear(TGridBandedTableView& View, TDataSet* DataSet) {
    if (!DataSet || !DataSet->Active())
        return;
    const TWaitCursor wait;
    DataSet->CheckBrowseMode();
    const TDataSetModel* model = ModelOf(&View);
    const TGridDataController* c = View.Controller();
    if (!model || !c)
        return;
    std::vector<TField*> fields;
    // Columns that cannot be written are left out without a message. The fields are looked up
    // once, since they are the same for all rows.
    for (int column : View.Selection().Columns()) {
        TField* f = column >= 0 && column < View.Columns().ColumnCount()
                        ? DataSet->FindField(View.Columns().Column(column).FieldName)
                        : nullptr;
        if (GridFieldWritable(f))
            fields.push_back(f);
    }
    // Bookmarks first: clearing a sort column moves the rows of a sorted view.
    std::vector<TBookmark> marks;
    for (int r : CopiedRows(View))
        marks.push_back(TBookmark{model->RowIdAt(c->ModelRow(r))});
    // Comes after the marks are collected and before the first move of the cursor, so the views do
    // not follow the walk through the rows.
    const TControlsOff off(DataSet);
    for (const TBookmark& mark : marks) {
        // Posting one row can make a later one disappear, so validity is tested for each row just
        // before it is used.
        if (!DataSet->BookmarkValid(mark))
            continue;
        DataSet->GotoBookmark(mark);
        DataSet->Edit();
        try {
            for (TField* f : fields)
                f->Clear();
            DataSet->Post();
        } catch (...) {
            // The failing row is rolled back and the error passed on. Rows posted before it stay
            // cleared and the ones after it are not reached.
            DataSet->Cancel();
            throw;
        }
    }
}

// ---- GUID text --------------------------------------------------------------------------------

QString GuidBytesToText(const QByteArray& bytes) {
    // A value of any other length has no GUID form and is shown empty. The set handler relies on
    // this to avoid overwriting such a value.
    if (bytes.size() != 16)
        return QString();
    // The cast to unsigned keeps bytes from 0x80 upward from turning negative and filling the
    // higher bits when they are shifted together.
    const auto b = [&](int i) { return uint8_t(bytes.at(i)); };
    // Data1, Data2 and Data3 are little-endian in memory; Data4 is eight single bytes.
    const uint32_t d1 = uint32_t(b(0)) | uint32_t(b(1)) << 8 | uint32_t(b(2)) << 16 | uint32_t(b(3)) << 24;
    const uint16_t d2 = uint16_t(b(4) | b(5) << 8);
    const uint16_t d3 = uint16_t(b(6) | b(7) << 8);
    // Zero padding gives fixed group lengths: the bytes 78 56 34 12 at the start become
    // "12345678", and a Data2 of 1 becomes "0001".
    QString text = QStringLiteral("{%1-%2-%3-")
                       .arg(d1, 8, 16, QChar(u'0'))
                       .arg(d2, 4, 16, QChar(u'0'))
                       .arg(d3, 4, 16, QChar(u'0'));
    for (int i = 8; i < 16; ++i) {
        // Data4 is written as two bytes, a dash and six bytes, which makes the last two groups 4
        // and 12 digits long.
        if (i == 10)
            text += u'-';
        text += QStringLiteral("%1").arg(b(i), 2, 16, QChar(u'0'));
    }
    text += u'}';
    return text.toUpper();
}

QByteArray GuidTextToBytes(const QString& text) {
    // "{" 8-4-4-4-12 "}" exactly.
    static const int groups[] = {8, 4, 4, 4, 12};
    // Throws and so does not return; the code after each check may rely on the condition that was
    // tested.
    auto fail = [&] { throw EConvertError(QStringLiteral("'%1' は有効な GUID ではありません。").arg(text)); };
    // 38 is 32 digits, 4 dashes and 2 braces. The length is tested first, which also keeps the
    // later character accesses within the text.
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        fail();
    QByteArray hex;
    int pos = 1;
    for (int g = 0; g < 5; ++g) {
        if (g > 0) {
            // With the opening brace at 0, the dashes are expected at positions 9, 14, 19 and 24,
            // and the last digit at 36.
            if (text.at(pos) != u'-')
                fail();
            ++pos;
        }
        for (int i = 0; i < groups[g]; ++i, ++pos) {
            if (HexValue(text.at(pos)) < 0)
                fail();
            // Only ASCII hexadecimal digits get this far, so narrowing the character loses nothing
            // and fromHex yields exactly 16 bytes.
            hex += char(text.at(pos).unicode());
        }
    }
    const QByteArray raw = QByteArray::fromHex(hex); // Data1..Data4 as written (big-endian groups)
    QByteArray bytes(16, '\0');
    // The first three groups are reversed into little-endian order: "12345678" is read as 12 34 56
    // 78 and stored as 78 56 34 12. This is the exact inverse of GuidBytesToText, and the two must
    // be changed together.
    for (int i = 0; i < 4; ++i)
        bytes[i] = raw[3 - i];
    bytes[4] = raw[5];
    bytes[5] = raw[4];
    bytes[6] = raw[7];
    bytes[7] = raw[6];
    for (int i = 8; i < 16; ++i)
        bytes[i] = raw[i];
    return bytes;
}

int ResetFixAndMoveBands(TGridColumnSet& cs) {
    // Clears the set before the bands are laid out, so this has to run before columns are added
    // with AddBandColumn.
    cs.Reset();
    TGridBand fix;
    fix.Caption = QStringLiteral("FixBand");
    fix.Fixed = TGridFixedKind::fkLeft;
    cs.Band(0) = fix;
    TGridBand move;
    move.Caption = QStringLiteral("MoveBand");
    // The result is the index of the movable band, to be passed as the band of AddBandColumn; band
    // 0 is the one fixed on the left.
    return cs.AddBand(move);
}

int AddBandColumn(TGridColumnSet& cs, const QString& field, const QString& caption, int band, int width) {
    // Properties not set here keep the defaults of a new column; its editor and formats come later
    // from SetGridProperties, once a field can be found under this name.
    TGridColumn c;
    c.FieldName = field;
    c.Caption = caption;
    c.BandIndex = band;
    c.Width = width;
    return cs.AddColumn(c);
}
