/*
 * Checks the skins from their resource data up to the pixels they give. BuiltInSkin reads a
 * shipped skin, TSkinRegistry holds skins by name, and TSkinController turns a chosen name into
 * the application's style and palette, or into a form's own when the OnSkinForm hook answers
 * differently. The registry, the form registry and the application's style are shared by the whole
 * process, so what one test leaves there is met by the next. Tests that look up a shipped skin
 * therefore register the set first, and expected colours are mostly read from the registry instead
 * of being written out.
 */
#include "Platform/Ui/Skin.h"
#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/SkinController.h"
#include "Platform/Ui/SkinStyle.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The names the registry knows, in mixed case. BuiltInSkin takes the upper-case resource names
// instead, so the two spellings cannot be exchanged.
const char* const Light = "MySkin_Office2013LightGray";
const char* const Dark = "MySkin_DevExpressDarkStyle";
const char* const Darkroom = "MySkin_Darkroom";

// Runs many times in one process, once before each SkinControllerTest alone, so Register has to
// accept a name it already holds.
void registerShipped() {
    for (const QString& res : BuiltInSkinResourceNames())
        TSkinRegistry::Instance().Register(BuiltInSkin(res));
}

// Pairs a colour's name with a pointer to its member, so that one loop can check the whole table
// and a failure still says which colour is missing.
struct TColorMember {
    const char* Name;
    QColor TSkinColors::*Member;
};

// Every colour a window may read from a skin; the row-header colour is optional.
const TColorMember ColorMembers[] = {
    {"Window", &TSkinColors::Window},
    {"WindowText", &TSkinColors::WindowText},
    {"Button", &TSkinColors::Button},
    {"ButtonText", &TSkinColors::ButtonText},
    {"Border", &TSkinColors::Border},
    {"Highlight", &TSkinColors::Highlight},
    {"HighlightedText", &TSkinColors::HighlightedText},
    {"Link", &TSkinColors::Link},
    {"ToolTip", &TSkinColors::ToolTip},
    {"ToolTipText", &TSkinColors::ToolTipText},
    {"Form", &TSkinColors::Form},
    {"Content", &TSkinColors::Content},
    {"ContentText", &TSkinColors::ContentText},
    {"ContentOdd", &TSkinColors::ContentOdd},
    {"ContentEven", &TSkinColors::ContentEven},
    {"Editor", &TSkinColors::Editor},
    {"EditorText", &TSkinColors::EditorText},
    {"VGridCategory", &TSkinColors::VGridCategory},
    {"VGridCategoryText", &TSkinColors::VGridCategoryText},
    {"VGridLine", &TSkinColors::VGridLine},
    {"VGridBandLine", &TSkinColors::VGridBandLine},
    {"Selection", &TSkinColors::Selection},
    {"SelectionText", &TSkinColors::SelectionText},
    {"Inactive", &TSkinColors::Inactive},
    {"InactiveText", &TSkinColors::InactiveText},
    {"Header", &TSkinColors::Header},
    {"HeaderText", &TSkinColors::HeaderText},
    {"HeaderBackground", &TSkinColors::HeaderBackground},
    {"HeaderBackgroundText", &TSkinColors::HeaderBackgroundText},
    {"SchedulerControl", &TSkinColors::SchedulerControl},
    {"SchedulerNavigator", &TSkinColors::SchedulerNavigator},
    {"ClassicTimeRuler", &TSkinColors::ClassicTimeRuler},
    {"TimeRuler", &TSkinColors::TimeRuler},
    {"TimeRulerText", &TSkinColors::TimeRulerText},
    {"LayoutViewText", &TSkinColors::LayoutViewText},
};

// The parameter is a resource name for BuiltInSkin; these tests read the skin directly and do not
// need the registry.
class ShippedSkinTest : public ::testing::TestWithParam<const char*> {};

// A default-made QColor is invalid, so a colour that the skin's data does not set shows up here. A
// colour added to TSkinColors is checked only once it has a row in ColorMembers.
TEST_P(ShippedSkinTest, HasEveryColourAWindowReads) {
    const TSkin skin = BuiltInSkin(QString::fromLatin1(GetParam()));
    EXPECT_FALSE(skin.IsNative());
    EXPECT_TRUE(skin.Name.startsWith(QLatin1String("MySkin_")));
    for (const TColorMember& m : ColorMembers)
        EXPECT_TRUE((skin.Colors.*m.Member).isValid()) << skin.Name.toStdString() << " " << m.Name;
}

