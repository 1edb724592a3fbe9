// Workbooks: every sheet a table "Name$", columns named by the heading row and typed by their values.
#include "Platform/Ado/FileEngine/FileEngineInternal.h"
#include "Platform/Workbook/NumberFormat.h"
#include "Platform/Workbook/Workbook.h"

#include <QFileInfo>
#include <QSet>
#include <array>
#include <vector>

namespace FileEngine {

namespace {

enum TValueKind { vkNumber, vkDate, vkBoolean, vkText, vkKinds, vkNone = vkKinds };

// The kind of a cell's value: dates are numbers shown by a date format. Format codes repeat over
// a sheet, so each is judged once.
class TCellJudge {
public:
    explicit TCellJudge(const TWorksheet& s) : S(s) {}
    TValueKind KindOf(int col, int row) {
        switch (S.Kind(col, row)) {
        case TCellKind::ckNumber: {
            const QString code = S.FormatCode(col, row);
            auto it = FDate.constFind(code);
            if (it == FDate.constEnd())
                it = FDate.insert(code, IsDateNumberFormat(code));
            return *it ? vkDate : vkNumber;
        }
        case TCellKind::ckBoolean:
            return vkBoolean;
        case TCellKind::ckText:
            return S.RawText(col, row).isEmpty() ? vkNone : vkText;
        default: // empty, and error cells, which Jet gives as NULL
            return vkNone;
        }
    }

private:
    const TWorksheet& S;
    QHash<QString, bool> FDate;
};

struct TSheetColumn {
    TValueKind Kind = vkText;
    bool AllAsText = false; // a mixed column under IMEX=1: every value as its text
};

void LoadSheet(TUniConnection& c, const TWorkbook& book, const TWorksheet& s, bool header, bool importMixed,
               int scanRows) {
    const QString table = s.Name() + u'$';
    if (s.LastRow() < 0) {
        // Jet shows an empty sheet as a table of one column without rows.
        WriteTable(c, table, {{QStringLiteral("F1"), QStringLiteral("VARCHAR(255)"), TUniDataType::dtString}},
                   [](std::vector<TUniValue>&) { return false; });
        return;
    }
    const int firstCol = s.FirstColumn(), firstRow = s.FirstRow();
    const int lastCol = std::min(s.LastColumn(), firstCol + kMaxColumns - 1);
    const int count = lastCol - firstCol + 1;
    // The table's rows end with the last one holding a cell of its columns; blank rows before
    // that stay rows, as they are rows of the sheet. Every pass below visits the rows and cells
    // that are there, not each row and column of the rectangle, so a sheet of two cells at
    // opposite corners costs two cells.
    const int lastRow = std::max(firstRow, s.LastRowIn(firstCol, lastCol));
    std::vector<int> present;
    // The first row from `from` on holding a cell of the table's columns; lastRow + 1 when none.
    auto nextDataRow = [&](int from) {
        for (int r = s.NextRowWithCells(from); r >= 0 && r <= lastRow; r = s.NextRowWithCells(r + 1)) {
            present.clear();
            s.RowColumns(r, firstCol, lastCol, present);
            if (!present.empty())
                return r;
        }
        return lastRow + 1;
    };
    QStringList headings;
    if (header)
        for (int i = 0; i < count; ++i)
            headings << s.OwnText(firstCol + i, firstRow);
    const QStringList names = ColumnNames(headings, count);
    const int dataRow = header ? firstRow + 1 : firstRow;
    const int scanEnd = scanRows > 0 ? std::min(lastRow, dataRow + scanRows - 1) : lastRow;

    TCellJudge judge(s);
    std::vector<std::array<int64_t, vkKinds>> seen(static_cast<size_t>(count));
    std::vector<char> longText(static_cast<size_t>(count), 0);
    qint64 dataRows = 0; // rows of the table holding a cell of its columns
    for (int r = nextDataRow(dataRow); r <= lastRow; r = nextDataRow(r + 1)) {
        ++dataRows;
        if (r > scanEnd)
            continue;
        present.clear();
        s.RowColumns(r, firstCol, lastCol, present);
        for (const int col : present) {
            const TValueKind k = judge.KindOf(col, r);
            if (k == vkNone)
                continue;
            const size_t i = size_t(col - firstCol);
            ++seen[i][k];
            if (k == vkText && !longText[i] && s.RawText(col, r).size() > kTextWidth)
                longText[i] = 1;
        }
    }
    std::vector<TSheetColumn> cols(static_cast<size_t>(count));
    std::vector<TColumn> decls(static_cast<size_t>(count));
    bool anyAllAsText = false;
    for (int i = 0; i < count; ++i) {
        int kinds = 0;
        TValueKind best = vkText;
        int64_t bestCount = 0;
        for (int k = 0; k < vkKinds; ++k) {
            if (seen[size_t(i)][size_t(k)] > 0)
                ++kinds;
            if (seen[size_t(i)][size_t(k)] >
                bestCount) { // ties go to the earlier kind: number, date, boolean, text
                bestCount = seen[size_t(i)][size_t(k)];
                best = TValueKind(k);
            }
        }
        TSheetColumn& col = cols[size_t(i)];
        col.Kind = best;
        if (importMixed && kinds > 1) {
            col.Kind = vkText;
            col.AllAsText = true;
            anyAllAsText = true;
        }
    }
    // Mixed columns read as text are long when any value's shown text is.
    if (anyAllAsText)
        for (int r = nextDataRow(dataRow); r <= scanEnd; r = nextDataRow(r + 1)) {
            present.clear();
            s.RowColumns(r, firstCol, lastCol, present);
            for (const int col : present) {
                const size_t i = size_t(col - firstCol);
                if (cols[i].AllAsText && !longText[i] && s.OwnText(col, r).size() > kTextWidth)
                    longText[i] = 1;
            }
        }
    for (int i = 0; i < count; ++i) {
        TColumn& d = decls[size_t(i)];
        d.Name = names[i];
        switch (cols[size_t(i)].Kind) {
        case vkNumber:
            d.Decl = QStringLiteral("DOUBLE");
            d.Type = TUniDataType::dtFloat;
            break;
        case vkDate:
            d.Decl = QStringLiteral("DATETIME");
            d.Type = TUniDataType::dtDateTime;
            break;
        case vkBoolean:
            d.Decl = QStringLiteral("BOOLEAN");
            d.Type = TUniDataType::dtBoolean;
            break;
        default:
            d.Decl = longText[size_t(i)] ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(255)");
            d.Type = longText[size_t(i)] ? TUniDataType::dtMemo : TUniDataType::dtString;
            break;
        }
    }

    // Blank rows between the rows holding cells are NULL rows of the table, as the sheet shows
    // them, up to kBlankRowsShown and four for each row holding cells; past that a run of blank
    // rows is cut short. A sheet of a few cells far apart (a stray cell in the last row) then
    // makes a table of a few thousand rows, not a million rows of NULLs, while the blank rows of
    // an ordinary sheet all stay. The rows that hold cells always come, in their order.
    constexpr qint64 kBlankRowsShown = 4096;
    qint64 blankRows = kBlankRowsShown + 4 * dataRows;
    int r = dataRow;
    int nextData = nextDataRow(dataRow);
    std::vector<int> filled; // the values the previous row set, cleared for the next
    WriteTable(c, table, decls, [&](std::vector<TUniValue>& row) {
        if (r > lastRow)
            return false;
        for (const int i : filled)
            row[size_t(i)].Clear();
        filled.clear();
        if (r < nextData) {
            if (blankRows > 0) {
                --blankRows;
                ++r;
                return true; // a blank row: all NULL
            }
            r = nextData; // the rest of this run of blank rows is cut
        }
        nextData = nextDataRow(r + 1);
        present.clear();
        s.RowColumns(r, firstCol, lastCol, present);
        for (const int col : present) {
            const int i = col - firstCol;
            TUniValue& v = row[size_t(i)];
            const TValueKind k = judge.KindOf(col, r);
            if (k == vkNone)
                continue;
            filled.push_back(i);
            const TSheetColumn& sc = cols[size_t(i)];
            switch (sc.Kind) {
            case vkNumber:
                if (k == vkNumber || k == vkDate)
                    v = TUniValue::FromFloat(s.Number(col, r));
                break;
            case vkDate:
                if (k == vkNumber || k == vkDate) {
                    TDateTime d;
                    if (SerialToDateTime(s.Number(col, r), book.Date1904(), d)) {
                        // A serial number holds a time to the millisecond, as spreadsheets keep it;
                        // its double is a hair off, which a microsecond would show.
                        TExactDateTime e = ExactFromDateTime(d, TExactKind::ekDateTime);
                        e.Micros = RoundToMillisecond(e.Micros);
                        v = TUniValue::FromExact(e, TExactKind::ekDateTime);
                    }
                }
                break;
            case vkBoolean:
                if (k == vkBoolean)
                    v = TUniValue::FromBool(s.RawText(col, r) == u"TRUE");
                break;
            default:
                if (k == vkText)
                    v = TUniValue::FromText(s.RawText(col, r));
                else if (sc.AllAsText)
                    v = TUniValue::FromText(k == vkNumber ? ExactNumberText(s.Number(col, r))
                                                          : s.OwnText(col, r));
                break;
            }
        }
        ++r;
        return true;
    });
}

} // namespace

void LoadWorkbook(TUniConnection& c, const TFileEngineSource& source, const TProperties& properties) {
    const QString path = source.DataSource;
    const QFileInfo info(path);
    if (!info.exists())
        Fail(QStringLiteral("ブック「%1」が見つかりません。").arg(path));
    if (info.isDir())
        Fail(QStringLiteral("「%1」はフォルダーです。ブックのファイルを指定してください。").arg(path));
    TWorkbook book;
    try {
        TWorkbookLimits limits;
        limits.MaxFileBytes = kMaxFileBytes;
        limits.MaxPartBytes = kMaxFileBytes;
        book.LoadFromFile(path, limits);
    } catch (const Exception& e) {
        if (e.Message().contains(path))
            Fail(e.Message());
        Fail(QStringLiteral("ブック「%1」を読み込めません。%2").arg(path, e.Message()));
    }
    const bool header = ParseFlag(properties.Value("hdr"), true);
    const bool importMixed = properties.Value("imex").trimmed() == u"1";
    const int scanRows = ParseScanRows(properties.Value("maxscanrows"));
    QSet<QString> tables;
    for (int i = 0; i < book.SheetCount(); ++i) {
        const TWorksheet& s = book.Sheet(i);
        if (tables.contains(s.Name().toCaseFolded()))
            Fail(QStringLiteral("ブック「%1」にはシート「%2」が二つあります。").arg(path, s.Name()));
        tables.insert(s.Name().toCaseFolded());
        try {
            LoadSheet(c, book, s, header, importMixed, scanRows);
        } catch (const EFileEngineError&) {
            throw;
        } catch (const Exception& e) {
            Fail(QStringLiteral("ブック「%1」のシート「%2」を読み込めません。%3")
                     .arg(path, s.Name(), e.Message()));
        }
    }
}

} // namespace FileEngine
