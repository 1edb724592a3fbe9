/*
 * Exercises the behaviour a sample tool window inherits from TCommonForm: ownership, registration,
 * toolbar locking, closing on Escape and skinning. The plain tests build the form directly and
 * read back its Qt state and the TFormRegistry singleton. The skin tests need a live TComMod, so
 * their fixture creates one, publishes it through the global ComMod and puts the changed global
 * colours and hooks back afterwards. Showing the form matters to the order of several tests,
 * because the native window and the toolbar lock are checked only after it.
 */
#include "Project/Main/foundation/ui/CommonForm.h"

#include "Platform/Ui/FormRegistry.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A tool window as the program's tool windows are made: a toolbar over an editor.
class TSampleToolForm : public TCommonForm, public ISkinForm {
public:
    explicit TSampleToolForm(QWidget* owner) : TCommonForm(owner) {
        setWindowTitle(QStringLiteral("SQLログ - 本番DB"));
        auto* layout = new QVBoxLayout(this);
        Bar = new QToolBar(this);
        Bar->addAction(QStringLiteral("保存"));
        Bar->addAction(QStringLiteral("クリア"));
        Bar->addAction(QStringLiteral("閉じる"));
        layout->addWidget(Bar);
        layout->addWidget(new QLabel(QStringLiteral("接続先：本番データベース（社員・部署）")));
        auto* edit = new QLineEdit(QStringLiteral("検索する語句"));
        layout->addWidget(edit);
        auto* memo = new QPlainTextEdit(
            QStringLiteral("2026/12/16 10:00:00 SELECT * FROM 社員 WHERE 部署コード = :部署\n"
                           "2026/12/16 10:00:01 取得件数: 1,024件"));
        layout->addWidget(memo, 1);
        resize(520, 260);
    }
    // Counts the calls so that a test can compare the number before and after a skin change.
    void ApplySkin() override { ++SkinsApplied; }

    QToolBar* Bar = nullptr;
    int SkinsApplied = 0;
};

// sendEvent delivers the key before it returns, so the caller can check the effect on the next
// line. It does not take ownership, which is why the event may live on the stack.
void PressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

TEST(CommonFormTest, AToolWindowIsATopLevelWindowOfItsOwnKeptByItsOwner) {
    auto main = std::make_unique<QWidget>();
    // The form is made with a bare new because its owner is to free it; QPointer turns null when
    // that happens.
    QPointer<TSampleToolForm> form = new TSampleToolForm(main.get());
    form->show();
    EXPECT_EQ(form->windowType(), Qt::Window);
    EXPECT_EQ(form->parentWidget(), nullptr);
    // A widget has a window handle only once its native window exists, hence the show above. The
    // check must stop the test here, as the next line dereferences the handle.
    ASSERT_NE(form->windowHandle(), nullptr);
    EXPECT_EQ(form->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(form->Owner(), main.get());
    EXPECT_TRUE(TFormRegistry::Instance().OwnedForms(main.get()).contains(form.data()));
    EXPECT_TRUE(TFormRegistry::Instance().OpenForms().contains(form.data()));
    // The application's font and palette reach the form; nothing of its own is set.
    EXPECT_FALSE(form->testAttribute(Qt::WA_SetFont));
    EXPECT_EQ(form->font(), QApplication::font());
    // The form has no Qt parent, so ordinary parent-child deletion can't free it. Its end here has
    // to come from the owner link alone.
    main.reset();
    EXPECT_TRUE(form.isNull());
}

TEST(CommonFormTest, AFormWithoutOwnerStaysUntilFreed) {
    // With no owner to free it, the test holds the form itself.
    auto form = std::make_unique<TSampleToolForm>(nullptr);
    EXPECT_EQ(form->Owner(), nullptr);
    EXPECT_TRUE(TFormRegistry::Instance().OpenForms().contains(form.get()));
}

TEST(CommonFormTest, ToolbarsAreLockedWhenShown) {
    TSampleToolForm form(nullptr);
    // Movable is still the toolbar's state after construction, which shows that the lock comes
    // with showing the form and not with building it.
    EXPECT_TRUE(form.Bar->isMovable());
    form.show();
    EXPECT_FALSE(form.Bar->isMovable());
    EXPECT_FALSE(form.Bar->isFloatable());
    EXPECT_FALSE(form.Bar->toggleViewAction()->isEnabled());
    EXPECT_EQ(form.Bar->contextMenuPolicy(), Qt::PreventContextMenu);
}

TEST(CommonFormTest, EscapeClosesOnlyAFormThatCancelsOnIt) {
    // Without cancelling, Escape leaves the form visible; with it, the form hides and its result
    // is Rejected.
    const struct {
        bool CancelOnEscape;
        bool VisibleAfter;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        TSampleToolForm form(nullptr);
        form.SetCancelOnEscape(c.CancelOnEscape);
        form.show();
        PressKey(&form, Qt::Key_Escape);
        EXPECT_EQ(form.isVisible(), c.VisibleAfter) << c.CancelOnEscape;
        if (!c.VisibleAfter) {
            EXPECT_EQ(form.result(), QDialog::Rejected);
        }
    }
}

// Runs each test once per skin name. The module is created and destroyed around each run, so no
// skin state in it carries over.
class CommonFormSkinTest : public ::testing::TestWithParam<const char*>, protected TTestProgramFolders {
protected:
    void SetUp() override {
        // Copies of the global colours and hooks are taken before the module exists, so they hold
        // the values from before anything it does.
        FColors = SkinColors;
        FHooks = SettingInfoHooks;
        FMod = std::make_unique<TComMod>();
        // The global only points at the module; FMod keeps ownership.
        ComMod = FMod.get();
        FMod->DataModuleCreate();
    }
    // The module is shut down and freed first and the globals are written back last, so nothing
    // its shutdown does to them can outlast the test.
    void TearDown() override {
        FMod->DataModuleDestroy();
        FMod.reset();
        SkinColors = FColors;
        SettingInfoHooks = FHooks;
    }
    TSkinColorSet FColors;
    TSettingInfoHooks FHooks;
    std::unique_ptr<TComMod> FMod;
};

TEST_P(CommonFormSkinTest, TheFormTakesTheSkinAndHearsItsChanges) {
    const QString skin = QString::fromLatin1(GetParam());
    // The skin is set before the form is made, so the form must pick it up by itself and not
    // through a change notice.
    FMod->SetSKin(skin);
    QWidget main;
    TSampleToolForm form(&main);
    const QString path = SaveScreenshot(&form, QStringLiteral("common_form_") + skin);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(TSkinController::FormSkinName(&form), FMod->dxSkinController1->CurrentSkin().Name);
    EXPECT_EQ(form.palette().color(QPalette::Window),
              FMod->dxSkinController1->CurrentSkin().Palette().color(QPalette::Window));
    // Skins applied so far don't matter; the change below must add exactly one. In the
    // MySkin_Office2013LightGray run the name set is the one already given above, and the count
    // must still rise.
    const int before = form.SkinsApplied;
    FMod->SetSKin(QStringLiteral("MySkin_Office2013LightGray"));
    EXPECT_EQ(form.SkinsApplied, before + 1);
}

// The skin name becomes the test's suffix. GoogleTest accepts only letters, digits and underscores
// there, and the names must be unique, so a new skin name has to meet both.
INSTANTIATE_TEST_SUITE_P(Skins, CommonFormSkinTest,
                         ::testing::Values("MySkin_Office2013LightGray", "MySkin_DevExpressDarkStyle"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
