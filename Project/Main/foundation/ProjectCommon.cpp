/*
 * Maps schema field names to Japanese captions and fills a memory table from a delimited text
 * file. A load runs in one direction: the file is parsed whole into the reader, the first row
 * decides the fields, the table is created from those definitions, and the rows are then copied
 * across by position. Table, reader and result values are reset at the start of a load, so they
 * describe the latest call alone.
 */
#include "Project/Main/foundation/ProjectCommon.h"

#include "Project/Main/foundation/MessageDialogs.h"

#include "Platform/Data/MemTable.h"

#include <QFileInfo>

// ---- schema captions ----

const std::vector<std::pair<QString, QString>>& SchemaCaptions() {
    // Names must be entered in upper case: SchemaCaption upper-cases only the name it is asked for
    // and then compares exactly, so an entry with a small letter would never be found.
    static const std::vector<std::pair<QString, QString>> captions = {
        {QStringLiteral("TABLE_CATALOG"), QStringLiteral("カタログ名")},
        {QStringLiteral("TABLE_SCHEMA"), QStringLiteral("スキーマ名")},
        {QStringLiteral("TABLE_NAME"), QStringLiteral("物理テーブル名")},
        {QStringLiteral("JAPANESE_TABLE_NAME"), QStringLiteral("日本語テーブル名")},
        {QStringLiteral("COLUMN_NAME"), QStringLiteral("物理名")},
        {QStringLiteral("JAPANESE_COLUMN_NAME"), QStringLiteral("日本語名")},
        {QStringLiteral("WHEREOPERATION"), QStringLiteral("条件")},
        {QStringLiteral("WHEREVALUE"), QStringLiteral("抽出値")},
        {QStringLiteral("WHERECHECK"), QStringLiteral("抽出")},
        {QStringLiteral("VISIBLE"), QStringLiteral("表示")},
        {QStringLiteral("ORDERVALUE"), QStringLiteral("順序")},
        {QStringLiteral("ORDERKIND"), QStringLiteral("昇降")},
        {QStringLiteral("DATA_TYPE_NAME"), QStringLiteral("データ型")},
        {QStringLiteral("SIZE"), QStringLiteral("ｻｲｽﾞ")},
        {QStringLiteral("IS_FIXEDCHAR"), QStringLiteral("固定長")},
        {QStringLiteral("IS_NULLABLE"), QStringLiteral("必須")},
        {QStringLiteral("DEFAULT_VALUE"), QStringLiteral("ﾃﾞﾌｫﾙﾄ")},
        {QStringLiteral("COMMENT"), QStringLiteral("備考")},
        {QStringLiteral("INDEX_NAME"), QStringLiteral("インデックス名")},
        {QStringLiteral("IS_PRIMARY"), QStringLiteral("ﾌﾟﾗｲﾏﾘｷｰ")},
        {QStringLiteral("IS_UNIQUE"), QStringLiteral("ﾕﾆｰｸ")},
        {QStringLiteral("SORT_ORDER"), QStringLiteral("ｿｰﾄ")},
    };
    return captions;
}

QString SchemaCaption(const QString& fieldName) {
    const QString upper = fieldName.toUpper();
    for (const auto& [name, caption] : SchemaCaptions())
        if (name == upper)
            return caption;
    return QString();
}

void SetSchemaDisplayLabels(TDataSet& DataSet) {
    for (int i = 0; i < DataSet.FieldDefs().Count(); ++i) {
        TFieldDef& def = DataSet.FieldDefs()[i];
        const QString caption = SchemaCaption(def.Name);
        if (!caption.isEmpty())
            def.DisplayLabel = caption;
    }
    for (TField* field : DataSet.Fields()) {
        const QString caption = SchemaCaption(field->FieldName());
        if (!caption.isEmpty())
            field->SetDisplayLabel(caption);
    }
}

// ---- CSV into a memory table ----

namespace {

TQuoteCharSet QuoteCharsOf(int quoteKind) {
    switch (quoteKind) {
    case 0:
        return TQuoteCharSet{u'\0'};
    case 1:
        return TQuoteCharSet{u'\''};
    case 3:
        return TQuoteCharSet{u'\'', u'"'};
    default:
        return TQuoteCharSet{u'"'};
    }
}

QString NoHeaderName(int column) {
    return QStringLiteral("列") + QString::number(column);
}

} // namespace

