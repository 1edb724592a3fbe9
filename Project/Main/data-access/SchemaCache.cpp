#include "Project/Main/data-access/SchemaCache.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/Paths.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/FieldTypes.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Data/RowStore.h"
#include "Platform/Text/TextLines.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/SchemaTables.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/StreamBackup.h"
#include "Project/Main/foundation/XMLSettingType.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

const QString kVersionName = QStringLiteral("FILE_VERSION");
const QString kVersion = QStringLiteral("3.00");
const QString kSourcePathName = QStringLiteral("SOURCE_PATH");

QByteArray LinesToBytes(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text.toUtf8();
}

// The lines of a list entry; none when it holds more lines than a schema's lists can (a list of
// empty lines inflated from a few bytes would take 24 bytes a line as a QStringList).
QStringList BytesToLines(const QByteArray& bytes) {
    const qint64 ends = qint64(bytes.count('\n')) + qint64(bytes.count('\r'));
    if (ends > 2 * qint64(MaxSchemaCacheRows))
        return {};
    return SplitLines(QString::fromUtf8(bytes));
}

void PostAndMerge(TMemTable& t) {
    if (!t.Active())
        return;
    t.CheckBrowseMode();
    t.MergeChangeLog();
}

// Puts the rows of a checked table into the module's own, so the module's field definitions
// (sizes, labels, hidden flags) are the ones that stay.
void CopyRows(TMemTable& from, TMemTable& to) {
    if (!to.Active())
        to.CreateDataSet();
    else
        to.EmptyDataSet();
    // Straight into the rows, column by column of the structure both share: a cache of tens of
    // thousands of columns is read in one pass, without an insert and a post per row.
    // Texts, whole numbers and flags go over as they are stored, without a variant per cell (that
    // was most of a cached connect's time at tens of thousands of tables); a column of another
    // kind takes the value as a field gives it.
    const TFieldDefs& defs = to.FieldDefs();
    std::vector<TField*> source;
    std::vector<const TColumnStore*> stored;
    for (int i = 0; i < defs.Count(); ++i) {
        source.push_back(from.FieldByName(defs[i].Name));
        const TFieldType type = defs[i].DataType;
        const TColumnStore* column = source.back()->StoredColumn();
        const bool plain = source.back()->DataType() == type &&
                           (type == TFieldType::ftString || type == TFieldType::ftWideString ||
                            type == TFieldType::ftMemo || type == TFieldType::ftWideMemo ||
                            type == TFieldType::ftInteger || type == TFieldType::ftBoolean);
        stored.push_back(plain && column && column->Kind() == StorageKindOf(type) ? column : nullptr);
    }
    {
        TRowAppender append = to.BeginAppend(size_t(std::max(0, from.RecordCount())));
        for (from.First(); !from.Eof(); from.Next()) {
            const TRowId row = from.GetBookmark().Row;
            for (int i = 0; i < int(source.size()); ++i) {
                if (const TColumnStore* c = stored[size_t(i)]) {
                    if (c->IsNull(row))
                        continue;
                    switch (c->Kind()) {
                    case TStorageKind::skText: {
                        const std::string_view bytes = c->Bytes(row);
                        append.SetUtf8(i, bytes.data(), bytes.size());
                        break;
                    }
                    case TStorageKind::skInt32:
                        append.SetInt32(i, c->Int32(row));
                        break;
                    case TStorageKind::skBoolean:
                        append.SetBool(i, c->Bool(row));
                        break;
                    default:
                        append.SetValue(i, source[size_t(i)]->Value());
                        break;
                    }
                } else if (!source[size_t(i)]->IsNull()) {
                    append.SetValue(i, source[size_t(i)]->Value());
                }
            }
            append.Post();
        }
        append.Finish();
    }
    to.First();
}

// Loads one entry into target when its structure is target's; false when the entry is missing or
// empty (skipped), raises when it cannot be read or is of another structure.
bool LoadTable(const TStreamBackup& source, const QString& entry, TMemTable& target) {
    if (!source.ExistData(entry))
        return false;
    QByteArray bytes;
    source.GetStream(entry, bytes);
    if (bytes.isEmpty())
        return false;
    TMemTable loaded;
    loaded.LoadFromBytes(bytes, MaxSchemaCacheRows);
    if (!SameFieldStructure(loaded, target))
        throw EStreamBackupError(QStringLiteral("%1 の形式が違います。").arg(entry));
    target.DisableControls();
    try {
        CopyRows(loaded, target);
    } catch (...) {
        target.EnableControls();
        throw;
    }
    target.EnableControls();
    return true;
}

