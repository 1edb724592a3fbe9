/*
 * Checks where the program and user data folders are found and that the tick count runs in
 * milliseconds. The folder tests change environment variables of the whole process, so they save
 * the old value and use EXPECT, which lets a failed check still reach the restore.
 */
#include "Platform/Core/Paths.h"
#include "Platform/Core/Ticks.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

TEST(Paths, ProgramDirIsExecutableFolderUnlessOverridden) {
    const QByteArray saved = qgetenv("ORVANTA_PROGRAM_DIR");
    qunsetenv("ORVANTA_PROGRAM_DIR");
    EXPECT_EQ(ProgramDir(), QCoreApplication::applicationDirPath());
    QTemporaryDir dir;
    qputenv("ORVANTA_PROGRAM_DIR", (dir.path() + "/").toUtf8());
    EXPECT_EQ(ProgramDir(), QDir::cleanPath(dir.path()));
    // Set but empty counts as no override.
    qputenv("ORVANTA_PROGRAM_DIR", "");
    EXPECT_EQ(ProgramDir(), QCoreApplication::applicationDirPath());
    // Null means the variable was unset, which differs from set to empty.
    if (saved.isNull())
        qunsetenv("ORVANTA_PROGRAM_DIR");
    else
        qputenv("ORVANTA_PROGRAM_DIR", saved);
}

TEST(Paths, UserDataDirFollowsXdgConfigHome) {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(UserDataDir(), dir.path() + "/Orvanta");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST(Ticks, MonotonicMilliseconds) {
    const quint64 a = GetTickCount64();
    QThread::msleep(15);
    const quint64 b = GetTickCount64();
    EXPECT_GE(b - a, 15u);
    // Microseconds would give at least 15000 here.
    EXPECT_LT(b - a, 10000u) << "milliseconds, not a finer unit";
}
