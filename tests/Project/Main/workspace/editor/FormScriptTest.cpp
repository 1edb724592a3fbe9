// The script window on its own: its commands' availability, opening files in a chosen or detected
// encoding (with the second reading in the default encoding), dropped files, saving, formatting,
// and a connection that cannot run scripts.
#include "Project/Main/workspace/editor/ScriptUnit.h"

#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/workspace/SqlSlice.h"
#include "Project/Main/workspace/editor/SqlData.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/SqliteTestConnection.h"
#include "tests/support/TestDatMod.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// A failed ASSERT leaves this helper and not the test. The file is closed, with its bytes written,
// at the end of the function.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the script window over a holder whose connection a test can set or leave out. The holder
// is declared before the window and therefore outlives it.
class FormScriptTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override { Form = std::make_unique<TFormScript>(nullptr, nullptr, &Holder); }
    void TearDown() override {
        // The window may own a data module standing on the test connection, so it goes before the
        // connection is stopped.
        Form.reset();
        Db.Stop();
    }
    // The flag is worked out by Update, so it is refreshed on each call. Without that, a change of
    // text or connection would not be seen.
    bool Enabled(TAction* a) {
        a->Update();
        return a->Enabled();
    }
    // Files dropped on the main editor as the window system hands them over.
    void Drop(const QStringList& files) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        // The editor is a scroll area, and its viewport is the widget that receives drag and drop
        // events.
        QWidget* target = Form->Editor1->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // A real drop follows just when the entering drag was accepted, so the helper insists on
        // that before it sends one.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns after the event has been handled, so the files have been dealt with
        // when Drop returns, and the local mime data lives long enough.
        QCoreApplication::sendEvent(target, &drop);
    }

    QTemporaryDir Dir;
    TTestDatMod Holder;
    TSqliteTestConnection Db;
    std::unique_ptr<TFormScript> Form;
};

TEST_F(FormScriptTest, TheRunNeedsAConnectedConnectionAndText) {
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("スクリプト"));
    EXPECT_EQ(Form->ActSQLExecute->Caption(), QStringLiteral("スクリプト実行"));
    Form->Editor1->SetText(QStringLiteral("SELECT 1;"));
    EXPECT_FALSE(Enabled(Form->ActSQLExecute)) << "no connection";
    Db.Start(QStringLiteral("スクリプト接続"));
    // The holder gets a plain pointer and the connection stays owned by Db.
    Holder.Conn = Db.Conn.get();
    EXPECT_TRUE(Enabled(Form->ActSQLExecute));
    Form->Editor1->SetText(QString());
    EXPECT_FALSE(Enabled(Form->ActSQLExecute)) << "an empty editor";
    Form->Editor1->SetText(QStringLiteral("SELECT 1;"));
    // The holder still has its connection here. It is the closed state that must disable the run.
    Db.Conn->Close();
    EXPECT_FALSE(Enabled(Form->ActSQLExecute)) << "a closed connection";
}

