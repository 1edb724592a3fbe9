#include "Platform/Uni/Drivers/Dbf/DbfDriver.h"

#include "Platform/Core/SafeFile.h"
#include "Platform/Data/DataConvert.h"
#include "Platform/Text/Encoding.h"
#include "Platform/Uni/Drivers/Dbf/DbfFile.h"
#include "Platform/Uni/Drivers/Dbf/DbfFileTable.h"
#include "Platform/Uni/Drivers/Sqlite/SqliteDriver.h"
#include "Platform/Uni/UniProviders.h"
#include "Platform/Uni/UniSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

constexpr qint64 kMaxFileBytes = qint64(1) << 31;
const char* const kChangedTable = "dbf_changed_tables";

// What tells a file apart from the one that was read: replaced (a new inode), written or resized.
struct TFileStamp {
    qint64 Size = -1, ModifiedNs = 0, Inode = 0;
    bool operator==(const TFileStamp&) const = default;
    static TFileStamp Of(const QString& path) {
        TFileStamp s;
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            s.Size = st.st_size;
            s.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            s.Inode = qint64(st.st_ino);
        }
        return s;
    }
};

struct TTable {
    QString Name;
    QString Path;     // the .dbf file
    QString MemoPath; // the memo file, existing or to be made
    int Id = 0;       // in the changed-tables list of the mirror
    TDbfTableDef Def;
    QHash<QByteArray, uint32_t> MemoBlocks;
    bool Lossy = false;
    QString LossyReason;
    TFileStamp Stamp;
    QStringList Signature; // the mirror's columns ("name\ttype") as the file holds them
    // False while the mirror has only the table's columns: its rows are read when a statement
    // that changes it first uses it (see LoadUsedBy); statements that only read it read the file
    // through the scan table of SourceId.
    bool Loaded = true;
    int SourceId = 0; // the file's scan table (temp schema, the table's name); 0 when none
};

QString Fold(const QString& name) {
    return name.toCaseFolded();
}

bool IsDbfFile(const QString& fileName) {
    return fileName.size() > 4 && fileName.right(4).compare(QLatin1String(".dbf"), Qt::CaseInsensitive) == 0;
}

// The memo file beside a table file, whatever the case of its suffix; empty when there is none.
QString FindMemo(const QString& dbfPath, const QString& suffix) {
    const QFileInfo fi(dbfPath);
    const QString base = fi.fileName().left(fi.fileName().size() - 4);
    const QDir dir = fi.dir();
    for (const QString& candidate : dir.entryList(QDir::Files | QDir::Hidden))
        if (candidate.size() == base.size() + 4 && candidate.startsWith(base) &&
            candidate.mid(base.size()).compare(u'.' + suffix, Qt::CaseInsensitive) == 0)
            return dir.filePath(candidate);
    return {};
}

// The mirror's declared type of a field.
QString DeclOf(const TDbfTableDef& def, const TDbfField& f) {
    switch (f.Type) {
    case 'C':
        return f.Binary() ? QStringLiteral("BLOB") : QStringLiteral("VARCHAR(%1)").arg(f.Length);
    case 'N':
    case 'F':
        return QStringLiteral("NUMERIC(%1,%2)").arg(f.Length).arg(f.Decimals);
    case 'L':
        return QStringLiteral("BOOLEAN");
    case 'D':
        return QStringLiteral("DATE");
    case 'T':
        return QStringLiteral("DATETIME");
    case 'I':
        return QStringLiteral("INTEGER");
    case 'Y':
        return QStringLiteral("NUMERIC(19,4)");
    case 'B':
        return def.VisualFoxPro() ? QStringLiteral("DOUBLE") : QStringLiteral("BLOB");
    case 'M':
        return f.Binary() ? QStringLiteral("BLOB") : QStringLiteral("TEXT");
    default:
        return QStringLiteral("BLOB");
    }
}

bool IsVisualFoxProVersion(uint8_t v) {
    return v == 0x30 || v == 0x31 || v == 0x32;
}

// A field for a column the mirror declares (a new table, or a column added or changed).
// dbase4: the table is of dBase IV or V (binary memos), which a plain 0x03 byte does not tell.
TDbfField FieldOfDecl(const QString& name, const QString& decl, uint8_t version, bool dbase4) {
    const bool vfp = IsVisualFoxProVersion(version);
    TUniColumnInfo c;
    SqliteMapDeclaredType(decl, c);
    TDbfField f;
    f.Name = name;
    auto unsupported = [&](const char* what) {
        throw EUniError(
            QStringLiteral("列「%1」の型 %2 は %3 の DBF ファイルに保存できません。")
                .arg(name, decl.isEmpty() ? QStringLiteral("(なし)") : decl, QString::fromUtf8(what)));
    };
    switch (c.DataType) {
    case TUniDataType::dtBoolean:
        f.Type = 'L';
        f.Length = 1;
        break;
    case TUniDataType::dtSmallInt:
    case TUniDataType::dtInteger:
    case TUniDataType::dtLargeInt:
        f.Type = 'N';
        f.Length = 20;
        break;
    case TUniDataType::dtFloat:
        if (vfp) {
            f.Type = 'B';
            f.Length = 8;
        } else {
            f.Type = 'F';
            f.Length = 20;
            f.Decimals = 10;
        }
        break;
    case TUniDataType::dtNumeric:
        if (c.Precision <= 0) {
            if (vfp) {
                f.Type = 'B';
                f.Length = 8;
            } else {
                f.Type = 'N';
                f.Length = 20;
                f.Decimals = 6;
            }
        } else {
            f.Type = 'N';
            f.Length = c.Precision + (c.Scale > 0 ? 2 : 1);
            f.Decimals = std::max(0, c.Scale);
            if (f.Length > 254 || f.Decimals >= f.Length)
                unsupported("幅の");
        }
        break;
    case TUniDataType::dtString:
    case TUniDataType::dtFixedChar:
        if (c.Size > 0 && c.Size <= 254) {
            f.Type = 'C';
            f.Length = c.Size;
        } else {
            f.Type = 'M';
            f.Length = vfp ? 4 : 10;
        }
        break;
    case TUniDataType::dtGuid:
        f.Type = 'C';
        f.Length = 38;
        break;
    case TUniDataType::dtTime:
        f.Type = 'C';
        f.Length = 15;
        break;
    case TUniDataType::dtDate:
        f.Type = 'D';
        f.Length = 8;
        break;
    case TUniDataType::dtDateTime:
        if (!vfp)
            unsupported("Visual FoxPro 以外の形式");
        f.Type = 'T';
        f.Length = 8;
        break;
    case TUniDataType::dtBlob:
        if (vfp) {
            f.Type = 'M';
            f.Length = 4;
            f.Flags = 0x04;
        } else if (dbase4) {
            f.Type = 'B';
            f.Length = 10;
        } else {
            unsupported("dBase III / Clipper 形式");
        }
        break;
    default: // text without a length, or no declared type: a text memo
        f.Type = 'M';
        f.Length = vfp ? 4 : 10;
        break;
    }
    if (vfp)
        f.Flags |= 0x02; // every column of our own Visual FoxPro tables takes NULL
    return f;
}

