#include "Project/Tools/CsvExport.h"

#include "Platform/Core/DateUtils.h"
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
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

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

// Lines of UTF-8 made straight into one block, handed to the file when the block is full: as
// they are for a UTF-8 file, converted a block at a time for any other encoding. A block ends
// only at the end of a line, so no character is split between two conversions.
class TCsvBlock {
public:
    // file nullptr: the lines stay in the block (a part made by a worker), and Lines takes them.
    TCsvBlock(TAtomicFileWriter* file, const TEncoding& encoding, size_t bytes = BlockBytes)
        : FFile(file), FEncoding(encoding), FUtf8(encoding.IsAnsi() || encoding.CodePage() == 65001),
          FData(new char[bytes + Slack]), FCapacity(bytes + Slack) {}
    // Room for n more bytes at the end of the line being made.
    char* Room(size_t n) {
        if (FSize + n > FCapacity)
            Grow(FSize + n);
        return FData.get() + FSize;
    }
    void Advance(char* end) { FSize = size_t(end - FData.get()); }
    void Append(const char* data, size_t size) {
        char* o = Room(size);
        CopyBytes(o, data, size);
        FSize += size;
    }
    void Append(char c) {
        *Room(1) = c;
        ++FSize;
    }
    // Most cells are a few bytes: a loop costs less than a call for those.
    static void CopyBytes(char* o, const char* data, size_t size) {
        if (size <= 16) {
            for (size_t k = 0; k < size; ++k)
                o[k] = data[k];
        } else {
            std::memcpy(o, data, size);
        }
    }
    void EndLine() {
        char* o = Room(2);
        o[0] = '\r';
        o[1] = '\n';
        FSize += 2;
        FLineStart = FSize;
        if (FFile && FSize >= BlockBytes)
            Flush();
    }
    // Hands over the lines of a part, then the lines of another block (made in the same way).
    void Lines(const TCsvBlock& part) {
        Flush();
        Send(part.FData.get(), part.FSize);
    }
    // Takes back the part of a line made when making it failed.
    void DropLine() { FSize = FLineStart; }
    void Flush() {
        if (FSize == 0 || !FFile)
            return;
        Send(FData.get(), FSize);
        FSize = FLineStart = 0;
        if (FCapacity > BlockBytes * 4) {
            // A huge line made the block grow: memory goes back to a block's size.
            FData.reset(new char[BlockBytes + Slack]);
            FCapacity = BlockBytes + Slack;
        }
    }
    qsizetype Unmappable() const { return FUnmappable; }

private:
    void Send(const char* data, size_t size) {
        if (size == 0)
            return;
        if (FUtf8) {
            FFile->Write(data, qint64(size));
        } else {
            TEncodeReport report;
            FFile->Write(FEncoding.Encode(QString::fromUtf8(data, qsizetype(size)), &report));
            FUnmappable += report.UnmappableCount;
        }
    }
    void Grow(size_t need) {
        const size_t capacity = std::max(need, FCapacity * 2);
        std::unique_ptr<char[]> data(new char[capacity]);
        std::memcpy(data.get(), FData.get(), FSize);
        FData = std::move(data);
        FCapacity = capacity;
    }

public:
    static constexpr size_t BlockBytes = size_t(1) << 18;

private:
    static constexpr size_t Slack = 4096;
    TAtomicFileWriter* FFile;
    TEncoding FEncoding;
    bool FUtf8;
    std::unique_ptr<char[]> FData;
    size_t FCapacity;
    size_t FSize = 0;
    size_t FLineStart = 0;
    qsizetype FUnmappable = 0;
};

// Writes cells into the block: quoted with the quote characters inside doubled, or as they are.
class TCsvCells {
public:
    TCsvCells(TCsvBlock& block, const QByteArray& quote) : FBlock(block), FQuote(quote) {}
    void Cell(const char* data, size_t size) {
        if (FQuote.isEmpty()) {
            if (size > 0)
                FBlock.Append(data, size);
            return;
        }
        if (FQuote.size() == 1) {
            const char q = FQuote.at(0);
            char* o = FBlock.Room(size * 2 + 2);
            *o++ = q;
            const char* p = data;
            const char* e = data + size;
            while (p < e) {
                const char* hit = static_cast<const char*>(std::memchr(p, q, size_t(e - p)));
                const char* stop = hit ? hit + 1 : e;
                TCsvBlock::CopyBytes(o, p, size_t(stop - p));
                o += stop - p;
                if (hit)
                    *o++ = q;
                p = stop;
            }
            *o++ = q;
            FBlock.Advance(o);
            return;
        }
        FBlock.Append(FQuote.constData(), size_t(FQuote.size()));
        QByteArray value(data, qsizetype(size));
        value.replace(FQuote, FQuote + FQuote);
        FBlock.Append(value.constData(), size_t(value.size()));
        FBlock.Append(FQuote.constData(), size_t(FQuote.size()));
    }
    void Cell(std::string_view v) { Cell(v.data(), v.size()); }
    // A cell that write makes at a place with room for `most` bytes, answering its end (nullptr:
    // it cannot, and nothing is written). Unquoted cells are made straight in the block.
    template <class F> bool Made(size_t most, char* scratch, F&& write) {
        if (FQuote.isEmpty()) {
            char* end = write(FBlock.Room(most));
            if (!end)
                return false;
            FBlock.Advance(end);
            return true;
        }
        const char* end = write(scratch);
        if (!end)
            return false;
        Cell(scratch, size_t(end - scratch));
        return true;
    }
    void Cell(const QString& value) {
        const QByteArray bytes = value.toUtf8();
        Cell(bytes.constData(), size_t(bytes.size()));
    }

private:
    TCsvBlock& FBlock;
    QByteArray FQuote;
};

