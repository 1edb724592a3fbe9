/*
 * Fills two parallel lists for the column popup, the text to insert and the line to show.
 * FillColumnCompletion resolves the table at the caret and passes it to FillColumnEntries, which
 * gets row ids from the index and reads the values by row id. The caller owns the index and should
 * pass the same one again, because a new index walks the whole schema table on its first request.
 */
#include "Project/Main/workspace/editor/SqlColumnCompletion.h"

#include "Platform/Data/MemTable.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/TableDefUnit.h"

#include <QSet>

namespace {

// The limit is tested with > after an entry is added, so the longest list holds 10001 columns, or
// 10002 entries with the leading "*".
constexpr int kMaxColumnEntries = 10000;

// A missing field reads like a null value, as empty text, so callers need not check for columns
// the schema table lacks.
QString TextAt(TField* f, TRowId row) {
    if (!f)
        return {};
    const QVariant v = f->ValueAt(row);
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Unquoted emp matches a stored EMP; quoted emp matches only emp.
bool NameMatches(const TSqlName& written, const QString& stored) {
    return written.Quoted ? written.Text == stored : written.Text.compare(stored, Qt::CaseInsensitive) == 0;
}

// A cursor of its own over every row: the lists bound to the table keep their order and filter.
struct TAllRows {
    TMemTable Cursor;
    explicit TAllRows(TMemTable& t) { Cursor.CloneCursor(t, true); }
};

} // namespace

// FTable starts as null, so the first request is never fresh.
bool TColumnCompletionIndex::Fresh(TMemTable& inFields) const {
    // The rows the table's cursor sees now against those it saw when the index was built: a
    // schema fetched again or grown changes them; rows replaced one for one are caught when read.
    return FTable == &inFields && inFields.RecordCount() == FViewCount;
}

void TColumnCompletionIndex::Build(TMemTable& inFields) {
    FRows.clear();
    FTable = &inFields;
    ++FBuildCount;
    TAllRows all(inFields);
    // Counted on inFields and not on the clone, because Fresh compares with that same cursor;
    // under a filter the two counts could differ and every request would rebuild.
    FViewCount = inFields.RecordCount();
    TField* name = inFields.FindField(QStringLiteral("TABLE_NAME"));
    if (!name)
        return;
    for (all.Cursor.First(); !all.Cursor.Eof(); all.Cursor.Next()) {
        const TRowId row = all.Cursor.GetBookmark().Row;
        // Emp and EMP share one entry here; Columns tells them apart again when the name is
        // quoted.
        FRows[TextAt(name, row).toCaseFolded()].push_back(row);
    }
}

std::vector<TRowId> TColumnCompletionIndex::Columns(TMemTable& inFields, const TSqlTableRef& inRef) {
    std::vector<TRowId> out;
    if (!inFields.Active() || inRef.IsEmpty())
        return out;
    TField* table = inFields.FindField(QStringLiteral("TABLE_NAME"));
    TField* schema = inFields.FindField(QStringLiteral("TABLE_SCHEMA"));
    TField* catalog = inFields.FindField(QStringLiteral("TABLE_CATALOG"));
    if (!table)
        return out;
    // The first pass uses an index that looks fresh; if one of its rows proves stale, the second
    // pass rebuilds it and reads again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1 || !Fresh(inFields))
            Build(inFields);
        out.clear();
        const auto it = FRows.constFind(inRef.Table.Text.toCaseFolded());
        if (it == FRows.constEnd())
            return out;
        bool stale = false;
        for (TRowId row : *it) {
            // Tested before any value is read, since the row may be gone from the table.
            if (!inFields.BookmarkValid(TBookmark{row})) {
                stale = true;
                break;
            }
            const QString stored = TextAt(table, row);
            if (stored.toCaseFolded() != it.key()) {
                stale = true;
                break;
            }
            if (!NameMatches(inRef.Table, stored))
                continue;
            // A name without a schema takes rows from every schema, so a column name can come back
            // more than once; FillColumnEntries drops the repeats.
            if (!inRef.Schema.Text.isEmpty() && !NameMatches(inRef.Schema, TextAt(schema, row)))
                continue;
            if (!inRef.Catalog.Text.isEmpty() && !NameMatches(inRef.Catalog, TextAt(catalog, row)))
                continue;
            out.push_back(row);
        }
        if (!stale)
            return out;
    }
    return out;
}

