// Workbooks that hold more than the caps allow: small archives unpacking to many cells, texts or
// rows stop with an error naming the cap, while they are read; what a loaded workbook takes stays
// within the stated multiple of what it holds.
#include "Platform/Workbook/Workbook.h"

#include "tests/support/Growth.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Stress.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <minizip/zip.h>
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

// A workbook of `sheets` sheets, all of the same sheet data, with the shared strings given.
QByteArray SheetsBook(int sheets, const QByteArray& sheetData, const QByteArray& sst = {},
                      const QByteArray& styles = {}) {
    QByteArray wbRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    QByteArray list;
    std::vector<std::pair<QByteArray, QByteArray>> parts;
    const QByteArray sheet =
        QByteArray("<worksheet ") + kSheetNs + "><sheetData>" + sheetData + "</sheetData></worksheet>";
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
