#include "Platform/Uni/UniSql.h"

#include <QHash>
#include <algorithm>
#include <sqlite3.h>

namespace {

bool IsIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Length in UTF-16 units of the name character at i (letters and digits of any plane, '_'): 2 for
// one beyond the first plane (a surrogate pair, which no single unit is a letter of), 0 for none.
qsizetype IdentCharAt(const QString& s, qsizetype i) {
    if (i >= s.size())
        return 0;
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        return QChar::isLetterOrNumber(QChar::surrogateToUcs4(c, s[i + 1])) ? 2 : 0;
    return IsIdentChar(c) ? 1 : 0;
}

// Whether the character that ends just before i is a name character.
bool IdentCharBefore(const QString& s, qsizetype i) {
    if (i <= 0)
        return false;
    if (s[i - 1].isLowSurrogate() && i >= 2 && s[i - 2].isHighSurrogate())
        return IdentCharAt(s, i - 2) == 2;
    return IsIdentChar(s[i - 1]);
}

// Index just past the run of name characters starting at i.
qsizetype IdentRunEnd(const QString& s, qsizetype i) {
    while (const qsizetype k = IdentCharAt(s, i))
        i += k;
    return i;
}

qsizetype SkipQuoted(const QString& s, qsizetype i, QChar close) {
    // i is at the opening quote; a doubled closing quote is an escaped one.
    const qsizetype n = s.size();
    ++i;
    while (i < n) {
        if (s[i] == close) {
            if (i + 1 < n && s[i + 1] == close && close != u']') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return n;
}

qsizetype SkipEString(const QString& s, qsizetype i) {
    // i is at the quote after E: backslash escapes as well as doubled quotes.
    const qsizetype n = s.size();
    ++i;
    while (i < n) {
        if (s[i] == u'\\') {
            i += 2;
            continue;
        }
        if (s[i] == u'\'') {
            if (i + 1 < n && s[i + 1] == u'\'') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return n;
}

qsizetype SkipBlockComment(const QString& s, qsizetype i, bool nested) {
    const qsizetype n = s.size();
    int depth = 1;
    i += 2;
    while (i < n) {
        if (s[i] == u'*' && i + 1 < n && s[i + 1] == u'/') {
            i += 2;
            if (--depth == 0)
                return i;
            continue;
        }
        if (nested && s[i] == u'/' && i + 1 < n && s[i + 1] == u'*') {
            i += 2;
            ++depth;
            continue;
        }
        ++i;
    }
    return n;
}

// A dollar quote opening at i ($tag$), or -1.
qsizetype DollarTagEnd(const QString& s, qsizetype i) {
    const qsizetype n = s.size();
    if (IdentCharBefore(s, i) || (i > 0 && s[i - 1] == u'$'))
        return -1;
    qsizetype j = i + 1;
    if (j < n && s[j].isDigit())
        return -1;
    j = IdentRunEnd(s, j);
    if (j < n && s[j] == u'$')
        return j + 1;
    return -1;
}

// T-SQL: 'text', "name" and [name] with the closing character doubled inside, -- and nested
// /* */ comments.
qsizetype SqlServerSkipToken(const QString& s, qsizetype i) {
    const qsizetype n = s.size();
    const QChar c = s[i];
    if (c == u'\'' || c == u'"' || c == u'[') {
        const QChar close = c == u'[' ? QChar(u']') : c;
        ++i;
        while (i < n) {
            if (s[i] == close) {
                if (i + 1 < n && s[i + 1] == close) {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return n;
    }
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        const qsizetype e = s.indexOf(u'\n', i);
        return e < 0 ? n : e;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*')
        return SkipBlockComment(s, i, true);
    return i;
}

// Whether a line holding only a separator ends a statement in the dialect.
bool HasSeparatorLines(TUniSqlDialect dialect) {
    return dialect == TUniSqlDialect::sdGeneric || dialect == TUniSqlDialect::sdSqlServer;
}

// Statements whose bodies hold ';' and so run to the next separator line (T-SQL has them alone
// in their batch, SQL*Plus ends them with "/"): CREATE [OR ALTER | OR REPLACE] / ALTER of a
// PROCEDURE, PROC, FUNCTION, TRIGGER or PACKAGE, at the start of the piece.
bool RunsToBatchEnd(const QString& s, qsizetype start, qsizetype end, TUniSqlDialect dialect) {
    QStringList words;
    qsizetype i = start;
    while (i < end && words.size() < 3) {
        const qsizetype skip = UniSqlSkipToken(s, i, dialect);
        if (skip > i) {
            if (s[i] != u'-' && s[i] != u'/')
                break; // a literal or name before the keywords
            i = skip;
            continue;
        }
        if (s[i].isSpace()) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < end && IsIdentChar(s[j]))
            ++j;
        if (j == i)
            break;
        words << s.mid(i, j - i).toUpper();
        i = j;
    }
    if (words.isEmpty() || (words[0] != u"CREATE" && words[0] != u"ALTER"))
        return false;
    int k = 1;
    if (words.size() > 2 && words[1] == u"OR" && (words[2] == u"ALTER" || words[2] == u"REPLACE"))
        k = 3;
    if (k >= words.size()) {
        // CREATE OR ALTER <object>: the fourth word decides.
        qsizetype j = i;
        while (j < end && s[j].isSpace())
            ++j;
        qsizetype e = j;
        while (e < end && IsIdentChar(s[e]))
            ++e;
        words << s.mid(j, e - j).toUpper();
    }
    static const QStringList bodies{"PROCEDURE", "PROC", "FUNCTION", "TRIGGER", "PACKAGE"};
    return k < words.size() && bodies.contains(words[k]);
}

} // namespace

namespace {

// MySQL's lexical rules: '...' and "..." strings in which a backslash escapes the next character
// and a doubled quote is one, `names` with doubled backquotes, '#' and "-- " (dashes then a blank
// or the end) comments to the end of the line, and /* */ comments that do not nest.
qsizetype MySqlSkipToken(const QString& s, qsizetype i) {
    const qsizetype n = s.size();
    const QChar c = s[i];
    if (c == u'\'' || c == u'"') {
        qsizetype j = i + 1;
        while (j < n) {
            if (s[j] == u'\\') {
                j += 2;
                continue;
            }
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == u'`')
        return SkipQuoted(s, i, u'`');
    const bool dashComment = c == u'-' && i + 1 < n && s[i + 1] == u'-' &&
                             (i + 2 == n || s[i + 2].isSpace() || s[i + 2].unicode() < 32);
    if (c == u'#' || dashComment) {
        const qsizetype e = s.indexOf(u'\n', i);
        return e < 0 ? n : e; // the line break itself stays part of the text
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*')
        return SkipBlockComment(s, i, false);
    return i;
}

bool MySqlIsComment(const QString& s, qsizetype i) {
    const qsizetype n = s.size();
    return s[i] == u'#' || (s[i] == u'/' && i + 1 < n && s[i + 1] == u'*') ||
           (s[i] == u'-' && i + 1 < n && s[i + 1] == u'-' &&
            (i + 2 == n || s[i + 2].isSpace() || s[i + 2].unicode() < 32));
}

} // namespace

qsizetype UniSqlSkipToken(const QString& s, qsizetype i, TUniSqlDialect dialect) {
    const qsizetype n = s.size();
    if (i >= n)
        return i;
    if (dialect == TUniSqlDialect::sdSqlServer)
        return SqlServerSkipToken(s, i);
    if (dialect == TUniSqlDialect::sdMySQL)
        return MySqlSkipToken(s, i);
    const QChar c = s[i];
    const bool pg = dialect == TUniSqlDialect::sdPostgreSQL;
    const bool quotesOnly = pg || dialect == TUniSqlDialect::sdFirebird; // no `` or [] quoting
    if (c == u'\'')
        return SkipQuoted(s, i, u'\'');
    if (c == u'"')
        return SkipQuoted(s, i, u'"');
    if (pg && (c == u'E' || c == u'e') && i + 1 < n && s[i + 1] == u'\'' && !IdentCharBefore(s, i))
        return SkipEString(s, i + 1);
    if (!quotesOnly && c == u'`')
        return SkipQuoted(s, i, u'`');
    if (!quotesOnly && c == u'[')
        return SkipQuoted(s, i, u']');
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        const qsizetype e = s.indexOf(u'\n', i);
        return e < 0 ? n : e; // the line break itself stays part of the text
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*')
        return SkipBlockComment(s, i, pg);
    if (pg && c == u'$') {
        const qsizetype tagEnd = DollarTagEnd(s, i);
        if (tagEnd > 0) {
            const QString tag = s.mid(i, tagEnd - i);
            const qsizetype close = s.indexOf(tag, tagEnd);
            return close < 0 ? n : close + tag.size();
        }
    }
    return i;
}

std::vector<TUniSqlToken> UniSqlOriginTokens(const QString& sql, TUniSqlDialect dialect) {
    std::vector<TUniSqlToken> out;
    const qsizetype n = sql.size();
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const qsizetype skip = UniSqlSkipToken(sql, i, dialect);
        if (skip > i) {
            if ((c == u'"' || c == u'`' || c == u'[') && skip - i >= 2) {
                QString name = sql.mid(i + 1, skip - i - 2);
                if (c != u'[')
                    name.replace(QString(2, c), QString(c));
                out.push_back({name.toCaseFolded(), true});
            }
            i = skip;
            continue;
        }
        if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(sql[j]))
                ++j;
            out.push_back({sql.mid(i, j - i).toCaseFolded(), false});
            i = j;
            continue;
        }
        if (c == u'(' || c == u')' || c == u',')
            out.push_back({QString(c), false});
        ++i;
    }
    return out;
}

bool UniSqlHasSetOperation(const QString& sql, TUniSqlDialect dialect) {
    for (const TUniSqlToken& t : UniSqlOriginTokens(sql, dialect))
        if (!t.Quoted && (t.Text == u"union" || t.Text == u"intersect" || t.Text == u"except"))
            return true;
    return false;
}

QStringList UniSqlDerivedNames(const QString& sql, TUniSqlDialect dialect) {
    const std::vector<TUniSqlToken> t = UniSqlOriginTokens(sql, dialect);
    const size_t n = t.size();
    auto bare = [&](size_t k, const char* word) {
        return k < n && !t[k].Quoted && t[k].Text == QLatin1String(word);
    };
    auto isName = [&](size_t k) {
        return k < n && (t[k].Quoted || (!t[k].Text.isEmpty() && t[k].Text[0] != u'(' &&
                                         t[k].Text[0] != u')' && t[k].Text[0] != u','));
    };
    QStringList names;
    auto add = [&](const QString& name) {
        if (!names.contains(name))
            names << name;
    };
    for (size_t k = 0; k < n; ++k) {
        // ") [AS] name": a subquery given a name. Only a closing parenthesis that a SELECT opened
        // matters, but taking every one is the safe side.
        if (bare(k, ")")) {
            size_t m = k + 1;
            if (bare(m, "as"))
                ++m;
            if (isName(m))
                add(t[m].Text);
            continue;
        }
        // "name [(columns)] AS (": a common table expression.
        if (isName(k) && (k == 0 || !bare(k - 1, ")"))) {
            size_t m = k + 1;
            if (bare(m, "(")) {
                while (m < n && !bare(m, ")"))
                    ++m;
                ++m;
            }
            if (bare(m, "as") && bare(m + 1, "("))
                add(t[k].Text);
        }
    }
    return names;
}

namespace {

// Length of the database's own placeholder starting at i ("?", "?3", "$1", "@x", "$x"), or 0.
// These belong to the user's SQL, not to our parameters: SQLite numbers them in the same
// sequence as ours and PostgreSQL's $n are the very placeholders we write.
qsizetype NativePlaceholderAt(const QString& s, qsizetype i, TUniSqlDialect dialect) {
    const qsizetype n = s.size();
    const QChar c = s[i];
    const bool afterName = IdentCharBefore(s, i) || (i > 0 && s[i - 1] == u'$');
    auto runEnd = [&](qsizetype j, bool digitsOnly) {
        if (!digitsOnly)
            return IdentRunEnd(s, j);
        while (j < n && s[j].isDigit())
            ++j;
        return j;
    };
    switch (dialect) {
    case TUniSqlDialect::sdPostgreSQL:
        // "?" is an operator there (jsonb, hstore); only $n is a placeholder.
        if (c == u'$' && !afterName && i + 1 < n && s[i + 1].isDigit())
            return runEnd(i + 1, true) - i;
        return 0;
    case TUniSqlDialect::sdSQLite:
        if (c == u'?')
            return runEnd(i + 1, true) - i;
        if ((c == u'@' || c == u'$') && !afterName && IdentCharAt(s, i + 1))
            return runEnd(i + 1, false) - i;
        return 0;
    case TUniSqlDialect::sdGeneric:
    case TUniSqlDialect::sdSqlServer:
        return c == u'?' ? 1 : 0;
    case TUniSqlDialect::sdMySQL:
    case TUniSqlDialect::sdFirebird:
        return c == u'?' ? 1 : 0;
    }
    return 0;
}

} // namespace

TUniParsedSql ParseUniSql(const QString& sql, TUniSqlDialect dialect, TUniPlaceholderStyle style) {
    TUniParsedSql r;
    const qsizetype n = sql.size();
    r.Sql.reserve(n + 8);
    // Folded name -> index into r.Names, so each use is found in constant time.
    QHash<QString, int> seen;
    qsizetype i = 0;
    qsizetype copied = 0; // sql[copied, i) still has to go to r.Sql unchanged
    while (i < n) {
        const qsizetype skip = UniSqlSkipToken(sql, i, dialect);
        if (skip > i) {
            i = skip;
            continue;
        }
        const QChar c = sql[i];
        if (c == u':') {
            if (i + 1 < n && sql[i + 1] == u':') { // cast, and any colons that follow it
                i += 2;
                while (i < n && sql[i] == u':')
                    ++i;
                continue;
            }
            const bool afterName = IdentCharBefore(sql, i);
            if (!afterName && IdentCharAt(sql, i + 1)) {
                const qsizetype j = IdentRunEnd(sql, i + 1);
                const QString name = sql.mid(i + 1, j - i - 1);
                const QString key = name.toCaseFolded();
                int idx = seen.value(key, -1);
                if (idx < 0) {
                    idx = int(r.Names.size());
                    seen.insert(key, idx);
                    r.Names << name;
                }
                r.Sql += QStringView(sql).mid(copied, i - copied);
                switch (style) {
                case TUniPlaceholderStyle::psDollar:
                    r.Sql += u'$' + QString::number(idx + 1);
                    break;
                case TUniPlaceholderStyle::psQuestionNumbered:
                    r.Sql += u'?' + QString::number(idx + 1);
                    break;
                case TUniPlaceholderStyle::psQuestion:
                    r.Sql += u'?';
                    r.Order.push_back(idx);
                    break;
                }
                i = copied = j;
                continue;
            }
        }
        if (const qsizetype len = NativePlaceholderAt(sql, i, dialect)) {
            if (r.Native.isEmpty())
                r.Native = sql.mid(i, len);
            i += len;
            continue;
        }
        ++i;
    }
    r.Sql += QStringView(sql).mid(copied);
    return r;
}

QStringList UniSqlParamNames(const QString& sql, TUniSqlDialect dialect) {
    return ParseUniSql(sql, dialect, TUniPlaceholderStyle::psQuestion).Names;
}

namespace {

// True when the piece holds something other than blanks and comments.
bool HasContent(const QString& s, TUniSqlDialect dialect) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        if (s[i].isSpace()) {
            ++i;
            continue;
        }
        const bool comment = (s[i] == u'-' && i + 1 < n && s[i + 1] == u'-') ||
                             (s[i] == u'/' && i + 1 < n && s[i + 1] == u'*');
        if (!comment)
            return true;
        i = UniSqlSkipToken(s, i, dialect);
    }
    return false;
}

bool IsSeparatorLine(const QString& s, qsizetype lineStart, qsizetype& lineEnd, TUniSqlDialect dialect) {
    const qsizetype n = s.size();
    lineEnd = s.indexOf(u'\n', lineStart);
    if (lineEnd < 0)
        lineEnd = n;
    const QString t = s.mid(lineStart, lineEnd - lineStart).trimmed();
    return (t == u"/" && dialect == TUniSqlDialect::sdGeneric) || t.compare(u"GO", Qt::CaseInsensitive) == 0;
}

} // namespace

namespace {

// The text after "DELIMITER" when the line starting at i (after its blanks) is a DELIMITER line;
// lineEnd is set to the end of the line.
bool MySqlDelimiterLine(const QString& s, qsizetype i, qsizetype& lineEnd, QString& delimiter) {
    const qsizetype n = s.size();
    lineEnd = s.indexOf(u'\n', i);
    if (lineEnd < 0)
        lineEnd = n;
    static const QString word = QStringLiteral("DELIMITER");
    if (lineEnd - i <= word.size() ||
        QStringView(s).mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0 ||
        !s[i + word.size()].isSpace())
        return false;
    const QString rest = s.mid(i + word.size(), lineEnd - i - word.size()).trimmed();
    if (rest.isEmpty())
        return false;
    // The delimiter is the first word; what follows it on the line is not part of it.
    qsizetype k = 0;
    while (k < rest.size() && !rest[k].isSpace())
        ++k;
    delimiter = rest.left(k);
    return true;
}

// MySQL scripts: statements end at the current delimiter (';' until a DELIMITER line changes it)
// outside strings, names and comments. Each position is looked at once, and a delimiter match
// costs its own length, so the time stays linear in the script.
// Where a delimiter of any length occurs in a script, found by one pass of a string matcher over
// the text as far as it was asked about: comparing a long delimiter at every position would cost
// its length at each of them.
class TDelimiterMatches {
public:
    TDelimiterMatches(const QString& script, const QString& delimiter, qsizetype from)
        : FText(&script), FPattern(delimiter), FFed(from) {
        // The matcher's failure table: the longest proper border of each prefix of the delimiter.
        FFail.assign(std::size_t(FPattern.size()), 0);
        for (qsizetype k = 1, b = 0; k < FPattern.size(); ++k) {
            while (b > 0 && FPattern[k] != FPattern[b])
                b = FFail[std::size_t(b - 1)];
            if (FPattern[k] == FPattern[b])
                ++b;
            FFail[std::size_t(k)] = b;
        }
    }
    // Whether the delimiter occurs starting at i (i at or after where the matcher began).
    bool At(qsizetype i) {
        const qsizetype m = FPattern.size();
        if (m == 0)
            return false;
        const qsizetype want = std::min(FText->size(), i + m);
        for (; FFed < want; ++FFed) {
            const QChar c = (*FText)[FFed];
            while (FState > 0 && FPattern[FState] != c)
                FState = FFail[std::size_t(FState - 1)];
            if (FPattern[FState] == c)
                ++FState;
            if (FState == m) {
                FStarts.push_back(FFed - m + 1);
                FState = FFail[std::size_t(m - 1)];
            }
        }
        return std::binary_search(FStarts.begin(), FStarts.end(), i);
    }

private:
    const QString* FText; // Not owned: the script being split.
    QString FPattern;
    std::vector<qsizetype> FFail;
    std::vector<qsizetype> FStarts; // in increasing order, as found
    qsizetype FFed;
    qsizetype FState = 0;
};

std::vector<TUniScriptStatement> SplitMySqlScript(const QString& script, const TUniSplitHook& hook) {
    std::vector<TUniScriptStatement> out;
    const qsizetype n = script.size();
    qsizetype lineCountedTo = 0;
    int line = 1;
    qsizetype start = 0;
    // Adds the statement of script[start, end); answers where to go on (-1: right after it).
    auto flushPiece = [&](qsizetype end) -> qsizetype {
        const QString piece = script.mid(start, end - start);
        bool content = false;
        for (qsizetype k = 0; k < piece.size() && !content;) {
            if (piece[k].isSpace()) {
                ++k;
                continue;
            }
            if (!MySqlIsComment(piece, k)) {
                content = true;
                break;
            }
            k = MySqlSkipToken(piece, k);
        }
        if (!content)
            return -1;
        qsizetype lead = 0;
        while (lead < piece.size() && piece[lead].isSpace())
            ++lead;
        qsizetype tail = piece.size();
        while (tail > lead && piece[tail - 1].isSpace())
            --tail;
        TUniScriptStatement st;
        st.Text = piece.mid(lead, tail - lead);
        st.Offset = int(start + lead);
        line += int(QStringView(script).mid(lineCountedTo, start + lead - lineCountedTo).count(u'\n'));
        lineCountedTo = start + lead;
        st.Line = line;
        out.push_back(std::move(st));
        return hook ? hook(out.back()) : -1;
    };
    QString delimiter = QStringLiteral(";");
    TDelimiterMatches matches(script, delimiter, 0);
    qsizetype i = 0;
    bool atLineStart = true;
    while (i < n) {
        if (atLineStart && !script[i].isSpace()) {
            qsizetype lineEnd;
            QString next;
            if (MySqlDelimiterLine(script, i, lineEnd, next)) {
                const qsizetype resume = flushPiece(i);
                delimiter = next;
                matches = TDelimiterMatches(script, delimiter, lineEnd);
                start = i = lineEnd;
                if (resume > lineEnd)
                    start = i = std::min(resume, n);
                continue;
            }
        }
        const qsizetype skip = MySqlSkipToken(script, i);
        if (skip > i) {
            atLineStart = false;
            i = skip;
            continue;
        }
        if (script[i] == delimiter[0] && matches.At(i)) {
            const qsizetype resume = flushPiece(i);
            i += delimiter.size();
            start = i;
            if (resume > i)
                start = i = std::min(resume, n);
            atLineStart = false;
            continue;
        }
        const QChar c = script[i];
        atLineStart = c == u'\n' || (atLineStart && (c == u' ' || c == u'\t' || c == u'\r'));
        ++i;
    }
    flushPiece(n);
    return out;
}

// Firebird scripts: the terminator that SET TERM chose, and PSQL bodies kept whole while the
// terminator is ';'. One pass over the text; words are looked at once each.
std::vector<TUniScriptStatement> SplitFirebirdScript(const QString& script, const TUniSplitHook& hook) {
    std::vector<TUniScriptStatement> out;
    const qsizetype n = script.size();
    QString term = QStringLiteral(";");
    TDelimiterMatches matches(script, term, 0);
    qsizetype start = 0, lineCountedTo = 0;
    int line = 1;
    // What the statement so far is: its first words decide whether it has a PSQL body.
    bool content = false, psql = false, sawAs = false, sawBegin = false;
    int words = 0, depth = 0;
    QString first, second, third;
    auto reset = [&] {
        content = psql = sawAs = sawBegin = false;
        words = depth = 0;
        first.clear();
        second.clear();
        third.clear();
    };
    auto flushPiece = [&](qsizetype end) -> qsizetype {
        const QStringView piece = QStringView(script).mid(start, end - start);
        if (!HasContent(piece.toString(), TUniSqlDialect::sdFirebird))
            return -1;
        qsizetype lead = 0;
        while (lead < piece.size() && piece[lead].isSpace())
            ++lead;
        qsizetype tail = piece.size();
        while (tail > lead && piece[tail - 1].isSpace())
            --tail;
        TUniScriptStatement st;
        st.Text = piece.mid(lead, tail - lead).toString();
        st.Offset = int(start + lead);
        line += int(QStringView(script).mid(lineCountedTo, start + lead - lineCountedTo).count(u'\n'));
        lineCountedTo = start + lead;
        st.Line = line;
        out.push_back(std::move(st));
        return hook ? hook(out.back()) : -1;
    };
    auto isPsqlObject = [](const QString& w) {
        return w == u"PROCEDURE" || w == u"FUNCTION" || w == u"TRIGGER" || w == u"PACKAGE";
    };
    auto skipSpaces = [&](qsizetype j) {
        while (j < n && script[j].isSpace())
            ++j;
        return j;
    };
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skip = UniSqlSkipToken(script, i, TUniSqlDialect::sdFirebird);
        if (skip > i) {
            if (script[i] == u'\'' || script[i] == u'"')
                content = true;
            i = skip;
            continue;
        }
        const QChar c = script[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (script[i] == term[0] && matches.At(i) &&
            (term != u";" || !psql || !sawAs || (sawBegin && depth == 0))) {
            const qsizetype resume = flushPiece(i);
            start = i = i + term.size();
            reset();
            if (resume > i)
                start = i = std::min(resume, n);
            continue;
        }
        if (IsIdentChar(c)) {
            qsizetype j = i + 1;
            while (j < n && IsIdentChar(script[j]))
                ++j;
            if (c.isLetter()) {
                const QString w = QStringView(script).mid(i, j - i).toString().toUpper();
                if (!content && w == u"SET") {
                    // SET TERM new old: the new terminator is the run of characters after TERM.
                    qsizetype k = skipSpaces(j);
                    if (QStringView(script).mid(k, 4).compare(u"TERM", Qt::CaseInsensitive) == 0 &&
                        k + 4 < n && script[k + 4].isSpace()) {
                        const qsizetype from = skipSpaces(k + 4);
                        qsizetype to = from;
                        while (to < n && !script[to].isSpace() &&
                               QStringView(script).mid(to, term.size()) != term)
                            ++to;
                        const qsizetype after = skipSpaces(to);
                        if (to > from && QStringView(script).mid(after, term.size()) == term) {
                            // The old terminator ends the SET TERM statement.
                            start = i = after + term.size();
                            term = script.mid(from, to - from);
                            matches = TDelimiterMatches(script, term, i);
                            reset();
                            continue;
                        }
                    }
                }
                content = true;
                if (words < 4) {
                    ++words;
                    if (words == 1)
                        first = w;
                    else if (words == 2)
                        second = w;
                    else if (words == 3)
                        third = w;
                    if (words == 2 && first == u"EXECUTE" && w == u"BLOCK")
                        psql = true;
                    if (words == 2 && (first == u"CREATE" || first == u"RECREATE" || first == u"ALTER") &&
                        isPsqlObject(w))
                        psql = true;
                    if (words == 3 && first == u"CREATE" && second == u"OR" && isPsqlObject(w))
                        psql = true;
                    if (words == 4 && first == u"CREATE" && second == u"OR" && third == u"ALTER" &&
                        isPsqlObject(w))
                        psql = true;
                }
                if (psql) {
                    if (w == u"AS" && !sawAs && depth == 0)
                        sawAs = true;
                    else if (w == u"BEGIN" && sawAs) {
                        ++depth;
                        sawBegin = true;
                    } else if (w == u"CASE" && depth > 0)
                        ++depth;
                    else if (w == u"END" && depth > 0)
                        --depth;
                }
            } else {
                content = true;
            }
            i = j;
            continue;
        }
        content = true;
        ++i;
    }
    flushPiece(n);
    return out;
}

} // namespace

std::vector<TUniScriptStatement> SplitUniScript(const QString& script, TUniSqlDialect dialect,
                                                const TUniSplitHook& hook) {
    if (dialect == TUniSqlDialect::sdMySQL)
        return SplitMySqlScript(script, hook);
    if (dialect == TUniSqlDialect::sdFirebird)
        return SplitFirebirdScript(script, hook);
    std::vector<TUniScriptStatement> out;
    const qsizetype n = script.size();
    qsizetype start = 0;
    // Line numbers are counted on from the previous statement, never from the start again.
    qsizetype lineCountedTo = 0;
    int line = 1;
    // Adds the statement of script[start, end) if it has one; answers where to go on (-1: at end).
    auto flushPiece = [&](qsizetype end) -> qsizetype {
        const QStringView piece = QStringView(script).mid(start, end - start);
        if (!HasContent(piece.toString(), dialect))
            return -1;
        // Leading blanks are not part of the statement; its offset points at the first character.
        qsizetype lead = 0;
        while (lead < piece.size() && piece[lead].isSpace())
            ++lead;
        qsizetype tail = piece.size();
        while (tail > lead && piece[tail - 1].isSpace())
            --tail;
        TUniScriptStatement st;
        st.Text = piece.mid(lead, tail - lead).toString();
        st.Offset = int(start + lead);
        line += int(QStringView(script).mid(lineCountedTo, start + lead - lineCountedTo).count(u'\n'));
        lineCountedTo = start + lead;
        st.Line = line;
        out.push_back(std::move(st));
        return hook ? hook(out.back()) : -1;
    };
    qsizetype i = 0;
    bool atLineStart = true;
    int batchBody = -1; // T-SQL: whether the current piece runs to the next GO; -1 not yet known
    // SQLite: where the piece's last ';' that sqlite3 judged incomplete stands, -1 when none yet.
    // Such a ';' leaves sqlite3_complete's reading of a trigger in the same state whatever came
    // before it, so the text from there on is judged after a short prefix that reaches that state
    // ("CREATE TRIGGER t;") instead of from the piece's start again: a trigger body of a hundred
    // thousand statements is read once, not once per statement.
    qsizetype incompleteSemicolon = -1;
    // Goes on at a position the hook chose, past the statement's data.
    auto resumeAt = [&](qsizetype pos) {
        start = i = std::min(pos, n);
        batchBody = -1;
        atLineStart = true;
    };
    while (i < n) {
        // Looked at from the line's first word (a separator line is judged by its trimmed text),
        // so that a line of many blanks is not read again from each of them.
        if (HasSeparatorLines(dialect) && atLineStart && script[i] != u' ' && script[i] != u'\t' &&
            script[i] != u'\r' && script[i] != u'\n') {
            qsizetype lineEnd;
            if (IsSeparatorLine(script, i, lineEnd, dialect)) {
                const qsizetype resume = flushPiece(i);
                batchBody = -1;
                start = lineEnd;
                i = lineEnd;
                if (resume > lineEnd)
                    resumeAt(resume);
                continue;
            }
        }
        const qsizetype skip = UniSqlSkipToken(script, i, dialect);
        if (skip > i) {
            atLineStart = false;
            i = skip;
            continue;
        }
        const QChar c = script[i];
        if (c == u';') {
            bool complete = true;
            if (dialect == TUniSqlDialect::sdSQLite) {
                QByteArray text;
                if (incompleteSemicolon < start) {
                    text = QStringView(script).mid(start, i + 1 - start).toUtf8();
                } else {
                    text = QByteArrayLiteral("CREATE TRIGGER t;");
                    text +=
                        QStringView(script).mid(incompleteSemicolon + 1, i - incompleteSemicolon).toUtf8();
                }
                complete = sqlite3_complete(text.constData()) != 0;
                if (!complete)
                    incompleteSemicolon = i;
            } else if (HasSeparatorLines(dialect)) {
                // Decided once per piece, from its first words only.
                if (batchBody < 0)
                    batchBody = RunsToBatchEnd(script, start, i, dialect) ? 1 : 0;
                complete = batchBody == 0;
            }
            if (complete) {
                const qsizetype resume = flushPiece(i);
                start = i + 1;
                batchBody = -1;
                if (resume > i) {
                    resumeAt(resume);
                    continue;
                }
            }
        }
        atLineStart = c == u'\n' || (atLineStart && (c == u' ' || c == u'\t' || c == u'\r'));
        ++i;
    }
    flushPiece(n);
    return out;
}

namespace {
// Encloses name in quote, doubling the quote characters inside it.
QString QuoteIdentifierWith(const QString& name, QChar quote) {
    QString r = name;
    r.replace(quote, QString(2, quote));
    return quote + r + quote;
}

// Each part between dots quoted with quote; a part that already is one well-formed quoted
// identifier stays as written, and no text of the name can end up outside a quoted identifier.
QString QuoteQualifiedNameWith(const QString& name, QChar quote) {
    QStringList parts;
    qsizetype i = 0;
    const qsizetype n = name.size();
    while (i <= n) {
        // A part that is one complete quoted identifier followed by a dot or the end is kept.
        if (i < n && name[i] == quote) {
            qsizetype j = i + 1;
            while (j < n) {
                if (name[j] == quote) {
                    if (j + 1 < n && name[j + 1] == quote) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            if (j < n && (j + 1 == n || name[j + 1] == u'.')) {
                parts << name.mid(i, j + 1 - i);
                i = j + 2;
                continue;
            }
            // Not a well-formed quoted part: the whole name is one plain identifier.
            return QuoteIdentifierWith(name, quote);
        }
        qsizetype dot = name.indexOf(u'.', i);
        if (dot < 0)
            dot = n;
        const QString part = name.mid(i, dot - i);
        if (part.contains(quote))
            return QuoteIdentifierWith(name, quote);
        parts << QuoteIdentifierWith(part, quote);
        i = dot + 1;
    }
    return parts.join(u'.');
}

QString MySqlQuoteIdentifier(const QString& name) {
    return QuoteIdentifierWith(name, u'`');
}

QString MySqlQuoteQualifiedName(const QString& name) {
    return QuoteQualifiedNameWith(name, u'`');
}
} // namespace

QString UniQuoteIdentifier(const QString& name) {
    return QuoteIdentifierWith(name, u'"');
}

QString UniQuoteQualifiedName(const QString& name) {
    return QuoteQualifiedNameWith(name, u'"');
}

QString UniQuoteIdentifier(const QString& name, TUniSqlDialect dialect) {
    return dialect == TUniSqlDialect::sdMySQL ? MySqlQuoteIdentifier(name) : UniQuoteIdentifier(name);
}

QString UniQuoteIdentifier(const QString& name, TUniSqlDialect dialect, QChar quote) {
    return quote.isNull() ? UniQuoteIdentifier(name, dialect) : QuoteIdentifierWith(name, quote);
}

QString UniQuoteQualifiedName(const QString& name, TUniSqlDialect dialect, QChar quote) {
    return quote.isNull() ? UniQuoteQualifiedName(name, dialect) : QuoteQualifiedNameWith(name, quote);
}

QString UniQuoteQualifiedName(const QString& name, TUniSqlDialect dialect) {
    return dialect == TUniSqlDialect::sdMySQL ? MySqlQuoteQualifiedName(name) : UniQuoteQualifiedName(name);
}

QString UniStringLiteral(const QString& text, TUniLiteralStyle style) {
    QString v = text;
    v.replace(u'\'', QStringLiteral("''"));
    const bool backslash = text.contains(u'\\');
    if (backslash && style != TUniLiteralStyle::lsStandard)
        v.replace(u'\\', QStringLiteral("\\\\"));
    if (backslash && style == TUniLiteralStyle::lsPostgresEscape)
        return QStringLiteral("E'") + v + u'\'';
    return u'\'' + v + u'\'';
}

TUniSavepointSql UniSavepointSql(TUniSavepointStyle style, const QString& name) {
    switch (style) {
    case TUniSavepointStyle::ssStandard:
        return {QStringLiteral("SAVEPOINT ") + name, QStringLiteral("RELEASE SAVEPOINT ") + name,
                QStringLiteral("ROLLBACK TO SAVEPOINT ") + name};
    case TUniSavepointStyle::ssNoRelease:
        return {QStringLiteral("SAVEPOINT ") + name, QString(),
                QStringLiteral("ROLLBACK TO SAVEPOINT ") + name};
    case TUniSavepointStyle::ssTransactSql:
        return {QStringLiteral("SAVE TRANSACTION ") + name, QString(),
                QStringLiteral("ROLLBACK TRANSACTION ") + name};
    case TUniSavepointStyle::ssNone:
        break;
    }
    return {};
}
