/*
 * Rewrites parameter markers in SQL and flattens a statement for comparison. Both marker functions
 * hand a callback to one scanner, which steps over literals, quoted names and comments and reports
 * the remaining positions in rising order. The callbacks index the unchanged input and build their
 * result separately.
 */
#include "Project/Main/workspace/SqlParamMarker.h"

#include "Platform/Text/TextLines.h"

#include <functional>

namespace {

// Calls code(i) for every index of sql that lies in the statement's code (outside literals,
// quoted names and comments).
void ForEachCodeChar(const QString& sql, const std::function<void(qsizetype)>& code) {
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto skipTo = [&](QChar close, qsizetype from) {
        qsizetype j = from;
        while (j < n) {
            if (sql[j] == close) {
                // A doubled closing character stands for itself inside the literal or name.
                if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            i = skipTo(c, i + 1);
        } else if (c == u'[') {
            i = skipTo(u']', i + 1);
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n' && sql[i] != u'\r')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            code(i);
            ++i;
        }
    }
}

} // namespace

QString AtMarkToColon(const QString& sql) {
    QString result = sql;
    ForEachCodeChar(sql, [&](qsizetype i) {
        if (sql[i] == u'@')
            result[i] = u':';
    });
    return result;
}

// The replacement is longer than the marker, so the input is copied in stretches: copied is the
// first index not yet taken over, which relies on positions arriving in rising order. The text a=?
// AND b=? becomes a=:P1 AND b=:P2.
QString QuestionMarkToParams(const QString& sql) {
    QString result;
    result.reserve(sql.size() + 16);
    int counter = 0;
    qsizetype copied = 0;
    ForEachCodeChar(sql, [&](qsizetype i) {
        if (sql[i] != u'?')
            return;
        result += QStringView(sql).mid(copied, i - copied);
        result += QStringLiteral(":P") + QString::number(++counter);
        copied = i + 1;
    });
    result += QStringView(sql).mid(copied);
    return JoinLines(SplitLines(result));
}

// The lines SELECT a, an empty one and FROM t give one line with two blanks before FROM.
QString NormalizeSqlForCompare(const QString& sql) {
    QString result;
    for (const QString& line : SplitLines(sql)) {
        if (!result.isEmpty())
            result += u' ';
        result += line.trimmed();
    }
    return result;
}