// The version byte once a table has memo fields: the memo-bearing member of its family.
uint8_t WithMemo(uint8_t version, bool dbase4) {
    switch (version) {
    case 0x03:
        return dbase4 ? 0x8B : 0x83;
    case 0x04:
    case 0x05:
        return 0x8B;
    case 0xFB:
        return 0xF5;
    default:
        return version;
    }
}

// A number the mirror keeps exactly: an integer of 64 bits, or at most 15 significant digits
// (SQLite keeps a NUMERIC column's number as a double).
bool MirrorHoldsExactly(const QString& decimal) {
    const QByteArray a = decimal.toLatin1();
    int64_t i;
    if (DataConvert::TryExactInteger(std::string_view(a.constData(), size_t(a.size())), i))
        return true;
    int significant = 0, pendingZeros = 0;
    bool started = false;
    for (char c : a) {
        if (c < '0' || c > '9')
            continue;
        if (c == '0') {
            if (started)
                ++pendingZeros;
            continue;
        }
        significant += pendingZeros + 1;
        pendingZeros = 0;
        started = true;
    }
    return significant <= 15;
}

class TDbfConnection;

class TDbfCursor : public TUniDriverCursor {
public:
    // scanned: the folded names of the tables read through their files' scan tables, whose
    // columns are the mirror table's columns of main.
    TDbfCursor(TDbfConnection& c, std::unique_ptr<TUniDriverCursor> inner, const QSet<QString>& scanned)
        : C(c), Inner(std::move(inner)) {
        FColumns = Inner->Columns();
        for (TUniColumnInfo& col : FColumns)
            if (col.BaseSchema == u"temp" && scanned.contains(Fold(col.BaseTable)))
                col.BaseSchema = QStringLiteral("main");
    }
    const std::vector<TUniColumnInfo>& Columns() const override { return FColumns; }
    bool Fetch(std::vector<TUniValue>& row) override;
    int64_t RowsAffected() const override { return Inner->RowsAffected(); }
    bool Eof() const override { return Inner->Eof(); }
    bool Truncated() const override { return Inner->Truncated(); }
    void Close() override { Inner->Close(); }
    void SetUtf8Views(bool on) override { Inner->SetUtf8Views(on); }

private:
    TDbfConnection& C; // Not owned; the layer closes its cursors before the connection goes.
    std::unique_ptr<TUniDriverCursor> Inner;
    std::vector<TUniColumnInfo> FColumns;
};

class TDbfLoader : public TUniDriverLoader {
public:
    TDbfLoader(TDbfConnection& c, std::unique_ptr<TUniDriverLoader> inner) : C(c), Inner(std::move(inner)) {}
    void PutRow(const std::vector<TUniValue>& row) override;
    void Finish() override;
    void Cancel() override;

private:
    TDbfConnection& C; // Not owned.
    std::unique_ptr<TUniDriverLoader> Inner;
};

class TDbfConnection : public TUniDriverConnection {
public:
    TDbfConnection() { FMirror = SqliteDriverEntry().Create(); }
    ~TDbfConnection() override { Close(); }

    void Open(const TUniConnectParams& p) override {
        Close();
        if (p.Database.isEmpty())
            throw EUniError(QStringLiteral("DBF のフォルダーが指定されていません。"));
        const QFileInfo folder(p.Database);
        if (!folder.isDir())
            throw EUniError(QStringLiteral("DBF のフォルダー「%1」がありません。").arg(p.Database));
        FFolder = folder.absoluteFilePath();
        ReadOptions(p);
        TUniConnectParams mirror;
        mirror.Provider = QStringLiteral("SQLite");
        mirror.Database = QStringLiteral(":memory:");
        mirror.Options = ResolveUniOptions(mirror.Provider, TSpecificOptionType::soConnection, {});
        FMirror->BindRun(&FProxy);
        FMirror->Open(mirror);
        try {
            FFileTables.Attach(SqliteHandleOf(*FMirror));
            Internal([&] {
                Run(QStringLiteral("CREATE TEMP TABLE %1 (id INTEGER PRIMARY KEY)")
                        .arg(QLatin1String(kChangedTable)));
                Refresh();
            });
        } catch (...) {
            FFileTables.Detach();
            FMirror->Close();
            FTables.clear();
            FRetired.clear();
            throw;
        }
    }

    void Close() override {
        FFileTables.Detach();
        FMirror->Close();
        FTables.clear();
        FRetired.clear();
    }

    bool IsOpen() const override { return FMirror->IsOpen(); }

    std::unique_ptr<TUniDriverCursor> Execute(const QString& sql, const std::vector<TUniBindValue>& params,
                                              TUniExecMode mode, bool extended) override {
        CheckCancel();
        QByteArray copy;
        TakeCopyInput(copy);
        const bool inTransaction = FMirror->InTransaction();
        Internal([&] { DropRetired(); });
        if (!inTransaction)
            Internal([&] { Refresh(); });
        if (mode != TUniExecMode::emDescribe)
            Internal([&] { LoadUsedBy(sql, true); });
        QSet<QString> scanned;
        for (const auto& [key, t] : FTables)
            if (t.SourceId)
                scanned.insert(key);
        if (mode != TUniExecMode::emDescribe && inTransaction && EndsTransaction(sql))
            WriteBackOrUndo(); // the changes reach the files before the mirror lets them go
        std::unique_ptr<TUniDriverCursor> inner;
        try {
            inner = Mirror([&] { return FMirror->Execute(sql, params, mode, extended); });
        } catch (...) {
            // What ran before the failing statement of a text has committed; the statement's own
            // error is the one to report.
            if (mode != TUniExecMode::emDescribe && !FMirror->InTransaction()) {
                try {
                    WriteBackOrUndo();
                } catch (const Exception&) {
                    // The statement's own error, raised just below, is the one to report.
                }
            }
            throw;
        }
        if (mode != TUniExecMode::emDescribe && !FMirror->InTransaction())
            WriteBackOrUndo();
        return std::make_unique<TDbfCursor>(*this, std::move(inner), scanned);
    }

    void StartTransaction(TCRIsolationLevel level) override {
        CheckCancel();
        Internal([&] {
            Refresh();
            LoadAll(); // a rollback would take rows read inside the transaction away again
        });
        Mirror([&] { FMirror->StartTransaction(level); });
    }
    void Commit() override {
        CheckCancel();
        WriteBackOrUndo();
        Mirror([&] { FMirror->Commit(); });
    }
    void Rollback() override {
        Mirror([&] { FMirror->Rollback(); });
    }
    bool InTransaction() override { return FMirror->InTransaction(); }

    void Break() override {
        std::lock_guard<std::mutex> g(FRunLock);
        if (!FForward)
            return; // our own bookkeeping runs to its end; a pending cursor asks its run at its next fetch
        FProxy.Requested = true;
        FMirror->Break();
    }

