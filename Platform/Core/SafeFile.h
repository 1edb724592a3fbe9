#pragma once
// Whole-file reads and writes for files that hold users' data (settings, projects, caches, data
// packets, text files).
//
// Contract:
// - SaveFileAtomically writes a temporary file in the target's folder with unbuffered writes,
//   checks every write and the device's error, flushes it to disk and only then renames it over
//   the target. On any failure (a full disk included) the temporary file is removed, the old file
//   stays whole and EFileStreamError says why; a save that returns has landed. The folder is
//   synced after the rename, so the new name survives a crash as well; when that sync fails, the
//   new content is in place but EFileStreamError still says it may not be on disk.
// - ReadRegularFile reads a whole file only when it is a regular file (after following links) of
//   at most maxBytes: a FIFO, a device, a directory or a larger file is refused with
//   EFileStreamError without blocking or reading it. Other read errors, running out of memory
//   included, raise EFileStreamError too. ReadRegularFileHead reads at most the first maxBytes
//   bytes of a regular file of any size and tells the file's size.
// - AdviseHugePages offers a large buffer that is about to be filled to the kernel for huge
//   pages. Where page faults are dear (in virtual machines above all) filling fresh memory 4 KiB
//   at a time costs many times the copy itself; the file reads here use it, and so may a reader
//   that keeps what it read. Only the buffer's 2 MiB-aligned interior can have them, and it is
//   advice: a kernel that says no changes nothing.
#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Permissions of the saved file: kept from the old file when there is one, else the process
// default; `permissions` (when not 0) replaces both, for files that must stay private.
void SaveFileAtomically(const QString& fileName, const QByteArray& bytes,
                        QFileDevice::Permissions permissions = {});

// The same save for content made piece by piece (an export of a million rows is never held whole):
// Write appends to the temporary file, Commit lands it as SaveFileAtomically does, and a writer
// destroyed without Commit (or after a failed Write) removes the temporary file and leaves the old
// file as it was. Every failure raises EFileStreamError.
class QSaveFile;
class TAtomicFileWriter {
public:
    explicit TAtomicFileWriter(const QString& fileName, QFileDevice::Permissions permissions = {});
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;
    void Write(const char* data, qint64 size);
    void Write(const QByteArray& bytes) { Write(bytes.constData(), bytes.size()); }
    void Commit();
    const QString& FileName() const { return FFileName; }

private:
    [[noreturn]] void Fail(const QString& reason);
    QString FFileName;
    QSaveFile* FFile;      // Owned.
    qint64 FWritten = 0;   // bytes written so far
    qint64 FWriteBack = 0; // bytes the disk was asked to take while writing goes on
};

QByteArray ReadRegularFile(const QString& fileName, qint64 maxBytes);
QByteArray ReadRegularFileHead(const QString& fileName, qint64 maxBytes, qint64* fileSize = nullptr);

void AdviseHugePages(void* data, qsizetype size);
