#pragma once
// Delimited text export of a grid view: one header line of the visible columns' captions, then one
// line per record.
//
// Contract:
// - ExportExecute does nothing without a FileName, and TcxGridCsvExport nothing without a grid
//   (SetGrid); a view without a visible column writes no file.
// - Cells: with UseText (the default) the text the view's records give (TGridExportSource); without
//   it, numeric and date-time fields give their value as text, other fields their export text.
// - Quoting: a QuoteChar other than QChar() encloses every header and data cell and doubles each
//   quote character inside; QChar() quotes nothing, whatever a cell holds.
// - The file is in Encoding (null: the ANSI code page), its byte-order mark first when it has one,
//   every line ending with CR LF. Lines are encoded and written in blocks as they are made, so
//   memory stays bounded; where every cell comes from a stored column, other threads make the
//   lines of a few thousand records at a time, written in the records' order. The file replaces
//   the old one only when it is complete on disk (TAtomicFileWriter).
// - With UseText the date settings are the program's start-up copy while the rows are written.
// - An error while collecting rows is shown in a message box that says the file holds the lines
//   collected before it and is incomplete; those lines are still saved. Characters the encoding
//   cannot hold are written as its substitute and a message says how many. Errors while writing
//   the file (a full disk) reach the caller, and the old file stays as it was.
#include "Platform/Text/Encoding.h"
#include "Project/Tools/ExportCommon.h"

#include <QChar>
#include <QString>
#include <functional>

class TCustomCsvExport {
public:
    TCustomCsvExport();
    virtual ~TCustomCsvExport();
    TCustomCsvExport(const TCustomCsvExport&) = delete;
    TCustomCsvExport& operator=(const TCustomCsvExport&) = delete;

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& v) { FFileName = v; }
    QChar QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(QChar v) { FQuoteChar = v; }
    QChar FieldTermiNator() const { return FFieldTermiNator; }
    void SetFieldTermiNator(QChar v) { FFieldTermiNator = v; }
    const TEncoding& Encoding() const { return FEncoding; }
    void SetEncoding(const TEncoding& v) { FEncoding = v; }

    void ExportExecute();

    // Called with the number of records written so far, every few thousand records and at the end.
    std::function<void(qint64 records)> OnProgress;

protected:
    virtual void DoExportExecute() = 0;

    QString FFileName;
    bool FDecimal;
    bool FUseText = true;
    QChar FQuoteChar = QChar(u'"');
    QChar FFieldTermiNator = QChar(u',');
    TEncoding FEncoding;
};

class TcxGridCsvExport : public TCustomCsvExport {
public:
    // Both not owned; they must outlive ExportExecute. nullptr: no grid.
    void SetGrid(const TGridColumnSet* columns, const TGridDataController* controller) {
        FColumns = columns;
        FController = controller;
    }
    bool UseText() const { return FUseText; }
    void SetUseText(bool v) { FUseText = v; }
    bool Decimal() const { return FDecimal; }
    void SetDecimal(bool v) { FDecimal = v; }
    // Records written by the last ExportExecute.
    qint64 RecordCount() const { return FRecordCount; }

protected:
    void DoExportExecute() override;

private:
    const TGridColumnSet* FColumns = nullptr;
    const TGridDataController* FController = nullptr;
    qint64 FRecordCount = 0;
};

// True exactly when the system's currency-decimals setting is 2 (the default of Decimal).
bool SystemCurrencyDecimalsIsTwo();