    QString ServerVersion() override { return FMirror->ServerVersion(); }
    QString ServerVersionFull() override {
        return QStringLiteral("DBF (SQLite %1)").arg(FMirror->ServerVersion());
    }
    QString ClientVersion() override { return FMirror->ClientVersion(); }
    QStringList GetDatabaseNames() override { return {QStringLiteral("main")}; }

    QStringList MetaDataKinds() override { return FMirror->MetaDataKinds(); }
    QStringList MetaDataRestrictions(const QString& kind) override {
        return FMirror->MetaDataRestrictions(kind);
    }
    TUniMetaDataQuery MetaDataQuery(const QString& kind,
                                    const std::vector<std::pair<QString, QString>>& restrictions) override {
        // SQLite's answer over the mirror, without the mirror's own bookkeeping table and the
        // files' scan tables (which stand in temp for tables of main).
        TUniMetaDataQuery q = FMirror->MetaDataQuery(kind, restrictions);
        if (MetaDataRestrictions(kind).contains(QStringLiteral("TABLE_NAME")))
            q.Sql = QStringLiteral(
                        "SELECT * FROM (%1) WHERE NOT (TABLE_SCHEMA = 'temp' AND (TABLE_NAME = '%2' OR "
                        "TABLE_NAME IN (SELECT name FROM temp.sqlite_master WHERE type = 'table' AND "
                        "sql LIKE '%USING dbf\\_file(%' ESCAPE '\\')))")
                        .arg(q.Sql, QLatin1String(kChangedTable));
        return q;
    }

    std::unique_ptr<TUniDriverLoader> BeginLoad(const QString& table,
                                                const std::vector<TUniColumnInfo>& columns,
                                                const QStringList& options) override {
        CheckCancel();
        if (!FMirror->InTransaction())
            Internal([&] { Refresh(); });
        Internal([&] { LoadUsedBy(table, false); });
        auto inner = Mirror([&] { return FMirror->BeginLoad(table, columns, options); });
        return std::make_unique<TDbfLoader>(*this, std::move(inner));
    }

    // A call into the mirror on behalf of the caller's run: Break() reaches it.
    template <class F> auto Mirror(F&& call) -> decltype(call()) {
        {
            std::lock_guard<std::mutex> g(FRunLock);
            FProxy.Requested = CancelRequested();
            FForward = true;
        }
        struct TEnd {
            TDbfConnection& C;
            ~TEnd() {
                std::lock_guard<std::mutex> g(C.FRunLock);
                C.FForward = false;
            }
        } end{*this};
        return call();
    }

    // After a statement outside a transaction or a loader's end: every change reaches its file.
    void AfterChange() {
        if (!FMirror->InTransaction())
            WriteBackOrUndo();
    }

private:
    // Our own statements on the mirror: no break reaches them, so a write back is never cut short.
    template <class F> void Internal(F&& call) {
        {
            std::lock_guard<std::mutex> g(FRunLock);
            FProxy.Requested = false;
            FForward = false;
        }
        call();
    }

    void ReadOptions(const TUniConnectParams& p) {
        const QString format = UniOptionValue(p.Options, p.Provider, TSpecificOptionType::soConnection,
                                              QStringLiteral("DBFFormat"));
        static const std::pair<const char*, TDbfFormat> formats[] = {
            {"dfdBaseIII", TDbfFormat::dfdBaseIII}, {"dfdBaseIV", TDbfFormat::dfdBaseIV},
            {"dfdBaseV", TDbfFormat::dfdBaseV},     {"dfVisualFoxPro", TDbfFormat::dfVisualFoxPro},
            {"dfClipper", TDbfFormat::dfClipper},
        };
        FFormat = TDbfFormat::dfVisualFoxPro; // dfAuto: the family that holds every type and NULL
        FClipper = false;
        bool known = format.isEmpty() || format.compare(QLatin1String("dfAuto"), Qt::CaseInsensitive) == 0;
        for (const auto& [name, value] : formats) {
            if (format.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                FFormat = value;
                FClipper = value == TDbfFormat::dfClipper;
                known = true;
            }
        }
        if (!known)
            throw EUniError(QStringLiteral("DBFFormat の値「%1」は使用できません。").arg(format));
        QString cp = UniOptionValue(p.Options, p.Provider, TSpecificOptionType::soConnection,
                                    QStringLiteral("CodePage"))
                         .trimmed();
        FForcedCodePage = 0;
        if (!cp.isEmpty() && cp.compare(QLatin1String("cpDefault"), Qt::CaseInsensitive) != 0) {
            if (cp.startsWith(QLatin1String("cp"), Qt::CaseInsensitive))
                cp = cp.mid(2);
            bool ok = false;
            const int n = cp.toInt(&ok);
            if (!ok || n <= 0 || (n != 65001 && !TEncoding::IsAvailable(n)))
                throw EUniError(QStringLiteral("CodePage の値「%1」は使用できません。").arg(cp));
            FForcedCodePage = n;
        }
    }

    // Every row of an internal statement.
    std::vector<std::vector<TUniValue>> Run(const QString& sql,
                                            const std::vector<TUniBindValue>& binds = {}) {
        auto cursor = FMirror->Execute(sql, binds, TUniExecMode::emStream, false);
        std::vector<std::vector<TUniValue>> rows;
        std::vector<TUniValue> row;
        while (cursor->Fetch(row))
            rows.push_back(row);
        cursor->Close();
        return rows;
    }
    static TUniBindValue Text(const QString& s) {
        TUniBindValue b;
        b.Value = TUniValue::FromText(s);
        return b;
    }

    // Where the first token from i on starts, past blanks, semicolons and comments.
    static qsizetype SkipBlanksAndComments(const QString& sql, qsizetype i) {
        while (i < sql.size()) {
            if (sql[i].isSpace() || sql[i] == u';') {
                ++i;
                continue;
            }
            const qsizetype j = UniSqlSkipToken(sql, i, TUniSqlDialect::sdSQLite);
            if (j > i && (sql[i] == u'-' || sql[i] == u'/')) {
                i = j;
                continue;
            }
            break;
        }
        return i;
    }

    static bool EndsTransaction(const QString& sql) {
        const qsizetype i = SkipBlanksAndComments(sql, 0);
        qsizetype e = i;
        while (e < sql.size() && sql[e].isLetter())
            ++e;
        const QString kw = sql.mid(i, e - i).toUpper();
        return kw == u"COMMIT" || kw == u"END";
    }

    // The folder as it is now: files read again when another program changed them, tables added
    // for new files and dropped for files that went away. Outside transactions only.
    void Refresh() {
        QHash<QString, QString> files; // folded table name -> path
        const QDir dir(FFolder);
        if (!dir.exists())
            throw EUniError(QStringLiteral("DBF のフォルダー「%1」がありません。").arg(FFolder));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (!IsDbfFile(name))
                continue;
            const QString table = name.left(name.size() - 4);
            const QString key = Fold(table);
            if (files.contains(key))
                throw EUniError(
                    QStringLiteral("DBF のフォルダーにテーブル「%1」のファイルが二つあります（%2、%3）。")
                        .arg(table, QFileInfo(files[key]).fileName(), name));
            files.insert(key, dir.filePath(name));
        }
        for (auto it = FTables.begin(); it != FTables.end();) {
            if (!files.contains(it->first)) {
                RetireScan(it->second);
                Run(QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(UniQuoteIdentifier(it->second.Name)));
                it = FTables.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            const auto known = FTables.find(it.key());
            if (known != FTables.end() && known->second.Stamp == TFileStamp::Of(it.value()) &&
                known->second.Path == it.value())
                continue;
            Load(it.value(), false);
        }
        FSchemaVersion = SchemaVersion();
    }

