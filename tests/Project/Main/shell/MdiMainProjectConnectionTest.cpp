// What a project may bring as its connection, and when a project's connection equals a saved one.
#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Xml/XmlDocument.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/shell/ProjectUnit.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <string>

namespace {

// Feeds connection elements to the two rules a project file has to pass. The first part turns each
// row of ElementCases into a Connection element through the program's own writers and expects
// CheckProjectConnectionElement either to return or to throw EProjectConnectionRefused. Whether an
// ODBC driver is registered is asked through a replaceable global function, which the fixture
// swaps for a fixed answer, so the result does not depend on the machine. The second part parses
// pairs of elements from text and compares them with SameConnectionElement, where the saved
// element is the measure.
struct TElementCase {
    const char* Name;
    bool Uni;               // a UniDAC element (its parameter lines), else an ADO one (its string)
    const char* Parameters; // lines for UniDAC, the connection string for ADO
    bool Accepted;
};

// For ODBC a plain data source name passes, and so does a driver in braces that is registered. A
// driver given as a path is refused with or without braces, as are FILEDSN and SAVEFILE, the
// latter even beside a valid DSN. The ADO rows repeat the driver rule for the connection string,
// both as a direct key and inside Extended Properties.
const TElementCase ElementCases[] = {
    {"SQLiteFile", true, "ProviderName=SQLite\nDatabase=/home/u/a.db", true},
    {"PostgreSQL", true, "ProviderName=PostgreSQL\nServer=db\nPort=5432", true},
    {"UnknownProvider", true, "ProviderName=Bogus\nServer=x", false},
    {"OdbcDataSource", true, "ProviderName=ODBC\nServer=DSN=sales;UID=u", true},
    {"OdbcDriverByPath", true, "ProviderName=ODBC\nServer=DRIVER=/tmp/x/libpwn.so;Database=a", false},
    {"OdbcDriverBracedPath", true, "ProviderName=ODBC\nServer=Driver={/usr/lib/x.so};Database=a", false},
    {"OdbcUnregisteredDriver", true, "ProviderName=ODBC\nServer=DRIVER={Nobody's Driver};Database=a", false},
    {"OdbcRegisteredDriver", true, "ProviderName=ODBC\nServer=DRIVER={Registered Test Driver};Database=a",
     true},
    {"OdbcFileDataSource", true, "ProviderName=ODBC\nServer=FILEDSN=/tmp/x.dsn", false},
    {"OdbcSaveFile", true, "ProviderName=ODBC\nServer=DSN=a;SAVEFILE=/tmp/out.dsn", false},
    {"AdoOdbcDataSource", false, "Provider=MSDASQL;Extended Properties=\"DSN=sales\"", true},
    {"AdoOdbcDriverByPath", false, "Provider=MSDASQL;Driver=/tmp/libpwn.so;Database=a", false},
    {"AdoOdbcDriverInProperties", false, "Provider=MSDASQL;Extended Properties=\"DRIVER=/tmp/x.so\"", false},
    {"AdoUnsupportedProvider", false, "Provider=SQLOLEDB;Data Source=srv", false},
    {"AdoWorkbook", false, "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/home/u/book.xlsx", true},
};

class ProjectConnectionElement : public ::testing::TestWithParam<TElementCase> {
protected:
    void SetUp() override {
        FOld = ProjectOdbcDriverRegistered;
        ProjectOdbcDriverRegistered = [](const QString& name) { return name == u"Registered Test Driver"; };
    }
    void TearDown() override { ProjectOdbcDriverRegistered = FOld; }
    std::function<bool(const QString&)> FOld;
};

TEST_P(ProjectConnectionElement, IsAcceptedOnlyWhenItNamesWhatThisMachineHas) {
    const TElementCase& c = GetParam();
    TXmlDocument doc = TXmlDocument::New();
    const TXMLConnectionType node(doc.CreateDocumentElement(QStringLiteral("Connection")));
    node.SetConnectionName(QStringLiteral("接続"));
    // The two kinds keep their settings in different shapes, so each is written by its own module
    // and the type is set to match. Calling the real writers means the check sees an element laid
    // out as the program itself lays it out.
    if (c.Uni) {
        node.SetConnectionType(QStringLiteral("UniDAC"));
        TUnidacConnectionMod::SetConnectionNode(node, QString::fromUtf8(c.Parameters));
    } else {
        node.SetConnectionType(QStringLiteral("ADO"));
        TAdoConnectionMod::SetConnectionStringNode(node, QString::fromUtf8(c.Parameters));
    }
    if (c.Accepted)
        EXPECT_NO_THROW(CheckProjectConnectionElement(node.DomElement()));
    else
        EXPECT_THROW(CheckProjectConnectionElement(node.DomElement()), EProjectConnectionRefused);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectConnectionElement, ::testing::ValuesIn(ElementCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The caller passes the document in and must keep it alive: a QDomElement only refers to nodes
// that the document owns. Text that cannot be parsed is recorded as a failure, but the function
// still returns, then with a null element.
QDomElement Parse(const char* xml, QDomDocument& doc) {
    EXPECT_TRUE(doc.setContent(QString::fromUtf8(xml)));
    return doc.documentElement();
}

// The comparison is one-sided. What the saved element holds must be found in the project's element
// with the same text, in whatever order, while something extra in the project's element does not
// count. So the Extra child still gives true, but dropping the Database item gives false.
TEST(ProjectConnectionCompare, FollowsTheSavedElementsChildren) {
    const char* saved = "<Connection><Name>a</Name><UniDAC><ConnectParam><Item>ProviderName=SQLite</Item>"
                        "<Item>Database=x</Item></ConnectParam></UniDAC></Connection>";
    const struct {
        const char* Name;
        const char* Project;
        bool Same;
    } cases[] = {
        {"equal", saved, true},
        {"items in another order",
         "<Connection><Name>a</Name><UniDAC><ConnectParam><Item>Database=x</Item><Item>ProviderName=SQLite</Item>"
         "</ConnectParam></UniDAC></Connection>",
         true},
        {"a child only the project has",
         "<Connection><Name>a</Name><Extra>1</Extra><UniDAC><ConnectParam><Item>ProviderName=SQLite</Item>"
         "<Item>Database=x</Item></ConnectParam></UniDAC></Connection>",
         true},
        {"another text",
         "<Connection><Name>b</Name><UniDAC><ConnectParam><Item>ProviderName=SQLite</Item><Item>Database=x</Item>"
         "</ConnectParam></UniDAC></Connection>",
         false},
        {"an item missing",
         "<Connection><Name>a</Name><UniDAC><ConnectParam><Item>ProviderName=SQLite</Item></ConnectParam></UniDAC>"
         "</Connection>",
         false},
        {"a child missing",
         "<Connection><UniDAC><ConnectParam><Item>ProviderName=SQLite</Item><Item>Database=x</Item>"
         "</ConnectParam></UniDAC></Connection>",
         false},
        {"text where the saved one has children", "<Connection><Name>a</Name><UniDAC>x</UniDAC></Connection>",
         false},
    };
    QDomDocument s;
    const QDomElement e = Parse(saved, s);
    for (const auto& c : cases) {
        // A new document for each case, living until the comparison is done. The saved element
        // comes first in the call; with the arguments exchanged, the case with the extra child
        // would turn out unequal.
        QDomDocument p;
        EXPECT_EQ(SameConnectionElement(e, Parse(c.Project, p)), c.Same) << c.Name;
    }
}

} // namespace
