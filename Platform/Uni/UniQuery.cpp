#include "Platform/Uni/UniQuery.h"

#include "Platform/Uni/UniDataSet.h"
#include "Platform/Uni/UniProviders.h"

#include <QSet>

TUniQuery::TUniQuery(TUniConnection* connection) {
    SetConnection(connection);
}

TUniQuery::~TUniQuery() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot raise; whatever the close left behind goes with the session.
    }
    if (FConnection)
        FConnection->Detach(this);
}

void TUniQuery::SetConnection(TUniConnection* c) {
    if (c == FConnection)
        return;
    Close();
    if (FConnection)
        FConnection->Detach(this);
    FConnection = c;
    if (FConnection)
        FConnection->Attach(this);
    if (FParamCheck && !FDriverStatement && !FSQL.isEmpty())
        FParams.Rebuild(Parsed().Names);
    FPrepared = false;
}

void TUniQuery::SetDriverStatement(const QString& driverSql, std::vector<TUniBindValue> binds) {
    Close();
    FSQL = driverSql;
    FDriverStatement = true;
    FDriverBinds = std::move(binds);
    FParams.Clear();
    FPrepared = false;
}

void TUniQuery::SetSQL(const QString& sql) {
    Close();
    FDriverStatement = false;
    FDriverBinds.clear();
    FSQL = sql;
    FPrepared = false;
    FColumns.clear();
    if (FParamCheck)
        FParams.Rebuild(Parsed().Names);
}

TUniParsedSql TUniQuery::Parsed() const {
    const TUniSqlDialect dialect = FConnection ? FConnection->Dialect() : TUniSqlDialect::sdGeneric;
    const TUniPlaceholderStyle style =
        FConnection ? FConnection->PlaceholderStyle() : TUniPlaceholderStyle::psQuestion;
    if (!FParamCheck || FDriverStatement) {
        TUniParsedSql r;
        r.Sql = FSQL;
        return r;
    }
    return ParseUniSql(FSQL, dialect, style);
}

std::vector<TUniBindValue> TUniQuery::Binds(const TUniParsedSql& parsed) const {
    if (FDriverStatement)
        return FDriverBinds;
    std::vector<TUniBindValue> binds;
    auto add = [&](const QString& name) {
        TUniBindValue b;
        if (const TUniParam* p = FParams.FindParam(name)) {
            b.Value = p->Value();
            b.DataType = p->DataType();
        }
        binds.push_back(std::move(b));
    };
    if (!parsed.Order.empty()) {
        for (int idx : parsed.Order)
            add(parsed.Names[idx]);
    } else {
        for (const QString& n : parsed.Names)
            add(n);
    }
    return binds;
}

bool TUniQuery::ExtendedFieldsInfo() const {
    const QString provider = FConnection ? FConnection->ProviderName() : QString();
    return UniOptionBool(FSpecificOptions, provider, TSpecificOptionType::soDataSet,
                         QStringLiteral("ExtendedFieldsInfo"), true);
}

void TUniQuery::StartRun() {
    if (!FConnection)
        throw EUniError(QStringLiteral("クエリーに接続が設定されていません。"));
    Close();
    FRun = FConnection->BeginRun();
}

void TUniQuery::FinishRun() {
    if (!FRun || FStartingRun)
        return;
    if (FConnection)
        FConnection->EndRun(FRun);
    FRun.reset();
}

namespace {
// Ends the run when a one-shot statement (Prepare, Execute) leaves, however it leaves.
struct TRunEnd {
    std::function<void()> F;
    ~TRunEnd() { F(); }
};
} // namespace

std::unique_ptr<TUniDriverCursor> TUniQuery::Run(TUniExecMode mode, TUniTraceFlag trace, bool extendedInfo) {
    {
        // A subclass that sets its statement here closes the query, which must not end the
        // run that has just begun.
        FStartingRun = true;
        TRunEnd starting{[this] { FStartingRun = false; }};
        BeforeStatement();
    }
    TUniDriverConnection& d = FConnection->Driver();
    const TUniParsedSql parsed = Parsed();
    if (!parsed.Native.isEmpty() && !parsed.Names.isEmpty())
        throw EUniError(
            QStringLiteral(
                "SQL に :名前 のパラメーターとデータベース固有のプレースホルダー (%1) が混在しています。"
                "どちらか一方だけを使用してください。")
                .arg(parsed.Native));
    const auto binds = Binds(parsed);
    if (mode != TUniExecMode::emDescribe)
        FRowsAffected = -1;
    FConnection->Trace(trace, FSQL, FParams.ToText());
    if (FHasCopyData) {
        d.SetCopyInput(FCopyData);
        FHasCopyData = false;
        FCopyData.clear();
    }
    return FConnection->Guard([&] {
        // Set just before the call that consumes it, so it belongs to this statement alone (the
        // driver may be gone once the call returns, when the session was lost).
        d.SetRowCap(mode == TUniExecMode::emStream && FCappedOpen ? FFetchLimit + 1 : 0);
        return d.Execute(parsed.Sql, binds, mode, extendedInfo);
    });
}

