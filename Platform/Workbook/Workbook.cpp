#include "Platform/Workbook/Workbook.h"

#include "Platform/Core/SafeFile.h"
#include "Platform/Workbook/NumberFormat.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>
#include <freexl.h>
#include <minizip/unzip.h>

namespace {

constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

[[noreturn]] void Fail(const QString& why) {
    throw EWorkbookError(why);
}

// ---- A zip archive in memory ------------------------------------------------------------------

struct TMemStream {
    const QByteArray* Bytes;
    ZPOS64_T Pos = 0;
};

voidpf MemOpen(voidpf opaque, const void*, int) {
    return opaque;
}
uLong MemRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<TMemStream*>(stream);
    const ZPOS64_T total = ZPOS64_T(s->Bytes->size());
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
    if (offset > total || base + offset > total)
        return -1;
    s->Pos = base + offset;
    return 0;
}
int MemClose(voidpf, voidpf) {
    return 0;
}
int MemError(voidpf, voidpf) {
    return 0;
}

class TZipArchive {
public:
    explicit TZipArchive(const QByteArray& bytes) : FStream{&bytes} {
        zlib_filefunc64_def f{};
        f.zopen64_file = MemOpen;
        f.zread_file = MemRead;
        f.zwrite_file = MemWrite;
        f.ztell64_file = MemTell;
        f.zseek64_file = MemSeek;
        f.zclose_file = MemClose;
        f.zerror_file = MemError;
        f.opaque = &FStream;
        FZip = unzOpen2_64("workbook", &f);
        if (!FZip)
            Fail(QStringLiteral("ブックの圧縮形式が壊れています。"));
    }
    ~TZipArchive() {
        if (FZip)
            unzClose(FZip);
    }
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    bool Has(const QString& name) { return unzLocateFile(FZip, name.toUtf8().constData(), 1) == UNZ_OK; }

