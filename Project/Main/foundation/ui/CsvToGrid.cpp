/*
 * Fills a memory table from a delimited text file and rebuilds a banded view's columns to match
 * its fields. The old columns go first, then the load and the column building run with view
 * updates suspended, and messages and width fitting wait until updates resume. A null view skips
 * the column and sizing steps, but the table is still filled.
 */
#include "Project/Main/foundation/ui/CsvToGrid.h"

#include "Project/Main/foundation/MessageDialogs.h"

#include "Platform/Data/MemTable.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Ui/WaitCursor.h"

#include <QApplication>
#include <QGuiApplication>

namespace {

// Pairs BeginUpdate with EndUpdate on every exit path. End clears View, so the destructor does
// nothing after an explicit End; copying is deleted because two guards would each end the same
// update.
struct TViewUpdate {
    explicit TViewUpdate(TGridBandedTableView* view) : View(view) {
        if (View)
            View->BeginUpdate();
    }
    ~TViewUpdate() { End(); }
    void End() {
        if (View)
            View->EndUpdate();
        View = nullptr;
    }
    TViewUpdate(const TViewUpdate&) = delete;
    TViewUpdate& operator=(const TViewUpdate&) = delete;
    TGridBandedTableView* View;
};

void MakeColumns(TGridBandedTableView& View, const TMemTable& MemData, const TStyle* RowNoStyle) {
    TGridColumnSet& columns = View.Columns();
    columns.BeginUpdate();
    // The bands must exist before columns refer to them by index; a view that already has two or
    // more keeps them.
    while (columns.BandCount() < 2)
        columns.AddBand(TGridBand{});
    for (int i = 0; i < MemData.FieldCount(); ++i) {
        const TField* field = MemData.Fields()[i];
        TGridColumn column;
        column.FieldName = field->FieldName();
        column.Caption = field->DisplayLabel();
        column.Visible = field->Visible();
        // With four fields, field 0 goes to band 0 and fields 1 to 3 to band 1.
        column.BandIndex = i == 0 ? 0 : 1;
        if (i == 0 && RowNoStyle)
            column.ContentStyle = *RowNoStyle;
        columns.AddColumn(column);
    }
    columns.EndUpdate();
}

} // namespace

bool LoadCsvToGrid(TGridBandedTableView* View, TMemTable& MemData, const QString& FileName,
                   const TEncoding& Encoding, bool NoHeader, int MaxFieldCount, int QuoteKind,
                   int DelimiterKind, int FieldSize,
                   const std::function<QString(const QString& fieldName)>& CaptionFunc,
                   const TStyle* RowNoStyle, bool LoadAll, const TCsvLoadedEvent& OnLoaded) {
    bool uneven = false;
    {
        const TWaitCursor wait;
        if (View)
            View->Columns().ClearColumns();
        TCsvLoadOptions options;
        options.Encoding = Encoding;
        options.NoHeader = NoHeader;
        options.MaxFieldCount = MaxFieldCount;
        options.QuoteKind = QuoteKind;
        options.DelimiterKind = DelimiterKind;
        options.FieldSize = FieldSize;
        options.CaptionFunc = CaptionFunc;
        options.LoadAll = LoadAll;
        TCsvTableLoader loader(MemData);
        TViewUpdate update(View);
        // On failure the guard resumes updates, and the view stays without columns because they
        // were cleared above.
        if (!loader.Load(FileName, options))
            return false;
        if (View)
            MakeColumns(*View, MemData, RowNoStyle);
        // The reader belongs to the local loader, so the callback must not keep the reference.
        if (OnLoaded)
            OnLoaded(loader.Reader());
        update.End();
        // Copied out because the loader ends with this block, as does the wait cursor, before the
        // message opens.
        uneven = loader.Uneven();
    }
    if (uneven)
        MyMessageDlg(CsvUnevenMessage, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    if (View) {
        TGridViewOptions options = View->Options();
        // The view's own row limit is saved here and put back after the fit, so the cap of 100
        // applies to this sizing only.
        const int rows = options.BestFitMaxRowCount;
        options.BestFitMaxRowCount = CsvBestFitRows;
        View->SetOptions(options);
        View->ApplyBestFitAll();
        options.BestFitMaxRowCount = rows;
        View->SetOptions(options);
    }
    return true;
}
