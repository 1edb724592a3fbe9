// Schema caches arrive from outside (a cache file, the schema entries of a project): whatever the
// bytes, reading them into a connection module and then using what was read (the table list,
// the completion lists, an on-demand load, writing the cache again) ends in data or a clean
// error, never in a crash.
#include "OfflineConnectionMod.h"

#include "Project/Main/data-access/SchemaCache.h"
#include "Project/Main/foundation/StreamBackup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TStreamBackup source;
    source.SetMaxEntrySize(16 << 20);
    source.SetMaxTotalSize(64 << 20);
    try {
        source.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        (void)source.GetValue(QStringLiteral("FILE_VERSION"));
    } catch (const Exception&) {
        return 0;
    }
    TOfflineConnectionMod mod;
    for (bool fromCacheFile : {true, false}) {
        ReadSchemaEntries(mod, source, fromCacheFile);
        try {
            mod.MakeDBTableList();
            QStringList list, display;
            mod.SetSyntComple(list, display, 50, QString(), QString(), false);
            for (const TTableInfo& t : mod.DBTableList())
                mod.GetScheamaOfTable(t.TableNo, t.SchemaName, t.CatalogName, t.TableName);
            (void)mod.IsPrimaryKey(QStringLiteral("t"), QStringLiteral("c"));
            TStreamBackup again;
            mod.SaveSchema(&again);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
