// The schema as a user meets it: connecting fetches it behind the wait dialog, whose cancel leaves
// no cache behind, so the next connect asks the server again; the field list shows a table's
// columns once each and in the plain colours; and an SQL file opened with "自動判定" is saved in
// the form it was read in.
#include "UserPathFixture.h"

#include "Platform/Core/MainThread.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Text/Encoding.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/ui/ThreadWaitDlg.h"
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/schema/TableListUnit.h"
#include "tests/support/Screenshot.h"

#include <QFile>
#include <QFileInfo>
#include <QMenu>

namespace {

using namespace user_paths;

// The wait dialog as the application installs it, with the user's hand on its Cancel button: when
// CancelAtRow is set, the button is pressed while the fetch imports that row of the table list
// (CancelInColumns false) or of the column list.
class UserPathSchema : public UserPath {
protected:
    void SetUp() override {
        UserPath::SetUp();
        if (FSkipped)
            return;
        FOldRunThreadWait = ConnectionModHooks.RunThreadWait;
        ConnectionModHooks.RunThreadWait = [this](const std::function<bool()>& threadFunc,
                                                  const std::function<void()>& breakProc) {
            ++FFetches;
            TCustomConnectionMod* mod = FetchingModule();
            TMemTable* watched = nullptr;
            auto pressed = std::make_shared<bool>(false);
            if (mod && CancelAtRow > 0) {
                watched = CancelInColumns ? &mod->FieldSchemaClt() : &mod->TableSchemaClt();
                auto rows = std::make_shared<int>(0);
                const int at = CancelAtRow;
                watched->BeforePost = [rows, at, pressed](TDataSet&) {
                    if (++*rows != at)
                        return;
                    *pressed = true;
                    // On the worker, inside the import: the user presses Cancel.
                    runOnMainSync([] {
                        for (QWidget* w : QApplication::topLevelWidgets())
                            if (auto* dlg = dynamic_cast<TThreadWaitDlg*>(w); dlg && dlg->isVisible())
                                dlg->CancelBtnClick();
                    });
                };
            }
            const int r = TThreadWaitDlg::Execute(threadFunc, breakProc);
            if (watched)
                watched->BeforePost = nullptr;
            FCancelPressed = *pressed;
            return r == TThreadWaitDlg::mrCancel ? TThreadWaitResult::twCancel
                   : r == TThreadWaitDlg::mrOk   ? TThreadWaitResult::twOK
                                                 : TThreadWaitResult::twNo;
        };
    }
    void TearDown() override {
        if (!FSkipped)
            ConnectionModHooks.RunThreadWait = FOldRunThreadWait;
        UserPath::TearDown();
    }
    // The module whose connect is fetching: the newest one bound to the test's connection.
    static TCustomConnectionMod* FetchingModule() {
        for (int i = ConnectionModList().Count() - 1; i >= 0; --i)
            if (auto* m = dynamic_cast<TCustomConnectionMod*>(ConnectionModList().Items(i)))
                if (m->ConnectionInfo() && m->ConnectionInfo()->ConnectionName() == ConnName)
                    return m;
        return nullptr;
    }
    static void Disconnect(TFormMain& w) {
        w.ActionList1->UpdateActions();
        ASSERT_TRUE(w.ActDisConnect->Execute());
        Settle();
    }
    static void Reconnect(TFormMain& w) {
        w.ActionList1->UpdateActions();
        ASSERT_TRUE(w.ActReconnect->Execute());
        Settle();
        ASSERT_TRUE(w.Connected());
    }
    static QString CacheFile(TFormMain& w) { return w.ConnectionMod()->GetSchemaFileName(); }
    static int TableIndex(TFormMain& w, const QString& table) {
        const auto& tables = w.ConnectionMod()->DBTableList();
        for (size_t i = 0; i < tables.size(); ++i)
            if (tables[i].TableName == table)
                return int(i);
        return -1;
    }
    // Chooses the table in the table list, as a click does, and lets the field list follow.
    static void ChooseTable(TFormMain& w, const QString& table) {
        w.FrTableList->SetSelectedTableIndex(TableIndex(w, table));
        w.FrTableList->SetNeedSetFieldList(true);
        w.IdleWork();
        Settle();
    }
    // The field list's rows as "column|update status".
    static QStringList FieldListRows(TFormMain& w) {
        QStringList out;
        TDataSetModel* m = w.FrFieldList->GrvField->Controller()->Model();
        const int name = [&] {
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->FieldAt(c) && m->FieldAt(c)->FieldName() == u"COLUMN_NAME")
                    return c;
            return 0;
        }();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, name).data().toString() + u'|' +
                       QString::number(m->data(m->index(r, 0), GridRole::UpdateStatus).toInt());
        return out;
    }

    int CancelAtRow = 0;
    bool CancelInColumns = false;
    bool FCancelPressed = false;
    int FFetches = 0;
    TThreadWaitRun FOldRunThreadWait;
};

