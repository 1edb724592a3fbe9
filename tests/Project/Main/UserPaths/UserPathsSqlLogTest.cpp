// What a user reaches of the SQL log through the real main window: "SQLログ表示" opens the
// window's log window on a snapshot of the connection's log, taken again at each show; "クリア"
// empties the log while the statement numbers go on; the monitor source shows the access layer's
// trace, and a connection without one shows only the log; "開く" reads back a log file the
// connection wrote, Japanese included.
#include "UserPathFixture.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Text/TextLines.h"
#include "Platform/Ui/FormRegistry.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/editor/LogUnit.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Screenshot.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>

namespace user_paths {
namespace {

// The log window a main window owns, or null.
TFormLog* LogWindowOf(TFormMain& w) {
    TFormLog* found = nullptr;
    for (QWidget* form : TFormRegistry::Instance().OwnedForms(&w))
        if (auto* log = qobject_cast<TFormLog*>(form)) {
            EXPECT_EQ(found, nullptr) << "a second log window";
            found = log;
        }
    return found;
}

// The lines the window must show for a list of log items (an item may hold line breaks).
QStringList LinesOf(const QStringList& items) {
    return items.isEmpty() ? QStringList() : SplitLines(items.join(QStringLiteral("\r\n")));
}

// The statement numbers the shown lines name in their block headers.
QList<int> BlockNumbers(const QStringList& lines) {
    static const QRegularExpression re(QStringLiteral("^-{21}\\[No\\.(\\d+)\\]-{21}$"));
    QList<int> out;
    for (const QString& line : lines)
        if (const QRegularExpressionMatch m = re.match(line); m.hasMatch())
            out << m.captured(1).toInt();
    return out;
}

// Whether the toolbar shows a button for the command.
bool OnToolBar(const TFormLog& form, TAction* a) {
    for (QToolButton* b : form.ToolBar1->findChildren<QToolButton*>())
        if (b->defaultAction() == a->Action())
            return b->isVisibleTo(form.ToolBar1);
    return false;
}

class SqlLogUserPath : public UserPath {
protected:
    // "SQLログ表示" as the ribbon's tool menu runs it; the window it shows.
    static TFormLog* ShowSqlLog(TFormMain& w) {
        w.ActShowSqlLog->Update();
        if (!w.ActShowSqlLog->Enabled())
            return nullptr;
        w.ActShowSqlLog->Action()->trigger();
        Settle();
        return LogWindowOf(w);
    }
};

TEST_P(SqlLogUserPath, EachShowTakesANewSnapshotOfTheLog) {
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    w->show();
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    const QString first = QStringLiteral("SELECT 部署名 FROM 部署 ORDER BY 部署コード");
    ASSERT_TRUE(Select(*page, first));
    TCustomConnectionMod* mod = w->ConnectionMod();
    const int firstNo = mod->LogCount();

    TFormLog* form = ShowSqlLog(*w);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), w->windowTitle() + QStringLiteral(":SQLログ"));
    EXPECT_EQ(form->GetDatMod(), w->DatMod());
    EXPECT_EQ(form->GetConnectionMod(), mod);
    const QStringList shown = form->EditorLines();
    EXPECT_EQ(shown, LinesOf(mod->SqlLog()));
    EXPECT_TRUE(shown.contains(first)) << Lines(shown).toStdString();
    EXPECT_TRUE(BlockNumbers(shown).contains(firstNo));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString& l) {
        return l.startsWith(QStringLiteral(">No.%1 Start      ").arg(firstNo));
    }));

    // Run on; the window keeps what it showed until it is shown again.
    const QString second = QStringLiteral("SELECT 氏名 FROM 社員 WHERE 社員番号 = 2");
    ASSERT_TRUE(Select(*page, second));
    const int secondNo = mod->LogCount();
    ASSERT_GT(secondNo, firstNo);
    EXPECT_EQ(form->EditorLines(), shown);
    EXPECT_FALSE(form->EditorLines().contains(second));

    EXPECT_EQ(ShowSqlLog(*w), form) << "one log window per main window";
    const QStringList again = form->EditorLines();
    EXPECT_TRUE(again.contains(second)) << Lines(again).toStdString();
    EXPECT_TRUE(BlockNumbers(again).contains(secondNo));
    EXPECT_EQ(again, LinesOf(mod->SqlLog()));
    EXPECT_EQ(form->windowTitle(), w->windowTitle() + QStringLiteral(":SQLログ"))
        << "the main window's caption stands in front once";

    // A minimised log window comes back when the command runs again.
    form->setWindowState(Qt::WindowMinimized);
    Settle();
    EXPECT_EQ(ShowSqlLog(*w), form);
    EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(form->isVisible());

    // Closing the main window frees its log window.
    QPointer<TFormLog> alive(form);
    ScriptedDialogs().ExpectMessage(mrYes); // "終了してよろしいですか？"
    w->close();
    Settle();
    EXPECT_TRUE(alive.isNull());
}