TEST_F(FormScriptTest, TheFileCommandsAndTheFormatterFollowTheTextAndTheDocument) {
    EXPECT_FALSE(Enabled(Form->ActSQLSlice));
    EXPECT_FALSE(Enabled(Form->ActSaveFileAs));
    EXPECT_FALSE(Enabled(Form->ActFileSave));
    EXPECT_TRUE(Enabled(Form->ActOpenFile));
    Form->Editor1->SetText(QStringLiteral("select a, b from t where x = 1"));
    EXPECT_TRUE(Enabled(Form->ActSQLSlice));
    EXPECT_TRUE(Enabled(Form->ActSaveFileAs));
    EXPECT_FALSE(Enabled(Form->ActFileSave)) << "never saved";
    EXPECT_EQ(Form->ActFileSave->ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_S));

    const QString path = Dir.filePath(QStringLiteral("保存.sql"));
    // Stands in for the save dialog. The name arrives empty because the document has no file yet;
    // the handler fills in name and encoding and returns true to accept.
    Form->OnChooseSaveFile = [&](QString& name, TEncoding& encoding) {
        EXPECT_TRUE(name.isEmpty());
        name = path;
        encoding = TEncoding::UTF8();
        return true;
    };
    ASSERT_TRUE(Form->ActSaveFileAs->Execute());
    // The file starts with the three-byte UTF-8 mark. The later reading skips it with mid(3)
    // before it compares the text.
    EXPECT_TRUE(ReadBytes(path).startsWith("\xEF\xBB\xBF"
                                           "select a, b"));
    EXPECT_TRUE(Form->SqlData()->Saved());
    EXPECT_EQ(Form->SqlData()->FileName(), path);
    // The document's name is the file name without folder and suffix.
    EXPECT_EQ(Form->SqlData()->Name(), QStringLiteral("保存"));
    EXPECT_EQ(Form->SqlData()->Encoding(), TEncoding::UTF8());
    EXPECT_TRUE(Enabled(Form->ActFileSave));

    ASSERT_TRUE(Form->ActSQLSlice->Execute());
    QStringList expected;
    // The expected lines come from the same formatter that the program uses, so this checks that
    // the window passes the text through it, not how the formatter lays out SQL.
    SQLSliceStrings({QStringLiteral("select a, b from t where x = 1")}, expected);
    // The split accepts both kinds of line end, so the check does not depend on the one the editor
    // uses.
    EXPECT_EQ(Form->Editor1->Text().split(QRegularExpression(QStringLiteral("\r?\n"))), expected);
    EXPECT_FALSE(Form->Editor1->isUndoAvailable()) << "formatting clears the undo history";
    EXPECT_EQ(Form->Editor1->CaretPos(), QPoint(0, 0));
    // With a file name known, saving writes to the same path and uses the encoding chosen before,
    // mark included.
    ASSERT_TRUE(Form->ActFileSave->Execute());
    const QString saved = QString::fromUtf8(ReadBytes(path).mid(3));
    EXPECT_EQ(saved, Form->Editor1->Text());
}

TEST_F(FormScriptTest, AWrongChosenEncodingIsReadAgainInTheDefaultOne) {
    const QString path = Dir.filePath(QStringLiteral("u.sql"));
    // UTF-8 without a mark, so nothing in the file announces its encoding.
    WriteBytes(path, QStringLiteral("SELECT '東京';\r\n").toUtf8());
    Form->OnChooseOpenFiles = [&](QStringList& files, TEncoding& encoding) {
        files = {path};
        // ASCII cannot represent the two Japanese characters, so the first reading fails and the
        // second one, in the default encoding, supplies the text.
        encoding = TEncoding::ASCII();
        return true;
    };
    ASSERT_TRUE(Form->ActOpenFile->Execute());
    EXPECT_EQ(Form->Editor1->Text(), QStringLiteral("SELECT '東京';\r\n"));
    // The document keeps the encoding that worked and not the one chosen, so a later save does not
    // go back to ASCII.
    EXPECT_EQ(Form->SqlData()->Encoding(), TEncoding::ANSI());
    EXPECT_EQ(Form->SqlData()->FileName(), path);
    EXPECT_TRUE(Form->SqlData()->Saved());
}

TEST_F(FormScriptTest, WithoutAChosenEncodingTheFilesOwnIsDetected) {
    const QString path = Dir.filePath(QStringLiteral("w.sql"));
    // The little-endian UTF-16 mark. The text behind it is copied as two bytes per unit: 12 units
    // give 24 bytes, 26 with the mark. utf16() uses the machine's byte order, so the test relies
    // on a little-endian machine.
    QByteArray bytes("\xFF\xFE", 2);
    const QString text = QStringLiteral("SELECT '大阪';");
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    WriteBytes(path, bytes);
    Form->OnChooseOpenFiles = [&](QStringList& files, TEncoding& encoding) {
        files = {path};
        // An empty encoding means that none was chosen, which makes the window look at the file
        // itself.
        encoding = TEncoding();
        return true;
    };
    ASSERT_TRUE(Form->ActOpenFile->Execute());
    EXPECT_EQ(Form->Editor1->Text(), text);
    EXPECT_EQ(Form->SqlData()->Encoding(), TEncoding::Unicode());
}

