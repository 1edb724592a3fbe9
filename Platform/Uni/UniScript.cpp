#include "Platform/Uni/UniScript.h"

const std::vector<TUniScriptStatement>& TUniScript::Statements() {
    if (!FSplit) {
        const TUniSqlDialect dialect = FConnection ? FConnection->Dialect() : TUniSqlDialect::sdGeneric;
        FStatements = SplitUniScript(FSQL, dialect);
        FSplit = true;
    }
    return FStatements;
}

bool TUniScript::ExecuteNext() {
    if (!FConnection)
        throw EUniError(QStringLiteral("スクリプトに接続が設定されていません。"));
    const auto& list = Statements();
    if (FNext >= int(list.size()))
        return false;
    const TUniScriptStatement st = list[size_t(FNext++)];
    TUniQuery* target = nullptr;
    if (BeforeExecute)
        BeforeExecute(*this, st, target);
    const bool keepRows = target != nullptr;
    if (!target) {
        if (!FOwnQuery)
            FOwnQuery = std::make_unique<TUniQuery>();
        FOwnQuery->SetConnection(FConnection);
        target = FOwnQuery.get();
    }
    // A script's statements carry no parameters of ours: a ':' in DDL stays as written.
    target->SetParamCheck(false);
    target->SetSQL(st.Text);
    try {
        if (keepRows) {
            // Open runs any statement; rows of a select land in the caller's query.
            target->Open();
            target->FetchAll();
        } else {
            target->Execute();
        }
    } catch (const EUniCancelled&) {
        throw;
    } catch (const EUniError& e) {
        TErrorAction action = TErrorAction::eaFail;
        if (OnError)
            OnError(*this, st, e, action);
        switch (action) {
        case TErrorAction::eaContinue: return true;
        case TErrorAction::eaAbort: Abort();
        default: throw;
        }
    }
    if (AfterExecute)
        AfterExecute(*this, st, target->RowsAffected());
    return true;
}

void TUniScript::Execute() {
    while (FNext < int(Statements().size()))
        ExecuteNext();
}

void TUniScript::Break() {
    if (FConnection)
        FConnection->Break();
}
