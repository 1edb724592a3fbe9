/*
 * Splits a script's SQL into statements once, then runs them one by one over the connection.
 * ExecuteNext takes the statement at FNext, lets BeforeExecute name a query to hold its rows, and
 * otherwise runs it on a query of its own. Lines following a PostgreSQL COPY ... FROM STDIN are
 * cut out during the split and handed to the query just before that statement runs.
 */
#include "Platform/Uni/UniScript.h"

#include <QRegularExpression>

namespace {
bool IsCopyFromStdin(const QString& text) {
    // Comments before the keyword (a dump puts one before every COPY) are no part of it.
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        const qsizetype j = UniSqlSkipToken(text, i, TUniSqlDialect::sdPostgreSQL);
        // A skipped token may also be a literal or quoted name; only one starting with '-' or '/'
        // is passed over as a comment.
        if (j > i && (text[i] == u'-' || text[i] == u'/')) {
            i = j;
            continue;
        }
        break;
    }
    const QString statement = text.mid(i);
    static const QRegularExpression re(QStringLiteral("^COPY\\b[\\s\\S]*\\bFROM\\s+STDIN\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(statement).hasMatch();
}
} // namespace

const std::vector<TUniScriptStatement>& TUniScript::Statements() {
    if (!FSplit) {
        const TUniSqlDialect dialect = FConnection ? FConnection->Dialect() : TUniSqlDialect::sdGeneric;
        FStatements.clear();
        FCopyIndex.clear();
        FCopyData.clear();
        // A COPY ... FROM STDIN takes the lines after it up to "\." as its data; splitting goes
        // on after them, so the data is no SQL and decides nothing about later statements.
        const auto takeCopyData = [&](const TUniScriptStatement& st) -> qsizetype {
            // FCopyIndex runs parallel to FStatements: a SELECT followed by the first COPY gives
            // {-1, 0}, the 0 pointing into FCopyData.
            FCopyIndex.push_back(-1);
            if (dialect != TUniSqlDialect::sdPostgreSQL || !IsCopyFromStdin(st.Text))
                return -1;
            // Data starts on the next line, so a ';' after the statement is not taken as data.
            const qsizetype lineEnd = FSQL.indexOf(u'\n', st.Offset + st.Text.size());
            qsizetype pos = lineEnd < 0 ? FSQL.size() : lineEnd + 1;
            QByteArray data;
            while (pos < FSQL.size()) {
                const qsizetype e = FSQL.indexOf(u'\n', pos);
                QStringView line = QStringView(FSQL).mid(pos, (e < 0 ? FSQL.size() : e) - pos);
                pos = e < 0 ? FSQL.size() : e + 1;
                // Without this, "\." in a script with CRLF line ends would not be recognised and
                // the data would run to the end of the script.
                if (line.endsWith(u'\r'))
                    line.chop(1);
                if (line == u"\\.")
                    break;
                data += line.toUtf8();
                data += '\n';
            }
            FCopyIndex.back() = int(FCopyData.size());
            FCopyData.push_back(std::move(data));
            return pos;
        };
        FStatements = SplitUniScript(FSQL, dialect, takeCopyData);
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
    // Advanced before running, so a failed statement is not repeated by the next call.
    const int index = FNext++;
    const TUniScriptStatement st = list[size_t(index)];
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
    if (FCopyIndex[size_t(index)] >= 0)
        target->SetCopyData(FCopyData[size_t(FCopyIndex[size_t(index)])]);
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
        case TErrorAction::eaContinue:
            return true;
        case TErrorAction::eaAbort:
            // If Abort returns, control falls into the rethrow.
            Abort();
        default:
            throw;
        }
    }
    if (AfterExecute)
        AfterExecute(*this, st, target->RowsAffected());
    return true;
}

void TUniScript::Execute() {
    // Starts at FNext, so a call after an exception resumes behind the failed statement.
    while (FNext < int(Statements().size()))
        ExecuteNext();
}

void TUniScript::Break() {
    if (FConnection)
        FConnection->Break();
}
