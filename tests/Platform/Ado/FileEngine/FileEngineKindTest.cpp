// Which kind of source a provider, a path and Extended Properties name.
#include "FileEngineTestSupport.h"

namespace {

struct TKindCase {
    const char* Name;
    const char* Provider;
    const char* DataSource;
    const char* Properties;
    int Kind; // -1: no kind, an error
};

class FileEngineKind : public ::testing::TestWithParam<TKindCase> {};

// Only the naming of the kind is exercised: the source is built in memory and the paths under /d
// are plain strings that the test never creates.
TEST_P(FileEngineKind, ComesFromPropertiesThenFromThePath) {
    const TKindCase& c = GetParam();
    // The fields are filled by position, so the order of provider, path and properties matters;
    // the fourth one stays empty here.
    const TFileEngineSource source{QString::fromUtf8(c.Provider), QString::fromUtf8(c.DataSource),
                                   QString::fromUtf8(c.Properties), QString()};
    if (c.Kind < 0) {
        // The return keeps an error row away from the comparison below, where the same call would
        // throw outside EXPECT_THROW and fail the test.
        EXPECT_THROW(FileEngineKindOf(source), Exception);
        return;
    }
    EXPECT_EQ(int(FileEngineKindOf(source)), c.Kind);
}

constexpr int kWorkbook = int(TFileEngineKind::Workbook), kText = int(TFileEngineKind::TextFolder),
              kAccess = int(TFileEngineKind::AccessFile);

// Properties outrank the path: "dBASE IV" is an error although a provider is known, and "Excel
// 8.0" decides without looking at the extension. With empty properties the extension decides, in
// either case (.ACCDB). SQLOLEDB with a.mdb must throw, so a familiar path does not make up for
// another provider.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileEngineKind,
    ::testing::Values(TKindCase{"Excel8", "Microsoft.Jet.OLEDB.4.0", "/d/book.xlsx", "Excel 8.0", kWorkbook},
                      TKindCase{"Excel12", "Microsoft.ACE.OLEDB.12.0", "/d/book.xls",
                                "Excel 12.0;HDR=No;IMEX=1", kWorkbook},
                      TKindCase{"Excel12Xml", "microsoft.ace.oledb.12.0", "/d/book.xlsx",
                                "\"Excel 12.0 Xml;HDR=YES\"", kWorkbook},
                      TKindCase{"Text", "Microsoft.Jet.OLEDB.4.0", "/d/folder",
                                "text;HDR=No;FMT=Delimited;CharacterSet=932", kText},
                      TKindCase{"TextAlone", "Microsoft.ACE.OLEDB.12.0", "/d/folder", "TEXT;", kText},
                      TKindCase{"AccessMdb", "Microsoft.Jet.OLEDB.4.0", "/d/a.mdb", "", kAccess},
                      TKindCase{"AccessAccdb", "Microsoft.ACE.OLEDB.12.0", "/d/a.ACCDB", "", kAccess},
                      TKindCase{"WorkbookByPath", "Microsoft.ACE.OLEDB.12.0", "/d/a.xlsx", "", kWorkbook},
                      TKindCase{"UnknownPath", "Microsoft.ACE.OLEDB.12.0", "/d/a.dat", "", -1},
                      TKindCase{"UnknownIsam", "Microsoft.Jet.OLEDB.4.0", "/d/a.dbf", "dBASE IV", -1},
                      TKindCase{"OtherProvider", "SQLOLEDB", "/d/a.mdb", "", -1}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
