/*
 * Keeps a statement's parameters in an ordered list that owns them, with a hash of case-folded
 * names pointing into it for look-up. The index holds raw pointers, so code that replaces the list
 * must rebuild or empty the index before the next look-up. Parameters that survive a re-parse are
 * moved, not copied, so pointers to them stay good, while those to dropped ones dangle.
 */
#include "Platform/Uni/UniParams.h"

void TUniParam::SetAsString(const QString& v) {
    // A type set beforehand stays, even if it differs from the kind of value stored below; only an
    // unknown one is filled in.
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
    return FIndex.value(name.toCaseFolded(), nullptr);
}

TUniParam& TUniParams::ParamByName(const QString& name) const {
    if (TUniParam* p = FindParam(name))
        return *p;
    throw EUniError(QStringLiteral("パラメーター '%1' が見つかりません。").arg(name));
}

void TUniParams::Reindex() {
    FIndex.clear();
    FIndex.reserve(qsizetype(FItems.size()));
    // Of two names that differ only in case the first one answers, as a search from the start would.
    for (const auto& p : FItems) {
        const QString key = p->Name().toCaseFolded();
        if (!FIndex.contains(key))
            FIndex.insert(key, p.get());
    }
}

void TUniParams::Rebuild(const QStringList& names) {
    // The current parameters by folded name, each handed on at most once.
    QHash<QString, size_t> old;
    old.reserve(qsizetype(FItems.size()));
    for (size_t i = 0; i < FItems.size(); ++i)
        old.insert(FItems[i]->Name().toCaseFolded(), i);
    std::vector<std::unique_ptr<TUniParam>> next;
    next.reserve(size_t(names.size()));
    for (const QString& n : names) {
        std::unique_ptr<TUniParam> kept;
        const auto it = old.constFind(n.toCaseFolded());
        // An earlier equal name may have moved this slot out, leaving it null. With an old "a" and
        // new names "a", "A", the first takes the old parameter and the second gets a fresh one.
        if (it != old.constEnd() && FItems[it.value()])
            kept = std::move(FItems[it.value()]);
        next.push_back(kept ? std::move(kept) : std::make_unique<TUniParam>(n));
    }
    // Must come before Reindex, which dereferences every item: the old list now has null slots.
    FItems = std::move(next);
    Reindex();
}

void TUniParams::Clear() {
    FItems.clear();
    FIndex.clear();
}

void TUniParams::Assign(const TUniParams& other) {
    FItems.clear();
    for (const auto& p : other.FItems)
        FItems.push_back(std::make_unique<TUniParam>(*p));
    Reindex();
}

QString TUniParams::ToText() const {
    QStringList lines;
    for (const auto& p : FItems) {
        QString v = p->IsNull() ? QStringLiteral("NULL") : p->AsString();
        if (v.size() > 200) // a 1 MB blob does not belong in a log line
            v = v.left(200) + QStringLiteral("...");
        // Both places are filled in one pass, so a "%1" inside a value stays as it is.
        lines << QStringLiteral(":%1=%2").arg(p->Name(), v);
    }
    return lines.join(u'\n');
}