    // The unpacked part; false when the archive has no such part. Reads at most maxBytes.
    bool Read(const QString& name, QByteArray& out, qint64 maxBytes) {
        out.clear();
        if (!Has(name))
            return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(FZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            Fail(QStringLiteral("ブックの部品 %1 が壊れています。").arg(name));
        if (qint64(info.uncompressed_size) > maxBytes || info.uncompressed_size > ZPOS64_T(maxBytes))
            Fail(QStringLiteral("ブックの部品 %1 が大きすぎます。").arg(name));
        if (unzOpenCurrentFile(FZip) != UNZ_OK)
            Fail(QStringLiteral("ブックの部品 %1 を開けません。").arg(name));
        // The declared size may lie: the cap holds for what is really unpacked.
        out.reserve(qsizetype(std::min<ZPOS64_T>(info.uncompressed_size, 64 << 20)));
        char buf[65536];
        for (;;) {
            const int n = unzReadCurrentFile(FZip, buf, sizeof buf);
            if (n < 0) {
                unzCloseCurrentFile(FZip);
                Fail(QStringLiteral("ブックの部品 %1 が壊れています。").arg(name));
            }
            if (n == 0)
                break;
            if (qint64(out.size()) + n > maxBytes) {
                unzCloseCurrentFile(FZip);
                Fail(QStringLiteral("ブックの部品 %1 が大きすぎます。").arg(name));
            }
            out.append(buf, n);
        }
        if (unzCloseCurrentFile(FZip) == UNZ_CRCERROR)
            Fail(QStringLiteral("ブックの部品 %1 が壊れています (CRC)。").arg(name));
        return true;
    }

private:
    TMemStream FStream;
    unzFile FZip = nullptr;
};

// ---- XML --------------------------------------------------------------------------------------

// Reads the next token; refuses document type declarations (no entity is ever expanded) and
// reports malformed XML.
QXmlStreamReader::TokenType Next(QXmlStreamReader& x, const QString& part) {
    const auto t = x.readNext();
    if (t == QXmlStreamReader::DTD)
        Fail(QStringLiteral("ブックの部品 %1 に文書型宣言があります。").arg(part));
    if (t == QXmlStreamReader::Invalid)
        Fail(QStringLiteral("ブックの部品 %1 の XML が正しくありません: %2").arg(part, x.errorString()));
    return t;
}

QStringView Attr(const QXmlStreamReader& x, QLatin1StringView name) {
    for (const QXmlStreamAttribute& a : x.attributes())
        if (a.name() == name)
            return a.value();
    return {};
}

// OOXML writes characters XML cannot hold as _xHHHH_.
QString DecodeEscapes(QString s) {
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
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
bool ParseRef(QStringView ref, int& col, int& row) {
    qsizetype i = 0;
    int c = 0;
    while (i < ref.size() && ref[i].isLetter() && i < 3) {
        const char16_t ch = ref[i].toUpper().unicode();
        if (ch < u'A' || ch > u'Z')
            return false;
        c = c * 26 + (ch - u'A' + 1);
        ++i;
    }
    if (i == 0 || c > kMaxColumns)
        return false;
    qint64 r = 0;
    const qsizetype digitsFrom = i;
    while (i < ref.size() && ref[i].isDigit() && i - digitsFrom < 8) {
        r = r * 10 + (ref[i].unicode() - u'0');
        ++i;
    }
    if (i != ref.size() || i == digitsFrom || r < 1 || r > kMaxRows)
        return false;
    col = c - 1;
    row = int(r - 1);
    return true;
}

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

QHash<QString, TRel> ReadRels(TZipArchive& zip, const QString& relsPart, const QString& ownerPart,
                              qint64 maxBytes) {
    QHash<QString, TRel> rels;
    QByteArray bytes;
    if (!zip.Read(relsPart, bytes, maxBytes))
        return rels;
    QXmlStreamReader x(bytes);
    while (!x.atEnd()) {
        if (Next(x, relsPart) == QXmlStreamReader::StartElement && x.name() == u"Relationship") {
            if (Attr(x, QLatin1StringView("TargetMode")) == u"External")
                continue;
            rels.insert(Attr(x, QLatin1StringView("Id")).toString(),
                        {Attr(x, QLatin1StringView("Type")).toString(),
                         ResolvePart(ownerPart, Attr(x, QLatin1StringView("Target")).toString())});
        }
    }
    return rels;
}

} // namespace

// Fills a workbook from the readers below (they are friends through this struct).
struct TWorkbookBuilder {
    TWorkbook& Book;
    TWorkbookLimits Limits;

    TWorksheet& AddSheet(const QString& name, bool hidden) {
        auto s = std::make_unique<TWorksheet>();
        s->FBook = &Book;
        s->FName = name;
        s->FHidden = hidden;
        Book.FSheets.push_back(std::move(s));
        return *Book.FSheets.back();
    }
    int32_t AddString(const QString& s) {
        Book.FStrings.push_back(s);
        return int32_t(Book.FStrings.size() - 1);
    }
    uint32_t AddFormat(const QString& code) {
        for (size_t i = 0; i < Book.FFormats.size(); ++i)
            if (Book.FFormats[i] == code)
                return uint32_t(i);
        Book.FFormats.push_back(code);
        return uint32_t(Book.FFormats.size() - 1);
    }
    static void Put(TWorksheet& s, int col, int row, TCellKind kind, double number, bool b, int32_t text,
                    uint32_t format) {
        s.FCells.push_back({row, col, kind, b, format, number, text});
    }
    static void Merge(TWorksheet& s, const TCellArea& a) { s.FMerged.push_back(a); }
    // Orders the cells (the last of two at one address wins) and sets the used range.
    static void Finish(TWorksheet& s) {
        auto less = [](const TWorksheet::TCell& a, const TWorksheet::TCell& b) {
            return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
        };
        if (!std::is_sorted(s.FCells.begin(), s.FCells.end(), less))
            std::stable_sort(s.FCells.begin(), s.FCells.end(), less);
        std::vector<TWorksheet::TCell> unique;
        unique.reserve(s.FCells.size());
        for (const auto& c : s.FCells) {
            if (!unique.empty() && unique.back().Row == c.Row && unique.back().Col == c.Col)
                unique.back() = c;
            else
                unique.push_back(c);
        }
        s.FCells = std::move(unique);
        s.FLastRow = s.FLastColumn = -1;
        for (const auto& c : s.FCells) {
            s.FLastRow = std::max(s.FLastRow, c.Row);
            s.FLastColumn = std::max(s.FLastColumn, c.Col);
        }
    }

