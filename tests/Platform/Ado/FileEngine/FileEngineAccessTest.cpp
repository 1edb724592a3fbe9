// Access files. mdbtools cannot write a database, so no Access fixture with tables can be made
// here; what can be shown is that sources that are no readable database say so clearly.
#include "FileEngineTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

struct TAccessCase {
    const char* Name;
    QByteArray Bytes; // the file's content; empty: no file
};

class FileEngineAccess : public ::testing::TestWithParam<TAccessCase> {};

TEST_P(FileEngineAccess, ASourceThatIsNoReadableDatabaseRaisesAMessageNamingIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    if (!GetParam().Bytes.isEmpty()) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GetParam().Bytes);
    }
    const QString message =
        OpenError({QStringLiteral("Microsoft.Jet.OLEDB.4.0"), path, QString(), QStringLiteral("secret")});
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("secret")));
}

QByteArray JetHeaderThenZeros(char version) {
    QByteArray b("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    b.append(QByteArray(0x14 - b.size(), '\0'));
    b.append(version);
    b.append(QByteArray(4096 * 3 - b.size(), '\0'));
    return b;
}

INSTANTIATE_TEST_SUITE_P(Cases, FileEngineAccess,
                         ::testing::Values(TAccessCase{"Missing", {}}, TAccessCase{"Text", "ID,Name\n1,a\n"},
                                           TAccessCase{"Workbook",
                                                       QByteArray("PK\x03\x04", 4) + QByteArray(100, 'x')},
                                           TAccessCase{"Jet3HeaderOnly", JetHeaderThenZeros(0)},
                                           TAccessCase{"Jet4HeaderOnly", JetHeaderThenZeros(1)}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
