/*
 * Turns a grid view into the columns, records and cell texts that the exports write. The
 * constructor resolves the visible columns against the model once, and ForEachRecord then hands
 * out the row numbers and row ids that CellText needs. CellText takes either the field's own text
 * or the view's display text, depending on the mode fixed at construction. Apart from that, the
 * date scope changes the shared format settings for as long as it lives and notifies listeners on
 * both changes.
 */
#include "Project/Tools/ExportCommon.h"

#include "Platform/Data/DataConvert.h"
#include "Platform/Data/DataSet.h"
#include "Platform/Data/FieldTypes.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridDisplayText.h"

TGridExportSource::TGridExportSource(const TGridColumnSet& columns, const TGridDataController& controller)
    : FColumnSet(columns), FController(controller), FModel(controller.Model()) {
    TDataSet* ds = FModel ? FModel->DataSet() : nullptr;
    // Read once here, so opening or closing the dataset later does not change which text CellText
    // picks.
    FDatasetMode = controller.GridMode() && ds && ds->Active();
    for (int c : columns.DisplayColumns()) {
        const TGridColumn& col = columns.Column(c);
        TExportColumn e;
        e.Caption = col.Caption.isEmpty() ? col.Name : col.Caption;
        e.Column = &col;
        if (FModel && !col.FieldName.isEmpty()) {
            // A field name the model doesn't know gives a negative index; Field then stays null
            // and both text paths return an empty string.
            e.ModelColumn = FModel->FieldIndex(col.FieldName);
            e.Field = e.ModelColumn >= 0 ? FModel->FieldAt(e.ModelColumn) : nullptr;
        }
        FColumns.push_back(e);
    }
}

void TGridExportSource::ForEachRecord(const std::function<void(int modelRow, TRowId rowId)>& visit) const {
    FController.ForEachRow(TGridDataController::TRowWalk::rwDataOnly, [&](const TGridRowInfo& row) {
        if (row.Kind != TGridRowKind::rkData || row.ModelRow < 0)
            return;
        // Without a model the id is InvalidRowId, which sends CellText to the display text even in
        // dataset mode.
        visit(row.ModelRow, FModel ? FModel->RowIdAt(row.ModelRow) : InvalidRowId);
    });
}

QString TGridExportSource::DisplayText(const TExportColumn& column, int modelRow) const {
    if (!FModel || column.ModelColumn < 0)
        return QString();
    const QModelIndex index = FModel->index(modelRow, column.ModelColumn);
    return GridCellDisplayText(*column.Column, [&](int role) { return FModel->data(index, role); });
}

QString TGridExportSource::CellText(const TExportColumn& column, int modelRow, TRowId rowId) const {
    if (FDatasetMode && rowId != InvalidRowId)
        return FieldExportText(column.Field, rowId);
    return DisplayText(column, modelRow);
}

QString FieldExportText(const TField* field, TRowId row) {
    if (!field || field->IsNullAt(row))
        return QString();
    // Memo texts are written whole (their display text is only the kind of value); every other
    // field writes its edit text, which for a text field is its value. A float's edit text has
    // fifteen digits, which would change the number: it is written with every digit it needs to
    // read back the same.
    if (IsNumericFieldType(field->DataType()) && !IsDecimalFieldType(field->DataType())) {
        const QVariant v = field->ValueAt(row);
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            std::string digits;
            if (DataConvert::RealToDecimal(v.toDouble(), digits)) {
                QString text = QString::fromStdString(digits);
                // The digits come with a point, so 1.5 is written as 1,5 when the decimal
                // separator is a comma.
                const QChar point = FormatSettings().DecimalSeparator;
                if (point != u'.')
                    text.replace(u'.', point);
                return text;
            }
        }
    }
    // Integers, decimals and texts end here, as does a float that RealToDecimal could not convert.
    return field->AsStringAt(row);
}

const TStartupDateFormat& StartupDateFormat() {
    // DefaultFormatSettings is the system's locale as it was given to the program, untouched by
    // the settings the program applies later.
    static const TStartupDateFormat copy = [] {
        const TFormatSettings s = DefaultFormatSettings();
        return TStartupDateFormat{s.ShortDateFormat, s.DateSeparator, s.TwoDigitYearCenturyWindow};
    }();
    return copy;
}

TStartupDateFormatScope::TStartupDateFormatScope(bool active) : FActive(active) {
    if (!FActive)
        return;
    TFormatSettings& s = FormatSettings();
    FSaved = {s.ShortDateFormat, s.DateSeparator, s.TwoDigitYearCenturyWindow};
    const TStartupDateFormat& start = StartupDateFormat();
    // With equal settings the scope turns itself off, so neither end notifies. A scope nested in
    // an active one takes this path too, and the outer one does the restoring.
    if (FSaved.ShortDateFormat == start.ShortDateFormat && FSaved.DateSeparator == start.DateSeparator &&
        FSaved.TwoDigitYearCenturyWindow == start.TwoDigitYearCenturyWindow) {
        FActive = false;
        return;
    }
    s.ShortDateFormat = start.ShortDateFormat;
    s.DateSeparator = start.DateSeparator;
    s.TwoDigitYearCenturyWindow = start.TwoDigitYearCenturyWindow;
    // Sent only after all three values are set, so a listener never sees a mix of old and new.
    NotifyFormatSettingsChanged();
}

TStartupDateFormatScope::~TStartupDateFormatScope() {
    if (!FActive)
        return;
    TFormatSettings& s = FormatSettings();
    // Puts back only the three saved values; other format settings changed during the scope keep
    // their new values.
    s.ShortDateFormat = FSaved.ShortDateFormat;
    s.DateSeparator = FSaved.DateSeparator;
    s.TwoDigitYearCenturyWindow = FSaved.TwoDigitYearCenturyWindow;
    NotifyFormatSettingsChanged();
}
