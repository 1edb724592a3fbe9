#pragma once
// Screenshots in the program's skins: the light and the dark skin the screenshot tests render in
// (with the tag their pictures are named by), and the style module in one skin for the life of an
// object. Needs the foundation's GUI library (ComModUnit) linked; see Screenshot.h for the files.
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QPalette>
#include <QString>
#include <QStyle>
#include <ostream>
#include <string>

struct TScreenshotSkin {
    const char* Skin;
    const char* Tag; // in the picture's name: "light", "dark"
};

inline void PrintTo(const TScreenshotSkin& s, std::ostream* os) {
    *os << s.Tag;
}

inline constexpr TScreenshotSkin LightScreenshotSkin{"MySkin_Office2013LightGray", "light"};
inline constexpr TScreenshotSkin DarkScreenshotSkin{"MySkin_DevExpressDarkStyle", "dark"};

// The test name of a case whose parameter has a Tag (INSTANTIATE_TEST_SUITE_P's last argument).
struct TScreenshotTagName {
    template <class TInfo> std::string operator()(const TInfo& info) const {
        return std::string(info.param.Tag);
    }
};

// The style module (ComMod) in the given skin while the object lives; afterwards the skin colours,
// the style module pointer and the application's style and palette (which a skin replaces) are as
// they were, so the next test starts from the look it would have had.
class TSkinScope {
public:
    explicit TSkinScope(const char* skin) {
        ComMod = &FCom;
        FCom.SetSKin(QString::fromLatin1(skin));
    }
    ~TSkinScope() {
        SkinColors = FColors;
        ComMod = FOldComMod;
        if (QApplication::style()->name() != FStyleName)
            QApplication::setStyle(FStyleName);
        QApplication::setPalette(FPalette);
    }
    TSkinScope(const TSkinScope&) = delete;
    TSkinScope& operator=(const TSkinScope&) = delete;
    TComMod& Com() { return FCom; }

private:
    TSkinColorSet FColors = SkinColors; // taken before the module is made
    TComMod* FOldComMod = ComMod;
    QString FStyleName = QApplication::style()->name();
    QPalette FPalette = QApplication::palette();
    TComMod FCom;
};