TEST_F(FormScriptTest, DroppedFilesLoadInTurnAndAFileThatFailsIsSkipped) {
    const QString a = Dir.filePath(QStringLiteral("a.sql")), b = Dir.filePath(QStringLiteral("b.sql"));
    const QString bad = Dir.filePath(QStringLiteral("bad.sql"));
    WriteBytes(a, "SELECT 1;");
    WriteBytes(b, QStringLiteral("SELECT '二';").toUtf8());
    // Not valid UTF-8: C3 must be followed by a continuation byte, and 28 is not one.
    WriteBytes(bad, QByteArray("\xC3\x28\xFF", 3));
    // Each file replaces the one before, so the last of the drop remains, with its own name.
    Drop({a, b});
    EXPECT_EQ(Form->Editor1->Text(), QStringLiteral("SELECT '二';"));
    EXPECT_EQ(Form->SqlData()->FileName(), b);
    // The editor showed b before this drop. Finding a afterwards proves that a was loaded and that
    // the two failures behind it changed neither the text nor the file name.
    Drop({a, bad, Dir.filePath(QStringLiteral("missing.sql"))});
    EXPECT_EQ(Form->Editor1->Text(), QStringLiteral("SELECT 1;"));
    EXPECT_EQ(Form->SqlData()->FileName(), a);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << "a dropped file that fails is skipped silently";
}

TEST_F(FormScriptTest, AConnectionThatCannotRunScriptsSaysSo) {
    TAdoConnectionMod ado;
    // The module's start and end steps are called by hand: this one after construction, and
    // BeforeDestruction before the object goes.
    ado.AfterConstruction();
    ASSERT_FALSE(ado.SupportScript());
    Holder.Conn = &ado;
    Form->Editor1->SetText(QStringLiteral("SELECT 1;\nSELECT 2;\n"));
    ScriptedDialogs().ExpectMessage(mrOk);
    Form->SQLExecute();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, QStringLiteral("この接続ではスクリプトを実行できません。"));
    EXPECT_EQ(Form->DsMod(), nullptr) << "no module is made for a run that cannot happen";
    EXPECT_EQ(Form->ResultCount(), 0);

    // The module of such a connection refuses a script run with the same words, not in silence.
    std::unique_ptr<TCustomDsMod> mod(static_cast<TCustomDsMod*>(ado.MakeDatsetMod(nullptr, 0)));
    bool called = false;
    mod->SetScript(QStringLiteral("SELECT 1;"));
    try {
        mod->ExecuteScript([&](TScriptResultList&) { called = true; });
        // Marks the failure without leaving the test, so the clean-up below still runs.
        ADD_FAILURE() << "the run was not refused";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("この接続ではスクリプトを実行できません。"));
    }
    // The refusal has to come before the callback, or a caller would take the run as finished.
    EXPECT_FALSE(called);
    mod->BeforeDestruction();
    mod.reset();
    // The holder outlives the local connection module, so its pointer is cleared before that
    // module is gone.
    Holder.Conn = nullptr;
    ado.BeforeDestruction();
}

