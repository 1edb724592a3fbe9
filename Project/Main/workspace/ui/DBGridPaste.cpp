/*
 * Turns clipboard text into field values and works out which cells a rectangular paste writes.
 * Text headed for new records is cut into rows by TabTextRows or CsvTextRows, and PasteTextToField
 * converts single values. For a paste over selected cells, ClipboardTextToRecordClipboard loads
 * the shared ClipRowData and ClipColumnIndexes, and PlanRectPaste pairs view cells with clipboard
 * cells without writing anything itself. TDBGridPasteScope suspends repainting and dataset
 * notifications for as long as it lives.
 */
#include "Project/Main/workspace/ui/DBGridPaste.h"

#include "Project/Main/foundation/CSVReader.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/workspace/ui/GridUnit.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/FormatSettings.h"
#include "Platform/Data/Field.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridCardView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridEditors.h"
#include "Platform/Grid/GridFindPanel.h"

#include <QGuiApplication>
#include <QRegularExpression>

namespace {

// Lines of a text; a break at the very end opens no further line.
QStringList SplitLines(const QString& text) {
    // CR LF has to be tried first; otherwise each Windows line end would count as two breaks and
    // put an empty line between the rows.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    // Only one trailing empty line goes: "a\n\n" gives "a" and one empty line, and empty text
    // gives no lines at all.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

TDateTime ReadDateTime(const QString& text) {
    // The readings run from strict to lenient, and only a conversion error moves on to the next;
    // any other exception leaves at once.
    try {
        return SQLTimeStampStrToDateTime(text);
    } catch (const EConvertError&) {
        // Not in this form: the next reading is tried.
    }
    try {
        return JapaneseStrToDateTime(text);
    } catch (const EConvertError&) {
        // Not in this form: the last, most lenient reading decides.
    }
    return FlexibleStrToDateTime(text);
}

} // namespace

void PasteTextToField(TField* field, const QString& text) {
    if (!GridFieldWritable(field))
        return;
    if (text.isEmpty()) {
        field->Clear();
        return;
    }
    const TFieldType t = field->DataType();
    if (IsNumericFieldType(t)) {
        QString number = text;
        // With "," as the separator "1,234" is stored as 1234, and a lone "," ends up as null.
        number.remove(FormatSettings().ThousandSeparator);
        if (number.isEmpty())
            field->Clear();
        else
            field->SetAsString(number);
    } else if (IsDateTimeFieldType(t) || t == TFieldType::ftTimeStampOffset) {
        field->SetAsDateTime(ReadDateTime(text));
    } else {
        field->SetText(text);
    }
}

std::vector<QStringList> TabTextRows(const QString& text, bool withHeader) {
    QStringList lines = SplitLines(text);
    // The header is the first physical line even when it is empty, so it must go before empty
    // lines are skipped.
    if (withHeader && !lines.isEmpty())
        lines.removeFirst();
    std::vector<QStringList> rows;
    for (const QString& line : lines)
        if (!line.isEmpty())
            rows.push_back(line.split(u'\t'));
    return rows;
}

std::vector<QStringList> CsvTextRows(const QString& text, bool withHeader) {
    TCSVReader reader;
    reader.SetDelimiter(u',');
    reader.SetQuoteChar(TQuoteCharSet{u'"'});
    reader.SetMaxFieldCount(1000);
    reader.LoadFromText(text); // raises before anything is appended
    std::vector<QStringList> rows;
    for (int i = withHeader ? 1 : 0; i < reader.Count(); ++i)
        rows.push_back(reader.Rows(i));
    return rows;
}

void ClipboardTextToRecordClipboard(const QString& text) {
    const QStringList lines = SplitLines(text);
    int width = 0;
    for (const QString& line : lines)
        if (!line.isEmpty())
            width = std::max(width, int(line.count(u'\t')) + 1);
    TRowData rows;
    for (const QString& line : lines) {
        const QStringList parts = line.isEmpty() ? QStringList() : line.split(u'\t');
        // Short rows are padded so that each has the same width: "a TAB b", an empty line and "c"
        // become (a, b), two empty texts, and (c, empty). Keeping the empty line keeps the rows
        // below it in their place.
        TFieldData values(static_cast<size_t>(width));
        for (int i = 0; i < width; ++i)
            values[size_t(i)] = i < parts.size() ? parts.at(i) : QString();
        rows.push_back(std::move(values));
    }
    ClipRowData = std::move(rows);
    ClipColumnIndexes.clear();
    for (int i = 0; i < width; ++i)
        ClipColumnIndexes.push_back(i);
}

QString RecordClipboardText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Double:
        // 17 significant digits are enough to read the same double back, and the local decimal
        // separator matches what numeric fields expect.
        return QString::number(value.toDouble(), 'g', 17).replace(u'.', FormatSettings().DecimalSeparator);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

TDBGridRectPlan PlanRectPaste(const TDBGridRectTarget& target, const std::vector<int>& displayColumns,
                              int rowCount, const std::function<int(int viewRow)>& modelRowOf, int clipRows,
                              int clipColumns, bool withHeader) {
    TDBGridRectPlan plan;
    const int r0 = withHeader ? 1 : 0;
    const int n = clipRows - r0;
    if (n <= 0 || clipColumns <= 0 || target.Rows.empty() || target.Columns.empty())
        return plan;
    if (target.Rows.size() == 1 && target.Columns.size() == 1) {
        const auto at = std::find(displayColumns.begin(), displayColumns.end(), target.Columns[0]);
        if (at == displayColumns.end())
            return plan;
        const int start = int(at - displayColumns.begin());
        // Downwards from the cell; the last row ends the block (the rest of the clipboard is
        // dropped, never written over that row again).
        for (int r = target.Rows[0]; r < rowCount && int(plan.Rows.size()) < n; ++r) {
            // A view row without a model row is passed over without using up a clipboard row. With
            // a header, three clipboard rows and the cell in row 5, where row 6 has no model row,
            // row 5 takes clipboard row 1 and row 7 takes row 2.
            if (modelRowOf(r) < 0)
                continue;
            TDBGridRectPlan::TRow row{r, r0 + int(plan.Rows.size()), {}};
            for (int i = 0; i < clipColumns && start + i < int(displayColumns.size()); ++i)
                row.Cells.push_back({displayColumns[size_t(start + i)], i});
            plan.Rows.push_back(std::move(row));
        }
        return plan;
    }
    for (size_t k = 0; k < target.Rows.size(); ++k) {
        // The modulo repeats the clipboard: five selected rows and two clipboard rows read 0, 1,
        // 0, 1, 0, or 1, 2, 1, 2, 1 when row 0 is a header.
        TDBGridRectPlan::TRow row{target.Rows[k], r0 + int(k % size_t(n)), {}};
        for (size_t j = 0; j < target.Columns.size(); ++j)
            row.Cells.push_back({target.Columns[j], int(j % size_t(clipColumns))});
        plan.Rows.push_back(std::move(row));
    }
    return plan;
}

TDBGridPasteScope::TDBGridPasteScope(TDataSet* dataSet, QWidget* view) : FDataSet(dataSet), FView(view) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (FDataSet)
        FDataSet->DisableControls();
    if (auto* b = qobject_cast<TGridBandedTableView*>(view))
        b->BeginUpdate();
    else if (auto* c = qobject_cast<TGridCardView*>(view))
        c->BeginUpdate();
}

TDBGridPasteScope::~TDBGridPasteScope() {
    // Undone in reverse order of the constructor. A view destroyed in the meantime has turned
    // FView null and is skipped, but FDataSet is a plain pointer, so the dataset must outlive the
    // scope.
    if (auto* b = qobject_cast<TGridBandedTableView*>(FView.data()))
        b->EndUpdate();
    else if (auto* c = qobject_cast<TGridCardView*>(FView.data()))
        c->EndUpdate();
    if (FDataSet)
        FDataSet->EnableControls();
    QGuiApplication::restoreOverrideCursor();
}
