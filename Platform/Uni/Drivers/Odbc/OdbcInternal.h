#pragma once
// What the units of the ODBC driver share and nothing else uses: text in ODBC's UTF-16, the
// diagnostics, and the catalog kinds (OdbcMetaData.cpp).
#include "Platform/Uni/UniDriver.h"

#include <QString>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <functional>
#include <vector>

namespace odbcdriver {

// ODBC's wide characters are UTF-16 code units here (unixODBC's SQLWCHAR).
static_assert(sizeof(SQLWCHAR) == 2, "SQLWCHAR must be UTF-16");

inline SQLWCHAR* W(const QString& s) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(reinterpret_cast<const char16_t*>(s.utf16())));
}
inline QString FromW(const SQLWCHAR* s, qsizetype chars) {
    return QString(reinterpret_cast<const QChar*>(s), chars);
}
// Text a driver wrote into a buffer of room characters: up to its terminator. The length the
// driver reports is not trusted, since a driver manager that converts from an ANSI driver may
// report the length in bytes of the driver's own text.
inline QString FromWz(const SQLWCHAR* s, qsizetype room) {
    qsizetype n = 0;
    while (n < room && s[n] != 0)
        ++n;
    return FromW(s, n);
}

// Raises the diagnostics of a failed call on handle as EUniError (EUniCancelled for an
// interrupted statement, and for a bare error while the run's cancel is asked for (cancelAsked);
// EUniConnectionLost when the session is gone; lost is then set).
[[noreturn]] void RaiseDiag(SQLSMALLINT type, SQLHANDLE handle, const QString& context = QString(),
                            bool* lost = nullptr, bool cancelAsked = false);
// The informational messages of a call that succeeded with info.
QStringList InfoMessages(SQLSMALLINT type, SQLHANDLE handle);

// A catalog call of a metadata kind: the restriction values by name (empty: no filter).
struct TOdbcRestrictions {
    std::vector<std::pair<QString, QString>> Values;
    QString Get(const char* name) const;
};

// One row of a catalog function's result, read as values.
using TOdbcRow = std::vector<TUniValue>;

// A metadata kind answered by a catalog function: its restrictions, the columns of its result,
// the call, and how each row of the call becomes a row of the kind (false: the row is left out,
// so filters the function cannot apply are applied here, names compared exactly).
struct TOdbcCatalogKind {
    const char* Name;
    QStringList Restrictions;
    QStringList Columns;
    // Calls the function on stmt; quote(name) gives the identifier argument for a name (quoted
    // for SQL_ATTR_METADATA_ID, or escaped as a pattern where the driver has no such attribute).
    using TCall = std::function<SQLRETURN(SQLHSTMT, const TOdbcRestrictions&,
                                          const std::function<QString(const QString&)>&)>;
    using TShape = std::function<bool(const TOdbcRow&, const TOdbcRestrictions&, TOdbcRow&)>;
    TCall Call;
    TShape Shape;
    std::vector<int> SortBy; // result columns the rows are ordered by
    // The functions need a table (SQLStatistics, SQLPrimaryKeys, SQLForeignKeys): without a
    // TABLE_NAME they run once for each table of the other restrictions. Their name arguments
    // are plain values, never patterns.
    bool PerTable = false;
    TCall Call2 = {}; // a second function whose rows join the first's (foreign keys)
    TShape Shape2 = {};
    bool UniqueIndexes = false; // unique indexes other than the primary key's join as UNIQUE
    // The catalog function's own rows, for the OLE DB schema rowsets of the ADO layer: not listed
    // among the kinds a user chooses from.
    bool Hidden = false;
};
const std::vector<TOdbcCatalogKind>& CatalogKinds();

// The marker that tells Execute a statement is a catalog call of kind.
QString CatalogMarker(const QString& kind);
// The kind of a catalog marker; empty when sql is no marker.
QString CatalogKindOf(const QString& sql);

} // namespace odbcdriver
