// Exports into a real LibreOffice Calc: one headless office is started for the binary and ended
// with it; the sheets are read back through the office and, saved as .xlsx, with openpyxl.
#include "CalcTestOffice.h"
#include "ExportFixture.h"

#include "Platform/Spreadsheet/SpreadsheetAutomation.h"
#include "Project/Tools/ExcelExport_New.h"
#include "tests/support/ScriptedDialogService.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace {

// Fixture for tests that share one running office. Workbooks stay in it until they are closed, so
// a test finds its own by the name the exporter reports and closes it unsaved at the end.
class CalcExport : public ::testing::Test {
public:
    static void TearDownTestSuite() { TTestOffice::Stop(); }

protected:
    // Skips where automation is not supported or no office program is installed. If both are there
    // and the office still did not start, the test fails instead, so a broken start is not hidden
    // behind a skip.
    void SetUp() override {
        QString why;
        FOffice = TTestOffice::Get(why);
        if (!FOffice && !TSpreadsheetApplication::Supported())
            GTEST_SKIP() << why.toStdString();
        if (!FOffice && TSpreadsheetApplication::InstalledProgram().isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_NE(FOffice, nullptr) << why.toStdString();
    }
    static std::vector<pid_t> OfficeProcesses() { return TTestOffice::Processes(); }

    // Finds the open workbook of that name.
    std::unique_ptr<TSpreadsheetBook> Book(const QString& name) {
        // Workbooks are numbered from 1. The result is null when no name matches, so callers
        // assert on it before use.
        for (int i = 1; i <= FOffice->BookCount(); ++i)
            if (std::unique_ptr<TSpreadsheetBook> b = FOffice->Book(i); b->Name() == name)
                return b;
        return nullptr;
    }

    // Saves the workbook as .xlsx and reads the sheet's cells of rows 1..rows, columns 1..cols back
    // with openpyxl.
    QJsonObject ReadBack(TSpreadsheetBook& book, const QString& sheet, int rows, int cols) {
        // The same file name serves every call; the folder belongs to the running test.
        const QString file = FWork.filePath(QStringLiteral("readback.xlsx"));
        // Without this a save that wrote nothing would go unnoticed, and the script would read the
        // file of the call before.
        QFile::remove(file);
        book.SaveCopyAs(file);
        // Prints one JSON object with the cells keyed by address. A fill is reported for solid
        // patterns and is null otherwise, values JSON cannot hold are turned into text, and the
        // border lists left, top, right and bottom in that order.
        static const char* script = R"(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb[sys.argv[2]]
out = {"sheets": wb.sheetnames, "freeze": ws.freeze_panes, "cells": {}}
for row in ws.iter_rows(min_row=1, max_row=int(sys.argv[3]), max_col=int(sys.argv[4])):
    for c in row:
        b = c.border
        fill = c.fill.fgColor.rgb if c.fill is not None and c.fill.fill_type == "solid" else None
        out["cells"][c.coordinate] = {"v": c.value if isinstance(c.value, (int, float, str)) or c.value is None else str(c.value),
            "fmt": c.number_format, "fill": fill, "bold": bool(c.font.b), "size": c.font.sz,
            "border": [b.left.style, b.top.style, b.right.style, b.bottom.style]}
print(json.dumps(out))
)";
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file,
                                                     sheet, QString::number(rows), QString::number(cols)});
        // After a minute the script is killed and waited for, so no running process is left to the
        // QProcess destructor. The empty object returned makes later lookups yield empty values
        // instead of crashing.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "openpyxl did not finish";
            return {};
        }
        const QByteArray out = p.readAllStandardOutput();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return one.
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(out).object();
    }

    // Replaces the exporter of the previous call and frees it, so a pointer from an earlier call
    // is invalid afterwards. With an empty or unknown book name the export makes a new workbook;
    // its real name is read from BookName() after ExportExecute().
    TcxGridExcelExport* Exporter(TExportGrid& grid, const QString& book, const QString& sheet) {
        FExporter = std::make_unique<TcxGridExcelExport>();
        FExporter->SetBookName(book);
        FExporter->SetSheetName(sheet);
        FExporter->SetUseText(true);
        FExporter->SetDecimal(false);
        FExporter->SetGrid(&grid.Columns, &grid.Controller);
        return FExporter.get();
    }

    // Not owned: it comes from TTestOffice, which stops it after the last test of the suite.
    TSpreadsheetApplication* FOffice = nullptr;
    QTemporaryDir FWork;
    // Owns the exporter handed out by Exporter(); tests reset it themselves to check that freeing
    // raises nothing.
    std::unique_ptr<TcxGridExcelExport> FExporter;
};