TEST_F(FormScriptTest, AModuleOfItsOwnGoesBeforeTheConnectionModuleItStandsOn) {
    Db.Start(QStringLiteral("スクリプト接続"));
    Holder.Conn = Db.Conn.get();
    Form->Editor1->SetText(QStringLiteral("CREATE TABLE t (id INTEGER);\nSELECT count(*) FROM t;\n"));
    ScriptedDialogs().ExpectMessage(mrOk);
    ASSERT_TRUE(Form->ActSQLExecute->Execute());
    ASSERT_NE(Form->DsMod(), nullptr);
    EXPECT_EQ(Form->DsMod()->ConnectionMod(), Db.Conn.get());
    // A statement without rows, such as CREATE TABLE, gets a result of its own too, so two
    // statements give two.
    ASSERT_EQ(Form->ResultCount(), 2);
    // Index 1 is the SELECT, whose rows give the grid a data set to let go of later.
    Form->ShowResultTab(1);
    ASSERT_NE(Form->GridModel()->DataSet(), nullptr);
    // A QPointer turns null when its object is destroyed, so the module can be checked safely
    // after the window has freed it.
    QPointer<TCustomDsMod> made = Form->DsMod();
    // Tells the window that its connection is going. The module, the results and the grid's data
    // set must all be gone when this returns.
    Form->OffConnect(*Db.Conn);
    EXPECT_TRUE(made.isNull()) << "the window's module was not freed";
    EXPECT_EQ(Form->DsMod(), nullptr);
    EXPECT_EQ(Form->ResultCount(), 0);
    EXPECT_EQ(Form->GridModel()->DataSet(), nullptr);
    // The next run makes a module on whatever connection the holder has then.
    ScriptedDialogs().ExpectMessage(mrOk);
    Form->Editor1->SetText(QStringLiteral("SELECT 1;\n"));
    ASSERT_TRUE(Form->ActSQLExecute->Execute());
    ASSERT_NE(Form->DsMod(), nullptr);
    EXPECT_EQ(Form->ResultCount(), 1);
}

TEST_F(FormScriptTest, ResultTabsComeInPagesWithTheirStatementsNumber) {
    TScriptResultTabs tabs;
    // Two full pages and a last one with 5 tabs.
    const int n = 2 * TScriptResultTabs::ResultTabPage + 5;
    std::vector<QString> errors(static_cast<size_t>(n));
    // The failed statement is the second on the second page, so its tab is at position 1 there.
    errors[size_t(TScriptResultTabs::ResultTabPage + 1)] = QStringLiteral("失敗");
    std::vector<int> shown;
    // Connected before the results are set, so that the selection of the first tab is recorded as
    // well.
    QObject::connect(&tabs, &TScriptResultTabs::CurrentChanged, [&](int i) { shown.push_back(i); });
    tabs.SetResults(n, errors);
    EXPECT_EQ(tabs.Bar->count(), TScriptResultTabs::ResultTabPage);
    EXPECT_EQ(tabs.CurrentIndex(), 0);
    EXPECT_FALSE(tabs.BtnPrior->isEnabled());
    tabs.NextPage();
    // A tab shows the statement's number in the whole run, counted from 0, and not its place on
    // the page.
    EXPECT_EQ(tabs.Bar->tabText(1), QString::number(TScriptResultTabs::ResultTabPage + 1));
    EXPECT_TRUE(tabs.Marked(TScriptResultTabs::ResultTabPage + 1));
    EXPECT_EQ(tabs.Bar->tabToolTip(1), QStringLiteral("失敗"));
    // Choosing an index on another page turns to that page: n - 1 is the last of the 5 tabs on the
    // third.
    tabs.SetCurrentIndex(n - 1);
    EXPECT_EQ(tabs.Bar->count(), 5);
    EXPECT_EQ(tabs.Bar->tabText(tabs.Bar->currentIndex()), QString::number(n - 1));
    EXPECT_FALSE(tabs.BtnNext->isEnabled());
    // One signal for each change: the first result, the first tab of the page turned to, and the
    // index set directly.
    EXPECT_EQ(shown, (std::vector<int>{0, TScriptResultTabs::ResultTabPage, n - 1}));
    tabs.SetResults(0, {});
    EXPECT_EQ(tabs.Bar->count(), 0);
    // Without results there is no current tab, and -1 stands for that.
    EXPECT_EQ(tabs.CurrentIndex(), -1);
}

} // namespace