    void ReadXlsx(const QByteArray& bytes);
    void ReadXls(const QString& fileName);

private:
    void ReadSharedStrings(TZipArchive& zip, const QString& part, std::vector<int32_t>& index);
    std::vector<uint32_t> ReadStyles(TZipArchive& zip, const QString& part);
    void ReadSheet(TZipArchive& zip, const QString& part, TWorksheet& sheet, const std::vector<int32_t>& sst,
                   const std::vector<uint32_t>& xfs);
};

void TWorkbookBuilder::ReadSharedStrings(TZipArchive& zip, const QString& part, std::vector<int32_t>& index) {
    QByteArray bytes;
    if (!zip.Read(part, bytes, Limits.MaxPartBytes))
        return;
    QXmlStreamReader x(bytes);
    QString cur;
    bool inSi = false;
    int phonetic = 0; // inside <rPh>: the reading aid, not part of the text
    while (!x.atEnd()) {
        const auto t = Next(x, part);
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == u"si") {
                inSi = true;
                cur.clear();
            } else if (x.name() == u"rPh") {
                ++phonetic;
            } else if (x.name() == u"t" && inSi && phonetic == 0) {
                cur += x.readElementText(QXmlStreamReader::IncludeChildElements);
                if (x.hasError())
                    Fail(QStringLiteral("ブックの部品 %1 の XML が正しくありません: %2")
                             .arg(part, x.errorString()));
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (x.name() == u"si") {
                inSi = false;
                index.push_back(AddString(DecodeEscapes(cur)));
            } else if (x.name() == u"rPh") {
                --phonetic;
            }
        }
    }
}

