// The pictures of the main window's commands: every command the ribbon, its drop-down menus, the
// page menu and the application menu show has a picture (the ones of tools this build does not
// have yet too, greyed), the application menu's tool group shows the frame's tools with their own
// pictures, and on a dark skin the pictures are the light ones of the dark theme. Screenshots of
// the window, its menus and the application menu in a light and a dark skin.
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/Backstage.h"
#include "Platform/Ui/ProgramImages.h"
#include "Platform/Ui/Ribbon.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/shell/UnitMain.h"
#include "tests/Project/Main/shell/StartWindowFixture.h"
#include "tests/support/ImagePixels.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

// Checks the pictures of the main window's commands by counting opaque pixels and by comparing
// whole images. The table placedCommands drives one case per command and is also the list that the
// ribbon's buttons and their menu entries are checked against, so the window and the table have to
// change together. RibbonButtons, ActionOf and ToolItem lead from a widget on screen to the
// command or tree row behind it. Images pass through same() before they are compared, because
// QImage treats equal pixels in different formats as unequal. The skin is shared state: cases
// change it through FCom, and TearDown puts it back.
QImage same(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void Settle() {
    SettleStartWindow();
}

// A frame with the style module and its empty start window, back on the default skin after each case.
class MainWindowImages : public TStartWindowFixture {
protected:
    // The frame goes first and its pending events run out, so the skin changes back when the frame
    // is already gone. The base TearDown comes last because the line before it still uses FCom.
    void TearDown() override {
        FFrame.reset();
        SettleStartWindow();
        FCom->SetSKin(QStringLiteral("MySkin_Office2013LightGray"));
        TStartWindowFixture::TearDown();
    }
    // The buttons of the ribbon that show a command (the skin gallery shows a swatch).
    std::vector<QToolButton*> RibbonButtons() const {
        // findChildren searches the whole tree below the ribbon, so buttons inside groups are
        // found too. A button without a default action runs no command and is left out, which lets
        // callers use defaultAction() without a null check.
        std::vector<QToolButton*> out;
        for (QToolButton* b : FWindow->Ribbon1->findChildren<QToolButton*>())
            if (b->defaultAction() && b != FWindow->Ribbon1->SkinGalleryButton())
                out.push_back(b);
        return out;
    }
    // Finds the window's command that wraps a given QAction by comparing pointers, not texts. The
    // result is null for an action that is not in ActionList1, so callers either assert on it or
    // skip the button.
    TAction* ActionOf(QAction* a) const {
        for (TAction* t : FWindow->ActionList1->Actions())
            if (t->Action() == a)
                return t;
        return nullptr;
    }
    // Looks only at the second level of the tree: top-level items are groups, and their direct
    // children are the tools. The caption must match the text of column 0 exactly, and the first
    // match wins. Without a tree the condition on the outer loop ends it at once and the result is
    // null, as it is for an unknown caption.
    QTreeWidgetItem* ToolItem(const QString& caption) const {
        auto* tree = FWindow->RbvgToolList->findChild<QTreeWidget*>();
        for (int g = 0; tree && g < tree->topLevelItemCount(); ++g)
            for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i)
                if (tree->topLevelItem(g)->child(i)->text(0) == caption)
                    return tree->topLevelItem(g)->child(i);
        return nullptr;
    }
};

// Every command the window shows, where it shows it, and whether the ribbon shows it large.
struct PlacedCommand {
    // Looked up with ActionList1->Find and also used as the name of the test case, so it must be
    // unique in the table and hold only characters that GoogleTest allows in a name.
    const char* Action;
    // Appears only in the text PrintTo writes for a failed case. No test checks that the command
    // really is in this place.
    const char* Where;
    // Adds the check of ImageListLarge under the same image index; with false only ImageList1 and
    // the action's own icon are checked.
    bool Large;
};

// GoogleTest finds this overload by the argument's type and uses it to describe a parameter.
// Without it a failed case would be described by the raw bytes of the struct.
void PrintTo(const PlacedCommand& c, std::ostream* os) {
    *os << c.Action << " (" << c.Where << ")";
}

