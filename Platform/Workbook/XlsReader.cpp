#include "Platform/Workbook/XlsReader.h"

#include "Platform/Text/Encoding.h"
#include "Platform/Workbook/CompoundFile.h"
#include "Platform/Workbook/NumberFormat.h"
#include "Platform/Workbook/WorkbookFormat.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using WorkbookFormat::Damaged;
using WorkbookFormat::Fail;

// Record types.
enum : uint16_t {
    rtFormula = 0x0006,
    rtEof = 0x000A,
    rtDateMode = 0x0022,
    rtFilePass = 0x002F,
    rtContinue = 0x003C,
    rtCodePage = 0x0042,
    rtBoundSheet = 0x0085,
    rtMulRk = 0x00BD,
    rtRString = 0x00D6,
    rtXf = 0x00E0,
    rtMergedCells = 0x00E5,
    rtSst = 0x00FC,
    rtLabelSst = 0x00FD,
    rtNumber = 0x0203,
    rtLabel = 0x0204,
    rtBoolErr = 0x0205,
    rtString = 0x0207,
    rtRk = 0x027E,
    rtFormat = 0x041E,
    rtBof = 0x0809,
    // Records that may stand between a formula and the STRING record of its result.
    rtShrFmla = 0x04BC,
    rtArray = 0x0221,
    rtTable = 0x0236,
};

uint16_t LeU16(const char* p) {
    return uint16_t(uchar(p[0]) | uchar(p[1]) << 8);
}
uint32_t LeU32(const char* p) {
    return uint32_t(uchar(p[0])) | uint32_t(uchar(p[1])) << 8 | uint32_t(uchar(p[2])) << 16 |
           uint32_t(uchar(p[3])) << 24;
}

struct TBiffRecord {
    uint16_t Type = 0;
    qsizetype At = 0; // where its header begins in the stream
    QByteArrayView Data;

    void Need(qsizetype bytes) const {
        if (Data.size() < bytes)
            Damaged(QStringLiteral("レコード 0x%1 (位置 %2) が短すぎます。")
                        .arg(Type, 4, 16, QLatin1Char('0'))
                        .arg(At));
    }
    uint8_t U8(qsizetype at) const {
        Need(at + 1);
        return uchar(Data[at]);
    }
    uint16_t U16(qsizetype at) const {
        Need(at + 2);
        return LeU16(Data.data() + at);
    }
    uint32_t U32(qsizetype at) const {
        Need(at + 4);
        return LeU32(Data.data() + at);
    }
    double F64(qsizetype at) const {
        Need(at + 8);
        double d;
        std::memcpy(&d, Data.data() + at, 8);
        return d;
    }
};

// The records of a stream, from a position on.
class TBiffRecords {
public:
    TBiffRecords(const QByteArray& stream, qsizetype at) : FStream(stream), FPos(at) {}

    // False at the end of the stream; a record running past it is damage.
    bool Next(TBiffRecord& r) {
        if (FPos >= FStream.size())
            return false;
        if (FStream.size() - FPos < 4)
            Damaged(QStringLiteral("位置 %1 のレコードが途中で切れています。").arg(FPos));
        const uint16_t type = LeU16(FStream.constData() + FPos);
        const uint16_t length = LeU16(FStream.constData() + FPos + 2);
        if (FStream.size() - FPos - 4 < length)
            Damaged(QStringLiteral("レコード 0x%1 (位置 %2) が途中で切れています。")
                        .arg(type, 4, 16, QLatin1Char('0'))
                        .arg(FPos));
        r.Type = type;
        r.At = FPos;
        r.Data = QByteArrayView(FStream.constData() + FPos + 4, length);
        FPos += 4 + length;
        return true;
    }
    // The type of the record that follows, or -1 at the end.
    int PeekType() const {
        if (FStream.size() - FPos < 4)
            return -1;
        return LeU16(FStream.constData() + FPos);
    }
    qsizetype Pos() const { return FPos; }

private:
    const QByteArray& FStream;
    qsizetype FPos;
};

