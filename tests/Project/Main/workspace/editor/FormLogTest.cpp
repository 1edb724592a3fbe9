// The SQL log window on its own: its commands and texts, lines added to it, log files opened in it
// and what it does without a connection module. The paths through a real main window and its
// connections are in the user-path suite.
#include "Project/Main/workspace/editor/LogUnit.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Editor/SyntaxMemo.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/data-access/SqlLogFile.h"
#include "Project/Main/workspace/editor/EditorScrollBar.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/QtPrint.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QScrollBar>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Runs the log window over a holder without a connection and gathers the errors that reach the
// application's handler in Shown, so that a test can tell a displayed error from one thrown to its
// caller.
class FormLogTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        // The handler captures this fixture, so it must be taken out again before the fixture goes
        // away.
        SetApplicationExceptionHandler([this](const Exception& e) { Shown.push_back(e.Message()); });
        Form = std::make_unique<TFormLog>(nullptr, &Holder);
    }
    void TearDown() override {
        // The window goes while the handler is still set, so an error raised during its
        // destruction would still be collected.
        Form.reset();
        SetApplicationExceptionHandler(nullptr);
    }
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. The file is
    // closed, and so fully written, when f goes out of scope.
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(FProgram.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    TDatMod Holder; // a holder that has not connected yet: no connection module
    std::unique_ptr<TFormLog> Form;
    QStringList Shown;
};

TEST_F(FormLogTest, TheWindowsCommandsAndTexts) {
    EXPECT_EQ(Form->windowTitle(), "SQLログ");
    EXPECT_EQ(TFormLog::OwnCaption(), "SQLログ");
    EXPECT_EQ(Form->ActRefresh->Caption(), "更新");
    EXPECT_EQ(Form->ActClear->Caption(), "クリア");
    EXPECT_EQ(Form->ActLog->Caption(), "SQLログ");
    EXPECT_EQ(Form->ActMonitor->Caption(), "SQLモニター");
    EXPECT_EQ(Form->FileOpen1->Caption(), "開く");
    EXPECT_EQ(Form->FileOpen1->Hint(), "開く|既存のファイルを開きます");
    // The window starts in log mode; the monitor is the other choice.
    EXPECT_TRUE(Form->ActLog->Checked());
    EXPECT_FALSE(Form->ActMonitor->Checked());
    QStringList bar;
    // Separators are kept as dashes here, so the grouping of the buttons is checked together with
    // their order.
    for (QAction* a : Form->ToolBar1->actions())
        bar << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(bar, (QStringList{"開く", "-", "更新", "クリア", "-", "SQLログ", "SQLモニター"}));
    QStringList menu;
    for (QAction* a : Form->PopupMenu1->actions())
        menu << a->text();
    // The context menu has access keys, which the tool bar's captions lack.
    EXPECT_EQ(menu, (QStringList{"更新(&Z)", "クリア(&Y)"}));
    EXPECT_EQ(Form->GetDatMod(), &Holder);
    EXPECT_EQ(Form->GetConnectionMod(), nullptr);
    // The editor's own bars give way to the window's two.
    EXPECT_EQ(Form->Editor1->SendScintilla(QsciScintillaBase::SCI_GETHSCROLLBAR), 0);
    EXPECT_EQ(Form->Editor1->SendScintilla(QsciScintillaBase::SCI_GETVSCROLLBAR), 0);
    EXPECT_NE(Form->EditorScrollBar(), nullptr);
    // Margin 0 holds the numbers; a width of zero would hide them.
    EXPECT_GT(Form->Editor1->marginWidth(0), 0) << "line numbers";
}

TEST_F(FormLogTest, WithoutAConnectionModuleRefreshAndClearLeaveTheEditorAlone) {
    Form->AddLog("一行目");
    Form->AddLog("二行目");
    EXPECT_EQ(Form->EditorLines(), (QStringList{"一行目", "二行目"}));
    // Execute still returns true: the commands count as handled even though there is no connection
    // module to act on.
    EXPECT_TRUE(Form->ActRefresh->Execute());
    EXPECT_TRUE(Form->ActClear->Execute());
    EXPECT_TRUE(Form->ActMonitor->Execute());
    EXPECT_EQ(Form->EditorLines(), (QStringList{"一行目", "二行目"}));
    // Showing the window refreshes it: still nothing to replace the lines with.
    Form->show();
    EXPECT_EQ(Form->EditorLines(), (QStringList{"一行目", "二行目"}));
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join('|').toStdString();
}

