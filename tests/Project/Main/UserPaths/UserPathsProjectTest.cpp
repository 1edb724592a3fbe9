// Project files through the real windows: a user saves a window with a table page, a floating
// SQL page and an SQL page with two tabs, parameters and a filter (with and without the data),
// and opens the file again into a new window through the frame; the connection of a project is
// reconciled with the settings file; files that are not projects, of another version, damaged or
// hostile leave the window as it was and say so.
#include "UserPathFixture.h"

#include "Platform/Core/ComponentStream.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/PageControl.h"
#include "Platform/Workbook/WorkbookWriter.h"
#include "Platform/Xml/XmlDocument.h"
#include "Project/Main/foundation/SaveDataSetUnit.h"
#include "Project/Main/foundation/StreamBackup.h"
#include "Project/Main/shell/ProjectUnit.h"
#include "Project/Main/workspace/ui/FilterListUnit.h"
#include "Project/Main/workspace/ui/FrameParam.h"
#include "tests/support/Screenshot.h"
#include "tests/support/Stress.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabBar>
#include <csignal>
#include <sys/resource.h>
#include <zlib.h>

namespace {

using namespace user_paths;

// Saves and opens go through the one file FFile: a test builds pages in FWindow, saves, may change
// the saved records with EditInfo or EditPage, and opens the file again in a new window or in the
// same one. The dialogs that the user would see are answered by hooks and by the scripted
// messages.
class ProjectUserPath : public UserPath {
protected:
    void SetUp() override {
        UserPath::SetUp();
        if (FSkipped || HasFatalFailure())
            return;
        // Every window the frame makes from now on connects through its connect dialog as a user
        // who confirms the preselected connection does.
        FFrame->SetMainFormFactory([this](TFormMdiMain& frame, bool isStart) {
            // Opening a project makes the window and connects it in one go, so the hooks must be
            // in place before the factory hands the window back to the frame.
            IMainForm* f = MakeFormMain(frame, isStart);
            if (auto* m = dynamic_cast<TFormMain*>(f))
                Prepare(*m);
            return f;
        });
        FWindow = ConnectWindow();
        ASSERT_TRUE(FWindow && FWindow->Connected());
        // Replaces the dialog hooks of the window that ConnectWindow made, so that its later saves
        // and opens use FFile as well.
        Prepare(*FWindow);
        // The name without its extension, 売上分析, is what the round trip expects as the project name
        // of the loaded window.
        FFile = FProgram.filePath(QStringLiteral("売上分析.ovp"));
    }
    // The hooks capture the fixture, so the window must not call them after the fixture is gone.
    // The connect hook also counts its calls and records what the dialog was preset with, for the
    // tests to compare.
    void Prepare(TFormMain& m) {
        m.ShowConnectDialog = [this](TFormConnect& dialog, TCustomConnectionMod*, bool) {
            ++FConnectDialogs;
            FDialogMode = dialog.ConnectionMode();
            FDialogFile = dialog.FileName();
            // A file connection's dialog comes preset by its caller; a database one preselects the
            // connection named in the settings.
            if (dialog.ConnectionMode() == TConnectionMode::cmDB) {
                // Only a database dialog is touched. Changing a file dialog here would destroy the
                // preset that the workbook test is there to check.
                dialog.SetPanelMode(TPanelMode::smDB);
                dialog.ListConnectNames(QString(), SettingInfo->IXMLSetting().System().ConnectedName());
            }
            return int(mrOk);
        };
        // FFile is read when the dialog is asked for, not when the hook is set, and the same name
        // answers both the save and the open command.
        m.OnChooseFile = [this](QString& ioFileName, const QString&, const QString&, const QString&, bool) {
            ioFileName = FFile;
            return true;
        };
    }

    // "プロジェクトを保存", answering "データも保存しますか？".
    void Save(TFormMain& w, bool withData) {
        // The answer is queued before the command runs, because the question comes up inside
        // Execute.
        ScriptedDialogs().ExpectMessage(withData ? mrYes : mrNo);
        w.ActSaveProject->Update();
        ASSERT_TRUE(w.ActSaveProject->Enabled());
        w.ActSaveProject->Execute();
        Settle();
    }
    // Opens the file as the recent-projects list does: a new window named after the file.
    TFormMain* OpenThroughFrame() {
        // The window count is taken first so that exactly one new window can be checked for. The
        // result is null when no new window carries the file name, which callers must assert.
        const size_t before = FFrame->MainForms().size();
        FFrame->OpenProject(FFile);
        Settle();
        // FWindow carries the same file name after a save and is left out by pointer. A window
        // still open from an earlier load would match too, so tests that load more than once close
        // the loaded window first.
        TFormMain* loaded = nullptr;
        for (IMainForm* f : FFrame->MainForms())
            if (auto* m = dynamic_cast<TFormMain*>(f); m && m != FWindow && m->ProjectFileName() == FFile)
                loaded = m;
        EXPECT_EQ(FFrame->MainForms().size(), before + 1);
        if (loaded) {
            loaded->resize(1100, 760);
            // Each page may still be running its own work after the load, so all of them are
            // waited for before a test reads rows.
            for (TFormDataSet* p : loaded->FormDataSetList())
                WaitIdle(p);
        }
        return loaded;
    }
    // The window's "プロジェクトを開く" with the file chosen.
    void OpenInWindow(TFormMain& w) {
        // The page list is read only after Execute, since the command closes the old pages and the
        // pointers to them are no longer valid.
        w.ActOpenProject->Update();
        ASSERT_TRUE(w.ActOpenProject->Enabled());
        w.ActOpenProject->Execute();
        Settle();
        for (TFormDataSet* p : w.FormDataSetList())
            WaitIdle(p);
    }

