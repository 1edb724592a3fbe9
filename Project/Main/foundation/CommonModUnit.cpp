#include "Project/Main/foundation/CommonModUnit.h"

#include "Project/Main/foundation/SettingInfo.h"

TCommonMod* CommonMod = nullptr;

TCommonMod::TCommonMod(const QStringList& commandLine) : FCommandLine(commandLine) {}

TCommonMod::~TCommonMod() {
    if (FCreated)
        DataModuleDestroy();
    if (CommonMod == this)
        CommonMod = nullptr;
}

void TCommonMod::DataModuleCreate() {
    FJapaneseModeEnabled = false;
    FParamPickList.clear();
    FWhereValueList.clear();
    FCreated = true;
    // The settings object is the module's to free; one left by an earlier module is replaced.
    delete SettingInfo;
    SettingInfo = nullptr;
    SettingInfo = new TSettingInfo(FCommandLine);
}

void TCommonMod::DataModuleDestroy() {
    FParamPickList.clear();
    FWhereValueList.clear();
    delete SettingInfo;
    SettingInfo = nullptr;
    FCreated = false;
}

const TCommonMod::TNamedList* TCommonMod::find(const std::vector<TNamedList>& lists, const QString& name) {
    for (const TNamedList& list : lists)
        if (QString::compare(list.Name, name, Qt::CaseInsensitive) == 0)
            return &list;
    return nullptr;
}

void TCommonMod::AddWhereHistory(const QString& inName, const QString& inValue) {
    if (const TNamedList* list = find(FWhereValueList, inName)) {
        QStringList& values = *list->Values;
        if (values.isEmpty() || values.first() != inValue)
            values.prepend(inValue);
        return;
    }
    FWhereValueList.push_back({inName, std::make_unique<QStringList>(QStringList{inValue})});
}

const QStringList* TCommonMod::GetWhereHistoryPickList(const QString& inName) const {
    const TNamedList* list = find(FWhereValueList, inName);
    return list ? list->Values.get() : nullptr;
}

QStringList TCommonMod::WhereHistoryNames() const {
    QStringList names;
    for (const TNamedList& list : FWhereValueList)
        names << list.Name;
    return names;
}

QStringList* TCommonMod::GetParamPickList(const QString& inName) const {
    const TNamedList* list = find(FParamPickList, inName);
    return list ? list->Values.get() : nullptr;
}

QStringList& TCommonMod::ParamPickList(const QString& inName) {
    if (QStringList* values = GetParamPickList(inName))
        return *values;
    FParamPickList.push_back({inName, std::make_unique<QStringList>()});
    return *FParamPickList.back().Values;
}

TConnectionModList::~TConnectionModList() {
    Clear();
}

void TConnectionModList::Add(QObject* module) {
    if (!module || IndexOf(module) >= 0)
        return;
    // A module freed by someone else must not stay behind to be freed a second time.
    QMetaObject::Connection destroyed =
        QObject::connect(module, &QObject::destroyed, [this, module] { Remove(module); });
    FItems.push_back({module, destroyed});
}

void TConnectionModList::Remove(QObject* module) {
    const int index = IndexOf(module);
    if (index < 0)
        return;
    QObject::disconnect(FItems[size_t(index)].Destroyed);
    FItems.erase(FItems.begin() + index);
}

QObject* TConnectionModList::Items(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return FItems[size_t(index)].Module;
}

int TConnectionModList::IndexOf(const QObject* module) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Module == module)
            return int(i);
    return -1;
}

void TConnectionModList::Clear() {
    // Each module leaves the list before it is freed, and freeing one may take others with it
    // (children, or modules its destructor frees): those leave through their destroyed signal,
    // so the list is read afresh every round.
    while (!FItems.empty()) {
        TItem item = FItems.back();
        FItems.pop_back();
        QObject::disconnect(item.Destroyed);
        delete item.Module;
    }
}

TConnectionModList& ConnectionModList() {
    static TConnectionModList list;
    return list;
}
