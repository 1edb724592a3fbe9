// Project files come from other people: reading one the way a load does (the container, the
// window's record, every page record, each page's nested container of SQL tabs, its parameter and
// filter tables) must end in a clean error or in data, never in a crash, a hang or a huge
// allocation. The bytes are either a whole project file or, when they start with "TPF0", one record.
#include "Platform/Data/MemTable.h"
#include "Project/Main/foundation/SaveDataSetUnit.h"
#include "Project/Main/foundation/StreamBackup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void ReadTable(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    try {
        TMemTable table;
        table.LoadFromBytes(bytes);
    } catch (const Exception&) {
    }
}

void ReadPage(const QByteArray& bytes) {
    TSaveDataSet page;
    try {
        page.LoadFromBytes(bytes);
    } catch (const Exception&) {
        return;
    }
    if (!page.FrSqlData.isEmpty()) {
        TStreamBackup tabs;
        tabs.SetMaxEntrySize(16 << 20);
        tabs.SetMaxTotalSize(64 << 20);
        try {
            tabs.LoadFromBytes(page.FrSqlData);
            const int count = std::clamp(page.SqlTabCount, 0, TStreamBackup::MaxEntries);
            for (int t = 0; t < count; ++t) {
                const QString name = QStringLiteral("SaveSqlData") + QString::number(t);
                if (!tabs.ExistData(name))
                    continue;
                QByteArray tab;
                tabs.GetStream(name, tab);
                TSaveSqlData s;
                try {
                    s.LoadFromBytes(tab);
                } catch (const Exception&) {
                }
            }
        } catch (const Exception&) {
        }
    }
    ReadTable(page.ParamData);
    ReadTable(page.FilterData);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith("TPF0")) {
        TSaveProjectInfo info;
        try {
            info.LoadFromBytes(bytes);
        } catch (const Exception&) {
        }
        ReadPage(bytes);
        return 0;
    }
    TStreamBackup backup;
    backup.SetMaxEntrySize(16 << 20);
    backup.SetMaxTotalSize(64 << 20);
    TSaveProjectInfo info;
    try {
        backup.LoadFromBytes(bytes);
        QByteArray record;
        backup.GetStream(QStringLiteral("ProjectInfo"), record);
        info.LoadFromBytes(record);
    } catch (const Exception&) {
        return 0;
    }
    const int count = std::clamp(info.FormDataSetCount, 0, TStreamBackup::MaxEntries);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("SaveData") + QString::number(i);
        QByteArray record;
        try {
            if (!backup.ExistData(name))
                continue;
            backup.GetStream(name, record);
        } catch (const Exception&) {
            continue;
        }
        ReadPage(record);
    }
    return 0;
}