// Lightness runs from 0 to 255 and the two must differ by more than 90. The absolute value lets
// dark text on light and light text on dark both pass: 30 on 240 gives 210, while 120 on 200 gives
// 80 and fails.
TEST_P(ShippedSkinTest, TextStandsOutFromItsBackground) {
    const TSkinColors c = BuiltInSkin(QString::fromLatin1(GetParam())).Colors;
    const std::pair<QColor, QColor> pairs[] = {{c.Content, c.ContentText},
                                               {c.Editor, c.EditorText},
                                               {c.Window, c.WindowText},
                                               {c.Selection, c.SelectionText},
                                               {c.Header, c.HeaderText},
                                               {c.Button, c.ButtonText},
                                               {c.VGridCategory, c.VGridCategoryText}};
    for (const auto& [back, text] : pairs)
        EXPECT_GT(std::abs(back.lightness() - text.lightness()), 90) << back.name().toStdString();
}

// The resource name becomes the end of the test's name, which works because gtest allows letters,
// digits and underscores there. Two equal names would clash.
INSTANTIATE_TEST_SUITE_P(Skins, ShippedSkinTest,
                         ::testing::Values("MYSKIN_OFFICE2013LIGHTGRAY", "MYSKIN_DEVEXPRESSDARKSTYLE",
                                           "MYSKIN_DARKROOM"),
                         [](const auto& info) { return std::string(info.param); });

// An unknown name is an ordinary answer for the registry, which returns null, but an error for
// BuiltInSkin, which throws.
TEST(SkinRegistryTest, ShippedSkinsAreRegisteredUnderTheirNames) {
    registerShipped();
    for (const char* name : {Light, Dark, Darkroom})
        ASSERT_NE(TSkinRegistry::Instance().Find(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(TSkinRegistry::Instance().Find(QStringLiteral("MySkin_Removed")), nullptr);
    EXPECT_EQ(TSkinRegistry::Instance().Find(QString()), nullptr);
    EXPECT_THROW(BuiltInSkin(QStringLiteral("MYSKIN_REMOVED")), EArgumentException);
}

// The native skin is found without being registered, is left out of Names(), and its name cannot
// be taken by another skin. A list built from Names() has to add it separately.
TEST(SkinRegistryTest, NativeIsAlwaysKnownAndTakesThePlatformPalette) {
    const TSkin* native = TSkinRegistry::Instance().Find(QStringLiteral("Native"));
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->IsNative());
    EXPECT_EQ(native->Colors.Editor, native->Palette().color(QPalette::Base));
    EXPECT_FALSE(TSkinRegistry::Instance().Names().contains(QStringLiteral("Native")));
    TSkin fake;
    fake.Name = QStringLiteral("Native");
    EXPECT_THROW(TSkinRegistry::Instance().Register(fake), EArgumentException);
}

// Works on a copy under a name of its own, so the shipped skins stay registered for the tests that
// follow.
TEST(SkinRegistryTest, UnregisterForgetsTheName) {
    TSkin extra = BuiltInSkin(QStringLiteral("MYSKIN_DARKROOM"));
    extra.Name = QStringLiteral("MySkin_Extra");
    TSkinRegistry::Instance().Register(extra);
    EXPECT_NE(TSkinRegistry::Instance().Find(extra.Name), nullptr);
    TSkinRegistry::Instance().Unregister(extra.Name);
    EXPECT_EQ(TSkinRegistry::Instance().Find(extra.Name), nullptr);
}

// gtest makes a new fixture object for each test, so every test starts with a newly made
// controller, while the registry and the application's style carry over.
class SkinControllerTest : public ::testing::Test {
protected:
    // The skins are registered before the controller is made, so their names can be found from its
    // construction on.
    void SetUp() override {
        registerShipped();
        controller = std::make_unique<TSkinController>();
    }
    std::unique_ptr<TSkinController> controller;
};

// Tells which skin the application draws with. The cast fails for a style that is not a
// TSkinStyle, which includes the icon-caching style of the native skin, and the fixed marker
// returned then is no shipped skin's name.
QString appStyleSkin() {
    auto* s = qobject_cast<TSkinStyle*>(QApplication::style());
    return s ? s->Skin().Name : QStringLiteral("<platform>");
}

// Each name differs from the one before it, so every round needs a real switch of style and
// palette; a controller that applied only its first choice would fail in the second round.
TEST_F(SkinControllerTest, ChosenSkinGivesTheApplicationItsStyleAndPalette) {
    for (const char* name : {Dark, Darkroom, Light}) {
        controller->SetSkinName(QString::fromLatin1(name));
        const TSkin* skin = TSkinRegistry::Instance().Find(QString::fromLatin1(name));
        EXPECT_EQ(appStyleSkin(), QString::fromLatin1(name));
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), skin->Colors.Window) << name;
        EXPECT_EQ(QApplication::palette().color(QPalette::Base), skin->Colors.Editor) << name;
    }
}

