#include "Platform/Uni/UniProvider.h"

#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniDataSet.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

namespace {
// A marshalled step found the table gone: the fetch stops without an error.
struct TTableGone {};

// Rounds handed to the table's thread. The first is small, so the first rows show at once; the
// others go by time, so the table's thread is asked a few times a second whatever the rate, and
// are capped, so one round never keeps that thread from its events for long.
constexpr size_t FirstRoundRows = 1000;
constexpr size_t RoundRows = 4096;
constexpr auto RoundTime = std::chrono::milliseconds(50);
// A round reaches the table's thread in steps of at most this many rows, each a call of its own:
// between them that thread answers its own events (input, paints), however large the round.
constexpr size_t StepRows = 4096;
// Text bytes of the rows waiting for their round are kept in blocks of this size.
constexpr size_t TextBlockSize = size_t(256) * 1024;
// Rows between two looks at the clock while a round fills.
constexpr size_t ClockRows = 64;
} // namespace

// Named, not anonymous: the marshal sink, declared in the header, holds these.
namespace uni_pending {

// A fetched value as it waits for its round: a third of a TUniValue, holding only what its kind
// uses (the table's thread reads each value by its kind). The worker writes a row's cells one
// after the other and the table's thread reads them the same way, so a round costs little memory
// traffic on either side. Text handed as a view lives in the round's text blocks; a value's own
// text or bytes (shared, not copied) in the round's lists, found by index.
struct TPendingCell {
    TUniValue::TKind Kind;
    TExactKind DateKind;
    bool Bool;
    bool Decimal;
    int32_t ServerType;
    int32_t Length; // a view's length; the zone of a date-time
    union {
        int64_t Int;  // vkInt; the microseconds of vkDateTime
        double Float; // vkFloat
        const char* View;
        size_t Index; // vkText, vkBytes: the place in the round's lists
    };
    double DateTime; // the TDateTime of vkDateTime
};
static_assert(sizeof(TPendingCell) == 32);

} // namespace uni_pending

using uni_pending::TPendingCell;

// Fills the provider's table. Without a marshal every call goes straight into a memory-table
// sink; with one, rows are copied on the query's thread and handed over in rounds, and every
// touch of the table runs through the marshal on the table's thread. While one round is being
// stored by the table's thread, the query's thread goes on reading the next into a second
// buffer: the reading and the storing overlap instead of waiting for each other.
class TUniMarshalSink : public TUniRowSink {
public:
    TUniMarshalSink(TUniProvider& owner, TUniQuery& query, TMemTable& table)
        : FOwner(owner), FQuery(query), FTable(table) {}
    ~TUniMarshalSink() override { Drain(); }

    void SetMarshal(const TUniMarshal& marshal, std::shared_ptr<std::atomic<bool>> alive) {
        Drain();
        FMarshal = marshal;
        FAlive = std::move(alive);
    }

    void Start(const std::vector<TUniColumnInfo>& columns) override {
        WaitHandOver();
        Fill().Clear();
        FRounds = 0;
        Step([&] {
            FInner = std::make_unique<TUniMemTableSink>(FTable);
            FInner->SetTrimFixedChar(FQuery.TrimFixedChar());
            FInner->OnFieldsCreated = [this](TMemTable& t) {
                if (FQuery.OnAfterCreateFields)
                    FQuery.OnAfterCreateFields(FQuery, t);
            };
            FInner->Start(columns);
            FOwner.ResultFieldsMade(FTable, columns);
        });
        FRoundStart = std::chrono::steady_clock::now();
    }

