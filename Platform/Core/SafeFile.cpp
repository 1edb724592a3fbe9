#include "Platform/Core/SafeFile.h"

#include "Platform/Core/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
[[noreturn]] void WriteFailed(const QString& fileName, const QString& reason) {
    throw EFileStreamError(QStringLiteral("%1 に書き込めません。%2").arg(fileName, reason));
}
[[noreturn]] void ReadFailed(const QString& fileName, const QString& reason) {
    throw EFileStreamError(QStringLiteral("%1 を読み込めません。%2").arg(fileName, reason));
}
QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The rename lives in the folder: until the folder is on disk too, a crash may bring back the
// old name's old content. File systems that cannot sync a folder (EINVAL) keep their own order.
void SyncFolderOf(const QString& fileName) {
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        WriteFailed(fileName, ErrnoText(errno));
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (rc != 0 && error != EINVAL)
        WriteFailed(fileName, ErrnoText(error));
}
} // namespace

TAtomicFileWriter::TAtomicFileWriter(const QString& fileName, QFileDevice::Permissions permissions)
    : FFileName(fileName), FFile(new QSaveFile(fileName)) {
    // Unbuffered: a write the file system refuses (ENOSPC) fails at the write itself instead of
    // in a final flush whose error commit() may not report.
    if (!FFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        Fail(FFile->errorString());
    if (permissions && !FFile->setPermissions(permissions))
        Fail(FFile->errorString());
}

TAtomicFileWriter::~TAtomicFileWriter() {
    if (FFile->isOpen())
        FFile->cancelWriting();
    delete FFile;
}

void TAtomicFileWriter::Fail(const QString& reason) {
    if (FFile->isOpen())
        FFile->cancelWriting();
    WriteFailed(FFileName, reason);
}

void TAtomicFileWriter::Write(const char* data, qint64 size) {
    if (!FFile->isOpen())
        WriteFailed(FFileName, QStringLiteral("書き込みは終わっています。"));
    qint64 done = 0;
    while (done < size) {
        const qint64 n = FFile->write(data + done, size - done);
        if (n <= 0)
            Fail(FFile->errorString());
        done += n;
    }
    FWritten += size;
    // A long file goes to disk while it is written, so the sync at Commit waits for the last part
    // only, and the pages waiting for the disk stay few. A file system without it syncs at Commit.
    constexpr qint64 WriteBackBytes = qint64(8) << 20;
    if (FWritten - FWriteBack >= WriteBackBytes) {
        ::sync_file_range(FFile->handle(), FWriteBack, FWritten - FWriteBack, SYNC_FILE_RANGE_WRITE);
        FWriteBack = FWritten;
    }
}

void TAtomicFileWriter::Commit() {
    if (!FFile->isOpen())
        WriteFailed(FFileName, QStringLiteral("書き込みは終わっています。"));
    if (!FFile->flush() || FFile->error() != QFileDevice::NoError)
        Fail(FFile->errorString());
    // The data must be on disk before the rename makes it the file: after a crash the name holds
    // either the old content or the new one, never an empty file.
    if (::fsync(FFile->handle()) != 0)
        Fail(ErrnoText(errno));
    if (!FFile->commit())
        WriteFailed(FFileName, FFile->errorString());
    SyncFolderOf(FFileName);
}

void SaveFileAtomically(const QString& fileName, const QByteArray& bytes,
                        QFileDevice::Permissions permissions) {
    TAtomicFileWriter writer(fileName, permissions);
    writer.Write(bytes);
    writer.Commit();
}

void AdviseHugePages(void* data, qsizetype size) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    if (size < qsizetype(2 * huge))
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + uintptr_t(size)) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

namespace {

// Reads a regular file: the whole of it (refusing one larger than maxBytes) or, with head set,
// its first maxBytes bytes.
QByteArray ReadRegular(const QString& fileName, qint64 maxBytes, bool head, qint64* fileSize) {
    const QByteArray native = QFile::encodeName(fileName);
    // O_NONBLOCK so that opening a FIFO does not wait for a writer; the type check below refuses it.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        ReadFailed(fileName, ErrnoText(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        ReadFailed(fileName, ErrnoText(errno));
    if (!S_ISREG(st.st_mode))
        ReadFailed(fileName, QStringLiteral("通常のファイルではありません。"));
    if (fileSize)
        *fileSize = st.st_size;
    if (!head && st.st_size > maxBytes)
        ReadFailed(fileName, QStringLiteral("ファイルが大きすぎます（%1 バイト、上限 %2 バイト）。")
                                 .arg(st.st_size)
                                 .arg(maxBytes));
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    QByteArray data;
    try {
        // Read straight into the result: no bounce buffer, one allocation when the size holds.
        data.resize(qsizetype(std::min<qint64>(st.st_size, maxBytes)));
        AdviseHugePages(data.data(), data.size());
        qint64 done = 0;
        for (;;) {
            if (done == data.size()) {
                if (done >= maxBytes && head)
                    break;
                // All that fstat promised (or the bound) is read. One byte read on the stack tells
                // whether the file grew since, without growing the buffer of a file that did not.
                char probe;
                ssize_t n;
                do
                    n = ::read(fd, &probe, 1);
                while (n < 0 && errno == EINTR);
                if (n < 0)
                    ReadFailed(fileName, ErrnoText(errno));
                if (n == 0)
                    break;
                // The file may have grown since fstat: the bound holds for what is read.
                if (done >= maxBytes)
                    ReadFailed(fileName,
                               QStringLiteral("ファイルが大きすぎます（上限 %1 バイト）。").arg(maxBytes));
                data.resize(qsizetype(std::min<qint64>(maxBytes, done + 65536)));
                data[qsizetype(done++)] = probe;
                continue;
            }
            const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ReadFailed(fileName, ErrnoText(errno));
            if (n == 0)
                break;
            done += n;
        }
        data.resize(qsizetype(done));
    } catch (const std::bad_alloc&) {
        ReadFailed(fileName, QStringLiteral("メモリが足りません。"));
    }
    return data;
}

} // namespace

QByteArray ReadRegularFile(const QString& fileName, qint64 maxBytes) {
    return ReadRegular(fileName, maxBytes, false, nullptr);
}

QByteArray ReadRegularFileHead(const QString& fileName, qint64 maxBytes, qint64* fileSize) {
    return ReadRegular(fileName, maxBytes, true, fileSize);
}
