#pragma once
// What the spreadsheet and CSV exports share: the visible columns of a grid view with their bound
// fields, the walk over the view's records, the text of a cell, and the start-up copy of the date
// settings that text exports use.
//
// Contract:
// - TGridExportSource takes a column set and the data controller of a view (both not owned; they
//   outlive the export). Columns() are the visible columns in display order; a column whose field
//   is missing from the model has no Field (an unbound column).
// - DatasetMode(): the controller works in grid mode over an open dataset. Then a cell's text is
//   FieldExportText of its field; otherwise it is the view's display text of the cell.
// - ForEachRecord visits the data rows of the view in view order (group rows left out).
// - FieldExportText: no field (or NULL) gives an empty text; memo, wide-string and wide-memo BLOB
//   fields give their whole text, any other field its edit text.
// - TStartupDateFormatScope swaps the process's short date format, date separator and two-digit
//   year window for the copy taken when the program started (before the program's own settings
//   changed them), and puts the current ones back when it ends, also on an exception.
#include "Platform/Core/FormatSettings.h"
#include "Platform/Data/Field.h"
#include "Platform/Grid/GridColumnSet.h"
#include "Platform/Grid/GridDataController.h"

#include <QString>
#include <functional>
#include <vector>

class TDataSetModel;

struct TExportColumn {
    QString Caption;
    const TGridColumn* Column = nullptr; // Not owned.
    TField* Field = nullptr;             // Not owned; nullptr for an unbound column.
    int ModelColumn = -1;
};

class TGridExportSource {
public:
    TGridExportSource(const TGridColumnSet& columns, const TGridDataController& controller);
    const std::vector<TExportColumn>& Columns() const { return FColumns; }
    bool DatasetMode() const { return FDatasetMode; }
    TDataSetModel* Model() const { return FModel; }
    // modelRow: the model's row; rowId: the dataset row it shows.
    void ForEachRecord(const std::function<void(int modelRow, TRowId rowId)>& visit) const;
    // The cell's display text as the view shows it (NULL: empty).
    QString DisplayText(const TExportColumn& column, int modelRow) const;
    // The text the exports write for a cell: FieldExportText in dataset mode, the display text in
    // view mode.
    QString CellText(const TExportColumn& column, int modelRow, TRowId rowId) const;

private:
    const TGridColumnSet& FColumnSet;
    const TGridDataController& FController;
    TDataSetModel* FModel;
    bool FDatasetMode = false;
    std::vector<TExportColumn> FColumns;
};

QString FieldExportText(const TField* field, TRowId row);

// The three date settings the system had at program start.
struct TStartupDateFormat {
    QString ShortDateFormat;
    QChar DateSeparator;
    int TwoDigitYearCenturyWindow = 50;
};
const TStartupDateFormat& StartupDateFormat();

class TStartupDateFormatScope {
public:
    // active false: the settings stay as they are.
    explicit TStartupDateFormatScope(bool active);
    ~TStartupDateFormatScope();
    TStartupDateFormatScope(const TStartupDateFormatScope&) = delete;
    TStartupDateFormatScope& operator=(const TStartupDateFormatScope&) = delete;

private:
    bool FActive;
    TStartupDateFormat FSaved;
};