TEST_F(CalcExport, EveryFieldKindKeepsItsValueFormatFrameAndFrozenHeader) {
    TExportGrid grid;
    TFieldDefs& defs = grid.Table.FieldDefs();
    defs.Add(QStringLiteral("I"), TFieldType::ftInteger);
    defs.Add(QStringLiteral("L"), TFieldType::ftLargeint);
    defs.Add(QStringLiteral("F"), TFieldType::ftFloat);
    defs.Add(QStringLiteral("N"), TFieldType::ftFMTBcd, 30);
    defs.Add(QStringLiteral("BIG"), TFieldType::ftFMTBcd, 30);
    defs.Add(QStringLiteral("DT"), TFieldType::ftDateTime);
    defs.Add(QStringLiteral("D"), TFieldType::ftDate);
    defs.Add(QStringLiteral("TM"), TFieldType::ftTime);
    defs.Add(QStringLiteral("S"), TFieldType::ftWideString, 20);
    defs.Add(QStringLiteral("J"), TFieldType::ftWideString, 20);
    defs.Add(QStringLiteral("B"), TFieldType::ftBoolean);
    defs.Add(QStringLiteral("M"), TFieldType::ftWideMemo);
    grid.Table.CreateDataSet();
    const TExactDateTime dt = ExactOf(2024, 3, 9, 12, 34, 56, 789012, TExactKind::ekDateTime);
    const TExactDateTime d = ExactOf(1999, 12, 31, 0, 0, 0, 0, TExactKind::ekDate);
    const TExactDateTime tm = ExactOf(2000, 1, 1, 23, 59, 59, 500000, TExactKind::ekTime);
    // Longer than the 32767 characters a cell takes, to force the cut and its message.
    const QString longText = QString(40000, u'x');
    {
        TRowAppender a = grid.Table.BeginAppend(2);
        a.SetInt32(0, -42);
        // 2^53 + 1 is the first whole number a double cannot hold. As a number it would become
        // 9007199254740992, so the cell is expected to hold text.
        a.SetInt64(1, (int64_t(1) << 53) + 1);
        // The sum is not the double nearest to 0.3, so a value rounded to a few digits on its way
        // would show up.
        a.SetFloat(2, 0.1 + 0.2);
        a.SetNormalDecimal(3, "123.45", 6);
        // The last argument is the length of the text: 20 digits, the point and 6 decimals make
        // 27. That is more than a double can keep, so this value is expected as text, while 123.45
        // above becomes a number.
        a.SetNormalDecimal(4, "12345678901234567890.123456", 27);
        a.SetExact(5, dt);
        a.SetExact(6, d);
        a.SetExact(7, tm);
        a.SetText(8, u"007");
        a.SetText(9, u"日本語\n改行");
        a.SetBool(10, true);
        a.SetText(11, longText);
        a.Post();
        // The second record is null in all twelve fields.
        for (int c = 0; c < 12; ++c)
            a.SetNull(c);
        a.Post();
        a.Finish();
    }
    grid.Bind();
    TcxGridExcelExport* e = Exporter(grid, QString(), QStringLiteral("結果"));
    // The answer is queued before the export, since the message comes up while ExportExecute() is
    // running.
    ScriptedDialogs().ExpectMessage(mrOk); // the cut text
    e->ExportExecute();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    // The message must name the cell that was cut: M is the twelfth column, L, and its value
    // stands in row 2 under the header.
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.contains(QStringLiteral("L2")))
        << ScriptedDialogs().Shown()[0].Text.toStdString();
    EXPECT_EQ(e->SheetName(), QStringLiteral("結果"));
    EXPECT_FALSE(e->ApplicationConnected()); // released, the office left running
    std::unique_ptr<TSpreadsheetBook> book = Book(e->BookName());
    ASSERT_NE(book, nullptr) << e->BookName().toStdString();
    std::unique_ptr<TSpreadsheetSheet> sheet = book->SheetByName(QStringLiteral("結果"));
    ASSERT_NE(sheet, nullptr);

    // The arguments are the row, the first column and the number of columns; the result is indexed
    // from 0.
    const TSheetRow header = sheet->Row(1, 1, 12);
    EXPECT_EQ(header[0], TSheetValue::FromText(QStringLiteral("I")));
    EXPECT_EQ(header[11], TSheetValue::FromText(QStringLiteral("M")));
    const TSheetRow row = sheet->Row(2, 1, 12);
    EXPECT_EQ(row[0], TSheetValue::FromNumber(-42));
    EXPECT_EQ(row[1], TSheetValue::FromText(QStringLiteral("9007199254740993")));
    EXPECT_EQ(row[2], TSheetValue::FromNumber(0.1 + 0.2));
    EXPECT_EQ(row[3], TSheetValue::FromNumber(123.45));
    EXPECT_EQ(row[4], TSheetValue::FromText(QStringLiteral("12345678901234567890.123456")));
    // These three expected values use the exporter's units through ExactToDateTime().
    EXPECT_EQ(row[5], TSheetValue::FromNumber(ExactToDateTime(dt, TExactKind::ekDateTime)));
    EXPECT_EQ(row[6], TSheetValue::FromNumber(ExactToDateTime(d, TExactKind::ekDate)));
    EXPECT_EQ(row[7], TSheetValue::FromNumber(ExactToDateTime(tm, TExactKind::ekTime)));
    // Checks the time of day without that conversion: 12:34:56.789012 is 45296.789012 seconds,
    // about 0.524268 of a day. The tolerance of 1e-10 day is under 9 microseconds, so the fraction
    // of a second must have survived.
    EXPECT_NEAR(row[5].Number - std::floor(row[5].Number), (12 * 3600 + 34 * 60 + 56.789012) / 86400, 1e-10);
    EXPECT_EQ(row[8], TSheetValue::FromText(QStringLiteral("007")));
    EXPECT_EQ(row[9], TSheetValue::FromText(QStringLiteral("日本語\n改行")));
    // Just the kind is checked here, not the wording used for true.
    EXPECT_EQ(row[10].Kind, TSheetValue::TKind::svText);
    EXPECT_EQ(row[11], TSheetValue::FromText(longText.left(32767)));
    // A null must leave the cell empty, which is different from an empty text or a zero.
    for (const TSheetValue& v : sheet->Row(3, 1, 12))
        EXPECT_EQ(v.Kind, TSheetValue::TKind::svEmpty);

    // For people to look at: the sheet as Calc prints it.
    if (const QString look = qEnvironmentVariable("ORVANTA_EXPORT_LOOK_DIR"); !look.isEmpty())
        book->SaveCopyAs(QDir(look).filePath(QStringLiteral("CalcExport_EveryFieldKind.pdf")));
    // Formats, fills, fonts and borders are checked on the saved file, as another program reads
    // it.
    const QJsonObject back = ReadBack(*book, QStringLiteral("結果"), 3, 12);
    const QJsonObject cells = back.value("cells").toObject();
    int fc = 0, fr = 0;
    // The frozen panes are read from the view, so this sheet has to be the one in front.
    sheet->Activate();
    // A headless office has no window to split: the frozen panes show only where Calc has one.
    if (!SpreadsheetLaunchOptions().Headless) {
        EXPECT_TRUE(sheet->FrozenAt(fc, fr));
        EXPECT_EQ(fc, 1);
        EXPECT_EQ(fr, 2);
    }
    // An address that was not read gives an empty object, whose values compare as empty and fail
    // the checks that expect something.
    auto cell = [&](const char* a) { return cells.value(QLatin1String(a)).toObject(); };
    EXPECT_EQ(cell("A2").value("fmt").toString(), QStringLiteral("#,##0;[RED]\\-#,##0"));
    // The format shows whole seconds, although the value checked above keeps the fraction.
    EXPECT_EQ(cell("F2").value("fmt").toString(), QStringLiteral("yyyy/mm/dd\\ hh:mm:ss"));
    // The text format keeps 007 from being turned into the number 7.
    EXPECT_EQ(cell("I2").value("fmt").toString(), QStringLiteral("@"));
    EXPECT_EQ(cell("I2").value("v").toString(), QStringLiteral("007"));
    EXPECT_EQ(cell("A1").value("fill").toString(), QStringLiteral("FFC0C0C0"));
    // No solid fill: the script's null reads as an empty string.
    EXPECT_EQ(cell("A2").value("fill").toString(), QString());
    EXPECT_EQ(cell("A1").value("size").toDouble(), 9);
    // Outer edges and the header's bottom thin, the lines inside hairline.
    auto border = [&](const char* a) {
        return QJsonDocument(cell(a).value("border").toArray()).toJson(QJsonDocument::Compact).toStdString();
    };
    // A1 has the left and top outer edges and the header's bottom line, so just its right side is
    // hairline. L3 is the last column of the last row, so its right and bottom are thin.
    EXPECT_EQ(border("A1"), R"(["thin","thin","hair","thin"])");
    EXPECT_EQ(border("B2"), R"(["hair","hair","hair","hair"])");
    EXPECT_EQ(border("L3"), R"(["hair","hair","thin","thin"])");
    book->Close(false);
}