// How a column's cells are read in dataset mode: straight from the stored column where its text
// is the stored value (numbers, texts), else through the field.
enum class TCellRead : unsigned char {
    crNone,
    crField,
    crInt32,
    crInt64,
    crFloat,
    crText,
    crDecimal,
    crExact
};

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
    case TStorageKind::skDateTime:
        return IsDateTimeFieldType(type) ? TCellRead::crExact : TCellRead::crField;
    default:
        return TCellRead::crField;
    }
}

struct TColumnRead {
    TCellRead Read = TCellRead::crNone;
    const TColumnStore* Store = nullptr;
    std::optional<TExactTextFormat> Dates;
};

// Makes the lines of records, one copy per thread (the date formats remember their last date).
class TRowWriter {
public:
    TRowWriter(const TGridExportSource& source, const QByteArray& separator, bool useText)
        : FSource(&source), FSeparator(separator), FUseText(useText),
          FPoint(FormatSettings().DecimalSeparator), FPointBytes(QString(FPoint).toUtf8()) {
        // Date and time texts are made from the settings in force for the export, read once.
        int dateBytes = 0;
        for (const TExportColumn& c : source.Columns()) {
            TColumnRead r;
            r.Read = CellReadOf(c, source.DatasetMode());
            r.Store = c.Field ? c.Field->StoredColumn() : nullptr;
            if (r.Read == TCellRead::crExact) {
                r.Dates.emplace(ExactKindOf(c.Field->DataType()), FormatSettings());
                dateBytes = std::max(dateBytes, r.Dates->MaxBytes());
            }
            FReads.push_back(std::move(r));
        }
        FScratch.resize(size_t(std::max(dateBytes, DataConvert::RealToDecimalMaxChars)) + 1);
    }
    // Whether the lines need only the stored columns, which other threads may read meanwhile: no
    // calculated field, no view text.
    bool StoredOnly() const {
        return std::none_of(FReads.begin(), FReads.end(),
                            [](const TColumnRead& r) { return r.Read == TCellRead::crField; });
    }

    void Row(TCsvBlock& sink, TCsvCells& cells, int modelRow, TRowId rowId) {
        const std::vector<TExportColumn>& columns = FSource->Columns();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) {
                if (FSeparator.size() == 1)
                    sink.Append(FSeparator.at(0));
                else
                    sink.Append(FSeparator.constData(), size_t(FSeparator.size()));
            }
            TColumnRead& r = FReads[i];
            const TColumnStore* st = r.Store;
            if (r.Read != TCellRead::crNone && r.Read != TCellRead::crField &&
                (rowId == InvalidRowId || st->IsNull(rowId))) {
                cells.Cell("", 0);
                continue;
            }
            switch (r.Read) {
            case TCellRead::crNone:
                cells.Cell("", 0);
                continue;
            case TCellRead::crInt32:
            case TCellRead::crInt64: {
                const int64_t v = r.Read == TCellRead::crInt32 ? st->Int32(rowId) : st->Int64(rowId);
                cells.Made(24, FScratch.data(), [&](char* o) { return std::to_chars(o, o + 24, v).ptr; });
                continue;
            }
            case TCellRead::crFloat:
                // Every digit the number needs to read back the same.
                if (FPoint.unicode() < 0x80 &&
                    cells.Made(DataConvert::RealToDecimalMaxChars, FScratch.data(), [&](char* o) {
                        char* end = DataConvert::RealToDecimal(st->Float(rowId), o);
                        if (end && FPoint != u'.')
                            std::replace(o, end, '.', char(FPoint.toLatin1()));
                        return end;
                    }))
                    continue;
                break;
            case TCellRead::crText:
                cells.Cell(st->Bytes(rowId));
                continue;
            case TCellRead::crDecimal: {
                const std::string_view v = st->Bytes(rowId);
                if (FPoint == u'.' || v.find('.') == std::string_view::npos) {
                    cells.Cell(v);
                } else {
                    QByteArray d(v.data(), qsizetype(v.size()));
                    d.replace(".", FPointBytes);
                    cells.Cell(d.constData(), size_t(d.size()));
                }
                continue;
            }
            case TCellRead::crExact:
                if (cells.Made(size_t(r.Dates->MaxBytes()), FScratch.data(),
                               [&](char* o) { return r.Dates->Write(st->Exact(rowId), o); }))
                    continue;
                break;
            case TCellRead::crField:
                break;
            }
            // Values the quick ways do not take (NaN, dates before year 1 or with a zone, a
            // separator outside ASCII) and calculated fields: through the field's text.
            const TExportColumn& c = columns[i];
            if (!FUseText && c.Field && rowId != InvalidRowId &&
                (IsNumericFieldType(c.Field->DataType()) || IsDateTimeFieldType(c.Field->DataType())))
                cells.Cell(FieldExportText(c.Field, rowId));
            else
                cells.Cell(FSource->CellText(c, modelRow, rowId));
        }
        sink.EndLine();
    }