// Used twice: each row is one PlacedCommandPicture case, and the names together form the set that
// the ribbon test looks its commands up in. A command added to a ribbon button or to one of the
// checked drop-down menus therefore needs a row here, or that test fails. Entries of the page menu
// and the application menu are not looked up in the table.
const PlacedCommand placedCommands[] = {
    {"ActConnect", "ribbon", true},
    {"ActTrans", "ribbon", true},
    {"ActNewSQLPage", "ribbon", true},
    {"ActToolWindows", "ribbon", true},
    {"ActDataImprot", "ribbon", false},
    {"ActDataSetSave", "ribbon", false},
    {"ActPageJyouken", "ribbon", false},
    {"ActJapanese", "ribbon", false},
    {"ActShowNull", "ribbon", false},
    {"ActViewMenu", "ribbon", false},
    {"ActTree", "ribbon", false},
    {"ActWindowList", "ribbon", false},
    {"ActPageBack", "quick access", false},
    {"ActPageFoward", "quick access", false},
    {"ActSelectConnect", "connection menu", false},
    {"ActReconnect", "connection menu", false},
    {"ActDisConnect", "connection menu", false},
    {"ActEditConnect", "connection menu", false},
    {"ActConnectionInfo", "connection menu", false},
    {"ActRefreshSchemaFromDB", "connection menu", false},
    {"ActReadTableDef", "connection menu", false},
    {"ActOutPutTableDef", "connection menu", false},
    {"ActBeginTrans", "transaction menu", false},
    {"ActCommit", "transaction menu", false},
    {"ActRollBack", "transaction menu", false},
    {"ActQueryBuilder", "tool menu", false},
    {"ActScriptExec", "tool menu", false},
    {"ActShowSqlLog", "tool menu", false},
    {"ActShowAllSchema", "tool menu", false},
    {"ActParamQuery", "tool menu", false},
    {"ActBulkInsert", "tool menu", false},
    {"ActStoredProc", "tool menu", false},
    {"ActShowMakeSchemaIni", "tool menu", false},
    {"ActShowVeiwDefForm", "tool menu", false},
    {"ActShowKeyMap", "tool menu", false},
    {"ActAlwaysShowEdit", "view menu", false},
    {"ActEditEnterSync", "view menu", false},
    {"ActStyleEdit", "view menu", false},
    {"ActZoomIn", "view menu", false},
    {"ActZoomOut", "view menu", false},
    {"ActDeletePage", "page menu", false},
    {"ActDeleteOtherPage", "page menu", false},
    {"ActDeleteAllPage", "page menu", false},
    {"ActPageNameChange", "page menu", false},
    {"ActPageMove", "page menu", false},
    {"ActPageFloat", "page menu", false},
    {"ActPageJyoukenPage", "page menu", false},
    {"ActConnectDB", "application menu", false},
    {"ActConnectExcel", "application menu", false},
    {"ActConnectAccess", "application menu", false},
    {"ActConnectCSV", "application menu", false},
    {"ActConnectNon", "application menu", false},
    {"ActOpenProjectRibbon", "application menu", false},
    {"ActSettei", "application menu", false},
    {"ActAbout", "application menu", false},
    {"ActShowHelp", "application menu", false},
    {"ActExit", "application menu", false},
    {"ActOpenProject", "project", false},
    {"ActSaveProject", "project", false},
    {"ActCloseProject", "project", false},
    {"ActClose", "window", false},
};

// TEST_P needs a parameter interface and the cases need the window fixture, so both are inherited.
// WithParamInterface adds the parameter without bringing in a second ::testing::Test base.
class PlacedCommandPicture : public MainWindowImages, public ::testing::WithParamInterface<PlacedCommand> {};