// With a title, row 1 holds the sheet name in bold, row 2 the captions and row 3 the first record.
TEST_F(CalcExport, TitleRowMovesHeaderDataAndFrozenPanesDown) {
    TExportGrid grid;
    grid.Texts({QStringLiteral("A"), QStringLiteral("B")}, {{QStringLiteral("1"), QStringLiteral("2")}});
    TcxGridExcelExport* e = Exporter(grid, QString(), QStringLiteral("T"));
    e->SetDrawTitle(true);
    e->ExportExecute();
    std::unique_ptr<TSpreadsheetBook> book = Book(e->BookName());
    ASSERT_NE(book, nullptr);
    std::unique_ptr<TSpreadsheetSheet> sheet = book->SheetByName(QStringLiteral("T"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Row(1, 1, 1)[0], TSheetValue::FromText(QStringLiteral("T")));
    EXPECT_EQ(sheet->Row(2, 1, 2), (TSheetRow{TSheetValue::FromText("A"), TSheetValue::FromText("B")}));
    EXPECT_EQ(sheet->Row(3, 1, 2), (TSheetRow{TSheetValue::FromText("1"), TSheetValue::FromText("2")}));
    const QJsonObject back = ReadBack(*book, QStringLiteral("T"), 3, 2);
    int fc = 0, fr = 0;
    // A headless office has no window to split: the frozen panes show only where Calc has one.
    if (!SpreadsheetLaunchOptions().Headless) {
        EXPECT_TRUE(sheet->FrozenAt(fc, fr));
        EXPECT_EQ(fc, 1);
        // The first row of data: 3 here, 2 in an export without a title.
        EXPECT_EQ(fr, 3);
    }
    EXPECT_TRUE(back.value("cells").toObject().value("A1").toObject().value("bold").toBool());
    book->Close(false);
}

// The names tried are T, then T_1 to T_199, which makes 200 in all. The test takes some by
// exporting, fills the rest by hand and expects the next export to fail.
TEST_F(CalcExport, AnOpenWorkbookGetsNumberedSheetsUntilEveryNameIsTaken) {
    TExportGrid grid;
    grid.Texts({QStringLiteral("A")}, {{QStringLiteral("1")}});
    TcxGridExcelExport* e = Exporter(grid, QStringLiteral("no such book"), QStringLiteral("T"));
    e->ExportExecute();
    const QString bookName = e->BookName();
    EXPECT_NE(bookName, QStringLiteral("no such book")); // a new workbook, its first sheet named T
    std::unique_ptr<TSpreadsheetBook> book = Book(bookName);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->SheetCount(), 1);
    EXPECT_EQ(book->Sheet(1)->Name(), QStringLiteral("T"));
    // The exporter keeps reporting the name it was asked for, T; the number appears on the sheet
    // itself, which is added at the end.
    for (const char* expected : {"T_1", "T_2"}) {
        e = Exporter(grid, bookName, QStringLiteral("T"));
        e->ExportExecute();
        EXPECT_EQ(e->BookName(), bookName);
        EXPECT_EQ(e->SheetName(), QStringLiteral("T"));
        EXPECT_EQ(book->Sheet(book->SheetCount())->Name(), QLatin1String(expected));
    }
    // A long name keeps its number inside 31 characters.
    const QString longName = QString(31, u'n');
    // The first export takes the 31 characters as they are. The second needs two for _1, so the
    // name is cut to 29 and comes to 31 again.
    e = Exporter(grid, bookName, longName);
    e->ExportExecute();
    e = Exporter(grid, bookName, longName);
    e->ExportExecute();
    EXPECT_EQ(book->Sheet(book->SheetCount())->Name(), QString(29, u'n') + QStringLiteral("_1"));
    // Adds the 197 names still free, which is quicker than exporting each one.
    for (int i = 3; i <= 199; ++i)
        book->AddSheetAfterLast(QStringLiteral("T_%1").arg(i));
    // Kept so that the refused export can be shown to leave no extra sheet behind.
    const int sheets = book->SheetCount();
    e = Exporter(grid, bookName, QStringLiteral("T"));
    // The failure line is reached when nothing was thrown. A refusal has to arrive as an Exception
    // that begins with the common failure text.
    try {
        e->ExportExecute();
        ADD_FAILURE() << "a 201st sheet T was added";
    } catch (const Exception& ex) {
        EXPECT_TRUE(ex.Message().startsWith(TCustomExcelExport::FailureMessage()))
            << ex.Message().toStdString();
    }
    EXPECT_EQ(book->SheetCount(), sheets);
    book->Close(false);
}

