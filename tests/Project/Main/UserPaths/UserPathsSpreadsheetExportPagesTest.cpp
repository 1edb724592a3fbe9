// The result outputs from the other pages and back ends: "Excel出力" and the CSV output of a table
// opened from the table list (UniDAC, asynchronous and synchronous), and of an ADO connection's
// SQL page and table page (the ADO back end runs synchronously only). The sheet lands in the
// binary's own headless Calc; the file is the one the save dialog names.
#include "UserPathFixture.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/shell/ExcelOutOption.h"
#include "tests/Project/Tools/CalcTestOffice.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace user_paths;

namespace {

// Answers the export options dialog the command opens with exec(): OK without a title.
class TPagesExcelOptionsAnswer {
public:
    // The dialog's exec() blocks the code that runs the command, so the answer has to come from a
    // timer that ticks inside the dialog's own event loop. Construct this object before executing
    // the command. FTimer is the context of both the connection and the queued click, so nothing
    // fires once the object is gone.
    TPagesExcelOptionsAnswer() {
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
            // With no modal widget, or one of another type, the cast gives nullptr and the next
            // tick, 20 ms later, looks again.
            auto* d = qobject_cast<TFormExcelOutOption*>(QApplication::activeModalWidget());
            if (!d || FAnswered)
                return;
            // Set before the click is queued, so that ticks arriving in between don't queue a
            // second one. One object therefore answers one dialog.
            FAnswered = true;
            // The click runs later, when the dialog may already be deleted; the QPointer is null
            // then.
            QPointer<TFormExcelOutOption> dialog(d);
            QTimer::singleShot(0, &FTimer, [dialog] {
                if (!dialog)
                    return;
                // Without a title row the column headers land in row 1, where ExpectDepartments()
                // looks for them.
                dialog->ChBTableName->setChecked(false);
                dialog->BtnOK->click();
            });
        });
        FTimer.start(20);
    }
    bool Answered() const { return FAnswered; }

private:
    bool FAnswered = false;
    QTimer FTimer;
};