// Where the user cancels: while the table list is read (nothing of it stays), or while the
// columns are read (the table list stays; each table's columns come with its display). SQLite's
// back end reads no columns in the fetch, so the second case is the server's only.
struct TCancelCase {
    const char* Name;
    bool InColumns;
    int AtRow;
};

TEST_P(UserPathSchema, ACancelledFetchLeavesNoCacheAndTheNextConnectAsksTheServer) {
    const TCancelCase cases[] = {{"in the table list", false, 2}, {"in the columns", true, 3}};
    const QStringList staff{"社員番号|0", "氏名|0", "部署コード|0"};
    TFormMain* w = nullptr;
    for (const TCancelCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CancelAtRow = c.AtRow;
        CancelInColumns = c.InColumns;
        FCancelPressed = false;
        const int fetches = FFetches;
        // The empty table list is reported.
        if (!c.InColumns)
            ScriptedDialogs().ExpectMessage(mrOk);
        if (!w) {
            w = ConnectWindow();
            ASSERT_TRUE(w && w->Connected());
        } else
            Reconnect(*w);
        EXPECT_EQ(FFetches, fetches + 1);
        const QString cache = CacheFile(*w);
        ASSERT_FALSE(cache.isEmpty());
        if (c.InColumns && !FCancelPressed) {
            // No column rows in this back end's fetch: nothing to cancel there.
            ASSERT_FALSE(IsPostgres());
            ScriptedDialogs().Clear();
            continue;
        }
        ASSERT_TRUE(FCancelPressed);
        EXPECT_EQ(ScriptedDialogs().Pending(), 0);
        EXPECT_FALSE(QFileInfo::exists(cache));
        if (c.InColumns) {
            // The table list was read to its end and stays; the columns come with each display.
            EXPECT_GE(TableIndex(*w, QStringLiteral("社員")), 0);
            EXPECT_TRUE(w->ConnectionMod()->AsistList().contains(QStringLiteral("社員")));
            ChooseTable(*w, QStringLiteral("社員"));
            EXPECT_EQ(FieldListRows(*w), staff);
            ChooseTable(*w, QStringLiteral("部署"));
            EXPECT_EQ(FieldListRows(*w), (QStringList{"部署コード|0", "部署名|0"}));
            ChooseTable(*w, QStringLiteral("社員"));
            EXPECT_EQ(FieldListRows(*w), staff);
        } else {
            EXPECT_EQ(TableIndex(*w, QStringLiteral("社員")), -1);
        }
        // Disconnecting writes no cache of the cancelled fetch.
        CancelAtRow = 0;
        Disconnect(*w);
        EXPECT_FALSE(QFileInfo::exists(cache));
        // Connecting again asks the server (a fetch behind the dialog) and caches the whole schema.
        Reconnect(*w);
        EXPECT_EQ(FFetches, fetches + 2);
        EXPECT_TRUE(QFileInfo(cache).isFile());
        for (const QString& word : {QStringLiteral("社員"), QStringLiteral("部署")})
            EXPECT_TRUE(w->ConnectionMod()->AsistList().contains(word)) << word.toStdString();
        ChooseTable(*w, QStringLiteral("社員"));
        EXPECT_EQ(FieldListRows(*w), staff);
        EXPECT_TRUE(w->ConnectionMod()->AsistList().contains(QStringLiteral("氏名")));
        // And the connect after that reads the cache.
        Disconnect(*w);
        Reconnect(*w);
        EXPECT_EQ(FFetches, fetches + 2);
        ChooseTable(*w, QStringLiteral("社員"));
        EXPECT_EQ(FieldListRows(*w), staff);
        Disconnect(*w);
        QFile::remove(cache);
    }
}

