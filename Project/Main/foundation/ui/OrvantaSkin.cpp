/*
 * Adds the skins of the OrvantaSkins table to the shared registry and removes them again.
 */
#include "Project/Main/foundation/ui/OrvantaSkin.h"

#include "Platform/Ui/Skin.h"

void OrvantaSkinInitialization() {
    for (const TOrvantaSkinInfo& info : OrvantaSkins) {
        TSkin skin = BuiltInSkin(QString::fromLatin1(info.Resource));
        // The table's Name replaces the built-in one, because OrvantaSkinFinalization unregisters
        // by it.
        skin.Name = QString::fromLatin1(info.Name);
        TSkinRegistry::Instance().Register(skin);
    }
}

void OrvantaSkinFinalization() {
    for (const TOrvantaSkinInfo& info : OrvantaSkins)
        TSkinRegistry::Instance().Unregister(QString::fromLatin1(info.Name));
}
