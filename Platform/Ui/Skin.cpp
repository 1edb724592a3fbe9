/*
 * Turns skins into Qt palettes and keeps the table of skins that can be looked up by name. A
 * shipped skin starts as a row of colour texts, which BuiltInSkin parses into a TSkin; it can be
 * found through the registry only after a caller passes it to Register. The native skin goes the
 * other way: Find takes the platform style's standard palette and derives the skin colours from
 * it. The native style's name is captured once and shared, so NativeStyleName has to run after the
 * QApplication exists and before a proxy style is installed.
 */
#include "Platform/Ui/Skin.h"

#include "Platform/Ui/ColorKit.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

namespace {

// One shipped skin as it is written down: every colour as text, so the table reads like the
// definition files it stands for.
struct TSkinRecord {
    // The rows of SkinRecords fill these fields by position. As the colours share one type, a
    // field added or moved without the same change in every row still compiles and shifts colours
    // into the wrong slots. Resource is the key BuiltInSkin compares with; Name becomes the skin's
    // name, under which Register files it.
    const char* Resource;
    const char* Name;
    // Frames and forms.
    const char *Window, *WindowText, *Button, *ButtonText, *Border, *Highlight, *HighlightedText, *Link;
    const char *ToolTip, *ToolTipText, *Form;
    // Content and editors.
    const char *Content, *ContentText, *ContentOdd, *ContentEven, *Editor, *EditorText;
    // Property lists; an empty row-header colour means the skin has none.
    const char *VGridCategory, *VGridCategoryText, *VGridLine, *VGridBandLine, *VGridRowHeader;
    // Selections.
    const char *Selection, *SelectionText, *Inactive, *InactiveText;
    // Headers.
    const char *Header, *HeaderText, *HeaderBackground, *HeaderBackgroundText;
    // Planner parts and layout views.
    const char *SchedulerControl, *SchedulerNavigator, *ClassicTimeRuler, *TimeRuler, *TimeRulerText;
    const char* LayoutViewText;
    TSkinMetrics Metrics;
};

// clang-format off
const TSkinRecord SkinRecords[] = {
    {"MYSKIN_OFFICE2013LIGHTGRAY", "MySkin_Office2013LightGray",
     "#F0F0F0", "#262626", "#E6E6E6", "#262626", "#ABABAB", "#0072C6", "#FFFFFF", "#0563C1",
     "#FFFFFF", "#262626", "#F3F3F3",
     "#FFFFFF", "#262626", "#FFFFFF", "#F7F7F7", "#FFFFFF", "#000000",
     "#E6E6E6", "#262626", "#D4D4D4", "#C6C6C6", "#F0F0F0",
     "#CDE6F7", "#262626", "#E1E1E1", "#262626",
     "#F3F3F3", "#444444", "#DEDEDE", "#262626",
     "#F7F7F7", "#D4D4D4", "#F0F0F0", "#A7C9E8", "#6D6D6D",
     "#444444",
     {16, 4, 2}},
    {"MYSKIN_DEVEXPRESSDARKSTYLE", "MySkin_DevExpressDarkStyle",
     "#333333", "#F0F0F0", "#464646", "#F0F0F0", "#5A5A5A", "#4A6784", "#FFFFFF", "#8AB4F8",
     "#464646", "#F0F0F0", "#383838",
     "#383838", "#F0F0F0", "#383838", "#3F3F3F", "#3A3A3A", "#E8E8E8",
     "#464646", "#F0F0F0", "#555555", "#4A4A4A", "#404040",
     "#4A6784", "#FFFFFF", "#505050", "#DCDCDC",
     "#404040", "#E0E0E0", "#3A3A3A", "#E0E0E0",
     "#333333", "#505050", "#3C3C3C", "#6A8CAF", "#A0A0A0",
     "#F0F0F0",
     {14, 4, 1}},
    {"MYSKIN_DARKROOM", "MySkin_Darkroom",
     "#1E1E1E", "#D8D8D8", "#2A2A2A", "#D8D8D8", "#3C3C3C", "#2F4F6F", "#FFFFFF", "#7FA7D9",
     "#2A2A2A", "#D8D8D8", "#1A1A1A",
     "#1A1A1A", "#D0D0D0", "#1A1A1A", "#202020", "#141414", "#D4D4D4",
     "#262626", "#C8C8C8", "#333333", "#2C2C2C", "",
     "#2F4F6F", "#FFFFFF", "#333333", "#BBBBBB",
     "#232323", "#BEBEBE", "#1E1E1E", "#BEBEBE",
     "#1E1E1E", "#333333", "#252525", "#3F6E9A", "#8C8C8C",
     "#C8C8C8",
     {12, 4, 1}},
};
// clang-format on

QColor col(const char* text) {
    // Empty text gives an invalid QColor, which a reader can tell from a real colour with
    // isValid(). The first character is read unconditionally, so the text must not be null.
    return *text ? QColor(QString::fromLatin1(text)) : QColor();
}

// Copies field by field, so a colour added to TSkinRecord reaches the skin only when a line is
// added here too.
TSkin fromRecord(const TSkinRecord& r) {
    TSkin s;
    s.Name = QString::fromLatin1(r.Name);
    TSkinColors& c = s.Colors;
    c.Window = col(r.Window);
    c.WindowText = col(r.WindowText);
    c.Button = col(r.Button);
    c.ButtonText = col(r.ButtonText);
    c.Border = col(r.Border);
    c.Highlight = col(r.Highlight);
    c.HighlightedText = col(r.HighlightedText);
    c.Link = col(r.Link);
    c.ToolTip = col(r.ToolTip);
    c.ToolTipText = col(r.ToolTipText);
    c.Form = col(r.Form);
    c.Content = col(r.Content);
    c.ContentText = col(r.ContentText);
    c.ContentOdd = col(r.ContentOdd);
    c.ContentEven = col(r.ContentEven);
    c.Editor = col(r.Editor);
    c.EditorText = col(r.EditorText);
    c.VGridCategory = col(r.VGridCategory);
    c.VGridCategoryText = col(r.VGridCategoryText);
    c.VGridLine = col(r.VGridLine);
    c.VGridBandLine = col(r.VGridBandLine);
    c.VGridRowHeader = col(r.VGridRowHeader);
    c.Selection = col(r.Selection);
    c.SelectionText = col(r.SelectionText);
    c.Inactive = col(r.Inactive);
    c.InactiveText = col(r.InactiveText);
    c.Header = col(r.Header);
    c.HeaderText = col(r.HeaderText);
    c.HeaderBackground = col(r.HeaderBackground);
    c.HeaderBackgroundText = col(r.HeaderBackgroundText);
    c.SchedulerControl = col(r.SchedulerControl);
    c.SchedulerNavigator = col(r.SchedulerNavigator);
    c.ClassicTimeRuler = col(r.ClassicTimeRuler);
    c.TimeRuler = col(r.TimeRuler);
    c.TimeRulerText = col(r.TimeRulerText);
    c.LayoutViewText = col(r.LayoutViewText);
    s.Metrics = r.Metrics;
    return s;
}

// Fills every colour group with the same values first and then overrides parts of the Disabled
// group. The overrides must stay last, because setAll writes Disabled as well and would erase
// them.
QPalette paletteFromColors(const TSkinColors& c) {
    QPalette p;
    auto setAll = [&p](QPalette::ColorRole role, const QColor& color) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
        p.setColor(QPalette::Disabled, role, color);
    };
    setAll(QPalette::Window, c.Window);
    setAll(QPalette::WindowText, c.WindowText);
    // Base comes from the editor colour, not the content colour: for MYSKIN_DEVEXPRESSDARKSTYLE it
    // is #3A3A3A, while Content is #383838. Widgets that need Content, Selection or Header colours
    // have to read them from the skin, as this palette does not carry them.
    setAll(QPalette::Base, c.Editor);
    setAll(QPalette::AlternateBase, c.ContentEven);
    setAll(QPalette::Text, c.EditorText);
    setAll(QPalette::Button, c.Button);
    setAll(QPalette::ButtonText, c.ButtonText);
    setAll(QPalette::ToolTipBase, c.ToolTip);
    setAll(QPalette::ToolTipText, c.ToolTipText);
    setAll(QPalette::Highlight, c.Highlight);
    setAll(QPalette::HighlightedText, c.HighlightedText);
    setAll(QPalette::Link, c.Link);
    setAll(QPalette::LinkVisited, c.Link);
    setAll(QPalette::BrightText, QColor(Qt::white));
    setAll(QPalette::PlaceholderText, BlendColor(c.EditorText, c.Editor, 50));
    // The bevel colours follow the button face, so dark skins get dark bevels.
    setAll(QPalette::Light, LightenColor(c.Button, 30));
    setAll(QPalette::Midlight, LightenColor(c.Button, 15));
    setAll(QPalette::Mid, c.Border);
    setAll(QPalette::Dark, DarkenColor(c.Button, 40));
    setAll(QPalette::Shadow, DarkenColor(c.Button, 80));
    // Only the text roles are blended with the background they are drawn on; Window, Base and
    // Button stay the same when disabled, so a disabled control keeps its face and just its text
    // changes.
    const QColor disabledText = BlendColor(c.WindowText, c.Window, 45);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, BlendColor(c.EditorText, c.Editor, 45));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, BlendColor(c.ButtonText, c.Button, 45));
    // The skin's Inactive pair goes to disabled widgets, not to Qt's Inactive group (windows
    // without focus), which keeps the normal highlight. With MYSKIN_DARKROOM a selection stays
    // #2F4F6F when its window loses focus and turns #333333 when its widget is disabled.
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.Inactive);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, c.InactiveText);
    return p;
}