// The data of a record and the CONTINUE records after it, read as one run of bytes, except that
// characters running on into a CONTINUE record start there with a new flags byte (the text may
// switch between its one-byte and two-byte forms at that point).
class TContinuedData {
public:
    explicit TContinuedData(std::vector<QByteArrayView> segments) : FSegs(std::move(segments)) {}

    bool AtEnd() {
        while (FSeg < FSegs.size() && FOff == FSegs[FSeg].size()) {
            ++FSeg;
            FOff = 0;
        }
        return FSeg >= FSegs.size();
    }
    uint8_t U8() {
        if (AtEnd())
            Cut();
        return uchar(FSegs[FSeg][FOff++]);
    }
    uint16_t U16() {
        const uint16_t lo = U8();
        return uint16_t(lo | U8() << 8);
    }
    uint32_t U32() {
        const uint32_t lo = U16();
        return lo | uint32_t(U16()) << 16;
    }
    void Skip(quint64 n) {
        while (n > 0) {
            if (AtEnd())
                Cut();
            const quint64 take = std::min<quint64>(n, quint64(FSegs[FSeg].size() - FOff));
            FOff += qsizetype(take);
            n -= take;
        }
    }
    // count characters, two bytes each when wide.
    QString Chars(uint32_t count, bool wide) {
        QString s;
        s.reserve(qsizetype(std::min<uint32_t>(count, 65535)));
        uint32_t got = 0;
        while (got < count) {
            if (FSeg >= FSegs.size())
                Cut();
            if (FOff == FSegs[FSeg].size()) {
                if (++FSeg >= FSegs.size())
                    Cut();
                FOff = 0;
                if (FSegs[FSeg].isEmpty())
                    Cut();
                wide = (uchar(FSegs[FSeg][0]) & 1) != 0;
                FOff = 1;
                continue;
            }
            const QByteArrayView seg = FSegs[FSeg];
            const qsizetype avail = (seg.size() - FOff) / (wide ? 2 : 1);
            if (avail == 0)
                Cut(); // half a character before the record ends
            const qsizetype take = std::min<qsizetype>(avail, qsizetype(count - got));
            const char* p = seg.data() + FOff;
            if (wide) {
                for (qsizetype i = 0; i < take; ++i)
                    s += QChar(char16_t(LeU16(p + 2 * i)));
                FOff += 2 * take;
            } else {
                s += QString::fromLatin1(p, take);
                FOff += take;
            }
            got += uint32_t(take);
        }
        return s;
    }

private:
    [[noreturn]] static void Cut() { Damaged(QStringLiteral("文字列のレコードが途中で終わっています。")); }

    std::vector<QByteArrayView> FSegs;
    size_t FSeg = 0;
    qsizetype FOff = 0;
};

// An RK number: a 30-bit integer or the upper 30 bits of a double, perhaps divided by 100.
double RkValue(uint32_t rk) {
    double v;
    if (rk & 2) {
        v = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return rk & 1 ? v / 100 : v;
}

QString ErrorText(uint8_t code) {
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A");
    }
}