QString CacheFolder() {
    // The program folder is where the caches have always been; an installed program's folder is
    // usually not writable, and then they go beside the per-user settings.
    const QString programDir = ProgramDir();
    const QFileInfo program(programDir);
    if (program.isDir() && program.isWritable())
        return programDir;
    return UserDataDir();
}

} // namespace

bool SameFieldStructure(const TMemTable& loaded, const TMemTable& expected) {
    const TFieldDefs& a = loaded.FieldDefs();
    const TFieldDefs& b = expected.FieldDefs();
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a[i].Name.compare(b[i].Name, Qt::CaseInsensitive) != 0 || a[i].DataType != b[i].DataType)
            return false;
    return true;
}

QString SchemaCacheSourcePath(const TCustomConnectionMod& mod) {
    const TConnectionInfo* info = mod.ConnectionInfo();
    for (const QString& path : {mod.DataFileName(), mod.CsvFolder(), info ? info->FileName() : QString()})
        if (!path.isEmpty())
            return QFileInfo(path).absoluteFilePath();
    return info ? info->ConnectionName() : QString();
}

bool ReadSchemaEntries(TCustomConnectionMod& mod, const TStreamBackup& source, bool fromCacheFile,
                       QString* why) {
    bool ok = true;
    try {
        TMemTable& fields = mod.FieldSchemaClt();
        if (LoadTable(source, QStringLiteral("FieldSchemaClt"), fields)) {
            if (fromCacheFile) {
                // Conditions ticked in a field list belong to that session, not to the cache.
                TField* where = fields.FieldByName(QStringLiteral("WhereCheck"));
                for (fields.First(); !fields.Eof(); fields.Next()) {
                    if (!where->IsNull() && !where->AsBoolean())
                        continue; // nothing to clear: no edit for each of thousands of columns
                    fields.Edit();
                    where->SetAsBoolean(false);
                    fields.Post();
                }
                fields.First();
            }
            PostAndMerge(fields);
        }
        if (LoadTable(source, QStringLiteral("TableSchemaClt"), mod.TableSchemaClt()))
            PostAndMerge(mod.TableSchemaClt());
    } catch (const Exception& e) {
        ok = false;
        if (why)
            *why = e.Message();
    } catch (const std::exception& e) {
        ok = false;
        if (why)
            *why = QString::fromLocal8Bit(e.what());
    }
    try {
        LoadTable(source, QStringLiteral("IndexSchemaClt"), mod.IndexSchemaClt());
    } catch (const std::exception&) {
        // Each later entry ignores its own errors; an unreadable index list is fetched per table when needed.
    }
    TDatModTableDef& def = mod.TableDef();
    for (const auto& [entry, table] :
         {std::pair{QStringLiteral("ExcelFeildListClt"), &def.ExcelFeildListClt()},
          std::pair{QStringLiteral("ExcelTableListClt"), &def.ExcelTableListClt()}})
        try {
            LoadTable(source, entry, *table);
        } catch (const std::exception&) {
            // A list that cannot be read stays closed: no definitions rather than wrong ones.
            table->Close();
        }
    try {
        QByteArray words, display;
        if (source.ExistData(QStringLiteral("AsistList")))
            source.GetStream(QStringLiteral("AsistList"), words);
        if (source.ExistData(QStringLiteral("AsistDisplay")))
            source.GetStream(QStringLiteral("AsistDisplay"), display);
        const QStringList w = BytesToLines(words), d = BytesToLines(display);
        // The two lists are read by position: lists of unequal lengths cannot be paired.
        if (w.size() == d.size()) {
            mod.AsistList() = w;
            mod.AsistDisplay() = d;
        }
    } catch (const std::exception&) {
        // Completion lists that cannot be read are left out, as a missing entry is.
    }
    try {
        if (source.ExistData(QStringLiteral("DataTypeMap"))) {
            QByteArray bytes;
            source.GetStream(QStringLiteral("DataTypeMap"), bytes);
            DataTypeMapFromLines(BytesToLines(bytes), mod.DataTypeMap());
        }
    } catch (const std::exception&) {
        // A type map that cannot be read is left out, as a missing entry is.
    }
    try {
        if (source.ExistData(QStringLiteral("QueryBuilderMetadata"))) {
            QByteArray bytes;
            source.GetStream(QStringLiteral("QueryBuilderMetadata"), bytes);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QString text;
            StreamToString(buffer, text);
            mod.SetQueryBuilderMetadata(text);
        }
    } catch (const std::exception&) {
        // Metadata that cannot be read is left out, as a missing entry is.
    }
    def.SetJapaneseModeEnabled(def.ExcelTableListClt().Active() && def.ExcelFeildListClt().Active());
    return ok;
}

