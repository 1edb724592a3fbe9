#pragma once
// The provider registry: every provider name the program knows, whether this build has a driver
// for it, what its connection settings look like, and the option lists it publishes.
//
// Contract:
// - Providers are listed in a fixed order; names compare exactly (case-sensitive).
// - A provider without a driver stays listed (Available false) so saved settings remain editable;
//   connecting to it raises an EUniError naming the provider.
// - Each option has a name, a default value (text), the values a pick list offers (empty when
//   free text) and a hint. Option names compare without regard to case.
// - Option lines are "Name=Value" or "Provider.Name=Value"; a prefixed line applies only to the
//   provider whose name equals the prefix (the text before the first '.').
#include "Platform/Uni/UniTypes.h"

#include <QString>
#include <QStringList>
#include <vector>

struct TUniOptionInfo {
    QString Name;
    QString Default;
    QStringList AllowedValues;
    QString Hint;
};
using TUniOptionList = std::vector<TUniOptionInfo>;

struct TUniProviderInfo {
    QString Name;
    bool Available = false;     // a driver is built in
    bool SupportsServer = true; // a server name or address is asked for
    bool SupportsPort = true;
    bool SupportsDatabases = true; // the server holds several databases to choose from
    bool SupportsUser = true;
    int DefaultPort = 0; // 0: no port
    TUniOptionList ConnectionOptions, DataSetOptions, ScriptOptions, LoaderOptions;

    const TUniOptionList& Options(TSpecificOptionType kind) const;
    const TUniOptionInfo* FindOption(TSpecificOptionType kind, const QString& name) const;
};

const std::vector<TUniProviderInfo>& UniProviders();
QStringList UniProviderNames();
// Null when no provider has exactly this name.
const TUniProviderInfo* FindUniProvider(const QString& name);

// The options of kind that apply to provider, from saved lines: for each published option, in
// the provider's order, the value of the saved line of that name, else the default. Lines for
// options the provider does not publish are dropped. Result lines are "Name=Value".
QStringList ResolveUniOptions(const QString& provider, TSpecificOptionType kind,
                              const QStringList& savedLines);

// Looks up one option in option lines (prefix rule above); falls back to the published default,
// then to fallback.
QString UniOptionValue(const QStringList& lines, const QString& provider, TSpecificOptionType kind,
                       const QString& name, const QString& fallback = QString());
bool UniOptionBool(const QStringList& lines, const QString& provider, TSpecificOptionType kind,
                   const QString& name, bool fallback = false);

// Splits "Name=Value" (a line without '=' is a name with an empty value); strips a provider prefix
// and reports it.
struct TUniOptionLine {
    QString Prefix;
    QString Name;
    QString Value;
};
TUniOptionLine ParseUniOptionLine(const QString& line);
