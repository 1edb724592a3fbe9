/*
 * Loads xlsx and xls workbooks into memory and answers look-ups of their cells. A loader clears
 * the book and lets a builder parse the bytes: for xlsx through an in-memory zip archive and an
 * XML scanner, for xls through a sink that receives the reader's calls. Both routes share the
 * builder's counters, string list and format list, so the same caps apply. Cells gather in pending
 * blocks until Finish sorts them and builds the row index, which the look-ups need. When a load
 * throws, the book is cleared before the error leaves the loader.
 */
#include "Platform/Workbook/Workbook.h"
#include "Platform/Workbook/WorkbookFormat.h"

#include "Platform/Core/SafeFile.h"
#include "Platform/Workbook/CompoundFile.h"
#include "Platform/Workbook/NumberFormat.h"
#include "Platform/Workbook/XlsReader.h"
#include "Platform/Workbook/XmlScanner.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <minizip/unzip.h>

namespace {

using WorkbookFormat::Fail;
using WorkbookFormat::kMaxColumns;
using WorkbookFormat::kMaxRows;

// ---- A zip archive in memory ------------------------------------------------------------------

struct TMemStream {
    // Borrowed, not owned: the byte array has to outlive the stream and the archive built on it.
    const QByteArray* Bytes;
    ZPOS64_T Pos = 0;
};

// The opaque pointer already is the stream, so the name and mode are ignored. A non-null result is
// what tells minizip that the open succeeded.
voidpf MemOpen(voidpf opaque, const void*, int) {
    return opaque;
}
uLong MemRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<TMemStream*>(stream);
    const ZPOS64_T total = ZPOS64_T(s->Bytes->size());
    // A read at or past the end gives 0 bytes and one that crosses it is cut short. With 10 bytes
    // in total and Pos 8, a request for 4 copies 2 and leaves Pos at 10.
    const ZPOS64_T n = s->Pos >= total ? 0 : std::min<ZPOS64_T>(size, total - s->Pos);
    if (n)
        std::memcpy(buf, s->Bytes->constData() + s->Pos, size_t(n));
    s->Pos += n;
    return uLong(n);
}
uLong MemWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}
ZPOS64_T MemTell(voidpf, voidpf stream) {
    return static_cast<TMemStream*>(stream)->Pos;
}
long MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<TMemStream*>(stream);
    const ZPOS64_T total = ZPOS64_T(s->Bytes->size());
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = s->Pos;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = total;
    // Testing offset by itself first keeps base + offset from wrapping round, since both are then
    // at most total. A refused seek leaves Pos where it was; a seek to exactly the end is allowed.
    if (offset > total || base + offset > total)
        return -1;
    s->Pos = base + offset;
    return 0;
}
int MemClose(voidpf, voidpf) {
    return 0;
}
// No error state is kept: a failed read shows as a short count and a failed seek as -1.
int MemError(voidpf, voidpf) {
    return 0;
}