// What both suites check on a page showing 部署: the sheet "Excel出力" adds to the workbook the
// window keeps, and the file of the unquoted CSV output.
struct TPageExports {
    // Handling one event can post others, hence several rounds. Deferred deletions are sent
    // explicitly because processEvents() alone can leave deleteLater() objects pending.
    static void Settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // The last sheet of the workbook the window exported into, or nullptr.
    static std::unique_ptr<TSpreadsheetSheet> ExportToCalc(TSpreadsheetApplication& office, TFormMain& w,
                                                           TFormDataSet& page,
                                                           std::unique_ptr<TSpreadsheetBook>& book) {
        // Starting from an empty name shows that the name read after the export was set by this
        // export and is not left over from an earlier page's.
        w.SetCurrentExcelBookName(QString());
        TPagesExcelOptionsAnswer answer;
        page.ActSGOutputExcel->Update();
        EXPECT_TRUE(page.ActSGOutputExcel->Enabled());
        page.ActSGOutputExcel->Execute();
        Settle();
        EXPECT_TRUE(answer.Answered());
        const QString name = w.CurrentExcelBookName();
        EXPECT_FALSE(name.isEmpty());
        // Books are numbered from 1. The match is moved into the caller's book, which ends the
        // loop; without a match the function returns nullptr and the caller's assertion on the
        // sheet fails.
        for (int i = 1; i <= office.BookCount() && !book; ++i)
            if (std::unique_ptr<TSpreadsheetBook> b = office.Book(i); b->Name() == name)
                book = std::move(b);
        if (!book)
            return nullptr;
        // Sheets also count from 1, so the count is the index of the last one. The caller keeps
        // the book to close it after checking the sheet.
        return book->Sheet(book->SheetCount());
    }
    static QByteArray ExportToCsv(TFormDataSet& page, const QString& file) {
        // The handler stays on the page after this function returns, so it captures the file name
        // by value. 65001 is the code page number of UTF-8, which is why the expected bytes start
        // with kBom.
        page.OnChooseExportFile = [file](QString& name, const QString&, const QString&, int& cp) {
            name = file;
            cp = 65001;
            return true;
        };
        page.ActOutputCSVNonQuote->Update();
        EXPECT_TRUE(page.ActOutputCSVNonQuote->Enabled());
        page.ActOutputCSVNonQuote->Execute();
        Settle();
        QFile f(file);
        // A file that can't be opened gives an empty array, which fails the caller's comparison
        // because the expected text is never empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Row() takes the row, the first column and the number of cells. The codes must arrive as
    // numbers, not as text that looks the same. The cell checks are fixed to the two departments;
    // the rows argument only affects the check of the last used row.
    static void ExpectDepartments(TSpreadsheetSheet& s, int rows = 2) {
        EXPECT_EQ(s.Row(1, 1, 2), (TSheetRow{TSheetValue::FromText(QStringLiteral("部署コード")),
                                             TSheetValue::FromText(QStringLiteral("部署名"))}));
        EXPECT_EQ(s.Row(2, 1, 2),
                  (TSheetRow{TSheetValue::FromNumber(1), TSheetValue::FromText(QStringLiteral("営業"))}));
        EXPECT_EQ(s.Row(3, 1, 2),
                  (TSheetRow{TSheetValue::FromNumber(2), TSheetValue::FromText(QStringLiteral("開発"))}));
        // The header adds one: 2 data rows end at row 3. A title row or a stray extra row would
        // push this further down.
        EXPECT_EQ(s.UsedRange().Row2, rows + 1);
    }
};

const QByteArray kBom("\xEF\xBB\xBF");

class TablePageExportPath : public UserPath {
public:
    // Calc is stopped once, after the last case of the suite, not after each test.
    static void TearDownTestSuite() { TTestOffice::Stop(); }
};

TEST_P(TablePageExportPath, ATableFromTheTableListGoesToCalcAndToCsv) {
    QString why;
    TSpreadsheetApplication* office = TTestOffice::Get(why);
    if (!office)
        GTEST_SKIP() << why.toStdString();
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    TFormDataSet* page = OpenTable(*w, QStringLiteral("部署"));
    ASSERT_TRUE(page) << MessagesShown().join(u'|').toStdString();
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    // Declared before the sheet, so the sheet is destroyed first, and kept here because the book
    // still has to be closed.
    std::unique_ptr<TSpreadsheetBook> book;
    std::unique_ptr<TSpreadsheetSheet> sheet = TPageExports::ExportToCalc(*office, *w, *page, book);
    ASSERT_TRUE(sheet);
    TPageExports::ExpectDepartments(*sheet);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(u'|').toStdString();
    book->Close(false);

    QTemporaryDir dir;
    EXPECT_EQ(TPageExports::ExportToCsv(*page, dir.filePath(QStringLiteral("部署.csv"))),
              kBom + "部署コード,部署名\r\n1,営業\r\n2,開発\r\n");
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(All, TablePageExportPath, ::testing::ValuesIn(UserCases()), UserCaseName);

// ---------------------------------------------------------------- the ADO back end

// A saved ADO connection: to the SQLite ODBC data source of the test servers (the case's own
// database with its 部署 table), or to a folder holding busho.csv (the same rows) through the
// file engine.
class AdoExportPath : public UserPath {
public:
    static void TearDownTestSuite() { TTestOffice::Stop(); }

protected:
    // Skip() reads FNoSource before the test connects, so this must have run by then. A failed
    // assertion here leaves only this function, with the connection string still unset.
    void ConfigureConnection(TXMLConnectionType& node) override {
        node.SetConnectionType(QStringLiteral("ADO"));
        QString text;
        if (IsCsv()) {
            ASSERT_TRUE(FFolder.isValid());
            QFile csv(FFolder.filePath(QStringLiteral("busho.csv")));
            ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
            csv.write("部署コード,部署名\r\n1,営業\r\n2,開発\r\n");
            // Closing flushes the rows to disk before anything connects to the folder.
            csv.close();
            text = AdoCsvFolderConnectionString(FFolder.path());
        } else {
            text = AdoOdbcSqliteConnectionString();
            if (text.isEmpty()) {
                // No connection string is set on this path; the flag lets the test skip or fail
                // before it tries to connect.
                FNoSource = true;
                return;
            }
        }
        TAdoConnectionMod::SetConnectionStringNode(node, text);
    }
    // The case name selects the source: "CSV_folder" gives true, "ODBC_SQLite" false. A new folder
    // case needs a name with the same prefix.
    bool IsCsv() const { return QString::fromLatin1(GetParam().Name).startsWith(QLatin1String("CSV")); }
    // The file engine writes the dot of a file name as '#', so busho.csv is the table busho#csv.
    // SQL needs brackets around it, which SelectAll() adds, while the table list takes the bare
    // name.
    QString Table() const { return IsCsv() ? QStringLiteral("busho#csv") : QStringLiteral("部署"); }
    QString SelectAll() const {
        return QStringLiteral("SELECT 部署コード, 部署名 FROM %1 ORDER BY 部署コード")
            .arg(IsCsv() ? QStringLiteral("[busho#csv]") : QStringLiteral("部署"));
    }
    // True means the test can't run, and why then holds the reason. The data source is checked
    // first, so Calc isn't asked for when there is nothing to connect to.
    bool Skip(QString& why) {
        if (FNoSource) {
            why = QStringLiteral("the SQLite ODBC data source is not registered (run through ./test)");
            return true;
        }
        return !TTestOffice::Get(why);
    }
    QTemporaryDir FFolder;
    bool FNoSource = false;
};

const TUserCase kAdoExportCases[] = {
    {"ODBC_SQLite", "SQLite", false},
    {"CSV_folder", "SQLite", false},
};

INSTANTIATE_TEST_SUITE_P(Ado, AdoExportPath, ::testing::ValuesIn(kAdoExportCases), UserCaseName);

TEST_P(AdoExportPath, TheSqlPageAndTheTablePageGoToCalcAndToCsv) {
    QString why;
    if (Skip(why)) {
        // FAIL() returns from the test, so the skip below isn't reached. Only a missing data
        // source is turned into a failure by the variable; a missing Calc still skips.
        if (FNoSource && qgetenv("ORVANTA_REQUIRE_SERVERS") == "1")
            FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    TSpreadsheetApplication* office = TTestOffice::Get(why);
    TFormMain* w = ConnectAdoWindow();
    ASSERT_TRUE(w && w->ConnectionMod() && w->ConnectionMod()->Connected());
    QTemporaryDir dir;

    TFormDataSet* sqlPage = NewSqlPage(*w);
    ASSERT_TRUE(sqlPage);
    ASSERT_TRUE(Select(*sqlPage, SelectAll())) << MessagesShown().join(u'|').toStdString();
    {
        // The block releases this page's sheet and book before the table page exports into a book
        // of its own.
        std::unique_ptr<TSpreadsheetBook> book;
        std::unique_ptr<TSpreadsheetSheet> sheet = TPageExports::ExportToCalc(*office, *w, *sqlPage, book);
        ASSERT_TRUE(sheet);
        TPageExports::ExpectDepartments(*sheet);
        book->Close(false);
    }
    EXPECT_EQ(TPageExports::ExportToCsv(*sqlPage, dir.filePath(QStringLiteral("sql.csv"))),
              kBom + "部署コード,部署名\r\n1,営業\r\n2,開発\r\n");
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(u'|').toStdString();

    // Unlike SelectAll(), the test gives no ORDER BY here, yet the same row order, 1 then 2, is
    // expected.
    TFormDataSet* tablePage = OpenTable(*w, Table());
    ASSERT_TRUE(tablePage) << "no table " << Table().toStdString();
    ASSERT_TRUE(Ds(*tablePage) && Ds(*tablePage)->Active()) << MessagesShown().join(u'|').toStdString();
    {
        std::unique_ptr<TSpreadsheetBook> book;
        std::unique_ptr<TSpreadsheetSheet> sheet = TPageExports::ExportToCalc(*office, *w, *tablePage, book);
        ASSERT_TRUE(sheet);
        TPageExports::ExpectDepartments(*sheet);
        book->Close(false);
    }
    EXPECT_EQ(TPageExports::ExportToCsv(*tablePage, dir.filePath(QStringLiteral("table.csv"))),
              kBom + "部署コード,部署名\r\n1,営業\r\n2,開発\r\n");
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(u'|').toStdString();
}

} // namespace
