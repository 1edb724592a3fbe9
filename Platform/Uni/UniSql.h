#pragma once
// SQL text handling shared by every driver: the lexical rules of each dialect (string literals,
// quoted identifiers, comments, dollar quoting), `:name` parameters and script splitting.
//
// Contract:
// - ParseUniSql finds `:name` parameters outside literals, quoted identifiers and comments; "::"
//   (a cast) is never a parameter, nor is a colon right after a name or number character (array
//   slices such as a[1:2]). A name is letters, digits and '_' (any script). The same name used
//   twice is one parameter. The returned text has each parameter replaced by the driver's
//   placeholder: "$n" (PostgreSQL), "?n" (SQLite) or "?" (positional, Order maps each to a name).
//   The database's own placeholders ("?", "?n", "@x", "$x" on SQLite; "$n" on PostgreSQL; "?"
//   elsewhere) are the user's SQL: they are left as written and the first one is reported in
//   Native. TUniQuery runs a statement that has only those as it stands (the database binds or
//   refuses them) and refuses one that mixes them with `:name` parameters, since both would draw
//   on the same numbering. Parsing takes time linear in the length of the text.
// - SplitUniScript cuts a script into statements at ';' (and, in the generic dialect, at a line
//   holding only "/" or "GO"). SQLite: a statement ends where sqlite3 judges it complete, so
//   trigger bodies stay whole. PostgreSQL: dollar-quoted bodies, E'' strings and nested comments
//   are kept whole. SQL Server (T-SQL): a line holding only "GO" ends a batch; [names] with "]]"
//   inside, nested comments. In both the generic and the SQL Server dialect a CREATE (OR ALTER,
//   OR REPLACE) or ALTER of a procedure, function, trigger or package runs to the next separator
//   line (its body holds ';'); other statements also end at ';'. MySQL: strings with backslash
//   escapes, `backquoted` names, '#' and "-- " comments, and DELIMITER lines, which change the
//   delimiter for the statements after them and are no statements themselves.
//   Firebird: a "SET TERM new old" statement changes the terminator (and is not itself a
//   statement); with ';' as terminator the bodies of EXECUTE BLOCK and of procedures,
//   functions, triggers and packages (from their AS to the END that closes their first BEGIN) are
//   kept whole. Statements carry no trailing delimiter; empty and comment-only pieces are
//   dropped.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

enum class TUniSqlDialect { sdSQLite, sdPostgreSQL, sdGeneric, sdSqlServer, sdMySQL, sdFirebird };
enum class TUniPlaceholderStyle { psDollar, psQuestionNumbered, psQuestion };

struct TUniParsedSql {
    QString Sql;            // text with placeholders
    QStringList Names;      // distinct parameter names, in order of first use
    std::vector<int> Order; // for psQuestion: name index of each placeholder in order
    QString Native;         // the first placeholder of the database's own syntax, empty when none
};
TUniParsedSql ParseUniSql(const QString& sql, TUniSqlDialect dialect, TUniPlaceholderStyle style);
// Just the distinct parameter names.
QStringList UniSqlParamNames(const QString& sql, TUniSqlDialect dialect);

struct TUniScriptStatement {
    QString Text;
    int Offset = 0; // index of the statement's first character in the script
    int Line = 1;   // 1-based line of that character
};
// Called for each statement as it is found; answers where splitting goes on: -1 right after
// the statement, or an offset past it, so that what follows the statement up to there (the data
// lines of a COPY ... FROM STDIN) is no SQL and decides nothing.
using TUniSplitHook = std::function<qsizetype(const TUniScriptStatement&)>;
// Takes time linear in the length of the script.
std::vector<TUniScriptStatement> SplitUniScript(const QString& script, TUniSqlDialect dialect,
                                                const TUniSplitHook& hook = {});

// Index just past the literal, quoted identifier or comment starting at i, or i when none starts
// there.
qsizetype UniSqlSkipToken(const QString& s, qsizetype i, TUniSqlDialect dialect);

// The tokens of an SQL text that decide where result columns come from, outside literals and
// comments: bare words (case-folded), quoted names (their text, case-folded, marked Quoted) and
// the punctuation "(", ")" and ",". Blanks and other characters are left out.
struct TUniSqlToken {
    QString Text;
    bool Quoted = false;
};
std::vector<TUniSqlToken> UniSqlOriginTokens(const QString& sql, TUniSqlDialect dialect);
// True when a bare UNION, INTERSECT or EXCEPT occurs anywhere in the text: a result column of such
// a statement may come from any arm.
bool UniSqlHasSetOperation(const QString& sql, TUniSqlDialect dialect);
// The names (case-folded) the text gives to derived tables and common table expressions:
// "(SELECT ...) [AS] name" and "name [(columns)] AS (...)". A column a server reports as coming
// from such a name comes from no table of that name.
QStringList UniSqlDerivedNames(const QString& sql, TUniSqlDialect dialect);

// Doubles embedded double quotes and encloses the name in them.
QString UniQuoteIdentifier(const QString& name);

// A possibly schema-qualified table name ("schema.table") as SQL: each part between dots is quoted
// with UniQuoteIdentifier, except a part that already is one well-formed quoted identifier, which
// stays as written. No text of the name can end up outside a quoted identifier.
QString UniQuoteQualifiedName(const QString& name);
// The same in a dialect's own quoting: MySQL quotes names in backquotes (doubling embedded ones),
// since a double-quoted text is a string there; the other dialects as above.
QString UniQuoteIdentifier(const QString& name, TUniSqlDialect dialect);
QString UniQuoteQualifiedName(const QString& name, TUniSqlDialect dialect);
// The name enclosed in quote (a server's own identifier quote character), an embedded one
// doubled; a null quote: the dialect's quoting.
QString UniQuoteIdentifier(const QString& name, TUniSqlDialect dialect, QChar quote);
QString UniQuoteQualifiedName(const QString& name, TUniSqlDialect dialect, QChar quote);

// ---- string literals
// How a server reads a backslash inside a '...' literal.
enum class TUniLiteralStyle {
    lsStandard,         // only a doubled quote is special (SQL standard)
    lsBackslashEscapes, // a backslash escapes the next character as well (MySQL/MariaDB by default,
                        // PostgreSQL with standard_conforming_strings off)
    lsPostgresEscape,   // standard '...', and E'...' (backslashes doubled) for a text with a
                        // backslash, which reads the same whatever standard_conforming_strings says
};
// The text as one string literal of that style: the server reads it back as exactly the text, and
// nothing in it can end the literal.
QString UniStringLiteral(const QString& text, TUniLiteralStyle style);

// ---- savepoints
// How a server marks a point inside a transaction that a failed step can go back to.
enum class TUniSavepointStyle {
    ssStandard,    // SAVEPOINT x / RELEASE SAVEPOINT x / ROLLBACK TO SAVEPOINT x
    ssNoRelease,   // SAVEPOINT x / ROLLBACK TO SAVEPOINT x; it ends with the transaction (Oracle)
    ssTransactSql, // SAVE TRANSACTION x / ROLLBACK TRANSACTION x (SQL Server, ASE)
    ssNone,        // the engine has no savepoints (Access, Advantage)
};
// The statements of one style for the savepoint name (a plain identifier); empty where the style
// has no such statement (Release of ssNoRelease and ssTransactSql, all three of ssNone).
struct TUniSavepointSql {
    QString Save;
    QString Release;
    QString Rollback;
};
TUniSavepointSql UniSavepointSql(TUniSavepointStyle style, const QString& name);