// Empty means not captured yet; NativeStyleName always stores a non-empty name, so the capture
// happens once.
QString capturedNativeStyleName;

} // namespace

// Several skin colours share one palette role, since a palette has fewer roles than a skin has
// colours: Content, ContentOdd and Editor all become Base. VGridRowHeader is not assigned and
// keeps the default of TSkinColors.
TSkinColors SkinColorsFromPalette(const QPalette& p) {
    TSkinColors c;
    const auto a = QPalette::Active;
    c.Window = p.color(a, QPalette::Window);
    c.WindowText = p.color(a, QPalette::WindowText);
    c.Button = p.color(a, QPalette::Button);
    c.ButtonText = p.color(a, QPalette::ButtonText);
    // Mid is also the role paletteFromColors stores Border in, so a border survives the trip
    // through a palette; change both together.
    c.Border = p.color(a, QPalette::Mid);
    c.Highlight = p.color(a, QPalette::Highlight);
    c.HighlightedText = p.color(a, QPalette::HighlightedText);
    c.Link = p.color(a, QPalette::Link);
    c.ToolTip = p.color(a, QPalette::ToolTipBase);
    c.ToolTipText = p.color(a, QPalette::ToolTipText);
    c.Form = p.color(a, QPalette::Window);
    c.Content = p.color(a, QPalette::Base);
    c.ContentText = p.color(a, QPalette::Text);
    c.ContentOdd = p.color(a, QPalette::Base);
    c.ContentEven = p.color(a, QPalette::AlternateBase);
    c.Editor = p.color(a, QPalette::Base);
    c.EditorText = p.color(a, QPalette::Text);
    c.VGridCategory = p.color(a, QPalette::Button);
    c.VGridCategoryText = p.color(a, QPalette::ButtonText);
    c.VGridLine = p.color(a, QPalette::Mid);
    c.VGridBandLine = p.color(a, QPalette::Midlight);
    c.Selection = p.color(a, QPalette::Highlight);
    c.SelectionText = p.color(a, QPalette::HighlightedText);
    // Read from the Inactive group, unlike the rest. In a palette made by paletteFromColors that
    // group equals Active, so the result there would be the plain highlight, not the skin's own
    // Inactive.
    c.Inactive = p.color(QPalette::Inactive, QPalette::Highlight);
    c.InactiveText = p.color(QPalette::Inactive, QPalette::HighlightedText);
    c.Header = p.color(a, QPalette::Button);
    c.HeaderText = p.color(a, QPalette::ButtonText);
    c.HeaderBackground = p.color(a, QPalette::Button);
    c.HeaderBackgroundText = p.color(a, QPalette::ButtonText);
    c.SchedulerControl = p.color(a, QPalette::Window);
    c.SchedulerNavigator = p.color(a, QPalette::Mid);
    c.ClassicTimeRuler = p.color(a, QPalette::Button);
    c.TimeRuler = p.color(a, QPalette::Highlight);
    c.TimeRulerText = p.color(a, QPalette::ButtonText);
    c.LayoutViewText = p.color(a, QPalette::WindowText);
    return c;
}

