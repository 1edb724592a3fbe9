/*
 * Fills a property inspector with rows whose getters and setters work directly on the fields of a
 * bound TSettei record, so there is no separate apply step. SetConnectionType and SetSettei both
 * end in Rebuild and may come in either order; rows appear once there is a record and a type other
 * than ctNon. The row callbacks hold the raw record pointer, so the host must bind another record
 * or null before it destroys the current one.
 */
#include "Project/Main/data-access/ui/FrameConnectOption.h"

#include "Platform/Ui/PropertyInspector.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"

#include <QVBoxLayout>

namespace {

// The option-key indexes of TSettei (the caption and hint tables are shared with the settings).
enum : int {
    // These numbers pick the caption and hint from the shared tables. If they drift from the table
    // order, a row shows another option's caption while still editing its own field.
    kAllColumnSchema = 2,
    kAutoTransactionMode = 3,
    kAutoCommit = 4,
    kCacheUpdate = 5,
    kBlankToNull = 6,
    kTrimFixedChar = 7,
    kRecordCountLimiter = 8,
    kMaxRecordCount = 9,
    kKakoi = 10,
    kTableNameWithSchema = 11,
    kTableNameWithCatalog = 12,
};

// The position of a name is the numeric value of its TAutoTransactionMode, so the order must
// follow that enum: "常に開始" at index 2 is stored as TAutoTransactionMode(2).
const char* const AutoTransactionNames[] = {"なし", "保存ボタンで開始", "常に開始"};

// The hint of the option whose caption equals caption (the first such row); empty when none.
QString OptionHintOfCaption(const QString& caption) {
    // The search goes by caption because a selected inspector item is known only by its row, not
    // by its option key.
    for (int i = 0; i < SetteiKeyCount; ++i)
        if (SetteiKeyCaption(i) == caption)
            return SetteiKeyHint(i);
    return QString();
}

} // namespace

TFrameConnectOption::TFrameConnectOption(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrConnectOption"));
    JvInspector = new TPropertyInspector(this);
    JvInspector->setObjectName(QStringLiteral("JvInspector"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(JvInspector);
    // OnHintText is tested at each selection, so the host can set it after the frame is built.
    JvInspector->OnItemSelected = [this](int item) {
        if (!OnHintText)
            return;
        if (item < 0) {
            OnHintText(QString(), QString());
            return;
        }
        const QString caption = JvInspector->ItemCaption(item);
        const QString hint = OptionHintOfCaption(caption);
        if (!hint.isEmpty())
            OnHintText(caption, hint);
    };
    JvInspector->OnItemValueChanged = [this](int) {
        FModified = true;
        // The limit count follows the limiter switch at once.
        JvInspector->Refresh();
    };
}

TFrameConnectOption::~TFrameConnectOption() = default;

void TFrameConnectOption::SetConnectionType(TConnectionType inType) {
    FConnectionType = inType;
    FAsyncModeSupport = inType == TConnectionType::ctUnidac;
    Rebuild();
}

// Passing null unbinds the record and leaves the inspector empty.
void TFrameConnectOption::SetSettei(TSettei* inSettei) {
    FKeyValusList = inSettei;
    Rebuild();
}

// For the host to call after it changes fields of the bound record itself; a different record
// needs SetSettei. FModified is not set here.
void TFrameConnectOption::DoOnChange() {
    JvInspector->Refresh();
}

void TFrameConnectOption::Rebuild() {
    JvInspector->Clear();
    // Clear makes the old item numbers meaningless, and -1 remains when no rows are built.
    FRecordCountLimiterItem = -1;
    FMaxRecordCountItem = -1;
    TSettei* s = FKeyValusList;
    if (!s || FConnectionType == TConnectionType::ctNon)
        return;
    const bool ado = FConnectionType == TConnectionType::ctAdo;

    // The pointer to member lets one helper serve each bool option. The callbacks copy s and
    // member, because they run long after Rebuild has returned.
    auto boolItem = [this, s](int parent, int key, bool TSettei::*member) {
        return JvInspector->AddBoolean(
            parent, SetteiKeyCaption(key), [s, member] { return s->*member; },
            [s, member](bool v) { s->*member = v; });
    };

    const int info = JvInspector->AddCategory(QStringLiteral("接続情報"));
    // ADO and UniDAC keep separate isolation levels in the record, so editing one leaves the other
    // alone.
    QString* level = ado ? &s->SetteiADO.IsolationLevel : &s->SetteiUniDac.IsolationLevel;
    JvInspector->AddEnumeration(
        info, QStringLiteral("トランザクション分離レベル"),
        ado ? TAdoConnectionMod::IsolationLevelList() : TUnidacConnectionMod::IsolationLevelList(),
        [level] { return *level; }, [level](const QString& v) { *level = v; });

    const int filter = JvInspector->AddCategory(QStringLiteral("スキーマ取得フィルタ"));
    boolItem(filter, kAllColumnSchema, &TSettei::AllColumnSchema);

    const int data = JvInspector->AddCategory(QStringLiteral("データセット設定"));
    QStringList autoNames;
    for (const char* n : AutoTransactionNames)
        autoNames << QString::fromUtf8(n);
    JvInspector->AddEnumeration(
        data, SetteiKeyCaption(kAutoTransactionMode), autoNames,
        [s, autoNames] { return autoNames.value(int(s->AutoTransactionMode)); },
        [s, autoNames](const QString& v) {
            // An unknown name gives index -1 and is ignored, so the record keeps its mode.
            // "保存ボタンで開始" gives 1.
            const int i = int(autoNames.indexOf(v));
            if (i >= 0)
                s->AutoTransactionMode = TAutoTransactionMode(i);
        });
    boolItem(data, kAutoCommit, &TSettei::AutoCommit);
    boolItem(data, kCacheUpdate, &TSettei::CacheUpdate);
    boolItem(data, kBlankToNull, &TSettei::BlankToNull);
    if (!ado)
        boolItem(data, kTrimFixedChar, &TSettei::TrimFixedChar);
    FRecordCountLimiterItem = boolItem(data, kRecordCountLimiter, &TSettei::RecordCountLimiter);
    FMaxRecordCountItem = JvInspector->AddInteger(
        data, SetteiKeyCaption(kMaxRecordCount), [s] { return s->MaxRecordCount; },
        [s](int v) { s->MaxRecordCount = v; });
    // Switching the limiter off only locks this row; MaxRecordCount keeps its number for when the
    // limiter is switched on again.
    JvInspector->SetReadOnlyWhen(FMaxRecordCountItem, [s] { return !s->RecordCountLimiter; });
    JvInspector->AddText(
        data, SetteiKeyCaption(kKakoi), [s] { return s->Kakoi; }, [s](const QString& v) { s->Kakoi = v; });
    boolItem(data, kTableNameWithSchema, &TSettei::TableNameWithSchema);
    boolItem(data, kTableNameWithCatalog, &TSettei::TableNameWithCatalog);
    JvInspector->Refresh();
}