// An image index is only a number, so it can point at an empty or absent picture without any
// error. The case therefore counts opaque pixels in the image list itself and then in the icon the
// action hands out, which also covers the way from the list to the icon.
TEST_P(PlacedCommandPicture, HasAPictureInItsImageList) {
    ASSERT_TRUE(FWindow);
    const PlacedCommand& c = GetParam();
    TAction* a = FWindow->ActionList1->Find(QString::fromLatin1(c.Action));
    ASSERT_NE(a, nullptr);
    EXPECT_GT(OpaquePixels(FWindow->ImageList1->Image(a->ImageIndex())), 10) << "image " << a->ImageIndex();
    // The large list is read with the same index as the small one, so the two lists have to keep
    // the same order. The threshold is higher here, 40 pixels instead of 10, as the pictures are
    // larger.
    if (c.Large) {
        EXPECT_GT(OpaquePixels(FWindow->ImageListLarge->Image(a->ImageIndex())), 40)
            << "image " << a->ImageIndex();
    }
    // Commands of tools that come later are disabled and still show their picture, greyed.
    EXPECT_GT(OpaquePixels(a->Action()->icon().pixmap(16, 16, QIcon::Disabled).toImage()), 10);
}

// The action name becomes the last part of the test name, so a single command can be run with a
// filter such as *ActCommit.
INSTANTIATE_TEST_SUITE_P(Commands, PlacedCommandPicture, ::testing::ValuesIn(placedCommands),
                         [](const auto& info) { return std::string(info.param.Action); });

// Works in the opposite direction to the table: it starts from what the window shows and requires
// a known command and a visible picture for each ribbon button and each entry of its menu. The
// page menu is checked for pictures only.
TEST_F(MainWindowImages, EveryRibbonButtonAndMenuEntryShowsAPicture) {
    ASSERT_TRUE(FWindow);
    // Runs the commands' update step first, so the icons are read with the enabled states the
    // window would have at this moment.
    FWindow->ActionList1->UpdateActions();
    std::set<std::string> listed;
    for (const PlacedCommand& c : placedCommands)
        listed.insert(c.Action);
    const std::vector<QToolButton*> buttons = RibbonButtons();
    // Without a lower bound the loop below would pass when the search finds no buttons at all.
    ASSERT_GE(buttons.size(), 10u);
    for (QToolButton* b : buttons) {
        TAction* a = ActionOf(b->defaultAction());
        ASSERT_NE(a, nullptr) << b->objectName().toStdString();
        EXPECT_TRUE(listed.count(a->Name().toStdString()))
            << a->Name().toStdString() << " is not in the table";
        // Drawn at the button's own icon size and in both modes, because a disabled command must
        // still show something recognisable and not an empty space.
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
            EXPECT_GT(OpaquePixels(b->icon().pixmap(b->iconSize(), mode).toImage()), 10)
                << a->Name().toStdString() << " mode " << int(mode);
        // The window list is filled as it opens; every other menu holds commands.
        if (!b->menu() || b->menu() == FWindow->MenuWindowList)
            continue;
        for (QAction* entry : b->menu()->actions()) {
            if (entry->isSeparator())
                continue;
            TAction* item = ActionOf(entry);
            ASSERT_NE(item, nullptr) << entry->text().toStdString();
            EXPECT_TRUE(listed.count(item->Name().toStdString()))
                << item->Name().toStdString() << " is not in the table";
            EXPECT_GT(OpaquePixels(entry->icon().pixmap(16, 16).toImage()), 10) << item->Name().toStdString();
        }
    }
    for (QAction* entry : FWindow->PopupMenuPage->actions())
        if (!entry->isSeparator()) {
            EXPECT_GT(OpaquePixels(entry->icon().pixmap(16, 16).toImage()), 10)
                << entry->text().toStdString();
        }
}

TEST_F(MainWindowImages, TheApplicationMenusButtonsShowPictures) {
    ASSERT_TRUE(FWindow);
    // The application menu is opened and then refreshed before its buttons are searched, so the
    // search sees them in their filled state.
    FWindow->ShowAppMenu();
    FWindow->RefreshBackstage();
    int seen = 0;
    for (QToolButton* b : FWindow->BackstageView->findChildren<QToolButton*>()) {
        // Buttons without a default action, or with one that is not in ActionList1, give null and
        // are skipped. Only the window's own commands count towards the total at the end.
        TAction* a = b->defaultAction() ? ActionOf(b->defaultAction()) : nullptr;
        if (!a)
            continue;
        ++seen;
        EXPECT_GT(OpaquePixels(b->icon().pixmap(16, 16).toImage()), 10) << a->Name().toStdString();
    }
    EXPECT_GE(seen, 11);
}