TEST_P(SqlLogUserPath, AWindowOpenedBeforeConnectingShowsTheConnectionsLogLater) {
    ASSERT_EQ(FFrame->MainForms().size(), 1u);
    auto* start = dynamic_cast<TFormMain*>(FFrame->MainForms().front());
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(start->ConnectionMod(), nullptr);
    TFormLog* form = ShowSqlLog(*start);
    ASSERT_NE(form, nullptr) << "the command needs no connection";
    EXPECT_TRUE(form->EditorLines().isEmpty());

    // The empty window is the one the connection goes to.
    TFormMain* w = ConnectWindow();
    ASSERT_EQ(w, start);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT 部署コード FROM 部署")));
    EXPECT_EQ(ShowSqlLog(*w), form);
    EXPECT_EQ(form->GetConnectionMod(), w->ConnectionMod());
    EXPECT_TRUE(form->EditorLines().contains(QStringLiteral("SELECT 部署コード FROM 部署")));
    EXPECT_EQ(form->windowTitle(), w->windowTitle() + QStringLiteral(":SQLログ"));
}

TEST_P(SqlLogUserPath, ClearThenRefreshShowsAnEmptyLogAndTheNumbersGoOn) {
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT * FROM 部署")));
    TCustomConnectionMod* mod = w->ConnectionMod();
    const int before = mod->LogCount();
    TFormLog* form = ShowSqlLog(*w);
    ASSERT_NE(form, nullptr);
    ASSERT_FALSE(form->EditorLines().isEmpty());

    // The editor's popup holds the two commands under their menu captions.
    const QList<QAction*> entries = form->PopupMenu1->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("更新(&Z)"));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("クリア(&Y)"));
    EXPECT_EQ(form->ActRefresh->Caption(), QStringLiteral("更新"));
    EXPECT_EQ(form->ActClear->Caption(), QStringLiteral("クリア"));
    entries[1]->trigger();
    Settle();
    EXPECT_TRUE(form->EditorLines().isEmpty());
    EXPECT_TRUE(mod->SqlLog().isEmpty());
    EXPECT_EQ(mod->LogCount(), before) << "clearing does not reset the numbers";
    ASSERT_TRUE(OnToolBar(*form, form->ActRefresh));
    form->ActRefresh->Action()->trigger();
    EXPECT_TRUE(form->EditorLines().isEmpty());

    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT * FROM 社員")));
    form->ActRefresh->Action()->trigger();
    const QStringList after = form->EditorLines();
    EXPECT_EQ(BlockNumbers(after), QList<int>{before + 1}) << Lines(after).toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("SELECT * FROM 社員")));
}

TEST_P(SqlLogUserPath, TheMonitorSourceShowsTheAccessLayersTrace) {
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    const QString sql = QStringLiteral("SELECT 氏名 FROM 社員 ORDER BY 社員番号");
    ASSERT_TRUE(Select(*page, sql));
    TCustomConnectionMod* mod = w->ConnectionMod();
    ASSERT_TRUE(mod->SqlMonitorSupport());
    TFormLog* form = ShowSqlLog(*w);
    ASSERT_NE(form, nullptr);
    for (TAction* a : {form->ActLog, form->ActMonitor}) {
        EXPECT_TRUE(a->Visible()) << a->Name().toStdString();
        EXPECT_TRUE(OnToolBar(*form, a)) << a->Name().toStdString();
    }
    EXPECT_TRUE(form->ActLog->Checked());
    EXPECT_FALSE(form->ActMonitor->Checked());
    EXPECT_EQ(form->EditorLines(), LinesOf(mod->SqlLog()));

    form->ActMonitor->Action()->trigger();
    EXPECT_TRUE(form->ActMonitor->Checked());
    EXPECT_FALSE(form->ActLog->Checked());
    const QStringList trace = form->EditorLines();
    ASSERT_FALSE(trace.isEmpty());
    EXPECT_EQ(trace, LinesOf(mod->SqlMonitorLog()));
    static const QRegularExpression stamp(QStringLiteral("^----- \\d\\d:\\d\\d:\\d\\d\\.\\d{3} -----$"));
    EXPECT_TRUE(stamp.match(trace.front()).hasMatch()) << trace.front().toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("[Connect]"))) << Lines(trace).toStdString();
    // A synchronous run goes over the window's own connection, whose trace the module keeps; an
    // asynchronous one over its second connection.
    if (!GetParam().Async) {
        EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [&](const QString& l) {
            return l.contains(sql);
        })) << Lines(trace).toStdString();
    }
    // No password of the connection stands in the trace.
    const QString password = TestServerValue("PG", "PASSWORD");
    if (IsPostgres() && password.size() >= 4) {
        for (const QString& line : trace)
            EXPECT_FALSE(line.contains(password)) << line.toStdString();
    }

    // Choosing the checked source again keeps it and reloads.
    form->ActMonitor->Action()->trigger();
    EXPECT_TRUE(form->ActMonitor->Checked());
    form->ActLog->Action()->trigger();
    EXPECT_TRUE(form->ActLog->Checked());
    EXPECT_FALSE(form->ActMonitor->Checked());
    EXPECT_EQ(form->EditorLines(), LinesOf(mod->SqlLog()));
}