    // The three pages: a table page, a floating SQL page, and an SQL page with two tabs, a
    // parameter and the "?" option, which is the active tab.
    void MakeThreePages() {
        // The order of creation is the order in the file: 0 is the table page, 1 the floating
        // page, 2 the SQL page. A failed assertion returns only from here, so the caller must ask
        // HasFatalFailure.
        FTable = OpenTable(*FWindow, QStringLiteral("社員"));
        ASSERT_TRUE(FTable);
        // Switched on so that a loaded page has a state to bring back that can be told from a
        // filter list that is off.
        FTable->SideFilterList()->SetFilterActive(true);
        FFloating = NewSqlPage(*FWindow);
        ASSERT_TRUE(FFloating);
        ASSERT_TRUE(Select(*FFloating, QStringLiteral("SELECT 氏名 FROM 社員 ORDER BY 社員番号")));
        // The floating page stands before the SQL page in the list but has no tab in the window.
        // That makes the list position and the tab position of the active page differ.
        ASSERT_TRUE(FWindow->FloatPage(FFloating));
        Settle();
        FSql = NewSqlPage(*FWindow);
        ASSERT_TRUE(FSql);
        // The first tab is run with a statement of its own, then NewSQL adds the second, so the
        // page has two different texts and tab 1 is current.
        ASSERT_TRUE(Select(*FSql, QStringLiteral("SELECT 部署コード, 部署名 FROM 部署 ORDER BY 部署コード")));
        FSql->FrSql->NewSQL(QStringLiteral("二つ目"));
        Type(*FSql, QStringLiteral("SELECT * FROM 社員 WHERE 部署コード = :code"));
        // The run stops for the parameter, whose frame appears beside the editor.
        FSql->FrSql->ActSelectExecute->Update();
        // This first run only brings up the parameter frame; it reads no rows.
        FSql->FrSql->ActSelectExecute->Action()->trigger();
        WaitIdle(FSql);
        ASSERT_TRUE(ParamFrame(*FSql) && !ParamFrame(*FSql)->isHidden());
        // The user types the value into the frame's grid.
        TDataSetModel* m = ParamFrame(*FSql)->ParamModel;
        ASSERT_EQ(m->rowCount(), 1);
        // The code is entered as the Integer 2, with each column found by its field name. With the
        // type given, the second run has no question to ask.
        for (const auto& [field, text] :
             {std::pair{u"Type", QStringLiteral("Integer")}, std::pair{u"Value", QStringLiteral("2")}}) {
            int col = -1;
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->FieldAt(c) && m->FieldAt(c)->FieldName() == field)
                    col = c;
            ASSERT_GE(col, 0);
            ASSERT_TRUE(m->setData(m->index(0, col), text, Qt::EditRole));
        }
        // Ends the edit of the row, so that the run below and the later SaveToBytes do not meet a
        // record that is still being edited.
        ParamFrame(*FSql)->ParamCds.CheckBrowseMode();
        // The run again, now with the value.
        FSql->FrSql->ActSelectExecute->Update();
        FSql->FrSql->ActSelectExecute->Action()->trigger();
        WaitIdle(FSql);
        // Sets "@" off and "?" on, a pair that the round trip checks separately. It comes after
        // the run, so it changes what is saved and not the rows already read.
        FSql->FrSql->SetParamOptions(false, true);
        FWindow->SelectPage(FSql);
        Settle();
        // The round trip compares the active page after loading, so it has to be certain that this
        // one was active when saving.
        ASSERT_EQ(FWindow->ActivePage(), FSql);
    }
    static TFrameParam* ParamFrame(TFormDataSet& p) { return p.FrSql->SpliParam->findChild<TFrameParam*>(); }
    static QStringList Tabs(TFormDataSet& p) {
        // The editor's text is stored into the list first, otherwise the current tab could be read
        // as it was before the last typing.
        p.FrSql->SaveMemo();
        QStringList l;
        for (const auto& d : p.FrSql->SqlList())
            l << d->Name() + u'=' + d->Text();
        return l;
    }
    // One string per record with its cells joined by "|". NULL is written as <null> so that it
    // differs from empty text. A page without an open dataset gives an empty list, and the cursor
    // is left at the end.
    static QStringList Rows(TFormDataSet& p) {
        QStringList l;
        TDataSet* d = Ds(p);
        if (!d || !d->Active())
            return l;
        for (d->First(); !d->Eof(); d->Next()) {
            QStringList cells;
            for (int i = 0; i < d->Fields().Count(); ++i)
                cells << (d->Fields()[i]->IsNull() ? QStringLiteral("<null>") : d->Fields()[i]->AsString());
            l << cells.join(u'|');
        }
        return l;
    }

    // Rewrites entry name of the saved file with what edit makes of it.
    void RewriteEntry(const QString& name, const std::function<QByteArray(const QByteArray&)>& edit) {
        // Reads the whole container, then writes a new one under the same name with one entry
        // changed. The reading must be finished before SaveExecue, which replaces the file.
        TStreamBackup in;
        in.SetFileName(FFile);
        in.LoadExecue();
        TStreamBackup out;
        // The target exists, being the file just read, so the overwrite check is switched off.
        out.SetCheckOverWrite(false);
        out.SetFileName(FFile);
        for (const TFileInfo& e : in.DataList().FileInfo) {
            // The name sits in an array of fixed size, so its length is counted up to the first
            // zero, or to the end of the array when there is none.
            int n = 0;
            while (n < int(e.Name.size()) && e.Name[n])
                ++n;
            const QString entry = QString::fromUtf16(e.Name.data(), n);
            // Unused places of the directory and the INNERVALUES entry are not copied as entries
            // of their own.
            if (entry.isEmpty() || entry == u"INNERVALUES")
                continue;
            QByteArray bytes;
            in.GetStream(entry, bytes);
            // The name is compared without regard to case. If no entry matches, edit is never
            // called and the file is written back with its entries as they were, without any
            // failure.
            out.AddStream(entry, entry.compare(name, Qt::CaseInsensitive) == 0 ? edit(bytes) : bytes);
        }
        out.SaveExecue();
    }
    // Decodes the project record, lets the test change it and encodes it again, so the file stays
    // well formed and only the chosen fields are unusual.
    void EditInfo(const std::function<void(TSaveProjectInfo&)>& edit) {
        RewriteEntry(QStringLiteral("ProjectInfo"), [&](const QByteArray& b) {
            TSaveProjectInfo info;
            info.LoadFromBytes(b);
            edit(info);
            return info.SaveToBytes();
        });
    }
    void EditPage(int i, const std::function<void(TSaveDataSet&)>& edit) {
        // Pages are numbered from 0 in the order of the window's page list, so EditPage(0, ...)
        // changes the entry SaveData0.
        RewriteEntry(QStringLiteral("SaveData") + QString::number(i), [&](const QByteArray& b) {
            TSaveDataSet r;
            r.LoadFromBytes(b);
            edit(r);
            return r.SaveToBytes();
        });
    }