// Types without a case get 8, among them ftUnknown, which FillColumnEntries uses when it has no
// mapper.
int ColumnCompletionIcon(TFieldType inType) {
    switch (inType) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftFixedWideChar:
        return 7;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        return 4;
    case TFieldType::ftBoolean:
        return 3;
    case TFieldType::ftFloat:
        return 5;
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        return 6;
    default:
        return 8;
    }
}

QString ColumnCompletionDisplay(int inIcon, const QString& inColumn, bool inJapanese,
                                const QString& inJapaneseName, const QString& inComment) {
    // The kind column stays empty: every entry of this list is a column.
    QString line =
        QStringLiteral("\\I") + QString::number(inIcon) + QStringLiteral("\\\\S0\\  \\T\\\\S1\\ ") + inColumn;
    if (inJapanese)
        line += QStringLiteral(" \\S0\\\\T\\ ") + inJapaneseName + QStringLiteral(" \\T\\ ") + inComment;
    return line;
}

void FillColumnEntries(TMemTable& inFields, TColumnCompletionIndex& ioIndex, const TSqlTableRef& inRef,
                       bool inJapanese, const TColumnTypeMapper& inTypeOf, QStringList& outInsert,
                       QStringList& outDisplay) {
    outInsert.clear();
    outDisplay.clear();
    if (inRef.IsEmpty() || !inFields.Active())
        return;
    const std::vector<TRowId> rows = ioIndex.Columns(inFields, inRef);
    TField* column = inFields.FindField(QStringLiteral("COLUMN_NAME"));
    TField* type = inFields.FindField(QStringLiteral("DATA_TYPE"));
    TField* typeName = inFields.FindField(QStringLiteral("DATA_TYPE_NAME"));
    TField* jpName = inFields.FindField(QStringLiteral("JAPANESE_COLUMN_NAME"));
    TField* comment = inFields.FindField(QStringLiteral("COMMENT"));
    QSet<QString> seen;
    seen.reserve(qsizetype(rows.size()));
    // Type names repeat across columns: each is mapped once.
    QHash<QString, TFieldType> types;
    for (TRowId row : rows) {
        const QString name = TextAt(column, row);
        // The comparison is exact, so Id and ID both stay in the list.
        if (seen.contains(name))
            continue;
        seen.insert(name);
        const QVariant code = type ? type->ValueAt(row) : QVariant();
        const int typeCode = code.isValid() && !code.isNull() ? code.toInt() : -1;
        const QString tn = TextAt(typeName, row);
        // The separator keeps code 1 with name 2x apart from code 12 with name x, which would
        // otherwise both join to 12x.
        const QString key = QString::number(typeCode) + u'\x1f' + tn;
        auto t = types.constFind(key);
        if (t == types.constEnd())
            t = types.insert(key, inTypeOf ? inTypeOf(typeCode, tn) : TFieldType::ftUnknown);
        QString remark = inJapanese ? TextAt(comment, row) : QString();
        // Line breaks become spaces to keep the entry on one line; CR LF turns into two spaces.
        remark.replace(u'\n', u' ').replace(u'\r', u' ');
        outInsert << name;
        outDisplay << ColumnCompletionDisplay(ColumnCompletionIcon(*t), name, inJapanese,
                                              inJapanese ? TextAt(jpName, row) : QString(), remark);
        if (outInsert.size() > kMaxColumnEntries)
            break;
    }
    if (!outInsert.isEmpty()) {
        // Added last, so an empty list still means that no column was found, which
        // FillColumnCompletion relies on for its fallback.
        outInsert.prepend(QStringLiteral("*"));
        outDisplay.prepend(QStringLiteral("<ALL>"));
    }
}

void FillColumnCompletion(TCustomConnectionMod* inMod, TColumnCompletionIndex& ioIndex, const QString& inText,
                          int inCaretPos, QStringList& outInsert, QStringList& outDisplay) {
    outInsert.clear();
    outDisplay.clear();
    if (!inMod)
        return;
    FillColumnEntries(
        inMod->FieldSchemaClt(), ioIndex, ResolveCompletionTable(inText, inCaretPos),
        inMod->TableDef().JapaneseModeEnabled(),
        [inMod](int code, const QString& name) { return inMod->TypeToFieldType(code, name, 0, 0, false); },
        outInsert, outDisplay);
    if (outInsert.isEmpty()) {
        outInsert = inMod->AsistList();
        outDisplay = inMod->AsistDisplay();
    }
}
