#pragma once
// Shared operations of the tool windows that need no window system: the Japanese captions of
// schema columns, and the reading of a delimited text file into a memory table for a grid (the
// grid side is LoadCsvToGrid of ui/CsvToGrid.h).
//
// Contract (schema captions):
// - SchemaCaptions() is the fixed table of upper-case field names and their captions.
// - SetSchemaDisplayLabels gives every field whose upper-cased name is in the table that caption
//   as its display label, on the open fields and on the field definitions (so the labels survive
//   a reopen); other fields are left as they are.
//
// Contract (TCsvTableLoader::Load):
// - The table is closed and its field definitions removed first, whatever follows.
// - A missing file shows "指定されたファイルはありません。" (error, OK), a file without rows
//   "データが空です。" (error, OK); both return false with the table closed and no fields.
// - Reading: the reader's MaxFieldCount; quote characters by QuoteKind (0 none: only the
//   character code 0, 1 the single quote, 2 the double quote, 3 both, other values the double
//   quote); delimiter by DelimiterKind (1 TAB, anything else ","); the file in Encoding. A read
//   error (a row with too many fields, undecodable bytes, a file that cannot be read) reaches the
//   caller with the table closed and no fields: a file read only in part is never shown as if it
//   were whole.
// - Fields: RowNoFieldName (integer, display label "No", read-only), then one wide-string field
//   of FieldSize characters per field of the first row. Names without a header row: "列" and the
//   0-based column number. With a header row: the trimmed heading. Field names must be distinct
//   (compared as the data layer compares them, without regard to ASCII case) and non-empty, so:
//   a blank heading takes the name the column would have without a header ("列2" for the third);
//   a heading whose name is already taken (by an earlier column or the row-number field) gets
//   "_2", "_3", ... appended, the first number that gives a free name ("NAME", "NAME_2"). The
//   display label stays the file's heading, trimmed ("NAME" for both); a blank heading shows its
//   generated name. CaptionFunc, when given, then sets every string field's display label from
//   its field name.
// - Rows: every data row with LoadAll, else at most PreviewRows; each is appended with its row
//   number (from 1) and its fields by position. A row longer than the first row loses its surplus,
//   a shorter one leaves the rest NULL; either marks the load Uneven. An error while appending or
//   posting a row is shown (ShowExceptionMessage) and ends the loading: the rows posted before it
//   stay. The table's observers are silenced during the load and hear one change at its end; the
//   table is left on its first record.
// - Load returns true when the table was filled (possibly with no data rows); Reader() holds the
//   file's rows until the loader is destroyed or loads again.
#include "Project/Main/foundation/CSVReader.h"

#include "Platform/Text/Encoding.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class TDataSet;
class TMemTable;

const std::vector<std::pair<QString, QString>>& SchemaCaptions();
// The caption of a schema field name (any case); empty when the table has none.
QString SchemaCaption(const QString& fieldName);
void SetSchemaDisplayLabels(TDataSet& DataSet);

inline const QString CsvRowNoFieldName = QStringLiteral("RowHeadNo_Orvanta");
inline const QString CsvNoFileMessage = QStringLiteral("指定されたファイルはありません。");
inline const QString CsvEmptyMessage = QStringLiteral("データが空です。");
inline const QString CsvUnevenMessage = QStringLiteral("先頭行とカラム数が異なるレコードがありました。");

struct TCsvLoadOptions {
    TEncoding Encoding; // null: a byte-order mark decides, else ANSI
    bool NoHeader = false;
    int MaxFieldCount = 256;
    int QuoteKind = 2;
    int DelimiterKind = 0;
    int FieldSize = 255;
    // The display label of a string field, from its field name.
    std::function<QString(const QString& fieldName)> CaptionFunc;
    bool LoadAll = false;
};

class TCsvTableLoader {
public:
    static constexpr int PreviewRows = 10;

    // Not owned; outlives the loader.
    explicit TCsvTableLoader(TMemTable& MemData) : FMemData(MemData) {}

    bool Load(const QString& FileName, const TCsvLoadOptions& Options);

    TCSVReader& Reader() { return FReader; }
    bool Uneven() const { return FUneven; }
    // Data rows appended to the table.
    int LoadedRows() const { return FLoadedRows; }

    // The field names for a first row (exposed for the rule's own tests).
    static QStringList FieldNames(const TCSVRow& firstRow, bool noHeader);

private:
    TMemTable& FMemData;
    TCSVReader FReader;
    bool FUneven = false;
    int FLoadedRows = 0;
};
