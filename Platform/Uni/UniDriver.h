#pragma once
// The primitives a database driver implements. Policy (state checks, events, monitor, error
// routing, the open-query list) lives in TUniConnection and TUniQuery; a driver only talks to its
// client library.
//
// Contract for drivers:
// - Every error is thrown as EUniError (server message and code), EUniCancelled when the
//   statement was interrupted by Break(), EUniConnectionLost when the session is gone (the driver
//   has then released its handle; IsOpen() answers false).
// - Break() may be called from any thread at any time, also while nothing runs (then it does
//   nothing) and concurrently with Close(). It interrupts only work of ours that is in flight and
//   never anything that starts after the work it was aimed at has ended: a driver serialises its
//   interrupt with the end of each round trip. It raises EUniError when the request could not be
//   delivered (the statement then runs on).
// - Check points: TUniConnection binds the statement run each call belongs to (BindRun). Before
//   every round trip (prepare, describe, column look-ups, execute, each fetch) the driver asks
//   CancelRequested() and raises EUniCancelled instead of sending when it is set, so a break that
//   lands between round trips, or before the first, still cancels that statement.
// - Notices and warnings of the server go to OnInfoMessage (on the statement's thread).
// - Execute() runs one statement. emDescribe prepares only: the cursor has columns and no rows.
//   emStream returns a cursor whose rows arrive as they are fetched (a row limit then costs only
//   the rows read). A cursor that is still open when another statement runs on a driver that
//   cannot interleave is ended early by the driver (its Truncated() then answers true).
// - Values passed and fetched use TUniValue; dates and times exactly (TUniValue::DateTime), see UniTypes.h.
#include "Platform/Uni/UniSql.h"
#include "Platform/Uni/UniTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct TUniConnectParams {
    QString Provider;
    QString Server;
    int Port = 0; // already resolved: the provider's default when none was given
    QString Database;
    QString Username;
    QString Password;
    QStringList Options; // connection option lines resolved for the provider ("Name=Value")
};

struct TUniBindValue {
    TUniValue Value;
    TUniDataType DataType = TUniDataType::dtUnknown; // dtUnknown: inferred from the value
};

enum class TUniExecMode { emExecute, emDescribe, emStream };

// The cancel request of one statement run (see TUniConnection::Break): set on any thread, read by
// the driver on the thread that runs the statement. It lives as long as its run.
struct TUniRunCancel {
    std::atomic<bool> Requested{false};
};

class TUniDriverCursor {
public:
    virtual ~TUniDriverCursor() = default;
    // Result columns; empty for statements that return no rows.
    virtual const std::vector<TUniColumnInfo>& Columns() const = 0;
    // Reads the next row into row (resized to the column count). False at the end of the rows.
    virtual bool Fetch(std::vector<TUniValue>& row) = 0;
    // Rows inserted, updated or deleted by the statement; -1 for statements that change none.
    virtual int64_t RowsAffected() const = 0;
    virtual bool Eof() const = 0;
    // True when the rows were cut short because the connection needed the session back.
    virtual bool Truncated() const { return false; }
    // Gives up the remaining rows and frees server resources. Idempotent.
    virtual void Close() = 0;
    // Text values come as vkUtf8View (valid until the next Fetch) instead of QString.
    virtual void SetUtf8Views(bool on) { (void)on; }
};

struct TUniMetaDataQuery {
    QString Sql; // with the driver's placeholders
    std::vector<TUniBindValue> Binds;
};

class TUniDriverLoader {
public:
    virtual ~TUniDriverLoader() = default;
    virtual void PutRow(const std::vector<TUniValue>& row) = 0;
    // Ends the load; the rows are in the table afterwards (inside the caller's transaction, if any).
    virtual void Finish() = 0;
    // Gives up after an error; the rows sent so far are not kept.
    virtual void Cancel() = 0;
};

class TUniDriverConnection {
public:
    virtual ~TUniDriverConnection() = default;

    virtual void Open(const TUniConnectParams& params) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    virtual std::unique_ptr<TUniDriverCursor> Execute(const QString& sql,
                                                      const std::vector<TUniBindValue>& params,
                                                      TUniExecMode mode, bool extendedFieldInfo) = 0;

    virtual void StartTransaction(TCRIsolationLevel level) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() = 0;

    virtual void Break() = 0;

    // The run the following calls belong to; null outside runs. Set by TUniConnection on the
    // thread that uses the connection.
    void BindRun(const TUniRunCancel* run) { FRun = run; }
    // True when Break() asked to cancel the run the current call belongs to.
    bool CancelRequested() const { return FRun && FRun->Requested.load(); }
    // Raises EUniCancelled when CancelRequested(); the check point before a round trip.
    void CheckCancel() const;
    // Data for a COPY ... FROM STDIN that the next Execute runs, as the lines psql would send
    // (each ending in a line feed). Consumed by that Execute; without it such a COPY fails with a
    // clear error.
    void SetCopyInput(const QByteArray& data) {
        FCopyInput = data;
        FHasCopyInput = true;
    }
    // The most rows the caller will ever read from the result of the next Execute (0: no
    // promise); a driver may have the server produce no more (ODBC's SQL_ATTR_MAX_ROWS). Only a
    // caller that never fetches past it gives one, never an open that may fetch on later.
    // Consumed by that Execute (a driver that reads it takes it first thing, whatever the
    // statement is); set by the query right before the call.
    void SetRowCap(int64_t rows) { FRowCap = rows < 0 ? 0 : rows; }
    // Server notices and warnings (text as the server gave it), on the statement's thread.
    std::function<void(const QString&)> OnInfoMessage;

