#include "Project/Tools/CsvExport.h"

#include "Platform/Core/DialogService.h"
#include "Platform/Core/Exception.h"
#include "Platform/Core/SafeFile.h"
#include "Platform/Data/DataConvert.h"
#include "Platform/Data/FieldTypes.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <string>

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

// Takes finished lines as UTF-8 and hands them to the file in blocks: as they are for a UTF-8
// file, converted for any other encoding.
class TEncodedSink {
public:
    TEncodedSink(TAtomicFileWriter& file, const TEncoding& encoding)
        : FFile(file), FEncoding(encoding), FUtf8(encoding.IsAnsi() || encoding.CodePage() == 65001) {
        FPending.reserve(BlockBytes + 4096);
    }
    void Line(const QByteArray& line) {
        FPending += line;
        FPending += "\r\n";
        if (FPending.size() >= BlockBytes)
            Flush();
    }
    void Flush() {
        if (FPending.isEmpty())
            return;
        if (FUtf8) {
            FFile.Write(FPending);
        } else {
            TEncodeReport report;
            FFile.Write(FEncoding.Encode(QString::fromUtf8(FPending), &report));
            FUnmappable += report.UnmappableCount;
        }
        FPending.resize(0);
    }
    qsizetype Unmappable() const { return FUnmappable; }

private:
    static constexpr qsizetype BlockBytes = 1 << 18;
    TAtomicFileWriter& FFile;
    TEncoding FEncoding;
    bool FUtf8;
    QByteArray FPending;
    qsizetype FUnmappable = 0;
};

// One cell into a line of UTF-8: quoted with its quote characters doubled, or as it is.
void AppendCell(QByteArray& line, const char* data, qsizetype size, const QByteArray& quote) {
    if (quote.isEmpty()) {
        if (size > 0)
            line.append(data, size);
        return;
    }
    line += quote;
    const QByteArrayView value(data, size);
    if (size > 0 && (quote.size() == 1 ? std::memchr(data, quote.at(0), size_t(size)) != nullptr
                                       : value.contains(quote))) {
        QByteArray doubled(data, size);
        line += doubled.replace(quote, quote + quote);
    } else if (size > 0) {
        line.append(data, size);
    }
    line += quote;
}

void AppendCell(QByteArray& line, const QString& value, const QByteArray& quote) {
    const QByteArray bytes = value.toUtf8();
    AppendCell(line, bytes.constData(), bytes.size(), quote);
}

// How a column's cells are read in dataset mode: straight from the stored column where its text
// is the stored value (numbers, texts), else through the field.
enum class TCellRead : unsigned char { crNone, crField, crInt32, crInt64, crFloat, crText, crDecimal };

TCellRead CellReadOf(const TExportColumn& c, bool datasetMode) {
    if (!c.Field)
        return TCellRead::crNone;
    const TColumnStore* store = c.Field->StoredColumn();
    if (!datasetMode || !store || c.Field->Calculated() ||
        store->Kind() != StorageKindOf(c.Field->DataType()))
        return TCellRead::crField;
    const TFieldType type = c.Field->DataType();
    switch (store->Kind()) {
    case TStorageKind::skInt32:
        return TCellRead::crInt32;
    case TStorageKind::skInt64:
        return TCellRead::crInt64;
    case TStorageKind::skFloat:
        return TCellRead::crFloat;
    case TStorageKind::skText:
        return IsDecimalFieldType(type) ? TCellRead::crDecimal : TCellRead::crText;
    default:
        return TCellRead::crField;
    }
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
    const QByteArray quote = FQuoteChar.isNull() ? QByteArray() : QString(FQuoteChar).toUtf8();
    const QByteArray separator = QString(FFieldTermiNator).toUtf8();
    QByteArray line;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            line += separator;
        AppendCell(line, columns[i].Caption, quote);
    }
    sink.Line(line);

    std::vector<TCellRead> reads;
    std::vector<const TColumnStore*> stores;
    for (const TExportColumn& c : columns) {
        reads.push_back(CellReadOf(c, source.DatasetMode()));
        stores.push_back(c.Field ? c.Field->StoredColumn() : nullptr);
    }
    QString collectError;
    {
        TStartupDateFormatScope dates(FUseText);
        const QChar point = FormatSettings().DecimalSeparator;
        const QByteArray pointBytes = QString(point).toUtf8();
        std::string digits;
        char number[32];
        try {
            source.ForEachRecord([&](int modelRow, TRowId rowId) {
                line.resize(0);
                for (size_t i = 0; i < columns.size(); ++i) {
                    if (i > 0)
                        line += separator;
                    const TExportColumn& c = columns[i];
                    const TColumnStore* st = stores[i];
                    TCellRead read = reads[i];
                    if (read != TCellRead::crNone && read != TCellRead::crField &&
                        (rowId == InvalidRowId || st->IsNull(rowId))) {
                        AppendCell(line, "", 0, quote);
                        continue;
                    }
                    switch (read) {
                    case TCellRead::crNone:
                        AppendCell(line, "", 0, quote);
                        continue;
                    case TCellRead::crInt32:
                    case TCellRead::crInt64: {
                        const int64_t v = read == TCellRead::crInt32 ? st->Int32(rowId) : st->Int64(rowId);
                        const auto end = std::to_chars(number, number + sizeof number, v).ptr;
                        AppendCell(line, number, end - number, quote);
                        continue;
                    }
                    case TCellRead::crFloat:
                        // Every digit the number needs to read back the same.
                        if (DataConvert::RealToDecimal(st->Float(rowId), digits)) {
                            if (point != u'.')
                                std::replace(digits.begin(), digits.end(), '.', char(point.toLatin1()));
                            if (point.unicode() < 0x80) {
                                AppendCell(line, digits.data(), qsizetype(digits.size()), quote);
                                continue;
                            }
                        }
                        break;
                    case TCellRead::crText: {
                        const std::string_view v = st->Bytes(rowId);
                        AppendCell(line, v.data(), qsizetype(v.size()), quote);
                        continue;
                    }
                    case TCellRead::crDecimal: {
                        const std::string_view v = st->Bytes(rowId);
                        if (point == u'.' || v.find('.') == std::string_view::npos) {
                            AppendCell(line, v.data(), qsizetype(v.size()), quote);
                        } else {
                            QByteArray d(v.data(), qsizetype(v.size()));
                            d.replace(".", pointBytes);
                            AppendCell(line, d.constData(), d.size(), quote);
                        }
                        continue;
                    }
                    case TCellRead::crField:
                        break;
                    }
                    QString text;
                    if (!FUseText && c.Field && rowId != InvalidRowId &&
                        (IsNumericFieldType(c.Field->DataType()) || IsDateTimeFieldType(c.Field->DataType())))
                        text = FieldExportText(c.Field, rowId);
                    else
                        text = source.CellText(c, modelRow, rowId);
                    AppendCell(line, text, quote);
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