// "AB12" for column 27, row 11 (from 0), for messages.
QString XlsCellName(int col, int row) {
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// BIFF's code page numbers that name no Windows code page of their own.
int CodePageOfBiff(uint16_t biff) {
    switch (biff) {
    case 367:
        return 20127; // ASCII
    case 32768:
        return 10000; // Mac Roman
    case 32769:
    case 1200: // UTF-16 cannot describe one-byte texts; read them as Windows Latin 1
        return 1252;
    default:
        return biff;
    }
}

class TBiffReader {
public:
    TBiffReader(const QByteArray& stream, const TWorkbookLimits& limits, TXlsSink& sink)
        : FStream(stream), FLimits(limits), FSink(sink) {}

    void Read();

private:
    struct TSheetRef {
        QString Name;
        bool Hidden = false;
        uint32_t Offset = 0;
        uint8_t Kind = 0; // 0 worksheet, 1 macro sheet, 2 chart, 6 module
    };

    void ReadGlobals(TBiffRecords& records);
    void ReadSst(TBiffRecords& records, const TBiffRecord& first);
    void ReadSheet(const TSheetRef& sheet);
    std::vector<qsizetype> SubstreamStarts(qsizetype from) const;

    // BIFF8 "unicode string": a count of `countBytes` bytes, a flags byte, the characters.
    QString Biff8String(TContinuedData& d, int countBytes) {
        const uint32_t count = countBytes == 1 ? d.U8() : d.U16();
        const uint8_t flags = d.U8();
        return d.Chars(count, (flags & 1) != 0);
    }
    // A text of a record at `at`: BIFF8 form, or BIFF5 bytes in the workbook's code page with a
    // count of countBytes bytes.
    QString RecordString(const TBiffRecord& r, qsizetype at, int countBytes) {
        r.Need(at);
        if (FBiff8) {
            TContinuedData d({r.Data.sliced(at)});
            return Biff8String(d, countBytes);
        }
        const uint32_t count = countBytes == 1 ? r.U8(at) : r.U16(at);
        r.Need(at + countBytes + qsizetype(count));
        return Decode8(r.Data.sliced(at + countBytes, count));
    }
    QString Decode8(QByteArrayView bytes) {
        if (FEncoding.IsNull())
            FEncoding = TEncoding::IsAvailable(FCodePage) ? TEncoding::GetEncoding(FCodePage)
                                                          : TEncoding::GetEncoding(1252);
        return FEncoding.Decode(bytes.data(), bytes.size());
    }

    int32_t AddString(const QString& s) {
        if (++FStrings > FLimits.MaxTexts)
            Fail(QStringLiteral("ブックの文字列が上限の %1 個を超えています。").arg(FLimits.MaxTexts));
        FTextBytes += 2 * qint64(s.size());
        if (FTextBytes > FLimits.MaxTextBytes)
            Fail(QStringLiteral("ブックの文字列が上限の合計 %1 バイトを超えています。")
                     .arg(FLimits.MaxTextBytes));
        return FSink.AddString(s);
    }
    void Cell(const TSheetRef& sheet, int col, int row, TCellKind kind, double number, bool b, int32_t text,
              uint32_t format) {
        if (col >= WorkbookFormat::kMaxColumns || row >= WorkbookFormat::kMaxRows)
            Fail(QStringLiteral("シート %1 のセル %2 がシートの範囲を超えています。")
                     .arg(sheet.Name, XlsCellName(col, row)));
        if (++FCells > FLimits.MaxCells)
            Fail(QStringLiteral("ブックのセルが上限の %1 個を超えています。").arg(FLimits.MaxCells));
        FSink.Cell(col, row, kind, number, b, text, format);
    }
    uint32_t FormatOfXf(uint16_t xf) const { return xf < FXfFormats.size() ? FXfFormats[xf] : 0; }

    const QByteArray& FStream;
    const TWorkbookLimits& FLimits;
    TXlsSink& FSink;
    bool FBiff8 = true;
    int FCodePage = 1252;
    TEncoding FEncoding;
    std::vector<TSheetRef> FSheets;
    std::vector<int32_t> FSst;
    std::vector<uint32_t> FXfFormats; // the format index of each XF
    qint64 FCells = 0, FStrings = 0, FTextBytes = 0;
};

void TBiffReader::Read() {
    TBiffRecords records(FStream, 0);
    TBiffRecord bof;
    if (!records.Next(bof) || bof.Type != rtBof)
        Fail(QStringLiteral("xls 形式のブックではありません (BIFF5/BIFF8 の見出しがありません)。"));
    const uint16_t version = bof.U16(0);
    if (version == 0x0600)
        FBiff8 = true;
    else if (version == 0x0500)
        FBiff8 = false;
    else
        Fail(QStringLiteral("この版 (0x%1) の xls 形式のブックは読み込めません。")
                 .arg(version, 4, 16, QLatin1Char('0')));
    if (bof.U16(2) != 0x0005)
        Damaged(QStringLiteral("ブック全体の情報がありません。"));
    ReadGlobals(records);

    // Each sheet starts where a substream does: the stream is walked once for those places, so
    // sheets pointing into one another cannot make the reader go over the same records again.
    const std::vector<qsizetype> starts = SubstreamStarts(records.Pos());
    std::vector<std::pair<uint32_t, const TSheetRef*>> taken;
    for (const TSheetRef& s : FSheets) {
        if (s.Kind != 0)
            continue; // charts, macro sheets and modules hold no cells
        if (!std::binary_search(starts.begin(), starts.end(), qsizetype(s.Offset)))
            Damaged(QStringLiteral("シート %1 の位置 %2 にシートがありません。").arg(s.Name).arg(s.Offset));
        taken.push_back({s.Offset, &s});
    }
    std::sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto twice = std::adjacent_find(taken.begin(), taken.end(),
                                          [](const auto& a, const auto& b) { return a.first == b.first; });
    if (twice != taken.end())
        Damaged(QStringLiteral("シート %1 が別のシートと同じ位置を指しています。")
                    .arg((twice + 1)->second->Name));
    for (const TSheetRef& s : FSheets)
        if (s.Kind == 0)
            ReadSheet(s);
}

void TBiffReader::ReadGlobals(TBiffRecords& records) {
    QHash<int, QString> formats;
    std::vector<uint16_t> xfFormatIds;
    TBiffRecord r;
    bool ended = false;
    while (!ended && records.Next(r)) {
        switch (r.Type) {
        case rtEof:
            ended = true;
            break;
        case rtFilePass:
            Fail(QStringLiteral("パスワードで保護された xls ブックは読み込めません。"));
        case rtCodePage:
            FCodePage = CodePageOfBiff(r.U16(0));
            FEncoding = TEncoding();
            break;
        case rtDateMode:
            FSink.SetDate1904(r.U16(0) == 1);
            break;
        case rtBoundSheet: {
            // Every listed sheet counts, charts too: each one is held until the sheets are read.
            if (qint64(FSheets.size()) >= FLimits.MaxSheets)
                Fail(QStringLiteral("ブックのシートが多すぎます (上限 %1 枚)。").arg(FLimits.MaxSheets));
            TSheetRef s;
            s.Offset = r.U32(0);
            s.Hidden = (r.U8(4) & 3) != 0;
            s.Kind = r.U8(5);
            s.Name = RecordString(r, 6, 1);
            FSheets.push_back(s);
            break;
        }
        case rtFormat:
            formats.insert(r.U16(0), RecordString(r, 2, FBiff8 ? 2 : 1));
            break;
        case rtXf:
            xfFormatIds.push_back(r.U16(2));
            break;
        case rtSst:
            if (FBiff8)
                ReadSst(records, r);
            break;
        default:
            break;
        }
    }
    if (!ended)
        Damaged(QStringLiteral("ブック全体の情報が途中で終わっています。"));
    // One look-up per format id, however many XF records share it.
    QHash<int, uint32_t> indexOfId;
    FXfFormats.reserve(xfFormatIds.size());
    for (uint16_t id : xfFormatIds) {
        auto it = indexOfId.constFind(id);
        if (it == indexOfId.constEnd()) {
            QString code = formats.value(id, BuiltInNumberFormat(id));
            if (code.isEmpty())
                code = QStringLiteral("General");
            it = indexOfId.insert(id, FSink.AddFormat(code));
        }
        FXfFormats.push_back(*it);
    }
}

void TBiffReader::ReadSst(TBiffRecords& records, const TBiffRecord& first) {
    std::vector<QByteArrayView> segments{first.Data};
    qsizetype bytes = first.Data.size();
    TBiffRecord c;
    while (records.PeekType() == rtContinue && records.Next(c)) {
        segments.push_back(c.Data);
        bytes += c.Data.size();
    }
    TContinuedData d(std::move(segments));
    d.U32(); // references in the workbook
    const uint32_t unique = d.U32();
    // Each string takes at least three bytes: the count says how many there may be, the bytes how
    // many there can be.
    FSst.reserve(std::min<size_t>(unique, size_t(bytes / 3)));
    for (uint32_t i = 0; i < unique && !d.AtEnd(); ++i) {
        const uint16_t count = d.U16();
        const uint8_t flags = d.U8();
        const uint16_t runs = (flags & 0x08) ? d.U16() : 0;
        const uint32_t phonetic = (flags & 0x04) ? d.U32() : 0;
        const QString s = d.Chars(count, (flags & 1) != 0);
        d.Skip(4 * quint64(runs));
        d.Skip(phonetic);
        FSst.push_back(AddString(s));
    }
}

std::vector<qsizetype> TBiffReader::SubstreamStarts(qsizetype from) const {
    std::vector<qsizetype> starts;
    int depth = 0;
    qsizetype pos = from;
    // What follows the last substream (padding, or bytes no writer meant) is not read as records.
    while (FStream.size() - pos >= 4) {
        const uint16_t type = LeU16(FStream.constData() + pos);
        const uint16_t length = LeU16(FStream.constData() + pos + 2);
        if (FStream.size() - pos - 4 < length)
            break;
        if (type == rtBof) {
            if (depth == 0)
                starts.push_back(pos);
            ++depth;
        } else if (type == rtEof && depth > 0) {
            --depth;
        }
        pos += 4 + length;
    }
    return starts; // ascending
}

void TBiffReader::ReadSheet(const TSheetRef& sheet) {
    FSink.BeginSheet(sheet.Name, sheet.Hidden);
    TBiffRecords records(FStream, qsizetype(sheet.Offset));
    TBiffRecord r;
    records.Next(r); // the BOF, checked by SubstreamStarts
    int depth = 0;   // inside a chart or other substream within the sheet
    bool ended = false;
    // A formula whose text result follows in a STRING record.
    bool pending = false;
    int pendingCol = 0, pendingRow = 0;
    uint32_t pendingFormat = 0;
    while (!ended && records.Next(r)) {
        if (r.Type == rtBof) {
            ++depth;
            continue;
        }
        if (r.Type == rtEof) {
            if (depth == 0)
                ended = true;
            else
                --depth;
            continue;
        }
        if (depth > 0)
            continue;
        if (pending && r.Type != rtString && r.Type != rtShrFmla && r.Type != rtArray && r.Type != rtTable &&
            r.Type != rtContinue)
            pending = false; // a result whose text never came: the cell stays empty
        switch (r.Type) {
        case rtNumber:
            Cell(sheet, r.U16(2), r.U16(0), TCellKind::ckNumber, r.F64(6), false, -1, FormatOfXf(r.U16(4)));
            break;
        case rtRk:
            Cell(sheet, r.U16(2), r.U16(0), TCellKind::ckNumber, RkValue(r.U32(6)), false, -1,
                 FormatOfXf(r.U16(4)));
            break;
        case rtMulRk: {
            if (r.Data.size() < 12 || (r.Data.size() - 6) % 6 != 0)
                Damaged(QStringLiteral("シート %1 の MULRK レコード (位置 %2) の長さが正しくありません。")
                            .arg(sheet.Name)
                            .arg(r.At));
            const int row = r.U16(0), first = r.U16(2);
            const qsizetype n = (r.Data.size() - 6) / 6;
            for (qsizetype i = 0; i < n; ++i)
                Cell(sheet, first + int(i), row, TCellKind::ckNumber, RkValue(r.U32(4 + 6 * i + 2)), false,
                     -1, FormatOfXf(r.U16(4 + 6 * i)));
            break;
        }
        case rtLabel:
        case rtRString:
            Cell(sheet, r.U16(2), r.U16(0), TCellKind::ckText, 0, false, AddString(RecordString(r, 6, 2)),
                 FormatOfXf(r.U16(4)));
            break;
        case rtLabelSst: {
            const uint32_t i = r.U32(6);
            if (i >= FSst.size())
                Fail(QStringLiteral("シート %1 のセル %2 の共有文字列番号 %3 が範囲外です。")
                         .arg(sheet.Name, XlsCellName(r.U16(2), r.U16(0)))
                         .arg(i));
            Cell(sheet, r.U16(2), r.U16(0), TCellKind::ckText, 0, false, FSst[i], FormatOfXf(r.U16(4)));
            break;
        }
        case rtBoolErr: {
            const int col = r.U16(2), row = r.U16(0);
            const uint8_t value = r.U8(6);
            if (r.U8(7) == 0) {
                Cell(sheet, col, row, TCellKind::ckBoolean, 0, value != 0, -1, FormatOfXf(r.U16(4)));
                break;
            }
            Cell(sheet, col, row, TCellKind::ckError, 0, false, AddString(ErrorText(value)),
                 FormatOfXf(r.U16(4)));
            break;
        }
        case rtFormula: {
            const int col = r.U16(2), row = r.U16(0);
            const uint32_t format = FormatOfXf(r.U16(4));
            r.Need(14);
            if (r.U16(12) != 0xFFFF) {
                Cell(sheet, col, row, TCellKind::ckNumber, r.F64(6), false, -1, format);
                break;
            }
            switch (r.U8(6)) {
            case 0: // text: in the STRING record that follows
                pending = true;
                pendingCol = col;
                pendingRow = row;
                pendingFormat = format;
                break;
            case 1:
                Cell(sheet, col, row, TCellKind::ckBoolean, 0, r.U8(8) != 0, -1, format);
                break;
            case 2:
                Cell(sheet, col, row, TCellKind::ckError, 0, false, AddString(ErrorText(r.U8(8))), format);
                break;
            case 3:
                Cell(sheet, col, row, TCellKind::ckText, 0, false, AddString(QString()), format);
                break;
            default:
                break;
            }
            break;
        }
        case rtString: {
            if (!pending)
                break;
            pending = false;
            QString text;
            if (FBiff8) {
                std::vector<QByteArrayView> segments{r.Data};
                TBiffRecord c;
                while (records.PeekType() == rtContinue && records.Next(c))
                    segments.push_back(c.Data);
                TContinuedData d(std::move(segments));
                text = Biff8String(d, 2);
            } else {
                text = RecordString(r, 0, 2);
            }
            Cell(sheet, pendingCol, pendingRow, TCellKind::ckText, 0, false, AddString(text), pendingFormat);
            break;
        }
        case rtMergedCells: {
            const uint16_t count = r.U16(0);
            r.Need(2 + 8 * qsizetype(count));
            for (int i = 0; i < count; ++i) {
                TCellArea a;
                a.Top = r.U16(2 + 8 * i);
                a.Bottom = r.U16(4 + 8 * i);
                a.Left = r.U16(6 + 8 * i);
                a.Right = r.U16(8 + 8 * i);
                if (a.Right < a.Left)
                    std::swap(a.Left, a.Right);
                if (a.Bottom < a.Top)
                    std::swap(a.Top, a.Bottom);
                if (a.Right >= WorkbookFormat::kMaxColumns)
                    Fail(QStringLiteral("シート %1 の結合範囲 %2:%3 が正しくありません。")
                             .arg(sheet.Name, XlsCellName(a.Left, a.Top), XlsCellName(a.Right, a.Bottom)));
                FSink.Merge(a);
            }
            break;
        }
        default:
            break;
        }
    }
    if (!ended)
        Damaged(QStringLiteral("シート %1 が途中で終わっています。").arg(sheet.Name));
    FSink.EndSheet();
}

} // namespace

void ReadXlsWorkbook(const QByteArray& fileBytes, const TWorkbookLimits& limits, TXlsSink& sink) {
    const TCompoundFile file(fileBytes);
    QByteArray stream;
    // BIFF8 calls its stream "Workbook", BIFF5 "Book"; a file may keep both.
    if (!file.ReadStream(QStringLiteral("Workbook"), stream, limits.MaxPartBytes) &&
        !file.ReadStream(QStringLiteral("Book"), stream, limits.MaxPartBytes))
        Fail(QStringLiteral("ブックのストリーム (Workbook) がありません。xls 形式のブックではありません。"));
    TBiffReader(stream, limits, sink).Read();
}