TEST_P(SqlLogUserPath, OpenReadsBackTheConnectionsLogFileJapaneseIncluded) {
    ApplicationSettei.AutoSqlLogSave = true;
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TCustomConnectionMod* mod = w->ConnectionMod();
    const QString logFile = mod->LogFile().FileName();
    ASSERT_FALSE(logFile.isEmpty());
    EXPECT_EQ(QFileInfo(logFile).absolutePath(),
              QFileInfo(TCustomConnectionMod::GetLogDir()).absoluteFilePath());
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    const QString sql = QStringLiteral("SELECT 氏名 FROM 社員 WHERE 氏名 = '山田 太郎'");
    ASSERT_TRUE(Select(*page, sql));
    ASSERT_EQ(Ds(*page)->RecordCount(), 1);

    TFormLog* form = ShowSqlLog(*w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->FileOpen1->Caption(), QStringLiteral("開く"));
    EXPECT_EQ(form->FileOpen1->Action()->toolTip(), QStringLiteral("開く"));
    EXPECT_TRUE(OnToolBar(*form, form->FileOpen1));
    QString startDir, preset, suffix;
    form->OnChooseFile = [&](QFileDialog& dialog) {
        startDir = dialog.directory().absolutePath();
        preset = dialog.selectedFiles().value(0);
        suffix = dialog.defaultSuffix();
        return logFile;
    };
    form->FileOpen1->Action()->trigger();
    EXPECT_EQ(startDir, QFileInfo(logFile).absolutePath());
    EXPECT_EQ(QFileInfo(preset).absoluteFilePath(), QFileInfo(logFile).absoluteFilePath());
    EXPECT_EQ(suffix, QStringLiteral("Log"));

    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString onDisk = QString::fromUtf8(f.readAll());
    EXPECT_EQ(form->Editor1->Text(), onDisk);
    const QStringList shown = form->EditorLines();
    const QString title = QStringLiteral("(%1) ConnectionString").arg(ConnName);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.front().contains(title)) << shown.front().toStdString();
    // Asynchronous runs are logged in memory only; the file holds the synchronous ones.
    const bool inFile =
        std::any_of(shown.begin(), shown.end(), [&](const QString& l) { return l.contains(sql); });
    EXPECT_EQ(inFile, !GetParam().Async) << Lines(shown).toStdString();
    const QString password = TestServerValue("PG", "PASSWORD");
    if (IsPostgres() && !password.isEmpty()) {
        for (const QString& line : shown)
            EXPECT_FALSE(line.contains(password)) << line.toStdString();
    }

    // "更新" comes back to the in-memory log.
    form->ActRefresh->Action()->trigger();
    EXPECT_EQ(form->EditorLines(), LinesOf(mod->SqlLog()));
}

