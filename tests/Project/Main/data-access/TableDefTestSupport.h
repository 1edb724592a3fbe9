#pragma once
// What the tests of the table-definition model share: a connection view over a settings document
// the test writes, the dialogs shown, the program and current folders set for one test.
#include "Platform/Data/Field.h"
#include "Project/Main/data-access/TableDefUnit.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "tests/support/ScriptedDialogService.h"

#include "tests/support/ProgramFolders.h"

#include "tests/support/QtPrint.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace TableDefTest {

using TKeys = std::map<QString, QString>;

// Rows of a model table as "a|b|c", fields in order (as UTF-8, so that a failure prints them).
using TRows = std::vector<std::string>;
inline TRows Rows(TMemTable& t) {
    TRows out;
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList parts;
        for (int i = 0; i < t.FieldCount(); ++i)
            parts << t.Fields()[i]->AsString();
        out.push_back(parts.join(u'|').toStdString());
    }
    return out;
}

// The environment variable for the program folder, set for one test and put back after it.
class TProgramDirScope {
public:
    explicit TProgramDirScope(const QString& dir) : FEnv("ORVANTA_PROGRAM_DIR", dir.toUtf8()) {}

private:
    TScopedEnv FEnv;
};

class TCurrentDirScope {
public:
    explicit TCurrentDirScope(const QString& dir) : FOld(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~TCurrentDirScope() { QDir::setCurrent(FOld); }

private:
    QString FOld;
};

class TableDefModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        ASSERT_TRUE(QDir(Dir.path()).mkpath("program"));
        ASSERT_TRUE(QDir(Dir.path()).mkpath("settings"));
        ASSERT_TRUE(QDir(Dir.path()).mkpath("current"));
    }

    QString Path(const QString& name) const { return Dir.filePath(name); }

    // A connection view over a Connection element of a settings file in the "settings" folder,
    // with these TableDef keys.
    TConnectionInfo& Connection(const TKeys& keys) {
        QString body = "<Setting><Connection><ConnectionName>c</ConnectionName><TableDef>";
        for (const auto& [key, value] : keys)
            body += "<" + key + ">" + value.toHtmlEscaped() + "</" + key + ">";
        body += "</TableDef></Connection></Setting>";
        Doc = TXmlDocument::LoadFromBytes(body.toUtf8());
        Doc.SetFileName(Path("settings/OVSettei.xml"));
        Info = std::make_unique<TConnectionInfo>();
        Info->SetConnetionNode(TXMLSettingType(Doc.DocumentElement()).Connection().Items(0));
        Doc.SetModified(false);
        return *Info;
    }

    // Every dialog shown so far as "kind:text".
    static QStringList Shown() {
        QStringList out;
        for (const TShownDialog& d : ScriptedDialogs().Shown()) {
            const char* kind = d.DlgType == TMsgDlgType::mtError     ? "error"
                               : d.DlgType == TMsgDlgType::mtWarning ? "warning"
                                                                     : "other";
            out << QString::fromUtf8(kind) + u':' + d.Text;
        }
        return out;
    }

    QTemporaryDir Dir;
    TXmlDocument Doc;
    std::unique_ptr<TConnectionInfo> Info;
    TDatModTableDef Model;
};

// Every lookup of a model that holds nothing: empty texts and false.
inline void ExpectNothingDefined(TDatModTableDef& m) {
    QString a = "x", b = "x", c = "x";
    EXPECT_FALSE(m.JapaneseModeEnabled());
    EXPECT_EQ(m.GetJapaneseTableName("m_customer"), QString());
    EXPECT_EQ(m.GetSchemaName("m_customer"), QString());
    EXPECT_EQ(m.GetTableCommnet("m_customer"), QString());
    EXPECT_FALSE(m.GetTableInfo("m_customer", a, b));
    EXPECT_EQ(a, QString());
    EXPECT_EQ(b, QString());
    a = b = "x";
    EXPECT_FALSE(m.GetFieldInfo("m_customer", "id", a, b, c));
    EXPECT_EQ(a + b + c, QString());
    EXPECT_EQ(m.GetJapaneseFieldName("m_customer", "id"), QString());
}

} // namespace TableDefTest
