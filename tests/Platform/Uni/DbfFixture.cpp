// The DBF driver in the conformance suite: an empty folder per test, filled by the suite's own
// CREATE TABLE statements (each a .dbf file). SQL runs on the driver's SQLite mirror.
#include "SqliteFixture.h"

namespace {

struct TDbfFixture : TSqliteFixture {
    const char* Name() const override { return "DBF"; }
    std::unique_ptr<TUniConnection> Open(QString&) override {
        auto c = std::make_unique<TUniConnection>();
        c->SetProviderName(QStringLiteral("DBF"));
        c->SetDatabase(Dir.path());
        c->Connect();
        return c;
    }

    // The mirror keeps the declared types of the session's own tables (the file holds the nearest
    // DBF field of each; UniDbfTest checks what a file read again gives).
    std::vector<TUniTypeCase> TypeCases() const override {
        return {
            {"BOOLEAN", TUniDataType::dtBoolean, 0, 0, 0, TFieldType::ftBoolean},
            {"SMALLINT", TUniDataType::dtLargeInt, 0, 0, 0, TFieldType::ftLargeint},
            {"INTEGER", TUniDataType::dtLargeInt, 0, 0, 0, TFieldType::ftLargeint},
            {"REAL", TUniDataType::dtFloat, 0, 0, 0, TFieldType::ftFloat},
            {"NUMERIC(12,3)", TUniDataType::dtNumeric, 0, 12, 3, TFieldType::ftFMTBcd},
            {"VARCHAR(40)", TUniDataType::dtString, 40, 0, 0, TFieldType::ftWideString},
            {"CHAR(5)", TUniDataType::dtFixedChar, 5, 0, 0, TFieldType::ftFixedWideChar},
            {"TEXT", TUniDataType::dtMemo, 0, 0, 0, TFieldType::ftWideMemo},
            {"BLOB", TUniDataType::dtBlob, 0, 0, 0, TFieldType::ftBlob},
            {"DATE", TUniDataType::dtDate, 0, 0, 0, TFieldType::ftDate},
            {"TIME", TUniDataType::dtTime, 0, 0, 0, TFieldType::ftTime},
            {"DATETIME", TUniDataType::dtDateTime, 0, 0, 0, TFieldType::ftDateTime},
        };
    }
    // A C field is padded with blanks in its file: the trailing blanks of a value are gone once
    // it is written, and the mirror holds what the file holds.
    bool KeepsCharBlanks() const override { return false; }
    // The suite's own dialect script; the additions of the SQLite fixture test the SQLite driver.
    TUniDialectScript DialectScript() const override { return TUniDriverFixture::DialectScript(); }
};

const TUniFixtureRegistration dbfRegistration("DBF", 60, [] { return std::make_shared<TDbfFixture>(); });

} // namespace
