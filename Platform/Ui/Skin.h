#pragma once
// Skins: named sets of colours and metrics that the whole program draws with.
//
// Contract:
// - A TSkin is data: the colours windows read from it (TSkinColors, one member per role) and a
//   few metrics. Palette() makes the QPalette the widgets draw with from those colours.
// - The registry holds skins by name (exact, case-sensitive names). Register replaces a skin of
//   the same name; Unregister removes it; Find returns nullptr for a name never registered.
// - "Native" (NativeSkinName) is always known: Find("Native") gives a skin whose colours are
//   taken from the platform style's own palette (the style the application started with), and
//   IsNative() tells it apart. It cannot be registered or unregistered.
// - BuiltInSkin(resourceName) gives the definitions the program ships, by resource name
//   ("MYSKIN_OFFICE2013LIGHTGRAY", "MYSKIN_DEVEXPRESSDARKSTYLE", "MYSKIN_DARKROOM"); an unknown
//   resource name raises EArgumentException. The caller registers them under their display names.
#include "Platform/Core/Exception.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <map>

inline constexpr const char* NativeSkinName = "Native";

// Every colour the windows read from a skin.
struct TSkinColors {
    // Frames and forms.
    QColor Window, WindowText, Button, ButtonText, Border, Highlight, HighlightedText, Link;
    QColor ToolTip, ToolTipText;
    // The skin's default content colour of a form.
    QColor Form;
    // Content areas (grids, lists) and their alternating rows.
    QColor Content, ContentText, ContentOdd, ContentEven;
    // Text editors.
    QColor Editor, EditorText;
    // Property lists (vertical grids): category rows, grid lines, band lines, row headers. The
    // row-header colour may be invalid: the skin has none.
    QColor VGridCategory, VGridCategoryText, VGridLine, VGridBandLine, VGridRowHeader;
    // Selected items, with and without focus.
    QColor Selection, SelectionText, Inactive, InactiveText;
    // Column headers and fixed cells; the header background is the area behind the headers.
    QColor Header, HeaderText, HeaderBackground, HeaderBackgroundText;
    // Planner parts: the editor's gutter and rulers take these.
    QColor SchedulerControl, SchedulerNavigator, ClassicTimeRuler, TimeRuler, TimeRulerText;
    // Captions of layout views (and the pin glyph).
    QColor LayoutViewText;
};

struct TSkinMetrics {
    int ScrollBarExtent = 16;
    int HeaderMargin = 4;
    int DefaultFrameWidth = 2;
};

class TSkin {
public:
    QString Name;
    TSkinColors Colors;
    TSkinMetrics Metrics;

    bool IsNative() const { return FNative; }
    // The widget palette of the skin. For "Native" the platform style's standard palette.
    QPalette Palette() const;

private:
    friend class TSkinRegistry;
    bool FNative = false;
    QPalette FNativePalette;
};

class TSkinRegistry {
public:
    static TSkinRegistry& Instance();

    void Register(const TSkin& skin);
    void Unregister(const QString& name);
    // nullptr for an unknown name; "Native" always answers.
    const TSkin* Find(const QString& name) const;
    bool Exists(const QString& name) const { return Find(name) != nullptr; }
    // Registered names in sorted order, "Native" not included.
    QStringList Names() const;

    // The style the application started with ("Fusion" when it was already one of ours).
    static QString NativeStyleName();

private:
    std::map<QString, TSkin> FSkins;
    mutable TSkin FNative;
    mutable bool FNativeMade = false;
};

// Colours of the native skin taken from a palette (exposed for the tests).
TSkinColors SkinColorsFromPalette(const QPalette& palette);

TSkin BuiltInSkin(const QString& resourceName);
QStringList BuiltInSkinResourceNames();
