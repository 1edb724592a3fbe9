// Data packets and field values from and to files: only regular files of a bounded size are read
// (nothing waits on a FIFO or reads a device to exhaustion), a failed save says so and keeps the
// old file, and hostile packets fail with the layer's own error.
#include "Platform/Core/Exception.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/MemTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void MakeSmallTable(TMemTable& t, int rows, const QString& text) {
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("TEXT", TFieldType::ftWideMemo);
    t.FieldDefs().Add("DATA", TFieldType::ftBlob);
    t.CreateDataSet();
    for (int i = 0; i < rows; ++i)
        t.AppendRecord({i, text, text.toUtf8()});
}

// ---------------------------------------------------------------- what is not a regular file

struct PathCase {
    const char* name;
    std::function<QString(const QDir& dir)> make; // the path to read, made in dir
};
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

const PathCase NotRegularFiles[] = {
    {"Fifo",
     [](const QDir& dir) {
         QString p = dir.filePath("fifo");
         EXPECT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
         return p;
     }},
    {"LinkToDevZero",
     [](const QDir& dir) {
         QString p = dir.filePath("zero.cds");
         EXPECT_TRUE(QFile::link("/dev/zero", p));
         return p;
     }},
    {"Directory",
     [](const QDir& dir) {
         dir.mkdir("sub");
         return dir.filePath("sub");
     }},
    {"Missing", [](const QDir& dir) { return dir.filePath("missing.cds"); }},
};

class NotARegularFile : public ::testing::TestWithParam<PathCase> {};