std::vector<uint32_t> TWorkbookBuilder::ReadStyles(TZipArchive& zip, const QString& part) {
    std::vector<uint32_t> xfs;
    QByteArray bytes;
    if (!zip.Read(part, bytes, Limits.MaxPartBytes))
        return xfs;
    QHash<int, QString> custom;
    QXmlStreamReader x(bytes);
    bool inCellXfs = false;
    while (!x.atEnd()) {
        const auto t = Next(x, part);
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == u"numFmt") {
                custom.insert(Attr(x, QLatin1StringView("numFmtId")).toInt(),
                              Attr(x, QLatin1StringView("formatCode")).toString());
            } else if (x.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (x.name() == u"xf" && inCellXfs) {
                const int id = Attr(x, QLatin1StringView("numFmtId")).toInt();
                QString code = custom.value(id, BuiltInNumberFormat(id));
                if (code.isEmpty())
                    code = QStringLiteral("General");
                xfs.push_back(AddFormat(code));
            }
        } else if (t == QXmlStreamReader::EndElement && x.name() == u"cellXfs") {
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
    QXmlStreamReader x(bytes);
    int row = -1, col = -1;
    while (!x.atEnd()) {
        const auto t = Next(x, part);
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = x.name();
        if (name == u"row") {
            const QStringView r = Attr(x, QLatin1StringView("r"));
            if (r.isEmpty()) {
                ++row;
            } else {
                bool ok = false;
                const int n = r.toInt(&ok);
                if (!ok || n < 1 || n > kMaxRows)
                    Fail(QStringLiteral("シート %1 の行番号 %2 が正しくありません。")
                             .arg(sheet.Name(), r.toString()));
                row = n - 1;
            }
            col = -1;
        } else if (name == u"c") {
            // Copied: the reader's attribute views end with the next token.
            const QString ref = Attr(x, QLatin1StringView("r")).toString();
            if (ref.isEmpty()) {
                ++col;
                if (row < 0)
                    row = 0;
                if (col >= kMaxColumns)
                    Fail(QStringLiteral("シート %1 の列がシートの範囲を超えています。").arg(sheet.Name()));
            } else if (!ParseRef(ref, col, row)) {
                Fail(QStringLiteral("シート %1 のセル参照 %2 が正しくありません。").arg(sheet.Name(), ref));
            }
            const QString type = Attr(x, QLatin1StringView("t")).toString();
            const QStringView styleText = Attr(x, QLatin1StringView("s"));
            uint32_t format = 0;
            if (!styleText.isEmpty()) {
                const qsizetype s = styleText.toLongLong();
                if (s >= 0 && size_t(s) < xfs.size())
                    format = xfs[size_t(s)];
            }
            // The value: <v> (number, shared-string index, boolean, error, formula result) or
            // <is> (inline text).
            QString value, inlineText;
            bool hasValue = false, hasInline = false;
            while (!x.atEnd()) {
                const auto ct = Next(x, part);
                if (ct == QXmlStreamReader::EndElement && x.name() == u"c")
                    break;
                if (ct != QXmlStreamReader::StartElement)
                    continue;
                if (x.name() == u"v") {
                    value = x.readElementText();
                    hasValue = true;
                } else if (x.name() == u"is") {
                    hasInline = true;
                } else if (x.name() == u"t" && hasInline) {
                    inlineText += x.readElementText(QXmlStreamReader::IncludeChildElements);
                } else if (x.name() == u"rPh") {
                    x.skipCurrentElement();
                }
                if (x.hasError())
                    Fail(QStringLiteral("ブックの部品 %1 の XML が正しくありません: %2")
                             .arg(part, x.errorString()));
            }
            if (type == u"inlineStr" || hasInline) {
                Put(sheet, col, row, TCellKind::ckText, 0, false, AddString(DecodeEscapes(inlineText)),
                    format);
            } else if (!hasValue) {
                continue; // a styled blank
            } else if (type == u"s") {
                bool ok = false;
                const qlonglong i = value.toLongLong(&ok);
                if (!ok || i < 0 || size_t(i) >= sst.size())
                    Fail(QStringLiteral("シート %1 のセル %2 の共有文字列番号 %3 が範囲外です。")
                             .arg(sheet.Name(), ref, value));
                Put(sheet, col, row, TCellKind::ckText, 0, false, sst[size_t(i)], format);
            } else if (type == u"str") {
                Put(sheet, col, row, TCellKind::ckText, 0, false, AddString(DecodeEscapes(value)), format);
            } else if (type == u"b") {
                Put(sheet, col, row, TCellKind::ckBoolean, 0, value.trimmed() == u"1", -1, format);
            } else if (type == u"e") {
                Put(sheet, col, row, TCellKind::ckError, 0, false, AddString(value), format);
            } else if (type == u"d") {
                const QDateTime dt = QDateTime::fromString(value, Qt::ISODateWithMs);
                if (!dt.isValid())
                    Fail(QStringLiteral("シート %1 のセル %2 の日付 %3 が正しくありません。")
                             .arg(sheet.Name(), ref, value));
                Put(sheet, col, row, TCellKind::ckNumber, DateTimeToSerial(QDateTimeToDateTime(dt)), false,
                    -1, format);
            } else {
                bool ok = false;
                const double d = value.toDouble(&ok);
                if (!ok)
                    Fail(QStringLiteral("シート %1 のセル %2 の数値 %3 が正しくありません。")
                             .arg(sheet.Name(), ref, value));
                Put(sheet, col, row, TCellKind::ckNumber, d, false, -1, format);
            }
        } else if (name == u"mergeCell") {
            const QStringView ref = Attr(x, QLatin1StringView("ref"));
            const qsizetype colon = ref.indexOf(u':');
            TCellArea a;
            if (colon < 0 || !ParseRef(ref.left(colon), a.Left, a.Top) ||
                !ParseRef(ref.mid(colon + 1), a.Right, a.Bottom))
                Fail(QStringLiteral("シート %1 の結合範囲 %2 が正しくありません。")
                         .arg(sheet.Name(), ref.toString()));
            if (a.Right < a.Left)
                std::swap(a.Left, a.Right);
            if (a.Bottom < a.Top)
                std::swap(a.Top, a.Bottom);
            Merge(sheet, a);
        }
    }
    Finish(sheet);
}

void TWorkbookBuilder::ReadXlsx(const QByteArray& bytes) {
    TZipArchive zip(bytes);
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
    QXmlStreamReader x(wb);
    while (!x.atEnd()) {
        if (Next(x, workbookPart) != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"workbookPr") {
            const QStringView v = Attr(x, QLatin1StringView("date1904"));
            Book.FDate1904 = v == u"1" || v == u"true";
        } else if (x.name() == u"sheet") {
            QString id;
            for (const QXmlStreamAttribute& a : x.attributes())
                if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                    id = a.value().toString();
            const TRel rel = rels.value(id);
            // Chart sheets and dialog sheets hold no cells; they are not listed.
            if (!rel.Type.endsWith(QLatin1String("/worksheet")))
                continue;
            const QStringView state = Attr(x, QLatin1StringView("state"));
            sheets.push_back({Attr(x, QLatin1StringView("name")).toString(), rel.Target,
                              !state.isEmpty() && state != u"visible"});
        }
    }
    for (const TSheetRef& s : sheets)
        ReadSheet(zip, s.Part, AddSheet(s.Name, s.Hidden), sst, xfs);
}

void TWorkbookBuilder::ReadXls(const QString& fileName) {
    const void* handle = nullptr;
    const QByteArray path = QFile::encodeName(fileName);
    if (freexl_open(path.constData(), &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        Fail(QStringLiteral("xls 形式のブックとして読み込めません。"));
    }
    struct TClose {
        const void* H;
        ~TClose() { freexl_close(H); }
    } closer{handle};
    unsigned int value = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK && value == FREEXL_BIFF_OBFUSCATED)
        Fail(QStringLiteral("パスワードで保護された xls ブックは読み込めません。"));
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        Fail(QStringLiteral("xls ブックのシート数を読み込めません。"));
    Book.FFormats = {QStringLiteral("General")};
    const uint32_t dateFormat = AddFormat(QStringLiteral("yyyy/m/d"));
    const uint32_t dateTimeFormat = AddFormat(QStringLiteral("yyyy/m/d h:mm:ss"));
    const uint32_t timeFormat = AddFormat(QStringLiteral("h:mm:ss"));
    for (unsigned int i = 0; i < sheets; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, unsigned(i), &name) != FREEXL_OK ||
            freexl_select_active_worksheet(handle, unsigned(i)) != FREEXL_OK)
            Fail(QStringLiteral("xls ブックのシート %1 を読み込めません。").arg(i + 1));
        TWorksheet& sheet = AddSheet(QString::fromUtf8(name ? name : ""), false);
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
            Fail(QStringLiteral("xls ブックのシート %1 の大きさを読み込めません。").arg(sheet.Name()));
        for (unsigned int r = 0; r < rows && r < unsigned(kMaxRows); ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v{};
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                    Fail(QStringLiteral("xls ブックのシート %1 のセルを読み込めません。").arg(sheet.Name()));
                switch (v.type) {
                case FREEXL_CELL_INT:
                    Put(sheet, c, int(r), TCellKind::ckNumber, double(v.value.int_value), false, -1, 0);
                    break;
                case FREEXL_CELL_DOUBLE:
                    Put(sheet, c, int(r), TCellKind::ckNumber, v.value.double_value, false, -1, 0);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    Put(sheet, c, int(r), TCellKind::ckText, 0, false,
                        AddString(QString::fromUtf8(v.value.text_value ? v.value.text_value : "")), 0);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: {
                    // FreeXL gives dates as text: "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", "HH:MM:SS".
                    const QString text = QString::fromLatin1(v.value.text_value ? v.value.text_value : "");
                    double serial = 0;
                    uint32_t format = dateFormat;
                    if (v.type == FREEXL_CELL_TIME) {
                        const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
                        serial = t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0;
                        format = timeFormat;
                    } else {
                        const QDateTime dt = QDateTime::fromString(
                            text, v.type == FREEXL_CELL_DATE ? QStringLiteral("yyyy-MM-dd")
                                                             : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                        if (dt.isValid())
                            serial = DateTimeToSerial(QDateTimeToDateTime(dt));
                        if (v.type == FREEXL_CELL_DATETIME)
                            format = dateTimeFormat;
                    }
                    Put(sheet, c, int(r), TCellKind::ckNumber, serial, false, -1, format);
                    break;
                }
                default:
                    break;
                }
            }
        }
        Finish(sheet);
    }
}