TEST_F(FormLogTest, AddedLinesStartOnALineOfTheirOwn) {
    // The first line goes into the empty editor without a blank line before it.
    Form->AddLog("a");
    EXPECT_EQ(Form->EditorLines(), QStringList{"a"});
    // The file ends with a line break, so the editor already stands on an empty last line. Adding
    // "b" has to use that line; a further break would give three lines instead of two.
    Form->LoadLogFile(WriteFile("x.Log", "[t]Information>No.1 End>x\r\n"));
    Form->AddLog("b");
    EXPECT_EQ(Form->EditorLines(), (QStringList{"[t]Information>No.1 End>x", "b"}));
}

TEST_F(FormLogTest, OpenStartsInTheLogFolderAndShowsTheFileAsWritten) {
    // The log file is made by the program's own writer, so the test also ties the format that is
    // written to the one that is shown.
    TSqlLogFile writer;
    const QString path = QDir(FProgram.path()).filePath("本番DB.Log");
    writer.SetFileName(path);
    writer.SetActive(true);
    writer.SetAutoSave(true);
    writer.Add("2026/12/16 09:05:03.007", "(本番DB) ConnectionString", "Provider=MSDASQL;User ID=山田");
    // The value begins with a line break, so the SQL lands on a line of its own below the record's
    // head. The blanks in the time must come through as they are.
    writer.Add("2026/12/16 9: 5: 3.007", "No.1 Start", "\r\nSELECT 氏名 FROM 社員");

    // The folder a log file of a connection would have made.
    ASSERT_TRUE(QDir().mkpath(TCustomConnectionMod::GetLogDir()));
    QString startDir, suffix;
    // Stands in for the user. It receives the dialog already set up, which lets the test read its
    // folder and suffix, and the path it returns is the choice; an empty string means cancelled.
    Form->OnChooseFile = [&](QFileDialog& dialog) {
        startDir = dialog.directory().absolutePath();
        suffix = dialog.defaultSuffix();
        return path;
    };
    EXPECT_TRUE(Form->FileOpen1->Execute());
    EXPECT_EQ(startDir, QDir(TCustomConnectionMod::GetLogDir()).absolutePath());
    EXPECT_EQ(suffix, "Log");
    // The empty last entry is the line after the file's final line break.
    EXPECT_EQ(
        Form->EditorLines(),
        (QStringList{
            "[2026/12/16 09:05:03.007]Information>(本番DB) ConnectionString>Provider=MSDASQL;User ID=山田",
            "[2026/12/16 9: 5: 3.007]Information>No.1 Start>", "SELECT 氏名 FROM 社員", ""}));

    // Cancelled: the editor keeps what it shows.
    Form->OnChooseFile = [](QFileDialog&) { return QString(); };
    EXPECT_TRUE(Form->FileOpen1->Execute());
    // value(2) gives an empty string when there are too few lines, so a cleared editor fails the
    // check and does not crash the test.
    EXPECT_EQ(Form->EditorLines().value(2), "SELECT 氏名 FROM 社員");
}

TEST_F(FormLogTest, AFilesConnectionRecordIsShownWithoutItsPassword) {
    const QString path = WriteFile(
        "other.Log",
        QStringLiteral("[t0]Information>(本番DB) ConnectionString>Provider=MSDASQL;PWD=秘密;User ID=u\r\n"
                       "[t1]Information>No.1 End>x\r\n")
            .toUtf8());
    Form->OnChooseFile = [&](QFileDialog&) { return path; };
    // Triggers the Qt action, the way a click on the tool bar does, and does not call Execute
    // directly.
    Form->FileOpen1->Action()->trigger();
    const QStringList lines = Form->EditorLines();
    // The password entry disappears together with its semicolon, while the entries before and
    // after it keep their order.
    EXPECT_EQ(lines.value(0), "[t0]Information>(本番DB) ConnectionString>Provider=MSDASQL;User ID=u");
    // Searches the whole text, so the password may not turn up on another line either.
    EXPECT_FALSE(lines.join('\n').contains("秘密"));
}

TEST_F(FormLogTest, AFileThatCannotBeReadIsShownAsAnErrorAndLeavesTheEditor) {
    Form->AddLog("残る");
    const QString missing = QDir(FProgram.path()).filePath("ない.Log");
    Form->OnChooseFile = [&](QFileDialog&) { return missing; };
    // Called directly, Execute lets the error through to its caller and the handler is not
    // involved.
    EXPECT_THROW(Form->FileOpen1->Execute(), EFileStreamError);
    // From the tool bar the error reaches the application's error display.
    Form->FileOpen1->Action()->trigger();
    // Exactly one entry: the error thrown above was not displayed too. The check also guards the
    // front() that follows.
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_TRUE(Shown.front().contains("ない.Log")) << Shown.front().toStdString();
    // The failed opening must not clear the editor first, or the line added at the start would be
    // lost.
    EXPECT_EQ(Form->EditorLines(), QStringList{"残る"});
}

} // namespace
