#pragma once
// What the units of the MySQL driver share and nothing else uses: the type mapping and value
// reading (MySqlTypes.cpp) and the metadata kinds (MySqlMetaData.cpp).
#include "Platform/Uni/UniDriver.h"

#include <QByteArray>
#include <mysql.h>
#include <vector>

namespace mydriver {

// How the cells of a column are read.
enum class TMyReadKind : uint8_t {
    rkInt,      // signed integer that fits int64
    rkUnsigned, // BIGINT UNSIGNED: exact decimal text (beyond int64)
    rkBool,     // TINYINT(1) / BIT(1): a boolean when 0 or 1, else the integer it holds
    rkBits,     // BIT(n): the bits as an unsigned integer (decimal text when beyond int64)
    rkBitBool,  // BIT(1): a boolean
    rkFloat,    // FLOAT: its shortest decimal digits, read as a double
    rkDouble,
    rkDecimal, // exact decimal text
    rkDate,
    rkTime,
    rkDateTime,
    rkText,
    rkBytes, // binary collation (charset 63)
};

// Fills the column's name, type, size, precision, scale and base table from a result field;
// answers how its cells are read.
TMyReadKind MapField(const MYSQL_FIELD& f, TUniColumnInfo& c);

// One cell of the text protocol (p null: NULL); with views, text stays in the row buffer.
void ReadTextCell(TMyReadKind kind, const char* p, unsigned long len, TUniValue& v, bool views);
// A temporal value of the binary protocol; zero and partial dates and times out of a day's
// range come as the server writes them in text.
void ReadTimeCell(TMyReadKind kind, const MYSQL_TIME& t, TUniValue& v);

// Parameters in Connector/C's form; the binds point into the vectors, which must not grow.
struct TMyBinds {
    std::vector<MYSQL_BIND> Binds;
    std::vector<QByteArray> Data;
    std::vector<MYSQL_TIME> Times;
    std::vector<long long> Ints;
    std::vector<double> Floats;
    std::vector<float> Singles; // FLOAT originals, bound in their column's own width
    std::vector<char> Flags;
    std::vector<unsigned long> Lengths;
};
void MakeBinds(const std::vector<TUniBindValue>& params, TMyBinds& b);

// The metadata kinds with their information_schema queries. A "?n" in a statement stands for
// the kind's n-th restriction (NULL when not given); MetaDataQuery turns them into positional
// placeholders with one bind each.
const std::vector<TUniMetaKind>& MetaKinds();
TUniMetaDataQuery ExpandMetaQuery(const TUniMetaDataQuery& q);

} // namespace mydriver
