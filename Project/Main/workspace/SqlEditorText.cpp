/*
 * Two plain text transforms stand beside a small SQL reader that works out which table a name
 * before a dot stands for. The reader first cuts text into tokens; one pass over them collects the
 * tables after FROM, JOIN and list commas, and another walks back from the caret to read the
 * dotted name there. ResolveCompletionTable joins the two, looking for an alias first and then for
 * a table.
 */
#include "Project/Main/workspace/SqlEditorText.h"

#include <QSet>
#include <QStringList>

// Each character is copied, and after the first quote of a pair the second is stepped over, so it
// cannot open another pair: four quotes in a row give two.
QString UndoublePairs(const QString& inText, QChar inQuote) {
    QString out;
    out.reserve(inText.size());
    for (qsizetype i = 0; i < inText.size(); ++i) {
        out += inText[i];
        if (inText[i] == inQuote && i + 1 < inText.size() && inText[i + 1] == inQuote)
            ++i;
    }
    return out;
}

namespace {

QString TrimRight(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

} // namespace

// A tab counts as one column and comes back as a blank. With inX 2 and an indent of 4, the first
// line gets 2 blanks, as 2 columns already precede the selection, and the others get 4. With inX 7
// and an indent of 2, the others get 7.
QStringList IndentToSelection(const QStringList& inLines, int inX, const QString& inSelectionLine) {
    int indent = 0;
    while (indent < inSelectionLine.size() &&
           (inSelectionLine[indent] == u' ' || inSelectionLine[indent] == u'\t'))
        ++indent;
    if (indent == inSelectionLine.size())
        indent = 0;
    QStringList out;
    out.reserve(inLines.size());
    // This must be decided before indent is raised to inX. Otherwise indent is at least inX, so
    // the blank count below is not negative.
    const bool keepFirst = indent < inX;
    if (keepFirst)
        indent = inX;
    for (int i = 0; i < inLines.size(); ++i) {
        QString line = inLines[i];
        if (i == 0)
            line = keepFirst ? line : QString(indent - inX, u' ') + line;
        else
            line = QString(indent, u' ') + line;
        out << TrimRight(line);
    }
    return out;
}

namespace {

enum class TTok { Name, Dot, Comma, Open, Close, Semicolon, Other };

// Name is filled only when Kind is Name. End lies just past the token, so SqlCompletionTarget can
// tell whether two tokens touch.
struct TToken {
    TTok Kind = TTok::Other;
    TSqlName Name;
    qsizetype Start = 0, End = 0;
};

bool NameStart(QChar c) {
    return c == u'_' || c.isLetter() || c == u'#' || c == u'@';
}
bool NamePart(QChar c) {
    return c == u'_' || c == u'$' || c == u'#' || c.isLetterOrNumber() || c.isMark();
}

// The tokens of text[0, end): names, dots, commas, parentheses; literals, numbers and comments
// are skipped or become Other.
QVector<TToken> Tokenize(const QString& text, qsizetype end) {
    QVector<TToken> out;
    qsizetype i = 0;
    // Moves i from the opening quote past the closing one, or to end when there is none. The
    // Quoted mark keeps a column named "from" from being read as a keyword.
    auto closeQuoted = [&](QChar close, TToken& t) {
        // A doubled closing quote stands for one.
        QString name;
        qsizetype j = i + 1;
        for (; j < end; ++j) {
            if (text[j] == close) {
                if (j + 1 < end && text[j + 1] == close && close != u']') {
                    name += close;
                    ++j;
                    continue;
                }
                break;
            }
            name += text[j];
        }
        t.Kind = TTok::Name;
        t.Name = {name, true};
        i = std::min(j + 1, end);
    };
    while (i < end) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < end && text[i + 1] == u'-') {
            while (i < end && text[i] != u'\n' && text[i] != u'\r')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < end && text[i + 1] == u'*') {
            const qsizetype close = text.indexOf(QStringLiteral("*/"), i + 2);
            // The search runs over the whole text, so a comment that closes beyond end is cut off
            // at end.
            i = close < 0 || close + 2 > end ? end : close + 2;
            continue;
        }
        TToken t;
        t.Start = i;
        if (c == u'\'') {
            qsizetype j = i + 1;
            for (; j < end; ++j)
                if (text[j] == u'\'') {
                    if (j + 1 < end && text[j + 1] == u'\'') {
                        ++j;
                        continue;
                    }
                    break;
                }
            i = std::min(j + 1, end);
        } else if (c == u'"') {
            closeQuoted(u'"', t);
        } else if (c == u'`') {
            closeQuoted(u'`', t);
        } else if (c == u'[') {
            closeQuoted(u']', t);
        } else if (NameStart(c)) {
            qsizetype j = i + 1;
            while (j < end && NamePart(text[j]))
                ++j;
            t.Kind = TTok::Name;
            t.Name = {text.mid(i, j - i), false};
            i = j;
        } else if (c.isDigit()) {
            // Letters are taken along with the digits, so that 1e5 leaves no stray name such as e5
            // behind.
            while (i < end && (text[i].isLetterOrNumber() || text[i] == u'_'))
                ++i;
        } else {
            t.Kind = c == u'.'   ? TTok::Dot
                     : c == u',' ? TTok::Comma
                     : c == u'(' ? TTok::Open
                     : c == u')' ? TTok::Close
                     : c == u';' ? TTok::Semicolon
                                 : TTok::Other;
            ++i;
        }
        t.End = i;
        out << t;
    }
    return out;
}