TEST_P(SqlLogUserPath, TheWindowWithALogOnScreen) {
    // The style module the program starts with, in its default skin, before the window is made.
    const TSkinColorSet colors = SkinColors;
    TComMod style;
    ComMod = &style;
    style.DataModuleCreate();
    style.SetSKin(QString::fromLatin1(DefaultSkinName));
    QPointer<TFormLog> form;
    const auto restore = qScopeGuard([&] {
        delete form.data();
        style.DataModuleDestroy();
        ComMod = nullptr;
        SkinColors = colors;
    });

    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Select(
        *page,
        QStringLiteral("SELECT 社員番号, 氏名, 部署コード\r\n  FROM 社員\r\n WHERE 氏名 LIKE '山田%'")));
    ScriptedDialogs().ExpectMessage(mrOk); // "1件処理されました。"
    ASSERT_TRUE(Command(*page, QStringLiteral("UPDATE 部署 SET 部署名 = '営業一課' WHERE 部署コード = 1")));
    form = ShowSqlLog(*w);
    ASSERT_NE(form, nullptr);
    form->resize(900, 520);
    const QString file =
        SaveScreenshot(form, QStringLiteral("sql_log_window_") + QString::fromLatin1(GetParam().Name));
    const QImage shot(file);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(form->EditorLines().contains(QStringLiteral("  FROM 社員")));
    // The editor wears the skin's colours: the ones the style module gives every SQL editor.
    TSyntaxMemo probe;
    style.ApplySkinSyntaxMemo(&probe);
    EXPECT_EQ(form->Editor1->BackgroundColor(), probe.BackgroundColor());
    EXPECT_EQ(form->Editor1->TextColor(), probe.TextColor());
    // Below the last line the editor shows nothing but its background.
    const QPoint inside =
        form->Editor1->mapTo(form.data(), QPoint(form->Editor1->width() - 8, form->Editor1->height() - 8));
    const qreal dpr = shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor(int(inside.x() * dpr), int(inside.y() * dpr)).rgb(),
              probe.BackgroundColor().rgb());

    // A change of skin reaches the open window.
    style.SetSKin(QStringLiteral("MySkin_DevExpressDarkStyle"));
    Settle();
    TSyntaxMemo darkProbe;
    style.ApplySkinSyntaxMemo(&darkProbe);
    ASSERT_NE(darkProbe.BackgroundColor(), probe.BackgroundColor());
    EXPECT_EQ(form->Editor1->BackgroundColor(), darkProbe.BackgroundColor());
    const QImage dark(
        SaveScreenshot(form, QStringLiteral("sql_log_window_dark_") + QString::fromLatin1(GetParam().Name)));
    ASSERT_FALSE(dark.isNull());
    EXPECT_EQ(dark.pixelColor(int(inside.x() * dpr), int(inside.y() * dpr)).rgb(),
              darkProbe.BackgroundColor().rgb());
}

INSTANTIATE_TEST_SUITE_P(All, SqlLogUserPath, ::testing::ValuesIn(UserCases()), UserCaseName);

// A CSV folder through the ADO file engine: a connection whose access layer has no monitor.
class SqlLogWithoutMonitorPath : public SqlLogUserPath {
protected:
    void ConfigureConnection(TXMLConnectionType& node) override {
        node.SetConnectionType(QStringLiteral("ADO"));
        ASSERT_TRUE(FFolder.isValid());
        QFile csv(FFolder.filePath(QStringLiteral("社員一覧.csv")));
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write(QStringLiteral("番号,氏名\r\n1,山田 太郎\r\n2,佐藤 花子\r\n").toUtf8());
        csv.close();
        TAdoConnectionMod::SetConnectionStringNode(node, AdoCsvFolderConnectionString(FFolder.path()));
    }
    QTemporaryDir FFolder;
};

const TUserCase kNoMonitorCases[] = {{"CSV_folder", "SQLite", false}};

TEST_P(SqlLogWithoutMonitorPath, TheSourceCommandsAreHiddenAndTheLogIsShown) {
    TFormMain* w = ConnectAdoWindow();
    ASSERT_TRUE(w && w->ConnectionMod() && w->ConnectionMod()->Connected());
    TCustomConnectionMod* mod = w->ConnectionMod();
    ASSERT_FALSE(mod->SqlMonitorSupport());
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    const QString sql = QStringLiteral("SELECT 氏名 FROM [社員一覧#csv]");
    ASSERT_TRUE(Select(*page, sql));
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());

    TFormLog* form = ShowSqlLog(*w);
    ASSERT_NE(form, nullptr);
    // Chosen before the window knew its connection, the monitor gives way to the log.
    form->ActMonitor->SetChecked(true);
    form->ActRefresh->Action()->trigger();
    for (TAction* a : {form->ActLog, form->ActMonitor}) {
        EXPECT_FALSE(a->Visible()) << a->Name().toStdString();
        EXPECT_FALSE(OnToolBar(*form, a)) << a->Name().toStdString();
    }
    EXPECT_TRUE(form->ActLog->Checked());
    const QStringList shown = form->EditorLines();
    EXPECT_EQ(shown, LinesOf(mod->SqlLog()));
    EXPECT_TRUE(shown.contains(sql)) << Lines(shown).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ado, SqlLogWithoutMonitorPath, ::testing::ValuesIn(kNoMonitorCases), UserCaseName);

} // namespace
} // namespace user_paths
