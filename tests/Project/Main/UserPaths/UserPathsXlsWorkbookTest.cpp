// The user path of an .xls workbook opened through an ADO connection (the file engine under the
// Jet provider, always synchronous): its sheets run as tables with their dates read as dates, and
// a damaged file (a sector chain that loops) says that it is damaged instead of connecting to a
// workbook without sheets.
#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Core/DateUtils.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "UserPathFixture.h"

#include "tests/Platform/Workbook/BiffWriter.h"
#include "tests/Platform/Workbook/CompoundFileWriter.h"
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace user_paths;

class XlsWorkbookPath : public UserPath {
protected:
    void CreateUserTables() override {}
    void ConfigureConnection(TXMLConnectionType& node) override {
        ASSERT_TRUE(FFolder.isValid());
        FBook = FFolder.filePath(QStringLiteral("定義.xls"));
        using namespace BiffWrite;
        QByteArray xfs;
        for (int i = 0; i < 16; ++i)
            xfs += Xf(0);
        xfs += Xf(0) + Xf(14) + Xf(10); // 16 General, 17 a date, 18 a percentage
        QByteArray cells;
        if (IsDamaged()) {
            cells = QByteArray(6000, '\0'); // long enough for a chain of sectors
        } else {
            const QStringList heads{"物理名", "論理名", "日付", "割合"};
            QByteArray sst = U32(6) + U32(6);
            for (const QString& t : heads + QStringList{"m_table_3", "テーブル3 番"})
                sst += Str8(t);
            xfs += Rec(0x00FC, sst);
            for (int c = 0; c < 4; ++c)
                cells += LabelSst(0, c, 16, uint32_t(c));
            cells += LabelSst(1, 0, 16, 4) + LabelSst(1, 1, 16, 5) + Number(1, 2, 17, 37721) +
                     Number(1, 3, 18, 0.075);
        }
        TCfbFile f = WriteCompoundFile({{"Workbook", WorkbookStream(xfs, {{"一覧", 0, 0, {}, cells}})}});
        if (IsDamaged())
            f.SetU32(f.FatEntry(f.Starts[0] + 4), f.Starts[0]);
        QFile out(FBook);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.Bytes);
        out.close();
        node.SetConnectionType(QStringLiteral("ADO"));
        TAdoConnectionMod::SetConnectionStringNode(
            node, AdoJoinConnectionString({{"Provider", "Microsoft.Jet.OLEDB.4.0"},
                                           {"Data Source", FBook},
                                           {"Extended Properties", "Excel 8.0;HDR=Yes"}}));
    }
    bool IsDamaged() const {
        return QString::fromLatin1(GetParam().Name).startsWith(QLatin1String("Damaged"));
    }
    QTemporaryDir FFolder;
    QString FBook;
};

const TUserCase kXlsCases[] = {
    {"Xls", "SQLite", false},
    {"DamagedXls", "SQLite", false},
};

INSTANTIATE_TEST_SUITE_P(Ado, XlsWorkbookPath, ::testing::ValuesIn(kXlsCases), UserCaseName);

TEST_P(XlsWorkbookPath, TheSheetsRunAsTablesOrTheDamageIsShown) {
    // The file engine may warn about a sheet it has no schema for; a refused file shows its error.
    for (int i = 0; i < 3; ++i)
        ScriptedDialogs().ExpectMessage(mrOk);
    TFormMain* w = ConnectWindow();
    const QStringList shown = MessagesShown();
    ScriptedDialogs().Clear();
    if (IsDamaged()) {
        EXPECT_FALSE(w && w->ConnectionMod() && w->ConnectionMod()->Connected());
        const QString says =
            QStringLiteral("ブックが壊れています。ストリーム「Workbook」のセクターの連鎖が循環しています。");
        EXPECT_TRUE(shown.join(u'|').contains(says)) << shown.join(u'|').toStdString();
        EXPECT_TRUE(shown.join(u'|').contains(FBook)) << shown.join(u'|').toStdString();
        return;
    }
    ASSERT_TRUE(w && w->ConnectionMod() && w->ConnectionMod()->Connected()) << shown.join(u'|').toStdString();
    w->show();
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    Type(*page, QStringLiteral(
                    "SELECT [物理名], [論理名], [日付], [割合] FROM [一覧$] WHERE [物理名] = 'm_table_3'"));
    Settle();
    ASSERT_TRUE(Run(*page, page->FrSql->ActSelectExecute)) << MessagesShown().join(u'|').toStdString();
    TDataSet* ds = Ds(*page);
    ASSERT_TRUE(ds && ds->Active()) << MessagesShown().join(u'|').toStdString();
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("論理名"))->AsString(), QStringLiteral("テーブル3 番"));
    // The cell's number format makes the column a date column.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("日付"))->AsDateTime(), EncodeDate(2003, 4, 10));
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("割合"))->AsFloat(), 0.075);
}

} // namespace