// Gives access by name to the parts of a zip held in memory. The constructor walks the directory
// once and records positions; Has moves minizip to an entry and Read unpacks it. There is one
// current entry at a time, so two parts cannot be read in turns.
class TZipArchive {
public:
    // maxEntries: the parts the archive may hold (its directory is read into memory).
    TZipArchive(const QByteArray& bytes, qint64 maxEntries) : FStream{&bytes} {
        zlib_filefunc64_def f{};
        f.zopen64_file = MemOpen;
        f.zread_file = MemRead;
        f.zwrite_file = MemWrite;
        f.ztell64_file = MemTell;
        f.zseek64_file = MemSeek;
        f.zclose_file = MemClose;
        f.zerror_file = MemError;
        // minizip keeps this address and hands it back in each callback, which is why the archive
        // must stay in place and its copying is deleted.
        f.opaque = &FStream;
        FZip = unzOpen2_64("workbook", &f);
        if (!FZip)
            Fail(QStringLiteral("ブックの圧縮形式が壊れています。"));
        // Where each part's entry is, found in one walk of the directory: finding a part by a
        // search from the start each time would take the square of the parts (a workbook of
        // thousands of sheets, each a part, loads in time that grows with their number).
        for (int r = unzGoToFirstFile(FZip); r == UNZ_OK; r = unzGoToNextFile(FZip)) {
            char name[1024];
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(FZip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
                break;
            // minizip ends the name with a zero only when it is shorter than the buffer, so this
            // test must come before name is used as a C string.
            if (info.size_filename >= sizeof name)
                continue; // no part a workbook names is that long
            unz64_file_pos pos{};
            if (unzGetFilePos64(FZip, &pos) != UNZ_OK)
                break;
            if (FEntries.size() >= maxEntries) {
                // A constructor that throws gets no destructor call, so the handle has to be
                // closed here before Fail.
                unzClose(FZip);
                FZip = nullptr;
                Fail(QStringLiteral("ブックの部品が多すぎます (上限 %1 個)。").arg(maxEntries));
            }
            const QByteArray key(name);
            if (!FEntries.contains(key))
                FEntries.insert(key, pos); // the first of two of one name counts
        }
    }
    ~TZipArchive() {
        if (FZip)
            unzClose(FZip);
    }
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    // Besides answering, this makes the found part the current entry of the archive, and Read
    // depends on that. The position is copied first because minizip takes a non-const pointer.
    bool Has(const QString& name) {
        const auto it = FEntries.constFind(name.toUtf8());
        if (it == FEntries.constEnd())
            return false;
        unz64_file_pos pos = *it;
        return unzGoToFilePos64(FZip, &pos) == UNZ_OK;
    }

    // The unpacked part; false when the archive has no such part. Reads at most maxBytes.
    bool Read(const QString& name, QByteArray& out, qint64 maxBytes) {
        out.clear();
        if (!Has(name))
            return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(FZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            Fail(QStringLiteral("ブックの部品 %1 が壊れています。").arg(name));
        // The second comparison catches sizes above the signed 64-bit range: they turn negative in
        // the first one and would pass it.
        if (qint64(info.uncompressed_size) > maxBytes || info.uncompressed_size > ZPOS64_T(maxBytes))
            Fail(QStringLiteral("ブックの部品 %1 が大きすぎます。").arg(name));
        if (unzOpenCurrentFile(FZip) != UNZ_OK)
            Fail(QStringLiteral("ブックの部品 %1 を開けません。").arg(name));
        // Unpacked straight into the result. The declared size may lie: the cap holds for what
        // is really unpacked, and the buffer grows when the part is longer than it said.
        qint64 have = 0;
        // The first buffer follows the declared size, but has at least 1 byte, so that the first
        // read has room, and at most 256 MiB, so that a false size cannot claim more than that up
        // front.
        out.resize(qsizetype(
            std::clamp<qint64>(qint64(info.uncompressed_size), 1, std::min<qint64>(maxBytes, 256 << 20))));
        // Reading ends when minizip returns 0, not when the declared size is reached. A part of
        // 1000 bytes fills its buffer in full, the buffer grows to 65536, the next read returns 0,
        // and the final resize cuts the result back to 1000.
        for (;;) {
            if (have == out.size()) {
                // At the cap the buffer may not grow, so a one-byte probe tells a part that ends
                // exactly here (0) from one that goes on (above 0) or is damaged (below 0).
                if (have >= maxBytes) {
                    char probe;
                    const int more = unzReadCurrentFile(FZip, &probe, 1);
                    if (more == 0)
                        break; // exactly at the cap
                    unzCloseCurrentFile(FZip);
                    Fail(more > 0 ? QStringLiteral("ブックの部品 %1 が大きすぎます。").arg(name)
                                  : QStringLiteral("ブックの部品 %1 が壊れています。").arg(name));
                }
                out.resize(qsizetype(std::min<qint64>(std::max<qint64>(have * 2, 65536), maxBytes)));
            }
            // A request is held to 1 GiB because the count comes back as an int, where a larger
            // one might not fit.
            const int n = unzReadCurrentFile(FZip, out.data() + have,
                                             unsigned(std::min<qint64>(out.size() - have, 1 << 30)));
            if (n < 0) {
                unzCloseCurrentFile(FZip);
                Fail(QStringLiteral("ブックの部品 %1 が壊れています。").arg(name));
            }
            if (n == 0)
                break;
            have += n;
        }
        out.resize(qsizetype(have));
        // minizip compares the checksum when the entry is closed after a full read, so the bytes
        // are not accepted until this call has returned.
        if (unzCloseCurrentFile(FZip) == UNZ_CRCERROR)
            Fail(QStringLiteral("ブックの部品 %1 が壊れています (CRC)。").arg(name));
        return true;
    }

private:
    TMemStream FStream;
    unzFile FZip = nullptr;
    QHash<QByteArray, unz64_file_pos> FEntries;
};

// ---- XML ----------------------------------------------------------------------------------

// OOXML writes characters XML cannot hold as _xHHHH_.
QString DecodeEscapes(QString s) {
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    // Decoding goes on after the closing underscore, so a decoded character is never taken as the
    // start of another escape: _x005F_x000D_ becomes the literal text _x000D_, not a carriage
    // return. A sequence whose four characters are not a hexadecimal number is copied unchanged.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// "AB12" -> column 27, row 11 (from 0). False when malformed or beyond the sheet limits.
bool ParseRef(QByteArrayView ref, int& col, int& row) {
    qsizetype i = 0;
    int c = 0;
    // The letters are digits of base 26 that run from 1 to 26: in "AB", A gives 1 and B gives 1 *
    // 26 + 2 = 28, which is column 27 from 0. A fourth letter is left for the digit loop, which
    // takes none, so the reference is refused.
    while (i < ref.size() && i < 3) {
        char ch = ref[i];
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z')
            break;
        c = c * 26 + (ch - 'A' + 1);
        ++i;
    }
    if (i == 0 || c > kMaxColumns)
        return false;
    qint64 r = 0;
    const qsizetype digitsFrom = i;
    // At most eight digits are taken, which keeps r small; a ninth stays unread and makes the test
    // of i against the size fail. Since col and row are assigned after all tests, a refused
    // reference leaves them untouched.
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && i - digitsFrom < 8) {
        r = r * 10 + (ref[i] - '0');
        ++i;
    }
    if (i != ref.size() || i == digitsFrom || r < 1 || r > kMaxRows)
        return false;
    col = c - 1;
    row = int(r - 1);
    return true;
}

// "AB12" for column 27, row 11 (from 0), for messages.
QString CellName(int col, int row) {
    QString letters;
    // The reverse of ParseRef, built from the right. For column 27, c is 28: 27 % 26 = 1 gives B,
    // then c = 27 / 26 = 1 gives A, then c is 0. Taking 1 off before each division is what makes
    // column 25 come out as Z.
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// The number must reach the end of the view: "12a", an empty view, trailing blanks and values
// beyond 64 bits give false. from_chars works on a range, so the view needs no terminating zero,
// and it ignores the locale. Negative numbers pass, so callers check the range themselves.
bool ParseInt(QByteArrayView v, qint64& out) {
    const char* b = v.data();
    const char* e = b + v.size();
    while (b < e && *b == ' ')
        ++b;
    const auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

// Unlike ParseInt, this accepts blanks on both sides and a leading plus sign, which from_chars
// would refuse. The point is the decimal sign whatever the locale.
bool ParseDouble(QByteArrayView v, double& out) {
    const char* b = v.data();
    const char* e = b + v.size();
    while (b < e && *b == ' ')
        ++b;
    while (e > b && e[-1] == ' ')
        --e;
    if (b < e && *b == '+')
        ++b;
    const auto r = std::from_chars(b, e, out);
    return b < e && r.ec == std::errc() && r.ptr == e;
}

// Turns a relationship target into a name inside the archive. A leading slash counts from the
// archive root; otherwise the target is relative to the folder of base: "xl/workbook.xml" with
// "worksheets/a.xml" gives "xl/worksheets/a.xml", and with "../b.xml" gives "b.xml". An empty base
// stands for the root, and steps above the root are ignored.
QString ResolvePart(const QString& base, const QString& target) {
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = base.split(u'/');
    parts.removeLast(); // the file name of the base part
    for (const QString& p : target.split(u'/')) {
        if (p == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (p != u"." && !p.isEmpty()) {
            parts << p;
        }
    }
    return parts.join(u'/');
}

struct TRel {
    QString Type, Target;
};

// Maps relationship ids to their type and resolved part name. A missing relationship part gives an
// empty map rather than an error, so callers have to cope without it. External targets are left
// out because they do not name a part of the archive.
QHash<QString, TRel> ReadRels(TZipArchive& zip, const QString& relsPart, const QString& ownerPart,
                              qint64 maxBytes) {
    QHash<QString, TRel> rels;
    QByteArray bytes;
    if (!zip.Read(relsPart, bytes, maxBytes))
        return rels;
    TXmlScanner x(bytes, relsPart);
    while (x.Next() != TXmlScanner::tkEof) {
        if (x.Token() == TXmlScanner::tkStart && x.IsName("Relationship")) {
            if (x.Attr("TargetMode") == u"External")
                continue;
            rels.insert(x.Attr("Id"), {x.Attr("Type"), ResolvePart(ownerPart, x.Attr("Target"))});
        }
    }
    return rels;
}

} // namespace

// Fills a workbook from the readers below (they are friends through this struct).
struct TWorkbookBuilder {
    // The book is written to directly while parsing, so a failure halfway leaves it partly filled;
    // the loaders of TWorkbook clear it then.
    TWorkbook& Book;
    TWorkbookLimits Limits;
    // What the workbook holds so far, against the caps of Limits.
    qint64 Cells = 0;
    qint64 Texts = 0;
    qint64 TextBytes = 0;
    QHash<QString, uint32_t> FormatIndex{}; // FFormats by code

    // Cells of the sheet being read, in blocks that are never moved as more arrive; Finish
    // gathers them into the sheet's vector of their exact number.
    std::vector<std::vector<TWorksheet::TCell>> Pending{};

    // Fails past the cap on sheets; sheetsSoFar counts the sheets listed so far, this one too.
    void CountSheet(qint64 sheetsSoFar) const {
        if (sheetsSoFar > Limits.MaxSheets)
            Fail(QStringLiteral("ブックのシートが多すぎます (上限 %1 枚)。").arg(Limits.MaxSheets));
    }
    TWorksheet& AddSheet(const QString& name, bool hidden) {
        // The cap is tested before anything is allocated. The sheet is held by a unique_ptr, so
        // the returned reference stays valid when later sheets make the list grow.
        CountSheet(qint64(Book.FSheets.size()) + 1);
        Pending.clear();
        auto s = std::make_unique<TWorksheet>();
        s->FBook = &Book;
        s->FName = name;
        s->FHidden = hidden;
        Book.FSheets.push_back(std::move(s));
        return *Book.FSheets.back();
    }
    // Counts a text the workbook will hold against the caps on texts and their bytes.
    void CountText(const QString& s) {
        if (++Texts > Limits.MaxTexts)
            Fail(QStringLiteral("ブックの文字列が多すぎます (上限 %1 個)。").arg(Limits.MaxTexts));
        // QString holds UTF-16, two bytes to a unit: "ABC" adds 6.
        TextBytes += 2 * qint64(s.size());
        if (TextBytes > Limits.MaxTextBytes)
            Fail(QStringLiteral("ブックの文字列の合計が大きすぎます (上限 %1 バイト)。")
                     .arg(Limits.MaxTextBytes));
    }
    // Equal texts are not merged: each call adds an entry. The result is the TextIndex by which a
    // cell finds its text, so entries must not be moved or removed later.
    int32_t AddString(const QString& s) {
        CountText(s);
        Book.FStrings.push_back(s);
        return int32_t(Book.FStrings.size() - 1);
    }
    // The index of a number format code, added when new: found through a hash, so a workbook of
    // many formats loads in time that grows with their number, not its square.
    uint32_t AddFormat(const QString& code) {
        // The readers set FFormats to "General" without going through here, so on the first call
        // the sizes differ (0 and 1) and the index is rebuilt from the list. Afterwards both grow
        // together.
        if (FormatIndex.size() != qsizetype(Book.FFormats.size())) {
            FormatIndex.clear();
            for (size_t i = 0; i < Book.FFormats.size(); ++i)
                FormatIndex.insert(Book.FFormats[i], uint32_t(i));
        }
        if (auto it = FormatIndex.constFind(code); it != FormatIndex.constEnd())
            return *it;
        CountText(code);
        Book.FFormats.push_back(code);
        FormatIndex.insert(code, uint32_t(Book.FFormats.size() - 1));
        return uint32_t(Book.FFormats.size() - 1);
    }
    void Put(TWorksheet& /*cells wait in Pending until Gather*/, int col, int row, TCellKind kind,
             double number, bool b, int32_t text, uint32_t format) {
        // Cells are counted as they arrive, so two at one address count twice even though Finish
        // keeps one.
        if (++Cells > Limits.MaxCells)
            Fail(QStringLiteral("ブックのセルが多すぎます (上限 %1 個)。").arg(Limits.MaxCells));
        // Blocks grow from a small first one (a sheet of a few cells takes little) to 4 Ki cells
        // (96 KB: all that is held beyond the cells while they move into their vector).
        constexpr size_t kLargestBlock = size_t(1) << 12;
        // A new block starts once the last is at its capacity, so push_back never has to move
        // cells. The reserved sizes go 256, 512, 1024, 2048, 4096 and then stay at 4096.
        if (Pending.empty() || Pending.back().size() == Pending.back().capacity()) {
            Pending.emplace_back();
            Pending.back().reserve(
                Pending.size() == 1 ? 256 : std::min(kLargestBlock, 2 * Pending[Pending.size() - 2].size()));
        }
        Pending.back().push_back({int32_t(row), uint16_t(col), kind, b, format, text, number});
    }
    // The pending blocks moved into the sheet's vector, which is given their exact number: the
    // cells take at most twice their size while they move, and their size once they are in.
    void Gather(TWorksheet& s) {
        size_t total = 0;
        for (const auto& block : Pending)
            total += block.size();
        s.FCells.clear();
        s.FCells.shrink_to_fit();
        s.FCells.reserve(total);
        for (auto& block : Pending) {
            s.FCells.insert(s.FCells.end(), block.begin(), block.end());
            // Swapping with an empty vector gives the block's memory back at once, whereas clear()
            // would keep it until the end of the loop.
            std::vector<TWorksheet::TCell>().swap(block);
        }
        Pending.clear();
    }
    static void Merge(TWorksheet& s, const TCellArea& a) { s.FMerged.push_back(a); }
    // Orders the cells (the last of two at one address wins) and sets the used range.
    void Finish(TWorksheet& s) {
        Gather(s);
        auto less = [](const TWorksheet::TCell& a, const TWorksheet::TCell& b) {
            return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
        };
        // Files that list their cells in order skip the sort. The sort has to be stable, because
        // the step after it takes the last of several equal addresses to be the one that arrived
        // last.
        if (!std::is_sorted(s.FCells.begin(), s.FCells.end(), less))
            std::stable_sort(s.FCells.begin(), s.FCells.end(), less);
        // Two cells at one address: the later one wins (in place, no second copy of the cells).
        size_t out = 0;
        // out is the number of cells kept, and never passes i. For A1=1, B1=2, B1=3 the third cell
        // overwrites the second, out ends at 2, and A1=1, B1=3 remain.
        for (size_t i = 0; i < s.FCells.size(); ++i) {
            if (out > 0 && s.FCells[out - 1].Row == s.FCells[i].Row &&
                s.FCells[out - 1].Col == s.FCells[i].Col)
                s.FCells[out - 1] = s.FCells[i];
            else
                s.FCells[out++] = s.FCells[i];
        }
        s.FCells.resize(out);
        // A sheet without cells keeps -1 in all four bounds. The columns need a pass over the
        // cells, while the first row can be read from the front because the cells are sorted by
        // row.
        s.FLastRow = s.FLastColumn = -1;
        s.FFirstRow = s.FFirstColumn = -1;
        s.FRowStart.clear();
        for (const auto& c : s.FCells) {
            s.FLastRow = std::max(s.FLastRow, c.Row);
            s.FLastColumn = std::max(s.FLastColumn, int(c.Col));
            s.FFirstColumn = s.FFirstColumn < 0 ? int(c.Col) : std::min(s.FFirstColumn, int(c.Col));
        }
        if (!s.FCells.empty())
            s.FFirstRow = s.FCells.front().Row;
        // Where the cells of each row that holds any begin, so a look-up searches only its own
        // row. Rows without cells take nothing: a sheet of a single cell in its last row costs
        // that cell, not a million empty rows.
        s.FRows.clear();
        size_t rows = 0;
        for (size_t i = 0; i < s.FCells.size(); ++i)
            rows += i == 0 || s.FCells[i].Row != s.FCells[i - 1].Row;
        s.FRows.reserve(rows);
        s.FRowStart.reserve(rows + 1);
        for (size_t i = 0; i < s.FCells.size(); ++i)
            if (i == 0 || s.FCells[i].Row != s.FCells[i - 1].Row) {
                s.FRows.push_back(s.FCells[i].Row);
                s.FRowStart.push_back(uint32_t(i));
            }
        // A closing entry, so that the cells of row entry i are always FRowStart[i] up to but not
        // including FRowStart[i + 1], for the last row too. Cells in rows 2, 2 and 7 give FRows
        // {2, 7} and FRowStart {0, 2, 3}.
        s.FRowStart.push_back(uint32_t(s.FCells.size()));
        s.FMerged.shrink_to_fit();
        // The index returns positions in FMerged, so the list must not change after this.
        s.FMergeIndex.Build(s.FMerged);
    }

    void ReadXlsx(const QByteArray& bytes);
    void ReadXls(const QByteArray& bytes);

private:
    void ReadSharedStrings(TZipArchive& zip, const QString& part, std::vector<int32_t>& index);
    std::vector<uint32_t> ReadStyles(TZipArchive& zip, const QString& part);
    void ReadSheet(TZipArchive& zip, const QString& part, TWorksheet& sheet, const std::vector<int32_t>& sst,
                   const std::vector<uint32_t>& xfs);
};

// Fills index so that entry n is the book's string for the n-th <si>, the number that cells of
// type "s" refer to. A missing part leaves it empty, and a cell that then refers to a shared
// string makes ReadSheet fail.
void TWorkbookBuilder::ReadSharedStrings(TZipArchive& zip, const QString& part, std::vector<int32_t>& index) {
    QByteArray bytes;
    if (!zip.Read(part, bytes, Limits.MaxPartBytes))
        return;
    TXmlScanner x(bytes, part);
    QString cur;
    bool inSi = false;
    while (x.Next() != TXmlScanner::tkEof) {
        if (x.Token() == TXmlScanner::tkStart) {
            if (x.IsName("si")) {
                inSi = true;
                cur.clear();
            } else if (x.IsName("rPh")) {
                x.SkipElement(); // the reading aid, not part of the text
            } else if (x.IsName("t") && inSi) {
                // Text with mixed formatting is split into several <t> elements inside one <si>;
                // they are joined here in their order.
                cur += x.ReadElementText();
            }
        } else if (x.Token() == TXmlScanner::tkEnd && x.IsName("si")) {
            inSi = false;
            // An empty text is added as well: leaving one out would shift the number of every
            // string after it.
            index.push_back(AddString(DecodeEscapes(cur)));
        }
    }
}

// Returns, for each <xf> in cellXfs, the position of its code in FFormats; a cell's s attribute is
// an index into this list. The code is looked up as soon as the <xf> is met, so custom codes have
// to stand before cellXfs in the part.
std::vector<uint32_t> TWorkbookBuilder::ReadStyles(TZipArchive& zip, const QString& part) {
    std::vector<uint32_t> xfs;
    QByteArray bytes;
    if (!zip.Read(part, bytes, Limits.MaxPartBytes))
        return xfs;
    QHash<int, QString> custom;
    TXmlScanner x(bytes, part);
    bool inCellXfs = false;
    while (x.Next() != TXmlScanner::tkEof) {
        if (x.Token() == TXmlScanner::tkStart) {
            if (x.IsName("numFmt")) {
                const QString code = x.Attr("formatCode");
                // Counted before it is stored, so codes that no style uses are held to the caps
                // too.
                CountText(code);
                custom.insert(x.Attr("numFmtId").toInt(), code);
            } else if (x.IsName("cellXfs")) {
                // Other style lists hold <xf> elements as well; counting those would shift the
                // indices that cells use.
                inCellXfs = true;
            } else if (x.IsName("xf") && inCellXfs) {
                const int id = x.Attr("numFmtId").toInt();
                // A code defined in the workbook takes precedence over the built-in one of the
                // same id. An id known to neither ends up as General.
                QString code = custom.value(id, BuiltInNumberFormat(id));
                if (code.isEmpty())
                    code = QStringLiteral("General");
                xfs.push_back(AddFormat(code));
            }
        } else if (x.Token() == TXmlScanner::tkEnd && x.IsName("cellXfs")) {
            inCellXfs = false;
        }
    }
    return xfs;
}

void TWorkbookBuilder::ReadSheet(TZipArchive& zip, const QString& part, TWorksheet& sheet,
                                 const std::vector<int32_t>& sst, const std::vector<uint32_t>& xfs) {
    QByteArray bytes;
    if (!zip.Read(part, bytes, Limits.MaxPartBytes))
        Fail(QStringLiteral("ブックにシート %1 の部品 %2 がありません。").arg(sheet.Name(), part));
    TXmlScanner x(bytes, part);
    // The position of the last cell read, from 0. Rows and cells may leave out their r attribute
    // and then follow the one before, so both start at -1 and <row> sets col back to -1.
    int row = -1, col = -1;
    while (x.Next() != TXmlScanner::tkEof) {
        if (x.Token() != TXmlScanner::tkStart)
            continue;
        if (x.IsName("row")) {
            QByteArrayView r;
            if (!x.RawAttr("r", r)) {
                ++row;
            } else {
                qint64 n = 0;
                if (!ParseInt(r, n) || n < 1 || n > kMaxRows)
                    Fail(QStringLiteral("シート %1 の行番号 %2 が正しくありません。")
                             .arg(sheet.Name(), QString::fromUtf8(r)));
                row = int(n - 1);
            }
            col = -1;
        } else if (x.IsName("c")) {
            QByteArrayView ref, type, style;
            if (!x.RawAttr("r", ref)) {
                ++col;
                if (row < 0)
                    row = 0;
                if (col >= kMaxColumns)
                    Fail(QStringLiteral("シート %1 の列がシートの範囲を超えています。").arg(sheet.Name()));
            } else if (!ParseRef(ref, col, row)) {
                Fail(QStringLiteral("シート %1 のセル参照 %2 が正しくありません。")
                         .arg(sheet.Name(), QString::fromUtf8(ref)));
            }
            x.RawAttr("t", type);
            uint32_t format = 0;
            qint64 s = 0;
            // A missing, malformed or out-of-range style index leaves format at 0, which is
            // General because ReadXlsx puts that code first.
            if (x.RawAttr("s", style) && ParseInt(style, s) && s >= 0 && size_t(s) < xfs.size())
                format = xfs[size_t(s)];
            // Kept as text: the views end with the next token.
            const QByteArray typeText = type.toByteArray();
            // The value: <v> (number, shared-string index, boolean, error, formula result) or
            // <is> (inline text).
            QString inlineText;
            QByteArray value;
            bool hasValue = false, hasInline = false;
            int depth = 1;
            // Walks the inside of <c> until its own end tag brings depth to 0. <v>, <t> and
            // skipped elements are consumed together with their end tags, so they leave depth
            // alone; <is> is entered, so it adds 1 for the end tag that will arrive here.
            while (depth > 0) {
                const auto ct = x.Next();
                if (ct == TXmlScanner::tkEnd) {
                    --depth;
                } else if (ct == TXmlScanner::tkStart) {
                    if (x.IsName("v")) {
                        value.clear();
                        for (;;) {
                            const auto vt = x.Next();
                            // The bytes are gathered undecoded, perhaps in several pieces. Numbers
                            // and indices are parsed from them as they are, while the text, error
                            // and date branches call Decode first.
                            if (vt == TXmlScanner::tkText)
                                value += x.RawText();
                            else if (vt == TXmlScanner::tkEnd)
                                break;
                            else
                                x.Fail(QStringLiteral("セルの値の中に要素があります。"));
                        }
                        hasValue = true;
                    } else if (x.IsName("is")) {
                        hasInline = true;
                        ++depth;
                    } else if (x.IsName("t") && hasInline) {
                        inlineText += x.ReadElementText();
                    } else {
                        x.SkipElement(); // formulas, reading aids
                    }
                }
            }
            // Inline text is tested first, because such a cell normally has no <v> and would
            // otherwise be dropped as a blank by the next branch.
            if (typeText == "inlineStr" || hasInline) {
                Put(sheet, col, row, TCellKind::ckText, 0, false, AddString(DecodeEscapes(inlineText)),
                    format);
            } else if (!hasValue) {
                continue; // a styled blank
            } else if (typeText == "s") {
                qint64 i = 0;
                if (!ParseInt(value, i) || i < 0 || size_t(i) >= sst.size())
                    Fail(QStringLiteral("シート %1 のセル %2 の共有文字列番号 %3 が範囲外です。")
                             .arg(sheet.Name(), CellName(col, row), QString::fromUtf8(value)));
                // The cell shares the string already stored for the shared text, so many cells
                // with one text add nothing to the text counters.
                Put(sheet, col, row, TCellKind::ckText, 0, false, sst[size_t(i)], format);
            } else if (typeText == "str") {
                Put(sheet, col, row, TCellKind::ckText, 0, false, AddString(DecodeEscapes(x.Decode(value))),
                    format);
            } else if (typeText == "b") {
                Put(sheet, col, row, TCellKind::ckBoolean, 0, value.trimmed() == "1", -1, format);
            } else if (typeText == "e") {
                Put(sheet, col, row, TCellKind::ckError, 0, false, AddString(x.Decode(value)), format);
            } else if (typeText == "d") {
                const QDateTime dt = QDateTime::fromString(x.Decode(value), Qt::ISODateWithMs);
                if (!dt.isValid())
                    Fail(QStringLiteral("シート %1 のセル %2 の日付 %3 が正しくありません。")
                             .arg(sheet.Name(), CellName(col, row), QString::fromUtf8(value)));
                Put(sheet, col, row, TCellKind::ckNumber, DateTimeToSerial(QDateTimeToDateTime(dt)), false,
                    -1, format);
            } else {
                double d = 0;
                if (!ParseDouble(value, d))
                    Fail(QStringLiteral("シート %1 のセル %2 の数値 %3 が正しくありません。")
                             .arg(sheet.Name(), CellName(col, row), QString::fromUtf8(value)));
                Put(sheet, col, row, TCellKind::ckNumber, d, false, -1, format);
            }
        } else if (x.IsName("mergeCell")) {
            QByteArrayView ref;
            x.RawAttr("ref", ref);
            const qsizetype colon = ref.indexOf(':');
            TCellArea a;
            if (colon < 0 || !ParseRef(ref.first(colon), a.Left, a.Top) ||
                !ParseRef(ref.sliced(colon + 1), a.Right, a.Bottom))
                Fail(QStringLiteral("シート %1 の結合範囲 %2 が正しくありません。")
                         .arg(sheet.Name(), QString::fromUtf8(ref)));
            // The corners may come in any order. "B5:A2" reads as Left 1, Top 4, Right 0, Bottom 1
            // and becomes columns 0 to 1, rows 1 to 4.
            if (a.Right < a.Left)
                std::swap(a.Left, a.Right);
            if (a.Bottom < a.Top)
                std::swap(a.Top, a.Bottom);
            Merge(sheet, a);
        }
    }
    Finish(sheet);
}

// The order matters: strings and styles are read before the sheets, whose cells refer to them by
// index, and the sheet list is complete before the first sheet is read. Types are compared by
// their ending because the transitional and strict forms of OOXML use different prefixes.
void TWorkbookBuilder::ReadXlsx(const QByteArray& bytes) {
    // Parts a workbook of the most sheets allowed can hold: each sheet with its relationships,
    // drawings, comments and the like, and the workbook's own.
    TZipArchive zip(bytes, 16 * Limits.MaxSheets + 4096);
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    for (const TRel& r : ReadRels(zip, QStringLiteral("_rels/.rels"), QString(), Limits.MaxPartBytes))
        if (r.Type.endsWith(QLatin1String("/officeDocument")))
            workbookPart = r.Target;
    QByteArray wb;
    if (!zip.Read(workbookPart, wb, Limits.MaxPartBytes))
        Fail(QStringLiteral("ブックの部品 %1 がありません。xlsx 形式のブックではありません。")
                 .arg(workbookPart));
    // The relationships of a part "dir/name" are in "dir/_rels/name.rels".
    const qsizetype slash = workbookPart.lastIndexOf(u'/');
    // "xl/workbook.xml" has its slash at 2 and gives "xl/_rels/workbook.xml.rels". Without a slash
    // the position is -1, so left(0) is empty and mid(0) is the whole name, which still gives the
    // right path.
    const QString relsPart = workbookPart.left(slash + 1) + QStringLiteral("_rels/") +
                             workbookPart.mid(slash + 1) + QStringLiteral(".rels");
    const QHash<QString, TRel> rels = ReadRels(zip, relsPart, workbookPart, Limits.MaxPartBytes);
    QString sstPart, stylesPart;
    for (const TRel& r : rels) {
        if (r.Type.endsWith(QLatin1String("/sharedStrings")))
            sstPart = r.Target;
        else if (r.Type.endsWith(QLatin1String("/styles")))
            stylesPart = r.Target;
    }
    // Puts General at index 0, the format of cells that name no usable style.
    Book.FFormats = {QStringLiteral("General")};
    std::vector<int32_t> sst;
    if (!sstPart.isEmpty())
        ReadSharedStrings(zip, sstPart, sst);
    const std::vector<uint32_t> xfs =
        stylesPart.isEmpty() ? std::vector<uint32_t>{} : ReadStyles(zip, stylesPart);

    struct TSheetRef {
        QString Name, Part;
        bool Hidden;
    };
    std::vector<TSheetRef> sheets;
    TXmlScanner x(wb, workbookPart);
    while (x.Next() != TXmlScanner::tkEof) {
        if (x.Token() != TXmlScanner::tkStart)
            continue;
        if (x.IsName("workbookPr")) {
            const QString v = x.Attr("date1904");
            Book.FDate1904 = v == u"1" || v == u"true";
        } else if (x.IsName("sheet")) {
            const TRel rel = rels.value(x.Attr("id"));
            // Chart sheets and dialog sheets hold no cells; they are not listed.
            if (!rel.Type.endsWith(QLatin1String("/worksheet")))
                continue;
            const QString state = x.Attr("state");
            // The list is checked while it grows, so too many sheets fail before any of them is
            // unpacked; AddSheet counts them again as they are created.
            CountSheet(qint64(sheets.size()) + 1);
            sheets.push_back({x.Attr("name"), rel.Target, !state.isEmpty() && state != u"visible"});
        }
    }
    // Sheets are read in the order the workbook lists them, and that order gives them their index.
    for (const TSheetRef& s : sheets)
        ReadSheet(zip, s.Part, AddSheet(s.Name, s.Hidden), sst, xfs);
}

void TWorkbookBuilder::ReadXls(const QByteArray& bytes) {
    // The reader's calls land on the builder, whose caps and format index are the .xlsx path's.
    struct TSink final : TXlsSink {
        TWorkbookBuilder& B;
        // Null until BeginSheet, and Cell, Merge and EndSheet use it without a test, so the reader
        // has to call BeginSheet first for each sheet. EndSheet is what makes the cells reachable.
        TWorksheet* Sheet = nullptr;

        explicit TSink(TWorkbookBuilder& b) : B(b) {}
        void SetDate1904(bool on) override { B.Book.FDate1904 = on; }
        uint32_t AddFormat(const QString& code) override { return B.AddFormat(code); }
        int32_t AddString(const QString& text) override { return B.AddString(text); }
        void BeginSheet(const QString& name, bool hidden) override { Sheet = &B.AddSheet(name, hidden); }
        void Cell(int col, int row, TCellKind kind, double number, bool boolean, int32_t text,
                  uint32_t format) override {
            B.Put(*Sheet, col, row, kind, number, boolean, text, format);
        }
        void Merge(const TCellArea& area) override { TWorkbookBuilder::Merge(*Sheet, area); }
        void EndSheet() override { B.Finish(*Sheet); }
    };
    Book.FFormats = {QStringLiteral("General")};
    TSink sink(*this);
    ReadXlsWorkbook(bytes, Limits, sink);
}

// ---- TWorksheet -------------------------------------------------------------------------------

bool TWorksheet::RowCells(int row, size_t& first, size_t& last) const {
    // The test for no rows is needed too: an empty sheet has -1 as its first and last row, so row
    // -1 would pass the other two comparisons.
    if (row < FFirstRow || row > FLastRow || FRows.empty())
        return false;
    size_t i;
    // As many occupied rows as the span is long means there are no gaps: with rows 5, 6 and 7, row
    // 6 is entry 1. With rows 5 and 9 the span is 5 but there are 2 entries, so a binary search is
    // needed.
    if (FRows.size() == size_t(FLastRow - FFirstRow + 1)) {
        i = size_t(row - FFirstRow); // every row in between holds cells: straight there
    } else {
        const auto it = std::lower_bound(FRows.begin(), FRows.end(), row);
        if (it == FRows.end() || *it != row)
            return false;
        i = size_t(it - FRows.begin());
    }
    first = FRowStart[i];
    last = FRowStart[i + 1];
    return true;
}

// Null means that no cell is stored at the address. The pointer leads into FCells and holds as
// long as that vector is unchanged. The binary search relies on the column order that Finish set
// up within a row.
const TWorksheet::TCell* TWorksheet::Find(int col, int row) const {
    size_t from = 0, to = 0;
    if (col < 0 || col > FLastColumn || !RowCells(row, from, to))
        return nullptr;
    const auto first = FCells.begin() + qsizetype(from), last = FCells.begin() + qsizetype(to);
    auto it = std::lower_bound(first, last, col, [](const TCell& c, int k) { return int(c.Col) < k; });
    return it != last && int(it->Col) == col ? &*it : nullptr;
}

TCellKind TWorksheet::Kind(int col, int row) const {
    const TCell* c = Find(col, row);
    return c ? c->Kind : TCellKind::ckEmpty;
}

// Gives 0 for text, booleans, errors and empty cells as well; Kind tells those from a real zero.
double TWorksheet::Number(int col, int row) const {
    const TCell* c = Find(col, row);
    return c && c->Kind == TCellKind::ckNumber ? c->Number : 0;
}

// Ignores the cell's own format and any merged area, so a date comes out as its serial number.
QString TWorksheet::RawText(int col, int row) const {
    const TCell* c = Find(col, row);
    if (!c)
        return {};
    switch (c->Kind) {
    case TCellKind::ckNumber:
        return FormatCellNumber(c->Number, QStringLiteral("General"));
    case TCellKind::ckBoolean:
        return c->BoolValue ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TCellKind::ckText:
    case TCellKind::ckError:
        return FBook->FStrings[size_t(c->TextIndex)];
    default:
        return {};
    }
}

QString TWorksheet::FormatCode(int col, int row) const {
    const TCell* c = Find(col, row);
    return c && c->Format < FBook->FFormats.size() ? FBook->FFormats[c->Format] : QStringLiteral("General");
}

// The text of exactly this cell under its format, without regard to merged areas. Booleans and
// errors are shown as RawText gives them, because the format is applied to numbers and text alone.
// A format index out of range gives an empty code, which counts as General.
QString TWorksheet::OwnText(int col, int row) const {
    const TCell* c = Find(col, row);
    if (!c)
        return {};
    const QString& code = c->Format < FBook->FFormats.size() ? FBook->FFormats[c->Format] : QString();
    switch (c->Kind) {
    case TCellKind::ckNumber:
        return FormatCellNumber(c->Number, code, FBook->FDate1904);
    case TCellKind::ckText:
        return code.isEmpty() || code == u"General"
                   ? FBook->FStrings[size_t(c->TextIndex)]
                   : FormatCellText(FBook->FStrings[size_t(c->TextIndex)], code);
    default:
        return RawText(col, row);
    }
}

const TCellArea* TWorksheet::MergedAreaAt(int col, int row) const {
    const int i = FMergeIndex.At(col, row);
    return i < 0 ? nullptr : &FMerged[size_t(i)];
}

std::vector<int> TWorksheet::MergedAreasMeeting(int c0, int r0, int c1, int r1) const {
    std::vector<int> out;
    FMergeIndex.Meeting(c0, r0, c1, r1, out);
    return out;
}

// Appends to out without clearing it, in ascending order and with lastCol included. A row without
// cells adds nothing.
void TWorksheet::RowColumns(int row, int firstCol, int lastCol, std::vector<int>& out) const {
    size_t from = 0, to = 0;
    if (!RowCells(row, from, to))
        return;
    const auto first = FCells.begin() + qsizetype(from), last = FCells.begin() + qsizetype(to);
    for (auto it =
             std::lower_bound(first, last, firstCol, [](const TCell&c, int k) { return int(c.Col) < k; });
         it != last && int(it->Col) <= lastCol; ++it)
        out.push_back(int(it->Col));
}

// The row itself counts: with cells in rows 2 and 7, asking for 2 gives 2, and asking for 3 gives
// 7. A caller stepping through the rows therefore passes the last result plus 1; -1 means there
// are no more.
int TWorksheet::NextRowWithCells(int row) const {
    const auto it = std::lower_bound(FRows.begin(), FRows.end(), row);
    return it == FRows.end() ? -1 : *it;
}

int TWorksheet::LastRowIn(int firstCol, int lastCol) const {
    // Cells are sorted by row, so the first hit from the end is the lowest row. When the columns
    // hold nothing, this passes over every cell of the sheet.
    for (auto it = FCells.rbegin(); it != FCells.rend(); ++it)
        if (int(it->Col) >= firstCol && int(it->Col) <= lastCol)
            return it->Row;
    return -1;
}

QString TWorksheet::Text(int col, int row) const {
    if (col < 0 || row < 0)
        return {};
    // Every address in a merged area shows the text of its top left cell, even where a covered
    // cell holds a value of its own. Kind, Number and RawText do not do this.
    if (const TCellArea* a = MergedAreaAt(col, row))
        return OwnText(a->Left, a->Top);
    return OwnText(col, row);
}

// ---- TWorkbook --------------------------------------------------------------------------------

TWorkbook::TWorkbook() = default;
TWorkbook::~TWorkbook() = default;

void TWorkbook::Clear() {
    FFileName.clear();
    FDate1904 = false;
    FSheets.clear();
    FStrings.clear();
    FFormats.clear();
}

namespace {

[[noreturn]] void OutOfMemory() {
    throw EWorkbookError(QStringLiteral("ブックを読み込むためのメモリが足りません。"));
}

} // namespace

// Leaves the file name empty, since the bytes come from the caller. The caps are counted anew for
// each load, because the builder lives for this one call.
void TWorkbook::LoadXlsx(const QByteArray& bytes, const TWorkbookLimits& limits) {
    Clear();
    try {
        TWorkbookBuilder{.Book = *this, .Limits = limits}.ReadXlsx(bytes);
    } catch (const std::bad_alloc&) {
        // Clearing first releases the half-loaded book, so there is memory again to build the
        // error message.
        Clear();
        OutOfMemory();
    } catch (...) {
        Clear();
        throw;
    }
}

void TWorkbook::LoadXls(const QByteArray& bytes, const TWorkbookLimits& limits) {
    Clear();
    try {
        TWorkbookBuilder{.Book = *this, .Limits = limits}.ReadXls(bytes);
    } catch (const std::bad_alloc&) {
        Clear();
        OutOfMemory();
    } catch (...) {
        Clear();
        throw;
    }
}

void TWorkbook::LoadFromFile(const QString& fileName, const TWorkbookLimits& limits) {
    Clear();
    try {
        // The format is chosen by the first bytes, not by the file extension: a zip entry header
        // means xlsx, the compound file signature means xls. Only 8 bytes are read here, so a file
        // of another kind is refused without being loaded.
        const QByteArray head = ReadRegularFileHead(fileName, 8);
        if (head.startsWith("PK\x03\x04")) {
            TWorkbookBuilder{.Book = *this, .Limits = limits}.ReadXlsx(
                ReadRegularFile(fileName, limits.MaxFileBytes));
        } else if (TCompoundFile::HasSignature(head)) {
            TWorkbookBuilder{.Book = *this, .Limits = limits}.ReadXls(
                ReadRegularFile(fileName, limits.MaxFileBytes));
        } else {
            Fail(QStringLiteral("%1 は xlsx/xls 形式のブックではありません。").arg(fileName));
        }
    } catch (const EWorkbookError& e) {
        Clear();
        // Some messages already name the file; those are passed on as they are, so that the name
        // does not appear twice.
        if (e.Message().contains(fileName))
            throw;
        throw EWorkbookError(QStringLiteral("%1 を読み込めません。%2").arg(fileName, e.Message()));
    } catch (const std::bad_alloc&) {
        // Below the caps, memory may still run out (a small machine, an address-space limit):
        // that too is the clear error, with nothing half-loaded left.
        Clear();
        throw EWorkbookError(
            QStringLiteral("%1 を読み込めません。ブックを読み込むためのメモリが足りません。").arg(fileName));
    } catch (...) {
        Clear();
        throw;
    }
    // Set last, so a file name is present only when the load has succeeded.
    FFileName = fileName;
}

QStringList TWorkbook::SheetNames() const {
    QStringList out;
    for (const auto& s : FSheets)
        out << s->Name();
    return out;
}

// The comparison is exact, including upper and lower case. The result matches the positions in
// SheetNames, and -1 means there is no such sheet.
int TWorkbook::IndexOfSheet(const QString& name) const {
    for (size_t i = 0; i < FSheets.size(); ++i)
        if (FSheets[i]->Name() == name)
            return int(i);
    return -1;
}