    virtual QString ServerVersion() = 0;
    virtual QString ServerVersionFull() = 0;
    virtual QString ClientVersion() = 0;
    virtual QStringList GetDatabaseNames() = 0;

    // Metadata kinds and their restriction names, as the driver answers them.
    virtual QStringList MetaDataKinds() = 0;
    virtual QStringList MetaDataRestrictions(const QString& kind) = 0;
    // The statement that answers a kind; restriction values are bound, never spliced.
    // Empty restriction values do not filter. Throws EUniError for an unknown kind.
    virtual TUniMetaDataQuery MetaDataQuery(const QString& kind,
                                            const std::vector<std::pair<QString, QString>>& restrictions) = 0;

    // A SELECT of one row of the given values (the driver's own placeholders or literals, in
    // order), each bound to a text and named by its alias (already quoted); with noRow it selects
    // no row at all. Engines that cannot select without a table, or that must be told a
    // placeholder's type, answer their own form.
    virtual QString SelectTextsSql(const QStringList& values, const QStringList& aliases, bool noRow) const {
        QStringList items;
        for (qsizetype i = 0; i < values.size(); ++i)
            items << values[i] + QStringLiteral(" AS ") + aliases.value(i);
        QString sql = QStringLiteral("SELECT ") + items.join(QStringLiteral(", "));
        if (noRow)
            sql += QStringLiteral(" FROM (SELECT 1 AS x) z WHERE 1 = 0");
        return sql;
    }

    virtual std::unique_ptr<TUniDriverLoader> BeginLoad(const QString& table,
                                                        const std::vector<TUniColumnInfo>& columns,
                                                        const QStringList& options) = 0;

    // The text as a string literal that this session's server reads back as exactly the text, in
    // the server's current mode (which decides what a backslash means). Called between statements.
    virtual QString StringLiteral(const QString& text) {
        return UniStringLiteral(text, TUniLiteralStyle::lsStandard);
    }
    // How this session's server takes savepoints.
    virtual TUniSavepointStyle SavepointStyle() { return TUniSavepointStyle::ssStandard; }
    // The character this session's server quotes names with, where it is the session's to say
    // (a driver reaching several engines); null: the provider's dialect decides.
    virtual QChar IdentifierQuote() { return QChar(); }

protected:
    // Takes the COPY data set for this Execute; false when none was set.
    bool TakeCopyInput(QByteArray& data) {
        const bool had = FHasCopyInput;
        data = std::move(FCopyInput);
        FCopyInput.clear();
        FHasCopyInput = false;
        return had;
    }
    // Takes the row cap set for this Execute (0: none).
    int64_t TakeRowCap() {
        const int64_t rows = FRowCap;
        FRowCap = 0;
        return rows;
    }

private:
    const TUniRunCancel* FRun = nullptr; // Not owned; the run's owner unbinds it before it ends.
    QByteArray FCopyInput;
    bool FHasCopyInput = false;
    int64_t FRowCap = 0;
};

// The message of a cancelled statement, the same on every driver.
QString UniCancelledMessage();

// One metadata kind that a driver answers with a single statement: the restriction names in the
// order the statement's placeholders take them, and the statement. Drivers keep a table of these
// and answer MetaDataKinds, MetaDataRestrictions and MetaDataQuery through the helpers below.
struct TUniMetaKind {
    const char* Name;
    QStringList Restrictions;
    const char* Sql;
};
// The kinds' names, then "Restrictions" (which TUniMetaData answers from these lists).
QStringList UniMetaKindNames(const std::vector<TUniMetaKind>& kinds);
// The restriction names of kind (any case); empty for an unknown kind.
QStringList UniMetaKindRestrictions(const std::vector<TUniMetaKind>& kinds, const QString& kind);
// The statement of kind with one bind per restriction, in order: the value given for it (names
// compare without regard to case), NULL when none or empty, typed bindType. Raises EUniError for
// an unknown kind.
TUniMetaDataQuery UniMetaKindQuery(const std::vector<TUniMetaKind>& kinds, const QString& kind,
                                   const std::vector<std::pair<QString, QString>>& restrictions,
                                   TUniDataType bindType = TUniDataType::dtUnknown);

// What a driver registers: the providers it serves, their SQL dialect (quoting, script splitting)
// and parameter placeholder style, and its factory. UniDriverRegistry.cpp lists the drivers of
// the build; adding a driver touches its own folder and that list only.
struct TUniDriverEntry {
    QStringList Providers;
    TUniSqlDialect Dialect = TUniSqlDialect::sdGeneric;
    TUniPlaceholderStyle Placeholders = TUniPlaceholderStyle::psQuestion;
    std::function<std::unique_ptr<TUniDriverConnection>()> Create;
};
// Null when this build has no driver for provider (names compare exactly).
const TUniDriverEntry* FindUniDriver(const QString& provider);
// Creates the driver of a provider; null when this build has none.
std::unique_ptr<TUniDriverConnection> CreateUniDriverConnection(const QString& provider);