// A native skin returns the palette stored by Find, so editing its Colors does not alter the
// result. Any other skin's palette is computed anew from Colors on every call.
QPalette TSkin::Palette() const {
    return FNative ? FNativePalette : paletteFromColors(Colors);
}

TSkinRegistry& TSkinRegistry::Instance() {
    static TSkinRegistry registry;
    return registry;
}

// The first call decides the answer for the rest of the run. Without a QApplication, or with a
// proxy style already installed, that answer is "Fusion", even if a later call could have seen the
// platform's style.
QString TSkinRegistry::NativeStyleName() {
    if (capturedNativeStyleName.isEmpty()) {
        QStyle* style =
            qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
        // Our own skin style wraps Fusion; once it is installed the platform's choice is gone.
        if (style && !qobject_cast<QProxyStyle*>(style) && !style->name().isEmpty())
            capturedNativeStyleName = style->name();
        else
            capturedNativeStyleName = QStringLiteral("Fusion");
    }
    return capturedNativeStyleName;
}

// Throws for an empty name and for the native name, which Find answers itself before looking in
// FSkins. Registering a name again replaces the earlier skin.
void TSkinRegistry::Register(const TSkin& skin) {
    if (skin.Name == QLatin1String(NativeSkinName) || skin.Name.isEmpty())
        throw EArgumentException(QStringLiteral("スキン名 \"%1\" は登録できません。").arg(skin.Name));
    FSkins[skin.Name] = skin;
}

