/*
 * Checks the table of database providers and the helpers that read option lines against it. A
 * provider is looked up by its exact name, and its options are then found by kind and name in
 * either case. Saved lines of the form Name=Value or Provider.Name=Value are parsed, matched to
 * one provider and completed with that provider's defaults. The tests share no state and open no
 * connection, so they pin down only the published table and the text rules.
 */
#include "Platform/Uni/UniProviders.h"

#include <gtest/gtest.h>

namespace {

TEST(UniProviders, ListsEveryProviderInOrderWithTheDriversOfTheBuild) {
    // The lists are compared element by element, so a provider added, renamed or moved fails here
    // until this list follows.
    EXPECT_EQ(UniProviderNames(),
              (QStringList{"Access", "Advantage", "ASE", "DB2", "InterBase", "MySQL", "ODBC", "Oracle",
                           "PostgreSQL", "SQL Server", "SQLite", "DBF", "Redshift"}));
    for (const auto& p : UniProviders()) {
        // The ODBC driver also serves the providers that reach their database through an ODBC
        // driver the user installs.
        const bool built =
            QStringList{"SQLite", "PostgreSQL", "Redshift",  "DBF",    "ODBC",  "SQL Server", "ASE",
                        "Oracle", "DB2",        "Advantage", "Access", "MySQL", "InterBase"}
                .contains(p.Name);
        // The list names all thirteen providers expected above, so each must be available. A new
        // provider without a driver has to stay out of it.
        EXPECT_EQ(p.Available, built) << p.Name.toStdString();
    }
    EXPECT_EQ(FindUniProvider("sqlite"), nullptr) << "names compare exactly";
    EXPECT_EQ(FindUniProvider("MongoDB"), nullptr);
}

TEST(UniProviders, PublishesTheOptionsTheSettingsPagesRelyOn) {
    struct TCase {
        const char* Provider;
        TSpecificOptionType Kind;
        const char* Option;
    };
    const TCase cases[] = {
        {"Oracle", TSpecificOptionType::soConnection, "Direct"},
        {"Oracle", TSpecificOptionType::soConnection, "UseUnicode"},
        {"Oracle", TSpecificOptionType::soConnection, "UnicodeEnvironment"},
        {"Oracle", TSpecificOptionType::soConnection, "Schema"},
        {"MySQL", TSpecificOptionType::soConnection, "Protocol"},
        {"MySQL", TSpecificOptionType::soConnection, "Charset"},
        {"SQL Server", TSpecificOptionType::soConnection, "Provider"},
        {"SQL Server", TSpecificOptionType::soConnection, "OLEDBProvider"},
        {"SQL Server", TSpecificOptionType::soConnection, "MultipleActiveResultSets"},
        {"InterBase", TSpecificOptionType::soConnection, "Charset"},
        {"PostgreSQL", TSpecificOptionType::soConnection, "Schema"},
        {"PostgreSQL", TSpecificOptionType::soLoader, "BufferSize"},
        {"SQLite", TSpecificOptionType::soConnection, "ForceCreateDatabase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Provider) + "." + c.Option);
        const TUniProviderInfo* p = FindUniProvider(c.Provider);
        // ASSERT leaves the test at once, which keeps the next line from using a null provider.
        ASSERT_NE(p, nullptr);
        // The name is lowered first to show that option lookup ignores case, unlike the provider
        // lookup: "UseUnicode" is found as "useunicode".
        EXPECT_NE(p->FindOption(c.Kind, QString::fromLatin1(c.Option).toLower()), nullptr);
    }
    const TUniOptionInfo* prov =
        FindUniProvider("SQL Server")->FindOption(TSpecificOptionType::soConnection, "Provider");
    EXPECT_TRUE(prov->AllowedValues.contains("prDirect"));
    EXPECT_TRUE(FindUniProvider("SQL Server")
                    ->FindOption(TSpecificOptionType::soConnection, "OLEDBProvider")
                    ->AllowedValues.contains("prCompact"));
}

TEST(UniProviders, ResolveKeepsSavedValuesDropsUnknownAndFillsDefaults) {
    // Four kinds of saved line: a known name in other case, an unknown name, a line for another
    // provider, and a line prefixed with the provider being resolved.
    const QStringList saved{"schema=sales", "NoSuchOption=1", "MySQL.Protocol=mpTCP",
                            "PostgreSQL.SSLMode=smRequire"};
    // "schema=sales" comes back in the published spelling, the second and third lines vanish, and
    // the fourth loses its prefix. ConnectionTimeout and ApplicationName were not saved and come
    // from the defaults.
    const QStringList r = ResolveUniOptions("PostgreSQL", TSpecificOptionType::soConnection, saved);
    EXPECT_EQ(r,
              (QStringList{"Schema=sales", "ConnectionTimeout=15", "ApplicationName=", "SSLMode=smRequire"}));
    EXPECT_EQ(
        UniOptionValue({"MySQL.Protocol=mpTCP"}, "MySQL", TSpecificOptionType::soConnection, "Protocol"),
        "mpTCP");
    EXPECT_EQ(
        UniOptionValue({"MySQL.Protocol=mpTCP"}, "Oracle", TSpecificOptionType::soConnection, "Protocol"), "")
        << "a prefixed line applies to its provider only";
    EXPECT_EQ(UniOptionValue({}, "MySQL", TSpecificOptionType::soConnection, "Protocol"), "mpDefault");
    EXPECT_TRUE(UniOptionBool({"Direct=TRUE"}, "MySQL", TSpecificOptionType::soConnection, "Direct"));
    EXPECT_FALSE(UniOptionBool({"Direct=false"}, "MySQL", TSpecificOptionType::soConnection, "Direct"));
}

TEST(UniProviders, OptionLineParsing) {
    const TUniOptionLine a = ParseUniOptionLine("SQL Server.Provider=prDirect");
    EXPECT_EQ(a.Prefix, "SQL Server");
    EXPECT_EQ(a.Name, "Provider");
    EXPECT_EQ(a.Value, "prDirect");
    // Only the first '=' separates name from value, so a value may itself contain one.
    const TUniOptionLine b = ParseUniOptionLine("Schema=a=b");
    EXPECT_EQ(b.Prefix, "");
    EXPECT_EQ(b.Value, "a=b");
}

} // namespace