TEST_P(UserPathSchema, TheFieldListShowsLoadedColumnsAsPlainRows) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    ChooseTable(*w, QStringLiteral("社員"));
    // No row of the list is a pending change: none is painted in the changed colour.
    EXPECT_EQ(FieldListRows(*w), (QStringList{"社員番号|0", "氏名|0", "部署コード|0"}));
    EXPECT_EQ(w->ConnectionMod()->FieldSchemaClt().ChangeCount(), 0);
    EXPECT_EQ(w->ConnectionMod()->IndexSchemaClt().ChangeCount(), 0);
    EXPECT_EQ(w->ConnectionMod()->TableSchemaClt().ChangeCount(), 0);
    if (std::string(GetParam().Name) == "SQLite_async") {
        w->FrFieldList->resize(520, 260);
        SaveScreenshot(w->FrFieldList, QStringLiteral("UserPathSchema-FieldList"));
    }
}

// The file dialog's choice stands in for the dialog: the file with "自動判定" (no encoding).
struct TSqlFileCase {
    const char* Name;
    QByteArray Bytes;
};

TEST_P(UserPathSchema, AnSqlFileOpenedWithAutomaticDetectionIsSavedInTheFormItWasRead) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    const QString text = QStringLiteral("SELECT 氏名 FROM 社員 -- 表示\r\n");
    const TSqlFileCase cases[] = {
        {"utf8 without mark", text.toUtf8()},
        {"utf8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"shift_jis", TEncoding::GetEncoding(932).Encode(text)},
        {"utf16le with mark", QByteArray("\xFF\xFE") + TEncoding::Unicode().Encode(text)},
    };
    QTemporaryDir dir;
    for (const TSqlFileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(QString::fromLatin1(c.Name).replace(u' ', u'_') + ".sql");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.Bytes);
        }
        TFormDataSet* page = NewSqlPage(*w);
        ASSERT_TRUE(page && page->FrSql);
        TFrameSql& sql = *page->FrSql;
        sql.OnChooseOpenFiles = [path](QStringList& files, TEncoding& encoding) {
            files = {path};
            encoding = TEncoding();
            return true;
        };
        ASSERT_TRUE(sql.ActOpenSql->Execute());
        Settle();
        EXPECT_EQ(sql.Editor1->Text(), text);
        sql.ActSaveSql->Update();
        ASSERT_TRUE(sql.ActSaveSql->Enabled());
        ASSERT_TRUE(sql.ActSaveSql->Execute());
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), c.Bytes);
        saved.close();
        // Again from the recent files, which open with detection too.
        sql.PopRecent->aboutToShow();
        QAction* recent = nullptr;
        for (QAction* a : sql.PopRecent->actions())
            if (a->text() == path)
                recent = a;
        ASSERT_TRUE(recent);
        recent->trigger();
        Settle();
        EXPECT_EQ(sql.Editor1->Text(), text);
        ASSERT_TRUE(sql.ActSaveSql->Execute());
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), c.Bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(All, UserPathSchema, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
