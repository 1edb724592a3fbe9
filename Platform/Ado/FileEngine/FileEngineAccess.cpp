// Access files (.mdb, .accdb) read with mdbtools' libmdb: every user table with its rows.
#include "Platform/Ado/FileEngine/FileEngineInternal.h"
#include "Platform/Core/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cstring>
#include <mdbtools.h>

namespace FileEngine {

namespace {

// Every bound value gets a buffer of this size; a longer memo is refused instead of cut short.
constexpr size_t kBindBytes = size_t(256) * 1024;
// An OLE object larger than this is refused: its pages are followed only this far.
constexpr size_t kMaxOleBytes = size_t(64) * 1024 * 1024;

// Owns an open libmdb handle and closes it when the scope ends, also when Fail throws halfway
// through a load. A copy would close the same handle twice, so keep one per open file and pass on
// only the raw H.
struct THandle {
    MdbHandle* H = nullptr;
    ~THandle() {
        if (H)
            mdb_close(H);
    }
};

// Owns a table definition read from the catalog. It lives in LoadTable for one table, so it is
// freed before the handle that LoadAccessFile holds until the last table is done.
struct TTableDef {
    MdbTableDef* T = nullptr;
    ~TTableDef() {
        if (T)
            mdb_free_tabledef(T);
    }
};

// Maps a libmdb column type to the declared SQLite type and the driver's field type. ValueOf
// switches on the same col_type, so a type added or changed here needs the matching value there.
TColumn DeclOf(const MdbHandle* mdb, const MdbColumn* col, const QString& name) {
    switch (col->col_type) {
    case MDB_BOOL:
        return {name, QStringLiteral("BOOLEAN"), TUniDataType::dtBoolean};
    case MDB_BYTE:
        return {name, QStringLiteral("TINYINT"), TUniDataType::dtLargeInt};
    case MDB_INT:
        return {name, QStringLiteral("SMALLINT"), TUniDataType::dtLargeInt};
    case MDB_LONGINT:
    case MDB_COMPLEX:
        return {name, QStringLiteral("INTEGER"), TUniDataType::dtLargeInt};
    case MDB_MONEY:
        return {name, QStringLiteral("CURRENCY"), TUniDataType::dtNumeric};
    case MDB_FLOAT:
        return {name, QStringLiteral("REAL"), TUniDataType::dtFloat};
    case MDB_DOUBLE:
        return {name, QStringLiteral("DOUBLE"), TUniDataType::dtFloat};
    case MDB_DATETIME:
        return {name, QStringLiteral("DATETIME"), TUniDataType::dtDateTime};
    case MDB_TEXT: {
        // Jet 4 and later keep text as UTF-16: the size is in bytes.
        const int chars = mdb->f->jet_version == MDB_VER_JET3 ? col->col_size : col->col_size / 2;
        // A text column of 100 bytes is VARCHAR(50) in a Jet 4 file and VARCHAR(100) in a Jet 3
        // file. A size that gives no characters falls back to kTextWidth.
        return {name, QStringLiteral("VARCHAR(%1)").arg(chars > 0 ? chars : kTextWidth),
                TUniDataType::dtString};
    }
    case MDB_MEMO:
        return {name, QStringLiteral("TEXT"), TUniDataType::dtMemo};
    case MDB_REPID:
        return {name, QStringLiteral("GUID"), TUniDataType::dtGuid};
    case MDB_NUMERIC:
        return {name, QStringLiteral("NUMERIC(%1,%2)").arg(col->col_prec).arg(col->col_scale),
                TUniDataType::dtNumeric};
    default: // binary, OLE objects and types of no other kind
        return {name, QStringLiteral("BLOB"), TUniDataType::dtBlob};
    }
}

// The 8 bytes of a fixed column as the row page holds them, when they lie inside the page.
bool RawDouble(const MdbHandle* mdb, const MdbColumn* col, double& value) {
    // The offset and length come from the row in the file, so they are checked against the page
    // buffer before the copy. On false the caller uses the text form of the value.
    if (col->cur_value_len != 8 || col->cur_value_start < 0 || col->cur_value_start + 8 > MDB_PGSIZE)
        return false;
    unsigned char b[8];
    std::memcpy(b, mdb->pg_buf + col->cur_value_start, 8);
    // The file holds the double low byte first. Shifting from b[7] down to b[0] builds the same
    // bits whatever the byte order of the machine.
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | b[i];
    std::memcpy(&value, &bits, 8);
    return true;
}

// Turns what mdb_fetch_row left for one column into a value. bound holds the value as libmdb wrote
// it, while doubles and date-times are read from the row's page when they can be. Both belong to
// the current row, so this must run before the next fetch.
TUniValue ValueOf(MdbHandle* mdb, MdbColumn* col, const char* bound, int length, const QString& where) {
    const int type = col->col_type;
    // Tested before the length, so a boolean is never NULL: no text gives false. The '1' depends
    // on mdb_set_boolean_fmt_numbers being called on the handle.
    if (type == MDB_BOOL)
        return TUniValue::FromBool(length > 0 && bound[0] == '1');
    if (length <= 0)
        return {}; // NULL (and a zero-length text, which mdbtools cannot tell from NULL)
    const QByteArray text(bound, length);
    // The caller caps length at kBindBytes - 1, so a memo that reaches the cap may have been
    // longer in the file.
    if (type == MDB_MEMO && size_t(length) + 1 >= kBindBytes)
        Fail(QStringLiteral("%1: メモの値が長すぎます（%2 バイトまで読めます）。")
                 .arg(where)
                 .arg(kBindBytes - 1));
    bool ok = false;
    switch (type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX: {
        const qlonglong v = text.trimmed().toLongLong(&ok);
        return ok ? TUniValue::FromInt(v) : TUniValue();
    }
    case MDB_FLOAT:
    case MDB_DOUBLE: {
        double d;
        // The stored bytes give the double exactly; the text is only the fallback. An MDB_FLOAT
        // value always goes through its text, as RawDouble takes 8-byte values only.
        if (type == MDB_DOUBLE && RawDouble(mdb, col, d))
            return TUniValue::FromFloat(d);
        d = text.trimmed().toDouble(&ok);
        return ok ? TUniValue::FromFloat(d) : TUniValue();
    }
    case MDB_DATETIME: {
        double d;
        // The fallback text has the form LoadAccessFile sets with mdb_set_date_fmt. Keep that form
        // one that ParseDateTime reads, or these values become NULL.
        if (!RawDouble(mdb, col, d)) {
            TExactDateTime t;
            return ParseDateTime(QString::fromUtf8(text), t) ? TUniValue::FromExact(t, TExactKind::ekDateTime)
                                                             : TUniValue();
        }
        // The file keeps a date-time as a TDateTime; its double is a hair off the millisecond.
        TExactDateTime e = ExactFromDateTime(d, TExactKind::ekDateTime);
        // Micros ending in 999999 move up to the next whole second instead of showing as .999 of
        // the one before.
        e.Micros = RoundToMillisecond(e.Micros);
        return TUniValue::FromExact(e, TExactKind::ekDateTime);
    }
    case MDB_MONEY:
    case MDB_NUMERIC:
        // The decimal text is passed on as it is, so these values do not go through a double here.
        return TUniValue::FromDecimal(QString::fromLatin1(text.trimmed()));
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_REPID:
        return TUniValue::FromText(QString::fromUtf8(text));
    case MDB_OLE: {
        // The bound bytes are the object's header; its data follows page by page.
        if (length < 12)
            return {};
        char header[12];
        // The header is copied first because the chunks are written into the column's bound
        // buffer, the one bound points at, and mdb_ole_read_next still needs the header.
        std::memcpy(header, bound, 12);
        QByteArray data;
        size_t n = mdb_ole_read(mdb, col, header, kBindBytes);
        while (n > 0) {
            // Checked before each append, so data never grows past kMaxOleBytes, even if the chain
            // of pages does not end.
            if (size_t(data.size()) + n > kMaxOleBytes)
                Fail(QStringLiteral("%1: OLE オブジェクトが大きすぎます（%2 バイトまで読めます）。")
                         .arg(where)
                         .arg(kMaxOleBytes));
            data.append(static_cast<const char*>(col->bind_ptr), qsizetype(std::min(n, kBindBytes)));
            n = mdb_ole_read_next(mdb, col, header);
        }
        return TUniValue::FromBytes(data);
    }
    default:
        return TUniValue::FromBytes(text);
    }
}

// Reads the definition, binds one buffer to each column, then lets WriteTable pull the rows
// through the lambda, one mdb_fetch_row a call. When Fail throws, def still frees the definition.
void LoadTable(TUniConnection& c, MdbHandle* mdb, MdbCatalogEntry* entry, const QString& path) {
    const QString table = QString::fromUtf8(entry->object_name);
    TTableDef def;
    def.T = mdb_read_table(entry);
    if (!def.T)
        Fail(QStringLiteral("Access ファイル「%1」のテーブル「%2」を読めません。").arg(path, table));
    if (!mdb_read_columns(def.T) || def.T->num_cols == 0)
        Fail(QStringLiteral("Access ファイル「%1」のテーブル「%2」の列を読めません。").arg(path, table));
    // More than 255 columns is an error here, unlike in text files, where the columns beyond are
    // dropped.
    if (def.T->num_cols > unsigned(kMaxColumns))
        Fail(QStringLiteral("Access ファイル「%1」のテーブル「%2」の列が多すぎます。").arg(path, table));
    const int count = int(def.T->num_cols);
    QStringList headings;
    // These pointers belong to def.T and are valid only as long as def lives.
    std::vector<MdbColumn*> cols;
    for (int i = 0; i < count; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def.T->columns, guint(i)));
        cols.push_back(col);
        headings << QString::fromUtf8(col->name);
    }
    const QStringList names = ColumnNames(headings, count);
    std::vector<TColumn> decls;
    for (int i = 0; i < count; ++i)
        decls.push_back(DeclOf(mdb, cols[size_t(i)], names[i]));
    // Both vectors get their full size before any binding, because libmdb keeps the addresses and
    // writes through them at every fetch. Resizing them or sharing a buffer later would leave
    // those addresses wrong.
    std::vector<QByteArray> buffers(static_cast<size_t>(count));
    std::vector<int> lengths(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        // The size must match the one given to mdb_set_bind_size. A table of 255 columns takes
        // almost 64 MiB of buffers.
        buffers[size_t(i)] = QByteArray(qsizetype(kBindBytes), '\0');
        // libmdb counts columns from 1.
        mdb_bind_column(def.T, i + 1, buffers[size_t(i)].data(), &lengths[size_t(i)]);
    }
    mdb_rewind_table(def.T);
    WriteTable(c, table, decls, [&](std::vector<TUniValue>& row) {
        if (!mdb_fetch_row(def.T))
            return false;
        for (int i = 0; i < count; ++i)
            row[size_t(i)] = ValueOf(
                mdb, cols[size_t(i)], buffers[size_t(i)].constData(),
                std::min(lengths[size_t(i)], int(kBindBytes) - 1),
                QStringLiteral("Access ファイル「%1」のテーブル「%2」の列「%3」").arg(path, table, names[i]));
        return true;
    });
}

} // namespace

