#include "Platform/Uni/UniParams.h"

void TUniParam::SetAsString(const QString& v) {
    if (FDataType == TUniDataType::dtUnknown)
        FDataType = TUniDataType::dtString;
    FValue = TUniValue::FromText(v);
}
void TUniParam::SetAsInteger(int64_t v) {
    if (FDataType == TUniDataType::dtUnknown)
        FDataType = TUniDataType::dtLargeInt;
    FValue = TUniValue::FromInt(v);
}
void TUniParam::SetAsFloat(double v) {
    if (FDataType == TUniDataType::dtUnknown)
        FDataType = TUniDataType::dtFloat;
    FValue = TUniValue::FromFloat(v);
}
void TUniParam::SetAsBoolean(bool v) {
    if (FDataType == TUniDataType::dtUnknown)
        FDataType = TUniDataType::dtBoolean;
    FValue = TUniValue::FromBool(v);
}
void TUniParam::SetAsDateTime(double v) {
    if (FDataType == TUniDataType::dtUnknown)
        FDataType = TUniDataType::dtDateTime;
    FValue = TUniValue::FromDateTime(v);
}
void TUniParam::SetAsBytes(const QByteArray& v) {
    if (FDataType == TUniDataType::dtUnknown)
        FDataType = TUniDataType::dtBlob;
    FValue = TUniValue::FromBytes(v);
}

TUniParam* TUniParams::FindParam(const QString& name) const {
    for (const auto& p : FItems)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TUniParam& TUniParams::ParamByName(const QString& name) const {
    if (TUniParam* p = FindParam(name))
        return *p;
    throw EUniError(QStringLiteral("パラメーター '%1' が見つかりません。").arg(name));
}

void TUniParams::Rebuild(const QStringList& names) {
    std::vector<std::unique_ptr<TUniParam>> next;
    for (const QString& n : names) {
        std::unique_ptr<TUniParam> kept;
        for (auto& p : FItems)
            if (p && p->Name().compare(n, Qt::CaseInsensitive) == 0) {
                kept = std::move(p);
                break;
            }
        next.push_back(kept ? std::move(kept) : std::make_unique<TUniParam>(n));
    }
    FItems = std::move(next);
}

void TUniParams::Assign(const TUniParams& other) {
    FItems.clear();
    for (const auto& p : other.FItems)
        FItems.push_back(std::make_unique<TUniParam>(*p));
}

QString TUniParams::ToText() const {
    QStringList lines;
    for (const auto& p : FItems)
    {
        QString v = p->IsNull() ? QStringLiteral("NULL") : p->AsString();
        if (v.size() > 200) // a 1 MB blob does not belong in a log line
            v = v.left(200) + QStringLiteral("...");
        lines << QStringLiteral(":%1=%2").arg(p->Name(), v);
    }
    return lines.join(u'\n');
}