TEST_F(CalcExport, TwoHundredFiftySixColumnsAreWrittenAndOneMoreIsRefused) {
    // 256 comes first, so no message may have been shown by then, and the single one expected
    // later belongs to 257.
    for (int n : {256, 257}) {
        // Adds the column count to the failures of this pass.
        SCOPED_TRACE(n);
        QStringList names, values;
        for (int i = 1; i <= n; ++i) {
            names << QStringLiteral("C%1").arg(i);
            values << QString::number(i);
        }
        TExportGrid grid;
        grid.Texts(names, {values});
        TcxGridExcelExport* e = Exporter(grid, QString(), QStringLiteral("W%1").arg(n));
        if (n > 256)
            ScriptedDialogs().ExpectMessage(mrOk);
        // For 257 columns the call returns after the message and does not throw. The workbook
        // exists by then and has to be closed like the other.
        e->ExportExecute();
        std::unique_ptr<TSpreadsheetBook> book = Book(e->BookName());
        ASSERT_NE(book, nullptr);
        std::unique_ptr<TSpreadsheetSheet> sheet = book->Sheet(1);
        if (n == 256) {
            EXPECT_EQ(sheet->Row(1, 256, 1)[0], TSheetValue::FromText(QStringLiteral("C256")));
            EXPECT_EQ(sheet->Row(2, 256, 1)[0], TSheetValue::FromText(QStringLiteral("256")));
            EXPECT_TRUE(ScriptedDialogs().Shown().empty());
        } else {
            ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
            EXPECT_EQ(ScriptedDialogs().Shown()[0].Text,
                      QStringLiteral("フィールド数: 257 \r256以下にしてください。"));
            EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
            // An empty sheet reports a used range whose last row lies before its first.
            EXPECT_LT(sheet->UsedRange().Row2, sheet->UsedRange().Row1); // left empty
        }
        book->Close(false);
    }
}

