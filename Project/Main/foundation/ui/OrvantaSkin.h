#pragma once
// The program's three skins, registered with the skin library under their names.
//
// OrvantaSkinInitialization registers "MySkin_Office2013LightGray", "MySkin_DevExpressDarkStyle"
// and "MySkin_Darkroom" from their definitions ("MYSKIN_OFFICE2013LIGHTGRAY", ...); calling it
// again changes nothing. OrvantaSkinFinalization unregisters them by name. The start-up code and
// the style module call the initialisation (a static library drops a unit whose only entry is a
// static initialiser, so it is called explicitly).
#include <QStringList>

struct TOrvantaSkinInfo {
    const char* Resource;
    const char* Name;
};

inline constexpr TOrvantaSkinInfo OrvantaSkins[] = {
    {"MYSKIN_OFFICE2013LIGHTGRAY", "MySkin_Office2013LightGray"},
    {"MYSKIN_DEVEXPRESSDARKSTYLE", "MySkin_DevExpressDarkStyle"},
    {"MYSKIN_DARKROOM", "MySkin_Darkroom"},
};

void OrvantaSkinInitialization();
void OrvantaSkinFinalization();
