#pragma once
// What the units of the PostgreSQL driver share and nothing else uses: the type OIDs, parameter
// binding and value reading (PostgresTypes.cpp) and the metadata kinds (PostgresMetaData.cpp).
#include "Platform/Uni/UniDriver.h"

#include <QByteArray>
#include <libpq-fe.h>
#include <vector>

namespace pgdriver {

constexpr unsigned kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23,
                   kText = 25, kOid = 26, kJson = 114, kXml = 142, kFloat4 = 700, kFloat8 = 701, kMoney = 790,
                   kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114,
                   kTimestamptz = 1184, kInterval = 1186, kTimetz = 1266, kNumeric = 1700, kUuid = 2950,
                   kJsonb = 3802;

// Parameters in libpq's form; Values and Lengths point into Data.
struct TPgBinds {
    std::vector<Oid> Types;
    std::vector<QByteArray> Data;
    std::vector<const char*> Values;
    std::vector<int> Lengths;
    std::vector<int> Formats;
};

// The type a parameter is sent as: a fetched value's own column type, else one that fits the value.
Oid BindOid(const TUniBindValue& b);
// Which parts a date or time OID has.
TExactKind ExactKindOfOid(Oid oid, TExactKind otherwise);
TPgBinds MakeBinds(const std::vector<TUniBindValue>& params);
// bytea in either of the server's output forms.
void DecodeBytea(const char* p, int len, QByteArray& out);
// One cell of a result; with views, text stays in the result (valid until it is cleared).
void ReadValue(const PGresult* res, int row, int col, const TUniColumnInfo& c, TUniValue& v,
               bool views = false);

// The metadata kinds with their catalog queries.
const std::vector<TUniMetaKind>& MetaKinds();

} // namespace pgdriver
