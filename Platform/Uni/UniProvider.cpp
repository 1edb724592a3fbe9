#include "Platform/Uni/UniProvider.h"

#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniDataSet.h"

class TUniMarshalSink : public TUniRowSink {
public:
    void Start(const std::vector<TUniColumnInfo>& columns) override { (void)columns; }
    void Append(const std::vector<TUniValue>& row) override { (void)row; }
};

TUniProvider::TUniProvider(TUniQuery* query) : FQuery(query) {}
TUniProvider::~TUniProvider() = default;

void TUniProvider::SetDataSet(TUniQuery* q) {
    FQuery = q;
}

void TUniProvider::Open(TMemTable& table, int64_t packetRecords, const TUniMarshal& marshal,
                        std::shared_ptr<std::atomic<bool>> alive) {
    (void)table;
    (void)packetRecords;
    (void)marshal;
    (void)alive;
    throw EUniError(QStringLiteral("not yet"));
}

int64_t TUniProvider::GetNextPacket(TMemTable& table, int64_t packetRecords, const TUniMarshal& marshal,
                                    std::shared_ptr<std::atomic<bool>> alive) {
    (void)table;
    (void)packetRecords;
    (void)marshal;
    (void)alive;
    return 0;
}

bool TUniProvider::MoreRows() const {
    return FQuery && FQuery->Active() && !FQuery->Fetched();
}

void TUniProvider::Close() {
    if (FQuery)
        FQuery->Close();
}

void TUniProvider::ApplyUpdates(TMemTable& table, TUniConnection* connection) {
    (void)table;
    (void)connection;
    throw EUniError(QStringLiteral("not yet"));
}

void UniApplyUpdates(TUniConnection& connection, TDataSet& table, TUniUpdateMode mode,
                     const std::vector<TUniColumnInfo>* columns) {
    (void)connection;
    (void)table;
    (void)mode;
    (void)columns;
    throw EUniError(QStringLiteral("not yet"));
}

TUniUpdateStatement UniUpdateStatement(const TDeltaRecord& delta, const TFieldDefs& defs,
                                       TUniSqlDialect dialect, TUniUpdateMode mode,
                                       const std::vector<TUniColumnInfo>* columns) {
    (void)delta;
    (void)defs;
    (void)dialect;
    (void)mode;
    (void)columns;
    return {};
}
