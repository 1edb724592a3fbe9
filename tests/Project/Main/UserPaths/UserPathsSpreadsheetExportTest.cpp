// "エクセル出力(OLE)" puts the result into a worksheet of the running Calc (a headless one the
// binary starts for itself), a second export with the offered book name lands as a new sheet of
// the same workbook; the CSV outputs write the file the save dialog names, in its encoding.
#include "UserPathFixture.h"

#include "Project/Main/shell/ExcelOutOption.h"
#include "tests/Project/Tools/CalcTestOffice.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace user_paths;

namespace {

// Answers the export options dialog that the command opens with exec().
class TExcelOptionsAnswer {
public:
    // seenBook must be non-null and outlive this object, as it is written when the dialog is
    // answered. The command blocks in exec(), so the timer has to be running before Execute() is
    // called.
    TExcelOptionsAnswer(QString* seenBook, bool withTitle) : FSeen(seenBook), FTitle(withTitle) {
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
            auto* d = qobject_cast<TFormExcelOutOption*>(QApplication::activeModalWidget());
            if (!d || FAnswered)
                return;
            // Later ticks return early, so each object answers a single dialog; the second export
            // needs a new one.
            FAnswered = true;
            QPointer<TFormExcelOutOption> dialog(d);
            QTimer::singleShot(0, &FTimer, [this, dialog] {
                if (!dialog)
                    return;
                *FSeen = dialog->EdBookName->text();
                // The book name has been read by this point, before the click can close the
                // dialog.
                dialog->ChBTableName->setChecked(FTitle);
                dialog->BtnOK->click();
            });
        });
        FTimer.start(20);
    }
    bool Answered() const { return FAnswered; }

private:
    // Not owned; it points to the test's local string.
    QString* FSeen;
    bool FTitle;
    bool FAnswered = false;
    QTimer FTimer;
};

class SpreadsheetUserPath : public UserPath {
public:
    static void TearDownTestSuite() { TTestOffice::Stop(); }
};

TEST_P(SpreadsheetUserPath, ExcelOutputAddsTheResultToTheOpenWorkbookSheetBySheet) {
    QString why;
    TSpreadsheetApplication* office = TTestOffice::Get(why);
    if (!office)
        GTEST_SKIP() << why.toStdString();
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT 部署コード, 部署名 FROM 部署 ORDER BY 部署コード")));
    // Taken before the export, because the new sheet is looked up by this caption.
    const QString sheet = page->CurrentSqlTabCaption();
    w->SetCurrentExcelBookName(QString());
    QString offered;
    {
        // The block ends this answer's timer before the second export sets up its own.
        TExcelOptionsAnswer answer(&offered, false);
        page->ActSGOutputExcel->Update();
        ASSERT_TRUE(page->ActSGOutputExcel->Enabled());
        page->ActSGOutputExcel->Execute();
        Settle();
        ASSERT_TRUE(answer.Answered());
    }
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(u'|').toStdString();
    const QString book = w->CurrentExcelBookName();
    ASSERT_FALSE(book.isEmpty()) << "the workbook used is kept for the next export";
    std::unique_ptr<TSpreadsheetBook> b;
    // Keeps the first book with the remembered name. The same object is used again after the
    // second export, so finding the new sheet through it shows that both exports went to one
    // workbook.
    for (int i = 1; i <= office->BookCount() && !b; ++i)
        if (std::unique_ptr<TSpreadsheetBook> c = office->Book(i); c->Name() == book)
            b = std::move(c);
    ASSERT_TRUE(b);
    std::unique_ptr<TSpreadsheetSheet> s = b->SheetByName(sheet);
    ASSERT_TRUE(s) << sheet.toStdString();
    EXPECT_EQ(s->Row(1, 1, 2), (TSheetRow{TSheetValue::FromText(QStringLiteral("部署コード")),
                                          TSheetValue::FromText(QStringLiteral("部署名"))}));
    EXPECT_EQ(s->Row(2, 1, 2),
              (TSheetRow{TSheetValue::FromNumber(1), TSheetValue::FromText(QStringLiteral("営業"))}));
    EXPECT_EQ(s->Row(3, 1, 2),
              (TSheetRow{TSheetValue::FromNumber(2), TSheetValue::FromText(QStringLiteral("開発"))}));

    // The second export is offered the workbook and lands in it as the next sheet, with a title.
    {
        TExcelOptionsAnswer answer(&offered, true);
        page->ActSGOutputExcel->Execute();
        Settle();
        ASSERT_TRUE(answer.Answered());
    }
    // The second answer overwrote offered with the text the dialog opened with, which must be the
    // name kept from the first export.
    EXPECT_EQ(offered, book);
    EXPECT_EQ(w->CurrentExcelBookName(), book);
    // The caption is already taken by the first sheet, so the second gets the suffix "_1".
    std::unique_ptr<TSpreadsheetSheet> second = b->SheetByName(sheet + QStringLiteral("_1"));
    ASSERT_TRUE(second);
    // The title takes row 1 and moves the table down by one: headers in row 2, first department in
    // row 3. Row(3, 2, 1) reads one cell there from column 2, the name.
    EXPECT_EQ(second->Row(1, 1, 1), (TSheetRow{TSheetValue::FromText(sheet)}));
    EXPECT_EQ(second->Row(3, 2, 1), (TSheetRow{TSheetValue::FromText(QStringLiteral("営業"))}));
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(u'|').toStdString();
    b->Close(false);
}

// Calc isn't involved here, so this test has no skip and runs where no office is available.
TEST_P(SpreadsheetUserPath, CsvOutputsWriteTheChosenFileInTheChosenEncoding) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT 部署コード, 部署名 FROM 部署 ORDER BY 部署コード")));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("部署.csv"));
    int codePage = 65001;
    // Captures the locals by reference, so the handler is valid only while this test body runs.
    // All three outputs get the same path and code page.
    page->OnChooseExportFile = [&](QString& name, const QString&, const QString&, int& cp) {
        name = file;
        cp = codePage;
        return true;
    };
    const QByteArray bom("\xEF\xBB\xBF");
    // The quoted form puts quotes around numbers too, so code 1 becomes "1"; the other two differ
    // only in the separator.
    struct {
        TAction* Act;
        QByteArray Expected;
    } cases[] = {
        {page->ActOutputCSV, "\"部署コード\",\"部署名\"\r\n\"1\",\"営業\"\r\n\"2\",\"開発\"\r\n"},
        {page->ActOutputCSVNonQuote, "部署コード,部署名\r\n1,営業\r\n2,開発\r\n"},
        {page->ActOutputCSVTab, "部署コード\t部署名\r\n1\t営業\r\n2\t開発\r\n"},
    };
    for (const auto& c : cases) {
        c.Act->Update();
        ASSERT_TRUE(c.Act->Enabled());
        c.Act->Execute();
        Settle();
        // Opened anew for each output and closed at the end of the pass, before the next output
        // writes to the same path.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The whole file is compared, so an output that appended to the previous one, or left out
        // the last line break, would fail.
        EXPECT_EQ(f.readAll(), bom + c.Expected);
    }
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(All, SpreadsheetUserPath, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