TEST_F(CalcExport, ANewInstanceIsQuitOnlyByItsOwnExporterAndFreeingNeverThrows) {
    TExportGrid grid;
    grid.Texts({QStringLiteral("A")}, {{QStringLiteral("1")}});
    // Taken before the exports, so a workbook that went to the shared office by mistake shows in
    // the count.
    const int booksBefore = FOffice->BookCount();
    {
        TcxGridExcelExport* e = Exporter(grid, QString(), QStringLiteral("S"));
        e->SetConnectNewInstance(true);
        // Keeps the link after the export; otherwise it is released and Application() could not be
        // asked below.
        e->SetKeepConnect(true);
        e->ExportExecute();
        ASSERT_TRUE(e->ApplicationConnected());
        EXPECT_TRUE(e->Application()->StartedByUs());
        // The shared office did not get the workbook.
        EXPECT_EQ(FOffice->BookCount(), booksBefore);
        e->DisConnect(true);
        EXPECT_FALSE(e->ApplicationConnected());
    }
    {
        // The office goes away under a held link: freeing the exporter still raises nothing.
        TcxGridExcelExport* e = Exporter(grid, QString(), QStringLiteral("S"));
        e->SetConnectNewInstance(true);
        e->SetKeepConnect(true);
        e->ExportExecute();
        ASSERT_TRUE(e->ApplicationConnected());
        // Ends the office behind the exporter's back, so the link it still holds leads nowhere
        // when it is freed.
        e->Application()->Quit();
        EXPECT_NO_THROW(FExporter.reset());
    }
    {
        // An exporter attached to the office the user has open: freeing it, even with the office
        // gone under it, raises nothing, and DisConnect(true) never quits an office it did not start.
        TcxGridExcelExport* e = Exporter(grid, QString(), QStringLiteral("S"));
        e->SetKeepConnect(true);
        e->ExportExecute();
        // The exporter found the running office and did not start it, which is what decides
        // whether it may quit it.
        EXPECT_FALSE(e->Application()->StartedByUs());
        const QString name = e->BookName();
        e->DisConnect(true);
        EXPECT_FALSE(OfficeProcesses().empty()); // still there
        // A process in the list could still be hanging, so the office is also asked for an answer.
        EXPECT_NO_THROW(FOffice->BookCount());
        std::unique_ptr<TSpreadsheetBook> closed = Book(name);
        EXPECT_EQ(closed, nullptr); // the workbook was closed unsaved
        EXPECT_NO_THROW(FExporter.reset());
    }
}