void TUniQuery::Prepare() {
    StartRun();
    const auto run = FRun;
    TRunEnd end{[this] { FinishRun(); }};
    TUniConnection::TRunScope scope(*FConnection, run.get());
    auto cursor = Run(TUniExecMode::emDescribe, TUniTraceFlag::tfQPrepare, ExtendedFieldsInfo());
    FColumns = cursor->Columns();
    FConnection->ApplyDataTypeMap(FColumns);
    FConnection->Guard([&] { cursor->Close(); });
    FPrepared = true;
}

void TUniQuery::Execute() {
    StartRun();
    const auto run = FRun;
    TRunEnd end{[this] { FinishRun(); }};
    TUniConnection::TRunScope scope(*FConnection, run.get());
    auto cursor = Run(TUniExecMode::emExecute, TUniTraceFlag::tfQExecute, false);
    FConnection->Guard([&] {
        FRowsAffected = cursor->RowsAffected();
        cursor->Close();
    });
}

void TUniQuery::Open(TUniRowSink& sink) {
    if (BeforeOpen)
        BeforeOpen(*this);
    FServerRecordCount = -1;
    StartRun();
    const auto run = FRun;
    TUniConnection::TRunScope scope(*FConnection, run.get());
    try {
        if (FQueryRecCount) {
            // The count runs inside the open's run, so a break reaches it too.
            FStartingRun = true;
            TRunEnd starting{[this] { FStartingRun = false; }};
            BeforeStatement();
            CountRecords();
        }
        // A final limit lets the server stop after the rows shown and the look-ahead.
        FCappedOpen = FFetchLimitFinal && FFetchLimit > 0;
        FCursor = Run(TUniExecMode::emStream, TUniTraceFlag::tfQExecute, ExtendedFieldsInfo());
    } catch (...) {
        FinishRun();
        throw;
    }
    FColumns = FCursor->Columns();
    FConnection->ApplyDataTypeMap(FColumns);
    FCursor->SetUtf8Views(sink.AcceptsUtf8View());
    FPrepared = true;
    FActive = true;
    FFetched = false;
    FTruncated = false;
    FFetchedCount = 0;
    FHasLookAhead = false;
    FSink = &sink;
    try {
        sink.Start(FColumns);
    } catch (...) {
        Close();
        throw;
    }
    {
        // OnFetchComplete of a result read whole in the first round comes after AfterOpen.
        FOpening = true;
        TRunEnd opened{[this] { FOpening = false; }};
        FetchNext(FFetchLimit);
    }
    if (AfterOpen)
        AfterOpen(*this);
    if (FFetched && OnFetchComplete)
        OnFetchComplete(*this);
}

void TUniQuery::FailOpen() {
    ReleaseCursor();
    FActive = false;
    throw;
}

void TUniQuery::ApplyTrim(std::vector<TUniValue>& row) const {
    if (!FTrimFixedChar || (FDataSink && FSink == FDataSink.get()))
        return;
    for (size_t i = 0; i < row.size() && i < FColumns.size(); ++i) {
        if (FColumns[i].DataType != TUniDataType::dtFixedChar)
            continue;
        if (row[i].Kind == TUniValue::vkUtf8View) {
            while (row[i].ViewLength > 0 && row[i].View[row[i].ViewLength - 1] == ' ')
                --row[i].ViewLength;
            continue;
        }
        if (row[i].Kind != TUniValue::vkText)
            continue;
        QString& t = row[i].Text;
        qsizetype n = t.size();
        while (n > 0 && t[n - 1] == u' ')
            --n;
        t.truncate(n);
    }
}