    void Append(const std::vector<TUniValue>& row) override {
        if (!FMarshal) {
            FInner->Append(row);
            return;
        }
        // The rows of a round live in one flat array that keeps its slots from round to round,
        // and the text the cursor hands as views of its buffers (which the next fetch reuses) is
        // copied into blocks of the sink's own: no allocation per row or per value, and the
        // table's thread stores the bytes as they came, as the direct path does.
        TBatch& b = Fill();
        const size_t n = row.size();
        if (b.Cells.size() < b.Used + n)
            b.Cells.resize(std::max(b.Cells.size() * 2, b.Used + n));
        TPendingCell* cell = b.Cells.data() + b.Used;
        for (size_t i = 0; i < n; ++i)
            b.Keep(cell[i], row[i]);
        b.Used += n;
        b.RowSizes.push_back(uint32_t(n));
        const size_t rows = b.RowSizes.size();
        const size_t cap = FRounds == 0 ? FirstRoundRows : RoundRows;
        // The clock is read every few rows only: a round's time needs no finer grain.
        if (rows >= cap ||
            (rows % ClockRows == 0 && std::chrono::steady_clock::now() - FRoundStart >= RoundTime))
            HandOverAsync();
    }

    void FetchRoundEnd(bool allFetched) override {
        // The round's end is told once every row before it is in the table.
        WaitHandOver();
        HandOver(Fill(), true, allFetched);
        FRoundStart = std::chrono::steady_clock::now();
    }

    // Asked once, when the cursor opens. Both paths copy a view's bytes before the next fetch.
    bool AcceptsUtf8View() const override { return true; }

    // Waits for a round still being handed over; what it met is dropped (the caller is already
    // leaving with an error of its own, or has seen the end). Query's thread.
    void Drain() noexcept {
        if (FHandThread.joinable())
            FHandThread.join();
        FHandFailure = nullptr;
        FHandGone = false;
    }

private:
    // Rows waiting for their round: RowSizes[k] cells each, one after the other in Cells (whose
    // first Used slots are in use), their viewed text in Blocks (up to Block, of which BlockUsed
    // bytes are taken) and Large, their own texts and bytes in Texts and Bytes.
    struct TBatch {
        std::vector<TPendingCell> Cells;
        size_t Used = 0;
        std::vector<uint32_t> RowSizes;
        std::vector<std::unique_ptr<char[]>> Blocks;
        size_t Block = 0;
        size_t BlockUsed = 0;
        std::vector<std::unique_ptr<char[]>> Large;
        std::vector<QString> Texts;
        std::vector<QByteArray> Bytes;

        void Clear() {
            Used = 0;
            RowSizes.clear();
            Block = 0;
            BlockUsed = 0;
            Large.clear();
            Texts.clear();
            Bytes.clear();
        }
        // The value as a cell of this round; a view's bytes are copied, as the cursor's next
        // fetch reuses them.
        void Keep(TPendingCell& c, const TUniValue& v) {
            c.Kind = v.Kind;
            c.DateKind = v.DateKind;
            c.Bool = v.Bool;
            c.Decimal = v.Decimal;
            c.ServerType = v.ServerType;
            switch (v.Kind) {
            case TUniValue::vkInt:
                c.Int = v.Int;
                break;
            case TUniValue::vkFloat:
                c.Float = v.Float;
                break;
            case TUniValue::vkDateTime:
                c.Int = v.DateTime.Micros;
                c.Length = v.DateTime.Zone;
                c.DateTime = v.Float;
                break;
            case TUniValue::vkUtf8View:
                c.Length = std::max(v.ViewLength, 0);
                c.View = KeepText(v.View, size_t(c.Length));
                break;
            case TUniValue::vkText:
                c.Index = Texts.size();
                Texts.push_back(v.Text);
                break;
            case TUniValue::vkBytes:
                c.Index = Bytes.size();
                Bytes.push_back(v.Bytes);
                break;
            case TUniValue::vkNull:
            case TUniValue::vkBool:
                break;
            }
        }
        // The cell back as a value (of a row the table's thread reuses: only what the kind uses
        // is assigned, as the sink reads each value by its kind).
        void Restore(TUniValue& v, const TPendingCell& c) {
            v.Kind = c.Kind;
            v.DateKind = c.DateKind;
            v.Bool = c.Bool;
            v.Decimal = c.Decimal;
            v.ServerType = c.ServerType;
            switch (c.Kind) {
            case TUniValue::vkInt:
                v.Int = c.Int;
                break;
            case TUniValue::vkFloat:
                v.Float = c.Float;
                break;
            case TUniValue::vkDateTime:
                v.DateTime.Micros = c.Int;
                v.DateTime.Zone = c.Length;
                v.Float = c.DateTime;
                break;
            case TUniValue::vkUtf8View:
                v.View = c.View;
                v.ViewLength = c.Length;
                break;
            case TUniValue::vkText:
                v.Text = std::move(Texts[c.Index]);
                break;
            case TUniValue::vkBytes:
                v.Bytes = std::move(Bytes[c.Index]);
                break;
            case TUniValue::vkNull:
            case TUniValue::vkBool:
                break;
            }
        }
        // A copy of size bytes that stays put until the rows are handed over.
        const char* KeepText(const char* data, size_t size) {
            if (size == 0)
                return "";
            if (size > TextBlockSize) {
                Large.push_back(std::make_unique<char[]>(size));
                std::memcpy(Large.back().get(), data, size);
                return Large.back().get();
            }
            if (Block >= Blocks.size() || BlockUsed + size > TextBlockSize) {
                if (Block < Blocks.size() && BlockUsed > 0)
                    ++Block;
                if (Block >= Blocks.size())
                    Blocks.push_back(std::make_unique<char[]>(TextBlockSize));
                BlockUsed = 0;
            }
            char* at = Blocks[Block].get() + BlockUsed;
            std::memcpy(at, data, size);
            BlockUsed += size;
            return at;
        }
    };

