// Workbooks that hold more than the caps allow: small archives unpacking to many cells, texts or
// rows stop with an error naming the cap, while they are read; what a loaded workbook takes stays
// within the stated multiple of what it holds.
#include "Platform/Workbook/Workbook.h"

#include "tests/Platform/Workbook/BiffWriter.h"
#include "tests/Platform/Workbook/CompoundFileWriter.h"
#include "tests/support/Growth.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Stress.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <minizip/zip.h>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ORVANTA_LIMITS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANTA_LIMITS_ASAN 1
#endif
#endif
#ifdef ORVANTA_LIMITS_ASAN
// The sanitizer's allocator counts what it hands out (its header is not shipped with every
// compiler, the function is in every runtime).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// What operator new hands out (the vectors a workbook keeps its cells, rows and areas in; Qt's
// texts come from malloc and are not counted), now and at its highest since the last
// ResetNewPeak: a test of how much a reader takes at its peak while it reads.
namespace {
std::atomic<size_t> NewNow{0}, NewPeak{0};

void* CountedNew(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    const size_t now = NewNow.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    size_t peak = NewPeak.load();
    while (now > peak && !NewPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void CountedDelete(void* p) {
    if (!p)
        return;
    NewNow.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
void ResetNewPeak() {
    NewPeak.store(NewNow.load());
}
} // namespace

void* operator new(size_t n) {
    return CountedNew(n);
}
void* operator new[](size_t n) {
    return CountedNew(n);
}
void operator delete(void* p) noexcept {
    CountedDelete(p);
}
void operator delete[](void* p) noexcept {
    CountedDelete(p);
}
void operator delete(void* p, size_t) noexcept {
    CountedDelete(p);
}
void operator delete[](void* p, size_t) noexcept {
    CountedDelete(p);
}

namespace {

// Bytes the heap holds for the program now.
size_t HeldBytes() {
#ifdef ORVANTA_LIMITS_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

QByteArray ZipOf(const std::vector<std::pair<QByteArray, QByteArray>>& parts) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("a.zip"));
    zipFile z = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, bytes] : parts) {
        zip_fileinfo info{};
        EXPECT_EQ(zipOpenNewFileInZip64(z, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_BEST_SPEED, 1),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(z, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    EXPECT_EQ(zipClose(z, nullptr), ZIP_OK);
    QFile f(dir.filePath("a.zip"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

const char* const kSheetNs =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A workbook of `sheets` sheets, all of the same sheet data (and what follows it, such as merged
// cells), with the shared strings given.
QByteArray SheetsBook(int sheets, const QByteArray& sheetData, const QByteArray& sst = {},
                      const QByteArray& styles = {}, const QByteArray& afterData = {}) {
    QByteArray wbRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    QByteArray list;
    std::vector<std::pair<QByteArray, QByteArray>> parts;
    const QByteArray sheet = QByteArray("<worksheet ") + kSheetNs + "><sheetData>" + sheetData +
                             "</sheetData>" + afterData + "</worksheet>";
    for (int i = 1; i <= sheets; ++i) {
        const QByteArray n = QByteArray::number(i);
        wbRels += "<Relationship Id=\"r" + n +
                  "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                  "Target=\"worksheets/sheet" +
                  n + ".xml\"/>";
        list += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"r" + n + "\"/>";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml", sheet});
    }
    wbRels += "</Relationships>";
    parts.push_back({"xl/workbook.xml",
                     QByteArray("<workbook ") + kSheetNs + "><sheets>" + list + "</sheets></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels", wbRels});
    if (!sst.isEmpty())
        parts.push_back({"xl/sharedStrings.xml", QByteArray("<sst ") + kSheetNs + ">" + sst + "</sst>"});
    if (!styles.isEmpty()) {
        wbRels.insert(wbRels.size() - qsizetype(strlen("</Relationships>")),
                      "<Relationship Id=\"rT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/styles\" Target=\"styles.xml\"/>");
        parts.push_back(
            {"xl/styles.xml", QByteArray("<styleSheet ") + kSheetNs + ">" + styles + "</styleSheet>"});
    }
    for (auto& [name, bytes] : parts)
        if (name == "xl/_rels/workbook.xml.rels")
            bytes = wbRels;
    return ZipOf(parts);
}

QByteArray Repeat(const QByteArray& piece, qint64 times) {
    QByteArray out;
    out.reserve(qsizetype(piece.size() * times));
    for (qint64 i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Styles of n distinct number formats, each used by a cell format of its own.
QByteArray Formats(int n) {
    QByteArray fmts, xfs;
    for (int i = 0; i < n; ++i) {
        fmts += "<numFmt numFmtId=\"" + QByteArray::number(164 + i) + "\" formatCode=\"0.00&quot;" +
                QByteArray::number(i) + "&quot;\"/>";
        xfs += "<xf numFmtId=\"" + QByteArray::number(164 + i) + "\"/>";
    }
    return "<numFmts>" + fmts + "</numFmts><cellXfs>" + xfs + "</cellXfs>";
}

struct TCapCase {
    const char* Name;
    std::function<QByteArray()> Bytes;
    std::function<void(TWorkbookLimits&)> Cap;
    const char* Says;
};

TEST(WorkbookLimits, EachCapEndsTheLoadWithAnErrorNamingIt) {
    const QByteArray number = "<c><v>1</v></c>";
    const TCapCase cases[] = {
        {"cells of one sheet", [&] { return SheetsBook(1, "<row>" + Repeat(number, 1001) + "</row>"); },
         [](TWorkbookLimits& l) { l.MaxCells = 1000; }, "セルが多すぎます (上限 1000 個)"},
        {"cells of all sheets", [&] { return SheetsBook(3, "<row>" + Repeat(number, 400) + "</row>"); },
         [](TWorkbookLimits& l) { l.MaxCells = 1000; }, "セルが多すぎます (上限 1000 個)"},
        {"shared strings", [] { return SheetsBook(1, {}, Repeat("<si><t>x</t></si>", 101)); },
         [](TWorkbookLimits& l) { l.MaxTexts = 100; }, "文字列が多すぎます (上限 100 個)"},
        {"inline texts",
         [] {
             return SheetsBook(1,
                               "<row>" + Repeat("<c t=\"inlineStr\"><is><t>x</t></is></c>", 101) + "</row>");
         },
         [](TWorkbookLimits& l) { l.MaxTexts = 100; }, "文字列が多すぎます (上限 100 個)"},
        {"number formats",
         [] { return SheetsBook(1, "<row><c s=\"0\"><v>1</v></c></row>", {}, Formats(101)); },
         [](TWorkbookLimits& l) { l.MaxTexts = 100; }, "文字列が多すぎます (上限 100 個)"},
        {"text characters", [] { return SheetsBook(1, {}, "<si><t>" + Repeat("あ", 501) + "</t></si>"); },
         [](TWorkbookLimits& l) { l.MaxTextBytes = 1000; }, "文字列の合計が大きすぎます (上限 1000 バイト)"},
    };
    for (const TCapCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray bytes = c.Bytes();
        TWorkbookLimits limits;
        c.Cap(limits);
        TWorkbook b;
        try {
            b.LoadXlsx(bytes, limits);
            ADD_FAILURE() << "loaded";
        } catch (const EWorkbookError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Says))) << e.Message().toStdString();
        }
        EXPECT_EQ(b.SheetCount(), 0);
        b.LoadXlsx(bytes); // the default caps are far above

        EXPECT_GE(b.SheetCount(), 1);
    }
}

// Number formats are found by their code, not by a search of those before: four times as many
// take about four times as long.
TEST(WorkbookLimits, ManyNumberFormatsLoadInTimeThatGrowsWithThem) {
    const int size = StressRun() ? 20000 : 2000;
    // Each size's book is made when first asked for, outside the best of the timed runs.
    std::map<int, QByteArray> books;
    auto load = [&](int n) {
        if (!books.count(n))
            books[n] = SheetsBook(1, "<row><c s=\"1\"><v>1</v></c></row>", {}, Formats(n));
        TWorkbook b;
        b.LoadXlsx(books[n]);
        EXPECT_EQ(b.Sheet(0).FormatCode(0, 0), QStringLiteral("0.00\"1\""));
    };
    EXPECT_LT(GrowthByFour(load, size), LinearGrowthBound);
}

// A loaded workbook takes at most twice what it holds (24 bytes a cell, 8 a row, 64 a text and
// 2 a character, as the limits' header states).
TEST(WorkbookLimits, ALoadedWorkbookTakesAtMostTwiceWhatItHolds) {
    const int rows = 20000;
    QByteArray data;
    QByteArray sst;
    for (int r = 0; r < rows; ++r) {
        data += "<row><c><v>" + QByteArray::number(r) + "</v></c><c t=\"s\"><v>" + QByteArray::number(r) +
                "</v></c><c t=\"inlineStr\"><is><t>inline text " + QByteArray::number(r) +
                "</t></is></c></row>";
        sst += "<si><t>shared text number " + QByteArray::number(r) + "</t></si>";
    }
    const QByteArray bytes = SheetsBook(2, data, sst);
    qint64 chars = 0, texts = 0;
    for (int r = 0; r < rows; ++r) {
        chars += QByteArrayLiteral("shared text number ").size() + QByteArray::number(r).size();
        chars += 2 * (QByteArrayLiteral("inline text ").size() + QByteArray::number(r).size());
        texts += 3;
    }
    const qint64 cells = 2 * 3 * qint64(rows);
    const qint64 holds = 24 * cells + 8 * 2 * qint64(rows) + 64 * texts + 2 * chars;
    auto book = std::make_unique<TWorkbook>();
    const size_t before = HeldBytes();
    book->LoadXlsx(bytes);
    const size_t after = HeldBytes();
    ASSERT_EQ(book->SheetCount(), 2);
    EXPECT_EQ(book->Sheet(1).OwnText(2, rows - 1), QStringLiteral("inline text %1").arg(rows - 1));
    const qint64 took = qint64(after) - qint64(before);
    EXPECT_LE(took, 2 * holds) << "took " << took << " bytes for " << holds;
}

// Rows without cells take nothing: sheets of a single cell in the last row (a small file) take
// their cells, not a million empty rows each.
TEST(WorkbookLimits, SheetsOfOneCellInTheLastRowTakeOnlyThatCell) {
    const QByteArray bytes = SheetsBook(40, "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>");
    auto book = std::make_unique<TWorkbook>();
    const size_t before = HeldBytes();
    book->LoadXlsx(bytes);
    const size_t after = HeldBytes();
    ASSERT_EQ(book->SheetCount(), 40);
    EXPECT_EQ(book->Sheet(39).LastRow(), 1048575);
    EXPECT_EQ(book->Sheet(39).Number(16383, 1048575), 1.0);
    EXPECT_EQ(book->Sheet(39).Kind(16383, 1048574), TCellKind::ckEmpty);
    EXPECT_LE(qint64(after) - qint64(before), qint64(1) << 20) << "40 sheets";
}

// An .xls file of the sheets given, each of the records given (the cell XFs 16.. all General).
QByteArray XlsBook(const std::vector<BiffWrite::TBiffSheet>& sheets, const QByteArray& globals = {}) {
    QByteArray xfs;
    for (int i = 0; i < 17; ++i)
        xfs += BiffWrite::Xf(0);
    return WriteCompoundFile({{QStringLiteral("Workbook"), BiffWrite::WorkbookStream(xfs + globals, sheets)}},
                             12)
        .Bytes;
}

// MULRK records of `cells` numbers, `perRow` to a row from row `firstRow` on.
QByteArray MulRkCells(qint64 cells, int perRow, int firstRow = 0) {
    using namespace BiffWrite;
    QByteArray out;
    const QByteArray one = U16(16) + U32(0x3FF00000u); // the RK form of 1.0
    const QByteArray row = Repeat(one, perRow);
    out.reserve(qsizetype((cells / perRow + 1) * (row.size() + 10)));
    for (qint64 at = 0; at < cells; at += perRow) {
        const int n = int(std::min<qint64>(perRow, cells - at));
        out += Rec(0x00BD, U16(firstRow + int(at / perRow)) + U16(0) + (n == perRow ? row : Repeat(one, n)) +
                               U16(n - 1));
    }
    return out;
}

// An SST of `count` one-character strings, in records of whole strings (2,056 of four bytes fill
// one record of the most bytes BIFF8 allows).
QByteArray SstOf(qint64 count) {
    using namespace BiffWrite;
    const QByteArray one = Str8(QStringLiteral("x"));
    const int perRecord = 8224 / int(one.size());
    QByteArray out;
    out.reserve(qsizetype(count * one.size() + count / perRecord * 4 + 64));
    qint64 done = std::min<qint64>(count, perRecord - 2);
    out += Rec(0x00FC, U32(uint32_t(count)) + U32(uint32_t(count)) + Repeat(one, done));
    while (done < count) {
        const qint64 n = std::min<qint64>(perRecord, count - done);
        out += Rec(0x003C, Repeat(one, n));
        done += n;
    }
    return out;
}

// A workbook listing more sheets than the cap: the load ends with the cap named, in either
// format, before the sheets are read.
TEST(WorkbookLimits, SheetsPastTheCapEndTheLoadWithTheCapNamed) {
    const TWorkbookLimits defaults;
    EXPECT_EQ(defaults.MaxSheets, 4096);
    const int sheets = int(defaults.MaxSheets) + 1;
    const QByteArray oneCell = "<row><c><v>1</v></c></row>";
    std::vector<BiffWrite::TBiffSheet> biff(size_t(sheets), BiffWrite::TBiffSheet{});
    for (int i = 0; i < sheets; ++i)
        biff[size_t(i)].Name = QStringLiteral("S%1").arg(i + 1);
    struct TSheetsCase {
        const char* Name;
        QByteArray Bytes;
        bool Xls;
    };
    const TSheetsCase cases[] = {
        {"xlsx", SheetsBook(sheets, oneCell), false},
        {"xls", XlsBook(biff), true},
    };
    for (const TSheetsCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_LT(c.Bytes.size(), 4 << 20) << "a small file";
        QTemporaryDir dir;
        const QString file = dir.filePath(c.Xls ? "many.xls" : "many.xlsx");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Bytes);
        f.close();
        TWorkbook b;
        try {
            b.LoadFromFile(file);
            ADD_FAILURE() << "loaded " << b.SheetCount() << " sheets";
        } catch (const EWorkbookError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("シートが多すぎます (上限 4096 枚)")))
                << e.Message().toStdString();
        }
        EXPECT_EQ(b.SheetCount(), 0);
        // At the cap the same workbook loads.
        TWorkbookLimits wider;
        wider.MaxSheets = sheets;
        if (c.Xls)
            b.LoadXls(c.Bytes, wider);
        else
            b.LoadXlsx(c.Bytes, wider);
        EXPECT_EQ(b.SheetCount(), sheets);
    }
    // An archive's parts are capped in proportion to the sheets allowed (its directory is held in
    // memory while it is read).
    TWorkbookLimits none;
    none.MaxSheets = 0;
    TWorkbook b;
    try {
        b.LoadXlsx(cases[0].Bytes, none);
        ADD_FAILURE() << "loaded";
    } catch (const EWorkbookError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("部品が多すぎます (上限 4096 個)")))
            << e.Message().toStdString();
    }
}

// While a sheet is read its cells never take more than twice their 24 bytes (a vector that
// doubles as it grows takes three times at the moment it moves), in either format.
TEST(WorkbookLimits, CellsTakeAtMostTwiceTheirSizeWhileTheyAreRead) {
    // Just past a power of two, where a doubling vector has just moved.
    const int cells = (1 << 18) + 200;
    const int perRow = 200;
    QByteArray rows;
    for (int at = 0; at < cells; at += perRow)
        rows += "<row>" + Repeat("<c><v>1</v></c>", std::min(perRow, cells - at)) + "</row>";
    struct TPeakCase {
        const char* Name;
        QByteArray Bytes;
        bool Xls;
    };
    const TPeakCase cases[] = {
        {"xlsx", SheetsBook(1, rows), false},
        {"xls", XlsBook({{QStringLiteral("s"), 0, 0, {}, MulRkCells(cells, perRow)}}), true},
    };
    for (const TPeakCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto book = std::make_unique<TWorkbook>();
        ResetNewPeak();
        const size_t before = NewNow.load();
        if (c.Xls)
            book->LoadXls(c.Bytes);
        else
            book->LoadXlsx(c.Bytes);
        const qint64 peak = qint64(NewPeak.load()) - qint64(before);
        ASSERT_EQ(book->SheetCount(), 1);
        EXPECT_EQ(book->Sheet(0).Number(cells % perRow - 1, (cells - 1) / perRow), 1.0);
        // Twice the cells, and 256 KB for all else the reader keeps (its tables, the rows).
        EXPECT_LE(peak, 2 * 24 * qint64(cells) + (256 << 10)) << "peak " << peak;
    }
}

// A cell's merged area is found through an index, not by a look through every area: asking for
// the area of every cell of a sheet of many merged areas (here pairs of cells in rows of their
// own, the top-left text in each) takes time that grows with the areas, not with their square.
// Under the stress label the sheet holds 100,000 and 400,000 merged areas.
TEST(WorkbookLimits, ManyMergedAreasAreFoundCellByCellInTimeThatGrowsWithThem) {
    const int size = StressRun() ? 100000 : 2000;
    std::map<int, std::unique_ptr<TWorkbook>> books;
    auto book = [&](int n) -> const TWorksheet& {
        if (!books.count(n)) {
            QByteArray rows, merges;
            rows.reserve(qsizetype(n) * 40);
            merges.reserve(qsizetype(n) * 40);
            for (int i = 0; i < n; ++i) {
                const QByteArray r = QByteArray::number(2 * i + 1);
                rows +=
                    "<row r=\"" + r + "\"><c r=\"B" + r + "\"><v>" + QByteArray::number(i) + "</v></c></row>";
                merges += "<mergeCell ref=\"B" + r + ":C" + r + "\"/>";
            }
            auto b = std::make_unique<TWorkbook>();
            b->LoadXlsx(SheetsBook(1, rows, {}, {}, "<mergeCells>" + merges + "</mergeCells>"));
            books[n] = std::move(b);
        }
        return books[n]->Sheet(0);
    };
    auto ask = [&](int n) {
        const TWorksheet& s = book(n);
        ASSERT_EQ(s.MergedAreas().size(), size_t(n));
        for (int i = 0; i < n; ++i) {
            const TCellArea* a = s.MergedAreaAt(2, 2 * i);
            ASSERT_NE(a, nullptr) << i;
            ASSERT_EQ(a->Top, 2 * i);
            ASSERT_EQ(s.MergedAreaAt(2, 2 * i + 1), nullptr); // the row between
        }
        EXPECT_EQ(s.Text(2, 2 * (n - 1)), QString::number(n - 1));
    };
    book(size);
    EXPECT_LT(GrowthByFour(ask, size), LinearGrowthBound);
}

// The .xls shapes at their real size, as for .xlsx below: a file of more cells or shared strings
// than the default caps ends in the workbook error, under an address-space limit it never reaches.
TEST(WorkbookLimits, AHostileXlsPastTheDefaultCapsStopsUnderAnAddressSpaceLimit) {
    if (!StressRun())
        GTEST_SKIP() << "the full size runs under the stress label";
    const TWorkbookLimits defaults;
    struct TShape {
        const char* Name;
        std::function<QByteArray()> Bytes;
        const char* Says;
    };
    // BIFF8 sheets hold 65,536 rows of 256 columns: the cells go on two sheets of 250 to a row.
    const qint64 half = defaults.MaxCells / 2 + 1;
    const TShape shapes[] = {
        {"cells",
         [&] {
             return XlsBook({{QStringLiteral("a"), 0, 0, {}, MulRkCells(half, 250)},
                             {QStringLiteral("b"), 0, 0, {}, MulRkCells(half, 250)}});
         },
         "セルが上限"},
        {"shared strings",
         [&] {
             return XlsBook({{QStringLiteral("s"), 0, 0, {}, {}}}, SstOf(defaults.MaxTexts + 1));
         },
         "文字列が上限"},
    };
    for (const TShape& s : shapes) {
        SCOPED_TRACE(s.Name);
        QTemporaryDir dir;
        const QString file = dir.filePath("hostile.xls");
        {
            const QByteArray bytes = s.Bytes();
            EXPECT_LT(bytes.size(), 128 << 20);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        TWorkbook b;
        bool failed = false;
        try {
            b.LoadFromFile(file);
        } catch (const EWorkbookError& e) {
            failed = true;
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(s.Says))) << e.Message().toStdString();
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(b.SheetCount(), 0);
#ifndef ORVANTA_LIMITS_ASAN
        // The file (at most 1 GB), its stream and the cells up to the cap (16 M of 24 bytes, twice
        // while they move) fit well within the limit; past the cap the load stops.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            rlimit lim{qint64(2) << 30, qint64(2) << 30};
            setrlimit(RLIMIT_AS, &lim);
            int code = 3;
            try {
                TWorkbook child;
                child.LoadFromFile(file);
                code = 2;
            } catch (const EWorkbookError& e) {
                code = e.Message().contains(QString::fromUtf8(s.Says)) ? 0 : 4;
            } catch (...) {
                code = 1;
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
#endif
    }
}

// The hostile shapes at their real size: a small archive whose sheet unpacks past the default
// cell cap ends in the error, under an address-space limit it never reaches, and never lets
// an allocation failure out.
TEST(WorkbookLimits, AHostileSheetPastTheDefaultCapsStopsUnderAnAddressSpaceLimit) {
    if (!StressRun())
        GTEST_SKIP() << "the full size runs under the stress label";
    const TWorkbookLimits defaults;
    struct TShape {
        const char* Name;
        QByteArray Bytes;
        const char* Says;
    };
    std::vector<TShape> shapes;
    shapes.push_back({"cells",
                      SheetsBook(1, Repeat("<row>" + Repeat("<c><v>1</v></c>", 16) + "</row>",
                                           defaults.MaxCells / 16 + 1)),
                      "セルが多すぎます"});
    shapes.push_back({"shared strings", SheetsBook(1, {}, Repeat("<si><t>x</t></si>", defaults.MaxTexts + 1)),
                      "文字列が多すぎます"});
    for (const TShape& s : shapes) {
        SCOPED_TRACE(s.Name);
        EXPECT_LT(s.Bytes.size(), 8 << 20) << "a small file";
        QTemporaryDir dir;
        const QString file = dir.filePath("hostile.xlsx");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(s.Bytes);
        f.close();
        TWorkbook b;
        bool failed = false;
        try {
            b.LoadFromFile(file);
        } catch (const EWorkbookError& e) {
            failed = true;
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(s.Says))) << e.Message().toStdString();
        }
        EXPECT_TRUE(failed);
#ifndef ORVANTA_LIMITS_ASAN
        // The same in a child under an address-space limit: it ends in the workbook error, never
        // in an allocation failure or a crash. (The sanitizer's shadow memory rules a limit out
        // in its builds.)
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            rlimit lim{qint64(3) << 30, qint64(3) << 30};
            setrlimit(RLIMIT_AS, &lim);
            int code = 3;
            try {
                TWorkbook child;
                child.LoadFromFile(file);
                code = 2;
            } catch (const EWorkbookError&) {
                code = 0;
            } catch (...) {
                code = 1;
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
#endif
    }
}

} // namespace
