#include "Platform/Ado/AdoDataSet.h"

#include "Platform/Data/ChangeLog.h"
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniDataSet.h"
#include "Platform/Uni/UniProvider.h"
#include "Platform/Uni/UniQuery.h"
#include "Platform/Uni/UniSql.h"

namespace {

// A memory table whose rows another table may take over.
class TResultTable : public TMemTable {
public:
    using TDataSet::Store;
};

// Counts rows for the progress event while the table sink stores them.
class TProgressSink : public TUniRowSink {
public:
    TProgressSink(TMemTable& table, TCustomADODataSet& owner) : FSink(table), FOwner(owner) {}
    void Start(const std::vector<TUniColumnInfo>& columns) override { FSink.Start(columns); }
    void Append(const std::vector<TUniValue>& row) override {
        FSink.Append(row);
        ++FCount;
    }
    void FetchRoundEnd(bool allFetched) override {
        FSink.FetchRoundEnd(allFetched);
        if (FOwner.OnFetchProgress)
            FOwner.OnFetchProgress(FOwner, FCount);
    }
    bool AcceptsUtf8View() const override { return FSink.AcceptsUtf8View(); }

private:
    TUniMemTableSink FSink;
    TCustomADODataSet& FOwner;
    int64_t FCount = 0;
};

QStringList ParamNames(const QString& text) {
    return UniSqlParamNames(text, TUniSqlDialect::sdGeneric);
}

bool IsQuoted(const QString& name) {
    return (name.startsWith(u'[') && name.endsWith(u']')) ||
           (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) ||
           (name.size() >= 2 && name.startsWith(u'`') && name.endsWith(u'`'));
}

// A query on the session with the command's parameters; with a stored procedure the parameters
// go in order to the placeholders of the call.
void Prepare(TUniQuery& q, const QString& text, bool paramCheck, const TUniParams& params,
             TCommandType type) {
    if (type == TCommandType::cmdStoredProc) {
        // The call escape is the driver's own syntax; the parameter values go in by name order.
        q.SetParamCheck(true);
        QString sql = QStringLiteral("{call %1").arg(text.trimmed());
        if (params.Count() > 0) {
            QStringList marks;
            for (int i = 0; i < params.Count(); ++i)
                marks << u':' + QStringLiteral("p%1").arg(i + 1);
            sql += u'(' + marks.join(u',') + u')';
        }
        sql += u'}';
        q.SetSQL(sql);
        for (int i = 0; i < params.Count(); ++i) {
            TUniParam& p = q.ParamByName(QStringLiteral("p%1").arg(i + 1));
            p.SetDataType(params[i].DataType());
            p.SetSize(params[i].Size());
            p.SetDirection(params[i].Direction());
            p.SetValue(params[i].Value());
        }
        return;
    }
    q.SetParamCheck(paramCheck);
    q.SetSQL(text);
    if (paramCheck)
        for (int i = 0; i < q.Params().Count(); ++i)
            if (TUniParam* p = params.FindParam(q.Params()[i].Name())) {
                q.Params()[i].SetDataType(p->DataType());
                q.Params()[i].SetSize(p->Size());
                q.Params()[i].SetDirection(p->Direction());
                q.Params()[i].SetValue(p->Value());
            }
}

} // namespace

QString AdoTableStatement(const QString& tableName, bool qualified) {
    const QString name = tableName.trimmed();
    if (IsQuoted(name))
        return QStringLiteral("SELECT * FROM ") + name;
    return QStringLiteral("SELECT * FROM ") +
           (qualified ? UniQuoteQualifiedName(name) : UniQuoteIdentifier(name));
}

// ---- TCustomADODataSet

TCustomADODataSet::TCustomADODataSet(TADOConnection* connection) {
    SetConnection(connection);
}

TCustomADODataSet::~TCustomADODataSet() {
    // No Close here (no virtual calls, no events while the dataset goes): the base lets the rows go.
    if (FConnection)
        FConnection->Detach(this);
}

void TCustomADODataSet::SetConnection(TADOConnection* connection) {
    if (connection == FConnection)
        return;
    Close();
    if (FConnection)
        FConnection->Detach(this);
    FConnection = connection;
    if (FConnection)
        FConnection->Attach(this);
}

void TCustomADODataSet::SetCommandText(const QString& text) {
    Close();
    FCommandText = text;
    ReparseParameters();
}

void TCustomADODataSet::SetCommandType(TCommandType type) {
    Close();
    FCommandType = type;
    ReparseParameters();
}

void TCustomADODataSet::SetParamCheck(bool v) {
    FParamCheck = v;
    ReparseParameters();
}