    TFormMain* FWindow = nullptr;
    TFormDataSet* FTable = nullptr;
    TFormDataSet* FFloating = nullptr;
    TFormDataSet* FSql = nullptr;
    QString FFile;
    int FConnectDialogs = 0;
    // The mode and the file name that the last connect dialog was opened with. They keep their
    // values until the next dialog, so a test that checks them resets them first.
    TConnectionMode FDialogMode = TConnectionMode::cmDB;
    QString FDialogFile;
};

// Adds nothing to the fixture; a class of its own gives these tests their own set of cases below.
class ProjectRoundTrip : public ProjectUserPath {};

TEST_P(ProjectRoundTrip, ThreePagesComeBackWithAndWithoutTheirData) {
    MakeThreePages();
    ASSERT_FALSE(HasFatalFailure());
    // All that is expected of the loaded window is recorded from the original one before the first
    // save, so both rounds are compared with the same values.
    const QStringList sqlTabs = Tabs(*FSql);
    const QStringList tableRows = Rows(*FTable);
    const QStringList sqlRows = Rows(*FSql);
    const QStringList floatingRows = Rows(*FFloating);
    ASSERT_EQ(sqlRows.size(), 1);
    ASSERT_EQ(tableRows.size(), 2);
    const QByteArray params = ParamFrame(*FSql)->ParamCds.SaveToBytes();
    QByteArray filters;
    {
        // The buffer lives in a block of its own so that it is closed before the bytes are
        // compared.
        QBuffer b(&filters);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(FTable->SideFilterList()->SaveToStream(b));
    }
    const int logCount = FWindow->ConnectionMod()->LogCount();
    const QStringList log = FWindow->ConnectionMod()->SqlLog();

    // The second round saves over the file that the first one wrote, so rows left in it from that
    // round would show up in the check without data.
    for (const bool withData : {true, false}) {
        SCOPED_TRACE(withData ? "with data" : "without data");
        Save(*FWindow, withData);
        ASSERT_TRUE(QFileInfo(FFile).isFile());
        EXPECT_EQ(FWindow->ProjectFileName(), FFile);
        ASSERT_GE(SettingInfo->IXMLSetting().System().Application().ProjectHistory().Count(), 1);
        EXPECT_EQ(SettingInfo->IXMLSetting().System().Application().ProjectHistory().Items(0), FFile);

        const int dialogsBefore = FConnectDialogs;
        TFormMain* w = OpenThroughFrame();
        ASSERT_TRUE(w);
        // Loading must ask for the connection exactly once, however many pages there are.
        EXPECT_EQ(FConnectDialogs, dialogsBefore + 1);
        EXPECT_TRUE(w->Connected());
        EXPECT_EQ(w->DatMod()->ProjectName(), QStringLiteral("売上分析"));
        EXPECT_EQ(w->ConnectionMod()->LogCount(), logCount);
        // The log is compared as one text, so it does not matter whether a statement of several
        // lines comes back as one entry or as several.
        EXPECT_EQ(w->ConnectionMod()->SqlLog().join(QStringLiteral("\r\n")),
                  log.join(QStringLiteral("\r\n")));
        const std::vector<TFormDataSet*> pages = w->FormDataSetList();
        ASSERT_EQ(pages.size(), 3u);
        TFormDataSet& table = *pages[0];
        TFormDataSet& floating = *pages[1];
        TFormDataSet& sql = *pages[2];
        EXPECT_EQ(table.Caption(), FTable->Caption());
        EXPECT_EQ(table.OriginalSelectMode(), TSelectMode::smTable);
        EXPECT_EQ(table.DBTableName(), QStringLiteral("社員"));
        EXPECT_EQ(table.CurrentDBTableIndex(), FTable->CurrentDBTableIndex());
        EXPECT_TRUE(table.SideFilterList()->FilterActive());
        QByteArray filtersBack;
        {
            QBuffer b(&filtersBack);
            b.open(QIODevice::WriteOnly);
            table.SideFilterList()->SaveToStream(b);
        }
        // Compared byte by byte, which covers every setting of the filter list without naming
        // them.
        EXPECT_EQ(filtersBack, filters);
        EXPECT_EQ(floating.Caption(), FFloating->Caption());
        EXPECT_EQ(sql.Caption(), FSql->Caption());
        EXPECT_EQ(sql.OriginalSelectMode(), TSelectMode::smSQL);
        EXPECT_EQ(Tabs(sql), sqlTabs);
        // Tabs count from 0, so 1 is the second tab, the one that was current when saving.
        EXPECT_EQ(sql.FrSql->CurrentSqlTab(), 1);
        EXPECT_EQ(sql.FrSql->Editor1->Text(), QStringLiteral("SELECT * FROM 社員 WHERE 部署コード = :code"));
        EXPECT_TRUE(sql.FrSql->QuestionMark());
        EXPECT_FALSE(sql.FrSql->AtHennkann());
        ASSERT_TRUE(ParamFrame(sql));
        EXPECT_FALSE(ParamFrame(sql)->isHidden());
        EXPECT_EQ(ParamFrame(sql)->ParamCds.SaveToBytes(), params);
        // The active page comes back by identity, though a floating page stood before it.
        EXPECT_EQ(w->ActivePage(), &sql);
        if (withData) {
            EXPECT_EQ(Rows(sql), sqlRows);
            EXPECT_EQ(Rows(table), tableRows);
            EXPECT_EQ(Rows(floating), floatingRows);
            ASSERT_TRUE(Model(sql));
            EXPECT_EQ(Model(sql)->rowCount(), 1);
        } else {
            // Without data the pages come back with no rows to show, while the statement, checked
            // below, is there in both rounds.
            EXPECT_TRUE(Rows(sql).isEmpty());
            EXPECT_TRUE(Rows(table).isEmpty());
        }
        EXPECT_EQ(sql.DsMod() ? sql.DsMod()->SQL() : QString(),
                  QStringLiteral("SELECT * FROM 社員 WHERE 部署コード = :code"));
        if (withData)
            SaveScreenshot(w, "project_loaded");
        // The one message is the question that Save answered; the list has not been cleared since,
        // so the load itself showed nothing.
        EXPECT_TRUE(ScriptedDialogs().Shown().size() == 1) << MessagesShown().join(u'|').toStdString();
        ScriptedDialogs().Clear();
        ScriptedDialogs().ExpectMessage(mrYes); // "終了してよろしいですか？"
        // The window must be gone before the next round, as it carries the same file name and
        // OpenThroughFrame could take it for the new one.
        w->close();
        Settle();
        ScriptedDialogs().Clear();
    }
}