// An office already running on the profile but not on the pipe is asked to open the pipe; it is
// then the user's office, not ours, and is never quit.
TEST_F(CalcExport, AnOfficeRunningWithoutThePipeIsAttachedAndNotQuit) {
    // A reference to the options of the whole process: the changes below affect each later
    // Attach(), so they are put back from the copy at the end.
    TSpreadsheetLaunchOptions& o = SpreadsheetLaunchOptions();
    const TSpreadsheetLaunchOptions saved = o;
    QTemporaryDir profile;
    // The profile path is unique to this test and stands in the command line of the office started
    // on it, so it tells these processes from other offices on the machine.
    const QByteArray marker = QDir(profile.path()).absolutePath().toUtf8();
    auto processes = [&] {
        std::vector<pid_t> out;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool ok = false;
            // Entries of /proc that are not numbers leave ok false and are passed over, as are
            // processes that ended before their file could be opened.
            const int pid = entry.toInt(&ok);
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (ok && cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(marker))
                out.push_back(pid_t(pid));
        }
        return out;
    };
    o.ProfileDir = profile.path();
    // The process id keeps test runs going on at the same time off each other's pipes.
    o.PipeName = QStringLiteral("orvanta-test-a-%1").arg(QCoreApplication::applicationPid());
    // An exception is turned into a failure here, so that the clean-up below still runs.
    try {
        std::unique_ptr<TSpreadsheetApplication> first = TSpreadsheetApplication::Attach();
        EXPECT_TRUE(first->StartedByUs());
        // Same profile, other pipe: nobody listens on the new name, yet the profile is already in
        // use by the first office.
        o.PipeName = QStringLiteral("orvanta-test-b-%1").arg(QCoreApplication::applicationPid());
        std::unique_ptr<TSpreadsheetApplication> second = TSpreadsheetApplication::Attach();
        EXPECT_FALSE(second->StartedByUs());
        // Quit() on an office it did not start has to leave it running; the next line asks through
        // the first link, which then ends it as its owner.
        second->Quit();
        EXPECT_NO_THROW(first->BookCount()) << "still running";
        first->Quit();
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message().toStdString();
    }
    // Up to 100 waits of 100 ms, so about ten seconds for the office to go by itself.
    for (int i = 0; i < 100 && !processes().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Whatever is left is killed before the profile folder is removed at the end of the test.
    for (pid_t p : processes())
        ::kill(p, SIGKILL);
    o = saved;
}

// A comparison grid of texts: fixed first row (captions) and first column (row numbers).
class TTextCompareGrid : public TCompareGrid {
public:
    explicit TTextCompareGrid(std::vector<QStringList> rows) : FRows(std::move(rows)) {}
    // The first row sets the width; a grid without rows has no columns.
    int ColCount() const override { return FRows.empty() ? 0 : int(FRows[0].size()); }
    int RowCount() const override { return int(FRows.size()); }
    int FixedCols() const override { return 1; }
    int FixedRows() const override { return 1; }
    // A row out of range throws, while a column past the end of its row gives an empty string.
    QString Cells(int col, int row) const override { return FRows.at(size_t(row)).value(col); }

private:
    std::vector<QStringList> FRows;
};