void TCustomADODataSet::ReparseParameters() {
    if (!FParamCheck)
        return;
    if (FCommandType == TCommandType::cmdText || FCommandType == TCommandType::cmdUnknown)
        FParameters.Rebuild(ParamNames(FCommandText));
    else if (FCommandType != TCommandType::cmdStoredProc)
        FParameters.Clear();
}

QString TCustomADODataSet::StatementText(TCommandType type, const QString& text) const {
    switch (type) {
    case TCommandType::cmdTable:
    case TCommandType::cmdTableDirect:
        return AdoTableStatement(text, FConnection && !FConnection->IsFileEngine());
    default:
        return text;
    }
}

namespace {
// Sets a flag for the life of the scope.
struct TFlagScope {
    bool& Flag;
    explicit TFlagScope(bool& f) : Flag(f) { Flag = true; }
    ~TFlagScope() { Flag = false; }
};
} // namespace

void TCustomADODataSet::OpenPrepared(TMemTable& table) {
    CloneCursor(table, true);
}

void TCustomADODataSet::CreateDataSet() {
    // Rows of another source: the columns of the last statement describe them no more.
    FColumns.clear();
    TFlagScope own(FOwnOpen);
    TMemTable::CreateDataSet();
}

void TCustomADODataSet::CloneCursor(TMemTable& source, bool reset) {
    FColumns.clear();
    TFlagScope own(FOwnOpen);
    TMemTable::CloneCursor(source, reset);
}

void TCustomADODataSet::LoadFromBytes(const QByteArray& data) {
    FColumns.clear();
    TFlagScope own(FOwnOpen);
    TMemTable::LoadFromBytes(data);
}

void TCustomADODataSet::LoadFromStream(QIODevice& device) {
    FColumns.clear();
    TFlagScope own(FOwnOpen);
    TMemTable::LoadFromStream(device);
}

void TCustomADODataSet::LoadFromFile(const QString& fileName) {
    FColumns.clear();
    TFlagScope own(FOwnOpen);
    TMemTable::LoadFromFile(fileName);
}

void TCustomADODataSet::InternalOpen() {
    FMoreRecords = false;
    if (FOwnOpen) {
        TMemTable::InternalOpen();
        return;
    }
    FColumns.clear();
    if (FCommandType == TCommandType::cmdFile) {
        TResultTable loaded;
        loaded.LoadFromFile(FCommandText);
        FieldDefs() = loaded.Store()->Defs();
        AttachStore(loaded.Store());
        return;
    }
    if (!FConnection)
        throw EADOError(QStringLiteral("データセットに接続が設定されていません。"));
    if (FCommandText.trimmed().isEmpty())
        throw EADOError(QStringLiteral("コマンドテキストが設定されていません。"));
    TResultTable result;
    QString text = FCommandText;
    const TCommandType type = FCommandType;
    FConnection->RunStatement(text, type, this, [&](const QString& finalText) {
        TUniQuery q(&FConnection->Session());
        const QString sql = StatementText(type, finalText);
        Prepare(q, sql, FParamCheck && type != TCommandType::cmdTable && type != TCommandType::cmdTableDirect,
                FParameters, type);
        q.SetFetchLimit(FMaxRecords);
        // The open reads no further than MaxRecords: the query closes right after it.
        q.SetFetchLimitFinal(true);
        // The count goes on rising while the round's rows arrive, not only when the round ends.
        q.OnFetchProgress = [this](TUniQuery&, int64_t fetched) {
            if (OnFetchProgress)
                OnFetchProgress(*this, fetched);
        };
        TProgressSink sink(result, *this);
        q.Open(sink);
        FColumns = q.Columns();
        // The query reads one row ahead: a limited fetch knows whether it left rows out.
        FMoreRecords = FMaxRecords > 0 && q.Active() && !q.Fetched();
        q.Close();
        return result.Active() ? result.RecordCount() : -1;
    });
    if (!result.Active() || !result.Store())
        throw EADOError(QStringLiteral("コマンドは行を返しませんでした: %1").arg(FCommandText.left(200)));
    FieldDefs() = result.Store()->Defs();
    AttachStore(result.Store());
}

int TCustomADODataSet::ExecuteStatement() {
    if (!FConnection)
        throw EADOError(QStringLiteral("データセットに接続が設定されていません。"));
    QString text = FCommandText;
    const TCommandType type = FCommandType;
    return FConnection->RunStatement(text, type, nullptr, [&](const QString& finalText) {
        TUniQuery q(&FConnection->Session());
        Prepare(q, StatementText(type, finalText), FParamCheck, FParameters, type);
        q.Execute();
        return int(q.RowsAffected());
    });
}