QStringList TCsvTableLoader::FieldNames(const TCSVRow& firstRow, bool noHeader) {
    // The names are checked against definitions, so "taken" means what the data layer would
    // take as the same field.
    TFieldDefs taken;
    taken.Add(CsvRowNoFieldName, TFieldType::ftInteger);
    QStringList names;
    for (int i = 0; i < firstRow.size(); ++i) {
        QString base = noHeader ? QString() : firstRow[i].trimmed();
        if (base.isEmpty())
            base = NoHeaderName(i);
        QString name = base;
        // Each try starts again from base, so suffixes do not pile up within one heading. Headings
        // "A", "a", "A_2" give "A", "a_2" and "A_2_2": the third clashes with the second's
        // generated name. Generated names pass the same test, so "列1" followed by a blank heading
        // gives "列1" and "列1_2".
        for (int n = 2; taken.IndexOf(name) >= 0; ++n)
            name = base + QLatin1Char('_') + QString::number(n);
        taken.Add(name, TFieldType::ftWideString);
        names << name;
    }
    return names;
}

bool TCsvTableLoader::Load(const QString& FileName, const TCsvLoadOptions& Options) {
    FUneven = false;
    FLoadedRows = 0;
    FMemData.Close();
    FMemData.FieldDefs().Clear();
    FReader.Clear();

    if (!QFileInfo::exists(FileName)) {
        MyMessageDlg(CsvNoFileMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return false;
    }
    FReader.SetMaxFieldCount(Options.MaxFieldCount);
    FReader.SetQuoteChar(QuoteCharsOf(Options.QuoteKind));
    FReader.SetDelimiter(Options.DelimiterKind == 1 ? QChar(u'\t') : QChar(u','));
    try {
        FReader.LoadFromFile(FileName, Options.Encoding);
    } catch (...) {
        // Drops the rows parsed before the error and passes the same exception on. No field has
        // been defined yet, so the table needs no undoing.
        FReader.Clear();
        throw;
    }
    // A file with nothing but a heading row has a count of 1 and passes; it yields a table with
    // fields and no records.
    if (FReader.Count() == 0) {
        MyMessageDlg(CsvEmptyMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return false;
    }

    const TCSVRow firstRow = FReader.Rows(0);
    const int columns = int(firstRow.size());
    const QStringList names = FieldNames(firstRow, Options.NoHeader);
    // Added first so that it is field 0, which puts file column c in field c + 1 below.
    TFieldDef& rowNo = FMemData.FieldDefs().Add(CsvRowNoFieldName, TFieldType::ftInteger);
    rowNo.DisplayLabel = QStringLiteral("No");
    rowNo.ReadOnly = true;
    for (int i = 0; i < columns; ++i) {
        TFieldDef& def = FMemData.FieldDefs().Add(names[i], TFieldType::ftWideString, Options.FieldSize);
        const QString heading = Options.NoHeader ? QString() : firstRow[i].trimmed();
        def.DisplayLabel = heading.isEmpty() ? names[i] : heading;
        // The function gets the final unique name ("NAME_2" for a second "NAME"), and its result
        // replaces the heading even when it is empty.
        if (Options.CaptionFunc)
            def.DisplayLabel = Options.CaptionFunc(names[i]);
    }
    FMemData.CreateDataSet();

    const int firstData = Options.NoHeader ? 0 : 1;
    int last = FReader.Count();
    // With a header and 30 rows in the file, a preview has firstData 1 and last min(30, 11) = 11,
    // so rows 1 to 10 are loaded.
    if (!Options.LoadAll)
        last = std::min(last, firstData + PreviewRows);

    FMemData.DisableControls();
    // The row number is the table's to keep, so only the loader writes it.
    TField* rowNoField = FMemData.Fields()[0];
    rowNoField->SetReadOnly(false);
    try {
        for (int r = firstData; r < last; ++r) {
            const TCSVRow row = FReader.Rows(r);
            // Only rows that are loaded are compared: in a preview, a row of another length beyond
            // the limit leaves FUneven false.
            if (row.size() != columns)
                FUneven = true;
            FMemData.Append();
            rowNoField->SetAsInteger(r - firstData + 1);
            const int n = std::min(int(row.size()), columns);
            for (int c = 0; c < n; ++c)
                FMemData.Fields()[c + 1]->SetAsString(row[c]);
            FMemData.Post();
            ++FLoadedRows;
        }
    } catch (const std::exception& e) {
        // The rows posted so far stay; the one that failed goes.
        ShowExceptionMessage(e);
        // Cancel can fail as well; catching that here lets the read-only flag and the observers
        // still be restored.
        try {
            if (FMemData.State() == TDataSetState::dsInsert || FMemData.State() == TDataSetState::dsEdit)
                FMemData.Cancel();
        } catch (const std::exception& cancelError) {
            ShowExceptionMessage(cancelError);
        }
    }
    rowNoField->SetReadOnly(true);
    // The file's rows are where the user's editing starts, not changes of the user's: a grid
    // would otherwise paint every loaded row as changed.
    if (FMemData.ChangeCount() > 0)
        FMemData.MergeChangeLog();
    FMemData.First();
    FMemData.EnableControls();
    // True also after a row failed; LoadedRows() then tells how many were kept.
    return true;
}
