// The application frame through a small stand-in for the main window: the window factory and its
// reuse rule, the last-window rule, the exit sequence, idle closing, connections and projects,
// the recent-projects list, the window placement, the command line and the start-up order.
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/shell/UnitMain.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/HelpViewer.h"
#include "Platform/Ui/SkinController.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/ui/FormConnect.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "tests/Platform/Ui/ChmWriter.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <sched.h>

namespace {

// What the frame sees of a main window, and what it did to it.
class TMainFormDouble : public QWidget, public IMainForm {
public:
    // WA_DeleteOnClose makes close() destroy the object once deferred deletes run, so closing
    // leads to the destructor and its message to the frame.
    TMainFormDouble(TFormMdiMain& frame, bool isStart) : FFrame(&frame), IsStart(isStart) {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    // OnDestroy runs before FFrame is read, so a test can clear FFrame there and keep the message
    // from reaching the frame. The message carries the address of the QWidget part, which differs
    // from that of the IMainForm part under multiple inheritance, hence the explicit cast. Its
    // last value is 1 when the window closes for the close-project command.
    ~TMainFormDouble() override {
        if (OnDestroy)
            OnDestroy(this);
        // What a main window does while it is destroyed.
        PostMessage(FFrame, WM_MAINFORMCLOSED, reinterpret_cast<qintptr>(static_cast<QWidget*>(this)),
                    FClosingProject ? 1 : 0);
    }
    QWidget* Window() override { return this; }
    bool EmptyMode() const override { return FEmptyMode; }
    void SetEmptyMode(bool v) override { FEmptyMode = v; }
    void SaveFormPos(bool doSave) override { SavedPos << doSave; }
    // Counts the request, then runs the hook, and only then answers. The hook can therefore post
    // messages or start a second exit while the frame is still waiting. A refusal is reported
    // through SetCancelClose(true) and leaves the window open; otherwise the window closes itself.
    void CheckClose() override {
        ++CheckCloseCount;
        if (DuringCheckClose)
            DuringCheckClose();
        if (RefuseClose) {
            FFrame->SetCancelClose(true);
            return;
        }
        close();
    }
    void SetFont() override {
        ++SetFontCount;
        if (DuringSetFont)
            DuringSetFont();
    }
    void ApplySkin() override { ++ApplySkinCount; }
    void PostConnectExecute() override { ++ConnectCount; }
    void SetClosingProject(bool v) override { FClosingProject = v; }

    // A QPointer, so it becomes null by itself if the frame is destroyed before the window.
    QPointer<TFormMdiMain> FFrame;
    bool IsStart;
    bool FEmptyMode = false;
    bool FClosingProject = false;
    bool RefuseClose = false;
    // One entry for each call of SaveFormPos, so a test can check both how often it was called and
    // with which value.
    QList<bool> SavedPos;
    int CheckCloseCount = 0;
    int SetFontCount = 0;
    int ApplySkinCount = 0;
    int ConnectCount = 0;
    std::function<void()> DuringCheckClose;
    std::function<void()> DuringSetFont;
    std::function<void(TMainFormDouble*)> OnDestroy;
};

// Lets posted messages, deferred deletes and idle work run until nothing is left.
void RunEvents() {
    // One round is not enough, because handling a message can post another or schedule a delete.
    // Closing a window, for example, deletes it, which posts WM_MAINFORMCLOSED, which may in turn
    // open a new start window.
    for (int i = 0; i < 5; ++i) {
        // processEvents does not deliver deferred deletes when no event loop is running, so they
        // are sent explicitly. Without this line closed windows would stay alive in these tests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Makes window the active one, as the user's click does.
void Activate(QWidget* window) {
    window->activateWindow();
    RunEvents();
    // A failing ASSERT leaves only this helper, not the test that called it. The failure is still
    // recorded, but the caller goes on with the wrong window active.
    ASSERT_EQ(QApplication::activeWindow(), window);
}

class FrameTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    // The frame and its windows reach the settings through the global SettingInfo, so it must
    // point to a live object before Frame() is called.
    void SetUp() override {
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        SettingInfo = FSetting.get();
    }
    // The frame is destroyed first and its remaining events run while the settings still exist.
    // Only then is the global cleared and the object released, so late messages do not meet a
    // dangling pointer.
    void TearDown() override {
        FFrame.reset();
        RunEvents();
        SettingInfo = nullptr;
        FSetting.reset();
    }
    // The frame with the double as its factory, WM_STARTUP run.
    TFormMdiMain& Frame(bool runStartup = true) {
        // A new frame leaves WM_STARTUP in the queue and does not open a window yet. That gives
        // the lines below time to set the callbacks and the factory before RunEvents delivers the
        // message.
        FFrame = std::make_unique<TFormMdiMain>();
        FFrame->OnCloseFrame = [this] { ++FCloseCount; };
        // Reads FActive at the time of the call, so a test can choose the active window after the
        // frame is built. It is null unless a test sets it.
        FFrame->ActiveMainForm = [this]() -> IMainForm* { return FActive; };
        FFrame->SetMainFormFactory([this](TFormMdiMain& frame, bool isStart) {
            auto* w = new TMainFormDouble(frame, isStart);
            FMade << w;
            return w;
        });
        if (runStartup)
            RunEvents();
        return *FFrame;
    }
    // Indexed by the order in which the factory made the windows, not by their order on the
    // screen. The result is null both for an index that was not reached and for a window already
    // destroyed.
    TMainFormDouble* Made(int i) const { return FMade.value(i); }
    // The frame with its start window connected, so the next window is a new one.
    TFormMdiMain& ConnectedFrame() {
        TFormMdiMain& frame = Frame();
        // Stands for a connection having been made. Without it the next GetOrCreateMainForm would
        // take over the start window, and the tests that need several windows would have one too
        // few.
        Made(0)->SetEmptyMode(false);
        return frame;
    }
    // Asks the frame for its own list. FMade is no substitute, since it keeps an entry for each
    // window ever made, closed ones included.
    int Open() const { return FFrame->MainForms().size(); }
    TXMLSystemType System() { return SettingInfo->IXMLSetting().System(); }
    // Writes a saved SQLite connection under the given name. The last step reads the list again
    // from the XML, so that the new entry is in the connection list as well as in the document.
    void AddSaved(const QString& name) {
        TXMLConnectionType node = SettingInfo->GetConnectionXMLNode(name, true);
        node.SetConnectionName(name);
        node.SetConnectionType(QStringLiteral("UniDAC"));
        TUnidacConnectionMod::SetConnectionNode(
            node, QStringLiteral("ProviderName=SQLite\nDatabase=%1\n").arg(FProgram.filePath("s.db")));
        SettingInfo->GetConnectListFromXML();
    }
    QStringList ProjectHistory() {
        QStringList l;
        const TXMLProjectHistoryType h = System().Application().ProjectHistory();
        for (int i = 0; i < h.Count(); ++i)
            l << h.Items(i);
        return l;
    }

    std::unique_ptr<TSettingInfo> FSetting;
    std::unique_ptr<TFormMdiMain> FFrame;
    // QPointers, so that a closed window shows as null here and the later entries keep their
    // index.
    QList<QPointer<TMainFormDouble>> FMade;
    IMainForm* FActive = nullptr;
    // Counts calls of OnCloseFrame. Replacing that callback lets a test watch the program end
    // without ending the test process.
    int FCloseCount = 0;
};

TEST_F(FrameTest, StartupOpensOneEmptyStartWindowAndKeepsTheFrameHidden) {
    TFormMdiMain& frame = Frame();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("オルヴァンタ(x86)"));
    EXPECT_FALSE(frame.isVisible());
    ASSERT_EQ(Open(), 1);
    EXPECT_TRUE(Made(0)->IsStart);
    EXPECT_TRUE(Made(0)->EmptyMode());
    EXPECT_TRUE(Made(0)->isVisible());
    EXPECT_TRUE(frame.IsFirstShow());
    EXPECT_EQ(FCloseCount, 0);
}

// Having no windows is a reason to close only after the start-up message was handled. Otherwise an
// idle moment that comes too early would end the program before it opened its first window.
TEST_F(FrameTest, IdleBeforeStartupNeverClosesTheFrame) {
    TFormMdiMain& frame = Frame(false);
    // An idle moment that comes before the start-up message: no window yet, and none expected.
    QCoreApplication::removePostedEvents(&frame, WM_STARTUP);
    WakeIdle();
    RunEvents();
    EXPECT_EQ(FCloseCount, 0);
    PostMessage(&frame, WM_STARTUP);
    RunEvents();
    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(FCloseCount, 0);
}

TEST_F(FrameTest, IdleWithoutWindowsAfterStartupClosesTheFrameOnce) {
    Frame();
    ASSERT_EQ(Open(), 1);
    // The window goes without the message a main window posts (a window that failed to build).
    Made(0)->OnDestroy = [](TMainFormDouble* w) { w->FFrame = nullptr; };
    // Deleted directly, so neither CheckClose nor close() runs. With FFrame cleared in OnDestroy,
    // the idle check is what remains to notice that no window is left.
    delete Made(0);
    RunEvents();
    EXPECT_EQ(FCloseCount, 1);
    // The frame still has no windows at this second idle moment, and it must not ask to be closed
    // again.
    WakeIdle();
    RunEvents();
    EXPECT_EQ(FCloseCount, 1);
}

struct TLastWindowCase {
    const char* Name;
    int Windows;       // open before one is closed
    bool CloseProject; // closed by the close-project command
    // Expected number of OnCloseFrame calls: 1 when the program should end, 0 when it should go
    // on.
    int FrameCloses;
    // Expected length of the frame's window list once the messages have run, including a start
    // window opened as a replacement.
    int OpenAfter;
};

class LastWindow : public FrameTest, public ::testing::WithParamInterface<TLastWindowCase> {};

// Closes the first window and checks what the frame does about it. With one window and a project
// close, the frame opens a replacement, so it closes 0 times and 1 window is open afterwards. With
// one window and an ordinary close, it closes once and none is left.
TEST_P(LastWindow, Rule) {
    const TLastWindowCase& c = GetParam();
    TFormMdiMain& frame = ConnectedFrame();
    // Starts at 1 because the start window already counts: for Windows = 2 only db1 is opened.
    for (int i = 1; i < c.Windows; ++i)
        frame.GetOrCreateMainForm(QStringLiteral("db%1").arg(i), false, false);
    ASSERT_EQ(Open(), c.Windows);
    // Cleared here so that the check for true at the end can only succeed if the new start window
    // set it again.
    frame.SetIsFirstShow(false);
    Made(0)->SetClosingProject(c.CloseProject);
    Made(0)->close();
    RunEvents();
    EXPECT_EQ(FCloseCount, c.FrameCloses);
    EXPECT_EQ(Open(), c.OpenAfter);
    // Only this combination opens a new window, so only here does a second entry in FMade exist to
    // be examined.
    if (c.CloseProject && c.Windows == 1) {
        ASSERT_EQ(FMade.size(), 2);
        EXPECT_TRUE(Made(1)->IsStart);
        EXPECT_TRUE(Made(1)->EmptyMode());
        EXPECT_TRUE(frame.IsFirstShow());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frame, LastWindow,
    ::testing::Values(TLastWindowCase{"OwnCloseButtonEndsTheProgram", 1, false, 1, 0},
                      TLastWindowCase{"CloseProjectOpensAFreshStartWindow", 1, true, 0, 1},
                      TLastWindowCase{"AnotherWindowKeepsTheProgram", 2, false, 0, 1},
                      TLastWindowCase{"CloseProjectWithAnotherWindowOpensNone", 2, true, 0, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FrameTest, ExitAsksTheWindowsInTheScreensOrderAndStopsAtTheOneThatRefuses) {
    TFormMdiMain& frame = ConnectedFrame();
    frame.GetOrCreateMainForm(QStringLiteral("b"), false, false);
    frame.GetOrCreateMainForm(QStringLiteral("c"), false, false);
    ASSERT_EQ(Open(), 3);
    // Opened a, b, c; used b, then c, then a again: the screen's order is a, c, b.
    Activate(Made(1));
    Activate(Made(2));
    Activate(Made(0));
    // Collects the indexes in the order the windows are asked, which the counters alone could not
    // show.
    QList<int> asked;
    for (int i = 0; i < 3; ++i)
        Made(i)->DuringCheckClose = [&asked, i] { asked << i; };
    // The second in the screen's order refuses.
    Made(2)->RefuseClose = true;
    frame.ActTerminate->Execute();
    RunEvents();
    // Window 0 is on top and agrees, window 2 comes next and refuses, and window 1 is not asked
    // any more. A window that has already agreed stays closed even though the exit as a whole is
    // called off.
    EXPECT_EQ(asked, (QList<int>{0, 2}));
    EXPECT_TRUE((Made(0) == nullptr));
    ASSERT_FALSE((Made(1) == nullptr));
    ASSERT_FALSE((Made(2) == nullptr));
    EXPECT_EQ(Made(1)->CheckCloseCount, 0);
    // The refusal stays readable in CancelClose, while Closing is false again. The second exit
    // below depends on that, as the frame must be ready to walk the windows once more.
    EXPECT_TRUE(frame.CancelClose());
    EXPECT_FALSE(frame.Closing());
    EXPECT_EQ(FCloseCount, 0);
    EXPECT_EQ(Open(), 2);

    // Asked again, everyone agrees: all windows go and the frame closes once.
    Made(2)->RefuseClose = false;
    PostMessage(&frame, WM_TERMINATEAPP);
    RunEvents();
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(FCloseCount, 1);
}

TEST_F(FrameTest, ExitRequestedWhileTheWindowsAreAskedWalksThemOnce) {
    TFormMdiMain& frame = ConnectedFrame();
    frame.GetOrCreateMainForm(QStringLiteral("b"), false, false);
    // Puts window 0 in front of window 1, so the window that sends the second exit is asked first,
    // while the other is still waiting for its turn.
    Activate(Made(1));
    Activate(Made(0));
    // The first window processes its messages while it is asked, and a second exit arrives then.
    Made(0)->DuringCheckClose = [&frame] {
        // processEvents delivers the posted exit inside CheckClose, so the second request arrives
        // in the middle of the first walk.
        PostMessage(&frame, WM_TERMINATEAPP);
        QCoreApplication::processEvents();
    };
    // Refusing keeps the window alive, so its counter can be read afterwards. A count of 2 would
    // mean that the nested request had walked the windows as well.
    Made(1)->RefuseClose = true;
    frame.ActTerminate->Execute();
    RunEvents();
    ASSERT_FALSE((Made(1) == nullptr));
    EXPECT_EQ(Made(1)->CheckCloseCount, 1);
    EXPECT_EQ(FCloseCount, 0);
}

TEST_F(FrameTest, OnlyWindowInEmptyModeIsReusedOtherwiseANewOneOpens) {
    TFormMdiMain& frame = Frame();
    IMainForm* start = frame.MainForms().value(0);
    // Makes the start window the active one as far as the frame can tell, since ActiveMainForm
    // returns this field.
    FActive = start;
    // The empty start window is reused for the first connection.
    EXPECT_EQ(frame.GetOrCreateMainForm(QStringLiteral("本番"), false, false), start);
    EXPECT_EQ(FMade.size(), 1);
    EXPECT_FALSE(start->EmptyMode());
    EXPECT_EQ(Made(0)->windowTitle(), QStringLiteral("本番"));
    EXPECT_EQ(Made(0)->SavedPos, QList<bool>{false});
    // A connected window is not reused.
    IMainForm* second = frame.GetOrCreateMainForm(QString(), false, true);
    EXPECT_NE(second, start);
    EXPECT_FALSE(Made(1)->IsStart);
    // With two windows a new one opens even though one of them is empty.
    IMainForm* third = frame.GetOrCreateMainForm(QStringLiteral("開発"), false, false);
    EXPECT_NE(third, second);
    EXPECT_EQ(Open(), 3);
}

TEST_F(FrameTest, NewWindowWindowIsCaptionedUnconnected) {
    TFormMdiMain& frame = Frame();
    // Takes the empty start window instead of opening another, so the window made by
    // CreateNewMainForm is Made(1).
    frame.GetOrCreateMainForm(QStringLiteral("x"), false, false);
    frame.CreateNewMainForm();
    ASSERT_EQ(FMade.size(), 2);
    EXPECT_EQ(Made(1)->windowTitle(), QStringLiteral("未接続"));
    // A named window is not empty: it asks before closing and is not reused for a connection.
    EXPECT_FALSE(Made(1)->EmptyMode());
}

struct TConnectCase {
    const char* Name;
    TConnectionMode Mode;
    // A folder for cmCSV, which goes into EditCsvFolder; for the other modes a file, which is
    // passed to SetFileName.
    const char* Path;
    // The last part of the path. A file keeps its extension, so /data/売上.xlsx gives 売上.xlsx, and a
    // slash at the end of a folder is ignored, so /data/月次/ gives 月次.
    const char* Caption;
};

class ConnectDialogChoice : public FrameTest, public ::testing::WithParamInterface<TConnectCase> {};

// A connection opened through the dialog is never an empty window, whatever name its choice gives,
// so closing it still asks about its open transaction.
TEST_P(ConnectDialogChoice, ConnectsAWindowNamedByTheChoice) {
    const TConnectCase& c = GetParam();
    TFormMdiMain& frame = Frame();
    int actions = 0;
    // Takes the place of showing the dialog. It receives the real TFormConnect, fills it in as a
    // user would and returns the button's result, so the code that reads the dialog afterwards
    // runs unchanged.
    frame.ShowConnectDialog = [&c](TFormConnect& dialog) {
        dialog.SetConnectionMode(c.Mode);
        if (c.Mode == TConnectionMode::cmCSV)
            dialog.EditCsvFolder->setText(QString::fromUtf8(c.Path));
        else
            dialog.SetFileName(QString::fromUtf8(c.Path));
        return int(mrOk);
    };
    frame.NewConnectionExecute(nullptr, TPanelMode::smDB, [&actions] { ++actions; });
    EXPECT_EQ(actions, 1);
    ASSERT_EQ(FMade.size(), 1); // the empty start window was taken
    EXPECT_FALSE(Made(0)->EmptyMode());
    EXPECT_EQ(Made(0)->ConnectCount, 1);
    EXPECT_EQ(Made(0)->windowTitle(), QString::fromUtf8(c.Caption));
    // The next connection opens a window of its own.
    frame.NewConnectionExecute(nullptr, TPanelMode::smDB);
    // Both runs choose the same path, so a window that already shows this connection is not looked
    // up and used again either.
    EXPECT_EQ(FMade.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, ConnectDialogChoice,
    ::testing::Values(
        TConnectCase{"CsvFolder", TConnectionMode::cmCSV, "/data/月次", "月次"},
        TConnectCase{"CsvFolderWithTrailingSlash", TConnectionMode::cmCSV, "/data/月次/", "月次"},
        TConnectCase{"Workbook", TConnectionMode::cmExcel, "/data/売上.xlsx", "売上.xlsx"},
        TConnectCase{"AccessFile", TConnectionMode::cmAccess, "/data/台帳.accdb", "台帳.accdb"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The two callbacks have separate counters, which shows that cancelling runs exactly one of them.
// The start window must stay empty and unconnected, ready for the next attempt.
TEST_F(FrameTest, CancelledConnectDialogRunsOnlyTheCancelAction) {
    TFormMdiMain& frame = Frame();
    frame.ShowConnectDialog = [](TFormConnect&) { return int(mrCancel); };
    int go = 0, cancel = 0;
    frame.NewConnectionExecute(
        nullptr, TPanelMode::smDB, [&go] { ++go; }, [&cancel] { ++cancel; });
    EXPECT_EQ(go, 0);
    EXPECT_EQ(cancel, 1);
    EXPECT_TRUE(Made(0)->EmptyMode());
    EXPECT_EQ(Made(0)->ConnectCount, 0);
}

TEST_F(FrameTest, OpenConnectPreselectsASavedConnectionAndRefusesAnUnknownOne) {
    // Saved before the frame is built, so the connection is already in the settings when
    // OpenConnect looks for the name.
    AddSaved(QStringLiteral("サンプル"));
    TFormMdiMain& frame = Frame();
    QString preselected;
    frame.ShowConnectDialog = [&preselected](TFormConnect& dialog) {
        // Read while the dialog is being shown, which proves that OpenConnect stores the name
        // before it opens the dialog and not only after it is accepted.
        preselected = SettingInfo->IXMLSetting().System().ConnectedName();
        dialog.SetPanelMode(TPanelMode::smDB);
        dialog.ListConnectNames();
        return int(mrOk);
    };
    frame.OpenConnect(QStringLiteral("サンプル"));
    EXPECT_EQ(preselected, QStringLiteral("サンプル"));
    EXPECT_EQ(Made(0)->windowTitle(), QStringLiteral("サンプル"));
    EXPECT_EQ(Made(0)->ConnectCount, 1);

    // The answer has to be scripted before the call, because the message is shown from inside
    // OpenConnect.
    ScriptedDialogs().ExpectMessage(mrOk);
    frame.OpenConnect(QStringLiteral("どこにもない"));
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, QStringLiteral("不正な接続設定です。"));
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(FMade.size(), 1);
    // A refused name must leave no trace: the connection chosen before is still the one stored,
    // and no further window was opened.
    EXPECT_EQ(System().ConnectedName(), QStringLiteral("サンプル"));
}

TEST_F(FrameTest, OpenProjectLoadsIntoAWindowNamedByTheFile) {
    TFormMdiMain& frame = Frame();
    const QString file = FProgram.filePath(QStringLiteral("月次集計.ovp"));
    // An empty file is enough. OpenProject only needs to find it, since the loader that would read
    // it is replaced below.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    IMainForm* loadedInto = nullptr;
    QString loaded;
    frame.SetProjectLoader([&](IMainForm& w, const QString& name) {
        loadedInto = &w;
        loaded = name;
    });
    int actions = 0;
    frame.OpenProject(file, [&actions] { ++actions; });
    EXPECT_EQ(actions, 1);
    // The loader receives the window as IMainForm, so the pointer is converted to that base before
    // the comparison.
    EXPECT_EQ(loadedInto, static_cast<IMainForm*>(Made(0)));
    EXPECT_EQ(loaded, file);
    EXPECT_EQ(Made(0)->windowTitle(), QStringLiteral("月次集計"));
    EXPECT_FALSE(Made(0)->EmptyMode());

    ScriptedDialogs().ExpectMessage(mrOk);
    // Cleared so that null at the end really means the loader was not called for the file that
    // does not exist. The action count staying at 1 says the same of the callback.
    loadedInto = nullptr;
    frame.OpenProject(FProgram.filePath(QStringLiteral("ない.ovp")), [&actions] { ++actions; });
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, QStringLiteral("プロジェクトファイルが見つかりません。"));
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(loadedInto, nullptr);
}

TEST_F(FrameTest, RecentProjectIsSavedAtTheHeadOfTheList) {
    TFormMdiMain& frame = Frame();
    frame.AddProjectHistory(QStringLiteral("/p/b.ovp"));
    frame.AddProjectHistory(QStringLiteral("/p/a.ovp"));
    frame.AddProjectHistory(QStringLiteral("/p/b.ovp"));
    // Adding b, a and then b again moves b to the front instead of listing it twice, so the list
    // is b, a.
    EXPECT_EQ(ProjectHistory(), (QStringList{"/p/b.ovp", "/p/a.ovp"}));
    // Written to the file: a fresh settings object reads the same list.
    TSettingInfo again{QStringList()};
    const TXMLProjectHistoryType h = again.IXMLSetting().System().Application().ProjectHistory();
    ASSERT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Items(0), QStringLiteral("/p/b.ovp"));
}

TEST_F(FrameTest, SkinChangeReachesEveryWindowAndIsSaved) {
    TFormMdiMain& frame = ConnectedFrame();
    frame.GetOrCreateMainForm(QStringLiteral("b"), false, false);
    frame.ChangeSkin(QStringLiteral("MySkin_Office2013DarkGray"));
    EXPECT_EQ(Made(0)->ApplySkinCount, 1);
    EXPECT_EQ(Made(1)->ApplySkinCount, 1);
    // A second settings object reads the file itself, so this checks what was saved and not only
    // what the first object holds in memory.
    TSettingInfo again{QStringList()};
    EXPECT_EQ(again.IXMLSetting().System().Application().SkinName(),
              QStringLiteral("MySkin_Office2013DarkGray"));
}

TEST_F(FrameTest, FontsReachMainWindowsAndTheGridsOfOtherForms) {
    TFormMdiMain& frame = Frame();
    QWidget other;
    auto* grid = new QTableWidget(&other);
    // Puts a form that is no main window among those the frame can reach. Such a form has no
    // SetFont of its own to call, so the frame must set its font and that of its grid directly.
    TFormRegistry::Instance().RegisterForm(&other);
    const TFontValues oldApp = ApplicationSettei.Font, oldGrid = SimpleGridSettei.Font;
    // The two sizes differ on purpose: 13 on the grid or 17 on the form would show that the two
    // settings had been mixed up.
    ApplicationSettei.Font.Size = 13;
    SimpleGridSettei.Font.Size = 17;
    frame.SetFont();
    // The font settings are global, so they are put back right after the call and later tests see
    // the old values.
    ApplicationSettei.Font = oldApp;
    SimpleGridSettei.Font = oldGrid;
    EXPECT_EQ(Made(0)->SetFontCount, 1);
    EXPECT_EQ(Made(0)->font().pointSize(), 13);
    EXPECT_EQ(other.font().pointSize(), 13);
    EXPECT_EQ(grid->font().pointSize(), 17);
}

TEST_F(FrameTest, FontsReachTheWindowsInTheScreensOrder) {
    TFormMdiMain& frame = ConnectedFrame();
    frame.GetOrCreateMainForm(QStringLiteral("b"), false, false);
    frame.GetOrCreateMainForm(QStringLiteral("c"), false, false);
    Activate(Made(1));
    Activate(Made(2));
    Activate(Made(0));
    QList<int> order;
    for (int i = 0; i < 3; ++i)
        Made(i)->DuringSetFont = [&order, i] { order << i; };
    frame.SetFont();
    // Window 0 was used last, window 2 before it and window 1 first, so the order is 0, 2, 1.
    // Going by creation it would be 0, 1, 2.
    EXPECT_EQ(order, (QList<int>{0, 2, 1}));
}

TEST_F(FrameTest, ToolWindowsNotYetInTheProgramAreDisabledWithCaptionAndImage) {
    TFormMdiMain& frame = Frame();
    frame.ActionList->UpdateActions();
    for (TAction* a : {frame.ActCompare, frame.ActDBCopy, frame.ActDBCompare, frame.ActCsvEditor,
                       frame.ActObjectView, frame.ActActiveDirectoryList, frame.ActShowCodeCreate}) {
        SCOPED_TRACE(a->Name().toStdString());
        EXPECT_FALSE(a->Enabled());
        EXPECT_FALSE(a->Caption().isEmpty());
        EXPECT_GE(a->ImageIndex(), 0);
    }
    // The counterpart to the loop: it shows that the commands above are disabled individually and
    // not because the whole list is.
    EXPECT_TRUE(frame.ActTerminate->Enabled());
    EXPECT_EQ(frame.ActTerminate->Caption(), QStringLiteral("終了"));
    EXPECT_EQ(frame.ActAbout->Caption(), QStringLiteral("情報(&U)"));
}

TEST_F(FrameTest, HelpOpensTheProgramFoldersHelpFileAtItsContentsWhateverTheCurrentFolder) {
    TFormMdiMain& frame = Frame();
    const QString help = QDir(FProgram.path()).absoluteFilePath(QStringLiteral("Orvanta.chm"));
    ASSERT_TRUE(WriteFileBytes(help, ChmImage(SampleHelpObjects())));
    // A help file of the same name in the current folder is not the program's.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(WriteFileBytes(elsewhere.filePath(QStringLiteral("Orvanta.chm")),
                               ChmImage(SampleHelpObjects(true, "sub/page2.htm"))));
    const QString cwd = QDir::currentPath();
    // The current folder is changed only around the command and restored before events run, so the
    // other folder can affect nothing but the search for the help file.
    QDir::setCurrent(elsewhere.path());
    frame.ActShowHelp->Execute();
    QDir::setCurrent(cwd);
    RunEvents();
    const QList<THelpWindow*> windows = frame.HelpViewer().Windows();
    ASSERT_EQ(windows.size(), 1);
    THelpWindow* w = windows.front();
    EXPECT_EQ(w->FileName(), help);
    // The first page of the program's own file. The file in the other folder was built around
    // sub/page2.htm, so the topic also tells which of the two was opened.
    EXPECT_EQ(w->CurrentTopic(), QStringLiteral("/page1.htm"));
    EXPECT_EQ(w->ContentsTree()->topLevelItemCount(), 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(TFormRegistry::Instance().FormOwner(w), &frame);

    // The command again brings the same window forward.
    frame.ActShowHelp->Execute();
    EXPECT_EQ(frame.HelpViewer().Windows(), windows);
}

TEST_F(FrameTest, EveryHelpWindowClosesWithTheFrame) {
    TFormMdiMain& frame = Frame();
    ASSERT_TRUE(WriteFileBytes(HelpFilePath(), ChmImage(SampleHelpObjects())));
    const QString other = FProgram.filePath(QStringLiteral("Other.chm"));
    ASSERT_TRUE(WriteFileBytes(other, ChmImage(SampleHelpObjects())));
    frame.ActShowHelp->Execute();
    // One the frame does not own goes as well.
    frame.HelpViewer().DisplayContents(other, nullptr);
    // Collected while the frame is alive, and as QPointers, because the plain pointers would
    // dangle once the frame is gone and could not be checked for null.
    QList<QPointer<THelpWindow>> windows;
    for (THelpWindow* w : frame.HelpViewer().Windows())
        windows << QPointer<THelpWindow>(w);
    ASSERT_EQ(windows.size(), 2);
    // Destroys the frame inside the test, after which the reference frame must not be used.
    // TearDown resets the same pointer again, which does nothing when it is already empty.
    FFrame.reset();
    for (const QPointer<THelpWindow>& w : windows)
        EXPECT_TRUE(w.isNull());
}

TEST_F(FrameTest, AMissingHelpFileSaysSoAndOpensNothing) {
    TFormMdiMain& frame = Frame();
    ScriptedDialogs().ExpectMessage(mrOk);
    frame.ActShowHelp->Execute();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown().front().DlgType, TMsgDlgType::mtError);
    // The message has to contain the full path, so the user can see where the program expected the
    // file.
    EXPECT_TRUE(ScriptedDialogs().Shown().front().Text.contains(HelpFilePath()));
    EXPECT_TRUE(frame.HelpViewer().Windows().isEmpty());
    EXPECT_EQ(Open(), 1);
}

// ---- errors ----

TEST_F(FrameTest, ErrorWithoutAMainWindowShowsTheWholeChainTitledWithTheApplication) {
    TFormMdiMain& frame = Frame(false);
    // Together with Frame(false) this leaves a frame that has no window and will not open one
    // while the error is shown.
    QCoreApplication::removePostedEvents(&frame, WM_STARTUP);
    FormMdiMain = &frame;
    SetApplicationTitle(QStringLiteral("オルヴァンタ"));
    Exception outer(QStringLiteral("接続できません"));
    outer.SetInnerException(std::make_shared<Exception>(QStringLiteral("could not connect to server")));
    ScriptedDialogs().ExpectMessage(IDOK);
    ShowApplicationException(outer);
    // The global is cleared before the checks, because an ASSERT that fails would leave the test
    // at once and the frame is destroyed in TearDown.
    FormMdiMain = nullptr;
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    const TShownDialog& d = ScriptedDialogs().Shown()[0];
    EXPECT_EQ(d.Kind, TShownDialog::MessageBox);
    // Each message in the chain ends with a period, added where it is lacking, and the messages
    // are joined by a carriage return and a line feed, the outermost first.
    EXPECT_EQ(d.Text, QStringLiteral("接続できません.\r\ncould not connect to server."));
    EXPECT_EQ(d.Caption, QStringLiteral("オルヴァンタ"));
    EXPECT_EQ(d.DlgType, TMsgDlgType::mtError);
}

TEST_F(FrameTest, ErrorWithAMainWindowIsShownAsTheWindowShowsIt) {
    TFormMdiMain& frame = Frame();
    FormMdiMain = &frame;
    ScriptedDialogs().ExpectMessage(IDOK);
    ShowApplicationException(EConvertError(QStringLiteral("変換できません")));
    // This exception is passed over in silence. One answer is scripted and exactly one message may
    // appear, the one from the conversion error.
    ShowApplicationException(EInvalidOperation(QStringLiteral("not shown")));
    FormMdiMain = nullptr;
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, QStringLiteral("変換できません."));
}

struct TTextCase {
    const char* Name;
    std::vector<const char*> Chain; // outermost first
    const char* Text;
};

class FrameErrorText : public ::testing::TestWithParam<TTextCase> {};

// Builds the chain from the inside out, since an exception can only be given an inner one that
// already exists. For {"outer", "inner."} the first round makes "inner." with no inner exception,
// the second makes "outer" around it, and the variable inner ends up holding the outermost. Chain
// must have at least one entry, or the last line would dereference null.
TEST_P(FrameErrorText, Joined) {
    const TTextCase& c = GetParam();
    std::shared_ptr<Exception> inner;
    for (auto it = c.Chain.rbegin(); it != c.Chain.rend(); ++it) {
        auto e = std::make_shared<Exception>(QString::fromUtf8(*it));
        e->SetInnerException(inner);
        inner = e;
    }
    EXPECT_EQ(FrameExceptionText(*inner), QString::fromUtf8(c.Text));
}

// The rows fix the rule for the period: a digit at the end gets one, while a period or a closing
// bracket is left as it is. An empty inner message still adds its line break, which gives "outer."
// followed by an empty line.
INSTANTIATE_TEST_SUITE_P(Frame, FrameErrorText,
                         ::testing::Values(TTextCase{"One", {"失敗"}, "失敗."},
                                           TTextCase{"EndsWithPeriod", {"done."}, "done."},
                                           TTextCase{"EndsWithDigitGetsPeriod", {"code 42"}, "code 42."},
                                           TTextCase{"EndsWithBracketKeepsIt", {"(x)"}, "(x)"},
                                           TTextCase{"Chain", {"outer", "inner."}, "outer.\r\ninner."},
                                           TTextCase{"EmptyInner", {"outer", ""}, "outer.\r\n"}),
                         [](const auto& info) { return std::string(info.param.Name); });

class ThrowingObject : public QObject {
public:
    bool event(QEvent* e) override {
        // Only QEvent::User throws. Other events take the normal way through QObject, so the
        // object works as usual outside the test's own call.
        if (e->type() == QEvent::User)
            throw EConvertError(QStringLiteral("イベントで失敗"));
        return QObject::event(e);
    }
};

TEST(FrameBackstop, ExceptionOutOfAnEventHandlerIsShownAndStopsThere) {
    SetApplicationExceptionHandler(&ShowApplicationException);
    ThrowingObject target;
    QEvent e(QEvent::User);
    ScriptedDialogs().ExpectMessage(IDOK);
    bool crossed = false;
    // Catches whatever gets past the backstop and turns it into a flag. That way the handler is
    // taken out again on the way to the checks, even when the backstop fails.
    try {
        NotifyWithBackstop(*qApp, &target, &e);
    } catch (...) {
        crossed = true;
    }
    SetApplicationExceptionHandler({});
    EXPECT_FALSE(crossed);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, QStringLiteral("イベントで失敗."));
}

// ---- placement ----

struct TPlaceCase {
    const char* Name;
    // The order is top, left, width, height: {100, 200, 1000, 700} stands for QRect(200, 100,
    // 1000, 700). Each value may be absent.
    TStoredFormPos Stored;
    // Used where a stored value is absent, and returned unchanged when there is no screen.
    QRect Current;
    QList<QRect> Screens;
    // A start window opens exactly where it was stored. Another window is moved by 25 pixels to
    // the right and down, so that it does not cover the one before it.
    bool IsStart;
    QRect Expected;
};

class Placement : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(Placement, Rect) {
    const TPlaceCase& c = GetParam();
    EXPECT_EQ(MainFormRect(c.Stored, c.Current, c.Screens, c.IsStart), c.Expected);
}

const QRect kScreen(0, 0, 1920, 1080);
const QRect kRight(1920, 0, 1280, 1024);

// Correction to the screen comes before the shift. Left 9000 on a screen 1920 wide with width 800
// becomes 1120, top -5000 becomes 0, and the shift then gives 1145, 25. Because nothing is
// corrected afterwards, a window may end up past the edge: left 1120 also gives 1145, and 1145 +
// 800 is 1945. With two screens, left 3500 is pulled into the nearer one, whose right edge is at
// 3200, which gives 2400.
INSTANTIATE_TEST_SUITE_P(
    Frame, Placement,
    ::testing::Values(
        TPlaceCase{
            "StartWindowAsStored", {100, 200, 1000, 700}, {}, {kScreen}, true, QRect(200, 100, 1000, 700)},
        TPlaceCase{"OtherWindowMovesDownRight",
                   {100, 200, 1000, 700},
                   {},
                   {kScreen},
                   false,
                   QRect(225, 125, 1000, 700)},
        TPlaceCase{"LowHeightBecomes600", {10, 10, 1000, 50}, {}, {kScreen}, true, QRect(10, 10, 1000, 600)},
        TPlaceCase{"ZeroWidthBecomes800", {10, 10, 0, 700}, {}, {kScreen}, true, QRect(10, 10, 800, 700)},
        TPlaceCase{"OffEveryScreenPulledInThenShifted",
                   {-5000, 9000, 800, 600},
                   {},
                   {kScreen},
                   false,
                   QRect(1145, 25, 800, 600)},
        TPlaceCase{
            "ShiftMayPassTheEdge", {480, 1120, 800, 600}, {}, {kScreen}, false, QRect(1145, 505, 800, 600)},
        TPlaceCase{"LargerThanTheScreenTakesItsSize", {0, 0, 4000, 3000}, {}, {kScreen}, true, kScreen},
        TPlaceCase{"NearestScreenOfTwo",
                   {50, 3500, 800, 600},
                   {},
                   {kScreen, kRight},
                   true,
                   QRect(2400, 50, 800, 600)},
        TPlaceCase{"MissingValuesTakeTheCurrentRect",
                   {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                   QRect(30, 40, 900, 650),
                   {kScreen},
                   true,
                   QRect(30, 40, 900, 650)},
        TPlaceCase{
            "NoScreenKeepsTheWindow", {0, 0, 800, 600}, QRect(7, 8, 9, 10), {}, false, QRect(7, 8, 9, 10)}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- lists and the command line ----

TEST(FrameProjectHistory, BlanksAndRepeatsGoAndTenOlderEntriesStay) {
    // The new entry goes first and its older copy is dropped, as are the blank entry and the
    // second "b", which leaves a, b.
    EXPECT_EQ(NextProjectHistory("a", {"b", "a", "  ", "b"}), (QStringList{"a", "b"}));
    QStringList fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen << QStringLiteral("p%1").arg(i);
    // The limit applies to the older entries and not to the whole list: the new one plus p0 to p9
    // makes 11, and p10 to p14 are dropped.
    const QStringList next = NextProjectHistory("new", fifteen);
    EXPECT_EQ(next, QStringList{"new"} + fifteen.mid(0, 10));
    // Kept entries stay as they were written.
    EXPECT_EQ(NextProjectHistory("x", {" y "}), (QStringList{"x", " y "}));
}

struct TArgCase {
    const char* Name;
    QStringList Args;
    const char* Settings;
    bool Bde;
};

class CommandLine : public ::testing::TestWithParam<TArgCase> {};

// Two functions read the settings switch, and both are checked against the same expectation so
// that they cannot drift apart. Arguments without the switch give an empty string.
TEST_P(CommandLine, Switches) {
    const TArgCase& c = GetParam();
    EXPECT_EQ(SettingsFileArgument(c.Args), QString::fromUtf8(c.Settings));
    EXPECT_EQ(TSettingInfo::SettingFileParam(c.Args), QString::fromUtf8(c.Settings));
    EXPECT_EQ(HasBdeSwitch(c.Args), c.Bde);
}

// Letter case does not matter for either switch, so /S: after /s: still counts as the later one
// and wins. The BDE switch must begin with a slash or a dash and match as a whole: BDE alone and
// /BDEX are both ignored.
INSTANTIATE_TEST_SUITE_P(Frame, CommandLine,
                         ::testing::Values(TArgCase{"LaterSettingsSwitchWins",
                                                    {"/s:  first.xml  ", "/S:second.xml"},
                                                    "second.xml",
                                                    false},
                                           TArgCase{"NoSwitch", {"file.ovp"}, "", false},
                                           TArgCase{"BdeWithSlash", {"/bde"}, "", true},
                                           TArgCase{"BdeWithDash", {"-BDE", "/S:x.xml"}, "x.xml", true},
                                           TArgCase{"BdeNeedsItsIntroducer", {"BDE", "/BDEX"}, "", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FrameAffinity, PinsToTheFirstAllowedProcessorNotProcessorZero) {
    cpu_set_t old;
    CPU_ZERO(&old);
    // Keeps the processors allowed now, so they can be given back at the end. The 0 stands for the
    // calling thread.
    ASSERT_EQ(sched_getaffinity(0, sizeof(old), &old), 0);
    int last = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &old))
            last = cpu;
    // With a single processor allowed, pinning to the first allowed one and pinning to number zero
    // could not be told apart, so the test is skipped.
    if (CPU_COUNT(&old) < 2 || last == 0)
        GTEST_SKIP() << "needs two processors";
    // Only the last processor is allowed, as a task set or container may arrange.
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(last, &only);
    ASSERT_EQ(sched_setaffinity(0, sizeof(only), &only), 0);
    const bool pinned = PinToFirstProcessor();
    cpu_set_t now;
    CPU_ZERO(&now);
    sched_getaffinity(0, sizeof(now), &now);
    // Restored before the checks, so that neither the rest of this test nor later ones run on a
    // single processor, whatever the result is.
    sched_setaffinity(0, sizeof(old), &old);
    EXPECT_TRUE(pinned);
    EXPECT_EQ(CPU_COUNT(&now), 1);
    EXPECT_TRUE(CPU_ISSET(last, &now));
}

// ---- start-up ----

class Startup : public ::testing::Test, protected TTestProgramFolders {
protected:
    // Delivers what a case left in the queue, so that deferred deletes and messages do not reach
    // the next test.
    void TearDown() override { RunEvents(); }
};

TEST_F(Startup, ModulesAreMadeInOrderAndTheFirstWindowOpensFromTheMessageLoop) {
    QStringList order;
    {
        // The inner block ends the life of this object before the last check, because the dialog
        // service is looked at once more after it is gone.
        TOrvantaStartup startup({QStringLiteral("/S:OVSettei_Test.xml")}, &ScriptedDialogs());
        int made = 0;
        ASSERT_TRUE(startup.Start([&](TFormMdiMain& frame, bool isStart) {
            ++made;
            // Everything the window relies on exists by the time the first one is made.
            EXPECT_NE(SettingInfo, nullptr);
            EXPECT_NE(ComMod, nullptr);
            EXPECT_EQ(FormMdiMain, &frame);
            EXPECT_TRUE(isStart);
            return new TMainFormDouble(frame, isStart);
        }));
        EXPECT_EQ(&DialogService(), &ScriptedDialogs());
        ASSERT_NE(SettingInfo, nullptr);
        EXPECT_EQ(QFileInfo(SettingInfo->SettingPath()).fileName(), QStringLiteral("OVSettei_Test.xml"));
        EXPECT_NE(CommonMod, nullptr);
        EXPECT_NE(ComMod, nullptr);
        ASSERT_NE(startup.Frame(), nullptr);
        EXPECT_EQ(made, 0); // the window comes from WM_STARTUP, once the loop runs
        // Qt must not quit by itself when the last window closes. The frame decides that, as
        // closing a project can close the only window and open a new one.
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
        RunEvents();
        EXPECT_EQ(made, 1);
        ASSERT_EQ(startup.Frame()->MainForms().size(), 1);
        EXPECT_TRUE(startup.Frame()->MainForms()[0]->EmptyMode());
        // Called explicitly so that the globals can be checked while the start-up object still
        // exists. They are all null afterwards and no connection module is left in the list.
        startup.Shutdown();
        EXPECT_EQ(FormMdiMain, nullptr);
        EXPECT_EQ(ComMod, nullptr);
        EXPECT_EQ(SettingInfo, nullptr);
        EXPECT_EQ(CommonMod, nullptr);
        EXPECT_EQ(ConnectionModList().Count(), 0);
    }
    // The test's own dialogs are back for the next test.
    EXPECT_EQ(&DialogService(), &ScriptedDialogs());
}

TEST_F(Startup, TheApplicationWideLookIsSetBeforeTheFirstWindow) {
    // Whatever the look was before, the start-up settles it: flat, not native, the default skin
    // for every form and in pop-up menus, touch mode off.
    const TRootLookAndFeel before = RootLookAndFeel();
    // These four are set to the opposite of what is expected below, so the checks can only pass if
    // the start-up sets them itself.
    RootLookAndFeel().SkinName.clear();
    RootLookAndFeel().NativeStyle = true;
    RootLookAndFeel().TouchMode = true;
    RootLookAndFeel().UseSkinsInPopupMenus = false;
    TRootLookAndFeel seen;
    {
        TOrvantaStartup startup({QStringLiteral("/S:OVSettei_Test.xml")}, &ScriptedDialogs());
        ASSERT_TRUE(startup.Start([&](TFormMdiMain& frame, bool isStart) {
            // Copied inside the factory, which is the moment just before the first window is made.
            // A look that was set later would not show up in this copy.
            seen = RootLookAndFeel();
            return new TMainFormDouble(frame, isStart);
        }));
        RunEvents();
        startup.Shutdown();
    }
    EXPECT_EQ(seen.SkinName, QString::fromLatin1(DefaultSkinName));
    EXPECT_FALSE(seen.NativeStyle);
    EXPECT_FALSE(seen.TouchMode);
    EXPECT_TRUE(seen.UseSkinsInPopupMenus);
    EXPECT_TRUE(seen.UseSkinForAllForms);
    EXPECT_EQ(seen.Kind, TLookAndFeelKind::lfFlat);
    // The look is shared by the whole process. Assigning the old values is followed by applying
    // them, so later tests start with the look that was there before.
    RootLookAndFeel() = before;
    ApplyRootLookAndFeel();
}

TEST_F(Startup, SettingsThatCannotBeReadAreReportedAndNothingElseIsMade) {
    // A folder where the settings file should be: it cannot be read.
    ASSERT_TRUE(QDir(FProgram.path()).mkdir(QStringLiteral("OVSettei.xml")));
    TOrvantaStartup startup({}, &ScriptedDialogs());
    ScriptedDialogs().ExpectMessage(IDOK);
    // The factory should not be called at all. It still has to return a window, so it records the
    // failure and then makes one as usual.
    EXPECT_FALSE(startup.Start([](TFormMdiMain& frame, bool isStart) -> IMainForm* {
        ADD_FAILURE() << "no window may be made";
        return new TMainFormDouble(frame, isStart);
    }));
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ComMod, nullptr);
    EXPECT_EQ(FormMdiMain, nullptr);
    EXPECT_EQ(startup.Frame(), nullptr);
    // Runs the queue while the start-up object still exists, so a start-up message left behind by
    // the failed start would reach the factory above and be reported.
    RunEvents();
}

} // namespace

namespace {

// The program as ./run starts it: the real main window, closed by its user.
TEST_F(Startup, ClosingTheStartWindowEndsTheProgram) {
    TOrvantaStartup startup({}, &ScriptedDialogs());
    // Without a factory argument the program's own one is used, which is why the window below is a
    // real TFormMain and not the double.
    ASSERT_TRUE(startup.Start());
    int closes = 0;
    // Set before the events run, so the close is counted here and the test process goes on.
    startup.Frame()->OnCloseFrame = [&closes] { ++closes; };
    RunEvents();
    ASSERT_EQ(startup.Frame()->MainForms().size(), 1);
    QPointer<QWidget> window = startup.Frame()->MainForms()[0]->Window();
    EXPECT_NE(dynamic_cast<TFormMain*>(window.data()), nullptr);
    EXPECT_TRUE(window->isVisible());
    SaveScreenshot(window, QStringLiteral("StartWindow"));
    window->close();
    RunEvents();
    // The user's close must destroy the window and not merely hide it. The frame learns from this
    // that its last window is gone and asks once to be closed.
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(closes, 1);
    startup.Shutdown();
}

} // namespace