int64_t TUniQuery::FetchNext(int64_t rows) {
    if (!FActive || FFetched || !FCursor || !FSink)
        return 0;
    if (FCappedOpen && !FOpening)
        throw EUniError(QStringLiteral("この結果は %1 行までに限って開かれたため、続きは読み込めません。")
                            .arg(FFetchLimit));
    const auto run = FRun;
    TUniConnection::TRunScope scope(*FConnection, run.get());
    int64_t n = 0;
    try {
        FConnection->Guard([&] {
            while (rows == 0 || n < rows) {
                if (FHasLookAhead) {
                    std::swap(FRow, FLookAhead);
                    FHasLookAhead = false;
                } else if (!FCursor->Fetch(FRow)) {
                    FFetched = true;
                    break;
                }
                ApplyTrim(FRow);
                FSink->Append(FRow);
                ++n;
                ++FFetchedCount;
                if (OnFetchProgress && FFetchedCount % FFetchRows == 0)
                    OnFetchProgress(*this, FFetchedCount);
            }
            // One row of look-ahead says whether the limit cut the result short.
            if (!FFetched && !FHasLookAhead) {
                if (FCursor->Fetch(FLookAhead))
                    FHasLookAhead = true;
                else
                    FFetched = true;
            }
        });
    } catch (...) {
        FailOpen();
    }
    if (FFetched) {
        FTruncated = FCursor->Truncated();
        FRowsAffected = FCursor->RowsAffected();
        FCursor->Close();
        FCursor.reset();
        FinishRun();
    }
    FConnection->Trace(TUniTraceFlag::tfQFetch, QStringLiteral("Fetch: %1 rows").arg(n));
    if (OnFetchProgress && FFetchedCount % FFetchRows != 0)
        OnFetchProgress(*this, FFetchedCount);
    FSink->FetchRoundEnd(FFetched);
    if (FFetched && !FOpening && OnFetchComplete)
        OnFetchComplete(*this);
    return n;
}

void TUniQuery::ReleaseCursor() {
    if (FCursor) {
        const auto run = FRun;
        std::unique_ptr<TUniConnection::TRunScope> scope;
        if (FConnection)
            scope = std::make_unique<TUniConnection::TRunScope>(*FConnection, run.get());
        try {
            FCursor->Close();
        } catch (...) {
            // The cursor is let go either way; one the server will not close ends with the session.
        }
        FCursor.reset();
    }
    FinishRun();
    FHasLookAhead = false;
}

void TUniQuery::EndWithLostSession() {
    ReleaseCursor();
    FActive = false;
    FSink = nullptr;
}

void TUniQuery::Close() {
    ReleaseCursor();
    FActive = false;
    FFetched = false;
    FSink = nullptr;
    if (FDataSet)
        FDataSet->Close();
}

TMemTable& TUniQuery::DataSet() {
    if (!FDataSet)
        FDataSet = std::make_unique<TMemTable>();
    return *FDataSet;
}

std::unique_ptr<TMemTable> TUniQuery::TakeDataSet() {
    ReleaseCursor();
    FActive = false;
    FFetched = false;
    FSink = nullptr;
    // The sink writes into the table it was made for; the next open makes both anew.
    FDataSink.reset();
    return std::move(FDataSet);
}

namespace {
// The words of a statement outside literals, quoted names and comments, upper-cased, with a
// "(" / ")" / ";" entry for each bracket and statement end.
QStringList StatementWords(const QString& sql, TUniSqlDialect dialect) {
    QStringList words;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype past = UniSqlSkipToken(sql, i, dialect);
        if (past != i) {
            // A literal or quoted name stands for a value or a name: never a keyword.
            words << QStringLiteral("'");
            i = past;
            continue;
        }
        const QChar c = sql[i];
        if (c.isLetter() || c == u'_') {
            const qsizetype start = i;
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'_' || sql[i] == u'$'))
                ++i;
            words << sql.mid(start, i - start).toUpper();
            continue;
        }
        if (c == u'(' || c == u')' || c == u';')
            words << QString(c);
        ++i;
    }
    return words;
}
} // namespace