private:
    const TGridExportSource* FSource;
    QByteArray FSeparator;
    bool FUseText;
    QChar FPoint;
    QByteArray FPointBytes;
    std::vector<TColumnRead> FReads;
    std::vector<char> FScratch;
};

// How many threads make lines beside the one that writes them.
int LineWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : int(std::min(cores - 1, 4u));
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
    TCsvBlock sink(&file, encoding);
    const QByteArray quote = FQuoteChar.isNull() ? QByteArray() : QString(FQuoteChar).toUtf8();
    const QByteArray separator = QString(FFieldTermiNator).toUtf8();
    TCsvCells cells(sink, quote);
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            sink.Append(separator.constData(), size_t(separator.size()));
        cells.Cell(columns[i].Caption);
    }
    sink.EndLine();

    QString collectError;
    {
        TStartupDateFormatScope dates(FUseText);
        TRowWriter writer(source, separator, FUseText);
        // Parts of the rows are made by other threads and written in their order, as many ahead
        // as there are threads: memory stays at a few parts. Lines that read through the fields or
        // the view are made here, one after another.
        const int workers = writer.StoredOnly() ? LineWorkers() : 0;
        constexpr size_t PartRows = 8192;
        struct TPart {
            std::future<std::unique_ptr<TCsvBlock>> Lines;
            qint64 Rows;
        };
        std::deque<TPart> parts; // destroyed (each waiting for its thread) before the settings go back
        std::vector<std::pair<int, TRowId>> part;
        qint64 nextProgress = 0x10000;
        auto progress = [&] {
            if (OnProgress && FRecordCount >= nextProgress) {
                OnProgress(FRecordCount);
                nextProgress = (FRecordCount | 0xFFFF) + 1;
            }
        };
        auto writeFirstPart = [&] {
            std::unique_ptr<TCsvBlock> lines = parts.front().Lines.get();
            const qint64 rows = parts.front().Rows;
            parts.pop_front();
            sink.Lines(*lines);
            FRecordCount += rows;
            progress();
        };
        auto sendPart = [&] {
            if (part.empty())
                return;
            if (int(parts.size()) >= workers)
                writeFirstPart();
            const qint64 rows = qint64(part.size());
            parts.push_back(
                {std::async(std::launch::async,
                            [rowWriter = writer, rowsOfPart = std::move(part), &quote, &encoding]() mutable {
                                auto lines =
                                    std::make_unique<TCsvBlock>(nullptr, encoding, rowsOfPart.size() * 128);
                                TCsvCells partCells(*lines, quote);
                                for (const auto& [modelRow, rowId] : rowsOfPart)
                                    rowWriter.Row(*lines, partCells, modelRow, rowId);
                                return lines;
                            }),
                 rows});
            part = {};
            part.reserve(PartRows);
        };
        try {
            if (workers > 0) {
                part.reserve(PartRows);
                source.ForEachRecord([&](int modelRow, TRowId rowId) {
                    part.emplace_back(modelRow, rowId);
                    if (part.size() >= PartRows)
                        sendPart();
                });
                sendPart();
                while (!parts.empty())
                    writeFirstPart();
            } else {
                source.ForEachRecord([&](int modelRow, TRowId rowId) {
                    writer.Row(sink, cells, modelRow, rowId);
                    ++FRecordCount;
                    progress();
                });
            }
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            // The lines made so far are kept, as the user may want them; the message says the
            // file stops short.
            collectError = e.Message();
        } catch (const std::exception& e) {
            collectError = QString::fromUtf8(e.what());
        }
        // A row that failed half-way leaves no part of itself (after the last row this takes nothing).
        sink.DropLine();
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