bool IsWord(const TToken& t, const char* word) {
    return t.Kind == TTok::Name && !t.Name.Quoted &&
           t.Name.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Words that end a table reference: never an alias.
bool IsReserved(const TToken& t) {
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w :
             {"ON",      "USING",   "WHERE",  "JOIN",      "INNER",       "LEFT",          "RIGHT",
              "FULL",    "OUTER",   "CROSS",  "NATURAL",   "GROUP",       "ORDER",         "HAVING",
              "UNION",   "EXCEPT",  "MINUS",  "INTERSECT", "LIMIT",       "OFFSET",        "FETCH",
              "FOR",     "WINDOW",  "SET",    "VALUES",    "SELECT",      "FROM",          "AS",
              "WITH",    "AND",     "OR",     "NOT",       "INTO",        "RETURNING",     "START",
              "CONNECT", "LATERAL", "APPLY",  "OUTPUT",    "TABLESAMPLE", "STRAIGHT_JOIN", "PIVOT",
              "UNPIVOT", "QUALIFY", "NOLOCK", "USE",       "FORCE",       "IGNORE",        "PARTITION"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return t.Kind == TTok::Name && !t.Name.Quoted && words.contains(t.Name.Text.toUpper());
}

// Reads catalog.schema.table from tokens[i]; i is left after the reference.
bool ReadDottedName(const QVector<TToken>& tokens, int& i, QVector<TSqlName>& parts) {
    parts.clear();
    if (i >= tokens.size() || tokens[i].Kind != TTok::Name || IsReserved(tokens[i]))
        return false;
    parts << tokens[i].Name;
    ++i;
    while (i + 1 < tokens.size() && tokens[i].Kind == TTok::Dot && tokens[i + 1].Kind == TTok::Name) {
        parts << tokens[i + 1].Name;
        i += 2;
    }
    return true;
}

// Parts are assigned from the right and must not be empty. For a.b.c.d the table is d, the schema
// c and the catalog b, while a is dropped.
TSqlTableRef FromParts(const QVector<TSqlName>& parts) {
    TSqlTableRef r;
    const int n = parts.size();
    r.Table = parts[n - 1];
    if (n >= 2)
        r.Schema = parts[n - 2];
    if (n >= 3)
        r.Catalog = parts[n - 3];
    return r;
}

bool SameName(const TSqlName& written, const QString& name) {
    return written.Quoted ? written.Text == name : written.Text.compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

// A comma introduces a table only when the innermost open FROM list lies at the current
// parenthesis depth. In FROM t JOIN u ON u.id IN (1, 2), v the first comma is at depth 1 and
// ignored, and the second adds v.
QVector<TSqlTableRef> SqlTableReferences(const QString& inText) {
    const QVector<TToken> tokens = Tokenize(inText, inText.size());
    QVector<TSqlTableRef> refs;
    int depth = 0;
    // The paren depths at which a FROM list is open.
    QVector<int> fromDepths;
    for (int i = 0; i < tokens.size();) {
        const TToken& t = tokens[i];
        bool expectTable = false;
        if (t.Kind == TTok::Open) {
            ++depth;
        } else if (t.Kind == TTok::Close) {
            // Lists opened inside the parentheses end here, before depth drops. In FROM (SELECT a
            // FROM t) x, u the inner list at depth 1 goes and the outer one at 0 stays, so the
            // comma leads to u.
            while (!fromDepths.isEmpty() && fromDepths.back() >= depth)
                fromDepths.pop_back();
            --depth;
        } else if (t.Kind == TTok::Semicolon) {
            fromDepths.clear();
            depth = 0;
        } else if (IsWord(t, "FROM") || IsWord(t, "JOIN")) {
            if (IsWord(t, "FROM") && (fromDepths.isEmpty() || fromDepths.back() != depth))
                fromDepths << depth;
            expectTable = true;
        } else if (t.Kind == TTok::Comma) {
            expectTable = !fromDepths.isEmpty() && fromDepths.back() == depth;
        } else if (IsWord(t, "WHERE") || IsWord(t, "GROUP") || IsWord(t, "ORDER") || IsWord(t, "HAVING") ||
                   IsWord(t, "UNION") || IsWord(t, "LIMIT") || IsWord(t, "SELECT") || IsWord(t, "ON")) {
            // ON leaves the list open, since a comma may still follow the join condition; the
            // other words end it.
            if (!fromDepths.isEmpty() && fromDepths.back() == depth && !IsWord(t, "ON"))
                fromDepths.pop_back();
        }
        ++i;
        if (!expectTable)
            continue;
        QVector<TSqlName> parts;
        // Reading ahead with j leaves i in place when no name follows, so the loop itself meets
        // the parenthesis of a sub-select and counts it in depth.
        int j = i;
        if (!ReadDottedName(tokens, j, parts))
            continue;
        TSqlTableRef ref = FromParts(parts);
        bool withAs = false;
        if (j < tokens.size() && IsWord(tokens[j], "AS")) {
            withAs = true;
            ++j;
        }
        if (j < tokens.size() && tokens[j].Kind == TTok::Name && (withAs || !IsReserved(tokens[j]))) {
            ref.Alias = tokens[j].Name;
            ++j;
        }
        refs << ref;
        i = j;
    }
    return refs;
}

TSqlTableRef SqlCompletionTarget(const QString& inText, int inCaretPos) {
    if (inCaretPos < 2 || inCaretPos > inText.size() || inText[inCaretPos - 1] != u'.')
        return {};
    // The dot is left out of the scan, so the name must end exactly at it. Inside a string literal
    // the last token is Other, and inside a comment it ends earlier or is missing, so neither
    // gives a target.
    const QVector<TToken> tokens = Tokenize(inText, inCaretPos - 1);
    if (tokens.isEmpty() || tokens.back().Kind != TTok::Name || tokens.back().End != inCaretPos - 1)
        return {};
    QVector<TSqlName> parts;
    int i = tokens.size() - 1;
    parts.prepend(tokens[i].Name);
    // The parts must touch one another: for "a. b." only b is read.
    while (i >= 2 && parts.size() < 3 && tokens[i - 1].Kind == TTok::Dot &&
           tokens[i - 2].Kind == TTok::Name && tokens[i - 1].Start == tokens[i - 2].End &&
           tokens[i].Start == tokens[i - 1].End) {
        parts.prepend(tokens[i - 2].Name);
        i -= 2;
    }
    return FromParts(parts);
}

TSqlTableRef ResolveCompletionTable(const QString& inText, int inCaretPos) {
    const TSqlTableRef target = SqlCompletionTarget(inText, inCaretPos);
    if (target.IsEmpty())
        return {};
    // The whole text is read, not just the part before the caret, because FROM often comes later.
    // In SELECT a. FROM Sales.Orders a, with the caret after the dot, a gives Orders in schema
    // Sales.
    const QVector<TSqlTableRef> refs = SqlTableReferences(inText);
    if (target.Schema.Text.isEmpty())
        for (const TSqlTableRef& r : refs)
            if (!r.Alias.Text.isEmpty() &&
                (target.Table.Quoted || r.Alias.Quoted ? r.Alias.Text == target.Table.Text
                                                       : SameName(r.Alias, target.Table.Text)))
                return {r.Catalog, r.Schema, r.Table, r.Alias};
    TSqlTableRef out = target;
    // Trying both directions makes names match without regard to case unless both are quoted,
    // whereas for an alias one quoted side already demands an exact match. The first match wins,
    // and the target keeps its own spelling.
    if (out.Schema.Text.isEmpty())
        for (const TSqlTableRef& r : refs)
            if (SameName(r.Table, target.Table.Text) || SameName(target.Table, r.Table.Text)) {
                out.Schema = r.Schema;
                out.Catalog = r.Catalog;
                break;
            }
    return out;
}