TEST_P(NotARegularFile, IsRefusedByTableAndField) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QString path = GetParam().make(QDir(tmp.path()));
    TMemTable t;
    MakeSmallTable(t, 1, QStringLiteral("keep"));
    TMemTable target;
    EXPECT_THROW(target.LoadFromFile(path), EFileStreamError);
    EXPECT_FALSE(target.Active());
    t.First();
    t.Edit();
    EXPECT_THROW(t.FieldByName("DATA")->LoadFromFile(path), EFileStreamError);
    EXPECT_THROW(t.FieldByName("TEXT")->LoadFromFile(path), EFileStreamError);
    t.Cancel();
    EXPECT_EQ(t.FieldByName("TEXT")->AsString(), QStringLiteral("keep"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile, ::testing::ValuesIn(NotRegularFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PacketFiles, RegularFilesStillLoad) {
    QTemporaryDir tmp;
    TMemTable t;
    MakeSmallTable(t, 3, QStringLiteral("値"));
    QString file = tmp.filePath("t.cds");
    t.SaveToFile(file);
    TMemTable back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.RecordCount(), 3);
    // Through a link to a regular file as well.
    QString link = tmp.filePath("link.cds");
    ASSERT_TRUE(QFile::link(file, link));
    TMemTable viaLink;
    viaLink.LoadFromFile(link);
    EXPECT_EQ(viaLink.RecordCount(), 3);
    t.First();
    QString blob = tmp.filePath("blob.bin");
    t.FieldByName("DATA")->SaveToFile(blob);
    t.Edit();
    t.FieldByName("TEXT")->LoadFromFile(blob);
    t.Post();
    EXPECT_EQ(t.FieldByName("TEXT")->AsString(), QStringLiteral("値"));
}

// ---------------------------------------------------------------- a full file system

// Runs in a child process with a private mount namespace: a small tmpfs is filled up, then
// saves of a table and of a field value must fail and leave the old files as they were.
// Exit code 0 when they do; otherwise the reason is on stderr.
[[noreturn]] void SavesOnAFullDisk() {
    auto fail = [](const char* why) {
        std::fprintf(stderr, "%s\n", why);
        std::_Exit(1);
    };
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("no private mount namespace");
    QTemporaryDir tmp;
    if (!tmp.isValid() ||
        ::mount("tmpfs", QFile::encodeName(tmp.path()).constData(), "tmpfs", 0, "size=256k") != 0)
        fail("cannot mount a tmpfs");
    const QString packet = tmp.filePath("t.cds"), value = tmp.filePath("v.bin");
    TMemTable small;
    MakeSmallTable(small, 2, QStringLiteral("old"));
    small.SaveToFile(packet);
    small.First();
    small.FieldByName("DATA")->SaveToFile(value);
    QFile p(packet), v(value);
    if (!p.open(QIODevice::ReadOnly) || !v.open(QIODevice::ReadOnly))
        fail("old files missing");
    const QByteArray oldPacket = p.readAll(), oldValue = v.readAll();
    p.close();
    v.close();
    // Fill what is left of the file system.
    {
        int fd = ::open(QFile::encodeName(tmp.filePath("filler")).constData(), O_WRONLY | O_CREAT, 0600);
        char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        ::close(fd);
    }
    TMemTable big;
    MakeSmallTable(big, 200, QString(200, QLatin1Char('x')));
    try {
        big.SaveToFile(packet);
        fail("a table saved to a full disk reported success");
    } catch (const EFileStreamError&) {
    }
    big.First();
    try {
        big.FieldByName("TEXT")->SaveToFile(value);
        fail("a field value saved to a full disk reported success");
    } catch (const EFileStreamError&) {
    }
    if (!p.open(QIODevice::ReadOnly) || p.readAll() != oldPacket)
        fail("the old packet file was not kept");
    if (!v.open(QIODevice::ReadOnly) || v.readAll() != oldValue)
        fail("the old value file was not kept");
    TMemTable back;
    back.LoadFromFile(packet);
    if (back.RecordCount() != 2)
        fail("the old packet does not load");
    std::_Exit(0);
}

bool CanMakePrivateMounts() {
    if (::geteuid() != 0)
        return false;
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(::unshare(CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(PacketFiles, SavesOnAFullDiskFailAndKeepTheOldFile) {
    if (!CanMakePrivateMounts())
        GTEST_SKIP() << "needs root and a private mount namespace (unshare -m) for a small tmpfs";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SavesOnAFullDisk(), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- hostile packets

QByteArray Nest(const char* element, int depth) {
    QByteArray open = QByteArray("<") + element + ">", close = QByteArray("</") + element + ">";
    return open.repeated(depth) + close.repeated(depth);
}

struct HostileCase {
    const char* name;
    QByteArray data;
};
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

const QByteArray Head = "<DataPacket version=\"1\"><Fields><Field name=\"A\" type=\"ftInteger\"/></Fields>";

std::vector<HostileCase> HostileCases() {
    const int deep = 100000;
    return {
        {"NestedOriginals",
         Head + "<Params/><Rows><Row>" + Nest("Original", deep) + "</Row></Rows></DataPacket>"},
        {"NestedInValue",
         Head + "<Params/><Rows><Row><V>" + Nest("x", deep) + "</V></Row></Rows></DataPacket>"},
        {"NestedInParams", Head + "<Params>" + Nest("Param", deep) + "</Params><Rows/></DataPacket>"},
        {"NestedInFields",
         "<DataPacket version=\"1\"><Fields>" + Nest("Field", deep) + "</Fields></DataPacket>"},
        {"NestedAroundPacket", Nest("DataPacket", deep)},
        {"NestedAfterRows", Head + "<Params/><Rows/>" + Nest("x", deep) + "</DataPacket>"},
        {"DateOutOfRange",
         "<DataPacket version=\"1\"><Fields><Field name=\"D\" type=\"ftDateTime\"/></Fields>"
         "<Params/><Rows><Row><V>1.4e88</V></Row></Rows></DataPacket>"},
        {"NegativeSize",
         "<DataPacket version=\"1\"><Fields><Field name=\"A\" type=\"ftString\" size=\"-5\"/></Fields>"
         "<Params/><Rows/></DataPacket>"},
    };
}

class HostilePackets : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePackets, FailWithTheLayersError) {
    TMemTable t;
    EXPECT_THROW(t.LoadFromBytes(GetParam().data), EDatabaseError);
}

INSTANTIATE_TEST_SUITE_P(Xml, HostilePackets, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Binary packets whose counts or lengths promise more than the bytes hold.
TEST(HostilePackets, BinaryCountsAndLengthsAreChecked) {
    TMemTable t;
    MakeSmallTable(t, 1, QStringLiteral("v"));
    const QByteArray good = t.SaveToBytes();
    TMemTable back;
    ASSERT_NO_THROW(back.LoadFromBytes(good));
    // Offsets in the packet: magic (8), version (2), flags (2), field count (4), then the first
    // field: name length (4) and "ID" (2), type (1), size (4), precision (4).
    auto patched = [&good](qsizetype at, QByteArray bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    const qsizetype sizeAt = 8 + 2 + 2 + 4 + 4 + 2 + 1;
    // After the three field definitions (each name length, name, type, size, precision,
    // attributes, empty label) and the empty parameter list and the log flag: the record count.
    const qsizetype recordsAt = 16 + (4 + 2 + 14) + (4 + 4 + 14) + (4 + 4 + 14) + 4 + 1;
    ASSERT_EQ(good.mid(recordsAt, 8), QByteArray("\x01\0\0\0\0\0\0\0", 8));
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"field count", patched(12, QByteArray("\xFF\xFF\xFF\x7F", 4))},
        {"name length", patched(16, QByteArray("\xFF\xFF\xFF\xFF", 4))},
        {"negative size", patched(sizeAt, QByteArray("\xFB\xFF\xFF\xFF", 4))},
        {"negative precision", patched(sizeAt + 4, QByteArray("\xFF\xFF\xFF\xFF", 4))},
        {"record count", patched(recordsAt, QByteArray("\0\0\0\0\0\0\x10\0", 8))},
        {"records beyond the bytes", patched(recordsAt, QByteArray("\x05\0\0\0\0\0\0\0", 8))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(back.LoadFromBytes(c.data), EDatabaseError);
        EXPECT_EQ(back.RecordCount(), 1);
    }
}

// A first-version binary packet holds its dates as day numbers; one past what a date can hold is
// refused with the field's name, not wrapped around into some other date.
TEST(HostilePackets, BinaryDatesPastEveryDateAreRefused) {
    // ID, NAME, WHEN (a date-time: 2020-01-02, its day number at offset 157), DATA, PRICE.
    const QByteArray good = QByteArray::fromHex(
        "4f564453504b541a01000000050000000200000049440300000000000000000000000000040000004e414d4518140000"
        "00000000000000000000040000005748454e0b0000000000000000000000000004000000444154410f00000000000000"
        "000000000000050000005052494345250000000000000000000000000000000000010200000000000000000001000000"
        "09000000e697a5e69cace8aa9e000000000067e54002000000010203000000312e35001e0200000000000000");
    const qsizetype whenAt = 157;
    TMemTable back;
    ASSERT_NO_THROW(back.LoadFromBytes(good));
    ASSERT_EQ(back.FieldByName("WHEN")->AsDateTime(), 43832.0);
    for (double days : {1.4e88, -1.4e88, 1e15}) {
        SCOPED_TRACE(days);
        QByteArray bad = good;
        char bytes[8];
        std::memcpy(bytes, &days, 8);
        bad.replace(whenAt, 8, QByteArray(bytes, 8));
        TMemTable t;
        try {
            t.LoadFromBytes(bad);
            ADD_FAILURE() << "loaded as " << t.FieldByName("WHEN")->AsString().toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("'WHEN' out of range")))
                << e.Message().toStdString();
        }
    }
}

TEST(HostilePackets, XmlDatesPastEveryDateAreRefused) {
    TMemTable t;
    try {
        t.LoadFromBytes("<DataPacket version=\"1\"><Fields><Field name=\"D\" type=\"ftDate\"/></Fields>"
                        "<Params/><Rows><Row><V>-9.3e18</V></Row></Rows></DataPacket>");
        FAIL() << "loaded";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("'D' out of range"))) << e.Message().toStdString();
    }
}

} // namespace
