/*
 * Exercises atomic saving and bounded reading of files on a real file system. Saves are judged by
 * three things read back from the folder: the content, the permission bits and the list of files,
 * which would betray a leftover temporary file. The full-disk test repeats this on a small file
 * system that is filled just before each save. The read test sets up paths that are not plain
 * files and expects an exception that names the path.
 */
#include "Platform/Core/SafeFile.h"

#include "Platform/Core/Exception.h"
#include "tests/support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The marker for a file that cannot be opened keeps it apart from an empty file, which a save of
// no bytes legitimately produces.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Only the nine permission bits are returned, so results compare directly with octal modes such as
// 0640.
unsigned ModeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// Hidden and system entries are listed too, so a leftover with a leading dot would show up.
// Sorting by name gives the tests a fixed order to compare with.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

TEST(SafeFile, SaveReplacesTheFileAndKeepsOrSetsItsMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    SaveFileAtomically(path, "first");
    EXPECT_EQ(ReadFile(path), QByteArray("first"));
    // Gives the file mode 0640, so that the next save, which passes no permissions, has something
    // distinctive to carry over.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));
    SaveFileAtomically(path, QByteArray(100000, 'x'));
    EXPECT_EQ(ReadFile(path), QByteArray(100000, 'x'));
    EXPECT_EQ(ModeOf(path), 0640u) << "the old file's mode is kept";
    // Explicit permissions win over the old file's 0640, and empty content still replaces the
    // 100000 bytes.
    SaveFileAtomically(path, QByteArray(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(ReadFile(path), QByteArray());
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("a.txt")}) << "no temporary file is left";
    EXPECT_THROW(SaveFileAtomically(dir.filePath(QStringLiteral("missing/a.txt")), "x"), EFileStreamError);
}

// What a full disk does to a save: the save raises, the old file keeps every byte, and nothing
// else is left in the folder.
TEST(SafeFile, SaveOnAFullFileSystemRaisesAndKeepsTheOldFile) {
    const struct {
        const char* name;
        // With 8192 free and 8292 to save, two whole pages fit and only the last 100 bytes fail,
        // so an error that appears late in the write must be noticed as well.
        qint64 leaveFree; // bytes left free before the save
        qint64 newSize;   // bytes saved
        bool oldFileExists;
    } cases[] = {
        {"nothing free, one byte", 0, 1, true},
        {"one page free, three pages", 4096, 3 * 4096, true},
        {"two pages free, partial last write", 8192, 8192 + 100, true},
        {"nothing free, new file", 0, 10, false},
        {"one page free, new file of two pages", 4096, 8192, false},
    };
    const QString reason = TestSupport::RunOnSmallFileSystem(64 * 1024, [&](const QString& folder) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const QString path = folder + QStringLiteral("/data.bin");
            // The cases share one folder. The last case's data and filler must go first, or the
            // old file below could not be written and a "new file" case would find one already
            // there.
            QFile::remove(path);
            QFile::remove(folder + QStringLiteral("/filler"));
            const QByteArray old = "old content that must stay whole";
            if (c.oldFileExists)
                SaveFileAtomically(path, old);
            // The fill has to follow the save of the old file, since that save needs room itself.
            // A failed assertion here leaves only the lambda, not the test.
            ASSERT_TRUE(TestSupport::FillFileSystem(folder, c.leaveFree));
            try {
                SaveFileAtomically(path, QByteArray(qsizetype(c.newSize), 'n'),
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                ADD_FAILURE() << "the save reported success on a full file system";
            } catch (const EFileStreamError& e) {
                EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
            }
            // Kept in name order, as FilesIn returns it: data.bin goes before filler.
            QStringList expected{QStringLiteral("filler")};
            if (c.oldFileExists) {
                EXPECT_EQ(ReadFile(path), old);
                expected.prepend(QStringLiteral("data.bin"));
            }
            EXPECT_EQ(FilesIn(folder), expected);
        }
        // With room again the same save lands.
        QFile::remove(folder + QStringLiteral("/filler"));
        SaveFileAtomically(folder + QStringLiteral("/data.bin"), QByteArray(8192, 'n'));
        EXPECT_EQ(ReadFile(folder + QStringLiteral("/data.bin")), QByteArray(8192, 'n'));
    });
    // A non-empty reason turns the test into a skip instead of a failure.
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
}

TEST(SafeFile, OnlyRegularFilesOfBoundedSizeAreRead) {
    QTemporaryDir dir;
    const QString regular = dir.filePath(QStringLiteral("r.txt"));
    SaveFileAtomically(regular, "0123456789");
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Nobody ever opens this FIFO for writing, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(regular, link));

    // The bound is inclusive: ten bytes pass with a limit of 10, and the same file is refused
    // below with a limit of 9.
    EXPECT_EQ(ReadRegularFile(regular, 10), QByteArray("0123456789"));
    EXPECT_EQ(ReadRegularFile(link, 10), QByteArray("0123456789")) << "a link to a regular file is followed";
    qint64 size = 0;
    // The size reported is that of the whole file, 10, not the 4 bytes returned. Asking for more
    // than there is, as with 100 below, is no error.
    EXPECT_EQ(ReadRegularFileHead(regular, 4, &size), QByteArray("0123"));
    EXPECT_EQ(size, 10);
    EXPECT_EQ(ReadRegularFileHead(regular, 100, &size), QByteArray("0123456789"));

    const struct {
        const char* name;
        QString path;
        qint64 maxBytes;
    } refused[] = {
        {"larger than the bound", regular, 9},
        {"FIFO without a writer", fifo, 1 << 20},
        {"link to /dev/zero", zero, 1 << 20},
        {"folder", dir.path(), 1 << 20},
        {"missing", dir.filePath(QStringLiteral("none")), 1 << 20},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            ReadRegularFile(c.path, c.maxBytes);
            ADD_FAILURE() << "read";
        } catch (const EFileStreamError& e) {
            EXPECT_TRUE(e.Message().contains(c.path)) << e.Message().toStdString();
        }
        // Leaves out the regular file with bound 9: a head read has no upper bound on the file's
        // size, so it would succeed there. The other cases use 1 << 20 and must be refused by both
        // functions.
        if (c.maxBytes > 10) {
            EXPECT_THROW(ReadRegularFileHead(c.path, 4), EFileStreamError);
        }
    }
}

} // namespace
