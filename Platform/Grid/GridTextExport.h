#pragma once
// Text export (CSV, TSV and the like) of what a grid view shows.
//
// Contract:
// - Rows in the controller's order and filter; the visible columns of the column set in display
//   order; each cell's display text (NULL: empty). A column bound to no field of the model
//   writes empty cells.
// - A value is quoted when it holds the separator, the quote character, a carriage return or a
//   line feed (or always, with QuoteAlways); embedded quote characters are doubled. Without a
//   quote character nothing is quoted (the caller asked for raw text).
// - The header line holds the columns' captions (the column name when the caption is empty),
//   quoted by the same rule.
// - ExpandGroups: every group of a grouped view is written expanded, each group row as a caption
//   line (one value: "caption: value (count)") before its rows; off: the data rows alone.
// - The text is written in the code page given (0: the ANSI code page, UTF-8 without a mark),
//   with the encoding's byte-order mark when it has one; lines end with LineEnd (CRLF unless
//   told otherwise), the last line included.
// - Returns false when the device refused the bytes (a full disk, a closed device); the device's
//   errorString says why. An unknown code page raises EEncodingError before anything is written.
#include "Platform/Grid/GridColumnSet.h"
#include "Platform/Grid/GridDataController.h"

#include <QChar>
#include <QIODevice>
#include <QString>

struct TGridTextExportOptions {
    QChar Separator = u',';
    QChar Quote = u'"'; // QChar(): no quoting
    bool QuoteAlways = false;
    bool HeaderLine = true;
    int CodePage = 0;
    QString LineEnd = QStringLiteral("\r\n");
    bool ExpandGroups = true;
};

// One value as the export writes it (quoted and doubled as the options say).
QString GridTextField(const QString& value, const TGridTextExportOptions& options);

bool ExportGridText(const TGridColumnSet& columns, const TGridDataController& controller, QIODevice& device,
                    const TGridTextExportOptions& options = TGridTextExportOptions());