// The window's own open command closes its pages and brings the project's back.
TEST_P(ProjectRoundTrip, TheWindowsOpenCommandReplacesItsPages) {
    TFormDataSet* p = NewSqlPage(*FWindow);
    ASSERT_TRUE(p);
    Type(*p, QStringLiteral("SELECT 1 AS 一"));
    Save(*FWindow, false);
    // This page is made after the save, so it is not in the file and must have disappeared after
    // the open.
    TFormDataSet* extra = NewSqlPage(*FWindow);
    Type(*extra, QStringLiteral("SELECT 2"));
    ASSERT_EQ(FWindow->FormDataSetList().size(), 2u);
    ScriptedDialogs().Clear();
    OpenInWindow(*FWindow);
    ASSERT_EQ(FWindow->FormDataSetList().size(), 1u);
    EXPECT_EQ(FWindow->FormDataSetList()[0]->FrSql->Editor1->Text(), QStringLiteral("SELECT 1 AS 一"));
    // Loading sets states on the window and its connection that would hamper later work if they
    // stayed on, so all three are checked to be off.
    EXPECT_FALSE(FWindow->ProjectLoading());
    EXPECT_FALSE(FWindow->ConnectionMod()->LoadingData());
    EXPECT_FALSE(FWindow->ConnectionMod()->ForceCancelConnect());
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(u'|').toStdString();
}

// A table page whose table moved in the table list is found again by its names; one whose table
// is gone becomes an SQL page with its SQL.
TEST_P(ProjectRoundTrip, TablePagesFollowTheirTableOrBecomeSqlPages) {
    TFormDataSet* staff = OpenTable(*FWindow, QStringLiteral("社員"));
    TFormDataSet* dept = OpenTable(*FWindow, QStringLiteral("部署"));
    ASSERT_TRUE(staff && dept);
    const int staffIndex = staff->CurrentDBTableIndex();
    const int deptIndex = dept->CurrentDBTableIndex();
    // The next step exchanges the index of one table for the other's, which would change nothing
    // if the two were equal.
    ASSERT_NE(staffIndex, deptIndex);
    Save(*FWindow, false);
    ScriptedDialogs().Clear();
    // As if the list had changed: the first page's stored index is the other table's.
    EditPage(0, [&](TSaveDataSet& r) { r.TableIndex = deptIndex; });
    // The table is renamed in all three fields, so neither the name nor the caption nor the
    // statement leads back to the table that still exists.
    EditPage(1, [&](TSaveDataSet& r) {
        r.TableName = QStringLiteral("消えた表");
        r.FormName = QStringLiteral("消えた表");
        r.CurrentSql = QStringLiteral("SELECT * FROM 消えた表");
    });
    TFormMain* w = OpenThroughFrame();
    ASSERT_TRUE(w);
    const std::vector<TFormDataSet*> pages = w->FormDataSetList();
    ASSERT_EQ(pages.size(), 2u);
    // The stored index pointed to 部署, yet the page must hold the index of 社員: the names decide,
    // not the number.
    EXPECT_EQ(pages[0]->CurrentDBTableIndex(), staffIndex);
    EXPECT_EQ(pages[0]->OriginalDBTableIndex(), staffIndex);
    EXPECT_EQ(pages[0]->OriginalSelectMode(), TSelectMode::smTable);
    EXPECT_EQ(pages[1]->OriginalSelectMode(), TSelectMode::smSQL);
    // A page turned into an SQL page has no place in the table list, which -1 stands for.
    EXPECT_EQ(pages[1]->CurrentDBTableIndex(), -1);
    ASSERT_TRUE(pages[1]->DsMod());
    EXPECT_EQ(pages[1]->DsMod()->SQL(), QStringLiteral("SELECT * FROM 消えた表"));
}

// A stored active page beyond the pages activates the first.
TEST_P(ProjectRoundTrip, AnActivePageBeyondThePagesShowsTheFirst) {
    NewSqlPage(*FWindow);
    NewSqlPage(*FWindow);
    Save(*FWindow, false);
    ScriptedDialogs().Clear();
    // With two pages the valid positions are 0 and 1, so 7 lies well outside.
    EditInfo([](TSaveProjectInfo& i) { i.FormDataSetActivePageIndex = 7; });
    TFormMain* w = OpenThroughFrame();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->FormDataSetList().size(), 2u);
    EXPECT_EQ(w->PageCont->currentIndex(), 0);
}

