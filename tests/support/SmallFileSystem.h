#pragma once
// A real, small file system for tests of what a full disk does to a save: a tmpfs of a few pages
// mounted over a folder of the test, in a private mount namespace of one thread, so that nothing
// outside that thread sees the mount and it goes away with the thread. Needs root (CAP_SYS_ADMIN);
// without it the test is told why, to skip.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace TestSupport {

// Runs body(folder) with a tmpfs of sizeBytes mounted at folder. Returns an empty string when
// body ran, else why the file system could not be made (for GTEST_SKIP).
inline QString RunOnSmallFileSystem(qint64 sizeBytes,
                                    const std::function<void(const QString& folder)>& body) {
    if (::geteuid() != 0)
        return QStringLiteral("a full file system is made with a tmpfs in a private mount namespace, "
                              "which needs root");
    QTemporaryDir mountPoint;
    if (!mountPoint.isValid())
        return QStringLiteral("no temporary folder");
    QString reason;
    std::thread worker([&] {
        // unshare(CLONE_NEWNS) gives this thread alone a copy of the mount table; making it
        // private keeps the tmpfs from propagating to the rest of the system.
        if (::unshare(CLONE_NEWNS) != 0) {
            reason = QStringLiteral("unshare(CLONE_NEWNS): ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            reason =
                QStringLiteral("mount --make-rprivate /: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(sizeBytes);
        const QByteArray target = QFile::encodeName(mountPoint.path());
        if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            reason = QStringLiteral("mount -t tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        body(mountPoint.path());
        ::umount2(target.constData(), MNT_DETACH);
    });
    worker.join();
    return reason;
}

// Bytes still free on the file system of folder.
inline qint64 FreeBytes(const QString& folder) {
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// Fills the file system of folder with a file named filler until at most leaveFree bytes (whole
// pages) are left. Returns false when that could not be done.
inline bool FillFileSystem(const QString& folder, qint64 leaveFree) {
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const char zeros[4096] = {};
    qint64 written = 0;
    for (;;) {
        const ssize_t n = ::write(fd, zeros, sizeof zeros);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // ENOSPC: full
    }
    const qint64 keep = written - leaveFree;
    const bool ok = keep >= 0 && ::ftruncate(fd, keep) == 0;
    ::close(fd);
    return ok && FreeBytes(folder) <= leaveFree + 4096;
}

} // namespace TestSupport