// An unknown name is ignored. Pointers that Find returned for a removed skin must not be used
// afterwards.
void TSkinRegistry::Unregister(const QString& name) {
    FSkins.erase(name);
}

// Returns null for an unknown name. The result points at the registry's own object, so the caller
// must not delete it, and a later Register under the same name changes the skin behind it.
const TSkin* TSkinRegistry::Find(const QString& name) const {
    if (name == QLatin1String(NativeSkinName)) {
        if (!FNativeMade) {
            // A temporary style instance, freed at the end of this block, is asked for its
            // standard palette. The application's current palette would not do, as it may already
            // carry a skin's colours.
            std::unique_ptr<QStyle> style(QStyleFactory::create(NativeStyleName()));
            FNative.Name = QString::fromLatin1(NativeSkinName);
            FNative.FNative = true;
            FNative.FNativePalette = style ? style->standardPalette() : QPalette();
            FNative.Colors = SkinColorsFromPalette(FNative.FNativePalette);
            FNativeMade = true;
        }
        return &FNative;
    }
    auto it = FSkins.find(name);
    return it == FSkins.end() ? nullptr : &it->second;
}

// Leaves out the native skin, which is never in FSkins; a list meant for users has to add it, as
// the ribbon's gallery does by putting "Native" first.
QStringList TSkinRegistry::Names() const {
    QStringList names;
    for (const auto& [name, skin] : FSkins)
        names << name;
    return names;
}

// Matches the resource name exactly, including case: "MYSKIN_DARKROOM" yields the skin named
// "MySkin_Darkroom", while passing "MySkin_Darkroom" throws. Each call returns a fresh copy that
// the caller may alter before registering it.
TSkin BuiltInSkin(const QString& resourceName) {
    for (const TSkinRecord& r : SkinRecords)
        if (resourceName == QLatin1String(r.Resource))
            return fromRecord(r);
    throw EArgumentException(QStringLiteral("リソース \"%1\" が見つかりません。").arg(resourceName));
}

// Gives the keys in table order, each of them accepted by BuiltInSkin, so a caller can loop over
// them to load and register every shipped skin.
QStringList BuiltInSkinResourceNames() {
    QStringList names;
    for (const TSkinRecord& r : SkinRecords)
        names << QString::fromLatin1(r.Resource);
    return names;
}