TEST_F(CalcExport, TheComparisonPutsBothGridsInOneWorkbookWithTheDifferencesColoured) {
    const TTextCompareGrid left(
        {{"", "ID", "NAME"}, {"1", "1", "東京"}, {"2", "2", "大阪"}, {"3", "3", "福岡"}});
    // Against the left grid the name in row 2 differs and row 3 is absent, one example of each
    // kind of difference.
    const TTextCompareGrid right({{"", "ID", "NAME"}, {"1", "1", "東京"}, {"2", "2", "京都"}});
    // Carries no records. It lends the field types, so that the ID texts are written as numbers.
    TExportGrid fields;
    fields.Table.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    fields.Table.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftWideString, 10);
    fields.Table.CreateDataSet();
    QString bookName;
    {
        TGridExcelCompareExport e;
        // The link is kept between the two exports, and both sheets are expected in the same
        // workbook.
        e.SetKeepConnect(true);
        e.SetDecimal(false);
        // In the order of the grid's columns after the fixed one.
        e.SetDataFields({fields.Table.Fields().Field(0), fields.Table.Fields().Field(1)});
        e.SetSheetName(QStringLiteral("1_左"));
        e.SetGrid(&left);
        // The grid compared against. For the second sheet the two change places, so each sheet
        // marks its own differences.
        e.SetRefGrid(&right);
        e.ExportExecute();
        e.SetSheetName(QStringLiteral("2_右"));
        e.SetGrid(&right);
        e.SetRefGrid(&left);
        e.ExportExecute();
        bookName = e.BookName();
    }
    std::unique_ptr<TSpreadsheetBook> book = Book(bookName);
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->SheetCount(), 2);
    std::unique_ptr<TSpreadsheetSheet> first = book->SheetByName(QStringLiteral("1_左"));
    ASSERT_NE(first, nullptr);
    // Row 2 of the grid is row 3 of the sheet, below the captions. The row number stays text, the
    // ID becomes a number.
    EXPECT_EQ(first->Row(3, 1, 3), (TSheetRow{TSheetValue::FromText("2"), TSheetValue::FromNumber(2),
                                              TSheetValue::FromText(QStringLiteral("大阪"))}));
    const QJsonObject cells = ReadBack(*book, QStringLiteral("1_左"), 4, 3).value("cells").toObject();
    auto fill = [&](const char* a) {
        return cells.value(QLatin1String(a)).toObject().value("fill").toString();
    };
    // 東京 is the same on both sides and gets no colour.
    EXPECT_EQ(fill("C2"), QString());
    EXPECT_EQ(fill("C3"), QStringLiteral("FFFFFF96")); // 大阪 against 京都
    EXPECT_EQ(fill("A4"), QStringLiteral("FFFFFF96")); // a row the other grid does not have
    EXPECT_EQ(fill("C4"), QStringLiteral("FFFFFF96"));
    // The format follows the type of the ID field, although the grid itself delivers texts.
    EXPECT_EQ(cells.value("B2").toObject().value("fmt").toString(), QStringLiteral("#,##0;[RED]\\-#,##0"));
    book->Close(false);
}

// The display for Calc's windows: the one DISPLAY names, else an Xvfb of the test's own, ended
// by its process id with the test.
class TTestDisplay {
public:
    // Returns true once DISPLAY names a usable target, either the one already set or that of the
    // Xvfb started here. On false, why holds the reason and DISPLAY is unchanged.
    bool Start(QString& why) {
        if (!qEnvironmentVariable("DISPLAY").isEmpty())
            return true;
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            why = QStringLiteral("no display (DISPLAY is not set) and no Xvfb to make one");
            return false;
        }
        // -displayfd: Xvfb picks a free display and writes its number.
        FXvfb.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")});
        QByteArray number;
        // Reads up to the line end, because the number may arrive in pieces: a 9 read too early
        // could be the start of 99. Gives up after about ten seconds, or at once if Xvfb has
        // ended.
        for (int i = 0; i < 100 && !number.contains('\n') && FXvfb.state() != QProcess::NotRunning; ++i)
            if (FXvfb.waitForReadyRead(100))
                number += FXvfb.readAllStandardOutput();
        if (!number.contains('\n')) {
            why =
                QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(FXvfb.readAllStandardError());
            return false;
        }
        // Set in this process's environment, which the office started later inherits. An output of
        // 99 becomes :99.
        qputenv("DISPLAY", ":" + number.trimmed());
        // Set after success alone, so the destructor leaves a DISPLAY from outside as it was.
        FOwn = true;
        return true;
    }
    ~TTestDisplay() {
        if (!FOwn)
            return;
        qunsetenv("DISPLAY");
        // Asks first and kills after five seconds without an end.
        FXvfb.terminate();
        if (!FXvfb.waitForFinished(5000)) {
            FXvfb.kill();
            FXvfb.waitForFinished(5000);
        }
    }

private:
    QProcess FXvfb;
    bool FOwn = false;
};

