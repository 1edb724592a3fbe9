#pragma once
// The application-wide look, set before any window exists: flat, not native, the default skin
// "MySkin_Office2013LightGray" for every form, skins in pop-up menus too, touch mode off, skin
// palette "Default". Registers the program's skins first (OrvantaSkinInitialization) and gives
// the application that skin's style and palette.
void OrvantaDxSettings();