    TBatch& Fill() { return FBatches[FFill]; }

    // The filled rows go to the table's thread from a thread of their own, and the query's
    // thread fills the other buffer meanwhile. A failure the hand-over met (the table gone, an
    // error raised while storing) stops the fetch at the next round.
    void HandOverAsync() {
        WaitHandOver();
        TBatch* batch = &Fill();
        if (batch->RowSizes.empty())
            return;
        ++FRounds;
        FFill ^= 1;
        Fill().Clear();
        FRoundStart = std::chrono::steady_clock::now();
        FHandThread = std::thread([this, batch] {
            try {
                HandOver(*batch, false, false);
            } catch (const TTableGone&) {
                FHandGone = true;
            } catch (...) {
                FHandFailure = std::current_exception();
            }
        });
    }

    // The round handed over before has reached the table; what it met is raised here.
    void WaitHandOver() {
        if (FHandThread.joinable())
            FHandThread.join();
        if (FHandFailure) {
            std::exception_ptr failure = FHandFailure;
            FHandFailure = nullptr;
            std::rethrow_exception(failure);
        }
        if (FHandGone) {
            FHandGone = false;
            throw TTableGone{};
        }
    }

    void HandOver(TBatch& batch, bool roundEnd, bool allFetched) {
        const TPendingCell* cell = batch.Cells.data();
        const size_t total = batch.RowSizes.size();
        // The row each cell goes back into on the table's thread: one, reused for every row.
        std::vector<TUniValue> row;
        size_t done = 0;
        do {
            const size_t end = std::min(total, done + StepRows);
            Step([&] {
                for (size_t k = done; k < end; ++k) {
                    const size_t n = batch.RowSizes[k];
                    if (row.size() < n)
                        row.resize(n);
                    for (size_t i = 0; i < n; ++i)
                        batch.Restore(row[i], cell[i]);
                    FInner->Append(row.data(), n);
                    cell += n;
                }
                // Each step ends with its rows visible to the table's cursors.
                FInner->FetchRoundEnd(end == total && roundEnd && allFetched);
            });
            done = end;
        } while (done < total);
        if (roundEnd && total > 0)
            ++FRounds;
        batch.Clear();
    }