// Rows saved with the project come back as they were: every column type the result files carry,
// Japanese text, binary values and NULLs, compared value by value (binary values byte by byte).
TEST_P(ProjectRoundTrip, SavedRowsComeBackByteExact) {
    if (IsPostgres()) {
        Sql(QStringLiteral("CREATE TABLE 型 (id INTEGER PRIMARY KEY, t TEXT, c CHAR(5), r DOUBLE PRECISION, "
                           "b BYTEA, n NUMERIC(40,15), big BIGINT, f BOOLEAN, d DATE, ts TIMESTAMP, "
                           "tz TIMESTAMPTZ, u UUID)"));
        // The values sit at the edges of their types: the largest 64-bit integer, a number of 35
        // digits that no double can hold, a leap day and a time with microseconds.
        Sql(QStringLiteral("INSERT INTO 型 VALUES (1, '日本語の値', 'ab', 1.5e300, '\\x00ff10'::bytea, "
                           "12345678901234567890.123456789012345, 9223372036854775807, true, '2024-02-29', "
                           "'2024-02-29 23:59:59.123456', '2024-01-01 00:00:00.5+09', "
                           "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11')"));
        Sql(QStringLiteral(
            "INSERT INTO 型 VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "NULL)"));
        // Row 3 holds empty text and empty bytes where row 2 holds NULL, so a file that mixed up
        // the two would be noticed.
        Sql(QStringLiteral("INSERT INTO 型 VALUES (3, '', '', -0.0, ''::bytea, 0, -1, false, '0001-01-01', "
                           "'1999-12-31 00:00:00', '1970-01-01 00:00:00+00', "
                           "'00000000-0000-0000-0000-000000000000')"));
    } else {
        Sql(QStringLiteral("CREATE TABLE 型 (id INTEGER PRIMARY KEY, t TEXT, r REAL, b BLOB, n NUMERIC, "
                           "big INTEGER)"));
        Sql(QStringLiteral("INSERT INTO 型 VALUES (1, '日本語の値', 1.5e300, x'00FF10', 12345.678, "
                           "9223372036854775807)"));
        Sql(QStringLiteral("INSERT INTO 型 VALUES (2, NULL, NULL, NULL, NULL, NULL)"));
        Sql(QStringLiteral("INSERT INTO 型 VALUES (3, '', -0.0, x'', 0, -1)"));
    }
    TFormDataSet* p = NewSqlPage(*FWindow);
    ASSERT_TRUE(p);
    ASSERT_TRUE(Select(*p, QStringLiteral("SELECT * FROM 型 ORDER BY id")));
    // Like Rows, but every value is listed with its column name and binary fields are written in
    // hex, since turning their bytes into text could hide a difference.
    const auto exact = [](TFormDataSet& page) {
        QStringList l;
        TDataSet* d = Ds(page);
        if (!d || !d->Active())
            return l;
        for (d->First(); !d->Eof(); d->Next())
            for (int i = 0; i < d->Fields().Count(); ++i) {
                TField* f = d->Fields()[i];
                const TFieldType t = f->DataType();
                const bool binary = t == TFieldType::ftBlob || t == TFieldType::ftBytes ||
                                    t == TFieldType::ftVarBytes || t == TFieldType::ftGraphic;
                l << f->FieldName().toLower() + u'=' +
                         (f->IsNull() ? QStringLiteral("<null>")
                          : binary    ? QString::fromLatin1(f->AsBytes().toHex())
                                      : f->AsString());
            }
        return l;
    };
    const QStringList before = exact(*p);
    // Three rows of twelve columns make 36 on PostgreSQL, and three of six make 18 on SQLite. This
    // makes sure that the comparison is not between two short or empty lists.
    ASSERT_GE(before.size(), IsPostgres() ? 36 : 18);
    EXPECT_TRUE(before.contains(QStringLiteral("t=日本語の値")));
    // toHex writes lower case, so the bytes 00 FF 10 are looked for as 00ff10. The zero byte in
    // front would end the value early if it were handled as a C string.
    EXPECT_TRUE(before.contains(QStringLiteral("b=00ff10")));
    EXPECT_TRUE(before.contains(QStringLiteral("t=<null>")));
    Save(*FWindow, true);
    ScriptedDialogs().Clear();
    TFormMain* w = OpenThroughFrame();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->FormDataSetList().size(), 1u);
    EXPECT_EQ(exact(*w->FormDataSetList()[0]), before);
}

// A window on a workbook (the file engine of the ADO layer) saves its page with the rows; opening
// the project shows the connect dialog on the workbook panel with the workbook preset, and the
// rows come back.
TEST_P(ProjectRoundTrip, AWorkbookWindowComesBackOnItsWorkbook) {
    // A workbook connection runs synchronously whatever the mode, and needs no server.
    if (IsPostgres() || GetParam().Async)
        GTEST_SKIP() << "the workbook case runs once, with the synchronous SQLite case";
    const QString book = FProgram.filePath(QStringLiteral("売上帳.xlsx"));
    {
        // The block ends the writer's life before a window opens the file.
        TWorkbookWriter wb(book);
        const int s = wb.AddSheet(QStringLiteral("売上"));
        // The arguments after the sheet are the column and then the row: the two headings stand in
        // columns 0 and 1 of row 0, and the loop fills rows 1 to 3.
        wb.WriteText(s, 0, 0, QStringLiteral("ID"));
        wb.WriteText(s, 1, 0, QStringLiteral("品名"));
        for (int r = 1; r <= 3; ++r) {
            wb.WriteNumber(s, 0, r, r);
            wb.WriteText(s, 1, r, QStringLiteral("品%1").arg(r));
        }
        wb.Save();
    }
    FFrame->CreateNewMainForm();
    Settle();
    TFormMain* excel = nullptr;
    // The window just made is recognised as the one that has no connection yet; FWindow is already
    // connected.
    for (IMainForm* f : FFrame->MainForms())
        if (auto* m = dynamic_cast<TFormMain*>(f); m && m != FWindow && !m->ConnectionMod())
            excel = m;
    ASSERT_TRUE(excel);
    // This goes through the connect hook too, which leaves the preset workbook alone and confirms.
    ASSERT_TRUE(excel->ShowFormConnect(TConnectionMode::cmExcel, book, excel));
    Settle();
    ASSERT_TRUE(excel->Connected());
    TFormDataSet* p = NewSqlPage(*excel);
    ASSERT_TRUE(p);
    // The file engine names a worksheet by its name with a $ behind it.
    ASSERT_TRUE(Select(*p, QStringLiteral("SELECT * FROM [売上$] ORDER BY ID")));
    const QStringList rows = Rows(*p);
    ASSERT_EQ(rows.size(), 3);
    ScriptedDialogs().Clear();
    Save(*excel, true);
    ScriptedDialogs().Clear();
    // The first connect already recorded the workbook here. Without the reset the checks below
    // would pass even if opening the project showed no dialog at all.
    FDialogMode = TConnectionMode::cmDB;
    FDialogFile.clear();
    TFormMain* w = OpenThroughFrame();
    ASSERT_TRUE(w);
    EXPECT_EQ(FDialogMode, TConnectionMode::cmExcel);
    EXPECT_EQ(FDialogFile, book);
    EXPECT_TRUE(w->Connected());
    ASSERT_EQ(w->FormDataSetList().size(), 1u);
    EXPECT_EQ(Rows(*w->FormDataSetList()[0]), rows);
    EXPECT_EQ(Tabs(*w->FormDataSetList()[0]), Tabs(*p));
}

INSTANTIATE_TEST_SUITE_P(All, ProjectRoundTrip, ::testing::ValuesIn(UserCases()), UserCaseName);

// ---- the connection of a project and the settings file