TFieldDefs TCustomADODataSet::PostingDefs() const {
    // The field definitions with each column's origin as the driver described it at the open; a
    // result that opened otherwise (a loaded packet, a clone) knows its origin from its field
    // definitions alone.
    TFieldDefs defs = FieldDefs();
    for (int i = 0; i < defs.Count() && i < int(FColumns.size()); ++i) {
        const TUniColumnInfo& c = FColumns[size_t(i)];
        defs[i].BaseSchema = c.BaseSchema;
        defs[i].BaseTable = c.BaseTable;
        defs[i].BaseColumn = c.BaseColumn;
        defs[i].InKey = c.IsKey;
    }
    return defs;
}

std::vector<bool> TCustomADODataSet::WritableColumns() const {
    return UniWritableColumns(PostingDefs());
}

void TCustomADODataSet::UpdateBatch() {
    CheckBrowseMode();
    if (!FConnection)
        throw EADOError(QStringLiteral("データセットに接続が設定されていません。"));
    if (FConnection->IsFileEngine())
        throw EADOError(FConnection->ReadOnlyMessage());
    if (ChangeCount() == 0)
        return;
    const TUniConnection& session = FConnection->Session();
    const TUniSqlDialect dialect = session.Dialect();
    const TFieldDefs defs = PostingDefs();
    // The base table: that of the first column that has one. Rows are found by its key when the
    // result holds one, else by every comparable column.
    const TFieldDef* first = nullptr;
    for (const TFieldDef& d : defs)
        if (!d.BaseTable.isEmpty() && !d.BaseColumn.isEmpty()) {
            first = &d;
            break;
        }
    if (!first)
        throw EADOError(
            QStringLiteral("結果の列がどのテーブルのものか分からないため、変更を保存できません。"));
    bool keyed = false;
    for (const TFieldDef& d : defs)
        keyed = keyed || (d.InKey && !d.BaseColumn.isEmpty() && d.BaseTable == first->BaseTable &&
                          d.BaseSchema == first->BaseSchema);
    const TUniUpdateMode mode = keyed ? TUniUpdateMode::upWhereKeyOnly : TUniUpdateMode::upWhereAll;
    const std::vector<TUniColumnInfo>* typed = int(FColumns.size()) == defs.Count() ? &FColumns : nullptr;
    // All or nothing: a transaction of the apply's own, or inside the caller's a savepoint, so a
    // failed apply leaves neither rows in the database nor a changed log, and applying again after
    // a correction writes every change once. The log becomes the data only after the commit.
    // The savepoint takes the form of the server behind the data source; an engine without
    // savepoints keeps what went through in the caller's transaction, and the error says so.
    const bool own = !FConnection->InTransaction();
    TUniConnection& db = FConnection->Session();
    const QChar quote = db.IdentifierQuote();
    const TUniSavepointStyle style = own ? TUniSavepointStyle::ssStandard : db.SavepointStyle();
    const TUniSavepointSql savepoint = UniSavepointSql(style, QStringLiteral("orvanta_update_batch"));
    const bool plain = style == TUniSavepointStyle::ssStandard; // PostgreSQL's probe below needs it
    auto run = [&db](const QString& sql) {
        TUniQuery q(&db);
        q.SetParamCheck(false);
        q.SetSQL(sql);
        q.Execute();
    };
    if (own)
        FConnection->BeginTrans();
    else if (!savepoint.Save.isEmpty())
        run(savepoint.Save);
    int index = 0;
    const TResolver resolve = [&](const TDeltaRecord& d) {
        const int at = ++index;
        TUniUpdateStatement st;
        try {
            st = UniUpdateStatement(d, defs, dialect, mode, typed, quote);
        } catch (const EUniError& e) {
            throw EADOError(
                QStringLiteral("%1 番目の変更を保存できませんでした: %2").arg(at).arg(e.Message()));
        }
        if (st.Sql.isEmpty())
            return;
        const QString& sql = st.Sql;
        const std::vector<TUniValue>& values = st.Values;
        QString text = sql;
        FConnection->RunStatement(text, TCommandType::cmdText, nullptr, [&](const QString& finalText) {
            TUniQuery q(&FConnection->Session());
            q.SetSQL(finalText);
            for (size_t k = 0; k < values.size(); ++k)
                if (TUniParam* p = q.Params().FindParam(QStringLiteral("p%1").arg(k)))
                    p->SetValue(values[k]);
            q.Execute();
            if (q.RowsAffected() != 1)
                throw EADOError(
                    QStringLiteral("%1 番目の変更 (テーブル「%2」) が %3 行に当たるため保存しませんでした。"
                                   "変更は 1 行ずつでなければなりません。")
                        .arg(at)
                        .arg(st.Table)
                        .arg(q.RowsAffected()));
            return int(q.RowsAffected());
        });
    };
    // Undoes what this apply wrote; false when that is no longer possible.
    auto undo = [&]() {
        try {
            if (own) {
                if (FConnection->InTransaction())
                    FConnection->RollbackTrans();
                return true;
            }
            if (!FConnection->InTransaction() || savepoint.Rollback.isEmpty())
                return false;
            if (!plain) {
                run(savepoint.Rollback);
                return true;
            }
        } catch (const std::exception&) {
            return false;
        }
        // A driver may have discarded the savepoint (PostgreSQL's, rolling back single
        // statements with savepoints of its own, releases the caller's with them), and on
        // PostgreSQL a failed ROLLBACK TO would abort the whole transaction: a second savepoint
        // taken just before brings the transaction back in that case.
        // A transaction that an error already aborted takes no new savepoint; its own is then
        // the only way back.
        const TUniSavepointSql probe =
            UniSavepointSql(TUniSavepointStyle::ssStandard, QStringLiteral("orvanta_update_batch_probe"));
        bool probed = true;
        try {
            run(probe.Save);
        } catch (const std::exception&) {
            probed = false;
        }
        try {
            run(savepoint.Rollback);
        } catch (const std::exception&) {
            if (probed) {
                try {
                    run(probe.Rollback);
                    run(probe.Release);
                } catch (const std::exception&) {
                    // Nothing more can bring the transaction back: false says the writes stay.
                }
            }
            return false;
        }
        try {
            run(savepoint.Release);
        } catch (const std::exception&) {
            // Undone already; a savepoint left over ends with the transaction.
        }
        return true;
    };
    // The rows whose statement went through, in order.
    std::vector<TRowId> applied;
    try {
        // The log in the order of first change, as the dataset's own apply walks it.
        const std::vector<TRowId> log = Store()->Log();
        for (TRowId row : log) {
            resolve(TDeltaRecord(*Store(), row));
            applied.push_back(row);
        }
        if (own)
            FConnection->CommitTrans();
    } catch (const Exception& e) {
        if (undo() || applied.empty())
            e.Raise();
        // The savepoint is gone (a driver that rolls back single statements with savepoints of
        // its own discards the caller's): what went through stays in the open transaction. Those
        // rows leave the log, so applying again writes only what did not go through, and the
        // user learns that the transaction holds part of the changes.
        for (TRowId row : applied)
            Store()->MergeRow(row);
        Refresh();
        if (savepoint.Rollback.isEmpty())
            throw EADOError(e.Message() + QStringLiteral("\n\n") +
                            UniNoSavepointMessage(int(applied.size())));
        throw EADOError(e.Message() + QStringLiteral("\n\n") +
                        QStringLiteral("先に保存された %1 件の変更はトランザクション内に残っています。"
                                       "不要ならトランザクションをロールバックしてください。")
                            .arg(applied.size()));
    } catch (...) {
        undo();
        throw;
    }
    if (!own && !savepoint.Release.isEmpty()) {
        try {
            run(savepoint.Release);
        } catch (const std::exception&) {
            // Everything went through; a savepoint the driver already discarded ends with the
            // transaction anyway.
        }
    }
    MergeChangeLog();
}