QString TCustomConnectionMod::GetSchemaFileName() const {
    if (!FConnectionInfo)
        return QString();
    return IncludeTrailingPathDelimiter(CacheFolder()) +
           SafeFileNameComponent(FConnectionInfo->ConnectionName()) + QStringLiteral(".sc4");
}

bool TCustomConnectionMod::SaveSchema(TStreamBackup* inStreamBackup) {
    try {
        TStreamBackup own;
        TStreamBackup& target = inStreamBackup ? *inStreamBackup : own;
        PostAndMerge(*FFieldSchemaClt);
        PostAndMerge(*FIndexSchemaClt);
        PostAndMerge(*FTableSchemaClt);
        // A schema left by a stopped or failed fetch is this session's only: the next connect
        // asks the server again (and a cache written before stays as it was).
        if (!FSchemaCacheable)
            return true;
        if (!FTableSchemaClt->Active() || FTableSchemaClt->IsEmpty())
            return true;
        if (!inStreamBackup) {
            const QString file = GetSchemaFileName();
            if (file.isEmpty())
                return false;
            QDir().mkpath(QFileInfo(file).absolutePath());
            own.SetFileName(file);
            own.SetCheckOverWrite(false);
            own.ClearData();
        }
        target.SetValue(kVersionName, kVersion);
        target.SetValue(kSourcePathName, SchemaCacheSourcePath(*this));
        auto table = [](const TMemTable& t) { return t.Active() ? t.SaveToBytes() : QByteArray(); };
        target.AddStream(QStringLiteral("FieldSchemaClt"), table(*FFieldSchemaClt));
        target.AddStream(QStringLiteral("IndexSchemaClt"), table(*FIndexSchemaClt));
        target.AddStream(QStringLiteral("TableSchemaClt"), table(*FTableSchemaClt));
        if (FTableDefMod->ExcelTableListClt().Active())
            target.AddStream(QStringLiteral("ExcelTableListClt"),
                             FTableDefMod->ExcelTableListClt().SaveToBytes());
        if (FTableDefMod->ExcelFeildListClt().Active())
            target.AddStream(QStringLiteral("ExcelFeildListClt"),
                             FTableDefMod->ExcelFeildListClt().SaveToBytes());
        target.AddStream(QStringLiteral("AsistList"), LinesToBytes(FAsistList));
        target.AddStream(QStringLiteral("AsistDisplay"), LinesToBytes(FAsistDisplay));
        target.AddStream(QStringLiteral("DataTypeMap"), LinesToBytes(DataTypeMapToLines(FDataTypeMap)));
        QByteArray metadata;
        {
            QBuffer buffer(&metadata);
            buffer.open(QIODevice::WriteOnly);
            StringToStream(buffer, FQueryBuilderMetadata);
        }
        target.AddStream(QStringLiteral("QueryBuilderMetadata"), metadata);
        if (!inStreamBackup)
            own.SaveExecue();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TCustomConnectionMod::ReadDBInfo(bool RefreshInfo, bool inTemporaryMode) {
    FTableDefMod->SetJapaneseModeEnabled(false);
    // The lists are read anew: nothing the lookups over them know holds.
    FTableRowIndex.reset();
    FFieldRowIndex.reset();
    FSchemaCacheable = true;
    TMemTable* schemaTables[] = {FTableSchemaClt.get(), FFieldSchemaClt.get(), FIndexSchemaClt.get()};
    for (TMemTable* t : schemaTables) {
        try {
            if (t->Active()) {
                PostAndMerge(*t);
                t->EmptyDataSet();
            }
        } catch (const std::exception&) {
            // A pending edit that cannot be posted goes with the rows being emptied here.
        }
        t->Close();
    }
    for (TMemTable* t : schemaTables)
        t->DisableControls();
    struct TEnable {
        TMemTable** Tables;
        ~TEnable() {
            for (int i = 0; i < 3; ++i)
                Tables[i]->EnableControls();
        }
    } enable{schemaTables};

    try {
        TStreamBackup cache;
        TStreamBackup* source = FSavedSchema ? FSavedSchema : &cache;
        const bool fromCacheFile = !FSavedSchema;
        bool read = false, save = false;
        if (!RefreshInfo && !inTemporaryMode) {
            bool loaded = true;
            const QString file = fromCacheFile ? GetSchemaFileName() : QString();
            QString why;
            if (fromCacheFile) {
                loaded = !file.isEmpty() && QFileInfo(file).isFile();
                if (loaded) {
                    cache.SetFileName(file);
                    cache.SetMaxEntrySize(MaxSchemaCacheEntryBytes);
                    cache.SetMaxTotalSize(MaxSchemaCacheTotalBytes);
                    try {
                        cache.LoadExecue(); // a file that cannot be read at all is reported below
                    } catch (const EStreamBackupError& e) {
                        // Damaged content: the cache is only a cache, so it goes as one that
                        // cannot be read, and the schema comes from the server.
                        loaded = false;
                        qWarning().noquote() << "schema cache" << file << "discarded:" << e.Message();
                        QFile::remove(file);
                    }
                }
            }
            if (loaded) {
                read =
                    source->GetValue(kVersionName) == kVersion &&
                    (!fromCacheFile || source->GetValue(kSourcePathName) == SchemaCacheSourcePath(*this)) &&
                    ReadSchemaEntries(*this, *source, fromCacheFile, &why);
                if (!read && fromCacheFile && !why.isEmpty())
                    qWarning().noquote() << "schema cache" << file << "discarded:" << why;
                if (!read) {
                    try {
                        for (TMemTable* t : schemaTables)
                            if (t->Active())
                                t->EmptyDataSet();
                        if (fromCacheFile)
                            QFile::remove(file);
                        for (TMemTable* t : schemaTables)
                            t->Close();
                    } catch (const std::exception&) {
                        // A cache that cannot be cleared away is replaced by the fetch below.
                    }
                } else if (FAsistList.isEmpty() && FTableSchemaClt->Active() && !FTableSchemaClt->IsEmpty()) {
                    // A cache without completion lists (written from a fetch that was stopped)
                    // still offers what its tables hold.
                    SetSyntComple(FAsistList, FAsistDisplay, 20000, QString(), QString(), false);
                }
            }
        }
        if (!inTemporaryMode && !FTableDefMod->JapaneseModeEnabled() && FConnectionInfo &&
            FConnectionInfo->TableDefMode() != TTableDefMode::tdNon) {
            FTableDefMod->ReadTableDefFromExcel(FConnectionInfo);
            if (FTableDefMod->JapaneseModeEnabled())
                save = true;
        }
        if (!read) {
            const TXMLConnectionType node =
                FConnectionInfo ? FConnectionInfo->ConnetionNode() : TXMLConnectionType();
            const bool allColumns =
                node.IsNull() ? true : GetChildBoolDef(node, QStringLiteral("AllColumnSchema"), true);
            // A back end's own fetch that never reports a break counts as whole; the common
            // fetch settles the flag itself.
            FFetchWhole = true;
            GetSchemaFromDB(FUserID, node.IsNull() ? QString() : node.Catalog(),
                            node.IsNull() ? QString() : node.Schema(), allColumns, inTemporaryMode);
            // Only a fetch that went to its end is a schema to keep; what a stop or an error
            // left is cut back to what is whole, and it is never cached.
            const bool whole = FFetchWhole && !StopGetSchemaFromDB();
            if (!whole) {
                try {
                    DiscardPartialFetch();
                } catch (const std::exception&) {
                    // What cannot be cut back is never cached (the flag below), so the next fetch replaces
                    // it.
                }
                FSchemaCacheable = false;
            }
            if (!FTableSchemaClt->Active() || FTableSchemaClt->IsEmpty())
                MyMessageDlg(
                    QStringLiteral("スキーマの取得に失敗しました。\r\n"
                                   "接続ユーザの権限や、スキーマ取得フィルタの設定を調整してください。"),
                    TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
            // The lists offer what the tables now hold, also after a stop: the tables kept, and
            // the columns of each as they load.
            if (!inTemporaryMode)
                SetSyntComple(FAsistList, FAsistDisplay, 20000, QString(), QString(), false);
            save = whole;
        }
        if (save && !inTemporaryMode)
            SaveSchema();
    } catch (const EAbort&) {
        // An abort is the silent error: there is nothing to show.
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    return FTableSchemaClt->Active() && !FTableSchemaClt->IsEmpty();
}