class ProjectConnection : public ProjectUserPath {
protected:
    // The connection's element as text, to compare it before and after an import. Empty when the
    // settings have no connection of that name.
    QString SavedXml() {
        const TXMLConnectionType n = SettingInfo->GetConnectionXMLNode(ConnName, false);
        if (n.IsNull())
            return QString();
        QString text;
        QTextStream out(&text);
        n.DomElement().save(out, 1);
        return text;
    }
    // Reads the file itself, not the settings in memory, so a test can see whether anything was
    // written to disk. A file that cannot be opened gives empty bytes.
    QByteArray SettingsFile() {
        QFile f(SettingInfo->FileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_P(ProjectConnection, AnEqualConnectionAsksNothing) {
    NewSqlPage(*FWindow);
    Save(*FWindow, false);
    ScriptedDialogs().Clear();
    const QByteArray before = SettingsFile();
    ASSERT_TRUE(OpenThroughFrame());
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(u'|').toStdString();
    EXPECT_EQ(SettingInfo->IXMLSetting().System().ConnectedName(), ConnName);
    (void)before;
}

TEST_P(ProjectConnection, ADifferentConnectionIsReplacedOnlyWhenTheUserSaysYes) {
    NewSqlPage(*FWindow);
    Save(*FWindow, false);
    ScriptedDialogs().Clear();
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        // The project was saved with a double quote as this value. Setting a single quote before
        // each round makes the two differ again, which is needed for the question to appear.
        SettingInfo->GetConnectionXMLNode(ConnName, false).SetKakoi(QStringLiteral("'"));
        SettingInfo->SaveDocument();
        // Taken after SaveDocument, so a later difference comes from opening the project and not
        // from the change made here.
        const QByteArray before = SettingsFile();
        ScriptedDialogs().ExpectMessage(yes ? mrYes : mrNo);
        TFormMain* w = OpenThroughFrame();
        ASSERT_TRUE(w);
        ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
        EXPECT_EQ(ScriptedDialogs().Shown()[0].Text,
                  QStringLiteral("読み込まれたプロジェクトの設定は既存の接続設定と異なります。\r\n接続名: ") +
                      ConnName + QStringLiteral("\r\nプロジェクトの設定で既存の設定を上書きしますか？"));
        EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtWarning);
        const QString kakoi = SettingInfo->GetConnectionXMLNode(ConnName, false).Kakoi();
        if (yes) {
            // Yes brings back the project's value, in memory and on disk, and the name must still
            // be listed once: the entry is replaced, not added a second time.
            EXPECT_EQ(kakoi, QStringLiteral("\""));
            EXPECT_NE(SettingsFile(), before);
            EXPECT_EQ(SettingInfo->ConnectList().count(ConnName), 1);
        } else {
            EXPECT_EQ(kakoi, QStringLiteral("'"));
        }
        // The answer decides only about the settings; the window connects in both cases.
        EXPECT_TRUE(w->Connected());
        ScriptedDialogs().Clear();
        ScriptedDialogs().ExpectMessage(mrYes); // "終了してよろしいですか？"
        w->close();
        Settle();
        ScriptedDialogs().Clear();
    }
}

TEST_P(ProjectConnection, AMissingConnectionIsImportedAndListed) {
    NewSqlPage(*FWindow);
    Save(*FWindow, false);
    ScriptedDialogs().Clear();
    const QString saved = SavedXml();
    ASSERT_TRUE(SettingInfo->DeleteConnectionNode(ConnName));
    // The list of names is kept beside the document, so it is read again after the deletion. The
    // assertion makes sure that the connection is really missing before the project is opened.
    SettingInfo->GetConnectListFromXML();
    ASSERT_FALSE(SettingInfo->ConnectList().contains(ConnName));
    ScriptedDialogs().ExpectMessage(mrOk);
    TFormMain* w = OpenThroughFrame();
    ASSERT_TRUE(w);
    ASSERT_GE(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text,
              QStringLiteral("読み込まれたプロジェクトの設定は接続設定に存在しません。\r\n接続名: ") +
                  ConnName + QStringLiteral("\r\nプロジェクトの設定を接続設定にインポートします。"));
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtInformation);
    EXPECT_TRUE(SettingInfo->ConnectList().contains(ConnName));
    // The imported element must be the same text as the deleted one, so nothing of the connection
    // was lost on its way through the project file.
    EXPECT_EQ(SavedXml(), saved);
    EXPECT_TRUE(SettingsFile().contains(ConnName.toUtf8()));
    EXPECT_TRUE(w->Connected());
}

// A project may not bring an ODBC driver by library path, nor one this machine has not
// registered: it is refused before the settings file or the window changes.
TEST_P(ProjectConnection, AConnectionNamingAnUnregisteredOdbcDriverIsRefused) {
    TFormDataSet* kept = NewSqlPage(*FWindow);
    Type(*kept, QStringLiteral("SELECT 'kept'"));
    Save(*FWindow, false);
    ScriptedDialogs().Clear();
    // A plain path, a path in braces, and a mere name that is not registered: all three must end
    // in the same message.
    for (const char* driver : {"/tmp/evil/libpwn.so", "{/usr/lib/x.so}", "Not Registered Driver 9"}) {
        SCOPED_TRACE(driver);
        // The element's connection parameters: an ODBC driver named by path.
        EditInfo([&](TSaveProjectInfo& i) {
            // The project record carries the connection element as text, so it is parsed, changed
            // and written back. Later rounds start from the element changed before, which does no
            // harm because the same fields are set again.
            TXmlDocument d = TXmlDocument::LoadFromBytes(i.ConnetionNodeXML.toUtf8());
            const TXMLConnectionType node(d.DocumentElement());
            node.SetConnectionName(QStringLiteral("よそ"));
            node.SetConnectionType(QStringLiteral("UniDAC"));
            TUnidacConnectionMod::SetConnectionNode(
                node,
                Lines({"ProviderName=ODBC", QStringLiteral("Server=DRIVER=%1;Database=x").arg(driver)}));
            i.ConnetionNodeXML = QString::fromUtf8(d.SaveToBytes());
            // The record names the connection a second time beside the element, and the two are
            // kept the same.
            i.ConnectionName = QStringLiteral("よそ");
        });
        const QByteArray before = SettingsFile();
        ScriptedDialogs().ExpectMessage(mrOk);
        OpenInWindow(*FWindow);
        ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
        EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
        EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.startsWith(
            QStringLiteral("プロジェクトの接続設定は使用できません。")))
            << ScriptedDialogs().Shown()[0].Text.toStdString();
        // The refusal must come before any import, so the file is compared byte for byte and the
        // foreign name must not be listed.
        EXPECT_EQ(SettingsFile(), before);
        EXPECT_FALSE(SettingInfo->ConnectList().contains(QStringLiteral("よそ")));
        ASSERT_EQ(FWindow->FormDataSetList().size(), 1u);
        // The same pointer, not just an equal page, shows that the window's page was never closed
        // and made again.
        EXPECT_EQ(FWindow->FormDataSetList()[0], kept);
        ScriptedDialogs().Clear();
    }
}