// The native style wins over a skin already chosen. It is switched off again before the unknown
// name is set, so the last check rests on the unknown name alone.
TEST_F(SkinControllerTest, NativeStyleAndUnknownNamesUseThePlatformStyle) {
    controller->SetSkinName(QString::fromLatin1(Dark));
    controller->SetNativeStyle(true);
    EXPECT_EQ(appStyleSkin(), QStringLiteral("<platform>"));
    EXPECT_TRUE(controller->CurrentSkin().IsNative());
    controller->SetNativeStyle(false);
    controller->SetSkinName(QStringLiteral("MySkin_Removed"));
    EXPECT_EQ(appStyleSkin(), QStringLiteral("<platform>"));
}

// Updates nest: after two BeginUpdate calls the first EndUpdate still leaves the light skin in
// place, and only the second one applies the dark skin chosen in between.
TEST_F(SkinControllerTest, ChangesInsideAnUpdateApplyAtItsEnd) {
    controller->SetSkinName(QString::fromLatin1(Light));
    controller->BeginUpdate();
    controller->BeginUpdate();
    controller->SetSkinName(QString::fromLatin1(Dark));
    controller->EndUpdate();
    EXPECT_EQ(appStyleSkin(), QString::fromLatin1(Light));
    controller->EndUpdate();
    EXPECT_EQ(appStyleSkin(), QString::fromLatin1(Dark));
}

// Follows one form into a skin of its own and back, beside a second form that goes with the
// application.
TEST_F(SkinControllerTest, FormKeptInTheDefaultSkinWhateverIsChosen) {
    QWidget keep;
    keep.setObjectName(QStringLiteral("keep"));
    auto* edit = new QLineEdit(&keep);
    QWidget follow;
    TFormRegistry::Instance().RegisterForm(&keep);
    TFormRegistry::Instance().RegisterForm(&follow);
    // The hook is given a form and the chosen name and answers with the skin that form is to use;
    // handing back the chosen name lets the form follow the application.
    controller->OnSkinForm = [](QWidget* form, const QString& chosen) {
        return form->objectName() == QLatin1String("keep") ? QString::fromLatin1(Light) : chosen;
    };
    controller->SetSkinName(QString::fromLatin1(Dark));
    const TSkin* light = TSkinRegistry::Instance().Find(QString::fromLatin1(Light));
    const TSkin* dark = TSkinRegistry::Instance().Find(QString::fromLatin1(Dark));
    EXPECT_EQ(keep.palette().color(QPalette::Window), light->Colors.Window);
    EXPECT_EQ(edit->palette().color(QPalette::Base), light->Colors.Editor);
    // Qt does not pass a widget's own style on to its children, so the controller has to set it on
    // them too. That is why the line edit is checked and not only the form.
    auto* editStyle = qobject_cast<TSkinStyle*>(edit->style());
    ASSERT_NE(editStyle, nullptr);
    EXPECT_EQ(editStyle->Skin().Name, QString::fromLatin1(Light));
    EXPECT_EQ(follow.palette().color(QPalette::Window), dark->Colors.Window);
    EXPECT_EQ(TSkinController::FormSkinName(&keep), QString::fromLatin1(Light));

    // Choosing the default skin: the kept form follows the application again.
    controller->SetSkinName(QString::fromLatin1(Light));
    // With no difference left, the form's own palette and style must be taken away, not replaced
    // by equal ones. WA_SetPalette is set while a widget has a palette of its own, and style()
    // returns the application's style once no own style is set.
    EXPECT_FALSE(keep.testAttribute(Qt::WA_SetPalette));
    EXPECT_EQ(edit->style(), QApplication::style());
}