    template <class F> void Step(F&& fn) {
        if (!FMarshal) {
            fn();
            return;
        }
        bool ran = false;
        std::exception_ptr failure;
        const std::shared_ptr<std::atomic<bool>> alive = FAlive;
        FMarshal([&] {
            if (alive && !alive->load())
                return;
            ran = true;
            // An error must not cross the marshal (it would unwind the owner's event loop); it is
            // raised again on the query's thread.
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure)
            std::rethrow_exception(failure);
        if (!ran)
            throw TTableGone{};
    }

    TUniProvider& FOwner;
    TUniQuery& FQuery;
    TMemTable& FTable;
    TUniMarshal FMarshal;
    std::shared_ptr<std::atomic<bool>> FAlive;
    std::unique_ptr<TUniMemTableSink> FInner;
    TBatch FBatches[2];
    int FFill = 0; // the batch the query's thread fills; the other may be on its way
    std::thread FHandThread;
    std::exception_ptr FHandFailure; // set by the hand-over thread, read after its join
    bool FHandGone = false;
    int64_t FRounds = 0; // rounds handed over since Start
    std::chrono::steady_clock::time_point FRoundStart;
};

TUniProvider::TUniProvider(TUniQuery* query) : FQuery(query) {}

TUniProvider::~TUniProvider() = default;

void TUniProvider::SetDataSet(TUniQuery* q) {
    if (q == FQuery)
        return;
    FQuery = q;
    FSink.reset();
    FTable = nullptr;
    FResult.Clear();
}

void TUniResultColumns::Record(const TDataSet& table, const std::vector<TUniColumnInfo>& columns) {
    FTable = &table;
    FRows = table.RowsToken();
    FColumns = columns;
}

void TUniResultColumns::Clear() {
    FTable = nullptr;
    FRows.reset();
    FColumns.clear();
}

const std::vector<TUniColumnInfo>* TUniResultColumns::For(const TDataSet& table) const {
    if (FTable != &table || FColumns.empty() || int(FColumns.size()) != table.FieldDefs().Count())
        return nullptr;
    const std::shared_ptr<const void> recorded = FRows.lock();
    const std::shared_ptr<const void> shown = table.RowsToken().lock();
    return recorded && recorded == shown ? &FColumns : nullptr;
}

void TUniProvider::ResultFieldsMade(TMemTable& table, const std::vector<TUniColumnInfo>& columns) {
    FResult.Record(table, columns);
    if (OnResultFields)
        OnResultFields(table, columns);
}

void TUniProvider::AdoptResult(TMemTable& table, const std::vector<TUniColumnInfo>& columns) {
    // The rows came through another reader: this provider's own cursor has nothing more for them.
    FSink.reset();
    FTable = &table;
    FResult.Record(table, columns);
}

void TUniProvider::Open(TMemTable& table, int64_t packetRecords, const TUniMarshal& marshal,
                        std::shared_ptr<std::atomic<bool>> alive) {
    if (!FQuery)
        throw EUniError(QStringLiteral("プロバイダーにクエリーが設定されていません。"));
    FQuery->Close();
    FSink = std::make_unique<TUniMarshalSink>(*this, *FQuery, table);
    FSink->SetMarshal(marshal, std::move(alive));
    FTable = &table;
    FResult.Clear();
    const int64_t limit = FQuery->FetchLimit();
    FQuery->SetFetchLimit(packetRecords <= 0 ? 0 : packetRecords);
    struct TRestore {
        TUniQuery& Q;
        int64_t Limit;
        ~TRestore() { Q.SetFetchLimit(Limit); }
    } restore{*FQuery, limit};
    // However the open ends, no round is still on its way to the table when it returns.
    struct TDrain {
        TUniMarshalSink& Sink;
        ~TDrain() { Sink.Drain(); }
    } drain{*FSink};
    try {
        FQuery->Open(*FSink);
    } catch (const TTableGone&) {
        FQuery->Close();
        return;
    }
}

int64_t TUniProvider::GetNextPacket(TMemTable& table, int64_t packetRecords, const TUniMarshal& marshal,
                                    std::shared_ptr<std::atomic<bool>> alive) {
    if (!FQuery || !FSink || FTable != &table || !MoreRows())
        return 0;
    FSink->SetMarshal(marshal, std::move(alive));
    struct TDrain {
        TUniMarshalSink& Sink;
        ~TDrain() { Sink.Drain(); }
    } drain{*FSink};
    try {
        return FQuery->FetchNext(packetRecords <= 0 ? 0 : packetRecords);
    } catch (const TTableGone&) {
        FQuery->Close();
        return 0;
    }
}

bool TUniProvider::MoreRows() const {
    return FQuery && FQuery->Active() && !FQuery->Fetched();
}

void TUniProvider::Close() {
    if (FQuery)
        FQuery->Close();
}

void TUniProvider::ApplyUpdates(TMemTable& table, TUniConnection* connection) {
    TUniConnection* c = connection ? connection : (FQuery ? FQuery->Connection() : nullptr);
    if (!c)
        throw EUniError(QStringLiteral("変更を保存する接続が設定されていません。"));
    // The columns type the bound values only while the table shows the rows read with them: after
    // another reader's open or a loaded packet they would bind another result's types (a double
    // key bound as a real finds another row).
    UniApplyUpdates(*c, table, FUpdateMode, FResult.For(table));
}

// ---- posting changes

namespace {

struct TBaseTable {
    QString Schema, Table;
    std::vector<int> Columns;    // definitions of the table's columns (each base column once)
    std::vector<int> Keys;       // those of its key
    std::vector<int> Comparable; // those an equality can find (no blobs or long texts)
};

TBaseTable BaseTableOf(const TFieldDefs& defs) {
    TBaseTable b;
    for (const TFieldDef& d : defs)
        if (!d.BaseTable.isEmpty() && !d.BaseColumn.isEmpty()) {
            b.Schema = d.BaseSchema;
            b.Table = d.BaseTable;
            break;
        }
    if (b.Table.isEmpty())
        return b;
    QStringList seen;
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef& d = defs[i];
        if (d.BaseTable != b.Table || d.BaseSchema != b.Schema || d.BaseColumn.isEmpty() ||
            seen.contains(d.BaseColumn))
            continue;
        seen << d.BaseColumn;
        b.Columns.push_back(i);
        if (d.InKey)
            b.Keys.push_back(i);
        switch (d.DataType) {
        case TFieldType::ftBlob:
        case TFieldType::ftMemo:
        case TFieldType::ftWideMemo:
        case TFieldType::ftFmtMemo:
        case TFieldType::ftGraphic:
        case TFieldType::ftOraBlob:
        case TFieldType::ftOraClob:
            break;
        default:
            b.Comparable.push_back(i);
        }
    }
    return b;
}

QString TableLabel(const TBaseTable& b) {
    return b.Schema.isEmpty() ? b.Table : b.Schema + u'.' + b.Table;
}

bool Writes(const TBaseTable& b, int field) {
    return std::find(b.Columns.begin(), b.Columns.end(), field) != b.Columns.end();
}

// Why a result column is not one the apply writes, for the user.
QString UnwritableReason(const TFieldDefs& defs, const TBaseTable& b, int field) {
    const TFieldDef& d = defs[field];
    if (d.BaseTable.isEmpty())
        return QStringLiteral("式や集計の結果で、テーブルの列ではありません");
    if (d.BaseColumn.isEmpty())
        return QStringLiteral("テーブル「%1」のどの列から来たものか分かりません")
            .arg(d.BaseSchema.isEmpty() ? d.BaseTable : d.BaseSchema + u'.' + d.BaseTable);
    if (d.BaseTable != b.Table || d.BaseSchema != b.Schema) {
        const QString other = d.BaseSchema.isEmpty() ? d.BaseTable : d.BaseSchema + u'.' + d.BaseTable;
        return QStringLiteral("テーブル「%1」の列で、変更を保存するテーブル「%2」の列ではありません")
            .arg(other, TableLabel(b));
    }
    for (int i : b.Columns)
        if (defs[i].BaseColumn == d.BaseColumn)
            return QStringLiteral(
                       "テーブルの列「%1」を重ねて選んだもので、書き込めるのは最初に選んだ列「%2」です")
                .arg(d.BaseColumn, defs[i].Name);
    return QStringLiteral("書き込めない列です");
}

// The row a change is about, as the user can find it: its key values where the result holds the
// key, else the values that find it.
QString RowLabel(const TDeltaRecord& d, const TFieldDefs& defs, const TBaseTable& b) {
    const std::vector<int>& by = b.Keys.empty() ? b.Comparable : b.Keys;
    if (d.Status() == TUpdateStatus::usInserted || by.empty())
        return d.Status() == TUpdateStatus::usInserted ? QStringLiteral("追加した行") : QStringLiteral("行");
    QStringList parts;
    for (int i : by) {
        const QVariant v = d.OldValue(i);
        parts << defs[i].Name + QStringLiteral(" = ") + (v.isNull() ? QStringLiteral("NULL") : v.toString());
    }
    return QStringLiteral("行 (%1)").arg(parts.join(QStringLiteral(", ")));
}

} // namespace