// These tests are about the settings file and not the engine, so the first of the common cases is
// enough.
INSTANTIATE_TEST_SUITE_P(SQLite, ProjectConnection,
                         ::testing::ValuesIn(std::vector<TUserCase>{UserCases()[0]}), UserCaseName);

// ---- files that are not, or no longer, projects

class ProjectHostile : public ProjectUserPath {
protected:
    // The window is as it was: its one page and its text.
    void ExpectUntouched(TFormDataSet* kept) {
        // Comparing the pointer before the text matters, since kept may only be used while it is
        // still the window's page. The text must be the one that KeptPage types.
        ASSERT_EQ(FWindow->FormDataSetList().size(), 1u);
        EXPECT_EQ(FWindow->FormDataSetList()[0], kept);
        EXPECT_EQ(kept->FrSql->Editor1->Text(), QStringLiteral("SELECT 'kept'"));
        EXPECT_FALSE(FWindow->ProjectLoading());
        EXPECT_FALSE(FWindow->PageCont->isHidden());
    }
    TFormDataSet* KeptPage() {
        TFormDataSet* kept = NewSqlPage(*FWindow);
        Type(*kept, QStringLiteral("SELECT 'kept'"));
        return kept;
    }
    static void WriteBytes(const QString& file, const QByteArray& bytes) {
        // Truncate removes what an earlier call left in the file; the destructor of f closes it,
        // so the bytes are on disk when the function returns.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray ReadBytes(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_P(ProjectHostile, AnotherVersionIsRefusedBeforeAnyPageCloses) {
    TFormDataSet* kept = KeptPage();
    Save(*FWindow, false);
    ScriptedDialogs().Clear();
    for (const int version : {2, 0, -1}) {
        // Each round rewrites the version in the file saved once above; all else in it stays
        // loadable, so the version alone causes the refusal.
        EditInfo([version](TSaveProjectInfo& i) { i.ProjectFileVersion = version; });
        ScriptedDialogs().ExpectMessage(mrOk);
        // Called directly with the file name, so no file dialog and no new window are involved and
        // the kept page is at stake.
        FWindow->LoadProjectFile(FFile);
        Settle();
        ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
        EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, QStringLiteral("ファイルの形式が異なります。"));
        EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
        ExpectUntouched(kept);
        ScriptedDialogs().Clear();
    }
}

// A file cut short never loads part of itself and never closes a page: cut at every byte of its
// entries, and at every 61st byte of its directory.
TEST_P(ProjectHostile, AProjectTruncatedAtEveryByteIsRefused) {
    TFormDataSet* kept = KeptPage();
    Save(*FWindow, true);
    ScriptedDialogs().Clear();
    const QByteArray whole = ReadBytes(FFile);
    // The entries begin at DataOffset, so the file must be longer than that or the loop would cut
    // only the directory.
    ASSERT_GT(whole.size(), TStreamBackup::DataOffset);
    const QString cut = FProgram.filePath(QStringLiteral("cut.ovp"));
    int refused = 0;
    // Starts with an empty file and goes on at 61, 122 and so forth, then byte by byte once
    // DataOffset is reached. The complete file is never tried, as n stays below its size.
    for (qsizetype n = 0; n < whole.size(); n += n < TStreamBackup::DataOffset ? 61 : 1) {
        WriteBytes(cut, whole.left(n));
        ScriptedDialogs().ExpectMessage(mrOk);
        FWindow->LoadProjectFile(cut);
        // A cut counts as refused only when exactly one message came and it was the one about the
        // format; anything else is reported with its position.
        if (ScriptedDialogs().Shown().size() == 1 &&
            ScriptedDialogs().Shown()[0].Text == QStringLiteral("ファイルの形式が異なります。"))
            ++refused;
        else
            ADD_FAILURE() << "cut at " << n << ": " << MessagesShown().join(u'|').toStdString();
        ScriptedDialogs().Clear();
        // Stops at the first bad cut, since the rest could add a failure for each of the remaining
        // bytes.
        if (HasFailure())
            break;
    }
    Settle();
    // Guards against a loop that ended early or had hardly anything to cut.
    EXPECT_GT(refused, 100);
    ExpectUntouched(kept);
}

// Counts of 2^31 in the records end quickly: no more pages or tabs are looked for than the
// container can hold.
TEST_P(ProjectHostile, HugeCountsAreBoundedByWhatTheContainerHolds) {
    TFormDataSet* p = NewSqlPage(*FWindow);
    Type(*p, QStringLiteral("SELECT 1"));
    Save(*FWindow, false);
    ScriptedDialogs().Clear();
    // 0x7FFFFFFF is the largest 32-bit signed number, so adding even one to it overflows. The file
    // really holds one page with one tab, and that is all that may come back.
    EditInfo([](TSaveProjectInfo& i) {
        i.FormDataSetCount = 0x7FFFFFFF;
        i.FormDataSetActivePageIndex = 0x7FFFFFFF;
        i.LogCount = 0x7FFFFFFF;
    });
    // The page's record gets the same treatment, including the current tab and the table index,
    // which point far beyond what exists.
    EditPage(0, [](TSaveDataSet& r) {
        r.SqlTabCount = 0x7FFFFFFF;
        r.CurrentSqlTab = 0x7FFFFFFF;
        r.TableIndex = 0x7FFFFFFF;
    });
    TFormMain* w = OpenThroughFrame();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->FormDataSetList().size(), 1u);
    EXPECT_EQ(w->FormDataSetList()[0]->FrSql->Editor1->Text(), QStringLiteral("SELECT 1"));
}