// The line edit does not exist when the skin is applied. It would inherit the palette from its
// parent, but not the style, so the style has to reach it when it joins the form.
TEST_F(SkinControllerTest, WidgetAddedLaterToAFormWithItsOwnSkinTakesItsStyle) {
    QWidget keep;
    keep.setObjectName(QStringLiteral("keep"));
    TFormRegistry::Instance().RegisterForm(&keep);
    controller->OnSkinForm = [](QWidget* form, const QString& chosen) {
        return form->objectName() == QLatin1String("keep") ? QString::fromLatin1(Light) : chosen;
    };
    controller->SetSkinName(QString::fromLatin1(Dark));
    keep.show();
    // A child added to a window already visible stays hidden until it is shown itself.
    auto* later = new QLineEdit(&keep);
    later->show();
    auto* style = qobject_cast<TSkinStyle*>(later->style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Skin().Name, QString::fromLatin1(Light));
    EXPECT_EQ(later->palette().color(QPalette::Base),
              TSkinRegistry::Instance().Find(QString::fromLatin1(Light))->Colors.Editor);
}

// This window is neither registered nor in existence when the skin is chosen, so it has to get its
// skin by being shown. The hook names a skin other than the application's, which tells the form's
// own palette from an inherited one.
TEST_F(SkinControllerTest, WindowShownLaterMeetsTheSkin) {
    controller->OnSkinForm = [](QWidget*, const QString&) { return QString::fromLatin1(Darkroom); };
    controller->SetSkinName(QString::fromLatin1(Light));
    QWidget later;
    later.show();
    EXPECT_EQ(TSkinController::FormSkinName(&later), QString::fromLatin1(Darkroom));
    EXPECT_EQ(later.palette().color(QPalette::Window),
              TSkinRegistry::Instance().Find(QString::fromLatin1(Darkroom))->Colors.Window);
}

// The embedded widget has a parent, so only its registration can bring it into the list, and
// registering it twice must not list it twice. The top-level window is never registered and is
// found by itself, after the registered forms.
TEST(FormRegistryTest, ListsRegisteredFormsFirstThenTopLevelWindowsOnce) {
    QWidget top;
    QWidget holder;
    auto* embedded = new QWidget(&holder);
    TFormRegistry::Instance().RegisterForm(embedded);
    TFormRegistry::Instance().RegisterForm(embedded);
    const QList<QWidget*> forms = TFormRegistry::Instance().OpenForms();
    EXPECT_EQ(forms.count(embedded), 1);
    EXPECT_EQ(forms.count(&top), 1);
    EXPECT_LT(forms.indexOf(embedded), forms.indexOf(&top));
    // Destroyed without being unregistered: the registry must drop the entry and not hand out a
    // null pointer. Deleting a child also detaches it from its holder, so it is not deleted twice.
    delete embedded;
    EXPECT_FALSE(TFormRegistry::Instance().OpenForms().contains(nullptr));
}

// The property is set on the column header alone, so the row header of the same table must still
// show the skin's Header colour.
TEST_F(SkinControllerTest, HeaderSectionsTakeTheirOwnColoursWhenGiven) {
    controller->SetSkinName(QString::fromLatin1(Light));
    QTableWidget table(2, 2);
    table.resize(200, 100);
    table.horizontalHeader()->setProperty(SkinHeaderColorProperty, QColor("#123456"));
    table.show();
    const QImage shot = table.grab().toImage();
    // The header's geometry is in the table's coordinates, which match the picture's pixels at a
    // device pixel ratio of 1. The small offset leaves the section's edge and lands on its fill.
    const QPoint inHeader = table.horizontalHeader()->geometry().topLeft() + QPoint(5, 3);
    EXPECT_EQ(QColor(shot.pixel(inHeader)).name(), QStringLiteral("#123456"));
    const QPoint inRowHeader = table.verticalHeader()->geometry().topLeft() + QPoint(3, 3);
    EXPECT_EQ(QColor(shot.pixel(inRowHeader)),
              TSkinRegistry::Instance().Find(QString::fromLatin1(Light))->Colors.Header);
}

} // namespace