int TADOQuery::ExecSQL() {
    Close();
    FRowsAffected = ExecuteStatement();
    return FRowsAffected;
}

TADOTable::TADOTable(TADOConnection* connection) : TCustomADODataSet(connection) {
    SetCommandType(TCommandType::cmdTable);
}

// ---- TADOCommand

void TADOCommand::SetCommandText(const QString& text) {
    FCommandText = text;
    ReparseParameters();
}

void TADOCommand::SetParamCheck(bool v) {
    FParamCheck = v;
    ReparseParameters();
}

void TADOCommand::ReparseParameters() {
    if (FParamCheck && FCommandType != TCommandType::cmdStoredProc)
        FParameters.Rebuild(ParamNames(FCommandText));
}

int TADOCommand::Execute() {
    if (!FConnection)
        throw EADOError(QStringLiteral("コマンドに接続が設定されていません。"));
    QString text = FCommandText;
    const TCommandType type = FCommandType;
    return FConnection->RunStatement(text, type, nullptr, [&](const QString& finalText) {
        TUniQuery q(&FConnection->Session());
        QString sql = finalText;
        if (type == TCommandType::cmdTable || type == TCommandType::cmdTableDirect)
            sql = AdoTableStatement(finalText, !FConnection->IsFileEngine());
        Prepare(q, sql, FParamCheck, FParameters, type);
        q.Execute();
        return int(q.RowsAffected());
    });
}
