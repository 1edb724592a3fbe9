#pragma once
// What the units of the Firebird driver share and nothing else uses: status vectors and errors,
// the described column and parameter buffers, value reading and binding (FirebirdTypes.cpp) and
// the metadata kinds (FirebirdMetaData.cpp).
#include "Platform/Uni/Drivers/Firebird/FirebirdDriver.h"

#include <QByteArray>
#include <ibase.h>
#include <memory>
#include <vector>

namespace fbdriver {

// Firebird's character set ids the driver tells apart.
constexpr int kCsNone = 0, kCsOctets = 1, kCsUnicodeFss = 3, kCsUtf8 = 4;

struct TFbStatus {
    ISC_STATUS_ARRAY S{};
    ISC_STATUS* operator&() { return S; }
    bool Failed() const { return S[0] == 1 && S[1] != 0; }
    ISC_STATUS Code() const { return S[1]; }
};

// The message of a status vector, every line of it.
QString StatusMessage(const ISC_STATUS* status);
// True when the status says the attachment is gone (network error, shutdown).
bool StatusIsLost(const ISC_STATUS* status);
// Raises the error of a failed status: EUniCancelled for a cancelled operation,
// EUniConnectionLost for a lost attachment, EUniError otherwise (GDS code and SQLSTATE).
[[noreturn]] void RaiseStatus(const ISC_STATUS* status);

// An XSQLDA with its data and indicator buffers.
class TFbSqlda {
public:
    explicit TFbSqlda(int n = 1);
    XSQLDA* Get() { return FDa; }
    int Count() const { return FDa->sqld; }
    XSQLVAR& Var(int i) { return FDa->sqlvar[i]; }
    // Grows to the described count (after a describe into a too small area answers that count).
    bool Fit();
    // Points every variable at buffers of its described type and length.
    void Allocate();

private:
    std::unique_ptr<char[]> FStorage;
    XSQLDA* FDa;
    std::vector<char> FData;
    std::vector<short> FNulls;
};

// One cell of a fetched row; text stays in the row buffer when views is set. Blobs are read
// through db/tr in segments (text blobs as text, others as bytes).
void ReadValue(XSQLVAR& var, const TUniColumnInfo& c, TUniValue& v, bool views, isc_db_handle* db,
               isc_tr_handle* tr);

// Sets each described parameter from its value: the variable takes the type the value needs and
// the server converts it to the parameter's own. Blobs are written through db/tr. Keeps the
// buffers in store until the statement has run.
void BindValues(TFbSqlda& da, const std::vector<TUniBindValue>& params, std::vector<QByteArray>& store,
                isc_db_handle* db, isc_tr_handle* tr);

// The metadata kinds with their RDB$ queries.
const std::vector<TUniMetaKind>& MetaKinds();

} // namespace fbdriver
