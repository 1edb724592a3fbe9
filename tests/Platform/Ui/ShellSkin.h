#pragma once
// The shell screenshots are taken under a shipped skin, so the picture shows its colours.
#include "Platform/Ui/Skin.h"
#include "Platform/Ui/SkinController.h"

#include <memory>

inline std::unique_ptr<TSkinController> ShellSkin(const char* name = "MySkin_Office2013LightGray") {
    for (const QString& res : BuiltInSkinResourceNames())
        TSkinRegistry::Instance().Register(BuiltInSkin(res));
    auto controller = std::make_unique<TSkinController>();
    controller->SetSkinName(QString::fromLatin1(name));
    return controller;
}