    // Reads the rows of every table a statement may use that the mirror has only the columns
    // of. The tables are found by name among the statement's words, quoted names and string
    // literals (a superset: a word that only looks like a table's name reads that table too).
    // Where the words cannot tell (inside a transaction, which a rollback would take the rows
    // away from again; a statement that begins one; views and triggers of the session, which
    // reach tables the text does not name) every table is read, so that a change is never
    // written back over rows the mirror did not hold.
    //
    // A statement that only reads (scan: sql is a statement, not a table's name) reads none: it
    // reads the files through their scan tables, which stand in the temp schema under the tables'
    // names and so answer an unqualified name first. Only where it names main itself (where the
    // mirror's table has no rows yet) are the tables it names read first.
    void LoadUsedBy(const QString& sql, bool scan) {
        bool pending = false;
        for (const auto& [key, t] : FTables)
            pending = pending || !t.Loaded;
        if (!pending)
            return;
        if (FMirror->InTransaction() || BeginsTransaction(sql) || SessionObjectsExist()) {
            LoadAll();
            return;
        }
        QSet<QString> names;
        bool namesMain = false;
        auto take = [&](const QString& name) {
            const QString key = Fold(name);
            namesMain = namesMain || key == u"main";
            const auto it = FTables.find(key);
            if (it != FTables.end() && !it->second.Loaded)
                names.insert(key);
        };
        const qsizetype n = sql.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar ch = sql[i];
            if (ch.isLetterOrNumber() || ch == u'_' || ch == u'$' || ch.isHighSurrogate() ||
                ch.isLowSurrogate() || ch.unicode() >= 0x80) {
                qsizetype e = i + 1;
                while (e < n && (sql[e].isLetterOrNumber() || sql[e] == u'_' || sql[e] == u'$' ||
                                 sql[e].unicode() >= 0x80))
                    ++e;
                take(sql.mid(i, e - i));
                i = e;
                continue;
            }
            const qsizetype e = UniSqlSkipToken(sql, i, TUniSqlDialect::sdSQLite);
            if (e > i) {
                const QChar open = sql[i];
                const QChar close = open == u'[' ? u']' : open;
                if (open == u'"' || open == u'\'' || open == u'`' || open == u'[') {
                    QString inner = sql.mid(i + 1, e - i - 2);
                    if (close != u']')
                        inner.replace(QString(2, close), QString(close));
                    take(inner);
                }
                i = e;
                continue;
            }
            ++i;
        }
        bool allScanned = true;
        for (const QString& key : names)
            allScanned = allScanned && FTables.at(key).SourceId != 0;
        if (names.isEmpty() || (scan && allScanned && !namesMain && OnlyReads(sql)))
            return;
        for (const QString& key : names)
            LoadRows(key);
    }

    // Whether sql is one statement that SQLite says changes nothing and that reads each file it
    // reads once: a scan table read in an inner loop of a join, a correlated subquery or the step
    // of a recursive query would read its file again for every row of the loop around it, where
    // the mirror's table gets an automatic index. Such statements read the tables into the mirror.
    bool OnlyReads(const QString& sql) {
        sqlite3* db = SqliteHandleOf(*FMirror);
        if (!db)
            return false;
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, &tail) != SQLITE_OK || !st) {
            sqlite3_finalize(st);
            return false;
        }
        const bool readOnly = sqlite3_stmt_readonly(st) != 0;
        const bool explain = sqlite3_stmt_isexplain(st) != 0; // reads no rows
        sqlite3_finalize(st);
        if (!readOnly)
            return false;
        // Anything but blanks, semicolons and comments after it is a second statement.
        const QString rest = QString::fromUtf8(tail, int(text.constData() + text.size() - tail));
        if (SkipBlanksAndComments(rest, 0) < rest.size())
            return false;
        if (explain)
            return true;
        const QByteArray plan = QByteArray("EXPLAIN QUERY PLAN ") + text;
        if (sqlite3_prepare_v2(db, plan.constData(), int(plan.size()), &st, nullptr) != SQLITE_OK || !st) {
            sqlite3_finalize(st);
            return false;
        }
        // Rows of (id, parent, -, detail): the loops of each query in the order they nest.
        QSet<int> loopsSeen; // the parents whose first loop came
        bool once = true;
        int rc;
        while (once && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            const int parent = sqlite3_column_int(st, 1);
            const QByteArray detail(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)),
                                    sqlite3_column_bytes(st, 3));
            if (detail.contains("CORRELATED") || detail.contains("RECURSIVE"))
                once = false;
            if (detail.startsWith("SCAN ") || detail.startsWith("SEARCH ")) {
                const bool first = !loopsSeen.contains(parent);
                loopsSeen.insert(parent);
                if (detail.contains("VIRTUAL TABLE") && !first)
                    once = false;
            }
        }
        sqlite3_finalize(st);
        return once;
    }

    // The scan table of t goes (its table's rows are in the mirror now, or the table went). A
    // scan table a statement still reads cannot be dropped: it is renamed out of the way first
    // (SQLite lets the statement read on) and dropped once it is free.
    void RetireScan(TTable& t) {
        if (!t.SourceId)
            return;
        const int id = t.SourceId;
        t.SourceId = 0;
        const QString name = UniQuoteIdentifier(t.Name);
        try {
            Run(QStringLiteral("DROP TABLE temp.%1").arg(name));
        } catch (const Exception&) {
            const QString retired = QStringLiteral("dbf_retired_%1").arg(id);
            Run(QStringLiteral("ALTER TABLE temp.%1 RENAME TO %2").arg(name, retired));
            FRetired.push_back(retired);
            DropRetired();
        }
        FFileTables.Remove(id);
    }

    void DropRetired() {
        for (auto it = FRetired.begin(); it != FRetired.end();) {
            try {
                Run(QStringLiteral("DROP TABLE temp.%1").arg(*it));
                it = FRetired.erase(it);
            } catch (const Exception&) {
                ++it; // still read by an open statement
            }
        }
    }

    void LoadAll() {
        std::vector<QString> keys;
        for (const auto& [key, t] : FTables)
            if (!t.Loaded)
                keys.push_back(key);
        for (const QString& key : keys)
            LoadRows(key);
    }

    void LoadRows(const QString& key) {
        const auto it = FTables.find(key);
        if (it == FTables.end() || it->second.Loaded)
            return;
        const QString path = it->second.Path; // Load replaces the entry, or drops it on failure
        if (!FillRows(key))
            Load(path);
        FSchemaVersion = SchemaVersion();
    }

    // Reads the records of bytes (and memo) into loader, and notes on t the header as read and
    // whether the mirror holds every value exactly.
    void LoadRecords(TTable& t, const QByteArray& bytes, const QByteArray& memo,
                     const TDbfReadOptions& options, TUniDriverLoader& loader) {
        bool lossyNumber = false;
        int64_t records = 0;
        TDbfReadResult r = ReadDbf(bytes, memo, options, [&](std::vector<TUniValue>& row) {
            for (const TUniValue& v : row)
                if (v.Decimal && !MirrorHoldsExactly(v.Text))
                    lossyNumber = true;
            loader.PutRow(row);
            ++records;
        });
        loader.Finish();
        DbfCountRecordsRead(records);
        t.Def = r.Def;
        t.MemoBlocks = r.MemoBlocks;
        t.Lossy = r.Lossy || lossyNumber;
        t.LossyReason = r.Lossy ? r.LossyReason : QStringLiteral("有効数字が 15 桁を超える数値があります");
    }

    // Reads the rows of a table whose columns the mirror has into the mirror's table where it
    // stands: no table is dropped or made, which SQLite refuses while a statement of the session
    // still reads (a limited open that fetches on later). False, with nothing changed, when the
    // file is no longer the one whose header made the table.
    bool FillRows(const QString& key) {
        TTable t = FTables.at(key);
        if (TFileStamp::Of(t.Path) != t.Stamp)
            return false;
        QByteArray bytes, memo;
        try {
            bytes = ReadRegularFile(t.Path, kMaxFileBytes);
        } catch (const Exception& e) {
            throw EUniError(QStringLiteral("%1: %2").arg(t.Path, e.Message()));
        }
        if (TFileStamp::Of(t.Path) != t.Stamp)
            return false;
        TDbfReadOptions options;
        options.ForcedCodePage = FForcedCodePage;
        options.ClipperLongChar = FClipper;
        std::vector<TUniColumnInfo> columns;
        for (const QString& column : t.Signature) {
            TUniColumnInfo c;
            c.Name = column.section(u'\t', 0, 0);
            SqliteMapDeclaredType(column.section(u'\t', 1), c);
            columns.push_back(c);
        }
        std::unique_ptr<TUniDriverLoader> loader;
        try {
            const QString memoPath = FindMemo(t.Path, DbfMemoSuffix(t.Def));
            if (!memoPath.isEmpty() && t.Def.HasMemo())
                memo = ReadRegularFile(memoPath, kMaxFileBytes);
            loader = FMirror->BeginLoad(QStringLiteral("main.") + UniQuoteIdentifier(t.Name), columns, {});
            LoadRecords(t, bytes, memo, options, *loader);
        } catch (const Exception& e) {
            if (loader)
                loader->Cancel();
            // The table stays as it was (its columns, its file's scan table): the damage is
            // reported again wherever the table is used.
            try {
                Run(QStringLiteral("DELETE FROM main.%1").arg(UniQuoteIdentifier(t.Name)));
            } catch (const Exception&) {
                // The read's own error, raised below, is the one to report.
            }
            throw EUniError(QStringLiteral("%1: %2").arg(t.Path, e.Message()));
        }
        RetireScan(FTables.at(key));
        t.SourceId = 0;
        t.Loaded = true;
        Track(t);
        return true;
    }

    // Views and triggers the session made (the mirror's own change triggers aside).
    bool SessionObjectsExist() {
        const auto rows = Run(QStringLiteral(
            "SELECT (SELECT count(*) FROM main.sqlite_master WHERE type IN ('view', 'trigger'))"
            " + (SELECT count(*) FROM temp.sqlite_master WHERE type = 'view' OR (type = 'trigger'"
            " AND name NOT LIKE 'dbf\\_%' ESCAPE '\\'))"));
        return !rows.empty() && !rows[0].empty() && rows[0][0].Int > 0;
    }

    static bool BeginsTransaction(const QString& sql) {
        QSet<QString> words;
        qsizetype i = 0;
        const qsizetype n = sql.size();
        while (i < n) {
            const qsizetype e = UniSqlSkipToken(sql, i, TUniSqlDialect::sdSQLite);
            if (e > i) {
                i = e;
                continue;
            }
            if (sql[i].isLetter()) {
                qsizetype w = i;
                while (w < n && sql[w].isLetter())
                    ++w;
                const QString word = sql.mid(i, w - i).toUpper();
                if (word == u"BEGIN" || word == u"SAVEPOINT")
                    return true;
                i = w;
                continue;
            }
            ++i;
        }
        return false;
    }

    qint64 SchemaVersion() {
        const auto rows = Run(QStringLiteral("PRAGMA main.schema_version"));
        return rows.empty() || rows[0].empty() ? 0 : rows[0][0].Int;
    }

    // Reads one file into a mirror table of its name (replacing the one there); without rows,
    // only its header: the table gets its columns, and its rows when it is first used.
    void Load(const QString& path, bool withRows = true) {
        const QString fileName = QFileInfo(path).fileName();
        TTable t;
        t.Name = fileName.left(fileName.size() - 4);
        t.Path = path;
        t.Stamp = TFileStamp::Of(path);
        QByteArray bytes, memo;
        qint64 size = 0;
        try {
            if (withRows) {
                bytes = ReadRegularFile(path, kMaxFileBytes);
            } else {
                bytes = ReadRegularFileHead(path, 65536, &size);
                // The header and the file's length must agree on the records; a file that does
                // not is read whole now, so that its damage is reported as it is found.
                bool whole = bytes.size() < 12;
                if (!whole) {
                    auto u16 = [&](int at) {
                        return quint32(uchar(bytes[at])) | quint32(uchar(bytes[at + 1])) << 8;
                    };
                    const quint64 records = quint64(u16(4)) | quint64(u16(6)) << 16;
                    const quint32 headerLength = u16(8), recordLength = u16(10);
                    whole = qint64(headerLength) > bytes.size() || recordLength == 0 ||
                            quint64(headerLength) + records * recordLength > quint64(size);
                    if (!whole)
                        bytes.truncate(qsizetype(headerLength));
                }
                if (whole) {
                    withRows = true;
                    bytes = ReadRegularFile(path, kMaxFileBytes);
                }
            }
        } catch (const Exception& e) {
            throw EUniError(QStringLiteral("%1: %2").arg(path, e.Message()));
        }
        const auto known = FTables.find(Fold(t.Name));
        if (known != FTables.end())
            RetireScan(known->second);
        std::unique_ptr<TUniDriverLoader> loader;
        std::vector<TUniColumnInfo> columns;
        TDbfReadOptions options;
        options.ForcedCodePage = FForcedCodePage;
        options.ClipperLongChar = FClipper;
        try {
            // The header first, to find the memo file and make the table.
            TDbfReadResult head;
            {
                QByteArray headerOnly = bytes;
                if (headerOnly.size() >= 32)
                    std::memset(headerOnly.data() + 4, 0, 4); // no records: only the header is read
                head = ReadDbf(headerOnly, QByteArray(), options, [](std::vector<TUniValue>&) {});
            }
            const QString memoPath = FindMemo(path, DbfMemoSuffix(head.Def));
            t.MemoPath = memoPath.isEmpty() ? path.left(path.size() - 3) + DbfMemoSuffix(head.Def) : memoPath;
            if (withRows && !memoPath.isEmpty() && head.Def.HasMemo())
                memo = ReadRegularFile(memoPath, kMaxFileBytes);
            QStringList decls;
            for (const TDbfField& f : head.Def.Fields) {
                const QString decl = DeclOf(head.Def, f);
                decls << UniQuoteIdentifier(f.Name) + u' ' + decl;
                t.Signature << f.Name + u'\t' + decl;
                TUniColumnInfo c;
                c.Name = f.Name;
                SqliteMapDeclaredType(decl, c);
                columns.push_back(c);
            }
            if (decls.isEmpty())
                throw EDbfError(QStringLiteral("フィールドがありません"));
            // A table whose rows were never read keeps its mirror table when its file changed
            // without changing its columns: dropping it is refused while a statement reads.
            const bool keep = !withRows && known != FTables.end() && !known->second.Loaded &&
                              known->second.Name == t.Name && known->second.Signature == t.Signature;
            if (!keep) {
                Run(QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(UniQuoteIdentifier(t.Name)));
                Run(QStringLiteral("CREATE TABLE main.%1 (%2)")
                        .arg(UniQuoteIdentifier(t.Name), decls.join(QStringLiteral(", "))));
            }
            if (!withRows) {
                t.Def = head.Def;
                t.Loaded = false;
                AddScan(t, bytes, size, memoPath, options);
                FTables[Fold(t.Name)] = std::move(t);
                return;
            }
            Run(QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(UniQuoteIdentifier(t.Name)));
            Run(QStringLiteral("CREATE TABLE main.%1 (%2)")
                    .arg(UniQuoteIdentifier(t.Name), decls.join(QStringLiteral(", "))));
            loader = FMirror->BeginLoad(QStringLiteral("main.") + UniQuoteIdentifier(t.Name), columns, {});
            LoadRecords(t, bytes, memo, options, *loader);
        } catch (const Exception& e) {
            if (loader)
                loader->Cancel();
            Run(QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(UniQuoteIdentifier(t.Name)));
            FTables.erase(Fold(t.Name));
            throw EUniError(QStringLiteral("%1: %2").arg(path, e.Message()));
        }
        Track(t);
    }

    // The scan table of a table whose rows are not read yet, over the file as its header was read
    // (head: the header's bytes, size: the file's). Without one (a temporary table of the session
    // has the name) the table's rows are read at its first use.
    void AddScan(TTable& t, const QByteArray& head, qint64 size, const QString& memoPath,
                 const TDbfReadOptions& options) {
        auto source = std::make_shared<TDbfFileSource>();
        source->Path = t.Path;
        source->MemoPath = memoPath;
        source->Def = ReadDbfHeader(head, size, options, source->RecordCount, source->HeaderLength);
        source->Size = t.Stamp.Size;
        source->ModifiedNs = t.Stamp.ModifiedNs;
        source->Inode = t.Stamp.Inode;
        for (const QString& column : t.Signature) {
            source->Names << column.section(u'\t', 0, 0);
            source->Decls << column.section(u'\t', 1);
        }
        const int id = FFileTables.Add(source);
        try {
            Run(QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING dbf_file(%2)")
                    .arg(UniQuoteIdentifier(t.Name))
                    .arg(id));
            t.SourceId = id;
        } catch (const Exception&) {
            FFileTables.Remove(id);
        }
    }

    // Makes the mirror note every change to t's table.
    void Track(TTable& t) {
        t.Id = ++FNextId;
        const QString table = UniQuoteIdentifier(t.Name);
        for (const char* event : {"INSERT", "UPDATE", "DELETE"})
            Run(QStringLiteral(
                    "CREATE TEMP TRIGGER dbf_%1_%2 AFTER %3 ON main.%4 BEGIN INSERT OR IGNORE INTO %5 VALUES (%1); END")
                    .arg(t.Id)
                    .arg(QString::fromLatin1(event).toLower(), QString::fromLatin1(event), table,
                         QLatin1String(kChangedTable)));
        FTables[Fold(t.Name)] = std::move(t);
    }

    struct TMirrorTable {
        QString Name;
        bool WithoutRowid = false;
        QStringList Signature;
        QStringList Names, Decls;
    };

    std::vector<TMirrorTable> MirrorTables() {
        std::vector<TMirrorTable> tables;
        for (const auto& row : Run(QStringLiteral(
                 "SELECT name, wr FROM pragma_table_list WHERE schema = 'main' AND type = 'table'"
                 " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"))) {
            TMirrorTable t;
            t.Name = row[0].Text;
            t.WithoutRowid = row[1].Int != 0;
            for (const auto& c :
                 Run(QStringLiteral(
                         "SELECT name, type FROM pragma_table_xinfo(?1, 'main') WHERE hidden IN (0, 2, 3)"
                         " ORDER BY cid"),
                     {Text(t.Name)})) {
                t.Names << c[0].Text;
                t.Decls << c[1].Text;
                t.Signature << c[0].Text + u'\t' + c[1].Text;
            }
            tables.push_back(t);
        }
        return tables;
    }

    // Writes every table whose mirror differs from its file; removes the files of dropped tables.
    // Inside a transaction this is its commit: on failure the transaction is rolled back. Either
    // way, a failure leaves each file whole and each mirror table as its file holds it, and raises.
    void WriteBackOrUndo() {
        std::vector<QString> touched; // folded names whose file and mirror may now differ
        try {
            Internal([&] { WriteBack(touched); });
        } catch (const Exception& e) {
            Internal([&] {
                try {
                    if (FMirror->InTransaction())
                        FMirror->Rollback();
                    Run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kChangedTable)));
                    Resync(touched);
                } catch (const Exception&) {
                    // The write-back's own error, raised below, is the one to report; a second failure adds
                    // nothing to act on.
                }
            });
            if (const auto* u = dynamic_cast<const EUniError*>(&e))
                throw *u;
            throw EUniError(e.Message());
        }
    }

    void WriteBack(std::vector<QString>& touched) {
        std::vector<int> changedIds;
        for (const auto& row : Run(QStringLiteral("SELECT id FROM %1").arg(QLatin1String(kChangedTable))))
            changedIds.push_back(int(row[0].Int));
        const qint64 version = SchemaVersion();
        if (changedIds.empty() && version == FSchemaVersion)
            return;
        QHash<int, QString> byId;
        for (const auto& [key, t] : FTables)
            byId.insert(t.Id, key);
        const std::vector<TMirrorTable> mirror = MirrorTables();
        QSet<QString> inMirror;
        std::vector<const TMirrorTable*> toWrite;
        for (const TMirrorTable& m : mirror) {
            const QString key = Fold(m.Name);
            inMirror.insert(key);
            const auto known = FTables.find(key);
            const bool changed = known != FTables.end() && std::find(changedIds.begin(), changedIds.end(),
                                                                     known->second.Id) != changedIds.end();
            if (known == FTables.end() || known->second.Signature != m.Signature ||
                known->second.Name != m.Name || changed)
                toWrite.push_back(&m);
        }
        std::vector<QString> toRemove;
        for (const auto& [key, t] : FTables)
            if (!inMirror.contains(key))
                toRemove.push_back(key);
        // Until every file is written, each planned table may differ from its file.
        for (const TMirrorTable* m : toWrite)
            touched.push_back(Fold(m->Name));
        for (const QString& key : toRemove)
            touched.push_back(key);
        // A table that cannot be written back refuses the change before any file is touched.
        for (const TMirrorTable* m : toWrite) {
            const auto known = FTables.find(Fold(m->Name));
            if (known != FTables.end() && !known->second.Loaded)
                throw EUniError(
                    QStringLiteral(
                        "テーブル「%1」の行を読み込む前に変更されました。変更はファイルに書き込めません。")
                        .arg(m->Name));
            if (known != FTables.end() && known->second.Lossy)
                throw EUniError(
                    QStringLiteral("テーブル「%1」は読み取り専用です（%2）。変更はファイルに書き込めません。")
                        .arg(m->Name, known->second.LossyReason));
        }
        std::vector<QString> reread;
        for (const TMirrorTable* m : toWrite)
            if (!WriteTable(*m))
                reread.push_back(Fold(m->Name));
        for (const QString& key : toRemove)
            RemoveTable(key);
        Run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kChangedTable)));
        FSchemaVersion = version;
        if (!reread.empty())
            Reread(reread);
        touched.clear();
    }

    // Reads tables again from the files just written whose text the files hold otherwise than the
    // mirror did (a C field keeps no trailing blanks): the mirror then holds what the file holds,
    // as every other session reading the file sees it, and no two rows the file cannot tell apart
    // look different here. The session's own indexes and triggers on them are made again; one
    // the file's values cannot keep (a unique index over values now alike) goes with the old rows.
    void Reread(const std::vector<QString>& keys) {
        for (const QString& key : keys) {
            const auto known = FTables.find(key);
            if (known == FTables.end())
                continue;
            const QString name = known->second.Name;
            const QString path = known->second.Path;
            QStringList objects;
            for (const auto& row :
                 Run(QStringLiteral("SELECT sql FROM main.sqlite_master WHERE tbl_name = ?1 AND type IN "
                                    "('index', 'trigger') AND sql IS NOT NULL ORDER BY type, rowid"),
                     {Text(name)}))
                objects << row[0].Text;
            for (const auto& row :
                 Run(QStringLiteral("SELECT sql FROM temp.sqlite_master WHERE tbl_name = ?1 AND "
                                    "type = 'trigger' AND sql IS NOT NULL AND name NOT LIKE "
                                    "'dbf\\_%' ESCAPE '\\' ORDER BY rowid"),
                     {Text(name)}))
                objects << row[0].Text;
            // The file is written either way: a table that cannot be read again now (a cursor of
            // the session still reading it) stays as it was, or, dropped, is read at the next
            // statement.
            try {
                Load(path);
            } catch (const Exception&) {
                continue;
            }
            for (const QString& sql : objects) {
                try {
                    Run(sql);
                } catch (const Exception&) {
                    // An index or trigger the reloaded table no longer admits is left out; the file's rows
                    // are what counts.
                }
            }
        }
        FSchemaVersion = SchemaVersion();
    }

    // Writes m's file; false when the file holds some text of it otherwise than the mirror does.
    bool WriteTable(const TMirrorTable& m) {
        const QString key = Fold(m.Name);
        const auto known = FTables.find(key);
        TTable t;
        if (known != FTables.end()) {
            t = known->second;
            if (TFileStamp::Of(t.Path) != t.Stamp)
                throw EUniError(
                    QStringLiteral(
                        "ファイル「%1」は読み込んだ後に他のプログラムが変更しました。もう一度読み込んでから変更してください。")
                        .arg(t.Path));
        }
        if (m.Name.isEmpty() || m.Name.contains(u'/') || m.Name.contains(QChar(0)) || m.Name == u"." ||
            m.Name == u"..")
            throw EUniError(QStringLiteral("テーブル名「%1」はファイル名にできません。").arg(m.Name));
        const QString path = QDir(FFolder).filePath(m.Name + QStringLiteral(".dbf"));
        if (known == FTables.end()) {
            // A new table: a new file in the family the options name.
            t = TTable();
            t.Def.Version = DbfVersionOfFormat(FFormat, false);
            t.Def.CodePage = FForcedCodePage ? FForcedCodePage : 65001;
            t.Def.LanguageDriver = DbfLanguageDriverOfCodePage(t.Def.CodePage, t.Def.VisualFoxPro());
        }
        // A table renamed in case only keeps its fields and family; its file gets the new name.
        if (QFileInfo::exists(path) && path != t.Path)
            throw EUniError(QStringLiteral("ファイル「%1」は既にあります。").arg(path));
        t.Name = m.Name;
        t.Path = path;
        const bool dbase4 =
            t.Def.Version == 0x8B || t.Def.Version == 0x8E || t.Def.Version == 0x04 ||
            t.Def.Version == 0x05 ||
            (t.Def.Version == 0x03 && (FFormat == TDbfFormat::dfdBaseIV || FFormat == TDbfFormat::dfdBaseV));
        if (t.Signature != m.Signature || t.Def.Fields.size() != size_t(m.Names.size())) {
            std::vector<TDbfField> fields;
            for (qsizetype i = 0; i < m.Names.size(); ++i) {
                const qsizetype old = t.Signature.indexOf(m.Signature[i]);
                if (old >= 0 && size_t(old) < t.Def.Fields.size()) {
                    fields.push_back(t.Def.Fields[size_t(old)]);
                    fields.back().Name = m.Names[i];
                } else {
                    fields.push_back(FieldOfDecl(m.Names[i], m.Decls[i], t.Def.Version, dbase4));
                }
            }
            if (fields.empty())
                throw EUniError(QStringLiteral("列のないテーブル「%1」はファイルにできません。").arg(m.Name));
            t.Def.Fields = fields;
            t.Signature = m.Signature;
        }
        if (t.Def.HasMemo())
            t.Def.Version = WithMemo(t.Def.Version, dbase4);
        DbfLayoutFields(t.Def);
        const QString memoSuffix = DbfMemoSuffix(t.Def);
        if (t.MemoPath.isEmpty() || !t.MemoPath.endsWith(memoSuffix, Qt::CaseInsensitive) ||
            QFileInfo(t.MemoPath).dir() != QDir(FFolder) ||
            QFileInfo(t.MemoPath).completeBaseName() != QFileInfo(path).completeBaseName()) {
            const QString existing = FindMemo(path, memoSuffix);
            t.MemoPath = existing.isEmpty() ? path.left(path.size() - 3) + memoSuffix : existing;
        }

        QStringList cols;
        for (const QString& n : m.Names)
            cols << UniQuoteIdentifier(n);
        auto cursor =
            FMirror->Execute(QStringLiteral("SELECT %1 FROM main.%2%3")
                                 .arg(cols.join(u','), UniQuoteIdentifier(m.Name),
                                      m.WithoutRowid ? QString() : QStringLiteral(" ORDER BY rowid")),
                             {}, TUniExecMode::emStream, false);
        // The text of the C fields as the mirror holds it, to be compared with what the written
        // file gives back.
        std::vector<size_t> textFields;
        for (size_t i = 0; i < t.Def.Fields.size(); ++i)
            if (t.Def.Fields[i].Type == 'C' && !t.Def.Fields[i].Binary())
                textFields.push_back(i);
        std::vector<TUniValue> texts;
        QByteArray oldMemo, newMemo, bytes;
        try {
            if (t.Def.HasMemo() && QFileInfo::exists(t.MemoPath))
                oldMemo = ReadRegularFile(t.MemoPath, kMaxFileBytes);
            bytes = WriteDbf(
                t.Def,
                [&](std::vector<TUniValue>& row) {
                    if (!cursor->Fetch(row))
                        return false;
                    for (size_t i : textFields)
                        texts.push_back(i < row.size() ? row[i] : TUniValue());
                    return true;
                },
                oldMemo, t.MemoBlocks, newMemo);
        } catch (const EDbfError& e) {
            throw EUniError(QStringLiteral("テーブル「%1」: %2").arg(m.Name, e.Message()));
        } catch (const EFileStreamError& e) {
            throw EUniError(QStringLiteral("%1: %2").arg(t.MemoPath, e.Message()));
        }
        cursor->Close();
        // The memo file first: it only gains blocks, so the old table file still reads with it.
        try {
            if (t.Def.HasMemo())
                SaveFileAtomically(t.MemoPath, newMemo);
        } catch (const Exception& e) {
            throw EUniError(QStringLiteral("%1: %2").arg(t.MemoPath, e.Message()));
        }
        try {
            SaveFileAtomically(t.Path, bytes);
        } catch (const Exception& e) {
            throw EUniError(QStringLiteral("%1: %2").arg(t.Path, e.Message()));
        }
        t.Stamp = TFileStamp::Of(t.Path);
        const bool isNew = known == FTables.end();
        if (!isNew && known->second.Name != m.Name) {
            // Renamed: the old name's file goes once the new one is written.
            TTable old = known->second;
            FTables.erase(known);
            if (old.MemoPath == t.MemoPath)
                old.MemoPath.clear();
            if (old.Path != t.Path)
                RemoveFiles(old);
        }
        const TDbfTableDef def = t.Def;
        if (isNew || FTables.find(key) == FTables.end())
            Track(t);
        else
            FTables[key] = t;
        return textFields.empty() || SameTextInFile(def, bytes, newMemo, textFields, texts);
    }

    // Whether the table file gives back every C field's text as the mirror held it (texts: row by
    // row, the fields of textFields), read as Load reads it.
    bool SameTextInFile(const TDbfTableDef& def, const QByteArray& bytes, const QByteArray& memo,
                        const std::vector<size_t>& textFields, const std::vector<TUniValue>& texts) {
        TDbfReadOptions options;
        options.ForcedCodePage = FForcedCodePage;
        options.ClipperLongChar = FClipper;
        size_t at = 0;
        bool same = true;
        try {
            ReadDbf(bytes, def.HasMemo() ? memo : QByteArray(), options, [&](std::vector<TUniValue>& row) {
                for (size_t i : textFields) {
                    const TUniValue held = at < texts.size() ? texts[at] : TUniValue();
                    ++at;
                    const TUniValue read = i < row.size() ? row[i] : TUniValue();
                    if (held.IsNull() != read.IsNull() || (!held.IsNull() && held.ToText() != read.ToText()))
                        same = false;
                }
            });
        } catch (const Exception&) {
            return false;
        }
        return same && at == texts.size();
    }

    void RemoveFiles(const TTable& t) {
        if (QFileInfo::exists(t.Path) && !QFile::remove(t.Path))
            throw EUniError(QStringLiteral("ファイル「%1」を削除できません。").arg(t.Path));
        if (!t.MemoPath.isEmpty() && QFileInfo::exists(t.MemoPath))
            QFile::remove(t.MemoPath);
    }

    void RemoveTable(const QString& key) {
        const TTable t = FTables.at(key);
        if (TFileStamp::Of(t.Path) != t.Stamp && QFileInfo::exists(t.Path))
            throw EUniError(
                QStringLiteral("ファイル「%1」は読み込んだ後に他のプログラムが変更しました。削除しません。")
                    .arg(t.Path));
        RemoveFiles(t);
        FTables.erase(key);
    }

    // Makes each named table what its file holds: read again, or dropped when there is no file.
    void Resync(const std::vector<QString>& keys) {
        const QDir dir(FFolder);
        for (const QString& key : keys) {
            QString path;
            for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
                if (IsDbfFile(name) && Fold(name.left(name.size() - 4)) == key)
                    path = dir.filePath(name);
            // The mirror's table of that name, whatever its case.
            for (const auto& row : Run(QStringLiteral(
                     "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table'")))
                if (Fold(row[0].Text) == key)
                    Run(QStringLiteral("DROP TABLE main.%1").arg(UniQuoteIdentifier(row[0].Text)));
            if (const auto it = FTables.find(key); it != FTables.end())
                RetireScan(it->second);
            FTables.erase(key);
            if (!path.isEmpty())
                Load(path);
        }
        FSchemaVersion = SchemaVersion();
    }

    std::unique_ptr<TUniDriverConnection> FMirror; // Owned; the SQLite driver on ":memory:".
    TUniRunCancel FProxy;  // the mirror's run: the caller's cancel request while a call is ours
    std::mutex FRunLock;   // guards FProxy and FForward against Break() from another thread
    bool FForward = false; // a call on the caller's behalf is in the mirror
    QString FFolder;
    TDbfFormat FFormat = TDbfFormat::dfVisualFoxPro;
    bool FClipper = false;
    int FForcedCodePage = 0;
    std::map<QString, TTable> FTables; // by folded name: the files as read or last written
    TDbfFileTables FFileTables;        // the scan tables' module on the mirror's handle
    QStringList FRetired;              // scan tables renamed away, dropped once no statement reads them
    int FNextId = 0;
    qint64 FSchemaVersion = 0;

    friend class TDbfCursor;
    friend class TDbfLoader;
};

bool TDbfCursor::Fetch(std::vector<TUniValue>& row) {
    return C.Mirror([&] { return Inner->Fetch(row); });
}

void TDbfLoader::PutRow(const std::vector<TUniValue>& row) {
    C.Mirror([&] { Inner->PutRow(row); });
}

void TDbfLoader::Finish() {
    C.Mirror([&] { Inner->Finish(); });
    C.AfterChange();
}

void TDbfLoader::Cancel() {
    Inner->Cancel();
}

} // namespace

TUniDriverEntry DbfDriverEntry() {
    return {{QStringLiteral("DBF")}, TUniSqlDialect::sdSQLite, TUniPlaceholderStyle::psQuestionNumbered, [] {
                return std::unique_ptr<TUniDriverConnection>(std::make_unique<TDbfConnection>());
            }};
}
