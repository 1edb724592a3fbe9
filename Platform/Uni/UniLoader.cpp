/*
 * Moves rows from a source into the driver's bulk loader, one at a time through a single reused
 * buffer. Load and LoadFromDataSet only supply the source; both go through LoadRows, which
 * describes the table if no columns are set, begins the load, puts the rows, then finishes or
 * cancels. The column list fixes the width and order of each row, so it has to be settled before
 * the first row is asked for.
 */
#include "Platform/Uni/UniLoader.h"

#include "Platform/Data/DataSet.h"
#include "Platform/Uni/UniDataSet.h"
#include "Platform/Uni/UniProviders.h"
#include "Platform/Uni/UniQuery.h"
#include "Platform/Uni/UniSql.h"

void TUniLoader::CreateColumns() {
    if (!FConnection)
        throw EUniError(QStringLiteral("ローダーに接続が設定されていません。"));
    TUniQuery q(FConnection);
    q.SetParamCheck(false);
    q.SetSpecificOptions({QStringLiteral("ExtendedFieldsInfo=False")});
    q.SetSQL(
        QStringLiteral("SELECT * FROM %1")
            .arg(UniQuoteQualifiedName(FTableName, FConnection->Dialect(), FConnection->IdentifierQuote())));
    // Prepared but not opened: only the column list is wanted, not the table's rows.
    q.Prepare();
    FColumns = q.Columns();
}

void TUniLoader::Progress(int64_t row) {
    if (!OnProgress || FRowCount <= 0)
        return;
    // Whole percents, capped at 100 when more rows come than expected. With FRowCount 300, rows 1
    // and 2 give 0 and row 3 gives 1; the handler runs for rows 1 and 3 only, as FLastPercent
    // starts at -1.
    const int pct = int(std::min<int64_t>(100, row * 100 / FRowCount));
    if (pct != FLastPercent) {
        FLastPercent = pct;
        OnProgress(*this, pct);
    }
}

void TUniLoader::LoadRows(const std::function<bool(std::vector<TUniValue>& row)>& next) {
    if (!FConnection)
        throw EUniError(QStringLiteral("ローダーに接続が設定されていません。"));
    if (FColumns.empty())
        CreateColumns();
    FLoaded = 0;
    FLastPercent = -1;
    TUniDriverConnection& d = FConnection->Driver();
    const QStringList options =
        ResolveUniOptions(FConnection->ProviderName(), TSpecificOptionType::soLoader, FSpecificOptions);
    FConnection->Trace(TUniTraceFlag::tfQExecute, QStringLiteral("Load: %1").arg(FTableName));
    FConnection->Guard([&] {
        std::unique_ptr<TUniDriverLoader> loader = d.BeginLoad(FTableName, FColumns, options);
        std::vector<TUniValue> row(FColumns.size());
        // Covers the row source and the progress handler as well as the driver, so an exception
        // from either also cancels the load before it travels on.
        try {
            while (next(row)) {
                loader->PutRow(row);
                ++FLoaded;
                Progress(FLoaded);
            }
            loader->Finish();
        } catch (...) {
            loader->Cancel();
            throw;
        }
    });
    // Reached only after a successful load. With 200 rows expected and 150 delivered, the loop
    // stops at 75 and the closing 100 comes from here.
    if (OnProgress && FRowCount <= 0)
        OnProgress(*this, 100);
    else if (OnProgress && FLastPercent != 100)
        OnProgress(*this, 100);
}

void TUniLoader::Load() {
    int64_t rowNo = 0;
    LoadRows([&](std::vector<TUniValue>& row) {
        ++rowNo;
        bool eof = false;
        for (size_t c = 0; c < FColumns.size(); ++c) {
            // The buffer still holds the previous row, which would show through wherever the
            // handler sets nothing.
            row[c].Clear();
            if (OnGetColumnData)
                OnGetColumnData(*this, int(c), rowNo, row[c], eof);
            else
                eof = true;
            // Drops the whole row, even if earlier columns were filled. Without a handler this
            // ends the load at zero rows.
            if (eof)
                return false;
        }
        return true;
    });
}

void TUniLoader::LoadFromDataSet(TDataSet& ds) {
    if (FColumns.empty())
        CreateColumns();
    std::vector<TField*> fields;
    // One entry per column, null where the dataset has no such field, so an index means the same
    // in fields and row.
    for (const auto& c : FColumns)
        fields.push_back(ds.FindField(c.Name));
    const int64_t savedCount = FRowCount;
    FRowCount = ds.RecordCount();
    const TBookmark mark = ds.GetBookmark();
    ds.DisableControls();
    // A destructor does the restoring so that it also happens when the load throws. The catch
    // keeps a failed jump from leaving the destructor, which would terminate the program, and lets
    // the controls and row count still be restored.
    struct TRestore {
        TDataSet& D;
        TBookmark M;
        int64_t& Count;
        int64_t Saved;
        ~TRestore() {
            try {
                if (!M.IsNull() && D.BookmarkValid(M))
                    D.GotoBookmark(M);
            } catch (...) {
                // Going back to the old row is a courtesy; the load's own result stands.
            }
            D.EnableControls();
            Count = Saved;
        }
    } restore{ds, mark, FRowCount, savedCount};
    ds.First();
    LoadRows([&](std::vector<TUniValue>& row) {
        if (ds.Eof())
            return false;
        for (size_t i = 0; i < fields.size(); ++i)
            row[i] = fields[i] ? UniValueOfField(*fields[i]) : TUniValue();
        // Moves on only after the values are copied, since the fields read the current record.
        ds.Next();
        return true;
    });
}
