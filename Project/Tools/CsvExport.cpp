#include "Project/Tools/CsvExport.h"

#include "Platform/Core/DialogService.h"
#include "Platform/Core/Exception.h"
#include "Platform/Core/SafeFile.h"
#include "Platform/Data/FieldTypes.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <exception>

bool SystemCurrencyDecimalsIsTwo() {
    // The program's locale is the Japanese one, whose currency has no decimals; a system locale
    // whose currency shows two decimals says so in its currency text.
    const QString text = QLocale::system().toCurrencyString(1.0);
    const int point = text.lastIndexOf(QLocale::system().decimalPoint());
    if (point < 0)
        return false;
    int digits = 0;
    for (int i = point + 1; i < text.size() && text.at(i).isDigit(); ++i)
        ++digits;
    return digits == 2;
}

TCustomCsvExport::TCustomCsvExport() : FDecimal(SystemCurrencyDecimalsIsTwo()) {}

TCustomCsvExport::~TCustomCsvExport() = default;

void TCustomCsvExport::ExportExecute() {
    if (FFileName.isEmpty())
        return;
    DoExportExecute();
}

namespace {

// The hourglass for the length of an export, where there is a screen to show it on.
class TCsvWaitCursor {
public:
    TCsvWaitCursor() : FOn(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (FOn)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~TCsvWaitCursor() {
        if (FOn)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool FOn;
};

// Encodes finished lines in blocks and hands them to the file.
class TEncodedSink {
public:
    TEncodedSink(TAtomicFileWriter& file, const TEncoding& encoding) : FFile(file), FEncoding(encoding) {}
    void Line(const QString& line) {
        FPending += line;
        FPending += QLatin1String("\r\n");
        if (FPending.size() >= BlockChars)
            Flush();
    }
    void Flush() {
        if (FPending.isEmpty())
            return;
        TEncodeReport report;
        const QByteArray bytes = FEncoding.Encode(FPending, &report);
        FUnmappable += report.UnmappableCount;
        FPending.clear();
        FFile.Write(bytes);
    }
    qsizetype Unmappable() const { return FUnmappable; }

private:
    static constexpr qsizetype BlockChars = 1 << 17;
    TAtomicFileWriter& FFile;
    TEncoding FEncoding;
    QString FPending;
    qsizetype FUnmappable = 0;
};

void AppendCell(QString& line, const QString& value, QChar quote) {
    if (quote.isNull()) {
        line += value;
        return;
    }
    line += quote;
    if (value.contains(quote))
        line += QString(value).replace(quote, QString(2, quote));
    else
        line += value;
    line += quote;
}

void ShowPlainMessage(const QString& text) {
    DialogService().MessageDlg(text, TMsgDlgType::mtInformation, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0,
                               QString(), nullptr);
}

} // namespace

void TcxGridCsvExport::DoExportExecute() {
    FRecordCount = 0;
    if (!FColumns || !FController)
        return;
    TCsvWaitCursor wait;
    const TGridExportSource source(*FColumns, *FController);
    const std::vector<TExportColumn>& columns = source.Columns();
    if (columns.empty())
        return;
    const TEncoding encoding = FEncoding.IsNull() ? TEncoding::ANSI() : FEncoding;

    TAtomicFileWriter file(FFileName);
    file.Write(encoding.Preamble());
    TEncodedSink sink(file, encoding);
    QString line;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            line += FFieldTermiNator;
        AppendCell(line, columns[i].Caption, FQuoteChar);
    }
    sink.Line(line);

    QString collectError;
    {
        TStartupDateFormatScope dates(FUseText);
        try {
            source.ForEachRecord([&](int modelRow, TRowId rowId) {
                line.clear();
                for (size_t i = 0; i < columns.size(); ++i) {
                    if (i > 0)
                        line += FFieldTermiNator;
                    const TExportColumn& c = columns[i];
                    QString text;
                    if (!FUseText && c.Field && rowId != InvalidRowId &&
                        (IsNumericFieldType(c.Field->DataType()) || IsDateTimeFieldType(c.Field->DataType())))
                        text = c.Field->IsNullAt(rowId) ? QString() : c.Field->AsStringAt(rowId);
                    else
                        text = source.CellText(c, modelRow, rowId);
                    AppendCell(line, text, FQuoteChar);
                }
                sink.Line(line);
                ++FRecordCount;
                if (OnProgress && (FRecordCount & 0xFFFF) == 0)
                    OnProgress(FRecordCount);
            });
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            // The lines made so far are kept, as the user may want them; the message says the
            // file stops short.
            collectError = e.Message();
        } catch (const std::exception& e) {
            collectError = QString::fromUtf8(e.what());
        }
    }
    sink.Flush();
    file.Commit();
    if (OnProgress)
        OnProgress(FRecordCount);
    if (!collectError.isEmpty())
        ShowPlainMessage(
            QStringLiteral("%1\r\n\r\n%2 には %3 件目のレコードまでを保存しました。ファイルは不完全です。")
                .arg(collectError, FFileName)
                .arg(FRecordCount));
    if (sink.Unmappable() > 0)
        ShowPlainMessage(QStringLiteral("%1 文字は選択した文字コードで表せないため、代替文字で保存しました。")
                             .arg(sink.Unmappable()));
}