// A page whose nested container of SQL tabs inflates past what a tab may hold is reported, the
// other pages load, and nothing near the bomb's size is allocated.
TEST_P(ProjectHostile, ANestedContainerBombIsReportedAndSkipped) {
    // The first page is the one whose tabs are replaced below; the second, with SELECT 2, has to
    // load in spite of it.
    NewSqlPage(*FWindow);
    TFormDataSet* p = NewSqlPage(*FWindow);
    Type(*p, QStringLiteral("SELECT 2"));
    Save(*FWindow, false);
    ScriptedDialogs().Clear();
    // 256 MB of zeros, deflated in pieces: four times what a tab may hold.
    QByteArray bomb;
    {
        // The zeroed structure leaves the allocator fields null, which tells zlib to use its own.
        z_stream z{};
        ASSERT_EQ(deflateInit(&z, 9), Z_OK);
        const QByteArray zeros(1 << 20, '\0');
        QByteArray out(1 << 16, '\0');
        // One block of 1 MiB is fed 256 times, so the input never needs 256 MiB of memory. Only
        // the last round passes Z_FINISH, which closes the stream.
        for (int i = 0; i < 256; ++i) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
            z.avail_in = uInt(zeros.size());
            const int flush = i == 255 ? Z_FINISH : Z_NO_FLUSH;
            // A full output buffer means that deflate may have more to give for the same input, so
            // it is called again until some room is left. Each time only the bytes actually
            // written are appended.
            do {
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = uInt(out.size());
                deflate(&z, flush);
                bomb.append(out.constData(), out.size() - qsizetype(z.avail_out));
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
    }
    // A container with one entry of that block, written by hand: the directory names it at level 3.
    QByteArray inner(TStreamBackup::DataOffset, '\0');
    // The signature takes the first 13 bytes of the directory; what is not set below stays zero.
    inner.replace(0, 13, "BackupStreams");
    // Writes the lowest byte first whatever the machine's own order: 3 becomes 03 00 00 00.
    const auto put32 = [&inner](int at, qint32 v) {
        for (int i = 0; i < 4; ++i)
            inner[at + i] = char((quint32(v) >> (8 * i)) & 0xFF);
    };
    // The three numbers of the first entry follow each other: the packed size at 17, the place of
    // the data at 21 and the level at 25.
    put32(17, qint32(bomb.size()));
    put32(21, TStreamBackup::DataOffset);
    put32(25, 3);
    const QString name = QStringLiteral("SAVESQLDATA0");
    // The name starts at 29 with two bytes for each character, the low one first: S at 29, 0 at
    // 30, A at 31. The high byte can be zero throughout because the name is plain ASCII.
    for (int i = 0; i < name.size(); ++i) {
        inner[29 + 2 * i] = char(name[i].unicode());
        inner[30 + 2 * i] = 0;
    }
    // The directory is exactly DataOffset bytes long, so the appended block begins where the entry
    // says.
    inner.append(bomb);
    EditPage(0, [&](TSaveDataSet& r) {
        r.FrSqlData = inner;
        r.SqlTabCount = 1;
    });
    ScriptedDialogs().ExpectMessage(mrOk);
    TFormMain* w = OpenThroughFrame();
    ASSERT_TRUE(w);
    // One message for the one bad page; the second page adds none.
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.contains(QStringLiteral("ファイルの形式が異なります。")));
    ASSERT_EQ(w->FormDataSetList().size(), 2u);
    // The page itself is still made, in its place, only without tabs, so the page after it keeps
    // position 1.
    EXPECT_TRUE(w->FormDataSetList()[0]->FrSql->SqlList().empty());
    EXPECT_EQ(w->FormDataSetList()[1]->FrSql->Editor1->Text(), QStringLiteral("SELECT 2"));
}

// A window with more pages than a project holds fails the save with the limit and leaves the old
// file as it was.
TEST_P(ProjectHostile, TooManyPagesFailTheSaveAndKeepTheOldFile) {
    // Some ninety pages are made: the stress run's case.
    if (!StressRun())
        GTEST_SKIP() << "runs with ORVANTA_STRESS=1 (the stress label)";
    NewSqlPage(*FWindow);
    Save(*FWindow, false);
    ScriptedDialogs().Clear();
    const QByteArray old = ReadBytes(FFile);
    // The project object is made only to ask for the limit, so the test follows the limit when it
    // changes within the range asserted below.
    const int limit = TProject(*FWindow).MaxPageCount();
    ASSERT_GT(limit, 10);
    ASSERT_LT(limit, 98);
    // Runs while the count is at most the limit and so ends with one page too many; the page saved
    // above is already counted.
    while (int(FWindow->FormDataSetList().size()) <= limit)
        FWindow->ADDDataSetForm(QString(), QString(), QString(), true, TSelectMode::smSQL, true);
    Settle();
    // Two messages come in this order: the question whether to save the data, answered No, and
    // then the error.
    ScriptedDialogs().ExpectMessage(mrNo);
    ScriptedDialogs().ExpectMessage(mrOk);
    FWindow->ActSaveProject->Update();
    FWindow->ActSaveProject->Execute();
    Settle();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 2u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[1].Text.contains(QString::number(limit)))
        << ScriptedDialogs().Shown()[1].Text.toStdString();
    EXPECT_EQ(ScriptedDialogs().Shown()[1].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(ReadBytes(FFile), old);
}

// A save that cannot be written says so and keeps the old file.
TEST_P(ProjectHostile, AFailedSaveKeepsTheOldFile) {
    NewSqlPage(*FWindow);
    Save(*FWindow, false);
    ScriptedDialogs().Clear();
    const QByteArray old = ReadBytes(FFile);
    // With a second page a successful save would write other bytes than the first one, so an
    // unchanged file proves that the old one was kept.
    NewSqlPage(*FWindow);
    // A disk that is full before the new file is whole: no file may grow past a few bytes.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Because it is
    // ignored, the write fails with an error instead, as it would on a full disk.
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    rlimit full = oldLimit;
    // Only the soft limit is lowered, to 4096 bytes; the hard one stays, so the old value can be
    // set again without special rights.
    full.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &full);
    // The limit holds for the whole process, so it must be lifted even when an assertion leaves
    // the test early. It is lifted before the signal handler returns, so no write in between can
    // end the process.
    const auto restore = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldSignal);
    });
    // The data question is still asked as usual; the failure shows up afterwards, as the second
    // message.
    ScriptedDialogs().ExpectMessage(mrNo);
    ScriptedDialogs().ExpectMessage(mrOk);
    FWindow->ActSaveProject->Update();
    FWindow->ActSaveProject->Execute();
    Settle();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 2u);
    EXPECT_EQ(ScriptedDialogs().Shown()[1].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(ReadBytes(FFile), old);
}

INSTANTIATE_TEST_SUITE_P(SQLite, ProjectHostile, ::testing::ValuesIn(std::vector<TUserCase>{UserCases()[0]}),
                         UserCaseName);

} // namespace