// Calc started with its windows, as for a user (the shared instance that Attach starts on a pipe of
// its own), and the exported sheet's frozen panes read back from the window's view. Skipped with
// the reason where no display can be had.
TEST(CalcWindow, TheExportedSheetKeepsItsFrozenPanesInTheCalcWindow) {
    // Declared first and so destroyed last: the display must still be there while Calc closes its
    // windows.
    TTestDisplay display;
    if (QString why; !display.Start(why))
        GTEST_SKIP() << why.toStdString();
    if (!TSpreadsheetApplication::Supported() || TSpreadsheetApplication::InstalledProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice Calc is not installed or not built in";
    TSpreadsheetLaunchOptions& options = SpreadsheetLaunchOptions();
    const TSpreadsheetLaunchOptions saved = options;
    QTemporaryDir profile;
    options.Headless = false;
    options.ProfileDir = profile.path();
    options.PipeName = QStringLiteral("orvanta-window-test-%1").arg(QCoreApplication::applicationPid());
    options.StartTimeoutMs = 120000;
    // Puts the options back on each way out, including the early returns of ASSERT and FAIL. It is
    // declared before the office, so the options stay in force until Calc has been ended.
    struct TRestore {
        const TSpreadsheetLaunchOptions& Saved;
        ~TRestore() { SpreadsheetLaunchOptions() = Saved; }
    } restore{saved};
    std::unique_ptr<TSpreadsheetApplication> office;
    try {
        office = TSpreadsheetApplication::Attach();
    } catch (const Exception& e) {
        FAIL() << e.Message().toStdString();
    }
    ASSERT_TRUE(office->StartedByUs());
    // Declared after the office it refers to, so it runs while the link still exists. Exceptions
    // are swallowed, since one leaving a destructor would end the whole test program.
    struct TQuit {
        std::unique_ptr<TSpreadsheetApplication>& App;
        ~TQuit() {
            // A Calc with windows asks whether to save a changed workbook when it is ended: the
            // workbooks are closed unsaved first.
            try {
                // Takes the first workbook each time, as the others move up when it is closed.
                while (App->BookCount() > 0)
                    App->Book(1)->Close(false);
            } catch (...) {
            }
            // A try of its own, so Calc is still told to quit when closing a workbook has failed.
            try {
                App->Quit();
            } catch (...) {
            }
        }
    } quit{office};

    TExportGrid grid;
    std::vector<QStringList> rows;
    // 200 records, so the sheet is long enough to scroll under the frozen rows.
    for (int i = 0; i < 200; ++i)
        rows.push_back(
            {QString::number(i), QStringLiteral("東京都千代田区 %1").arg(i), QStringLiteral("007")});
    grid.Texts({QStringLiteral("番号"), QStringLiteral("住所"), QStringLiteral("コード")}, rows);
    // Both passes use the same Calc; the first workbook stays open during the second.
    for (bool title : {false, true}) {
        TcxGridExcelExport e;
        e.SetSheetName(title ? QStringLiteral("題") : QStringLiteral("窓"));
        e.SetDrawTitle(title);
        e.SetGrid(&grid.Columns, &grid.Controller);
        e.ExportExecute();
        std::unique_ptr<TSpreadsheetBook> book;
        // Looks through the test's own office and not the fixture's; the loop ends as soon as the
        // name is found.
        for (int i = 1; i <= office->BookCount() && !book; ++i)
            if (std::unique_ptr<TSpreadsheetBook> b = office->Book(i); b->Name() == e.BookName())
                book = std::move(b);
        ASSERT_NE(book, nullptr) << e.BookName().toStdString();
        std::unique_ptr<TSpreadsheetSheet> sheet = book->SheetByName(e.SheetName());
        ASSERT_NE(sheet, nullptr);
        // The sheet the export leaves in front: its panes, as the window shows them.
        int col = 0, row = 0;
        // Checked without a condition, because this office was started with windows.
        EXPECT_TRUE(sheet->FrozenAt(col, row)) << (title ? "with a title" : "without a title");
        EXPECT_EQ(col, 1);
        // The first data row: under the captions, or under the title and the captions.
        EXPECT_EQ(row, title ? 3 : 2);
        // With the folder variable set, an empty file tells an outside program that the titled
        // sheet is on screen.
        if (const QString look = qEnvironmentVariable("ORVANTA_EXPORT_LOOK_DIR"); !look.isEmpty() && title)
            QFile(QDir(look).filePath(QStringLiteral("calc-window-ready"))).open(QIODevice::WriteOnly);
        // An unset variable reads as 0, so a normal run does not wait.
        if (const int wait = qEnvironmentVariableIntValue("ORVANTA_EXPORT_LOOK_SECONDS"); wait > 0 && title)
            std::this_thread::sleep_for(std::chrono::seconds(wait)); // time for a screenshot
    }
}

} // namespace