// Tests the file before libmdb sees it: it exists, is a regular file, is within the size cap and
// carries a database name in its header. Then each user table is loaded in catalog order.
void LoadAccessFile(TUniConnection& c, const TFileEngineSource& source) {
    const QString path = source.DataSource;
    const QFileInfo info(path);
    if (!info.exists())
        Fail(QStringLiteral("Access ファイル「%1」が見つかりません。").arg(path));
    QByteArray head;
    qint64 size = 0;
    try {
        head = ReadRegularFileHead(path, 32, &size);
    } catch (const Exception& e) {
        Fail(QStringLiteral("Access ファイル「%1」を読めません。%2").arg(path, e.Message()));
    }
    if (size > kMaxFileBytes)
        Fail(QStringLiteral("Access ファイル「%1」が大きすぎます（%2 バイトまで読めます）。")
                 .arg(path)
                 .arg(kMaxFileBytes));
    // Every Jet and ACE database starts with its page header and one of these two names.
    if (head.size() < 19 || (head.mid(4, 15) != "Standard Jet DB" && head.mid(4, 15) != "Standard ACE DB"))
        Fail(QStringLiteral("「%1」は Access のデータベース ファイル（.mdb / .accdb）ではありません。")
                 .arg(path));
    THandle mdb;
    mdb.H = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb.H)
        Fail(QStringLiteral("Access ファイル「%1」を開けません（壊れているか、暗号化されています）。")
                 .arg(path));
    // These settings belong to the handle and must precede LoadTable: the bind size is the length
    // of its buffers, and ValueOf relies on the date and boolean forms.
    mdb_set_bind_size(mdb.H, kBindBytes);
    mdb_set_date_fmt(mdb.H, "%Y-%m-%d %H:%M:%S");
    mdb_set_boolean_fmt_numbers(mdb.H);
    if (!mdb_read_catalog(mdb.H, MDB_TABLE))
        Fail(QStringLiteral(
                 "Access ファイル「%1」のテーブルの一覧を読めません（壊れているか、暗号化されています）。")
                 .arg(path));
    // SQLite takes two names that differ only in case as one table, so the clash is found here,
    // where the message can name the file.
    QSet<QString> taken;
    for (unsigned i = 0; i < mdb.H->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb.H->catalog, i));
        if (!mdb_is_user_table(entry))
            continue;
        const QString name = QString::fromUtf8(entry->object_name);
        if (taken.contains(name.toCaseFolded()))
            Fail(QStringLiteral("Access ファイル「%1」にはテーブル「%2」が二つあります。").arg(path, name));
        taken.insert(name.toCaseFolded());
        try {
            LoadTable(c, mdb.H, entry, path);
        } catch (const EFileEngineError&) {
            // Such an error already names the file. Other exceptions do not, so they are wrapped
            // below with the file and the table.
            throw;
        } catch (const Exception& e) {
            Fail(QStringLiteral("Access ファイル「%1」のテーブル「%2」を読み込めません。%3")
                     .arg(path, name, e.Message()));
        }
    }
}

} // namespace FileEngine
