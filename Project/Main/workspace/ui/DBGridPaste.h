#pragma once
// The text rules and the plans of the result grid's pastes, apart from the frame so they can be
// read (and tested) on their own.
//
// - PasteTextToField: empty text is NULL; numeric fields lose every thousand separator (nothing
//   left: NULL) and read the rest as a number; date and time fields read the text as an SQL time
//   stamp, else as a Japanese date, else flexibly (that reader's error is raised); every other
//   field takes the text through its set-text rule. Read-only, calculated and auto-increment
//   fields are never written.
// - TabTextRows: lines split at CR LF, LF or CR; withHeader skips the first line; empty lines are
//   skipped; each line splits at TAB only (no quoting).
// - CsvTextRows: the CSV reader with "," and the double quotation mark, at most 1000 fields a row,
//   over the whole text before anything is appended; withHeader skips the first row.
// - ClipboardTextToRecordClipboard: every line (empty ones too) becomes a row of texts as wide as
//   the widest non-empty line; the record clipboard's column list becomes 0 .. width-1 (its field
//   names stay).
// - PlanRectPaste: one selected cell: a block from it, downwards over the view's rows, as many
//   rows as the clipboard holds from its start row and never past the last row, the i-th listed
//   clipboard column going to the visible column i places right of the cell (columns past the
//   last one dropped). Else a tiling over the selected rows and columns, the clipboard's rows and
//   columns repeating.
#include "Platform/Data/DataSet.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class TField;
class QWidget;

void PasteTextToField(TField* field, const QString& text);
std::vector<QStringList> TabTextRows(const QString& text, bool withHeader);
std::vector<QStringList> CsvTextRows(const QString& text, bool withHeader);
void ClipboardTextToRecordClipboard(const QString& text);
// A record clipboard value as the text a paste reads.
QString RecordClipboardText(const QVariant& value);

struct TDBGridRectTarget {
    std::vector<int> Rows;    // selected view rows (data rows), in order
    std::vector<int> Columns; // selected columns (column set indexes), in selection order
};

struct TDBGridRectPlan {
    struct TCell {
        int Column;     // column set index written
        int ClipColumn; // position in the record clipboard's column list
    };
    struct TRow {
        int ViewRow;
        int ClipRow; // row of the record clipboard
        std::vector<TCell> Cells;
    };
    std::vector<TRow> Rows;
};

TDBGridRectPlan PlanRectPaste(const TDBGridRectTarget& target, const std::vector<int>& displayColumns,
                              int rowCount, const std::function<int(int viewRow)>& modelRowOf, int clipRows,
                              int clipColumns, bool withHeader);

// The hourglass, the dataset's controls and the view's painting suspended for a scope.
class TDBGridPasteScope {
public:
    TDBGridPasteScope(TDataSet* dataSet, QWidget* view);
    ~TDBGridPasteScope();
    TDBGridPasteScope(const TDBGridPasteScope&) = delete;
    TDBGridPasteScope& operator=(const TDBGridPasteScope&) = delete;

private:
    TDataSet* FDataSet;
    QPointer<QWidget> FView;
};