bool TUniQuery::IsCountableSelect(const QString& sql, TUniSqlDialect dialect) {
    QStringList words = StatementWords(sql, dialect);
    while (!words.isEmpty() && words.last() == u';')
        words.removeLast();
    if (words.isEmpty() || (words.first() != u"SELECT" && words.first() != u"WITH"))
        return false;
    // Counting runs the statement a second time, so anything that could write, lock or hand rows
    // elsewhere rules it out wherever it stands (a data-modifying WITH part, SELECT ... INTO,
    // FOR UPDATE, LOCK IN SHARE MODE, locking hints), as does a second statement, and so do the
    // common functions that change something when called (sequences, locks, waits). A FOR that
    // only spells SUBSTRING(... FOR n) is refused too: not counting is always safe.
    static const QSet<QString> refused = {
        QStringLiteral("INSERT"),   QStringLiteral("UPDATE"),       QStringLiteral("DELETE"),
        QStringLiteral("MERGE"),    QStringLiteral("UPSERT"),       QStringLiteral("INTO"),
        QStringLiteral("FOR"),      QStringLiteral("LOCK"),         QStringLiteral("CALL"),
        QStringLiteral("EXEC"),     QStringLiteral("EXECUTE"),      QStringLiteral("RETURNING"),
        QStringLiteral("COPY"),     QStringLiteral("TRUNCATE"),     QStringLiteral("DROP"),
        QStringLiteral("CREATE"),   QStringLiteral("ALTER"),        QStringLiteral(";"),
        QStringLiteral("NEXTVAL"),  QStringLiteral("SETVAL"),       QStringLiteral("GEN_ID"),
        QStringLiteral("GET_LOCK"), QStringLiteral("RELEASE_LOCK"), QStringLiteral("LAST_INSERT_ID"),
        QStringLiteral("SLEEP"),    QStringLiteral("PG_SLEEP"),     QStringLiteral("BENCHMARK"),
        QStringLiteral("UPDLOCK"),  QStringLiteral("XLOCK"),        QStringLiteral("HOLDLOCK"),
        QStringLiteral("TABLOCK"),  QStringLiteral("TABLOCKX"),     QStringLiteral("ROWLOCK"),
        QStringLiteral("PAGLOCK")};
    for (const QString& w : words)
        if (refused.contains(w) || w.startsWith(QLatin1String("PG_ADVISORY")))
            return false;
    return true;
}

void TUniQuery::CountRecords() {
    FServerRecordCount = -1;
    if (!FQueryRecCount || FDriverStatement || !IsCountableSelect(FSQL, FConnection->Dialect()))
        return;
    QString inner = FSQL.trimmed();
    while (inner.endsWith(u';'))
        inner = inner.left(inner.size() - 1).trimmed();
    // The line breaks end a line comment at the end of the statement before the bracket.
    const QString countSql = QStringLiteral("SELECT COUNT(*) FROM (\n%1\n) orvanta_count").arg(inner);
    TUniParsedSql parsed;
    if (FParamCheck)
        parsed = ParseUniSql(countSql, FConnection->Dialect(), FConnection->PlaceholderStyle());
    else
        parsed.Sql = countSql;
    const auto binds = Binds(parsed);
    TUniDriverConnection& d = FConnection->Driver();
    FConnection->Trace(TUniTraceFlag::tfQExecute, countSql, FParams.ToText());
    try {
        FConnection->Guard([&] {
            auto cursor = d.Execute(parsed.Sql, binds, TUniExecMode::emStream, false);
            std::vector<TUniValue> row;
            if (cursor->Fetch(row) && !row.empty()) {
                const TUniValue& v = row[0];
                if (v.Kind == TUniValue::vkInt)
                    FServerRecordCount = v.Int;
                else if (v.Kind == TUniValue::vkFloat)
                    FServerRecordCount = int64_t(v.Float);
                else if (v.Kind == TUniValue::vkText)
                    FServerRecordCount = v.Text.toLongLong();
            }
            cursor->Close();
        });
    } catch (const EUniCancelled&) {
        throw;
    } catch (const EUniConnectionLost&) {
        throw;
    } catch (const EUniError&) {
        // A select the server cannot count as a derived table (ORDER BY there on some servers)
        // still opens; its count is unknown.
        FServerRecordCount = -1;
    }
}

void TUniQuery::Open() {
    TMemTable& table = DataSet();
    if (!FDataSink)
        FDataSink = std::make_unique<TUniMemTableSink>(table);
    // The table keeps CHAR values with their blanks (they identify the row when an edit is
    // posted back); its fields show them trimmed.
    FDataSink->SetTrimFixedChar(FTrimFixedChar);
    FDataSink->OnFieldsCreated = [this](TMemTable& t) {
        if (OnAfterCreateFields)
            OnAfterCreateFields(*this, t);
    };
    Open(*FDataSink);
}

void TUniQuery::Break() {
    if (FConnection)
        FConnection->Break();
}