// The tool group: the window's tools with their pictures, the frame's with the picture of the
// frame's own command (the frame's commands number their pictures in the frame's list).
TEST_F(MainWindowImages, TheToolGroupShowsEveryToolWithItsPicture) {
    ASSERT_TRUE(FWindow);
    FWindow->ShowAppMenu();
    FWindow->RefreshBackstage();
    // Each row sets exactly one of the two pointers, and that choice decides which image list the
    // expected picture comes from. For コード生成 Window is null, so the index of the frame's
    // ActShowCodeCreate is read in the frame's list; the same number in ImageList1 may stand for
    // another picture.
    const struct {
        const char* Caption;
        TAction* Window;
        TAction* Frame;
    } tools[] = {
        {"SQLログ表示", FWindow->ActShowSqlLog, nullptr},
        {"CSV読み込み用スキーマ生成", FWindow->ActShowMakeSchemaIni, nullptr},
        {"スキーマ情報", FWindow->ActShowAllSchema, nullptr},
        {"パラメータクエリ一括実行", FWindow->ActParamQuery, nullptr},
        {"スクリプト実行", FWindow->ActScriptExec, nullptr},
        {"バルクインサート", FWindow->ActBulkInsert, nullptr},
        {"クエリビルダー", FWindow->ActQueryBuilder, nullptr},
        {"ストアドプロシージャ", FWindow->ActStoredProc, nullptr},
        {"コード生成", nullptr, FFrame->ActShowCodeCreate},
        {"データ比較", nullptr, FFrame->ActCompare},
        {"DB間テーブルコピー", nullptr, FFrame->ActDBCopy},
        {"DB間テーブル比較", nullptr, FFrame->ActDBCompare},
        {"CSVエディタ", nullptr, FFrame->ActCsvEditor},
        {"JSON XML パーサー", nullptr, FFrame->ActObjectView},
        {"Active Directory情報", nullptr, FFrame->ActActiveDirectoryList},
    };
    TImageList* frameImages = ComMod->ImageLists->ImgApp;
    for (const auto& t : tools) {
        QTreeWidgetItem* item = ToolItem(QString::fromUtf8(t.Caption));
        ASSERT_NE(item, nullptr) << t.Caption;
        const QImage shown = same(item->icon(0).pixmap(16, 16).toImage());
        // The comparison below would also hold for two empty images, so the picture shown must
        // first have some opaque pixels.
        EXPECT_GT(OpaquePixels(shown), 10) << t.Caption;
        const QImage expected = t.Window ? FWindow->ImageList1->Image(t.Window->ImageIndex())
                                         : frameImages->Image(t.Frame->ImageIndex());
        EXPECT_EQ(shown, same(expected)) << t.Caption;
    }
}

