#pragma once
// Statement parameters: name, type, size, value and direction.
//
// Contract:
// - TUniParams keeps one parameter per distinct name, in the order of first use in the SQL.
//   Re-parsing keeps the type, size and value of parameters whose names survive.
// - A parameter with dtUnknown type is bound by its value's kind.
// - Look-up by name, Rebuild and Assign take constant time per parameter, so a statement with
//   tens of thousands of parameters costs no more per parameter than one with three.
#include "Platform/Uni/UniTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TUniParam {
public:
    explicit TUniParam(const QString& name) : FName(name) {}
    const QString& Name() const { return FName; }
    TUniDataType DataType() const { return FDataType; }
    void SetDataType(TUniDataType t) { FDataType = t; }
    int Size() const { return FSize; }
    void SetSize(int v) { FSize = v; }
    TUniParamDirection Direction() const { return FDirection; }
    void SetDirection(TUniParamDirection d) { FDirection = d; }

    const TUniValue& Value() const { return FValue; }
    void SetValue(const TUniValue& v) { FValue = v; }
    bool IsNull() const { return FValue.IsNull(); }
    void Clear() { FValue.Clear(); }

    // Setters that also fix the type when it is still unknown.
    void SetAsString(const QString& v);
    void SetAsInteger(int64_t v);
    void SetAsFloat(double v);
    void SetAsBoolean(bool v);
    void SetAsDateTime(double v);
    void SetAsBytes(const QByteArray& v);
    QString AsString() const { return FValue.ToText(); }

private:
    QString FName;
    TUniDataType FDataType = TUniDataType::dtUnknown;
    int FSize = 0;
    TUniParamDirection FDirection = TUniParamDirection::pdInput;
    TUniValue FValue;
};

class TUniParams {
public:
    int Count() const { return int(FItems.size()); }
    TUniParam& operator[](int i) { return *FItems.at(size_t(i)); }
    const TUniParam& operator[](int i) const { return *FItems.at(size_t(i)); }
    // Names compare without regard to case; null when absent.
    TUniParam* FindParam(const QString& name) const;
    // Raises EUniError when absent.
    TUniParam& ParamByName(const QString& name) const;
    // Makes the list exactly these names, keeping parameters whose names stay.
    void Rebuild(const QStringList& names);
    void Clear();
    // Copies names, types, sizes, values and directions.
    void Assign(const TUniParams& other);
    // ":name=value" lines for the monitor and the log.
    QString ToText() const;

private:
    void Reindex();

    std::vector<std::unique_ptr<TUniParam>> FItems;
    QHash<QString, TUniParam*> FIndex; // case-folded name -> its first parameter in FItems
};