// Copies of a QIcon share a cache key, while icons made separately have different ones even for
// the same picture. Equal keys therefore show that one icon is handed out again, and the pixmap
// comparison shows that it is still the base style's.
TEST(SkinStyleStandardIcons, AnIconAskedForWithoutAnOptionIsTheBaseStylesMadeOnce) {
    registerShipped();
    const TSkin* skin = TSkinRegistry::Instance().Find(QString::fromLatin1(Light));
    ASSERT_NE(skin, nullptr);
    TSkinStyle style(*skin);
    for (QStyle::StandardPixmap sp :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
          QStyle::SP_TitleBarCloseButton, QStyle::SP_DirOpenIcon}) {
        const QIcon first = style.standardIcon(sp);
        const QIcon base = style.baseStyle()->standardIcon(sp);
        ASSERT_FALSE(first.isNull()) << int(sp);
        EXPECT_EQ(first.cacheKey(), style.standardIcon(sp).cacheKey()) << int(sp);
        EXPECT_EQ(first.availableSizes(), base.availableSizes()) << int(sp);
        EXPECT_EQ(first.pixmap(16, 16).toImage(), base.pixmap(16, 16).toImage()) << int(sp);
    }
    // Each kind of icon needs its own place in the cache; otherwise the second arrow asked for
    // would come back as the first.
    EXPECT_NE(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).cacheKey(),
              style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton).cacheKey());
}

// Every tool bar asks for its extension arrow with an option made from its button: the skin's
// style and the native skin's hand out one icon per direction, the base style's picture of it.
TEST(SkinStyleStandardIcons, AToolBarsExtensionArrowIsMadeOncePerDirection) {
    registerShipped();
    const TSkin* skin = TSkinRegistry::Instance().Find(QString::fromLatin1(Light));
    ASSERT_NE(skin, nullptr);
    TSkinStyle skinned(*skin);
    TIconCachingStyle native(QStyleFactory::create(QStringLiteral("Fusion")));
    for (QStyle* style : std::initializer_list<QStyle*>{&skinned, &native}) {
        // Both styles are proxies, and the cast gives access to the base style whose picture is
        // the expected one.
        QProxyStyle* proxy = qobject_cast<QProxyStyle*>(style);
        ASSERT_NE(proxy, nullptr);
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QStyleOption option;
            option.direction = direction;
            for (QStyle::StandardPixmap sp :
                 {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
                const QIcon first = style->standardIcon(sp, &option);
                const QIcon base = proxy->baseStyle()->standardIcon(sp, &option);
                ASSERT_FALSE(first.isNull());
                EXPECT_EQ(first.cacheKey(), style->standardIcon(sp, &option).cacheKey());
                EXPECT_EQ(first.pixmap(16, 16).toImage(), base.pixmap(16, 16).toImage())
                    << int(sp) << " " << int(direction);
            }
        }
        QStyleOption ltr, rtl;
        ltr.direction = Qt::LeftToRight;
        rtl.direction = Qt::RightToLeft;
        // The direction must be part of what the cache looks up. With the icon kind alone, a
        // right-to-left bar would get the arrow made for a left-to-right one.
        EXPECT_NE(style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &ltr).cacheKey(),
                  style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rtl).cacheKey());
        // Other icons asked for with an option are the base style's answer each time.
        QStyleOption any;
        // Only the pictures are compared, since no shared cache key is expected for these icons.
        EXPECT_EQ(style->standardIcon(QStyle::SP_DirOpenIcon, &any).pixmap(16, 16).toImage(),
                  proxy->baseStyle()->standardIcon(QStyle::SP_DirOpenIcon, &any).pixmap(16, 16).toImage());
    }
}

TEST(SkinStyleStandardIcons, TheNativeSkinDrawsWithThePlatformStyleUnderItsIconCache) {
    registerShipped();
    TSkinController controller;
    controller.SetNativeStyle(true);
    auto* style = qobject_cast<TIconCachingStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    // The style caches icons but is no TSkinStyle, which is how appStyleSkin recognises the native
    // case.
    EXPECT_EQ(qobject_cast<TSkinStyle*>(style), nullptr);
    // Qt matches style names without regard to case, so both sides are lowered first.
    EXPECT_EQ(style->baseStyle()->name().toLower(), TSkinRegistry::NativeStyleName().toLower());
    // Made only after the native style is set, so their extension buttons take their icons from
    // it.
    QToolBar a, b;
    // Finds QToolBar's internal extension button by its object name and gives 0 when there is
    // none. The check against 0 comes first, because two missing buttons would otherwise compare
    // as equal.
    const auto arrow = [](QToolBar& bar) {
        auto* button = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        return button ? button->icon().cacheKey() : 0;
    };
    EXPECT_NE(arrow(a), 0);
    EXPECT_EQ(arrow(a), arrow(b));
    // The application's style outlives this test, so the native setting is switched off again.
    controller.SetNativeStyle(false);
}