std::vector<bool> UniWritableColumns(const TFieldDefs& defs) {
    std::vector<bool> writable(size_t(defs.Count()), false);
    const TBaseTable b = BaseTableOf(defs);
    for (int i : b.Columns)
        writable[size_t(i)] = true;
    return writable;
}

TUniUpdateStatement UniUpdateStatement(const TDeltaRecord& d, const TFieldDefs& defs, TUniSqlDialect dialect,
                                       TUniUpdateMode mode, const std::vector<TUniColumnInfo>* columns,
                                       QChar quote) {
    const TBaseTable b = BaseTableOf(defs);
    TUniUpdateStatement st;
    st.Table = TableLabel(b);
    if (b.Table.isEmpty())
        throw EUniError(
            QStringLiteral("結果の列がどのテーブルのものか分からないため、変更を保存できません。"));
    const bool keyOnly = mode == TUniUpdateMode::upWhereKeyOnly;
    const std::vector<int>& where = keyOnly ? b.Keys : b.Comparable;
    const QString target =
        (b.Schema.isEmpty() ? QString() : UniQuoteIdentifier(b.Schema, dialect, quote) + u'.') +
        UniQuoteIdentifier(b.Table, dialect, quote);
    auto name = [&](int i) { return UniQuoteIdentifier(defs[i].BaseColumn, dialect, quote); };
    auto column = [&](int i) {
        return columns && size_t(i) < columns->size() ? &(*columns)[size_t(i)] : nullptr;
    };
    // Typed by the result's columns where the caller has them, else by the type code the
    // definition kept: a table filled by another reader (an asynchronous open) or a native result
    // still binds a float4 original as float4.
    auto value = [&](int i, bool original) {
        TUniValue v = UniValueOfDelta(d, i, original, column(i));
        if (v.ServerType <= 0 && defs[i].TypeCode > 0 && !v.IsNull())
            v.ServerType = defs[i].TypeCode;
        return v;
    };
    auto mark = [&](const TUniValue& v) {
        st.Values.push_back(v);
        return QStringLiteral(":p%1").arg(st.Values.size() - 1);
    };
    auto condition = [&]() {
        if (where.empty())
            throw EUniError(
                keyOnly
                    ? QStringLiteral(
                          "テーブル「%1」の結果にキー列がないため、キー列だけでは変更する行を特定できません。"
                          "すべての列で行を特定する更新方法を選んでください。")
                          .arg(st.Table)
                    : QStringLiteral(
                          "テーブル「%1」の結果に比較できる列がないため、変更する行を特定できません。")
                          .arg(st.Table));
        QStringList parts;
        for (int i : where) {
            const TUniValue v = value(i, true);
            parts << (v.IsNull() ? name(i) + QStringLiteral(" IS NULL")
                                 : name(i) + QStringLiteral(" = ") + mark(v));
        }
        return parts.join(QStringLiteral(" AND "));
    };
    // A change the statement would leave out is refused, not dropped: the user would see the
    // edit in the result while the database keeps the old value.
    for (int i = 0; i < defs.Count() && i < d.FieldCount(); ++i) {
        if (Writes(b, i))
            continue;
        const bool carried = d.Status() == TUpdateStatus::usModified ||
                             (d.Status() == TUpdateStatus::usInserted && !d.NewRawValue(i).isNull());
        if (carried && d.Changed(i))
            throw EUniError(QStringLiteral("%1の列「%2」の変更は保存できません。この列は%3。")
                                .arg(RowLabel(d, defs, b), defs[i].Name, UnwritableReason(defs, b, i)));
    }
    switch (d.Status()) {
    case TUpdateStatus::usModified: {
        QStringList sets;
        for (int i : b.Columns)
            if (d.Changed(i))
                sets << name(i) + QStringLiteral(" = ") + mark(value(i, false));
        if (sets.isEmpty())
            return st;
        const QString setText = sets.join(QStringLiteral(", "));
        st.Sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(target, setText, condition());
        break;
    }
    case TUpdateStatus::usInserted: {
        QStringList names, marks;
        for (int i : b.Columns) {
            const TUniValue v = value(i, false);
            if (v.IsNull())
                continue; // the column's default applies
            names << name(i);
            marks << mark(v);
        }
        if (!names.isEmpty())
            st.Sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(target, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        else if (dialect == TUniSqlDialect::sdMySQL)
            st.Sql = QStringLiteral("INSERT INTO %1 () VALUES ()").arg(target);
        else
            st.Sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(target);
        break;
    }
    case TUpdateStatus::usDeleted:
        st.Sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(target, condition());
        break;
    default:
        break;
    }
    return st;
}

namespace {

void RunSql(TUniConnection& c, const QString& sql) {
    TUniQuery q(&c);
    q.SetParamCheck(false);
    q.SetSQL(sql);
    q.Execute();
}

QString ChangeKind(const TDeltaRecord& d) {
    switch (d.Status()) {
    case TUpdateStatus::usModified:
        return QStringLiteral("行の更新");
    case TUpdateStatus::usInserted:
        return QStringLiteral("行の追加");
    case TUpdateStatus::usDeleted:
        return QStringLiteral("行の削除");
    default:
        return QStringLiteral("行");
    }
}

const QString SavepointName = QStringLiteral("orvanta_apply");

// Undoes what a failed apply wrote: its own transaction, or back to its savepoint in the
// caller's (where the engine has one).
void UndoApply(TUniConnection& connection, bool own, const TUniSavepointSql& savepoint) {
    try {
        if (own) {
            if (connection.Connected() && connection.InTransaction())
                connection.Rollback();
        } else if (connection.Connected() && !savepoint.Rollback.isEmpty()) {
            RunSql(connection, savepoint.Rollback);
            if (!savepoint.Release.isEmpty())
                RunSql(connection, savepoint.Release);
        }
    } catch (...) {
        // The error that stopped the apply is the one to report.
    }
}

} // namespace

QString UniNoSavepointMessage(int written) {
    return QStringLiteral(
               "このデータベースにはセーブポイントがないため、トランザクションの中では変更を取り消せません。"
               "先に保存された %1 件の変更はトランザクション内に残っています。"
               "不要ならトランザクションをロールバックしてください。")
        .arg(written);
}

void UniApplyUpdates(TUniConnection& connection, TDataSet& table, TUniUpdateMode mode,
                     const std::vector<TUniColumnInfo>* columns) {
    table.CheckBrowseMode();
    const int total = table.ChangeCount();
    if (total == 0)
        return;
    const TUniSqlDialect dialect = connection.Dialect();
    const QChar quote = connection.IdentifierQuote();
    // Everything this apply writes is undone together: in a transaction of its own, or back to a
    // savepoint inside the caller's, in the server's own form. An engine without savepoints
    // cannot undo part of the caller's transaction: a failure then says what stays in it.
    const bool own = !connection.InTransaction();
    const TUniSavepointSql savepoint =
        own ? TUniSavepointSql() : UniSavepointSql(connection.SavepointStyle(), SavepointName);
    if (own)
        connection.StartTransaction();
    else if (!savepoint.Save.isEmpty())
        RunSql(connection, savepoint.Save);
    int written = 0; // statements of this apply that went through
    bool finished = false;
    auto finish = [&] {
        if (own)
            connection.Commit();
        else if (!savepoint.Release.isEmpty())
            RunSql(connection, savepoint.Release);
        finished = true;
    };
    int index = 0;
    const QString tableName = TableLabel(BaseTableOf(table.FieldDefs()));
    try {
        table.ApplyUpdates([&](const TDeltaRecord& d) {
            const int at = index++;
            TUniUpdateStatement st;
            try {
                st = UniUpdateStatement(d, table.FieldDefs(), dialect, mode, columns, quote);
                if (!st.Sql.isEmpty()) {
                    TUniQuery q(&connection);
                    q.SetSQL(st.Sql);
                    for (size_t k = 0; k < st.Values.size(); ++k)
                        if (TUniParam* p = q.Params().FindParam(QStringLiteral("p%1").arg(k)))
                            p->SetValue(st.Values[k]);
                    q.Execute();
                    const int64_t n = q.RowsAffected();
                    if (n != 1)
                        throw EUniUpdateError(
                            QStringLiteral(
                                "%1 番目の変更 (テーブル「%2」の%3) は 1 行ではなく %4に当たるため、"
                                "保存しませんでした。すべての変更を取り消しました。")
                                .arg(at + 1)
                                .arg(st.Table, ChangeKind(d),
                                     n < 0 ? QStringLiteral("不明な行数") : QStringLiteral("%1 行").arg(n)),
                            at, st.Table,
                            n < 0 ? QStringLiteral("unknown rows") : QStringLiteral("%1 rows").arg(n));
                    ++written;
                }
            } catch (const EUniUpdateError&) {
                throw;
            } catch (const EUniCancelled&) {
                throw;
            } catch (const EUniError& e) {
                throw EUniUpdateError(
                    QStringLiteral("%1 番目の変更 (テーブル「%2」の%3) を保存できませんでした: %4\n"
                                   "すべての変更を取り消しました。")
                        .arg(at + 1)
                        .arg(tableName, ChangeKind(d), e.Message()),
                    at, tableName, e.Message(), e.ErrorCode(), e.SqlState());
            }
            // The last change went through: make it durable before the log merges, so that a
            // failing commit still leaves every change in the log.
            if (index == total) {
                try {
                    finish();
                } catch (const EUniError& e) {
                    throw EUniUpdateError(
                        QStringLiteral("変更を確定できませんでした: %1\nすべての変更を取り消しました。")
                            .arg(e.Message()),
                        -1, tableName, e.Message(), e.ErrorCode(), e.SqlState());
                }
            }
        });
        if (!finished)
            finish(); // the log had fewer entries than counted (never expected)
    } catch (const EUniUpdateError& e) {
        if (!finished && !own && savepoint.Rollback.isEmpty() && written > 0)
            throw EUniUpdateError(
                QString(e.Message()).remove(QStringLiteral("すべての変更を取り消しました。")).trimmed() +
                    QStringLiteral("\n\n") + UniNoSavepointMessage(written),
                e.RowIndex(), e.TableName(), e.Reason(), e.ErrorCode(), e.SqlState());
        if (!finished)
            UndoApply(connection, own, savepoint);
        throw;
    } catch (...) {
        if (!finished)
            UndoApply(connection, own, savepoint);
        throw;
    }
}
