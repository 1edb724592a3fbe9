/*
 * Registers the skins first, then fills the shared root look and applies it in one step, so the
 * default skin's name is already known when ApplyRootLookAndFeel runs.
 */
#include "Project/Main/foundation/ui/OrvantaDxSettings.h"

#include "Platform/Ui/SkinController.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/ui/OrvantaSkin.h"

void OrvantaDxSettings() {
    OrvantaSkinInitialization();
    TRootLookAndFeel& root = RootLookAndFeel();
    root.Kind = TLookAndFeelKind::lfFlat;
    root.NativeStyle = false;
    root.SkinName = QString::fromLatin1(DefaultSkinName);
    root.TouchMode = false;
    root.SkinPaletteName = QStringLiteral("Default");
    root.UseSkins = true;
    root.UseSkinsInPopupMenus = true;
    root.UseSkinForAllForms = true;
    ApplyRootLookAndFeel();
}