TEST_F(MainWindowImages, ADarkSkinShowsTheDarkThemesPicturesAndALightOneTheLightOnes) {
    ASSERT_TRUE(FWindow);
    // Monochrome pictures, which the light theme draws in dark grey.
    const struct {
        TAction* Action;
        const char* Picture;
    } commands[] = {{FWindow->ActionList1->Find(QStringLiteral("ActToolWindows")), "actions/16/tools.svg"},
                    {FWindow->ActPageBack, "actions/16/go-previous.svg"},
                    {FWindow->ActConnect, "actions/16/network-disconnect.svg"},
                    {FWindow->ActWindowList, "actions/16/window.svg"}};
    // Keeps the light pictures in the order of the commands, so light[i] belongs to commands[i] in
    // both later loops.
    std::vector<QImage> light;
    for (const auto& c : commands) {
        ASSERT_NE(c.Action, nullptr) << c.Picture;
        light.push_back(same(c.Action->Action()->icon().pixmap(16, 16).toImage()));
        EXPECT_EQ(light.back(), same(RenderProgramPicture(c.Picture, 16, TImageTheme::Light))) << c.Picture;
    }
    FCom->SetSKin(QStringLiteral("MySkin_DevExpressDarkStyle"));
    // Lets the work queued by the skin change finish before the icons are read again.
    Settle();
    for (size_t i = 0; i < std::size(commands); ++i) {
        const auto& c = commands[i];
        const QImage dark = same(c.Action->Action()->icon().pixmap(16, 16).toImage());
        // Two checks are needed. This one shows that the icon really changed with the skin, the
        // next one that it changed to the dark theme's drawing of the same picture.
        EXPECT_NE(dark, light[i]) << c.Picture;
        EXPECT_EQ(dark, same(RenderProgramPicture(c.Picture, 16, TImageTheme::Dark))) << c.Picture;
        // The large list has to follow the skin as well. Its expected picture comes from the same
        // SVG drawn at 32 pixels, although the path names the 16 pixel folder.
        EXPECT_EQ(same(FWindow->ImageListLarge->Image(c.Action->ImageIndex())),
                  same(RenderProgramPicture(c.Picture, 32, TImageTheme::Dark)))
            << c.Picture;
    }
    FCom->SetSKin(QStringLiteral("MySkin_Office2013LightGray"));
    Settle();
    // Going back must give exactly the pictures stored at the start, so a dark picture that stays
    // behind after the round trip is caught.
    for (size_t i = 0; i < std::size(commands); ++i)
        EXPECT_EQ(same(commands[i].Action->Action()->icon().pixmap(16, 16).toImage()), light[i])
            << commands[i].Picture;
}

TEST_F(MainWindowImages, ScreenshotsInALightAndADarkSkin) {
    ASSERT_TRUE(FWindow);
    // Both skins run in one window, so the second pass also shows what a skin change does to a
    // window that has been used. The skin name is part of each file name, which keeps the two sets
    // apart.
    for (const char* skin : {"MySkin_Office2013LightGray", "MySkin_DevExpressDarkStyle"}) {
        FCom->SetSKin(QString::fromLatin1(skin));
        FWindow->ApplySkin();
        FWindow->resize(1100, 700);
        FWindow->show();
        // Opens a page first, so the main picture shows the window with work in it and not just
        // the empty start.
        FWindow->ActNewSQLPageExecute();
        FWindow->ActionList1->UpdateActions();
        Settle();
        const QString name = QString::fromLatin1(skin);
        // Only this first picture is required to exist on disk. The others are written for people
        // to look at and cannot fail the test through their result.
        EXPECT_TRUE(QFile::exists(SaveScreenshot(FWindow, QStringLiteral("images_main_") + name)));
        // The window list is left out because its menu is filled as it opens and has nothing to
        // show here.
        for (QToolButton* b : RibbonButtons())
            if (b->menu() && b->menu() != FWindow->MenuWindowList)
                SaveScreenshot(b->menu(), QStringLiteral("images_menu_%1_%2").arg(b->objectName(), name));
        SaveScreenshot(FWindow->PopupMenuPage, QStringLiteral("images_menu_page_") + name);
        FWindow->ShowAppMenu();
        FWindow->RefreshBackstage();
        FWindow->BackstageView->SetActiveTab(FWindow->BackstageTabTool);
        // Changing the tab may leave layout and painting in the event queue, so events run before
        // each picture is taken.
        Settle();
        SaveScreenshot(FWindow, QStringLiteral("images_appmenu_tools_") + name);
        FWindow->BackstageView->SetActiveTab(FWindow->BackstageTabConnect);
        Settle();
        SaveScreenshot(FWindow, QStringLiteral("images_appmenu_connect_") + name);
        FWindow->CloseAppMenu();
        // Closes whatever the pictures may have left open, so nothing from this skin covers the
        // window in the next pass. Hiding a menu that is not shown has no effect, so the loop need
        // not ask which ones were opened, and it includes the window list.
        for (QToolButton* b : RibbonButtons())
            if (b->menu())
                b->menu()->hide();
        FWindow->PopupMenuPage->hide();
    }
}

} // namespace