// ---- TWorksheet -------------------------------------------------------------------------------

const TWorksheet::TCell* TWorksheet::Find(int col, int row) const {
    auto it = std::lower_bound(FCells.begin(), FCells.end(), std::make_pair(row, col),
                               [](const TCell& c, const std::pair<int, int>& k) {
                                   return c.Row != k.first ? c.Row < k.first : c.Col < k.second;
                               });
    return it != FCells.end() && it->Row == row && it->Col == col ? &*it : nullptr;
}

TCellKind TWorksheet::Kind(int col, int row) const {
    const TCell* c = Find(col, row);
    return c ? c->Kind : TCellKind::ckEmpty;
}

double TWorksheet::Number(int col, int row) const {
    const TCell* c = Find(col, row);
    return c && c->Kind == TCellKind::ckNumber ? c->Number : 0;
}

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
    for (const TCellArea& a : FMerged)
        if (a.Contains(col, row))
            return &a;
    return nullptr;
}

QString TWorksheet::Text(int col, int row) const {
    if (col < 0 || row < 0)
        return {};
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

void TWorkbook::LoadXlsx(const QByteArray& bytes, const TWorkbookLimits& limits) {
    Clear();
    try {
        TWorkbookBuilder{*this, limits}.ReadXlsx(bytes);
    } catch (...) {
        Clear();
        throw;
    }
}

void TWorkbook::LoadFromFile(const QString& fileName, const TWorkbookLimits& limits) {
    Clear();
    try {
        const QByteArray head = ReadRegularFileHead(fileName, 8);
        if (head.startsWith("PK\x03\x04")) {
            TWorkbookBuilder{*this, limits}.ReadXlsx(ReadRegularFile(fileName, limits.MaxFileBytes));
        } else if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
            TWorkbookBuilder{*this, limits}.ReadXls(fileName);
        } else {
            Fail(QStringLiteral("%1 は xlsx/xls 形式のブックではありません。").arg(fileName));
        }
    } catch (const EWorkbookError& e) {
        Clear();
        if (e.Message().contains(fileName))
            throw;
        throw EWorkbookError(QStringLiteral("%1 を読み込めません。%2").arg(fileName, e.Message()));
    } catch (...) {
        Clear();
        throw;
    }
    FFileName = fileName;
}

QStringList TWorkbook::SheetNames() const {
    QStringList out;
    for (const auto& s : FSheets)
        out << s->Name();
    return out;
}

int TWorkbook::IndexOfSheet(const QString& name) const {
    for (size_t i = 0; i < FSheets.size(); ++i)
        if (FSheets[i]->Name() == name)
            return int(i);
    return -1;
}
