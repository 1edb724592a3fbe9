// Container images arrive from outside (project files, schema caches): loading any bytes and
// reading every entry they name must end in a clean error or in data, never in a crash.
#include "Project/Main/foundation/StreamBackup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TStreamBackup backup;
    backup.SetMaxEntrySize(16 << 20);
    backup.SetMaxTotalSize(64 << 20);
    try {
        backup.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const Exception&) {
        return 0;
    }
    for (const TFileInfo& info : backup.DataList().FileInfo) {
        int n = 0;
        while (n < int(info.Name.size()) && info.Name[n] != 0)
            ++n;
        const QString name = QString::fromUtf16(info.Name.data(), n);
        QByteArray out;
        try {
            if (backup.ExistData(name))
                backup.GetStream(name, out);
        } catch (const Exception&) {
        }
        // An entry that is itself a container is read the same way.
        if (out.startsWith("BackupStreams")) {
            TStreamBackup nested;
            nested.SetMaxEntrySize(16 << 20);
            nested.SetMaxTotalSize(64 << 20);
            try {
                nested.LoadFromBytes(out);
            } catch (const Exception&) {
            }
        }
    }
    // The pairs are read on first use, so a damaged list fails here.
    try {
        (void)backup.GetValue(QStringLiteral("FILE_VERSION"));
    } catch (const Exception&) {
    }
    return 0;
}
