#pragma once
// LoadCsvToGrid: shows a delimited text file in a banded view bound to a memory table, for the
// CSV editor and the bulk insert's preview.
//
// Contract:
// - The file is read into MemData as TCsvTableLoader::Load says (Project/Main/foundation/
//   ProjectCommon.h: field names, row numbers, preview rows, messages, errors). The view is not
//   bound here: it shows MemData through the controller its owner gave it.
// - Around the load: the hourglass cursor, the view's columns removed first and its updates
//   suspended until the columns are made (both restored however the load ends, a read error
//   reaching the caller included).
// - When the table was filled: one column per field, the row-number column in band 0 with
//   RowNoStyle (when given) as its cell style, the others in band 1 (bands are added up to two);
//   captions are the fields' display labels. OnLoaded then gets the reader (its rows and quoted
//   lists). After the updates resume, an uneven load shows CsvUnevenMessage (information, OK),
//   and the columns are sized to their content over at most 100 records.
// - Returns whether the table was filled.
#include "Project/Main/foundation/ProjectCommon.h"

#include "Platform/Ui/StyleRepository.h"

#include <functional>

class TGridBandedTableView;
class TMemTable;

using TCsvLoadedEvent = std::function<void(TCSVReader& reader)>;

inline constexpr int CsvBestFitRows = 100;

bool LoadCsvToGrid(TGridBandedTableView* View, TMemTable& MemData, const QString& FileName,
                   const TEncoding& Encoding, bool NoHeader, int MaxFieldCount, int QuoteKind,
                   int DelimiterKind, int FieldSize,
                   const std::function<QString(const QString& fieldName)>& CaptionFunc,
                   const TStyle* RowNoStyle, bool LoadAll, const TCsvLoadedEvent& OnLoaded);
